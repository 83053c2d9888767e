#include "sort_view.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/page_object_store.h"
#include "thumbnail_file.h"

namespace {
// The cell around a thumbnail: 8 pixels on each side, the number's 20 more below.
constexpr int kSortCellMargin = 8;
constexpr int kSortCellExtraWidth = 16;
constexpr int kSortCellExtraHeight = 28;
// Page number of a page that could not be loaded.
constexpr WORD kSortPageMissing = 0xFFFE;
}  // namespace

void CDvWbSortView::ComputeThumbSize() {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    double ratio = 0;
    if (document) {
        for (int i = 0; i < document->GetPageEntryCount(); ++i) {
            const CPDPageEntry* entry = document->GetPageEntry(i);
            if (!entry) {
                continue;
            }
            const int width = std::max(1, entry->m_right - entry->m_left);
            const int height = std::max(1, entry->m_bottom - entry->m_top);
            ratio = std::max(ratio, static_cast<double>(height) / width);
        }
    }
    m_thumbWidth = PDSorterThumbWidth(m_percent);
    const int height = PDSorterThumbHeight(ratio, m_thumbWidth);
    if (height != m_thumbHeight) {
        m_thumbHeight = height;
        m_filesChecked = false;
    }
}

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
    const int q = std::clamp(static_cast<int>(static_cast<double>(pageHeight) / pageWidth * w), 1, h > 0 ? h : 1);
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, 8, 8, w + 8, q + 8);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, pageWidth, pageHeight, nullptr);
    SetViewportExtEx(dc, w, q, nullptr);
    SetViewportOrgEx(dc, 8, 8, nullptr);
    HDC target = dc;
    page->Paint(&target);
    RestoreDC(dc, saved);
}

bool CDvWbSortView::DrawThumbnail(HDC dc, int index, int x, int y) {
    auto* document = dynamic_cast<CPDDocument*>(m_document);
    if (!document || !dc || m_thumbWidth <= 0 || m_thumbHeight <= 0) {
        return false;
    }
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
        CPDPage* page = document->GetPage(static_cast<unsigned>(index), 1);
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
        GdiFlush();
        image.info = info.bmiHeader;
        const BYTE* start = static_cast<const BYTE*>(bits);
        image.bits.assign(start, start + info.bmiHeader.biSizeImage);
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);
        page->WriteThumbnailFile(&image.info, image.bits.data());
        ++m_rendered;
    }
    DrawThumbnailAnnotations(dc, index, &image);
    BITMAPINFO show{};
    show.bmiHeader = image.info;
    SetDIBitsToDevice(dc, x - kSortCellMargin, y - kSortCellMargin, static_cast<DWORD>(cellWidth),
                      static_cast<DWORD>(cellHeight), 0, 0, 0, static_cast<UINT>(cellHeight), image.bits.data(), &show,
                      DIB_RGB_COLORS);
    return true;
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
