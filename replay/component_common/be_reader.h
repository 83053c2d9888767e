// A reader of big-endian values and byte runs over recorded bytes: every read is checked
// against what is left, and the first short read fails the reader for good, so a caller
// may read a whole record and test Ok() once.
#pragma once

#include <windows.h>

#include <string>

class RVPBigEndianReader {
public:
    RVPBigEndianReader(const BYTE* data, DWORD length) : m_data(data), m_left(data ? length : 0) {}

    bool Ok() const { return m_ok; }
    DWORD Left() const { return m_left; }

    WORD U16() {
        if (!Need(2))
            return 0;
        const WORD v = static_cast<WORD>(m_data[0] << 8 | m_data[1]);
        Advance(2);
        return v;
    }
    DWORD U32() {
        if (!Need(4))
            return 0;
        const DWORD v = static_cast<DWORD>(m_data[0]) << 24 | static_cast<DWORD>(m_data[1]) << 16 |
                        static_cast<DWORD>(m_data[2]) << 8 | m_data[3];
        Advance(4);
        return v;
    }
    // `count` bytes as a text; fails (and gives an empty text) when fewer are left.
    std::string Bytes(DWORD count) {
        if (!Need(count))
            return {};
        std::string out(reinterpret_cast<const char*>(m_data), count);
        Advance(count);
        return out;
    }
    // Skips `count` values of `width` bytes without overflowing the product.
    bool Skip(DWORD count, DWORD width) {
        if (width != 0 && count > m_left / width)
            return Fail();
        Advance(count * width);
        return m_ok;
    }

private:
    bool Need(DWORD count) { return m_ok && count <= m_left ? true : Fail(); }
    bool Fail() {
        m_ok = false;
        m_left = 0;
        return false;
    }
    void Advance(DWORD count) {
        m_data += count;
        m_left -= count;
    }

    const BYTE* m_data;
    DWORD m_left;
    bool m_ok = true;
};
