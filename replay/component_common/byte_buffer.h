// CRVPByteBuffer: owned bytes that know whether they are raw or a zero-terminated text.
#pragma once

#include <windows.h>

#include <memory>

#include "orvbase/orv_string.h"

class CRVPByteBuffer {
public:
    enum Kind : DWORD { kEmpty = 1, kBytes = 2, kText = 3 };

    CRVPByteBuffer() = default;
    CRVPByteBuffer(const void* bytes, DWORD count);
    virtual ~CRVPByteBuffer() = default;
    CRVPByteBuffer(const CRVPByteBuffer&) = delete;
    CRVPByteBuffer& operator=(const CRVPByteBuffer&) = delete;

    // Keeps a copy of the text with its terminator; an empty text leaves no data. Returns 1.
    int SetText(const ORVString& text);
    ORVString ToString() const;
    const BYTE* GetData() const { return m_data.get(); }
    DWORD GetLength() const { return m_length; }
    Kind GetKind() const { return m_kind; }
    // Returns to empty; 1 when there was data.
    int Free();

private:
    bool Copy(const void* bytes, DWORD length);

    std::unique_ptr<BYTE[]> m_data;
    DWORD m_length = 0;
    Kind m_kind = kEmpty;
};
