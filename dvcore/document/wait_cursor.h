// The hourglass for as long as a piece of work runs on the user's thread.
#pragma once

#include <windows.h>

// Shows the wait cursor while it lives; the cursor before comes back however the work ends.
class CPDWaitCursor {
public:
    CPDWaitCursor() : m_previous(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
    ~CPDWaitCursor() { SetCursor(m_previous); }
    CPDWaitCursor(const CPDWaitCursor&) = delete;
    CPDWaitCursor& operator=(const CPDWaitCursor&) = delete;

private:
    HCURSOR m_previous;
};
