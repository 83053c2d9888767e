// The views' drawing services that the page's show buffers and the effect players use: the
// view window's DC, memory DCs, the page mapping, the page rendered at the view's size,
// erasing around the page, and the view snapshots sent to the host. Page views and
// full-screen views draw under their own mapping.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/page_header.h"
#include "dv_app.h"
#include "view_base.h"

namespace dv_view_services {

// Page and full-screen views with a window draw the page.
inline bool DrawsPage(const CDvViewBase* view) {
    // A null view answers false. IsWindow also turns away a handle whose window was destroyed
    // while the view kept it. Sort, remote and notes views fail the kind test, so GetViewDC and
    // GetViewBitmap answer null for them.
    return view && (view->m_viewKind == kDvPageViewKind || view->m_viewKind == kDvFullScreenViewKind) &&
           view->m_hWnd && IsWindow(view->m_hWnd);
}

// A client rectangle starts at 0,0, so right and bottom are its width and height in pixels. An
// empty one, as a minimized window has, answers false, and GetViewBitmap then never asks for a
// bitmap without size.
inline bool ClientArea(const CDvViewBase* view, RECT* area) {
    return DrawsPage(view) && GetClientRect(view->m_hWnd, area) && area->right > area->left &&
           area->bottom > area->top;
}

// Runs fill(dc) with the DC in device units and puts its mapping back afterwards.
template <typename Fill>
void InDeviceUnits(HDC dc, Fill fill) {
    // SaveDC keeps the mapping mode and both origins together. Extents need no reset: MM_TEXT
    // fixes one unit to one pixel whatever was set before.
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_TEXT);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    fill();
    RestoreDC(dc, saved);
}

}  // namespace dv_view_services

inline HDC CDvApp::GetViewDC(CDvViewBase* view) {
    return dv_view_services::DrawsPage(view) ? GetDC(view->m_hWnd) : nullptr;
}

inline void CDvApp::ReleaseWindowDC(CDvViewBase*, HDC* dc) {
    if (!dc || !*dc) {
        return;
    }
    // The window is found from the DC itself, so the view argument is not needed. A memory DC
    // belongs to no window: it is not released here, only the holder is cleared.
    if (HWND window = WindowFromDC(*dc)) {
        ReleaseDC(window, *dc);
    }
    *dc = nullptr;
}

// Until a bitmap is selected into it, a new memory DC draws on a single monochrome pixel. It is
// ended with DeleteDC, not with ReleaseWindowDC.
inline HDC CDvApp::CreateMemoryDC(CDvViewBase*) { return CreateCompatibleDC(nullptr); }

inline HDC* CDvApp::PrepareViewDC(CDvViewBase* view, HDC* dc) {
    // The range test relies on the numbers of the kinds: 1 to 3 are page, full-screen and sorter.
    // Kinds 4 and 5, remote and notes, get their DC back unchanged.
    if (!view || !dc || !*dc || view->m_viewKind < kDvPageViewKind || view->m_viewKind > kDvSortViewKind) {
        return dc;
    }
    if (view->m_viewKind == kDvSortViewKind) {
        // The sorter draws its thumbnails one unit per pixel.
        SetMapMode(*dc, MM_ANISOTROPIC);
        SetWindowOrgEx(*dc, 0, 0, nullptr);
        // Extents take effect only after the mode is MM_ANISOTROPIC, so the mode is set first.
        // With 1 over 1, logical x 120 lands on pixel 120.
        SetWindowExtEx(*dc, 1, 1, nullptr);
        SetViewportOrgEx(*dc, 0, 0, nullptr);
        SetViewportExtEx(*dc, 1, 1, nullptr);
        return dc;
    }
    view->SetDrawMapping(*dc);
    return dc;
}

inline void CDvApp::EraseViewBackground(CDvViewBase* view, HDC* dc) {
    RECT area = {};
    if (!dc || !*dc || !dv_view_services::ClientArea(view, &area)) {
        return;
    }
    // The area is in pixels while the DC may carry the page mapping, hence the plain units during
    // the fill. The brush belongs to the system and is not deleted.
    dv_view_services::InDeviceUnits(*dc, [&] { FillRect(*dc, &area, GetSysColorBrush(COLOR_WINDOW)); });
}

inline HBITMAP CDvApp::GetViewBitmap(CDvViewBase* view, CPDPage* page) {
    RECT area = {};
    if (!dv_view_services::ClientArea(view, &area)) {
        return nullptr;
    }
    if (!page) {
        auto* document = dynamic_cast<CPDDocument*>(view->m_document);
        page = document ? document->GetCurrentPage() : nullptr;
    }
    if (!page) {
        return nullptr;
    }
    // The window's DC gives the bitmap the screen's format (a memory DC would give one bit).
    HDC window = GetViewDC(view);
    HBITMAP bitmap = window ? CreateCompatibleBitmap(window, area.right, area.bottom) : nullptr;
    ReleaseWindowDC(view, &window);
    HDC memory = bitmap ? CreateMemoryDC(view) : nullptr;
    if (!memory) {
        if (bitmap) {
            DeleteObject(bitmap);
        }
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // Filled before PrepareViewDC, because the area is in pixels and the mapping would move or
    // scale it. A new bitmap also has undefined content.
    FillRect(memory, &area, GetSysColorBrush(COLOR_WINDOW));
    PrepareViewDC(view, &memory);
    page->Paint(&memory);
    // The bitmap must leave the memory DC before it is handed out: GDI lets a bitmap be selected
    // into one DC at a time.
    SelectObject(memory, previous);
    DeleteDC(memory);
    return bitmap;
}

inline int CDvApp::SendViewSnapshot(HBITMAP bitmap) {
    HBITMAP rendered = nullptr;
    if (!bitmap) {
        CDvViewBase* shown = nullptr;
        // The outer loop goes by kind, so a visible full-screen view wins over a page view
        // wherever they stand in the list. The page view needs a window but need not be visible.
        for (int kind : {kDvFullScreenViewKind, kDvPageViewKind}) {
            for (CDvViewBase* view : m_viewList) {
                if (!shown && view->m_viewKind == kind && dv_view_services::DrawsPage(view) &&
                    (kind == kDvPageViewKind || IsWindowVisible(view->m_hWnd))) {
                    shown = view;
                }
            }
        }
        rendered = shown ? shown->RenderViewBitmap() : nullptr;
        bitmap = rendered;
    }
    BITMAP info = {};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) {
        return 0;
    }
    auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
    CPDPage* page = document ? document->GetCurrentPage() : nullptr;
    int width = info.bmWidth;
    int height = info.bmHeight;
    // The snapshot is cut to the page where the view is larger. A page turned by 90 or 270 degrees
    // swaps its sides: a 720 x 540 page in a 1000 x 700 view gives 540 x 700.
    if (page && page->GetWidth() > 0 && page->GetHeight() > 0) {
        const CPDPageHeader* header = page->GetHeader();
        const int degrees = header ? header->GetRotation() : 0;
        const bool turned = degrees == 90 || degrees == 270;
        width = std::min(width, turned ? page->GetHeight() : page->GetWidth());
        height = std::min(height, turned ? page->GetWidth() : page->GetHeight());
    }
    HBITMAP copy = CreateBitmap(width, height, info.bmPlanes, info.bmBitsPixel, nullptr);
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    if (copy && from && to) {
        HGDIOBJ oldFrom = SelectObject(from, bitmap);
        HGDIOBJ oldTo = SelectObject(to, copy);
        BitBlt(to, 0, 0, width, height, from, 0, 0, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    std::vector<char> title;
    if (const WCHAR* wide = page ? page->GetTitle() : nullptr; wide && *wide) {
        // The length -1 counts the terminator too, so the buffer filled below is a complete C
        // string.
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            title.resize(static_cast<size_t>(bytes));
            WideCharToMultiByte(CP_ACP, 0, wide, -1, title.data(), bytes, nullptr, nullptr);
        }
    }
    // The records point at local data and at a bitmap deleted below, so they hold only during the
    // call-out.
    CDvViewSnapshotInfo snapshot;
    snapshot.documentName = document ? document->GetName() : nullptr;
    snapshot.pageTitle = title.empty() ? nullptr : title.data();
    snapshot.pageNumber = page ? static_cast<int>(page->GetPageNumber()) : 0;
    snapshot.bitmap = copy;
    snapshot.reason = static_cast<DWORD>(m_snapshotReason);
    CDvViewSnapshotDocument owner;
    owner.documentId = document ? document->GetDocumentId() : -1;
    if (copy) {
        PDDebugInfo("FLV PD_CB_VIEW_SNAPSHOT, hBmp=0x%x,nPageNo= %d",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(copy)), snapshot.pageNumber);
        CallHost(kDvHostViewSnapshotType, kDvHostViewSnapshot, reinterpret_cast<DWORD_PTR>(&snapshot),
                 reinterpret_cast<DWORD_PTR>(&owner));
        PDDebugInfo("Finished sending the pd snapshot to service");
    }
    m_snapshotReason = 0;
    if (to) {
        DeleteDC(to);
    }
    if (from) {
        DeleteDC(from);
    }
    if (copy) {
        DeleteObject(copy);
    }
    if (rendered) {
        DeleteObject(rendered);
    }
    return 0;
}
