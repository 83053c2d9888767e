// The document's slide-show positions: page step entries, pending pages and the build
// position the views hear of.
#include <algorithm>
#include <memory>
#include <vector>

#include "app_site.h"
#include "document.h"
#include "document_step_sender.h"
#include "page.h"
#include "../objects/value_set.h"
#include "sharing_state.h"
#include "view_base.h"

namespace {

constexpr BYTE kActionKind = 1;
constexpr BYTE kPositionKind = 0;
constexpr BYTE kTypeReplacesActions = 5;
constexpr BYTE kTypeKeepsStep = 7;
constexpr BYTE kTypeTimedPosition = 11;
constexpr DWORD kStepActionEntry = 12;
constexpr DWORD kStepActionShownPage = 13;
constexpr DWORD kStepNoTarget = 0xFFFFFFFF;

}  // namespace

// Merges a step into the list or appends it, and returns the list's length. Only entries of the
// same page and kind are considered, the newest first, and the two kinds follow different rules
// below.
WORD CPDDocument::UpdateUserEntry(int page, DWORD target, int step, BYTE type, BYTE applied, BYTE kind) {
    m_hasStepState = 1;
    for (size_t i = m_stepEntries.size(); i-- > 0;) {
        PDPageStepEntry& entry = m_stepEntries[i];
        if (entry.page != page || entry.kind != kind) {
            continue;
        }
        if (kind == kActionKind) {
            // An entry of this type is not overwritten by a repeat of its own target and step. The
            // search goes on to older entries, and if none fits, the new one is added beside it.
            if (entry.target == target && entry.type == kTypeKeepsStep && entry.step == step &&
                type != kTypeReplacesActions) {
                continue;
            }
            // Several actions of the page are replaced by this one. The erase makes the reference
            // to the entry invalid, so the loop ends here and the new entry is appended below. A
            // single action is simply overwritten.
            if (type == kTypeReplacesActions && CountUserEntries(page, kActionKind) > 1) {
                std::erase_if(m_stepEntries,
                              [page](const PDPageStepEntry& e) { return e.page == page && e.kind == kActionKind; });
                break;
            }
            // The newest action that was not passed over takes the new values, even if its target
            // was a different one.
            entry = {kind, applied, page, target, step, type};
            return static_cast<WORD>(m_stepEntries.size());
        }
        if (kind == kPositionKind) {
            if (entry.target == target && entry.step == step) {
                // The same position again steps it back; below the first step it goes.
                if (--entry.step < 0) {
                    // A repeat at step 2 leaves 1, and a repeat at step 0 gives -1 and removes the
                    // entry. The entry must not be used after this call, as the erase invalidates
                    // the reference.
                    RemoveUserEntry(page, target, kPositionKind);
                }
                return static_cast<WORD>(m_stepEntries.size());
            }
            // A timed position moves the page's newest position entry to any target. Other types
            // move only an entry with the same target; if none is found, a new one is added.
            if (type == kTypeTimedPosition || entry.target == target) {
                entry.target = target;
                entry.step = step;
                return static_cast<WORD>(m_stepEntries.size());
            }
        }
    }
    m_stepEntries.push_back({kind, applied, page, target, step, type});
    return static_cast<WORD>(m_stepEntries.size());
}

WORD CPDDocument::CountUserEntries(int page, BYTE kind) const {
    return static_cast<WORD>(std::count_if(m_stepEntries.begin(), m_stepEntries.end(), [&](const PDPageStepEntry& e) {
        return e.page == page && e.kind == kind;
    }));
}

// Keeps a copy of the page's newest entry of either kind, so it survives changes to the list. If
// the page has no entry, the one remembered before stays.
void CPDDocument::RememberUserEntry(int page) {
    for (size_t i = m_stepEntries.size(); i-- > 0;) {
        if (m_stepEntries[i].page == page) {
            m_rememberedEntry = m_stepEntries[i];
            m_hasRememberedEntry = true;
            return;
        }
    }
}

// Only one entry is remembered for the whole document, so this finds nothing for other pages. The
// pointer leads to the member itself, whose content changes with the next RememberUserEntry.
const PDPageStepEntry* CPDDocument::FindStepEntry(int page) const {
    return m_hasRememberedEntry && m_rememberedEntry.page == page ? &m_rememberedEntry : nullptr;
}

// Appends the record as it is, without the merging that UpdateUserEntry does.
bool CPDDocument::AddUserEntryRecord(const PDPageStepEntry* entry) {
    if (!entry) {
        return false;
    }
    m_stepEntries.push_back(*entry);
    return true;
}

bool CPDDocument::HasUserEntry(int page) const {
    return std::any_of(m_stepEntries.begin(), m_stepEntries.end(), [page](const PDPageStepEntry& e) { return e.page == page; });
}

// Erases the first match only; another entry with the same page, target and kind would stay.
void CPDDocument::RemoveUserEntry(int page, DWORD target, BYTE kind) {
    auto it = std::find_if(m_stepEntries.begin(), m_stepEntries.end(), [&](const PDPageStepEntry& e) {
        return e.page == page && e.target == target && e.kind == kind;
    });
    if (it != m_stepEntries.end()) {
        m_stepEntries.erase(it);
    }
}

// The result tells which way was taken: false after the entries were erased, true after they were
// kept and marked as applied.
bool CPDDocument::RemoveUserEntries(int page, bool remove, BYTE kind) {
    if (remove) {
        std::erase_if(m_stepEntries, [&](const PDPageStepEntry& e) { return e.page == page && e.kind == kind; });
        return false;
    }
    for (PDPageStepEntry& entry : m_stepEntries) {
        if (entry.page == page && entry.kind == kind) {
            entry.applied = 1;
        }
    }
    return true;
}

void CPDDocument::SetUserEntry(int page, DWORD target, unsigned step, int type, BYTE applied, int kind) {
    // An entry of either kind is enough to send the new one through the merging rules. The test
    // for a missing target applies only to a page that has no entries yet.
    if (HasUserEntry(page)) {
        UpdateUserEntry(page, target, static_cast<int>(step), static_cast<BYTE>(type), applied, static_cast<BYTE>(kind));
        return;
    }
    if (target == kStepNoTarget) {
        return;
    }
    m_stepEntries.push_back(
        {static_cast<BYTE>(kind), applied, page, target, static_cast<int>(step), static_cast<BYTE>(type)});
}

// The first action of the page that is still open and has a step decides the result. If it differs
// from the remembered entry in step or target, nothing is marked and later entries are not tried.
bool CPDDocument::MarkUserEntryApplied(int page) {
    for (PDPageStepEntry& entry : m_stepEntries) {
        if (entry.page != page || entry.step == -1 || entry.applied != 0 || entry.kind != kActionKind) {
            continue;
        }
        if (m_hasRememberedEntry && entry.step == m_rememberedEntry.step && entry.target == m_rememberedEntry.target) {
            entry.applied = 1;
            return true;
        }
        return false;
    }
    return false;
}

void CPDDocument::SendPendingUserEntries() {
    if (!m_stepSender || m_hasStepState == 0) {
        return;
    }
    for (const PDPageStepEntry& entry : m_stepEntries) {
        // Actions go out with their own type, while positions carry the action number 12 in the
        // type field too.
        const DWORD type = entry.kind == kActionKind ? entry.type : kStepActionEntry;
        const DWORD fields[6] = {kStepActionEntry, static_cast<DWORD>(entry.page), static_cast<DWORD>(GetDocumentId()),
                                 entry.target, static_cast<DWORD>(entry.step), type};
        m_stepSender->QueuePageCommand(fields);
    }
}

// Sends the number of the page on display with no target and step 0. SendUserEntry2 differs only
// in the last field, which is 13 there and 0 here.
void CPDDocument::SendUserEntry() {
    if (m_stepSender) {
        const DWORD fields[6] = {kStepActionShownPage, static_cast<DWORD>(m_displayPage),
                                 static_cast<DWORD>(GetDocumentId()), kStepNoTarget, 0, 0};
        m_stepSender->QueuePageCommand(fields);
    }
}

void CPDDocument::SendUserEntry2() {
    if (m_stepSender) {
        const DWORD fields[6] = {kStepActionShownPage, static_cast<DWORD>(m_displayPage),
                                 static_cast<DWORD>(GetDocumentId()), kStepNoTarget, 0, kStepActionShownPage};
        m_stepSender->QueuePageCommand(fields);
    }
}

// Keeps a copy of the page's value set, or an empty set when none is given; the caller's object is
// left alone.
int CPDDocument::ShowPageStep(const CPDValueSet* target, unsigned page) {
    const int count = GetPageCount();
    if (count < 0 || page >= static_cast<unsigned>(count)) {
        return count;
    }
    std::unique_ptr<CPDValueSet> copy;
    if (target) {
        copy.reset(target->Clone());
    } else {
        copy = std::make_unique<CPDValueSet>();
        copy->SetPageNumber(static_cast<int>(page));
    }
    const int key = copy->GetPageNumber();
    // The key is the page number inside the copy, which need not be the page argument. Removing
    // the older set first keeps one per page.
    RemoveRemoteObjectsOf(key);
    m_remoteObjects.push_back(std::move(copy));
    return 0;
}

// The document still owns the result, which is gone once a newer set for that page replaces it, so
// it must not be held for long.
CPDValueSet* CPDDocument::FindRemoteObject(int page) const {
    for (const auto& object : m_remoteObjects) {
        if (object->GetPageNumber() == page) {
            return object.get();
        }
    }
    return nullptr;
}

void CPDDocument::ClearRemoteObjects() { m_remoteObjects.clear(); }

// Stores a remote object's state for its page and passes it to the active view. The page number
// also goes into m_remoteObjectKeys, from which ApplyPageEntries later knows that the page has
// something waiting.
void CPDDocument::OnRemoteObject(int page, BYTE code, CPDValueSet* target, int arg, bool quiet) {
    if (code == kPDObjectDropState) {
        auto first = std::find_if(m_remoteObjects.begin(), m_remoteObjects.end(),
                                  [page](const std::unique_ptr<CPDValueSet>& o) { return o->GetPageNumber() == page; });
        if (first != m_remoteObjects.end()) {
            m_remoteObjects.erase(first);
        }
        return;
    }
    // Kept once per page: a peer's repeated messages must not grow the list.
    if (target && page >= 0 && ShowPageStep(target, static_cast<unsigned>(page)) == 0 &&
        std::find(m_remoteObjectKeys.begin(), m_remoteObjectKeys.end(), static_cast<DWORD>(page)) ==
            m_remoteObjectKeys.end()) {
        m_remoteObjectKeys.push_back(static_cast<DWORD>(page));
    }
    // The state has been kept by now; quiet holds back only the call to the view.
    if (quiet) {
        return;
    }
    if (CDvViewBase* view = GetActiveView(); view && view->m_document == this) {
        view->OnRemoteObject(page, code, target, arg);
    }
}

void CPDDocument::AnnounceObjectPdu(int a, int code, const CPDValueSet* target, int b) {
    const PDObjectMessageRecord message{static_cast<BYTE>(code), static_cast<DWORD>(a),
                                        static_cast<DWORD>(GetDocumentId()), static_cast<DWORD>(b), target};
    // The record lives on this stack frame, so views may read it only while they are being
    // notified. The earlier pointer is put back afterwards, so an announcement made from within
    // another leaves the outer message in place.
    const PDObjectMessageRecord* previous = m_objectMessage;
    m_objectMessage = &message;
    NotifyViews(nullptr, kPDEventObjectMessage, a);
    m_objectMessage = previous;
}

void CPDDocument::ResendRemoteObjects() {
    if (!m_stepSender || m_hasStepState == 0) {
        return;
    }
    // The shown page's record is brought up to where its running effects stand now, so that
    // a viewer taking it finishes them instead of starting its page from the last click.
    if (IsPresenter() && m_currentPage && m_currentPage->GetPageNumber() == m_displayPage &&
        m_currentPage->ShowsAnimations()) {
        m_currentPage->SaveAnimationState();
    }
    // Copies: a view hearing of one may change the pending list.
    std::vector<std::unique_ptr<CPDValueSet>> objects;
    // The copies are taken after the animation state was saved, or they would carry the older
    // record of the shown page.
    for (const auto& object : m_remoteObjects) {
        if (CPDValueSet* copy = object->Clone()) {
            objects.emplace_back(copy);
        }
    }
    for (const auto& object : objects) {
        const int key = object->GetPageNumber();
        // Each object goes two ways: the local views are told to apply it, then the other side
        // gets it as a state to keep.
        AnnounceObjectPdu(key, kPDObjectApplyState, object.get(), 1);
        // Checked again because the views' own code ran in the announcement just before.
        if (m_stepSender) {
            m_stepSender->SendObjectPdu(static_cast<DWORD>(GetDocumentId()), static_cast<DWORD>(key), kPDObjectKeepState,
                                        object.get(), 0);
        }
    }
}

bool CPDDocument::RemoveRemoteObjectsOf(int page) {
    std::erase_if(m_remoteObjects, [page](const std::unique_ptr<CPDValueSet>& o) { return o->GetPageNumber() == page; });
    return true;
}

// A page has one pending record at most: a second call for it overwrites the values in place.
void CPDDocument::SetPendingPage(int page, int a, unsigned b) {
    for (PendingPage& pending : m_pendingPages) {
        if (pending.page == page) {
            pending.a = a;
            pending.b = static_cast<int>(b);
            return;
        }
    }
    m_pendingPages.push_back({page, a, static_cast<int>(b)});
}

// The outputs are written only when the page is found, so after a false result they hold what the
// caller had put there.
bool CPDDocument::FindPendingPage(int page, int* a, int* b) const {
    for (const PendingPage& pending : m_pendingPages) {
        if (pending.page == page) {
            *a = pending.a;
            *b = pending.b;
            return true;
        }
    }
    return false;
}

void CPDDocument::NotifyBuildPosition(int page, int key, int step, BYTE type) {
    // Stored before the views are notified, because the event carries only the page and the other
    // values have to be read from the document.
    m_buildPosition = {type, page, GetDocumentId(), key, step};
    NotifyViews(nullptr, kPDEventBuildPosition, page);
}

bool CPDDocument::AreAnimationsOn() const {
    // Without a sharing state the document's own switch decides alone; with one, both must agree.
    return m_animationsOn != 0 && (!m_sharingState || m_sharingState->AreAnimationsAllowed());
}

void CPDDocument::RaiseAutoAdvance(int seconds) {
    if (m_app) {
        m_app->RaiseAdvanceDelay(this, seconds);
    }
}

bool CPDDocument::AreBuildsOff() const { return m_sharingState && m_sharingState->AreBuildsOff(); }

// Brings a page up to date with what arrived before it could be shown: first the open actions in
// list order, then the remote object kept for it. Without an active view the actions stay open for
// a later call.
void CPDDocument::ApplyPageEntries(unsigned page) {
    // A negative page count is raised to 0 before the cast; as an unsigned number it would be huge
    // and let any page through.
    if (page >= static_cast<unsigned>(std::max(GetPageCount(), 0))) {
        return;
    }
    CPDPage* target = GetPage(page, 0);
    if (!target || target->GetPageNumber() == kPDPageNotLoaded) {
        return;
    }
    CDvViewBase* view = GetActiveView();
    if (view) {
        bool applied = false;
        for (const PDPageStepEntry& entry : m_stepEntries) {
            // Entries with step -1 hold no step to play, and those already applied would otherwise
            // run twice.
            if (entry.page == static_cast<int>(page) && entry.kind == kActionKind && entry.step != -1 && !entry.applied) {
                target->ApplyAction(view, entry.type, static_cast<int>(entry.target), entry.step);
                applied = true;
            }
        }
        if (applied) {
            // Marked after the loop and kept in the list, so the next call for this page does not
            // repeat the actions.
            RemoveUserEntries(static_cast<int>(page), false, kActionKind);
        }
    }
    // A remote object that arrived for the page while it was not shown reaches it now.
    auto key = std::find(m_remoteObjectKeys.begin(), m_remoteObjectKeys.end(), static_cast<DWORD>(page));
    if (key == m_remoteObjectKeys.end()) {
        return;
    }
    // The key goes before the view is called, so a call for the same page from within the view
    // does not apply the object a second time.
    m_remoteObjectKeys.erase(key);
    const CPDValueSet* object = FindRemoteObject(static_cast<int>(page));
    // A copy: applied, the page reports its state, which replaces the kept one.
    std::unique_ptr<CPDValueSet> copy(object && view ? object->Clone() : nullptr);
    if (copy) {
        view->OnRemoteObject(static_cast<int>(page), kPDObjectApplyState, copy.get(), 1);
    }
}
