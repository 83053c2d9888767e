// Blocks of resource tables and pages received from the session, stored into the working
// files, and pages read back as blocks for sending.
#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "../fonts/font_sets.h"
#include "../objects/text_object.h"
#include "archive.h"
#include "archive_patch.h"
#include "document.h"
#include "memory_block.h"
#include "object_table.h"
#include "page.h"
#include "page_header.h"
#include "stored_chain.h"

// Appends the block to the page-data file and links it to the page before it. If the file ends at
// 5000 and the last header starts at 3000 with its next slot 12 bytes in, the value 5000 is
// written at 3012 and becomes the page's offset. Returns false before touching the file if the
// block is empty, reads short or the chain has no proper end.
bool CPDDocument::StorePageBlock(CPDMemBlock* block, int page) {
    if (!block || m_pageDataPath.empty()) {
        return false;
    }
    const int size = block->GetSize();
    if (size <= 0) {
        return false;
    }
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    if (block->Read(0, bytes.data(), size) != size) {
        return false;
    }
    int nextSlot = -1;
    // A missing or empty file has no chain to break, so the first page may be stored. For a file
    // with content this turns false until the walk meets a header that ends the chain.
    bool chainEnds = true;
    CPDFileReader chain;
    if (chain.Open(m_pageDataPath.c_str()) && chain.GetLength() > 0) {
        chainEnds = false;
        PDWalkPageChain(chain, GetFormatVersion(), 0, [&](int at, const CPDPageHeader& header, int) {
            // Overwritten for each header visited, so after the walk it holds the slot of the last
            // one, as a position in the file.
            nextSlot = at + header.m_nextSlot;
            // Only a last header that says so ends the chain; a link the walk refused to
            // follow would leave the new page out of reach.
            chainEnds = header.m_nextHeaderOffset == kPDChainEnd;
            return true;
        });
    }
    // The reader is closed before the same file is opened for writing.
    chain.Close();
    if (!chainEnds) {
        return false;
    }
    CPDFileArchive file;
    if (!file.Open(m_pageDataPath.c_str(), kPDOpenAlways, kPDAccessReadWrite)) {
        return false;
    }
    const int end = file.Seek(kPDSeekEnd, 0);
    // The first page, at offset 0, has no earlier header to link from.
    if (end > 0 && nextSlot >= 0) {
        PDPatchAt(file, nextSlot, static_cast<DWORD>(end));
    }
    // The patch moved the file position back into the chain; without this seek the page would
    // overwrite existing data.
    file.Seek(kPDSeekBegin, end);
    file.Write(bytes.data(), size);
    SetPageOffset(page, end);
    return true;
}

// Builds a block that stands alone: the header, marked as the end of a chain, with the body right
// behind it. The caller owns the returned block; every failure gives null.
CPDMemBlock* CPDDocument::ReadPageBlock(int page) {
    const int offset = GetPageOffset(page);
    if (page < 0 || page >= GetPageCount() || offset < 0 || m_pageDataPath.empty() || IsPageFileEmpty()) {
        return nullptr;
    }
    CPDFileReader file;
    if (!file.Open(m_pageDataPath.c_str()) || offset >= file.GetLength()) {
        return nullptr;
    }
    CPDPageHeader header;
    file.Seek(kPDSeekBegin, offset);
    if (!header.Read(file, this, kPDModeByDocument)) {
        return nullptr;
    }
    // The body is checked against the file before anything is allocated for it.
    const int64_t bodyStart = static_cast<int64_t>(offset) + header.m_bodyOffset;
    // The sum is made in 64 bits, so a large offset or size from a damaged header cannot wrap
    // round and pass the check.
    if (header.m_bodyOffset < 0 || bodyStart + header.m_bodySize > file.GetLength()) {
        return nullptr;
    }
    std::vector<BYTE> body(header.m_bodySize);
    file.Seek(kPDSeekBegin, static_cast<int>(bodyStart));
    if (!body.empty() && file.Read(body.data(), static_cast<int>(body.size())) != static_cast<int>(body.size())) {
        return nullptr;
    }
    // The file's link to the next page means nothing in another file. StorePageBlock also needs
    // this mark in the last header before it will append a further page.
    header.m_nextHeaderOffset = kPDChainEnd;
    CPDMemArchive ar;
    header.Write(ar, this, kPDModeRewrite);
    // The body follows the header in the block, whatever gap the file had between them.
    if (header.m_bodyOffset != ar.GetLength()) {
        // The first write shows how long the header really is. If the file had the body at 64 but
        // the header takes 48 bytes, the offset becomes 48 and the header is written again over
        // itself.
        header.m_bodyOffset = ar.GetLength();
        ar.Seek(kPDSeekBegin, 0);
        header.Write(ar, this, kPDModeRewrite);
    }
    ar.Seek(kPDSeekBegin, header.m_bodyOffset);
    if (!body.empty()) {
        ar.Write(body.data(), static_cast<int>(body.size()));
    }
    auto block = std::make_unique<CPDMemBlock>();
    const int size = ar.GetLength();
    if (block->Alloc(size) != 0 || block->Write(0, ar.GetData(), size) != size) {
        return nullptr;
    }
    return block.release();
}

// Takes ownership of the entry, so the caller must not delete it after a true result.
bool CPDDocument::AddPendingTable(PDPendingTable* entry) {
    if (!entry) {
        return false;
    }
    m_pendingTables.emplace_back(entry);
    return true;
}

PDPendingTable* CPDDocument::GetPendingTable(int index) const {
    return index >= 0 && static_cast<size_t>(index) < m_pendingTables.size() ? m_pendingTables[index].get() : nullptr;
}

// The id is compared as unsigned: table 40000 arrives here as the short -25536 and is turned back
// into 40000 before the comparison.
PDPendingTable* CPDDocument::FindPendingTable(short id) const {
    for (const auto& entry : m_pendingTables) {
        if (entry->id == static_cast<WORD>(id)) {
            return entry.get();
        }
    }
    return nullptr;
}

// Looks at the id alone, whichever block carried the table; IsPendingTableComplete also asks for
// the block to match.
bool CPDDocument::IsPendingTableReceived(short id) const {
    return std::any_of(m_pendingTables.begin(), m_pendingTables.end(), [id](const auto& e) {
        return e->id == static_cast<WORD>(id) && e->received;
    });
}

bool CPDDocument::IsPendingTableComplete(short id, int block) const {
    return std::any_of(m_pendingTables.begin(), m_pendingTables.end(), [&](const auto& e) {
        return e->id == static_cast<WORD>(id) && e->block == static_cast<DWORD>(block) && e->received;
    });
}

bool CPDDocument::HasPendingTable(short id, int block) const {
    return std::any_of(m_pendingTables.begin(), m_pendingTables.end(), [&](const auto& e) {
        return e->id == static_cast<WORD>(id) && e->block == static_cast<DWORD>(block);
    });
}

// Returns 0 for a table that is not pending, so a result of 0 does not prove that the table is
// known.
DWORD CPDDocument::GetPendingTableBlock(short id) const {
    const PDPendingTable* entry = FindPendingTable(id);
    return entry ? entry->block : 0;
}

bool CPDDocument::HasPageEntryForBlock(int page, int block) const {
    return std::any_of(m_pageEntries.begin(), m_pageEntries.end(), [&](const auto& e) {
        return e->m_pageNumber == page && e->m_blockId == block;
    });
}

bool CPDDocument::IsPageEntryReceived(int block) const {
    return std::any_of(m_pageEntries.begin(), m_pageEntries.end(),
                       [&](const auto& e) { return e->m_blockId == block && e->m_received; });
}

namespace {

// Whether a pending table carried by this block is one the header refers to.
bool DocRecvHeaderUsesTableBlock(const CPDDocument& document, const CPDPageHeader* header, int block) {
    if (!header) {
        return false;
    }
    // Goes from the block to the tables it carries and then to the header's references, because a
    // header names tables by id and not by block.
    for (WORD i = 0; i < document.GetPendingTableCount(); ++i) {
        const PDPendingTable* table = document.GetPendingTable(i);
        if (table->block == static_cast<DWORD>(block) && header->HasTableRef(table->id)) {
            return true;
        }
    }
    return false;
}

// A page depends on a block in two ways: the block holds the page itself, or it holds a table that
// the page's received header refers to. Before that header is there, only the first can be seen.
bool DocRecvPageUsesBlock(const CPDDocument& document, int page, int block) {
    const CPDPageEntry* entry = document.FindPageEntry(page);
    if (!entry) {
        return false;
    }
    if (entry->m_blockId == block) {
        return true;
    }
    return DocRecvHeaderUsesTableBlock(document, entry->m_receivedHeader, block);
}

}  // namespace

// Tells whether the block concerns the current page, not whether the page has all its data;
// AreCurrentPageTablesReceived answers that. With no current page, every block passes.
bool CPDDocument::IsCurrentPageComplete(int block) const {
    if (m_currentPageNumber < 0) {
        return true;
    }
    return DocRecvPageUsesBlock(*this, m_currentPageNumber, block);
}

// Goes by the page object that is loaded rather than by m_currentPageNumber, and is false without
// one, so a caller may use m_currentPage after a true result.
bool CPDDocument::CurrentPageUsesBlock(int block) const {
    return m_currentPage && DocRecvPageUsesBlock(*this, m_currentPage->GetPageNumber(), block);
}

// Needs the page's header, its own block and every table the header refers to. With no current
// page there is nothing to wait for and the result is true.
bool CPDDocument::AreCurrentPageTablesReceived() const {
    if (m_currentPageNumber < 0) {
        return true;
    }
    const CPDPageEntry* entry = FindPageEntry(m_currentPageNumber);
    if (!entry || !entry->m_receivedHeader || !IsPageEntryReceived(entry->m_blockId)) {
        return false;
    }
    const CPDPageHeader* header = entry->m_receivedHeader;
    for (WORD i = 0; i < header->GetTableRefCount(); ++i) {
        const short id = static_cast<short>(header->GetTableRef(i));
        // A referenced table that is not in the pending list gets block 0 and matches no entry, so
        // the page counts as incomplete.
        if (!IsPendingTableComplete(id, static_cast<int>(GetPendingTableBlock(id)))) {
            return false;
        }
    }
    return true;
}

// Offers the block to the pending tables first and to the pages only if no table claims it. Fonts,
// step entries and views follow, since they depend on what was stored. The result contains
// kPDBlockStored when something was taken in, and is 0 for a repeated or unreadable block.
int CPDDocument::OnBlockDataReceived(int block, uint32_t handle) {
    int flags = 0;
    bool servedTable = false;
    for (auto& pending : m_pendingTables) {
        if (pending->block != static_cast<DWORD>(block)) {
            continue;
        }
        // A table's block, whether it reads or came before: no page takes its bytes, which
        // would break the page-data chain.
        servedTable = true;
        if (pending->received) {
            continue;
        }
        // When only headers are recorded, the table is marked as arrived without its bytes being
        // read or stored.
        if (IsRecordingHeadersOnly()) {
            pending->received = 1;
            flags |= kPDBlockStored;
        } else {
            CPDMemBlock data;
            data.Attach(handle);
            const int size = data.GetSize();
            std::vector<BYTE> bytes(static_cast<size_t>(std::max(size, 0)));
            auto table = std::unique_ptr<CPDObjectTable>(new (std::nothrow) CPDObjectTable());
            if (size > 0 && table && data.Read(0, bytes.data(), size) == size) {
                CPDMemArchive ar;
                ar.Write(bytes.data(), size);
                ar.Seek(kPDSeekBegin, 0);
                table->SetDocument(this);
                // The table is released to the document only once StoreTable has accepted it. On
                // failure it is destroyed here and the entry stays unreceived, so the same block
                // can be tried again.
                if (table->Read(ar, nullptr, kPDModeByDocument) && StoreTable(table.get())) {
                    table.release();
                    pending->received = 1;
                    flags |= kPDBlockStored;
                }
            }
        }
        break;
    }
    if (!m_pendingTables.empty()) {
        CollectDocumentFonts();
    }
    // The loop has no early end: each entry still waiting for this block stores its own copy under
    // its own page number.
    if (!(flags & kPDBlockStored) && !servedTable) {
        for (size_t i = 0; i < m_pageEntries.size(); ++i) {
            CPDPageEntry* entry = m_pageEntries[i].get();
            if (entry->m_blockId != block || entry->m_received) {
                continue;
            }
            CPDMemBlock data;
            data.Attach(handle);
            if (!StorePageBlock(&data, entry->m_pageNumber)) {
                continue;
            }
            entry->m_received = 1;
            flags |= kPDBlockStored;
            // The entry is marked as received before the application hears of it. The event
            // carries the entry's index in the list, not the page number.
            TellApp(kPDEventPageReceived, static_cast<int>(i));
            if (entry->m_receivedHeader) {
                RotatePage(entry->m_pageNumber, entry->m_receivedHeader->GetRotation());
            }
        }
    }
    // The characters an arrived table added to the fonts are drawn from now on, by the page
    // shown too; the packages merged are let go until another table needs them.
    if ((flags & kPDBlockStored) && m_fontList) {
        if (CPDDocFonts* fonts = GetEmbeddedFonts()) {
            std::lock_guard<std::recursive_mutex> hold(PDTextRendererLock());
            fonts->BuildPendingFonts();
            fonts->DeletePackages();
        }
    }
    if (IsActiveDocument()) {
        const auto stored = std::count_if(m_pendingTables.begin(), m_pendingTables.end(),
                                          [](const auto& e) { return e->received != 0; });
        // The step entries wait for all pending tables of the document, not just those of the
        // current page. With no tables pending, 0 equals 0 and only the page's own state counts.
        if (static_cast<size_t>(stored) == m_pendingTables.size() && AreCurrentPageTablesReceived() &&
            m_currentPageNumber >= 0) {
            ApplyPageEntries(static_cast<unsigned>(m_currentPageNumber));
        }
    }
    if ((flags & kPDBlockStored) && IsCurrentPageComplete(block) && AreCurrentPageTablesReceived()) {
        NotifyViews(nullptr, kPDEventCurrentPageReady, m_currentPageNumber);
    }
    // The page on screen was drawn without what just arrived: the picture kept of that drawing
    // goes, so that the next repaint draws the page with it.
    if ((flags & kPDBlockStored) && CurrentPageUsesBlock(block)) {
        m_currentPage->ReleaseBackgroundBitmap(true);
    }
    return flags;
}

// Fills two parallel lists: ids[i] is the table in blocks[i]. The result is false only when no
// tables could be loaded; true may still come with nothing added.
bool CPDDocument::BuildPageTableBlocks(std::vector<std::unique_ptr<CPDMemBlock>>& blocks, std::vector<WORD>& ids,
                                       const CPDPageHeader* header) {
    std::vector<std::unique_ptr<CPDObjectTable>> tables;
    if (!LoadTablesForPage(tables, header) || tables.empty()) {
        return false;
    }
    for (auto& table : tables) {
        const WORD id = table->GetTableId();
        // A table that itself arrived from the session is not packed to be sent again.
        if (IsPendingTableReceived(static_cast<short>(id))) {
            continue;
        }
        CPDMemArchive ar;
        table->Write(ar, kPDModeByDocument);
        const int size = ar.GetLength();
        auto block = std::make_unique<CPDMemBlock>();
        // A table that cannot be packed is passed over, with no id added, so the two lists stay in
        // step.
        if (size <= 0 || block->Alloc(size) != 0 || block->Write(0, ar.GetData(), size) != size) {
            continue;
        }
        block->m_documentId = static_cast<DWORD>(GetDocumentId());
        blocks.push_back(std::move(block));
        ids.push_back(id);
    }
    return true;
}
