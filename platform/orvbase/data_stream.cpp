/*
 * Turns integers, doubles and texts into bytes on an output stream and back from an input stream.
 * Single integers pass through ReadValue and WriteValue down to ReadRaw and WriteRaw, where a
 * missing stream is caught; integer arrays are read in one piece and decoded in place. The swap
 * flag governs the integers and the length in front of a text, so reader and writer must set it
 * alike. Doubles take ten bytes in a fixed order that the flag does not change. Reads return no
 * failure code, so callers ask IsOk() afterwards.
 */
#include "data_stream.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

ORVDataStream::ORVDataStream(ORVInputStream* input) : m_input(input), m_mode(kInput) {}
ORVDataStream::ORVDataStream(ORVOutputStream* output) : m_output(output), m_mode(kOutput) {}
ORVDataStream::ORVDataStream(ORVInputStream* input, ORVOutputStream* output)
    : m_input(input), m_output(output), m_mode(kInputOutput) {}

// A null stream counts as failed. With both streams attached, an error on either one makes the
// whole object not ok, so it also stops text reads.
int ORVDataStream::IsOk() const {
    const bool inputOk = m_input && m_input->GetError() == 0;
    const bool outputOk = m_output && m_output->GetError() == 0;
    switch (m_mode) {
    case kInput:
        return inputOk;
    case kOutput:
        return outputOk;
    case kInputOutput:
        return inputOk && outputOk;
    default:
        return 0;
    }
}

// Marks the input as ended, so that IsOk() reports a read refused before any byte was taken.
bool ORVDataStream::FailInput() {
    if (m_input)
        m_input->SetError(ORV_STREAM_ERROR_EOF);
    return false;
}

bool ORVDataStream::ReadRaw(void* buffer, DWORD length) {
    if (!m_input)
        return false;
    // A short read counts as a failure even when the stream itself reports no error.
    return m_input->Read(buffer, length) == length && m_input->GetError() == 0;
}

void ORVDataStream::WriteRaw(const void* buffer, DWORD length) {
    if (m_output)
        m_output->Write(buffer, length);
}

// Values are stored least significant byte first; the swap stores them the other way.
ULONGLONG ORVDataStream::ReadValue(DWORD width) {
    // Width must not exceed the 8 bytes of this buffer. A failed read gives 0, which looks like a
    // stored 0 unless the caller checks IsOk().
    BYTE bytes[8] = {};
    if (!ReadRaw(bytes, width))
        return 0;
    ULONGLONG value = 0;
    for (DWORD i = 0; i < width; ++i) {
        // Bytes 01 02 03 04 with width 4 use shifts 0, 8, 16, 24 and give 0x04030201; swapped, the
        // shifts are 24, 16, 8, 0 and give 0x01020304.
        const DWORD shift = m_swap ? 8 * (width - 1 - i) : 8 * i;
        value |= static_cast<ULONGLONG>(bytes[i]) << shift;
    }
    return value;
}

void ORVDataStream::WriteValue(ULONGLONG value, DWORD width) {
    BYTE bytes[8];
    for (DWORD i = 0; i < width; ++i) {
        // Same shifts as in ReadValue, so a value comes back unchanged when both sides use the
        // same swap setting.
        const DWORD shift = m_swap ? 8 * (width - 1 - i) : 8 * i;
        bytes[i] = static_cast<BYTE>(value >> shift);
    }
    WriteRaw(bytes, width);
}

BYTE ORVDataStream::Read8() { return static_cast<BYTE>(ReadValue(1)); }
WORD ORVDataStream::Read16() { return static_cast<WORD>(ReadValue(2)); }
DWORD ORVDataStream::Read32() { return static_cast<DWORD>(ReadValue(4)); }
void ORVDataStream::Write8(BYTE value) { WriteValue(value, 1); }
void ORVDataStream::Write16(WORD value) { WriteValue(value, 2); }
void ORVDataStream::Write32(DWORD value) { WriteValue(value, 4); }

void ORVDataStream::Read8(void* buffer, DWORD length) {
    if (buffer && length)
        ReadRaw(buffer, length);
}

void ORVDataStream::Write8(const void* buffer, DWORD length) {
    if (buffer && length)
        WriteRaw(buffer, length);
}

namespace {

// One read of the whole run, then each element reversed in place when swapped.
template <class T>
void ReadArray(ORVDataStream& stream, T* values, DWORD count, DWORD swap) {
    // The callers let a null array through their size check, and it ends here without touching the
    // stream.
    if (!values || count == 0)
        return;
    stream.Read8(values, count * static_cast<DWORD>(sizeof(T)));
    for (DWORD i = 0; i < count; ++i) {
        BYTE* bytes = reinterpret_cast<BYTE*>(values + i);
        // The element is built up in a separate variable because bytes points into the element
        // itself; storing early would overwrite bytes still to be read. Working with shifts makes
        // the result independent of the host's byte order.
        T value = 0;
        for (size_t b = 0; b < sizeof(T); ++b) {
            const size_t shift = swap ? 8 * (sizeof(T) - 1 - b) : 8 * b;
            value = static_cast<T>(value | (static_cast<T>(bytes[b]) << shift));
        }
        values[i] = value;
    }
}

}  // namespace

void ORVDataStream::Read16(WORD* values, DWORD count) {
    // Dividing the bytes left, instead of multiplying count, avoids a wrap: 0x80000001 elements of
    // 2 bytes would come out as 2 bytes in a DWORD. It also ensures the product in ReadArray fits.
    // With 5 bytes left, 2 elements pass and 3 are refused, leaving the array as it was.
    if (values && count > Available() / 2)
        FailInput();
    else
        ReadArray(*this, values, count, m_swap);
}

void ORVDataStream::Read32(DWORD* values, DWORD count) {
    if (values && count > Available() / 4)
        FailInput();
    else
        ReadArray(*this, values, count, m_swap);
}

void ORVDataStream::Read64(ULONGLONG* values, DWORD count) {
    if (values && count > Available() / 8)
        FailInput();
    else
        ReadArray(*this, values, count, m_swap);
}

void ORVDataStream::Write16(const WORD* values, DWORD count) {
    // The null test sits in the loop condition, so a null array writes nothing whatever the count.
    for (DWORD i = 0; values && i < count; ++i)
        WriteValue(values[i], 2);
}

void ORVDataStream::Write32(const DWORD* values, DWORD count) {
    for (DWORD i = 0; values && i < count; ++i)
        WriteValue(values[i], 4);
}

void ORVDataStream::Write64(const ULONGLONG* values, DWORD count) {
    for (DWORD i = 0; values && i < count; ++i)
        WriteValue(values[i], 8);
}

void ORVDataStream::ReadDouble(double* values, DWORD count) {
    for (DWORD i = 0; values && i < count; ++i) {
        BYTE bytes[kExtendedSize] = {};
        // Each element is read on its own, and one that cannot be read in full becomes 0.0.
        values[i] = ReadRaw(bytes, kExtendedSize) ? FromExtended(bytes) : 0.0;
    }
}

void ORVDataStream::WriteDouble(const double* values, DWORD count) {
    for (DWORD i = 0; values && i < count; ++i) {
        BYTE bytes[kExtendedSize];
        ToExtended(values[i], bytes);
        WriteRaw(bytes, kExtendedSize);
    }
}

ORVDataStream& ORVDataStream::operator>>(float& v) {
    double wide = 0;
    ReadDouble(&wide, 1);
    v = static_cast<float>(wide);
    return *this;
}

ORVDataStream& ORVDataStream::operator>>(ORVString& v) {
    // Cleared first, so each early return below leaves an empty text and not the previous one.
    v = ORVString();
    const DWORD length = Read32();
    if (length == 0 || !IsOk())
        return *this;
    // A length beyond the bytes present is refused before anything is allocated.
    if (length > Available()) {
        FailInput();
        return *this;
    }
    // The extra char is for the terminator, which is not stored in the stream; widening to size_t
    // first keeps the addition from wrapping at 32 bits.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(length) + 1]);
    if (!buffer)
        return *this;
    if (ReadRaw(buffer.get(), length)) {
        buffer[length] = '\0';
        v = ORVString(buffer.get());
    }
    return *this;
}

// Writes a 4-byte length and then the characters without a terminator: "abc" unswapped is 03 00 00
// 00 61 62 63. An empty text is just the four zero bytes.
void ORVDataStream::WriteText(const char* bytes, DWORD length) {
    Write32(length);
    if (length)
        WriteRaw(bytes, length);
}

ORVDataStream& ORVDataStream::operator<<(const ORVString& v) {
    WriteText(v.GetBuffer(), v.GetLength());
    return *this;
}

ORVDataStream& ORVDataStream::operator<<(const char* text) {
    // A null pointer is written as an empty text.
    WriteText(text, text ? static_cast<DWORD>(std::strlen(text)) : 0);
    return *this;
}

void ORVDataStream::ToExtended(double value, BYTE out[kExtendedSize]) {
    DWORD sign = 0;
    if (value < 0) {
        sign = 0x8000;
        value = -value;
    }
    DWORD exponent = 0;
    DWORD high = 0;
    DWORD low = 0;
    if (value != 0 && !std::isnan(value)) {
        int e = 0;
        // frexp gives value = f * 2^e with f from 0.5 up to but not including 1. For 1.0 that is f
        // = 0.5 and e = 1.
        double f = std::frexp(value, &e);
        if (std::isinf(value) || e > 16384 || !(f < 1)) {
            // Infinity is stored as the highest exponent with a zero mantissa, which FromExtended
            // maps back to HUGE_VAL.
            exponent = sign | 0x7FFF;
        } else {
            // The bias is 16383, less one because f starts at 0.5 and not at 1. For 1.0 the field
            // becomes 1 + 16382 = 16383, or 0x3FFF.
            e += 16382;
            if (e < 0) {
                f = std::ldexp(f, e);
                e = 0;
            }
            exponent = static_cast<DWORD>(e) | sign;
            // Splits the 64-bit mantissa into two halves. For 1.0, 0.5 * 2^32 gives high =
            // 0x80000000 and low = 0, so the ten bytes are 3F FF 80 and seven zeros.
            f = std::ldexp(f, 32);
            const double upper = std::floor(f);
            high = static_cast<DWORD>(upper);
            low = static_cast<DWORD>(std::floor(std::ldexp(f - upper, 32)));
        }
    }
    out[0] = static_cast<BYTE>(exponent >> 8);
    out[1] = static_cast<BYTE>(exponent);
    for (int i = 0; i < 4; ++i) {
        out[2 + i] = static_cast<BYTE>(high >> (24 - 8 * i));
        out[6 + i] = static_cast<BYTE>(low >> (24 - 8 * i));
    }
}

double ORVDataStream::FromExtended(const BYTE in[kExtendedSize]) {
    // The top bit of the first byte is the sign and is masked off here; it is applied on return.
    const int exponent = ((in[0] & 0x7F) << 8) | in[1];
    DWORD high = 0;
    DWORD low = 0;
    for (int i = 0; i < 4; ++i) {
        high = (high << 8) | in[2 + i];
        low = (low << 8) | in[6 + i];
    }
    double value;
    if (exponent == 0 && high == 0 && low == 0)
        value = 0;
    else if (exponent == 0x7FFF)
        value = HUGE_VAL;
    else
        value = std::ldexp(high, exponent - 16383 - 31) + std::ldexp(low, exponent - 16383 - 63);
    return (in[0] & 0x80) ? -value : value;
}
