// ORVDataStream: fixed-width values, byte runs and texts over the base library's streams,
// least significant byte first unless the swap is set.
#pragma once

#include <windows.h>

#include "orvbase/memory_stream.h"
#include "orvbase/orv_string.h"

// Passed to SetNetWorkByteOrderTo: the first value selects least significant byte first, the
// second the reverse.
enum BytesOrder { ORV_HOST_BYTE_ORDER = 0, ORV_NETWORK_BYTE_ORDER = 1 };

// Holds plain pointers to the streams and never deletes them, so they must outlive this object.
// Which constructor is used fixes the mode that IsOk() judges by.
class ORVDataStream {
public:
    // Two bytes of sign and exponent followed by eight of mantissa.
    static constexpr DWORD kExtendedSize = 10;

    explicit ORVDataStream(ORVInputStream* input);
    explicit ORVDataStream(ORVOutputStream* output);
    ORVDataStream(ORVInputStream* input, ORVOutputStream* output);

    int IsOk() const;
    // Takes effect from the next value on; bytes already written stay as they are. Raw byte runs
    // and doubles ignore it.
    void SetNetWorkByteOrderTo(BytesOrder order) { m_swap = order != ORV_HOST_BYTE_ORDER ? 1 : 0; }
    DWORD GetReserved() const { return m_reserved2; }
    // Bytes left in the input stream (0 without one).
    DWORD Available() const { return m_input ? m_input->Available() : 0; }

    BYTE Read8();
    WORD Read16();
    DWORD Read32();
    // Copies bytes as they are, without any swap; a null buffer or zero length does nothing.
    void Read8(void* buffer, DWORD length);
    void Read16(WORD* values, DWORD count);
    void Read32(DWORD* values, DWORD count);
    void Read64(ULONGLONG* values, DWORD count);
    // Consumes ten bytes for each value, not eight.
    void ReadDouble(double* values, DWORD count);

    void Write8(BYTE value);
    void Write16(WORD value);
    void Write32(DWORD value);
    void Write8(const void* buffer, DWORD length);
    void Write16(const WORD* values, DWORD count);
    void Write32(const DWORD* values, DWORD count);
    void Write64(const ULONGLONG* values, DWORD count);
    void WriteDouble(const double* values, DWORD count);

    ORVDataStream& operator>>(unsigned char& v) { v = Read8(); return *this; }
    ORVDataStream& operator>>(char& v) { v = static_cast<char>(Read8()); return *this; }
    ORVDataStream& operator>>(WORD& v) { v = Read16(); return *this; }
    ORVDataStream& operator>>(SHORT& v) { v = static_cast<SHORT>(Read16()); return *this; }
    ORVDataStream& operator>>(DWORD& v) { v = Read32(); return *this; }
    ORVDataStream& operator>>(LONG& v) { v = static_cast<LONG>(Read32()); return *this; }
    // Goes through the array read, so with fewer than 8 bytes left v keeps its old value, while
    // the narrower integers become 0.
    ORVDataStream& operator>>(ULONGLONG& v) { Read64(&v, 1); return *this; }
    ORVDataStream& operator>>(double& v) { ReadDouble(&v, 1); return *this; }
    ORVDataStream& operator>>(float& v);
    ORVDataStream& operator>>(ORVString& v);

    ORVDataStream& operator<<(unsigned char v) { Write8(v); return *this; }
    ORVDataStream& operator<<(char v) { Write8(static_cast<BYTE>(v)); return *this; }
    ORVDataStream& operator<<(WORD v) { Write16(v); return *this; }
    ORVDataStream& operator<<(SHORT v) { Write16(static_cast<WORD>(v)); return *this; }
    ORVDataStream& operator<<(DWORD v) { Write32(v); return *this; }
    ORVDataStream& operator<<(LONG v) { Write32(static_cast<DWORD>(v)); return *this; }
    ORVDataStream& operator<<(ULONGLONG v) { Write64(&v, 1); return *this; }
    ORVDataStream& operator<<(double v) { WriteDouble(&v, 1); return *this; }
    // A float is widened and takes the same ten bytes as a double, so either type can read it
    // back.
    ORVDataStream& operator<<(float v) { return *this << static_cast<double>(v); }
    ORVDataStream& operator<<(const ORVString& v);
    ORVDataStream& operator<<(const char* text);

    // The 80-bit extended form of a double, most significant byte first, and back.
    static void ToExtended(double value, BYTE out[kExtendedSize]);
    // Needs ten readable bytes at in and uses no stream, so it can be called on any buffer.
    static double FromExtended(const BYTE in[kExtendedSize]);

private:
    enum Mode : DWORD { kInput = 0, kOutput = 1, kInputOutput = 2 };

    // Width is in bytes, at most 8.
    ULONGLONG ReadValue(DWORD width);
    void WriteValue(ULONGLONG value, DWORD width);
    bool ReadRaw(void* buffer, DWORD length);
    void WriteRaw(const void* buffer, DWORD length);
    void WriteText(const char* bytes, DWORD length);
    // Returns false in every case, with or without an input stream.
    bool FailInput();

    ORVInputStream* m_input = nullptr;
    ORVOutputStream* m_output = nullptr;
    DWORD m_reserved1 = 0;
    DWORD m_reserved2 = 0;
    // 0 or 1; read anew for each integer, so it may change between values.
    DWORD m_swap = 0;
    // Set once by the constructor and read only by IsOk(); the reads and writes test the pointers
    // instead.
    DWORD m_mode = kInput;
};
