// The host for animated pages: the viewer in the host's window, its clock moved by the test,
// the animation steps it announces to the session recorded, and a document file opened
// through the host's entry and looked at in its page view at full size.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "../anim/anim_basic_behaviors.h"
#include "../anim/anim_effect.h"
#include "../anim/anim_node.h"
#include "../anim/anim_page.h"
#include "../anim/anim_sequence.h"
#include "../document/document.h"
#include "../document/page.h"
#include "../document/page_animation.h"
#include "../model/privileges.h"
#include "../objects/anim_clock.h"
#include "headless_driver.h"
#include "page_view.h"
#include "viewer_host_fixture.h"

namespace pd_host_tests {

// The viewer's clock, which the tests move.
inline DWORD g_animNow = 0;
inline DWORD AnimTicks() { return g_animNow; }

// A step the viewer announced to the others in the session.
struct AnimStep {
    int page, kind, value;
    bool withState;
};
inline std::vector<AnimStep> g_animSteps;

inline void RecordAnimStep(CPDDocument*, int page, int kind, CPDValueSet* state, int value) {
    g_animSteps.push_back({page, kind, value, state != nullptr});
}

class AnimatedPageHost : public ViewerAppHost {
protected:
    static constexpr DWORD kAnnotate = 256;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        // The viewer fills the host's window; with the frame's scroll bars beside and below
        // it, the page view shows 316 x 236 pixels of the page.
        MoveWindow(m_parent, 0, 0, 320 + GetSystemMetrics(SM_CXVSCROLL), 240 + GetSystemMetrics(SM_CYHSCROLL), TRUE);
        RECT client{};
        GetClientRect(m_parent, &client);
        MoveWindow(m_mod->GetHWnd(), 0, 0, client.right, client.bottom, TRUE);
        m_app->GetContext().m_online = 0;
        g_animNow = 100000;
        PDSetTickSource(AnimTicks);
        g_animSteps.clear();
        PDSetAnimationStepSender(RecordAnimStep);
        PDSetPrivilege(0, kAnnotate, 1);
        PDSetPrivilege(1, kAnnotate, 1);
    }
    void TearDown() override {
        PDSetAnimationStepSender(nullptr);
        PDSetTickSource(nullptr);
        ViewerAppHost::TearDown();
    }

    // The kinds of the steps announced, without the notes that an effect changed.
    static std::vector<int> AnnouncedKinds() {
        std::vector<int> kinds;
        for (const AnimStep& step : g_animSteps) {
            if (step.kind != kAnimStepEffectChanged) kinds.push_back(step.kind);
        }
        return kinds;
    }

    // Opens the file through the host's entry and finds the shown page in the document's
    // active view, the page view outside the full-screen show.
    // The path-list escape opens the file local; shared, the host's open shares it with the
    // session and the host shows it.
    CPDPage* OpenFile(const std::string& path, bool shared = false) {
        if (shared) {
            CPDDoc* opened = nullptr;
            EXPECT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), &opened, nullptr, 0, 0, 0), 1);
            if (auto* made = reinterpret_cast<CPDDocBase*>(opened)) {
                m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(made->GetDocumentId()), 1);
            }
        } else {
            // The path-list escape (escape 10 opens rich-media files).
            std::vector<unsigned char> list = {1, 0, 0, 0, static_cast<unsigned char>(path.size()),
                                               static_cast<unsigned char>(path.size() >> 8), 0, 0};
            list.insert(list.end(), path.begin(), path.end());
            long out = -1;
            EXPECT_EQ(m_mod->PDEscapeParameter(12, 0, 0, list.data(), static_cast<unsigned long>(list.size()), &out),
                      0);
        }
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
        if (!document) {
            return nullptr;
        }
        document->SetPresenter(true);
        // The document was fitted as it opened; the effects are looked at in full size.
        m_mod->GetApp().SetZoom(static_cast<long>(document->GetDocumentId()), 10000);
        document->m_fitMode = kDvFitNone;
        m_app->GetContext().m_presentationMode = 0;
        m_view = dynamic_cast<CDvWbView*>(document->GetActiveView());
        if (!m_view || !m_view->m_hWnd) {
            return nullptr;
        }
        return m_view->GetDisplayPage();
    }
    void Paint() {
        InvalidateRect(m_view->m_hWnd, nullptr, FALSE);
        UpdateWindow(m_view->m_hWnd);
    }

    // The device point of a page point in the view's mapping.
    POINT ToDevice(LONG x, LONG y) {
        POINT at = {x, y};
        HDC dc = CreateCompatibleDC(nullptr);
        m_view->SetDrawMapping(dc);
        LPtoDP(dc, &at, 1);
        DeleteDC(dc);
        return at;
    }
    // The window's pixel, as last painted.
    COLORREF Pixel(int x, int y) { return pd::user::windowPixel(m_view->m_hWnd, x, y) & 0xFFFFFF; }
    COLORREF At(LONG x, LONG y) {
        const POINT d = ToDevice(x, y);
        return Pixel(d.x, d.y);
    }

    // The step key, as the user presses it.
    void Click() { SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_RIGHT, 0); }
    // The clock at `at` and the animation timer's tick.
    void Tick(DWORD at) {
        g_animNow = at;
        SendMessageA(m_view->m_hWnd, WM_TIMER, kAnimTimerId, 0);
    }
    // The timer's ticks every 30 ms from the clock's reading up to `until`.
    void TicksTo(DWORD until) {
        for (DWORD t = g_animNow + 30; t <= until; t += 30) {
            Tick(t);
        }
    }

    CDvWbView* m_view = nullptr;
};

// Gives an effect the node an entrance begins with, as the presentation program builds one:
// its target is set visible first. Hidden after `delay`, the node an exit ends with.
inline void AddShowNode(CPDAnimEffect* effect, CPDDocument& doc, bool show = true, DWORD delay = 0) {
    auto* shown = new CPDAnimBehaviorNode(effect);
    shown->SetDocument(&doc);
    AnimNodeRecord setRecord;
    setRecord.kind = static_cast<BYTE>(kPDTypeAnimSet - kAnimBehaviorTypeBase);
    setRecord.timing.duration = 1;
    setRecord.timing.delay = delay;
    shown->SetTiming(setRecord);
    auto* set = new CPDAnimSet();
    set->SetDocument(&doc);
    set->SetValues(kAttrVisibility, AnimValue::Bool(show));
    shown->SetBehavior(set);
    effect->AddBehaviorNode(shown);
}

}  // namespace pd_host_tests
