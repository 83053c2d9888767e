// An animated page played as a meeting client plays it: the host opens a document file
// whose page carries an animation sequence, and the viewer's page view paints it, takes the
// step key and runs the animation on its timer; the frames are read back from the window.
#include <gtest/gtest.h>

#include <arm_quiet_controller.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../anim/anim_basic_behaviors.h"
#include "../anim/anim_attributes.h"
#include "../anim/anim_effect.h"
#include "../anim/anim_filter.h"
#include "../anim/anim_property.h"
#include "../anim/anim_set_command.h"
#include "../anim/anim_effect_sequence.h"
#include "../anim/anim_motion.h"
#include "../anim/anim_node.h"
#include "../anim/anim_objects.h"
#include "../anim/anim_sequence.h"
#include "../document/document.h"
#include "../document/page.h"
#include "../document/page_animation.h"
#include "../model/page_header.h"
#include "../objects/anim_clock.h"
#include "../objects/composite_object.h"
#include "../objects/fill_format.h"
#include "../objects/page_resources.h"
#include "../objects/quick_start.h"
#include "../objects/shape_objects.h"
#include "../objects/value_set.h"
#include "../model/module_globals.h"
#include "../model/privileges.h"
#include "../share/client_info.h"
#include "../share/pdu.h"
#include "../share/remote_view.h"
#include "animated_page_host.h"
#include "box_composite.h"
#include "share_blocks.h"
#include "headless_driver.h"
#include "host_services.h"
#include "page_view.h"
#include "viewer_host_fixture.h"

namespace {

constexpr COLORREF kPlayRed = RGB(255, 0, 0);
constexpr COLORREF kPlayBlue = RGB(0, 0, 255);
// The moving box, in page units: it starts at (600, 600) and moves by a tenth of the
// page's width.
constexpr SHORT kPlayBoxX = 600;
constexpr SHORT kPlayBoxY = 600;
constexpr SHORT kPlayBoxSize = 1200;
constexpr LONG kPlayMotionBy = 1000;
constexpr LONG kPlayPageWidth = 12240;
// The background box, out of the red box's way.
constexpr SHORT kPlayBlueX = 3200;
constexpr SHORT kPlayBlueY = 2400;
// The box that a click scales to twice its size about its centre.
constexpr COLORREF kPlayGreen = RGB(0, 160, 0);
constexpr SHORT kPlayGreenX = 2400;
constexpr SHORT kPlayGreenY = 2100;
constexpr SHORT kPlayGreenSize = 600;
constexpr WORD kPlayEmphasisType = 60;
constexpr WORD kPlayEntranceType = 22;
constexpr WORD kPlayWipeType = 18;
constexpr WORD kPlayWipeFromLeft = 23;
// The background box under them both.
constexpr SHORT kPlayBaseX = 600;
constexpr SHORT kPlayBaseY = 2400;

using pd_host_tests::g_animNow;
using pd_host_tests::g_animSteps;

// One click effect of a sequence: a motion by kPlayMotionBy across, or a scale to twice the
// size about the centre.
enum class PlayKind { Motion, Scale, FillColour, Wipe };

struct PlayEffect {
    DWORD target;
    PlayKind kind;
    // The filter of a wipe-like entrance: type and subtype.
    WORD filterType = 18;
    WORD filterSubtype = 23;
};

void PlayAddEffect(CPDDocument& doc, CPDAnimEffectSequence* main, const PlayEffect& what);

// A sequence whose main sequence plays the effects one click each, in one second each.
CPDAnimSequence* PlayMakeSequence(CPDDocument& doc, const std::vector<PlayEffect>& effects) {
    auto* sequence = new CPDAnimSequence();
    sequence->SetDocument(&doc);
    auto* main = new CPDAnimEffectSequence(sequence);
    main->SetDocument(&doc);
    for (const PlayEffect& what : effects) {
        PlayAddEffect(doc, main, what);
    }
    main->SetEffectCount(static_cast<WORD>(effects.size()));
    sequence->SetMainSequence(main);
    return sequence;
}

// A sequence whose main sequence moves the target across on a click, in one second.
CPDAnimSequence* PlayMakeSequence(CPDDocument& doc, DWORD target) {
    return PlayMakeSequence(doc, {{target, PlayKind::Motion}});
}

void PlayAddEffect(CPDDocument& doc, CPDAnimEffectSequence* main, const PlayEffect& what) {
    const DWORD target = what.target;
    auto* effect = new CPDAnimEffect(main);
    effect->SetDocument(&doc);
    AnimEffectRecord record;
    record.target = target;
    record.timing.trigger = kAnimTriggerOnClick;
    record.timing.duration = 1000;
    // A motion of its own (type 0), or an emphasis (past the entrance types): the box shows
    // before it moves, grows or changes colour. The wipe is an entrance: hidden before it.
    record.effectType = what.kind == PlayKind::Motion ? 0 : what.kind == PlayKind::Wipe ? kPlayEntranceType
                                                                                         : kPlayEmphasisType;
    record.nodeCount = what.kind == PlayKind::Wipe ? 2 : 1;
    effect->SetTiming(record);
    if (what.kind == PlayKind::Wipe) {
        pd_host_tests::AddShowNode(effect, doc);
    }
    auto* node = new CPDAnimBehaviorNode(effect);
    node->SetDocument(&doc);
    AnimNodeRecord nodeRecord;
    const WORD type = what.kind == PlayKind::Scale        ? kPDTypeAnimScale
                      : what.kind == PlayKind::FillColour ? kPDTypeAnimProperty
                      : what.kind == PlayKind::Wipe       ? kPDTypeAnimFilter
                                                          : kPDTypeAnimMotion;
    nodeRecord.kind = static_cast<BYTE>(type - kAnimBehaviorTypeBase);
    nodeRecord.timing.duration = 1000;
    node->SetTiming(nodeRecord);
    if (what.kind == PlayKind::FillColour) {
        auto* property = new CPDAnimProperty();
        property->SetDocument(&doc);
        PDAnimPropertyValues colour;
        colour.attribute = kAttrFillColor;
        colour.from = AnimValue::Color(255, 0, 0);
        colour.to = AnimValue::Color(0, 0, 255);
        property->SetValues(colour);
        node->SetBehavior(property);
    } else if (what.kind == PlayKind::Wipe) {
        auto* filter = new CPDAnimFilter();
        filter->SetDocument(&doc);
        // A wipe revealing from the left.
        filter->SetValues(PDAnimFilterValues{what.filterType, what.filterSubtype, 1});
        node->SetBehavior(filter);
    } else if (what.kind == PlayKind::Scale) {
        auto* scale = new CPDAnimScale();
        scale->SetDocument(&doc);
        PDAnimScaleValues by;
        // Ten thousandths: twice the size.
        by.byX = 20000;
        by.byY = 20000;
        scale->SetValues(by);
        node->SetBehavior(scale);
    } else {
        auto* motion = new CPDAnimMotion();
        motion->SetDocument(&doc);
        PDAnimMotionValues by;
        // Ten thousandths of the page's width.
        by.byX = kPlayMotionBy * 10000 / kPlayPageWidth;
        motion->SetValues(by);
        node->SetBehavior(motion);
    }
    effect->AddBehaviorNode(node);
    main->AddEffect(effect);
}

struct StepPresenterSession;

class ViewerAnimation : public pd_host_tests::AnimatedPageHost {
protected:
    // The application presents in a sharing session of its own, its own node the presenter's.
    void Present(StepPresenterSession& session);
    // The animated file opened shared (a local document's pages would go to nobody) and
    // presented: its path and the presenter's document.
    void PresentAnimatedFile(StepPresenterSession& session, std::string& path, CPDDocument*& presenter);
    // The presenter's file opened again as `name` by an attendee whose meeting host is the
    // meeting's host node; page 0 shows with the box at its start.
    void OpenAttendeeCopy(const std::string& path, const char* name, CPDDocument* presenter, CDvRemoteView& sharing,
                          CPDDocument*& attendee);

    // A document file of two pages, named `name`: `fill` puts the first page's objects and
    // gives its animation sequence. A presentation's file is tagged so.
    template <typename Fill>
    std::string SavePlayFile(const char* name, Fill fill, bool presentation = false) {
        const std::string path = m_folder + "/" + name;
        CPDDocument document(m_app);
        if (presentation) {
            // As a converted presentation: its page keys step through the builds.
            document.SetFileTag("ppt");
        }
        for (int index = 0; index < 2; ++index) {
            CPDPage* page = document.NewPage();
            page->SetSize(kPlayPageWidth, 9180);
            if (index == 0) {
                CPDAnimSequence* sequence = fill(document, *page);
                EXPECT_NE(page->AddObject(sequence, kPDKindAnimation, false), 0);
                page->LinkAnimationSequence();
                page->GetHeader()->m_flags |= kPDPageAnimated;
            }
            document.SaveWorkingPage();
        }
        EXPECT_TRUE(document.SaveFile(path.c_str(), 0));
        return path;
    }

    // A document file of two pages; the first carries a blue background box, what `under`
    // adds, and a red box that a click moves.
    std::string SaveAnimatedFile(bool presentation = false,
                                 const std::function<void(CPDDocument&, CPDPage&)>& under = nullptr,
                                 const char* name = "moves.kvf") {
        return SavePlayFile(
            name,
            [&](CPDDocument& document, CPDPage& page) {
                // The background object (placement kind 2) is the base the animation draws on.
                HostAddBoxComposite(document, page, kPlayBlueX, kPlayBlueY, 600, kPlayBlue, 2);
                if (under) {
                    under(document, page);
                }
                CPDCompositeObject* box =
                    HostAddBoxComposite(document, page, kPlayBoxX, kPlayBoxY, kPlayBoxSize, kPlayRed, 0);
                return PlayMakeSequence(document, box->GetKey());
            },
            presentation);
    }

    // A document file of one page holding a background box when asked, the red box that a
    // click moves and the green box that a second click scales to twice its size.
    std::string SaveTwoEffectFile(bool withBackground) {
        return SavePlayFile("plays.kvf", [&](CPDDocument& document, CPDPage& page) {
            if (withBackground) {
                HostAddBoxComposite(document, page, kPlayBaseX, kPlayBaseY, 600, kPlayBlue, 2);
            }
            CPDCompositeObject* red =
                HostAddBoxComposite(document, page, kPlayBoxX, kPlayBoxY, kPlayBoxSize, kPlayRed, 0);
            CPDCompositeObject* green =
                HostAddBoxComposite(document, page, kPlayGreenX, kPlayGreenY, kPlayGreenSize, kPlayGreen, 0);
            return PlayMakeSequence(document,
                                    {{red->GetKey(), PlayKind::Motion}, {green->GetKey(), PlayKind::Scale}});
        });
    }

    // A document file whose first page holds the red box with the given click effects on it.
    std::string SaveBoxFile(const std::vector<PlayKind>& kinds, WORD filterType = kPlayWipeType,
                            WORD filterSubtype = kPlayWipeFromLeft) {
        return SavePlayFile("box.kvf", [&](CPDDocument& document, CPDPage& page) {
            CPDCompositeObject* red =
                HostAddBoxComposite(document, page, kPlayBoxX, kPlayBoxY, kPlayBoxSize, kPlayRed, 0);
            std::vector<PlayEffect> effects;
            for (PlayKind kind : kinds) effects.push_back({red->GetKey(), kind, filterType, filterSubtype});
            return PlayMakeSequence(document, effects);
        });
    }

    // A document file whose first page holds the blue box and the red box; a click on the
    // blue box (its trigger) moves the red one through an interactive sequence.
    std::string SaveTriggerFile() {
        return SavePlayFile("trigger.kvf", [](CPDDocument& document, CPDPage& page) {
            CPDCompositeObject* blue =
                HostAddBoxComposite(document, page, kPlayBaseX, kPlayBaseY, 600, kPlayBlue, 0);
            CPDCompositeObject* red =
                HostAddBoxComposite(document, page, kPlayBoxX, kPlayBoxY, kPlayBoxSize, kPlayRed, 0);
            auto* sequence = new CPDAnimSequence();
            sequence->SetDocument(&document);
            auto* interactive = new CPDAnimEffectSequence(sequence);
            interactive->SetDocument(&document);
            PlayAddEffect(document, interactive, {red->GetKey(), PlayKind::Motion});
            AnimEffectRecord record = interactive->GetEffect(0)->GetTiming();
            record.timing.trigger = kAnimTriggerOnShapeClick;
            record.timing.triggerShape = static_cast<LONG>(blue->GetKey());
            interactive->GetEffect(0)->SetTiming(record);
            interactive->SetEffectCount(1);
            sequence->AddInteractiveSequence(interactive);
            return sequence;
        });
    }

    CPDPage* OpenAnimatedFile() { return OpenFile(SaveAnimatedFile()); }
    // The presenter's file opened again as `name`: another participant's copy of the
    // document (its own id in this one process), active.
    void OpenCopy(const std::string& path, const char* name, CPDDocument* presenter, CPDDocument*& copy) {
        const std::string other = m_folder + "/" + name;
        ASSERT_TRUE(CopyFileA(path.c_str(), other.c_str(), FALSE));
        ASSERT_NE(OpenFile(other), nullptr);
        copy = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
        ASSERT_NE(copy, presenter);
    }
    // One click, then the timer's ticks to a little past the effect's one second.
    void PlayClick() {
        Click();
        TicksTo(g_animNow + 1200);
    }
    // One click, then a tick as the effect starts and one half way through its second; the
    // clock's reading at the click.
    DWORD PlayHalfWay() {
        Click();
        const DWORD from = g_animNow;
        Tick(from + 30);
        Tick(from + 500);
        return from;
    }
    // Every fourth pixel of the client area, as last painted.
    std::vector<COLORREF> Grid() {
        RECT client = {};
        GetClientRect(m_view->m_hWnd, &client);
        std::vector<COLORREF> grid;
        for (int y = 0; y < client.bottom; y += 4) {
            for (int x = 0; x < client.right; x += 4) {
                grid.push_back(Pixel(x, y));
            }
        }
        return grid;
    }
};

TEST_F(ViewerAnimation, AnOpenedPagePlaysItsClickEffectOnTheViewsKeyAndTimer) {
    CPDPage* page = OpenAnimatedFile();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetPageNumber(), 0);
    CPDAnimSequence* sequence = page->GetAnimationSequence();
    ASSERT_NE(sequence, nullptr);

    // Painted, the page hands its bitmaps to the animation and its timer runs on the view.
    Paint();
    EXPECT_NE(page->GetAnimationBitmap(), nullptr);
    EXPECT_EQ(sequence->GetPageBaseBitmap(), page->GetAnimationBitmap());
    EXPECT_NE(sequence->GetBackgroundBitmap(), nullptr);
    EXPECT_EQ(sequence->GetTimerId(), kAnimTimerId);
    const LONG inside = kPlayBoxSize / 4;
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_EQ(At(kPlayBoxX + kPlayBoxSize + kPlayMotionBy - inside, kPlayBoxY + inside), 0xFFFFFFu);
    EXPECT_EQ(At(kPlayBlueX + 300, kPlayBlueY + 300), kPlayBlue);

    // The step key starts the effect and is announced; the ticks move the box.
    Click();
    ASSERT_FALSE(g_animSteps.empty());
    EXPECT_EQ(g_animSteps[0].kind, kAnimStepNext);
    EXPECT_TRUE(g_animSteps[0].withState);
    Tick(100030);
    Tick(100530);
    // Half way the box stands half its way across: its left edge has left the start.
    EXPECT_EQ(At(kPlayBoxX + inside / 2, kPlayBoxY + inside), 0xFFFFFFu);
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy / 2 + inside, kPlayBoxY + inside), kPlayRed);
    TicksTo(101200);
    // At the end it stands its whole way further on, and its start is bare.
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), 0xFFFFFFu);
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_EQ(At(kPlayBoxX + kPlayBoxSize + kPlayMotionBy - inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_EQ(At(kPlayBlueX + 300, kPlayBlueY + 300), kPlayBlue);

    // With nothing left on the first of two pages the next key asks for the next page.
    g_animSteps.clear();
    Click();
    ASSERT_GE(g_animSteps.size(), 2u);
    EXPECT_EQ(g_animSteps[0].kind, kAnimStepNext);
    EXPECT_EQ(g_animSteps[1].kind, kAnimStepNextPage);
    EXPECT_EQ(g_animSteps[1].value, 1);
    EXPECT_EQ(sequence->GetTimerId(), 0u);
}

// The picture under the animation is made for the view's client size; one of another size
// (made before a resize) is made again.
TEST_F(ViewerAnimation, TheAnimationBitmapFollowsTheClientSize) {
    CPDPage* page = OpenAnimatedFile();
    ASSERT_NE(page, nullptr);
    page->SetAnimationBitmap(CreateBitmap(10, 10, 1, 32, nullptr));
    Paint();
    RECT client = {};
    GetClientRect(m_view->m_hWnd, &client);
    BITMAP info = {};
    ASSERT_NE(page->GetAnimationBitmap(), nullptr);
    ASSERT_TRUE(GetObjectA(page->GetAnimationBitmap(), sizeof info, &info));
    EXPECT_EQ(info.bmWidth, client.right);
    EXPECT_EQ(info.bmHeight, client.bottom);
    // The page's background box is in it, at its place in the view.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, page->GetAnimationBitmap());
    const POINT blue = ToDevice(kPlayBlueX + 300, kPlayBlueY + 300);
    const POINT red = ToDevice(kPlayBoxX + kPlayBoxSize / 2, kPlayBoxY + kPlayBoxSize / 2);
    EXPECT_EQ(GetPixel(dc, blue.x, blue.y) & 0xFFFFFF, kPlayBlue);
    EXPECT_EQ(GetPixel(dc, red.x, red.y) & 0xFFFFFF, 0xFFFFFFu);
    SelectObject(dc, old);
    DeleteDC(dc);
}

// After the effects have played to their ends, a repaint of the window shows the page as the
// last frames left it: the moved box where it stopped, the scaled box grown about its centre,
// and nothing where the moved box started.
class ViewerAnimationRepaint : public ViewerAnimation, public ::testing::WithParamInterface<bool> {};

TEST_P(ViewerAnimationRepaint, ARepaintAfterPlayedEffectsShowsWhereTheyEnded) {
    const bool withBackground = GetParam();
    {
        CPDPage* page = OpenFile(SaveTwoEffectFile(withBackground));
        ASSERT_NE(page, nullptr);
        Paint();
        RECT client = {};
        GetClientRect(m_view->m_hWnd, &client);
        const POINT far = ToDevice(kPlayGreenX + kPlayGreenSize * 2, kPlayGreenY + kPlayGreenSize * 2);
        ASSERT_LT(far.x, client.right);
        ASSERT_LT(far.y, client.bottom);
        const LONG inside = kPlayBoxSize / 4;
        const LONG quarter = kPlayGreenSize / 4;
        ASSERT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);
        ASSERT_EQ(At(kPlayGreenX + quarter, kPlayGreenY + quarter), kPlayGreen);
        ASSERT_EQ(At(kPlayGreenX - quarter, kPlayGreenY + quarter), 0xFFFFFFu);

        PlayClick();
        PlayClick();
        const auto check = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), 0xFFFFFFu);
            EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
            EXPECT_EQ(At(kPlayBoxX + kPlayBoxSize + kPlayMotionBy - inside, kPlayBoxY + inside), kPlayRed);
            // Twice the size about the centre: half a box further out on every side.
            const LONG half = kPlayGreenSize / 2;
            const LONG edge = quarter / 2;
            EXPECT_EQ(At(kPlayGreenX - half + edge, kPlayGreenY - half + edge), kPlayGreen);
            EXPECT_EQ(At(kPlayGreenX + kPlayGreenSize + half - edge, kPlayGreenY + kPlayGreenSize + half - edge),
                      kPlayGreen);
            EXPECT_EQ(At(kPlayGreenX + kPlayGreenSize + half + quarter, kPlayGreenY + quarter), 0xFFFFFFu);
            EXPECT_EQ(At(kPlayGreenX - half - quarter, kPlayGreenY + quarter), 0xFFFFFFu);
            if (withBackground) {
                EXPECT_EQ(At(kPlayBaseX + 300, kPlayBaseY + 300), kPlayBlue);
            }
        };
        check("as the frames left it");
        const std::vector<COLORREF> played = Grid();
        Paint();
        check("repainted");
        EXPECT_EQ(Grid(), played);
        // A second repaint, from whatever the first one kept, shows the same.
        Paint();
        EXPECT_EQ(Grid(), played);
    }
}

// With a background object first, and with the animated box as the page's first object.
INSTANTIATE_TEST_SUITE_P(Pages, ViewerAnimationRepaint, ::testing::Bool());

// A property behaviour changes the box's fill from red to blue over its second: half way the
// fill is between the two, at the end blue, and a repaint keeps it blue.
TEST_F(ViewerAnimation, AFillColourPropertyTurnsTheBoxBlue) {
    CPDPage* page = OpenFile(SaveBoxFile({PlayKind::FillColour}));
    ASSERT_NE(page, nullptr);
    Paint();
    const LONG inside = kPlayBoxSize / 2;
    ASSERT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);
    const DWORD from = PlayHalfWay();
    const COLORREF half = At(kPlayBoxX + inside, kPlayBoxY + inside);
    EXPECT_GT(GetRValue(half), 60);
    EXPECT_LT(GetRValue(half), 200);
    EXPECT_GT(GetBValue(half), 60);
    EXPECT_LT(GetBValue(half), 200);
    TicksTo(from + 1200);
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayBlue);
    Paint();
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayBlue);
}

// A wipe entrance: the box is hidden until the click, half way only its left half shows, at
// the end all of it, and a repaint keeps it.
TEST_F(ViewerAnimation, AWipeEntranceRevealsTheBoxFromTheLeft) {
    CPDPage* page = OpenFile(SaveBoxFile({PlayKind::Wipe}));
    ASSERT_NE(page, nullptr);
    Paint();
    const LONG quarter = kPlayBoxSize / 4;
    const LONG middle = kPlayBoxY + kPlayBoxSize / 2;
    EXPECT_EQ(At(kPlayBoxX + quarter, middle), 0xFFFFFFu);
    const DWORD from = PlayHalfWay();
    EXPECT_EQ(At(kPlayBoxX + quarter, middle), kPlayRed);
    EXPECT_EQ(At(kPlayBoxX + 3 * quarter, middle), 0xFFFFFFu);
    TicksTo(from + 1200);
    EXPECT_EQ(At(kPlayBoxX + quarter, middle), kPlayRed);
    EXPECT_EQ(At(kPlayBoxX + 3 * quarter, middle), kPlayRed);
    Paint();
    EXPECT_EQ(At(kPlayBoxX + quarter, middle), kPlayRed);
    EXPECT_EQ(At(kPlayBoxX + 3 * quarter, middle), kPlayRed);
}

// A viewer that does not present plays the steps the presenter announces: the received next
// step starts the click effect on the page's timer without announcing anything back, and the
// received previous step takes the box back.
TEST_F(ViewerAnimation, AReceivedStepPlaysOnAViewerThatDoesNotPresent) {
    CPDPage* page = OpenAnimatedFile();
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    document->SetPresenter(false);
    Paint();
    const LONG inside = kPlayBoxSize / 4;
    ASSERT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);
    g_animSteps.clear();
    page->NotifyAnimationTarget(kAnimStepNext, nullptr, 0);
    const DWORD from = g_animNow;
    TicksTo(from + 1200);
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), 0xFFFFFFu);
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
    // Nothing is announced back.
    EXPECT_TRUE(g_animSteps.empty());
    page->NotifyAnimationTarget(kAnimStepPrevious, nullptr, 0);
    TicksTo(from + 1500);
    Paint();
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_EQ(At(kPlayBoxX + kPlayBoxSize + kPlayMotionBy - inside, kPlayBoxY + inside), 0xFFFFFFu);
}

// A click on a trigger shape starts its interactive sequence: the red box moves when the
// blue box is clicked, not on a click elsewhere on the page.
TEST_F(ViewerAnimation, AClickOnATriggerShapePlaysItsInteractiveSequence) {
    CPDPage* page = OpenFile(SaveTriggerFile());
    ASSERT_NE(page, nullptr);
    Paint();
    const LONG inside = kPlayBoxSize / 4;
    ASSERT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);
    ASSERT_EQ(At(kPlayBaseX + 300, kPlayBaseY + 300), kPlayBlue);
    const auto click = [&](LONG x, LONG y) {
        const POINT d = ToDevice(x, y);
        SendMessageA(m_view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(d.x, d.y)));
        SendMessageA(m_view->m_hWnd, WM_LBUTTONUP, 0, static_cast<LPARAM>(MAKELONG(d.x, d.y)));
    };
    // Elsewhere: nothing moves.
    click(4000, 3000);
    DWORD from = g_animNow;
    TicksTo(from + 600);
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);
    // On the trigger: the red box moves its whole way.
    click(kPlayBaseX + 300, kPlayBaseY + 300);
    from = g_animNow;
    TicksTo(from + 1200);
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), 0xFFFFFFu);
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_EQ(At(kPlayBaseX + 300, kPlayBaseY + 300), kPlayBlue);
}

// Masks of other entrance filters half way through: six blinds show the top half of each
// band; a one-spoke wheel (subtype 18) has swept from 12 o'clock clockwise to 6 o'clock, so the right half
// shows and the left does not. At the end the whole box shows.
TEST_F(ViewerAnimation, BlindsAndWheelEntrancesShowTheirHalfMasks) {
    struct Case {
        const char* what;
        WORD type, subtype;
        POINT shown, hidden;  // page units inside the box
    } cases[] = {
        {"blinds", 2, 5, {kPlayBoxX + 600, kPlayBoxY + 40}, {kPlayBoxX + 600, kPlayBoxY + 160}},
        {"wheel", 17, 18, {kPlayBoxX + 1000, kPlayBoxY + 600}, {kPlayBoxX + 200, kPlayBoxY + 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPDPage* page = OpenFile(SaveBoxFile({PlayKind::Wipe}, c.type, c.subtype));
        ASSERT_NE(page, nullptr);
        Paint();
        EXPECT_EQ(At(c.shown.x, c.shown.y), 0xFFFFFFu);
        const DWORD from = PlayHalfWay();
        EXPECT_EQ(At(c.shown.x, c.shown.y), kPlayRed);
        EXPECT_EQ(At(c.hidden.x, c.hidden.y), 0xFFFFFFu);
        TicksTo(from + 1200);
        EXPECT_EQ(At(c.shown.x, c.shown.y), kPlayRed);
        EXPECT_EQ(At(c.hidden.x, c.hidden.y), kPlayRed);
        m_app->CloseAllDocuments();
    }
}

// A participant who joins late gets the presenter's state record: applied to his page, the
// box stands where the presenter's click leaves it, without playing the motion; a record taken
// half way through the effect completes it.
class ViewerAnimationLate : public ViewerAnimation, public ::testing::WithParamInterface<bool> {};

TEST_P(ViewerAnimationLate, AReceivedStateRecordBringsALateViewerToThePresentersPlace) {
    const std::string path = SaveAnimatedFile();
    CPDPage* page = OpenFile(path);
    ASSERT_NE(page, nullptr);
    Paint();
    const LONG inside = kPlayBoxSize / 4;
    if (GetParam()) {
        PlayClick();
        ASSERT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
    } else {
        // Captured half way: the late viewer completes the running effect.
        PlayHalfWay();
    }
    CPDAnimSequence* played = page->GetAnimationSequence();
    ASSERT_NE(played, nullptr);
    CPDValueSet* captured = played->CaptureState();
    ASSERT_NE(captured, nullptr);
    std::unique_ptr<CPDValueSet> state(captured->Clone());

    // The late viewer: the same file as a document of its own, not presenting.
    const std::string copy = m_folder + "/late.kvf";
    ASSERT_TRUE(CopyFileA(path.c_str(), copy.c_str(), FALSE));
    CPDPage* late = OpenFile(copy);
    ASSERT_NE(late, nullptr);
    ASSERT_NE(late, page);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    document->SetPresenter(false);
    Paint();
    ASSERT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);
    late->NotifyAnimationTarget(kAnimStepApplied, state.get(), 0);
    Paint();
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), 0xFFFFFFu);
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_EQ(At(kPlayBoxX + kPlayBoxSize + kPlayMotionBy - inside, kPlayBoxY + inside), kPlayRed);
}

// Captured after the click's effect ended, and half way through it.
INSTANTIATE_TEST_SUITE_P(Captures, ViewerAnimationLate, ::testing::Bool());

std::vector<BYTE> StepParticipant(DWORD kind, DWORD node) {
    CPDClientInfo info;
    info.SetKind(kind);
    info.SetNode(node);
    CPDMemArchive ar;
    info.Write(ar);
    const BYTE* data = static_cast<const BYTE*>(ar.GetData());
    return std::vector<BYTE>(data, data + ar.GetLength());
}

// The viewer's sharing view in a session whose engine is `controller`, sending to
// destination 1.
void StepAttach(CDvRemoteView& sharing, HostSentKeeper& controller) {
    sharing.SetPlayback(true);
    ASSERT_TRUE(sharing.SetNodeController(&controller));
    sharing.SetPlayback(false);
    sharing.GetEnrollParams().defaultDestination = 1;
}

// The sharing view's session ended.
void StepDetach(CDvRemoteView& sharing) {
    sharing.SetPlayback(true);
    sharing.SetNodeController(nullptr);
    sharing.SetPlayback(false);
}

// The session ends with the test, also when an assertion ends it early.
struct StepSessionEnd {
    explicit StepSessionEnd(CDvRemoteView* view) : sharing(view) {}
    StepSessionEnd(const StepSessionEnd&) = delete;
    StepSessionEnd& operator=(const StepSessionEnd&) = delete;
    ~StepSessionEnd() { StepDetach(*sharing); }
    CDvRemoteView* sharing;
};

void StepJoin(CDvRemoteView& sharing, DWORD kind, DWORD node) {
    std::vector<BYTE> record = StepParticipant(kind, node);
    ArmParticipant added{0, record.data(), static_cast<uint32_t>(record.size())};
    sharing.OnParticipants(1, &added, 0, nullptr);
}

constexpr DWORD kStepMeetingHost = 0x30001;
constexpr DWORD kStepPresenterNode = 0x30002;
constexpr DWORD kStepNewcomer = 0x30009;

// The presenter's sharing view in a session of its own, ended with the test.
struct StepPresenterSession {
    HostSentKeeper controller;
    CDvRemoteView* sharing = nullptr;
    std::optional<StepSessionEnd> end;
};

void ViewerAnimation::Present(StepPresenterSession& session) {
    session.sharing = m_app->GetRemoteView();
    ASSERT_NE(session.sharing, nullptr);
    ASSERT_NO_FATAL_FAILURE(StepAttach(*session.sharing, session.controller));
    session.end.emplace(session.sharing);
    session.sharing->GetEnrollParams().ownNode = kStepPresenterNode;
    m_app->m_presenter = 1;
    Paint();
}

void ViewerAnimation::PresentAnimatedFile(StepPresenterSession& session, std::string& path,
                                          CPDDocument*& presenter) {
    path = SaveAnimatedFile();
    ASSERT_NE(OpenFile(path, true), nullptr);
    presenter = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(presenter, nullptr);
    ASSERT_NO_FATAL_FAILURE(Present(session));
}

void ViewerAnimation::OpenAttendeeCopy(const std::string& path, const char* name, CPDDocument* presenter,
                                       CDvRemoteView& sharing, CPDDocument*& attendee) {
    ASSERT_NO_FATAL_FAILURE(OpenCopy(path, name, presenter, attendee));
    attendee->SetPresenter(false);
    sharing.SetHostNode(kStepMeetingHost);
    Paint();
    const LONG inside = kPlayBoxSize / 4;
    ASSERT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);
}

// The object messages the session sent, in order, and where each went.
void StepSentObjects(const HostSentKeeper& controller, std::vector<std::unique_ptr<CPDObjectPdu>>& objects,
                     std::vector<uint32_t>& targets) {
    for (const HostSentKeeper::Sent& sent : controller.sent) {
        if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) != PD_PDU_OBJECT) {
            continue;
        }
        auto message = std::make_unique<CPDObjectPdu>();
        CPDMemArchive ar(const_cast<BYTE*>(sent.bytes.data()), static_cast<int>(sent.bytes.size()), false);
        ASSERT_TRUE(message->Read(ar));
        objects.push_back(std::move(message));
        targets.push_back(sent.target);
    }
}

// The meeting's host joins, then a newcomer: only what the sharing view sends the newcomer
// stays in `sent`.
void StepJoinLate(CDvRemoteView& sharing, HostSentKeeper& controller) {
    StepJoin(sharing, kPDClientHost, kStepMeetingHost);
    sharing.PumpOutgoing();
    controller.sent.clear();
    StepJoin(sharing, kPDClientAttendee, kStepNewcomer);
    sharing.PumpOutgoing();
}

// Where the presenter's effects stand reaches a participant who joins late. The presenter
// plays the click of page 0 and turns to page 1; when a newcomer joins, the sharing view
// hands it the document and its pages, then each page's state: for every participant as
// an object message to apply, for the meeting's host as a copy to keep. On the attendee's
// viewer the presenter's message for a page the attendee does not show waits, and brings the page to the presenter's place when the
// presenter turns to it; a step for the shown page plays at once. What the meeting's host
// node passes on is kept but not played.
TEST_F(ViewerAnimation, ALateJoinerGetsWhereThePresentersEffectsStand) {
    constexpr DWORD kMeetingHost = kStepMeetingHost;
    constexpr DWORD kPresenterNode = kStepPresenterNode;
    StepPresenterSession session;
    std::string path;
    CPDDocument* presenter = nullptr;
    ASSERT_NO_FATAL_FAILURE(PresentAnimatedFile(session, path, presenter));
    const DWORD presenterId = static_cast<DWORD>(presenter->GetDocumentId());
    CDvRemoteView* sharing = session.sharing;
    HostSentKeeper& controller = session.controller;
    PlayClick();
    ASSERT_NE(presenter->FindRemoteObject(0), nullptr);
    std::unique_ptr<CPDValueSet> state(presenter->FindRemoteObject(0)->Clone());
    // On to page 1, and on from there: the page steps are recorded.
    for (int i = 0; i < 2; ++i) {
        Click();
        pd::user::pumpMessages();
    }
    ASSERT_EQ(presenter->GetCurrentPageNumber(), 1);
    ASSERT_TRUE(sharing->SendDocument(presenterId));
    StepJoinLate(*sharing, controller);

    // Page 0's state, and page 1's empty one, each twice.
    std::vector<std::unique_ptr<CPDObjectPdu>> objects;
    std::vector<uint32_t> targets;
    ASSERT_NO_FATAL_FAILURE(StepSentObjects(controller, objects, targets));
    ASSERT_EQ(objects.size(), 4u);
    const struct {
        BYTE action;
        DWORD page, c;
        uint32_t target;
    } expected[] = {{0x85, 0, 1, 1}, {0x86, 0, 0, kMeetingHost}, {0x85, 1, 1, 1}, {0x86, 1, 0, kMeetingHost}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(objects[i]->m_action, expected[i].action);
        EXPECT_EQ(objects[i]->m_a, expected[i].page);
        EXPECT_EQ(objects[i]->m_b, presenterId);
        EXPECT_EQ(objects[i]->m_c, expected[i].c);
        EXPECT_EQ(targets[i], expected[i].target);
        ASSERT_NE(objects[i]->GetObject(), nullptr);
        EXPECT_EQ(objects[i]->GetObject()->GetPageNumber(), static_cast<int>(expected[i].page));
    }
    EXPECT_TRUE(objects[0]->GetObject()->IsEqual(state.get()));
    EXPECT_TRUE(objects[1]->GetObject()->IsEqual(state.get()));
    m_app->m_presenter = 0;
    StepDetach(*sharing);

    // The attendee: its copy of the document (its own id in this one process), page 0 shown.
    CPDDocument* attendee = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAttendeeCopy(path, "attendee.kvf", presenter, *sharing, attendee));
    const DWORD attendeeId = static_cast<DWORD>(attendee->GetDocumentId());
    const LONG inside = kPlayBoxSize / 4;
    const auto receive = [&](CPDPduHeader& message, DWORD sender) {
        std::vector<BYTE> block = MessageBlock(message);
        sharing->OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), sender);
    };
    const auto turn = [&](DWORD to) {
        CPDPagePdu message;
        message.m_action = 8;
        message.m_page = to | kDvPageNoAdvance;
        message.m_documentId = attendeeId;
        receive(message, kPresenterNode);
        Paint();
    };
    // What the meeting's host node passes on is kept, not played.
    objects[0]->m_b = attendeeId;
    receive(*objects[0], kMeetingHost);
    Paint();
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed) << "the host's message is not played";
    ASSERT_NE(attendee->FindRemoteObject(0), nullptr);
    EXPECT_TRUE(attendee->FindRemoteObject(0)->IsEqual(state.get()));

    turn(1);
    ASSERT_EQ(attendee->GetCurrentPageNumber(), 1);
    receive(*objects[0], kPresenterNode);
    turn(0);
    ASSERT_EQ(attendee->GetCurrentPageNumber(), 0);
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), 0xFFFFFFu);
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_TRUE(attendee->GetRemoteObjectKeys().empty());

    // The presenter's step back plays on the shown page: the box goes back.
    CPDObjectPdu back;
    back.SetValues(130, 0, attendeeId, 0, 0);
    back.SetObject(state.get());
    receive(back, kPresenterNode);
    const DWORD from = g_animNow;
    TicksTo(from + 1500);
    Paint();
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_EQ(At(kPlayBoxX + kPlayBoxSize + kPlayMotionBy - inside, kPlayBoxY + inside), 0xFFFFFFu);
}

// The presenter's effect on a page of a document the attendee does not show waits with that
// document; when the host switches the attendee to it, the page stands where the presenter
// left it.
TEST_F(ViewerAnimation, APresentersEffectOnADocumentNotShownIsThereWhenTheHostSwitchesToIt) {
    const std::string path = SaveAnimatedFile();
    CPDPage* page = OpenFile(path);
    ASSERT_NE(page, nullptr);
    auto* presenter = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(presenter, nullptr);
    Paint();
    PlayClick();
    CPDAnimSequence* played = page->GetAnimationSequence();
    ASSERT_NE(played, nullptr);
    CPDValueSet* captured = played->CaptureState();
    ASSERT_NE(captured, nullptr);
    std::unique_ptr<CPDValueSet> state(captured->Clone());

    CPDDocument* attendee = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCopy(path, "attendee.kvf", presenter, attendee));
    attendee->SetPresenter(false);
    const DWORD attendeeId = static_cast<DWORD>(attendee->GetDocumentId());
    CPDDocument* other = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCopy(path, "other.kvf", presenter, other));
    other->SetPresenter(false);
    CDvRemoteView* sharing = m_app->GetRemoteView();
    ASSERT_NE(sharing, nullptr);
    sharing->SetHostNode(kStepMeetingHost);
    CPDObjectPdu message;
    message.SetValues(0x85, 0, attendeeId, 1, 0);
    message.SetObject(state.get());
    std::vector<BYTE> block = MessageBlock(message);
    sharing->OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kStepPresenterNode);
    ASSERT_NE(attendee->FindRemoteObject(0), nullptr);

    m_mod->GetApp().SwitchDocument(attendeeId, 0);
    ASSERT_EQ(m_app->GetActiveDocument(), attendee);
    Paint();
    const LONG inside = kPlayBoxSize / 4;
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), 0xFFFFFFu);
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
}

// A participant who joins while the presenter's effect is half way gets where it stands now:
// the record sent for the shown page names the running effect and the 500 ms it has played,
// and the attendee who applies it sees the effect finished, not the box at its start.
TEST_F(ViewerAnimation, ALateJoinerWhileAnEffectRunsGetsItFinished) {
    constexpr DWORD kPresenterNode = kStepPresenterNode;
    StepPresenterSession session;
    std::string path;
    CPDDocument* presenter = nullptr;
    ASSERT_NO_FATAL_FAILURE(PresentAnimatedFile(session, path, presenter));
    const DWORD presenterId = static_cast<DWORD>(presenter->GetDocumentId());
    CDvRemoteView* sharing = session.sharing;
    HostSentKeeper& controller = session.controller;
    // To the last page, a step on, and back to the first: the presenter's page steps are kept.
    for (WPARAM key : {VK_END, VK_RIGHT, VK_HOME}) {
        SendMessageA(m_view->m_hWnd, WM_KEYDOWN, key, 0);
        pd::user::pumpMessages();
        Paint();
    }
    ASSERT_EQ(presenter->GetCurrentPageNumber(), 0);
    PlayHalfWay();
    ASSERT_TRUE(sharing->SendDocument(presenterId));
    StepJoinLate(*sharing, controller);

    std::vector<std::unique_ptr<CPDObjectPdu>> objects;
    std::vector<uint32_t> targets;
    ASSERT_NO_FATAL_FAILURE(StepSentObjects(controller, objects, targets));
    std::unique_ptr<CPDObjectPdu> applied;
    for (std::unique_ptr<CPDObjectPdu>& message : objects) {
        if (message->m_action == 0x85 && message->m_a == 0) {
            applied = std::move(message);
        }
    }
    ASSERT_NE(applied, nullptr);
    const CPDValueSet* state = applied->GetObject();
    ASSERT_NE(state, nullptr);
    // The main sequence (index 0): its running effect 0, 500 ms since the click.
    ASSERT_EQ(state->GetItemCount(), 1);
    const CPDValueItem* item = state->GetFirstItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->m_id, 0);
    EXPECT_EQ(item->m_first, 0u);
    EXPECT_EQ(item->m_second, 500u);
    ASSERT_EQ(state->GetEntryCount(), 1);
    const CPDValueSetEntry* entry = state->GetSecondItem(0);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_firstId, 0);
    EXPECT_EQ(entry->m_secondId, 0);
    EXPECT_EQ(entry->m_kind, 0);
    EXPECT_EQ(entry->m_value, 500u);
    m_app->m_presenter = 0;
    StepDetach(*sharing);

    // The attendee shows page 0 with the box at its start; the presenter's record finishes
    // the effect there.
    CPDDocument* attendee = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenAttendeeCopy(path, "joiner.kvf", presenter, *sharing, attendee));
    const LONG inside = kPlayBoxSize / 4;
    applied->m_b = static_cast<DWORD>(attendee->GetDocumentId());
    std::vector<BYTE> block = MessageBlock(*applied);
    sharing->OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kPresenterNode);
    Paint();
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), 0xFFFFFFu);
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_EQ(At(kPlayBoxX + kPlayBoxSize + kPlayMotionBy - inside, kPlayBoxY + inside), kPlayRed);
}

// The presenter comes back to a page whose two clicks played: the page, loaded again as it
// is shown, stands where its effects left it (the box moved, the green box doubled), not at
// its first click.
TEST_F(ViewerAnimation, APageShownAgainStandsWhereItsEffectsLeftIt) {
    // The red box's move, then the green box's growth, numbered in their sequence as the
    // importer numbers them.
    const std::string path = SavePlayFile("again.kvf", [](CPDDocument& document, CPDPage& page) {
        CPDCompositeObject* red = HostAddBoxComposite(document, page, kPlayBoxX, kPlayBoxY, kPlayBoxSize, kPlayRed, 0);
        CPDCompositeObject* green =
            HostAddBoxComposite(document, page, kPlayGreenX, kPlayGreenY, kPlayGreenSize, kPlayGreen, 0);
        CPDAnimSequence* sequence =
            PlayMakeSequence(document, {{red->GetKey(), PlayKind::Motion}, {green->GetKey(), PlayKind::Scale}});
        CPDAnimEffect* second = sequence->GetMainSequence()->GetEffect(1);
        AnimEffectRecord record = second->GetTiming();
        record.index = 1;
        second->SetTiming(record);
        return sequence;
    });
    CPDPage* page = OpenFile(path);
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    Paint();
    const LONG inside = kPlayBoxSize / 4;
    // Inside the green box doubled about its centre, outside the box as it stands.
    const POINT grown = {kPlayGreenX - kPlayGreenSize / 3, kPlayGreenY + kPlayGreenSize / 2};
    const auto check = [&](bool played) {
        EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), played ? 0xFFFFFFu : kPlayRed);
        EXPECT_EQ(At(kPlayBoxX + kPlayBoxSize + kPlayMotionBy - inside, kPlayBoxY + inside),
                  played ? kPlayRed : 0xFFFFFFu);
        EXPECT_EQ(At(grown.x, grown.y), played ? kPlayGreen : 0xFFFFFFu);
    };
    {
        SCOPED_TRACE("at the start");
        check(false);
    }
    PlayClick();
    PlayClick();
    Paint();
    {
        SCOPED_TRACE("played");
        check(true);
    }
    Click();
    pd::user::pumpMessages();
    ASSERT_EQ(document->GetCurrentPageNumber(), 1);
    Paint();
    SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
    pd::user::pumpMessages();
    ASSERT_EQ(document->GetCurrentPageNumber(), 0);
    Paint();
    CPDPage* shown = m_view->GetDisplayPage();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->GetAnimationSequence(), nullptr);
    ASSERT_NE(shown->GetAnimationSequence()->GetMainSequence(), nullptr);
    EXPECT_EQ(shown->GetAnimationSequence()->GetMainSequence()->GetClickIndex(), 2);
    Paint();
    SCOPED_TRACE("shown again");
    check(true);
}

}  // namespace

namespace {

// The timed advance plays an animated page by itself: when the page's animations have
// played to their end, the advance waits at least five seconds more on the page. With
// animations off the wait is the advance's own.
TEST_F(ViewerAnimation, AnAnimatedPageHoldsTheTimedAdvanceOnceItsAnimationsHavePlayed) {
    for (bool animations : {true, false}) {
        SCOPED_TRACE(animations);
        CPDPage* page = OpenAnimatedFile();
        ASSERT_NE(page, nullptr);
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
        ASSERT_NE(document, nullptr);
        document->SetAnimationsOn(animations);
        Paint();
        m_app->SetAdvanceDocument(static_cast<DWORD>(document->GetDocumentId()));
        m_app->GetAdvanceState().period = 1;
        m_app->UpdateAutoAdvance(document, 0, 1);
        // The page's own time counts when it is longer: its one-second click effect and the
        // six seconds its end is given, 7 s, wait 7 + 1 seconds; without animations, none.
        ASSERT_EQ(m_app->GetAdvanceState().remaining, animations ? (1000 + 6000) / 1000 + 1 : 1);
        // The countdown has run down to its last second when the effects end.
        m_app->GetAdvanceState().remaining = 1;
        const DWORD from = g_animNow;
        TicksTo(from + 1500);
        if (animations) {
            const LONG inside = kPlayBoxSize / 4;
            EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed) << "played by itself";
        }
        EXPECT_EQ(m_app->GetAdvanceState().remaining, animations ? 5 : 1);
        m_app->SetAdvanceDocument(0);
        m_app->CloseAllDocuments();
    }
}

}  // namespace

namespace {

// The quick-start page is shown as it plays: a page drawn again while its box moves (a
// resized window drops the page's image) hands the image to the page's animation, which draws
// its background afresh without what it is moving. The box leaves nothing behind where it was
// when the page was drawn, nor where it started.
TEST_F(ViewerAnimation, AQuickStartPageDrawnAgainWhileItsBoxMovesLeavesNoTrail) {
    const std::string path = SavePlayFile("quick.kvf", [](CPDDocument& document, CPDPage& page) {
        CPDCompositeObject* box = HostAddBoxComposite(document, page, kPlayBoxX, kPlayBoxY, kPlayBoxSize, kPlayRed, 0);
        CPDAnimSequence* sequence = PlayMakeSequence(document, box->GetKey());
        // It moves by itself once the page shows.
        CPDAnimEffect* effect = sequence->GetMainSequence()->GetEffect(0);
        AnimEffectRecord record = effect->GetTiming();
        record.timing.trigger = kAnimTriggerAfterPrevious;
        effect->SetTiming(record);
        return sequence;
    });
    tagPDShareFileInfo share;
    share.path = path.c_str();
    m_mod->GetApp().ShareQuickStart(&share);
    ASSERT_EQ(share.documentId, static_cast<DWORD>(kDvQuickStartId));
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(kDvQuickStartId), 1);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    document->SetPresenter(true);
    m_view = dynamic_cast<CDvWbView*>(document->GetActiveView());
    ASSERT_NE(m_view, nullptr);
    ASSERT_NE(m_view->m_hWnd, nullptr);
    CPDPage* page = m_view->GetDisplayPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetAnimationSequence(), nullptr);
    Paint();
    const DWORD from = g_animNow;
    Tick(from + 30);
    Tick(from + 500);
    // Half way: the box's left edge at 600 + 500 twips.
    const LONG inside = kPlayBoxSize / 4;
    ASSERT_EQ(At(kPlayBoxX + kPlayMotionBy / 2 + inside, kPlayBoxY + inside), kPlayRed) << "moving by itself";
    RECT client{};
    GetClientRect(m_view->m_hWnd, &client);
    SendMessageA(m_view->m_hWnd, WM_SIZE, 0, static_cast<LPARAM>((client.bottom << 16) | client.right));
    ASSERT_EQ(page->GetBackgroundBitmap(), nullptr);
    Paint();
    ASSERT_NE(page->GetBackgroundBitmap(), nullptr);
    TicksTo(from + 1500);
    // At the end the box stands 1000 twips on: its left part at the start and half way is
    // page again.
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_NE(At(kPlayBoxX + kPlayMotionBy / 2 + 100, kPlayBoxY + inside), kPlayRed) << "where it was drawn";
    EXPECT_NE(At(kPlayBoxX + 100, kPlayBoxY + inside), kPlayRed) << "where it started";
    m_app->ClearDocument(static_cast<DWORD>(kDvQuickStartId), false);
}

constexpr COLORREF kPlayGreenButton = RGB(0, 200, 0);
// The button's place: where the red box's motion ends, its right part past the box.
constexpr SHORT kPlayButtonX = 2400;
constexpr SHORT kPlayButtonY = 900;
constexpr SHORT kPlayButtonSize = 900;

// A quick-start image button: its blue picture shows until the pointer comes over it, then
// its green one.
void PlayAddButton(CPDDocument& doc, CPDPage& page, SHORT x) {
    constexpr int kShapeKind = 2;
    constexpr int kCompositeKind = 4;
    const auto add = [&](CPDObject* object, int kind) {
        object->SetDocument(&doc);
        return static_cast<DWORD>(page.AddObject(object, kind, false));
    };
    const auto text = [&](const std::string& value) {
        auto* string = new CPDStringObject();
        string->SetText(value.data(), false, static_cast<DWORD>(value.size()));
        return add(string, kPDKindResource);
    };
    CPDCompositePlacement p;
    p.x = x;
    p.y = kPlayButtonY;
    p.width = kPlayButtonSize;
    p.height = kPlayButtonSize;
    auto* placeholder = new CPDQsPlaceholder();
    auto* item = new CPDQsItem(placeholder);
    item->SetDocument(&doc);
    const std::string params = std::string(kPDQsRunBegin) + "goIMG2" + kPDQsRunSeparator + "Go" + kPDQsRunSeparator +
                               "start" + kPDQsRunEnd;
    // The class name's string first, whatever order the compiler evaluates arguments in.
    const DWORD classKey = text("Orvane QS Image Button");
    item->SetKeys(classKey, text(params));
    EXPECT_TRUE(placeholder->AddItem(item));
    placeholder->SetStoredCount(1);
    p.placeholderKey = add(placeholder, kShapeKind);
    auto* composite = new CPDCompositeObject();
    composite->SetDocument(&doc);
    composite->SetPlacement(p);
    for (COLORREF colour : {kPlayGreenButton, kPlayBlue}) {
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, GetRValue(colour), GetGValue(colour), GetBValue(colour), 0};
        fill->SetRecord(record);
        auto* shape = new CPDPlainAutoShape();
        BYTE type = 1;
        shape->SetShapeType(&type);
        shape->SetPosition(static_cast<DWORD>(MAKELONG(p.x, p.y)));
        shape->SetSize(static_cast<DWORD>(MAKELONG(p.width, p.height)));
        shape->SetFillKey(add(fill, kShapeKind));
        const DWORD key = add(shape, kShapeKind);
        CPDCompositeChild child{p.x, p.y, shape, key};
        composite->AddChild(&child);
    }
    composite->SetStoredChildCount(2);
    add(composite, kCompositeKind);
}

class ViewerAnimationButton : public ViewerAnimation {
protected:
    // The animated page with the button at x, under the red box's way.
    std::string SaveButtonFile(SHORT x = kPlayButtonX) {
        return SaveAnimatedFile(
            false, [x](CPDDocument& document, CPDPage& page) { PlayAddButton(document, page, x); }, "button.kvf");
    }
};

// A button's change of look is drawn through the page's animation: after the click moved
// the red box over the button, the pointer over the button turns its uncovered part green
// on the window at once, while the box stays where its effect left it.
TEST_F(ViewerAnimationButton, AButtonRedrawnUnderAMovedBoxKeepsTheBoxWhereTheAnimationLeftIt) {
    CPDPage* page = OpenFile(SaveButtonFile());
    ASSERT_NE(page, nullptr);
    Paint();
    const LONG inside = kPlayBoxSize / 4;
    const POINT uncovered = {kPlayButtonX + kPlayButtonSize - 150, kPlayButtonY + kPlayButtonSize / 2};
    const POINT covered = {kPlayButtonX + 150, kPlayButtonY + kPlayButtonSize / 2};
    ASSERT_EQ(At(uncovered.x, uncovered.y), kPlayBlue);
    ASSERT_EQ(At(covered.x, covered.y), kPlayBlue);
    PlayClick();
    ASSERT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
    ASSERT_EQ(At(covered.x, covered.y), kPlayRed);
    ASSERT_EQ(At(uncovered.x, uncovered.y), kPlayBlue);
    const POINT over = ToDevice(uncovered.x, uncovered.y);
    SendMessageA(m_view->m_hWnd, WM_MOUSEMOVE, 0, static_cast<LPARAM>(MAKELONG(over.x, over.y)));
    EXPECT_EQ(At(uncovered.x, uncovered.y), kPlayGreenButton) << "the hover picture at once";
    EXPECT_EQ(At(covered.x, covered.y), kPlayRed) << "the box stays over the button";
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), 0xFFFFFFu) << "and not where it was stored";
}

}  // namespace

namespace {

// The same while the box is on its way over the button: the frame that redraws the button
// draws the moving box over it where it is now.
TEST_F(ViewerAnimationButton, AButtonRedrawnUnderAMovingBoxKeepsTheBoxWhereItIsNow) {
    // Half way the box spans 1100 to 2300 across; the button starts at 2000.
    constexpr SHORT kX = 2000;
    CPDPage* page = OpenFile(SaveButtonFile(kX));
    ASSERT_NE(page, nullptr);
    Paint();
    const POINT uncovered = {kX + kPlayButtonSize - 150, kPlayButtonY + kPlayButtonSize / 2};
    const POINT covered = {kX + 150, kPlayButtonY + kPlayButtonSize / 2};
    const DWORD from = PlayHalfWay();
    ASSERT_EQ(At(covered.x, covered.y), kPlayRed);
    ASSERT_EQ(At(uncovered.x, uncovered.y), kPlayBlue);
    const POINT over = ToDevice(uncovered.x, uncovered.y);
    SendMessageA(m_view->m_hWnd, WM_MOUSEMOVE, 0, static_cast<LPARAM>(MAKELONG(over.x, over.y)));
    EXPECT_EQ(At(uncovered.x, uncovered.y), kPlayGreenButton) << "the hover picture at once";
    EXPECT_EQ(At(covered.x, covered.y), kPlayRed) << "the moving box stays over the button";
    // The effect goes on to its end over the new picture.
    TicksTo(from + 1200);
    const LONG inside = kPlayBoxSize / 4;
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_EQ(At(kX + kPlayButtonSize - 50, kPlayButtonY + kPlayButtonSize - 50), kPlayGreenButton);
}

// The button right of the red box's first stop, which its second click moves over in part.
constexpr SHORT kPlayLateButtonX = 3000;

// The pointer at a page point, as the user moves it over the view.
void PlayMoveTo(CDvWbView* view, const POINT& device) {
    SendMessageA(view->m_hWnd, WM_MOUSEMOVE, 0, static_cast<LPARAM>(MAKELONG(device.x, device.y)));
}

// The animation's frame is its own again once a button was redrawn: the frames that the
// timer draws next put the moving box over the button's new picture on the window.
TEST_F(ViewerAnimationButton, TheTicksAfterAButtonRedrawDrawTheMovingBoxOverItsNewPicture) {
    constexpr SHORT kX = 2000;
    CPDPage* page = OpenFile(SaveButtonFile(kX));
    ASSERT_NE(page, nullptr);
    Paint();
    const LONG row = kPlayButtonY + kPlayButtonSize / 2;
    const DWORD from = PlayHalfWay();
    // Half way the box spans 1100 to 2300 across; 200 ms on, 1300 to 2500.
    PlayMoveTo(m_view, ToDevice(kX + kPlayButtonSize - 150, row));
    ASSERT_EQ(At(kX + kPlayButtonSize - 150, row), kPlayGreenButton);
    CPDAnimSequence* animation = page->GetAnimationSequence();
    ASSERT_NE(animation, nullptr);
    ASSERT_TRUE(animation->IsCacheCreated());
    EXPECT_EQ(GetCurrentObject(*animation->GetFrameDC(), OBJ_BITMAP), animation->GetFrameBitmap());
    Tick(from + 700);
    EXPECT_EQ(At(2400, row), kPlayRed) << "the box moved on over the button";
    EXPECT_EQ(At(kX + kPlayButtonSize - 150, row), kPlayGreenButton) << "beside it the hover picture";
    EXPECT_EQ(At(1150, row), 0xFFFFFFu) << "the page where the box was";
    // The pointer leaves while the box still moves: the blue picture at once, under the box.
    PlayMoveTo(m_view, ToDevice(kPlayBlueX + 300, 8000));
    EXPECT_EQ(At(kX + kPlayButtonSize - 150, row), kPlayBlue);
    EXPECT_EQ(At(2400, row), kPlayRed);
    TicksTo(from + 1200);
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + kPlayBoxSize - 100, row), kPlayRed);
    EXPECT_EQ(At(kX + kPlayButtonSize - 100, row), kPlayBlue);
}

// Between two effects the button is redrawn while the animation holds no moving object; the
// second effect's frames then start from the animation's own frame, with the hover picture.
TEST_F(ViewerAnimationButton, AButtonRedrawnBetweenTwoEffectsShowsUnderTheSecond) {
    CPDPage* page = OpenFile(SavePlayFile("twice.kvf", [](CPDDocument& document, CPDPage& page) {
        HostAddBoxComposite(document, page, kPlayBlueX, kPlayBlueY, 600, kPlayBlue, 2);
        PlayAddButton(document, page, kPlayLateButtonX);
        CPDCompositeObject* box = HostAddBoxComposite(document, page, kPlayBoxX, kPlayBoxY, kPlayBoxSize, kPlayRed, 0);
        return PlayMakeSequence(document, {{box->GetKey(), PlayKind::Motion}, {box->GetKey(), PlayKind::Motion}});
    }));
    ASSERT_NE(page, nullptr);
    Paint();
    const LONG row = kPlayButtonY + kPlayButtonSize / 2;
    const LONG right = kPlayLateButtonX + kPlayButtonSize - 150;
    PlayClick();
    // The box stands at 1600 to 2800, left of the button.
    ASSERT_EQ(At(2700, row), kPlayRed);
    ASSERT_EQ(At(right, row), kPlayBlue);
    PlayMoveTo(m_view, ToDevice(right, row));
    EXPECT_EQ(At(right, row), kPlayGreenButton) << "the hover picture at once";
    EXPECT_EQ(At(2700, row), kPlayRed) << "the box beside it stays";
    // The animation's frame holds what the window shows, and is selected for its next frames.
    CPDAnimSequence* animation = page->GetAnimationSequence();
    ASSERT_NE(animation, nullptr);
    ASSERT_TRUE(animation->IsCacheCreated());
    HDC frame = *animation->GetFrameDC();
    EXPECT_EQ(GetCurrentObject(frame, OBJ_BITMAP), animation->GetFrameBitmap());
    EXPECT_EQ(GetPixel(frame, right, row), kPlayGreenButton);
    EXPECT_EQ(GetPixel(frame, 2700, row), kPlayRed);
    // Half way through the second move the box spans 2100 to 3300, over the button's left part.
    PlayHalfWay();
    EXPECT_EQ(At(3200, row), kPlayRed);
    EXPECT_EQ(At(right, row), kPlayGreenButton);
    EXPECT_EQ(At(1800, row), 0xFFFFFFu) << "the page where the box was";
}

}  // namespace

namespace {

// A viewer whose presenter turned animations off plays them again once the host makes it
// the presenter: its click moves the box.
TEST_F(ViewerAnimation, BecomingThePresenterTurnsTheDocumentsAnimationsOn) {
    CPDPage* page = OpenAnimatedFile();
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    m_mod->GetApp().SetPresenter(0);
    document->SetAnimationsOn(false);
    ASSERT_FALSE(document->AreAnimationsOn());
    m_mod->GetApp().SetPresenter(0);
    EXPECT_FALSE(document->AreAnimationsOn()) << "an attendee keeps what the presenter chose";
    m_mod->GetApp().SetPresenter(1);
    EXPECT_TRUE(document->AreAnimationsOn());
    Paint();
    PlayClick();
    const LONG inside = kPlayBoxSize / 4;
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);
    m_mod->GetApp().SetPresenter(0);
}

}  // namespace

namespace {

// A presentation whose show leaves a page out tells the others so once it is loaded: the
// message names the hidden page, and an attendee's copy of the presentation leaves it out of
// its own show too. A presentation without hidden pages says nothing; while the viewer prints
// for another participant, the end of the load asks for the document's pages.
TEST_F(ViewerAnimation, ALoadedPresentationTellsTheOthersWhichPagesItsShowLeavesOut) {
    const std::string path = SaveAnimatedFile();
    // Opened shared: a local document tells the session nothing.
    ASSERT_NE(OpenFile(path, true), nullptr);
    auto* presenter = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(presenter, nullptr);
    const DWORD presenterId = static_cast<DWORD>(presenter->GetDocumentId());
    CDvRemoteView* sharing = m_app->GetRemoteView();
    ASSERT_NE(sharing, nullptr);
    HostSentKeeper controller;
    ASSERT_NO_FATAL_FAILURE(StepAttach(*sharing, controller));
    StepSessionEnd end{sharing};
    const auto load = [&](CPDDocument* document) {
        controller.sent.clear();
        document->BeginLoad();
        document->EndLoad();
        sharing->PumpOutgoing();
        std::vector<BYTE> codes;
        for (const HostSentKeeper::Sent& sent : controller.sent) {
            codes.push_back(PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())));
        }
        return codes;
    };
    presenter->SetDocKind(kPDDocPresentation);
    presenter->ResetPageShownFlags();
    EXPECT_EQ(load(presenter), std::vector<BYTE>{}) << "no hidden page";
    ASSERT_TRUE(presenter->SetPageShownFlag(1, 0));
    ASSERT_EQ(load(presenter), std::vector<BYTE>{PD_PDU_PAGEVISIBILITY});
    CPDPageVisibilityPdu hidden;
    {
        CPDMemArchive ar(controller.sent[0].bytes.data(), static_cast<int>(controller.sent[0].bytes.size()), false);
        ASSERT_TRUE(hidden.Read(ar));
    }
    EXPECT_EQ(hidden.m_documentId, presenterId);
    EXPECT_EQ(hidden.m_pageCount, 2);
    EXPECT_EQ(hidden.m_flags, 17);
    EXPECT_EQ(hidden.m_pages, std::vector<WORD>{1});
    EXPECT_EQ(controller.sent[0].target, 1u);

    PDSetRemotePrinting(true);
    const std::vector<BYTE> printing = load(presenter);
    PDSetRemotePrinting(false);
    ASSERT_EQ(printing, (std::vector<BYTE>{PD_PDU_PAGEVISIBILITY, PD_PDU_PAGEREQUEST}));
    CPDPageRequestPdu request;
    CPDMemArchive ar(controller.sent[1].bytes.data(), static_cast<int>(controller.sent[1].bytes.size()), false);
    ASSERT_TRUE(request.Read(ar));
    EXPECT_EQ(request.m_value, 2u);
    EXPECT_EQ(request.m_documentId, presenterId);

    // The attendee's copy (its own id in this one process) leaves page 1 out.
    StepDetach(*sharing);
    CPDDocument* attendee = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCopy(path, "hidden.kvf", presenter, attendee));
    attendee->ResetPageShownFlags();
    ASSERT_TRUE(attendee->IsPageShown(1));
    hidden.m_documentId = static_cast<DWORD>(attendee->GetDocumentId());
    std::vector<BYTE> block = MessageBlock(hidden);
    sharing->OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), 0x30002);
    EXPECT_FALSE(attendee->IsPageShown(1));
    EXPECT_TRUE(attendee->IsPageShown(0));
}

}  // namespace

namespace {

// The slide show as the host runs it: the annotation-state call starts it on a screen-sized
// window of its own, the host's page calls move it and play the page's click effect there,
// and the view-mode call ends it with the page view showing the same page as before.
TEST_F(ViewerAnimation, TheHostRunsASlideShowOnAWindowOfItsOwn) {
    CPDPage* page = OpenFile(SaveAnimatedFile(true));
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->IsPresentation());
    document->m_fitMode = 0;  // zoomed by hand: the page view keeps its zoom
    const auto id = static_cast<long>(document->GetDocumentId());
    CPDApp& host = m_mod->GetApp();
    CDvWbView* pageView = m_view;
    Paint();
    const double zoomBefore = document->GetZoom();
    const int modeBefore = m_app->GetContext().m_presentationMode;
    ASSERT_EQ(host.GetPDWindow(PD_WND_FULLSCREEN), nullptr);
    const LONG inside = kPlayBoxSize / 4;

    host.SetAnnotationState(0, 0);
    HostPumpFor(50);
    HWND show = host.GetPDWindow(PD_WND_FULLSCREEN);
    ASSERT_NE(show, nullptr);
    EXPECT_TRUE(IsWindowVisible(show));
    // The show's window is a window of its own covering the screen, not a part of the host's.
    HWND frame = GetAncestor(show, GA_ROOT);
    EXPECT_NE(frame, GetAncestor(m_mod->GetHWnd(), GA_ROOT));
    RECT covered{};
    GetWindowRect(frame, &covered);
    EXPECT_EQ(covered.right - covered.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(covered.bottom - covered.top, GetSystemMetrics(SM_CYSCREEN));
    PDViewMode mode = PD_VIEW_NORMAL;
    long flags = 0;
    host.GetViewMode(id, &mode, &flags);
    EXPECT_EQ(mode, PD_VIEW_FULLSCREEN);
    EXPECT_EQ(m_app->GetContext().m_presentationMode, 2);

    // The show paints the page at the screen's size.
    m_view = dynamic_cast<CDvWbView*>(document->GetActiveView());
    ASSERT_NE(m_view, nullptr);
    ASSERT_EQ(m_view->m_hWnd, show);
    EXPECT_GT(document->GetZoom(), zoomBefore);
    Paint();
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);
    EXPECT_EQ(At(kPlayBlueX + 300, kPlayBlueY + 300), kPlayBlue);
    EXPECT_EQ(At(kPlayBoxX + kPlayBoxSize + kPlayMotionBy - inside, kPlayBoxY + inside), 0xFFFFFFu);

    // The host moves the show's pages.
    host.SelectSlide(id, 1);
    HostPumpFor(100);
    EXPECT_EQ(document->GetCurrentPageNumber(), 1);
    Paint();
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), 0xFFFFFFu);
    host.SelectSlide(id, 0);
    HostPumpFor(100);
    ASSERT_EQ(document->GetCurrentPageNumber(), 0);
    Paint();
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), kPlayRed);

    // The host's next step plays the page's click effect on the show's window.
    host.GoTo(id, PD_STEP_NEXT);
    const DWORD from = g_animNow;
    TicksTo(from + 1200);
    EXPECT_EQ(document->GetCurrentPageNumber(), 0);
    EXPECT_EQ(At(kPlayBoxX + inside, kPlayBoxY + inside), 0xFFFFFFu);
    EXPECT_EQ(At(kPlayBoxX + kPlayMotionBy + inside, kPlayBoxY + inside), kPlayRed);

    // Leaving: the window goes, the mode and the zoom come back, and the page view shows the
    // page the show ended on.
    host.SelectViewMode(id, PD_VIEW_NORMAL, 0);
    HostPumpFor(50);
    EXPECT_EQ(host.GetPDWindow(PD_WND_FULLSCREEN), nullptr);
    EXPECT_FALSE(IsWindow(frame));
    host.GetViewMode(id, &mode, &flags);
    EXPECT_EQ(mode, PD_VIEW_NORMAL);
    EXPECT_EQ(m_app->GetContext().m_presentationMode, modeBefore);
    EXPECT_DOUBLE_EQ(document->GetZoom(), zoomBefore);
    m_view = pageView;
    ASSERT_EQ(document->GetActiveView(), pageView);
    ASSERT_NE(pageView->GetDisplayPage(), nullptr);
    EXPECT_EQ(pageView->GetDisplayPage()->GetPageNumber(), 0);
    Paint();
    EXPECT_EQ(At(kPlayBlueX + 300, kPlayBlueY + 300), kPlayBlue);
}


// The host closing the viewer while a show runs: the show's window goes with it.
TEST_F(ViewerAnimation, AShowRunningWhenTheHostClosesTheViewerGoesWithIt) {
    CPDPage* page = OpenFile(SaveAnimatedFile(true));
    ASSERT_NE(page, nullptr);
    m_mod->GetApp().SetAnnotationState(0, 0);
    HostPumpFor(20);
    HWND show = m_mod->GetApp().GetPDWindow(PD_WND_FULLSCREEN);
    ASSERT_NE(show, nullptr);
    HWND frame = GetAncestor(show, GA_ROOT);
    m_mod->DestroyWindow();
    HostPumpFor(20);
    EXPECT_FALSE(IsWindow(show));
    EXPECT_FALSE(IsWindow(frame));
}

}  // namespace
