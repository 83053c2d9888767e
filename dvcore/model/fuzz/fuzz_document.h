// A document for fuzz targets: both format versions, a current page, and preserved bytes
// kept in memory rather than in a spill file.
#pragma once

#include "../tests/fake_record_document.h"
#include "doc_base.h"

class FuzzDocument : public CPDDocBase {
public:
    explicit FuzzDocument(BYTE version) : m_version(version) {}
    BYTE GetFormatVersion() override { return m_version; }
    int GetCurrentPageNumber() override { return 1; }
    IPDExtraStore* GetExtraStore() override { return &m_store; }

private:
    BYTE m_version;
    FakeExtraStore m_store;
};

inline void FuzzCheck(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}
