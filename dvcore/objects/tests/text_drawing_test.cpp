// Text drawing: the colours and places of the shape's shadow, the text shadow and the
// embossed look, and pixels of framed text, of scaled plain text and of right-to-left runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../../platform/win32/gdi/tests/font_ink_rows.h"
#include "../../../platform/win32/gdi/tests/memory_canvas.h"
#include "composite_object.h"
#include "effect_formats.h"
#include "fill_format.h"
#include "record_fields.h"
#include "shape_kinds.h"
#include "surface_dc.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_test_support.h"

namespace {

// Draws text onto small 24-bit memory surfaces and checks shadow and emboss placement, ink colours
// and ink positions. The fixture builds one shape, body and frame per case. The test then lays out
// or draws a text object through them, and Surface reads the result back from the bitmap. Much of
// the checking is by counting exact colours or by finding the box that the ink fills. Fixture
// state such as the document's level and its shown page carries on between steps, so it is set
// before the calls that depend on it.
constexpr int kWidthTextDrawing = 400;
constexpr int kHeightTextDrawing = 200;

// A 24-bit surface in a memory DC, filled with one colour.
class Surface {
public:
    // The whole canvas is painted before any text is drawn, so a pixel that differs from the fill
    // colour must come from the drawing under test.
    explicit Surface(COLORREF fill) : m_canvas(kWidthTextDrawing, kHeightTextDrawing, 24) {
        RECT all{0, 0, kWidthTextDrawing, kHeightTextDrawing};
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(m_canvas.Dc(), &all, brush);
        DeleteObject(brush);
    }
    // Returns a reference because DrawOnPage and the frames' Draw methods take a pointer to an
    // HDC, so callers write &surface.Dc().
    HDC& Dc() { return *m_canvas.DcAddress(); }
    // Read from the bits: a pixel read through the DC costs a whole canvas.
    COLORREF At(int x, int y) const {
        // A 24-bit bitmap stores blue, green, red, so the bytes are swapped to make a COLORREF
        // that can be compared with RGB().
        const BYTE* p = m_canvas.PixelBytes(x, y);
        return RGB(p[2], p[1], p[0]);
    }
    // Counts exact matches in a half-open box: right and bottom are left out. The box is clipped
    // to the canvas first, so a run's bounds may reach past the edge without reading outside the
    // bitmap.
    int Count(COLORREF color, RECT box = {0, 0, kWidthTextDrawing, kHeightTextDrawing}) const {
        int n = 0;
        for (int y = std::max<LONG>(box.top, 0); y < std::min<LONG>(box.bottom, kHeightTextDrawing); ++y) {
            for (int x = std::max<LONG>(box.left, 0); x < std::min<LONG>(box.right, kWidthTextDrawing); ++x) {
                n += At(x, y) == color;
            }
        }
        return n;
    }
    std::vector<COLORREF> Pixels() const {
        std::vector<COLORREF> out;
        for (int y = 0; y < kHeightTextDrawing; ++y) {
            for (int x = 0; x < kWidthTextDrawing; ++x) {
                out.push_back(At(x, y));
            }
        }
        return out;
    }

private:
    MemoryCanvas m_canvas;
};

// Gives the smallest box around the pure black pixels as "left,top-right,bottom", with right and
// bottom exclusive. Blended edge pixels are not counted. Without any black pixel the start values
// stay and the result is "400,200--1,-1", so two blank surfaces compare equal and callers need a
// separate ink check.
std::string InkBox(const Surface& s) {
    RECT b{kWidthTextDrawing, kHeightTextDrawing, -1, -1};
    for (int y = 0; y < kHeightTextDrawing; ++y) {
        for (int x = 0; x < kWidthTextDrawing; ++x) {
            if (s.At(x, y) == 0) {
                b = RECT{std::min<LONG>(b.left, x), std::min<LONG>(b.top, y), std::max<LONG>(b.right, x + 1),
                         std::max<LONG>(b.bottom, y + 1)};
            }
        }
    }
    return std::to_string(b.left) + "," + std::to_string(b.top) + "-" + std::to_string(b.right) + "," +
           std::to_string(b.bottom);
}

// Adds fill and shadow records to the page fixture and links text to a shape: the text points at
// m_frame, the frame is attached to m_body, and the body's owner is m_shape. Effects that depend
// on the shape's fill or shadow need this chain in place before the text is asked for a placement.
class TextEffects : public TextPage {
protected:
    // Puts the kind in byte 0 and the colour from byte 4 on; the rest of the record stays zero.
    // Returns the key that Shape takes as its fill.
    DWORD AddFill(BYTE kind, DWORD color = 0) {
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {kind};
        PDColorFromDword(record + 4, color);
        fill->SetRecord(record);
        return Add(fill);
    }
    // Builds a shadow record from pairs of byte offset and value. The pairs are written in order,
    // so a later pair for the same offset replaces an earlier one; the tests use this to vary a
    // base record.
    DWORD AddShadow(const std::vector<std::pair<int, int>>& bytes) {
        auto* shadow = new CPDShadowFormat();
        BYTE record[kPDShadowRecordSize] = {};
        for (auto [offset, value] : bytes) {
            record[offset] = static_cast<BYTE>(value);
        }
        shadow->SetRecord(record);
        return Add(shadow);
    }
    // A shape at (0, 0) holding the text through a body and a frame.
    CPDShape* Shape(DWORD fill, DWORD shadow) {
        // Each call replaces the shape of the call before, so a pointer returned earlier is dead
        // from here on. Loops must take the new pointer for each case.
        m_shape = std::make_unique<CPDPlainAutoShape>();
        m_shape->SetDocument(&m_doc);
        m_shape->SetSize(MAKELONG(kWidthTextDrawing, kHeightTextDrawing));
        m_shape->SetFillKey(fill);
        m_shape->SetEffectKey(shadow);
        // The effect flag goes with the key: a shape given no shadow record does not claim to have
        // a shadow.
        m_shape->SetFlags(shadow != kPDShapeNoKey ? kPDShapeShadowEffect : 0);
        // The results are dropped; the calls are made for what they leave in the shape. They come
        // after both keys are set because those keys name the records to fetch.
        m_shape->GetFill(m_page);
        m_shape->GetShadow(m_page);
        m_body.SetOwner(m_shape.get());
        m_frame.AttachToBody(&m_body, m_page);
        return m_shape.get();
    }
    // Points the text at the fixture's frame. The caller owns the text and must let it go before
    // the fixture, since the frame is a member of the fixture.
    std::unique_ptr<CPDTextObject> FramedText(CPDTextFormatObject* format, const std::u16string& text, SHORT x,
                                              SHORT y) {
        auto object = MakeText(format, text, x, y);
        object->SetFrame(&m_frame);
        return object;
    }

    // Declared before m_frame, so the frame is destroyed first, while the shape that owns its body
    // still exists.
    std::unique_ptr<CPDPlainAutoShape> m_shape;
    CPDTextFrame m_frame;
};

}  // namespace

// Asks for the shadow's place and colour without drawing. Distance 7 at direction 0 moves the
// origin from (10, 20) to (17, 20). Half transparent black over white gives 0x7F in each channel,
// and halving the opacity again leaves a quarter, 0xBF. With the text colour 0xFF0000 the full
// channel stays and the two zero ones rise to 0x7F.
TEST_F(TextEffects, ShapeShadowFallsOnUnfilledTextInItsColourOrTheTextsOwn) {
    struct Case {
        const char* what;
        BYTE level;
        std::vector<std::pair<int, int>> shadow;
        bool filled;
        bool recoloured;
        bool falls;
        DWORD color;
        POINT at;
    };
    // Newer documents project the origin by the shadow's own distance (bytes 18-19) and
    // direction (bytes 28-29); the older offset at bytes 6 and 8 plays no part.
    const std::vector<std::pair<int, int>> projected = {{kPDShadowForm, kPDShadowFormProjected},
                                                        {22, 100},
                                                        {24, 100},
                                                        {kPDShadowOffsetX, 5},
                                                        {18, 7},
                                                        {34, 50}};
    // Takes the base by value, so the shared list is not changed. The extra pairs go at the end,
    // where AddShadow lets them win: {22, 90} replaces {22, 100}.
    auto with = [](std::vector<std::pair<int, int>> base, std::vector<std::pair<int, int>> extra) {
        base.insert(base.end(), extra.begin(), extra.end());
        return base;
    };
    // Bytes 0x84 and 0x03 read low byte first are 0x0384, or 900, which is a quarter turn in
    // tenths of a degree; the distance of 7 then goes down, to (10, 27). The level 0 rows use the
    // older offset instead, 10 + 5 = 15, and the record's colour unblended.
    const Case cases[] = {
        {"projected, half transparent black", 100, projected, false, false, true, 0x7F7F7F, {17, 20}},
        {"projected a quarter turn", 100, with(projected, {{28, 0x84}, {29, 0x03}}), false, false, true, 0x7F7F7F,
         {10, 27}},
        {"halved opacity", 100, with(projected, {{17, 1}}), false, false, true, 0xBFBFBF, {17, 20}},
        {"recoloured text casts its own colour", 100, projected, false, true, true, 0xFF7F7F, {17, 20}},
        {"filled shape", 100, projected, true, false, false, 0, {}},
        {"not projected", 100, {{22, 100}, {24, 100}}, false, false, false, 0, {}},
        {"scaled projection", 100, with(projected, {{22, 90}}), false, false, false, 0, {}},
        {"older preset shadow", 0, {{0, 2}, {kPDShadowColor, 9}, {kPDShadowOffsetX, 5}}, false, false, true, 9,
         {15, 20}},
        {"older, recoloured", 0, {{0, 2}, {kPDShadowColor, 9}, {kPDShadowOffsetX, 5}}, false, true, true, 0xFF0000,
         {15, 20}},
        {"older, kind 3", 0, {{0, 3}, {kPDShadowColor, 9}}, false, false, false, 0, {}},
    };
    CPDTextFormatObject* format = AddFormat(40);
    for (const Case& c : cases) {
        // The level selects between the newer projected shadow and the older preset one, so it is
        // set before the shape and the text are built.
        m_doc.m_level = c.level;
        CPDShape* shape = Shape(c.filled ? AddFill(1, 0x00FF00) : kPDShapeNoKey, AddShadow(c.shadow));
        auto text = FramedText(format, u"Hi", 10, 20);
        // A colour set on the text takes the place of the record's shadow colour, in both the
        // newer and the older form.
        if (c.recoloured) {
            text->SetColor(0xFF0000);
        }
        POINT at{};
        DWORD color = 0;
        // No DC is passed, so this placement has to be worked out from the records alone. The
        // place and colour are compared below only when a shadow falls.
        bool falls = text->GetShadowPlacement(nullptr, shape, POINT{10, 20}, &at, &color, m_page);
        EXPECT_EQ(falls, c.falls) << c.what;
        if (falls) {
            EXPECT_EQ(color, c.color) << c.what << std::hex << " " << color;
            EXPECT_EQ(at.x, c.at.x) << c.what;
            EXPECT_EQ(at.y, c.at.y) << c.what;
        }
    }
}

// Checks the shadow that belongs to the text's own style, not to the shape; the shape is given no
// shadow key. The colour depends on the kind of fill, the fill colour, the text colour and the
// background passed in.
TEST_F(TextEffects, TextShadowIsGreyBlackOrWhiteByFillAndText) {
    constexpr BYTE kShadowStyle = 0x80;
    CPDTextFormatObject* format = AddFormat(40, kShadowStyle);
    struct Case {
        int fillKind;  // -1: no fill
        DWORD fillColor;
        DWORD text;
        DWORD background;
        int grey;  // -1: no shadow
    };
    // With no fill, black text gives grey on white and black on black, while green on black gives
    // white. Kind 0 swaps the last two results. For kind 1 the fill colour decides: on 0x808080,
    // white text gets a black shadow and black text a white one. Kinds 5, 6 and 12 give grey, and
    // 7, 8 and 13 cast none.
    const Case cases[] = {
        {-1, 0, 0x000000, 0xFFFFFF, 128}, {-1, 0, 0x000000, 0x000000, 0},   {-1, 0, 0x00FF00, 0x000000, 255},
        {0, 0, 0x000000, 0xFFFFFF, 128},  {0, 0, 0x000000, 0x000000, 255},  {0, 0, 0x00FF00, 0x000000, 0},
        {1, 0x808080, 0xFFFFFF, 0, 0},    {1, 0x808080, 0x000000, 0, 255},  {1, 0x808080, 0x0000FF, 0, 128},
        {1, 0, 0xFFFFFF, 0, 128},         {1, 0, 0x0000FF, 0, 255},         {5, 0, 0xFFFFFF, 0, 128},
        {6, 0, 0x123456, 0, 128},         {12, 0, 0x123456, 0, 128},        {7, 0, 0x123456, 0, -1},
        {8, 0, 0x123456, 0, -1},          {13, 0, 0x123456, 0, -1},
    };
    for (const Case& c : cases) {
        CPDShape* shape = Shape(c.fillKind < 0 ? kPDShapeNoKey : AddFill(static_cast<BYTE>(c.fillKind), c.fillColor),
                                kPDShapeNoKey);
        auto text = FramedText(format, u"Hi", 10, 20);
        text->SetColor(c.text);
        text->EnsureLayout(m_page, false);  // the colour as laid out is the text's own
        POINT at{};
        DWORD color = 0;
        Surface surface(RGB(255, 255, 255));
        bool cast = text->GetTextShadowPlacement(surface.Dc(), shape, POINT{10, 20}, &at, &color, c.background, m_page);
        // Stops the test on a mismatch. A row without a shadow has no colour or place to compare.
        ASSERT_EQ(cast, c.grey >= 0) << c.fillKind;
        if (cast) {
            // Multiplying by 0x010101 copies the grey level into all three channels: 128 becomes
            // 0x808080.
            EXPECT_EQ(color, static_cast<DWORD>(c.grey) * 0x010101u) << c.fillKind << " " << std::hex << c.text;
            EXPECT_EQ(at.x, 11);  // one device pixel for a height below 1000
            EXPECT_EQ(at.y, 21);
        }
    }
}

// A stored text object whose string holds fewer characters than its record counts (a damaged
// file) draws nothing and reads nothing past the string; the count the string holds draws.
TEST_F(TextEffects, ATextCountingMoreThanItsStringHoldsDrawsNothing) {
    CPDTextFormatObject* format = AddFormat(40);
    // Both passes share this two-character string, so the count in the record is the one thing
    // that differs between them.
    const DWORD stringKey = Add(MakeString(u"HH"));
    for (const DWORD count : {DWORD{400}, DWORD{2}}) {
        SCOPED_TRACE(count);
        CPDTextObject text;
        text.SetDocument(&m_doc);
        // The record is filled by hand instead of through MakeText, because the test needs a count
        // that disagrees with the string.
        PDTextRecord r;
        r.x = 20;
        r.y = 20;
        r.flags = kPDTextWideChars;
        r.count = count;
        r.stringKey = stringKey;
        r.formatKey = format->GetKey();
        r.alignment = 0x11;
        text.SetRecord(r);
        Surface surface(RGB(0, 0, 255));
        text.DrawOnPage(&surface.Dc(), m_page);
        // One comparison covers both directions: more than 100 black pixels must be there for a
        // count of 2 and must not be there for 400.
        EXPECT_EQ(surface.Count(RGB(0, 0, 0)) > 100, count == 2);
    }
}

// First checks the places and the main colour, then the pixels. The light copy lies one pixel up
// and left of the text and the dark one a pixel down and right, so an origin of 20 gives 19 and
// 21. The blue ground keeps white and grey ink apart from the background.
TEST_F(TextEffects, EmbossOnAPictureFillDrawsLightDarkAndAWhiteMainText) {
    constexpr BYTE kEmbossStyle = 0x40;
    CPDTextFormatObject* format = AddFormat(40, kEmbossStyle);
    CPDShape* shape = Shape(AddFill(6), kPDShapeNoKey);
    auto text = FramedText(format, u"HHHH", 20, 20);
    text->EnsureLayout(m_page, false);
    Surface surface(RGB(0, 0, 255));
    POINT light{};
    POINT dark{};
    DWORD base = 0;
    ASSERT_TRUE(text->GetEmbossPlacement(surface.Dc(), shape, POINT{20, 20}, &light, &dark, &base, m_page));
    EXPECT_EQ(base, 0xFFFFFFu);
    EXPECT_EQ(light.x, 19);
    EXPECT_EQ(dark.y, 21);
    text->DrawOnPage(&surface.Dc(), m_page);
    // The renderer's blending may leave a channel one step off.
    auto grey = [](COLORREF c, int low, int high) {
        int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
        return std::max({r, g, b}) - std::min({r, g, b}) <= 2 && r >= low && r <= high;
    };
    int white = 0;
    int mid = 0;
    for (COLORREF c : surface.Pixels()) {
        white += grey(c, 250, 255);
        mid += grey(c, 120, 136);
    }
    EXPECT_GT(white, 100);
    // The dark copy shows one pixel below and right of the white text.
    EXPECT_GT(mid, 20);
    // The main text is drawn in the emboss base colour, so no black from the text's default colour
    // may be left.
    EXPECT_EQ(surface.Count(RGB(0, 0, 0)), 0);

    // Without the style the text is drawn once in its own colour.
    CPDTextFormatObject* plain = AddFormat(40);
    auto once = FramedText(plain, u"HHHH", 20, 20);
    Surface second(RGB(0, 0, 255));
    once->DrawOnPage(&second.Dc(), m_page);
    EXPECT_GT(second.Count(RGB(0, 0, 0)), 100);
    // Counts neutral pixels from mid grey up to white. Any of them here would be an emboss copy
    // drawn for a text without the style.
    int pale = 0;
    for (COLORREF c : second.Pixels()) {
        pale += grey(c, 120, 255);
    }
    EXPECT_EQ(pale, 0);
}

TEST_F(TextEffects, EmbossOnATextureTakesThePicturesAverageColour) {
    // A 2 x 1 texture of one red and one blue pixel averages to half red and half blue.
    auto* dib = new CPDDibObject();
    PDDibHeader h;
    h.width = 2;
    h.height = 1;
    h.bitCount = 24;
    // Two pixels of three bytes make 6, and bitmap rows are padded to a multiple of 4, so the row
    // takes 8 bytes.
    h.dataSize = 8;
    dib->SetHeader(h);
    auto* bits = static_cast<BYTE*>(PDAlloc(h.dataSize));
    const BYTE row[8] = {0, 0, 255, 255, 0, 0, 0, 0};  // blue, green, red per pixel
    std::memcpy(bits, row, sizeof row);
    dib->SetData(nullptr, 0, bits, h.dataSize);
    const DWORD picture = Add(dib);
    // Shows the page for the length of this test; it is put back to null at the end.
    m_doc.m_shown = m_page;
    auto* fill = new CPDFillFormat();
    // Kind 4 is the texture fill. Bytes 4 to 7 hold the picture's key, in the place where AddFill
    // writes a colour.
    BYTE record[kPDFillRecordSize] = {4};
    PDSetU32(record, 4, picture);
    fill->SetRecord(record);
    CPDShape* shape = Shape(Add(fill), kPDShapeNoKey);
    constexpr BYTE kEmbossStyle = 0x40;
    CPDTextFormatObject* format = AddFormat(40, kEmbossStyle);
    auto text = FramedText(format, u"HHHH", 20, 20);
    text->EnsureLayout(m_page, false);
    Surface surface(RGB(255, 255, 255));
    POINT light{};
    POINT dark{};
    DWORD base = 0;
    ASSERT_TRUE(text->GetEmbossPlacement(surface.Dc(), shape, POINT{20, 20}, &light, &dark, &base, m_page));
    // Red and blue are each (255 + 0) / 2, rounded down to 127, and green is 0. Red and blue are
    // equal, so the check does not depend on channel order.
    EXPECT_EQ(base, DWORD(RGB(127, 0, 127)));
    text->DrawOnPage(&surface.Dc(), m_page);
    EXPECT_GT(surface.Count(RGB(127, 0, 127)), 100) << "the main text in the texture's average colour";
    EXPECT_EQ(surface.Count(RGB(0, 0, 0)), 0);
    m_doc.m_shown = nullptr;
}

// The narrow face takes 20 per letter and the wide one 30, so the upper runs cover 10 to 30, 50 to
// 150 and 170 to 230. The boxes must not overlap: their ink counts are added up, and a shared
// pixel would count twice and break the final comparison.
TEST_F(TextEffects, FrameDrawsEveryParagraphRunAndBulletInsideItsRunBox) {
    // Two paragraphs: a bullet and two runs in two faces, then a second line.
    CPDTextFormatObject* sans = AddFormat(40);
    CPDTextFormatObject* wide = AddFormat(30, 0, u"Test Wide");
    // Called for its side effects: it gives the body its owner and attaches m_frame.
    Shape(kPDShapeNoKey, kPDShapeNoKey);
    CPDTextFrame second;
    second.AttachToBody(&m_body, m_page);
    std::vector<std::unique_ptr<CPDTextObject>> texts;
    texts.push_back(FramedText(sans, u"*", 10, 10));
    texts.push_back(FramedText(sans, u"Hello", 50, 10));
    texts.push_back(FramedText(wide, u"ab", 170, 20));
    texts.push_back(FramedText(sans, u"Second", 50, 100));
    // FramedText tied this run to m_frame; it is moved to the second frame on the same body, which
    // makes it a paragraph of its own.
    texts[3]->SetFrame(&second);
    Surface surface(RGB(255, 255, 255));
    for (auto& text : texts) {
        text->DrawOnPage(&surface.Dc(), m_page);
    }
    char path[] = "/tmp/text_frame_XXXXXX.png";
    // The 4 is the length of ".png", which mkstemps must leave alone when it replaces the X's. It
    // creates and opens the file; the descriptor is closed because the writer is given a path.
    int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(PdSaveDcPng(surface.Dc(), path));
    std::remove(path);

    int inside = 0;
    std::vector<RECT> boxes;
    for (auto& text : texts) {
        RECT box{};
        text->GetRunBounds(&box);
        boxes.push_back(box);
        int ink = surface.Count(RGB(0, 0, 0), box);
        // A run that draws nothing would still pass the sum check at the end, so each box must
        // hold some ink of its own.
        EXPECT_GT(ink, 50) << box.left << "," << box.top;
        inside += ink;
    }
    EXPECT_EQ(boxes[2].right - boxes[2].left, 60);  // two letters one em of 30 wide
    // No ink lies outside the run boxes.
    EXPECT_EQ(surface.Count(RGB(0, 0, 0)), inside);
}

// ImageMagick's reading of a PNG as 8-bit RGB rows; empty when it cannot read it.
std::vector<BYTE> ReadPngPixels(const std::string& path) {
    const std::string command = "/usr/bin/convert '" + path + "' -depth 8 rgb:-";
    // pclose is the deleter, so the process is waited for on every return; unique_ptr does not
    // call it for a null pipe.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<BYTE> pixels(static_cast<size_t>(kWidthTextDrawing) * kHeightTextDrawing * 3);
    // Exactly 400 x 200 x 3 = 240000 bytes are expected. A short read, from a failed command or a
    // smaller picture, gives the empty result.
    if (!pipe || fread(pixels.data(), 1, pixels.size(), pipe.get()) != pixels.size()) {
        return {};
    }
    return pixels;
}

// Draws two whole frames, saves them and reads the PNG back with a separate program, so both the
// layout and the saved picture are checked.
TEST_F(TextEffects, ParagraphsWithABulletAndMixedFontsInkTheirRunBoxesInThePng) {
    if (!std::filesystem::exists("/usr/bin/convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    CPDTextFormatObject* sans = AddFormat(40);
    CPDTextFormatObject* wide = AddFormat(30, 0, u"Test Wide");
    Shape(kPDShapeNoKey, kPDShapeNoKey);
    // The bullet is handed over by key rather than with the other runs, so it has to be added to
    // the document before the frame is built.
    DWORD bulletKey = Add(MakeText(sans, u"*", 10, 10).release());
    std::vector<std::unique_ptr<CPDTextObject>> first;
    first.push_back(MakeText(sans, u"Hello", 50, 10));
    first.push_back(MakeText(wide, u"ab", 170, 20));
    std::vector<std::unique_ptr<CPDTextObject>> second;
    // Two wide letters from 50 take 2 x 30 and end at 110, where the next run starts, so the two
    // boxes meet without a gap.
    second.push_back(MakeText(wide, u"Se", 50, 100));
    second.push_back(MakeText(sans, u"cond", 110, 100));
    auto one = FrameOf(std::move(first), bulletKey, 1);
    auto two = FrameOf(std::move(second), kPDNoKey);
    ASSERT_NE(one->GetBulletTextObject(), nullptr);
    ASSERT_EQ(one->GetTextObjects().size(), 2u);
    ASSERT_EQ(two->GetTextObjects().size(), 2u);

    Surface surface(RGB(255, 255, 255));
    one->Draw(&surface.Dc(), 0);
    two->Draw(&surface.Dc(), 0);
    char path[] = "/tmp/text_paragraphs_XXXXXX.png";
    int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(PdSaveDcPng(surface.Dc(), path));
    const std::vector<BYTE> read = ReadPngPixels(path);
    // Removed before the result is checked, so a failed read does not leave the file behind.
    std::remove(path);
    ASSERT_FALSE(read.empty());
    auto readAt = [&](int x, int y) {
        // The rows follow each other without padding, three bytes a pixel in red, green, blue
        // order, unlike the canvas's own bytes.
        const BYTE* p = &read[(static_cast<size_t>(y) * kWidthTextDrawing + x) * 3];
        return RGB(p[0], p[1], p[2]);
    };
    int differing = 0;
    for (int y = 0; y < kHeightTextDrawing; ++y) {
        for (int x = 0; x < kWidthTextDrawing; ++x) {
            differing += readAt(x, y) != surface.At(x, y);
        }
    }
    // Holds only if saving and reading back lose nothing. The ink checks below can then use either
    // source.
    EXPECT_EQ(differing, 0);

    // Fixes the order of the boxes: bullet 0, "Hello" 1, "ab" 2, "Se" 3 and "cond" 4. The width
    // checks rely on these indexes.
    std::vector<CPDTextObject*> runs = {one->GetBulletTextObject()};
    for (CPDTextFrame* frame : {one.get(), two.get()}) {
        runs.insert(runs.end(), frame->GetTextObjects().begin(), frame->GetTextObjects().end());
    }
    std::vector<RECT> boxes;
    for (CPDTextObject* run : runs) {
        RECT box{};
        run->GetRunBounds(&box);
        boxes.push_back(box);
    }
    // One em of 30 for each of the two wide letters; half an em of 40 for each narrow one.
    EXPECT_EQ(boxes[2].right - boxes[2].left, 60);
    EXPECT_EQ(boxes[4].right - boxes[4].left, 80);
    int ink = 0;
    int inside = 0;
    for (int y = 0; y < kHeightTextDrawing; ++y) {
        for (int x = 0; x < kWidthTextDrawing; ++x) {
            if (readAt(x, y) != RGB(0, 0, 0)) {
                continue;
            }
            ++ink;
            // A pixel counts once even if it lies in several boxes, so this total cannot exceed
            // the ink, unlike a sum over boxes.
            inside += std::any_of(boxes.begin(), boxes.end(), [&](const RECT& b) {
                return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
            });
        }
    }
    for (const RECT& box : boxes) {
        EXPECT_GT(surface.Count(RGB(0, 0, 0), box), 50) << box.left << "," << box.top;
    }
    EXPECT_GT(ink, 300);
    EXPECT_EQ(inside, ink);
}

// The frame stays hidden throughout; what varies is whether its shape has a parent composite and
// whether that composite is shown. Ink may appear only when both are true.
TEST_F(TextEffects, HiddenParagraphDrawsOnlyWhileItsCompositeIsShownAndStaysHidden) {
    CPDTextFormatObject* sans = AddFormat(40);
    CPDShape* shape = Shape(kPDShapeNoKey, kPDShapeNoKey);
    CPDCompositeObject composite;
    std::vector<std::unique_ptr<CPDTextObject>> texts;
    texts.push_back(MakeText(sans, u"Hi", 50, 10));
    auto frame = FrameOf(std::move(texts), kPDNoKey);
    frame->Hide();
    struct Case {
        bool parent;
        bool shown;
        bool inks;
    };
    for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{true, true, true}}) {
        shape->SetParentComposite(c.parent ? &composite : nullptr);
        composite.SetShown(c.shown);
        Surface surface(RGB(255, 255, 255));
        frame->Draw(&surface.Dc(), 0);
        EXPECT_EQ(surface.Count(RGB(0, 0, 0)) > 0, c.inks) << c.parent << c.shown;
        // Checked after the draw, because drawing a hidden paragraph for a shown composite must
        // not clear its own hidden mark.
        EXPECT_TRUE(frame->IsHidden());
        EXPECT_TRUE(frame->GetTextObjects()[0]->IsHiddenByEffect());
    }
    // The composite is local while the shape lives on in the fixture, so the link is cut before
    // the composite goes away.
    shape->SetParentComposite(nullptr);
}

TEST_F(TextEffects, WordsAndLettersDrawAloneWhereTheirPlacementPutsThem) {
    CPDTextFormatObject* sans = AddFormat(40);
    Shape(kPDShapeNoKey, kPDShapeNoKey);
    std::vector<std::unique_ptr<CPDTextObject>> texts;
    texts.push_back(MakeText(sans, u"ab cd", 50, 10));
    auto frame = FrameOf(std::move(texts), kPDNoKey);
    frame->BuildWords(nullptr);
    frame->BuildLetters(nullptr);
    // The space belongs to neither list: "ab cd" gives two words and four letters, so letter 1 is
    // "b" and word 1 is "cd".
    ASSERT_EQ(frame->GetWords().size(), 2u);
    ASSERT_EQ(frame->GetLetters().size(), 4u);
    struct Case {
        const char* what;
        bool word;
        int index;
        int dx;
        RECT box;  // where all the ink lies
    };
    // Letters 20 wide, the space 10: "cd" lies at 100..140.
    const Case cases[] = {
        {"second letter where it lies", false, 1, 0, {70, 10, 90, 60}},
        {"second letter moved right", false, 1, 100, {170, 10, 190, 60}},
        {"second word where it lies", true, 1, 0, {100, 10, 140, 60}},
        {"second word moved right", true, 1, 150, {250, 10, 290, 60}},
    };
    for (const Case& c : cases) {
        Surface surface(RGB(255, 255, 255));
        if (c.word) {
            // The frame is reused for all cases, so the placement is set anew each time; a dx of 0
            // also passes false for the flag.
            frame->SetWordPlacement(c.index, c.dx != 0, 1, c.dx, 0, 1.0f, 1.0f);
            frame->DrawWord(&surface.Dc(), c.index);
        } else {
            frame->SetLetterPlacement(c.index, c.dx != 0, 1, c.dx, 0, 1.0f, 1.0f);
            frame->DrawLetter(&surface.Dc(), c.index);
        }
        int ink = surface.Count(RGB(0, 0, 0));
        EXPECT_GT(ink, 50) << c.what;
        // The ink in the box must equal all the ink on the surface, which proves both the place
        // and that no other word or letter was drawn.
        EXPECT_EQ(surface.Count(RGB(0, 0, 0), c.box), ink) << c.what << " " << InkBox(surface);
    }
    // Outside the lists nothing is drawn.
    Surface surface(RGB(255, 255, 255));
    // One index below the first word and one just past the last of the four letters.
    frame->DrawWord(&surface.Dc(), -1);
    frame->DrawLetter(&surface.Dc(), 4);
    EXPECT_EQ(surface.Count(RGB(0, 0, 0)), 0);
}

TEST_F(TextEffects, PlainScaledTextPutsTheViewportBackAndStaysAtItsOrigin) {
    CPDTextFormatObject* format = AddFormat(40);
    for (float scale : {1.0f, 1.04f, 1.06f, 2.0f}) {
        auto text = MakeText(format, u"HH", 10, 10);
        text->SetScale(scale, scale);
        Surface surface(RGB(255, 255, 255));
        // The mode has to be set first, because the extent calls have no effect in the default
        // mode. Equal extents keep one unit to a pixel, yet leave a mapping that a scaled draw can
        // change and must restore.
        SetMapMode(surface.Dc(), MM_ANISOTROPIC);
        SetWindowExtEx(surface.Dc(), 1000, 1000, nullptr);
        SetViewportExtEx(surface.Dc(), 1000, 1000, nullptr);
        text->DrawOnPage(&surface.Dc(), m_page);
        SIZE extent{};
        GetViewportExtEx(surface.Dc(), &extent);
        POINT origin{};
        GetViewportOrgEx(surface.Dc(), &origin);
        // A changed extent or origin left in the DC would scale or shift whatever is drawn next on
        // the same page.
        EXPECT_EQ(extent.cx, 1000) << scale;
        EXPECT_EQ(extent.cy, 1000) << scale;
        EXPECT_EQ(origin.x, 0) << scale;
        EXPECT_EQ(origin.y, 0) << scale;
        int left = kWidthTextDrawing;
        for (int y = 0; y < kHeightTextDrawing; ++y) {
            for (int x = 0; x < kWidthTextDrawing; ++x) {
                if (surface.At(x, y) == 0) {
                    left = std::min(left, x);
                }
            }
        }
        // The run stays anchored at its origin whatever the scale.
        EXPECT_GE(left, 10) << scale;
        // Allows 8 pixels for the blank space before the letter's stem. If nothing were drawn,
        // left would still be 400 and this would fail, so it also proves there is ink.
        EXPECT_LE(left, 10 + 8) << scale;
    }
}

// A face the embedded-font renderer lacks is drawn by the system's text output; its ink
// stands where the font's own metrics put it (FreeType reading the font file) for each
// vertical alignment of the run, and a negative height (as importers keep a metafile font's)
// is the same em as a positive one.
TEST_F(TextEffects, SystemFontFallbackPutsInkAtTheFontsRows) {
    constexpr int kEm = 40, kX = 150, kY = 60;
    // Where the ink of a capital H lies at this size, measured from the font itself, so the
    // expected rows do not come from the drawing code being tested.
    const fontink::CapitalRows rows = fontink::RowsOf("Liberation Sans", 'H', kEm);
    ASSERT_TRUE(rows.ok) << rows.file;
    const std::pair<BYTE, fontink::Anchor> anchors[] = {
        {0x11, fontink::Anchor::Top}, {0x12, fontink::Anchor::Baseline}, {0x14, fontink::Anchor::Bottom}};
    for (SHORT height : {SHORT(kEm), SHORT(-kEm)}) {
        CPDTextFormatObject* format = AddFormat(height, 0, u"Liberation Sans");
        for (auto [alignment, anchor] : anchors) {
            auto text = MakeText(format, u"HHH", kX, kY, alignment);
            Surface surface(RGB(255, 255, 255));
            text->DrawOnPage(&surface.Dc(), m_page);
            // Start values that lose to any inked pixel. Here bottom is the last inked row itself,
            // not one past it as in InkBox.
            int top = kHeightTextDrawing, bottom = -1, left = kWidthTextDrawing;
            for (int y = 0; y < kHeightTextDrawing; ++y) {
                for (int x = 0; x < kWidthTextDrawing; ++x) {
                    // Anything not white counts, so softened edge pixels are included in the
                    // measured rows.
                    if (surface.At(x, y) != RGB(255, 255, 255)) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                        left = std::min(left, x);
                    }
                }
            }
            // Either sign is the same em at the same place: the run is not raised by the font's
            // internal leading, so a baseline keeps its row and a cell top its anchor.
            const int baseline = fontink::BaselineRow(rows, kY, anchor);
            const std::string what = "height " + std::to_string(height) + " alignment " + std::to_string(alignment);
            EXPECT_NEAR(top, baseline + rows.inkTop, 1) << what;
            EXPECT_NEAR(bottom, baseline + rows.inkBottom, 1) << what;
            EXPECT_GE(left, kX) << what;
            // The letter's side space may push the ink right by at most 40 / 8 = 5 pixels.
            EXPECT_LE(left, kX + kEm / 8) << what;
        }
    }
}

TEST_F(TextEffects, SystemFontContinuationRunsFollowOnFromTheLastRunsEnd) {
    // Runs continued from the same origin draw one after the other in the system font, where
    // one run of all their characters draws.
    CPDTextFormatObject* format = AddFormat(40, 0, u"Liberation Sans");
    // Bit 0x80 marks the run as a continuation; the rest is the same alignment that the single run
    // below uses.
    constexpr BYTE kContinued = 0x80 | 0x10 | 0x02;
    Surface whole(RGB(255, 255, 255));
    MakeText(format, u"HHHH", 150, 100, 0x10 | 0x02)->DrawOnPage(&whole.Dc(), m_page);
    // A continuation elsewhere first, so that the runs below start a chain of their own.
    Surface elsewhere(RGB(255, 255, 255));
    MakeText(format, u"I", 10, 180, kContinued)->DrawOnPage(&elsewhere.Dc(), m_page);
    Surface chained(RGB(255, 255, 255));
    MakeText(format, u"HH", 150, 100, kContinued)->DrawOnPage(&chained.Dc(), m_page);
    // Given the same origin as the run before, yet it must start where that run ended. That run's
    // object is already destroyed by now, so the end position has to be kept somewhere other than
    // in the text.
    MakeText(format, u"HH", 150, 100, kContinued)->DrawOnPage(&chained.Dc(), m_page);
    EXPECT_EQ(InkBox(chained), InkBox(whole));
    // Two blank surfaces would have equal boxes, so this makes sure that something was drawn.
    EXPECT_GT(chained.Count(RGB(0, 0, 0)), 200);
}

TEST_F(TextEffects, TextInATableShapeScalesWithTheShapesOwnFactors) {
    // A table shape drawn twice as wide and half again as tall as it was saved: its text
    // takes both factors, each way on its own, and stays at its place in the table.
    m_doc.m_shown = m_page;
    CPDTextFormatObject* format = AddFormat(40);
    CPDCompositeObject composite;
    composite.SetDocument(&m_doc);
    auto* table = new CPDTableShape();
    table->SetSize(MAKELONG(100, 60));
    Add(table);
    // Names the table by pointer and by key, so it is built after the table has been added to the
    // document.
    CPDCompositeChild entry{0, 0, table, table->GetKey()};
    composite.AddChild(&entry);
    auto text = MakeText(format, u"HHHH", 10, 10);
    text->SetDocument(&m_doc);
    ASSERT_NE(table->AddObject(text.release()), 0u);
    // Takes 100 x 60 as the size the text was laid out for. It must come before the resize below,
    // which is measured against it.
    table->SaveOriginalPlacement();
    // Pages draw one unit a pixel through a mapping, as a view maps them.
    auto map = [](Surface& surface) {
        SetMapMode(surface.Dc(), MM_ANISOTROPIC);
        SetWindowExtEx(surface.Dc(), 1000, 1000, nullptr);
        SetViewportExtEx(surface.Dc(), 1000, 1000, nullptr);
    };
    // Unlike InkBox, takes any pixel that is not white, so softened edges count in the sizes
    // compared below.
    auto box = [&](Surface& surface) {
        RECT b{kWidthTextDrawing, kHeightTextDrawing, -1, -1};
        for (int y = 0; y < kHeightTextDrawing; ++y)
            for (int x = 0; x < kWidthTextDrawing; ++x)
                if (surface.At(x, y) != RGB(255, 255, 255))
                    b = RECT{std::min<LONG>(b.left, x), std::min<LONG>(b.top, y), std::max<LONG>(b.right, x + 1),
                             std::max<LONG>(b.bottom, y + 1)};
        return b;
    };
    Surface plain(RGB(255, 255, 255));
    map(plain);
    composite.Draw(&plain.Dc(), 0);
    const RECT before = box(plain);
    ASSERT_LT(before.left, before.right) << "the text is drawn";
    // The factors are 200 / 100 = 2 across and 90 / 60 = 1.5 down. Being different, they show that
    // each direction is scaled on its own.
    table->SetSize(MAKELONG(200, 90));
    Surface scaled(RGB(255, 255, 255));
    map(scaled);
    composite.Draw(&scaled.Dc(), 0);
    const RECT after = box(scaled);
    EXPECT_NEAR(after.right - after.left, 2 * (before.right - before.left), 3);
    EXPECT_NEAR(after.bottom - after.top, 1.5 * (before.bottom - before.top), 3);
    // The position scales along with the size, so ink that began at 12 would now begin near 24.
    // The tolerances cover rounding of the font size and of the letter edges.
    EXPECT_NEAR(after.left, 2 * before.left, 2);
    EXPECT_NEAR(after.top, 1.5 * before.top, 2);
    // The table was also added to the document, so it is taken out of the local composite before
    // that goes out of scope.
    composite.RemoveAllChildren();
    m_doc.m_shown = nullptr;
}

TEST_F(TextEffects, RightToLeftRunDrawsHebrewFromTheRight) {
    CPDTextFormatObject* format = AddFormat(40, 0, u"DejaVu Sans");
    // Sets the right-to-left flag on top of the flags MakeText chose and writes the record back
    // before drawing. Returns a copy of the pixels, since the surface ends with the call.
    auto draw = [&](const std::u16string& chars) {
        auto text = MakeText(format, chars, 100, 50);
        PDTextRecord r = text->GetRecord();
        r.flags |= kPDTextRightToLeft;
        text->SetRecord(r);
        Surface surface(RGB(255, 255, 255));
        text->DrawOnPage(&surface.Dc(), m_page);
        return surface.Pixels();
    };
    // Finds the first and last inked columns, both inclusive; the pixels are stored row by row, so
    // the remainder by the width is the column. Without ink it gives (400, -1), which the
    // ASSERT_LE below catches.
    auto inkColumns = [](const std::vector<COLORREF>& pixels) {
        int left = kWidthTextDrawing;
        int right = -1;
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (pixels[i] != 0xFFFFFFu) {
                left = std::min(left, static_cast<int>(i % kWidthTextDrawing));
                right = std::max(right, static_cast<int>(i % kWidthTextDrawing));
            }
        }
        return std::make_pair(left, right);
    };
    // Compares full-height columns from left to right inclusive, so a glyph at another height
    // counts as different too.
    auto sameColumns = [](const std::vector<COLORREF>& a, const std::vector<COLORREF>& b, int left, int right) {
        for (int y = 0; y < kHeightTextDrawing; ++y) {
            for (int x = left; x <= right; ++x) {
                if (a[static_cast<size_t>(y * kWidthTextDrawing + x)] != b[static_cast<size_t>(y * kWidthTextDrawing + x)]) {
                    return false;
                }
            }
        }
        return true;
    };
    const std::vector<COLORREF> alef = draw(u"\u05D0");
    const std::vector<COLORREF> bet = draw(u"\u05D1");
    const std::vector<COLORREF> pair = draw(u"\u05D0\u05D1");
    auto [betLeft, betRight] = inkColumns(bet);
    auto [pairLeft, pairRight] = inkColumns(pair);
    ASSERT_LE(betLeft, betRight);
    // Read from the right, alef then bet starts with bet at the pen and ends with alef.
    EXPECT_EQ(pairLeft, betLeft);
    // The columns that bet fills when drawn alone must look the same in the pair, so bet stands
    // first from the left although it comes second in the string.
    EXPECT_TRUE(sameColumns(pair, bet, betLeft, betRight));
    // Alef drawn alone at the same pen must differ in these columns; otherwise the match above
    // would not tell the two letters apart.
    EXPECT_FALSE(sameColumns(pair, alef, betLeft, betRight));
    EXPECT_GT(pairRight, betRight);
}
