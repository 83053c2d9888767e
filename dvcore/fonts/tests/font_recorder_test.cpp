// The font recorder: the engine's glyph programs and package layout, read back by the
// package model and by FreeType's PFR driver, and whole fonts recorded from the system.
#include "font_recorder.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "font_package.h"
#include "package_buffer.h"
#include "recorded_program.h"
#include "curve_fit.h"
#include "font_renderer.h"
#include "stem_edges.h"
#include "text_surface.h"

namespace {

using RecDraw = std::function<void(CPDRecorderEngine*)>;

int RecTestReplay(CPDRecorderEngine* engine, void* user) {
    (*static_cast<RecDraw*>(user))(engine);
    return 0;
}

int RecTestRefuse(CPDRecorderEngine*, void*) { return 1; }

int RecTestRecord(CPDRecorderEngine& e, WORD code, RecDraw draw, BYTE ascii = 0) {
    return e.RecordCharacter(code, ascii, RecTestReplay, &draw);
}

// A box of the given corners, counter-clockwise, then the escapement.
RecDraw RecTestBox(LONG x0, LONG y0, LONG x1, LONG y1, LONG advance = 1000) {
    return [=](CPDRecorderEngine* e) {
        e->MoveTo(x0, y0), e->LineTo(x1, y0), e->LineTo(x1, y1), e->LineTo(x0, y1);
        e->MoveTo(advance, 0);
    };
}

std::vector<BYTE> RecTestEnd(CPDRecorderEngine& e) {
    std::vector<BYTE> out;
    EXPECT_EQ(e.End(RecCollectPackage, &out), 0);
    return out;
}

CPDRecorderEngine RecTestEngine(const std::string& name = "Rec Test_400_0") {
    CPDRecorderEngine e;
    EXPECT_EQ(e.BeginFont(name, 2048, 2048, {0, 0, 0, 0}), 0);
    return e;
}

// The program bytes of a code, through the package model.
std::vector<BYTE> RecTestProgram(const std::vector<BYTE>& package, int code, int* offset = nullptr) {
    CPDFontPackage model;
    int read = 0;
    EXPECT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
    EXPECT_EQ(read, static_cast<int>(package.size()));
    for (const CPDCharRecord& c : model.physFont.chars) {
        if (c.code == code) {
            if (offset) {
                *offset = c.glyphOffset;
            }
            const BYTE* at = package.data() + model.header.glyphSectionOffset + c.glyphOffset;
            return std::vector<BYTE>(at, at + c.glyphSize);
        }
    }
    ADD_FAILURE() << "no code " << code;
    return {};
}

// FreeType's PFR driver over package bytes.
class RecFreeType {
public:
    explicit RecFreeType(const std::vector<BYTE>& bytes) : m_bytes(bytes) {
        FT_Init_FreeType(&m_lib);
        m_ok = FT_New_Memory_Face(m_lib, m_bytes.data(), static_cast<FT_Long>(m_bytes.size()), 0, &m_face) == 0;
    }
    ~RecFreeType() {
        if (m_face) FT_Done_Face(m_face);
        FT_Done_FreeType(m_lib);
    }
    bool Ok() const { return m_ok && std::strcmp(FT_Get_Font_Format(m_face), "PFR") == 0; }
    // The unscaled outline of a code, or null when the package lacks it.
    const FT_Outline* Load(FT_ULong code, FT_Pos* advance = nullptr) {
        FT_UInt index = FT_Get_Char_Index(m_face, code);
        if (!index || FT_Load_Glyph(m_face, index, FT_LOAD_NO_SCALE)) {
            return nullptr;
        }
        if (advance) *advance = m_face->glyph->metrics.horiAdvance;
        return &m_face->glyph->outline;
    }

private:
    std::vector<BYTE> m_bytes;
    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
    bool m_ok = false;
};

TEST(RecorderEngineTest, StatesAndEscapements) {
    CPDRecorderEngine e = RecTestEngine();
    EXPECT_EQ(e.SetMode(3), kPDRecBadMode);
    EXPECT_EQ(e.SetMode(0), 0);
    EXPECT_EQ(RecTestRecord(e, 'A', RecTestBox(0, 0, 500, 700)), 0);
    EXPECT_EQ(e.SetMode(1), kPDRecWrongState);
    // The same code again: nothing new with the same ASCII code, refused with another.
    EXPECT_EQ(RecTestRecord(e, 'A', RecTestBox(0, 0, 900, 900)), 0);
    EXPECT_EQ(RecTestRecord(e, 'A', RecTestBox(0, 0, 500, 700), 'A'), kPDRecOtherAscii);
    // A vertical escapement in a horizontal font is refused; recording goes on.
    EXPECT_EQ(RecTestRecord(e, 'B', [](CPDRecorderEngine* x) { x->MoveTo(0, 0), x->LineTo(5, 5), x->LineTo(0, 9), x->MoveTo(0, 1000); }),
              kPDRecBadEscapement);
    EXPECT_EQ(RecTestRecord(e, 'C', RecTestBox(10, 0, 400, 700, 800)), 0);
    // A segment before any move, no escapement, a refusing callback.
    EXPECT_EQ(RecTestRecord(e, 'D', [](CPDRecorderEngine* x) { x->LineTo(5, 5); x->MoveTo(1000, 0); }), kPDRecBadOutline);
    EXPECT_EQ(RecTestRecord(e, 'E', [](CPDRecorderEngine* x) { x->MoveTo(0, 0), x->LineTo(5, 5), x->LineTo(0, 9); }),
              kPDRecBadOutline);
    EXPECT_EQ(e.RecordCharacter('F', 0, RecTestRefuse, nullptr), kPDRecRefused);
    EXPECT_EQ(e.MoveTo(0, 0), kPDRecWrongState);
    EXPECT_EQ(e.CharacterCount(), 2);
    std::vector<BYTE> package = RecTestEnd(e);
    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
    ASSERT_EQ(model.physFont.chars.size(), 2u);
    EXPECT_EQ(model.physFont.chars[0].code, 'A');
    EXPECT_EQ(model.physFont.chars[0].setWidth, 1000);
    EXPECT_EQ(model.physFont.chars[1].code, 'C');
    EXPECT_EQ(model.physFont.chars[1].setWidth, 800);
    EXPECT_TRUE(model.physFont.flags & kPDPhysProportional);
}

int RecTestFailAt(const BYTE*, int, int offset, void* user) { return offset >= *static_cast<int*>(user) ? 1 : 0; }

TEST(RecorderEngineTest, FailedWritesAndModes) {
    CPDRecorderEngine e = RecTestEngine();
    ASSERT_EQ(e.SetMode(2), 0);
    EXPECT_EQ(e.SetCurveTolerance(49), kPDRecBadTolerance);
    EXPECT_EQ(e.SetCurveTolerance(501), kPDRecBadTolerance);
    EXPECT_EQ(e.SetCurveTolerance(500), 0);
    ASSERT_EQ(RecTestRecord(e, 'A', RecTestBox(0, 0, 500, 700)), 0);
    int failAt = 0;
    EXPECT_EQ(e.End(RecTestFailAt, &failAt), kPDRecWriteFailed);
    std::vector<BYTE> p = RecTestEnd(e);
    EXPECT_EQ(std::string(p.begin(), p.begin() + 4), "PFR2");
}

// Compact programs, compounds and character records, byte for byte.
TEST(RecorderEngineTest, CompactModesWriteNibblePrograms) {
    struct Case {
        int mode;
        int resolution;
        std::vector<BYTE> halfCompound;
    };
    const Case cases[] = {
        // Element code 36 × 0 + 6 × 3 + 3: scale and byte offset in x and y, size before E.
        {1, 2048, {0x81, 0x15, 0x08, 0x00, 0x00, 0x08, 0x00, 0x00, 0x0C}},
        {2, 2048, {0x81, 0x15, 0x08, 0x00, 0x00, 0x08, 0x00, 0x00, 0x0C}},
        // One-byte scales: ((0x8000 + 256) >> 9) - 1.
        {2, 200, {0x81, 0x15, 0x3F, 0x00, 0x3F, 0x00, 0x0C}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.resolution);
        CPDRecorderEngine e;
        ASSERT_EQ(e.BeginFont("Rec Compact", c.resolution, c.resolution, {}), 0);
        ASSERT_EQ(e.SetMode(c.mode), 0);
        ASSERT_EQ(RecTestRecord(e, 'A', RecTestBox(0, 0, 500, 700)), 0);
        ASSERT_EQ(RecTestRecord(e, 'a', RecTestBox(0, 0, 250, 350)), 0);
        ASSERT_EQ(RecTestRecord(e, 'B', RecTestBox(0, 0, 500, 710)), 0);
        ASSERT_EQ(RecTestRecord(e, 'C', RecTestBox(0, 0, 500, 720)), 0);
        ASSERT_EQ(e.SetMode(0), kPDRecWrongState);
        std::vector<BYTE> p = RecTestEnd(e);
        EXPECT_EQ(std::string(p.begin(), p.begin() + 4), std::string("PFR") + char('0' + c.mode));
        // Flags 0x41 (one count byte, mask nibbles), counts 0x22; on the nibble stream: x 0,
        // mask 3, 12-bit 500, y 0, 12-bit 700; the first move without its operation (x one
        // step up, y predicted); lines as steps: y up one, x down one, y down one.
        EXPECT_EQ(RecTestProgram(p, 'A'),
                  (std::vector<BYTE>{0x41, 0x22, 0x00, 0x31, 0xF4, 0x00, 0x2B, 0xC2, 0x00, 0x08, 0x07, 0x0F}));
        EXPECT_EQ(RecTestProgram(p, 'a'), c.halfCompound);
        // Records: A with its code and the standard width; B a byte past a's program; C
        // with flags and size only; a back at offset 12.
        const size_t physOffset = static_cast<size_t>((p[27] << 16) | (p[28] << 8) | p[29]);
        const size_t physSize = static_cast<size_t>((p[24] << 16) | (p[25] << 8) | p[26]);
        const BYTE half = static_cast<BYTE>(c.halfCompound.size());
        const std::vector<BYTE> records{0x00, 0x04, 0x0D, 0x41, 0x03, 0xE8, 0x0C, 0x40, 0x0C, half,
                                        0x00, 0x0C, 0x81, 0x1D, half, 0x00, 0x0C};
        ASSERT_GE(physSize, records.size());
        EXPECT_EQ(std::vector<BYTE>(p.begin() + static_cast<std::ptrdiff_t>(physOffset + physSize - records.size()),
                                    p.begin() + static_cast<std::ptrdiff_t>(physOffset + physSize)),
                  records);
    }
}

// Repeated y values are left out: the second when it equals the first (flags bit 2), the last
// when it equals the one before; a reader re-inserts both.
TEST(RecorderEngineTest, CompactProgramsLeaveOutRepeatedYValues) {
    PDGlyphShape shape;
    shape.ops = {'M'};
    shape.points = {{0, 0}};
    shape.yControl = {0, 0, 700, 700};
    // Flags 0x45, counts 0x20 (two y values written); nibbles: y 0, mask 1, 12-bit 700, then
    // the move to the predicted point (argument nibble 0) and a padding nibble.
    EXPECT_EQ(PDEncodeCompactProgram(shape), (std::vector<BYTE>{0x45, 0x20, 0x00, 0x12, 0xBC, 0x00}));
    shape.yControl = {0, 10, 700, 700};
    EXPECT_EQ(PDEncodeCompactProgram(shape), (std::vector<BYTE>{0x41, 0x30, 0x00, 0x20, 0xA2, 0xB2, 0x00}));
}

// A line to a controlled coordinate is one byte; FreeType reads the coordinates back.
TEST(RecorderEngineTest, StemEdgesBecomeControlledCoordinates) {
    CPDRecorderEngine e = RecTestEngine();
    // Two vertical stems (x 0-100, 300-400) and a bar (y 300-700); the lowest point is (100, -100).
    const POINT shape[] = {{0, -100}, {100, -100}, {100, 300}, {300, 300}, {300, 0}, {400, 0}, {400, 700}, {0, 700}};
    ASSERT_EQ(RecTestRecord(e, 'h', [&shape](CPDRecorderEngine* x) {
                  x->MoveTo(shape[0].x, shape[0].y);
                  for (size_t i = 1; i < 8; ++i) x->LineTo(shape[i].x, shape[i].y);
                  x->MoveTo(1000, 0);
              }), 0);
    // 19 units is narrower than 1 % of 2048: no stem.
    ASSERT_EQ(RecTestRecord(e, 'i', RecTestBox(0, 0, 19, 700)), 0);
    ASSERT_EQ(RecTestRecord(e, 'j', RecTestBox(0, 0, 20, 700)), 0);
    std::vector<BYTE> p = RecTestEnd(e);
    // x 0, 100, 300, 400 and y 300, 700 (300 after 400 and 700 are 16-bit: mask 0x30).
    EXPECT_EQ(RecTestProgram(p, 'h'),
              (std::vector<BYTE>{0x04, 0x24, 0x30, 0x00, 0x64, 0xC8, 0x64, 0x01, 0x2C, 0x02, 0xBC,
                                 0x58, 0x01, 0x9C,  // move: x[1], y -100 as a byte step
                                 0x30, 0x22,        // up to y[0], right to x[2]
                                 0x17, 0x00, 0x00,  // down to y 0
                                 0x23,              // right to x[3]
                                 0x31, 0x20,        // up to y[1], left to x[0]
                                 0x17, 0xFF, 0x9C,  // down to y -100
                                 0x00}));
    EXPECT_EQ(RecTestProgram(p, 'i')[0], 0x00);
    EXPECT_EQ(RecTestProgram(p, 'j')[0], 0x04);
    EXPECT_EQ(RecTestProgram(p, 'j')[1], 0x02);
    EXPECT_EQ(p[39], 4);  // most x entries
    EXPECT_EQ(p[40], 2);
    RecFreeType ft(p);
    ASSERT_TRUE(ft.Ok());
    const FT_Outline* o = ft.Load('h');
    ASSERT_NE(o, nullptr);
    std::vector<POINT> got;
    for (int i = 0; i < o->n_points; ++i) got.push_back(POINT{static_cast<LONG>(o->points[i].x), static_cast<LONG>(o->points[i].y)});
    const POINT written[] = {{100, -100}, {100, 300}, {300, 300}, {300, 0}, {400, 0}, {400, 700}, {0, 700}, {0, -100}};
    ASSERT_EQ(got.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(got[i].x, written[i].x) << i;
        EXPECT_EQ(got[i].y, written[i].y) << i;
    }
}

TEST(RecorderEngineTest, CurveExtremaAndOffsetsAndSecondaryPairsAreWritten) {
    CPDRecorderEngine e = RecTestEngine();
    // A curved bottom-left corner whose flat end at y -6 runs on into a slightly rising bottom
    // line: both edges open between the same turns, so the line's edge is the stem's offset.
    ASSERT_EQ(RecTestRecord(e, 'd', [](CPDRecorderEngine* x) {
                  x->MoveTo(0, 100), x->CurveTo(0, -6, 100, -6), x->LineTo(500, 0), x->LineTo(500, 300);
                  x->LineTo(0, 300), x->MoveTo(1000, 0);
              }), 0);
    // Two stems overlapping in height (a bridge inside a block): the second is kept aside.
    const POINT bridge[] = {{0, 0},     {200, 0},   {200, 180}, {600, 180}, {600, 100}, {800, 100},
                            {800, 300}, {600, 300}, {600, 220}, {200, 220}, {200, 400}, {0, 400}};
    ASSERT_EQ(RecTestRecord(e, 'b', [&bridge](CPDRecorderEngine* x) {
                  x->MoveTo(bridge[0].x, bridge[0].y);
                  for (size_t i = 1; i < std::size(bridge); ++i) x->LineTo(bridge[i].x, bridge[i].y);
                  x->MoveTo(1000, 0);
              }), 0);
    // Half its size the edge offset falls below 4 units (0.2 % of the em): the extra items
    // differ, so it is no scaled copy.
    ASSERT_EQ(RecTestRecord(e, 'e', [](CPDRecorderEngine* x) {
                  x->MoveTo(0, 50), x->CurveTo(0, -3, 50, -3), x->LineTo(250, 0), x->LineTo(250, 150);
                  x->LineTo(0, 150), x->MoveTo(1000, 0);
              }), 0);
    // The same half size without the dip is one.
    ASSERT_EQ(RecTestRecord(e, 'f', [](CPDRecorderEngine* x) {
                  x->MoveTo(0, 200), x->CurveTo(0, 0, 100, 0), x->LineTo(500, 0), x->LineTo(500, 300);
                  x->LineTo(0, 300), x->MoveTo(1000, 0);
              }), 0);
    ASSERT_EQ(RecTestRecord(e, 'g', [](CPDRecorderEngine* x) {
                  x->MoveTo(0, 100), x->CurveTo(0, 0, 50, 0), x->LineTo(250, 0), x->LineTo(250, 150);
                  x->LineTo(0, 150), x->MoveTo(1000, 0);
              }), 0);
    std::vector<BYTE> p = RecTestEnd(e);
    EXPECT_EQ(RecTestProgram(p, 'e')[0] & 0x80, 0);
    EXPECT_EQ(RecTestProgram(p, 'g')[0], 0x81) << "a scaled copy of f";
    const std::vector<BYTE> d = RecTestProgram(p, 'd');
    ASSERT_EQ(d.size(), 33u);
    EXPECT_EQ(std::vector<BYTE>(d.begin(), d.begin() + 27),
              (std::vector<BYTE>{0x0C, 0x22, 0x0E, 0x00, 0x01, 0xF4, 0xFF, 0xFA, 0x01, 0x2C,  // x 0 500, y -6 300
                                 0x01, 0x03, 0x02, 0x00, 0x01, 0x06,  // one item: offsets, none in x, y[0] up 6
                                 0x52, 0x64, 0x00,                    // move to (100, y[0])
                                 0x18, 0x01, 0x06,                    // line to (x[1], 0)
                                 0x31, 0x20, 0x17, 0x00, 0x64}));
    EXPECT_EQ(d[27] & 0xF0, 0x70) << "vertical to horizontal curve";
    EXPECT_EQ(std::vector<BYTE>(d.begin() + 28, d.end()), (std::vector<BYTE>{0xB9, 0x21, 0x00, 0x43, 0x00}));
    EXPECT_EQ(RecTestProgram(p, 'b'),
              (std::vector<BYTE>{0x0C, 0x24, 0x14, 0x00, 0xC8, 0x02, 0x58, 0xC8, 0x00, 0x64, 0xC8,  // x 0 200 600 800, y 100 300
                                 0x01, 0x06, 0x01, 0x00, 0x01, 0x00, 0xB4, 0x00, 0xDC,  // secondary y 180 220
                                 0x5C, 0x01, 0x17, 0x00, 0xB4, 0x22, 0x30, 0x23, 0x31, 0x22, 0x1B, 0xB0, 0x21,
                                 0x17, 0x01, 0x90, 0x20, 0x17, 0x00, 0x00, 0x00}));
    EXPECT_EQ(p[39], 4);  // most x entries
    EXPECT_EQ(p[40], 4) << "secondary entries count";
    RecFreeType ft(p);
    ASSERT_TRUE(ft.Ok());
    const FT_Outline* o = ft.Load('b');
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->n_points, 12);
    EXPECT_EQ(o->points[2].x, 600);
    EXPECT_EQ(o->points[2].y, 180);
    ASSERT_NE(ft.Load('d'), nullptr);
    EXPECT_EQ(ft.Load('d')->n_points, 7) << "the closing curve ends on the start point";
}

namespace {

PDGlyphShape RecTestShape(const std::string& ops, std::vector<POINT> points) {
    PDGlyphShape shape;
    shape.ops.assign(ops.begin(), ops.end());
    shape.points = std::move(points);
    shape.depths.assign(shape.ops.size(), 0);
    return shape;
}

struct RecEdgeCase {
    const char* what;
    PDGlyphShape shape;
    std::vector<PDStemEdge> xEdges, yEdges;
};

}  // namespace

TEST(RecorderEngineTest, EdgesRunBetweenTheContoursTurns) {
    const RecEdgeCase cases[] = {
        // A circle of four arcs: each extremum opens an edge reaching halfway to the points
        // beside it; the walk runs against the outline from the last turn across the axis.
        {"circle",
         RecTestShape("MCccCccCccCcc", {{500, 0}, {833, 0}, {1000, 167}, {1000, 500}, {1000, 833}, {833, 1000},
                                        {500, 1000}, {167, 1000}, {0, 833}, {0, 500}, {0, 167}, {167, 0}, {500, 0}}),
         {{0, 334, 750, 500, 3, true, true}, {1000, 667, 250, 500, 2, false, true}},
         {{0, 667, 250, 500, 1, true, true}, {1000, 334, 750, 500, 0, false, true}}},
        // A curve ending flat at y -6 into a slightly rising line: the two edges share the
        // identifier of the turns around them.
        {"flat curve end and a leaning line",
         RecTestShape("MLLLLCcc", {{100, -6}, {500, 0}, {500, 300}, {0, 300}, {0, 100}, {0, 29}, {33, -6}, {100, -6}}),
         {{0, 65, 300, 100, 3, true, false}, {500, 300, 0, 300, 2, false, false}},
         {{-6, 175, 50, 100, 1, true, false}, {0, 500, 400, 500, 1, true, false}, {300, 0, 500, 0, 0, false, false}}},
    };
    // The same circle drawn clockwise and turned round for writing: walked in its own order,
    // its edges reach the other way from each extremum.
    PDGlyphShape turned = cases[0].shape;
    turned.reversed = true;
    EXPECT_EQ(PDShapeEdges(turned, false),
              (std::vector<PDStemEdge>{{0, 667, 250, 500, 3, true, true}, {1000, 334, 750, 500, 2, false, true}}));
    EXPECT_EQ(PDShapeEdges(turned, true),
              (std::vector<PDStemEdge>{{0, 334, 750, 500, 1, true, true}, {1000, 667, 250, 500, 0, false, true}}));
    for (const RecEdgeCase& c : cases) {
        EXPECT_EQ(PDShapeEdges(c.shape, false), c.xEdges) << c.what;
        EXPECT_EQ(PDShapeEdges(c.shape, true), c.yEdges) << c.what;
    }
    PDGlyphShape circle = cases[0].shape;
    PDChooseControlled(circle, 2048, false);
    EXPECT_EQ(circle.xControl, (std::vector<LONG>{0, 1000}));
    EXPECT_EQ(circle.yControl, (std::vector<LONG>{0, 1000}));
}

TEST(RecorderEngineTest, ExtraItemsCarrySecondaryPairsAndOffsets) {
    PDGlyphShape shape;
    shape.xControl = {10, 60};
    shape.xOffsets.resize(2);
    shape.yControl = {0, 40, 100, 150, 200, 250, 300, 350, 400, 450};
    shape.ySecondary = {700, 720};
    shape.yOffsets.resize(12);
    shape.yOffsets[0].upper = 6;
    shape.yOffsets[1].lower = 5;
    shape.yOffsets[3].upper = 200;
    shape.yOffsets[11].lower = 2;
    EXPECT_EQ(PDGlyphExtraItems(shape),
              (std::vector<BYTE>{0x02,                                      // two items
                                 0x06, 0x01, 0x00, 0x01, 0x02, 0xBC, 0x02, 0xD0,  // no x pair, one y pair
                                 0x0A, 0x02, 0x00, 0x04,                    // offsets: none in x, four in y
                                 0x06,                                      // y[0] up 6
                                 0x1B,                                      // one on, down 5
                                 0xC4, 0x00, 0x00, 0xC8,                    // y[3] up 200: index - 63, 16 bits
                                 0xCC, 0xFE}));                             // y[11], 8 on: index - 63, down 2
    shape.ySecondary.clear();
    shape.yOffsets.assign(10, {});
    EXPECT_TRUE(PDGlyphExtraItems(shape).empty());
    EXPECT_EQ(PDEncodeStandardProgram(shape)[0], 0x04) << "no extra items flag";
}

// An edge offset of -8 to 7 shares one byte with its coordinate's step; -9 and 8 take the
// long form (the index less 63, then the offset). FreeType's PFR driver reads past the items
// to the same outline.
TEST(RecorderEngineTest, EdgeOffsetsAtTheEdgesOfTheOneByteForm) {
    struct Case {
        int offset;
        std::vector<BYTE> items;
    } cases[] = {
        {-8, {0x01, 0x03, 0x02, 0x01, 0x08, 0x00}},
        {-1, {0x01, 0x03, 0x02, 0x01, 0x0F, 0x00}},
        {7, {0x01, 0x03, 0x02, 0x01, 0x07, 0x00}},
        {8, {0x01, 0x04, 0x02, 0x01, 0xC1, 0x08, 0x00}},
        {-9, {0x01, 0x04, 0x02, 0x01, 0xC1, 0xF7, 0x00}},
    };
    // Boxes recorded by the engine, the last one's program then replaced by one with the offset.
    CPDRecorderEngine e = RecTestEngine();
    ASSERT_EQ(RecTestRecord(e, 'a', RecTestBox(0, 0, 300, 700, 400)), 0);
    ASSERT_EQ(RecTestRecord(e, 'b', RecTestBox(0, 0, 200, 500, 300)), 0);
    ASSERT_EQ(RecTestRecord(e, 'x', RecTestBox(0, 0, 500, 700, 600)), 0);
    const std::vector<BYTE> plain = RecTestEnd(e);
    int boxAt = 0;
    const std::vector<BYTE> boxProgram = RecTestProgram(plain, 'x', &boxAt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        PDGlyphShape box = RecTestShape("MLLL", {{0, 0}, {500, 0}, {500, 700}, {0, 700}});
        box.xControl = {0, 500};
        box.yControl = {0, 700};
        box.xOffsets.resize(2);
        box.yOffsets.resize(2);
        if (c.offset < 0) {
            box.xOffsets[0].lower = static_cast<BYTE>(-c.offset);
        } else {
            box.xOffsets[0].upper = static_cast<BYTE>(c.offset);
        }
        EXPECT_EQ(PDGlyphExtraItems(box), c.items);
        const std::vector<BYTE> program = PDEncodeStandardProgram(box);
        ASSERT_FALSE(program.empty());
        EXPECT_EQ(program[0] & 0x08, 0x08) << "extra items flag";
        EXPECT_NE(std::search(program.begin(), program.end(), c.items.begin(), c.items.end()), program.end());

        // The package with this program in place of the box's, the last of the section; its
        // size is the last character record's size byte, just before the section.
        const size_t section = static_cast<size_t>((plain[35] << 16) | (plain[36] << 8) | plain[37]);
        const size_t sectionSize = static_cast<size_t>((plain[32] << 16) | (plain[33] << 8) | plain[34]);
        ASSERT_EQ(static_cast<size_t>(boxAt) + boxProgram.size(), sectionSize);
        ASSERT_EQ(plain.size(), section + sectionSize + 8);
        ASSERT_LT(program.size(), 256u);
        std::vector<BYTE> package(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(section) + boxAt);
        ASSERT_EQ(package[section - 3], boxProgram.size());
        package[section - 3] = static_cast<BYTE>(program.size());
        const size_t newSize = static_cast<size_t>(boxAt) + program.size();
        package[30] = 0, package[31] = static_cast<BYTE>(std::max<size_t>(program.size(), plain[31]));
        package[32] = 0, package[33] = static_cast<BYTE>(newSize >> 8), package[34] = static_cast<BYTE>(newSize);
        package.insert(package.end(), program.begin(), program.end());
        const size_t total = package.size() + 8;
        package.push_back(0), package.push_back(static_cast<BYTE>(total >> 8)), package.push_back(static_cast<BYTE>(total));
        for (char t : {'$', 'P', 'F', 'R', '$'}) package.push_back(static_cast<BYTE>(t));
        RecFreeType ft(package);
        ASSERT_TRUE(ft.Ok());
        const FT_Outline* o = ft.Load('x');
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->n_contours, 1);
        std::vector<std::pair<FT_Pos, FT_Pos>> points;
        for (int i = 0; i < o->n_points; ++i) points.emplace_back(o->points[i].x, o->points[i].y);
        std::sort(points.begin(), points.end());
        EXPECT_EQ(points, (std::vector<std::pair<FT_Pos, FT_Pos>>{{0, 0}, {0, 700}, {500, 0}, {500, 700}}));
    }
}

// In the compact form a point's change of -8 to 7 is one nibble (the change plus 8); -9 and 8
// take a signed byte. A first move from (0, 0) shows the form: its argument nibble (x form in
// the low two bits), then the arguments, on a flags byte without controlled coordinates.
TEST(RecorderEngineTest, CompactDeltasAtTheEdgesOfTheNibbleForm) {
    struct Case {
        LONG dx;
        std::vector<BYTE> program;
    } cases[] = {
        {-8, {0x00, 0x10}},
        {7, {0x00, 0x1F}},
        {-1, {0x00, 0x17}},
        {8, {0x00, 0x20, 0x80}},
        {-9, {0x00, 0x2F, 0x70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        PDGlyphShape shape = RecTestShape("M", {{c.dx, 0}});
        EXPECT_EQ(PDEncodeCompactProgram(shape), c.program);
    }
}

// A line along one axis is written by the argument form of its change: a delta takes the
// axis's delta nibble even where it also reaches a controlled coordinate; a step of -4 to 3
// through the controlled coordinates the step nibble; a farther step the general form.
TEST(RecorderEngineTest, CompactLinesAlongAnAxisTakeTheFormOfTheirChange) {
    struct Case {
        const char* what;
        std::vector<LONG> xControl;
        LONG to;
        std::vector<BYTE> program;
    } cases[] = {
        // Counts, values (100; a mask nibble, 5, 295 in 12 bits), the first move (step 0) and:
        {"delta 5, also the next controlled x", {100, 105, 400}, 105,
         {0x41, 0x03, 0x64, 0x20, 0x51, 0x27, 0x20, 0x01, 0x05}},
        {"step 1", {100, 105, 400}, 400, {0x41, 0x03, 0x64, 0x20, 0x51, 0x27, 0x20, 0x00, 0x10}},
        {"step 5", {100, 110, 120, 130, 140, 150, 160}, 160,
         {0x01, 0x07, 0x64, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x0A, 0x20, 0x05, 0x20, 0x50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PDGlyphShape shape = RecTestShape("ML", {{100, 0}, {c.to, 0}});
        shape.xControl = c.xControl;
        EXPECT_EQ(PDEncodeCompactProgram(shape), c.program);
    }
}

// Two curves joined by a short straight piece that goes on in their direction: the first
// curve's last control point is remembered as the junction, and the piece is judged at its
// middle, which takes the place of its end. An arch with a flat top of 40 units splits there,
// at (420, 400), where the outline turns from rising to falling; FreeType reads that point
// back as an on-curve point of the package's outline.
TEST(RecorderEngineTest, AShortPieceBetweenTwoCurvesIsJudgedAtItsMiddle) {
    CPDRecorderEngine e = RecTestEngine();
    ASSERT_EQ(RecTestRecord(e, 'n', [](CPDRecorderEngine* x) {
                  x->MoveTo(0, 0);
                  x->CurveTo(0, 400, 400, 400);
                  x->LineTo(440, 400);
                  x->CurveTo(840, 400, 840, 0);
                  x->LineTo(0, 0);
                  x->MoveTo(900, 0);
              }),
              0);
    // A piece of one unit is judged at its end, which ends the run there.
    ASSERT_EQ(RecTestRecord(e, 'u', [](CPDRecorderEngine* x) {
                  x->MoveTo(0, 0);
                  x->CurveTo(0, 400, 400, 400);
                  x->LineTo(401, 400);
                  x->CurveTo(801, 400, 801, 0);
                  x->LineTo(0, 0);
                  x->MoveTo(900, 0);
              }),
              0);
    const std::vector<BYTE> package = RecTestEnd(e);
    RecFreeType ft(package);
    ASSERT_TRUE(ft.Ok());
    auto onCurve = [&ft](FT_ULong code) {
        std::vector<std::pair<FT_Pos, FT_Pos>> points;
        const FT_Outline* o = ft.Load(code);
        for (int i = 0; o && i < o->n_points; ++i) {
            if (FT_CURVE_TAG(o->tags[i]) == FT_CURVE_TAG_ON) points.emplace_back(o->points[i].x, o->points[i].y);
        }
        return points;
    };
    const auto n = onCurve('n');
    ASSERT_FALSE(n.empty());
    EXPECT_NE(std::find(n.begin(), n.end(), std::make_pair(FT_Pos(420), FT_Pos(400))), n.end());
    EXPECT_EQ(std::find(n.begin(), n.end(), std::make_pair(FT_Pos(440), FT_Pos(400))), n.end());
    const auto u = onCurve('u');
    ASSERT_FALSE(u.empty());
    EXPECT_NE(std::find(u.begin(), u.end(), std::make_pair(FT_Pos(401), FT_Pos(400))), u.end());
}

namespace {

// A square contour, counter-clockwise (y up) unless turned.
void RecSquare(CPDRecorderEngine* x, LONG x0, LONG y0, LONG x1, LONG y1, bool clockwise) {
    x->MoveTo(x0, y0);
    if (clockwise) {
        x->LineTo(x0, y1), x->LineTo(x1, y1), x->LineTo(x1, y0);
    } else {
        x->LineTo(x1, y0), x->LineTo(x1, y1), x->LineTo(x0, y1);
    }
}

// The signed areas of the contours of an outline, in its order (positive: counter-clockwise).
std::vector<double> RecContourAreas(const FT_Outline* o) {
    std::vector<double> areas;
    int first = 0;
    for (int c = 0; c < o->n_contours; ++c) {
        double a = 0;
        const int last = o->contours[c];
        for (int i = first; i <= last; ++i) {
            const FT_Vector p = o->points[i], q = o->points[i == last ? first : i + 1];
            a += double(p.x) * q.y - double(q.x) * p.y;
        }
        areas.push_back(a / 2);
        first = last + 1;
    }
    return areas;
}

}  // namespace

// Contours nest by their boxes and a ray from a point of the inner one, not by the way they
// wind: a ring with a square and its hole inside the ring's hole gives two outer contours,
// each with its own hole, and the inner part is the very glyph recorded before on its own; an
// inner contour wound like its outer one is still a hole, written the other way round.
TEST(RecorderEngineTest, ContoursNestByPlaceNotByWinding) {
    CPDRecorderEngine e = RecTestEngine();
    auto inner = [](CPDRecorderEngine* x) {
        RecSquare(x, 600, 600, 1400, 1400, false);
        RecSquare(x, 800, 800, 1200, 1200, true);
    };
    ASSERT_EQ(RecTestRecord(e, 'o', [&inner](CPDRecorderEngine* x) {
                  inner(x);
                  x->MoveTo(2000, 0);
              }), 0);
    ASSERT_EQ(RecTestRecord(e, 0xAE, [&inner](CPDRecorderEngine* x) {
                  RecSquare(x, 0, 0, 2000, 2000, false);
                  RecSquare(x, 200, 200, 1800, 1800, true);
                  inner(x);
                  x->MoveTo(2000, 0);
              }), 0);
    ASSERT_EQ(RecTestRecord(e, 'q', [](CPDRecorderEngine* x) {
                  RecSquare(x, 0, 0, 1000, 1000, false);
                  RecSquare(x, 300, 300, 700, 700, false);
                  x->MoveTo(1200, 0);
              }), 0);
    const std::vector<BYTE> package = RecTestEnd(e);
    int oAt = -1;
    const std::vector<BYTE> o = RecTestProgram(package, 'o', &oAt);
    const std::vector<BYTE> ring = RecTestProgram(package, 0xAE);
    // A compound of two elements, the second the 'o': size byte and 16-bit offset at its end.
    ASSERT_GE(ring.size(), 2u);
    EXPECT_EQ(ring[0], 0x82);
    ASSERT_GE(ring.size(), 4u);
    EXPECT_EQ(ring[ring.size() - 3], o.size());
    EXPECT_EQ((ring[ring.size() - 2] << 8) | ring[ring.size() - 1], oAt);
    // The wrongly wound hole: one simple program, its two contours winding opposite ways.
    const std::vector<BYTE> q = RecTestProgram(package, 'q');
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q[0] & 0x80, 0);
    RecFreeType ft(package);
    ASSERT_TRUE(ft.Ok());
    const FT_Outline* outline = ft.Load('q');
    ASSERT_NE(outline, nullptr);
    const std::vector<double> areas = RecContourAreas(outline);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_LT(areas[0] * areas[1], 0.0);
}

// The contour direction rule: 1 wants counter-clockwise outer contours and 2 clockwise ones
// (the other way refuses the character with 29, and an inner contour wound like a wanted outer
// one is an outer one of its own); 3 makes an inner contour wound like its outer contour an
// outer one; 0 takes any winding. A rule outside 0-3 is refused with 28.
TEST(RecorderEngineTest, TheContourDirectionRuleDecidesWhatIsOuter) {
    struct Case {
        int rule;
        bool outerClockwise;
        bool innerClockwise;
        int result;
        bool compound;  // two outer contours
    } cases[] = {
        {0, false, true, 0, false},  {0, false, false, 0, false}, {0, true, false, 0, false},
        {1, false, true, 0, false},  {1, true, false, kPDRecForbiddenDirection, false},
        {1, false, false, 0, true},  {2, true, false, 0, false},  {2, false, true, kPDRecForbiddenDirection, false},
        {2, true, true, 0, true},    {3, false, false, 0, true},  {3, true, true, 0, true},
        {3, false, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rule " << c.rule << " outer cw " << c.outerClockwise << " inner cw "
                                        << c.innerClockwise);
        CPDRecorderEngine e = RecTestEngine();
        ASSERT_EQ(e.SetContourDirectionRule(c.rule), 0);
        const int result = RecTestRecord(e, 'o', [&c](CPDRecorderEngine* x) {
            RecSquare(x, 0, 0, 1000, 1000, c.outerClockwise);
            RecSquare(x, 300, 300, 700, 700, c.innerClockwise);
            x->MoveTo(1200, 0);
        });
        EXPECT_EQ(result, c.result);
        if (result != 0) {
            EXPECT_EQ(e.CharacterCount(), 0);
            continue;
        }
        const std::vector<BYTE> program = RecTestProgram(RecTestEnd(e), 'o');
        ASSERT_FALSE(program.empty());
        EXPECT_EQ(program[0] == 0x82, c.compound);
    }
    CPDRecorderEngine e = RecTestEngine();
    EXPECT_EQ(e.SetContourDirectionRule(4), kPDRecBadDirectionRule);
    EXPECT_EQ(e.SetContourDirectionRule(-1), kPDRecBadDirectionRule);
}

TEST(RecorderEngineTest, CompactProgramsCarryExtraItemsOnTheNibbleStream) {
    PDGlyphShape bridge = RecTestShape("MLLLLLLLLLLL", {{200, 0}, {200, 180}, {600, 180}, {600, 100}, {800, 100}, {800, 300},
                                                       {600, 300}, {600, 220}, {200, 220}, {200, 400}, {0, 400}, {0, 0}});
    PDChooseControlled(bridge, 2048, false);
    EXPECT_EQ(bridge.ySecondary, (std::vector<LONG>{180, 220}));
    const std::vector<BYTE> program = PDEncodeCompactProgram(bridge);
    ASSERT_GT(program.size(), 18u);
    // Flags 0x49 (one count byte, extra items, mask nibbles), counts 0x24; x 0, mask 2, 200,
    // 12-bit 400, 200; y 100, 200; then the items as in the standard form.
    EXPECT_EQ(std::vector<BYTE>(program.begin(), program.begin() + 18),
              (std::vector<BYTE>{0x49, 0x24, 0x00, 0x2C, 0x81, 0x90, 0xC8, 0x64, 0xC8, 0x01, 0x06, 0x01, 0x00, 0x01,
                                 0x00, 0xB4, 0x00, 0xDC}));
}

TEST(RecorderEngineTest, AGroupHoldsTenEdges) {
    // Twelve rising steps under one top: the tenth, long, would pair best with the top, but
    // the eleventh and twelfth take its place in the group, so the ninth makes the stem.
    std::vector<POINT> points;
    const LONG xs[] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1400, 1410, 1420};
    for (int i = 0; i < 12; ++i) {
        points.push_back(POINT{xs[i], 10 * i});
        points.push_back(POINT{xs[i + 1], 10 * i});
    }
    points.push_back(POINT{1420, 400});
    points.push_back(POINT{0, 400});
    PDGlyphShape steps = RecTestShape(std::string("M") + std::string(points.size() - 1, 'L'), points);
    PDChooseControlled(steps, 2048, false);
    EXPECT_EQ(steps.yControl, (std::vector<LONG>{80, 400}));
}

TEST(RecorderEngineTest, LoneFlatEdgesAreControlledWhereZonesHoldThem) {
    // A slanted bar: its bottom and top do not overlap, so they make no stem.
    PDGlyphShape shape = RecTestShape("MLLL", {{0, 0}, {100, 0}, {1000, 1000}, {900, 1000}});
    PDChooseControlled(shape, 2048, false);
    EXPECT_TRUE(shape.yControl.empty());
    PDChooseControlled(shape, 2048, true);
    EXPECT_EQ(shape.yControl, (std::vector<LONG>{0, 0, 1000, 1000}));
    EXPECT_TRUE(shape.xControl.empty()) << "slanted sides are no stems";
    // A bottom above the baseline limit (11 units at 2048) is left alone; a top above 0 is not.
    for (POINT& p : shape.points) p.y += 11;
    PDChooseControlled(shape, 2048, true);
    EXPECT_EQ(shape.yControl, (std::vector<LONG>{11, 11, 1011, 1011}));
    for (POINT& p : shape.points) p.y += 1;
    PDChooseControlled(shape, 2048, true);
    EXPECT_EQ(shape.yControl, (std::vector<LONG>{1012, 1012}));
    for (POINT& p : shape.points) p.y -= 1012;
    PDChooseControlled(shape, 2048, true);
    EXPECT_EQ(shape.yControl, (std::vector<LONG>{-1000, -1000})) << "a top at 0 is left alone";
    shape.points[2].x = 1 << 28;
    PDChooseControlled(shape, 2048, true);
    EXPECT_TRUE(shape.yControl.empty()) << "coordinates far beyond the em get no hints";
}

TEST(RecorderEngineTest, ProgramsAndSharing) {
    CPDRecorderEngine e = RecTestEngine();
    auto space = [](CPDRecorderEngine* x) { x->MoveTo(512, 0); };
    ASSERT_EQ(RecTestRecord(e, ' ', space), 0);
    ASSERT_EQ(RecTestRecord(e, 0xA0, space), 0);
    // A control point on the chord gives a line: 00 5E 64 | 1A 64 64 | 1E 9C | 00.
    ASSERT_EQ(RecTestRecord(e, 'V', [](CPDRecorderEngine* x) {
                  x->MoveTo(100, 0), x->CurveTo(150, 50, 200, 100), x->LineTo(100, 100), x->MoveTo(1000, 0);
              }), 0);
    ASSERT_EQ(RecTestRecord(e, 'X', RecTestBox(0, 0, 500, 700)), 0);
    ASSERT_EQ(RecTestRecord(e, 'Y', RecTestBox(0, 0, 500, 700)), 0);
    ASSERT_EQ(RecTestRecord(e, 'Z', RecTestBox(0, 0, 500, 701)), 0);
    // The same box begun at another corner.
    ASSERT_EQ(RecTestRecord(e, 'U', [](CPDRecorderEngine* x) {
                  x->MoveTo(500, 700), x->LineTo(0, 700), x->LineTo(0, 0), x->LineTo(500, 0), x->MoveTo(1000, 0);
              }), 0);
    // A clockwise box is written counter-clockwise, from the same start.
    ASSERT_EQ(RecTestRecord(e, 'W', [](CPDRecorderEngine* x) {
                  x->MoveTo(0, 0), x->LineTo(0, 700), x->LineTo(500, 700), x->LineTo(500, 0), x->MoveTo(1000, 0);
              }), 0);
    std::vector<BYTE> package = RecTestEnd(e);
    int a = -1, b = -2, x = -1, y = -2, z = -3, w = -4;
    EXPECT_EQ(RecTestProgram(package, ' ', &a), (std::vector<BYTE>{0x00, 0x00}));
    RecTestProgram(package, 0xA0, &b);
    EXPECT_EQ(a, b);
    EXPECT_EQ(RecTestProgram(package, 'V'), (std::vector<BYTE>{0x00, 0x5E, 0x64, 0x1A, 0x64, 0x64, 0x1E, 0x9C, 0x00}));
    // The box's sides are its controlled coordinates: x 0, 500 and y 0, 700 (mask 0x0E: the
    // last three as 16-bit values). From its lowest rightmost corner: move to (x[1], y same);
    // up to y[1]; left to x[0]; down to y[0]; the closing line implied.
    const std::vector<BYTE> box{0x04, 0x22, 0x0E, 0x00, 0x01, 0xF4, 0x00, 0x00, 0x02, 0xBC,
                                0x5C, 0x01, 0x31, 0x20, 0x30, 0x00};
    EXPECT_EQ(RecTestProgram(package, 'X', &x), box);
    RecTestProgram(package, 'Y', &y);
    RecTestProgram(package, 'Z', &z);
    EXPECT_EQ(RecTestProgram(package, 'W', &w), box);
    EXPECT_EQ(x, y);
    EXPECT_EQ(x, w);
    int u = -5;
    RecTestProgram(package, 'U', &u);
    EXPECT_EQ(x, u);
    EXPECT_NE(x, z);
}

TEST(RecorderEngineTest, ScaledCopiesAndComponentsShare) {
    CPDRecorderEngine e = RecTestEngine();
    ASSERT_EQ(RecTestRecord(e, 'A', RecTestBox(0, 0, 500, 700)), 0);
    // Half size in place, and half size shifted by (100, 50).
    ASSERT_EQ(RecTestRecord(e, 'a', RecTestBox(0, 0, 250, 350)), 0);
    ASSERT_EQ(RecTestRecord(e, 'b', RecTestBox(100, 50, 350, 400)), 0);
    // A far-shifted half-size triangle: its one-element compound would be longer than its own
    // program.
    ASSERT_EQ(RecTestRecord(e, 'T', [](CPDRecorderEngine* x) {
                  x->MoveTo(0, 0), x->LineTo(100, 0), x->LineTo(0, 100), x->MoveTo(1000, 0);
              }), 0);
    ASSERT_EQ(RecTestRecord(e, 't', [](CPDRecorderEngine* x) {
                  x->MoveTo(1000, 1000), x->LineTo(1050, 1000), x->LineTo(1000, 1050), x->MoveTo(1000, 0);
              }), 0);
    // Letters with accents: a base and an accent each, the accent at the same place.
    auto accented = [](LONG baseRight) {
        return [baseRight](CPDRecorderEngine* x) {
            x->MoveTo(0, 0), x->LineTo(baseRight, 0), x->LineTo(baseRight, 700), x->LineTo(0, 700);
            x->MoveTo(250, 800), x->LineTo(300, 850), x->LineTo(250, 900), x->LineTo(200, 850);
            x->MoveTo(1000, 0);
        };
    };
    ASSERT_EQ(RecTestRecord(e, 0xC0, accented(500)), 0);
    ASSERT_EQ(RecTestRecord(e, 0xCA, accented(400)), 0);
    std::vector<BYTE> p = RecTestEnd(e);

    int offA = -1, offA2 = -2;
    const std::vector<BYTE> boxA = RecTestProgram(p, 'A', &offA);
    const BYTE hiA = static_cast<BYTE>(offA >> 8), loA = static_cast<BYTE>(offA);
    // 0x80 + one element; scales 0x800 (0.5); offset (0, 0) unchanged in both axes.
    EXPECT_EQ(RecTestProgram(p, 'a'), (std::vector<BYTE>{0x81, 0x3F, 0x08, 0x00, 0x08, 0x00,
                                                         static_cast<BYTE>(boxA.size()), hiA, loA}));
    EXPECT_EQ(RecTestProgram(p, 'b'), (std::vector<BYTE>{0x81, 0x3A, 0x08, 0x00, 0x08, 0x00, 0x64, 0x32,
                                                         static_cast<BYTE>(boxA.size()), hiA, loA}));
    EXPECT_EQ(RecTestProgram(p, 't'),
              (std::vector<BYTE>{0x00, 0x55, 0x04, 0x1A, 0x03, 0xE8, 0x1A, 0xCE, 0x32, 0x1B, 0xCE, 0x00}));
    const std::vector<BYTE> a1 = RecTestProgram(p, 0xC0), a2 = RecTestProgram(p, 0xCA);
    // Two elements: the base (A's own program, then A at 0.8 wide) and the one accent, stored once.
    ASSERT_EQ(a1.size(), 9u);
    ASSERT_EQ(a2.size(), 11u);
    EXPECT_EQ(std::vector<BYTE>(a1.begin(), a1.begin() + 5),
              (std::vector<BYTE>{0x82, 0x0F, static_cast<BYTE>(boxA.size()), hiA, loA}));
    EXPECT_EQ(std::vector<BYTE>(a2.begin(), a2.begin() + 7),
              (std::vector<BYTE>{0x82, 0x1F, 0x0C, 0xCC, static_cast<BYTE>(boxA.size()), hiA, loA}));
    EXPECT_EQ(a1[5], 0x0F);
    EXPECT_EQ(std::vector<BYTE>(a1.begin() + 5, a1.end()), std::vector<BYTE>(a2.begin() + 7, a2.end()));
    RecTestProgram(p, 'A', &offA2);
    EXPECT_EQ(offA, offA2);

    // FreeType draws the compounds as the shapes recorded.
    RecFreeType ft(p);
    ASSERT_TRUE(ft.Ok());
    auto corners = [&ft](FT_ULong code) {
        std::vector<std::pair<FT_Pos, FT_Pos>> out;
        const FT_Outline* o = ft.Load(code);
        if (o) {
            for (int i = 0; i < o->n_points; ++i) out.push_back({o->points[i].x, o->points[i].y});
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    using RecCorners = std::vector<std::pair<FT_Pos, FT_Pos>>;
    EXPECT_EQ(corners('a'), (RecCorners{{0, 0}, {0, 350}, {250, 0}, {250, 350}}));
    EXPECT_EQ(corners('b'), (RecCorners{{100, 50}, {100, 400}, {350, 50}, {350, 400}}));
    EXPECT_EQ(corners(0xCA), (RecCorners{{0, 0}, {0, 700}, {200, 850}, {250, 800}, {250, 900}, {300, 850},
                                         {400, 0}, {400, 700}}));
}

TEST(RecorderEngineTest, QuadraticCircleBecomesCubics) {
    CPDRecorderEngine e = RecTestEngine();
    ASSERT_EQ(RecTestRecord(e, 'O', [](CPDRecorderEngine* x) {
                  x->MoveTo(1000, 0);
                  x->CurveTo(1000, 1000, 0, 1000), x->CurveTo(-1000, 1000, -1000, 0);
                  x->CurveTo(-1000, -1000, 0, -1000), x->CurveTo(1000, -1000, 1000, 0);
                  x->MoveTo(2000, 0);
              }), 0);
    ASSERT_EQ(RecTestRecord(e, 'P', RecTestBox(0, 0, 500, 700, 2000)), 0);
    // FreeType's PFR driver opens packages of two characters or more.
    RecFreeType ft(RecTestEnd(e));
    ASSERT_TRUE(ft.Ok());
    FT_Pos advance = 0;
    const FT_Outline* o = ft.Load('O', &advance);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(advance, 2000);
    ASSERT_EQ(o->n_contours, 1);
    // Controls (S + 2C) / 3 and (E + 2C) / 3 of each quarter, rounded.
    // The contour starts at its lowest point.
    const FT_Vector expected[] = {{0, -1000},    {667, -1000}, {1000, -667}, {1000, 0},
                                  {1000, 667},   {667, 1000},  {0, 1000},    {-667, 1000},
                                  {-1000, 667},  {-1000, 0},   {-1000, -667}, {-667, -1000}};
    ASSERT_GE(o->n_points, 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(o->points[i].x, expected[i].x) << i;
        EXPECT_EQ(o->points[i].y, expected[i].y) << i;
        EXPECT_EQ(FT_CURVE_TAG(o->tags[i]), i % 3 == 0 ? FT_CURVE_TAG_ON : FT_CURVE_TAG_CUBIC) << i;
    }
}

// An outline within two units of a stored one takes the stored program at the stored
// program's size, even when its own program would be a byte longer.
TEST(RecorderEngineTest, NearlyEqualOutlineTakesTheStoredProgramsSize) {
    CPDRecorderEngine e = RecTestEngine();
    auto draw = [](LONG cx) {
        return [cx](CPDRecorderEngine* x) {
            x->MoveTo(0, 0), x->CurveTo(500, 250, 1000, 500), x->LineTo(768, 1000);
            x->CurveTo(cx, 1000, -1000, 0), x->CurveTo(-1000, -1000, 0, -1000), x->CurveTo(1000, -1000, 1000, 0);
            x->MoveTo(2000, 0);
        };
    };
    ASSERT_EQ(RecTestRecord(e, 'P', draw(-1000)), 0);
    ASSERT_EQ(RecTestRecord(e, 'O', draw(-998)), 0);
    const std::vector<BYTE> p = RecTestEnd(e);
    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(p.data(), static_cast<int>(p.size()), &read), kPDPackageOk);
    int a = -1, b = -1;
    const std::vector<BYTE> stored = RecTestProgram(p, 'P', &a);
    EXPECT_EQ(RecTestProgram(p, 'O', &b), stored);
    EXPECT_EQ(a, b);
    ASSERT_EQ(model.physFont.chars.size(), 2u);
    EXPECT_EQ(model.physFont.chars[0].glyphSize, model.physFont.chars[1].glyphSize);
}

// The sharing index orders shapes by a signature that counts each contour's corners: points
// where the outline turns by more than a unit's rounding of its two sides. Two outlines within
// the sharing tolerance of each other, one turning 3 units over a 300-unit side (a corner) and
// one turning 2 (none), are not compared and keep a program each; an outline with its corner
// one unit along, still a corner, takes the first one's program. The corners are counted by
// the way the contour runs: the same outline wound the other way takes it too.
TEST(RecorderEngineTest, CornerCountsKeepNearlyEqualOutlinesApart) {
    for (bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        CPDRecorderEngine e = RecTestEngine();
        // The joint at (px, 0) lies inside the contour's point order either way round.
        auto draw = [clockwise](LONG rise, LONG px, bool otherWay = false) {
            return [=](CPDRecorderEngine* x) {
                const POINT ccw[] = {{0, 0}, {px, 0}, {600, rise}, {600, 500}, {0, 500}};
                const POINT cw[] = {{600, 500}, {600, rise}, {px, 0}, {0, 0}, {0, 500}};
                const POINT* pts = clockwise != otherWay ? cw : ccw;
                x->MoveTo(pts[0].x, pts[0].y);
                for (int k = 1; k < 5; ++k) x->LineTo(pts[k].x, pts[k].y);
                x->MoveTo(800, 0);
            };
        };
        ASSERT_EQ(RecTestRecord(e, 'a', draw(3, 300)), 0);
        ASSERT_EQ(RecTestRecord(e, 'b', draw(2, 300)), 0);
        ASSERT_EQ(RecTestRecord(e, 'c', draw(3, 301)), 0);
        ASSERT_EQ(RecTestRecord(e, 'd', draw(3, 300, true)), 0);
        const std::vector<BYTE> p = RecTestEnd(e);
        int a = -1, b = -1, c = -1, d = -1;
        RecTestProgram(p, 'a', &a);
        RecTestProgram(p, 'b', &b);
        RecTestProgram(p, 'c', &c);
        RecTestProgram(p, 'd', &d);
        EXPECT_NE(b, a);
        EXPECT_EQ(c, a);
        EXPECT_EQ(d, a) << "the same outline wound the other way";
    }
}

// Two curves meeting at a point whose control points turn by about two degrees there: more
// than a unit's rounding of either side, so the point is a corner and stays on the outline
// between two cubics; with control points on one line through it the curves run on as one.
TEST(RecorderEngineTest, CurvesThatTurnAtTheirJointKeepTheJointPoint) {
    struct Case {
        LONG outX, outY;
        bool kept;
    };
    for (const Case& c : {Case{310, 290, true}, Case{300, 300, false}}) {
        SCOPED_TRACE(testing::Message() << c.outX << "," << c.outY);
        CPDRecorderEngine e = RecTestEngine();
        ASSERT_EQ(RecTestRecord(e, 'S', [&c](CPDRecorderEngine* x) {
                      x->MoveTo(0, 300);
                      x->CurveTo(400, 400, 700, 700);
                      x->CurveTo(700 + c.outX, 700 + c.outY, 1300, 1700);
                      x->LineTo(0, 1700);
                      x->MoveTo(1500, 0);
                  }), 0);
        // FreeType reads packages of two programs or more.
        ASSERT_EQ(RecTestRecord(e, 'B', RecTestBox(0, 0, 500, 700)), 0);
        const std::vector<BYTE> package = RecTestEnd(e);
        RecFreeType ft(package);
        ASSERT_TRUE(ft.Ok());
        const FT_Outline* o = ft.Load('S');
        ASSERT_NE(o, nullptr);
        bool found = false;
        for (int k = 0; k < o->n_points; ++k) {
            if ((o->tags[k] & 1) && std::labs(o->points[k].x - 700) <= 1 && std::labs(o->points[k].y - 700) <= 1) found = true;
        }
        EXPECT_EQ(found, c.kept);
    }
}

TEST(RecorderEngineTest, QuadraticsSplitAtTheirExtrema) {
    CPDRecorderEngine e = RecTestEngine();
    // x turns at t = 0.5: split at (250, 500), each half's controls inside its own box.
    ASSERT_EQ(RecTestRecord(e, 'H', [](CPDRecorderEngine* x) {
                  x->MoveTo(0, 0), x->CurveTo(500, 500, 0, 1000), x->MoveTo(1000, 0);
              }), 0);
    // x turns at t = 0.999 exactly: kept whole.
    ASSERT_EQ(RecTestRecord(e, 'N', [](CPDRecorderEngine* x) {
                  x->MoveTo(0, 0), x->CurveTo(999, 500, 998, 1000), x->MoveTo(1000, 0);
              }), 0);
    RecFreeType ft(RecTestEnd(e));
    ASSERT_TRUE(ft.Ok());
    auto points = [&ft](FT_ULong code, bool onCurve) {
        std::vector<std::pair<FT_Pos, FT_Pos>> out;
        const FT_Outline* o = ft.Load(code);
        for (int i = 0; o && i < o->n_points; ++i) {
            if ((FT_CURVE_TAG(o->tags[i]) == FT_CURVE_TAG_ON) == onCurve) out.push_back({o->points[i].x, o->points[i].y});
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    using RecPoints = std::vector<std::pair<FT_Pos, FT_Pos>>;
    EXPECT_EQ(points('H', true), (RecPoints{{0, 0}, {0, 1000}, {250, 500}}));
    // Halves (0,0)-(250,250)-(250,500) and (250,500)-(250,750)-(0,1000), raised to cubics.
    EXPECT_EQ(points('H', false), (RecPoints{{167, 167}, {167, 833}, {250, 333}, {250, 667}}));
    EXPECT_EQ(points('N', true), (RecPoints{{0, 0}, {998, 1000}}));
    EXPECT_EQ(points('N', false), (RecPoints{{666, 333}, {999, 667}}));
}

TEST(RecorderEngineTest, PackageLayout) {
    const std::string name(254, 'n');
    CPDRecorderEngine e = RecTestEngine(name + "tail beyond the limit");
    ASSERT_EQ(RecTestRecord(e, 'A', RecTestBox(0, -100, 500, 700)), 0);
    ASSERT_EQ(RecTestRecord(e, 'B', RecTestBox(20, 0, 520, 720)), 0);
    std::vector<BYTE> p = RecTestEnd(e);
    ASSERT_GT(p.size(), 66u);
    EXPECT_EQ(std::string(p.begin(), p.begin() + 4), "PFR0");
    EXPECT_EQ((p[4] << 8) | p[5], 4);
    EXPECT_EQ((p[6] << 8) | p[7], 0x0D0A);
    EXPECT_EQ((p[8] << 8) | p[9], 58);
    EXPECT_EQ((p[56] << 8) | p[57], 2);
    size_t t = p.size() - 8;
    EXPECT_EQ(static_cast<size_t>((p[t] << 16) | (p[t + 1] << 8) | p[t + 2]), p.size());
    EXPECT_EQ(std::string(p.end() - 5, p.end()), "$PFR$");
    // The identity item: size 255, type 2, the name cut to 254 bytes and its NUL.
    std::vector<BYTE> item{0xFF, 0x02};
    item.insert(item.end(), name.begin(), name.end());
    item.push_back(0);
    auto at = std::search(p.begin(), p.end(), item.begin(), item.end());
    EXPECT_NE(at, p.end());
    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(p.data(), static_cast<int>(p.size()), &read), kPDPackageOk);
    EXPECT_EQ(model.physFont.xMin, 0);
    EXPECT_EQ(model.physFont.yMin, -100);
    EXPECT_EQ(model.physFont.xMax, 1000);
    EXPECT_EQ(model.physFont.yMax, 720);
    // Equal set widths: a standard width and no per-character widths.
    const size_t phys = static_cast<size_t>((p[27] << 16) | (p[28] << 8) | p[29]);
    EXPECT_EQ(p[phys + 14], 0x80);
    EXPECT_EQ((p[phys + 15] << 8) | p[phys + 16], 1000);
    ASSERT_EQ(model.physFont.chars.size(), 2u);
    EXPECT_EQ(model.physFont.chars[1].setWidth, 1000);
}

TEST(RecorderEngineTest, LargeGlyphSectionWidensOffsets) {
    CPDRecorderEngine e = RecTestEngine();
    // 300 distinct programs of about 300 bytes each.
    for (int c = 0; c < 300; ++c) {
        ASSERT_EQ(RecTestRecord(e, static_cast<WORD>(0x100 + c), [c](CPDRecorderEngine* x) {
                      x->MoveTo(0, 0);
                      for (int i = 1; i < 60; ++i) x->LineTo(i * 300 + c, (i % 2) * 1000);
                      x->MoveTo(1000, 0);
                  }), 0);
    }
    // The last shape again beside a box: a compound with an element that reaches past 0xFFFF
    // (the box comes first: its box sorts before the zigzag's).
    ASSERT_EQ(RecTestRecord(e, 0x500, [](CPDRecorderEngine* x) {
                  x->MoveTo(0, 0);
                  for (int i = 1; i < 60; ++i) x->LineTo(i * 300 + 299, (i % 2) * 1000);
                  x->MoveTo(0, 2000), x->LineTo(100, 2000), x->LineTo(100, 2100), x->LineTo(0, 2100);
                  x->MoveTo(1000, 0);
              }), 0);
    std::vector<BYTE> p = RecTestEnd(e);
    const std::vector<BYTE> compound = RecTestProgram(p, 0x500);
    ASSERT_GE(compound.size(), 2u);
    EXPECT_EQ(compound[0], 0x82);
    // The elements' flags bytes: offset point, size and offset widths decide each one's length.
    std::vector<BYTE> flags;
    for (size_t at = 1; at < compound.size() && flags.size() < 2;) {
        const BYTE f = compound[at];
        flags.push_back(f);
        auto arg = [](int form) { return form == 3 ? 0 : form == 1 ? 2 : 1; };
        at += 1 + ((f & 0x10) ? 2 : 0) + ((f & 0x20) ? 2 : 0) + arg(f & 3) + arg((f >> 2) & 3) + ((f & 0x40) ? 2 : 1) +
              ((f & 0x80) ? 3 : 2);
    }
    ASSERT_EQ(flags.size(), 2u);
    // The zigzag: a 16-bit size and a 24-bit offset.
    EXPECT_EQ(flags[1], 0xCF);
    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(p.data(), static_cast<int>(p.size()), &read), kPDPackageOk);
    EXPECT_GT(model.header.glyphSectionSize, 0xFFFF);
    EXPECT_TRUE(model.physFont.flags & kPDPhysThreeByteOffsets);
    EXPECT_TRUE(model.physFont.flags & kPDPhysTwoByteCodes);
    ASSERT_EQ(model.physFont.chars.size(), 301u);
    EXPECT_GT(model.physFont.chars[299].glyphOffset, 0xFFFF);
    RecFreeType ft(p);
    ASSERT_TRUE(ft.Ok());
    for (FT_ULong code : {0x100 + 299, 0x500}) {
        const FT_Outline* o = ft.Load(code);
        ASSERT_NE(o, nullptr);
        ASSERT_GE(o->n_points, 60);
        FT_Pos right = 0, top = 0;
        for (int i = 0; i < o->n_points; ++i) right = std::max(right, o->points[i].x), top = std::max(top, o->points[i].y);
        EXPECT_EQ(right, 59 * 300 + 299);
        EXPECT_EQ(top, code == 0x500 ? 2100 : 1000);
    }
}

int RecTestToBlock(const BYTE* bytes, int length, int offset, void* user) {
    auto* b = static_cast<std::pair<HGLOBAL, int64_t>*>(user);
    return PDWritePackageBlock(&b->first, &b->second, bytes, length, offset);
}

// The memory output holds exactly what the header announces; a longer package fails with 13.
TEST(RecorderHostTest, MemoryOutputRefusesWritesPastItsBlock) {
    CPDRecorderEngine e = RecTestEngine();
    ASSERT_EQ(RecTestRecord(e, 'A', RecTestBox(0, 0, 500, 700)), 0);
    const std::vector<BYTE> p = RecTestEnd(e);
    std::pair<HGLOBAL, int64_t> block{nullptr, 0};
    ASSERT_EQ(e.End(RecTestToBlock, &block), 0);
    ASSERT_NE(block.first, nullptr);
    EXPECT_EQ(block.second, static_cast<int64_t>(p.size()));
    EXPECT_TRUE(std::equal(p.begin(), p.end(), static_cast<const BYTE*>(GlobalLock(block.first))));
    GlobalUnlock(block.first);
    GlobalFree(block.first);

    // A header that understates its glyph section: the block ends before the trailer.
    std::vector<BYTE> header(p.begin(), p.begin() + 58);
    header[34] = static_cast<BYTE>(header[34] - 1);
    block = {nullptr, 0};
    ASSERT_EQ(PDWritePackageBlock(&block.first, &block.second, header.data(), 58, 0), 0);
    EXPECT_EQ(block.second, static_cast<int64_t>(p.size()) - 1);
    EXPECT_NE(PDWritePackageBlock(&block.first, &block.second, p.data() + p.size() - 8, 8, static_cast<int>(p.size()) - 8), 0);
    EXPECT_EQ(PDWritePackageBlock(&block.first, &block.second, p.data() + p.size() - 8, 7, static_cast<int>(p.size()) - 8), 0);
    EXPECT_NE(PDWritePackageBlock(&block.first, &block.second, p.data(), 1, -1), 0);
    GlobalFree(block.first);
    // A first write that is not a header allocates nothing.
    block = {nullptr, 0};
    EXPECT_NE(PDWritePackageBlock(&block.first, &block.second, p.data(), 57, 0), 0);
    EXPECT_EQ(block.first, nullptr);
}

TEST(RecorderHostTest, ArgumentsAndSizes) {
    PDRecordAttributes attrs;
    HGLOBAL block = nullptr;
    int length = 0;
    EXPECT_EQ(RecordFontPackage(0, nullptr, &attrs, 1, 3, &block, &length, nullptr, 0, 2, nullptr), kPDRecBadOutputKind);
    EXPECT_FALSE(PDCanConvertCodes(false, 129, false));
    EXPECT_TRUE(PDCanConvertCodes(false, 129, true));
    EXPECT_TRUE(PDCanConvertCodes(true, 129, false));
    EXPECT_EQ(PDCodePageOfCharSet(129), 949u);
    EXPECT_EQ(PDCodePageOfCharSet(222), 874u);
    EXPECT_EQ(PDCodePageOfCharSet(77), 0u);
    // 2400 dpi at 72 points passes 32 bits before the division.
    const WORD points[] = {72, 12};
    const WORD dpi[] = {2400, 96};
    EXPECT_EQ(PDBitmapSizes(points, 2, dpi, 2), (std::vector<uint32_t>{2400u << 16, 96u << 16, 400u << 16, 16u << 16}));
}

// The installed font's outline box and advance at 2048 pixels per em, through the system.
struct RecReference {
    bool ok = false;
    LONG box[4] = {0, 0, 0, 0};
    bool empty = true;
    int advance = 0;
    // On-curve points, the implied midpoints of quadratic runs included.
    std::vector<std::pair<LONG, LONG>> on;
    // The outline flattened, contour by contour.
    std::vector<std::vector<std::pair<double, double>>> lines;
};

using RecPolyline = std::vector<std::pair<double, double>>;

void RecFlattenQuad(RecPolyline& line, std::pair<double, double> c, std::pair<double, double> e) {
    const std::pair<double, double> s = line.back();
    for (int i = 1; i <= 16; ++i) {
        const double t = i / 16.0, u = 1 - t;
        line.push_back({u * u * s.first + 2 * u * t * c.first + t * t * e.first,
                        u * u * s.second + 2 * u * t * c.second + t * t * e.second});
    }
}

// The distance from a point to the nearest of the lines.
double RecDistance(const std::vector<RecPolyline>& lines, double x, double y) {
    double best = 1e18;
    for (const RecPolyline& l : lines) {
        for (size_t i = 0; i < l.size(); ++i) {
            const auto a = l[i], b = l[(i + 1) % l.size()];
            const double dx = b.first - a.first, dy = b.second - a.second, len = dx * dx + dy * dy;
            double t = len > 0 ? ((x - a.first) * dx + (y - a.second) * dy) / len : 0;
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(a.first + t * dx - x, a.second + t * dy - y));
        }
    }
    return best;
}

// FreeType's outline flattened, contour by contour.
std::vector<RecPolyline> RecFlatten(const FT_Outline* o) {
    std::vector<RecPolyline> out;
    int first = 0;
    for (int c = 0; c < o->n_contours; ++c) {
        const int last = o->contours[c];
        RecPolyline line;
        auto pt = [o](int i) { return std::pair<double, double>(double(o->points[i].x), double(o->points[i].y)); };
        line.push_back(pt(first));
        for (int i = first + 1; i <= last + 1;) {
            const int k = i > last ? first : i;
            if (FT_CURVE_TAG(o->tags[k]) == FT_CURVE_TAG_CUBIC) {
                const auto s0 = line.back(), c1 = pt(k), c2 = pt(i + 1 > last ? first : i + 1);
                const int ke = i + 2 > last ? first + (i + 2 - last - 1) : i + 2;
                const auto e = pt(ke);
                for (int j = 1; j <= 16; ++j) {
                    const double t = j / 16.0, u = 1 - t;
                    line.push_back({u * u * u * s0.first + 3 * u * u * t * c1.first + 3 * u * t * t * c2.first + t * t * t * e.first,
                                    u * u * u * s0.second + 3 * u * u * t * c1.second + 3 * u * t * t * c2.second + t * t * t * e.second});
                }
                i += 3;
            } else {
                line.push_back(pt(k));
                ++i;
            }
        }
        out.push_back(line);
        first = last + 1;
    }
    return out;
}

RecReference RecReferenceOf(HDC dc, WORD code) {
    RecReference r;
    GLYPHMETRICS gm{};
    MAT2 m{};
    m.eM11.value = 1, m.eM22.value = 1;
    DWORD n = GetGlyphOutlineW(dc, code, GGO_NATIVE | GGO_UNHINTED, &gm, 0, nullptr, &m);
    if (n == GDI_ERROR) return r;
    std::vector<BYTE> buf(n);
    if (n && GetGlyphOutlineW(dc, code, GGO_NATIVE | GGO_UNHINTED, &gm, n, buf.data(), &m) != n) return r;
    r.ok = true;
    r.advance = gm.gmCellIncX;
    // Every point of the records (on- and off-curve), as FreeType's box does.
    auto add = [&r](const POINTFX& p) {
        LONG x = (static_cast<LONG>(p.x.value) * 65536 + p.x.fract + 0x8000) >> 16;
        LONG y = (static_cast<LONG>(p.y.value) * 65536 + p.y.fract + 0x8000) >> 16;
        if (r.empty) { r.box[0] = r.box[2] = x, r.box[1] = r.box[3] = y, r.empty = false; }
        r.box[0] = std::min(r.box[0], x), r.box[1] = std::min(r.box[1], y);
        r.box[2] = std::max(r.box[2], x), r.box[3] = std::max(r.box[3], y);
    };
    auto whole = [](const FIXED& f) { return (static_cast<LONG>(f.value) * 65536 + f.fract + 0x8000) >> 16; };
    for (size_t at = 0; at < buf.size();) {
        TTPOLYGONHEADER h;
        std::memcpy(&h, buf.data() + at, sizeof h);
        add(h.pfxStart);
        r.on.push_back({whole(h.pfxStart.x), whole(h.pfxStart.y)});
        r.lines.push_back({{double(whole(h.pfxStart.x)), double(whole(h.pfxStart.y))}});
        for (size_t p = at + sizeof h; p < at + h.cb;) {
            WORD head[2];
            std::memcpy(head, buf.data() + p, 4);
            std::vector<std::pair<LONG, LONG>> pts;
            for (WORD i = 0; i < head[1]; ++i) {
                POINTFX fx;
                std::memcpy(&fx, buf.data() + p + 4 + i * sizeof fx, sizeof fx);
                add(fx);
                pts.push_back({whole(fx.x), whole(fx.y)});
            }
            RecPolyline& line = r.lines.back();
            for (size_t i = 0; i < pts.size(); ++i) {
                if (head[0] == TT_PRIM_LINE) {
                    line.push_back({double(pts[i].first), double(pts[i].second)});
                } else if (i + 1 < pts.size()) {
                    const bool lastCtl = i + 2 == pts.size();
                    const std::pair<double, double> e =
                        lastCtl ? std::pair<double, double>(pts[i + 1].first, pts[i + 1].second)
                                : std::pair<double, double>((pts[i].first + pts[i + 1].first) / 2.0,
                                                            (pts[i].second + pts[i + 1].second) / 2.0);
                    RecFlattenQuad(line, {double(pts[i].first), double(pts[i].second)}, e);
                }
                if (head[0] == TT_PRIM_LINE || i + 1 == pts.size()) {
                    r.on.push_back(pts[i]);
                } else if (i + 2 < pts.size()) {
                    // Between two control points of a quadratic run.
                    r.on.push_back({(pts[i].first + pts[i + 1].first) / 2, (pts[i].second + pts[i + 1].second) / 2});
                }
            }
            p += 4 + head[1] * sizeof(POINTFX);
        }
        // A contour of one point draws nothing (some fonts carry one).
        if (r.lines.back().size() == 1) {
            r.lines.pop_back();
            r.on.pop_back();
        }
        at += h.cb;
    }
    return r;
}

// Differing dark pixels allowed, in percent of the installed drawing's ink (first runs: 0.8 %).
constexpr int kRecInkDifferencePercent = 3;

class RecorderFontTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_dc = CreateCompatibleDC(nullptr);
        LOGFONTA lf{};
        lf.lfHeight = -48;
        lf.lfWeight = 400;
        std::strcpy(lf.lfFaceName, GetParam());
        m_font = CreateFontIndirectA(&lf);
        m_old = SelectObject(m_dc, m_font);
        lf.lfHeight = -2048;
        m_big = CreateFontIndirectA(&lf);
    }
    void TearDown() override {
        SelectObject(m_dc, m_old);
        DeleteObject(m_font);
        DeleteObject(m_big);
        DeleteDC(m_dc);
    }
    HDC m_dc = nullptr;
    HFONT m_font = nullptr, m_big = nullptr;
    HGDIOBJ m_old = nullptr;
};

void RecTestGather(void* param, const BYTE* bytes, int length) {
    auto* out = static_cast<std::vector<BYTE>*>(param);
    EXPECT_LE(length, 32768);
    out->insert(out->end(), bytes, bytes + length);
}

TEST_P(RecorderFontTest, RecordedGlyphsMatchTheInstalledFont) {
    const std::u16string text = u"The quick brown fox, 0123456789! \u00E0\u00E9\u00FC\u00DF";
    std::vector<WORD> codes;
    for (char16_t c : text) {
        if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    }
    PDRecordAttributes attrs;
    HGLOBAL block = nullptr;
    int length = 0;
    ASSERT_EQ(RecordFontPackage(0, m_dc, &attrs, 1, 1, &block, &length, codes.data(), static_cast<WORD>(codes.size()), 2,
                                nullptr), 0);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(static_cast<SIZE_T>(length), GlobalSize(block));
    const BYTE* at = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> package(at, at + length);
    GlobalUnlock(block);
    GlobalFree(block);

    // The callback output carries the same bytes in pieces.
    std::vector<BYTE> pieces;
    ASSERT_EQ(RecordFontPackage(0, m_dc, &attrs, 1, 0, reinterpret_cast<void*>(&RecTestGather), &pieces, codes.data(),
                                static_cast<WORD>(codes.size()), 2, nullptr), 0);
    EXPECT_EQ(pieces, package);

    // A file output writes the same bytes at the offset given, after what the file held.
    char dir[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, dir), 0u);
    std::string path = std::string(dir) + "rec_package_" + std::to_string(GetCurrentProcessId()) + ".bin";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "prefix--", 8, &done, nullptr));
    LONG where = 8;
    EXPECT_EQ(RecordFontPackage(0, m_dc, &attrs, 1, 2, file, &where, codes.data(), static_cast<WORD>(codes.size()), 2,
                                nullptr), 0);
    std::vector<BYTE> stored(package.size() + 8 + 1);
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ASSERT_TRUE(ReadFile(file, stored.data(), static_cast<DWORD>(stored.size()), &done, nullptr));
    CloseHandle(file);
    DeleteFileA(path.c_str());
    ASSERT_EQ(done, package.size() + 8);
    EXPECT_EQ(std::string(stored.begin(), stored.begin() + 8), "prefix--");
    EXPECT_TRUE(std::equal(package.begin(), package.end(), stored.begin() + 8));

    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(package.data(), length, &read), kPDPackageOk);
    EXPECT_EQ(read, length);
    EXPECT_EQ(model.physFont.chars.size(), codes.size() + 1);  // the default glyph too
    EXPECT_EQ(model.physFont.outlineResolution, 2048);

    RecFreeType ft(package);
    ASSERT_TRUE(ft.Ok());
    HGDIOBJ was = SelectObject(m_dc, m_big);
    for (WORD code : codes) {
        SCOPED_TRACE(code);
        RecReference ref = RecReferenceOf(m_dc, code);
        ASSERT_TRUE(ref.ok);
        FT_Pos advance = 0;
        const FT_Outline* o = ft.Load(code, &advance);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(advance, ref.advance);
        if (ref.empty) {
            EXPECT_EQ(o->n_points, 0);
            continue;
        }
        ASSERT_GT(o->n_points, 0);
        // The package box (with its cubic controls) lies within the quadratic one.
        FT_BBox box;
        FT_Outline_Get_BBox(const_cast<FT_Outline*>(o), &box);
        EXPECT_NEAR(box.xMin, ref.box[0], 40);
        EXPECT_NEAR(box.yMin, ref.box[1], 40);
        EXPECT_NEAR(box.xMax, ref.box[2], 40);
        EXPECT_NEAR(box.yMax, ref.box[3], 40);
        // Every on-curve point of the package lies on the installed outline, and every on-curve
        // point of the installed outline lies within the fitting tolerance (8.2 units at 2048
        // per em, and a unit of rounding) of the package's curves.
        const std::vector<RecPolyline> recorded = RecFlatten(o);
        double worstOn = 0, worstFit = 0;
        for (int i = 0; i < o->n_points; ++i) {
            if (FT_CURVE_TAG(o->tags[i]) == FT_CURVE_TAG_ON) {
                worstOn = std::max(worstOn, RecDistance(ref.lines, double(o->points[i].x), double(o->points[i].y)));
            }
        }
        for (const auto& q : ref.on) worstFit = std::max(worstFit, RecDistance(recorded, q.first, q.second));
        EXPECT_LE(worstOn, 1.5);
        EXPECT_LE(worstFit, 8.2 + 1.5);
    }
    SelectObject(m_dc, was);
    EXPECT_EQ(ft.Load(0x4E00), nullptr);

    // Drawn by the embedded-font renderer at 48 pixels beside the installed font's drawing.
    CPDFontRenderer renderer;
    ASSERT_EQ(renderer.LoadFontFromPackage(kPDFontSourceMemory, package.data(), length, 0), 1);
    int differing = 0, inked = 0;
    for (WORD code : codes) {
        SCOPED_TRACE(code);
        TextSurface embedded(100, 100), installed(100, 100);
        renderer.SetDC(embedded.Dc());
        PDRunDescription run;
        run.SetFaceName(GetParam());
        run.weight = 400;
        run.ySize = -48;
        ASSERT_EQ(renderer.SelectFontInstance(run), kPDRendererOk);
        PDTextRun text{20, 70, &code, 1, nullptr, {0, 0}};
        ASSERT_TRUE(renderer.DrawGlyphRun(text, run, POINT{20, 70}, true));
        HGDIOBJ before = SelectObject(installed.Dc(), m_font);
        WCHAR ch = code;
        TextOutW(installed.Dc(), 20, 70, &ch, 1);
        SelectObject(installed.Dc(), before);
        RECT a = embedded.Ink(), b = installed.Ink();
        if (b.left >= b.right) {
            EXPECT_GE(a.left, a.right) << "ink where the font has none";
            continue;
        }
        ASSERT_LT(a.left, a.right) << "no ink";
        EXPECT_NEAR(a.left, b.left, 1);
        EXPECT_NEAR(a.top, b.top, 1);
        EXPECT_NEAR(a.right, b.right, 1);
        EXPECT_NEAR(a.bottom, b.bottom, 1);
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                differing += embedded.Dark(x, y) != installed.Dark(x, y) ? 1 : 0;
                inked += installed.Dark(x, y) ? 1 : 0;
            }
        }
    }
    // Anti-aliasing edges may differ; shapes may not.
    EXPECT_LT(differing * 100, inked * kRecInkDifferencePercent) << differing << " of " << inked;
}

INSTANTIATE_TEST_SUITE_P(Faces, RecorderFontTest, ::testing::Values("DejaVu Sans", "Liberation Serif"));

// The installed font file of a face, for FreeType's own reading of its metrics.
const char* RecFontFileOf(const std::string& face) {
    return face == "DejaVu Sans" ? "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
                                 : "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";
}

// Text drawn from a package with its top at the reference point sits where the installed
// font's TextOutW puts it, and the run's ascent is the cell ascent that FreeType reads from
// the font file (the Windows ascent of its OS/2 table) at that size.
TEST_P(RecorderFontTest, TopAlignedTextSitsWhereTheInstalledFontPutsIt) {
    const std::u16string text = u"Hxgb";
    std::vector<WORD> codes(text.begin(), text.end());
    PDRecordAttributes attrs;
    HGLOBAL block = nullptr;
    int length = 0;
    ASSERT_EQ(RecordFontPackage(0, m_dc, &attrs, 1, 1, &block, &length, codes.data(), static_cast<WORD>(codes.size()), 2,
                                nullptr), 0);
    const BYTE* at = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> package(at, at + length);
    GlobalUnlock(block);
    GlobalFree(block);

    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, RecFontFileOf(GetParam()), 0, &face), 0);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    const double ascent = os2->usWinAscent * 48.0 / face->units_per_EM;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    CPDFontRenderer renderer;
    ASSERT_EQ(renderer.LoadFontFromPackage(kPDFontSourceMemory, package.data(), length, 0), 1);
    for (const UINT align : {UINT(TA_TOP), UINT(TA_BOTTOM), UINT(TA_BASELINE)}) {
        SCOPED_TRACE(align);
        TextSurface embedded(300, 140), installed(300, 140);
        SetTextAlign(embedded.Dc(), align | TA_LEFT);
        SetTextAlign(installed.Dc(), align | TA_LEFT);
        renderer.SetDC(embedded.Dc());
        PDRunDescription run;
        run.SetFaceName(GetParam());
        run.weight = 400;
        run.ySize = -48;
        ASSERT_EQ(renderer.SelectFontInstance(run), kPDRendererOk);
        EXPECT_NEAR(renderer.GetLineMetrics()[0], ascent, 1.0);
        PDTextRun drawn{20, 60, codes.data(), static_cast<int>(codes.size()), nullptr, {0, 0}};
        ASSERT_TRUE(renderer.DrawGlyphRun(drawn, run, POINT{20, 60}, true));
        HGDIOBJ before = SelectObject(installed.Dc(), m_font);
        TextOutW(installed.Dc(), 20, 60, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()));
        SelectObject(installed.Dc(), before);
        const RECT a = embedded.Ink();
        const RECT b = installed.Ink();
        ASSERT_LT(a.top, a.bottom);
        ASSERT_LT(b.top, b.bottom);
        EXPECT_NEAR(a.top, b.top, 1);
        EXPECT_NEAR(a.bottom, b.bottom, 1);
        EXPECT_NEAR(a.left, b.left, 1);
    }
}

// A character the font lacks shows the font's default glyph; its outline is the default
// glyph's, so it is left out of the package, while the default glyph (code 0) and every
// character the font file maps (as FreeType reads its character map) are recorded.
TEST_P(RecorderFontTest, CharactersTheFontLacksAreLeftOut) {
    const WORD codes[] = {'a', 0x4E00, 'b', 0xE123, 0x0416, 0xFFF0, ' '};
    PDRecordAttributes attrs;
    std::vector<BYTE> package;
    ASSERT_EQ(RecordFontPackage(0, m_dc, &attrs, 1, 0, reinterpret_cast<void*>(&RecTestGather), &package, codes,
                                static_cast<WORD>(std::size(codes)), 2, nullptr), 0);
    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
    std::vector<int> recorded;
    for (const CPDCharRecord& c : model.physFont.chars) recorded.push_back(c.code);
    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, RecFontFileOf(GetParam()), 0, &face), 0);
    std::vector<int> mapped = {0};
    for (WORD code : codes) {
        if (FT_Get_Char_Index(face, code)) mapped.push_back(code);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    std::sort(mapped.begin(), mapped.end());
    EXPECT_EQ(recorded, mapped);
    // Some asked for are missing in both faces, some present.
    EXPECT_LT(mapped.size(), std::size(codes) + 1);
    EXPECT_GE(mapped.size(), 4u);
}

// A memory DC with a 48-px DejaVu Sans selected, given back when it goes.
struct RecDejaVuDc {
    RecDejaVuDc() {
        LOGFONTA lf{};
        lf.lfHeight = -48;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        font = CreateFontIndirectA(&lf);
        old = SelectObject(dc, font);
    }
    ~RecDejaVuDc() {
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    RecDejaVuDc(const RecDejaVuDc&) = delete;
    RecDejaVuDc& operator=(const RecDejaVuDc&) = delete;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
};

// The recording attributes' mode reaches the engine: the package model reads the compact
// records back with the same programs as the standard package's characters.
TEST(RecorderHostTest, AttributesModeRecordsCompactPackages) {
    RecDejaVuDc held;
    HDC dc = held.dc;
    const WORD codes[] = {'a', 'b', 'c', 'o', 0xE9};
    std::vector<CPDFontPackage> models(3);
    for (SHORT mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        PDRecordAttributes attrs;
        attrs.version = 3;
        attrs.mode = mode;
        std::vector<BYTE> package;
        ASSERT_EQ(RecordFontPackage(0, dc, &attrs, 1, 0, reinterpret_cast<void*>(&RecTestGather), &package, codes, 5, 2,
                                    nullptr), 0);
        ASSERT_GT(package.size(), 4u);
        EXPECT_EQ(package[3], '0' + mode);
        int read = 0;
        ASSERT_EQ(models[mode].Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
        ASSERT_EQ(models[mode].physFont.chars.size(), 6u);
        for (size_t i = 0; i < 6; ++i) {
            const CPDCharRecord& c = models[mode].physFont.chars[i];
            EXPECT_EQ(c.code, models[0].physFont.chars[i].code);
            EXPECT_EQ(c.setWidth, models[0].physFont.chars[i].setWidth);
            EXPECT_GT(c.glyphSize, 0);
            EXPECT_LE(c.glyphOffset + c.glyphSize, models[mode].header.glyphSectionSize);
        }
    }
    // The nibble programs are the smaller ones.
    EXPECT_LT(models[1].header.glyphSectionSize, models[0].header.glyphSectionSize);
}

// 2600 glyphs of a real font in the usual working memory: programs, then the font's records,
// name, sharing index and character tree move through the swap file until sharing is given
// up. Every glyph still comes back as the package of a memory large enough for everything
// draws it; only the programs shared before are shared.
TEST(RecorderHostTest, ShortWorkingMemoryKeepsEveryGlyph) {
    RecDejaVuDc held;
    std::vector<WORD> codes;
    for (int i = 0; i < 2600; ++i) codes.push_back(static_cast<WORD>(3 + i));
    PDRecordAttributes attrs;
    std::vector<BYTE> packages[2];
    const int budgets[2] = {1 << 22, 0};
    for (int k = 0; k < 2; ++k) {
        const int previous = PDSetRecorderWorkBytes(budgets[k]);
        EXPECT_EQ(RecordFontPackage(1, held.dc, &attrs, 1, 0, reinterpret_cast<void*>(&RecTestGather), &packages[k],
                                    codes.data(), static_cast<WORD>(codes.size()), 2, nullptr), 0);
        PDSetRecorderWorkBytes(previous);
    }
    // Sharing given up late stores later repeats again.
    ASSERT_GT(packages[1].size(), packages[0].size() + 1000);
    CPDFontPackage models[2];
    for (int k = 0; k < 2; ++k) {
        int read = 0;
        ASSERT_EQ(models[k].Read(packages[k].data(), static_cast<int>(packages[k].size()), &read), kPDPackageOk);
    }
    EXPECT_EQ(models[1].physFont.xMin, models[0].physFont.xMin);
    EXPECT_EQ(models[1].physFont.yMin, models[0].physFont.yMin);
    EXPECT_EQ(models[1].physFont.xMax, models[0].physFont.xMax);
    EXPECT_EQ(models[1].physFont.yMax, models[0].physFont.yMax);
    ASSERT_EQ(models[1].physFont.chars.size(), models[0].physFont.chars.size());
    RecFreeType large(packages[0]), usual(packages[1]);
    ASSERT_TRUE(large.Ok() && usual.Ok());
    // A glyph's points, its contours in any order (components come one by one).
    auto points = [](const FT_Outline* o) {
        std::vector<std::pair<FT_Pos, FT_Pos>> out;
        for (int i = 0; o && i < o->n_points; ++i) out.push_back({o->points[i].x, o->points[i].y});
        return out;
    };
    // Every point of one lies within two units (a shared scaled copy's leeway) of one of the other.
    auto within = [](const std::vector<std::pair<FT_Pos, FT_Pos>>& a, const std::vector<std::pair<FT_Pos, FT_Pos>>& b) {
        for (const auto& p : a) {
            bool near = false;
            for (const auto& q : b) near = near || (std::abs(p.first - q.first) <= 2 && std::abs(p.second - q.second) <= 2);
            if (!near) return false;
        }
        return true;
    };
    int compared = 0;
    for (const CPDCharRecord& c : models[0].physFont.chars) {
        SCOPED_TRACE(c.code);
        FT_Pos a0 = 0, a1 = 0;
        const FT_Outline* o0 = large.Load(c.code, &a0);
        ASSERT_NE(o0, nullptr);
        const int contours = o0->n_contours;
        const auto p0 = points(o0);
        const FT_Outline* o1 = usual.Load(c.code, &a1);
        ASSERT_NE(o1, nullptr);
        const auto p1 = points(o1);
        EXPECT_EQ(a1, a0);
        EXPECT_EQ(o1->n_contours, contours);
        EXPECT_TRUE(within(p0, p1) && within(p1, p0));
        if (::testing::Test::HasFailure()) break;
        ++compared;
    }
    EXPECT_EQ(compared, 2601);
}

TEST(RecorderChunkTest, LoneLastCodeJoinsTheLastChunk) {
    RecDejaVuDc held;
    HDC dc = held.dc;
    struct Case {
        int count;
        size_t chars;
    };
    // Glyph indexes 3 on; the default glyph joins every chunk.
    for (Case c : {Case{1501, 1502}, Case{3000, 3001}, Case{1, 2}}) {
        SCOPED_TRACE(c.count);
        std::vector<WORD> codes;
        for (int i = 0; i < c.count; ++i) codes.push_back(static_cast<WORD>(3 + i));
        std::vector<BYTE> package;
        bool ok = PDRecordCodes(dc, 1, 0, codes.data(), c.count, package);
        ASSERT_EQ(ok, c.chars != 0);
        if (!ok) continue;
        CPDFontPackage model;
        int read = 0;
        ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
        ASSERT_EQ(model.physFont.chars.size(), c.chars);
        EXPECT_EQ(model.physFont.chars.back().code, codes.back());
    }
}

TEST(RecorderChunkTest, CodesSplitIntoChunksOfAtMost1500) {
    struct Case {
        int count;
        std::vector<int> chunks;
    };
    const Case cases[] = {
        {0, {}},          {1, {1}},          {2, {2}},           {1500, {1500}},
        {1501, {1501}},   {1502, {1500, 2}}, {3000, {1500, 1500}}, {3001, {1500, 1501}},
        {4501, {1500, 1500, 1501}}, {4502, {1500, 1500, 1500, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDRecordChunks(c.count), c.chunks) << c.count;
    }
}

bool RecNoCodePage(UINT) {
    return false;
}

bool RecAnyCodePage(UINT) {
    return true;
}

// A Korean font request on a system without code page 949: codes that must pass through the
// code page cannot be converted, and the recording reports it.
TEST(RecorderHostTest, KoreanSetWithoutItsCodePageFails) {
    RecDejaVuDc held;
    HDC dc = held.dc;
    PDRecordAttributes attrs;
    attrs.charSet = 129;
    const WORD wideCodes[] = {'A', 'B'};
    const BYTE byteCodes[] = {'A', 'B'};
    struct Case {
        const char* version;
        PDCodePageProbe probe;
        SHORT format;
        int result;
    };
    const Case cases[] = {
        {"9x:4.10.2222 A", RecNoCodePage, 2, kPDRecNoConversion},
        {"9x:4.10.2222 A", RecAnyCodePage, 2, 0},
        {"5.1.2600", RecNoCodePage, 2, 0},
        {"5.1.2600", RecNoCodePage, 1, kPDRecNoConversion},
        {"5.1.2600", RecAnyCodePage, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " format " + std::to_string(c.format));
        setenv("PD_WINDOWS_VERSION", c.version, 1);
        PDCodePageProbe before = PDSetCodePageProbe(c.probe);
        HGLOBAL block = nullptr;
        int length = 0;
        const void* codes = c.format == 2 ? static_cast<const void*>(wideCodes) : byteCodes;
        EXPECT_EQ(RecordFontPackage(0, dc, &attrs, 1, 1, &block, &length, codes, 2, c.format, nullptr), c.result);
        PDSetCodePageProbe(before);
        unsetenv("PD_WINDOWS_VERSION");
        EXPECT_EQ(block != nullptr, c.result == 0);
        EXPECT_EQ(length > 0, c.result == 0);
        if (block) {
            const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
            CPDFontPackage model;
            int read = 0;
            EXPECT_EQ(model.Read(bytes, length, &read), kPDPackageOk);
            GlobalUnlock(block);
            GlobalFree(block);
            std::vector<int> got;
            for (const CPDCharRecord& r : model.physFont.chars) got.push_back(r.code);
            EXPECT_EQ(got, (std::vector<int>{0, 'A', 'B'}));
        }
    }
}

}  // namespace

#include "font_sets.h"
#include "package_builder.h"

namespace {

CPDFontUsage* RecTestUsage(const char* face, BYTE glyphIndex, const std::u16string& codes) {
    auto* usage = new CPDFontUsage;
    PDFontRecord record;
    record.weight = 400;
    record.glyphIndex = glyphIndex;
    usage->SetFontRecord(record);
    usage->SetFaceName(face);
    CPDWordArray list;
    for (char16_t c : codes) list.Add(c);
    usage->SetCodes(list);
    return usage;
}

std::vector<int> RecTestCodes(const std::vector<BYTE>& bytes) {
    CPDFontPackage model;
    int read = 0;
    std::vector<int> codes;
    if (model.Read(bytes.data(), static_cast<int>(bytes.size()), &read) != kPDPackageOk) return codes;
    for (const CPDCharRecord& c : model.physFont.chars) codes.push_back(c.code);
    return codes;
}

TEST(DocFontsTest, ReferencesOfOneFontMergeIntoOneEntry) {
    CPDFontRenderer renderer;
    CPDDocFonts fonts;
    std::unique_ptr<CPDFontUsage> abc(RecTestUsage("Test Sans", 0, u"ABC"));
    std::unique_ptr<CPDFontUsage> xyz(RecTestUsage("Test Sans", 0, u"XYZ"));
    std::unique_ptr<CPDFontUsage> indexed(RecTestUsage("Test Sans", 1, u"XYZ"));
    pdtest::PackageRecipe first, second;
    first.chars = pdtest::Boxes(u"ABC");
    second.chars = pdtest::Boxes(u"XYZ");
    pdtest::PackageBytes a = pdtest::BuildPackage(first), b = pdtest::BuildPackage(second);

    EXPECT_FALSE(fonts.MergeFontPackage(*abc, a.data(), static_cast<int>(a.size()))) << "no renderer";
    fonts.SetRenderer(&renderer);
    ASSERT_TRUE(fonts.MergeFontPackage(*abc, a.data(), static_cast<int>(a.size())));
    ASSERT_EQ(fonts.GetEntryCount(), 1);
    EXPECT_EQ(fonts.GetEntry(0).rendererFont, 1);
    EXPECT_FALSE(fonts.GetEntry(0).pending);
    ASSERT_TRUE(fonts.MergeFontPackage(*xyz, b.data(), static_cast<int>(b.size())));
    ASSERT_EQ(fonts.GetEntryCount(), 1);
    EXPECT_TRUE(fonts.GetEntry(0).pending);
    // Codes already held change nothing and still succeed.
    ASSERT_TRUE(fonts.MergeFontPackage(*abc, a.data(), static_cast<int>(a.size())));
    // Broken bytes for a new code fail and leave the entry as it was.
    std::unique_ptr<CPDFontUsage> q(RecTestUsage("Test Sans", 0, u"Q"));
    std::vector<BYTE> broken(b.begin(), b.begin() + 70);
    EXPECT_FALSE(fonts.MergeFontPackage(*q, broken.data(), static_cast<int>(broken.size())));
    EXPECT_EQ(fonts.GetEntry(0).usage.GetCodes().GetSize(), 6);
    // The glyph-index flag makes another font.
    ASSERT_TRUE(fonts.MergeFontPackage(*indexed, b.data(), static_cast<int>(b.size())));
    EXPECT_EQ(fonts.GetEntryCount(), 2);

    EXPECT_EQ(RecTestCodes(fonts.GetEntry(0).bytes), (std::vector<int>{'A', 'B', 'C'}));
    EXPECT_TRUE(fonts.BuildPendingFonts());
    EXPECT_FALSE(fonts.GetEntry(0).pending);
    EXPECT_EQ(RecTestCodes(fonts.GetEntry(0).bytes), (std::vector<int>{'A', 'B', 'C', 'X', 'Y', 'Z'}));
    EXPECT_EQ(fonts.GetEntry(0).rendererFont, 1);
    EXPECT_FALSE(fonts.BuildPendingFonts()) << "nothing pending";
    // The reloaded font draws the merged characters.
    PDRunDescription run;
    run.SetFaceName("Test Sans");
    run.ySize = -20;
    ASSERT_EQ(renderer.SelectFontInstance(run), kPDRendererOk);
    const WORD merged[] = {'A', 'Z'};
    EXPECT_EQ(renderer.MeasureText(merged, 2, nullptr), 20);
    fonts.DeletePackages();
    EXPECT_EQ(fonts.GetEntry(0).model, nullptr);
}

}  // namespace

#include "../../document/tests/document_fixture.h"
#include "../../model/tests/test_document.h"

namespace {

class RecPageFontsTest : public ::testing::Test {
protected:
    TestApp m_app;
    CPDDocument m_doc{&m_app};
};

TEST_F(RecPageFontsTest, PageFontsBecomeReferencesTheDocumentReads) {
    CPDPage page(&m_doc);
    page.SetHeader(new CPDPageHeader(), true);
    CPDPageFonts fonts;
    fonts.AddFont(RecTestUsage("DejaVu Sans", 0, u"Hello"));
    fonts.AddFont(RecTestUsage("Liberation Serif", 0, u"Q"));
    std::vector<DWORD> keys;
    ASSERT_TRUE(RecordPageFonts(fonts, &page, keys));
    // The one-code usage has its reference too (checked on its own below).
    ASSERT_EQ(keys.size(), 2u);
    auto* ref = dynamic_cast<CPDFontRef*>(page.GetObjectByKey(static_cast<int>(keys[0])));
    ASSERT_NE(ref, nullptr);
    auto* usage = dynamic_cast<CPDFontUsage*>(page.GetObjectByKey(static_cast<int>(ref->GetUsageKey())));
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->GetFaceName(), "DejaVu Sans");
    ASSERT_EQ(ref->GetPackageLength(), static_cast<DWORD>(ref->GetSize()));
    std::vector<BYTE> package(ref->GetData(), ref->GetData() + ref->GetSize());
    EXPECT_EQ(RecTestCodes(package), (std::vector<int>{0, 'H', 'e', 'l', 'o'}));
    // The caller's item rides in the auxiliary data.
    const std::string item = "mumble";
    EXPECT_NE(std::search(package.begin(), package.end(), item.begin(), item.end()), package.end());

    CPDFontRenderer renderer;
    CPDDocFonts docFonts;
    docFonts.SetRenderer(&renderer);
    ASSERT_TRUE(docFonts.ReadFontPackages(&m_doc, keys[0]));
    ASSERT_EQ(docFonts.GetEntryCount(), 1);
    EXPECT_EQ(docFonts.GetEntry(0).rendererFont, 1);
    EXPECT_FALSE(docFonts.ReadFontPackages(&m_doc, 0x7FFF0)) << "no such key";
}

// A page whose only character new to the document is its bullet: the usage holds that one
// code, which is recorded, merged into the document's font and measured as wide as FreeType
// makes it from the installed font.
TEST_F(RecPageFontsTest, AUsageOfOneCodeIsRecordedAndMeasuresAsTheInstalledFont) {
    CPDPage first(&m_doc), second(&m_doc);
    first.SetHeader(new CPDPageHeader(), true);
    second.SetHeader(new CPDPageHeader(), true);
    CPDPageFonts firstFonts, secondFonts;
    firstFonts.AddFont(RecTestUsage("Liberation Sans", 0, u"First"));
    secondFonts.AddFont(RecTestUsage("Liberation Sans", 0, u"\u2022"));
    std::vector<DWORD> keys;
    ASSERT_TRUE(RecordPageFonts(firstFonts, &first, keys));
    ASSERT_TRUE(RecordPageFonts(secondFonts, &second, keys));
    ASSERT_EQ(keys.size(), 2u);
    auto* ref = dynamic_cast<CPDFontRef*>(second.GetObjectByKey(static_cast<int>(keys[1])));
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(RecTestCodes(std::vector<BYTE>(ref->GetData(), ref->GetData() + ref->GetSize())),
              (std::vector<int>{0, 0x2022}));

    CPDFontRenderer renderer;
    CPDDocFonts docFonts;
    docFonts.SetRenderer(&renderer);
    ASSERT_TRUE(docFonts.ReadFontPackages(&m_doc, keys[0]));
    ASSERT_TRUE(docFonts.ReadFontPackages(&m_doc, keys[1]));
    ASSERT_EQ(docFonts.GetEntryCount(), 1);
    ASSERT_TRUE(docFonts.BuildPendingFonts());
    PDRunDescription run;
    run.SetFaceName("Liberation Sans");
    run.ySize = -200;
    ASSERT_EQ(renderer.SelectFontInstance(run), kPDRendererOk);
    const WORD bullet[] = {0x2022};

    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib, "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", 0, &face), 0);
    const FT_UInt index = FT_Get_Char_Index(face, 0x2022);
    ASSERT_NE(index, 0u);
    ASSERT_EQ(FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE), 0);
    const double advance = face->glyph->advance.x * 200.0 / face->units_per_EM;
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    EXPECT_GT(advance, 50.0);
    EXPECT_NEAR(renderer.MeasureText(bullet, 1, nullptr), advance, 1.0);
}

}  // namespace

#include "recorder_swap.h"

namespace {

// The host's temporary file in memory, with every write it was asked for.
struct RecSwapHost {
    std::vector<BYTE> file;
    std::vector<std::pair<int64_t, int>> writes;
    bool failWrites = false;
    bool failReads = false;
    // Reads of less than a page (data, not the file's own page tables) fail.
    bool failShortReads = false;
};

int RecSwapWrite(BYTE* bytes, int length, int64_t offset, void* user) {
    auto* h = static_cast<RecSwapHost*>(user);
    if (h->failWrites || offset > static_cast<int64_t>(h->file.size())) return 1;
    h->writes.push_back({offset, length});
    if (h->file.size() < static_cast<size_t>(offset + length)) h->file.resize(static_cast<size_t>(offset + length));
    std::memcpy(h->file.data() + offset, bytes, static_cast<size_t>(length));
    return 0;
}

int RecSwapRead(BYTE* bytes, int length, int64_t offset, void* user) {
    auto* h = static_cast<RecSwapHost*>(user);
    if (h->failReads || (h->failShortReads && length < CPDRecorderSwapFile::kPageSize) ||
        offset + length > static_cast<int64_t>(h->file.size())) {
        return 1;
    }
    std::memcpy(bytes, h->file.data() + offset, static_cast<size_t>(length));
    return 0;
}

TEST(RecorderSwapTest, StreamsRoundTripAndChainTheirTables) {
    RecSwapHost host;
    CPDRecorderSwapFile swap(RecSwapWrite, RecSwapRead, &host);
    BYTE probe[4];
    EXPECT_EQ(swap.Read(0, probe, 4, 0), -1) << "nothing written";
    // One byte at 510 pages: first table and a data page; at 511 pages: a second table too.
    const BYTE one = 7;
    ASSERT_EQ(swap.Write(2, &one, 1, 510 * 1024), 0);
    EXPECT_EQ(swap.NextPage(), 3);
    ASSERT_EQ(swap.Write(3, &one, 1, 511 * 1024), 0);
    EXPECT_EQ(swap.NextPage(), 6);
    EXPECT_EQ(swap.Read(3, probe, 1, 0), -1) << "never written";
    EXPECT_EQ(swap.Read(3, probe, 1, 511 * 1024 + 1), -1) << "past what was written";
    // Streams beyond the first directory page, data across page edges.
    std::vector<BYTE> data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + 3);
    for (int stream : {0, 600, 2000}) {
        ASSERT_EQ(swap.Write(stream, data.data(), static_cast<int>(data.size()), 1000), 0);
    }
    for (int stream : {0, 600, 2000}) {
        std::vector<BYTE> back(data.size());
        ASSERT_EQ(swap.Read(stream, back.data(), static_cast<int>(back.size()), 1000), 0) << stream;
        EXPECT_EQ(back, data) << stream;
    }
    ASSERT_EQ(swap.Read(3, probe, 1, 511 * 1024), 0);
    EXPECT_EQ(probe[0], 7);
    // Every host write lands at or before the file's end and is at most a page.
    size_t length = 0;
    for (auto [offset, n] : host.writes) {
        EXPECT_LE(offset, static_cast<int64_t>(length));
        EXPECT_LE(n, 1024);
        length = std::max(length, static_cast<size_t>(offset + n));
    }
    host.failWrites = true;
    EXPECT_EQ(swap.Write(9, data.data(), 10, 0), 3);
}

TEST(RecorderSwapTest, PagesRunOutAt32768) {
    RecSwapHost host;
    CPDRecorderSwapFile swap(RecSwapWrite, RecSwapRead, &host);
    const BYTE one = 1;
    int error = 0;
    int64_t page = 0;
    for (; page < 40000 && !error; ++page) {
        error = swap.Write(0, &one, 1, page * 1024);
    }
    EXPECT_EQ(error, 15);
    EXPECT_EQ(swap.NextPage(), 32768);
    EXPECT_LE(host.file.size(), 32768u * 1024);
}

}  // namespace

// Smooth runs of quadratics become one cubic when it keeps within the curve tolerance.
TEST(RecorderFitTest, SmoothRunsBecomeOneCubicWithinTheTolerance) {
    // 262 / 65536 of a 2048-unit em: 8.2 units, counted in 1/16384 unit.
    EXPECT_EQ(PDFitTolerance(262, 2048), 134144);
    EXPECT_NEAR(PDFitTolerance(262, 2048) / 16384.0, 8.2, 0.02);
    struct Case {
        int tolerance;
        bool corner;  // the two halves meet at an angle
        int onCurve;  // on-curve points of the quarter, its ends included
    };
    const Case cases[] = {{262, false, 2}, {500, false, 2}, {50, false, 3}, {500, true, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tolerance << (c.corner ? " corner" : ""));
        CPDRecorderEngine e = RecTestEngine();
        ASSERT_EQ(e.SetCurveTolerance(c.tolerance), 0);
        ASSERT_EQ(RecTestRecord(e, 'Q', [&c](CPDRecorderEngine* x) {
                      // A quarter circle of radius 1000 in two quadratics, as outline fonts draw it.
                      x->MoveTo(1000, 0);
                      x->CurveTo(1000, 414, 707, 707), x->CurveTo(c.corner ? 500 : 414, 1000, 0, 1000);
                      x->LineTo(0, 0);
                      x->MoveTo(2000, 0);
                  }), 0);
        ASSERT_EQ(RecTestRecord(e, 'P', RecTestBox(0, 0, 500, 700, 2000)), 0);
        RecFreeType ft(RecTestEnd(e));
        ASSERT_TRUE(ft.Ok());
        const FT_Outline* o = ft.Load('Q');
        ASSERT_NE(o, nullptr);
        int on = 0;
        for (int i = 0; i < o->n_points; ++i) on += FT_CURVE_TAG(o->tags[i]) == FT_CURVE_TAG_ON && o->points[i].x > 0 ? 1 : 0;
        on += 1;  // (0, 1000)
        EXPECT_EQ(on, c.onCurve);
        if (c.onCurve == 2) {
            // Start, handles along the end tangents, end; a circle's handle is about 0.55 of it.
            ASSERT_GE(o->n_points, 4);
            EXPECT_EQ(o->points[0].x, 1000);
            EXPECT_EQ(o->points[0].y, 0);
            EXPECT_EQ(o->points[1].x, 1000);
            EXPECT_EQ(o->points[2].y, 1000);
            EXPECT_NEAR(o->points[1].y, 552, 35);
            EXPECT_NEAR(o->points[2].x, 552, 35);
            EXPECT_EQ(o->points[3].x, 0);
            EXPECT_EQ(o->points[3].y, 1000);
        }
    }
}

// The subdivision depth: halvings until the pieces lie within a unit of their chords.
TEST(RecorderFitTest, CurveDepthGrowsWithTheBend) {
    struct Case {
        POINT c1, c2, to;
        int depth;
    };
    const Case cases[] = {
        {{100, 0}, {200, 0}, {300, 0}, 0},                 // straight
        {{100, 1}, {200, 1}, {300, 0}, 1},                 // a unit off its chord
        {{-100, -1}, {-200, -1}, {-300, 0}, 1},            // the same turned round
        {{0, 55}, {45, 100}, {100, 100}, 4},               // a quarter circle of radius 100
        {{0, 552}, {448, 1000}, {1000, 1000}, 5},          // of radius 1000
        {{0, 11040}, {8960, 20000}, {20000, 20000}, 8},    // of radius 20000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(PDCurveDepth(POINT{0, 0}, c.c1, c.c2, c.to), c.depth);
    }
    // Programs carry it beside the curve operator, capped at 7.
    PDGlyphShape shape;
    shape.ops = {'M', 'C', 'c', 'c'};
    shape.points = {{0, 0}, {0, 11040}, {8960, 20000}, {20000, 20000}};
    shape.depths = {0, 8, 0, 0};
    EXPECT_EQ(PDEncodeStandardProgram(shape)[2] & 0xF0, 0xF0);
    shape.depths = {0, 2, 0, 0};
    EXPECT_EQ(PDEncodeStandardProgram(shape)[2] & 0xF0, 0xA0);
}

// A run whose chord runs along an axis takes its parameters from the other axis alone.
TEST(RecorderFitTest, ChordAlongAnAxisStillFits) {
    const std::vector<PDQuadPiece> run{{{300, 250}, {300, 500}}, {{300, 750}, {0, 1000}}};
    std::vector<PDCubicPiece> out;
    PDFitQuadraticRun(POINT{0, 0}, run, PDFitTolerance(262, 2048), out);
    ASSERT_EQ(out.size(), 1u);
    // Handles along the end tangents, about as long as the bulge needs.
    EXPECT_GT(out[0].c1.x, 300);
    EXPECT_GT(out[0].c1.y, 250);
    EXPECT_GT(out[0].c2.x, 300);
    EXPECT_LT(out[0].c2.y, 750);
    EXPECT_EQ(out.back().to.x, 0);
    EXPECT_EQ(out.back().to.y, 1000);
    // The two halves of one parabola: its own cubic comes back.
    EXPECT_EQ(out[0].c1.x, 400);
    EXPECT_EQ(out[0].c1.y, 333);
    EXPECT_EQ(out[0].c2.x, 400);
    EXPECT_EQ(out[0].c2.y, 667);
    std::vector<PDCubicPiece> turned;
    PDFitQuadraticRun(POINT{0, 0}, {{{250, 300}, {500, 300}}, {{750, 300}, {1000, 0}}}, PDFitTolerance(262, 2048), turned);
    ASSERT_EQ(turned.size(), 1u);
    EXPECT_EQ(turned[0].c1.x, 333);
    EXPECT_EQ(turned[0].c1.y, 400);
    EXPECT_EQ(turned[0].c2.x, 667);
    EXPECT_EQ(turned[0].c2.y, 400);
    for (const PDCubicPiece& k : out) {
        for (const POINT& p : {k.c1, k.c2, k.to}) {
            EXPECT_GE(p.x, 0);
            EXPECT_LE(p.x, 400);
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.y, 1000);
        }
    }
    // A run that ends where it starts has no chord to measure along: it is split into its pieces.
    out.clear();
    const std::vector<PDQuadPiece> loop{{{100, 100}, {200, 100}}, {{100, 300}, {0, 0}}};
    PDFitQuadraticRun(POINT{0, 0}, loop, PDFitTolerance(262, 2048), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].to.x, 200);
    EXPECT_EQ(out[1].to.x, 0);
    EXPECT_EQ(out[1].to.y, 0);
    // A lone piece is raised exactly: (S + 2C) / 3 and (E + 2C) / 3 in 16.16, rounded.
    const PDCubicPiece exact = PDExactCubic(POINT{0, 0}, POINT{-1000, 1000}, POINT{-1000, 0});
    EXPECT_EQ(exact.c1.x, -667);
    EXPECT_EQ(exact.c1.y, 667);
    EXPECT_EQ(exact.c2.x, -1000);
    EXPECT_EQ(exact.c2.y, 667);
}

// Points on a circle of radius 1000 from `from` to `to` degrees, every `step` degrees.
static std::vector<PDRunPoint> RecFitArc(int step, int from = 0, int to = 90, double radius = 1000) {
    std::vector<PDRunPoint> run;
    for (int d = from; d <= to; d += step) {
        const double a = d * 3.14159265358979 / 180;
        run.push_back({POINT{static_cast<LONG>(std::lround(radius * std::cos(a))), static_cast<LONG>(std::lround(radius * std::sin(a)))}, false});
    }
    return run;
}

// Lines that bend one way between two corners are fitted like curves.
TEST(RecorderFitTest, LinesBendingOneWayBecomeOneCubic) {
    struct Case {
        int step;
        int tolerance;
        size_t pieces;
    };
    // Ten lines of 9 degrees lie within 8.2 units of one cubic; two of 45 degrees are left as
    // they are (three points with an on-curve middle); at the least tolerance the arc of
    // 9-degree lines needs more pieces (0: more than one).
    const Case cases[] = {{9, 262, 1}, {45, 262, 2}, {9, 50, 0}, {3, 262, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << " " << c.tolerance);
        std::vector<PDCubicPiece> out;
        const std::vector<PDRunPoint> run = RecFitArc(c.step);
        PDConvertRun(run, PDFitTolerance(c.tolerance, 2048), out);
        if (c.pieces) {
            ASSERT_EQ(out.size(), c.pieces);
        } else {
            ASSERT_GT(out.size(), 1u);
        }
        EXPECT_EQ(out.back().to.x, 0);
        EXPECT_EQ(out.back().to.y, 1000);
        if (c.step == 45) {
            EXPECT_TRUE(out[0].line && out[1].line);
            EXPECT_EQ(out[0].to.x, 707);
            continue;
        }
        if (c.pieces == 1) {
            // Handles along the end tangents (the first and last lines), about 0.55 of the radius.
            EXPECT_FALSE(out[0].line);
            const POINT d0{run[1].p.x - 1000, run[1].p.y}, h0{out[0].c1.x - 1000, out[0].c1.y};
            EXPECT_LE(std::abs(d0.x * h0.y - d0.y * h0.x), 2 * std::max(std::abs(d0.x), std::abs(d0.y)));
            EXPECT_NEAR(out[0].c1.y, 590, 40);
            EXPECT_NEAR(out[0].c2.x, 590, 40);
        }
        // Every line's end lies within the tolerance of the fitted curve (sampled finely).
        const double limit = PDFitTolerance(c.tolerance, 2048) / 16384.0 + 1;
        for (const PDRunPoint& p : run) {
            double best = 1e9;
            POINT from{1000, 0};
            for (const PDCubicPiece& k : out) {
                for (int i = 0; i <= 200; ++i) {
                    const double t = i / 200.0, s = 1 - t;
                    const double x = s * s * s * from.x + 3 * s * s * t * k.c1.x + 3 * s * t * t * k.c2.x + t * t * t * k.to.x;
                    const double y = s * s * s * from.y + 3 * s * s * t * k.c1.y + 3 * s * t * t * k.c2.y + t * t * t * k.to.y;
                    best = std::min(best, std::max(std::fabs(x - p.p.x), std::fabs(y - p.p.y)));
                }
                from = k.to;
            }
            EXPECT_LE(best, limit) << p.p.x << "," << p.p.y;
        }
    }
}

// The fit's products round by 8096 of 16384, so a handle just past the half stays below it.
TEST(RecorderFitTest, FitRoundsItsProductsByItsOwnConstant) {
    std::vector<PDCubicPiece> out;
    PDConvertRun(RecFitArc(9, 0, 90, 733), PDFitTolerance(262, 2048), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].c1.x, 698);
    EXPECT_EQ(out[0].c1.y, 451);
    EXPECT_EQ(out[0].c2.x, 451);
    EXPECT_EQ(out[0].c2.y, 698);
}

// A joint is a corner once the turn leaves a unit's wobble of either delta.
TEST(RecorderFitTest, TurnClassesOfJoints) {
    struct Case {
        POINT in, out;
        int turn;
    };
    const Case cases[] = {
        {{10, 3}, {10, 3}, 0},       {{17, 3}, {17, 4}, 0},    {{17, 4}, {17, 3}, 0},
        {{10, 0}, {0, 10}, 0x200},   {{10, 0}, {0, -10}, 0x100}, {{-10, -10}, {10, -10}, 0x200},
        {{0, -30}, {1, -30}, 0},     {{30, 0}, {-30, 1}, 0x300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDTurnClass(c.in, c.out), c.turn) << c.in.x << "," << c.in.y << " " << c.out.x << "," << c.out.y;
    }
}

// A line bending the other way, or turning back, starts a new run; the recorded glyph keeps it.
TEST(RecorderFitTest, OutlinesKeepLinesThatDoNotContinueACurve) {
    CPDRecorderEngine e = RecTestEngine();
    ASSERT_EQ(RecTestRecord(e, 'L', [](CPDRecorderEngine* x) {
                  // A control point on the chord: a line, not a curve.
                  x->MoveTo(0, 0), x->CurveTo(500, 250, 1000, 500);
                  x->LineTo(1000, 1000), x->LineTo(0, 1000);
                  x->MoveTo(1200, 0);
              }), 0);
    ASSERT_EQ(RecTestRecord(e, 'A', [](CPDRecorderEngine* x) {
                  // An arc of one-degree lines closed by two straight edges.
                  x->MoveTo(0, 0);
                  for (const PDRunPoint& p : RecFitArc(1, 10, 80)) x->LineTo(p.p.x, p.p.y);
                  x->MoveTo(1200, 0);
              }), 0);
    RecFreeType ft(RecTestEnd(e));
    ASSERT_TRUE(ft.Ok());
    const FT_Outline* o = ft.Load('L');
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->n_points, 4);
    for (int i = 0; i < o->n_points; ++i) EXPECT_EQ(FT_CURVE_TAG(o->tags[i]), FT_CURVE_TAG_ON) << i;
    o = ft.Load('A');
    ASSERT_NE(o, nullptr);
    // (0, 0), the arc's ends and two handles.
    ASSERT_EQ(o->n_points, 5);
    int handles = 0;
    for (int i = 0; i < o->n_points; ++i) handles += FT_CURVE_TAG(o->tags[i]) == FT_CURVE_TAG_CUBIC ? 1 : 0;
    EXPECT_EQ(handles, 2);
}

// Distinct zigzags of about 300 program bytes each.
int RecTestZigzags(CPDRecorderEngine& e, int count) {
    for (int c = 0; c < count; ++c) {
        int error = RecTestRecord(e, static_cast<WORD>(0x100 + c), [c](CPDRecorderEngine* x) {
            x->MoveTo(0, 0);
            for (int i = 1; i < 60; ++i) x->LineTo(i * 300 + c, (i % 2) * 1000);
            x->MoveTo(1000, 0);
        });
        if (error) return error;
    }
    return 0;
}

TEST(RecorderSwapTest, GlyphSectionMovesToTheSwapFileUnchanged) {
    CPDRecorderEngine plain = RecTestEngine();
    ASSERT_EQ(RecTestZigzags(plain, 300), 0);
    EXPECT_FALSE(plain.Swapped());
    const std::vector<BYTE> expected = RecTestEnd(plain);
    ASSERT_GT(expected.size(), 2u * CPDRecorderEngine::kWorkBytes);

    RecSwapHost host;
    CPDRecorderSwapFile swap(RecSwapWrite, RecSwapRead, &host);
    CPDRecorderEngine e = RecTestEngine();
    e.SetSwapFile(&swap);
    ASSERT_EQ(RecTestZigzags(e, 100), 0);
    EXPECT_FALSE(e.Swapped());
    ASSERT_EQ(RecTestZigzags(e, 200), 0);
    EXPECT_TRUE(e.Swapped());
    ASSERT_EQ(RecTestZigzags(e, 300), 0);
    EXPECT_EQ(RecTestEnd(e), expected);
    ASSERT_FALSE(host.writes.empty());
    for (const auto& w : host.writes) EXPECT_LE(w.second, CPDRecorderSwapFile::kPageSize);
    // Stream 0's data pages hold the section: the first program starts the first data page.
    const size_t section = static_cast<size_t>((expected[35] << 16) | (expected[36] << 8) | expected[37]);
    EXPECT_TRUE(std::search(host.file.begin(), host.file.end(), expected.begin() + static_cast<std::ptrdiff_t>(section),
                            expected.begin() + static_cast<std::ptrdiff_t>(section) + 1024) != host.file.end());

    // A failing read while writing the package, and a failing write while moving out.
    host.failReads = true;
    std::vector<BYTE> out;
    EXPECT_EQ(e.End(RecCollectPackage, &out), kPDRecSwapReadFailed);
    RecSwapHost broken;
    broken.failWrites = true;
    CPDRecorderSwapFile brokenSwap(RecSwapWrite, RecSwapRead, &broken);
    CPDRecorderEngine f = RecTestEngine();
    f.SetSwapFile(&brokenSwap);
    EXPECT_EQ(RecTestZigzags(f, 300), kPDRecSwapWriteFailed);
    EXPECT_FALSE(f.Swapped());
}

// ---- round trip without the fonts ----

#include <png.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace {

constexpr char kRtDirVariable[] = "PD_REC_NOFONTS_DIR";
constexpr char kRtChildTest[] = "RecorderRoundTripTest.ChildDrawsSavedPackagesWithoutFonts";
constexpr int kRtCell = 100;
// Differing dark pixels allowed, in percent of the installed drawing's ink (first run: 0.69 %
// for DejaVu Sans, 0.88 % for Liberation Serif).
constexpr int kRtDifferencePercent = 2;
const char* const kRtFaces[] = {"Liberation Serif", "DejaVu Sans"};
const char16_t kRtPage[] =
    u"Minutes of the weekly review, 14 March: the team agreed to ship version 2.5 on Friday. "
    u"Open questions (budget, hiring & travel) move to next week; see page 3 for details. "
    u"\u00C9quipe: Zo\u00EB, J\u00FCrgen, Fran\u00E7ois, \u00C5sa \u2014 \u201Cquoted\u201D text, 50% done; "
    u"#42 @home [x] {y} <z> ~ ^ | $ * + = / ? ! _ ` ' ; \u00A9 \u00AE \u00B0 \u00B1 \u00BD \u00DF \u00E6 \u00F8.";

std::vector<WORD> RtCodes() {
    std::vector<WORD> codes;
    for (char16_t c : std::u16string(kRtPage)) {
        if (c != u' ' && std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    }
    return codes;
}

std::string RtPath(const std::string& dir, int face, const char* kind) {
    return dir + "/face" + std::to_string(face) + kind;
}

bool RtWriteFile(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<BYTE> RtReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A grey strip of cells, 0 for ink; saved so that a failure can be looked at.
bool RtWritePng(const std::string& path, const std::vector<BYTE>& pixels, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + static_cast<size_t>(y) * width);
        png_write_end(png, info);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return ok;
}

// Each code drawn at 48 pixels in a cell of its own: its dark pixels, cell after cell.
std::vector<BYTE> RtDrawInstalled(const char* face, const std::vector<WORD>& codes) {
    LOGFONTA lf{};
    lf.lfHeight = -48;
    lf.lfWeight = 400;
    std::strcpy(lf.lfFaceName, face);
    HFONT font = CreateFontIndirectA(&lf);
    std::vector<BYTE> out;
    for (WORD code : codes) {
        TextSurface s(kRtCell, kRtCell);
        HGDIOBJ before = SelectObject(s.Dc(), font);
        WCHAR ch = code;
        TextOutW(s.Dc(), 20, 70, &ch, 1);
        SelectObject(s.Dc(), before);
        GdiFlush();
        for (int y = 0; y < kRtCell; ++y) {
            for (int x = 0; x < kRtCell; ++x) out.push_back(s.Dark(x, y) ? 1 : 0);
        }
    }
    DeleteObject(font);
    return out;
}

RECT RtInk(const BYTE* cell) {
    RECT box{kRtCell, kRtCell, 0, 0};
    for (int y = 0; y < kRtCell; ++y) {
        for (int x = 0; x < kRtCell; ++x) {
            if (cell[y * kRtCell + x]) {
                box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1), box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
    }
    return box;
}

void RtSaveStrip(const std::string& path, const std::vector<BYTE>& cells, size_t count) {
    const int width = static_cast<int>(count) * kRtCell;
    std::vector<BYTE> strip(static_cast<size_t>(width) * kRtCell, 255);
    for (size_t c = 0; c < count; ++c) {
        for (int y = 0; y < kRtCell; ++y) {
            for (int x = 0; x < kRtCell; ++x) {
                if (cells[c * kRtCell * kRtCell + static_cast<size_t>(y) * kRtCell + x]) {
                    strip[static_cast<size_t>(y) * width + c * kRtCell + x] = 0;
                }
            }
        }
    }
    EXPECT_TRUE(RtWritePng(path, strip, width, kRtCell));
}

}  // namespace

// Packages recorded from the installed fonts draw the page the same in a process that has no
// fonts at all: a fontconfig configuration that lists none.
TEST(RecorderRoundTripTest, PackagesDrawThePageWithoutTheFonts) {
    const std::string dir = ::testing::TempDir() + "rec_nofonts_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::vector<WORD> codes = RtCodes();
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(kRtFaces[f]);
        HDC dc = CreateCompatibleDC(nullptr);
        LOGFONTA lf{};
        lf.lfHeight = -48;
        lf.lfWeight = 400;
        std::strcpy(lf.lfFaceName, kRtFaces[f]);
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        PDRecordAttributes attrs;
        HGLOBAL block = nullptr;
        int length = 0;
        ASSERT_EQ(RecordFontPackage(0, dc, &attrs, 1, 1, &block, &length, codes.data(), static_cast<WORD>(codes.size()), 2,
                                    nullptr), 0);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        const BYTE* at = static_cast<const BYTE*>(GlobalLock(block));
        const std::vector<BYTE> package(at, at + length);
        GlobalUnlock(block);
        GlobalFree(block);
        // FreeType's own PFR driver reads every character of the package.
        RecFreeType ft(package);
        ASSERT_TRUE(ft.Ok());
        for (WORD code : codes) EXPECT_NE(ft.Load(code), nullptr) << code;
        ASSERT_TRUE(RtWriteFile(RtPath(dir, f, ".pfr"), package));
        const std::vector<BYTE> installed = RtDrawInstalled(kRtFaces[f], codes);
        ASSERT_TRUE(RtWriteFile(RtPath(dir, f, ".ref"), installed));
        RtSaveStrip(RtPath(dir, f, "_installed.png"), installed, codes.size());
    }
    const std::string conf = dir + "/fonts.conf";
    ASSERT_TRUE(RtWriteFile(conf, [&dir] {
        const std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><cachedir>" +
                                 dir + "/cache</cachedir></fontconfig>\n";
        return std::vector<BYTE>(text.begin(), text.end());
    }()));

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "FONTCONFIG_", 11) != 0) environment.emplace_back(*entry);
    }
    environment.push_back("FONTCONFIG_FILE=" + conf);
    environment.push_back(std::string(kRtDirVariable) + "=" + dir);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string filter = std::string("--gtest_filter=") + kRtChildTest;
    char* argv[] = {self, filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the drawing without fonts differs; see " << dir;
    const std::vector<BYTE> result = RtReadFile(dir + "/result.txt");
    ASSERT_FALSE(result.empty()) << "the child ran no comparison";
    std::printf("%s", std::string(result.begin(), result.end()).c_str());
    // The drawings stay for a look only when something failed.
    if (!HasFailure()) std::filesystem::remove_all(dir);
}

// Run by the test above in a process without fonts.
TEST(RecorderRoundTripTest, ChildDrawsSavedPackagesWithoutFonts) {
    const char* dirValue = std::getenv(kRtDirVariable);
    if (!dirValue) GTEST_SKIP() << "run by PackagesDrawThePageWithoutTheFonts";
    const std::string dir = dirValue;
    const std::vector<WORD> codes = RtCodes();
    std::string report;
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(kRtFaces[f]);
        // The system itself has nothing to draw these faces with.
        const std::vector<BYTE> system = RtDrawInstalled(kRtFaces[f], codes);
        ASSERT_EQ(std::count(system.begin(), system.end(), 1), 0) << "fonts are still installed";

        std::vector<BYTE> package = RtReadFile(RtPath(dir, f, ".pfr"));
        const std::vector<BYTE> installed = RtReadFile(RtPath(dir, f, ".ref"));
        ASSERT_EQ(installed.size(), codes.size() * kRtCell * kRtCell);
        CPDFontRenderer renderer;
        ASSERT_EQ(renderer.LoadFontFromPackage(kPDFontSourceMemory, package.data(), static_cast<long>(package.size()), 0), 1);
        std::vector<BYTE> drawn;
        int differing = 0, inked = 0;
        for (size_t i = 0; i < codes.size(); ++i) {
            SCOPED_TRACE(codes[i]);
            TextSurface s(kRtCell, kRtCell);
            renderer.SetDC(s.Dc());
            PDRunDescription run;
            run.SetFaceName(kRtFaces[f]);
            run.weight = 400;
            run.ySize = -48;
            ASSERT_EQ(renderer.SelectFontInstance(run), kPDRendererOk);
            WORD code = codes[i];
            PDTextRun text{20, 70, &code, 1, nullptr, {0, 0}};
            ASSERT_TRUE(renderer.DrawGlyphRun(text, run, POINT{20, 70}, true));
            GdiFlush();
            const size_t start = drawn.size();
            for (int y = 0; y < kRtCell; ++y) {
                for (int x = 0; x < kRtCell; ++x) drawn.push_back(s.Dark(x, y) ? 1 : 0);
            }
            const RECT a = RtInk(drawn.data() + start), b = RtInk(installed.data() + start);
            ASSERT_LT(b.left, b.right);
            ASSERT_LT(a.left, a.right) << "no ink: the character is missing";
            EXPECT_NEAR(a.left, b.left, 1);
            EXPECT_NEAR(a.top, b.top, 1);
            EXPECT_NEAR(a.right, b.right, 1);
            EXPECT_NEAR(a.bottom, b.bottom, 1);
            for (size_t k = start; k < drawn.size(); ++k) {
                differing += drawn[k] != installed[k] ? 1 : 0;
                inked += installed[k];
            }
        }
        RtSaveStrip(RtPath(dir, f, "_package.png"), drawn, codes.size());
        EXPECT_LT(differing * 100, inked * kRtDifferencePercent) << differing << " of " << inked;
        report += std::string(kRtFaces[f]) + ": " + std::to_string(codes.size()) + " glyphs, " +
                  std::to_string(differing) + " of " + std::to_string(inked) + " ink pixels differ\n";
    }
    ASSERT_TRUE(RtWriteFile(dir + "/result.txt", std::vector<BYTE>(report.begin(), report.end())));
}

// ---- working memory ----

#include "recorder_arena.h"

namespace {

struct RecArenaCase {
    const char* what;
    int64_t (*run)(CPDRecorderArena& a);
    int64_t result;
    int64_t bottom;
    int64_t top;
};

// A 1003-byte buffer with 100 bytes of context: the shared area is 0..900.
const RecArenaCase kRecArenaCases[] = {
    {"bottom takes as it is", [](CPDRecorderArena& a) { return a.BottomTake(5); }, 0, 5, 900},
    {"aligned bottom rounds up first",
     [](CPDRecorderArena& a) { return a.BottomTake(5), a.BottomAligned(4); }, 8, 12, 900},
    {"bottom gives back", [](CPDRecorderArena& a) { return a.BottomTake(10), a.BottomTake(-4); }, 10, 6, 900},
    {"bottom never below the base", [](CPDRecorderArena& a) { return a.BottomTake(-1); }, -1, 0, 900},
    {"top rounds down", [](CPDRecorderArena& a) { return a.TopTake(5); }, 892, 0, 892},
    {"top adjust as it is", [](CPDRecorderArena& a) { return a.TopAdjust(5); }, 895, 0, 895},
    {"top adjust gives back", [](CPDRecorderArena& a) { return a.TopAdjust(8), a.TopAdjust(-3); }, 895, 0, 895},
    {"top adjust never past the reserved end", [](CPDRecorderArena& a) { return a.TopAdjust(-1); }, -1, 0, 900},
    {"the whole area", [](CPDRecorderArena& a) { return a.BottomTake(900); }, 0, 900, 900},
    {"one byte too many leaves the bottom", [](CPDRecorderArena& a) { return a.BottomTake(10), a.BottomTake(891); },
     -1, 10, 900},
    {"top may meet the bottom", [](CPDRecorderArena& a) { return a.BottomTake(100), a.TopTake(800); }, 100, 100, 100},
    {"top refused when it would pass the bottom",
     [](CPDRecorderArena& a) { return a.BottomTake(100), a.TopTake(801); }, -1, 100, 900},
    {"aligned bottom refused by its padding",
     [](CPDRecorderArena& a) { return a.TopTake(896), a.BottomTake(1), a.BottomAligned(1); }, -1, 1, 4},
    {"records from the top before phase 2", [](CPDRecorderArena& a) { return a.RecordTake(10, 1); }, 888, 0, 888},
    {"records from the bottom from phase 2", [](CPDRecorderArena& a) { return a.BottomTake(1), a.RecordTake(10, 2); },
     4, 14, 900},
    {"records stop at the lowest top a region used",
     [](CPDRecorderArena& a) {
         a.TopTake(500), a.NoteLowestTop(), a.TopAdjust(-500);
         return a.RecordTake(401, 2);
     },
     -1, 0, 900},
    {"records may reach the lowest top",
     [](CPDRecorderArena& a) {
         a.TopTake(500), a.NoteLowestTop(), a.TopAdjust(-500);
         return a.RecordTake(400, 2);
     },
     0, 400, 900},
    {"marks restore both ends",
     [](CPDRecorderArena& a) {
         a.BottomTake(8), a.TopTake(8), a.SetBottomMark(), a.SetTopMark();
         a.BottomTake(100), a.TopTake(100);
         a.RestoreBottomMark(), a.RestoreTopMark();
         return a.Free();
     },
     884, 8, 892},
};

class RecArenaTest : public ::testing::TestWithParam<RecArenaCase> {};

}  // namespace

TEST_P(RecArenaTest, TakesAndRefuses) {
    const RecArenaCase& c = GetParam();
    CPDRecorderArena a(1003, 100);
    ASSERT_TRUE(a.Valid());
    ASSERT_EQ(a.Reserved(), 900);
    EXPECT_EQ(c.run(a), c.result) << c.what;
    EXPECT_EQ(a.Bottom(), c.bottom) << c.what;
    EXPECT_EQ(a.Top(), c.top) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, RecArenaTest, ::testing::ValuesIn(kRecArenaCases));

TEST(RecArenaRoomTest, RoomCountsThreeBytesOfSlackPerSize) {
    CPDRecorderArena a(1000, 100);
    EXPECT_TRUE(a.Room({447, 447}));
    EXPECT_FALSE(a.Room({447, 448}));
    EXPECT_TRUE(a.Room({897}));
    EXPECT_FALSE(a.Room({-1}));
    EXPECT_FALSE(CPDRecorderArena(100, 101).Valid());
    CPDRecorderEngine tiny(1000);
    EXPECT_EQ(tiny.BeginFont("Tiny_400_0", 2048, 2048, {}), kPDRecNoMemory) << "no room for the context";
}

TEST(RecorderMemoryTest, BelowTheSharingSizeNothingIsShared) {
    CPDRecorderEngine e(CPDRecorderEngine::kSharingBytes - 1);
    ASSERT_EQ(e.BeginFont("Rec Test_400_0", 2048, 2048, {0, 0, 0, 0}), 0);
    EXPECT_FALSE(e.Sharing());
    EXPECT_TRUE(CPDRecorderEngine(CPDRecorderEngine::kSharingBytes).Sharing());
    ASSERT_EQ(RecTestRecord(e, 'a', RecTestBox(0, 0, 500, 700)), 0);
    ASSERT_EQ(RecTestRecord(e, 'b', RecTestBox(0, 0, 500, 700)), 0);
    ASSERT_EQ(RecTestRecord(e, 'c', RecTestBox(0, 0, 250, 350)), 0);
    const std::vector<BYTE> package = RecTestEnd(e);
    int a = -1, b = -1, c = -1;
    const std::vector<BYTE> pa = RecTestProgram(package, 'a', &a);
    EXPECT_EQ(RecTestProgram(package, 'b', &b), pa);
    EXPECT_NE(a, b);
    RecTestProgram(package, 'c', &c);
    EXPECT_NE(c, a);
    EXPECT_EQ(RecTestProgram(package, 'c').at(0) & 0x80, 0) << "a simple program, not a compound";

    CPDRecorderEngine full = RecTestEngine();
    EXPECT_TRUE(full.Sharing());
    ASSERT_EQ(RecTestRecord(full, 'a', RecTestBox(0, 0, 500, 700)), 0);
    ASSERT_EQ(RecTestRecord(full, 'b', RecTestBox(0, 0, 500, 700)), 0);
    ASSERT_EQ(RecTestRecord(full, 'c', RecTestBox(0, 0, 250, 350)), 0);
    const std::vector<BYTE> shared = RecTestEnd(full);
    RecTestProgram(shared, 'a', &a);
    RecTestProgram(shared, 'b', &b);
    EXPECT_EQ(a, b);
    EXPECT_NE(RecTestProgram(shared, 'c').at(0) & 0x80, 0) << "the half-size copy is a compound";
}

// A distinct outline for each code: a zigzag whose points move with the code and whose set
// width varies, so that nothing is shared and the widths are proportional.
static void RecMemZigzag(CPDRecorderEngine* x, int code) {
    x->MoveTo(0, 0);
    for (int i = 1; i < 8; ++i) x->LineTo(i * 300 + code, (i % 2) * (1000 + code));
    x->MoveTo(1000 + code % 7, 0);
}

// The working memory runs short: the font's record, name, long auxiliary data, sharing index and
// character tree go to their streams and come back, and the package is the one a memory large
// enough for everything writes.
TEST(RecorderMemoryTest, FontDataTravelsThroughTheSwapFileUnchanged) {
    const std::string name = "Rec Swap Test_400_0";
    std::vector<BYTE> aux(300);
    for (size_t i = 0; i < aux.size(); ++i) aux[i] = static_cast<BYTE>(i * 7 + 1);
    auto record = [](CPDRecorderEngine& e, int code) {
        return RecTestRecord(e, static_cast<WORD>(code), [code](CPDRecorderEngine* x) { RecMemZigzag(x, code); },
                             static_cast<BYTE>(code & 0x7F));
    };
    CPDRecorderEngine large(1 << 22);
    ASSERT_EQ(large.BeginFont(name, 2048, 1000, aux), 0);
    RecSwapHost host;
    CPDRecorderSwapFile swap(RecSwapWrite, RecSwapRead, &host);
    CPDRecorderEngine e;
    e.SetSwapFile(&swap);
    ASSERT_EQ(e.BeginFont(name, 2048, 1000, aux), 0);
    // Long auxiliary data waits in its stream from the start.
    std::vector<BYTE> back(aux.size());
    ASSERT_EQ(swap.Read(4, back.data(), static_cast<int>(back.size()), 0), 0);
    EXPECT_EQ(back, aux);
    // Before the memory runs short: a bracket reaching below and left of everything after it,
    // with more horizontal stems than vertical ones.
    for (CPDRecorderEngine* x : {&e, &large}) {
        ASSERT_EQ(RecTestRecord(*x, 0xFF, [](CPDRecorderEngine* d) {
                      d->MoveTo(-500, -300), d->LineTo(500, -300), d->LineTo(500, -200), d->LineTo(-400, -200);
                      d->LineTo(-400, 500), d->LineTo(500, 500), d->LineTo(500, 600), d->LineTo(-500, 600);
                      d->MoveTo(900, 0);
                  }), 0);
    }
    int code = 0x100;
    for (; e.Phase() < 3 && code < 0x2000; ++code) {
        ASSERT_EQ(record(e, code), 0) << code;
        ASSERT_EQ(record(large, code), 0) << code;
    }
    ASSERT_EQ(e.Phase(), 3);
    EXPECT_EQ(large.Phase(), 0);
    // Every stream of the font's data was written.
    BYTE first[64];
    ASSERT_EQ(swap.Read(3, first, static_cast<int>(name.size()), 0), 0);
    EXPECT_EQ(std::string(first, first + name.size()), name);
    EXPECT_EQ(swap.Read(1, first, 64, 0), 0) << "the physical font's record";
    EXPECT_EQ(swap.Read(2, first, 19, 0), 0) << "the logical font's record";
    EXPECT_EQ(swap.Read(5, first, 64, 0), 0) << "the sharing index";
    EXPECT_EQ(swap.Read(9, first, 64, 0), 0) << "the font's character tree";
    EXPECT_EQ(swap.Read(10, first, 1, 0), -1) << "no second font";
    for (int more = 0; more < 50; ++more, ++code) {
        ASSERT_EQ(record(e, code), 0);
        ASSERT_EQ(record(large, code), 0);
    }
    const std::vector<BYTE> expected = RecTestEnd(large);
    EXPECT_EQ(RecTestEnd(e), expected);
    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(expected.data(), static_cast<int>(expected.size()), &read), kPDPackageOk);
    EXPECT_EQ(static_cast<int>(model.physFont.chars.size()), code - 0x100 + 1);
    EXPECT_EQ(model.physFont.xMin, -500);
    EXPECT_EQ(model.physFont.yMin, -300);

    // Font data that cannot be read back ends the recording with the read's error; nothing
    // more is taken and no package is written without it.
    RecSwapHost broken;
    CPDRecorderSwapFile brokenSwap(RecSwapWrite, RecSwapRead, &broken);
    CPDRecorderEngine f;
    f.SetSwapFile(&brokenSwap);
    ASSERT_EQ(f.BeginFont(name, 2048, 1000, aux), 0);
    int error = 0;
    for (code = 0x100; !error && f.Phase() < 1; ++code) error = record(f, code);
    ASSERT_EQ(error, 0);
    // The font's record, the first thing read back, cannot be.
    broken.failShortReads = true;
    while (!error && code < 0x2000) error = record(f, code++);
    EXPECT_EQ(error, kPDRecSwapReadFailed);
    EXPECT_EQ(f.Phase(), 1);
    EXPECT_EQ(record(f, code), kPDRecWrongState);
    std::vector<BYTE> none;
    EXPECT_EQ(f.End(RecCollectPackage, &none), kPDRecWrongState);
    EXPECT_TRUE(none.empty());
}

// A glyph left of and below the origin has negative controlled coordinates. Recorded before
// the font's data went through the swap file and again after it (when sharing has been given
// up), both programs are the same bytes and their tables hold the negative values.
TEST(RecorderMemoryTest, NegativeControlledCoordinatesAreTheSameAfterTheSwap) {
    auto bracket = [](CPDRecorderEngine* d) {
        d->MoveTo(-500, -300), d->LineTo(500, -300), d->LineTo(500, -200), d->LineTo(-400, -200);
        d->LineTo(-400, 500), d->LineTo(500, 500), d->LineTo(500, 600), d->LineTo(-500, 600);
        d->MoveTo(900, 0);
    };
    RecSwapHost host;
    CPDRecorderSwapFile swap(RecSwapWrite, RecSwapRead, &host);
    CPDRecorderEngine e;
    e.SetSwapFile(&swap);
    ASSERT_EQ(e.BeginFont("Rec Negative_400_0", 2048, 2048, {}), 0);
    ASSERT_EQ(RecTestRecord(e, 0xFF, bracket), 0);
    int code = 0x100;
    for (; e.Phase() < 3 && code < 0x2000; ++code) {
        ASSERT_EQ(RecTestRecord(e, static_cast<WORD>(code), [code](CPDRecorderEngine* x) { RecMemZigzag(x, code); }), 0);
    }
    ASSERT_EQ(e.Phase(), 3);
    ASSERT_EQ(RecTestRecord(e, 0xFE, bracket), 0);
    const std::vector<BYTE> package = RecTestEnd(e);
    int first = -1, second = -1;
    const std::vector<BYTE> program = RecTestProgram(package, 0xFF, &first);
    EXPECT_EQ(RecTestProgram(package, 0xFE, &second), program);
    EXPECT_NE(second, first);
    std::vector<int> xs, ys;
    ASSERT_TRUE(RecDecodeControls(program, &xs, &ys));
    EXPECT_NE(std::find(xs.begin(), xs.end(), -500), xs.end());
    EXPECT_NE(std::find(xs.begin(), xs.end(), -400), xs.end());
    EXPECT_NE(std::find(ys.begin(), ys.end(), -300), ys.end());
    EXPECT_NE(std::find(ys.begin(), ys.end(), -200), ys.end());
}

TEST(RecorderMemoryTest, PhasesFreeMemoryUntilNothingIsLeft) {
    RecSwapHost host;
    CPDRecorderSwapFile swap(RecSwapWrite, RecSwapRead, &host);
    // Auxiliary bytes kept with the font's record make it larger than the room a character asks for.
    CPDRecorderEngine e;
    ASSERT_EQ(e.BeginFont("Rec Test_400_0", 2048, 2048, std::vector<BYTE>(250, 7)), 0);
    e.SetSwapFile(&swap);
    ASSERT_EQ(RecTestRecord(e, 1, RecTestBox(0, 0, 500, 700)), 0);
    ASSERT_EQ(RecTestRecord(e, 2, RecTestBox(0, 0, 500, 700)), 0);
    EXPECT_EQ(e.Phase(), 0);
    // Distinct programs fill the memory with sharing nodes once the section has moved out.
    int code = 0x100;
    int phase1At = 0;
    while (e.Phase() < 3 && code < 0x2000) {
        ASSERT_EQ(RecTestRecord(e, static_cast<WORD>(code), [code](CPDRecorderEngine* x) {
                      x->MoveTo(0, 0);
                      for (int i = 1; i < 8; ++i) x->LineTo(i * 300 + code, (i % 2) * (1000 + code));
                      x->MoveTo(1000, 0);
                  }),
                  0);
        if (!phase1At && e.Phase() >= 1) phase1At = code;
        ++code;
    }
    ASSERT_EQ(e.Phase(), 3);
    EXPECT_TRUE(e.Swapped());
    EXPECT_FALSE(e.Sharing());
    // Each distinct character costs a record and a node; the section left first.
    EXPECT_GT(phase1At, 0x100);
    EXPECT_GT(code - 0x100, (CPDRecorderEngine::kWorkBytes - CPDRecorderEngine::kContextBytes) /
                                (CPDRecorderEngine::kCharRecordBytes + CPDRecorderEngine::kNodeBytes) -
                                phase1At + 0x100 - 100);
    EXPECT_LE(code - 0x100, (CPDRecorderEngine::kWorkBytes - CPDRecorderEngine::kContextBytes) /
                                (CPDRecorderEngine::kCharRecordBytes + CPDRecorderEngine::kNodeBytes));
    const int lastShared = code;
    ASSERT_EQ(RecTestRecord(e, static_cast<WORD>(lastShared), RecTestBox(0, 0, 500, 700)), 0);
    // Records alone now fill what is left, then nothing more can be freed.
    int error = 0;
    WORD next = static_cast<WORD>(lastShared + 1);
    while (!error && next < 0xF000) error = RecTestRecord(e, next++, RecTestBox(0, 0, 500, 700));
    EXPECT_EQ(error, kPDRecNoMemory);
    EXPECT_EQ(e.Phase(), 3);
    const int recorded = e.CharacterCount();
    EXPECT_LE(int64_t(recorded) * CPDRecorderEngine::kCharRecordBytes,
              CPDRecorderEngine::kWorkBytes - CPDRecorderEngine::kContextBytes);
    // Refused only when a record and six nodes no longer fit, with the font's records (the
    // physical one with its name and bytes, the logical one of 32 bytes) and all character
    // records in the memory.
    EXPECT_LT(e.Arena().Free(), CPDRecorderEngine::kCharRecordBytes + 3 + 6 * (CPDRecorderEngine::kNodeBytes + 3));
    EXPECT_GE(int64_t(recorded + 1) * CPDRecorderEngine::kCharRecordBytes + 64 + 15 + 250 + 32 + e.Arena().Free(),
              CPDRecorderEngine::kWorkBytes - CPDRecorderEngine::kContextBytes);

    // The package is complete: the same outline before and after the sharing index went is
    // the same program, only no longer at one offset.
    const std::vector<BYTE> package = RecTestEnd(e);
    int first = -1, second = -1, late = -1;
    const std::vector<BYTE> p1 = RecTestProgram(package, 1, &first);
    RecTestProgram(package, 2, &second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(RecTestProgram(package, lastShared, &late), p1);
    EXPECT_NE(late, first);
    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
    EXPECT_EQ(static_cast<int>(model.physFont.chars.size()), recorded);
}

// ---- font-wide hint values ----

#include "font_hints.h"

namespace {

struct RecZoneCase {
    const char* what;
    std::vector<int16_t> before;
    int bottom, top;
    int result;
    std::vector<int16_t> after;
};

// At 2048 units: fuzz 4, so zones keep 8 apart; a zone is at most 47 high.
const RecZoneCase kRecZoneCases[] = {
    {"first zone", {}, -20, 0, 0, {-20, 0}},
    {"above", {-20, 0}, 1400, 1430, 0, {-20, 0, 1400, 1430}},
    {"between", {-20, 0, 1400, 1430}, 1000, 1020, 0, {-20, 0, 1000, 1020, 1400, 1430}},
    {"just past the gap", {-20, 0}, 9, 30, 0, {-20, 0, 9, 30}},
    {"within the gap above", {-20, 0}, 8, 30, kPDHintZonesTooClose, {-20, 0}},
    {"overlapping", {-20, 0}, -5, 30, kPDHintZonesTooClose, {-20, 0}},
    {"before, just past the gap", {100, 120}, 60, 91, 0, {60, 91, 100, 120}},
    {"before, within the gap", {100, 120}, 60, 92, kPDHintZonesTooClose, {100, 120}},
    {"bottom above top", {}, 10, 9, kPDHintBottomAboveTop, {}},
    {"highest zone", {}, 0, 47, 0, {0, 47}},
    {"too high", {}, 0, 48, kPDHintZoneTooHigh, {}},
    {"four zones already", {0, 1, 100, 101, 200, 201, 300, 301}, 400, 401, 0, {0, 1, 100, 101, 200, 201, 300, 301}},
};

class RecZoneTest : public ::testing::TestWithParam<RecZoneCase> {};

}  // namespace

TEST_P(RecZoneTest, ZonesKeepTheirOrderAndDistance) {
    const RecZoneCase& c = GetParam();
    PDFontHints hints;
    const PDHintLimits limits = PDBeginFontHints(hints, 2048);
    ASSERT_EQ(hints.blueFuzz, 4);
    ASSERT_EQ(hints.blueScale, 44);
    std::vector<int16_t> values = c.before;
    EXPECT_EQ(PDInsertBlueZone(values, c.bottom, c.top, limits), c.result) << c.what;
    EXPECT_EQ(values, c.after) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, RecZoneTest, ::testing::ValuesIn(kRecZoneCases));

TEST(RecHintValuesTest, LimitsFollowTheResolution) {
    struct Case {
        int res, fuzz, gap, height, separation;
    };
    for (Case c : {Case{2048, 4, 8, 47, 8}, Case{1000, 2, 4, 23, 4}, Case{256, 1, 2, 6, 3}, Case{0, 1, 2, 0, 3}}) {
        PDFontHints hints;
        const PDHintLimits limits = PDBeginFontHints(hints, c.res);
        EXPECT_EQ(hints.blueFuzz, c.fuzz) << c.res;
        EXPECT_EQ(limits.gap, c.gap) << c.res;
        EXPECT_EQ(limits.maxZoneHeight, c.height) << c.res;
        EXPECT_EQ(limits.snapSeparation, c.separation) << c.res;
    }
}

TEST(RecHintValuesTest, SnapsCloserThanTheSeparationCollapse) {
    std::vector<int16_t> table;
    for (int v : {100, 107, 108, 0, -5, 93, 92, 116, 115}) PDInsertStemSnap(table, v, 8);
    EXPECT_EQ(table, (std::vector<int16_t>{92, 100, 108, 116}));
    for (int v = 200; v < 400; v += 10) PDInsertStemSnap(table, v, 8);
    EXPECT_EQ(table.size(), 12u);
    EXPECT_EQ(table.back(), 270);
}

TEST(RecHintValuesTest, ZonesAboveTheBaselineNeedABaselineZone) {
    PDFontHints base;
    const PDHintLimits limits = PDBeginFontHints(base, 2048);
    PDHintProbes probes;
    probes.hasBaseline = true, probes.baselineOvershoot = -30, probes.baselineTop = 0;
    probes.hasCap = true, probes.capHeight = 1409, probes.capOvershoot = 1440;
    probes.hasX = true, probes.xHeight = 1082, probes.xOvershoot = 1114;
    probes.hasFigure = true, probes.figureHeight = 1409, probes.figureOvershoot = 1440;
    PDFontHints all = base;
    PDAutoBlueZones(all, probes, limits);
    EXPECT_EQ(all.blueValues, (std::vector<int16_t>{-30, 0, 1082, 1114, 1409, 1440})) << "figures as high as capitals";

    struct Case {
        const char* what;
        int overshoot, top;
    };
    for (Case c : {Case{"overshoot above the baseline", 1, 10}, Case{"baseline zone too high", -48, 0}}) {
        PDFontHints none = base;
        probes.baselineOvershoot = c.overshoot, probes.baselineTop = c.top;
        PDAutoBlueZones(none, probes, limits);
        EXPECT_TRUE(none.blueValues.empty()) << c.what;
    }
    probes.baselineOvershoot = 0, probes.baselineTop = 0;
    PDFontHints flat = base;
    PDAutoBlueZones(flat, probes, limits);
    EXPECT_EQ(flat.blueValues.size(), 6u) << "an overshoot of 0 still makes the zone";
}

namespace {

// Probe letters drawn from boxes: rings for round letters, stems and bars for straight ones.
int RecHintProbe(CPDRecorderEngine* e, WCHAR probe, void* user) {
    const std::wstring& present = *static_cast<std::wstring*>(user);
    if (present.find(probe) == std::wstring::npos) return -1;
    auto box = [e](LONG x0, LONG y0, LONG x1, LONG y1) {
        e->MoveTo(x0, y0), e->LineTo(x1, y0), e->LineTo(x1, y1), e->LineTo(x0, y1);
    };
    auto hole = [e](LONG x0, LONG y0, LONG x1, LONG y1) {
        e->MoveTo(x0, y0), e->LineTo(x0, y1), e->LineTo(x1, y1), e->LineTo(x1, y0);
    };
    switch (probe) {
    case L'O': box(100, -20, 1300, 1420), hole(310, 180, 1090, 1240); break;
    case L'o': box(100, -16, 1000, 1100), hole(280, 160, 820, 930); break;
    case L'0': box(100, -18, 1000, 1430), hole(290, 170, 810, 1250); break;
    case L'H': box(100, 0, 290, 1400), box(1110, 0, 1300, 1400), box(290, 1230, 1110, 1400); break;
    case L'n': box(100, 0, 280, 1080), box(820, 0, 1000, 1080), box(280, 900, 820, 1080); break;
    case L'x': box(100, 0, 1000, 1080); break;
    case L'v': box(100, 0, 1000, 1070); break;
    case L'7': box(100, 0, 1000, 1400); break;
    default: return -1;
    }
    e->MoveTo(1400, 0);
    return 0;
}

}  // namespace

TEST(RecHintValuesTest, ProbesGiveZonesAndStandardStems) {
    std::wstring all = L"OHxvo70n";
    CPDRecorderEngine e;
    e.SetHintProbe(RecHintProbe, &all);
    ASSERT_EQ(e.BeginFont("Rec Test_400_0", 2048, 2048, {0, 0, 0, 0}), 0);
    const PDFontHints& h = e.Hints();
    // Baseline from the round letters' lowest overshoot; capitals from H and O; figures as
    // high as capitals are too close to them and left out.
    EXPECT_EQ(h.blueValues, (std::vector<int16_t>{-20, 0, 1070, 1100, 1400, 1420}));
    EXPECT_EQ(h.blueFuzz, 4);
    EXPECT_EQ(h.blueScale, 44);
    EXPECT_EQ(h.verticalStem, 180) << "n before H";
    EXPECT_EQ(h.horizontalStem, 170) << "o before O";
    EXPECT_EQ(h.verticalSnaps, (std::vector<int16_t>{180, 190, 210}));
    EXPECT_EQ(h.horizontalSnaps, (std::vector<int16_t>{170, 180}));
    ASSERT_EQ(RecTestRecord(e, 'a', RecTestBox(0, 0, 500, 700)), 0);
    ASSERT_EQ(RecTestRecord(e, 'b', RecTestBox(0, 0, 600, 700)), 0);
    std::vector<BYTE> package = RecTestEnd(e);
    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
    EXPECT_EQ(model.header.maxBlueValues, 6);
    EXPECT_EQ(model.physFont.blueValues, (std::vector<LONG>{-20, 0, 1070, 1100, 1400, 1420}));
    EXPECT_EQ(model.physFont.blueFuzz, 4);
    EXPECT_EQ(model.physFont.blueScale, 44);
    EXPECT_EQ(model.physFont.verticalStem, 180);
    EXPECT_EQ(model.physFont.horizontalStem, 170);
    EXPECT_EQ(model.physFont.chars.size(), 2u) << "probes are not recorded";
    // The snap tables follow the identity as their own item: counts, then the values.
    ASSERT_EQ(model.physFont.extraItems.size(), 2u);
    const CPDExtraItem& snaps = model.physFont.extraItems[1];
    EXPECT_EQ(snaps.type, 3);
    EXPECT_EQ(std::vector<BYTE>(snaps.data.Data(), snaps.data.Data() + snaps.data.Size()),
              (std::vector<BYTE>{3 * 16 + 2, 0, 180, 0, 190, 0, 210, 0, 170, 0, 180}));
    EXPECT_EQ(model.header.maxVerticalStemSnaps, 3);
    EXPECT_EQ(model.header.maxHorizontalStemSnaps, 2);
    RecFreeType ft(package);
    ASSERT_TRUE(ft.Ok());
    EXPECT_NE(ft.Load('b'), nullptr);

    struct Case {
        const char* what;
        std::wstring present;
        int result;
        std::vector<int16_t> blues;
        int vStem, hStem;
    };
    const Case cases[] = {
        {"no probe letters", L"", 0, {}, 0, 0},
        {"straight letters only: no baseline zone", L"Hxvn7", 0, {}, 180, 0},
        {"H without n or O", L"OH", 0, {-20, 0, 1400, 1420}, 190, 180},
        {"O alone", L"O", 0, {-20, 0}, 0, 180},
    };
    for (const Case& c : cases) {
        CPDRecorderEngine f;
        std::wstring present = c.present;
        f.SetHintProbe(RecHintProbe, &present);
        EXPECT_EQ(f.BeginFont("Rec Test_400_0", 2048, 2048, {}), c.result) << c.what;
        EXPECT_EQ(f.Hints().blueValues, c.blues) << c.what;
        EXPECT_EQ(f.Hints().verticalStem, c.vStem) << c.what;
        EXPECT_EQ(f.Hints().horizontalStem, c.hStem) << c.what;
    }
    CPDRecorderEngine refused;
    std::wstring withR = L"R";
    refused.SetHintProbe([](CPDRecorderEngine*, WCHAR, void*) { return 1; }, &withR);
    EXPECT_EQ(refused.BeginFont("Rec Test_400_0", 2048, 2048, {}), kPDRecRefused);
    EXPECT_EQ(RecTestRecord(refused, 'H', RecTestBox(0, 0, 100, 100)), kPDRecWrongState) << "no font begun";
    // The physical font stays: beginning it again selects it without measuring again.
    EXPECT_EQ(refused.BeginFont("Rec Test_400_0", 2048, 2048, {}), 0);
    EXPECT_EQ(refused.PhysicalFontCount(), 1);
    CPDRecorderEngine bad;
    bad.SetHintProbe([](CPDRecorderEngine* x, WCHAR, void*) { return x->LineTo(5, 5), 0; }, nullptr);
    EXPECT_EQ(bad.BeginFont("Rec Test_400_0", 2048, 2048, {}), kPDRecBadOutline);
}

TEST(RecHintValuesTest, ZonesReachOverTheEdgeOffsets) {
    // "x" tops out in a flat curve end at 1086 running on into a line that leans down to 1080:
    // its top stem edge lies at 1086 with the line 6 below it, so the x-height is 1080.
    CPDRecorderEngine::ProbeFn probe = [](CPDRecorderEngine* e, WCHAR letter, void*) {
        if (letter == L'o') {
            e->MoveTo(100, -16), e->LineTo(1000, -16), e->LineTo(1000, 1100), e->LineTo(100, 1100);
            e->MoveTo(280, 160), e->LineTo(280, 930), e->LineTo(820, 930), e->LineTo(820, 160);
        } else if (letter == L'x') {
            e->MoveTo(0, 980), e->LineTo(0, 780), e->LineTo(500, 780), e->LineTo(500, 1080);
            e->LineTo(100, 1086), e->CurveTo(0, 1086, 0, 980);
        } else {
            return -1;
        }
        e->MoveTo(1400, 0);
        return 0;
    };
    CPDRecorderEngine e;
    e.SetHintProbe(probe, nullptr);
    ASSERT_EQ(e.BeginFont("Rec Test_400_0", 2048, 2048, {}), 0);
    EXPECT_EQ(e.Hints().blueValues, (std::vector<int16_t>{-16, 0, 1080, 1100}));
}

TEST(RecHintValuesTest, StemSnapsComeFromTheWidthsCounted) {
    struct Case {
        const char* what;
        int res;
        std::vector<std::pair<int, int>> counts;  // width, count
        std::vector<int16_t> snaps;
    };
    const Case cases[] = {
        {"three stems make a peak", 2048, {{100, 3}}, {100}},
        {"two do not", 2048, {{100, 2}}, {}},
        {"a higher peak within 8 units takes the place", 2048, {{100, 3}, {104, 4}}, {104}},
        {"a lower one does not", 2048, {{100, 4}, {104, 3}}, {100}},
        {"peaks apart stay apart", 2048, {{100, 3}, {109, 3}, {400, 5}}, {100, 109, 400}},
        {"coarse fonts smooth less and need 12", 600, {{50, 3}, {80, 2}}, {50}},
    };
    for (const Case& c : cases) {
        std::vector<int> counts(static_cast<size_t>((c.res + 1) / 2), 0);
        for (auto [w, n] : c.counts) counts[static_cast<size_t>(w)] = n;
        EXPECT_EQ(PDPickStemSnaps(counts, c.res), c.snaps) << c.what;
    }
    std::vector<int> many(1024, 0);
    for (int k = 0; k < 14; ++k) many[static_cast<size_t>(100 + 20 * k)] = k == 5 ? 3 : 4;
    const std::vector<int16_t> twelve = PDPickStemSnaps(many, 2048);
    ASSERT_EQ(twelve.size(), 12u);
    auto has = [&twelve](int v) { return std::find(twelve.begin(), twelve.end(), v) != twelve.end(); };
    EXPECT_FALSE(has(200)) << "the weakest peak gives way";
    EXPECT_TRUE(has(340));
    EXPECT_FALSE(has(360)) << "a peak no higher than the weakest is left out";
    EXPECT_TRUE(std::is_sorted(twelve.begin(), twelve.end()));
}

TEST(RecHintValuesTest, RecordedStemsFillTheSnapTablesTheProbesLeftEmpty) {
    std::wstring none;
    CPDRecorderEngine e;
    e.SetHintProbe(RecHintProbe, &none);
    ASSERT_EQ(e.BeginFont("Rec Test_400_0", 2048, 2048, {0, 0, 0, 0}), 0);
    // Upright stems 200 wide three times, 300 and 301 twice each (smoothed together); every
    // height once.
    const LONG widths[] = {200, 200, 200, 300, 300, 301, 301};
    for (size_t i = 0; i < std::size(widths); ++i) {
        ASSERT_EQ(RecTestRecord(e, static_cast<WORD>('a' + i), RecTestBox(0, 0, widths[i], 700 + 40 * LONG(i))), 0);
    }
    // The same program again counts once.
    ASSERT_EQ(RecTestRecord(e, 'z', RecTestBox(0, 0, 200, 700)), 0);
    std::vector<BYTE> package = RecTestEnd(e);
    EXPECT_EQ(e.Hints().verticalSnaps, (std::vector<int16_t>{200, 300}));
    EXPECT_TRUE(e.Hints().horizontalSnaps.empty());
    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
    ASSERT_EQ(model.physFont.extraItems.size(), 2u);
    const CPDExtraItem& snaps = model.physFont.extraItems[1];
    EXPECT_EQ(std::vector<BYTE>(snaps.data.Data(), snaps.data.Data() + snaps.data.Size()),
              (std::vector<BYTE>{2 * 16 + 0, 0, 200, 1, 44}));
    EXPECT_EQ(model.header.maxVerticalStemSnaps, 2);

    // Scaled copies count their stems at their own size.
    CPDRecorderEngine f;
    f.SetHintProbe(RecHintProbe, &none);
    ASSERT_EQ(f.BeginFont("Rec Test_400_0", 2048, 2048, {0, 0, 0, 0}), 0);
    ASSERT_EQ(RecTestRecord(f, 'A', RecTestBox(0, 0, 600, 1000)), 0);
    for (WORD code : {'a', 'b', 'c'}) {
        ASSERT_EQ(RecTestRecord(f, code, RecTestBox(0, 0, 200, 700 + 20 * (code - 'a'))), 0);
    }
    package = RecTestEnd(f);
    EXPECT_EQ(RecTestProgram(package, 'a')[0], 0x81);
    EXPECT_EQ(f.Hints().verticalSnaps, (std::vector<int16_t>{200}));
}

TEST(RecHintValuesTest, RecordedFontsCarryTheirStemWidths) {
    for (const char* face : {"DejaVu Sans", "Liberation Serif"}) {
        SCOPED_TRACE(face);
        HDC dc = CreateCompatibleDC(nullptr);
        LOGFONTA lf{};
        lf.lfHeight = -48;
        std::strcpy(lf.lfFaceName, face);
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        const WORD codes[] = {'a', 'n'};
        PDRecordAttributes attrs;
        std::vector<BYTE> package;
        EXPECT_EQ(RecordFontPackage(0, dc, &attrs, 1, 0, reinterpret_cast<void*>(&RecTestGather), &package, codes, 2,
                                    2, nullptr),
                  0);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        CPDFontPackage model;
        int read = 0;
        ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
        EXPECT_EQ(model.physFont.blueFuzz, 4);
        EXPECT_EQ(model.physFont.blueScale, 44);
        // Upright stems of text faces are some 8 to 12 % of the em (2048 units).
        EXPECT_GT(model.physFont.verticalStem, 120);
        EXPECT_LT(model.physFont.verticalStem, 260);
        EXPECT_EQ(model.physFont.chars.size(), 3u) << "the default glyph and the two codes, no probe";
        EXPECT_EQ(model.header.maxBlueValues, static_cast<int>(model.physFont.blueValues.size()));
        RecFreeType ft(package);
        EXPECT_TRUE(ft.Ok());
    }
}

namespace {

struct RecZoneFace {
    const char* face;
    const char* file;
};

// The letters' extent in font units as FreeType reads them from the installed font file.
class RecFontFileBoxes {
public:
    explicit RecFontFileBoxes(const char* file) {
        FT_Init_FreeType(&m_lib);
        m_ok = FT_New_Face(m_lib, file, 0, &m_face) == 0;
    }
    ~RecFontFileBoxes() {
        if (m_face) FT_Done_Face(m_face);
        FT_Done_FreeType(m_lib);
    }
    bool Ok() const { return m_ok && m_face->units_per_EM == 2048; }
    FT_BBox Box(FT_ULong code) {
        FT_BBox box{};
        if (FT_Load_Char(m_face, code, FT_LOAD_NO_SCALE) == 0) FT_Outline_Get_BBox(&m_face->glyph->outline, &box);
        return box;
    }

private:
    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
    bool m_ok = false;
};

class RecRealZonesTest : public ::testing::TestWithParam<RecZoneFace> {};

}  // namespace

TEST_P(RecRealZonesTest, ZonesSitOnTheProbeLettersOfTheFont) {
    const RecZoneFace& f = GetParam();
    RecFontFileBoxes boxes(f.file);
    ASSERT_TRUE(boxes.Ok());
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    lf.lfHeight = -48;
    std::strcpy(lf.lfFaceName, f.face);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    const WORD codes[] = {'a'};
    PDRecordAttributes attrs;
    std::vector<BYTE> package;
    EXPECT_EQ(RecordFontPackage(0, dc, &attrs, 1, 0, reinterpret_cast<void*>(&RecTestGather), &package, codes, 1, 2,
                                nullptr),
              0);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
    const std::vector<LONG>& blues = model.physFont.blueValues;
    std::string shown;
    for (LONG v : blues) shown += std::to_string(v) + " ";
    SCOPED_TRACE(shown);
    // The baseline zone runs from the deepest overshoot of the round letters up to the flat
    // bottoms of the straight ones.
    const LONG overshoot = std::min({boxes.Box('O').yMin, boxes.Box('o').yMin, boxes.Box('0').yMin});
    ASSERT_LT(overshoot, 0);
    ASSERT_GE(blues.size(), 2u);
    EXPECT_EQ(blues[0], overshoot);
    EXPECT_EQ(boxes.Box('H').yMin, 0);
    EXPECT_EQ(boxes.Box('x').yMin, 0);
    EXPECT_EQ(blues[1], 0);
    // The x-height zone from the flat top of "x" (or "v" when lower) to the top of "o"; the
    // capital zone from the top of "H" to the top of "O".
    auto hasZone = [&blues](LONG bottom, LONG top) {
        for (size_t i = 0; i + 1 < blues.size(); i += 2) {
            if (blues[i] == bottom && blues[i + 1] == top) return true;
        }
        return false;
    };
    const LONG xHeight = std::min(boxes.Box('x').yMax, boxes.Box('v').yMax);
    EXPECT_TRUE(hasZone(xHeight, boxes.Box('o').yMax)) << xHeight << " " << boxes.Box('o').yMax;
    EXPECT_TRUE(hasZone(boxes.Box('H').yMax, boxes.Box('O').yMax)) << boxes.Box('H').yMax << " " << boxes.Box('O').yMax;
    EXPECT_EQ(model.header.maxBlueValues, static_cast<int>(blues.size()));
}

INSTANTIATE_TEST_SUITE_P(Faces, RecRealZonesTest,
                         ::testing::Values(RecZoneFace{"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
                                           RecZoneFace{"Liberation Serif",
                                                       "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf"}));

