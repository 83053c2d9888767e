// The host's questions and requests beyond opening: state queries, the remaining escape
// codes, enrolment, timers, print capture, start-up and shut-down.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../document/document.h"
#include "../share/clock_sync.h"
#include "../share/remote_view.h"
#include "../model/object_factory.h"
#include "../model/page_object.h"
#include "../model/page_object_store.h"
#include "../model/object_types.h"
#include "frames.h"
#include "headless_driver.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

// Host call-outs as (type, command, first value).
std::vector<std::vector<long>>* g_calls = nullptr;

// A plain function, because the host call-out is installed as a function pointer and cannot carry
// the fixture. It reaches the running test's list through g_calls and drops the call when that is
// null. The fourth argument is not recorded, and the answer is 0 whatever the call.
int RecordCall(int type, int command, DWORD_PTR value1, DWORD_PTR) {
    if (g_calls) {
        g_calls->push_back({type, command, static_cast<long>(value1)});
    }
    return 0;
}

// Adds to the viewer host a record of its call-outs and helpers to build documents and send escape
// codes. googletest builds a new fixture for each test, so m_calls starts empty every time.
class ViewerServices : public ViewerAppHost {
protected:
    void SetUp() override {
        // A fatal failure in the base set-up ends this function here, so the call-out is not
        // installed on a host that was not built.
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        g_calls = &m_calls;
        SetHostCallOut(RecordCall);
    }
    void TearDown() override {
        // Cleared before the base tears the viewer down: call-outs made from then on are dropped,
        // and the pointer does not outlive m_calls.
        g_calls = nullptr;
        ViewerAppHost::TearDown();
    }

    // A document of the tab list with the given pages, made active.
    CPDDocument* AddDocument(int pages, bool changed, const char* path) {
        auto* document = new CPDDocument(m_app);
        // The id is the list length before the push plus one: the first document gets 1 and is
        // named "doc1", the second gets 2. Ids stay distinct as long as no document leaves the
        // list between two calls.
        document->SetDocumentId(static_cast<int>(m_app->m_documents.size()) + 1);
        document->SetName(("doc" + std::to_string(document->GetDocumentId())).c_str());
        document->SetPageCount(pages);
        document->m_changed = changed ? 1 : 0;
        std::snprintf(document->m_path, sizeof(document->m_path), "%s", path);
        m_app->m_documents.push_back(document);
        m_app->m_activeDocument = document;
        return document;
    }

    // The call's own result must be 0; the answer comes back through out. The start value -7 is
    // one that no test expects, so a code that leaves out unwritten shows up as a mismatch.
    long Escape(int code, long a = 0, long b = 0) {
        long out = -7;
        EXPECT_EQ(m_mod->PDEscapeParameter(code, a, b, nullptr, 0, &out), 0);
        return out;
    }

    // Looks at type and command and ignores the recorded value, the order and the number of calls.
    // A test whose earlier steps could have made the same call clears m_calls first.
    bool Called(int type, int command) const {
        for (const auto& call : m_calls) {
            if (call[0] == type && call[1] == command) {
                return true;
            }
        }
        return false;
    }


    // One entry per call-out, in order of arrival: type at index 0, command at 1, first value at
    // 2.
    std::vector<std::vector<long>> m_calls;
};

TEST_F(ViewerServices, StateQueriesFollowPrivilegesPagesAndDocumentKind) {
    using Query = long (CPDMod::*)(long*);
    struct Case {
        const char* name;
        Query query;
        DWORD bits;
        // Answers for the whiteboard, a document without pages, a document with pages.
        long whiteboard;
        long empty;
        long paged;
    };
    // Read across, a row shows what the query needs besides its privilege bit. Copying needs a
    // page, so it gives 0, 0, 1; annotating also accepts a document without pages, so it gives 0,
    // 1, 1; opening does not depend on the document at all.
    const Case cases[] = {
        {"open", &CPDMod::GetOpenFileDialogState, 0x1, 1, 1, 1},
        {"copy", &CPDMod::GetCopyPageState, 0x10, 0, 0, 1},
        {"clear", &CPDMod::GetClearAnnotationState, 0x10000, 0, 0, 1},
        {"save as", &CPDMod::GetSaveAsDialogState, 0x2, 0, 0, 1},
        {"print", &CPDMod::GetPrintState, 0x4, 0, 0, 1},
        {"annotate", &CPDMod::GetAnnotateState, 0x10000, 0, 1, 1},
    };
    CPDDocBase* whiteboard = m_app->GetWhiteboard();
    CPDDocument* empty = AddDocument(0, false, "");
    CPDDocument* paged = AddDocument(3, false, "");
    for (const Case& c : cases) {
        for (int presenter : {0, 1}) {
            m_app->m_presenter = presenter;
            // The bit in the other role's mask grants nothing.
            PDSetPrivilege(!presenter, c.bits, 1);
            // Cleared explicitly because adding a document gives the presenter every privilege,
            // and two were added above. Without this the first query in the presenter's round
            // would not see the bit missing.
            PDSetPrivilege(presenter, c.bits, 0);
            const std::pair<CPDDocBase*, long> documents[] = {
                {whiteboard, c.whiteboard}, {empty, c.empty}, {paged, c.paged}};
            for (const auto& [document, expected] : documents) {
                m_app->m_activeDocument = document;
                long out = -7;
                (m_mod.get()->*c.query)(&out);
                EXPECT_EQ(out, 0) << c.name << " without the privilege, presenter " << presenter;
                PDSetPrivilege(presenter, c.bits, 1);
                (m_mod.get()->*c.query)(&out);
                EXPECT_EQ(out, expected) << c.name << " document " << document->GetDocumentId() << " presenter "
                                         << presenter;
                PDSetPrivilege(presenter, c.bits, 0);
            }
            // Leaves the bit clear in both masks, so the exact attendee mask checked at the end of
            // the test holds just what is set after the loops.
            PDSetPrivilege(!presenter, c.bits, 0);
        }
    }
    // A shared document is not annotated by the host.
    PDSetPrivilege(0, 0x10000, 1);
    m_app->m_presenter = 0;
    m_app->m_activeDocument = paged;
    // The same paged document answered 1 in the table with this bit set, so the share flags alone
    // turn the answer to 0.
    paged->State().SetShareFlags(true);
    long out = -7;
    m_mod->GetAnnotateState(&out);
    EXPECT_EQ(out, 0);
    // Printing is granted for the paged document alone, once in each of the two roles, hence two
    // traces.
    EXPECT_EQ(Count("Get print state=1"), 2);

    PDSetPrivilege(0, 0x25, 1);
    m_mod->GetAttendeePrivileges(&out);
    // The 0x10000 set for the shared document and the 0x25 just added give 0x10025; the trace
    // writes it in hexadecimal without a prefix.
    EXPECT_EQ(out, 0x10025);
    EXPECT_EQ(Count("GetAttendeePrivileges dwAttendee=10025"), 1);
}

TEST_F(ViewerServices, FirstSaveStateAndSessionReadiness) {
    EXPECT_EQ(Escape(102), 0);
    AddDocument(2, false, "/tmp/kept.kvf");
    AddDocument(2, true, "");
    // Without the save privilege only the force switch makes a document count.
    EXPECT_EQ(Escape(102), 0);
    // The documents and the privileges are the same as for the 0 just before, so the change to 3
    // comes from the switch alone.
    m_app->m_forceSave = 1;
    EXPECT_EQ(Escape(102), 3);
    m_app->m_forceSave = 0;
    PDSetPrivilege(0, 0x2, 1);
    EXPECT_EQ(Escape(102), 3);
    // Index 1 is the changed document without a path. Clearing its mark moves the answer from 3 to
    // 2 while the privilege stays set.
    m_app->m_documents[1]->m_changed = 0;
    EXPECT_EQ(Escape(102), 2);
    // A fresh viewer has joined no session.
    EXPECT_EQ(Escape(101), 0);
}

TEST_F(ViewerServices, CloseAllAsksForEachUnsavedDocumentAndStopsOnCancel) {
    CPDDocument* saved = AddDocument(1, false, "/tmp/a.kvf");
    AddDocument(1, true, "/tmp/b.kvf");
    (void)saved;
    pd::user::scriptMessageBoxAnswers({IDCANCEL});
    EXPECT_EQ(Escape(13), 0);
    // Cancel leaves both documents in the list, including the unchanged one that stands first and
    // would have needed no question.
    EXPECT_EQ(m_app->GetDocuments().size(), 2u);
    std::vector<pd::user::MessageBoxRecord> boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONEXCLAMATION));
    // The changed document was added second, so its id is 2 and its name "doc2"; finding that name
    // in the text shows which document the question was about.
    EXPECT_NE(boxes[0].text.find("doc2"), std::string::npos);

    // No closes the changed one unsaved; the saved one closes without a question.
    pd::user::scriptMessageBoxAnswers({IDNO});
    EXPECT_EQ(Escape(13), 1);
    EXPECT_TRUE(m_app->GetDocuments().empty());
    EXPECT_EQ(m_app->GetActiveDocument(), m_app->GetWhiteboard());
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
    int closed = 0;
    for (const auto& call : m_calls) {
        // Counted rather than looked up with Called, because the host has to hear of both closes:
        // the comparison adds 1 for each matching call-out.
        closed += call[0] == 0 && call[1] == 11;
    }
    EXPECT_EQ(closed, 2);
    for (CPDBase* view : m_app->GetViews()) {
        // The cast is unchecked and relies on the views in this list deriving from CDvViewBase.
        // None may go on showing a document that has been closed.
        EXPECT_EQ(static_cast<CDvViewBase*>(view)->m_document, m_app->GetWhiteboard());
    }
}

TEST_F(ViewerServices, ShutDownAsksOfflineOnlyAfterTheHostAllowedIt) {
    struct Case {
        int online;
        int option3;
        bool changed;
        size_t questions;
    };
    // A question needs three things together: offline, option 3 at 0 and a changed document. The
    // first three rows each break one of them and expect no box; the last meets all three.
    const Case cases[] = {
        {0, 1, true, 0},
        {1, 0, true, 0},
        {0, 0, false, 0},
        {0, 0, true, 1},
    };
    for (const Case& c : cases) {
        // The application object outlives its window: it is still read through this reference
        // after DestroyWindow, when the main frame has no window left.
        CDvApp& app = *m_app;
        app.GetContext().m_online = c.online;
        EXPECT_EQ(Escape(14, 3, c.option3), 1);
        app.GetWhiteboard()->m_changed = c.changed ? 1 : 0;
        // Scripted in every round, so a question that comes up in a row expecting none still gets
        // an answer and is then caught by the count of boxes.
        pd::user::scriptMessageBoxAnswers({IDNO});
        m_mod->DestroyWindow();
        std::vector<pd::user::MessageBoxRecord> boxes = pd::user::takeMessageBoxRecords();
        ASSERT_EQ(boxes.size(), c.questions) << "online " << c.online << " option " << c.option3;
        if (c.questions) {
            EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_YESNO));
            // No leaves the document unsaved and no longer marked changed.
            EXPECT_EQ(app.GetWhiteboard()->m_changed, 0);
        }
        EXPECT_FALSE(app.GetMainFrame()->HasWindow());
        // Builds the window again so that the next round has something to destroy.
        ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    }
}

// Both documents are unchanged, so they can close without a question and no answer is scripted.
TEST_F(ViewerServices, ShutDownClosesTheDocumentsOfTheTabList) {
    AddDocument(1, false, "");
    AddDocument(1, false, "");
    m_mod->DestroyWindow();
    EXPECT_TRUE(m_app->GetDocuments().empty());
    EXPECT_EQ(m_app->GetActiveDocument(), m_app->GetWhiteboard());
}

TEST_F(ViewerServices, EnrolmentPassesTheHostValuesAndReportsARefusingEngine) {
    std::u16string name = u"77";
    std::u16string id = u"42";
    std::u16string silent = u"1";
    std::u16string extra = u"x";
    // char16_t and unsigned short have the same width, so the text is passed on without a copy.
    // The strings are named locals because the pointer is valid only while its string lives and is
    // not modified.
    auto wide = [](std::u16string& text) { return reinterpret_cast<unsigned short*>(text.data()); };
    // The engine beside the viewer enrols; named to a server it cannot use, it gives none.
    struct Case {
        const char* server;
        size_t boxes;
    };
    const Case cases[] = {{"", 0}, {"no-server", 1}};
    for (const Case& c : cases) {
        // Set just around the enrolment and removed straight after it, so the server name does not
        // reach later calls or tests in the same process.
        setenv("PD_ARM_SERVER", c.server, 1);
        // The result is 0 in both rows. A refusal is seen in the message box and in the node
        // controller that is not there.
        EXPECT_EQ(m_mod->SessionEnroll3(wide(name), 5, 9, wide(id), wide(silent), wide(extra)), 0);
        unsetenv("PD_ARM_SERVER");
        CDvRemoteView* view = m_app->GetRemoteView();
        CDvEnrollParams& params = view->GetEnrollParams();
        // The id arrives as the text "42" and is stored as a number, while 5 and 9 are passed on
        // as they are. The first text, "77", does not end up in conferenceName.
        EXPECT_EQ(params.enrollId, 42u);
        EXPECT_EQ(params.conferenceId, 5);
        EXPECT_EQ(params.conferenceKey, 9u);
        EXPECT_TRUE(params.conferenceName.empty());
        EXPECT_EQ(view->GetNodeController() != nullptr, c.boxes == 0) << c.server;
        std::vector<pd::user::MessageBoxRecord> boxes = pd::user::takeMessageBoxRecords();
        ASSERT_EQ(boxes.size(), c.boxes) << c.server;
        if (c.boxes) {
            EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK));
        }
        // Leaves the session before the next row, which expects no node controller and must not
        // find the one from this round.
        view->LeaveSession();
    }
    EXPECT_EQ(Count("Session Enroll3, Current Application=0"), 2);

    // A text that is no number enrols with id 0.
    std::u16string word = u"abc";
    setenv("PD_ARM_SERVER", "no-server", 1);
    // The parameters still hold id 42 from the rounds above, so the 0 checked below must have been
    // written by this call. The last two texts may be null.
    m_mod->SessionReEnroll(wide(name), 1, 2, wide(word), nullptr, nullptr);
    unsetenv("PD_ARM_SERVER");
    EXPECT_EQ(m_app->GetRemoteView()->GetEnrollParams().enrollId, 0u);
    EXPECT_EQ(Count("Session ReEnroll, Current Application=0"), 1);
}

TEST_F(ViewerServices, InfoPageTimerRepaintsOnceAndStops) {
    HWND hwnd = m_mod->GetHWnd();
    CDvViewBase* page = m_app->GetPageView();
    ASSERT_NE(page, nullptr);
    int before = page->m_repaints;
    // The ten-second period keeps the timer from firing by itself during the test; the WM_TIMER
    // message is sent by hand instead.
    ASSERT_NE(SetTimer(hwnd, kDvInfoPageTimer, 10000, nullptr), 0u);
    SendMessageA(hwnd, WM_TIMER, kDvInfoPageTimer, 0);
    EXPECT_EQ(page->m_repaints, before + 1);
    // The timer is gone: killing it again finds nothing.
    EXPECT_FALSE(KillTimer(hwnd, kDvInfoPageTimer));

    ASSERT_NE(SetTimer(hwnd, kDvImportTimer, 10000, nullptr), 0u);
    SendMessageA(hwnd, WM_TIMER, kDvImportTimer, 0);
    EXPECT_FALSE(KillTimer(hwnd, kDvImportTimer));
    // The import timer is killed by its handler as well but must not repaint the page, so the
    // count stays at one above the start.
    EXPECT_EQ(page->m_repaints, before + 1);

    // The host's info-page repaint message reaches the page view too.
    RECT area{0, 0, 10, 10};
    // The message carries a pointer to a local rectangle. That works because SendMessage returns
    // only after the window has handled it; a posted message would find the rectangle gone.
    SendMessageA(hwnd, kDvMessageInfoPageRepaint, reinterpret_cast<WPARAM>(&area), 1);
    EXPECT_EQ(page->m_repaints, before + 2);
}

TEST_F(ViewerServices, ApplicationEventsSetKindAndStartTheClockOnce) {
    CDvFrame* main = m_app->GetMainFrame();
    EXPECT_TRUE(m_app->OnEvent(10307, 0));
    // The synchronisation node hangs under the sharing tree's root.
    CPDClockSync* sync = PDGetClockSync();
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->GetParent(), m_app->GetRootNode());
    EXPECT_TRUE(m_app->OnEvent(10307, 0));
    EXPECT_EQ(PDGetClockSync(), sync);
    EXPECT_EQ(m_app->m_clockSyncStarted, 1);

    struct Case {
        int kind;
        int state;
        int mode;
    };
    // Kinds 5 and 7 get the state and mode of kind 1, although GetApplicationKind still returns 5
    // and 7. They follow kind 3 on purpose of order: its state 3 and mode 0 must be replaced by 1
    // and 1, not left standing.
    const Case cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 0}, {5, 1, 1}, {7, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_TRUE(m_app->OnEvent(10327, c.kind));
        EXPECT_EQ(m_app->GetApplicationKind(), c.kind);
        EXPECT_EQ(m_app->GetContext().m_state, c.state) << c.kind;
        EXPECT_EQ(m_app->GetContext().m_presentationMode, c.mode) << c.kind;
        // The frame's last event is 10302, not the 10327 sent to the application, so a kind change
        // reaches the frame as a different event.
        EXPECT_EQ(main->m_lastEvent, 10302);
    }
    EXPECT_TRUE(m_app->OnEvent(10308, 0));
    EXPECT_TRUE(m_app->OnEvent(10328, 0));
    EXPECT_FALSE(m_app->OnEvent(10400, 0));

    // Attaching the page view tells the host and lays the frames out.
    m_calls.clear();
    EXPECT_TRUE(m_app->OnEvent(10109, kDvPageViewKind));
    EXPECT_TRUE(Called(3, 105));
    EXPECT_EQ(main->m_lastEvent, 10138);
}

TEST_F(ViewerServices, PrintCaptureRestoresAHiddenViewerOnlyAfterLongSilence) {
    static DWORD s_now = 0;
    // The tick source is replaced so that the test sets the time. A lambda without captures
    // converts to a function pointer, and it can read s_now because that variable is static.
    CDocView::SetTickFunction([] { return s_now; });
    HWND hwnd = m_mod->GetHWnd();
    // Hides the container, sends one capture message at the given time and tells whether the
    // container came back. Hiding it anew each time ties the answer to this message and not to an
    // earlier restore.
    auto send = [&](DWORD now) {
        s_now = now;
        ShowWindow(m_parent, SW_HIDE);
        // A page of an unknown job: nothing is imported, only the restore is at stake.
        COPYDATASTRUCT data{(15u << 24) | 7u, 0, nullptr};
        EXPECT_EQ(SendMessageA(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 1);
        return IsWindowVisible(m_parent) != FALSE;
    };
    // Silence runs from the previous message, not from the last restore: at 121000 +
    // kDvRestoreSilence the restore at 1000 lies further back than the limit, yet nothing is
    // shown. That gap equals the limit exactly, so the limit itself is not enough; the next gap is
    // one tick longer and restores.
    EXPECT_TRUE(send(1000));
    EXPECT_FALSE(send(61000));
    EXPECT_FALSE(send(121000));
    EXPECT_FALSE(send(121000 + kDvRestoreSilence));
    EXPECT_TRUE(send(121000 + 2 * kDvRestoreSilence + 1));
    // Across the wrap of the tick count the silence is still measured.
    EXPECT_TRUE(send(0xFFFFFF00u));
    // The tick count has wrapped, and unsigned subtraction gives 0x100 - 0xFFFFFF00 = 0x200, or
    // 512 ticks, which is a short silence. A plain comparison of the two times would go wrong
    // here.
    EXPECT_FALSE(send(0x100u));
    EXPECT_TRUE(send(0x100u + kDvRestoreSilence + 1));
}

TEST_F(ViewerServices, PrintJobMakesADocumentWithAtLeastOnePage) {
    auto send = [&](int command, DWORD job) {
        // The command sits above bit 24 and the job in the 24 bits below: command 10 with job
        // 0x123456 gives 0x0A123456. A job number wider than 24 bits would run into the command.
        COPYDATASTRUCT data{(static_cast<ULONG_PTR>(command) << 24) | job, 0, nullptr};
        return SendMessageA(m_mod->GetHWnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    EXPECT_EQ(send(10, 0x123456), 1);
    ASSERT_EQ(m_app->GetDocuments().size(), 1u);
    CPDDocBase* document = m_app->GetDocuments()[0];
    EXPECT_EQ(m_app->GetActiveDocument(), document);
    EXPECT_EQ(m_app->FindCaptureDocument(0x123456), document);
    // The same digits without the last one must not match; a job is found by its whole number.
    EXPECT_EQ(m_app->FindCaptureDocument(0x12345), nullptr);
    // No page arrived between start and end, so the end adds an empty one and the count is 1. It
    // also releases the job number, which then finds no document.
    send(11, 0x123456);
    EXPECT_EQ(CDvApp::GetPageCount(document), 1);
    EXPECT_EQ(m_app->FindCaptureDocument(0x123456), nullptr);
    EXPECT_EQ(Count("On print doc start"), 1);
    EXPECT_EQ(Count("On print doc end"), 1);
    // A null data structure is traced and ignored.
    EXPECT_EQ(SendMessageA(m_mod->GetHWnd(), WM_COPYDATA, 0, 0), 1);
    EXPECT_EQ(Count("No data in copy data structure"), 1);
}

// A printed metafile becomes one page; the command of another kind of printed page adds
// none, and the end adds no empty page to a job that has one.
TEST_F(ViewerServices, PrintJobTakesItsMetafilePageAndNoOther) {
    // Without a file name the metafile is recorded in memory, so the test needs no file on disk.
    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recorder, nullptr);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT box{10, 10, 90, 60};
    FillRect(recorder, &box, blue);
    DeleteObject(blue);
    HENHMETAFILE emf = CloseEnhMetaFile(recorder);
    ASSERT_NE(emf, nullptr);
    // The first call passes no buffer and returns the size needed; the second fills the vector.
    // After that the bytes are independent of the handle, which can be deleted.
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    ASSERT_FALSE(bytes.empty());
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);

    auto send = [&](int command, const void* data, DWORD size) {
        // lpData is not a const pointer, hence the cast. The bytes stay owned by the caller and
        // need to live only until SendMessage returns.
        COPYDATASTRUCT copy{(static_cast<ULONG_PTR>(command) << 24) | 0x77, size, const_cast<void*>(data)};
        return SendMessageA(m_mod->GetHWnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    };
    send(10, nullptr, 0);
    ASSERT_EQ(m_app->GetDocuments().size(), 1u);
    CPDDocBase* document = m_app->GetDocuments()[0];
    send(12, bytes.data(), static_cast<DWORD>(bytes.size()));
    EXPECT_EQ(CDvApp::GetPageCount(document), 1);
    // The same bytes under command 15 are traced as an XMF page but leave the page count at 1, so
    // the command decides and not the content.
    send(15, bytes.data(), static_cast<DWORD>(bytes.size()));
    EXPECT_EQ(CDvApp::GetPageCount(document), 1);
    send(11, nullptr, 0);
    EXPECT_EQ(CDvApp::GetPageCount(document), 1);
    EXPECT_EQ(Count("On import EMF page"), 1);
    EXPECT_EQ(Count("On import XMF page"), 1);
}

TEST_F(ViewerServices, RefusedRemotePrintingDeletesOnlyTemporarySpoolFiles) {
    std::string temp = m_folder + "/temp";
    std::filesystem::create_directories(temp);
    // Has to be set before the messages are sent, since the handler measures the spool paths
    // against the temporary folder.
    setenv("TMPDIR", temp.c_str(), 1);
    static int s_refused = -1;
    CPDMod::IsRemotePrinting(true);
    // The callback is passed as a bare address, so the unary plus first turns the lambda into a
    // function pointer. s_refused is static for that reason, and starts at -1 so that the expected
    // 0 proves the call was made.
    m_mod->SetIsSupported(0, reinterpret_cast<void*>(+[](int value) { s_refused = value; }));

    auto send = [&](int command, const std::string& path) {
        // The size counts the characters of the path without a terminating zero.
        COPYDATASTRUCT data{static_cast<ULONG_PTR>(command) << 24, static_cast<DWORD>(path.size()),
                            const_cast<char*>(path.data())};
        SendMessageA(m_mod->GetHWnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    send(10, "");
    EXPECT_EQ(s_refused, 0);
    EXPECT_TRUE(m_app->GetDocuments().empty());

    std::string spool = temp + "/page.emf";
    std::string outside = m_folder + "/keep.emf";
    // Begins with the temporary folder's own path but leads to the file outside it. A comparison
    // of the leading text alone would delete keep.emf.
    std::string sneaky = temp + "/../keep.emf";
    for (const std::string& file : {spool, outside}) {
        std::ofstream(file) << "x";
    }
    send(16, spool);
    send(16, outside);
    send(16, sneaky);
    EXPECT_FALSE(std::filesystem::exists(spool));
    EXPECT_TRUE(std::filesystem::exists(outside));
    // One trace for the refused job start and one for each of the three spool paths, whether or
    // not the file was deleted.
    EXPECT_EQ(Count("RP, the condition of unsupporting RP is satisfied"), 4);
    unsetenv("TMPDIR");
}

TEST_F(ViewerServices, StartUpClearsTypeLibraryCachesOnly) {
    // The clean-up runs when a CPDMod is constructed, so the fixture's instance goes first and a
    // new one is made once the folders and TMPDIR are in place.
    m_mod.reset();
    std::string temp = m_folder + "/temp";
    // Two folders whose names begin with PPT and one that does not. Each gets the cache file and a
    // neighbour, so both the choice of folder and the choice of file are tested.
    for (const char* folder : {"/PPT1", "/PPTx", "/Other"}) {
        std::filesystem::create_directories(temp + folder);
        std::ofstream(temp + folder + "/MBKVFOBJLib.exd") << "x";
        std::ofstream(temp + folder + "/keep.txt") << "x";
    }
    setenv("TMPDIR", temp.c_str(), 1);
    m_mod = std::make_unique<CPDMod>();
    unsetenv("TMPDIR");
    EXPECT_FALSE(std::filesystem::exists(temp + "/PPT1/MBKVFOBJLib.exd"));
    EXPECT_FALSE(std::filesystem::exists(temp + "/PPTx/MBKVFOBJLib.exd"));
    EXPECT_TRUE(std::filesystem::exists(temp + "/Other/MBKVFOBJLib.exd"));
    EXPECT_TRUE(std::filesystem::exists(temp + "/PPT1/keep.txt"));
}

}  // namespace

namespace {

TEST_F(ViewerServices, SwitchingReportsOnlyTabDocumentsAndOnlyOnline) {
    CPDDocument* first = AddDocument(1, false, "");
    AddDocument(1, false, "");
    CPDApp& entry = m_mod->GetApp();
    struct Case {
        unsigned long id;
        int online;
        bool reported;
    };
    // The tab documents have ids 1 and 2. The first row is reported; the others change either the
    // id, to one outside the tab list, or the online state, and the host hears nothing.
    const Case cases[] = {
        {static_cast<unsigned long>(first->GetDocumentId()), 1, true},
        {0x10000, 1, false},
        {static_cast<unsigned long>(first->GetDocumentId()), 0, false},
        {0xFFE0000, 1, false},
    };
    for (const Case& c : cases) {
        m_app->GetContext().m_online = c.online;
        // Without this the report from the first row would still be found in the rows after it.
        m_calls.clear();
        entry.SwitchDocument(c.id, 0);
        EXPECT_EQ(Called(0, 3), c.reported) << std::hex << c.id << " online " << c.online;
    }
    entry.SwitchDocument(static_cast<unsigned long>(first->GetDocumentId()), 0);
    EXPECT_EQ(m_app->GetActiveDocument(), first);
    for (CPDBase* view : m_app->GetViews()) {
        EXPECT_EQ(static_cast<CDvViewBase*>(view)->m_document, first);
    }
}

TEST_F(ViewerServices, ClearingAsksOfflineAndClearsOnlineAtOnce) {
    CPDApp& entry = m_mod->GetApp();
    // Marked changed, so the offline call has a reason to ask, and the online call shows that even
    // unsaved changes go without a question.
    CPDDocument* changed = AddDocument(1, true, "/tmp/c.kvf");
    auto id = static_cast<unsigned long>(changed->GetDocumentId());

    // Offline the user is asked, and Cancel keeps the document; only a role that may save
    // is asked at all.
    PDSetPrivilege(0, 0x3, 1);
    m_app->GetContext().m_online = 0;
    pd::user::scriptMessageBoxAnswers({IDCANCEL});
    entry.ClearCurrentDocument(id, 0);
    EXPECT_EQ(m_app->GetDocuments().size(), 1u);
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);

    // Online it goes without a question, and the whiteboard is shown again.
    m_app->GetContext().m_online = 1;
    m_calls.clear();
    EXPECT_EQ(entry.ClearCurrentDocument(id, 0), 1);
    EXPECT_TRUE(m_app->GetDocuments().empty());
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
    EXPECT_TRUE(Called(0, 11));
    EXPECT_TRUE(Called(0, 16));
    EXPECT_EQ(m_app->GetActiveDocument(), m_app->GetWhiteboard());
    // The whiteboard itself is never cleared.
    EXPECT_EQ(entry.ClearCurrentDocument(0x10000, 0), 0);
}

TEST_F(ViewerServices, SessionControlReplacesBothMasks) {
    CPDApp& entry = m_mod->GetApp();
    // Made first: a new document gives the presenter every privilege again.
    AddDocument(2, false, "");
    PDSetPrivilege(1, 0x8, 1);
    m_app->GetContext().m_event10328Value = 1;
    // The presenter's mask comes first, the attendee's second. The 0x8 set just above must be gone
    // afterwards: the presenter's mask is exactly 0x3, so the call replaces the mask and does not
    // add to it.
    entry.SetSessionCtrlInfo(0x3, 0x80004);
    EXPECT_EQ(PDGetPrivilegeMask(1), 0x3u);
    EXPECT_EQ(PDGetPrivilegeMask(0), 0x80004u);
    EXPECT_EQ(m_app->m_attendeeImport, 0);
    EXPECT_EQ(m_app->GetContext().m_event10328Value, 0);
    EXPECT_TRUE(Called(1, 65));
    // Compared with the first call the attendee's mask has 0x40000 in place of 0x80000, and
    // m_attendeeImport goes from 0 to 1.
    entry.SetSessionCtrlInfo(0x3, 0x40004);
    EXPECT_EQ(m_app->m_attendeeImport, 1);
    EXPECT_EQ(Count("SetSessionCtrlInfo, dwPresenter=3, dwAttendee=40004"), 1);

    // The presenter's role follows into the context; stopping restores the event value.
    entry.SetPresenter(1);
    EXPECT_EQ(m_app->GetContext().m_presenter, 1);
    long out = -7;
    m_mod->GetSaveAsDialogState(&out);
    // Both queries write to out, so the value compared is the copy state. The presenter's mask is
    // 0x3 and lacks 0x10, which gives 0 although the active document has pages.
    m_mod->GetCopyPageState(&out);
    EXPECT_EQ(out, 0);
    // Put to 0 by hand so that the 1 checked below can only come from giving up the presenter
    // role.
    m_app->GetContext().m_event10328Value = 0;
    entry.SetPresenter(0);
    EXPECT_EQ(m_app->GetContext().m_presenter, 0);
    EXPECT_EQ(m_app->GetContext().m_event10328Value, 1);
    EXPECT_EQ(entry.SetNodeName(nullptr), 0);
    EXPECT_EQ(entry.SetNodeName("Ann"), 1);
    EXPECT_EQ(m_app->GetNodeName(), "Ann");
}

TEST_F(ViewerServices, CaptureSnapshotArmsTheViewSnapshotsUntilItIsTurnedOff) {
    // A second entry object over the same application. The flag it sets is seen through m_app, so
    // it is kept in the application and not in the entry.
    CPDApp entry(m_app);
    EXPECT_EQ(entry.CaptureSnapshot(1), 0);
    EXPECT_EQ(Count("********Set Capture Flag 1******"), 1);
    EXPECT_EQ(Count("********End Set Capture Flag******"), 1);
    m_app->SetSnapshotReason(kDvSnapshotBuildFrame);
    EXPECT_TRUE(m_app->IsSnapshotDue());
    entry.CaptureSnapshot(0);
    // The reason is set again so that the false answer comes from the capture flag being off and
    // not from a reason that is missing.
    m_app->SetSnapshotReason(kDvSnapshotBuildFrame);
    EXPECT_FALSE(m_app->IsSnapshotDue());
}

// Uses no fixture: the entry object must cope with having no application, so no host is built.
TEST(ViewerEntry, CaptureSnapshotWithoutApplicationIsZero) {
    CPDApp entry(nullptr);
    EXPECT_EQ(entry.CaptureSnapshot(1), 0);
}

}  // namespace

namespace {

// Returns true for WM_INITDIALOG, which lets the system set the first focus, and false for other
// messages, which leaves them to the default dialog handling.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(ViewerServices, QuitEndsTheDialogsThatHoldTheContainer) {
    HMODULE resources = LoadLibraryA("dvcore_app_test_res.dll");
    ASSERT_NE(resources, nullptr);
    // The handler takes no captures, so it reaches the module through a static pointer.
    static CPDMod* s_mod = nullptr;
    s_mod = m_mod.get();
    // The host quits while its own modal dialog is up over the container.
    pd::user::setModalDialogHandler([](HWND) { s_mod->QuitApp(0); });
    // A modal dialog disables its owner, here m_parent, while it is up, and that is the state in
    // which QuitApp runs. The call returns once the dialog has ended; the owner is then enabled
    // again.
    INT_PTR result = DialogBoxParamA(resources, MAKEINTRESOURCEA(50), m_parent, PlainDialog, 0);
    // Removed at once, so a later modal dialog does not call into this test's module through
    // s_mod.
    pd::user::setModalDialogHandler(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Count("Close all popup dialogs"), 1);
    EXPECT_EQ(m_app->m_quit, 1);
    FreeLibrary(resources);

    // With the container enabled there is nothing to close.
    EXPECT_TRUE(IsWindowEnabled(m_parent));
}

}  // namespace

TEST_F(ViewerServices, HostUndoRedoAndRosterStateReachTheActiveDocument) {
    CPDDocument* document = AddDocument(0, false, "");
    document->NewPage();
    document->SaveWorkingPage();
    document->OnEvent(kPDEventDocumentReset, document->GetDocumentId());
    CPDObject* stroke = CreateObjectByType(document, kPDTypeAnnoRect, 0, 0);
    ASSERT_NE(stroke, nullptr);
    // The store is searched by key together with the user, so the object has to carry the local
    // user as its owner before it is added.
    stroke->SetOwnerId(document->GetLocalUser());
    DWORD key = document->AddObjectToCurrentPage(stroke);
    ASSERT_NE(key, 0u);
    CPDPageObjectStore* store = document->FindPageObjectStore(0);
    // Undo takes the object out of the store of page 0, and Redo brings it back under the same key
    // and user.
    EXPECT_EQ(m_mod->Undo(0), 0);
    EXPECT_EQ(store->FindObject(key, document->GetLocalUser()), nullptr);
    EXPECT_EQ(m_mod->Redo(0), 0);
    EXPECT_NE(store->FindObject(key, document->GetLocalUser()), nullptr);

    long roster = -1;
    m_mod->GetRosterState(&roster);
    // A document that has been told nothing reports 3; after that the value set through the module
    // is kept in the active document.
    EXPECT_EQ(roster, 3);
    m_mod->SetRosterState(9);
    EXPECT_EQ(document->GetRosterState(), 9);
    m_mod->GetRosterState(&roster);
    EXPECT_EQ(roster, 9);
}

TEST_F(ViewerServices, ColourSetsAreChosenModuloTwelveAndTheNodeIsNamedForTheUser) {
    // The sixteen colours of the set, as 0x00BBGGRR; the host picks among the first twelve.
    const COLORREF palette[16] = {0x0000FF, 0x00FF00, 0xFF0000, 0x000080, 0x008000, 0x800000, 0x00FFFF, 0xFF00FF,
                                  0xFFFF00, 0x008080, 0x800080, 0x808000, 0x808080, 0xC0C0C0, 0x000000, 0xC86D1C};
    // Twenty-six rounds pass the end of the twelve twice: index 12 gives colour 0 again and index
    // 25 gives colour 1.
    for (int index = 0; index < 26; ++index) {
        m_mod->GetApp().SelectColorSet(index);
        EXPECT_EQ(m_app->GetToolSet().m_color, palette[index % 12]) << index;
        EXPECT_EQ(m_app->GetToolSet().m_secondColor, palette[index % 12]) << index;
    }
    for (int index = 0; index < 16; ++index) {
        EXPECT_EQ(m_app->GetColorSet().GetAt(index), palette[index]) << index;
        // The reverse search can return the same index because the sixteen colours are all
        // different.
        EXPECT_EQ(m_app->GetColorSet().IndexOf(palette[index]), index) << index;
    }
    EXPECT_EQ(m_app->GetColorSet().IndexOf(0xC86D1C), 15);
    EXPECT_EQ(m_app->GetColorSet().IndexOf(0x123456), -1);
    // An index past the end gives 0, which is also the black at index 14, so the value alone does
    // not show that the index was out of range.
    EXPECT_EQ(m_app->GetColorSet().GetAt(16), 0u);
    char user[300] = {};
    DWORD size = sizeof user;
    ASSERT_TRUE(GetUserNameA(user, &size));
    // On success the size counts the terminating zero as well.
    EXPECT_EQ(size, std::strlen(user) + 1);
    EXPECT_EQ(m_app->GetNodeName(), user);
    DWORD tiny = 1;
    // A buffer of one byte is too short: the call fails and writes the size it needs into tiny,
    // the same number the successful call reported.
    EXPECT_FALSE(GetUserNameA(user, &tiny));
    EXPECT_EQ(tiny, size);
}
