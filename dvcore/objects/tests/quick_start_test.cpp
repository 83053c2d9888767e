// The quick-start placeholder, its items and controls: records, parameter texts, property
// calls, mouse events and what reaches the control site and the host.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "drawing_surface.h"
#include "object_factory.h"
#include "page_resources.h"
#include "quick_start.h"
#include "quick_start_controls.h"
#include "quick_start_site.h"
#include "record_test_support.h"

namespace {

// What reached the site and the host, in order: "n" for notification code n with its value
// and extra, "H<command>:<value2>" for a host call.
struct QsEvent {
    int code;
    // Depending on the code this is a number or a pointer, so it can be interpreted only together
    // with the code.
    DWORD_PTR value;
    DWORD_PTR extra;
    // The first colour a colour notification points to; it lives only during the call.
    std::vector<BYTE> colour;
};

// Registers itself as the host while it lives and turns each call into one line of text. Site
// events go into the same list, so a test can check the order across both.
class QsLog : public IPDQsHost {
public:
    struct Tip : IPDQsTipWindow {
        explicit Tip(QsLog* log) : log(log) {}
        // The window writes to the log even while it is being destroyed, so the log has to outlive
        // it.
        ~Tip() override { log->lines.push_back("tip-destroyed"); }
        int SetText(const char* text) override {
            log->lines.push_back(std::string("tip-text:") + text);
            return 1;
        }
        void StartTimer() override { log->lines.push_back("tip-timer"); }
        void Hide() override { log->lines.push_back("tip-hide"); }
        QsLog* log;
    };

    QsLog() { PDSetQsHost(this); }
    ~QsLog() { PDSetQsHost(nullptr); }

    void CallHost(int type, int command, DWORD_PTR value1, DWORD_PTR value2) override {
        EXPECT_EQ(type, 7);
        // The first value is the control's id passed as a pointer. A null id is written as empty
        // text, so command 162 for "ctl" with value 5 gives "H162:ctl:5".
        const char* id = reinterpret_cast<const char*>(value1);
        lines.push_back("H" + std::to_string(command) + ":" + (id ? id : "") + ":" + std::to_string(value2));
        // The echo goes to the same stream as the site's traces, so a test can see that the host
        // call falls between them.
        if (echo) {
            std::fputs("host-call\n", stderr);
        }
    }
    // Counts the windows it makes, so a test can tell a reused window from a new one. The receiver
    // owns the result, and the site's end is what destroys it.
    IPDQsTipWindow* CreateTipWindow() override {
        ++windows;
        return new Tip(this);
    }

    std::vector<std::string> lines;
    int windows = 0;
    bool echo = false;
};

class QsSite : public CPDQsControlSite {
public:
    bool OnControlEvent(int code, const char*, DWORD_PTR value, DWORD_PTR extra) override {
        std::vector<BYTE> colour;
        // Codes from kPDQsNotifyCheckEnabled up are all taken to carry a colour pointer. A new
        // code in that range with a plain number as its value would make the copy below read from
        // that number as an address.
        bool colourCode = code == kPDQsNotifyHoverTextColor || code == kPDQsNotifyTextColor ||
                          code == kPDQsNotifyEnabledColor || code >= kPDQsNotifyCheckEnabled;
        // A colour code may come with a null value, and the event then keeps an empty colour.
        if (colourCode && value) {
            const auto* bytes = reinterpret_cast<const BYTE*>(value);
            colour.assign(bytes, bytes + 3);
        }
        events.push_back({code, value, extra, colour});
        // A site used without a board has no log, so its events are kept in the list but leave no
        // line.
        if (log) {
            log->lines.push_back(std::to_string(code));
        }
        return true;
    }
    std::vector<QsEvent> events;
    // Not owned, and null unless a board sets it.
    QsLog* log = nullptr;
};

// Puts one space between lines, so {"6", "3"} becomes "6 3". An empty list gives an empty text,
// which the tests read as nothing sent.
std::string QsJoined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += out.empty() ? line : " " + line;
    }
    return out;
}

// Wraps the parts in the begin and end markers with a separator between neighbours. Two parts need
// one separator, and a single empty part gives just the two markers.
std::string QsParams(std::initializer_list<const char*> parts) {
    std::string text = kPDQsRunBegin;
    bool first = true;
    for (const char* part : parts) {
        if (!first) {
            text += kPDQsRunSeparator;
        }
        text += part;
        first = false;
    }
    return text + kPDQsRunEnd;
}

// A placeholder whose items are made straight from class names and parameter texts.
struct QsBoard {
    // The site is connected before any item is added, so the controls made later find it in place.
    QsBoard() {
        placeholder.SetSite(&site);
        site.log = &log;
    }
    // The item joins the placeholder before its control is made. The placeholder keeps the item,
    // so callers use the pointer but do not delete it.
    CPDQsItem* Add(const char* className, const std::string& params) {
        auto* item = new CPDQsItem();
        EXPECT_TRUE(placeholder.AddItem(item));
        EXPECT_TRUE(item->CreateControlFrom(className, params.c_str()));
        return item;
    }
    // Returns what was sent since the last call and forgets it, the site's events included. A test
    // that wants to look into an event must do so before calling this.
    std::string Take() {
        std::string out = QsJoined(log.lines);
        log.lines.clear();
        site.events.clear();
        return out;
    }

    // The order of these members matters: they are destroyed from last to first, so the log is
    // still there when the site takes down its tooltip window.
    QsLog log;
    QsSite site;
    CPDQsPlaceholder placeholder;
};

TEST(QsParameterList, SplitsMarkedTexts) {
    const std::string b = kPDQsRunBegin, s = kPDQsRunSeparator, e = kPDQsRunEnd;
    // A marked text without content gives one empty parameter, not none, and two separators in a
    // row give an empty one between them. Text after the end marker is ignored, but text before
    // the begin marker or a missing end marker fails the parse.
    struct Case {
        std::string text;
        bool ok;
        std::vector<std::string> params;
    } cases[] = {
        {b + "A" + s + "B" + e, true, {"A", "B"}},
        {b + e, true, {""}},
        {b + "id" + s + s + "x" + e + "tail", true, {"id", "", "x"}},
        {"A" + s + "B" + e, false, {}},
        {" " + b + "A" + e, false, {}},
        {b + "A" + s + "B", false, {}},
        {b.substr(0, 10), false, {}},
        {b + "%ORVQS_RUN_EN" , false, {}},
    };
    for (const Case& c : cases) {
        // The list starts with an old entry to show that a failed parse empties it too.
        CPDQsParameterList list{"stale"};
        EXPECT_EQ(ParseQsParameterList(c.text.c_str(), list), c.ok) << c.text;
        EXPECT_EQ(list, c.params) << c.text;
    }
    CPDQsParameterList list{"stale"};
    EXPECT_FALSE(ParseQsParameterList(nullptr, list));
    EXPECT_TRUE(list.empty());
}

TEST(QsParameterList, KeepsAtMost255Parameters) {
    std::string text = kPDQsRunBegin;
    // 300 numbered parameters are offered. The parse still succeeds, keeps the first 255, numbered
    // 0 to 254, and drops the rest.
    for (int i = 0; i < 300; ++i) {
        text += (i ? std::string(kPDQsRunSeparator) : std::string()) + std::to_string(i);
    }
    text += kPDQsRunEnd;
    CPDQsParameterList list;
    ASSERT_TRUE(ParseQsParameterList(text.c_str(), list));
    ASSERT_EQ(list.size(), 255u);
    EXPECT_EQ(list.front(), "0");
    EXPECT_EQ(list.back(), "254");
}

// Items whose texts are string resources of the document's page.
class QsItemPage : public ::testing::Test {
protected:
    // Stores the text as a string object on the page and returns the key under which items find
    // it. The length is passed in characters for both widths, not in bytes.
    DWORD AddString(const std::string& text, bool wide) {
        auto* string = new CPDStringObject();
        if (wide) {
            // Each char is widened by itself, which is right for the plain ASCII texts used here.
            std::u16string w(text.begin(), text.end());
            string->SetText(w.data(), true, static_cast<DWORD>(w.size()));
        } else {
            string->SetText(text.data(), false, static_cast<DWORD>(text.size()));
        }
        return m_shapes.Add(string);
    }
    // The item only gets its keys here; the test calls CreateControl itself. The document is set
    // so that the keys can be looked up in it.
    CPDQsItem* AddItem(CPDQsPlaceholder& placeholder, DWORD classKey, DWORD paramKey) {
        auto* item = new CPDQsItem();
        item->SetDocument(&m_shapes.m_doc);
        item->SetKeys(classKey, paramKey);
        EXPECT_TRUE(placeholder.AddItem(item));
        return item;
    }

    // A member of the fixture, so it outlives the placeholders that the test bodies create on the
    // stack.
    ShapePage m_shapes;
};

TEST_F(QsItemPage, ClassNamesMakeTheirControls) {
    struct Case {
        const char* className;
        bool wide;
        const char* expected;  // the control class, null for none
    } cases[] = {
        {"Orvane QS Image Button", false, "image"},
        {"orvane qs text button", true, "text"},
        {"ORVANE QS HYPERLINK", false, "link"},
        {"orvane qs checkbox", true, "check"},
        {"Orvane QS Checkbox ", false, nullptr},
        {"Orvane QS Slider", false, nullptr},
    };
    // One parameter text serves all the classes, so only the class name differs between the rows.
    DWORD params = AddString(QsParams({"ctl1TEXT", "255", "CHECKED"}), false);
    for (const Case& c : cases) {
        CPDQsPlaceholder placeholder;
        CPDQsItem* item = AddItem(placeholder, AddString(c.className, c.wide), params);
        // An unknown class name is not a failure: the call answers true and leaves the item
        // without a control. The match ignores case but takes the whole name, so the trailing
        // space in one row is enough to miss.
        ASSERT_TRUE(item->CreateControl()) << c.className;
        CPDQsControl* control = item->GetControl();
        // The null test comes first and gives an empty kind. The question mark would show a
        // control of a class that no row expects.
        std::string kind = !control                                    ? ""
                           : dynamic_cast<CPDQsImageButton*>(control) ? "image"
                           : dynamic_cast<CPDQsTextButton*>(control)  ? "text"
                           : dynamic_cast<CPDQsHyperlink*>(control)   ? "link"
                           : dynamic_cast<CPDQsCheckbox*>(control)    ? "check"
                                                                      : "?";
        EXPECT_EQ(kind, c.expected ? c.expected : "") << c.className;
        if (control) {
            EXPECT_STREQ(control->GetId(), "ctl1TEXT");
        }
    }
}

TEST_F(QsItemPage, MissingOrEmptyTextsMakeNoControl) {
    DWORD name = AddString("Orvane QS Checkbox", false);
    DWORD params = AddString(QsParams({"c1", "CHECKED"}), true);
    DWORD empty = AddString("", false);
    struct Case {
        DWORD classKey, paramKey;
        bool ok;
    } cases[] = {{name, params, true}, {999, params, false}, {name, 999, false}, {empty, params, false},
                 {name, empty, true}};
    for (const Case& c : cases) {
        CPDQsPlaceholder placeholder;
        CPDQsItem* item = AddItem(placeholder, c.classKey, c.paramKey);
        EXPECT_EQ(item->CreateControl(), c.ok) << c.classKey << " " << c.paramKey;
        EXPECT_EQ(item->GetControl() != nullptr, c.ok) << c.classKey << " " << c.paramKey;
    }
    // The wide parameter text was converted and split.
    CPDQsPlaceholder placeholder;
    CPDQsItem* item = AddItem(placeholder, name, params);
    ASSERT_TRUE(item->CreateControl());
    EXPECT_EQ(item->GetParameters(), (CPDQsParameterList{"c1", "CHECKED"}));
    // The cast relies on the class name above, which makes a checkbox. The second parameter is
    // what sets its check mark.
    EXPECT_TRUE(static_cast<CPDQsCheckbox*>(item->GetControl())->IsChecked());
}

// The body is the class name key followed by the parameter key, each a double word.
Bytes QsItemRecord(DWORD classKey, DWORD paramKey, BYTE key = 0) {
    Bytes body;
    AppendDWord(body, classKey);
    AppendDWord(body, paramKey);
    return LatestRecord(kPDTypeQsItem, key, body);
}

// The count is passed separately from the items, so a test can build a record whose count
// disagrees with its contents.
Bytes QsPlaceholderRecord(BYTE count, const std::vector<Bytes>& items, BYTE key = 5) {
    Bytes body{count};
    for (const Bytes& item : items) {
        body.insert(body.end(), item.begin(), item.end());
    }
    // The placeholder's header carries a 4-byte length.
    Bytes record = LatestRecord(kPDTypeQsPlaceholder, key, body);
    return record;
}

TEST_F(QsItemPage, PlaceholderRecordsReadAndWriteBack) {
    CPDMemArchive built;
    CPDQsPlaceholder source;
    source.SetDocument(&m_shapes.m_doc);
    source.SetKey(5);
    AddItem(source, 0x11223344, 0x55667788);
    AddItem(source, 7, 8);
    // Adding items does not settle how many are written, so the stored count is set to match the
    // two items.
    source.SetStoredCount(2);
    Bytes written = WriteRecord(source, kPDModeLatest);
    ASSERT_FALSE(written.empty());

    std::unique_ptr<CPDObject> read = ReadRecord(written, &m_shapes.m_doc, kPDModeLatest);
    auto* placeholder = As<CPDQsPlaceholder>(read);
    ASSERT_NE(placeholder, nullptr);
    ASSERT_EQ(placeholder->GetItemCount(), 2u);
    EXPECT_EQ(placeholder->GetStoredCount(), 2);
    EXPECT_EQ(placeholder->GetItem(0)->GetClassNameKey(), 0x11223344u);
    EXPECT_EQ(placeholder->GetItem(0)->GetParameterKey(), 0x55667788u);
    EXPECT_EQ(placeholder->GetItem(1)->GetClassNameKey(), 7u);
    EXPECT_EQ(placeholder->GetItem(1)->GetParameterKey(), 8u);
    // The key and the count must survive as well as the items, because the whole record is
    // compared.
    EXPECT_EQ(WriteRecord(*placeholder, kPDModeLatest), written);
    // The placeholder has no early form.
    EXPECT_FALSE(placeholder->Write(built, kPDModeEarly));

    // An item record read alone through the factory keeps its keys.
    std::unique_ptr<CPDObject> item = ReadRecord(QsItemRecord(3, 4, 9), &m_shapes.m_doc, kPDModeLatest);
    ASSERT_NE(As<CPDQsItem>(item), nullptr);
    EXPECT_EQ(As<CPDQsItem>(item)->GetParameterKey(), 4u);
    EXPECT_EQ(WriteRecord(*item, kPDModeLatest), QsItemRecord(3, 4, 9));
}

TEST_F(QsItemPage, StoredCountZeroWritesOnlyTheCount) {
    CPDQsPlaceholder placeholder;
    placeholder.SetDocument(&m_shapes.m_doc);
    AddItem(placeholder, 1, 2);
    // The item is still in the placeholder, but the stored count decides what is written, so the
    // item is left out.
    placeholder.SetStoredCount(0);
    Bytes written = WriteRecord(placeholder, kPDModeLatest);
    ASSERT_FALSE(written.empty());
    // A 4-byte length, key 0, and the count byte alone.
    EXPECT_EQ(written, (Bytes{8, 3, kPDTypeQsPlaceholder, 9, 0, 0, 0, 0, 0}));
}

TEST_F(QsItemPage, StoredRecordsWriteBackByteForByte) {
    // This header is built by hand with a four-byte length and key 4, followed by a count of 1.
    // The length is filled in once the item has been added.
    Bytes wide = {8, 3, kPDTypeQsPlaceholder, 0, 0, 0, 0, 4, 1};
    Bytes item = QsItemRecord(0x01020304, 0xA0B0C0D0);
    wide.insert(wide.end(), item.begin(), item.end());
    // Only the low byte of the length is set, which is enough while the record stays below 256
    // bytes.
    wide[3] = static_cast<BYTE>(wide.size());
    const Bytes cases[] = {wide, QsPlaceholderRecord(2, {QsItemRecord(1, 2), QsItemRecord(3, 4, 7)}),
                           QsPlaceholderRecord(0, {})};
    for (const Bytes& bytes : cases) {
        std::unique_ptr<CPDObject> read = ReadRecord(bytes, &m_shapes.m_doc, kPDModeLatest);
        ASSERT_NE(As<CPDQsPlaceholder>(read), nullptr);
        EXPECT_EQ(WriteRecord(*read, kPDModeLatest), bytes);
    }
    // Byte equality alone would also hold if both keys were misread and written back the same way,
    // so their values are checked too.
    std::unique_ptr<CPDObject> read = ReadRecord(wide, &m_shapes.m_doc, kPDModeLatest);
    ASSERT_EQ(As<CPDQsPlaceholder>(read)->GetItemCount(), 1u);
    EXPECT_EQ(As<CPDQsPlaceholder>(read)->GetItem(0)->GetClassNameKey(), 0x01020304u);
    EXPECT_EQ(As<CPDQsPlaceholder>(read)->GetItem(0)->GetParameterKey(), 0xA0B0C0D0u);
}

TEST_F(QsItemPage, BadPlaceholderRecordsAreRefused) {
    Bytes wrongType = LatestRecord(kPDTypeString, 0, {1, 2, 3, 4, 5, 6, 7, 8});
    Bytes good = QsItemRecord(1, 2);
    Bytes cut(good.begin(), good.end() - 2);
    // The rows are one item where the count says two, a string record in the place of the second
    // item, and an item whose last two bytes are cut off.
    const std::vector<Bytes> cases[] = {{good}, {good, wrongType}, {cut}};
    const BYTE counts[] = {2, 2, 1};
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ReadRecord(QsPlaceholderRecord(counts[i], cases[i]), &m_shapes.m_doc, kPDModeLatest), nullptr) << i;
    }
    // An item whose length runs past its placeholder is refused though the archive goes on.
    Bytes inner = QsPlaceholderRecord(1, {cut});
    // The two missing bytes follow the placeholder, so the archive could supply them. The item
    // must still not read past the end of the record that contains it.
    inner.insert(inner.end(), good.end() - 2, good.end());
    BytesArchive ar(inner);
    std::unique_ptr<CPDObject> object(ReadObject(ar, &m_shapes.m_doc, kPDModeLatest));
    ASSERT_NE(object, nullptr);
    // The object is created from its header without trouble; the refusal comes from reading its
    // body.
    EXPECT_FALSE(object->Read(ar, kPDModeLatest));
}

TEST(QsPlaceholder, PropertiesReachOnlyTheNamedControl) {
    QsBoard board;
    board.Add("Orvane QS Checkbox", QsParams({"first"}));
    board.Add("Orvane QS Checkbox", QsParams({"second"}));
    EXPECT_FALSE(board.placeholder.SetControlProperty("third", kPDQsOptionChecked, 1));
    // Ids are matched without regard to case, so "SECOND" reaches the second checkbox. The first
    // one must stay unchecked.
    EXPECT_TRUE(board.placeholder.SetControlProperty("SECOND", kPDQsOptionChecked, 1));
    // The starting value 9 is neither answer, so a call that returned true without setting it
    // would show.
    DWORD_PTR value = 9;
    ASSERT_TRUE(board.placeholder.GetControlProperty("first", kPDQsOptionChecked, &value));
    EXPECT_EQ(value, 0u);
    ASSERT_TRUE(board.placeholder.GetControlProperty("second", kPDQsOptionChecked, &value));
    EXPECT_EQ(value, 1u);
    // Reading needs an id, and a known id is still refused for an option the control does not
    // answer, such as 7.
    EXPECT_FALSE(board.placeholder.GetControlProperty(nullptr, kPDQsOptionChecked, &value));
    EXPECT_FALSE(board.placeholder.GetControlProperty("first", 7, &value));
}

TEST(QsPlaceholder, NullIdEnablesEveryControlOnly) {
    QsBoard board;
    CPDQsItem* items[] = {board.Add("Orvane QS Image Button", QsParams({"imgA_IMG"})),
                          board.Add("Orvane QS Hyperlink", QsParams({"link", "http://x"})),
                          board.Add("Orvane QS Checkbox", QsParams({"check"}))};
    // Offered in list order until one accepts: the second call shows every control agrees.
    for (CPDQsItem* item : items) {
        EXPECT_TRUE(item->SetControlProperty(nullptr, kPDQsOptionEnabled, 0));
        EXPECT_FALSE(item->GetControl()->IsEnabled());
    }
    // Drops the notifications from disabling the controls, so the checks for an empty log below
    // see only later ones.
    board.Take();
    // Without an id only the enabled option is accepted. A request to hide is refused, and the
    // controls stay visible.
    EXPECT_FALSE(board.placeholder.SetControlProperty(nullptr, kPDQsOptionVisible, 0));
    for (CPDQsItem* item : items) {
        EXPECT_TRUE(item->GetControl()->IsVisible());
    }
    EXPECT_EQ(board.Take(), "");
    // Enabling an enabled control answers true and sends nothing.
    EXPECT_TRUE(board.placeholder.SetControlProperty("link", kPDQsOptionEnabled, 0));
    // The loop above has already disabled the link, so setting 0 once more changes nothing and
    // must leave the log empty.
    EXPECT_EQ(board.Take(), "");
}

TEST(QsControlSite, NotifyHostCallsBetweenTheTraces) {
    QsLog log;
    log.echo = true;
    QsSite site;
    const char* old = std::getenv("PD_DEBUG_OUTPUT");
    // The old value is copied because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    std::string saved = old ? old : "";
    setenv("PD_DEBUG_OUTPUT", "1", 1);
    ::testing::internal::CaptureStderr();
    site.NotifyHost("ctl", 5);
    std::string err = ::testing::internal::GetCapturedStderr();
    // A variable that was absent is removed again and not left behind as an empty one, so later
    // tests see the environment as it was.
    old ? setenv("PD_DEBUG_OUTPUT", saved.c_str(), 1) : unsetenv("PD_DEBUG_OUTPUT");
    EXPECT_EQ(err, "Qs-Callback-In\nhost-call\nQs-Callback-Out\n");
    // This site has no log attached, so the single line comes from the host call alone.
    EXPECT_EQ(QsJoined(log.lines), "H162:ctl:5");
}

TEST(QsControlSite, TooltipWindowIsMadeOnceForText) {
    QsLog log;
    {
        // The site lives in an inner scope so that its tooltip window is destroyed while the log
        // can still record it.
        QsSite site;
        // Neither an empty nor a null text creates a window, and hiding without one does nothing.
        site.ShowTooltip("a", "", 0);
        site.ShowTooltip("a", nullptr, 0);
        site.HideTooltip();
        EXPECT_EQ(log.windows, 0);
        EXPECT_EQ(site.GetTooltip(), nullptr);
        site.ShowTooltip("a", "first", 0);
        // The second text goes to the window that already exists. It sets the text and starts the
        // timer again, and the window count stays at 1.
        site.ShowTooltip("a", "second", 0);
        site.HideTooltip();
        EXPECT_EQ(log.windows, 1);
    }
    EXPECT_EQ(QsJoined(log.lines), "tip-text:first tip-timer tip-text:second tip-timer tip-hide tip-destroyed");
}

TEST(QsControls, TextButtonBaseNames) {
    // The base name is what stands before a closing "TEXT" or "TEXT2", so "abTEXT2" gives "ab". At
    // least one character must remain, which is why "TEXT" on its own gives null.
    struct Case {
        const char* id;
        const char* base;
    } cases[] = {{"abTEXT2", "ab"}, {"TEXT", nullptr}, {"TEXT2", nullptr}, {"xTEXT", "x"}, {"next", nullptr},
                 {"aEXT2", nullptr}};
    for (const Case& c : cases) {
        CPDQsTextButton button;
        button.Init(c.id, nullptr, nullptr);
        // EXPECT_STREQ treats two null pointers as equal, so the rows without a base name need no
        // separate check.
        EXPECT_STREQ(button.GetBaseName(), c.base) << c.id;
    }
    CPDQsImageButton image;
    image.Init("abIMG2", nullptr, nullptr);
    EXPECT_STREQ(image.GetBaseName(), "ab");
    // A second Init on the same control must drop the earlier base name "ab" and not keep it when
    // the new id yields none.
    image.Init("IMG2", nullptr, nullptr);
    EXPECT_EQ(image.GetBaseName(), nullptr);
}

TEST(QsControls, MouseEventsSendTheirNotifications) {
    const std::string image = QsParams({"btnIMG2", "tip", "act"});
    const std::string text = QsParams({"btnTEXT", "255", "65280"});
    const std::string link = QsParams({"lnk", "http://u"});
    const std::string check = QsParams({"chk"});
    // The kind separates plain moves from moves between twin parts. Entering an image button with
    // kind 0 gives "7 5" and a host call, while kind 1 gives "4 7" and no host call.
    struct Case {
        const char* className;
        const std::string* params;
        bool enabled;
        int event;
        int kind;
        bool result;
        const char* expected;
    } cases[] = {
        {"Orvane QS Image Button", &image, true, kPDQsMouseClick, 0, true, "6 3"},
        {"Orvane QS Image Button", &image, true, kPDQsMouseEnter, 0, false, "7 5 H163:btnIMG2:1"},
        {"Orvane QS Image Button", &image, true, kPDQsMouseEnter, 1, false, "4 7"},
        {"Orvane QS Image Button", &image, false, kPDQsMouseEnter, 0, false, "5"},
        {"Orvane QS Image Button", &image, true, kPDQsMouseLeave, 0, false, "7 6 H163:btnIMG2:0"},
        {"Orvane QS Image Button", &image, true, kPDQsMouseLeave, 1, false, "6"},
        {"Orvane QS Image Button", &image, true, kPDQsMouseLeave, 2, false, "4"},
        {"Orvane QS Image Button", &image, true, kPDQsMouseMove, 0, false, "4"},
        {"Orvane QS Text Button", &text, true, kPDQsMouseClick, 0, true, "3"},
        {"Orvane QS Text Button", &text, true, kPDQsMouseEnter, 0, false, "8 H163:btnTEXT:1"},
        {"Orvane QS Text Button", &text, true, kPDQsMouseEnter, 1, false, "4 8"},
        {"Orvane QS Text Button", &text, false, kPDQsMouseEnter, 0, false, ""},
        {"Orvane QS Text Button", &text, true, kPDQsMouseLeave, 0, false, "8 H163:btnTEXT:0"},
        {"Orvane QS Text Button", &text, true, kPDQsMouseLeave, 1, false, ""},
        {"Orvane QS Text Button", &text, true, kPDQsMouseLeave, 2, false, "4"},
        {"Orvane QS Hyperlink", &link, true, kPDQsMouseClick, 0, true, "9 6 3"},
        {"Orvane QS Hyperlink", &link, false, kPDQsMouseClick, 0, true, "6 3"},
        {"Orvane QS Hyperlink", &link, true, kPDQsMouseEnter, 1, false, "9 5"},
        {"Orvane QS Hyperlink", &link, true, kPDQsMouseLeave, 0, false, "9 6"},
        {"Orvane QS Hyperlink", &link, true, kPDQsMouseLeave, 1, false, "6"},
        {"Orvane QS Hyperlink", &link, true, kPDQsMouseMove, 0, false, "4"},
        {"Orvane QS Checkbox", &check, true, kPDQsMouseClick, 0, true, "16 3"},
        {"Orvane QS Checkbox", &check, true, kPDQsMouseEnter, 0, false, ""},
        {"Orvane QS Checkbox", &check, true, kPDQsMouseMove, 0, false, ""},
    };
    for (const Case& c : cases) {
        // Each row gets a new board, so hover or click state from one row cannot change the
        // notifications of the next.
        QsBoard board;
        CPDQsItem* item = board.Add(c.className, *c.params);
        item->SetControlProperty(nullptr, kPDQsOptionEnabled, c.enabled);
        // Disabling a control sends notifications of its own, which are dropped here so that only
        // the mouse event is compared.
        board.Take();
        // In this table clicks answer true and the other events false. That holds for a disabled
        // control too: a click on the disabled link still sends "6 3" and leaves out the 9.
        EXPECT_EQ(item->ForwardMouse(c.event, 0, c.kind), c.result) << c.className << " " << c.event << " " << c.kind;
        EXPECT_EQ(board.Take(), c.expected) << c.className << " " << c.event << " " << c.kind;
    }
}

TEST(QsControls, NotificationValuesCarryTheState) {
    QsBoard board;
    // 16909060 is 0x01020304 and serves as the hover colour. 65280 is 0x00FF00, the normal colour,
    // which comes out as 0, 255, 0.
    CPDQsItem* text = board.Add("Orvane QS Text Button", QsParams({"tTEXT", "16909060", "65280"}));
    text->ForwardMouse(kPDQsMouseEnter, 0, 0);
    ASSERT_FALSE(board.site.events.empty());
    // 0x01020304: the low byte is red.
    EXPECT_EQ(board.site.events[0].colour, (std::vector<BYTE>{4, 3, 2}));
    board.Take();
    // The saved colours go back on leave as a copy with their count.
    const BYTE saved[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(board.placeholder.SetAppearance(1, saved, 2));
    text->ForwardMouse(kPDQsMouseLeave, 0, 0);
    ASSERT_EQ(board.site.events.size(), 1u);
    EXPECT_EQ(board.site.events[0].extra, 2u);
    // The value is read after the call has returned, so the copy must still be held by then.
    const auto* back = reinterpret_cast<const BYTE*>(board.site.events[0].value);
    EXPECT_NE(back, saved);
    EXPECT_EQ(std::vector<BYTE>(back, back + 6), std::vector<BYTE>(saved, saved + 6));
    board.Take();
    // Disabling sends the normal colour with extra 1, then the enabled byte.
    text->SetControlProperty("ttext", kPDQsOptionEnabled, 0);
    // The order counts: the colour comes first and the enabled state second, and the checks below
    // index the events that way.
    ASSERT_EQ(board.site.events.size(), 2u);
    EXPECT_EQ(board.site.events[0].code, kPDQsNotifyTextColor);
    EXPECT_EQ(board.site.events[0].colour, (std::vector<BYTE>{0, 0xFF, 0}));
    EXPECT_EQ(board.site.events[0].extra, 1u);
    EXPECT_EQ(board.site.events[1].code, kPDQsNotifyEnabled);
    EXPECT_EQ(board.site.events[1].value, 0u);
    board.Take();
    // Visible again while hovered and checked: the checkbox reports both in its extra.
    CPDQsItem* check = board.Add("Orvane QS Checkbox", QsParams({"c", "checked"}));
    check->ForwardMouse(kPDQsMouseEnter, 0, 0);
    // Entering a checkbox sends nothing, so the two events counted below come from hiding and
    // showing it.
    check->SetControlProperty("c", kPDQsOptionVisible, 0);
    check->SetControlProperty("c", kPDQsOptionVisible, 1);
    ASSERT_EQ(board.site.events.size(), 2u);
    EXPECT_EQ(board.site.events[1].extra, 17u);
}

TEST(QsControls, DisabledAndHiddenControls) {
    QsBoard board;
    CPDQsItem* check = board.Add("Orvane QS Checkbox", QsParams({"c", "CHECKED"}));
    check->SetControlProperty("c", kPDQsOptionEnabled, 0);
    ASSERT_EQ(board.site.events.size(), 2u);
    // The colour is read before Take, which would clear the events.
    EXPECT_EQ(board.site.events[0].colour, (std::vector<BYTE>{0, 102, 206}));
    EXPECT_EQ(board.Take(), "20 1");
    // A disabled checkbox accepts the click and sends its action with value 1, but it does not
    // toggle. The 16 that an enabled one sends first is absent, and the check mark stays.
    EXPECT_TRUE(check->ForwardMouse(kPDQsMouseClick, 0, 0));
    ASSERT_EQ(board.site.events.size(), 1u);
    EXPECT_EQ(board.site.events[0].code, kPDQsNotifyAction);
    EXPECT_EQ(board.site.events[0].value, 1u);
    EXPECT_TRUE(static_cast<CPDQsCheckbox*>(check->GetControl())->IsChecked());
    board.Take();
    check->SetControlProperty("c", kPDQsOptionEnabled, 1);
    // Enabling uses another colour code than disabling, 19 in place of 20, and both are followed
    // by the enabled state.
    EXPECT_EQ(board.Take(), "19 1");

    const char* classes[] = {"Orvane QS Image Button", "Orvane QS Text Button", "Orvane QS Hyperlink",
                             "Orvane QS Checkbox"};
    for (const char* className : classes) {
        // This board's log takes over as host and unregisters when it ends, so the outer board is
        // not used after this loop.
        QsBoard hidden;
        CPDQsItem* item = hidden.Add(className, QsParams({"h", "255", "x"}));
        EXPECT_TRUE(item->SetControlProperty("h", kPDQsOptionVisible, 0));
        // Hiding may send something itself, so the log is emptied before the mouse events.
        hidden.Take();
        // A hidden control refuses each of the four events, clicks included, whereas a disabled
        // one still takes clicks.
        for (int event : {kPDQsMouseClick, kPDQsMouseEnter, kPDQsMouseLeave, kPDQsMouseMove}) {
            EXPECT_FALSE(item->ForwardMouse(event, 0, 0)) << className;
        }
        EXPECT_EQ(hidden.Take(), "") << className;
    }
}

TEST(QsControls, MovingBetweenTwinPartsSkipsTheHoverCallOut) {
    QsBoard board;
    // The ids "goIMG2" and "goTEXT2" share the base name "go", which makes the image and the text
    // two parts of one button.
    CPDQsItem* image = board.Add("Orvane QS Image Button", QsParams({"goIMG2", "tip", "act"}));
    CPDQsItem* text = board.Add("Orvane QS Text Button", QsParams({"goTEXT2", "255", "act"}));
    EXPECT_STREQ(board.placeholder.GetButtonText(), "go");
    EXPECT_STREQ(text->GetButtonText(), "go");
    // The image has to be hovered first, so that the leave below is a real move from one part to
    // the other.
    image->ForwardMouse(kPDQsMouseEnter, 0, 0);
    board.Take();
    image->ForwardMouse(kPDQsMouseLeave, 0, kPDQsKindToTwin);
    // A plain leave would send "7 6" and tell the host that hovering ended. Moving to the twin
    // sends just 4, since the pointer is still on the same button.
    EXPECT_EQ(board.Take(), "4");
    text->ForwardMouse(kPDQsMouseEnter, 0, kPDQsKindFromTwin);
    // The text takes its hover look, but there is no H163 line because the host already knows
    // about the hover.
    EXPECT_EQ(board.Take(), "4 8");
    // The helper functions accept a null placeholder and answer false or null for it.
    EXPECT_TRUE(QsHasButton(&board.placeholder));
    EXPECT_FALSE(QsHasButton(nullptr));
    EXPECT_EQ(QsGetButtonText(nullptr), nullptr);
    EXPECT_FALSE(ForwardQsMouseEvent(nullptr, kPDQsMouseClick, 0, 0));
}

TEST(QsControls, HoverPropertyAndTooltips) {
    QsBoard board;
    CPDQsItem* image = board.Add("Orvane QS Image Button", QsParams({"pIMG2", "tip", "act"}));
    EXPECT_TRUE(image->SetControlProperty("pimg2", kPDQsOptionHover, 1));
    // Setting the hover option changes the look as a mouse enter does, but makes no host call.
    EXPECT_EQ(board.Take(), "7 5");
    // Texts pass through the property calls as pointers cast to DWORD_PTR. An empty tooltip counts
    // as none and reads back as 0.
    EXPECT_TRUE(image->SetControlProperty("pimg2", kPDQsOptionTooltip, reinterpret_cast<DWORD_PTR>("")));
    DWORD_PTR value = 1;
    ASSERT_TRUE(image->GetControlProperty("pIMG2", kPDQsOptionTooltip, &value));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(image->SetControlProperty("pimg2", kPDQsOptionHover, 0));
    EXPECT_EQ(board.Take(), "7 6");
    CPDQsItem* link = board.Add("Orvane QS Hyperlink", QsParams({"l", "http://a"}));
    EXPECT_TRUE(link->SetControlProperty("l", kPDQsOptionUrl, reinterpret_cast<DWORD_PTR>("http://b")));
    ASSERT_TRUE(link->GetControlProperty("l", kPDQsOptionUrl, &value));
    EXPECT_STREQ(reinterpret_cast<const char*>(value), "http://b");
    // A hyperlink does not take the hover option, so the call is refused.
    EXPECT_FALSE(link->SetControlProperty("l", kPDQsOptionHover, 1));
    // Without its own action parameter a link's action is its first URL.
    board.Take();
    EXPECT_TRUE(link->ForwardMouse(kPDQsMouseClick, 0, 0));
    // The click sends 9, 6 and 3, so index 0 holds the colour and index 2 the action.
    ASSERT_EQ(board.site.events.size(), 3u);
    EXPECT_EQ(board.site.events[0].colour, (std::vector<BYTE>{128, 0, 128}));
    EXPECT_STREQ(reinterpret_cast<const char*>(board.site.events[2].value), "http://a");
    // A text button's action parameter is its normal colour text, sent as value and extra.
    CPDQsItem* text = board.Add("Orvane QS Text Button", QsParams({"tTEXT", "1", "run"}));
    // Empties the log and the events, so the single event checked below belongs to the click.
    board.Take();
    EXPECT_TRUE(text->ForwardMouse(kPDQsMouseClick, 0, 0));
    ASSERT_EQ(board.site.events.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(board.site.events[0].value), "run");
    EXPECT_STREQ(reinterpret_cast<const char*>(board.site.events[0].extra), "run");
}

}  // namespace
