// The page's composite lists: the object list in sort-key order, the build list in build order,
// the notes list, the hit test, and the time stamp of the last build.
#include <algorithm>
#include <utility>
#include <vector>

#include "../anim/anim_sequence.h"
#include "../objects/anim_clock.h"
#include "../objects/composite_object.h"
#include "../objects/shape.h"
#include "../objects/text_body.h"
#include "document.h"
#include "object_table.h"
#include "page.h"

namespace {

constexpr DWORD kObjectTableKind = 4;
constexpr DWORD kNotesTableKind = 512;

}  // namespace

bool CPDPage::BuildsPlay() const { return !m_document || !m_document->AreBuildsOff(); }

void CPDPage::CollectComposites(DWORD kind, std::vector<CPDCompositeObject*>& out) {
    for (const auto& table : m_tables) {
        if (table->GetKind() != kind) {
            continue;
        }
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            if (auto* c = dynamic_cast<CPDCompositeObject*>(table->GetEntry(i)->object)) {
                out.push_back(c);
            }
        }
    }
}

void CPDPage::BindComposites() {
    for (const auto& table : m_tables) {
        // A component table's objects belong to its node.
        if (table->GetKind() == kPDTableComponents) {
            continue;
        }
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            if (auto* c = dynamic_cast<CPDCompositeObject*>(table->GetEntry(i)->object)) {
                c->BindChildren(this);
            }
        }
    }
}

void CPDPage::ClearObjectLists() {
    m_objectList.clear();
    m_buildList.clear();
    m_notesList.clear();
    m_hasNotesRange = false;
    m_notesHeight = 0;
    m_overlayList.clear();
    m_currentBuild = nullptr;
    // The tables own the composites; a hovered one goes with them.
    m_hovered = nullptr;
}

void CPDPage::RebuildObjectLists() {
    // The application draws step by step itself: the lists wait for it.
    if (InSingleStepDrawing()) {
        return;
    }
    const bool play = BuildsPlay();
    m_objectList.clear();
    m_buildList.clear();
    m_currentBuild = nullptr;
    CollectComposites(kObjectTableKind, m_objectList);
    for (CPDCompositeObject* c : m_objectList) {
        if (!c->HasEffectLink()) {
            continue;
        }
        c->ResetBuild(this);
        if (play) {
            m_buildList.push_back(c);
        } else {
            c->MarkBuildFinished();
        }
    }
    SortByKey(m_objectList, false);
    if (play && !m_buildsHeld) {
        SortByKey(m_buildList, true);
        m_currentBuild = GetFirstBuild();
        RestoreFocusObject();
    }
}

void CPDPage::CollectBackgroundObjects() {
    m_objectList.clear();
    CollectComposites(kObjectTableKind, m_objectList);
    SortByKey(m_objectList, false);
    CPDAnimSequence* sequence = GetAnimationSequence();
    if (sequence && ShowsAnimations()) {
        sequence->SetObjectList(std::vector<CPDObject*>(m_objectList.begin(), m_objectList.end()));
    }
}

void CPDPage::CollectNotesObjects() {
    if (InSingleStepDrawing()) {
        return;
    }
    CollectComposites(kNotesTableKind, m_notesList);
    SortByKey(m_notesList, false);
}

namespace {
// Calls f with the text body of every child with text of every notes composite.
template <class Each>
void ForEachNotesBody(CPDPage* page, const std::vector<CPDCompositeObject*>& notes, Each each) {
    for (CPDCompositeObject* composite : notes) {
        for (WORD i = 0; i < composite->GetChildCount(); ++i) {
            const CPDCompositeChild* child = composite->GetChildAt(i);
            // A child stored after its composite is found by its key: notes composites are not
            // drawn by the page, which binds such children as it draws.
            CPDObject* object = child ? child->object : nullptr;
            if (child && !object) object = page->GetObjectByKey(static_cast<int>(child->key));
            auto* shape = dynamic_cast<CPDShape*>(object);
            if (CPDTextBody* body = shape && shape->HasText() ? shape->GetTextBody(page) : nullptr) {
                each(body);
            }
        }
    }
}
}  // namespace

void CPDPage::SetDrawRange(HDC* view, LONG left, LONG top, LONG right, LONG bottom) {
    if (m_notesList.empty()) {
        CollectNotesObjects();
    }
    if (m_notesList.empty() || (m_hasNotesRange && m_notesRange.right - m_notesRange.left == right - left)) {
        return;
    }
    m_notesRange = RECT{left, top, right, bottom};
    m_hasNotesRange = true;
    SHORT pos[2] = {0, 0};
    ForEachNotesBody(this, m_notesList, [&](CPDTextBody* body) {
        body->EnsureItems(this);
        body->SetEditState(left, top, right, bottom);
        body->Relayout(view, pos);
    });
    m_notesHeight = static_cast<SHORT>(pos[1] / 16);
}

void CPDPage::DrawTextBodies(HDC* dc) {
    if (InSingleStepDrawing()) {
        return;
    }
    ForEachNotesBody(this, m_notesList, [&](CPDTextBody* body) { body->Draw(dc, 0); });
}

void CPDPage::SortByKey(std::vector<CPDCompositeObject*>& list, bool byBuildOrder) {
    if (list.size() < 2) {
        return;
    }
    // Keys are taken once; the sort is stable, so equal keys keep the order they came in.
    std::vector<std::pair<WORD, CPDCompositeObject*>> keyed;
    keyed.reserve(list.size());
    for (CPDCompositeObject* c : list) {
        keyed.emplace_back(static_cast<WORD>(byBuildOrder ? c->GetBuildOrder(this) : c->GetSortKey()), c);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i) {
        list[i] = keyed[i].second;
    }
}

namespace {
// The topmost composite of the list, among those it takes, whose placement holds the point.
template <class Takes>
CPDCompositeObject* PageTopmostAt(const std::vector<CPDCompositeObject*>& list, int x, int y, Takes takes) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        CPDCompositeObject* c = *it;
        if (!takes(*c)) {
            continue;
        }
        SHORT r[4];
        c->GetPlacementRect(r);
        if (r[0] <= x && x <= r[2] && r[1] <= y && y <= r[3]) {
            return c;
        }
    }
    return nullptr;
}
}  // namespace

CPDCompositeObject* CPDPage::FindObjectAt(int x, int y) const {
    return PageTopmostAt(m_objectList, x, y, [](CPDCompositeObject& c) { return c.IsBuildVisible(); });
}

CPDCompositeObject* CPDPage::FindAnimatedObjectAt(int x, int y) const {
    return PageTopmostAt(m_objectList, x, y, [](CPDCompositeObject& c) { return c.HasAnimatedChildren(); });
}

int CPDPage::FindInBuildList(const CPDCompositeObject* composite) const {
    auto it = std::find(m_buildList.begin(), m_buildList.end(), composite);
    return it == m_buildList.end() ? -1 : static_cast<int>(it - m_buildList.begin());
}

CPDCompositeObject* CPDPage::GetNextBuild(const CPDCompositeObject* composite) const {
    for (size_t i = m_buildList.size(); i-- > 0;) {
        if (m_buildList[i] == composite) {
            return i + 1 < m_buildList.size() ? m_buildList[i + 1] : nullptr;
        }
    }
    return nullptr;
}

void CPDPage::ResetAllBuilds() {
    for (CPDCompositeObject* c : m_objectList) {
        c->ResetBuild(nullptr);
    }
    m_currentBuild = GetFirstBuild();
    StampTime();
}

void CPDPage::FinishAllBuilds() {
    for (CPDCompositeObject* c : m_objectList) {
        c->MarkBuildFinished();
    }
    m_currentBuild = nullptr;
}

DWORD CPDPage::StampTime() {
    m_timeStamp = PDGetAnimTicks();
    return m_timeStamp;
}
