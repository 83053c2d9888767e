// Animated pages played as a meeting client plays them, beyond motion and colour: effects on
// one paragraph, word by word and letter by letter; command behaviours; and the viewer's
// automatic advance playing a page's effects without clicks. The host opens a document file
// through its entry; the page view takes the step key and its timer, and the frames are read
// back from the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../anim/anim_basic_behaviors.h"
#include "../anim/anim_effect.h"
#include "../anim/anim_effect_sequence.h"
#include "../anim/anim_motion.h"
#include "../anim/anim_node.h"
#include "../anim/anim_objects.h"
#include "../anim/anim_page.h"
#include "../anim/anim_sequence.h"
#include "../anim/anim_set_command.h"
#include "../document/document.h"
#include "../document/page.h"
#include "../document/page_animation.h"
#include "../document/tests/embedded_font_page.h"
#include "../model/memory.h"
#include "../model/page_header.h"
#include "../model/privileges.h"
#include "../objects/anim_clock.h"
#include "../objects/composite_object.h"
#include "../objects/effect_formats.h"
#include "../objects/page_resources.h"
#include "../objects/record_fields.h"
#include "../objects/shape_kinds.h"
#include "../objects/shape_objects.h"
#include "../objects/text_body.h"
#include "../objects/text_frame.h"
#include "../objects/text_object.h"
#include "../objects/value_set.h"
#include "advance_dialog.h"
#include "dv_app.h"
#include "animated_page_host.h"
#include "box_composite.h"
#include "headless_driver.h"
#include "page_view.h"
#include "pdf_pages.h"
#include "printed_pictures.h"
#include "viewer_host_fixture.h"

namespace {

constexpr LONG kTaPageWidth = 12240;
constexpr LONG kTaPageHeight = 9180;
// How far the motion effects move their text down: a fifth of the page's height.
constexpr LONG kTaDrop = kTaPageHeight / 5;
// The view shows about 4700 x 3500 units of the page: the text and where it drops to stay
// inside.
constexpr SHORT kTaTextHeight = 480;
constexpr SHORT kTaTextX = 600;
constexpr SHORT kTaFirstLineY = 300;
constexpr SHORT kTaSecondLineY = 1100;
constexpr COLORREF kTaRed = RGB(255, 0, 0);
constexpr COLORREF kTaGreen = RGB(0, 160, 0);
constexpr COLORREF kTaWhite = RGB(255, 255, 255);
constexpr SHORT kTaBoxX = 600;
constexpr SHORT kTaBoxY = 600;
constexpr SHORT kTaBoxSize = 1200;
constexpr SHORT kTaGreenX = 2400;
constexpr WORD kTaEmphasisType = 60;
// Among the entrance types: hidden before it plays.
constexpr WORD kTaEntranceType = 2;

using pd_host_tests::g_animNow;
using pd_host_tests::g_animSteps;

// A composite at the page's origin holding one shape whose text body has a paragraph for
// each {text, y}, in Arial, each paragraph one run at x (kTaTextX unless given). Embedded, the
// text is in a face the system does not have, whose box letters the document carries; with
// `narrow` the runs keep their characters in 8 bits, as early documents do.
CPDCompositeObject* TaAddText(CPDDocument& document, CPDPage& page,
                              const std::vector<std::pair<std::u16string, SHORT>>& paragraphs,
                              const PDBuildRecord* build = nullptr, bool withAdvances = true,
                              bool embedded = false, SHORT x = kTaTextX, BYTE style = 0, bool narrow = false) {
    constexpr int kShapeKind = 2;
    constexpr int kCompositeKind = 4;
    const auto add = [&](CPDObject* object, int kind) {
        object->SetDocument(&document);
        return static_cast<DWORD>(page.AddObject(object, kind, false));
    };
    const auto addString = [&](const std::u16string& text) {
        auto* string = new CPDStringObject();
        string->SetHeader(kPDStringWide, static_cast<DWORD>(text.size()));
        string->SetText(text.data(), true, static_cast<DWORD>(text.size()));
        return add(string, kPDKindResource);
    };
    const auto addNarrowString = [&](const std::u16string& text) {
        const std::string bytes(text.begin(), text.end());
        auto* string = new CPDStringObject();
        string->SetHeader(0, static_cast<DWORD>(bytes.size()));
        string->SetText(bytes.data(), false, static_cast<DWORD>(bytes.size()));
        return add(string, kPDKindResource);
    };
    if (embedded) {
        pdtest::PackageRecipe font = EfBoxFont("Test Sans", u" ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        font.weight = 700;
        EfAddEmbeddedFont(document, page, font);
    }
    const DWORD faceKey = addString(embedded ? u"Test Sans" : u"Liberation Sans");
    CPDObject* face = page.GetObjectByKey(static_cast<int>(faceKey));
    auto* format = new CPDTextFormatObject();
    PDTextFormatRecord formatRecord;
    formatRecord.height = kTaTextHeight;
    formatRecord.weight = 700;
    formatRecord.styleFlags = style;
    formatRecord.fontKey = faceKey;
    format->SetRecord(formatRecord);
    format->SetFontObject(face);
    const DWORD formatKey = add(format, kShapeKind);
    auto* body = new CPDTextBody();
    std::vector<DWORD> frameKeys;
    for (const auto& [text, y] : paragraphs) {
        auto* object = new CPDTextObject();
        PDTextRecord textRecord;
        textRecord.x = x;
        textRecord.y = y;
        // With its characters' advances, as imported text carries them: its width is known
        // without the document's embedded fonts.
        textRecord.flags = static_cast<BYTE>((withAdvances ? kPDTextHasAdvances : 0) | (narrow ? 0 : kPDTextWideChars));
        textRecord.count = static_cast<DWORD>(text.size());
        textRecord.formatKey = formatKey;
        // The letters are a string of their own, as a stored page keeps them.
        textRecord.stringKey = narrow ? addNarrowString(text) : addString(text);
        textRecord.alignment = 0x11;
        object->SetRecord(textRecord);
        object->SetFormatObject(format);
        object->SetColor(RGB(0, 0, 0));
        const DWORD objectKey = add(object, kShapeKind);
        object->GetStringObject(&page);
        if (withAdvances) object->ComputeAdvances();
        PDTextRunRecord run{0, static_cast<DWORD>(text.size()), 0, objectKey};
        auto* frame = new CPDTextFrame();
        CPDTextFrameInfo frameInfo;
        frameInfo.textLength = static_cast<DWORD>(text.size());
        frame->SetFrameInfo(frameInfo);
        auto* chars = static_cast<WCHAR*>(PDAlloc(static_cast<DWORD>(text.size() * 2)));
        std::copy(text.begin(), text.end(), chars);
        frame->SetItems(&run, 1, chars, static_cast<DWORD>(text.size() * 2));
        frameKeys.push_back(add(frame, kShapeKind));
    }
    BYTE bodyRecord[kPDTextBodyRecordSize] = {};
    PDSetU16(bodyRecord, kPDTextBodyCount, static_cast<WORD>(frameKeys.size()));
    body->SetRecord(bodyRecord);
    body->SetItemKeys(frameKeys);
    const DWORD bodyKey = add(body, kShapeKind);
    auto* shape = new CPDPlainAutoShape();
    BYTE type = 1;
    shape->SetShapeType(&type);
    shape->SetSize(static_cast<DWORD>(MAKELONG(kTaPageWidth / 2, kTaPageHeight / 2)));
    shape->SetFillKey(kPDNoKey);
    shape->SetLineKey(kPDNoKey);
    shape->SetTextKey(bodyKey);
    const DWORD shapeKey = add(shape, kShapeKind);
    body->BindItems(shape, &page);
    auto* composite = new CPDCompositeObject();
    CPDCompositePlacement placement;
    placement.width = static_cast<SHORT>(kTaPageWidth / 2);
    placement.height = static_cast<SHORT>(kTaPageHeight / 2);
    placement.storedChildCount = 1;
    if (build) {
        auto* settings = new CPDBuildSettings();
        settings->SetRecord(*build);
        placement.buildKey = add(settings, kShapeKind);
    }
    composite->SetDocument(&document);
    composite->SetPlacement(placement);
    CPDCompositeChild child{0, 0, shape, shapeKey};
    composite->AddChild(&child);
    page.AddObject(composite, kCompositeKind, false);
    return composite;
}

// What one click effect does.
struct TaEffect {
    DWORD target = kPDNoKey;
    // A motion down by kTaDrop, or a command of this type.
    bool motion = true;
    BYTE commandType = 0;
    BYTE textUnit = kAnimTextUnitParagraph;
    // In percent of the effect's pass, per unit.
    DWORD textUnitDelay = 0;
    BYTE buildLevel = 0;
    WORD paragraph = 0;
    BYTE trigger = kAnimTriggerOnClick;
    BYTE background = 0;
    // A growth (ten thousandths of the size across and down) in place of the motion.
    LONG growX = 0, growY = 0;
    // A turn by tenths of a degree in place of the motion.
    SHORT spin = 0;
    // An entrance: its target hidden until it plays, set visible as it starts.
    bool entrance = false;
    // An exit: its target shown until it plays, hidden as it ends.
    bool exit = false;
    // The effect's rewind at its end, and its after-effect.
    bool rewind = false;
    BYTE afterEffect = 0;
    // The colour a dimming after-effect gives its text.
    COLORREF dimColor = 0;
    // After its group starts.
    DWORD delay = 0;
    // Its behaviour runs back at once after each pass (down, then up again).
    bool bounce = false;
    // With the trigger a click on a shape: that shape's key; the effect then goes into an
    // interactive sequence.
    DWORD triggerShape = kPDNoKey;
};

void TaAddEffect(CPDDocument& doc, CPDAnimEffectSequence* main, const TaEffect& what) {
    auto* effect = new CPDAnimEffect(main);
    effect->SetDocument(&doc);
    AnimEffectRecord record;
    record.target = what.target;
    record.timing.trigger = what.trigger;
    record.timing.duration = 1000;
    // A motion of its own shows its target before it starts; other behaviours play as an
    // emphasis (past the entrance types), which shows it too.
    const bool motionOnly = what.motion && !what.spin && !what.growX;
    record.effectType = what.entrance ? kTaEntranceType : motionOnly ? 0 : kTaEmphasisType;
    record.exit = what.exit ? 1 : 0;
    record.nodeCount = what.entrance || what.exit ? 2 : 1;
    record.textUnit = what.textUnit;
    record.textUnitDelay = what.textUnitDelay;
    record.buildLevel = what.buildLevel;
    record.paragraph = what.paragraph;
    record.animateBackground = what.background;
    record.timing.rewindAtEnd = what.rewind ? 1 : 0;
    record.timing.delay = what.delay;
    record.timing.triggerShape = static_cast<LONG>(what.triggerShape);
    record.afterEffect = what.afterEffect;
    record.dimColor[0] = GetRValue(what.dimColor);
    record.dimColor[1] = GetGValue(what.dimColor);
    record.dimColor[2] = GetBValue(what.dimColor);
    effect->SetTiming(record);
    if (what.entrance) {
        pd_host_tests::AddShowNode(effect, doc);
    }
    auto* node = new CPDAnimBehaviorNode(effect);
    node->SetDocument(&doc);
    AnimNodeRecord nodeRecord;
    const WORD type = what.spin    ? kPDTypeAnimRotation
                      : what.growX ? kPDTypeAnimScale
                      : what.motion ? kPDTypeAnimMotion
                                    : kPDTypeAnimCommand;
    nodeRecord.kind = static_cast<BYTE>(type - kAnimBehaviorTypeBase);
    nodeRecord.timing.duration = 1000;
    nodeRecord.timing.autoReverse = what.bounce ? 1 : 0;
    node->SetTiming(nodeRecord);
    if (what.spin) {
        auto* rotation = new CPDAnimRotation();
        rotation->SetDocument(&doc);
        PDAnimRotationValues by;
        by.by = what.spin;
        rotation->SetValues(by);
        node->SetBehavior(rotation);
    } else if (what.growX) {
        auto* scale = new CPDAnimScale();
        scale->SetDocument(&doc);
        PDAnimScaleValues by;
        by.byX = what.growX;
        by.byY = what.growY;
        scale->SetValues(by);
        node->SetBehavior(scale);
    } else if (what.motion) {
        auto* motion = new CPDAnimMotion();
        motion->SetDocument(&doc);
        PDAnimMotionValues by;
        // Ten thousandths of the page's height.
        by.byY = kTaDrop * 10000 / kTaPageHeight;
        motion->SetValues(by);
        node->SetBehavior(motion);
    } else {
        auto* command = new CPDAnimCommand();
        command->SetDocument(&doc);
        command->SetValues(what.commandType, kPDNoKey);
        node->SetBehavior(command);
    }
    effect->AddBehaviorNode(node);
    if (what.exit) {
        pd_host_tests::AddShowNode(effect, doc, false, nodeRecord.timing.duration);
    }
    main->AddEffect(effect);
}

// The rows of a line of text at y and of the same line dropped by the motion.
struct TaBand {
    LONG top, bottom;
};
constexpr TaBand TaLineAt(LONG y) { return {y - kTaTextHeight / 4, y + kTaTextHeight + kTaTextHeight / 4}; }

class TextAnimation : public pd_host_tests::AnimatedPageHost {
protected:
    // A template of the viewer's own format, named `name` in the test's folder, whose first
    // page holds the line "Host [meeting name] now".
    std::string WriteMeetingTemplate(const char* name) {
        const std::string path = m_folder + "/" + name;
        WriteWith(
            path,
            [](CPDDocument& document, CPDPage& p) {
                TaAddText(document, p, {{u"Host [meeting name] now", kTaFirstLineY}}, nullptr, false, false, kTaTextX,
                          0, true);
                return std::vector<TaEffect>{};
            },
            false);
        return path;
    }
    // The host gives the meeting's texts, `name` the meeting's name.
    void GiveMeetingName(const char* name) {
        m_mod->GetApp().AddInfoPage(name, "1", "Ann", "k", "t", "a", "p", "i", "l", 0x80000000);
    }
    // The template `name` written, the meeting's name "Weekly" given, the template named and
    // the whiteboard shown.
    void ShowMeetingTemplate(const char* name, CPDDocument*& whiteboard) {
        const std::string path = WriteMeetingTemplate(name);
        GiveMeetingName("Weekly");
        ASSERT_TRUE(m_mod->GetApp().SetInfoTemplate(path.c_str()));
        whiteboard = dynamic_cast<CPDDocument*>(m_app->GetWhiteboard());
        ASSERT_NE(whiteboard, nullptr);
        ASSERT_NO_FATAL_FAILURE(ShowWhiteboard(whiteboard));
    }
    // The host shows the whiteboard at full size, out of the show, and the view paints it.
    void ShowWhiteboard(CPDDocument* whiteboard) {
        m_mod->GetApp().SwitchDocument(kDvWhiteboardId, 1);
        ASSERT_EQ(m_app->GetActiveDocument(), whiteboard);
        m_view = dynamic_cast<CDvWbView*>(m_app->GetPageView());
        ASSERT_NE(m_view, nullptr);
        ASSERT_EQ(m_view->m_document, whiteboard);
        whiteboard->m_fitMode = kDvFitNone;
        m_mod->GetApp().SetZoom(kDvWhiteboardId, 10000);
        m_app->GetContext().m_presentationMode = 0;
        Paint();
    }

    // A file of two pages; the first one is filled by the caller, whose effects go into its
    // page's sequence one click each.
    template <typename Fill>
    CPDPage* OpenWith(Fill fill, bool withSequence = true) {
        const std::string path = m_folder + "/text.kvf";
        WriteWith(path, fill, withSequence);
        CPDPage* page = OpenFile(path);
        if (page) Paint();
        return page;
    }
    template <typename Fill>
    void WriteWith(const std::string& path, Fill fill, bool withSequence = true) {
        {
            CPDDocument document(m_app);
            for (int index = 0; index < 2; ++index) {
                CPDPage* page = document.NewPage();
                page->SetSize(kTaPageWidth, kTaPageHeight);
                if (index == 0 && !withSequence) {
                    fill(document, *page);
                    page->RebuildObjectLists();
                } else if (index == 0) {
                    auto* sequence = new CPDAnimSequence();
                    sequence->SetDocument(&document);
                    auto* main = new CPDAnimEffectSequence(sequence);
                    main->SetDocument(&document);
                    std::vector<TaEffect> effects = fill(document, *page);
                    CPDAnimEffectSequence* interactive = nullptr;
                    WORD mainCount = 0;
                    for (const TaEffect& what : effects) {
                        if (what.trigger != kAnimTriggerOnShapeClick) {
                            TaAddEffect(document, main, what);
                            ++mainCount;
                            continue;
                        }
                        if (!interactive) {
                            interactive = new CPDAnimEffectSequence(sequence);
                            interactive->SetDocument(&document);
                        }
                        TaAddEffect(document, interactive, what);
                    }
                    main->SetEffectCount(mainCount);
                    sequence->SetMainSequence(main);
                    if (interactive) {
                        interactive->SetEffectCount(static_cast<WORD>(effects.size() - mainCount));
                        sequence->AddInteractiveSequence(interactive);
                    }
                    EXPECT_NE(page->AddObject(sequence, kPDKindAnimation, false), 0);
                    page->LinkAnimationSequence();
                    page->GetHeader()->m_flags |= kPDPageAnimated;
                }
                document.SaveWorkingPage();
            }
            EXPECT_TRUE(document.SaveFile(path.c_str(), 0));
        }
    }
    // The ink (pixels that are not white) between two page rows across the page, as the
    // device columns it covers, or the device rows: empty when there is none.
    std::vector<int> InkLines(LONG top, LONG bottom, bool rows) {
        const POINT a = ToDevice(0, top), b = ToDevice(kTaPageWidth, bottom);
        const POINT from = rows ? POINT{a.y, a.x} : a, to = rows ? POINT{b.y, b.x} : b;
        std::vector<int> lines;
        for (int line = from.x; line < to.x; ++line) {
            for (int along = from.y; along < to.y; ++along) {
                if ((rows ? Pixel(along, line) : Pixel(line, along)) != kTaWhite) {
                    lines.push_back(line);
                    break;
                }
            }
        }
        return lines;
    }
    std::vector<int> InkColumns(LONG top, LONG bottom) { return InkLines(top, bottom, false); }
    static void PressStart(HWND dialog) {
        SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(CDvAdvancePageDlg::kStart | (BN_CLICKED << 16)),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, CDvAdvancePageDlg::kStart)));
    }

    // "Alpha" over "Beta", the second paragraph moved down by a click; the bands of both lines
    // and of the second one dropped, and the ink of both lines as they first show, neither
    // empty.
    struct TwoParagraphs {
        TaBand first, second, dropped;
        std::vector<int> firstBefore, secondBefore;
    };
    void OpenSecondParagraphMoving(bool withAdvances, TwoParagraphs& lines) {
        CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
            CPDCompositeObject* text = TaAddText(document, p, {{u"Alpha", kTaFirstLineY}, {u"Beta", kTaSecondLineY}},
                                                 nullptr, withAdvances);
            TaEffect e;
            e.target = text->GetKey();
            e.buildLevel = 1;
            e.paragraph = 2;
            return std::vector<TaEffect>{e};
        });
        ASSERT_NE(page, nullptr);
        lines.first = TaLineAt(kTaFirstLineY);
        lines.second = TaLineAt(kTaSecondLineY);
        lines.dropped = TaLineAt(kTaSecondLineY + kTaDrop);
        lines.firstBefore = InkColumns(lines.first.top, lines.first.bottom);
        lines.secondBefore = InkColumns(lines.second.top, lines.second.bottom);
        ASSERT_FALSE(lines.firstBefore.empty());
        ASSERT_FALSE(lines.secondBefore.empty());
    }

public:
    // The ink of the band a test watches while a build step plays.
    std::vector<int> WatchedInk() { return InkColumns(m_band.top, m_band.bottom); }

protected:
    struct Band {
        LONG top, bottom;
    } m_band{0, 0};
};

// A paragraph of 8-bit characters with a bracketed field takes the value the host gives the
// field, and keeps the rest of its text: nothing of it vanishes from the page.
TEST_F(TextAnimation, AnEightBitParagraphTakesTheHostsFieldValue) {
    CPDPage* page = OpenWith(
        [](CPDDocument& document, CPDPage& p) {
            TaAddText(document, p, {{u"Host [name] now", kTaFirstLineY}}, nullptr, false, false, kTaTextX, 0, true);
            return std::vector<TaEffect>{};
        },
        false);
    ASSERT_NE(page, nullptr);
    const TaBand line = TaLineAt(kTaFirstLineY);
    const std::vector<int> before = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(before.empty());

    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    CPDApp& host = m_mod->GetApp();
    ASSERT_EQ(host.DvSetTag(1, "[name]", "Ann"), 1);
    ASSERT_EQ(host.DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
    Paint();

    page = document->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetObjectList().size(), 1u);
    auto* shape = dynamic_cast<CPDShape*>(page->GetObjectList()[0]->GetChildAt(0)->object);
    ASSERT_NE(shape, nullptr);
    CPDTextBody* body = shape->GetTextBody(page);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->GetFrames().size(), 1u);
    std::u16string shown;
    for (CPDTextObject* text : body->GetFrames()[0]->GetTextObjects()) {
        shown += text->GetWideText(page);
    }
    EXPECT_EQ(shown, u"Host Ann now");
    // The line still shows, now with the value in it.
    EXPECT_FALSE(InkColumns(line.top, line.bottom).empty());
}

// The letters the first shape of the page shows, as its text body holds them.
std::u16string TaShownText(CPDPage* page) {
    std::u16string shown;
    if (!page || page->GetObjectList().empty()) return shown;
    auto* shape = dynamic_cast<CPDShape*>(page->GetObjectList()[0]->GetChildAt(0)->object);
    CPDTextBody* body = shape ? shape->GetTextBody(page) : nullptr;
    if (!body) return shown;
    for (CPDTextFrame* frame : body->GetFrames()) {
        for (CPDTextObject* text : frame->GetTextObjects()) shown += text->GetWideText(page);
    }
    return shown;
}

// A template of the viewer's own format, named after the host gave the meeting's texts, is
// what the whiteboard shows, with the meeting's name in place of its field.
TEST_F(TextAnimation, ADocumentTemplateShowsTheMeetingsNameInItsField) {
    CPDDocument* whiteboard = nullptr;
    // Shown, the line holds the value.
    ASSERT_NO_FATAL_FAILURE(ShowMeetingTemplate("info.kvf", whiteboard));
    EXPECT_EQ(TaShownText(whiteboard->GetCurrentPage()), u"Host Weekly now");
    const TaBand line = TaLineAt(kTaFirstLineY);
    const std::vector<int> shown = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(shown.empty());

    // A later name reaches the field at once, and the line drawn again changes.
    GiveMeetingName("Quarterly");
    EXPECT_EQ(TaShownText(whiteboard->GetCurrentPage()), u"Host Quarterly now");
    Paint();
    const std::vector<int> later = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(later.empty());
    EXPECT_NE(later, shown);
}

// A template of the viewer's own format named before the host gives the meeting's texts is
// opened when they come: the whiteboard shows it with the meeting's name in its field.
TEST_F(TextAnimation, ADocumentTemplateNamedBeforeTheTextsIsShownWhenTheyCome) {
    const std::string path = WriteMeetingTemplate("first.kvf");
    CPDApp& host = m_mod->GetApp();
    ASSERT_TRUE(host.SetInfoTemplate(path.c_str()));
    auto* whiteboard = dynamic_cast<CPDDocument*>(m_app->GetWhiteboard());
    ASSERT_NE(whiteboard, nullptr);
    EXPECT_NE(TaShownText(whiteboard->GetCurrentPage()), u"Host [meeting name] now");
    GiveMeetingName("Weekly");
    whiteboard = dynamic_cast<CPDDocument*>(m_app->GetWhiteboard());
    ASSERT_NE(whiteboard, nullptr);

    ASSERT_NO_FATAL_FAILURE(ShowWhiteboard(whiteboard));
    EXPECT_EQ(TaShownText(whiteboard->GetCurrentPage()), u"Host Weekly now");
    const TaBand line = TaLineAt(kTaFirstLineY);
    EXPECT_FALSE(InkColumns(line.top, line.bottom).empty());
}

// The meeting's name stays in the template's field when the whiteboard reads its page again:
// going to the next page and back reads the first one anew from the page store.
TEST_F(TextAnimation, ADocumentTemplatesPageReadAgainKeepsTheMeetingsName) {
    CPDDocument* whiteboard = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowMeetingTemplate("again.kvf", whiteboard));
    CPDApp& host = m_mod->GetApp();
    CPDPage* first = whiteboard->GetCurrentPage();
    ASSERT_EQ(TaShownText(first), u"Host Weekly now");

    // The turn is posted; the host's loop runs it (a generous ceiling for a turn that never comes).
    const auto turnTo = [&](int page) {
        host.SelectSlide(kDvWhiteboardId, page);
        for (int waited = 0; waited < 5000 && whiteboard->GetDisplayPageNumber() != page; waited += 50) {
            HostPumpFor(50);
        }
        return whiteboard->GetDisplayPageNumber();
    };
    ASSERT_EQ(turnTo(1), 1);
    ASSERT_EQ(turnTo(0), 0);
    Paint();
    EXPECT_EQ(TaShownText(whiteboard->GetCurrentPage()), u"Host Weekly now");
    // A later name reaches the page read again too.
    GiveMeetingName("Quarterly");
    EXPECT_EQ(TaShownText(whiteboard->GetCurrentPage()), u"Host Quarterly now");
}

// Printed through the host's print command, a template of the viewer's own format shows the
// meeting's name in its field as the whiteboard shows it, though the job reads the page afresh
// from the page store; a later name reaches the next print too.
TEST_F(TextAnimation, APrintedDocumentTemplateShowsTheMeetingsName) {
    CPDDocument* whiteboard = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowMeetingTemplate("printed.kvf", whiteboard));
    CPDApp& host = m_mod->GetApp();

    const struct {
        const char* name;
        std::u16string line;
    } names[] = {{"Weekly", u"Host Weekly now"}, {"Quarterly", u"Host Quarterly now"}};
    for (const auto& [name, line] : names) {
        SCOPED_TRACE(name);
        GiveMeetingName(name);
        ASSERT_EQ(TaShownText(whiteboard->GetCurrentPage()), line);
        const std::string output = m_folder + "/" + name + ".pdf";
        PrintPagesAsUser(host, kDvWhiteboardId, *whiteboard, output, 1, 1);
        ASSERT_EQ(PdfPageCount(output), 1);
        const PrintedPicture printed = ReadPrintedPage(output, 1);
        ASSERT_GT(printed.width, 0);
        // The shown page laid on the same paper: its line carries ink, and the printed page
        // is that page.
        const PrintedPicture shown = ShownPageOnPaper(*whiteboard, printed.width, printed.height);
        ASSERT_EQ(shown.pixels.size(), printed.pixels.size());
        ASSERT_GT(InkedPixels(shown), 0);
        EXPECT_EQ(DifferingSquares(printed, shown), 0);
    }
}

// An effect on the second paragraph moves that paragraph alone; the first stays as it was.
TEST_F(TextAnimation, AnEffectOnOneParagraphMovesThatParagraphAlone) {
    TwoParagraphs lines;
    ASSERT_NO_FATAL_FAILURE(OpenSecondParagraphMoving(true, lines));
    const auto& [first, second, dropped, firstBefore, secondBefore] = lines;
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());
    Click();
    TicksTo(g_animNow + 1200);
    EXPECT_EQ(InkColumns(first.top, first.bottom), firstBefore);
    EXPECT_TRUE(InkColumns(second.top, second.bottom).empty());
    EXPECT_EQ(InkColumns(dropped.top, dropped.bottom), secondBefore);
}

// Text in a face the document does not embed and without advances of its own is drawn by the
// system, and measured there: while it moves, every frame takes it from where it stood, and at
// the end its old place is empty.
TEST_F(TextAnimation, AParagraphInAFaceTheDocumentDoesNotEmbedLeavesNoTrailWhereItStood) {
    TwoParagraphs lines;
    ASSERT_NO_FATAL_FAILURE(OpenSecondParagraphMoving(false, lines));
    const auto& [first, second, dropped, firstBefore, secondBefore] = lines;
    Click();
    // Half way the paragraph has left its line.
    TicksTo(g_animNow + 500);
    EXPECT_TRUE(InkColumns(second.top, second.bottom).empty());
    TicksTo(g_animNow + 700);
    EXPECT_EQ(InkColumns(first.top, first.bottom), firstBefore);
    EXPECT_TRUE(InkColumns(second.top, second.bottom).empty());
    EXPECT_EQ(InkColumns(dropped.top, dropped.bottom), secondBefore);
    // Nothing between its old and its new place either.
    EXPECT_TRUE(InkColumns(second.bottom, dropped.top).empty());
}

// A growth to twice the size draws the letters twice as wide and twice as high, and a growth
// to twice the width alone draws them twice as wide at their height: whether the effect takes
// the paragraph or the whole text, with or without the characters' advances (without them
// the system's font alone spaces the letters), and in a face the system draws or one the
// document embeds.
class TextGrowth : public TextAnimation,
                   public ::testing::WithParamInterface<std::tuple<bool, bool, bool, bool>> {
protected:
    // The device rows between two page rows that hold ink anywhere across the page.
    std::vector<int> InkRows(LONG top, LONG bottom) { return InkLines(top, bottom, true); }
};

TEST_P(TextGrowth, GrownTextHasItsInkGrownByTheSameFactors) {
    const bool withAdvances = std::get<0>(GetParam()), paragraph = std::get<1>(GetParam());
    const int down = std::get<2>(GetParam()) ? 2 : 1;
    const bool embedded = std::get<3>(GetParam());
    // Grown about its middle, the text stays inside the view.
    constexpr SHORT kLineY = 1500;
    constexpr SHORT kLineX = 1500;
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* text =
            TaAddText(document, p, {{u"HHHH", kLineY}}, nullptr, withAdvances, embedded, kLineX);
        TaEffect e;
        e.target = text->GetKey();
        if (paragraph) {
            e.buildLevel = 1;
            e.paragraph = 1;
        }
        e.growX = 20000;
        e.growY = down * 10000;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    const std::vector<int> before = InkColumns(0, kTaPageHeight);
    const std::vector<int> beforeRows = InkRows(0, kTaPageHeight);
    ASSERT_FALSE(before.empty());
    Click();
    TicksTo(g_animNow + 1200);
    const std::vector<int> after = InkColumns(0, kTaPageHeight);
    const std::vector<int> afterRows = InkRows(0, kTaPageHeight);
    ASSERT_FALSE(after.empty());
    // Edge pixels a glyph only partly covers count whole at either size; and the system font
    // is asked for an average width in whole pixels of the first size.
    const int wide = before.back() - before.front() + 1, grown = after.back() - after.front() + 1;
    EXPECT_NEAR(grown, 2 * wide, 2 + 2 * wide / 25) << wide;
    const int high = beforeRows.back() - beforeRows.front() + 1, tall = afterRows.back() - afterRows.front() + 1;
    EXPECT_NEAR(tall, down * high, 3) << high;
    // The stems too: each twice as wide.
    EXPECT_NEAR(static_cast<double>(after.size()), 2.0 * before.size(), 2.0 + before.size() / 12.0);
}

INSTANTIATE_TEST_SUITE_P(Advances, TextGrowth,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(), ::testing::Bool(), ::testing::Bool()));

// A quarter turn of the text turns its letters with it, in a face the document embeds as in
// one the system draws: the run that lay along the page stands across it, as long as it was
// wide, about its own middle.
class TextSpin : public TextAnimation, public ::testing::WithParamInterface<bool> {};

TEST_P(TextSpin, AQuarterTurnStandsTheRunUp) {
    const bool embedded = GetParam();
    constexpr SHORT kLineY = 1500;
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* text = TaAddText(document, p, {{u"HHHHHH", kLineY}}, nullptr, true, embedded, 1500);
        TaEffect e;
        e.target = text->GetKey();
        e.spin = 900;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    const std::vector<int> before = InkColumns(0, kTaPageHeight);
    const std::vector<int> beforeRows = InkLines(0, kTaPageHeight, true);
    ASSERT_FALSE(before.empty());
    const int wide = before.back() - before.front() + 1, high = beforeRows.back() - beforeRows.front() + 1;
    ASSERT_GT(wide, 3 * high);
    Click();
    TicksTo(g_animNow + 1200);
    const std::vector<int> after = InkColumns(0, kTaPageHeight);
    const std::vector<int> afterRows = InkLines(0, kTaPageHeight, true);
    ASSERT_FALSE(after.empty());
    const int across = after.back() - after.front() + 1, tall = afterRows.back() - afterRows.front() + 1;
    EXPECT_NEAR(tall, wide, 3 + wide / 25);
    EXPECT_NEAR(across, high, 3 + high / 10);
    EXPECT_NEAR((after.back() + after.front()) / 2, (before.back() + before.front()) / 2, 2 + high / 2);
    EXPECT_NEAR((afterRows.back() + afterRows.front()) / 2, (beforeRows.back() + beforeRows.front()) / 2, 2 + high / 2);
}

INSTANTIATE_TEST_SUITE_P(Faces, TextSpin, ::testing::Bool());

// The underline of grown text grows with its letters: it stays under them, in a face the
// document embeds as in one the system draws.
class TextGrowthUnderline : public TextAnimation, public ::testing::WithParamInterface<bool> {};

TEST_P(TextGrowthUnderline, TheLineStaysUnderTheGrownLetters) {
    constexpr SHORT kLineY = 1500;
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* text =
            TaAddText(document, p, {{u"IIII", kLineY}}, nullptr, true, GetParam(), 1500, kPDStyleUnderline);
        TaEffect e;
        e.target = text->GetKey();
        e.growX = 20000;
        e.growY = 20000;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    Click();
    TicksTo(g_animNow + 1200);
    const std::vector<int> columns = InkColumns(0, kTaPageHeight);
    const std::vector<int> rows = InkLines(0, kTaPageHeight, true);
    ASSERT_FALSE(columns.empty());
    ASSERT_FALSE(rows.empty());
    // Along a row through the upper half of the letters: the first letter's stem, and the first
    // column after it, under which only the line lies.
    const int upper = rows.front() + (rows.back() - rows.front()) / 4;
    int stem = columns.front();
    while (stem <= columns.back() && Pixel(stem, upper) == kTaWhite) ++stem;
    int gap = stem;
    while (gap <= columns.back() && Pixel(gap, upper) != kTaWhite) ++gap;
    ASSERT_LT(gap, columns.back());
    // The stem ends at the baseline; the line lies below it.
    int baseline = upper;
    while (Pixel(stem, baseline + 1) != kTaWhite) ++baseline;
    std::vector<int> lineRows;
    for (int y = rows.front(); y <= rows.back(); ++y) {
        if (Pixel(gap, y) != kTaWhite) lineRows.push_back(y);
    }
    ASSERT_FALSE(lineRows.empty()) << "the line runs under the gap between the letters";
    EXPECT_GT(lineRows.front(), baseline);
}

INSTANTIATE_TEST_SUITE_P(Faces, TextGrowthUnderline, ::testing::Bool());

// By word (and by letter), each unit starts a pass after the one before it: when the first
// has dropped, the second still stands; at the end both have dropped.
class TextUnitAnimation : public TextAnimation, public ::testing::WithParamInterface<BYTE> {};

TEST_P(TextUnitAnimation, EachUnitMovesInItsTurn) {
    const BYTE unit = GetParam();
    const std::u16string text = unit == kAnimTextUnitWord ? u"MMM WWW" : u"MW";
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* composite = TaAddText(document, p, {{text, kTaFirstLineY}});
        TaEffect e;
        e.target = composite->GetKey();
        e.textUnit = unit;
        // Each unit a whole pass after the one before it.
        e.textUnitDelay = 100;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    const TaBand line = TaLineAt(kTaFirstLineY), dropped = TaLineAt(kTaFirstLineY + kTaDrop);
    const std::vector<int> before = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(before.empty());
    // Where the first unit ends and the second begins: the widest gap between ink columns.
    size_t split = 0;
    for (size_t i = 1; i < before.size(); ++i) {
        if (before[i] - before[i - 1] > before[split + 1] - before[split]) split = i - 1;
    }
    const std::vector<int> firstUnit(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(split) + 1);
    const std::vector<int> secondUnit(before.begin() + static_cast<std::ptrdiff_t>(split) + 1, before.end());
    ASSERT_FALSE(firstUnit.empty());
    ASSERT_FALSE(secondUnit.empty());
    Click();
    const DWORD start = g_animNow;
    TicksTo(start + 1020);
    EXPECT_EQ(InkColumns(line.top, line.bottom), secondUnit);
    EXPECT_EQ(InkColumns(dropped.top, dropped.bottom), firstUnit);
    TicksTo(start + 2200);
    EXPECT_TRUE(InkColumns(line.top, line.bottom).empty());
    EXPECT_EQ(InkColumns(dropped.top, dropped.bottom), before);
}

INSTANTIATE_TEST_SUITE_P(Units, TextUnitAnimation, ::testing::Values(kAnimTextUnitWord, kAnimTextUnitLetter));

// The host fills a field of a paragraph that a word or letter effect of the page has already
// cut into its units: the page and the effect then show the value, not the field's name. A
// value of fewer or more words (letters) than the name is played unit by unit all the same:
// each pass of the effect moves the next unit of the value, from the left; the last pass moves
// the value's last unit, and what follows the effect starts right then. In the end the line
// stands dropped just as the filled line stood. So too when the effect has already played an
// earlier value of the field, the user stepped back, and the host then gave this one.
struct FilledFieldCase {
    BYTE unit;
    const char* value;
    const char16_t* shown;
    const char* earlier = nullptr;
};

class FilledFieldUnitAnimation : public TextAnimation, public ::testing::WithParamInterface<FilledFieldCase> {};

TEST_P(FilledFieldUnitAnimation, TheEffectMovesTheHostsValue) {
    const FilledFieldCase& c = GetParam();
    // What follows the effect: a line of its own, moved down after it.
    constexpr SHORT kNextLineY = kTaSecondLineY;
    // Near the window's left edge: the longest value fits in its width.
    constexpr SHORT kLineX = 150;
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* composite =
            TaAddText(document, p, {{u"Hi [full name], go", kTaFirstLineY}}, nullptr, true, false, kLineX);
        CPDCompositeObject* next = TaAddText(document, p, {{u"Zz", kNextLineY}});
        TaEffect e;
        e.target = composite->GetKey();
        e.textUnit = c.unit;
        // Each unit a whole pass after the one before it.
        e.textUnitDelay = 100;
        TaEffect after;
        after.target = next->GetKey();
        after.trigger = kAnimTriggerAfterPrevious;
        return std::vector<TaEffect>{e, after};
    });
    ASSERT_NE(page, nullptr);
    const TaBand line = TaLineAt(kTaFirstLineY), dropped = TaLineAt(kTaFirstLineY + kTaDrop);
    const TaBand nextLine = TaLineAt(kNextLineY);
    const std::vector<int> named = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(named.empty());

    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    CPDApp& host = m_mod->GetApp();
    if (c.earlier) {
        ASSERT_EQ(host.DvSetTag(1, "[full name]", c.earlier), 1);
        ASSERT_EQ(host.DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
        Paint();
        Click();
        TicksTo(g_animNow + 30000);
        SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
        Paint();
    }
    ASSERT_EQ(host.DvSetTag(1, "[full name]", c.value), 1);
    ASSERT_EQ(host.DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
    Paint();
    const std::u16string shown = c.shown;
    EXPECT_EQ(TaShownText(document->GetCurrentPage()), shown);
    const std::vector<int> filled = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(filled.empty());
    // The value's letters, not the name's, are on the window.
    EXPECT_NE(filled, named);
    // The text after the field follows the value: where the name stood no gap opens, none
    // twice as wide as the widest space of the named line (a space beside a narrow letter
    // may come out a pixel wider than those).
    const auto widestGap = [](const std::vector<int>& ink) {
        int widest = 0;
        for (size_t i = 1; i < ink.size(); ++i) widest = std::max(widest, ink[i] - ink[i - 1]);
        return widest;
    };
    EXPECT_LE(widestGap(filled), 2 * widestGap(named));
    ASSERT_FALSE(InkColumns(nextLine.top, nextLine.bottom).empty());
    // All of the line is on the window, its last unit too.
    RECT client{};
    GetClientRect(m_view->m_hWnd, &client);
    ASSERT_LT(filled.back() + 1, client.right);

    // The units of the shown line: its words, or its letters.
    size_t units = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const bool letter = shown[i] != u' ';
        if (c.unit == kAnimTextUnitLetter ? letter : letter && (i + 1 == shown.size() || shown[i + 1] == u' ')) ++units;
    }
    Click();
    const DWORD start = g_animNow;
    size_t standing = filled.size() + 1;
    for (size_t k = 0; k <= units; ++k) {
        SCOPED_TRACE(testing::Message() << "pass " << k << " of " << units);
        TicksTo(start + static_cast<DWORD>(k) * 1000 + 20);
        // The units not yet moved stand at the right of the line; those moved lie dropped at
        // its left, their places the same across the page.
        const std::vector<int> onLine = InkColumns(line.top, line.bottom);
        const std::vector<int> below = InkColumns(dropped.top, dropped.bottom);
        ASSERT_LE(onLine.size(), filled.size());
        EXPECT_EQ(onLine, std::vector<int>(filled.end() - static_cast<std::ptrdiff_t>(onLine.size()), filled.end()));
        EXPECT_EQ(below, std::vector<int>(filled.begin(), filled.end() - static_cast<std::ptrdiff_t>(onLine.size())));
        // Every pass moves a unit: none of them moves nothing.
        EXPECT_LT(onLine.size(), standing);
        standing = onLine.size();
        // Until the value's last unit has moved, what follows the effect waits.
        EXPECT_FALSE(InkColumns(nextLine.top, nextLine.bottom).empty());
    }
    EXPECT_EQ(standing, 0u);
    // The effect ended with its last unit: the next line is on its way at once.
    TicksTo(start + static_cast<DWORD>(units) * 1000 + 600);
    EXPECT_TRUE(InkColumns(nextLine.top, nextLine.bottom).empty());
}

// Values of as many words as the field's name, of fewer and of more; by letter, fewer and
// more letters than the name's; and values given after an earlier one of another count played.
INSTANTIATE_TEST_SUITE_P(Units, FilledFieldUnitAnimation,
                         ::testing::Values(FilledFieldCase{kAnimTextUnitWord, "Ann Lee", u"Hi Ann Lee, go"},
                                           FilledFieldCase{kAnimTextUnitWord, "Ada", u"Hi Ada, go"},
                                           FilledFieldCase{kAnimTextUnitWord, "A B C", u"Hi A B C, go"},
                                           FilledFieldCase{kAnimTextUnitLetter, "Ann Lee", u"Hi Ann Lee, go"},
                                           FilledFieldCase{kAnimTextUnitLetter, "Ada", u"Hi Ada, go"},
                                           FilledFieldCase{kAnimTextUnitLetter, "iiiiiiiiiiiiii", u"Hi iiiiiiiiiiiiii, go"},
                                           FilledFieldCase{kAnimTextUnitWord, "Ada", u"Hi Ada, go", "A B C"},
                                           FilledFieldCase{kAnimTextUnitLetter, "iiiiiiiiiiiiii", u"Hi iiiiiiiiiiiiii, go", "Ada"}));

// The host fills a field of a text whose units a word or letter effect moves down in turn,
// an entrance (hidden until its turn) or a motion of its own (shown before it). However the
// value arrives (a fill on the page shown, or a page read again while the value is set), the
// units look as the effect has them: before the click the entrance shows none of them; each
// pass takes one more unit down; a fill after the effect has played (the host gives its
// values again) leaves the moved units where they are; a step back shows the line as before.
struct FilledAgainCase {
    BYTE unit;
    bool entrance;
    // The value set, then the page left and shown again.
    bool reread;
};

class FilledFieldPlayedState : public TextAnimation, public ::testing::WithParamInterface<FilledAgainCase> {};

TEST_P(FilledFieldPlayedState, TheUnitsLookAsTheEffectHasThem) {
    const FilledAgainCase& c = GetParam();
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* composite =
            TaAddText(document, p, {{u"Hi [full name], go", kTaFirstLineY}}, nullptr, true, false, 150);
        TaEffect e;
        e.target = composite->GetKey();
        e.textUnit = c.unit;
        e.textUnitDelay = 100;
        e.entrance = c.entrance;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    const TaBand line = TaLineAt(kTaFirstLineY), dropped = TaLineAt(kTaFirstLineY + kTaDrop);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    CPDApp& host = m_mod->GetApp();
    const auto fill = [&] {
        ASSERT_EQ(host.DvSetTag(1, "[full name]", "Ann Lee"), 1);
        ASSERT_EQ(host.DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
        Paint();
    };
    ASSERT_NO_FATAL_FAILURE(fill());
    if (c.reread) {
        SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_END, 0);
        Paint();
        SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_HOME, 0);
        Paint();
    }
    const std::u16string shown = u"Hi Ann Lee, go";
    EXPECT_EQ(TaShownText(document->GetCurrentPage()), shown);
    const std::vector<int> before = InkColumns(line.top, line.bottom);
    EXPECT_EQ(before.empty(), c.entrance);
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());

    size_t units = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const bool letter = shown[i] != u' ';
        if (c.unit == kAnimTextUnitLetter ? letter : letter && (i + 1 == shown.size() || shown[i + 1] == u' ')) ++units;
    }
    Click();
    const DWORD start = g_animNow;
    std::vector<int> below;
    for (size_t k = 0; k <= units; ++k) {
        SCOPED_TRACE(testing::Message() << "pass " << k << " of " << units);
        TicksTo(start + static_cast<DWORD>(k) * 1000 + 20);
        const std::vector<int> now = InkColumns(dropped.top, dropped.bottom);
        // One more unit lies dropped at each pass, the first ones where they were.
        if (k == 0) {
            EXPECT_TRUE(now.empty());
        } else {
            EXPECT_GT(now.size(), below.size());
            EXPECT_EQ(std::vector<int>(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(std::min(below.size(), now.size()))), below);
        }
        below = now;
    }
    EXPECT_TRUE(InkColumns(line.top, line.bottom).empty());
    ASSERT_FALSE(below.empty());
    if (!c.entrance) {
        EXPECT_EQ(below, before);
    }

    // The host gives its values again once the effect has played.
    ASSERT_NO_FATAL_FAILURE(fill());
    EXPECT_TRUE(InkColumns(line.top, line.bottom).empty());
    EXPECT_EQ(InkColumns(dropped.top, dropped.bottom), below);

    SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
    Paint();
    EXPECT_EQ(InkColumns(line.top, line.bottom), before);
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());
}

INSTANTIATE_TEST_SUITE_P(Units, FilledFieldPlayedState,
                         ::testing::Values(FilledAgainCase{kAnimTextUnitWord, true, false},
                                           FilledAgainCase{kAnimTextUnitLetter, true, false},
                                           FilledAgainCase{kAnimTextUnitWord, true, true},
                                           FilledAgainCase{kAnimTextUnitWord, false, false},
                                           FilledAgainCase{kAnimTextUnitLetter, false, true}));

// While a word effect moves the host's value "Ann Lee", the host fills a field half way
// through a word's pass (the second's, or the third's): the same field with the same value,
// or a field the text does not hold; or the show is paused there, the fill comes while it
// stands, and the show is resumed a while later. The frame painted right after the fill shows
// the words already moved dropped, the one moving half way down, the rest on the line (an
// entrance: hidden, though a later effect of the same click that shows them before it starts
// moves them too); then the one moving goes on, the rest follow in their turn (none before it),
// and none starts over.
struct MidwayFill {
    const char* name;
    DWORD key;
    const char* field;
    const char* value;
    // Since the click; a whole pass per word.
    DWORD at = 1500;
    bool entrance = false;
    // The show paused at `at`, the fill this long after, the resume 3 s later.
    DWORD pausedFor = 0;
    // With the click, a motion by word of the same text, 10 s later.
    bool withLater = false;
    // The text holds the field filled: it is cut anew. Otherwise the fill leaves the frame
    // exactly as it was, not a row moved.
    bool held = true;
};

class FillWhileTheWordsMove : public TextAnimation, public ::testing::WithParamInterface<MidwayFill> {};

void PrintTo(const MidwayFill& c, std::ostream* out) { *out << c.name; }

TEST_P(FillWhileTheWordsMove, KeepsTheWordsInTheirPlaces) {
    const MidwayFill& c = GetParam();
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* composite =
            TaAddText(document, p, {{u"Hi [full name], go", kTaFirstLineY}}, nullptr, true, false, 150);
        TaEffect e;
        e.target = composite->GetKey();
        e.textUnit = kAnimTextUnitWord;
        e.textUnitDelay = 100;
        e.entrance = c.entrance;
        if (!c.withLater) {
            return std::vector<TaEffect>{e};
        }
        TaEffect later = e;
        later.entrance = false;
        later.trigger = kAnimTriggerWithPrevious;
        later.delay = 10000;
        return std::vector<TaEffect>{e, later};
    });
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    CPDApp& host = m_mod->GetApp();
    const DWORD id = static_cast<DWORD>(document->GetDocumentId());
    const auto fill = [&](DWORD key, const char* field, const char* value) {
        ASSERT_EQ(host.DvSetTag(key, field, value), 1);
        ASSERT_EQ(host.DvApplyTags(key, id), 1);
        // The window is painted again, as the fill asks.
        Paint();
    };
    ASSERT_NO_FATAL_FAILURE(fill(1, "[full name]", "Ann Lee"));
    const TaBand line = TaLineAt(kTaFirstLineY), dropped = TaLineAt(kTaFirstLineY + kTaDrop);
    // Between the two: a word half way down.
    const TaBand midway{line.bottom, dropped.top};
    const std::vector<int> filled = InkColumns(line.top, line.bottom);
    EXPECT_EQ(filled.empty(), c.entrance);
    struct Frame {
        std::vector<int> onLine, midway, below;
    };
    const auto frame = [&] {
        return Frame{InkColumns(line.top, line.bottom), InkColumns(midway.top, midway.bottom),
                     InkColumns(dropped.top, dropped.bottom)};
    };
    Click();
    const DWORD start = g_animNow;
    // "Hi Ann Lee, go": four words; at each pass (a little after its start: an entrance's word
    // has come) and right after the fill.
    constexpr DWORD kWords = 4;
    const DWORD into = c.entrance ? 60 : 20;
    std::vector<Frame> passes;
    Frame atFill, later;
    // The time the show stood paused.
    DWORD stood = 0;
    for (DWORD k = 0; k <= kWords; ++k) {
        TicksTo(start + stood + k * 1000 + into);
        passes.push_back(frame());
        if (k == c.at / 1000) {
            TicksTo(start + c.at);
            const std::vector<int> rowsBefore = InkLines(0, kTaPageHeight, true);
            CPDAnimSequence* animation = page->GetAnimationSequence();
            ASSERT_NE(animation, nullptr);
            ASSERT_NE(animation->GetMainSequence(), nullptr);
            CPDAnimEffect* effect = animation->GetMainSequence()->GetEffect(0);
            ASSERT_NE(effect, nullptr);
            // The effect's units as the text was cut for it.
            const auto units = [effect] {
                std::vector<const CPDAnimBehaviorNode*> copies;
                for (int i = 0; i < effect->GetTextUnitCopyCount(); ++i) copies.push_back(effect->GetTextUnitCopy(i));
                return copies;
            };
            const std::vector<const CPDAnimBehaviorNode*> unitsBefore = units();
            ASSERT_FALSE(unitsBefore.empty());
            if (c.pausedFor) {
                // The page's pause request.
                ASSERT_TRUE(page->OnAnimationKey(m_view, 1, 0));
                g_animNow += c.pausedFor;
            }
            ASSERT_NO_FATAL_FAILURE(fill(c.key, c.field, c.value));
            atFill = frame();
            if (!c.held) {
                EXPECT_EQ(InkLines(0, kTaPageHeight, true), rowsBefore);
                // Not cut anew: the very units go on.
                EXPECT_EQ(units(), unitsBefore);
            }
            if (c.pausedFor) {
                // The paint does not set the paused show going.
                EXPECT_EQ(animation->GetTimerId(), 0u);
                g_animNow += 3000;
                stood = g_animNow - (start + c.at);
                ASSERT_TRUE(page->OnAnimationKey(m_view, 2, 0));
            }
            // Before the next word's turn.
            TicksTo(start + stood + c.at + 100);
            later = frame();
        }
    }
    // In the end the whole line lies dropped; its words are split at its three widest gaps.
    const std::vector<int> all = passes.back().below;
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(passes.back().onLine.empty());
    if (!c.entrance) {
        EXPECT_EQ(all, filled);
    }
    std::vector<size_t> gaps;
    for (size_t i = 1; i < all.size(); ++i) gaps.push_back(i);
    std::stable_sort(gaps.begin(), gaps.end(), [&](size_t a, size_t b) { return all[a] - all[a - 1] > all[b] - all[b - 1]; });
    ASSERT_GE(gaps.size(), kWords - 1);
    std::vector<size_t> cuts(gaps.begin(), gaps.begin() + (kWords - 1));
    std::sort(cuts.begin(), cuts.end());
    cuts.insert(cuts.begin(), 0);
    cuts.push_back(all.size());
    // The ink of words [from, to).
    const auto words = [&](DWORD from, DWORD to) {
        return std::vector<int>(all.begin() + static_cast<std::ptrdiff_t>(cuts[from]),
                                all.begin() + static_cast<std::ptrdiff_t>(cuts[std::max(from, to)]));
    };
    for (DWORD k = 0; k <= kWords; ++k) {
        SCOPED_TRACE(testing::Message() << "pass " << k);
        // The word whose pass has just begun is still on the line; those before it lie dropped.
        EXPECT_EQ(passes[k].onLine, words(k, c.entrance ? std::min(k + 1, kWords) : kWords));
        EXPECT_TRUE(passes[k].midway.empty());
        EXPECT_EQ(passes[k].below, words(0, k));
    }
    // Right after the fill, before the clock ticks again.
    const DWORD moving = c.at / 1000;
    EXPECT_EQ(atFill.onLine, c.entrance ? std::vector<int>{} : words(moving + 1, kWords));
    EXPECT_EQ(atFill.midway, words(moving, moving + 1));
    EXPECT_EQ(atFill.below, words(0, moving));
    EXPECT_EQ(later.onLine, atFill.onLine);
    EXPECT_EQ(later.midway, atFill.midway);
    EXPECT_EQ(later.below, atFill.below);
}

INSTANTIATE_TEST_SUITE_P(TextAnimation, FillWhileTheWordsMove,
                         ::testing::Values(MidwayFill{"theSameValueAgain", 1, "[full name]", "Ann Lee"},
                                           MidwayFill{"theSameValueLater", 1, "[full name]", "Ann Lee", 2500},
                                           MidwayFill{"anEntrance", 1, "[full name]", "Ann Lee", 1500, true},
                                           MidwayFill{"anEntranceLater", 1, "[full name]", "Ann Lee", 2500, true},
                                           MidwayFill{"aFieldTheTextDoesNotHold", 2, "[company]", "Acme", 1500, false, 0, false, false},
                                           MidwayFill{"whilePaused", 1, "[full name]", "Ann Lee", 1500, false, 700},
                                           MidwayFill{"anEntranceWhilePaused", 1, "[full name]", "Ann Lee", 1500, true, 700},
                                           MidwayFill{"anEntranceWithALaterMotion", 1, "[full name]", "Ann Lee", 1500, true, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each word drops and comes back up, a pass after the one before it; the host fills the field
// again while the second word is half way back up and the third half way down, or once the
// second is back on the line, the third half way back and the fourth half way down: the frame
// painted right after the fill has them where they were, none dropped, and so do the next
// ticks; in the end every word stands on the line as before.
struct BounceFill {
    const char* name;
    // Since the click.
    DWORD at;
};

class FillWhileTheWordsBounce : public TextAnimation, public ::testing::WithParamInterface<BounceFill> {};

void PrintTo(const BounceFill& c, std::ostream* out) { *out << c.name; }

TEST_P(FillWhileTheWordsBounce, AWordOnItsWayBackOrBackStaysSo) {
    const BounceFill& c = GetParam();
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* composite =
            TaAddText(document, p, {{u"Hi [full name], go", kTaFirstLineY}}, nullptr, true, false, 150);
        TaEffect e;
        e.target = composite->GetKey();
        e.textUnit = kAnimTextUnitWord;
        e.textUnitDelay = 100;
        e.bounce = true;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    const auto fill = [&] {
        ASSERT_EQ(m_mod->GetApp().DvSetTag(1, "[full name]", "Ann Lee"), 1);
        ASSERT_EQ(m_mod->GetApp().DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
        Paint();
    };
    ASSERT_NO_FATAL_FAILURE(fill());
    const TaBand line = TaLineAt(kTaFirstLineY), dropped = TaLineAt(kTaFirstLineY + kTaDrop);
    const TaBand midway{line.bottom, dropped.top};
    const std::vector<int> filled = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(filled.empty());
    Click();
    const DWORD start = g_animNow;
    TicksTo(start + c.at);
    const std::vector<int> onLine = InkColumns(line.top, line.bottom);
    const std::vector<int> moving = InkColumns(midway.top, midway.bottom);
    ASSERT_FALSE(onLine.empty());
    ASSERT_FALSE(moving.empty());
    ASSERT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());
    ASSERT_NO_FATAL_FAILURE(fill());
    EXPECT_EQ(InkColumns(line.top, line.bottom), onLine);
    EXPECT_EQ(InkColumns(midway.top, midway.bottom), moving);
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());
    TicksTo(start + c.at + 60);
    EXPECT_EQ(InkColumns(line.top, line.bottom), onLine);
    EXPECT_EQ(InkColumns(midway.top, midway.bottom), moving);
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());
    TicksTo(start + 9000);
    Paint();
    EXPECT_EQ(InkColumns(line.top, line.bottom), filled);
    EXPECT_TRUE(InkColumns(midway.top, dropped.bottom).empty());
}

INSTANTIATE_TEST_SUITE_P(TextAnimation, FillWhileTheWordsBounce,
                         ::testing::Values(BounceFill{"secondOnItsWayBack", 2500},
                                           BounceFill{"secondBackOnTheLine", 3500}),
                         [](const auto& info) { return std::string(info.param.name); });

// While a word effect moves its words, the view is painted again: only where the moving words
// stand does the paint take the frame of the effect; the rest stays as the paint drew it, with
// the presenter's pointer over the page and, on a turned page, turned.
class PaintWhileTheWordsMove : public TextAnimation {
protected:
    // The page with the moving text and, near the page's foot (which a quarter turn shows), a
    // still line; the second word half way down.
    void OpenAndPlayHalfWay() {
        CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
            CPDCompositeObject* composite = TaAddText(document, p, {{u"Hi Ann Lee, go", kTaFirstLineY}});
            TaAddText(document, p, {{u"Still", kStillY}}, nullptr, true, false, 3000);
            TaEffect e;
            e.target = composite->GetKey();
            e.textUnit = kAnimTextUnitWord;
            e.textUnitDelay = 100;
            return std::vector<TaEffect>{e};
        });
        ASSERT_NE(page, nullptr);
        m_page = page;
        Click();
        TicksTo(g_animNow + 1500);
        CPDAnimSequence* animation = page->GetAnimationSequence();
        ASSERT_NE(animation, nullptr);
        ASSERT_NE(animation->GetTimerId(), 0u);
    }
    static constexpr SHORT kStillY = 8500;
    CPDPage* m_page = nullptr;
};

TEST_F(PaintWhileTheWordsMove, ThePresentersPointerStaysOverThePage) {
    constexpr POINT kPointer = {4200, 3200};
    ASSERT_NO_FATAL_FAILURE(OpenAndPlayHalfWay());
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    // Right of where the words drop.
    const POINT at = ToDevice(kPointer.x, kPointer.y);
    RECT client = {};
    GetClientRect(m_view->m_hWnd, &client);
    ASSERT_LT(at.x + 8, client.right);
    ASSERT_LT(at.y + 8, client.bottom);
    // The pointer image's middle is navy.
    const COLORREF navy = RGB(0, 0, 128);
    const auto pointerShown = [&] {
        for (int y = at.y - 8; y <= at.y + 8; ++y) {
            for (int x = at.x - 8; x <= at.x + 8; ++x) {
                if (Pixel(x, y) == navy) return true;
            }
        }
        return false;
    };
    m_view->SetRemotePointerTarget(document->GetDocumentId(), document->GetCurrentPageNumber());
    m_view->ShowRemotePointer(kPointer.x, kPointer.y, true);
    UpdateWindow(m_view->m_hWnd);
    EXPECT_TRUE(pointerShown());
    Paint();
    EXPECT_TRUE(pointerShown());
    // The words still move.
    TicksTo(g_animNow + 60);
    EXPECT_TRUE(pointerShown());
}

TEST_F(PaintWhileTheWordsMove, ATurnedPageStaysTurned) {
    ASSERT_NO_FATAL_FAILURE(OpenAndPlayHalfWay());
    m_page->GetHeader()->SetRotation(90);
    Paint();
    RECT client = {};
    GetClientRect(m_view->m_hWnd, &client);
    // The view's picture as the paint draws it.
    HDC window = GetDC(m_view->m_hWnd);
    HBITMAP bitmap = CreateCompatibleBitmap(window, client.right, client.bottom);
    HDC picture = CreateCompatibleDC(window);
    ReleaseDC(m_view->m_hWnd, window);
    HGDIOBJ previous = SelectObject(picture, bitmap);
    ASSERT_TRUE(m_view->PaintView(picture));
    int differing = 0, compared = 0, ink = 0;
    // The frames are turned too: nowhere does the window differ from the picture.
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            const COLORREF expected = GetPixel(picture, x, y) & 0xFFFFFF;
            ++compared;
            ink += expected != kTaWhite;
            differing += Pixel(x, y) != expected;
        }
    }
    SelectObject(picture, previous);
    DeleteDC(picture);
    DeleteObject(bitmap);
    m_page->GetHeader()->SetRotation(0);
    ASSERT_GT(compared, 0);
    EXPECT_GT(ink, 0);
    EXPECT_EQ(differing, 0);
}

// The timer's ticks go on while the words move: what the view draws over its page (the
// presenter's pointer, the text being typed) stays where a word passes under it, and after a
// turn, a scroll or a zoom the frames land where a paint of the page puts the words.
class TicksWhileTheWordsMove : public PaintWhileTheWordsMove {
protected:
    // The page point of a device point in the view's mapping.
    POINT ToPage(POINT device) {
        HDC dc = CreateCompatibleDC(nullptr);
        m_view->SetDrawMapping(dc);
        DPtoLP(dc, &device, 1);
        DeleteDC(dc);
        return device;
    }
    // The device box of the ink between the line and where the words land: the word on its
    // way down, half way at the start.
    bool MovingWord(RECT* box) {
        const LONG top = ToDevice(0, kTaFirstLineY + kTaTextHeight + kTaTextHeight / 4).y + 1;
        const LONG bottom = ToDevice(0, kTaFirstLineY + kTaDrop - kTaTextHeight / 4).y - 1;
        const LONG right = ToDevice(kTaPageWidth, 0).x;
        RECT client = {};
        GetClientRect(m_view->m_hWnd, &client);
        *box = {INT_MAX, INT_MAX, -1, -1};
        for (LONG y = top; y < bottom && y < client.bottom; ++y) {
            for (LONG x = 0; x < right && x < client.right; ++x) {
                if (Pixel(x, y) != kTaWhite) {
                    *box = {std::min(box->left, x), std::min(box->top, y), std::max(box->right, x + 1),
                            std::max(box->bottom, y + 1)};
                }
            }
        }
        return box->right > box->left;
    }
    int Count(COLORREF colour, const RECT& area) {
        int found = 0;
        for (LONG y = area.top; y < area.bottom; ++y) {
            for (LONG x = area.left; x < area.right; ++x) {
                found += Pixel(x, y) == colour;
            }
        }
        return found;
    }
    // Pixels of a colour in the view's picture as a paint draws it, frames aside.
    int PaintedCount(COLORREF colour, const RECT& area) {
        RECT client = {};
        GetClientRect(m_view->m_hWnd, &client);
        HDC window = GetDC(m_view->m_hWnd);
        HBITMAP bitmap = CreateCompatibleBitmap(window, client.right, client.bottom);
        HDC picture = CreateCompatibleDC(window);
        ReleaseDC(m_view->m_hWnd, window);
        HGDIOBJ previous = SelectObject(picture, bitmap);
        EXPECT_TRUE(m_view->PaintView(picture));
        int found = 0;
        for (LONG y = area.top; y < area.bottom; ++y) {
            for (LONG x = area.left; x < area.right; ++x) {
                found += (GetPixel(picture, x, y) & 0xFFFFFF) == colour;
            }
        }
        SelectObject(picture, previous);
        DeleteDC(picture);
        DeleteObject(bitmap);
        return found;
    }
    // The box of the ink within a device area; empty without ink.
    RECT InkBox(const RECT& area) {
        RECT client = {};
        GetClientRect(m_view->m_hWnd, &client);
        RECT box = {INT_MAX, INT_MAX, -1, -1};
        for (LONG y = std::max<LONG>(area.top, 0); y < std::min(area.bottom, client.bottom); ++y) {
            for (LONG x = std::max<LONG>(area.left, 0); x < std::min(area.right, client.right); ++x) {
                if (Pixel(x, y) != kTaWhite) {
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                           std::max(box.bottom, y + 1)};
                }
            }
        }
        return box.right > box.left ? box : RECT{};
    }
};

TEST_F(TicksWhileTheWordsMove, ThePresentersPointerOverAMovingWordStays) {
    ASSERT_NO_FATAL_FAILURE(OpenAndPlayHalfWay());
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    RECT word = {};
    ASSERT_TRUE(MovingWord(&word));
    // The pointer on the word's middle, where the next frames redraw.
    const POINT centre = {(word.left + word.right) / 2, (word.top + word.bottom) / 2};
    const POINT at = ToPage(centre);
    const RECT around = {centre.x - 8, centre.y - 8, centre.x + 9, centre.y + 9};
    const COLORREF navy = RGB(0, 0, 128);
    m_view->SetRemotePointerTarget(document->GetDocumentId(), document->GetCurrentPageNumber());
    m_view->ShowRemotePointer(at.x, at.y, true);
    UpdateWindow(m_view->m_hWnd);
    const int shown = Count(navy, around);
    ASSERT_GT(shown, 0);
    for (int tick = 1; tick <= 4; ++tick) {
        Tick(g_animNow + 30);
        EXPECT_EQ(Count(navy, around), shown) << "tick " << tick;
    }
    m_view->ShowRemotePointer(0, 0, false);
    UpdateWindow(m_view->m_hWnd);
    // The word went on down under it.
    RECT later = {};
    ASSERT_TRUE(MovingWord(&later));
    EXPECT_GT(later.top, word.top);
}

TEST_F(TicksWhileTheWordsMove, TextTypedOverAMovingWordStays) {
    constexpr COLORREF kBlue = RGB(0, 0, 255);
    ASSERT_NO_FATAL_FAILURE(OpenAndPlayHalfWay());
    RECT word = {};
    ASSERT_TRUE(MovingWord(&word));
    m_app->GetToolSet().m_color = kBlue;
    ASSERT_TRUE(m_app->GetToolSet().SelectTool(kDvTextToolType));
    // The text goes on the line above the click: over the word.
    POINT click = {word.left, word.bottom};
    const LPARAM packed = static_cast<LPARAM>(click.y) << 16 | click.x;
    ClientToScreen(m_view->m_hWnd, &click);
    SetCursorPos(click.x, click.y);
    SendMessageA(m_view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, packed);
    SendMessageA(m_view->m_hWnd, WM_LBUTTONUP, 0, packed);
    for (const char* c = "WWWWWW"; *c; ++c) {
        SendMessageA(m_view->m_hWnd, WM_CHAR, static_cast<BYTE>(*c), 0);
    }
    const RECT area = {word.left - 8, word.top - 8, word.right + 8, word.bottom + 8};
    // What a paint shows of it (the page's image with the text drawn over it once): the frames
    // keep it so.
    Paint();
    const int typed = PaintedCount(kBlue, area);
    ASSERT_GT(typed, 0);
    for (int tick = 1; tick <= 4; ++tick) {
        Tick(g_animNow + 30);
        EXPECT_EQ(Count(kBlue, area), typed) << "tick " << tick;
    }
    m_app->GetToolSet().SelectNone();
}

struct ViewChangeCase {
    const char* name;
    // A turn of the page, or a scroll message with its code and position, or the zoom-in
    // command.
    int degrees;
    UINT scroll;
    WORD code, position;
    bool zoomIn;
};

class ViewChangeWhileTheWordsMove : public TicksWhileTheWordsMove,
                                    public ::testing::WithParamInterface<ViewChangeCase> {};

TEST_P(ViewChangeWhileTheWordsMove, TheFramesPutTheMovingWordWhereTheViewShowsItsPlace) {
    const ViewChangeCase& change = GetParam();
    if (change.degrees) {
        // The whole page in the view either way round, the moving word too.
        MoveWindow(m_parent, 0, 0, 900, 900, TRUE);
        RECT client{};
        GetClientRect(m_parent, &client);
        MoveWindow(m_mod->GetHWnd(), 0, 0, client.right, client.bottom, TRUE);
    }
    ASSERT_NO_FATAL_FAILURE(OpenAndPlayHalfWay());
    RECT word = {};
    ASSERT_TRUE(MovingWord(&word));
    // Its place on the page.
    const POINT topLeft = ToPage({word.left, word.top});
    const POINT bottomRight = ToPage({word.right, word.bottom});
    const POINT before = ToDevice(kTaTextX, kTaFirstLineY);
    if (change.degrees) {
        m_page->GetHeader()->SetRotation(change.degrees);
        Paint();
    } else if (change.scroll) {
        SendMessageA(m_view->m_hWnd, change.scroll, static_cast<WPARAM>(change.position) << 16 | change.code, 0);
    } else {
        m_view->OnEvent(change.zoomIn ? 10135 : 10136, 0);
    }
    UpdateWindow(m_view->m_hWnd);
    const POINT after = ToDevice(kTaTextX, kTaFirstLineY);
    // The word stands where it stood: the tick draws it again in place.
    Tick(g_animNow);
    // Where the view shows that place: in the page's picture, turned as the paint turns it.
    POINT a = ToDevice(topLeft.x, topLeft.y), b = ToDevice(bottomRight.x, bottomRight.y);
    RECT client = {};
    GetClientRect(m_view->m_hWnd, &client);
    const bool turned = change.degrees == 90 || change.degrees == 270;
    const LONG cw = turned ? client.bottom : client.right, ch = turned ? client.right : client.bottom;
    RECT expected = {a.x, a.y, b.x, b.y};
    if (change.degrees == 90) {
        expected = {ch - b.y, a.x, ch - a.y, b.x};
    } else if (change.degrees == 180) {
        expected = {cw - b.x, ch - b.y, cw - a.x, ch - a.y};
    } else if (change.degrees == 270) {
        expected = {a.y, cw - b.x, b.y, cw - a.x};
    } else {
        ASSERT_TRUE(after.x != before.x || after.y != before.y);
    }
    ASSERT_GT(expected.left, 0);
    ASSERT_GT(expected.top, 0);
    ASSERT_LT(expected.right, client.right);
    ASSERT_LT(expected.bottom, client.bottom);
    constexpr LONG kNear = 12;
    const RECT found = InkBox({expected.left - kNear, expected.top - kNear, expected.right + kNear,
                               expected.bottom + kNear});
    const LONG slack = change.zoomIn ? 4 : 2;
    EXPECT_NEAR(found.left, expected.left, slack);
    EXPECT_NEAR(found.top, expected.top, slack);
    EXPECT_NEAR(found.right, expected.right, slack);
    EXPECT_NEAR(found.bottom, expected.bottom, slack);
    if (!change.degrees) {
        // On its way down it leaves nothing behind: the frames restore what it uncovers.
        TicksTo(g_animNow + 120);
        RECT later = {};
        ASSERT_TRUE(MovingWord(&later));
        EXPECT_GT(later.top, found.top + 2 * slack);
        EXPECT_NEAR(later.bottom - later.top, found.bottom - found.top, slack);
        EXPECT_NEAR(later.right - later.left, found.right - found.left, slack);
    }
    m_page->GetHeader()->SetRotation(0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ViewChangeWhileTheWordsMove,
    ::testing::Values(ViewChangeCase{"TurnedQuarter", 90, 0, 0, 0, false},
                      ViewChangeCase{"TurnedHalf", 180, 0, 0, 0, false},
                      ViewChangeCase{"TurnedThreeQuarters", 270, 0, 0, 0, false},
                      ViewChangeCase{"ScrolledDown", 0, WM_VSCROLL, SB_THUMBPOSITION, 600, false},
                      ViewChangeCase{"ScrolledRight", 0, WM_HSCROLL, SB_THUMBPOSITION, 600, false},
                      ViewChangeCase{"ZoomedIn", 0, 0, 0, 0, true}),
    [](const ::testing::TestParamInfo<ViewChangeCase>& info) { return std::string(info.param.name); });

// The window's pixels, and the view's picture as a paint draws it.
std::vector<COLORREF> WindowPixels(CDvWbView* view, const RECT& client) {
    std::vector<COLORREF> shown;
    shown.reserve(static_cast<size_t>(client.right) * static_cast<size_t>(client.bottom));
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            shown.push_back(pd::user::windowPixel(view->m_hWnd, x, y) & 0xFFFFFF);
        }
    }
    return shown;
}

std::vector<COLORREF> PaintedPixels(CDvWbView* view, const RECT& client) {
    HDC window = GetDC(view->m_hWnd);
    HBITMAP bitmap = CreateCompatibleBitmap(window, client.right, client.bottom);
    HDC picture = CreateCompatibleDC(window);
    ReleaseDC(view->m_hWnd, window);
    HGDIOBJ previous = SelectObject(picture, bitmap);
    std::vector<COLORREF> painted;
    if (view->PaintView(picture)) {
        painted.reserve(static_cast<size_t>(client.right) * static_cast<size_t>(client.bottom));
        for (int y = 0; y < client.bottom; ++y) {
            for (int x = 0; x < client.right; ++x) {
                painted.push_back(GetPixel(picture, x, y) & 0xFFFFFF);
            }
        }
    }
    SelectObject(picture, previous);
    DeleteDC(picture);
    DeleteObject(bitmap);
    return painted;
}

struct SentSnapshot {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;
};
std::vector<SentSnapshot> g_sentSnapshots;

int KeepSentSnapshot(int type, int command, DWORD_PTR value1, DWORD_PTR) {
    if (type != kDvHostViewSnapshotType || command != kDvHostViewSnapshot || !value1) {
        return 0;
    }
    const auto* info = reinterpret_cast<const CDvViewSnapshotInfo*>(value1);
    BITMAP size = {};
    GetObjectA(info->bitmap, sizeof size, &size);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, info->bitmap);
    SentSnapshot shot;
    shot.width = size.bmWidth;
    shot.height = size.bmHeight;
    for (int y = 0; y < size.bmHeight; ++y) {
        for (int x = 0; x < size.bmWidth; ++x) {
            shot.pixels.push_back(GetPixel(memory, x, y) & 0xFFFFFF);
        }
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    g_sentSnapshots.push_back(std::move(shot));
    return 0;
}

struct SnapshotCase {
    const char* name;
    int degrees;
    // Over the moving word before the frames: the presenter's pointer, or text typed there.
    bool pointer, typed;
};

class SnapshotsWhileTheWordsMove : public TicksWhileTheWordsMove,
                                   public ::testing::WithParamInterface<SnapshotCase> {};

// With capture on, each frame goes to the host as a snapshot of the view: it is what the window
// shows, turned with the page and with what the view draws over its page.
TEST_P(SnapshotsWhileTheWordsMove, EachSentFrameIsWhatTheWindowShows) {
    constexpr COLORREF kBlue = RGB(0, 0, 255);
    const SnapshotCase& c = GetParam();
    MoveWindow(m_parent, 0, 0, 900, 900, TRUE);
    RECT parent{};
    GetClientRect(m_parent, &parent);
    MoveWindow(m_mod->GetHWnd(), 0, 0, parent.right, parent.bottom, TRUE);
    ASSERT_NO_FATAL_FAILURE(OpenAndPlayHalfWay());
    RECT word = {};
    ASSERT_TRUE(MovingWord(&word));
    const POINT centre = {(word.left + word.right) / 2, (word.top + word.bottom) / 2};
    if (c.pointer) {
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
        ASSERT_NE(document, nullptr);
        const POINT at = ToPage(centre);
        m_view->SetRemotePointerTarget(document->GetDocumentId(), document->GetCurrentPageNumber());
        m_view->ShowRemotePointer(at.x, at.y, true);
    }
    if (c.typed) {
        m_app->GetToolSet().m_color = kBlue;
        ASSERT_TRUE(m_app->GetToolSet().SelectTool(kDvTextToolType));
        POINT click = {word.left, word.bottom};
        const LPARAM packed = static_cast<LPARAM>(click.y) << 16 | click.x;
        ClientToScreen(m_view->m_hWnd, &click);
        SetCursorPos(click.x, click.y);
        SendMessageA(m_view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, packed);
        SendMessageA(m_view->m_hWnd, WM_LBUTTONUP, 0, packed);
        for (const char* k = "WWWWWW"; *k; ++k) {
            SendMessageA(m_view->m_hWnd, WM_CHAR, static_cast<BYTE>(*k), 0);
        }
    }
    m_page->GetHeader()->SetRotation(c.degrees);
    g_sentSnapshots.clear();
    SetHostCallOut(KeepSentSnapshot);
    m_app->SetCaptureFlag(1);
    Paint();
    const size_t atPaint = g_sentSnapshots.size();
    TicksTo(g_animNow + 150);
    m_app->SetCaptureFlag(0);
    SetHostCallOut(nullptr);
    RECT client = {};
    GetClientRect(m_view->m_hWnd, &client);
    const std::vector<COLORREF> shown = WindowPixels(m_view, client);
    m_page->GetHeader()->SetRotation(0);
    m_app->GetToolSet().SelectNone();
    ASSERT_GT(atPaint, 0u);
    ASSERT_GT(g_sentSnapshots.size(), atPaint);
    const SentSnapshot& last = g_sentSnapshots.back();
    // The part of the window the page takes, from its top left.
    ASSERT_GT(last.width, 0);
    ASSERT_GT(last.height, 0);
    ASSERT_LE(last.width, client.right);
    ASSERT_LE(last.height, client.bottom);
    int differing = 0, ink = 0, overlay = 0;
    for (int y = 0; y < last.height; ++y) {
        for (int x = 0; x < last.width; ++x) {
            const COLORREF w = shown[static_cast<size_t>(y) * static_cast<size_t>(client.right) + static_cast<size_t>(x)];
            differing += last.pixels[static_cast<size_t>(y) * static_cast<size_t>(last.width) + static_cast<size_t>(x)] != w;
            ink += w != kTaWhite;
            overlay += w == (c.pointer ? RGB(0, 0, 128) : kBlue);
        }
    }
    EXPECT_GT(ink, 0);
    if (c.pointer || c.typed) {
        EXPECT_GT(overlay, 0);
    }
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Captured, SnapshotsWhileTheWordsMove,
    ::testing::Values(SnapshotCase{"Upright", 0, false, false}, SnapshotCase{"TurnedQuarter", 90, false, false},
                      SnapshotCase{"TurnedHalf", 180, false, false},
                      SnapshotCase{"TurnedThreeQuarters", 270, false, false},
                      SnapshotCase{"PointerOverTheWord", 0, true, false},
                      SnapshotCase{"TextTypedOverTheWord", 0, false, true},
                      SnapshotCase{"TurnedWithThePointer", 90, true, false}),
    [](const ::testing::TestParamInfo<SnapshotCase>& info) { return std::string(info.param.name); });

struct StepBackCase {
    const char* name;
    // A turn of the page, or a scroll message with its position, or the zoom-in command.
    int degrees;
    UINT scroll;
    bool zoomIn;
};

class StepBackWhileTheWordsMove : public TicksWhileTheWordsMove,
                                  public ::testing::WithParamInterface<StepBackCase> {};

// A step back half way through an effect draws the page's own background again under the text it
// puts back: after a scroll, a zoom or a turn, in the place the view shows it now.
TEST_P(StepBackWhileTheWordsMove, ThePageBackgroundComesBackInPlace) {
    constexpr COLORREF kPanel = RGB(255, 255, 128);
    const StepBackCase& c = GetParam();
    if (c.degrees) {
        MoveWindow(m_parent, 0, 0, 1000, 900, TRUE);
        RECT parent{};
        GetClientRect(m_parent, &parent);
        MoveWindow(m_mod->GetHWnd(), 0, 0, parent.right, parent.bottom, TRUE);
    }
    // A coloured panel as the slide's background object, under the moving text.
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        HostAddBoxComposite(document, p, 0, 0, 2000, kPanel, 2);
        CPDCompositeObject* composite = TaAddText(document, p, {{u"Hi Ann Lee, go", kTaFirstLineY}});
        TaEffect e;
        e.target = composite->GetKey();
        e.textUnit = kAnimTextUnitWord;
        e.textUnitDelay = 100;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    m_page = page;
    Click();
    TicksTo(g_animNow + 1500);
    if (c.degrees) {
        m_page->GetHeader()->SetRotation(c.degrees);
        Paint();
    } else if (c.scroll) {
        SendMessageA(m_view->m_hWnd, c.scroll, static_cast<WPARAM>(600) << 16 | SB_THUMBPOSITION, 0);
    } else if (c.zoomIn) {
        m_view->OnEvent(10135, 0);
    }
    UpdateWindow(m_view->m_hWnd);
    TicksTo(g_animNow + 60);
    SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
    RECT client = {};
    GetClientRect(m_view->m_hWnd, &client);
    const std::vector<COLORREF> shown = WindowPixels(m_view, client);
    // A paint of the page from scratch.
    m_page->ReleaseBackgroundBitmap(true);
    const std::vector<COLORREF> painted = PaintedPixels(m_view, client);
    m_page->GetHeader()->SetRotation(0);
    ASSERT_EQ(painted.size(), shown.size());
    int differing = 0, panel = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        panel += painted[i] == kPanel;
        differing += painted[i] != shown[i];
    }
    EXPECT_GT(panel, 0);
    EXPECT_EQ(differing, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, StepBackWhileTheWordsMove,
    ::testing::Values(StepBackCase{"Unchanged", 0, 0, false}, StepBackCase{"ScrolledDown", 0, WM_VSCROLL, false},
                      StepBackCase{"ScrolledRight", 0, WM_HSCROLL, false}, StepBackCase{"ZoomedIn", 0, 0, true},
                      StepBackCase{"TurnedQuarter", 90, 0, false}),
    [](const ::testing::TestParamInfo<StepBackCase>& info) { return std::string(info.param.name); });

// A quarter-turned page in a window taller than it is wide: the words move at the page's right
// edge, which the turn puts low in the window, past the window's width. The frames reach there,
// and a step back draws the page's background there again.
TEST_F(TicksWhileTheWordsMove, AQuarterTurnedPageInATallWindowIsDrawnToItsFarEdge) {
    constexpr COLORREF kPanel = RGB(255, 255, 128);
    constexpr SHORT kFarX = 10800;
    MoveWindow(m_parent, 0, 0, 720, 960, TRUE);
    RECT parent{};
    GetClientRect(m_parent, &parent);
    MoveWindow(m_mod->GetHWnd(), 0, 0, parent.right, parent.bottom, TRUE);
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        HostAddBoxComposite(document, p, kTaPageWidth - 3000, 0, 3000, kPanel, 2);
        CPDCompositeObject* composite =
            TaAddText(document, p, {{u"Go on", kTaFirstLineY}}, nullptr, true, false, kFarX);
        TaEffect e;
        e.target = composite->GetKey();
        e.textUnit = kAnimTextUnitWord;
        e.textUnitDelay = 100;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    m_page = page;
    RECT client = {};
    GetClientRect(m_view->m_hWnd, &client);
    // Past the window's width unturned; inside its height turned.
    ASSERT_GT(ToDevice(kFarX, 0).x, client.right);
    ASSERT_LT(ToDevice(kTaPageWidth, 0).x, client.bottom);
    ASSERT_LT(ToDevice(0, kTaPageHeight).y, client.right);
    Click();
    TicksTo(g_animNow + 1500);
    m_page->GetHeader()->SetRotation(90);
    Paint();
    // The turn shows the page's right edge low in the window: the rows past the window's width.
    const std::vector<COLORREF> before = WindowPixels(m_view, client);
    TicksTo(g_animNow + 120);
    const std::vector<COLORREF> after = WindowPixels(m_view, client);
    ASSERT_EQ(before.size(), after.size());
    int moved = 0, ink = 0;
    for (size_t i = static_cast<size_t>(client.right) * static_cast<size_t>(client.right); i < after.size(); ++i) {
        moved += before[i] != after[i];
        ink += after[i] != kTaWhite && after[i] != kPanel;
    }
    EXPECT_GT(ink, 0);
    EXPECT_GT(moved, 0);
    SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
    const std::vector<COLORREF> shown = WindowPixels(m_view, client);
    m_page->ReleaseBackgroundBitmap(true);
    const std::vector<COLORREF> painted = PaintedPixels(m_view, client);
    m_page->GetHeader()->SetRotation(0);
    ASSERT_EQ(painted.size(), shown.size());
    int afterStepBack = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        afterStepBack += painted[i] != shown[i];
    }
    EXPECT_EQ(afterStepBack, 0);
}

// An attendee on a turned page receives the presenter's state after the words have landed: the
// window shows the page as the view shows it, turned and with the presenter's pointer.
TEST_F(TicksWhileTheWordsMove, AReceivedStateOnATurnedPageShowsItTurned) {
    MoveWindow(m_parent, 0, 0, 900, 900, TRUE);
    RECT parent{};
    GetClientRect(m_parent, &parent);
    MoveWindow(m_mod->GetHWnd(), 0, 0, parent.right, parent.bottom, TRUE);
    ASSERT_NO_FATAL_FAILURE(OpenAndPlayHalfWay());
    TicksTo(g_animNow + 6000);
    CPDAnimSequence* animation = m_page->GetAnimationSequence();
    ASSERT_NE(animation, nullptr);
    ASSERT_NE(animation->GetStateRecord(), nullptr);
    const std::unique_ptr<CPDValueSet> played(animation->GetStateRecord()->Clone());
    // Back to before the effect: the state received differs from the attendee's.
    SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
    TicksTo(g_animNow + 6000);
    ASSERT_TRUE(!animation->GetStateRecord() || !played->IsEqual(animation->GetStateRecord()));
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    document->SetPresenter(false);
    m_page->GetHeader()->SetRotation(90);
    m_view->SetRemotePointerTarget(document->GetDocumentId(), document->GetCurrentPageNumber());
    m_view->ShowRemotePointer(2000, 2000, true);
    Paint();
    m_view->OnRemoteObject(document->GetCurrentPageNumber(), kAnimStepNext, played.get(), 0);
    UpdateWindow(m_view->m_hWnd);
    RECT client = {};
    GetClientRect(m_view->m_hWnd, &client);
    const std::vector<COLORREF> shown = WindowPixels(m_view, client);
    const std::vector<COLORREF> painted = PaintedPixels(m_view, client);
    m_view->ShowRemotePointer(0, 0, false);
    m_page->GetHeader()->SetRotation(0);
    ASSERT_EQ(painted.size(), shown.size());
    int differing = 0, ink = 0, pointer = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        differing += shown[i] != painted[i];
        ink += painted[i] != kTaWhite;
        pointer += painted[i] == RGB(0, 0, 128);
    }
    EXPECT_GT(ink, 0);
    EXPECT_GT(pointer, 0);
    EXPECT_EQ(differing, 0);
}

// A word or letter effect that rewinds at its end, or hides its text after it, has played the
// host's value; the host gives its values again: the text looks as it did before, back on its
// line or hidden.
struct PlayedEndCase {
    const char* name;
    BYTE unit;
    bool rewind;
    BYTE afterEffect;
};

class FilledAfterTheEnd : public TextAnimation, public ::testing::WithParamInterface<PlayedEndCase> {};

void PrintTo(const PlayedEndCase& c, std::ostream* out) { *out << c.name; }

TEST_P(FilledAfterTheEnd, TheTextLooksAsTheEndLeftIt) {
    const PlayedEndCase& c = GetParam();
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* composite =
            TaAddText(document, p, {{u"Hi [full name], go", kTaFirstLineY}}, nullptr, true, false, 150);
        TaEffect e;
        e.target = composite->GetKey();
        e.textUnit = c.unit;
        e.textUnitDelay = 10;
        e.rewind = c.rewind;
        e.afterEffect = c.afterEffect;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    CPDApp& host = m_mod->GetApp();
    const auto fill = [&] {
        ASSERT_EQ(host.DvSetTag(1, "[full name]", "Ann Lee"), 1);
        ASSERT_EQ(host.DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
        Paint();
    };
    ASSERT_NO_FATAL_FAILURE(fill());
    const TaBand line = TaLineAt(kTaFirstLineY), dropped = TaLineAt(kTaFirstLineY + kTaDrop);
    const std::vector<int> before = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(before.empty());
    Click();
    // Half way the units are on their way down.
    TicksTo(g_animNow + 600);
    EXPECT_NE(InkColumns(line.top, line.bottom), before);
    TicksTo(g_animNow + 10000);
    Paint();
    // Rewound: back on the line; hidden: nowhere.
    const std::vector<int> ended = c.rewind ? before : std::vector<int>{};
    EXPECT_EQ(InkColumns(line.top, line.bottom), ended);
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());

    ASSERT_NO_FATAL_FAILURE(fill());
    EXPECT_EQ(InkColumns(line.top, line.bottom), ended);
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());
    TicksTo(g_animNow + 300);
    EXPECT_EQ(InkColumns(line.top, line.bottom), ended);
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());
    // A step back shows the line as before the click.
    SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
    Paint();
    EXPECT_EQ(InkColumns(line.top, line.bottom), before);
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());
}

INSTANTIATE_TEST_SUITE_P(TextAnimation, FilledAfterTheEnd,
                         ::testing::Values(PlayedEndCase{"rewoundWords", kAnimTextUnitWord, true, 0},
                                           PlayedEndCase{"rewoundLetters", kAnimTextUnitLetter, true, 0},
                                           PlayedEndCase{"hiddenWords", kAnimTextUnitWord, false, kAnimAfterHide},
                                           PlayedEndCase{"hiddenLetters", kAnimTextUnitLetter, false, kAnimAfterHide}),
                         [](const auto& info) { return std::string(info.param.name); });

// A word or letter effect hides its text at the next click, which plays an effect on another
// text; the host then gives its values again: the text stays hidden, and so it does while the
// clock goes on.
class FilledAfterTheNextClick : public TextAnimation, public ::testing::WithParamInterface<BYTE> {};

TEST_P(FilledAfterTheNextClick, TheTextHiddenAtTheClickStaysHidden) {
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* composite =
            TaAddText(document, p, {{u"Hi [full name], go", kTaFirstLineY}}, nullptr, true, false, 150);
        CPDCompositeObject* other = TaAddText(document, p, {{u"Other", kTaSecondLineY}});
        TaEffect e;
        e.target = composite->GetKey();
        e.textUnit = GetParam();
        e.textUnitDelay = 10;
        e.afterEffect = kAnimAfterHideOnClick;
        TaEffect second;
        second.target = other->GetKey();
        return std::vector<TaEffect>{e, second};
    });
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    const auto fill = [&] {
        ASSERT_EQ(m_mod->GetApp().DvSetTag(1, "[full name]", "Ann Lee"), 1);
        ASSERT_EQ(m_mod->GetApp().DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
        Paint();
    };
    ASSERT_NO_FATAL_FAILURE(fill());
    const TaBand line = TaLineAt(kTaFirstLineY), dropped = TaLineAt(kTaFirstLineY + kTaDrop);
    Click();
    TicksTo(g_animNow + 10000);
    Paint();
    const std::vector<int> droppedText = InkColumns(dropped.top, dropped.bottom);
    ASSERT_FALSE(droppedText.empty());
    Click();
    TicksTo(g_animNow + 10000);
    Paint();
    // What the band holds once the text is hidden (the other text may cross it).
    const std::vector<int> afterHide = InkColumns(dropped.top, dropped.bottom);
    ASSERT_TRUE(InkColumns(line.top, line.bottom).empty());
    ASSERT_LT(afterHide.size(), droppedText.size());
    ASSERT_NO_FATAL_FAILURE(fill());
    EXPECT_TRUE(InkColumns(line.top, line.bottom).empty());
    EXPECT_EQ(InkColumns(dropped.top, dropped.bottom), afterHide);
    TicksTo(g_animNow + 300);
    Paint();
    EXPECT_TRUE(InkColumns(line.top, line.bottom).empty());
    EXPECT_EQ(InkColumns(dropped.top, dropped.bottom), afterHide);
}

INSTANTIATE_TEST_SUITE_P(TextAnimation, FilledAfterTheNextClick,
                         ::testing::Values(kAnimTextUnitWord, kAnimTextUnitLetter),
                         [](const auto& info) {
                             return std::string(info.param == kAnimTextUnitWord ? "words" : "letters");
                         });

// A word effect dims its text at the next click, which plays an effect on another text; the
// host then gives its values (again, or first with more words than the field): the text keeps
// the dim colour, and a step back gives every word its own colour again.
struct DimFillCase {
    const char* name;
    const char16_t* text;
    const char* tag;
    bool filledBeforeTheClick;
};

class DimmedAtTheClick : public TextAnimation, public ::testing::WithParamInterface<DimFillCase> {};

TEST_P(DimmedAtTheClick, ATextDimmedAtTheClickStaysDimmedAfterAFill) {
    const DimFillCase& c = GetParam();
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* composite =
            TaAddText(document, p, {{c.text, kTaFirstLineY}}, nullptr, true, false, 150);
        CPDCompositeObject* other = TaAddText(document, p, {{u"Other", kTaSecondLineY}});
        TaEffect e;
        e.target = composite->GetKey();
        e.textUnit = kAnimTextUnitWord;
        e.textUnitDelay = 10;
        e.afterEffect = kAnimAfterDim;
        e.dimColor = kTaRed;
        TaEffect second;
        second.target = other->GetKey();
        return std::vector<TaEffect>{e, second};
    });
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    const auto fill = [&] {
        ASSERT_EQ(m_mod->GetApp().DvSetTag(1, c.tag, "Ann Lee"), 1);
        ASSERT_EQ(m_mod->GetApp().DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
        Paint();
    };
    if (c.filledBeforeTheClick) {
        ASSERT_NO_FATAL_FAILURE(fill());
    }
    const TaBand dropped = TaLineAt(kTaFirstLineY + kTaDrop);
    // The dropped text's pixels in the dim colour, and in black.
    const auto colours = [&] {
        const POINT a = ToDevice(0, dropped.top), b = ToDevice(kTaPageWidth, dropped.bottom);
        std::pair<int, int> count{0, 0};
        for (int y = a.y; y < b.y; ++y) {
            for (int x = a.x; x < b.x; ++x) {
                const COLORREF c = Pixel(x, y);
                count.first += c == kTaRed;
                count.second += c == RGB(0, 0, 0);
            }
        }
        return count;
    };
    Click();
    TicksTo(g_animNow + 10000);
    Paint();
    ASSERT_GT(colours().second, 0);
    ASSERT_EQ(colours().first, 0);
    Click();
    TicksTo(g_animNow + 10000);
    Paint();
    const std::pair<int, int> dimmed = colours();
    ASSERT_GT(dimmed.first, 0);
    ASSERT_EQ(dimmed.second, 0);
    ASSERT_NO_FATAL_FAILURE(fill());
    if (c.filledBeforeTheClick) {
        EXPECT_EQ(colours(), dimmed);
    } else {
        // More words now, all of them in the dim colour.
        EXPECT_GT(colours().first, 0);
        EXPECT_EQ(colours().second, 0);
    }
    const std::pair<int, int> dimmedFilled = colours();
    TicksTo(g_animNow + 300);
    Paint();
    EXPECT_EQ(colours(), dimmedFilled);
    // A step back takes the dim away: the text has its own colour again.
    SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
    Paint();
    EXPECT_EQ(colours().first, 0);
    EXPECT_GT(colours().second, 0);
}

INSTANTIATE_TEST_SUITE_P(TextAnimation, DimmedAtTheClick,
                         ::testing::Values(DimFillCase{"sameValueAgain", u"Hi [full name], go", "[full name]", true},
                                           DimFillCase{"moreWordsThanTheField", u"Hi [name], go", "[name]", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A text whose words an entrance by word brings in at a click, and whose paragraph a click on
// a shape moves word by word (which shows it before it starts): until the click the text is
// hidden, and so it stays when the host fills its field.
TEST_F(TextAnimation, AFilledTextStaysHiddenUntilItsEntranceThoughAShapeClickMovesIt) {
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* composite =
            TaAddText(document, p, {{u"Hi [full name], go", kTaFirstLineY}}, nullptr, true, false, 150);
        CPDCompositeObject* button = TaAddText(document, p, {{u"Go", kTaSecondLineY}});
        TaEffect entrance;
        entrance.target = composite->GetKey();
        entrance.textUnit = kAnimTextUnitWord;
        entrance.textUnitDelay = 100;
        entrance.entrance = true;
        TaEffect moved = entrance;
        moved.entrance = false;
        moved.paragraph = 1;
        moved.trigger = kAnimTriggerOnShapeClick;
        moved.triggerShape = button->GetKey();
        return std::vector<TaEffect>{entrance, moved};
    });
    ASSERT_NE(page, nullptr);
    CPDAnimSequence* animation = page->GetAnimationSequence();
    ASSERT_NE(animation, nullptr);
    ASSERT_NE(animation->GetInteractiveSequence(0), nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    const TaBand line = TaLineAt(kTaFirstLineY), dropped = TaLineAt(kTaFirstLineY + kTaDrop);
    EXPECT_TRUE(InkColumns(line.top, line.bottom).empty());
    ASSERT_EQ(m_mod->GetApp().DvSetTag(1, "[full name]", "Ann Lee"), 1);
    ASSERT_EQ(m_mod->GetApp().DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
    Paint();
    EXPECT_TRUE(InkColumns(line.top, line.bottom).empty());
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());
    // The click brings the first word in.
    Click();
    TicksTo(g_animNow + 500);
    EXPECT_FALSE(InkColumns(line.top, dropped.bottom).empty());
}

// A word effect on the whole text of two paragraphs, the first holding only a field the host
// fills with nothing: the effect's first word is then the second paragraph's first word, and
// each word of that paragraph drops in its turn, the first one too.
TEST_F(TextAnimation, AFieldFilledWithNothingLeavesTheNextParagraphsWordsToTheEffect) {
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* composite =
            TaAddText(document, p, {{u"[full name]", kTaFirstLineY}, {u"Go now", kTaSecondLineY}});
        TaEffect e;
        e.target = composite->GetKey();
        e.textUnit = kAnimTextUnitWord;
        e.textUnitDelay = 100;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(m_mod->GetApp().DvSetTag(1, "[full name]", ""), 1);
    ASSERT_EQ(m_mod->GetApp().DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
    Paint();
    const TaBand line = TaLineAt(kTaSecondLineY), dropped = TaLineAt(kTaSecondLineY + kTaDrop);
    EXPECT_TRUE(InkColumns(TaLineAt(kTaFirstLineY).top, TaLineAt(kTaFirstLineY).bottom).empty());
    const std::vector<int> words = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(words.empty());
    Click();
    const DWORD start = g_animNow;
    // Two words: none moved, then "Go", then both.
    size_t standing = words.size() + 1;
    for (DWORD k = 0; k <= 2; ++k) {
        SCOPED_TRACE(testing::Message() << "pass " << k);
        TicksTo(start + k * 1000 + 20);
        const std::vector<int> onLine = InkColumns(line.top, line.bottom);
        const std::vector<int> below = InkColumns(dropped.top, dropped.bottom);
        ASSERT_LE(onLine.size(), words.size());
        EXPECT_EQ(onLine, std::vector<int>(words.end() - static_cast<std::ptrdiff_t>(onLine.size()), words.end()));
        EXPECT_EQ(below, std::vector<int>(words.begin(), words.end() - static_cast<std::ptrdiff_t>(onLine.size())));
        EXPECT_LT(onLine.size(), standing);
        standing = onLine.size();
    }
    EXPECT_EQ(standing, 0u);
}

// A command behaviour runs nothing; only the command of type 127 draws its target again on
// every tick. What was painted over the target stays under any other command and is drawn
// over by that one.
TEST_F(TextAnimation, OnlyTheRefreshCommandDrawsItsTargetAgain) {
    DWORD redKey = 0, greenKey = 0;
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        redKey = HostAddBoxComposite(document, p, kTaBoxX, kTaBoxY, kTaBoxSize, kTaRed, 0)->GetKey();
        greenKey = HostAddBoxComposite(document, p, kTaGreenX, kTaBoxY, kTaBoxSize, kTaGreen, 0)->GetKey();
        TaEffect verb, refresh;
        verb.target = redKey;
        verb.motion = false;
        verb.commandType = 2;
        refresh.target = greenKey;
        refresh.motion = false;
        refresh.commandType = 127;
        return std::vector<TaEffect>{verb, refresh};
    });
    ASSERT_NE(page, nullptr);
    const LONG inside = kTaBoxSize / 2;
    ASSERT_EQ(At(kTaBoxX + inside, kTaBoxY + inside), kTaRed);
    ASSERT_EQ(At(kTaGreenX + inside, kTaBoxY + inside), kTaGreen);
    auto blacken = [&](LONG x) {
        const POINT a = ToDevice(x, kTaBoxY), b = ToDevice(x + kTaBoxSize, kTaBoxY + kTaBoxSize);
        HDC dc = GetDC(m_view->m_hWnd);
        RECT r = {a.x, a.y, b.x, b.y};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(m_view->m_hWnd, dc);
    };
    for (int effect = 0; effect < 2; ++effect) {
        SCOPED_TRACE(effect == 0 ? "verb" : "refresh");
        const LONG x = effect == 0 ? kTaBoxX : kTaGreenX;
        Click();
        TicksTo(g_animNow + 300);
        blacken(x);
        ASSERT_EQ(At(x + inside, kTaBoxY + inside), RGB(0, 0, 0));
        TicksTo(g_animNow + 90);
        EXPECT_EQ(At(x + inside, kTaBoxY + inside), effect == 0 ? RGB(0, 0, 0) : kTaGreen);
        TicksTo(g_animNow + 900);
    }
    // Neither command moved or changed its box.
    Paint();
    EXPECT_EQ(At(kTaBoxX + inside, kTaBoxY + inside), kTaRed);
    EXPECT_EQ(At(kTaGreenX + inside, kTaBoxY + inside), kTaGreen);
}

// The viewer's automatic advance plays the page's click effects without a click: the first
// at once, the next two seconds after the one before has ended, each announced as a step;
// when the last has played the advance waits at least five seconds more.
TEST_F(TextAnimation, TheAutomaticAdvancePlaysTheClickEffectsInTurn) {
    CPDPage* page = OpenWith([](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* text =
            TaAddText(document, p, {{u"Alpha", kTaFirstLineY}, {u"Beta", kTaSecondLineY}});
        TaEffect one, two;
        one.target = two.target = text->GetKey();
        one.buildLevel = two.buildLevel = 1;
        one.paragraph = 1;
        two.paragraph = 2;
        return std::vector<TaEffect>{one, two};
    });
    ASSERT_NE(page, nullptr);
    const TaBand first = TaLineAt(kTaFirstLineY), second = TaLineAt(kTaSecondLineY);
    const TaBand firstDropped = TaLineAt(kTaFirstLineY + kTaDrop), secondDropped = TaLineAt(kTaSecondLineY + kTaDrop);
    const std::vector<int> firstBefore = InkColumns(first.top, first.bottom);
    const std::vector<int> secondBefore = InkColumns(second.top, second.bottom);
    ASSERT_FALSE(firstBefore.empty());
    ASSERT_FALSE(secondBefore.empty());

    // The advance dialog's start, as the user gives it: a period of one second.
    // Its template comes from the resource module the library's load gave the dialogs.
    ASSERT_NE(PDSkin::ResourceModule(), nullptr);
    CDvAdvancePageDlg dialog(m_app);
    HWND window = dialog.Create(m_parent);
    ASSERT_NE(window, nullptr);
    SetDlgItemTextA(window, CDvAdvancePageDlg::kMinutes, "00");
    SetDlgItemTextA(window, CDvAdvancePageDlg::kSeconds, "01");
    g_animSteps.clear();
    PressStart(window);
    ASSERT_EQ(dialog.m_running, 1);
    EXPECT_EQ(AnnouncedKinds(), (std::vector<int>{kAnimStepNext}));
    const DWORD start = g_animNow;
    TicksTo(start + 1200);
    EXPECT_EQ(InkColumns(firstDropped.top, firstDropped.bottom), firstBefore);
    EXPECT_EQ(InkColumns(second.top, second.bottom), secondBefore);
    // Not before two seconds after the first one ended.
    TicksTo(start + 2900);
    EXPECT_EQ(AnnouncedKinds().size(), 1u);
    EXPECT_EQ(InkColumns(second.top, second.bottom), secondBefore);
    m_app->GetAdvanceState().remaining = 1;
    TicksTo(start + 4500);
    EXPECT_EQ(AnnouncedKinds(), (std::vector<int>{kAnimStepNext, kAnimStepNext}));
    EXPECT_TRUE(InkColumns(second.top, second.bottom).empty());
    EXPECT_EQ(InkColumns(secondDropped.top, secondDropped.bottom), secondBefore);
    // Played through: the page stays at least five seconds more.
    EXPECT_EQ(m_app->GetAdvanceState().remaining, 5);
    PressStart(window);
    DestroyWindow(window);
}

// A text built paragraph by paragraph (the slide's own builds, not an effect sequence): before
// the first step the text is not shown; each step shows the next paragraph and leaves the
// others as they are.
TEST_F(TextAnimation, ABuildByParagraphShowsOneParagraphAStep) {
    constexpr WORD kTaAppear = 0x0101;
    PDBuildRecord build;
    build.order = 1;
    build.entryEffect = kTaAppear;
    build.textBuild[0] = 1;  // paragraphs of level 1 and above, one a step
    build.textBuild[1] = 0;  // by paragraph
    CPDPage* page = OpenWith(
        [&](CPDDocument& document, CPDPage& p) {
            TaAddText(document, p, {{u"Alpha", kTaFirstLineY}, {u"Beta", kTaSecondLineY}}, &build);
            return std::vector<TaEffect>{};
        },
        false);
    ASSERT_NE(page, nullptr);
    const TaBand first = TaLineAt(kTaFirstLineY), second = TaLineAt(kTaSecondLineY);
    EXPECT_TRUE(InkColumns(first.top, first.bottom).empty());
    EXPECT_TRUE(InkColumns(second.top, second.bottom).empty());
    Click();
    TicksTo(g_animNow + 300);
    Paint();
    const std::vector<int> firstShown = InkColumns(first.top, first.bottom);
    EXPECT_FALSE(firstShown.empty());
    EXPECT_TRUE(InkColumns(second.top, second.bottom).empty());
    Click();
    TicksTo(g_animNow + 300);
    Paint();
    EXPECT_EQ(InkColumns(first.top, first.bottom), firstShown);
    EXPECT_FALSE(InkColumns(second.top, second.bottom).empty());
}

// A text built word by word with "appear": the click's step brings the paragraph's words in
// one after another, each shown a moment after the one before, never the whole paragraph at
// once. The build's own clock is the test's: at each of its readings the window is read. A
// field the host has filled is built by the words of its value, fewer or more than those of
// the field's name.
TextAnimation* g_taWatched = nullptr;
std::vector<std::vector<int>> g_taSeen;
DWORD g_taEffectNow = 0;
DWORD TaEffectClock();

struct WordBuildCase {
    const char16_t* text;
    // The field's value, or none.
    const char* value;
    size_t words;
    // The build has played on the name and been stepped back before the host fills it.
    bool playedBefore = false;
};

class WordBuild : public TextAnimation, public ::testing::WithParamInterface<WordBuildCase> {};

TEST_P(WordBuild, ABuildByWordShowsOneMoreWordASubStep) {
    const WordBuildCase& c = GetParam();
    constexpr WORD kTaAppear = 0x0101;
    PDBuildRecord build;
    build.order = 1;
    build.entryEffect = kTaAppear;
    build.textBuild[0] = 1;  // paragraphs of level 1 and above, one a step
    build.textBuild[1] = 1;  // by word
    CPDPage* page = OpenWith(
        [&](CPDDocument& document, CPDPage& p) {
            TaAddText(document, p, {{c.text, kTaFirstLineY}}, &build, true, false, 150);
            return std::vector<TaEffect>{};
        },
        false);
    ASSERT_NE(page, nullptr);
    const TaBand line = TaLineAt(kTaFirstLineY);
    EXPECT_TRUE(InkColumns(line.top, line.bottom).empty());
    if (c.playedBefore) {
        Click();
        TicksTo(g_animNow + 300);
        Paint();
        ASSERT_FALSE(InkColumns(line.top, line.bottom).empty());
        SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
        Paint();
        ASSERT_TRUE(InkColumns(line.top, line.bottom).empty());
    }
    if (c.value) {
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(m_mod->GetApp().DvSetTag(1, "[full name]", c.value), 1);
        ASSERT_EQ(m_mod->GetApp().DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
        Paint();
        EXPECT_TRUE(InkColumns(line.top, line.bottom).empty());
    }
    g_taWatched = this;
    g_taSeen.clear();
    g_taEffectNow = 0;
    m_band = {line.top, line.bottom};
    PDSetEffectClock(TaEffectClock);
    Click();
    PDSetEffectClock(nullptr);
    g_taWatched = nullptr;
    TicksTo(g_animNow + 300);
    Paint();
    const std::vector<int> whole = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(whole.empty());
    RECT client{};
    GetClientRect(m_view->m_hWnd, &client);
    ASSERT_LT(whole.back() + 1, client.right);
    // The words: the ink split at its widest gaps, one fewer than the words.
    std::vector<size_t> gaps;
    for (size_t i = 1; i < whole.size(); ++i) {
        if (whole[i] - whole[i - 1] > 1) gaps.push_back(i);
    }
    std::sort(gaps.begin(), gaps.end(), [&](size_t a, size_t b) {
        return whole[a] - whole[a - 1] > whole[b] - whole[b - 1];
    });
    ASSERT_GE(gaps.size(), c.words - 1);
    gaps.resize(c.words - 1);
    std::sort(gaps.begin(), gaps.end());
    // What the window showed while the step played, each state once, in turn: nothing, then
    // the first word, the first two, and so on.
    std::vector<std::vector<int>> expected = {{}};
    for (size_t end : gaps) expected.emplace_back(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<std::vector<int>> states;
    for (const std::vector<int>& seen : g_taSeen) {
        if (states.empty() || states.back() != seen) states.push_back(seen);
    }
    EXPECT_EQ(states, expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, WordBuild,
                         ::testing::Values(WordBuildCase{u"MM WWW MMMM", nullptr, 3},
                                           WordBuildCase{u"MM [full name], M", "WWW", 3},
                                           WordBuildCase{u"MM [full name], M", "I I I", 5},
                                           WordBuildCase{u"MM [full name], M", "WWW", 3, true},
                                           WordBuildCase{u"MM [full name], M", "I I I", 5, true}));

DWORD TaEffectClock() {
    if (g_taWatched) g_taSeen.push_back(g_taWatched->WatchedInk());
    g_taEffectNow += 40;
    return g_taEffectNow;
}

// A whole text wiped in at once (its shape filled white, so the text's own extent is what the
// wipe crosses), its build played and stepped back before the host fills a field with a value
// longer than the field's name: the wipe crosses the text as it stands now, so each of its
// frames shows the filled line up to where it has reached, and the last one all of it, the
// words after the value too.
TEST_F(TextAnimation, AWholeTextBuildAfterALongerFillCrossesTheWholeText) {
    constexpr WORD kTaWipeFromLeft = 0x0B03;
    PDBuildRecord build;
    build.order = 1;
    build.entryEffect = kTaWipeFromLeft;
    build.textBuild[0] = 16;  // the whole text, at once
    CPDPage* page = OpenWith(
        [&](CPDDocument& document, CPDPage& p) {
            CPDCompositeObject* text =
                TaAddText(document, p, {{u"MM [full name], M", kTaFirstLineY}}, &build, true, false, 150);
            auto* fill = new CPDFillFormat();
            BYTE fillRecord[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, 255, 255, 255, 0};
            fill->SetRecord(fillRecord);
            fill->SetDocument(&document);
            auto* line = new CPDLineFormat();
            BYTE lineRecord[kPDLineRecordSize] = {};
            line->SetRecord(lineRecord);
            line->SetDocument(&document);
            auto* shape = dynamic_cast<CPDShape*>(text->GetChildAt(0)->object);
            EXPECT_NE(shape, nullptr);
            if (shape) {
                shape->SetFillKey(static_cast<DWORD>(p.AddObject(fill, 2, false)));
                shape->SetLineKey(static_cast<DWORD>(p.AddObject(line, 2, false)));
            }
            return std::vector<TaEffect>{};
        },
        false);
    ASSERT_NE(page, nullptr);
    const TaBand line = TaLineAt(kTaFirstLineY);
    const auto play = [&] {
        g_taWatched = this;
        g_taSeen.clear();
        g_taEffectNow = 0;
        m_band = {line.top, line.bottom};
        PDSetEffectClock(TaEffectClock);
        Click();
        PDSetEffectClock(nullptr);
        g_taWatched = nullptr;
        TicksTo(g_animNow + 300);
        Paint();
    };
    play();
    const std::vector<int> named = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(named.empty());
    SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
    Paint();
    ASSERT_TRUE(InkColumns(line.top, line.bottom).empty());
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(m_mod->GetApp().DvSetTag(1, "[full name]", "WWWWWWWWWWWWWWWW"), 1);
    ASSERT_EQ(m_mod->GetApp().DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
    Paint();
    ASSERT_TRUE(InkColumns(line.top, line.bottom).empty());
    play();
    const std::vector<int> filled = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(filled.empty());
    RECT client{};
    GetClientRect(m_view->m_hWnd, &client);
    ASSERT_LT(filled.back() + 1, client.right);
    ASSERT_GT(filled.back(), named.back());
    ASSERT_FALSE(g_taSeen.empty());
    for (const std::vector<int>& seen : g_taSeen) {
        ASSERT_LE(seen.size(), filled.size());
        EXPECT_EQ(seen, std::vector<int>(filled.begin(), filled.begin() + static_cast<std::ptrdiff_t>(seen.size())));
    }
    EXPECT_EQ(g_taSeen.back(), filled);
}

}  // namespace

// A text of two paragraphs read from its file, whose second paragraph (or all of it) an
// effect brings in at the click: an entrance hides what it brings in from the first paint
// on, whether by paragraph, by word or as the whole text; a motion of its own leaves it
// shown. After the click what came in lies dropped, the rest where it was.
struct EnteringCase {
    const char* name;
    WORD paragraph;
    BYTE unit;
    BYTE background;
    bool entrance;
};

class EntranceBeforeItsClick : public TextAnimation, public ::testing::WithParamInterface<EnteringCase> {};

void PrintTo(const EnteringCase& c, std::ostream* out) { *out << c.name; }

TEST_P(EntranceBeforeItsClick, HidesWhatItBringsIn) {
    const EnteringCase& c = GetParam();
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* text = TaAddText(document, p, {{u"Alpha", kTaFirstLineY}, {u"Beta two", kTaSecondLineY}});
        TaEffect e;
        e.target = text->GetKey();
        e.buildLevel = c.paragraph != 0 ? 1 : 0;
        e.paragraph = c.paragraph;
        e.textUnit = c.unit;
        e.textUnitDelay = c.unit != kAnimTextUnitParagraph ? 10 : 0;
        e.background = c.background;
        e.entrance = c.entrance;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    const TaBand first = TaLineAt(kTaFirstLineY), second = TaLineAt(kTaSecondLineY),
                 dropped = TaLineAt(kTaSecondLineY + kTaDrop);
    const bool whole = c.paragraph == 0;
    // The first line is hidden only by an entrance of the whole text.
    EXPECT_EQ(InkColumns(first.top, first.bottom).empty(), c.entrance && whole);
    const std::vector<int> secondBefore = InkColumns(second.top, second.bottom);
    EXPECT_EQ(secondBefore.empty(), c.entrance);
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());

    Click();
    TicksTo(g_animNow + 5000);
    Paint();
    EXPECT_EQ(InkColumns(first.top, first.bottom).empty(), whole);
    EXPECT_TRUE(InkColumns(second.top, second.bottom).empty());
    const std::vector<int> came = InkColumns(dropped.top, dropped.bottom);
    ASSERT_FALSE(came.empty());
    if (!c.entrance) {
        EXPECT_EQ(came, secondBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(TextAnimation, EntranceBeforeItsClick,
                         ::testing::Values(EnteringCase{"aParagraph", 2, kAnimTextUnitParagraph, 0, true},
                                           EnteringCase{"aParagraphWithItsShape", 2, kAnimTextUnitParagraph, 1, true},
                                           EnteringCase{"aParagraphByWord", 2, kAnimTextUnitWord, 0, true},
                                           EnteringCase{"theWholeText", 0, kAnimTextUnitParagraph, 0, true},
                                           EnteringCase{"aParagraphMoved", 2, kAnimTextUnitParagraph, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Printing the page shown reads a copy of it with its own text: the shown page's text stays
// bound to the shown page, so its entrance still hides the second paragraph and plays at the
// click after the copy is gone.
TEST_F(TextAnimation, APrintOfThePageShownLeavesItsEntranceAsItWas) {
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* text = TaAddText(document, p, {{u"Alpha", kTaFirstLineY}, {u"Beta two", kTaSecondLineY}});
        TaEffect e;
        e.target = text->GetKey();
        e.buildLevel = 1;
        e.paragraph = 2;
        e.entrance = true;
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    const TaBand first = TaLineAt(kTaFirstLineY), second = TaLineAt(kTaSecondLineY),
                 dropped = TaLineAt(kTaSecondLineY + kTaDrop);
    const std::vector<int> firstBefore = InkColumns(first.top, first.bottom);
    ASSERT_FALSE(firstBefore.empty());
    PrintPagesAsUser(m_mod->GetApp(), static_cast<DWORD>(document->GetDocumentId()), *document,
                     m_folder + "/shown.pdf", 1, 1);
    Paint();
    EXPECT_EQ(InkColumns(first.top, first.bottom), firstBefore);
    EXPECT_TRUE(InkColumns(second.top, second.bottom).empty());
    Click();
    TicksTo(g_animNow + 5000);
    Paint();
    EXPECT_EQ(InkColumns(first.top, first.bottom), firstBefore);
    EXPECT_FALSE(InkColumns(dropped.top, dropped.bottom).empty());
}

// The show is paused on a page and the page left; shown again, it plays afresh: its timer
// runs, and its click takes the text down with the clock, not held back by the time the old
// pause stood.
TEST_F(TextAnimation, APageLeftWhilePausedPlaysAfreshWhenShownAgain) {
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* text = TaAddText(document, p, {{u"Alpha", kTaFirstLineY}});
        TaEffect e;
        e.target = text->GetKey();
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    const TaBand line = TaLineAt(kTaFirstLineY), dropped = TaLineAt(kTaFirstLineY + kTaDrop);
    const std::vector<int> before = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(before.empty());
    // The page's pause request.
    ASSERT_TRUE(page->OnAnimationKey(m_view, 1, 0));
    g_animNow += 5000;
    for (WPARAM key : {VK_END, VK_HOME}) {
        SendMessageA(m_view->m_hWnd, WM_KEYDOWN, key, 0);
        pd::user::pumpMessages();
        ASSERT_EQ(document->GetCurrentPageNumber(), key == VK_END ? 1 : 0);
        Paint();
    }
    page = m_view->GetDisplayPage();
    ASSERT_NE(page, nullptr);
    CPDAnimSequence* sequence = page->GetAnimationSequence();
    ASSERT_NE(sequence, nullptr);
    EXPECT_FALSE(sequence->IsPaused());
    EXPECT_EQ(sequence->GetTimerId(), kAnimTimerId);
    EXPECT_EQ(InkColumns(line.top, line.bottom), before);
    Click();
    TicksTo(g_animNow + 1200);
    EXPECT_TRUE(InkColumns(line.top, line.bottom).empty());
    EXPECT_EQ(InkColumns(dropped.top, dropped.bottom), before);
}

// A text of two paragraphs whose second one holds a field; an effect takes that paragraph by
// paragraph: moved down, brought in, grown, or taken out. The host fills the field before the
// click, while the effect plays or once it has played, for the first time or again: the page
// looks as the show played afresh with that value has it at that moment, the paragraph where
// the effect has it; the effect goes on to its end as without the fill, and a step back puts
// the paragraph back on its line.
enum class TaFillAt { beforeTheClick, whilePlaying, afterPlaying };

struct ParagraphFillCase {
    const char* name;
    bool entrance;
    bool exit;
    bool grow;
    TaFillAt at;
    // The host gave a shorter value first, which the show played; else this fill is the first.
    bool filledFirst;
};

class FilledUnderAParagraphEffect : public TextAnimation, public ::testing::WithParamInterface<ParagraphFillCase> {
protected:
    // Every pixel of the view as last painted.
    std::vector<COLORREF> Picture() {
        RECT client{};
        GetClientRect(m_view->m_hWnd, &client);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < client.bottom; ++y) {
            for (int x = 0; x < client.right; ++x) {
                pixels.push_back(Pixel(x, y));
            }
        }
        return pixels;
    }
    void StepBack() {
        SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
        Paint();
    }
};

void PrintTo(const ParagraphFillCase& c, std::ostream* out) { *out << c.name; }

TEST_P(FilledUnderAParagraphEffect, TheParagraphStaysWhereTheEffectHasIt) {
    const ParagraphFillCase& c = GetParam();
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* text =
            TaAddText(document, p, {{u"Alpha", kTaFirstLineY}, {u"Hi [full name], go", kTaSecondLineY}}, nullptr,
                      true, false, 150);
        TaEffect e;
        e.target = text->GetKey();
        e.buildLevel = 1;
        e.paragraph = 2;
        e.entrance = c.entrance;
        e.exit = c.exit;
        if (c.grow) {
            e.growX = 15000;
            e.growY = 15000;
        }
        return std::vector<TaEffect>{e};
    });
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    const auto fill = [&](const char* value) {
        ASSERT_EQ(m_mod->GetApp().DvSetTag(1, "[full name]", value), 1);
        ASSERT_EQ(m_mod->GetApp().DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
        Paint();
    };
    constexpr DWORD kMidway = 480, kEnd = 3000;
    const TaBand line = TaLineAt(kTaSecondLineY), dropped = TaLineAt(kTaSecondLineY + kTaDrop);
    // The show played once: its pictures before the click, midway through the effect and at
    // its end; a step back shows the first again.
    struct Played {
        std::vector<COLORREF> before, midway, end;
        // The paragraph's ink on its line before the click, and dropped at the end.
        std::vector<int> onItsLine, droppedAtTheEnd;
    };
    const auto play = [&](Played& shown) {
        shown.before = Picture();
        shown.onItsLine = InkColumns(line.top, line.bottom);
        Click();
        const DWORD clicked = g_animNow;
        TicksTo(clicked + kMidway);
        Paint();
        shown.midway = Picture();
        TicksTo(clicked + kEnd);
        Paint();
        shown.end = Picture();
        shown.droppedAtTheEnd = InkColumns(dropped.top, dropped.bottom);
        ASSERT_NE(shown.midway, shown.before);
        ASSERT_NE(shown.end, shown.midway);
        StepBack();
        ASSERT_EQ(Picture(), shown.before);
    };
    const bool playing = c.at == TaFillAt::whilePlaying;
    if (c.filledFirst) {
        Played shorter;
        ASSERT_NO_FATAL_FAILURE(fill("Al"));
        ASSERT_NO_FATAL_FAILURE(play(shorter));
    }
    if (c.at == TaFillAt::beforeTheClick) {
        ASSERT_NO_FATAL_FAILURE(fill("Ann Lee"));
    }
    Click();
    const DWORD clicked = g_animNow;
    Played filled;
    if (c.at != TaFillAt::beforeTheClick) {
        TicksTo(clicked + (playing ? kMidway : kEnd));
        ASSERT_NO_FATAL_FAILURE(fill("Ann Lee"));
        (playing ? filled.midway : filled.end) = Picture();
    }
    TicksTo(clicked + kMidway);
    Paint();
    if (!playing && c.at != TaFillAt::afterPlaying) {
        filled.midway = Picture();
    }
    TicksTo(clicked + kEnd);
    Paint();
    if (c.at != TaFillAt::afterPlaying) {
        filled.end = Picture();
    }
    StepBack();
    filled.before = Picture();
    // Back on its line, or hidden by an entrance; nothing left where a motion takes it.
    EXPECT_EQ(InkColumns(line.top, line.bottom).empty(), c.entrance);
    EXPECT_TRUE(InkColumns(dropped.top, dropped.bottom).empty());
    // The show played afresh with the value given is what the fill is compared with.
    Played reference;
    ASSERT_NO_FATAL_FAILURE(play(reference));
    if (c.at != TaFillAt::afterPlaying) {
        EXPECT_EQ(filled.midway, reference.midway);
    }
    EXPECT_EQ(filled.end, reference.end);
    EXPECT_EQ(filled.before, reference.before);
    // A motion takes the filled paragraph down whole, its words laid out as on its line.
    if (!c.entrance && !c.exit && !c.grow) {
        EXPECT_FALSE(reference.onItsLine.empty());
        EXPECT_EQ(reference.droppedAtTheEnd, reference.onItsLine);
    }
}

INSTANTIATE_TEST_SUITE_P(
    TextAnimation, FilledUnderAParagraphEffect,
    ::testing::Values(
        ParagraphFillCase{"motionBeforeTheClick", false, false, false, TaFillAt::beforeTheClick, true},
        ParagraphFillCase{"motionWhilePlaying", false, false, false, TaFillAt::whilePlaying, true},
        ParagraphFillCase{"motionPlayed", false, false, false, TaFillAt::afterPlaying, true},
        ParagraphFillCase{"motionWhilePlayingFirstFill", false, false, false, TaFillAt::whilePlaying, false},
        ParagraphFillCase{"motionPlayedFirstFill", false, false, false, TaFillAt::afterPlaying, false},
        ParagraphFillCase{"entranceBeforeTheClick", true, false, false, TaFillAt::beforeTheClick, true},
        ParagraphFillCase{"entranceWhilePlaying", true, false, false, TaFillAt::whilePlaying, true},
        ParagraphFillCase{"entrancePlayed", true, false, false, TaFillAt::afterPlaying, true},
        ParagraphFillCase{"entranceWhilePlayingFirstFill", true, false, false, TaFillAt::whilePlaying, false},
        ParagraphFillCase{"entrancePlayedFirstFill", true, false, false, TaFillAt::afterPlaying, false},
        ParagraphFillCase{"emphasisBeforeTheClick", false, false, true, TaFillAt::beforeTheClick, true},
        ParagraphFillCase{"emphasisWhilePlaying", false, false, true, TaFillAt::whilePlaying, true},
        ParagraphFillCase{"emphasisPlayed", false, false, true, TaFillAt::afterPlaying, true},
        ParagraphFillCase{"emphasisWhilePlayingFirstFill", false, false, true, TaFillAt::whilePlaying, false},
        ParagraphFillCase{"emphasisPlayedFirstFill", false, false, true, TaFillAt::afterPlaying, false},
        ParagraphFillCase{"exitBeforeTheClick", false, true, false, TaFillAt::beforeTheClick, true},
        ParagraphFillCase{"exitWhilePlaying", false, true, false, TaFillAt::whilePlaying, true},
        ParagraphFillCase{"exitPlayed", false, true, false, TaFillAt::afterPlaying, true},
        ParagraphFillCase{"exitWhilePlayingFirstFill", false, true, false, TaFillAt::whilePlaying, false},
        ParagraphFillCase{"exitPlayedFirstFill", false, true, false, TaFillAt::afterPlaying, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Two motions take the same paragraph down one after the other; the host fills its field once
// both have played: the paragraph stays where the two took it, and each step back takes one
// motion back.
TEST_F(TextAnimation, AFillKeepsAParagraphWhereTwoMotionsTookIt) {
    CPDPage* page = OpenWith([&](CPDDocument& document, CPDPage& p) {
        CPDCompositeObject* text =
            TaAddText(document, p, {{u"Alpha", kTaFirstLineY}, {u"Hi [full name], go", kTaSecondLineY}}, nullptr,
                      true, false, 150);
        TaEffect e;
        e.target = text->GetKey();
        e.buildLevel = 1;
        e.paragraph = 2;
        return std::vector<TaEffect>{e, e};
    });
    ASSERT_NE(page, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    // At half size the view holds the paragraph taken down twice.
    m_mod->GetApp().SetZoom(static_cast<long>(document->GetDocumentId()), 5000);
    Paint();
    const TaBand line = TaLineAt(kTaSecondLineY), once = TaLineAt(kTaSecondLineY + kTaDrop),
                 twice = TaLineAt(kTaSecondLineY + 2 * kTaDrop);
    const std::vector<int> onItsLine = InkColumns(line.top, line.bottom);
    ASSERT_FALSE(onItsLine.empty());
    for (int i = 0; i < 2; ++i) {
        Click();
        TicksTo(g_animNow + 3000);
    }
    Paint();
    ASSERT_EQ(InkColumns(twice.top, twice.bottom), onItsLine);
    ASSERT_EQ(m_mod->GetApp().DvSetTag(1, "[full name]", "Ann Lee"), 1);
    ASSERT_EQ(m_mod->GetApp().DvApplyTags(1, static_cast<DWORD>(document->GetDocumentId())), 1);
    Paint();
    const std::vector<int> filled = InkColumns(twice.top, twice.bottom);
    EXPECT_FALSE(filled.empty());
    EXPECT_TRUE(InkColumns(line.top, line.bottom).empty());
    EXPECT_TRUE(InkColumns(once.top, once.bottom).empty());
    SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
    Paint();
    EXPECT_EQ(InkColumns(once.top, once.bottom), filled);
    EXPECT_TRUE(InkColumns(twice.top, twice.bottom).empty());
    SendMessageA(m_view->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
    Paint();
    EXPECT_EQ(InkColumns(line.top, line.bottom), filled);
    EXPECT_TRUE(InkColumns(once.top, once.bottom).empty());
}
