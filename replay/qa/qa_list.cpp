/*
 * Stores recorded questions, answers and events, and replays them into a list of shown entries as
 * the play time moves. HandleCmd calls UpdateWnd, which turns the time into a record position, and
 * DispatchRecord applies records from m_next up to it. Changes to the entries go through
 * InsertEntryInOrder, RemoveEntry and ClearEntries, which keep the sets of shown ids in step and
 * tell the display through hooks. GetRecordPosition relies on records being added in time order.
 * ExportTranscript works from the records alone, whatever is shown, while QaTimeLabel and
 * QaWrapText serve the drawing.
 */
#include "qa_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <new>

#include "res_text.h"
#include "text_convert.h"

int CQaListModel::AddItem(CRVPItem* item) {
    // The method owns the item from here on: a refused one is deleted on return, an accepted one
    // passes to m_records.
    std::unique_ptr<CRVPItem> owned(item);
    auto* record = dynamic_cast<QaRecord*>(item);
    if (!record)
        return 0;
    // A question whose id is kept already goes, whatever its command: the first record stays.
    if (record->GetItemType() == 81 && !m_keptQuestions.insert(static_cast<QaQuestionRecord*>(record)->m_id).second)
        return 0;
    owned.release();
    m_records.emplace_back(record);
    return 1;
}

// Finds the last record due at t, or -1 for none, where the first record less than 500 ms away on
// either side counts as due. With stamps 1000, 3000 and 9000, t = 2600 gives 1 ahead of time, and
// t = 5000 gives 1 because 9000 is the first later one. Adding 500 to both sides avoids an
// unsigned subtraction that could wrap below zero.
int CQaListModel::GetRecordPosition(DWORD t) const {
    if (m_playTime == -1 || m_records.empty() || t == 0)
        return -1;
    int position = -1;
    for (size_t i = 0; i < m_records.size(); ++i) {
        const DWORD s = m_records[i]->m_timeStamp;
        if (s < t + 500 && s + 500 > t) {
            position = static_cast<int>(i);
            break;
        }
        if (s > t) {
            position = static_cast<int>(i) - 1;
            break;
        }
    }
    // Covers a time well past the end, where the loop finds nothing.
    if (m_records.back()->m_timeStamp <= t)
        position = static_cast<int>(m_records.size()) - 1;
    return position;
}

void CQaListModel::ApplyUpTo(int position) {
    while (position >= 0 && m_next <= static_cast<size_t>(position) && m_next < m_records.size())
        DispatchRecord(*m_records[m_next++]);
}

int CQaListModel::UpdateWnd(int flag) {
    const DWORD t = static_cast<DWORD>(m_playTime);
    const int position = GetRecordPosition(t);
    if (flag == 0 || m_playTime == -1) {
        SetRedraw(false);
        if (position == -1)
            ClearEntries(true);
        SetRedraw(true);
        return 0;
    }
    // Command 1 applies at most one record a call and returns 1 if it did, so a backlog takes
    // repeated calls.
    if (m_cmdType == 1) {
        if (position == -1 || m_next > static_cast<size_t>(position) || m_next >= m_records.size())
            return 0;
        DispatchRecord(*m_records[m_next++]);
        return 1;
    }
    SetRedraw(false);
    int result = 1;
    if (position == -1) {
        ClearEntries(true);
    } else if (m_cmdType == 5) {
        if (m_next > static_cast<size_t>(position)) {
            // Back in time: what lies 500 ms or more ahead goes, to come back as play reaches it.
            for (size_t i = m_entries.size(); i-- > 0;)
                if (m_entries[i]->stamp >= t + 500)
                    RemoveEntry(i);
            // The record at this position will be dispatched again; a question or answer still
            // listed is not doubled, because DispatchRecord asks Shown first.
            m_next = static_cast<size_t>(position);
        } else {
            ApplyUpTo(position);
            result = 0;
        }
    }
    SetRedraw(true);
    return result;
}

int CQaListModel::HandleCmd() {
    if (m_cmdType == 1 && m_playTime == 0 && !m_entries.empty()) {
        ClearEntries(true);
        return 0;
    }
    if (m_cmdType == 6)
        ClearEntries(true);
    if (m_cmdType >= 1 && m_cmdType <= 5) {
        UpdateWnd(1);
        // After a step back the first call has only removed entries and reset m_next. With
        // position 4 and m_next 9, it sets m_next to 4, and this second call applies record 4.
        if (m_cmdType == 5)
            UpdateWnd(1);
    }
    return 1;
}

bool CQaListModel::Shown(char kind, DWORD id) const {
    return kind == 'Q' ? m_shownQuestions.count(id) != 0 : m_shownAnswers.count(id) != 0;
}

int CQaListModel::FindEntry(char kind, DWORD id) const {
    if ((kind == 'Q' || kind == 'A') && !Shown(kind, id))
        return -1;
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i]->kind == kind && m_entries[i]->id == id)
            return static_cast<int>(i);
    return -1;
}

void CQaListModel::DispatchRecord(const QaRecord& record) {
    // The types 69, 81 and 65 are the character codes of E, Q and A, the kinds given to the
    // entries.
    const int type = record.GetItemType();
    if (type == 69) {
        const auto& e = static_cast<const QaEventRecord&>(record);
        auto entry = std::make_unique<QaListEntry>();
        entry->kind = 'E';
        entry->id = e.m_id;
        entry->name = "Event";
        entry->text = e.m_answer;
        entry->stamp = e.m_timeStamp;
        entry->absTime = e.m_absTime;
        InsertEntryInOrder(std::move(entry));
        return;
    }
    if (type == 81) {
        const auto& q = static_cast<const QaQuestionRecord&>(record);
        if (q.m_command == 8 && !Shown('Q', q.m_id)) {
            auto entry = std::make_unique<QaListEntry>();
            entry->kind = 'Q';
            entry->id = entry->questionId = q.m_id;
            entry->name = q.m_name;
            entry->text = q.m_question;
            entry->absTime = q.m_absTime;
            entry->stamp = q.m_timeStamp;
            InsertEntryInOrder(std::move(entry));
            return;
        }
        const int at = q.m_command == 9 || q.m_command == 10 ? FindEntry('Q', q.m_id) : -1;
        if (q.m_command == 9 && at >= 0) {
            QaListEntry& entry = *m_entries[static_cast<size_t>(at)];
            entry.name = q.m_name;
            entry.text = q.m_question;
            entry.absTime = q.m_absTime;
            // The entry keeps its place although its stamp changes, so stamp order is no longer
            // certain and InsertEntryInOrder must search from the front until the list is cleared.
            if (entry.stamp != q.m_timeStamp)
                m_questionsSorted = false;
            entry.stamp = q.m_timeStamp;
            OnRefilled(static_cast<size_t>(at));
        } else if (q.m_command == 10 && at >= 0) {
            RemoveEntry(static_cast<size_t>(at));
        }
        return;
    }
    if (type == 65) {
        const auto& a = static_cast<const QaAnswerRecord&>(record);
        // An answer whose question is not shown is dropped, not held back for later.
        if (a.m_command == 11 && !Shown('A', a.m_id) && Shown('Q', a.m_questionId)) {
            auto entry = std::make_unique<QaListEntry>();
            entry->kind = 'A';
            entry->id = a.m_id;
            entry->questionId = a.m_questionId;
            entry->name = a.m_name;
            entry->text = a.m_answer;
            entry->absTime = a.m_absTime;
            entry->stamp = a.m_timeStamp;
            InsertEntryInOrder(std::move(entry));
            return;
        }
        const int at = a.m_command == 12 || a.m_command == 13 ? FindEntry('A', a.m_id) : -1;
        if (a.m_command == 12 && at >= 0) {
            QaListEntry& entry = *m_entries[static_cast<size_t>(at)];
            entry.name = a.m_name;
            entry.text = a.m_answer;
            entry.absTime = a.m_absTime;
            entry.stamp = a.m_timeStamp;
            OnRefilled(static_cast<size_t>(at));
        } else if (a.m_command == 13 && at >= 0) {
            RemoveEntry(static_cast<size_t>(at));
        }
    }
}

int CQaListModel::InsertEntryInOrder(std::unique_ptr<QaListEntry> entry) {
    const size_t n = m_entries.size();
    size_t at = n;
    if (entry->kind == 'Q' && !m_questionsSorted) {
        for (size_t i = 0; i < n; ++i)
            if (m_entries[i]->kind == 'Q' && m_entries[i]->stamp > entry->stamp) {
                at = i;
                break;
            }
    } else if (entry->kind == 'Q') {
        // Questions stand in stamp order, so the first later one is found from the end.
        for (size_t i = n; i-- > 0;) {
            if (m_entries[i]->kind != 'Q')
                continue;
            if (m_entries[i]->stamp <= entry->stamp)
                break;
            at = i;
        }
    } else if (entry->kind == 'A') {
        const int q = FindEntry('Q', entry->questionId);
        if (q >= 0) {
            at = static_cast<size_t>(q) + 1;
            while (at < n && m_entries[at]->kind == 'A' && m_entries[at]->stamp < entry->stamp)
                ++at;
        }
    } else {
        for (size_t i = 0; i < n; ++i)
            if (m_entries[i]->stamp >= entry->stamp) {
                at = i;
                break;
            }
    }
    // Asked before the insertion changes the list. The id sets are also filled first, because
    // moving the entry leaves the pointer null.
    const bool followEnd = ScrolledToEnd();
    if (entry->kind == 'Q')
        m_shownQuestions.insert(entry->id);
    else if (entry->kind == 'A')
        m_shownAnswers.insert(entry->id);
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    OnInserted(at, followEnd);
    return static_cast<int>(at);
}

void CQaListModel::RemoveEntry(size_t index) {
    if (index >= m_entries.size())
        return;
    // The reference dies with the erase below, so kind and id are used before it.
    const QaListEntry& entry = *m_entries[index];
    if (entry.kind == 'Q')
        m_shownQuestions.erase(entry.id);
    else if (entry.kind == 'A')
        m_shownAnswers.erase(entry.id);
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    OnRemoved(index);
}

void CQaListModel::ClearEntries(bool emptyControl) {
    m_entries.clear();
    m_shownQuestions.clear();
    m_shownAnswers.clear();
    m_questionsSorted = true;
    m_next = 0;
    OnCleared(emptyControl);
}

namespace {

std::string QaUtf8(const std::string& ansi) {
    // Three bytes are reserved for each input byte, plus three: 10 bytes get 33. The zero fill
    // gives strlen an end to find, and the result is cut there.
    std::string out(3 * ansi.size() + 3, '\0');
    RVPAnsiToUtf8(ansi.c_str(), out.data(), static_cast<DWORD>(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string QaEscaped(const std::string& text) {
    ORVString s(text.c_str(), static_cast<DWORD>(text.size()));
    // Markup is escaped first, so that whatever the line-break step puts in is not escaped in
    // turn.
    RVPEscapeMarkup(s);
    RVPEscapeLineBreaks(s);
    return s.Std();
}

}  // namespace

// Returns 0 with an empty text when there are no records, otherwise 1. Answers are written inside
// their question, so one whose question is not among the records does not appear.
int CQaListModel::ExportTranscript(std::string& out, DWORD scopeStart, DWORD) const {
    out.clear();
    if (m_records.empty())
        return 0;
    const RVPTexts texts;
    std::string am = texts.Get(2001, 30);
    std::string pm = texts.Get(2002, 30);
    if (am.empty())
        am = "AM";
    if (pm.empty())
        pm = "PM";
    const std::string failed = texts.Get(2000, 120);
    const auto stamp = [&](const QaRecord& r) {
        // Whole seconds from scopeStart: a stamp of 12500 with a start of 2000 gives 10.
        return "\"" + std::to_string(static_cast<DWORD>(r.m_timeStamp - scopeStart) / 1000) + "\"";
    };
    const auto clock = [&](const QaRecord& r) { return RVPClockText(r.m_absTime, am, pm, failed); };
    const std::string nameStart = "&lt;font color=\"#3333FF\"&gt;&lt;b&gt;";
    const std::string nameEnd = "&lt;/b&gt;&lt;/font&gt;";
    const std::string answerLabel = "&lt;font color=\"#0065CE\"&gt;&lt;b&gt;A: &lt;/b&gt;&lt;/font&gt;";
    const std::string questionLabel = "&lt;font color=\"#FF0000\"&gt;&lt;b&gt;Q: &lt;/b&gt;&lt;/font&gt;";
    out += QaUtf8("<module name=\"qa\">\n");
    for (const auto& base : m_records) {
        if (base->GetItemType() != 81)
            continue;
        // Withdrawals and type-22 records carry no question.
        const auto& q = static_cast<const QaQuestionRecord&>(*base);
        if (!q.m_hasText)
            continue;
        out += QaUtf8("<question ");
        out += QaUtf8("timestamp=" + stamp(q) + ">");
        out += QaUtf8(nameStart + QaEscaped(q.m_name) + nameEnd);
        out += QaUtf8("-(" + clock(q) + ")&lt;br&gt;");
        out += QaUtf8(questionLabel + QaEscaped(q.m_question) + "\r\n");
        // Each answer as given and as changed since. An answer the recording carries twice (in
        // its own message and again in a batch) is one answer, with its first text, as the list
        // shows it; a change that repeats the text last written adds nothing.
        std::map<DWORD, std::string> written;
        for (const auto& other : m_records) {
            if (other->GetItemType() != 65 || (other->m_command != 11 && other->m_command != 12))
                continue;
            const auto& a = static_cast<const QaAnswerRecord&>(*other);
            if (a.m_questionId != q.m_id || a.m_answer.empty())
                continue;
            const auto last = written.find(a.m_id);
            // If one answer is given twice as "Yes" and then changed twice to "No", the transcript
            // gets "Yes" once and "No" once.
            if (last != written.end() && (a.m_command == 11 || last->second == a.m_answer))
                continue;
            written[a.m_id] = a.m_answer;
            out += QaUtf8("<answer ");
            out += QaUtf8("timestamp=" + stamp(a) + ">");
            out += QaUtf8(answerLabel + "(" + QaEscaped(a.m_name) + "-" + clock(a) + ") ");
            out += QaUtf8(QaEscaped(a.m_answer) + "\r\n");
            out += QaUtf8("</answer>\n");
        }
        out += QaUtf8("</question>\n");
    }
    out += QaUtf8("</module>\n");
    return 1;
}

// Uses local time on a twelve-hour clock: 14:05:09 becomes 02:05:09 with the pm text, and hour 0
// becomes 12 with the am text. A time that cannot be converted gives "Unknown", without brackets
// even for a question.
std::string QaTimeLabel(DWORD absTime, bool question, const std::string& am, const std::string& pm) {
    const time_t t = static_cast<time_t>(absTime);
    struct tm local {};
    if (!localtime_r(&t, &local))
        return "Unknown";
    int hour = local.tm_hour;
    const std::string* mark = &am;
    if (hour > 12) {
        hour -= 12;
        mark = &pm;
    } else if (hour == 0) {
        hour = 12;
    }
    char clock[16];
    std::snprintf(clock, sizeof(clock), "%02d:%02d:%02d", hour, local.tm_min, local.tm_sec);
    const std::string label = std::string(clock, 8) + " " + *mark;
    return question ? "(" + label + ")" : label;
}

namespace {

constexpr size_t kQaMaxLines = 500;
constexpr int kQaMaxHeight = 3315;

SIZE QaExtent(HDC dc, const std::string& text, size_t from, size_t to) {
    SIZE size{};
    std::string piece = text.substr(from, to - from);
    for (size_t i = piece.find('\t'); i != std::string::npos; i = piece.find('\t', i))
        piece.replace(i, 1, "    ");
    GetTextExtentPoint32A(dc, piece.c_str(), static_cast<int>(piece.size()), &size);
    // An empty piece has no extent, so the font's height stands in and blank lines keep their
    // space.
    if (piece.empty()) {
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        size.cy = tm.tmHeight;
    }
    return size;
}

}  // namespace

// Breaks text into byte ranges, end excluded, measured with the font selected in dc, which must
// also be the font used for drawing. When a limit is reached, the lines made so far are returned
// and the rest is dropped.
std::vector<QaLine> QaWrapText(HDC dc, const std::string& text, int width) {
    std::vector<QaLine> lines;
    const size_t n = text.size();
    int total = 0;
    size_t start = 0, i = 0;
    int x = 0, h = 0;
    const int emptyHeight = QaExtent(dc, text, 0, 0).cy;
    // Closes the line [start, end); false when the table or the height is full.
    const auto close = [&](size_t end) {
        const int height = h > 0 ? h : emptyHeight;
        // The total stays below the limit: with lines of 13 pixels, the 255th would reach 3315 and
        // is refused.
        if (lines.size() >= kQaMaxLines || total + height >= kQaMaxHeight)
            return false;
        lines.push_back({static_cast<int>(start), static_cast<int>(end), height});
        total += height;
        x = 0;
        h = 0;
        return true;
    };
    while (i < n) {
        // Both bytes are skipped, so "ab\r\ncd" gives the ranges 0 to 2 and 4 to 6. A lone CR or
        // LF is treated as part of a word.
        if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') {
            if (!close(i))
                return lines;
            i += 2;
            start = i;
            continue;
        }
        size_t j = i + 1;
        if (text[i] != ' ')
            while (j < n && text[j] != ' ' && !(text[j] == '\r' && j + 1 < n && text[j + 1] == '\n'))
                ++j;
        const SIZE word = QaExtent(dc, text, i, j);
        if (x + word.cx <= width) {
            x += word.cx;
            h = std::max(h, static_cast<int>(word.cy));
            i = j;
            continue;
        }
        if (x > 0) {
            if (!close(i))
                return lines;
            start = i;
            continue;
        }
        // A word wider than a line is cut after its last character that fits.
        size_t k = i;
        while (k < j) {
            // A byte of 0x80 or above is taken together with the next one, so that a double-byte
            // character is not split.
            const size_t step = (static_cast<unsigned char>(text[k]) >= 0x80 && k + 1 < j) ? 2 : 1;
            if (QaExtent(dc, text, i, k + step).cx > width)
                break;
            k += step;
        }
        // Not even one character fits; without this return the loop would never advance. Lines
        // already made are discarded too.
        if (k == i)
            return {};
        h = std::max(h, static_cast<int>(QaExtent(dc, text, i, k).cy));
        if (!close(k))
            return lines;
        start = i = k;
    }
    // Empty text still gives one line, but a line break at the very end adds no blank line after
    // it.
    if (start < n || lines.empty())
        close(n);
    return lines;
}
