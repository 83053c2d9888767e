// The application's start-up hook, shut-down, document closing and the host's questions
// about saving and the session.
#include <cstdio>
#include <cstring>
#include <string>

#include "../document/document.h"
#include "../graphics/gdiplus_loader.h"
#include "../import/emf_plus.h"
#include "../model/image_module.h"
#include "../model/log.h"
#include "../model/message_box.h"
#include "../model/module_globals.h"
#include "../model/resource_module.h"
#include "../share/clock_sync.h"
#include "../share/remote_view.h"
#include "advance_dialog.h"
#include "dv_app.h"
#include "frames.h"
#include "host_services.h"
#include "kvf_registry.h"
#include "view_base.h"

namespace {
constexpr char kTypeLibraryFolders[] = "PPT*";
constexpr char kTypeLibraryCache[] = "MBKVFOBJLib.exd";
// Offline shut-down question, and the close-all question, with their captions.
constexpr UINT kSaveQuestionId = 30009;
constexpr UINT kSaveQuestionCaptionId = 30010;
constexpr UINT kCloseQuestionId = 30037;
constexpr UINT kCloseQuestionCaptionId = 30038;
constexpr UINT kCloseQuestionFlags = MB_YESNOCANCEL | MB_ICONEXCLAMATION;

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    return folder;
}

CPDDocument* AsDocument(CPDDocBase* document) { return dynamic_cast<CPDDocument*>(document); }
}  // namespace

int CDvApp::StartupHook() {
    DeleteTypeLibraryCaches();
    m_componentFolder = GetModuleFolder();
    KVFSetRegistrationSite(m_componentFolder.c_str(), false);
    // The packer and the picture codecs beside the viewer; pages without pictures draw
    // without them.
    PDInitImageLibraries(PDGetModuleInstance());
    return 1;
}

void CDvApp::DeleteTypeLibraryCaches() {
    char temp[MAX_PATH] = {};
    DWORD length = GetTempPathA(MAX_PATH, temp);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    std::string folder = WithSeparator(temp);
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA((folder + kTypeLibraryFolders).c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            DeleteFileA((folder + found.cFileName + "\\" + kTypeLibraryCache).c_str());
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

void CDvApp::PreCleanup() {
    m_toolSet.SelectNone();
    m_quit = 1;
}

bool CDvApp::AskToSave(CPDDocBase* document, UINT textId, UINT captionId, UINT flags, int* answer) {
    char format[kPDMessageTextSize] = {};
    char caption[kPDMessageTextSize] = {};
    PDResource::LoadString(textId, format, sizeof(format));
    PDResource::LoadString(captionId, caption, sizeof(caption));
    const char* name = document->GetName() ? document->GetName() : "";
    // The resource text holds one %s for the name; any other text is shown as it is.
    std::string text = format[0] ? format : "%s";
    size_t at = text.find("%s");
    if (at != std::string::npos && text.find('%') == at && text.find('%', at + 2) == std::string::npos) {
        text.replace(at, 2, name);
    }
    char shown[kPDMessageTextSize] = {};
    std::snprintf(shown, sizeof(shown), "%s", text.c_str());
    *answer = PDMessageBoxEx(shown, caption, flags);
    return true;
}

void CDvApp::OnWindowShutdown() {
    CPDDocBase* active = m_activeDocument;
    if (active && active->m_changed && m_context.GetOnlineMode() == 0 && m_option3 == 0) {
        int answer = IDNO;
        AskToSave(active, kSaveQuestionId, kSaveQuestionCaptionId, MB_YESNO, &answer);
        if (answer == IDYES) {
            SaveDocument(active);
        } else {
            active->m_changed = 0;
        }
    }
    DeleteTypeLibraryCaches();
    ShutDownImport();
    CloseAllDocuments();
    // The picture modules the start-up hook loaded go with the window; a later window loads them again.
    PDFreeImageLibraries();
    // The metafile converter keeps its GDI+ library loaded from its first use until here.
    FreeConverterGdiPlus();
    // The drawing's GDI+ is shut down and let go with the window; a later drawing starts it again.
    UnloadGdiPlus();
    PDStopClockSync(1);
    if (CDvRemoteView* view = GetRemoteView()) {
        view->LeaveSession();
    }
    if (m_importComponent) {
        m_importComponent->Shutdown();
    }
    m_clockSyncStarted = 0;
    if (auto* frame = static_cast<CDvMainFrame*>(m_mainFrame)) {
        frame->Destroy();
    }
    if (auto* frame = static_cast<CDvFullScreenFrame*>(m_fullScreenFrame)) {
        frame->Destroy();
    }
    if (CDvAdvancePageDlg* advance = GetAdvancePageDlg(); advance && advance->m_hWnd && IsWindow(advance->m_hWnd)) {
        DestroyWindow(advance->m_hWnd);
    }
}

void CDvApp::CloseAllDocuments() {
    for (CPDBase* view : GetViews()) {
        auto* documentView = static_cast<CDvViewBase*>(view);
        if (documentView->m_document != m_whiteboard) {
            documentView->m_document = nullptr;
        }
    }
    m_captureJobs.clear();
    m_recordSources.clear();
    // Every document goes, and with it every tab.
    FreeTabs();
    while (!m_documents.empty()) {
        CPDDocBase* document = m_documents.front();
        m_documents.erase(m_documents.begin());
        if (m_activeDocument == document) {
            m_activeDocument = m_whiteboard;
        }
        delete document;
    }
}

bool CDvApp::ConfirmClose(CPDDocBase* document) {
    if (document->m_path[0] != '\0' && !document->m_changed) {
        return true;
    }
    int answer = IDCANCEL;
    AskToSave(document, kCloseQuestionId, kCloseQuestionCaptionId, kCloseQuestionFlags, &answer);
    if (answer == IDCANCEL) {
        return false;
    }
    if (answer == IDYES) {
        // A document that has no file yet is named by the user first.
        return document->m_path[0] == '\0' ? SaveDocumentAs(static_cast<DWORD>(document->GetDocumentId()))
                                            : SaveDocument(document);
    }
    document->m_changed = 0;
    return true;
}

int CDvApp::CloseDocumentsAsking() {
    while (!m_documents.empty()) {
        CPDDocBase* document = m_documents.front();
        for (CPDDocBase* open : m_documents) {
            if (open == m_activeDocument) {
                document = open;
            }
        }
        if (!ConfirmClose(document)) {
            return 0;
        }
        ClearDocument(static_cast<DWORD>(document->GetDocumentId()), true);
    }
    return 1;
}

bool CDvApp::SaveDocument(CPDDocBase* document) {
    CPDDocument* file = AsDocument(document);
    if (!file || file->m_path[0] == '\0') {
        // A document without a path is saved through the save-as dialog.
        return false;
    }
    CallHost(0, 9, static_cast<DWORD_PTR>(document->GetDocumentId()), 0);
    // The document copies the path into its own: it must not be given its own.
    std::string path = file->m_path;
    if (!file->SaveFile(path.c_str(), 0)) {
        return false;
    }
    document->m_changed = 0;
    CallHost(0, 10, static_cast<DWORD_PTR>(document->GetDocumentId()), reinterpret_cast<DWORD_PTR>(file->m_path));
    return true;
}

int CDvApp::GetPageCount(CPDDocBase* document) {
    CPDDocument* file = AsDocument(document);
    return file ? file->GetPageCount() : -1;
}

int CDvApp::GetSaveFileState(CPDDocBase* document, int force) {
    if (!document) {
        return 0;
    }
    if (!force && (!HasPrivilege(kPDPrivilegeSave) || document->GetDocumentId() == kDvWhiteboardId ||
                   GetPageCount(document) <= 0)) {
        return 0;
    }
    return (document->m_changed ? 1 : 0) + (document->m_path[0] == '\0' ? 2 : 0);
}

int CDvApp::GetFirstSaveState() {
    for (CPDDocBase* document : m_documents) {
        if (int state = GetSaveFileState(document, m_forceSave)) {
            return state;
        }
    }
    return 0;
}

bool CDvApp::IsSessionReady() {
    CDvRemoteView* view = GetRemoteView();
    // Ready while the session is: a session that ended (a lost server) is not ready until
    // it is back.
    return view && view->GetSessionState() == 1 && view->IsRegistered() && view->GetSelfNodeData() != 0 &&
           view->GetHostNode() != kDvNoHostNode && view->GetPresenterNode() != 0;
}

bool CDvApp::SetInfoTemplate(const char* path) {
    m_infoTemplate = path ? std::string(path, strnlen(path, MAX_PATH)) : "";
    return path && GetHostServices().infoPage.SetInfoTemplate(m_infoTemplate.c_str());
}
