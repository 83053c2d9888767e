// Object tables.
#include "object_table.h"

#include <cstdint>

#include "archive.h"
#include "archive_patch.h"
#include "doc_base.h"
#include "log.h"
#include "object_factory.h"
#include "object_types.h"
#include "page_object.h"
#include "record_header.h"

namespace {

// Where the next-table offset lies in each header form.
constexpr int kNextOffsetSlotLatest = 19;
// Ahead of the offset lie the count (4), data size (4), kind (1), m_valueJ (1) and table id (2).
// The later form has 1 + 4 + 4 + 4 + 2 + 2 + 2 = 19 bytes there. Both numbers have to follow any
// change of the field order in ReadHeaderFields and WriteHeader.
constexpr int kNextOffsetSlotEarly = 12;
constexpr int kKeyBytes = 4;

}  // namespace

CPDObjectTable::~CPDObjectTable() {
    RemoveAll();
}

// Mode 5 is decided like kPDModeByDocument, by the document's format version. Without a document,
// and in the remaining modes, the later form applies.
bool CPDObjectTable::UsesEarlyForm(BYTE mode) const {
    if (mode == kPDModeEarly) {
        return true;
    }
    bool byDocument = mode == kPDModeByDocument || mode == 5;
    return byDocument && m_document && m_document->GetFormatVersion() < kPDLatestFormatVersion;
}

bool CPDObjectTable::ReadHeaderFields(CPDArchive& ar, BYTE mode, bool keepTrailing) {
    // Reset first, so that a table read a second time does not keep the id from its earlier
    // header.
    m_extraId = kPDNoExtraBytes;
    int start = ar.GetPosition();
    DWORD next = 0;
    if (UsesEarlyForm(mode)) {
        if (PDRemainingBytes(ar) < kPDTableHeaderSizeEarly) {
            return false;
        }
        // The early form stores these two as single bytes, while the members are wider, hence the
        // locals. It carries no header size or page number, so those members keep their values.
        BYTE kind = 0;
        BYTE valueJ = 0;
        ar.ReadDWord(m_storedCount).ReadDWord(m_dataSize).ReadByte(kind).ReadByte(valueJ);
        ar.ReadWord(m_tableId).ReadDWord(next);
        m_kind = kind;
        m_valueJ = valueJ;
        m_nextOffset = static_cast<int>(next);
        return true;
    }
    if (PDRemainingBytes(ar) < kPDTableHeaderSize) {
        return false;
    }
    ar.ReadByte(m_headerSize).ReadDWord(m_storedCount).ReadDWord(m_dataSize).ReadDWord(m_kind);
    ar.ReadWord(m_valueJ).ReadWord(m_tableId).ReadWord(m_pageNumber).ReadDWord(next);
    m_nextOffset = static_cast<int>(next);
    // The header states its own length, and what exceeds the known fields is trailing data. The
    // fields take 23 bytes: a stated size of 30 leaves 7 to keep or skip, while 20 gives -3, which
    // is logged and the fields are accepted as read.
    int rest = start + m_headerSize - ar.GetPosition();
    if (rest < 0) {
        PDDebugInfo("CPDObjectTable::SerailizeTableFromArchive() error,or data is incorrect");
        return true;
    }
    if (rest > 0) {
        if (keepTrailing) {
            ReadExtraBytes(ar, m_document, rest);
        } else {
            // The skip is cut to the bytes that remain, so a stated size beyond the archive ends
            // at its end.
            int available = PDRemainingBytes(ar);
            ar.Seek(kPDSeekCurrent, rest < available ? rest : available);
        }
    }
    return true;
}

bool CPDObjectTable::SerailizeTableFromArchive(CPDArchive& ar, BYTE mode) {
    return m_document && ReadHeaderFields(ar, mode, true);
}

bool CPDObjectTable::ReadHeaderSkip(CPDArchive& ar, CPDDocBase* doc, BYTE mode) {
    // A null document leaves the current one in place, which then still decides the header form.
    if (doc) {
        m_document = doc;
    }
    return ReadHeaderFields(ar, mode, false);
}

bool CPDObjectTable::WriteHeader(CPDArchive& ar, BYTE mode) {
    if (UsesEarlyForm(mode)) {
        // Kind and m_valueJ are narrowed to their low bytes in this form.
        ar.WriteDWord(m_storedCount).WriteDWord(m_dataSize).WriteByte(static_cast<BYTE>(m_kind));
        ar.WriteByte(static_cast<BYTE>(m_valueJ)).WriteWord(m_tableId).WriteDWord(static_cast<DWORD>(m_nextOffset));
        return true;
    }
    int start = ar.GetPosition();
    ar.WriteByte(m_headerSize).WriteDWord(m_storedCount).WriteDWord(m_dataSize).WriteDWord(m_kind);
    ar.WriteWord(m_valueJ).WriteWord(m_tableId).WriteWord(m_pageNumber).WriteDWord(static_cast<DWORD>(m_nextOffset));
    WriteExtraBytes(ar, m_document);
    // The length is known only once the extra bytes are written, so the size byte at the start is
    // corrected afterwards. WriteTable measures the header by the archive position, which
    // therefore has to be at the header's end on return.
    int written = ar.GetPosition() - start;
    if (written != m_headerSize && written <= 0xFF) {
        m_headerSize = static_cast<BYTE>(written);
        PDPatchAt(ar, start, m_headerSize);
    }
    return true;
}

// Lets a caller link tables once the position of the following one is known, without rewriting the
// header. For a table that starts at 100 the slot is at 112 in the early form and at 119 in the
// later one.
void CPDObjectTable::PatchNextOffset(CPDArchive& ar, int tableStart, BYTE mode, int offset) {
    m_nextOffset = offset;
    PDPatchAt(ar, tableStart + (UsesEarlyForm(mode) ? kNextOffsetSlotEarly : kNextOffsetSlotLatest),
              static_cast<DWORD>(offset));
}

// True with an object means it was read, true with null means the record was skipped, and false
// tells the caller to stop. False can still come with an object, which then belongs to the caller.
bool CPDObjectTable::ReadOneObject(CPDArchive& ar, BYTE mode, CPDObject** out) {
    *out = nullptr;
    int start = ar.GetPosition();
    if (PDRemainingBytes(ar) <= 0) {
        return false;
    }
    CPDObject* object = ReadObject(ar, m_document, mode);
    if (!object) {
        return false;
    }
    if (object->Read(ar, mode)) {
        *out = object;
        // A read that consumed nothing counts as a stop, or the loop in Read would meet the same
        // record again.
        return ar.GetPosition() > start;
    }
    // A record that fails to read is skipped when its length can be trusted.
    DWORD length = object->Header().m_recordLength;
    // The length has to be copied out before this, since the header goes with the object.
    delete object;
    // Zero would not move forward, and the length counts from the record's start: at 100 in an
    // archive of 150 bytes, 50 is accepted and 51 is refused.
    if (length == 0 || length > static_cast<DWORD>(ar.GetLength() - start)) {
        return false;
    }
    ar.Seek(kPDSeekBegin, start + static_cast<int>(length));
    return true;
}

bool CPDObjectTable::Read(CPDArchive& ar, CPDPage*, BYTE mode) {
    if (!m_document) {
        return false;
    }
    if (!SerailizeTableFromArchive(ar, mode)) {
        return false;
    }
    if (m_storedCount == 0) {
        return true;
    }
    // When the document takes the table over, reading ends here with the archive just after the
    // header and no entries added.
    if (m_kind == kPDTableComponents && m_document->HandOverComponentTable(this)) {
        MarkHandedOver();
        return true;
    }
    if (m_kind == kPDTableKeyIndex) {
        // The index is stepped over, as AddObject takes each key from the object itself. The
        // product is 64-bit because a count of 0x20000000 at two DWORDs an entry would wrap to 0
        // in 32 bits.
        int64_t index = static_cast<int64_t>(m_storedCount) * kPDTableIndexEntryBytes;
        if (index > PDRemainingBytes(ar)) {
            return false;
        }
        ar.Seek(kPDSeekCurrent, static_cast<int>(index));
    }
    // The stored count never drives reading past the records that are there.
    for (DWORD i = 0; i < m_storedCount; ++i) {
        CPDObject* object = nullptr;
        // Stopping early is not an error: the objects read so far stay and Read still answers
        // true. The delete covers an object that was handed out together with false.
        if (!ReadOneObject(ar, mode, &object)) {
            delete object;
            break;
        }
        if (object) {
            AddObject(object);
        }
    }
    return true;
}

bool CPDObjectTable::Write(CPDArchive& ar, BYTE mode) {
    return WriteTable(ar, mode, false);
}

bool CPDObjectTable::WriteEncoded(CPDArchive& ar, BYTE mode) {
    return WriteTable(ar, mode, true);
}

// Records go to a scratch archive first, because the count and the index come before them in the
// output and depend on which objects get written. The header is written twice, the second time
// with the final data size.
bool CPDObjectTable::WriteTable(CPDArchive& ar, BYTE mode, bool encoded) {
    if (!m_document) {
        return false;
    }
    if (m_pageNumber == kPDNoPageNumber) {
        m_pageNumber = static_cast<WORD>(m_document->GetCurrentPageNumber());
    }
    CPDMemArchive records;
    // The scratch archive takes the target's kind, so objects see the same kind as when writing
    // directly.
    records.SetKind(ar.GetKind());
    std::vector<PDObjectTableEntry*> written;
    int used = 0;
    for (PDObjectTableEntry& entry : m_entries) {
        if (!entry.object) {
            continue;
        }
        // Goes back over whatever a failed object left: if the last good record ended at 120 and a
        // failed one reached 150, the next starts at 120 again.
        records.Seek(kPDSeekBegin, used);
        if (encoded) {
            entry.object->WriteEncoded(records, mode);
        }
        // In the encoded case success is judged by whether the position moved on; otherwise the
        // result of Write decides.
        if (encoded ? records.GetPosition() > used : entry.object->Write(records, mode)) {
            entry.offset = used;
            used = records.GetPosition();
            written.push_back(&entry);
        }
    }
    // WriteHeader takes its values from the members, so they are set for this output and put back
    // at the end.
    DWORD keptCount = m_storedCount;
    DWORD keptSize = m_dataSize;
    int start = ar.GetPosition();
    m_storedCount = static_cast<DWORD>(written.size());
    m_dataSize = 0;
    WriteHeader(ar, mode);
    int headerLength = ar.GetPosition() - start;
    if (!written.empty()) {
        int indexBytes = 0;
        if (m_kind == kPDTableKeyIndex && !encoded) {
            indexBytes = static_cast<int>(written.size()) * kPDTableIndexEntryBytes;
            for (PDObjectTableEntry* entry : written) {
                // Offsets become relative to the table's start. With a 23-byte header and two
                // index entries of 8 bytes, records at 0 and 40 are stored as 39 and 79.
                entry->offset += headerLength + indexBytes;
                ar.WriteDWord(entry->key).WriteDWord(static_cast<DWORD>(entry->offset));
            }
        } else {
            for (PDObjectTableEntry* entry : written) {
                entry->offset += headerLength;
            }
        }
        ar.Write(records.GetData(), used);
        int end = ar.GetPosition();
        // Counts everything after the header, the key index included.
        m_dataSize = static_cast<DWORD>(end - start - headerLength);
        // The second header overlays the first, so it has to come out at the same length; only the
        // data size differs.
        ar.Seek(kPDSeekBegin, start);
        WriteHeader(ar, mode);
        ar.Seek(kPDSeekBegin, end);
    }
    m_storedCount = keptCount;
    m_dataSize = keptSize;
    return true;
}

bool CPDObjectTable::WriteIndexedTable(CPDArchive& ar, BYTE mode) {
    // Tables of other kinds write nothing here and still count as success.
    if (m_kind != kPDTableLoadedResources) {
        return true;
    }
    if (!m_document) {
        return false;
    }
    int start = ar.GetPosition();
    // Entries without an object are counted too, since each entry gets an index slot.
    m_storedCount = static_cast<DWORD>(m_entries.size());
    WriteHeader(ar, mode);
    int indexStart = ar.GetPosition();
    // Holds the place of the index, which is filled in once the offsets are known.
    for (size_t i = 0; i < m_entries.size(); ++i) {
        ar.WriteDWord(0).WriteDWord(0);
    }
    // Offsets count from the first byte after the index, unlike those of WriteTable, which count
    // from the table's start.
    int base = ar.GetPosition();
    for (PDObjectTableEntry& entry : m_entries) {
        int at = ar.GetPosition();
        if (entry.object && entry.object->Write(ar, mode)) {
            entry.offset = at - base;
        } else {
            // Stored as 0xFFFFFFFF, which ReadIndexedTable turns back into -1 and takes as an
            // entry without an object.
            entry.offset = -1;
            ar.Seek(kPDSeekBegin, at);
        }
    }
    int end = ar.GetPosition();
    // Covers the records only, without the index; ReadIndexedTable relies on this to find the
    // table's end.
    m_dataSize = static_cast<DWORD>(end - base);
    ar.Seek(kPDSeekBegin, start);
    WriteHeader(ar, mode);
    ar.Seek(kPDSeekBegin, indexStart);
    for (const PDObjectTableEntry& entry : m_entries) {
        ar.WriteDWord(entry.key).WriteDWord(static_cast<DWORD>(entry.offset));
    }
    ar.Seek(kPDSeekBegin, end);
    return true;
}

bool CPDObjectTable::ReadIndexedTable(CPDArchive& ar, BYTE mode) {
    if (!SerailizeTableFromArchive(ar, mode) || m_kind != kPDTableLoadedResources) {
        return false;
    }
    int64_t indexBytes = static_cast<int64_t>(m_storedCount) * kPDTableIndexEntryBytes;
    // Checked before the vector is sized, so the stored count cannot ask for more entries than the
    // archive has bytes for.
    if (indexBytes > PDRemainingBytes(ar)) {
        return false;
    }
    std::vector<PDObjectTableEntry> entries(m_storedCount);
    for (PDObjectTableEntry& entry : entries) {
        DWORD offset = 0;
        ar.ReadDWord(entry.key).ReadDWord(offset);
        entry.offset = static_cast<int>(offset);
    }
    int base = ar.GetPosition();
    int length = ar.GetLength();
    for (PDObjectTableEntry& entry : entries) {
        // An entry whose offset is negative or past the end is still added with its key, so
        // FindByKey can report the key as found.
        if (entry.offset >= 0 && entry.offset < length - base) {
            // Each object is sought by its own offset, so a bad record does not disturb those
            // after it.
            ar.Seek(kPDSeekBegin, base + entry.offset);
            CPDObject* object = nullptr;
            ReadOneObject(ar, mode, &object);
            entry.object = object;
        }
        m_entries.push_back(entry);
    }
    // The archive ends up behind the table whatever the objects consumed, limited to the archive's
    // length; the sum is 64-bit so that a large data size cannot overflow.
    int64_t end = static_cast<int64_t>(base) + m_dataSize;
    ar.Seek(kPDSeekBegin, end < length ? static_cast<int>(end) : length);
    return true;
}

bool CPDObjectTable::WriteKeyList(CPDArchive& ar) {
    // The count field is a word, so at most 65535 keys are written. An empty list is the count
    // alone, without the table id, and ReadKeyList expects the same.
    WORD count = static_cast<WORD>(m_entries.size() < 0xFFFF ? m_entries.size() : 0xFFFF);
    ar.WriteWord(count);
    if (count == 0) {
        return true;
    }
    ar.WriteWord(m_tableId);
    for (WORD i = 0; i < count; ++i) {
        ar.WriteDWord(m_entries[i].key);
    }
    return true;
}

bool CPDObjectTable::ReadKeyList(CPDArchive& ar) {
    WORD count = 0;
    ar.ReadWord(count);
    if (count == 0) {
        return true;
    }
    // Two bytes of table id and four for each key: a count of 3 needs 14 bytes.
    if (PDRemainingBytes(ar) < 2 + count * kKeyBytes) {
        return false;
    }
    ar.ReadWord(m_tableId);
    for (WORD i = 0; i < count; ++i) {
        PDObjectTableEntry entry;
        ar.ReadDWord(entry.key);
        // The keys are appended to the entries already there; nothing is cleared first.
        m_entries.push_back(entry);
    }
    return true;
}

// The found flag tells a known key without an object from an unknown key, as both return null.
// With duplicate keys the first entry wins.
CPDObject* CPDObjectTable::FindByKey(int key, bool* found) {
    if (found) {
        *found = false;
    }
    // A key whose high part differs from the table id cannot belong to this table, so the search
    // is spared.
    if (KeyHighPart(static_cast<DWORD>(key)) != m_tableId) {
        return nullptr;
    }
    for (PDObjectTableEntry& entry : m_entries) {
        if (entry.key == static_cast<DWORD>(key)) {
            if (found) {
                *found = true;
            }
            return entry.object;
        }
    }
    return nullptr;
}

namespace {

// Returned by reference, so one function serves both setting and reading. It is null until set,
// and DrawScaled then draws text without passing the scale.
PDTextScaleSetter& TextScaleSetter() {
    static PDTextScaleSetter setter = nullptr;
    return setter;
}

}  // namespace

void PDSetTextScaleSetter(PDTextScaleSetter setter) { TextScaleSetter() = setter; }

// The scale goes to text objects only, just before each is drawn; other types get only the device
// context and the page. The result is GetObjectCount(), not the number of objects drawn.
int CPDObjectTable::DrawScaled(HDC* dc, double sx, double sy, IPDObjectPage* page) {
    for (PDObjectTableEntry& entry : m_entries) {
        if (!entry.object) {
            continue;
        }
        if (entry.object->GetType() == kPDTypeText && TextScaleSetter()) {
            TextScaleSetter()(entry.object, sx, sy);
        }
        entry.object->DrawForPage(dc, page);
    }
    return GetObjectCount();
}

int CPDObjectTable::DrawObjects(HDC* dc, int arg) {
    for (PDObjectTableEntry& entry : m_entries) {
        if (entry.object) {
            entry.object->Draw(dc, arg);
        }
    }
    return GetObjectCount();
}

// Adds up the objects alone; the table's header and index are not part of the sum.
int CPDObjectTable::GetDataSize() {
    int size = 0;
    for (PDObjectTableEntry& entry : m_entries) {
        if (entry.object) {
            size += entry.object->GetDataSize();
        }
    }
    return size;
}

// The pointer goes into the vector, so adding or removing entries can make it invalid.
PDObjectTableEntry* CPDObjectTable::GetEntry(int index) {
    if (index < 0 || index >= GetObjectCount()) {
        return nullptr;
    }
    return &m_entries[static_cast<size_t>(index)];
}

// The entry is copied, and RemoveAll later deletes the object it points to unless the table was
// handed over.
bool CPDObjectTable::AddEntry(const PDObjectTableEntry& entry) {
    m_entries.push_back(entry);
    return true;
}

// Drops the slot without deleting its object, which the caller has to keep track of; the indexes
// after it move down by one.
void CPDObjectTable::RemoveEntryAt(int index) {
    if (index >= 0 && index < GetObjectCount()) {
        m_entries.erase(m_entries.begin() + index);
    }
}

void CPDObjectTable::RemoveAll() {
    // After a hand-over the objects are no longer this table's to delete; only the entries go.
    if (!m_handedOver) {
        for (PDObjectTableEntry& entry : m_entries) {
            delete entry.object;
        }
    }
    m_entries.clear();
}

// The object must not be null, and the table deletes it in RemoveAll. The key is copied now, so a
// later change in the object does not reach the entry. The returned pointer holds only until the
// entries change.
PDObjectTableEntry* CPDObjectTable::AddObject(CPDObject* object) {
    PDObjectTableEntry entry;
    entry.key = object->GetKey();
    entry.object = object;
    m_entries.push_back(entry);
    return &m_entries.back();
}
