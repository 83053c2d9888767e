// The outgoing queues of the session view and the send pump: messages by priority, then
// the blocks to publish, then the blocks to fetch; the first refusal ends a run.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/archive.h"
#include "../model/log.h"
#include "../model/memory_block.h"
#include "../model/page_header.h"
#include "pdu.h"
#include "remote_view.h"

namespace {

// A queued message: its priority, where it goes and a copy of its bytes.
struct CDvOutgoingItem : public CPDBase {
    WORD priority = 0;
    DWORD destination = 0;
    CPDMemArchive data;
};

constexpr UINT kWarningBeep = 0x30;

CDvOutgoingItem* ItemAt(const CPDPtrArray& queue, int index) { return static_cast<CDvOutgoingItem*>(queue[index]); }

}  // namespace

int CDvRemoteView::QueueOutgoing(const void* data, int size, WORD priority, DWORD destination, bool pumpNow) {
    auto* item = new (std::nothrow) CDvOutgoingItem;
    if (!item) {
        return 0;
    }
    if (data && size > 0) {
        item->data.Write(data, size);
    }
    item->priority = priority;
    item->destination = destination ? destination : m_enroll.defaultDestination;
    // A priority without queue, or a queue that cannot grow, keeps nothing: the caller is told.
    if (priority >= kDvQueueCount || !m_queues[priority].Add(item)) {
        delete item;
        return 0;
    }
    if (pumpNow) {
        PumpOutgoing();
    }
    return 1;
}

void CDvRemoteView::DeleteQueued(int priority) {
    if (priority < 0 || priority >= kDvQueueCount) {
        return;
    }
    CPDPtrArray& queue = m_queues[priority];
    for (int i = 0; i < queue.GetSize(); ++i) {
        delete ItemAt(queue, i);
    }
    queue.RemoveAll();
}

int CDvRemoteView::GetQueuedCount(int priority) const {
    return priority >= 0 && priority < kDvQueueCount ? m_queues[priority].GetSize() : 0;
}

int CDvRemoteView::AddPublishBlock(CPDMemBlock* block) {
    if (!block) {
        return 0;
    }
    if (!m_publishBlocks.Add(block)) {
        delete block;
        return 0;
    }
    return 1;
}

int CDvRemoteView::AddRequestBlock(CPDMemBlock* block) {
    if (!block) {
        return 0;
    }
    if (!m_requestBlocks.Add(block)) {
        delete block;
        return 0;
    }
    return 1;
}

void CDvRemoteView::DeleteBlocks() {
    for (CPDMemBlockArray* blocks : {&m_publishBlocks, &m_requestBlocks}) {
        for (int i = 0; i < blocks->GetSize(); ++i) {
            delete (*blocks)[i];
        }
        blocks->RemoveAll();
    }
}

int CDvRemoteView::SendQueued(int priority, const void* data, int size, DWORD destination) {
    if (m_sessionState == 0 || !m_controller) {
        return -1;
    }
    SetEncoding(false);
    return m_controller->SendData(m_enroll.sessionHandle, destination, static_cast<uint32_t>(priority), data,
                                  static_cast<uint32_t>(size), 0);
}

int CDvRemoteView::PublishBlock(DWORD dataId, MBMEMHANDLE block, DWORD value, bool record) {
    if (!m_controller) {
        return 1;
    }
    if (record && m_channel.IsStarted()) {
        m_channel.MarkSharedDataRecorded();
    }
    return m_controller->SendSharedData(m_enroll.sessionHandle, dataId, block, value);
}

int CDvRemoteView::AnnounceData(DWORD dataId) {
    if (!m_controller) {
        return 1;
    }
    m_controller->AnnounceData(m_enroll.sessionHandle, dataId);
    return 0;
}

int CDvRemoteView::RequestSharedBlock(DWORD dataId) {
    if (!m_controller) {
        return 1;
    }
    return m_controller->RequestSharedData(m_enroll.sessionHandle, dataId, this);
}

int CDvRemoteView::RequestData(DWORD dataId) {
    if (!m_controller) {
        return 1;
    }
    m_controller->RequestData(m_enroll.sessionHandle, dataId);
    return 0;
}

int CDvRemoteView::RemoveDocumentData(DWORD documentId) {
    if (!m_controller || m_sessionState == 0) {
        return 1;
    }
    return m_controller->RemoveDocumentData(m_enroll.sessionHandle, documentId);
}

int CDvRemoteView::ReleaseDocumentData(DWORD documentId) {
    if (!m_controller || m_sessionState == 0) {
        return 1;
    }
    return m_controller->ReleaseDocumentData(m_enroll.sessionHandle, documentId);
}

void CDvRemoteView::ReleaseAllData() {
    if (m_controller && m_sessionState != 0) {
        m_controller->ReleaseDocumentData(m_enroll.sessionHandle, 0);
    }
}

void CDvRemoteView::SendRun() {
    if (m_channel.IsPlayback()) {
        // Only the blocks to fetch; a refused one stays and the next is tried.
        for (int i = 0; i < m_requestBlocks.GetSize();) {
            CPDMemBlock* block = m_requestBlocks[i];
            if (block->m_blockId && !block->GetHandle() && RequestSharedBlock(block->m_blockId) == 0) {
                m_requestBlocks.RemoveAt(i);
                delete block;
                i = 0;
                continue;
            }
            ++i;
        }
        return;
    }
    for (CPDPtrArray& queue : m_queues) {
        while (queue.GetSize() > 0) {
            CDvOutgoingItem* item = ItemAt(queue, 0);
            DWORD destination = item->destination;
            if (destination == kDvFixedTarget) {
                if (m_hostNode == kDvNoHostNode) {
                    return;
                }
                destination = m_hostNode;
            } else if (destination == 0) {
                destination = m_enroll.defaultDestination;
                if (destination == 0) {
                    return;
                }
            }
            item->destination = destination;
            if (SendQueued(item->priority, item->data.GetData(), item->data.GetLength(), destination) != 0) {
                return;
            }
            queue.RemoveAt(0);
            delete item;
        }
    }
    while (m_publishBlocks.GetSize() > 0) {
        CPDMemBlock* block = m_publishBlocks[0];
        if (block->m_blockId && block->GetHandle() &&
            PublishBlock(block->m_blockId, block->GetHandle(), block->m_documentId, block->m_tag != 0) != 0) {
            return;
        }
        m_publishBlocks.RemoveAt(0);
        delete block;
    }
    while (m_requestBlocks.GetSize() > 0) {
        CPDMemBlock* block = m_requestBlocks[0];
        if (block->m_blockId && !block->GetHandle() && RequestSharedBlock(block->m_blockId) != 0) {
            return;
        }
        m_requestBlocks.RemoveAt(0);
        delete block;
    }
}

void CDvRemoteView::PumpOutgoing() {
    // A run started from inside a run (an engine callback queued with pump now) only beeps;
    // what it would send waits for the next run.
    if (m_pumpDepth > 0) {
        ++m_beeps;
        MessageBeep(kWarningBeep);
        return;
    }
    CDvSharingScope scope(this);
    if (m_sessionState != 0) {
        ++m_pumpDepth;
        SendRun();
        --m_pumpDepth;
    }
    // The engine makes the confirmations and arrivals that wait for this viewer; a
    // callback may leave the session and release the controller. What the callbacks
    // queue goes in their own runs.
    if (m_controller && !m_enginePumping) {
        // What arrives from here on posts a new wake.
        m_wakePosted = false;
        m_enginePumping = true;
        m_loader.Pump(m_controller, 0);
        m_enginePumping = false;
    }
    // Pages that waited for a data id, once outside the engine's callbacks; then the turns to
    // pages no longer kept back (gone now, or their document closed) follow them.
    if (m_controller && !m_enginePumping && !m_sendingUnsent &&
        (!m_unsentPages.empty() || !m_heldShows.empty() || !m_unrecordedPages.empty() || m_heldPageRecord)) {
        m_sendingUnsent = true;
        // The presenter's held page-shown record is set aside: the page-0 record that a
        // page's recording makes must not take the place of the later turn.
        std::optional<CDvHeldPageRecord> held;
        held.swap(m_heldPageRecord);
        std::vector<CDvUnsentPage> pages;
        pages.swap(m_unsentPages);
        for (const CDvUnsentPage& unsent : pages) {
            PublishNewPage(unsent.documentId, unsent.page, unsent.destination);
        }
        // The recording's pages after the session's, as when they go at once.
        RecordUnrecordedPages(held);
        // A turn held for a viewer that no longer presents is not sent: it would move the
        // others off the new presenter's page.
        if (!IsPresenting()) {
            m_heldShows.clear();
        }
        // Taken out of the list before they are queued: queueing runs the pump.
        std::vector<CDvHeldShow> due;
        for (auto held = m_heldShows.begin(); held != m_heldShows.end();) {
            if (!IsPageKeptBack(held->documentId, held->page, held->destination)) {
                due.push_back(std::move(*held));
                held = m_heldShows.erase(held);
            } else {
                ++held;
            }
        }
        for (const CDvHeldShow& held : due) {
            QueueOutgoing(held.bytes.data(), static_cast<int>(held.bytes.size()), held.priority, held.destination,
                          true);
        }
        m_sendingUnsent = false;
    }
}

bool CDvRemoteView::IsPageKeptBack(DWORD documentId, WORD page, DWORD destination) const {
    return std::any_of(m_unsentPages.begin(), m_unsentPages.end(), [&](const CDvUnsentPage& unsent) {
        return unsent.documentId == documentId && unsent.page == page &&
               (unsent.destination == 0 || unsent.destination == destination);
    });
}

bool CDvRemoteView::AnnouncePageData(DWORD documentId, WORD page) {
    if (m_lastAnnounced.documentId == documentId && m_lastAnnounced.page == page) {
        return true;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    if (!document || page >= document->GetPageCount()) {
        return false;
    }
    m_lastAnnounced = {documentId, page};
    CPDPageEntry* entry = document->FindPageEntry(page);
    if (!entry) {
        return false;
    }
    if (entry->m_received && entry->m_blockId != 0 && entry->m_blockId != -1) {
        AnnounceData(static_cast<DWORD>(entry->m_blockId));
    }
    // Then the page's object tables, last reference first: the current page's header, or
    // one read for the purpose.
    CPDPage* current = document->GetCurrentPageNumber() == page ? document->GetCurrentPage() : nullptr;
    std::unique_ptr<CPDPageHeader> read;
    const CPDPageHeader* header = current ? current->GetHeader() : nullptr;
    if (!header) {
        read.reset(document->ReadPageHeader(page));
        header = read.get();
    }
    for (WORD i = header ? header->GetTableRefCount() : 0; i > 0; --i) {
        const PDPendingTable* table = document->FindPendingTable(static_cast<short>(header->GetTableRef(i - 1)));
        if (table && table->received && table->block != 0) {
            AnnounceData(table->block);
        }
    }
    return true;
}

bool CDvRemoteView::RequestPageData(DWORD documentId, WORD page) {
    if (m_lastRequested.documentId == documentId && m_lastRequested.page == page) {
        return true;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    if (!document || page >= document->GetPageCount()) {
        return false;
    }
    CPDPageEntry* entry = document->FindPageEntry(page);
    if (!entry) {
        return false;
    }
    // Remembered only once the page is there: a page that arrives later can still be asked for.
    m_lastRequested = {documentId, page};
    if (!entry->m_received && entry->m_blockId != 0 && entry->m_blockId != -1) {
        RequestData(static_cast<DWORD>(entry->m_blockId));
    }
    // Then the object tables the page's received header refers to, last first.
    const CPDPageHeader* header = entry->m_receivedHeader;
    for (WORD i = header ? header->GetTableRefCount() : 0; i > 0; --i) {
        const PDPendingTable* table = document->FindPendingTable(static_cast<short>(header->GetTableRef(i - 1)));
        if (table && !table->received && table->block != 0) {
            RequestData(table->block);
        }
    }
    return true;
}
