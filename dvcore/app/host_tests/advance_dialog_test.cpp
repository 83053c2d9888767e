// The auto-advance and printing dialogs inside a running viewer: entries checked, fields
// spun, the countdown reported to the host, the printer named.
#include <gtest/gtest.h>
#include <windows.h>

#include <win32/common_dialogs.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <arm_quiet_controller.h>

#include "../document/document.h"
#include "../share/remote_view.h"
#include "advance_dialog.h"
#include "dv_app.h"
#include "headless_driver.h"
#include "host_services.h"
#include "printing_dialog.h"
#include "two_stage_open.h"
#include "viewer_host_fixture.h"

namespace {

// One call-out as the host received it. For (0, 13) record holds the three DWORDs that value2
// points to; for other calls it holds value2 itself as a single entry.
struct AdvanceHostCall {
    int type;
    int command;
    DWORD_PTR value;
    std::vector<DWORD> record;
};

// The call-out is a plain function without a context argument, so it finds the running test's list
// through this pointer. Null means that calls are dropped.
std::vector<AdvanceHostCall>* g_advanceCalls = nullptr;

int AdvanceRecordCall(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    if (g_advanceCalls) {
        AdvanceHostCall call{type, command, value1, {}};
        // The three values are copied during the call, so the tests do not depend on the record
        // living longer.
        if (type == 0 && command == 13 && value2) {
            const auto* record = reinterpret_cast<const DWORD*>(value2);
            call.record.assign(record, record + 3);
        } else {
            call.record.push_back(static_cast<DWORD>(value2));
        }
        g_advanceCalls->push_back(call);
    }
    return 0;
}

// Runs the dialogs in the viewer that the base fixture sets up and records each call-out in
// m_calls. Tests add documents, press controls by message and then compare the dialog, the
// application and the recorded calls.
class AdvanceDialogs : public ViewerAppHost {
protected:
    void SetUp() override {
        // A fatal failure in the base returns from the base alone; the macro ends this set-up too,
        // before it uses a viewer that is not there.
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        // The library's load made the resource module beside it the dialogs' template module.
        m_resources = PDSkin::ResourceModule();
        ASSERT_NE(m_resources, nullptr);
        ASSERT_TRUE(IsViewerResourceModule(m_resources));
        g_advanceCalls = &m_calls;
        SetHostCallOut(AdvanceRecordCall);
    }
    void TearDown() override {
        // Cleared before the base takes the viewer down, so call-outs made on the way are not
        // recorded.
        g_advanceCalls = nullptr;
        ViewerAppHost::TearDown();
    }

    // The document goes into the application's list and becomes the active one, so the last one
    // added is active. The tests do not delete it.
    CPDDocument* AddDocument(int id, int pages) {
        auto* document = new CPDDocument(m_app);
        document->SetDocumentId(id);
        document->SetName(("doc" + std::to_string(id)).c_str());
        document->SetPageCount(pages);
        m_app->m_documents.push_back(document);
        m_app->m_activeDocument = document;
        return document;
    }

    static std::string Text(HWND window) {
        char text[64] = {};
        GetWindowTextA(window, text, sizeof text);
        return text;
    }

    // Sends what a button sends when clicked: the id in the low word, the notification in the high
    // word. The handler has run by the time this returns, so results can be checked at once.
    static void Press(HWND dialog, int id) {
        SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(id | (BN_CLICKED << 16)),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }

    HINSTANCE m_resources = nullptr;
    std::vector<AdvanceHostCall> m_calls;
};

TEST_F(AdvanceDialogs, EntriesOutsideTheRangeOrBothZeroAreRefusedWithTheFieldSelected) {
    AddDocument(5, 3);
    struct Case {
        const char* minutes;
        const char* seconds;
        bool accepted;
        int selected;
    };
    // Minutes are judged before seconds, as 60:60 selects the minutes. For 00:00, where each field
    // is in range by itself, the seconds are selected.
    const Case cases[] = {
        {"00", "00", false, CDvAdvancePageDlg::kSeconds},
        {"60", "10", false, CDvAdvancePageDlg::kMinutes},
        {"10", "60", false, CDvAdvancePageDlg::kSeconds},
        {"60", "60", false, CDvAdvancePageDlg::kMinutes},
        {"59", "59", true, 0},
        {"00", "01", true, 0},
    };
    for (const Case& c : cases) {
        CDvAdvancePageDlg dialog(m_app);
        HWND window = dialog.Create(m_parent);
        ASSERT_NE(window, nullptr);
        SetDlgItemTextA(window, CDvAdvancePageDlg::kMinutes, c.minutes);
        SetDlgItemTextA(window, CDvAdvancePageDlg::kSeconds, c.seconds);
        // Focus starts on the button, so finding it in a field afterwards proves that the refusal
        // moved it.
        SetFocus(GetDlgItem(window, CDvAdvancePageDlg::kStart));
        // Empties the records first, so that the boxes counted below come from this press alone.
        pd::user::takeMessageBoxRecords();
        Press(window, CDvAdvancePageDlg::kStart);
        const auto boxes = pd::user::takeMessageBoxRecords();
        EXPECT_EQ(dialog.m_running, c.accepted ? 1 : 0) << c.minutes << ":" << c.seconds;
        if (c.accepted) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(Text(GetDlgItem(window, CDvAdvancePageDlg::kStart)), "Stop");
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.minutes << ":" << c.seconds;
            EXPECT_EQ(boxes[0].text, PDSkin::LoadText(m_resources, 30020));
            HWND field = GetDlgItem(window, c.selected);
            EXPECT_EQ(GetFocus(), field) << c.minutes << ":" << c.seconds;
            // Both start values differ from the expected 0 and 2, so a field that does not answer
            // cannot pass.
            DWORD start = 7;
            DWORD end = 0;
            SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(end, 2u);
        }
        DestroyWindow(window);
        // Destroying the window must also clear the dialog object's handle to it.
        EXPECT_EQ(dialog.m_hWnd, nullptr);
    }
}

// Key up raises a field and key down lowers it, while the spin control works the other way round:
// a delta of +1 takes 00 to 59 and a delta of -1 takes 58 to 59.
TEST_F(AdvanceDialogs, SpinningWrapsWithinZeroToFiftyNine) {
    CDvAdvancePageDlg dialog(m_app);
    HWND window = dialog.Create(m_parent);
    ASSERT_NE(window, nullptr);
    HWND minutes = GetDlgItem(window, CDvAdvancePageDlg::kMinutes);
    HWND seconds = GetDlgItem(window, CDvAdvancePageDlg::kSeconds);
    struct Case {
        HWND focus;       // null: the start button has the focus
        const char* text;
        int how;          // 1 key up, -1 key down, 2 spin delta +1, -2 spin delta -1
        HWND changed;
        const char* after;
    };
    // For 75 the value is first taken as 59, so one step up wraps to 00 and one step down gives
    // 58.
    const Case cases[] = {
        {seconds, "59", 1, seconds, "00"},
        {seconds, "00", -1, seconds, "59"},
        {minutes, "00", 2, minutes, "59"},
        {minutes, "58", -2, minutes, "59"},
        {nullptr, "07", 1, seconds, "08"},
        // Anything over 58 counts as 59.
        {seconds, "75", 1, seconds, "00"},
        {seconds, "75", -1, seconds, "58"},
    };
    for (const Case& c : cases) {
        SetWindowTextA(c.changed, c.text);
        SetFocus(c.focus ? c.focus : GetDlgItem(window, CDvAdvancePageDlg::kStart));
        if (c.how == 1 || c.how == -1) {
            // With the button focused the key goes to the seconds field, which is also the field
            // expected to change.
            SendMessageA(c.focus ? c.focus : seconds, WM_KEYDOWN, c.how == 1 ? VK_UP : VK_DOWN, 0);
        } else {
            NMUPDOWN notice{{GetDlgItem(window, CDvAdvancePageDlg::kSpin), CDvAdvancePageDlg::kSpin, UDN_DELTAPOS}, 0,
                            c.how == 2 ? 1 : -1};
            SendMessageA(window, WM_NOTIFY, CDvAdvancePageDlg::kSpin, reinterpret_cast<LPARAM>(&notice));
        }
        EXPECT_EQ(Text(c.changed), c.after) << c.text << " " << c.how;
    }
    DestroyWindow(window);
}

// Follows one countdown from start to stop: 01:30 becomes a period of 90 seconds, each tick makes
// one call-out (0, 13), and a second press of the same button makes call-out (0, 14).
TEST_F(AdvanceDialogs, StartingRestartsTheCountdownAndTicksReachTheHost) {
    CPDDocument* document = AddDocument(5, 3);
    CDvAdvancePageDlg dialog(m_app);
    HWND window = dialog.Create(m_parent);
    ASSERT_NE(window, nullptr);
    SetDlgItemTextA(window, CDvAdvancePageDlg::kMinutes, "01");
    SetDlgItemTextA(window, CDvAdvancePageDlg::kSeconds, "30");
    Press(window, CDvAdvancePageDlg::kStart);
    ASSERT_EQ(dialog.m_running, 1);
    EXPECT_EQ(dialog.m_period, 90);
    EXPECT_EQ(dialog.m_remaining, 90);
    // Without the list the active document advances.
    EXPECT_EQ(dialog.m_document, 5u);
    EXPECT_EQ(m_app->GetAdvanceDocument(), 5u);
    EXPECT_EQ(m_app->GetAdvanceState().period, 90);

    // Drops the calls made by the start, so the two ticks account for everything counted below.
    m_calls.clear();
    // Tick returns true when the countdown reaches 0. This one goes from 90 to 89; the next starts
    // from 1 and so ends the period.
    EXPECT_FALSE(dialog.Tick());
    dialog.SetSeconds(1);
    EXPECT_TRUE(dialog.Tick());
    ASSERT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(m_calls[0].command, 13);
    EXPECT_EQ(m_calls[0].value, 5u);
    EXPECT_EQ(m_calls[0].record, (std::vector<DWORD>{1, 89, 1}));
    // The countdown that reached 0 reports the period.
    EXPECT_EQ(m_calls[1].type, 0);
    // The middle value is 90 here and not 0, so the host does not see the zero itself.
    EXPECT_EQ(m_calls[1].record, (std::vector<DWORD>{1, 90, 1}));

    // The application turns the page and sets the countdown again.
    dialog.SetSeconds(90);
    m_calls.clear();
    Press(window, CDvAdvancePageDlg::kStart);
    EXPECT_EQ(dialog.m_running, 0);
    ASSERT_FALSE(m_calls.empty());
    EXPECT_EQ(m_calls[0].type, 0);
    EXPECT_EQ(m_calls[0].command, 14);
    EXPECT_EQ(m_calls[0].value, 5u);
    // For this command value2 is recorded as a number, hence one entry of 0.
    EXPECT_EQ(m_calls[0].record, (std::vector<DWORD>{0}));
    EXPECT_EQ(m_app->GetAdvanceDocument(), 0u);
    EXPECT_EQ(Text(GetDlgItem(window, CDvAdvancePageDlg::kStart)), "Start");
    (void)document;
    DestroyWindow(window);
}

TEST_F(AdvanceDialogs, ADialogDestroyedBeforeItsWindowTakesTheWindowAlong) {
    // Kept outside the block so that the handle can still be asked about after the dialog object
    // is gone.
    HWND window = nullptr;
    {
        CDvAdvancePageDlg dialog(m_app);
        window = dialog.Create(m_parent);
        ASSERT_NE(window, nullptr);
    }
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(AdvanceDialogs, TheApplicationsDialogGoesWithTheViewersWindow) {
    AddDocument(5, 3);
    m_mod->GetApp().OpenAdvancePageDlg();
    CDvAdvancePageDlg* dialog = m_app->GetAdvancePageDlg();
    ASSERT_NE(dialog, nullptr);
    HWND window = dialog->m_hWnd;
    ASSERT_NE(window, nullptr);
    // The dialog is not closed by the test; taking down the viewer's window has to do it.
    m_mod->DestroyWindow();
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(AdvanceDialogs, TheSecondFormAdvancesTheDocumentChosenInTheList) {
    AddDocument(7, 2);
    AddDocument(9, 4);
    CDvAdvancePageDlg dialog(m_app);
    // Without a window there is no list to ask.
    EXPECT_EQ(dialog.GetSelection(), -1);
    dialog.SetWithList(true);
    HWND window = dialog.Create(m_parent);
    ASSERT_NE(window, nullptr);
    for (DWORD id : {7u, 9u}) {
        // The document's id travels as item data. It is set at the index the list returned, so the
        // test does not assume where the entry was put.
        const LRESULT index = dialog.AddDocument(("doc" + std::to_string(id)).c_str());
        dialog.SetItemData(static_cast<int>(index), id);
    }
    dialog.Select(0);
    SetDlgItemTextA(window, CDvAdvancePageDlg::kSeconds, "20");
    Press(window, CDvAdvancePageDlg::kStart);
    // Document 9 was added last and is the active one, so 7 can come from the list alone.
    EXPECT_EQ(dialog.m_document, 7u);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, CDvAdvancePageDlg::kDocumentList)));
    EXPECT_EQ(dialog.RemoveDocument(7), 1);
    // With 7 removed, 9 moves up to index 0 and keeps its item data.
    EXPECT_EQ(dialog.GetItemData(0), 9);
    DestroyWindow(window);
    // The state outlives the window.
    EXPECT_EQ(dialog.m_running, 1);
    // The countdown goes on without a window: the first of 20 seconds passes and the period is not
    // over.
    EXPECT_FALSE(dialog.Tick());
}

// In the list form with no document chosen (the active one has a single page, so the list
// offers it not), Start does not start: the dialog stays up and stopped through the page
// view's seconds, the host hears of no stop, and the user is led to the list.
TEST_F(AdvanceDialogs, StartWithNoDocumentChosenInTheListStaysStopped) {
    AddDocument(7, 3);
    // Added last and so active, but with a single page; this is what leaves the list without a
    // selection.
    AddDocument(9, 1);
    m_app->m_presenter = 1;
    long out = 0;
    ASSERT_EQ(m_mod->PDEscapeParameter(14, 0, 1, nullptr, 0, &out), 0);
    m_mod->GetApp().OpenAdvancePageDlg();
    CDvAdvancePageDlg* dialog = m_app->GetAdvancePageDlg();
    ASSERT_NE(dialog, nullptr);
    HWND window = dialog->m_hWnd;
    ASSERT_NE(window, nullptr);
    HWND list = GetDlgItem(window, CDvAdvancePageDlg::kDocumentList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dialog->GetSelection(), -1);
    // Read before the press, so the check below is that the text stays as it was, whatever its
    // wording.
    const std::string startText = Text(GetDlgItem(window, CDvAdvancePageDlg::kStart));
    SetDlgItemTextA(window, CDvAdvancePageDlg::kSeconds, "20");
    // Cleared here so that the search for command 14 covers the press and both timer messages.
    m_calls.clear();
    Press(window, CDvAdvancePageDlg::kStart);
    EXPECT_EQ(dialog->m_running, 0);
    EXPECT_FALSE(m_app->GetAdvanceState().running);
    EXPECT_EQ(Text(GetDlgItem(window, CDvAdvancePageDlg::kStart)), startText);
    EXPECT_TRUE(IsWindowEnabled(list));
    EXPECT_EQ(GetFocus(), list);
    CDvViewBase* view = m_app->GetPageView();
    ASSERT_NE(view, nullptr);
    for (int second = 0; second < 2; ++second) {
        // The timer message is sent directly, so two seconds of the page view pass without
        // waiting.
        SendMessageA(view->m_hWnd, WM_TIMER, 2, 0);
    }
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(m_app->GetAdvancePageDlg(), dialog);
    for (const AdvanceHostCall& call : m_calls) {
        // Command 14 is the call-out that a stop makes, and nothing was started that could stop.
        EXPECT_NE(call.command, 14) << call.value;
    }
    // Once a document is chosen, Start starts it.
    dialog->Select(0);
    Press(window, CDvAdvancePageDlg::kStart);
    EXPECT_EQ(dialog->m_running, 1);
    EXPECT_EQ(dialog->m_document, 7u);
    EXPECT_TRUE(m_app->GetAdvanceState().running);
}

// The host's timed open sets the advance dialog: its first stage gives the record's seconds,
// repeat switch and running state, which the dialog shows when the user opens it; the
// second stage stops the dialog that is up and sets it back to a minute.
TEST_F(AdvanceDialogs, TheTimedOpensStagesSetTheDialog) {
    const std::string path = m_folder + "/timed.kvf";
    {
        // The block ends the document's life before the viewer opens the saved file by its path.
        CPDDocument document(m_app);
        for (int page = 0; page < 2; ++page) {
            document.NewPage();
            document.SaveWorkingPage();
        }
        ASSERT_TRUE(document.SaveFile(path.c_str(), 0));
    }
    m_app->m_presenter = 1;
    // Advance at once (bit 0) and repeat (bit 1), every 30 seconds.
    CDvTwoStageRequest request{0x3, 30, path.c_str(), 0};
    long out = -1;
    // The request's address travels as a number, with 0 after it for the first stage. The call's
    // own result is not checked; IsFirstDone below decides.
    m_mod->PDEscapeParameter(5, reinterpret_cast<long>(&request), 0, nullptr, 0, &out);
    ASSERT_TRUE(m_app->GetHostServices().twoStage.IsFirstDone());
    m_mod->GetApp().OpenAdvancePageDlg();
    CDvAdvancePageDlg* dialog = m_app->GetAdvancePageDlg();
    ASSERT_NE(dialog, nullptr);
    HWND window = dialog->m_hWnd;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Text(GetDlgItem(window, CDvAdvancePageDlg::kMinutes)), "00");
    EXPECT_EQ(Text(GetDlgItem(window, CDvAdvancePageDlg::kSeconds)), "30");
    EXPECT_EQ(IsDlgButtonChecked(window, CDvAdvancePageDlg::kRepeat), BST_CHECKED);
    // Text 30030 is shown while the countdown runs and 30031 once it has stopped, so the button
    // tells the state.
    EXPECT_EQ(Text(GetDlgItem(window, CDvAdvancePageDlg::kStart)), PDSkin::LoadText(m_resources, 30030));
    EXPECT_EQ(dialog->m_running, 1);
    EXPECT_EQ(dialog->m_period, 30);

    // The second stage has 1 as its third argument and needs no record. The dialog is still open,
    // so the change must show in its fields at once.
    m_mod->PDEscapeParameter(5, 0, 1, nullptr, 0, &out);
    ASSERT_TRUE(m_app->GetHostServices().twoStage.IsSecondDone());
    EXPECT_EQ(dialog->m_running, 0);
    EXPECT_EQ(Text(GetDlgItem(window, CDvAdvancePageDlg::kStart)), PDSkin::LoadText(m_resources, 30031));
    EXPECT_EQ(Text(GetDlgItem(window, CDvAdvancePageDlg::kMinutes)), "01");
    EXPECT_EQ(Text(GetDlgItem(window, CDvAdvancePageDlg::kSeconds)), "00");
    EXPECT_EQ(dialog->m_period, 60);
}

// The host's document switch ends the popups up in its window once the viewer has opened a
// dialog, a modeless one as the advance dialog too; with none opened since, the host's own
// popup stays.
TEST_F(AdvanceDialogs, ADocumentSwitchEndsThePopupsOnlyAfterTheViewerOpenedADialog) {
    AddDocument(5, 3);
    // Document 6 is now the active one, which makes the first switch, to 5, a real change.
    AddDocument(6, 3);
    // Makes a visible popup owned by the host's window that does not come from the viewer.
    const auto hostPopup = [&] {
        return CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 10, 10, 50, 20, m_parent, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    };
    m_mod->GetApp().OpenAdvancePageDlg();
    CDvAdvancePageDlg* dialog = m_app->GetAdvancePageDlg();
    ASSERT_NE(dialog, nullptr);
    HWND window = dialog->m_hWnd;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindowVisible(window));
    HWND first = hostPopup();
    ASSERT_NE(first, nullptr);
    m_mod->GetApp().SwitchDocument(5, 0);
    ASSERT_EQ(m_app->GetActiveDocument()->GetDocumentId(), 5);
    // The first switch takes the viewer's dialog and the host's popup alike, as a dialog was
    // opened before it.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(first));
    // Created after that switch with no dialog opened in between, so the next switch must leave it
    // alone.
    HWND second = hostPopup();
    ASSERT_NE(second, nullptr);
    m_mod->GetApp().SwitchDocument(6, 0);
    ASSERT_EQ(m_app->GetActiveDocument()->GetDocumentId(), 6);
    EXPECT_TRUE(IsWindow(second));
    // Nothing else has ended this popup, so the test does.
    DestroyWindow(second);
}

TEST_F(AdvanceDialogs, ThePrintingDialogNamesThePrinterAndCancelOnlyRaisesTheFlag) {
    AddDocument(3, 1);
    struct Case {
        bool block;
        WORD deviceOffset;
        std::string printer;
    };
    // Without a block the fallback name is shown. Offset 8 is the size of DEVNAMES, where the name
    // is copied; 4000 lies far past the 20 bytes requested.
    const Case cases[] = {
        {false, 0, "Unknown printer"},
        {true, 8, "Kit Printer"},
        // An offset past the block names nothing rather than reading beyond it.
        {true, 4000, ""},
    };
    for (const Case& c : cases) {
        CDvPrintDialog print;
        if (c.block) {
            const char names[] = "Kit Printer";
            print.m_deviceNames = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVNAMES) + sizeof names);
            // The memory is movable, so it must be locked to be written and is unlocked again
            // before the dialog reads it.
            auto* block = static_cast<DEVNAMES*>(GlobalLock(print.m_deviceNames));
            block->wDeviceOffset = c.deviceOffset;
            std::memcpy(reinterpret_cast<char*>(block) + sizeof(DEVNAMES), names, sizeof names);
            GlobalUnlock(print.m_deviceNames);
        }
        LONG cancel = 0;
        CDvPrintingDlg dialog(&print, &cancel);
        HWND window = dialog.Create(m_parent);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(Text(GetDlgItem(window, CDvPrintingDlg::kPrinterName)), c.printer);
        EXPECT_EQ(Text(GetDlgItem(window, CDvPrintingDlg::kDocumentName)), "doc3");
        Press(window, IDCANCEL);
        // The second press shows that the flag is set to 1 and not counted up, and that the window
        // is still there to take it.
        Press(window, IDCANCEL);
        EXPECT_EQ(cancel, 1);
        EXPECT_TRUE(IsWindow(window));
        DestroyWindow(window);
        if (print.m_deviceNames) {
            // The test allocated the block and frees it, after the window that used it is gone.
            GlobalFree(print.m_deviceNames);
        }
    }
}


// A node controller that answers every call 0: the sharing view can queue for a session.
class AdvanceSessionController : public ArmQuietController {
public:
    int FreeBuffer(void*) override { return 0; }
};

TEST_F(AdvanceDialogs, StartingInASessionTellsTheOthersWhichDocumentAdvances) {
    AddDocument(0x1234, 3);
    m_app->m_presenter = 1;
    CDvRemoteView* sharing = m_app->GetRemoteView();
    ASSERT_NE(sharing, nullptr);
    AdvanceSessionController controller;
    sharing->SetPlayback(true);
    ASSERT_TRUE(sharing->SetNodeController(&controller));
    struct Case {
        int session;
        int shareSwitch;
        bool sent;
    };
    // The message needs both the session and the switch: each of the last two cases turns one of
    // them off and expects an empty queue.
    for (const Case& c : {Case{1, 1, true}, Case{0, 1, false}, Case{1, 0, false}}) {
        sharing->SetSessionState(c.session);
        m_app->m_shareAdvance = c.shareSwitch;
        CDvAdvancePageDlg dialog(m_app);
        HWND window = dialog.Create(m_parent);
        ASSERT_NE(window, nullptr);
        SetDlgItemTextA(window, CDvAdvancePageDlg::kSeconds, "20");
        for (int priority = 0; priority < kDvQueueCount; ++priority) {
            // Emptied after the dialog is up and just before the press, so the count below belongs
            // to the start alone.
            sharing->DeleteQueued(priority);
        }
        Press(window, CDvAdvancePageDlg::kStart);
        ASSERT_EQ(dialog.m_running, 1);
        // The activation message waits in the event queue until the session sends.
        EXPECT_EQ(sharing->GetQueuedCount(2), c.sent ? 1 : 0) << c.session << " " << c.shareSwitch;
        // Stopping activates nothing: only the advance's end waits to tell the others.
        sharing->DeleteQueued(2);
        Press(window, CDvAdvancePageDlg::kStart);
        // Expected in all three cases, even where the start queued nothing.
        EXPECT_EQ(sharing->GetQueuedCount(2), 1);
        DestroyWindow(window);
    }
    sharing->SetSessionState(0);
    // The controller is a local object, so the view must let go of it before the test returns.
    sharing->SetNodeController(nullptr);
    sharing->SetPlayback(false);
    m_app->m_shareAdvance = 1;
}


TEST_F(AdvanceDialogs, ActivationHandsTheKeyboardLibraryFocusOnAndBack) {
    const std::string log = m_folder + "/keyboard.log";
    setenv("PD_MBKBCTL_LOG", log.c_str(), 1);
    // Reads the log afresh each time and gives its last line, or an empty text when there is none.
    auto last = [&log] {
        std::ifstream in(log);
        std::string line;
        for (std::string next; std::getline(in, next);) {
            line = next;
        }
        return line;
    };
    CDvAdvancePageDlg dialog(m_app);
    HWND window = dialog.Create(m_parent);
    ASSERT_NE(window, nullptr);
    char own[64];
    // The expected line holds the window handle in lower-case hexadecimal without a prefix.
    std::snprintf(own, sizeof own, "KbSetFocus %llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(last(), own);
    EXPECT_EQ(GetFocus(), window);
    SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
    // Deactivation passes a null window, written as 0, which takes the focus away from the dialog.
    EXPECT_EQ(last(), "KbSetFocus 0");
    // The variable belongs to the whole process; left set, it would still be there for later
    // tests.
    unsetenv("PD_MBKBCTL_LOG");
    DestroyWindow(window);
}

}  // namespace
