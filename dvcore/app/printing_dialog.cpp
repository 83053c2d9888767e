// The printing progress dialog.
#include "printing_dialog.h"

#include <string>

#include "dv_app.h"
#include "module_globals.h"

namespace {

// Fills the progress dialog and passes a Cancel click on to the print job. On WM_INITDIALOG
// OnInitDialog centres the window and writes the names; on Cancel OnMessage sets the flag it was
// given and leaves the window open. The flag belongs to the caller and must outlive the dialog.
constexpr UINT kPrintingRemoteCaption = 30081;
constexpr char kPrintingUnknownPrinter[] = "Unknown printer";
constexpr size_t kPrintingMaxName = 255;

}  // namespace

bool CDvPrintingDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT&) {
    if (message == WM_INITDIALOG) {
        OnInitDialog();
        // The base still skins the group boxes.
        return false;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
        // The printing loop polls the flag and destroys the dialog.
        if (m_cancelFlag) {
            *m_cancelFlag = 1;
        }
        return true;
    }
    return false;
}

void CDvPrintingDlg::OnInitDialog() {
    PDSkin::CenterWindow(m_hWnd);
    if (PDIsRemotePrinting()) {
        SetWindowTextA(m_hWnd, PDSkin::LoadText(Module(), kPrintingRemoteCaption).c_str());
    }
    CDvApp* app = PDGetDvApp();
    CPDDocBase* document = app ? app->GetActiveDocument() : nullptr;
    if (document && document->GetName()) {
        // Shows at most 255 bytes: a 300-byte name loses its last 45, a shorter one stays whole.
        const std::string name = std::string(document->GetName()).substr(0, kPrintingMaxName);
        SetDlgItemTextA(m_hWnd, kDocumentName, name.c_str());
    }
    std::string printer = m_printDialog ? m_printDialog->GetDeviceName() : std::string();
    // Without a print dialog or its device-name block, the fixed text is shown whatever the
    // printer string holds.
    const bool hasBlock = m_printDialog && m_printDialog->m_deviceNames;
    SetDlgItemTextA(m_hWnd, kPrinterName, hasBlock ? printer.c_str() : kPrintingUnknownPrinter);
    m_cancel.Attach(GetDlgItem(m_hWnd, IDCANCEL), false);
}
