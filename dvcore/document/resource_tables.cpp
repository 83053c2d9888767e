// The document's resource tables: the objects that pages share, held in memory or in the
// resource-table file with a key/offset index per table, read one object at a time.
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "../fonts/font_objects.h"
#include "../fonts/font_sets.h"
#include "../objects/text_object.h"
#include "archive.h"
#include "archive_patch.h"
#include "document.h"
#include "file_header.h"
#include "object_factory.h"
#include "object_table.h"
#include "object_types.h"
#include "offset_chain.h"
#include "page.h"
#include "page_header.h"
#include "page_node.h"
#include "page_object.h"
#include "record_header.h"
#include "stored_chain.h"

namespace {
// The fonts the metafile player installs from the temporary folder.
constexpr char kTempFontPattern[] = "TTR*.TTF";
// Keeps the objects that pages share in tables, and finds, loads, stores and publishes them by
// key. Loaded tables and the current one are held in memory; stored tables stand for those in the
// resource file, which are chained by offsets; the fill table collects entries until it is
// appended there. GetSharedObject asks the memory tables first, then the stored and fill tables,
// and reads the file last, caching what it loads. The document owns all these tables, and the fill
// table must be flushed before a walk of the file can meet it.
constexpr int kTempFontRemovalLimit = 1024;
}  // namespace

// Takes ownership when it returns true, so the caller must not delete the table afterwards. Null
// is refused, which keeps the list free of empty slots.
bool CPDDocument::AddLoadedTable(CPDObjectTable* table) {
    if (!table) {
        return false;
    }
    m_loadedTables.emplace_back(table);
    return true;
}

CPDObjectTable* CPDDocument::GetLoadedTable(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_loadedTables.size() ? m_loadedTables[index].get() : nullptr;
}

void CPDDocument::RemoveAllLoadedTables() {
    m_loadedTables.clear();
}

// Takes ownership of the table. The former current table moves to the end of the loaded list, so
// its objects can still be found; passing null leaves no current table.
void CPDDocument::SetCurrentTable(CPDObjectTable* table) {
    // Without this test, setting the same table again would hand it to the loaded list while the
    // current pointer took it too, and it would be deleted twice.
    if (m_currentTable.get() == table) {
        return;
    }
    if (m_currentTable) {
        AddLoadedTable(m_currentTable.release());
    }
    m_currentTable.reset(table);
}

CPDObjectTable* CPDDocument::GetOrCreateCurrentTable() {
    if (!m_currentTable) {
        auto* table = new (std::nothrow) CPDObjectTable();
        if (!table) {
            return nullptr;
        }
        table->SetDocument(this);
        // WriteObjectTables writes this kind alone, so a table created here must carry it to be
        // saved.
        table->SetKind(kPDTableLoadedResources);
        m_currentTable.reset(table);
    }
    return m_currentTable.get();
}

bool CPDDocument::AddStoredTable(CPDObjectTable* table) {
    if (!table) {
        return false;
    }
    m_storedTables.emplace_back(table);
    return true;
}

CPDObjectTable* CPDDocument::GetStoredTable(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_storedTables.size() ? m_storedTables[index].get() : nullptr;
}

void CPDDocument::RemoveAllStoredTables() {
    m_storedTables.clear();
    // The remembered offset belongs to the dropped tables. With -1 the next append writes its
    // table without patching a link into an earlier one.
    m_lastStoredTableOffset = -1;
}

// Compares ids, not addresses: a different table object with the same id counts as stored.
bool CPDDocument::HasStoredTable(const CPDObjectTable* table) const {
    return table && FindStoredTableById(table->GetTableId()) != nullptr;
}

CPDObjectTable* CPDDocument::FindStoredTableById(int id) const {
    for (const auto& stored : m_storedTables) {
        if (stored->GetTableId() == id) {
            return stored.get();
        }
    }
    return nullptr;
}

void CPDDocument::SetFillTable(CPDObjectTable* table) {
    // For the same table, the flush below would move it to the stored list and the reset would
    // then give it a second owner.
    if (m_fillTable.get() == table) {
        return;
    }
    FlushFillTable();
    m_fillTable.reset(table);
}

CPDObjectTable* CPDDocument::NewFillTable() {
    auto* table = new (std::nothrow) CPDObjectTable();
    if (!table) {
        return nullptr;
    }
    table->SetDocument(this);
    table->SetKind(kPDTableKeyIndex);
    SetFillTable(table);
    return m_fillTable.get() == table ? table : nullptr;
}

// Writes the table at the end of the resource file and links it into the chain. Ownership does not
// change here; StoreTable and FlushFillTable move the table to the stored list afterwards.
bool CPDDocument::AppendTableToResourceFile(CPDObjectTable* table) {
    if (m_resourcePath.empty()) {
        return false;
    }
    CPDFileArchive file;
    if (!file.Open(m_resourcePath.c_str(), kPDOpenAlways, kPDAccessReadWrite)) {
        return false;
    }
    CPDChainReader reader(GetFormatVersion());
    int at = file.Seek(kPDSeekEnd, 0);
    // The table that ends the chain now gets the new one as its next.
    if (m_lastStoredTableOffset >= 0 && m_lastStoredTableOffset < at) {
        // An empty table object is enough for patching, which needs just the place of the old
        // table. If the last table is at 400 and the file ends at 1000, the table at 400 gets 1000
        // as its next offset.
        CPDObjectTable last;
        last.PatchNextOffset(file, m_lastStoredTableOffset, reader.Mode(), at);
    }
    // The new table must start exactly at the offset just linked, so the position is set again
    // whether or not a link was patched.
    file.Seek(kPDSeekBegin, at);
    if (!table->GetDocument()) {
        table->SetDocument(this);
    }
    table->SetNextOffset(kPDChainEnd);
    table->Write(file, kPDModeByDocument);
    m_lastStoredTableOffset = at;
    return true;
}

// On false the caller still owns the table: it was null, its id is already stored, or the append
// failed. On true the document owns it.
bool CPDDocument::StoreTable(CPDObjectTable* table) {
    if (!table || HasStoredTable(table)) {
        return false;
    }
    if (!AppendTableToResourceFile(table)) {
        return false;
    }
    return AddStoredTable(table);
}

// Having nothing to flush counts as success. Afterwards the table sits in the stored list with its
// entries and there is no fill table; if the append fails it stays the fill table and can be
// flushed later.
bool CPDDocument::FlushFillTable() {
    if (!m_fillTable) {
        return true;
    }
    if (!AppendTableToResourceFile(m_fillTable.get())) {
        return false;
    }
    m_storedTables.push_back(std::move(m_fillTable));
    return true;
}

// The high part of the key gives the table id and the whole key the entry. Null may mean that
// there is no entry or that its object is not in memory; offset tells them apart, as it is written
// only when an entry matches.
CPDObject* CPDDocument::FindSharedObject(int key, int* offset) {
    DWORD k = static_cast<DWORD>(key);
    int id = KeyHighPart(k);
    CPDObject* found = nullptr;
    bool hit = false;
    for (const auto& table : m_storedTables) {
        if (table->GetTableId() != id) {
            continue;
        }
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            PDObjectTableEntry* entry = table->GetEntry(i);
            if (entry->key == k) {
                if (offset) {
                    *offset = entry->offset;
                }
                found = entry->object;
                hit = true;
                break;
            }
        }
        // Unlike found, hit is also set for an entry without an object. It ends the search of the
        // stored tables at the first matching key, while the fill table is still tried if no
        // object was found.
        if (hit) {
            break;
        }
    }
    if (!found && m_fillTable) {
        for (int i = 0; i < m_fillTable->GetObjectCount(); ++i) {
            PDObjectTableEntry* entry = m_fillTable->GetEntry(i);
            if (entry->key == k) {
                if (offset) {
                    *offset = entry->offset;
                }
                found = entry->object;
                break;
            }
        }
    }
    return found;
}

CPDObject* CPDDocument::LoadSharedObject(int key, int offset) {
    if (offset < 0 || IsResourceFileEmpty()) {
        return nullptr;
    }
    CPDFileReader file;
    if (!file.Open(m_resourcePath.c_str())) {
        return nullptr;
    }
    int id = KeyHighPart(static_cast<DWORD>(key));
    CPDObject* object = nullptr;
    // The callback answers true to go on to the next table and false to stop. The walk therefore
    // ends at the first table with the key's id, even when the object could not be read from it.
    PDWalkTableChain(file, GetFormatVersion(), 0, [&](int at, const CPDObjectTable& header, int extent) {
        if (header.GetTableId() != id) {
            return true;
        }
        // The offset counts from the start of the table, not of the file: offset 60 in a table at
        // 1000 is read at 1060. An offset at or past the table's extent reads nothing.
        if (offset < extent) {
            file.Seek(kPDSeekBegin, at + offset);
            object = ReadObject(file, this, kPDModeByDocument);
            // An object whose content cannot be read is deleted here, so the caller receives
            // either an object it owns or null.
            if (object && !object->Read(file, kPDModeByDocument)) {
                delete object;
                object = nullptr;
            }
        }
        return false;
    });
    return object;
}

// Takes the object over: afterwards it belongs to a table entry or has been deleted. The caller
// must not use its pointer again without a new lookup.
void CPDDocument::CacheSharedObject(int key, CPDObject* object) {
    DWORD k = static_cast<DWORD>(key);
    int id = KeyHighPart(k);
    bool cached = false;
    if (CPDObjectTable* table = FindStoredTableById(id)) {
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            PDObjectTableEntry* entry = table->GetEntry(i);
            if (entry->key == k) {
                if (!entry->object) {
                    entry->object = object;
                    cached = true;
                }
                break;
            }
        }
    }
    // The fill table is considered only when the key's id equals the number of stored tables: with
    // three stored tables, for id 3.
    if (id == GetStoredTableCount() && m_fillTable) {
        for (int i = 0; i < m_fillTable->GetObjectCount(); ++i) {
            PDObjectTableEntry* entry = m_fillTable->GetEntry(i);
            if (entry->key == k) {
                if (!cached && !entry->object) {
                    entry->object = object;
                    cached = true;
                    break;
                }
                if (entry->object != object) {
                    delete entry->object;
                }
                m_fillTable->RemoveEntryAt(i);
                break;
            }
        }
    }
    // An object that found no entry has no owner: it is not kept.
    if (!cached) {
        delete object;
    }
}

CPDObject* CPDDocument::FindObjectInCurrentTable(int key) {
    DWORD k = static_cast<DWORD>(key);
    if (!KeyHasBothFlags(k)) {
        return nullptr;
    }
    auto search = [k](CPDObjectTable* table) -> CPDObject* {
        for (int i = 0; table && i < table->GetObjectCount(); ++i) {
            PDObjectTableEntry* entry = table->GetEntry(i);
            if (entry->key == k) {
                return entry->object;
            }
        }
        return nullptr;
    };
    if (CPDObject* found = search(m_currentTable.get())) {
        return found;
    }
    // A matching entry without an object in the current table does not end the search. The loaded
    // tables are then tried in the order they were added.
    for (const auto& table : m_loadedTables) {
        if (CPDObject* found = search(table.get())) {
            return found;
        }
    }
    return nullptr;
}

CPDObject* CPDDocument::GetSharedObject(int key) {
    if (!KeyHasFlag(static_cast<DWORD>(key))) {
        return nullptr;
    }
    // Objects of the tables held in memory carry both flags.
    if (CPDObject* held = FindObjectInCurrentTable(key)) {
        return held;
    }
    // Stays -1 when no entry has the key, and LoadSharedObject refuses negative offsets, so an
    // unknown key never causes a file read.
    int offset = -1;
    if (CPDObject* found = FindSharedObject(key, &offset)) {
        return found;
    }
    CPDObject* loaded = LoadSharedObject(key, offset);
    if (!loaded) {
        return nullptr;
    }
    CacheSharedObject(key, loaded);
    int again = -1;
    // The lookup is repeated instead of returning the loaded pointer, because CacheSharedObject
    // deletes an object that found no entry. In that case the result is null.
    return FindSharedObject(key, &again);
}

int CPDDocument::AddObjectToPage(CPDObject* object, int mode, bool shared, CPDPage* page) {
    // With no page given, the last loaded page takes the object; with neither, the result is 0.
    CPDPage* target = page ? page : m_lastLoadedPage;
    return target ? target->AddObject(object, mode, shared) : 0;
}

void CPDDocument::AddFontKey(int key) {
    // A key already held returns before the fonts are asked or the renderer lock is taken. A key
    // that was turned down is not remembered, so a later call tries it again.
    for (DWORD held : m_fontKeys) {
        if (held == static_cast<DWORD>(key)) {
            return;
        }
    }
    // Only a reference whose package the fonts took is kept: the others draw nothing.
    CPDDocFonts* fonts = GetEmbeddedFonts();
    // A font new to the renderer is loaded into it; a print job may be drawing with it.
    std::lock_guard<std::recursive_mutex> hold(PDTextRendererLock());
    if (fonts && fonts->ReadFontPackages(this, static_cast<DWORD>(key))) {
        m_fontKeys.push_back(static_cast<DWORD>(key));
    }
}

namespace {

// Visits the font references of a key-indexed table of the resource file, the reader standing
// at each record when the visitor gets its key; the visitor answers false to stop.
template <typename Visit>
void VisitIndexedFontRefs(CPDFileReader& file, CPDDocBase* doc, int at, const CPDObjectTable& table, int extent,
                          Visit visit) {
    if (table.GetKind() != kPDTableKeyIndex) {
        return;
    }
    // The reader must stand just behind the table's header on entry, since the index is taken to
    // begin there.
    const int indexStart = file.GetPosition();
    const DWORD count = table.GetStoredCount();
    // The count comes from the file, so the product is formed in 64 bits to avoid overflow. For a
    // table at 1000 with extent 200 whose index starts at 1020, the index may take at most 180
    // bytes; a longer one is not read.
    if (static_cast<int64_t>(count) * kPDTableIndexEntryBytes > at + extent - indexStart) {
        return;
    }
    for (DWORD i = 0; i < count; ++i) {
        DWORD key = 0;
        DWORD offset = 0;
        // Looking at a record, and whatever the visitor reads, moves the reader, so the place of
        // each index entry is computed and sought anew.
        file.Seek(kPDSeekBegin, indexStart + static_cast<int>(i) * kPDTableIndexEntryBytes);
        file.ReadDWord(key).ReadDWord(offset);
        // A record that would start outside its table is skipped, and the remaining entries are
        // still visited.
        if (offset >= static_cast<DWORD>(extent)) {
            continue;
        }
        file.Seek(kPDSeekBegin, at + static_cast<int>(offset));
        if (PeekRecordType(file, doc, kPDModeByDocument) == kPDTypeFontRef && !visit(key)) {
            return;
        }
    }
}

}  // namespace

// Gathers the keys of font references and then passes each distinct one to AddFontKey. The fill
// table is searched through its objects in memory, because it is not in the file yet; the tables
// in the file are searched through their index.
void CPDDocument::CollectDocumentFonts() {
    std::vector<DWORD> keys;
    auto collect = [&keys](DWORD key) {
        for (DWORD held : keys) {
            if (held == key) {
                return;
            }
        }
        keys.push_back(key);
    };
    for (int i = 0; m_fillTable && i < m_fillTable->GetObjectCount(); ++i) {
        PDObjectTableEntry* entry = m_fillTable->GetEntry(i);
        if (entry->object && entry->object->GetType() == kPDTypeFontRef) {
            collect(entry->key);
        }
    }
    CPDFileReader file;
    if (!IsResourceFileEmpty() && file.Open(m_resourcePath.c_str())) {
        PDWalkTableChain(file, GetFormatVersion(), 0, [&](int at, const CPDObjectTable& header, int extent) {
            // The index gives each record's key and place.
            VisitIndexedFontRefs(file, this, at, header, extent, [&](DWORD key) {
                collect(key);
                return true;
            });
            return true;
        });
    }
    for (DWORD key : keys) {
        AddFontKey(static_cast<int>(key));
    }
}

// The result is true on every path, so it does not tell whether a font was found or a file
// deleted.
bool CPDDocument::RemoveTempFonts() {
    char folder[MAX_PATH] = {};
    const DWORD length = GetTempPathA(MAX_PATH, folder);
    // GetTempPathA returns the length it needs when the buffer is too small, so MAX_PATH or more
    // means that the folder was not filled in.
    if (length == 0 || length >= MAX_PATH) {
        return true;
    }
    // The path from GetTempPathA ends with a backslash, so the pattern, and later each file name,
    // can be appended directly.
    const std::string pattern = std::string(folder) + kTempFontPattern;
    WIN32_FIND_DATAA found = {};
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
        return true;
    }
    do {
        const std::string path = std::string(folder) + found.cFileName;
        // Each installation is undone; a system that never says no is not asked forever.
        for (int i = 0; i < kTempFontRemovalLimit && RemoveFontResourceA(path.c_str()) > 0; ++i) {
        }
        // Deleting comes after the removals because Windows can refuse to delete a font file that
        // is still installed.
        DeleteFileA(path.c_str());
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return true;
}

// Notes in the page's header the ids of tables with a font reference that uses any of the codes.
// True means that the search could be made, not that a font was found. LoadTablesForPage later
// picks tables by these ids.
bool CPDDocument::FindFontObject(const CPDWordArray& codes, CPDPage* page) {
    CPDPageHeader* header = page ? page->GetHeader() : nullptr;
    if (!header) {
        return false;
    }
    for (int i = 0; m_fillTable && i < m_fillTable->GetObjectCount(); ++i) {
        auto* ref = dynamic_cast<CPDFontRef*>(m_fillTable->GetEntry(i)->object);
        if (ref && ref->UsesAnyCharacter(codes, page)) {
            header->AddTableRef(m_fillTable->GetTableId());
            // The header refers to the table as a whole, so one matching font reference is enough.
            break;
        }
    }
    if (IsResourceFileEmpty()) {
        return true;
    }
    CPDFileReader file;
    if (!file.Open(m_resourcePath.c_str())) {
        return false;
    }
    PDWalkTableChain(file, GetFormatVersion(), 0, [&](int at, const CPDObjectTable& table, int extent) {
        VisitIndexedFontRefs(file, this, at, table, extent, [&](DWORD) {
            std::unique_ptr<CPDObject> object(ReadObject(file, this, kPDModeByDocument));
            auto* ref = dynamic_cast<CPDFontRef*>(object.get());
            if (!ref) {
                return true;
            }
            ref->AttachDocument(this);
            // The rest of a table that draws the codes is passed over.
            if (ref->Read(file, kPDModeByDocument) && ref->UsesAnyCharacter(codes, page)) {
                header->AddTableRef(table.GetTableId());
                return false;
            }
            return true;
        });
        // The visitor's false ends one table only. The walk goes on, since other tables may hold
        // fonts for the codes as well.
        return true;
    });
    return true;
}

// Each SetCurrentTable call moves the table before it to the loaded list, so the last one read
// ends up current and the others keep their file order. When a read fails, the tables read before
// it stay in the document.
bool CPDDocument::ReadObjectTables(CPDArchive& ar) {
    int start = ar.GetPosition();
    int length = ar.GetLength();
    for (;;) {
        auto table = std::unique_ptr<CPDObjectTable>(new (std::nothrow) CPDObjectTable());
        if (!table) {
            return false;
        }
        table->SetDocument(this);
        int at = ar.GetPosition();
        if (!table->ReadIndexedTable(ar, kPDModeLatest)) {
            return false;
        }
        int next = PDFollowChainLink(start, table->GetNextOffset(), at + 1, length);
        SetCurrentTable(table.release());
        if (next == kPDChainEnd) {
            return true;
        }
        ar.Seek(kPDSeekBegin, next);
    }
}

bool CPDDocument::WriteObjectTables(CPDArchive& ar) {
    int start = ar.GetPosition();
    std::vector<CPDObjectTable*> tables;
    // Loaded tables go first and the current one last, the same order in which ReadObjectTables
    // puts them back.
    for (const auto& table : m_loadedTables) {
        tables.push_back(table.get());
    }
    if (m_currentTable) {
        tables.push_back(m_currentTable.get());
    }
    int previous = -1;
    for (CPDObjectTable* table : tables) {
        if (table->GetKind() != kPDTableLoadedResources) {
            continue;
        }
        if (!table->GetDocument()) {
            table->SetDocument(this);
        }
        int at = ar.GetPosition();
        // Each table is written as the end of the chain and linked from the one before it only
        // once its place is known. The last table thus keeps the end mark.
        table->SetNextOffset(kPDChainEnd);
        table->WriteIndexedTable(ar, kPDModeLatest);
        if (previous >= 0) {
            CPDObjectTable link;
            // Links count from the start of the chain: if it begins at 100 and the second table is
            // at 160, the first table gets 60.
            link.PatchNextOffset(ar, previous, kPDModeLatest, at - start);
        }
        previous = at;
    }
    return ar.GetPosition() != start;
}

// The caller owns the tables added to out. A page without references and an empty resource file
// count as success; a table that cannot be read is left out without changing the result.
bool CPDDocument::LoadTablesForPage(std::vector<std::unique_ptr<CPDObjectTable>>& out, const CPDPageHeader* header) {
    if (!header || header->GetTableRefCount() == 0) {
        return true;
    }
    // The page may refer to the fill table, whose id FindFontObject can add to the header. It has
    // to be in the file for the walk below to meet it.
    FlushFillTable();
    if (IsResourceFileEmpty()) {
        return true;
    }
    CPDFileReader file;
    if (!file.Open(m_resourcePath.c_str())) {
        return false;
    }
    PDWalkTableChain(file, GetFormatVersion(), 0, [&](int at, const CPDObjectTable& probe, int) {
        if (!header->HasTableRef(probe.GetTableId())) {
            return true;
        }
        auto table = std::unique_ptr<CPDObjectTable>(new (std::nothrow) CPDObjectTable());
        if (table) {
            table->SetDocument(this);
            // The walk has already read the table's header, so the reader returns to the table's
            // start for the full read.
            file.Seek(kPDSeekBegin, at);
            if (table->Read(file, nullptr, kPDModeByDocument)) {
                out.push_back(std::move(table));
            }
        }
        return true;
    });
    return true;
}

// The data may hold several records back to back, which is how PublishResourceTables sends them.
// Entries added before a bad record stay in the current table although the result is false.
bool CPDDocument::ReadObjectsIntoCurrentTable(const void* data, int size) {
    if (!data || size <= 0) {
        return false;
    }
    CPDMemArchive ar(const_cast<void*>(data), size, false);
    while (ar.GetPosition() < size) {
        CPDObjectTable* table = GetOrCreateCurrentTable();
        if (!table) {
            return false;
        }
        int before = ar.GetPosition();
        // Every record starts with its count: a byte left over is a record cut short.
        if (size - before < 2) {
            return false;
        }
        int count = table->GetObjectCount();
        // A record that leaves the position unchanged counts as a failure, as the loop would
        // otherwise never end.
        if (!table->ReadKeyList(ar) || ar.GetPosition() == before) {
            return false;
        }
        // Counts just what this record added: a table that grows from 5 to 8 objects gets 3.
        table->SetStoredCount(static_cast<DWORD>(table->GetObjectCount() - count));
    }
    return true;
}

// Sends the loaded tables and the current one as a single block. Sharing turned off, or no entries
// to send, counts as success; entries without a document node to publish them give false.
bool CPDDocument::PublishResourceTables() {
    if (!m_shareResourceTables) {
        return true;
    }
    CPDMemArchive ar;
    auto write = [&ar](CPDObjectTable* table) {
        // A table without entries says nothing.
        if (table && table->GetObjectCount() > 0) {
            table->WriteKeyList(ar);
        }
    };
    for (const auto& table : m_loadedTables) {
        write(table.get());
    }
    write(m_currentTable.get());
    if (ar.GetLength() == 0) {
        return true;
    }
    return m_documentNode && m_documentNode->PublishData(kPDPublicResourceTables, kPDPublicDocumentRoom,
                                                         ar.GetData(),
                                                         static_cast<DWORD>(ar.GetLength()));
}

// The notice carries no data and is meant for a document that neither shares its tables nor has a
// current one; otherwise the answer is false. Without a document node the answer is still true.
bool CPDDocument::PublishDocumentNotice() {
    if (m_shareResourceTables || m_currentTable) {
        return false;
    }
    if (m_documentNode) {
        m_documentNode->PublishData(kPDPublicDocumentNotice, kPDPublicDocumentRoom, nullptr, 0);
    }
    return true;
}

bool CPDDocument::ReadSharedItems(DWORD kind, const PDSharedItem* items, DWORD count) {
    if (kind != kPDPublicResourceTables || (!items && count > 0)) {
        return false;
    }
    bool read = true;
    for (DWORD i = 0; i < count; ++i) {
        // The bound keeps the cast to int from turning negative. A bad item only marks the result,
        // and the items after it are still read.
        if (items[i].size > static_cast<DWORD>(INT_MAX) ||
            !ReadObjectsIntoCurrentTable(items[i].data, static_cast<int>(items[i].size))) {
            read = false;
        }
    }
    return read;
}

// Reads keys and offsets alone; LoadSharedObject fetches an object when it is asked for. The
// result is the number of tables taken in. A table that cannot be read ends the walk, and those
// before it are kept.
int CPDDocument::ReadTableIndex(CPDArchive& ar) {
    int start = m_fileHeader ? m_fileHeader->m_tableChainOffset : -1;
    if (start < 0) {
        return 0;
    }
    int length = ar.GetLength();
    int at = start;
    int count = 0;
    while (at != kPDChainEnd && at < length) {
        ar.Seek(kPDSeekBegin, at);
        auto table = std::unique_ptr<CPDObjectTable>(new (std::nothrow) CPDObjectTable());
        if (!table || !table->ReadHeaderSkip(ar, this, kPDModeByDocument)) {
            break;
        }
        // The index must lie in the file: its size is counted wide and checked first.
        DWORD n = table->GetStoredCount();
        int64_t indexBytes = static_cast<int64_t>(n) * kPDTableIndexEntryBytes;
        if (indexBytes > PDRemainingBytes(ar)) {
            break;
        }
        for (DWORD i = 0; i < n; ++i) {
            PDObjectTableEntry entry;
            DWORD offset = 0;
            ar.ReadDWord(entry.key).ReadDWord(offset);
            entry.offset = static_cast<int>(offset);
            table->AddEntry(entry);
        }
        table->SetStoredCount(n);
        int next = table->GetNextOffset();
        AddStoredTable(table.release());
        // Kept relative to the start of the chain: with a start of 500, a table at 740 is
        // remembered as 240. AppendTableToResourceFile uses it as a file offset, since the
        // resource file's chain begins at 0.
        m_lastStoredTableOffset = at - start;
        ++count;
        at = PDFollowChainLink(start, next, ar.GetPosition(), length);
    }
    return count;
}
