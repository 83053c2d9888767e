/*
 * Checks the memory archive and the colour helpers by writing through one cursor, seeking back,
 * and comparing the stored bytes or the values read again. Reading and writing share that cursor,
 * so a test that reads back what it wrote must first seek to the start. Some archives here grow a
 * buffer of their own, while others are laid over a caller's buffer and use it in place until a
 * write or a seek needs more room. Colour pairs are stored in one to six bytes, and the flags
 * returned by the write are needed to read them.
 */
#include "archive.h"
#include "archive_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "color.h"
#include "memory.h"

namespace {

TEST(MemArchive, TypedValuesAreLittleEndianAndChain) {
    CPDMemArchive ar;
    ar.WriteByte(0xAB).WriteWord(0x1234).WriteDWord(0xDEADBEEF);
    // The low byte comes first, so 0x1234 is stored as 34 12. Nothing pads the fields: 1 + 2 + 4
    // bytes give the seven here.
    EXPECT_EQ(ArchiveBytes(ar), (std::vector<BYTE>{0xAB, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE}));

    ar.Seek(kPDSeekBegin, 0);
    BYTE b = 0;
    WORD w = 0;
    DWORD d = 0;
    ar.ReadByte(b).ReadWord(w).ReadDWord(d);
    EXPECT_EQ(b, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d, 0xDEADBEEFu);
}

TEST(MemArchive, ReadAtEndLeavesTargetUnchanged) {
    CPDMemArchive ar;
    ar.WriteWord(7);
    // After the two-byte write the position is at the end, so this read has no bytes to take. The
    // odd starting values would show even a partly overwritten target.
    DWORD d = 0x55555555;
    WORD w = 0x4444;
    ar.ReadDWord(d);
    EXPECT_EQ(d, 0x55555555u);
    ar.Seek(kPDSeekBegin, 1);
    ar.ReadWord(w);  // one byte left: a partial value is not taken
    EXPECT_EQ(w, 0x4444);
    BYTE buf[4] = {9, 9, 9, 9};
    ar.Seek(kPDSeekEnd, 0);
    EXPECT_EQ(ar.Read(buf, 4), 0);
    EXPECT_EQ(buf[0], 9);
}

TEST(MemArchive, RefusesEmptyOrNegativeWrites) {
    CPDMemArchive ar;
    BYTE b = 1;
    // Each call has a single bad argument, so a refusal can have only one cause. The zero length
    // at the end shows that no refused write left bytes behind.
    EXPECT_EQ(ar.Write(&b, 0), 0);
    EXPECT_EQ(ar.Write(&b, -5), 0);
    EXPECT_EQ(ar.Write(nullptr, 4), 0);
    EXPECT_EQ(ar.Read(&b, -1), 0);
    EXPECT_EQ(ar.GetLength(), 0);
}

// The capacity is the total expected after one write of that many bytes to a new archive.
struct GrowthCase {
    int written;
    int capacity;
};

TEST(MemArchive, GrowsFrom256InStepsOf4096) {
    // Past the first 256 bytes the capacity is a whole multiple of 4096, not 256 plus a step: 257
    // bytes give 4096, and 4097 give 8192.
    const GrowthCase cases[] = {{0, 256}, {1, 256}, {256, 256}, {257, 4096}, {4096, 4096}, {4097, 8192}, {5000, 8192}};
    for (const GrowthCase& c : cases) {
        CPDMemArchive ar;
        std::vector<BYTE> data(static_cast<size_t>(c.written) + 1, 0x5A);
        if (c.written) {
            EXPECT_EQ(ar.Write(data.data(), c.written), c.written);
        }
        EXPECT_EQ(ar.GetCapacity(), c.capacity) << "after writing " << c.written;
        EXPECT_EQ(ar.GetLength(), c.written);
    }
}

TEST(MemArchive, FieldByFieldWritesGrowInSteps) {
    CPDMemArchive ar;
    for (int i = 0; i < 3000; ++i) {
        ar.WriteDWord(static_cast<DWORD>(i));
    }
    // 3000 values of 4 bytes make 12000, which rounds up to 3 * 4096 = 12288. Many small writes
    // must end at the same steps as one large write.
    EXPECT_EQ(ar.GetLength(), 12000);
    EXPECT_EQ(ar.GetCapacity(), 12288);
}

TEST(MemArchive, WritesInPlaceWhileTheCallersBufferSuffices) {
    std::vector<BYTE> caller(100, 0x11);
    CPDMemArchive ar(caller.data(), 100, false);
    // The caller's whole buffer counts as valid data from the start, so the length is 100 before
    // anything is written.
    EXPECT_EQ(ar.GetLength(), 100);
    EXPECT_EQ(ar.GetCapacity(), 100);
    ar.Seek(kPDSeekBegin, 10);
    std::vector<BYTE> data(20, 0x22);
    EXPECT_EQ(ar.Write(data.data(), 20), 20);
    EXPECT_EQ(ar.GetData(), caller.data());
    // Writing 20 bytes at position 10 changes bytes 10 to 29 only; 9 and 30 are the neighbours
    // that must survive. The write ends inside the old data, so the length stays 100.
    EXPECT_EQ(caller[9], 0x11);
    EXPECT_EQ(caller[10], 0x22);
    EXPECT_EQ(caller[29], 0x22);
    EXPECT_EQ(caller[30], 0x11);
    EXPECT_EQ(ar.GetLength(), 100);
}

TEST(MemArchive, OutgrowingTheCallersBufferCopiesItAndFreesItWhenOwned) {
    // The archive takes ownership of this block and frees it, so it comes from PDAlloc and the
    // test never frees it.
    auto* owned = static_cast<BYTE*>(PDAlloc(100));
    for (int i = 0; i < 100; ++i) {
        owned[i] = static_cast<BYTE>(i);
    }
    CPDMemArchive ar(owned, 100, true);
    ar.Seek(kPDSeekBegin, 50);
    std::vector<BYTE> data(150, 0xEE);
    EXPECT_EQ(ar.Write(data.data(), 150), 150);  // the sanitizer catches a leak or a second free
    // Only the address is compared: the old block has been freed by now and must not be read
    // through this pointer.
    EXPECT_NE(ar.GetData(), owned);
    EXPECT_GE(ar.GetCapacity(), 200);
    EXPECT_EQ(ar.GetLength(), 200);
    // Byte 49 still holds its own index, which proves that the data before the write position was
    // copied. Byte 50 is the first new one, and 50 + 150 gives the length of 200.
    EXPECT_EQ(ar.GetData()[49], 49);
    EXPECT_EQ(ar.GetData()[50], 0xEE);
}

TEST(MemArchive, ReadsTheCallersBytesWithoutCopying) {
    BYTE caller[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    CPDMemArchive ar(caller, 5, false);
    DWORD d = 0;
    ar.ReadDWord(d);
    EXPECT_EQ(d, 0x04030201u);
    EXPECT_EQ(ar.GetData(), caller);
}

// The position is set by a first seek from the start; origin and offset then describe the seek
// under test.
struct SeekCase {
    const char* name;
    int length;
    int position;
    int origin;
    int offset;
    int expectPosition;
    int expectLength;
};

TEST(MemArchive, Seeks) {
    // A target below zero is clamped: 10 - 50 gives 0. A target past the end also sets the length:
    // 100 + 8 gives 108. In the last row 30 + 0x7FFFFFFF does not fit an int, and the position
    // must stay at 30.
    const SeekCase cases[] = {
        {"back before the start stops at 0", 100, 10, kPDSeekCurrent, -50, 0, 100},
        {"from the end past it lengthens", 100, 0, kPDSeekEnd, 8, 108, 108},
        {"from the start within", 100, 50, kPDSeekBegin, 20, 20, 100},
        {"from the start past the end", 10, 0, kPDSeekBegin, 5000, 5000, 5000},
        {"unknown origin stays", 100, 30, 7, 10, 30, 100},
        {"negative from the start", 100, 30, kPDSeekBegin, -1, 0, 100},
        {"far past every limit stays", 100, 30, kPDSeekCurrent, 0x7FFFFFFF, 30, 100},
    };
    for (const SeekCase& c : cases) {
        CPDMemArchive ar;
        std::vector<BYTE> data(static_cast<size_t>(c.length), 0x33);
        ar.Write(data.data(), c.length);
        ar.Seek(kPDSeekBegin, c.position);
        EXPECT_EQ(ar.Seek(c.origin, c.offset), c.expectPosition) << c.name;
        EXPECT_EQ(ar.GetPosition(), c.expectPosition) << c.name;
        EXPECT_EQ(ar.GetLength(), c.expectLength) << c.name;
        // No consumer of the data pointer and length reads beyond the buffer.
        EXPECT_GE(ar.GetCapacity(), ar.GetLength()) << c.name;
    }
}

TEST(MemArchive, GapLeftBySeekReadsAsZerosAndCanBeFilledLater) {
    CPDMemArchive ar;
    ar.WriteByte(1);
    // Moves from 1 to 5, so bytes 1 to 4 become a gap that must read as zeros. The later four-byte
    // write fills exactly that gap and keeps the 2 at offset 5.
    ar.Seek(kPDSeekCurrent, 4);
    ar.WriteByte(2);
    std::vector<BYTE> out = ArchiveBytes(ar);
    EXPECT_EQ(out, (std::vector<BYTE>{1, 0, 0, 0, 0, 2}));
    ar.Seek(kPDSeekBegin, 1);
    ar.WriteDWord(0x04030201);
    EXPECT_EQ(ArchiveBytes(ar), (std::vector<BYTE>{1, 1, 2, 3, 4, 2}));
}

TEST(MemArchive, SeekPastTheCallersBufferMakesRoom) {
    BYTE caller[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CPDMemArchive ar(caller, 8, false);
    // The seek alone, with no write after it, needs 12 bytes where the caller gave 8, so the
    // archive must move to a buffer of its own and take the eight old bytes along.
    EXPECT_EQ(ar.Seek(kPDSeekEnd, 4), 12);
    EXPECT_GE(ar.GetCapacity(), 12);
    EXPECT_NE(ar.GetData(), caller);
    EXPECT_EQ(ar.GetData()[7], 8);
    EXPECT_EQ(ar.GetData()[11], 0);
}

// The flags go in with other bits possibly set and come out with the index bits added; stored
// lists the exact bytes expected.
struct ColorPairCase {
    const char* name;
    BYTE first[3];
    BYTE second[3];
    BYTE flagsIn;
    BYTE flagsOut;
    std::vector<BYTE> stored;
};

TEST(ColorPair, WritesAndReadsAllFourForms) {
    // Flag 0x20 marks the first colour as an index and 0x40 the second. With both set, one byte
    // holds the two: 0xF4 is index 4 in the low half and 15 in the high half. A colour off by one
    // in a single component is stored raw.
    const ColorPairCase cases[] = {
        {"both standard", {0xFF, 0x00, 0x00}, {0x00, 0x80, 0x80}, 0x01, 0x61, {0xF4}},
        {"first standard", {0xFF, 0xFF, 0xFF}, {0x12, 0x34, 0x56}, 0x00, 0x20, {0x01, 0x12, 0x34, 0x56}},
        {"second standard", {0x12, 0x34, 0x56}, {0x00, 0x00, 0x80}, 0x00, 0x40, {0x12, 0x34, 0x56, 0x0C}},
        {"neither", {0x12, 0x34, 0x56}, {0x80, 0x80, 0x81}, 0x03, 0x03, {0x12, 0x34, 0x56, 0x80, 0x80, 0x81}},
        {"near-standard is raw", {0xC0, 0xC0, 0xC1}, {0x00, 0x00, 0x00}, 0x00, 0x40, {0xC0, 0xC0, 0xC1, 0x00}},
    };
    for (const ColorPairCase& c : cases) {
        CPDMemArchive ar;
        EXPECT_EQ(ar.WriteColorPair(c.first, c.second, c.flagsIn), c.flagsOut) << c.name;
        EXPECT_EQ(ArchiveBytes(ar), c.stored) << c.name;
        ar.Seek(kPDSeekBegin, 0);
        BYTE first[3] = {};
        BYTE second[3] = {};
        // The bytes do not tell which form they are in, so the reader gets the flags that the
        // writer returned. The result is the number of bytes taken.
        EXPECT_EQ(ar.ReadColorPair(first, second, c.flagsOut), c.stored.size()) << c.name;
        EXPECT_EQ(std::memcmp(first, c.first, 3), 0) << c.name;
        EXPECT_EQ(std::memcmp(second, c.second, 3), 0) << c.name;
    }
}

TEST(ColorPair, FirstIndexAloneIgnoresTheHighBits) {
    // Only the low half of 0xF6 counts when the second colour is raw: index 6 is 00 00 FF, and the
    // F is ignored.
    BYTE stored[] = {0xF6, 0x01, 0x02, 0x03};
    CPDMemArchive ar(stored, 4, false);
    BYTE first[3] = {};
    BYTE second[3] = {};
    EXPECT_EQ(ar.ReadColorPair(first, second, kPDColorFirstIndexed), 4);
    EXPECT_EQ(std::memcmp(first, "\x00\x00\xFF", 3), 0);
    EXPECT_EQ(std::memcmp(second, "\x01\x02\x03", 3), 0);
}

TEST(ColorPair, ShortStreamLeavesColoursAlone) {
    CPDMemArchive ar;
    BYTE first[3] = {7, 7, 7};
    BYTE second[3] = {8, 8, 8};
    ar.ReadColorPair(first, second, kPDColorFirstIndexed | kPDColorSecondIndexed);
    EXPECT_EQ(first[0], 7);
    EXPECT_EQ(second[0], 8);
}

TEST(Color, StandardColoursAndTheThreeByteForm) {
    BYTE teal[3] = {0x00, 0x80, 0x80};
    BYTE other[3] = {0x01, 0x80, 0x80};
    EXPECT_EQ(PDFindStandardColor(teal), 15);
    EXPECT_EQ(PDFindStandardColor(other), kPDNoStandardColor);
    BYTE out[3];
    // The three-byte form is red, green, blue in memory order.
    SetColor24(out, RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(std::memcmp(out, "\x10\x20\x30", 3), 0);
}

}  // namespace
