// Auto-shapes as a page draws them: every type the shape dispatcher knows, placed on a page as
// a document holds it (a shape in a composite, plain or with its values and reference size),
// flipped each way, turned, at two sizes and in every fill kind, held against the figures and
// face colours that the shapes' geometry gives, computed here from its numbers.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../../objects/composite_object.h"
#include "../../objects/effect_formats.h"
#include "../../objects/fill_format.h"
#include "../../objects/line_format.h"
#include "../../objects/page_resources.h"
#include "../../objects/shape.h"
#include "../../objects/shape_kinds.h"
#include "../../objects/tests/composite_settings.h"
#include "../../objects/tests/drawing_surface.h"
#include "memory.h"
#include "page.h"
#include "page_shape_pictures.h"

// A namespace of its own: the test files are compiled in batches as one unit.
namespace page_auto_shapes {

using namespace page_shapes;

constexpr int kPageWidth = CPDPage::kRenderWidth;  // one pixel a page unit
constexpr int kPageHeight = 420;
constexpr int kCompositeKind = 4;
constexpr DWORD kFillColour = 0x1E64C8;  // the solid fill of the geometry tables
constexpr DWORD kLineColour = 0x000000;

DWORD Pack(int low, int high) { return DWORD(WORD(SHORT(low))) | (DWORD(WORD(SHORT(high))) << 16); }
LONG Fraction(double f) { return LONG(std::lround(f * 1e7)); }

// One shape as a document holds it.
struct Look {
    BYTE type = 1;
    RECT box{};
    std::vector<LONG> adjust;  // stored values, in units of 1e-7
    bool full = true;          // a full auto-shape, which carries its saved size as reference
    SIZE grownFrom{};          // the saved size of a shape grown since (0: the box's own)
    BYTE flags = 0;
    SHORT rotation = 0;  // tenths of a degree
    DWORD fill = kPDNoKey, line = kPDNoKey, shadow = kPDNoKey;
};

// A document showing the page the tests draw on, as a loaded page is shown: the page that
// pictures are looked up on.
class ShowingDocument : public CPDDocument {
public:
    using CPDDocument::CPDDocument;
    IPDObjectPage* GetCurrentObjectPage() const override { return m_shown; }
    IPDObjectPage* m_shown = nullptr;
};

class PageShapes {
public:
    PageShapes() {
        m_page = m_doc.NewPage();
        m_doc.m_shown = m_page;
        Reset();
    }

    DWORD Add(CPDObject* object) {
        object->SetDocument(&m_doc);
        return static_cast<DWORD>(m_page->AddObject(object, kTestPageKind, false));
    }

    void Reset() {
        m_page->DeleteAllTables();
        m_page->SetSize(kPageWidth, kPageHeight);
        m_picture = kPDNoKey;
    }

    DWORD Solid(DWORD rgb) {
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb)};
        fill->SetRecord(record);
        return Add(fill);
    }
    DWORD Fill(const BYTE (&record)[kPDFillRecordSize], const std::vector<BYTE>& stops = {}) {
        auto* fill = new CPDFillFormat();
        fill->SetRecord(const_cast<BYTE*>(record));
        if (!stops.empty())
            fill->SetStops(stops.data(), int(stops.size() / kPDGradientStopBytes));
        return Add(fill);
    }
    // A line of the width in page units, plain or of the second kind.
    DWORD Line(WORD width, BYTE style = 1, const BYTE* second = nullptr) {
        auto* line = new CPDLineFormat();
        BYTE record[kPDLineRecordSize] = {1, 1, style};
        PDSetU16(record, kPDLineWidth, width);
        if (second)
            record[kPDLineItemsPresent] = 1;
        line->SetRecord(record);
        if (second)
            line->SetSecondItem(second);
        return Add(line);
    }
    DWORD Shadow(BYTE type, int dx, int dy, DWORD rgb) {
        auto* shadow = new CPDShadowFormat();
        BYTE record[kPDShadowRecordSize] = {type};
        record[kPDShadowColor] = BYTE(rgb >> 16);
        record[kPDShadowColor + 1] = BYTE(rgb >> 8);
        record[kPDShadowColor + 2] = BYTE(rgb);
        PDSetU16(record, kPDShadowOffsetX, WORD(dx));
        PDSetU16(record, kPDShadowOffsetY, WORD(dy));
        shadow->SetRecord(record);
        return Add(shadow);
    }
    // A 2 x 1 picture of a red and a blue pixel, whose average is half of each.
    DWORD Picture2x1() {
        if (m_picture != kPDNoKey)
            return m_picture;
        auto* dib = new CPDDibObject();
        PDDibHeader h;
        h.width = 2;
        h.height = 1;
        h.bitCount = 24;
        h.dataSize = 8;
        dib->SetHeader(h);
        auto* bits = static_cast<BYTE*>(PDAlloc(h.dataSize));
        const BYTE row[8] = {0, 0, 255, 255, 0, 0, 0, 0};  // blue, green, red a pixel: red, then blue
        std::memcpy(bits, row, sizeof row);
        dib->SetData(nullptr, 0, bits, h.dataSize);
        m_picture = Add(dib);
        return m_picture;
    }

    CPDShape* Place(const Look& look) {
        CPDShape* shape = nullptr;
        if (look.full) {
            auto* full = new CPDAutoShape();
            const WORD typeAndCount = WORD(look.type | (look.adjust.size() << 8));
            full->SetShapeTypeAndCount(&typeAndCount);
            full->SetAdjustments(look.adjust);
            shape = full;
        } else {
            auto* plain = new CPDPlainAutoShape();
            BYTE type = look.type;
            plain->SetShapeType(&type);
            shape = plain;
        }
        return Compose(shape, look);
    }
    CPDShape* Compose(CPDShape* shape, const Look& look) {
        const int w = look.box.right - look.box.left, h = look.box.bottom - look.box.top;
        const SIZE first = look.grownFrom.cx ? look.grownFrom : SIZE{w, h};
        shape->SetSize(Pack(first.cx, first.cy));
        shape->SetFlags(BYTE(look.flags | (look.shadow != kPDNoKey ? kPDShapeShadowEffect : 0)));
        shape->SetRotation(look.rotation);
        shape->SetFillKey(look.fill);
        shape->SetLineKey(look.line);
        shape->SetEffectKey(look.shadow);
        Add(shape);
        shape->GetFill(m_page);
        shape->GetLine(m_page);
        shape->GetShadow(m_page);
        auto* c = new CPDCompositeObject();
        c->SetDocument(&m_doc);
        CPDCompositePlacement p;
        p.x = SHORT(look.box.left);
        p.y = SHORT(look.box.top);
        p.width = SHORT(w);
        p.height = SHORT(h);
        p.sortKey = 1;
        LinkCompositeSettings(p, m_doc, *m_page, nullptr, nullptr);
        c->SetPlacement(p);
        CPDCompositeChild child{SHORT(look.box.left), SHORT(look.box.top), shape, shape->GetKey()};
        c->AddChild(&child);
        c->SetDocument(&m_doc);
        EXPECT_NE(m_page->AddObject(c, kCompositeKind, false), 0);
        if (look.grownFrom.cx) {
            // Grown since its placement was saved, as its animation leaves it.
            shape->GetSavedSize();
            shape->SetSize(Pack(w, h));
        }
        return shape;
    }

    page_shapes::Picture Render() {
        m_page->RebuildObjectLists();
        DrawingSurface target(kPageWidth, kPageHeight);
        EXPECT_TRUE(m_page->RenderToDib(target.Dc()));
        return {kPageWidth, kPageHeight, target.Pixels()};
    }
    // The page holding only the shape, with a solid fill and, when `lineWidth` is given, a
    // black line.
    page_shapes::Picture Draw(Look look, int lineWidth = 0) {
        Reset();
        look.fill = Solid(kFillColour);
        look.line = lineWidth ? Line(WORD(lineWidth)) : kPDNoKey;
        Place(look);
        return Render();
    }

    TestApp m_app;
    ShowingDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    DWORD m_picture = kPDNoKey;
};

class PageAutoShapes : public ::testing::Test, public PageShapes {};

// Every type the dispatcher draws: the basic shapes, flowchart, block arrows, stars and
// banners, callouts, action buttons, and the extra kinds 224 to 228.
std::vector<int> DispatchedTypes() {
    std::vector<int> types;
    for (int t = 1; t <= 105; ++t)
        types.push_back(t);
    for (int t = 109; t <= 136; ++t)
        types.push_back(t);
    for (int t = 224; t <= 228; ++t)
        types.push_back(t);
    return types;
}

// Types whose figure keeps the proportions it has at the reference size.
bool UsesReferenceSize(int type) {
    return type == 5 || type == 6 || type == 11 || type == 14 || type == 15 || type == 26 || type == 27 ||
           type == 28 || type == 62 || type == 91 || type == 101 || type == 102 || (type >= 125 && type <= 136);
}

// Types whose leaders or figure the flips leave as they are.
bool IgnoresFlips(int type) { return (type >= 109 && type <= 124) || type >= 226; }

// The exceptions to the mirror rule: the left-right-up arrow's own list under a vertical
// flip; the rectangular callout, whose tail base does not mirror.
bool MirrorsUnder(int type, BYTE flags) {
    if (type == 105)
        return false;
    if (type == 40 && (flags & kPDShapeFlipV))
        return false;
    return true;
}

// The values a type is drawn with in the table: its defaults, but for extra kind 226, which
// has none, an anchor across the box's middle.
std::vector<LONG> TableValues(int type) {
    if (type != 226)
        return {};
    return {Fraction(0.1), Fraction(0.5), Fraction(0.9), Fraction(0.5), Fraction(0.2),
            Fraction(0.1), Fraction(0.1), Fraction(0.3), Fraction(0.3)};
}

// Types whose curves are fitted or flattened to a tolerance in pixels, so that their figure
// at another size is alike but not a pixel-exact enlargement.
int SizeTolerance(int type) { return type == 67 || type == 68 || type == 99 || type == 100 ? 120 : 24; }

constexpr int kSide = 100;
constexpr RECT kBox = {600, 100, 600 + kSide, 100 + kSide};

std::string TypeName(const ::testing::TestParamInfo<int>& info) { return "type" + std::to_string(info.param); }

class EveryType : public ::testing::TestWithParam<int>, public PageShapes {};

// Flipped each way, the figure (fill, faces and outline) is the unflipped one mirrored
// about the shape's middle; leaders that flips leave alone are the same picture.
TEST_P(EveryType, FlipsMirrorTheFigure) {
    const int type = GetParam();
    Look look;
    look.type = BYTE(type);
    look.box = kBox;
    look.adjust = TableValues(type);
    const page_shapes::Picture plain = Draw(look, 1);
    ASSERT_GT(plain.CountNot(kWhite, Grown(kBox, kSide)), 0) << "the shape is drawn";
    const RECT area = Grown(kBox, kSide);
    const LONG sumX = kBox.left + kBox.right - 1, sumY = kBox.top + kBox.bottom - 1;
    struct Flip {
        BYTE flags;
        const char* name;
    } flips[] = {{kPDShapeFlipH, "flipH"}, {kPDShapeFlipV, "flipV"}, {kPDShapeFlipH | kPDShapeFlipV, "both"}};
    for (const Flip& f : flips) {
        SCOPED_TRACE(f.name);
        if (!MirrorsUnder(type, f.flags))
            continue;
        look.flags = f.flags;
        const page_shapes::Picture flipped = Draw(look, 1);
        const bool h = f.flags & kPDShapeFlipH, v = f.flags & kPDShapeFlipV;
        const page_shapes::Picture expected =
            IgnoresFlips(type) ? plain : Mapped(plain, area, [&](int x, int y) {
                return POINT{h ? sumX - x : x, v ? sumY - y : y};
            });
        EXPECT_LE(Unmatched(flipped, expected, area), 12);
    }
}

// Turned a quarter, the figure is the unturned one turned about the shape's centre.
TEST_P(EveryType, AQuarterTurnTurnsTheFigureAboutTheCentre) {
    Look look;
    look.type = BYTE(GetParam());
    look.box = kBox;
    look.adjust = TableValues(GetParam());
    const page_shapes::Picture upright = Draw(look, 1);
    look.rotation = 900;
    const page_shapes::Picture turned = Draw(look, 1);
    const LONG cx = kBox.left + kSide / 2, cy = kBox.top + kSide / 2;
    const RECT area = Grown(kBox, kSide);
    // Turned clockwise on the page: the pixel at (x, y) shows what stood at
    // (cx + (y - cy), cy - (x - cx)).
    const page_shapes::Picture expected =
        Mapped(upright, area, [&](int x, int y) { return POINT{cx + (y - cy), cy - (x - cx)}; });
    EXPECT_LE(Unmatched(turned, expected, area), 12);
}

// At twice the size the filled figure is the figure at the first size enlarged.
TEST_P(EveryType, TwiceTheSizeIsTheFigureEnlarged) {
    Look look;
    look.type = BYTE(GetParam());
    look.box = kBox;
    look.adjust = TableValues(GetParam());
    const page_shapes::Picture small = Draw(look);
    look.box = {kBox.left, kBox.top, kBox.left + 2 * kSide, kBox.top + 2 * kSide};
    const page_shapes::Picture big = Draw(look);
    const RECT area = Grown(look.box, kSide);
    const page_shapes::Picture expected = Mapped(small, area, [&](int x, int y) {
        return POINT{kBox.left + int(std::floor((x - kBox.left) / 2.0)), kBox.top + int(std::floor((y - kBox.top) / 2.0))};
    });
    EXPECT_LE(Unmatched(big, expected, area), SizeTolerance(GetParam()));
}

// A shape grown to twice its width since its placement was saved: the types measured at the
// reference size draw their figure at that size stretched with the shape; every other type
// draws as if it had no reference size at all.
TEST_P(EveryType, AReferenceSizeStretchesOnlyTheTypesMeasuredThere) {
    const int type = GetParam();
    Look look;
    look.type = BYTE(type);
    look.box = {kBox.left, kBox.top, kBox.left + 2 * kSide, kBox.bottom};
    look.adjust = TableValues(type);
    look.grownFrom = {kSide, kSide};
    const page_shapes::Picture grown = Draw(look);
    const RECT area = Grown(look.box, kSide);
    if (UsesReferenceSize(type)) {
        Look atReference = look;
        atReference.box = kBox;
        atReference.grownFrom = {};
        const page_shapes::Picture source = Draw(atReference);
        const page_shapes::Picture expected = Mapped(source, area, [&](int x, int y) {
            return POINT{kBox.left + int(std::floor((x - kBox.left) / 2.0)), y};
        });
        EXPECT_LE(Unmatched(grown, expected, area), 24);
    } else {
        Look plain = look;
        plain.grownFrom = {};
        plain.full = !plain.adjust.empty();
        EXPECT_EQ(Unmatched(grown, Draw(plain), area, 0), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(PageAutoShapes, EveryType, ::testing::ValuesIn(DispatchedTypes()), TypeName);

// ---- Polygons whose corners follow from the box, computed here ----

struct PointF {
    double x, y;
};
using Polygon = std::vector<PointF>;

// Half away from zero.
double Rnd(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// The corners of the basic and flowchart polygons, unflipped, in page pixels; with a
// reference size (rw, rh) the octagon and plus sign keep the corner cut they have there.
Polygon BasicOutline(int type, RECT r, double a0, const SIZE* reference) {
    const double L = r.left, T = r.top, R = r.right, B = r.bottom, W = R - L, H = B - T;
    const double cx = L + std::floor(W / 2), cy = T + std::floor(H / 2);
    auto x = [&](double f) { return Rnd(L + f * W); };
    auto y = [&](double f) { return Rnd(T + f * H); };
    double dx = std::min(W, H) * a0, dy = dx;
    if (reference) {
        const double k = Rnd(std::min(reference->cx, reference->cy) * a0);
        dx = k * W / reference->cx;
        dy = k * H / reference->cy;
    }
    switch (type) {
    case 1: return {{L, T}, {L, B}, {R, B}, {R, T}};
    case 2: return {{x(a0), T}, {R, T}, {x(1 - a0), B}, {L, B}};
    case 3: return {{L, T}, {R, T}, {x(1 - a0), B}, {x(a0), B}};
    case 4: return {{cx, T}, {L, cy}, {cx, B}, {R, cy}};
    case 6:
        return {{L + dx, T}, {R - dx, T}, {R, T + dy}, {R, B - dy}, {R - dx, B}, {L + dx, B}, {L, B - dy}, {L, T + dy}};
    case 7: return {{x(a0), T}, {R, B}, {L, B}};
    case 8: return {{L, T}, {L, B}, {R, B}};
    case 10: return {{x(a0), T}, {x(1 - a0), T}, {R, cy}, {x(1 - a0), B}, {x(a0), B}, {L, cy}};
    case 11:
        return {{L + dx, T},     {R - dx, T},     {R - dx, T + dy}, {R, T + dy}, {R, B - dy},     {R - dx, B - dy},
                {R - dx, B},     {L + dx, B},     {L + dx, B - dy}, {L, B - dy}, {L, T + dy},     {L + dx, T + dy}};
    case 12: return {{cx, T}, {R, y(0.382)}, {L + 1.618 * std::floor(W / 2), B}, {L + 0.382 * std::floor(W / 2), B}, {L, y(0.382)}};
    case 63: return {{cx, T}, {R, cy}, {cx, B}, {L, cy}};
    case 64: return {{x(0.2), T}, {R, T}, {x(0.8), B}, {L, B}};
    case 70: return {{x(0.2), T}, {x(0.8), T}, {R, cy}, {x(0.8), B}, {x(0.2), B}, {L, cy}};
    case 71: return {{L, y(0.2)}, {R, T}, {R, B}, {L, B}};
    case 72: return {{L, T}, {R, T}, {x(0.8), B}, {x(0.2), B}};
    case 74: return {{L, T}, {R, T}, {R, y(0.8)}, {cx, B}, {L, y(0.8)}};
    case 75: return {{x(0.2), T}, {R, T}, {R, B}, {L, B}, {L, y(0.2)}};
    case 79: return {{L, T}, {R, T}, {cx, cy}, {R, B}, {L, B}, {cx, cy}};
    case 81: return {{cx, T}, {R, B}, {L, B}};
    case 82: return {{L, T}, {R, T}, {cx, B}};
    default: return {};
    }
}

// Mirrored by the flips about the box, then turned clockwise on the page about the centre.
Polygon Placed(Polygon poly, RECT r, BYTE flags, double radians, PointF centre) {
    for (PointF& p : poly) {
        if (flags & kPDShapeFlipH)
            p.x = r.left + r.right - p.x;
        if (flags & kPDShapeFlipV)
            p.y = r.top + r.bottom - p.y;
        const double dx = p.x - centre.x, dy = p.y - centre.y;
        p = {centre.x + std::cos(radians) * dx - std::sin(radians) * dy,
             centre.y + std::sin(radians) * dx + std::cos(radians) * dy};
    }
    return poly;
}

bool InsideAlternate(const Polygon& poly, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const PointF a = poly[i], b = poly[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

double DistanceToEdges(const Polygon& poly, double x, double y) {
    double best = 1e9;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const PointF a = poly[j], b = poly[i];
        const double vx = b.x - a.x, vy = b.y - a.y, len2 = vx * vx + vy * vy;
        const double t = len2 > 0 ? std::clamp(((x - a.x) * vx + (y - a.y) * vy) / len2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(x - (a.x + t * vx), y - (a.y + t * vy)));
    }
    return best;
}

struct PolygonCase {
    int type;
    double a0;  // stored as the first value; 0 for the types that read none
};

// Every pixel more than 2.5 pixels from the expected outline is filled inside it and white
// outside; every edge's middle carries the line.
void ExpectPolygon(const page_shapes::Picture& picture, const Polygon& poly, const RECT& area, DWORD fill,
                   bool line) {
    int wrongInside = 0, wrongOutside = 0, bareEdges = 0;
    for (int y = area.top; y < area.bottom; y += 2)
        for (int x = area.left; x < area.right; x += 2) {
            const double px = x + 0.5, py = y + 0.5;
            if (DistanceToEdges(poly, px, py) <= 2.5)
                continue;
            const DWORD c = picture.At(x, y);
            if (InsideAlternate(poly, px, py))
                wrongInside += c != fill;
            else
                wrongOutside += c != kWhite;
        }
    for (size_t i = 0, j = poly.size() - 1; line && i < poly.size(); j = i++) {
        const double mx = (poly[i].x + poly[j].x) / 2, my = (poly[i].y + poly[j].y) / 2;
        bool stroked = false;
        for (int dy = -1; dy <= 1 && !stroked; ++dy)
            for (int dx = -1; dx <= 1 && !stroked; ++dx)
                stroked = picture.At(int(std::floor(mx)) + dx, int(std::floor(my)) + dy) == kLineColour;
        bareEdges += !stroked;
    }
    EXPECT_EQ(wrongInside, 0);
    EXPECT_EQ(wrongOutside, 0);
    EXPECT_EQ(bareEdges, 0);
}

const PolygonCase kPolygonCases[] = {{1, 0},  {2, 0.3}, {3, 0.2}, {4, 0},  {6, 0.25}, {7, 0.35}, {8, 0},
                                     {10, 0.3}, {11, 0.3}, {12, 0}, {63, 0}, {64, 0},  {70, 0},   {71, 0},
                                     {72, 0},  {74, 0},  {75, 0},  {79, 0}, {81, 0},  {82, 0}};

class BasicPolygons : public ::testing::TestWithParam<PolygonCase>, public PageShapes {};

void PrintTo(const PolygonCase& c, std::ostream* out) { *out << "type " << c.type; }

// Filled and outlined where their corners put them: flipped each way, turned by 30 degrees
// and at two sizes.
TEST_P(BasicPolygons, FollowTheirCorners) {
    const PolygonCase& c = GetParam();
    struct Variant {
        RECT box;
        BYTE flags;
        SHORT turn;
    } variants[] = {
        {{300, 100, 480, 220}, 0, 0},
        {{300, 100, 480, 220}, kPDShapeFlipH, 0},
        {{300, 100, 480, 220}, kPDShapeFlipV, 0},
        {{300, 100, 480, 220}, kPDShapeFlipH | kPDShapeFlipV, 300},
        {{900, 60, 1100, 360}, 0, 300},
        {{900, 60, 1100, 360}, kPDShapeFlipH, 0},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(testing::Message() << "box " << v.box.left << " flips " << int(v.flags) << " turn " << v.turn);
        Look look;
        look.type = BYTE(c.type);
        look.box = v.box;
        look.flags = v.flags;
        look.rotation = v.turn;
        if (c.a0 != 0)
            look.adjust = {Fraction(c.a0)};
        const page_shapes::Picture picture = Draw(look, 1);
        // The centre the shape turns about: its position plus half its size.
        const PointF centre{double(v.box.left + (v.box.right - v.box.left) / 2),
                            double(v.box.top + (v.box.bottom - v.box.top) / 2)};
        const double radians = float(v.turn * 0.00174533);
        const SIZE own{v.box.right - v.box.left, v.box.bottom - v.box.top};
        const Polygon poly = Placed(BasicOutline(c.type, v.box, float(c.a0), &own), v.box, v.flags, radians, centre);
        ExpectPolygon(picture, poly, Grown(v.box, 40), kFillColour, true);
    }
}

INSTANTIATE_TEST_SUITE_P(PageAutoShapes, BasicPolygons, ::testing::ValuesIn(kPolygonCases),
                         [](const ::testing::TestParamInfo<PolygonCase>& info) {
                             return "type" + std::to_string(info.param.type);
                         });

TEST_F(PageAutoShapes, OctagonAndPlusKeepTheCornerCutOfTheirReferenceSize) {
    // Grown from 100 x 100 to 300 x 100: the cut of 25 at the reference becomes 75 across
    // and stays 25 down.
    for (int type : {6, 11}) {
        SCOPED_TRACE(type);
        Look look;
        look.type = BYTE(type);
        look.box = {400, 200, 700, 300};
        look.adjust = {Fraction(0.25)};
        look.grownFrom = {100, 100};
        const SIZE reference{100, 100};
        ExpectPolygon(Draw(look, 1), BasicOutline(type, look.box, 0.25, &reference), Grown(look.box, 30),
                      kFillColour, true);
    }
}


// ---- Face colours in every fill kind ----

// A fill of one kind and the colour that stands for it when faces are lit or shaded: the
// solid colour; the foreground of a pattern; a gradient's first colour or its preset's
// colour; a texture's average; white for pictures; the background of a transparent picture;
// the first stop of a stop gradient.
struct FillKind {
    const char* name;
    BYTE kind;
    DWORD colour;  // 0xRRGGBB
};

const FillKind kFillKinds[] = {
    {"solid", kPDFillSolid, 0x1E64C8},
    {"pattern", kPDFillPattern, 0xC82828},
    {"gradient", kPDFillGradient, 0x28A046},
    {"preset gradient", kPDFillGradient, 0x6BA6FF},  // preset 4, stored as 0xFFA66B
    {"texture", kPDFillTexture, 0x7F007F},           // red and blue, averaged
    {"picture", kPDFillPicture, 0xFFFFFF},
    {"shaded", kPDFillShaded, 0x3C5A78},
    {"transparent picture", kPDFillTransparentPicture, 0x46505A},
    {"transparent pattern", kPDFillTransparentPattern, 0x148C3C},
    {"adjusted picture", kPDFillAdjustedPicture, 0xFFFFFF},
    {"stop gradient", kPDFillStopGradient, 0x961EC8},
    {"image", kPDFillImage, 0xFFFFFF},
};

void PrintTo(const FillKind& f, std::ostream* out) { *out << f.name; }

void PutRgb(BYTE* at, DWORD rgb) {
    at[0] = BYTE(rgb >> 16);
    at[1] = BYTE(rgb >> 8);
    at[2] = BYTE(rgb);
}

class FaceColours : public ::testing::TestWithParam<FillKind>, public PageShapes {
protected:
    DWORD AddFill(const FillKind& f) {
        BYTE r[kPDFillRecordSize] = {f.kind};
        std::vector<BYTE> stops;
        const bool preset = std::string(f.name) == "preset gradient";
        switch (f.kind) {
        case kPDFillSolid: PutRgb(r + 4, f.colour); break;
        case kPDFillPattern:
            r[4] = 5;
            PutRgb(r + 5, f.colour);
            PutRgb(r + 8, 0xFFFFFF);
            break;
        case kPDFillGradient:
            r[4] = preset ? 3 : 1;  // a preset, or one colour
            r[5] = 1;
            r[6] = 1;
            if (preset)
                r[7] = 4;
            else
                PutRgb(r + 7, f.colour), r[10] = 50;
            break;
        case kPDFillShaded:
            r[4] = 2;  // two colours
            r[5] = 1;
            r[6] = 1;
            PutRgb(r + 8, f.colour);
            PutRgb(r + 11, 0xC8C8C8);
            break;
        case kPDFillTransparentPattern:
            r[4] = 5;
            PutRgb(r + 5, f.colour);
            PutRgb(r + 8, 0xFFFFFF);
            r[12] = 2;
            break;
        case kPDFillTexture:
        case kPDFillPicture:
            PDSetU32(r, 4, Picture2x1());
            break;
        case kPDFillTransparentPicture:
            PDSetU32(r, 4, Picture2x1());
            PutRgb(r + 8, f.colour);
            break;
        case kPDFillAdjustedPicture:
        case kPDFillImage:
            PDSetU32(r, 8, Picture2x1());
            break;
        case kPDFillStopGradient: {
            r[4] = 2;
            r[5] = 1;
            r[6] = 1;
            const BYTE two[2 * kPDGradientStopBytes] = {BYTE(f.colour >> 16), BYTE(f.colour >> 8), BYTE(f.colour), 0, 0,
                                                        200, 200, 200, 0, 100};
            PDSetU16(r, kPDFillStopCount, 2);
            stops.assign(two, two + sizeof two);
            break;
        }
        default: break;
        }
        return Fill(r, stops);
    }
};

// The faces of the cube, the bevel, the can and the back button's triangle, at the levels
// their shapes give them, in the colour that stands for each kind of fill.
TEST_P(FaceColours, FacesAreTheFillsColourLitOrShaded) {
    const FillKind& f = GetParam();
    struct Face {
        const char* name;
        int x, y;  // from the box's top left corner, in a box of 200 x 200
        int level;
    };
    struct ShapeFaces {
        BYTE type;
        double a0;
        std::vector<Face> faces;
    } shapes[] = {
        // Depth 50: the top face above the front, the side face at the right.
        {14, 0.25, {{"cube top", 100, 25, 3}, {"cube side", 175, 100, -3}}},
        // Bevel 25: left 5, bottom -3, right -5, top 3.
        {15, 0.125, {{"bevel left", 12, 100, 5}, {"bevel bottom", 100, 187, -3}, {"bevel right", 187, 100, -5},
                     {"bevel top", 100, 12, 3}}},
        // The top ellipse, 50 high.
        {13, 0.25, {{"can top", 100, 25, 3}}},
        // Inset 25, mark 150: the triangle's middle 18 right of the centre, at 60 %.
        {129, 0.125, {{"back triangle", 118, 100, -5}}},
    };
    for (const ShapeFaces& s : shapes) {
        Reset();
        Look look;
        look.type = s.type;
        look.box = {400, 150, 600, 350};
        look.adjust = {Fraction(s.a0)};
        look.fill = AddFill(f);
        Place(look);
        const page_shapes::Picture picture = Render();
        for (const Face& face : s.faces) {
            SCOPED_TRACE(face.name);
            EXPECT_EQ(picture.At(look.box.left + face.x, look.box.top + face.y), Shaded(f.colour, face.level));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PageAutoShapes, FaceColours, ::testing::ValuesIn(kFillKinds),
                         [](const ::testing::TestParamInfo<FillKind>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

// A shape without a fill, or with the fill that draws nothing, shows no faces at all.
TEST_F(PageAutoShapes, FacesNeedAFill) {
    for (BYTE background : {BYTE(0), BYTE(5)}) {
        Reset();
        Look look;
        look.type = 14;
        look.box = {400, 150, 600, 350};
        look.adjust = {Fraction(0.25)};
        if (background) {
            BYTE r[kPDFillRecordSize] = {background};
            look.fill = Fill(r);
        }
        Place(look);
        EXPECT_EQ(Render().CountNot(kWhite, Grown(look.box, 20)), 0);
    }
}

// The double shadows of a shape take shades of the fill's colour: a texture's average.
TEST_F(PageAutoShapes, DoubleShadowsOfATextureTakeItsAverageColour) {
    BYTE r[kPDFillRecordSize] = {kPDFillTexture};
    PDSetU32(r, 4, Picture2x1());
    Look look;
    look.type = 1;
    look.box = {400, 150, 600, 350};
    look.fill = Fill(r);
    look.shadow = Shadow(17, 10, 10, 0x808080);
    Place(look);
    const page_shapes::Picture picture = Render();
    // Type 17 casts its first copy 10 down and right at the fill's colour darkened
    // (lightness x (1 - 80/255)), its second 10 up and left lightened.
    const DWORD far = picture.At(look.box.right + 5, look.box.bottom + 5);
    EXPECT_TRUE(Near(far, LightnessScaled(0x7F007F, 1 - 80.0 / 255), 2)) << std::hex << far;
}

// ---- Shapes a user saw drawn wrongly ----

// The no symbol is a ring with a bar along the diagonal from the top left (or, with one
// flip, the top right): the hole beside the bar shows the page.
TEST_F(PageAutoShapes, NoSymbolShowsItsBar) {
    const RECT box = {400, 150, 640, 390};
    const int cx = 520, cy = 270, q = 40;  // a quarter of the way along the other diagonal
    for (BYTE flags : {BYTE(0), kPDShapeFlipH, kPDShapeFlipV, BYTE(kPDShapeFlipH | kPDShapeFlipV)}) {
        SCOPED_TRACE(int(flags));
        Look look;
        look.type = 19;
        look.box = box;
        look.adjust = {Fraction(0.125)};
        look.flags = flags;
        const page_shapes::Picture picture = Draw(look, 1);
        // The bar runs from the top left down to the right unless one flip turns it to run
        // from the top right; the holes lie on the other diagonal.
        const bool oneFlip = (flags == kPDShapeFlipH) || (flags == kPDShapeFlipV);
        const int down = oneFlip ? -1 : 1;
        EXPECT_EQ(picture.At(cx, cy), kFillColour) << "the bar crosses the middle";
        EXPECT_EQ(picture.At(cx + q, cy + down * q), kFillColour) << "along its diagonal";
        EXPECT_EQ(picture.At(cx - q, cy - down * q), kFillColour);
        EXPECT_EQ(picture.At(cx + q, cy - down * q), kWhite) << "the holes beside it";
        EXPECT_EQ(picture.At(cx - q, cy + down * q), kWhite);
        EXPECT_EQ(picture.At(box.left + 10, cy), kFillColour) << "the ring";
    }
}

// Flipped upside down, the smiley frowns along the short arc between the mouth's corners:
// a0 = 0.82 on a 240 box gives the corners at y 0.709 of the height, turned to 0.291, and
// the arc's far point at 0.82, turned to 0.18.
TEST_F(PageAutoShapes, AFlippedSmileyFrownsTheShortWay) {
    const RECT box = {400, 120, 640, 360};
    const int H = 240;
    Look look;
    look.type = 17;
    look.box = box;
    look.adjust = {Fraction(0.82)};
    look.flags = kPDShapeFlipV;
    const page_shapes::Picture picture = Draw(look, 1);
    const int mid = box.top + H / 2;
    const int corner = 2 * mid - int(Rnd(box.top + (1.529166 - 0.82) * H));
    const int far = 2 * mid - int(Rnd(mid + H * (0.82 - 0.5)));
    // Between the eyes the mouth is drawn near its far point, nowhere lower.
    const RECT between = {box.left + 101, far - 3, box.left + 139, box.top + int(0.95 * H)};
    int low = 0, near = 0;
    for (int y = between.top; y < between.bottom; ++y)
        for (int x = between.left; x < between.right; ++x)
            if (picture.At(x, y) == kLineColour)
                (y <= far + 3 ? near : low) += 1;
    EXPECT_GT(near, 20);
    EXPECT_EQ(low, 0);
    // Its corners are drawn.
    EXPECT_GT(picture.Count(kLineColour, {box.left + 55, corner - 3, box.left + 65, corner + 4}), 0);
    EXPECT_GT(picture.Count(kLineColour, {box.left + 175, corner - 3, box.left + 185, corner + 4}), 0);
}

// A run of one colour along a row, from a column on.
int RunFrom(const page_shapes::Picture& picture, int x, int y, DWORD colour) {
    int n = 0;
    while (picture.At(x + n, y) == colour)
        ++n;
    return n;
}

// Bevels and action buttons measured at a reference size of 100 x 100 and drawn at 200 x 200:
// the bevel 0.125 x 100 = 13 there is 26 here; the back button's mark, 100 - 2 x 13 = 74 at
// the reference, is 148 here, its triangle 2 x 0.3578 x 148 = 106 across.
TEST_F(PageAutoShapes, AReferenceSizeScalesBevelsAndMarksOnce) {
    const DWORD colour = 0x808080;
    for (BYTE type : {BYTE(15), BYTE(129)}) {
        SCOPED_TRACE(int(type));
        Reset();
        Look look;
        look.type = type;
        look.box = {400, 150, 600, 350};
        look.adjust = {Fraction(0.125)};
        look.grownFrom = {100, 100};
        look.fill = Solid(colour);
        Place(look);
        const page_shapes::Picture picture = Render();
        const int y = 250;
        EXPECT_EQ(RunFrom(picture, 400, y, Shaded(colour, 5)), 26) << "the left bevel";
        if (type == 129) {
            int left = 400;
            while (left < 600 && picture.At(left, y) != Shaded(colour, -5))
                ++left;
            const int across = RunFrom(picture, left, y, Shaded(colour, -5));
            EXPECT_NEAR(across, 106, 2) << "the triangle";
        }
    }
}

// Arrowhead style 11 of a line of the second kind: two triangles len x len, the second moved
// back 0.7 x len with each moved x truncated. A 21 long head ending at x 600 has its first
// back at 579 and its second at trunc(579 - 14.7) = 564.
TEST_F(PageAutoShapes, TheDoubleArrowheadsSecondTriangleStandsWhereItsMovedCornersTruncate) {
    BYTE second[kPDLineSecondItemSize] = {};
    second[9] = 11;                  // end style
    PDSetU16(second, 12, WORD(21));  // end length
    auto* shape = new CPDLineShape();
    const BYTE record[4] = {201, 0, 2, 0};
    shape->SetLineRecord(record);
    shape->SetPoints({{200, 300}, {600, 300}});
    Look look;
    look.box = {200, 290, 600, 310};
    look.line = Line(3, 6, second);
    Compose(shape, look);
    const page_shapes::Picture picture = Render();
    // A row 8 above the axis crosses both triangles near their backs.
    int first = 0;
    while (first < kPageWidth && picture.At(first, 292) != kLineColour)
        ++first;
    EXPECT_EQ(first, 564);
    EXPECT_EQ(picture.At(563, 292), kWhite);
}

// The triangle (fold) area of a folded corner: the flap lies over the note, inside the body,
// in the note's colour darkened (level -3); the cut-off corner shows the page.
struct FoldCase {
    const char* name;
    DWORD level;
    double a0;
};

TEST_F(PageAutoShapes, AFoldedCornerFoldsItsFlapOverTheNote) {
    const DWORD colour = 0xF0DC28;
    const RECT box = {400, 100, 700, 350};  // 300 x 250
    const int w = 300, h = 250;
    // Newer documents: the fold g = a0 x min(w, h) from the corner, the flap's tip 0.8 g in
    // from the corner both ways. Older ones measure the cut from the other side, per axis.
    const FoldCase cases[] = {{"newer", 100, 0.2}, {"older", 0, 0.8}};
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        m_doc.GetFileHeader()->m_level = c.level;
        Look look;
        look.type = 16;
        look.box = box;
        look.adjust = {Fraction(c.a0)};
        look.fill = Solid(colour);
        Place(look);
        const page_shapes::Picture picture = Render();
        const double gx = c.level ? c.a0 * std::min(w, h) : (1 - c.a0) * w;
        const double gy = c.level ? gx : (1 - c.a0) * h;
        const double R = box.right, B = box.bottom;
        // The corner beyond the cut shows the page.
        EXPECT_EQ(picture.At(int(R - gx / 5), int(B - gy / 5)), kWhite);
        // The flap: every pixel well inside the triangle of the two cut points and the tip
        // is the darker shade, and the flap covers most of that triangle.
        const Polygon flap = {{R - gx, B}, {R - 0.8 * gx, B - 0.8 * gy}, {R, B - gy}};
        int inside = 0, shaded = 0;
        for (int y = int(B - gy); y < int(B); ++y)
            for (int x = int(R - gx); x < int(R); ++x)
                if (InsideAlternate(flap, x + 0.5, y + 0.5) && DistanceToEdges(flap, x + 0.5, y + 0.5) > 2) {
                    ++inside;
                    shaded += picture.At(x, y) == Shaded(colour, -3);
                }
        ASSERT_GT(inside, 100);
        EXPECT_EQ(shaded, inside);
        // And nothing of the darker shade lies outside the body.
        int outside = 0;
        for (int y = int(B - gy); y < int(B); ++y)
            for (int x = int(R - gx); x < int(R); ++x)
                outside += (x - (R - gx)) / gx + (y - (B - gy)) / gy > 1.05 && picture.At(x, y) == Shaded(colour, -3);
        EXPECT_EQ(outside, 0);
    }
}

// Extra kind 226 strokes its pairs of points within the shape's box, wherever it stands.
TEST_F(PageAutoShapes, ExtraKind226StandsOnItsShape) {
    Look look;
    look.type = 226;
    look.box = {800, 200, 1000, 400};
    look.adjust = {Fraction(0.1), Fraction(0.5), Fraction(0.9), Fraction(0.5), Fraction(0.2),
                   Fraction(0.1), Fraction(0.1), Fraction(0.3), Fraction(0.3)};
    const page_shapes::Picture picture = Draw(look, 2);
    const int all = picture.CountNot(kWhite, {0, 0, kPageWidth, kPageHeight});
    // The anchor from (0.1, 0.5) to (0.9, 0.5) of the box: a line across its middle.
    EXPECT_GT(all, 100);
    EXPECT_EQ(picture.CountNot(kWhite, Grown(look.box, 10)), all);
    EXPECT_EQ(picture.At(900, 300), kLineColour);
}

// A texture fill's picture is a resource of the page the shape stands on: a page drawn while
// the document shows another or none (printed, or rendered for the page list) takes it from
// its own objects, tiled in the picture's red and blue, not from the page shown.
TEST_F(PageAutoShapes, ATextureComesFromThePageDrawnNotThePageShown) {
    m_doc.m_shown = nullptr;  // the document shows another page, or none yet
    BYTE record[kPDFillRecordSize] = {kPDFillTexture};
    PDSetU32(record, 4, Picture2x1());
    Look look;
    look.box = {100, 100, 200, 160};
    look.fill = Fill(record);
    Place(look);
    const page_shapes::Picture picture = Render();
    m_doc.m_shown = m_page;
    const RECT inside = {look.box.left + 1, look.box.top + 1, look.box.right - 1, look.box.bottom - 1};
    const int area = (inside.right - inside.left) * (inside.bottom - inside.top);
    const int red = picture.Count(0xFF0000, inside), blue = picture.Count(0x0000FF, inside);
    EXPECT_EQ(red + blue, area);
    // The picture's two pixels side by side, repeated across: as many red columns as blue.
    EXPECT_NEAR(red, area / 2, inside.bottom - inside.top);
}

// A curved ribbon whose middle is wider than its curve (a0 past 0.3748) is still drawn.
TEST_F(PageAutoShapes, ACurvedRibbonWithAWideMiddleIsDrawn) {
    for (BYTE type : {BYTE(99), BYTE(100)}) {
        SCOPED_TRACE(int(type));
        Look look;
        look.type = type;
        look.box = {400, 150, 800, 390};
        look.adjust = {Fraction(0.45), Fraction(type == 99 ? 0.75 : 0.25), Fraction(type == 99 ? 0.125 : 0.875)};
        const page_shapes::Picture picture = Draw(look, 1);
        EXPECT_GT(picture.Count(kFillColour, look.box), 10000);
    }
}

// The outer shadow of a cropped picture fill is the cropped picture's shadow: a picture with
// half its width cropped away on the left casts a shadow under its right half only.
TEST_F(PageAutoShapes, ACroppedPicturesShadowIsCroppedAsThePicture) {
    constexpr DWORD kShadowColour = 0x20A020;
    BYTE fill[kPDFillRecordSize] = {kPDFillImage};
    PDSetU32(fill, 8, Picture2x1());
    fill[19] = 50;  // left crop, percent
    BYTE shadow[kPDShadowRecordSize] = {1};
    shadow[14] = 1;    // an effect shadow
    shadow[15] = '0';  // outside, behind the fill
    shadow[16] = 4;    // scaled about the centre
    PDSetU16(shadow, 18, 30);   // 30 units away
    PDSetU16(shadow, 20, 900);  // straight down
    PDSetU16(shadow, 22, 100);
    PDSetU16(shadow, 24, 100);
    PutRgb(shadow + 31, kShadowColour);
    auto* format = new CPDShadowFormat();
    format->SetRecord(shadow);
    Look look;
    look.type = 1;
    look.box = {400, 100, 600, 200};
    look.fill = Fill(fill);
    look.shadow = Add(format);
    Place(look);
    const page_shapes::Picture picture = Render();
    EXPECT_EQ(picture.At(550, 215), kShadowColour) << "under the right half";
    EXPECT_EQ(picture.At(450, 215), kWhite) << "not under the cropped half";
}

// Compound lines round a rectangle, as a page draws them: a black line 30 units (pixels) wide
// whose outline runs down the rectangle's left side first. The line's bands lie across it at
// the width times its fractions (double: 1/3 and 2/3; thick-thin: 0.6 and 0.8), from the left
// of that way (inside the rectangle) to its right, centred on the outline.
struct CompoundCase {
    const char* name;
    BYTE compound, dash, transparency;  // the record's styles; transparency in percent
    std::vector<float> fractions;       // where the bands begin and end across the line
    std::vector<int> dashRows;          // rows down the left side that cross the line's bands
    std::vector<int> gapRows;           // rows where the line has a gap between dashes
};

constexpr RECT kOutlined = {200, 60, 1000, 360};
constexpr int kCompoundWidth = 30;

// Where a point `across` units from the line's left edge lies among the bands that
// `fractions` of `width` begin and end: within a unit of a band's edge (left unchecked), or
// inside a band.
struct BandSpot {
    bool nearEdge = false;
    bool inBand = false;
};

BandSpot SpotAcross(double across, const std::vector<float>& fractions, int width) {
    BandSpot spot;
    for (size_t i = 0; i < fractions.size(); ++i) {
        spot.nearEdge = spot.nearEdge || std::abs(across - fractions[i] * width) < 1;
        if (i % 2 == 0 && i + 1 < fractions.size())
            spot.inBand = spot.inBand || (across > fractions[i] * width && across < fractions[i + 1] * width);
    }
    return spot;
}

const CompoundCase kCompoundCases[] = {
    {"closedDouble", 2, 1, 0, {0, 1.0f / 3, 2.0f / 3, 1}, {210}, {}},
    {"halfTransparentThickThin", 4, 1, 50, {0, 0.6f, 0.8f, 1}, {210}, {}},
    // Dashes of 4 widths and gaps of 3 from the top left corner: 120 down, 90 off, 120 on.
    {"dashedDouble", 2, 4, 0, {0, 1.0f / 3, 2.0f / 3, 1}, {60 + 60, 60 + 255}, {60 + 165}},
};

void PrintTo(const CompoundCase& c, std::ostream* out) { *out << c.name; }

class CompoundLines : public ::testing::TestWithParam<CompoundCase>, public PageShapes {};

TEST_P(CompoundLines, ShowEachBandAcrossTheOutline) {
    const CompoundCase& c = GetParam();
    auto* format = new CPDLineFormat();
    BYTE record[kPDLineRecordSize] = {1, c.dash, c.compound};
    PDSetU16(record, kPDLineWidth, kCompoundWidth);
    record[kPDLineTransparency] = c.transparency;
    format->SetRecord(record);
    Look look;
    look.box = kOutlined;
    look.line = Add(format);
    Place(look);
    const page_shapes::Picture picture = Render();
    // Black at the line's opacity over white.
    const int alpha = (100 - c.transparency) * 255 / 100;
    const int bandLevel = 255 - alpha;
    auto level = [&](int x, int y) { return int(picture.At(x, y) & 0xFF); };
    // Pixel d across the line: its left edge is 15 pixels inside the left side.
    const int leftEdge = kOutlined.left + kCompoundWidth / 2;
    for (int y : c.dashRows) {
        int bands = 0;
        for (int d = -5; d < kCompoundWidth + 5; ++d) {
            const int x = leftEdge - 1 - d;
            const auto [nearEdge, inBand] = SpotAcross(d + 0.5, c.fractions, kCompoundWidth);
            if (nearEdge)
                continue;
            if (inBand) {
                EXPECT_NEAR(level(x, y), bandLevel, 4) << x << ", " << y << ": a band";
                EXPECT_EQ(picture.At(x, y) >> 16, picture.At(x, y) & 0xFF) << x << ", " << y << ": grey";
                ++bands;
            } else {
                EXPECT_EQ(picture.At(x, y), kWhite) << x << ", " << y << ": outside the bands";
            }
        }
        EXPECT_GT(bands, kCompoundWidth / 3) << y;
    }
    for (int y : c.gapRows) {
        for (int x = kOutlined.left - 20; x < kOutlined.left + 20; ++x)
            EXPECT_EQ(picture.At(x, y), kWhite) << x << ", " << y << ": between dashes";
    }
}

INSTANTIATE_TEST_SUITE_P(PageAutoShapes, CompoundLines, ::testing::ValuesIn(kCompoundCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Closed compound lines of an 8 x 8 pattern round the same rectangle lie in the bands of the
// same line in a colour: at the width times the style's fractions from the inside of the
// outline (the left of its way) outwards, centred on it. Inside a band each pixel is the
// pattern's foreground where its bit is set and its background elsewhere, the pattern laid
// from the page's corner; between the bands and beyond them the page stays white.
struct PatternBandCase {
    const char* name;
    BYTE compound;
    int width;
    std::vector<float> fractions;  // where the bands begin and end across the line
};

const PatternBandCase kPatternBandCases[] = {
    {"double", 2, kCompoundWidth, {0, 1.0f / 3, 2.0f / 3, 1}},
    {"thinThick", 3, kCompoundWidth, {0, 0.2f, 0.4f, 1}},
    {"thickThin", 4, kCompoundWidth, {0, 0.6f, 0.8f, 1}},
    // Wide enough that thin bands at 0.4 of the width from the outline (not 5/12) show.
    {"triple", 5, 90, {0, 1.0f / 6, 1.0f / 3, 2.0f / 3, 5.0f / 6, 1}},
};

void PrintTo(const PatternBandCase& c, std::ostream* out) { *out << c.name; }

// Pattern type 8 (rows bottom first, most significant bit leftmost): a pattern the GDI+
// library's hatch of it draws otherwise.
constexpr BYTE kPattern8Rows[8] = {0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55, 0xEE};
constexpr BYTE kPatternType = 8;
constexpr DWORD kPatternFore = 0xC81E32, kPatternBack = 0x2896DC;

// A solid line of the compound style and width: in the pattern above, or in its colour.
CPDLineFormat* PatternOrColourLine(bool patterned, BYTE compound, int width) {
    auto* format = new CPDLineFormat();
    BYTE record[kPDLineRecordSize] = {BYTE(patterned ? 2 : 1), 1, compound};
    PDSetU16(record, kPDLineWidth, WORD(width));
    if (patterned) {
        record[6] = kPatternType;
        PutRgb(record + 7, kPatternFore);
        PutRgb(record + 10, kPatternBack);
    }
    format->SetRecord(record);
    return format;
}

bool PatternBitAt(int x, int y) { return kPattern8Rows[7 - y % 8] & (0x80 >> x % 8); }

class PatternCompoundLines : public ::testing::TestWithParam<PatternBandCase>, public PageShapes {};

TEST_P(PatternCompoundLines, LieInTheBandsOfTheSameLineInAColour) {
    const PatternBandCase& c = GetParam();
    // Each side of the rectangle at its middle: the pixel k steps out from the line's inner
    // edge, which lies half the width inside the side.
    struct Probe {
        const char* side;
        std::function<POINT(int)> pixel;
    };
    const int width = c.width, half = width / 2, midX = (kOutlined.left + kOutlined.right) / 2,
              midY = (kOutlined.top + kOutlined.bottom) / 2;
    const Probe probes[] = {
        {"left", [&](int k) { return POINT{kOutlined.left + half - 1 - k, midY}; }},
        {"right", [&](int k) { return POINT{kOutlined.right - half + k, midY}; }},
        {"top", [&](int k) { return POINT{midX, kOutlined.top + half - 1 - k}; }},
        {"bottom", [&](int k) { return POINT{midX, kOutlined.bottom - half + k}; }},
    };
    for (const bool patterned : {false, true}) {
        Reset();
        CPDLineFormat* format = PatternOrColourLine(patterned, c.compound, width);
        Look look;
        look.box = kOutlined;
        look.line = Add(format);
        Place(look);
        const page_shapes::Picture picture = Render();
        for (const Probe& probe : probes) {
            int bands = 0;
            for (int k = -5; k < width + 5; ++k) {
                const auto [nearEdge, inBand] = SpotAcross(k + 0.5, c.fractions, width);
                if (nearEdge)
                    continue;
                const POINT p = probe.pixel(k);
                const DWORD got = picture.At(p.x, p.y);
                const char* kind = patterned ? "pattern" : "colour";
                if (!inBand) {
                    EXPECT_EQ(got, kWhite) << kind << ' ' << probe.side << ' ' << p.x << ", " << p.y << ": a gap";
                    continue;
                }
                ++bands;
                if (patterned)
                    EXPECT_EQ(got, PatternBitAt(p.x, p.y) ? kPatternFore : kPatternBack)
                        << probe.side << ' ' << p.x << ", " << p.y << ": the pattern";
                else
                    EXPECT_EQ(got, kLineColour) << probe.side << ' ' << p.x << ", " << p.y << ": a band";
            }
            EXPECT_GT(bands, width / 3) << probe.side;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PageAutoShapes, PatternCompoundLines, ::testing::ValuesIn(kPatternBandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Filled arrowheads (stealth, diamond, oval) at both ends of a dashed or half-transparent
// line, as a page draws them: each head is the figure of its size classes in pen widths
// (class factors 2, 8/3 and 5; y along the line away from it, the line's end at 0), filled
// with the line's colour at its opacity once, over the line too; the line stops short of
// its end by the head's inset. The line runs 8 units (pixels) wide from (200, 330) to (700, 90)
// in an orange-red.
struct ArrowCase {
    const char* name;
    BYTE style, lengthClass, widthClass, dash, transparency;
};

const ArrowCase kArrowCases[] = {
    {"dashedStealth", 4, 2, 3, 4, 0},    {"halfTransparentStealth", 4, 3, 2, 1, 50},
    {"dashedDiamond", 5, 3, 3, 7, 0},    {"halfTransparentDiamond", 5, 2, 3, 1, 50},
    {"dashedOval", 6, 3, 2, 4, 0},       {"halfTransparentOval", 6, 3, 3, 1, 50},
    // A solid stealth line has the same heads opaque and at 1 % transparency.
    {"opaqueStealth", 4, 2, 3, 1, 0},    {"onePercentStealth", 4, 2, 3, 1, 1},
};

void PrintTo(const ArrowCase& c, std::ostream* out) { *out << c.name; }

constexpr int kArrowPen = 8;
constexpr DWORD kArrowColour = 0xC83214;
constexpr PointF kArrowFrom = {200, 330}, kArrowTo = {700, 90};

// A straight line shape from one point to another, in the box the two span.
struct StraightLine {
    BYTE dash = 1, style = 1;
    int pen = kArrowPen, transparency = 0;
    bool coloured = true;          // in the arrows' colour, else in the line's default
    BYTE pattern = 0;              // a line of this pattern type in the pattern colours instead
    const BYTE* arrows = nullptr;  // kPDArrowheadBytes, or no heads
    PointF from = kArrowFrom, to = kArrowTo;
    const Polygon* through = nullptr;  // all the line's points, from its begin to its end
};

// Whether the pixel is the arrows' colour at the transparency over white, channel by channel.
bool NearArrowColour(DWORD pixel, int transparency) {
    const int alpha = (100 - transparency) * 255 / 100;
    for (int shift : {0, 8, 16}) {
        const int channel = int(kArrowColour >> shift & 0xFF);
        if (std::abs(int(pixel >> shift & 0xFF) - (channel * alpha + 255 * (255 - alpha)) / 255) > 4)
            return false;
    }
    return true;
}

void ComposeStraightLine(PageShapes& shapes, const StraightLine& l) {
    auto* format = new CPDLineFormat();
    BYTE record[kPDLineRecordSize] = {1, l.dash, l.style};
    PDSetU16(record, kPDLineWidth, WORD(l.pen));
    record[kPDLineTransparency] = BYTE(l.transparency);
    if (l.pattern) {
        record[kPDLineKind] = 2;
        record[6] = l.pattern;
        PutRgb(record + 7, kPatternFore);
        PutRgb(record + 10, kPatternBack);
    } else if (l.coloured) {
        record[kPDLineItemsPresent] = 1;
        PutRgb(record + kPDLineColor, kArrowColour);
    }
    format->SetRecord(record);
    if (l.arrows)
        format->SetArrowRecord(l.arrows);
    auto* shape = new CPDLineShape();
    BYTE line[4] = {201, 0, 2, 0};
    const Polygon ends = {l.from, l.to};
    const Polygon& through = l.through ? *l.through : ends;
    std::vector<POINTS> points;
    for (const PointF& p : through)
        points.push_back({SHORT(p.x), SHORT(p.y)});
    line[2] = BYTE(points.size());
    shape->SetLineRecord(line);
    shape->SetPoints(points);
    Look look;
    look.box = {LONG(through[0].x), LONG(through[0].y), LONG(through[0].x), LONG(through[0].y)};
    for (const PointF& p : through) {
        look.box.left = std::min(look.box.left, LONG(p.x)), look.box.right = std::max(look.box.right, LONG(p.x));
        look.box.top = std::min(look.box.top, LONG(p.y)), look.box.bottom = std::max(look.box.bottom, LONG(p.y));
    }
    look.line = shapes.Add(format);
    shapes.Compose(shape, look);
}

// The head in pen widths, and how far the line stops short of the end.
Polygon HeadFigure(const ArrowCase& c, double& inset) {
    const double factor[3] = {2, 2.6667, 5};
    const double L = factor[c.lengthClass - 1], W = factor[c.widthClass - 1];
    if (c.style == 4) {
        inset = 0.5 * L / W + 0.55 * L;
        return {{-0.55 * W, -1.1 * L}, {0, 0}, {0.55 * W, -1.1 * L}, {0.5, -inset}, {-0.5, -inset}};
    }
    if (c.style == 5) {
        inset = L / 2 - L / (2 * W);
        return {{-W / 2, 0}, {0, L / 2}, {W / 2, 0}, {0.5, -inset}, {-0.5, -inset}};
    }
    inset = 0;
    Polygon oval;
    for (int i = 0; i < 180; ++i)
        oval.push_back({W / 2 * std::cos(i * M_PI / 90), L / 2 * std::sin(i * M_PI / 90)});
    return oval;
}

// The head on the page at `tip`, the line coming in from `inner`.
Polygon HeadOnPage(const Polygon& figure, PointF inner, PointF tip, double pen = kArrowPen) {
    const double length = std::hypot(tip.x - inner.x, tip.y - inner.y);
    const PointF along{(tip.x - inner.x) / length, (tip.y - inner.y) / length}, across{-along.y, along.x};
    Polygon out;
    for (const PointF& p : figure)
        out.push_back({tip.x + pen * (p.x * across.x + p.y * along.x), tip.y + pen * (p.x * across.y + p.y * along.y)});
    return out;
}

class FilledArrowheads : public ::testing::TestWithParam<ArrowCase>, public PageShapes {};

TEST_P(FilledArrowheads, LieOnTheLinesEndsInItsColourOnce) {
    const ArrowCase& c = GetParam();
    const BYTE arrows[kPDArrowheadBytes] = {c.style, c.lengthClass, c.widthClass, c.style, c.lengthClass, c.widthClass};
    ComposeStraightLine(*this, {.dash = c.dash, .transparency = c.transparency, .arrows = arrows});
    const page_shapes::Picture picture = Render();

    double inset = 0;
    const Polygon figure = HeadFigure(c, inset);
    const Polygon heads[2] = {HeadOnPage(figure, kArrowTo, kArrowFrom), HeadOnPage(figure, kArrowFrom, kArrowTo)};
    const PointF tips[2] = {kArrowFrom, kArrowTo};
    double reach = 0;
    for (const PointF& p : heads[0])
        reach = std::max(reach, std::hypot(p.x - kArrowFrom.x, p.y - kArrowFrom.y) + 3);
    // The line's colour at its opacity over white, channel by channel.
    auto near = [&](DWORD pixel) { return NearArrowColour(pixel, c.transparency); };
    const double length = std::hypot(kArrowTo.x - kArrowFrom.x, kArrowTo.y - kArrowFrom.y);
    const PointF along{(kArrowTo.x - kArrowFrom.x) / length, (kArrowTo.y - kArrowFrom.y) / length};
    const double cut = inset * kArrowPen;
    constexpr double kMargin = 1.5;
    int inHeads[2] = {0, 0}, onLine = 0;
    for (int y = 0; y < kPageHeight; ++y) {
        for (int x = 0; x < kPageWidth; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const DWORD pixel = picture.At(x, y);
            bool nearEdge = false, inHead = false;
            for (int h = 0; h < 2; ++h) {
                if (std::hypot(px - tips[h].x, py - tips[h].y) > reach)
                    continue;
                const double d = DistanceToEdges(heads[h], px, py);
                nearEdge = nearEdge || d < kMargin;
                if (d >= kMargin && InsideAlternate(heads[h], px, py)) {
                    inHead = true;
                    ++inHeads[h];
                }
            }
            if (nearEdge)
                continue;
            if (inHead) {
                ASSERT_TRUE(near(pixel)) << x << ", " << y << ": in a head, " << std::hex << pixel;
                continue;
            }
            // The line's band, cut back at each end by the inset.
            const double t = (px - kArrowFrom.x) * along.x + (py - kArrowFrom.y) * along.y;
            const double side = std::abs((px - kArrowFrom.x) * along.y - (py - kArrowFrom.y) * along.x);
            const double band = std::min({t - cut, length - cut - t, kArrowPen / 2.0 - side});
            if (std::abs(band) < kMargin)
                continue;
            if (band < 0) {
                ASSERT_EQ(pixel, kWhite) << x << ", " << y << ": off the line and its heads";
            } else if (c.transparency) {
                ASSERT_TRUE(near(pixel)) << x << ", " << y << ": on the line, " << std::hex << pixel;
                ++onLine;
            }
        }
    }
    EXPECT_GT(inHeads[0], 60);
    EXPECT_GT(inHeads[1], 60);
    if (c.transparency) {
        EXPECT_GT(onLine, 1000);
    }
}

INSTANTIATE_TEST_SUITE_P(PageAutoShapes, FilledArrowheads, ::testing::ValuesIn(kArrowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A solid stealth line's heads cover the same pixels opaque and at 1 % transparency: only
// their shade differs, by at most 1 % of the way to white.
TEST_F(PageAutoShapes, AStealthHeadIsTheSameOpaqueAndNearlyOpaque) {
    page_shapes::Picture pictures[2];
    for (int i = 0; i < 2; ++i) {
        Reset();
        const BYTE arrows[kPDArrowheadBytes] = {4, 2, 3, 4, 2, 3};
        ComposeStraightLine(*this, {.transparency = i, .arrows = arrows});
        pictures[i] = Render();
    }
    int differ = 0, drawn = 0;
    for (int y = 0; y < kPageHeight; ++y) {
        for (int x = 0; x < kPageWidth; ++x) {
            const DWORD a = pictures[0].At(x, y), b = pictures[1].At(x, y);
            drawn += a != kWhite;
            for (int shift : {0, 8, 16})
                differ += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 6 ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, 3000);
    EXPECT_LT(differ, 40) << "channels that differ by more than the 1 % shade";
}

// A half-transparent line 24 units wide, single or double, with a filled head at its end, its
// begin or both: each head is filled with the line's colour at its opacity once, over the
// line's bands too, and the bands (a double line's the outer thirds across, the middle third a
// gap) run on in that colour once up to where the line stops, the head's inset short of its
// end, or up to the head's outline where the line runs on under it. The line runs from
// (150, 110) to (850, 310), or the other way, or up the page.
struct BandsToHeadCase {
    const char* name;
    BYTE compound, style, lengthClass, widthClass;
    bool atBegin = false, atEnd = true;
    PointF from = {150, 110}, to = {850, 310};
};

const BandsToHeadCase kBandsToHeadCases[] = {
    {"doubleStealth", 2, 4, 1, 1}, {"doubleOval", 2, 6, 2, 2},   {"doubleWideOval", 2, 6, 1, 3},
    {"doubleDiamond", 2, 5, 2, 2}, {"singleOval", 1, 6, 2, 2},   {"singleDiamond", 1, 5, 3, 2},
    {"doubleOvalBothEndsLeftwards", 2, 6, 2, 2, true, true, {850, 310}, {150, 110}},
    {"doubleStealthAtTheBeginUpwards", 2, 4, 1, 1, true, false, {600, 330}, {450, 20}},
    {"doubleDiamondBothEndsUpwards", 2, 5, 2, 2, true, true, {300, 360}, {380, 60}},
};

void PrintTo(const BandsToHeadCase& c, std::ostream* out) { *out << c.name; }

class TranslucentBandsToHead : public ::testing::TestWithParam<BandsToHeadCase>, public PageShapes {};

TEST_P(TranslucentBandsToHead, KeepTheirPatternUpToTheHeadAndBlendOnce) {
    const BandsToHeadCase& c = GetParam();
    constexpr int kPen = 24, kTransparency = 50;
    const PointF from = c.from, to = c.to;
    const BYTE none[3] = {1, 2, 2}, head[3] = {c.style, c.lengthClass, c.widthClass};
    BYTE arrows[kPDArrowheadBytes];
    std::copy_n(c.atBegin ? head : none, 3, arrows);
    std::copy_n(c.atEnd ? head : none, 3, arrows + 3);
    ComposeStraightLine(*this, {.style = c.compound, .pen = kPen, .transparency = kTransparency, .arrows = arrows,
                                .from = from, .to = to});
    const page_shapes::Picture picture = Render();

    double inset = 0;
    const Polygon figure = HeadFigure({"", c.style, c.lengthClass, c.widthClass, 1, 0}, inset);
    struct Head {
        Polygon polygon;
        PointF tip;
        double reach = 0;
    };
    std::vector<Head> heads;
    if (c.atBegin)
        heads.push_back({HeadOnPage(figure, to, from, kPen), from});
    if (c.atEnd)
        heads.push_back({HeadOnPage(figure, from, to, kPen), to});
    for (Head& h : heads) {
        for (const PointF& p : h.polygon)
            h.reach = std::max(h.reach, std::hypot(p.x - h.tip.x, p.y - h.tip.y) + 8);
    }
    const double cut = inset * kPen, cutBegin = c.atBegin ? cut : 0, cutEnd = c.atEnd ? cut : 0;
    auto near = [&](DWORD pixel) { return NearArrowColour(pixel, kTransparency); };
    const double length = std::hypot(to.x - from.x, to.y - from.y);
    const PointF along{(to.x - from.x) / length, (to.y - from.y) / length};
    // Across the line from its middle: a double line's gap within W/6, its bands out to W/2.
    const double gapEdge = c.compound == 2 ? kPen / 6.0 : 0;
    constexpr double kMargin = 1.5;
    int inHead = 0, onBands = 0, bandsNearHead = 0, gapNearHead = 0;
    for (int y = 0; y < kPageHeight; ++y) {
        for (int x = 0; x < kPageWidth; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const DWORD pixel = picture.At(x, y);
            double d = 1e9;
            bool inside = false;
            for (const Head& h : heads) {
                if (std::hypot(px - h.tip.x, py - h.tip.y) >= h.reach)
                    continue;
                d = std::min(d, DistanceToEdges(h.polygon, px, py));
                inside = inside || InsideAlternate(h.polygon, px, py);
            }
            if (d < kMargin)
                continue;
            if (inside) {
                ASSERT_TRUE(near(pixel)) << x << ", " << y << ": in a head, " << std::hex << pixel;
                ++inHead;
                continue;
            }
            const double t = (px - from.x) * along.x + (py - from.y) * along.y;
            const double side = std::abs((px - from.x) * along.y - (py - from.y) * along.x);
            const double lengthwise = std::min(t - cutBegin, length - cutEnd - t);
            const bool nearBandEdge =
                (gapEdge > 0 && std::abs(side - gapEdge) < kMargin) || std::abs(side - kPen / 2.0) < kMargin;
            if (std::abs(lengthwise) < kMargin || nearBandEdge)
                continue;
            // Within a few pixels of a head's outline, behind it.
            const bool byHead = d < 6;
            if (lengthwise > 0 && side > gapEdge && side < kPen / 2.0) {
                ASSERT_TRUE(near(pixel)) << x << ", " << y << ": on a band, " << std::hex << pixel;
                ++onBands;
                bandsNearHead += byHead;
            } else {
                ASSERT_EQ(pixel, kWhite) << x << ", " << y << ": in the gap or off the line";
                const bool byCut = (c.atEnd && t > length - cutEnd - 20) || (c.atBegin && t < cutBegin + 20);
                if (lengthwise > 0 && side < gapEdge && (byHead || byCut))
                    ++gapNearHead;
            }
        }
    }
    EXPECT_GT(inHead, 500 * int(heads.size()));
    EXPECT_GT(onBands, 7 * length);  // two bands 8 units wide, less the margins
    EXPECT_GT(bandsNearHead, 20 * int(heads.size()));
    if (gapEdge > 0) {
        EXPECT_GT(gapNearHead, 20 * int(heads.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(PageAutoShapes, TranslucentBandsToHead, ::testing::ValuesIn(kBandsToHeadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The shortest distance from a point to a line through the points, and whether it is
// nearest one of the line's ends.
double DistanceToLine(const Polygon& line, double x, double y, bool* atAnEnd = nullptr) {
    double best = 1e9;
    for (size_t i = 1; i < line.size(); ++i) {
        const PointF &a = line[i - 1], &b = line[i];
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double t = std::clamp(((x - a.x) * ex + (y - a.y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
        const double d = std::hypot(x - a.x - t * ex, y - a.y - t * ey);
        if (d < best) {
            best = d;
            if (atAnEnd)
                *atAnEnd = (i == 1 && t == 0) || (i + 1 == line.size() && t == 1);
        }
    }
    return best;
}

// A half-transparent double line 24 units wide that runs right from (150, 300) to (600, 300)
// and turns up for a last 32 units to (600, 268), with a stealth head (classes 1: 2 pen widths
// long and wide, the line stopping 1.6 widths, 38 units, short of its end) at its end: the
// line stops before the turn, 6 units short of it, and so its end runs under the head's
// side, gap and all. The head is filled with the line's colour at its opacity once, over
// the gap too; away from the head the bands blend once and the gap stays clear.
TEST_F(PageAutoShapes, AStealthHeadOverTheGapOfATranslucentDoubleLineBlendsOnce) {
    constexpr int kPen = 24, kTransparency = 50;
    const Polygon elbow = {{150, 300}, {600, 300}, {600, 268}};
    const BYTE arrows[kPDArrowheadBytes] = {1, 2, 2, 4, 1, 1};
    ComposeStraightLine(*this, {.style = 2, .pen = kPen, .transparency = kTransparency, .arrows = arrows,
                                .through = &elbow});
    const page_shapes::Picture picture = Render();

    double inset = 0;
    const PointF tip = elbow.back();
    const Polygon head = HeadOnPage(HeadFigure({"", 4, 1, 1, 1, 0}, inset), elbow[1], tip, kPen);
    const Polygon drawn = {elbow[0], {600 - (inset * kPen - 32), 300}};
    double reach = 0;
    for (const PointF& p : head)
        reach = std::max(reach, std::hypot(p.x - tip.x, p.y - tip.y) + 8);
    const double gapEdge = kPen / 6.0;
    constexpr double kMargin = 1.5;
    int inHead = 0, headOverGap = 0, onBands = 0, inGap = 0;
    for (int y = 0; y < kPageHeight; ++y) {
        for (int x = 0; x < kPageWidth; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const DWORD pixel = picture.At(x, y);
            bool atAnEnd = false;
            const double side = DistanceToLine(drawn, px, py, &atAnEnd);
            if (std::hypot(px - tip.x, py - tip.y) < reach) {
                // By the head only what lies well inside it.
                if (DistanceToEdges(head, px, py) >= kMargin && InsideAlternate(head, px, py)) {
                    ASSERT_TRUE(NearArrowColour(pixel, kTransparency)) << x << ", " << y << ": in the head, "
                                                                        << std::hex << pixel;
                    ++inHead;
                    headOverGap += !atAnEnd && side < gapEdge - kMargin && px < drawn[1].x - kMargin;
                }
                continue;
            }
            if (atAnEnd || std::abs(side - gapEdge) < kMargin || std::abs(side - kPen / 2.0) < kMargin)
                continue;
            if (side > gapEdge && side < kPen / 2.0) {
                ASSERT_TRUE(NearArrowColour(pixel, kTransparency)) << x << ", " << y << ": on a band, " << std::hex
                                                                    << pixel;
                ++onBands;
            } else {
                ASSERT_EQ(pixel, kWhite) << x << ", " << y << ": in the gap or off the line";
                inGap += side < gapEdge;
            }
        }
    }
    EXPECT_GT(inHead, 500);
    EXPECT_GT(headOverGap, 20);
    EXPECT_GT(onBands, 2500);
    EXPECT_GT(inGap, 1000);
}

// A half-transparent line 10 units wide, single or double, only 30 long, from (500, 200) to
// (530, 200), with a long and wide oval (5 pen widths across, so 50 units) at each end: the
// two ovals overlap over the whole line. Their union is filled in the line's colour at its
// opacity once, where they meet too (the heads are the pen's own caps, and a pen blends
// once), and the line (its bands) shows nowhere over that.
class TranslucentOvalsMeeting : public ::testing::TestWithParam<BYTE>, public PageShapes {};

TEST_P(TranslucentOvalsMeeting, BlendOnceWhereTheyMeet) {
    constexpr int kPen = 10, kTransparency = 50;
    constexpr PointF from = {500, 200}, to = {530, 200};
    const BYTE arrows[kPDArrowheadBytes] = {6, 3, 3, 6, 3, 3};
    ComposeStraightLine(*this, {.style = GetParam(), .pen = kPen, .transparency = kTransparency, .arrows = arrows,
                                .from = from, .to = to});
    const page_shapes::Picture picture = Render();

    double inset = 0;
    const Polygon oval = HeadFigure({"", 6, 3, 3, 1, 0}, inset);
    const Polygon heads[2] = {HeadOnPage(oval, to, from, kPen), HeadOnPage(oval, from, to, kPen)};
    constexpr double kMargin = 1.5;
    int inBoth = 0, inOne = 0, outside = 0;
    for (int y = 140; y < 260; ++y) {
        for (int x = 440; x < 590; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const DWORD pixel = picture.At(x, y);
            int in = 0;
            bool nearEdge = false;
            for (const Polygon& head : heads) {
                nearEdge = nearEdge || DistanceToEdges(head, px, py) < kMargin;
                in += InsideAlternate(head, px, py);
            }
            if (nearEdge)
                continue;
            if (in == 0) {
                ASSERT_EQ(pixel, kWhite) << x << ", " << y << ": off the heads";
                ++outside;
                continue;
            }
            ASSERT_TRUE(NearArrowColour(pixel, kTransparency))
                << x << ", " << y << ": in " << in << " heads, " << std::hex << pixel;
            ++(in == 2 ? inBoth : inOne);
        }
    }
    EXPECT_GT(inBoth, 300);
    EXPECT_GT(inOne, 1500);
    EXPECT_GT(outside, 5000);
}

INSTANTIATE_TEST_SUITE_P(PageAutoShapes, TranslucentOvalsMeeting, ::testing::Values(BYTE(1), BYTE(2)),
                         [](const auto& info) { return info.param == 1 ? std::string("single") : std::string("double"); });

// A thin-thick line 30 units wide drawn right to left, from (850, 250) to (150, 200): its thin
// band (the first fifth across) lies on the same side, below the thick one (the left of the
// way it runs), whether it is opaque or half transparent.
TEST_F(PageAutoShapes, AThinThickLineKeepsItsThinSideWhateverItsTransparency) {
    constexpr int kPen = 30, kColumn = 500;
    constexpr PointF from = {850, 250}, to = {150, 200};
    for (const int transparency : {0, 50}) {
        Reset();
        ComposeStraightLine(*this, {.style = 3, .pen = kPen, .transparency = transparency, .coloured = false,
                                    .from = from, .to = to});
        const page_shapes::Picture picture = Render();
        // Down the column, the line's runs of drawn pixels from the top.
        std::vector<std::pair<int, int>> runs;
        for (int y = 0; y < kPageHeight; ++y) {
            if (picture.At(kColumn, y) == kWhite)
                continue;
            if (!runs.empty() && runs.back().second == y)
                runs.back().second = y + 1;
            else
                runs.push_back({y, y + 1});
        }
        // 0.2, 0.2 and 0.6 of the width cross the column 1/cos of that long.
        const double slant = std::hypot(to.x - from.x, to.y - from.y) / std::abs(to.x - from.x);
        ASSERT_EQ(runs.size(), 2u) << transparency;
        EXPECT_NEAR(runs[0].second - runs[0].first, 0.6 * kPen * slant, 2) << transparency << ": the thick band above";
        EXPECT_NEAR(runs[1].second - runs[1].first, 0.2 * kPen * slant, 2) << transparency << ": the thin band below";
        EXPECT_NEAR(runs[1].first - runs[0].second, 0.2 * kPen * slant, 2) << transparency << ": the gap";
    }
}

// Open thin-thick and thick-thin pattern lines 30 units wide between (150, 200) and (850, 250)
// set their bands as the same line in a colour does: the first band of the style's fractions
// (thin-thick: 0.2 of the width, a gap of 0.2, then 0.6; thick-thin the other way round) on
// the left of the way the line runs, so above it drawn eastwards and below it drawn westwards.
struct OpenPatternCase {
    const char* name;
    BYTE style;
    bool eastwards;
    std::vector<double> runs;  // down a column: band, gap, band, in widths
};

const OpenPatternCase kOpenPatternCases[] = {
    {"thinThickEastwards", 3, true, {0.2, 0.2, 0.6}},
    {"thinThickWestwards", 3, false, {0.6, 0.2, 0.2}},
    {"thickThinEastwards", 4, true, {0.6, 0.2, 0.2}},
    {"thickThinWestwards", 4, false, {0.2, 0.2, 0.6}},
};

void PrintTo(const OpenPatternCase& c, std::ostream* out) { *out << c.name; }

class OpenPatternCompoundLines : public ::testing::TestWithParam<OpenPatternCase>, public PageShapes {};

TEST_P(OpenPatternCompoundLines, SetTheirBandsAsTheSameLineInAColour) {
    const OpenPatternCase& c = GetParam();
    constexpr int kPen = 30, kColumn = 500;
    constexpr PointF west = {150, 200}, east = {850, 250};
    const double slant = std::hypot(east.x - west.x, east.y - west.y) / (east.x - west.x);
    std::vector<std::pair<int, int>> runsOf[2];
    for (const bool patterned : {false, true}) {
        Reset();
        ComposeStraightLine(*this, {.style = c.style, .pen = kPen, .coloured = false,
                                    .pattern = BYTE(patterned ? kPatternType : 0),
                                    .from = c.eastwards ? west : east, .to = c.eastwards ? east : west});
        const page_shapes::Picture picture = Render();
        std::vector<std::pair<int, int>>& runs = runsOf[patterned];
        for (int y = 0; y < kPageHeight; ++y) {
            const DWORD pixel = picture.At(kColumn, y);
            if (pixel == kWhite)
                continue;
            if (patterned)
                EXPECT_EQ(pixel, PatternBitAt(kColumn, y) ? kPatternFore : kPatternBack) << kColumn << ", " << y;
            else
                EXPECT_EQ(pixel, kLineColour) << kColumn << ", " << y;
            if (!runs.empty() && runs.back().second == y)
                runs.back().second = y + 1;
            else
                runs.push_back({y, y + 1});
        }
        const char* kind = patterned ? "pattern" : "colour";
        ASSERT_EQ(runs.size(), 2u) << kind;
        EXPECT_NEAR(runs[0].second - runs[0].first, c.runs[0] * kPen * slant, 2) << kind << ": the upper band";
        EXPECT_NEAR(runs[1].first - runs[0].second, c.runs[1] * kPen * slant, 2) << kind << ": the gap";
        EXPECT_NEAR(runs[1].second - runs[1].first, c.runs[2] * kPen * slant, 2) << kind << ": the lower band";
    }
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(runsOf[1][i].first, runsOf[0][i].first, 1) << "band " << i << " begins where in a colour";
        EXPECT_NEAR(runsOf[1][i].second, runsOf[0][i].second, 1) << "band " << i << " ends where in a colour";
    }
}

INSTANTIATE_TEST_SUITE_P(PageAutoShapes, OpenPatternCompoundLines, ::testing::ValuesIn(kOpenPatternCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The pixels a picture draws on (anything but white).
std::vector<bool> InkOf(const page_shapes::Picture& picture) {
    std::vector<bool> ink(size_t(kPageWidth) * kPageHeight);
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x)
            ink[size_t(y) * kPageWidth + x] = picture.At(x, y) != kWhite;
    return ink;
}

// The inked pixels of `a` with no inked pixel of `b` within one pixel each way.
int UnmatchedInk(const std::vector<bool>& a, const std::vector<bool>& b) {
    int unmatched = 0;
    for (int y = 0; y < kPageHeight; ++y) {
        for (int x = 0; x < kPageWidth; ++x) {
            if (!a[size_t(y) * kPageWidth + x])
                continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < kPageWidth && ny < kPageHeight &&
                           b[size_t(ny) * kPageWidth + nx];
                }
            unmatched += near ? 0 : 1;
        }
    }
    return unmatched;
}

// A can (its body an open outline, its lid an ellipse wound the other way from the
// rectangle's outline) with a compound border 30 units wide, no fill: the border of an 8 x 8
// pattern covers the pixels the same border in a colour covers, within a pixel, and only
// with the pattern's two colours.
class PatternBorderedCans : public ::testing::TestWithParam<BYTE>, public PageShapes {};

TEST_P(PatternBorderedCans, CoverThePixelsOfTheSameBorderInAColour) {
    const BYTE compound = GetParam();
    std::vector<bool> ink[2];
    for (const bool patterned : {false, true}) {
        Reset();
        CPDLineFormat* format = PatternOrColourLine(patterned, compound, kCompoundWidth);
        Look look;
        look.type = 13;
        look.box = {500, 40, 900, 380};
        look.line = Add(format);
        Place(look);
        const page_shapes::Picture picture = Render();
        if (patterned) {
            for (int y = 0; y < kPageHeight; ++y)
                for (int x = 0; x < kPageWidth; ++x) {
                    const DWORD pixel = picture.At(x, y);
                    ASSERT_TRUE(pixel == kWhite || pixel == kPatternFore || pixel == kPatternBack)
                        << x << ", " << y << ": " << std::hex << pixel;
                }
        }
        ink[patterned] = InkOf(picture);
    }
    // The body's ends, where its bands meet the lid's, are cut a few pixels apart (some
    // fifty of the border's pixels); a band on the wrong side differs by thousands.
    const int drawn = int(std::count(ink[0].begin(), ink[0].end(), true));
    EXPECT_GT(drawn, 20000);
    EXPECT_LT(UnmatchedInk(ink[1], ink[0]), drawn / 200) << "pattern pixels off the coloured border";
    EXPECT_LT(UnmatchedInk(ink[0], ink[1]), drawn / 200) << "coloured pixels the pattern border leaves out";
}

// A flat can's lid (its top ellipse, in the lit face colour) and the bottom of its body (the
// lower ellipse's half) reach both sides of the box on the row through each ellipse's middle:
// the ellipses keep their ends however flat they are.
TEST_F(PageAutoShapes, ACansLidAndBodyReachTheSidesOfAFlatCan) {
    constexpr int kReach = 3;  // pixels short of a side that a row's ink may stop
    const struct {
        const char* name;
        RECT box;
        double a;  // the lid's height as a fraction of the can's
    } cases[] = {{"wide and low", {200, 100, 600, 160}, 0.25},   {"tall with a thin lid", {200, 100, 600, 300}, 0.1},
                 {"low with a deep lid", {200, 100, 500, 140}, 0.5}, {"very wide", {200, 100, 1000, 200}, 0.25},
                 {"small and low", {200, 100, 400, 130}, 0.25}, {"square", {200, 100, 320, 220}, 0.25}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Look look;
        look.type = 13;
        look.box = c.box;
        look.adjust = {Fraction(c.a)};
        const page_shapes::Picture picture = Draw(look);
        const int h = c.box.bottom - c.box.top;
        const auto extent = [&](int y, bool lidOnly) {
            int from = kPageWidth, to = -1;
            for (int x = 0; x < kPageWidth; ++x) {
                const DWORD pixel = picture.At(x, y);
                if (pixel == kWhite || (lidOnly && pixel == kFillColour))
                    continue;
                from = std::min(from, x);
                to = std::max(to, x);
            }
            return std::pair{from, to};
        };
        const auto [lidFrom, lidTo] = extent(c.box.top + int(c.a * h / 2), true);
        EXPECT_LE(lidFrom, c.box.left + kReach) << "the lid's left end";
        EXPECT_GE(lidTo, c.box.right - 1 - kReach) << "the lid's right end";
        const auto [bodyFrom, bodyTo] = extent(c.box.bottom - 1 - int(c.a * h / 2), false);
        EXPECT_LE(bodyFrom, c.box.left + kReach) << "the bottom's left end";
        EXPECT_GE(bodyTo, c.box.right - 1 - kReach) << "the bottom's right end";
    }
}

INSTANTIATE_TEST_SUITE_P(PageAutoShapes, PatternBorderedCans, ::testing::Values(BYTE(2), BYTE(3), BYTE(4), BYTE(5)),
                         [](const auto& info) { return "compound" + std::to_string(int(info.param)); });

}  // namespace page_auto_shapes
