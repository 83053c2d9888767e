/*
 * Turns recorded poll messages into display items with finished texts. PollParseMessage reads the
 * command: command 1 only notes a questionnaire's id and time, and a later command 32 delivers its
 * questions, which PollReadQuestionnaire reads field by field. PollHandOver makes the items, has
 * FormatPollItem compose their texts and passes them to the control, which then owns them.
 * PollReaderState carries the announced id, its stamp and the question number from one message to
 * the next, so messages must come in recorded order.
 */
#include "poll_items.h"

#include <algorithm>
#include <memory>
#include <new>

#include "be_reader.h"
#include "res_text.h"

std::string AnswerLetters(int index) {
    if (index < 0)
        return "<";
    std::string out;
    // Letters count from 1 without a zero digit, hence the decrement in each round. Index 26
    // becomes 27: the first round gives a and leaves 1, the second gives a again, so the result is
    // aa. The wide type keeps the largest int from overflowing on the + 1.
    long long n = static_cast<long long>(index) + 1;
    while (n > 0) {
        --n;
        out.insert(out.begin(), static_cast<char>('a' + n % 26));
        n /= 26;
    }
    return out;
}

DWORD PollPercentage(DWORD count, DWORD total, bool checkAllOnes) {
    if (total == 0 || (checkAllOnes && count == static_cast<DWORD>(-1)))
        return 0;
    // Wide enough that no count or total wraps.
    const unsigned long long t = total;
    // Adding half the divisor before dividing rounds half up: 1 of 8 gives (8 + 200) / 16 = 13,
    // and 1 of 3 gives 203 / 6 = 33.
    return static_cast<DWORD>((t + 200ull * count) / (2ull * t));
}

PollTexts::PollTexts() {
    const RVPTexts texts;
    header1 = texts.Get(3001);
    header2 = texts.Get(3002);
    asked1 = texts.Get(3003);
    asked2 = texts.Get(3004);
    correct = texts.Get(3005);
    number = texts.Get(3006, 8);
    stats = texts.Get(3008, 60);
    failed = texts.Get(2000, 120);
    am = texts.Get(2001, 30, "");
    pm = texts.Get(2002, 30, "");
    if (am.empty())
        am = "AM";
    if (pm.empty())
        pm = "PM";
}

namespace {

std::string PollClock(DWORD startTime, DWORD stamp, const PollTexts& texts) {
    // A stamp of all ones stands for an unknown time.
    if (stamp == static_cast<DWORD>(-1))
        return texts.failed;
    return RVPClockText(static_cast<long long>(startTime) + stamp / 1000, texts.am, texts.pm, texts.failed);
}

}  // namespace

// Reads the raw text and writes the composed one back, so it must run once per item; a second run
// would add the letter or number again.
void FormatPollItem(CPollItem& item, DWORD startTime, const PollTexts& texts) {
    const std::string text = item.Text();
    std::string out = text;
    switch (item.m_kind) {
    case CPollItem::kHeader:
        out = texts.header1 + PollClock(startTime, item.m_timeStamp, texts) + texts.header2;
        break;
    case CPollItem::kQuestion:
        out = RVPFormat(texts.number, {static_cast<long long>(item.m_number) + 1}) + text;
        item.m_second = texts.asked1 + PollClock(startTime, item.m_timeStamp, texts) + texts.asked2;
        break;
    case CPollItem::kAnswer:
        if (item.m_questionType != 3 && item.m_questionType != 13)
            out = AnswerLetters(item.m_number) + "." + text;
        item.m_second = RVPFormat(texts.stats, {static_cast<long long>(item.m_count), static_cast<long long>(item.m_total),
                                                static_cast<long long>(PollPercentage(item.m_count, item.m_total))});
        break;
    case CPollItem::kNoAnswer:
        // Passing false has a count of all ones calculated like other counts rather than shown as
        // 0 percent.
        item.m_second = RVPFormat(texts.stats, {static_cast<long long>(item.m_count), static_cast<long long>(item.m_total),
                                                static_cast<long long>(PollPercentage(item.m_count, item.m_total, false))});
        break;
    case CPollItem::kCorrect:
        out = texts.correct + text;
        break;
    default:
        return;
    }
    item.m_text.SetText(ORVString(out.c_str(), static_cast<DWORD>(out.size())));
}

namespace {

struct PollAnswerSet {
    std::vector<DWORD> indexes;
    std::string text;
    DWORD type = 0;

    bool Empty() const { return (type == 3 || type == 13) ? text.empty() : indexes.empty(); }
    std::string Text() const {
        if (type == 3 || type == 13)
            return text;
        if (type != 1 && type != 2)
            return {};
        std::string out;
        for (size_t i = 0; i < indexes.size(); ++i) {
            if (i)
                out += ',';
            // Clearing the top bit keeps the index from turning negative, which would print as a
            // less-than sign.
            out += AnswerLetters(static_cast<int>(indexes[i] & 0x7FFFFFFF));
        }
        return out;
    }
};

class PollHandOver {
public:
    PollHandOver(IRVPUICtrl& ui, DWORD startTime, const PollTexts& texts) : m_ui(ui), m_start(startTime), m_texts(texts) {}
    std::unique_ptr<CPollItem> Make(DWORD kind, DWORD stamp, const std::string& text) {
        std::unique_ptr<CPollItem> item(new (std::nothrow) CPollItem);
        if (!item)
            return nullptr;
        item->m_kind = kind;
        item->m_event = 0;
        item->m_timeStamp = stamp;
        item->m_text.SetText(ORVString(text.c_str(), static_cast<DWORD>(text.size())));
        return item;
    }
    void Give(std::unique_ptr<CPollItem> item) {
        if (!item)
            return;
        FormatPollItem(*item, m_start, m_texts);
        m_ui.AddItem(item.release());
        ++m_count;
    }
    int Count() const { return m_count; }

private:
    IRVPUICtrl& m_ui;
    DWORD m_start;
    const PollTexts& m_texts;
    int m_count = 0;
};

void PollReadQuestionnaire(RVPBigEndianReader& r, PollReaderState& state, DWORD stamp, PollHandOver& out) {
    out.Give(out.Make(CPollItem::kHeader, state.questionnaireStamp, ""));
    r.U32();
    const DWORD total = r.U32();
    r.U32();
    const DWORD questions = r.U32();
    PollAnswerSet set;
    // The Ok test ends the loop when the data runs out, whatever the question count says.
    for (DWORD q = 0; q < questions && r.Ok(); ++q) {
        r.U32();
        const DWORD type = r.U32();
        const std::string question = r.Bytes(r.U32());
        const DWORD answers = r.U32();
        if (!r.Ok())
            return;
        auto item = out.Make(CPollItem::kQuestion, stamp, question);
        if (item) {
            item->m_questionType = type;
            // The counter starts at -1 and runs on across questionnaires, so the first question is
            // 0 here and is shown as 1.
            item->m_number = ++state.questionCounter;
        }
        out.Give(std::move(item));
        set = PollAnswerSet();
        set.type = type;
        for (DWORD j = 0; j < answers; ++j) {
            const DWORD index = r.U32();
            const DWORD correct = r.U32();
            const DWORD count = r.U32();
            const std::string text = r.Bytes(r.U32());
            if (!r.Ok())
                return;  // the rest of the message is dropped
            if (type == 3 || type == 13) {
                // For these types the first answer's text, when flagged correct, is kept even if
                // the length test below drops its line.
                if (j == 0 && correct)
                    set.text = text;
                if (text.size() < 2)
                    continue;
            }
            if (correct)
                set.indexes.push_back(index);
            // The last entry stands for those who gave no answer, and gets no line when its count
            // is 0.
            const bool last = j + 1 == answers;
            if (last && count == 0)
                continue;
            auto answer = out.Make(last ? CPollItem::kNoAnswer : CPollItem::kAnswer, stamp, text);
            if (answer) {
                answer->m_number = static_cast<int>(index);
                answer->m_questionType = type;
                answer->m_total = total;
                answer->m_count = count;
            }
            out.Give(std::move(answer));
        }
        if (!set.Empty()) {
            auto item = out.Make(CPollItem::kCorrect, stamp, set.Text());
            if (item)
                item->m_questionType = type;
            out.Give(std::move(item));
        }
    }
}

}  // namespace

int PollParseMessage(IRVPUICtrl& ui, PollReaderState& state, const BYTE* data, DWORD length, DWORD stamp,
                     DWORD startTime, const PollTexts& texts) {
    RVPBigEndianReader r(data, length);
    PollHandOver out(ui, startTime, texts);
    const DWORD command = r.U32();
    if (!r.Ok())
        return 0;
    if (command == 1) {
        const DWORD id = r.U32();
        if (r.Ok()) {
            state.currentId = id;
            state.questionnaireStamp = stamp;
        }
    } else if (command == 32 && r.U32() == 101 && r.Ok()) {
        r.U32();
        const DWORD id = r.U32();
        if (!r.Ok())
            return 0;
        // An id that was not announced leaves the header without a known time.
        if (id != state.currentId)
            state.questionnaireStamp = static_cast<DWORD>(-1);
        PollReadQuestionnaire(r, state, stamp, out);
        // The announcement is used up, even when the message was cut short: the next questionnaire
        // needs its own command 1 to get a time.
        state.currentId = static_cast<DWORD>(-1);
        state.questionnaireStamp = 0;
    }
    return out.Count();
}
