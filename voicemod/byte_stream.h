// CCmByteStreamT: integers and 16-bit-counted strings over a message block; keeps the
// first failure and traces every failed operation.
#pragma once

#include <windows.h>

#include "netkit/cm_string.h"
#include "netkit/message_block.h"
#include "netkit/result_codes.h"

// Network order: most significant byte first.
struct CCmHtoNConvertor {
    static constexpr bool kBigEndian = true;
};
// Host order of the platform the messages were designed on: least significant byte first.
struct CCmNilConvertor {
    static constexpr bool kBigEndian = false;
};

void TraceByteStreamFailure(bool writing, int result, const void* stream);

template <class ConvertorType>
class CCmByteStreamT {
public:
    static constexpr DWORD kMaxStringLength = 0xFFFF;

    explicit CCmByteStreamT(CCmMessageBlock& mb) : m_mb(mb) {}

    bool IsGood() const { return m_result == CM_OK && m_failed == 0; }

    CCmByteStreamT& Write(const void* bytes, DWORD count) {
        if (IsGood())
            m_result = m_mb.Write(bytes, count);
        if (!IsGood())
            TraceByteStreamFailure(true, m_result, this);
        return *this;
    }

    CCmByteStreamT& Read(void* bytes, DWORD count) {
        if (IsGood())
            m_result = m_mb.Read(bytes, count, nullptr, TRUE);
        if (!IsGood())
            TraceByteStreamFailure(false, m_result, this);
        return *this;
    }

    CCmByteStreamT& operator<<(BYTE v) { return Write(&v, 1); }
    CCmByteStreamT& operator<<(WORD v) { return WriteInteger(v, 2); }
    CCmByteStreamT& operator<<(DWORD v) { return WriteInteger(v, 4); }
    CCmByteStreamT& operator<<(const CCmString& s) { return WriteString(s.data(), static_cast<DWORD>(s.size())); }

    CCmByteStreamT& operator>>(BYTE& v) { return Read(&v, 1); }
    CCmByteStreamT& operator>>(WORD& v) { return ReadInteger(v, 2); }
    CCmByteStreamT& operator>>(DWORD& v) { return ReadInteger(v, 4); }
    CCmByteStreamT& operator>>(CCmString& s) { return ReadString(s); }

    // A 16-bit length, then the bytes; a longer string fails the stream rather than
    // going out cut.
    CCmByteStreamT& WriteString(const char* bytes, DWORD length) {
        if (length > kMaxStringLength) {
            m_failed = 1;
            return Write(nullptr, 0);
        }
        *this << static_cast<WORD>(length);
        return length ? Write(bytes, length) : *this;
    }

    // A length of 0 leaves the target as it was; a length beyond the bytes present
    // fails before anything is allocated.
    CCmByteStreamT& ReadString(CCmString& s) {
        WORD length = 0;
        *this >> length;
        if (!IsGood() || length == 0)
            return *this;
        if (length > m_mb.GetChainedLength()) {
            m_result = CM_ERROR_PARTIAL_DATA;
            return Read(nullptr, 0);
        }
        s.assign(length, '\0');
        return Read(s.data(), length);
    }

private:
    template <class T>
    CCmByteStreamT& WriteInteger(T value, int width) {
        BYTE bytes[4];
        for (int i = 0; i < width; ++i)
            bytes[i] = static_cast<BYTE>(value >> (8 * (ConvertorType::kBigEndian ? width - 1 - i : i)));
        return Write(bytes, static_cast<DWORD>(width));
    }

    template <class T>
    CCmByteStreamT& ReadInteger(T& value, int width) {
        BYTE bytes[4] = {};
        Read(bytes, static_cast<DWORD>(width));
        T result = 0;
        for (int i = 0; i < width; ++i)
            result = static_cast<T>(result | (static_cast<T>(bytes[i])
                                              << (8 * (ConvertorType::kBigEndian ? width - 1 - i : i))));
        value = IsGood() ? result : 0;
        return *this;
    }

    CCmMessageBlock& m_mb;
    int m_result = CM_OK;
    int m_failed = 0;
};

using CCmByteStreamNetwork = CCmByteStreamT<CCmHtoNConvertor>;
using CCmByteStreamHost = CCmByteStreamT<CCmNilConvertor>;
