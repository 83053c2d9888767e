/*
 * Decodes one recorded message into question and answer records and hands them to the list. A
 * 14-byte header is checked first, then a second reader confined to the body fills the records
 * through QaReadQuestion and QaReadAnswer. QaHandOver stamps a record with its command and times
 * and gives up its ownership. A record is handed over only when it was read whole, so a batch that
 * breaks off keeps its earlier part.
 */
#include "qa_records.h"

#include <new>

#include "be_reader.h"

// A field added to the class has to be added here too, or the question repeated before a batch
// answer loses it. The stamps copied here are overwritten by QaHandOver::Give.
std::unique_ptr<QaQuestionRecord> QaQuestionRecord::Copy() const {
    auto copy = std::make_unique<QaQuestionRecord>();
    copy->m_id = m_id;
    copy->m_kept3 = m_kept3;
    copy->m_time = m_time;
    copy->m_flags = m_flags;
    copy->m_kept7 = m_kept7;
    copy->m_kept8 = m_kept8;
    copy->m_question = m_question;
    copy->m_name = m_name;
    copy->m_third = m_third;
    copy->m_hasText = m_hasText;
    copy->m_timeStamp = m_timeStamp;
    copy->m_event = m_event;
    copy->m_absTime = m_absTime;
    copy->m_command = m_command;
    return copy;
}

std::unique_ptr<QaAnswerRecord> QaAnswerRecord::Copy() const {
    auto copy = std::make_unique<QaAnswerRecord>();
    copy->m_id = m_id;
    copy->m_questionId = m_questionId;
    copy->m_kept3 = m_kept3;
    copy->m_time = m_time;
    copy->m_flags = m_flags;
    copy->m_kept7 = m_kept7;
    copy->m_answer = m_answer;
    copy->m_name = m_name;
    copy->m_timeStamp = m_timeStamp;
    copy->m_event = m_event;
    copy->m_absTime = m_absTime;
    copy->m_command = m_command;
    return copy;
}

namespace {

constexpr int kQaBatchQuestions = 99;

// The fixed part takes 46 bytes: eight 32-bit values, one 16-bit value and three lengths. The
// lengths stand together before the texts, so all three are read first; values read without being
// stored only move the reader on.
bool QaReadQuestion(RVPBigEndianReader& r, QaQuestionRecord& q) {
    q.m_id = r.U32();
    r.U32();
    q.m_kept3 = r.U32();
    q.m_time = r.U32();
    q.m_flags = r.U32();
    r.U32();
    q.m_kept7 = r.U32();
    q.m_kept8 = r.U32();
    r.U16();
    const DWORD textLength = r.U32();
    const DWORD nameLength = r.U32();
    const DWORD thirdLength = r.U32();
    q.m_question = r.Bytes(textLength);
    q.m_name = r.Bytes(nameLength);
    q.m_third = r.Bytes(thirdLength);
    q.m_hasText = true;
    return r.Ok();
}

// 32 bytes come before the texts, with m_kept7 standing between the two lengths.
bool QaReadAnswer(RVPBigEndianReader& r, QaAnswerRecord& a) {
    a.m_id = r.U32();
    a.m_questionId = r.U32();
    a.m_kept3 = r.U32();
    a.m_time = r.U32();
    a.m_flags = r.U32();
    const DWORD textLength = r.U32();
    a.m_kept7 = r.U32();
    const DWORD nameLength = r.U32();
    a.m_answer = r.Bytes(textLength);
    a.m_name = r.Bytes(nameLength);
    return r.Ok();
}

class QaHandOver {
public:
    QaHandOver(IRVPUICtrl& ui, DWORD stamp, DWORD startTime) : m_ui(ui), m_stamp(stamp), m_abs(stamp / 1000 + startTime) {}

    void Give(std::unique_ptr<QaRecord> record, DWORD command) {
        record->m_command = command;
        record->m_timeStamp = m_stamp;
        record->m_event = 0;
        record->m_absTime = m_abs;
        m_ui.AddItem(record.release());  // the control owns it, kept or deleted
        ++m_count;
    }
    int Count() const { return m_count; }

private:
    IRVPUICtrl& m_ui;
    DWORD m_stamp;
    DWORD m_abs;
    int m_count = 0;
};

}  // namespace

int QaParseMessage(IRVPUICtrl& ui, const BYTE* data, DWORD length, DWORD stamp, DWORD startTime) {
    RVPBigEndianReader header(data, length);
    const DWORD headerTime = header.U32();
    const WORD version = header.U16();
    const DWORD type = header.U32();
    const DWORD bodyLength = header.U32();
    if (!header.Ok() || version != 1 || bodyLength == 0 || bodyLength > header.Left())
        return 0;
    // The body starts at offset 14, and limiting the reader to bodyLength keeps bytes after the
    // body out of the records.
    RVPBigEndianReader r(data + (length - header.Left()), bodyLength);
    QaHandOver out(ui, stamp, startTime);
    switch (type) {
    case 8:
    case 9: {
        auto q = std::make_unique<QaQuestionRecord>();
        if (!QaReadQuestion(r, *q))
            break;
        // Type 8 takes the header's time in place of its own; type 9 keeps the record's.
        if (type == 8)
            q->m_time = headerTime;
        out.Give(std::move(q), type);
        break;
    }
    case 10: {
        auto q = std::make_unique<QaQuestionRecord>();
        q->m_id = r.U32();
        if (r.Ok())
            out.Give(std::move(q), 10);
        break;
    }
    case 11: {
        auto q = std::make_unique<QaQuestionRecord>();
        auto a = std::make_unique<QaAnswerRecord>();
        // A count and that many 4-byte values stand between question and answer: a count of 3
        // skips 12 bytes. Both records are read before either is given, so a cut answer holds back
        // its question too.
        if (!QaReadQuestion(r, *q) || !r.Skip(r.U32(), 4) || !QaReadAnswer(r, *a))
            break;
        out.Give(std::move(q), 8);
        out.Give(std::move(a), 11);
        break;
    }
    case 12: {
        auto a = std::make_unique<QaAnswerRecord>();
        if (QaReadAnswer(r, *a))
            out.Give(std::move(a), 12);
        break;
    }
    case 13: {
        auto a = std::make_unique<QaAnswerRecord>();
        a->m_id = r.U32();
        if (r.Ok())
            out.Give(std::move(a), 13);
        break;
    }
    case 22:
        r.U32();
        if (r.Ok())
            out.Give(std::make_unique<QaQuestionRecord>(), 22);
        break;
    case 26: {
        std::unique_ptr<QaQuestionRecord> last;
        int questions = 0;
        DWORD kind = r.U32();
        while (r.Ok()) {
            if (kind == 1) {
                auto q = std::make_unique<QaQuestionRecord>();
                if (!QaReadQuestion(r, *q) || !r.Skip(r.U32(), 4))
                    break;
                q->m_time = headerTime;
                // Copied before Give, which moves the question away; answers further on in the
                // batch need it.
                last = q->Copy();
                out.Give(std::move(q), 8);
                if (++questions >= kQaBatchQuestions)
                    break;
            } else if (kind == 2) {
                auto a = std::make_unique<QaAnswerRecord>();
                if (!QaReadAnswer(r, *a))
                    break;
                // A batch answer comes with the question before it, or with an empty question of
                // id 0 when none came yet. These copies do not count towards the 99.
                out.Give(last ? last->Copy() : std::make_unique<QaQuestionRecord>(), 8);
                out.Give(std::move(a), 11);
            } else {
                break;
            }
            kind = r.U32();
        }
        break;
    }
    default:
        break;
    }
    return out.Count();
}
