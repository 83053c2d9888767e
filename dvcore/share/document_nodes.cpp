// The document's and its pages' nodes in the sharing tree.
#include "document_nodes.h"

#include <new>

#include "../document/document.h"

CPDNodePage::CPDNodePage(CPDNodeBase* documentNode, int page)
    : CPDNodeBase(documentNode), m_page(static_cast<DWORD>(page)) {}

CPDNodePage::~CPDNodePage() { DetachChildren(); }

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

CPDNodePage* CPDNodeDocument::FindPage(int page) {
    if (page < 0) {
        return nullptr;
    }
    return dynamic_cast<CPDNodePage*>(FindChild(static_cast<DWORD>(page)));
}

CPDNodePage* CPDNodeDocument::GetPageNode(int page) {
    if (page < 0) {
        return nullptr;
    }
    if (CPDNodePage* found = FindPage(page)) {
        return found;
    }
    return new (std::nothrow) CPDNodePage(this, page);
}

CPDNodeDocument* PDAttachDocumentNode(CPDDocument* document, CPDNodeBase* root) {
    if (!document) {
        return nullptr;
    }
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
