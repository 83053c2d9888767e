// A page's annotation layer.
#include "page_object_store.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "archive.h"
#include "archive_patch.h"
#include "doc_base.h"
#include "encoded_record.h"
#include "module_globals.h"
#include "object_factory.h"
#include "object_table.h"
#include "object_types.h"
#include "offset_chain.h"
#include "page_object.h"

namespace {

// Annotations use 0 for "no key", unlike kPDNoKey. The add methods return it when they refuse an
// object, and the caller then still owns that object.
constexpr DWORD kNoKey = 0;
// The smallest stored pointer annotation with its owner id: a 5-byte header, its fields,
// the name size and the owner.
constexpr int kLeastLooseRecordBytes = 5 + kPDPointerFieldBytes + 4 + 4;

// Running numbers shared by every store of the module.
std::atomic<DWORD> g_annotationNumber{0};
// Null until PDSetLooseObjectMaker is called; ReadLooseObjects fails on its first record while it
// is. The release store there pairs with the acquire load in the reader.
std::atomic<PDLooseObjectMaker> g_looseObjectMaker{nullptr};
// Counted apart from the table annotations, since a loose object's key is a plain running number
// that names no table.
std::atomic<DWORD> g_looseNumber{0};

}  // namespace

void PDSetLooseObjectMaker(PDLooseObjectMaker maker) {
    g_looseObjectMaker.store(maker, std::memory_order_release);
}

CPDPageObjectStore::CPDPageObjectStore(CPDDocBase* doc, int pageNumber) : m_document(doc), m_pageNumber(pageNumber) {}

CPDPageObjectStore::~CPDPageObjectStore() {
    m_document = nullptr;
}

CPDObjectTable* CPDPageObjectStore::GetTable(WORD index) const {
    return index < m_tables.size() ? m_tables[index].get() : nullptr;
}

CPDObjectTable* CPDPageObjectStore::GetCurrentTable() const {
    return m_currentTable >= 0 ? GetTable(static_cast<WORD>(m_currentTable)) : nullptr;
}

// On success the store owns the table and will destroy it. A table already held is refused,
// because two owning pointers to it would delete it twice. m_currentTable stays as it was, so
// AddObject does not start filling the new table.
bool CPDPageObjectStore::AddTable(CPDObjectTable* table) {
    if (!table) {
        return false;
    }
    for (const auto& held : m_tables) {
        if (held.get() == table) {
            return false;
        }
    }
    m_tables.emplace_back(table);
    return true;
}

// Only the local user's annotations are numbered here; one from another owner must arrive with its
// key or it is refused. Once added, the object belongs to the store's side: RemoveObject and
// RemoveLocalObjects delete it.
DWORD CPDPageObjectStore::AddObject(CPDObject* annotation) {
    if (!annotation || !m_document) {
        return kNoKey;
    }
    bool local = annotation->GetOwnerId() == m_document->GetLocalUser();
    if (annotation->GetKey() == kNoKey && !local) {
        return kNoKey;
    }
    CPDObjectTable* table = GetCurrentTable();
    // A new table is opened when there is no current one or the annotation would take it past the
    // data limit. The fresh table is not checked again, so a single annotation larger than the
    // limit still gets a table to itself. The sum is 64-bit so that it cannot overflow.
    if (!table || annotation->GetDataSize() + static_cast<int64_t>(table->GetRecordedDataSize()) > kPDAnnoTableDataLimit) {
        auto fresh = std::unique_ptr<CPDObjectTable>(new (std::nothrow) CPDObjectTable());
        if (!fresh) {
            return kNoKey;
        }
        fresh->SetKind(kPDTableAnnotations);
        fresh->SetDocument(m_document);
        table = fresh.get();
        m_tables.push_back(std::move(fresh));
        m_currentTable = static_cast<short>(m_tables.size() - 1);
    }
    if (annotation->GetKey() == kNoKey) {
        // The mask keeps the running number within the low 18 bits, clear of the table's place
        // above them. Number 5 in table 2 becomes (2 << 18) | 5, which is 524293.
        DWORD number = (++g_annotationNumber) & kPDKeyNumberMask;
        annotation->SetKey((static_cast<DWORD>(m_currentTable) << kPDKeyTableShift) | number);
    }
    table->AddObject(annotation);
    // The stored count is raised here and lowered beside each RemoveEntryAt, so it must be changed
    // wherever entries are; ReadEncodedTable takes its number of records from it.
    table->SetStoredCount(table->GetStoredCount() + 1);
    return annotation->GetKey();
}

// The key's upper bits pick the table directly, so only that one is searched. The owner must match
// as well: each running module numbers from its own counter, so annotations of two participants
// can carry the same key.
CPDObject* CPDPageObjectStore::FindObject(DWORD key, DWORD owner) const {
    CPDObjectTable* table = GetTable(static_cast<WORD>(key >> kPDKeyTableShift));
    if (!table) {
        return nullptr;
    }
    for (int i = 0; i < table->GetObjectCount(); ++i) {
        PDObjectTableEntry* entry = table->GetEntry(i);
        if (entry->key == key && entry->object && entry->object->GetOwnerId() == owner) {
            return entry->object;
        }
    }
    return nullptr;
}

bool CPDPageObjectStore::RemoveObject(DWORD key, DWORD owner) {
    WORD index = static_cast<WORD>(key >> kPDKeyTableShift);
    CPDObjectTable* table = GetTable(index);
    if (!table) {
        return false;
    }
    bool removed = false;
    // Going backwards keeps the indices still to be visited valid after an entry is taken out. The
    // loop does not stop at the first match, so duplicates of the same key and owner go too.
    for (int i = table->GetObjectCount() - 1; i >= 0; --i) {
        PDObjectTableEntry* entry = table->GetEntry(i);
        if (entry->key == key && entry->object && entry->object->GetOwnerId() == owner) {
            delete entry->object;
            table->RemoveEntryAt(i);
            table->SetStoredCount(table->GetStoredCount() - 1);
            removed = true;
        }
    }
    DropEmptyTables();
    return removed;
}

// Keys name their table by its place, so only empty tables at the end may go; an emptied
// table before others stays (empty) to keep the later tables' keys pointing at them.
void CPDPageObjectStore::DropEmptyTables() {
    while (!m_tables.empty() && m_tables.back()->GetObjectCount() == 0) {
        m_tables.pop_back();
    }
    // New annotations go to the last table left, or to a fresh one when the index becomes -1. With
    // three tables, emptying the middle one changes nothing; emptying the last one afterwards
    // drops both, and table 0 becomes current.
    m_currentTable = static_cast<short>(static_cast<int>(m_tables.size()) - 1);
}

// The first hit in table and entry order wins, so of two overlapping annotations in a table the
// one with the lower entry index is returned. Loose objects are not tested.
CPDObject* CPDPageObjectStore::HitTest(int x, int y) const {
    for (const auto& table : m_tables) {
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            CPDObject* object = table->GetEntry(i)->object;
            if (object && object->HitTest(x, y, 0)) {
                return object;
            }
        }
    }
    return nullptr;
}

bool CPDPageObjectStore::RemoveLocalObjects() {
    if (!m_document) {
        return false;
    }
    DWORD local = m_document->GetLocalUser();
    bool removed = false;
    for (int t = static_cast<int>(m_tables.size()) - 1; t >= 0; --t) {
        CPDObjectTable* table = m_tables[static_cast<size_t>(t)].get();
        for (int i = table->GetObjectCount() - 1; i >= 0; --i) {
            CPDObject* object = table->GetEntry(i)->object;
            if (!object || object->GetOwnerId() != local) {
                continue;
            }
            // Both calls are given the object itself, so they must come before the delete.
            m_document->RecordRemovedObject(m_pageNumber, object);
            m_document->NotifyObjectEvent(kPDEventObjectRemoved, m_pageNumber, object);
            delete object;
            table->RemoveEntryAt(i);
            table->SetStoredCount(table->GetStoredCount() - 1);
            removed = true;
        }
    }
    DropEmptyTables();
    return removed;
}

// Destroys the tables without recording or notifying any removal. With the index at -1, the next
// AddObject opens table 0 again.
void CPDPageObjectStore::RemoveAllTables() {
    m_tables.clear();
    m_currentTable = -1;
}

// Accepts a local object only without a key, and numbers it; accepts another owner's only with the
// key it came with. A local object that already has a key is therefore refused, for instance one
// read back from an archive. The store owns the object only when a key is returned.
DWORD CPDPageObjectStore::AddLooseObject(CPDObject* object) {
    if (!object || !m_document) {
        return kNoKey;
    }
    bool local = object->GetOwnerId() == m_document->GetLocalUser();
    if (object->GetKey() == kNoKey) {
        if (!local) {
            return kNoKey;
        }
        object->SetKey(++g_looseNumber);
    } else if (local) {
        return kNoKey;
    }
    m_loose.emplace_back(object);
    return object->GetKey();
}

CPDObject* CPDPageObjectStore::FindLooseObject(DWORD key, DWORD owner) const {
    for (const auto& object : m_loose) {
        if (object->GetKey() == key && object->GetOwnerId() == owner) {
            return object.get();
        }
    }
    return nullptr;
}

// Destroys the first match without telling the document, unlike the two removals by owner below.
bool CPDPageObjectStore::RemoveLooseObject(DWORD key, DWORD owner) {
    for (auto it = m_loose.begin(); it != m_loose.end(); ++it) {
        if ((*it)->GetKey() == key && (*it)->GetOwnerId() == owner) {
            m_loose.erase(it);
            return true;
        }
    }
    return false;
}

// Takes away only the first object of this owner; any others stay.
bool CPDPageObjectStore::RemoveLooseObjectOfBlock(DWORD owner) {
    for (auto it = m_loose.begin(); it != m_loose.end(); ++it) {
        if ((*it)->GetOwnerId() == owner) {
            // The page view takes the old pointer off the screen; the peers hear of the new one.
            if (m_document) {
                m_document->NotifyObjectEvent(kPDEventObjectRemoved, m_pageNumber, it->get(), true);
            }
            m_loose.erase(it);
            return true;
        }
    }
    return false;
}

bool CPDPageObjectStore::RemoveLooseObjectOfOwner(DWORD owner) {
    for (auto it = m_loose.begin(); it != m_loose.end(); ++it) {
        if ((*it)->GetOwnerId() == owner) {
            if (m_document) {
                // The event is sent while the object is still alive, since the erase below
                // destroys it. The last argument is left at its default here, where
                // RemoveLooseObjectOfBlock passes true.
                m_document->NotifyObjectEvent(kPDEventObjectRemoved, m_pageNumber, it->get());
            }
            m_loose.erase(it);
            return true;
        }
    }
    return false;
}

CPDObject* CPDPageObjectStore::GetLooseObject(int index) const {
    return index >= 0 && index < static_cast<int>(m_loose.size()) ? m_loose[static_cast<size_t>(index)].get() : nullptr;
}

void CPDPageObjectStore::DrawLooseObjects(HDC* dc) {
    for (const auto& object : m_loose) {
        object->Draw(dc, 0);
    }
}

// Loose objects are drawn last, so they lie over the table annotations.
void CPDPageObjectStore::Draw(HDC* dc, bool withLoose) {
    for (const auto& table : m_tables) {
        table->DrawObjects(dc, 0);
    }
    if (withLoose) {
        DrawLooseObjects(dc);
    }
}

bool CPDPageObjectStore::HasTableObjectOf(DWORD owner) const {
    for (const auto& table : m_tables) {
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            // An entry may hold no object, so the pointer is tested before use, as in the other
            // walks over entries.
            CPDObject* object = table->GetEntry(i)->object;
            if (object && object->GetOwnerId() == owner) {
                return true;
            }
        }
    }
    return false;
}

bool CPDPageObjectStore::HasTableObjects() const {
    for (const auto& table : m_tables) {
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            if (table->GetEntry(i)->object) {
                return true;
            }
        }
    }
    return false;
}

// The flag and owner matter only for some values of what: 0 looks for the owner's loose objects
// and ignores the flag, 1 needs the flag and ignores the owner, and 3 looks for the owner's table
// objects whatever the flag.
bool CPDPageObjectStore::HasObjectsOf(BYTE flag, BYTE what, DWORD owner) const {
    switch (what) {
    case 0:
        for (const auto& object : m_loose) {
            if (object->GetOwnerId() == owner) {
                return true;
            }
        }
        return false;
    case 1: return flag && !m_loose.empty();
    case 2:
        // Without the flag, the owner's own, while the application's switch is set.
        if (flag) {
            // Having a table is enough here, whether or not it holds an object.
            return !m_tables.empty();
        }
        return PDGetAppReservedSwitch() != 0 && HasTableObjectOf(owner);
    case 3: return HasTableObjectOf(owner);
    default: return false;
    }
}

bool CPDPageObjectStore::Write(CPDArchive& ar, BYTE mode) {
    return WriteAllTables(ar, mode, false);
}

// Writes each table through WriteEncoded; ReadTables is the matching reader, as Read is for Write.
bool CPDPageObjectStore::WriteTables(CPDArchive& ar, BYTE mode) {
    return WriteAllTables(ar, mode, true);
}

// Links are counted from the position where the first table begins, not from the start of the
// archive. With a base of 100 and a second table at 340, the first table's link becomes 240. The
// result is false only when there is no document.
bool CPDPageObjectStore::WriteAllTables(CPDArchive& ar, BYTE mode, bool encoded) {
    if (!m_document) {
        return false;
    }
    int base = ar.GetPosition();
    CPDObjectTable* previous = nullptr;
    int previousStart = 0;
    for (const auto& table : m_tables) {
        table->SetDocument(m_document);
        int start = ar.GetPosition();
        // Every table is first written as the end of the chain, and its link is filled in only
        // once a later table has been written. A table that fails to write is left out of the
        // chain, and the one before it is linked to the next that succeeds.
        table->SetNextOffset(-1);
        if (!(encoded ? table->WriteEncoded(ar, mode) : table->Write(ar, mode))) {
            continue;
        }
        // Each table but the last points at the one after it, so that every table is read back.
        if (previous) {
            previous->PatchNextOffset(ar, previousStart, mode, start - base);
        }
        previous = table.get();
        previousStart = start;
    }
    return true;
}

// Tables are appended behind those already held. Since keys name a table by its place, the store
// should be empty beforehand if the places are to match the stored keys. A table that cannot be
// read ends the loop, but the earlier ones stay and the result is still true.
bool CPDPageObjectStore::Read(CPDArchive& ar, BYTE mode) {
    if (!m_document) {
        return false;
    }
    int base = ar.GetPosition();
    int length = ar.GetLength();
    while (PDRemainingBytes(ar) > 0) {
        auto table = std::unique_ptr<CPDObjectTable>(new (std::nothrow) CPDObjectTable());
        if (!table) {
            break;
        }
        table->SetDocument(m_document);
        int start = ar.GetPosition();
        if (!table->Read(ar, nullptr, mode)) {
            // Reading stops where the table that could not be read begins.
            ar.Seek(kPDSeekBegin, start);
            break;
        }
        // The link must be worked out before the move below, which leaves the local pointer null.
        // The result is a position from the start of the archive, ready for Seek.
        int next = PDFollowChainLink(base, table->GetNextOffset(), ar.GetPosition(), length);
        m_tables.push_back(std::move(table));
        m_currentTable = static_cast<short>(m_tables.size() - 1);
        if (next == kPDChainEnd) {
            break;
        }
        ar.Seek(kPDSeekBegin, next);
    }
    return true;
}

// The stored count bounds nothing by itself: each record read must move the archive on.
bool CPDPageObjectStore::ReadEncodedTable(CPDArchive& ar, CPDObjectTable& table, BYTE mode) {
    if (!table.SerailizeTableFromArchive(ar, mode)) {
        return false;
    }
    PDEncodedRecordReader reader = PDGetEncodedRecordReader();
    DWORD count = table.GetStoredCount();
    // The count restarts at zero and rises with each object kept, so it ends at what the table
    // really holds. Of three stored records with one passed over, it ends at 2. Without a
    // registered reader the table stays, empty.
    table.SetStoredCount(0);
    for (DWORD i = 0; i < count && reader && PDRemainingBytes(ar) > 0; ++i) {
        int start = ar.GetPosition();
        std::unique_ptr<CPDObject> object;
        // The encoded reader returns an object already read, while ReadObject only makes one that
        // must then read its own record.
        if (PeekRecordType(ar, m_document, mode) == kPDTypeEncodedAnno) {
            object.reset(reader(ar, m_document, mode));
        } else {
            // A record the writer had to leave plain (too long to encode) is read plainly.
            object.reset(ReadObject(ar, m_document, mode));
            if (object && !object->Read(ar, mode)) {
                object.reset();
            }
        }
        if (object) {
            table.AddObject(object.release());
            // A record that gave no object but moved the archive on is skipped; one that did not
            // move it ends the table, because the next round would meet the same bytes.
            table.SetStoredCount(table.GetStoredCount() + 1);
        } else if (ar.GetPosition() <= start) {
            break;
        }
    }
    return true;
}

// Follows the same chain as Read, but ReadEncodedTable rebuilds each table's objects one record at
// a time. It also appends to the tables already held.
bool CPDPageObjectStore::ReadTables(CPDArchive& ar, BYTE mode) {
    if (!m_document) {
        return false;
    }
    int base = ar.GetPosition();
    int length = ar.GetLength();
    while (PDRemainingBytes(ar) > 0) {
        auto table = std::unique_ptr<CPDObjectTable>(new (std::nothrow) CPDObjectTable());
        if (!table) {
            break;
        }
        table->SetDocument(m_document);
        int start = ar.GetPosition();
        if (!ReadEncodedTable(ar, *table, mode)) {
            ar.Seek(kPDSeekBegin, start);
            break;
        }
        int next = PDFollowChainLink(base, table->GetNextOffset(), ar.GetPosition(), length);
        m_tables.push_back(std::move(table));
        m_currentTable = static_cast<short>(m_tables.size() - 1);
        if (next == kPDChainEnd) {
            break;
        }
        ar.Seek(kPDSeekBegin, next);
    }
    return true;
}

bool CPDPageObjectStore::WriteLooseObjectsEncoded(CPDArchive& ar, BYTE mode) {
    int countSlot = ar.GetPosition();
    ar.WriteDWord(0);
    DWORD count = 0;
    for (const auto& object : m_loose) {
        int at = ar.GetPosition();
        object->SetDocument(m_document);
        object->WriteEncoded(ar, mode);
        // WriteEncoded reports success even when it wrote nothing, so only a moved position shows
        // that there is a record to count. The owner id follows each record because the reader
        // expects it there.
        if (ar.GetPosition() > at) {
            ar.WriteDWord(object->GetOwnerId());
            ++count;
        }
    }
    // The slot was written as 0 because the number of records is known only now: three objects of
    // which one wrote nothing give 2.
    PDPatchAt(ar, countSlot, count);
    return true;
}

// A record that makes no annotation but was read is passed over with its owner id, so the
// next record is read from its own start.
bool CPDPageObjectStore::ReadLooseObjectsEncoded(CPDArchive& ar, BYTE mode) {
    DWORD count = 0;
    ar.ReadDWord(count);
    PDEncodedRecordReader reader = PDGetEncodedRecordReader();
    for (DWORD i = 0; i < count && reader && PDRemainingBytes(ar) > 0; ++i) {
        int start = ar.GetPosition();
        std::unique_ptr<CPDObject> object(reader(ar, m_document, mode));
        if (!object && ar.GetPosition() <= start) {
            return false;
        }
        DWORD owner = 0;
        ar.ReadDWord(owner);
        if (object) {
            // The owner must be set before AddLooseObject, which compares it with the local user.
            // The pointer is released only if the store took the object; a refused one is
            // destroyed here.
            object->SetOwnerId(owner);
            if (AddLooseObject(object.get()) != kNoKey) {
                object.release();
            }
        }
    }
    return true;
}

bool CPDPageObjectStore::WriteLooseObjects(CPDArchive& ar, BYTE mode) {
    int countSlot = ar.GetPosition();
    ar.WriteDWord(0);
    DWORD count = 0;
    for (const auto& object : m_loose) {
        int at = ar.GetPosition();
        object->SetDocument(m_document);
        if (object->Write(ar, mode)) {
            ar.WriteDWord(object->GetOwnerId());
            ++count;
        } else {
            // Going back to where the failed record began lets the next one overwrite it, so no
            // stray bytes come between the counted records.
            ar.Seek(kPDSeekBegin, at);
        }
    }
    PDPatchAt(ar, countSlot, count);
    return true;
}

// Reads back every pointer annotation written, as far as the bytes go.
bool CPDPageObjectStore::ReadLooseObjects(CPDArchive& ar, BYTE mode) {
    DWORD count = 0;
    ar.ReadDWord(count);
    // A remainder too short for even the smallest record ends the loop quietly, whatever the
    // stored count says, and the result is still true.
    for (DWORD i = 0; i < count && PDRemainingBytes(ar) >= kLeastLooseRecordBytes; ++i) {
        PDLooseObjectMaker maker = g_looseObjectMaker.load(std::memory_order_acquire);
        auto pointer = std::unique_ptr<CPDObject>(maker ? maker() : nullptr);
        if (!pointer) {
            return false;
        }
        // The document must be set before Read, which fails without one.
        pointer->SetDocument(m_document);
        pointer->AttachDocument(m_document);
        if (!pointer->Read(ar, mode)) {
            // A record that fails ends the reading, but the objects added before it stay in the
            // store.
            return false;
        }
        DWORD owner = 0;
        ar.ReadDWord(owner);
        pointer->SetOwnerId(owner);
        if (AddLooseObject(pointer.get()) != kNoKey) {
            pointer.release();
        }
    }
    return true;
}

void CPDPageObjectStore::RemoveAllLooseObjects() {
    m_loose.clear();
}
