// Page placement on printer paper.
#include "page_print.h"

#include "log.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace {
// Maps a page onto printer paper, decides whether a job may start, prints the chosen range and
// runs such a job on its own thread. PDPrintPages drives the IPDPagePrinter it is given, while
// CPDPrintThread knows nothing of printing: it runs any job and hands it the abort flag. That flag
// and m_running are the state shared between the job's thread and its owner.
constexpr DWORD kJoinSliceMs = 10;
thread_local bool t_printingAnnotations = false;
}  // namespace

void PDSetPrintingAnnotations(bool printing) { t_printingAnnotations = printing; }

bool PDIsPrintingAnnotations() { return t_printingAnnotations; }

bool PDMapPageToPrinter(HDC dc, int pageWidth, int pageHeight) {
    if (pageWidth <= 0 || pageHeight <= 0) {
        return false;
    }
    int printableWidth = GetDeviceCaps(dc, HORZRES);
    int printableHeight = GetDeviceCaps(dc, VERTRES);
    int offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX);
    int offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
    int physicalWidth = GetDeviceCaps(dc, PHYSICALWIDTH);
    int physicalHeight = GetDeviceCaps(dc, PHYSICALHEIGHT);
    // The larger of the two sides' unprintable widths on each axis, so the page is centred
    // on the paper, not on the printable area.
    int marginX = std::max(physicalWidth - offsetX - printableWidth, offsetX);
    int marginY = std::max(physicalHeight - offsetY - printableHeight, offsetY);
    int availableWidth = physicalWidth - 2 * marginX;
    int availableHeight = physicalHeight - 2 * marginY;
    // Margins that use up the whole sheet are refused here, before the context is changed.
    if (availableWidth <= 0 || availableHeight <= 0) {
        return false;
    }
    double scale = std::min(static_cast<double>(availableWidth) / pageWidth,
                            static_cast<double>(static_cast<float>(availableHeight) / static_cast<float>(pageHeight)));
    int viewWidth = static_cast<int>(pageWidth * scale);
    int viewHeight = static_cast<int>(pageHeight * scale);
    // Device coordinates start at the printable area's corner, not the paper's, hence the
    // subtracted offset. With paper 5100 wide, 4800 printable and an offset of 100, the margin is
    // 200 and 4700 remain; a page 940 wide at scale 5 fills them and starts at 100.
    int originX = marginX + (availableWidth - viewWidth) / 2 - offsetX;
    int originY = marginY + (availableHeight - viewHeight) / 2 - offsetY;
    // The extents set below take effect only in a mapping mode that allows them, so the mode comes
    // first.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, originX, originY, nullptr);
    SetViewportExtEx(dc, viewWidth, viewHeight, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, pageWidth, pageHeight, nullptr);
    // The clip region is in device units, like the viewport. SelectClipRgn works on a copy, so the
    // region can be deleted at once.
    HRGN clip = CreateRectRgn(originX, originY, originX + viewWidth, originY + viewHeight);
    SelectClipRgn(dc, clip);
    DeleteObject(clip);
    return true;
}

bool PDIsCapturePrinter(const char* name, size_t limit) {
    if (!name) {
        return false;
    }
    static const char* const kCaptureNames[] = {"Orvane Document Loader", "Marrowby Document Loader"};
    size_t length = strnlen(name, limit);
    for (const char* capture : kCaptureNames) {
        size_t n = std::strlen(capture);
        // The length test keeps a name shorter than the prefix, or cut short by limit, from
        // matching.
        if (length >= n && strncasecmp(name, capture, n) == 0) {
            return true;
        }
    }
    return false;
}

bool PDMayPrint(int pageCount, const PDPrintChoice& choice, IPDPagePrinter& pages) {
    if (pageCount <= 0) {
        pages.ShowMessage(kPDMsgNoPagesToPrint, 0);
        return false;
    }
    if (PDIsCapturePrinter(choice.printerName)) {
        pages.ShowMessage(kPDMsgCapturePrinter, MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

bool PDPrintPages(HDC dc, const char* docName, int pageCount, const PDPrintChoice& choice, IPDPagePrinter& pages,
                  const std::atomic<int>& abort) {
    DOCINFOA info{sizeof(DOCINFOA), docName, nullptr, nullptr, 0};
    int started = StartDocA(dc, &info);
    pages.Pump();
    if (started <= 0) {
        pages.ShowMessage(kPDMsgPrinterRefused, 0);
        return false;
    }
    // The dialog's pages are kept within the document.
    int first = choice.allPages ? 0 : std::max(choice.fromPage - 1, 0);
    // Pages 3 to 20 of a 10-page document become indexes 2 to 9. A range that ends before it
    // starts prints no page, yet the document is still ended.
    int last = choice.allPages ? pageCount - 1 : std::min(choice.toPage - 1, pageCount - 1);
    for (int copy = 0; copy < choice.copies && abort.load() == 0; ++copy) {
        for (int page = first; page <= last && abort.load() == 0; ++page) {
            if (!pages.LoadPage(page)) {
                continue;
            }
            StartPage(dc);
            pages.Pump();
            // DrawPage may change the mapping and clipping; restoring the context keeps them from
            // reaching the next page.
            int saved = SaveDC(dc);
            pages.DrawPage(dc);
            RestoreDC(dc, saved);
            pages.Pump();
            EndPage(dc);
            pages.Pump();
        }
    }
    PDDebugInfo("SeparatedPrintingIssue EndDoc begin");
    EndDoc(dc);
    PDDebugInfo("SeparatedPrintingIssue EndDoc end");
    return true;
}

// A std::thread destroyed while joinable would terminate the program, and the job uses this
// object's members until it ends.
CPDPrintThread::~CPDPrintThread() {
    Cancel();
    Join();
}

bool CPDPrintThread::Start(std::function<void(const std::atomic<int>& abort)> job) {
    if (m_running.load() || !job) {
        return false;
    }
    // A finished job's thread is still joinable and must be joined before m_thread is assigned
    // again. Only then is the abort flag cleared, so that an earlier Cancel does not stop the new
    // job.
    Join();
    m_abort.store(0);
    // Set before the thread exists, so that a very short job cannot have its closing false
    // overwritten.
    m_running.store(true);
    m_thread = std::thread([this, job = std::move(job)] {
        job(m_abort);
        m_running.store(false);
    });
    return true;
}

void CPDPrintThread::Join() {
    // The job's progress window sends to this thread's windows as it comes up: what they are
    // sent is handled while waiting, or each thread would wait for the other.
    while (m_running.load()) {
        // The 10 ms limit lets the loop notice the job's end even when no message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, kJoinSliceMs, QS_SENDMESSAGE);
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}
