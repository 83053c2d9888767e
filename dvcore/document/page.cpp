// One page of a document.
#include "page.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app_site.h"
#include "../fonts/font_sets.h"
#include "../objects/record_object.h"
#include "../objects/text_object.h"
#include "archive.h"
#include "compress_engine.h"
#include "document.h"
#include "memory.h"
#include "object_factory.h"
#include "object_table.h"
#include "object_types.h"
#include "offset_chain.h"
#include "page_animation.h"
#include "page_event_dispatcher.h"
#include "page_header.h"
#include "page_object.h"
#include "record_header.h"

namespace {

// A page is a header plus a list of owned object tables, and the code here reads, writes, searches
// and extends them. Read and Write choose between the early and the latest form and meet in
// ReadBody and WriteBody, which handle a header followed by a body of chained tables, packed when
// that saves space. AddObject turns an object into a key, reusing an equal object for resources,
// and GetObjectByKey leads from the key back to the object. The animation sequence pointer is
// borrowed from one of the tables, so code that drops the tables must clear it too.
constexpr int kBmpFileHeaderBytes = 14;
constexpr int kBmpInfoHeaderBytes = 40;
// The letters BM read as a little-endian word: 0x42 is B and 0x4D is M.
constexpr WORD kBmpMagic = 0x4D42;
// Offset of the image size within a BITMAPINFOHEADER: size, width and height take 12 bytes, planes
// and bit count 4, compression 4.
constexpr int kBmpImageSizeField = 20;
// 128 is missing from the powers of two, so IsTableKind(128) is false, as it is for a sum such as
// 3.
constexpr unsigned kTableKinds[] = {1, 2, 4, 8, 16, 32, 64, 256, 512};
constexpr DWORD kBackgroundKind = 4;
// WriteBody leaves out tables above this kind in the early form; of the kinds listed above these
// are 256 and 512.
constexpr DWORD kEarlyTableKindLimitPage = 255;

bool IsTableKind(unsigned kind) {
    for (unsigned k : kTableKinds) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The header exists from the start, so title, size and number can be set before anything is read.
CPDPage::CPDPage(CPDDocument* doc) : m_document(doc), m_header(new CPDPageHeader()) {
    m_header->m_right = kPDDefaultPageWidth;
    m_header->m_bottom = kPDDefaultPageHeight;
    m_clockStamp.Init();
    m_clockStamp.Reset();
}

// The order matters: what refers to the objects (dispatcher, object lists, sequence) lets go
// before m_tables deletes them. The header goes after the tables, and only when the page owns it.
CPDPage::~CPDPage() {
    // Its sequence draws through the page's animation host.
    m_eventDispatcher.reset();
    PDFreePlacementSnapshot(m_placementSnapshot);
    m_placementSnapshot = nullptr;
    DeleteRenderDCs();
    ReleaseBackgroundBitmap(true);
    ClearObjectLists();
    DetachAnimationSequence();
    ReleaseAnimationBitmap();
    // The sequence is an object of one of the page's tables, which delete it (its stored key
    // may be anything, -1 too).
    m_animSequence = nullptr;
    m_tables.clear();
    if (m_headerOwned) {
        delete m_header;
    }
    m_document = nullptr;
}

// Replaces the header and the ownership flag together. An owned old header is deleted unless the
// same pointer comes back, which lets a caller change only who owns it.
void CPDPage::SetHeader(CPDPageHeader* header, bool owned) {
    if (m_headerOwned && header != m_header) {
        delete m_header;
    }
    m_header = header;
    m_headerOwned = owned;
}

void CPDPage::SetTitle(const WCHAR* title) {
    if (m_header) {
        m_header->SetTitle(title);
    }
}

// An empty title and a missing header both give null, so a caller never receives an empty string.
const WCHAR* CPDPage::GetTitle() const {
    return m_header && !m_header->GetTitle().empty() ? m_header->GetTitle().c_str() : nullptr;
}

WORD CPDPage::GetPageNumber() const {
    return m_header ? m_header->m_pageNumber : kPDPageNotLoaded;
}

// Only the low 16 bits are kept: 65537 becomes 1.
void CPDPage::SetPageNumber(int number) {
    if (m_header) {
        m_header->m_pageNumber = static_cast<WORD>(number);
    }
}

int CPDPage::GetWidth() const {
    return m_header ? m_header->GetWidth() : 0;
}

int CPDPage::GetHeight() const {
    return m_header ? m_header->GetHeight() : 0;
}

// The origin moves to zero and the edges become the size; a width of 40000 is stored as 32767. The
// document's entry for this page number gets the same rectangle, so that the two agree, and page 0
// also makes the document update its fit mode.
void CPDPage::SetSize(int width, int height) {
    if (!m_header) {
        return;
    }
    m_header->m_left = 0;
    m_header->m_top = 0;
    // The header holds 16-bit logical units: larger sizes stop at the largest.
    m_header->m_right = static_cast<SHORT>(std::clamp(width, -32768, 32767));
    m_header->m_bottom = static_cast<SHORT>(std::clamp(height, -32768, 32767));
    if (!m_document) {
        return;
    }
    if (CPDPageEntry* entry = m_document->FindPageEntry(m_header->m_pageNumber)) {
        entry->m_left = 0;
        entry->m_top = 0;
        entry->m_right = m_header->m_right;
        entry->m_bottom = m_header->m_bottom;
        if (m_header->m_pageNumber == 0) {
            m_document->UpdateFitModeFromFirstPage(false);
        }
    }
}

// Packs each corner into one int, x in the low word and y in the high one. A page from 0, 0 to
// 800, 600 gives 0 and 0x02580320.
void CPDPage::GetRectWords(int out[2]) const {
    if (!m_header) {
        out[0] = out[1] = 0;
        return;
    }
    // Going through WORD first drops the sign: a left of -1 becomes 0x0000FFFF, where a direct
    // conversion would set the upper half too and overwrite the top.
    out[0] = static_cast<int>(static_cast<WORD>(m_header->m_left) | (static_cast<DWORD>(static_cast<WORD>(m_header->m_top)) << 16));
    out[1] = static_cast<int>(static_cast<WORD>(m_header->m_right) |
                              (static_cast<DWORD>(static_cast<WORD>(m_header->m_bottom)) << 16));
}

void CPDPage::SetHeaderExtent(LONG x, LONG y) {
    if (m_header) {
        m_header->m_extent[0] = x;
        m_header->m_extent[1] = y;
    }
}

bool CPDPage::HasAnimation() const {
    return m_header && (m_header->m_flags & kPDPageAnimated) != 0;
}

// The id leads to a field of doc, which names a page and an object key. The call fails when the
// field is on another page or the key finds no text object here. A negative length means
// zero-terminated text, which is then counted.
bool CPDPage::SetUserText(BYTE id, const WCHAR* text, int length, CPDDocument* doc) {
    const CPDTextFieldRef* field = doc ? doc->FindUserEntry(id) : nullptr;
    if (!field || !text || field->m_pageNumber != GetPageNumber()) {
        return false;
    }
    auto* object = dynamic_cast<CPDTextObject*>(GetObjectByKey(static_cast<int>(field->m_key)));
    if (!object) {
        return false;
    }
    if (length < 0) {
        length = 0;
        while (text[length] && length < INT32_MAX) {
            ++length;
        }
    }
    // In its paragraph the text is laid out into lines as wide as the page; a text object of
    // no paragraph only takes the characters.
    if (object->GetFrame()) {
        // The copy ends in a zero even where length cuts the caller's text short, and it stays
        // apart from the caller's buffer during the layout.
        const std::u16string copy(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length));
        RECT page{};
        GetRect(&page);
        const DWORD limit = static_cast<WORD>(page.right - page.left);
        object->BuildLines(reinterpret_cast<const WCHAR*>(copy.c_str()), length, doc, limit, this);
        return true;
    }
    return object->SetText(text, static_cast<DWORD>(length));
}

bool CPDPage::HasKvfTable() const {
    for (const auto& table : m_tables) {
        if (table->GetKind() == kPDTableComponents) {
            return true;
        }
    }
    return false;
}

// Looks at the objects in every table whatever its kind, while HasKvfTable goes by the table's
// kind alone and is true for an empty components table as well.
bool CPDPage::HasKvfObject() const {
    for (const auto& table : m_tables) {
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            const PDObjectTableEntry* entry = table->GetEntry(i);
            if (entry && entry->object && entry->object->GetType() == kPDTypeComponentAlt) {
                return true;
            }
        }
    }
    return false;
}

// The index is a position in m_tables, not a table id; past the end the result is null.
CPDObjectTable* CPDPage::GetTable(WORD index) const {
    return index < m_tables.size() ? m_tables[index].get() : nullptr;
}

// Takes ownership: the table is deleted with the page's list unless DetachAllTables releases it
// first. Its id and document stay as they come.
bool CPDPage::AddTable(CPDObjectTable* table) {
    if (!table) {
        return false;
    }
    m_tables.emplace_back(table);
    return true;
}

void CPDPage::DeleteAllTables() {
    m_animSequence = nullptr;
    m_animSequenceKey = -1;
    ClearObjectLists();
    m_tables.clear();
}

// Gives the tables up without deleting them. The caller must have taken their pointers beforehand,
// since the list is empty afterwards and nothing here frees them any more.
void CPDPage::DetachAllTables() {
    ClearObjectLists();
    // The sequence leaves with its table: it must not reach this page any more.
    DetachAnimationSequence();
    m_animSequence = nullptr;
    m_animSequenceKey = -1;
    for (auto& table : m_tables) {
        table.release();
    }
    m_tables.clear();
}

// The result belongs to the caller and is not yet in m_tables; GetTableForAdd puts it there. A
// kind that IsTableKind refuses is not set, so the table keeps the one it was constructed with.
CPDObjectTable* CPDPage::NewTable(unsigned kind) {
    auto* table = new (std::nothrow) CPDObjectTable();
    if (!table) {
        return nullptr;
    }
    table->SetDocument(m_document);
    if (IsTableKind(kind)) {
        table->SetKind(kind);
    }
    return table;
}

// The form is settled here once: ReadBody receives kPDModeEarly or kPDModeLatest, not the caller's
// mode, and can compare it directly.
bool CPDPage::Read(CPDArchive& ar, BYTE mode) {
    if (!m_document) {
        return false;
    }
    if (PDUsesEarlyForm(mode, m_document)) {
        return ReadEarly(ar);
    }
    return ReadLatest(ar);
}

bool CPDPage::Write(CPDArchive& ar, BYTE mode) {
    if (!m_document) {
        return false;
    }
    if (PDUsesEarlyForm(mode, m_document)) {
        return WriteEarly(ar);
    }
    return WriteLatest(ar);
}

bool CPDPage::ReadLatest(CPDArchive& ar) {
    return ReadBody(ar, kPDModeLatest);
}

bool CPDPage::ReadEarly(CPDArchive& ar) {
    return ReadBody(ar, kPDModeEarly);
}

// Earlier content is dropped first, so a failed read does not bring the old tables back. True does
// not promise that every table was read: one that fails ends the chain, and those before it are
// kept.
bool CPDPage::ReadBody(CPDArchive& ar, BYTE mode) {
    if (!m_document) {
        return false;
    }
    DetachAnimationSequence();
    m_animSequence = nullptr;
    m_animSequenceKey = -1;
    ClearObjectLists();
    m_tables.clear();
    // The body offset counts from here, as a page need not begin at position 0 of the archive.
    int start = ar.GetPosition();
    auto* header = new (std::nothrow) CPDPageHeader();
    if (!header) {
        return false;
    }
    // The page takes the header before it is read, so the early returns below cannot leak it.
    SetHeader(header, true);
    if (!header->Read(ar, m_document, mode)) {
        return false;
    }
    // Under server-side recording only the headers of pages are wanted: the page takes its
    // place in the recording's tree (a page of the early form does not).
    IPDDocumentApp* app = m_document->GetApp();
    if (app && app->IsRecordingHeadersOnly()) {
        if (mode != kPDModeEarly) {
            RegisterPageInTree(this);
        }
        return true;
    }
    // WriteBody stores -1 when there is neither a table nor a separate sequence to write.
    if (header->m_bodyOffset == -1) {
        return true;
    }
    // Sizes from the file are checked before anything is allocated for them.
    int64_t bodyStart = static_cast<int64_t>(start) + header->m_bodyOffset;
    // The sum is made in 64 bits, so a large offset and size cannot wrap around and pass the test.
    if (header->m_bodyOffset < 0 || bodyStart + header->m_bodySize > ar.GetLength()) {
        return false;
    }
    std::vector<BYTE> body(header->m_bodySize);
    ar.Seek(kPDSeekBegin, static_cast<int>(bodyStart));
    if (!body.empty() && ar.Read(body.data(), static_cast<int>(body.size())) != static_cast<int>(body.size())) {
        return false;
    }
    if (header->m_packed == 1) {
        DWORD unpacked = header->m_unpackedSize;
        // The announced size must be plausible for the number of packed bytes as well as below the
        // fixed limit; a short body cannot then demand a huge buffer.
        if (unpacked == 0 || unpacked > kPDMaxUnpackedBody ||
            unpacked > static_cast<uint64_t>(header->m_bodySize) * kPDMaxPackRatio + kPDPackThreshold) {
            return false;
        }
        std::vector<BYTE> plain(unpacked);
        int made = static_cast<int>(unpacked);
        // made goes in as the room in plain and comes back as the bytes produced. Fewer than
        // announced fails the page, since the rest of plain would be zeros read as tables.
        if (body.empty() || PDDecompressData(body.data(), plain.data(), static_cast<int>(body.size()), &made) ==
                                kPDCompressFailed ||
            made != static_cast<int>(unpacked)) {
            return false;
        }
        body.swap(plain);
    }
    CPDMemArchive in(body.data(), static_cast<int>(body.size()), false);
    int length = static_cast<int>(body.size());
    int at = 0;
    while (at != kPDChainEnd) {
        auto table = std::unique_ptr<CPDObjectTable>(new (std::nothrow) CPDObjectTable());
        if (!table) {
            break;
        }
        table->SetDocument(m_document);
        in.Seek(kPDSeekBegin, at);
        if (!table->Read(in, this, mode)) {
            break;
        }
        // Offsets count from the header's first byte, the buffer from the body's.
        // Offsets come from the file: their difference can pass an int.
        int64_t next = table->GetNextOffset();
        int64_t inBody = next - header->m_bodyOffset;
        // With a body offset of 100, a next offset of 350 means position 250 in the buffer. A link
        // to before the body or too far for an int ends the chain; the others go through
        // PDFollowChainLink together with the current position and the body's length.
        at = next == kPDChainEnd || inBody < 0 || inBody > INT32_MAX
                 ? kPDChainEnd
                 : PDFollowChainLink(0, static_cast<int>(inBody), in.GetPosition(), length);
        m_tables.push_back(std::move(table));
    }
    BindComposites();
    // Must run before the early form's sequence is added: AddObject adopts a sequence only while
    // m_animSequence is null, so one already in a table keeps its place.
    FindAnimSequence();
    // In the early form the sequence follows the last table with no link to it, so reading simply
    // goes on from where the tables stopped.
    if (mode == kPDModeEarly && HasAnimation() && in.GetPosition() < length) {
        CPDObject* sequence = CreateObjectByType(m_document, kPDTypeAnimSequence, 0, 0);
        if (!sequence || !sequence->Read(in, kPDModeEarly) || AddObject(sequence, kPDKindAnimation, false) == 0) {
            delete sequence;
        }
    }
    // Comes after the sequence has been added, so the lists are built from the final tables.
    RebuildObjectLists();
    LinkAnimationSequence();
    // The whiteboard plays no builds: everything on a page it reads is there at once.
    if (app && app->IsWhiteboardDocument(m_document)) {
        FinishAllBuilds();
    }
    return true;
}

// Takes the first sequence in table order. When there is none the two fields are left alone, so
// they must be cleared beforehand, as ReadBody does.
void CPDPage::FindAnimSequence() {
    for (const auto& table : m_tables) {
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            PDObjectTableEntry* entry = table->GetEntry(i);
            if (entry->object && entry->object->GetType() == kPDTypeAnimSequence) {
                m_animSequence = entry->object;
                m_animSequenceKey = static_cast<int>(entry->object->GetKey());
                return;
            }
        }
    }
}

bool CPDPage::WriteLatest(CPDArchive& ar) {
    return WriteBody(ar, kPDModeLatest, false);
}

bool CPDPage::WriteEarly(CPDArchive& ar) {
    // What an object looks up to write itself in the early form (a paragraph's characters
    // from its runs' texts) is this page's, not the shown page's.
    PDDrawingPage writing(this);
    return WriteBody(ar, kPDModeEarly, true);
}

// The page is composed in memory first, because the header stands in front but holds an offset and
// sizes known only later. It is written over itself as they become known, which relies on its
// length not changing with their values.
bool CPDPage::WriteBody(CPDArchive& ar, BYTE mode, bool early) {
    if (!m_document || !m_header) {
        return false;
    }
    // Background tables go last, and within each group the order of m_tables is kept. The chain is
    // linked in this order, so a page read back has its background tables at the end.
    std::vector<CPDObjectTable*> order;
    for (const auto& table : m_tables) {
        if (table->GetKind() != kBackgroundKind && (!early || table->GetKind() <= kEarlyTableKindLimitPage)) {
            order.push_back(table.get());
        }
    }
    for (const auto& table : m_tables) {
        if (table->GetKind() == kBackgroundKind) {
            order.push_back(table.get());
        }
    }
    // In the latest form the sequence goes out as an object of its table and needs no separate
    // record.
    bool withSequence = early && m_animSequence && HasAnimation();
    CPDMemArchive mem;
    mem.SetKind(ar.GetKind());
    m_header->m_packed = 0;
    // The offset equals the header's own length, which is known only after a first write. Until
    // then 0 stands in for it, while -1 says that there is no body.
    m_header->m_bodyOffset = order.empty() && !withSequence ? -1 : 0;
    m_header->Write(mem, m_document, mode);
    int h = mem.GetPosition();
    if (m_header->m_bodyOffset != -1) {
        m_header->m_bodyOffset = h;
        mem.Seek(kPDSeekBegin, 0);
        m_header->Write(mem, m_document, mode);
        h = mem.GetPosition();
    }
    for (size_t i = 0; i < order.size(); ++i) {
        CPDObjectTable* table = order[i];
        if (!table->GetDocument()) {
            table->SetDocument(m_document);
        }
        // A table records its own page, not the one the document shows while it is written.
        if (table->GetPageNumber() == kPDNoPageNumber) {
            table->SetPageNumber(GetPageNumber());
        }
        int tableStart = mem.GetPosition();
        // Each table is first written as the end of the chain and linked once its own end is
        // known. Positions in mem count from the header's first byte, so with tables at 100 and
        // 350 the first one's link is 350.
        table->SetNextOffset(kPDChainEnd);
        table->Write(mem, mode);
        if (i + 1 < order.size()) {
            table->PatchNextOffset(mem, tableStart, mode, mem.GetPosition());
        }
    }
    // ReadBody looks for the sequence directly after the last table, so nothing may be written
    // between them.
    if (withSequence) {
        m_animSequence->Write(mem, kPDModeEarly);
    }
    int a = mem.GetLength() - h;
    m_header->m_unpackedSize = static_cast<DWORD>(a);
    m_header->m_bodySize = static_cast<DWORD>(a);
    // Packing is kept only when it makes the body smaller. If 50000 bytes shrink to 30000,
    // m_bodySize is 30000 and m_unpackedSize 50000; otherwise both stay equal and the plain form
    // below is used.
    if (a > kPDPackThreshold) {
        std::vector<BYTE> packed(static_cast<size_t>(a) + kPDPackThreshold);
        int made = static_cast<int>(packed.size());
        if (PDCompressData(mem.GetData() + h, packed.data(), a, &made) != kPDCompressFailed && made > 0 && made < a) {
            m_header->m_packed = 1;
            m_header->m_bodySize = static_cast<DWORD>(made);
            m_header->Write(ar, m_document, mode);
            ar.Write(packed.data(), made);
            return true;
        }
    }
    // The header at the front of mem still has the sizes from before the body was written; it is
    // overwritten in place, then header and body go out together.
    int end = mem.GetLength();
    mem.Seek(kPDSeekBegin, 0);
    m_header->Write(mem, m_document, mode);
    ar.Write(mem.GetData(), end);
    return true;
}

// After success the caller must go by the returned key and not by its pointer: the object now
// belongs to a table, or was deleted because an equal one exists. Without a document or a table
// the result is 0 and the object stays with the caller.
int CPDPage::AddObject(CPDObject* object, int kind, bool shared) {
    if (!object || !m_document) {
        return 0;
    }
    if (!object->GetDocument()) {
        object->SetDocument(m_document);
        object->AttachDocument(m_document);
    }
    // Only resources are reused when equal; two equal objects of another kind each get a key.
    // m_sharedInUse, which FindEqualObject fills, is tried first and can spare the search through
    // the document's tables.
    if (kind == kPDKindResource || kind == kPDKindLoadedResource) {
        CPDObject* found = nullptr;
        if (shared) {
            for (int i = 0; i < m_sharedInUse.GetSize(); ++i) {
                if (m_sharedInUse.GetAt(i)->IsEqual(object)) {
                    found = m_sharedInUse.GetAt(i);
                    break;
                }
            }
        }
        int key = found ? static_cast<int>(found->GetKey()) : FindEqualObject(object, kind, shared);
        if (key != 0) {
            delete object;
            // The reused object lies in a table of the document, so the page records that table's
            // id, the high part of the key. For a new shared object GetTableForAdd does this.
            if (shared && kind == kPDKindResource && m_header) {
                m_header->AddTableRef(static_cast<WORD>(KeyHighPart(static_cast<DWORD>(key))));
            }
            return key;
        }
    }
    CPDObjectTable* table = GetTableForAdd(object, kind, shared);
    if (!table) {
        return 0;
    }
    // The key is made from the table's id and next number, so GetTableForAdd must have settled the
    // id before this.
    int key = object->MakeKey(table->GetTableId(), table->NextNumber(), shared, kind == kPDKindLoadedResource);
    object->SetKey(static_cast<DWORD>(key));
    table->AddObject(object);
    // The page's sequence lives in its table from now on.
    if (object->GetType() == kPDTypeAnimSequence && !m_animSequence) {
        m_animSequence = object;
        m_animSequenceKey = key;
    }
    table->SetStoredCount(table->GetStoredCount() + 1);
    // GetTableForAdd compares this total with the size limit when the next object comes.
    table->SetRecordedDataSize(table->GetRecordedDataSize() + static_cast<DWORD>(object->GetDataSize()));
    return key;
}

// Loaded resources are sought in the loaded tables and then the current one, shared objects in the
// stored tables and then the fill table, others in the page's tables of the same kind. The first
// match wins; 0 means none.
int CPDPage::FindEqualObject(CPDObject* object, int kind, bool shared) {
    auto search = [object](CPDObjectTable* table) -> CPDObject* {
        for (int i = 0; table && i < table->GetObjectCount(); ++i) {
            PDObjectTableEntry* entry = table->GetEntry(i);
            if (entry->object && entry->object->IsEqual(object)) {
                return entry->object;
            }
        }
        return nullptr;
    };
    CPDObject* found = nullptr;
    if (kind == kPDKindLoadedResource) {
        for (int i = 0; !found && i < m_document->GetLoadedTableCount(); ++i) {
            found = search(m_document->GetLoadedTable(i));
        }
        if (!found) {
            found = search(m_document->GetCurrentTable());
        }
    } else if (shared) {
        for (int i = 0; !found && i < m_document->GetStoredTableCount(); ++i) {
            found = search(m_document->GetStoredTable(i));
        }
        if (!found) {
            found = search(m_document->GetFillTable());
        }
        if (found) {
            m_sharedInUse.Add(found, true);
        }
    } else {
        for (const auto& table : m_tables) {
            if (static_cast<int>(table->GetKind()) == kind && (found = search(table.get())) != nullptr) {
                break;
            }
        }
    }
    return found ? static_cast<int>(found->GetKey()) : 0;
}

CPDObjectTable* CPDPage::GetTableForAdd(CPDObject* object, int kind, bool shared) {
    CPDObjectTable* table = nullptr;
    int id = 0;
    if (shared && kind == kPDKindLoadedResource) {
        table = m_document->GetOrCreateCurrentTable();
        id = m_document->GetLoadedTableCount();
    } else if (shared) {
        table = m_document->GetFillTable();
        // A fill table that this object would push past the limit is left for a new one. The sum
        // is in 64 bits and cannot wrap.
        if (!table || object->GetDataSize() + static_cast<int64_t>(table->GetRecordedDataSize()) > kPDFillTableDataLimit) {
            table = m_document->NewFillTable();
        }
        // The fill table's id follows those of the stored tables: with 0 to 2 stored it is 3. The
        // count is read after NewFillTable, so that it fits the table now in use.
        id = m_document->GetStoredTableCount();
        if (table && m_header) {
            m_header->AddTableRef(static_cast<WORD>(id));
        }
    } else {
        for (size_t i = 0; i < m_tables.size(); ++i) {
            CPDObjectTable* candidate = m_tables[i].get();
            if (static_cast<int>(candidate->GetKind()) == kind &&
                candidate->GetRecordedDataSize() + static_cast<int64_t>(object->GetDataSize()) <= kPDPageTableDataLimit) {
                table = candidate;
                id = static_cast<int>(i);
                break;
            }
        }
        // An object larger than the limit by itself also ends up here: a new table takes it
        // without a size check.
        if (!table) {
            table = NewTable(static_cast<unsigned>(kind));
            if (!table) {
                return nullptr;
            }
            id = static_cast<int>(m_tables.size());
            m_tables.emplace_back(table);
        }
    }
    // The id has to match the table's position in its list, because it becomes the high part of
    // the object's key.
    if (table && table->GetTableId() != id) {
        table->SetTableId(static_cast<WORD>(id));
    }
    return table;
}

// A key without the flag belongs to this page: its high part names the table and its low part the
// object. A flagged key is passed to the document, and -1 finds nothing.
CPDObject* CPDPage::GetObjectByKey(int key) {
    if (key == -1) {
        return nullptr;
    }
    DWORD k = static_cast<DWORD>(key);
    CPDObject* found = nullptr;
    if (!KeyHasFlag(k)) {
        // Ids are compared, not used as an index, and the search goes on past a table with the
        // right id that lacks the object.
        for (const auto& table : m_tables) {
            if (table->GetTableId() != KeyHighPart(k)) {
                continue;
            }
            for (int i = 0; !found && i < table->GetObjectCount(); ++i) {
                PDObjectTableEntry* entry = table->GetEntry(i);
                if (entry->object && KeyLowPart(entry->object->GetKey()) == KeyLowPart(k)) {
                    found = entry->object;
                }
            }
            if (found) {
                break;
            }
        }
    } else if (m_document) {
        found = m_document->GetSharedObject(key);
    }
    // An object without a document gets the page's on its first lookup, so callers can rely on one
    // whenever the page has it.
    if (found && !found->GetDocument()) {
        found->SetDocument(m_document);
        found->AttachDocument(m_document);
    }
    return found;
}

std::string PDThumbnailFileName(int documentId, int page) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    char name[MAX_PATH];
    // The separator keeps document 1, page 23 apart from document 12, page 3.
    std::snprintf(name, sizeof name, "%s%s%-d_%-d.tmp", folder, kPDThumbnailPrefix, documentId, page);
    return name;
}

// The name is built on first use and then kept, so it does not follow a later change of the page
// number.
const char* CPDPage::GetThumbnailFileName() {
    if (m_thumbnailName.empty()) {
        m_thumbnailName = PDThumbnailFileName(m_document ? m_document->GetDocumentId() : 0, GetPageNumber());
    }
    return m_thumbnailName.c_str();
}

// The file is opened for reading and writing without sharing, so one that is read-only or held
// open elsewhere gives false too.
bool CPDPage::ThumbnailFileExists() {
    HANDLE file = CreateFileA(GetThumbnailFileName(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

bool CPDPage::DeleteThumbnailFile() {
    return DeleteFileA(GetThumbnailFileName()) != 0;
}

// Produces a 14-byte file header, the 40-byte info header and the bits from offset 54, with no
// colour table between. The old file is deleted first, so that a smaller picture does not keep the
// tail of a larger one.
bool CPDPage::WriteThumbnailFile(const void* info, const void* bits) {
    if (!info) {
        return false;
    }
    DeleteFileA(GetThumbnailFileName());
    CPDFileArchive file;
    if (!file.Open(GetThumbnailFileName(), kPDOpenAlways, kPDAccessRead | kPDAccessWrite)) {
        return false;
    }
    DWORD imageSize = 0;
    // The size comes from the info header, so bits must point to at least that many bytes.
    std::memcpy(&imageSize, static_cast<const BYTE*>(info) + kBmpImageSizeField, sizeof imageSize);
    constexpr DWORD kBitsOffset = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
    // These fields make up the 14 bytes as 2 + 4 + 2 + 2 + 4; an image of 1000 bytes gives a file
    // size of 1054.
    file.WriteWord(kBmpMagic).WriteDWord(imageSize + kBitsOffset).WriteWord(0).WriteWord(0).WriteDWord(kBitsOffset);
    file.Write(info, kBmpInfoHeaderBytes);
    if (bits && imageSize > 0) {
        file.Write(bits, static_cast<int>(imageSize));
    }
    return true;
}

// Adds the keys recorded for the page's fonts to m_fontKeys, then asks the document for a font
// object for each usage's characters. Nothing happens without page fonts or a document.
void CPDPage::RefreshFonts() {
    CPDPageFonts* fonts = PDGetPageFonts(this);
    if (!fonts || !m_document) {
        return;
    }
    std::vector<DWORD> keys;
    RecordPageFonts(*fonts, this, keys);
    for (DWORD key : keys) {
        m_fontKeys.Add(key, true);
    }
    // Every character the page draws counts: those new to the document and those an earlier
    // page's font already holds (which only that page's table carries).
    for (int i = 0; i < fonts->GetCount(); ++i) {
        const CPDFontUsage* usage = fonts->GetAt(i);
        CPDWordArray drawn;
        for (const CPDWordArray* list : {&usage->GetCodes(), &usage->GetCoveredCodes()}) {
            for (int k = 0; k < list->GetSize(); ++k) {
                drawn.Add((*list)[k], true);
            }
        }
        if (drawn.GetSize() > 1) {
            m_document->FindFontObject(drawn, this);
        }
    }
}
