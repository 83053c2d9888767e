// The combo box control: a list with the chosen item (or typed text) shown in the box.
#include "control_support.h"
#include "item_list.h"

#include <algorithm>
#include <cstring>

namespace pd::user {

namespace {

constexpr int kComboTextMargin = 3;

// The text in the box is not kept here: it is the window's own text, which painting and typing
// read back. A limit of 0 means no limit, and changing is set while the control itself sets the
// window text.
struct ComboBoxState {
    ItemList items;
    bool dropped = false;
    bool changing = false;
    size_t limit = 0;
    UINT itemHeight = kDefaultItemHeight;
};

// The two low style bits hold the kind: CBS_SIMPLE is 1, CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST is
// 3, the one kind without typing.
bool editable(HWND hwnd) {
    return (styleOf(hwnd) & 3) != CBS_DROPDOWNLIST;
}

// Copies the current item's text into the window, or empties it when nothing is selected. It must
// run after each change of the selection, since painting looks at the window text and not at the
// list.
void showSelection(HWND hwnd, ComboBoxState& state) {
    const int current = state.items.current();
    // SetWindowTextA comes back to comboBoxProc as WM_SETTEXT before it returns; the flag stops
    // that message from asking for a second repaint.
    state.changing = true;
    SetWindowTextA(hwnd, state.items.valid(current) ? state.items.at(current).text.c_str() : "");
    state.changing = false;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// For choices made by the user, which the parent is told about. Choices made by message, such as
// CB_SETCURSEL, call showSelection directly and send no notification.
void userSelect(HWND hwnd, ComboBoxState& state, int index) {
    if (!state.items.valid(index) || index == state.items.current()) {
        return;
    }
    state.items.selectOnly(index);
    showSelection(hwnd, state);
    notifyParent(hwnd, CBN_SELCHANGE);
    // With the list closed the choice is final at once. With it open, setDropped sends
    // CBN_SELENDOK when it closes.
    if (!state.dropped) {
        notifyParent(hwnd, CBN_SELENDOK);
    }
}

void setDropped(HWND hwnd, ComboBoxState& state, bool dropped) {
    if (state.dropped == dropped) {
        return;
    }
    if (dropped) {
        // Sent before the list counts as dropped, so the parent can still fill it in its handler.
        notifyParent(hwnd, CBN_DROPDOWN);
        state.dropped = true;
    } else {
        // Cleared before the notifications, so a handler that closes the list again meets the
        // early return above and they are not sent twice.
        state.dropped = false;
        notifyParent(hwnd, CBN_SELENDOK);
        notifyParent(hwnd, CBN_CLOSEUP);
    }
}

void paintComboBox(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(hdc, &r, controlBrush(hwnd, hdc, WM_CTLCOLOREDIT, COLOR_WINDOW));
    FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT text = r;
    text.left += kComboTextMargin;
    drawControlText(hdc, windowTextOf(hwnd), text, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                    GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK comboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ComboBoxState* state = trackState<ComboBoxState>(hwnd, message);
    if (!state) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    ItemList& items = state->items;
    // Several messages pass -1 for no item; the cast brings the wide WPARAM back to a negative
    // int.
    const int index = static_cast<int>(wParam);
    switch (message) {
    // CBS_SORT is read here only; changing the style later does not change how items are added.
    case WM_CREATE: items.setSorted((styleOf(hwnd) & CBS_SORT) != 0); return 0;
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        const std::string text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        const int at = message == CB_ADDSTRING ? items.add(text) : items.insert(index, text);
        return at == ItemList::kNone ? CB_ERR : at;
    }
    case CB_DELETESTRING: {
        // Asked before the removal, while index still names the item to be deleted.
        const bool wasCurrent = index == items.current();
        const int left = items.remove(index);
        if (left == ItemList::kNone) {
            return CB_ERR;
        }
        if (wasCurrent) {
            showSelection(hwnd, *state);
        }
        return left;
    }
    case CB_RESETCONTENT:
        items.clear();
        showSelection(hwnd, *state);
        return CB_OKAY;
    case CB_GETCOUNT: return items.count();
    case CB_GETCURSEL: return items.valid(items.current()) ? items.current() : CB_ERR;
    case CB_SETCURSEL:
        // A negative index clears the selection and still answers CB_ERR, as Windows does. An
        // index that the list refuses clears it as well, so a failed call does not leave the old
        // choice in the box.
        if (!items.selectOnly(index < 0 ? ItemList::kNone : index)) {
            items.selectOnly(ItemList::kNone);
            showSelection(hwnd, *state);
            return CB_ERR;
        }
        showSelection(hwnd, *state);
        return index < 0 ? CB_ERR : index;
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN: {
        if (!items.valid(index)) {
            return CB_ERR;
        }
        const std::string& text = items.at(index).text;
        if (message == CB_GETLBTEXT && lParam) {
            // Copies the terminator too but does not count it: "Red" writes 4 bytes and answers 3.
            // The message carries no buffer size, so the caller must provide room for
            // CB_GETLBTEXTLEN plus one.
            std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        }
        return static_cast<LRESULT>(text.size());
    }
    case CB_GETITEMDATA: return items.valid(index) ? static_cast<LRESULT>(items.at(index).data) : CB_ERR;
    case CB_SETITEMDATA:
        if (!items.valid(index)) {
            return CB_ERR;
        }
        items.at(index).data = static_cast<ULONG_PTR>(lParam);
        return CB_OKAY;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
        // The index is handed on as the search position. Only CB_FINDSTRINGEXACT asks for a match
        // of the whole text.
        const int found = items.find(index, lParam ? reinterpret_cast<LPCSTR>(lParam) : "", message == CB_FINDSTRINGEXACT);
        if (found != ItemList::kNone && message == CB_SELECTSTRING) {
            items.selectOnly(found);
            showSelection(hwnd, *state);
        }
        return found == ItemList::kNone ? CB_ERR : found;
    }
    case CB_SHOWDROPDOWN: setDropped(hwnd, *state, wParam != 0); return TRUE;
    case CB_GETDROPPEDSTATE: return state->dropped ? TRUE : FALSE;
    // The limit is applied to typed characters only; text already in the box, or set from an item,
    // is not cut.
    case CB_LIMITTEXT: state->limit = static_cast<size_t>(wParam); return TRUE;
    case CB_SETITEMHEIGHT: state->itemHeight = static_cast<UINT>(lParam); return 0;
    case CB_GETITEMHEIGHT: return state->itemHeight;
    // Reports the whole text as selected, start in the low word and end in the high word: "Red"
    // gives 0 and 3.
    case CB_GETEDITSEL: return MAKELONG(0, windowTextOf(hwnd).size());
    case CB_SETEDITSEL: return editable(hwnd) ? TRUE : CB_ERR;
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
        if (!state->changing) {
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return result;
    }
    // Typing works at the end of the text only: a character is appended, and backspace takes the
    // last one away.
    case WM_CHAR: {
        if (!editable(hwnd)) {
            return 0;
        }
        std::string text = windowTextOf(hwnd);
        const char c = static_cast<char>(wParam);
        if (c == '\b') {
            if (!text.empty()) {
                text.pop_back();
            }
        } else if (static_cast<unsigned char>(c) >= ' ' && (state->limit == 0 || text.size() < state->limit)) {
            // The test above compares as unsigned, since a character such as 0xE9 is negative in a
            // signed char and would be taken for a control character.
            text += c;
        } else {
            // Control characters and text beyond the limit change nothing, so the parent hears
            // nothing.
            return 0;
        }
        state->changing = true;
        SetWindowTextA(hwnd, text.c_str());
        state->changing = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        // Both notifications follow the change, so a handler that reads the window text gets the
        // new one.
        notifyParent(hwnd, CBN_EDITUPDATE);
        notifyParent(hwnd, CBN_EDITCHANGE);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_DOWN || wParam == VK_UP) {
            const int from = items.current();
            userSelect(hwnd, *state, std::clamp(from + (wParam == VK_DOWN ? 1 : -1), 0, items.count() - 1));
        } else if (wParam == VK_F4) {
            setDropped(hwnd, *state, !state->dropped);
        } else if (wParam == VK_RETURN || wParam == VK_ESCAPE) {
            setDropped(hwnd, *state, false);
        }
        return 0;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        setDropped(hwnd, *state, !state->dropped);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        notifyParent(hwnd, message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
        // CBN_KILLFOCUS goes out first; if the list was open, CBN_SELENDOK and CBN_CLOSEUP follow
        // it.
        if (message == WM_KILLFOCUS) {
            setDropped(hwnd, *state, false);
        }
        return 0;
    // Without DLGC_WANTARROWS a dialog would use the arrow keys to move the focus, and WM_KEYDOWN
    // would not see them.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    // paintComboBox fills the whole client area, so erasing it first is not needed.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paintComboBox(hwnd); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace pd::user
