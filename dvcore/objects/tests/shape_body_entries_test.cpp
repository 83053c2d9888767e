// The picture shape's entry draws the bitmap its record names, keyed or not, and nothing
// without one; a picture fill finds its bitmap; the text body's entry draws the
// paragraphs its keys name.
#include "shape_drawing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drawing_surface.h"
#include "fill_format.h"
#include "image.h"
#include "image_module.h"
#include "memory.h"
#include "page_resources.h"
#include "record_fields.h"
#include "text_body.h"
#include "text_frame.h"

namespace {

// Packs a pair as the entries take it, x or width in the low word. The casts through SHORT and
// WORD stop a negative low value from spreading its sign into the high word: Pack(-1, 2) is
// 0x0002FFFF.
DWORD Pack(int low, int high) { return DWORD(WORD(SHORT(low))) | (DWORD(WORD(SHORT(high))) << 16); }

constexpr DWORD kRed = 0xFF0000;
// Unlike a key that merely finds no object, this value makes the picture entry return 0.
constexpr DWORD kNoPicture = 0xFFFFFFFF;

// Puts bitmaps and fills on the working page and draws picture shapes naming them by key. A test
// adds its objects first, then calls Shown(), and only then draws, since the save and reload must
// include them.
class ShapeBodies : public ::testing::Test, public ShapePage {
protected:
    // An 8 x 2 bitmap, its left half red and its right half blue, stored as raw rows.
    DWORD AddRedBlue() {
        auto* dib = new CPDDibObject();
        PDDibHeader h;
        h.width = 8;
        h.height = 2;
        h.bitCount = 24;
        // Two rows of 8 * 3 = 24 bytes; 24 is already a multiple of four, so the rows need no
        // padding.
        h.dataSize = 2 * 24;
        dib->SetHeader(h);
        auto* bits = static_cast<BYTE*>(PDAlloc(h.dataSize));
        for (DWORD i = 0; i < h.dataSize; i += 3) {
            // The first 12 bytes of a row are its four left pixels. Both rows are alike, so the
            // order in which rows are stored does not affect the tests.
            const bool left = (i % 24) < 12;  // blue, green, red per pixel
            bits[i] = left ? 0 : 255;
            bits[i + 1] = 0;
            bits[i + 2] = left ? 255 : 0;
        }
        dib->SetData(nullptr, 0, bits, h.dataSize);
        return Add(dib);
    }
    // Pictures are looked up on the page the document shows: the working page, saved and
    // loaded again.
    CPDPage* Shown() {
        // These checks cannot be fatal ones, because the function returns a value; callers assert
        // on the returned page instead.
        EXPECT_TRUE(m_doc.SaveWorkingPage());
        CPDPage* page = m_doc.LoadPage(0, false);
        EXPECT_EQ(m_doc.GetCurrentPage(), page);
        return page;
    }
    // Draws into columns 10 to 49 and rows 10 to 29, so the bitmap's halves meet at column 30. The
    // record starts with the keyed colour as red, green and blue bytes, and bytes not set here
    // stay 0.
    int DrawPicture(DrawingSurface& surface, DWORD key, BYTE flags, COLORREF keyed) {
        CPDPictureShape shape;
        shape.SetDocument(&m_doc);
        BYTE record[kPDPictureRecordSize] = {GetRValue(keyed), GetGValue(keyed), GetBValue(keyed)};
        record[kPDPictureFlags] = flags;
        record[kPDPictureFirstLevel] = 50;
        record[kPDPictureSecondLevel] = 50;
        PDSetU32(record, kPDPictureKey, key);
        shape.SetPictureRecord(record);
        return PDShapeFacadeEntries().picture(surface.Dc(), &shape, Pack(10, 10), Pack(40, 20), nullptr, nullptr,
                                              nullptr, &m_doc, 0, 0, 0, 0, 0);
    }
};

}  // namespace

TEST_F(ShapeBodies, PictureShapeDrawsTheBitmapItsRecordNames) {
    const DWORD picture = AddRedBlue();
    const DWORD fill = AddSolidFill(0, 255, 0);
    ASSERT_NE(Shown(), nullptr);
    // Only the absent key gives result 0. A key that finds no object, or one of another kind,
    // still returns 1 but leaves the surface white. Flag 0x10 turns on keying, which lets the
    // white surface show where the bitmap is red.
    struct Case {
        const char* name;
        DWORD key;
        BYTE flags;
        COLORREF keyed;
        int result;
        DWORD left, right;
    } cases[] = {
        {"as it is", picture, 1, 0, 1, kRed, kBlue},
        {"red keyed out", picture, 0x11, RGB(255, 0, 0), 1, kWhite, kBlue},
        {"no picture", kNoPicture, 1, 0, 0, kWhite, kWhite},
        {"a key naming nothing", 0x4444, 1, 0, 1, kWhite, kWhite},
        {"a key naming a fill", fill, 1, 0, 1, kWhite, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh surface for each case, so a white pixel means that this case painted nothing
        // there.
        DrawingSurface surface(60, 40);
        EXPECT_EQ(DrawPicture(surface, c.key, c.flags, c.keyed), c.result);
        EXPECT_EQ(surface.At(15, 20), c.left);
        EXPECT_EQ(surface.At(45, 20), c.right);
        EXPECT_EQ(surface.At(5, 5), kWhite);
        // Each saved context state must have been restored, also on the paths that draw nothing.
        EXPECT_EQ(surface.SaveDepth(), 0);
    }
}

TEST_F(ShapeBodies, ANewerDocumentDrawsTheStoredPictureAloneWhateverItsPacking) {
    // Raw rows and JPEG bytes are kept as stored in documents of level 100 and above: GDI+
    // draws what it decodes, the rest is unpacked for the GDI painter. The fill stays out.
    m_doc.GetFileHeader()->m_level = 120;
    const DWORD raw = AddRedBlue();
    DWORD jpeg = kNoPicture;
    {
        char self[MAX_PATH] = {};
        const std::string exe(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
        // The codec is loaded from the directory of the test program; the + 1 keeps the trailing
        // slash.
        ASSERT_TRUE(PDLoadJpegModule(exe.substr(0, exe.rfind('/') + 1).c_str()));
        BYTE rows[16 * 8 * 3];
        // Here i counts pixels, not bytes, so the columns repeat every 16 and the first 8 of them
        // are red.
        for (int i = 0; i < 16 * 8; ++i) {
            const bool left = i % 16 < 8;
            rows[i * 3] = left ? 0 : 255;
            rows[i * 3 + 1] = 0;
            rows[i * 3 + 2] = left ? 255 : 0;
        }
        std::vector<uint8_t> bytes = PDJpegCompressDib(16, 8, 24, nullptr, rows, 95);
        if (!bytes.empty()) {
            auto* dib = new CPDDibObject();
            PDDibHeader h;
            h.width = 16;
            h.height = 8;
            h.bitCount = 24;
            h.packing = kPDPackingJpeg;
            // For packed data this is the length of the compressed stream, not of the rows it
            // decodes to.
            h.dataSize = DWORD(bytes.size());
            dib->SetHeader(h);
            auto* data = static_cast<BYTE*>(PDAlloc(h.dataSize));
            // The vector ends with this block, so the object is given a copy in memory from
            // PDAlloc.
            std::memcpy(data, bytes.data(), bytes.size());
            dib->SetData(nullptr, 0, data, h.dataSize);
            jpeg = Add(dib);
        }
    }
    // The key is still unset if compression returned no bytes, so the test stops here and not with
    // a confusing pixel mismatch.
    ASSERT_NE(jpeg, kNoPicture) << "the JPEG codec is there";
    const DWORD green = AddSolidFill(0, 255, 0);
    // Called only after both bitmaps and the fill were added, as the page is saved at this point.
    CPDPage* page = Shown();
    ASSERT_NE(page, nullptr);
    // JPEG is lossy, so each channel may differ by up to 24: 0xF00A05 passes for red, while white
    // does not.
    auto near = [](DWORD c, DWORD want) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((c >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > 24) {
                return false;
            }
        }
        return true;
    };
    struct Case {
        const char* name;
        DWORD key;
        BYTE flags;
        DWORD left;
    } cases[] = {
        {"raw", raw, 1, kRed},
        {"jpeg", jpeg, 1, kRed},
        // GDI+ keys out the colours near the key, as a decoded JPEG holds them.
        {"jpeg keyed", jpeg, 0x11, kWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD key = c.key;
        CPDPictureShape shape;
        shape.SetDocument(&m_doc);
        // The green fill is a probe: if it were painted, the keyed-out half would come out green
        // and not white, failing the last case.
        shape.SetFillKey(green);
        shape.GetFill(page);
        BYTE record[kPDPictureRecordSize] = {255, 0, 0};
        record[kPDPictureFlags] = c.flags;
        record[kPDPictureFirstLevel] = 50;
        record[kPDPictureSecondLevel] = 50;
        PDSetU32(record, kPDPictureKey, key);
        shape.SetPictureRecord(record);
        DrawingSurface surface(60, 40);
        EXPECT_EQ(PDShapeFacadeEntries().picture(surface.Dc(), &shape, Pack(10, 10), Pack(40, 20), shape.GetFill(page),
                                                 nullptr, nullptr, &m_doc, 0, 0, 0, 0, 0),
                  1);
        EXPECT_TRUE(near(surface.At(15, 20), c.left)) << std::hex << surface.At(15, 20);
        // Blue must survive in each case, which shows that keying on red leaves the other half
        // alone.
        EXPECT_TRUE(near(surface.At(45, 20), kBlue)) << std::hex << surface.At(45, 20);
        EXPECT_EQ(surface.At(5, 5), kWhite);
        EXPECT_EQ(surface.SaveDepth(), 0);
    }
}

TEST_F(ShapeBodies, PictureFillOfAnAutoshapeShowsItsBitmap) {
    const DWORD picture = AddRedBlue();
    auto* fill = new CPDFillFormat();
    BYTE record[kPDFillRecordSize] = {kPDFillPicture};
    // A picture fill holds the bitmap's key in four bytes from offset 4, behind the kind in byte
    // 0.
    PDSetU32(record, 4, picture);
    fill->SetRecord(record);
    const DWORD key = Add(fill);
    CPDPage* page = Shown();
    ASSERT_NE(page, nullptr);
    // The fill is fetched again by key from the reloaded page. The cast yields null both for a
    // missing object and for one of another class, so the assertion below covers both.
    auto* shown = dynamic_cast<CPDFillFormat*>(page->GetObjectByKey(int(key)));
    ASSERT_NE(shown, nullptr);
    DrawingSurface surface(60, 40);
    // Pack(30, 20) is the centre of the 40 x 20 frame at (10, 10). With no line passed, the pixels
    // checked can only come from the fill.
    EXPECT_EQ(DrawAutoShapeEntry(surface.Dc(), 1, 0, nullptr, 0, Pack(30, 20), Pack(10, 10), Pack(40, 20), 0, 0,
                                 shown, nullptr, nullptr, nullptr, &m_doc, nullptr),
              1);
    // The bitmap is stretched over the frame, so its red half covers columns 10 to 29.
    EXPECT_EQ(surface.At(15, 20), kRed);
    EXPECT_EQ(surface.At(45, 20), kBlue);
    EXPECT_EQ(surface.At(5, 5), kWhite);
}

TEST_F(ShapeBodies, TextBodyDrawsTheParagraphsItsKeysName) {
    auto* paragraph = new CPDTextFrame();
    CPDTextFrameInfo info;
    paragraph->SetFrameInfo(info);
    const DWORD frame = Add(paragraph);
    CPDTextBody body;
    body.SetDocument(&m_doc);
    BYTE record[kPDTextBodyRecordSize] = {};
    // The stored count matches the three keys set below, so the two unusable ones are really tried
    // and not cut off by the count.
    PDSetU16(record, kPDTextBodyCount, 3);
    body.SetRecord(record);
    // A paragraph, a key naming nothing and a key naming a fill.
    body.SetItemKeys({frame, 0x4444, AddSolidFill(0, 0, 0)});
    DrawingSurface surface(20, 20);
    EXPECT_EQ(PDShapeFacadeEntries().textBody(&body, surface.Dc(), m_page), 1);
    // Keys that do not lead to a paragraph are skipped without failing the call, so one frame
    // remains of three.
    ASSERT_EQ(body.GetFrames().size(), 1u);
    EXPECT_EQ(body.GetFrames()[0], paragraph);
    // Drawing also links the paragraph back to the body, which is why the links have to be undone
    // at the end.
    EXPECT_EQ(paragraph->GetOwnerBody(), &body);
    EXPECT_EQ(PDShapeFacadeEntries().textBody(nullptr, surface.Dc(), m_page), 0);
    // The body is a local and goes away before the paragraph, which was added to the page. Both
    // directions of the link are cut first, so neither is left pointing at a destroyed object.
    body.UnbindFrame(paragraph);
    paragraph->ForgetBody();
}
