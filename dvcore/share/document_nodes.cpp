// The document's and its pages' nodes in the sharing tree.
#include "document_nodes.h"

#include <new>
#include <vector>

#include "../document/document.h"
#include "data_trans.h"

// The page number doubles as the node id that FindChild matches. A negative page would wrap (-1
// becomes 4294967295), which is why CPDNodeDocument's page lookups reject it first.
CPDNodePage::CPDNodePage(CPDNodeBase* documentNode, int page)
    : CPDNodeBase(documentNode), m_page(static_cast<DWORD>(page)) {}

CPDNodePage::~CPDNodePage() { DetachChildren(); }

// Both kinds give the same pointer, cast to CPDNodeBase first: the class has two bases, and a void
// pointer loses the offset between them.
bool CPDNodePage::QueryNode(int kind, void** out) {
    if ((kind == kPDQueryNode || kind == kPDQueryPageNode) && out) {
        *out = static_cast<CPDNodeBase*>(this);
        return true;
    }
    return false;
}

void CPDNodePage::OnRecordSharedState() {
    ForEachChild([](CPDNodeBase* c) { c->OnRecordSharedState(); });
}

bool CPDNodePage::OnWithdrawSharedData() {
    ForEachChild([](CPDNodeBase* c) { c->OnWithdrawSharedData(); });
    return true;
}

CPDNodeDocument::CPDNodeDocument(CPDNodeBase* root, CPDDocument* document)
    : CPDNodeBase(root), m_document(document) {}

CPDNodeDocument::~CPDNodeDocument() {
    if (m_document) {
        m_document->ForgetDocumentNode(this);
    }
    // The page nodes go while this is still a document node.
    DestroyChildren();
}

DWORD CPDNodeDocument::GetNodeID() { return m_document ? static_cast<DWORD>(m_document->GetDocumentId()) : 0; }

// On false, the caller's pointer is left as it was; a node without a document still answers for
// itself but not for the document.
bool CPDNodeDocument::QueryNode(int kind, void** out) {
    if (!out) {
        return false;
    }
    if (kind == kPDQueryNode) {
        *out = static_cast<CPDNodeBase*>(this);
        return true;
    }
    if (kind == kPDQueryDocument && m_document) {
        *out = m_document;
        return true;
    }
    return false;
}

// The names shift by one here: type becomes SetPublicData's option and option becomes its room,
// while the document's id serves as the data id.
bool CPDNodeDocument::PublishData(DWORD type, DWORD option, const BYTE* data, DWORD size) {
    CPDDataTrans* trans = GetDataTrans();
    return m_document && trans &&
           trans->SetPublicData(type, option, GetNodeID(), data, size, nullptr, 0, 0xFFFFFFFF, 0xFFFFFFFF);
}

int CPDNodeDocument::OnNodeMessage(PDNodeMessage* message) {
    if (!message || message->code < kPDMsgPublicData || message->code >= kPDMsgPublicData + 99) {
        return 0;
    }
    if (m_document && message->option == kPDPublicResourceTables && message->items) {
        std::vector<PDSharedItem> items;
        items.reserve(message->count);
        for (DWORD i = 0; i < message->count; ++i) {
            items.push_back({message->items[i].id, message->items[i].data, message->items[i].length});
        }
        m_document->ReadSharedItems(message->option, items.data(), static_cast<DWORD>(items.size()));
    }
    // Any code in the range counts as handled, even when its option is not the resource tables or
    // there is no document to read it.
    return 1;
}

CPDNodePage* CPDNodeDocument::FindPage(int page) {
    if (page < 0) {
        return nullptr;
    }
    // A child with this id that is not a page node also gives null, and GetPageNode then makes a
    // page.
    return dynamic_cast<CPDNodePage*>(FindChild(static_cast<DWORD>(page)));
}

CPDNodePage* CPDNodeDocument::GetPageNode(int page) {
    if (page < 0) {
        return nullptr;
    }
    if (CPDNodePage* found = FindPage(page)) {
        return found;
    }
    // Null when memory runs out, so callers must check the result even for a valid page.
    return new (std::nothrow) CPDNodePage(this, page);
}

CPDNodeDocument* PDAttachDocumentNode(CPDDocument* document, CPDNodeBase* root) {
    if (!document) {
        return nullptr;
    }
    // A second call returns the first node and ignores the root it was given.
    if (CPDNodeDocument* held = PDGetDocumentNode(document)) {
        return held;
    }
    auto* node = new (std::nothrow) CPDNodeDocument(root, document);
    if (node) {
        document->AdoptDocumentNode(node);
    }
    return node;
}

CPDNodeDocument* PDGetDocumentNode(CPDDocument* document) {
    return document ? dynamic_cast<CPDNodeDocument*>(document->GetDocumentNode()) : nullptr;
}
