/*
 * Turns an existing button window into one drawn from an image list, by putting its own window
 * procedure in front of the button's. Subclass ties object and window together through a window
 * property; Procedure looks the object up there and OnMessage does the work. Mouse, key and focus
 * messages become bits in m_state, and SetState asks for a repaint when a bit changes, from which
 * Paint and CurrentImage choose picture and frame. In the hover style the class handles the left
 * button and sends the click itself, while otherwise the original procedure does. The tie ends
 * with WM_NCDESTROY or the destructor, whichever comes first.
 */
#include "image_button.h"

#include <win32/system_parameters.h>
#include <win32/tooltips.h>
#include <win32/user_input.h>

#include "gdi_helpers.h"

namespace {
constexpr char kImageButtonProp[] = "PDImageButton";
constexpr UINT kImageButtonDefaultPeriod = 250;
constexpr UINT kImageButtonDelayStep = 250;

}  // namespace

// The system setting runs from 0 to 3, which gives 250 to 1000 milliseconds.
UINT CPDImageButton::RepeatDelay() {
    int delay = 0;
    if (!SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &delay, 0) || delay < 0) {
        return kImageButtonDefaultPeriod;
    }
    return (static_cast<UINT>(delay) + 1) * kImageButtonDelayStep;
}

// As a timer period this is 10000 / 25 = 400 milliseconds at speed 0 and 10000 / 335 = 29 at speed
// 31.
UINT CPDImageButton::RepeatPeriod() {
    DWORD speed = 0;
    if (!SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &speed, 0)) {
        return kImageButtonDefaultPeriod;
    }
    // From about 2.5 repeats a second at speed 0 to about 30 at speed 31.
    return 10000 / (speed * 10 + 25);
}

// If the window went first, WM_NCDESTROY has cleared m_window and there is no procedure to give
// back. The image list is destroyed here unless the shared style says that it belongs to someone
// else.
CPDImageButton::~CPDImageButton() {
    if (m_window && IsWindow(m_window) && m_previous) {
        SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
        RemovePropA(m_window, kImageButtonProp);
    }
    if (m_tooltip && IsWindow(m_tooltip)) {
        DestroyWindow(m_tooltip);
    }
    if (m_images && !(m_style & kPDImageButtonSharedList)) {
        ImageList_Destroy(m_images);
    }
}

// One object serves one window at a time, so a second call is refused while the first window
// lives. On refusal nothing is stored, and the image list stays with the caller.
bool CPDImageButton::Subclass(HWND button, DWORD style, HIMAGELIST images, int normal, int pushed, int focus,
                              int disabled) {
    if (!button || !IsWindow(button) || m_window) {
        return false;
    }
    m_window = button;
    m_style = style;
    m_images = images;
    m_normal = normal;
    m_pushed = pushed;
    m_focus = focus;
    m_disabled = disabled;
    SetWindowLongA(button, GWL_STYLE, GetWindowLongA(button, GWL_STYLE) | BS_OWNERDRAW);
    // Must be in place before the procedure is swapped, since Procedure finds the object through
    // it and would otherwise pass messages to the default handling.
    SetPropA(button, kImageButtonProp, reinterpret_cast<HANDLE>(this));
    m_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CPDImageButton::Procedure)));
    // The tooltip, where the system has the class; without it the button works as well.
    m_tooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, button, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    // Text set before there was a window was just stored; it reaches the tooltip now.
    if (!m_tooltipText.empty()) {
        SetTooltipText(m_tooltipText.c_str());
    }
    FitToImages();
    return true;
}

// Null switches the tooltip off. The text is kept in the member in either case, so it can be set
// before Subclass.
void CPDImageButton::SetTooltipText(const char* text) {
    m_tooltipText = text ? text : "";
    if (!m_tooltip || !m_window) {
        return;
    }
    SendMessageA(m_tooltip, TTM_ACTIVATE, text ? TRUE : FALSE, 0);
    if (text) {
        TOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = m_window;
        tool.uId = reinterpret_cast<UINT_PTR>(m_window);
        tool.lpszText = m_tooltipText.data();
        SendMessageA(m_tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

// The old list is handed back and no longer destroyed here. The new one falls under the
// destructor's rule, so without the shared style it now belongs to the button.
HIMAGELIST CPDImageButton::SetImageList(HIMAGELIST images) {
    HIMAGELIST previous = m_images;
    m_images = images;
    FitToImages();
    return previous;
}

void CPDImageButton::FitToImages() {
    int width = 0;
    int height = 0;
    if (!(m_style & kPDImageButtonAutoSize) || !m_images || !m_window ||
        !ImageList_GetIconSize(m_images, &width, &height)) {
        return;
    }
    // The client area takes the image's size; the frame keeps what lies around it.
    RECT window{};
    RECT client{};
    GetWindowRect(m_window, &window);
    GetClientRect(m_window, &client);
    // A client area starts at 0, so its right and bottom are its size. A window of 100 by 30 with
    // a client area of 96 by 26 has a frame of 4 each way, and images of 32 by 32 make it 36 by
    // 36.
    SetWindowPos(m_window, nullptr, 0, 0, (window.right - window.left) - client.right + width,
                 (window.bottom - window.top) - client.bottom + height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Disabled wins over pressed, and pressed over focus. In the hover style the focus image stands
// for the pointer being over the button. An index of -1 means that state has no image of its own
// and the normal one is used.
int CPDImageButton::CurrentImage() const {
    int index = m_normal;
    if (m_window && !IsWindowEnabled(m_window)) {
        index = m_disabled;
    } else if (m_state & kPressed) {
        index = m_pushed;
    } else if ((m_style & kPDImageButtonHover) ? (m_state & kHot) : (m_state & kFocused)) {
        index = m_focus;
    }
    return index == -1 ? m_normal : index;
}

// Repaints on a real change only, so repeated mouse moves cause no flicker.
void CPDImageButton::SetState(BYTE bit, bool on) {
    const BYTE before = m_state;
    m_state = on ? static_cast<BYTE>(m_state | bit) : static_cast<BYTE>(m_state & ~bit);
    if (m_state != before && m_window) {
        InvalidateRect(m_window, nullptr, FALSE);
    }
}

// Sends the parent what a plain button would: the notification in the high word, the control id in
// the low word. The send returns after the parent has handled it.
void CPDImageButton::Click() {
    if (HWND parent = GetParent(m_window)) {
        const int id = GetDlgCtrlID(m_window);
        const auto command = static_cast<WPARAM>((static_cast<DWORD>(BN_CLICKED) << 16) | (static_cast<DWORD>(id) & 0xFFFF));
        SendMessageA(parent, WM_COMMAND, command, reinterpret_cast<LPARAM>(m_window));
    }
}

void CPDImageButton::Paint(HDC dc) {
    RECT client{};
    GetClientRect(m_window, &client);
    const bool pressed = (m_state & kPressed) != 0;
    int x = 0;
    int y = 0;
    // With no pushed image the normal one is drawn, so a shift of one pixel right and down shows
    // the press.
    if (pressed && ThreeD() && m_pushed == -1) {
        x = y = 1;
    }
    if (m_images) {
        ImageList_Draw(m_images, CurrentImage(), dc, x, y, ILD_TRANSPARENT);
    }
    if (!ThreeD()) {
        return;
    }
    // If both edge bits are set, the double edge wins.
    const bool single = (m_style & kPDImageButtonEdge) != 0 && !(m_style & kPDImageButtonDoubleEdge);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW);
    RECT inner = {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    if (pressed) {
        // Sunken: the outer edge only for the single style.
        DrawFrame3D(dc, client, single ? shadow : dark, light);
        if (!single) {
            DrawFrame3D(dc, inner, shadow, GetSysColor(COLOR_BTNFACE));
        }
    } else if (!(m_style & kPDImageButtonHover) || (m_state & kHot)) {
        // Raised: the inner edge only for the single style.
        if (single) {
            DrawFrame3D(dc, client, light, shadow);
        } else {
            DrawFrame3D(dc, client, light, dark);
            DrawFrame3D(dc, inner, GetSysColor(COLOR_BTNFACE), shadow);
        }
    }
    // The hover style shows no focus frame. The inset is two edge widths, so edges of 2 pixels put
    // it 4 pixels in. FrameRect leaves the brush to its caller, hence the delete.
    if (!(m_style & kPDImageButtonHover) && (m_state & kFocused)) {
        const int inX = 2 * GetSystemMetrics(SM_CXEDGE);
        const int inY = 2 * GetSystemMetrics(SM_CYEDGE);
        RECT focus = {client.left + inX, client.top + inY, client.right - inX, client.bottom - inY};
        HBRUSH brush = CreateSolidBrush(dark);
        FrameRect(dc, &focus, brush);
        DeleteObject(brush);
    }
}

LRESULT CALLBACK CPDImageButton::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CPDImageButton*>(GetPropA(window, kImageButtonProp));
    if (!self) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    return self->OnMessage(message, wParam, lParam);
}

LRESULT CPDImageButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Local copies, because WM_NCDESTROY clears both members before the original procedure gets
    // its last call.
    HWND window = m_window;
    WNDPROC previous = m_previous;
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && m_tooltip) {
        MSG relay{window, message, wParam, lParam, 0, {}};
        SendMessageA(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
    }
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        LRESULT result = 0;
        // The hover style takes the capture itself and keeps the message from the original
        // procedure. Otherwise that procedure runs first, and the press counts only if it took the
        // capture.
        if (m_style & kPDImageButtonHover) {
            SetCapture(window);
        } else {
            result = CallWindowProcA(previous, window, message, wParam, lParam);
        }
        if (GetCapture() == window) {
            SetState(kPressed, true);
            if (m_style & kPDImageButtonRepeat) {
                SetTimer(window, kPDImageButtonDelayTimer, RepeatDelay(), nullptr);
            }
        }
        return result;
    }
    // The delay timer fires once, then the repeat timer takes over if the button is still pressed.
    // Losing the capture stops both. While the pointer is dragged outside, a running repeat timer
    // goes on without clicks, and they resume when it returns.
    case WM_TIMER:
        if (wParam == kPDImageButtonDelayTimer || wParam == kPDImageButtonRepeatTimer) {
            if (wParam == kPDImageButtonDelayTimer) {
                KillTimer(window, kPDImageButtonDelayTimer);
            }
            if (GetCapture() != window) {
                KillTimer(window, kPDImageButtonRepeatTimer);
                return 0;
            }
            if (m_state & kPressed) {
                Click();
                if (wParam == kPDImageButtonDelayTimer) {
                    SetTimer(window, kPDImageButtonRepeatTimer, RepeatPeriod(), nullptr);
                }
            }
            return 0;
        }
        break;
    case WM_MOUSEMOVE:
        if (GetCapture() == window) {
            RECT client{};
            GetClientRect(window, &client);
            // The casts to short keep the sign: with the capture held, a pointer 5 pixels left of
            // the window arrives as 0xFFFB and must read as -5.
            const POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            SetState(kPressed, PtInRect(&client, at) != FALSE);
            return 0;
        }
        // Leave tracking is good for one notice, so it is requested on entry; WM_MOUSELEAVE clears
        // the bit and the next move asks again.
        if ((m_style & kPDImageButtonHover) && !(m_state & kHot)) {
            SetState(kHot, true);
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = window;
            TrackMouseEvent(&track);
        }
        break;
    case WM_LBUTTONUP:
        if (GetCapture() == window) {
            // Read before ReleaseCapture, which sends WM_CAPTURECHANGED, and that clears the
            // pressed bit. A release outside the button finds the bit already cleared and sends no
            // click.
            const bool click = (m_style & kPDImageButtonHover) && (m_state & kPressed);
            KillTimer(window, kPDImageButtonDelayTimer);
            KillTimer(window, kPDImageButtonRepeatTimer);
            if (m_style & kPDImageButtonHover) {
                ReleaseCapture();
                SetState(kPressed, false);
                if (click) {
                    Click();
                }
                return 0;
            }
        }
        break;
    case WM_MOUSELEAVE:
        SetState(kHot, false);
        return 0;
    case WM_CAPTURECHANGED:
        SetState(kPressed, false);
        break;
    case WM_KEYDOWN:
        // Changes just the look; the key still goes on to the original procedure.
        if (wParam == VK_SPACE && !(m_style & kPDImageButtonHover)) {
            SetState(kPressed, true);
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            SetState(kPressed, false);
        }
        break;
    case WM_SETFOCUS:
        SetState(kFocused, true);
        break;
    case WM_KILLFOCUS:
        SetState(kFocused, false);
        break;
    case WM_ENABLE:
        // The enabled state is no bit of m_state, so SetState would not notice the change.
        InvalidateRect(window, nullptr, FALSE);
        break;
    case WM_ERASEBKGND:
        // Reports the background as done, which keeps the system from erasing it before each
        // paint.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        Paint(dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_NCDESTROY: {
        // The window goes: its procedure is given back first.
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropA(window, kImageButtonProp);
        // With both members null, the destructor leaves the dead window alone and the object can
        // be given to Subclass again.
        m_window = nullptr;
        m_previous = nullptr;
        return CallWindowProcA(previous, window, message, wParam, lParam);
    }
    default:
        break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}
