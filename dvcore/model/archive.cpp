// The abstract archive and the memory archive.
#include "archive.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "color.h"
#include "memory.h"

namespace {
// Supplies the typed and colour-pair encoding shared by archives, and an archive held in memory.
// The base class's stream operations move nothing and return 0; its typed calls go through the
// virtual Read, Write and ConvertByteOrder, so a derived archive gets the encoding by overriding
// those. The memory archive either works directly on a caller's block or on its own buffer, and
// changes from the first to the second when it must grow beyond the block. Write and Seek reserve
// room before they move the position, then raise the length to match, so the position stays within
// the length.
constexpr unsigned kFirstBufferSize = 256;

// Typed values move 1, 2 or 4 bytes: copies of a known size need no library call.
inline void CopyBytes(BYTE* dst, const BYTE* src, int n) {
    switch (n) {
    case 1:
        *dst = *src;
        break;
    case 2:
        std::memcpy(dst, src, 2);
        break;
    case 4:
        std::memcpy(dst, src, 4);
        break;
    default:
        std::memcpy(dst, src, static_cast<size_t>(n));
        break;
    }
}
}  // namespace

int CPDArchive::ConvertByteOrder(void*, int) {
    return 0;
}

int CPDArchive::Write(const void*, int) {
    return 0;
}

int CPDArchive::Read(void*, int) {
    return 0;
}

int CPDArchive::Seek(int, int) {
    return 0;
}

int CPDArchive::GetPosition() {
    return 0;
}

int CPDArchive::GetLength() {
    return 0;
}

CPDArchive& CPDArchive::WriteByte(BYTE value) {
    Write(&value, 1);
    return *this;
}

// Shifting fixes the order whatever the host's own, so 0x1234 goes out as 34 12 unless
// ConvertByteOrder changes it. The result of Write is dropped, and the returned reference does not
// show a failure.
CPDArchive& CPDArchive::WriteWord(WORD value) {
    BYTE bytes[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
    ConvertByteOrder(bytes, 2);
    Write(bytes, 2);
    return *this;
}

CPDArchive& CPDArchive::WriteDWord(DWORD value) {
    BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
                     static_cast<BYTE>(value >> 24)};
    ConvertByteOrder(bytes, 4);
    Write(bytes, 4);
    return *this;
}

CPDArchive& CPDArchive::ReadByte(BYTE& value) {
    Read(&value, 1);
    return *this;
}

CPDArchive& CPDArchive::ReadWord(WORD& value) {
    DWORD v = 0;
    // The helper fills a DWORD, so a local one is used and the caller's word is set only after a
    // full read.
    if (PDReadLittleEndian(*this, 2, v)) {
        value = static_cast<WORD>(v);
    }
    return *this;
}

CPDArchive& CPDArchive::ReadDWord(DWORD& value) {
    PDReadLittleEndian(*this, 4, value);
    return *this;
}

bool PDReadLittleEndian(CPDArchive& ar, int size, DWORD& value) {
    BYTE bytes[4] = {};
    // A short read leaves value alone but may still have moved the position: a memory archive with
    // 3 bytes left, asked for 4, hands over the 3 and then fails here.
    if (size < 1 || size > 4 || ar.Read(bytes, size) != size) {
        return false;
    }
    if (size > 1) {
        ar.ConvertByteOrder(bytes, size);
    }
    // The array starts zeroed, so the bytes above size add nothing.
    value = static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) | (static_cast<DWORD>(bytes[2]) << 16) |
            (static_cast<DWORD>(bytes[3]) << 24);
    return true;
}

// The colours take 1, 4 or 6 bytes, and only the returned flags tell which form was written, so
// the caller must keep them for ReadColorPair. Flag bits are added and not cleared, so both form
// bits must be clear on entry.
BYTE CPDArchive::WriteColorPair(const BYTE first[3], const BYTE second[3], BYTE flags) {
    int i1 = PDFindStandardColor(first);
    int i2 = PDFindStandardColor(second);
    bool has1 = i1 != kPDNoStandardColor;
    bool has2 = i2 != kPDNoStandardColor;
    if (has1 && has2) {
        // The first colour's index goes in the low half: indices 3 and 10 give 0xA3.
        WriteByte(static_cast<BYTE>((i2 << 4) | i1));
        return flags | kPDColorFirstIndexed | kPDColorSecondIndexed;
    }
    if (has1) {
        WriteByte(static_cast<BYTE>(i1));
        Write(second, 3);
        return flags | kPDColorFirstIndexed;
    }
    if (has2) {
        Write(first, 3);
        WriteByte(static_cast<BYTE>(i2));
        return flags | kPDColorSecondIndexed;
    }
    Write(first, 3);
    Write(second, 3);
    return flags;
}

// The result is the size of the form the flags call for, not the number of bytes obtained, so it
// is the same when the archive ends early. An index that cannot be read leaves its colour
// unchanged.
BYTE CPDArchive::ReadColorPair(BYTE first[3], BYTE second[3], BYTE flags) {
    bool indexed1 = (flags & kPDColorFirstIndexed) != 0;
    bool indexed2 = (flags & kPDColorSecondIndexed) != 0;
    if (indexed1 && indexed2) {
        BYTE b = 0;
        if (Read(&b, 1) == 1) {
            PDGetStandardColor(b & 0x0F, first);
            PDGetStandardColor(b >> 4, second);
        }
        return 1;
    }
    if (indexed1) {
        BYTE b = 0;
        if (Read(&b, 1) == 1) {
            PDGetStandardColor(b & 0x0F, first);
        }
        Read(second, 3);
        return 4;
    }
    if (indexed2) {
        Read(first, 3);
        BYTE b = 0;
        if (Read(&b, 1) == 1) {
            PDGetStandardColor(b & 0x0F, second);
        }
        return 4;
    }
    Read(first, 3);
    Read(second, 3);
    return 6;
}

int PDRemainingBytes(CPDArchive& ar) {
    int rest = ar.GetLength() - ar.GetPosition();
    return rest > 0 ? rest : 0;
}

CPDMemArchive::CPDMemArchive() {
    m_kind = kPDArchiveMemory;
    m_buffer.Reserve(kFirstBufferSize);
}

// Null data or a negative size gives an empty archive. The pointer is kept even then, so an owned
// block is still freed. Writes that fit within the size go straight into the caller's bytes.
CPDMemArchive::CPDMemArchive(void* data, int size, bool owns) {
    m_kind = kPDArchiveMemory;
    m_buffer.Reserve(kFirstBufferSize);
    if (!data || size < 0) {
        size = 0;
    }
    m_callerData = static_cast<BYTE*>(data);
    m_callerSize = size;
    m_ownsCallerData = owns;
    m_readingInPlace = true;
    m_length = size;
}

CPDMemArchive::~CPDMemArchive() {
    ReleaseCallerBuffer();
}

void CPDMemArchive::ReleaseCallerBuffer() {
    if (m_ownsCallerData) {
        PDFree(m_callerData);
    }
    // Clearing the fields lets the destructor call this again after Reserve has done so, without a
    // second free.
    m_callerData = nullptr;
    m_callerSize = 0;
    m_ownsCallerData = false;
}

bool CPDMemArchive::Reserve(unsigned size) {
    // Positions and lengths are signed 32-bit.
    if (size > static_cast<unsigned>(INT_MAX)) {
        return false;
    }
    if (m_readingInPlace) {
        if (static_cast<unsigned>(m_callerSize) >= size) {
            return true;
        }
        // The caller's block is given up only after its bytes are copied, so a failed reservation
        // leaves the archive reading in place as before. After the change, pointers taken earlier
        // from GetData no longer refer to the archive's data.
        if (!m_buffer.Reserve(size)) {
            return false;
        }
        if (m_callerSize > 0) {
            std::memcpy(m_buffer.Data(), m_callerData, static_cast<size_t>(m_callerSize));
        }
        m_readingInPlace = false;
        ReleaseCallerBuffer();
        return true;
    }
    if (m_buffer.Capacity() >= size) {
        return true;
    }
    uint64_t rounded = size;
    if (m_growStep > 0) {
        uint64_t step = static_cast<uint64_t>(m_growStep);
        // Rounds up to a whole step, so 5000 becomes 8192 with a step of 4096. Close to INT_MAX
        // the rounded size would pass the limit, and the exact size is used instead.
        rounded = (rounded + step - 1) / step * step;
        if (rounded > static_cast<uint64_t>(INT_MAX)) {
            rounded = size;
        }
    }
    return m_buffer.Reserve(static_cast<unsigned>(rounded)) != 0;
}

BYTE* CPDMemArchive::GetData() const {
    return m_readingInPlace ? m_callerData : m_buffer.Data();
}

int CPDMemArchive::GetCapacity() const {
    return m_readingInPlace ? m_callerSize : static_cast<int>(m_buffer.Capacity());
}

void CPDMemArchive::UpdateLength() {
    // The length only grows here, so going back to patch earlier bytes does not cut off what
    // follows.
    if (m_position > m_length) {
        m_length = m_position;
    }
}

int CPDMemArchive::Write(const void* data, int size) {
    if (size <= 0 || !data) {
        return 0;
    }
    // The sum is 64-bit because position plus size can pass INT_MAX. A write goes in whole or not
    // at all: without room it returns 0 and the position stays.
    int64_t end = static_cast<int64_t>(m_position) + size;
    if (end > GetCapacity() && (end > INT_MAX || !Reserve(static_cast<unsigned>(end)))) {
        return 0;
    }
    // GetData is called after Reserve because growing can move the storage.
    CopyBytes(GetData() + m_position, static_cast<const BYTE*>(data), size);
    m_position = static_cast<int>(end);
    UpdateLength();
    return size;
}

int CPDMemArchive::Read(void* data, int size) {
    if (size <= 0 || !data) {
        return 0;
    }
    // A read across the end is shortened: at position 8 of 10, asking for 4 gives 2.
    int n = m_length - m_position;
    if (n > size) {
        n = size;
    }
    if (n <= 0) {
        return 0;
    }
    CopyBytes(static_cast<BYTE*>(data), GetData() + m_position, n);
    m_position += n;
    return n;
}

int CPDMemArchive::Seek(int origin, int offset) {
    int64_t target;
    switch (origin) {
    case kPDSeekBegin:
        target = offset;
        break;
    case kPDSeekCurrent:
        target = static_cast<int64_t>(m_position) + offset;
        break;
    case kPDSeekEnd:
        target = static_cast<int64_t>(m_length) + offset;
        break;
    default:
        return m_position;
    }
    // Targets before the start stop at 0: with length 100, -200 from the end goes to 0, while +50
    // from the end makes both position and length 150.
    if (target < 0) {
        target = 0;
    }
    // A seek past the end lengthens the archive; the gap gets real, zeroed room so that
    // the data pointer always holds at least length bytes. Without that room the
    // position stays where it was.
    if (target > m_length && (target > INT_MAX || !Reserve(static_cast<unsigned>(target)))) {
        return m_position;
    }
    m_position = static_cast<int>(target);
    UpdateLength();
    return m_position;
}
