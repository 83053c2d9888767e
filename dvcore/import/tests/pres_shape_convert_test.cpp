// Imported shape entries into composites and shape kinds, and the resources they point to:
// stored records byte by byte, keys shared where equal, malformed pictures refused.
#include "pres_shape_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../document/tests/document_fixture.h"
#include "../../share/node_kvf.h"
#include "office_script.h"
#include "pres_script_tree.h"
#include "composite_object.h"
#include "embedded_file.h"
#include "file_header.h"
#include "emf_test_support.h"
#include "effect_formats.h"
#include "fill_format.h"
#include "image.h"
#include "image_module.h"
#include "line_format.h"
#include "memory.h"
#include "page_header.h"
#include "page_resources.h"
#include "pres_clipboard_copy.h"
#include "pres_importer.h"
#include "quick_start.h"
#include "record_fields.h"
#include "shape_kinds.h"
#include "simple_objects.h"
#include "wmf_test_support.h"

namespace {

// Gives a test one document with one working page, so that a key returned by a conversion can be
// looked up again. The image libraries are set up once for the suite and freed after its last
// test.
class PresConvertTest : public ::testing::Test {
protected:
    // The photo encoder lives in a module of its own.
    static void SetUpTestSuite() { ASSERT_EQ(PDInitImageLibraries(GetModuleHandleA(nullptr)), 0); }
    static void TearDownTestSuite() { PDFreeImageLibraries(); }

    // The fill, line and picture builders are handed the document without a page, so the page has
    // to be made the working one first; Find then looks the keys up on that same page.
    void SetUp() override {
        m_page = m_doc.NewPage();
        m_doc.SetWorkingPage(m_page);
    }

    // Returns null for the key -1, with which the builders report that nothing was made, and also
    // for an object of another type, so one null check covers both.
    template <typename T>
    T* Find(int key) {
        return key == -1 ? nullptr : dynamic_cast<T*>(m_page->GetObjectByKey(key));
    }

    // Walks the shared fill table, if the document has one, and then the page's own tables,
    // skipping empty entries. Tests use the number to show that equal input made no second object,
    // or that a failed entry left none behind.
    int CountOfType(WORD type) {
        int n = 0;
        if (CPDObjectTable* shared = m_doc.GetFillTable()) {
            for (int k = 0; k < shared->GetObjectCount(); ++k) {
                CPDObject* o = shared->GetEntry(k)->object;
                n += o && o->GetType() == type ? 1 : 0;
            }
        }
        for (WORD i = 0; i < m_page->GetTableCount(); ++i) {
            CPDObjectTable* table = m_page->GetTable(i);
            for (int k = 0; k < table->GetObjectCount(); ++k) {
                CPDObject* o = table->GetEntry(k)->object;
                n += o && o->GetType() == type ? 1 : 0;
            }
        }
        return n;
    }

    // The document takes the address of the application, so m_app has to stay declared before it:
    // members are built in this order and destroyed in reverse.
    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
};

// The colour keeps red in its low byte, so 0x00112233 is stored as 33, 22, 11. The leading 1 in
// the foreground makes the colour count as given; the scheme test puts a 2 and an index there
// instead.
ImportedFill presSolidFill(DWORD color, float transparency = 0) {
    ImportedFill fill{};
    fill.kind = kImportedFillSolid;
    fill.fore = {1, -2, color};
    fill.transparency = transparency;
    return fill;
}

// A plain box in points, without fill, shadow or 3-D. A line style of 0 still makes a line record,
// one without a stroke. Type -2 makes the shadow builder return -1, so no effect comes of it.
ImportedShape presBox(float l, float t, float w, float h) {
    ImportedShape s{};
    s.importKind = kImportedKindAutoShape;
    s.shapeType = 1;
    s.autoShapeType = 1;
    s.left = l;
    s.top = t;
    s.width = w;
    s.height = h;
    s.fill.kind = kImportedFillNone;
    s.line.style = 0;
    s.shadow.type = -2;
    s.threeD.presetFormat = -2;
    return s;
}

// A bottom-up packed DIB with its colour table and rows, the bits noisy so that a photo
// encoder would be worth choosing.
std::vector<BYTE> presDib(int width, int height, int bits, DWORD used = 0) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biClrUsed = used;
    // A colour table exists up to 8 bits a pixel: four bytes for each colour used, or for every
    // colour of the depth when used is 0. At 8 bits, four used colours take 16 bytes, and 0 means
    // 256 colours or 1024 bytes.
    const size_t table = bits <= 8 ? (used ? used : (1u << bits)) * 4 : 0;
    // Rows are padded to 32 bits: 4 pixels at 24 bits are 96 bits, so 12 bytes, and 4 pixels at 8
    // bits are 4 bytes.
    const size_t stride = (static_cast<size_t>(bits) * width + 31) / 32 * 4;
    std::vector<BYTE> out(sizeof h + table + stride * height);
    std::memcpy(out.data(), &h, sizeof h);
    // The fixed seed gives the same bytes for the same arguments, so two calls make equal
    // pictures. The noise starts right after the header, so the colour table is filled with it
    // too.
    DWORD seed = 12345;
    for (size_t i = sizeof h; i < out.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        out[i] = static_cast<BYTE>(seed >> 16);
    }
    return out;
}

// The image borrows the bytes, so the vector must outlive it and must not be resized while the
// image is in use. Key -1 means that no picture object has been made from it yet; a conversion
// writes the real key there.
ImportedImage presImage(std::vector<BYTE>& bytes, LONG width, LONG height, LONG format = 0) {
    ImportedImage image{};
    image.width = width;
    image.height = height;
    image.format = format;
    image.totalSize = static_cast<DWORD>(bytes.size());
    image.data = bytes.data();
    image.key = -1;
    return image;
}

// ---- Format builders ----

struct PresTransparencyCase {
    LONG kind;
    float transparency;
    // Where the transparency byte stands: a solid record has one colour before it, a pattern
    // record a pattern number and two colours, hence 7 and 11.
    int offset;
    BYTE stored;
};

// For a solid fill 1.3 is held at 100 and -0.2 at 0. A pattern's 0.505 and 0.999 become 50 and 99,
// so the percentage is cut off, not rounded.
TEST_F(PresConvertTest, FillTransparencyIsClampedForSolidAndTruncatedForPatterns) {
    const PresTransparencyCase cases[] = {
        {kImportedFillSolid, 1.3f, 7, 100},
        {kImportedFillSolid, -0.2f, 7, 0},
        {kImportedFillPattern10, 0.505f, 11, 50},
        {kImportedFillPattern10, 0.999f, 11, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transparency);
        ImportedFill fill = presSolidFill(0x00112233, c.transparency);
        // The kind is replaced after the fill is built, so the pattern cases keep the solid fill's
        // colour and transparency.
        fill.kind = c.kind;
        fill.marker = 2;
        auto* object = Find<CPDFillFormat>(AddImportedFillFormat(&fill, &m_doc, nullptr));
        ASSERT_NE(object, nullptr);
        const BYTE* r = object->GetRecord();
        EXPECT_EQ(r[0], static_cast<BYTE>(c.kind));
        EXPECT_EQ(r[c.offset], c.stored);
        if (c.kind == kImportedFillSolid) {
            EXPECT_EQ(std::vector<BYTE>(r + 4, r + 7), (std::vector<BYTE>{0x33, 0x22, 0x11}));
        } else {
            EXPECT_EQ(std::vector<BYTE>(r + 5, r + 8), (std::vector<BYTE>{0x33, 0x22, 0x11}));
            EXPECT_EQ(r[12], 2);
        }
    }
}

TEST_F(PresConvertTest, OneColourGradientRunsTowardsWhiteOrBlack) {
    // Below a half the colour is scaled towards black, above it towards white. With red 100, a
    // degree of 0.75 goes half the way to 255, which is 177.5 and is cut to 177; 0.25 halves it to
    // 50; 0.5 leaves it as it is.
    struct {
        float degree;
        std::vector<BYTE> second;
    } cases[] = {{0.75f, {177, 127, 227}}, {0.25f, {50, 0, 100}}, {0.5f, {100, 0, 200}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degree);
        ImportedFill fill{};
        fill.kind = kImportedFillGradient10;
        fill.gradientColorType = 1;
        fill.gradientStyle = 2;
        fill.gradientVariant = 3;
        fill.fore = {1, -2, 0x00C80064};
        fill.gradientDegree = c.degree;
        fill.transparency = 0.4f;
        fill.marker = 3;
        auto* object = Find<CPDFillFormat>(AddImportedFillFormat(&fill, &m_doc, nullptr));
        ASSERT_NE(object, nullptr);
        const BYTE* r = object->GetRecord();
        // The head is the kind, three zero bytes, then colour type, style and variant. The first
        // colour starts at byte 8 and the computed one at byte 11, and the transparency of 0.4
        // follows as 40.
        EXPECT_EQ(std::vector<BYTE>(r, r + 7), (std::vector<BYTE>{9, 0, 0, 0, 1, 2, 3}));
        EXPECT_EQ(std::vector<BYTE>(r + 8, r + 11), (std::vector<BYTE>{100, 0, 200}));
        EXPECT_EQ(std::vector<BYTE>(r + 11, r + 14), c.second);
        EXPECT_EQ(r[14], 40);
        EXPECT_EQ(r[16], 3);
    }
}

TEST_F(PresConvertTest, SchemeColoursResolveOnlyForValidSchemesAndIndexes) {
    ImportedColorScheme scheme{1, {0x010101, 0x020202, 0x030303, 0x040404, 0x00ABCDEF, 6, 7, 8}};
    ImportedFill fill = presSolidFill(0x00445566);
    // The 2 asks for a scheme colour, and the index counts from one: 5 picks the fifth entry,
    // 0x00ABCDEF. The fill's own colour stays beside it as the answer when the scheme is not
    // valid.
    fill.fore = {2, 5, 0x00445566};
    const BYTE* r = Find<CPDFillFormat>(AddImportedFillFormat(&fill, &m_doc, &scheme))->GetRecord();
    EXPECT_EQ(std::vector<BYTE>(r + 4, r + 7), (std::vector<BYTE>{0xEF, 0xCD, 0xAB}));
    scheme.valid = 0;
    r = Find<CPDFillFormat>(AddImportedFillFormat(&fill, &m_doc, &scheme))->GetRecord();
    EXPECT_EQ(std::vector<BYTE>(r + 4, r + 7), (std::vector<BYTE>{0x66, 0x55, 0x44}));
}

TEST_F(PresConvertTest, EqualFillsShareOneKeyAndOthersMakeTheirOwn) {
    // Two separate structures with the same values, so the sharing has to come from comparing
    // content, not from the address of the structure.
    ImportedFill red = presSolidFill(0x0000FF);
    ImportedFill again = presSolidFill(0x0000FF);
    ImportedFill blue = presSolidFill(0xFF0000);
    const int a = AddImportedFillFormat(&red, &m_doc, nullptr);
    EXPECT_NE(a, -1);
    EXPECT_EQ(AddImportedFillFormat(&again, &m_doc, nullptr), a);
    EXPECT_NE(AddImportedFillFormat(&blue, &m_doc, nullptr), a);
    // Nothing to fill with: the stand-in colour with full transparency.
    ImportedFill none{};
    none.kind = kImportedFillNone;
    const BYTE* r = Find<CPDFillFormat>(AddImportedFillFormat(&none, &m_doc, nullptr))->GetRecord();
    EXPECT_EQ(std::vector<BYTE>(r, r + 8), (std::vector<BYTE>{0, 0, 0, 0, 187, 224, 227, 100}));
    // A gradient colour type other than the three known ones makes no object and returns -1,
    // unlike the empty fill above, which does get a record.
    ImportedFill odd{};
    odd.kind = kImportedFillGradient;
    odd.gradientColorType = 7;
    EXPECT_EQ(AddImportedFillFormat(&odd, &m_doc, nullptr), -1);
}

// The records start with their kind in byte 0; from byte 4 on the layout depends on that kind, so
// a field that moves shows up here as a wrong byte.
TEST_F(PresConvertTest, EveryFillKindPutsItsValuesInPlace) {
    std::vector<BYTE> bytes = presDib(8, 8, 24);
    ImportedFill pattern{};
    pattern.kind = kImportedFillPattern;
    pattern.pattern = 7;
    pattern.fore.color = 0x00030201;
    pattern.back.color = 0x00060504;
    const BYTE* r = Find<CPDFillFormat>(AddImportedFillFormat(&pattern, &m_doc, nullptr))->GetRecord();
    // From byte 4: pattern number 7, foreground 1, 2, 3, background 4, 5, 6, then transparency 0.
    EXPECT_EQ(std::vector<BYTE>(r, r + 12), (std::vector<BYTE>{2, 0, 0, 0, 7, 1, 2, 3, 4, 5, 6, 0}));

    ImportedFill two{};
    two.kind = kImportedFillGradient;
    two.gradientColorType = 2;
    two.gradientStyle = 1;
    two.gradientVariant = 2;
    two.fore = {1, -2, 0x00030201};
    two.back = {1, -2, 0x00060504};
    r = Find<CPDFillFormat>(AddImportedFillFormat(&two, &m_doc, nullptr))->GetRecord();
    EXPECT_EQ(std::vector<BYTE>(r, r + 14), (std::vector<BYTE>{3, 0, 0, 0, 2, 1, 2, 1, 2, 3, 4, 5, 6, 0}));
    ImportedFill one = two;
    one.gradientColorType = 1;
    // Kind 3 stores the degree itself, 0.337 as 33, where the second colour would start; the kind
    // 9 record of the one-colour test stores a computed colour instead.
    one.gradientDegree = 0.337f;
    r = Find<CPDFillFormat>(AddImportedFillFormat(&one, &m_doc, nullptr))->GetRecord();
    EXPECT_EQ(std::vector<BYTE>(r, r + 12), (std::vector<BYTE>{3, 0, 0, 0, 1, 1, 2, 1, 2, 3, 33, 0}));
    ImportedFill preset = two;
    preset.gradientColorType = 3;
    // A preset keeps no colours in its record: the number 9 stands at byte 7, where the first
    // colour would be, and the colours copied along from the two-colour fill are left out.
    preset.presetGradient = 9;
    r = Find<CPDFillFormat>(AddImportedFillFormat(&preset, &m_doc, nullptr))->GetRecord();
    EXPECT_EQ(std::vector<BYTE>(r, r + 9), (std::vector<BYTE>{3, 0, 0, 0, 3, 1, 2, 9, 0}));

    ImportedFill texture{};
    texture.kind = kImportedFillTexture10;
    texture.image = presImage(bytes, 8, 8);
    texture.fore.color = 0x00030201;
    texture.transparency = 0.25f;
    texture.marker = 2;
    r = Find<CPDFillFormat>(AddImportedFillFormat(&texture, &m_doc, nullptr))->GetRecord();
    EXPECT_EQ(r[0], 10);
    // The picture becomes an object of its own and the record holds its key, so the key is
    // followed as well as the bytes compared.
    const DWORD key = PDGetU32(r, 4);
    ASSERT_NE(Find<CPDDibObject>(static_cast<int>(key)), nullptr);
    EXPECT_EQ(std::vector<BYTE>(r + 8, r + 13), (std::vector<BYTE>{1, 2, 3, 25, 2}));

    ImportedFill tiled{};
    tiled.kind = kImportedFillPicture10;
    // The same pixels as the texture's, so this record and the plain picture's below must hold the
    // key already found.
    tiled.image = texture.image;
    tiled.pictureFlag = 1;
    tiled.secondFlag = 1;
    // Factors are stored in hundredths, 0.5 as 50 and 1.25 as 125, and the transparency of 0.1 as
    // 10.
    tiled.factors[0] = 0.5f;
    tiled.factors[1] = 1.25f;
    tiled.transparency = 0.1f;
    tiled.marker = 3;
    r = Find<CPDFillFormat>(AddImportedFillFormat(&tiled, &m_doc, nullptr))->GetRecord();
    EXPECT_EQ(r[0], 12);
    EXPECT_EQ(r[4], 1);
    EXPECT_EQ(PDGetU32(r, 8), key);
    EXPECT_EQ(std::vector<BYTE>(r + 12, r + 20), (std::vector<BYTE>{1, 50, 125, 0, 0, 0, 10, 3}));

    ImportedFill picture{};
    picture.kind = kImportedFillPicture;
    picture.image = texture.image;
    // This kind keeps the key at byte 4, where kind 12 has a flag and puts the key at byte 8.
    r = Find<CPDFillFormat>(AddImportedFillFormat(&picture, &m_doc, nullptr))->GetRecord();
    EXPECT_EQ(r[0], 6);
    EXPECT_EQ(PDGetU32(r, 4), key);
}

TEST_F(PresConvertTest, LinesWithoutStrokeStoreWidth15AndFullTransparency) {
    ImportedLine none{};
    // A line of style 0 still gets a record: byte 0 is clear, the style is written as 1, the width
    // as 15 and the transparency as 100.
    none.style = 0;
    none.dashStyle = 1;
    const BYTE* r = Find<CPDLineFormat>(AddImportedLineFormat(&none, &m_doc, nullptr))->GetRecord();
    EXPECT_EQ(std::vector<BYTE>(r, r + 16), (std::vector<BYTE>{0, 1, 1, 0, 15, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0}));

    ImportedLine line{};
    line.style = 3;
    line.dashStyle = 4;
    // The weight is kept in twips, 2.5 points by 20 giving 50 at byte 4. The colour follows, red
    // first, and then the transparency as 25 at byte 9.
    line.weight = 2.5f;
    line.foreColor = 0x00030201;
    line.transparency = 0.25f;
    line.endArrowStyle = 2;
    line.endArrowLength = 3;
    line.endArrowWidth = 1;
    r = Find<CPDLineFormat>(AddImportedLineFormat(&line, &m_doc, nullptr))->GetRecord();
    EXPECT_EQ(std::vector<BYTE>(r, r + 14), (std::vector<BYTE>{1, 4, 3, 0, 50, 0, 1, 2, 3, 25, 0, 0, 0, 1}));

    ImportedLine hidden{};
    hidden.style = 1;
    // A dash style of -2 is enough to make nothing, although a line of style 1 gets a record in
    // the tests further down.
    hidden.dashStyle = -2;
    EXPECT_EQ(AddImportedLineFormat(&hidden, &m_doc, nullptr), -1);
}

TEST_F(PresConvertTest, ShadowAndThreeDKeepTheirRanges) {
    // Type -1 is kept as byte 255. The offsets are twips in two bytes, low byte first: 3 points
    // are 60, 0, and -2 points are -40, which is 0xD8, 0xFF.
    ImportedShadow shadow{-1, 3.0f, -2.0f, 0x00050607, 0.5f, 1};
    const BYTE* s = Find<CPDShadowFormat>(AddImportedShadowFormat(&shadow, &m_doc, nullptr))->GetRecord();
    EXPECT_EQ(std::vector<BYTE>(s, s + 10), (std::vector<BYTE>{255, 50, 1, 7, 6, 5, 60, 0, 0xD8, 0xFF}));
    shadow.type = -2;
    EXPECT_EQ(AddImportedShadowFormat(&shadow, &m_doc, nullptr), -1);
    // Both -2 and 21 fall outside the accepted types, so no record is made for either.
    shadow.type = 21;
    EXPECT_EQ(AddImportedShadowFormat(&shadow, &m_doc, nullptr), -1);

    ImportedThreeD threeD{};
    threeD.presetFormat = 20;
    threeD.depth = 0;
    // Angles are kept as signed tenths of a degree, -12.34 as -123 and 45 as 450.
    threeD.rotationX = -12.34f;
    threeD.rotationY = 45.0f;
    threeD.extrusionColor = 0x00030201;
    threeD.perspective = 1;
    const BYTE* t = Find<CPDThreeDFormat>(AddImportedThreeDFormat(&threeD, &m_doc, nullptr))->GetRecord();
    EXPECT_EQ(t[0], 20);
    EXPECT_EQ(PDGetU32(t, 4), 600u);
    EXPECT_EQ(static_cast<SHORT>(PDGetU16(t, 8)), -123);
    EXPECT_EQ(PDGetU16(t, 10), 450);
    EXPECT_EQ(std::vector<BYTE>(t + 17, t + 21), (std::vector<BYTE>{1, 2, 3, 1}));
    // A depth of 10 stores 800, which is 200 above the 600 of depth 0, or twenty for each unit.
    threeD.depth = 10;
    EXPECT_EQ(PDGetU32(Find<CPDThreeDFormat>(AddImportedThreeDFormat(&threeD, &m_doc, nullptr))->GetRecord(), 4), 800u);
    // Preset 0 makes no record, whereas 20 above is still in range.
    threeD.presetFormat = 0;
    EXPECT_EQ(AddImportedThreeDFormat(&threeD, &m_doc, nullptr), -1);
}

TEST_F(PresConvertTest, BuildEffectsStoreWholeSecondsAndTextOnlyForTextShapes) {
    ImportedBuildEffect e{};
    e.animationOrder = 3;
    e.advanceMode = 2;
    // The delay is stored in milliseconds but taken from whole seconds: 2.9 is cut to 2 and
    // becomes 2000.
    e.advanceTime = 2.9f;
    e.entryEffect = 0x0301;
    e.afterEffect = 2;
    e.dimColor = 0x00030201;
    e.textLevelEffect = 16;
    e.textUnitEffect = 1;
    e.animateTextInReverse = 1;
    e.animateBackground = 1;
    auto* plain = Find<CPDBuildSettings>(AddImportedBuildEffect(&e, false, &m_doc));
    ASSERT_NE(plain, nullptr);
    const PDBuildRecord& r = plain->GetRecord();
    EXPECT_EQ(r.order, 3u);
    EXPECT_EQ(r.advanceMode, 2);
    EXPECT_EQ(r.delay, 2000u);
    EXPECT_EQ(r.entryEffect, 0x0301);
    // The effect names no sound, which is stored as flag 0 and a reference of all ones.
    EXPECT_EQ(r.soundFlag, 0);
    EXPECT_EQ(r.soundRef, 0xFFFFFFFFu);
    EXPECT_EQ(r.unnamed, 0);
    EXPECT_EQ(r.afterEffect, 2);
    EXPECT_EQ(std::vector<BYTE>(r.dimColor, r.dimColor + 3), (std::vector<BYTE>{1, 2, 3}));
    // The text settings are given in the effect, yet they stay zero when the caller says that the
    // shape holds no text. The second call, with true, stores them as 16, 1, 1, 1.
    EXPECT_EQ(std::vector<BYTE>(r.textBuild, r.textBuild + 4), (std::vector<BYTE>{0, 0, 0, 0}));
    const PDBuildRecord& t = Find<CPDBuildSettings>(AddImportedBuildEffect(&e, true, &m_doc))->GetRecord();
    EXPECT_EQ(std::vector<BYTE>(t.textBuild, t.textBuild + 4), (std::vector<BYTE>{16, 1, 1, 1}));
    // An entry effect of 256 is refused, and the whole record with it.
    e.entryEffect = 256;
    EXPECT_EQ(AddImportedBuildEffect(&e, false, &m_doc), -1);
}

TEST_F(PresConvertTest, ActionHalvesKeepKindTextAndTarget) {
    // A pair is the click half, then the mouse-over half. When neither has a kind, no object is
    // made for the pair.
    ImportedAction none[2] = {{0, nullptr, 0, 0}, {0, nullptr, 0, 0}};
    EXPECT_EQ(AddImportedActionPair(none, &m_doc), -1);
    WCHAR url[] = u"http://x";
    // The second half has no action, so its target 9 and its 1 must not be stored: it comes back
    // as kind 255 with zeros.
    ImportedAction pair[2] = {{kImportedActionSlide, url, 4, 1}, {kImportedActionNone, nullptr, 9, 1}};
    auto* object = Find<CPDActionSettings>(AddImportedActionPair(pair, &m_doc));
    ASSERT_NE(object, nullptr);
    const PDActionRecord& click = object->Click().Record();
    EXPECT_EQ(click.kind, kImportedActionSlide);
    EXPECT_EQ(click.flags, 2);
    EXPECT_EQ(click.targetPage, 4u);
    // The first value of a half is the key of a string object that keeps the address. Its count of
    // 8 leaves out the terminator, and the 16 bytes compared are those 8 two-byte characters.
    auto* text = Find<CPDStringObject>(static_cast<int>(click.firstValue));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetCount(), 8u);
    EXPECT_EQ(std::memcmp(text->GetText(), url, 16), 0);
    const PDActionRecord& over = object->MouseOver().Record();
    EXPECT_EQ(over.kind, 255);
    EXPECT_EQ(over.firstValue, 0u);
    EXPECT_EQ(over.flags, 0);
    EXPECT_EQ(over.targetPage, 0u);
}

TEST_F(PresConvertTest, QuickStartItemsNeedBothTexts) {
    WCHAR name[] = u"Button", value[] = u"%ORVQS_RUN%", other[] = u"Other";
    // The middle tag has no value and is skipped, so the third tag becomes item 1 and the stored
    // count is 2.
    ImportedQsTag tags[3] = {{name, value}, {other, nullptr}, {other, value}};
    ImportedQsTags record{3, tags};
    auto* placeholder = Find<CPDQsPlaceholder>(AddImportedQsPlaceholder(&record, &m_doc));
    ASSERT_NE(placeholder, nullptr);
    ASSERT_EQ(placeholder->GetItemCount(), 2u);
    EXPECT_EQ(placeholder->GetStoredCount(), 2);
    auto* first = Find<CPDStringObject>(static_cast<int>(placeholder->GetItem(0)->GetClassNameKey()));
    auto* second = Find<CPDStringObject>(static_cast<int>(placeholder->GetItem(1)->GetParameterKey()));
    ASSERT_TRUE(first && second);
    // sizeof counts the terminating zero, so the stored text has to carry one as well.
    EXPECT_EQ(std::memcmp(first->GetText(), name, sizeof name), 0);
    EXPECT_EQ(std::memcmp(second->GetText(), value, sizeof value), 0);
    // A count of 0 makes nothing, even with a tag array present.
    ImportedQsTags empty{0, tags};
    EXPECT_EQ(AddImportedQsPlaceholder(&empty, &m_doc), -1);
}

// ---- Pictures ----

TEST_F(PresConvertTest, PackedDibKeepsItsPaletteAndRows) {
    std::vector<BYTE> bytes = presDib(32, 16, 8, 4);
    ImportedImage image = presImage(bytes, 32, 16);
    CPDDibObject* dib = BuildDibObject(image, 0);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->GetHeader().width, 32);
    EXPECT_EQ(dib->GetHeader().height, 16);
    EXPECT_EQ(dib->GetHeader().bitCount, 8);
    // The stored palette is filled up to 256 entries of three bytes, although the DIB names four
    // colours; the loop below compares just those four.
    ASSERT_EQ(dib->GetPaletteSize(), 768u);
    // Palette entries are blue, green, red, reserved in the DIB and red, green, blue stored.
    const BYTE* table = bytes.data() + 40;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dib->GetPalette()[i * 3], table[i * 4 + 2]) << i;
        EXPECT_EQ(dib->GetPalette()[i * 3 + 2], table[i * 4]) << i;
    }
    std::vector<uint8_t> info, pixels;
    const PDDibHeader& h = dib->GetHeader();
    ASSERT_EQ(PDUnpackDib(h.width, h.height, h.bitCount, h.packing, dib->GetPalette(), dib->GetPaletteSize(),
                          dib->GetData(), dib->GetDataBytes(), info, pixels),
              1);
    ASSERT_EQ(pixels.size(), 32u * 16u);
    // The pixels start at byte 56, after 40 bytes of header and four table entries of four bytes.
    // A row of 32 pixels at 8 bits needs no padding, so both sides can be compared in one piece.
    EXPECT_EQ(std::memcmp(pixels.data(), bytes.data() + 56, pixels.size()), 0);
    // BuildDibObject is not given the document, so no table holds its result and the test has to
    // delete it.
    delete dib;
}

// At 8 bits the whole 4 by 3 image is 40 header, 1024 table and 12 row bytes. Cutting 996 of them
// leaves 80, which ends inside the table; cutting one leaves the last row short. Seventeen colours
// are more than the 16 that 4 bits can name.
TEST_F(PresConvertTest, PackedDibSizesAreCheckedAgainstItsBytes) {
    struct Case {
        const char* what;
        int bits;
        DWORD used;
        size_t cut;
        bool ok;
    } cases[] = {
        {"whole", 8, 0, 0, true},
        {"one row byte short", 8, 0, 1, false},
        {"table past the end", 8, 0, 4 * 3 + 1024 - 40, false},
        {"more colours than the depth holds", 4, 17, 0, false},
        {"24-bit one byte short", 24, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> bytes = presDib(4, 3, c.bits, c.used);
        // The minimum keeps the unsigned subtraction from wrapping when a cut is larger than the
        // data.
        bytes.resize(bytes.size() - std::min(c.cut, bytes.size()));
        ImportedImage image = presImage(bytes, 4, 3);
        CPDDibObject* dib = BuildDibObject(image, 0);
        EXPECT_EQ(dib != nullptr, c.ok);
        delete dib;
    }
    std::vector<BYTE> header = presDib(4, 3, 8);
    // One byte short of the 40-byte header, and no object may come of it.
    header.resize(39);
    ImportedImage shortHeader = presImage(header, 4, 3);
    EXPECT_EQ(BuildDibObject(shortHeader, 0), nullptr);
    // A signature and three arbitrary bytes are no picture that could be decoded. With format 2
    // they are still taken over as they stand, with bit count 16 and packing 9; with format 7 the
    // same bytes are refused.
    std::vector<BYTE> png = {0x89, 'P', 'N', 'G', 1, 2, 3};
    ImportedImage other = presImage(png, 4, 3, 7);
    EXPECT_EQ(BuildDibObject(other, 0), nullptr);
    ImportedImage pngImage = presImage(png, 4, 3, 2);
    CPDDibObject* copy = BuildDibObject(pngImage, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetHeader().bitCount, 16);
    EXPECT_EQ(copy->GetHeader().packing, 9);
    EXPECT_EQ(copy->GetHeader().dataSize, png.size());
    EXPECT_EQ(std::vector<BYTE>(copy->GetData(), copy->GetData() + png.size()), png);
    delete copy;
}

TEST_F(PresConvertTest, PictureKeyIsCachedAndAReusingPageListsItsTable) {
    std::vector<BYTE> bytes = presDib(8, 8, 24);
    ImportedImage image = presImage(bytes, 8, 8);
    const int key = AddImportedPicture(&image, &m_doc, 0);
    ASSERT_NE(key, -1);
    // The image remembers its object in made and key, so a later use can hand back the same key.
    EXPECT_EQ(image.made, 1);
    EXPECT_EQ(image.key, key);
    ASSERT_NE(Find<CPDDibObject>(key), nullptr);
    // The first page is saved before a second one becomes the working page. The remembered key
    // then belongs to a table that the new page does not list yet.
    m_doc.SaveWorkingPage();
    CPDPage* next = m_doc.NewPage();
    m_doc.SetWorkingPage(next);
    // Bits 18 to 30 of a key give the number of its table.
    const WORD table = static_cast<WORD>((static_cast<DWORD>(key) >> 18) & 0x1FFF);
    ASSERT_FALSE(next->GetHeader()->HasTableRef(table));
    EXPECT_EQ(AddImportedPicture(&image, &m_doc, 0), key);
    // Handing back the remembered key is not enough: the page that reuses the picture has to list
    // the table as well, or it would hold a key into a table it does not name.
    EXPECT_TRUE(next->GetHeader()->HasTableRef(table));
}

// ---- Shape kinds ----

TEST_F(PresConvertTest, RoundedRectangleWithoutCornerTakesTheDefault) {
    // The value -999 marks an adjustment that was not given. For the rounded rectangle's first one
    // a sixth is stored instead. Adjustments are kept in ten-millionths, so that sixth is 1666667
    // and 0.25 becomes 2500000.
    float values[2] = {-999.0f, 0.25f};
    ImportedGeometry rounded{1, 5, 2, values};
    auto* shape = dynamic_cast<CPDAutoShape*>(ConvertAutoShape(&rounded));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetShapeType(), 5);
    EXPECT_EQ(shape->GetAdjustmentCount(), 2);
    EXPECT_EQ(shape->GetAdjustments(), (std::vector<LONG>{1666667, 2500000}));
    delete shape;
    // Only the rounded rectangle's corner has that default.
    float others[2] = {0.3f, -0.5f};
    // The type is cut to its low byte, 0x0105 to 5, and values that are given are kept, negative
    // ones too.
    ImportedGeometry other{1, 0x0105, 2, others};
    auto* kept = dynamic_cast<CPDAutoShape*>(ConvertAutoShape(&other));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetShapeType(), 5);
    EXPECT_EQ(kept->GetAdjustments(), (std::vector<LONG>{3000000, -5000000}));
    delete kept;
    float corner[1] = {-999.0f};
    ImportedGeometry arrow{1, 4, 1, corner};
    kept = dynamic_cast<CPDAutoShape*>(ConvertAutoShape(&arrow));
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept->GetAdjustments()[0], 1666667);
    delete kept;
    ImportedGeometry plain{1, 1, 0, nullptr};
    // Type 1 without adjustments becomes the plain class, a different one from the shapes above.
    auto* box = dynamic_cast<CPDPlainAutoShape*>(ConvertAutoShape(&plain));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetShapeType(), 1);
    delete box;
}

// Gives an empty list for null and for a shape that is not a line, so a wrong conversion shows up
// as a wrong number of points and not as a crash.
std::vector<POINTS> presLinePoints(CPDShape* shape) {
    auto* line = dynamic_cast<CPDLineShape*>(shape);
    return line ? line->GetPoints() : std::vector<POINTS>{};
}

// Every point of a line shape, in order, in twips.
void presExpectPoints(CPDShape* shape, const std::vector<std::pair<int, int>>& want) {
    std::vector<POINTS> p = presLinePoints(shape);
    // A fatal failure here leaves just this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(p.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(p[i].x, want[i].first) << i;
        EXPECT_EQ(p[i].y, want[i].second) << i;
    }
}

TEST_F(PresConvertTest, ElbowAdjustmentsNearTheEdgesSnapToThem) {
    // The middle is in points, the left edge 10 plus the width 100 times the adjustment: 0.5 gives
    // 60 and 0.25 gives 35. The values 0.99 and 0.01 are close enough to snap to 110 and 10. Both
    // 999 and -999 land on the right edge, 110.
    struct {
        float a;
        SHORT middle;
    } cases[] = {{0.99f, 110}, {0.01f, 10}, {999.0f, 110}, {-999.0f, 110}, {0.5f, 60}, {0.25f, 35}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        ImportedShape box = presBox(10, 20, 100, 50);
        ImportedConnector elbow{1, 2, c.a};
        CPDShape* shape = ConvertConnector(&elbow, &box);
        ASSERT_NO_FATAL_FAILURE(presExpectPoints(
            shape, {{200, 400}, {c.middle * 20, 400}, {c.middle * 20, 1400}, {2200, 1400}}));
        EXPECT_EQ(dynamic_cast<CPDLineShape*>(shape)->GetPointCount(), 4);
        EXPECT_EQ(shape->GetShapeType(), 201);
        // Without a rotation the box keeps its place and size; the points alone carry the bend.
        EXPECT_EQ(box.left, 10);
        EXPECT_EQ(box.width, 100);
        delete shape;
    }
}

TEST_F(PresConvertTest, ElbowTurnsItsPointsOnlyWhenTheTurnIsNotWhole) {
    ImportedShape whole = presBox(0, 0, 100, 40);
    // 359.6 degrees is within half a degree of a full turn, so the points and the rotation are
    // left as they are. 359.4 below is not, so its turn is worked into the points and the rotation
    // goes back to 0.
    whole.rotation = 359.6f;
    ImportedConnector elbow{1, 2, 0.5f};
    CPDShape* kept = ConvertConnector(&elbow, &whole);
    EXPECT_EQ(whole.rotation, 359.6f);
    EXPECT_EQ(presLinePoints(kept)[3].x, 2000);
    delete kept;

    ImportedShape almost = presBox(0, 0, 100, 40);
    almost.rotation = 359.4f;
    CPDShape* nearly = ConvertConnector(&elbow, &almost);
    EXPECT_EQ(almost.rotation, 0.0f);
    // Unturned, the end would stand at 40 points, 800 twips; a turn of 0.6 degrees over this width
    // has to move it.
    EXPECT_NE(presLinePoints(nearly)[3].y, 40 * 20);
    delete nearly;

    ImportedShape turned = presBox(0, 0, 100, 40);
    turned.rotation = 90.0f;
    turned.horizontalFlip = 1;
    CPDShape* shape = ConvertConnector(&elbow, &turned);
    EXPECT_EQ(turned.rotation, 0.0f);
    EXPECT_EQ(turned.horizontalFlip, 0);
    // Flipped then turned a quarter about (50, 20): (100, 0) goes to (70, 70).
    std::vector<POINTS> p = presLinePoints(shape);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].x, 70 * 20);
    EXPECT_EQ(p[0].y, 70 * 20);
    // The end (100, 40) goes to (0, 40) by the flip and from there to (30, -30) by the quarter
    // turn.
    EXPECT_EQ(p[3].x, 30 * 20);
    EXPECT_EQ(p[3].y, -30 * 20);
    // The box is drawn anew round the turned points: x from 30 to 70 and y from -30 to 70 make it
    // 40 by 100. Rotation and flip are cleared above, so they cannot be applied a second time.
    EXPECT_EQ(turned.left, 30);
    EXPECT_EQ(turned.top, -30);
    EXPECT_EQ(turned.width, 40);
    EXPECT_EQ(turned.height, 100);
    delete shape;
}

TEST_F(PresConvertTest, StraightAndCurvedConnectors) {
    ImportedShape box = presBox(10, 20, 100, 50);
    box.horizontalFlip = 1;
    ImportedConnector straight{1, 1, 0};
    CPDShape* line = ConvertConnector(&straight, &box);
    ASSERT_NO_FATAL_FAILURE(presExpectPoints(line, {{2200, 400}, {200, 1400}}));
    // A straight connector takes the flip into its points, which run from right to left, but
    // unlike the turned elbow it leaves the flag set in the box.
    EXPECT_EQ(box.horizontalFlip, 1);
    delete line;

    ImportedShape curvedBox = presBox(10, 20, 100, 50);
    ImportedConnector curved{1, 3, 0.25f};
    // A curved connector becomes a freeform of four vertices. The second one takes its x from the
    // adjustment: 10 plus a quarter of 100 is 35 points.
    auto* freeform = dynamic_cast<CPDFreeformShape*>(ConvertConnector(&curved, &curvedBox));
    ASSERT_NE(freeform, nullptr);
    EXPECT_EQ(freeform->GetShapeType(), 202);
    ASSERT_EQ(freeform->GetVertexCount(), 4);
    EXPECT_EQ(freeform->GetVertices()[1].x, 35 * 20);
    EXPECT_EQ(freeform->GetSegments(), (std::vector<BYTE>{1, 1, 1, 1}));
    delete freeform;
    // Types 1, 2 and 3 are the straight, elbow and curved connectors tested here; 4 is none of
    // them and gives null.
    ImportedConnector unknown{1, 4, 0};
    EXPECT_EQ(ConvertConnector(&unknown, &curvedBox), nullptr);
}

TEST_F(PresConvertTest, FreeformAndLineBecomeTwipPoints) {
    LONG points[6] = {1, 2, -3, 4, 1000, 5};
    // Segment kinds are cut to one byte, so 0x101 comes out as 1. The points are x and y in turn,
    // twenty twips each, so -3 becomes -60 and 1000 becomes 20000.
    LONG segments[3] = {0x101, 2, 3};
    ImportedPath path{1, 3, points, segments};
    auto* freeform = dynamic_cast<CPDFreeformShape*>(ConvertFreeform(&path));
    ASSERT_NE(freeform, nullptr);
    ASSERT_EQ(freeform->GetVertexCount(), 3);
    const auto& v = freeform->GetVertices();
    EXPECT_EQ(v[1].x, -60);
    EXPECT_EQ(v[1].y, 80);
    EXPECT_EQ(v[2].x, 20000);
    EXPECT_EQ(freeform->GetSegments(), (std::vector<BYTE>{1, 2, 3}));
    delete freeform;
    // The second end, (-3, 4.05) in points, becomes (-60, 81) in twips.
    ImportedLineGeometry geometry{1, 1.5f, 2.0f, -3.0f, 4.05f};
    CPDShape* line = ConvertLine(&geometry);
    std::vector<POINTS> p = presLinePoints(line);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].x, 30);
    EXPECT_EQ(p[1].x, -60);
    EXPECT_EQ(p[1].y, 81);
    delete line;
}

TEST_F(PresConvertTest, TransparentPictureKeepsItsColourAndNoJpeg) {
    std::vector<BYTE> bytes = presDib(64, 64, 24);
    ImportedPicture plain{};
    plain.valid = 1;
    plain.colorType = 1;
    plain.brightness = 0.5f;
    plain.contrast = 0.75f;
    plain.image = presImage(bytes, 64, 64);
    CPDShape* photo = ConvertPicture(&plain, &m_doc, 0);
    auto* photoDib = Find<CPDDibObject>(static_cast<int>(
        PDGetU32(dynamic_cast<CPDPictureShape*>(photo)->GetPictureRecord(), kPDPictureKey)));
    ASSERT_NE(photoDib, nullptr);
    // Noise is cheapest as JPEG: the picture flag alone lets it be one.
    EXPECT_EQ(photoDib->GetHeader().packing, kPDPackingJpeg);
    delete photo;

    // presDib repeats its noise, so these pixels equal the first picture's and the other packing
    // comes from the transparent colour. JPEG changes pixel values slightly, and pixels of the
    // transparent colour would then no longer match it exactly.
    std::vector<BYTE> keyedBytes = presDib(64, 64, 24);
    ImportedPicture keyed = plain;
    // A fresh image, because the one copied from plain has already been through a conversion and
    // could bring the key of the JPEG object with it.
    keyed.image = presImage(keyedBytes, 64, 64);
    keyed.transparent = 1;
    keyed.transparentColor = 0x00030201;
    keyed.cropLeft = 1;
    keyed.cropTop = 2;
    keyed.cropRight = 3;
    keyed.cropBottom = -4;
    auto* shape = dynamic_cast<CPDPictureShape*>(ConvertPicture(&keyed, &m_doc, 0));
    ASSERT_NE(shape, nullptr);
    const BYTE* r = shape->GetPictureRecord();
    EXPECT_EQ(std::vector<BYTE>(r, r + 3), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(PDGetU16(r, 3), 64);
    EXPECT_EQ(PDGetU16(r, 5), 64);
    // The four crops are stored in twips and keep their sign: 1, 2, 3 and -4 points are 20, 40, 60
    // and -80.
    EXPECT_EQ(PDGetU16(r, 7), 20);
    EXPECT_EQ(PDGetU16(r, 9), 40);
    EXPECT_EQ(PDGetU16(r, 11), 60);
    EXPECT_EQ(static_cast<SHORT>(PDGetU16(r, 13)), -80);
    EXPECT_EQ(r[kPDPictureFlags], 0x11);
    // Brightness 0.5 and contrast 0.75 are stored as hundredths.
    EXPECT_EQ(r[kPDPictureFirstLevel], 50);
    EXPECT_EQ(r[kPDPictureSecondLevel], 75);
    auto* dib = Find<CPDDibObject>(static_cast<int>(PDGetU32(r, kPDPictureKey)));
    ASSERT_NE(dib, nullptr);
    EXPECT_NE(dib->GetHeader().packing, kPDPackingJpeg);
    EXPECT_EQ(dib->GetHeader().bitCount, 24);
    delete shape;
}

TEST_F(PresConvertTest, EqualPicturesShareOneResource) {
    // The second vector is a copy in a buffer of its own, so the two images agree in content but
    // not in address.
    std::vector<BYTE> a = presDib(8, 8, 24), b = a;
    ImportedFill first{}, second{};
    first.kind = second.kind = kImportedFillPicture10;
    first.image = presImage(a, 8, 8);
    second.image = presImage(b, 8, 8);
    auto* one = Find<CPDFillFormat>(AddImportedFillFormat(&first, &m_doc, nullptr));
    auto* two = Find<CPDFillFormat>(AddImportedFillFormat(&second, &m_doc, nullptr));
    ASSERT_TRUE(one && two);
    const DWORD key = PDGetU32(one->GetRecord(), 8);
    EXPECT_NE(key, kPDNoKey);
    EXPECT_EQ(PDGetU32(two->GetRecord(), 8), key);
    EXPECT_EQ(first.image.key, static_cast<LONG>(key));
    // The second image is given the shared key too, although no object was made for it.
    EXPECT_EQ(second.image.key, static_cast<LONG>(key));
    EXPECT_EQ(CountOfType(kPDTypeDib), 1);
}

// The largest x and y the metafile's paths reach, in twips.
POINT presPathReach(CPDTableShape& table) {
    // Starting from -1 makes a table without any path fail the size checks below.
    POINT most{-1, -1};
    for (CPDObject* o : DrawnObjects(table)) {
        auto* path = dynamic_cast<CPDPathObject*>(o);
        // The test of path in the loop condition skips drawn objects of other types, for which the
        // cast gives null.
        for (DWORD i = 0; path && i < path->GetRecord().pointCount; ++i) {
            most.x = std::max(most.x, path->GetPoints()[i].x);
            most.y = std::max(most.y, path->GetPoints()[i].y);
        }
    }
    return most;
}

TEST_F(PresConvertTest, MetafileWithoutItsInchIsSizedFromTheShape) {
    // Record 0x041B draws a rectangle. Its parameters come bottom first, then right, top and left,
    // so this one is 800 units wide and 400 high.
    std::vector<BYTE> wmf = TestWmf().Rec(0x041B, {400, 800, 0, 0}).Finish();
    ImportedMetafile m{};
    m.bits = wmf.data();
    m.size = static_cast<LONG>(wmf.size());
    m.format = 1;
    m.scale = 1.0f;
    ImportedShape box = presBox(10, 20, 100, 50);
    auto* sized = dynamic_cast<CPDTableShape*>(ConvertMetafileShape(&m, &box, &m_doc));
    ASSERT_NE(sized, nullptr);
    // 576 units an inch over 8 units a point: the whole metafile spans the shape's 100 x 50 points.
    POINT reach = presPathReach(*sized);
    // The tolerance of 20 twips is one point, which leaves room for rounding in the scaling.
    EXPECT_NEAR(reach.x, 2000, 20);
    EXPECT_NEAR(reach.y, 1000, 20);
    delete sized;
    // At 1440 units an inch a unit is a twip, so the metafile's own bounds now decide: the reach
    // is 800 by 400, although the shape's box is still 2000 by 1000 twips.
    m.unitsPerInch = 1440;
    m.boundsRight = 800;
    m.boundsBottom = 400;
    auto* own = dynamic_cast<CPDTableShape*>(ConvertMetafileShape(&m, &box, &m_doc));
    ASSERT_NE(own, nullptr);
    reach = presPathReach(*own);
    EXPECT_NEAR(reach.x, 800, 20);
    EXPECT_NEAR(reach.y, 400, 20);
    delete own;
    // Without any bytes there is nothing to read, and the result is null.
    m.size = 0;
    EXPECT_EQ(ConvertMetafileShape(&m, &box, &m_doc), nullptr);
    std::vector<BYTE> emf = TestEmf().Finish();
    ImportedMetafile e{};
    e.bits = emf.data();
    e.size = static_cast<LONG>(emf.size());
    // Format 16 goes with enhanced metafile bytes, where 1 went with the WMF above; the shape made
    // from them carries flag 0x10.
    e.format = 16;
    CPDShape* enhanced = ConvertMetafileShape(&e, &box, &m_doc);
    ASSERT_NE(enhanced, nullptr);
    EXPECT_EQ(enhanced->GetFlags() & 0x10, 0x10);
    delete enhanced;
}

// ---- Whole entries ----

struct PresEntry {
    // Shapes and geometry run in step: entry i of one belongs to entry i of the other.
    std::vector<ImportedShape> shapes;
    std::vector<ImportedGeometry> geometry;
    std::vector<ImportedShape*> shapePointers;
    std::vector<void*> contents;
    ImportedShapeEntry entry{};

    void Add(const ImportedShape& s) {
        shapes.push_back(s);
        // The geometry copies the shape's type at this point, so a test has to set autoShapeType
        // before it calls Add.
        geometry.push_back(ImportedGeometry{1, s.autoShapeType, 0, nullptr});
    }
    ImportedShapeEntry* Make() {
        // The pointers are taken here and not in Add, because a push_back can move a vector's
        // storage. Make therefore comes after the last Add, and the PresEntry has to outlive the
        // use of its entry. A test that puts in contents of its own does so after Make, which
        // would overwrite them.
        shapePointers.clear();
        contents.clear();
        for (size_t i = 0; i < shapes.size(); ++i) {
            shapePointers.push_back(&shapes[i]);
            contents.push_back(&geometry[i]);
        }
        entry.itemCount = static_cast<LONG>(shapes.size());
        entry.shapes = shapePointers.data();
        entry.contents = contents.data();
        return &entry;
    }
};

TEST_F(PresConvertTest, EntryBecomesCompositeWithPlacementAndChildren) {
    PresEntry e;
    ImportedShape box = presBox(72, 36, 100, 50);
    box.fill = presSolidFill(0x0000FF);
    box.shadow = {1, 2, 2, 0, 0, 0};
    box.threeD.presetFormat = 2;
    box.horizontalFlip = 1;
    box.hidden = 1;
    box.rotation = 12.34f;
    e.Add(box);
    e.entry.kind = kImportedEntrySingle;
    e.entry.left = 72;
    e.entry.top = 36;
    e.entry.width = 100;
    e.entry.height = 50;
    e.entry.rotation = -30.06f;
    e.entry.zOrder = 7;
    e.entry.buildEffect.entryEffect = 0x0301;
    // These two belong to a slide, not to an entry: whether its first fill has been made, and the
    // key of that fill. Entries of one slide are converted with the same pair.
    BYTE done = 0;
    int first = -1;
    const LONG key = PresentationImporter().Engine().ConvertImportedShape(e.Make(), &m_doc, &done, &first, false, 3, 0);
    auto* composite = Find<CPDCompositeObject>(key);
    ASSERT_NE(composite, nullptr);
    const CPDCompositePlacement& p = *composite->GetPlacement();
    EXPECT_EQ(p.flags, 4);
    EXPECT_EQ(p.storedChildCount, 1);
    EXPECT_EQ(p.x, 1440);
    EXPECT_EQ(p.y, 720);
    EXPECT_EQ(p.width, 2000);
    EXPECT_EQ(p.height, 1000);
    // Angles are cut to tenths of a degree, not rounded: -30.06 is -300.6 tenths and gives -300.
    EXPECT_EQ(p.angle, -300);
    EXPECT_EQ(p.sortKey, 7);
    // No action was given, so its key stays empty, while the entry effect set above is enough to
    // give the composite a build key.
    EXPECT_EQ(p.actionKey, kPDNoKey);
    ASSERT_NE(Find<CPDBuildSettings>(static_cast<int>(p.buildKey)), nullptr);
    EXPECT_EQ(p.thirdKey, kPDNoKey);
    EXPECT_EQ(p.placeholderKey, kPDNoKey);
    EXPECT_EQ(p.placementKind, 3u);
    ASSERT_EQ(composite->GetChildCount(), 1);
    const CPDCompositeChild* child = composite->GetChildAt(0);
    // A child's position is on the page and not relative to its composite: 72 and 36 points are
    // 1440 and 720 twips for both.
    EXPECT_EQ(child->x, 1440);
    EXPECT_EQ(child->y, 720);
    auto* shape = dynamic_cast<CPDPlainAutoShape*>(child->object);
    ASSERT_NE(shape, nullptr);
    // The child's pointer and its key have to lead to the same object, since a page read back has
    // just the key to go by.
    EXPECT_EQ(Find<CPDShape>(static_cast<int>(child->key)), shape);
    EXPECT_EQ(shape->GetType(), 81);
    EXPECT_EQ(shape->GetShapeType(), 1);
    EXPECT_EQ(shape->GetFlags(), 0x01 | 0x02 | 0x04 | 0x20);
    EXPECT_FALSE(shape->IsVisible());
    EXPECT_EQ(shape->GetRotation(), 123);
    EXPECT_EQ(shape->GetPosition()->x, 1440);
    EXPECT_EQ(shape->GetSize()->y, 1000);
    auto* fill = Find<CPDFillFormat>(static_cast<int>(shape->GetFillKey()));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(std::vector<BYTE>(fill->GetRecord(), fill->GetRecord() + 8),
              (std::vector<BYTE>{1, 0, 0, 0, 0xFF, 0, 0, 0}));
    // This is the first fill converted with this pair, so its key is reported to the caller and
    // done is set.
    EXPECT_EQ(first, static_cast<int>(shape->GetFillKey()));
    EXPECT_EQ(done, 1);
    ASSERT_NE(Find<CPDLineFormat>(static_cast<int>(shape->GetLineKey())), nullptr);
    // Shadow and 3-D: the shadow is the effect.
    auto* shadow = Find<CPDShadowFormat>(static_cast<int>(shape->GetEffectKey()));
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetRecord()[0], 1);
    EXPECT_EQ(shape->GetTextKey(), kPDShapeNoKey);
    // The 3-D record is still made and kept, although the shape's one effect key leads to the
    // shadow.
    EXPECT_EQ(CountOfType(kPDTypeThreeDFormat), 1);
}

// Shapes read without adjustments, each outlined, saved with their page and read back: every
// composite finds its child, of its own type.
TEST_F(PresConvertTest, ShapesWithoutAdjustmentsAreFoundOnTheirPageReadBack) {
    // Types 1, 9 and 92 become the plain class, while 5, 7 and 33 keep an adjustment count even
    // though none was read. Mixing both on one page would show a reader that takes one layout for
    // the other.
    const struct {
        LONG autoShape;
        bool plain;  // stored without an adjustment count
    } cases[] = {{1, true}, {5, false}, {7, false}, {9, true}, {33, false}, {92, true}};
    BYTE done = 0;
    int first = -1;
    std::vector<LONG> keys;
    for (const auto& c : cases) {
        PresEntry e;
        // Each shape stands 60 points below the one before. Its y read back, 720 + 1200 * i twips,
        // therefore also tells that the keys were not mixed up: the third shape, i = 2, is at
        // 3120.
        ImportedShape box = presBox(72, 36 + 60.0f * static_cast<float>(keys.size()), 100, 50);
        box.autoShapeType = c.autoShape;
        box.fill = presSolidFill(0x578B2E);
        box.line.style = 1;
        box.line.foreColor = 0x1B4D30;
        box.line.weight = 2.01f;
        e.Add(box);
        e.entry.kind = kImportedEntrySingle;
        const LONG key = PresentationImporter().Engine().ConvertImportedShape(e.Make(), &m_doc, &done, &first, false, 1, 0);
        // ConvertImportedShape reports failure with 0, not with the -1 of the format builders.
        ASSERT_NE(key, 0) << c.autoShape;
        auto* composite = Find<CPDCompositeObject>(key);
        ASSERT_NE(composite, nullptr);
        EXPECT_EQ(dynamic_cast<CPDPlainAutoShape*>(composite->GetChildAt(0)->object) != nullptr, c.plain) << c.autoShape;
        keys.push_back(key);
    }
    ASSERT_TRUE(m_doc.SaveWorkingPage());
    // The page has to be saved before it can be loaded. The lookups below go through loaded and
    // not through Find, which would search m_page.
    CPDPage* loaded = m_doc.LoadPage(0, false);
    ASSERT_NE(loaded, nullptr);
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(cases[i].autoShape);
        auto* composite = dynamic_cast<CPDCompositeObject*>(loaded->GetObjectByKey(static_cast<int>(keys[i])));
        ASSERT_NE(composite, nullptr);
        ASSERT_EQ(composite->GetChildCount(), 1);
        auto* shape = dynamic_cast<CPDShape*>(loaded->GetObjectByKey(static_cast<int>(composite->GetChildAt(0)->key)));
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(shape->GetShapeType(), cases[i].autoShape);
        EXPECT_EQ(composite->GetChildAt(0)->y, static_cast<SHORT>(720 + 1200 * i));
        EXPECT_NE(loaded->GetObjectByKey(static_cast<int>(shape->GetLineKey())), nullptr);
    }
}

TEST_F(PresConvertTest, FirstFillOfASlideIsItsOwnAndLaterBackgroundFillsShareIt) {
    // The lambda refers to this one pair in its conversions, which makes them count as entries of
    // one slide.
    BYTE done = 0;
    int first = -1;
    PresentationImporter importer;
    auto convert = [&](LONG fillKind, DWORD color) {
        PresEntry e;
        ImportedShape s = presBox(0, 0, 10, 10);
        // The colour is set through the solid fill and the kind is then replaced, so a background
        // fill carries a colour that its record does not need.
        s.fill = presSolidFill(color);
        s.fill.kind = fillKind;
        e.Add(s);
        auto* composite = Find<CPDCompositeObject>(
            importer.Engine().ConvertImportedShape(e.Make(), &m_doc, &done, &first, false, 1, 0));
        return composite ? static_cast<CPDShape*>(composite->GetChildAt(0)->object)->GetFillKey() : 0u;
    };
    // A background fill first still makes a fill of its own.
    const DWORD own = convert(kImportedFillBackground, 0);
    ASSERT_NE(own, kPDShapeNoKey);
    EXPECT_EQ(static_cast<DWORD>(first), own);
    // Kind 0 is also what a fill with nothing to fill with gets in the fill test above.
    EXPECT_EQ(Find<CPDFillFormat>(static_cast<int>(own))->GetRecord()[0], 0);
    // A solid fill in between makes a key of its own and does not replace the remembered first
    // one, which the later background fills still get.
    const DWORD solid = convert(kImportedFillSolid, 0x00FF00);
    EXPECT_NE(solid, own);
    EXPECT_EQ(convert(kImportedFillBackground, 0), own);
    EXPECT_EQ(convert(kImportedFillBackground, 0), own);
    EXPECT_EQ(static_cast<DWORD>(first), own);
}

TEST_F(PresConvertTest, TransparentFillsMarkTheGroupAndUnknownKindsMakeNothing) {
    BYTE done = 0;
    int first = -1;
    PresentationImporter importer;
    PresEntry e;
    // The group is a box without fill, one with a half transparent fill, and one marked as having
    // lost a transparent fill while it was read.
    e.Add(presBox(0, 0, 10, 10));
    ImportedShape clear = presBox(10, 0, 10, 10);
    clear.fill = presSolidFill(0x00FF00, 0.5f);
    e.Add(clear);
    ImportedShape dropped = presBox(20, 0, 10, 10);
    dropped.droppedFillTransparent = 1;
    e.Add(dropped);
    auto* composite = Find<CPDCompositeObject>(
        importer.Engine().ConvertImportedShape(e.Make(), &m_doc, &done, &first, true, 4, 0));
    ASSERT_NE(composite, nullptr);
    EXPECT_EQ(composite->GetPlacement()->flags, 0x20);
    EXPECT_EQ(composite->GetChildCount(), 3);
    EXPECT_EQ(composite->GetStoredChildCount(), 3);
    EXPECT_EQ(composite->GetChildAt(2)->x, 400);
    // An opaque group is drawn only where a frame changes, whatever kind its entry gives.
    PresEntry opaque;
    opaque.Add(presBox(0, 0, 10, 10));
    opaque.Make();
    // Set after Make, which leaves the kind alone. The entry asks for bit 0x20, yet 0x21 comes out
    // as 0x01, because the shapes decide that bit: without a transparent fill it is cleared.
    opaque.entry.kind = 0x21;
    auto* plain = Find<CPDCompositeObject>(
        importer.Engine().ConvertImportedShape(&opaque.entry, &m_doc, &done, &first, true, 4, 0));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->NeedsFullRedraw());
    EXPECT_EQ(plain->GetPlacement()->flags, 0x01);
    EXPECT_TRUE(composite->NeedsFullRedraw());

    PresEntry odd;
    odd.Add(presBox(0, 0, 10, 10));
    ImportedShape strange = presBox(0, 0, 10, 10);
    // One shape of an unknown kind voids the whole entry, the good box before it included: the key
    // is 0 and the number of composites stays the same.
    strange.importKind = 77;
    odd.Add(strange);
    const int before = CountOfType(kPDTypeComposite);
    EXPECT_EQ(importer.Engine().ConvertImportedShape(odd.Make(), &m_doc, &done, &first, false, 1, 0), 0);
    EXPECT_EQ(CountOfType(kPDTypeComposite), before);

    PresEntry empty;
    ImportedShape missing = presBox(0, 0, 10, 10);
    empty.Add(missing);
    empty.Make();
    // A shape without its content record is treated like an unknown kind, and the entry comes to
    // nothing.
    empty.contents[0] = nullptr;
    EXPECT_EQ(importer.Engine().ConvertImportedShape(&empty.entry, &m_doc, &done, &first, false, 1, 0), 0);
    EXPECT_EQ(CountOfType(kPDTypeComposite), before);
    EXPECT_EQ(importer.Engine().ConvertImportedShape(nullptr, &m_doc, &done, &first, false, 1, 0), 0);
}

// The application's answer whether the viewer runs online.
struct PresOnlineHost final : IPDImportHost {
    // The one answer that the tests vary; the other two functions reply the same each time.
    bool online = false;
    bool IsImporting() override { return false; }
    void ReportLoadError(const char*) override {}
    bool IsOnlineMode() override { return online; }
};

TEST_F(PresConvertTest, RichMediaNodesTakeTheirPlaceAndTheFileTheirSiteNames) {
    const std::string path = ::testing::TempDir() + "/pres_convert_media.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("media", f);
    std::fclose(f);
    auto* node = new CPDNodeKVF();
    KVFValue named = PDMakeKVFText(path.c_str());
    // Property 5 is where the conversion finds the path of the media file.
    ASSERT_EQ(node->GetInfo().m_properties.Set(5, &named), 1);
    PDFreeKVFValue(&named);
    ImportedOwnObject record{1, node};
    PresEntry e;
    ImportedShape media = presBox(10, 20, 30, 40);
    media.importKind = 33;
    e.Add(media);
    e.Make();
    // Replaces the geometry that Make put there, since this import kind expects a record holding a
    // node.
    e.contents[0] = &record;
    BYTE done = 0;
    int first = -1;
    PresentationImporter importer;
    // Cleared first, so that bit 0 found set below has to come from the conversion.
    m_doc.GetFileHeader()->m_flags = 0;
    // The node is no shape: the entry makes no composite, the node stands on the page alone.
    EXPECT_EQ(importer.Engine().ConvertImportedShape(&e.entry, &m_doc, &done, &first, false, 1, 0), 0);
    // The page holds the node now, and the record lets go of it, so that the node has one owner.
    EXPECT_EQ(record.node, nullptr);
    ASSERT_NE(node->GetKey(), 0u);
    EXPECT_EQ(m_page->GetObjectByKey(static_cast<int>(node->GetKey())), node);
    EXPECT_EQ(node->GetType(), 95);
    const RECT& r = node->GetInfo().m_rect;
    // The node's rectangle runs downwards into negative values: the top at 20 points is -400, and
    // the bottom at 20 + 40 points is -1200. The right edge is 10 + 30 points, 800 twips.
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, -400);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, -1200);
    EXPECT_EQ(m_doc.GetFileHeader()->m_flags & 1, 1u);
    auto* file = dynamic_cast<CPDEmbeddedFile*>(m_page->GetObjectByKey(static_cast<int>(node->GetFileObjectKey())));
    ASSERT_NE(file, nullptr);
    // The five bytes of the word written above, so the file's content has been taken into the
    // document.
    EXPECT_EQ(file->GetStoredSize(), 5u);

    // Online, and for web pages, the file stays where it is.
    for (bool online : {true, false}) {
        auto* kept = new CPDNodeKVF();
        KVFValue again = PDMakeKVFText(path.c_str());
        kept->GetInfo().m_properties.Set(5, &again);
        PDFreeKVFValue(&again);
        if (!online) kept->SetTypeName("OrvaneWeb");
        ImportedOwnObject keptRecord{1, kept};
        e.contents[0] = &keptRecord;
        PresOnlineHost host;
        host.online = online;
        // The host is global and this one lives for a single round, so the former host has to be
        // put back before the round ends.
        IPDImportHost* before = PDGetImportHost();
        PDSetImportHost(&host);
        importer.Engine().ConvertImportedShape(&e.entry, &m_doc, &done, &first, false, 1, 0);
        PDSetImportHost(before);
        EXPECT_EQ(keptRecord.node, nullptr);
        // All ones stand for no file object.
        EXPECT_EQ(kept->GetFileObjectKey(), 0xFFFFFFFFu) << online;
    }
}

TEST_F(PresConvertTest, SlideSettingsSizeThePageAndSetItsTransition) {
    ImportedSlide slide{};
    // Page sizes are rounded, where angles are cut: 720.03 points are 14400.6 twips and give
    // 14401.
    slide.width = 720.03f;
    slide.height = 540.0f;
    // The advance time of -2.5 seconds is stored without its sign as 2500 milliseconds, and the
    // effect 0x12345 is cut to its low 16 bits, 0x2345.
    slide.transition = {1, 1, 1, 0, -2.5f, 2, 0x12345};
    PresentationImporter importer;
    ASSERT_TRUE(importer.Engine().ApplySlideSettings(&slide, &m_doc, m_page));
    EXPECT_EQ(m_page->GetHeader()->GetWidth(), 14401);
    EXPECT_EQ(m_page->GetHeader()->GetHeight(), 10800);
    const PDTransitionInfo* t = m_page->GetTransition();
    EXPECT_EQ(t->flags, 0x13);
    EXPECT_EQ(t->advance, 2500u);
    EXPECT_EQ(t->speed, 2);
    EXPECT_EQ(t->effect, 0x2345);
    EXPECT_EQ(t->soundFlag, 0);
    EXPECT_EQ(t->soundRef, 0xFFFFFFFFu);
    EXPECT_FALSE(importer.Engine().ApplySlideSettings(nullptr, &m_doc, m_page));
}

TEST(PresConvertOle, EmbeddedObjectsAreReadByName) {
    std::unique_ptr<OfficeScriptObject, PresScriptReleaser> shape(OfficeScriptObject::Create());
    std::unique_ptr<OfficeScriptObject, PresScriptReleaser> ole(OfficeScriptObject::Create());
    std::unique_ptr<OfficeScriptObject, PresScriptReleaser> object(OfficeScriptObject::Create());
    shape->SetObject("OLEFormat", ole.get());
    ole->SetText("ProgID", u"Excel.Sheet.8");
    ole->SetObject("Object", object.get());
    // The getter hands over a reference, which this pointer releases, while ole keeps the
    // reference it was created with.
    std::unique_ptr<IDispatch, PresScriptReleaser> format(GetShapeOLEFormat(shape.get()));
    ASSERT_EQ(format.get(), ole.get());
    VARIANT id;
    ASSERT_EQ(GetOLEFormatProgID(format.get(), &id), 1);
    EXPECT_EQ(id.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(id.bstrVal), u"Excel.Sheet.8");
    // Frees the text, and has to come before id is passed to the getter again.
    VariantClear(&id);
    std::unique_ptr<IDispatch, PresScriptReleaser> inner(GetOLEFormatObject(format.get()));
    EXPECT_EQ(inner.get(), object.get());
    // A shape without the member, and a format whose ProgID is no text.
    EXPECT_EQ(GetShapeOLEFormat(object.get()), nullptr);
    // Here the object plays the part of a format: a number as its ProgID is answered with 0, and
    // so is a null format.
    object->SetLong("ProgID", 3);
    EXPECT_EQ(GetOLEFormatProgID(object.get(), &id), 0);
    EXPECT_EQ(GetOLEFormatProgID(nullptr, &id), 0);
}

TEST(PresConvertList, ClearingFreesEveryItem) {
    // The items come from PDAlloc because the clearing frees them. A null item in the list and a
    // null list are both accepted.
    std::vector<void*> list = {PDAlloc(8), PDAlloc(16), nullptr};
    ClearImportedList(&list);
    EXPECT_TRUE(list.empty());
    ClearImportedList(nullptr);
}

// The viewer's side of components, as far as the import asks it: whether an embedded object's
// properties could be read into a node.
struct PresOwnEnvironment final : IPDKVFEnvironment {
    // Decides whether reading the properties succeeds. The fields after it record what the
    // importer passed in; the object is kept without a reference and is just compared by address.
    bool answer = false;
    int calls = 0;
    bool older = false;
    IDispatch* object = nullptr;
    int GetSizeLimit() override { return -1; }
    bool IsRegistered(const std::string&) override { return false; }
    bool ActivateComponent(CPDNodeKVF&) override { return false; }
    void DeactivateComponent(CPDNodeKVF&) override {}
    bool ReadOleObjectProps(CPDNodeKVF& node, IDispatch* o, bool olderKind) override {
        ++calls;
        older = olderKind;
        object = o;
        // The type name is set on success alone, and the test knows the node by it later.
        if (answer) node.SetTypeName("OrvaneTest");
        return answer;
    }
};

// The viewer's own embedded objects: read into a rich-media node that takes its place on the
// page when the viewer reads the object's properties; otherwise drawn as the program's picture
// of the object, its record then a picture's.
TEST_F(PresConvertTest, OwnEmbeddedObjectsBecomeRichMediaNodesOrTheProgramsPicture) {
    // The older flag goes by the program id. In the third row the viewer refuses the object and in
    // the fourth there is no object to ask about; both end as kind 32, a picture.
    const struct {
        const char16_t* progId;
        bool withObject;
        bool answer;
        LONG kind;  // as read
        bool older;
    } cases[] = {
        {u"OrvaneObj.OrvaneObj.1", true, true, 33, true},
        {u"OrvaneKVFObject.OrvaneKVFObject.1", true, true, 35, false},
        {u"OrvaneKVFObject.OrvaneKVFObject.1", true, false, 32, false},
        {u"OrvaneObj.OrvaneObj.1", false, true, 32, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.withObject << c.answer);
        OfficeScriptObject* shape = OfficeScriptObject::Create();
        shape->SetLong("Type", 7);
        shape->SetLong("Visible", -1);
        shape->SetFloat("Left", 10);
        shape->SetFloat("Top", 20);
        shape->SetFloat("Width", 30);
        shape->SetFloat("Height", 40);
        shape->SetLong("ZOrderPosition", 1);
        shape->SetLong("HasTextFrame", 0);
        OfficeScriptObject* format = OfficeScriptObject::Create();
        format->SetText("ProgID", c.progId);
        OfficeScriptObject* object = OfficeScriptObject::Create();
        // The object is created in every case, so the release at the end is the same, but it is
        // attached to the format just for the rows that have one.
        if (c.withObject) format->SetObject("Object", object);
        shape->SetObject("OLEFormat", format);
        // The program's picture of the object, when it is read as one.
        shape->SetLong("Copy", 0);
        PresClipboardCopy copy;
        copy.picture = TestWmf().Rec(0x041B, {40, 30, 0, 0}).Finish();
        // The hook gets the address of a local, so it is taken off again below, before the copy
        // goes out of scope.
        shape->SetHook(PresClipboardCopy::Hook, &copy);
        PresOwnEnvironment environment;
        environment.answer = c.answer;
        IPDKVFEnvironment* before = PDGetKVFEnvironment();
        PDSetKVFEnvironment(&environment);
        {
            // The block ends the importer's life before the environment is put back and the
            // scripted objects are released.
            PresentationImporter importer;
            CPPTImporter& engine = importer.Engine();
            // Set by hand, because this test starts no presentation program that could report its
            // version.
            engine.Automation().SetInstalledVersion(12);
            ImportedShapeEntry* entry = engine.ImportShape(shape, nullptr, nullptr, &m_doc, false, 0, 0);
            ASSERT_NE(entry, nullptr);
            ASSERT_EQ(entry->itemCount, 1);
            ASSERT_NE(entry->shapes[0], nullptr);
            ASSERT_NE(entry->contents[0], nullptr);
            EXPECT_EQ(entry->shapes[0]->importKind, c.kind);
            // Without an object in the format the viewer is not asked at all, so the older flag
            // and the object are compared just for the other rows.
            EXPECT_EQ(environment.calls, c.withObject ? 1 : 0);
            if (c.withObject) {
                EXPECT_EQ(environment.older, c.older);
                EXPECT_EQ(environment.object, static_cast<IDispatch*>(object));
            }
            BYTE done = 0;
            int first = -1;
            if (c.kind == 33 || c.kind == 35) {
                // The cast rests on importKind: 33 and 35 have a record that holds a node, whereas
                // for 32 the same place holds a picture's record.
                auto* own = static_cast<ImportedOwnObject*>(entry->contents[0]);
                EXPECT_EQ(own->propsRead, 1);
                auto* node = static_cast<CPDNodeKVF*>(own->node);
                ASSERT_NE(node, nullptr);
                EXPECT_EQ(node->GetTypeName(), "OrvaneTest");
                // The node is no shape: it stands on the page alone, where the shape stood.
                EXPECT_EQ(engine.ConvertImportedShape(entry, &m_doc, &done, &first, false, 1, 0), 0);
                EXPECT_EQ(own->node, nullptr);
                EXPECT_EQ(m_page->GetObjectByKey(static_cast<int>(node->GetKey())), node);
                EXPECT_EQ(node->GetInfo().m_rect.left, 200);
                EXPECT_EQ(node->GetInfo().m_rect.top, -400);
            } else {
                // A picture record: no node read as one, and converted as a picture.
                EXPECT_EQ(*static_cast<const LONG*>(entry->contents[0]), 0);
                // The picture came through a single copy, which the hook on the scripted shape
                // counts.
                EXPECT_EQ(copy.copies, 1);
                engine.ConvertImportedShape(entry, &m_doc, &done, &first, false, 1, 0);
            }
            // The entry came from the engine, so it is cleared through the engine, while the
            // importer and the document still live.
            engine.ClearShapeEntry();
        }
        PDSetKVFEnvironment(before);
        shape->SetHook(nullptr, nullptr);
        for (OfficeScriptObject* o : {object, format, shape}) o->Release();
    }
}

}  // namespace
