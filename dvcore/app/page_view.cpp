/*
 * Paints a document's displayed page into its window, along with annotations, the remote pointer,
 * typed text, transitions and animation frames. PaintView builds the unturned page in memory or
 * takes the image cached on the page; FinishImage then adds the overlays, turns the result by the
 * page's rotation and copies it out. SetDrawMapping turns zoom and scroll into a mapping that must
 * be set before drawing in page units and reset before copying pixels. PrepareTransitionSource has
 * to run while the old page is still displayed, because the next paint plays the transition from
 * that image. After painting, OnPaint starts or resumes the page's animation.
 */
#include "page_view.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "../document/document.h"
#include "../document/page.h"
#include "../document/rotation.h"
#include "../model/log.h"
#include "../model/page_header.h"
#include "../model/page_object_store.h"
#include "../model/resource_module.h"
#include "../objects/text_object.h"
#include "dv_app.h"
#include "link_popup.h"
#include "view_services.h"

namespace {
// Inches in one millimetre (1 / 25.4): dots per inch times this gives pixels per millimetre, about
// 3.78 at 96 dpi.
constexpr double kPageViewMmPerInch = 0.03937007874015748;
// Logical coordinates end here.
constexpr int kPageViewLogicalLimit = 32767;
// The page number of a page that is not there.
constexpr int kPageViewNoPage = 0xFFFE;
// With this recording status the view neither paints nor prepares transitions.
constexpr int kPageViewHeadersOnly = 1;
// While the recording takes the pages (statuses 2 and 3), each page shown registers itself.
constexpr int kPageViewRecordingPages = 2;
constexpr int kPageViewRecordingAll = 3;
constexpr UINT kPageViewPointerImage = 11259;
// The pointer image's colour that is not drawn.
constexpr COLORREF kPageViewPointerKey = 0xff0000;
// Half the side, in pixels, of the square invalidated around the pointer's old place; the new
// place gets twice as much.
constexpr int kPageViewPointerErase = 15;

// A memory DC with a bitmap of the size in the format of like, selected.
struct PageViewImage {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;

    // If either step fails dc stays null and Ok() is false; a bitmap made before the failure is
    // still freed by the destructor.
    PageViewImage(HDC like, int width, int height) {
        bitmap = CreateCompatibleBitmap(like, width, height);
        dc = bitmap ? CreateCompatibleDC(like) : nullptr;
        if (dc) {
            previous = SelectObject(dc, bitmap);
        }
    }
    ~PageViewImage() {
        // The bitmap is deselected before it is deleted, since GDI does not delete one that is
        // selected into a DC. Code that takes the bitmap over selects previous back and sets
        // bitmap to null, so that nothing is deleted here.
        if (dc) {
            SelectObject(dc, previous);
            DeleteDC(dc);
        }
        if (bitmap) {
            DeleteObject(bitmap);
        }
    }
    PageViewImage(const PageViewImage&) = delete;
    PageViewImage& operator=(const PageViewImage&) = delete;
    bool Ok() const { return dc != nullptr; }
};

void PageViewFill(HDC dc, const RECT& area, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

int PageViewRotation(CPDPage* page) {
    const CPDPageHeader* header = page ? page->GetHeader() : nullptr;
    return header ? header->GetRotation() : 0;
}
}  // namespace

void CDvWbView::SetDrawMapping(HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    const double px = GetDeviceCaps(dc, LOGPIXELSX) * kPageViewMmPerInch;
    const double py = GetDeviceCaps(dc, LOGPIXELSY) * kPageViewMmPerInch;
    CPDDocument* document = Document();
    if (!document) {
        return;
    }
    double zoom = document->GetZoom();
    if (zoom > 0 && zoom < 1) {
        // Zooms below 1 are cut, not rounded, to thousandths: 0.6667 becomes 0.666.
        zoom = std::trunc(zoom * 1000) * 0.001;
    }
    // The whiteboard has its own scale: half size when no page is shown, and 99 percent of the
    // zoom on page 0.
    if (document->GetDocumentId() == kPDWhiteboardDocId) {
        const int shown = document->GetDisplayPageNumber();
        if (shown == -1) {
            zoom = 0.5;
        } else if (shown == 0) {
            zoom *= 0.99;
        }
    }
    const int ox = GetDocOffsetX();
    const int oy = GetDocOffsetY();
    SetViewportOrgEx(dc, 0, 0, nullptr);
    // The extents are whole numbers, so the fraction is dropped: at 96 dpi and zoom 1 the viewport
    // extent is 377, set against kDvPageWindowExtent logical units.
    SetViewportExtEx(dc, static_cast<int>(zoom * px * 100), static_cast<int>(zoom * py * 100), nullptr);
    SetWindowOrgEx(dc, ox, oy, nullptr);
    SetWindowExtEx(dc, kDvPageWindowExtent, kDvPageWindowExtent, nullptr);
    CPDPage* page = document->GetCurrentPage();
    const int degrees = PageViewRotation(page);
    RECT client = {};
    if (degrees == 0 || !m_hWnd || !GetClientRect(m_hWnd, &client)) {
        return;
    }
    // This uses the mapping just set, so it must come after the extents: it gives the client's
    // size in page units, which the turned origins below need.
    DPtoLP(dc, reinterpret_cast<POINT*>(&client), 2);
    const int w = client.right - client.left;
    const int h = client.bottom - client.top;
    const int W = page->GetWidth();
    const int H = page->GetHeight();
    // The page is drawn unturned and its pixels are turned later, so the origin is chosen for what
    // ends up at the window's top left. At 90 degrees with H = 1000, w = 600 and oy = 0 the origin
    // is 400: rows 400 to 1000 are drawn, and the page's bottom edge lands on the window's left.
    switch (degrees) {
    case 90:
        SetWindowOrgEx(dc, ox, H - w - oy, nullptr);
        break;
    case 180:
        SetWindowOrgEx(dc, W - w - ox, H - h - oy, nullptr);
        break;
    case 270:
        SetWindowOrgEx(dc, W - h - ox, oy, nullptr);
        break;
    default:
        break;
    }
}

void CDvWbView::ResetDrawMapping(HDC dc) {
    SetMapMode(dc, MM_TEXT);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
}

void CDvWbView::DrawPage(HDC* dc, CPDPage* page, bool framed) {
    // Changes the page makes to the clip region or the mapping are undone before the frame is
    // drawn.
    const int saved = SaveDC(*dc);
    page->Paint(dc);
    RestoreDC(*dc, saved);
    if (framed) {
        page->DrawFrame(dc);
    }
}

void CDvWbView::DrawAnnotations(HDC dc) {
    CPDDocument* document = Document();
    const int shown = document ? document->GetDisplayPageNumber() : -1;
    if (shown == -1 || !GetDisplayPage()) {
        return;
    }
    if (CPDPageObjectStore* store = document->FindPageObjectStore(shown)) {
        store->Draw(&dc, true);
    }
}

// Returns true when a finished image went to dc, from the cache or drawn anew. False covers a view
// that cannot paint and an inactive view, which just gets a grey fill; RenderViewBitmap discards
// its bitmap then.
bool CDvWbView::PaintView(HDC dc) {
    CPDDocument* document = Document();
    CDvApp* app = App();
    RECT client = {};
    if (!dc || !document || !app || app->m_serverSideRecordingStatus == kPageViewHeadersOnly || !m_hWnd ||
        !GetClientRect(m_hWnd, &client) || client.right <= 0 || client.bottom <= 0) {
        return false;
    }
    if (document->GetActiveView() != this) {
        PageViewFill(dc, client, kDvNoPageGrey);
        return false;
    }
    // The page's text reaches the view on screen.
    PDSetActivePageView(this);
    const bool whiteboard = document->GetDocumentId() == kPDWhiteboardDocId;
    const bool quickStart = document->GetDocumentId() == kPDQuickStartDocId;
    CPDPage* page = GetDisplayPage();
    // The whiteboard goes on without a page; other documents stop here and leave dc untouched.
    if (!whiteboard && (!page || page->GetPageNumber() == kPageViewNoPage)) {
        return false;
    }
    const int degrees = PageViewRotation(document->GetCurrentPage());
    const bool turned = degrees == 90 || degrees == 270;
    // The image has the unturned page's shape: a window of 800 by 600 turned by 90 degrees needs
    // an image 600 wide and 800 high, which FinishImage turns back to 800 by 600.
    const int cw = turned ? client.bottom : client.right;
    const int ch = turned ? client.right : client.bottom;
    const int W = page ? page->GetWidth() : 12240;
    const int H = page ? page->GetHeight() : 15840;
    const RECT area = {0, 0, cw, ch};

    PageViewImage image(dc, cw, ch);
    if (!image.Ok()) {
        return false;
    }
    // Read now because the flag is cleared once the transition has played, and the registration
    // near the end still needs to know that the page changed.
    const bool pageChanged = m_transitionPending != 0;
    // The page's finished image of the last paint, while the client size is unchanged.
    HBITMAP cached = page ? page->GetBackgroundBitmap() : nullptr;
    BITMAP cachedInfo = {};
    const CDvCachedImageKey key = {page, document->GetZoom(), m_docOffsetX, m_docOffsetY, degrees};
    // An image made under another zoom, scroll or turn is of no use either. The host's
    // information page on the whiteboard is drawn for the window as it is, whatever the zoom.
    const bool hostInfoPage = whiteboard && app->m_infoPageState != kDvInfoPageOwn;
    if (cached && (!GetObjectA(cached, sizeof cachedInfo, &cachedInfo) || cachedInfo.bmWidth != cw ||
                   cachedInfo.bmHeight != ch || (!hostInfoPage && !(key == m_cachedKey)))) {
        page->ReleaseBackgroundBitmap(true);
        cached = nullptr;
    }
    // Unless the viewer shows an information page of its own, the host draws the whiteboard's.
    if (hostInfoPage && page && !cached) {
        // The host is expected to leave its picture as the page's background. If there is none, or
        // its size differs from the image, the page is drawn in the ordinary way below.
        app->RepaintInfoPage(nullptr, 0, true, false);
        cached = page->GetBackgroundBitmap();
        if (cached && (!GetObjectA(cached, sizeof cachedInfo, &cachedInfo) || cachedInfo.bmWidth != cw ||
                       cachedInfo.bmHeight != ch)) {
            cached = nullptr;
        }
    }
    if (cached) {
        HDC source = CreateCompatibleDC(dc);
        if (source) {
            HGDIOBJ old = SelectObject(source, cached);
            BitBlt(image.dc, 0, 0, cw, ch, source, 0, 0, SRCCOPY);
            SelectObject(source, old);
            DeleteDC(source);
        }
        ++m_cachedPaints;
        // The cached image holds the page without overlays, so annotations, pointer and typed text
        // are drawn afresh on this path too.
        FinishImage(dc, &image, client, degrees);
        PlaceLinkPopup(dc, whiteboard);
        DeleteTransitionSource();
        m_transitionPending = 0;
        return true;
    }

    PageViewFill(image.dc, area, page ? GetSysColor(COLOR_WINDOW) : kDvNoPageGrey);
    SetDrawMapping(image.dc);
    RECT shown = {0, 0, W, H};
    // The page's corners and the end of the logical range are converted while the mapping is still
    // set; the masking below works in pixels after it has been reset.
    LPtoDP(image.dc, reinterpret_cast<POINT*>(&shown), 2);
    POINT reach = {kPageViewLogicalLimit, kPageViewLogicalLimit};
    LPtoDP(image.dc, &reach, 1);
    if (page && quickStart) {
        // The quick-start page keeps where its objects lie in what the view shows.
        RECT visible = area;
        DPtoLP(image.dc, reinterpret_cast<POINT*>(&visible), 2);
        page->SnapshotObjectStates(&visible);
    }
    if (page) {
        DrawPage(&image.dc, page, !whiteboard && !quickStart);
    }
    ResetDrawMapping(image.dc);
    ++m_fullPaints;

    HBITMAP masked = nullptr;
    if (!whiteboard) {
        // Whatever the page drew outside its rectangle goes; beyond the reach of logical
        // units the view is grey.
        PageViewImage mask(dc, cw, ch);
        if (mask.Ok()) {
            // The layers go from the outside in: grey everywhere, then the window colour inside
            // the reachable part, then the page's own rectangle copied from the image. Each clip
            // narrows the one before, so the order matters.
            if (reach.x < cw || reach.y < ch) {
                PageViewFill(mask.dc, area, kDvNoPageGrey);
                RECT reachable = {0, 0, reach.x, reach.y};
                if (degrees == 90) {
                    reachable = {0, ch - reach.y, reach.y, ch};
                } else if (degrees == 180) {
                    reachable = {cw - reach.x, ch - reach.y, cw, ch};
                } else if (degrees == 270) {
                    reachable = {cw - reach.x, 0, cw, reach.y};
                }
                IntersectClipRect(mask.dc, reachable.left, reachable.top, reachable.right, reachable.bottom);
            }
            PageViewFill(mask.dc, area, GetSysColor(COLOR_WINDOW));
            if (!quickStart) {
                // GDI leaves out a rectangle's right and bottom edges. The extra pixel keeps the
                // page's last column and row: with shown.right = 500, column 500 is still copied.
                IntersectClipRect(mask.dc, shown.left, shown.top, shown.right + 1, shown.bottom + 1);
            }
            BitBlt(mask.dc, 0, 0, cw, ch, image.dc, 0, 0, SRCCOPY);
            SelectClipRgn(mask.dc, nullptr);
            BitBlt(image.dc, 0, 0, cw, ch, mask.dc, 0, 0, SRCCOPY);
            // The bitmap is deselected and taken from its holder, so it outlives this block and
            // can be given to the page; it is deleted further down if the page does not take it.
            SelectObject(mask.dc, mask.previous);
            masked = mask.bitmap;
            mask.bitmap = nullptr;
        }
    }
    HBITMAP keptPicture = nullptr;
    const PDTransitionInfo* transition = page ? page->GetTransition() : nullptr;
    if (m_transitionPending && m_transitionSource && transition && transition->effect != 0) {
        // The transition gets a copy: the page may keep the new picture as its background.
        PageViewImage picture(dc, cw, ch);
        if (picture.Ok()) {
            BitBlt(picture.dc, 0, 0, cw, ch, image.dc, 0, 0, SRCCOPY);
            HDC target = picture.dc;
            page->PlayTransition(&m_transitionSource, &target, picture.bitmap, this);
            // When the transition left this picture as the page's background, the page owns it. It
            // is taken out of the holder, or the destructor would delete a bitmap still in use.
            if (page->GetBackgroundBitmap() == picture.bitmap) {
                SelectObject(picture.dc, picture.previous);
                keptPicture = picture.bitmap;
                picture.bitmap = nullptr;
                m_cachedKey = key;
            }
        }
        m_transitionPending = 0;
        ++m_transitionsPlayed;
    }
    if (masked) {
        // One background per paint: the masked image is stored unless the transition's picture
        // already serves, and is otherwise deleted. The key is recorded with either, so the next
        // paint can tell whether it still fits.
        if (page && (!keptPicture || page->GetBackgroundBitmap() != keptPicture)) {
            // The masked page, without annotations, is the next paint's starting point; the
            // quick-start page's animation draws its own background from it.
            page->SetBackgroundBitmap(masked, quickStart);
            page->StampTime();
            m_cachedKey = key;
        } else {
            DeleteObject(masked);
        }
    }
    // The popup's copy is taken before FinishImage, so annotations and the remote pointer are not
    // in it. If the popup does not take the bitmap, the holder deletes it.
    if (whiteboard && m_linkPopup && !m_linkPopup->HasBackground()) {
        PageViewImage copy(dc, cw, ch);
        if (copy.Ok()) {
            PageViewFill(copy.dc, area, GetSysColor(COLOR_WINDOW));
            IntersectClipRect(copy.dc, shown.left, shown.top, shown.right + 1, shown.bottom + 1);
            BitBlt(copy.dc, 0, 0, cw, ch, image.dc, 0, 0, SRCCOPY);
            SelectObject(copy.dc, copy.previous);
            if (m_linkPopup->SetBackground(copy.bitmap)) {
                copy.bitmap = nullptr;
            }
        }
    }
    FinishImage(dc, &image, client, degrees);
    // A page reached with a transition is registered too: the recording would miss it.
    const int status = app->m_serverSideRecordingStatus;
    if (pageChanged && page && (status == kPageViewRecordingPages || status == kPageViewRecordingAll)) {
        RegisterPageInTree(page);
    }
    m_transitionPending = 0;
    PlaceLinkPopup(dc, whiteboard);
    DeleteTransitionSource();
    return true;
}

void CDvWbView::FinishImage(HDC dc, void* imageHolder, const RECT& client, int degrees) {
    // The caller must pass a PageViewImage: the type is local to this file, and the cast checks
    // nothing.
    auto& image = *static_cast<PageViewImage*>(imageHolder);
    SetDrawMapping(image.dc);
    DrawAnnotations(image.dc);
    ResetDrawMapping(image.dc);
    const bool turned = degrees == 90 || degrees == 270;
    POINT pointer = {};
    const bool withPointer = RemotePointerAt(turned ? client.bottom : client.right,
                                             turned ? client.right : client.bottom, degrees, &pointer);
    if (withPointer && degrees == 0) {
        DrawRemotePointer(image.dc, pointer);
    }
    if (degrees != 0) {
        // The bitmap leaves its DC before it is turned, because a bitmap can be selected into just
        // one DC at a time. If the turn fails, the unturned image is selected again and shown.
        SelectObject(image.dc, image.previous);
        HBITMAP turnedImage = PDRotateBitmap(image.bitmap, degrees, nullptr);
        if (turnedImage) {
            DeleteObject(image.bitmap);
            image.bitmap = turnedImage;
        }
        SelectObject(image.dc, image.bitmap);
    }
    BitBlt(dc, 0, 0, client.right, client.bottom, image.dc, 0, 0, SRCCOPY);
    // On a turned page the pointer goes on after the turn, upright.
    if (withPointer && degrees != 0) {
        DrawRemotePointer(dc, pointer);
    }
    // The text being typed lies over the finished image.
    DrawTypedText(dc, POINT{0, 0});
    ResetDrawMapping(dc);
}

// Draws something only while the text tool is current. It leaves the page mapping set on dc, so
// callers reset it before they copy pixels.
void CDvWbView::DrawTypedText(HDC dc, POINT shift) {
    CDvApp* app = App();
    CDvTool* tool = app ? app->GetToolSet().GetCurrentTool() : nullptr;
    if (tool && tool->m_toolType == kDvTextToolType) {
        SetDrawMapping(dc);
        // The shift is in pixels and must follow SetDrawMapping, which puts the viewport origin
        // back to zero.
        OffsetViewportOrgEx(dc, shift.x, shift.y, nullptr);
        tool->DrawInto(dc);
    }
}

// Copies the changed rectangles of an animation frame to the window, with the same turn and the
// same pointer and typed text as a paint. The rectangles come in the frame's logical units.
void CDvWbView::ShowAnimationFrame(HDC frame, HDC window, const std::vector<RECT>& rects) {
    RECT client = {};
    if (!m_hWnd || !GetClientRect(m_hWnd, &client) || client.right <= 0 || client.bottom <= 0) {
        return;
    }
    const int degrees = Rotation();
    const bool turned = degrees == 90 || degrees == 270;
    // The frame is the page unturned, as a paint draws it before turning its image.
    const int cw = turned ? client.bottom : client.right;
    const int ch = turned ? client.right : client.bottom;
    std::vector<RECT> device;
    device.reserve(rects.size());
    for (const RECT& r : rects) {
        RECT d = r;
        // This needs the caller's mapping on the frame, so all rectangles are converted before the
        // mapping is reset below.
        LPtoDP(frame, reinterpret_cast<POINT*>(&d), 2);
        // Corners are put in order and cut to the image. A rectangle from (-10, 5) to (40, 30)
        // becomes (0, 5) to (40, 30), and one wholly outside comes out empty and is dropped.
        d = {std::max<LONG>(std::min(d.left, d.right), 0), std::max<LONG>(std::min(d.top, d.bottom), 0),
             std::min<LONG>(std::max(d.left, d.right), cw), std::min<LONG>(std::max(d.top, d.bottom), ch)};
        if (d.right > d.left && d.bottom > d.top) {
            device.push_back(d);
        }
    }
    POINT pointer = {};
    const bool withPointer = RemotePointerAt(cw, ch, degrees, &pointer);
    const int savedFrame = SaveDC(frame);
    ResetDrawMapping(frame);
    const int savedWindow = SaveDC(window);
    ResetDrawMapping(window);
    for (const RECT& from : device) {
        // The frame's pixels turned into place as a paint turns its image, and what a paint
        // draws over its image after that: the piece goes to the window whole, so the pointer
        // and the typed text stay and never blink.
        RECT to = from;
        // With ch = 800, the piece (10, 20, 110, 70) goes to (730, 10, 780, 110): 100 by 50
        // becomes 50 by 100, just as the bitmap does when turned below.
        if (degrees == 90) {
            to = {ch - from.bottom, from.left, ch - from.top, from.right};
        } else if (degrees == 180) {
            to = {cw - from.right, ch - from.bottom, cw - from.left, ch - from.top};
        } else if (degrees == 270) {
            to = {from.top, cw - from.right, from.bottom, cw - from.left};
        }
        const int w = from.right - from.left;
        const int h = from.bottom - from.top;
        HDC piece = CreateCompatibleDC(frame);
        HBITMAP pixels = piece ? CreateCompatibleBitmap(frame, w, h) : nullptr;
        if (!pixels) {
            if (piece) {
                DeleteDC(piece);
            }
            // A piece that gets no bitmap is left out; the others are still shown.
            continue;
        }
        HGDIOBJ first = SelectObject(piece, pixels);
        BitBlt(piece, 0, 0, w, h, frame, from.left, from.top, SRCCOPY);
        if (degrees != 0) {
            SelectObject(piece, first);
            if (HBITMAP turnedPixels = PDRotateBitmap(pixels, degrees, nullptr)) {
                DeleteObject(pixels);
                pixels = turnedPixels;
            }
            SelectObject(piece, pixels);
        }
        if (withPointer) {
            // Moves window coordinates onto the small piece, so window pixel (to.left, to.top)
            // falls on (0, 0) and the pointer position can be used unchanged.
            SetViewportOrgEx(piece, -to.left, -to.top, nullptr);
            DrawRemotePointer(piece, pointer);
        }
        DrawTypedText(piece, POINT{-to.left, -to.top});
        // DrawTypedText may have left the page mapping and its shift on the piece; the copy needs
        // plain pixels.
        ResetDrawMapping(piece);
        BitBlt(window, to.left, to.top, to.right - to.left, to.bottom - to.top, piece, 0, 0, SRCCOPY);
        SelectObject(piece, first);
        DeleteObject(pixels);
        DeleteDC(piece);
    }
    RestoreDC(window, savedWindow);
    RestoreDC(frame, savedFrame);
}

// Gives the pointer's place in window pixels; width and height are those of the unturned image.
// False when the pointer is hidden, which -1 in either coordinate means, or belongs to another
// document or page.
bool CDvWbView::RemotePointerAt(int width, int height, int degrees, POINT* at) {
    CPDDocument* document = Document();
    if (!document || m_remotePointer.x == -1 || m_remotePointer.y == -1 ||
        m_remoteDocument != document->GetDocumentId() || m_remotePage != document->GetCurrentPageNumber()) {
        return false;
    }
    POINT unturned = m_remotePointer;
    if (HDC measure = CreateCompatibleDC(nullptr)) {
        SetDrawMapping(measure);
        LPtoDP(measure, &unturned, 1);
        DeleteDC(measure);
    }
    // Turns the point as the image is turned. In an image 600 wide and 800 high, (10, 20) at 90
    // degrees goes to (800 - 1 - 20, 10) = (779, 10).
    switch (degrees) {
    case 90:
        *at = {height - 1 - unturned.y, unturned.x};
        break;
    case 180:
        *at = {width - 1 - unturned.x, height - 1 - unturned.y};
        break;
    case 270:
        *at = {unturned.y, width - 1 - unturned.x};
        break;
    default:
        *at = unturned;
        break;
    }
    return true;
}

void CDvWbView::DrawRemotePointer(HDC dc, POINT at) {
    // Loaded at the first draw and kept until the view is destroyed; after a failed load the next
    // draw tries again.
    if (!m_pointerImage) {
        m_pointerImage = PDResource::LoadBitmap(kPageViewPointerImage);
    }
    BITMAP info = {};
    if (!m_pointerImage || !GetObjectA(m_pointerImage, sizeof info, &info)) {
        return;
    }
    HDC source = CreateCompatibleDC(dc);
    if (!source) {
        return;
    }
    HGDIOBJ old = SelectObject(source, m_pointerImage);
    // The image is centred on the point, not hung from its corner.
    TransparentBlt(dc, at.x - info.bmWidth / 2, at.y - info.bmHeight / 2, info.bmWidth, info.bmHeight, source, 0, 0,
                   info.bmWidth, info.bmHeight, kPageViewPointerKey);
    SelectObject(source, old);
    DeleteDC(source);
}

// Only stores the target. Nothing is invalidated, so a change shows at the next paint or pointer
// move.
void CDvWbView::SetRemotePointerTarget(int documentId, int page) {
    m_remoteDocument = documentId;
    m_remotePage = page;
}

void CDvWbView::ShowRemotePointer(int x, int y, bool visible) {
    if ((visible && x == m_remotePointer.x && y == m_remotePointer.y) || !m_hWnd) {
        return;
    }
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    const int degrees = PageViewRotation(Document() ? Document()->GetCurrentPage() : nullptr);
    const bool turned = degrees == 90 || degrees == 270;
    POINT old = {};
    // The old place must be worked out before m_remotePointer is overwritten, because
    // RemotePointerAt reads it.
    if (RemotePointerAt(turned ? client.bottom : client.right, turned ? client.right : client.bottom, degrees, &old)) {
        const RECT square = {old.x - kPageViewPointerErase, old.y - kPageViewPointerErase,
                             old.x + kPageViewPointerErase, old.y + kPageViewPointerErase};
        InvalidateRect(m_hWnd, &square, FALSE);
    }
    // Hidden is stored as (-1, -1), which RemotePointerAt refuses, so a paint after this draws no
    // pointer unless a new place is set below.
    m_remotePointer = {-1, -1};
    if (visible) {
        m_remotePointer = {x, y};
        POINT now = {};
        if (RemotePointerAt(turned ? client.bottom : client.right, turned ? client.right : client.bottom, degrees,
                            &now)) {
            const RECT square = {now.x - kPageViewPointerErase * 2, now.y - kPageViewPointerErase * 2,
                                 now.x + kPageViewPointerErase * 2, now.y + kPageViewPointerErase * 2};
            InvalidateRect(m_hWnd, &square, FALSE);
        }
        FollowPointer(x, y);
    }
}

void CDvWbView::PrepareTransitionSource() {
    CPDDocument* document = Document();
    CDvApp* app = App();
    if (!document || !app || app->m_serverSideRecordingStatus == kPageViewHeadersOnly || !m_hWnd ||
        !IsWindowVisible(m_hWnd) || document->GetActiveView() != this) {
        return;
    }
    // If the page changes again before a paint, the first image is kept: the transition then
    // starts from what was last on screen, not from a page that was never shown.
    if (m_transitionPending && m_transitionSource) {
        return;
    }
    DeleteTransitionSource();
    // Set even if no image can be made below, because PaintView also takes the flag as the sign of
    // a page change when it registers pages for the recording.
    m_transitionPending = 1;
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    HDC window = GetDC(m_hWnd);
    if (!window) {
        return;
    }
    PageViewImage source(window, client.right, client.bottom);
    if (source.Ok()) {
        CPDPage* page = GetDisplayPage();
        HBITMAP shown = page ? page->GetBackgroundBitmap() : nullptr;
        HDC from = shown ? CreateCompatibleDC(window) : nullptr;
        if (from) {
            // The page keeps no image of its own once it is no longer shown.
            HGDIOBJ old = SelectObject(from, shown);
            BitBlt(source.dc, 0, 0, client.right, client.bottom, from, 0, 0, SRCCOPY);
            SelectObject(from, old);
            DeleteDC(from);
            // Released only after its pixels are copied and it has left the DC.
            page->ReleaseBackgroundBitmap(true);
        } else {
            PageViewFill(source.dc, {0, 0, client.right, client.bottom}, GetSysColor(COLOR_WINDOW));
        }
        // Ownership passes to the view; DeleteTransitionSource frees the bitmap after the paint
        // that uses it.
        SelectObject(source.dc, source.previous);
        m_transitionSource = source.bitmap;
        source.bitmap = nullptr;
    }
    ReleaseDC(m_hWnd, window);
}

void CDvWbView::DeleteTransitionSource() {
    if (m_transitionSource) {
        DeleteObject(m_transitionSource);
        m_transitionSource = nullptr;
    }
}

namespace {
// Timers of the view: tools and page (200 ms), page advance (1 s), pointer sending (500 ms).
constexpr UINT_PTR kPageViewToolTimer = 1;
constexpr UINT_PTR kPageViewAdvanceTimer = 2;
constexpr UINT_PTR kPageViewPointerTimer = 3;
}  // namespace

CDvWbView::CDvWbView() {
    PDDebugInfo("Begin CDvWbView::CDvWbView()");
    m_viewKind = kDvPageViewKind;
    PDDebugInfo("End CDvWbView::CDvWbView()");
}

CDvWbView::~CDvWbView() {
    PDDebugInfo("Begin CDvWbView::~CDvWbView()");
    // The window may be gone before the view, so the handle is tested before its timers are
    // stopped.
    if (m_hWnd && IsWindow(m_hWnd)) {
        KillTimer(m_hWnd, kPageViewToolTimer);
        KillTimer(m_hWnd, kPageViewAdvanceTimer);
        KillTimer(m_hWnd, kPageViewPointerTimer);
    }
    // The keyboard hook target, and the active page view further down, are cleared only if they
    // still point at this view; another view may have taken over.
    if (GetKeyboardHookTarget() == this) {
        SetKeyboardHookTarget(nullptr);
    }
    if (m_linkPopup) {
        m_linkPopup->Destroy();
    }
    DeleteTransitionSource();
    if (m_pointerImage) {
        DeleteObject(m_pointerImage);
    }
    if (m_menuIcons) {
        DeleteObject(m_menuIcons);
    }
    if (PDGetActivePageView() == this) {
        PDSetActivePageView(nullptr);
    }
    PDDebugInfo("End CDvWbView::~CDvWbView()");
}

// Null when there is no document or it is of another type, so callers test the result.
CPDDocument* CDvWbView::Document() const { return dynamic_cast<CPDDocument*>(m_document); }

CDvApp* CDvWbView::App() const {
    CPDDocument* document = Document();
    // Without a document the view falls back on the application that PDGetDvApp returns.
    return document ? DvAppOf(document->GetApp()) : PDGetDvApp();
}

int CDvWbView::GetPageNumber() const {
    CPDDocument* document = Document();
    return document ? document->GetDisplayPageNumber() : 0;
}

CPDPage* CDvWbView::GetDisplayPage() const {
    CPDDocument* document = Document();
    return document ? document->GetDisplayPage() : nullptr;
}

void CDvWbView::OnAttach(CPDBase*) {
    CPDDocument* document = Document();
    // Attaching alone does not make the view the active one: it must also be the document's active
    // view. PaintView sets it again at each paint of that view.
    if (document && document->GetActiveView() == this) {
        PDSetActivePageView(this);
    }
    if (m_hWnd && IsWindow(m_hWnd)) {
        SetTimer(m_hWnd, kPageViewToolTimer, 200, nullptr);
        SetTimer(m_hWnd, kPageViewAdvanceTimer, 1000, nullptr);
        SetTimer(m_hWnd, kPageViewPointerTimer, 500, nullptr);
    }
}

void CDvWbView::OnDetach(CPDBase*) {
    if (PDGetActivePageView() == this) {
        PDSetActivePageView(nullptr);
    }
    if (m_hWnd && IsWindow(m_hWnd)) {
        KillTimer(m_hWnd, kPageViewToolTimer);
        KillTimer(m_hWnd, kPageViewAdvanceTimer);
        KillTimer(m_hWnd, kPageViewPointerTimer);
    }
    if (m_linkPopup) {
        // The popup's window is a child of the window the view leaves.
        m_linkPopup->Destroy();
        m_linkPopup.reset();
    }
}

POINT CDvWbView::ClientToLogical(LPARAM packed) {
    // The casts to short keep the sign: with the mouse captured left of the window, x can arrive
    // as 0xFFFB, which has to be read as -5 and not 65531.
    POINT point = {static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))};
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        SetDrawMapping(dc);
        DPtoLP(dc, &point, 1);
        DeleteDC(dc);
    }
    return point;
}

// The DC comes with the page mapping set, or null without a window. Give it back through
// ReleaseDrawingDC, which resets the mapping before the release.
HDC CDvWbView::GetDrawingDC() {
    HDC dc = m_hWnd ? GetDC(m_hWnd) : nullptr;
    if (dc) {
        SetDrawMapping(dc);
    }
    return dc;
}

void CDvWbView::ReleaseDrawingDC(HDC dc) {
    if (dc) {
        ResetDrawMapping(dc);
        ReleaseDC(m_hWnd, dc);
    }
}

const char* CDvWbView::GetMeetingLinkText() {
    CDvApp* app = App();
    return app && !app->GetLinkText().empty() ? app->GetLinkText().c_str() : nullptr;
}

CDvLinkPopup* CDvWbView::GetLinkPopup() {
    // The popup is made at the first request and then reused. OnDetach drops it, so a request
    // after a new attachment makes another one under the new window.
    if (!m_linkPopup) {
        m_linkPopup = std::make_unique<CDvLinkPopupWindow>();
        if (m_hWnd) {
            m_linkPopup->Create(m_hWnd);
        }
    }
    return m_linkPopup.get();
}

void CDvWbView::PlaceLinkPopup(HDC dc, bool whiteboard) {
    if (m_viewKind != kDvPageViewKind || !m_linkPopup) {
        return;
    }
    if (whiteboard && m_linkPopup->IsEnabled()) {
        if (m_linkPopup->HasAnchor()) {
            // The anchor is kept in page units and converted at each paint, so the popup follows
            // zoom and scroll. SaveDC and RestoreDC keep the mapping from staying on the caller's
            // DC.
            POINT at = {m_linkPopup->m_originX, m_linkPopup->m_originY};
            const int saved = SaveDC(dc);
            SetDrawMapping(dc);
            LPtoDP(dc, &at, 1);
            RestoreDC(dc, saved);
            m_linkPopup->MoveTo(at.x, at.y);
        }
        m_linkPopup->Show(SW_SHOW);
    } else {
        m_linkPopup->Show(0);
    }
}

void CDvWbView::OnPaint() {
    if (!m_hWnd || !IsWindow(m_hWnd)) {
        return;
    }
    PAINTSTRUCT paint = {};
    HDC dc = BeginPaint(m_hWnd, &paint);
    // Faults are stopped here so that EndPaint still runs: without it the update region stays
    // invalid and paint messages keep coming, and an exception must not leave through the window
    // procedure.
    try {
        PaintView(dc);
    } catch (const std::exception& fault) {
        PDDebugInfo("CDvWbView::OnPaint: %s", fault.what());
    } catch (...) {
        PDDebugInfo("CDvWbView::OnPaint: unknown fault");
    }
    EndPaint(m_hWnd, &paint);
    if (CDvApp* app = App(); app && app->IsSnapshotDue()) {
        app->SendViewSnapshot(nullptr);
    }
    // A page that builds gets the image its builds are drawn over, and its timer.
    CPDDocument* document = Document();
    CPDPage* page = GetDisplayPage();
    if (!document || !page || document->GetDocumentId() == kPDWhiteboardDocId) {
        return;
    }
    const bool quickStart = document->GetDocumentId() == kPDQuickStartDocId;
    if (page->HasAnimation() || quickStart) {
        RECT client = {};
        GetClientRect(m_hWnd, &client);
        // A page shown afresh starts its sequence; a repaint only keeps the timer going, or
        // it would take a running build back to its start.
        const bool fresh = page->GetAnimationBitmap() == nullptr;
        // This call can give the page its animation bitmap, so whether the page is fresh has to be
        // read before it.
        RenderAnimationBitmap(client, quickStart);
        if (fresh) {
            // A page shown again takes up where its effects stood when it was left, before
            // its show starts what plays by itself from the beginning.
            if (page->BeginAnimationShow()) {
                page->RestoreAnimationState();
            }
            page->StartAnimationTimer();
        } else {
            page->ResumeAnimationTimer();
            // A paint while effects play (or stand paused) shows them as they stand, not
            // only at the next tick.
            if (!quickStart) {
                page->RedrawAnimatedTargets();
            }
        }
    }
}

bool CDvWbView::OnActivate(WPARAM state) {
    const WORD how = LOWORD(state);
    // False in one case only: the window is being activated while no document is attached.
    // Deactivation gives true.
    return !((how == WA_ACTIVE || how == WA_CLICKACTIVE) && !Document());
}

// Returns a copy of what a paint would show, in a bitmap the caller must delete, or null when
// nothing could be painted.
HBITMAP CDvWbView::RenderViewBitmap() {
    RECT client = {};
    if (!m_hWnd || !GetClientRect(m_hWnd, &client) || client.right <= 0 || client.bottom <= 0) {
        return nullptr;
    }
    HDC window = GetDC(m_hWnd);
    if (!window) {
        return nullptr;
    }
    // A transition still to come plays on the next paint of the window, not in this copy.
    HBITMAP source = m_transitionSource;
    const int pending = m_transitionPending;
    // The pending transition is put aside because PaintView would play it and delete its source.
    // Both values are put back after the copy, once anything the paint left behind is deleted.
    m_transitionSource = nullptr;
    m_transitionPending = 0;
    HBITMAP result = nullptr;
    {
        PageViewImage image(window, client.right, client.bottom);
        if (image.Ok() && PaintView(image.dc)) {
            SelectObject(image.dc, image.previous);
            result = image.bitmap;
            image.bitmap = nullptr;
        }
    }
    ReleaseDC(m_hWnd, window);
    DeleteTransitionSource();
    m_transitionSource = source;
    m_transitionPending = pending;
    // The page's animation takes its snapshots from the same image.
    if (CPDPage* page = result ? GetDisplayPage() : nullptr) {
        page->ForwardToAnimation(result);
    }
    return result;
}

// Makes the image the page's animation is drawn over, unless the one the page holds still fits in
// size and key.
void CDvWbView::RenderAnimationBitmap(const RECT& area, bool all) {
    CPDPage* page = GetDisplayPage();
    CPDDocument* document = Document();
    // Like the frames, the page unturned.
    const int degrees = Rotation();
    const bool turned = degrees == 90 || degrees == 270;
    const int width = turned ? area.bottom - area.top : area.right - area.left;
    const int height = turned ? area.right - area.left : area.bottom - area.top;
    if (!page || !document || !m_hWnd || width <= 0 || height <= 0) {
        return;
    }
    const CDvCachedImageKey key = {page, document->GetZoom(), m_docOffsetX, m_docOffsetY, degrees};
    if (HBITMAP kept = page->GetAnimationBitmap()) {
        // One made for another client size (before a resize), or under another zoom, scroll
        // or turn, would not match the frames.
        BITMAP info = {};
        if (GetObjectA(kept, sizeof info, &info) && info.bmWidth == width && info.bmHeight == height &&
            key == m_animationKey) {
            return;
        }
        page->ReleaseAnimationBitmap();
    }
    // Recorded before drawing, so the next call can compare the image with the zoom, scroll and
    // turn it was made under.
    m_animationKey = key;
    HDC window = GetDC(m_hWnd);
    if (!window) {
        return;
    }
    {
        PageViewImage image(window, width, height);
        if (image.Ok()) {
            PageViewFill(image.dc, {0, 0, width, height}, GetSysColor(COLOR_WINDOW));
            SetDrawMapping(image.dc);
            page->DrawBackgroundObjects(&image.dc, all);
            ResetDrawMapping(image.dc);
            // Only a page that animates keeps it; the page owns it from now on.
            if (page->GetAnimationSequence()) {
                // Deselected before the hand-over, so the page gets a bitmap it can select into a
                // DC of its own.
                SelectObject(image.dc, image.previous);
                page->SetAnimationBitmap(image.bitmap);
                image.bitmap = nullptr;
            }
        }
    }
    ReleaseDC(m_hWnd, window);
}

void CDvWbView::RenderPageBitmap(bool all) {
    RECT client = {};
    if (m_hWnd && GetClientRect(m_hWnd, &client)) {
        RenderAnimationBitmap(client, all);
    }
}

// Draws the page afresh, without the cached image, annotations, pointer or turn. The caller owns
// the returned bitmap; null means there was no window, no client area or no image.
HBITMAP CDvWbView::RenderSnapshot() {
    RECT client = {};
    if (!m_hWnd || !GetClientRect(m_hWnd, &client) || client.right <= 0 || client.bottom <= 0) {
        return nullptr;
    }
    HDC window = GetDC(m_hWnd);
    if (!window) {
        return nullptr;
    }
    HBITMAP result = nullptr;
    CPDPage* page = GetDisplayPage();
    {
        PageViewImage image(window, client.right, client.bottom);
        if (image.Ok()) {
            PageViewFill(image.dc, client, page ? GetSysColor(COLOR_WINDOW) : kDvNoPageGrey);
            SetDrawMapping(image.dc);
            UpdateScrollBars();
            // The bars may have moved the offsets: the mapping is set again.
            SetDrawMapping(image.dc);
            if (page) {
                DrawPage(&image.dc, page, true);
            }
            POINT reach = {kPageViewLogicalLimit, kPageViewLogicalLimit};
            LPtoDP(image.dc, &reach, 1);
            // The reach is read under the page mapping, but the grey strips are given in pixels,
            // so the mapping is reset between the two.
            ResetDrawMapping(image.dc);
            // Beyond the last logical coordinate nothing can be drawn. With reach.x = 500 in a
            // client 800 wide, columns 500 to 799 turn grey.
            if (reach.x >= 0 && reach.x < client.right) {
                PageViewFill(image.dc, {reach.x, 0, client.right, client.bottom}, kDvNoPageGrey);
            }
            if (reach.y >= 0 && reach.y < client.bottom) {
                PageViewFill(image.dc, {0, reach.y, client.right, client.bottom}, kDvNoPageGrey);
            }
            SelectObject(image.dc, image.previous);
            result = image.bitmap;
            image.bitmap = nullptr;
        }
    }
    ReleaseDC(m_hWnd, window);
    CPDDocument* document = Document();
    const bool quickStart = document && document->GetDocumentId() == kPDQuickStartDocId;
    // The scroll bar update above may have moved the offsets, which are part of the animation
    // image's key, so that image is checked again and remade if it no longer fits.
    if (result && page && (page->HasAnimation() || quickStart)) {
        RenderAnimationBitmap(client, quickStart);
    }
    return result;
}
