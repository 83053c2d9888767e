// What the application needs of its frames: the window, and the event routing that every
// viewer object carries. The frames themselves come with their windows.
#pragma once

#include <windows.h>

#include "../model/pd_base.h"

class CDvFrame : public CPDBase {
public:
    bool HasWindow() const { return m_hWnd && ::IsWindow(m_hWnd); }

    // Offers an event the frame did not consume to the application's own handler.
    bool PassToOwner(int code, int param) { return m_owner && m_owner->OnEvent(code, param); }

    HWND m_hWnd = nullptr;
    // The application object.
    CPDBase* m_owner = nullptr;
    // The code of the last event routed to the frame, 0 before any.
    int m_lastEvent = 0;
};
