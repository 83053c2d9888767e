// A page for the animation engine's tests and fuzz target: an object table that owns what
// the engine adds, the steps it announces, its timer, and memory DCs for the drawing cache;
// a behaviour that records every progress it is given; and a clock the tests set.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "../../objects/anim_clock.h"
#include "../../objects/composite_object.h"
#include "../../objects/value_set.h"
#include "anim_node.h"
#include "anim_page.h"

namespace enginetest {

inline DWORD& Now() {
    static DWORD now = 0;
    return now;
}

inline DWORD ReadNow() {
    return Now();
}

struct Announcement {
    int kind;
    bool withState;
    int value;
};

class FakeAnimPage : public IPDAnimPage {
public:
    FakeAnimPage(int number = 0, int count = 1) : m_number(number), m_count(count) {}
    ~FakeAnimPage() {
        for (HDC dc : m_viewDCs) {
            DeleteDC(dc);
        }
    }

    int AddAnimationObject(CPDObject* object) override {
        if (!object || m_refuseAdds) {
            return 0;
        }
        const int key = m_nextKey++;
        object->SetKey(static_cast<DWORD>(key));
        m_owned.emplace_back(object);
        m_objects[key] = object;
        return key;
    }
    CPDObject* GetObjectByKey(int key) override {
        auto it = m_objects.find(key);
        return it == m_objects.end() ? nullptr : it->second;
    }
    int GetPageNumber() override { return m_number; }
    int GetPageCount() override { return m_count; }
    void GetPageSize(LONG* width, LONG* height) override {
        *width = m_width;
        *height = m_height;
    }
    void NotifyAnimationStep(int kind, CPDValueSet* state, int value) override {
        m_steps.push_back({kind, state != nullptr, value});
    }
    void ReportAnimatedObject(CPDValueSet*) override { ++m_reports; }
    void ReportElapsed(int seconds) override { m_elapsed = seconds; }
    void ClearPageStep(int page) override { m_cleared.push_back(page); }
    bool SetAnimationTimer(UINT id, UINT elapse) override {
        if (!m_hasView) {
            return false;
        }
        m_timer = id;
        m_interval = elapse;
        return true;
    }
    void KillAnimationTimer(UINT id) override {
        m_killed.push_back(id);
        m_timer = 0;
    }
    HDC CreatePageDC() override { return m_hasView ? CreateCompatibleDC(nullptr) : nullptr; }
    HDC GetViewDC() override {
        if (!m_hasView) {
            return nullptr;
        }
        if (m_viewDC) {
            ++m_viewDCsOut;
            return m_viewDC;
        }
        HDC dc = CreateCompatibleDC(nullptr);
        m_viewDCs.push_back(dc);
        ++m_viewDCsOut;
        return dc;
    }
    void ReleaseViewDC(HDC) override { --m_viewDCsOut; }
    void DrawOverlay(HDC*) override { ++m_overlays; }
    bool IsQuickStartDocument() override { return m_quickStart; }
    bool HasActiveView() override { return m_hasView; }
    void RefreshBackground() override { ++m_refreshes; }
    bool WantsSnapshots() override { return m_wantsSnapshots; }
    void SendSnapshot(HBITMAP frame) override {
        if (m_wantsSnapshots && frame) {
            ++m_snapshots;
        }
    }

    // An object of the page that the engine does not own (a composite the effects target).
    int Register(CPDObject* object) {
        const int key = m_nextKey++;
        object->SetKey(static_cast<DWORD>(key));
        m_objects[key] = object;
        return key;
    }
    // Puts an object read from bytes under the key it was stored with.
    void Adopt(CPDObject* object) {
        m_owned.emplace_back(object);
        m_objects[static_cast<int>(object->GetKey())] = object;
    }
    const std::vector<std::unique_ptr<CPDObject>>& Owned() const { return m_owned; }

    int m_number;
    int m_count;
    LONG m_width = 1000;
    LONG m_height = 800;
    bool m_hasView = true;
    bool m_quickStart = false;
    bool m_refuseAdds = false;
    // The view's DC when set, else a new memory DC each time.
    HDC m_viewDC = nullptr;
    std::vector<Announcement> m_steps;
    int m_reports = 0;
    int m_elapsed = 0;
    std::vector<int> m_cleared;
    UINT m_timer = 0;
    UINT m_interval = 0;
    std::vector<UINT> m_killed;
    int m_viewDCsOut = 0;
    int m_overlays = 0;
    int m_refreshes = 0;
    bool m_wantsSnapshots = false;
    int m_snapshots = 0;

private:
    int m_nextKey = 1;
    std::map<int, CPDObject*> m_objects;
    std::vector<std::unique_ptr<CPDObject>> m_owned;
    std::vector<HDC> m_viewDCs;
};

// A behaviour that keeps the progress of every call; -1 is a revert.
class ProbeBehavior : public CPDObject, public IPDAnimBehavior {
public:
    ProbeBehavior() { m_header.m_type = kAnimBehaviorTypeBase + kAnimBehaviorMotion; }
    void SetOwnerNode(IPDAnimBehaviorOwner* node) override { m_node = node; }
    CPDObject* CloneBehavior() override {
        auto* copy = new ProbeBehavior();
        copy->m_node = m_node;
        copy->m_log = m_log;
        return copy;
    }
    void PlayStep(HDC*, double progress, const RECT*, IPDAnimRedraw*, const CPDAnimTarget*) override {
        if (m_log) {
            m_log->push_back(progress);
        }
        m_calls.push_back(progress);
    }

    IPDAnimBehaviorOwner* m_node = nullptr;
    // Shared with the copies for text units.
    std::vector<double>* m_log = nullptr;
    std::vector<double> m_calls;
};

}  // namespace enginetest
