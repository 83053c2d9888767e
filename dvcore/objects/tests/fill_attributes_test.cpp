/*
 * Checks how raw fill records are turned into the slots, stops and picture of a PDFillAttr.
 * Records numbered byte by byte let an expected slot value tell which offset it was read from.
 * Later tests go through CPDFillFormat, which adds gradient stops and keeps an animation start,
 * and through a document page, where a stored picture is found by its key and unpacked.
 * Descriptions are often reused between builds, so the tests also show that a build clears what
 * the previous one left.
 */
#include "fill_attributes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "../../document/tests/document_fixture.h"
#include "fill_engine.h"
#include "image.h"
#include "memory.h"
#include "../../document/page.h"
#include "page_resources.h"

namespace {

// A record whose byte i holds i + 1, so that every slot shows where it came from.
std::vector<BYTE> Numbered(BYTE kind) {
    // Byte 0 gives way to the kind; all others keep their number. An expected 13 therefore means
    // offset 12, and the four bytes at offset 16 read as 0x14131211 on a little-endian machine.
    std::vector<BYTE> record(kPDFillRecordSize);
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = BYTE(i + 1);
    record[0] = kind;
    return record;
}

// Copied with memcpy, since the offset need not be aligned for a 32-bit read.
uint32_t U32(const std::vector<BYTE>& r, size_t at) {
    uint32_t v;
    std::memcpy(&v, &r[at], 4);
    return v;
}

TEST(FillAttr, SlotTablePerKind) {
    struct Case {
        BYTE kind;
        BYTE byte4;  // for kind 3 the colour type
        std::map<int, uint32_t> slots;   // every other slot must be 0
        std::map<int, float> fractions;  // float slots
    };
    // Used just for the 32-bit values at offsets 12 and up, which are the same for every kind.
    const auto r = Numbered(0);
    // Expected values are one more than their offset: in kind 1, RGB(5, 6, 7) comes from bytes 4
    // to 6, and 0.08 is the 8 in byte 7 taken as hundredths. Kind 7 gets 0xF0 in byte 4 to show
    // sign extension to -16.
    const Case cases[] = {
        {1, 5, {{3, RGB(5, 6, 7)}}, {{4, 0.08f}}},
        {2, 5, {{1, 5}, {2, RGB(6, 7, 8)}, {3, RGB(9, 10, 11)}}, {}},
        {3, 1, {{1, 1}, {2, 6}, {3, 7}, {6, RGB(8, 9, 10)}}, {{7, 0.11f}}},
        {3, 2, {{1, 2}, {2, 6}, {3, 7}, {6, RGB(8, 9, 10)}, {9, RGB(11, 12, 13)}}, {}},
        {3, 3, {{1, 3}, {2, 6}, {3, 7}, {4, 8}}, {}},
        {7, 0xF0, {{1, uint32_t(-16)}, {2, RGB(6, 7, 8)}, {3, RGB(9, 10, 11)}, {4, 12}, {5, U32(r, 16)}, {6, U32(r, 20)}}, {}},
        {9, 5, {{1, 5}, {2, 6}, {3, 7}, {4, 8}, {7, RGB(9, 10, 11)}, {11, RGB(12, 13, 14)}, {14, U32(r, 20)},
                {15, U32(r, 24)}, {16, U32(r, 28)}, {17, U32(r, 32)}, {18, 17}},
         {{12, 0.15f}, {13, 0.16f}}},
        {11, 5, {{1, 5}, {2, RGB(6, 7, 8)}, {3, RGB(9, 10, 11)}, {5, 13}}, {{4, 0.12f}}},
        // The picture kinds keep their picture beside the slots.
        {4, 5, {}, {}},
        {6, 5, {}, {}},
        {10, 5, {{14, RGB(9, 10, 11)}, {16, 13}}, {{15, 0.12f}}},
        {12, 5, {{1, 5}, {12, 13}, {15, RGB(16, 17, 18)}, {17, 20}, {18, 21}, {19, U32(r, 24)}, {20, U32(r, 28)},
                 {21, U32(r, 32)}, {22, U32(r, 36)}, {23, 41}, {24, U32(r, 44)}, {25, 49}},
         {{13, 0.14f}, {14, 0.15f}, {16, 0.19f}}},
        // Gradient shape 6: the long form, with slots 7/8 and 11/12 crosswise.
        {13, 5, {{1, 5}, {2, 6}, {3, 7}, {4, 8}, {5, 9}, {6, U32(r, 12)}, {7, U32(r, 20)}, {8, U32(r, 16)},
                 {9, U32(r, 24)}, {10, U32(r, 28)}, {11, U32(r, 36)}, {12, U32(r, 32)}, {13, U32(r, 40)}, {14, 45},
                 {15, 49 | 50 << 8}}, {}},
        // Form 24 and extension 31: neither of the special layouts.
        {14, 5, {{1, 5}, {2, 6}, {13, RGB(13, 14, 15)}, {14, 16 | 17 << 8 | 18 << 16}, {15, 19}, {16, 20}, {17, 21},
                 {18, 22}, {19, 23}, {20, 24}, {21, U32(r, 24)}, {22, 29}, {23, 30}, {25, 31}, {28, U32(r, 40)},
                 {29, U32(r, 44)}}, {}},
    };
    for (const Case& c : cases) {
        auto record = Numbered(c.kind);
        // Byte 4 selects the layout within kind 3: the same record gives a fraction, a second
        // colour or a plain byte depending on it.
        record[4] = c.byte4;
        PDFillAttr fill;
        // The builder returns the description it was given, which lets later tests chain Kind()
        // onto the call.
        ASSERT_EQ(BuildFillAttrFromRecord(&fill, record.data(), record.size()), &fill);
        EXPECT_EQ(fill.Kind(), c.kind);
        // Slot 0 is the kind, checked above. The rest are walked in full, so a value written to a
        // slot that the table does not list fails as well.
        for (int i = 1; i < 30; ++i) {
            if (c.fractions.count(i))
                EXPECT_FLOAT_EQ(fill.Float(i), c.fractions.at(i)) << int(c.kind) << " slot " << i;
            else
                EXPECT_EQ(fill.slots[size_t(i)], c.slots.count(i) ? c.slots.at(i) : 0u) << int(c.kind) << " slot " << i;
        }
    }
}

TEST(FillAttr, LayoutsChosenInsideTheRecord) {
    PDFillAttr fill;
    // A gradient of shape 17 takes slot 11 from a byte and leaves 12 to 14 empty.
    auto gradient = Numbered(13);
    // Byte 5 is the gradient's shape. For shape 17, slot 11 is the single byte at offset 32, hence
    // 33.
    gradient[5] = 17;
    BuildFillAttrFromRecord(&fill, gradient.data(), gradient.size());
    EXPECT_EQ(fill.slots[11], 33u);
    // The OR of the three is zero only if each of them is.
    EXPECT_EQ(fill.slots[12] | fill.slots[13] | fill.slots[14], 0u);

    // Form 1 spreads four bytes over slots 21 to 24; extension 4 carries two colours.
    auto image = Numbered(14);
    // Byte 23 selects the form and byte 30 the extension. Here slots 21 to 24 come from bytes 24
    // to 27, and the two colours from bytes 32 to 37.
    image[23] = 1;
    image[30] = 4;
    BuildFillAttrFromRecord(&fill, image.data(), image.size());
    EXPECT_EQ((std::vector<uint32_t>{fill.slots[21], fill.slots[22], fill.slots[23], fill.slots[24]}),
              (std::vector<uint32_t>{25, 26, 27, 28}));
    EXPECT_EQ(fill.slots[26], RGB(33, 34, 35));
    EXPECT_EQ(fill.slots[27], RGB(36, 37, 38));
    // Extension 3: a hundredth of the value at 32, as a float.
    image[30] = 3;
    // 250 hundredths become 2.5.
    const uint32_t scaled = 250;
    std::memcpy(&image[32], &scaled, 4);
    BuildFillAttrFromRecord(&fill, image.data(), image.size());
    EXPECT_FLOAT_EQ(fill.Float(26), 2.5f);
    // The build before this one put a colour in slot 27 of the same description, so the zero shows
    // that old slots are cleared.
    EXPECT_EQ(fill.slots[27], 0u);

    // Signed bytes of kind 12.
    auto picture = Numbered(12);
    // The slots are unsigned, so a signed byte has to be widened with its sign: 0xFE becomes
    // 0xFFFFFFFE, which reads back as -2, and 0x80 becomes -128.
    picture[20] = 0xFE;
    picture[48] = 0x80;
    BuildFillAttrFromRecord(&fill, picture.data(), picture.size());
    EXPECT_EQ(int32_t(fill.slots[18]), -2);
    EXPECT_EQ(int32_t(fill.slots[25]), -128);
}

TEST(FillAttr, FillFormatAddsStopsAndStampsTheAnimationStart) {
    CPDFillFormat format;
    auto record = Numbered(13);
    format.SetRecord(record.data());
    // Five bytes per stop: red, green, blue, transparency in percent and position. The first is
    // half transparent at 0, the second fully transparent at 255.
    const BYTE stops[] = {10, 20, 30, 50, 0, 40, 50, 60, 100, 255};
    format.SetStops(stops, 2);
    PDFillAttr fill;
    BuildFillAttr(&fill, &format, static_cast<CPDDocument*>(nullptr));
    ASSERT_EQ(fill.stops.size(), 2u);
    // The numbered record's own bytes at 48 and 49 would give 49 + 50 * 256 = 12849, so the 2
    // reflects the stops handed over.
    EXPECT_EQ(fill.slots[15], 2u);
    EXPECT_EQ(fill.stops[0].colour, RGB(10, 20, 30));
    EXPECT_FLOAT_EQ(fill.stops[0].transparency, 0.5f);
    EXPECT_EQ(fill.stops[1].colour, RGB(40, 50, 60));
    EXPECT_FLOAT_EQ(fill.stops[1].transparency, 1.0f);
    EXPECT_EQ(fill.stops[1].position, 255u);

    // A stored count beyond the stops held is cut to them.
    BYTE* own = format.GetRecord();
    // The record now claims 65535 stops while two are held. Trusting the count would read far past
    // the stop data.
    own[kPDFillStopCount] = 0xFF;
    own[kPDFillStopCount + 1] = 0xFF;
    BuildFillAttr(&fill, &format, static_cast<CPDDocument*>(nullptr));
    EXPECT_EQ(fill.stops.size(), 2u);
    EXPECT_EQ(fill.slots[15], 2u);

    auto image = Numbered(14);
    // Zero at offset 40 stands for an animation that has not started yet.
    std::memset(&image[40], 0, 4);
    format.SetRecord(image.data());
    BuildFillAttr(&fill, &format, static_cast<CPDDocument*>(nullptr));
    const uint32_t start = fill.slots[28];
    // The start is written back into the format's own record, not just into the description. That
    // is why the second build returns the same start and the animation does not begin again with
    // each build.
    EXPECT_EQ(U32(std::vector<BYTE>(format.GetRecord(), format.GetRecord() + kPDFillRecordSize), 40), start);
    PDFillAttr again;
    BuildFillAttr(&again, &format, static_cast<CPDDocument*>(nullptr));
    EXPECT_EQ(again.slots[28], start);

    EXPECT_EQ(BuildFillAttr(&fill, nullptr, static_cast<CPDDocument*>(nullptr))->Kind(), kFillKindNone);
}

// The level changes the rule at 100. Below it the sampled codes pass and 9 does not; from 100 on,
// 48 to 51 pass, with 47 and 52 checked as the neighbours just outside.
TEST(FillAttr, DibPackingsByLevel) {
    for (int code : {0, 1, 8, 10, 48, 51, 200})
        EXPECT_TRUE(IsDibCompression(code, 99)) << code;
    EXPECT_FALSE(IsDibCompression(9, 0));
    for (int code : {48, 49, 50, 51})
        EXPECT_TRUE(IsDibCompression(code, 100)) << code;
    for (int code : {0, 9, 47, 52})
        EXPECT_FALSE(IsDibCompression(code, 120)) << code;
}

class PictureAttr : public ::testing::Test {
protected:
    // AddPicture stores into the current page, so the page has to be set up first.
    void SetUp() override { m_doc.ResetCurrentPage(); }
    // A 2 x 2 picture of 4 bits, its palette of 16 red-green-blue entries.
    int AddPicture(BYTE packing, const std::vector<BYTE>& data) {
        auto* dib = new CPDDibObject();
        PDDibHeader h;
        h.width = 2;
        h.height = 2;
        h.bitCount = 4;
        h.packing = packing;
        h.dataSize = DWORD(data.size());
        dib->SetHeader(h);
        // 16 entries of three bytes, each byte holding its own index: entry 0 is 0, 1, 2 and entry
        // 1 is 3, 4, 5, which makes a changed channel order visible.
        auto* palette = static_cast<BYTE*>(PDAlloc(48));
        for (int i = 0; i < 48; ++i)
            palette[i] = BYTE(i);
        auto* bits = static_cast<BYTE*>(PDAlloc(unsigned(data.size())));
        std::copy(data.begin(), data.end(), bits);
        dib->SetData(palette, 48, bits, DWORD(data.size()));
        dib->SetDocument(&m_doc);
        // The returned key is what the builders use to find the picture again.
        return m_doc.GetCurrentPage()->AddObject(dib, kPDKindResource, true);
    }
    // Declared before the document, which holds a pointer to it. Members are destroyed in reverse
    // order, so the document goes first.
    TestApp m_app;
    CPDDocument m_doc{&m_app};
};

TEST_F(PictureAttr, UnpackedIntoOnePackedDib) {
    // A row of two 4-bit pixels fills one byte and is padded to four, so two rows take 8 bytes.
    const std::vector<BYTE> rows = {0x12, 0, 0, 0, 0x34, 0, 0, 0};
    const int key = AddPicture(kPDPackingRaw, rows);
    PDPictureAttr picture;
    BuildPictureAttr(&picture, key, &m_doc);
    ASSERT_NE(picture.data, nullptr);
    EXPECT_EQ(picture.format, 0);
    EXPECT_EQ((std::vector<int32_t>{picture.width, picture.height, picture.bitCount}),
              (std::vector<int32_t>{2, 2, 4}));
    // A 40-byte header, 16 palette quads of 4 bytes and 8 bytes of rows make 112; the rows begin
    // at 104.
    ASSERT_EQ(picture.size, 40u + 64u + 8u);
    // The palette's red, green, blue become blue, green, red quads; the rows follow.
    EXPECT_EQ(std::vector<BYTE>(picture.data + 40, picture.data + 48), (std::vector<BYTE>{2, 1, 0, 0, 5, 4, 3, 0}));
    EXPECT_EQ(std::vector<BYTE>(picture.data + 104, picture.data + 112), rows);
    // A copy of the description keeps the data alive.
    PDFillAttr fill;
    fill.picture = picture;
    // Clears the first holder. The bytes must stay valid through the copy in the fill, because the
    // two share ownership of them.
    picture = PDPictureAttr{};
    EXPECT_EQ(fill.picture.data[104], 0x12);
}

TEST_F(PictureAttr, StoredBytesAndMissingPictures) {
    const std::vector<BYTE> stored = {1, 2, 3, 4, 5};
    // Packing 9 is no DIB packing, so the five bytes are passed on as stored, without header or
    // palette.
    const int key = AddPicture(9, stored);
    PDPictureAttr picture;
    BuildPictureAttr(&picture, key, &m_doc);
    EXPECT_EQ(picture.format, 2);
    ASSERT_EQ(picture.size, 5u);
    EXPECT_EQ(std::vector<BYTE>(picture.data, picture.data + 5), stored);
    // The extended builder reports the packing itself, 9, where the plain one reports 2 for the
    // same bytes.
    BuildPictureAttrEx(&picture, key, &m_doc);
    EXPECT_EQ(picture.format, 9);
    EXPECT_EQ(std::vector<BYTE>(picture.data, picture.data + 5), stored);

    // The description still holds the previous picture here, so a failed lookup has to clear it
    // and not merely return.
    for (int missing : {-1, key + 100}) {
        BuildPictureAttr(&picture, missing, &m_doc);
        EXPECT_EQ(picture.data, nullptr);
        EXPECT_EQ(picture.size, 0u);
    }
    // Rows too short for the picture are not unpacked.
    BuildPictureAttr(&picture, AddPicture(kPDPackingRaw, {1}), &m_doc);
    EXPECT_EQ(picture.data, nullptr);
}

TEST(FillAttr, NoneForMissingShortAndSilentKinds) {
    PDFillAttr fill;
    EXPECT_EQ(BuildFillAttrFromRecord(&fill, nullptr, 0)->Kind(), kFillKindNone);
    const auto shortRecord = Numbered(1);
    // Kind 1 is valid at full length, so it is the size of 55 that turns the result into none.
    EXPECT_EQ(BuildFillAttrFromRecord(&fill, shortRecord.data(), 55)->Kind(), kFillKindNone);
    for (BYTE kind : {0, 5, 8, 15, 255}) {
        const auto record = Numbered(kind);
        EXPECT_EQ(BuildFillAttrFromRecord(&fill, record.data(), record.size())->Kind(), kFillKindNone) << int(kind);
        // The record's bytes are all non-zero apart from the kind, so empty slots mean that
        // nothing was copied before the kind was rejected.
        for (int i = 1; i < 30; ++i)
            EXPECT_EQ(fill.slots[size_t(i)], 0u);
    }
}

}  // namespace
