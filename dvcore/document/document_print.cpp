// A document's print job on a thread of its own: each page of the chosen range read afresh
// from the page-data file and drawn on its own paper, its annotations on top.
#include <new>

#include "document.h"
#include "log.h"
#include "page.h"
#include "page_object_store.h"
#include "page_print.h"
#include "stored_chain.h"

namespace {

// The pointer is atomic because it can be set while a print thread is running. The document
// borrows the host without deleting it, and a running job keeps using the pointer it started with,
// so the host must outlive that job.
std::atomic<IPDPrintHost*> g_printHost{nullptr};
// The number a page read for printing carries: it is none of the document's own pages.
constexpr unsigned kPrintPageNumber = 0xFFFE;

void DeletePrintThread(CPDPrintThread* thread) { delete thread; }

// Empties the calling thread's message queue and returns at once when nothing waits, so a long job
// can call it between pages.
void PumpPrintMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Holds one page at a time: LoadPage fills m_page, and DrawPage draws it and lets it go. The
// document, host and both flags are references, so they must outlive the printer, which lives on
// the stack of PrintPages.
class CPDDocumentPagePrinter final : public IPDPagePrinter {
public:
    CPDDocumentPagePrinter(CPDDocument& document, IPDPrintHost& host, const std::atomic<int>& abort,
                           std::atomic<int>& stop)
        : m_document(document), m_host(host), m_abort(abort), m_stop(stop) {}

    bool LoadPage(int page) override {
        PDDebugInfo("SerparatedPrintingIssue GetNewPage ");
        m_page.reset(new (std::nothrow) CPDPage(&m_document));
        m_number = page;
        if (m_page) {
            m_page->m_printPage = 1;
        }
        // A failed load drops the half-made page, so a DrawPage that follows finds nothing and
        // returns.
        if (!m_page || !m_document.LoadPageForPrint(static_cast<unsigned>(page), m_page.get())) {
            m_page.reset();
            return false;
        }
        return true;
    }
    void DrawPage(HDC dc) override {
        if (!m_page) {
            return;
        }
        PDDebugInfo("SeparatedPrintingIssue pPage = %d,nPage = %d", m_page->GetPageNumber(), m_number);
        if (m_document.MapPageToPrinter(dc, m_page.get())) {
            HDC target = dc;
            // The page is drawn through a bitmap first; DrawWhole is the fallback when that
            // returns false.
            if (!m_page->RenderToDib(&target)) {
                m_page->DrawWhole(&target);
            }
            std::lock_guard<std::recursive_mutex> lock(m_document.PageStoreLock());
            // The annotations are looked up by m_number, since the page itself carries
            // kPrintPageNumber and would lead to no store of the document. The lock is held until
            // they are drawn.
            if (CPDPageObjectStore* store = m_document.FindPageObjectStore(m_number)) {
                m_host.SetPrinting(true);
                PDSetPrintingAnnotations(true);
                store->Draw(&target, true);
                PDSetPrintingAnnotations(false);
                m_host.SetPrinting(false);
            }
        }
        PDDebugInfo("SeparatedPrintingIssue MSG\tmsg;");
        PDDebugInfo("SeparatedPrintingIssue End pPage = %d,nPage = %d", m_page->GetPageNumber(), m_number);
        m_page.reset();
    }
    void ShowMessage(UINT id, UINT flags) override { m_host.ShowMessage(id, flags); }
    void Pump() override {
        PumpPrintMessages();
        // Either source of a stop raises m_stop. Nothing here lowers it again, so a cancelled job
        // stays cancelled.
        if (m_abort.load() || m_host.IsCancelled()) {
            m_stop.store(1);
        }
    }

private:
    CPDDocument& m_document;
    IPDPrintHost& m_host;
    const std::atomic<int>& m_abort;
    std::atomic<int>& m_stop;
    std::unique_ptr<CPDPage> m_page;
    int m_number = 0;
};

}  // namespace

void PDSetPrintHost(IPDPrintHost* host) { g_printHost.store(host); }

IPDPrintHost* PDGetPrintHost() { return g_printHost.load(); }

bool CPDDocument::IsPrinting() const { return m_printThread && m_printThread->IsRunning(); }

void CPDDocument::ShowProgressWindow(bool shown) {
    IPDPrintHost* host = PDGetPrintHost();
    if (host && IsPrinting()) {
        host->ShowProgress(shown);
    }
}

// Blocks the caller until the job ends. The job holds this document by a plain pointer, so the
// document must not be destroyed while it runs.
void CPDDocument::WaitForPrint() {
    if (m_printThread) {
        m_printThread->Join();
    }
}

// Returns false when there is no host, a job is running or the dialog is already open. A cancelled
// dialog or a thread that does not start still returns true.
bool CPDDocument::StartPrintThread() {
    IPDPrintHost* host = PDGetPrintHost();
    if (!host || IsPrinting() || host->IsDialogOpen()) {
        return false;
    }
    auto job = std::make_shared<PDPrintJob>();
    if (!PreparePrintJob(*host, *job)) {
        return true;
    }
    if (!m_printThread) {
        m_printThread = {new (std::nothrow) CPDPrintThread, &DeletePrintThread};
    }
    // The lambda shares ownership of the job, which therefore outlives this call. If no thread
    // starts, PrintPages does not run to delete the printer DC, so it is deleted here.
    if (!m_printThread || !m_printThread->Start([this, host, job](const std::atomic<int>& abort) {
            PrintPages(*host, *job, abort);
        })) {
        DeleteDC(job->dc);
    }
    return true;
}

bool CPDDocument::PreparePrintJob(IPDPrintHost& host, PDPrintJob& job) {
    const int pages = GetPageCount();
    if (pages <= 0) {
        host.ShowMessage(kPDMsgNoPagesToPrint, 0);
        return false;
    }
    const int current = GetCurrentPageNumber();
    // The dialog counts pages from 1: current page 4 of 10 is offered as 5, and a current page of
    // -1 as 1.
    const int page = current >= 0 && current < pages ? current + 1 : 1;
    if (!host.ChoosePrinter(pages, page, job.choice, job.dc, job.printerName) || !job.dc) {
        return false;
    }
    // This points into the job's own string, so the job must stay alive and printerName unchanged
    // while the choice is used.
    job.choice.printerName = job.printerName.c_str();
    if (PDIsCapturePrinter(job.choice.printerName)) {
        PDDebugInfo("Print to MB printer");
        host.ShowMessage(kPDMsgCapturePrinter, MB_ICONEXCLAMATION);
        DeleteDC(job.dc);
        job.dc = nullptr;
        return false;
    }
    return true;
}

void CPDDocument::PrintPages(IPDPrintHost& host, PDPrintJob& job, const std::atomic<int>& abort) {
    // A long job spools behind the user's work, not in its way.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST);
    host.BeginProgress();
    // The pages stop on the thread's abort flag or the dialog's Cancel, whichever comes first.
    std::atomic<int> stop{abort.load()};
    CPDDocumentPagePrinter printer(*this, host, abort, stop);
    Sleep(1);
    PDPrintPages(job.dc, m_path, GetPageCount(), job.choice, printer, stop);
    host.EndProgress();
    DeleteDC(job.dc);
    job.dc = nullptr;
    // The job's thread ends with this routine: nothing is left to close.
    PDDebugInfo("SeparatedPrintingIssue ClosePrintingThread");
}

// True does not mean that content was read: with an empty page file, or a page without an offset,
// the target stays blank and still counts as loaded. Without a path, or when the file does not
// open, the result is false.
bool CPDDocument::LoadPageForPrint(unsigned page, CPDPage* target) {
    if (!target || m_pageDataPath.empty()) {
        return false;
    }
    target->SetPageNumber(kPrintPageNumber);
    if (IsPageFileEmpty()) {
        return true;
    }
    CPDFileReader file;
    if (!file.Open(m_pageDataPath.c_str())) {
        return false;
    }
    const int offset = GetPageOffset(static_cast<int>(page));
    if (offset >= 0) {
        file.Seek(kPDSeekBegin, offset);
        target->Read(file, kPDModeByDocument);
        // Printed, the fields show the values the document was given, as on the screen.
        ApplyTags(target);
        // Cleared after both the read and the tags, so that neither leaves the page marked as
        // changed.
        target->m_changed = 0;
    }
    return true;
}

bool CPDDocument::MapPageToPrinter(HDC dc, CPDPage* page) {
    return page && PDMapPageToPrinter(dc, page->GetWidth(), page->GetHeight());
}
