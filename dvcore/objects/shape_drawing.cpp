// Per-kind shape drawing.
#include "shape_drawing.h"
#include "drawing_constants.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "../model/object_table.h"
#include "composite_object.h"
#include "gdi_helpers.h"
#include "shape.h"
#include "shape_kinds.h"
#include "text_object.h"

namespace {

// Rotations are held in tenths of a degree, so 3600 is one whole turn and 900 a quarter turn.
constexpr int kFullTurn = 3600;
constexpr BYTE kOpenFreeform = 202;
// These two are bits of the composite's build mode and may be set together; DrawAutoAt tests each
// on its own.
constexpr int kBuildShapes = 1;
constexpr int kBuildText = 2;

// The low word holds the first value and the high word the second, each as a signed 16-bit number.
// Pack(-1, 2) gives 0x0002FFFF, and casting each word back to SHORT recovers -1 and 2. Values
// outside the SHORT range lose their upper bits.
DWORD Pack(int low, int high) { return DWORD(WORD(SHORT(low))) | (DWORD(WORD(SHORT(high))) << 16); }
DWORD Pack(POINTS p) { return Pack(p.x, p.y); }

// Rule 2: a pending stored centre is used once, else the frame's centre is stored.
DWORD TakeCentre(CPDShape& shape, POINTS position, bool* usedStored) {
    *usedStored = shape.IsRotationCenterPending();
    // The flag goes back to the caller because PDShapeDrawAt passes a freeform or a line its
    // placement transform only when the centre was a stored one.
    if (*usedStored) {
        // Cleared before the centre is handed out, so the next draw works the centre out from the
        // frame unless the flag is set again.
        shape.SetRotationCenterPending(false);
        return Pack(*shape.GetRotationCenter());
    }
    const POINTS* size = shape.GetSize();
    // The shift halves each size and rounds down: position 100 with size 51 gives a centre of 125.
    const DWORD centre = Pack(position.x + (size->x >> 1), position.y + (size->y >> 1));
    shape.SetRotationCenter(centre);
    return centre;
}

// Rule 1 at the composite's placement.
bool MayDraw(CPDShape& shape) {
    // Invisibility overrules everything else, while a shape merely hidden by an effect still draws
    // when its parent composite counts as shown.
    if (!shape.IsVisible()) {
        return false;
    }
    CPDCompositeObject* parent = shape.GetParentComposite();
    return !shape.IsHiddenByEffect() || (parent && parent->IsShown());
}

// The formatting handed to the facade entries for one draw. The pointers come from the shape's
// getters and nothing here frees them.
struct Properties {
    CPDFillFormat* fill;
    CPDLineFormat* line;
    CPDShadowFormat* shadow;
    CPDThreeDFormat* threeD;
};

// The set is taken whole, either original or current, so one draw never mixes the two.
Properties TakeProperties(CPDShape& shape, IPDObjectPage* page, bool original) {
    if (original) {
        return {shape.GetOriginalFill(page), shape.GetOriginalLine(page), shape.GetOriginalShadow(page),
                shape.GetOriginalThreeD(page)};
    }
    return {shape.GetFill(page), shape.GetLine(page), shape.GetShadow(page), shape.GetThreeD(page)};
}

int DrawAutoRotated(CPDShape& shape, HDC* dc, POINTS position, POINTS size, DWORD centre, const Properties& p) {
    BYTE count = 0;
    const LONG* values = nullptr;
    // This local backs the savedSize pointer, so the pointer handed to the entry is good only for
    // the length of that call.
    DWORD saved = 0;
    const DWORD* savedSize = nullptr;
    // A shape that is not a CPDAutoShape goes out with no adjustments and a null saved size.
    if (auto* full = dynamic_cast<CPDAutoShape*>(&shape)) {
        // Never more values than the shape holds.
        count = BYTE(std::min<size_t>(full->GetAdjustmentCount(), full->GetAdjustments().size()));
        values = count ? full->GetAdjustments().data() : nullptr;
        saved = Pack(full->GetSavedSize());
        savedSize = &saved;
    }
    const BYTE flags = shape.GetFlags();
    // The rotation travels as an unsigned word: -450 becomes 65086, which a receiver turns back
    // into -450 by casting the low word to SHORT.
    return PDShapeFacadeEntries().autoShape(dc, shape.GetShapeType(), count, values, DWORD(WORD(shape.GetRotation())),
                                            centre, Pack(position), Pack(size), (flags & kPDShapeFlipH) ? 1 : 0,
                                            (flags & kPDShapeFlipV) ? 1 : 0, p.fill, p.line, p.shadow, p.threeD,
                                            shape.GetDocument(), savedSize);
}

// A shape without a body, or a facade with no text entry, draws nothing and counts as 0.
int DrawTextBody(CPDShape& shape, HDC* dc, IPDObjectPage* page) {
    CPDTextBody* body = shape.GetTextBody(page);
    auto draw = PDShapeFacadeEntries().textBody;
    return body && draw ? draw(body, dc, page) : 0;
}

int DrawAutoAt(CPDShape& shape, HDC* dc, POINTS position, IPDObjectPage* page) {
    CPDCompositeObject* parent = shape.GetParentComposite();
    // The build mode lives on the parent composite, so an auto shape without a parent draws
    // nothing on this path.
    if (!parent || !shape.IsVisible()) {
        return 0;
    }
    const int mode = parent->GetBuildMode();
    int result = 0;
    if (mode & kBuildShapes) {
        // The effect test guards the outline only; the text step below runs whether or not an
        // effect hides the shape.
        if (!shape.IsHiddenByEffect() || parent->IsShown()) {
            bool stored = false;
            const DWORD centre = TakeCentre(shape, position, &stored);
            result = DrawAutoRotated(shape, dc, position, *shape.GetSize(), centre, TakeProperties(shape, page, false));
        }
    }
    if (mode & kBuildText) {
        // With both bits set the text is drawn over the shape, and its result replaces the shape's
        // as the return value.
        result = DrawTextBody(shape, dc, page);
    }
    return result;
}

// The offset of the current centre from the saved placement's and the scales to it.
PDPlacementTransform PlacementTransform(CPDShape& shape, POINTS position) {
    PDPlacementTransform t;
    const POINTS savedPosition = shape.GetSavedPosition();
    const POINTS savedSize = shape.GetSavedSize();
    const POINTS* size = shape.GetSize();
    // Centres are compared, not corners, so a change of size about the same centre gives no
    // offset. Along x, a saved position of 100 with size 200 has its centre at 200; a current
    // position of 300 with size 100 has it at 350. The offset is then 150 and the scale 0.5.
    const int cx = position.x + (size->x >> 1);
    const int cy = position.y + (size->y >> 1);
    const int sx = savedPosition.x + (savedSize.x >> 1);
    const int sy = savedPosition.y + (savedSize.y >> 1);
    t.offset = {SHORT(cx - sx), SHORT(cy - sy)};
    // A saved size of 0 has no ratio, so that axis keeps a scale of 1 instead of dividing by zero.
    t.scaleX = savedSize.x ? float(size->x) / float(savedSize.x) : 1.0f;
    t.scaleY = savedSize.y ? float(size->y) / float(savedSize.y) : 1.0f;
    t.centre = {SHORT(cx), SHORT(cy)};
    return t;
}

// Offset, scales and centre come ready-made from the shape's animated rectangle, and so does the
// angle, which PlacementTransform leaves at its default.
PDPlacementTransform AnimatedTransform(CPDShape& shape) {
    PDAnimatedRect rect;
    shape.GetAnimatedRect(&rect);
    PDPlacementTransform t;
    t.offset = rect.offset;
    t.scaleX = rect.scaleX;
    t.scaleY = rect.scaleY;
    t.centre = rect.centre;
    t.angle = rect.rotation;
    return t;
}

int DrawFreeformShape(CPDFreeformShape& shape, HDC* dc, POINTS position, POINTS size, DWORD centre,
                      PDPlacementTransform* transform, const Properties& p) {
    std::vector<POINTS> points;
    std::vector<BYTE> types;
    // From this document level on, each point of the second geometry carries its own type; below
    // it, points and types come from two separate lists that must be brought to the same length.
    if (PDDocumentLevel(shape.GetDocument()) >= kNewerPathsLevel) {
        for (const PDFreeformPoint& point : shape.GetSecondGeometry()) {
            points.push_back(point.point);
            types.push_back(point.type);
        }
    } else {
        points = shape.GetVertices();
        types = shape.GetSegments();
        // Segment bytes the shape does not hold count as 0.
        types.resize(points.size(), 0);
    }
    // The count is capped at 65535 points. The type list may stay longer, since the entry is given
    // the point count alone.
    points.resize(std::min<size_t>(points.size(), 0xFFFF));
    const BYTE flags = shape.GetFlags();
    // Both arrays are local copies that end with this function, so the pointers hold only during
    // the call. The last argument is false for kOpenFreeform alone.
    return PDShapeFacadeEntries().freeform(dc, DWORD(points.size()), points.data(), types.data(),
                                          DWORD(WORD(shape.GetRotation())), centre, Pack(position), Pack(size),
                                          (flags & kPDShapeFlipH) ? 1 : 0, (flags & kPDShapeFlipV) ? 1 : 0, p.fill,
                                          p.line, p.shadow, p.threeD, shape.GetDocument(), transform,
                                          shape.GetShapeType() != kOpenFreeform);
}

int DrawLine(CPDLineShape& shape, HDC* dc, POINTS position, POINTS size, DWORD centre,
             PDPlacementTransform* transform, const Properties& p) {
    // The points are read in place from the shape, not copied, and the cap of 65535 is applied to
    // the count. No fill is passed for a line.
    const std::vector<POINTS>& points = shape.GetPoints();
    const BYTE flags = shape.GetFlags();
    return PDShapeFacadeEntries().polyline(dc, DWORD(std::min<size_t>(points.size(), 0xFFFF)), points.data(),
                                          DWORD(WORD(shape.GetRotation())), centre, Pack(position), Pack(size),
                                          (flags & kPDShapeFlipH) ? 1 : 0, (flags & kPDShapeFlipV) ? 1 : 0, p.line,
                                          p.shadow, p.threeD, shape.GetDocument(), transform);
}

int DrawPicture(CPDPictureShape& shape, HDC* dc, POINTS position, POINTS size, DWORD centre, const Properties& p,
                float mode) {
    CPDCompositeObject* parent = shape.GetParentComposite();
    // Under a parent with dimmed children, the frame is drawn as an auto shape of type 1, without
    // rotation, flips or 3-D format. This comes before the picture entry is looked up, so it works
    // even when that entry is not set.
    if (parent && parent->AreChildrenDimmed()) {
        return PDShapeFacadeEntries().autoShape(dc, 1, 0, nullptr, 0, centre, Pack(position), Pack(size), 0, 0, p.fill,
                                                p.line, p.shadow, nullptr, shape.GetDocument(), nullptr);
    }
    auto draw = PDShapeFacadeEntries().picture;
    if (!draw) {
        return 0;
    }
    const BYTE flags = shape.GetFlags();
    // The mode is 0 when the call comes from PDShapeDrawAt and 1 when it comes from
    // PDShapeDrawAnimated.
    return draw(dc, &shape, Pack(position), Pack(size), p.fill, p.line, p.shadow, shape.GetDocument(), mode,
                DWORD(WORD(shape.GetRotation())), centre, (flags & kPDShapeFlipH) ? 1 : 0,
                (flags & kPDShapeFlipV) ? 1 : 0);
}

int DrawMedia(CPDMediaShape& shape, HDC* dc, POINTS position, POINTS size, const Properties& p) {
    // The media entry takes no rotation, centre or flips, so those settings of the shape have no
    // effect here.
    return PDShapeFacadeEntries().media(dc, &shape, Pack(position), Pack(size), p.fill, p.line, p.shadow,
                                        shape.GetDocument());
}

// Draws the table's objects with the viewport moved to the position and scaled to the size;
// their keys name objects of the page.
int DrawTableAt(CPDTableShape& shape, HDC* dc, POINTS position, IPDObjectPage* page) {
    if (!dc || !*dc) {
        return 0;
    }
    const POINTS savedPosition = shape.GetSavedPosition();
    const POINTS savedSize = shape.GetSavedSize();
    if (!MayDraw(shape)) {
        return 0;
    }
    const POINTS* size = shape.GetSize();
    int ex = position.x;
    int ey = position.y;
    if (shape.GetFlags() & kPDShapeOriginRelative) {
        // The objects' coordinates here include the saved position, so its scaled value is taken
        // off first. With position 300, size 200, saved size 100 and saved position 50, the origin
        // moves to 300 - 2 * 50 = 200; an object at 50 then lands at 200 + 2 * 50 = 300.
        ex = savedSize.x ? int(position.x - double(size->x) / savedSize.x * savedPosition.x) : position.x;
        ey = savedSize.y ? int(position.y - double(size->y) / savedSize.y * savedPosition.y) : position.y;
    }
    HDC h = *dc;
    POINT oldOrigin{};
    SIZE oldExtent{};
    // Origin and extent are both changed below and put back at the end; a return added in between
    // would leave the caller's mapping shifted.
    GetViewportOrgEx(h, &oldOrigin);
    GetViewportExtEx(h, &oldExtent);
    if (ex || ey) {
        // The viewport origin is in device units, so the move is converted as the difference of
        // two points, which cancels the present origin. This must come before the scaling, or the
        // move would be scaled as well.
        POINT p[2] = {{0, 0}, {ex, ey}};
        LPtoDP(h, p, 2);
        OffsetViewportOrgEx(h, p[1].x - p[0].x, p[1].y - p[0].y, nullptr);
    }
    double sx = 1.0;
    double sy = 1.0;
    // Scaling needs all four sizes to be nonzero; if one is 0, both axes stay at 1, for the
    // mapping and for the text alike.
    if (size->x && savedSize.x && size->y && savedSize.y) {
        ScaleViewportExtEx(h, size->x, savedSize.x, size->y, savedSize.y, nullptr);
        sx = double(size->x) / savedSize.x;
        sy = double(size->y) / savedSize.y;
    }
    // The text scales each way by the factors itself; the mapping alone would give its
    // glyphs one scale.
    PDSetTextScaleSetter([](CPDObject* object, double x, double y) {
        if (auto* text = dynamic_cast<CPDTextObject*>(object)) {
            text->SetScale(float(x), float(y));
        }
    });
    int drawn = 0;
    for (int i = 0; i < shape.GetTableCount(); ++i) {
        // Empty table slots are skipped, and the result is the sum of what the tables report.
        if (CPDObjectTable* table = shape.GetTable(i)) {
            drawn += table->DrawScaled(dc, sx, sy, page);
        }
    }
    SetViewportExtEx(h, oldExtent.cx, oldExtent.cy, nullptr);
    SetViewportOrgEx(h, oldOrigin.x, oldOrigin.y, nullptr);
    return drawn;
}

}  // namespace

// One table shared by the whole program and created on first use. The autoShape, freeform,
// polyline and media entries are called without a null test, so they must be set before such
// shapes are drawn; the picture and textBody entries may stay null.
PDShapeFacade& PDShapeFacadeEntries() {
    static PDShapeFacade entries;
    return entries;
}

int PDShapeDrawAt(CPDShape& shape, HDC* dc, DWORD packed, IPDObjectPage* page) {
    const POINTS position = {SHORT(LOWORD(packed)), SHORT(HIWORD(packed))};
    // Tables and auto shapes branch off before the common MayDraw test because their functions
    // make their own visibility checks, and auto shapes also depend on the build mode.
    if (auto* table = dynamic_cast<CPDTableShape*>(&shape)) {
        return DrawTableAt(*table, dc, position, page);
    }
    if (dynamic_cast<CPDPlainAutoShape*>(&shape) || dynamic_cast<CPDAutoShape*>(&shape)) {
        return DrawAutoAt(shape, dc, position, page);
    }
    if (!MayDraw(shape)) {
        return 0;
    }
    const POINTS size = *shape.GetSize();
    const Properties p = TakeProperties(shape, page, false);
    bool stored = false;
    if (auto* freeform = dynamic_cast<CPDFreeformShape*>(&shape)) {
        const DWORD centre = TakeCentre(shape, position, &stored);
        PDPlacementTransform transform = PlacementTransform(shape, position);
        // The transform goes along only when a stored centre was used up; a centre just taken from
        // the frame needs none, and the entry gets null.
        return DrawFreeformShape(*freeform, dc, position, size, centre, stored ? &transform : nullptr, p);
    }
    if (auto* line = dynamic_cast<CPDLineShape*>(&shape)) {
        const DWORD centre = TakeCentre(shape, position, &stored);
        PDPlacementTransform transform = PlacementTransform(shape, position);
        return DrawLine(*line, dc, position, size, centre, stored ? &transform : nullptr, p);
    }
    if (auto* picture = dynamic_cast<CPDPictureShape*>(&shape)) {
        const DWORD centre = TakeCentre(shape, position, &stored);
        return DrawPicture(*picture, dc, position, size, centre, p, 0.0f);
    }
    if (auto* media = dynamic_cast<CPDMediaShape*>(&shape)) {
        return DrawMedia(*media, dc, position, size, p);
    }
    return 0;
}

int PDShapeDrawAnimated(CPDShape& shape, HDC* dc, int, bool original, IPDObjectPage* page, IPDObjectPage* propertiesPage) {
    if (!shape.IsVisible()) {
        return 0;
    }
    // Unlike PDShapeDrawAt, the placement is the shape's own: the saved one for the original look,
    // else the current one.
    const POINTS position = original ? shape.GetSavedPosition() : *shape.GetPosition();
    const POINTS size = original ? shape.GetSavedSize() : *shape.GetSize();
    if (size.x == 0 || size.y == 0) {
        return 0;
    }
    if (auto* table = dynamic_cast<CPDTableShape*>(&shape)) {
        if (original) {
            return DrawTableAt(*table, dc, position, page);
        }
        // Whole turns such as 3600 or -7200 leave a remainder of 0 and take the direct path; only
        // a real turn, such as 900, needs the bitmap route.
        if (std::abs(int(shape.GetRotation())) % kFullTurn != 0) {
            return PDTableShapeDrawRotated(*table, dc, shape.GetRotation(), page, propertiesPage);
        }
        return DrawTableAt(*table, dc, position, page);
    }
    const bool isPicture = dynamic_cast<CPDPictureShape*>(&shape) != nullptr;
    // Pictures keep their current formatting even when the original look is asked for.
    const Properties p = TakeProperties(shape, propertiesPage, original && !isPicture);
    // Worked out without TakeCentre, so an animated draw neither uses up a pending centre nor
    // overwrites the stored one.
    const DWORD centre = Pack(position.x + (size.x >> 1), position.y + (size.y >> 1));
    if (dynamic_cast<CPDPlainAutoShape*>(&shape) || dynamic_cast<CPDAutoShape*>(&shape)) {
        return DrawAutoRotated(shape, dc, position, size, centre, p);
    }
    PDPlacementTransform transform = AnimatedTransform(shape);
    if (auto* freeform = dynamic_cast<CPDFreeformShape*>(&shape)) {
        return DrawFreeformShape(*freeform, dc, position, size, centre, &transform, p);
    }
    if (auto* line = dynamic_cast<CPDLineShape*>(&shape)) {
        return DrawLine(*line, dc, position, size, centre, &transform, p);
    }
    if (auto* picture = dynamic_cast<CPDPictureShape*>(&shape)) {
        return DrawPicture(*picture, dc, position, size, centre, p, 1.0f);
    }
    if (auto* media = dynamic_cast<CPDMediaShape*>(&shape)) {
        return DrawMedia(*media, dc, position, size, p);
    }
    return 0;
}

int PDTableShapeDrawRotated(CPDTableShape& shape, HDC* dc, int rotation, IPDObjectPage* page, IPDObjectPage*) {
    if (!dc || !*dc) {
        return 0;
    }
    HDC h = *dc;
    const POINTS position = *shape.GetPosition();
    const POINTS size = *shape.GetSize();
    POINT corners[2] = {{position.x, position.y}, {position.x + size.x, position.y + size.y}};
    // The turning is done on bitmaps, so the frame is first converted to device pixels.
    LPtoDP(h, corners, 2);
    // A negative size or a mapping with an upward axis can swap the corners, so they are sorted
    // before width and height are taken.
    RECT rect = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                 std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // The working area holds the shape at rest and turned about its centre.
    const double angle = -double(rotation) * 0.1 * 3.14159265358979323846 / 180.0;
    const double cx = (rect.left + rect.right) / 2.0;
    const double cy = (rect.top + rect.bottom) / 2.0;
    // Half the width and height of the box around the turned frame. For 200 by 100 turned by 900,
    // the cosine is about 0 and the sine 1, so hw is about 50 and hh about 100. Joined with the
    // frame at rest, the working area is about 200 by 200.
    const double hw = std::fabs(std::cos(angle)) * width / 2.0 + std::fabs(std::sin(angle)) * height / 2.0;
    const double hh = std::fabs(std::sin(angle)) * width / 2.0 + std::fabs(std::cos(angle)) * height / 2.0;
    RECT work = {std::min<LONG>(rect.left, LONG(std::floor(cx - hw))), std::min<LONG>(rect.top, LONG(std::floor(cy - hh))),
                 std::max<LONG>(rect.right, LONG(std::ceil(cx + hw))), std::max<LONG>(rect.bottom, LONG(std::ceil(cy + hh)))};
    work.right += 1;
    work.bottom += 1;
    const int workWidth = work.right - work.left;
    const int workHeight = work.bottom - work.top;

    // The destination as it stands, in device units.
    const int saved = SaveDC(h);
    // With the mapping reset, logical units equal pixels, and the copy of the backdrop below can
    // use the device rectangle as it is.
    SetMapMode(h, MM_TEXT);
    SetViewportOrgEx(h, 0, 0, nullptr);
    SetWindowOrgEx(h, 0, 0, nullptr);
    HDC backdrop = CreateCompatibleDC(h);
    HBITMAP backdropBits = CreateCompatibleBitmap(h, workWidth, workHeight);
    HDC picture = CreateCompatibleDC(h);
    // The picture bitmap takes the table at rest and is later copied out over the whole working
    // area, so it must be large enough for both.
    HBITMAP pictureBits = CreateCompatibleBitmap(h, std::max(width, workWidth), std::max(height, workHeight));
    bool done = false;
    if (backdrop && backdropBits && picture && pictureBits) {
        HGDIOBJ oldBackdrop = SelectObject(backdrop, backdropBits);
        HGDIOBJ oldPicture = SelectObject(picture, pictureBits);
        // The backdrop is captured before anything is drawn, so that the rotation step can be
        // given what lies behind the table.
        BitBlt(backdrop, 0, 0, workWidth, workHeight, h, work.left, work.top, SRCCOPY);
        const PDRgb key = shape.GetKeyColor();
        const COLORREF keyColour = RGB(key.red, key.green, key.blue);
        RECT all = {0, 0, std::max(width, workWidth), std::max(height, workHeight)};
        HDC pictureHandle = picture;
        // Pixels the table does not touch keep the key colour, and the same colour is passed to
        // GdiRotateOverRect below.
        GdiFillWithColor(&pictureHandle, keyColour, &all);
        // The shape draws itself at the bitmap's origin in the page's scale.
        RestoreDC(h, saved);
        // The destination has to be restored by now, because its page mapping is what gets copied
        // here, not the pixel mapping set for the capture.
        SetMapMode(picture, GetMapMode(h));
        SIZE windowExt{}, viewportExt{};
        GetWindowExtEx(h, &windowExt);
        GetViewportExtEx(h, &viewportExt);
        // The window extent is set before the viewport extent, the order that MM_ISOTROPIC mapping
        // requires.
        SetWindowExtEx(picture, windowExt.cx, windowExt.cy, nullptr);
        SetViewportExtEx(picture, viewportExt.cx, viewportExt.cy, nullptr);
        // A negative size runs back from its origin, so a width of -300 starts at 300 and ends at
        // 0, inside the bitmap.
        const int originX = size.x > 0 ? 0 : -size.x;
        const int originY = size.y > 0 ? 0 : -size.y;
        DrawTableAt(shape, &pictureHandle, {SHORT(originX), SHORT(originY)}, page);
        // The rectangles for the rotation are in pixels, so the page mapping is dropped again once
        // the table is drawn.
        SetMapMode(picture, MM_TEXT);
        SetViewportOrgEx(picture, 0, 0, nullptr);
        SetWindowOrgEx(picture, 0, 0, nullptr);
        RECT pictureRect = {0, 0, width, height};
        RECT backdropRect = {0, 0, workWidth, workHeight};
        HDC backdropHandle = backdrop;
        if (GdiRotateOverRect(&pictureHandle, &backdropHandle, float(rotation) * 0.1f, &pictureRect, &backdropRect,
                              keyColour)) {
            // The first saved state has already been restored, so the copy back in pixels needs
            // its own save and restore. If the rotation fails, the destination is left as it was
            // and the result is 0.
            const int again = SaveDC(h);
            SetMapMode(h, MM_TEXT);
            SetViewportOrgEx(h, 0, 0, nullptr);
            SetWindowOrgEx(h, 0, 0, nullptr);
            BitBlt(h, work.left, work.top, workWidth, workHeight, picture, 0, 0, SRCCOPY);
            RestoreDC(h, again);
            done = true;
        }
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // ones go back first.
        SelectObject(backdrop, oldBackdrop);
        SelectObject(picture, oldPicture);
    } else {
        // The successful branch restores the state itself; this covers the case where a bitmap or
        // device context could not be created.
        RestoreDC(h, saved);
    }
    // Reached on both branches, so each handle is tested: some may have been created even when
    // another failed.
    if (pictureBits) DeleteObject(pictureBits);
    if (backdropBits) DeleteObject(backdropBits);
    if (picture) DeleteDC(picture);
    if (backdrop) DeleteDC(backdrop);
    return done ? 1 : 0;
}
