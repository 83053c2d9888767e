// The sharing tree below the application's node: a node per document, with the document id,
// and under it a node per page that carries rich-media objects, with the page number.
#pragma once

#include <windows.h>

#include "../document/page_node.h"
#include "node.h"

class CPDDocument;

class CPDNodePage : public CPDNodeBase, public IPDPageNode {
public:
    CPDNodePage(CPDNodeBase* documentNode, int page);
    // The rich-media nodes below belong to their page's tables: they are let go, not deleted.
    ~CPDNodePage() override;

    DWORD GetNodeID() override { return m_page; }
    bool QueryNode(int kind, void** out) override;
    void OnActive() override { CPDNodeBase::OnActive(); }
    void OnInactive() override { CPDNodeBase::OnInactive(); }
    void OnDownloadSize(double& downloaded, double& total) override {
        CPDNodeBase::OnDownloadSize(downloaded, total);
    }
    void OnDraw(void* drawContext, BOOL sortView) override { CPDNodeBase::OnDraw(drawContext, sortView); }
    void OnSetObjectTable(void* table) override { CPDNodeBase::OnSetObjectTable(table); }
    // A page published for the first time: its components record their shared state.
    void OnFlush() override { OnRecordSharedState(); }
    void OnRecordSharedState() override;
    bool OnWithdrawSharedData() override;

private:
    DWORD m_page;
};

class CPDNodeDocument : public CPDNodeBase, public IPDDocumentNode {
public:
    CPDNodeDocument(CPDNodeBase* root, CPDDocument* document);
    // The document forgets its node, whichever of the two goes first.
    ~CPDNodeDocument() override;

    DWORD GetNodeID() override;
    // Kind 2 gives the document.
    bool QueryNode(int kind, void** out) override;
    IPDPageNode* FindPageNode(int page) override { return FindPage(page); }
    bool PublishData(DWORD type, DWORD option, const BYTE* data, DWORD size) override;
    bool Reparent(HWND window) override {
        OnSetParent(window);
        OnSize();
        return true;
    }
    // Public data of room 1 (codes 300 to 398) reaches the document; others are not handled.
    int OnNodeMessage(PDNodeMessage* message) override;
    CPDNodePage* FindPage(int page);
    // The page's node, made when it has none; null for a negative page.
    CPDNodePage* GetPageNode(int page);
    CPDDocument* GetDocument() const { return m_document; }

private:
    CPDDocument* m_document;
};

// Gives the document its node under the root; the document owns it. Null without a document
// or when it has an owned node already (that one is returned).
CPDNodeDocument* PDAttachDocumentNode(CPDDocument* document, CPDNodeBase* root);
// The document's node in the tree; null when it has none of ours.
CPDNodeDocument* PDGetDocumentNode(CPDDocument* document);
