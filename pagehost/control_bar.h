#pragma once
// The strip under the browser: a modeless child dialog with the address, full-screen and
// statistics buttons, which post their commands to the component window, a label with a
// hover tip, and a background colour of its own.
#include <windows.h>

#include "skin_dialog.h"
#include "tip_wnd.h"

inline constexpr int kKVFControlBarHeight = 40;
inline constexpr COLORREF kKVFControlBarColour = RGB(233, 230, 230);

class CKVFControlBar {
public:
    CKVFControlBar() = default;
    ~CKVFControlBar();
    CKVFControlBar(const CKVFControlBar&) = delete;
    CKVFControlBar& operator=(const CKVFControlBar&) = delete;

    // The window the buttons post their commands to (0 when it goes).
    void SetOwner(HWND owner) { m_owner = owner; }
    // 1 attendee, 2 presenter: the statistics button exists and learns which.
    void SetSharingState(int state);
    void SetLocked(bool locked) { m_locked = locked; }
    bool IsLocked() const { return m_locked; }

    bool Create(HWND parent);
    void Destroy();
    HWND GetHwnd() const { return m_hwnd; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnTimer(UINT_PTR id);
    void DisableControls();
    void ApplySharingState();

    HWND m_hwnd = nullptr;
    HWND m_owner = nullptr;
    int m_state = 0;
    bool m_locked = false;
    CPHSkinParts m_skin;
    CKVFTipWnd m_tip;
    CPHImageButton m_buttons[3];
    DWORD m_lastTick = 0;
};
