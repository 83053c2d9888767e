// A document for record tests: a settable format version and an in-memory store of
// preserved bytes.
#pragma once

#include <cstring>
#include <vector>

#include "archive.h"
#include "record_document.h"

// Records lie end to end in m_bytes, each a 4-byte length followed by its data, and a record is
// known by the offset of its length. Offsets stay valid as the store grows.
class FakeExtraStore : public IPDExtraStore {
public:
    int AddRecord(CPDArchive& ar, int n) override {
        if (n < 0) {
            return -1;
        }
        int offset = static_cast<int>(m_bytes.size());
        DWORD length = static_cast<DWORD>(n);
        const auto* lengthBytes = reinterpret_cast<const BYTE*>(&length);
        // The length is only a placeholder until the read is done: asked for 10 bytes with 6 left,
        // the store keeps 4 + 6 bytes and the length is patched to 6.
        m_bytes.insert(m_bytes.end(), lengthBytes, lengthBytes + 4);
        size_t at = m_bytes.size();
        m_bytes.resize(at + static_cast<size_t>(n));
        int got = ar.Read(m_bytes.data() + at, n);
        m_bytes.resize(at + static_cast<size_t>(got > 0 ? got : 0));
        length = static_cast<DWORD>(got > 0 ? got : 0);
        std::memcpy(m_bytes.data() + offset, &length, 4);
        return offset;
    }
    // The pointer leads into m_bytes, so a later AddRecord may move the bytes and leave it
    // dangling.
    const BYTE* GetRecord(int offset, DWORD* size) override {
        if (offset < 0 || static_cast<size_t>(offset) + 4 > m_bytes.size()) {
            *size = 0;
            return nullptr;
        }
        std::memcpy(size, m_bytes.data() + offset, 4);
        return m_bytes.data() + offset + 4;
    }

private:
    std::vector<BYTE> m_bytes;
};

class FakeRecordDocument : public IPDRecordDocument {
public:
    explicit FakeRecordDocument(BYTE version = kPDLatestFormatVersion, bool hasStore = true)
        : m_version(version), m_hasStore(hasStore) {}
    BYTE GetFormatVersion() override { return m_version; }
    // Null stands for a document that keeps no extra bytes.
    IPDExtraStore* GetExtraStore() override { return m_hasStore ? &m_store : nullptr; }

    BYTE m_version;
    bool m_hasStore;
    FakeExtraStore m_store;
};
