// Saving documents under a new name, the question before a changed document closes, and
// printing with the application's own page mapping.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/log.h"
#include "../model/module_globals.h"
#include "../model/page_object_store.h"
#include "../model/message_box.h"
#include "../model/resource_module.h"
#include "../document/page_print.h"
#include "dv_app.h"
#include "file_dialogs.h"
#include "frames.h"
#include "printing_dialog.h"
#include "win32/shell.h"

namespace {
constexpr UINT kSaveTitleId = 11911;
// InitialSaveFolder tries these texts in this order and takes the first one it can turn into a
// folder.
constexpr UINT kFolderIds[] = {11926, 11927, 11928};
constexpr UINT kMsgSaveFailed = 30003;
constexpr UINT kMsgSaveException = 11732;
constexpr UINT kMsgCapturePrinter = 11766;
constexpr UINT kMsgNoPages = 11700;
constexpr UINT kAskOnlineId = 30009;
constexpr UINT kAskOnlineCaptionId = 30010;
constexpr UINT kAskOfflineId = 30037;
constexpr UINT kAskOfflineCaptionId = 30038;
// Sent to the container after a successful save under a new name, with the document's id as WPARAM
// and a pointer to its m_path as LPARAM.
constexpr UINT kMessageDocumentPathAppSave = 1041;
// The leading dot belongs to the text. The dialog's default extension skips it with + 1 and gets
// "kvf", while the suffix test and the appended ending use it whole.
constexpr char kExtension[] = ".kvf";
constexpr char kUserFolderMark[] = "<u>";
// The save dialog's flags: overwrite prompt, no read-only box or return, long names.
constexpr DWORD kSaveDialogFlags = 0x2 | 0x4 | 0x8000 | 0x200000;
// The print dialog's flags: page numbers, no selection, a DC, copies by the device mode.
constexpr DWORD kPrintDialogFlags = 0x2 | 0x4 | 0x100 | 0x40000;
// Device names of the capture printers.
const char* const kCapturePrinters[] = {"Orvane Document Loader", "Marrowby Document Loader"};

// The size test comes first so that the offset cannot start before the text. For "A.KVF" and
// ".kvf" the comparison starts at offset 5 - 4 = 1 and matches, since case is ignored.
bool EndsWithNoCase(const std::string& text, const char* end) {
    size_t length = std::strlen(end);
    return text.size() >= length && lstrcmpiA(text.c_str() + text.size() - length, end) == 0;
}

// The buffer starts zeroed, so an id for which nothing is loaded gives an empty string, which
// InitialSaveFolder treats as not configured.
std::string LoadText(UINT id) {
    char text[kPDMessageTextSize] = {};
    PDResource::LoadString(id, text, sizeof text);
    return text;
}

// The first configured folder that is known: "<u>" stands for the user's desktop folder
// (in its short form); a text naming it is passed over when there is no desktop folder.
std::string InitialSaveFolder() {
    for (UINT id : kFolderIds) {
        std::string text = LoadText(id);
        const size_t mark = text.find(kUserFolderMark);
        // This test must stand before the one for a missing mark: an empty text has no mark either
        // and would otherwise be returned as the folder.
        if (text.empty()) {
            continue;
        }
        if (mark == std::string::npos) {
            return text;
        }
        char desktop[MAX_PATH] = {};
        char shortForm[MAX_PATH] = {};
        if (SHGetFolderPathA(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, desktop) != S_OK) {
            continue;
        }
        // The call returns 0 on failure and the needed size when the buffer is too small, so both
        // cases mean that shortForm holds no usable path.
        const DWORD length = GetShortPathNameA(desktop, shortForm, sizeof shortForm);
        if (length == 0 || length >= sizeof shortForm) {
            continue;
        }
        // Text before the mark is dropped. With the desktop at C:\DESK~1, "<u>\Work" becomes
        // C:\DESK~1\Work.
        return std::string(shortForm) + text.substr(mark + std::strlen(kUserFolderMark));
    }
    return std::string();
}

// Halves round away from zero, so 1462.5 gives 1463.
int Rounded(double value) { return static_cast<int>(std::lround(value)); }
}  // namespace

// The result is 1 in all cases, also when the user cancels the dialog or the write fails, so a
// caller cannot read success from it.
int CDvApp::SaveActiveDocument() {
    CPDDocBase* document = m_activeDocument;
    if (!document || document == m_whiteboard) {
        return 1;
    }
    // A document without a path, or one marked as needing a name, goes to the dialog even when it
    // is unchanged. One with a path is written only when it has changed.
    if (document->m_path[0] == '\0' || document->m_nameNeeded) {
        SaveDocumentAs(static_cast<DWORD>(document->GetDocumentId()));
    } else if (document->m_changed) {
        SaveDocument(document);
    }
    return 1;
}

HWND CDvApp::DialogOwner() const {
    // GetFocus knows only windows of the calling thread, so it is null when another thread or
    // program has the focus; then the main frame or the host's window owns the dialog.
    if (HWND focus = GetFocus()) {
        return focus;
    }
    return m_mainFrame && m_mainFrame->HasWindow() ? m_mainFrame->m_hWnd : m_hostWindow;
}

// An id of 0 means the active document. The result is true only after the file was written and the
// container was told; a cancelled dialog, a lost document and a failed write all give false.
bool CDvApp::SaveDocumentAs(DWORD id) {
    CPDDocBase* found = id ? FindDocument(id) : m_activeDocument;
    auto* document = dynamic_cast<CPDDocument*>(found);
    if (!document || found == m_whiteboard) {
        return false;
    }
    // An id of 0 is replaced by the real one here, because the lookup after the dialog and the
    // message to the container both need it.
    id = static_cast<DWORD>(document->GetDocumentId());
    // From here on each return must be preceded by ExitModuleLoop, which is why the early exits
    // below repeat it.
    EnterModuleLoop();
    CDvFileDialog dialog;
    PDPrepareDocumentDialog(dialog);
    dialog.SetDefaultExtension(kExtension + 1);
    // A document named "Report" is offered as "Report.kvf"; one without a name as ".kvf".
    dialog.SetFileName((std::string(document->GetName() ? document->GetName() : "") + kExtension).c_str());
    // The configured folder is offered only until a save through this method succeeds, which
    // clears the switch. After that this method no longer sets an initial folder.
    if (m_saveFolderSwitch) {
        const std::string folder = InitialSaveFolder();
        if (!folder.empty()) {
            dialog.SetInitialFolder(folder.c_str());
        }
    }
    const std::string title = LoadText(kSaveTitleId);
    if (!dialog.Run(PDGetModuleInstance(), DialogOwner(), title.c_str(), kSaveDialogFlags, false)) {
        ExitModuleLoop();
        return false;
    }
    // The dialog may have run the message loop: the document may be gone.
    document = dynamic_cast<CPDDocument*>(FindDocument(id));
    if (!document) {
        ExitModuleLoop();
        return false;
    }
    std::string path = dialog.m_path;
    int option = dialog.m_filterIndex == 2 ? kPDSaveEarlyFormat : 0;
    // The first two filters are both for .kvf files. "plan" becomes "plan.kvf", "plan.KVF" stays
    // as it is, and "plan.txt" becomes "plan.txt.kvf".
    if ((dialog.m_filterIndex == 1 || dialog.m_filterIndex == 2) && !EndsWithNoCase(path, kExtension)) {
        path += kExtension;
    }
    // A path as long as the array is refused too, since the terminator needs a place. The emptied
    // m_path marks the document as unnamed, so the next SaveActiveDocument opens the dialog again.
    if (path.size() >= sizeof document->m_path) {
        ShowMessage(kMsgSaveFailed, kPDCaptionId, MB_ICONEXCLAMATION);
        document->m_path[0] = '\0';
        ExitModuleLoop();
        return false;
    }
    std::snprintf(document->m_path, sizeof document->m_path, "%s", path.c_str());
    bool result = false;
    try {
        // The document copies the path into its own: it must not be given its own.
        bool written = document->SaveFile(path.c_str(), option);
        if (m_saveSilently) {
            result = false;
        } else if (!written) {
            ShowMessage(kMsgSaveFailed, kPDCaptionId, MB_ICONEXCLAMATION);
            document->m_path[0] = '\0';
        } else {
            // The document's flags are cleared before the container hears of the save, so code
            // that runs in answer to the message finds the document unchanged and named.
            m_saveFolderSwitch = 0;
            document->m_changed = 0;
            document->m_nameNeeded = 0;
            SendContainer(kMessageDocumentPathAppSave, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(document->m_path));
            result = true;
        }
    } catch (...) {
        ShowMessage(kMsgSaveException, kPDCaptionId, MB_ICONEXCLAMATION);
        // The deletion takes the name from m_path, so the path can be emptied only afterwards.
        DeleteFileA(document->m_path);
        document->m_path[0] = '\0';
        result = false;
    }
    ExitModuleLoop();
    return result;
}

// True means that closing may go on. When *id is 0 the active document is taken and its id is
// written back; a null id is accepted and also means the active document.
bool CDvApp::ConfirmSaveBeforeClose(DWORD* id) {
    DWORD wanted = id ? *id : 0;
    CPDDocBase* document = nullptr;
    if (wanted) {
        document = FindDocument(wanted);
    } else if (m_activeDocument && m_activeDocument != m_whiteboard) {
        document = m_activeDocument;
        wanted = static_cast<DWORD>(document->GetDocumentId());
        if (id) {
            *id = wanted;
        }
    }
    if (!document) {
        return false;
    }
    // No question is put when the user may not save, or when the document has a path and no
    // changes. One that was never given a path is asked about even when unchanged.
    if (!HasPrivilege(kPDPrivilegeSave) || (document->m_path[0] != '\0' && !document->m_changed)) {
        return true;
    }
    bool online = m_context.GetOnlineMode() != 0;
    // The flag is up exactly while the message box is, which lets code reached from the box's
    // message loop see that a question is pending.
    m_questionOpen = 1;
    int answer = ShowMessage(online ? kAskOnlineId : kAskOfflineId, online ? kAskOnlineCaptionId : kAskOfflineCaptionId,
                             MB_YESNOCANCEL | MB_ICONEXCLAMATION, document->GetName() ? document->GetName() : "");
    m_questionOpen = 0;
    // The message box runs a message loop, in which the document can be closed or the right to
    // open withdrawn. The lookup goes by id because the old pointer may no longer be valid.
    if (!FindDocument(wanted) || !HasPrivilege(kPDPrivilegeOpen)) {
        return false;
    }
    if (answer == IDYES) {
        // Yes leads to the save dialog even for a document that has a path. Cancelling that dialog
        // gives false, so the document stays open.
        return SaveDocumentAs(wanted);
    }
    return answer == IDNO;
}

// Only the start of the name is compared, with case: a listed name followed by more text, such as
// " (Copy 1)", still matches.
bool CDvApp::IsCapturePrinter(const char* deviceName) {
    if (!deviceName) {
        return false;
    }
    for (const char* name : kCapturePrinters) {
        if (std::strncmp(deviceName, name, std::strlen(name)) == 0) {
            return true;
        }
    }
    return false;
}

// Fits a page into the paper at its own aspect ratio and centres it, in device units. If the page
// or the box left for it has no positive size, the mapping is returned as constructed.
CDvPrintMapping CDvApp::ComputePrintMapping(int pageWidth, int pageHeight, const CDvPrintDevice& device,
                                            bool remotePrinting) {
    CDvPrintMapping mapping;
    if (pageWidth <= 0 || pageHeight <= 0) {
        return mapping;
    }
    double width = pageWidth;
    double height = pageHeight;
    if (remotePrinting) {
        // The physical page less its offsets on both sides, at the page's aspect ratio.
        double boxWidth = device.physicalWidth - 2.0 * device.offsetX;
        double boxHeight = device.physicalHeight - 2.0 * device.offsetY;
        if (boxWidth <= 0 || boxHeight <= 0) {
            return mapping;
        }
        double extentX = boxWidth;
        double extentY = boxHeight;
        // This compares the two aspect ratios without dividing. For paper of 5100 x 6600 with
        // offsets of 100 the box is 4900 x 6400; a page of 800 x 600 gives 2940000 against
        // 5120000, so the width limits and extentY is 4900 * 600 / 800 = 3675.
        if (boxWidth * height > boxHeight * width) {
            extentX = boxHeight * width / height;
        } else {
            extentY = boxWidth * height / width;
        }
        mapping.extentX = Rounded(extentX);
        mapping.extentY = Rounded(extentY);
        mapping.originX = Rounded((device.physicalWidth - extentX) / 2.0);
        // With the numbers above the page starts at (6600 - 3675) / 2 = 1462.5, rounded to 1463.
        mapping.originY = Rounded((device.physicalHeight - extentY) / 2.0);
        return mapping;
    }
    // Equal margins: the larger unprintable edge on both sides.
    int marginX = std::max(device.offsetX, device.physicalWidth - device.offsetX - device.horzRes);
    int marginY = std::max(device.offsetY, device.physicalHeight - device.offsetY - device.vertRes);
    double boxWidth = device.physicalWidth - 2.0 * marginX;
    double boxHeight = device.physicalHeight - 2.0 * marginY;
    if (boxWidth <= 0 || boxHeight <= 0) {
        return mapping;
    }
    // The smaller of the two ratios lets both sides fit; the larger one would push the other side
    // out of the box.
    double scale = std::min(boxWidth / width, boxHeight / height);
    double extentX = width * scale;
    double extentY = height * scale;
    mapping.extentX = Rounded(extentX);
    mapping.extentY = Rounded(extentY);
    // The viewport origin counts from the printable area's corner.
    mapping.originX = Rounded(marginX + (boxWidth - extentX) / 2.0) - device.offsetX;
    mapping.originY = Rounded(marginY + (boxHeight - extentY) / 2.0) - device.offsetY;
    return mapping;
}

void CDvApp::PrintDocument(DWORD id) {
    auto* document = dynamic_cast<CPDDocument*>(id ? FindDocument(id) : m_activeDocument);
    if (!document) {
        return;
    }
    // Outside remote printing the document prints on a thread of its own.
    if (!PDIsRemotePrinting()) {
        PDSetPrintHost(&GetPrintHost());
        document->StartPrintThread();
        return;
    }
    EnterModuleLoop();
    int pages = document->GetPageCount();
    if (pages <= 0) {
        ShowMessage(kMsgNoPages, kPDCaptionId, MB_ICONEXCLAMATION);
        ExitModuleLoop();
        return;
    }
    CDvPrintDialog dialog;
    int current = document->GetCurrentPageNumber();
    // The document counts pages from 0 and the dialog from 1: page 4 of 10 is offered as 5. A
    // current page outside the document is offered as 1.
    const int page = current >= 0 && current < pages ? current + 1 : 1;
    if (dialog.Show(PDGetModuleInstance(), DialogOwner(), 1, pages, page, page, kPrintDialogFlags) && dialog.m_dc) {
        if (IsCapturePrinter(dialog.m_deviceName.c_str())) {
            PDDebugInfo("Print to MB printer");
            ShowMessage(kMsgCapturePrinter, kPDCaptionId, MB_ICONEXCLAMATION);
        } else {
            PDDebugInfo("Begin print document");
            // The document may have gone while the dialog was up.
            if (FindDocument(static_cast<DWORD>(document->GetDocumentId())) == document) {
                PrintToDevice(document, dialog);
            }
            PDDebugInfo("End print document");
        }
        // The device context from the dialog is released here, whether the document was printed or
        // the printer was refused.
        DeleteDC(dialog.m_dc);
    }
    ExitModuleLoop();
}

// Prints the chosen pages on the dialog's device context, which stays the caller's to delete.
// m_printingWindow is the sign of a running print, so it is cleared on each way out after it was
// set.
void CDvApp::PrintToDevice(CPDDocument* document, const CDvPrintDialog& dialog) {
    HDC dc = dialog.m_dc;
    CDvPrintDevice device;
    device.physicalWidth = GetDeviceCaps(dc, PHYSICALWIDTH);
    device.physicalHeight = GetDeviceCaps(dc, PHYSICALHEIGHT);
    device.offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX);
    device.offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
    device.horzRes = GetDeviceCaps(dc, HORZRES);
    device.vertRes = GetDeviceCaps(dc, VERTRES);
    // A print inside a print (a page's drawing reaching the host) is refused.
    if (m_printingWindow) {
        return;
    }
    // Cleared before the progress dialog gets the flag's address, so that a cancel left from an
    // earlier print cannot stop this one.
    m_printCancelled = 0;
    CDvPrintingDlg progress(&dialog, &m_printCancelled);
    HWND owner = m_mainFrame && m_mainFrame->HasWindow() ? m_mainFrame->m_hWnd : m_hostWindow;
    m_printingWindow = progress.Create(owner);
    // Printing goes on without the progress window when it could not be made.
    if (m_printingWindow) {
        ShowWindow(m_printingWindow, SW_SHOW);
    }
    DOCINFOA info{};
    info.cbSize = sizeof info;
    info.lpszDocName = document->m_path;
    if (StartDocA(dc, &info) <= 0) {
        m_printingWindow = nullptr;
        return;
    }
    int pages = document->GetPageCount();
    // The range is cut to the document: 3 to 99 of 10 pages prints 3 to 10, and 12 to 99 gives 12
    // to 10, for which the loop does not run.
    int from = dialog.m_pageRange ? std::max(dialog.m_fromPage, 1) : 1;
    int to = dialog.m_pageRange ? std::min(dialog.m_toPage, pages) : pages;
    bool remote = PDIsRemotePrinting();
    // The whole range is repeated for each copy, so two copies of three pages come as 1, 2, 3, 1,
    // 2, 3. A count of 0 still prints once.
    for (int copy = 0; copy < std::max(dialog.m_copies, 1) && !m_printCancelled; ++copy) {
        for (int number = from; number <= to && !m_printCancelled; ++number) {
            CPDPage* page = document->GetPage(static_cast<unsigned>(number - 1), 0);
            // The test stands before StartPage, so a page that cannot be had leaves no blank
            // sheet.
            if (!page) {
                continue;
            }
            StartPage(dc);
            int width = page->GetWidth();
            int height = page->GetHeight();
            CDvPrintMapping mapping = ComputePrintMapping(width, height, device, remote);
            // The mode must be set before the extents, which GDI ignores in a fixed mode such as
            // MM_TEXT. The mapping is worked out for each page because pages can differ in size.
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExtEx(dc, width, height, nullptr);
            SetViewportOrgEx(dc, mapping.originX, mapping.originY, nullptr);
            SetViewportExtEx(dc, mapping.extentX, mapping.extentY, nullptr);
            // Clip regions are in device units and not affected by the mapping mode, so the
            // mapping's numbers are used directly.
            HRGN clip = CreateRectRgn(mapping.originX, mapping.originY, mapping.originX + mapping.extentX,
                                      mapping.originY + mapping.extentY);
            SelectClipRgn(dc, clip);
            // SelectClipRgn works with a copy, so the region can be deleted at once.
            DeleteObject(clip);
            // In remote printing the page is painted directly. Otherwise Paint is the fallback for
            // when RenderToDib reports failure.
            if (remote || !page->RenderToDib(&dc)) {
                page->Paint(&dc);
            }
            // Both printing marks are up only while the page's objects are drawn, after the page
            // itself so that they lie on top of it.
            m_printing = 1;
            PDSetPrintingAnnotations(true);
            if (CPDPageObjectStore* store = document->FindPageObjectStore(number - 1)) {
                store->Draw(&dc, true);
            }
            PDSetPrintingAnnotations(false);
            m_printing = 0;
            SelectClipRgn(dc, nullptr);
            // One message of the dialog per page keeps it answering its Cancel button.
            MSG message;
            // The window may have been destroyed meanwhile, for example by EndActiveDialog, so the
            // handle is checked before it is used.
            if (m_printingWindow && IsWindow(m_printingWindow) &&
                PeekMessageA(&message, m_printingWindow, 0, 0, PM_REMOVE)) {
                if (!IsDialogMessageA(m_printingWindow, &message)) {
                    TranslateMessage(&message);
                    DispatchMessageA(&message);
                }
            }
            EndPage(dc);
        }
    }
    // A cancelled print ends here too, so the pages already finished still go to the printer.
    EndDoc(dc);
    m_printingWindow = nullptr;
}

void CDvApp::EndActiveDialog() {
    // The print dialog first: its OK must print nothing now.
    PDEndActiveDialog();
    if (!m_printingWindow) {
        return;
    }
    // PrintToDevice may still be running further up the stack. It tests this flag before the next
    // page or copy, finishes the page it is on and ends the job.
    m_printCancelled = 1;
    if (IsWindow(m_printingWindow)) {
        DestroyWindow(m_printingWindow);
    }
}
