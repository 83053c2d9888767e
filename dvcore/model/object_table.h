// Object tables: a small stored header, optionally an index of keys and offsets, then the
// records of the table's objects one after another.
#pragma once

#include <windows.h>

#include <vector>

#include "pd_base.h"

class CPDArchive;
class CPDDocBase;
class CPDObject;
class CPDPage;
class IPDObjectPage;

inline constexpr BYTE kPDTableHeaderSize = 23;
inline constexpr int kPDTableHeaderSizeEarly = 16;
inline constexpr int kPDTableIndexEntryBytes = 8;
inline constexpr WORD kPDNoTableId = 0xFFFF;
inline constexpr WORD kPDNoPageNumber = 0xFFFF;

// Table kinds.
inline constexpr DWORD kPDTableComponents = 32;
inline constexpr DWORD kPDTableKeyIndex = 64;
inline constexpr DWORD kPDTableAnnotations = 128;
inline constexpr DWORD kPDTableLoadedResources = 1024;

struct PDObjectTableEntry {
    DWORD key = 0;
    int offset = -1;
    CPDObject* object = nullptr;
};

// How a table gives a text object its scale factors; the text objects' layer sets it.
using PDTextScaleSetter = void (*)(CPDObject* text, double sx, double sy);
void PDSetTextScaleSetter(PDTextScaleSetter setter);

class CPDObjectTable : public CPDBase {
public:
    CPDObjectTable() = default;
    ~CPDObjectTable() override;
    CPDObjectTable(const CPDObjectTable&) = delete;
    CPDObjectTable& operator=(const CPDObjectTable&) = delete;

    bool SerailizeTableFromArchive(CPDArchive& ar, BYTE mode);
    bool ReadHeaderSkip(CPDArchive& ar, CPDDocBase* doc, BYTE mode);
    bool WriteHeader(CPDArchive& ar, BYTE mode);
    // The page, when given, is the one the objects are read for.
    bool Read(CPDArchive& ar, CPDPage* page, BYTE mode);
    bool Write(CPDArchive& ar, BYTE mode);
    // As Write, every object through CPDObject::WriteEncoded and no index for any kind.
    bool WriteEncoded(CPDArchive& ar, BYTE mode);
    bool WriteIndexedTable(CPDArchive& ar, BYTE mode);
    bool ReadIndexedTable(CPDArchive& ar, BYTE mode);
    bool WriteKeyList(CPDArchive& ar);
    bool ReadKeyList(CPDArchive& ar);

    CPDObject* FindByKey(int key, bool* found);
    // Draws every object; the entry count.
    int DrawObjects(HDC* dc, int arg);
    // Every object drawn for the page, each text object given the two scale factors first.
    int DrawScaled(HDC* dc, double sx, double sy, IPDObjectPage* page);
    int GetDataSize() override;

    int GetObjectCount() const { return static_cast<int>(m_entries.size()); }
    PDObjectTableEntry* GetEntry(int index);
    bool AddEntry(const PDObjectTableEntry& entry);
    // The object is not deleted.
    void RemoveEntryAt(int index);
    // Deletes every entry and its object, unless the objects were handed to a component node.
    void RemoveAll();
    // The component node that took this table owns its objects from now on.
    void MarkHandedOver() { m_handedOver = true; }
    int NextNumber() { return ++m_objectCounter; }
    PDObjectTableEntry* AddObject(CPDObject* object);

    CPDDocBase* GetDocument() const { return m_document; }
    void SetDocument(CPDDocBase* doc) { m_document = doc; }
    DWORD GetStoredCount() const { return m_storedCount; }
    void SetStoredCount(DWORD count) { m_storedCount = count; }
    DWORD GetRecordedDataSize() const { return m_dataSize; }
    void SetRecordedDataSize(DWORD size) { m_dataSize = size; }
    DWORD GetKind() const { return m_kind; }
    void SetKind(DWORD kind) { m_kind = kind; }
    WORD GetTableId() const { return m_tableId; }
    void SetTableId(WORD id) { m_tableId = id; }
    WORD GetPageNumber() const { return m_pageNumber; }
    void SetPageNumber(WORD page) { m_pageNumber = page; }
    int GetNextOffset() const { return m_nextOffset; }
    void SetNextOffset(int offset) { m_nextOffset = offset; }
    // Rewrites the stored next-table offset of the table written at tableStart.
    void PatchNextOffset(CPDArchive& ar, int tableStart, BYTE mode, int offset);

private:
    bool UsesEarlyForm(BYTE mode) const;
    bool WriteTable(CPDArchive& ar, BYTE mode, bool encoded);
    bool ReadHeaderFields(CPDArchive& ar, BYTE mode, bool keepTrailing);
    // Reads one record into a new object; false when the table's records cannot go on.
    bool ReadOneObject(CPDArchive& ar, BYTE mode, CPDObject** out);

    BYTE m_headerSize = kPDTableHeaderSize;
    DWORD m_storedCount = 0;
    DWORD m_dataSize = 0;
    DWORD m_kind = 0;
    WORD m_valueJ = 0;
    WORD m_tableId = kPDNoTableId;
    WORD m_pageNumber = kPDNoPageNumber;
    int m_nextOffset = -1;
    std::vector<PDObjectTableEntry> m_entries;
    CPDDocBase* m_document = nullptr;
    int m_objectCounter = 0;
    // The objects of a component table handed to its node belong to the node.
    bool m_handedOver = false;
};
