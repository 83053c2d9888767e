// Text handed back into a caller's buffer at the buffer's edge: a text as long as the buffer,
// one byte shorter, one byte longer. The text is cut to leave room for its terminator, and
// nothing lands past the size the caller gave.
#include <windows.h>

#include <gtest/gtest.h>
#include <win32/edit_control.h>
#include <win32/tooltips.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr char kUbGuard = '\x5A';

// A buffer of `size` bytes the call may write, followed by guard bytes it must leave alone.
struct UbGuarded {
    explicit UbGuarded(size_t size) : bytes(size + 8, kUbGuard), size(size) {}
    char* data() { return bytes.data(); }
    bool GuardKept() const {
        for (size_t i = size; i < bytes.size(); ++i)
            if (bytes[i] != kUbGuard) return false;
        return true;
    }
    std::vector<char> bytes;
    size_t size;
};

class CallerBuffers : public ::testing::Test {
protected:
    void SetUp() override {
        m_parent = CreateWindowExA(0, "STATIC", "Main window", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                   nullptr, nullptr);
        ASSERT_NE(m_parent, nullptr);
        m_module = LoadLibraryA("pd_user_test_res.dll");
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override {
        DestroyWindow(m_parent);
        FreeLibrary(m_module);
    }

    // Asks for the text with buffers of its length, one less and one more: each answer holds
    // as much of the text as fits with its terminator, and the count of characters copied.
    void ExpectCutToTheBuffer(const std::string& text, const std::function<int(char*, int)>& get) {
        const int length = static_cast<int>(text.size());
        for (int size : {length, length + 1, length + 2}) {
            SCOPED_TRACE(size);
            UbGuarded buffer(static_cast<size_t>(size));
            const int copied = get(buffer.data(), size);
            EXPECT_TRUE(buffer.GuardKept()) << "written past the buffer";
            const int kept = std::min(length, size - 1);
            EXPECT_EQ(copied, kept);
            EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(kept)), text.substr(0, static_cast<size_t>(kept)));
            EXPECT_EQ(buffer.bytes[static_cast<size_t>(kept)], '\0');
        }
    }

    HWND m_parent = nullptr;
    HMODULE m_module = nullptr;
};

TEST_F(CallerBuffers, WindowClassDialogItemMenuAtomAndStringTextsAreCutForTheirTerminator) {
    ExpectCutToTheBuffer("Main window", [&](char* b, int n) { return GetWindowTextA(m_parent, b, n); });
    ExpectCutToTheBuffer("STATIC", [&](char* b, int n) { return GetClassNameA(m_parent, b, n); });

    HWND item = CreateWindowExA(0, "STATIC", "Item text", WS_CHILD, 0, 0, 50, 20, m_parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(42)), nullptr, nullptr);
    ASSERT_NE(item, nullptr);
    ExpectCutToTheBuffer("Item text", [&](char* b, int n) { return static_cast<int>(GetDlgItemTextA(m_parent, 42, b, n)); });

    HMENU menu = CreateMenu();
    ASSERT_TRUE(AppendMenuA(menu, MF_STRING, 7, "Open file"));
    ExpectCutToTheBuffer("Open file", [&](char* b, int n) { return GetMenuStringA(menu, 7, b, n, MF_BYCOMMAND); });
    DestroyMenu(menu);

    const ATOM atom = GlobalAddAtomA("Buffer edge atom");
    ASSERT_NE(atom, 0);
    ExpectCutToTheBuffer("Buffer edge atom",
                         [&](char* b, int n) { return static_cast<int>(GlobalGetAtomNameA(atom, b, n)); });
    GlobalDeleteAtom(atom);

    ExpectCutToTheBuffer("First", [&](char* b, int n) { return LoadStringA(m_module, 1, b, n); });
}

// The tooltip's text: the buffer's size comes with the request, or is 80 characters when the
// request gives none.
TEST_F(CallerBuffers, ATooltipsTextIsCutForItsTerminator) {
    HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, m_parent, nullptr, nullptr, nullptr);
    ASSERT_NE(tip, nullptr);
    const std::string text = "Zoom out";
    TOOLINFOA tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = m_parent;
    tool.uId = reinterpret_cast<UINT_PTR>(m_parent);
    tool.lpszText = const_cast<char*>(text.c_str());
    ASSERT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)));
    ExpectCutToTheBuffer(text, [&](char* b, int n) {
        TOOLINFOA asked = tool;
        asked.lpszText = b;
        return static_cast<int>(SendMessageA(tip, TTM_GETTEXTA, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(&asked)));
    });
    // No size given: the usual 80 characters, terminator included.
    const std::string long80(80, 'w');
    tool.lpszText = const_cast<char*>(long80.c_str());
    SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
    UbGuarded buffer(80);
    TOOLINFOA asked = tool;
    asked.lpszText = buffer.data();
    EXPECT_EQ(SendMessageA(tip, TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&asked)), 79);
    EXPECT_TRUE(buffer.GuardKept());
    EXPECT_EQ(std::string(buffer.data()), long80.substr(0, 79));
    DestroyWindow(tip);
}

// An edit line goes into a buffer whose first word gives its size, without a terminator:
// exactly the size is filled, and nothing after it.
TEST_F(CallerBuffers, AnEditLineFillsItsBufferToTheSizeAndNoFurther) {
    const std::string text = "Hello world";
    HWND edit = CreateWindowExA(0, "EDIT", text.c_str(), WS_CHILD, 0, 0, 300, 20, m_parent, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    const int length = static_cast<int>(text.size());
    for (int size : {length - 1, length, length + 1}) {
        SCOPED_TRACE(size);
        UbGuarded buffer(static_cast<size_t>(size));
        const WORD room = static_cast<WORD>(size);
        std::memcpy(buffer.data(), &room, sizeof room);
        const LRESULT copied = SendMessageA(edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(buffer.data()));
        const int kept = std::min(length, size);
        EXPECT_EQ(copied, kept);
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(kept)), text.substr(0, static_cast<size_t>(kept)));
        EXPECT_TRUE(buffer.GuardKept()) << "written past the buffer";
    }
    DestroyWindow(edit);
}

}  // namespace
