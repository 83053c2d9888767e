// The hand-over between viewer instances: the blob, the page-data file and the
// resource-table file.
#include "document_open.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document_fixture.h"
#include "document_step_sender.h"
#include "view_base.h"

namespace {

// Both the size of the blob buffer and the value that HandOver::length starts with, so the two
// have to change together.
constexpr unsigned kHandOverBytes = 1024;

// What one hand-over carries from sender to receiver. length goes into SaveToDataFiles as the room
// in blob, and after success the tests pass the same field on as the number of blob bytes to load.
// After a failure it still holds the room that was offered.
struct HandOver {
    BYTE blob[kHandOverBytes] = {};
    unsigned length = kHandOverBytes;
    char pages[MAX_PATH] = {};
    char resources[MAX_PATH] = {};
};

// Sender and receiver of a test share the one m_app, so what a load changes in the application,
// such as the view mode, can be read from it afterwards.
class DocumentOpenTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The handler is set process-wide, so it is cleared here to keep it from reaching the next
        // test.
        pd::user::setModalDialogHandler(nullptr);
    }
    TestApp m_app;
};

TEST_F(DocumentOpenTest, HebrewAndArabicTitlesRoundTripInTheirCodePages) {
    const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD";
    const std::u16string arabic = u"\u0645\u0631\u062D\u0628\u0627";
    const std::u16string latin = u"Plain";
    HandOver h;
    {
        // The sender lives in its own block and is destroyed before the receiver loads. The load
        // therefore depends on the blob and the two files alone, not on a living sender.
        CPDDocument sender(&m_app);
        for (int i = 0; i < 3; ++i) {
            AddTestPage(sender, i, i == 0, false);
        }
        const std::u16string* titles[] = {&hebrew, &arabic, &latin};
        for (int i = 0; i < 3; ++i) {
            CPDPage* page = sender.LoadPage(i, true);
            page->SetTitle(titles[i]->c_str());
            sender.SetWorkingPage(page);
            page->m_changed = 1;
        }
        CPDTextFieldRef field;
        field.m_fieldId = 7;
        field.m_key = 0x1234;
        field.m_pageNumber = 2;
        sender.AddUserEntry(field);
        ASSERT_TRUE(SaveToDataFiles(sender, h.blob, &h.length, h.pages, h.resources));
        // A successful save leaves the sender without a page-data path and without stored pages.
        // Ownership of the files has passed to the hand-over, so the sender's end must not remove
        // them.
        EXPECT_EQ(sender.GetPageDataPath(), nullptr);
        EXPECT_EQ(sender.GetStoredPageCount(), 0);
    }
    // The sender gave the files away: they outlive it.
    ASSERT_NE(GetFileAttributesA(h.pages), INVALID_FILE_ATTRIBUTES);

    EventDocument receiver(&m_app);
    receiver.BeginLoad();
    ASSERT_TRUE(LoadFromDataFile(receiver, h.blob, static_cast<int>(h.length), h.pages, h.resources));
    receiver.EndLoad();
    EXPECT_EQ(receiver.GetPageCount(), 3);
    // One added event is counted for each of the three pages.
    EXPECT_EQ(receiver.Count(kPDEventPageAdded), 3);
    EXPECT_TRUE(receiver.HasTitles());
    EXPECT_EQ(receiver.GetStoredTableCount(), 3);
    struct Case {
        int page;
        const std::u16string* title;
        UINT codePage;
    };
    // The narrow title that came through the hand-over is decoded with the code page that fits its
    // script. Decoding with another one would give different letters for the Hebrew and Arabic
    // titles.
    for (Case c : {Case{0, &hebrew, 1255}, Case{1, &arabic, 1256}, Case{2, &latin, CP_ACP}}) {
        SCOPED_TRACE(c.page);
        const char* stored = receiver.FindPageTitle(c.page);
        ASSERT_NE(stored, nullptr);
        WCHAR back[64] = {};
        // A source length of -1 converts the terminator too, so back ends as a proper string and n
        // counts it: the four Hebrew letters give 5. A result of 0 means that the conversion
        // failed.
        int n = MultiByteToWideChar(c.codePage, 0, stored, -1, back, 64);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::u16string(back), *c.title);
        CPDPage* page = receiver.LoadPage(c.page, false);
        ASSERT_NE(page, nullptr);
        // The same title is checked once more as the loaded page holds it, in UTF-16, so both the
        // stored bytes and the conversion back are covered.
        EXPECT_EQ(std::u16string(page->GetTitle()), *c.title);
    }
    // The shared objects come from the adopted resource-table file.
    CPDObjectTable* stored = receiver.GetStoredTable(1);
    // Entry 0 is read next, which needs a table that is not empty.
    ASSERT_GT(stored->GetObjectCount(), 0);
    EXPECT_NE(receiver.GetSharedObject(static_cast<int>(stored->GetEntry(0)->key)), nullptr);
}

TEST_F(DocumentOpenTest, BlobLargerThanTheBufferFailsAndTheSenderKeepsItsFiles) {
    CPDDocument sender(&m_app);
    AddTestPage(sender, 0, false, false);
    HandOver h;
    // The buffer really has 1024 bytes, but the save is told 20, too few for even a one-page blob.
    // The failed save must leave length at 20 and the page-data path with the sender.
    h.length = 20;
    EXPECT_FALSE(SaveToDataFiles(sender, h.blob, &h.length, h.pages, h.resources));
    EXPECT_EQ(h.length, 20u);
    EXPECT_NE(sender.GetPageDataPath(), nullptr);
}

TEST_F(DocumentOpenTest, SinglePageRefreshTakesTheTextFieldsAndRefusesOtherCounts) {
    // One page is the count that LoadFromDataFileEx takes. Two is the nearest count it has to
    // refuse, with everything else in the hand-over alike.
    for (int pages : {1, 2}) {
        SCOPED_TRACE(pages);
        HandOver h;
        {
            CPDDocument sender(&m_app);
            for (int i = 0; i < pages; ++i) {
                AddTestPage(sender, i, false, false);
            }
            CPDTextFieldRef field;
            field.m_fieldId = 3;
            field.m_value = 9;
            sender.AddUserEntry(field);
            ASSERT_TRUE(SaveToDataFiles(sender, h.blob, &h.length, h.pages, h.resources));
        }
        CPDDocument receiver(&m_app);
        // The result is kept because both outcomes are expected here: true for one page, false for
        // two.
        bool loaded = LoadFromDataFileEx(receiver, h.blob, static_cast<int>(h.length), h.pages, h.resources);
        EXPECT_EQ(loaded, pages == 1);
        if (loaded) {
            EXPECT_EQ(receiver.GetPageEntryCount(), 1);
            ASSERT_NE(receiver.FindUserEntry(3), nullptr);
            // Field 3 comes back with the 9 that the sender gave it, so the value travels along
            // with the id.
            EXPECT_EQ(receiver.FindUserEntry(3)->m_value, 9u);
            EXPECT_EQ(m_app.m_viewMode, 1);
            // Shown across the view's width, from its first page.
            EXPECT_EQ(receiver.m_fitMode, kDvFitWidth);
            EXPECT_EQ(receiver.GetDisplayPageNumber(), 0);
        } else {
            // A refused load leaves the receiver without a file header. The test then deletes both
            // files itself, so that the run leaves none behind.
            EXPECT_EQ(receiver.GetFileHeader(), nullptr);
            DeleteFileA(h.pages);
            DeleteFileA(h.resources);
        }
    }
}

// What a page view heard, and when its window painted, in one order.
std::vector<std::string>* g_openLog = nullptr;

LRESULT CALLBACK OpenViewProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint validates the window's update region. Without this pair Windows would go on
        // sending WM_PAINT for the same region.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        // The log is attached just for the time of a load, so paints while the window is created
        // or destroyed are not recorded.
        if (g_openLog) {
            g_openLog->push_back("paint");
        }
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

// Writes the parameter of each page-added event, the page number, into the same log as the
// window's paints. The order of the entries then shows between which pages the window painted.
class OpenPageView : public CDvViewBase {
public:
    int OnDocumentEvent(int code, int param) override {
        if (code == kPDEventPageAdded && g_openLog) {
            g_openLog->push_back(std::to_string(param));
        }
        return 1;
    }
};

// A view that notes the document-added events it hears, by its kind.
class ResetOrderView : public CDvViewBase {
public:
    int OnDocumentEvent(int code, int param) override {
        if (code == 10013 && log) {
            // An entry is the view's kind and the event's parameter, for example "4:262151" for
            // kind 4 and document id 0x40007.
            log->push_back(std::to_string(m_viewKind) + ":" + std::to_string(param));
        }
        return 1;
    }
    std::vector<std::string>* log = nullptr;
};

// Drops the commands it is given. Its presence as the receiver's step sender is what makes the
// document count as being in a session.
class ResetOrderSender : public IPDStepSender {
public:
    void QueuePageCommand(const DWORD*) override {}
};

// A document handed over is reset first: its views hear that it was added. While a sharing
// session runs for it, the page view hears last, after the sharing view sent it on.
TEST_F(DocumentOpenTest, WhileASessionRunsThePageViewHearsOfTheResetDocumentLast) {
    for (bool session : {false, true}) {
        SCOPED_TRACE(session);
        HandOver h;
        {
            CPDDocument sender(&m_app);
            sender.NewPage();
            ASSERT_TRUE(sender.SaveWorkingPage());
            ASSERT_TRUE(SaveToDataFiles(sender, h.blob, &h.length, h.pages, h.resources));
        }
        CPDDocument receiver(&m_app);
        receiver.SetDocumentId(0x40007);
        ResetOrderSender steps;
        if (session) {
            receiver.SetStepSender(&steps);
        }
        std::vector<std::string> log;
        ResetOrderView views[3];
        // The views are listed as page, remote, notes, which are kinds 1, 4 and 5. Without a
        // session the log has to follow this order.
        const int kinds[] = {kDvPageViewKind, kDvRemoteViewKind, kDvNotesViewKind};
        for (int i = 0; i < 3; ++i) {
            views[i].m_viewKind = kinds[i];
            views[i].m_document = &receiver;
            views[i].log = &log;
        }
        m_app.SetViewList({&views[0], &views[1], &views[2]});
        ASSERT_TRUE(LoadFromDataFile(receiver, h.blob, static_cast<int>(h.length), h.pages, h.resources));
        // The views are locals of this loop while m_app lives on, so the list is emptied before
        // they go.
        m_app.SetViewList({});
        const std::string id = std::to_string(0x40007);
        // With a session kind 1 moves from the front to the end, and kinds 4 and 5 keep their
        // order. Comparing the whole log also catches a view that hears the event twice or not at
        // all.
        const std::vector<std::string> expected =
            session ? std::vector<std::string>{"4:" + id, "5:" + id, "1:" + id}
                    : std::vector<std::string>{"1:" + id, "4:" + id, "5:" + id};
        EXPECT_EQ(log, expected);
    }
}

// A document of many pages handed over shows its first page at once: the page view's
// window paints right after it hears of page 0, before the other pages, from 101 pages on.
TEST_F(DocumentOpenTest, ManyPagesPaintThePageViewAfterTheFirstPage) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = OpenViewProc;
    wc.lpszClassName = "DocumentOpenView";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, "DocumentOpenView", "", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The two sides of the limit: 100 pages must load without a paint, 101 with exactly one.
    for (int pages : {100, 101}) {
        SCOPED_TRACE(pages);
        HandOver h;
        {
            CPDDocument sender(&m_app);
            for (int i = 0; i < pages; ++i) {
                sender.NewPage();
                ASSERT_TRUE(sender.SaveWorkingPage());
            }
            ASSERT_TRUE(SaveToDataFiles(sender, h.blob, &h.length, h.pages, h.resources));
        }
        CPDDocument receiver(&m_app);
        OpenPageView view;
        view.m_viewKind = kDvPageViewKind;
        view.m_hWnd = window;
        view.m_document = &receiver;
        m_app.SetViewList({&view});
        std::vector<std::string> log;
        g_openLog = &log;
        // Marks the whole window as needing a paint. Without a pending update region a forced
        // update would send no WM_PAINT, and the paint of the previous round would have used up
        // the region.
        InvalidateRect(window, nullptr, FALSE);
        ASSERT_TRUE(LoadFromDataFile(receiver, h.blob, static_cast<int>(h.length), h.pages, h.resources));
        // The log is a local of this loop, so the window procedure must let go of it before it is
        // destroyed.
        g_openLog = nullptr;
        m_app.SetViewList({});
        // Entries 0 and 1 are read below, so a shorter log has to stop the test here.
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], "0");
        EXPECT_EQ(log[1] == "paint", pages > 100) << log[1];
        EXPECT_EQ(std::count(log.begin(), log.end(), "paint"), pages > 100 ? 1 : 0);
        // One entry for each page plus the paint: 100 entries for 100 pages, 102 for 101.
        EXPECT_EQ(log.size(), static_cast<size_t>(pages) + (pages > 100 ? 1 : 0));
    }
    DestroyWindow(window);
}

// The single-page refresh starts the document afresh: nothing that the previous pages left
// (undo steps, page steps, pending pages and remote objects) reaches the new page.
TEST_F(DocumentOpenTest, TheSinglePageRefreshForgetsWhatThePreviousPagesLeft) {
    HandOver h;
    {
        CPDDocument sender(&m_app);
        AddTestPage(sender, 0, false, false);
        ASSERT_TRUE(SaveToDataFiles(sender, h.blob, &h.length, h.pages, h.resources));
    }
    CPDDocument receiver(&m_app);
    for (int i = 0; i < 2; ++i) {
        receiver.NewPage();
        ASSERT_TRUE(receiver.SaveWorkingPage());
    }
    receiver.OnEvent(kPDEventDocumentReset, receiver.GetDocumentId());
    // The stroke belongs to the local user and gives the receiver an undo step, which CanUndo
    // confirms before the refresh.
    CPDObject* stroke = MakeStroke(4, 1);
    stroke->SetOwnerId(receiver.GetLocalUser());
    ASSERT_NE(receiver.AddObjectToCurrentPage(stroke), 0u);
    ASSERT_TRUE(receiver.CanUndo());
    // These three calls leave a user entry, a pending page and a remote object behind. The remote
    // object is asserted before the load, so that the 0 found afterwards shows a reset and not a
    // state that was never there.
    receiver.SetUserEntry(1, 8, 1, 6, 0, 1);
    receiver.SetPendingPage(1, 2, 3);
    receiver.ShowPageStep(nullptr, 1);
    ASSERT_EQ(receiver.GetRemoteObjectCount(), 1u);

    ASSERT_TRUE(LoadFromDataFileEx(receiver, h.blob, static_cast<int>(h.length), h.pages, h.resources));
    EXPECT_FALSE(receiver.CanUndo());
    EXPECT_FALSE(receiver.CanRedo());
    EXPECT_TRUE(receiver.GetUserEntries().empty());
    // FindPendingPage needs somewhere to put its results. Only its return value matters here.
    int a = 0;
    int b = 0;
    EXPECT_FALSE(receiver.FindPendingPage(1, &a, &b));
    EXPECT_EQ(receiver.GetRemoteObjectCount(), 0u);
    // The receiver had two pages of its own. A count of 1 shows that the new page replaced them
    // instead of being added as a third.
    EXPECT_EQ(receiver.GetPageEntryCount(), 1);
}

}  // namespace
