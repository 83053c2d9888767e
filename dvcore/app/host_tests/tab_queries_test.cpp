// Document tabs and the host's state queries and document commands, asked as the meeting
// client asks them: through the module's entry points and the escape codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../objects/composite_object.h"
#include "../objects/page_resources.h"
#include "../objects/record_fields.h"
#include "../objects/shape_kinds.h"
#include "../objects/text_body.h"
#include "../objects/text_frame.h"
#include "../objects/text_object.h"
#include "../model/archive.h"
#include "../model/file_header.h"
#include "../model/memory.h"
#include "../model/page_data_store.h"
#include "../share/pdu.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "notes_page.h"
#include "page_view.h"
#include "share_blocks.h"
#include "viewer_host_fixture.h"

namespace {

struct TabCall {
    int type;
    int command;
    long value1;
    long value2;
};
std::vector<TabCall>* g_tabCalls = nullptr;
// The page records of (0, 15), copied while they are valid.
std::vector<CDvPageReport> g_tabPages;

// What the host does when it hears a page record, while a test sets it.
std::function<void(const CDvPageReport&)> g_onTabPage;

// What the host does on any call-out, while a test sets it.
std::function<void(int type, int command)> g_onTabCall;

int TabRecordCall(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    if (type == 0 && command == 15 && value2) {
        g_tabPages.push_back(*reinterpret_cast<const CDvPageReport*>(value2));
    }
    if (g_tabCalls) {
        g_tabCalls->push_back({type, command, static_cast<long>(value1), static_cast<long>(value2)});
    }
    if (g_onTabCall) {
        g_onTabCall(type, command);
    }
    if (type == 0 && command == 15 && value2 && g_onTabPage) {
        const CDvPageReport report = *reinterpret_cast<const CDvPageReport*>(value2);
        g_onTabPage(report);
    }
    return 0;
}


class TabQueries : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        g_tabCalls = &m_calls;
        SetHostCallOut(TabRecordCall);
    }
    void TearDown() override {
        SetHostCallOut(nullptr);
        g_tabCalls = nullptr;
        ViewerAppHost::TearDown();
    }

    // A presentation of the tab list with the given pages, switched to as the host does.
    CPDDocument* AddDocument(DWORD id, int pages) {
        auto* document = new CPDDocument(m_app);
        document->SetDocumentId(static_cast<int>(id));
        document->SetName(("doc" + std::to_string(id)).c_str());
        document->SetPageCount(pages);
        m_app->m_documents.push_back(document);
        return document;
    }

    int CountCalls(int type, int command, long value1, long value2) const {
        int n = 0;
        for (const TabCall& call : m_calls) {
            n += call.type == type && call.command == command && call.value1 == value1 && call.value2 == value2;
        }
        return n;
    }

    // The names as the host receives them; each entry freed as the host frees it.
    std::vector<std::string> SlideNames(DWORD id, long count) {
        std::vector<char*> list(static_cast<size_t>(count), nullptr);
        long given = count;
        EXPECT_EQ(m_mod->GetApp().GetSlideNames(static_cast<long>(id), list.data(), &given), 1);
        std::vector<std::string> names;
        for (char* entry : list) {
            names.push_back(entry ? entry : "(null)");
            PDFree(entry);
        }
        return names;
    }

    void Receive(std::vector<BYTE> block) {
        m_app->GetRemoteView()->OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), 0x30002);
    }

    std::vector<TabCall> m_calls;
};

TEST_F(TabQueries, SlideNamesCarryAsManyDigitsAsThePageCountAndAtLeastTwo) {
    struct Case {
        int pages;
        const char* first;
        const char* last;
    };
    const Case cases[] = {{1, "01", "01"}, {9, "01", "09"}, {10, "01", "10"},
                          {99, "01", "99"}, {120, "001", "120"}, {1000, "0001", "1000"}};
    DWORD id = 0x20001;
    for (const Case& c : cases) {
        CPDDocument* document = AddDocument(id, c.pages);
        long count = 0;
        EXPECT_EQ(m_mod->GetApp().GetSlideNames(static_cast<long>(id), nullptr, &count), 1);
        EXPECT_EQ(count, c.pages);
        // A list too short is not filled; the count says how long it must be.
        std::vector<char*> shorter(static_cast<size_t>(c.pages), nullptr);
        count = c.pages - 1;
        EXPECT_EQ(m_mod->GetApp().GetSlideNames(static_cast<long>(id), shorter.data(), &count), 0);
        EXPECT_EQ(count, c.pages);
        EXPECT_EQ(shorter[0], nullptr);

        std::vector<std::string> names = SlideNames(id, c.pages);
        ASSERT_EQ(names.size(), static_cast<size_t>(c.pages));
        EXPECT_EQ(names.front(), c.first) << c.pages;
        EXPECT_EQ(names.back(), c.last) << c.pages;
        const size_t width = std::strlen(c.last);
        for (int i = 0; i < c.pages; ++i) {
            char expected[16];
            std::snprintf(expected, sizeof expected, "%0*d", static_cast<int>(width), i + 1);
            ASSERT_EQ(names[static_cast<size_t>(i)], expected) << c.pages;
        }
        (void)document;
        ++id;
    }
}

TEST_F(TabQueries, SlideNamesEndWithinTheirEntryWhateverTheTitle) {
    CPDDocument* document = AddDocument(0x20001, 3);
    document->AddPageTitle(0, "Intro");
    const std::string longTitle(400, 'x');
    document->AddPageTitle(2, longTitle.c_str());
    std::vector<std::string> names = SlideNames(0x20001, 3);
    EXPECT_EQ(names[0], "01: Intro");
    EXPECT_EQ(names[1], "02");
    // 260 bytes an entry: the name is cut to 259 characters and its terminator.
    EXPECT_EQ(names[2], "03: " + longTitle.substr(0, 255));
    // The whiteboard has no names; a null count gets nothing.
    long count = 5;
    EXPECT_EQ(m_mod->GetApp().GetSlideNames(kDvWhiteboardId, nullptr, &count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(m_mod->GetApp().GetSlideNames(0x20001, nullptr, nullptr), 0);
}

TEST_F(TabQueries, ZoomIsReportedOnceAndReadAsAWholePercentage) {
    AddDocument(0x20001, 3);
    m_mod->GetApp().SwitchDocument(0x20001, 0);
    ASSERT_EQ(m_app->GetActiveDocument()->GetDocumentId(), 0x20001);
    m_calls.clear();
    m_mod->GetApp().SetZoom(0, 15000);
    m_mod->GetApp().SetZoom(0, 15000);
    EXPECT_EQ(CountCalls(3, 102, 0, 15000), 1);
    long state = -7;
    EXPECT_EQ(m_mod->GetApp().GetAnnotationState(4, &state), 0);
    EXPECT_EQ(state, 150);

    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    struct Case {
        double zoom;
        long state;
    };
    // 0.29 x 100000 is a hair under 29000 in binary: rounded first it is 29 percent.
    const Case cases[] = {{0.29, 29}, {1.0, 100}, {0.5, 50}, {1.2345, 1}, {4.0, 400}};
    for (const Case& c : cases) {
        document->SetZoom(c.zoom);
        state = -7;
        m_mod->GetApp().GetAnnotationState(4, &state);
        EXPECT_EQ(state, c.state) << c.zoom;
    }
    // States past 13 answer 0; without an active document the value stays.
    state = -7;
    m_mod->GetApp().GetAnnotationState(14, &state);
    EXPECT_EQ(state, 0);
}

TEST_F(TabQueries, ZoomsThePageViewMakesItselfAreReportedOncePerChange) {
    AddDocument(0x20001, 3);
    m_mod->GetApp().SwitchDocument(0x20001, 0);
    ASSERT_EQ(m_app->GetActiveDocument()->GetDocumentId(), 0x20001);
    // The zoom buttons step the page view's zoom by a fifth; the view zooms the document
    // itself, without the host's zoom command.
    struct Case {
        int state;
        long reported;
    };
    const Case cases[] = {{2, 12000}, {2, 14400}, {3, 12000}};
    for (const Case& c : cases) {
        m_calls.clear();
        m_mod->GetApp().SetAnnotationState(c.state, 0);
        EXPECT_EQ(CountCalls(3, 102, 0, c.reported), 1) << c.state << " " << c.reported;
        int zoomReports = 0;
        for (const TabCall& call : m_calls) {
            zoomReports += call.type == 3 && call.command == 102;
        }
        EXPECT_EQ(zoomReports, 1) << c.reported;
    }
}

TEST_F(TabQueries, ZoomIsUnknownBeforeAReportAndOnTheWhiteboard) {
    long state = -7;
    m_mod->GetApp().GetAnnotationState(0, &state);
    EXPECT_EQ(state, 0) << "whiteboard";
    m_mod->GetApp().GetAnnotationState(4, &state);
    EXPECT_EQ(state, 0) << "whiteboard";
    AddDocument(0x20001, 2);
    m_mod->GetApp().SwitchDocument(0x20001, 0);
    m_mod->GetApp().GetAnnotationState(0, &state);
    EXPECT_EQ(state, 1);
    // The whiteboard ignores zoom commands.
    m_mod->GetApp().SwitchDocument(kDvWhiteboardId, 0);
    m_calls.clear();
    m_mod->GetApp().SetZoom(0, 20000);
    EXPECT_EQ(CountCalls(3, 102, 0, 20000), 0);
}

TEST_F(TabQueries, AFittedZoomAnswersThreeForItsFitMode) {
    CPDDocument* document = AddDocument(0x20001, 0);
    ASSERT_NE(document->NewPage(), nullptr);
    ASSERT_TRUE(document->SaveWorkingPage());
    ASSERT_NE(document->LoadPage(0, false), nullptr);
    document->SetCurrentPage(0);
    m_mod->GetApp().SwitchDocument(0x20001, 0);
    // A window taller than the page's shape, without scroll bars: fitting the page and the
    // width come to the same zoom, and no bar takes room from the fit.
    MoveWindow(m_parent, 0, 0, 500, 1100, TRUE);
    CDvViewBase* view = m_app->GetPageView();
    ASSERT_NE(view, nullptr);
    view->ShowScrollBar(kDvHorizontalBar, false);
    view->ShowScrollBar(kDvVerticalBar, false);
    struct Case {
        long zoom;
        long fitPage;
        long fitWidth;
    };
    // -2 fits the page, -1 the width; a plain zoom is merely known.
    const Case cases[] = {{-2, 3, 1}, {-1, 1, 3}, {12000, 1, 1}};
    for (const Case& c : cases) {
        m_mod->GetApp().SetZoom(0, c.zoom);
        long state = -7;
        m_mod->GetApp().GetAnnotationState(5, &state);
        EXPECT_EQ(state, c.fitPage) << c.zoom;
        m_mod->GetApp().GetAnnotationState(6, &state);
        EXPECT_EQ(state, c.fitWidth) << c.zoom;
    }
}

TEST_F(TabQueries, EscapeFourteenSetsTheApplicationOptionsAndAnswersOneForEveryType) {
    struct Case {
        long type;
        long value;
        int CDvApp::*member;
        int expected;
    };
    const Case cases[] = {
        {0, 1, &CDvApp::m_option0, 1},      {1, 1, &CDvApp::m_option1, 1},     {3, 2, &CDvApp::m_option3, 2},
        {4, 1, &CDvApp::m_openNotify, 1},   {5, 7, &CDvApp::m_saveSilently, 1}, {5, 0, &CDvApp::m_saveSilently, 0},
        {2, 9, nullptr, 0},                 {99, 9, nullptr, 0},
    };
    for (const Case& c : cases) {
        long out = -7;
        EXPECT_EQ(m_mod->PDEscapeParameter(14, c.type, c.value, nullptr, 0, &out), 0);
        EXPECT_EQ(out, 1) << c.type;
        if (c.member) {
            EXPECT_EQ(m_app->*c.member, c.expected) << c.type;
        }
    }
}

TEST_F(TabQueries, SharedDocumentsGetTabsNamedAfterThem) {
    // Each arrives, is shown and loads: its views start over and the main frame gives it a tab.
    for (auto [id, name] : {std::pair<DWORD, const char*>{0x50001, "Plan"}, {0x50002, "Results"}}) {
        Receive(SharedDocumentBlock(id, name));
        CPDDocBase* document = m_app->FindDocument(id);
        ASSERT_NE(document, nullptr);
        m_mod->GetApp().SwitchDocument(id, 0);
        document->OnEvent(kPDEventDocumentReset, static_cast<int>(id));
    }
    ASSERT_EQ(m_app->GetTitleCount(), 2);
    EXPECT_EQ(m_app->GetTitleDocumentAt(0), 0x50001u);
    EXPECT_STREQ(m_app->GetDocumentTitle(0x50002), "Results");
    // A document closed loses its tab.
    EXPECT_EQ(m_mod->GetApp().ClearCurrentDocument(0x50001, 0), 1);
    ASSERT_EQ(m_app->GetTitleCount(), 1);
    EXPECT_EQ(m_app->GetTitleDocumentAt(0), 0x50002u);
}

TEST_F(TabQueries, ASharedDocumentArrivingStartsItsViewsOverOnItsFirstPage) {
    auto* pageView = dynamic_cast<CDvWbView*>(m_app->GetPageView());
    ASSERT_NE(pageView, nullptr);
    // The page view's zoom steps belong to the document it showed before.
    pageView->PushZoomState(CDvZoomState{});
    // The presenter shows it before it is here: it is shown as it arrives.
    CPDDocumentPdu activate;
    activate.m_action = 3;
    activate.m_documentId = 0x50006;
    Receive(MessageBlock(activate));
    Receive(SharedDocumentBlock(0x50006, "Arrived"));
    auto* document = dynamic_cast<CPDDocument*>(m_app->FindDocument(0x50006));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(pageView->m_document, document);
    EXPECT_EQ(document->GetDisplayPageNumber(), 0);
    EXPECT_EQ(document->GetCurrentPageIndex(), 0);
    EXPECT_EQ(pageView->GetZoomHistorySize(), 0u);
}

TEST_F(TabQueries, ASharedDocumentArrivingReachesTheHostsPageRecord) {
    g_tabPages.clear();
    Receive(SharedDocumentBlock(0x50001, "Plan"));
    ASSERT_NE(m_app->FindDocument(0x50001), nullptr);
    bool heard = false;
    for (const CDvPageReport& record : g_tabPages) {
        if (record.documentId == 0x50001) {
            heard = true;
            EXPECT_EQ(record.page, 0);
            EXPECT_EQ(record.zoom, 0);
        }
    }
    EXPECT_TRUE(heard);
}

TEST_F(TabQueries, ASharedDocumentArrivingInVisibilityModeIsReportedUnderItsOwnId) {
    Receive(SharedDocumentBlock(0x50001, "Plan"));
    Receive(SharedDocumentBlock(0x50002, "Budget"));
    long out = 0;
    ASSERT_EQ(m_mod->PDEscapeParameter(3, 1, 0, nullptr, 0, &out), 0);
    ASSERT_EQ(m_app->m_sharedDocumentCount, 2);
    // Past the shared ones: disabled for a participant who is not a panelist.
    m_calls.clear();
    Receive(SharedDocumentBlock(0x50003, "Later"));
    CPDDocBase* later = m_app->FindDocument(0x50003);
    ASSERT_NE(later, nullptr);
    EXPECT_FALSE(later->State().m_enabled);
    EXPECT_EQ(CountCalls(0, 201, 0x50003, 0), 1);
    int reports = 0;
    for (const TabCall& call : m_calls) {
        reports += call.type == 0 && call.command == 201;
    }
    EXPECT_EQ(reports, 1);
    // A panelist does not see a shared one: it comes invisible, still enabled.
    ASSERT_EQ(m_mod->PDEscapeParameter(8, 0, 5, nullptr, 0, &out), 0);
    ASSERT_EQ(m_mod->PDEscapeParameter(4, 1, 0, nullptr, 0, &out), 0);
    m_calls.clear();
    Receive(SharedDocumentBlock(0x50004, "Hidden"));
    CPDDocBase* hidden = m_app->FindDocument(0x50004);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->State().m_visible);
    EXPECT_TRUE(hidden->State().m_enabled);
    EXPECT_EQ(CountCalls(0, 201, 0x50004, 2), 1);
    // Without the mode nothing is reported.
    ASSERT_EQ(m_mod->PDEscapeParameter(3, 0, 0, nullptr, 0, &out), 0);
    m_calls.clear();
    Receive(SharedDocumentBlock(0x50005, "Open"));
    ASSERT_NE(m_app->FindDocument(0x50005), nullptr);
    for (const TabCall& call : m_calls) {
        EXPECT_FALSE(call.type == 0 && call.command == 201) << call.value1;
    }
}

TEST_F(TabQueries, APeersRenameRetitlesTheTab) {
    Receive(SharedDocumentBlock(0x50001, "Plan"));
    CPDDocBase* document = m_app->FindDocument(0x50001);
    ASSERT_NE(document, nullptr);
    m_mod->GetApp().SwitchDocument(0x50001, 0);
    document->OnEvent(kPDEventDocumentReset, 0x50001);
    ASSERT_STREQ(m_app->GetDocumentTitle(0x50001), "Plan");
    CPDDocumentPdu rename;
    rename.m_action = 4;
    rename.m_documentId = 0x50001;
    const std::string title = "Budget 2027";
    rename.m_value = static_cast<DWORD>(title.size());
    std::vector<BYTE> block = MessageBlock(rename);
    block.insert(block.end(), title.begin(), title.end());
    Receive(block);
    EXPECT_STREQ(m_app->GetDocumentTitle(0x50001), "Budget 2027");
    EXPECT_STREQ(document->GetName(), "Budget 2027");
}

TEST_F(TabQueries, ThePresentersOrderSkipsPositionsPastTheTabs) {
    for (DWORD id : {0x50001u, 0x50002u}) {
        m_app->InsertTabItem(-1, ("tab" + std::to_string(id)).c_str(), id, 1);
    }
    ASSERT_EQ(m_app->GetTitleCount(), 2);
    // Positions 2 and 3 lie past the tabs: ids there find a tab but have no place to take it.
    CPDDocumentListPdu order;
    for (DWORD id : {0x50002u, 0x50001u, 0x50001u, 0x50002u}) {
        order.AddDocument(id);
    }
    Receive(MessageBlock(order));
    ASSERT_EQ(m_app->GetTitleCount(), 2);
    EXPECT_EQ(m_app->GetTitleDocumentAt(0), 0x50002u);
    EXPECT_EQ(m_app->GetTitleDocumentAt(1), 0x50001u);
    EXPECT_EQ(m_app->GetTitleDocumentAt(2), 0u);
    EXPECT_EQ(m_app->GetTitleDocumentAt(-1), 0u);
    EXPECT_STREQ(m_app->GetDocumentTitle(0x50002), "tab327682");
}

TEST_F(TabQueries, TabsGoWhereTheyAreAskedOrAtTheEndAndSpecialDocumentsGetNone) {
    CPDDocument* first = AddDocument(0x20001, 1);
    std::snprintf(first->m_path, sizeof first->m_path, "%s", "/tmp/first.kvf");
    m_calls.clear();
    EXPECT_EQ(m_app->InsertTabItem(-1, "First", 0x20001, 1), 1);
    EXPECT_EQ(m_app->InsertTabItem(7, "Second", 0x20002, 1), 1);
    EXPECT_EQ(m_app->InsertTabItem(0, "Zero", 0x20003, 1), 1);
    EXPECT_EQ(m_app->InsertTabItem(-1, "Board", kDvWhiteboardId, 0), 1);
    EXPECT_EQ(m_app->InsertTabItem(-1, "Quick", kDvQuickStartId, 0), 1);
    ASSERT_EQ(m_app->GetTitleCount(), 3);
    EXPECT_EQ(m_app->GetTitleDocumentAt(0), 0x20003u);
    EXPECT_EQ(m_app->GetTitleDocumentAt(1), 0x20001u);
    EXPECT_EQ(m_app->GetTitleDocumentAt(2), 0x20002u);
    // The host hears of the existing documents, the whiteboard too, but not of unknown ids.
    int inserted = 0;
    for (const TabCall& call : m_calls) {
        inserted += call.type == 0 && call.command == 1;
    }
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(Count("InsertTabItem: dwDocID = 131073"), 1);

    // A new title: the tab and the document's name; an unknown document is refused.
    EXPECT_EQ(m_mod->GetApp().SetDocTabTitle(0x20001, const_cast<char*>("Renamed")), 1);
    EXPECT_STREQ(m_app->GetDocumentTitle(0x20001), "Renamed");
    EXPECT_STREQ(first->GetName(), "Renamed");
    EXPECT_EQ(m_app->GetTitleDocumentAt(1), 0x20001u);
    EXPECT_EQ(m_mod->GetApp().SetDocTabTitle(0x20009, const_cast<char*>("None")), 0);
    EXPECT_EQ(m_app->GetDocumentTitle(0x20009), nullptr);
    EXPECT_TRUE(m_app->IsOpenDocument(first));
    EXPECT_FALSE(m_app->IsOpenDocument(m_app->GetWhiteboard()));
}

TEST_F(TabQueries, StateQueriesFollowPrivilegesAndTheDocument) {
    CPDDocument* document = AddDocument(0x20001, 4);
    m_mod->GetApp().SwitchDocument(0x20001, 0);
    m_app->m_presenter = 1;
    PDSetPrivilege(1, 0xFFFFFFFF, 0);
    long out = -7;
    PDSlideInfo info = {};
    EXPECT_EQ(m_mod->GetApp().GetSlideInfo(0, &info), 1);
    EXPECT_EQ(info.pageCount, 4);
    EXPECT_EQ(info.annotate, 0);
    EXPECT_EQ(info.canGoForward, 0);
    EXPECT_EQ(m_mod->GetApp().GetSlideInfo(0, nullptr), 0);
    m_mod->GetApp().GetAddPageState(&out);
    EXPECT_EQ(out, 0);
    m_mod->GetApp().GetCloseDocumentState(&out);
    EXPECT_EQ(out, 0);
    m_mod->GetApp().GetUndoState(&out);
    EXPECT_EQ(out, 0);

    PDSetPrivilege(1, 0x1 | 0x100 | 0x10000, 1);
    EXPECT_EQ(m_mod->GetApp().GetSlideInfo(0x20001, &info), 1);
    EXPECT_EQ(info.annotate, 1);
    EXPECT_EQ(info.canGoBack, 1);
    EXPECT_EQ(info.canGoForward, 1);
    m_mod->GetApp().GetAddPageState(&out);
    EXPECT_EQ(out, 1);
    m_app->m_twoStagePending = 1;
    m_mod->GetApp().GetAddPageState(&out);
    EXPECT_EQ(out, 0) << "two-stage open pending";
    m_app->m_twoStagePending = 0;
    m_mod->GetApp().GetCloseDocumentState(&out);
    EXPECT_EQ(out, 1);
    m_mod->GetApp().GetUndoState(&out);
    EXPECT_EQ(out, 0) << "nothing to undo";
    document->PushRotationUndo(0, 90);
    m_mod->GetApp().GetUndoState(&out);
    EXPECT_EQ(out, 1);
    m_mod->GetApp().GetRedoState(&out);
    EXPECT_EQ(out, 0);

    PDViewMode fullScreen = PD_VIEW_FULLSCREEN;
    long flags = -7;
    EXPECT_EQ(m_mod->GetApp().GetViewMode(0, &fullScreen, &flags), 1);
    EXPECT_EQ(fullScreen, PD_VIEW_NORMAL);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(m_mod->GetApp().GetViewMode(0, nullptr, &flags), 0);
    EXPECT_EQ(m_mod->GetApp().GetPDWindow(PD_WND_MAIN), m_app->GetMainFrame()->m_hWnd);
    EXPECT_EQ(m_mod->GetApp().GetPDWindow(PD_WND_FULLSCREEN), nullptr);

    // The whiteboard is never closed from the host.
    m_mod->GetApp().SwitchDocument(kDvWhiteboardId, 0);
    m_mod->GetApp().GetCloseDocumentState(&out);
    EXPECT_EQ(out, 0);
}

TEST_F(TabQueries, StateTwelveTogglesTheNotesChoiceAndStatesPastTwelveDoNothing) {
    AddDocument(0x20001, 2);
    m_mod->GetApp().SwitchDocument(0x20001, 0);
    const int before = m_app->m_frameViewMode;
    m_mod->GetApp().SetAnnotationState(13, 1);
    m_mod->GetApp().SetAnnotationState(40, 1);
    EXPECT_EQ(m_app->m_frameViewMode, before);
    m_mod->GetApp().SetAnnotationState(12, 0);
    EXPECT_EQ(m_app->m_frameViewMode, before ^ 2);
    long state = -7;
    m_mod->GetApp().GetAnnotationState(12, &state);
    EXPECT_EQ(state, before ^ 2);
    m_mod->GetApp().SetAnnotationState(12, 0);
    EXPECT_EQ(m_app->m_frameViewMode, before);

    // States 2 and 3 zoom the shown page in and out, state 4 to the value given.
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    document->SetZoom(1.0);
    m_mod->GetApp().SetAnnotationState(2, 0);
    EXPECT_GT(document->GetZoom(), 1.0);
    document->SetZoom(1.0);
    m_mod->GetApp().SetAnnotationState(3, 0);
    EXPECT_LT(document->GetZoom(), 1.0);
    m_mod->GetApp().SetAnnotationState(4, 17500);
    EXPECT_DOUBLE_EQ(document->GetZoom(), 1.75);
}

TEST_F(TabQueries, CommandsActOnTheDocumentAndGiveTheSnapshotTheirReason) {
    CPDDocument* document = AddDocument(0x20001, 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(document->NewPage(), nullptr);
        ASSERT_TRUE(document->SaveWorkingPage());
    }
    ASSERT_NE(document->LoadPage(1, false), nullptr);
    document->SetCurrentPage(1);
    m_mod->GetApp().SwitchDocument(0x20001, 0);
    ASSERT_EQ(document->GetCurrentPageNumber(), 1);
    struct Case {
        const char* name;
        void (*command)(CPDApp&);
        int reason;
    };
    const Case cases[] = {
        {"select", [](CPDApp& app) { app.SelectSlide(0x20001, 2); }, 2},
        {"step", [](CPDApp& app) { app.GoTo(0, PD_STEP_NEXT); }, 2},
        {"clear page", [](CPDApp& app) { app.ClearAnnotation(0x20001, PD_ANNO_PAGE); }, 4},
        {"zoom", [](CPDApp& app) { app.SetZoom(0, 20000); }, 6},
    };
    for (const Case& c : cases) {
        m_app->SetSnapshotReason(0);
        c.command(m_mod->GetApp());
        EXPECT_EQ(m_app->GetSnapshotReason(), c.reason) << c.name;
    }
    // Clearing the shown page's annotations changes the document.
    EXPECT_EQ(document->m_changed, 1);
    // An attendee's choice of slide makes the document follow again.
    m_app->m_presenter = 0;
    document->SetFollowFlag(false);
    m_mod->GetApp().SelectSlide(0x20001, 1);
    EXPECT_TRUE(document->GetFollowFlag());

    // Asking for the notes view while it is hidden switches the notes choice.
    const int before = m_app->m_frameViewMode;
    m_mod->GetApp().SelectViewMode(0x20001, PD_VIEW_NORMAL, 4);
    EXPECT_EQ(m_app->m_frameViewMode, before ^ 2);
    m_mod->GetApp().SelectViewMode(0x20001, PD_VIEW_NORMAL, 0);
    EXPECT_EQ(m_app->m_frameViewMode, before ^ 2) << "the notes view is not shown";
}

TEST_F(TabQueries, ThePageListBitOfAViewModeTogglesThePaneOnlyWhenItDiffers) {
    // Pages the sorter can show: it is the sorter's showing that the request is compared with.
    CPDDocument* document = AddDocument(0x20001, 0);
    for (int i = 0; i < 2; ++i) {
        document->NewPage();
        document->SaveWorkingPage();
    }
    ASSERT_NE(document->LoadPage(0, false), nullptr);
    m_mod->GetApp().SwitchDocument(0x20001, 0);
    struct Case {
        int flags;
        long sorterShown;
        int paneOn;
        int paneOff;
    };
    // Asked twice the same way, the second request finds the sorter as asked.
    const Case cases[] = {{2, 1, 1, 0}, {2, 1, 0, 0}, {0, 0, 0, 1}, {4, 0, 0, 0}};
    for (const Case& c : cases) {
        m_calls.clear();
        m_mod->GetApp().SelectViewMode(0x20001, PD_VIEW_NORMAL, c.flags);
        PDViewMode fullScreen = PD_VIEW_FULLSCREEN;
        long mode = -7;
        ASSERT_EQ(m_mod->GetApp().GetViewMode(0, &fullScreen, &mode), 1);
        EXPECT_EQ(mode & 2, c.sorterShown * 2) << c.flags;
        EXPECT_EQ(CountCalls(3, 105, 2, 0), c.paneOn) << c.flags;
        EXPECT_EQ(CountCalls(3, 104, 2, 0), c.paneOff) << c.flags;
    }
}

TEST_F(TabQueries, PastePageAnswersForPicturesAndOnTheWhiteboardOnlyWhenTheHostAllows) {
    m_app->m_presenter = 1;
    PDSetPrivilege(1, 0x1, 1);
    struct Case {
        UINT format;
        // Escape 14, type 1: the paste-anywhere switch.
        long anywhere;
        int state;
    };
    const Case cases[] = {{CF_TEXT, 1, 0}, {CF_DIB, 0, 0}, {CF_DIB, 1, 1}, {CF_ENHMETAFILE, 1, 1}, {0, 1, 0}};
    for (const Case& c : cases) {
        HostClipboardHolds(c.format);
        long out = -7;
        EXPECT_EQ(m_mod->PDEscapeParameter(14, 1, c.anywhere, nullptr, 0, &out), 0);
        EXPECT_EQ(m_mod->GetApp().GetPastePageState(&out), 0);
        EXPECT_EQ(out, c.state) << c.format << " " << c.anywhere;
    }
    HostClipboardHolds(0);
    // Only a presentation its presenter shows may be edited; never the whiteboard.
    EXPECT_EQ(m_mod->GetApp().GetDocRotationStatus(), 0);
}

WNDPROC g_tabContainerBefore = nullptr;
std::vector<std::string>* g_tabOpening = nullptr;

LRESULT CALLBACK TabContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == 1046 && g_tabOpening) {
        g_tabOpening->push_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
    }
    return CallWindowProcA(g_tabContainerBefore, hwnd, message, wParam, lParam);
}

TEST_F(TabQueries, TheOpenNoticeReachesTheContainerOnlyWhileEscapeFourteenHasItOn) {
    std::vector<std::string> opening;
    g_tabOpening = &opening;
    g_tabContainerBefore = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(m_parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TabContainerProc)));
    ASSERT_NE(g_tabContainerBefore, nullptr);
    const std::string path = m_folder + "/absent.kvf";
    long out = -7;
    struct Case {
        long on;
        size_t notices;
    };
    const Case cases[] = {{1, 1}, {0, 1}, {1, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(m_mod->PDEscapeParameter(14, 4, c.on, nullptr, 0, &out), 0);
        EXPECT_EQ(out, 1);
        m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0);
        EXPECT_EQ(opening.size(), c.notices) << c.on;
    }
    SetWindowLongPtrA(m_parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_tabContainerBefore));
    g_tabOpening = nullptr;
    ASSERT_FALSE(opening.empty());
    EXPECT_EQ(opening.back(), path);
}


// The host role, like the presenter's, lets the viewer's own view mode reach the frames; an
// attendee's frames keep the default one. Each call is traced, a repeated one too.
TEST_F(TabQueries, TheHostRoleGivesTheFramesTheViewersViewMode) {
    AddDocument(0x20001, 2);
    CPDApp& host = m_mod->GetApp();
    host.SwitchDocument(0x20001, 0);
    ASSERT_EQ(m_app->m_frameViewMode, 2);
    ASSERT_NE(m_app->GetViewModeValue(), 2);
    host.SetHost(1);
    EXPECT_EQ(m_app->m_frameViewMode, m_app->GetViewModeValue());
    host.SetHost(1);
    EXPECT_EQ(m_app->m_frameViewMode, m_app->GetViewModeValue());
    EXPECT_EQ(Count("SetHost bHost=1"), 2);
    host.SetHost(0);
    EXPECT_EQ(m_app->m_frameViewMode, 2);
    EXPECT_EQ(Count("SetHost bHost=0"), 1);
}

TEST_F(TabQueries, AnnotationColourAndToolGoToTheToolSet) {
    m_mod->GetApp().SetAnnotationColor(0x123456);
    EXPECT_EQ(m_mod->GetApp().GetAnnotationColor(), 0x123456u);
    m_mod->GetApp().SetCurrentTool(static_cast<PDToolType>(4));
    EXPECT_EQ(m_mod->GetApp().GetCurrentToolType(), 4);
    m_mod->GetApp().SetCurrentTool(PD_TOOL_NONE);
    EXPECT_EQ(m_mod->GetApp().GetCurrentToolType(), PD_TOOL_NONE);
}

TEST_F(TabQueries, CurrentPageNotesEndWithinTheGivenSize) {
    CPDDocument* document = AddDocument(0x20001, 0);
    document->SetDocKind(kPDDocPresentation);
    ASSERT_NE(document->NewPage(), nullptr);
    ASSERT_TRUE(document->SaveWorkingPage());
    ASSERT_NE(document->LoadPage(0, false), nullptr);
    document->SetCurrentPage(0);
    m_mod->GetApp().SwitchDocument(0x20001, 0);
    CPDPage* page = document->GetCurrentPage();
    ASSERT_NE(page, nullptr);

    // Without notes: one byte, an empty text.
    tagPageInfo info = {-7, -7, 0};
    EXPECT_EQ(m_mod->GetApp().GetCurrentPageNotes(&info, nullptr, 0), 1);
    EXPECT_EQ(info.pageNumber, 0);
    EXPECT_EQ(info.pageCount, 1);
    EXPECT_EQ(info.documentId, 0x20001u);
    char empty[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(m_mod->GetApp().GetCurrentPageNotes(&info, empty, sizeof empty), 1);
    EXPECT_EQ(empty[0], '\0');

    AddNotesToPage(document, page, 2);
    page->CollectNotesObjects();
    char* own = page->GetText();
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(std::string(own).rfind("Notes line 1", 0), 0u) << own;
    const std::string whole = own;
    PDFree(own);
    EXPECT_EQ(m_mod->GetApp().GetCurrentPageNotes(&info, nullptr, 0), static_cast<long>(whole.size() + 1));

    struct Case {
        unsigned long size;
        std::string expected;
    };
    const Case cases[] = {
        {1, ""}, {5, "Note"}, {static_cast<unsigned long>(whole.size()), whole.substr(0, whole.size() - 1)},
        {static_cast<unsigned long>(whole.size() + 1), whole}, {200, whole}};
    for (const Case& c : cases) {
        // The bytes past the given size are the caller's: they stay as they were.
        std::vector<char> buffer(c.size + 8, '#');
        EXPECT_EQ(m_mod->GetApp().GetCurrentPageNotes(&info, buffer.data(), c.size), static_cast<long>(c.size));
        EXPECT_EQ(std::string(buffer.data()), c.expected) << c.size;
        EXPECT_EQ(std::string(buffer.data() + c.size, 8), std::string(8, '#')) << c.size;
    }

    // The whiteboard and documents other than presentations have none.
    document->SetDocKind(0);
    EXPECT_EQ(m_mod->GetApp().GetCurrentPageNotes(&info, nullptr, 0), 0);
}

}  // namespace

TEST_F(TabQueries, ADocumentSwitchedToSpillsItsPageDataWindowAndKeepsItsRecords) {
    CPDDocument* first = AddDocument(0x20001, 2);
    AddDocument(0x20002, 2);
    m_mod->GetApp().SwitchDocument(0x20002, 0);
    ASSERT_EQ(m_app->GetActiveDocument()->GetDocumentId(), 0x20002);
    // Extra record bytes of the first document's objects, held in its page-data window.
    const BYTE bytes[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    CPDMemArchive source;
    source.Write(bytes, static_cast<int>(sizeof(bytes)));
    source.Seek(kPDSeekBegin, 0);
    CPDPageStore* store = first->GetPageStore();
    ASSERT_NE(store, nullptr);
    const int record = store->AddRecord(source, static_cast<int>(sizeof(bytes)));
    ASSERT_GE(record, 0);
    ASSERT_NE(store->GetWindowStart(), -1);
    ASSERT_NE(store->GetWindowFlags() & kPDWindowDirty, 0);

    m_mod->GetApp().SwitchDocument(0x20001, 0);
    ASSERT_EQ(m_app->GetActiveDocument(), first);
    // The window went to the spill file (the page shown may have read it back since, but
    // nothing unwritten is left in it); the record reads back unchanged.
    EXPECT_EQ(store->GetWindowFlags() & kPDWindowDirty, 0);
    DWORD size = 0;
    const BYTE* back = store->GetRecord(record, &size);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(size, sizeof(bytes));
    EXPECT_EQ(std::vector<BYTE>(back, back + size), std::vector<BYTE>(bytes, bytes + sizeof(bytes)));

    // Leaving it for the whiteboard, the document left lets its window go too.
    source.Seek(kPDSeekBegin, 0);
    const int second = store->AddRecord(source, static_cast<int>(sizeof(bytes)));
    ASSERT_GE(second, 0);
    ASSERT_NE(store->GetWindowStart(), -1);
    m_mod->GetApp().SwitchDocument(0x10000, 0);
    ASSERT_EQ(m_app->GetActiveDocument()->GetDocumentId(), 0x10000);
    EXPECT_EQ(store->GetWindowStart(), -1);
    back = store->GetRecord(second, &size);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(size, sizeof(bytes));
    EXPECT_EQ(std::vector<BYTE>(back, back + size), std::vector<BYTE>(bytes, bytes + sizeof(bytes)));
}

namespace {

// A switch to an id no document has changes nothing shown, and the host still hears the
// document, its edit state and the document list of what stays shown.
TEST_F(TabQueries, ASwitchToAnUnknownIdStillReportsWhatStaysShown) {
    AddDocument(0x20001, 2);
    m_mod->GetApp().SwitchDocument(0x20001, 0);
    ASSERT_EQ(m_app->GetActiveDocument()->GetDocumentId(), 0x20001);
    m_calls.clear();
    g_tabPages.clear();
    EXPECT_TRUE(m_app->OnEvent(kDvEventSwitchDocument, 0x20077));
    EXPECT_EQ(m_app->GetActiveDocument()->GetDocumentId(), 0x20001);
    auto called = [&](int type, int command) {
        return std::any_of(m_calls.begin(), m_calls.end(),
                           [&](const TabCall& call) { return call.type == type && call.command == command; });
    };
    EXPECT_TRUE(called(0, 15));
    ASSERT_EQ(g_tabPages.size(), 1u);
    EXPECT_EQ(g_tabPages[0].documentId, 0x20001u);
    EXPECT_TRUE(called(3, 106));
    EXPECT_TRUE(called(1, 69));
}

// The host switches on to another document from the page record of a switch's end: that
// switch reports the document it shows, and the switch left says no more of its own: after the
// last page record the host hears one edit state and one document list. Left alone, the
// switch reports its own.
TEST_F(TabQueries, ASwitchTheHostLeavesFromItsPageRecordReportsNothingMore) {
    AddDocument(0x20001, 2);
    AddDocument(0x20002, 2);
    AddDocument(0x20003, 2);
    struct Case {
        const char* name;
        DWORD on;  // the document the host switches on to; 0: none
    } const cases[] = {{"left alone", 0}, {"to another document", 0x20002}, {"to the whiteboard", 0x10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_mod->GetApp().SwitchDocument(0x20003, 0);
        ASSERT_EQ(m_app->GetActiveDocument()->GetDocumentId(), 0x20003);
        m_calls.clear();
        g_tabPages.clear();
        bool switched = false;
        g_onTabPage = [&](const CDvPageReport& report) {
            if (c.on && !switched && report.documentId == 0x20001u) {
                switched = true;
                m_mod->GetApp().SwitchDocument(c.on, 0);
            }
        };
        m_mod->GetApp().SwitchDocument(0x20001, 0);
        g_onTabPage = nullptr;
        const DWORD shown = c.on ? c.on : 0x20001u;
        EXPECT_EQ(static_cast<DWORD>(m_app->GetActiveDocument()->GetDocumentId()), shown);
        ASSERT_FALSE(g_tabPages.empty());
        EXPECT_EQ(g_tabPages.back().documentId, shown);
        // What follows the last page record.
        auto last = std::find_if(m_calls.rbegin(), m_calls.rend(),
                                 [](const TabCall& call) { return call.type == 0 && call.command == 15; });
        ASSERT_NE(last, m_calls.rend());
        int editStates = 0;
        int lists = 0;
        for (auto call = m_calls.rbegin(); call != last; ++call) {
            editStates += call->type == 3 && call->command == 106 ? 1 : 0;
            lists += call->type == 1 && call->command == 69 ? 1 : 0;
        }
        EXPECT_EQ(editStates, 1);
        EXPECT_EQ(lists, 1);
    }
}

// The host shares a whiteboard tab and closes it from a call-out of the tab's switch: the
// share stops there, names no tab, and what is shown is what the close left.
TEST_F(TabQueries, AWhiteboardTabTheHostClosesAsItIsShownIsLeftAlone) {
    AddDocument(0x20001, 2);
    struct Case {
        const char* name;
        int type;
        int command;
    } const cases[] = {{"on its page titles cleared", 1, 66}, {"on its state", 1, 65}};
    DWORD next = 0x20040;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_mod->GetApp().SwitchDocument(0x20001, 0);
        ASSERT_EQ(m_app->GetActiveDocument()->GetDocumentId(), 0x20001);
        const DWORD tab = next++;
        bool closed = false;
        g_onTabCall = [&](int type, int command) {
            CPDDocBase* active = m_app->GetActiveDocument();
            if (!closed && type == c.type && command == c.command && active &&
                static_cast<DWORD>(active->GetDocumentId()) == tab) {
                closed = true;
                m_mod->GetApp().ClearCurrentDocument(tab, 0);
            }
        };
        m_calls.clear();
        tagPDShareFileInfo record{"Ideas", tab};
        m_mod->GetApp().ShareWhiteBoard(&record);
        g_onTabCall = nullptr;
        EXPECT_TRUE(closed);
        EXPECT_EQ(m_app->FindDocument(tab), nullptr);
        CPDDocBase* shown = m_app->GetActiveDocument();
        EXPECT_TRUE(!shown || static_cast<DWORD>(shown->GetDocumentId()) != tab);
    }
}

// The whiteboard is shown in the default view mode even where the role gives the frames the
// viewer's own.
TEST_F(TabQueries, TheWhiteboardIsShownInTheDefaultViewModeWhateverTheRole) {
    AddDocument(0x20001, 2);
    CPDApp& host = m_mod->GetApp();
    host.SwitchDocument(0x20001, 0);
    host.SetHost(1);
    ASSERT_NE(m_app->GetViewModeValue(), 2);
    ASSERT_EQ(m_app->m_frameViewMode, m_app->GetViewModeValue());
    host.SwitchDocument(0x10000, 0);
    ASSERT_EQ(m_app->GetActiveDocument()->GetDocumentId(), 0x10000);
    EXPECT_EQ(m_app->m_frameViewMode, 2);
    host.SetHost(0);
}

}  // namespace
