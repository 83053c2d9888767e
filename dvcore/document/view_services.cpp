// The views' drawing services of the application as the documents see it.
#include "view_services.h"

#include <algorithm>
#include <vector>

#include "../model/log.h"
#include "../model/page_header.h"
#include "document.h"
#include "page.h"

// Lends and prepares device contexts for the views, paints a page into a bitmap, and hands the
// host a snapshot of what a view shows. PrepareViewDC is the shared step: it gives a DC the view's
// mapping, so page units land on the right pixels both when painting and when measuring. A window
// DC from GetViewDC goes back through ReleaseWindowDC, while a memory DC ends with DeleteDC.
// SendViewSnapshot picks a view, crops its picture to the page and calls the host with data that
// is freed right afterwards.
HDC IPDDocumentApp::GetViewDC(CDvViewBase* view) {
    return dv_view_services::DrawsPage(view) ? GetDC(view->m_hWnd) : nullptr;
}

// Finds the window from the DC itself, so the view is not needed. The caller's handle is cleared,
// which makes a second call do nothing.
void IPDDocumentApp::ReleaseWindowDC(CDvViewBase*, HDC* dc) {
    if (!dc || !*dc) {
        return;
    }
    if (HWND window = WindowFromDC(*dc)) {
        ReleaseDC(window, *dc);
    }
    *dc = nullptr;
}

// The caller deletes the DC. Until a bitmap is selected, it draws on a single monochrome pixel.
HDC IPDDocumentApp::CreateMemoryDC(CDvViewBase*) { return CreateCompatibleDC(nullptr); }

// Returns the pointer it was given in every case. Kinds outside 1 to 3, such as the remote and
// notes views, keep the mapping the DC already has.
HDC* IPDDocumentApp::PrepareViewDC(CDvViewBase* view, HDC* dc) {
    if (!view || !dc || !*dc || view->m_viewKind < kDvPageViewKind || view->m_viewKind > kDvSortViewKind) {
        return dc;
    }
    if (view->m_viewKind == kDvSortViewKind) {
        // The sorter draws its thumbnails one unit per pixel.
        SetMapMode(*dc, MM_ANISOTROPIC);
        SetWindowOrgEx(*dc, 0, 0, nullptr);
        // Extents take effect because the mode was set first; equal extents give the 1:1 scale,
        // and the zero origins clear any earlier offset.
        SetWindowExtEx(*dc, 1, 1, nullptr);
        SetViewportOrgEx(*dc, 0, 0, nullptr);
        SetViewportExtEx(*dc, 1, 1, nullptr);
        return dc;
    }
    view->SetDrawMapping(*dc);
    return dc;
}

void IPDDocumentApp::EraseViewBackground(CDvViewBase* view, HDC* dc) {
    RECT area = {};
    if (!dc || !*dc || !dv_view_services::ClientArea(view, &area)) {
        return;
    }
    // The area is in client pixels, so it must not be filled under a page mapping. The system owns
    // the brush, so it is not deleted.
    dv_view_services::InDeviceUnits(*dc, [&] { FillRect(*dc, &area, GetSysColorBrush(COLOR_WINDOW)); });
}

// The caller owns the returned bitmap. A null page stands for the current page of the view's
// document.
HBITMAP IPDDocumentApp::GetViewBitmap(CDvViewBase* view, CPDPage* page) {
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
    // One check covers a missing window DC, bitmap or memory DC, as each failure leaves the next
    // handle null.
    if (!memory) {
        if (bitmap) {
            DeleteObject(bitmap);
        }
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // Filled before the mapping is set, because the area is in pixels and would be taken as page
    // units afterwards.
    FillRect(memory, &area, GetSysColorBrush(COLOR_WINDOW));
    PrepareViewDC(view, &memory);
    page->Paint(&memory);
    // Takes the bitmap out of the DC, so the caller can select it into another one.
    SelectObject(memory, previous);
    DeleteDC(memory);
    return bitmap;
}

int IPDDocumentApp::SendViewSnapshot(HBITMAP bitmap) {
    // The full-screen view while it shows, else the page view.
    CDvViewBase* shown = nullptr;
    // The kinds form the outer loop, so a visible full-screen view wins wherever it stands in the
    // list. The page view needs no visible window.
    for (int kind : {kDvFullScreenViewKind, kDvPageViewKind}) {
        for (CDvViewBase* view : GetViewList()) {
            if (!shown && view->m_viewKind == kind && dv_view_services::DrawsPage(view) &&
                (kind == kDvPageViewKind || IsWindowVisible(view->m_hWnd))) {
                shown = view;
            }
        }
    }
    // Holds just a bitmap rendered here, so the cleanup never deletes one the caller passed in.
    HBITMAP rendered = nullptr;
    if (!bitmap) {
        rendered = shown ? shown->RenderViewBitmap() : nullptr;
        bitmap = rendered;
    }
    BITMAP info = {};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) {
        return 0;
    }
    auto* document = dynamic_cast<CPDDocument*>(GetActiveDocument());
    CPDPage* page = document ? document->GetCurrentPage() : nullptr;
    int width = info.bmWidth;
    int height = info.bmHeight;
    if (page && page->GetWidth() > 0 && page->GetHeight() > 0) {
        // The page's far corner in the view's pixels bounds the part of the view sent.
        const CPDPageHeader* header = page->GetHeader();
        const int degrees = header ? header->GetRotation() : 0;
        const bool turned = degrees == 90 || degrees == 270;
        // A quarter turn swaps the sides: a 100 x 200 page at 90 degrees reaches (200, 100).
        POINT extent = {turned ? page->GetHeight() : page->GetWidth(), turned ? page->GetWidth() : page->GetHeight()};
        if (HDC measure = shown ? CreateMemoryDC(shown) : nullptr) {
            HGDIOBJ held = SelectObject(measure, bitmap);
            const int saved = SaveDC(measure);
            PrepareViewDC(shown, &measure);
            // Applies the view's scale and origin, turning the corner from page units into pixels.
            LPtoDP(measure, &extent, 1);
            RestoreDC(measure, saved);
            SelectObject(measure, held);
            DeleteDC(measure);
        }
        // For a bitmap 800 wide, a corner at 500 crops to 500, one at 1200 keeps 800, and a
        // negative one gives 0.
        width = std::clamp(static_cast<int>(extent.x), 0, width);
        height = std::clamp(static_cast<int>(extent.y), 0, height);
    }
    HBITMAP copy = CreateBitmap(width, height, info.bmPlanes, info.bmBitsPixel, nullptr);
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    if (copy && from && to) {
        HGDIOBJ oldFrom = SelectObject(from, bitmap);
        HGDIOBJ oldTo = SelectObject(to, copy);
        BitBlt(to, 0, 0, width, height, from, 0, 0, SRCCOPY);
        // Both bitmaps leave their DCs before the host call, since a bitmap can be selected into
        // one DC at a time.
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
    }
    std::vector<char> title;
    if (const WCHAR* wide = page ? page->GetTitle() : nullptr; wide && *wide) {
        // The length -1 counts the closing zero too, so the buffer ends as a C string.
        const int bytes = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            title.resize(static_cast<size_t>(bytes));
            WideCharToMultiByte(CP_ACP, 0, wide, -1, title.data(), bytes, nullptr, nullptr);
        }
    }
    CDvViewSnapshotInfo snapshot;
    snapshot.documentName = document ? document->GetName() : nullptr;
    snapshot.pageTitle = title.empty() ? nullptr : title.data();
    snapshot.pageNumber = page ? static_cast<int>(page->GetPageNumber()) : 0;
    snapshot.bitmap = copy;
    snapshot.reason = static_cast<DWORD>(GetSnapshotReason());
    if (page && page->HasKvfObject()) {
        PDDebugInfo("Has media object");
        snapshot.reason |= kDvSnapshotHasMedia;
    }
    CDvViewSnapshotDocument owner;
    owner.documentId = document ? document->GetDocumentId() : -1;
    if (copy) {
        PDDebugInfo("FLV PD_CB_VIEW_SNAPSHOT, hBmp=0x%x,nPageNo= %d",
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(copy)), snapshot.pageNumber);
        // The structures, title and bitmap last just for this call, so the host must copy whatever
        // it wants to keep.
        CallHost(kDvHostViewSnapshotType, kDvHostViewSnapshot, reinterpret_cast<DWORD_PTR>(&snapshot),
                 reinterpret_cast<DWORD_PTR>(&owner));
        PDDebugInfo("Finished sending the pd snapshot to service");
    }
    // Cleared even when no copy could be made, so the reason does not carry over to the next
    // snapshot.
    SetSnapshotReason(0);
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
