// Simple page objects and page resources: every type round-trips in both record forms,
// the record-length widths, resource comparisons, region thinning and hostile records.
#include "simple_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "memory.h"
#include "record_test_support.h"
#include "text_object.h"

namespace {

// Writes through the caller's array, always in the order red, green, blue.
void Color(BYTE out[3], BYTE r, BYTE g, BYTE b) {
    out[0] = r;
    out[1] = g;
    out[2] = b;
}

// The points follow a formula, so a test can work out any of them: point 11 is at x = 11 * 131 -
// 5000 and y = 121. Zero points is a valid request and gives a path with empty lists.
std::unique_ptr<CPDObject> MakePath(int points) {
    auto path = std::make_unique<CPDPathObject>();
    PDPathRecord r;
    r.operation = 11;
    r.modes = 0x31;
    Color(r.background, 1, 2, 3);
    Color(r.text, 0, 0, 0);
    r.mix = 13;
    r.penKey = 0x11;
    r.brushKey = 0xFE00FF00;
    // SetPoints takes no count, so the record with the point count has to be set before it.
    r.pointCount = static_cast<WORD>(points);
    path->SetRecord(r);
    std::vector<POINT> p;
    std::vector<BYTE> t;
    for (int i = 0; i < points; ++i) {
        p.push_back({i * 131 - 5000, (i * i) % 977});
        t.push_back(i == 0 ? kPDPointMoveTo : kPDPointLineTo);
    }
    // Both vectors die when this function returns, so the path must hold its own copy of the
    // points.
    path->SetPoints(t.data(), p.data(), false);
    return path;
}

std::unique_ptr<CPDObject> MakePatBlt() {
    auto o = std::make_unique<CPDPatBltObject>();
    PDPatBltRecord r;
    // A negative position, a height of zero and a brush key with its top bit set show whether
    // signs and all 32 bits survive.
    r.left = -3;
    r.top = 400;
    r.width = 120;
    r.height = 0;
    Color(r.background, 255, 255, 255);
    Color(r.text, 9, 8, 7);
    r.rop = 0xF0;
    r.brushKey = 0x80040001;
    o->SetRecord(r);
    return o;
}

// The raster operation decides whether the brush key is stored: 0xF0 uses the pattern and 0xCC
// does not. The key is set to 0x23 either way, so its absence after reading proves that the writer
// left it out.
std::unique_ptr<CPDObject> MakeBitmap(BYTE rop) {
    auto o = std::make_unique<CPDBitmapObject>();
    PDBitmapRecord r;
    r.coords = {10, -20, 300, 200, 0, 1, 64, 48};
    Color(r.background, 4, 5, 6);
    Color(r.text, 255, 0, 0);
    r.rop = rop;
    r.dibKey = 0x22;
    r.brushKey = 0x23;
    o->SetRecord(r);
    return o;
}

std::unique_ptr<CPDObject> MakeRegionFill() {
    auto o = std::make_unique<CPDRegionFillObject>();
    PDRegionFillRecord r;
    // Neighbouring fields get different values, so two fields read in the wrong order would not
    // compare equal.
    r.operation = 1;
    r.frameWidth = 2;
    r.frameHeight = 3;
    Color(r.background, 10, 20, 30);
    Color(r.text, 40, 50, 60);
    r.mix = 7;
    r.brushKey = 0x33;
    r.regionKey = 0x34;
    o->SetRecord(r);
    return o;
}

std::unique_ptr<CPDObject> MakeClip() {
    auto o = std::make_unique<CPDClipObject>();
    o->SetRecord(3, 0x35);
    return o;
}

std::unique_ptr<CPDObject> MakeAlpha() {
    auto o = std::make_unique<CPDAlphaBitmapObject>();
    PDAlphaBitmapRecord r;
    // Eight different coordinates show any swapped pair.
    r.coords = {1, 2, 3, 4, 5, 6, 7, 8};
    r.blend = 0x01800000;
    r.dibKey = 0x36;
    r.brushKey = kPDNoKey;
    o->SetRecord(r);
    return o;
}

// A dash count above zero also switches the style from 2 to 7. The count is kept in one byte, so
// at most 255 dashes can be asked for.
std::unique_ptr<CPDObject> MakePen(int dashes) {
    auto o = std::make_unique<CPDPenObject>();
    PDPenRecord r;
    r.style = dashes ? 7 : 2;
    r.width = -4;
    Color(r.color, 1, 100, 200);
    r.capJoin = 0x21;
    r.dashCount = static_cast<BYTE>(dashes);
    o->SetRecord(r);
    if (dashes) {
        // The array comes from PDAlloc because the pen takes it over; it is not freed here.
        auto* d = static_cast<DWORD*>(PDAlloc(static_cast<unsigned>(dashes) * 4));
        for (int i = 0; i < dashes; ++i) {
            // Gives 1, -3, 3, -3 and so on. The negative entries are held as DWORD and have to
            // come back with the same bits.
            d[i] = static_cast<DWORD>(i % 2 ? -3 : i + 1);
        }
        // The length is in bytes: 4 dashes make 16.
        o->SetStyleArray(d, static_cast<DWORD>(dashes) * 4);
    }
    return o;
}

// Only the fields that belong to the given style are filled; the others keep their defaults, so a
// field stored for the wrong style would change the record.
std::unique_ptr<CPDObject> MakeBrush(BYTE style) {
    auto o = std::make_unique<CPDBrushObject>();
    PDBrushRecord r;
    r.style = style;
    Color(r.color, 7, 7, 9);
    r.hatch = 3;
    if (style == kPDBrushHatched) {
        Color(r.hatchBytes, 0xA, 0xB, 0xC);
    } else if (style == kPDBrushDibPattern || style == kPDBrushValue) {
        r.value = 0x00120034;
    }
    o->SetRecord(r);
    // Set on every brush, though it takes no part in IsEqual, as the comparison test shows.
    o->SetPatternByte(0x5A);
    return o;
}

std::unique_ptr<CPDObject> MakeDib(int bits, DWORD dataSize) {
    auto o = std::make_unique<CPDDibObject>();
    PDDibHeader h;
    h.width = 4;
    h.height = 2;
    h.bitCount = static_cast<BYTE>(bits);
    h.packing = 0;
    h.dataSize = dataSize;
    o->SetHeader(h);
    // Up to 8 bits per pixel there is a palette of three bytes per colour: 8 bits give 256 * 3 =
    // 768 bytes. A 24-bit bitmap has none and passes a null palette of length 0.
    DWORD paletteBytes = bits <= 8 ? (1u << bits) * 3 : 0;
    BYTE* palette = paletteBytes ? static_cast<BYTE*>(PDAlloc(paletteBytes)) : nullptr;
    for (DWORD i = 0; i < paletteBytes; ++i) {
        palette[i] = static_cast<BYTE>(i * 5);
    }
    auto* data = static_cast<BYTE*>(PDAlloc(dataSize));
    for (DWORD i = 0; i < dataSize; ++i) {
        data[i] = static_cast<BYTE>(i * 3 + 1);
    }
    // Both buffers pass to the object here and must not be freed by the caller.
    o->SetData(palette, paletteBytes, data, dataSize);
    return o;
}

std::unique_ptr<CPDObject> MakeRegion(int count) {
    auto o = std::make_unique<CPDRegionDataObject>();
    // A RECT takes 16 bytes in memory, and SetRects wants the length in bytes while SetCount wants
    // the number of rectangles.
    auto* rects = static_cast<RECT*>(PDAlloc(static_cast<unsigned>(count) * 16));
    for (int i = 0; i < count; ++i) {
        // The sides stay within 16 bits for every count used here, with some of them negative.
        rects[i] = RECT{i, -i, i + 10, 32000 - i};
    }
    o->SetRects(rects, static_cast<DWORD>(count) * 16);
    o->SetCount(static_cast<WORD>(count));
    return o;
}

std::unique_ptr<CPDObject> MakeFormat() {
    auto o = std::make_unique<CPDTextFormatObject>();
    PDTextFormatRecord r{1, 2, -24, 177, 4, 11, 6, 7, 700, 0x0D, 900, 0x40, 0x41};
    o->SetRecord(r);
    // The trailing value lies outside the record and is set on its own; the early form does not
    // store it.
    o->SetTrailingValue(0x99);
    return o;
}

// The count is in characters, not bytes. The wide text runs through the 27 code units from 0x05D0,
// which do not fit into one byte, so a narrowing on the way would be noticed.
std::unique_ptr<CPDObject> MakeString(bool wide, int count) {
    auto o = std::make_unique<CPDStringObject>();
    std::vector<WCHAR> wideText;
    std::vector<char> narrow;
    for (int i = 0; i < count; ++i) {
        wideText.push_back(static_cast<WCHAR>(0x05D0 + i % 27));
        narrow.push_back(static_cast<char>('a' + i % 26));
    }
    // The cast gives both branches of the condition one common type. The text lives in local
    // vectors, so the object has to copy it.
    o->SetText(wide ? static_cast<const void*>(wideText.data()) : narrow.data(), wide, static_cast<DWORD>(count));
    return o;
}

struct Case {
    const char* name;
    std::function<std::unique_ptr<CPDObject>()> make;
    int lengthWidth;  // of the record header the writer chooses
};

// The cases cover every object type in record sizes that need one, two and four length bytes. The
// pens with 31 and 32 dashes and the regions of 23 and 24 stand on both sides of the step from one
// byte to two.
std::vector<Case> AllCases() {
    return {
        {"path of 5 points", [] { return MakePath(5); }, 1},
        {"path of 40 points", [] { return MakePath(40); }, 2},
        {"path of 5000 points", [] { return MakePath(5000); }, 4},
        {"path without points", [] { return MakePath(0); }, 1},
        {"pattern fill", MakePatBlt, 1},
        {"bitmap using a pattern", [] { return MakeBitmap(0xF0); }, 1},
        {"bitmap without a pattern", [] { return MakeBitmap(0xCC); }, 1},
        {"region fill", MakeRegionFill, 1},
        {"clip", MakeClip, 1},
        {"alpha bitmap", MakeAlpha, 1},
        {"pen", [] { return MakePen(0); }, 1},
        {"pen with 31 dashes", [] { return MakePen(31); }, 1},
        {"pen with 32 dashes", [] { return MakePen(32); }, 2},
        {"solid brush", [] { return MakeBrush(kPDBrushSolid); }, 1},
        {"hatched brush", [] { return MakeBrush(kPDBrushHatched); }, 1},
        {"pattern brush", [] { return MakeBrush(kPDBrushPattern); }, 1},
        {"bitmap brush", [] { return MakeBrush(kPDBrushDibPattern); }, 1},
        {"valued brush", [] { return MakeBrush(kPDBrushValue); }, 1},
        {"8-bit bitmap data", [] { return MakeDib(8, 8); }, 2},
        {"24-bit bitmap data", [] { return MakeDib(24, 61440); }, 4},
        {"region of 23", [] { return MakeRegion(23); }, 1},
        {"region of 24", [] { return MakeRegion(24); }, 2},
        {"region of 1000", [] { return MakeRegion(1000); }, 4},
        {"text format", MakeFormat, 1},
        {"8-bit string", [] { return MakeString(false, 199); }, 1},
        {"UTF-16 string of 100", [] { return MakeString(true, 100); }, 2},
        {"UTF-16 string of 5000", [] { return MakeString(true, 5000); }, 4},
        {"empty string", [] { return MakeString(true, 0); }, 1},
    };
}

}  // namespace

TEST(SimpleObjects, EveryTypeRoundTripsInBothForms) {
    // The mode is not passed on here; the document's version picks the form. Version 13 lies below
    // the latest one and gives the early form.
    for (BYTE version : {BYTE{13}, kPDLatestFormatVersion}) {
        for (const Case& c : AllCases()) {
            SCOPED_TRACE(std::string(c.name) + (version < kPDLatestFormatVersion ? " early" : " latest"));
            TestDocument doc(version);
            std::unique_ptr<CPDObject> made = c.make();
            made->SetDocument(&doc);
            made->AttachDocument(&doc);
            Bytes bytes = WriteRecord(*made);
            ASSERT_FALSE(bytes.empty());
            if (version >= kPDLatestFormatVersion) {
                // The header stores the width of the length field less one, so a four-byte length
                // appears as 3.
                EXPECT_EQ(bytes[1] & kPDHeaderLengthWidthMask, c.lengthWidth - 1);
            } else {
                EXPECT_EQ(bytes[1] & kPDHeaderLengthWidthMask, c.lengthWidth - 1);
                // An early record starts with the type byte, while a latest one starts with its
                // header length.
                EXPECT_EQ(bytes[0], made->GetType());
            }
            std::unique_ptr<CPDObject> read = ReadRecord(bytes, &doc);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->GetType(), made->GetType());
            const CPDObject& readRef = *read;
            const CPDObject& madeRef = *made;
            EXPECT_EQ(typeid(readRef), typeid(madeRef));
            EXPECT_EQ(WriteRecord(*read), bytes);
            // Types from kPDTypePen upwards are the page resources, which can be compared by
            // content.
            if (made->GetType() >= kPDTypePen) {
                // The early form keeps no trailing value of a text format: it reads back as 0.
                auto* format = dynamic_cast<CPDTextFormatObject*>(made.get());
                if (format && version < kPDLatestFormatVersion) {
                    EXPECT_FALSE(read->IsEqual(made.get()));
                    EXPECT_EQ(As<CPDTextFormatObject>(read)->GetTrailingValue(), 0);
                    // The bytes were taken earlier, so changing the made object now affects only
                    // the final comparison.
                    format->SetTrailingValue(0);
                }
                EXPECT_TRUE(read->IsEqual(made.get()));
            }
        }
    }
}

TEST(SimpleObjects, FieldsSurviveTheRoundTrip) {
    TestDocument doc;
    // Takes the object over, writes and reads it once, and returns the copy. The made object is
    // gone afterwards, so expected values have to come from the Make functions.
    auto check = [&](std::unique_ptr<CPDObject> made) {
        made->SetDocument(&doc);
        made->AttachDocument(&doc);
        return ReadRecord(WriteRecord(*made), &doc);
    };
    auto path = check(MakePath(12));
    ASSERT_NE(path, nullptr);
    auto* p = As<CPDPathObject>(path);
    EXPECT_EQ(p->GetRecord().brushKey, 0xFE00FF00u);
    EXPECT_EQ(p->GetRecord().penKey, 0x11u);
    EXPECT_EQ(p->GetRecord().mix, 13);
    EXPECT_EQ(p->GetRecord().background[2], 3);
    EXPECT_EQ(p->GetPoints()[11].x, 11 * 131 - 5000);
    EXPECT_EQ(p->GetPoints()[11].y, 121);
    EXPECT_EQ(p->GetTypes()[0], kPDPointMoveTo);

    // A stroked path stores no brush key; it reads back as none.
    auto stroked = MakePath(3);
    PDPathRecord r = As<CPDPathObject>(stroked)->GetRecord();
    // MakePath uses modes 0x31, which keeps the brush key; with 0x10 the path is only stroked.
    r.modes = 0x10;
    As<CPDPathObject>(stroked)->SetRecord(r);
    auto strokedBack = check(std::move(stroked));
    EXPECT_EQ(As<CPDPathObject>(strokedBack)->GetRecord().brushKey, kPDNoKey);

    auto bitmap = check(MakeBitmap(0xCC));
    EXPECT_EQ(As<CPDBitmapObject>(bitmap)->GetRecord().brushKey, kPDNoKey);
    EXPECT_EQ(As<CPDBitmapObject>(bitmap)->GetRecord().coords.destWidth, 300);
    auto withPattern = check(MakeBitmap(0xF0));
    EXPECT_EQ(As<CPDBitmapObject>(withPattern)->GetRecord().brushKey, 0x23u);

    auto pen = check(MakePen(4));
    // Odd entries are -3. The array is unsigned, hence the cast before comparing.
    EXPECT_EQ(static_cast<LONG>(As<CPDPenObject>(pen)->GetStyleArray()[1]), -3);
    // Four dashes of four bytes each add 16 to the fixed 22.
    EXPECT_EQ(As<CPDPenObject>(pen)->GetDataSize(), 22 + 16);

    auto string = check(MakeString(true, 5));
    auto* s = As<CPDStringObject>(string);
    // Five UTF-16 characters and a terminator: (5 + 1) * 2 = 12.
    EXPECT_EQ(s->GetTextBytes(), 12u);
    EXPECT_EQ(static_cast<const WCHAR*>(s->GetText())[4], 0x05D4);
    EXPECT_EQ(static_cast<const WCHAR*>(s->GetText())[5], 0);
    TestDocument bare;
    CPDStringObject empty;
    empty.SetDocument(&bare);
    empty.SetText(u"", true, 0);
    // Read in order: header length 5, a one-byte length, the type, 10 bytes in total, key 0, the
    // wide flag and a four-byte count of 0. No terminator is stored.
    EXPECT_EQ(WriteRecord(empty), (Bytes{5, 0, kPDTypeString, 10, 0, kPDStringWide, 0, 0, 0, 0}));

    auto format = check(MakeFormat());
    EXPECT_EQ(As<CPDTextFormatObject>(format)->GetRecord().weight, 700);
    EXPECT_EQ(As<CPDTextFormatObject>(format)->GetTrailingValue(), 0x99);
}

TEST(SimpleObjects, NullObjectHasNoEarlyForm) {
    TestDocument doc;
    CPDNullObject null;
    null.SetDocument(&doc);
    null.SetKey(7);
    // Key 7 is not written; the record has 0xFFFFFFFF in its place. The length byte 8 equals the
    // header length, so there is no body.
    EXPECT_EQ(WriteRecord(null, kPDModeLatest), (Bytes{8, 0x0C, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF}));
    CPDMemArchive out;
    // The refused write must leave the archive empty, not a half-written header.
    EXPECT_FALSE(null.Write(out, kPDModeEarly));
    EXPECT_EQ(out.GetLength(), 0);
    BytesArchive early(EarlyRecord(0, 1, {}));
    CPDNullObject read;
    read.SetDocument(&doc);
    EXPECT_FALSE(read.Read(early, kPDModeEarly));
    // Read goes over the four header bytes before it refuses the record.
    EXPECT_EQ(early.GetPosition(), 4);
    EXPECT_NE(ReadRecord(LatestRecord(0, 1, {}), &doc, kPDModeLatest), nullptr);
}

// A null record as a newer writer might store it: kept bytes in its header and behind it.
Bytes NullRecord(int lengthWidth, const Bytes& headerBytes, const Bytes& body) {
    Bytes out;
    // Three fixed bytes, the length field, a one-byte key and the kept bytes. The sum goes into a
    // single byte, so with a one-byte length at most 250 kept bytes fit: 3 + 1 + 1 + 250 = 255.
    int headerLength = 3 + lengthWidth + 1 + static_cast<int>(headerBytes.size());
    DWORD length = static_cast<DWORD>(headerLength + body.size());
    Append(out, {headerLength, lengthWidth - 1, 0});
    for (int i = 0; i < lengthWidth; ++i) {
        out.push_back(static_cast<BYTE>(length >> (8 * i)));
    }
    out.push_back(0x21);
    out.insert(out.end(), headerBytes.begin(), headerBytes.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

TEST(SimpleObjects, NullRecordWithKeptBytesWritesBackTheSameBytesEveryTime) {
    // The first case is 6 header bytes and 249 body bytes, 255 in total, the most a one-byte
    // length can hold; the second has 7 + 290 = 297 and needs two. The last two would fit into one
    // byte but must keep the width they were read with.
    struct Case {
        const char* name;
        int readWidth;
        size_t headerBytes;
        size_t bodyBytes;
        int writtenWidth;
    };
    const Case cases[] = {
        {"one hostile header byte, record of 255 bytes", 1, 1, 249, 1},
        {"one hostile header byte, a record past 255 bytes", 2, 1, 290, 2},
        {"header full of kept bytes keeps its key and every byte", 1, 250, 0, 1},
        {"read with a four-byte length keeps it", 4, 1, 3, 4},
        {"read with a two-byte length keeps it", 2, 2, 3, 2},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        Bytes header(c.headerBytes, 0xE1);
        Bytes body(c.bodyBytes);
        for (size_t i = 0; i < body.size(); ++i) {
            // The values repeat only after 256 bytes, so a shifted or shortened body does not
            // match by chance.
            body[i] = static_cast<BYTE>(i * 13 + 5);
        }
        auto read = ReadRecord(NullRecord(c.readWidth, header, body), &doc, kPDModeLatest);
        ASSERT_NE(read, nullptr) << c.name;
        Bytes first = WriteRecord(*read, kPDModeLatest);
        ASSERT_GE(first.size(), 4u) << c.name;
        EXPECT_EQ((first[1] & kPDHeaderLengthWidthMask) + 1, c.writtenWidth) << c.name;
        DWORD length = 0;
        for (int i = 0; i < c.writtenWidth; ++i) {
            // Puts the length together from its low byte up, starting behind the three fixed
            // bytes.
            length |= static_cast<DWORD>(first[3 + i]) << (8 * i);
        }
        EXPECT_EQ(length, first.size()) << c.name;
        // A header with kept bytes keeps its one-byte key, so nothing it held is dropped.
        EXPECT_EQ(first[0], 3 + c.writtenWidth + 1 + c.headerBytes) << c.name;
        // The kept body comes back whole, at the record's end.
        ASSERT_GE(first.size(), body.size()) << c.name;
        EXPECT_TRUE(std::equal(body.begin(), body.end(), first.end() - static_cast<long>(body.size()))) << c.name;

        auto again = ReadRecord(first, &doc, kPDModeLatest);
        ASSERT_NE(again, nullptr) << c.name;
        // The second pass has to give the same bytes as the first, so a record does not grow or
        // change with each save.
        EXPECT_EQ(WriteRecord(*again, kPDModeLatest), first) << c.name;
    }
}

TEST(SimpleObjects, TextFormatKeepsItsTrailingValueWhenTheRecordHasNone) {
    TestDocument doc;
    std::unique_ptr<CPDObject> made = MakeFormat();
    made->SetDocument(&doc);
    Bytes bytes = WriteRecord(*made);
    // Removes the one-byte trailing value, so the length byte on the next line has to be lowered
    // too, or the record would claim a byte it does not have.
    bytes.pop_back();
    bytes[3] = static_cast<BYTE>(bytes.size());
    CPDTextFormatObject read;
    read.SetDocument(&doc);
    // Set beforehand to show that Read leaves the field alone when the record ends early, instead
    // of setting it to 0.
    read.SetTrailingValue(0x42);
    BytesArchive ar(bytes);
    ASSERT_TRUE(read.Read(ar, kPDModeLatest));
    EXPECT_EQ(read.GetTrailingValue(), 0x42);
    EXPECT_EQ(read.GetRecord().fontKey, 0x40u);
    // Documents up to version 4 store one field fewer.
    TestDocument old(4);
    made->SetDocument(&old);
    Bytes early = WriteRecord(*made);
    // The early header is 4 bytes instead of 5, and the field missing in version 4 takes two more
    // away. The bytes compared with have already lost their trailing value.
    EXPECT_EQ(early.size(), bytes.size() - 5 + 4 - 2);
}

TEST(SimpleObjects, ResourcesCompareByContent) {
    auto a = MakeBrush(kPDBrushHatched);
    auto b = MakeBrush(kPDBrushHatched);
    As<CPDBrushObject>(b)->SetPatternByte(1);
    // The pattern bytes differ, 0x5A against 1, and the brushes still count as equal.
    EXPECT_TRUE(a->IsEqual(b.get()));
    PDBrushRecord r = As<CPDBrushObject>(b)->GetRecord();
    // Flipping one bit in the last hatch byte has to be enough to make them different.
    r.hatchBytes[2] ^= 1;
    As<CPDBrushObject>(b)->SetRecord(r);
    EXPECT_FALSE(a->IsEqual(b.get()));
    EXPECT_FALSE(a->IsEqual(MakePen(0).get()));
    EXPECT_TRUE(MakePen(5)->IsEqual(MakePen(5).get()));
    EXPECT_FALSE(MakePen(5)->IsEqual(MakePen(6).get()));
    EXPECT_TRUE(MakeString(true, 3)->IsEqual(MakeString(true, 3).get()));
    // The same count does not help when one text is wide and the other is not.
    EXPECT_FALSE(MakeString(true, 3)->IsEqual(MakeString(false, 3).get()));
    EXPECT_TRUE(MakeRegion(3)->IsEqual(MakeRegion(3).get()));
    EXPECT_FALSE(MakeDib(8, 8)->IsEqual(MakeDib(8, 9).get()));
    EXPECT_TRUE(MakeFormat()->IsEqual(MakeFormat().get()));
}

TEST(SimpleObjects, LongRegionListsAreThinnedToTheSixteenBitCount) {
    // The step is the smallest one that brings n / step down to 65535 or less: 65536 needs 2 and
    // gives 32768, while 200000 / 3 is still 66666 and so needs 4. With n up to 65535 nothing is
    // dropped.
    struct Case {
        DWORD n;
        DWORD count;
        DWORD step;
    } cases[] = {
        {65534, 65534, 1}, {65535, 65535, 1}, {65536, 32768, 2}, {98301, 49150, 2}, {131070, 65535, 2},
        {200000, 50000, 4},
    };
    for (const Case& c : cases) {
        auto* rects = static_cast<RECT*>(PDAlloc(c.n * 16));
        for (DWORD i = 0; i < c.n; ++i) {
            // Each rectangle carries its index in left, so the result tells which ones were kept.
            rects[i] = RECT{static_cast<LONG>(i), 0, 0, 0};
        }
        CPDRegionDataObject region;
        // The thinning happens inside SetRects, which also takes over the buffer.
        region.SetRects(rects, c.n * 16);
        ASSERT_EQ(region.GetRectBytes() / 16, c.count) << c.n;
        EXPECT_LE(region.GetRectBytes() / 16, kPDMaxRegionRects);
        EXPECT_EQ(region.GetRects()[1].left, static_cast<LONG>(c.step)) << c.n;
        // The last kept rectangle is always the last one of the input. For n = 65536 plain steps
        // of 2 would end at index 65534, but 65535 is expected.
        EXPECT_EQ(region.GetRects()[c.count - 1].left, static_cast<LONG>(c.n - 1)) << c.n;
    }
}

TEST(SimpleObjects, HostileRecordsFailCleanly) {
    auto dword = [](DWORD v) {
        Bytes out;
        AppendDWord(out, v);
        return out;
    };
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Counts and sizes that the body cannot back up. A wide count of 0x7FFFFFFF plus a terminator
    // needs 0x100000000 bytes, which is 0 in 32 bits, so a size worked out that way would look
    // small. The 8-bit bitmap lacks its 768 palette bytes, and the pen announces 200 dashes with
    // two bytes left.
    struct Case {
        const char* name;
        BYTE type;
        Bytes body;
    } cases[] = {
        {"string count of 0xFFFFFFFF, wide", kPDTypeString, cat({1}, dword(0xFFFFFFFF))},
        {"string count of 0x7FFFFFFF, wide", kPDTypeString, cat({1}, dword(0x7FFFFFFF))},
        {"string count of 0xFFFFFFFF", kPDTypeString, cat({0}, dword(0xFFFFFFFF))},
        {"string past the end", kPDTypeString, cat(cat({0}, dword(4)), {'a', 'b'})},
        {"bitmap data size of 0xFFFFFFFF", kPDTypeDib, cat({4, 0, 4, 0, 24, 0, 0}, dword(0xFFFFFFFF))},
        {"bitmap palette past the end", kPDTypeDib, cat({4, 0, 4, 0, 8, 0, 0}, dword(0))},
        {"region count past the end", kPDTypeRegionData, {0xFF, 0xFF, 1, 0, 2, 0}},
        {"pen dashes past the end", kPDTypePen, {7, 1, 0, 1, 2, 3, 0, 200, 1, 0}},
        {"path cut in its point list", kPDTypePath, cat({9, 0x00, 1, 2, 3, 4, 5, 6, 13}, dword(0xFFFFFFFF))},
        {"pattern fill cut short", kPDTypePatBlt, {1, 0, 2, 0}},
        {"text advances past the end", kPDTypeText,
         cat(cat(cat({0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0x40, 0, 0}, dword(0xFFFFFFFF)), dword(1)), cat(dword(2), {0, 0, 0, 0, 0, 0}))},
        {"text format cut short", kPDTypeTextFormat, {1, 0, 2, 0, 3}},
    };
    for (const Case& c : cases) {
        for (BYTE version : {BYTE{13}, kPDLatestFormatVersion}) {
            TestDocument doc(version);
            // The same body is wrapped in the header of either form, so both readers meet the same
            // content.
            Bytes record = version < kPDLatestFormatVersion ? EarlyRecord(c.type, 1, c.body) : LatestRecord(c.type, 1, c.body);
            if (c.body.size() + 5 > 255) {
                continue;
            }
            BytesArchive ar(record);
            std::unique_ptr<CPDObject> object(ReadObject(ar, &doc, kPDModeByDocument));
            // The header itself is valid, so the object has to be created and the refusal must
            // come from Read.
            ASSERT_NE(object, nullptr);
            EXPECT_FALSE(object->Read(ar, kPDModeByDocument)) << c.name << " " << int(version);
            // Even a failed read may not move the position past the end of the record.
            EXPECT_LE(ar.GetPosition(), static_cast<int>(record.size()));
        }
    }
}
