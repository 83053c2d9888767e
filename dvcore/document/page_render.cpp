// The page's drawing, the off-screen buffers of a show and the
// rendering of a page to a device-independent bitmap.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "../anim/anim_sequence.h"
#include "../graphics/direct_pixels.h"
#include "view_services.h"
#include "../model/module_globals.h"
#include "../objects/composite_object.h"
#include "../objects/effect_formats.h"
#include "../objects/fill_format.h"
#include "../objects/gdi_helpers.h"
#include "../objects/shape.h"
#include "document.h"
#include "measuring_dc.h"
#include "object_table.h"
#include "page.h"
#include "page_event_dispatcher.h"
#include "page_header.h"
#include "page_node.h"

namespace {

constexpr int kRestoreWidening = 2;
// The application's drawing mode in which it draws frame by frame itself.
constexpr int kSingleStepDrawing = 1;

PDPageFrameObserver& FrameObserver() {
    static PDPageFrameObserver observer = nullptr;
    return observer;
}

void ReportFrame(CPDPage* page, int operation, const RECT& rect, int flags) {
    if (PDPageFrameObserver observer = FrameObserver()) {
        observer(page, operation, rect, flags);
    }
}

RECT RectFromPtSize(POINTS position, POINTS size) {
    return {position.x, position.y, position.x + size.x, position.y + size.y};
}
constexpr int kInfoHeaderBytes = 40;
// Placement kinds of the page's background composites.
constexpr DWORD kBackgroundPlacementA = 2;
constexpr DWORD kBackgroundPlacementB = 4;

// Effects that draw the composite where it stands, inside its own rectangle.
bool RevealsInPlace(WORD effect) {
    struct Range {
        WORD first, last;
    };
    static constexpr Range kInPlace[] = {
        {0, 0},       {257, 258},   {769, 770},   {1025, 1026}, {1537, 1537}, {2305, 2306}, {2561, 2568},
        {2817, 2820}, {3073, 3074}, {3337, 3340}, {3345, 3345}, {3351, 3356}, {3585, 3588}, {3844, 3844},
    };
    for (const Range& r : kInPlace) {
        if (effect >= r.first && effect <= r.last) {
            return true;
        }
    }
    return false;
}

bool Meets(const RECT& a, const RECT& b) {
    return !(a.right < b.left || a.left > b.right || a.bottom < b.top || a.top > b.bottom);
}

// A solid fill with some transparency cannot be redrawn over itself piece by piece.
bool HasTranslucentFill(CPDCompositeObject* c) {
    for (WORD i = 0; i < c->GetChildCount(); ++i) {
        auto* shape = dynamic_cast<CPDShape*>(c->GetChildAt(i)->object);
        CPDFillFormat* fill = shape ? shape->GetFill(nullptr) : nullptr;
        if (fill && fill->GetKind() == kPDFillSolid && fill->GetRecord()[kPDFillSolidTransparency] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool CPDPage::OverlapsAny(const std::vector<CPDCompositeObject*>& list, CPDCompositeObject* composite) {
    RECT part = {};
    composite->GetDisplayRect(&part, false);
    for (CPDCompositeObject* other : list) {
        RECT whole = {};
        other->GetDisplayRect(&whole, true);
        if (Meets(part, whole)) {
            return true;
        }
    }
    return false;
}

bool CPDPage::BuildCoversObject(CPDCompositeObject* object, CPDCompositeObject* building) {
    if (!RevealsInPlace(building->GetBuildEffectCode(this))) {
        return true;
    }
    RECT a = {};
    RECT b = {};
    object->GetDisplayRect(&a, true);
    building->GetDisplayRect(&b, true);
    return a.left < b.right && a.right > b.left && a.top < b.bottom && a.bottom > b.top;
}

// Drawing.

bool CPDPage::InSingleStepDrawing() {
    IPDDocumentApp* app = PDGetDocumentApp();
    return app && app->GetDrawStepMode() == kSingleStepDrawing;
}

void CPDPage::Paint(HDC* dc, bool sortView) {
    if (InSingleStepDrawing()) {
        return;
    }
    // A page that plays no animations draws everything; a show draws what its builds reveal.
    const bool plain = !ShowsAnimations();
    m_sortViewDrawing = sortView;
    if (m_animSequence) {
        DrawAnimatedContent(dc, plain, plain, nullptr);
    } else {
        DrawContent(dc, plain, plain, nullptr);
    }
    m_sortViewDrawing = false;
}

bool CPDPage::DrawFrame(HDC* dc) {
    if (!dc || !*dc) {
        return true;
    }
    const int w = GetWidth();
    const int h = GetHeight();
    POINT edge[3] = {{w, 0}, {w, h}, {0, h}};
    switch (m_header ? m_header->GetRotation() : 0) {
    case 90:
        edge[0] = {0, 0};
        edge[1] = {w, 0};
        edge[2] = {w, h};
        break;
    case 180:
        edge[0] = {w, 0};
        edge[1] = {0, 0};
        edge[2] = {0, h};
        break;
    case 270:
        edge[0] = {0, 0};
        edge[1] = {0, h};
        edge[2] = {w, h};
        break;
    default:
        break;
    }
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(231, 231, 231));
    HGDIOBJ previous = SelectObject(*dc, pen);
    SetBkColor(*dc, RGB(255, 255, 255));
    Polyline(*dc, edge, 3);
    SelectObject(*dc, previous);
    DeleteObject(pen);
    return true;
}

void CPDPage::DrawAnimatedContent(HDC* dc, bool plain, bool, CPDPage*) {
    if (!dc || !*dc) {
        return;
    }
    if (GetObjectType(*dc) != OBJ_MEMDC) {
        GdiResetClip(dc);
    }
    PrepareAnimation();
    std::vector<const CPDAnimTarget*> running;
    if (CPDAnimSequence* sequence = GetAnimationSequence()) {
        sequence->CopyObjectList(&running);
    }
    for (CPDCompositeObject* c : m_objectList) {
        if (!running.empty() && !plain) {
            c->DrawChildrenAnimated(dc, 0, nullptr, running, c->GetDocument());
        } else {
            c->DrawAnimated(dc, plain, 0, nullptr, c->GetDocument());
        }
    }
    DrawComponentNodes(dc, m_sortViewDrawing);
}

bool CPDPage::DrawWhole(HDC* dc) {
    DrawContent(dc, true, true, this);
    return true;
}

void CPDPage::DrawContent(HDC* dc, bool all, bool, CPDPage* target) {
    if (!dc || !*dc || InSingleStepDrawing()) {
        return;
    }
    GdiResetClip(dc);
    // A whiteboard and the quick-start document draw beyond their page rectangle.
    IPDDocumentApp* app = m_document ? m_document->GetApp() : nullptr;
    const bool unbounded = app && (app->IsWhiteboardDocument(m_document) || app->IsQuickStartDocument(m_document));
    if (GetPageNumber() != kPDBlankPageNumber && !unbounded) {
        GdiIntersectClipRect(dc, 0, 0, GetWidth(), GetHeight());
    }
    // A metafile page keeps its drawing where the metafile had it: its bounds' corner is the
    // page's corner.
    const LONG offset = m_header ? m_header->m_extent[0] : 0;
    const int offsetX = static_cast<SHORT>(LOWORD(static_cast<DWORD>(offset)));
    const int offsetY = static_cast<SHORT>(HIWORD(static_cast<DWORD>(offset)));
    POINT origin{};
    const bool shifted = (offsetX != 0 || offsetY != 0) && OffsetWindowOrgEx(*dc, offsetX, offsetY, &origin);
    // The objects' keys name objects of the page drawn, whichever page the document shows.
    IPDObjectPage* keys = target ? target : this;
    for (CPDCompositeObject* c : m_objectList) {
        if (all || c->IsBuildVisible()) {
            c->DrawWithFlags(dc, all, keys);
        }
    }
    DrawComponentNodes(dc, m_sortViewDrawing);
    // The caller's mapping is its own.
    if (shifted) {
        SetWindowOrgEx(*dc, origin.x, origin.y, nullptr);
    }
    GdiResetClip(dc);
}

void CPDPage::DrawComponentNodes(HDC* dc, bool sortView) {
    IPDDocumentNode* documentNode = m_document ? m_document->GetDocumentNode() : nullptr;
    IPDPageNode* node = documentNode ? documentNode->FindPageNode(GetPageNumber()) : nullptr;
    if (node && dc && *dc) {
        node->OnDraw(dc, sortView ? TRUE : FALSE);
    }
}

void CPDPage::DrawBackgroundObjects(HDC* dc, bool all) {
    auto isBackground = [](CPDCompositeObject* c) {
        DWORD kind = c->GetPlacement()->placementKind;
        return kind == kBackgroundPlacementA || kind == kBackgroundPlacementB;
    };
    // Only what never moves goes into this image: the animation draws every object from the
    // first one it does not hold, so a page whose first object is animated still plays it.
    int drawn = 0;
    for (CPDCompositeObject* c : m_objectList) {
        if (!isBackground(c) || (!all && drawn == 1)) {
            break;
        }
        c->DrawWithFlags(dc, true, this);
        ++drawn;
    }
    m_firstAnimatable = drawn;
}

int CPDPage::DrawObjectsInRect(HDC* dc, const RECT* rect) {
    std::vector<CPDCompositeObject*> collected;
    for (CPDCompositeObject* c : m_overlayList) {
        RECT whole = {};
        c->GetDisplayRect(&whole, true);
        if (!rect || Meets(whole, *rect) || OverlapsAny(collected, c)) {
            collected.push_back(c);
        }
    }
    for (CPDCompositeObject* c : collected) {
        if (HasTranslucentFill(c)) {
            Paint(dc);
            return static_cast<int>(m_overlayList.size());
        }
    }
    for (CPDCompositeObject* c : collected) {
        c->DrawChildren(dc, this);
    }
    return static_cast<int>(m_overlayList.size());
}

int CPDPage::GetRenderHeight(int width, int height) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    return static_cast<int>(static_cast<double>(height) * kRenderWidth / width + 0.5);
}

namespace {

constexpr int kRenderBitsPerPixel = 32;

// The page's mapping onto a picture kRenderWidth x lines: the page's units across it.
void MapPageOnto(HDC dc, int width, int height, int lines) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetViewportExtEx(dc, CPDPage::kRenderWidth, lines, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, width, height, nullptr);
}

// The bitmap of the caller's DC when copying a rendered page onto it would be a plain
// copy over all of it: a memory DC without clipping, holding a 32-bit bitmap of the
// rendered size, whose mapping takes the page's rectangle onto the whole bitmap one
// pixel for one. The page can then be drawn into that bitmap instead of being copied.
HGDIOBJ WholePictureOf(HDC dc, int width, int height, int lines, BITMAP* info) {
    if (GetObjectType(dc) != OBJ_MEMDC) {
        return nullptr;
    }
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (!bitmap || GetObjectA(bitmap, sizeof *info, info) != sizeof *info || !info->bmBits ||
        info->bmWidth != CPDPage::kRenderWidth || info->bmHeight != lines ||
        info->bmPlanes * info->bmBitsPixel != kRenderBitsPerPixel ||
        info->bmWidthBytes < CPDPage::kRenderWidth * kRenderBitsPerPixel / 8) {
        return nullptr;
    }
    // Three corners fix the mapping, a turned or mirrored one included.
    POINT corners[3] = {{0, 0}, {width, 0}, {0, height}};
    if (!LPtoDP(dc, corners, 3) || corners[0].x != 0 || corners[0].y != 0 ||
        corners[1].x != CPDPage::kRenderWidth || corners[1].y != 0 || corners[2].x != 0 || corners[2].y != lines) {
        return nullptr;
    }
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    const int clipped = clip ? GetClipRgn(dc, clip) : -1;
    if (clip) {
        DeleteObject(clip);
    }
    return clipped == 0 ? bitmap : nullptr;
}

// The copy of a rendered page carries colour only; what drawing left in the fourth byte
// of a pixel (a blend's coverage) is cleared as the copy would. The page was drawn over a
// white fill, so only the part that copies and blends reached can hold any.
void ClearFourthBytes(HGDIOBJ bitmap, const BITMAP& picture) {
    GdiFlush();
    RECT part = {0, 0, picture.bmWidth, picture.bmHeight};
    if (!PdBitmapFourthByteBounds(static_cast<HBITMAP>(bitmap), &part)) {
        part = {0, 0, picture.bmWidth, picture.bmHeight};
    }
    const int left = std::clamp<int>(part.left, 0, picture.bmWidth);
    const int right = std::clamp<int>(part.right, left, picture.bmWidth);
    const int top = std::clamp<int>(part.top, 0, picture.bmHeight);
    const int bottom = std::clamp<int>(part.bottom, top, picture.bmHeight);
    // Rows without any are read only.
    constexpr uint32_t kFourthByte = 0xFF000000u;
    for (int y = top; y < bottom; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<BYTE*>(picture.bmBits) +
                                                    static_cast<size_t>(y) * picture.bmWidthBytes);
        if (!pd::gdi::AnyFourthByte(row + left, right - left)) {
            continue;
        }
        for (int x = left; x < right; ++x) {
            row[x] &= ~kFourthByte;
        }
    }
}

}  // namespace

bool CPDPage::RenderToDib(HDC* dc) {
    const int width = GetWidth();
    const int height = GetHeight();
    // A page without a width has no scale to render at.
    if (!dc || !*dc || width <= 0 || height <= 0) {
        return false;
    }
    const int lines = GetRenderHeight(width, height);
    if (lines <= 0) {
        return false;
    }
    PDAcquireMemoryDC();
    HDC measuring = PDGetMemoryDC();
    HDC memory = CreateCompatibleDC(measuring);
    bool ok = false;
    // The page drawn on white into a bitmap selected into `memory` for the while.
    const auto drawPageInto = [&](HGDIOBJ bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (!old) {
            return false;
        }
        PatBlt(memory, 0, 0, kRenderWidth, lines, WHITENESS);
        MapPageOnto(memory, width, height, lines);
        DrawWhole(&memory);
        SelectObject(memory, old);
        return true;
    };
    BITMAP target = {};
    if (HGDIOBJ picture = memory ? WholePictureOf(*dc, width, height, lines, &target) : nullptr) {
        // The caller's bitmap moves into a DC of the page's own, so that it is drawn with
        // the DC's first state as the page's own bitmap would be, and the caller's DC keeps
        // its state; the stand-in is the bitmap every new memory DC holds.
        HGDIOBJ standIn = GetCurrentObject(memory, OBJ_BITMAP);
        if (SelectObject(*dc, standIn) == picture) {
            if (drawPageInto(picture)) {
                ClearFourthBytes(picture, target);
                ok = true;
            }
            SelectObject(*dc, picture);
        }
        DeleteDC(memory);
        PDReleaseMemoryDC();
        return ok;
    }
    // On a true-colour measuring DC the page's own bitmap is a 32-bit DIB section, whose
    // rows are copied over as they lie instead of being read out into a buffer first.
    BITMAP measured = {};
    const HGDIOBJ measuredBitmap = measuring ? GetCurrentObject(measuring, OBJ_BITMAP) : nullptr;
    const bool trueColour = measuredBitmap && GetObjectA(measuredBitmap, sizeof measured, &measured) != 0 &&
                            measured.bmBitsPixel >= 24;
    if (memory && trueColour) {
        BITMAPINFO section = {};
        section.bmiHeader = {DWORD{kInfoHeaderBytes}, kRenderWidth, lines, 1, WORD{kRenderBitsPerPixel}, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP own = CreateDIBSection(memory, &section, DIB_RGB_COLORS, &bits, nullptr, 0);
        BITMAP drawn = {};
        if (own && bits && GetObjectA(own, sizeof drawn, &drawn) == sizeof drawn) {
            drawPageInto(own);
            ClearFourthBytes(own, drawn);
            ok = StretchDIBits(*dc, 0, 0, width, height, 0, 0, kRenderWidth, lines, bits, &section, DIB_RGB_COLORS,
                               SRCCOPY) != 0;
            DeleteObject(own);
            DeleteDC(memory);
            PDReleaseMemoryDC();
            return ok;
        }
        // Without the section the page takes the copying route below.
        if (own) {
            DeleteObject(own);
        }
    }
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(measuring, kRenderWidth, lines) : nullptr;
    if (bitmap) {
        drawPageInto(bitmap);

        BITMAP info = {};
        GetObjectA(bitmap, sizeof info, &info);
        const int bits = info.bmPlanes * info.bmBitsPixel;
        const size_t stride = static_cast<size_t>((kRenderWidth * bits + 31) / 32) * 4;
        std::vector<BYTE> header(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* bi = reinterpret_cast<BITMAPINFO*>(header.data());
        bi->bmiHeader.biSize = kInfoHeaderBytes;
        bi->bmiHeader.biWidth = kRenderWidth;
        bi->bmiHeader.biHeight = lines;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = static_cast<WORD>(bits);
        bi->bmiHeader.biCompression = BI_RGB;
        std::vector<BYTE> pixels;
        if (bits > 0 && stride * static_cast<size_t>(lines) <= SIZE_MAX / 2) {
            pixels.resize(stride * static_cast<size_t>(lines));
        }
        if (!pixels.empty() &&
            GetDIBits(memory, bitmap, 0, static_cast<UINT>(lines), pixels.data(), bi, DIB_RGB_COLORS) == lines) {
            ok = StretchDIBits(*dc, 0, 0, width, height, 0, 0, kRenderWidth, lines, pixels.data(), bi, DIB_RGB_COLORS,
                               SRCCOPY) != 0;
        }
        DeleteObject(bitmap);
    }
    if (memory) {
        DeleteDC(memory);
    }
    PDReleaseMemoryDC();
    return ok;
}

// Buffers.

void CPDPage::SetBackgroundBitmap(HBITMAP bitmap, bool rebuild) {
    if (bitmap != m_backgroundBitmap) {
        ReleaseBackgroundBitmap(true);
    }
    m_backgroundBitmap = bitmap;
    // The sequence restores its frames from the page as shown; a new image after none (the
    // view scrolled, zoomed or turned) makes it take its drawing contexts afresh, under the
    // view's mapping of now.
    if (CPDAnimSequence* sequence = GetAnimationSequence()) {
        sequence->SetBackgroundBitmap(bitmap, rebuild);
    }
    if (m_eventDispatcher) {
        m_eventDispatcher->SetSequenceTarget(bitmap);
    }
}

void CPDPage::ReleaseBackgroundBitmap(bool force) {
    if (GetPageNumber() == kPDBlankPageNumber && !force) {
        return;
    }
    if (m_backgroundBitmap) {
        if (CPDAnimSequence* sequence = GetAnimationSequence()) {
            sequence->PutBackgroundBitmap(nullptr);
        }
        if (m_eventDispatcher) {
            m_eventDispatcher->SetSequenceTarget(nullptr);
        }
        DeleteObject(m_backgroundBitmap);
        m_backgroundBitmap = nullptr;
    }
}

void CPDPage::CreateBackgroundBitmap(CDvViewBase* view) {
    if (InSingleStepDrawing()) {
        return;
    }
    IPDDocumentApp* app = m_document ? m_document->GetApp() : nullptr;
    ReleaseBackgroundBitmap(true);
    if (app) {
        SetBackgroundBitmap(app->GetViewBitmap(view, this));
    }
}

void CPDPage::DrawBackground(HDC* dc) {
    if (!dc || !*dc || InSingleStepDrawing()) {
        return;
    }
    if (m_backgroundBitmap) {
        RECT whole = {0, 0, GetWidth(), GetHeight()};
        GdiBlitFromBitmap(dc, &m_backgroundDC, m_backgroundBitmap, &whole, 0);
    } else {
        Paint(dc);
    }
}

bool CPDPage::CreateRenderDCs(HDC* compatible) {
    DeleteRenderDCs();
    HDC base = compatible ? *compatible : nullptr;
    m_renderDC = CreateCompatibleDC(base);
    m_backgroundDC = CreateCompatibleDC(base);
    if (!m_renderDC || !m_backgroundDC) {
        DeleteRenderDCs();
        return false;
    }
    return true;
}

bool CPDPage::CreateRenderDCs(CDvViewBase* view) {
    IPDDocumentApp* app = m_document ? m_document->GetApp() : nullptr;
    if (!app) {
        return false;
    }
    DeleteRenderDCs();
    m_renderDC = app->CreateMemoryDC(view);
    m_backgroundDC = app->CreateMemoryDC(view);
    if (!m_renderDC || !m_backgroundDC) {
        DeleteRenderDCs();
        return false;
    }
    app->PrepareViewDC(view, &m_renderDC);
    app->PrepareViewDC(view, &m_backgroundDC);
    return true;
}

void CPDPage::AcquireViewDC(CDvViewBase* view) {
    IPDDocumentApp* app = m_document ? m_document->GetApp() : nullptr;
    if (!app) {
        return;
    }
    ReleaseViewDC(view);
    m_targetDC = app->GetViewDC(view);
}

void CPDPage::ReleaseViewDC(CDvViewBase* view) {
    if (IPDDocumentApp* app = m_document ? m_document->GetApp() : nullptr) {
        app->ReleaseWindowDC(view, &m_targetDC);
    }
}

void CPDPage::EraseOutsidePage(CDvViewBase* view, HDC* dc) {
    IPDDocumentApp* app = m_document ? m_document->GetApp() : nullptr;
    if (!app || !dc || !*dc) {
        return;
    }
    GdiResetClip(dc);
    GdiExcludeClipRect(dc, 0, 0, GetWidth(), GetHeight());
    app->EraseViewBackground(view, dc);
    GdiResetClip(dc);
}

void CPDPage::DeleteRenderDCs() {
    DeselectDrawBitmap();
    if (m_renderDC) {
        DeleteDC(m_renderDC);
    }
    if (m_backgroundDC) {
        DeleteDC(m_backgroundDC);
    }
    m_renderDC = nullptr;
    m_backgroundDC = nullptr;
}

void CPDPage::SelectDrawBitmap() {
    DeselectDrawBitmap();
    if (!m_renderDC || !m_backgroundBitmap) {
        return;
    }
    m_drawBitmap = GdiCopyBitmap(&m_renderDC, m_backgroundBitmap);
    if (m_drawBitmap) {
        m_previousBitmap = SelectObject(m_renderDC, m_drawBitmap);
    }
}

void CPDPage::DeselectDrawBitmap() {
    if (m_renderDC && m_previousBitmap) {
        SelectObject(m_renderDC, m_previousBitmap);
    }
    m_previousBitmap = nullptr;
    if (m_drawBitmap) {
        DeleteObject(m_drawBitmap);
        m_drawBitmap = nullptr;
    }
}

// The frame drawn last stays: the draw bitmap becomes the background the next frame
// starts from.
void CPDPage::MakeDrawBitmapBackground() {
    if (!m_drawBitmap) {
        return;
    }
    if (m_renderDC && m_previousBitmap) {
        SelectObject(m_renderDC, m_previousBitmap);
    }
    m_previousBitmap = nullptr;
    HBITMAP frame = m_drawBitmap;
    m_drawBitmap = nullptr;
    SetBackgroundBitmap(frame);
}

void PDSetPageFrameObserver(PDPageFrameObserver observer) { FrameObserver() = observer; }

void CPDPage::BlitRect(const RECT& rect, int flags) {
    ReportFrame(this, kPDFrameBlit, rect, flags);
    if ((flags & kRenderRestore) && m_backgroundBitmap && m_renderDC) {
        GdiBlitFromBitmap(&m_renderDC, &m_backgroundDC, m_backgroundBitmap, &rect, 0);
    }
}

int CPDPage::RenderRect(CPDCompositeObject* composite, const RECT& rect, HDC*, int flags) {
    ReportFrame(this, kPDFrameRender, rect, flags);
    const int width = GetWidth();
    const int height = GetHeight();
    if (!(flags & kRenderNoBlit)) {
        if (!(flags & kRenderNoOverlay) && m_renderDC) {
            DrawObjectsInRect(&m_renderDC, &rect);
        }
        RECT r = rect;
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, width) > r.left ? std::min<LONG>(r.right, width) : r.left;
        r.bottom = std::min<LONG>(r.bottom, height) > r.top ? std::min<LONG>(r.bottom, height) : r.top;
        if (r.right > r.left && r.bottom > r.top && m_targetDC && m_drawBitmap) {
            HDC view = m_targetDC;
            GdiBlitFromBitmap(&view, &m_renderDC, m_drawBitmap, &r, 0);
        }
    }
    if ((flags & kRenderSnapshot) && (flags & kRenderCommit)) {
        CPDBuildSettings* effect = composite ? composite->GetEffect(this) : nullptr;
        if (effect && effect->GetRecord().afterEffect == kPDAfterHide) {
            // Hidden once built: the view goes back to the page without it.
            composite->ApplyHideAfterEffect(this);
            DrawBackground(&m_targetDC);
            return 1;
        }
        if (composite && composite->GetSubStep() == composite->GetBuildStepCount()) {
            // The last frame of the build becomes the background; what an effect drew
            // beyond the page is wiped first.
            EraseOutsidePage(m_bufferView, &m_renderDC);
            MakeDrawBitmapBackground();
        } else if (m_drawBitmap && m_backgroundBitmap) {
            GdiBlitBitmapSelected(&m_backgroundDC, m_backgroundBitmap, &m_renderDC, m_drawBitmap, &rect, 0);
        }
    } else if ((flags & kRenderRestore) && m_drawBitmap && m_backgroundBitmap) {
        GdiBlitBitmapSelected(&m_renderDC, m_drawBitmap, &m_backgroundDC, m_backgroundBitmap, &rect, kRestoreWidening);
    }
    if (flags & kRenderSnapshot) {
        SendFrameSnapshot();
    }
    return 1;
}

void CPDPage::SendFrameSnapshot() {
    IPDDocumentApp* app = m_document ? m_document->GetApp() : nullptr;
    if (!app) {
        return;
    }
    app->SetSnapshotReason(kDvSnapshotBuildFrame);
    if (!app->IsSnapshotDue()) {
        return;
    }
    if (!m_drawBitmap) {
        // After a last frame the view's own rendering is sent.
        app->SendViewSnapshot(nullptr);
        return;
    }
    // A bitmap cannot be read while it is selected into a DC.
    HGDIOBJ frame = m_previousBitmap ? SelectObject(m_renderDC, m_previousBitmap) : nullptr;
    app->SendViewSnapshot(m_drawBitmap);
    if (frame) {
        SelectObject(m_renderDC, frame);
    }
}

int CPDPage::PaintRect(const RECT& rect, HDC*, int flags) {
    ReportFrame(this, kPDFramePaint, rect, flags);
    if (!(flags & kRenderNoBlit) && m_targetDC && m_drawBitmap) {
        HDC view = m_targetDC;
        GdiBlitFromBitmap(&view, &m_renderDC, m_drawBitmap, &rect, 0);
    }
    if ((flags & kRenderSnapshot) && (flags & kRenderCommit)) {
        MakeDrawBitmapBackground();
    } else if ((flags & kRenderRestore) && m_drawBitmap && m_backgroundBitmap) {
        GdiBlitBitmapSelected(&m_renderDC, m_drawBitmap, &m_backgroundDC, m_backgroundBitmap, &rect, 0);
    }
    return 1;
}

int CPDPage::RenderRectXYWH(CPDCompositeObject* composite, int x, int y, int width, int height, HDC* target,
                            int flags) {
    return RenderRect(composite, {x, y, x + width, y + height}, target, flags);
}

int CPDPage::RenderRectPtSize(CPDCompositeObject* composite, POINTS position, POINTS size, HDC* target, int flags) {
    return RenderRect(composite, RectFromPtSize(position, size), target, flags);
}

int CPDPage::PaintRectXYWH(int x, int y, int width, int height, HDC* target, int flags) {
    return PaintRect({x, y, x + width, y + height}, target, flags);
}

int CPDPage::DrawObjectsPtSize(HDC* dc, POINTS position, POINTS size) {
    const RECT rect = RectFromPtSize(position, size);
    return DrawObjectsInRect(dc, &rect);
}

PDTransitionInfo* CPDPage::GetTransition() { return m_header ? &m_header->Transition() : nullptr; }

void CPDPage::SetTransition(const PDTransitionInfo& info) {
    if (m_header) {
        m_header->Transition() = info;
    }
}
