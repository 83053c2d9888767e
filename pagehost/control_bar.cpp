// The control bar.
#include "control_bar.h"

#include "pagehost_module.h"

#include <win32/common_dialogs.h>
#include <win32/tooltips.h>

#include <iterator>

namespace {

// Builds the strip as a child dialog and runs its buttons, label tip, colour and lock. Create
// passes the object to DialogProc, which ties it to the window at WM_INITDIALOG and finds it again
// for later messages. Clicks leave as messages posted to the owner, so the bar carries out no
// command itself. One timer serves both the lock and the label's tip; it shares m_lastTick with
// the mouse moves to measure how long the cursor has rested. Set the sharing state before Create,
// as it decides whether the statistics button is made.
constexpr int kControlBarDialogId = 14101;
constexpr int kControlBarAddress = 14001;
constexpr int kControlBarFullScreen = 14002;
constexpr int kControlBarStatistics = 14003;
constexpr int kControlBarLabel = 14201;
constexpr UINT kControlBarLabelTip = 14301;
constexpr UINT_PTR kControlBarTimer = 10;
constexpr UINT kControlBarTimerMs = 500;
constexpr DWORD kControlBarRestMs = 1000;
constexpr DWORD kControlBarMoveMs = 100;
constexpr UINT kImageButtonState = WM_USER + 1;
constexpr UINT kImageButtonIndex = WM_USER + 66;
constexpr int kControlBarTipSize = 128;
constexpr int kControlBarImageWidth = 22;
constexpr int kControlBarImageHeight = 19;
// Normal, hover, pressed and disabled images.
constexpr int kControlBarImages[mbui::kImageButtonStates] = {15501, 15502, 15504, 15503};

struct BarButton {
    int id;
    RECT area;
    int imageIndex;  // -1: none sent
    UINT command;
};

// Areas are left, top, right, bottom in the bar's client pixels and match the image size: 107 - 85
// = 22 wide, 31 - 12 = 19 high. The ids double as string ids for the buttons' texts.
constexpr BarButton kBarButtons[] = {
    {kControlBarAddress, {85, 12, 107, 31}, -1, WM_USER + 202},
    {kControlBarFullScreen, {112, 12, 134, 31}, 1, WM_USER + 201},
    {kControlBarStatistics, {139, 12, 161, 31}, 5, WM_USER + 203},
};

// OnInitDialog uses the table's index for m_buttons, which has three entries, so a new row needs a
// larger array in the class too.
static_assert(std::size(kBarButtons) == 3, "one image button each");

bool g_controlBarFilledOnce = false;
// The buttons' tip texts: one buffer, as the tip copies the text when it asks.
char g_controlBarToolText[kControlBarTipSize] = {};

void FillBar(HWND hwnd, HDC dc) {
    RECT area{};
    GetClientRect(hwnd, &area);
    HBRUSH brush = CreateSolidBrush(kKVFControlBarColour);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

}  // namespace

CKVFControlBar::~CKVFControlBar() {
    // The window must go while the members still exist, as its last messages use m_tip and m_hwnd.
    Destroy();
}

void CKVFControlBar::SetSharingState(int state) {
    m_state = state;
    if (m_hwnd) {
        ApplySharingState();
    }
}

void CKVFControlBar::ApplySharingState() {
    if (m_state != 1 && m_state != 2) {
        return;
    }
    if (HWND button = GetDlgItem(m_hwnd, kControlBarStatistics)) {
        SendMessageA(button, kImageButtonState, kControlBarStatistics, m_state == 2 ? 1 : 0);
    }
}

bool CKVFControlBar::Create(HWND parent) {
    if (m_hwnd) {
        return true;
    }
    // The result is not needed: DialogProc sets m_hwnd during this call, so a null m_hwnd
    // afterwards means no dialog was made.
    CreateDialogParamA(PHGetResourceInstance(), MAKEINTRESOURCEA(kControlBarDialogId), parent, DialogProc,
                       reinterpret_cast<LPARAM>(this));
    if (!m_hwnd) {
        // Without its resources the bar is a plain strip.
        m_hwnd = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent, nullptr, nullptr,
                                 nullptr);
    }
    if (m_hwnd) {
        // The id lets the parent find either kind of window with GetDlgItem.
        SetWindowLongA(m_hwnd, GWL_ID, kControlBarDialogId);
    }
    return m_hwnd != nullptr;
}

void CKVFControlBar::Destroy() {
    // The plain strip has no DialogProc to clear m_hwnd, so the handle is stale once the parent
    // has destroyed it.
    if (m_hwnd && IsWindow(m_hwnd)) {
        DestroyWindow(m_hwnd);
    }
    m_hwnd = nullptr;
}

void CKVFControlBar::OnInitDialog() {
    for (size_t i = 0; i < std::size(kBarButtons); ++i) {
        const BarButton& b = kBarButtons[i];
        // With any other state the button is left out, and a later SetSharingState finds none to
        // update.
        if (b.id == kControlBarStatistics && m_state != 1 && m_state != 2) {
            continue;
        }
        char tip[kControlBarTipSize] = {};
        PHLoadString(static_cast<UINT>(b.id), tip, sizeof tip);
        HWND button = CreateWindowExA(0, "BUTTON", tip, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                      b.area.left, b.area.top, b.area.right - b.area.left, b.area.bottom - b.area.top,
                                      m_hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), nullptr, nullptr);
        if (button && m_buttons[i].Attach(button) && !m_buttons[i].HasImageLists()) {
            m_buttons[i].LoadImageLists(PHGetResourceInstance(), kControlBarImages, kControlBarImageWidth,
                                        kControlBarImageHeight);
        }
        if (button && b.imageIndex >= 0) {
            SendMessageA(button, kImageButtonIndex, static_cast<WPARAM>(b.imageIndex), 0);
        }
    }
    MoveWindow(GetDlgItem(m_hwnd, kControlBarLabel), 5, 5, 75, 27, FALSE);
    ApplySharingState();
    m_tip.Create(m_hwnd);
    SetTimer(m_hwnd, kControlBarTimer, kControlBarTimerMs, nullptr);
}

void CKVFControlBar::DisableControls() {
    if (!g_controlBarFilledOnce) {
        g_controlBarFilledOnce = true;
        HDC dc = GetDC(m_hwnd);
        FillBar(m_hwnd, dc);
        ReleaseDC(m_hwnd, dc);
    }
    for (const BarButton& b : kBarButtons) {
        if (HWND button = GetDlgItem(m_hwnd, b.id)) {
            SendMessageA(button, kImageButtonState, 0, 1);
            SendMessageA(button, kImageButtonState, 0, 0);
            // The message only resets the lit look; the button itself is disabled here.
            EnableWindow(button, FALSE);
        }
    }
    HWND label = GetDlgItem(m_hwnd, kControlBarLabel);
    // Enabling first makes the second call a real change of state, even for a label that is
    // already disabled.
    EnableWindow(label, TRUE);
    EnableWindow(label, FALSE);
}

void CKVFControlBar::OnTimer(UINT_PTR id) {
    // This comes before the rest check can return, so a control enabled from elsewhere is disabled
    // again at the next tick.
    if (m_locked) {
        DisableControls();
    }
    const DWORD now = GetTickCount();
    // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFF00 to 0x00000100 it gives
    // 512. Exactly 1000 ms is not yet a rest.
    if (id != kControlBarTimer || now - m_lastTick <= kControlBarRestMs) {
        return;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    m_lastTick = now;
    RECT label{};
    GetWindowRect(GetDlgItem(m_hwnd, kControlBarLabel), &label);
    // The label lets the cursor through, so the window found there is the bar; another window on
    // top means no tip.
    if (PtInRect(&label, cursor) && WindowFromPoint(cursor) == m_hwnd) {
        char text[kControlBarTipSize] = {};
        PHLoadString(kControlBarLabelTip, text, sizeof text);
        m_tip.SetText(text);
        m_tip.Show();
    } else {
        m_tip.Hide();
    }
}

INT_PTR CALLBACK CKVFControlBar::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        auto* self = reinterpret_cast<CKVFControlBar*>(lParam);
        // This must precede OnInitDialog, which creates the buttons under m_hwnd.
        self->m_hwnd = hwnd;
        self->OnInitDialog();
        INT_PTR answer = TRUE;
        PHSkinDialogMessage(self->m_skin, hwnd, message, wParam, lParam, &answer);
        return TRUE;
    }
    auto* self = reinterpret_cast<CKVFControlBar*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (!self) {
        return FALSE;
    }
    switch (message) {
    case WM_COMMAND:
        for (const BarButton& b : kBarButtons) {
            if (LOWORD(wParam) == b.id && self->m_owner) {
                PostMessageA(self->m_owner, b.command, HIWORD(wParam), 0);
            }
        }
        return TRUE;
    case WM_TIMER:
        self->OnTimer(wParam);
        return TRUE;
    case WM_NOTIFY: {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        // Only the leading NMHDR is read before the code is known, as other notifications may
        // bring a smaller structure.
        if (info && info->hdr.code == TTN_GETDISPINFOA) {
            // A button's tip names the button by its window.
            const UINT id = (info->uFlags & TTF_IDISHWND)
                                ? static_cast<UINT>(GetDlgCtrlID(reinterpret_cast<HWND>(info->hdr.idFrom)))
                                : static_cast<UINT>(info->hdr.idFrom);
            PHLoadString(id, g_controlBarToolText, sizeof g_controlBarToolText);
            info->lpszText = g_controlBarToolText;
            return TRUE;
        }
        return FALSE;
    }
    case WM_MOUSEMOVE: {
        const DWORD now = GetTickCount();
        // A move within 100 ms of the last move or tip check leaves the tip as it is, but still
        // restarts the rest time.
        if (now - self->m_lastTick > kControlBarMoveMs && self->m_tip.GetHwnd()) {
            self->m_tip.Hide();
        }
        self->m_lastTick = now;
        return TRUE;
    }
    case WM_ERASEBKGND:
        FillBar(hwnd, reinterpret_cast<HDC>(wParam));
        // A dialog procedure hands over its result through DWLP_MSGRESULT; 1 says the background
        // is erased, while TRUE only says the message was handled.
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 1);
        return TRUE;
    case WM_DESTROY:
        KillTimer(hwnd, kControlBarTimer);
        if (self->m_tip.GetHwnd()) {
            DestroyWindow(self->m_tip.GetHwnd());
        }
        return FALSE;
    case WM_NCDESTROY:
        // Unlinks both ways, also when the parent destroys the bar: later messages find no object,
        // and Create can make a new window.
        SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        self->m_hwnd = nullptr;
        return FALSE;
    default: {
        INT_PTR answer = FALSE;
        PHSkinDialogMessage(self->m_skin, hwnd, message, wParam, lParam, &answer);
        return answer;
    }
    }
}
