// The button control: push buttons, check boxes, radio buttons and group boxes.
#include "control_support.h"

namespace pd::user {

namespace {

constexpr int kBoxSize = 13;
constexpr int kBoxGap = 4;

struct ButtonState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool focused = false;
    HANDLE image = nullptr;
};

// Reads the style afresh on each call, so a type changed through BM_SETSTYLE counts from the next
// message on.
UINT typeOf(HWND hwnd) {
    return static_cast<UINT>(GetWindowLongA(hwnd, GWL_STYLE)) & BS_TYPEMASK;
}

bool isRadio(UINT type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// An automatic radio button unchecks the automatic radio buttons of its group.
void checkInGroup(HWND button) {
    HWND parent = GetParent(button);
    if (!parent) {
        return;
    }
    // The group runs from the last sibling with WS_GROUP at or before the button to the next one.
    const std::vector<HWND> siblings = childrenInCreationOrder(parent);
    size_t at = 0;
    while (at < siblings.size() && siblings[at] != button) {
        ++at;
    }
    // Walks back to the start of the group, or to the first sibling if none has WS_GROUP. With A
    // (WS_GROUP), B, C, D (WS_GROUP) and button C, first goes from 2 to 0; the loop below then
    // unchecks A and B and stops at D.
    size_t first = at;
    while (first > 0 && !(GetWindowLongA(siblings[first], GWL_STYLE) & WS_GROUP)) {
        --first;
    }
    for (size_t i = first; i < siblings.size(); ++i) {
        // The group's first member normally carries WS_GROUP itself, so only a later one ends the
        // group.
        if (i > first && (GetWindowLongA(siblings[i], GWL_STYLE) & WS_GROUP)) {
            break;
        }
        // The message cannot come back here without end: BM_SETCHECK calls checkInGroup for
        // BST_CHECKED only, and this sends BST_UNCHECKED.
        if (siblings[i] != button && typeOf(siblings[i]) == BS_AUTORADIOBUTTON) {
            SendMessageA(siblings[i], BM_SETCHECK, BST_UNCHECKED, 0);
        }
    }
}

// Shared by the mouse, the space key and BM_CLICK. Types without an automatic state keep their
// check; their parent has to set it when it gets BN_CLICKED.
void click(HWND hwnd, ButtonState& state) {
    switch (typeOf(hwnd)) {
    case BS_AUTOCHECKBOX: state.check = state.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Goes round unchecked (0), checked (1), indeterminate (2) and back to 0.
    case BS_AUTO3STATE: state.check = (state.check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
        state.check = BST_CHECKED;
        checkInGroup(hwnd);
        break;
    default: break;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    // Comes after the state change, so a parent that asks for BM_GETCHECK in its handler gets the
    // new value.
    notifyParent(hwnd, BN_CLICKED);
}

void paintButton(HWND hwnd, const ButtonState& state) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    const UINT type = typeOf(hwnd);
    // The owner draws everything here, so neither background nor text is painted, but EndPaint
    // must still run before the early return.
    if (type == BS_OWNERDRAW) {
        UINT itemState = state.pushed ? ODS_SELECTED : 0;
        itemState |= state.focused ? ODS_FOCUS : 0;
        itemState |= IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED;
        ownerDraw(hwnd, ODT_BUTTON, 0, itemState, hdc, r, 0);
        EndPaint(hwnd, &ps);
        return;
    }
    FillRect(hdc, &r, controlBrush(hwnd, hdc, WM_CTLCOLORBTN, COLOR_BTNFACE));
    const COLORREF textColour = GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    const std::string text = windowTextOf(hwnd);
    if (type == BS_GROUPBOX) {
        // The frame starts 6 pixels down, so its top edge runs behind the 14 pixel high caption
        // instead of above it.
        RECT frame = r;
        frame.top += 6;
        FrameRect(hdc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
        drawControlText(hdc, text, RECT{r.left + 8, r.top, r.right, r.top + 14}, DT_LEFT | DT_SINGLELINE, textColour);
    } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_USERBUTTON) {
        FrameRect(hdc, &r, GetSysColorBrush(state.pushed ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW));
        drawControlText(hdc, text, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, textColour);
    } else {
        // Centres the box: in a client area 25 high, top is (25 - 13) / 2 = 6 and the box covers
        // rows 6 to 18.
        const int top = (r.bottom - kBoxSize) / 2;
        RECT box{r.left, top, r.left + kBoxSize, top + kBoxSize};
        FillRect(hdc, &box, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(hdc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
        // The mark is the box shrunk by 3 on each side, 7 by 7 pixels. Grey stands for the
        // indeterminate state, the window text colour for checked.
        if (state.check != BST_UNCHECKED) {
            RECT mark = box;
            InflateRect(&mark, -3, -3);
            FillRect(hdc, &mark, GetSysColorBrush(state.check == BST_CHECKED ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        }
        drawControlText(hdc, text, RECT{box.right + kBoxGap, r.top, r.right, r.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE,
                        textColour);
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK buttonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ButtonState* state = trackState<ButtonState>(hwnd, message);
    if (!state) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case BM_GETCHECK: return state->check;
    case BM_SETCHECK:
        // Keeps the two low bits only, so the value cannot run into the BST_PUSHED and BST_FOCUS
        // bits that BM_GETSTATE adds.
        state->check = static_cast<UINT>(wParam) & 3;
        if (state->check == BST_CHECKED && typeOf(hwnd) == BS_AUTORADIOBUTTON) {
            checkInGroup(hwnd);
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_GETSTATE:
        // The parts use separate bits: a checked button (1) that is pushed (4) and has the focus
        // (8) answers 13.
        return state->check | (state->pushed ? BST_PUSHED : 0) | (state->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
        state->pushed = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case BM_SETSTYLE: {
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        // Swaps the type bits only; WS_GROUP, BS_NOTIFY and the other style bits stay as they
        // were.
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>((style & ~BS_TYPEMASK) | (wParam & BS_TYPEMASK)));
        if (lParam) {
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    }
    case BM_CLICK:
        if (IsWindowEnabled(hwnd)) {
            click(hwnd, *state);
        }
        return 0;
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(state->image);
    case BM_SETIMAGE: {
        HANDLE old = state->image;
        state->image = reinterpret_cast<HANDLE>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    // Tells the dialog code what kind of button this is, so that it can move the default button
    // and handle radio groups.
    case WM_GETDLGCODE: {
        const UINT type = typeOf(hwnd);
        if (type == BS_DEFPUSHBUTTON) {
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        }
        if (type == BS_PUSHBUTTON) {
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        }
        return isRadio(type) ? DLGC_BUTTON | DLGC_RADIOBUTTON : DLGC_BUTTON;
    }
    // A fast second press arrives as a double click and must count as a press too. The capture
    // brings the button-up message here even when the mouse has left the window.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetCapture(hwnd);
        SetFocus(hwnd);
        state->pushed = true;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_LBUTTONUP:
        // A release counts only if the press began on this button. pushed is cleared before click,
        // so the parent's BN_CLICKED handler already sees the button up.
        if (state->pushed) {
            state->pushed = false;
            ReleaseCapture();
            RECT r;
            GetClientRect(hwnd, &r);
            // The coordinates are signed: with the mouse captured, a release 5 pixels left of the
            // button arrives as 0xFFFB and must be read as -5, not 65531.
            const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (PtInRect(&r, p)) {
                click(hwnd, *state);
            } else {
                // Let go outside: no click, but the button must be drawn raised again. The other
                // branch needs no repaint, as click asks for one.
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            click(hwnd, *state);
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        state->focused = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        // The focus notifications go out only to parents that asked for them with BS_NOTIFY;
        // BN_CLICKED is sent regardless.
        if (GetWindowLongA(hwnd, GWL_STYLE) & BS_NOTIFY) {
            notifyParent(hwnd, state->focused ? BN_SETFOCUS : BN_KILLFOCUS);
        }
        return 0;
    case WM_SETTEXT:
    case WM_ENABLE: return defaultAndRepaint(hwnd, message, wParam, lParam);
    // Claims the background is erased, as paintButton fills the client area itself or leaves it to
    // the owner; erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paintButton(hwnd, *state); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace pd::user
