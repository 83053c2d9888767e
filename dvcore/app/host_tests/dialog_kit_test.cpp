// The viewer's dialog base and its file and print dialog helpers, driven through the
// window layer as the viewer drives them.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dv_dialog.h"
#include "file_dialogs.h"
#include "headless_driver.h"
#include "tip_window.h"
#include "wait_cursor.h"

namespace {

// Runs dialogs, a tip window and a wait cursor headless: a test installs a handler that plays the
// user while a dialog is up, then checks both what the handler saw and what the object kept. The
// handlers capture nothing, so test data reaches them through statics that must be set before the
// dialog runs. The fixture swaps the shared resource module in and out around each test and takes
// the handlers away afterwards. Calls into the skin library gather in a log, so a test that
// compares them exactly has to drain it first.
constexpr int kKitTemplate = 51;

// A literal with its inner zero bytes (the literal's own terminator left out).
template <size_t N>
std::string KitBytes(const char (&text)[N]) {
    // The length is passed because the pointer constructor would stop at the first zero byte. For
    // "a\0b\0" N is 5 and the string gets 4 bytes.
    return std::string(text, N - 1);
}
constexpr int kKitButton = 1;
// Differs from the 0 expected for messages that are not reflected, so a result of 77 shows that
// the button's own answer came back through the dialog.
constexpr LRESULT kKitReflectedAnswer = 77;

// Smallest dialog for these tests. It counts initialisations, which tells how many windows were
// really set up, and claims no message, so what the tests observe is the base class's handling.
class KitDialog : public CDvDialog<KitDialog> {
public:
    int TemplateId() const { return kKitTemplate; }

    bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == WM_INITDIALOG) {
            ++initCount;
        }
        return false;
    }

    using CDvDialog::EndWith;
    using CDvDialog::IsModal;

    // Calls the message routine directly to get its handled flag. SendMessage would give only the
    // final result, after the default procedure had its turn.
    bool ProcessForTest(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        return ProcessWindowMessage(window, message, wParam, lParam, result);
    }

    int initCount = 0;
};

// The messages a subclassed button received at or above the reflection offset.
std::vector<UINT> g_kitReflected;
// The button's former procedure, kept by the reflection test when it subclasses the button;
// KitButtonProc needs it before the next message arrives.
WNDPROC g_kitButtonProc = nullptr;

// Reflected messages stop here and get the fixed answer. Everything else goes on to the former
// procedure, so the button still paints and is destroyed as usual.
LRESULT CALLBACK KitButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= PDSkin::kReflectOffset) {
        g_kitReflected.push_back(message);
        return kKitReflectedAnswer;
    }
    return CallWindowProcA(g_kitButtonProc, window, message, wParam, lParam);
}

class DialogKit : public ::testing::Test {
protected:
    void SetUp() override {
        m_resources = LoadLibraryA("dvcore_app_test_res.dll");
        ASSERT_NE(m_resources, nullptr);
        m_previousModule = PDSkin::ResourceModule();
        // ResourceModule gives a reference, so this changes the module for all dialogs that fall
        // back on it. The former value has to be saved before this line.
        PDSkin::ResourceModule() = m_resources;
        g_kitReflected.clear();
    }
    void TearDown() override {
        pd::user::setModalDialogHandler(nullptr);
        pd::user::setFileDialogHandler(nullptr);
        pd::user::setPrintDialogHandler(nullptr);
        // Put back before the library is freed, so the shared setting does not go on naming an
        // unloaded module.
        PDSkin::ResourceModule() = m_previousModule;
        if (m_resources) {
            FreeLibrary(m_resources);
        }
    }

    HMODULE m_resources = nullptr;
    HINSTANCE m_previousModule = nullptr;
};

// The handler runs inside the first DoModal and calls DoModal again on the same object. The inner
// call has to return -1 without touching the window handle or the modal flag, and since no second
// window is initialised the count stays at 1. The handler remains installed for the later run,
// which goes through the same nested attempt and brings the count to 2.
TEST_F(DialogKit, ASecondModalRunOfTheSameDialogIsRefusedAndCreatesNothing) {
    KitDialog dialog;
    static KitDialog* s_kitDialog = nullptr;
    static INT_PTR s_kitSecond = 0;
    static HWND s_kitWindow = nullptr;
    s_kitDialog = &dialog;
    s_kitSecond = 0;
    pd::user::setModalDialogHandler([](HWND window) {
        s_kitWindow = s_kitDialog->m_hWnd;
        EXPECT_TRUE(s_kitDialog->IsModal());
        s_kitSecond = s_kitDialog->DoModal(nullptr);
        // The refused run leaves the running one as it was.
        EXPECT_TRUE(s_kitDialog->IsModal());
        EXPECT_EQ(s_kitDialog->m_hWnd, window);
        // Gives the outer DoModal its return value; the refused inner call must not have supplied
        // one.
        s_kitDialog->EndWith(IDOK);
    });
    // Without a module of its own the dialog takes the viewer's resource module.
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(s_kitSecond, -1);
    EXPECT_NE(s_kitWindow, nullptr);
    EXPECT_EQ(dialog.initCount, 1);
    EXPECT_FALSE(dialog.IsModal());
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    // The modal flag cleared, the dialog runs again.
    EXPECT_EQ(dialog.DoModal(nullptr), IDOK);
    EXPECT_EQ(dialog.initCount, 2);
}

// Covers both ways a modeless window goes away, through EndWith and through a plain DestroyWindow.
// Either must clear m_hWnd, as the object can be created again only if it no longer holds the old
// handle. The second Create also names its module instead of using the shared one.
TEST_F(DialogKit, AModelessDialogEndsAndIsCreatedAgain) {
    KitDialog dialog;
    HWND first = dialog.Create(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(dialog.m_hWnd, first);
    EXPECT_FALSE(dialog.IsModal());
    dialog.EndWith(IDCANCEL);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    HWND second = dialog.Create(nullptr, m_resources);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(IsWindow(second));
    EXPECT_EQ(dialog.m_hWnd, second);
    EXPECT_EQ(dialog.initCount, 2);
    DestroyWindow(second);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

// A notification that carries a control's handle in lParam is sent back to that control with the
// reflection offset added: WM_COMMAND, 0x111, arrives as 0x2111 and WM_HSCROLL, 0x114, as 0x2114.
// The first two cases use the same command id, so it is the handle in lParam that decides.
TEST_F(DialogKit, CommandsFromControlsAreReflectedAndMenuCommandsAreNot) {
    KitDialog dialog;
    HWND window = dialog.Create(nullptr);
    ASSERT_NE(window, nullptr);
    HWND button = GetDlgItem(window, kKitButton);
    ASSERT_NE(button, nullptr);
    // Replaced only after the dialog exists, because the button is made from the template by
    // Create.
    g_kitButtonProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KitButtonProc)));
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        std::vector<UINT> reflected;
    };
    const Case cases[] = {
        // A menu or accelerator command names no control: handled, 0, nothing reflected.
        {WM_COMMAND, static_cast<WPARAM>(kKitButton), 0, 0, {}},
        {WM_COMMAND, static_cast<WPARAM>(kKitButton | (BN_CLICKED << 16)), reinterpret_cast<LPARAM>(button), kKitReflectedAnswer,
         {0x2111}},
        {WM_HSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(button), kKitReflectedAnswer, {0x2114}},
        // A measure request for control 0 concerns a menu, not a child.
        {WM_MEASUREITEM, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // Emptied for each case, since the list is global and would otherwise still hold the
        // previous case's message.
        g_kitReflected.clear();
        EXPECT_EQ(SendMessageA(window, c.message, c.wParam, c.lParam), c.result) << c.message << " " << c.lParam;
        EXPECT_EQ(g_kitReflected, c.reflected) << c.message << " " << c.lParam;
    }
    DestroyWindow(window);
}

// The calls the user-interface library logged since the last take.
std::vector<mbui::Call> KitSkinCalls() {
    // Loaded on the first call and kept for the whole run. If the library or its entry cannot be
    // found, the result is an empty list, which the tests' exact comparisons then report.
    static HMODULE s_kitLibrary = LoadLibraryA(mbui::kLibraryName);
    auto take = s_kitLibrary ? reinterpret_cast<mbui::TakeCalls>(reinterpret_cast<void (*)()>(
                                   GetProcAddress(s_kitLibrary, mbui::kTakeCallsName)))
                             : nullptr;
    std::vector<mbui::Call> calls;
    mbui::Call batch[16];
    // Takes up to 16 calls at a time until none are left: 20 logged calls come as 16, then 4, and
    // a final 0 ends the loop.
    while (int taken = take ? take(batch, 16) : 0) {
        calls.insert(calls.end(), batch, batch + taken);
    }
    return calls;
}

// Reduces the log to entry numbers, so one comparison checks which entries were called, how often
// and in what order.
std::vector<WORD> KitOrdinals(const std::vector<mbui::Call>& calls) {
    std::vector<WORD> ordinals;
    for (const mbui::Call& call : calls) {
        ordinals.push_back(call.ordinal);
    }
    return ordinals;
}

TEST_F(DialogKit, SkinPartsAreMadeInOrderAndUnmadeInReverse) {
    // Throws away what earlier tests logged; the exact comparison below would fail on any leftover
    // call.
    KitSkinCalls();
    // Held by pointer so that reset() picks the moment of destruction, between the two readings of
    // the log.
    auto dialog = std::make_unique<KitDialog>();
    const std::vector<mbui::Call> made = KitSkinCalls();
    // An assertion rather than an expectation, because the lines below index into the list and
    // need all three entries.
    ASSERT_EQ(KitOrdinals(made), (std::vector<WORD>{145, 143, 193}));
    // Background and control colours in light grey, the frame in blue twice.
    EXPECT_EQ(made[0].args[2], 0xE7E7E7u);
    EXPECT_EQ(made[1].args[1], 0xCC6600u);
    EXPECT_EQ(made[1].args[2], 0xCC6600u);
    EXPECT_EQ(made[2].args[2], 0xE7E7E7u);
    dialog.reset();
    const std::vector<mbui::Call> unmade = KitSkinCalls();
    // The three entries pair with the constructors backwards: 263 undoes 193, 238 undoes 143 and
    // 239 undoes 145. Equal first arguments show that each pair worked on the same part.
    ASSERT_EQ(KitOrdinals(unmade), (std::vector<WORD>{263, 238, 239}));
    // Each part is destroyed where it was made.
    EXPECT_EQ(unmade[0].args[0], made[2].args[0]);
    EXPECT_EQ(unmade[1].args[0], made[1].args[0]);
    EXPECT_EQ(unmade[2].args[0], made[0].args[0]);
}

TEST_F(DialogKit, ButtonsGetTheSkinStepsInOrder) {
    KitSkinCalls();
    {
        PDSkin::Button full;
        PDSkin::Button styleOnly;
        // The handles are made-up values that name no window; the test looks only at which library
        // calls they lead to.
        full.Attach(reinterpret_cast<HWND>(0x10));
        styleOnly.Attach(reinterpret_cast<HWND>(0x20), false);
    }
    const std::vector<mbui::Call> calls = KitSkinCalls();
    // The two 96 calls come from construction and the two 215 calls from the end of the block.
    // Between them the full attach makes 1968, 1920 and 1691, while the one given false stops
    // after 1968 and 1920.
    EXPECT_EQ(KitOrdinals(calls), (std::vector<WORD>{96, 96, 1968, 1920, 1691, 1968, 1920, 215, 215}));
    ASSERT_EQ(calls.size(), 9u);
    // Index 3 is the 1920 call of the full button and index 4 its 1691 call.
    EXPECT_EQ(calls[3].args[1], 3u);
    EXPECT_EQ(calls[4].args[1], 1u);
}

TEST_F(DialogKit, WhileTheSkinLibraryDeclinesBackgroundErasingIsLeftToTheSystem) {
    KitDialog dialog;
    HWND window = dialog.Create(nullptr);
    ASSERT_NE(window, nullptr);
    LRESULT result = 5;
    // No skin part takes the message: the base does not claim it.
    EXPECT_FALSE(dialog.ProcessForTest(window, WM_ERASEBKGND, 0, 0, result));
    EXPECT_FALSE(dialog.ProcessForTest(window, WM_NCPAINT, 1, 0, result));
    // The library was asked (erasing, and whether the frame is skinned), then the default
    // dialog procedure erased.
    KitSkinCalls();
    // The message carries a real device context, because here the erasing is done for real and a
    // non-zero answer is expected.
    HDC dc = GetDC(window);
    EXPECT_NE(SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    ReleaseDC(window, dc);
    std::vector<WORD> asked = KitOrdinals(KitSkinCalls());
    // Searches for the entry instead of comparing the whole log, as erasing may lead to other
    // library calls too.
    EXPECT_NE(std::find(asked.begin(), asked.end(), 1266), asked.end());
    // A frame message: the library says skinning is off, so its frame entry is not called.
    SendMessageA(window, WM_NCPAINT, 1, 0);
    asked = KitOrdinals(KitSkinCalls());
    EXPECT_NE(std::find(asked.begin(), asked.end(), 1547), asked.end());
    EXPECT_EQ(std::find(asked.begin(), asked.end(), 1407), asked.end());
    DestroyWindow(window);
}

TEST_F(DialogKit, TheFilterListHasEachEntryWithItsPatternAndOneMoreZeroByte) {
    CDvFileDialog dialog;
    // Gives the dialog somewhere to look up the string ids used in the second half of the test.
    dialog.m_fallbackModule = m_resources;
    std::vector<PDFileFilterEntry> entries = {
        {"desc", "pat", 0},
        {"desc2", "pat2", 0},
    };
    ASSERT_TRUE(dialog.BuildFilter(entries));
    // Each entry becomes its description, the pattern in brackets, a zero, the bare pattern and
    // another zero. The extra zero at the end marks the end of the list for the system dialog,
    // which would otherwise read on past it.
    EXPECT_EQ(dialog.SystemFilter(), KitBytes("desc (pat)\0pat\0desc2 (pat2)\0pat2\0\0"));

    // A description comes from the string table once; an entry without one is left out.
    std::vector<PDFileFilterEntry> loaded = {
        {"", "*.kvf", 51001},
        {"", "*.none", 51999},
    };
    // Id 51001 is found and its text is written back into the caller's entry, so the vector must
    // be modifiable. Id 51999 gives no text, and the whole entry, pattern included, drops out of
    // the list.
    ASSERT_TRUE(dialog.BuildFilter(loaded));
    EXPECT_EQ(loaded[0].description, "Kit documents");
    EXPECT_EQ(dialog.SystemFilter(), KitBytes("Kit documents (*.kvf)\0*.kvf\0\0"));
}

TEST_F(DialogKit, TheOpenDialogIsAskedWithTheOlderRecordAndItsAnswerKept) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    // This child is what Run receives, yet the handler must see the popup as owner: the dialog has
    // to climb to the top-level window, which is the one to be disabled while it is up.
    HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 5, 5, owner, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    CDvFileDialog dialog;
    std::vector<PDFileFilterEntry> entries = {{"desc", "pat", 0}, {"desc2", "pat2", 0}};
    ASSERT_TRUE(dialog.BuildFilter(entries));
    dialog.SetFileName("before.kvf");
    dialog.SetDefaultExtension("kvf");
    struct Seen {
        DWORD size = 0;
        HWND owner = nullptr;
        DWORD flags = 0;
        std::string filter;
        std::string file;
        std::string extension;
        bool open = false;
        bool inDialog = false;
        bool endedOpen = false;
    };
    static Seen s_kitSeen;
    static CDvFileDialog* s_kitFileDialog = nullptr;
    // Reset by hand because statics outlive a test run and would keep their values if the test
    // were repeated in one process.
    s_kitSeen = {};
    s_kitFileDialog = &dialog;
    struct Case {
        bool open;
        BOOL answer;
        // The dialog is ended (PDEndFileDialog) while it is up.
        bool ended;
        int result;
        const char* fileAfter;
        int filterIndexAfter;
    };
    const Case cases[] = {
        {true, TRUE, false, 1, "C:\\docs\\chosen.kvf", 2},
        // A cancelled open forgets the name; a cancelled save keeps it.
        {true, FALSE, false, 0, "", 2},
        {false, FALSE, false, 0, "before.kvf", 2},
        {false, TRUE, false, 1, "C:\\docs\\chosen.kvf", 2},
        // Ended while up: cancelled, whatever the user then answers.
        {true, TRUE, true, 0, "", 2},
        {false, TRUE, true, 0, "before.kvf", 2},
    };
    for (const Case& c : cases) {
        dialog.SetFileName("before.kvf");
        // Starts at 1 in each case, so the 2 expected afterwards can only come from the handler.
        // The table asks for it on cancel as well.
        dialog.m_filterIndex = 1;
        static BOOL s_kitAnswer = FALSE;
        static bool s_kitEnd = false;
        s_kitAnswer = c.answer;
        s_kitEnd = c.ended;
        s_kitSeen.endedOpen = false;
        // Records the request first and only then overwrites the record as a user would. The name
        // and index are filled in even when the answer is FALSE, which shows what the dialog keeps
        // and what it ignores after a cancel.
        pd::user::setFileDialogHandler([](HWND, bool open, OPENFILENAMEA& record) {
            s_kitSeen.size = record.lStructSize;
            s_kitSeen.owner = record.hwndOwner;
            s_kitSeen.flags = record.Flags;
            // The length is given because the list has zeros inside. The first entry takes 10 + 1
            // + 3 + 1 = 15 bytes, the second 12 + 1 + 4 + 1 = 18, and the closing zero makes 34.
            s_kitSeen.filter.assign(record.lpstrFilter, 34);
            s_kitSeen.file = record.lpstrFile;
            s_kitSeen.extension = record.lpstrDefExt ? record.lpstrDefExt : "";
            s_kitSeen.open = open;
            s_kitSeen.inDialog = s_kitFileDialog->InDialog();
            if (s_kitEnd) {
                // Ends the dialog from within, while it still counts as open. The handler then
                // answers TRUE all the same, and Run must return 0.
                s_kitSeen.endedOpen = PDEndFileDialog();
            }
            record.nFilterIndex = 2;
            snprintf(record.lpstrFile, record.nMaxFile, "%s", "C:\\docs\\chosen.kvf");
            return s_kitAnswer;
        });
        EXPECT_EQ(dialog.Run(nullptr, child, "Open", OFN_FILEMUSTEXIST, c.open), c.result) << c.open << c.answer;
        // 76 bytes is the 32-bit record without the members later added at its end; the system
        // tells the two layouts apart by this size.
        EXPECT_EQ(s_kitSeen.size, 76u);
        EXPECT_EQ(s_kitSeen.owner, owner);
        // The caller passed only OFN_FILEMUSTEXIST; the other two flags are added by the dialog.
        EXPECT_EQ(s_kitSeen.flags, static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLEHOOK));
        EXPECT_EQ(s_kitSeen.filter, KitBytes("desc (pat)\0pat\0desc2 (pat2)\0pat2\0\0"));
        EXPECT_EQ(s_kitSeen.file, "before.kvf");
        EXPECT_EQ(s_kitSeen.extension, "kvf");
        EXPECT_EQ(s_kitSeen.open, c.open);
        EXPECT_TRUE(s_kitSeen.inDialog);
        EXPECT_EQ(s_kitSeen.endedOpen, c.ended);
        EXPECT_FALSE(dialog.InDialog());
        EXPECT_EQ(dialog.m_fileName, c.fileAfter) << c.open << c.answer;
        EXPECT_EQ(dialog.m_filterIndex, c.filterIndexAfter);
        // With no dialog up there is nothing to end, so the call reports false.
        EXPECT_FALSE(CDvFileDialog::EndOpenDialog());
    }
    DestroyWindow(owner);
}

TEST_F(DialogKit, TheFileDialogMakesItsFolderAndIsCentredOnTheScreen) {
    // An array and not a pointer to a literal, since mkdtemp writes the chosen name over the X
    // characters.
    char base[] = "/tmp/pd_kit_folder_XXXXXX";
    ASSERT_NE(mkdtemp(base), nullptr);
    // Only the parent exists at this point. Run has to create this folder before the system dialog
    // is asked to start in it.
    const std::string folder = std::string(base) + "/new";
    CDvFileDialog dialog;
    // The current folder at first.
    char current[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof current, current);
    EXPECT_EQ(dialog.m_initialFolder, current);
    dialog.SetInitialFolder(folder.c_str());
    static RECT s_kitFrame{};
    static std::string s_kitFolder;
    pd::user::setFileDialogHandler([](HWND frame, bool, OPENFILENAMEA& record) {
        // Measured inside the handler because the frame exists only while the dialog is up.
        GetWindowRect(frame, &s_kitFrame);
        s_kitFolder = record.lpstrInitialDir ? record.lpstrInitialDir : "";
        snprintf(record.lpstrFile, record.nMaxFile, "%s", "/tmp/saved.kvf");
        return TRUE;
    });
    EXPECT_EQ(dialog.Run(nullptr, nullptr, "Save", 0, false), 1);
    EXPECT_EQ(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(s_kitFolder, folder);
    const int width = s_kitFrame.right - s_kitFrame.left;
    const int height = s_kitFrame.bottom - s_kitFrame.top;
    // A frame 400 wide on a screen 1024 wide must start at (1024 - 400) / 2 = 312.
    EXPECT_EQ(s_kitFrame.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    EXPECT_EQ(s_kitFrame.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    // A save names the file as it was chosen.
    EXPECT_EQ(dialog.m_displayName, "/tmp/saved.kvf");
    // The inner folder goes first, as RemoveDirectory refuses a folder that is not empty.
    RemoveDirectoryA(folder.c_str());
    RemoveDirectoryA(base);
}

TEST_F(DialogKit, AnOpenByATypedAddressKeepsTheAddressAsTheDisplayName) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    struct Case {
        const char* spec;
        const char* file;
        const char* displayName;
    };
    const Case cases[] = {
        {"http://127.0.0.1/talk.kvf", "/tmp/cache/talk[1].kvf", "http://127.0.0.1/talk.kvf"},
        // The name typed is the file's own: nothing kept.
        {"chosen.kvf", "/tmp/cache/chosen.kvf", ""},
        // A typed path in the folder shown is kept without the folder.
        {"/tmp/cache/Other.kvf", "/tmp/cache/x.kvf", "Other.kvf"},
    };
    for (const Case& c : cases) {
        static const Case* s_kitTyped = nullptr;
        s_kitTyped = &c;
        pd::user::setFileDialogHandler([](HWND dialog, bool, OPENFILENAMEA& record) {
            // Supplies the typed text and the folder shown separately from the resulting path,
            // because the display name is worked out by comparing them.
            pd::user::setFileDialogTyping(dialog, s_kitTyped->spec, "/tmp/cache");
            snprintf(record.lpstrFile, record.nMaxFile, "%s", s_kitTyped->file);
            return TRUE;
        });
        // A new object for each case, so the empty name expected in the second cannot be hidden by
        // one kept from the first.
        CDvFileDialog dialog;
        EXPECT_EQ(dialog.Run(nullptr, owner, "Open", 0, true), 1);
        // In the third case, taking "/tmp/cache/" off the typed path leaves "Other.kvf"; it
        // differs from the file's name "x.kvf" and is kept.
        EXPECT_EQ(dialog.m_displayName, c.displayName) << c.spec;
        EXPECT_EQ(dialog.m_fileName, c.file);
        // The folder the user went to is where the next dialog starts.
        EXPECT_EQ(dialog.m_initialFolder, "/tmp/cache");
        // The name is taken once: the property is gone.
        EXPECT_EQ(GetPropA(owner, "Display name when open url files"), nullptr);
    }
    DestroyWindow(owner);
}

TEST_F(DialogKit, ThePrintDialogIsAskedWithTheOlderRecordAndItsRangeKept) {
    struct Case {
        DWORD chosenFlags;
        BOOL answer;
        int from;
        int to;
        bool all;
    };
    const Case cases[] = {
        {PD_PAGENUMS, TRUE, 2, 4, false},
        {PD_ALLPAGES, TRUE, -1, -1, true},
        {PD_SELECTION, TRUE, -1, -1, false},
        {PD_PAGENUMS, FALSE, 2, 4, false},
    };
    for (const Case& c : cases) {
        static DWORD s_kitPrintSize = 0;
        static DWORD s_kitPrintFlags = 0;
        static WORD s_kitPrintLimits[4] = {};
        static bool s_kitPrintOpen = false;
        static DWORD s_kitChosen = 0;
        static BOOL s_kitPrintAnswer = FALSE;
        s_kitChosen = c.chosenFlags;
        s_kitPrintAnswer = c.answer;
        pd::user::setPrintDialogHandler([](HWND, PRINTDLGA& record) {
            s_kitPrintSize = record.lStructSize;
            s_kitPrintFlags = record.Flags;
            s_kitPrintLimits[0] = record.nMinPage;
            s_kitPrintLimits[1] = record.nMaxPage;
            s_kitPrintLimits[2] = record.nFromPage;
            s_kitPrintLimits[3] = record.nToPage;
            s_kitPrintOpen = PDIsPrintDialogOpen();
            // Clears both range bits before setting the chosen one. PD_ALLPAGES is zero, so "all
            // pages" shows only as the absence of the other two.
            record.Flags = (record.Flags & ~static_cast<DWORD>(PD_PAGENUMS | PD_SELECTION)) | s_kitChosen;
            // The same page numbers are written in every case. That the all and selection cases
            // still expect -1 proves that the numbers count only with PD_PAGENUMS.
            record.nFromPage = 2;
            record.nToPage = 4;
            record.nCopies = 3;
            return s_kitPrintAnswer;
        });
        CDvPrintDialog dialog;
        // In the last case the user cancels, and the range and the copies set by the handler are
        // still expected to be readable.
        EXPECT_EQ(dialog.Show(nullptr, nullptr, 1, 9, 1, 9, PD_RETURNDC), c.answer);
        // The 32-bit record is packed without padding: fourteen 4-byte members and five 2-byte
        // ones, 56 + 10 = 66.
        EXPECT_EQ(s_kitPrintSize, 66u);
        EXPECT_EQ(s_kitPrintFlags, static_cast<DWORD>(PD_RETURNDC | PD_ENABLEPRINTHOOK));
        EXPECT_EQ(s_kitPrintLimits[0], 1);
        EXPECT_EQ(s_kitPrintLimits[1], 9);
        EXPECT_EQ(s_kitPrintLimits[2], 1);
        EXPECT_EQ(s_kitPrintLimits[3], 9);
        EXPECT_TRUE(s_kitPrintOpen);
        EXPECT_FALSE(PDIsPrintDialogOpen());
        EXPECT_EQ(dialog.GetFromPage(), c.from) << c.chosenFlags;
        EXPECT_EQ(dialog.GetToPage(), c.to) << c.chosenFlags;
        EXPECT_EQ(dialog.IsPrintAll(), c.all) << c.chosenFlags;
        EXPECT_EQ(dialog.GetCopies(), 3);
    }
}

// Sets the members directly to separate the two rules: the page getters look at the page-range
// flag alone, while printing all needs both the range and the selection flag to be off.
TEST_F(DialogKit, PrintRangeAnswersMinusOneWithoutAPageRange) {
    CDvPrintDialog dialog;
    dialog.m_fromPage = 2;
    dialog.m_toPage = 5;
    EXPECT_EQ(dialog.GetFromPage(), -1);
    EXPECT_EQ(dialog.GetToPage(), -1);
    EXPECT_TRUE(dialog.IsPrintAll());
    dialog.m_pageRange = true;
    EXPECT_EQ(dialog.GetFromPage(), 2);
    EXPECT_EQ(dialog.GetToPage(), 5);
    EXPECT_FALSE(dialog.IsPrintAll());
    dialog.m_pageRange = false;
    dialog.m_selection = true;
    EXPECT_FALSE(dialog.IsPrintAll());
}

// A second template with no message handling of its own, run both modal and modeless so that the
// tip can be tried against each.
class ModalKitDialog : public CDvDialog<ModalKitDialog> {
public:
    int TemplateId() const { return 52; }
    bool OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
    using CDvDialog::EndWith;
};

TEST_F(DialogKit, TheTipShowsBesideTheCursorAndStaysOnTheScreen) {
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    CDvTipWindow tip;
    ASSERT_TRUE(tip.Create(nullptr));
    const char text[] = "A tip of some length";
    ASSERT_EQ(tip.SetText(text), 1);
    // The text as the screen measures it in the default GUI font.
    SIZE measured{};
    HDC screen = GetDC(nullptr);
    HGDIOBJ font = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    // The terminator is left out of the count, since it would be measured as one more character.
    GetTextExtentPoint32A(screen, text, static_cast<int>(sizeof text - 1), &measured);
    SelectObject(screen, font);
    ReleaseDC(nullptr, screen);
    ASSERT_GT(measured.cx, 0);
    ASSERT_GT(measured.cy, 0);
    // Equal extents would let a mix-up of width and height pass unnoticed.
    ASSERT_NE(measured.cx, measured.cy);
    // The window is larger than its text by 8 pixels across and 4 down.
    const int width = measured.cx + 8;
    const int height = measured.cy + 4;
    // The lowest cursor whose tip still shows below it: text height + y + 36 reaches the
    // screen's height.
    const int lowest = screenHeight - 36 - measured.cy;
    struct Case {
        POINT cursor;
        POINT topLeft;
    };
    const Case cases[] = {
        {{100, 100}, {100, 132}},
        // At the right edge the tip moves left by what would pass the edge.
        {{screenWidth - 2, 100}, {screenWidth - width, 132}},
        // Near the bottom its top stays 32 pixels above the edge.
        {{50, screenHeight - 10}, {50, screenHeight - 32}},
        {{50, lowest}, {50, lowest + 32}},
        {{50, lowest + 1}, {50, screenHeight - 32}},
    };
    for (const Case& c : cases) {
        // Hidden first, so that being visible later is the work of this case and not of the one
        // before.
        tip.Hide();
        ASSERT_TRUE(SetCursorPos(c.cursor.x, c.cursor.y));
        // Nothing within the first second; then the tip's timer shows it.
        tip.m_startTick = 5000;
        tip.Step(5999);
        EXPECT_FALSE(IsWindowVisible(tip.m_hWnd));
        // Moves the start back by the full delay instead of waiting a second; 1000 milliseconds is
        // already enough.
        tip.m_startTick = GetTickCount() - 1000;
        SendMessageA(tip.m_hWnd, WM_TIMER, kDvTipTimerId, 0);
        EXPECT_TRUE(IsWindowVisible(tip.m_hWnd));
        RECT rect{};
        GetWindowRect(tip.m_hWnd, &rect);
        EXPECT_EQ(rect.left, c.topLeft.x) << c.cursor.x << "," << c.cursor.y;
        EXPECT_EQ(rect.top, c.topLeft.y) << c.cursor.x << "," << c.cursor.y;
        EXPECT_EQ(rect.right - rect.left, width);
        EXPECT_EQ(rect.bottom - rect.top, height);
        EXPECT_LE(rect.right, screenWidth);
    }
}

TEST_F(DialogKit, TheTipWindowStartsOnFocusShowsOnItsTimerAndHidesOnFocusLoss) {
    CDvTipWindow tip;
    ASSERT_TRUE(tip.Create(nullptr));
    ASSERT_EQ(tip.SetText("Tip"), 1);
    ASSERT_TRUE(SetCursorPos(20, 20));
    // Cleared so that the check below passes only if gaining the focus stores a new start time.
    tip.m_startTick = 0;
    // Read before the message is sent, so the stored tick cannot be smaller.
    const DWORD before = GetTickCount();
    SendMessageA(tip.m_hWnd, WM_SETFOCUS, 0, 0);
    EXPECT_GE(tip.m_startTick, before);
    // Within the first second the timer shows nothing.
    SendMessageA(tip.m_hWnd, WM_TIMER, kDvTipTimerId, 0);
    EXPECT_FALSE(IsWindowVisible(tip.m_hWnd));
    tip.m_startTick = GetTickCount() - 1000;
    SendMessageA(tip.m_hWnd, WM_TIMER, kDvTipTimerId, 0);
    EXPECT_TRUE(IsWindowVisible(tip.m_hWnd));
    SendMessageA(tip.m_hWnd, WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(IsWindowVisible(tip.m_hWnd));
}

TEST_F(DialogKit, TheTipIsPaintedPaleYellowInABlackFrame) {
    CDvTipWindow tip;
    ASSERT_TRUE(tip.Create(nullptr));
    ASSERT_EQ(tip.SetText("Tip"), 1);
    ASSERT_TRUE(SetCursorPos(10, 10));
    tip.m_startTick = 0;
    tip.Step(1000);
    // Forces the painting now; the pixels read below would otherwise depend on when the paint
    // message is handled.
    UpdateWindow(tip.m_hWnd);
    pd::user::pumpMessages();
    RECT client{};
    GetClientRect(tip.m_hWnd, &client);
    EXPECT_EQ(pd::user::windowPixel(tip.m_hWnd, 0, 0), RGB(0, 0, 0));
    // The client rectangle's right and bottom lie just outside it, so the last pixel is at minus
    // 1. The points one further in must already be yellow, which makes the frame one pixel thick.
    EXPECT_EQ(pd::user::windowPixel(tip.m_hWnd, client.right - 1, client.bottom - 1), RGB(0, 0, 0));
    EXPECT_EQ(pd::user::windowPixel(tip.m_hWnd, 1, client.bottom - 2), RGB(255, 255, 224));
    EXPECT_EQ(pd::user::windowPixel(tip.m_hWnd, client.right - 2, 1), RGB(255, 255, 224));
    // Without a text there is nothing to measure.
    tip.SetText(nullptr);
    // Dropping the text must also drop its measured size, so both answers are 0 and not those of
    // "Tip".
    EXPECT_EQ(tip.GetTextWidth(), 0);
    EXPECT_EQ(tip.GetTextHeight(), 0);
}

TEST_F(DialogKit, TheTipStaysHiddenWhileAModalDialogHasTheFocus) {
    HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    static CDvTipWindow* s_kitTip = nullptr;
    // Starts as true, so the test fails if the handler never runs.
    static bool s_kitShownOverModal = true;
    static ModalKitDialog* s_kitModal = nullptr;
    CDvTipWindow tip;
    ASSERT_TRUE(tip.Create(nullptr));
    tip.SetText("Tip");
    s_kitTip = &tip;
    ModalKitDialog modal;
    s_kitModal = &modal;
    pd::user::setModalDialogHandler([](HWND dialog) {
        SetFocus(GetDlgItem(dialog, 1));
        s_kitTip->m_startTick = 0;
        // Two seconds after the start the delay is long over, so only the modal dialog can be what
        // keeps the tip hidden.
        s_kitTip->Step(2000);
        s_kitShownOverModal = IsWindowVisible(s_kitTip->m_hWnd);
        s_kitModal->EndWith(IDOK);
    });
    EXPECT_EQ(modal.DoModal(owner), IDOK);
    EXPECT_FALSE(s_kitShownOverModal);
    // The same dialog shown modeless, its parent enabled, does not hold the tip back.
    HWND modeless = modal.Create(owner);
    ASSERT_NE(modeless, nullptr);
    SetFocus(GetDlgItem(modeless, 1));
    // Same dialog class, same focused control and same tick as in the handler; what differs is
    // that a modeless dialog leaves its owner enabled.
    tip.Step(2000);
    EXPECT_TRUE(IsWindowVisible(tip.m_hWnd));
    // The dialog is destroyed before its owner, while its handle is still valid; destroying the
    // owner would take it along.
    DestroyWindow(modeless);
    DestroyWindow(owner);
}

TEST_F(DialogKit, TheWaitCursorShowsOnceAndPutsTheCursorBack) {
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    SetCursor(arrow);
    CDvWaitCursor cursor;
    cursor.Begin();
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(cursor.Saved(), arrow);
    // A second begin keeps the first saved cursor.
    cursor.Begin();
    // Had the second Begin saved again, it would have stored the wait cursor, and Restore would
    // leave that showing.
    EXPECT_EQ(cursor.Saved(), arrow);
    cursor.Restore();
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(cursor.Saved(), nullptr);
    cursor.Begin();
    // Clear forgets the saved cursor without setting it, so the Restore that follows has nothing
    // to put back and the wait cursor stays.
    cursor.Clear();
    cursor.Restore();
    EXPECT_EQ(GetCursor(), wait);
    // The cursor is shared by the whole process, so the test sets the arrow again itself after
    // Clear gave it up.
    SetCursor(arrow);
}

}  // namespace
