// Placing a page on a printer's paper, and telling the viewer's own capture printer apart.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

// Maps a page of the given size in page units onto the printer's paper: scaled to fit
// between equal margins on each axis, centred, and clipped to the page. False, leaving the
// context as it was, for a page without width or height: that page prints blank.
bool PDMapPageToPrinter(HDC dc, int pageWidth, int pageHeight);

// Whether a printer name names the viewer's capture printer (whose print-outs would come
// back as pages): either name, in any case, with anything after it. At most `limit` bytes
// of the name are examined.
bool PDIsCapturePrinter(const char* name, size_t limit = 64);

// Set while this thread draws a page's annotations into a printer: pointers, which show
// where a participant points on the screen, print nothing. Per thread, so that the
// screen's pointers keep drawing while a job prints.
void PDSetPrintingAnnotations(bool printing);
bool PDIsPrintingAnnotations();

inline constexpr UINT kPDMsgNoPagesToPrint = 11700;
inline constexpr UINT kPDMsgCapturePrinter = 11766;
inline constexpr UINT kPDMsgPrinterRefused = 30049;

// What a print job draws and tells; the document answers it.
class IPDPagePrinter {
public:
    virtual ~IPDPagePrinter() = default;
    // Loads page n (from 0) for printing; a page that cannot be loaded is skipped, no paper.
    virtual bool LoadPage(int page) = 0;
    // Draws the loaded page into the printer's page, mapped to page units.
    virtual void DrawPage(HDC dc) = 0;
    virtual void ShowMessage(UINT id, UINT flags) = 0;
    // Runs the thread's message queue between the steps, so that Cancel is heard.
    virtual void Pump() {}
};

// The printer and range chosen in the print dialog; pages count from 1 there.
struct PDPrintChoice {
    int copies = 1;
    bool allPages = false;
    int fromPage = 1;
    int toPage = 1;
    const char* printerName = nullptr;
};

// Whether a job may start: pages to print, and not the capture printer. Tells why not.
bool PDMayPrint(int pageCount, const PDPrintChoice& choice, IPDPagePrinter& pages);

// Prints every copy of the range, the copies outside the pages, each page on its own
// paper; the abort flag is tested before each copy and page. The document is ended once
// started; false when the printer refused it.
bool PDPrintPages(HDC dc, const char* docName, int pageCount, const PDPrintChoice& choice, IPDPagePrinter& pages,
                  const std::atomic<int>& abort);

// A print job on a thread of its own. Destroying it stops the job at the next page and
// waits for it: the job still ends its document and frees what it holds.
class CPDPrintThread {
public:
    CPDPrintThread() = default;
    ~CPDPrintThread();
    CPDPrintThread(const CPDPrintThread&) = delete;
    CPDPrintThread& operator=(const CPDPrintThread&) = delete;

    // False when a job runs.
    bool Start(std::function<void(const std::atomic<int>& abort)> job);
    bool IsRunning() const { return m_running.load(); }
    void Cancel() { m_abort.store(1); }
    // Waits for the job's end.
    void Join();

private:
    std::thread m_thread;
    std::atomic<int> m_abort{0};
    std::atomic<bool> m_running{false};
};

// What a document's print job needs of the application: the print dialog's choice, its
// messages, the progress dialog with its Cancel and the printing flag. The application
// installs one; without it a document does not print.
class IPDPrintHost {
public:
    virtual ~IPDPrintHost() = default;
    // The print dialog for pages 1 to pageCount, the range preset to page (from 1); false
    // when cancelled. On true the printer's DC (the job deletes it) and its name.
    virtual bool ChoosePrinter(int pageCount, int page, PDPrintChoice& choice, HDC& dc, std::string& name) = 0;
    virtual bool IsDialogOpen() = 0;
    virtual void ShowMessage(UINT id, UINT flags) = 0;
    // On the print thread: the progress dialog, and whether its Cancel was pressed.
    virtual void BeginProgress() = 0;
    virtual bool IsCancelled() = 0;
    virtual void EndProgress() = 0;
    // From the user-interface thread: shows or hides the progress dialog while there is one.
    virtual void ShowProgress(bool shown) = 0;
    // Set while a page's annotations print.
    virtual void SetPrinting(bool printing) = 0;
};
void PDSetPrintHost(IPDPrintHost* host);
IPDPrintHost* PDGetPrintHost();

// One job as the print dialog chose it: the printer, its name and the pages.
struct PDPrintJob {
    HDC dc = nullptr;
    std::string printerName;
    PDPrintChoice choice;
};
