// The application's services for the host that stand on their own: saving with the editor
// made sure of, the fax save, the quick-start document, screen captures, page rotation and
// host tags.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../import/picture_page.h"
#include "../model/log.h"
#include "../model/message_box.h"
#include "../model/page_header.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "host_services.h"
#include "link_popup.h"
#include "page_view.h"
#include "view_base.h"
#include "win32/shell.h"

namespace {

constexpr UINT kSvcMsgSaveFailed = 30003;
constexpr char kSvcShellModule[] = "mbshell.exe";
constexpr char kSvcShellProgram[] = "MBSHELL.EXE";
constexpr char kSvcShellCommand[] = " /r";
// In lower case because PDFindDocumentEditor returns its path in lower case and the search for
// this name is case-sensitive.
constexpr char kSvcEditorName[] = "mbdoced.exe";
constexpr char kSvcQuickStartName[] = "QuickStart";
constexpr char kSvcGdiPlusSection[] = "KVF_GDIPlus";
constexpr char kSvcCaptureName[] = "CaptureScreen";
// A bit of SaveDocument's flags that leaves out the host calls before and after the write.
constexpr int kSvcSaveQuiet = 8;
// The host's quick-start report: (7, 161, record, opened).
constexpr int kSvcQuickStartType = 7;
constexpr int kSvcQuickStartCommand = 161;
constexpr int kSvcEventDocumentAdded = 10101;
constexpr int kSvcSnapshotRotated = 5;
constexpr size_t kSvcLinkTextMax = 1023;
// A clipboard picture larger than this is not taken into memory.
constexpr SIZE_T kSvcClipboardLimit = SIZE_T{256} << 20;
// The capture id 0 stands for.
constexpr DWORD kSvcCaptureDefaultId = static_cast<DWORD>(-2);

// Gives null both for a null pointer and for a document of another kind, so callers need only one
// test.
CPDDocument* ServicesDocumentOf(CPDDocBase* document) { return dynamic_cast<CPDDocument*>(document); }

bool SvcIsDirectory(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass as a directory.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The default value of the key under HKEY_LOCAL_MACHINE; empty when there is none.
std::string SvcMachineDefault(const std::string& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return {};
    }
    char value[1024] = {};
    // One byte is held back because a registry string need not be stored with its terminator; the
    // line after the checks adds one. A value that does not fit makes the query fail and gives an
    // empty result.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    const LONG status = RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(handle);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    value[std::min<DWORD>(size, sizeof value - 1)] = '\0';
    return value;
}

}  // namespace

// For "C:\Fax", "a/b:c" and 3 the result is "C:\Fax\a_b_c_3.kvf". The number keeps documents of
// the same name apart. A missing name gives "C:\Fax\_3.kvf", a missing folder an empty string.
std::string PDMakeFaxFileName(const char* folder, const char* name, int number) {
    if (!folder || !*folder) {
        return {};
    }
    std::string file = folder;
    if (file.back() != '\\') {
        file += '\\';
    }
    for (const char* at = name ? name : ""; *at; ++at) {
        file += std::strchr("*\\/?><:\"|", *at) ? '_' : *at;
    }
    char tail[32] = {};
    std::snprintf(tail, sizeof tail, "_%d.kvf", number);
    return file + tail;
}

// Follows the registry in two steps: the default value of .kvf names a class, and that class's
// open command names the program. The result is in lower case, and empty when a step fails or the
// program is not there.
std::string PDFindDocumentEditor() {
    const std::string kind = SvcMachineDefault("SOFTWARE\\Classes\\.kvf");
    if (kind.empty()) {
        return {};
    }
    std::string command = SvcMachineDefault("Software\\Classes\\" + kind + "\\shell\\open\\command");
    // The lambda takes unsigned char because tolower is undefined for negative values, which char
    // can hold for letters outside ASCII.
    std::transform(command.begin(), command.end(), command.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const size_t exe = command.find(".exe");
    if (exe == std::string::npos) {
        return {};
    }
    // Cuts off the arguments just behind ".exe"; the leading quote goes next. "C:\Apps\Edit.exe"
    // "%1" with its quotes ends as c:\apps\edit.exe.
    command.resize(exe + 4);
    const size_t start = command.find_first_not_of("\t \"");
    if (start == std::string::npos) {
        return {};
    }
    std::string program = command.substr(start);
    const DWORD attributes = GetFileAttributesA(program.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return {};
    }
    return program;
}

namespace {

// Makes an on-demand component present through the plug-in container, when the host named
// one, before its module is loaded.
class CDvComponentServices final : public IPDAppServices {
public:
    int RequireComponent(const char* section) override {
        // Without an application object, or when the section cannot be had, the answer is 0.
        CDvApp* app = PDGetDvApp();
        return app && app->GetHostServices().modules.EnsureSection(section, app->m_onDemandSwitch) ? 1 : 0;
    }
};

}  // namespace

IPDAppServices* PDGetComponentServices() {
    // One object serves all callers and is made on the first call; callers must not delete it.
    static CDvComponentServices services;
    return &services;
}

bool PDFetchGdiPlusSection() {
    CDvApp* app = PDGetDvApp();
    return app && app->GetHostServices().modules.EnsureSection(kSvcGdiPlusSection, app->m_onDemandSwitch);
}

// For "C:\a\b\" the trailing separator goes first, then "C:", "C:\a" and "C:\a\b" are checked or
// made in turn. True means that the whole path exists as folders at the end.
bool PDCreateFolderTree(const char* folder) {
    if (!folder || !*folder) {
        return false;
    }
    std::string path = folder;
    // The size test keeps a path that is a single separator from becoming empty.
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) {
        path.pop_back();
    }
    // Each parent first; a part that exists already is fine.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '\\' || path[at] == '/') {
            const std::string part = path.substr(0, at);
            // The second directory test covers a folder that something else made between the first
            // test and the creation.
            if (!SvcIsDirectory(part) && !CreateDirectoryA(part.c_str(), nullptr) && !SvcIsDirectory(part)) {
                return false;
            }
        }
    }
    return true;
}

// Writes to the given path, or with a null path to the document's own. The result is 1 after a
// write and also when there was nothing to write; 0 means no document, no shell program or a
// failed write.
int CDvApp::SaveDocument(DWORD id, const char* path, BYTE flags) {
    CPDDocument* document = ServicesDocumentOf(id ? FindDocument(id) : m_activeDocument);
    if (!document || document == m_whiteboard) {
        return 0;
    }
    // The editor of saved files must be there: without it the shell program registers one.
    const std::string editor = PDFindDocumentEditor();
    // A program other than the expected one registered for .kvf counts as no editor, so the shell
    // program is started in that case too.
    if (editor.empty() || editor.find(kSvcEditorName) == std::string::npos) {
        // A failure here ends the save before the host hears of it and before a file is touched.
        if (!GetHostServices().modules.EnsureModuleFile(kSvcShellModule, m_onDemandSwitch)) {
            return 0;
        }
        const std::string program = GetModuleFolder() + kSvcShellProgram;
        // The starter's result is not looked at: the save goes on whether or not the program ran.
        if (m_programStarter) {
            m_programStarter(program.c_str(), kSvcShellCommand, SW_HIDE, ".");
        }
    }
    std::string target;
    if (path) {
        target = path;
    } else {
        // Without a path of its own, or without changes, there is nothing to do, and that counts
        // as success.
        if (document->m_path[0] == '\0' || !document->m_changed) {
            return 1;
        }
        target = document->m_path;
        // The caller's flags apply only to a given path. Clearing them here also drops the quiet
        // bit, so the host hears of a save to the document's own path.
        flags = 0;
    }
    const DWORD_PTR documentId = static_cast<DWORD_PTR>(document->GetDocumentId());
    const bool quiet = (flags & kSvcSaveQuiet) != 0;
    if (!quiet) {
        // Call 9 announces the save and call 10 reports the finished file. After a failed write 10
        // is not sent.
        CallHost(0, 9, documentId, 0);
    }
    if (!document->SaveFile(target.c_str(), flags)) {
        ShowMessage(kSvcMsgSaveFailed, kPDCaptionId, MB_ICONEXCLAMATION);
        return 0;
    }
    if (!quiet) {
        // The pointer is to a local string, so it is good only for the length of the call.
        CallHost(0, 10, documentId, reinterpret_cast<DWORD_PTR>(target.c_str()));
    }
    return 1;
}

// Writes each open document of the right kind into the folder. A failed one gets a message and the
// loop goes on, so true says only that a folder was given.
bool CDvApp::SaveAllForFax(const char* folder) {
    if (!folder) {
        return false;
    }
    PDCreateFolderTree(folder);
    // A copy: the host hears of each save and may change the list meanwhile.
    const std::vector<CPDDocBase*> documents = m_documents;
    int number = 0;
    for (CPDDocBase* open : documents) {
        // Counted before the kind is checked, so the number is the place in the list: if the
        // second of three entries is skipped, the files end in _1 and _3.
        ++number;
        CPDDocument* document = ServicesDocumentOf(open);
        if (!document) {
            continue;
        }
        const std::string file = PDMakeFaxFileName(folder, document->GetName(), number);
        const DWORD_PTR documentId = static_cast<DWORD_PTR>(document->GetDocumentId());
        // A name the file system cannot take fails as a failed save does.
        if (file.size() >= MAX_PATH) {
            ShowMessage(kSvcMsgSaveFailed, kPDCaptionId, MB_ICONEXCLAMATION);
            continue;
        }
        // Removes a file of the same name left from before, so a failed save cannot leave the old
        // one to be taken for the new.
        DeleteFileA(file.c_str());
        CallHost(0, 9, documentId, 0);
        if (document->SaveFile(file.c_str(), 0)) {
            CallHost(0, 10, documentId, reinterpret_cast<DWORD_PTR>(file.c_str()));
        } else {
            ShowMessage(kSvcMsgSaveFailed, kPDCaptionId, MB_ICONEXCLAMATION);
        }
    }
    return true;
}

// The host passes pointers as plain numbers, which are cast back here. The request goes to the
// remote view, and without an active document or a view it is dropped.
void CDvApp::FaxRequest(DWORD_PTR window, DWORD_PTR value, DWORD_PTR text1, DWORD_PTR text2, DWORD_PTR text3) {
    PDDebugInfo("Fax request");
    if (!m_activeDocument) {
        return;
    }
    CDvFaxRequest request;
    request.window = reinterpret_cast<HWND>(window);
    request.value = static_cast<DWORD>(value);
    for (auto [to, from] : {std::pair{&request.text1, text1}, std::pair{&request.text2, text2},
                            std::pair{&request.text3, text3}}) {
        // A null text leaves the field as the request was constructed.
        if (const char* text = reinterpret_cast<const char*>(from)) {
            *to = text;
        }
    }
    if (CDvRemoteView* view = GetRemoteView()) {
        view->OnFaxRequest(request);
    }
}

// Shows the quick-start document again if it is there, or loads it from the record's path. Once a
// record is given, the host gets one report with it: opened 1 with the document's id, or 0 with
// the id 0.
void CDvApp::ShareQuickStart(tagPDShareFileInfo* record) {
    if (!record) {
        return;
    }
    const auto refresh = [this] {
        if (CDvViewBase* view = GetPageView()) {
            view->Invalidate();
        }
    };
    if (m_quickStart) {
        // Its view state as the host knows it from a visibility change.
        const CPDDocState& state = m_quickStart->State();
        // The state is packed into two bits, 1 for visible and 2 for enabled, so both together
        // give 3.
        CallHost(0, 201, static_cast<DWORD_PTR>(kDvQuickStartId),
                 (state.m_visible ? 1u : 0u) | (state.m_enabled ? 2u : 0u));
        record->documentId = kDvQuickStartId;
        refresh();
    } else {
        // An address is read from its copy in the cache.
        const std::string file = FetchDocumentFile(record->path ? record->path : "");
        const char* path = file.c_str();
        const char* dot = std::strrchr(path, '.');
        // The tests run left to right and stop at the first mismatch, so a short ending is not
        // read past its terminator. "a.b.KVF" passes, ".kvfx" fails at dot[4].
        const bool kvf = dot && (dot[1] == 'k' || dot[1] == 'K') && (dot[2] == 'v' || dot[2] == 'V') &&
                         (dot[3] == 'f' || dot[3] == 'F') && dot[4] == '\0';
        auto* document = kvf && CheckDocumentFile(path) == kDvFileGood ? new CPDDocument(this) : nullptr;
        bool loaded = false;
        if (document) {
            document->SetName(kSvcQuickStartName);
            std::snprintf(document->m_path, sizeof document->m_path, "%s", path);
            // The document is registered before it is loaded, so lookups during the load can find
            // it. If the load fails it is taken out again and not used afterwards.
            SetQuickStartDocument(document);
            document->BeginLoad();
            loaded = document->LoadFromPath(path);
            // EndLoad follows LoadFromPath whatever its result, so that BeginLoad is matched after
            // a failed load too.
            document->EndLoad();
            if (!loaded) {
                SetQuickStartDocument(nullptr);
            }
        }
        if (!loaded) {
            record->documentId = 0;
            CallHost(kSvcQuickStartType, kSvcQuickStartCommand, reinterpret_cast<DWORD_PTR>(record), 0);
            return;
        }
        document->SetCurrentPage(0);
        document->LoadPage(0, false);
        if (CDvRemoteView* view = GetRemoteView()) {
            // The share flags are raised only for the sending; the old bits are put back so that
            // the document's own state does not change.
            const BYTE previous = document->State().m_shareBits;
            document->State().SetShareFlags(true);
            view->SendDocument(static_cast<DWORD>(kDvQuickStartId));
            document->State().m_shareBits = previous;
        }
        refresh();
        record->documentId = kDvQuickStartId;
    }
    CallHost(kSvcQuickStartType, kSvcQuickStartCommand, reinterpret_cast<DWORD_PTR>(record), 1);
    FocusActiveFrame();
}

// The bits of steps choose what is done, and the order is fixed: create, paste, save, close. One
// call can thus do the whole capture, or several calls with the same id can do a part each.
void CDvApp::OperateCaptureScreen(DWORD id, int steps, const char* path) {
    if (id == 0) {
        id = kSvcCaptureDefaultId;
    }
    CPDDocument* document = nullptr;
    if (steps & PD_CS_NEW_DOCUMENT) {
        document = CreateNamedDocument("", false, kSvcCaptureName, nullptr, false, 0, false);
        if (document) {
            // The capture id must be set before the event goes out, because the event carries that
            // id and those who get it may look the document up by it.
            document->SetDocumentId(static_cast<int>(id));
            document->SetName(kSvcCaptureName);
            RouteEvent(kSvcEventDocumentAdded, static_cast<int>(id));
        }
    } else {
        document = ServicesDocumentOf(FindDocument(id));
    }
    if (!document) {
        return;
    }
    // The clipboard is opened only when the step is asked for; if it cannot be opened, the later
    // steps still run.
    if ((steps & PD_CS_PASTE_PICTURE) && OpenClipboard(nullptr)) {
        // A copy of the bytes: the clipboard is closed before the page is built.
        std::vector<BYTE> dib;
        // The handle stays the clipboard's property: it is locked and unlocked here but not freed.
        if (HANDLE data = IsClipboardFormatAvailable(CF_DIB) ? GetClipboardData(CF_DIB) : nullptr) {
            const SIZE_T size = GlobalSize(data);
            const auto* bytes = size > 0 && size <= kSvcClipboardLimit ? static_cast<const BYTE*>(GlobalLock(data))
                                                                       : nullptr;
            if (bytes) {
                dib.assign(bytes, bytes + size);
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        if (!dib.empty() &&
            PDAddPicturePage(document, PDPictureKind::Dib, dib.data(), static_cast<DWORD>(dib.size()), nullptr)) {
            // Marked as changed only when a page was really added, so a clipboard without a
            // picture leaves the document as it was.
            document->m_changed = 1;
        }
    }
    if ((steps & PD_CS_SAVE) && path) {
        // Silent mode is off during this save and then put back, so the setting outlasts the
        // capture.
        const int silently = m_saveSilently;
        m_saveSilently = 0;
        SaveDocument(static_cast<DWORD>(document->GetDocumentId()), path, kSvcSaveQuiet);
        m_saveSilently = silently;
    }
    if (steps & PD_CS_CLOSE) {
        // Last because the document may be gone after it; nothing below uses the pointer.
        ClearDocument(static_cast<DWORD>(document->GetDocumentId()), true);
    }
}

// Turns a page of the active document by one step. The result is 0, with nothing changed, for the
// whiteboard, the quick-start document, presentations, placeholder pages and files whose tag
// starts with "PPS".
int CDvApp::SetDocumentRotate(int direction) {
    CPDDocument* document = ServicesDocumentOf(m_activeDocument);
    if (!document || document == m_whiteboard || document->GetDocumentId() == kDvQuickStartId ||
        document->IsPresentation() || document->IsCurrentPagePlaceholder()) {
        return 0;
    }
    if (const char* tag = document->GetFileTag(); tag && std::strncmp(tag, "PPS", 3) == 0) {
        return 0;
    }
    CPDPage* page = document->GetCurrentPage();
    const CPDPageHeader* header = page ? page->GetHeader() : nullptr;
    const int number = document->GetDisplayPageNumber();
    if (!header || number < 0) {
        return 0;
    }
    // The old rotation is kept because the undo record and the update to the remote view both need
    // it after the page has turned.
    const int previous = header->GetRotation();
    const int next = PDNextRotation(previous, direction);
    document->PushRotationUndo(static_cast<unsigned>(number), previous);
    document->RotatePage(static_cast<unsigned>(number), next);
    // Other participants are told only when this side is the presenter and is online.
    if (m_presenter && m_context.GetOnlineMode()) {
        if (CDvRemoteView* view = GetRemoteView()) {
            view->SendPageUpdate(static_cast<DWORD>(document->GetDocumentId()), number, next, previous);
        }
    }
    m_snapshotReason = kSvcSnapshotRotated;
    return 1;
}

int CDvApp::GetDocRotationDegree() {
    CPDDocument* document = ServicesDocumentOf(m_activeDocument);
    CPDPage* page = document ? document->GetCurrentPage() : nullptr;
    const CPDPageHeader* header = page ? page->GetHeader() : nullptr;
    // 0 stands both for an unrotated page and for no document, page or header, so a caller cannot
    // tell these apart.
    return header ? header->GetRotation() : 0;
}

// Keeps one text for each key and name: a second call with the same pair replaces the text.
// Documents are not touched until DvApplyTags copies the tags into one.
int CDvApp::DvSetTag(signed char key, const char* name, const char* text) {
    if (!name || !text) {
        return 0;
    }
    std::vector<CDvHostTag>& tags = GetHostServices().hostTags;
    for (CDvHostTag& tag : tags) {
        if (tag.kind == 1 && tag.key == key && tag.name == name) {
            tag.text = text;
            return 1;
        }
    }
    tags.push_back(CDvHostTag{1, key, name, text});
    return 1;
}

int CDvApp::DvApplyTags(signed char key, DWORD id) {
    CPDDocument* document = ServicesDocumentOf(FindDocument(id));
    if (!document) {
        return 0;
    }
    const std::vector<CDvHostTag>& tags = GetHostServices().hostTags;
    for (const CDvHostTag& tag : tags) {
        if (tag.kind == 1 && tag.key == key) {
            document->SetTag(tag.name.c_str(), tag.text.c_str());
        }
    }
    // The refresh depends on the list having entries, not on one of them matching the key. The
    // page's background bitmap is dropped first, so that the repaint does not use the old one.
    if (!tags.empty()) {
        if (CPDPage* page = document->GetDisplayPage()) {
            page->ReleaseBackgroundBitmap(true);
        }
        if (document == m_activeDocument) {
            if (CDvViewBase* view = GetPageView()) {
                view->Invalidate();
            }
        }
    }
    return 1;
}

// The buffer is zeroed first, so it holds an empty string when the folder cannot be found or does
// not fit. If only the creation fails, the path stays in it and the result is false.
bool CDvApp::PrepareUserFolder(char* buffer, DWORD size) {
    if (!buffer || size == 0) {
        return false;
    }
    std::memset(buffer, 0, size);
    char documents[MAX_PATH] = {};
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents) != S_OK) {
        return false;
    }
    char shortForm[MAX_PATH] = {};
    const DWORD length = GetShortPathNameA(documents, shortForm, sizeof shortForm);
    // When no short form is to be had, the long path is used instead. The length test also rejects
    // the needed size that the call returns for a buffer that is too small.
    const std::string folder = std::string(length > 0 && length < sizeof shortForm ? shortForm : documents) + "\\Orvane";
    // A folder that does not fit is no folder: a cut one would be made somewhere else.
    if (folder.size() >= size) {
        return false;
    }
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return PDCreateFolderTree(buffer);
}

// The result is 0 on all paths, so it tells the host nothing about whether the link is shown.
int CDvApp::DvSetITFNLink(const POINT* position, const char* text, const LOGFONTA* font, COLORREF highlight,
                          COLORREF normal) {
    auto* view = dynamic_cast<CDvWbView*>(GetPageView());
    if (!m_whiteboard || !view) {
        return 0;
    }
    CDvLinkPopupWindow* popup = view->GetLinkPopupWindow();
    const size_t length = text ? std::strlen(text) : 0;
    // An empty or null text is the host's way to take the link away; a popup that exists is
    // hidden, not destroyed.
    if (length == 0) {
        if (popup) {
            popup->Show(SW_HIDE);
        }
        return 0;
    }
    // A text that is too long is ignored as a whole: the popup and m_linkText keep what they had.
    if (length > kSvcLinkTextMax) {
        return 0;
    }
    // Stored before position and font are checked, so the text is taken over even by a call that
    // shows nothing.
    m_linkText = text;
    if (!position || !font) {
        return 0;
    }
    // The information page made from a document template shows no link.
    const bool documentTemplate = GetHostServices().infoPage.GetTemplateState() == kDvInfoDocumentTemplate;
    const auto place = [&](CDvLinkPopupWindow& shown) {
        shown.SetFont(*font);
        // The font must be set before the width is asked for, since the width depends on it.
        // lfHeight may be negative, so -16 gives a height of 16 + 2 = 18.
        shown.Resize(shown.GetTextWidth(), std::abs(font->lfHeight) + 2);
        shown.MoveTo(position->x, position->y);
    };
    if (!popup) {
        if (documentTemplate) {
            return 0;
        }
        view->GetLinkPopup();
        // The window is fetched again after GetLinkPopup, because the first lookup found none and
        // making it can fail.
        popup = view->GetLinkPopupWindow();
        if (!popup) {
            return 0;
        }
        popup->MoveTo(position->x, position->y);
    } else if (!popup->m_shown && documentTemplate) {
        return 0;
    }
    // Each call's text and colours, shown or hidden before: the link the host gives now is
    // the one the user sees, sized to it.
    popup->SetText(text);
    popup->SetHighlightColor(highlight);
    popup->SetRestColor(normal);
    place(*popup);
    popup->Show(SW_SHOW);
    return 0;
}
