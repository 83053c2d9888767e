// The point list of a recorded path: run-length coded point flags, then each point stored
// as absolute or delta bytes where they fit.
#include <vector>

#include "simple_objects.h"

namespace {

// Packs the points of a path into a compact stream and unpacks them again. Each point has a flag
// byte: the low four bits carry the point type, bits 4-5 tell how X is stored and bits 6-7 how Y
// is stored. The stream holds the point count, the length of the run list, the (run, flag) pairs
// and then all coordinates in point order. Encode and Decode must agree on every code and on the
// running previous point, since deltas build on it. Both work directly on the buffers and record
// of the owning path.
constexpr BYTE kXAbsoluteByte = 0x10;
constexpr BYTE kXDeltaByte = 0x20;
constexpr BYTE kYAbsoluteByte = 0x40;
constexpr BYTE kYDeltaByte = 0x80;
// Sets both codes to 3, meaning that one byte holds the two deltas together.
constexpr BYTE kNibbleDeltas = 0xF0;
// A run length is stored in one byte, so 300 equal flags become runs of 255 and 45.
constexpr int kMaxRun = 255;

bool FitsByte(int v) {
    return v >= -128 && v <= 127;
}

bool FitsNibble(int v) {
    return v >= -8 && v <= 7;
}

// Bytes of one point's coordinates as its flag says.
int PointBytes(BYTE flag) {
    int xCode = (flag >> 4) & 3;
    // X code 3 takes Y along with it whatever the Y bits say, exactly as Decode treats it. Flag
    // 0x00 gives 4 bytes, 0x50 gives 2 and 0xF0 gives 1.
    int yCode = xCode == 3 ? 3 : (flag >> 6) & 3;
    int bytes = xCode == 0 ? 2 : 1;
    if (yCode == 0) {
        bytes += 2;
    } else if (yCode != 3) {
        bytes += 1;
    }
    return bytes;
}

}  // namespace

CPDPathPoints::CPDPathPoints(CPDPathObject* path) : m_path(path) {
    m_header.m_recordLength = 0;
    m_header.m_key = 0;
}

bool CPDPathPoints::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    return Decode(ar, length);
}

bool CPDPathPoints::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    // The header precedes the points in the stream, so its length width has to be chosen from the
    // point count before anything is encoded.
    WriteHeaderOnly(ar, PDPathLengthWidth(m_path->m_record.pointCount));
    Encode(ar);
    return true;
}

void CPDPathPoints::Encode(CPDArchive& ar) {
    const PDPathRecord& record = m_path->m_record;
    // With either buffer absent the path is written as zero points and zero runs, which Decode
    // accepts as an empty path.
    int n = (m_path->m_points && m_path->m_types) ? record.pointCount : 0;
    std::vector<BYTE> flags(static_cast<size_t>(n));
    // Coordinates are collected apart from the flags because the stream needs all the runs first,
    // and those are known only after the last point.
    std::vector<BYTE> data;
    data.reserve(static_cast<size_t>(n) * 4);
    // Low byte first, the order in which Decode puts words together.
    auto put16 = [&](SHORT v) {
        data.push_back(static_cast<BYTE>(v));
        data.push_back(static_cast<BYTE>(static_cast<WORD>(v) >> 8));
    };
    SHORT px = 0;
    SHORT py = 0;
    for (int i = 0; i < n; ++i) {
        auto x = static_cast<SHORT>(m_path->m_points[i].x);
        auto y = static_cast<SHORT>(m_path->m_points[i].y);
        BYTE flag = m_path->m_types[i] & 0x0F;
        // The first point has no predecessor, so it is stored as two full words with both codes
        // left at 0.
        if (i == 0) {
            put16(x);
            put16(y);
        } else {
            // The difference wraps to 16 bits. From 32767 to -32768 it becomes 1, and Decode wraps
            // the same way when it adds 1 back.
            int dx = static_cast<SHORT>(x - px);
            int dy = static_cast<SHORT>(y - py);
            if (FitsNibble(dx) && FitsNibble(dy)) {
                flag |= kNibbleDeltas;
                // The offset of 8 makes each delta an unsigned nibble: dx 3 and dy -2 give 11 and
                // 6, stored as 0xB6.
                data.push_back(static_cast<BYTE>(((dx + 8) << 4) + (dy + 8)));
            } else {
                // Each axis is now coded by itself, an absolute byte being tried before a delta. X
                // 300 after 250 does not fit a byte, but its delta of 50 does.
                if (FitsByte(x)) {
                    flag |= kXAbsoluteByte;
                    data.push_back(static_cast<BYTE>(x));
                } else if (FitsByte(dx)) {
                    flag |= kXDeltaByte;
                    data.push_back(static_cast<BYTE>(dx));
                } else {
                    put16(x);
                }
                if (FitsByte(y)) {
                    flag |= kYAbsoluteByte;
                    data.push_back(static_cast<BYTE>(y));
                } else if (FitsByte(dy)) {
                    flag |= kYDeltaByte;
                    data.push_back(static_cast<BYTE>(dy));
                } else {
                    put16(y);
                }
            }
        }
        flags[static_cast<size_t>(i)] = flag;
        px = x;
        py = y;
    }
    std::vector<BYTE> runs;
    for (int i = 0; i < n;) {
        int run = 1;
        while (i + run < n && run < kMaxRun && flags[static_cast<size_t>(i + run)] == flags[static_cast<size_t>(i)]) {
            ++run;
        }
        runs.push_back(static_cast<BYTE>(run));
        runs.push_back(flags[static_cast<size_t>(i)]);
        i += run;
    }
    m_path->m_record.flagsLength = static_cast<WORD>(runs.size());
    ar.WriteWord(static_cast<WORD>(n)).WriteWord(static_cast<WORD>(runs.size()));
    if (!runs.empty()) {
        ar.Write(runs.data(), static_cast<int>(runs.size()));
    }
    if (!data.empty()) {
        ar.Write(data.data(), static_cast<int>(data.size()));
    }
}

bool CPDPathPoints::Decode(CPDArchive& ar, int64_t limit) {
    // The reader takes an int, so a larger limit is cut to the largest int instead of wrapping
    // negative.
    PDFieldReader in(ar, static_cast<int>(limit > 0x7FFFFFFF ? 0x7FFFFFFF : limit));
    WORD n = 0;
    WORD length = 0;
    if (!in.Word(n) || !in.Word(length)) {
        return false;
    }
    // The writer stores one (run, flag) pair per run, at most one run per point.
    if (length > 2u * n || length % 2 != 0) {
        return false;
    }
    PDPathRecord& record = m_path->m_record;
    if (n == 0) {
        m_path->FreeBuffers();
        record.pointCount = 0;
        record.flagsLength = 0;
        return true;
    }
    // Runs, flags and coordinates go to local vectors first, so a refusal up to the MakeBuffers
    // call leaves the path as it was.
    std::vector<BYTE> runs(length);
    if (!in.Bytes(runs.data(), length)) {
        return false;
    }
    std::vector<BYTE> flags;
    flags.reserve(n);
    for (size_t i = 0; i < runs.size(); i += 2) {
        // Runs must add up to the point count exactly.
        if (runs[i] == 0 || flags.size() + runs[i] > n) {
            return false;
        }
        flags.insert(flags.end(), runs[i], runs[i + 1]);
    }
    // The loop above stops a list that is too long; this catches one that is too short, such as
    // runs adding up to 7 for 10 points.
    if (flags.size() != n) {
        return false;
    }
    // The flags fix the exact number of coordinate bytes, which is why the two readers below can
    // advance without bounds checks.
    int64_t dataBytes = 0;
    for (BYTE flag : flags) {
        dataBytes += PointBytes(flag);
    }
    std::vector<BYTE> data(static_cast<size_t>(dataBytes));
    if (!in.Bytes(data.data(), dataBytes)) {
        return false;
    }
    if (!m_path->MakeBuffers(n)) {
        return false;
    }
    size_t at = 0;
    // Read as signed, so a stored 0xFE is -2.
    auto byte = [&]() { return static_cast<signed char>(data[at++]); };
    auto word = [&]() {
        auto v = static_cast<SHORT>(data[at] | (data[at + 1] << 8));
        at += 2;
        return v;
    };
    SHORT x = 0;
    SHORT y = 0;
    for (int i = 0; i < n; ++i) {
        BYTE flag = flags[static_cast<size_t>(i)];
        int xCode = (flag >> 4) & 3;
        int yCode = (flag >> 6) & 3;
        if (xCode == 3) {
            BYTE both = data[at++];
            x = static_cast<SHORT>(x + (both >> 4) - 8);
            y = static_cast<SHORT>(y + (both & 0x0F) - 8);
        } else {
            x = xCode == 1 ? byte() : (xCode == 2 ? static_cast<SHORT>(x + byte()) : word());
            // Y code 3 without X code 3 has no bytes and keeps the previous Y. Encode does not
            // produce it, but PointBytes counts it the same way.
            if (yCode != 3) {
                y = yCode == 1 ? byte() : (yCode == 2 ? static_cast<SHORT>(y + byte()) : word());
            }
        }
        m_path->m_points[i] = POINT{x, y};
        m_path->m_types[i] = flag & 0x0F;
    }
    // Set last, once the arrays hold the matching points.
    record.pointCount = n;
    record.flagsLength = length;
    return true;
}
