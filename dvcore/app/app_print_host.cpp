// What a document's print thread asks of the application: the print dialog, messages, the
// progress dialog and the printing flag.
#include <algorithm>
#include <atomic>
#include <memory>

#include "../document/page_print.h"
#include "../model/message_box.h"
#include "dv_app.h"
#include "file_dialogs.h"
#include "printing_dialog.h"

namespace {

// The copies and collation from the printer's settings (0x40000), a DC back, no selection.
constexpr DWORD kPrintHostDialogFlags = 0x40000 | PD_RETURNDC | PD_NOSELECTION;

class CDvAppPrintHost final : public IPDPrintHost {
public:
    explicit CDvAppPrintHost(CDvApp& app) : m_app(app) {}

    bool ChoosePrinter(int pageCount, int page, PDPrintChoice& choice, HDC& dc, std::string& name) override {
        CDvPrintDialog dialog;
        dialog.m_minPage = 1;
        dialog.m_maxPage = pageCount;
        dialog.m_fromPage = dialog.m_toPage = page;
        dialog.m_flags = kPrintHostDialogFlags;
        m_dialogOpen = true;
        const bool chosen = dialog.DoModal();
        m_dialogOpen = false;
        if (!chosen || !dialog.m_dc) {
            return false;
        }
        choice.copies = std::max(dialog.m_copies, 1);
        choice.allPages = !dialog.m_pageRange;
        choice.fromPage = dialog.m_fromPage;
        choice.toPage = dialog.m_toPage;
        dc = dialog.m_dc;
        name = dialog.m_deviceName;
        m_dialog = dialog;
        return true;
    }
    bool IsDialogOpen() override { return m_dialogOpen || CDvPrintDialog::IsOpen(); }
    void ShowMessage(UINT id, UINT flags) override { m_app.ShowMessage(id, kPDCaptionId, flags); }
    void BeginProgress() override {
        std::atomic_ref<LONG>(m_cancelled).store(0);
        m_progress = std::make_unique<CDvPrintingDlg>(&m_dialog, &m_cancelled);
        HWND window = m_progress->Create(nullptr);
        if (window) {
            ShowWindow(window, SW_SHOW);
        }
        m_progressWindow.store(window);
    }
    bool IsCancelled() override { return std::atomic_ref<LONG>(m_cancelled).load() != 0; }
    void EndProgress() override {
        HWND window = m_progressWindow.exchange(nullptr);
        if (window && IsWindow(window)) {
            DestroyWindow(window);
        }
        m_progress.reset();
    }
    void ShowProgress(bool shown) override {
        HWND window = m_progressWindow.load();
        if (window && IsWindow(window)) {
            ShowWindow(window, shown ? SW_SHOW : SW_HIDE);
        }
    }
    void SetPrinting(bool printing) override { m_app.m_printing = printing ? 1 : 0; }

private:
    CDvApp& m_app;
    CDvPrintDialog m_dialog;
    bool m_dialogOpen = false;
    LONG m_cancelled = 0;
    std::unique_ptr<CDvPrintingDlg> m_progress;
    // Shown and hidden from the user-interface thread while the print thread owns it.
    std::atomic<HWND> m_progressWindow{nullptr};
};

void DeletePrintHost(IPDPrintHost* host) {
    // Documents print no more through a host that is gone.
    if (PDGetPrintHost() == host) {
        PDSetPrintHost(nullptr);
    }
    delete host;
}

}  // namespace

IPDPrintHost& CDvApp::GetPrintHost() {
    if (!m_printHost) {
        m_printHost = {new CDvAppPrintHost(*this), &DeletePrintHost};
    }
    return *m_printHost;
}
