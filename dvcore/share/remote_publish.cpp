// Pages published to the session: the page message with the page's header and title, and
// the page's object store; and the short texts a recording shows for them.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../document/document.h"
#include "../model/archive.h"
#include "../model/memory_block.h"
#include "../model/page_header.h"
#include "../model/page_object_store.h"
#include "../model/resource_module.h"
#include "pdu.h"
#include "remote_view.h"

namespace {

constexpr WORD kPublishPriority = 2;
constexpr int kRecordTextMax = 1000;
constexpr UINT kPageWordId = 45004;
constexpr UINT kOfWordId = 45005;

enum : BYTE {
    kActionAppend = 1,
    kActionAppendBlank = 2,
    kActionStore = 6,
};

// Kinds of the recording's records of a page.
constexpr int kRecordTableList = 3;
constexpr int kRecordPage = 21;
constexpr int kRecordPageQuiet = 130;
constexpr int kRecordStore = 5;
// The sharing-state flags of a page message whose copy goes into the recording.
constexpr WORD kRecordedPageFlags = 0x0202;

std::string ResourceText(UINT id, const char* fallback) {
    char text[256] = {};
    if (PDResource::LoadString(id, text, sizeof text) > 0) {
        return text;
    }
    return fallback;
}

// Keeps the send pump from retrying kept-back pages while a page is being published.
struct NoRetries {
    bool& sending;
    const bool was = std::exchange(sending, true);
    ~NoRetries() { sending = was; }
};

bool OnlySpaces(const char* text) {
    for (; *text; ++text) {
        if (*text != ' ') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string CDvRemoteView::PageRecordText(const char* name, const char* title, int page) {
    if (!name || !*name) {
        return {};
    }
    char text[kRecordTextMax + 1] = {};
    std::string of = ResourceText(kOfWordId, "of");
    if (title && *title && !OnlySpaces(title)) {
        std::snprintf(text, sizeof text, "%s %s %s", title, of.c_str(), name);
    } else {
        std::snprintf(text, sizeof text, "%s %d %s %s", ResourceText(kPageWordId, "page").c_str(), page + 1,
                      of.c_str(), name);
    }
    return text;
}

DWORD CDvRemoteView::NewDataId() {
    uint32_t id = 0;
    if (!m_controller || m_controller->AllocGlobalId(&id) != 0) {
        return 0;
    }
    return id;
}

bool CDvRemoteView::PublishPageTables(CPDDocument* document, const CPDPageHeader* header, WORD page,
                                      CPDMemArchive& list, bool recordCopies, bool* refused) {
    const DWORD documentId = static_cast<DWORD>(document->GetDocumentId());
    if (header->GetTableRefCount() == 0) {
        return false;
    }
    std::vector<std::unique_ptr<CPDMemBlock>> blocks;
    std::vector<WORD> ids;
    if (document->BuildPageTableBlocks(blocks, ids, header) && blocks.size() == ids.size()) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            const DWORD dataId = NewDataId();
            if (!dataId) {
                if (refused) {
                    *refused = true;
                }
                continue;
            }
            blocks[i]->m_blockId = dataId;
            blocks[i]->m_documentId = documentId;
            blocks[i]->m_tag = recordCopies ? 1 : 0;
            // The publisher holds the table: its entry counts as received.
            if (AddPublishBlock(blocks[i].release())) {
                document->AddPendingTable(new PDPendingTable{ids[i], dataId, 1});
            }
        }
    }
    CPDTableListPdu message;
    message.m_value = page;
    message.m_documentId = documentId;
    message.m_count = header->GetTableRefCount();
    if (!message.Write(list, nullptr, kPDPduWriteLatest)) {
        return false;
    }
    for (WORD i = 0; i < header->GetTableRefCount(); ++i) {
        const WORD id = header->GetTableRef(i);
        const DWORD dataId = document->GetPendingTableBlock(static_cast<short>(id));
        list.Write(&id, sizeof id);
        list.Write(&dataId, sizeof dataId);
    }
    return true;
}

void CDvRemoteView::PublishNewPage(DWORD documentId, WORD page, DWORD destination) {
    if (!m_controller) {
        return;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    if (!document) {
        return;
    }
    CPDPageEntry* entry = document->FindPageEntry(page);
    std::unique_ptr<CPDPageHeader> read(document->ReadPageHeader(page));
    CPDPageHeader* header = read ? read.get() : entry ? entry->m_receivedHeader : nullptr;
    if (!header) {
        return;
    }
    // A page kept back for everyone reaches this participant when it goes: a copy of its own
    // would give the page's data a second id, and the participant a second page.
    if (destination != 0 && IsPageKeptBack(documentId, page, 0)) {
        return;
    }
    // Published again while kept back, this call takes the held entry over (a copy for
    // everyone also the copies for single participants). Its own pump runs retry no page and
    // release no held turn: the page would go first under another id, and the turn before it.
    std::erase_if(m_unsentPages, [&](const CDvUnsentPage& unsent) {
        return unsent.documentId == documentId && unsent.page == page &&
               (destination == 0 || unsent.destination == destination);
    });
    NoRetries noRetries{m_sendingUnsent};
    // While recording, page 0 (or every page, by the channel's flags) also goes into the
    // recording, and its blocks ask for record copies.
    // A copy for one participant is not the recording's.
    const bool recording = m_channel.IsStarted() && destination == 0;
    const DWORD channelFlags = m_channel.GetFlags();
    const bool recordPage = recording && (page == 0 || (channelFlags & kDvChannelAllPages)) &&
                            !document->IsPageSent(page);
    const bool recordBlocks = recording && (page == 0 || (channelFlags & kDvChannelPublishPages));
    // The tables go first, so that a receiver asking for them finds them published.
    CPDMemArchive list;
    bool refused = false;
    const bool withList = PublishPageTables(document, header, page, list, recordBlocks, &refused);
    // The page's own data: the id it was published under, else its block published now.
    DWORD blockId = entry && entry->m_blockId != 0 && entry->m_blockId != -1 ? static_cast<DWORD>(entry->m_blockId) : 0;
    std::unique_ptr<CPDMemBlock> block;
    if (!blockId && !refused) {
        block.reset(document->ReadPageBlock(page));
        const DWORD dataId = block ? NewDataId() : 0;
        refused = block && !dataId;
        if (dataId) {
            block->m_blockId = dataId;
            block->m_documentId = documentId;
            block->m_tag = recordBlocks ? 1 : 0;
        }
    }
    // A page whose tables or data could not go now (no data id from the engine, its call's
    // time spent) is no blank page: the receivers would keep it blank for good. It goes, with
    // its table list, once every id is there; the list is sent and recorded that once.
    if (refused) {
        const CDvUnsentPage unsent{documentId, page, destination};
        if (std::find(m_unsentPages.begin(), m_unsentPages.end(), unsent) == m_unsentPages.end()) {
            m_unsentPages.push_back(unsent);
        }
        return;
    }
    PumpOutgoing();
    if (withList) {
        QueueOutgoing(list.GetData(), list.GetLength(), kPublishPriority, destination, true);
        if (recordPage) {
            Record(list, PD_PDU_TABLELIST, kRecordTableList, kPublishPriority, documentId, page);
        }
    }
    if (block) {
        const DWORD dataId = block->m_blockId;
        if (AddPublishBlock(block.release())) {
            blockId = dataId;
            if (entry) {
                entry->m_blockId = static_cast<int>(dataId);
                entry->m_received = 1;
            }
        }
    }
    CPDPagePdu message;
    message.m_action = blockId ? kActionAppend : kActionAppendBlank;
    message.m_page = page;
    message.m_documentId = documentId;
    message.m_a = static_cast<DWORD>(static_cast<WORD>(header->GetWidth()));
    message.m_b = static_cast<DWORD>(static_cast<WORD>(header->GetHeight()));
    if (recordPage) {
        message.m_sharingFlags = kRecordedPageFlags;
    }
    CPDMemArchive ar;
    const char* title = document->FindPageTitle(page);
    if (!WritePageMessage(document, header, message, title, ar)) {
        return;
    }
    if (blockId) {
        ar.Write(&blockId, sizeof blockId);
    } else if (entry) {
        entry->m_blockId = -1;
        entry->m_received = 1;
    }
    PumpOutgoing();
    QueueOutgoing(ar.GetData(), ar.GetLength(), kPublishPriority, destination, true);
    if (recordPage) {
        Record(ar, PD_PDU_PAGE, kRecordPage, kPublishPriority, documentId, page, 0xFFFFFFFFu,
               blockId ? blockId : 0xFFFFFFFFu, title ? title : "");
    }
    CPDMemArchive store;
    if (WritePageStore(document, page, store)) {
        QueueOutgoing(store.GetData(), store.GetLength(), kPublishPriority, destination, true);
        if (recordPage) {
            Record(store, PD_PDU_PAGEOBJECT, kRecordStore, kPublishPriority, documentId, page);
        }
    }
    // The page has gone (also when sent again before the pump's retry): it is kept back no
    // longer, and the pump sends the go-to-pages held for it.
    std::erase(m_unsentPages, CDvUnsentPage{documentId, page, destination});
    if (recordPage) {
        document->SetPageSent(page, true);
    }
    if (page == 0 && destination == 0) {
        AnnouncePageData(documentId, 0);
        if (IsPresenting() && m_sharingHost && m_sharingHost->GetActiveDocument() == document) {
            SendDocumentActivation(documentId, 0);
        }
        if (recording && IsPresenting()) {
            RecordPage(documentId, 0, false);
        }
    }
}

bool CDvRemoteView::PublishPage(CPDDocument* document, int page, int mode) {
    if (!m_controller || !document || !m_channel.IsStarted()) {
        return false;
    }
    if (document->IsPageSent(page)) {
        return true;
    }
    CPDPageEntry* entry = document->FindPageEntry(page);
    std::unique_ptr<CPDPageHeader> read(document->ReadPageHeader(page));
    CPDPageHeader* header = read ? read.get() : entry ? entry->m_receivedHeader : nullptr;
    if (!header || page < 0 || page > 0xFFFF) {
        return false;
    }
    const DWORD documentId = static_cast<DWORD>(document->GetDocumentId());
    // This call takes the place of the pump's retry of the page. Its own pump runs retry no
    // page: a retry of this page, for the recording or the session, would record it (or give
    // its data a second id) before this call does.
    std::erase_if(m_unrecordedPages, [&](const CDvUnrecordedPage& unrecorded) {
        return unrecorded.documentId == documentId && unrecorded.page == page;
    });
    NoRetries noRetries{m_sendingUnsent};
    // The recording gets the list; the blocks are published as usual.
    CPDMemArchive list;
    bool refused = false;
    const bool withList = PublishPageTables(document, header, static_cast<WORD>(page), list, true, &refused);
    DWORD blockId = entry && entry->m_blockId != 0 && entry->m_blockId != -1 ? static_cast<DWORD>(entry->m_blockId) : 0;
    std::unique_ptr<CPDMemBlock> block;
    if (!blockId && !refused) {
        block.reset(document->ReadPageBlock(page));
        const DWORD dataId = block ? NewDataId() : 0;
        refused = block && !dataId;
        if (dataId) {
            block->m_blockId = dataId;
            block->m_documentId = documentId;
            block->m_tag = 1;
        }
    }
    // Without every id the page would be recorded blank, its tables unnamed, and stay so in
    // a replay: it is recorded later, once, with its ids.
    if (refused) {
        if (!IsPageUnrecorded(documentId, page)) {
            m_unrecordedPages.push_back({documentId, page, mode});
        }
        return false;
    }
    if (withList) {
        PumpOutgoing();
        Record(list, PD_PDU_TABLELIST, kRecordTableList, kPublishPriority, documentId, static_cast<DWORD>(page));
    }
    if (block) {
        const DWORD dataId = block->m_blockId;
        if (AddPublishBlock(block.release())) {
            blockId = dataId;
            if (entry) {
                entry->m_blockId = static_cast<int>(dataId);
                entry->m_received = 1;
            }
            PumpOutgoing();
        }
    }
    CPDPagePdu message;
    message.m_action = blockId ? kActionAppend : kActionAppendBlank;
    message.m_page = static_cast<DWORD>(page);
    message.m_documentId = documentId;
    message.m_a = static_cast<DWORD>(static_cast<WORD>(header->GetWidth()));
    message.m_b = static_cast<DWORD>(static_cast<WORD>(header->GetHeight()));
    CPDMemArchive ar;
    const char* title = document->FindPageTitle(page);
    if (!WritePageMessage(document, header, message, title, ar)) {
        return false;
    }
    if (blockId) {
        ar.Write(&blockId, sizeof blockId);
    }
    Record(ar, PD_PDU_PAGE, mode ? kRecordPage : kRecordPageQuiet, kPublishPriority, documentId, static_cast<DWORD>(page), 0xFFFFFFFFu,
           blockId ? blockId : 0xFFFFFFFFu, title);
    // The page's object store goes into the recording only.
    CPDMemArchive storeBytes;
    if (WritePageStore(document, static_cast<WORD>(page), storeBytes)) {
        Record(storeBytes, PD_PDU_PAGEOBJECT, kRecordStore, kPublishPriority, documentId, static_cast<DWORD>(page));
    }
    document->SetPageSent(page, true);
    if (page == 0 && IsPresenting()) {
        RecordPage(documentId, 0, false);
    }
    return true;
}

bool CDvRemoteView::IsPageUnrecorded(DWORD documentId, int page) const {
    return std::any_of(m_unrecordedPages.begin(), m_unrecordedPages.end(), [&](const CDvUnrecordedPage& unrecorded) {
        return unrecorded.documentId == documentId && unrecorded.page == page;
    });
}

void CDvRemoteView::RecordUnrecordedPages(const std::optional<CDvHeldPageRecord>& held) {
    std::vector<CDvUnrecordedPage> pages;
    pages.swap(m_unrecordedPages);
    for (const CDvUnrecordedPage& unrecorded : pages) {
        auto* document = dynamic_cast<CPDDocument*>(FindDocument(unrecorded.documentId));
        if (document && m_channel.IsStarted()) {
            document->SendPage(this, unrecorded.page, unrecorded.mode);
        }
    }
    // A page-shown record held for a viewer that no longer presents is dropped: it would land
    // after the new presenter's turns and take a replay back to this viewer's page.
    auto* document = held && m_channel.IsStarted() && IsPresenting()
                         ? dynamic_cast<CPDDocument*>(FindDocument(held->documentId))
                         : nullptr;
    if (!document) {
        return;
    }
    // Recorded now: the record follows it. Still waiting: the record waits too. Otherwise
    // the page is being recorded by a call whose own page-shown record follows.
    if (document->IsPageSent(held->page)) {
        RecordPage(held->documentId, held->page, held->announce);
    } else if (IsPageUnrecorded(held->documentId, held->page)) {
        m_heldPageRecord = held;
    }
}

bool CDvRemoteView::WritePageStore(CPDDocument* document, WORD page, CPDMemArchive& ar) {
    CPDPageObjectStore* store = document ? document->FindPageObjectStore(page) : nullptr;
    if (!store || (store->IsEmpty() && store->GetLooseCount() == 0)) {
        return false;
    }
    CPDPageObjectPdu message;
    message.m_action = kActionStore;
    message.m_page = page;
    message.m_documentId = static_cast<DWORD>(document->GetDocumentId());
    // While the session encodes, every annotation goes as an encoded record.
    const bool encodes = IsDataEncoded();
    message.MarkEncoded(encodes);
    if (!message.Write(ar, nullptr, kPDPduWriteLatest)) {
        return false;
    }
    if (encodes) {
        return store->WriteTables(ar, kPDModeByDocument) && store->WriteLooseObjectsEncoded(ar, kPDModeByDocument);
    }
    return store->Write(ar, kPDModeByDocument) && store->WriteLooseObjects(ar, kPDModeByDocument);
}

bool CDvRemoteView::WritePageMessage(CPDDocument* document, CPDPageHeader* header, CPDPagePdu& message,
                                     const char* title, CPDMemArchive& ar) {
    const bool encodes = IsDataEncoded();
    message.MarkEncoded(encodes);
    if (!message.Write(ar, nullptr, kPDPduWriteLatest)) {
        return false;
    }
    if (!(encodes ? header->WriteEx(ar, document, kPDModeByDocument, static_cast<int>(message.GetFlags()))
                  : header->Write(ar, document, kPDModeByDocument))) {
        return false;
    }
    WriteSessionText(ar, title);
    return true;
}

bool CDvRemoteView::SendPageStore(DWORD documentId, WORD page) {
    CPDMemArchive ar;
    if (!WritePageStore(dynamic_cast<CPDDocument*>(FindDocument(documentId)), page, ar)) {
        return false;
    }
    return QueueOutgoing(ar.GetData(), ar.GetLength(), kPublishPriority, 0, true) != 0;
}
