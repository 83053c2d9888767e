// A page set up for build effects: its size in units of one pixel (or mapped onto a smaller
// screen), a background, the buffers a show composes frames in and a screen they are shown
// on; composites of filled rectangles with or without build settings; every frame operation
// recorded with the clock and the watched composite's placement at that moment, and handed
// to a probe; a clock that advances on every reading and a seeded generator, so that effects
// run at once and repeat.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "../../document/page.h"
#include "../../objects/composite_object.h"
#include "../../objects/effect_formats.h"
#include "../../objects/tests/composite_settings.h"
#include "../../objects/tests/drawing_surface.h"
#include "../../objects/anim_clock.h"
#include "../build_effect.h"

// What a frame operation saw: the operation, rectangle and flags as given, and the watched
// composite's placement position and first child's entry position and size.
struct BuildFrame {
    int operation = 0;
    RECT rect = {};
    int flags = 0;
    POINTS placement = {};
    POINTS child = {};
    POINTS childSize = {};
    // The buffer's mapping mode while the frame was taken.
    int mapMode = 0;
    // The effect clock's last reading.
    DWORD clock = 0;
};

// The composite's stored state that a motion build must leave as it found it.
struct PlacementState {
    BYTE count = 0;
    SHORT x = 0, y = 0, w = 0, h = 0;
    std::vector<POINTS> positions;
    std::vector<POINTS> sizes;

    bool operator==(const PlacementState& o) const {
        auto same = [](const std::vector<POINTS>& a, const std::vector<POINTS>& b) {
            if (a.size() != b.size()) {
                return false;
            }
            for (size_t i = 0; i < a.size(); ++i) {
                if (a[i].x != b[i].x || a[i].y != b[i].y) {
                    return false;
                }
            }
            return true;
        };
        return count == o.count && x == o.x && y == o.y && w == o.w && h == o.h && same(positions, o.positions) &&
               same(sizes, o.sizes);
    }
};

inline PlacementState TakePlacementState(const CPDCompositeObject* composite) {
    PlacementState s;
    const CPDCompositePlacement* p = composite->GetPlacement();
    s.count = p->storedChildCount;
    s.x = p->x;
    s.y = p->y;
    s.w = p->width;
    s.h = p->height;
    for (WORD i = 0; i < composite->GetChildCount(); ++i) {
        const CPDCompositeChild* child = composite->GetChildAt(i);
        s.positions.push_back({child->x, child->y});
        auto* shape = dynamic_cast<CPDShape*>(child->object);
        s.sizes.push_back(shape ? *shape->GetSize() : POINTS{});
    }
    return s;
}

inline std::ostream& operator<<(std::ostream& out, const PlacementState& s) {
    out << "count " << int(s.count) << " at " << s.x << "," << s.y << " size " << s.w << "x" << s.h;
    for (size_t i = 0; i < s.positions.size(); ++i) {
        out << " [" << s.positions[i].x << "," << s.positions[i].y << " " << s.sizes[i].x << "x" << s.sizes[i].y
            << "]";
    }
    return out;
}

class BuildFixture : public ::testing::Test, public ShapePage {
public:
    static std::vector<BuildFrame>& Frames() {
        static std::vector<BuildFrame> frames;
        return frames;
    }
    static CPDCompositeObject*& Watched() {
        static CPDCompositeObject* watched = nullptr;
        return watched;
    }
    // Called with each frame as it is recorded, while the buffer holds that frame.
    static std::function<void(const BuildFrame&)>& Probe() {
        static std::function<void(const BuildFrame&)> probe;
        return probe;
    }
    // The fixture's generator, to put back after another.
    static int SeededRandom() {
        Seed() = Seed() * 1103515245u + 12345u;
        return int((Seed() >> 16) & 0x7FFF);
    }

    // The frame operations of one kind.
    static std::vector<BuildFrame> FramesOf(int operation) {
        std::vector<BuildFrame> out;
        for (const BuildFrame& f : Frames()) {
            if (f.operation == operation) {
                out.push_back(f);
            }
        }
        return out;
    }
    // Frames that end the build (flags 6, 22 or 30).
    static int FinishCount() {
        int n = 0;
        for (const BuildFrame& f : Frames()) {
            const int end = CPDPage::kRenderSnapshot | CPDPage::kRenderCommit;
            n += f.operation != kPDFrameBlit && (f.flags & end) == end;
        }
        return n;
    }
    // Clock readings taken since SetUp.
    static DWORD ClockReadings() { return Clock(); }

protected:
    void SetUp() override {
        Frames().clear();
        Watched() = nullptr;
        Probe() = nullptr;
        Clock() = 0;
        Seed() = 1;
        PDSetEffectClock(&BuildFixture::NextTick);
        PDSetEffectRandom(&BuildFixture::SeededRandom);
        PDSetPageFrameObserver(&BuildFixture::Record);
    }
    void TearDown() override {
        PDSetPageFrameObserver(nullptr);
        PDSetEffectClock(nullptr);
        PDSetEffectRandom(nullptr);
        PDSetTextBuildOps({});
        Watched() = nullptr;
        Probe() = nullptr;
        if (m_buffers) {
            m_page->DeleteRenderDCs();
        }
        delete m_screen;
        if (m_sink) {
            SelectObject(m_sink, m_sinkOld);
            DeleteObject(m_sinkBitmap);
            DeleteDC(m_sink);
        }
    }

    // The context frames are drawn into: the page's buffer, or a one-pixel stand-in.
    HDC* Buffer() { return m_sink ? &m_sink : m_page->GetRenderDC(); }

    // The page's size, a white background and its buffers, the screen the size of the page.
    // Without buffers the frames are only recorded (large update rectangles cost time).
    void SetUpPage(int width, int height, bool buffers = true) {
        m_page->SetSize(width, height);
        if (!buffers) {
            m_sink = CreateCompatibleDC(nullptr);
            m_sinkBitmap = CreateCompatibleBitmap(m_sink, 1, 1);
            m_sinkOld = SelectObject(m_sink, m_sinkBitmap);
            return;
        }
        SetUpScaledPage(width, height, width, height, RGB(255, 255, 255));
    }

    // The page's size in units shown on a screen of the given pixels, the buffer mapping the
    // one onto the other (in device units when they are the same), with a background of the
    // colour.
    void SetUpScaledPage(int width, int height, int screenWidth, int screenHeight, COLORREF background) {
        m_page->SetSize(width, height);
        m_screen = new DrawingSurface(screenWidth, screenHeight);
        ASSERT_TRUE(m_page->CreateRenderDCs(m_screen->Dc()));
        m_buffers = true;
        m_background = background;
        ResetPage();
    }

    // The page before the build again: the background in the buffer and on the screen, no
    // frames, the clock and generator restarted.
    void ResetPage() {
        const int width = m_screen->Width();
        const int height = m_screen->Height();
        HBITMAP background = CreateCompatibleBitmap(m_screen->Handle(), width, height);
        HDC dc = CreateCompatibleDC(m_screen->Handle());
        HGDIOBJ old = SelectObject(dc, background);
        FillWith(dc, width, height, m_background);
        SelectObject(dc, old);
        DeleteDC(dc);
        m_page->SetBackgroundBitmap(background);
        m_page->SelectDrawBitmap();
        ASSERT_NE(m_page->GetDrawBitmap(), nullptr);
        if (width != m_page->GetWidth() || height != m_page->GetHeight()) {
            HDC buffer = *m_page->GetRenderDC();
            SetMapMode(buffer, MM_ANISOTROPIC);
            SetWindowExtEx(buffer, m_page->GetWidth(), m_page->GetHeight(), nullptr);
            SetViewportExtEx(buffer, width, height, nullptr);
        }
        FillWith(m_screen->Handle(), width, height, m_background);
        m_page->SetTargetDC(m_screen->Handle());
        Frames().clear();
        Clock() = 0;
        Seed() = 1;
    }

    // A composite whose placement and display rectangle are the given rectangle, holding one
    // blue rectangle (filled and outlined) per child rectangle; with build settings when an effect is given.
    CPDCompositeObject* AddComposite(const RECT& placement, const std::vector<RECT>& children, int effect = -1,
                                     const BYTE textBuild[4] = nullptr) {
        auto* composite = new CPDCompositeObject();
        CPDCompositePlacement p;
        p.x = SHORT(placement.left);
        p.y = SHORT(placement.top);
        p.width = SHORT(placement.right - placement.left);
        p.height = SHORT(placement.bottom - placement.top);
        p.displayLeft = p.x;
        p.displayTop = p.y;
        p.displayRight = SHORT(placement.right);
        p.displayBottom = SHORT(placement.bottom);
        p.storedChildCount = BYTE(children.size());
        if (effect >= 0) {
            PDBuildRecord build;
            build.entryEffect = WORD(effect);
            for (int i = 0; textBuild && i < 4; ++i) {
                build.textBuild[i] = textBuild[i];
            }
            LinkCompositeSettings(p, m_doc, *m_page, &build, nullptr);
        }
        composite->SetPlacement(p);
        for (const RECT& r : children) {
            CPDPlainAutoShape* shape = AddAutoShape(
                1, DWORD(WORD(r.right - r.left)) | (DWORD(WORD(r.bottom - r.top)) << 16), BlueFill(), BlueLine());
            CPDCompositeChild child{SHORT(r.left), SHORT(r.top), shape, shape->GetKey()};
            composite->AddChild(&child);
        }
        Add(composite);
        return composite;
    }

    // Gives the composite's only child a text body.
    void GiveText(CPDCompositeObject* composite) {
        auto* shape = dynamic_cast<CPDShape*>(composite->GetChildAt(0)->object);
        shape->SetTextKey(Add(new CPDTextBody()));
        shape->GetTextBody(m_page);
    }

    DWORD BlueLine() {
        if (m_blueLine == kPDShapeNoKey) {
            m_blueLine = AddLine(1, 1, 0, 0, 255);
        }
        return m_blueLine;
    }
    DWORD BlueFill() {
        if (m_blue == kPDShapeNoKey) {
            m_blue = AddSolidFill(0, 0, 255);
        }
        return m_blue;
    }

    static void FillWith(HDC dc, int width, int height, COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT all = {0, 0, width, height};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
    }

    DrawingSurface* m_screen = nullptr;
    bool m_buffers = false;
    COLORREF m_background = RGB(255, 255, 255);
    HDC m_sink = nullptr;
    HBITMAP m_sinkBitmap = nullptr;
    HGDIOBJ m_sinkOld = nullptr;
    DWORD m_blue = kPDShapeNoKey;
    DWORD m_blueLine = kPDShapeNoKey;

private:
    static DWORD& Clock() {
        static DWORD now = 0;
        return now;
    }
    static unsigned& Seed() {
        static unsigned seed = 1;
        return seed;
    }
    // Every reading is one millisecond later, so every busy wait ends at once.
    static DWORD NextTick() { return ++Clock(); }
    static void Record(CPDPage* page, int operation, const RECT& rect, int flags) {
        BuildFrame f;
        f.mapMode = page && *page->GetRenderDC() ? GetMapMode(*page->GetRenderDC()) : 0;
        f.operation = operation;
        f.rect = rect;
        f.flags = flags;
        f.clock = Clock();
        if (CPDCompositeObject* c = Watched()) {
            f.placement = {c->GetPlacement()->x, c->GetPlacement()->y};
            if (const CPDCompositeChild* child = c->GetChildAt(0)) {
                f.child = {child->x, child->y};
                if (auto* shape = dynamic_cast<CPDShape*>(child->object)) {
                    f.childSize = *shape->GetSize();
                }
            }
        }
        Frames().push_back(f);
        if (Probe()) {
            Probe()(Frames().back());
        }
    }
};
