// A host asking the viewer's services that stand on their own: the fax save, saving with the
// editor made sure of, the quick-start document, page rotation, host tags, the user's
// folder and the view snapshots it is sent.
#include <gtest/gtest.h>

#include <windows.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../graphics/gdiplus_loader.h"
#include "../model/compress_engine.h"
#include "../model/module_globals.h"
#include "../model/object_factory.h"
#include "../model/object_table.h"
#include "../model/object_types.h"
#include "../objects/annotation_objects.h"
#include "../model/page_header.h"
#include "dv_app.h"
#include "host_services.h"
#include "link_popup.h"
#include "page_view.h"
#include "npmbgpc.h"
#include "test_sha256.h"
#include "viewer_host_fixture.h"
#include "../../../platform/wininet/urlmon.h"
#include "../../../platform/wininet/tests/external_server.h"

namespace {

struct SvcCall {
    int type = 0;
    int command = 0;
    DWORD_PTR value1 = 0;
    DWORD_PTR value2 = 0;
    std::string text;
    // Of a view snapshot: the bitmap's size and the record's values.
    int width = 0;
    int height = 0;
    DWORD reason = 0;
    int documentId = 0;
};
std::vector<SvcCall>* g_svcCalls = nullptr;

int RecordSvcCall(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    if (!g_svcCalls) {
        return 0;
    }
    SvcCall call;
    call.type = type;
    call.command = command;
    call.value1 = value1;
    call.value2 = value2;
    if (type == 0 && command == 10 && value2) {
        call.text = reinterpret_cast<const char*>(value2);
    }
    if (type == kDvHostViewSnapshotType && command == kDvHostViewSnapshot && value1 && value2) {
        const auto* info = reinterpret_cast<const CDvViewSnapshotInfo*>(value1);
        BITMAP bitmap = {};
        if (info->bitmap && GetObjectA(info->bitmap, sizeof bitmap, &bitmap)) {
            call.width = bitmap.bmWidth;
            call.height = bitmap.bmHeight;
        }
        call.reason = info->reason;
        call.text = info->documentName ? info->documentName : "";
        call.documentId = reinterpret_cast<const CDvViewSnapshotDocument*>(value2)->documentId;
    }
    g_svcCalls->push_back(call);
    return 0;
}

struct SvcStart {
    std::string program;
    std::string commandLine;
    int show = -1;
    std::string folder;
};
std::vector<SvcStart> g_svcStarts;
bool RecordSvcStart(const char* program, const char* commandLine, int show, const char* folder) {
    g_svcStarts.push_back({program ? program : "", commandLine ? commandLine : "", show, folder ? folder : ""});
    return true;
}

class AppServices : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        m_app->GetContext().m_online = 0;
        g_svcCalls = &m_calls;
        g_svcStarts.clear();
        m_app->m_programStarter = RecordSvcStart;
        SetHostCallOut(RecordSvcCall);
    }
    void TearDown() override {
        g_svcCalls = nullptr;
        unsetenv("PD_DOCUMENTS_DIR");
        ViewerAppHost::TearDown();
    }

    CPDApp& Entry() { return m_mod->GetApp(); }

    // The plug-in container loaded, its on-demand folder set to the test's "ode" folder (made
    // when asked).
    void LoadPlugInContainer(HMODULE& container, bool makeFolder) {
        const char* bin = std::getenv("PD_TEST_BIN");
        container = LoadLibraryA((std::string(bin ? bin : ".") + "/npmbgpc.dll").c_str());
        ASSERT_NE(container, nullptr);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kGpcSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        const std::string folder = m_folder + "/ode";
        if (makeFolder) {
            std::filesystem::create_directories(folder);
        }
        RegSetValueExA(key, "OdeFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(folder.size() + 1));
        RegCloseKey(key);
    }

    // A document file of the given pages written by the document model.
    std::string WriteDocumentFile(const std::string& name, int pages) {
        const std::string path = m_folder + "/" + name;
        CPDDocument document(m_app);
        for (int index = 0; index < pages; ++index) {
            document.NewPage();
            document.SaveWorkingPage();
        }
        EXPECT_TRUE(document.SaveFile(path.c_str(), 0));
        return path;
    }
    // The file opened as a document of the tab list, active, with the given name.
    CPDDocument* OpenAs(const std::string& file, const char* name) {
        CPDDocument* document = nullptr;
        EXPECT_EQ(m_app->OpenDocument(file.c_str(), &document, nullptr, 1, 0, 0), 1);
        if (document) {
            document->SetName(name);
        }
        return document;
    }
    int CountCalls(int type, int command) const {
        int n = 0;
        for (const SvcCall& call : m_calls) {
            n += call.type == type && call.command == command;
        }
        return n;
    }
    std::vector<SvcCall> CallsOf(int type, int command) const {
        std::vector<SvcCall> found;
        for (const SvcCall& call : m_calls) {
            if (call.type == type && call.command == command) {
                found.push_back(call);
            }
        }
        return found;
    }
    // The page count of the document file as a fresh document reads it.
    int PagesIn(const std::string& path) {
        CPDDocument reader(m_app);
        return reader.LoadFromPath(path.c_str()) ? reader.GetPageCount() : -1;
    }

    std::vector<SvcCall> m_calls;
};

TEST(FaxFileName, EveryCharacterAFileNameCannotHoldBecomesAnUnderscore) {
    struct Case {
        const char* folder;
        const char* name;
        int number;
        const char* expected;
    } cases[] = {
        {"C:\\fax", "na:me", 1, "C:\\fax\\na_me_1.kvf"},
        {"C:\\fax\\", "a*b\\c/d?e>f<g:h\"i|j", 12, "C:\\fax\\a_b_c_d_e_f_g_h_i_j_12.kvf"},
        {"out", "plain name.v2", 3, "out\\plain name.v2_3.kvf"},
        {"out", "", 1, "out\\_1.kvf"},
        {"", "x", 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDMakeFaxFileName(c.folder, c.name, c.number), c.expected) << c.name;
    }
}

TEST(PageRotation, ClockwiseForANonZeroDirectionElseBack) {
    struct Case {
        int degrees;
        int direction;
        int expected;
    } cases[] = {{0, 0, 270}, {0, 1, 90}, {90, 0, 0}, {90, 1, 180}, {180, 0, 90}, {270, 1, 0}, {270, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PDNextRotation(c.degrees, c.direction), c.expected) << c.degrees << " " << c.direction;
    }
}

TEST_F(AppServices, EscapeSevenSavesEveryDocumentForAFaxUnderItsCleanedName) {
    const std::string source = WriteDocumentFile("source.kvf", 2);
    CPDDocument* first = OpenAs(source, "na:me");
    CPDDocument* second = OpenAs(WriteDocumentFile("other.kvf", 1), "b|c");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const std::string folder = m_folder + "\\fax\\deep\\";
    const std::string onDisk = m_folder + "/fax/deep/";
    // A file of the name already there is replaced.
    std::filesystem::create_directories(onDisk);
    std::ofstream(onDisk + "na_me_1.kvf") << "stale";

    long out = -7;
    EXPECT_EQ(m_mod->PDEscapeParameter(7, reinterpret_cast<long>(folder.c_str()), 0, nullptr, 0, &out), 0);
    EXPECT_EQ(out, 0);

    const std::string one = onDisk + "na_me_1.kvf";
    const std::string two = onDisk + "b_c_2.kvf";
    EXPECT_EQ(PagesIn(one), 2);
    EXPECT_EQ(PagesIn(two), 1);
    const std::vector<SvcCall> saved = CallsOf(0, 10);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].value1, static_cast<DWORD_PTR>(first->GetDocumentId()));
    EXPECT_EQ(saved[0].text, folder + "na_me_1.kvf");
    EXPECT_EQ(saved[1].value1, static_cast<DWORD_PTR>(second->GetDocumentId()));
    EXPECT_EQ(saved[1].text, folder + "b_c_2.kvf");
    EXPECT_EQ(CountCalls(0, 9), 2);
    EXPECT_EQ(Count("Message 30003"), 0);
}

TEST_F(AppServices, AFaxFileNamePastThePathLimitFailsAsAFailedSave) {
    CPDDocument* longer = OpenAs(WriteDocumentFile("long.kvf", 1), "report");
    ASSERT_NE(longer, nullptr);
    // Each part of the folder fits the file system; the whole name does not fit MAX_PATH.
    std::string folder = m_folder;
    while (folder.size() + std::string("/report_1.kvf").size() < MAX_PATH) {
        folder += "/" + std::string(60, 'f');
    }
    folder = folder.substr(0, MAX_PATH - std::string("/report_1.kvf").size() + 1);
    ASSERT_NE(folder.back(), '/');
    const std::string wanted = folder + "/report_1.kvf";
    ASSERT_GE(wanted.size(), static_cast<size_t>(MAX_PATH));

    EXPECT_TRUE(m_app->SaveAllForFax(folder.c_str()));
    EXPECT_EQ(Count("Message 30003"), 1);
    EXPECT_FALSE(std::filesystem::exists(wanted));
    EXPECT_EQ(CountCalls(0, 10), 0);
    EXPECT_FALSE(m_app->SaveAllForFax(nullptr));
}

TEST_F(AppServices, SavingWithoutTheEditorStartsTheShellProgramHidden) {
    CPDDocument* document = OpenAs(WriteDocumentFile("saved.kvf", 3), "saved");
    ASSERT_NE(document, nullptr);
    const std::string target = m_folder + "/copy.kvf";

    EXPECT_EQ(Entry().SaveDocument(0, target.c_str(), 0), 1);
    ASSERT_EQ(g_svcStarts.size(), 1u);
    EXPECT_EQ(g_svcStarts[0].program, CDvApp::GetModuleFolder() + "MBSHELL.EXE");
    EXPECT_EQ(g_svcStarts[0].commandLine, " /r");
    EXPECT_EQ(g_svcStarts[0].show, SW_HIDE);
    EXPECT_EQ(g_svcStarts[0].folder, ".");
    EXPECT_EQ(PagesIn(target), 3);
    ASSERT_EQ(CallsOf(0, 10).size(), 1u);
    EXPECT_EQ(CallsOf(0, 10)[0].text, target);

    // Bit 3 saves without the host's notices.
    const std::string quiet = m_folder + "/quiet.kvf";
    EXPECT_EQ(Entry().SaveDocument(document->GetDocumentId(), quiet.c_str(), 8), 1);
    EXPECT_EQ(PagesIn(quiet), 3);
    EXPECT_EQ(CountCalls(0, 9), 1);
    EXPECT_EQ(CountCalls(0, 10), 1);

    // Without a path an unchanged document is left as it is; the whiteboard is refused.
    const auto before = std::filesystem::last_write_time(document->m_path);
    document->m_changed = 0;
    EXPECT_EQ(Entry().SaveDocument(0, nullptr, 0), 1);
    EXPECT_EQ(std::filesystem::last_write_time(document->m_path), before);
    EXPECT_EQ(Entry().SaveDocument(kDvWhiteboardId, target.c_str(), 0), 0);
    EXPECT_EQ(Entry().SaveDocument(0x7777, target.c_str(), 0), 0);
}

TEST_F(AppServices, SavingWithTheRegisteredEditorStartsNothing) {
    // The registered command is lower-cased; this file system minds case, so the editor's
    // folder is lower case.
    const std::string tools = "/tmp/pd_svc_editor_" + std::to_string(GetCurrentProcessId());
    std::filesystem::create_directories(tools);
    const std::string editor = tools + "/mbdoced.exe";
    std::ofstream(editor) << "editor";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.kvf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("Orvane.Document"), 16);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\Orvane.Document\\shell\\open\\command", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string command = "\t \"" + tools + "/MbDocEd.EXE\" \"%1\"";
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                   static_cast<DWORD>(command.size() + 1));
    RegCloseKey(key);
    EXPECT_EQ(PDFindDocumentEditor(), editor);

    ASSERT_NE(OpenAs(WriteDocumentFile("edited.kvf", 1), "edited"), nullptr);
    EXPECT_EQ(Entry().SaveDocument(0, (m_folder + "/out.kvf").c_str(), 0), 1);
    EXPECT_TRUE(g_svcStarts.empty());

    // A missing program, or a folder of its name, is no editor: the shell program starts.
    std::filesystem::remove(editor);
    EXPECT_EQ(PDFindDocumentEditor(), "");
    std::filesystem::create_directories(editor);
    EXPECT_EQ(PDFindDocumentEditor(), "");
    EXPECT_EQ(Entry().SaveDocument(0, (m_folder + "/out.kvf").c_str(), 0), 1);
    EXPECT_EQ(g_svcStarts.size(), 1u);
    std::filesystem::remove_all(tools);
}

TEST_F(AppServices, ASecondQuickStartShareReusesTheQuickStartDocument) {
    const std::string file = WriteDocumentFile("quick.kvf", 2);
    tagPDShareFileInfo record;
    record.path = file.c_str();
    Entry().ShareQuickStart(&record);
    EXPECT_EQ(record.documentId, static_cast<DWORD>(kDvQuickStartId));
    CPDDocBase* quickStart = m_app->GetQuickStartDocument();
    ASSERT_NE(quickStart, nullptr);
    EXPECT_STREQ(quickStart->GetName(), "QuickStart");
    EXPECT_EQ(CDvApp::GetPageCount(quickStart), 2);
    // It gets no tab.
    EXPECT_TRUE(m_app->GetDocuments().empty());

    tagPDShareFileInfo again;
    again.path = file.c_str();
    Entry().ShareQuickStart(&again);
    EXPECT_EQ(again.documentId, static_cast<DWORD>(kDvQuickStartId));
    EXPECT_EQ(m_app->GetQuickStartDocument(), quickStart);
    const std::vector<SvcCall> shared = CallsOf(7, 161);
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].value1, reinterpret_cast<DWORD_PTR>(&record));
    EXPECT_EQ(shared[0].value2, 1u);
    EXPECT_EQ(shared[1].value1, reinterpret_cast<DWORD_PTR>(&again));
    EXPECT_EQ(shared[1].value2, 1u);
}

TEST_F(AppServices, AQuickStartAddressIsFetchedIntoTheCacheAndShared) {
    const std::string saved = WriteDocumentFile("start.kvf", 3);
    const std::string www = m_folder + "/www";
    std::filesystem::create_directories(www);
    std::filesystem::copy_file(saved, www + "/start.kvf");
    const std::string cache = m_folder + "/cache";
    PdSetUrlCacheFolder(cache.c_str());
    ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, www);
    ASSERT_TRUE(server.Ready());
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/start.kvf";
    tagPDShareFileInfo record;
    record.path = url.c_str();
    Entry().ShareQuickStart(&record);
    EXPECT_EQ(record.documentId, static_cast<DWORD>(kDvQuickStartId));
    CPDDocBase* quickStart = m_app->GetQuickStartDocument();
    ASSERT_NE(quickStart, nullptr);
    EXPECT_EQ(CDvApp::GetPageCount(quickStart), 3);
    const std::vector<SvcCall> shared = CallsOf(7, 161);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].value2, 1u);
    PdSetUrlCacheFolder(nullptr);
}

TEST_F(AppServices, AQuickStartFileThatIsNoDocumentIsReportedAsNotOpened) {
    const std::string notDocument = m_folder + "/quick.kvf";
    std::ofstream(notDocument) << "not a document at all, only text";
    const std::string wrongType = WriteDocumentFile("quick.txt", 1);
    for (const std::string& path : {notDocument, wrongType, m_folder + "/missing.kvf"}) {
        m_calls.clear();
        tagPDShareFileInfo record;
        record.path = path.c_str();
        record.documentId = 99;
        Entry().ShareQuickStart(&record);
        EXPECT_EQ(record.documentId, 0u) << path;
        ASSERT_EQ(CallsOf(7, 161).size(), 1u) << path;
        EXPECT_EQ(CallsOf(7, 161)[0].value2, 0u) << path;
        EXPECT_EQ(m_app->GetQuickStartDocument(), nullptr) << path;
    }
}

TEST_F(AppServices, RotatingTheCurrentPageTurnsItAndMarksTheSnapshotReason) {
    CPDDocument* document = OpenAs(WriteDocumentFile("turn.kvf", 2), "turn");
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetCurrentPage(), nullptr);
    EXPECT_EQ(Entry().GetDocRotationDegree(), 0);

    EXPECT_EQ(Entry().SetDocumentRotate(0), 1);
    EXPECT_EQ(Entry().GetDocRotationDegree(), 270);
    EXPECT_EQ(m_app->GetSnapshotReason(), 5);
    EXPECT_EQ(Entry().SetDocumentRotate(1), 1);
    EXPECT_EQ(Entry().SetDocumentRotate(1), 1);
    EXPECT_EQ(Entry().GetDocRotationDegree(), 90);
    // The page's stored header turned too: a fresh read of the file sees it.
    CPDPageHeader* stored = document->ReadPageHeader(document->GetDisplayPageNumber());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetRotation(), 90);
    delete stored;
    // Each turn can be undone.
    EXPECT_EQ(document->GetUndoCount(), 3u);

    // Documents that do not turn.
    document->SetDocKind(kPDDocPresentation);
    EXPECT_EQ(Entry().SetDocumentRotate(1), 0);
    document->SetDocKind(0);
    document->SetFileTag("PPS");
    EXPECT_EQ(Entry().SetDocumentRotate(1), 0);
    EXPECT_EQ(Entry().GetDocRotationDegree(), 90);
    m_app->SwitchToDocument(kDvWhiteboardId, false);
    EXPECT_EQ(Entry().SetDocumentRotate(1), 0);
}

TEST_F(AppServices, HostTagsKeepOneEntryPerKeyAndNameAndApplyByKey) {
    CPDDocument* document = OpenAs(WriteDocumentFile("tagged.kvf", 1), "tagged");
    ASSERT_NE(document, nullptr);
    m_mod->GetAppContext().m_presentationMode = 0;
    // A paint leaves the page's finished picture cached; without tags it stays.
    m_app->SendViewSnapshot(nullptr);
    ASSERT_NE(document->GetDisplayPage(), nullptr);
    ASSERT_NE(document->GetDisplayPage()->GetBackgroundBitmap(), nullptr);
    EXPECT_EQ(Entry().DvApplyTags(1, document->GetDocumentId()), 1);
    EXPECT_NE(document->GetDisplayPage()->GetBackgroundBitmap(), nullptr);

    EXPECT_EQ(Entry().DvSetTag(1, nullptr, "x"), 0);
    EXPECT_EQ(Entry().DvSetTag(1, "[name]", nullptr), 0);
    EXPECT_EQ(Entry().DvSetTag(1, "[name]", "Ann"), 1);
    EXPECT_EQ(Entry().DvSetTag(1, "[name]", "Ann"), 1);
    EXPECT_EQ(Entry().DvSetTag(2, "[name]", "Bob"), 1);
    EXPECT_EQ(Entry().DvSetTag(1, "[name]", "Cy"), 1);
    const std::vector<CDvHostTag>& tags = m_app->GetHostServices().hostTags;
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].key, 1);
    EXPECT_EQ(tags[0].text, "Cy");
    EXPECT_EQ(tags[1].key, 2);
    EXPECT_EQ(tags[1].text, "Bob");

    EXPECT_EQ(Entry().DvApplyTags(1, 0x7777), 0);
    // With tags the page is drawn again.
    EXPECT_EQ(Entry().DvApplyTags(1, document->GetDocumentId()), 1);
    EXPECT_EQ(document->GetDisplayPage()->GetBackgroundBitmap(), nullptr);
}

TEST_F(AppServices, TheUserFolderIsMadeOnlyWhenItFitsTheBuffer) {
    const std::string documents = m_folder + "/docs";
    std::filesystem::create_directories(documents);
    setenv("PD_DOCUMENTS_DIR", documents.c_str(), 1);
    const std::string wanted = documents + "\\Orvane";

    // One byte short of the terminator: the buffer is only zeroed, nothing past it touched.
    std::vector<char> small(wanted.size() + 8, 'x');
    EXPECT_FALSE(CDvApp::PrepareUserFolder(small.data(), static_cast<DWORD>(wanted.size())));
    EXPECT_EQ(std::string(small.data(), wanted.size()), std::string(wanted.size(), '\0'));
    EXPECT_EQ(std::string(small.data() + wanted.size(), 8), std::string(8, 'x'));
    EXPECT_FALSE(std::filesystem::exists(documents + "/Orvane"));

    std::vector<char> fits(wanted.size() + 1, 'x');
    EXPECT_TRUE(CDvApp::PrepareUserFolder(fits.data(), static_cast<DWORD>(fits.size())));
    EXPECT_EQ(std::string(fits.data()), wanted);
    EXPECT_TRUE(std::filesystem::is_directory(documents + "/Orvane"));
}

TEST_F(AppServices, TheSnapshotSendsTheViewUpToThePageEdgeAndMarksMedia) {
    MoveWindow(m_parent, 0, 0, 900, 700, TRUE);
    MoveWindow(m_mod->GetHWnd(), 0, 0, 900, 700, TRUE);
    CPDDocument* document = OpenAs(WriteDocumentFile("snap.kvf", 1), "snap");
    ASSERT_NE(document, nullptr);
    // The page view shows the page, not the show.
    m_mod->GetAppContext().m_presentationMode = 0;
    CPDPage* page = document->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    // The user's own zoom: turning the page does not fit it again.
    document->m_fitMode = 0;
    document->SetZoom(0.25);
    const int dpi = 96;
    const int expectedWidth = page->GetWidth() * dpi / 4 / 1440;
    const int expectedHeight = page->GetHeight() * dpi / 4 / 1440;

    EXPECT_EQ(Entry().CaptureSnapshot(1), 0);
    std::vector<SvcCall> snaps = CallsOf(kDvHostViewSnapshotType, kDvHostViewSnapshot);
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_NEAR(snaps[0].width, expectedWidth, 1);
    EXPECT_NEAR(snaps[0].height, expectedHeight, 1);
    EXPECT_EQ(snaps[0].reason, 1u);
    EXPECT_EQ(snaps[0].text, "snap");
    EXPECT_EQ(snaps[0].documentId, document->GetDocumentId());
    EXPECT_EQ(m_app->GetSnapshotReason(), 0);

    // A turned page sends its turned extent; a page holding a component says so.
    ASSERT_LT(expectedWidth, expectedHeight);
    m_calls.clear();
    ASSERT_EQ(Entry().SetDocumentRotate(1), 1);
    page = document->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    CPDObjectTable* components = page->NewTable(kPDTableComponents);
    ASSERT_TRUE(page->AddTable(components));
    // An empty component table holds no rich-media object yet.
    m_app->SendViewSnapshot(nullptr);
    snaps = CallsOf(kDvHostViewSnapshotType, kDvHostViewSnapshot);
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].reason, 5u);
    EXPECT_EQ(Count("Has media object"), 0);
    m_calls.clear();
    CPDObject* node = CreateObjectByType(document, kPDTypeComponentAlt, 0, 0);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(components->AddObject(node), nullptr);
    m_app->SendViewSnapshot(nullptr);
    snaps = CallsOf(kDvHostViewSnapshotType, kDvHostViewSnapshot);
    ASSERT_EQ(snaps.size(), 1u);
    // Turned by 90 the page's height lies across; the turned mapping starts the page's
    // lower edge above the view's, so the whole height of the view goes.
    RECT client = {};
    ASSERT_TRUE(GetClientRect(m_app->GetPageView()->m_hWnd, &client));
    EXPECT_NEAR(snaps[0].width, expectedHeight, 1);
    EXPECT_EQ(snaps[0].height, client.bottom);
    EXPECT_EQ(snaps[0].reason, kDvSnapshotHasMedia);
    EXPECT_EQ(Count("Has media object"), 1);
}

TEST_F(AppServices, TheWhiteboardLinkShowsWhereTheHostPlacesItAndAnEmptyTextHidesIt) {
    auto* view = dynamic_cast<CDvWbView*>(m_app->GetPageView());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(m_app->GetWhiteboard(), nullptr);
    LOGFONTA font = {};
    font.lfHeight = -13;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Arial");
    POINT at = {40, 30};

    // A text without a place is only kept; the page's text lines read it from the view.
    EXPECT_EQ(view->GetMeetingLinkText(), nullptr);
    EXPECT_EQ(Entry().DvSetITFNLink(nullptr, nullptr, "Join here", &font, RGB(255, 0, 0), RGB(0, 0, 255)), 0);
    EXPECT_EQ(m_app->GetLinkText(), "Join here");
    ASSERT_NE(view->GetMeetingLinkText(), nullptr);
    EXPECT_STREQ(view->GetMeetingLinkText(), "Join here");
    EXPECT_EQ(view->GetLinkPopupWindow(), nullptr);

    EXPECT_EQ(Entry().DvSetITFNLink(nullptr, &at, "Join here", &font, RGB(255, 0, 0), RGB(0, 0, 255)), 0);
    CDvLinkPopupWindow* popup = view->GetLinkPopupWindow();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(IsWindowVisible(popup->m_hWnd));
    EXPECT_EQ(popup->GetText(), "Join here");
    EXPECT_EQ(popup->m_x, 40);
    EXPECT_EQ(popup->m_y, 30);
    EXPECT_EQ(popup->m_height, 15);
    EXPECT_GT(popup->m_width, 0);
    EXPECT_EQ(popup->m_width, popup->GetTextWidth());
    EXPECT_EQ(popup->GetTextColour(), RGB(0, 0, 255));

    EXPECT_EQ(Entry().DvSetITFNLink(nullptr, &at, "", &font, 0, 0), 0);
    EXPECT_FALSE(IsWindowVisible(popup->m_hWnd));
    EXPECT_EQ(popup->m_shown, 0);

    // Hidden, it comes back at the new place; a text past 1023 characters changes nothing.
    at = {70, 90};
    font.lfHeight = 20;
    EXPECT_EQ(Entry().DvSetITFNLink(nullptr, &at, "Join here", &font, 0, 0), 0);
    EXPECT_TRUE(IsWindowVisible(popup->m_hWnd));
    EXPECT_EQ(popup->m_x, 70);
    EXPECT_EQ(popup->m_y, 90);
    EXPECT_EQ(popup->m_height, 22);
    const std::string longer(1024, 'x');
    EXPECT_EQ(Entry().DvSetITFNLink(nullptr, &at, longer.c_str(), &font, 0, 0), 0);
    EXPECT_EQ(m_app->GetLinkText(), "Join here");
    EXPECT_EQ(Entry().DvSetITFNLink(nullptr, &at, std::string(1023, 'y').c_str(), &font, 0, 0), 0);
    EXPECT_EQ(m_app->GetLinkText(), std::string(1023, 'y'));
}

// Every call gives the link its text and colours: a popup hidden or shown before shows the
// new text, as wide as it, in the new colours.
TEST_F(AppServices, TheWhiteboardLinkTakesEachCallsTextAndColours) {
    auto* view = dynamic_cast<CDvWbView*>(m_app->GetPageView());
    ASSERT_NE(view, nullptr);
    LOGFONTA font = {};
    font.lfHeight = -13;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Arial");
    POINT at = {40, 30};
    ASSERT_EQ(Entry().DvSetITFNLink(nullptr, &at, "A", &font, RGB(255, 0, 0), RGB(0, 0, 255)), 0);
    CDvLinkPopupWindow* popup = view->GetLinkPopupWindow();
    ASSERT_NE(popup, nullptr);
    const int narrow = popup->m_width;
    struct Step {
        const char* text;
        COLORREF highlight;
        COLORREF normal;
    };
    // Hidden between the first two, shown between the last two.
    const Step steps[] = {
        {"", 0, 0}, {"Longer text", RGB(0, 128, 0), RGB(128, 0, 128)}, {"Other link", RGB(1, 2, 3), RGB(4, 5, 6)}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        EXPECT_EQ(Entry().DvSetITFNLink(nullptr, &at, step.text, &font, step.highlight, step.normal), 0);
        if (!*step.text) {
            EXPECT_FALSE(IsWindowVisible(popup->m_hWnd));
            continue;
        }
        EXPECT_EQ(view->GetLinkPopupWindow(), popup);
        EXPECT_TRUE(IsWindowVisible(popup->m_hWnd));
        EXPECT_EQ(popup->GetText(), step.text);
        EXPECT_EQ(popup->m_width, popup->GetTextWidth());
        EXPECT_GT(popup->m_width, narrow);
        EXPECT_EQ(popup->GetTextColour(), step.normal);
        // The pointer over it shows the highlight, and leaving brings the rest colour back.
        SendMessageA(popup->m_hWnd, WM_MOUSEMOVE, 0, (1 << 16) | 1);
        EXPECT_EQ(popup->GetTextColour(), step.highlight);
        SendMessageA(popup->m_hWnd, WM_MOUSELEAVE, 0, 0);
        EXPECT_EQ(popup->GetTextColour(), step.normal);
    }
}

// A 4 x 2 picture of 24 bits on the clipboard as a device-independent bitmap.
void SvcPutPictureOnClipboard() {
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = 4;
    header.biHeight = 2;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const size_t rowBytes = 12;
    const size_t size = sizeof header + rowBytes * 2;
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    ASSERT_NE(memory, nullptr);
    auto* bytes = static_cast<BYTE*>(GlobalLock(memory));
    std::memcpy(bytes, &header, sizeof header);
    for (size_t at = sizeof header; at < size; ++at) {
        bytes[at] = static_cast<BYTE>(at * 37);
    }
    GlobalUnlock(memory);
    SetClipboardData(CF_DIB, memory);
    CloseClipboard();
}

TEST_F(AppServices, AScreenCaptureBecomesADocumentOfItsPictureSavedAndClosed) {
    SvcPutPictureOnClipboard();
    const std::string path = m_folder + "/capture.kvf";
    Entry().OperateCaptureScreen(0, static_cast<PDOperateCSCmd>(PD_CS_NEW_DOCUMENT | PD_CS_PASTE_PICTURE), nullptr);
    CPDDocBase* capture = m_app->FindDocument(static_cast<DWORD>(-2));
    ASSERT_NE(capture, nullptr);
    EXPECT_STREQ(capture->GetName(), "CaptureScreen");
    EXPECT_EQ(CDvApp::GetPageCount(capture), 1);
    EXPECT_EQ(capture->m_changed, 1);

    // A second picture goes into the same document, which is then saved quietly and closed.
    Entry().OperateCaptureScreen(static_cast<long>(static_cast<DWORD>(-2)),
                                 static_cast<PDOperateCSCmd>(PD_CS_PASTE_PICTURE | PD_CS_SAVE | PD_CS_CLOSE),
                                 path.c_str());
    EXPECT_EQ(PagesIn(path), 2);
    EXPECT_EQ(CountCalls(0, 10), 0);
    EXPECT_EQ(m_app->FindDocument(static_cast<DWORD>(-2)), nullptr);
    // No such document: nothing happens.
    Entry().OperateCaptureScreen(0x4444, PD_CS_SAVE, (m_folder + "/none.kvf").c_str());
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/none.kvf"));
}

class SvcImportComponent : public IDvImportComponent {
public:
    void AnnounceFile(const char*) override {}
    bool IsBusy() override { return busy; }
    bool Convert(const char*, HWND) override { return false; }
    bool busy = false;
};

TEST_F(AppServices, TheImportComponentSaysWhetherItIsBusy) {
    EXPECT_EQ(Entry().IsMBDLImporting(), 0);
    SvcImportComponent component;
    m_app->SetImportComponent(&component);
    EXPECT_EQ(Entry().IsMBDLImporting(), 0);
    component.busy = true;
    EXPECT_EQ(Entry().IsMBDLImporting(), 1);
    m_app->SetImportComponent(nullptr);
}

TEST_F(AppServices, AFaxRequestGoesToTheSharingViewOnlyWithADocument) {
    m_app->m_activeDocument = nullptr;
    Entry().FaxRequest(m_parent, "to", nullptr, 3, "note");
    EXPECT_EQ(Count("Fax request"), 1);
    EXPECT_EQ(Count("CDvRemoteView::OnFaxRequest"), 0);
    ASSERT_NE(OpenAs(WriteDocumentFile("fax.kvf", 1), "fax"), nullptr);
    Entry().FaxRequest(m_parent, "to", nullptr, 3, "note");
    EXPECT_EQ(Count("Fax request"), 2);
    EXPECT_EQ(Count("CDvRemoteView::OnFaxRequest"), 1);
}

TEST_F(AppServices, GdiPlusNotFoundIsAskedOfThePlugInContainer) {
    HMODULE container = nullptr;
    // The section is unknown to the container, so the fetch fails and the search with it.
    ASSERT_NO_FATAL_FAILURE(LoadPlugInContainer(container, false));
    UnloadGdiPlus();
    const std::string empty = m_folder + "/no_gdiplus";
    std::filesystem::create_directories(empty);
    const char* old = std::getenv("PD_GDIPLUS_DIR");
    const std::string restore = old ? old : "";
    setenv("PD_GDIPLUS_DIR", empty.c_str(), 1);

    Entry().SetOdeDownloadParameter(container, nullptr, 3, nullptr);
    EXPECT_EQ(LoadGdiPlus(), nullptr);
    EXPECT_EQ(Count("On-demand section KVF_GDIPlus: 0"), 1);

    SetGdiPlusFetcher(nullptr);
    if (old) {
        setenv("PD_GDIPLUS_DIR", restore.c_str(), 1);
    } else {
        unsetenv("PD_GDIPLUS_DIR");
    }
    UnloadGdiPlus();
    Entry().SetOdeDownloadParameter(nullptr, nullptr, 0, nullptr);
    SetGdiPlusFetcher(nullptr);
    FreeLibrary(container);
}

// A quit posted while the viewer waits for the plug-in container to deliver a module ends the
// wait, and stays for the host's own message loop: the host's printer installation, which
// needs the import component's module, answers 0 and the thread's queue still ends in the
// quit with its code.
TEST_F(AppServices, AQuitDuringAModuleDownloadEndsTheWaitAndStaysForTheHostsLoop) {
    // The module's source takes the connection and never answers.
    std::string silent;
    const int listener = HostSilentSource(&silent);
    ASSERT_GE(listener, 0);
    HMODULE container = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadPlugInContainer(container, true));
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kGpcSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string source = silent;
    RegSetValueExA(key, "OdeSource", 0, REG_SZ, reinterpret_cast<const BYTE*>(source.c_str()),
                   static_cast<DWORD>(source.size() + 1));
    RegCloseKey(key);
    const std::string pins = std::string(kGpcSettingsKey) + "\\Sections\\PD_mbpdimp";
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, pins.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string digest = TestSha256Hex("module mbpdimp.dll");
    RegSetValueExA(key, "mbpdimp.dll", 0, REG_SZ, reinterpret_cast<const BYTE*>(digest.c_str()),
                   static_cast<DWORD>(digest.size() + 1));
    RegCloseKey(key);
    Entry().SetOdeDownloadParameter(container, nullptr, 3, nullptr);

    PostQuitMessage(7);
    long out = -1;
    EXPECT_EQ(m_mod->InstallMBPrinterDriverOnly(&out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(m_app->GetImportComponent(), nullptr);
    EXPECT_EQ(Count("On-demand section PD_mbpdimp: 0"), 1);
    WPARAM quitCode = 0;
    EXPECT_TRUE(HostTakesQuit(&quitCode));
    EXPECT_EQ(quitCode, 7u);

    // The source goes: the download fails and gives its completion to no wait.
    close(listener);
    Entry().SetOdeDownloadParameter(nullptr, nullptr, 0, nullptr);
    SetGdiPlusFetcher(nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, pins.c_str());
    FreeLibrary(container);
}

// Opening one of the maker's archive documents starts the archive tool only once the tool and
// the two modules it unpacks with are present: each missing one is asked of the plug-in
// container in turn, and the first it cannot deliver ends the open.
TEST_F(AppServices, AnArchiveDocumentStartsItsToolOnlyWhenItsModulesArePresent) {
    HMODULE container = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadPlugInContainer(container, true));
    const std::string folder = m_folder + "/ode";
    HKEY key = nullptr;
    Entry().SetOdeDownloadParameter(container, nullptr, 3, nullptr);
    const std::string archive = m_folder + "/talk.mba";
    std::ofstream(archive) << "archive";
    const std::pair<std::string, std::string> modules[] = {
        {"PD_mbshell", "mbshell.exe"}, {"PD_cnvtmba", "cnvtmba.dll"}, {"PD_mbpacko", "mbpacko.dll"}};

    for (size_t present = 0; present <= std::size(modules); ++present) {
        if (present > 0) {
            // One more section is on the machine, intact.
            const auto& [section, file] = modules[present - 1];
            const std::string bytes = "module " + file;
            std::ofstream(folder + "/" + file, std::ios::binary) << bytes;
            const std::string pins = std::string(kGpcSettingsKey) + "\\Sections\\" + section;
            ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, pins.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                      nullptr),
                      ERROR_SUCCESS);
            const std::string digest = TestSha256Hex(bytes);
            RegSetValueExA(key, file.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(digest.c_str()),
                           static_cast<DWORD>(digest.size() + 1));
            RegCloseKey(key);
        }
        g_svcStarts.clear();
        const bool all = present == std::size(modules);
        EXPECT_EQ(Entry().OpenDocument(archive.c_str(), nullptr, nullptr, 1, 0, 0), all ? 1 : 0) << present;
        EXPECT_EQ(g_svcStarts.size(), all ? 1u : 0u) << present;
        if (!all) {
            EXPECT_GE(Count("On-demand section " + modules[present].first + ": 0"), 1) << present;
        }
    }
    ASSERT_EQ(g_svcStarts.size(), 1u);
    EXPECT_EQ(g_svcStarts[0].program, CDvApp::GetModuleFolder() + "MBSHELL.EXE");
    EXPECT_NE(g_svcStarts[0].commandLine.find(" /a "), std::string::npos);
    EXPECT_NE(g_svcStarts[0].commandLine.find(archive), std::string::npos);

    for (const auto& module : modules) {
        RegDeleteKeyA(HKEY_CURRENT_USER, (std::string(kGpcSettingsKey) + "\\Sections\\" + module.first).c_str());
    }
    Entry().SetOdeDownloadParameter(nullptr, nullptr, 0, nullptr);
    SetGdiPlusFetcher(nullptr);
    FreeLibrary(container);
}

// The compression engine, loading its module, first has the plug-in container make the
// older packer's component present, through the services the application names.
TEST_F(AppServices, TheCompressionEngineAsksForItsComponentThroughTheApplication) {
    EXPECT_NE(PDGetAppServices(), nullptr);
    HMODULE container = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadPlugInContainer(container, false));
    Entry().SetOdeDownloadParameter(container, nullptr, 3, nullptr);
    PDCompressCleanup();

    // A page whose body is worth packing is written back.
    {
        CPDDocument document(m_app);
        CPDPage* page = document.NewPage();
        ASSERT_NE(page, nullptr);
        auto* stroke = new CPDAnnoFreehand();
        PDStrokeRecord record;
        record.penWidth = 2;
        record.count = 1000;
        stroke->SetRecord(record);
        std::vector<POINT> points(1000);
        for (size_t i = 0; i < points.size(); ++i) {
            points[i] = POINT{static_cast<LONG>(i % 16) * 10, static_cast<LONG>(i % 8) * 20};
        }
        stroke->SetPoints(points);
        ASSERT_NE(page->AddObject(stroke, 2, false), 0);
        ASSERT_TRUE(document.SaveWorkingPage());
    }
    EXPECT_GE(Count("On-demand section PD_mbpacko: 0"), 1);

    Entry().SetOdeDownloadParameter(nullptr, nullptr, 0, nullptr);
    SetGdiPlusFetcher(nullptr);
    PDCompressCleanup();
    FreeLibrary(container);
}

// A slide-show key on a page ends with the host told the document's state and the list of
// open documents, in that order, whether or not the page moved.
TEST_F(AppServices, ASlideShowKeyTellsTheHostTheDocumentsStateAndThenTheDocumentList) {
    CPDDocument* document = OpenAs(WriteDocumentFile("keys.kvf", 3), "keys");
    ASSERT_NE(document, nullptr);
    const auto id = static_cast<DWORD_PTR>(document->GetDocumentId());
    for (UINT key : {static_cast<UINT>(VK_HOME), static_cast<UINT>(VK_NEXT)}) {
        SCOPED_TRACE(key);
        CPDPage* page = document->GetCurrentPage();
        ASSERT_NE(page, nullptr);
        m_calls.clear();
        EXPECT_TRUE(page->OnKeyDown(document->GetActiveView(), key, false, 0));
        std::vector<std::pair<int, int>> tail;
        for (const SvcCall& call : m_calls) {
            if (call.type == 1) {
                tail.emplace_back(call.command, static_cast<int>(call.command == 65 ? call.value1 : 0));
            }
        }
        ASSERT_GE(tail.size(), 2u);
        EXPECT_EQ(tail[tail.size() - 2], std::make_pair(65, static_cast<int>(id)));
        EXPECT_EQ(tail.back().first, 69);
    }
    // A key the slide show does not take tells nothing.
    m_calls.clear();
    EXPECT_FALSE(document->GetCurrentPage()->OnKeyDown(document->GetActiveView(), 'A', false, 0));
    EXPECT_EQ(CountCalls(1, 65), 0);
}

// The host's "clear annotations" state answers for anyone's annotation on the shown page,
// as clearing them removes them all: one received from another participant counts.
TEST_F(AppServices, TheClearAnnotationsStateCountsEveryParticipantsAnnotation) {
    const struct {
        const char* name;
        int owner;  // 0 none, 1 the local user, 2 another participant
        long state;
    } cases[] = {{"none", 0, 0}, {"own", 1, 1}, {"received", 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPDDocument* document = OpenAs(WriteDocumentFile(std::string("clear_") + c.name + ".kvf", 2), c.name);
        ASSERT_NE(document, nullptr);
        ASSERT_NE(document->GetCurrentPage(), nullptr);
        if (c.owner != 0) {
            auto* rect = new CPDAnnoRect();
            PDAnnoShapeRecord record;
            record.x2 = 1440;
            record.y2 = 1440;
            rect->SetRecord(record);
            rect->SetOwnerId(c.owner == 1 ? document->GetLocalUser() : document->GetLocalUser() + 7);
            // A received annotation comes with the key its author's viewer gave it.
            if (c.owner == 2) rect->SetKey(0x51);
            if (document->AddObjectToCurrentPage(rect) == 0) {
                delete rect;
                FAIL() << "not added";
            }
        }
        long value = -1;
        Entry().GetAnnotationState(13, &value);
        EXPECT_EQ(value, c.state);
    }
}

// The page draws the view's own objects over a build or animation frame: the page and
// full-screen views' annotation layer of the shown page; other views keep none.
TEST_F(AppServices, AViewsOwnPageObjectsAreTheAnnotationsOfThePageItShows) {
    CPDDocument* document = OpenAs(WriteDocumentFile("marks.kvf", 2), "marks");
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetDisplayPage(), nullptr);
    auto* rect = new CPDAnnoRect();
    PDAnnoShapeRecord record;
    record.x1 = 1440;
    record.y1 = 1440;
    record.x2 = 7200;
    record.y2 = 7200;
    record.penWidth = 200;
    record.color[2] = 0xFF;
    rect->SetRecord(record);
    rect->SetOwnerId(document->GetLocalUser());
    ASSERT_NE(document->AddObjectToCurrentPage(rect), 0u);
    CDvViewBase* page = document->GetActiveView();
    ASSERT_NE(page, nullptr);
    CDvViewBase sorter;
    sorter.m_viewKind = kDvSortViewKind;
    sorter.m_document = document;
    for (CDvViewBase* view : {page, &sorter}) {
        SCOPED_TRACE(view->m_viewKind);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateBitmap(400, 400, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, 400, 400, WHITENESS);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, 12240, 15840, nullptr);
        SetViewportExtEx(dc, 306, 396, nullptr);
        m_app->DrawViewPageObjects(view, &dc);
        SetMapMode(dc, MM_TEXT);
        int blue = 0;
        for (int y = 0; y < 400; y += 2) {
            for (int x = 0; x < 400; x += 2) {
                blue += (GetPixel(dc, x, y) & 0xFFFFFF) == RGB(0, 0, 0xFF);
            }
        }
        EXPECT_EQ(blue > 0, view == page) << blue;
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
}

}  // namespace

namespace {

// The import component's services fetch sections through the plug-in container only while
// the viewer is online; offline a section counts as present without asking. Installing print
// capture asks for the capture module's section before loading it.
TEST_F(AppServices, TheComponentsServicesFetchSectionsOnlyOnline) {
    HMODULE container = nullptr;
    // The sections are unknown to the container: each fetch fails.
    ASSERT_NO_FATAL_FAILURE(LoadPlugInContainer(container, false));
    Entry().SetOdeDownloadParameter(container, nullptr, 3, nullptr);
    IDvAppServices* services = m_app->GetAppServicesTable();
    ASSERT_NE(services, nullptr);
    struct Case {
        int online;
        bool present;
        int asked;
    } const cases[] = {{1, false, 1}, {0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.online);
        m_app->GetContext().m_online = c.online;
        const int before = Count("On-demand section PD_mbpdppta: 0");
        EXPECT_EQ(services->MakeSectionPresent("PD_mbpdppta"), c.present);
        EXPECT_EQ(Count("On-demand section PD_mbpdppta: 0"), before + c.asked);
        const int captureBefore = Count("On-demand section PD_mbpcapnt: 0");
        const int loadsBefore = Count("Load print driver");
        EXPECT_FALSE(services->InstallPrintCapture(1, 2));
        EXPECT_EQ(Count("On-demand section PD_mbpcapnt: 0"), captureBefore + c.asked);
        EXPECT_EQ(Count("Load print driver"), loadsBefore + 1);
    }
    m_app->GetContext().m_online = 1;
    Entry().SetOdeDownloadParameter(nullptr, nullptr, 0, nullptr);
    SetGdiPlusFetcher(nullptr);
    FreeLibrary(container);
}

}  // namespace
