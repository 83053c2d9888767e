/*
 * Checks the poll replay at two levels. The PollFixture tests build big-endian messages with
 * PollBytes, mostly queue them on a manager joined directly to a list, and compare the items,
 * layout, copy text and transcript that come out. The PollPlugIn tests load votereplay.dll, feed
 * encoded messages to its data sink and judge the result from outside, through its windows,
 * injected input and the clipboard. Queued messages reach the list only when ParseMesage runs,
 * while the plug-in needs play commands and a running message loop before its list shows anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "headless_driver.h"
#include "player_pdu.h"
#include "poll_window.h"
#include "../../component_common/tests/transcript_export.h"

// Stays an incomplete type here: the tests only pass pointers to it between the plug-in's exports.
class CRVPPlayerMgr;

namespace {

// Message stamps are milliseconds added to this time, so stamp 1000 reads as 10:13:21 PM in the
// expected texts.
constexpr DWORD kPollStart = 1700000000;  // 2023-11-14 22:13:20 UTC

// Builds a message field by field. Each method appends to b and returns the same object, so the
// order of the chained calls is the byte order of the message.
struct PollBytes {
    std::vector<BYTE> b;
    PollBytes& U32(DWORD v) {
        // The highest byte goes first: 42 becomes 00 00 00 2A.
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<BYTE>(v >> s));
        return *this;
    }
    PollBytes& Text(const std::string& t) {
        // A text is its byte count followed by the bare bytes, with no terminator.
        U32(static_cast<DWORD>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    // Eight words, 32 bytes in all. `total` is the number that answer counts are shown against, as
    // in "1 of 3", and `questions` says how many questions should follow; nothing here checks that
    // they do.
    PollBytes& Questionnaire(DWORD id, DWORD total, DWORD questions) {
        return U32(32).U32(101).U32(0).U32(id).U32(0).U32(total).U32(0).U32(questions);
    }
    // `answers` must match the number of Answer calls that follow, counting the closing no-answer
    // entry.
    PollBytes& Question(DWORD type, const std::string& text, DWORD answers) { return U32(0).U32(type).Text(text).U32(answers); }
    PollBytes& Answer(DWORD index, DWORD correct, DWORD count, const std::string& text) {
        return U32(index).U32(correct).U32(count).Text(text);
    }
};

struct PollFixture : ::testing::Test {
    static void SetUpTestSuite() {
        // The expected clock texts are in UTC, so the zone is fixed before a time is formatted;
        // otherwise they would depend on the machine's own zone.
        setenv("TZ", "UTC", 1);
        tzset();
        framework = LoadLibraryA("rvppfw.dll");
    }
    static void TearDownTestSuite() {
        if (framework)
            FreeLibrary(framework);
        framework = nullptr;
    }
    PollFixture() { mgr.m_startTime = kPollStart; }
    // Wraps the bytes as one recorded message and appends it to the manager's events. The stamp is
    // set on both the entry and its holder, and nothing is parsed until the test calls
    // ParseMesage.
    void Queue(DWORD stamp, const std::vector<BYTE>& bytes) {
        auto entry = std::make_unique<CRVPEventEntry>();
        entry->timeStamp = stamp;
        entry->holder = std::make_unique<CRVPPduHolder>(5, 1004, 2003);
        entry->holder->SetData(bytes.data(), static_cast<DWORD>(bytes.size()));
        entry->holder->m_timeStamp = stamp;
        mgr.m_events.push_back(std::move(entry));
    }
    // Gives only the main text of each item. The statistics of an answer are in m_second and have
    // to be checked apart from this.
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& item : list.m_items)
            out.push_back(item->m_text.ToString().Std());
        return out;
    }
    // A wrong index or an item of another type throws, which fails the test instead of reading a
    // wrong object.
    CPollItem& At(size_t i) { return dynamic_cast<CPollItem&>(*list.m_items.at(i)); }

    static HMODULE framework;
    CMessageWindow list;
    // Holds a pointer to `list`, so it must stay declared after it: the list is then built first
    // and destroyed last.
    CRVPCCMgr mgr{&list};
};

HMODULE PollFixture::framework = nullptr;

TEST(PollFormat, AnswerLettersAndPercentages) {
    // The letters count without a zero digit. Indexes 0 to 25 take one letter, the next 676 (26 to
    // 701) take two, and so 702 is the first with three.
    const std::pair<int, const char*> letters[] = {{0, "a"}, {25, "z"}, {26, "aa"}, {27, "ab"}, {51, "az"},
                                                   {52, "ba"}, {701, "zz"}, {702, "aaa"}, {-1, "<"}};
    for (auto [index, text] : letters)
        EXPECT_EQ(AnswerLetters(index), text) << index;
    // Shares are rounded to the nearest whole number (2 of 3 is 67), and a total of 0 gives 0
    // instead of a division by zero. 40000000 times 100 is 4000000000, more than a signed 32-bit
    // number holds.
    const std::tuple<DWORD, DWORD, DWORD> percents[] = {{1, 3, 33}, {2, 3, 67}, {1, 2, 50}, {5, 0, 0}, {0, 0, 0},
                                                        {0xFFFFFFFF, 7, 0}, {3, 3, 100}, {40000000, 40000000, 100}};
    for (auto [count, total, percent] : percents)
        EXPECT_EQ(PollPercentage(count, total), percent) << count << "/" << total;
    // With the third argument false, the count 0xFFFFFFFF is taken as a plain number and gives 100
    // of an equal total, though its product with 100 does not fit in 32 bits.
    EXPECT_EQ(PollPercentage(0xFFFFFFFF, 0xFFFFFFFF, false), 100u);
}

TEST_F(PollFixture, QuestionnaireItemsAndTheirTexts) {
    // Command 1 carries the questionnaire's id, 42. Its stamp gives the header the time 10:13:21,
    // while the questions take 10:13:22 from the questionnaire message itself.
    Queue(1000, PollBytes().U32(1).U32(42).b);
    PollBytes q;
    q.Questionnaire(42, 3, 2);
    // The last answer is the no-answer entry. With a count of 0, as here, it gets no line; in the
    // next question it has a count of 1 and does. The tab before "green" is expected as two
    // spaces.
    q.Question(1, "Colour?", 4).Answer(0, 0, 1, "red").Answer(1, 1, 2, "\tgreen").Answer(2, 0, 0, "blue").Answer(3, 0, 0, "none");
    // For type 3 the correct answer shows without a letter, and "x", which is not marked correct,
    // gets no line.
    q.Question(3, "Why?", 3).Answer(0, 1, 1, "because").Answer(1, 0, 1, "x").Answer(2, 0, 1, "No answer");
    Queue(2000, q.b);
    mgr.ParseMesage();
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Questionnaire (10:13:21 PM)",
                           "1. Colour?", "Asked at 10:13:22 PM",
                           "a.red", "b.  green", "c.blue",
                           "Correct answer: b",
                           "2. Why?", "Asked at 10:13:22 PM",
                           "because", "No answer",
                           "Correct answer: because"}));
    EXPECT_EQ(At(0).m_event, 1u);
    EXPECT_EQ(At(0).m_timeStamp, 1000u);
    EXPECT_EQ(At(3).m_second, "1 of 3 (33%)");
    EXPECT_EQ(At(4).m_second, "2 of 3 (67%)");
    EXPECT_EQ(At(10).m_kind, CPollItem::kNoAnswer);
    EXPECT_EQ(At(10).m_second, "1 of 3 (33%)");
    EXPECT_EQ(At(2).m_kind, CPollItem::kTimeLine);
    // A second questionnaire without its command 1: numbers go on, the header has no time.
    PollBytes second;
    second.Questionnaire(43, 0, 1).Question(2, "More?", 1).Answer(0, 0, 4, "n/a");
    Queue(3000, second.b);
    mgr.ParseMesage();
    const std::vector<std::string> texts = Texts();
    // The first questionnaire left 12 items. This one adds a header, a question, a time line and
    // the no-answer entry; no answer is marked correct, so there is no correct-answer line.
    ASSERT_EQ(texts.size(), 16u);
    EXPECT_EQ(texts[12], "Questionnaire ()");
    EXPECT_EQ(At(12).m_timeStamp, 2000u);  // the last item's stamp
    EXPECT_EQ(texts[13], "3. More?");
    EXPECT_EQ(At(15).m_second, "4 of 0 (0%)");
    // With manager and list both cleared, the question numbers start again at 1.
    mgr.ClearAll();
    list.ClearAll();
    Queue(4000, second.b);
    mgr.ParseMesage();
    EXPECT_EQ(Texts().at(1), "1. More?");
}

// Past "z" the correct-answer line names answers as their own lines do ("aa", "ab"), not by
// the character after "z" in the code table ("{", "|").
TEST_F(PollFixture, CorrectAnswersPastTheAlphabetUseTheAnswerLinesLetters) {
    struct Case {
        DWORD type;
        std::vector<DWORD> correct;
        const char* line;
    };
    // Type 1 is tried with one correct answer and type 2 with several, which are joined by commas
    // without spaces. The indexes lie on both sides of the steps from "z" to "aa" and from "az" to
    // "ba".
    const Case cases[] = {{1, {25}, "Correct answer: z"},
                          {1, {26}, "Correct answer: aa"},
                          {2, {0, 27, 52}, "Correct answer: a,ab,ba"},
                          {2, {51, 53}, "Correct answer: az,bb"}};
    for (const Case& c : cases) {
        mgr.ClearAll();
        list.ClearAll();
        PollBytes q;
        // The last index is 54, so even the highest correct one, 53, is still an ordinary answer
        // with a letter.
        constexpr DWORD kAnswers = 55;  // the last one is the no-answer entry
        q.Questionnaire(7, 1, 1).Question(c.type, "Pick", kAnswers);
        for (DWORD i = 0; i < kAnswers; ++i) {
            const bool correct = std::find(c.correct.begin(), c.correct.end(), i) != c.correct.end();
            // The counts are all 0, so the closing no-answer entry gets no line and the
            // correct-answer line comes last, where texts.back() finds it.
            q.Answer(i, correct ? 1 : 0, 0, "answer " + std::to_string(i));
        }
        Queue(1000, q.b);
        mgr.ParseMesage();
        const std::vector<std::string> texts = Texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.line);
        // The lines of the correct answers carry the same letters.
        for (DWORD index : c.correct) {
            const std::string letters = AnswerLetters(static_cast<int>(index));
            EXPECT_NE(std::find(texts.begin(), texts.end(), letters + ".answer " + std::to_string(index)), texts.end())
                << index;
        }
    }
}

TEST_F(PollFixture, MessagesRunningPastTheirEndKeepWhatWasHandedOver) {
    PollBytes q;
    q.Questionnaire(1, 2, 2).Question(1, "A?", 2).Answer(0, 1, 1, "yes").Answer(1, 0, 1, "none");
    // 89 bytes: 32 for the header, 18 for the question and 19 and 20 for its answers. From this
    // cut on, the first question must come through whole.
    const size_t firstQuestionEnd = q.b.size();
    q.Question(1, "B?", 1).Answer(0, 0, 1, "x");
    const size_t headerEnd = 8 * 4;
    // Tries each proper prefix of the 124 bytes, from 0 to 123. The list and the state are new for
    // each cut, so neither items nor question numbers carry over.
    for (size_t cut = 0; cut < q.b.size(); ++cut) {
        CMessageWindow local;
        PollReaderState state;
        const PollTexts texts;
        const int n = PollParseMessage(local, state, q.b.data(), static_cast<DWORD>(cut), 0, kPollStart, texts);
        // Below 16 bytes, half of the header, nothing may be handed over. Cuts between there and
        // the end of the first question are only held to the upper bound on items.
        if (cut < headerEnd - 16) {
            EXPECT_EQ(n, 0) << cut;
        }
        if (cut >= firstQuestionEnd) {
            EXPECT_GE(n, 5) << cut;  // header, question, two answers, correct answer
        }
        // The whole message would give 9 items: the header, five for the first question (question,
        // time line, two answers, correct answer) and three for the second, which has no correct
        // answer.
        EXPECT_LE(local.m_items.size(), 9u);
    }
    // The largest positive int, and a value that is -1 when read as signed. Both are used as
    // counts of questions and answers that the bytes cannot hold, and then as a text length.
    for (DWORD huge : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
        CMessageWindow local;
        PollReaderState state;
        const PollTexts texts;
        PollBytes many;
        many.Questionnaire(1, 2, huge).Question(1, "A?", huge).Answer(0, 0, 1, "a");
        // The result is not compared; the point is that the parse ends when the bytes do instead
        // of running on for the claimed count.
        PollParseMessage(local, state, many.b.data(), static_cast<DWORD>(many.b.size()), 0, kPollStart, texts);
        PollBytes longText;
        // Written word by word because Text would put in the true length. The question claims
        // `huge` bytes of text with only four bytes left.
        longText.Questionnaire(1, 2, 1).U32(0).U32(1).U32(huge).U32(0);
        EXPECT_EQ(PollParseMessage(local, state, longText.b.data(), static_cast<DWORD>(longText.b.size()), 0, kPollStart,
                                   texts),
                  1);  // only the header
    }
}

TEST_F(PollFixture, AnswerPaddingAndComposition) {
    PollBytes q;
    q.Questionnaire(1, 4, 1).Question(1, "Q?", 4).Answer(0, 0, 1, "abc").Answer(1, 0, 1, "ab").Answer(2, 0, 2, "abcde").Answer(3, 0, 0, "-");
    Queue(0, q.b);
    mgr.ParseMesage();
    ASSERT_EQ(list.m_items.size(), 6u);  // header, question, time line, three answers
    // Stands in for font metrics: 6 pixels a character, so the 12 characters of "1 of 4 (25%)"
    // measure 72.
    const auto measure = [](const CPollItem& item) { return static_cast<int>(item.m_second.size()) * 6; };
    const int stats = 13 * 6;  // "1 of 4 (25%)" is 12, "2 of 4 (50%)" too: widest 72
    // The expected texts fit a gap of client width less widest statistics less 47, held between 20
    // and 250 pixels and divided by the space width. Here 132 - 72 - 47 is 13, raised to 20, which
    // makes 4 spaces.
    list.LayoutAnswers(72 + 60, 5, measure);
    // Copy padding counts characters, not pixels. It brings each answer to the same column: 5 +
    // 12, 4 + 13 and 7 + 10 are all 17, with 10 spaces after the longest.
    EXPECT_EQ(At(3).m_copyPadding, 12);
    EXPECT_EQ(At(4).m_copyPadding, 13);
    EXPECT_EQ(At(5).m_copyPadding, 10);
    EXPECT_EQ(At(3).m_indent, 30);
    EXPECT_EQ(At(3).Text(), "a.abc\r\n" + std::string(4, ' ') + "1 of 4 (25%)");  // 20 / 5 spaces
    EXPECT_EQ(list.GetItemText(At(3)), "a.abc" + std::string(12, ' ') + "1 of 4 (25%)");
    EXPECT_EQ(list.GetItemText(At(4)), "b.ab" + std::string(13, ' ') + "1 of 4 (25%)");
    EXPECT_EQ(list.GetItemText(At(5)), "c.abcde" + std::string(10, ' ') + "2 of 4 (50%)");
    list.LayoutAnswers(5000, 5, measure);
    EXPECT_EQ(At(3).Text(), "a.abc\r\n" + std::string(50, ' ') + "1 of 4 (25%)");  // 250 / 5
    list.LayoutAnswers(72 + 67 + 50, 5, measure);
    EXPECT_EQ(At(3).Text(), "a.abc\r\n" + std::string(14, ' ') + "1 of 4 (25%)");  // (67 + 50 - 47) / 5
    (void)stats;
}

TEST_F(PollFixture, ResizeKeepsASelectionOnItsCharacters) {
    PollBytes q;
    q.Questionnaire(1, 4, 1).Question(1, "Q?", 3).Answer(0, 0, 1, "first").Answer(1, 0, 3, "second").Answer(2, 0, 0, "-");
    Queue(0, q.b);
    mgr.ParseMesage();
    const auto measure = [](const CPollItem& item) { return static_cast<int>(item.m_second.size()) * 6; };
    // At this width the gap is at its limit of 250 pixels, 50 spaces, so the statistics of
    // "a.first" begin at 7 + 2 + 50 = 59, the 2 being the line break.
    list.LayoutAnswers(5000, 5, measure);
    CPollItem& item = At(3);
    // From "rst" of the answer into "1 of" of the statistics.
    const std::string before = item.Text();
    const size_t stats = before.size() - item.m_second.size();
    // State 2 is a partial selection, bounded by m_selStart and m_selEnd as offsets into Text(),
    // the shown form with line break and padding. State 1, used below, selects the whole item.
    item.m_selState = 2;
    item.m_selStart = 4;
    item.m_selEnd = static_cast<int>(stats) + 4;
    const std::string copied = list.GetItemRangeText(item);
    // The copy replaces the line break and the shown padding with the copy padding, so it does not
    // depend on the window's width.
    EXPECT_EQ(copied, "rst" + std::string(static_cast<size_t>(item.m_copyPadding), ' ') + "1 of");
    // The gap shrinks to (200 - 72 - 47) / 5 = 16 spaces and the statistics now begin at 25. The
    // selection's end must move from 63 to 29 to stay behind "1 of", while its start, in the first
    // line, stays at 4.
    list.LayoutAnswers(200, 5, measure);
    const std::string after = item.Text();
    ASSERT_NE(after.size(), before.size());
    EXPECT_EQ(item.m_selStart, 4);
    EXPECT_EQ(after.substr(static_cast<size_t>(item.m_selEnd) - 4, 4), "1 of");
    EXPECT_EQ(list.GetItemRangeText(item), copied);
    // A selection inside the padding only: fewer spaces than the copy padding.
    item.m_selStart = 9;
    item.m_selEnd = 11;
    EXPECT_EQ(list.GetItemRangeText(item), "  ");
    item.m_selState = 1;
    list.LayoutAnswers(300, 5, measure);
    // A wholly selected item must have its end moved to the end of the new text, whatever its
    // length.
    EXPECT_EQ(item.m_selEnd, static_cast<int>(item.Text().size()));
}

TEST_F(PollFixture, TranscriptBytes) {
    TranscriptHost host;
    mgr.SetInterfaces(5, nullptr, &host);
    // Transcript stamps are whole seconds from here: (3500 - 1000) / 1000 is 2 after the fraction
    // is dropped. The header takes the stamp of the item before it, 1000, and so is written as 0.
    mgr.m_scopeStart = 1000;
    // This entry carries a finished item rather than message bytes, so its text must reach the
    // transcript without going through the poll reader.
    auto event = std::make_unique<CRVPEventEntry>();
    event->kind = CRVPEventEntry::kEvent;
    event->timeStamp = 1000;
    event->item = std::make_unique<CRVPItem>();
    event->item->m_timeStamp = 1000;
    event->item->m_event = 1;
    event->item->m_text.SetText("Poll & <vote>");
    mgr.m_events.push_back(std::move(event));
    PollBytes q;
    q.Questionnaire(1, 2, 1).Question(2, "Is \"a\" < b & c?", 2).Answer(0, 1, 1, "yes\r\nsure").Answer(1, 0, 1, "none");
    Queue(3500, q.b);
    mgr.ParseMesage();
    // A fixed width is enough here: 5000 pixels put the gap at its limit, which gives the 50
    // spaces of `pad`.
    list.LayoutAnswers(5000, 5, [](const CPollItem&) { return 60; });
    ASSERT_EQ(mgr.HandleEditCmd(15, 0, 0, 0), 1);
    const std::string pad(50, ' ');
    // Item text is escaped twice, first as HTML and then with its tags as XML, so an ampersand in
    // a question ends up with two levels of escaping. Line breaks within an answer become break
    // tags.
    const std::string expected =
        "<module name=\"polling\">\n"
        "<message timestamp=\"0\">&lt;font color=\"#3333FF\"&gt;&lt;b&gt;Poll &amp;amp; &amp;lt;vote>&lt;/b&gt;&lt;/font&gt;&lt;br&gt;</message>\n"
        "<message timestamp=\"0\">&lt;font color=\"#3333FF\"&gt;&lt;b&gt;Questionnaire ()&lt;/b&gt;&lt;/font&gt;&lt;br&gt;</message>\n"
        "<message timestamp=\"2\">&lt;font color=\"#000080\"&gt;1. Is \"a\" &amp;lt; b &amp;amp; c?&lt;/font&gt;&lt;br&gt;</message>\n"
        "<message timestamp=\"2\">&lt;font color=\"#000080\"&gt;Asked at 10:13:23 PM&lt;/font&gt;&lt;br&gt;</message>\n"
        "<message timestamp=\"2\">a.yes&lt;br&gt;sure&lt;br&gt;" + pad + "1 of 2 (50%)&lt;br&gt;</message>\n"
        "<message timestamp=\"2\">none&lt;br&gt;" + pad + "1 of 2 (50%)&lt;br&gt;</message>\n"
        "<message timestamp=\"2\">Correct answer: a&lt;br&gt;</message>\n"
        "</module>\n";
    EXPECT_EQ(host.text, expected);
    EXPECT_EQ(host.kinds, (std::vector<DWORD>{13}));
    EXPECT_TRUE(TranscriptXmlWellFormed(host.text));
}

// The poll plug-in loaded by name, as the player framework loads it, fed recorded poll
// messages through its data sink.
class PollPlugInHost : public IRVPCCHost {
public:
    int OnDataRequest(DWORD, const RVPDataRequest*) override { return 1; }
    int OnExport(DWORD, DWORD, const BYTE*) override { return 1; }
};

// A passive player: the callbacks return 0 or do nothing. Play time moves only through the
// HandlePlayCmd calls of the tests.
class PollPlugInSink : public IRVPCCSink {
public:
    int OnDataRequest(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, const BYTE*) override { return 0; }
    int OnPlayReady(DWORD) override { return 0; }
    DWORD QueryPlayTime() override { return 0; }
    int NeedBuffer(DWORD) override { return 0; }
    DWORD NewRequestId() override { return 0; }
    void GetSessionData(DWORD, const RVPTeleSegment*) override {}
    void OnNetworkEvent(DWORD, DWORD, DWORD) override {}
};

// Searches the child windows depth first and returns the first match, or null if there is none.
HWND PollListWindow(HWND parent) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        // rfind with position 0 tests only the start of the name, so a class name with something
        // added at its end still matches.
        if (std::string(name).rfind("CMessagesWindow", 0) == 0)
            return child;
        if (HWND found = PollListWindow(child))
            return found;
    }
    return nullptr;
}

// Runs each test on a freshly created plug-in instance in its own pane. A failed assertion in
// SetUp skips the test body but not TearDown, which is why the handles start as null and some are
// checked there.
class PollPlugIn : public ::testing::Test {
protected:
    static constexpr DWORD kSessionType = 5;

    void SetUp() override {
        module_ = LoadLibraryA("votereplay.dll");
        ASSERT_NE(module_, nullptr);
        auto newInstance = reinterpret_cast<CRVPPlayerMgr* (*)(HWND, DWORD)>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "RVPNewInstance")));
        deleteInstance_ = reinterpret_cast<void (*)(CRVPPlayerMgr*)>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "RVPDeleteInstance")));
        auto init = reinterpret_cast<int (*)(DWORD, CRVPPlayerMgr*, IRVPCCSink*, IRVPCCHost*, IRVPCCDataSink**,
                                             IRVPCCPlayCtrl**)>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "RVPInitCCInterface")));
        // A missing export comes back as a null pointer, so all three are checked before the first
        // call through them.
        ASSERT_TRUE(newInstance && deleteInstance_ && init);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "PollPlugInPane";
        RegisterClassA(&wc);
        pane_ = CreateWindowExA(0, "PollPlugInPane", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
        // The instance builds its windows inside the pane, so the pane must exist first and the
        // list can be looked up only afterwards.
        instance_ = newInstance(pane_, 0);
        ASSERT_NE(instance_, nullptr);
        init(kSessionType, instance_, &sink_, &host_, &data_, &play_);
        ASSERT_TRUE(data_ && play_);
        list_ = PollListWindow(pane_);
        ASSERT_NE(list_, nullptr);
    }
    void TearDown() override {
        // The menu handler may hold references to locals of a test that has ended, so it goes
        // before any more messages are pumped.
        pd::user::setMenuChoiceHandler(nullptr);
        if (instance_)
            deleteInstance_(instance_);
        DestroyWindow(pane_);
        pd::user::pumpMessages();
        // Comes last, since deleteInstance_ points into the module and the messages pumped above
        // may still need its code.
        if (module_)
            FreeLibrary(module_);
    }
    // Encodes a full PDU, so unlike Queue the message also passes through the plug-in's own
    // decoding. The assertion leaves only this function; a caller goes on after a failure.
    void Feed(DWORD stamp, const std::vector<BYTE>& bytes) {
        CRVPRawPdu pdu;
        pdu.m_sessionId = kSessionType;
        pdu.m_timeStamp = stamp;
        pdu.m_itemWord = 3;
        pdu.m_data.Set(bytes.data(), static_cast<DWORD>(bytes.size()));
        const std::vector<BYTE> msg = EncodePdu(pdu);
        ASSERT_EQ(data_->OnDataIndication(kSessionType, 2003, 1004, static_cast<DWORD>(msg.size()), msg.data()), 0);
    }
    // A questionnaire of one question at the stamp, played past until the list copies it.
    void PlayQuestion(DWORD stamp, const std::string& question) {
        // The stamp also serves as the questionnaire's id, which ties this command 1 to the
        // message after it.
        Feed(stamp, PollBytes().U32(1).U32(stamp).b);
        PollBytes q;
        q.Questionnaire(stamp, 2, 1).Question(1, question, 2).Answer(0, 1, 1, "yes").Answer(1, 0, 1, "no");
        Feed(stamp, q.b);
        // The list fills while messages are handled, so the play command is repeated until the
        // question can be copied, for at most 20 seconds. Each try selects everything and
        // overwrites the clipboard.
        pd::user::runMessageLoopUntil(
            [&] {
                play_->HandlePlayCmd(1, stamp + 5000);
                return SelectAllAndCopy().find(question) != std::string::npos;
            },
            std::chrono::seconds(20));
        ASSERT_NE(SelectAllAndCopy().find(question), std::string::npos);
    }
    std::string SelectAllAndCopy() {
        // A known marker goes in first, so text left by an earlier copy cannot pass for a new one.
        // Then 2102 selects all and 2101 copies.
        SetClipboard("<none>");
        SendMessageA(list_, WM_COMMAND, 2102, 0);
        SendMessageA(list_, WM_COMMAND, 2101, 0);
        return ClipboardText();
    }
    static void SetClipboard(const std::string& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        // From here the clipboard owns the block, so it is not freed. The extra byte allocated
        // above holds the terminator that CF_TEXT requires.
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }
    static std::string ClipboardText() {
        std::string text;
        if (!OpenClipboard(nullptr))
            return text;
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            if (const char* p = static_cast<const char*>(GlobalLock(data))) {
                // Copied while the block is locked, because the handle belongs to the clipboard
                // and may not be used after it is closed.
                text = p;
                GlobalUnlock(data);
            }
        }
        CloseClipboard();
        return text;
    }
    // Mouse input is injected in screen coordinates, while the tests give points relative to the
    // list.
    POINT Screen(int x, int y) const {
        POINT pt{x, y};
        ClientToScreen(list_, &pt);
        return pt;
    }

    HMODULE module_ = nullptr;
    void (*deleteInstance_)(CRVPPlayerMgr*) = nullptr;
    PollPlugInHost host_;
    PollPlugInSink sink_;
    IRVPCCDataSink* data_ = nullptr;
    IRVPCCPlayCtrl* play_ = nullptr;
    HWND pane_ = nullptr;
    CRVPPlayerMgr* instance_ = nullptr;
    HWND list_ = nullptr;
};

// Closing the play (command 6) empties the list, which stays usable: a click, Ctrl+A and
// Select All find nothing to select, and a later questionnaire shows alone.
TEST_F(PollPlugIn, ClosingThePlayEmptiesTheListWhichStaysUsable) {
    PlayQuestion(1000, "Before the close?");
    EXPECT_EQ(play_->HandlePlayCmd(6, 0), 1);
    pd::user::pumpMessages();
    pd::user::injectMouse(WM_LBUTTONDOWN, Screen(20, 10));
    pd::user::injectMouse(WM_LBUTTONUP, Screen(20, 10));
    // Keys go to the window with the focus, and Ctrl has to be down before the A arrives for the
    // two to count as Ctrl+A.
    SetFocus(list_);
    pd::user::injectKey(VK_CONTROL, true);
    pd::user::injectKey('A', true);
    pd::user::injectKey('A', false);
    pd::user::injectKey(VK_CONTROL, false);
    pd::user::pumpMessages();
    EXPECT_EQ(SelectAllAndCopy(), "");
    // Stamp 2000 lies before the 6000 already played in the first round, so this also shows that
    // closing lets play begin again from an earlier time.
    PlayQuestion(2000, "After the close?");
    const std::string copied = SelectAllAndCopy();
    EXPECT_EQ(copied.find("Before the close?"), std::string::npos) << copied;
    EXPECT_NE(copied.find("After the close?"), std::string::npos) << copied;
}

// A right click on the list opens its menu; Select All, offered once items show, selects them.
TEST_F(PollPlugIn, ARightClickOpensTheListsMenu) {
    std::vector<bool> greyed;
    int shown = 0;
    UINT choice = 0;
    // Takes the place of a user at the menu: it records which entries are grey and returns the
    // command to choose. `choice` is captured by reference; 0 picks nothing, and 2102 is set later
    // for Select All.
    pd::user::setMenuChoiceHandler([&](HMENU menu) {
        ++shown;
        greyed.clear();
        for (UINT id : {2101u, 2102u})
            greyed.push_back((GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0);
        return choice;
    });
    pd::user::injectMouse(WM_RBUTTONDOWN, Screen(20, 10));
    pd::user::injectMouse(WM_RBUTTONUP, Screen(20, 10));
    pd::user::pumpMessages();
    EXPECT_EQ(shown, 1);
    // With an empty list both Copy (2101) and Select All (2102) must be grey.
    EXPECT_EQ(greyed, (std::vector<bool>{true, true}));
    PlayQuestion(1000, "Menu?");
    choice = 2102;
    const int before = shown;
    pd::user::injectMouse(WM_RBUTTONDOWN, Screen(20, 10));
    pd::user::injectMouse(WM_RBUTTONUP, Screen(20, 10));
    pd::user::pumpMessages();
    EXPECT_EQ(shown, before + 1);
    EXPECT_FALSE(greyed.at(1));
    pd::user::setMenuChoiceHandler(nullptr);
    // PlayQuestion has already copied the question, so the clipboard is reset before this copy.
    // Only 2101 is sent, leaving the selecting to the menu's choice.
    SetClipboard("<none>");
    SendMessageA(list_, WM_COMMAND, 2101, 0);
    EXPECT_NE(ClipboardText().find("Menu?"), std::string::npos) << ClipboardText();
}

// The poll's container is the player's template 1700: a child of the pane of that size until
// it follows the pane.
TEST_F(PollPlugIn, TheContainerIsThePollsTemplate) {
    HWND dialog = GetParent(list_);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetParent(dialog), pane_);
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_STYLE) & WS_CHILD);
    RECT expected{0, 0, 200, 150};
    // Turns the template's 200 by 150 dialog units into pixels for the dialog's own font, so the
    // check holds for any font size.
    ASSERT_TRUE(MapDialogRect(dialog, &expected));
    RECT rc{};
    // Must be measured before messages are pumped, because handling them resizes the dialog to the
    // pane.
    GetWindowRect(dialog, &rc);
    EXPECT_EQ(rc.right - rc.left, expected.right);
    EXPECT_EQ(rc.bottom - rc.top, expected.bottom);
    // Then it fills the pane.
    pd::user::pumpMessages();
    RECT pane{};
    GetClientRect(pane_, &pane);
    GetWindowRect(dialog, &rc);
    EXPECT_EQ(rc.right - rc.left, pane.right);
    EXPECT_EQ(rc.bottom - rc.top, pane.bottom);
}

}  // namespace
