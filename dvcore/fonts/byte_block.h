// An owned byte array of a font package: opaque data kept as read and written back whole.
#pragma once

#include <windows.h>

#include <vector>

#include "pd_base.h"

class CPDByteBlock : public CPDBase {
public:
    CPDByteBlock() = default;
    CPDByteBlock(const BYTE* bytes, int n) { Set(bytes, n); }

    void Set(const BYTE* bytes, int n) {
        if (bytes && n > 0) {
            m_bytes.assign(bytes, bytes + n);
        } else {
            m_bytes.clear();
        }
    }
    const BYTE* Data() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    int Size() const { return static_cast<int>(m_bytes.size()); }
    bool Empty() const { return m_bytes.empty(); }
    bool operator==(const CPDByteBlock& other) const { return m_bytes == other.m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};
