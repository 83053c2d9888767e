// Opening files: the checks and refusals by extension, the viewer's own documents, picture
// and component files, and the documents that opening makes.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/file_header.h"
#include "../model/log.h"
#include "../model/message_box.h"
#include "../model/module_globals.h"
#include "../model/page_header.h"
#include "../model/resource_module.h"
#include "../share/document_nodes.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "file_dialogs.h"
#include "frames.h"
#include "host_lists.h"
#include "host_services.h"
#include "sort_view.h"
#include "urlmon.h"
#include "view_base.h"
#include "wait_cursor.h"

namespace {
constexpr UINT kMsgBusy = 30033;
constexpr UINT kCaptionViewer = 30012;
constexpr UINT kMsgLoadError = 11772;
constexpr UINT kMsgNotAllowed = 30029;
constexpr UINT kMsgUnsupported = 30019;
constexpr UINT kCaptionUnsupported = 30010;
constexpr UINT kMsgExecutable = 11775;
constexpr UINT kCaptionExecutable = 11774;
constexpr UINT kMsgNotDocument = 30041;
constexpr UINT kMsgTooNew = 30040;
constexpr UINT kMsgDamaged = 30042;
constexpr UINT kMsgCannotOpen = 30006;
constexpr UINT kMsgTooLarge = 30034;
constexpr UINT kMsgNotJpeg = 30036;
constexpr UINT kMsgBitmapFailed = 13586;
constexpr UINT kMsgTemplateMissing = 11776;
constexpr UINT kMsgImportBusy = 11790;
constexpr UINT kMessageOpening = WM_USER + 22;  // 1046
constexpr UINT kMessageDocumentPath = 1041;
// Kinds of the open request.
constexpr DWORD kKindPredownloaded = 2;
constexpr DWORD kKindGivenIdAppOpen = 4;
// Paths longer than this are kept in their short form.
constexpr size_t kLongPathLength = 128;
// Option of the open request: a viewer document becomes the information page.
constexpr DWORD kOpenAsInfoPage = 1;
constexpr double kMegabyte = 1024.0 * 1024.0;
// The share-first document id.
constexpr int kShareFirstId = 0xFF10000;

const char* const kExecutables[] = {"exe", "dll", "com", "bat", "inf", "cpl", "cda", "msi"};
const char* const kPresentations[] = {"ppt", "pps", "pptx", "ppsx", "pptm", "ppsm", "potx"};
// Types the viewer handles itself, without the import component.
const char* const kOwnTypes[] = {"ppt", "pps", "pptx", "kvf", "mba", "wmf", "emf", "bmp", "dib", "jpg", "jpeg"};

bool Is(const std::string& extension, const char* name) { return lstrcmpiA(extension.c_str(), name) == 0; }

template <size_t N>
bool IsOneOf(const std::string& extension, const char* const (&names)[N]) {
    for (const char* name : names) {
        if (Is(extension, name)) {
            return true;
        }
    }
    return false;
}

// Reads up to size bytes from the file's start; -1 when it cannot be opened, and the
// file's whole length through total.
int ReadHead(const char* path, BYTE* buffer, DWORD size, DWORD* total) {
    if (!path) {
        return -1;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    DWORD read = 0;
    BOOL ok = ReadFile(file, buffer, size, &read, nullptr);
    CloseHandle(file);
    if (!ok || low == INVALID_FILE_SIZE) {
        return -1;
    }
    // A file of 4 GiB or more cannot match a 32-bit stored length.
    *total = high != 0 ? 0xFFFFFFFF : low;
    return static_cast<int>(read);
}

// The file name of a path without folder and extension, and the extension without its dot.
void SplitPath(const std::string& path, std::string* name, std::string* extension) {
    size_t slash = path.find_last_of("\\/");
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = file.rfind('.');
    *name = dot == std::string::npos ? file : file.substr(0, dot);
    *extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

bool IsUrl(const std::string& path) { return path.find("://") != std::string::npos; }

bool OpenFrameShown(CDvFrame* frame) { return frame && frame->HasWindow() && IsWindowVisible(frame->m_hWnd); }

// The first %s takes text and the first %d number; other conversions stay as written, so a
// resource text never drives the formatting.
std::string FormatResource(const std::string& format, const char* text, int number) {
    std::string out;
    bool textUsed = false;
    bool numberUsed = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            char conversion = format[i + 1];
            if (conversion == 's' && !textUsed && text) {
                out += text;
                textUsed = true;
                ++i;
                continue;
            }
            if (conversion == 'd' && !numberUsed) {
                out += std::to_string(number);
                numberUsed = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}
}  // namespace

std::string CDvApp::MessageText(UINT textId, const char* argument, int number) {
    char format[kPDMessageTextSize] = {};
    PDResource::LoadString(textId, format, sizeof format);
    std::string text = FormatResource(format, argument, number);
    if (text.empty() && argument) {
        text = argument;
    }
    return text;
}

int CDvApp::ShowMessage(UINT textId, UINT captionId, UINT flags, const char* argument, int number) {
    PDDebugInfo("Message %u", textId);
    return PDMessageBoxCaptionId(MessageText(textId, argument, number).c_str(), captionId, flags);
}

int CDvApp::CheckDocumentFile(const char* path) {
    BYTE head[kPDDocumentHeadBytes] = {};
    DWORD total = 0;
    int read = ReadHead(path, head, sizeof head, &total);
    if (read < 0) {
        return kDvFileUnreadable;
    }
    return PDCheckDocumentHead(head, static_cast<size_t>(read), total);
}

int CDvApp::CheckJpegFile(const char* path) {
    BYTE head[2] = {};
    DWORD total = 0;
    int read = ReadHead(path, head, sizeof head, &total);
    if (read < 0) {
        return 255;
    }
    return read == 2 && head[0] == 0xFF && head[1] == 0xD8 ? 0 : 1;
}

std::string CDvApp::MakeArchiveToolCommand(const std::string& program, HWND window, const char* path) {
    return MakeArchiveToolCommand(program, "/a", window, path);
}

std::string CDvApp::MakeArchiveToolCommand(const std::string& program, const char* option, HWND window,
                                           const char* path) {
    std::string file = path ? path : "";
    // A quote cannot be quoted on a command line: such a path would hand the tool other
    // arguments than the file.
    if (file.find('"') != std::string::npos || program.find('"') != std::string::npos) {
        return std::string();
    }
    // A path with a space or a tab would split into several arguments.
    auto quoted = [](const std::string& text) {
        return text.empty() || text.find_first_of(" \t") != std::string::npos ? "\"" + text + "\"" : text;
    };
    return quoted(program) + " " + (option ? option : "") + " " +
           std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window))) + " " +
           quoted(file);
}

const CDvComponentType* CDvApp::FindComponentType(const char* extension) const {
    if (!extension) {
        return nullptr;
    }
    for (const CDvComponentType& type : m_componentTypes) {
        // Registered with or without the dot.
        const char* own = type.extension ? type.extension : "";
        if (*own == '.') {
            ++own;
        }
        if (*own && lstrcmpiA(own, extension) == 0) {
            return &type;
        }
    }
    return nullptr;
}

void CDvApp::SendContainer(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_hostContainer && IsWindow(m_hostContainer)) {
        SendMessageA(m_hostContainer, message, wParam, lParam);
    }
}

int CDvApp::OpenDocument(const char* path, CPDDocument** out, const char* sourcePath, BYTE local, DWORD kind,
                         DWORD parameter) {
    if (m_importComponent && m_importComponent->IsBusy()) {
        ShowMessage(kMsgBusy, kCaptionViewer, 0);
        return 0;
    }
    CDvOpenRequest request;
    request.path = path;
    request.out = out;
    request.sourcePath = sourcePath;
    request.local = local;
    request.kind = kind;
    request.parameter = parameter;
    return OpenDocumentFile(request);
}

int CDvApp::OpenDocumentFile(const CDvOpenRequest& request) {
    if (!request.path) {
        return 0;
    }
    std::string path = request.path;
    PDDebugInfo("Open file %s", path.c_str());
    m_openedWithoutFrame = !OpenFrameShown(m_mainFrame) && !OpenFrameShown(m_fullScreenFrame);
    // A document keeps its path in MAX_PATH characters: a longer one would be saved cut.
    if (path.size() >= MAX_PATH) {
        ShowMessage(kMsgCannotOpen, kPDCaptionId, MB_ICONEXCLAMATION);
        return 0;
    }
    if (m_openNotify) {
        SendContainer(kMessageOpening, 0, reinterpret_cast<LPARAM>(request.path));
    }
    std::string name;
    std::string extension;
    SplitPath(path, &name, &extension);
    if (!Is(extension, "kvf") && !IsOneOf(extension, kPresentations) && !Is(extension, "ppt") &&
        !Is(extension, "pps")) {
        RouteEvent(kDvEventDocumentKind, 2);
    }
    if (extension.empty()) {
        ShowMessage(kMsgLoadError, kPDCaptionId, MB_ICONEXCLAMATION, path.c_str());
        std::string text = MessageText(kMsgLoadError, path.c_str(), 0);
        CallHost(4, 121, reinterpret_cast<DWORD_PTR>(text.c_str()), 0);
        return 0;
    }
    if (Is(extension, "rm")) {
        ShowMessage(kMsgNotAllowed, kPDCaptionId, MB_ICONEXCLAMATION);
        return 0;
    }
    if (Is(extension, "wdf")) {
        ShowMessage(kMsgUnsupported, kCaptionUnsupported, MB_ICONEXCLAMATION);
        return 0;
    }
    if (IsOneOf(extension, kExecutables)) {
        ShowMessage(kMsgExecutable, kCaptionExecutable, MB_ICONEXCLAMATION);
        return 0;
    }
    const CDvComponentType* component = FindComponentType(extension.c_str());
    if (!IsOneOf(extension, kOwnTypes) && !component && CreateImportComponent()) {
        m_importComponent->AnnounceFile(path.c_str());
    }
    // A spreadsheet prints a job per sheet: the first makes the document, the others add to it.
    m_appendMode = Is(extension, "xls") || Is(extension, "xlsx") ? 1 : 0;
    m_appendStarted = m_appendMode;
    if (request.sourcePath) {
        std::string sourceExtension;
        SplitPath(request.sourcePath, &name, &sourceExtension);
    }
    m_lastName = name;
    m_lastExtension = extension;
    m_lastPath = path;
    m_pageTitles.clear();

    if (Is(extension, "kvf")) {
        return OpenViewerDocument(request, path);
    }
    if (Is(extension, "wmf") || Is(extension, "emf") || Is(extension, "bmp") || Is(extension, "dib") ||
        Is(extension, "jpg") || Is(extension, "jpeg")) {
        return OpenPictureFile(path, extension);
    }
    if (Is(extension, "mba")) {
        return OpenArchiveDocument(path);
    }
    if (component) {
        return OpenComponentFile(request, path, *component);
    }
    if (IsOneOf(extension, kPresentations)) {
        return OpenPresentationFile(request, path, extension);
    }
    if (Is(extension, "pot") && GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ShowMessage(kMsgTemplateMissing, kPDCaptionId, 0, path.c_str());
        return 0;
    }
    return OpenWithImportComponent(path, extension);
}

std::string CDvApp::FetchDocumentFile(const std::string& address) {
    if (IsUrl(address)) {
        // Without a cached file the address is tried as it is.
        char cached[MAX_PATH] = {};
        if (URLDownloadToCacheFileA(nullptr, address.c_str(), cached, MAX_PATH, 0, nullptr) == S_OK && cached[0]) {
            return cached;
        }
    }
    return address;
}

int CDvApp::OpenViewerDocument(const CDvOpenRequest& request, const std::string& address) {
    const std::string path = FetchDocumentFile(address);
    switch (CheckDocumentFile(path.c_str())) {
    case kDvFileGood:
        break;
    case kDvFileNotDocument:
        ShowMessage(kMsgNotDocument, kPDCaptionId, MB_ICONEXCLAMATION);
        return 0;
    case kDvFileTooNew:
        ShowMessage(kMsgTooNew, kPDCaptionId, MB_ICONEXCLAMATION);
        return 0;
    case kDvFileDamaged:
        ShowMessage(kMsgDamaged, kPDCaptionId, MB_ICONEXCLAMATION);
        return 0;
    default:
        ShowMessage(kMsgCannotOpen, kPDCaptionId, MB_ICONEXCLAMATION);
        return 0;
    }
    // A reader that refuses the file says why itself: the open adds its own message only when
    // none did, so that one refusal shows one message.
    const unsigned boxesBefore = PDShownMessageBoxes();
    if (!m_presenter && !m_attendeeImport) {
        CPDDocument trial(this);
        if (trial.HasComponentPages(path.c_str())) {
            ShowMessage(kMsgNotAllowed, kPDCaptionId, MB_ICONEXCLAMATION);
            return 0;
        }
    }
    // The information template goes into the whiteboard while its texts are shared.
    if ((request.options & kOpenAsInfoPage) && m_whiteboard && m_hostServices &&
        GetHostServices().infoPage.IsInfoBlockShared()) {
        return OpenInfoPageDocument(path);
    }
    CPDDocument* document =
        CreateNamedDocument(address.c_str(), false, nullptr, nullptr, request.local != 0, request.kind, false);
    if (!document) {
        return 0;
    }
    if ((request.kind & kKindGivenIdAppOpen) && request.parameter != 0) {
        document->SetDocumentId(static_cast<int>(request.parameter));
    }
    if (m_shareFirst) {
        document->State().SetShareFlags(true);
    }
    document->BeginLoad();
    bool loaded = document->LoadFromPath(path.c_str());
    document->EndLoad();
    if (!loaded) {
        const bool told = PDShownMessageBoxes() != boxesBefore;
        // The header looked right but the body did not read: no half-made document stays.
        ClearDocument(static_cast<DWORD>(document->GetDocumentId()), false);
        if (!told) {
            ShowMessage(kMsgDamaged, kPDCaptionId, MB_ICONEXCLAMATION);
        }
        return 0;
    }
    // The load shows the first page.
    if (document->GetPageCount() > 0 && document->GetCurrentPageNumber() < 0) {
        document->LoadPage(0, false);
    }
    // A turned page needs the view laid out for it.
    if (CPDPage* first = document->GetCurrentPage(); first && first->GetHeader() && first->GetHeader()->GetRotation()) {
        RouteEvent(kDvEventFitChanged, document->GetDocumentId());
    }
    if ((request.kind & kKindPredownloaded) || IsUrl(address) || IsUrl(request.sourcePath ? request.sourcePath : "")) {
        document->m_path[0] = '\0';
    }
    if (request.out) {
        *request.out = document;
    }
    // A document not kept local is the sharing view's too: it hears of the document and its
    // pages as the load made them, although the host shows the document only later.
    if (!request.local && m_context.GetOnlineMode()) {
        if (CDvRemoteView* view = GetRemoteView(); view && view->GetNodeController()) {
            const DWORD id = static_cast<DWORD>(document->GetDocumentId());
            view->SendDocument(id);
            for (int i = 0; i < document->GetPageEntryCount(); ++i) {
                view->PublishNewPage(id, static_cast<WORD>(document->GetPageEntry(i)->m_pageNumber));
            }
            // The slides the presentation's show leaves out, as the load's end tells them.
            PDHiddenPageRecord hidden;
            if (document->IsPresentation() && document->AreShownFlagsComplete() && document->HasHiddenPage() &&
                document->BuildHiddenPageRecord(&hidden)) {
                std::vector<WORD> pages;
                if (hidden.pages) {
                    pages.assign(hidden.pages.get(), hidden.pages.get() + hidden.hiddenCount);
                }
                view->SendPageVisibility(id, hidden.pageCount, static_cast<BYTE>(hidden.kind), pages);
            }
        }
    }
    FocusActiveFrame();
    return 1;
}

int CDvApp::OpenComponentFile(const CDvOpenRequest& request, const std::string& path,
                              const CDvComponentType& type) {
    if (!type.allowed || (!m_presenter && !m_attendeeImport) || m_richMediaBudget < 0) {
        ShowMessage(kMsgNotAllowed, kPDCaptionId, MB_ICONEXCLAMATION);
        return 0;
    }
    bool sameSource = !request.sourcePath || path == request.sourcePath;
    if (sameSource && type.sizeFactor != 0) {
        BYTE unused[1] = {};
        DWORD total = 0;
        if (ReadHead(path.c_str(), unused, 0, &total) >= 0 && total > 0) {
            double needed = static_cast<double>(total) / kMegabyte * type.sizeFactor / 100.0;
            if (static_cast<double>(m_richMediaBudget) < needed) {
                char caption[kPDMessageTextSize] = {};
                PDResource::LoadString(kCaptionViewer, caption, sizeof caption);
                ShowMessage(kMsgTooLarge, kCaptionViewer, MB_ICONEXCLAMATION, caption, m_richMediaBudget);
                return 0;
            }
        }
    }
    // The file becomes a component object of the type its extension is registered for.
    if (!OpenRichMediaFile(path.c_str(), 0)) {
        PDDebugInfo("Component import of %s failed", path.c_str());
        return 0;
    }
    FocusActiveFrame();
    return 1;
}

int CDvApp::OpenPictureFile(const std::string& path, const std::string& extension) {
    const bool jpeg = Is(extension, "jpg") || Is(extension, "jpeg");
    if (jpeg && CheckJpegFile(path.c_str()) != 0) {
        ShowMessage(kMsgNotJpeg, kPDCaptionId, MB_ICONEXCLAMATION);
        return 0;
    }
    CPDDocument* document = CreateNamedDocument(nullptr, true, nullptr, nullptr, true, 0, true);
    if (!document) {
        return 0;
    }
    bool loaded = false;
    if (Is(extension, "wmf") || Is(extension, "emf")) {
        // The document reads the metafile file itself, as a page of its own.
        document->BeginLoad();
        document->MarkImportedPages();
        loaded = document->LoadFromPath(path.c_str());
        document->EndLoad();
    } else {
        CDvWaitCursor wait;
        wait.Begin();
        document->BeginLoad();
        // The picture loader tells of its own failure.
        loaded = jpeg ? AddPictureFilePage(document, path.c_str()) : AddBmpFilePage(document, path.c_str());
        document->EndLoad();
        wait.Restore();
        if (!loaded && !jpeg) {
            ShowMessage(kMsgBitmapFailed, kCaptionViewer, MB_ICONEXCLAMATION, path.c_str());
        }
    }
    if (!loaded) {
        ClearDocument(static_cast<DWORD>(document->GetDocumentId()), false);
    }
    return 1;
}

int CDvApp::OpenArchiveDocument(const std::string& path) {
    // The archive tool and the two modules it unpacks with are fetched on first use.
    for (const char* module : {"mbshell.exe", "cnvtmba.dll", "mbpacko.dll"}) {
        if (!GetHostServices().modules.EnsureModuleFile(module, m_onDemandSwitch)) {
            return 0;
        }
    }
    std::string program = GetModuleFolder() + "MBSHELL.EXE";
    std::string command = MakeArchiveToolCommand(program, m_hostWindow, path.c_str());
    return !command.empty() && m_programStarter && m_programStarter(program.c_str(), command.c_str(), SW_SHOWNORMAL, ".") ? 1 : 0;
}

int CDvApp::OpenWithImportComponent(const std::string& path, const std::string& extension) {
    if (IsOneOf(extension, kPresentations) || Is(extension, "ppt") || Is(extension, "pps")) {
        RouteEvent(kDvEventDocumentKind, 1);
    }
    if (!CreateImportComponent()) {
        PDDebugInfo("No import component for %s", path.c_str());
        return 0;
    }
    if (m_importComponent->IsBusy()) {
        ShowMessage(kMsgImportBusy, kPDCaptionId, 0);
        return 1;
    }
    return m_importComponent->Convert(path.c_str(), m_hostWindow) ? 1 : 0;
}

CPDDocument* CDvApp::CreateDocument(int flag, bool attach) {
    auto* document = new (std::nothrow) CPDDocument(this);
    if (!document) {
        return nullptr;
    }
    // A document that came from a panelist says so (bit 0 of the flag).
    if (flag != 0) {
        document->m_panelist = static_cast<BYTE>(flag & 0xFF);
    }
    // It is of the kind the application makes now: each way of opening names the kind
    // first (a presentation's file, another file, a pasted picture).
    document->SetDocKind(m_context.m_state);
    // The document's node hangs under the application's in the sharing tree.
    PDAttachDocumentNode(document, GetRootNode());
    // The document's sharing state is the sharing view's; its page commands and animation
    // steps go through the view only while a session runs (the view sets and unsets them).
    if (CDvRemoteView* view = GetRemoteView()) {
        document->SetSharingState(view);
        view->AttachStepSender(document);
    }
    m_documents.push_back(document);
    ApplyVisibilityTo(document, m_documents.size() - 1);
    if (m_context.GetOnlineMode() && !PDIsRemotePrinting() && !attach) {
        return document;
    }
    SetActiveDocument(document);
    return document;
}

CPDDocument* CDvApp::CreateNamedDocument(const char* path, bool activate, const char* name, const char* type,
                                         bool local, DWORD flags, bool attach) {
    // Whether making it switches to it already (as a document of a session's is not).
    const bool shownByCreate = !(m_context.GetOnlineMode() && !PDIsRemotePrinting() && !attach);
    CPDDocument* document = CreateDocument(0, attach);
    if (!document) {
        return nullptr;
    }
    // An activation received while that switch was under way, asked for last, shows its
    // document in this one's place: it stays shown, this one waits as a tab.
    const bool placeTaken = shownByCreate && m_activeDocument != document;
    document->m_flags |= flags;
    // A local document keeps the sharing view out of its views: the session hears nothing of it.
    document->m_local = local ? 1 : 0;
    const char* ownPath = path ? path : m_lastPath.c_str();
    char shortPath[MAX_PATH] = {};
    if (std::strlen(ownPath) > kLongPathLength) {
        const DWORD length = GetShortPathNameA(ownPath, shortPath, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            ownPath = shortPath;
        }
    }
    std::snprintf(document->m_path, sizeof document->m_path, "%s", ownPath);
    int id = 0;
    if (m_shareFirst) {
        id = kShareFirstId;
    } else {
        CDvRemoteView* view = GetRemoteView();
        DWORD enroll = view ? view->GetEnrollID() : 0;
        // Ids of the whiteboard and the quick-start document are never given out.
        do {
            id = static_cast<int>(((enroll & 0xFFFF) << 16) | (static_cast<DWORD>(++m_documentCounter) & 0xFFFF));
        } while (id == kDvWhiteboardId || id == kDvQuickStartId || (id & 0xFFFF) == 0);
    }
    document->SetDocumentId(id);
    SendContainer(kMessageDocumentPath, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(document->m_path));
    ReportNewVisibility(document);
    document->SetName(name && *name ? name : m_lastName.c_str());
    // The file type: the given one, else the last opened file's extension (a remote print
    // without one counts as "doc"); the viewer's own type is no file type of another program.
    std::string fileType = type ? type : m_lastExtension;
    if (!type && fileType.empty() && PDIsRemotePrinting()) {
        fileType = "doc";
    }
    if (!fileType.empty() && strcasecmp(fileType.c_str(), "kvf") != 0) {
        document->SetFileTag(fileType.c_str());
    }
    for (size_t page = 0; page < m_pageTitles.size(); ++page) {
        document->AddPageTitle(static_cast<int>(page), m_pageTitles[page].c_str());
    }
    if (!m_pageTitles.empty()) {
        document->SetTitled();
    }
    m_pageTitles.clear();
    if (activate && !placeTaken) {
        SetActiveDocument(document);
    }
    return document;
}

void CDvApp::SetActiveDocument(CPDDocBase* document, bool endsHere) {
    if (document && !document->State().m_visible &&
        static_cast<DWORD>(document->GetDocumentId()) != static_cast<DWORD>(kDvQuickStartId)) {
        return;
    }
    if (m_switchingFrom) {
        SetPendingActive(document);
        return;
    }
    if (document == m_activeDocument) {
        return;
    }
    CPDDocBase* previous = m_activeDocument;
    // Leaving lets other activations in (a dialog closed, the page view's mode ended, the
    // session asked for the page left): each waits as the successor, the last one asked wins.
    if (previous) {
        m_switchingFrom = previous;
        SetPendingActive(document);
    }
    // While the second stage of an import is awaited the advance goes on with its document.
    if (previous && document && m_twoStagePending == 0 && m_option0 != 1 &&
        !previous->State().TestShareFlag(true) && !document->State().TestShareFlag(true)) {
        CloseAdvancePageDlg();
    }
    // A file chosen for the document left is not opened over the one now shown.
    if (previous) {
        PDEndFileDialog();
    }
    // A drag or a tool's mode begun on the document left ends there.
    if (CDvViewBase* page = GetPageView(); page && page->m_hWnd) {
        SendMessageA(page->m_hWnd, WM_CANCELMODE, 0, 0);
    }
    MakeActive(document);
    if (m_activeDocument && m_activeDocument == m_whiteboard && m_activeDocument != previous) {
        ClosePageList();
    }
    // The host's page titles are cleared only for a document now shown in place of another.
    if (m_activeDocument != previous) {
        CallHost(1, 66, 0, 0);
    }
    // A received activation that waited for this switch is done with the document shown, and
    // is not left to a later switch's end.
    if (previous && endsHere) {
        // One that took the place of the document asked for made a switch of its own: it is
        // reported as any switch is, its state first.
        const auto waitingShown = [this] {
            CDvRemoteView* view = GetRemoteView();
            return view && m_activeDocument && view->GetWaitingActivation() != 0 &&
                   static_cast<DWORD>(m_activeDocument->GetDocumentId()) == view->GetWaitingActivation();
        };
        if (m_activeDocument != document && waitingShown()) {
            ReportState();
            if (waitingShown()) {
                ReportSwitchEnd(m_activeDocument);
                return;
            }
        }
        if (CDvRemoteView* view = GetRemoteView()) {
            view->OnSwitchEnded(m_activeDocument);
        }
    }
}

void CDvApp::ClosePageList() {
    auto* frame = dynamic_cast<CDvMainFrame*>(m_mainFrame);
    if (!frame || !frame->IsThumbnailPaneOn()) {
        return;
    }
    frame->SetThumbnailPane(false);
    // The closed pane keeps no view: nothing routes to a sorter out of sight.
    if (auto* sorter = dynamic_cast<CDvWbSortView*>(GetViewOfKind(kDvSortViewKind))) {
        sorter->Detach();
    }
    frame->RecalcLayout();
}

// A successor named after the awaited one was closed is still shown.
void CDvApp::SetPendingActive(CPDDocBase* document) {
    m_pendingActive = document;
    m_pendingClosed = false;
    m_pendingReported = false;
}

void CDvApp::MakeActive(CPDDocBase* document) {
    if (CPDDocBase* previous = m_switchingFrom) {
        // Unless it was closed meanwhile, the document left asks for its page.
        if (m_activeDocument == previous) {
            if (auto* left = dynamic_cast<CPDDocument*>(previous)) {
                left->RequestCurrentPage();
            }
        }
        document = m_pendingActive;
        const bool closed = m_pendingClosed;
        m_switchingFrom = nullptr;
        m_pendingActive = nullptr;
        m_pendingClosed = false;
        // The document to show was closed meanwhile: what the close left shown stays.
        if (closed) {
            m_pendingReported = false;
            return;
        }
    }
    // The page shown is asked of the session as the views load it.
    m_activeDocument = document;
    AttachViews(document);
}
