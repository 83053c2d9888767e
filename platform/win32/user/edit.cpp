// The edit control: one or more lines of text with a selection.
#include "control_support.h"

#include <algorithm>

namespace pd::user {

namespace {

constexpr size_t kDefaultLimit = 30000;
constexpr int kMargin = 2;

struct EditState {
    size_t selStart = 0;
    size_t selEnd = 0;
    size_t limit = kDefaultLimit;
    bool changing = false;  // our own WM_SETTEXT
};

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
    const size_t from = std::min({state.selStart, state.selEnd, text.size()});
    const size_t to = std::min(std::max(state.selStart, state.selEnd), text.size());
    const DWORD style = styleOf(hwnd);
    if (style & ES_UPPERCASE) {
        std::transform(insert.begin(), insert.end(), insert.begin(), [](unsigned char c) { return std::toupper(c); });
    } else if (style & ES_LOWERCASE) {
        std::transform(insert.begin(), insert.end(), insert.begin(), [](unsigned char c) { return std::tolower(c); });
    }
    const size_t length = text.size() - (to - from) + insert.size();
    if (length > state.limit) {
        notifyParent(hwnd, EN_MAXTEXT);
        return false;
    }
    text.replace(from, to - from, insert);
    setText(hwnd, state, text, from + insert.size());
    return true;
}

void typeCharacter(HWND hwnd, EditState& state, char c) {
    const DWORD style = styleOf(hwnd);
    if (style & ES_READONLY) {
        return;
    }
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
    if (static_cast<unsigned char>(c) < ' ' || ((style & ES_NUMBER) && (c < '0' || c > '9'))) {
        return;
    }
    replaceSelection(hwnd, state, std::string(1, c));
}

void paintEdit(HWND hwnd) {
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
        text.assign(text.size(), '*');
    }
    InflateRect(&r, -kMargin, -kMargin);
    UINT format = (style & ES_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    format |= (style & ES_CENTER) ? DT_CENTER : (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
    drawControlText(hdc, text, r, format, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    EndPaint(hwnd, &ps);
}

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
        const auto start = static_cast<LPARAM>(static_cast<int>(wParam));
        if (start < 0) {
            state->selStart = state->selEnd;  // -1 removes the selection
        } else {
            state->selStart = position(start, length);
            state->selEnd = position(static_cast<int>(lParam), length);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case EM_REPLACESEL: replaceSelection(hwnd, *state, lParam ? reinterpret_cast<LPCSTR>(lParam) : ""); return 0;
    case EM_LIMITTEXT: state->limit = wParam ? static_cast<size_t>(wParam) : kDefaultLimit; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(state->limit);
    case EM_SETREADONLY: {
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        SetWindowLongA(hwnd, GWL_STYLE, wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case EM_GETLINECOUNT: {
        const std::string text = windowTextOf(hwnd);
        return 1 + std::count(text.begin(), text.end(), '\n');
    }
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        return (styleOf(hwnd) & ES_MULTILINE) ? code | DLGC_WANTALLKEYS : code;
    }
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: notifyParent(hwnd, message == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS); return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paintEdit(hwnd); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace pd::user
