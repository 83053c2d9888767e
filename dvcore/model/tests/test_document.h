// A document base with a settable format version, current page and local user, and
// builders of stored records for tests.
#pragma once

#include <initializer_list>
#include <vector>

#include "archive.h"
#include "archive_bytes.h"
#include "doc_base.h"
#include "record_header.h"

class TestDocument : public CPDDocBase {
public:
    explicit TestDocument(BYTE version = kPDLatestFormatVersion) : m_version(version) {}
    BYTE GetFormatVersion() override { return m_version; }
    int GetCurrentPageNumber() override { return m_currentPage; }
    DWORD GetLocalUser() override { return m_localUser; }

    BYTE m_version;
    int m_currentPage = 3;
    DWORD m_localUser = 7;
};

using Bytes = std::vector<BYTE>;

inline void Append(Bytes& out, std::initializer_list<int> values) {
    for (int v : values) {
        out.push_back(static_cast<BYTE>(v));
    }
}

inline void AppendDWord(Bytes& out, DWORD v) {
    Append(out, {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF),
                 static_cast<int>(v >> 24)});
}

inline void AppendWord(Bytes& out, WORD v) {
    Append(out, {v & 0xFF, v >> 8});
}

// A latest-form record with one-byte length and key, trailing header bytes and a body.
inline Bytes LatestRecord(BYTE type, BYTE key, const Bytes& body, const Bytes& trailing = {}) {
    Bytes out;
    int headerLength = 5 + static_cast<int>(trailing.size());
    Append(out, {headerLength, 0x00, type, headerLength + static_cast<int>(body.size()), key});
    out.insert(out.end(), trailing.begin(), trailing.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// An early-form record with one-byte length and key.
inline Bytes EarlyRecord(BYTE type, BYTE key, const Bytes& body) {
    Bytes out;
    Append(out, {type, 0x00, 4 + static_cast<int>(body.size()), key});
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A memory archive holding a copy of the bytes.
class BytesArchive : public CPDMemArchive {
public:
    explicit BytesArchive(const Bytes& bytes) {
        if (!bytes.empty()) {
            Write(bytes.data(), static_cast<int>(bytes.size()));
        }
        Seek(kPDSeekBegin, 0);
    }
};
