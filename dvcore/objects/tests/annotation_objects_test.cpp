// The annotations: their records in both forms, what they draw, their bounds and hits, and
// the encoded record that carries them between participants.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "annotation_objects.h"
#include "drawing_surface.h"
#include "encoded_record.h"
#include "object_classes.h"
#include "object_factory.h"
#include "record_round_trip.h"
#include "../../model/tests/turned_codec.h"

namespace {

// The four bytes all differ, so a swapped or shifted owner would show in the comparisons.
constexpr DWORD kAnnoOwner = 0xA1B2C3D4;
constexpr DWORD kAnnoRed = 0xFF0000;  // 0xRRGGBB as the surface reads it
constexpr DWORD kAnnoGreen = 0x00C800;

// Registers the classes and installs the test codec for one test. The previous codec is saved in
// the initialiser, before the new one is set, and the destructor puts it back even when an ASSERT
// leaves the test early.
class AnnoCodecScope {
public:
    AnnoCodecScope() : m_old(PDGetRecordCodec()) {
        PDRegisterObjectClasses();
        PDSetRecordCodec(&kPDTurnedCodec);
    }
    ~AnnoCodecScope() { PDSetRecordCodec(m_old); }

private:
    const PDRecordCodec* m_old;
};

// Builds a shape record from plain ints, narrowed to the 16-bit fields. The red part alone is set,
// which gives the colour kAnnoRed on the surface.
PDAnnoShapeRecord ShapeRecord(BYTE mode, int x1, int y1, int x2, int y2, int pen) {
    PDAnnoShapeRecord r;
    r.mode = mode;
    r.x1 = static_cast<SHORT>(x1);
    r.y1 = static_cast<SHORT>(y1);
    r.x2 = static_cast<SHORT>(x2);
    r.y2 = static_cast<SHORT>(y2);
    r.penWidth = static_cast<SHORT>(pen);
    r.color[0] = 255;
    return r;
}

// Makes a shape of the given class and returns it as the base type, so tests can hold different
// shapes alike.
template <typename T>
std::unique_ptr<CPDObject> AnnoShape(const PDAnnoShapeRecord& record) {
    auto shape = std::make_unique<T>();
    shape->SetRecord(record);
    return shape;
}

// Fills the shape with values whose bytes differ from field to field, so a wrong order or width
// changes the stored form. The object passed must derive from CPDAnnoBase, because the cast is not
// checked.
std::unique_ptr<CPDObject> FilledShape(std::unique_ptr<CPDObject> shape) {
    PDAnnoShapeRecord r;
    r.mode = 2;
    r.x1 = -3;
    r.y1 = 0x0102;
    r.x2 = 0x0304;
    r.y2 = 0x0506;
    r.penWidth = 0x0708;
    r.color[0] = 0x11;
    r.color[1] = 0x22;
    r.color[2] = 0x33;
    static_cast<CPDAnnoBase*>(shape.get())->SetRecord(r);
    return shape;
}

// The count in the record matches the two points given. The negative x tests the sign across four
// bytes: -16 is stored as F0 FF FF FF.
template <typename T>
std::unique_ptr<CPDObject> FilledStroke() {
    auto stroke = std::make_unique<T>();
    PDStrokeRecord r;
    r.mode = 1;
    r.penWidth = 20;
    r.color[0] = 0x11;
    r.color[1] = 0x22;
    r.color[2] = 0x33;
    r.count = 2;
    stroke->SetRecord(r);
    stroke->SetPoints({{10, 20}, {-16, 40}});
    return stroke;
}

// The carried fields get distinct values too, so the round trip shows that they are preserved. The
// text contains a carriage return, which has to come through as an ordinary unit.
std::unique_ptr<CPDObject> FilledText() {
    auto text = std::make_unique<CPDAnnoText>();
    PDAnnoTextRecord r;
    r.mode = 1;
    r.color[0] = 0x11;
    r.color[1] = 0x22;
    r.color[2] = 0x33;
    r.x = 0x0102;
    r.y = 0x0304;
    r.carried1 = 5;
    r.carried2 = 6;
    r.fontHeight = 0x14;
    r.charset = 0xA0;
    r.carried3 = 7;
    r.carried4 = 8;
    r.carried5 = 9;
    r.weight = 0x02BC;
    r.style = 0x0D;
    r.orientation = 0x0384;
    text->SetRecord(r);
    text->SetFaceName(u"Ar");
    text->SetText(u"a\rb");
    return text;
}

// The name has two characters, which makes its byte length, 4, differ from its unit count.
std::unique_ptr<CPDObject> FilledPointer() {
    auto pointer = std::make_unique<CPDAnnoPointer>();
    PDPointerRecord r;
    r.color[0] = 0x11;
    r.color[1] = 0x22;
    r.color[2] = 0x33;
    r.x = 0x0102;
    r.y = 0x0304;
    r.style = 5;
    pointer->SetRecord(r);
    pointer->SetName(u"Jo");
    return pointer;
}

DWORD OwnerOf(CPDObject* object) {
    return object->GetOwnerId();
}

// Reads a record with the class of its type (pointers are made by their readers).
std::unique_ptr<CPDObject> ReadAnnotation(const Bytes& bytes, CPDDocBase* doc, BYTE mode) {
    BytesArchive ar(bytes);
    std::unique_ptr<CPDObject> object;
    // Peeking must leave the archive at the start of the record, since the same archive is used
    // below to read it.
    if (PeekRecordType(ar, doc, mode) == kPDTypeAnnoPointer) {
        object = std::make_unique<CPDAnnoPointer>();
        object->SetDocument(doc);
    } else {
        object.reset(ReadObject(ar, doc, mode));
    }
    // A type no object can be made for and a record that fails to read both come back as null,
    // which is what the tests of broken records look for.
    if (!object || !object->Read(ar, mode)) {
        return nullptr;
    }
    // A successful read must also consume the record exactly; stopping short or running over would
    // upset whatever follows it in an archive.
    EXPECT_EQ(ar.GetPosition(), static_cast<int>(bytes.size()));
    return object;
}

// One annotation with its expected bytes. The maker is a function so that each test gets a fresh
// object.
struct AnnoFormCase {
    const char* name;
    std::function<std::unique_ptr<CPDObject>()> make;
    Bytes latestBody;  // without the owner
    Bytes earlyBody;
};

std::vector<AnnoFormCase> AnnoFormCases() {
    // Fourteen bytes: the mode 2, then x1 as FD FF for -3, y1 as 02 01 for 0x0102, x2, y2, the pen
    // width 08 07 for 0x0708 and three colour bytes. All numbers are stored low byte first.
    const Bytes shape = {2, 0xFD, 0xFF, 2, 1, 4, 3, 6, 5, 8, 7, 0x11, 0x22, 0x33};
    // Ten bytes come before the points: mode, 16-bit pen width, colour and 32-bit count. Each
    // point then takes eight bytes, four for each coordinate, so two points make 26 bytes.
    const Bytes stroke = {1, 20, 0, 0x11, 0x22, 0x33, 2, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0,
                          0xF0, 0xFF, 0xFF, 0xFF, 40, 0, 0, 0};
    // The fixed fields are followed by the face and then the text, each behind a 32-bit length
    // that counts 16-bit units: 2 for "Ar" and 3 for the text with its carriage return.
    const Bytes text = {1, 0x11, 0x22, 0x33, 2, 1, 4, 3, 5, 0, 6, 0, 0x14, 0, 0xA0, 7, 0, 8, 0, 9, 0, 0xBC, 2,
                        0x0D, 0x84, 3, 2, 0, 0, 0, 'A', 0, 'r', 0, 3, 0, 0, 0, 'a', 0, 0x0D, 0, 'b', 0};
    const Bytes pointerFields = {0x11, 0x22, 0x33, 2, 1, 4, 3, 5};
    Bytes pointerLatest = pointerFields;
    // In the latest form the name has a length in bytes, 4 for two units, because the owner
    // follows it. In the early form no length is stored and the name runs to the end of the
    // record.
    Append(pointerLatest, {4, 0, 0, 0, 'J', 0, 'o', 0});
    Bytes pointerEarly = pointerFields;
    Append(pointerEarly, {'J', 0, 'o', 0});
    return {
        {"arrow", [] { return FilledShape(std::make_unique<CPDAnnoArrowLine>()); }, shape, shape},
        {"rect", [] { return FilledShape(std::make_unique<CPDAnnoRect>()); }, shape, shape},
        {"ellipse", [] { return FilledShape(std::make_unique<CPDAnnoEllipse>()); }, shape, shape},
        {"check", [] { return FilledShape(std::make_unique<CPDAnnoCheckMark>()); }, shape, shape},
        {"cross", [] { return FilledShape(std::make_unique<CPDAnnoCrossMark>()); }, shape, shape},
        {"freehand", FilledStroke<CPDAnnoFreehand>, stroke, stroke},
        {"highlighter", FilledStroke<CPDAnnoHighlighter>, stroke, stroke},
        {"text", FilledText, text, text},
        {"pointer", FilledPointer, pointerLatest, pointerEarly},
    };
}

// Asking for more bytes than there are gives an empty result, so a comparison fails plainly
// instead of reaching before the start.
Bytes Tail(const Bytes& bytes, size_t n) {
    return n <= bytes.size() ? Bytes(bytes.end() - static_cast<long>(n), bytes.end()) : Bytes();
}

}  // namespace

// Each annotation is written, compared with the expected bytes, read back and written again, so a
// field lost on reading shows up in the second writing.
TEST(AnnotationRecords, EveryTypeRoundTripsInBothForms) {
    PDRegisterObjectClasses();
    for (const AnnoFormCase& c : AnnoFormCases()) {
        SCOPED_TRACE(c.name);
        TestDocument doc;
        std::unique_ptr<CPDObject> object = c.make();
        // The document has to be set before writing; an object without one writes nothing.
        object->SetDocument(&doc);
        object->SetKey(9);
        object->SetOwnerId(kAnnoOwner);

        Bytes latest = WriteRecord(*object, kPDModeLatest);
        Bytes body = c.latestBody;
        // The owner is the last field of a latest body, after everything the type itself stores.
        AppendDWord(body, kAnnoOwner);
        EXPECT_EQ(LatestBody(latest), body);
        std::unique_ptr<CPDObject> back = ReadAnnotation(latest, &doc, kPDModeLatest);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetType(), object->GetType());
        EXPECT_EQ(back->GetKey(), 9u);
        EXPECT_EQ(OwnerOf(back.get()), kAnnoOwner);
        EXPECT_EQ(back->GetDataSize(), object->GetDataSize());
        EXPECT_EQ(WriteRecord(*back, kPDModeLatest), latest);

        // The early form has no owner; what it carries reads back whole.
        Bytes early = WriteRecord(*object, kPDModeEarly);
        EXPECT_EQ(Tail(early, c.earlyBody.size()), c.earlyBody);
        EXPECT_EQ(early[0], object->GetType());
        std::unique_ptr<CPDObject> earlyBack = ReadAnnotation(early, &doc, kPDModeEarly);
        ASSERT_NE(earlyBack, nullptr);
        EXPECT_EQ(OwnerOf(earlyBack.get()), 0u);
        EXPECT_EQ(WriteRecord(*earlyBack, kPDModeEarly), early);
        // With the owner restored the object must write the same latest record, which shows that
        // the owner was all the early form lost.
        earlyBack->SetOwnerId(kAnnoOwner);
        EXPECT_EQ(WriteRecord(*earlyBack, kPDModeLatest), latest);

        // A latest record that ends before the owner leaves it 0.
        Bytes short_ = LatestRecord(static_cast<BYTE>(object->GetType()), 9, c.latestBody);
        std::unique_ptr<CPDObject> noOwner = ReadAnnotation(short_, &doc, kPDModeLatest);
        ASSERT_NE(noOwner, nullptr);
        EXPECT_EQ(OwnerOf(noOwner.get()), 0u);
        // The same check for the short record: once the owner is set, the body equals the full
        // one.
        noOwner->SetOwnerId(kAnnoOwner);
        EXPECT_EQ(LatestBody(WriteRecord(*noOwner, kPDModeLatest)), body);
    }
}

// Each record claims a length its bytes cannot satisfy, or ends inside its fixed fields, and each
// must be refused. The lengths are chosen near the limits of 32-bit arithmetic, where a sum or
// product wraps to something small.
TEST(AnnotationRecords, LengthsBeyondTheRecordFailBeforeAllocating) {
    PDRegisterObjectClasses();
    TestDocument doc;
    Bytes stroke = {1, 20, 0, 0, 0, 0};
    AppendDWord(stroke, 0xFFFFFFFF);
    // Five bytes follow the count, fewer than the eight that a single point needs.
    Append(stroke, {1, 2, 3, 4, 5});
    // Confirms the size of the built record: 6 + 4 + 5 bytes of body and a five-byte header make
    // 20.
    ASSERT_EQ(LatestRecord(kPDTypeAnnoFreehand, 1, stroke).size(), 20u);
    Bytes textFields(kPDTextFieldBytes, 0);
    textFields[10] = 20;
    // 0x7FFFFFFF units are 0xFFFFFFFE bytes, which still fits 32 bits but goes far beyond the
    // record.
    Bytes hugeFace = textFields;
    AppendDWord(hugeFace, 0x7FFFFFFF);
    Bytes wrappingFace = textFields;
    AppendDWord(wrappingFace, 0xFFFFFFFF);  // (length + 1) x 2 wraps to 0
    Bytes wrappingText = textFields;
    // A proper one-unit face comes first, so that reading gets as far as the text length, the
    // field under test here.
    AppendDWord(wrappingText, 1);
    Append(wrappingText, {'A', 0});
    AppendDWord(wrappingText, 0xFFFFFFFF);
    Bytes pointer = {0, 0, 0, 0, 0, 0, 0, 0};
    AppendDWord(pointer, 0xFFFFFFFF);  // size + 2 wraps to 1
    Append(pointer, {'A', 0});
    // The name claims five bytes and four follow, so a check that is off by one would let it
    // through.
    Bytes oddPointer = {0, 0, 0, 0, 0, 0, 0, 0};
    AppendDWord(oddPointer, 5);
    Append(oddPointer, {'A', 0, 'B', 0});
    struct Case {
        const char* name;
        Bytes record;
        BYTE mode;
    } cases[] = {
        {"stroke of 0xFFFFFFFF points", LatestRecord(kPDTypeAnnoFreehand, 1, stroke), kPDModeLatest},
        {"early stroke of 0xFFFFFFFF points", EarlyRecord(kPDTypeAnnoHighlighter, 1, stroke), kPDModeEarly},
        {"face of 0x7FFFFFFF units", LatestRecord(kPDTypeAnnoText, 1, hugeFace), kPDModeLatest},
        {"face of 0xFFFFFFFF units", LatestRecord(kPDTypeAnnoText, 1, wrappingFace), kPDModeLatest},
        {"text of 0xFFFFFFFF units", LatestRecord(kPDTypeAnnoText, 1, wrappingText), kPDModeLatest},
        {"name of 0xFFFFFFFF bytes", LatestRecord(kPDTypeAnnoPointer, 1, pointer), kPDModeLatest},
        {"name one byte past the record", LatestRecord(kPDTypeAnnoPointer, 1, oddPointer), kPDModeLatest},
        {"shape cut short", LatestRecord(kPDTypeAnnoRect, 1, Bytes(13, 1)), kPDModeLatest},
        {"early shape cut short", EarlyRecord(kPDTypeAnnoCrossMark, 1, Bytes(13, 1)), kPDModeEarly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The failure is seen as a null object; the trace name tells which record was accepted by
        // mistake.
        EXPECT_EQ(ReadAnnotation(c.record, &doc, c.mode), nullptr);
    }
}

// At 15 twips to the pixel the line from 300 to 2700 covers pixels 20 to 180, and y 750 is row 50.
// Mode 0 has no heads, mode 1 has one at the second point, and modes 2 and 7 have both.
TEST(AnnotationDrawing, ArrowHeadsByMode) {
    // A line across a twips page, 20 to 180 pixels at y 50; heads reach ~15 pixels back.
    auto redNear = [](const DrawingSurface& s, int x0) {
        // Counts red in a block of 20 by 20 pixels that starts at x0 and spans row 50, so both the
        // line and the spread of a head are included.
        int n = 0;
        for (int x = x0; x < x0 + 20; ++x) {
            for (int y = 40; y < 60; ++y) {
                n += s.At(x, y) == kAnnoRed;
            }
        }
        return n;
    };
    struct Case {
        BYTE mode;
        int x2;
        bool headAtSecond;
        bool headAtFirst;
    } cases[] = {
        {0, 2700, false, false}, {1, 2700, true, false}, {2, 2700, true, true}, {7, 2700, true, true},
        {2, 302, false, false},  // under 3 units: no head
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " to " << c.x2);
        DrawingSurface surface(200, 100);
        surface.MapTwips();
        // A pen of 15 twips is one pixel wide, which keeps the plain line's share of the block
        // small.
        auto arrow = AnnoShape<CPDAnnoArrowLine>(ShapeRecord(c.mode, 300, 750, c.x2, 750, 15));
        // The limit of 40 lies at twice what a plain line leaves in the block, so it separates a
        // head from a bare line.
        arrow->Draw(surface.Dc(), 0);
        // A plain line is one pixel high: 20 of the 400 pixels looked at.
        EXPECT_EQ(redNear(surface, 162) > 40, c.headAtSecond);
        EXPECT_EQ(redNear(surface, 19) > 40, c.headAtFirst);
        // The short line from 300 to 302 ends near pixel 20 and never gets to the middle of the
        // page, so the check applies to the long ones.
        if (c.x2 == 2700) {
            EXPECT_EQ(surface.At(100, 50), kAnnoRed);
        }
    }
}

// The same box is drawn in three modes and sampled where the corners of the mark should fall. A
// quarter turn carries the low point from bottom middle (40, 70) to left middle (10, 40); mode 4
// shows none of the sampled points.
TEST(AnnotationDrawing, CheckMarkTurnsByQuarters) {
    struct Case {
        BYTE mode;
        bool atLeftMiddle;   // (10, 40): a point of the mark turned once
        bool atLowerLeft;    // (10, 50): the first point unturned
        bool atBottomMiddle; // (40, 70): the unturned mark's low point
    } cases[] = {
        {0, false, true, true},
        {1, true, false, false},
        {4, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        DrawingSurface surface(80, 80);
        // The corners are given with the larger one first, so the mark must also come out right
        // when the second point lies above and left of the first.
        auto mark = AnnoShape<CPDAnnoCheckMark>(ShapeRecord(c.mode, 70, 70, 10, 10, 1));
        mark->Draw(surface.Dc(), 0);
        EXPECT_EQ(surface.At(10, 40) == kAnnoRed, c.atLeftMiddle);
        EXPECT_EQ(surface.At(10, 50) == kAnnoRed, c.atLowerLeft);
        EXPECT_EQ(surface.At(40, 70) == kAnnoRed, c.atBottomMiddle);
    }
}

// The three shapes occupy separate parts of one surface. For each, a point on the outline must be
// red and a point inside must stay white; the cross is sampled at its centre, on one arm and
// between the arms.
TEST(AnnotationDrawing, ShapesOutlineOnly) {
    DrawingSurface surface(100, 100);
    AnnoShape<CPDAnnoRect>(ShapeRecord(0, 10, 10, 40, 40, 1))->Draw(surface.Dc(), 0);
    AnnoShape<CPDAnnoEllipse>(ShapeRecord(0, 50, 10, 90, 50, 1))->Draw(surface.Dc(), 0);
    AnnoShape<CPDAnnoCrossMark>(ShapeRecord(0, 10, 60, 40, 90, 1))->Draw(surface.Dc(), 0);
    EXPECT_EQ(surface.At(10, 25), kAnnoRed);
    EXPECT_EQ(surface.At(25, 25), kWhite);
    EXPECT_EQ(surface.At(50, 30), kAnnoRed);
    EXPECT_EQ(surface.At(70, 30), kWhite);
    EXPECT_EQ(surface.At(25, 75), kAnnoRed);
    EXPECT_EQ(surface.At(15, 85), kAnnoRed);
    EXPECT_EQ(surface.At(25, 62), kWhite);
}

// The tolerance depends on the type: with the same pen of 200 and the same points, the highlighter
// misses at a distance of 140 while the freehand stroke still hits at 990.
TEST(AnnotationHits, TolerancesByType) {
    auto highlighter = FilledStroke<CPDAnnoHighlighter>();
    auto freehand = FilledStroke<CPDAnnoFreehand>();
    PDStrokeRecord record;
    record.penWidth = 200;
    record.count = 2;
    // The records and points from the helper are replaced, so both strokes run from 0 to 4000
    // along y 0 and differ just in class.
    for (CPDObject* object : {highlighter.get(), freehand.get()}) {
        auto* stroke = static_cast<CPDAnnoPolyline*>(object);
        stroke->SetRecord(record);
        stroke->SetPoints({{0, 0}, {4000, 0}});
    }
    // In a box of 3000 the mark starts at the left edge two thirds of the way down, at (0, 2000).
    // The second object has the same box but mode 4 and must not be hit there.
    auto check = AnnoShape<CPDAnnoCheckMark>(ShapeRecord(0, 0, 0, 3000, 3000, 20));
    auto unmarked = AnnoShape<CPDAnnoCheckMark>(ShapeRecord(4, 0, 0, 3000, 3000, 20));
    auto rect = AnnoShape<CPDAnnoRect>(ShapeRecord(0, 0, 0, 1000, 1000, 20));
    // The rim passes through (1000, 0), so y 20 is close to it. The point (40, 40) is within the
    // bounding box but well away from the curve, which tells a test of the rim from a test of the
    // box.
    auto ellipse = AnnoShape<CPDAnnoEllipse>(ShapeRecord(0, 0, 0, 2000, 1000, 20));
    struct Case {
        const char* name;
        CPDObject* object;
        int x;
        int y;
        bool hit;
    } cases[] = {
        {"highlighter within 100", highlighter.get(), 2000, 100, true},
        {"highlighter past 100", highlighter.get(), 2000, 140, false},
        {"freehand within 1000", freehand.get(), 2000, 990, true},
        {"freehand past 1000", freehand.get(), 2000, 1100, false},
        {"check mark on its stroke", check.get(), 0, 2000, true},
        {"check mark of mode 4 on the same point", unmarked.get(), 0, 2000, false},
        {"check mark of mode 4 anywhere", unmarked.get(), 1500, 3000, false},
        {"rectangle side", rect.get(), 1050, 500, true},
        {"rectangle inside", rect.get(), 500, 500, false},
        {"ellipse rim", ellipse.get(), 1000, 20, true},
        {"ellipse middle", ellipse.get(), 1000, 500, false},
        {"ellipse outside the corner", ellipse.get(), 40, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object->HitTest(c.x, c.y, 0), c.hit);
    }
    // A stroke whose count runs past its points hits no further than they go.
    record.count = 9;
    static_cast<CPDAnnoPolyline*>(freehand.get())->SetRecord(record);
    EXPECT_TRUE(freehand->HitTest(3000, 0, 0));
    // The last point held is at x 4000, so 9000 is 5000 beyond it, far more than the tolerance of
    // the freehand stroke.
    EXPECT_FALSE(freehand->HitTest(9000, 0, 0));
}

// The arrow grows by five pen widths, to leave room for its heads: with a pen of 10, left is 50 -
// 50 = 0 and bottom is 200 + 50 = 250. The rectangle and the stroke grow by one pen width, so the
// rectangle's left is 50 - 10 = 40.
TEST(AnnotationBounds, GrowByPenWidth) {
    RECT r;
    AnnoShape<CPDAnnoArrowLine>(ShapeRecord(0, 100, 200, 50, 20, 10))->GetBoundRect(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, -30);
    EXPECT_EQ(r.right, 150);
    EXPECT_EQ(r.bottom, 250);
    AnnoShape<CPDAnnoRect>(ShapeRecord(0, 100, 200, 50, 20, 10))->GetBoundRect(&r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.bottom, 210);
    auto stroke = FilledStroke<CPDAnnoFreehand>();
    stroke->GetBoundRect(&r);
    EXPECT_EQ(r.left, -16 - 20);
    EXPECT_EQ(r.top, 20 - 20);
    EXPECT_EQ(r.right, 10 + 20);
    EXPECT_EQ(r.bottom, 40 + 20);
}

TEST(AnnotationDrawing, TextLinesAdvanceAndBoundTheirHeight) {
    // Draws the text on a fresh surface, reports through drew whether a pixel changed, and returns
    // the height of the bounds, which are asked for after drawing.
    auto heightOf = [](const std::u16string& text, SHORT fontHeight, bool* drew) {
        DrawingSurface surface(300, 200);
        CPDAnnoText annotation;
        PDAnnoTextRecord record;
        record.x = 20;
        record.y = 20;
        record.fontHeight = fontHeight;
        record.weight = 400;
        annotation.SetRecord(record);
        annotation.SetFaceName(u"DejaVu Sans");
        annotation.SetText(text);
        annotation.Draw(surface.Dc(), 0);
        int black = 0;
        for (DWORD p : surface.Pixels()) {
            black += p != kWhite;
        }
        *drew = black > 0;
        RECT r;
        annotation.GetBoundRect(&r);
        return r.bottom - r.top;
    };
    bool drew = false;
    const int one = heightOf(u"Ab", 20, &drew);
    EXPECT_TRUE(drew);
    const int two = heightOf(u"Ab\rCd", 20, &drew);
    const int three = heightOf(u"Ab\r\rCd", 20, &drew);
    // The height of one line is the difference between two lines and one, so margins in the bounds
    // cancel out.
    const int line = two - one;
    EXPECT_GE(line, 20);
    EXPECT_LE(line, 30);
    EXPECT_EQ(three - two, line);  // an empty line still advances
    heightOf(u"Ab", 4, &drew);
    EXPECT_FALSE(drew);  // under 5 pixels
}

// The shown name is settled by MeasureTag, so it is called before GetShownName is looked at. The
// full name must remain available from GetName.
TEST(AnnotationPointer, LongNamesShowCutWithFullStops) {
    CPDAnnoPointer pointer;
    const std::u16string name = u"Bartholomew Featherstonehaugh of Wolverhampton";
    pointer.SetName(name);
    PDPointerTag tag = pointer.MeasureTag();
    const std::u16string& shown = pointer.GetShownName();
    // Stops the test here if the name is too short, because the substr calls below subtract 3 from
    // its size.
    ASSERT_GT(shown.size(), 3u);
    EXPECT_LT(shown.size(), name.size());
    EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
    EXPECT_EQ(shown.substr(0, shown.size() - 3), name.substr(0, shown.size() - 3));
    EXPECT_EQ(pointer.GetName(), name);
    // The cut name must fill most of the room: the tag is 40 plus a text width of more than 60 and
    // at most 80.
    EXPECT_GT(tag.width, 40 + 60);
    EXPECT_LE(tag.width, 40 + 80);
    EXPECT_EQ(tag.textX, 13);

    CPDAnnoPointer shortName;
    shortName.SetName(u"Jo");
    shortName.MeasureTag();
    EXPECT_EQ(shortName.GetShownName(), u"Jo");
    CPDAnnoPointer unnamed;
    // Without a name the tag still has a size of its own, 36 by 25.
    PDPointerTag empty = unnamed.MeasureTag();
    EXPECT_EQ(empty.width, 36);
    EXPECT_EQ(empty.height, 25);
}

namespace {
// The printing state the host callback reports; the test changes it between cases.
bool g_annoPrinting = false;
}  // namespace

// The test installs a local host, so the old one has to be put back before the function ends, or
// the global pointer would outlive the object.
TEST(AnnotationPointer, DrawsSpotOrTagButNothingWhilePrinting) {
    const PDAnnotationHost* old = PDGetAnnotationHost();
    PDAnnotationHost host;
    host.isPrinting = [] { return g_annoPrinting; };
    PDSetAnnotationHost(&host);
    struct Case {
        const char* name;
        BYTE style;
        bool printing;
    } cases[] = {
        {"spot", 1, false},
        {"tag", 0, false},
        {"spot while printing", 1, true},
        {"tag while printing", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state must be set before Draw, which asks the host whether printing is under way.
        g_annoPrinting = c.printing;
        DrawingSurface surface(200, 100);
        CPDAnnoPointer pointer;
        PDPointerRecord record;
        record.color[1] = 200;
        record.x = 150;
        record.y = 50;
        record.style = c.style;
        pointer.SetRecord(record);
        pointer.SetName(u"Ann");
        pointer.Draw(surface.Dc(), 0);
        // Despite its name this counts pixels of kAnnoGreen, the colour the record sets. The other
        // two count those more than 12 pixels to either side of the point at x 150.
        int red = 0;
        int leftOfPoint = 0;
        int rightOfPoint = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 200; ++x) {
                bool isRed = surface.At(x, y) == kAnnoGreen;
                red += isRed;
                leftOfPoint += isRed && x < 138;
                rightOfPoint += isRed && x > 162;
            }
        }
        // While printing nothing may be drawn, and the checks of position and bounds are skipped.
        if (c.printing) {
            EXPECT_EQ(red, 0);
            continue;
        }
        EXPECT_GT(red, 10);
        EXPECT_EQ(rightOfPoint, 0);
        if (c.style) {
            EXPECT_EQ(surface.At(150, 50), kAnnoGreen);  // the spot's middle
            EXPECT_EQ(leftOfPoint, 0);
        } else {
            EXPECT_GT(leftOfPoint, 100);  // the tag lies left of the point
        }
        RECT bounds;
        pointer.GetBoundRect(&bounds);
        // The bounds must leave at least 226 on both sides of the point for the spot and the tag
        // alike, although the tag is drawn on the left.
        EXPECT_LT(bounds.left, 150 - 226);
        EXPECT_GE(bounds.right, 150 + 226);
    }
    g_annoPrinting = false;
    PDSetAnnotationHost(old);
}

// Checks the wrapping from both ends: the encoded bytes must hold the plain record, and unwrapping
// must give an object that writes that same record.
TEST(EncodedAnnotation, WrapsAndUnwrapsEveryType) {
    AnnoCodecScope codec;
    for (const AnnoFormCase& c : AnnoFormCases()) {
        SCOPED_TRACE(c.name);
        TestDocument doc;
        std::unique_ptr<CPDObject> object = c.make();
        object->SetDocument(&doc);
        // The key does not fit 16 bits, so a wide key has to survive the wrapping as well.
        object->SetKey(0x40005);
        Bytes plain = WriteRecord(*object, kPDModeLatest);
        CPDMemArchive out;
        ASSERT_TRUE(object->WriteEncoded(out, kPDModeLatest));
        Bytes wrapped = ArchiveBytes(out);
        BytesArchive in(wrapped);
        EXPECT_EQ(PeekRecordType(in, &doc, kPDModeLatest), kPDTypeEncodedAnno);
        // The data is the plain record encoded.
        Bytes data = Tail(wrapped, plain.size());
        for (BYTE& b : data) {
            // The test codec is undone by the same exclusive-or that made it, as applying 0x5A
            // twice restores a byte: 0x02 becomes 0x58 and then 0x02 again.
            b ^= 0x5A;
        }
        EXPECT_EQ(data, plain);
        // The peek above must not have moved the archive, since the wrapped record is now read
        // from its start.
        std::unique_ptr<CPDObject> back(CPDEncodedAnnoObject::CreateAnnotation(in, &doc, kPDModeLatest));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(in.GetPosition(), static_cast<int>(wrapped.size()));
        EXPECT_EQ(back->GetType(), object->GetType());
        EXPECT_EQ(back->GetDocument(), &doc);
        EXPECT_EQ(WriteRecord(*back, kPDModeLatest), plain);
    }
}

TEST(EncodedAnnotation, NoAnnotationFromOtherOrBrokenRecords) {
    AnnoCodecScope codec;
    TestDocument doc;
    // Encodes the given bytes as the test codec would and puts them in a proper wrapper, so that a
    // refusal is due to what is inside.
    auto wrap = [&doc](const Bytes& inner) {
        CPDEncodedAnnoObject record;
        record.SetDocument(&doc);
        Bytes encoded = inner;
        for (BYTE& b : encoded) {
            b ^= 0x5A;
        }
        record.SetData(static_cast<DWORD>(encoded.size()), encoded.data());
        return WriteRecord(record, kPDModeLatest);
    };
    // The stroke claims three points, 24 bytes, and holds four bytes.
    Bytes brokenStroke = {1, 20, 0, 0, 0, 0};
    AppendDWord(brokenStroke, 3);
    AppendDWord(brokenStroke, 1);
    struct Case {
        const char* name;
        Bytes record;
    } cases[] = {
        {"a type-5 record", wrap(LatestRecord(kPDTypeText, 1, Bytes(30, 0)))},
        {"a stroke claiming more points than it holds", wrap(LatestRecord(kPDTypeAnnoFreehand, 1, brokenStroke))},
        {"no data", wrap({})},
        {"a plain annotation", LatestRecord(kPDTypeAnnoRect, 1, Bytes(18, 0))},
        {"data past the record", LatestRecord(kPDTypeEncodedAnno, 1, {0xFF, 0x7F, 1})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BytesArchive ar(c.record);
        std::unique_ptr<CPDObject> made(CPDEncodedAnnoObject::CreateAnnotation(ar, &doc, kPDModeLatest));
        EXPECT_EQ(made, nullptr);
    }
    // The wrapped rectangle is complete, with 14 bytes of fields and 4 of owner, so the null
    // document is what makes this call return null.
    BytesArchive ar(wrap(LatestRecord(kPDTypeAnnoRect, 1, Bytes(18, 0))));
    EXPECT_EQ(CPDEncodedAnnoObject::CreateAnnotation(ar, nullptr, kPDModeLatest), nullptr);
}

// The lengths lie on both sides of each switch: 199 is the last with a one-byte field, 200 the
// first with two, and 61440 the first with four.
TEST(EncodedAnnotation, LengthFieldWidthByDataLength) {
    TestDocument doc;
    struct Case {
        DWORD length;
        int width;
    } cases[] = {{199, 1}, {200, 2}, {61439, 2}, {61440, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bytes data(c.length);
        for (size_t i = 0; i < data.size(); ++i) {
            // A varying pattern, so lost or shifted data would not compare equal as a constant
            // fill might.
            data[i] = static_cast<BYTE>(i * 7);
        }
        CPDEncodedAnnoObject record;
        record.SetDocument(&doc);
        record.SetKey(3);
        record.SetData(c.length, data.data());
        Bytes written = WriteRecord(record, kPDModeLatest);
        // The header stores the width less one, so widths 1, 2 and 4 appear as 0, 1 and 3.
        EXPECT_EQ((written[1] & kPDHeaderLengthWidthMask) + 1, c.width);
        EXPECT_EQ(Tail(written, data.size()), data);
        BytesArchive ar(written);
        CPDEncodedAnnoObject back;
        back.SetDocument(&doc);
        ASSERT_TRUE(back.Read(ar, kPDModeLatest));
        EXPECT_EQ(back.GetData(), data);
        EXPECT_EQ(back.GetDataSize(), static_cast<int>(c.length) + 14);
        // The early writer measures the record and stores its length.
        Bytes early = WriteRecord(record, kPDModeEarly);
        BytesArchive earlyAr(early);
        CPDEncodedAnnoObject earlyBack;
        earlyBack.SetDocument(&doc);
        ASSERT_TRUE(earlyBack.Read(earlyAr, kPDModeEarly));
        EXPECT_EQ(earlyBack.GetData(), data);
        EXPECT_EQ(earlyAr.GetPosition(), static_cast<int>(early.size()));
    }
    CPDEncodedAnnoObject empty;
    empty.SetDocument(&doc);
    BYTE byte = 1;
    // The length is cut to 16 bits, so 0x10000 becomes 0 and no data is taken. The record then
    // consists of the two zero bytes of the length.
    empty.SetData(0x10000, &byte);  // the low 16 bits are 0
    EXPECT_TRUE(empty.GetData().empty());
    EXPECT_EQ(LatestBody(WriteRecord(empty, kPDModeLatest)), Bytes({0, 0}));
}

// Encoding is optional: with no codec, or one that reports failure, WriteEncoded must still
// succeed and write the plain record byte for byte.
TEST(EncodedAnnotation, PlainWhenTheCodecCannot) {
    PDRegisterObjectClasses();
    const PDRecordCodec* old = PDGetRecordCodec();
    TestDocument doc;
    auto stroke = FilledStroke<CPDAnnoFreehand>();
    stroke->SetDocument(&doc);
    const PDRecordCodec failing{[](const void*, int, void**, int*) { return false; }, nullptr, nullptr};
    // The cast gives both list entries one pointer type, without which the loop could not deduce
    // the type of the list.
    for (const PDRecordCodec* codec : {static_cast<const PDRecordCodec*>(nullptr), &failing}) {
        PDSetRecordCodec(codec);
        CPDMemArchive out;
        EXPECT_TRUE(stroke->WriteEncoded(out, kPDModeLatest));
        EXPECT_EQ(ArchiveBytes(out), WriteRecord(*stroke, kPDModeLatest));
    }
    // Without a document neither form can be written: nothing, and still true.
    PDSetRecordCodec(&kPDTurnedCodec);
    CPDAnnoRect unbound;
    CPDMemArchive out;
    EXPECT_TRUE(unbound.WriteEncoded(out, kPDModeLatest));
    EXPECT_EQ(out.GetLength(), 0);
    // The codec is restored by hand, which works because the checks above are EXPECTs and do not
    // leave the function early.
    PDSetRecordCodec(old);
}
