// The small modeless dialog shown while a document prints: the document's and the
// printer's names and a Cancel button that raises the print job's cancel flag.
#pragma once

#include <windows.h>

#include "dv_dialog.h"
#include "file_dialogs.h"

class CDvPrintingDlg : public CDvDialog<CDvPrintingDlg> {
public:
    static constexpr int kTemplate = 10800;
    static constexpr int kDocumentName = 11100;
    static constexpr int kPrinterName = 11101;

    CDvPrintingDlg(const CDvPrintDialog* printDialog, LONG* cancelFlag)
        : m_printDialog(printDialog), m_cancelFlag(cancelFlag) {}

    int TemplateId() const { return kTemplate; }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    void OnInitDialog();

    const CDvPrintDialog* m_printDialog;
    LONG* m_cancelFlag;
    PDSkin::Button m_cancel;
};
