// The edit control: one or more lines of text with a selection.
#include "control_support.h"

#include <win32/edit_control.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace pd::user {

namespace {

// Implements an edit control as a window procedure over the window's own text; the selection,
// limit, font, margins and a cached layout live in EditState. Typing, deleting and EM_REPLACESEL
// all go through replaceSelection and setText, which write the complete new text back with
// SetWindowTextA. The resulting WM_SETTEXT raises the generation, and the next paint or question
// about lines and positions makes layoutOf lay the text out again. Positions, lengths and the
// limit count bytes of the narrow text, not characters.
constexpr size_t kDefaultLimit = 30000;
// Pixels: the initial side margins, the top inset of a single-line layout and the inset of its
// painted text.
constexpr int kMargin = 2;
constexpr int kTabColumns = 8;  // a tab stop every eight average characters

// One displayed line: its first character, the characters shown (without the line break)
// and where the next line starts.
struct EditLine {
    // For "ab\\r\\ncd" the first line has start 0, length 2 and next 4. At a wrap next equals
    // start + length, as there is no break to skip.
    size_t start = 0;
    size_t length = 0;
    size_t next = 0;
    int width = 0;  // pixels from the formatting rectangle's left to the line's end
};

// The text as laid out in the formatting rectangle with the control's font.
struct EditLayout {
    std::vector<EditLine> lines;
    // Holds one entry more than the text has bytes, for the position at the text's end. All bytes
    // of a multi-byte character share one x, which characterAt relies on.
    std::vector<int> x;  // per byte: its character's x from the formatting rectangle's left
    // At least 1, because characterAt divides by it.
    int lineHeight = 1;
    RECT format{};
};

struct EditState {
    // selStart may be greater than selEnd, since EM_SETSEL stores both as given; code that needs
    // an ordered range takes the minimum and maximum.
    size_t selStart = 0;
    size_t selEnd = 0;
    size_t limit = kDefaultLimit;
    bool changing = false;  // our own WM_SETTEXT
    HFONT font = nullptr;
    int leftMargin = kMargin;
    int rightMargin = kMargin;
    // The layout is remade when the text, font or margins changed or the size or style differs.
    unsigned generation = 1;
    // Differs from the initial generation, so the first request computes a layout.
    unsigned laidOutGeneration = 0;
    LONG laidOutWidth = -1;
    DWORD laidOutStyle = 0;
    EditLayout layout;
};

bool breaksLine(char c) {
    return c == '\r' || c == '\n';
}

// Bytes of the character that starts at the index in the ANSI code page.
size_t characterBytes(const std::string& text, size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t n = 1;
    if (GetACP() == CP_UTF8) {
        // In UTF-8 the lead byte gives the length: 0xE2 starts a character of 3 bytes. A stray
        // continuation byte counts as one, so a scan still moves on.
        n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    } else if (IsDBCSLeadByte(lead)) {
        n = 2;
    }
    // A character cut off at the text's end is limited to the bytes that are there, so callers do
    // not read beyond the text.
    return std::min(n, text.size() - i);
}

// Lays the text out as the control shows it: lines end at CR LF (or a lone CR or LF); a
// multi-line control without horizontal scrolling wraps after the last blank that fits, or
// between characters in a word wider than the line; blanks at a wrap stay on their line.
EditLayout layoutText(HWND hwnd, const EditState& state, const std::string& text) {
    EditLayout out;
    RECT client{};
    GetClientRect(hwnd, &client);
    const DWORD style = styleOf(hwnd);
    const bool multiLine = (style & ES_MULTILINE) != 0;
    // The right edge is held at or beyond the left one, so wide margins in a narrow window give an
    // empty rectangle and not an inverted one.
    out.format = {client.left + state.leftMargin, multiLine ? client.top : client.top + kMargin,
                  std::max(client.left + state.leftMargin, client.right - state.rightMargin), client.bottom};
    const bool wraps = multiLine && !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
    const int wrapWidth = std::max(1, static_cast<int>(out.format.right - out.format.left));

    HDC dc = GetDC(hwnd);
    // The layout has to be measured with the font that paintEdit draws with, or positions and
    // painted text would drift apart. The old font is put back before the DC is released.
    HGDIOBJ oldFont = state.font ? SelectObject(dc, state.font) : nullptr;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    out.lineHeight = std::max(1, static_cast<int>(tm.tmHeight));
    const int tabStep = kTabColumns * std::max(1, static_cast<int>(tm.tmAveCharWidth));
    // Each character's advance; a tab's depends on where it stands.
    std::vector<int> advance(text.size(), 0);
    // Only the first byte of a character gets the advance; its trailing bytes, tabs and line
    // breaks keep 0.
    for (size_t i = 0; i < text.size();) {
        const size_t n = characterBytes(text, i);
        if (text[i] != '\t' && !breaksLine(text[i])) {
            SIZE size{};
            GetTextExtentPoint32A(dc, text.data() + i, static_cast<int>(n), &size);
            advance[i] = size.cx;
        }
        i += n;
    }
    if (oldFont) {
        SelectObject(dc, oldFont);
    }
    ReleaseDC(hwnd, dc);

    out.x.assign(text.size() + 1, 0);
    size_t pos = 0;
    for (;;) {
        int x = 0;
        size_t end = pos;
        size_t wrapAt = std::string::npos;  // after the last blank, where a wrapped line ends
        int wrapX = 0;
        bool wrapped = false;
        while (end < text.size() && (!multiLine || !breaksLine(text[end]))) {
            const size_t n = characterBytes(text, end);
            const bool tab = text[end] == '\t';
            // A tab runs to the next stop: with a step of 56 and x = 60 its width is (1 + 1) * 56
            // - 60 = 52, ending at 112. Exactly on a stop it takes a full step.
            const int width = tab ? (x / tabStep + 1) * tabStep - x : advance[end];
            const bool blank = tab || text[end] == ' ';
            // Blanks are not tested and may run past the edge. Requiring end > pos puts at least
            // one character on each line, without which a character wider than the line would loop
            // forever.
            if (wraps && !blank && x + width > wrapWidth && end > pos) {
                wrapped = true;
                // Goes back to just after the last blank. With 10-pixel characters and a width of
                // 40, "ab cd" overflows at "d", so the first line becomes "ab " with width 30 and
                // the second "cd". The x values already written for "c" are overwritten by the
                // next line.
                if (wrapAt != std::string::npos) {
                    end = wrapAt;
                    x = wrapX;
                }
                break;
            }
            for (size_t k = 0; k < n; ++k) {
                out.x[end + k] = x;
            }
            x += width;
            end += n;
            if (blank) {
                wrapAt = end;
                wrapX = x;
            }
        }
        size_t next = end;
        if (!wrapped && next < text.size()) {
            // CR LF is skipped as one break of two bytes, a lone CR or LF as one byte.
            next += text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 2 : 1;
        }
        out.lines.push_back(EditLine{pos, end - pos, next, x});
        // Gives the line break, or the text's end, the x of the line's end. After a wrap this byte
        // belongs to the next line, which sets it itself.
        if (!wrapped) {
            out.x[end] = x;
        }
        // Stops only at a line that reached the text's end without a break, so there is always at
        // least one line: an empty text gives one empty line, and "a\\r\\n" gives two lines.
        if (!wrapped && end >= text.size()) {
            break;
        }
        pos = next;  // after a wrap, or after a break (a break that ends the text opens an empty line)
    }
    return out;
}

// Returns the cached layout, remade when it is stale. The reference points into the state, so its
// contents change with the next remake.
const EditLayout& layoutOf(HWND hwnd, EditState& state) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const DWORD style = styleOf(hwnd);
    if (state.laidOutGeneration != state.generation || state.laidOutWidth != client.right - client.left ||
        state.laidOutStyle != style) {
        state.layout = layoutText(hwnd, state, windowTextOf(hwnd));
        state.laidOutGeneration = state.generation;
        state.laidOutWidth = client.right - client.left;
        state.laidOutStyle = style;
    }
    return state.layout;
}

// The line that holds the character index (an index in a line break belongs to its line; the
// text's end to the last line).
size_t lineOf(const EditLayout& layout, size_t index) {
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        // The last line takes any index not found earlier, including ones beyond the text.
        if (index < layout.lines[i].next || i + 1 == layout.lines.size()) {
            return i;
        }
    }
    return 0;
}

POINT positionOf(const EditLayout& layout, size_t index) {
    const size_t row = lineOf(layout, index);
    const EditLine& line = layout.lines[row];
    // An index inside a line break is moved back to the line's end, so both bytes of a CR LF give
    // the same point.
    const size_t at = std::min(index, line.start + line.length);
    const int x = at >= line.start + line.length ? line.width : layout.x[at];
    return POINT{layout.format.left + x, layout.format.top + static_cast<LONG>(row) * layout.lineHeight};
}

// The character boundary nearest to the point, and its line.
std::pair<size_t, size_t> characterAt(const EditLayout& layout, int x, int y) {
    const int dy = y - layout.format.top;
    // Points above the text count as the first row and points below it as the last.
    const int row = dy < 0 ? 0 : std::min(dy / layout.lineHeight, static_cast<int>(layout.lines.size()) - 1);
    const EditLine& line = layout.lines[static_cast<size_t>(row)];
    const int rel = x - layout.format.left;
    size_t i = line.start;
    const size_t end = line.start + line.length;
    while (i < end) {
        size_t n = 1;
        while (i + n < end && layout.x[i + n] == layout.x[i]) {
            ++n;  // the trailing bytes of a multi-byte character
        }
        const int right = i + n < end ? layout.x[i + n] : line.width;
        // The character's middle decides: for one spanning 10 to 20, x = 14 gives the boundary
        // before it and x = 15 the one after.
        if (rel < (layout.x[i] + right) / 2) {
            return {i, static_cast<size_t>(row)};
        }
        i += n;
    }
    return {end, static_cast<size_t>(row)};
}

// Changes the text on the control's own behalf. The changing flag keeps the WM_SETTEXT handler
// from resetting the selection and notifying, so the parent hears of the change once, after the
// caret is in its final place.
void setText(HWND hwnd, EditState& state, const std::string& text, size_t caret) {
    state.changing = true;
    SetWindowTextA(hwnd, text.c_str());
    state.changing = false;
    state.selStart = state.selEnd = std::min(caret, text.size());
    InvalidateRect(hwnd, nullptr, TRUE);
    notifyParent(hwnd, EN_UPDATE);
    notifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection with the text as typing does; false when the limit refuses it.
bool replaceSelection(HWND hwnd, EditState& state, std::string insert) {
    std::string text = windowTextOf(hwnd);
    // Ordered and clamped to the current text, so a reversed selection works and the replace below
    // stays in range.
    const size_t from = std::min({state.selStart, state.selEnd, text.size()});
    const size_t to = std::min(std::max(state.selStart, state.selEnd), text.size());
    const DWORD style = styleOf(hwnd);
    if (style & ES_UPPERCASE) {
        // Taking unsigned char matters: toupper is undefined for the negative values that bytes
        // above 0x7F can have as plain char.
        std::transform(insert.begin(), insert.end(), insert.begin(), [](unsigned char c) { return std::toupper(c); });
    } else if (style & ES_LOWERCASE) {
        std::transform(insert.begin(), insert.end(), insert.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    // The limit applies to the resulting size: 10 bytes with 4 selected and 5 inserted make 11,
    // which a limit of 10 refuses, leaving text and selection unchanged.
    const size_t length = text.size() - (to - from) + insert.size();
    if (length > state.limit) {
        notifyParent(hwnd, EN_MAXTEXT);
        return false;
    }
    text.replace(from, to - from, insert);
    setText(hwnd, state, text, from + insert.size());
    return true;
}

// The read-only and digits-only rules are applied here, to typed characters; EM_REPLACESEL goes
// straight to replaceSelection and is not held to them.
void typeCharacter(HWND hwnd, EditState& state, char c) {
    const DWORD style = styleOf(hwnd);
    if (style & ES_READONLY) {
        return;
    }
    // Handled before the control-character and ES_NUMBER tests below, which would otherwise drop
    // it. With a selection, Backspace removes just that.
    if (c == '\b') {
        if (state.selStart == state.selEnd && state.selStart > 0) {
            --state.selStart;
        }
        replaceSelection(hwnd, state, "");
        return;
    }
    if (c == '\r') {
        if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) {
            replaceSelection(hwnd, state, "\r\n");
        }
        return;
    }
    // Drops the remaining control characters, Tab included, and non-digits in a number field.
    if (static_cast<unsigned char>(c) < ' ' || ((style & ES_NUMBER) && (c < '0' || c > '9'))) {
        return;
    }
    replaceSelection(hwnd, state, std::string(1, c));
}

void paintEdit(HWND hwnd, EditState& state) {
    const EditLayout& layout = layoutOf(hwnd, state);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    const DWORD style = styleOf(hwnd);
    const bool readOnly = (style & ES_READONLY) || !IsWindowEnabled(hwnd);
    FillRect(hdc, &r, controlBrush(hwnd, hdc, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                   readOnly ? COLOR_BTNFACE : COLOR_WINDOW));
    std::string text = windowTextOf(hwnd);
    if (style & ES_PASSWORD) {
        // The mask has as many bytes as the text, so offsets taken from the layout stay valid.
        text.assign(text.size(), '*');
    }
    HGDIOBJ oldFont = state.font ? SelectObject(hdc, state.font) : nullptr;
    if (style & ES_MULTILINE) {
        // Each line where the layout puts it, the text between tabs at its characters' places.
        SetBkMode(hdc, TRANSPARENT);
        SetTextColor(hdc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        for (size_t row = 0; row < layout.lines.size(); ++row) {
            const EditLine& line = layout.lines[row];
            const int y = layout.format.top + static_cast<int>(row) * layout.lineHeight;
            // Rows run downwards, so the remaining ones are out of view too.
            if (y >= r.bottom) {
                break;
            }
            const size_t end = line.start + line.length;
            for (size_t at = line.start; at < end;) {
                size_t run = at;
                // Tabs are not drawn; each piece between them starts at the x the layout gave it,
                // which keeps columns aligned.
                while (run < end && text[run] != '\t') {
                    ++run;
                }
                if (run > at) {
                    TextOutA(hdc, layout.format.left + layout.x[at], y, text.data() + at, static_cast<int>(run - at));
                }
                at = run + 1;
            }
        }
    } else {
        InflateRect(&r, -kMargin, -kMargin);
        UINT format = DT_SINGLELINE;
        format |= (style & ES_CENTER) ? DT_CENTER : (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
        drawControlText(hdc, text, r, format, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    }
    if (oldFont) {
        SelectObject(hdc, oldFont);
    }
    EndPaint(hwnd, &ps);
}

// Clamps a position from a message: with 10 bytes of text, both -1 and 25 become 10.
size_t position(LPARAM value, size_t length) {
    return value < 0 ? length : std::min(static_cast<size_t>(value), length);
}

}  // namespace

LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    EditState* state = trackState<EditState>(hwnd, message);
    if (!state) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
        // Raised for every text change, the control's own included, because the cached layout
        // describes the old text.
        ++state->generation;
        if (!state->changing) {
            state->selStart = state->selEnd = 0;
            InvalidateRect(hwnd, nullptr, TRUE);
            notifyParent(hwnd, EN_UPDATE);
            notifyParent(hwnd, EN_CHANGE);
        }
        return result;
    }
    case WM_CHAR: typeCharacter(hwnd, *state, static_cast<char>(wParam)); return 0;
    case WM_KEYDOWN: {
        const size_t length = windowTextOf(hwnd).size();
        switch (wParam) {
        case VK_DELETE:
            if (!(styleOf(hwnd) & ES_READONLY)) {
                // Without a selection, extends one over the next byte so that replaceSelection has
                // something to delete; at the text's end there is nothing to extend.
                if (state->selStart == state->selEnd && state->selEnd < length) {
                    ++state->selEnd;
                }
                replaceSelection(hwnd, *state, "");
            }
            break;
        case VK_LEFT: state->selStart = state->selEnd = state->selStart > 0 ? state->selStart - 1 : 0; break;
        case VK_RIGHT: state->selStart = state->selEnd = std::min(state->selEnd + 1, length); break;
        case VK_HOME: state->selStart = state->selEnd = 0; break;
        case VK_END: state->selStart = state->selEnd = length; break;
        default: break;
        }
        return 0;
    }
    case EM_GETSEL: {
        if (wParam) {
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(state->selStart);
        }
        if (lParam) {
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(state->selEnd);
        }
        return MAKELONG(state->selStart, state->selEnd);
    }
    case EM_SETSEL: {
        const size_t length = windowTextOf(hwnd).size();
        // Passing through int turns 0xFFFFFFFF into -1 even where WPARAM is 64 bits wide.
        const auto start = static_cast<LPARAM>(static_cast<int>(wParam));
        if (start < 0) {
            state->selStart = state->selEnd;  // -1 removes the selection
        } else {
            state->selStart = position(start, length);
            // An end of -1 means the text's end, so start 0 with end -1 selects everything.
            state->selEnd = position(static_cast<int>(lParam), length);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_REPLACESEL: replaceSelection(hwnd, *state, lParam ? reinterpret_cast<LPCSTR>(lParam) : ""); return 0;
    // Zero restores the default limit. The limit is checked when the selection is replaced, so
    // existing text is not cut.
    case EM_LIMITTEXT: state->limit = wParam ? static_cast<size_t>(wParam) : kDefaultLimit; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(state->limit);
    case EM_SETREADONLY: {
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        SetWindowLongA(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case WM_SETFONT:
        state->font = reinterpret_cast<HFONT>(wParam);
        ++state->generation;
        if (LOWORD(lParam)) {
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(state->font);
    case EM_SETMARGINS: {
        int left = static_cast<short>(LOWORD(lParam));
        int right = static_cast<short>(HIWORD(lParam));
        // Both margins are then set whatever lParam says: an average character width of 7 gives 7
        // / 3 = 2 pixels each.
        if (wParam == EC_USEFONTINFO) {
            // A third of the font's average character, as the control picks for a font.
            HDC dc = GetDC(hwnd);
            HGDIOBJ old = state->font ? SelectObject(dc, state->font) : nullptr;
            TEXTMETRICA tm{};
            GetTextMetricsA(dc, &tm);
            if (old) {
                SelectObject(dc, old);
            }
            ReleaseDC(hwnd, dc);
            left = right = static_cast<int>(tm.tmAveCharWidth) / 3;
            wParam = EC_LEFTMARGIN | EC_RIGHTMARGIN;
        }
        if (wParam & EC_LEFTMARGIN) {
            state->leftMargin = std::max(0, left);
        }
        if (wParam & EC_RIGHTMARGIN) {
            state->rightMargin = std::max(0, right);
        }
        // Margins change the wrap width and the formatting rectangle, so the layout has to be
        // remade.
        ++state->generation;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_GETMARGINS: return MAKELONG(state->leftMargin, state->rightMargin);
    case EM_GETRECT:
        if (lParam) {
            *reinterpret_cast<RECT*>(lParam) = layoutOf(hwnd, *state).format;
        }
        return 0;
    case EM_GETLINECOUNT: return static_cast<LRESULT>(layoutOf(hwnd, *state).lines.size());
    case EM_LINEINDEX: {
        const EditLayout& layout = layoutOf(hwnd, *state);
        const int asked = static_cast<int>(wParam);
        // -1 asks for the line holding the selection's end. Lower values and rows past the last
        // line return -1.
        const size_t row = asked == -1 ? lineOf(layout, state->selEnd) : static_cast<size_t>(asked);
        return asked < -1 || row >= layout.lines.size() ? -1 : static_cast<LRESULT>(layout.lines[row].start);
    }
    case EM_LINEFROMCHAR: {
        const EditLayout& layout = layoutOf(hwnd, *state);
        const int asked = static_cast<int>(wParam);
        const size_t index = asked < 0 ? std::min(state->selStart, state->selEnd) : static_cast<size_t>(asked);
        return static_cast<LRESULT>(lineOf(layout, index));
    }
    case EM_LINELENGTH: {
        const EditLayout& layout = layoutOf(hwnd, *state);
        const int asked = static_cast<int>(wParam);
        if (asked < 0) {
            // The characters of the selection's lines that are not selected.
            const size_t lo = std::min(state->selStart, state->selEnd);
            const size_t hi = std::max(state->selStart, state->selEnd);
            const EditLine& first = layout.lines[lineOf(layout, lo)];
            const EditLine& last = layout.lines[lineOf(layout, hi)];
            const size_t lastEnd = last.start + last.length;
            // Adds what stands before the selection on its first line and after it on its last:
            // selecting bytes 2 to 4 of a 5-byte line gives 2 + 1 = 3.
            return static_cast<LRESULT>((lo > first.start ? lo - first.start : 0) + (lastEnd > hi ? lastEnd - hi : 0));
        }
        // layout.x has one more entry than the text has bytes, so the index of the text's end is
        // still accepted.
        if (static_cast<size_t>(asked) >= layout.x.size()) {
            return 0;
        }
        return static_cast<LRESULT>(layout.lines[lineOf(layout, static_cast<size_t>(asked))].length);
    }
    case EM_GETLINE: {
        const EditLayout& layout = layoutOf(hwnd, *state);
        // A single-line control ignores the requested line number and gives its only line.
        const size_t row = (styleOf(hwnd) & ES_MULTILINE) ? static_cast<size_t>(wParam) : 0;
        if (!lParam || row >= layout.lines.size()) {
            return 0;
        }
        // The buffer's first word gives its size; the line is copied without a terminator.
        auto* buffer = reinterpret_cast<char*>(lParam);
        WORD room = 0;
        // Must be read before the copy below, which overwrites the same bytes. memcpy also avoids
        // relying on the buffer's alignment.
        std::memcpy(&room, buffer, sizeof room);
        const EditLine& line = layout.lines[row];
        const std::string text = windowTextOf(hwnd);
        const size_t n = std::min<size_t>(line.length, room);
        std::memcpy(buffer, text.data() + line.start, n);
        return static_cast<LRESULT>(n);
    }
    case EM_POSFROMCHAR: {
        const EditLayout& layout = layoutOf(hwnd, *state);
        if (wParam >= layout.x.size()) {
            return -1;  // past the text's end
        }
        const POINT p = positionOf(layout, static_cast<size_t>(wParam));
        return MAKELONG(static_cast<WORD>(static_cast<short>(p.x)), static_cast<WORD>(static_cast<short>(p.y)));
    }
    case EM_CHARFROMPOS: {
        const EditLayout& layout = layoutOf(hwnd, *state);
        // The coordinates are signed words, so points left of or above the client area arrive as
        // negative numbers.
        const auto [index, row] =
            characterAt(layout, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return MAKELONG(static_cast<WORD>(index), static_cast<WORD>(row));
    }
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        // A multi-line control takes every key, so IsDialogMessageA leaves Enter, Escape and Tab
        // to it; in a single-line one they still work the dialog.
        return (styleOf(hwnd) & ES_MULTILINE) ? code | DLGC_WANTALLKEYS : code;
    }
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: notifyParent(hwnd, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS); return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    // paintEdit fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paintEdit(hwnd, *state); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace pd::user
