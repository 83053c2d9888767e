// A document's life in the viewer as a host drives it: opening with its checks and
// refusals, tabs and switching, saving, printing, roles, auto-advance and the document
// services.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <cctype>
#include <string>
#include <utility>
#include <cmath>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../document/page_print.h"
#include "../anim/anim_effect.h"
#include "../anim/anim_effect_sequence.h"
#include "../anim/anim_motion.h"
#include "../anim/anim_node.h"
#include "../anim/anim_objects.h"
#include "../anim/anim_sequence.h"
#include "../model/archive.h"
#include "../model/file_header.h"
#include "../model/message_box.h"
#include "../model/module_globals.h"
#include "../model/object_factory.h"
#include "../model/object_types.h"
#include "../model/page_header.h"
#include "../model/page_object_store.h"
#include "../model/resource_module.h"
#include "../share/node.h"
#include "../share/pdu.h"
#include "../share/remote_view.h"
#include "../model/stored_chain.h"
#include "advance_dialog.h"
#include "box_composite.h"
#include "printing_dialog.h"
#include "file_dialogs.h"
#include "save_dialogs.h"
#include "frames.h"
#include "pdf_pages.h"
#include "share_blocks.h"
#include "host_lists.h"
#include "host_services.h"
#include "info_page.h"
#include "two_stage_open.h"
#include "system_dialogs.h"
#include "viewer_host_fixture.h"
#include "../../../platform/wininet/urlmon.h"
#include "../../../platform/wininet/tests/external_server.h"
#include "views.h"

namespace {

struct LifeCall {
    int type;
    int command;
    DWORD_PTR value1;
    DWORD_PTR value2;
};
// Messages the container window heard: (message, wParam, lParam, text at lParam for 1041).
struct LifeMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;
};

std::vector<LifeCall>* g_lifeCalls = nullptr;
std::vector<LifeMessage>* g_lifeMessages = nullptr;

// The texts of the last title-list call-out, copied while they are valid.
std::vector<std::string> g_lifeTitles;
// The page records of (0, 15), copied while they are valid.
std::vector<CDvPageReport> g_lifePageReports;
// The document states the host heard (document id, record).
std::vector<std::pair<DWORD_PTR, PDSlideInfo>> g_lifeStates;

// The documents the document-list call-outs (1, 69) named, copied while they are valid.
std::vector<DWORD> g_lifeListed;

// What the host does when it hears a call-out, after it noted it.
std::function<void(int, int)> g_lifeCallHook;
// What the container does when it hears a message, after it noted it.
std::function<void(UINT)> g_lifeMessageHook;

int RecordLifeCall(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    if (type == 1 && command == 68) {
        g_lifeTitles.clear();
        const auto* const* texts = reinterpret_cast<const char* const*>(value2);
        for (DWORD_PTR index = 0; index < value1; ++index) {
            g_lifeTitles.emplace_back(texts[index]);
        }
    }
    if (type == 0 && command == 15 && value2) {
        g_lifePageReports.push_back(*reinterpret_cast<const CDvPageReport*>(value2));
    }
    if (type == 1 && command == 67) {
        g_lifeTitles = {reinterpret_cast<const char*>(value2)};
    }
    if (type == 1 && command == 65 && value2) {
        g_lifeStates.emplace_back(value1, *reinterpret_cast<const PDSlideInfo*>(value2));
    }
    if (type == 1 && command == 69 && value1) {
        g_lifeListed.push_back(reinterpret_cast<const tagPageInfo*>(value1)->documentId);
    }
    if (g_lifeCalls) {
        g_lifeCalls->push_back({type, command, value1, value2});
    }
    if (g_lifeCallHook) {
        g_lifeCallHook(type, command);
    }
    return 0;
}

LRESULT CALLBACK LifeContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (((message >= 1038 && message <= 1046) || message == WM_COMMAND) && g_lifeMessages) {
        std::string text = message == 1041 && lParam ? reinterpret_cast<const char*>(lParam) : "";
        g_lifeMessages->push_back({message, wParam, lParam, text});
        if (g_lifeMessageHook) {
            g_lifeMessageHook(message);
        }
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeLifeContainer() {
    constexpr char kClass[] = "DocumentLifeContainer";
    WNDCLASSA cls{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), kClass, &cls)) {
        cls.lpfnWndProc = LifeContainerProc;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = kClass;
        RegisterClassA(&cls);
    }
    return CreateWindowExA(0, kClass, "container", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::u16string PageTitle(int index) { return u"Slide " + std::u16string(1, static_cast<char16_t>(u'A' + index)); }

class DocumentLife : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        g_lifeCalls = &m_calls;
        g_lifeMessages = &m_messages;
        SetHostCallOut(RecordLifeCall);
        m_container = MakeLifeContainer();
        m_app->m_hostContainer = m_container;
        m_app->GetContext().m_online = 0;
    }
    void TearDown() override {
        pd::user::setFileDialogHandler(nullptr);
        pd::user::setPrintDialogHandler(nullptr);
        g_lifeCallHook = nullptr;
        g_lifeMessageHook = nullptr;
        g_lifeCalls = nullptr;
        g_lifeMessages = nullptr;
        m_app->m_hostContainer = nullptr;
        DestroyWindow(m_container);
        ViewerAppHost::TearDown();
    }

    // A document file of the given pages, each titled, written by the document model.
    std::string SaveDocumentFile(const std::string& name, int pages) {
        std::string path = m_folder + "/" + name;
        CPDDocument document(m_app);
        for (int index = 0; index < pages; ++index) {
            CPDPage* page = document.NewPage();
            page->SetTitle(PageTitle(index).c_str());
            document.SaveWorkingPage();
        }
        EXPECT_TRUE(document.SaveFile(path.c_str(), 0));
        return path;
    }

    // A page added to the document that plays one click effect of the given length on a box.
    void AddAnimatedPage(CPDDocument& document, int effectMs) {
        CPDPage* page = document.NewPage();
        ASSERT_NE(page, nullptr);
        CPDCompositeObject* box = HostAddBoxComposite(document, *page, 600, 600, 1200, RGB(255, 0, 0));
        auto* sequence = new CPDAnimSequence();
        sequence->SetDocument(&document);
        auto* main = new CPDAnimEffectSequence(sequence);
        main->SetDocument(&document);
        auto* effect = new CPDAnimEffect(main);
        effect->SetDocument(&document);
        AnimEffectRecord record;
        record.target = box->GetKey();
        record.timing.trigger = kAnimTriggerOnClick;
        record.timing.duration = static_cast<DWORD>(effectMs);
        record.nodeCount = 1;
        effect->SetTiming(record);
        auto* node = new CPDAnimBehaviorNode(effect);
        node->SetDocument(&document);
        AnimNodeRecord nodeRecord;
        nodeRecord.kind = static_cast<BYTE>(kPDTypeAnimMotion - kAnimBehaviorTypeBase);
        nodeRecord.timing.duration = static_cast<DWORD>(effectMs);
        node->SetTiming(nodeRecord);
        auto* motion = new CPDAnimMotion();
        motion->SetDocument(&document);
        PDAnimMotionValues by;
        by.byX = 1000;
        motion->SetValues(by);
        node->SetBehavior(motion);
        effect->AddBehaviorNode(node);
        main->AddEffect(effect);
        main->SetEffectCount(1);
        sequence->SetMainSequence(main);
        ASSERT_NE(page->AddObject(sequence, kPDKindAnimation, false), 0);
        page->LinkAnimationSequence();
        page->GetHeader()->m_flags |= kPDPageAnimated;
        document.SaveWorkingPage();
    }

    // A document of the tab list with pages, made the active one.
    // Popup dialogs the viewer has ended so far, as its log tells.
    int EndedDialogs() {
        std::ifstream in(m_folder + "/viewer.log");
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            n += line.find("Close popup dialog hDlg=") != std::string::npos;
        }
        return n;
    }
    CPDDocument* AddTab(int pages) {
        CPDDocument* document = m_app->CreateNamedDocument("", false, "tab", nullptr, true, 0, true);
        for (int index = 0; index < pages; ++index) {
            document->NewPage();
            document->SaveWorkingPage();
        }
        return document;
    }

    int CountCalls(int type, int command) const {
        int count = 0;
        for (const LifeCall& call : m_calls) {
            count += call.type == type && call.command == command;
        }
        return count;
    }
    std::vector<LifeMessage> MessagesOf(UINT message) const {
        std::vector<LifeMessage> found;
        for (const LifeMessage& heard : m_messages) {
            if (heard.message == message) {
                found.push_back(heard);
            }
        }
        return found;
    }

    HWND m_container = nullptr;
    std::vector<LifeCall> m_calls;
    std::vector<LifeMessage> m_messages;
};

TEST_F(DocumentLife, OpeningASavedDocumentOfflineMakesOneActiveTabOnItsFirstPage) {
    std::string path = SaveDocumentFile("talk.kvf", 3);
    m_messages.clear();
    // The host opens it as a meeting client does, through the escape entry of a path list
    // (escape 10 opens rich-media files).
    std::vector<unsigned char> list = {1, 0, 0, 0, static_cast<unsigned char>(path.size()),
                                       static_cast<unsigned char>(path.size() >> 8), 0, 0};
    list.insert(list.end(), path.begin(), path.end());
    long out = -1;
    ASSERT_EQ(m_mod->PDEscapeParameter(12, 0, 0, list.data(), static_cast<unsigned long>(list.size()), &out), 0);
    ASSERT_EQ(m_app->GetDocuments().size(), 1u);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments()[0]);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(m_app->GetActiveDocument(), document);
    EXPECT_EQ(document->GetPageCount(), 3);
    EXPECT_EQ(document->GetCurrentPageNumber(), 0);
    EXPECT_STREQ(document->GetName(), "talk");
    for (CPDBase* view : m_app->GetViews()) {
        EXPECT_EQ(static_cast<CDvViewBase*>(view)->m_document, document);
    }
    std::vector<LifeMessage> paths = MessagesOf(1041);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].wParam, static_cast<WPARAM>(document->GetDocumentId()));
    EXPECT_EQ(paths[0].text, path);
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
    // A second document gets an id of its own.
    ASSERT_EQ(m_mod->GetApp().RouteEvent(0, 0), false);
    EXPECT_EQ(m_app->OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    ASSERT_EQ(m_app->GetDocuments().size(), 2u);
    EXPECT_NE(m_app->GetDocuments()[1]->GetDocumentId(), document->GetDocumentId());
    EXPECT_NE(m_app->GetDocuments()[1]->GetDocumentId(), kDvWhiteboardId);
}

TEST_F(DocumentLife, RefusedFilesShowOneMessageEachAndMakeNoDocument) {
    std::string good = SaveDocumentFile("good.kvf", 1);
    std::vector<unsigned char> bytes = ReadBytes(good);
    ASSERT_GT(bytes.size(), 11u);
    struct Case {
        const char* name;
        // Applied to a copy of a good document file; null: the file is not written.
        void (*change)(std::vector<unsigned char>&);
        UINT message;
    };
    const Case cases[] = {
        {"new.kvf", [](std::vector<unsigned char>& b) { b[4] = 15; }, 30040},
        {"short.kvf", [](std::vector<unsigned char>& b) { b.push_back(0); }, 30042},
        {"other.kvf", [](std::vector<unsigned char>& b) { b[3] = 'X'; }, 30041},
        {"tiny.kvf", [](std::vector<unsigned char>& b) { b.resize(3); }, 30041},
        {"cut.kvf", [](std::vector<unsigned char>& b) { b.resize(9); }, 30042},
        {"missing.kvf", nullptr, 30006},
        {"a-name-longer-than-a-document-keeps", nullptr, 30006},
        {"SETUP.EXE", [](std::vector<unsigned char>&) {}, 11775},
        {"tool.Msi", [](std::vector<unsigned char>&) {}, 11775},
        {"clip.rm", [](std::vector<unsigned char>&) {}, 30029},
        {"noextension", [](std::vector<unsigned char>&) {}, 11772},
        {"photo.jpg", [](std::vector<unsigned char>&) {}, 30036},
        {"record.wdf", [](std::vector<unsigned char>&) {}, 30019},
    };
    for (const Case& c : cases) {
        std::string path = m_folder + "/" + c.name;
        if (std::string(c.name).starts_with("a-name-longer")) {
            path = m_folder + "/" + std::string(MAX_PATH, 'd') + ".kvf";
        }
        if (c.change) {
            std::vector<unsigned char> copy = bytes;
            c.change(copy);
            WriteBytes(path, copy);
        }
        m_calls.clear();
        pd::user::takeMessageBoxRecords();
        std::string trace = "Message " + std::to_string(c.message);
        int before = Count(trace);
        EXPECT_EQ(m_app->OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 0) << c.name;
        EXPECT_TRUE(m_app->GetDocuments().empty()) << c.name;
        std::vector<pd::user::MessageBoxRecord> boxes = pd::user::takeMessageBoxRecords();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_TRUE(boxes[0].flags & MB_ICONEXCLAMATION) << c.name;
        EXPECT_EQ(Count(trace), before + 1) << c.name;
        EXPECT_EQ(CountCalls(4, 121), c.message == 11772 ? 1 : 0) << c.name;
    }
    EXPECT_EQ(m_app->GetActiveDocument(), m_app->GetWhiteboard());
}

// A document whose header checks out but whose first page's table references do not end
// its page header, in either form the viewer writes: the page-header reader refuses it with
// its own message, and that is the only one the host's open shows, also to an attendee
// without import rights, whose open first has the file examined on trial.
TEST_F(DocumentLife, APageHeaderThatRefusesTheDocumentIsItsOnlyMessage) {
    char expected[kPDMessageTextSize] = {};
    ASSERT_GT(PDResource::LoadString(kPDTableRefMismatchMessage, expected, sizeof expected), 0);
    struct Case {
        const char* name;
        int option;
        BYTE mode;
    };
    const Case cases[] = {{"latest.kvf", 0, kPDModeLatest}, {"early.kvf", kPDSaveEarlyFormat, kPDModeEarly}};
    for (const Case& c : cases) {
        const std::string path = m_folder + "/" + c.name;
        {
            CPDDocument source(m_app);
            CPDPage* page = source.NewPage();
            ASSERT_NE(page, nullptr);
            page->SetTitle(PageTitle(0).c_str());
            source.SaveWorkingPage();
            ASSERT_TRUE(source.SaveFile(path.c_str(), c.option));
        }
        std::vector<unsigned char> bytes = ReadBytes(path);
        // Where the first page's header stands, as the document model reads it.
        int start = 0;
        int refSlot = 0;
        WORD headerSize = 0;
        {
            CPDDocument scratch(m_app);
            CPDMemArchive archive(bytes.data(), static_cast<int>(bytes.size()), false);
            CPDFileHeader file;
            ASSERT_TRUE(file.Read(archive, &scratch)) << c.name;
            start = file.m_dataOffset;
            ASSERT_GT(start, 0) << c.name;
            archive.Seek(kPDSeekBegin, start);
            CPDPageHeader page;
            ASSERT_TRUE(page.Read(archive, &scratch, c.mode)) << c.name;
            headerSize = page.m_headerSize;
            // The reference count and offset come just before the next-header slot.
            refSlot = start + page.m_nextSlot - 4;
            ASSERT_GT(refSlot, start) << c.name;
        }
        // Three references whose offset leaves 8 bytes to the header's end, not 6.
        const WORD refOffset = static_cast<WORD>(headerSize - 8);
        bytes[static_cast<size_t>(refSlot)] = 3;
        bytes[static_cast<size_t>(refSlot) + 1] = 0;
        bytes[static_cast<size_t>(refSlot) + 2] = static_cast<unsigned char>(refOffset & 0xFF);
        bytes[static_cast<size_t>(refSlot) + 3] = static_cast<unsigned char>(refOffset >> 8);
        WriteBytes(path, bytes);
        ASSERT_EQ(CDvApp::CheckDocumentFile(path.c_str()), 0) << c.name;

        for (int importAllowed : {1, 0}) {
            m_app->m_attendeeImport = importAllowed;
            pd::user::takeMessageBoxRecords();
            const int damaged = Count("Message 30042");
            EXPECT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 0)
                << c.name << " " << importAllowed;
            EXPECT_TRUE(m_app->GetDocuments().empty()) << c.name << " " << importAllowed;
            const std::vector<pd::user::MessageBoxRecord> boxes = pd::user::takeMessageBoxRecords();
            ASSERT_EQ(boxes.size(), 1u) << c.name << " " << importAllowed;
            EXPECT_EQ(boxes[0].text, expected) << c.name << " " << importAllowed;
            EXPECT_TRUE(boxes[0].flags & MB_ICONEXCLAMATION) << c.name << " " << importAllowed;
            EXPECT_EQ(Count("Message 30042"), damaged) << c.name << " " << importAllowed;
        }
    }
    EXPECT_EQ(m_app->GetActiveDocument(), m_app->GetWhiteboard());
}

TEST_F(DocumentLife, DocumentAndJpegChecksReadTheFirstBytes) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        int document;
        int jpeg;
    };
    // Magic, version 14, header size, stored length 11.
    std::vector<unsigned char> head = {'O', 'P', 'D', 'F', 14, 64, 0, 11, 0, 0, 0};
    const Case cases[] = {
        {"head", head, 0, 1},
        {"jpeg", {0xFF, 0xD8, 0xFF}, 1, 0},
        {"jpeg end", {0xFF, 0xD9}, 1, 1},
        {"one byte", {0xFF}, 1, 1},
        {"empty", {}, 1, 1},
        {"magic only", {'O', 'P', 'D', 'F'}, 3, 1},
        {"version 15", {'O', 'P', 'D', 'F', 15}, 2, 1},
        {"ten bytes", {'O', 'P', 'D', 'F', 14, 64, 0, 10, 0, 0}, 3, 1},
    };
    for (const Case& c : cases) {
        std::string path = m_folder + "/check";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(CDvApp::CheckDocumentFile(path.c_str()), c.document) << c.name;
        EXPECT_EQ(CDvApp::CheckJpegFile(path.c_str()), c.jpeg) << c.name;
    }
    std::string missing = m_folder + "/none";
    EXPECT_EQ(CDvApp::CheckDocumentFile(missing.c_str()), 255);
    EXPECT_EQ(CDvApp::CheckJpegFile(missing.c_str()), 255);
    // The stored length counts against the real one: one byte more is damaged.
    std::vector<unsigned char> longer = head;
    longer.push_back(0);
    WriteBytes(missing, longer);
    EXPECT_EQ(CDvApp::CheckDocumentFile(missing.c_str()), 3);
}

TEST_F(DocumentLife, RichMediaFilesKeepToTheSizeBudget) {
    m_app->RegisterComponentType({".swf", true, 50});
    m_app->RegisterComponentType({"mov", false, 0});
    // The paths of the documents the opens made of rich-media files.
    std::vector<std::string> imported;
    auto collect = [&] {
        imported.clear();
        for (CPDDocBase* document : m_app->m_documents) {
            if (document != m_app->GetWhiteboard() && document->m_path[0] != '\0') {
                imported.push_back(document->m_path);
            }
        }
    };
    std::string big = m_folder + "/film.swf";
    {
        std::ofstream out(big, std::ios::binary);
        out.seekp(20 * (1 << 20) - 1);
        out.put('\0');
    }
    std::string copy = m_folder + "/elsewhere.swf";
    m_app->m_presenter = 1;
    struct Case {
        int budget;
        const char* source;
        int result;
        UINT message;
    };
    const Case cases[] = {
        {9, nullptr, 0, 30034},
        {10, nullptr, 1, 0},
        {9, copy.c_str(), 1, 0},
        {9, big.c_str(), 0, 30034},
        {-1, nullptr, 0, 30029},
    };
    for (const Case& c : cases) {
        m_app->m_richMediaBudget = c.budget;
        m_app->CloseAllDocuments();
        pd::user::takeMessageBoxRecords();
        int before = c.message ? Count("Message " + std::to_string(c.message)) : 0;
        EXPECT_EQ(m_app->OpenDocument(big.c_str(), nullptr, c.source, 1, 0, 0), c.result) << c.budget;
        collect();
        EXPECT_EQ(imported.size(), static_cast<size_t>(c.result)) << c.budget;
        if (c.result && imported.size() == 1) {
            EXPECT_EQ(imported[0], big) << c.budget;
        }
        EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), c.message ? 1u : 0u) << c.budget;
        if (c.message) {
            EXPECT_EQ(Count("Message " + std::to_string(c.message)), before + 1) << c.budget;
        }
    }
    // An attendee without the import permission, and a type not allowed, are refused.
    m_app->m_richMediaBudget = 100;
    m_app->m_presenter = 0;
    m_app->m_attendeeImport = 0;
    m_app->CloseAllDocuments();
    EXPECT_EQ(m_app->OpenDocument(big.c_str(), nullptr, nullptr, 1, 0, 0), 0);
    m_app->m_presenter = 1;
    std::string movie = m_folder + "/clip.MOV";
    WriteBytes(movie, {1, 2, 3});
    EXPECT_EQ(m_app->OpenDocument(movie.c_str(), nullptr, nullptr, 1, 0, 0), 0);
    collect();
    EXPECT_TRUE(imported.empty());
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 2u);
}

TEST_F(DocumentLife, ArchiveToolCommandQuotesPathsWithSpaces) {
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(4660));
    EXPECT_EQ(CDvApp::MakeArchiveToolCommand("C:\\v\\MBSHELL.EXE", window, "C:\\My Docs\\a.mba"),
              "C:\\v\\MBSHELL.EXE /a 4660 \"C:\\My Docs\\a.mba\"");
    EXPECT_EQ(CDvApp::MakeArchiveToolCommand("C:\\v\\MBSHELL.EXE", window, "C:\\docs\\a.mba"),
              "C:\\v\\MBSHELL.EXE /a 4660 C:\\docs\\a.mba");
}

TEST_F(DocumentLife, ClosingTheLastActiveTabShowsTheWhiteboard) {
    CPDDocument* document = AddTab(1);
    ASSERT_EQ(m_app->GetActiveDocument(), document);
    auto id = static_cast<DWORD>(document->GetDocumentId());
    m_calls.clear();
    EXPECT_TRUE(m_app->ClearDocument(0, true));
    EXPECT_EQ(m_app->GetActiveDocument(), m_app->GetWhiteboard());
    EXPECT_EQ(m_app->GetWhiteboard()->GetDocumentId(), kDvWhiteboardId);
    for (CPDBase* view : m_app->GetViews()) {
        EXPECT_EQ(static_cast<CDvViewBase*>(view)->m_document, m_app->GetWhiteboard());
    }
    std::vector<LifeCall> closing;
    for (const LifeCall& call : m_calls) {
        if (call.type == 0 && (call.command == 11 || call.command == 16)) {
            closing.push_back(call);
        }
    }
    ASSERT_EQ(closing.size(), 2u);
    EXPECT_EQ(closing[0].command, 11);
    EXPECT_EQ(closing[0].value1, id);
    EXPECT_EQ(closing[1].command, 16);
    EXPECT_EQ(closing[1].value1, 0u);
    EXPECT_FALSE(m_app->ClearDocument(id, true));
}

TEST_F(DocumentLife, VisibilityModeCountsTheSharedTabs) {
    m_app->m_presenter = 1;
    CPDDocument* first = AddTab(1);
    CPDDocument* second = AddTab(1);
    m_messages.clear();
    long out = 0;
    ASSERT_EQ(m_mod->PDEscapeParameter(3, 1, 0, nullptr, 0, &out), 0);
    EXPECT_EQ(m_app->m_sharedDocumentCount, 2);
    std::vector<LifeMessage> counts = MessagesOf(1044);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].lParam, 2);

    // A tab added past the shared ones comes disabled for a non-panelist.
    m_calls.clear();
    m_messages.clear();
    CPDDocument* third = m_app->CreateNamedDocument("", false, "third", nullptr, true, 0, false);
    EXPECT_FALSE(third->State().m_enabled);
    EXPECT_TRUE(first->State().m_enabled && second->State().m_enabled);
    ASSERT_EQ(CountCalls(0, 201), 1);
    // The host hears the state under the id it was told of the new document: disabled, which
    // hides it too.
    std::vector<LifeMessage> told = MessagesOf(1041);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].wParam, static_cast<WPARAM>(third->GetDocumentId()));
    for (const LifeCall& call : m_calls) {
        if (call.type == 0 && call.command == 201) {
            EXPECT_EQ(call.value1, static_cast<DWORD_PTR>(told[0].wParam));
            EXPECT_EQ(call.value2, 0u);
        }
    }

    // Closing the first shared tab makes one fewer shared.
    m_messages.clear();
    EXPECT_TRUE(m_app->ClearDocument(static_cast<DWORD>(first->GetDocumentId()), true));
    EXPECT_EQ(m_app->m_sharedDocumentCount, 1);
    counts = MessagesOf(1044);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].lParam, 1);
    // Closing a tab past the shared ones leaves the count.
    EXPECT_TRUE(m_app->ClearDocument(static_cast<DWORD>(third->GetDocumentId()), true));
    EXPECT_EQ(m_app->m_sharedDocumentCount, 1);

    // A panelist does not see the shared tabs; a later tab stays enabled.
    ASSERT_EQ(m_mod->PDEscapeParameter(4, 1, 0, nullptr, 0, &out), 0);
    EXPECT_FALSE(second->State().m_visible);
    CPDDocument* fourth = m_app->CreateNamedDocument("", false, "fourth", nullptr, true, 0, false);
    EXPECT_TRUE(fourth->State().m_enabled);
    // Off: every tab is visible and enabled again.
    ASSERT_EQ(m_mod->PDEscapeParameter(3, 0, 0, nullptr, 0, &out), 0);
    EXPECT_TRUE(second->State().m_visible && second->State().m_enabled);
}

// The user at the system's save dialog: types a path and picks a file type, or cancels
// when there is no path to type.
std::string g_savePath;
int g_saveFilter = 1;
int g_saveDialogs = 0;
// What the last save dialog offered: the file name and its flags.
std::string g_saveOffered;
DWORD g_saveFlags = 0;

BOOL ChooseSavePath(HWND, bool open, OPENFILENAMEA& record) {
    if (open) {
        return FALSE;
    }
    ++g_saveDialogs;
    g_saveOffered = record.lpstrFile;
    g_saveFlags = record.Flags;
    if (g_savePath.empty()) {
        return FALSE;
    }
    std::snprintf(record.lpstrFile, record.nMaxFile, "%s", g_savePath.c_str());
    record.nFilterIndex = static_cast<DWORD>(g_saveFilter);
    return TRUE;
}

TEST_F(DocumentLife, SaveAsWritesADocumentThatOpensEqual) {
    std::string original = SaveDocumentFile("talk.kvf", 2);
    ASSERT_EQ(m_app->OpenDocument(original.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    auto id = static_cast<DWORD>(document->GetDocumentId());
    document->m_changed = 1;
    pd::user::setFileDialogHandler(ChooseSavePath);
    g_savePath = m_folder + "/notes";
    g_saveFilter = 1;
    g_saveDialogs = 0;
    m_messages.clear();
    int loop = CDvApp::EnterModuleLoop();
    CDvApp::ExitModuleLoop();
    // The save-as command of the viewer's window saves the active document.
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventSaveAs, 0);
    EXPECT_EQ(g_saveDialogs, 1);
    // The dialog offers the document's name, asks before overwriting and hides read-only.
    EXPECT_EQ(g_saveOffered, std::string(document->GetName()) + ".kvf");
    EXPECT_EQ(g_saveFlags & (OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY), static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY));
    EXPECT_EQ(CDvApp::EnterModuleLoop(), loop);
    CDvApp::ExitModuleLoop();
    std::string saved = m_folder + "/notes.kvf";
    EXPECT_STREQ(document->m_path, saved.c_str());
    EXPECT_EQ(document->m_changed, 0);
    std::vector<LifeMessage> paths = MessagesOf(1041);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].wParam, id);
    EXPECT_EQ(paths[0].text, saved);

    // The saved file opens with the same pages and titles.
    ASSERT_EQ(m_app->OpenDocument(saved.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    auto* reopened = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(reopened, nullptr);
    ASSERT_NE(reopened, document);
    ASSERT_EQ(reopened->GetPageCount(), 2);
    for (int index = 0; index < 2; ++index) {
        CPDPage* page = reopened->GetPage(static_cast<unsigned>(index), 0);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->GetTitle(), nullptr);
        EXPECT_EQ(std::u16string(page->GetTitle()), PageTitle(index));
    }

    // A name already ending in the extension keeps it; a folder that does not exist fails.
    g_savePath = m_folder + "/again.KVF";
    EXPECT_TRUE(m_app->SaveDocumentAs(id));
    EXPECT_STREQ(document->m_path, g_savePath.c_str());
    pd::user::takeMessageBoxRecords();
    int failures = Count("Message 30003");
    g_savePath = m_folder + "/no/such/folder/notes";
    EXPECT_FALSE(m_app->SaveDocumentAs(id));
    EXPECT_EQ(document->m_path[0], '\0');
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
    EXPECT_EQ(Count("Message 30003"), failures + 1);
    // Cancelled: nothing written, no message; the whiteboard is never saved.
    g_savePath.clear();
    EXPECT_FALSE(m_app->SaveDocumentAs(id));
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
    int dialogs = g_saveDialogs;
    EXPECT_FALSE(m_app->SaveDocumentAs(kDvWhiteboardId));
    EXPECT_EQ(g_saveDialogs, dialogs);

    // Saving the active document without a path asks for one.
    ASSERT_EQ(m_app->GetActiveDocument(), reopened);
    reopened->m_path[0] = '\0';
    g_savePath = m_folder + "/third";
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventSave, 0);
    EXPECT_EQ(g_saveDialogs, dialogs + 1);
    EXPECT_STREQ(reopened->m_path, (m_folder + "/third.kvf").c_str());
    EXPECT_EQ(CDvApp::CheckDocumentFile(reopened->m_path), 0);
}

// Command 20000 is the host's: whether it reaches the page view as a window command or as an
// event with a value, the host's window gets it once, and the viewer's queue runs dry.
TEST_F(DocumentLife, CommandTwentyThousandGoesToTheHostsWindowOnce) {
    AddTab(1);
    CDvViewBase* page = m_app->GetPageView();
    ASSERT_NE(page->m_hWnd, nullptr);
    auto commandsHeard = [&] {
        std::vector<LPARAM> heard;
        for (const LifeMessage& message : m_messages) {
            if (message.message == WM_COMMAND && LOWORD(message.wParam) == 20000) {
                heard.push_back(message.lParam);
            }
        }
        return heard;
    };
    struct Case {
        const char* name;
        std::function<void()> send;
        LPARAM value;
    };
    const Case cases[] = {
        {"the page view's window command", [&] { SendMessageA(page->m_hWnd, WM_COMMAND, 20000, 0); }, 0},
        {"the viewer window's command", [&] { SendMessageA(m_mod->GetHWnd(), WM_COMMAND, 20000, 0); }, 0},
        {"an event with a value", [&] { page->RouteEvent(20000, 0x4D2); }, 0x4D2},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        c.send();
        // A command that came back to the viewer would be posted again on every turn: the
        // messages are taken a bounded number of times.
        MSG message{};
        for (int turn = 0; turn < 200 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++turn) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        MSG left{};
        EXPECT_FALSE(PeekMessageA(&left, m_mod->GetHWnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) << c.name;
        EXPECT_EQ(commandsHeard(), std::vector<LPARAM>{c.value}) << c.name;
    }
}

TEST_F(DocumentLife, ConfirmSaveBeforeCloseAsksOnlyARoleThatMaySave) {
    CPDDocument* document = AddTab(1);
    document->m_changed = 1;
    auto id = static_cast<DWORD>(document->GetDocumentId());
    m_app->m_presenter = 0;
    PDSetPrivilege(0, kPDPrivilegeAll, 0);
    DWORD asked = 0;
    EXPECT_TRUE(m_app->ConfirmSaveBeforeClose(&asked));
    EXPECT_EQ(asked, id);
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());

    PDSetPrivilege(0, kPDPrivilegeOpen | kPDPrivilegeSave, 1);
    pd::user::setFileDialogHandler(ChooseSavePath);
    g_saveFilter = 1;
    struct Case {
        int answer;
        // The save dialog's path; empty cancels it.
        std::string path;
        bool result;
    };
    const Case cases[] = {
        {IDYES, m_folder + "/kept", true},
        {IDYES, "", false},
        {IDNO, "", true},
        {IDCANCEL, "", false},
    };
    for (const Case& c : cases) {
        document->m_changed = 1;
        document->m_path[0] = '\0';
        g_savePath = c.path;
        pd::user::scriptMessageBoxAnswers({c.answer});
        EXPECT_EQ(m_app->ConfirmSaveBeforeClose(&asked), c.result) << c.answer << " " << c.path;
        std::vector<pd::user::MessageBoxRecord> boxes = pd::user::takeMessageBoxRecords();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONEXCLAMATION));
        EXPECT_NE(boxes[0].text.find("tab"), std::string::npos);
    }
    // A saved, unchanged document closes without a question.
    document->m_changed = 0;
    std::snprintf(document->m_path, sizeof document->m_path, "%s", (m_folder + "/kept.kvf").c_str());
    EXPECT_TRUE(m_app->ConfirmSaveBeforeClose(&asked));
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
    DWORD unknown = 0x7777;
    EXPECT_FALSE(m_app->ConfirmSaveBeforeClose(&unknown));
}

TEST(DocumentLifeMapping, PagesArePlacedOnThePrinter) {
    CDvPrintDevice device{5100, 6600, 100, 100, 4850, 6400};
    CDvPrintMapping fitted = CDvApp::ComputePrintMapping(12240, 15840, device, false);
    // Margins of 150 on both sides of the width: the page fills 4800 of it.
    EXPECT_EQ(fitted.originX, 50);
    EXPECT_EQ(fitted.extentX, 4800);
    EXPECT_EQ(fitted.extentY, 6212);
    EXPECT_EQ(fitted.originY, 94);
    // With equal unprintable edges the page sits with equal left and right margins.
    CDvPrintDevice even{5100, 6600, 150, 100, 4800, 6400};
    CDvPrintMapping centred = CDvApp::ComputePrintMapping(12240, 15840, even, false);
    int left = centred.originX + even.offsetX;
    EXPECT_EQ(left, even.physicalWidth - left - centred.extentX);
    // Remote printing fits the physical page less its offsets.
    CDvPrintMapping remote = CDvApp::ComputePrintMapping(12240, 15840, device, true);
    EXPECT_EQ(remote.extentX, 4900);
    EXPECT_EQ(remote.extentY, 6341);
    EXPECT_EQ(remote.originX, 100);
    EXPECT_EQ(remote.originY, 129);
    // A landscape page on the same device fits the width.
    CDvPrintMapping wide = CDvApp::ComputePrintMapping(15840, 12240, device, false);
    EXPECT_EQ(wide.extentX, 4800);
    EXPECT_EQ(wide.extentY, 3709);
    // No page size or no printable area: nothing.
    CDvPrintMapping none = CDvApp::ComputePrintMapping(0, 15840, device, false);
    EXPECT_EQ(none.extentX, 0);
    CDvPrintDevice full{100, 100, 60, 60, 0, 0};
    EXPECT_EQ(CDvApp::ComputePrintMapping(10, 10, full, true).extentX, 0);

    EXPECT_TRUE(CDvApp::IsCapturePrinter("Orvane Document Loader"));
    EXPECT_TRUE(CDvApp::IsCapturePrinter("Marrowby Document Loader (copy 2)"));
    EXPECT_FALSE(CDvApp::IsCapturePrinter("My Orvane Document Loader"));
    EXPECT_FALSE(CDvApp::IsCapturePrinter("Orvane Document"));
    EXPECT_FALSE(CDvApp::IsCapturePrinter(nullptr));
}

std::string g_printer;
std::string g_printOutput;

// The user at the system's print dialog chooses the printer g_printer, all pages.
BOOL ChoosePrinter(HWND, PRINTDLGA& record) {
    HostPrintChoice choice;
    choice.printer = g_printer;
    choice.output = g_printOutput;
    return HostAnswerPrintDialog(record, choice);
}

TEST_F(DocumentLife, PrintingRefusesTheCapturePrinterAndPrintsEveryPageElsewhere) {
    std::string path = SaveDocumentFile("print.kvf", 3);
    ASSERT_EQ(m_app->OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    CPDMod::IsRemotePrinting(true);
    pd::user::setPrintDialogHandler(ChoosePrinter);
    struct Case {
        const char* printer;
        bool refused;
    };
    const Case cases[] = {{"Orvane Document Loader", true}, {"Marrowby Document Loader", true}, {"Office", false}};
    for (const Case& c : cases) {
        g_printer = c.printer;
        g_printOutput = m_folder + "/out.pdf";
        std::filesystem::remove(g_printOutput);
        pd::user::takeMessageBoxRecords();
        int refusals = Count("Message 11766");
        // The host's print command reaches the viewer's window as a menu command does.
        SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventPrint, 0);
        EXPECT_EQ(Count("Message 11766"), refusals + (c.refused ? 1 : 0)) << c.printer;
        EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), c.refused ? 1u : 0u) << c.printer;
        EXPECT_EQ(std::filesystem::exists(g_printOutput), !c.refused) << c.printer;
    }
    // An independent reader counts the printed pages.
    EXPECT_EQ(PdfPageCount(g_printOutput), 3);
}

TEST_F(DocumentLife, RolesReportOnlyChanges) {
    CPDDocument* document = AddTab(2);
    CPDApp& entry = m_mod->GetApp();
    m_calls.clear();
    entry.SetPresenter(1);
    entry.SetPresenter(1);
    EXPECT_EQ(CountCalls(1, 65), 1);

    // Equal masks are no news.
    entry.SetSessionCtrlInfo(0x3, 0x300);
    m_calls.clear();
    entry.SetSessionCtrlInfo(0x3, 0x300);
    EXPECT_EQ(CountCalls(1, 65), 0);

    // Taking a viewing right from attendees makes the presenter announce the page again.
    char idText[32] = {};
    std::snprintf(idText, sizeof idText, "of document %x", static_cast<unsigned>(document->GetDocumentId()));
    int announced = Count(idText);
    entry.SetSessionCtrlInfo(0x3, 0x100);
    EXPECT_EQ(Count(idText), announced + 1);
    entry.SetSessionCtrlInfo(0x3, 0x101);
    EXPECT_EQ(Count(idText), announced + 1);

    // The import permission follows the grant and revoke bits.
    entry.SetSessionCtrlInfo(0x3, 0x80000);
    EXPECT_EQ(m_app->m_attendeeImport, 0);
    entry.SetSessionCtrlInfo(0x3, 0x40000);
    EXPECT_EQ(m_app->m_attendeeImport, 1);
    entry.SetSessionCtrlInfo(0x3, 0x1);
    EXPECT_EQ(m_app->m_attendeeImport, 1);

    // A new document gives the presenter every privilege again; the attendees keep theirs.
    CPDDocument fresh(m_app);
    EXPECT_EQ(PDGetPrivilegeMask(1), kPDPrivilegeAll);
    EXPECT_EQ(PDGetPrivilegeMask(0), 0x1u);
}

TEST_F(DocumentLife, ApplicationKindsSetStateAndMode) {
    struct Case {
        int kind;
        int state;
        int mode;
    };
    m_app->GetContext().m_state = 3;
    m_app->GetContext().m_presentationMode = 0;
    const Case cases[] = {{1, 1, 1}, {5, 1, 1}, {2, 2, 2}, {3, 3, 0}, {4, 3, 0}};
    for (const Case& c : cases) {
        m_app->SetApplicationKind(c.kind);
        EXPECT_EQ(m_app->GetApplicationKind(), c.kind);
        EXPECT_EQ(m_app->GetContext().m_state, c.state) << c.kind;
        EXPECT_EQ(m_app->GetContext().m_presentationMode, c.mode) << c.kind;
    }
}

TEST_F(DocumentLife, AutoAdvanceWaitsForTheLongerOfPageAndPeriod) {
    EXPECT_EQ(CDvApp::AdvanceSeconds(5, 7500), 8);
    EXPECT_EQ(CDvApp::AdvanceSeconds(5, 4000), 5);
    EXPECT_EQ(CDvApp::AdvanceSeconds(5, 0), 5);
    EXPECT_EQ(CDvApp::AdvanceSeconds(0, 999), 1);

    CPDDocument* advancing = AddTab(2);
    CPDDocument* other = AddTab(2);
    m_app->SetAdvanceDocument(static_cast<DWORD>(advancing->GetDocumentId()));
    m_app->GetAdvanceState().remaining = 1;
    m_app->UpdateAutoAdvance(other, 0, 0);
    EXPECT_EQ(m_app->GetAdvanceState().remaining, 1);
    m_app->RaiseAutoAdvanceDelay(advancing, 6);
    EXPECT_EQ(m_app->GetAdvanceState().remaining, 6);
    m_app->RaiseAutoAdvanceDelay(advancing, 2);
    EXPECT_EQ(m_app->GetAdvanceState().remaining, 6);

    // The next page wraps after the last.
    advancing->LoadPage(1, false);
    m_app->AdvanceToNextPage(advancing);
    EXPECT_EQ(advancing->GetCurrentPageNumber(), 0);
    m_app->AdvanceToNextPage(advancing);
    EXPECT_EQ(advancing->GetCurrentPageNumber(), 1);

    // An attendee's running state is not shared; a stopped one and the presenter's are.
    m_app->m_presenter = 0;
    m_app->SetSnapshotReason(0);
    m_app->ShareAdvanceState(1, 9, 1);
    EXPECT_EQ(m_app->GetSnapshotReason(), 0);
    EXPECT_EQ(m_app->GetSharedAdvance().seconds, 0);
    m_app->ShareAdvanceState(0, 4, 0);
    EXPECT_EQ(m_app->GetSnapshotReason(), 2);
    EXPECT_EQ(m_app->GetSharedAdvance().seconds, 4);
    m_app->m_presenter = 1;
    m_app->ShareAdvanceState(1, 9, 1);
    EXPECT_EQ(m_app->GetSharedAdvance().running, 1u);
    EXPECT_EQ(m_app->GetSharedAdvance().seconds, 9);
    EXPECT_EQ(m_app->GetSharedAdvance().documentId, static_cast<DWORD>(advancing->GetDocumentId()));
    // Nothing while a two-stage open is pending.
    m_app->m_twoStagePending = 1;
    m_app->ShareAdvanceState(0, 3, 0);
    EXPECT_EQ(m_app->GetSharedAdvance().seconds, 9);
    m_app->m_twoStagePending = 0;

    // Becoming presenter with the dialog active stops the advance and tells the host.
    m_app->m_presenter = 0;
    m_app->GetContext().m_presenter = 0;
    m_app->GetAdvanceState().active = true;
    m_calls.clear();
    m_mod->GetApp().SetPresenter(1);
    EXPECT_EQ(CountCalls(0, 14), 1);
    EXPECT_FALSE(m_app->GetAdvanceState().active);
    EXPECT_EQ(m_app->GetAdvanceDocument(), 0u);
    EXPECT_EQ(m_app->GetSharedAdvance().running, 0u);
}

// The one-second timer turns the page and counts again from the longer of the period and the
// page's own play time: the page turned to plays one click effect of 1.5 s, and with the 6 s
// its end is given it shows 7.5 s, so the page waits 7.5 + 1, 8 whole seconds, not the 5 s
// period. The page after it has no animation and waits the period.
TEST_F(DocumentLife, TheTimedPageTurnWaitsForTheAnimationOfThePageTurnedTo) {
    constexpr int kEffectMs = 1500;
    constexpr int kAfterLastMs = 6000;
    constexpr int kPeriod = 5;
    const int pageSeconds = (kEffectMs + kAfterLastMs) / 1000 + 1;
    ASSERT_EQ(pageSeconds, 8);
    CPDDocument* advancing = AddTab(1);
    ASSERT_NO_FATAL_FAILURE(AddAnimatedPage(*advancing, kEffectMs));
    m_app->SetActiveDocument(advancing);
    ASSERT_NE(advancing->LoadPage(0, false), nullptr);
    m_app->m_presenter = 1;
    m_app->SetAdvanceDocument(static_cast<DWORD>(advancing->GetDocumentId()));
    CDvAdvanceState& state = m_app->GetAdvanceState();
    state.running = true;
    state.repeat = true;
    state.period = kPeriod;
    state.remaining = 1;
    CDvViewBase* view = m_app->GetPageView();
    ASSERT_NE(view, nullptr);
    SendMessageA(view->m_hWnd, WM_TIMER, 2, 0);
    ASSERT_EQ(advancing->GetCurrentPageNumber(), 1);
    EXPECT_EQ(state.remaining, pageSeconds);
    // With animations off the page has no time of its own.
    advancing->SetAnimationsOn(false);
    state.remaining = 1;
    SendMessageA(view->m_hWnd, WM_TIMER, 2, 0);
    ASSERT_EQ(advancing->GetCurrentPageNumber(), 0);
    state.remaining = 1;
    SendMessageA(view->m_hWnd, WM_TIMER, 2, 0);
    ASSERT_EQ(advancing->GetCurrentPageNumber(), 1);
    EXPECT_EQ(state.remaining, kPeriod);
    advancing->SetAnimationsOn(true);
    // From the last page it wraps to the first, which has no animation: the period.
    state.remaining = 1;
    SendMessageA(view->m_hWnd, WM_TIMER, 2, 0);
    ASSERT_EQ(advancing->GetCurrentPageNumber(), 0);
    EXPECT_EQ(state.remaining, kPeriod);
    state.running = false;
    state.repeat = false;
    m_app->SetAdvanceDocument(0);
}

std::vector<unsigned char> KnownList(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<unsigned char> bytes;
    auto put = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        }
    };
    put(static_cast<uint32_t>(entries.size()));
    for (const auto& [name, folder] : entries) {
        put(static_cast<uint32_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        put(static_cast<uint32_t>(folder.size()));
        bytes.insert(bytes.end(), folder.begin(), folder.end());
    }
    return bytes;
}

TEST_F(DocumentLife, KnownDocumentFilesAreCheckedAgainstTheirData) {
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        long result;
        std::vector<std::string> paths;
    };
    std::vector<unsigned char> pastEnd = KnownList({{"a.kvf", "C:\\d"}});
    pastEnd.pop_back();
    std::vector<unsigned char> hugeCount = KnownList({{"a.kvf", "C:\\d"}});
    hugeCount[3] = 0x40;
    std::vector<unsigned char> hugeName = KnownList({{"a.kvf", "C:\\d"}});
    hugeName[7] = 0xFF;
    std::string longest(254, 'n');
    const Case cases[] = {
        {"two", KnownList({{"a.kvf", "C:\\docs"}, {"b.kvf", "D:\\x"}}), 1, {"C:\\docs\\a.kvf", "D:\\x\\b.kvf"}},
        {"none", KnownList({}), 1, {}},
        {"past the end", pastEnd, 0, {}},
        {"count too large", hugeCount, 0, {}},
        {"name too long for the data", hugeName, 0, {}},
        {"path of 259", KnownList({{longest, "C:\\d"}}), 1, {"C:\\d\\" + longest}},
        {"path of 260", KnownList({{longest + "x", "C:\\d"}}), 0, {}},
        {"three bytes", {1, 0, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        // A list from before is always replaced.
        std::vector<unsigned char> before = KnownList({{"old.kvf", "C:\\o"}});
        long out = -1;
        m_mod->PDEscapeParameter(9, 0, 0, before.data(), static_cast<unsigned long>(before.size()), &out);
        ASSERT_EQ(m_app->GetKnownDocumentFiles().size(), 1u);
        std::vector<unsigned char> bytes = c.bytes;
        ASSERT_EQ(m_mod->PDEscapeParameter(9, 0, 0, bytes.data(), static_cast<unsigned long>(bytes.size()), &out), 0);
        EXPECT_EQ(out, c.result) << c.name;
        std::vector<std::string> paths;
        for (const CDvKnownFile& file : m_app->GetKnownDocumentFiles()) {
            paths.push_back(file.path);
            EXPECT_EQ(file.flag, 1);
            EXPECT_FALSE(file.used);
        }
        EXPECT_EQ(paths, c.paths) << c.name;
    }
    long out = -1;
    m_mod->PDEscapeParameter(9, 0, 0, nullptr, 0, &out);
    EXPECT_EQ(out, 0);
}

TEST_F(DocumentLife, AKnownFileIsTakenOverOnce) {
    std::string path = SaveDocumentFile("known.kvf", 2);
    std::string other = SaveDocumentFile("other.kvf", 1);
    CPDFileHeader received;
    {
        CPDFileReader reader;
        ASSERT_TRUE(reader.Open(path.c_str()));
        ASSERT_TRUE(received.ReadNoBlock(reader));
    }
    // The list names the folder and file apart; a backslash joins them as on the host.
    std::vector<unsigned char> list = KnownList({{"other.kvf", m_folder}, {"known.kvf", m_folder}});
    ASSERT_TRUE(m_app->SetKnownDocumentFiles(list.data(), static_cast<DWORD>(list.size())));
    const auto& files = m_app->GetKnownDocumentFiles();
    ASSERT_EQ(files.size(), 2u);
    // Paths as the host writes them do not open here: point them at the files.
    const_cast<CDvKnownFile&>(files[0]).path = other;
    const_cast<CDvKnownFile&>(files[1]).path = path;

    constexpr DWORD kValue = 0x20005;
    EXPECT_FALSE(m_app->IsKnownObject(kValue));
    EXPECT_TRUE(m_app->FindLocalDocumentFile(received, kValue));
    ASSERT_EQ(m_app->GetDocuments().size(), 1u);
    CPDDocBase* taken = m_app->GetDocuments()[0];
    EXPECT_EQ(static_cast<DWORD>(taken->GetDocumentId()), kValue);
    EXPECT_EQ(taken->m_path[0], '\0');
    EXPECT_EQ(taken->m_changed, 1);
    EXPECT_EQ(CDvApp::GetPageCount(taken), 2);
    EXPECT_TRUE(m_app->IsKnownObject(kValue));
    EXPECT_TRUE(files[1].used);
    EXPECT_FALSE(files[0].used);
    EXPECT_FALSE(m_app->FindLocalDocumentFile(received, kValue + 1));
    EXPECT_EQ(m_app->GetDocuments().size(), 1u);
}

// The next-document command walks the tabs: offline the next one and from the last back to
// the first; online one further; nothing without its privilege. Online the host hears the switch.
TEST_F(DocumentLife, TheNextDocumentCommandWalksTheTabs) {
    std::vector<CPDDocument*> tabs = {AddTab(1), AddTab(1), AddTab(1)};
    const DWORD attendeeMask = PDGetPrivilegeMask(0);
    PDSetPrivilege(0, kPDPrivilegeNextDocument, 1);
    struct Case {
        int online;
        size_t from;
        size_t to;
    } const cases[] = {{0, 0, 1}, {0, 1, 2}, {0, 2, 0}, {1, 0, 2}, {1, 1, 0}, {1, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.online << " " << c.from);
        m_app->GetContext().m_online = c.online;
        ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(tabs[c.from]->GetDocumentId()), false));
        m_calls.clear();
        EXPECT_TRUE(m_app->SwitchToNextDocument());
        EXPECT_EQ(m_app->GetActiveDocument(), tabs[c.to]);
        EXPECT_EQ(CountCalls(0, 3), c.online);
    }
    m_app->GetContext().m_online = 0;
    PDSetPrivilege(0, kPDPrivilegeNextDocument, 0);
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(tabs[0]->GetDocumentId()), false));
    EXPECT_FALSE(m_app->SwitchToNextDocument());
    EXPECT_EQ(m_app->GetActiveDocument(), tabs[0]);
    PDSetPrivilege(0, kPDPrivilegeAll, 0);
    PDSetPrivilege(0, attendeeMask, 1);
}

// The views take only a visible document: switching to a hidden one leaves them showing the
// document they showed.
TEST_F(DocumentLife, TheViewsKeepTheirDocumentWhenAHiddenOneIsSwitchedTo) {
    CPDDocument* shown = AddTab(1);
    CPDDocument* hidden = AddTab(1);
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(shown->GetDocumentId()), false));
    ASSERT_EQ(m_app->GetPageView()->m_document, shown);
    hidden->State().m_visible = false;
    m_app->SwitchToDocument(static_cast<DWORD>(hidden->GetDocumentId()), false);
    for (CPDBase* view : m_app->GetViews()) {
        EXPECT_EQ(static_cast<CDvViewBase*>(view)->m_document, shown);
    }
    hidden->State().m_visible = true;
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(shown->GetDocumentId()), false));
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(hidden->GetDocumentId()), false));
    EXPECT_EQ(m_app->GetPageView()->m_document, hidden);
}

// A named document carries the file type it is given; the viewer's own type is none.
TEST_F(DocumentLife, ANamedDocumentCarriesItsFileType) {
    struct Case {
        const char* type;
        const char* tag;
    } const cases[] = {{"pps", "PPS"}, {"xls", "XLS"}, {"kvf", ""}, {"KVF", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CPDDocument* document = m_app->CreateNamedDocument("", false, "typed", c.type, true, 0, true);
        ASSERT_NE(document, nullptr);
        ASSERT_NE(document->GetFileTag(), nullptr);
        EXPECT_STREQ(document->GetFileTag(), c.tag);
    }
}

TEST_F(DocumentLife, DocumentServicesActOnDocumentsById) {
    IDvDocumentServices& services = m_app->GetDocumentServices();
    m_app->m_activeDocument = nullptr;
    EXPECT_EQ(services.GetActiveDocumentId(), -1);
    CPDDocument* document = AddTab(3);
    auto id = static_cast<DWORD>(document->GetDocumentId());
    EXPECT_EQ(services.GetActiveDocumentId(), static_cast<int>(id));
    EXPECT_TRUE(services.HasDocument(id));
    EXPECT_FALSE(services.HasDocument(0x5555));
    EXPECT_TRUE(services.ShowPage(id, 2, 0));
    EXPECT_EQ(services.GetCurrentPageIndex(id), 2);
    EXPECT_EQ(services.GetCurrentPageIndex2(id), 2);
    EXPECT_EQ(services.GetCurrentPageIndex(0x5555), -1);
    EXPECT_FALSE(services.ShowPage(0x5555, 0, 0));
    EXPECT_TRUE(services.SetFitMode(id, 2));
    EXPECT_EQ(document->m_fitMode, 2);
    // Removing the pending step targets of one page leaves the other pages' and every drawing.
    document->LoadPage(1, false);
    CPDObject* mark = CreateObjectByType(document, kPDTypeAnnoRect, 0, 0);
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(document->AddObjectToCurrentPage(mark), 0u);
    ASSERT_EQ(document->ShowPageStep(nullptr, 1), 0);
    ASSERT_EQ(document->ShowPageStep(nullptr, 2), 0);
    EXPECT_TRUE(services.RemoveRemoteObjects(id, 1));
    EXPECT_EQ(document->FindRemoteObject(1), nullptr);
    EXPECT_NE(document->FindRemoteObject(2), nullptr);
    ASSERT_NE(document->FindPageObjectStore(1), nullptr);
    EXPECT_FALSE(document->FindPageObjectStore(1)->IsEmpty());
    EXPECT_FALSE(services.RemoveRemoteObjects(0x5555, 2));
    EXPECT_TRUE(services.SetDocumentValue(id, 77));
    EXPECT_EQ(document->m_sharingValue, 77u);
    EXPECT_EQ(services.Query(), 0);
    EXPECT_EQ(services.SendQuickStartControl(1), 0);
    EXPECT_TRUE(services.ResetDocuments());
    EXPECT_TRUE(m_app->GetDocuments().empty());
    EXPECT_EQ(m_app->GetActiveDocument(), m_app->GetWhiteboard());

    struct Playback : IDvPlaybackComponent {
        void Attach(IDvDocumentServices* given) override { services = given; }
        IDvDocumentServices* services = nullptr;
    } playback;
    EXPECT_FALSE(PDRVP2Initialize(nullptr));
    EXPECT_TRUE(PDRVP2Initialize(&playback));
    EXPECT_EQ(playback.services, &services);
    EXPECT_EQ(m_app->m_playbackOn, 1);
    // The host's entry hands the component the same services.
    m_app->m_playbackOn = 0;
    playback.services = nullptr;
    EXPECT_EQ(m_mod->GetApp().PDRVP2Initialize(nullptr), 0);
    EXPECT_EQ(m_app->m_playbackOn, 0);
    EXPECT_EQ(m_mod->GetApp().PDRVP2Initialize(static_cast<IDvPlaybackComponent*>(&playback)), 1);
    EXPECT_EQ(playback.services, &services);
    EXPECT_EQ(m_app->m_playbackOn, 1);
}

TEST(DocumentLifePrivileges, MasksTestEveryGivenBit) {
    PDSetPrivilege(1, kPDPrivilegeAll, 0);
    PDSetPrivilege(0, kPDPrivilegeAll, 0);
    PDSetPrivilege(0, kPDPrivilegeOpen | kPDPrivilegePrint, 1);
    EXPECT_TRUE(PDHasPrivilege(0, 0));
    EXPECT_TRUE(PDHasPrivilege(1, 0));
    EXPECT_TRUE(PDHasPrivilege(0, kPDPrivilegeOpen | kPDPrivilegePrint));
    EXPECT_FALSE(PDHasPrivilege(0, kPDPrivilegeOpen | kPDPrivilegeSave));
    EXPECT_FALSE(PDHasPrivilege(1, kPDPrivilegeOpen));
    { CPDPrivileges privileges; }
    EXPECT_TRUE(PDHasPrivilege(1, kPDPrivilegeAll));
    EXPECT_EQ(PDGetPrivilegeMask(0), kPDPrivilegeOpen | kPDPrivilegePrint);
    PDSetPrivilege(1, kPDPrivilegeAll, 0);
    PDSetPrivilege(0, kPDPrivilegeAll, 0);
}

}  // namespace

namespace {

class FakeImporter : public IDvImportComponent {
public:
    void AnnounceFile(const char* path) override { announced.push_back(path); }
    bool IsBusy() override { return busy; }
    bool Convert(const char* path, HWND) override {
        converted.push_back(path);
        return true;
    }
    bool busy = false;
    std::vector<std::string> announced;
    std::vector<std::string> converted;
};

TEST_F(DocumentLife, OtherFilesGoThroughTheImportComponent) {
    FakeImporter importer;
    m_app->SetImportComponent(&importer);
    std::string sheet = m_folder + "/table.xls";
    WriteBytes(sheet, {1, 2});
    CPDApp& entry = m_mod->GetApp();
    CPDDoc* out = reinterpret_cast<CPDDoc*>(&importer);
    EXPECT_EQ(entry.OpenDocument(sheet.c_str(), &out, nullptr, 1, 0, 0), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(importer.announced, std::vector<std::string>{sheet});
    EXPECT_EQ(importer.converted, std::vector<std::string>{sheet});
    // The viewer's own documents are not announced.
    std::string own = SaveDocumentFile("own.kvf", 1);
    EXPECT_EQ(entry.OpenDocument(own.c_str(), &out, nullptr, 1, 0, 0), 1);
    EXPECT_EQ(reinterpret_cast<CPDDocBase*>(out), m_app->GetActiveDocument());
    EXPECT_EQ(importer.announced.size(), 1u);
    // Busy: the host's entry refuses with one message and no document.
    importer.busy = true;
    pd::user::takeMessageBoxRecords();
    int before = Count("Message 30033");
    EXPECT_EQ(entry.OpenDocument(own.c_str(), nullptr, nullptr, 1, 0, 0), 0);
    EXPECT_EQ(Count("Message 30033"), before + 1);
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
    EXPECT_EQ(m_app->GetDocuments().size(), 1u);
    m_app->SetImportComponent(nullptr);
}

TEST_F(DocumentLife, ReEnrollStartsTheSessionStateOver) {
    AddTab(1);
    AddTab(2);
    CPDApp& entry = m_mod->GetApp();
    entry.SetPresenter(1);
    entry.SetPanelist(1);
    entry.SetSessionCtrlInfo(0x3, 0x7);
    m_calls.clear();
    EXPECT_EQ(entry.ReEnroll(nullptr, 5), 1);
    EXPECT_TRUE(m_app->GetDocuments().empty());
    EXPECT_EQ(m_app->GetActiveDocument(), m_app->GetWhiteboard());
    EXPECT_EQ(m_app->GetWhiteboard()->GetDocumentId(), kDvWhiteboardId);
    EXPECT_EQ(m_app->m_presenter, 0);
    EXPECT_EQ(m_app->m_panelist, 0);
    EXPECT_EQ(m_app->m_escape11, 1);
    EXPECT_EQ(PDGetPrivilegeMask(1), kPDPrivilegeAll);
    EXPECT_EQ(PDGetPrivilegeMask(0), 0u);
    // Tabs close quietly, without the closing notice to their views.
    EXPECT_EQ(CountCalls(0, 11), 2);
}

}  // namespace

namespace {

// A new page of a titled document takes the next number and leaves the other pages' numbers
// and titles as they were: at the hundredth page the host gets the whole list again.
TEST_F(DocumentLife, ANewPageOfATitledDocumentNumbersOnWithoutDisturbingTheTitles) {
    CPDDocument* document = AddTab(99);
    document->AddPageTitle(0, "Intro");
    document->AddPageTitle(98, "End");
    document->SetTitled();
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(document->GetDocumentId()), 0);
    ASSERT_EQ(m_app->GetActiveDocument(), document);
    m_calls.clear();
    g_lifeTitles.clear();
    m_mod->GetApp().NewBlankPage(0);
    ASSERT_EQ(document->GetPageCount(), 100);
    EXPECT_EQ(CountCalls(1, 68), 1);
    std::vector<std::string> expected;
    for (int number = 1; number <= 100; ++number) {
        expected.push_back(std::to_string(number));
    }
    expected[0] += ": Intro";
    expected[98] += ": End";
    EXPECT_EQ(g_lifeTitles, expected);
}

TEST_F(DocumentLife, HostHearsPageTitlesAndNewPages) {
    CPDDocument* document = AddTab(3);
    document->AddPageTitle(1, "Budget");
    m_calls.clear();
    m_app->NotifyActiveDocumentState();
    EXPECT_EQ(CountCalls(1, 66), 1);
    EXPECT_EQ(CountCalls(1, 65), 1);
    EXPECT_EQ(g_lifeTitles, (std::vector<std::string>{"1", "2: Budget", "3"}));
    m_app->ReportPageTitle(1);
    EXPECT_EQ(g_lifeTitles, std::vector<std::string>{"2: Budget"});
    // The whiteboard reports no titles.
    m_app->SwitchToDocument(kDvWhiteboardId, false);
    m_calls.clear();
    m_app->NotifyActiveDocumentState();
    EXPECT_EQ(CountCalls(1, 66), 1);
    EXPECT_EQ(CountCalls(1, 68), 0);

    // On the whiteboard the host's new page is a new tab of one page.
    CPDApp& host = m_mod->GetApp();
    host.NewBlankPage(0);
    ASSERT_EQ(m_app->GetDocuments().size(), 2u);
    auto* tab = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(tab, nullptr);
    EXPECT_NE(tab, document);
    EXPECT_EQ(tab->GetPageCount(), 1);
    EXPECT_EQ(tab->GetCurrentPageNumber(), 0);
    EXPECT_EQ(m_app->GetApplicationKind(), 2);
    // On a tab a new page comes after the last and is shown.
    host.NewBlankPage(0);
    EXPECT_EQ(tab->GetPageCount(), 2);
    EXPECT_EQ(tab->GetCurrentPageNumber(), 1);
    EXPECT_EQ(tab->m_changed, 1);
    EXPECT_EQ(m_app->GetSnapshotReason(), 2);
    // Another participant's whiteboard: a titled tab of one page under the host's id.
    tagPDShareFileInfo ideas{"Ideas", 0x30001};
    host.ShareWhiteBoard(&ideas);
    ASSERT_EQ(m_app->GetDocuments().size(), 3u);
    auto* named = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->GetDocumentId(), 0x30001);
    EXPECT_EQ(ideas.documentId, 0x30001u);
    EXPECT_STREQ(named->GetName(), "Ideas");
    EXPECT_EQ(named->GetPageCount(), 1);
    EXPECT_EQ(named->GetCurrentPageNumber(), 0);
    // Without an id the tab gets one of its own, which the record brings back; a new page on
    // it is a second page of that tab.
    tagPDShareFileInfo untitled{nullptr, 0};
    host.ShareWhiteBoard(&untitled);
    ASSERT_EQ(m_app->GetDocuments().size(), 4u);
    CPDDocBase* made = m_app->GetActiveDocument();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(untitled.documentId, 0u);
    EXPECT_EQ(static_cast<DWORD>(made->GetDocumentId()), untitled.documentId);
    EXPECT_NE(untitled.documentId, 0x30001u);
    EXPECT_NE(untitled.documentId, static_cast<DWORD>(tab->GetDocumentId()));
    host.NewBlankPage(0);
    EXPECT_EQ(m_app->GetDocuments().size(), 4u);
    EXPECT_EQ(static_cast<CPDDocument*>(made)->GetPageCount(), 2);
    // A record the host did not give changes nothing.
    host.ShareWhiteBoard(nullptr);
    EXPECT_EQ(m_app->GetDocuments().size(), 4u);
}

}  // namespace

namespace {

INT_PTR CALLBACK LifePlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(DocumentLife, WithdrawnOpenRightEndsTheDialogsOverTheContainer) {
    HMODULE resources = LoadLibraryA("dvcore_app_test_res.dll");
    ASSERT_NE(resources, nullptr);
    AddTab(1);
    ShowWindow(m_container, SW_SHOW);
    PDSetPrivilege(0, kPDPrivilegeAll, 0);
    static CPDMod* s_lifeMod = nullptr;
    s_lifeMod = m_mod.get();
    struct Case {
        DWORD attendee;
        int ended;
    };
    // The viewer's timers keep the dialog's loop busy: the handler ends what the viewer left.
    const Case cases[] = {{0x4, 1}, {0x5, 0}};
    for (const Case& c : cases) {
        static DWORD s_attendee = 0;
        s_attendee = c.attendee;
        int before = EndedDialogs();
        pd::user::setModalDialogHandler([](HWND dialog) {
            s_lifeMod->GetApp().SetSessionCtrlInfo(0x3, s_attendee);
            EndDialog(dialog, 7);
        });
        DialogBoxParamA(resources, MAKEINTRESOURCEA(50), m_container, LifePlainDialog, 0);
        pd::user::setModalDialogHandler(nullptr);
        EXPECT_EQ(EndedDialogs(), before + c.ended) << c.attendee;
        PDSetPrivilege(0, kPDPrivilegeAll, 0);
    }
    FreeLibrary(resources);
}

}  // namespace

namespace {

TEST_F(DocumentLife, LayoutChangesGoToTheFramesInPresentationMode) {
    CPDDocument* document = AddTab(1);
    CDvFrame* main = m_app->GetMainFrame();
    m_app->GetContext().m_presentationMode = 0;
    main->m_lastEvent = 0;
    EXPECT_TRUE(m_app->OnEvent(kDvEventFitChanged, document->GetDocumentId()));
    EXPECT_EQ(main->m_lastEvent, 0);
    m_app->GetContext().m_presentationMode = 2;
    EXPECT_TRUE(m_app->OnEvent(kDvEventFitChanged, document->GetDocumentId()));
    EXPECT_EQ(main->m_lastEvent, kDvEventLayout);
}

}  // namespace

namespace {

// The library's load gave the dialogs their template module, the resource module beside it.
bool LifeDialogTemplatesLoaded() {
    return IsViewerResourceModule(PDSkin::ResourceModule());
}

void LifePress(HWND dialog, int id) {
    SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(id | (BN_CLICKED << 16)),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

TEST_F(DocumentLife, TheHostOpensTheAdvanceDialogAndItsTicksTurnThePagesUpToTheLast) {
    ASSERT_TRUE(LifeDialogTemplatesLoaded());
    CPDDocument* document = AddTab(3);
    AddTab(1);
    m_app->SwitchToDocument(static_cast<DWORD>(document->GetDocumentId()), false);
    document->LoadPage(0, false);
    const DWORD id = static_cast<DWORD>(document->GetDocumentId());
    CPDApp& entry = m_mod->GetApp();
    long offered = -1;
    EXPECT_EQ(entry.GetAdvanceDocState(nullptr), 0);
    EXPECT_EQ(entry.GetAdvanceDocState(&offered), 1);
    EXPECT_EQ(offered, 0);
    entry.SetPresenter(1);
    EXPECT_EQ(entry.GetAdvanceDocState(&offered), 1);
    EXPECT_EQ(offered, 1);

    entry.OpenAdvancePageDlg();
    CDvAdvancePageDlg* dialog = m_app->GetAdvancePageDlg();
    ASSERT_NE(dialog, nullptr);
    HWND window = dialog->m_hWnd;
    ASSERT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowVisible(window));
    // The first form has no document list.
    EXPECT_EQ(GetDlgItem(window, CDvAdvancePageDlg::kDocumentList), nullptr);
    SetDlgItemTextA(window, CDvAdvancePageDlg::kMinutes, "00");
    SetDlgItemTextA(window, CDvAdvancePageDlg::kSeconds, "02");
    CheckDlgButton(window, CDvAdvancePageDlg::kRepeat, BST_UNCHECKED);
    LifePress(window, CDvAdvancePageDlg::kRepeat);
    LifePress(window, CDvAdvancePageDlg::kStart);
    ASSERT_EQ(m_app->GetAdvanceDocument(), id);
    ASSERT_TRUE(m_app->GetAdvanceState().running);

    m_calls.clear();
    struct Step {
        int page;
        int remaining;
    };
    // Two seconds a page; the last page ends the advance and the countdown starts over.
    const Step steps[] = {{0, 1}, {1, 2}, {1, 1}, {2, 2}, {2, 1}, {2, 2}};
    for (const Step& step : steps) {
        m_app->AutoAdvanceTick();
        EXPECT_EQ(document->GetCurrentPageNumber(), step.page) << step.remaining;
        EXPECT_EQ(m_app->GetAdvanceState().remaining, step.remaining);
    }
    EXPECT_EQ(CountCalls(0, 13), 6);
    EXPECT_EQ(CountCalls(0, 14), 1);
    EXPECT_FALSE(m_app->GetAdvanceState().running);
    EXPECT_EQ(m_app->GetAdvanceDocument(), 0u);
    EXPECT_EQ(dialog->m_running, 0);
    EXPECT_TRUE(IsWindow(window));
    // Stopped, further ticks do nothing.
    m_app->AutoAdvanceTick();
    EXPECT_EQ(CountCalls(0, 13), 6);

    // Closing the dialog takes its window; opening again reuses the object.
    m_app->CloseAdvancePageDlg();
    EXPECT_FALSE(IsWindow(window));
    entry.OpenAdvancePageDlg();
    EXPECT_EQ(m_app->GetAdvancePageDlg(), dialog);
    EXPECT_TRUE(IsWindow(dialog->m_hWnd));
    m_app->CloseAdvancePageDlg();
}

TEST_F(DocumentLife, AdvanceTicksOfAnAttendeeCloseTheDialogAndTellTheHost) {
    ASSERT_TRUE(LifeDialogTemplatesLoaded());
    CPDDocument* document = AddTab(3);
    document->LoadPage(0, false);
    m_mod->GetApp().SetPresenter(1);
    m_mod->GetApp().OpenAdvancePageDlg();
    HWND window = m_app->GetAdvancePageDlg()->m_hWnd;
    SetDlgItemTextA(window, CDvAdvancePageDlg::kSeconds, "05");
    LifePress(window, CDvAdvancePageDlg::kStart);
    ASSERT_TRUE(m_app->GetAdvanceState().running);
    m_app->m_presenter = 0;
    m_calls.clear();
    m_app->AutoAdvanceTick();
    EXPECT_EQ(CountCalls(0, 13), 0);
    EXPECT_GE(CountCalls(0, 14), 1);
    EXPECT_FALSE(m_app->GetAdvanceState().running);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(document->GetCurrentPageNumber(), 0);
}

TEST_F(DocumentLife, TheSecondAdvanceFormListsTheDocumentsWithPagesToTurn) {
    ASSERT_TRUE(LifeDialogTemplatesLoaded());
    long out = 0;
    ASSERT_EQ(m_mod->PDEscapeParameter(14, 0, 1, nullptr, 0, &out), 0);
    AddTab(1);
    CPDDocument* second = AddTab(4);
    CPDDocument* third = AddTab(2);
    m_app->SwitchToDocument(static_cast<DWORD>(second->GetDocumentId()), false);
    m_mod->GetApp().OpenAdvancePageDlg();
    CDvAdvancePageDlg* dialog = m_app->GetAdvancePageDlg();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(GetDlgItem(dialog->m_hWnd, CDvAdvancePageDlg::kDocumentList), nullptr);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog->m_hWnd, CDvAdvancePageDlg::kDocumentList), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(dialog->GetItemData(0), second->GetDocumentId());
    EXPECT_EQ(dialog->GetItemData(1), third->GetDocumentId());
    EXPECT_EQ(dialog->GetSelection(), 0);
    m_app->CloseAdvancePageDlg();
}

// Runs the test's step when the first page's annotations print.
class LifePrintStepStore : public CPDPageObjectStore {
public:
    using Step = void (*)(CDvApp& app);
    LifePrintStepStore(CPDDocBase* document, CDvApp& app, Step step)
        : CPDPageObjectStore(document, 0), m_app(app), m_step(step) {}
    void Draw(HDC* dc, bool withLoose) override {
        CPDPageObjectStore::Draw(dc, withLoose);
        if (m_app.m_printing && m_app.m_printingWindow && !m_done) {
            m_done = true;
            s_window = m_app.m_printingWindow;
            s_owner = GetWindow(s_window, GW_OWNER) ? GetWindow(s_window, GW_OWNER) : GetParent(s_window);
            s_visible = IsWindowVisible(s_window) != FALSE;
            if (m_step) {
                m_step(m_app);
            }
        }
    }
    static inline HWND s_window = nullptr;
    static inline HWND s_owner = nullptr;
    static inline bool s_visible = false;

private:
    CDvApp& m_app;
    Step m_step;
    bool m_done = false;
};

TEST_F(DocumentLife, PrintingShowsItsDialogAndStopsAfterThePageWhenCancelledOrWithdrawn) {
    ASSERT_TRUE(LifeDialogTemplatesLoaded());
    std::string path = SaveDocumentFile("cancel.kvf", 3);
    ASSERT_EQ(m_app->OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    CPDMod::IsRemotePrinting(true);
    pd::user::setPrintDialogHandler(ChoosePrinter);
    g_printer = "Office";
    struct Case {
        const char* what;
        LifePrintStepStore::Step step;
        int pages;
    };
    const Case cases[] = {
        {"nothing", nullptr, 3},
        {"cancel", [](CDvApp& app) {
             PostMessageA(app.m_printingWindow, WM_COMMAND, static_cast<WPARAM>(IDCANCEL | (BN_CLICKED << 16)), 0);
         }, 1},
        {"withdrawn", [](CDvApp& app) {
             (void)app;
             PDGetDvApp()->SetSessionCtrlInfo(0x3, 0x1);
         }, 1},
    };
    for (const Case& c : cases) {
        PDSetPrivilege(0, kPDPrivilegeAll, 1);
        PDSetPrivilege(1, kPDPrivilegeAll, 1);
        document->RemoveAllPageObjectStores();
        ASSERT_TRUE(document->AddPageObjectStore(new LifePrintStepStore(document, *m_app, c.step)));
        LifePrintStepStore::s_window = nullptr;
        g_printOutput = m_folder + "/cancel_" + c.what + ".pdf";
        SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventPrint, 0);
        EXPECT_EQ(PdfPageCount(g_printOutput), c.pages) << c.what;
        ASSERT_NE(LifePrintStepStore::s_window, nullptr) << c.what;
        EXPECT_TRUE(LifePrintStepStore::s_visible) << c.what;
        // Owned by the frame's top-level window.
        HWND frame = m_app->GetMainFrame()->m_hWnd;
        EXPECT_TRUE(LifePrintStepStore::s_owner == frame || IsChild(LifePrintStepStore::s_owner, frame)) << c.what;
        // The dialog goes with the print.
        EXPECT_FALSE(IsWindow(LifePrintStepStore::s_window)) << c.what;
        EXPECT_EQ(m_app->m_printingWindow, nullptr);
    }
    document->RemoveAllPageObjectStores();
    CPDMod::IsRemotePrinting(false);
}

// Each page a page-show message names is reported to the host with its document and page; the
// whiteboard's pages are reported as page -1, as the host knows the whiteboard.
TEST_F(DocumentLife, AShownPageIsReportedAndTheWhiteboardsAsMinusOne) {
    CPDDocument* document = AddTab(3);
    CDvRemoteView& view = *m_app->GetRemoteView();
    constexpr DWORD kMeetingHost = 0x30002;
    view.SetHostNode(kMeetingHost);
    CPDDocBase* whiteboard = m_app->GetWhiteboard();
    ASSERT_NE(whiteboard, nullptr);
    const struct {
        DWORD documentId;
        DWORD page;
        SHORT reported;
    } cases[] = {
        {static_cast<DWORD>(document->GetDocumentId()), 2, 2},
        {static_cast<DWORD>(whiteboard->GetDocumentId()), 1, -1},
        {static_cast<DWORD>(whiteboard->GetDocumentId()), 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.documentId);
        g_lifePageReports.clear();
        CPDPagePdu message;
        message.m_action = 8;  // show the page
        message.m_page = c.page;
        message.m_documentId = c.documentId;
        std::vector<BYTE> block = MessageBlock(message);
        view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kMeetingHost);
        ASSERT_FALSE(g_lifePageReports.empty());
        EXPECT_EQ(g_lifePageReports[0].documentId, c.documentId);
        EXPECT_EQ(g_lifePageReports[0].page, c.reported);
    }
}

TEST_F(DocumentLife, ASwitchEndsWithPageZoomEditStateAndListReports) {
    CPDDocument* first = AddTab(2);
    CPDDocument* second = AddTab(3);
    // The viewer is an attendee, whatever role an earlier test left the module in.
    m_app->SetPresenter(0);
    first->SetPresenter(false);
    second->LoadPage(1, false);
    // The user's own zoom: the document is not fitted when it is shown again.
    second->m_fitMode = 0;
    second->SetZoom(1.5);
    const auto secondId = static_cast<DWORD>(second->GetDocumentId());
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(first->GetDocumentId()), true));
    m_calls.clear();
    m_messages.clear();
    g_lifePageReports.clear();
    ASSERT_TRUE(m_app->SwitchToDocument(secondId, true));
    ASSERT_EQ(g_lifePageReports.size(), 1u);
    EXPECT_EQ(g_lifePageReports[0].documentId, secondId);
    EXPECT_EQ(g_lifePageReports[0].page, 1);
    // The record's third field is the page's received quarters as a percentage: read whole.
    EXPECT_EQ(g_lifePageReports[0].zoom, 100);
    std::vector<LifeMessage> active = MessagesOf(1043);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].lParam, static_cast<LPARAM>(secondId));
    // The order at the end of a switch: page, zoom, edit state, document list.
    std::vector<std::pair<int, int>> order;
    for (const LifeCall& call : m_calls) {
        if ((call.type == 0 && call.command == 15) || call.type == 3 || (call.type == 1 && call.command == 69)) {
            order.emplace_back(call.type, call.command);
        }
    }
    const std::vector<std::pair<int, int>> expected = {{0, 15}, {3, 102}, {3, 106}, {1, 69}};
    EXPECT_EQ(order, expected);
    for (const LifeCall& call : m_calls) {
        if (call.type == 3 && call.command == 102) {
            EXPECT_EQ(static_cast<LONG>(call.value2), 15000);
        }
        if (call.type == 3 && call.command == 106) {
            // An attendee cannot edit.
            EXPECT_EQ(call.value2, 0u);
        }
    }
    EXPECT_EQ(m_app->GetSnapshotReason(), 1);

    // The presenter of a presentation can edit it, except while a two-stage open is pending;
    // an unchanged zoom is not reported again.
    m_app->SetPresenter(1);
    first->SetDocKind(kPDDocPresentation);
    second->SetDocKind(kPDDocPresentation);
    for (int pending : {0, 1}) {
        m_app->m_twoStagePending = pending;
        m_calls.clear();
        ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(pending ? secondId : first->GetDocumentId()), true));
        std::vector<DWORD_PTR> edit;
        for (const LifeCall& call : m_calls) {
            if (call.type == 3 && call.command == 106) {
                edit.push_back(call.value2);
            }
        }
        ASSERT_EQ(edit.size(), 1u) << pending;
        EXPECT_EQ(edit[0], pending ? 0u : 1u);
    }
    m_app->m_twoStagePending = 0;
    m_calls.clear();
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(first->GetDocumentId()), true));
    EXPECT_EQ(CountCalls(3, 102), 1);

    // The whiteboard's page goes to the host as -1 with zoom 100; its zoom is not reported.
    g_lifePageReports.clear();
    m_calls.clear();
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(kDvWhiteboardId), true));
    ASSERT_EQ(g_lifePageReports.size(), 1u);
    EXPECT_EQ(g_lifePageReports[0].documentId, static_cast<DWORD>(kDvWhiteboardId));
    EXPECT_EQ(g_lifePageReports[0].page, -1);
    EXPECT_EQ(g_lifePageReports[0].zoom, 100);
    EXPECT_EQ(CountCalls(3, 102), 0);
    // Back on the same zoom: no news.
    m_calls.clear();
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(first->GetDocumentId()), true));
    EXPECT_EQ(CountCalls(3, 102), 0);
    EXPECT_EQ(CountCalls(0, 15), 1);
}

TEST_F(DocumentLife, HostMasksWaitForTheEndOfATwoStageOpen) {
    const std::string path = SaveDocumentFile("timed.kvf", 2);
    CPDApp& entry = m_mod->GetApp();
    entry.SetSessionCtrlInfo(0x7, 0x101);
    m_app->SetPresenter(0);
    CDvTwoStageRequest request{0x2, 7, path.c_str(), 0};
    long out = -1;
    m_mod->PDEscapeParameter(5, reinterpret_cast<long>(&request), 0, nullptr, 0, &out);
    ASSERT_EQ(m_app->m_twoStagePending, 1);
    const DWORD narrowedAttendee = kPDPrivilegeSave | kPDPrivilegePrint | kPDPrivilegeAnnotate;
    ASSERT_EQ(PDGetPrivilegeMask(0), narrowedAttendee);

    // New masks from the host are remembered and reported, not applied.
    m_calls.clear();
    entry.SetSessionCtrlInfo(0x13, 0x1);
    EXPECT_EQ(PDGetPrivilegeMask(0), narrowedAttendee);
    EXPECT_EQ(PDGetPrivilegeMask(1), 0u);
    EXPECT_EQ(CountCalls(1, 65), 1);
    m_calls.clear();
    entry.SetSessionCtrlInfo(0x13, 0x1);
    EXPECT_EQ(CountCalls(1, 65), 0);

    // The second stage puts the host's last masks back, and the sharing tree hears of its end.
    struct PageEventNode : CPDNodeBase {
        using CPDNodeBase::CPDNodeBase;
        void OnPageEvent(int page, int code) override { events.push_back({page, code}); }
        std::vector<std::pair<int, int>> events;
    };
    auto* listener = new PageEventNode(m_app->GetRootNode());
    m_mod->PDEscapeParameter(5, 0, 1, nullptr, 0, &out);
    EXPECT_EQ(listener->events, (std::vector<std::pair<int, int>>{{0, 10}}));
    delete listener;
    EXPECT_EQ(m_app->m_twoStagePending, 0);
    EXPECT_EQ(PDGetPrivilegeMask(1), 0x13u);
    EXPECT_EQ(PDGetPrivilegeMask(0), 0x1u);
    // Afterwards the host's masks apply at once.
    entry.SetSessionCtrlInfo(0x3, 0x101);
    EXPECT_EQ(PDGetPrivilegeMask(1), 0x3u);
    EXPECT_EQ(PDGetPrivilegeMask(0), 0x101u);
}

// While a timed document shows, the session cannot change the application's state; the end
// of the timed open gives the context back. The timed document keeps the fit the page view had.
TEST_F(DocumentLife, ATwoStageOpenKeepsTheSessionAwayFromTheContext) {
    CPDDocument* shown = AddTab(1);
    ASSERT_EQ(m_app->GetPageView()->m_document, shown);
    shown->m_fitMode = 2;
    const std::string path = SaveDocumentFile("timed.kvf", 2);
    CDvRemoteView& view = *m_app->GetRemoteView();
    constexpr DWORD kMeetingHost = 0x30001;
    view.SetHostNode(kMeetingHost);
    auto sendState = [&](BYTE state) {
        CPDAppStatePdu message;
        message.m_state = state;
        std::vector<BYTE> block = MessageBlock(message);
        view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kMeetingHost);
    };
    m_app->GetContext().m_state = 1;
    CDvTwoStageRequest request{0x2, 7, path.c_str(), 0};
    long out = -1;
    m_mod->PDEscapeParameter(5, reinterpret_cast<long>(&request), 0, nullptr, 0, &out);
    ASSERT_EQ(m_app->m_twoStagePending, 1);
    auto* timed = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_NE(timed, nullptr);
    ASSERT_NE(timed, shown);
    EXPECT_EQ(timed->m_fitMode, 2);
    const int opened = m_app->GetContext().m_state;
    ASSERT_NE(opened, 3);
    sendState(3);
    EXPECT_EQ(m_app->GetContext().m_state, opened);
    m_mod->PDEscapeParameter(5, 0, 1, nullptr, 0, &out);
    ASSERT_EQ(m_app->m_twoStagePending, 0);
    sendState(3);
    EXPECT_EQ(m_app->GetContext().m_state, 3);
    m_app->GetContext().m_state = 1;
}

// A document the viewer took over from a file the user did not pick here (a timed open, a
// known local copy) asks for a name on every Save until a save under a new name succeeds: a
// silent save under a new name writes the file but leaves it asking.
TEST_F(DocumentLife, ATakenOverDocumentAsksForANameUntilASaveUnderANewNameSucceeds) {
    const std::string timedPath = SaveDocumentFile("timed.kvf", 2);
    const std::string knownPath = SaveDocumentFile("known.kvf", 1);
    pd::user::setFileDialogHandler(ChooseSavePath);
    g_saveFilter = 1;
    long out = -1;
    enum class Source { TimedOpen, KnownFile };
    for (Source source : {Source::TimedOpen, Source::KnownFile}) {
        const char* name = source == Source::TimedOpen ? "timed open" : "known file";
        CPDDocBase* document = nullptr;
        if (source == Source::TimedOpen) {
            CDvTwoStageRequest request{0x2, 7, timedPath.c_str(), 0};
            m_mod->PDEscapeParameter(5, reinterpret_cast<long>(&request), 0, nullptr, 0, &out);
            ASSERT_FALSE(m_app->GetDocuments().empty());
            document = m_app->GetDocuments().back();
        } else {
            CPDFileHeader received;
            {
                CPDFileReader reader;
                ASSERT_TRUE(reader.Open(knownPath.c_str()));
                ASSERT_TRUE(received.ReadNoBlock(reader));
            }
            std::vector<unsigned char> list = KnownList({{"known.kvf", m_folder}});
            ASSERT_TRUE(m_app->SetKnownDocumentFiles(list.data(), static_cast<DWORD>(list.size())));
            const_cast<CDvKnownFile&>(m_app->GetKnownDocumentFiles()[0]).path = knownPath;
            ASSERT_TRUE(m_app->FindLocalDocumentFile(received, 0x20007));
            document = m_app->FindDocument(0x20007);
            ASSERT_NE(document, nullptr);
        }
        ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(document->GetDocumentId()), false)) << name;
        ASSERT_EQ(m_app->GetActiveDocument(), document) << name;
        const std::string first = m_folder + "/" + name + " first";
        const std::string second = m_folder + "/" + name + " second";

        // Silently: the file is written under the chosen name, and the next Save asks again.
        ASSERT_EQ(m_mod->PDEscapeParameter(14, 5, 1, nullptr, 0, &out), 0);
        g_saveDialogs = 0;
        g_savePath = first;
        SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventSave, 0);
        EXPECT_EQ(g_saveDialogs, 1) << name;
        EXPECT_STREQ(document->m_path, (first + ".kvf").c_str()) << name;
        EXPECT_EQ(CDvApp::CheckDocumentFile((first + ".kvf").c_str()), 0) << name;
        g_savePath = second;
        SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventSave, 0);
        EXPECT_EQ(g_saveDialogs, 2) << name;
        EXPECT_STREQ(document->m_path, (second + ".kvf").c_str()) << name;

        // A save under a new name that reports its result ends the asking: Save then writes
        // the changed document to its file without a dialog.
        ASSERT_EQ(m_mod->PDEscapeParameter(14, 5, 0, nullptr, 0, &out), 0);
        SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventSave, 0);
        EXPECT_EQ(g_saveDialogs, 3) << name;
        EXPECT_EQ(document->m_changed, 0) << name;
        std::filesystem::remove(second + ".kvf");
        document->m_changed = 1;
        SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventSave, 0);
        EXPECT_EQ(g_saveDialogs, 3) << name;
        EXPECT_EQ(CDvApp::CheckDocumentFile((second + ".kvf").c_str()), 0) << name;
    }
    g_savePath.clear();
}

// The meeting host's privilege message changes the masks only while the application lets it:
// not after the host handed its own control information, again once the viewer stops presenting.
TEST_F(DocumentLife, APrivilegeMessageWaitsUntilTheApplicationLetsItChangeTheMasks) {
    CPDDocument* document = AddTab(1);
    CDvRemoteView& view = *m_app->GetRemoteView();
    constexpr DWORD kMeetingHost = 0x30001;
    view.SetHostNode(kMeetingHost);
    view.m_document = document;
    auto sendMask = [&](DWORD mask) {
        CPDPrivilegePdu message;
        message.m_mask = mask;
        std::vector<BYTE> block = MessageBlock(message);
        view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kMeetingHost);
    };
    m_app->SetPresenter(1);
    CPDApp& entry = m_mod->GetApp();
    entry.SetSessionCtrlInfo(0x7, 0x101);
    ASSERT_EQ(PDGetPrivilegeMask(1), 0x7u);
    // The host's own masks stand: the message is refused.
    sendMask(0x13);
    EXPECT_EQ(PDGetPrivilegeMask(1), 0x7u);
    // A viewer that stops presenting takes the next message (on the attendees' mask now).
    m_app->SetPresenter(0);
    document->SetPresenter(false);
    sendMask(0x13);
    EXPECT_EQ(PDGetPrivilegeMask(0), 0x13u);
    view.m_document = nullptr;
}

TEST_F(DocumentLife, PageMessagesFromTheServicesAreWrittenInTheLatestFormWithTheKey) {
    IDvDocumentServices& services = m_app->GetDocumentServices();
    CPDPagePdu sent;
    sent.m_action = 8;
    sent.m_page = 5;
    sent.m_documentId = 0x20001;
    sent.m_a = 100;
    sent.m_b = 200;
    sent.m_value = 1;
    sent.m_sharingFlags = 0x202;
    CPDMemArchive early;
    sent.Write(early, nullptr, kPDPduWriteEarly);
    const int length = early.GetPosition();

    CPDMemArchive out;
    EXPECT_EQ(services.WritePagePdu(&out, early.GetData(), length, 0x0300, PD_PDU_PAGE), 1);
    ASSERT_GT(out.GetPosition(), 0);
    const int written = out.GetPosition();
    out.Seek(kPDSeekBegin, 0);
    CPDPagePdu received;
    ASSERT_TRUE(received.Read(out));
    EXPECT_EQ(received.GetVersion(), kPDPduVersion);
    EXPECT_EQ(received.GetPduType(), PD_PDU_PAGE);
    EXPECT_EQ(received.GetTotalLength(), static_cast<DWORD>(written));
    EXPECT_EQ(received.m_action, 8);
    EXPECT_EQ(received.m_page, 5u);
    EXPECT_EQ(received.m_documentId, 0x20001u);
    EXPECT_EQ(received.m_a, 100u);
    EXPECT_EQ(received.m_b, 200u);
    EXPECT_EQ(received.m_value, 1u);
    EXPECT_EQ(received.m_sharingFlags, 0x0300);

    // Other kinds, other messages and cut data write nothing, and still answer 1.
    CPDViewCommandPdu command;
    CPDMemArchive other;
    command.Write(other, nullptr, kPDPduWriteLatest);
    struct Case {
        const void* data;
        int length;
        int kind;
    };
    const Case cases[] = {{early.GetData(), length, PD_PDU_PAGEOBJECT},
                          {other.GetData(), other.GetPosition(), PD_PDU_PAGE},
                          {early.GetData(), 3, PD_PDU_PAGE},
                          {nullptr, length, PD_PDU_PAGE}};
    for (const Case& c : cases) {
        CPDMemArchive nothing;
        EXPECT_EQ(services.WritePagePdu(&nothing, c.data, c.length, 1, c.kind), 1);
        EXPECT_EQ(nothing.GetPosition(), 0) << c.length << " " << c.kind;
    }
}

TEST_F(DocumentLife, ADocumentAddressIsDownloadedToTheCacheAndOpened) {
    const std::string saved = SaveDocumentFile("talk.kvf", 3);
    const std::string www = m_folder + "/www";
    std::filesystem::create_directories(www);
    std::filesystem::copy_file(saved, www + "/talk.kvf");
    const std::string cache = m_folder + "/cache";
    PdSetUrlCacheFolder(cache.c_str());
    ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, www);
    ASSERT_TRUE(server.Ready());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());

    m_messages.clear();
    const std::string url = base + "/talk.kvf";
    EXPECT_EQ(m_app->OpenDocument(url.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    ASSERT_EQ(m_app->GetDocuments().size(), 1u);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments()[0]);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetPageCount(), 3);
    EXPECT_EQ(document->GetCurrentPageNumber(), 0);
    EXPECT_STREQ(document->GetName(), "talk");
    // The document keeps no path: the cached copy is not the user's file.
    EXPECT_EQ(document->m_path[0], '\0');
    std::vector<LifeMessage> paths = MessagesOf(1041);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].text, url);
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());

    // An address the server does not have is tried as a file, which does not exist.
    EXPECT_EQ(m_app->OpenDocument((base + "/gone.kvf").c_str(), nullptr, nullptr, 1, 0, 0), 0);
    EXPECT_EQ(m_app->GetDocuments().size(), 1u);
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
    PdSetUrlCacheFolder(nullptr);
}

TEST_F(DocumentLife, ADocumentTemplateOpensIntoTheWhiteboardAsTheInfoPage) {
    const std::string path = SaveDocumentFile("info.kvf", 2);
    CPDApp& entry = m_mod->GetApp();
    entry.AddInfoPage("Weekly", "Meeting number: 123", "Ann", "k", "t", "a", "p", "i", "l", 0x80000000);
    long out = -1;
    m_mod->PDEscapeParameter(6, reinterpret_cast<long>(path.c_str()), 0, nullptr, 0, &out);
    // No tab: the whiteboard holds the file's pages under its own id and shows the first.
    EXPECT_TRUE(m_app->GetDocuments().empty());
    auto* whiteboard = dynamic_cast<CPDDocument*>(m_app->GetWhiteboard());
    ASSERT_NE(whiteboard, nullptr);
    EXPECT_EQ(whiteboard->GetDocumentId(), kDvWhiteboardId);
    EXPECT_EQ(whiteboard->GetPageCount(), 2);
    EXPECT_EQ(whiteboard->GetCurrentPageNumber(), 0);
    EXPECT_EQ(m_app->GetRemoteView()->m_document, whiteboard);
    const CDvInfoPage& info = m_app->GetHostServices().infoPage;
    EXPECT_FALSE(info.IsInfoBlockShared());
    EXPECT_EQ(info.GetTemplateState(), kDvInfoDocumentTemplate);
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());

    // Without shared texts the same file opens as a document of its own.
    CDvOpenRequest request;
    request.path = path.c_str();
    request.options = 1;
    EXPECT_EQ(m_app->OpenDocumentFile(request), 1);
    EXPECT_EQ(m_app->GetDocuments().size(), 1u);
}

TEST_F(DocumentLife, ALongPathIsKeptInItsShortForm) {
    const std::string folder = m_folder + "/" + std::string(150, 'f');
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/long.kvf";
    std::filesystem::copy_file(SaveDocumentFile("long.kvf", 1), path);
    char shortPath[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameA(path.c_str(), shortPath, MAX_PATH), 0u);
    m_messages.clear();
    EXPECT_EQ(m_app->OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    ASSERT_EQ(m_app->GetDocuments().size(), 1u);
    EXPECT_STREQ(m_app->GetDocuments()[0]->m_path, shortPath);
    std::vector<LifeMessage> paths = MessagesOf(1041);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].text, shortPath);
}

// The range 3 to 5 in two copies, as the user chooses it in the print dialog.
BOOL ChooseRangeTwice(HWND, PRINTDLGA& record) {
    HostPrintChoice choice;
    choice.printer = g_printer;
    choice.output = g_printOutput;
    choice.from = 3;
    choice.to = 5;
    choice.copies = 2;
    return HostAnswerPrintDialog(record, choice);
}

TEST_F(DocumentLife, OutsideRemotePrintingTheDocumentPrintsOnItsOwnThread) {
    CPDDocument* document = AddTab(6);
    pd::user::setPrintDialogHandler(ChooseRangeTwice);

    // The capture printer is refused before any thread starts.
    g_printer = "orvane document loader 2";
    g_printOutput = m_folder + "/refused.pdf";
    pd::user::takeMessageBoxRecords();
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventPrint, 0);
    EXPECT_FALSE(document->IsPrinting());
    EXPECT_EQ(Count("Message 11766"), 1);
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);

    g_printer = "Office";
    g_printOutput = m_folder + "/thread.pdf";
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventPrint, 0);
    document->WaitForPrint();
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
    // The copies lie outside the pages: 3, 4, 5, 3, 4, 5, each read afresh.
    std::vector<std::string> printed;
    std::ifstream log(m_folder + "/viewer.log");
    const std::string mark = "SeparatedPrintingIssue pPage = ";
    for (std::string line; std::getline(log, line);) {
        if (const size_t at = line.find(mark); at != std::string::npos) {
            printed.push_back(line.substr(line.find("nPage = ", at) + 8));
        }
    }
    const std::vector<std::string> expected = {"2", "3", "4", "2", "3", "4"};
    EXPECT_EQ(printed, expected);
    // Each page drawn says so between its start and its end.
    std::vector<std::string> pageSteps;
    std::ifstream pageLog(m_folder + "/viewer.log");
    for (std::string line; std::getline(pageLog, line);) {
        if (const size_t at = line.find("SeparatedPrintingIssue "); at != std::string::npos) {
            const std::string step = line.substr(at + 23);
            if (step.rfind("pPage", 0) == 0 || step.rfind("MSG", 0) == 0 || step.rfind("End pPage", 0) == 0) {
                pageSteps.push_back(step.substr(0, step.find(' ')));
            }
        }
    }
    std::vector<std::string> eachPage;
    for (size_t page = 0; page < expected.size(); ++page) {
        eachPage.insert(eachPage.end(), {"pPage", "MSG\tmsg;", "End"});
    }
    EXPECT_EQ(pageSteps, eachPage);
    // After the last page the job ends its document, its progress dialog and its thread.
    std::vector<std::string> ending;
    std::ifstream steps(m_folder + "/viewer.log");
    for (std::string line; std::getline(steps, line);) {
        if (const size_t at = line.find("SeparatedPrintingIssue "); at != std::string::npos) {
            ending.push_back(line.substr(at + 23));
        }
    }
    ASSERT_GE(ending.size(), 4u);
    const std::vector<std::string> last(ending.end() - 4, ending.end());
    const std::vector<std::string> ended = {"EndDoc begin", "EndDoc end", "m_pPrintAbortDlg", "ClosePrintingThread"};
    EXPECT_EQ(last, ended);
    EXPECT_EQ(PdfPageCount(g_printOutput), 6);

    // A document without pages tells so and starts nothing.
    CPDDocument* empty = AddTab(0);
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventPrint, 0);
    EXPECT_FALSE(empty->IsPrinting());
    EXPECT_EQ(Count("Message 11700"), 1);
}

TEST_F(DocumentLife, ClosingAPrintingDocumentStopsItsJobAndEndsThePdf) {
    CPDDocument* document = AddTab(40);
    const auto id = static_cast<DWORD>(document->GetDocumentId());
    pd::user::setPrintDialogHandler(ChoosePrinter);
    g_printer = "Office";
    g_printOutput = m_folder + "/closed.pdf";
    // All 40 pages are asked for; closing the document stops the job at its next page.
    pd::user::setPrintDialogHandler([](HWND, PRINTDLGA& record) {
        HostPrintChoice choice;
        choice.printer = g_printer;
        choice.output = g_printOutput;
        choice.copies = 5;
        return HostAnswerPrintDialog(record, choice);
    });
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventPrint, 0);
    EXPECT_TRUE(m_app->ClearDocument(id, false));
    // The document was ended: a readable file, fewer pages than asked for.
    const int pages = PdfPageCount(g_printOutput);
    ASSERT_GE(pages, 0);
    EXPECT_LT(pages, 200);
}

TEST_F(DocumentLife, ThePrintThreadDrawsAPageStoreOnlyUnderTheStoreLock) {
    CPDDocument* document = AddTab(1);
    document->LoadPage(0, false);
    CPDObject* mark = CreateObjectByType(document, kPDTypeAnnoRect, 0, 0);
    ASSERT_NE(mark, nullptr);
    mark->SetOwnerId(document->GetLocalUser());
    ASSERT_NE(document->AddObjectToCurrentPage(mark), 0u);
    ASSERT_NE(document->FindPageObjectStore(0), nullptr);
    pd::user::setPrintDialogHandler(ChoosePrinter);
    g_printer = "Office";
    g_printOutput = m_folder + "/locked.pdf";
    {
        // The interface thread changes the stores: the job waits at the page's annotations.
        std::lock_guard<std::recursive_mutex> lock(document->PageStoreLock());
        SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventPrint, 0);
        auto pageEnded = [&] {
            std::ifstream log(m_folder + "/viewer.log");
            for (std::string line; std::getline(log, line);) {
                if (line.find("SeparatedPrintingIssue End pPage") != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        for (int wait = 0; wait < 20 && !pageEnded(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_FALSE(pageEnded());
        EXPECT_TRUE(document->IsPrinting());
        // Meanwhile its progress dialog is up, made with the viewer's frame as its parent: a
        // dialog that is not a child is owned by the parent's top-level window.
        HWND progress = nullptr;
        EnumWindows(
            [](HWND window, LPARAM found) -> BOOL {
                if (GetDlgItem(window, 11100) && GetDlgItem(window, 11101)) {
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&progress));
        ASSERT_NE(progress, nullptr);
        CDvFrame* frame = m_app->GetMainFrame();
        ASSERT_TRUE(frame && frame->HasWindow());
        EXPECT_EQ(GetWindow(progress, GW_OWNER), GetAncestor(frame->m_hWnd, GA_ROOT));
    }
    document->WaitForPrint();
    EXPECT_FALSE(document->IsPrinting());
    EXPECT_TRUE(std::filesystem::exists(g_printOutput));
}

TEST_F(DocumentLife, TheQuickStartDocumentIsFoundSwitchedToAndClearedApart) {
    CPDDocument* tab = AddTab(1);
    auto* quickStart = new CPDDocument(m_app);
    quickStart->NewPage();
    quickStart->SaveWorkingPage();
    m_app->SetQuickStartDocument(quickStart);
    const auto id = static_cast<DWORD>(kDvQuickStartId);
    EXPECT_EQ(m_app->FindDocument(id), quickStart);
    EXPECT_EQ(m_app->GetDocuments().size(), 1u);

    m_calls.clear();
    ASSERT_TRUE(m_app->SwitchToDocument(id, true));
    EXPECT_EQ(m_app->GetActiveDocument(), quickStart);
    // The host hears nothing of a switch to the quick-start document.
    EXPECT_EQ(CountCalls(0, 3), 0);

    m_calls.clear();
    EXPECT_TRUE(m_app->ClearDocument(id, true));
    EXPECT_EQ(m_app->FindDocument(id), nullptr);
    EXPECT_EQ(m_app->GetQuickStartDocument(), nullptr);
    EXPECT_EQ(m_app->GetDocuments().size(), 1u);
    EXPECT_EQ(m_app->FindDocument(static_cast<DWORD>(tab->GetDocumentId())), tab);
    for (CPDBase* view : m_app->GetViews()) {
        EXPECT_NE(static_cast<CDvViewBase*>(view)->m_document, static_cast<CPDDocBase*>(quickStart));
    }
    std::vector<std::pair<int, int>> order;
    for (const LifeCall& call : m_calls) {
        if (call.type == 0) {
            order.emplace_back(call.command, static_cast<int>(call.value1));
        }
    }
    const std::vector<std::pair<int, int>> expected = {{201, kDvQuickStartId}, {11, kDvQuickStartId}};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(m_app->ClearDocument(id, true));
}

// Outside a session a new document takes the sharing view's state but sends nothing
// through it: its page commands would wait in the queue for a session that is not theirs.
TEST_F(DocumentLife, ADocumentMadeOutsideASessionHasNoStepSender) {
    CPDDocument* document = AddTab(1);
    ASSERT_NE(m_app->GetRemoteView(), nullptr);
    EXPECT_EQ(document->GetStepSender(), nullptr);
}

TEST_F(DocumentLife, BecomingPresenterTellsTheSessionWhetherTheFollowedShowIsOnFullScreen) {
    CPDDocument* document = AddTab(2);
    CDvRemoteView* sharing = m_app->GetRemoteView();
    ASSERT_NE(sharing, nullptr);
    sharing->m_document = document;
    CDvFrame* full = m_app->GetFullScreenFrame();
    ASSERT_NE(full, nullptr);
    HWND window = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 10, 10, m_parent, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HWND before = full->m_hWnd;
    // Without a session only the show's start is queued; its end and the presenter
    // notice need a session controller.
    struct Case {
        const char* name;
        bool follow;
        bool fullScreen;
        int queued;
    } cases[] = {
        {"followed_on_full_screen", true, true, 1},
        {"followed_in_the_window", true, false, 0},
        {"not_followed", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_app->SetPresenter(0);
        for (int priority = 0; priority < kDvQueueCount; ++priority) {
            sharing->DeleteQueued(priority);
        }
        document->SetFollowFlag(c.follow);
        full->m_hWnd = c.fullScreen ? window : nullptr;
        m_app->SetPresenter(1);
        EXPECT_EQ(sharing->GetQueuedCount(2), c.queued);
        // Nothing again while presenting.
        m_app->SetPresenter(1);
        EXPECT_EQ(sharing->GetQueuedCount(2), c.queued);
    }
    full->m_hWnd = before;
    DestroyWindow(window);
    for (int priority = 0; priority < kDvQueueCount; ++priority) {
        sharing->DeleteQueued(priority);
    }
}

// A print dialog that picks the PDF printer; the job waits at its start while held.
class LifePrintHost final : public IPDPrintHost {
public:
    bool ChoosePrinter(int, int, PDPrintChoice& choice, HDC& dc, std::string& name) override {
        choice = {1, true, 1, 1, nullptr};
        name = "PDF Printer";
        dc = CreateDCA("WINSPOOL", "PDF Printer", m_output.c_str(), nullptr);
        return dc != nullptr;
    }
    bool IsDialogOpen() override { return false; }
    void ShowMessage(UINT, UINT) override {}
    void BeginProgress() override {
        m_started.store(true);
        while (m_hold.load()) {
            Sleep(1);
        }
    }
    bool IsCancelled() override { return false; }
    void EndProgress() override {}
    void ShowProgress(bool shown) override { m_shown.push_back(shown); }
    void SetPrinting(bool) override {}

    std::string m_output;
    std::atomic<bool> m_hold{true};
    std::atomic<bool> m_started{false};
    std::vector<bool> m_shown;
};

// Lets a held print job end and takes the print host away, also after a failed check.
struct LifePrintRelease {
    LifePrintHost& host;
    CPDDocument* document;
    ~LifePrintRelease() {
        host.m_hold = false;
        document->WaitForPrint();
        PDSetPrintHost(nullptr);
    }
};

TEST_F(DocumentLife, SwitchingHidesAPrintingDocumentsProgressAndShowsItOnReturn) {
    CPDDocument* printing = AddTab(1);
    CPDDocument* other = AddTab(1);
    LifePrintHost host;
    host.m_output = m_folder + "/switch_print.pdf";
    PDSetPrintHost(&host);
    LifePrintRelease release{host, printing};
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(printing->GetDocumentId()), true));
    ASSERT_TRUE(printing->StartPrintThread());
    while (!host.m_started.load()) {
        Sleep(1);
    }
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(other->GetDocumentId()), true));
    EXPECT_EQ(host.m_shown, (std::vector<bool>{false}));
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(printing->GetDocumentId()), true));
    EXPECT_EQ(host.m_shown, (std::vector<bool>{false, true}));
    host.m_hold = false;
    printing->WaitForPrint();
    // A document that no longer prints has no progress to show.
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(other->GetDocumentId()), true));
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(printing->GetDocumentId()), true));
    EXPECT_EQ(host.m_shown, (std::vector<bool>{false, true}));
}

// The host switches to a printing document A and, hearing the switch's page report (0, 15),
// switches on to B: the switch ends on B. A's progress stays hidden behind B, and the last
// document the container hears shown is B.
TEST_F(DocumentLife, AHostSwitchingOnFromTheSwitchsPageReportIsWhereTheSwitchEnds) {
    CPDDocument* printing = AddTab(2);
    LifePrintHost host;
    host.m_output = m_folder + "/switch_report_print.pdf";
    PDSetPrintHost(&host);
    LifePrintRelease release{host, printing};
    ASSERT_TRUE(printing->StartPrintThread());
    while (!host.m_started.load()) {
        Sleep(1);
    }
    CPDDocument* other = AddTab(1);
    CPDApp& entry = m_mod->GetApp();
    const auto a = static_cast<DWORD>(printing->GetDocumentId());
    const auto b = static_cast<DWORD>(other->GetDocumentId());
    entry.SwitchDocument(b, 0);
    ASSERT_EQ(m_app->GetActiveDocument(), other);
    host.m_shown.clear();
    m_messages.clear();
    bool asked = false;
    g_lifeCallHook = [&](int type, int command) {
        if (type != 0 || command != 15 || asked) {
            return;
        }
        asked = true;
        entry.SwitchDocument(b, 0);
    };
    entry.SwitchDocument(a, 0);
    g_lifeCallHook = nullptr;
    EXPECT_TRUE(asked);
    EXPECT_EQ(m_app->GetActiveDocument(), other);
    const std::vector<LifeMessage> active = MessagesOf(1043);
    ASSERT_FALSE(active.empty());
    EXPECT_EQ(active.back().lParam, static_cast<LPARAM>(b));
    ASSERT_FALSE(host.m_shown.empty());
    EXPECT_FALSE(host.m_shown.back());
}

// The host switches from a printing document A to B while the advance dialog is up. The
// dialog closing tells the host (0, 14), and there the host asks for more: the last document
// asked for is the one shown with every view on it, and the only one reported (0, 3) and
// (0, 15); the host clears its page titles only when A is no longer shown. A, left, stays
// out of sight: its progress does not come back over another one.
TEST_F(DocumentLife, ASwitchAskedWhileAnotherIsUnderWayWaitsAndTheLastOneAskedIsShown) {
    ASSERT_TRUE(LifeDialogTemplatesLoaded());
    CPDDocument* printing = AddTab(2);
    LifePrintHost host;
    host.m_output = m_folder + "/switch_wait_print.pdf";
    PDSetPrintHost(&host);
    LifePrintRelease release{host, printing};
    ASSERT_TRUE(printing->StartPrintThread());
    while (!host.m_started.load()) {
        Sleep(1);
    }
    CPDApp& entry = m_mod->GetApp();
    const auto a = static_cast<DWORD>(printing->GetDocumentId());
    constexpr DWORD kWhiteboard = kDvWhiteboardId;
    constexpr auto kQuickStart = static_cast<DWORD>(kDvQuickStartId);
    // In the call-out: 'B' and 'C' the tabs, 'A' the document left, 'W' the whiteboard, 'Q'
    // the quick-start document; a lower-case letter closes that document instead.
    struct Case {
        const char* asked;
        char shown;
    } const cases[] = {
        {"W", 'W'},  {"Q", 'Q'}, {"C", 'C'}, {"WC", 'C'}, {"CW", 'W'},
        {"A", 'A'},  {"b", 'A'}, {"bC", 'C'}, {"Qq", 'A'}, {"WQ", 'Q'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        if (!m_app->GetQuickStartDocument()) {
            auto* quickStart = new CPDDocument(m_app);
            quickStart->NewPage();
            quickStart->SaveWorkingPage();
            m_app->SetQuickStartDocument(quickStart);
        }
        CPDDocument* b = AddTab(1);
        CPDDocument* tabC = AddTab(1);
        const std::map<char, DWORD> ids = {{'A', a},
                                           {'B', static_cast<DWORD>(b->GetDocumentId())},
                                           {'C', static_cast<DWORD>(tabC->GetDocumentId())},
                                           {'W', kWhiteboard},
                                           {'Q', kQuickStart}};
        entry.SwitchDocument(a, 0);
        ASSERT_EQ(m_app->GetActiveDocument(), printing);
        entry.SetPresenter(1);
        entry.OpenAdvancePageDlg();
        ASSERT_NE(m_app->GetAdvancePageDlg(), nullptr);
        ASSERT_TRUE(IsWindow(m_app->GetAdvancePageDlg()->m_hWnd));
        m_app->GetContext().m_online = 1;
        host.m_shown.clear();
        m_calls.clear();
        g_lifePageReports.clear();
        bool asked = false;
        g_lifeCallHook = [&](int type, int command) {
            if (type != 0 || command != 14 || asked) {
                return;
            }
            asked = true;
            for (const char* step = c.asked; *step; ++step) {
                const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(*step)));
                if (upper == *step) {
                    entry.SwitchDocument(ids.at(upper), 0);
                } else {
                    entry.ClearCurrentDocument(ids.at(upper), 0);
                }
            }
        };
        entry.SwitchDocument(ids.at('B'), 0);
        g_lifeCallHook = nullptr;
        m_app->GetContext().m_online = 0;
        EXPECT_TRUE(asked);
        const DWORD shownId = ids.at(c.shown);
        CPDDocBase* shown = m_app->GetActiveDocument();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(static_cast<DWORD>(shown->GetDocumentId()), shownId);
        for (CPDBase* view : m_app->GetViews()) {
            EXPECT_EQ(static_cast<CDvViewBase*>(view)->m_document, shown);
        }
        std::vector<DWORD> reported;
        for (const CDvPageReport& report : g_lifePageReports) {
            reported.push_back(report.documentId);
        }
        EXPECT_EQ(reported, (std::vector<DWORD>{shownId}));
        std::vector<DWORD_PTR> switched;
        for (const LifeCall& call : m_calls) {
            if (call.type == 0 && call.command == 3) {
                switched.push_back(call.value1);
            }
        }
        // The host clears its page titles once, and only when another document is shown.
        EXPECT_EQ(CountCalls(1, 66), c.shown == 'A' ? 0 : 1);
        const bool tab = shownId != kWhiteboard && shownId != kQuickStart;
        EXPECT_EQ(switched, tab ? std::vector<DWORD_PTR>{shownId} : std::vector<DWORD_PTR>{});
        // Hidden as the switch began; shown again once, and last, only when A stays.
        ASSERT_FALSE(host.m_shown.empty());
        EXPECT_FALSE(host.m_shown.front());
        EXPECT_EQ(std::count(host.m_shown.begin(), host.m_shown.end(), true), c.shown == 'A' ? 1 : 0);
        EXPECT_EQ(host.m_shown.back(), c.shown == 'A');
        entry.SetPresenter(0);
        m_app->CloseAdvancePageDlg();
        for (DWORD id : {ids.at('B'), ids.at('C')}) {
            if (m_app->FindDocument(id)) {
                ASSERT_TRUE(m_app->ClearDocument(id, false));
            }
        }
    }
}

// During a show of A (or of the whiteboard) the host switches to B with the advance dialog
// up, and from the dialog's closing (0, 14) it asks for the whiteboard, closing documents
// first. The whiteboard leaves the show of a document still open; a document closed before
// the switch ends has no show to leave, as when the host closed it before asking for the
// whiteboard; the last tab closed leaves the show once, as every close of the last tab does;
// the whiteboard's own show goes on, as when the host asks for the whiteboard shown.
TEST_F(DocumentLife, TheWhiteboardWinningASwitchLeavesTheShowOnlyOfADocumentStillOpen) {
    ASSERT_TRUE(LifeDialogTemplatesLoaded());
    CPDApp& entry = m_mod->GetApp();
    auto* show = static_cast<CDvFullScreenFrame*>(m_app->GetFullScreenFrame());
    CDvViewBase* full = m_app->GetViewOfKind(kDvFullScreenViewKind);
    ASSERT_NE(show, nullptr);
    ASSERT_NE(full, nullptr);
    // The document shown ('a', or 'w' the whiteboard); in the call-out: the letters close A
    // and B, then the whiteboard is asked for.
    struct Case {
        char shown;
        const char* closed;
        int showsLeft;
    } const cases[] = {{'a', "", 1}, {'a', "a", 0}, {'a', "b", 1}, {'a', "ab", 1}, {'w', "", 0}, {'w', "b", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.shown) + " " + c.closed);
        CPDDocument* a = AddTab(2);
        CPDDocument* b = AddTab(1);
        const std::map<char, DWORD> ids = {{'a', static_cast<DWORD>(a->GetDocumentId())},
                                           {'b', static_cast<DWORD>(b->GetDocumentId())},
                                           {'w', kDvWhiteboardId}};
        entry.SwitchDocument(ids.at(c.shown), 0);
        CPDDocBase* before = m_app->GetActiveDocument();
        ASSERT_EQ(before, c.shown == 'a' ? static_cast<CPDDocBase*>(a) : m_app->GetWhiteboard());
        ASSERT_TRUE(show->Create(m_mod->GetHWnd()));
        full->m_document = before;
        show->AttachView(full, false);
        ASSERT_TRUE(m_app->IsFullScreenViewVisible());
        entry.SetPresenter(1);
        entry.OpenAdvancePageDlg();
        ASSERT_NE(m_app->GetAdvancePageDlg(), nullptr);
        m_app->GetContext().m_online = 1;
        m_calls.clear();
        bool asked = false;
        g_lifeCallHook = [&](int type, int command) {
            if (type != 0 || command != 14 || asked) {
                return;
            }
            asked = true;
            for (const char* step = c.closed; *step; ++step) {
                entry.ClearCurrentDocument(ids.at(*step), 0);
            }
            entry.SwitchDocument(kDvWhiteboardId, 0);
        };
        entry.SwitchDocument(ids.at('b'), 0);
        g_lifeCallHook = nullptr;
        m_app->GetContext().m_online = 0;
        EXPECT_TRUE(asked);
        EXPECT_EQ(m_app->GetActiveDocument(), m_app->GetWhiteboard());
        // The host hears the show left each time the show's frame is told to leave it.
        int left = 0;
        for (const LifeCall& call : m_calls) {
            left += call.type == 3 && call.command == 104 && call.value1 == 1;
        }
        EXPECT_EQ(left, c.showsLeft);
        EXPECT_EQ(show->HasWindow(), c.showsLeft == 0);
        if (show->HasWindow()) {
            show->DetachView(false);
            DestroyWindow(show->m_hWnd);
        }
        full->m_document = nullptr;
        entry.SetPresenter(0);
        m_app->CloseAdvancePageDlg();
        for (const auto& [letter, id] : ids) {
            if (letter != 'w' && m_app->FindDocument(id)) {
                ASSERT_TRUE(m_app->ClearDocument(id, false));
            }
        }
    }
}

// The host switches from A to B, with the advance dialog up and online, and closes B from
// one of the call-outs (or the container message 1043) of the switch; or, during a show of
// A, it switches to the quick-start document Q, whose show ends with the host told Q's
// state and titles, and closes Q. Nothing the switch tells afterwards names the closed
// document, and what the close left is shown: A when B was still waiting (the dialog's
// closing (0, 14)), else no document, A being still a tab.
TEST_F(DocumentLife, AHostClosingTheDocumentSwitchedToFromAnyOfTheSwitchsCallOutsHearsNoMoreOfIt) {
    ASSERT_TRUE(LifeDialogTemplatesLoaded());
    CPDApp& entry = m_mod->GetApp();
    constexpr int kContainer = -1;
    auto* show = static_cast<CDvFullScreenFrame*>(m_app->GetFullScreenFrame());
    CDvViewBase* full = m_app->GetViewOfKind(kDvFullScreenViewKind);
    ASSERT_NE(show, nullptr);
    ASSERT_NE(full, nullptr);
    // The target: 'B' a tab, 'P' a tab whose page is a placeholder (its layout reports the
    // zoom and the edit state), 'Q' the quick-start document asked for during a show.
    struct Case {
        int type;
        int command;
        char target;
        bool leftShown;
    } const cases[] = {
        {0, 14, 'B', true},   {1, 66, 'B', false},  {1, 65, 'B', false},
        {0, 3, 'B', false},   {0, 15, 'B', false},  {3, 102, 'B', false},
        {3, 106, 'B', false}, {1, 69, 'B', false},  {kContainer, 1043, 'B', false},
        {3, 102, 'P', false}, {3, 106, 'P', false}, {1, 66, 'Q', false},
        {1, 68, 'Q', false},  {1, 65, 'Q', false},  {0, 15, 'Q', false},
        {1, 69, 'Q', false},  {kContainer, 1043, 'Q', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.target) + " " + std::to_string(c.type) + "," + std::to_string(c.command));
        CPDDocument* a = AddTab(2);
        CPDDocument* b = AddTab(3);
        const auto aId = static_cast<DWORD>(a->GetDocumentId());
        const auto bId = static_cast<DWORD>(b->GetDocumentId());
        const DWORD targetId = c.target == 'Q' ? static_cast<DWORD>(kDvQuickStartId) : bId;
        // B's own zoom: the switch reports it.
        b->m_fitMode = 0;
        b->SetZoom(1.5);
        if (c.target == 'P') {
            CPDPage* page = b->LoadPage(1, false);
            ASSERT_NE(page, nullptr);
            page->SetSize(1, 1);
        }
        entry.SwitchDocument(aId, 0);
        ASSERT_EQ(m_app->GetActiveDocument(), a);
        if (c.target == 'Q') {
            auto* quickStart = new CPDDocument(m_app);
            quickStart->NewPage();
            quickStart->SaveWorkingPage();
            m_app->SetQuickStartDocument(quickStart);
            ASSERT_TRUE(show->Create(m_mod->GetHWnd()));
            full->m_document = a;
            show->AttachView(full, false);
            ASSERT_TRUE(m_app->IsFullScreenViewVisible());
        }
        entry.SetPresenter(1);
        entry.OpenAdvancePageDlg();
        ASSERT_NE(m_app->GetAdvancePageDlg(), nullptr);
        m_app->GetContext().m_online = 1;
        m_calls.clear();
        m_messages.clear();
        g_lifePageReports.clear();
        g_lifeListed.clear();
        bool closed = false;
        size_t calls = 0;
        size_t messages = 0;
        size_t pages = 0;
        size_t listed = 0;
        auto close = [&] {
            closed = true;
            entry.ClearCurrentDocument(targetId, 0);
            calls = m_calls.size();
            messages = m_messages.size();
            pages = g_lifePageReports.size();
            listed = g_lifeListed.size();
        };
        g_lifeCallHook = [&](int type, int command) {
            if (!closed && type == c.type && command == c.command) {
                close();
            }
        };
        g_lifeMessageHook = [&](UINT message) {
            if (!closed && c.type == kContainer && message == static_cast<UINT>(c.command)) {
                close();
            }
        };
        entry.SwitchDocument(targetId, 0);
        g_lifeCallHook = nullptr;
        g_lifeMessageHook = nullptr;
        m_app->GetContext().m_online = 0;
        ASSERT_TRUE(closed);
        ASSERT_EQ(m_app->FindDocument(targetId), nullptr);
        CPDDocBase* shown = c.leftShown ? a : nullptr;
        EXPECT_EQ(m_app->GetActiveDocument(), shown);
        for (CPDBase* view : m_app->GetViews()) {
            EXPECT_EQ(static_cast<CDvViewBase*>(view)->m_document, shown);
        }
        for (size_t index = calls; index < m_calls.size(); ++index) {
            const LifeCall& call = m_calls[index];
            const bool named = (call.type == 0 && call.command == 3) || (call.type == 1 && call.command == 65) ||
                               (call.type == 3 && call.command == 101);
            EXPECT_FALSE(named && call.value1 == targetId) << call.type << "," << call.command;
        }
        for (size_t index = pages; index < g_lifePageReports.size(); ++index) {
            EXPECT_NE(g_lifePageReports[index].documentId, targetId);
        }
        for (size_t index = listed; index < g_lifeListed.size(); ++index) {
            EXPECT_NE(g_lifeListed[index], targetId);
        }
        for (size_t index = messages; index < m_messages.size(); ++index) {
            EXPECT_FALSE(m_messages[index].message == 1043 && m_messages[index].lParam == static_cast<LPARAM>(targetId));
        }
        if (show->HasWindow()) {
            show->DetachView(false);
            DestroyWindow(show->m_hWnd);
        }
        full->m_document = nullptr;
        entry.SetPresenter(0);
        m_app->CloseAdvancePageDlg();
        for (DWORD id : {aId, bId}) {
            if (m_app->FindDocument(id)) {
                ASSERT_TRUE(m_app->ClearDocument(id, false));
            }
        }
    }
}

// The host switches from A to B online and, from the layout's report of B's placeholder page
// or from B's state, closes B and shares a new whiteboard tab N, which is shown. The switch
// does not report B switched to, even when N takes the place in memory that B left.
TEST_F(DocumentLife, AHostReplacingTheDocumentSwitchedToFromItsReportsHearsNoSwitchToTheClosedOne) {
    CPDApp& entry = m_mod->GetApp();
    struct Case {
        int type;
        int command;
        bool placeholder;
    } const cases[] = {{3, 102, true}, {1, 65, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "," + std::to_string(c.command));
        CPDDocument* a = AddTab(2);
        CPDDocument* b = AddTab(3);
        const auto aId = static_cast<DWORD>(a->GetDocumentId());
        const auto bId = static_cast<DWORD>(b->GetDocumentId());
        const auto bPlace = reinterpret_cast<std::uintptr_t>(b);
        if (c.placeholder) {
            CPDPage* page = b->LoadPage(1, false);
            ASSERT_NE(page, nullptr);
            page->SetSize(1, 1);
        }
        entry.SwitchDocument(aId, 0);
        ASSERT_EQ(m_app->GetActiveDocument(), a);
        m_app->GetContext().m_online = 1;
        m_calls.clear();
        g_lifePageReports.clear();
        tagPDShareFileInfo shared{"Ideas", 0};
        bool replaced = false;
        size_t calls = 0;
        size_t pages = 0;
        g_lifeCallHook = [&](int type, int command) {
            if (!replaced && type == c.type && command == c.command) {
                replaced = true;
                entry.ClearCurrentDocument(bId, 0);
                entry.ShareWhiteBoard(&shared);
                calls = m_calls.size();
                pages = g_lifePageReports.size();
            }
        };
        entry.SwitchDocument(bId, 0);
        g_lifeCallHook = nullptr;
        m_app->GetContext().m_online = 0;
        ASSERT_NE(shared.documentId, 0u);
        ASSERT_NE(shared.documentId, bId);
        ASSERT_EQ(m_app->FindDocument(bId), nullptr);
        CPDDocBase* shown = m_app->GetActiveDocument();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(static_cast<DWORD>(shown->GetDocumentId()), shared.documentId);
        // Whether the allocator gave N the place of B: only then can a switch that compares
        // places mistake N for B.
        RecordProperty("same_place", reinterpret_cast<std::uintptr_t>(shown) == bPlace ? 1 : 0);
        // N was shown by the host's own share, not switched to: no switch is reported after it.
        for (size_t index = calls; index < m_calls.size(); ++index) {
            EXPECT_FALSE(m_calls[index].type == 0 && m_calls[index].command == 3) << m_calls[index].value1;
        }
        for (size_t index = pages; index < g_lifePageReports.size(); ++index) {
            EXPECT_EQ(g_lifePageReports[index].documentId, shared.documentId);
        }
        for (DWORD id : {aId, shared.documentId}) {
            if (m_app->FindDocument(id)) {
                ASSERT_TRUE(m_app->ClearDocument(id, false));
            }
        }
    }
}

// The host switches online from A to B and, when it hears B activated (1, 66), switches on
// to C or to the whiteboard. That switch shows the document and reports it; the switch to B
// adds no second report of it: one (0, 15), one 1043 and one document list, and one (0, 3)
// for a tab.
TEST_F(DocumentLife, AHostSwitchingOnWhenItHearsTheDocumentActivatedHearsTheNextOneReportedOnce) {
    CPDApp& entry = m_mod->GetApp();
    // The call-out of the switch to B the host switches on from, the document it switches on
    // to (C, or the whiteboard W), and the (0,3) it hears: B's own comes before a switch on
    // from it.
    struct Row {
        int type;
        int command;
        char next;
        bool bReported;
    };
    const Row rows[] = {
        {1, 66, 'C', false}, {1, 66, 'W', false}, {1, 65, 'C', false},
        {1, 65, 'W', false}, {0, 3, 'C', true},   {0, 3, 'W', true},
    };
    for (const Row& row : rows) {
        const char next = row.next;
        SCOPED_TRACE(std::to_string(row.type) + "," + std::to_string(row.command) + " " + next);
        CPDDocument* a = AddTab(2);
        CPDDocument* b = AddTab(3);
        CPDDocument* tabC = AddTab(2);
        const auto aId = static_cast<DWORD>(a->GetDocumentId());
        const auto bId = static_cast<DWORD>(b->GetDocumentId());
        const auto cId = static_cast<DWORD>(tabC->GetDocumentId());
        const DWORD nextId = next == 'C' ? cId : static_cast<DWORD>(kDvWhiteboardId);
        entry.SwitchDocument(aId, 0);
        ASSERT_EQ(m_app->GetActiveDocument(), a);
        m_app->GetContext().m_online = 1;
        m_calls.clear();
        m_messages.clear();
        g_lifePageReports.clear();
        g_lifeListed.clear();
        bool asked = false;
        g_lifeCallHook = [&](int type, int command) {
            if (!asked && type == row.type && command == row.command) {
                asked = true;
                entry.SwitchDocument(nextId, 0);
            }
        };
        entry.SwitchDocument(bId, 0);
        g_lifeCallHook = nullptr;
        m_app->GetContext().m_online = 0;
        ASSERT_TRUE(asked);
        CPDDocBase* shown = m_app->GetActiveDocument();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(static_cast<DWORD>(shown->GetDocumentId()), nextId);
        for (CPDBase* view : m_app->GetViews()) {
            EXPECT_EQ(static_cast<CDvViewBase*>(view)->m_document, shown);
        }
        std::vector<DWORD_PTR> switched;
        for (const LifeCall& call : m_calls) {
            if (call.type == 0 && call.command == 3) {
                switched.push_back(call.value1);
            }
        }
        std::vector<DWORD_PTR> expected;
        if (row.bReported) {
            expected.push_back(bId);
        }
        if (next == 'C') {
            expected.push_back(cId);
        }
        EXPECT_EQ(switched, expected);
        std::vector<DWORD> reported;
        for (const CDvPageReport& report : g_lifePageReports) {
            reported.push_back(report.documentId);
        }
        EXPECT_EQ(reported, (std::vector<DWORD>{nextId}));
        std::vector<LPARAM> active;
        for (const LifeMessage& message : MessagesOf(1043)) {
            active.push_back(message.lParam);
        }
        EXPECT_EQ(active, (std::vector<LPARAM>{static_cast<LPARAM>(nextId)}));
        EXPECT_EQ(CountCalls(1, 69), 1);
        for (DWORD id : {aId, bId, cId}) {
            if (m_app->FindDocument(id)) {
                ASSERT_TRUE(m_app->ClearDocument(id, false));
            }
        }
    }
}

// A node of the shared tree that notes what the root passes on.
class LifeRoleNode final : public CPDNodeBase {
public:
    explicit LifeRoleNode(CPDNodeBase* root) : CPDNodeBase(root) {}
    void OnSetPresenter(bool presenter) override { told.push_back(presenter); }
    std::vector<bool> told;
};

TEST_F(DocumentLife, TheSharedTreeHearsEveryPresenterCallEvenARepeatedOne) {
    AddTab(1);
    ASSERT_NE(m_app->GetRootNode(), nullptr);
    LifeRoleNode node(m_app->GetRootNode());
    CPDApp& entry = m_mod->GetApp();
    for (int presenter : {1, 1, 0, 0, 1}) {
        entry.SetPresenter(presenter);
    }
    EXPECT_EQ(node.told, (std::vector<bool>{true, true, false, false, true}));
}

TEST_F(DocumentLife, AShowOnlyPresentationCannotBeEdited) {
    CPDDocument* first = AddTab(1);
    CPDDocument* second = AddTab(1);
    first->SetDocKind(kPDDocPresentation);
    second->SetDocKind(kPDDocPresentation);
    m_app->SetPresenter(1);
    struct Case {
        const char* tag;
        DWORD_PTR editable;
    };
    const Case cases[] = {{"ppt", 1}, {"pps", 0}, {"PPS", 0}, {"pot", 1}, {"pp", 1}};
    for (const Case& c : cases) {
        second->SetFileTag(c.tag);
        ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(first->GetDocumentId()), true));
        m_calls.clear();
        ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(second->GetDocumentId()), true));
        std::vector<DWORD_PTR> edit;
        for (const LifeCall& call : m_calls) {
            if (call.type == 3 && call.command == 106) {
                edit.push_back(call.value2);
            }
        }
        EXPECT_EQ(edit, (std::vector<DWORD_PTR>{c.editable})) << c.tag;
    }
}

TEST_F(DocumentLife, ASwitchEndsTheDialogsOpenOverTheContainer) {
    HMODULE resources = LoadLibraryA("dvcore_app_test_res.dll");
    ASSERT_NE(resources, nullptr);
    CPDDocument* first = AddTab(1);
    CPDDocument* second = AddTab(1);
    ShowWindow(m_container, SW_SHOW);
    static CDvApp* s_switchApp = nullptr;
    static DWORD s_switchTarget = 0;
    s_switchApp = m_app;
    struct Case {
        const char* name;
        CPDDocument* target;
        int ended;
        INT_PTR result;
    };
    // Switching to the document shown already is only a report; a real switch ends the
    // dialog with 0 before the handler's own end.
    const Case cases[] = {{"another_document", first, 1, 0}, {"the_shown_document", first, 0, 7}};
    ASSERT_TRUE(m_app->SwitchToDocument(static_cast<DWORD>(second->GetDocumentId()), true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_switchTarget = static_cast<DWORD>(c.target->GetDocumentId());
        const int before = EndedDialogs();
        pd::user::setModalDialogHandler([](HWND dialog) {
            s_switchApp->SwitchToDocument(s_switchTarget, true);
            if (IsWindowVisible(dialog)) {
                EndDialog(dialog, 7);
            }
        });
        const INT_PTR result = DialogBoxParamA(resources, MAKEINTRESOURCEA(50), m_container, LifePlainDialog, 0);
        pd::user::setModalDialogHandler(nullptr);
        EXPECT_EQ(EndedDialogs(), before + c.ended);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(m_app->GetActiveDocument(), c.target);
    }
    FreeLibrary(resources);
}

}  // namespace

namespace {

struct OpenDialogSeen {
    std::string title;
    std::string folder;
    std::string name;
};
std::vector<OpenDialogSeen> g_openDialogs;
std::string g_openChoice;

// The user at the system's open dialog: sees its title, folder and name, picks a file or
// cancels.
BOOL ChooseOpenPath(HWND, bool open, OPENFILENAMEA& record) {
    g_openDialogs.push_back({record.lpstrTitle ? record.lpstrTitle : "",
                             record.lpstrInitialDir ? record.lpstrInitialDir : "", record.lpstrFile});
    EXPECT_TRUE(open);
    if (g_openChoice.empty()) {
        return FALSE;
    }
    std::snprintf(record.lpstrFile, record.nMaxFile, "%s", g_openChoice.c_str());
    return TRUE;
}

// The host's open command: the dialog, then the chosen file becomes a document; the dialog
// comes back in the chosen folder with the chosen name.
TEST_F(DocumentLife, TheOpenCommandOpensTheFileChosenInTheDialog) {
    const std::string path = SaveDocumentFile("chosen.kvf", 3);
    pd::user::setFileDialogHandler(ChooseOpenPath);
    g_openDialogs.clear();
    g_openChoice = path;
    PDSetPrivilege(1, kPDPrivilegeOpen, 1);
    m_app->m_presenter = 1;
    const size_t before = m_app->GetDocuments().size();
    int loop = CDvApp::EnterModuleLoop();
    CDvApp::ExitModuleLoop();
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventOpenFile, 0);
    EXPECT_EQ(CDvApp::EnterModuleLoop(), loop);
    CDvApp::ExitModuleLoop();
    ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
    EXPECT_EQ(CDvApp::GetPageCount(m_app->GetDocuments().back()), 3);
    ASSERT_EQ(g_openDialogs.size(), 1u);
    EXPECT_EQ(g_openDialogs[0].name, "");
    // Again: the dialog starts where the file was and with its name.
    g_openChoice = m_folder + "/gone.kvf";
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventOpenFile, 0);
    ASSERT_EQ(g_openDialogs.size(), 2u);
    EXPECT_EQ(g_openDialogs[1].folder, m_folder);
    EXPECT_EQ(g_openDialogs[1].name, path);
    // A file that is not there is refused with a message and its name forgotten.
    EXPECT_EQ(m_app->GetDocuments().size(), before + 1);
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
    g_openChoice.clear();
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventOpenFile, 0);
    ASSERT_EQ(g_openDialogs.size(), 3u);
    EXPECT_EQ(g_openDialogs[2].name, "");
    // Without the open privilege the chosen file stays closed.
    g_openChoice = path;
    PDSetPrivilege(1, kPDPrivilegeOpen, 0);
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventOpenFile, 0);
    EXPECT_EQ(g_openDialogs.size(), 4u);
    EXPECT_EQ(m_app->GetDocuments().size(), before + 1);
    m_app->m_presenter = 0;
}

}  // namespace

namespace {

// A document is laid out for its first page once it is read, a turned page as it is shown:
// turned across, it is fitted otherwise than upright.
TEST_F(DocumentLife, ADocumentOfATurnedPageIsLaidOutWhenOpened) {
    const auto save = [&](const std::string& name, int degrees) {
        const std::string path = m_folder + "/" + name;
        CPDDocument document(m_app);
        CPDPage* page = document.NewPage();
        page->GetHeader()->SetRotation(degrees);
        document.SaveWorkingPage();
        EXPECT_TRUE(document.SaveFile(path.c_str(), 0));
        return path;
    };
    const std::string turned = save("turned.kvf", 90);
    const std::string upright = save("upright.kvf", 0);
    CDvFrame* main = m_app->GetMainFrame();
    ASSERT_NE(main, nullptr);
    // In the show the layout reaches the frames as 10138.
    m_app->GetContext().m_presentationMode = 1;
    std::vector<double> zooms;
    for (const std::string* path : {&turned, &upright}) {
        SCOPED_TRACE(*path);
        main->m_lastEvent = 0;
        ASSERT_EQ(m_app->OpenDocument(path->c_str(), nullptr, nullptr, 1, 0, 0), 1);
        EXPECT_EQ(main->m_lastEvent, kDvEventLayout);
        auto* opened = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
        ASSERT_NE(opened, nullptr);
        zooms.push_back(opened->GetZoom());
    }
    EXPECT_GT(std::fabs(zooms[0] - zooms[1]), 0.01) << zooms[0] << " " << zooms[1];
    m_app->GetContext().m_presentationMode = 0;
}

}  // namespace

namespace {

// What the host does while the user has the print dialog up, before pressing OK.
enum class LifeWhileUp { Nothing, WithdrawPrint, KeepPrint, CloseDocument };
LifeWhileUp g_whileUp = LifeWhileUp::Nothing;
DWORD g_printedDocument = 0;
CPDApp* g_printingHost = nullptr;

BOOL ChoosePrinterAfterTheHost(HWND dialog, PRINTDLGA& record) {
    EXPECT_TRUE(PDIsPrintDialogOpen());
    CPDApp& host = *g_printingHost;
    switch (g_whileUp) {
    case LifeWhileUp::WithdrawPrint:
        host.SetSessionCtrlInfo(kPDPrivilegeAll, kPDPrivilegeAll & ~kPDPrivilegePrint);
        break;
    case LifeWhileUp::KeepPrint:
        host.SetSessionCtrlInfo(kPDPrivilegeAll, kPDPrivilegeAll & ~kPDPrivilegeSave);
        break;
    case LifeWhileUp::CloseDocument:
        host.ClearCurrentDocument(g_printedDocument, 0);
        break;
    case LifeWhileUp::Nothing:
        break;
    }
    return ChoosePrinter(dialog, record);
}

// An attendee's print dialog is ended when the host withdraws the attendees' print privilege
// or closes the document while it is up: the user's OK then prints nothing. Another change of
// privileges leaves it up. The same with the document printing on its own thread and with
// the application printing it in remote-printing mode.
TEST_F(DocumentLife, APrintDialogEndedWhileUpPrintsNothing) {
    const std::string path = SaveDocumentFile("ended.kvf", 2);
    CPDApp& host = m_mod->GetApp();
    g_printingHost = &host;
    pd::user::setPrintDialogHandler(ChoosePrinterAfterTheHost);
    g_printer = "Office";
    struct Case {
        LifeWhileUp whileUp;
        bool remote;
        bool printed;
    };
    const Case cases[] = {
        {LifeWhileUp::Nothing, false, true},        {LifeWhileUp::WithdrawPrint, false, false},
        {LifeWhileUp::KeepPrint, false, true},      {LifeWhileUp::CloseDocument, false, false},
        {LifeWhileUp::Nothing, true, true},         {LifeWhileUp::WithdrawPrint, true, false},
        {LifeWhileUp::KeepPrint, true, true},       {LifeWhileUp::CloseDocument, true, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        CPDDoc* opened = nullptr;
        ASSERT_EQ(host.OpenDocument(path.c_str(), &opened, nullptr, 1, 0, 0), 1);
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
        ASSERT_NE(document, nullptr);
        g_printedDocument = static_cast<DWORD>(document->GetDocumentId());
        // The viewer is an attendee who may print.
        ASSERT_EQ(m_app->m_presenter, 0);
        host.SetSessionCtrlInfo(kPDPrivilegeAll, kPDPrivilegeAll);
        ASSERT_TRUE(PDHasPrivilege(0, kPDPrivilegePrint));
        CPDMod::IsRemotePrinting(c.remote);
        g_printOutput = m_folder + "/ended_" + std::to_string(index++) + ".pdf";
        g_whileUp = c.whileUp;
        host.FilePrint(g_printedDocument);
        if (m_app->FindDocument(g_printedDocument) == document) {
            document->WaitForPrint();
            host.ClearCurrentDocument(g_printedDocument, 0);
        }
        EXPECT_FALSE(PDIsPrintDialogOpen());
        EXPECT_EQ(std::filesystem::exists(g_printOutput), c.printed);
        if (c.printed) {
            EXPECT_EQ(PdfPageCount(g_printOutput), 2);
        }
        ASSERT_EQ(m_app->FindDocument(g_printedDocument), nullptr);
    }
    g_whileUp = LifeWhileUp::Nothing;
    g_printingHost = nullptr;
    CPDMod::IsRemotePrinting(false);
}

}  // namespace

namespace {

struct LifeOptionsSeen {
    int asked = 0;
    HWND owner = nullptr;
};
LifeOptionsSeen g_optionsSeen;
std::string g_saveAsPath;

// The user at the save dialog: a name without its extension, the first file type.
BOOL LifeSaveAsTo(HWND, bool open, OPENFILENAMEA& record) {
    if (open) {
        return FALSE;
    }
    std::snprintf(record.lpstrFile, record.nMaxFile, "%s", g_saveAsPath.c_str());
    record.nFilterIndex = 1;
    return TRUE;
}

// Save as of a document holding resource tables in memory asks how to save it only outside
// the sharing session's online mode; in the presentation program's mode the question belongs
// to the program's window that the active window names. Cancelled, it writes nothing.
TEST_F(DocumentLife, SaveOptionsAreAskedOnlyOfflineAndInTheProgramsModeOverItsWindow) {
    ASSERT_TRUE(LifeDialogTemplatesLoaded());
    const std::string path = SaveDocumentFile("options.kvf", 1);
    ASSERT_EQ(m_app->OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetOrCreateCurrentTable(), nullptr);
    HWND active = CreateWindowExA(0, "STATIC", "active", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND program = CreateWindowExA(0, "STATIC", "program", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(active, nullptr);
    ASSERT_NE(program, nullptr);
    SetPropA(active, "PowerPointWindowHand", program);
    pd::user::setFileDialogHandler(LifeSaveAsTo);
    pd::user::setModalDialogHandler([](HWND dialog) {
        if (GetDlgItem(dialog, CDvSaveOptionsDlg::kWithTables)) {
            ++g_optionsSeen.asked;
            g_optionsSeen.owner = GetWindow(dialog, GW_OWNER) ? GetWindow(dialog, GW_OWNER) : GetParent(dialog);
            LifePress(dialog, IDCANCEL);
        } else {
            LifePress(dialog, IDOK);
        }
    });
    struct Case {
        int online;
        int importMode;
        int asked;
        HWND owner;
    };
    const Case cases[] = {
        {0, 0, 1, active},
        {1, 0, 0, nullptr},
        {0, kDvAddInMode, 1, program},
        {1, kDvAddInMode, 0, nullptr},
    };
    CDvAppContext& context = m_mod->GetAppContext();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        context.m_online = c.online;
        context.m_importMode = c.importMode;
        g_optionsSeen = {};
        g_saveAsPath = m_folder + "/options_" + std::to_string(index++);
        SetActiveWindow(active);
        SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventSaveAs, 0);
        EXPECT_EQ(g_optionsSeen.asked, c.asked);
        EXPECT_EQ(g_optionsSeen.owner, c.owner);
        // Cancelled at the question the file is not written; without it, it is.
        EXPECT_EQ(std::filesystem::exists(g_saveAsPath + ".kvf"), c.asked == 0);
    }
    context.m_online = 0;
    context.m_importMode = 0;
    pd::user::setModalDialogHandler(nullptr);
    RemovePropA(active, "PowerPointWindowHand");
    DestroyWindow(program);
    DestroyWindow(active);
}

std::vector<std::string> g_dialogFilters;

// The user at the open or save dialog reads its file types and cancels.
BOOL LifeReadFilter(HWND, bool, OPENFILENAMEA& record) {
    std::string bytes;
    if (const char* filter = record.lpstrFilter) {
        size_t end = 0;
        while (filter[end] || filter[end + 1]) {
            ++end;
        }
        bytes.assign(filter, end + 2);
    }
    g_dialogFilters.push_back(bytes);
    return FALSE;
}

// The open and save-as dialogs list the viewer's documents, then all files: by the resource
// module's filter text, or, in a resource module without it, by its descriptions of the two.
TEST_F(DocumentLife, TheOpenAndSaveAsDialogsListTheViewersDocumentsThenAllFiles) {
    const std::string path = SaveDocumentFile("filters.kvf", 1);
    ASSERT_EQ(m_app->OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    // A resource module without the filter text: the host tests' resources, as the resource
    // module of a viewer in a folder of its own.
    HMODULE test = LoadLibraryA("dvcore_app_test_res.dll");
    ASSERT_NE(test, nullptr);
    char testPath[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(test, testPath, sizeof testPath), 0u);
    FreeLibrary(test);
    const std::string folder = m_folder + "/viewer";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(testPath, folder + "/mbres.so");
    std::filesystem::copy_file(testPath, folder + "/viewer.so");
    pd::user::setFileDialogHandler(LifeReadFilter);
    struct Case {
        // The module whose folder holds the resource module; empty: the test program's.
        std::string module;
        std::string filter;
    };
    const char plain[] = "Document Files (*.kvf)\0*.kvf\0All Files (*.*)\0*.*\0";
    const char table[] = "Viewer documents (*.kvf)\0*.kvf\0Every file (*.*)\0*.*\0";
    const Case cases[] = {
        {"", std::string(plain, sizeof plain)},
        {folder + "/viewer.dll", std::string(table, sizeof table)},
    };
    // Whatever this test ends with, the tests after it read the library's own resource module.
    struct ResourcesBack {
        ~ResourcesBack() { HostResourcesBack(); }
    } resourcesBack;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        HMODULE module = c.module.empty() ? GetModuleHandleA(nullptr) : LoadLibraryA(c.module.c_str());
        ASSERT_NE(module, nullptr);
        ASSERT_NE(CPDMod::LoadResourceDll(module), module);
        g_dialogFilters.clear();
        SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventOpenFile, 0);
        SendMessageA(m_mod->GetHWnd(), WM_COMMAND, kDvEventSaveAs, 0);
        EXPECT_EQ(g_dialogFilters, (std::vector<std::string>{c.filter, c.filter}));
        CPDMod::FreeResourceDll();
        if (!c.module.empty()) {
            FreeLibrary(module);
        }
    }
}

}  // namespace

namespace {

constexpr DWORD kLifeMeetingHost = 0x30001;
CDvRemoteView* g_privilegeView = nullptr;
DWORD g_maskWhileUp = 0;
std::vector<std::pair<DWORD_PTR, PDSlideInfo>> g_statesWhileUp;

void SendPrivilegesFromTheMeetingHost(CDvRemoteView& view, DWORD mask) {
    CPDPrivilegePdu message;
    message.m_mask = mask;
    std::vector<BYTE> block = MessageBlock(message);
    view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kLifeMeetingHost);
}

// The meeting host's privilege message arrives while the user has the print dialog up.
BOOL ChoosePrinterAfterAPrivilegeMessage(HWND dialog, PRINTDLGA& record) {
    EXPECT_TRUE(PDIsPrintDialogOpen());
    g_lifeStates.clear();
    SendPrivilegesFromTheMeetingHost(*g_privilegeView, g_maskWhileUp);
    g_statesWhileUp = g_lifeStates;
    return ChoosePrinter(dialog, record);
}

// The meeting host's message that withdraws the attendees' print privilege ends an attendee's
// print dialog that is up, and its OK prints nothing; one that withdraws another privilege
// leaves it up. Either way the host hears the document's state as the new privileges make it.
TEST_F(DocumentLife, TheMeetingHostsMessageWithdrawingPrintEndsAnOpenPrintDialog) {
    const std::string path = SaveDocumentFile("withdrawn.kvf", 2);
    CPDApp& host = m_mod->GetApp();
    CDvRemoteView& view = *m_app->GetRemoteView();
    view.SetHostNode(kLifeMeetingHost);
    g_privilegeView = &view;
    pd::user::setPrintDialogHandler(ChoosePrinterAfterAPrivilegeMessage);
    g_printer = "Office";
    struct Case {
        const char* what;
        DWORD mask;
        bool printed;
        BYTE annotate;
    };
    const Case cases[] = {
        {"print withdrawn", kPDPrivilegeAll & ~kPDPrivilegePrint, false, 1},
        {"annotation withdrawn", kPDPrivilegeAll & ~kPDPrivilegeAnnotate, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(host.OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0), 1);
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
        ASSERT_NE(document, nullptr);
        const DWORD id = static_cast<DWORD>(document->GetDocumentId());
        view.m_document = document;
        // The viewer is an attendee, and the meeting lets it print.
        m_app->SetPresenter(0);
        document->SetPresenter(false);
        SendPrivilegesFromTheMeetingHost(view, kPDPrivilegeAll);
        ASSERT_TRUE(PDHasPrivilege(0, kPDPrivilegePrint));
        g_maskWhileUp = c.mask;
        g_statesWhileUp.clear();
        g_printOutput = m_folder + "/withdrawn_" + std::to_string(c.printed) + ".pdf";
        host.FilePrint(id);
        if (m_app->FindDocument(id) == document) {
            document->WaitForPrint();
        }
        EXPECT_FALSE(PDIsPrintDialogOpen());
        EXPECT_EQ(PDGetPrivilegeMask(0), c.mask);
        EXPECT_EQ(std::filesystem::exists(g_printOutput), c.printed);
        if (c.printed) {
            EXPECT_EQ(PdfPageCount(g_printOutput), 2);
        }
        ASSERT_EQ(g_statesWhileUp.size(), 1u);
        EXPECT_EQ(g_statesWhileUp[0].first, static_cast<DWORD_PTR>(id));
        const PDSlideInfo& state = g_statesWhileUp[0].second;
        EXPECT_EQ(state.pageCount, 2);
        EXPECT_EQ(state.annotate, c.annotate);
        EXPECT_EQ(state.canGoForward, c.annotate);
        view.m_document = nullptr;
        host.ClearCurrentDocument(id, 0);
    }
    PDSetPrivilege(0, kPDPrivilegeAll, 1);
    g_privilegeView = nullptr;
}

}  // namespace

namespace {

// The host's new page on a tab takes the size of the page shown; beside a placeholder page
// (1 x 1) it keeps its own and the view lays out afresh.
TEST_F(DocumentLife, ANewPageTakesTheShownPagesSizeOrBesideAPlaceholderLaysTheViewOut) {
    struct Case {
        int width, height;
        int newWidth, newHeight;
        bool laidOut;
    } const cases[] = {{14400, 10800, 14400, 10800, false}, {1, 1, 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CPDDocument* document = AddTab(2);
        ASSERT_NE(document, nullptr);
        m_app->SwitchToDocument(static_cast<DWORD>(document->GetDocumentId()), false);
        CPDPage* shown = document->LoadPage(1, false);
        ASSERT_NE(shown, nullptr);
        shown->SetSize(c.width, c.height);
        ASSERT_EQ(document->GetCurrentPage(), shown);
        // A fresh page's own size, for the placeholder case.
        CPDDocument fresh(nullptr);
        CPDPage* blank = fresh.NewPage();
        ASSERT_NE(blank, nullptr);
        const int ownWidth = blank->GetWidth();
        const int ownHeight = blank->GetHeight();
        ASSERT_GT(ownWidth, 1);
        m_app->GetMainFrame()->m_lastEvent = 0;
        m_mod->GetApp().NewBlankPage(0);
        ASSERT_EQ(document->GetPageCount(), 3);
        CPDPage* added = document->LoadPage(2, false);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->GetWidth(), c.laidOut ? ownWidth : c.newWidth);
        EXPECT_EQ(added->GetHeight(), c.laidOut ? ownHeight : c.newHeight);
        EXPECT_EQ(m_app->GetMainFrame()->m_lastEvent == kDvEventFitChanged, c.laidOut);
    }
}

}  // namespace

namespace {

// A document made active closes the advance dialog of the one left, except while the second
// stage of an import is awaited: the advance goes on meanwhile.
TEST_F(DocumentLife, ADocumentMadeActiveClosesTheAdvanceDialogUnlessAnImportStageIsAwaited) {
    ASSERT_TRUE(LifeDialogTemplatesLoaded());
    CPDDocument* document = AddTab(3);
    m_app->SwitchToDocument(static_cast<DWORD>(document->GetDocumentId()), false);
    m_mod->GetApp().SetPresenter(1);
    struct Case {
        int pending;
        bool open;
    } const cases[] = {{1, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        m_mod->GetApp().OpenAdvancePageDlg();
        CDvAdvancePageDlg* dialog = m_app->GetAdvancePageDlg();
        ASSERT_NE(dialog, nullptr);
        HWND window = dialog->m_hWnd;
        ASSERT_TRUE(IsWindow(window));
        m_app->m_twoStagePending = c.pending;
        CPDDocument* next = m_app->CreateNamedDocument("", true, "next", nullptr, true, 0, true);
        ASSERT_NE(next, nullptr);
        ASSERT_EQ(m_app->GetActiveDocument(), next);
        EXPECT_EQ(IsWindow(window) != FALSE, c.open);
        m_app->m_twoStagePending = 0;
        m_app->CloseAdvancePageDlg();
    }
    m_mod->GetApp().SetPresenter(0);
}

}  // namespace

