// A DC's mapping (mode, extents, origins) kept and put back field by field, and the device
// units that transitions and build effects borrow with it. Only the mapping comes back:
// restoring a whole saved DC state would also select again the bitmap the DC held when
// saved, which the last frame may since have handed to the page as its background.
#pragma once

#include <windows.h>

class SavedDcMapping {
public:
    SavedDcMapping() = default;
    ~SavedDcMapping() { Restore(); }
    SavedDcMapping(const SavedDcMapping&) = delete;
    SavedDcMapping& operator=(const SavedDcMapping&) = delete;

    // Keeps the DC's mapping until Restore; false, keeping nothing, without a DC.
    bool Save(HDC dc) {
        const int mode = dc ? GetMapMode(dc) : 0;
        if (mode == 0) {
            return false;
        }
        m_dc = dc;
        m_mode = mode;
        GetWindowOrgEx(dc, &m_windowOrg);
        GetWindowExtEx(dc, &m_windowExt);
        GetViewportOrgEx(dc, &m_viewportOrg);
        GetViewportExtEx(dc, &m_viewportExt);
        return true;
    }
    // Puts the kept mapping back, once.
    void Restore() {
        if (!m_dc) {
            return;
        }
        SetMapMode(m_dc, m_mode);
        // The window extent first: an isotropic mapping fits the viewport extent to it.
        SetWindowExtEx(m_dc, m_windowExt.cx, m_windowExt.cy, nullptr);
        SetViewportExtEx(m_dc, m_viewportExt.cx, m_viewportExt.cy, nullptr);
        SetWindowOrgEx(m_dc, m_windowOrg.x, m_windowOrg.y, nullptr);
        SetViewportOrgEx(m_dc, m_viewportOrg.x, m_viewportOrg.y, nullptr);
        m_dc = nullptr;
    }

private:
    HDC m_dc = nullptr;
    int m_mode = 0;
    POINT m_windowOrg{};
    POINT m_viewportOrg{};
    SIZE m_windowExt{};
    SIZE m_viewportExt{};
};

// Puts a DC into device units with zero origins until Restore or the end of the scope; a
// DC already in MM_TEXT is left as it is.
class DcDeviceUnits {
public:
    explicit DcDeviceUnits(HDC dc) {
        if (dc && GetMapMode(dc) != MM_TEXT && m_saved.Save(dc)) {
            SetMapMode(dc, MM_TEXT);
            SetWindowOrgEx(dc, 0, 0, nullptr);
            SetViewportOrgEx(dc, 0, 0, nullptr);
        }
    }
    void Restore() { m_saved.Restore(); }

private:
    SavedDcMapping m_saved;
};
