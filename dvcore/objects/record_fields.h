// Field runs of the small shape-property records: the one reader and writer that moves a
// record's bytes between an archive and its in-memory layout, never past the record's end.
#pragma once

#include <windows.h>

#include <cstring>

#include "archive.h"

// Little-endian values inside in-memory records.
inline WORD PDGetU16(const BYTE* record, int offset) {
    return static_cast<WORD>(record[offset] | (record[offset + 1] << 8));
}
inline DWORD PDGetU32(const BYTE* record, int offset) {
    return static_cast<DWORD>(record[offset]) | (static_cast<DWORD>(record[offset + 1]) << 8) |
           (static_cast<DWORD>(record[offset + 2]) << 16) | (static_cast<DWORD>(record[offset + 3]) << 24);
}
inline void PDSetU16(BYTE* record, int offset, WORD value) {
    record[offset] = static_cast<BYTE>(value);
    record[offset + 1] = static_cast<BYTE>(value >> 8);
}
inline void PDSetU32(BYTE* record, int offset, DWORD value) {
    for (int i = 0; i < 4; ++i) {
        record[offset + i] = static_cast<BYTE>(value >> (8 * i));
    }
}

// Reads or writes runs of bytes in stored order. A read that the record cannot hold reads
// nothing and marks the cursor failed; every later read is refused too.
class PDFieldCursor {
public:
    // Reading: the record's fields end length bytes from the archive's position.
    static PDFieldCursor Reader(CPDArchive& ar, int length) { return PDFieldCursor(ar, true, ar.GetPosition() + length); }
    static PDFieldCursor Writer(CPDArchive& ar) { return PDFieldCursor(ar, false, 0); }

    bool IsReading() const { return m_reading; }
    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    // Bytes the record still holds (0 when writing).
    int Left() {
        if (!m_reading) {
            return 0;
        }
        int left = m_end - m_ar.GetPosition();
        return left > 0 ? left : 0;
    }
    bool HasLeft(int n) { return m_reading ? m_ok && Left() >= n : true; }
    int End() const { return m_end; }
    CPDArchive& Archive() { return m_ar; }

    PDFieldCursor& Run(BYTE* record, int offset, int length) {
        if (!m_ok) {
            return *this;
        }
        if (!m_reading) {
            m_ar.Write(record + offset, length);
            return *this;
        }
        if (Left() < length || m_ar.Read(record + offset, length) != length) {
            m_ok = false;
        }
        return *this;
    }
    PDFieldCursor& Byte(BYTE* record, int offset) { return Run(record, offset, 1); }
    PDFieldCursor& U8(BYTE& value) { return Run(&value, 0, 1); }
    PDFieldCursor& U16(WORD& value) {
        BYTE b[2];
        PDSetU16(b, 0, value);
        Run(b, 0, 2);
        if (m_reading && m_ok) {
            value = PDGetU16(b, 0);
        }
        return *this;
    }
    PDFieldCursor& U32(DWORD& value) {
        BYTE b[4];
        PDSetU32(b, 0, value);
        Run(b, 0, 4);
        if (m_reading && m_ok) {
            value = PDGetU32(b, 0);
        }
        return *this;
    }
    // Moves to the record's end (reading), so bytes the fields did not name are skipped.
    void SkipToEnd() {
        if (m_reading && m_ar.GetPosition() < m_end) {
            m_ar.Seek(kPDSeekBegin, m_end);
        }
    }

private:
    PDFieldCursor(CPDArchive& ar, bool reading, int end) : m_ar(ar), m_reading(reading), m_end(end) {}

    CPDArchive& m_ar;
    bool m_reading;
    int m_end;
    bool m_ok = true;
};
