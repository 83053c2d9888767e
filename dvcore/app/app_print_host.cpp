// What a document's print thread asks of the application: the print dialog, messages, the
// progress dialog and the printing flag.
#include <algorithm>
#include <atomic>
#include <memory>

#include "../document/page_print.h"
#include "../model/log.h"
#include "../model/message_box.h"
#include "../model/module_globals.h"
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
        // The printing dialog of the last job reads the printer's names from this one.
        auto dialog = std::make_unique<CDvPrintDialog>();
        m_dialogOpen = true;
        const BOOL chosen =
            dialog->Show(PDGetModuleInstance(), m_app.DialogOwner(), 1, pageCount, page, page, kPrintHostDialogFlags);
        m_dialogOpen = false;
        if (!chosen || !dialog->m_dc) {
            return false;
        }
        choice.copies = std::max(dialog->GetCopies(), 1);
        choice.allPages = dialog->IsPrintAll();
        choice.fromPage = dialog->m_fromPage;
        choice.toPage = dialog->m_toPage;
        dc = dialog->m_dc;
        name = dialog->m_deviceName;
        m_dialog = std::move(dialog);
        return true;
    }
    bool IsDialogOpen() override { return m_dialogOpen || CDvPrintDialog::IsOpen(); }
    void ShowMessage(UINT id, UINT flags) override { m_app.ShowMessage(id, kPDCaptionId, flags); }
    void BeginProgress() override {
        std::atomic_ref<LONG>(m_cancelled).store(0);
        m_progress = std::make_unique<CDvPrintingDlg>(m_dialog.get(), &m_cancelled);
        // The progress stays with the viewer's frame, above it and hidden with it.
        CDvFrame* frame = m_app.GetMainFrame();
        HWND window = m_progress->Create(frame && frame->HasWindow() ? frame->m_hWnd : nullptr);
        if (window) {
            ShowWindow(window, SW_SHOW);
        }
        m_progressWindow.store(window);
    }
    bool IsCancelled() override { return std::atomic_ref<LONG>(m_cancelled).load() != 0; }
    void EndProgress() override {
        if (m_progress) {
            PDDebugInfo("SeparatedPrintingIssue m_pPrintAbortDlg");
        }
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
    std::unique_ptr<CDvPrintDialog> m_dialog;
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
