// The multi-line edit control's layout as a program reads it: lines, character positions
// and hit-testing in the control's own font, margins and width.
#include "headless_driver.h"
#include "message_log.h"

#include <gtest/gtest.h>
#include <win32/edit_control.h>

#include <cstring>
#include <string>

using pd::user::testing::createLogWindow;

namespace {

int Width(HFONT font, const std::string& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size.cx;
}

TEXTMETRICA Metrics(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm;
}

int X(LRESULT pos) {
    return static_cast<short>(LOWORD(static_cast<DWORD>(pos)));
}
int Y(LRESULT pos) {
    return static_cast<short>(HIWORD(static_cast<DWORD>(pos)));
}

class EditLayout : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = createLogWindow(WS_OVERLAPPED, 0, 0, 600, 400);
        LOGFONTA lf{};
        lf.lfHeight = -20;
        std::strcpy(lf.lfFaceName, "Tahoma");
        font_ = CreateFontIndirectA(&lf);
        lf.lfHeight = -40;
        bigFont_ = CreateFontIndirectA(&lf);
    }
    void TearDown() override {
        DestroyWindow(parent_);
        DeleteObject(font_);
        DeleteObject(bigFont_);
    }
    // A hidden multi-line edit whose text area is `textWidth` wide between margins 10 and 7.
    HWND MakeEdit(int textWidth, const char* text, DWORD extra = 0) {
        HWND edit = CreateWindowExA(0, "EDIT", "Calculate", WS_CHILD | ES_MULTILINE | ES_WANTRETURN | extra, 0, 0,
                                    textWidth + 17, 300, parent_, nullptr, nullptr, nullptr);
        SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);
        SendMessageA(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(10, 7));
        SetWindowTextA(edit, text);
        return edit;
    }
    std::string Line(HWND edit, int row) {
        char buffer[256] = {};
        const WORD room = sizeof buffer - 1;
        std::memcpy(buffer, &room, sizeof room);
        const LRESULT n = SendMessageA(edit, EM_GETLINE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(buffer));
        return std::string(buffer, static_cast<size_t>(n));
    }

    HWND parent_ = nullptr;
    HFONT font_ = nullptr;
    HFONT bigFont_ = nullptr;
};

TEST_F(EditLayout, TextWrapsAfterTheLastBlankThatFitsAndKeepsItsLineBreaks) {
    // Room for two words and the blank between them, not for the third word.
    const int room = Width(font_, "mmmm mmmm") + 2;
    HWND edit = MakeEdit(room, "mmmm mmmm mmmm\r\nab");
    const int h = Metrics(font_).tmHeight;

    EXPECT_EQ(SendMessageA(edit, EM_GETMARGINS, 0, 0), MAKELONG(10, 7));
    ASSERT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 3);
    struct Row {
        int start, length;
        std::string text;
    };
    const Row rows[] = {{0, 10, "mmmm mmmm "}, {10, 4, "mmmm"}, {16, 2, "ab"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, static_cast<WPARAM>(i), 0), rows[i].start);
        EXPECT_EQ(SendMessageA(edit, EM_LINELENGTH, static_cast<WPARAM>(rows[i].start), 0), rows[i].length);
        EXPECT_EQ(Line(edit, i), rows[i].text);
    }
    EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 3, 0), -1);

    // Which line a character is on: the blank that ends a wrapped line stays on it; the line
    // break belongs to the line it ends.
    const std::pair<int, int> lineOf[] = {{0, 0}, {9, 0}, {10, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 2}, {18, 2}};
    for (const auto& [index, row] : lineOf) {
        EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(index), 0), row) << index;
    }

    // Where characters are: from the left margin, one font line per row.
    const std::pair<int, POINT> positions[] = {
        {0, {10, 0}},
        {5, {10 + Width(font_, "mmmm "), 0}},
        {10, {10, h}},
        {14, {10 + Width(font_, "mmmm"), h}},  // the line break: just past the line's text
        {17, {10 + Width(font_, "a"), 2 * h}},
        {18, {10 + Width(font_, "ab"), 2 * h}},  // the end of the text
    };
    for (const auto& [index, at] : positions) {
        const LRESULT pos = SendMessageA(edit, EM_POSFROMCHAR, static_cast<WPARAM>(index), 0);
        EXPECT_EQ(X(pos), at.x) << index;
        EXPECT_EQ(Y(pos), at.y) << index;
    }
    EXPECT_EQ(SendMessageA(edit, EM_POSFROMCHAR, 19, 0), -1);

    // Hit-testing: the nearer side of a character; left of a line its start, right of it its end.
    const int m = Width(font_, "m");
    const struct {
        int x, y, index, row;
    } hits[] = {
        {10 + 1, 1, 0, 0},
        {10 + m - 1, 1, 1, 0},
        {10 + Width(font_, "mmmm ") + 1, h - 1, 5, 0},
        {0, h + 1, 10, 1},
        {500, h + 1, 14, 1},
        {10 + Width(font_, "a") + 1, 2 * h + 2, 17, 2},
        {10, 250, 16, 2},  // below the text: the last line
        {500, -5, 10, 0},  // above: the first line
    };
    for (const auto& hit : hits) {
        const LRESULT r = SendMessageA(edit, EM_CHARFROMPOS, 0, MAKELONG(hit.x, hit.y));
        EXPECT_EQ(LOWORD(static_cast<DWORD>(r)), hit.index) << hit.x << "," << hit.y;
        EXPECT_EQ(HIWORD(static_cast<DWORD>(r)), hit.row) << hit.x << "," << hit.y;
    }
}

TEST_F(EditLayout, TheFontMarginsAndWidthDecideTheLayout) {
    const int room = Width(font_, "mmmm mmmm") + 2;
    HWND edit = MakeEdit(room, "mmmm mmmm mmmm mmmm");
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 2);

    // Twice the font: one word a line, each line twice as high.
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(bigFont_), 0);
    EXPECT_EQ(SendMessageA(edit, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(bigFont_));
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 4);
    EXPECT_EQ(Y(SendMessageA(edit, EM_POSFROMCHAR, 5, 0)), Metrics(bigFont_).tmHeight);
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font_), 0);

    // A wider left margin narrows the text: one word a line again, starting further right.
    SendMessageA(edit, EM_SETMARGINS, EC_LEFTMARGIN, MAKELONG(10 + Width(font_, "mmmm"), 0));
    EXPECT_EQ(SendMessageA(edit, EM_GETMARGINS, 0, 0), MAKELONG(10 + Width(font_, "mmmm"), 7));
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 4);
    EXPECT_EQ(X(SendMessageA(edit, EM_POSFROMCHAR, 0, 0)), 10 + Width(font_, "mmmm"));
    SendMessageA(edit, EM_SETMARGINS, EC_LEFTMARGIN, MAKELONG(10, 0));

    // A wider control: every word on one line.
    SetWindowPos(edit, nullptr, 0, 0, 3 * room + 17, 300, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 1);
    // Horizontal scrolling keeps long lines whole.
    HWND scrolling = MakeEdit(room, "mmmm mmmm mmmm mmmm", ES_AUTOHSCROLL);
    EXPECT_EQ(SendMessageA(scrolling, EM_GETLINECOUNT, 0, 0), 1);
}

TEST_F(EditLayout, AWordWiderThanTheLineBreaksBetweenCharactersAndNothingIsLost) {
    const std::string text = "mmmmmmmmmmmmmmmmmmmmmmmm end";
    HWND edit = MakeEdit(Width(font_, "mmmmm") + 1, text.c_str());
    const int lines = static_cast<int>(SendMessageA(edit, EM_GETLINECOUNT, 0, 0));
    ASSERT_GE(lines, 5);
    std::string joined;
    for (int i = 0; i < lines; ++i) {
        const std::string line = Line(edit, i);
        EXPECT_FALSE(line.empty()) << i;
        EXPECT_LE(line.size(), 5u) << i;
        EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, static_cast<WPARAM>(i), 0), static_cast<LRESULT>(joined.size()));
        joined += line;
    }
    EXPECT_EQ(joined, text);
}

TEST_F(EditLayout, ATabReachesTheNextStopOfEightAverageCharacters) {
    HWND edit = MakeEdit(400, "ab\tc\t\td");
    const int stop = 8 * Metrics(font_).tmAveCharWidth;
    EXPECT_EQ(X(SendMessageA(edit, EM_POSFROMCHAR, 2, 0)), 10 + Width(font_, "ab"));
    EXPECT_EQ(X(SendMessageA(edit, EM_POSFROMCHAR, 3, 0)), 10 + stop);
    EXPECT_EQ(X(SendMessageA(edit, EM_POSFROMCHAR, 5, 0)), 10 + 2 * stop);
    EXPECT_EQ(X(SendMessageA(edit, EM_POSFROMCHAR, 6, 0)), 10 + 3 * stop);
    // A click in a tab's span lands on the nearer side of it.
    EXPECT_EQ(LOWORD(SendMessageA(edit, EM_CHARFROMPOS, 0, MAKELONG(10 + 3 * stop - 2, 2))), 6);
    EXPECT_EQ(LOWORD(SendMessageA(edit, EM_CHARFROMPOS, 0, MAKELONG(10 + 2 * stop + 2, 2))), 5);
}

TEST_F(EditLayout, TypingAndReplacingRelayOutTheText) {
    const int room = Width(font_, "mmmm mmmm") + 2;
    HWND edit = MakeEdit(room, "mmmm");
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 1);
    SendMessageA(edit, EM_SETSEL, 4, 4);
    SendMessageA(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(" mmmm mmmm"));
    EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 2);
    // The caret's line and the unselected rest of the selection's lines.
    EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 1);
    EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 10);
    SendMessageA(edit, EM_SETSEL, 2, 12);
    EXPECT_EQ(SendMessageA(edit, EM_LINELENGTH, static_cast<WPARAM>(-1), 0), 2 + 2);
}

}  // namespace
