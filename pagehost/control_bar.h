#pragma once
// The strip under the browser that carries the component's buttons. Its buttons, label and
// tip come with the control bar's own work; here it is the window that takes its place.
#include <windows.h>

inline constexpr int kKVFControlBarHeight = 40;

class CKVFControlBar {
public:
    CKVFControlBar() = default;
    ~CKVFControlBar();
    CKVFControlBar(const CKVFControlBar&) = delete;
    CKVFControlBar& operator=(const CKVFControlBar&) = delete;

    // The window the buttons post their commands to (0 when it goes).
    void SetOwner(HWND owner) { m_owner = owner; }
    void SetSharingState(int state) { m_state = state; }
    void SetLocked(bool locked) { m_locked = locked; }
    bool IsLocked() const { return m_locked; }

    bool Create(HWND parent);
    void Destroy();
    HWND GetHwnd() const { return m_hwnd; }

private:
    HWND m_hwnd = nullptr;
    HWND m_owner = nullptr;
    int m_state = 0;
    bool m_locked = false;
};
