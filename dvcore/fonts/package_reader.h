// The one bounds-checked reader of font package bytes: big-endian integers of 1 to 4 bytes
// and byte ranges; any read past the end fails and every later read fails too.
#pragma once

#include <windows.h>

#include <cstdint>

class CPDPackageReader {
public:
    CPDPackageReader(const BYTE* bytes, int64_t length) : m_bytes(bytes), m_length(bytes ? length : 0) {}

    DWORD U(int width) {
        if (!m_ok || width < 1 || width > 4 || m_length - m_pos < width) {
            m_ok = false;
            return 0;
        }
        DWORD value = 0;
        for (int i = 0; i < width; ++i) {
            value = (value << 8) | m_bytes[m_pos++];
        }
        return value;
    }
    DWORD U8() { return U(1); }
    DWORD U16() { return U(2); }
    DWORD U24() { return U(3); }
    LONG S8() { return static_cast<int8_t>(U(1)); }
    LONG S16() { return static_cast<int16_t>(U(2)); }
    LONG S24() {
        DWORD v = U(3);
        return (v & 0x800000) ? static_cast<LONG>(v) - 0x1000000 : static_cast<LONG>(v);
    }
    // The next n bytes, or null (and the reader fails) when fewer are left.
    const BYTE* Bytes(int64_t n) {
        if (!m_ok || n < 0 || m_length - m_pos < n) {
            m_ok = false;
            return nullptr;
        }
        const BYTE* at = m_bytes + m_pos;
        m_pos += n;
        return at;
    }
    bool Seek(int64_t pos) {
        if (!m_ok || pos < 0 || pos > m_length) {
            return m_ok = false;
        }
        m_pos = pos;
        return true;
    }
    int64_t Pos() const { return m_pos; }
    int64_t Left() const { return m_length - m_pos; }
    int64_t Length() const { return m_length; }
    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }

private:
    const BYTE* m_bytes;
    int64_t m_length;
    int64_t m_pos = 0;
    bool m_ok = true;
};
