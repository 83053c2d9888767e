// The page's composite lists as the slide show walks them: the object list in sort-key order,
// the build list in build order, the hit test, and the time stamp of the last build.
#include <algorithm>
#include <utility>

#include "../anim/anim_clock.h"
#include "../objects/composite_object.h"
#include "document.h"
#include "object_table.h"
#include "page.h"

namespace {

// Gathers the composites of the page's object tables into two lists, one ordered by sort key and
// one holding those with an effect link in build order. RebuildObjectLists fills both and sets the
// current build; the hit test, the next-build lookup and the reset and finish passes then walk
// them. The lists hold bare pointers taken from the table entries, so they must be rebuilt after
// an object is deleted.
constexpr DWORD kObjectTableKind = 4;

}  // namespace

bool CPDPage::BuildsPlay() const { return !m_document || !m_document->AreBuildsOff(); }

void CPDPage::RebuildObjectLists() {
    const bool play = BuildsPlay();
    m_objectList.clear();
    m_buildList.clear();
    m_currentBuild = nullptr;
    for (const auto& table : m_tables) {
        if (table->GetKind() != kObjectTableKind) {
            continue;
        }
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            if (auto* c = dynamic_cast<CPDCompositeObject*>(table->GetEntry(i)->object)) {
                m_objectList.push_back(c);
            }
        }
    }
    // The build list is filled before either list is sorted, so composites with equal build order
    // stay in table order, not sort-key order.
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
    // Stable: equal keys keep their table order.
    auto byKey = [](std::vector<CPDCompositeObject*>& list, auto key) {
        // Keys compare as unsigned 16-bit values, so a key of -1 counts as 65535 and sorts last.
        std::stable_sort(list.begin(), list.end(), [&](auto* a, auto* b) { return WORD(key(a)) < WORD(key(b)); });
    };
    byKey(m_objectList, [](CPDCompositeObject* c) { return c->GetSortKey(); });
    if (play) {
        byKey(m_buildList, [](CPDCompositeObject* c) { return c->GetBuildOrder(); });
        m_currentBuild = GetFirstBuild();
        RestoreFocusObject();
    }
}

CPDCompositeObject* CPDPage::FindObjectAt(int x, int y) const {
    // Walks from the highest sort key down, so the later of two overlapping visible objects wins.
    // Edges count as inside: for a rectangle from x 10 to 20, both 10 and 20 hit.
    for (auto it = m_objectList.rbegin(); it != m_objectList.rend(); ++it) {
        CPDCompositeObject* c = *it;
        if (!c->IsBuildVisible()) {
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

int CPDPage::FindInBuildList(const CPDCompositeObject* composite) const {
    auto it = std::find(m_buildList.begin(), m_buildList.end(), composite);
    return it == m_buildList.end() ? -1 : static_cast<int>(it - m_buildList.begin());
}

// Null stands both for the last build and for a composite that is not in the list.
CPDCompositeObject* CPDPage::GetNextBuild(const CPDCompositeObject* composite) const {
    for (size_t i = m_buildList.size(); i-- > 0;) {
        if (m_buildList[i] == composite) {
            return i + 1 < m_buildList.size() ? m_buildList[i + 1] : nullptr;
        }
    }
    return nullptr;
}

void CPDPage::ResetAllBuilds() {
    // Covers the whole object list, including composites without an effect link, which
    // RebuildObjectLists does not reset.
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
