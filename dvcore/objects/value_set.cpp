// The value set and its items.
#include "value_set.h"

#include "../model/archive.h"

namespace {

// Keeps a page's items and entries in two lists that own their objects, and stores, loads, copies
// and compares them. The add methods take over what they are given, and either append it or copy
// its values into the present object with the same key. Read and Clone go through the same add
// methods, so a loaded or copied set follows that rule too. Each list has a separate count that
// must change together with it.
constexpr int kStoredItemSize = 10;
// Bytes one entry's Write puts out: 2 + 2 + 1 + 4; an item's are 2 + 4 + 4 = 10. Both sizes must
// follow any change to the Write methods, since Read divides the remaining bytes by them.
constexpr int kStoredEntrySize = 9;

}  // namespace

void CPDValueItem::Write(CPDArchive& ar) {
    ar.WriteWord(m_id).WriteDWord(m_first).WriteDWord(m_second);
}

void CPDValueItem::Read(CPDArchive& ar) {
    ar.ReadWord(m_id).ReadDWord(m_first).ReadDWord(m_second);
}

void CPDValueSetEntry::Write(CPDArchive& ar) {
    ar.WriteWord(m_firstId).WriteWord(m_secondId).WriteByte(m_kind).WriteDWord(m_value);
}

void CPDValueSetEntry::Read(CPDArchive& ar) {
    ar.ReadWord(m_firstId).ReadWord(m_secondId).ReadByte(m_kind).ReadDWord(m_value);
}

void CPDValueSet::AddItem(CPDValueItem* item) {
    if (!item) {
        return;
    }
    // Owned from here on, so with a duplicate id the given object is deleted on return and the
    // caller must not use its pointer again.
    std::unique_ptr<CPDValueItem> owned(item);
    if (CPDValueItem* present = FindItem(item)) {
        present->Assign(*item);
        return;
    }
    m_items.push_back(std::move(owned));
    ++m_itemCount;
}

CPDValueItem* CPDValueSet::FindItem(const CPDValueItem* item) const {
    for (const auto& present : m_items) {
        if (item && present->m_id == item->m_id) {
            return present.get();
        }
    }
    return nullptr;
}

CPDValueItem* CPDValueSet::GetFirstItem(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_items.size() ? m_items[index].get() : nullptr;
}

void CPDValueSet::AddSecondItem(CPDValueSetEntry* entry) {
    if (!entry) {
        return;
    }
    std::unique_ptr<CPDValueSetEntry> owned(entry);
    // The ids already match, so only the kind and value change, and the entry keeps its place in
    // the list.
    if (CPDValueSetEntry* present = FindSecondItem(entry)) {
        *present = *entry;
        return;
    }
    m_entries.push_back(std::move(owned));
    ++m_entryCount;
}

CPDValueSetEntry* CPDValueSet::FindSecondItem(const CPDValueSetEntry* entry) const {
    for (const auto& present : m_entries) {
        if (entry && present->m_firstId == entry->m_firstId && present->m_secondId == entry->m_secondId) {
            return present.get();
        }
    }
    return nullptr;
}

CPDValueSetEntry* CPDValueSet::GetSecondItem(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_entries.size() ? m_entries[index].get()
                                                                        : nullptr;
}

// The ids alone decide which stored entry goes, so the argument may be that entry itself or a
// separate one serving as a key. A separate key is deleted even when nothing matches.
void CPDValueSet::RemoveSecondItem(CPDValueSetEntry* entry) {
    if (!entry) {
        return;
    }
    std::unique_ptr<CPDValueSetEntry> given(entry);
    CPDValueSetEntry* present = FindSecondItem(entry);
    for (auto it = m_entries.begin(); present && it != m_entries.end(); ++it) {
        if (it->get() == present) {
            if (present == entry) {
                given.release();  // the given entry is the stored one: erasing deletes it
            }
            m_entries.erase(it);
            --m_entryCount;
            // Erasing invalidates the iterator, so the loop must end here.
            break;
        }
    }
}

// Items are compared by position: ids 1, 2 and ids 2, 1 make unequal sets. The second values and
// the entries have no influence on the result.
bool CPDValueSet::IsEqual(const CPDValueSet* other) const {
    if (!other || m_pageNumber != other->m_pageNumber || m_itemCount != other->m_itemCount) {
        return false;
    }
    for (int i = 0; i < m_itemCount; ++i) {
        const CPDValueItem* a = GetFirstItem(i);
        const CPDValueItem* b = other->GetFirstItem(i);
        if (!a || !b || a->m_id != b->m_id || a->m_first != b->m_first) {
            return false;
        }
    }
    return true;
}

CPDValueSet* CPDValueSet::Clone() const {
    auto* copy = new CPDValueSet;
    copy->m_pageNumber = m_pageNumber;
    for (const auto& item : m_items) {
        copy->AddItem(item->Clone());
    }
    for (const auto& entry : m_entries) {
        copy->AddSecondItem(entry->Clone());
    }
    return copy;
}

// Page number, item count, items, entry count, entries: an empty set takes 12 bytes.
void CPDValueSet::Write(CPDArchive& ar) {
    ar.WriteDWord(static_cast<DWORD>(m_pageNumber)).WriteDWord(static_cast<DWORD>(m_items.size()));
    for (const auto& item : m_items) {
        item->Write(ar);
    }
    ar.WriteDWord(static_cast<DWORD>(m_entries.size()));
    for (const auto& entry : m_entries) {
        entry->Write(ar);
    }
}

void CPDValueSet::Clear() {
    m_items.clear();
    m_entries.clear();
    m_itemCount = 0;
    m_entryCount = 0;
}

bool CPDValueSet::Read(CPDArchive& ar) {
    Clear();
    DWORD page = 0, count = 0;
    // The page number and the item count need 8 bytes. Failing here leaves an empty set with its
    // earlier page number.
    if (PDRemainingBytes(ar) < 8) {
        return false;
    }
    ar.ReadDWord(page).ReadDWord(count);
    m_pageNumber = static_cast<int>(page);
    // A count beyond the bytes present is refused before anything is made for it.
    if (count > static_cast<DWORD>(PDRemainingBytes(ar) / kStoredItemSize)) {
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        auto* item = new CPDValueItem;
        item->Read(ar);
        // Stored ids 5, 7, 5 leave two items, the first holding the values of the last 5, so the
        // item count can end below the stored one.
        AddItem(item);
    }
    if (PDRemainingBytes(ar) < 4) {
        return false;
    }
    ar.ReadDWord(count);
    // With 20 bytes left, at most 20 / 9 = 2 entries are accepted. A refusal here keeps the items
    // already read.
    if (count > static_cast<DWORD>(PDRemainingBytes(ar) / kStoredEntrySize)) {
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        auto* entry = new CPDValueSetEntry;
        entry->Read(ar);
        AddSecondItem(entry);
    }
    return true;
}
