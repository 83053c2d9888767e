/*
 * Tests the questions-and-answers replay at three levels. Byte messages built with QaBytes go
 * through the parser into a recorder that lists what was handed over; records and play times set
 * by hand drive the list model and its drawing; and the plug-in itself, loaded by name into a
 * pane, is fed through its data sink and watched through its real list box. A last group runs a
 * copy of this program in a bare folder. Time labels depend on the process time zone, so the tests
 * that check them run with TZ set to UTC.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "../../component_common/tests/replay_fixture.h"
#include "../../component_common/tests/transcript_export.h"
#include "container.h"
#include "headless_driver.h"
#include "mborvui6.h"
#include "player_mgr.h"
#include "qa_mgr.h"
#include "rvp_interfaces.h"
#include "surface_dc.h"

namespace {

constexpr DWORD kQaStart = 1700000000;  // 2023-11-14 22:13:20 UTC
// This lies exactly 43200 seconds after kQaMidnight, a distance the transcript test uses as a
// play-time stamp.
constexpr DWORD kQaNoon = 1699965000;    // 2023-11-14 12:30:00 UTC
constexpr DWORD kQaMidnight = 1699921800;  // 2023-11-14 00:30:00 UTC

// Big-endian message writer.
struct QaBytes {
    std::vector<BYTE> b;
    // Only the low 16 bits of the value are written, the high byte first.
    QaBytes& U16(DWORD v) {
        b.push_back(static_cast<BYTE>(v >> 8));
        b.push_back(static_cast<BYTE>(v));
        return *this;
    }
    QaBytes& U32(DWORD v) {
        // The shifts 24, 16, 8 and 0 put the most significant byte first, the order the parser
        // reads.
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(static_cast<BYTE>(v >> s));
        return *this;
    }
    QaBytes& Text(const std::string& t) {
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    // Writes the fields in the order QaReadQuestion takes them: 46 fixed bytes and then the three
    // texts. The default time of 5 differs from the default header time of 777, so a test can tell
    // which of the two a record ended up with.
    QaBytes& Question(DWORD id, const std::string& text, const std::string& name, DWORD time = 5,
                      const std::string& third = "") {
        U32(id).U32(0).U32(0).U32(time).U32(0).U32(0).U32(0).U32(0).U16(0);
        U32(static_cast<DWORD>(text.size())).U32(static_cast<DWORD>(name.size())).U32(static_cast<DWORD>(third.size()));
        return Text(text).Text(name).Text(third);
    }
    // Mirrors QaReadAnswer: the zero between the two lengths is the value kept as m_kept7, and 32
    // bytes precede the texts. The two layouts have to change together, or the texts are cut at
    // wrong offsets.
    QaBytes& Answer(DWORD id, DWORD question, const std::string& text, const std::string& name, DWORD flags = 0) {
        U32(id).U32(question).U32(0).U32(6).U32(flags).U32(static_cast<DWORD>(text.size())).U32(0);
        U32(static_cast<DWORD>(name.size()));
        return Text(text).Text(name);
    }
    // The header before a body.
    std::vector<BYTE> Message(DWORD type, DWORD time = 777, WORD version = 1) const {
        QaBytes m;
        // Time, version, type and body length make 14 bytes, with the length at offsets 10 to 13.
        // The body is copied and not used up, so one QaBytes can be sent under several types, as
        // the type 8 and 9 checks do.
        m.U32(time).U16(version).U32(type).U32(static_cast<DWORD>(b.size()));
        m.b.insert(m.b.end(), b.begin(), b.end());
        return m.b;
    }
};

// Records every record it is handed, in order.
class QaRecorder : public IRVPUICtrl {
public:
    // Takes ownership as the real list does, since the parser releases each record before this
    // call. The downcast holds because the parser hands over only question and answer records.
    int AddItem(CRVPItem* item) override {
        records.emplace_back(static_cast<QaRecord*>(item));
        return 1;
    }
    // The item types 81 and 65 are the letters Q and A, so a record reads as letter, command and
    // id: question 4 handed over with command 8 gives "Q8:4 ". One string thus checks kind,
    // command, id and order together.
    std::string Summary() const {
        std::string out;
        for (const auto& r : records) {
            const DWORD id = r->GetItemType() == 81 ? static_cast<QaQuestionRecord&>(*r).m_id
                                                    : static_cast<QaAnswerRecord&>(*r).m_id;
            out += static_cast<char>(r->GetItemType()) + std::to_string(r->m_command) + ":" + std::to_string(id) + " ";
        }
        return out;
    }
    std::vector<std::unique_ptr<QaRecord>> records;
};

// The default stamp of 2500 ms is not a whole second, so the expected absolute time, the start
// plus 2, also shows that the division cuts off the rest.
int QaParse(QaRecorder& rec, const std::vector<BYTE>& msg, DWORD stamp = 2500) {
    return QaParseMessage(rec, msg.data(), static_cast<DWORD>(msg.size()), stamp, kQaStart);
}

TEST(QaMessages, QuestionOfType8TakesTheHeaderTime) {
    QaRecorder rec;
    QaBytes body;
    body.Question(7, "Why?", "ann", 5, "x");
    // The header says 1234 and the record says 5, and the same body is parsed again as type 9
    // below. Only the type differs between the two runs, so it alone decides which time is kept.
    ASSERT_EQ(QaParse(rec, body.Message(8, 1234)), 1);
    const auto& q = static_cast<QaQuestionRecord&>(*rec.records.at(0));
    EXPECT_EQ(q.m_command, 8u);
    EXPECT_EQ(q.m_id, 7u);
    EXPECT_EQ(q.m_time, 1234u);
    EXPECT_EQ(q.m_question, "Why?");
    EXPECT_EQ(q.m_name, "ann");
    EXPECT_EQ(q.m_third, "x");
    EXPECT_EQ(q.m_timeStamp, 2500u);
    EXPECT_EQ(q.m_absTime, kQaStart + 2);
    EXPECT_EQ(q.m_event, 0u);
    // Type 9 keeps the record's own time.
    rec.records.clear();
    ASSERT_EQ(QaParse(rec, body.Message(9, 1234)), 1);
    EXPECT_EQ(static_cast<QaQuestionRecord&>(*rec.records.at(0)).m_time, 5u);
}

TEST(QaMessages, EveryType) {
    struct Case {
        DWORD type;
        QaBytes body;
        std::string summary;
    };
    std::vector<Case> cases;
    cases.push_back({10, QaBytes().U32(4), "Q10:4 "});
    // The count 3 is followed by the three values 1, 2 and 3, which must be passed over before the
    // answer begins. The one message gives two records, the question under command 8 rather than
    // 11.
    cases.push_back({11, QaBytes().Question(4, "q", "n").U32(3).U32(1).U32(2).U32(3).Answer(9, 4, "a", "r"), "Q8:4 A11:9 "});
    cases.push_back({12, QaBytes().Answer(9, 4, "a2", "r"), "A12:9 "});
    cases.push_back({13, QaBytes().U32(9), "A13:9 "});
    cases.push_back({22, QaBytes().U32(1), "Q22:0 "});
    // A type the parser does not handle gives no record, although header and body are well formed.
    cases.push_back({23, QaBytes().U32(1), ""});
    // A batch: an answer before any question comes with an empty question.
    cases.push_back({26, QaBytes().U32(2).Answer(1, 0, "a", "r").U32(1).Question(5, "q", "n").U32(0).U32(2)
                             .Answer(2, 5, "b", "r").U32(7).U32(1).Question(6, "q", "n").U32(0),
                     "Q8:0 A11:1 Q8:5 Q8:5 A11:2 "});
    for (Case& c : cases) {
        SCOPED_TRACE(c.type);
        QaRecorder rec;
        QaParse(rec, c.body.Message(c.type));
        EXPECT_EQ(rec.Summary(), c.summary);
    }
}

TEST(QaMessages, ValuesAfterAQuestionAreSkippedExactly) {
    QaRecorder rec;
    QaBytes body;
    // The count 2 stands for 8 bytes. If the skip were off by even one byte, the answer's ids and
    // lengths would be read from the wrong place, so the checks on its question id and texts cover
    // the skip as well.
    body.Question(4, "q", "n").U32(2).U32(0xAAAAAAAA).U32(0xBBBBBBBB).Answer(9, 4, "yes", "bob");
    ASSERT_EQ(QaParse(rec, body.Message(11)), 2);
    const auto& a = static_cast<QaAnswerRecord&>(*rec.records.at(1));
    EXPECT_EQ(a.m_questionId, 4u);
    EXPECT_EQ(a.m_answer, "yes");
    EXPECT_EQ(a.m_name, "bob");
    EXPECT_EQ(a.m_absTime, kQaStart + 2);
}

TEST(QaMessages, BatchEndsAfterItsNinetyNinthQuestion) {
    QaBytes body;
    body.U32(1);
    for (DWORD i = 1; i <= 100; ++i) {
        // Each question is followed by an empty list of values, and the kind 1 written at the end
        // of each round introduces the next question. After question 50 an answer is slipped in,
        // to show that the question copy it brings does not use up one of the 99 places.
        body.Question(i, "q", "n").U32(0);
        if (i == 50)
            body.U32(2).Answer(1000, 50, "a", "r");
        body.U32(1);
    }
    QaRecorder rec;
    QaParse(rec, body.Message(26));
    int questions = 0;
    DWORD lastQuestion = 0;
    // Question 50 occurs twice, once for itself and once before its answer, so it is left out of
    // this count and added back as one below: 98 other questions plus 1 make 99. With the copy and
    // the answer, 101 records are handed over.
    for (const auto& r : rec.records)
        if (r->GetItemType() == 81 && static_cast<QaQuestionRecord&>(*r).m_id != 50) {
            ++questions;
            lastQuestion = static_cast<QaQuestionRecord&>(*r).m_id;
        }
    EXPECT_EQ(questions + 1, 99);  // question 50 counted once
    EXPECT_EQ(lastQuestion, 99u);
    EXPECT_EQ(rec.records.size(), 99u + 2u);  // plus question 50 again and its answer
}

TEST(QaMessages, HeadersThatAreDropped) {
    QaBytes body;
    body.Question(1, "q", "n");
    // Version 1 is the only one the parser accepts, so the numbers on both sides of it are tried.
    for (WORD version : {0, 2}) {
        QaRecorder rec;
        EXPECT_EQ(QaParse(rec, body.Message(8, 1, version)), 0);
    }
    QaRecorder rec;
    EXPECT_EQ(QaParse(rec, QaBytes().Message(22)), 0);  // empty body
    std::vector<BYTE> longer = body.Message(8);
    // Offset 13 holds the lowest byte of the body length. The body is 48 bytes long, so the sum 49
    // needs no carry into the byte before it.
    longer[13] += 1;  // the body length says one byte more than there is
    EXPECT_EQ(QaParse(rec, longer), 0);
    // Nine bytes end inside the type field, so here the header itself cannot be read to its end.
    std::vector<BYTE> cut(longer.begin(), longer.begin() + 9);
    EXPECT_EQ(QaParse(rec, cut), 0);
    EXPECT_TRUE(rec.records.empty());
}

TEST(QaMessages, RecordsRunningPastTheBodyAreDroppedWithTheRest) {
    // Every cut of a type-11 message hands over nothing; every cut of a batch keeps the
    // questions before the cut record.
    QaBytes eleven;
    eleven.Question(4, "question", "name").U32(1).U32(0).Answer(9, 4, "answer", "name");
    // Message computes the body length from what is left, so the header stays valid at each cut
    // and the refusal has to come from the record readers. Starting at 1 avoids the empty body,
    // which is turned away earlier.
    for (size_t cut = 1; cut < eleven.b.size(); ++cut) {
        QaBytes part;
        part.b.assign(eleven.b.begin(), eleven.b.begin() + static_cast<std::ptrdiff_t>(cut));
        QaRecorder rec;
        EXPECT_EQ(QaParse(rec, part.Message(11)), 0) << cut;
    }
    QaBytes batch;
    batch.U32(1).Question(1, "q1", "n").U32(0).U32(1).Question(2, "q2", "n").U32(0);
    // The first question ends after 4 bytes of kind, 46 fixed bytes, 3 bytes of text and name, and
    // a 4-byte count, 57 in all. The cuts from 58 on fall within the second entry. The last of
    // them leaves question 2 complete but shortens the count after it, and even then the question
    // is not handed over.
    const size_t firstEnd = 4 + 46 + 3 + 4;
    for (size_t cut = firstEnd + 1; cut < batch.b.size(); ++cut) {
        QaBytes part;
        part.b.assign(batch.b.begin(), batch.b.begin() + static_cast<std::ptrdiff_t>(cut));
        QaRecorder rec;
        QaParse(rec, part.Message(26));
        EXPECT_EQ(rec.Summary(), "Q8:1 ") << cut;
    }
    // Lengths and counts far past the body.
    for (DWORD huge : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
        QaBytes q;
        // The first length claims far more text than the three bytes that follow. The second
        // message uses the same number as a count of 4-byte values; four times either number
        // exceeds 32 bits, so the size to skip must not pass for a small one.
        q.U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0).U16(0).U32(huge).U32(0).U32(0).Text("abc");
        QaRecorder rec;
        EXPECT_EQ(QaParse(rec, q.Message(8)), 0);
        QaBytes n;
        n.Question(4, "q", "n").U32(huge).Answer(9, 4, "a", "r");
        EXPECT_EQ(QaParse(rec, n.Message(11)), 0);
    }
}

// The list model, driven as the channel manager drives it.
struct QaListFixture : ::testing::Test {
    // The labels print local time, and tzset makes the C library take up the changed TZ. The
    // framework is loaded once for the whole group and freed after its last test, when no list of
    // a fixture is left.
    static void SetUpTestSuite() {
        setenv("TZ", "UTC", 1);
        tzset();
        framework = LoadLibraryA("rvppfw.dll");
    }
    static void TearDownTestSuite() {
        if (framework)
            FreeLibrary(framework);
        framework = nullptr;
    }
    // Builds a record with the stamps QaHandOver would give it, without going through a message.
    // AddItem may delete the record at once when its id is already kept, so it must not be touched
    // after the call.
    void Question(DWORD id, DWORD stamp, const char* text, DWORD command = 8) {
        auto* q = new QaQuestionRecord;
        q->m_id = id;
        q->m_timeStamp = stamp;
        q->m_command = command;
        q->m_question = text;
        q->m_name = "asker";
        q->m_hasText = command != 10;
        q->m_absTime = kQaStart + stamp / 1000;
        list.AddItem(q);
    }
    // The default command 11 is an answer as first given; the parser uses 12 and 13 for the answer
    // records of those message types. The list takes the record over, as with questions.
    void Answer(DWORD id, DWORD question, DWORD stamp, const char* text, DWORD command = 11) {
        auto* a = new QaAnswerRecord;
        a->m_id = id;
        a->m_questionId = question;
        a->m_timeStamp = stamp;
        a->m_command = command;
        a->m_answer = text;
        a->m_name = "responder";
        a->m_absTime = kQaStart + stamp / 1000;
        list.AddItem(a);
    }
    // Sets command and time directly and lets the list act on them at once, without the player's
    // clock. The tests use 5 to jump to a time and 4 to stop.
    void Play(DWORD type, int time) {
        list.m_cmdType = static_cast<int>(type);
        list.m_playTime = time;
        list.HandleCmd();
    }
    // One replay tick consists of both update calls, with flag 0 first and flag 1 second.
    void Tick(int time) {
        list.m_playTime = time;
        list.UpdateWnd(0);
        list.UpdateWnd(1);
    }
    // Reads the model's entries and not the control, so the order and content can be checked
    // without a window. An entry reads as kind, id and text, such as "Q1:first ".
    std::string Shown() const {
        std::string out;
        for (const auto& e : list.m_entries)
            out += std::string(1, e->kind) + std::to_string(e->id) + ":" + e->text + " ";
        return out;
    }
    // Clearing takes away the entries but not the records behind them. Jumping to 9000 must
    // therefore build the same list again, in the same order.
    void ClearEntriesAndReplay() {
        const std::string before = Shown();
        list.ClearEntries(true);
        EXPECT_EQ(Shown(), "");
        Play(5, 9000);
        EXPECT_EQ(Shown(), before);
    }
    static HMODULE framework;
    CQaListBox list;
};

HMODULE QaListFixture::framework = nullptr;

// A question record whose id a kept question record has is dropped at once, whatever its
// command: the first record of an id stays, with its text.
TEST_F(QaListFixture, AQuestionRecordOfAKeptIdIsDroppedWhateverItsCommand) {
    Question(1, 1000, "first");
    Question(1, 1500, "again");           // dropped
    Question(1, 2000, "changed", 9);      // dropped
    Question(2, 2500, "second");
    Question(2, 3000, "", 10);            // dropped
    Question(3, 3500, "update first", 9); // kept: no question 3 yet
    Question(3, 4000, "third");           // dropped
    // One record is kept for each id: "first", "second" and the type 9 record of question 3. That
    // last one shows no entry by itself, and it also keeps out the later type 8 record of its id,
    // so question 3 is absent from the list below.
    EXPECT_EQ(list.m_records.size(), 3u);
    Play(5, 10000);
    EXPECT_EQ(Shown(), "Q1:first Q2:second ");
}

TEST_F(QaListFixture, AnswerOfAQuestionNotShownNeverShows) {
    // Answer 9 is stamped before its question, so when its turn comes there is no entry to stand
    // under, and it is not taken up later either. Answer 10 comes twice and shows with its first
    // text. Answer 11 was added last but is stamped 2500, ahead of the 3000 of answer 10, so it
    // stands first.
    Answer(9, 1, 1000, "early");
    Question(1, 2000, "q");
    Answer(10, 1, 3000, "late");
    Answer(10, 1, 3100, "twice");
    Answer(11, 1, 2500, "between");
    Play(5, 10000);
    EXPECT_EQ(Shown(), "Q1:q A11:between A10:late ");  // answers in stamp order under their question
    // Again the later stamp is added first: 15000 must come out ahead of 20000, this time on a
    // list that already shows entries.
    Answer(12, 1, 20000, "ordered");
    Answer(13, 1, 15000, "sooner");
    Play(5, 30000);
    EXPECT_EQ(Shown(), "Q1:q A11:between A10:late A13:sooner A12:ordered ");
}

// An answer that the recording carries twice (in its own message and again in a batch)
// is one answer: the list shows it once and so does the transcript, with its first text.
TEST_F(QaListFixture, AnAnswerRecordedTwiceIsWrittenOnceInTheTranscript) {
    Question(1, 1000, "q");
    Answer(10, 1, 3000, "late");
    Answer(11, 1, 3050, "other");
    Answer(10, 1, 3100, "twice");
    Play(5, 10000);
    EXPECT_EQ(Shown(), "Q1:q A10:late A11:other ");
    std::string text;
    ASSERT_EQ(list.ExportTranscript(text, 0, 0), 1);
    // Counts the places where a text occurs; each search resumes one character after the last hit,
    // so the loop moves on and ends at npos.
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // Two answers remain out of three records. The counts with the closing bracket and line end
    // check the whole text of each, and "twice" must not occur anywhere.
    EXPECT_EQ(count("<answer "), 2u);
    EXPECT_EQ(count(") late\r\n"), 1u);
    EXPECT_EQ(count(") other\r\n"), 1u);
    EXPECT_EQ(count("twice"), 0u);
}

TEST_F(QaListFixture, PlayAppliesOneRecordPerTickAndSeekBackRewinds) {
    Question(1, 1000, "a");
    Question(2, 2000, "b");
    Question(3, 3000, "c");
    Question(4, 4000, "d");
    // All four records are due at 5000 already, yet the first tick shows only question 1. It takes
    // three more ticks at the same play time for the rest to appear.
    list.m_cmdType = 1;
    Tick(5000);
    EXPECT_EQ(Shown(), "Q1:a ");
    Tick(5000);
    Tick(5000);
    Tick(5000);
    EXPECT_EQ(Shown(), "Q1:a Q2:b Q3:c Q4:d ");
    Play(5, 2500);  // entries at 3000 (play time + 500) and later go
    EXPECT_EQ(Shown(), "Q1:a Q2:b ");
    list.m_cmdType = 1;
    // After the jump back to 2500, playing on brings question 3 in again. Question 4 at 4000 is
    // still out of reach at 3000, because only stamps below 3500 count, and it appears with the
    // tick at 4100.
    Tick(3000);
    Tick(3000);
    EXPECT_EQ(Shown(), "Q1:a Q2:b Q3:c ");
    Tick(4100);
    EXPECT_EQ(Shown(), "Q1:a Q2:b Q3:c Q4:d ");
    Play(4, 0);  // stop: the play time is none
    // A play time of -1 stands for no position. The update then empties the list and sets m_next
    // back to 0, so a new start applies the records from the first one again.
    list.m_playTime = -1;
    list.UpdateWnd(0);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(list.m_next, 0u);
}

TEST_F(QaListFixture, RecordPosition) {
    EXPECT_EQ(list.GetRecordPosition(100), -1);
    Question(1, 1000, "a");
    Question(2, 3000, "b");
    list.m_playTime = 1;
    // The cases fit the index of the last record stamped less than 500 ms after the given time.
    // For 501 the limit is 1001, so the record at 1000 is reached and the result is 0; for 400 the
    // limit is 900 and the result is -1. Times far past the end stay at the last index.
    const std::pair<DWORD, int> cases[] = {{0, -1}, {400, -1}, {501, 0}, {1499, 0}, {1500, 0},
                                           {2400, 0}, {2501, 1}, {3000, 1}, {9000, 1}};
    for (auto [t, position] : cases)
        EXPECT_EQ(list.GetRecordPosition(t), position) << t;
    // With the play time at -1 the answer is -1, even for a time that would reach a record.
    list.m_playTime = -1;
    EXPECT_EQ(list.GetRecordPosition(2000), -1);
    // A record exactly 500 ms before the play time is not within reach; the next one is.
    Question(3, 3600, "c");
    list.m_playTime = 1;
    EXPECT_EQ(list.GetRecordPosition(3500), 2);
}

TEST_F(QaListFixture, QuestionsInsertByStampAndTheirUpdatesAreDropped) {
    // Question 3 is added after question 2 but stamped 2000 against 3000, so it has to land
    // between 1 and 2. Its repeat stamped 1000 is refused and must not move the entry to the
    // front.
    Question(1, 1000, "a");
    Question(2, 3000, "b");
    Question(3, 2000, "c");
    Question(3, 1000, "x");  // dropped: a repeated question
    Play(5, 5000);
    EXPECT_EQ(Shown(), "Q1:a Q3:c Q2:b ");
    // An update of question 1 is dropped; a new question goes before the first question
    // stamped after it, here at the end.
    Question(1, 6000, "a2", 9);
    Question(4, 5500, "d");
    Question(5, 2500, "e");
    Play(5, 9000);
    EXPECT_EQ(Shown(), "Q1:a Q3:c Q5:e Q2:b Q4:d ");
    // Rebuilding from the records must give this order as well, and the refused update of question
    // 1 must not come back with it.
    ClearEntriesAndReplay();
}

TEST_F(QaListFixture, EventsInsertByStamp) {
    Question(1, 1000, "q");
    // The event is added after the question but stamped 500, ahead of the question's 1000, so it
    // comes first. It has no id of its own and shows 0.
    auto* e = new QaEventRecord;
    e->m_timeStamp = 500;
    e->m_answer = "started";
    list.AddItem(e);
    Play(5, 5000);
    EXPECT_EQ(Shown(), "E0:started Q1:q ");
    // The record's m_name was left empty, so this name is supplied by the list.
    EXPECT_EQ(list.m_entries[0]->name, "Event");
}

TEST(QaTimeLabels, NoonAndMidnightReadTwelve) {
    // This test has no fixture to set the time zone, so it does so itself. The labels drop the
    // date: 22:13:20 reads as 10:13:20, and the second argument adds the brackets of a question.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(QaTimeLabel(kQaNoon, false, "am", "pm"), "12:30:00 am");
    EXPECT_EQ(QaTimeLabel(kQaMidnight, true, "am", "pm"), "(12:30:00 am)");
    EXPECT_EQ(QaTimeLabel(kQaStart, false, "am", "pm"), "10:13:20 pm");
}

TEST_F(QaListFixture, TranscriptBytes) {
    // Through the channel manager: two recorded messages, one of them at noon and one at
    // midnight of the start's day.
    CRVPCCMgr mgr(&list);
    TranscriptHost host;
    mgr.SetInterfaces(3, nullptr, &host);
    // The command fails while no record is kept and leaves the export marked as pending. The
    // successful call further down has to clear that mark.
    EXPECT_EQ(mgr.HandleEditCmd(15, 0, 0, 0), 0);  // nothing kept yet
    EXPECT_EQ(mgr.m_exportPending, 1u);
    mgr.m_startTime = kQaMidnight;
    // Stamps in the transcript count from the start of the scope, in seconds. The question at 1000
    // ms therefore gets 0, and the answer at 43200000 ms gets 43199.
    mgr.m_scopeStart = 1000;
    const auto queue = [&](DWORD stamp, const std::vector<BYTE>& bytes) {
        // The entry's kind is left at its default, which ParseMesage has to find equal to kData
        // for the message to be parsed. The stamp is set on entry and holder alike, because the
        // parser is given the holder's.
        auto entry = std::make_unique<CRVPEventEntry>();
        entry->timeStamp = stamp;
        entry->holder = std::make_unique<CRVPPduHolder>(3, 1004, 2003);
        entry->holder->SetData(bytes.data(), static_cast<DWORD>(bytes.size()));
        entry->holder->m_timeStamp = stamp;
        mgr.m_events.push_back(std::move(entry));
    };
    // The text mixes characters that need escaping with a line break. An ampersand is escaped for
    // HTML and then again for XML and ends up as "&amp;amp;", and "<" as "&amp;lt;", while ">" and
    // the quotes inside the texts stay as they are.
    queue(1000, QaBytes().Question(1, "Is <b> & \"c\"\r\nok?", "A&<\"B\"").Message(8));
    // Question 1 comes again with another text and is dropped, so the transcript keeps the first
    // wording. The lone line feed in the answer must turn into a break just as the pair in the
    // question does.
    queue((kQaNoon - kQaMidnight) * 1000, QaBytes().Question(1, "Is <b>", "x").U32(0).Answer(5, 1, "Yes\nno", "R<&>").Message(11));
    // This changed answer has an empty text and leaves no trace in the transcript. The withdrawal
    // of question 1 after it is refused by its id, so the question stays.
    queue(5000, QaBytes().Answer(6, 1, "", "empty").Message(12));
    queue(6000, QaBytes().U32(1).Message(10));
    mgr.ParseMesage();
    ASSERT_EQ(mgr.HandleEditCmd(15, 0, 0, 0), 1);
    EXPECT_EQ(mgr.m_exportPending, 0u);
    const std::string expected =
        "<module name=\"qa\">\n"
        "<question timestamp=\"0\">&lt;font color=\"#3333FF\"&gt;&lt;b&gt;A&amp;amp;&amp;lt;\"B\"&lt;/b&gt;&lt;/font&gt;"
        "-(00:30:01 AM)&lt;br&gt;&lt;font color=\"#FF0000\"&gt;&lt;b&gt;Q: &lt;/b&gt;&lt;/font&gt;"
        "Is &amp;lt;b> &amp;amp; \"c\"&lt;br&gt;ok?\r\n"
        "<answer timestamp=\"43199\">&lt;font color=\"#0065CE\"&gt;&lt;b&gt;A: &lt;/b&gt;&lt;/font&gt;"
        "(R&amp;lt;&amp;amp;>-12:30:00 PM) Yes&lt;br&gt;no\r\n</answer>\n"
        "</question>\n"
        "</module>\n";
    EXPECT_EQ(host.text, expected);
    EXPECT_EQ(host.kinds, (std::vector<DWORD>{13}));
    EXPECT_TRUE(TranscriptXmlWellFormed(host.text));
}

// Counts the pixels of one colour in a rectangle of a bitmap.
int QaCount(HDC dc, const RECT& rc, COLORREF colour) {
    int n = 0;
    // Right and bottom are exclusive, as in GDI rectangles, so neighbouring rows share no pixel.
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            n += GetPixel(dc, x, y) == colour;
    return n;
}

TEST_F(QaListFixture, DrawnEntriesShowNamesAndLabelsInTheirColours) {
    Question(1, 1000, "What is the plan for the next quarter of the year?");
    Answer(2, 1, 2000, "We ship.");
    auto* e = new QaEventRecord;
    e->m_timeStamp = 3000;
    e->m_answer = "Recording stopped";
    list.AddItem(e);
    Play(5, 9000);
    ASSERT_EQ(list.m_entries.size(), 3u);
    constexpr int kWidth = 240;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    int heights[3];
    // The heights are measured before the bitmap exists, because they decide how tall it has to
    // be. Measuring therefore has to work on a DC that has no bitmap of its own selected yet.
    for (size_t i = 0; i < 3; ++i)
        heights[i] = list.MeasureEntry(dc, i, kWidth);
    const int total = heights[0] + heights[1] + heights[2];
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, total);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    int top = 0;
    RECT rows[3];
    for (size_t i = 0; i < 3; ++i) {
        rows[i] = {0, top, kWidth, top + heights[i]};
        // Each row is drawn at its own offset, below the rows before it. A wrong measured height
        // would make an entry run into its neighbour and spoil the colour counts below.
        list.DrawEntry(dc, i, rows[i], false);
        top += heights[i];
    }
    // The question's name line, its label below it, the answer's label.
    const RECT nameLine{0, rows[0].top, kWidth, rows[0].top + 18};
    const RECT labelColumn{0, rows[0].top + 18, 20, rows[0].bottom};
    EXPECT_GT(QaCount(dc, nameLine, CQaListBox::kNameColor), 10);
    // No label red in the first 18 pixels, but some in the column below them: this places the
    // label under the name line and not beside it.
    EXPECT_EQ(QaCount(dc, nameLine, CQaListBox::kQuestionLabelColor), 0);
    EXPECT_GT(QaCount(dc, labelColumn, CQaListBox::kQuestionLabelColor), 10);
    EXPECT_GT(QaCount(dc, RECT{0, rows[1].top, 20, rows[1].bottom}, CQaListBox::kNameColor), 10);
    EXPECT_GT(QaCount(dc, rows[1], CQaListBox::kLeadColor), 10);
    EXPECT_GT(QaCount(dc, rows[2], CQaListBox::kLeadColor), 10);
    EXPECT_GT(heights[0], 30);  // two lines of question text at least
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back in first.
    SelectObject(dc, old);
    const char* out = std::getenv("PD_TEST_BIN");
    PdSaveBitmapPng(bitmap, (std::string(out ? out : "/tmp") + "/qa_list.png").c_str());
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TEST_F(QaListFixture, WrapTableHoldsAtMostFiveHundredLines) {
    HDC dc = CreateCompatibleDC(nullptr);
    std::string breaks;
    for (int i = 0; i < 2000; ++i)
        breaks += "a\r\n\r\n";
    // The text asks for 4000 lines, since each round holds a line with a letter and an empty one.
    // In the DC's default font the limit on the total height may end the table before the limit on
    // the lines does, so both are checked, with a lower bound to rule out an early stop.
    const std::vector<QaLine> lines = QaWrapText(dc, breaks, 100);
    EXPECT_LE(lines.size(), 500u);
    int total = 0;
    for (const QaLine& l : lines)
        total += l.height;
    EXPECT_LT(total, 3315);
    EXPECT_GT(lines.size(), 100u);
    // In a small font the height allows more lines than the table holds.
    HFONT tiny = CreateFontA(-3, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Microsoft Sans Serif");
    HGDIOBJ old = SelectObject(dc, tiny);
    const std::vector<QaLine> many = QaWrapText(dc, breaks, 100);
    // The font has to be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(tiny);
    EXPECT_EQ(many.size(), 500u);
    // A word wider than the line is cut; a width that holds no character measures nothing.
    const std::vector<QaLine> cut = QaWrapText(dc, std::string(50, 'm'), 40);
    // Fifty letters without a space do not fit 40 pixels, so the word is split. The next line
    // starts exactly where the last one ended, and no character is lost.
    ASSERT_GT(cut.size(), 1u);
    EXPECT_EQ(cut[0].start, 0);
    EXPECT_EQ(cut[1].start, cut[0].end);
    EXPECT_TRUE(QaWrapText(dc, "mmm", 1).empty());
    // The text fits the width, so only the line break separates it: "aa bb" covers 0 to 5, and the
    // carriage return and line feed at 5 and 6 belong to neither line, which makes 7 the next
    // start.
    const std::vector<QaLine> words = QaWrapText(dc, "aa bb\r\ncc", 1000);
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].end, 5);
    EXPECT_EQ(words[1].start, 7);
    DeleteDC(dc);
}

}  // namespace

namespace {

using QaNewInstanceFn = CRVPPlayerMgr* (*)(HWND, DWORD);
using QaDeleteInstanceFn = void (*)(CRVPPlayerMgr*);
using QaInitFn = int (*)(DWORD, CRVPPlayerMgr*, IRVPCCSink*, IRVPCCHost*, IRVPCCDataSink**, IRVPCCPlayCtrl**);

template <typename Fn>
Fn QaProc(HMODULE module, const char* name) {
    // An export that is not found comes back as null and stays null through both casts, so callers
    // can test the result.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// askreplay loaded by name in a pane, fed recorded messages through the engine's data
// sink and played through its play control, as the player framework does.
class QaPlugIn : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        // The framework is loaded before the plug-in and, in TearDown, freed after it.
        framework_ = LoadLibraryA("rvppfw.dll");
        module_ = LoadLibraryA("askreplay.dll");
        ASSERT_NE(module_, nullptr);
        auto newInstance = QaProc<QaNewInstanceFn>(module_, "RVPNewInstance");
        deleteInstance_ = QaProc<QaDeleteInstanceFn>(module_, "RVPDeleteInstance");
        auto init = QaProc<QaInitFn>(module_, "RVPInitCCInterface");
        ASSERT_TRUE(newInstance && deleteInstance_ && init);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "QaTestPane";
        // The result is not checked: from the second test on, the class is already registered and
        // is simply used again.
        RegisterClassA(&wc);
        pane_ = CreateWindowExA(0, "QaTestPane", "pane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 360, 400, nullptr,
                                nullptr, nullptr, nullptr);
        instance_ = newInstance(pane_, 0);
        ASSERT_NE(instance_, nullptr);
        ASSERT_EQ(init(kSession, instance_, &sink_, &host_, &data_, &play_), 0);
        ASSERT_TRUE(data_ && play_);
        // The list belongs to the instance's container and is valid only as long as that lives.
        // The fixture therefore never deletes it.
        list_ = static_cast<CQaListBox*>(instance_->Container()->ListWindow());
        ASSERT_NE(list_, nullptr);
        pd::user::pumpMessages();
    }
    void TearDown() override {
        // The menu handler captures variables of the test body, which are gone by the time this
        // runs, so it is taken out first. Refused allocations and recorded message boxes are also
        // shared by the whole process and must not reach the next test.
        pd::user::setMenuChoiceHandler(nullptr);
        pd::user::refuseGlobalAllocs(0);
        pd::user::takeMessageBoxRecords();
        // The instance goes before the pane it was made for, and the messages still waiting are
        // handled while the plug-in's code is loaded. Freeing the library earlier could leave a
        // window message pointing at code that is gone.
        if (instance_)
            deleteInstance_(instance_);
        if (pane_)
            DestroyWindow(pane_);
        pd::user::pumpMessages();
        if (module_)
            FreeLibrary(module_);
        if (framework_)
            FreeLibrary(framework_);
    }
    // Recorded messages at their stamps, the last one ending the load; then played to `time`.
    // `kept`: the records the list keeps of them, one a message unless given.
    void Feed(const std::vector<std::pair<DWORD, std::vector<BYTE>>>& messages, DWORD time, size_t kept = 0) {
        // 0 stands for one record per message, so a caller gives a number only when some of the
        // messages are refused. A feed meant to keep nothing cannot be expressed this way.
        if (kept == 0)
            kept = messages.size();
        for (size_t i = 0; i < messages.size(); ++i) {
            const auto& [stamp, bytes] = messages[i];
            const std::vector<BYTE> msg = RawMsg(stamp, std::string(bytes.begin(), bytes.end()));
            // The last message has to carry the command that ends the load; the ones before it go
            // in with 2003.
            const DWORD command = i + 1 == messages.size() ? RVP_DATA_LOADED_LAST : 2003;
            data_->OnDataIndication(kSession, command, RVP_KIND_RAW, static_cast<DWORD>(msg.size()), msg.data());
        }
        // The records need not be in the list when the sink call returns, so the message loop runs
        // until enough have arrived, for at most 20 seconds. The exact count is checked
        // afterwards, because the wait also ends when there are too many.
        pd::user::runMessageLoopUntil([&] { return list_->m_records.size() >= kept; }, std::chrono::seconds(20));
        ASSERT_EQ(list_->m_records.size(), kept);
        play_->HandlePlayCmd(5, time);
        pd::user::pumpMessages();
    }
    void FeedThree() {
        // Three messages leave three records: two questions and one answer. On screen the answer
        // follows its question, so the entries stand as question 1, answer 5, question 2.
        Feed({{1000, QaBytes().Question(1, "first question", "ann").Message(8)},
              {2000, QaBytes().Question(2, "second", "bob").Message(8)},
              // The answer comes with its question again, which is not kept twice.
              {3000, QaBytes().Question(1, "first question", "ann").U32(0).Answer(5, 1, "the answer", "cy").Message(11)}},
             9000);
        ASSERT_EQ(list_->m_entries.size(), 3u);
    }
    HWND List() const { return list_->m_window; }
    std::vector<int> Selection() const {
        std::vector<int> out;
        const LRESULT n = SendMessageA(List(), LB_GETCOUNT, 0, 0);
        // Asks the control itself. LB_GETSEL gives a positive number for a selected item, 0 for an
        // unselected one and a negative one on error, hence the comparison with 0.
        for (int i = 0; i < n; ++i)
            if (SendMessageA(List(), LB_GETSEL, static_cast<WPARAM>(i), 0) > 0)
                out.push_back(i);
        return out;
    }
    static std::string Clipboard() {
        // This text comes back when the clipboard cannot be opened or holds no text, which keeps
        // both apart from an empty text.
        std::string out = "<none>";
        if (!OpenClipboard(nullptr))
            return out;
        if (HANDLE data = GetClipboardData(CF_TEXT)) {
            // The text is copied while the clipboard is still open, because the block behind the
            // handle belongs to the clipboard and may go once it is closed.
            out = static_cast<const char*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return out;
    }
    static void SetClipboard(const std::string& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // SetClipboardData takes over a movable block, so this one must not be freed here. The
        // extra byte holds the terminating zero that CF_TEXT needs.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }
    void CtrlKey(int key) {
        // Injected keys go to the window with the focus, so the list must have it first. Ctrl is
        // held down around the other key, and the pump at the end lets the posted command that
        // restores the selection arrive before the test looks.
        SetFocus(List());
        pd::user::injectKey(VK_CONTROL, true);
        pd::user::injectKey(key, true);
        pd::user::injectKey(key, false);
        pd::user::injectKey(VK_CONTROL, false);
        pd::user::pumpMessages();
    }
    void RightClick() {
        // The point lies near the top left corner, over the first entry if there is one. It is
        // turned into screen coordinates, because the mouse input is given for the whole screen.
        POINT at{20, 10};
        ClientToScreen(List(), &at);
        pd::user::injectMouse(WM_RBUTTONDOWN, at);
        pd::user::injectMouse(WM_RBUTTONUP, at);
        pd::user::pumpMessages();
    }

    HMODULE framework_ = nullptr;
    HMODULE module_ = nullptr;
    QaDeleteInstanceFn deleteInstance_ = nullptr;
    HWND pane_ = nullptr;
    CRVPPlayerMgr* instance_ = nullptr;
    TranscriptHost host_;
    FakeSink sink_;
    IRVPCCDataSink* data_ = nullptr;
    IRVPCCPlayCtrl* play_ = nullptr;
    CQaListBox* list_ = nullptr;
};

struct QaMenuSeen {
    bool shown = false;
    std::vector<std::string> texts;
    std::vector<UINT> ids;
    std::vector<bool> grey;
};

// Copies texts, ids and grey states into plain values, because the menu need not outlive the
// handler that is given it.
QaMenuSeen QaReadMenu(HMENU menu) {
    QaMenuSeen seen;
    seen.shown = true;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[64] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        seen.texts.push_back(text);
        const UINT id = GetMenuItemID(menu, i);
        seen.ids.push_back(id);
        seen.grey.push_back((GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0);
    }
    return seen;
}

TEST_F(QaPlugIn, ContextMenuGreysAndItsCommandsSelect) {
    ASSERT_TRUE(IsWindow(List()));
    QaMenuSeen seen;
    UINT choice = 0;
    // The handler holds seen and choice by reference. Setting choice before a click decides which
    // command the menu returns, and seen afterwards describes the menu as it was when it opened; a
    // choice of 0 picks nothing.
    pd::user::setMenuChoiceHandler([&](HMENU menu) {
        seen = QaReadMenu(menu);
        return choice;
    });
    RightClick();  // an empty list: everything greyed
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.texts, (std::vector<std::string>{"Copy", "Unselect", "Select All"}));
    EXPECT_EQ(seen.ids, (std::vector<UINT>{20481, 20482, 20484}));
    EXPECT_EQ(seen.grey, (std::vector<bool>{true, true, true}));
    FeedThree();
    choice = CQaListBox::kCmdSelectAll;
    RightClick();  // items, none selected: only Select All
    EXPECT_EQ(seen.grey, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1, 2}));
    // A known text on the clipboard makes sure that what is read after Copy was put there by it.
    SetClipboard("before");
    choice = CQaListBox::kCmdCopy;
    RightClick();
    EXPECT_EQ(seen.grey, (std::vector<bool>{false, false, false}));
    // Message texts only, in list order, joined by single spaces.
    EXPECT_EQ(Clipboard(), "first question the answer second");
    choice = CQaListBox::kCmdUnselect;
    RightClick();
    EXPECT_TRUE(Selection().empty());
}

TEST_F(QaPlugIn, CtrlKeysSelectAllAndCopyKeepingTheSelection) {
    FeedThree();
    SetClipboard("before");
    // Copying without a selection must leave the clipboard alone rather than empty it.
    CtrlKey('C');  // nothing selected: nothing copied, the key is consumed
    EXPECT_EQ(Clipboard(), "before");
    EXPECT_TRUE(Selection().empty());
    // Entry 2 is selected before entry 0, yet the copied text starts with entry 0: the order of
    // the list counts, not that of the selecting. The selection must also be the same after the
    // key as before it.
    SendMessageA(List(), LB_SETSEL, TRUE, 2);
    SendMessageA(List(), LB_SETSEL, TRUE, 0);
    CtrlKey('C');
    EXPECT_EQ(Clipboard(), "first question second");
    EXPECT_EQ(Selection(), (std::vector<int>{0, 2}));
    CtrlKey('A');
    EXPECT_EQ(Selection(), (std::vector<int>{0, 1, 2}));
    // A plain "A" is the control's own key.
    SendMessageA(List(), LB_SETSEL, FALSE, -1);
    SetFocus(List());
    pd::user::injectKey('A', true);
    pd::user::injectKey('A', false);
    pd::user::pumpMessages();
    EXPECT_NE(Selection().size(), 3u);
    // A restore command holding more indexes than were kept, or indexes past the entries,
    // selects only what is there.
    SendMessageA(List(), WM_COMMAND, static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(CQaListBox::kCmdRestoreSelection, 40))), 0x1234);
    EXPECT_TRUE(Selection().empty());
}

TEST_F(QaPlugIn, CopyWithoutAClipboardBlockShowsTheMessageAndCopiesNothing) {
    FeedThree();
    SetClipboard("before");
    pd::user::takeMessageBoxRecords();
    SendMessageA(List(), LB_SETSEL, TRUE, 1);
    // Has the next global allocation refused, which is the block meant for the clipboard. The
    // count goes back to 0 right after the command, so that later allocations succeed again.
    pd::user::refuseGlobalAllocs(1);
    SendMessageA(List(), WM_COMMAND, CQaListBox::kCmdCopy, 0);
    pd::user::refuseGlobalAllocs(0);
    const auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].caption, "Orvane Questions & Answers");
    EXPECT_EQ(boxes[0].text, "Not enough memory, copy to clip failed.");
    // The old text has to survive the failed copy, so the clipboard may not be emptied before the
    // new block is there. The same command then works at once, which shows that the failure left
    // nothing held open.
    EXPECT_EQ(Clipboard(), "before");
    SendMessageA(List(), WM_COMMAND, CQaListBox::kCmdCopy, 0);
    EXPECT_EQ(Clipboard(), "the answer");
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
}

// Owner-drawn messages that the list box itself receives go to the user-interface library
// first; what the library declines, the list box measures and draws itself.
TEST_F(QaPlugIn, TheListBoxOffersItsOwnerDrawnMessagesToTheLibraryFirst) {
    FeedThree();
    HMODULE ui = GetModuleHandleA(mbui::kLibraryName);
    ASSERT_NE(ui, nullptr);
    auto takeCalls = reinterpret_cast<mbui::TakeCalls>(
        reinterpret_cast<void (*)()>(GetProcAddress(ui, mbui::kTakeCallsName)));
    ASSERT_NE(takeCalls, nullptr);
    mbui::Call calls[64];
    // Empties the record of earlier library calls, made while the list was filled and shown.
    // Otherwise the count of two below would include them.
    while (takeCalls(calls, 64) > 0) {
    }
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_LISTBOX;
    measure.CtlID = CQaListBox::kControlId;
    measure.itemID = 0;
    // The message is sent to the list box itself and not to the dialog that normally receives it.
    // TRUE together with a height above 20 shows that the list box did the measuring once the
    // library had declined.
    EXPECT_EQ(SendMessageA(List(), WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)), TRUE);
    EXPECT_GT(measure.itemHeight, 20u);  // declined: the question's header and text
    HDC dc = GetDC(List());
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_LISTBOX;
    draw.CtlID = CQaListBox::kControlId;
    draw.itemID = 0;
    draw.hDC = dc;
    // The height measured just before is used for drawing, as a list box would do it.
    draw.rcItem = RECT{0, 0, 200, static_cast<LONG>(measure.itemHeight)};
    EXPECT_EQ(SendMessageA(List(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), TRUE);
    ReleaseDC(List(), dc);
    const int n = takeCalls(calls, 64);
    // One call for measuring and one for drawing, in that order. The arguments show that the
    // library was handed the original message and the very structure the test sent, not a copy.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(calls[0].ordinal, mbui::kMenuMeasureItem);
    EXPECT_EQ(calls[0].args[0], uintptr_t{WM_MEASUREITEM});
    EXPECT_EQ(calls[0].args[2], reinterpret_cast<uintptr_t>(&measure));
    EXPECT_EQ(calls[1].ordinal, mbui::kMenuDrawItem);
    EXPECT_EQ(calls[1].args[2], reinterpret_cast<uintptr_t>(&draw));
}

// The player keeps its pane when it is closed (it hides it), and has subclassed it after
// the plug-in.
WNDPROC g_qaPaneBeneath = nullptr;
// Answers WM_CLOSE by hiding the window and goes no further, so the default handling that would
// destroy the pane is not reached. Everything else goes on to the procedure that was there before.
LRESULT CALLBACK QaKeptPane(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        ShowWindow(window, SW_HIDE);
        return 0;
    }
    return CallWindowProcA(g_qaPaneBeneath, window, message, wParam, lParam);
}

// A box of the player's held open over the pane: it keeps a timer, so the modal loop never
// runs idle, and gives up by itself with 77 after three seconds.
INT_PTR CALLBACK QaPaneBox(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        // Timer 1 has no handler here; its messages every 50 ms only keep the box's message loop
        // busy.
        SetTimer(dialog, 1, 50, nullptr);
        // A ceiling for a box nothing ends: an end by the close under test gives 0.
        SetTimer(dialog, 2, 60000, nullptr);
        // Posted and not sent, so the close request arrives once the box runs its modal loop. It
        // goes to the owner, the pane, which the open box keeps disabled.
        PostMessageA(GetWindow(dialog, GW_OWNER), WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
    }
    if (message == WM_TIMER && wParam == 2) {
        // 77 differs from the 0 the test expects, so a box that ran into its time limit cannot be
        // taken for one ended by the close.
        EndDialog(dialog, 77);
        return TRUE;
    }
    return FALSE;
}

// Closing the pane while a box of the player holds it disabled ends the box (code 0) and the
// close goes on.
TEST_F(QaPlugIn, ClosingThePaneEndsTheBoxesItHolds) {
    // The call returns the procedure in place until now, the one the plug-in's container has put
    // on the pane. The player's hook thus lies above that of the plug-in, and messages come to it
    // first.
    g_qaPaneBeneath = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(pane_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&QaKeptPane)));
    // Any box of the player's: here one from the viewer's resources.
    HMODULE resources = LoadLibraryA("mbres.dll");
    ASSERT_NE(resources, nullptr);
    const auto start = std::chrono::steady_clock::now();
    // Returns only when the box has ended, with the code it was ended with. The resource library
    // must stay loaded until the box has been created from its template.
    const INT_PTR result = DialogBoxParamA(resources, MAKEINTRESOURCEA(12100), pane_, &QaPaneBox, 0);
    FreeLibrary(resources);
    EXPECT_EQ(result, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // Hidden shows that the close reached the pane after the box had ended; enabled shows that
    // ending the box released its owner.
    EXPECT_FALSE(IsWindowVisible(pane_));
    EXPECT_TRUE(IsWindowEnabled(pane_));
    // With the pane enabled, a system command ends nothing.
    ShowWindow(pane_, SW_SHOW);
    SendMessageA(pane_, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindowVisible(pane_));
}

// The questions container closes itself on WM_CLOSE and gives the pane its procedure back.
TEST_F(QaPlugIn, TheContainerClosesItselfOnClose) {
    HWND dialog = instance_->Container()->Dialog();
    ASSERT_TRUE(IsWindow(dialog));
    // Remembers the plug-in's procedure, so the check below can tell that it was taken off. The
    // pane must then be back at DefWindowProcA, the procedure its class was registered with.
    const LONG_PTR paneProc = GetWindowLongPtrA(pane_, GWLP_WNDPROC);
    SendMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(List()));
    EXPECT_NE(GetWindowLongPtrA(pane_, GWLP_WNDPROC), paneProc);
    EXPECT_EQ(GetWindowLongPtrA(pane_, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcA));
}

TEST_F(QaPlugIn, ResizeMeasuresEveryItemAgain) {
    // Two words of 40 letters leave just one place to break between words, so the number of lines
    // depends strongly on the width of the list.
    Feed({{1000, QaBytes().Question(1, std::string(40, 'w') + " " + std::string(40, 'v'), "ann").Message(8)}}, 9000);
    ASSERT_EQ(list_->m_entries.size(), 1u);
    // The pane was created 360 wide, so 361 is a real change of size and makes the list measure
    // its item at this width. The same width is set again at the end and must give the same
    // height.
    MoveWindow(pane_, 0, 0, 361, 400, TRUE);
    pd::user::pumpMessages();
    const LRESULT wide = SendMessageA(List(), LB_GETITEMHEIGHT, 0, 0);
    MoveWindow(pane_, 0, 0, 150, 400, TRUE);
    pd::user::pumpMessages();
    const LRESULT narrow = SendMessageA(List(), LB_GETITEMHEIGHT, 0, 0);
    EXPECT_GT(narrow, wide);
    // 255 is the greatest height a list box item can have.
    EXPECT_LE(narrow, 255);
    MoveWindow(pane_, 0, 0, 361, 400, TRUE);
    pd::user::pumpMessages();
    EXPECT_EQ(SendMessageA(List(), LB_GETITEMHEIGHT, 0, 0), wide);
}

TEST_F(QaPlugIn, PaneShowsTheListInItsColours) {
    FeedThree();
    InvalidateRect(pane_, nullptr, TRUE);
    UpdateWindow(pane_);
    pd::user::pumpMessages();
    RECT rc{};
    GetClientRect(List(), &rc);
    // Counts each colour over the whole client area. Colours that do not occur read as 0, so a
    // label that was not drawn fails the comparisons below.
    std::map<COLORREF, int> seen;
    for (int y = 0; y < rc.bottom; ++y)
        for (int x = 0; x < rc.right; ++x)
            ++seen[pd::user::windowPixel(List(), x, y)];
    // Names, the "Q: " labels and the leading part of the answer in their colours.
    EXPECT_GT(seen[CQaListBox::kNameColor], 20);
    EXPECT_GT(seen[CQaListBox::kQuestionLabelColor], 20);
    EXPECT_GT(seen[CQaListBox::kLeadColor], 3);
    // A list that fits its pane shows from its first item.
    EXPECT_EQ(SendMessageA(List(), LB_GETTOPINDEX, 0, 0), 0);
    const char* out = std::getenv("PD_TEST_BIN");
    EXPECT_TRUE(pd::user::saveWindowPng(List(), (std::string(out ? out : "/tmp") + "/qa_list_pane.png").c_str()));
}

TEST_F(QaPlugIn, ListFollowsItsEndUnlessScrolledUp) {
    std::vector<std::pair<DWORD, std::vector<BYTE>>> messages;
    // The questions are stamped from 1000 to 30000. Played to 20000, only stamps below 20500 are
    // reached, which leaves 20 entries and 10 more to come.
    for (DWORD i = 1; i <= 30; ++i)
        messages.push_back({1000 * i, QaBytes().Question(i, "question " + std::to_string(i), "ann").Message(8)});
    Feed(messages, 20000);
    ASSERT_EQ(list_->m_entries.size(), 20u);
    // Index 19 is the last entry at this point, and the whole item has to lie inside the client
    // area, not just a part of it.
    const auto lastShown = [&] {
        RECT item{}, client{};
        SendMessageA(List(), LB_GETITEMRECT, 19, reinterpret_cast<LPARAM>(&item));
        GetClientRect(List(), &client);
        return item.bottom <= client.bottom && item.top >= 0;
    };
    const LRESULT top = SendMessageA(List(), LB_GETTOPINDEX, 0, 0);
    EXPECT_GT(top, 0);
    EXPECT_TRUE(lastShown());
    // The item above the top would not fit as well: the last page is full.
    RECT client{};
    GetClientRect(List(), &client);
    int used = 0;
    // Adds up the heights from the item above the top down to the last one. The sum must exceed
    // the client height; otherwise the list would have scrolled further than needed.
    for (LRESULT i = top - 1; i < 20; ++i)
        used += static_cast<int>(SendMessageA(List(), LB_GETITEMHEIGHT, static_cast<WPARAM>(i), 0));
    EXPECT_GT(used, client.bottom);
    // Scrolled up, the list stays where it is while later questions come.
    SendMessageA(List(), LB_SETTOPINDEX, 2, 0);
    play_->HandlePlayCmd(5, 40000);
    pd::user::pumpMessages();
    ASSERT_EQ(list_->m_entries.size(), 30u);
    EXPECT_EQ(SendMessageA(List(), LB_GETTOPINDEX, 0, 0), 2);
}

TEST(QaFonts, KoreanSystemTakesTheGuiFontFace) {
    LOGFONTA gui{};
    ASSERT_TRUE(GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui));
    // The test proves something only if the two faces differ, so this is checked before anything
    // else.
    ASSERT_STRNE(gui.lfFaceName, "Microsoft Sans Serif");
    struct Case {
        const char* lang;
        const char* face;
    };
    // The number is a Windows language id whose low ten bits give the primary language. 1042 is
    // 0x0412 and 2066 is 0x0812, both with the primary language 0x12, Korean; 1041 is 0x0411, a
    // neighbour that must not be taken for it.
    const Case cases[] = {{"1033", "Microsoft Sans Serif"}, {"1042", gui.lfFaceName},
                          {"2066", gui.lfFaceName}, {"1041", "Microsoft Sans Serif"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        setenv("PD_SYSTEM_LANGID", c.lang, 1);
        // The list is created after the language is set, and its bold font is there without
        // InitializeUI having been called. Each case therefore needs a list of its own.
        CQaListBox list;
        LOGFONTA lf{};
        ASSERT_TRUE(GetObjectA(list.BoldFont(), sizeof lf, &lf));
        EXPECT_STREQ(lf.lfFaceName, c.face);
        EXPECT_EQ(lf.lfHeight, -11);
        EXPECT_EQ(lf.lfWeight, 700);
    }
    // Later tests in this process would otherwise run with the language of the last case.
    unsetenv("PD_SYSTEM_LANGID");
}

TEST(QaMessageBox, TitleAndTextFromTheResourceTexts) {
    HMODULE framework = LoadLibraryA("rvppfw.dll");
    pd::user::takeMessageBoxRecords();
    // The answer is set in advance, so the box returns at once instead of waiting for a click.
    pd::user::scriptMessageBoxAnswers({IDOK});
    EXPECT_EQ(ShowQaMessage(3203, MB_OK | MB_ICONINFORMATION), IDOK);
    const auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].caption, "Orvane Questions & Answers");
    EXPECT_EQ(boxes[0].text, "Select an answer before this operation.");
    EXPECT_EQ(boxes[0].flags, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    FreeLibrary(framework);
}

// Thirty questions, the one with id `answered` answered (answer id 100), and that answer
// withdrawn at 100 s; played to 50 s.
void QaThirtyWithAnAnswerWithdrawn(std::vector<std::pair<DWORD, std::vector<BYTE>>>& messages, DWORD answered) {
    // Each message adds one kept record, as the question repeated with the answer is refused. Feed
    // can therefore expect as many records as there are messages: 30 questions, the answer and its
    // withdrawal, 32 in all.
    for (DWORD id = 1; id <= 30; ++id) {
        messages.emplace_back(id * 1000, QaBytes().Question(id, "question " + std::to_string(id), "ann").Message(8));
        if (id == answered)
            messages.emplace_back(id * 1000 + 500, QaBytes()
                                                       .Question(id, "question " + std::to_string(id), "ann")
                                                       .U32(0)
                                                       .Answer(100, id, "the answer", "cy")
                                                       .Message(11));
    }
    // At 50 s this withdrawal is not yet due, so 31 entries are shown; a jump past 100 s takes the
    // answer away.
    messages.emplace_back(100000, QaBytes().U32(100).Message(13));
}

// An answer withdrawn above the list's top leaves the same question at the top.
TEST_F(QaPlugIn, AnEntryRemovedAboveTheTopKeepsTheTopEntryInPlace) {
    std::vector<std::pair<DWORD, std::vector<BYTE>>> messages;
    QaThirtyWithAnAnswerWithdrawn(messages, 1);
    Feed(messages, 50000);
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return list_->m_entries.size() == 31; }, std::chrono::seconds(10)));
    // The answer stands at index 1, right under question 1, so question 10 is at index 10. Once
    // the answer is gone that question moves to index 9, and the top index has to move with it.
    ASSERT_EQ(list_->m_entries.at(1)->id, 100u);
    ASSERT_EQ(SendMessageA(List(), LB_SETTOPINDEX, 10, 0), 0);
    ASSERT_EQ(SendMessageA(List(), LB_GETTOPINDEX, 0, 0), 10);
    const DWORD topId = list_->m_entries.at(10)->id;
    play_->HandlePlayCmd(5, 200000);
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return list_->m_entries.size() == 30; }, std::chrono::seconds(10)));
    const LRESULT top = SendMessageA(List(), LB_GETTOPINDEX, 0, 0);
    EXPECT_EQ(top, 9);
    EXPECT_EQ(list_->m_entries.at(static_cast<size_t>(top))->id, topId);
}

// The top entry itself withdrawn: the top index stays, and the entry that followed it is on top.
TEST_F(QaPlugIn, TheTopEntryWithdrawnLeavesTheNextOneOnTop) {
    std::vector<std::pair<DWORD, std::vector<BYTE>>> messages;
    QaThirtyWithAnAnswerWithdrawn(messages, 10);
    Feed(messages, 50000);
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return list_->m_entries.size() == 31; }, std::chrono::seconds(10)));
    ASSERT_EQ(SendMessageA(List(), LB_SETTOPINDEX, 10, 0), 0);
    // Questions 1 to 10 fill the indexes 0 to 9, which puts the answer at 10 and question 11 at
    // 11. Removing the answer moves question 11 to index 10, so the top index needs no change.
    ASSERT_EQ(list_->m_entries.at(10)->id, 100u);
    const DWORD nextId = list_->m_entries.at(11)->id;
    ASSERT_EQ(nextId, 11u);
    play_->HandlePlayCmd(5, 200000);
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return list_->m_entries.size() == 30; }, std::chrono::seconds(10)));
    const LRESULT top = SendMessageA(List(), LB_GETTOPINDEX, 0, 0);
    EXPECT_EQ(top, 10);
    EXPECT_EQ(list_->m_entries.at(static_cast<size_t>(top))->id, nextId);
}

// Through the recorded messages: a question's update and withdrawal after it are dropped, so
// the entry keeps its first text and stays listed, and the transcript has that text once; an
// update before its question keeps that question out of the list, and the transcript has the
// update's text in its place.
TEST_F(QaPlugIn, UpdatesOfAKeptQuestionAreDroppedAndItStaysWithItsFirstText) {
    // Of the five messages two records are kept: question 7 as first given and the update of
    // question 8. The update and withdrawal of 7 and the late question 8 are refused because their
    // ids are taken.
    Feed({{1000, QaBytes().Question(7, "first", "ann").Message(8)},
          {2000, QaBytes().Question(7, "first changed", "ann").Message(9)},
          {3000, QaBytes().U32(7).Message(10)},
          {4000, QaBytes().Question(8, "eight changed", "bob").Message(9)},
          {5000, QaBytes().Question(8, "eight", "bob").Message(8)}},
         9000, 2);
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return list_->m_entries.size() == 1; }, std::chrono::seconds(10)));
    pd::user::pumpMessages();
    ASSERT_EQ(list_->m_entries.size(), 1u);
    EXPECT_EQ(list_->m_entries[0]->id, 7u);
    EXPECT_EQ(list_->m_entries[0]->text, "first");
    ASSERT_EQ(play_->HandleEditCmd(15, 0, 0, 0), 1);
    const std::string& text = host_.text;
    const size_t first = text.find("first");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("first", first + 1), std::string::npos) << text;
    EXPECT_EQ(text.find(";first changed"), std::string::npos) << text;
    const size_t eight = text.find("eight");
    ASSERT_NE(eight, std::string::npos) << text;
    // Compares the 15 characters from the first "eight" on, line end included, so it is the text
    // of the update that stands there and nothing follows it on the line.
    EXPECT_EQ(text.compare(eight, 15, "eight changed\r\n"), 0) << text;
    EXPECT_EQ(text.find("eight", eight + 1), std::string::npos) << text;
}

// A changed answer is written to the transcript with its changed text, after the answer as
// first given; an answer the recording carries twice is written once.
TEST_F(QaPlugIn, TheTranscriptCarriesChangedAnswers) {
    const auto answer = [](DWORD id, const std::string& text) {
        return QaBytes().Question(1, "q", "ann").U32(0).Answer(id, 1, text, "cy").Message(11);
    };
    // Five records are kept: the question once, and all four answer records, although they share
    // the id 5. Repeats of an answer are sorted out when the transcript is written, not when the
    // records come in.
    Feed({{1000, QaBytes().Question(1, "q", "ann").Message(8)},
          {2000, answer(5, "A1")},
          {2500, answer(5, "A1 again")},
          {3000, QaBytes().Answer(5, 1, "A2", "cy").Message(12)},
          {3500, QaBytes().Answer(5, 1, "A2", "cy").Message(12)}},
         9000, 5);
    ASSERT_EQ(play_->HandleEditCmd(15, 0, 0, 0), 1);
    const std::string& text = host_.text;
    const auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    // Two are left of the four: "A1" as first given and "A2" as the change. The repeat of the
    // first answer is left out even though its text differs, and so is the second, equal change.
    EXPECT_EQ(count("<answer "), 2u) << text;
    const size_t a1 = text.find(") A1\r\n");
    const size_t a2 = text.find(") A2\r\n");
    ASSERT_NE(a1, std::string::npos) << text;
    ASSERT_NE(a2, std::string::npos) << text;
    EXPECT_LT(a1, a2);
    EXPECT_EQ(count("A1 again"), 0u);
}

// The environment variable that tells the second process to run the child test. In a normal run it
// is not set and that test skips itself.
constexpr char kNoResourcesChild[] = "PD_QA_NO_RESOURCES_CHILD";

// Run by the test below in a copy of this program, in a folder without the player's resources.
TEST(QaWithoutResourcesChild, Act) {
    if (!std::getenv(kNoResourcesChild))
        GTEST_SKIP() << "runs only as a second process of the test below";
    // If the resources could be loaded here, the checks below would say nothing about running
    // without them.
    ASSERT_EQ(LoadLibraryA("rvpres.dll"), nullptr);
    // The chat and poll plug-ins cannot show themselves without them and are not loaded.
    for (const char* name : {"msgreplay.dll", "votereplay.dll"}) {
        SCOPED_TRACE(name);
        // Clears the error of any earlier call, so the code checked below stems from this load.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
        EXPECT_EQ(GetModuleHandleA(name), nullptr);
    }
    // The questions plug-in is, and still keeps the questions and makes their transcript.
    HMODULE module = LoadLibraryA("askreplay.dll");
    ASSERT_NE(module, nullptr);
    auto newInstance = QaProc<QaNewInstanceFn>(module, "RVPNewInstance");
    auto deleteInstance = QaProc<QaDeleteInstanceFn>(module, "RVPDeleteInstance");
    auto init = QaProc<QaInitFn>(module, "RVPInitCCInterface");
    ASSERT_TRUE(newInstance && deleteInstance && init);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "QaBarePane";
    RegisterClassA(&wc);
    HWND pane = CreateWindowExA(0, "QaBarePane", "pane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 360, 400, nullptr,
                                nullptr, nullptr, nullptr);
    CRVPPlayerMgr* instance = newInstance(pane, 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(GetWindow(pane, GW_CHILD), nullptr);  // no dialog to show
    TranscriptHost host;
    FakeSink sink;
    IRVPCCDataSink* data = nullptr;
    IRVPCCPlayCtrl* play = nullptr;
    ASSERT_EQ(init(kSession, instance, &sink, &host, &data, &play), 0);
    ASSERT_TRUE(data && play);
    const std::vector<BYTE> question = QaBytes().Question(1, "kept without resources", "ann").Message(8);
    const std::vector<BYTE> msg = RawMsg(1000, std::string(question.begin(), question.end()));
    data->OnDataIndication(kSession, RVP_DATA_LOADED_LAST, RVP_KIND_RAW, static_cast<DWORD>(msg.size()), msg.data());
    // The record arrives through the message loop, so the command is tried again until it returns
    // 1. Until then it returns 0 because no record is kept; the first success also fills
    // host.text.
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return play->HandleEditCmd(15, 0, 0, 0) == 1; },
                                              std::chrono::seconds(20)));
    EXPECT_NE(host.text.find("&lt;/font&gt;kept without resources\r\n"), std::string::npos) << host.text;
    // The same order as in the fixture: instance, pane, library.
    deleteInstance(instance);
    DestroyWindow(pane);
    FreeLibrary(module);
}

// Without the player's resources beside it, a host still loads the questions plug-in, which
// keeps the recorded questions and gives their transcript; the chat and poll plug-ins refuse
// to be loaded.
TEST(QaWithoutResources, OnlyTheQuestionsPlugInLoadsAndItsTranscriptWorks) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/qa_bare_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::filesystem::path bare = folder;
    // The program is copied and not started from its own folder, because there the resources would
    // be found beside it. Only the listed libraries go along with it.
    std::filesystem::copy_file(self, bare / self.filename());
    for (const char* name : {"askreplay.so", "msgreplay.so", "votereplay.so", "mborvui6.so"})
        std::filesystem::copy_file(self.parent_path() / name, bare / name);
    ASSERT_FALSE(std::filesystem::exists(bare / "rvpres.so"));
    const std::string out = (bare / "out.txt").string();
    // Setting the variables in front of the program and redirecting its output need a shell, which
    // std::system provides. The output is kept so that a failure can show what the child printed.
    const std::string command = std::string(kNoResourcesChild) + "=1 TZ=UTC " + (bare / self.filename()).string() +
                                " --gtest_filter=QaWithoutResourcesChild.Act > " + out + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << output;
    // An exit code of 0 is not enough: it also comes when the child test was skipped or the filter
    // matched nothing. One passed test and no "SKIPPED" in the output show that it really ran.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
    std::filesystem::remove_all(bare);
}

// The questions container is the player's template 1800, whose owner-drawn list box, control
// 1801, the list takes over.
TEST_F(QaPlugIn, TheListIsTheListBoxOfTheQuestionsTemplate) {
    HWND dialog = instance_->Container()->Dialog();
    ASSERT_TRUE(IsWindow(dialog));
    EXPECT_EQ(GetParent(dialog), pane_);
    HWND box = GetDlgItem(dialog, 1801);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box, List());
    char name[32] = {};
    GetClassNameA(box, name, sizeof name);
    EXPECT_STREQ(name, "LISTBOX");
    const DWORD style = static_cast<DWORD>(GetWindowLongA(box, GWL_STYLE));
    // Only the bits listed here are compared, so the list box may have further styles.
    // LBS_OWNERDRAWVARIABLE gives each entry its own height, and LBS_MULTIPLESEL is what Select
    // All and the restored selection depend on.
    const DWORD expected = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_MULTIPLESEL |
                           LBS_OWNERDRAWVARIABLE | LBS_NOINTEGRALHEIGHT;
    EXPECT_EQ(style & expected, expected);
    // The only control of the template.
    EXPECT_EQ(GetWindow(box, GW_HWNDNEXT), nullptr);
    // The first child of the dialog is the list box, and it has no next sibling, so it is the only
    // one.
    EXPECT_EQ(GetWindow(dialog, GW_CHILD), box);
}

int g_qaPaneDestroys = 0;
// Counts the WM_DESTROY messages that reach the pane's own procedure, below whatever the plug-in
// has put on top of it.
LRESULT CALLBACK QaCountingPane(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY)
        ++g_qaPaneDestroys;
    return DefWindowProcA(window, message, wParam, lParam);
}

// The questions container's hold on the pane passes every message on: the pane's own
// procedure sees its destruction, and the container's dialog goes with the pane.
TEST_F(QaPlugIn, ThePanesOwnProcedureSeesItsDestruction) {
    auto newInstance = QaProc<QaNewInstanceFn>(module_, "RVPNewInstance");
    ASSERT_NE(newInstance, nullptr);
    // The fixture's instance is replaced by one on a pane of this test's own. instance_ is cleared
    // in between, so that TearDown does not delete the old one a second time if the next step
    // fails.
    deleteInstance_(instance_);
    instance_ = nullptr;
    WNDCLASSA wc{};
    wc.lpfnWndProc = &QaCountingPane;
    wc.lpszClassName = "QaCountingPane";
    RegisterClassA(&wc);
    HWND pane = CreateWindowExA(0, "QaCountingPane", "pane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 360, 400, nullptr,
                                nullptr, nullptr, nullptr);
    instance_ = newInstance(pane, 0);
    ASSERT_NE(instance_, nullptr);
    HWND dialog = instance_->Container()->Dialog();
    ASSERT_TRUE(IsWindow(dialog));
    ASSERT_EQ(GetParent(dialog), pane);
    pd::user::pumpMessages();
    // Reset right before the pane is destroyed, so only this window counts. The result must be
    // exactly 1: the plug-in passes the message on, and does so once.
    g_qaPaneDestroys = 0;
    DestroyWindow(pane);
    pd::user::pumpMessages();
    EXPECT_EQ(g_qaPaneDestroys, 1);
    EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace
