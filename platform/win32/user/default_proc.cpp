// The default window procedure.
#include "text_convert.h"
#include "window_table.h"

#include <algorithm>
#include <cstring>

namespace pd::user {
// Answers the window messages that a window's own procedure passes on, in a narrow and a wide
// entry point. The wide one converts only the three text messages and hands everything else to the
// narrow one, so both work on the same stored narrow text. Icons are kept as window properties.
// Some defaults send further messages through the window's own procedure: SC_CLOSE leads to
// WM_CLOSE and then DestroyWindow, and a position change leads to WM_SIZE and WM_MOVE, so a window
// can step in at each stage.
void storeWindowText(HWND hwnd, LPCSTR text);
std::string windowText(HWND hwnd);
void eraseBackground(HWND hwnd, HDC hdc);
}  // namespace pd::user

using namespace pd::user;

extern "C" {

LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    switch (Msg) {
    case WM_NCCREATE: {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The name may be a resource number instead of a pointer; reading such a value as a string
        // would fault.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
            storeWindowText(hWnd, cs->lpszName);
        }
        // FALSE here would make window creation fail.
        return TRUE;
    }
    case WM_SETTEXT:
        storeWindowText(hWnd, reinterpret_cast<LPCSTR>(lParam));
        return TRUE;
    case WM_GETTEXT:
        return copyText(windowText(hWnd), reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(windowText(hWnd).size());
    case WM_SETICON: {
        // 1 the large icon, else the small one; the previous one is the answer.
        const char* slot = wParam == 1 ? "PD.Icon.Large" : "PD.Icon.Small";
        // Read before the property is overwritten, because the old icon is the return value.
        const HANDLE previous = GetPropA(hWnd, slot);
        SetPropA(hWnd, slot, reinterpret_cast<HANDLE>(lParam));
        return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
        return reinterpret_cast<LRESULT>(GetPropA(hWnd, wParam == 1 ? "PD.Icon.Large" : "PD.Icon.Small"));
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command itself, so they are masked off: 0xF063
        // becomes 0xF060, which is SC_CLOSE.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessageA(hWnd, WM_CLOSE, 0, 0);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // Beginning and ending a paint validates the update region; without that WM_PAINT would
        // keep being generated.
        BeginPaint(hWnd, &ps);
        EndPaint(hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        eraseBackground(hWnd, reinterpret_cast<HDC>(wParam));
        return 1;
    case WM_WINDOWPOSCHANGED: {
        const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!wp) {
            return 0;
        }
        if (!(wp->flags & SWP_NOSIZE)) {
            RECT r;
            GetClientRect(hWnd, &r);
            const DWORD style = static_cast<DWORD>(GetWindowLongA(hWnd, GWL_STYLE));
            // A maximized style wins over a minimized one when both bits are set.
            const WPARAM kind = (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                                                                               : SIZE_RESTORED;
            SendMessageA(hWnd, WM_SIZE, kind, MAKELONG(r.right, r.bottom));
        }
        if (!(wp->flags & SWP_NOMOVE)) {
            SendMessageA(hWnd, WM_MOVE, 0, MAKELONG(wp->x, wp->y));
        }
        return 0;
    }
    case WM_NCHITTEST: return HTCLIENT;
    case WM_NCACTIVATE: return TRUE;
    case WM_MOUSEACTIVATE: return MA_ACTIVATE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE && !(GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD)) {
            SetFocus(hWnd);
        }
        return 0;
    case WM_SETCURSOR: {
        // A parent may decide the cursor for its children first.
        HWND parent = GetParent(hWnd);
        // The WS_CHILD test matters because GetParent also returns the owner of a popup, which has
        // no say here. If the parent uses this default too, the question climbs to its own parent
        // first.
        if (parent && (GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD) &&
            SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) {
            return TRUE;
        }
        if (LOWORD(lParam) == HTCLIENT) {
            if (auto cursor = reinterpret_cast<HCURSOR>(GetClassLongPtrA(hWnd, GCLP_HCURSOR))) {
                SetCursor(cursor);
                return TRUE;
            }
        }
        return FALSE;
    }
    case WM_COPYDATA: return FALSE;
    case WM_QUERYENDSESSION: return TRUE;
    // Zero is the "carry on" answer for these; for WM_CREATE it lets creation continue.
    case WM_GETMINMAXINFO:
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCDESTROY:
    case WM_DESTROY:
    case WM_CREATE:
    default: return 0;
    }
}

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (Msg == WM_SETTEXT) {
        storeWindowText(hWnd, narrowText(reinterpret_cast<LPCWSTR>(lParam)).c_str());
        return TRUE;
    }
    if (Msg == WM_GETTEXT) {
        auto* out = reinterpret_cast<LPWSTR>(lParam);
        const std::u16string text = wideText(windowText(hWnd));
        if (!out || wParam == 0) {
            return 0;
        }
        // The size in wParam includes the terminator: with wParam 5 and a text of 8 units, 4 are
        // copied and out[4] becomes 0. The zero case has returned above, since wParam - 1 would
        // wrap around.
        const size_t n = std::min(text.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(out, text.data(), n * sizeof(WCHAR));
        out[n] = 0;
        return static_cast<LRESULT>(n);
    }
    if (Msg == WM_GETTEXTLENGTH) {
        // Counted in UTF-16 units after conversion, which can differ from the byte count the
        // narrow procedure gives.
        return static_cast<LRESULT>(wideText(windowText(hWnd)).size());
    }
    return DefWindowProcA(hWnd, Msg, wParam, lParam);
}

}  // extern "C"
