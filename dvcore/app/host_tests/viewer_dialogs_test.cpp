// The viewer's own dialogs from its resource module, driven as a user would: the save
// options and notice, the printing progress and the auto-advance dialog.
#include <gtest/gtest.h>
#include <windows.h>

#include <win32/common_dialogs.h>

#include <string>
#include <vector>

#include "headless_driver.h"
#include "file_dialogs.h"
#include "save_dialogs.h"

namespace {

// Runs the dialogs modally without a user: a handler set before DoModal is given the dialog
// window, works its controls and must end it. The handlers capture nothing, so what they need and
// what they saw pass through static variables that the test reads after DoModal returns.
class ViewerDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // The library's load made the resource module beside it the dialogs' template module.
        m_resources = PDSkin::ResourceModule();
        ASSERT_NE(m_resources, nullptr);
        ASSERT_TRUE(IsViewerResourceModule(m_resources));
        // Drops the records left by earlier tests, so that a test counts only the calls it caused.
        pd::user::takeShellExecuteRecords();
    }
    void TearDown() override {
        // The handler is shared by the process and may refer to objects of the finished test, so
        // it must not outlast it.
        pd::user::setModalDialogHandler(nullptr);
    }

    static void Click(HWND dialog, int id) {
        // BN_CLICKED is 0, so the word is just the control's id. SendMessage returns after the
        // dialog has handled the click, so its effect can be checked on the next line.
        SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(id | (BN_CLICKED << 16)), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }

    HINSTANCE m_resources = nullptr;
};

TEST_F(ViewerDialogs, SaveOptionsPreselectTheDocumentOnlyAndReadTheChoiceAtOk) {
    struct Case {
        int press;    // radio button pressed before the end, 0 for none
        int end;      // button that ends the dialog
        INT_PTR code;
        BYTE choice;
    };
    const Case cases[] = {
        {0, IDOK, IDOK, 0},
        {CDvSaveOptionsDlg::kWithTables, IDOK, IDOK, 1},
        {CDvSaveOptionsDlg::kWithTables, IDCANCEL, IDCANCEL, 0},
        {CDvSaveOptionsDlg::kWithoutTables, IDOK, IDOK, 0},
    };
    for (const Case& c : cases) {
        // Initialized once for all turns of the loop, hence the assignments below that reset both
        // for each case.
        static const Case* s_saveCase = nullptr;
        static bool s_savePreselected = false;
        s_saveCase = &c;
        s_savePreselected = false;
        pd::user::setModalDialogHandler([](HWND dialog) {
            // Read before any button is pressed, since the press below would hide what was
            // preselected.
            s_savePreselected = IsDlgButtonChecked(dialog, CDvSaveOptionsDlg::kWithoutTables) == BST_CHECKED &&
                                IsDlgButtonChecked(dialog, CDvSaveOptionsDlg::kWithTables) != BST_CHECKED;
            if (s_saveCase->press) {
                // Click only notifies the dialog and does not move the radio mark, so the mark is
                // set here; the other button of the range is cleared with it.
                CheckRadioButton(dialog, CDvSaveOptionsDlg::kWithoutTables, CDvSaveOptionsDlg::kWithTables,
                                 s_saveCase->press);
            }
            Click(dialog, s_saveCase->end);
        });
        // Each save makes a new dialog object, so the document-only choice is preselected.
        CDvSaveOptionsDlg dialog;
        EXPECT_EQ(dialog.DoModal(nullptr), c.code) << c.press << " " << c.end;
        EXPECT_TRUE(s_savePreselected);
        // The third case marks the tables and then cancels: the choice stays 0, because the mark
        // counts only at OK.
        EXPECT_EQ(dialog.m_writeTables, c.choice) << c.press << " " << c.end;
    }
}

TEST_F(ViewerDialogs, SaveOptionsHelpOpensTheHelpPageAndKeepsTheDialog) {
    static bool s_helpStillOpen = false;
    pd::user::setModalDialogHandler([](HWND dialog) {
        Click(dialog, CDvSaveOptionsDlg::kHelpButton);
        // Must be asked before the cancel below, which ends the dialog in any case.
        s_helpStillOpen = IsWindow(dialog);
        Click(dialog, IDCANCEL);
    });
    CDvSaveOptionsDlg dialog;
    EXPECT_EQ(dialog.DoModal(nullptr), IDCANCEL);
    EXPECT_TRUE(s_helpStillOpen);
    const auto calls = pd::user::takeShellExecuteRecords();
    // Stops the test when nothing was recorded, as calls[0] would then not exist.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, "open");
    EXPECT_FALSE(calls[0].file.empty());
}

TEST_F(ViewerDialogs, SaveNoticeEstimatesTheSecondsAtFourSpeeds) {
    struct Case {
        int size;
        int values[4];
    };
    // The values are whole seconds, rounded down, with a Kbit of 1024 bits. 64 Kbit/s is 8192
    // bytes a second, so 100000 bytes take 12.2 and give 12, while 8191 bytes give 0.
    const Case cases[] = {
        {100000, {12, 8, 4, 1}},
        {8191, {0, 0, 0, 0}},
        {81920, {10, 6, 4, 1}},
    };
    for (const Case& c : cases) {
        CDvSaveNoticeDlg notice(c.size);
        for (int line = 0; line < 4; ++line) {
            EXPECT_EQ(notice.LineValue(line), c.values[line]) << c.size << " " << line;
        }
    }
    CDvSaveNoticeDlg notice(100000);
    static std::vector<std::string> s_noticeLines;
    static CDvSaveNoticeDlg* s_notice = nullptr;
    static RECT s_noticeText{};
    static RECT s_noticeClient{};
    static std::string s_noticeCaption;
    // Points at a local object, valid here because the handler runs inside the DoModal call below.
    s_notice = &notice;
    pd::user::setModalDialogHandler([](HWND dialog) {
        for (int line = 0; line < 4; ++line) {
            s_noticeLines.push_back(s_notice->LineText(line));
        }
        GetWindowRect(GetDlgItem(dialog, CDvSaveNoticeDlg::kText), &s_noticeText);
        // GetWindowRect answers in screen coordinates. The rectangle is mapped as two points into
        // the dialog's client area, so that it can be compared with the client rectangle.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&s_noticeText), 2);
        GetClientRect(dialog, &s_noticeClient);
        char caption[64] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        s_noticeCaption = caption;
        // Comes last because the texts and rectangles need the window to be there; closing it
        // counts as a cancel.
        SendMessageA(dialog, WM_CLOSE, 0, 0);
    });
    EXPECT_EQ(notice.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(s_noticeLines, (std::vector<std::string>{"12 seconds at 64 Kbit/s", "8 seconds at 96 Kbit/s",
                                                        "4 seconds at 160 Kbit/s", "1 seconds at 640 Kbit/s"}));
    EXPECT_EQ(s_noticeCaption, PDSkin::LoadText(m_resources, 41001));
    // The text line reaches as far from the right edge as from the left.
    EXPECT_EQ(s_noticeClient.right - s_noticeText.right, s_noticeText.left);
}

TEST_F(ViewerDialogs, AFilterStringOfTheResourceModuleBecomesTheSystemList) {
    CDvFileDialog dialog;
    dialog.m_fallbackModule = m_resources;
    dialog.SetFilterFromString(30140);
    const char expected[] = "Document Files (*.kvf)\0*.kvf\0All Files (*.*)\0*.*\0\0";
    // The list holds zero bytes, so it is compared with an explicit length. Leaving out the
    // literal's own terminator keeps the two written zeros: one ends the last pattern, the other
    // the list.
    EXPECT_EQ(dialog.SystemFilter(), std::string(expected, sizeof expected - 1));
    // A string the modules lack leaves an empty list, still ended.
    dialog.SetFilterFromString(59999);
    // The same dialog object is used again, so this also shows that the earlier list is replaced,
    // not kept.
    EXPECT_EQ(dialog.SystemFilter(), std::string(2, '\0'));
}

}  // namespace
