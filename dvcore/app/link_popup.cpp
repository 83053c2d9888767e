/*
 * Shows a line of underlined text in a small child window and calls the host when it is clicked.
 * Create registers the window class on first use and leaves the window hidden; Show makes it
 * visible. PopupProc ties the window to its object through the window's user data and passes
 * messages to OnMessage, which paints, sets the cursor and follows the pointer. The stored
 * position serves both to move the window and to pick the part of the background bitmap drawn
 * behind the text.
 */
#include "link_popup.h"

#include <cstring>

#include "../model/resource_module.h"
#include "../model/win32_wrappers.h"
#include "host_callback.h"

namespace {
constexpr char kLinkPopupClass[] = "OrvaneDvLinkPopup";
constexpr UINT kLinkPopupCursor = 15511;
constexpr int kLinkHostType = 4;
constexpr int kLinkHostCommand = 122;
// The value of WM_MOUSELEAVE.
constexpr UINT kLinkMouseLeave = 675;
}  // namespace

CDvLinkPopupWindow::CDvLinkPopupWindow() {
    // A positive height is the height of the character cell; it equals the height of 20 the window
    // is created with.
    m_font.lfHeight = 20;
    m_font.lfWeight = FW_NORMAL;
    m_font.lfUnderline = 1;
    m_font.lfCharSet = ANSI_CHARSET;
    m_font.lfOutPrecision = OUT_TT_PRECIS;
    m_font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    m_font.lfQuality = DEFAULT_QUALITY;
    m_font.lfPitchAndFamily = DEFAULT_PITCH;
    std::strcpy(m_font.lfFaceName, "Arial");
}

CDvLinkPopupWindow::~CDvLinkPopupWindow() { Destroy(); }

// A second call while a window exists succeeds without looking at `parent`; Destroy must come
// first to move the popup to another parent.
bool CDvLinkPopupWindow::Create(HWND parent) {
    if (m_hWnd) {
        return true;
    }
    WNDCLASSA cls{};
    // The class is shared by all popups of the process, so it is registered only when it is not
    // yet known.
    if (!GetClassInfoA(GetModuleHandleA(nullptr), kLinkPopupClass, &cls)) {
        cls.lpfnWndProc = &CDvLinkPopupWindow::PopupProc;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        cls.lpszClassName = kLinkPopupClass;
        if (!RegisterClassA(&cls)) {
            return false;
        }
    }
    // `this` travels as the creation parameter and reaches PopupProc with WM_NCCREATE.
    m_hWnd = CreateWindowExA(WS_EX_LEFT, kLinkPopupClass, "", WS_CHILD | WS_VISIBLE, 100, 100, 200, 20, parent,
                             nullptr, GetModuleHandleA(nullptr), this);
    if (!m_hWnd) {
        return false;
    }
    m_parent = parent;
    // Holds the last ShowWindow command; 0 is SW_HIDE, which matches the hiding below.
    m_shown = 0;
    if (!m_cursor) {
        m_cursor = PDResource::LoadCursor(kLinkPopupCursor);
    }
    ShowWindow(m_hWnd, SW_HIDE);
    return true;
}

void CDvLinkPopupWindow::Destroy() {
    // The parent may have destroyed its child windows already, and m_hWnd is not cleared when that
    // happens.
    if (m_hWnd && IsWindow(m_hWnd)) {
        DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
    if (m_background) {
        DeleteObject(m_background);
        m_background = nullptr;
    }
}

// Cuts the text to kDvLinkTextMax bytes, and null empties it. Nothing is redrawn here; the new
// text appears with the next paint, which Show asks for.
void CDvLinkPopupWindow::SetText(const char* text) {
    m_text.clear();
    if (text) {
        m_text.assign(text, strnlen(text, kDvLinkTextMax));
    }
}

// Measures with the same font that Paint uses, so the result can serve to size the window. It is 0
// without text or before Create.
int CDvLinkPopupWindow::GetTextWidth() {
    if (m_text.empty() || !m_hWnd) {
        return 0;
    }
    HDC dc = GetDC(m_hWnd);
    if (!dc) {
        return 0;
    }
    HFONT font = CreateFontIndirectA(&m_font);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32A(dc, m_text.c_str(), static_cast<int>(m_text.size()), &size);
    if (old) {
        // The font has to leave the device context before it can be deleted.
        SelectObject(dc, old);
    }
    if (font) {
        DeleteObject(font);
    }
    ReleaseDC(m_hWnd, dc);
    return size.cx;
}

void CDvLinkPopupWindow::MoveTo(int x, int y) {
    if (x == m_x && y == m_y) {
        return;
    }
    m_x = x;
    m_y = y;
    if (m_hWnd) {
        MoveWindow(m_hWnd, m_x, m_y, m_width, m_height, FALSE);
    }
    if (m_parent) {
        // MoveWindow is told not to repaint, so the parent is invalidated to redraw the area the
        // popup has left.
        InvalidateRect(m_parent, nullptr, FALSE);
    }
}

void CDvLinkPopupWindow::Resize(int width, int height) {
    if (width == m_width && height == m_height) {
        return;
    }
    m_width = width;
    m_height = height;
    if (m_hWnd) {
        MoveWindow(m_hWnd, m_x, m_y, m_width, m_height, FALSE);
    }
}

// A repeated command skips ShowWindow but still asks for a repaint.
void CDvLinkPopupWindow::Show(int command) {
    if (m_hWnd && command != m_shown) {
        ShowWindow(m_hWnd, command);
        m_shown = command;
    }
    if (m_hWnd) {
        InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

// Takes one bitmap until Destroy. On true the popup owns it and deletes it there; on false it
// stays with the caller.
bool CDvLinkPopupWindow::SetBackground(HBITMAP bitmap) {
    if (m_background || !bitmap) {
        return false;
    }
    m_background = bitmap;
    return true;
}

// Draws into a memory bitmap and copies the finished picture in one step, which avoids flicker. If
// the bitmap cannot be made nothing is drawn, but EndPaint still runs, since BeginPaint must be
// matched.
void CDvLinkPopupWindow::Paint() {
    PAINTSTRUCT paint{};
    HDC target = BeginPaint(m_hWnd, &paint);

    RECT client{};
    GetClientRect(m_hWnd, &client);
    HDC memory = CreateCompatibleDC(target);
    HBITMAP image = memory ? CreateCompatibleBitmap(target, client.right, client.bottom) : nullptr;
    if (image) {
        HGDIOBJ oldImage = SelectObject(memory, image);
        if (m_useBackground && m_background) {
            HDC source = CreateCompatibleDC(target);
            HGDIOBJ oldSource = SelectObject(source, m_background);
            // The bitmap is laid out in the parent's coordinates: a popup of 200 by 20 at (30, 40)
            // copies the part from (30, 40) to (230, 60), so it looks transparent.
            BitBlt(memory, 0, 0, m_width, m_height, source, m_x, m_y, SRCCOPY);
            SelectObject(source, oldSource);
            DeleteDC(source);
        } else {
            // A system colour brush belongs to Windows and is not deleted.
            FillRect(memory, &client, GetSysColorBrush(COLOR_WINDOW));
        }
        HFONT font = CreateFontIndirectA(&m_font);
        HGDIOBJ oldFont = font ? SelectObject(memory, font) : nullptr;
        SetTextColor(memory, GetTextColour());
        SetBkMode(memory, TRANSPARENT);
        if (!m_text.empty()) {
            TextOutA(memory, 0, 0, m_text.c_str(), static_cast<int>(m_text.size()));
        }
        if (oldFont) {
            SelectObject(memory, oldFont);
        }
        if (font) {
            DeleteObject(font);
        }
        BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
        SelectObject(memory, oldImage);
        DeleteObject(image);
    }
    if (memory) {
        DeleteDC(memory);
    }
    EndPaint(m_hWnd, &paint);
}

LRESULT CDvLinkPopupWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, because Paint supplies it and erasing first would
        // flicker.
        return 1;
    case WM_SETCURSOR:
        if (m_cursor) {
            SetCursor(m_cursor);
        }
        // TRUE ends the handling, so the arrow of the window class does not replace the cursor.
        return TRUE;
    case WM_MOUSEMOVE:
        // A tracking request ends with its leave message, so it is renewed on the first move after
        // the pointer was away and not on every move.
        if (m_pointerAway) {
            PDTrackMouseLeave(m_hWnd);
            m_pointerAway = false;
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
        return 0;
    case kLinkMouseLeave:
        m_pointerAway = true;
        InvalidateRect(m_hWnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        return 0;
    case WM_LBUTTONUP:
        InvalidateRect(m_hWnd, nullptr, FALSE);
        // The host is called on release; the press above is consumed without effect.
        PDCallHost(kLinkHostType, kLinkHostCommand, 0, 0);
        return 0;
    default:
        return DefWindowProcA(m_hWnd, message, wParam, lParam);
    }
}

LRESULT CALLBACK CDvLinkPopupWindow::PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    // Messages that arrive before WM_NCCREATE find no object here and get the default handling.
    auto* popup = reinterpret_cast<CDvLinkPopupWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!popup || message == WM_NCCREATE || message == WM_CREATE) {
        if (popup && message == WM_CREATE) {
            // CreateWindowExA sends further messages before it returns, and OnMessage works with
            // m_hWnd, so the handle is stored here without waiting for Create.
            popup->m_hWnd = hwnd;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        // Cuts the tie to the object, so a message arriving after this one cannot reach it.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return popup->OnMessage(message, wParam, lParam);
}
