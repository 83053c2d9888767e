// Bitmap glyphs of the font recorder: the checks on a glyph, the three image forms and the
// header's forms, read back by FreeType's PFR driver; and a font's own bitmap strikes recorded
// from the system and compared with what FreeType reads from the font file.
#include "font_recorder.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "font_package.h"
#include "recorder_swap.h"
#include "recorded_program.h"

namespace {

// A one-bit image, top row first, as a grid of booleans.
struct BgImage {
    int width = 0;
    int height = 0;
    std::vector<bool> ink;  // row by row from the top
    bool At(int x, int y) const { return ink[static_cast<size_t>(y) * width + x]; }
};

BgImage BgMake(int width, int height, const std::function<bool(int, int)>& ink) {
    BgImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.ink.push_back(ink(x, y));
    }
    return image;
}

// What a render callback hands over for one code.
struct BgGlyph {
    WORD code;
    BgImage image;
    LONG x, y;          // 16.16 pixels, lower left corner
    LONG escapement;    // 16.16 pixels
    int form;           // the image form the engine must choose
    int positionForm;   // and its position, size and escapement forms
    int sizeForm;
    int escapementForm;
};

struct BgRun {
    std::vector<BgGlyph> glyphs;
    // Layout of the image handed over: row alignment and order, polarity.
    SHORT alignment = 4;
    SHORT order = 1;
    SHORT polarity = 1;
    std::vector<int> results;
    int strikesSeen = 0;
};

// The image in the host's layout: rows padded to the alignment (bit by bit with 0), top row
// first for row order 1 (the engine takes the last row first), bottom row first for 0; ink as
// set bits unless the polarity is 0.
std::vector<BYTE> BgLayOut(const BgImage& image, SHORT alignment, SHORT order, SHORT polarity) {
    const int rowBits = alignment == 0 ? image.width : ((image.width + 8 * alignment - 1) / (8 * alignment)) * 8 * alignment;
    std::vector<BYTE> bytes(static_cast<size_t>((int64_t(rowBits) * image.height + 7) / 8 + 1), polarity ? 0 : 0xFF);
    for (int k = 0; k < image.height; ++k) {
        const int row = order == 1 ? k : image.height - 1 - k;
        for (int x = 0; x < image.width; ++x) {
            const int64_t bit = int64_t(k) * rowBits + x;
            if (image.At(x, row)) {
                BYTE& b = bytes[static_cast<size_t>(bit >> 3)];
                b = static_cast<BYTE>(polarity ? b | (0x80 >> (bit & 7)) : b & ~(0x80 >> (bit & 7)));
            }
        }
    }
    return bytes;
}

int BgRender(CPDRecorderEngine* engine, WORD code, int, int, void* user) {
    auto* run = static_cast<BgRun*>(user);
    ++run->strikesSeen;
    for (const BgGlyph& g : run->glyphs) {
        if (g.code != code) continue;
        PDBitmapGlyphRecord r;
        r.x = g.x, r.y = g.y;
        r.width = static_cast<SHORT>(g.image.width), r.height = static_cast<SHORT>(g.image.height);
        r.escapementX = g.escapement;
        r.polarity = run->polarity, r.rowAlignment = run->alignment, r.rowOrder = run->order;
        const std::vector<BYTE> bytes = BgLayOut(g.image, run->alignment, run->order, run->polarity);
        run->results.push_back(engine->RecordBitmapGlyph(r, bytes.data()));
        return 0;
    }
    return 0;
}

// A box, or with a code given a shape of the code's own (a notch whose place follows it).
int BgBox(CPDRecorderEngine* e, void* code) {
    const LONG n = code ? *static_cast<const WORD*>(code) % 600 : 0;
    e->MoveTo(100, 0), e->LineTo(900, 0), e->LineTo(900, 800);
    if (code) e->LineTo(200 + n, 800), e->LineTo(150 + n, 700), e->LineTo(100 + n, 800);
    e->LineTo(100, 800);
    // Half the em across: 8 pixels at 16 per em.
    e->MoveTo(1024, 0);
    return 0;
}

// FreeType's reading of a package's bitmap of a code at a size.
struct BgFreeType {
    explicit BgFreeType(const std::vector<BYTE>& bytes, int face = 0) : m_bytes(bytes) {
        FT_Init_FreeType(&m_lib);
        m_ok = FT_New_Memory_Face(m_lib, m_bytes.data(), static_cast<FT_Long>(m_bytes.size()), face, &m_face) == 0 &&
               std::strcmp(FT_Get_Font_Format(m_face), "PFR") == 0;
    }
    BgFreeType(const char* file, int index) {
        FT_Init_FreeType(&m_lib);
        m_ok = FT_New_Face(m_lib, file, index, &m_face) == 0;
    }
    ~BgFreeType() {
        if (m_face) FT_Done_Face(m_face);
        FT_Done_FreeType(m_lib);
    }
    // The font's own bitmap of a code at a strike's size (no outline rendered); false when
    // the strike lacks it.
    bool Load(FT_ULong code, int ppem, BgImage* image, FT_Int* left, FT_Int* top, FT_Pos* advance) {
        if (!m_ok || FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(ppem))) return false;
        const FT_UInt index = FT_Get_Char_Index(m_face, code);
        if (!index || FT_Load_Glyph(m_face, index, FT_LOAD_MONOCHROME | FT_LOAD_TARGET_MONO)) return false;
        const FT_GlyphSlot slot = m_face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_BITMAP || slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return false;
        const FT_Bitmap& bm = slot->bitmap;
        *image = BgMake(static_cast<int>(bm.width), static_cast<int>(bm.rows), [&](int x, int y) {
            return ((bm.buffer[static_cast<ptrdiff_t>(y) * bm.pitch + x / 8] >> (7 - x % 8)) & 1) != 0;
        });
        *left = slot->bitmap_left, *top = slot->bitmap_top, *advance = slot->advance.x;
        return true;
    }
    int Strikes() const { return m_ok ? m_face->num_fixed_sizes : -1; }
    int StrikeSize(int i) const { return static_cast<int>(m_face->available_sizes[i].y_ppem >> 6); }
    bool Ok() const { return m_ok; }

private:
    std::vector<BYTE> m_bytes;
    FT_Library m_lib = nullptr;
    FT_Face m_face = nullptr;
    bool m_ok = false;
};

struct BgSwapHost {
    std::vector<BYTE> file;
};

int BgSwapWrite(BYTE* bytes, int length, int64_t offset, void* user) {
    auto* host = static_cast<BgSwapHost*>(user);
    if (host->file.size() < static_cast<size_t>(offset + length)) host->file.resize(static_cast<size_t>(offset + length));
    std::memcpy(host->file.data() + offset, bytes, static_cast<size_t>(length));
    return 0;
}

int BgSwapRead(BYTE* bytes, int length, int64_t offset, void* user) {
    auto* host = static_cast<BgSwapHost*>(user);
    if (static_cast<size_t>(offset + length) > host->file.size()) return 1;
    std::memcpy(bytes, host->file.data() + offset, static_cast<size_t>(length));
    return 0;
}

std::vector<BYTE> BgRecord(BgRun& run, const std::vector<uint32_t>& sizes, int workBytes = CPDRecorderEngine::kWorkBytes,
                           int* phase = nullptr, bool ownShapes = false) {
    BgSwapHost host;
    CPDRecorderSwapFile swap(BgSwapWrite, BgSwapRead, &host);
    CPDRecorderEngine e(workBytes);
    e.SetSwapFile(&swap);
    e.SetBitmapSizes(sizes, BgRender, &run);
    EXPECT_EQ(e.BeginFont("Bitmap Test_400_0", 2048, 2048, {}), 0);
    for (const BgGlyph& g : run.glyphs) {
        WORD code = g.code;
        EXPECT_EQ(e.RecordCharacter(g.code, 0, BgBox, ownShapes ? &code : nullptr), 0) << g.code;
    }
    std::vector<BYTE> out;
    EXPECT_EQ(e.End(RecCollectPackage, &out), 0);
    if (phase) *phase = e.Phase();
    return out;
}

bool BgEqual(const BgImage& a, const BgImage& b) { return a.width == b.width && a.height == b.height && a.ink == b.ink; }

}  // namespace

// Each glyph takes the smallest of the three image forms (ties to plain bits, then nibble
// runs) and the shortest position, size and escapement forms; FreeType's PFR driver reads
// every one back pixel for pixel, where it stands and how far it moves the pen.
TEST(BitmapGlyphTest, ImageFormsAndHeadersReadBackInFreeType) {
    BgRun run;
    const LONG px = 65536;
    // A full row of 8: one byte of bits, one byte of nibble runs: bits win the tie.
    run.glyphs.push_back({'A', BgMake(8, 1, [](int, int) { return true; }), 1 * px, -2 * px, 8 * px, 0, 0, 1, 0});
    // One pixel in 40 x 40: byte runs (16 bytes) beat nibble runs and 200 bytes of bits.
    run.glyphs.push_back(
        {'B', BgMake(40, 40, [](int x, int y) { return x == 20 && y == 20; }), 20 * px, -100 * px, 9 * px, 2, 1, 2, 1});
    // Short runs on 16 rows: a nibble byte per row beats bits and byte runs.
    run.glyphs.push_back({'C', BgMake(16, 16, [](int x, int) { return x >= 4 && x < 12; }), -3 * px, 7 * px,
                          8 * px + px / 2, 1, 0, 2, 2});
    // A scattered pattern: plain bits; a position with a fraction; wide and tall.
    run.glyphs.push_back({'D', BgMake(300, 3, [](int x, int y) { return (x * 7 + y * 3) % 5 < 2; }), px / 2, 0, 8 * px,
                          0, 2, 3, 0});
    // Whole rows of ink and of paper: six nibble bytes would be smallest, but 156 pixels in an
    // image of 9 or 10 bytes are more than a reader takes from nibble runs; byte runs follow.
    run.glyphs.push_back({'E', BgMake(13, 12, [](int, int y) { return y % 2 == 0; }), px, -px, 8 * px, 2, 0, 1, 0});
    const std::vector<BYTE> package = BgRecord(run, {16u << 16, (12u << 16) + 0x7FFF});
    ASSERT_EQ(run.results, std::vector<int>(10, 0));
    EXPECT_EQ(run.strikesSeen, 10);

    // The forms chosen, from the images' format bytes.
    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
    ASSERT_EQ(model.physFont.bitmapInfo.strikes.size(), 2u);
    EXPECT_EQ(model.physFont.bitmapInfo.strikes[0].xPpem, 12);
    EXPECT_EQ(model.physFont.bitmapInfo.strikes[1].xPpem, 16);
    for (const CPDBitmapStrike& strike : model.physFont.bitmapInfo.strikes) {
        ASSERT_EQ(strike.chars.size(), run.glyphs.size());
        for (size_t i = 0; i < strike.chars.size(); ++i) {
            const CPDBitmapChar& c = strike.chars[i];
            const BgGlyph& g = run.glyphs[i];
            SCOPED_TRACE(g.code);
            EXPECT_EQ(c.code, g.code);
            ASSERT_GT(c.imageSize, 0);
            const BYTE format = package[static_cast<size_t>(model.header.glyphSectionOffset + c.imageOffset)];
            EXPECT_EQ(format >> 6, g.form);
            EXPECT_EQ(format & 3, g.positionForm);
            EXPECT_EQ((format >> 2) & 3, g.sizeForm);
            // At 12 pixels per em the set width gives 6 pixels, so every escapement is written.
            EXPECT_EQ((format >> 4) & 3, strike.xPpem == 16 ? g.escapementForm : (g.escapement & 0xFFFF) ? 2 : 1);
        }
    }

    BgFreeType ft(package);
    ASSERT_TRUE(ft.Ok());
    ASSERT_EQ(ft.Strikes(), 2);
    for (int ppem : {12, 16}) {
        for (const BgGlyph& g : run.glyphs) {
            SCOPED_TRACE(testing::Message() << g.code << " at " << ppem);
            BgImage image;
            FT_Int left = 0, top = 0;
            FT_Pos advance = 0;
            ASSERT_TRUE(ft.Load(g.code, ppem, &image, &left, &top, &advance));
            EXPECT_TRUE(BgEqual(image, g.image));
            if ((g.x & 0xFFFF) == 0) {
                EXPECT_EQ(left, g.x >> 16);
                EXPECT_EQ(top, (g.y >> 16) + g.image.height);
            }
            // In whole pixels (26.6), as FreeType rounds a bitmap's escapement.
            EXPECT_EQ(advance, ((g.escapement + px / 2) >> 16) * 64);
        }
    }
}

// The size and position forms at the edges of their ranges: 15 pixels still take the nibble
// size form and 16 the byte form, 255 the byte form and 256 the word form; a whole-pixel
// position of -8 to 7 takes the nibble form, -128 to 127 the byte form, beyond that the long
// one. FreeType reads each image back.
TEST(BitmapGlyphTest, SizeAndPositionFormsChangeAtTheEdgesOfTheirRanges) {
    BgRun run;
    const LONG px = 65536;
    const auto ink = [](int x, int y) { return (x + y) % 3 == 0; };
    // code, image, x, y, escapement (8 pixels: not written at 16 per em), form (unchecked here),
    // position, size and escapement forms
    run.glyphs.push_back({'a', BgMake(15, 15, ink), 7 * px, -8 * px, 8 * px, -1, 0, 1, 0});
    run.glyphs.push_back({'b', BgMake(15, 16, ink), 8 * px, 0, 8 * px, -1, 1, 2, 0});
    run.glyphs.push_back({'c', BgMake(16, 15, ink), -9 * px, 127 * px, 8 * px, -1, 1, 2, 0});
    run.glyphs.push_back({'d', BgMake(255, 2, ink), -128 * px, 0, 8 * px, -1, 1, 2, 0});
    run.glyphs.push_back({'e', BgMake(256, 1, ink), 128 * px, 0, 8 * px, -1, 3, 3, 0});
    run.glyphs.push_back({'f', BgMake(3, 255, ink), 0, -129 * px, 8 * px, -1, 3, 2, 0});
    const std::vector<BYTE> package = BgRecord(run, {16u << 16});
    ASSERT_EQ(run.results, std::vector<int>(run.glyphs.size(), 0));

    CPDFontPackage model;
    int read = 0;
    ASSERT_EQ(model.Read(package.data(), static_cast<int>(package.size()), &read), kPDPackageOk);
    ASSERT_EQ(model.physFont.bitmapInfo.strikes.size(), 1u);
    const CPDBitmapStrike& strike = model.physFont.bitmapInfo.strikes[0];
    ASSERT_EQ(strike.chars.size(), run.glyphs.size());
    for (size_t i = 0; i < strike.chars.size(); ++i) {
        const BgGlyph& g = run.glyphs[i];
        SCOPED_TRACE(g.code);
        ASSERT_EQ(strike.chars[i].code, g.code);
        const BYTE format = package[static_cast<size_t>(model.header.glyphSectionOffset + strike.chars[i].imageOffset)];
        EXPECT_EQ(format & 3, g.positionForm);
        EXPECT_EQ((format >> 2) & 3, g.sizeForm);
        EXPECT_EQ((format >> 4) & 3, g.escapementForm);
    }
    BgFreeType ft(package);
    ASSERT_TRUE(ft.Ok());
    for (const BgGlyph& g : run.glyphs) {
        SCOPED_TRACE(g.code);
        BgImage image;
        FT_Int left = 0, top = 0;
        FT_Pos advance = 0;
        ASSERT_TRUE(ft.Load(g.code, 16, &image, &left, &top, &advance));
        EXPECT_TRUE(BgEqual(image, g.image));
        // FreeType takes the long forms' 1/256 pixels for whole pixels: only the short forms
        // are compared.
        if (g.positionForm < 2) {
            EXPECT_EQ(left, g.x >> 16);
            EXPECT_EQ(top, (g.y >> 16) + g.image.height);
        }
    }
}

// The glyph's image as every host layout gives it: any row alignment, either row order and
// either polarity decode to the same pixels.
TEST(BitmapGlyphTest, EveryRowLayoutGivesTheSameImage) {
    const BgImage image = BgMake(13, 5, [](int x, int y) { return (x + 2 * y) % 3 == 0 || x == 12; });
    for (SHORT alignment : {0, 1, 2, 4}) {
        for (SHORT order : {0, 1}) {
            for (SHORT polarity : {0, 1}) {
                SCOPED_TRACE(testing::Message() << alignment << " " << order << " " << polarity);
                BgRun run;
                run.alignment = alignment, run.order = order, run.polarity = polarity;
                run.glyphs.push_back({'x', image, 0, 0, 8 * 65536, 0, 0, 0, 0});
                const std::vector<BYTE> package = BgRecord(run, {16u << 16});
                ASSERT_EQ(run.results, std::vector<int>{0});
                BgFreeType ft(package);
                BgImage back;
                FT_Int left = 0, top = 0;
                FT_Pos advance = 0;
                ASSERT_TRUE(ft.Load('x', 16, &back, &left, &top, &advance));
                EXPECT_TRUE(BgEqual(back, image));
            }
        }
    }
}

// Short of working memory, the recording moves the glyph section, then the font's data with
// its strikes' tables through the swap file (their own stream), and gives up sharing: every
// bitmap still comes back from the package.
TEST(BitmapGlyphTest, StrikeTablesComeBackThroughTheSwapFile) {
    // Enough glyphs of their own shapes, each with two bitmaps, to fill the usual working memory.
    constexpr int kBgSwapGlyphs = 900;
    BgRun run;
    for (int i = 0; i < kBgSwapGlyphs; ++i) {
        const int n = i % 7;
        run.glyphs.push_back({static_cast<WORD>(0x100 + i),
                              BgMake(12 + n, 10, [i, n](int x, int y) { return (x * (i + 3) + y * (n + 1)) % 4 == 0; }),
                              65536, -65536, 8 * 65536, -1, -1, -1, -1});
    }
    int phase = 0;
    const std::vector<BYTE> package = BgRecord(run, {16u << 16, 12u << 16}, CPDRecorderEngine::kWorkBytes, &phase, true);
    EXPECT_EQ(phase, 3);
    ASSERT_EQ(run.results, std::vector<int>(run.glyphs.size() * 2, 0));
    BgFreeType ft(package);
    ASSERT_TRUE(ft.Ok());
    ASSERT_EQ(ft.Strikes(), 2);
    for (int ppem : {12, 16}) {
        for (const BgGlyph& g : run.glyphs) {
            BgImage back;
            FT_Int left = 0, top = 0;
            FT_Pos advance = 0;
            ASSERT_TRUE(ft.Load(g.code, ppem, &back, &left, &top, &advance)) << g.code << " at " << ppem;
            EXPECT_TRUE(BgEqual(back, g.image)) << g.code << " at " << ppem;
        }
    }
}

// Two fonts with strikes of their own recorded in turns, enough to take the working memory
// through its phases: each font's strikes and their characters leave with its region and come
// back when it is current again, and the package holds both fonts' strikes whole.
TEST(BitmapGlyphTest, EachFontsStrikesComeBackWithItsRegion) {
    constexpr int kBgPerFont = 900;
    constexpr int kBgTurn = 50;
    BgRun runs[2];
    for (int f = 0; f < 2; ++f) {
        for (int i = 0; i < kBgPerFont; ++i) {
            const int n = (i + f) % 7;
            runs[f].glyphs.push_back({static_cast<WORD>(0x100 + 0x1000 * f + i),
                                      BgMake(10 + n, 9 + f, [i, n, f](int x, int y) { return (x * (i + 3 + f) + y * (n + 1)) % 4 == 0; }),
                                      65536, -65536, 8 * 65536, -1, -1, -1, -1});
        }
    }
    const std::vector<uint32_t> sizes[2] = {{16u << 16, 12u << 16}, {20u << 16}};
    const char* names[2] = {"Bitmap One_400_0", "Bitmap Two_400_0"};
    BgSwapHost host;
    CPDRecorderSwapFile swap(BgSwapWrite, BgSwapRead, &host);
    CPDRecorderEngine e;
    e.SetSwapFile(&swap);
    for (int f = 0; f < 2; ++f) {
        e.SetBitmapSizes(sizes[f], BgRender, &runs[f]);
        ASSERT_EQ(e.BeginFont(names[f], 2048, 2048, {}), 0);
    }
    for (int first = 0; first < kBgPerFont; first += kBgTurn) {
        for (int f = 0; f < 2; ++f) {
            ASSERT_EQ(e.BeginFont(names[f], 2048, 2048, {}), 0);
            for (int i = first; i < first + kBgTurn; ++i) {
                WORD code = runs[f].glyphs[static_cast<size_t>(i)].code;
                ASSERT_EQ(e.RecordCharacter(code, 0, BgBox, &code), 0) << code;
            }
        }
    }
    EXPECT_GE(e.Phase(), 2);
    std::vector<BYTE> package;
    ASSERT_EQ(e.End(RecCollectPackage, &package), 0);
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(names[f]);
        ASSERT_EQ(runs[f].results, std::vector<int>(runs[f].glyphs.size() * sizes[f].size(), 0));
        BgFreeType ft(package, f);
        ASSERT_TRUE(ft.Ok());
        ASSERT_EQ(ft.Strikes(), static_cast<int>(sizes[f].size()));
        for (uint32_t size : sizes[f]) {
            const int ppem = static_cast<int>(size >> 16);
            for (const BgGlyph& g : runs[f].glyphs) {
                BgImage back;
                FT_Int left = 0, top = 0;
                FT_Pos advance = 0;
                ASSERT_TRUE(ft.Load(g.code, ppem, &back, &left, &top, &advance)) << g.code << " at " << ppem;
                EXPECT_TRUE(BgEqual(back, g.image)) << g.code << " at " << ppem;
            }
        }
    }
}

namespace {

struct BgCheckCase {
    const char* what;
    PDBitmapGlyphRecord record;
    bool withImage;
    int result;
};

PDBitmapGlyphRecord BgRecordOf(SHORT polarity, SHORT alignment, SHORT order) {
    PDBitmapGlyphRecord r;
    r.width = 8, r.height = 1, r.polarity = polarity, r.rowAlignment = alignment, r.rowOrder = order;
    return r;
}

struct BgCheckRun {
    const BgCheckCase* c = nullptr;
    int first = -100;
    int second = -100;
};

int BgCheckRender(CPDRecorderEngine* engine, WORD, int, int, void* user) {
    auto* run = static_cast<BgCheckRun*>(user);
    const BYTE image[4] = {0xFF, 0, 0, 0};
    run->first = engine->RecordBitmapGlyph(run->c->record, run->c->withImage ? image : nullptr);
    // A second glyph for the same code of the same strike is not taken.
    run->second = engine->RecordBitmapGlyph(BgRecordOf(1, 0, 0), image);
    return 0;
}

}  // namespace

// A glyph record with a polarity, alignment or row order outside its values is refused (17);
// a missing image records nothing; a second glyph of a code in one strike is not taken (-2);
// outside the bitmap callback the call is in the wrong state; a failing callback fails the
// character, which is then not recorded.
TEST(BitmapGlyphTest, RecordsAreCheckedAndEachCodeTakenOnce) {
    const BgCheckCase cases[] = {
        {"plain", BgRecordOf(1, 0, 0), true, 0},
        {"polarity 2", BgRecordOf(2, 0, 0), true, kPDRecBadBitmapGlyph},
        {"polarity -1", BgRecordOf(-1, 0, 0), true, kPDRecBadBitmapGlyph},
        {"alignment 3", BgRecordOf(1, 3, 0), true, kPDRecBadBitmapGlyph},
        {"alignment 8", BgRecordOf(1, 8, 0), true, kPDRecBadBitmapGlyph},
        {"alignment 2", BgRecordOf(0, 2, 1), true, 0},
        {"row order 2", BgRecordOf(1, 0, 2), true, kPDRecBadBitmapGlyph},
        {"no image", BgRecordOf(1, 0, 0), false, 0},
    };
    for (const BgCheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        BgCheckRun run;
        run.c = &c;
        CPDRecorderEngine e;
        e.SetBitmapSizes({16u << 16}, BgCheckRender, &run);
        ASSERT_EQ(e.BeginFont("Check_400_0", 2048, 2048, {}), 0);
        EXPECT_EQ(e.RecordBitmapGlyph(BgRecordOf(1, 0, 0), nullptr), kPDRecWrongState);
        ASSERT_EQ(e.RecordCharacter('a', 0, BgBox, nullptr), 0);
        EXPECT_EQ(run.first, c.result);
        const bool taken = c.result == 0 && c.withImage;
        EXPECT_EQ(run.second, taken ? kPDRecBitmapNotTaken : 0);
        ASSERT_EQ(e.Strikes().size(), 1u);
        EXPECT_EQ(e.Strikes()[0].second, 1);
    }
    // More than eight sizes are refused when the font begins.
    BgCheckRun run;
    CPDRecorderEngine e;
    e.SetBitmapSizes(std::vector<uint32_t>(9, 16u << 16), BgCheckRender, &run);
    EXPECT_EQ(e.BeginFont("Check_400_0", 2048, 2048, {}), kPDRecBadBitmapSizes);
    // A callback that fails leaves the character out.
    CPDRecorderEngine f;
    f.SetBitmapSizes({16u << 16}, [](CPDRecorderEngine*, WORD, int, int, void*) { return 1; }, nullptr);
    ASSERT_EQ(f.BeginFont("Check_400_0", 2048, 2048, {}), 0);
    EXPECT_EQ(f.RecordCharacter('a', 0, BgBox, nullptr), kPDRecBitmapFailed);
    EXPECT_EQ(f.CharacterCount(), 0);
}

namespace {

void BgGather(void* param, const BYTE* bytes, int length) {
    auto* out = static_cast<std::vector<BYTE>*>(param);
    out->insert(out->end(), bytes, bytes + length);
}

constexpr const char* kBgSharpFile = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr int kBgSharpIndex = 2;

}  // namespace

// A font with its own bitmap strikes (WenQuanYi Zen Hei Sharp carries hand-made strikes of 12
// to 16 pixels per em) recorded at 9 and 12 points for 96 dots per inch: the package holds
// strikes of 12 and 16 pixels, and FreeType reads from it, for every character the font's
// strike holds, the very bitmap that it reads from the font file, where it stands and its
// escapement. The same holds when the recording runs short of working memory and its strike
// tables travel through the swap file.
TEST(BitmapGlyphTest, AFontsOwnStrikesAreRecordedAsTheyStand) {
    BgFreeType original(kBgSharpFile, kBgSharpIndex);
    ASSERT_TRUE(original.Ok()) << "fonts-wqy-zenhei (scripts/packages.txt) is not installed";
    const std::u16string text = u"\u4E2D\u6587\u5B57\u6C34\u6728\u9F8D\u3002A";
    std::vector<WORD> codes(text.begin(), text.end());
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    lf.lfHeight = -16;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "WenQuanYi Zen Hei Sharp");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    char face[LF_FACESIZE] = {};
    GetTextFaceA(dc, LF_FACESIZE, face);
    EXPECT_STREQ(face, "WenQuanYi Zen Hei Sharp");

    const WORD points[] = {9, 12};
    const WORD resolutions[] = {96};
    PDRecordAttributes attrs;
    attrs.version = 2;
    attrs.pointSizeCount = 2, attrs.pointSizes = points;
    attrs.resolutionCount = 1, attrs.resolutions = resolutions;
    for (int workBytes : {0, 30000}) {
        SCOPED_TRACE(workBytes);
        const int was = PDSetRecorderWorkBytes(workBytes);
        std::vector<BYTE> package;
        const int result = RecordFontPackage(0, dc, &attrs, 1, 0, reinterpret_cast<void*>(&BgGather), &package,
                                             codes.data(), static_cast<WORD>(codes.size()), 2, nullptr);
        PDSetRecorderWorkBytes(was);
        ASSERT_EQ(result, 0);
        BgFreeType recorded(package);
        ASSERT_TRUE(recorded.Ok());
        ASSERT_EQ(recorded.Strikes(), 2);
        EXPECT_EQ(recorded.StrikeSize(0), 12);
        EXPECT_EQ(recorded.StrikeSize(1), 16);
        int compared = 0;
        for (int ppem : {12, 16}) {
            for (WORD code : codes) {
                SCOPED_TRACE(testing::Message() << code << " at " << ppem);
                BgImage want, got;
                FT_Int wantLeft = 0, wantTop = 0, gotLeft = 0, gotTop = 0;
                FT_Pos wantAdvance = 0, gotAdvance = 0;
                const bool own = original.Load(code, ppem, &want, &wantLeft, &wantTop, &wantAdvance);
                ASSERT_TRUE(recorded.Load(code, ppem, &got, &gotLeft, &gotTop, &gotAdvance));
                if (!own) {
                    // Not in the font's strike: the system's rendering of the outline.
                    EXPECT_GT(std::count(got.ink.begin(), got.ink.end(), true), 0);
                    continue;
                }
                ++compared;
                EXPECT_TRUE(BgEqual(got, want));
                EXPECT_EQ(gotLeft, wantLeft);
                EXPECT_EQ(gotTop, wantTop);
                EXPECT_NEAR(gotAdvance, wantAdvance, 8);
            }
        }
        EXPECT_GE(compared, 12);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}
