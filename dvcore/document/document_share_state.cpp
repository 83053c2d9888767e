// The document's and its pages' sent and published state, kept so nothing is sent twice.
#include "document.h"
#include "page_node.h"
#include "page_publisher.h"
#include "sharing_state.h"

namespace {

// The low four bits hold the sent state, 1 for no and 2 for yes, and the next four the published
// state. Setting sent on 0x21 keeps 0x20 and adds 2, giving 0x22.
DWORD ShareStateWithSent(DWORD state, bool sent) { return (state & 0xF0) + (sent ? 2u : 1u); }

// The counterpart for the upper four bits: 0x12 becomes 0x22 when published and the sent state
// stays.
DWORD ShareStateWithPublished(DWORD state, bool published) { return (state & 0x0F) | (published ? 0x20u : 0x10u); }

}  // namespace

void CPDDocument::SetSent(bool sent) { m_shareState = ShareStateWithSent(m_shareState, sent); }

void CPDDocument::SetPublished(bool published) { m_shareState = ShareStateWithPublished(m_shareState, published); }

bool CPDDocument::IsPageSent(int page) const {
    const CPDPageEntry* entry = FindPageEntry(page);
    return entry && (entry->m_state & 0x02) != 0;
}

void CPDDocument::SetPageSent(int page, bool sent) {
    if (CPDPageEntry* entry = FindPageEntry(page)) {
        entry->m_state = ShareStateWithSent(entry->m_state, sent);
    }
}

bool CPDDocument::IsPagePublished(int page) const {
    const CPDPageEntry* entry = FindPageEntry(page);
    return entry && (entry->m_state & 0x20) != 0;
}

void CPDDocument::SetPagePublished(int page, bool published) {
    if (CPDPageEntry* entry = FindPageEntry(page)) {
        entry->m_state = ShareStateWithPublished(entry->m_state, published);
    }
}

// The document's own mark is needed as well as that of every page. A sent document without page
// entries counts as fully sent.
bool CPDDocument::AreAllPagesSent() const {
    if (!IsSent()) {
        return false;
    }
    for (const auto& entry : m_pageEntries) {
        if ((entry->m_state & 0x02) == 0) {
            return false;
        }
    }
    return true;
}

// Sets the document's mark along with the pages. The result is the number of entries, not of those
// that changed.
WORD CPDDocument::SetAllPagesSent(bool sent) {
    SetSent(sent);
    for (auto& entry : m_pageEntries) {
        entry->m_state = ShareStateWithSent(entry->m_state, sent);
    }
    return GetPageEntryCount();
}

WORD CPDDocument::SetAllPagesPublished(bool published) {
    SetPublished(published);
    for (auto& entry : m_pageEntries) {
        entry->m_state = ShareStateWithPublished(entry->m_state, published);
    }
    return GetPageEntryCount();
}

// Without a view it returns true but leaves the document unsent, so a later call with a view still
// sends the header.
bool CPDDocument::SendDocumentHeader(int, IPDPagePublisher* view, int announce) {
    if (IsSent() || !view) {
        return true;
    }
    view->SendDocumentInfo(this, announce != 0);
    // The tables go out after the document's information and before the sent mark is set.
    PublishResourceTables();
    SetSent(true);
    return true;
}

// Makes sure the header goes first, then offers each page in turn; pages already sent are passed
// over by PublishPageIfNeeded, so an interrupted send can be repeated.
bool CPDDocument::SendAllPages(IPDPagePublisher* view, int mode) {
    if (AreAllPagesSent()) {
        return true;
    }
    if (!IsSent()) {
        SendDocumentHeader(0, view, mode);
    }
    for (int page = 0; page < GetPageCount(); ++page) {
        const DWORD record[2] = {static_cast<DWORD>(GetDocumentId()), static_cast<DWORD>(page)};
        PublishPageIfNeeded(record, view, mode);
    }
    return true;
}

bool CPDDocument::SendPage(IPDPagePublisher* view, int page, int mode) {
    if (!IsSent()) {
        SendDocumentHeader(0, view, mode);
    }
    const DWORD record[2] = {static_cast<DWORD>(GetDocumentId()), static_cast<DWORD>(page)};
    return PublishPageIfNeeded(record, view, mode);
}

// The page is taken from record[1]. A true result also covers a page without an entry or one
// already sent, so it does not show that anything went out.
bool CPDDocument::PublishPageIfNeeded(const DWORD* record, IPDPagePublisher* view, int mode) {
    if (!record || !view) {
        return true;
    }
    const int page = static_cast<int>(record[1]);
    if (!FindPageEntry(page) || IsPageSent(page)) {
        return true;
    }
    const bool published = view->PublishPage(this, page, mode);
    // The node is flushed on the first publication; the published mark then keeps a resend from
    // flushing it again.
    if (!IsPagePublished(page)) {
        if (IPDPageNode* node = m_documentNode ? m_documentNode->FindPageNode(page) : nullptr) {
            node->OnFlush();
            SetPagePublished(page, true);
        }
    }
    // A publication that returned false leaves the page unsent, so the next call tries it again.
    SetPageSent(page, published);
    return true;
}

// The two steps are independent: shared resource tables hold back the release, and a recording
// channel that is on holds back the removal.
void CPDDocument::ReleaseSessionData() {
    if (!m_sharingState) {
        return;
    }
    const DWORD id = static_cast<DWORD>(GetDocumentId());
    if (!m_shareResourceTables) {
        m_sharingState->ReleaseDocumentData(id);
    }
    if (!m_sharingState->IsRecordingChannelOn()) {
        m_sharingState->RemoveDocumentData(id);
    }
}
