// Metafiles for tests and benchmarks: a small EMF writer (a header, then records of 32-bit
// fields), the bytes of a metafile recorded through the drawing layer, and the objects a
// target shape holds.
#pragma once

#include <windows.h>

#include <cstring>
#include <initializer_list>
#include <vector>

class CPDObject;

// Closes a recording device context and returns the metafile's bytes.
inline std::vector<BYTE> CloseAndTakeBits(HDC recorder) {
    HENHMETAFILE emf = CloseEnhMetaFile(recorder);
    std::vector<BYTE> bytes(emf ? GetEnhMetaFileBits(emf, 0, nullptr) : 0);
    if (!bytes.empty()) {
        GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    }
    DeleteEnhMetaFile(emf);
    return bytes;
}

// Every object of the target, in drawing order.
template <typename Shape>
std::vector<CPDObject*> DrawnObjects(Shape& target) {
    std::vector<CPDObject*> out;
    for (int i = 0; i < target.GetTableCount(); ++i) {
        auto* table = target.GetTable(i);
        for (int j = 0; j < table->GetObjectCount(); ++j) {
            out.push_back(table->GetEntry(j)->object);
        }
    }
    return out;
}

class TestEmf {
public:
    // frame in 0.01 mm; device in pixels and millimetres.
    // headerBytes: 88, or more for the later header forms (the extra fields stay zero).
    TestEmf(RECT frame = {0, 0, 2540, 2540}, SIZE device = {960, 960}, SIZE mm = {254, 254},
            RECT bounds = {0, 0, 959, 959}, DWORD headerBytes = 88) {
        DWORD h[22] = {};
        h[0] = EMR_HEADER;
        h[1] = headerBytes;
        std::memcpy(&h[2], &bounds, 16);
        std::memcpy(&h[6], &frame, 16);
        h[10] = ENHMETA_SIGNATURE;
        h[11] = 0x10000;
        h[14] = 256;  // handle count
        std::memcpy(&h[18], &device, 8);
        std::memcpy(&h[20], &mm, 8);
        Append(h, 88);
        m_bytes.resize(headerBytes, 0);
        m_records = 1;
    }

    TestEmf& Rec(DWORD type, std::initializer_list<DWORD> fields) {
        const DWORD size = 8 + static_cast<DWORD>(fields.size()) * 4;
        Append(&type, 4);
        Append(&size, 4);
        for (DWORD f : fields) {
            Append(&f, 4);
        }
        ++m_records;
        return *this;
    }
    // A record of raw bytes after its head.
    TestEmf& Raw(DWORD type, const std::vector<BYTE>& body) {
        const DWORD size = 8 + static_cast<DWORD>(body.size());
        Append(&type, 4);
        Append(&size, 4);
        Append(body.data(), body.size());
        ++m_records;
        return *this;
    }
    // Closes with EMR_EOF and fills in the header's totals.
    std::vector<BYTE> Finish(bool eof = true) {
        if (eof) {
            Rec(EMR_EOF, {0, 16, 20});
        }
        const auto bytes = static_cast<DWORD>(m_bytes.size());
        std::memcpy(m_bytes.data() + 48, &bytes, 4);
        std::memcpy(m_bytes.data() + 52, &m_records, 4);
        return m_bytes;
    }

    static DWORD F(float v) {
        DWORD d;
        std::memcpy(&d, &v, 4);
        return d;
    }
    static DWORD I(int v) { return static_cast<DWORD>(v); }

private:
    void Append(const void* p, size_t n) {
        const auto* b = static_cast<const BYTE*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }

    std::vector<BYTE> m_bytes;
    DWORD m_records = 0;
};
