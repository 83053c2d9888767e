// The open, save and print dialogs without a display: the hook's notices, the handler's
// answer, and a cancel when nobody answers.
#include "win32/common_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the hook heard, in order. The hook is a plain callback without a context argument, so it
// reports through globals.
std::vector<UINT> g_commonNotices;
HWND g_commonHookParent = nullptr;

// Records WM_INITDIALOG and the code of each WM_NOTIFY. The hook's own window is a child of the
// dialog, so the notice's sender must be that window's parent. Returning 0 leaves the message to
// the dialog's default handling.
UINT_PTR CALLBACK CommonFileHook(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        g_commonNotices.push_back(WM_INITDIALOG);
    } else if (message == WM_NOTIFY) {
        const auto* notice = reinterpret_cast<const OFNOTIFYA*>(lParam);
        g_commonNotices.push_back(notice->hdr.code);
        g_commonHookParent = notice->hdr.hwndFrom;
        EXPECT_EQ(notice->hdr.hwndFrom, GetParent(window));
    }
    return 0;
}

// The handlers stay set until replaced, so they are removed after each test; otherwise one test's
// answers would reach the next, and a test that expects a cancel would get an answer instead.
class CommonDialogs : public ::testing::Test {
protected:
    void SetUp() override { g_commonNotices.clear(); }
    void TearDown() override {
        pd::user::setFileDialogHandler(nullptr);
        pd::user::setPrintDialogHandler(nullptr);
        pd::user::setFontDialogHandler(nullptr);
    }
};

TEST_F(CommonDialogs, TheHookHearsTheDialogAndTheHandlerAnswers) {
    char file[8] = "old";
    OPENFILENAMEA record{};
    record.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    record.lpstrFile = file;
    record.nMaxFile = sizeof file;
    record.Flags = OFN_EXPLORER | OFN_ENABLEHOOK;
    record.lpfnHook = &CommonFileHook;
    // One way the dialog can go: whether a handler is set, what it answers, and which notices the
    // hook must then have heard. CDN_FILEOK comes only with a TRUE answer.
    struct Case {
        bool handler;
        BOOL answer;
        std::vector<UINT> notices;
    };
    const Case cases[] = {
        {false, FALSE, {WM_INITDIALOG, CDN_INITDONE}},
        {true, FALSE, {WM_INITDIALOG, CDN_INITDONE}},
        {true, TRUE, {WM_INITDIALOG, CDN_INITDONE, CDN_FILEOK}},
    };
    for (const Case& c : cases) {
        g_commonNotices.clear();
        // Static, so that the handler below can read the current case's answer without capturing
        // anything.
        static BOOL s_commonAnswer = FALSE;
        s_commonAnswer = c.answer;
        if (c.handler) {
            pd::user::setFileDialogHandler([](HWND dialog, bool open, OPENFILENAMEA& chosen) {
                EXPECT_TRUE(open);
                // The hook stores this window on CDN_INITDONE, so the check also shows that the
                // notice came before the handler was called.
                EXPECT_EQ(dialog, g_commonHookParent);
                // A name longer than the buffer still ends within it.
                std::memset(chosen.lpstrFile, 'x', chosen.nMaxFile);
                return s_commonAnswer;
            });
        } else {
            pd::user::setFileDialogHandler(nullptr);
        }
        EXPECT_EQ(GetOpenFileNameA(&record), c.answer);
        EXPECT_EQ(g_commonNotices, c.notices);
        if (c.answer) {
            // The handler filled all 8 bytes with 'x' and left no terminator; the last byte must
            // have been turned into one, which leaves a length of 7.
            EXPECT_EQ(std::strlen(file), sizeof file - 1);
        }
    }
    // No buffer: refused before anything is shown.
    g_commonNotices.clear();
    record.lpstrFile = nullptr;
    EXPECT_FALSE(GetSaveFileNameA(&record));
    EXPECT_TRUE(g_commonNotices.empty());
}

// With no handler set nobody can answer, so the dialog returns FALSE. With one, its changes to the
// record reach the caller, and a null record is refused.
TEST_F(CommonDialogs, ThePrintDialogIsCancelledWithoutAHandler) {
    PRINTDLGA record{};
    record.lStructSize = 66;
    EXPECT_FALSE(PrintDlgA(&record));
    pd::user::setPrintDialogHandler([](HWND dialog, PRINTDLGA& chosen) {
        EXPECT_TRUE(IsWindow(dialog));
        chosen.nCopies = 2;
        return TRUE;
    });
    EXPECT_TRUE(PrintDlgA(&record));
    EXPECT_EQ(record.nCopies, 2);
    EXPECT_FALSE(PrintDlgA(nullptr));
}

// EndDialog on a dialog's window while it is up cancels it, whatever its user answers then;
// a print dialog so ended hands back no DC. A later dialog is not ended by it.
TEST_F(CommonDialogs, ADialogEndedWhileUpIsCancelled) {
    // Tells the three handlers whether to end their dialog. They answer TRUE either way, so a
    // FALSE from the dialog call can only come from EndDialog.
    static bool s_commonEnd = false;
    pd::user::setPrintDialogHandler([](HWND dialog, PRINTDLGA& chosen) {
        if (s_commonEnd) {
            EXPECT_TRUE(EndDialog(dialog, 0));
        }
        // The handler makes a DC even when it has ended the dialog; the caller must still find hDC
        // null then, as a cancelled dialog has no DC to give.
        chosen.hDC = CreateCompatibleDC(nullptr);
        return TRUE;
    });
    pd::user::setFileDialogHandler([](HWND dialog, bool, OPENFILENAMEA&) {
        if (s_commonEnd) {
            EXPECT_TRUE(EndDialog(dialog, 0));
        }
        return TRUE;
    });
    pd::user::setFontDialogHandler([](HWND dialog, CHOOSEFONTA&) {
        if (s_commonEnd) {
            EXPECT_TRUE(EndDialog(dialog, 0));
        }
        return TRUE;
    });
    // The round that ends its dialogs runs first, so a cancel left behind by it would show up as a
    // failure in the second.
    for (bool end : {true, false}) {
        s_commonEnd = end;
        PRINTDLGA print{};
        print.lStructSize = 66;
        EXPECT_EQ(PrintDlgA(&print), end ? FALSE : TRUE) << end;
        EXPECT_EQ(print.hDC == nullptr, end) << end;
        // After an accepted print dialog the DC belongs to the caller, who has to delete it.
        if (print.hDC) {
            DeleteDC(print.hDC);
        }
        char file[MAX_PATH] = "name";
        OPENFILENAMEA open{};
        open.lStructSize = sizeof open;
        open.lpstrFile = file;
        open.nMaxFile = sizeof file;
        EXPECT_EQ(GetOpenFileNameA(&open), end ? FALSE : TRUE) << end;
        EXPECT_EQ(GetSaveFileNameA(&open), end ? FALSE : TRUE) << end;
        LOGFONTA font{};
        CHOOSEFONTA choose{};
        choose.lStructSize = sizeof choose;
        choose.lpLogFont = &font;
        EXPECT_EQ(ChooseFontA(&choose), end ? FALSE : TRUE) << end;
    }
    pd::user::setPrintDialogHandler(nullptr);
    pd::user::setFileDialogHandler(nullptr);
    pd::user::setFontDialogHandler(nullptr);
}

}  // namespace

namespace {

// Holds the last message only, so the check below also requires that nothing reached the hook
// after WM_INITDIALOG.
UINT g_commonFontHookMessage = 0;

UINT_PTR CALLBACK CommonFontHook(HWND, UINT message, WPARAM, LPARAM) {
    g_commonFontHookMessage = message;
    return 0;
}

TEST_F(CommonDialogs, TheFontDialogAnswersWithTheHandlersFontEndedWithinItsField) {
    LOGFONTA font{};
    CHOOSEFONTA record{};
    record.lStructSize = sizeof record;
    record.lpLogFont = &font;
    record.Flags = CF_SCREENFONTS | CF_ENABLEHOOK;
    record.lpfnHook = &CommonFontHook;
    g_commonFontHookMessage = 0;
    // No handler is set yet: the hook still hears the dialog start, and the dialog then counts as
    // cancelled.
    EXPECT_FALSE(ChooseFontA(&record));
    EXPECT_EQ(g_commonFontHookMessage, static_cast<UINT>(WM_INITDIALOG));
    pd::user::setFontDialogHandler([](HWND dialog, CHOOSEFONTA& chosen) {
        EXPECT_TRUE(IsWindow(dialog));
        // Fills the whole field and leaves no terminator. The name handed back must be ended in
        // the last of its LF_FACESIZE = 32 characters, so its length is 31.
        std::memset(chosen.lpLogFont->lfFaceName, 'A', sizeof chosen.lpLogFont->lfFaceName);
        chosen.lpLogFont->lfHeight = -16;
        return TRUE;
    });
    EXPECT_TRUE(ChooseFontA(&record));
    EXPECT_EQ(std::strlen(font.lfFaceName), static_cast<size_t>(LF_FACESIZE - 1));
    EXPECT_EQ(font.lfHeight, -16);
    pd::user::setFontDialogHandler(nullptr);
    // Without a font record nothing is shown.
    record.lpLogFont = nullptr;
    EXPECT_FALSE(ChooseFontA(&record));
}

TEST_F(CommonDialogs, ShellExecuteIsRecordedWithEveryArgument) {
    // The records are kept across tests, so whatever earlier calls left is taken out first.
    pd::user::takeShellExecuteRecords();
    // Not a real window; the value is only recorded and compared.
    HWND owner = reinterpret_cast<HWND>(0x1234);
    // ShellExecute reports success with a value above 32 and an error with 32 or less.
    EXPECT_GT(reinterpret_cast<uintptr_t>(ShellExecuteA(owner, "open", "C:\\a b\\help.htm", "-x", "C:\\a b", SW_SHOWNORMAL)),
              32u);
    // A call without a file fails but is recorded all the same, with its null text kept as an
    // empty string.
    EXPECT_LE(reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, nullptr, nullptr, nullptr, nullptr, 0)), 32u);
    const std::vector<pd::user::ShellExecuteRecord> calls = pd::user::takeShellExecuteRecords();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].owner, owner);
    EXPECT_EQ(calls[0].operation, "open");
    EXPECT_EQ(calls[0].file, "C:\\a b\\help.htm");
    EXPECT_EQ(calls[0].parameters, "-x");
    EXPECT_EQ(calls[0].directory, "C:\\a b");
    EXPECT_EQ(calls[0].show, SW_SHOWNORMAL);
    EXPECT_EQ(calls[1].file, "");
    // Taking the records also clears them.
    EXPECT_TRUE(pd::user::takeShellExecuteRecords().empty());
}

}  // namespace

namespace {

// An atom counts its adds. Two adds of the same text need two deletes: after the first the name
// can still be read, after the second it is gone.
TEST(CommonAtoms, AtomsAreSharedByTextAndCountedUntilTheLastDelete) {
    const ATOM first = GlobalAddAtomA("Kit Atom Text");
    ASSERT_NE(first, 0);
    // Atoms made from text start at 0xC000; lower values are integer atoms.
    EXPECT_GE(first, 0xC000);
    // The same text in another case is the same atom.
    EXPECT_EQ(GlobalAddAtomA("kit atom text"), first);
    char name[8];
    // The 8-byte buffer has room for 7 characters and the terminator, and the count leaves the
    // terminator out.
    EXPECT_EQ(GlobalGetAtomNameA(first, name, sizeof name), 7u);
    EXPECT_STREQ(name, "Kit Ato");
    EXPECT_EQ(GlobalDeleteAtom(first), 0);
    char whole[32];
    EXPECT_EQ(GlobalGetAtomNameA(first, whole, sizeof whole), 13u);
    EXPECT_EQ(GlobalDeleteAtom(first), 0);
    EXPECT_EQ(GlobalGetAtomNameA(first, whole, sizeof whole), 0u);
    // Nothing is left to delete, so the atom comes back as the sign of failure; 0 means success.
    EXPECT_EQ(GlobalDeleteAtom(first), first);
    // An empty text and one of 256 characters are both refused, as an atom's name may have at most
    // 255.
    EXPECT_EQ(GlobalAddAtomA(""), 0);
    EXPECT_EQ(GlobalAddAtomA(std::string(256, 'a').c_str()), 0);
}

TEST_F(CommonDialogs, TheHookMayAskWhatWasTypedAndWhichFolderIsShown) {
    static std::string s_commonSpec;
    static std::string s_commonFolder;
    static std::string s_commonFile;
    static std::vector<UINT> s_commonCodes;
    // The statics live as long as the program, so codes from an earlier run of this test would
    // otherwise add up.
    s_commonCodes.clear();
    char file[64] = {};
    OPENFILENAMEA record{};
    record.lStructSize = 76;
    record.lpstrFile = file;
    record.nMaxFile = sizeof file;
    record.Flags = OFN_ENABLEHOOK | OFN_EXPLORER;
    record.lpfnHook = [](HWND hook, UINT message, WPARAM, LPARAM lParam) -> UINT_PTR {
        if (message != WM_NOTIFY) {
            return 0;
        }
        const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
        s_commonCodes.push_back(code);
        // The questions wait for CDN_FILEOK, by which time the handler has set the typed text, the
        // folder and the chosen file.
        if (code == CDN_FILEOK) {
            char text[64] = {};
            HWND dialog = GetParent(hook);
            // The result counts the terminator: "typed.kv" has 8 characters, so 9 are needed.
            EXPECT_EQ(SendMessageA(dialog, CDM_GETSPEC, sizeof text, reinterpret_cast<LPARAM>(text)), 9);
            s_commonSpec = text;
            SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof text, reinterpret_cast<LPARAM>(text));
            s_commonFolder = text;
            SendMessageA(dialog, CDM_GETFILEPATH, sizeof text, reinterpret_cast<LPARAM>(text));
            s_commonFile = text;
            // Too small a buffer: the size needed, nothing written.
            char small[4] = {'x', 'x', 'x', 'x'};
            EXPECT_EQ(SendMessageA(dialog, CDM_GETSPEC, sizeof small, reinterpret_cast<LPARAM>(small)), 9);
            EXPECT_EQ(small[0], 'x');
        }
        return 0;
    };
    pd::user::setFileDialogHandler([](HWND dialog, bool, OPENFILENAMEA& chosen) {
        // The typed name and the chosen path differ in their ending on purpose, so that
        // CDM_GETSPEC and CDM_GETFILEPATH cannot be mistaken for each other.
        pd::user::setFileDialogTyping(dialog, "typed.kv", "/tmp/shown");
        std::snprintf(chosen.lpstrFile, chosen.nMaxFile, "%s", "/tmp/shown/typed.kvf");
        return TRUE;
    });
    EXPECT_TRUE(GetOpenFileNameA(&record));
    EXPECT_EQ(s_commonSpec, "typed.kv");
    EXPECT_EQ(s_commonFolder, "/tmp/shown");
    EXPECT_EQ(s_commonFile, "/tmp/shown/typed.kvf");
    // CDN_FOLDERCHANGE is heard here, where the handler sets a folder, but not in the earlier
    // test, where the handler sets none.
    EXPECT_EQ(s_commonCodes, (std::vector<UINT>{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_FILEOK}));
}

}  // namespace
