// Pages published to the session: the page message with the page's header and title, and
// the page's object store; and the short texts a recording shows for them.
#include <cstdio>
#include <string>

#include "../document/document.h"
#include "../model/archive.h"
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

std::string ResourceText(UINT id, const char* fallback) {
    char text[256] = {};
    if (PDResource::LoadString(id, text, sizeof text) > 0) {
        return text;
    }
    return fallback;
}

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

void CDvRemoteView::PublishNewPage(DWORD documentId, WORD page) {
    if (!m_controller) {
        return;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    if (!document) {
        return;
    }
    CPDPageEntry* entry = document->FindPageEntry(page);
    CPDPageHeader* read = document->ReadPageHeader(page);
    CPDPageHeader* header = read ? read : entry ? entry->m_receivedHeader : nullptr;
    if (!header) {
        return;
    }
    bool withBlock = entry && entry->m_blockId != 0 && entry->m_blockId != -1;
    CPDPagePdu message;
    message.m_action = withBlock ? kActionAppend : kActionAppendBlank;
    message.m_page = page;
    message.m_documentId = documentId;
    message.m_a = static_cast<DWORD>(static_cast<WORD>(header->GetWidth()));
    message.m_b = static_cast<DWORD>(static_cast<WORD>(header->GetHeight()));
    CPDMemArchive ar;
    bool written = message.Write(ar, nullptr, kPDPduWriteLatest) && header->Write(ar, document, kPDModeByDocument);
    delete read;
    if (!written) {
        return;
    }
    const char* title = document->FindPageTitle(page);
    DWORD length = title ? static_cast<DWORD>(std::string(title).size()) : 0;
    ar.Write(&length, sizeof length);
    if (length) {
        ar.Write(title, static_cast<int>(length));
    }
    if (withBlock) {
        DWORD blockId = static_cast<DWORD>(entry->m_blockId);
        ar.Write(&blockId, sizeof blockId);
    }
    QueueOutgoing(ar.GetData(), ar.GetLength(), kPublishPriority, 0, true);
    SendPageStore(documentId, page);
}

bool CDvRemoteView::SendPageStore(DWORD documentId, WORD page) {
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    CPDPageObjectStore* store = document ? document->FindPageObjectStore(page) : nullptr;
    if (!store || (store->IsEmpty() && store->GetLooseCount() == 0)) {
        return false;
    }
    CPDPageObjectPdu message;
    message.m_action = kActionStore;
    message.m_page = page;
    message.m_documentId = documentId;
    CPDMemArchive ar;
    if (!message.Write(ar, nullptr, kPDPduWriteLatest) || !store->Write(ar, kPDModeByDocument) ||
        !store->WriteLooseObjects(ar, kPDModeByDocument)) {
        return false;
    }
    return QueueOutgoing(ar.GetData(), ar.GetLength(), kPublishPriority, 0, true) != 0;
}
