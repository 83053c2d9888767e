// A recording of several fonts: physical fonts begun and selected again by name, logical fonts
// by matrix and stroke, one package holding them all, read back font by font by FreeType's
// PFR driver and by the package model, and per-font data through the swap file.
#include "font_recorder.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "font_package.h"
#include "package_buffer.h"
#include "recorded_program.h"
#include "recorder_swap.h"

namespace {

constexpr const char* kRfDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kRfLiberation = "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf";

// A font file's outlines in its own units, replayed into the engine as a host would.
class RfSource {
public:
    explicit RfSource(const char* path) {
        FT_Init_FreeType(&m_lib);
        m_ok = FT_New_Face(m_lib, path, 0, &m_face) == 0 && m_face->units_per_EM == 2048;
    }
    ~RfSource() {
        if (m_face) FT_Done_Face(m_face);
        FT_Done_FreeType(m_lib);
    }
    bool Ok() const { return m_ok; }

    int Record(CPDRecorderEngine& e, WORD code) {
        m_code = code;
        return e.RecordCharacter(code, 0, &RfSource::Replay, this);
    }

private:
    static int Replay(CPDRecorderEngine* e, void* user) {
        auto* self = static_cast<RfSource*>(user);
        FT_Face face = self->m_face;
        if (FT_Load_Char(face, self->m_code, FT_LOAD_NO_SCALE)) return 1;
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* u) {
            return static_cast<CPDRecorderEngine*>(u)->MoveTo(to->x, to->y);
        };
        funcs.line_to = [](const FT_Vector* to, void* u) {
            return static_cast<CPDRecorderEngine*>(u)->LineTo(to->x, to->y);
        };
        funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
            return static_cast<CPDRecorderEngine*>(u)->CurveTo(c->x, c->y, to->x, to->y);
        };
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, e)) return 1;
        return e->MoveTo(face->glyph->metrics.horiAdvance, 0);
    }

    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
    bool m_ok = false;
    WORD m_code = 0;
};

// One code's outline as FreeType reads it from a package face, unscaled.
struct RfGlyph {
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    FT_Pos advance = 0;
    bool operator==(const RfGlyph& o) const {
        if (points.size() != o.points.size() || tags != o.tags || contours != o.contours || advance != o.advance) {
            return false;
        }
        for (size_t i = 0; i < points.size(); ++i) {
            if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
        }
        return true;
    }
};

// FreeType's PFR driver over one face (logical font) of package bytes.
class RfFace {
public:
    RfFace(const std::vector<BYTE>& bytes, int index) : m_bytes(bytes) {
        FT_Init_FreeType(&m_lib);
        m_ok = FT_New_Memory_Face(m_lib, m_bytes.data(), static_cast<FT_Long>(m_bytes.size()), index, &m_face) == 0 &&
               std::strcmp(FT_Get_Font_Format(m_face), "PFR") == 0;
    }
    ~RfFace() {
        if (m_face) FT_Done_Face(m_face);
        FT_Done_FreeType(m_lib);
    }
    bool Ok() const { return m_ok; }
    FT_Face Face() const { return m_face; }
    bool Glyph(FT_ULong code, RfGlyph* g) {
        const FT_UInt index = FT_Get_Char_Index(m_face, code);
        if (!index || FT_Load_Glyph(m_face, index, FT_LOAD_NO_SCALE)) return false;
        const FT_Outline& o = m_face->glyph->outline;
        g->points.assign(o.points, o.points + o.n_points);
        g->tags.assign(o.tags, o.tags + o.n_points);
        g->contours.assign(o.contours, o.contours + o.n_contours);
        g->advance = m_face->glyph->metrics.horiAdvance;
        return true;
    }

private:
    std::vector<BYTE> m_bytes;
    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
    bool m_ok = false;
};

uint32_t RfU(const std::vector<BYTE>& b, size_t at, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) v = (v << 8) | b[at + static_cast<size_t>(i)];
    return v;
}

const std::u16string kRfCodesA = u"Hamburgefont.,08";
const std::u16string kRfCodesB = u"Quixotic 1&2?";
const std::u16string kRfLaterA = u"WQ";

std::vector<BYTE> RfAlone(RfSource& source, const char* name, const std::u16string& codes) {
    CPDRecorderEngine e;
    EXPECT_EQ(e.BeginFont(name, 2048, 2048, {1, 2, 3, 4}), 0);
    for (char16_t c : codes) EXPECT_EQ(source.Record(e, static_cast<WORD>(c)), 0) << static_cast<int>(c);
    std::vector<BYTE> out;
    EXPECT_EQ(e.End(RecCollectPackage, &out), 0);
    return out;
}

// The logical fonts a recording shows its two physical fonts through.
struct RfLogicalCase {
    const char* font;
    PDLogicalFontDescription d;
    std::vector<BYTE> head;  // matrix and flags bytes as written
};

const RfLogicalCase kRfLogical[] = {
    {"DejaVu Sans_400_0", {}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x00}},
    {"Liberation Serif_400_0", {}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x00}},
    // Stroked with the mitre join and no limit: the limit is written as 2.0.
    {"DejaVu Sans_400_0", {{0x18080, 0, 0, -65536}, 1, 40, 0, 0},
     {0, 1, 0x81, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0x04, 40, 0x02, 0x00, 0x00}},
    // Round joins with a thick stroke: two bytes of thickness, no limit.
    {"DejaVu Sans_400_0", {{65536, 0, 0, 65536}, 1, 300, 1, 0x50000}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x0D, 0x01, 0x2C}},
    // A mitre limit below 1.0 becomes 1.0; above 24 bits, the largest 24-bit value.
    {"Liberation Serif_400_0", {{65536, 0, 0, 65536}, 1, 7, 0, 0x8000},
     {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x04, 7, 0x01, 0x00, 0x00}},
    {"Liberation Serif_400_0", {{65536, 0, 0, 65536}, 1, 8, 0, 0x1234567},
     {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x04, 8, 0xFF, 0xFF, 0xFF}},
    // Emboldened: one byte, or a signed 16-bit thickness outside 0 to 255.
    {"DejaVu Sans_400_0", {{65536, 0, 0, 65536}, 2, 20, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x10, 20}},
    {"Liberation Serif_400_0", {{65536, 0, 0, 65536}, 2, -5, 2, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x30, 0xFF, 0xFB}},
};

}  // namespace

// Two installed fonts recorded into one package, the first one's characters in two turns with
// the second's between them, shown through eight logical fonts: the package holds both
// physical fonts and all logical fonts, and FreeType reads every face with the outlines and
// advances a package of that font alone gives.
TEST(RecorderFontsTest, OnePackageHoldsEveryFontOfTheRecording) {
    RfSource dejaVu(kRfDejaVu), liberation(kRfLiberation);
    ASSERT_TRUE(dejaVu.Ok() && liberation.Ok());
    CPDRecorderEngine e;
    std::vector<int> ids;
    for (const RfLogicalCase& c : kRfLogical) {
        int id = -1;
        ASSERT_EQ(e.BeginFont(c.font, 2048, 2048, {1, 2, 3, 4}, c.d, &id), 0);
        ids.push_back(id);
        RfSource& source = std::string(c.font).rfind("DejaVu", 0) == 0 ? dejaVu : liberation;
        const std::u16string& codes = &c == kRfLogical ? kRfCodesA : &c == kRfLogical + 1 ? kRfCodesB
                                      : &c == kRfLogical + 2 ? kRfLaterA : u"";
        for (char16_t code : codes) ASSERT_EQ(source.Record(e, static_cast<WORD>(code)), 0) << static_cast<int>(code);
    }
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // The same font and description again is the same logical font.
    int again = -1;
    ASSERT_EQ(e.BeginFont(kRfLogical[2].font, 0, 0, {}, kRfLogical[2].d, &again), 0);
    EXPECT_EQ(again, 2);
    EXPECT_EQ(e.PhysicalFontCount(), 2);
    EXPECT_EQ(e.LogicalFontCount(), 8);
    std::vector<BYTE> package;
    ASSERT_EQ(e.End(RecCollectPackage, &package), 0);

    // The header counts both physical fonts; the directory lists every logical font, each
    // record pointing at its physical font's record.
    ASSERT_GT(package.size(), 100u);
    EXPECT_EQ(RfU(package, 52, 2), 2u);
    EXPECT_EQ(RfU(package, 10, 2), 8u * 5 + 2);
    ASSERT_EQ(RfU(package, 58, 2), 8u);
    const uint32_t physOffset = RfU(package, 27, 3), physSize = RfU(package, 24, 3);
    const uint32_t gpsOffset = RfU(package, 35, 3);
    EXPECT_EQ(physOffset + physSize, gpsOffset);
    EXPECT_EQ(RfU(package, package.size() - 8, 3), package.size());
    uint32_t logicalTotal = 0, largestLogical = 0, largestRecord = 0;
    for (size_t i = 0; i < std::size(kRfLogical); ++i) {
        SCOPED_TRACE(i);
        const uint32_t size = RfU(package, 60 + 5 * i, 2), at = RfU(package, 62 + 5 * i, 3);
        logicalTotal += size;
        const std::vector<BYTE>& head = kRfLogical[i].head;
        ASSERT_EQ(size, head.size() + 6);
        EXPECT_EQ(std::vector<BYTE>(package.begin() + at, package.begin() + at + head.size()), head);
        const uint32_t recordSize = RfU(package, at + head.size(), 2) + (package[at + head.size() + 5] << 16);
        const uint32_t record = RfU(package, at + head.size() + 2, 3);
        largestLogical = std::max(largestLogical, size);
        largestRecord = std::max(largestRecord, recordSize);
        ASSERT_GE(record, physOffset);
        ASSERT_LT(record + recordSize, gpsOffset + 1);
        // The font number of the record is the physical font's id.
        const uint32_t physical = std::string(kRfLogical[i].font).rfind("DejaVu", 0) == 0 ? 0 : 1;
        EXPECT_EQ(RfU(package, record, 2), physical);
    }
    EXPECT_EQ(RfU(package, 16, 3), logicalTotal);
    EXPECT_EQ(RfU(package, 19, 3) + logicalTotal, physOffset);
    // The maxima over the fonts: largest logical and physical record, most characters.
    EXPECT_EQ(RfU(package, 14, 2), largestLogical);
    EXPECT_EQ(RfU(package, 22, 2) + (uint32_t(package[41]) << 16), largestRecord);
    EXPECT_EQ(RfU(package, 49, 3), largestRecord) << "no strike tables";
    auto distinct = [](std::u16string codes) {
        std::sort(codes.begin(), codes.end());
        return static_cast<uint32_t>(std::unique(codes.begin(), codes.end()) - codes.begin());
    };
    EXPECT_EQ(RfU(package, 56, 2), std::max(distinct(kRfCodesA + kRfLaterA), distinct(kRfCodesB)));

    const std::vector<BYTE> aloneA = RfAlone(dejaVu, "DejaVu Sans_400_0", kRfCodesA + kRfLaterA);
    const std::vector<BYTE> aloneB = RfAlone(liberation, "Liberation Serif_400_0", kRfCodesB);
    RfFace refA(aloneA, 0), refB(aloneB, 0);
    ASSERT_TRUE(refA.Ok() && refB.Ok());
    for (size_t i = 0; i < std::size(kRfLogical); ++i) {
        SCOPED_TRACE(i);
        RfFace face(package, static_cast<int>(i));
        ASSERT_TRUE(face.Ok());
        EXPECT_EQ(face.Face()->num_faces, 8);
        const bool first = std::string(kRfLogical[i].font).rfind("DejaVu", 0) == 0;
        RfFace& ref = first ? refA : refB;
        EXPECT_STREQ(face.Face()->family_name, ref.Face()->family_name);
        const std::u16string codes = first ? kRfCodesA + kRfLaterA : kRfCodesB;
        EXPECT_EQ(face.Face()->num_glyphs, ref.Face()->num_glyphs);
        for (char16_t code : codes) {
            RfGlyph got, want;
            ASSERT_TRUE(ref.Glyph(code, &want)) << static_cast<int>(code);
            ASSERT_TRUE(face.Glyph(code, &got)) << static_cast<int>(code);
            EXPECT_TRUE(got == want) << static_cast<int>(code);
        }
        // A character only the other font holds is not in this one.
        RfGlyph none;
        EXPECT_FALSE(face.Glyph(first ? u'x' : u'H', &none));
    }
}

// The package model takes a package of several fonts as its first logical font and that
// font's physical font, and writes them back as a package of that font alone: the same
// characters and outlines as a recording of that font alone.
TEST(RecorderFontsTest, TheModelReadsTheFirstFontOfAPackageOfSeveral) {
    RfSource dejaVu(kRfDejaVu), liberation(kRfLiberation);
    ASSERT_TRUE(dejaVu.Ok() && liberation.Ok());
    CPDRecorderEngine e;
    // Another logical font's record and the second physical font's record lie between the
    // first logical font and its physical font, and between that and the glyph programs.
    PDLogicalFontDescription wide;
    wide.matrix[0] = 2 * 65536;
    ASSERT_EQ(e.BeginFont("Liberation Serif_400_0", 2048, 2048, {1, 2, 3, 4}, wide), 0);
    for (char16_t c : kRfCodesB) ASSERT_EQ(liberation.Record(e, static_cast<WORD>(c)), 0);
    ASSERT_EQ(e.BeginFont("DejaVu Sans_400_0", 2048, 2048, {9, 9}), 0);
    for (char16_t c : kRfCodesA) ASSERT_EQ(dejaVu.Record(e, static_cast<WORD>(c)), 0);
    std::vector<BYTE> package;
    ASSERT_EQ(e.End(RecCollectPackage, &package), 0);

    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
    EXPECT_EQ(read, static_cast<int>(package.size()));
    EXPECT_EQ(model.logFont.matrix[0], 512);
    EXPECT_EQ(model.physFont.fontNumber, 0);
    std::u16string codes;
    for (const CPDCharRecord& c : model.physFont.chars) codes.push_back(static_cast<char16_t>(c.code));
    std::u16string sortedB = kRfCodesB;
    std::sort(sortedB.begin(), sortedB.end());
    sortedB.erase(std::unique(sortedB.begin(), sortedB.end()), sortedB.end());
    EXPECT_EQ(codes, sortedB);
    CPDPackageBuffer out(1024, 1024);
    int written = 0;
    ASSERT_EQ(model.Write(out, nullptr, 0, &written), kPDPackageOk);
    const std::vector<BYTE> single(out.GetData(), out.GetData() + written);
    const std::vector<BYTE> alone = RfAlone(liberation, "Liberation Serif_400_0", kRfCodesB);
    RfFace got(single, 0), want(alone, 0);
    // Past the header's maxima over both fonts and the logical font's matrix, the rewritten
    // package is the rewritten recording of that font alone, byte for byte.
    CPDFontPackage aloneModel;
    ASSERT_EQ(aloneModel.Read(alone.data(), static_cast<int>(alone.size()), &read), kPDPackageOk);
    CPDPackageBuffer aloneOut(1024, 1024);
    ASSERT_EQ(aloneModel.Write(aloneOut, nullptr, 0, &written), kPDPackageOk);
    const std::vector<BYTE> aloneSingle(aloneOut.GetData(), aloneOut.GetData() + written);
    constexpr size_t kPastMatrix = 58 + 7 + 12;
    ASSERT_EQ(single.size(), aloneSingle.size());
    EXPECT_TRUE(std::equal(single.begin() + kPastMatrix, single.end(), aloneSingle.begin() + kPastMatrix));
    EXPECT_TRUE(std::equal(single.begin(), single.begin() + 38, aloneSingle.begin()));
    ASSERT_TRUE(got.Ok() && want.Ok());
    EXPECT_EQ(got.Face()->num_faces, 1);
    for (char16_t c : kRfCodesB) {
        RfGlyph a, b;
        ASSERT_TRUE(got.Glyph(c, &a) && want.Glyph(c, &b)) << static_cast<int>(c);
        EXPECT_TRUE(a == b) << static_cast<int>(c);
    }
}

namespace {

using RfDraw = void (*)(CPDRecorderEngine*, int);

struct RfDrawCall {
    RfDraw draw;
    int n;
};

int RfReplayDraw(CPDRecorderEngine* e, void* user) {
    const auto* call = static_cast<const RfDrawCall*>(user);
    call->draw(e, call->n);
    return 0;
}

int RfRecord(CPDRecorderEngine& e, WORD code, RfDraw draw, int n = 0) {
    RfDrawCall call{draw, n};
    return e.RecordCharacter(code, 0, RfReplayDraw, &call);
}

// A bracket reaching below and left of the origin: its controlled coordinates are negative.
void RfBracket(CPDRecorderEngine* d, int grow) {
    d->MoveTo(-500 - grow, -300), d->LineTo(500, -300), d->LineTo(500, -200), d->LineTo(-400 - grow, -200);
    d->LineTo(-400 - grow, 500), d->LineTo(500, 500), d->LineTo(500, 600), d->LineTo(-500 - grow, 600);
    d->MoveTo(900, 0);
}

void RfBox(CPDRecorderEngine* d, int) {
    d->MoveTo(0, 0), d->LineTo(500, 0), d->LineTo(500, 700), d->LineTo(0, 700);
    d->MoveTo(600, 0);
}

// A zigzag of its own for every n: a program and a sharing node each.
void RfZigzag(CPDRecorderEngine* x, int n) {
    x->MoveTo(0, 0);
    for (int i = 1; i < 8; ++i) x->LineTo(i * 300 + n, (i % 2) * (1000 + n));
    x->MoveTo(1000 + n % 7, 0);
}

struct RfSwapHost {
    std::vector<BYTE> file;
};

int RfSwapWrite(BYTE* bytes, int length, int64_t offset, void* user) {
    auto* h = static_cast<RfSwapHost*>(user);
    if (offset > static_cast<int64_t>(h->file.size())) return 1;
    if (h->file.size() < static_cast<size_t>(offset + length)) h->file.resize(static_cast<size_t>(offset + length));
    std::memcpy(h->file.data() + offset, bytes, static_cast<size_t>(length));
    return 0;
}

int RfSwapRead(BYTE* bytes, int length, int64_t offset, void* user) {
    auto* h = static_cast<RfSwapHost*>(user);
    if (offset + length > static_cast<int64_t>(h->file.size())) return 1;
    std::memcpy(bytes, h->file.data() + offset, static_cast<size_t>(length));
    return 0;
}

}  // namespace

// With two fonts the working memory's second phase keeps only the current font's region; the
// other font's character tree and its copy of the sharing index wait in the swap file. When
// that font is current again, a glyph the same as one it stored before (one with negative
// controlled coordinates, recorded before the phase and again after) takes the stored
// program, and so does one stored after the phase once the font has been away and back.
TEST(RecorderFontsTest, ALaterIdenticalGlyphSharesItsProgramAfterItsFontComesBack) {
    RfSwapHost host;
    CPDRecorderSwapFile swap(RfSwapWrite, RfSwapRead, &host);
    CPDRecorderEngine e;
    e.SetSwapFile(&swap);
    const std::string a = "Rec Shared A_400_0", b = "Rec Shared B_400_0";
    ASSERT_EQ(e.BeginFont(a, 2048, 2048, {}), 0);
    ASSERT_EQ(RfRecord(e, 'a', RfBracket), 0);
    // Many characters of one shape: records, but one program and one node.
    for (WORD code = 0x100; code < 0x100 + 1200; ++code) ASSERT_EQ(RfRecord(e, code, RfBox), 0);
    ASSERT_EQ(e.BeginFont(b, 2048, 2048, {}), 0);
    int n = 0;
    for (; e.Phase() < 2 && n < 3000; ++n) ASSERT_EQ(RfRecord(e, static_cast<WORD>(0x100 + n), RfZigzag, n), 0) << n;
    ASSERT_EQ(e.Phase(), 2);
    for (int more = 0; more < 20; ++more, ++n) ASSERT_EQ(RfRecord(e, static_cast<WORD>(0x100 + n), RfZigzag, n), 0);
    ASSERT_EQ(e.BeginFont(a, 2048, 2048, {}), 0);
    ASSERT_EQ(RfRecord(e, 'b', RfBracket), 0);
    ASSERT_EQ(RfRecord(e, 'c', RfBracket, 40), 0);
    ASSERT_EQ(e.BeginFont(b, 2048, 2048, {}), 0);
    ASSERT_EQ(RfRecord(e, static_cast<WORD>(0x100 + n), RfZigzag, n), 0);
    ++n;
    ASSERT_EQ(e.BeginFont(a, 2048, 2048, {}), 0);
    ASSERT_EQ(RfRecord(e, 'd', RfBracket, 40), 0);
    ASSERT_EQ(e.Phase(), 2);
    ASSERT_TRUE(e.Sharing());
    std::vector<BYTE> package;
    ASSERT_EQ(e.End(RecCollectPackage, &package), 0);

    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
    std::map<int, const CPDCharRecord*> byCode;
    for (const CPDCharRecord& c : model.physFont.chars) byCode[c.code] = &c;
    ASSERT_EQ(byCode.size(), 1200u + 4);
    for (int code : {'a', 'b', 'c', 'd'}) ASSERT_TRUE(byCode.count(code)) << code;
    EXPECT_EQ(byCode['b']->glyphOffset, byCode['a']->glyphOffset);
    EXPECT_EQ(byCode['d']->glyphOffset, byCode['c']->glyphOffset);
    EXPECT_NE(byCode['c']->glyphOffset, byCode['a']->glyphOffset);
    const BYTE* at = package.data() + model.header.glyphSectionOffset + byCode['a']->glyphOffset;
    std::vector<int> xs, ys;
    ASSERT_TRUE(RecDecodeControls(std::vector<BYTE>(at, at + byCode['a']->glyphSize), &xs, &ys));
    for (int v : {-500, -400}) EXPECT_NE(std::find(xs.begin(), xs.end(), v), xs.end()) << v;
    for (int v : {-300, -200}) EXPECT_NE(std::find(ys.begin(), ys.end(), v), ys.end()) << v;
    // Both fonts read back whole: FreeType finds every character of each.
    RfFace fontA(package, 0), fontB(package, 1);
    ASSERT_TRUE(fontA.Ok() && fontB.Ok());
    RfGlyph ga, gb, gc, gd, gz;
    ASSERT_TRUE(fontA.Glyph('a', &ga) && fontA.Glyph('b', &gb) && fontA.Glyph('c', &gc) && fontA.Glyph('d', &gd));
    EXPECT_TRUE(ga == gb);
    EXPECT_TRUE(gc == gd);
    EXPECT_FALSE(ga == gc);
    EXPECT_EQ(std::min_element(ga.points.begin(), ga.points.end(), [](const FT_Vector& p, const FT_Vector& q) {
                  return p.x < q.x;
              })->x, -500);
    EXPECT_EQ(fontB.Face()->num_glyphs, fontA.Face()->num_glyphs - 1204 + n);
    for (int k = 0; k < n; k += 97) EXPECT_TRUE(fontB.Glyph(static_cast<FT_ULong>(0x100 + k), &gz)) << k;
}

namespace {

struct RfStrikeRun {
    std::vector<std::pair<int, int>> rendered;
};

int RfStrikeRender(CPDRecorderEngine* engine, WORD, int x, int y, void* user) {
    static_cast<RfStrikeRun*>(user)->rendered.emplace_back(x, y);
    PDBitmapGlyphRecord r;
    r.width = 2, r.height = 2;
    const BYTE image[2] = {0xC0, 0xC0};
    r.rowAlignment = 1;
    return engine->RecordBitmapGlyph(r, image) == 0 ? 0 : 1;
}

}  // namespace

// Physical fonts are found again by name, logical fonts by matrix and by the stroke or bold
// fields their kind uses; a bad kind or line join is refused. Bitmap strikes follow the
// logical font's matrix: a scale or a quarter turn, and none for a stroked outline.
TEST(RecorderFontsTest, LogicalFontsAreFoundByTheirDescriptionAndSizeTheirStrikes) {
    struct Case {
        const char* what;
        PDLogicalFontDescription d;
        int result;
        int id;
        std::vector<POINT> used;  // strikes the next character is rendered at
    };
    auto m = [](LONG a, LONG b, LONG c, LONG d, SHORT kind = 0, SHORT thick = 0, SHORT join = 0, LONG miter = 0) {
        PDLogicalFontDescription r;
        r.matrix[0] = a, r.matrix[1] = b, r.matrix[2] = c, r.matrix[3] = d;
        r.kind = kind, r.thickness = thick, r.lineJoin = join, r.miterLimit = miter;
        return r;
    };
    constexpr LONG k1 = 65536;
    const Case cases[] = {
        {"identity", m(k1, 0, 0, k1), 0, 0, {{12, 12}}},
        {"doubled", m(2 * k1, 0, 0, 2 * k1), 0, 1, {{24, 24}}},
        {"identity again", m(k1, 0, 0, k1), 0, 0, {{12, 12}}},
        // a quarter turn takes its sizes from b and c, half a pixel rounding up
        {"quarter turn", m(0, k1 + k1 / 8, -3 * k1 / 2, 0), 0, 2, {{14, 18}}},
        {"slanted", m(k1, k1 / 4, 0, k1), 0, 3, {}},
        {"stroked round", m(k1, 0, 0, k1, 1, 30, 1, 0x30000), 0, 4, {}},
        {"round, other limit", m(k1, 0, 0, k1, 1, 30, 1, 0x50000), 0, 4, {}},
        {"mitred", m(k1, 0, 0, k1, 1, 30, 0, 0x30000), 0, 5, {}},
        {"mitred, other limit", m(k1, 0, 0, k1, 1, 30, 0, 0x50000), 0, 6, {}},
        {"bold", m(k1, 0, 0, k1, 2, 30, 0), 0, 7, {}},
        {"bold, join unused", m(k1, 0, 0, k1, 2, 30, 2), 0, 7, {}},
        {"bolder", m(k1, 0, 0, k1, 2, 31, 0), 0, 8, {}},
        {"kind 3", m(k1, 0, 0, k1, 3), kPDRecBadKind, -1, {}},
        {"join 3", m(k1, 0, 0, k1, 1, 30, 3), kPDRecBadLineJoin, -1, {}},
        {"join -1", m(k1, 0, 0, k1, 1, 30, -1), kPDRecBadLineJoin, -1, {}},
    };
    RfStrikeRun run;
    CPDRecorderEngine e;
    e.SetBitmapSizes({12u << 16}, RfStrikeRender, &run);
    WORD code = 'A';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int id = -1;
        EXPECT_EQ(e.BeginFont("Rec Strikes_400_0", 2048, 2048, {}, c.d, &id), c.result);
        if (c.result != 0) {
            EXPECT_EQ(RfRecord(e, code, RfBox), kPDRecWrongState) << "no font begun";
            continue;
        }
        EXPECT_EQ(id, c.id);
        run.rendered.clear();
        ASSERT_EQ(RfRecord(e, code++, RfBox), 0);
        std::vector<POINT> used;
        for (auto [x, y] : run.rendered) used.push_back(POINT{x, y});
        ASSERT_EQ(used.size(), c.used.size());
        for (size_t i = 0; i < used.size(); ++i) {
            EXPECT_EQ(used[i].x, c.used[i].x);
            EXPECT_EQ(used[i].y, c.used[i].y);
        }
    }
    EXPECT_EQ(e.PhysicalFontCount(), 1);
    EXPECT_EQ(e.LogicalFontCount(), 9);
    // The strikes in order of y, then x.
    std::vector<std::pair<int, int>> strikes;
    for (const auto& [size, count] : e.Strikes()) strikes.emplace_back(size.x, size.y);
    EXPECT_EQ(strikes, (std::vector<std::pair<int, int>>{{12, 12}, {14, 18}, {24, 24}}));
}

// A recording keeps at most 32767 physical and 32767 logical fonts: the next one of either kind
// is refused with error 25 and begins nothing, while the fonts already kept are still found and
// still take characters.
TEST(RecorderFontsTest, TheFontAfterThe32767thIsRefused) {
    constexpr int kMost = 32767;
    constexpr LONG k1 = 65536;
    // Room for every record: physical ones of up to 64 + 12 bytes and 32-byte logical ones.
    CPDRecorderEngine e(8 << 20);
    // A character within the fonts' 16 units.
    const RfDraw tiny = [](CPDRecorderEngine* x, int) {
        x->MoveTo(0, 0), x->LineTo(10, 0), x->LineTo(10, 12), x->LineTo(0, 12);
        x->MoveTo(14, 0);
    };
    // Logical fonts of one physical font, each its own size.
    PDLogicalFontDescription d;
    int id = -1;
    for (int i = 0; i < kMost; ++i) {
        d.matrix[0] = d.matrix[3] = k1 + i;
        ASSERT_EQ(e.BeginFont("Logical_400_0", 16, 16, {}, d, &id), 0) << i;
        ASSERT_EQ(id, i);
    }
    d.matrix[0] = d.matrix[3] = k1 + kMost;
    EXPECT_EQ(e.BeginFont("Logical_400_0", 16, 16, {}, d, &id), kPDRecTooManyFonts);
    EXPECT_EQ(e.LogicalFontCount(), kMost);
    EXPECT_EQ(RfRecord(e, 'A', tiny), kPDRecWrongState) << "no font begun";
    // One already kept is found again, and takes a character.
    d.matrix[0] = d.matrix[3] = k1 + 1234;
    ASSERT_EQ(e.BeginFont("Logical_400_0", 16, 16, {}, d, &id), 0);
    EXPECT_EQ(id, 1234);
    EXPECT_EQ(RfRecord(e, 'A', tiny), 0);

    // Physical fonts: every new one also needs a logical font, so a second engine.
    CPDRecorderEngine p(8 << 20);
    for (int i = 0; i < kMost; ++i) {
        ASSERT_EQ(p.BeginFont("Physical " + std::to_string(i), 16, 16, {}), 0) << i;
    }
    EXPECT_EQ(p.BeginFont("Physical " + std::to_string(kMost), 16, 16, {}), kPDRecTooManyFonts);
    EXPECT_EQ(p.PhysicalFontCount(), kMost);
    EXPECT_EQ(p.LogicalFontCount(), kMost);
    EXPECT_EQ(RfRecord(p, 'A', tiny), kPDRecWrongState) << "no font begun";
    ASSERT_EQ(p.BeginFont("Physical 77", 16, 16, {}, {}, &id), 0);
    EXPECT_EQ(id, 77);
    EXPECT_EQ(RfRecord(p, 'A', tiny), 0);
}
