// The views' drawing services that the page's show buffers and the effect players use: the
// view window's DC, memory DCs, the page mapping, the page rendered at the view's size,
// erasing around the page, and the view snapshots sent to the host (the members of
// IPDDocumentApp, in view_services.cpp). Page views and full-screen views draw under their
// own mapping.
#pragma once

#include <windows.h>

#include "app_site.h"
#include "view_base.h"

namespace dv_view_services {

// Page and full-screen views with a window draw the page.
inline bool DrawsPage(const CDvViewBase* view) {
    return view && (view->m_viewKind == kDvPageViewKind || view->m_viewKind == kDvFullScreenViewKind) &&
           view->m_hWnd && IsWindow(view->m_hWnd);
}

inline bool ClientArea(const CDvViewBase* view, RECT* area) {
    return DrawsPage(view) && GetClientRect(view->m_hWnd, area) && area->right > area->left &&
           area->bottom > area->top;
}

// Runs fill(dc) with the DC in device units and puts its mapping back afterwards.
template <typename Fill>
void InDeviceUnits(HDC dc, Fill fill) {
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    fill();
    RestoreDC(dc, saved);
}

}  // namespace dv_view_services
