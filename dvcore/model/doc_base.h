// The part of every document that the rest of the viewer holds: id, name, path, changed
// flag, a small state record and the page-data store made on first use.
#pragma once

#include <windows.h>

#include <memory>

#include "pd_base.h"
#include "record_document.h"

class CPDObject;
class CPDObjectTable;
class CPDPageStore;

inline constexpr int kPDDocNameMax = 200;

// What the views hear beside the page when an object was added to a page's store (value 2)
// or is about to leave it (value 0).
struct PDObjectEventRecord {
    int page = 0;
    int value = 0;
    CPDObject* object = nullptr;
    int documentId = 0;
};

class CPDDocState {
public:
    virtual ~CPDDocState() = default;

    // Each returns whether the value changed.
    bool SetVisible(bool visible);
    bool SetEnabled(bool enabled);
    void SetShareFlags(bool on);
    bool TestShareFlag(bool first) const;

    bool m_visible = true;
    bool m_enabled = true;
    bool m_wasHidden = false;
    BYTE m_shareBits = 0;
    BYTE m_reserved = 0;
};

class CPDDocBase : public CPDBase, public IPDRecordDocument {
public:
    CPDDocBase();
    ~CPDDocBase() override;
    CPDDocBase(const CPDDocBase&) = delete;
    CPDDocBase& operator=(const CPDDocBase&) = delete;

    virtual bool LoadFromPath(const char*) { return false; }
    // Tells every view but skip of a document change; the views come with the application.
    virtual void NotifyViews(void* /*skip*/, int /*code*/, int /*param*/) {}
    // Tells the page view alone.
    virtual void NotifyPageView(int /*code*/, int /*param*/) {}
    // Tells the views (or the page view alone) of an object added to or about to leave the
    // page's store, with the page as the parameter; while they hear of it, GetObjectEvent
    // gives the object's record.
    void NotifyObjectEvent(int code, int page, CPDObject* object, bool pageViewOnly = false);
    // Null outside such an event.
    const PDObjectEventRecord* GetObjectEvent() const { return m_objectEvent; }
    virtual int MakeId(int low);
    int GetDocumentId() override { return m_documentId; }
    virtual void SetDocumentId(int id) { m_documentId = id; }
    BYTE GetFormatVersion() override { return 0; }
    virtual BYTE GetLevel() { return 0; }
    // The kind byte of the document's file header, which is its level.
    BYTE GetDocumentKind() { return GetLevel(); }
    // The page number the document shows; -1 without a current page.
    virtual int GetCurrentPageNumber() { return -1; }
    // The local participant, the owner of annotations drawn here.
    virtual DWORD GetLocalUser() { return 0; }
    // Hands a component table to the node of the current page, which then owns its
    // objects; false when there is no such node.
    virtual bool HandOverComponentTable(CPDObjectTable*) { return false; }
    // Keeps the undo step of an object of the page that a page-object store removes, before
    // it dies; a document without undo keeps none.
    virtual void RecordRemovedObject(int /*page*/, CPDObject* /*object*/) {}

    IPDExtraStore* GetExtraStore() override;
    // Made (owner = this document) on first use; null when memory is out.
    CPDPageStore* GetPageStore();
    // The store when one was made; null otherwise.
    CPDPageStore* FindPageStore() const { return m_pageStore.get(); }

    bool SetName(const char* name);
    const char* GetName() const { return m_name; }

    CPDDocState& State() { return m_state; }

    BYTE m_changed = 0;
    char m_path[MAX_PATH] = {};
    // Set on a document taken over from a file the user did not choose here (a timed open, a
    // known local copy): saving it asks for a name until a save under a new name succeeds.
    BYTE m_nameNeeded = 0;

private:
    const PDObjectEventRecord* m_objectEvent = nullptr;
    char* m_name = nullptr;
    int m_documentId = 0;
    CPDDocState m_state;
    std::unique_ptr<CPDPageStore> m_pageStore;
};
