// The static control: text, frames, images and owner-drawn areas.
#include "control_support.h"

namespace pd::user {

namespace {

// Paints a static control and answers its messages. The procedure fetches the per-window state
// first and leaves everything to DefWindowProcA without it. The type bits in the window style
// decide what WM_PAINT draws, and they are read afresh each time. The image handle is only
// borrowed: replacing it hands the old one back and frees nothing, so whoever set it must release
// it.
struct StaticState {
    HANDLE image = nullptr;
};

void paintStatic(HWND hwnd, const StaticState& state) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    // The type is one number in the low bits, not a set of flags, so it is compared whole, while
    // SS_CENTERIMAGE and SS_NOTIFY are tested as bits.
    const DWORD type = style & SS_TYPEMASK;
    switch (type) {
    case SS_OWNERDRAW: ownerDraw(hwnd, ODT_STATIC, 0, 0, hdc, r, 0); break;
    case SS_BLACKRECT: FillRect(hdc, &r, GetSysColorBrush(COLOR_3DDKSHADOW)); break;
    case SS_WHITERECT: FillRect(hdc, &r, GetSysColorBrush(COLOR_WINDOW)); break;
    case SS_ETCHEDHORZ: FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    // A frame draws its edge only: what lies inside belongs to the controls and painting
    // behind it.
    case SS_BLACKFRAME: FrameRect(hdc, &r, GetSysColorBrush(COLOR_3DDKSHADOW)); break;
    case SS_GRAYFRAME: FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITEFRAME: FrameRect(hdc, &r, GetSysColorBrush(COLOR_WINDOW)); break;
    case SS_ETCHEDFRAME: {
        // Two frames one pixel apart make the groove. In a 100 by 50 control the light one runs
        // from 1,1 to 100,50 and the dark one from 0,0 to 99,49, drawn last so it wins where they
        // cross.
        RECT inner{r.left + 1, r.top + 1, r.right, r.bottom};
        FrameRect(hdc, &inner, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        RECT outer{r.left, r.top, r.right - 1, r.bottom - 1};
        FrameRect(hdc, &outer, GetSysColorBrush(COLOR_BTNSHADOW));
        break;
    }
    case SS_BITMAP: {
        // Filled first, since the bitmap may be smaller than the control.
        FillRect(hdc, &r, controlBrush(hwnd, hdc, WM_CTLCOLORSTATIC, COLOR_BTNFACE));
        if (state.image) {
            HDC source = CreateCompatibleDC(hdc);
            HGDIOBJ old = SelectObject(source, state.image);
            // Zeroed so that a handle GetObjectA cannot describe copies an area of 0 by 0.
            BITMAP info = {};
            GetObjectA(state.image, sizeof info, &info);
            BitBlt(hdc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
            // The image must be taken out of the DC before that is deleted, as it lives on and
            // will be selected again at the next paint.
            SelectObject(source, old);
            DeleteDC(source);
        }
        break;
    }
    default: {
        FillRect(hdc, &r, controlBrush(hwnd, hdc, WM_CTLCOLORSTATIC, COLOR_BTNFACE));
        UINT format = DT_WORDBREAK;
        if (type == SS_CENTER) {
            format = DT_CENTER | DT_WORDBREAK;
        } else if (type == SS_RIGHT) {
            format = DT_RIGHT | DT_WORDBREAK;
        } else if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) {
            format = DT_SINGLELINE;
        }
        if (style & SS_CENTERIMAGE) {
            // DT_VCENTER works only with DT_SINGLELINE, so wrapping is dropped; the horizontal
            // alignment stays.
            format = (format & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
        }
        drawControlText(hdc, windowTextOf(hwnd), r, format,
                        GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
        break;
    }
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK staticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    StaticState* state = trackState<StaticState>(hwnd, message);
    if (!state) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    switch (message) {
    case STM_SETIMAGE:
    case STM_SETICON: {
        HANDLE old = state->image;
        // STM_SETICON carries the handle in wParam, STM_SETIMAGE in lParam.
        state->image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
        InvalidateRect(hwnd, nullptr, TRUE);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: return reinterpret_cast<LRESULT>(state->image);
    // Without SS_NOTIFY the mouse passes through to the window beneath, so a label does not
    // swallow clicks.
    case WM_NCHITTEST: return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (style & SS_NOTIFY) {
            notifyParent(hwnd, message == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
        }
        return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETTEXT:
    // Both the text and the enabled state alter what is painted.
    case WM_ENABLE: return defaultAndRepaint(hwnd, message, wParam, lParam);
    // Erasing would wipe the inside of the frame types, which paint only their edge.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paintStatic(hwnd, *state); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace pd::user
