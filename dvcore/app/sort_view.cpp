/*
 * Turns document pages into framed, numbered thumbnails on a device context. DrawThumbnail takes a
 * cell image from the page's file when its size fits, or has RenderThumbnail draw one and writes
 * it out. Annotations then go onto the copy in memory, and the image is shown as it is or, for a
 * rotated page, through DrawTurnedThumbnail. DrawThumbnailDirect draws the page itself and touches
 * no thumbnail file. Both paths rely on the width and height left by ComputeThumbSize, which
 * therefore has to run first.
 */
#include "sort_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "../document/document.h"
#include "../document/page.h"
#include "../document/rotation.h"
#include "../model/page_header.h"
#include "../model/page_object_store.h"
#include "thumbnail_file.h"

namespace {
// The cell around a thumbnail: 8 pixels on each side, the number's 20 more below.
constexpr int kSortCellMargin = 8;
constexpr int kSortCellExtraWidth = 16;
constexpr int kSortCellExtraHeight = 28;
// Page number of a page that could not be loaded.
constexpr WORD kSortPageMissing = 0xFFFE;
// The number 5 pixels below the thumbnail; the frame 6 in from the cell (7 at the bottom,
// with the 30 pixels below the thumbnail).
constexpr int kSortNumberBelow = 5;
constexpr int kSortFrameInset = 6;
constexpr int kSortThumbCellBelow = 30;
// A turned cell holds the page 7 pixels in on the sides that were left and top, and 19 on
// the one that was the bottom, with the number below it.
constexpr int kSortTurnedNear = 7;
constexpr int kSortTurnedFar = 19;
// The frame of a thumbnail drawn straight from its page, and its selection colours.
constexpr int kSortDirectFrame = 2;
constexpr COLORREF kSortDirectSelected = 0xff0000;
constexpr COLORREF kSortDirectUnfocused = 0x808080;

// The page of a thumbnail. Loaded to be drawn, not shown: the page the document navigates
// and the page view shows stay where they are.
CPDPage* SortThumbnailPage(CPDDocument* document, int index) {
    if (document->GetDocumentId() == kPDWhiteboardDocId) {
        return document->GetPage(static_cast<unsigned>(index), 1);
    }
    // A document's current page is already at hand and is reused when its number matches, so only
    // another page goes through LoadPage.
    if (CPDPage* current = document->GetCurrentPage(); current && current->GetPageNumber() == index) {
        return current;
    }
    return document->LoadPage(index, true);
}
}  // namespace

// Goes by the rectangles in the page entries, so no page is loaded. One height serves the whole
// grid, so the tallest shape decides: pages of 800 x 600 and 600 x 800 give ratios 0.75 and 1.33,
// of which 1.33 counts. Missing entries are skipped; without a document the ratio stays 0.
void CDvWbSortView::ComputeThumbSize() {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    double ratio = 0;
    if (document) {
        for (int i = 0; i < document->GetPageEntryCount(); ++i) {
            const CPDPageEntry* entry = document->GetPageEntry(i);
            if (!entry) {
                continue;
            }
            // An empty or inverted rectangle counts as one pixel, which keeps the division below
            // from meeting zero.
            const int width = std::max(1, entry->m_right - entry->m_left);
            const int height = std::max(1, entry->m_bottom - entry->m_top);
            ratio = std::max(ratio, static_cast<double>(height) / width);
        }
    }
    m_thumbWidth = PDSorterThumbWidth(m_percent);
    const int height = PDSorterThumbHeight(ratio, m_thumbWidth);
    // Only the height is compared. Files left over from another width are caught one by one by the
    // size check in DrawThumbnail.
    if (height != m_thumbHeight) {
        m_thumbHeight = height;
        m_filesChecked = false;
    }
}

// Works in cell coordinates, with the thumbnail's corner at (8, 8), so dc must be a cell-sized
// surface of its own. The handle has to be a loaded CPDPage; it is used without a test.
void CDvWbSortView::RenderThumbnail(HDC dc, void* pageHandle, int index) {
    auto* page = static_cast<CPDPage*>(pageHandle);
    const int w = m_thumbWidth;
    const int h = m_thumbHeight;
    RECT frame = {6, 6, w + 10, h + 10};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    char number[16];
    const int length = std::snprintf(number, sizeof number, "%d", index + 1);
    TextOutA(dc, 8, h + 13, number, length);
    const int pageWidth = std::max(1, page->GetWidth());
    const int pageHeight = std::max(1, page->GetHeight());
    // The page takes the full width and the height its shape asks for: 800 x 600 at w = 160 gives
    // q = 120, and the rest of the cell stays background. The upper bound falls back to 1 because
    // std::clamp needs it no lower than the lower one.
    const int q = std::clamp(static_cast<int>(static_cast<double>(pageHeight) / pageWidth * w), 1, h > 0 ? h : 1);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, 8, 8, w + 8, q + 8);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, pageWidth, pageHeight, nullptr);
    SetViewportExtEx(dc, w, q, nullptr);
    SetViewportOrgEx(dc, 8, 8, nullptr);
    HDC target = dc;
    page->Paint(&target, true);
    RestoreDC(dc, saved);
}

// Also fails before a size is known and when the bitmap can't be created. OnPaint answers a
// failure by putting the cell off until a timer tick.
bool CDvWbSortView::DrawThumbnail(HDC dc, int index, int x, int y) {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    if (!document || !dc || m_thumbWidth <= 0 || m_thumbHeight <= 0) {
        return false;
    }
    // The flag starts out false, so a new sorter's first thumbnail deletes the document's files
    // too, not just one after a changed height.
    if (!m_filesChecked) {
        document->DeleteThumbnailFiles();
        m_filesChecked = true;
    }
    const int cellWidth = m_thumbWidth + kSortCellExtraWidth;
    const int cellHeight = m_thumbHeight + kSortCellExtraHeight;
    CDvThumbnailImage image;
    char path[MAX_PATH];
    // A file of another size is from before a change; it is rendered again.
    bool cached = document->GetThumbnailFile(path, index) && PDReadThumbnailFile(path, &image) &&
                  image.info.biWidth == cellWidth && image.info.biHeight == cellHeight;
    if (cached) {
        ++m_cached;
    } else {
        CPDPage* page = SortThumbnailPage(document, index);
        if (!page || page->GetPageNumber() == kSortPageMissing) {
            return false;
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = cellWidth;
        info.bmiHeader.biHeight = cellHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        info.bmiHeader.biSizeImage = PDThumbnailRowBytes(cellWidth) * static_cast<DWORD>(cellHeight);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC memory = bitmap ? CreateCompatibleDC(dc) : nullptr;
        if (!memory || !bits) {
            if (bitmap) {
                DeleteObject(bitmap);
            }
            return false;
        }
        HGDIOBJ old = SelectObject(memory, bitmap);
        RECT all = {0, 0, cellWidth, cellHeight};
        HBRUSH background = CreateSolidBrush(GetBkColor(dc));
        FillRect(memory, &all, background);
        DeleteObject(background);
        RenderThumbnail(memory, page, index);
        // GDI may batch its drawing; the flush finishes it before the bits are read directly.
        GdiFlush();
        image.info = info.bmiHeader;
        const BYTE* start = static_cast<const BYTE*>(bits);
        image.bits.assign(start, start + info.bmiHeader.biSizeImage);
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);
        // Has to come before DrawThumbnailAnnotations, which changes image in place.
        page->WriteThumbnailFile(&image.info, image.bits.data());
        ++m_rendered;
    }
    // The number and the frame around cell and number; a turned thumbnail leaves them seen.
    char number[16];
    const int length = std::snprintf(number, sizeof number, "%d", index + 1);
    TextOutA(dc, x, y + m_thumbHeight + kSortNumberBelow, number, length);
    // With x = 100, y = 50 and a 200 x 150 thumbnail the frame runs from (98, 48) to (302, 223).
    // An upright cell image ends at 220, so the frame's lowest line stays in sight below it.
    RECT frame = {x - kSortCellMargin + kSortFrameInset, y - kSortCellMargin + kSortFrameInset,
                  x + m_thumbWidth + kSortCellMargin - kSortFrameInset,
                  y + m_thumbHeight + kSortThumbCellBelow - kSortFrameInset - 1};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    DrawThumbnailAnnotations(dc, index, &image);
    std::unique_ptr<CPDPageHeader> header(document->ReadPageHeader(index));
    const int degrees = header ? header->GetRotation() : 0;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, x, y, x + m_thumbWidth + 1, y + m_thumbHeight + 1);
    if (degrees == 90 || degrees == 180 || degrees == 270) {
        DrawTurnedThumbnail(dc, image, degrees, x, y);
    } else {
        // An upright image is shown with its margins, so the clip to the bare thumbnail has to go
        // first.
        RestoreDC(dc, saved);
        BITMAPINFO show{};
        show.bmiHeader = image.info;
        SetDIBitsToDevice(dc, x - kSortCellMargin, y - kSortCellMargin, static_cast<DWORD>(cellWidth),
                          static_cast<DWORD>(cellHeight), 0, 0, 0, static_cast<UINT>(cellHeight), image.bits.data(),
                          &show, DIB_RGB_COLORS);
        return true;
    }
    RestoreDC(dc, saved);
    return true;
}

// Turns the whole cell, cuts the page out of it and scales that into an off-screen bitmap before
// one copy to dc. Each object is created only if the one before it was, so upright stands for all
// of them; on a failure nothing is drawn and the objects made so far are still released.
void CDvWbSortView::DrawTurnedThumbnail(HDC dc, const CDvThumbnailImage& image, int degrees, int x, int y) {
    const int w = m_thumbWidth;
    const int h = m_thumbHeight;
    BITMAPINFO show{};
    show.bmiHeader = image.info;
    HBITMAP cell = CreateDIBitmap(dc, &image.info, CBM_INIT, image.bits.data(), &show, DIB_RGB_COLORS);
    HBITMAP turned = cell ? PDRotateBitmap(cell, degrees, nullptr) : nullptr;
    HDC source = turned ? CreateCompatibleDC(dc) : nullptr;
    HDC target = source ? CreateCompatibleDC(dc) : nullptr;
    HBITMAP upright = target ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    if (upright) {
        HGDIOBJ oldSource = SelectObject(source, turned);
        HGDIOBJ oldTarget = SelectObject(target, upright);
        RECT all = {0, 0, w, h};
        FillRect(target, &all, GetSysColorBrush(COLOR_WINDOW));
        // The default mode combines dropped rows and columns with AND, which darkens a colour
        // image; this one just drops them.
        SetStretchBltMode(target, COLORONCOLOR);
        // Where the page lies in the turned cell, one pixel of the cell's margin with it.
        const bool sideways = degrees != 180;
        // At 90 the 20 pixels under the page lie on the left, at 180 on top, hence the 19 across
        // or down; at 270 they are on the right and don't shift the start.
        const POINT from = degrees == 90    ? POINT{kSortTurnedFar, kSortTurnedNear}
                           : degrees == 180 ? POINT{kSortTurnedNear, kSortTurnedFar}
                                            : POINT{kSortTurnedNear, kSortTurnedNear};
        const int fromWidth = sideways ? h : w;
        const int fromHeight = sideways ? w : h;
        RECT to = {0, 0, w, h};
        if (sideways && w > 0 && h > 0) {
            // The page keeps its turned shape, centred across.
            const double ratio = static_cast<double>(h) / w;
            // With w = 150 and h = 200 the turned page is 150 x 112, from y = 44 to 156; with w =
            // 200 and h = 150 it is 112 x 150, from x = 44 to 156.
            if (w < h) {
                const int high = static_cast<int>(w / ratio);
                to = {0, (h - high) / 2, w, (h - high) / 2 + high};
            } else {
                const int wide = static_cast<int>(h * ratio);
                to = {(w - wide) / 2, 0, (w - wide) / 2 + wide, h};
            }
        }
        StretchBlt(target, to.left, to.top, to.right - to.left, to.bottom - to.top, source, from.x, from.y, fromWidth,
                   fromHeight, SRCCOPY);
        BitBlt(dc, x, y, w, h, target, 0, 0, SRCCOPY);
        SelectObject(target, oldTarget);
        SelectObject(source, oldSource);
    }
    if (upright) {
        DeleteObject(upright);
    }
    if (target) {
        DeleteDC(target);
    }
    if (source) {
        DeleteDC(source);
    }
    if (turned) {
        DeleteObject(turned);
    }
    if (cell) {
        DeleteObject(cell);
    }
}

// Sets only part of the mapping: the caller still gives the viewport origin and the window
// extents, as DrawThumbnailDirect does. That has to follow this call, because GDI ignores extents
// in MM_TEXT.
void CDvWbSortView::SetDrawMapping(HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportExtEx(dc, m_thumbWidth, m_thumbHeight, nullptr);
}

void CDvWbSortView::ResetDrawMapping(HDC dc) {
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
}

void CDvWbSortView::DrawThumbnailDirect(HDC dc) {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    const int index = m_paintIndex;
    if (!document || !dc || index < 0 || index >= PageCount()) {
        return;
    }
    const POINT origin = GetThumbOrigin(index);
    const int x = origin.x;
    const int y = origin.y;
    RECT frame = {x - kSortDirectFrame, y - kSortDirectFrame, x + m_thumbWidth + kSortDirectFrame,
                  y + m_thumbHeight + kSortDirectFrame};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    char number[16];
    const int length = std::snprintf(number, sizeof number, "%d", index + 1);
    TextOutA(dc, x, y + m_thumbHeight + kSortNumberBelow, number, length);
    if (index == m_selected) {
        DrawSelectionFrame(dc, index, m_hWnd && GetFocus() == m_hWnd ? kSortDirectSelected : kSortDirectUnfocused);
    }
    CPDPage* page = SortThumbnailPage(document, index);
    if (!page || page->GetPageNumber() == kSortPageMissing) {
        return;
    }
    const int saved = SaveDC(dc);
    SetDrawMapping(dc);
    SetViewportOrgEx(dc, x, y, nullptr);
    // Maps the page's full size onto the full thumbnail, so here the picture fills the cell
    // whatever the page's shape.
    SetWindowExtEx(dc, std::max(1, page->GetWidth()), std::max(1, page->GetHeight()), nullptr);
    HDC target = dc;
    page->Paint(&target, true);
    const CPDPageEntry* entry = document->GetPageEntry(index);
    if (CPDPageObjectStore* store = entry ? document->FindPageObjectStore(entry->m_pageNumber) : nullptr) {
        store->Draw(&target, false);
    }
    ResetDrawMapping(dc);
    RestoreDC(dc, saved);
}

// The page's annotations go onto the image shown, not into the cached file: they change
// far more often than the page.
void CDvWbSortView::DrawThumbnailAnnotations(HDC dc, int index, CDvThumbnailImage* image) {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    const CPDPageEntry* entry = document ? document->GetPageEntry(index) : nullptr;
    CPDPageObjectStore* store = entry ? document->FindPageObjectStore(entry->m_pageNumber) : nullptr;
    if (!store || image->bits.empty()) {
        return;
    }
    const int pageWidth = std::max(1, entry->m_right - entry->m_left);
    const int pageHeight = std::max(1, entry->m_bottom - entry->m_top);
    BITMAPINFO info{};
    info.bmiHeader = image->info;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = bitmap ? CreateCompatibleDC(dc) : nullptr;
    if (!memory || !bits) {
        if (bitmap) {
            DeleteObject(bitmap);
        }
        return;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    std::memcpy(bits, image->bits.data(), std::min<size_t>(image->bits.size(), image->info.biSizeImage));
    SetMapMode(memory, MM_ANISOTROPIC);
    SetWindowExtEx(memory, pageWidth, pageHeight, nullptr);
    SetViewportOrgEx(memory, kSortCellMargin, kSortCellMargin, nullptr);
    // Must match where RenderThumbnail put the page: 600 * 160 / 800 = 120 for a page of 800 x 600
    // at width 160. The product is formed in 64 bits so that large page sizes don't overflow.
    SetViewportExtEx(memory, m_thumbWidth, static_cast<int>(static_cast<long long>(pageHeight) * m_thumbWidth / pageWidth),
                     nullptr);
    HDC target = memory;
    store->Draw(&target, false);
    GdiFlush();
    std::memcpy(image->bits.data(), bits, std::min<size_t>(image->bits.size(), image->info.biSizeImage));
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}
