// One tick of the page animation timer (30 ms) with 20 running targets on a 1,920 x 1,080
// page, targets of 300 x 200 (58 % of the page) or 60 x 40 pixels:
// the sequence restores and redraws only the dirty rectangles through its cache; the plain
// baseline redraws the whole page and copies it whole to the window each tick.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "../dvcore/anim/anim_effect.h"
#include "../dvcore/anim/anim_effect_sequence.h"
#include "../dvcore/anim/anim_sequence.h"
#include "../dvcore/anim/tests/anim_engine_support.h"
#include "../dvcore/app/dv_app.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../dvcore/model/tests/fake_record_document.h"
#include "../dvcore/objects/shape_objects.h"
#include "dib_surface.h"

namespace {

// Builds one page of filled shapes, each wrapped in a composite that is registered with a fake
// page, and times two ways of showing them. The tick benchmark calls StartSequence once, then
// moves a fake clock on and calls OnTimer, with the targets' behaviours marking the areas to renew
// through PlayStep. The baseline uses the same composites but starts no sequence and drives no
// clock. The clock is global state, so the tick benchmark removes it again at its end.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kTargets = 20;

// What a moving behaviour does each tick for the cache: it marks its target's area.
class TickBenchBehavior : public CPDObject, public IPDAnimBehavior {
public:
    void SetOwnerNode(IPDAnimBehaviorOwner*) override {}
    CPDObject* CloneBehavior() override { return new TickBenchBehavior(); }
    // Nothing really moves and the other arguments go unused: each call marks the target's current
    // bounds, so the amount of work stays the same from tick to tick.
    void PlayStep(HDC*, double, const RECT*, IPDAnimRedraw* sequence, const CPDAnimTarget* target) override {
        RECT bounds;
        target->object->GetTargetBounds(&bounds, target, true);
        sequence->InvalidateTargetRect(&bounds);
    }
};

struct TickSlide {
    // Targets of side x side * 2 / 3 pixels, 20 of them on a grid over the page.
    explicit TickSlide(int side) : base(kWidth, kHeight), background(kWidth, kHeight), window(kWidth, kHeight) {
        const SHORT w = SHORT(side), h = SHORT(side * 2 / 3);
        // The fake page gets a memory bitmap as its view DC, so the run needs no window on the
        // screen.
        fakePage.m_viewDC = window.dc;
        page = doc.NewPage();
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {1, 0, 0, 0, 40, 90, 200, 0};
        fill->SetRecord(record);
        fill->SetDocument(&doc);
        // The fill is added before the shapes because each shape refers to it by the key that
        // AddObject returns.
        const DWORD fillKey = DWORD(page->AddObject(fill, 2, false));
        // Index 0 stays null, so target i sits at i + 1 in the list later handed to SetObjectList.
        objects.push_back(nullptr);
        for (int i = 0; i < kTargets; ++i) {
            // Five columns 370 apart and four rows 255 apart. Target 19 lands at column 4, row 3,
            // which is 1520, 805; at 300 x 200 it ends at 1820, 1005, still on the page, and
            // neighbours never overlap.
            const SHORT x = SHORT(40 + (i % 5) * 370), y = SHORT(40 + (i / 5) * 255);
            auto* shape = new CPDPlainAutoShape();
            BYTE type = 1;
            shape->SetShapeType(&type);
            shape->SetDocument(&doc);
            shape->SetPosition(MAKELONG(x, y));
            shape->SetSize(MAKELONG(w, h));
            shape->SetFillKey(fillKey);
            page->AddObject(shape, 2, false);
            shape->GetFill(page);
            shape->GetLine(page);
            auto composite = std::make_unique<CPDCompositeObject>();
            composite->SetDocument(&doc);
            CPDCompositePlacement p;
            p.x = x;
            p.y = y;
            p.width = w;
            p.height = h;
            p.storedChildCount = 1;
            p.sortKey = WORD(i);
            composite->SetPlacement(p);
            CPDCompositeChild entry{x, y, shape, shape->GetKey()};
            composite->AddChild(&entry);
            composite->SaveOriginalPlacement();
            // Registration and the raw pointer below come before the move, which empties this
            // unique_ptr. The composite itself stays at its address, so both pointers remain
            // valid.
            keys.push_back(DWORD(fakePage.Register(composite.get())));
            objects.push_back(composite.get());
            composites.push_back(std::move(composite));
        }
        fakePage.m_width = kWidth;
        fakePage.m_height = kHeight;
    }
    ~TickSlide() {
        // Dropped by hand because this body runs before any member is destroyed, and the sequence
        // must not outlive the state of the composites that are emptied next.
        sequence.reset();
        for (auto& composite : composites) {
            // The shapes were added to the page as well, so each composite lets go of its shape
            // before it is destroyed.
            composite->RemoveAllChildren();
        }
    }
    void DrawAll(HDC* dc) {
        for (auto& composite : composites) {
            composite->Draw(dc, 0);
        }
    }
    // Every target animates in one group that outlasts the run.
    void StartSequence() {
        // The fake clock is installed and set to zero before the sequence exists, so its times
        // start from 0.
        PDSetTickSource(&enginetest::ReadNow);
        enginetest::Now() = 0;
        PatBlt(base.dc, 0, 0, kWidth, kHeight, WHITENESS);
        PatBlt(background.dc, 0, 0, kWidth, kHeight, WHITENESS);
        DrawAll(&background.dc);
        // The sequence reads the page's bitmaps through a DC of its own.
        SelectObject(base.dc, base.old);
        // GDI lets a bitmap be selected into only one DC at a time. From here on base.dc and
        // background.dc no longer draw on these bitmaps, so all painting has to be done above.
        SelectObject(background.dc, background.old);
        sequence.reset(CPDAnimSequence::CPDAnimSequenceForPage(&fakePage));
        sequence->SetDocument(&recordDoc);
        sequence->SetObjectList(objects);
        sequence->SetPageBaseBitmap(base.bitmap);
        sequence->PutBackgroundBitmap(background.bitmap);
        auto* main = new CPDAnimEffectSequence(sequence.get());
        for (int i = 0; i < kTargets; ++i) {
            auto* effect = new CPDAnimEffect(main);
            effect->SetDocument(&recordDoc);
            effect->AttachDocument(&recordDoc);
            AnimEffectRecord r;
            r.target = keys[size_t(i)];
            r.index = WORD(i);
            // Only the first effect waits for a click; the other 19 start with it, so a single
            // step sets all 20 going.
            r.timing.trigger = i == 0 ? kAnimTriggerOnClick : kAnimTriggerWithPrevious;
            r.timing.duration = 100000000;
            r.effectType = 60;
            r.nodeCount = 1;
            effect->SetTiming(r);
            auto* node = new CPDAnimBehaviorNode(effect);
            AnimNodeRecord nr;
            nr.timing.duration = 100000000;
            nr.kind = kAnimBehaviorMotion;
            node->SetTiming(nr);
            node->SetBehavior(new TickBenchBehavior());
            effect->AddBehaviorNode(node);
            main->AddEffect(effect);
        }
        main->SetEffectCount(kTargets);
        sequence->SetMainSequence(main);
        sequence->LinkToPage(false);
        sequence->Reset();
        // Plays the part of the click that the first effect waits for; it comes last, when the
        // effects are linked and reset.
        sequence->NextStep(&rect);
    }

    // Declaration order matters: doc takes the address of app, so app must be built first and
    // destroyed after it.
    CDvApp app;
    CPDDocument doc{&app};
    CPDPage* page = nullptr;
    FakeRecordDocument recordDoc;
    enginetest::FakeAnimPage fakePage;
    std::vector<std::unique_ptr<CPDCompositeObject>> composites;
    std::vector<CPDObject*> objects;
    std::vector<DWORD> keys;
    DibSurface base;
    DibSurface background;
    DibSurface window;
    RECT rect{0, 0, kWidth, kHeight};
    std::unique_ptr<CPDAnimSequence> sequence;
};

void BM_AnimTimerTick(benchmark::State& state) {
    TickSlide slide(int(state.range(0)));
    slide.StartSequence();
    for (auto _ : state) {
        enginetest::Now() += 30;
        slide.sequence->OnTimer(&slide.rect);
        // GDI may batch calls; flushing inside the loop charges their cost to the tick that made
        // them.
        GdiFlush();
    }
    state.counters["targets"] = slide.sequence->GetRunningTargetCount();

    // Without this, later code in the process would go on reading the stopped fake clock.
    PDSetTickSource(nullptr);
}
BENCHMARK(BM_AnimTimerTick)->Arg(300)->Arg(60)->Unit(benchmark::kMillisecond);

// Without a cache: the whole page drawn anew and copied whole to the window.
void BM_PlainFullRedraw(benchmark::State& state) {
    TickSlide slide(int(state.range(0)));
    DibSurface frame(kWidth, kHeight);
    for (auto _ : state) {
        PatBlt(frame.dc, 0, 0, kWidth, kHeight, WHITENESS);
        slide.DrawAll(&frame.dc);
        BitBlt(slide.window.dc, 0, 0, kWidth, kHeight, frame.dc, 0, 0, SRCCOPY);
        GdiFlush();
    }
}
BENCHMARK(BM_PlainFullRedraw)->Arg(300)->Arg(60)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so this file builds into a program of its own.
BENCHMARK_MAIN();
