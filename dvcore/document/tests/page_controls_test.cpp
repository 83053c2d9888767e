// A page's quick-start controls: the composite that hosts a placeholder, the host's property
// calls through the page, the hover tracking, and the event dispatcher's changes of look.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "../../anim/anim_sequence.h"
#include "../../objects/composite_object.h"
#include "../../objects/page_resources.h"
#include "../../objects/quick_start.h"
#include "../../objects/quick_start_controls.h"
#include "../../objects/shape.h"
#include "../../objects/text_body.h"
#include "../../objects/text_frame.h"
#include "../../objects/text_object.h"
#include "../../objects/tests/drawing_surface.h"
#include "memory.h"
#include "page.h"
#include "page_composites.h"
#include "page_event_dispatcher.h"

namespace {

// What reached the host, in order: "H<command>:<id>:<value>".
class QsPageHost : public IPDQsHost, public IPDPageEventHost {
public:
    // Registers the one object for both host roles, so control calls and page redraw requests made
    // during a test arrive at the same recorder.
    QsPageHost() {
        PDSetQsHost(this);
        PDSetPageEventHost(this);
    }
    // Both registrations are global pointers to this object, so they must be cleared before it
    // goes; otherwise a later call would reach a destroyed host.
    ~QsPageHost() {
        PDSetQsHost(nullptr);
        PDSetPageEventHost(nullptr);
    }
    // The first argument is ignored and value1 is read as a C string, with null recorded as an
    // empty id. Command 163 for goIMG2 with value 1 becomes "H163:goIMG2:1".
    void CallHost(int, int command, DWORD_PTR value1, DWORD_PTR value2) override {
        const char* id = reinterpret_cast<const char*>(value1);
        calls.push_back("H" + std::to_string(command) + ":" + (id ? id : "") + ":" + std::to_string(value2));
    }
    IPDQsTipWindow* CreateTipWindow() override { return nullptr; }
    // A negative activeId stands for no active document: the answer is false and the caller's id
    // is left unwritten.
    bool GetActiveDocumentId(int* id) override {
        if (activeId < 0) {
            return false;
        }
        *id = activeId;
        return true;
    }
    // Samples the dispatcher's sequence from inside the callback, because the count read after the
    // event cannot tell what it was during it. Without a dispatcher or a sequence, runningBefore
    // keeps its old value.
    void PreparePageRedraw(CPDDocument*, CPDPage* page) override {
        ++prepared;
        // What the running target and dirty rectangle look like while the action runs.
        if (CPDPageEventDispatcher* d = page->GetEventDispatcher(); d && d->GetSequence()) {
            runningBefore = d->GetSequence()->GetRunningTargetCount();
        }
    }

    std::vector<std::string> calls;
    int activeId = -1;
    int prepared = 0;
    // Since -1 is no possible count, a test that finds 0 here knows the callback ran and found a
    // sequence.
    int runningBefore = -1;
};

// Puts the separator before each part except the first. The parts "two" and "CHECKED" give the
// begin mark, two, the separator, CHECKED and the end mark; an empty list gives the two marks
// alone.
std::string QsPageParams(std::initializer_list<const char*> parts) {
    std::string text = kPDQsRunBegin;
    bool first = true;
    for (const char* part : parts) {
        text += first ? "" : kPDQsRunSeparator;
        text += part;
        first = false;
    }
    return text + kPDQsRunEnd;
}

// Builds composites on a real page and sends them events either through a control's mouse input or
// straight to the page. The host is a member while the page and document come from a base, so it
// is destroyed first and unregisters before they are torn down.
class QsPageControls : public ::testing::Test, public ShapePage {
protected:
    // Stores the text in the document and returns its key, the form in which an item refers to its
    // class name and parameters. The length passed leaves out the terminating zero.
    DWORD AddString(const std::string& text) {
        auto* string = new CPDStringObject();
        string->SetText(text.data(), false, static_cast<DWORD>(text.size()));
        return Add(string);
    }
    // A composite at the rectangle with one rectangle child per colour, hosting a placeholder
    // with one control of the class; without a class, no placeholder.
    CPDCompositeObject* AddControl(RECT r, std::initializer_list<COLORREF> colours, const char* className,
                                   const std::string& params, WORD sortKey = 1) {
        auto* c = new CPDCompositeObject();
        c->SetDocument(&m_doc);
        CPDCompositePlacement p;
        p.x = SHORT(r.left);
        p.y = SHORT(r.top);
        p.width = SHORT(r.right - r.left);
        p.height = SHORT(r.bottom - r.top);
        p.sortKey = sortKey;
        // Stated outright because 0 is not the same as having no placeholder; this value stays
        // when no class name is given.
        p.placeholderKey = kPDNoKey;
        if (className) {
            auto* placeholder = new CPDQsPlaceholder();
            auto* item = new CPDQsItem(placeholder);
            item->SetDocument(&m_doc);
            // Both strings have to be in the document before the item can hold their keys. C++
            // leaves open which argument is evaluated first, so no test may depend on which string
            // gets the lower key.
            item->SetKeys(AddString(className), AddString(params));
            EXPECT_TRUE(placeholder->AddItem(item));
            // The stored count has to agree with the single item added above.
            placeholder->SetStoredCount(1);
            p.placeholderKey = Add(placeholder);
        }
        c->SetPlacement(p);
        // Width goes in the low 16 bits and height in the high 16, so 10 by 10 is 0x000A000A. The
        // step through WORD keeps the sign bits of a negative width out of the height half.
        const DWORD size = DWORD(WORD(p.width)) | (DWORD(WORD(p.height)) << 16);
        for (COLORREF colour : colours) {
            CPDPlainAutoShape* shape =
                AddAutoShape(1, size, AddSolidFill(GetRValue(colour), GetGValue(colour), GetBValue(colour)), kPDNoKey);
            // Children are placed in page coordinates, and each gets the composite's own corner
            // and size, so they lie exactly on top of each other like alternative pictures of one
            // control.
            CPDCompositeChild child{p.x, p.y, shape, shape->GetKey()};
            c->AddChild(&child);
        }
        EXPECT_NE(m_page->AddObject(c, kTestCompositeKind, false), 0);
        return c;
    }
    // The cast gives null for a child that is no shape, and callers use the result unchecked, so
    // the index must name an existing shape child.
    static CPDShape* Child(CPDCompositeObject* c, int i) {
        return dynamic_cast<CPDShape*>(c->GetChildAt(static_cast<WORD>(i))->object);
    }
    // One digit per child in child order: "10" means child 0 is visible and child 1 is hidden. A
    // composite without children gives an empty string.
    static std::string Shown(CPDCompositeObject* c) {
        std::string out;
        for (int i = 0; i < c->GetChildCount(); ++i) {
            out += Child(c, i)->IsVisible() ? '1' : '0';
        }
        return out;
    }
    // Gives the child a text body of one paragraph of texts of the colours, or of one
    // paragraph per text.
    std::vector<CPDTextObject*> GiveText(CPDCompositeObject* c, int child, std::initializer_list<COLORREF> colours,
                                         bool paragraphEach = false) {
        std::vector<CPDTextObject*> texts;
        // Starts with one empty paragraph so that the first text has a place to go in either mode.
        std::vector<std::vector<PDTextRunRecord>> paragraphs(1);
        for (COLORREF colour : colours) {
            auto* text = new CPDTextObject();
            PDTextRecord r;
            // The size is read before the text is appended, so the texts stand at x = 20, 30, 40
            // and so on.
            r.x = SHORT(20 + 10 * texts.size());
            r.y = 20;
            text->SetRecord(r);
            text->SetColor(colour);
            // The text needs its key before the run record below can refer to it.
            Add(text);
            // The first text uses the paragraph already there, which avoids an empty one in front.
            // Three colours give three paragraphs of one run with paragraphEach, or one paragraph
            // of three runs without it.
            if (paragraphEach && !texts.empty()) {
                paragraphs.emplace_back();
            }
            // The run's position is the number of runs already in its paragraph, so it counts from
            // 0 again in each new paragraph.
            paragraphs.back().push_back({DWORD(paragraphs.back().size()), 1, 0, text->GetKey()});
            texts.push_back(text);
        }
        std::vector<DWORD> frameKeys;
        for (const std::vector<PDTextRunRecord>& runs : paragraphs) {
            auto* frame = new CPDTextFrame();
            CPDTextFrameInfo info;
            // Every run covers one character, so the number of runs is also the text length, and
            // the buffer below needs two bytes per run.
            info.textLength = static_cast<DWORD>(runs.size());
            frame->SetFrameInfo(info);
            auto* chars = static_cast<WCHAR*>(PDAlloc(static_cast<DWORD>(runs.size() * 2)));
            for (size_t i = 0; i < runs.size(); ++i) {
                chars[i] = u'a';
            }
            frame->SetItems(runs.data(), int(runs.size()), chars, static_cast<DWORD>(runs.size() * 2));
            frameKeys.push_back(Add(frame));
        }
        auto* body = new CPDTextBody();
        BYTE record[kPDTextBodyRecordSize] = {};
        // The count in the record must match the number of frame keys passed after it.
        PDSetU16(record, kPDTextBodyCount, WORD(frameKeys.size()));
        body->SetRecord(record);
        body->SetItemKeys(frameKeys);
        CPDShape* shape = Child(c, child);
        // The shape refers to its body by key, so the body joins the document first. Binding then
        // connects body and shape, and the check below confirms that the shape resolves to this
        // very body.
        shape->SetTextKey(Add(body));
        body->BindItems(shape, m_page);
        EXPECT_EQ(shape->GetTextBody(m_page), body);
        return texts;
    }
    // Expects true for whatever code is sent, including codes that change nothing, so callers have
    // to check the effect themselves.
    void Event(CPDCompositeObject* c, int code, DWORD_PTR value, DWORD_PTR extra) {
        EXPECT_TRUE(m_page->OnControlEvent(c, code, value, extra));
    }

    QsPageHost m_host;
};

// The two class names differ in case only, and both must produce a working checkbox. The composite
// without a placeholder must not stop the page from reaching the controls after it.
TEST_F(QsPageControls, CompositesFindTheirPlaceholderAndThePageReachesEveryControl) {
    CPDCompositeObject* plain = AddControl({0, 0, 10, 10}, {RGB(1, 1, 1)}, nullptr, "");
    CPDCompositeObject* first = AddControl({20, 0, 30, 10}, {RGB(1, 1, 1)}, "Orvane QS Checkbox", QsPageParams({"one"}));
    CPDCompositeObject* second =
        AddControl({40, 0, 50, 10}, {RGB(1, 1, 1)}, "orvane qs checkbox", QsPageParams({"two", "CHECKED"}));
    m_page->RebuildObjectLists();
    // The value 7 is neither of the checked states, so it shows whether a failed read left the
    // output alone.
    DWORD_PTR out = 7;
    // Before any control exists the page answers false, as without controls.
    EXPECT_FALSE(m_page->SetControlProperty("three", kPDQsOptionChecked, 1));
    EXPECT_FALSE(m_page->GetControlProperty("three", kPDQsOptionChecked, &out));
    EXPECT_EQ(out, 7u);
    EXPECT_EQ(plain->GetControlPlaceholder(), nullptr);
    ASSERT_NE(first->GetControlPlaceholder(), nullptr);
    EXPECT_EQ(first->GetControlPlaceholder()->GetSite(), first);
    // Only the second control changes.
    EXPECT_TRUE(m_page->SetControlProperty("TWO", kPDQsOptionChecked, 0));
    // Set as TWO and read back as two: ids match regardless of case. This control began with
    // CHECKED, so the 0 comes from the write.
    ASSERT_TRUE(m_page->GetControlProperty("two", kPDQsOptionChecked, &out));
    EXPECT_EQ(out, 0u);
    ASSERT_TRUE(m_page->GetControlProperty("one", kPDQsOptionChecked, &out));
    EXPECT_EQ(out, 0u);
    // The reverse direction: setting the first control to 1 has to leave the second at 0, which
    // the earlier check could not show while both were 0.
    EXPECT_TRUE(m_page->SetControlProperty("one", kPDQsOptionChecked, 1));
    ASSERT_TRUE(m_page->GetControlProperty("two", kPDQsOptionChecked, &out));
    EXPECT_EQ(out, 0u);
    // A null id with the enable option disables every control of the page.
    EXPECT_TRUE(m_page->SetControlProperty(nullptr, kPDQsOptionEnabled, 0));
    for (const char* id : {"one", "two"}) {
        ASSERT_TRUE(m_page->GetControlProperty(id, kPDQsOptionEnabled, &out));
        EXPECT_EQ(out, 0u) << id;
    }
    (void)second;
}

// The fill's key does name an object in the document, just one of another type, so the lookup has
// to test the type as well as whether the key is found.
TEST_F(QsPageControls, AKeyThatNamesNoPlaceholderMakesNoControls) {
    CPDCompositeObject* c = AddControl({0, 0, 10, 10}, {RGB(1, 1, 1)}, nullptr, "");
    // Key 0, as a composite holds before the importer sets it, and the key of a fill.
    for (DWORD key : {DWORD(0), Child(c, 0)->GetFillKey()}) {
        // Works on a copy of the current placement so that the key is the only thing that changes
        // between rounds.
        CPDCompositePlacement p = *c->GetPlacement();
        p.placeholderKey = key;
        c->SetPlacement(p);
        EXPECT_EQ(c->GetControlPlaceholder(), nullptr) << key;
        EXPECT_FALSE(c->SetControlProperty("x", kPDQsOptionEnabled, 0)) << key;
    }
}

TEST_F(QsPageControls, NotificationsReachTheHostTheCursorTheTipOrThePage) {
    CPDCompositeObject* c =
        AddControl({0, 0, 100, 100}, {RGB(1, 1, 1), RGB(2, 2, 2)}, "Orvane QS Image Button", QsPageParams({"goIMG2", "tip", "act"}));
    m_page->RebuildObjectLists();
    CPDQsPlaceholder* placeholder = c->GetControlPlaceholder();
    ASSERT_NE(placeholder, nullptr);
    // Finding the placeholder creates no dispatcher; one exists after the hover below has sent its
    // event to the page.
    EXPECT_EQ(m_page->GetEventDispatcher(), nullptr);
    // A click: hide-tip (6) to the site, the action (3) to the host between its traces.
    EXPECT_TRUE(ForwardQsMouseEvent(placeholder, kPDQsMouseClick, 0, 0));
    ASSERT_EQ(m_host.calls.size(), 1u);
    // Searching backwards from position 0 makes this a test of the prefix; the value after the
    // last colon is not compared.
    EXPECT_EQ(m_host.calls[0].rfind("H162:goIMG2:", 0), 0u);
    m_host.calls.clear();
    // Entering: the hover picture (7) goes to the page, the hover call-out to the host.
    EXPECT_EQ(Shown(c), "11");
    // Child 0 is the hover picture here: both children start visible, and entering leaves child 0
    // shown and child 1 hidden.
    placeholder->ForwardMouse(kPDQsMouseEnter, 0, 0);
    EXPECT_NE(m_page->GetEventDispatcher(), nullptr);
    EXPECT_EQ(Shown(c), "10");
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"H163:goIMG2:1"}));
    // Codes the composite does not know change nothing and still answer true.
    for (int code : {0, 10, 15, 21}) {
        EXPECT_TRUE(c->OnControlEvent(code, "goIMG2", 1, 0)) << code;
    }
    EXPECT_EQ(Shown(c), "10");
    // Without an owner document nothing is taken.
    CPDCompositeObject loose;
    EXPECT_FALSE(loose.OnControlEvent(kPDQsNotifyHoverPicture, "x", 1, 0));
}

TEST_F(QsPageControls, VisibilityHoverAndCheckedEventsShowAndHideChildren) {
    // The before and after strings use the notation of Shown. The hover value runs opposite to
    // what one may expect: 0 is entering and turns "01" into "10", while 1 is leaving and turns
    // "11" into "01". With three children, an extra of 17 instead of 16 keeps the middle child
    // hidden.
    struct Case {
        const char* name;
        int children;
        int code;
        DWORD_PTR value, extra;
        const char* before;
        const char* after;
    } cases[] = {
        {"hover with one child", 1, kPDQsNotifyHoverPicture, 1, 0, "0", "0"},
        {"hover leaving", 2, kPDQsNotifyHoverPicture, 1, 0, "11", "01"},
        {"hover entering", 2, kPDQsNotifyHoverPicture, 0, 0, "01", "10"},
        {"unchecked", 2, kPDQsNotifyChecked, 0, 0, "10", "11"},
        {"checked", 2, kPDQsNotifyChecked, 1, 0, "11", "10"},
        {"hidden", 3, kPDQsNotifyVisible, 0, 16, "111", "000"},
        {"shown hovered and checked", 3, kPDQsNotifyVisible, 1, 17, "000", "101"},
        {"shown", 3, kPDQsNotifyVisible, 1, 16, "000", "111"},
        {"reserved code", 2, kPDQsNotifyReserved, 0, 0, "01", "01"},
        {"unknown code", 2, 12, 0, 0, "01", "01"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<COLORREF> colours(size_t(k.children), RGB(9, 9, 9));
        // Created without children so that each one can be added below with its own starting
        // visibility. A new composite per case also lets the last check tell whether the
        // dispatcher switched to it or still holds the one before.
        CPDCompositeObject* c = AddControl({0, 0, 10, 10}, {}, nullptr, "");
        const DWORD size = 10 | (10 << 16);
        for (int i = 0; i < k.children; ++i) {
            CPDPlainAutoShape* shape = AddAutoShape(1, size, AddSolidFill(9, 9, 9), kPDNoKey);
            CPDCompositeChild child{0, 0, shape, shape->GetKey()};
            c->AddChild(&child);
            shape->SetVisible(k.before[i] == '1');
        }
        Event(c, k.code, k.value, k.extra);
        // The reserved code leaves visibility alone just as code 12 does, but the check below
        // shows that it still makes this composite the current one.
        EXPECT_EQ(Shown(c), k.after);
        // A code the page does not map leaves the dispatcher's composite as it was.
        EXPECT_EQ(m_page->GetEventDispatcher()->GetCurrentComposite() == c, k.code != 12);
    }
}

// Two separate states decide visibility: the one set by the control's event and the one set by the
// animation. Children are shown only when neither hides them.
TEST_F(QsPageControls, AHiddenCompositeIsNotShownAgainWhileItsAnimationHidesIt) {
    CPDCompositeObject* c = AddControl({0, 0, 10, 10}, {RGB(1, 1, 1), RGB(2, 2, 2)}, nullptr, "");
    Event(c, kPDQsNotifyVisible, 0, 0);
    EXPECT_EQ(Shown(c), "00");
    EXPECT_FALSE(c->IsShownOnPage());
    // Set after the first hide, so that the event asking for visibility meets an animation that
    // forbids it.
    c->SetVisibleUnderAnimation(false);
    Event(c, kPDQsNotifyVisible, 1, 0);
    // The first flag takes the value, the children stay hidden.
    EXPECT_TRUE(c->IsShownOnPage());
    EXPECT_EQ(Shown(c), "00");
}

TEST_F(QsPageControls, ThirdChildColoursChangeOnlyWithExactlyThreeChildren) {
    // The bytes are in red, green, blue order and match RGB(0, 102, 206).
    const BYTE blue[3] = {0, 102, 206};
    for (int children : {2, 3, 4}) {
        SCOPED_TRACE(children);
        CPDCompositeObject* c = AddControl({0, 0, 10, 10}, {}, nullptr, "");
        for (int i = 0; i < children; ++i) {
            CPDPlainAutoShape* shape = AddAutoShape(1, 10 | (10 << 16), AddSolidFill(9, 9, 9), kPDNoKey);
            CPDCompositeChild child{0, 0, shape, shape->GetKey()};
            c->AddChild(&child);
        }
        // The text goes to the last child, which is index 1, 2 or 3 for the three rounds; only
        // with three children is its colour expected to change.
        std::vector<CPDTextObject*> third = GiveText(c, children - 1, {RGB(5, 5, 5)});
        std::vector<CPDTextObject*> first = GiveText(c, 0, {RGB(6, 6, 6)});
        Event(c, kPDQsNotifyCheckDisabled, reinterpret_cast<DWORD_PTR>(blue), 1);
        Event(c, kPDQsNotifyCheckEnabled, reinterpret_cast<DWORD_PTR>(blue), 1);
        const bool three = children == 3;
        EXPECT_EQ(third[0]->GetColor(), three ? RGB(0, 102, 206) : RGB(5, 5, 5));
        // Index 2 is the blue byte. With three children the saved colour has taken 206 as well as
        // the current colour changing; otherwise it still holds 0.
        EXPECT_EQ(third[0]->GetSavedColor()[2], three ? 206 : 0);
        // The text button's enabled colour goes to child 0 as its saved colour only.
        Event(c, kPDQsNotifyEnabledColor, reinterpret_cast<DWORD_PTR>(blue), 1);
        EXPECT_EQ(first[0]->GetColor(), RGB(6, 6, 6));
        // Switching the text to its saved colour reveals what the event stored. It succeeds for 2,
        // 3 and 4 children, so this event does not depend on the child count.
        first[0]->SetTextColorFrom(true);
        EXPECT_EQ(first[0]->GetColor(), RGB(0, 102, 206));
        // Nothing for a null colour.
        Event(c, kPDQsNotifyCheckDisabled, 0, 1);
        Event(c, kPDQsNotifyEnabledColor, 0, 1);
    }
}

TEST_F(QsPageControls, HoverTextColourSavesTheTextsColoursAndLeavingPutsThemBack) {
    // A text button whose hover colour is green (65280 = 0x00FF00 read red first) and whose
    // normal colour is red.
    CPDCompositeObject* c = AddControl({0, 0, 100, 100}, {RGB(1, 1, 1)}, "Orvane QS Text Button",
                                       QsPageParams({"goTEXT", "65280", "255"}));
    // Different starting colours for the two texts show that each gets its own colour back, not
    // one shared by the paragraph.
    std::vector<CPDTextObject*> texts = GiveText(c, 0, {RGB(10, 20, 30), RGB(40, 50, 60)});
    m_page->RebuildObjectLists();
    CPDQsPlaceholder* placeholder = c->GetControlPlaceholder();
    ASSERT_NE(placeholder, nullptr);
    placeholder->ForwardMouse(kPDQsMouseEnter, 0, 0);
    for (CPDTextObject* t : texts) {
        EXPECT_EQ(t->GetColor(), RGB(0, 0xFF, 0));
    }
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"H163:goTEXT:1"}));
    placeholder->ForwardMouse(kPDQsMouseLeave, 0, 0);
    // The text returns to what it had before the hover, not to the control's normal colour, which
    // is red.
    EXPECT_EQ(texts[0]->GetColor(), RGB(10, 20, 30));
    EXPECT_EQ(texts[1]->GetColor(), RGB(40, 50, 60));

    // Entering while the text already shows the hover colour saves the normal colour instead.
    texts[0]->SetColor(RGB(0, 0xFF, 0));
    // Saving the green would make leaving put the hover colour back for good. Text 0 therefore
    // saves 255, which is RGB(255, 0, 0), while text 1 is not green and saves its own colour.
    placeholder->ForwardMouse(kPDQsMouseEnter, 0, 0);
    placeholder->ForwardMouse(kPDQsMouseLeave, 0, 0);
    EXPECT_EQ(texts[0]->GetColor(), RGB(0xFF, 0, 0));
    EXPECT_EQ(texts[1]->GetColor(), RGB(40, 50, 60));
}

TEST_F(QsPageControls, TextColourEventsRecolourOnlyTheFirstItemAndNullDataNothing) {
    // A hyperlink: its colours come as code 9; the leave before any hover sends null data.
    CPDCompositeObject* c =
        AddControl({0, 0, 100, 100}, {RGB(1, 1, 1)}, "Orvane QS Hyperlink", QsPageParams({"l", "http://a"}));
    // Both texts share one paragraph, and both turn blue on hover below; the unit that gets
    // recoloured is the whole first paragraph, not its first text.
    std::vector<CPDTextObject*> texts = GiveText(c, 0, {RGB(10, 20, 30), RGB(40, 50, 60)});
    m_page->RebuildObjectLists();
    CPDQsPlaceholder* placeholder = c->GetControlPlaceholder();
    ASSERT_NE(placeholder, nullptr);
    placeholder->ForwardMouse(kPDQsMouseLeave, 0, 0);
    Event(c, kPDQsNotifyTextColor, 0, 3);
    EXPECT_EQ(texts[0]->GetColor(), RGB(10, 20, 30));
    // Nothing was saved either: a later leave still has no colours to put back.
    texts[0]->SetColor(RGB(1, 2, 3));
    placeholder->ForwardMouse(kPDQsMouseLeave, 0, 0);
    EXPECT_EQ(texts[0]->GetColor(), RGB(1, 2, 3));
    // Puts the original colour back so that the hover below has a known value to save and restore.
    texts[0]->SetColor(RGB(10, 20, 30));
    placeholder->ForwardMouse(kPDQsMouseEnter, 0, 0);
    EXPECT_EQ(texts[0]->GetColor(), RGB(0, 0, 255));
    EXPECT_EQ(texts[1]->GetColor(), RGB(0, 0, 255));
    placeholder->ForwardMouse(kPDQsMouseLeave, 0, 0);
    EXPECT_EQ(texts[0]->GetColor(), RGB(10, 20, 30));
    EXPECT_EQ(texts[1]->GetColor(), RGB(40, 50, 60));
    // A text body in two paragraphs: only the first is recoloured.
    CPDCompositeObject* two = AddControl({0, 0, 100, 100}, {RGB(1, 1, 1)}, nullptr, "");
    std::vector<CPDTextObject*> paragraphs = GiveText(two, 0, {RGB(10, 20, 30), RGB(70, 80, 90)}, true);
    // Confirms that the texts really are in separate frames; otherwise the unchanged second colour
    // would prove nothing.
    ASSERT_EQ(Child(two, 0)->GetTextBody()->GetFrames().size(), 2u);
    const BYTE violet[3] = {128, 0, 128};
    Event(two, kPDQsNotifyTextColor, reinterpret_cast<DWORD_PTR>(violet), 1);
    EXPECT_EQ(paragraphs[0]->GetColor(), RGB(128, 0, 128));
    EXPECT_EQ(paragraphs[1]->GetColor(), RGB(70, 80, 90));
}

TEST_F(QsPageControls, NoRunningTargetOutlivesAnEventAndOtherDocumentsDropTheirImage) {
    CPDCompositeObject* c = AddControl({0, 0, 100, 100}, {RGB(1, 1, 1), RGB(2, 2, 2)}, nullptr, "");
    m_page->RebuildObjectLists();
    const BYTE green[3] = {0, 255, 0};
    // Three rounds: no active document, this page's own document, and an id that differs from it.
    for (int active : {-1, m_doc.GetDocumentId(), m_doc.GetDocumentId() + 1}) {
        SCOPED_TRACE(active);
        m_host.activeId = active;
        HDC screen = GetDC(nullptr);
        // Set anew in each round because an event may drop it. Its size and content do not matter,
        // only whether the page still holds it afterwards.
        m_page->SetBackgroundBitmap(CreateCompatibleBitmap(screen, 8, 8));
        ReleaseDC(nullptr, screen);
        for (int code : {kPDQsNotifyEnabled, kPDQsNotifyHoverPicture, kPDQsNotifyHoverTextColor, kPDQsNotifyChecked}) {
            // Reset before each event so that a sample from the previous code cannot pass for a
            // new one.
            m_host.runningBefore = -1;
            // The hover text colour event takes a pointer to three colour bytes, whereas the other
            // codes take a plain number.
            Event(c, code, code == kPDQsNotifyHoverTextColor ? reinterpret_cast<DWORD_PTR>(green) : 0, 0);
            CPDAnimSequence* sequence = m_page->GetEventDispatcher()->GetSequence();
            ASSERT_NE(sequence, nullptr);
            EXPECT_EQ(sequence->GetRunningTargetCount(), 0) << code;
            EXPECT_TRUE(sequence->GetDirtyRects().empty()) << code;
            // Zero rather than -1 proves that this code asked for a redraw while the sequence
            // existed, with no target left running from the event before.
            EXPECT_EQ(m_host.runningBefore, 0) << code;
        }
        // Only a page of another document than the active one drops its image.
        EXPECT_EQ(m_page->GetBackgroundBitmap() == nullptr, active == m_doc.GetDocumentId() + 1);
    }
    EXPECT_GT(m_host.prepared, 0);
}

// The ids goIMG2 and GOTEXT2 differ in case and in IMG against TEXT but end in the same 2, and the
// page treats them as twins. In the host's log, 163 with value 1 is entering and with 0 is
// leaving.
TEST_F(QsPageControls, HoverTrackingEntersMovesLeavesAndKnowsTwinButtons) {
    CPDCompositeObject* image =
        AddControl({0, 0, 50, 50}, {RGB(1, 1, 1), RGB(2, 2, 2)}, "Orvane QS Image Button", QsPageParams({"goIMG2", "tip", "a"}), 1);
    CPDCompositeObject* text =
        AddControl({60, 0, 110, 50}, {RGB(1, 1, 1)}, "Orvane QS Text Button", QsPageParams({"GOTEXT2", "65280", "255"}), 2);
    CPDCompositeObject* plain = AddControl({120, 0, 170, 50}, {RGB(1, 1, 1)}, nullptr, "", 3);
    m_page->RebuildObjectLists();
    constexpr int kMove = 4;
    EXPECT_TRUE(m_page->OnHover(image, kMove, 0));
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"H163:goIMG2:1"}));
    EXPECT_EQ(Shown(image), "10");
    m_host.calls.clear();
    // A move inside calls nobody.
    EXPECT_TRUE(m_page->OnHover(image, kMove, 0));
    EXPECT_TRUE(m_host.calls.empty());
    // To the twin text button: the image button hears only the cursor, the text button no call-out.
    EXPECT_TRUE(m_page->OnHover(text, kMove, 0));
    // The pointer changed controls, yet the host hears neither a leave for goIMG2 nor an enter for
    // GOTEXT2, and the image button keeps its hover picture.
    EXPECT_TRUE(m_host.calls.empty());
    EXPECT_EQ(Shown(image), "10");
    // Although the host was told nothing, the page does record the new object; the leave reported
    // next depends on that.
    EXPECT_EQ(m_page->GetHoveredObject(), text);
    // Off to a composite without controls: the text button leaves fully.
    EXPECT_TRUE(m_page->OnHover(plain, kMove, 0));
    // Only the text button reports leaving, so one enter and one leave reach the host for the
    // pair.
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"H163:GOTEXT2:0"}));
    // The earlier move to this composite answered true because it had a control to leave; now
    // there is none on either side.
    EXPECT_FALSE(m_page->OnHover(plain, kMove, 0));
    m_host.calls.clear();
    // A click goes to the composite's controls.
    EXPECT_TRUE(m_page->OnHover(image, 1, 1));
    // Exactly one call: a click on a composite that is not hovered sends its action without an
    // enter call first.
    ASSERT_EQ(m_host.calls.size(), 1u);
    EXPECT_EQ(m_host.calls[0].rfind("H162:goIMG2:", 0), 0u);
    EXPECT_FALSE(m_page->OnHover(image, 2, 1));
    // Leaving the page's controls.
    m_page->OnHover(image, kMove, 0);
    m_host.calls.clear();
    EXPECT_TRUE(m_page->LeaveHoverControl());
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"H163:goIMG2:0"}));
    EXPECT_EQ(m_page->GetHoveredObject(), nullptr);
    // The first leave cleared the hovered object, so a repeated one finds nothing and answers
    // false.
    EXPECT_FALSE(m_page->LeaveHoverControl());
}

}  // namespace
