// Reads the header, the first logical font and its physical font far enough to find the
// auxiliary data items; every size and offset is checked against the bytes.
#include "package_probe.h"

#include <cstring>

namespace {

constexpr int kHeaderMinSize = 58;
constexpr int kAuxFaceName = 1;
constexpr int kAuxTextMetrics = 2;
constexpr int kAuxOutlineMetrics = 5;
constexpr uint8_t kLogStroked = 0x04;
constexpr uint8_t kLogTwoByteStroke = 0x08;
constexpr uint8_t kLogBold = 0x10;
constexpr uint8_t kLogTwoByteBold = 0x20;
constexpr uint8_t kLogExtraItems = 0x40;
constexpr uint8_t kLogLineJoinMask = 0x03;
constexpr uint8_t kPhysProportional = 0x04;
constexpr uint8_t kPhysExtraItems = 0x80;
constexpr int kDefaultWeight = 400;

// A big-endian cursor whose failure sticks: once a read or move goes out of bounds, m_ok stays
// false and further reads give 0. Callers can thus read a row of fields and test Ok once, before
// they trust the values.
class Reader {
public:
    Reader(const uint8_t* bytes, long length) : m_bytes(bytes), m_length(length) {}

    bool Seek(long offset) {
        // The end itself is a valid position, since an item may finish exactly there. A failed
        // seek leaves the position alone, and a good one does not clear an earlier failure.
        if (offset < 0 || offset > m_length) {
            return m_ok = false;
        }
        m_pos = offset;
        return true;
    }
    // The bytes 01 02 read with width 2 give 258. A read that does not fit consumes nothing.
    uint32_t U(int width) {
        if (!m_ok || m_length - m_pos < width) {
            m_ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < width; ++i) {
            v = (v << 8) | m_bytes[m_pos++];
        }
        return v;
    }
    int32_t S16() { return static_cast<int16_t>(U(2)); }
    void Skip(long n) {
        if (n < 0 || m_length - m_pos < n) {
            m_ok = false;
            return;
        }
        m_pos += n;
    }
    long Pos() const { return m_pos; }
    bool Ok() const { return m_ok; }
    // Does no bounds check; the caller must have established that the bytes it reads are there.
    const uint8_t* At(long offset) const { return m_bytes + offset; }

private:
    const uint8_t* m_bytes;
    long m_length;
    long m_pos = 0;
    bool m_ok = true;
};

// Each item is a size byte, a type byte and then that many data bytes, so an item of size 5 takes
// 7 in all.
void SkipExtraItems(Reader& in) {
    uint32_t count = in.U(1);
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        uint32_t size = in.U(1);
        in.U(1);
        in.Skip(size);
    }
}

// Overwrites the defaults in info with what the items hold. An item's length includes its own
// 4-byte head, so a text metrics item needs a length of at least 30 to have 26 bytes of data. A
// bad length ends the walk and keeps what was read so far.
void ReadAuxItems(Reader& in, long end, FKFontInfo* info) {
    while (in.Ok() && end - in.Pos() >= 4) {
        long start = in.Pos();
        uint32_t length = in.U(2);
        uint32_t type = in.U(2);
        // A length of 0 would otherwise seek back to the same item forever.
        if (length < 4 || static_cast<long>(length) > end - start) {
            return;
        }
        long dataEnd = start + static_cast<long>(length);
        long dataLength = dataEnd - in.Pos();
        if (type == kAuxFaceName && dataLength > 0) {
            long n = 0;
            const auto* text = reinterpret_cast<const char*>(in.At(in.Pos()));
            // Stops at 80 characters, which leaves the last of the array's 81 for the terminator;
            // the text need not have one of its own.
            while (n < dataLength && n < kFKFaceNameMax && text[n] != '\0') {
                ++n;
            }
            std::memcpy(info->name, text, static_cast<size_t>(n));
            info->name[n] = '\0';
        } else if (type == kAuxTextMetrics && dataLength >= 26) {
            in.Skip(10);
            info->lineMetrics[0] = in.S16();  // ascent
            info->lineMetrics[1] = in.S16();  // descent
            info->lineMetrics[2] = in.S16();  // height
            info->lineMetrics[3] = in.S16();  // internal leading
            info->lineMetrics[4] = in.S16();  // external leading
            in.Skip(4);
            info->weight = in.S16();
        } else if (type == kAuxOutlineMetrics && dataLength >= 8) {
            int underscorePosition = in.S16();
            info->lineMetrics[6] = in.S16();
            info->lineMetrics[7] = in.S16();
            info->lineMetrics[8] = in.S16();
            // The item gives the position as upward, while info wants the distance below the
            // baseline: -100 becomes 100.
            info->lineMetrics[5] = -underscorePosition;
        }
        // Moves by the recorded length whatever was read, so unknown types and longer items are
        // stepped over.
        in.Seek(dataEnd);
    }
}

}  // namespace

bool FKProbePackage(const uint8_t* bytes, long length, FKFontInfo* info) {
    if (!bytes || !info || length < kHeaderMinSize) {
        return false;
    }
    // Zero later marks a metric that nothing has set, which the fallbacks at the end depend on.
    std::memset(info, 0, sizeof(*info));
    if (std::memcmp(bytes, "PFR0", 4) != 0) {
        return false;
    }
    Reader in(bytes, length);
    in.Seek(12);
    long dirOffset = in.U(2);
    in.Seek(dirOffset);
    // Also catches a bad directory offset, because after a failed seek this read gives 0.
    if (in.U(2) == 0) {
        return false;
    }
    uint32_t logSize = in.U(2);
    long logOffset = in.U(3);
    if (!in.Ok() || logOffset + static_cast<long>(logSize) > length || !in.Seek(logOffset)) {
        return false;
    }
    in.Skip(12);
    uint8_t flags = static_cast<uint8_t>(in.U(1));
    // These flags decide how many optional bytes come before the physical font's size and offset;
    // a wrong skip here would misread both.
    if (flags & kLogStroked) {
        in.Skip((flags & kLogTwoByteStroke) ? 2 : 1);
        if ((flags & kLogLineJoinMask) == 0) {
            in.Skip(3);
        }
    } else if (flags & kLogBold) {
        in.Skip((flags & kLogTwoByteBold) ? 2 : 1);
    }
    if (flags & kLogExtraItems) {
        SkipExtraItems(in);
    }
    long physSize = in.U(2);
    long physOffset = in.U(3);
    // A byte left over in the logical font record is the high byte of the size: 0x01 after 0x2345
    // gives 0x12345.
    if (in.Pos() < logOffset + static_cast<long>(logSize)) {
        physSize += static_cast<long>(in.U(1)) << 16;
    }
    if (!in.Ok() || physOffset + physSize > length || !in.Seek(physOffset)) {
        return false;
    }
    in.Skip(2);
    in.U(2);
    info->unitsPerEm = static_cast<int>(in.U(2));
    int yMin = 0;
    int yMax = 0;
    in.S16();
    yMin = in.S16();
    in.S16();
    yMax = in.S16();
    uint8_t physFlags = static_cast<uint8_t>(in.U(1));
    if (!(physFlags & kPhysProportional)) {
        in.Skip(2);
    }
    if (physFlags & kPhysExtraItems) {
        SkipExtraItems(in);
    }
    long auxSize = in.U(3);
    long auxStart = in.Pos();
    // The auxiliary block must end inside the physical font, which was itself checked against the
    // file's length above.
    if (!in.Ok() || auxSize > physOffset + physSize - auxStart || info->unitsPerEm <= 0) {
        return false;
    }
    info->weight = kDefaultWeight;
    // Starting values from the bounding box: yMin -200 and yMax 800 give ascent 800, descent 200
    // and height 1000.
    info->lineMetrics[0] = yMax;
    info->lineMetrics[1] = -yMin;
    info->lineMetrics[2] = yMax - yMin;
    ReadAuxItems(in, auxStart + auxSize, info);
    if (info->lineMetrics[6] <= 0) {
        // 1000 units give a thickness of 50; below 20 units the division gives 0, so 1 is used.
        info->lineMetrics[6] = info->unitsPerEm / 20 > 0 ? info->unitsPerEm / 20 : 1;
    }
    if (info->lineMetrics[8] <= 0) {
        // Must follow the thickness fallback, whose result it copies.
        info->lineMetrics[8] = info->lineMetrics[6];
    }
    if (info->lineMetrics[5] == 0) {
        info->lineMetrics[5] = info->unitsPerEm / 10;
    }
    if (info->lineMetrics[7] == 0) {
        // Uses the final ascent, after any text metrics item: 800 gives 266.
        info->lineMetrics[7] = info->lineMetrics[0] / 3;
    }
    return true;
}
