// How a document reaches its node in the sharing tree and the nodes of its pages; the
// sharing layer implements both.
#pragma once

#include <windows.h>

class IPDPageNode {
public:
    virtual ~IPDPageNode() = default;
    // The page number.
    virtual DWORD GetNodeID() = 0;
    virtual void OnActive() = 0;
    virtual void OnInactive() = 0;
    virtual void OnFlush() = 0;
    virtual void OnDownloadSize(double& downloaded, double& total) = 0;
    // Draws the page's components after the page's own objects (the DC by address).
    virtual void OnDraw(void* /*drawContext*/, BOOL /*sortView*/) {}
    // A page's component table, read without its objects: the components take it.
    virtual void OnSetObjectTable(void* /*table*/) {}
};

class IPDDocumentNode {
public:
    virtual ~IPDDocumentNode() = default;
    // The child node of that page; null when the page has none.
    virtual IPDPageNode* FindPageNode(int page) = 0;
    // Publishes the bytes under the document id as public data of the node, for every
    // participant; false when they could not be sent.
    virtual bool PublishData(DWORD /*type*/, DWORD /*option*/, const BYTE* /*data*/, DWORD /*size*/) {
        return false;
    }
    // The node's window goes under the given one and takes its size; false when it cannot.
    virtual bool Reparent(HWND /*window*/) { return false; }
};
