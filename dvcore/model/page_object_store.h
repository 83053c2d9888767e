// A page's annotation layer: object tables of annotations and the loose pointer
// annotations, each with its owner.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "pd_base.h"

class CPDArchive;
class CPDDocBase;
class CPDObject;
class CPDObjectTable;

// Page-store changes the views hear of.
inline constexpr int kPDEventStoreCleared = 10008;
inline constexpr int kPDEventAllStoresCleared = 10009;
inline constexpr int kPDEventObjectAdded = 10010;
inline constexpr int kPDEventObjectRemoved = 10012;
inline constexpr int kPDEventRoleChanged = 10022;
inline constexpr int kPDEventLooseCleared = 10042;

// Recorded bytes an annotation table takes before a new one is started.
inline constexpr DWORD kPDAnnoTableDataLimit = 0x7FFF;

// Makes an empty loose object (a pointer annotation) for a store to read back; named once
// at start-up by the layer that owns the class. Without one a store reads no loose objects.
using PDLooseObjectMaker = CPDObject* (*)();
void PDSetLooseObjectMaker(PDLooseObjectMaker maker);

class CPDPageObjectStore : public CPDBase {
public:
    CPDPageObjectStore(CPDDocBase* doc, int pageNumber);
    ~CPDPageObjectStore() override;
    CPDPageObjectStore(const CPDPageObjectStore&) = delete;
    CPDPageObjectStore& operator=(const CPDPageObjectStore&) = delete;

    using CPDBase::Draw;
    virtual void Draw(HDC* dc, bool withLoose);
    virtual bool WriteLooseObjects(CPDArchive& ar, BYTE mode);
    virtual bool ReadLooseObjects(CPDArchive& ar, BYTE mode);

    int GetPageNumber() const { return m_pageNumber; }
    bool IsEmpty() const { return m_tables.empty(); }
    WORD GetTableCount() const { return static_cast<WORD>(m_tables.size()); }
    CPDObjectTable* GetTable(WORD index) const;
    CPDObjectTable* GetCurrentTable() const;
    // Refuses null and a table already held; the store owns the table.
    bool AddTable(CPDObjectTable* table);

    // The annotation's key, or 0 when it is refused (then the caller keeps it).
    DWORD AddObject(CPDObject* annotation);
    CPDObject* FindObject(DWORD key, DWORD owner) const;
    bool RemoveObject(DWORD key, DWORD owner);
    CPDObject* HitTest(int x, int y) const;
    // Removes every annotation of the local user, last first, each recorded for undo on the
    // document and announced to the views; whether one was removed.
    bool RemoveLocalObjects();
    void RemoveAllTables();

    DWORD AddLooseObject(CPDObject* object);
    CPDObject* FindLooseObject(DWORD key, DWORD owner) const;
    bool RemoveLooseObject(DWORD key, DWORD owner);
    // Each removes the owner's first loose object; false when it has none. The second tells
    // the views of the removal first.
    bool RemoveLooseObjectOfBlock(DWORD owner);
    bool RemoveLooseObjectOfOwner(DWORD owner);
    void RemoveAllLooseObjects();
    WORD GetLooseCount() const { return static_cast<WORD>(m_loose.size()); }
    void DrawLooseObjects(HDC* dc);
    CPDObject* GetLooseObject(int index) const;

    bool HasObjectsOf(BYTE flag, BYTE what, DWORD owner) const;
    // Whether a table holds an annotation of anyone.
    bool HasTableObjects() const;

    // Every table plainly; the tables are chained by their next-table offsets, counted from
    // the first table's start.
    bool Read(CPDArchive& ar, BYTE mode);
    bool Write(CPDArchive& ar, BYTE mode);
    // The same with every object in an encoded record, for the sharing layer.
    bool ReadTables(CPDArchive& ar, BYTE mode);
    bool WriteTables(CPDArchive& ar, BYTE mode);
    bool ReadLooseObjectsEncoded(CPDArchive& ar, BYTE mode);
    bool WriteLooseObjectsEncoded(CPDArchive& ar, BYTE mode);

private:
    bool WriteAllTables(CPDArchive& ar, BYTE mode, bool encoded);
    bool ReadEncodedTable(CPDArchive& ar, CPDObjectTable& table, BYTE mode);
    bool HasTableObjectOf(DWORD owner) const;
    void DropEmptyTables();

    CPDDocBase* m_document;
    int m_pageNumber;
    std::vector<std::unique_ptr<CPDObjectTable>> m_tables;
    std::vector<std::unique_ptr<CPDObject>> m_loose;
    short m_currentTable = -1;
};
