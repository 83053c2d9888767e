/*
 * Turns the drawing calls of a metafile player into document objects: paths and region fills go to
 * a target shape, while the pens, brushes, bitmaps and regions they refer to become resources on
 * the document's working page. A path builder picks a PathKind, which leads through BuildSimple to
 * BuildPath, where the pen and brush are registered and their keys written into the record of the
 * new object. Region fills take a similar course through BuildRegionFill. Drawn objects report 1
 * or 0, resources a key or kPDNoKey. Resources must be registered before the object that names
 * them, since its record holds their keys.
 */
#include "object_builders.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bitmap_builders.h"
#include "color.h"
#include "../document/document.h"
#include "draw_primitives.h"
#include "image.h"
#include "memory.h"
#include "../document/page.h"
#include "shape_kinds.h"
#include "simple_objects.h"

namespace {

// Lets a unique_ptr hold memory from PDAlloc. Buffers stay in such a pointer until an object takes
// them over through release(), so an early return frees them.
struct PDFreeDeleter {
    void operator()(void* p) const { PDFree(p); }
};
template <typename T>
using PDBuffer = std::unique_ptr<T, PDFreeDeleter>;

// Gives null for an empty array as well as for one above 0x7FFFFFFF bytes, so callers also use the
// null to refuse zero elements. No constructors run: T has to be a plain type that is filled
// afterwards.
template <typename T>
PDBuffer<T> AllocArray(size_t n) {
    if (n == 0 || n * sizeof(T) > 0x7FFFFFFF) {
        return nullptr;
    }
    return PDBuffer<T>(static_cast<T*>(PDAlloc(static_cast<unsigned>(n * sizeof(T)))));
}

// The densest run is 255 pixels in two bytes, 127.5 per byte, rounded up here.
constexpr uint64_t kMaxRunPixelsPerByte = 128;
// Leaves room for small bitmaps whatever their run size: 256 by 256 pixels pass even with a
// biSizeImage of 0.
constexpr uint64_t kRunSlackPixels = 65536;

// These numbers are stored as the operation of the path record, so a changed value changes what is
// written to the document. The stroked, filled, combined and clip paths share kKindRecorded and
// are told apart by their paint mode.
constexpr BYTE kKindEllipse = 1;
constexpr BYTE kKindPie = 2;
constexpr BYTE kKindChord = 3;
constexpr BYTE kKindArc = 4;
constexpr BYTE kKindRectangle = 5;
constexpr BYTE kKindRoundRect = 6;
constexpr BYTE kKindLine = 8;
constexpr BYTE kKindPolyline = 9;
constexpr BYTE kKindPolyPolyline = 10;
constexpr BYTE kKindPolygon = 11;
constexpr BYTE kKindPolyPolygon = 12;
constexpr BYTE kKindBezier = 13;
constexpr BYTE kKindPolyDraw = 14;
constexpr BYTE kKindRecorded = 15;

constexpr BYTE kPaintNone = 0;
constexpr BYTE kPaintStroke = 1;
constexpr BYTE kPaintStrokeFill = 3;
// The last point of a polygon figure: a line to it that also closes the figure.
constexpr BYTE kPointClose = kPDPointLineTo | kPDPointCloseFigure;

// What sets one path builder apart from another. pen and brush decide whether the current pen and
// brush are registered, paint goes into the style byte, and fill says whether the caller's fill
// mode counts. An ellipse has a brush but no fill, as its outline cannot cross itself.
struct PathKind {
    BYTE kind;
    BYTE paint;
    bool pen;
    bool brush;
    bool fill;
};

// Adds a resource to the working page; the page may destroy it in favour of an equal one.
DWORD AddResource(CPDObject* object, CPDDocument* doc, bool shared) {
    // Owns the object from the call on: each failure deletes it, so callers return the result
    // directly and never free the object themselves.
    CPDPage* page = doc ? doc->GetWorkingPage() : nullptr;
    if (!object || !page) {
        delete object;
        return kPDNoKey;
    }
    object->SetDocument(doc);
    object->AttachDocument(doc);
    int key = page->AddObject(object, kPDKindResource, shared);
    // Key 0 means that the page did not take the object, so it is still ours to delete. After any
    // other key the pointer must not be used again.
    if (key == 0) {
        delete object;
        return kPDNoKey;
    }
    return static_cast<DWORD>(key);
}

// Appends a drawn object to the target; the target owns it afterwards.
int AppendDrawn(CPDObject* object, CPDTableShape* target) {
    // A result of 0 leaves the object with the caller, hence the delete.
    if (target->AddObject(object) == 0) {
        delete object;
        return 0;
    }
    return 1;
}

// The common end of the path builders. A pen or brush that cannot be registered does not stop the
// path: its record then carries kPDNoKey. The points and types are copied, so the caller keeps its
// arrays.
int BuildPath(const PathKind& k, DWORD count, const POINT* points, const BYTE* types, const PDDrawAttributes& a,
              CPDDocument* doc, CPDTableShape* target, BYTE mix, BYTE style) {
    // A count of 0 also arrives here from BuildFigures when each figure was dropped. The record
    // keeps the count in a WORD, so kPDMaxPathPoints must not be raised above 0xFFFF.
    if (!doc || !target || !points || count == 0 || count > kPDMaxPathPoints) {
        return 0;
    }
    PDPathRecord r;
    r.operation = k.kind;
    r.modes = style;
    SetColor24(r.background, a.background);
    SetColor24(r.text, a.text);
    r.mix = mix;
    r.penKey = k.pen ? AddCurrentPenResource(a.penKind, a.pen, doc) : kPDNoKey;
    r.brushKey = k.brush ? AddCurrentBrushResource(a.brushKind, a.brush, a.brushBytes, doc) : kPDNoKey;
    r.pointCount = static_cast<WORD>(count);

    auto* path = new (std::nothrow) CPDPathObject();
    if (!path) {
        return 0;
    }
    path->SetDocument(doc);
    path->AttachDocument(doc);
    // SetPoints is given no count, so the record with pointCount goes in first.
    path->SetRecord(r);
    // Up to kPDInlinePoints points are passed from the stack and the caller's array, with false as
    // the last argument because the object may not keep or free them. Longer paths pass heap
    // buffers with true and give them away.
    if (count <= static_cast<DWORD>(kPDInlinePoints)) {
        BYTE inlineTypes[kPDInlinePoints];
        for (DWORD i = 0; i < count; ++i) {
            // Without types each point is marked as a move. Such a path gets its shape from the
            // operation in its record, not from its point types.
            inlineTypes[i] = types ? types[i] : kPDPointMoveTo;
        }
        path->SetPoints(inlineTypes, points, false);
    } else {
        auto typeBuffer = AllocArray<BYTE>(count);
        auto pointBuffer = AllocArray<POINT>(count);
        if (!typeBuffer || !pointBuffer) {
            delete path;
            return 0;
        }
        if (types) {
            std::memcpy(typeBuffer.get(), types, count);
        } else {
            std::memset(typeBuffer.get(), kPDPointMoveTo, count);
        }
        std::memcpy(pointBuffer.get(), points, count * sizeof(POINT));
        // Released only once both buffers exist. From here the path owns them, and AppendDrawn
        // deletes the path if the target refuses it.
        path->SetPoints(typeBuffer.release(), pointBuffer.release(), true);
    }
    return AppendDrawn(path, target);
}

// Kinds that do not fill get ALTERNATE in place of the caller's fill mode, so a polyline's record
// does not depend on a mode that has no effect on it.
BYTE StyleFor(const PathKind& k, const PDDrawAttributes& a) {
    BYTE style = 0;
    PackPenBrushStyle(&style, k.fill ? a.fillMode : ALTERNATE, a.backgroundMode, k.paint);
    return style;
}

// The raster operation goes into the mix byte. The binary operations run from 1 to 16, so the
// narrowing loses nothing for them.
int BuildSimple(const PathKind& k, DWORD count, const POINT* points, const BYTE* types, const PDDrawAttributes& a,
                CPDDocument* doc, CPDTableShape* target) {
    return BuildPath(k, count, points, types, a, doc, target, static_cast<BYTE>(a.rop), StyleFor(k, a));
}

// Flattens several figures into one typed point list. A polygon call with counts 3, 1 and 2 and a
// total of 6 keeps five points, typed move, line, lastType, move, lastType; the lone fourth point
// is skipped. lastType decides whether the figures stay open or are closed.
int BuildFigures(const PathKind& k, BYTE lastType, DWORD total, DWORD figures, const DWORD* figureCounts,
                 const POINT* points, const PDDrawAttributes& a, CPDDocument* doc, CPDTableShape* target) {
    if (!figureCounts || !points || total == 0 || total > kPDMaxPathPoints) {
        return 0;
    }
    // The figures must lie within the total: a count that runs past it is refused whole.
    uint64_t sum = 0;
    for (DWORD f = 0; f < figures; ++f) {
        // The sum is 64 bits wide so that large counts cannot wrap: 0xFFFFFFFF and 2 would add up
        // to 1 in 32 bits and pass. A sum below the total is accepted, and the points left over
        // are ignored.
        sum += figureCounts[f];
        if (sum > total) {
            return 0;
        }
    }
    auto types = AllocArray<BYTE>(total);
    auto kept = AllocArray<POINT>(total);
    if (!types || !kept) {
        return 0;
    }
    // A figure of fewer than two points draws nothing and is dropped.
    DWORD in = 0;
    DWORD out = 0;
    for (DWORD f = 0; f < figures; ++f) {
        DWORD n = figureCounts[f];
        // Only out stands still for a dropped figure. in moves past its points below, or the next
        // figure would start with them.
        if (n >= 2) {
            for (DWORD i = 0; i < n; ++i) {
                types.get()[out] = i == 0 ? kPDPointMoveTo : (i + 1 == n ? lastType : kPDPointLineTo);
                kept.get()[out] = points[in + i];
                ++out;
            }
        }
        in += n;
    }
    // out may be smaller than total, and at 0 BuildPath refuses the path.
    return BuildSimple(k, out, kept.get(), types.get(), a, doc, target);
}

// The typed builders draw what the caller's point types say; without types nothing.
int BuildTyped(const PathKind& k, DWORD count, const POINT* points, const BYTE* types, const PDDrawAttributes& a,
               CPDDocument* doc, CPDTableShape* target) {
    return types ? BuildSimple(k, count, points, types, a, doc, target) : 0;
}

int BuildBox(const PathKind& k, const POINT* corners, DWORD count, const PDDrawAttributes& a, CPDDocument* doc,
             CPDTableShape* target) {
    return BuildSimple(k, count, corners, nullptr, a, doc, target);
}

// Arc, chord and pie share one layout of four points: the two corners of the box, then the start
// and the end. Only the kind, the paint mode and the use of a brush differ.
int BuildArcFamily(BYTE kind, BYTE paint, bool brush, const RECT& box, POINT start, POINT end,
                   const PDDrawAttributes& a, CPDDocument* doc, CPDTableShape* target) {
    const POINT p[4] = {{box.left, box.top}, {box.right, box.bottom}, start, end};
    return BuildBox({kind, paint, true, brush, false}, p, 4, a, doc, target);
}

// Bytes of the colour table in front of a DIB's bits.
bool ColorTableBytes(const BITMAPINFOHEADER& h, DWORD* bytes) {
    // Up to 8 bits per pixel, a biClrUsed of 0 stands for the full table: 4 bits give 16 entries,
    // 64 bytes. Deeper bitmaps count no entries here, so a 16-bit bit-field bitmap gives just the
    // 12 bytes of its masks.
    DWORD entries = 0;
    if (h.biBitCount <= 8) {
        entries = h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount);
        if (entries > 256) {
            return false;
        }
    }
    // Three colour masks stand where a table would.
    *bytes = entries * 4 + (h.biCompression == BI_BITFIELDS ? 12 : 0);
    return true;
}

// A bit-field bitmap whose masks (behind its 40-byte header) do not pick the plain blue,
// green and red bytes.
bool MovedThirtyTwoBitMasks(const BITMAPINFOHEADER& h) {
    if (h.biCompression != BI_BITFIELDS) {
        return false;
    }
    // The masks are read from behind h, so h has to be the header where it stands in its block. A
    // copied BITMAPINFOHEADER has no masks after it.
    DWORD masks[3];
    std::memcpy(masks, reinterpret_cast<const BYTE*>(&h) + sizeof(h), sizeof(masks));
    return masks[0] != 0x00FF0000 || masks[1] != 0x0000FF00 || masks[2] != 0x000000FF;
}

// operation is 0 for fill, 1 for frame, 2 for invert and 3 for paint, as the four callers pass it.
// Inverting needs no brush and stores kPDNoKey. The others are refused without one, unlike paths,
// which are built even when their brush fails.
int BuildRegionFill(BYTE operation, const RGNDATA* region, DWORD regionBytes, int frameWidth, int frameHeight,
                    const PDDrawAttributes& a, CPDDocument* doc, CPDTableShape* target) {
    bool usesBrush = operation != 2;
    if (!region || !doc || !target || (usesBrush && !a.brush)) {
        return 0;
    }
    DWORD regionKey = AddFillRegionData(region, regionBytes, doc);
    if (regionKey == kPDNoKey) {
        return 0;
    }
    DWORD brushKey = usesBrush ? AddCurrentBrushResource(a.brushKind, a.brush, a.brushBytes, doc) : kPDNoKey;
    if (usesBrush && brushKey == kPDNoKey) {
        return 0;
    }
    PDRegionFillRecord r;
    r.operation = operation;
    // Only a frame has a border size; the other callers pass zeros and leave the record's own
    // values alone.
    if (operation == 1) {
        r.frameWidth = static_cast<SHORT>(frameWidth);
        r.frameHeight = static_cast<SHORT>(frameHeight);
    }
    SetColor24(r.background, a.background);
    SetColor24(r.text, a.text);
    r.mix = static_cast<BYTE>(a.rop);
    r.brushKey = brushKey;
    r.regionKey = regionKey;
    auto* fill = new (std::nothrow) CPDRegionFillObject();
    if (!fill) {
        return 0;
    }
    fill->SetDocument(doc);
    fill->AttachDocument(doc);
    fill->SetRecord(r);
    return AppendDrawn(fill, target);
}

}  // namespace

// The control points are stored as they come, with no types. The kind alone marks them as a Bézier
// curve.
int BuildBezierPathObject(DWORD count, const POINT* points, const PDDrawAttributes& a, CPDDocument* doc,
                          CPDTableShape* target) {
    return BuildSimple({kKindBezier, kPaintStroke, true, false, false}, count, points, nullptr, a, doc, target);
}

int BuildPolylinePathObject(DWORD count, const POINT* points, const PDDrawAttributes& a, CPDDocument* doc,
                            CPDTableShape* target) {
    return BuildSimple({kKindPolyline, kPaintStroke, true, false, false}, count, points, nullptr, a, doc, target);
}

// No closing point is added: that the outline closes follows from the kind, while
// BuildPolyPolygonPathObject marks it in the point types.
int BuildPolygonPathObject(DWORD count, const POINT* points, const PDDrawAttributes& a, CPDDocument* doc,
                           CPDTableShape* target) {
    return BuildSimple({kKindPolygon, kPaintStrokeFill, true, true, true}, count, points, nullptr, a, doc, target);
}

// Ends each figure with a plain line, so the figures stay open.
int BuildPolyPolylinePathObject(DWORD total, DWORD figures, const DWORD* figureCounts, const POINT* points,
                                const PDDrawAttributes& a, CPDDocument* doc, CPDTableShape* target) {
    return BuildFigures({kKindPolyPolyline, kPaintStroke, true, false, false}, kPDPointLineTo, total, figures,
                        figureCounts, points, a, doc, target);
}

// Ends each figure with kPointClose, which closes it back to its first point without repeating
// that point.
int BuildPolyPolygonPathObject(DWORD total, DWORD figures, const DWORD* figureCounts, const POINT* points,
                               const PDDrawAttributes& a, CPDDocument* doc, CPDTableShape* target) {
    return BuildFigures({kKindPolyPolygon, kPaintStrokeFill, true, true, true}, kPointClose, total, figures,
                        figureCounts, points, a, doc, target);
}

// A box shape is stored as its two corners in the order given; they are not sorted here.
int BuildEllipsePathObject(int left, int top, int right, int bottom, const PDDrawAttributes& a, CPDDocument* doc,
                           CPDTableShape* target) {
    const POINT p[2] = {{left, top}, {right, bottom}};
    return BuildBox({kKindEllipse, kPaintStrokeFill, true, true, false}, p, 2, a, doc, target);
}

int BuildRectanglePathObject(int left, int top, int right, int bottom, const PDDrawAttributes& a,
                             CPDDocument* doc, CPDTableShape* target) {
    const POINT p[2] = {{left, top}, {right, bottom}};
    return BuildBox({kKindRectangle, kPaintStrokeFill, true, true, false}, p, 2, a, doc, target);
}

// The size of the corner ellipse travels as a third point, so x is a width and y a height, not a
// position.
int BuildRoundRectPathObject(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight,
                             const PDDrawAttributes& a, CPDDocument* doc, CPDTableShape* target) {
    const POINT p[3] = {{left, top}, {right, bottom}, {cornerWidth, cornerHeight}};
    return BuildBox({kKindRoundRect, kPaintStrokeFill, true, true, false}, p, 3, a, doc, target);
}

int BuildArcPathObject(const RECT& box, POINT start, POINT end, const PDDrawAttributes& a, CPDDocument* doc,
                       CPDTableShape* target) {
    return BuildArcFamily(kKindArc, kPaintStroke, false, box, start, end, a, doc, target);
}

int BuildChordPathObject(const RECT& box, POINT start, POINT end, const PDDrawAttributes& a, CPDDocument* doc,
                         CPDTableShape* target) {
    return BuildArcFamily(kKindChord, kPaintStrokeFill, true, box, start, end, a, doc, target);
}

int BuildPiePathObject(const RECT& box, POINT start, POINT end, const PDDrawAttributes& a, CPDDocument* doc,
                       CPDTableShape* target) {
    return BuildArcFamily(kKindPie, kPaintStrokeFill, true, box, start, end, a, doc, target);
}

// Both ends are stored, so the caller has to supply the current position as the start.
int BuildLineToPathObject(int x0, int y0, int x1, int y1, const PDDrawAttributes& a, CPDDocument* doc,
                          CPDTableShape* target) {
    const POINT p[2] = {{x0, y0}, {x1, y1}};
    return BuildBox({kKindLine, kPaintStroke, true, false, false}, p, 2, a, doc, target);
}

// Registers the pen although its paint mode is kPaintNone. The point types are required and alone
// say which points are joined.
int BuildPolyDrawPathObject(DWORD count, const POINT* points, const BYTE* types, const PDDrawAttributes& a,
                            CPDDocument* doc, CPDTableShape* target) {
    return BuildTyped({kKindPolyDraw, kPaintNone, true, false, false}, count, points, types, a, doc, target);
}

int BuildStrokePathObject(DWORD count, const POINT* points, const BYTE* types, const PDDrawAttributes& a,
                          CPDDocument* doc, CPDTableShape* target) {
    return BuildTyped({kKindRecorded, kPaintStroke, true, false, false}, count, points, types, a, doc, target);
}

// Stores no pen key, so the outline is not drawn, and takes the caller's fill mode into the style
// byte.
int BuildFillPathObject(DWORD count, const POINT* points, const BYTE* types, const PDDrawAttributes& a,
                        CPDDocument* doc, CPDTableShape* target) {
    return BuildTyped({kKindRecorded, kPDPaintFill, false, true, true}, count, points, types, a, doc, target);
}

int BuildStrokeAndFillPathObject(DWORD count, const POINT* points, const BYTE* types, const PDDrawAttributes& a,
                                 CPDDocument* doc, CPDTableShape* target) {
    return BuildTyped({kKindRecorded, kPaintStrokeFill, true, true, true}, count, points, types, a, doc, target);
}

// The types come before the points here, the reverse of the other builders. BuildPath is called
// directly because the mix byte, which holds the raster operation for drawn paths, carries the
// clip mode instead.
int BuildClipPathObject(DWORD count, const BYTE* types, const POINT* points, DWORD clipMode, CPDDocument* doc,
                        CPDTableShape* target) {
    if (!types) {
        return 0;
    }
    // Only the fields that BuildPath and StyleFor read for a kind without pen, brush or fill are
    // set. Should such a kind come to read another field, it has to be set here too.
    PDDrawAttributes none;
    none.background = 0;
    none.text = 0;
    none.backgroundMode = OPAQUE;
    const PathKind k{kKindRecorded, kPDPaintClip, false, false, false};
    return BuildPath(k, count, points, types, none, doc, target, static_cast<BYTE>(clipMode), StyleFor(k, none));
}

int BuildFillRgnObject(const RGNDATA* region, DWORD regionBytes, const PDDrawAttributes& a, CPDDocument* doc,
                       CPDTableShape* target) {
    return BuildRegionFill(0, region, regionBytes, 0, 0, a, doc, target);
}

int BuildFrameRgnObject(const RGNDATA* region, DWORD regionBytes, int frameWidth, int frameHeight,
                        const PDDrawAttributes& a, CPDDocument* doc, CPDTableShape* target) {
    return BuildRegionFill(1, region, regionBytes, frameWidth, frameHeight, a, doc, target);
}

// The attributes still supply the colours and the mix, but their brush is not looked at.
int BuildInvertRgnObject(const RGNDATA* region, DWORD regionBytes, const PDDrawAttributes& a, CPDDocument* doc,
                         CPDTableShape* target) {
    return BuildRegionFill(2, region, regionBytes, 0, 0, a, doc, target);
}

int BuildPaintRgnObject(const RGNDATA* region, DWORD regionBytes, const PDDrawAttributes& a, CPDDocument* doc,
                        CPDTableShape* target) {
    return BuildRegionFill(3, region, regionBytes, 0, 0, a, doc, target);
}

// penKind tells which structure pen points to, so the two must always be set together. Any other
// kind gives kPDNoKey.
DWORD AddCurrentPenResource(int penKind, const void* pen, CPDDocument* doc) {
    if (penKind == kPDPenKindLog) {
        return AddPenResource(static_cast<const LOGPEN*>(pen), doc);
    }
    if (penKind == kPDPenKindExt) {
        return AddExtPenResource(static_cast<const EXTLOGPEN*>(pen), doc);
    }
    return kPDNoKey;
}

DWORD AddPenResource(const LOGPEN* pen, CPDDocument* doc) {
    // The style is unsigned, so one comparison bounds it. PS_USERSTYLE and above need the extended
    // pen record.
    if (!pen || pen->lopnStyle > PS_INSIDEFRAME) {
        return kPDNoKey;
    }
    PDPenRecord r;
    r.style = static_cast<BYTE>(pen->lopnStyle);
    // A null pen draws nothing, so its width is stored as 0. For the others only x counts, as y
    // has no meaning in a LOGPEN.
    r.width = pen->lopnStyle == PS_NULL ? 0 : static_cast<SHORT>(pen->lopnWidth.x & 0xFFFF);
    SetColor24(r.color, pen->lopnColor);
    auto* object = new (std::nothrow) CPDPenObject();
    if (!object) {
        return kPDNoKey;
    }
    object->SetRecord(r);
    object->SetStyleArray(nullptr, 0);
    return AddResource(object, doc, false);
}

// Splits elpPenStyle into dash style, end cap and join. 0x12207, a geometric pen with user style,
// flat cap and mitre join, gives style 7, cap 2 and join 2, so capJoin becomes 2 * 16 + 2 = 34.
// The pen type bits and the brush style and hatch are not stored.
DWORD AddExtPenResource(const EXTLOGPEN* pen, CPDDocument* doc) {
    if (!pen) {
        return kPDNoKey;
    }
    DWORD style = pen->elpPenStyle & 0x0F;
    // Also refuses PS_ALTERNATE, which is 8.
    if (style > PS_USERSTYLE) {
        return kPDNoKey;
    }
    BYTE cap = 0;
    switch (pen->elpPenStyle & 0x0F00) {
    case 0x000: cap = 0; break;
    case 0x100: cap = 1; break;
    case 0x200: cap = 2; break;
    default: return kPDNoKey;
    }
    BYTE join = 0;
    switch (pen->elpPenStyle & 0xF000) {
    case 0x0000: join = 0; break;
    case 0x1000: join = 1; break;
    case 0x2000: join = 2; break;
    default: return kPDNoKey;
    }
    PDPenRecord r;
    r.style = static_cast<BYTE>(style);
    r.width = static_cast<SHORT>(pen->elpWidth & 0xFFFF);
    SetColor24(r.color, pen->elpColor);
    // The pen record keeps the end cap in the low four bits and the join in the high four,
    // where the pen's drawing reads them.
    r.capJoin = static_cast<BYTE>(join * 16 + cap);
    DWORD* dashes = nullptr;
    DWORD dashBytes = 0;
    // Only a user style has dash lengths of its own. No byte size is passed in, so the caller must
    // make sure that elpNumEntries entries really follow the record.
    if (style == PS_USERSTYLE) {
        // The stored entry count is a byte: a longer style cannot be represented.
        if (pen->elpNumEntries > 0xFF) {
            return kPDNoKey;
        }
        r.dashCount = static_cast<BYTE>(pen->elpNumEntries);
        if (r.dashCount > 0) {
            dashBytes = r.dashCount * 4u;
            dashes = static_cast<DWORD*>(PDAlloc(dashBytes));
            if (!dashes) {
                return kPDNoKey;
            }
            std::memcpy(dashes, pen->elpStyleEntry, dashBytes);
        }
    }
    auto* object = new (std::nothrow) CPDPenObject();
    if (!object) {
        // The dashes are held by a plain pointer until SetStyleArray, so this exit has to free
        // them itself.
        PDFree(dashes);
        return kPDNoKey;
    }
    object->SetRecord(r);
    object->SetStyleArray(dashes, dashBytes);
    return AddResource(object, doc, false);
}

// brushBytes bounds the packed bitmap of the two DIB kinds; a LOGBRUSH has a fixed size and
// ignores it.
DWORD AddCurrentBrushResource(int brushKind, const void* brush, DWORD brushBytes, CPDDocument* doc) {
    if (brushKind == kPDBrushKindLog) {
        return AddLogBrushResource(static_cast<const LOGBRUSH*>(brush), doc);
    }
    if (brushKind == kPDBrushKindDib || brushKind == kPDBrushKindDibPacked) {
        return AddPatternBrushResource(static_cast<const BYTE*>(brush), brushBytes, doc);
    }
    return kPDNoKey;
}

DWORD AddLogBrushResource(const LOGBRUSH* brush, CPDDocument* doc) {
    if (!brush) {
        return kPDNoKey;
    }
    PDBrushRecord r;
    switch (brush->lbStyle) {
    case BS_SOLID:
        // A solid brush needs no object on the page: its key is the colour itself, marked with
        // kPDSolidBrushBits. The mask drops the high byte, where a COLORREF may carry palette
        // flags, so that it cannot mix with the mark. Code that follows brush keys has to expect
        // both forms.
        return (brush->lbColor & 0x00FFFFFF) | kPDSolidBrushBits;
    case BS_HOLLOW:
        r.style = kPDBrushHollow;
        break;
    case BS_HATCHED:
        if (brush->lbHatch > HS_DIAGCROSS) {
            return kPDNoKey;
        }
        r.style = kPDBrushHatched;
        r.hatch = static_cast<BYTE>(brush->lbHatch);
        break;
    // Pattern brushes end here too, as they need their bitmap and go through
    // AddPatternBrushResource.
    default:
        return kPDNoKey;
    }
    SetColor24(r.color, brush->lbColor);
    auto* object = new (std::nothrow) CPDBrushObject();
    if (!object) {
        return kPDNoKey;
    }
    object->SetRecord(r);
    return AddResource(object, doc, false);
}

DWORD AddPatternBrushResource(const BYTE* packedDib, DWORD bytes, CPDDocument* doc) {
    // The pattern's header may be one of the longer forms, kept as it stood in the record: the
    // bitmap is stored from its 40-byte form, a bit-field bitmap's masks right after it. The
    // copy is aligned wherever the caller's block stands.
    std::vector<BYTE> head;
    DWORD headBytes = 0;
    if (!packedDib || !PDCompactDibHead(packedDib, bytes, &head, &headBytes)) {
        return kPDNoKey;
    }
    // The bitmap is registered first because the brush record holds its key. AddDibResource may
    // change the header it is given; that touches only the copy in head, not the caller's block.
    DWORD bitmapKey = AddDibResource(reinterpret_cast<BITMAPINFOHEADER*>(head.data()), packedDib + headBytes,
                                     bytes - headBytes, doc);
    if (bitmapKey == kPDNoKey) {
        return kPDNoKey;
    }
    PDBrushRecord r;
    r.style = kPDBrushDibPattern;
    r.value = bitmapKey;
    auto* object = new (std::nothrow) CPDBrushObject();
    if (!object) {
        return kPDNoKey;
    }
    object->SetRecord(r);
    return AddResource(object, doc, false);
}

// Checks the bitmap, expands runs, turns top-down rows over, packs the pixels and registers the
// result. The colour table or masks must follow the 40-byte header directly. For a run-coded
// bitmap the caller's header is changed to BI_RGB.
DWORD AddDibResource(BITMAPINFOHEADER* header, const void* bits, DWORD bitsBytes, CPDDocument* doc) {
    if (!header || !bits || !doc || header->biSize != sizeof(BITMAPINFOHEADER)) {
        return kPDNoKey;
    }
    // Sizes the stored 16-bit header cannot hold are refused rather than cut.
    int64_t height = std::llabs(static_cast<int64_t>(header->biHeight));
    // The height was widened before its sign was dropped, so even -2147483648 has a valid
    // magnitude, which is then refused as too large.
    if (header->biWidth <= 0 || header->biWidth > 0xFFFF || height == 0 || height > 0xFFFF) {
        return kPDNoKey;
    }
    std::vector<uint8_t> expanded;
    if (header->biCompression == BI_RLE8 || header->biCompression == BI_RLE4) {
        // A run codes at most 255 pixels in two bytes: a bitmap far larger than its runs can
        // fill is refused before it is expanded.
        const uint64_t most = uint64_t{header->biSizeImage} * kMaxRunPixelsPerByte + kRunSlackPixels;
        // With 1000 bytes of runs the limit is 1000 * 128 + 65536 = 193536 pixels: 400 by 400
        // passes, 500 by 500 does not. The decoders get no buffer length, so biSizeImage has to be
        // held against bitsBytes before they run.
        if (header->biSizeImage > bitsBytes || static_cast<uint64_t>(header->biWidth) * height > most) {
            return kPDNoKey;
        }
        expanded = header->biCompression == BI_RLE8 ? PDDecodeRle8(header, static_cast<const uint8_t*>(bits))
                                                    : PDDecodeRle4(header, static_cast<const uint8_t*>(bits));
        if (expanded.empty()) {
            return kPDNoKey;
        }
        // From here on the bitmap counts as uncompressed. bits now points into expanded, which
        // therefore has to live until the pixels are packed.
        header->biCompression = BI_RGB;
        bits = expanded.data();
        bitsBytes = static_cast<DWORD>(expanded.size());
    }
    // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits and take 16 bytes.
    uint64_t stride = ((static_cast<uint64_t>(header->biBitCount) * static_cast<uint64_t>(header->biWidth) + 31) / 32) * 4;
    // A bit count of 0 would make the stride 0, and any buffer would seem long enough.
    if (header->biBitCount == 0 || stride * static_cast<uint64_t>(height) > bitsBytes) {
        return kPDNoKey;
    }
    // The packer takes bottom-up rows: a top-down bitmap is turned over in a copy, with a
    // copy of its header and colour table that has a positive height.
    const BITMAPINFOHEADER* packHeader = header;
    std::vector<uint8_t> head;
    std::vector<uint8_t> flipped;
    if (header->biHeight < 0) {
        DWORD table = 0;
        if (!ColorTableBytes(*header, &table)) {
            return kPDNoKey;
        }
        head.resize(sizeof(BITMAPINFOHEADER) + table);
        // Reads the table or masks along with the header, so both have to lie in one block.
        std::memcpy(head.data(), header, head.size());
        auto* copy = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
        copy->biSize = sizeof(BITMAPINFOHEADER);
        copy->biHeight = static_cast<LONG>(height);
        flipped.resize(static_cast<size_t>(stride * height));
        // Copies whole rows in reverse order: of three rows, row 0 comes from 2, 1 from 1 and 2
        // from 0.
        for (int64_t row = 0; row < height; ++row) {
            std::memcpy(flipped.data() + row * stride, static_cast<const uint8_t*>(bits) + (height - 1 - row) * stride,
                        static_cast<size_t>(stride));
        }
        // header itself keeps its negative height, and the mask test below still reads the masks
        // behind it.
        packHeader = copy;
        bits = flipped.data();
    }
    PDStoredPixels stored;
    if (header->biBitCount == 32 && !MovedThirtyTwoBitMasks(*header)) {
        // Raw, so that the fourth byte survives; JPEG would lose it. Masks that put the colours
        // elsewhere are read by the packer, as 16-bit ones are.
        if (PDPackDibPixels(header->biWidth, static_cast<int>(height), 32, nullptr, 0,
                            static_cast<const uint8_t*>(bits), static_cast<uint32_t>(stride * height), 0, stored)) {
            // PDPackDibPixels reports failure with a nonzero value, while PDPackDib below reports
            // success with 1.
            return kPDNoKey;
        }
    } else if (PDPackDib(packHeader, bits, 75, stored) != 1) {
        return kPDNoKey;
    }
    PDDibHeader h;
    // The range checks above make these casts exact. The bit count comes from the packed pixels,
    // as the packer may store another depth than the source had.
    h.width = static_cast<WORD>(header->biWidth);
    h.height = static_cast<WORD>(height);
    h.bitCount = stored.bitCount;
    h.packing = stored.packing;
    h.dataSize = static_cast<DWORD>(stored.data.size());
    PDBuffer<BYTE> palette;
    DWORD paletteBytes = 0;
    if (!stored.palette.empty() && stored.bitCount <= 8) {
        // The stored palette always has its full size of three bytes per possible index. A 4-bit
        // bitmap with ten colours brings 30 bytes, and the remaining 18 of the 48 stay zero.
        paletteBytes = (1u << stored.bitCount) * 3;
        palette = AllocArray<BYTE>(paletteBytes);
        if (!palette) {
            return kPDNoKey;
        }
        std::memset(palette.get(), 0, paletteBytes);
        std::memcpy(palette.get(), stored.palette.data(), std::min<size_t>(paletteBytes, stored.palette.size()));
    }
    auto data = AllocArray<BYTE>(stored.data.size());
    // Also taken when the packer produced no bytes, since AllocArray gives null for a size of 0.
    if (!data) {
        return kPDNoKey;
    }
    std::memcpy(data.get(), stored.data.data(), stored.data.size());
    auto* object = new (std::nothrow) CPDDibObject();
    if (!object) {
        return kPDNoKey;
    }
    object->SetHeader(h);
    // Both buffers pass to the object, which is what frees them if the page turns it down.
    object->SetData(palette.release(), paletteBytes, data.release(), h.dataSize);
    return AddResource(object, doc, true);
}

DWORD AddJpegDibResource(const BITMAPINFOHEADER* header, BYTE* jpeg, CPDDocument* doc) {
    // Takes over jpeg before any check, so it is freed on each failure as well. The caller must
    // have allocated it with PDAlloc and must not use it after the call.
    PDBuffer<BYTE> data(jpeg);
    if (!header || !jpeg || !doc || header->biWidth <= 0 || header->biWidth > 0xFFFF || header->biSizeImage == 0) {
        return kPDNoKey;
    }
    int64_t height = std::llabs(static_cast<int64_t>(header->biHeight));
    if (height == 0 || height > 0xFFFF) {
        return kPDNoKey;
    }
    // The JPEG data is stored as it is, without being decoded: size and byte count are taken from
    // the header, so biSizeImage must be the length of the data.
    PDDibHeader h;
    h.width = static_cast<WORD>(header->biWidth);
    h.height = static_cast<WORD>(height);
    h.bitCount = 24;
    h.packing = kPDPackingJpeg;
    h.dataSize = header->biSizeImage;
    auto* object = new (std::nothrow) CPDDibObject();
    if (!object) {
        return kPDNoKey;
    }
    object->SetHeader(h);
    object->SetData(nullptr, 0, data.release(), h.dataSize);
    return AddResource(object, doc, true);
}

namespace {

// rects may be unaligned inside the caller's block.
DWORD AddRegionRects(const void* rects, DWORD count, CPDDocument* doc) {
    // A count of 0 gives null here, so an empty list makes no object.
    auto copy = AllocArray<RECT>(count);
    if (!copy) {
        return kPDNoKey;
    }
    std::memcpy(copy.get(), rects, count * sizeof(RECT));
    auto* object = new (std::nothrow) CPDRegionDataObject();
    if (!object) {
        return kPDNoKey;
    }
    // Lists too long for the 16-bit count are thinned by the region object.
    object->SetRects(copy.release(), count * kPDRegionRectBytes);
    // Read back from the object rather than taken from count, because SetRects may have kept fewer
    // rectangles. It has to follow SetRects for that reason.
    object->SetCount(static_cast<WORD>(object->GetRectBytes() / kPDRegionRectBytes));
    return AddResource(object, doc, false);
}

}  // namespace

DWORD AddRegionDataObject(int left, int top, int right, int bottom, CPDDocument* doc) {
    const RECT r{left, top, right, bottom};
    return AddRegionRects(&r, 1, doc);
}

DWORD AddFillRegionData(const RGNDATA* region, DWORD regionBytes, CPDDocument* doc) {
    // The size test comes first: it covers the read of iType and keeps the subtraction below from
    // wrapping.
    if (!region || regionBytes < sizeof(RGNDATAHEADER) || region->rdh.iType != RDH_RECTANGLES) {
        return kPDNoKey;
    }
    DWORD count = region->rdh.nCount;
    // 80 bytes hold the 32-byte header and 3 rectangles of 16 bytes, so a count of 4 is refused.
    // Dividing the size, rather than multiplying the count, leaves no room for overflow.
    if (count == 0 || count > (regionBytes - sizeof(RGNDATAHEADER)) / sizeof(RECT)) {
        return kPDNoKey;
    }
    return AddRegionRects(region->Buffer, count, doc);
}

// Cuts a window out of an uncompressed bitmap in place. firstRow counts rows as they lie in
// memory, so in a bottom-up bitmap it counts from the lower edge. The sign of newHeight becomes
// that of biHeight and should match the row order. False means that header and bits are unchanged,
// which includes the case where there is nothing to cut.
bool CropDib(BITMAPINFOHEADER* header, BYTE* bits, DWORD bitsBytes, int xOffset, int firstRow, int newWidth,
             int newHeight) {
    if (!header || !bits || header->biCompression == BI_RLE8 || header->biCompression == BI_RLE4) {
        return false;
    }
    const int64_t bpp = header->biBitCount;
    const int64_t oldWidth = header->biWidth;
    const int64_t oldHeight = std::llabs(static_cast<int64_t>(header->biHeight));
    const int64_t rows = std::llabs(static_cast<int64_t>(newHeight));
    if (newWidth >= oldWidth && rows >= oldHeight) {
        return false;
    }
    // Rows are cut at whole bytes only. At 4 bits per pixel an offset of 3 is 12 bits and is
    // refused, while 4 is 16 bits and skips 2 bytes.
    if (bpp <= 0 || (xOffset * bpp) % 8 != 0) {
        return false;
    }
    if (xOffset < 0 || firstRow < 0 || newWidth <= 0 || rows == 0 || xOffset + static_cast<int64_t>(newWidth) > oldWidth ||
        firstRow + rows > oldHeight) {
        return false;
    }
    const int64_t oldStride = ((bpp * oldWidth + 31) / 32) * 4;
    const int64_t newStride = ((bpp * newWidth + 31) / 32) * 4;
    // The range check above has ensured that oldHeight is at least 1, so it must stay ahead of
    // this division.
    if (oldStride > static_cast<int64_t>(bitsBytes) / oldHeight) {
        return false;
    }
    const int64_t skip = xOffset * bpp / 8;
    // A padded new row can reach past the end of the old one. With 8 bits, width 10, offset 5 and
    // new width 5, the new stride is 8 but only 12 - 5 = 7 bytes remain, so 7 are copied and the
    // last padding byte stays zero.
    const int64_t take = std::min(newStride, oldStride - skip);
    // Gathered in a separate buffer, because the new rows overlap the old ones in bits. The result
    // always fits back, as neither the stride nor the row count has grown.
    std::vector<BYTE> cut(static_cast<size_t>(newStride * rows), 0);
    for (int64_t r = 0; r < rows; ++r) {
        std::memcpy(cut.data() + r * newStride, bits + (firstRow + r) * oldStride + skip, static_cast<size_t>(take));
    }
    std::memcpy(bits, cut.data(), cut.size());
    // The header changes last, when nothing can fail any more, so it always describes the bits as
    // they are.
    header->biWidth = newWidth;
    header->biHeight = newHeight;
    header->biSizeImage = static_cast<DWORD>(cut.size());
    return true;
}
