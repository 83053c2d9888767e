/*
 * Builds the application's long-lived parts (whiteboard document, views, frames, sharing objects)
 * in one owned block and connects them to the layers that reach the application through global
 * hooks. Build creates the block once, then registers callbacks and pointers into it, names and
 * attaches the whiteboard, and points every view at that document. Two adapter classes forward the
 * importer's and the outside component's requests to the application. When the block is destroyed,
 * it detaches the views and withdraws the global pointers it checks as its own. The getters that
 * reach into the block answer null or an empty list until Build has run.
 */
#include "dv_app.h"
#include "host_services.h"

#include <cstdio>

#include "../document/document.h"
#include "../fonts/font_sets.h"
#include "../import/pres_importer.h"
#include "../model/message_box.h"
#include "../model/property_window.h"
#include "../model/resource_module.h"
#include "../share/document_nodes.h"
#include "../share/node.h"
#include "../share/node_kvf.h"
#include "../share/remote_view.h"
#include "../share/share_globals.h"
#include "dv_app_sharing.h"
#include "face_charsets.h"
#include "frames.h"
#include "host_services.h"
#include "kvf_node_site.h"
#include "views.h"

namespace {
// Build looks this id up in the module's string table and falls back to kWhiteboardName when the
// lookup yields no text.
constexpr int kWhiteboardNameId = 11900;
constexpr char kWhiteboardName[] = "Whiteboard";
// Tool types in the order the tool set takes them; the text tool is 3, and the further
// kind of two tools (line widths) 14.
constexpr int kToolOrder[] = {11, 12, 4, 8, 7, 3, 1, 14, 15, 5, 6, 9, 10, 13, 2};
}  // namespace

// The presentation importer's questions, answered by the application.
class CDvImportHost final : public IPDImportHost {
public:
    explicit CDvImportHost(CDvApp& app) : m_app(app) {}
    bool IsImporting() override { return m_app.IsImporting(); }
    void ReportLoadError(const char* path) override { m_app.ReportLoadError(path ? path : ""); }
    const char* GetMeetingText(int kind) override { return m_app.GetMeetingText(kind); }
    int GetFaceCharset(const char* face, int requested) override { return m_app.GetFaceCharset(face, requested); }
    bool IsOnlineMode() override { return m_app.IsImportOnline(); }

private:
    CDvApp& m_app;
};

// What the outside import component may ask of the application.
class CDvAppServicesTable final : public IDvAppServices {
public:
    explicit CDvAppServicesTable(CDvApp& app) : m_app(app) {}
    bool InstallPrintCapture(DWORD_PTR a, DWORD_PTR b) override { return m_app.InstallPrintCapturer(a, b); }
    HWND GetHostWindow() override { return m_app.m_hostWindow; }
    // Lends the address of the application's own context, so the caller must not free it. A null
    // out is tolerated, and the answer is still true.
    bool GetContext(CDvAppContext** out) override {
        if (out) {
            *out = &m_app.GetContext();
        }
        return true;
    }
    void SetPageTitles(const char* const* titles, int count) override { m_app.SetPageTitles(titles, count); }
    void HostMessage(DWORD_PTR value) override { m_app.CallHost(4, 123, 0, value); }
    // The on-demand state is worked out anew at each call here and in LoadModule, so going online
    // or offline takes effect on the next request.
    bool MakeSectionPresent(const char* name) override {
        return m_app.GetHostServices().modules.EnsureSection(name, m_app.OnDemandEnabled());
    }
    HMODULE LoadModule(const char* file) override {
        return m_app.GetHostServices().modules.LoadModule(file, m_app.OnDemandEnabled());
    }
    int LoadString(UINT id, char* buffer, int size) override { return PDResource::LoadString(id, buffer, size); }
    HWND GetPropertyWindow() override { return PDGetPropertyWindow(); }
    void CallHost(int type, int command, DWORD_PTR value1, DWORD_PTR value2) override {
        PDCallHost(type, command, value1, value2);
    }
    int MessageById(UINT textId, UINT flags) override { return PDMessageBoxId(textId, flags); }
    int MessageByIds(UINT textId, UINT captionId, UINT flags) override {
        return PDMessageBoxIdCaption(textId, captionId, flags);
    }
    int Message(const char* text, const char* caption, UINT flags) override {
        return PDMessageBoxEx(text, caption, flags);
    }
    int MessageText(const char* text, UINT flags) override { return PDMessageBox(text, flags); }

private:
    CDvApp& m_app;
};

// Owns the parts by value, so member order is lifetime order: members are constructed from top to
// bottom and destroyed in reverse. The views and frames therefore go before the whiteboard, and
// the whiteboard before rootNode, to which Build attaches it. Keep this in mind when adding or
// moving a member.
struct CDvAppParts {
    explicit CDvAppParts(CDvApp* app)
        : whiteboard(app), remoteView(app), sharingHost(app), importHost(*app), appServices(*app) {
        // remoteView is declared before sharingHost and so is constructed first; the link is made
        // here, once both exist.
        remoteView.SetSharingHost(&sharingHost);
        // A fax document received is opened as a document of this viewer's own.
        remoteView.SetFaxOpener([app](const std::string& path) -> CPDDocBase* {
            CPDDocument* opened = nullptr;
            CDvOpenRequest request;
            request.path = path.c_str();
            request.out = &opened;
            request.local = 1;
            return app->OpenDocumentFile(request) ? opened : nullptr;
        });
    }

    // The sites of the rich-media nodes; outlives every node.
    CDvKVFEnvironment kvfEnvironment;
    // The root of the shared document tree (node id 0); goes last of the nodes.
    CPDNodeBase rootNode{nullptr};
    CPDDocument whiteboard;
    CDvWbView pageView;
    CDvRemoteView remoteView;
    CDvMainFrame mainFrame;
    CDvWbFullScrnView fullScreenView;
    CDvWbSortView sortView;
    CDvWbNotesView notesView;
    CDvWbNotesView notesView2;
    CDvFullScreenFrame fullScreenFrame;
    CDvAppSharingHost sharingHost;
    CDvImportHost importHost;
    CDvAppServicesTable appServices;

    // Detaches the views before the document goes; the sharing layer forgets this
    // application.
    ~CDvAppParts() {
        // A destructor's body runs before any member is destroyed, so the views and the whiteboard
        // are all still alive at this point.
        for (CDvViewBase* view : Views()) {
            view->m_document = nullptr;
        }
        // Each global is cleared only while it still points at this object's part, so a
        // registration made later by someone else is kept.
        if (PDGetSharingApp() == remoteView.GetApp()) {
            PDSetSharingGlobals(nullptr);
        }
        if (PDGetImportHost() == &importHost) {
            PDSetImportHost(nullptr);
        }
        // The mode source has no test of its own: Build sets it together with the root, so the
        // root's identity stands for both.
        if (PDGetSharingRoot() == &rootNode) {
            PDSetSharingRoot(nullptr);
            PDSetAppModeSource(nullptr);
        }
    }

    // Build uses this list to fill m_viewList and to assign the whiteboard, the destructor to
    // detach it, and GetViews to report the views. A new view has to be added here to take part in
    // all of these; the two frames are not in it.
    std::vector<CDvViewBase*> Views() {
        return {&pageView, &fullScreenView, &sortView, &remoteView, &notesView, &notesView2};
    }
};

namespace {
constexpr DWORD kDvUserNameMax = 256;
}  // namespace

// A second call returns at once, so the registrations and the whiteboard setup are done once for a
// living block.
void CDvApp::Build() {
    if (m_parts) {
        return;
    }
    // The factory makes every page-object class, the components of the sharing layer too.
    PDRegisterDocumentClasses();
    PDRegisterShareClasses();
    // The deleter is a plain function pointer made here, where CDvAppParts is complete, so code
    // that sees only a forward declaration can still hold the pointer.
    m_parts = std::unique_ptr<CDvAppParts, void (*)(CDvAppParts*)>(new CDvAppParts(this),
                                                                    [](CDvAppParts* parts) { delete parts; });
    m_eventHandler = [](CDvApp& app, int code, int param) { return app.HandleEvent(code, param); };
    m_zoomReporter = [](CDvApp& app) { app.ReportZoom(); };
    m_documentHooks = &PDGetDocumentHooks();
    // The sharing layer reaches the session, the engine and the tree through these.
    PDSetSharingGlobals(this);
    PDSetSharingRoot(&m_parts->rootNode);
    PDSetAppModeSource(&m_serverSideRecordingStatus);
    PDSetKVFEnvironment(&m_parts->kvfEnvironment);
    // These sources capture this application and read its state when they are called, not now.
    // They must not be called after the application is gone.
    m_parts->kvfEnvironment.SetOnlineSource([this] { return m_context.GetOnlineMode() != 0; });
    m_parts->kvfEnvironment.SetControlSource([this] { return m_context.m_presenter != 0; });
    m_parts->kvfEnvironment.SetActiveDocumentSource([this] { return GetActiveDocument(); });
    m_parts->kvfEnvironment.SetSizeLimitSource([this] { return m_richMediaBudget; });
    m_parts->kvfEnvironment.SetInstallDirOnlyOnSuccessSource(
        [this] { return !m_parts->remoteView.GetChannel().IsPlayback(); });
    PDSetImportHost(&m_parts->importHost);
    RegisterComponentMaker();
    m_parts->remoteView.SetRootNode(&m_parts->rootNode);
    // The node name starts as the user's name; the host may give another.
    char user[kDvUserNameMax + 1] = {};
    // On input the size is the buffer's capacity including the terminator, 257 here. If the call
    // fails, the node name is left as it was.
    DWORD size = sizeof user;
    if (GetUserNameA(user, &size)) {
        SetNodeName(user);
    }
    m_closeDocuments = [](CDvApp& app) { app.CloseAllDocuments(); };
    m_endOutsideWork = [](CDvApp& app) { app.EndOutsideWork(); };
    m_metafileImporter = [](CDvApp& app, CPDDocBase* document, const char* path, bool enhanced) {
        return app.ImportMetafileFile(document, path, enhanced);
    };
    // A page's slide-show key ends with its document's state and the document list.
    m_stateReporter = [](CDvApp& app, int documentId) {
        // The record lives on this stack frame and the host gets its address as a number, so it is
        // valid only during the call. It is zeroed first, so fields that GetDocumentState leaves
        // alone read as zero.
        PDSlideInfo record = {};
        app.GetDocumentState(static_cast<DWORD>(documentId), &record);
        app.CallHost(1, 65, static_cast<DWORD_PTR>(documentId), reinterpret_cast<DWORD_PTR>(&record));
        app.ReportDocumentList();
    };
    // The compression engine has its component made present through the application.
    PDSetAppServices(PDGetComponentServices());
    // A page's fonts without outline metrics are still recorded by what the viewer knows
    // of the installed faces.
    PDSetFaceQueries(
        [](const char* face) {
            // With no application to ask, the face is reported as installed.
            CDvApp* app = PDGetDvApp();
            return !app || app->IsFontInstalled(face);
        },
        &QueryFontFamily);
    m_mainFrame = &m_parts->mainFrame;
    m_fullScreenFrame = &m_parts->fullScreenFrame;
    m_parts->mainFrame.SetView(&m_parts->pageView);
    m_parts->mainFrame.m_owner = this;
    m_parts->fullScreenFrame.m_owner = this;

    CPDDocument& whiteboard = m_parts->whiteboard;
    whiteboard.SetDocumentId(kDvWhiteboardId);
    char name[kPDDocNameMax] = {};
    // LoadStringA returns the number of characters copied, so zero means that the string is
    // missing or empty.
    if (LoadStringA(PDGetModuleInstance(), kWhiteboardNameId, name, sizeof(name)) <= 0) {
        std::snprintf(name, sizeof(name), "%s", kWhiteboardName);
    }
    whiteboard.SetName(name);
    PDAttachDocumentNode(&whiteboard, &m_parts->rootNode);
    // Both pointers borrow the whiteboard owned by m_parts; it is the active document from the
    // start.
    m_whiteboard = &whiteboard;
    m_activeDocument = &whiteboard;
    m_viewList = m_parts->Views();
    for (CDvViewBase* view : m_parts->Views()) {
        view->m_document = &whiteboard;
    }
    for (int type : kToolOrder) {
        m_toolSet.AddTool(type);
    }
    m_toolSet.SelectNone();
    if (PDIsRemotePrinting()) {
        m_lastActiveTick = GetTickCount();
    }
}

CDvViewBase* CDvApp::GetPageView() const { return m_parts ? &m_parts->pageView : nullptr; }

IDvAppServices* CDvApp::GetAppServicesTable() const { return m_parts ? &m_parts->appServices : nullptr; }

int CDvApp::OnDemandEnabled() {
    // Offline nothing is fetched; without the host's container there is nothing to fetch with.
    return m_context.GetOnlineMode() != 0 && GetHostServices().modules.HasContainer() ? 1 : 0;
}

// Replaces the whole list; null titles simply empty it. A null entry is stored as an empty string
// so that later titles keep their index: {"A", null, "C"} with count 3 gives "A", "", "C".
void CDvApp::SetPageTitles(const char* const* titles, int count) {
    m_pageTitles.clear();
    for (int i = 0; titles && i < count; ++i) {
        m_pageTitles.emplace_back(titles[i] ? titles[i] : "");
    }
}

// Returns the module's folder with its trailing separator, so a file name can be appended
// directly: "C:\app\x.dll" gives "C:\app\". A failed call returns length 0 and a truncated path
// returns MAX_PATH; both are treated as no path and give an empty string.
std::string CDvApp::GetModuleFolder() {
    char own[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(PDGetModuleInstance(), own, MAX_PATH);
    std::string path(own, length < MAX_PATH ? length : 0);
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

CPDNodeBase* CDvApp::GetRootNode() const { return m_parts ? &m_parts->rootNode : nullptr; }

CDvRemoteView* CDvApp::GetRemoteView() const { return m_parts ? &m_parts->remoteView : nullptr; }

std::vector<CPDBase*> CDvApp::GetViews() const {
    std::vector<CPDBase*> views;
    if (m_parts) {
        for (CDvViewBase* view : m_parts->Views()) {
            views.push_back(view);
        }
    }
    return views;
}

// Build must have run first, because m_parts is used without a test. The module loader and the
// rich-media environment get the same container and value, which keeps the two in step; a null
// container turns the switch off.
void CDvApp::SetPluginContainer(HMODULE container, int value) {
    GetHostServices().modules.SetContainer(container, value);
    m_parts->kvfEnvironment.SetContainer(container, value);
    m_onDemandSwitch = container ? 1 : 0;
}
