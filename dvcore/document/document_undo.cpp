// The document's undo and redo of annotations and page turns, and the changes of the page
// stores that record them.
#include <new>

#include "app_site.h"
#include "document_step_sender.h"
#include "view_base.h"
#include "../objects/annotation_objects.h"
#include "archive.h"
#include "document.h"
#include "object_factory.h"
#include "page.h"
#include "page_header.h"
#include "page_object_store.h"
#include "rotation.h"

namespace {

// The reason of the view snapshot after an undo or redo step.
constexpr int kPDSnapshotUndo = 4;

// Page numbers travel as 16-bit values in the store lookups.
int StorePage(int page) { return page & 0xFFFF; }

// The test splits the paths below: a pointer goes among a store's loose objects, leaves the
// document unmarked as changed and gets no undo entry when added.
bool IsPointer(const CPDObject* object) { return object->GetType() == kPDTypeAnnoPointer; }

// Keeps the object as bytes, not as a reference, so the entry stays valid after the object itself
// is deleted. The layout is the owner id in four bytes, then the object's own record; PopEntry
// reads them in the same order. Returns null when memory runs out or the object cannot be written.
std::unique_ptr<PDUndoEntry> MakeEntry(int kind, int page, CPDObject* object) {
    auto entry = std::unique_ptr<PDUndoEntry>(new (std::nothrow) PDUndoEntry());
    // The constructor allocates the archive without throwing, so an entry can exist and still have
    // no archive.
    if (!entry || !entry->archive) {
        return nullptr;
    }
    entry->kind = kind;
    entry->page = page;
    entry->archive->WriteDWord(object->GetOwnerId());
    if (!object->Write(*entry->archive, kPDModeLatest)) {
        return nullptr;
    }
    // Writing leaves the position at the end; PopEntry reads from wherever it stands, so it has to
    // go back to the start.
    entry->archive->Seek(kPDSeekBegin, 0);
    return entry;
}

// False means only that the stack was empty. An entry whose bytes cannot be read back is still
// taken off and gives true with an empty object, which ReplayStep turns into a failed step, so a
// bad entry cannot block the ones below it.
bool PopEntry(std::vector<std::unique_ptr<PDUndoEntry>>& stack, CPDDocument* document, int* kind, int* page,
              std::unique_ptr<CPDObject>* object) {
    if (stack.empty()) {
        return false;
    }
    std::unique_ptr<PDUndoEntry> entry = std::move(stack.back());
    stack.pop_back();
    *kind = entry->kind;
    *page = entry->page;
    object->reset();
    CPDMemArchive& ar = *entry->archive;
    DWORD owner = 0;
    if (!PDReadLittleEndian(ar, 4, owner)) {
        return true;
    }
    // ReadObject supplies the object and Read then fills it; the caller gets it only if both
    // succeed.
    std::unique_ptr<CPDObject> rebuilt(ReadObject(ar, document, kPDModeLatest));
    if (rebuilt && rebuilt->Read(ar, kPDModeLatest)) {
        // The owner travels outside the object's record, so it is set once Read is done.
        rebuilt->SetOwnerId(owner);
        *object = std::move(rebuilt);
    }
    return true;
}

// The marker that carries a page's previous turn in its key.
std::unique_ptr<CPDObject> MakeRotationMarker(CPDDocument* document, int degrees) {
    // The arrow line is only a carrier that can be written to an entry: ReplayStep takes the
    // degrees from its key and does not put it in a store.
    auto marker = std::unique_ptr<CPDObject>(new (std::nothrow) CPDAnnoArrowLine());
    if (marker) {
        marker->SetKey(static_cast<WORD>(degrees));
        marker->SetDocument(document);
        marker->AttachDocument(document);
    }
    return marker;
}

}  // namespace

PDUndoEntry::PDUndoEntry() : archive(new (std::nothrow) CPDMemArchive()) {}
PDUndoEntry::~PDUndoEntry() = default;

// Stores a written copy, so the caller keeps its object. A null object is ignored.
void CPDDocument::PushUndo(int kind, int page, CPDObject* object) {
    if (!object) {
        return;
    }
    // Dropping the oldest entry at the front first keeps the stack within kPDUndoLimit after the
    // push.
    if (m_undo.size() >= kPDUndoLimit) {
        m_undo.erase(m_undo.begin());
    }
    // Without memory for the entry the change is not recorded; the edit itself stands.
    if (auto entry = MakeEntry(kind, page, object)) {
        m_undo.push_back(std::move(entry));
    }
}

// Has no limit of its own; in ReplayStep each redo entry takes the place of an undo entry just
// popped.
void CPDDocument::PushRedo(int kind, int page, CPDObject* object) {
    if (!object) {
        return;
    }
    if (auto entry = MakeEntry(kind, page, object)) {
        m_redo.push_back(std::move(entry));
    }
}

bool CPDDocument::PopUndo(int* kind, int* page, std::unique_ptr<CPDObject>* object) {
    return PopEntry(m_undo, this, kind, page, object);
}

bool CPDDocument::PopRedo(int* kind, int* page, std::unique_ptr<CPDObject>* object) {
    return PopEntry(m_redo, this, kind, page, object);
}

void CPDDocument::ClearUndo() { m_undo.clear(); }

void CPDDocument::ClearRedo() { m_redo.clear(); }

bool CPDDocument::Undo() { return ReplayStep(true); }

bool CPDDocument::Redo() { return ReplayStep(false); }

// Runs undo and redo alike: pops an entry from one stack, applies it and records the opposite on
// the other. True means that an entry was popped and rebuilt, even if the store then refused the
// change.
bool CPDDocument::ReplayStep(bool undo) {
    int kind = 0;
    int page = 0;
    std::unique_ptr<CPDObject> object;
    bool popped = undo ? PopUndo(&kind, &page, &object) : PopRedo(&kind, &page, &object);
    if (!popped || !object) {
        return false;
    }
    // PushUndo and PushRedo leave the other stack alone, so stepping back and forth keeps the
    // remaining history.
    auto recordInverse = [&](int inverseKind, CPDObject* what) {
        if (undo) {
            PushRedo(inverseKind, page, what);
        } else {
            PushUndo(inverseKind, page, what);
        }
    };
    switch (kind) {
    case kPDUndoRemoved: {
        CPDObject* restored = object.get();
        if (!AddObjectToStore(page, restored)) {
            break;
        }
        // The store holds the object from here on. Releasing it earlier would leak it when the
        // store refuses, and not releasing it would delete an object the store still uses.
        object.release();
        recordInverse(kPDUndoAdded, restored);
        if (auto* active = m_app ? dynamic_cast<CPDDocument*>(m_app->GetActiveDocument()) : nullptr) {
            if (CDvViewBase* view = active->GetActiveView()) {
                view->Invalidate();
            }
        }
        break;
    }
    case kPDUndoAdded: {
        CPDPageObjectStore* store = FindPageObjectStore(StorePage(page));
        // The rebuilt object is a separate copy, so the one in the store is looked up by key and
        // owner.
        CPDObject* found = store ? store->FindObject(object->GetKey(), object->GetOwnerId()) : nullptr;
        if (found && RemoveObjectFromStore(page, found)) {
            // Records the rebuilt copy, which is still owned here, instead of touching the found
            // object after its removal.
            recordInverse(kPDUndoRemoved, object.get());
        }
        break;
    }
    case kPDUndoRotated: {
        // Read before the turn, as it becomes the inverse. If a page went from 0 to 90, the entry
        // holds 0 and current is 90: the page turns to 0 and the redo entry gets 90.
        int current = PDGetDocRotation();
        // The key holds the degrees as a WORD, and the cast brings back the sign: -90 is kept as
        // 0xFFA6 and reads as -90 again.
        const int stored = static_cast<SHORT>(object->GetKey());
        // The presenter's turn back goes to the peers as the turn itself did.
        if (m_stepSender && IsPresenter()) {
            m_stepSender->SendPageTurn(static_cast<DWORD>(GetDocumentId()), page, stored, current);
        }
        RotatePage(static_cast<unsigned>(page), stored);
        object->SetKey(static_cast<WORD>(current));
        recordInverse(kPDUndoRotated, object.get());
        break;
    }
    default:
        break;
    }
    if (m_app) {
        m_app->SetSnapshotReason(kPDSnapshotUndo);
        if (m_app->IsSnapshotDue()) {
            m_app->SendViewSnapshot(nullptr);
        }
    }
    return true;
}

// Returns the object's key, or 0 when the object is null or the store refuses it.
DWORD CPDDocument::AddObjectToCurrentPage(CPDObject* object) {
    if (!object) {
        return 0;
    }
    object->SetDocument(this);
    object->AttachDocument(this);
    if (!AddObjectToStore(m_currentPageNumber, object)) {
        return 0;
    }
    // A new object starts a new line of history, so the steps undone before it can no longer be
    // redone.
    ClearRedo();
    if (!IsPointer(object)) {
        PushUndo(kPDUndoAdded, m_displayPage, object);
    }
    return object->GetKey();
}

// The lock stays held while listeners are told; being recursive, it lets them call back into these
// methods on the same thread.
bool CPDDocument::AddObjectToStore(int page, CPDObject* object) {
    std::lock_guard<std::recursive_mutex> storeLock(m_pageStoreLock);
    // Has to come before StorePage, which would turn -1 into page 65535.
    if (page == -1) {
        return true;
    }
    CPDPageObjectStore* store = FindPageObjectStore(StorePage(page));
    if (!store || !object) {
        return false;
    }
    bool pointer = IsPointer(object);
    if (pointer) {
        // Clears the owner's earlier loose object before the new one goes in, so a moved pointer
        // replaces the old one.
        store->RemoveLooseObjectOfBlock(object->GetOwnerId());
        if (store->AddLooseObject(object) == 0) {
            return false;
        }
    } else if (store->AddObject(object) == 0) {
        return false;
    }
    NotifyObjectEvent(kPDEventObjectAdded, page, object);
    if (!pointer) {
        m_changed = 1;
    }
    return true;
}

bool CPDDocument::RemoveObjectFromStore(int page, CPDObject* object) {
    std::lock_guard<std::recursive_mutex> storeLock(m_pageStoreLock);
    CPDPageObjectStore* store = FindPageObjectStore(StorePage(page));
    if (!store || !object) {
        return false;
    }
    // Listeners are told while the object is still in the store, so they can still look at it.
    NotifyObjectEvent(kPDEventObjectRemoved, page, object);
    bool pointer = IsPointer(object);
    if (!pointer) {
        m_changed = 1;
    }
    // Key and owner are copied out first, so the removal works from values and not from the object
    // being removed.
    DWORD key = object->GetKey();
    DWORD owner = object->GetOwnerId();
    return pointer ? store->RemoveLooseObject(key, owner) : store->RemoveObject(key, owner);
}

void CPDDocument::ClearPageStore(int page) {
    std::lock_guard<std::recursive_mutex> storeLock(m_pageStoreLock);
    if (page == -1) {
        return;
    }
    if (CPDPageObjectStore* store = FindPageObjectStore(StorePage(page))) {
        store->RemoveAllTables();
    }
    m_changed = 1;
    NotifyViews(nullptr, kPDEventStoreCleared, page);
    // Entries of different pages share the two stacks, so clearing one page drops the history of
    // the whole document.
    ClearRedo();
    ClearUndo();
}

// Removes only what the store counts as local objects, sends no event and keeps the undo history.
void CPDDocument::ClearPageStoreQuiet(int page) {
    std::lock_guard<std::recursive_mutex> storeLock(m_pageStoreLock);
    if (page == -1) {
        return;
    }
    if (CPDPageObjectStore* store = FindPageObjectStore(StorePage(page))) {
        store->RemoveLocalObjects();
    }
    m_changed = 1;
}

void CPDDocument::ClearAllPageStores() {
    std::lock_guard<std::recursive_mutex> storeLock(m_pageStoreLock);
    for (const auto& store : m_stores) {
        store->RemoveAllTables();
    }
    m_changed = 1;
    NotifyViews(nullptr, kPDEventAllStoresCleared, 0);
    ClearRedo();
    ClearUndo();
}

void CPDDocument::ClearLooseObjects() {
    std::lock_guard<std::recursive_mutex> storeLock(m_pageStoreLock);
    for (const auto& store : m_stores) {
        store->RemoveAllLooseObjects();
    }
    // The document is not marked as changed, in line with AddObjectToStore, which does not mark it
    // for pointers either.
    NotifyViews(nullptr, kPDEventLooseCleared, 0);
    ClearRedo();
    ClearUndo();
}

// Stops at the first store that held a loose object of the local user; false means none did.
bool CPDDocument::RemoveLocalPointer() {
    DWORD local = GetLocalUser();
    for (const auto& store : m_stores) {
        if (store->RemoveLooseObjectOfOwner(local)) {
            return true;
        }
    }
    return false;
}

bool CPDDocument::ClearPageStoreNotify(int page) {
    std::lock_guard<std::recursive_mutex> storeLock(m_pageStoreLock);
    CPDPageObjectStore* store = FindPageObjectStore(StorePage(page));
    if (!store) {
        return false;
    }
    // Has to be read before the store is emptied; a store that was already empty sends no event.
    bool held = store->GetLooseCount() != 0 || !store->IsEmpty();
    store->RemoveAllLooseObjects();
    store->RemoveAllTables();
    if (held) {
        // Every view but the sharing view: the change came from there.
        NotifyViews(FindView(kDvRemoteViewKind), kPDEventStoreCleared, page);
    }
    return true;
}

// Sets an absolute rotation, not a further turn, in the shown page's header and in the page's
// header in the page data file. It records no undo itself, which lets ReplayStep use it without
// adding entries.
bool CPDDocument::RotatePage(unsigned page, int degrees) {
    // A negative page cast to unsigned becomes a huge number and fails this check too.
    if (!m_app || page >= static_cast<unsigned>(GetPageCount())) {
        return false;
    }
    bool shown = m_app->GetActiveDocument() == this && static_cast<int>(page) == m_displayPage;
    CDvViewBase* view = shown ? GetActiveView() : nullptr;
    if (shown) {
        m_app->SelectNoTool();
        if (view) {
            view->Invalidate();
        }
        if (CPDPage* current = GetCurrentPage(); current && current->GetHeader()) {
            current->GetHeader()->SetRotation(degrees);
        }
    }
    int offset = GetPageOffset(static_cast<int>(page));
    // A page without stored data has no header to rewrite; the rest of the turn still takes place.
    if (!IsPageFileEmpty() && offset >= 0) {
        CPDFileArchive file;
        if (!file.Open(m_pageDataPath.c_str(), kPDOpenExisting, kPDAccessRead | kPDAccessWrite)) {
            return false;
        }
        CPDPageHeader stored;
        file.Seek(kPDSeekBegin, offset);
        if (stored.Read(file, this, kPDModeByDocument)) {
            stored.SetRotation(degrees);
            // Reading moved the position past the header, so without this second seek the write
            // would land on the data behind it.
            file.Seek(kPDSeekBegin, offset);
            stored.Write(file, this, kPDModeRewrite);
        }
        file.Close();
        m_changed = 1;
    }
    if (shown) {
        if (view) {
            view->SetDocOffsets(0, 0);
        }
        // The record {id, fit mode} does not fit the event's value; the frames take the id.
        m_app->RouteAppEvent(kDvEventLayout, GetDocumentId());
    }
    // The page list shows the page in its new shape.
    if (CDvViewBase* sorter = GetSortView(); sorter && sorter->m_hWnd && IsWindow(sorter->m_hWnd)) {
        sorter->Relayout();
    }
    return true;
}

// Takes the degrees from before the turn, since undo turns the page to the stored value. The
// marker can go at the end of the block because PushUndo writes it into the entry.
void CPDDocument::PushRotationUndo(unsigned page, int previousDegrees) {
    ClearRedo();
    if (auto marker = MakeRotationMarker(this, previousDegrees)) {
        PushUndo(kPDUndoRotated, static_cast<WORD>(page), marker.get());
    }
}
