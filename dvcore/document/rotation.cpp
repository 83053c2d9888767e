// Rotation of the active document's current page and the mappings it needs.
#include "rotation.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app_site.h"
#include "view_base.h"
#include "document.h"
#include "module_globals.h"
#include "page.h"
#include "page_header.h"

namespace {

// Reports the rotation and sizes of the active document's current page, and turns points,
// rectangles and bitmaps by quarter turns. The queries start from the application's active
// document and allow for a missing document, page or view, while the box and bitmap functions work
// from their arguments alone. The box functions turn clockwise with y running down and accept
// exactly 0, 90, 180 and 270. PDRotateViewPoint joins the two sides by applying the active view's
// offsets around PDRotatePointInBox.
CPDDocument* ActiveDocument() {
    IPDDocumentApp* app = PDGetDocumentApp();
    return app ? dynamic_cast<CPDDocument*>(app->GetActiveDocument()) : nullptr;
}

CPDPageHeader* CurrentHeader() {
    CPDDocument* document = ActiveDocument();
    CPDPage* page = document ? document->GetCurrentPage() : nullptr;
    return page ? page->GetHeader() : nullptr;
}

CDvViewBase* ActiveView() {
    CPDDocument* document = ActiveDocument();
    return document ? document->GetActiveView() : nullptr;
}

int NormalAngle(int degrees) {
    // The remainder keeps the sign of the dividend, so -90 stays -90 and needs 360 added to become
    // 270, while 450 gives 90 directly.
    int angle = degrees % 360;
    return angle < 0 ? angle + 360 : angle;
}

}  // namespace

int PDGetDocRotation() {
    CPDPageHeader* header = CurrentHeader();
    return header ? header->GetRotation() : 0;
}

// Gives the turn that undoes the given one: 90 gives 270, 180 gives 180 and -90 gives 90.
int PDInverseRotation(int degrees) {
    if (degrees == 0) {
        return 0;
    }
    return 360 - NormalAngle(degrees);
}

// Either pointer may be null. Without an active document neither size is written, so callers must
// set them beforehand, as PDGetRotationOrigin does with zeros.
void PDGetPageAndViewSize(SIZE* page, SIZE* view) {
    CPDDocument* document = ActiveDocument();
    if (!document) {
        return;
    }
    if (page) {
        CPDPage* current = document->GetCurrentPage();
        page->cx = current ? current->GetWidth() : 0;
        page->cy = current ? current->GetHeight() : 0;
    }
    if (view) {
        RECT client = {};
        CDvViewBase* active = document->GetActiveView();
        if (active && active->m_hWnd && GetClientRect(active->m_hWnd, &client)) {
            // In the view's own logical units, as the tools' points and the page size are.
            HDC windowDc = GetDC(active->m_hWnd);
            // The view's mapping is set on a temporary memory context, so the window's own context
            // keeps its state. DPtoLP then converts the rectangle's two corners as a pair of
            // points.
            if (HDC dc = CreateCompatibleDC(windowDc)) {
                active->SetDrawMapping(dc);
                DPtoLP(dc, reinterpret_cast<POINT*>(&client), 2);
                active->ResetDrawMapping(dc);
                DeleteDC(dc);
            }
            ReleaseDC(active->m_hWnd, windowDc);
        }
        view->cx = client.right - client.left;
        view->cy = client.bottom - client.top;
    }
}

void PDGetRotationOrigin(int* x, int* y) {
    *x = 0;
    *y = 0;
    SIZE page = {};
    SIZE view = {};
    PDGetPageAndViewSize(&page, &view);
    // Each case takes the room left between view and page, with the page's sides exchanged for
    // quarter turns. At 90, a view 800 wide and a page 600 high give a y of 200.
    switch (PDGetDocRotation()) {
    case 90:
        *y = view.cx - page.cy;
        break;
    case 180:
        *x = view.cx - page.cx;
        *y = view.cy - page.cy;
        break;
    case 270:
        *x = view.cy - page.cx;
        break;
    default:
        break;
    }
}

// Width and height are those of the box before the turn. In a box of 200 by 100 the point (10, 20)
// goes to (80, 10) at 90, (190, 80) at 180 and (20, 190) at 270. Other angles leave out untouched.
void PDRotatePointInBox(int x, int y, int width, int height, int degrees, POINT* out) {
    switch (degrees) {
    case 0:
        *out = {x, y};
        break;
    case 90:
        *out = {height - y, x};
        break;
    case 180:
        *out = {width - x, height - y};
        break;
    case 270:
        *out = {y, width - x};
        break;
    default:
        break;
    }
}

// Edges change roles so that left stays below right and top below bottom. In a box of 200 by 100,
// the rectangle (10, 20, 50, 40) turned by 90 becomes (60, 10, 80, 50): the old bottom gives the
// new left.
void PDRotateRect(int left, int top, int right, int bottom, int width, int height, int degrees, RECT* out) {
    switch (degrees) {
    case 0:
        *out = {left, top, right, bottom};
        break;
    case 90:
        *out = {height - bottom, left, height - top, right};
        break;
    case 180:
        *out = {width - right, height - bottom, width - left, height - top};
        break;
    case 270:
        *out = {top, width - right, bottom, width - left};
        break;
    default:
        break;
    }
}

void PDRotateViewPoint(int width, int height, int viewWidth, int viewHeight, POINT* point, int degrees) {
    if (degrees == 0) {
        return;
    }
    CDvViewBase* view = ActiveView();
    // Without an active view the offsets are zero and the sizes passed in alone decide the result.
    int dx = view ? view->GetDocOffsetX() : 0;
    int dy = view ? view->GetDocOffsetY() : 0;
    int x = point->x;
    int y = point->y;
    POINT turned = *point;
    switch (degrees) {
    case 90:
        // The box is the page turned: the page's height across, its width down.
        PDRotatePointInBox(x + dx + viewHeight - width, y - dy, height, width, 90, &turned);
        *point = {turned.x - dx, turned.y + dy};
        break;
    case 180:
        PDRotatePointInBox(x + dx + viewWidth - width, y + dy + viewHeight - height, width, height, 180, &turned);
        *point = {turned.x - dx, turned.y - dy};
        break;
    case 270:
        PDRotatePointInBox(x - dx, y + dy + viewWidth - height, height, width, 270, &turned);
        *point = {turned.x + dx, turned.y - dy};
        break;
    default:
        break;
    }
}

// Returns a new bitmap that the caller must delete, or null on failure; the source bitmap is left
// as it is. Negative and larger multiples of 90 are accepted.
HBITMAP PDRotateBitmap(HBITMAP bitmap, int degrees, const RECT* part) {
    if (!bitmap || degrees % 90 != 0) {
        return nullptr;
    }
    int angle = NormalAngle(degrees);
    BITMAP info = {};
    if (GetObjectA(bitmap, sizeof info, &info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) {
        return nullptr;
    }
    LONG w = info.bmWidth;
    LONG h = info.bmHeight;
    bool sideways = angle == 90 || angle == 270;
    LONG outW = sideways ? h : w;
    LONG outH = sideways ? w : h;
    RECT area = {0, 0, w, h};
    if (part) {
        // The part is clipped to the bitmap, so the copy loop cannot leave the source buffer. A
        // part with its edges reversed copies nothing.
        area = {std::max<LONG>(0, std::min(part->left, w)), std::max<LONG>(0, std::min(part->top, h)),
                std::max<LONG>(0, std::min(part->right, w)), std::max<LONG>(0, std::min(part->bottom, h))};
    }
    size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<uint32_t> source(pixels);
    // Turning keeps the number of pixels, so one size serves both buffers. Pixels outside the part
    // stay zero, which is black.
    std::vector<uint32_t> target(pixels);
    BITMAPINFO header = {};
    header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    header.bmiHeader.biWidth = w;
    // A negative height asks for rows from the top down, so row y starts at y * w. At 32 bits a
    // row needs no padding and fits the vector exactly.
    header.bmiHeader.biHeight = -h;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    int read = GetDIBits(screen, bitmap, 0, static_cast<UINT>(h), source.data(), &header, DIB_RGB_COLORS);
    if (read == 0) {
        ReleaseDC(nullptr, screen);
        return nullptr;
    }
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            uint32_t pixel = source[static_cast<size_t>(y) * w + x];
            LONG tx = x;
            LONG ty = y;
            if (angle == 90) {
                // Pixel indexes end at h - 1, hence the -1 that the coordinate functions above do
                // not have. In a bitmap 4 wide and 3 high, pixel (0, 0) moves to (2, 0) at 90, (3,
                // 2) at 180 and (0, 3) at 270.
                tx = h - 1 - y;
                ty = x;
            } else if (angle == 180) {
                tx = w - 1 - x;
                ty = h - 1 - y;
            } else if (angle == 270) {
                tx = y;
                ty = w - 1 - x;
            }
            target[static_cast<size_t>(ty) * outW + tx] = pixel;
        }
    }
    int depth = GetDeviceCaps(screen, BITSPIXEL);
    HBITMAP result = CreateBitmap(outW, outH, 1, static_cast<UINT>(depth), nullptr);
    // The same header now describes the turned image, so both sizes must be replaced before
    // SetDIBits reads the target buffer.
    header.bmiHeader.biWidth = outW;
    header.bmiHeader.biHeight = -outH;
    if (result && SetDIBits(screen, result, 0, static_cast<UINT>(outH), target.data(), &header, DIB_RGB_COLORS) == 0) {
        DeleteObject(result);
        result = nullptr;
    }
    ReleaseDC(nullptr, screen);
    return result;
}
