// A document for fuzz targets: both format versions, a current page, and preserved bytes
// kept in memory rather than in a spill file.
#pragma once

#include "../../model/tests/fake_record_document.h"
#include "doc_base.h"
#include "document.h"
#include "object_table.h"
#include "page.h"

class FuzzDocument : public CPDDocBase {
public:
    // Records are read into their own classes, as in a document of the viewer.
    explicit FuzzDocument(BYTE version) : m_version(version) { PDRegisterDocumentClasses(); }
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

// Loads what the document indexes: pages, and the shared objects of its stored tables.
inline void ExerciseDocument(CPDDocument& doc) {
    constexpr int kPagesLoaded = 16;
    constexpr int kTablesVisited = 8;
    constexpr int kObjectsVisited = 16;
    for (int i = 0; i < doc.GetPageEntryCount() && i < kPagesLoaded; ++i) {
        CPDPage* page = doc.LoadPage(doc.GetPageEntry(i)->m_pageNumber, false);
        FuzzCheck(!page || page->GetTableCount() < 0x8000);
    }
    for (int t = 0; t < doc.GetStoredTableCount() && t < kTablesVisited; ++t) {
        CPDObjectTable* table = doc.GetStoredTable(t);
        for (int i = 0; i < table->GetObjectCount() && i < kObjectsVisited; ++i) {
            doc.GetSharedObject(static_cast<int>(table->GetEntry(i)->key));
        }
    }
}
