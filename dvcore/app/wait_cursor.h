// The hourglass shown during long operations, and the cursor it puts back afterwards.
#pragma once

#include <windows.h>

class CDvWaitCursor {
public:
    // Shows the hourglass unless one is already up (a cursor saved).
    void Begin() {
        if (!m_saved) {
            m_saved = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        }
    }
    // Puts the saved cursor back and forgets it.
    void Restore() {
        if (m_saved) {
            SetCursor(m_saved);
            m_saved = nullptr;
        }
    }
    // Forgets the saved cursor, for when the window under the cursor set its own.
    void Clear() { m_saved = nullptr; }

    HCURSOR Saved() const { return m_saved; }

private:
    HCURSOR m_saved = nullptr;
};
