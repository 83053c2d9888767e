// A page's animation state as sharing messages carry it: a page number, items (id and
// two values, matched on the id) and entries (two ids, kind and value, matched on both).
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "../model/pd_base.h"

class CPDArchive;

class CPDValueItem : public CPDBase {
public:
    CPDValueItem() = default;
    CPDValueItem(WORD id, DWORD first, DWORD second) : m_id(id), m_first(first), m_second(second) {}
    CPDValueItem* Clone() const { return new CPDValueItem(*this); }
    void Assign(const CPDValueItem& other) {
        m_id = other.m_id;
        m_first = other.m_first;
        m_second = other.m_second;
    }
    virtual void Write(CPDArchive& ar);
    virtual void Read(CPDArchive& ar);

    WORD m_id = 0;
    DWORD m_first = 0;
    DWORD m_second = 0;
};

class CPDValueSetEntry : public CPDBase {
public:
    CPDValueSetEntry() = default;
    CPDValueSetEntry(DWORD ids, DWORD kind, DWORD value)
        : m_firstId(static_cast<WORD>(ids)), m_secondId(static_cast<WORD>(ids >> 16)),
          m_kind(static_cast<BYTE>(kind)), m_value(value) {}
    CPDValueSetEntry* Clone() const { return new CPDValueSetEntry(*this); }
    virtual void Write(CPDArchive& ar);
    virtual void Read(CPDArchive& ar);

    WORD m_firstId = 0;
    WORD m_secondId = 0;
    BYTE m_kind = 0;
    DWORD m_value = 0;
};

class CPDValueSet : public CPDBase {
public:
    CPDValueSet() = default;
    ~CPDValueSet() override = default;
    CPDValueSet(const CPDValueSet&) = delete;
    CPDValueSet& operator=(const CPDValueSet&) = delete;

    // Takes the item; an item with the same id takes its values instead.
    void AddItem(CPDValueItem* item);
    CPDValueItem* FindItem(const CPDValueItem* item) const;
    CPDValueItem* GetFirstItem(int index) const;
    void AddSecondItem(CPDValueSetEntry* entry);
    CPDValueSetEntry* FindSecondItem(const CPDValueSetEntry* entry) const;
    CPDValueSetEntry* GetSecondItem(int index) const;
    // Deletes the given entry in every case.
    void RemoveSecondItem(CPDValueSetEntry* entry);
    bool IsEqual(const CPDValueSet* other) const;
    CPDValueSet* Clone() const;
    virtual void Write(CPDArchive& ar);
    // Reads exactly the stored counts; false when the archive ends first.
    virtual bool Read(CPDArchive& ar);

    int GetPageNumber() const { return m_pageNumber; }
    void SetPageNumber(int page) { m_pageNumber = page; }
    int GetItemCount() const { return m_itemCount; }
    int GetEntryCount() const { return m_entryCount; }

private:
    void Clear();

    int m_pageNumber = 0;
    int m_itemCount = 0;
    int m_entryCount = 0;
    std::vector<std::unique_ptr<CPDValueItem>> m_items;
    std::vector<std::unique_ptr<CPDValueSetEntry>> m_entries;
};
