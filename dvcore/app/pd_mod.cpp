/*
 * Puts a flat call interface in front of the document viewer. CPDMod owns a CDocView and a CPDApp
 * wrapper around the application object inside that view; window, session and page calls go to the
 * view, while tool, slide and document calls go through the wrapper. Both layers mostly convert
 * argument types and forward, so state lives in the objects behind them or in module-wide settings
 * shared by all CPDMod instances. ModuleAttach prepares resources, the user-interface library and
 * compression, and ModuleDetach releases them. A window exists only after NewInstance has created
 * it.
 */
#include "pd_mod.h"

#include <cstdarg>
#include <cstdio>

#include "../document/document.h"
#include "../graphics/gdiplus_loader.h"
#include "../model/compress_engine.h"
#include "../model/log.h"
#include "../model/module_globals.h"
#include "../model/resource_module.h"
#include "../model/string_helpers.h"
#include "../share/remote_view.h"
#include "doc_view.h"
#include "dv_dialog.h"
#include "document_services.h"
#include "host_services.h"
#include "view_services.h"

#include <mborvui6.h>

HINSTANCE CPDMod::LoadResourceDll(HINSTANCE module) { return PDResource::LoadResourceDll(module, false); }

void CPDMod::FreeResourceDll() { PDResource::FreeResourceDll(); }

void CPDMod::SetModuleInstance(HINSTANCE module) { PDSetModuleInstance(module); }

bool CPDMod::PDCompress::Initialize() { return PDCompressInitialize() != 0; }

void CPDMod::PDCompress::Cleanup() { PDCompressCleanup(); }

char* CPDMod::pd_lstrcpyn(char* destination, const char* source, int size) {
    // The leading :: selects the global function. Without it the name would resolve to this
    // member, which would then call itself without end.
    return ::pd_lstrcpyn(destination, source, size);
}

namespace {
// The user-interface library as the attach bound it.
HMODULE g_modUiLibrary = nullptr;
}  // namespace

// Returns true whatever happens inside: a missing user-interface library or a failed compression
// start is not reported to the caller. The resource module is loaded first because its handle is
// handed to both the dialogs and the skinned controls below.
bool CPDMod::ModuleAttach(HINSTANCE module) {
    HINSTANCE resources = LoadResourceDll(module);
    SetModuleInstance(module);
    // The viewer's dialogs take their templates from the resource module, and the skinned
    // controls their bitmaps and texts.
    PDSkin::ResourceModule() = resources;
    // A repeated attach keeps the handle already held. LoadLibraryA counts references, so loading
    // again would need a second FreeLibrary, and ModuleDetach makes just one.
    if (!g_modUiLibrary) {
        g_modUiLibrary = LoadLibraryA(mbui::kLibraryName);
    }
    using SetResources = void(WINAPI*)(HMODULE);
    // MAKEINTRESOURCEA makes GetProcAddress look the export up by ordinal instead of by name. If
    // the library did not load or has no such export, set is null and the call is skipped, leaving
    // the rest of the attach to go on.
    if (auto set = g_modUiLibrary ? reinterpret_cast<SetResources>(reinterpret_cast<void (*)()>(GetProcAddress(
                                        g_modUiLibrary, MAKEINTRESOURCEA(mbui::kSetResourceModule))))
                                  : nullptr) {
        set(resources);
    }
    PDCompress::Initialize();
    return true;
}

// Compression is shut down first, then the resource module goes, and the user-interface library
// that was given its handle is released last.
void CPDMod::ModuleDetach() {
    PDCompress::Cleanup();
    FreeResourceDll();
    // The handle is shared by the dialogs, so it is cleared here; otherwise it would go on naming
    // a module that has been given up.
    PDSkin::ResourceModule() = nullptr;
    if (g_modUiLibrary) {
        FreeLibrary(g_modUiLibrary);
        // Clearing the handle keeps a second detach from releasing the library twice and lets a
        // later attach load it again.
        g_modUiLibrary = nullptr;
    }
}


PDToolType CPDApp::GetCurrentToolType() { return static_cast<PDToolType>(m_app->GetCurrentToolType()); }

// Document ids arrive as signed long and are used as DWORD further in. Both are 32 bits on
// Windows, so the cast keeps the bit pattern: -1 becomes 4294967295.
long CPDApp::SetDocTabTitle(long documentId, char* title) {
    return m_app->SetDocTabTitle(static_cast<DWORD>(documentId), title) ? 1 : 0;
}
// The return value is 0 in every case and carries no state; the answer travels through out alone.
// The application is asked even when out is null, and the result is then dropped. GetUndoState and
// GetRedoState work the same way.
long CPDApp::GetPastePageState(long* out) {
    const int state = m_app->GetPastePageState();
    if (out) {
        *out = state;
    }
    return 0;
}
long CPDApp::GetUndoState(long* out) {
    const int state = m_app->GetUndoState();
    if (out) {
        *out = state;
    }
    return 0;
}
long CPDApp::GetRedoState(long* out) {
    const int state = m_app->GetRedoState();
    if (out) {
        *out = state;
    }
    return 0;
}
int CPDApp::GetSlideInfo(long documentId, PDSlideInfo* info) {
    return m_app->GetDocumentState(static_cast<DWORD>(documentId), info);
}
int CPDApp::GetSlideNames(long documentId, char** names, long* count) {
    return m_app->GetSlideNames(static_cast<DWORD>(documentId), names, count);
}
int CPDApp::GetViewMode(long, PDViewMode* fullScreen, long* flags) {
    long shown = 0;
    const int answer = m_app->GetViewMode(fullScreen ? &shown : nullptr, flags);
    if (answer) {
        *fullScreen = static_cast<PDViewMode>(shown);
    }
    return answer;
}
long CPDApp::GetAnnotationState(long state, long* out) {
    m_app->GetAnnotationState(static_cast<int>(state), out);
    return 0;
}
long CPDApp::SetAnnotationState(long state, long value) {
    m_app->SetAnnotationState(static_cast<int>(state), value);
    return 0;
}
// Reads the same tool set field that SetAnnotationColor writes. A COLORREF keeps red in the lowest
// byte, so pure red is 0x0000FF, or 255, and pure blue is 0xFF0000.
unsigned long CPDApp::GetAnnotationColor() { return m_app->GetToolSet().m_color; }
void CPDApp::SetAnnotationColor(unsigned long color) { m_app->GetToolSet().m_color = static_cast<COLORREF>(color); }
void CPDApp::SetCurrentTool(PDToolType type) { m_app->SetCurrentTool(type); }
void CPDApp::SelectSlide(long documentId, long page) {
    m_app->SelectSlide(static_cast<DWORD>(documentId), static_cast<int>(page));
}
void CPDApp::GoTo(long documentId, PDStep step) { m_app->GoTo(static_cast<DWORD>(documentId), step); }
void CPDApp::ClearAnnotation(long documentId, PDAnnoType kind) {
    m_app->ClearAnnotation(static_cast<DWORD>(documentId), kind);
}
// The first argument is ignored, so the zoom cannot be aimed at a particular document from here.
void CPDApp::SetZoom(long, long zoom) { m_app->SetZoom(static_cast<int>(zoom)); }
void CPDApp::SelectViewMode(long documentId, PDViewMode showNotes, long flags) {
    m_app->SelectViewMode(static_cast<DWORD>(documentId), showNotes, static_cast<int>(flags));
}
HWND CPDApp::GetPDWindow(PDWndType kind) { return m_app->GetPDWindow(kind); }
long CPDApp::GetDocRotationStatus() { return m_app->CanEditActiveDocument() ? 1 : 0; }
long CPDApp::GetCurrentPageNotes(tagPageInfo* info, char* buffer, unsigned long size) {
    return m_app->GetCurrentPageNotes(info, buffer, static_cast<DWORD>(size));
}
CDvFrame* CPDApp::GetMainFrame() { return m_app->GetMainFrame(); }
void CPDApp::SetAnnotateMode(int mode) { m_app->m_annotateMode = mode; }
void CPDApp::SetServerSideRecordingStatus(unsigned long status) {
    m_app->m_serverSideRecordingStatus = static_cast<int>(status);
}
void CPDApp::SetServerSideRecordingProviderSink(CMbSSRProviderSink* sink) { m_app->m_recordingSink = sink; }
void CPDApp::SelectColorSet(int index) { m_app->SelectColorSet(index); }
// The texts go to the info page held by the host services rather than to the application object
// itself.
void CPDApp::AddInfoPage(const char* meetingName, const char* meetingNumber, const char* hostName,
                         const char* hostKey, const char* teleconference, const char* agenda, const char* password,
                         const char* attendeeId, const char* linkText, unsigned long flags) {
    m_app->GetHostServices().infoPage.AddInfoPage(meetingName, meetingNumber, hostName, hostKey, teleconference,
                                                  agenda, password, attendeeId, linkText,
                                                  static_cast<DWORD>(flags));
}
void CPDApp::SetOdeDownloadParameter(HINSTANCE container, void*, long value, const char*) {
    // The container is stored before the fetcher is installed, because a fetch goes through it. Of
    // the four arguments, only the container and the value are used.
    m_app->SetPluginContainer(container, static_cast<int>(value));
    // GDI+ not found is fetched through the container from now on.
    SetGdiPlusFetcher(&PDFetchGdiPlusSection);
}
// GetTickCount counts milliseconds since system start and wraps to 0 after about 49.7 days. Ages
// should therefore be taken as unsigned 32-bit differences: a stored 4294967290 and a current 4
// give 10 ms, while a plain comparison would put them in the wrong order.
void CPDApp::SetLastActiveTick() { m_app->m_lastActiveTick = GetTickCount(); }
bool CPDApp::RouteEvent(int code, int param) { return m_app->RouteEvent(code, param); }
bool CPDApp::ConvertPPT(HWND target, const char* path) { return m_app->ConvertPPT(target, path); }

long CPDApp::GetAdvanceDocState(long* out) { return m_app->GetAdvanceDocState(out); }
void CPDApp::OpenAdvancePageDlg() { m_app->OpenAdvancePageDlg(); }
void CPDApp::FilePrint(unsigned long documentId) { m_app->PrintDocument(static_cast<DWORD>(documentId)); }

// With m_online set the application clears the document directly; otherwise the request is routed
// as an event carrying the id. The second argument has no effect on either path.
unsigned char CPDApp::ClearCurrentDocument(unsigned long documentId, int) {
    if (m_app->GetContext().m_online) {
        return m_app->ClearDocument(static_cast<DWORD>(documentId), true) ? 1 : 0;
    }
    return m_app->RouteEvent(kDvEventClearDocument, static_cast<int>(documentId)) ? 1 : 0;
}

void CPDApp::SwitchDocument(unsigned long documentId, unsigned char) {
    m_app->SwitchToDocument(static_cast<DWORD>(documentId), true);
}

// The handle is read back as a CPDDocBase pointer without adjustment. It must therefore be one
// that OpenDocument produced, since that method converts to the base class before hiding the type.
long CPDApp::GetSaveFileState(CPDDoc* document, int force) {
    return m_app->GetSaveFileState(reinterpret_cast<CPDDocBase*>(document), force);
}

long CPDApp::GetSaveFileStateEx(long documentId, int force) {
    // Id 0 skips the lookup and passes a null document on, leaving the application to decide what
    // that means.
    CPDDocBase* document = documentId ? m_app->FindDocument(static_cast<DWORD>(documentId)) : nullptr;
    return m_app->GetSaveFileState(document, force);
}

// Answers for the active document. Unlike GetPastePageState, a null out means the application is
// not asked at all.
long CPDApp::GetCloseDocumentState(long* out) {
    if (out) {
        *out = m_app->GetCloseDocumentState(m_app->GetActiveDocument());
    }
    return 0;
}

long CPDApp::GetAddPageState(long* out) {
    if (out) {
        *out = m_app->GetAddPageState();
    }
    return 0;
}

long CPDApp::GetPPTDocumentNumber() { return m_app->GetPresentationCount(); }

void CPDApp::SetArmPath(char* path) {
    // Without a remote view there is no loader to receive the path, so the call does nothing and
    // the path is not remembered for later.
    if (CDvRemoteView* view = m_app->GetRemoteView()) {
        view->GetLoader().SetArmPath(path);
    }
}

long CPDApp::RvpConfigure(unsigned long, unsigned long, long, long, unsigned long, char*) { return 1; }

// Only the request number is used. The answer is the view's own, or -1 when there is no
// application object or no remote view.
long CPDApp::RvpDoCommand(unsigned long request, unsigned long, unsigned long) {
    CDvRemoteView* view = m_app ? m_app->GetRemoteView() : nullptr;
    return view ? view->SendSessionRequest(static_cast<int>(request)) : -1;
}

unsigned char CPDApp::PDRVP2Initialize(void* component) {
    // A static_cast from void* does not adjust the address. The caller must pass a pointer that
    // was an IDvPlaybackComponent* before it became void*; a pointer to a derived class with
    // another base in front would call through the wrong table.
    return m_app && m_app->InitializePlayback(static_cast<IDvPlaybackComponent*>(component)) ? 1 : 0;
}

void CPDApp::NewPastePage() { m_app->NewPastePage(); }

void CPDApp::NewBlankPage(unsigned long) { m_app->NewBlankPage(); }

void CPDApp::ShareWhiteBoard(tagPDShareFileInfo* record) {
    if (!record) {
        return;
    }
    // The record's documentId is both input and output. InsertTabItem receives the incoming value,
    // and on success the id of the resulting document replaces it; on failure the record stays
    // unchanged.
    if (CPDDocument* document = m_app->InsertTabItem(record->path, record->documentId)) {
        record->documentId = static_cast<DWORD>(document->GetDocumentId());
    }
}

unsigned char CPDApp::SetInfoTemplate(const char* path) { return m_app->SetInfoTemplate(path) ? 1 : 0; }

void CPDApp::SetFocusToActiveFrame() { m_app->FocusActiveFrame(); }

void CPDApp::InvalidateInfoPage(RECT* rect, int flag) {
    // The host window belongs to someone else and may already be destroyed, so a non-null handle
    // alone is not enough.
    if (m_app->m_hostWindow && IsWindow(m_app->m_hostWindow)) {
        // SendMessageA waits until the host has handled the message, which keeps a rectangle on
        // the caller's stack valid throughout. Posting it instead would let the pointer outlive
        // the rectangle.
        SendMessageA(m_app->m_hostWindow, kDvMessageInfoPageRepaint, reinterpret_cast<WPARAM>(rect), flag);
    }
}

void CPDApp::SetHost(int host) { m_app->SetHost(host); }
void CPDApp::SetPanelist(int panelist) { m_app->SetPanelist(panelist); }
void CPDApp::SetPresenter(int presenter) { m_app->SetPresenter(presenter); }
int CPDApp::SetNodeName(const char* name) { return m_app->SetNodeName(name); }

void CPDApp::SetSessionCtrlInfo(unsigned long presenterMask, unsigned long attendeeMask) {
    m_app->SetSessionCtrlInfo(static_cast<DWORD>(presenterMask), static_cast<DWORD>(attendeeMask));
}

unsigned char CPDApp::ReEnroll(HWND window, int value) {
    return static_cast<unsigned char>(m_app->ReEnroll(window, value));
}

// The result code and the document are reported separately. When out is given it is always
// written, and it becomes null if the application supplied no document.
int CPDApp::OpenDocument(const char* path, CPDDoc** out, const char* sourcePath, unsigned char flag,
                         unsigned long kind, unsigned long parameter) {
    CPDDocument* document = nullptr;
    int result = m_app->OpenDocument(path, &document, sourcePath, flag, static_cast<DWORD>(kind),
                                     static_cast<DWORD>(parameter));
    // The inner static_cast to CPDDocBase may shift the address, and the outer cast only relabels
    // it. Casting straight from CPDDocument could yield a pointer that GetSaveFileState misreads.
    if (out) {
        *out = reinterpret_cast<CPDDoc*>(static_cast<CPDDocBase*>(document));
    }
    return result;
}

int CPDApp::SaveDocument(long documentId, const char* path, unsigned char flags) {
    return m_app->SaveDocument(static_cast<DWORD>(documentId), path, flags);
}
// The application takes these as pointer-sized integers in another order: window, value, then the
// three texts. DWORD_PTR is as wide as a pointer, so nothing is cut off in a 64-bit build.
void CPDApp::FaxRequest(HWND window, const char* text1, const char* text2, unsigned long value, const char* text3) {
    m_app->FaxRequest(reinterpret_cast<DWORD_PTR>(window), value, reinterpret_cast<DWORD_PTR>(text1),
                      reinterpret_cast<DWORD_PTR>(text2), reinterpret_cast<DWORD_PTR>(text3));
}
void CPDApp::ShareQuickStart(tagPDShareFileInfo* record) { m_app->ShareQuickStart(record); }
void CPDApp::OperateCaptureScreen(long documentId, PDOperateCSCmd steps, const char* path) {
    m_app->OperateCaptureScreen(static_cast<DWORD>(documentId), steps, path);
}
long CPDApp::SetDocumentRotate(int direction) { return m_app->SetDocumentRotate(direction); }
long CPDApp::IsMBDLImporting() { return m_app->IsMBDLImporting(); }
long CPDApp::GetDocRotationDegree() { return m_app->GetDocRotationDegree(); }
long CPDApp::DvSetTag(signed char key, const char* name, const char* text) { return m_app->DvSetTag(key, name, text); }
long CPDApp::DvApplyTags(signed char key, long documentId) {
    return m_app->DvApplyTags(key, static_cast<DWORD>(documentId));
}
long CPDApp::DvSetITFNLink(void*, POINT* position, const char* text, LOGFONTA* font, unsigned long highlight,
                           unsigned long normal) {
    return m_app->DvSetITFNLink(position, text, font, static_cast<COLORREF>(highlight), static_cast<COLORREF>(normal));
}

// Returns 0 with or without an application object, so the caller cannot tell from the result
// whether a snapshot was sent.
long CPDApp::CaptureSnapshot(int flag) {
    if (!m_app) {
        return 0;
    }
    PDDebugInfo("********Set Capture Flag %d******", flag);
    // The flag and the reason are set before the send because SendViewSnapshot takes neither as an
    // argument.
    m_app->SetCaptureFlag(flag);
    m_app->SetSnapshotReason(1);
    m_app->SendViewSnapshot(nullptr);
    PDDebugInfo("********End Set Capture Flag******");
    return 0;
}

// CPDApp needs the view's application, so m_docView must stay declared before m_app in the class:
// members are initialized in declaration order, not in the order written here. Note that m_app
// means the wrapper in CPDMod but the application object inside CPDApp.
CPDMod::CPDMod() : m_docView(new CDocView()), m_app(new CPDApp(&m_docView->GetApp())) {}

// Both objects are owned here. The wrapper's pointer leads into the view, so once the view is
// deleted the CPDApp destructor must not use it, and pointers to either object obtained earlier
// are no longer valid.
CPDMod::~CPDMod() {
    delete m_docView;
    delete m_app;
}

// The && binds tighter than ?:, so 1 needs both a successful Create and a window that still exists
// afterwards.
int CPDMod::NewInstance(HWND parent) { return m_docView->Create(parent) && IsWindow(m_docView->GetHWnd()) ? 1 : 0; }
// Only the window goes; the view object and its application stay until the destructor runs.
void CPDMod::DestroyWindow() { m_docView->DestroyWindow(); }
CDvAppContext& CPDMod::GetAppContext() { return m_docView->GetApp().GetContext(); }
HWND CPDMod::GetHWnd() { return m_docView->GetHWnd(); }

// From here to SetIsSupported, arguments and results pass through to the view unchanged. Nothing
// is checked on this layer, so a null out pointer or an unknown document id reaches the view as
// given.
long CPDMod::Show(int show) { return m_docView->Show(show); }
long CPDMod::SessionEnroll3(unsigned short* name, long a, long b, unsigned short* s1, unsigned short* s2,
                            unsigned short* s3) {
    return m_docView->SessionEnroll3(name, a, b, s1, s2, s3);
}
long CPDMod::SessionReEnroll(unsigned short* name, long a, long b, unsigned short* s1, unsigned short* s2,
                             unsigned short* s3) {
    return m_docView->SessionReEnroll(name, a, b, s1, s2, s3);
}
long CPDMod::QuitApp(long reason) { return m_docView->QuitApp(reason); }
long CPDMod::GetAttendeePrivileges(long* out) { return m_docView->GetAttendeePrivileges(out); }
long CPDMod::GetOpenFileDialogState(long* out) { return m_docView->GetOpenFileDialogState(out); }
long CPDMod::InstallMBPrinterDriverOnly(long* out) { return m_docView->InstallMBPrinterDriverOnly(out); }
long CPDMod::Undo(long value) { return m_docView->Undo(value); }
long CPDMod::Redo(long value) { return m_docView->Redo(value); }
long CPDMod::CopyPage(long value) { return m_docView->CopyPage(value); }
long CPDMod::GetCopyPageState(long* out) { return m_docView->GetCopyPageState(out); }
long CPDMod::GetClearAnnotationState(long* out) { return m_docView->GetClearAnnotationState(out); }
long CPDMod::GetSaveAsDialogState(long* out) { return m_docView->GetSaveAsDialogState(out); }
long CPDMod::GetPrintState(long* out) { return m_docView->GetPrintState(out); }
long CPDMod::SetRosterState(long state) { return m_docView->SetRosterState(state); }
long CPDMod::GetRosterState(long* out) { return m_docView->GetRosterState(out); }
long CPDMod::GetAnnotateState(long* out) { return m_docView->GetAnnotateState(out); }
long CPDMod::PDEscapeParameter(int code, long a, long b, unsigned char* data, unsigned long length, long* out) {
    return m_docView->PDEscapeParameter(code, a, b, data, length, out);
}
long CPDMod::OpenPredownloadedFiles(unsigned char* data, unsigned long length, unsigned long reserved, long* out) {
    return m_docView->OpenPredownloadedFiles(data, length, reserved, out);
}
long CPDMod::QsSetFrameSize(long document, RECT* rect) { return m_docView->QsSetFrameSize(document, rect); }
long CPDMod::QsSetProperty(long document, long value, unsigned short* name, PDQsOption option, void* data) {
    return m_docView->QsSetProperty(document, value, name, option, data);
}
long CPDMod::QsGetProperty(long document, long value, unsigned short* name, PDQsOption option, void** out) {
    return m_docView->QsGetProperty(document, value, name, option, out);
}
long CPDMod::GetLastActiveTick(long* out) { return m_docView->GetLastActiveTick(out); }
long CPDMod::EnableRemotePrinting(long enable) { return m_docView->EnableRemotePrinting(enable); }
long CPDMod::SetIsSupported(int supported, void* callback) { return m_docView->SetIsSupported(supported, callback); }

// This setting and the ones below are stored without reference to an instance, so they apply to
// the whole module and the last caller wins.
void CPDMod::SetGlobalCallback(PDHostCallback callback) { PDSetHostCallback(callback); }
void CPDMod::SetInfoPageEventHandler(PDInfoPageEventHandler handler, void* user) {
    PDSetInfoPageHandler(handler, user);
}
// The overload without an argument reads the module-wide switch and the one taking a bool sets it.
// EnableRemotePrinting goes through the view instead.
bool CPDMod::IsRemotePrinting() { return PDIsRemotePrinting(); }
void CPDMod::IsRemotePrinting(bool on) { PDSetRemotePrinting(on); }

// The format must match the arguments, as with printf, so text from outside belongs in an argument
// for %s and not in the format itself.
void CPDMod::DebugInfo(const char* format, ...) {
    char line[kPDLogMessageSize];
    va_list args;
    va_start(args, format);
    // vsnprintf never writes past the buffer and ends the text with a zero, so a longer message is
    // cut to kPDLogMessageSize - 1 characters. The line is finished before PDWriteLog sees it, so
    // percent signs in the arguments are not expanded here a second time.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    PDWriteLog(line);
}
