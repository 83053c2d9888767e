/*
 * Builds the sample recording in memory from fixed values, so repeated calls give the same bytes
 * and a stored copy can be compared with them. The data is nested: message bodies become timed
 * records, a session's records are joined into one item, and the items form the first block. Event
 * texts form the second block, and the third is a single byte. Lengths stand before the data they
 * count, so each inner part is finished and taken before its wrapper is written. Record headers
 * and blocks use the stream's default byte order, while question, answer and poll bodies use
 * network order.
 */
#include "sample_recording.h"

#include <string>
#include <tuple>
#include <tinyxml.h>

#include "orvbase/data_stream.h"
#include "orvbase/memory_stream.h"
#include "recording.h"

namespace {

// Milliseconds into play; the chat, question and poll records, at 2000 to 6000, lie between the
// two.
constexpr DWORD kSampleRecordStart = 1000;
constexpr DWORD kSampleRecordEnd = 9000;

// Writes values through the base library's data stream, in either byte order.
class SampleWriter {
public:
    explicit SampleWriter(bool network = false) : m_stream(&m_out) {
        if (network)
            m_stream.SetNetWorkByteOrderTo(ORV_NETWORK_BYTE_ORDER);
    }
    // The parameter type fixes the width written: 1, 2 or 4 bytes for U8, U16 and U32, whatever
    // the caller's literal is.
    SampleWriter& U8(BYTE v) { return m_stream << v, *this; }
    SampleWriter& U16(WORD v) { return m_stream << v, *this; }
    SampleWriter& U32(DWORD v) { return m_stream << v, *this; }
    // Adds neither length nor terminator, and byte order does not touch these bytes; the caller
    // writes whichever the format needs.
    SampleWriter& Bytes(const std::string& s) {
        m_stream.Write8(s.data(), static_cast<DWORD>(s.size()));
        return *this;
    }
    SampleWriter& Bytes(const std::vector<BYTE>& b) {
        m_stream.Write8(b.data(), static_cast<DWORD>(b.size()));
        return *this;
    }
    std::vector<BYTE> Take() const {
        const BYTE* p = static_cast<const BYTE*>(m_out.GetBuffer());
        return std::vector<BYTE>(p, p + m_out.GetLength());
    }

private:
    // Must stay declared before m_stream, which is constructed on its address.
    ORVMemoryOutputStream m_out;
    ORVDataStream m_stream;
};

// One record of a session's data: length, time, kind and the data.
void SampleRecord(SampleWriter& out, DWORD time, const std::vector<BYTE>& data) {
    // The length counts the data only, not the 10 header bytes: 5 bytes of data make a record of
    // 15.
    out.U32(static_cast<DWORD>(data.size())).U32(time).U16(0).Bytes(data);
}

std::vector<BYTE> SampleText(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// A chat element written by the XML library.
std::vector<BYTE> SampleChat(std::initializer_list<std::pair<const char*, const char*>> attributes) {
    // The library escapes characters such as & and < in the values, so callers pass them raw.
    TiXmlElement chat("chat");
    for (const auto& [name, value] : attributes)
        chat.SetAttribute(name, value);
    TiXmlPrinter printer;
    // Leaves out the indentation and line breaks the printer would otherwise add.
    printer.SetStreamPrinting();
    chat.Accept(&printer);
    return SampleText(printer.Str());
}

std::vector<BYTE> SampleConference(std::initializer_list<std::tuple<BYTE, DWORD, std::string>> steps) {
    SampleWriter out;
    for (const auto& [step, arg, text] : steps) {
        out.U8(step).U32(arg);
        // Only these two steps carry text, behind a one-byte length, so it must stay within 255
        // bytes. "Quarterly review" gives 1 + 4 + 1 + 16 = 22 bytes; a step without text takes 5.
        if (step == kRVPStepParams || step == kRVPStepUser)
            out.U8(static_cast<BYTE>(text.size())).Bytes(text);
    }
    return out.Take();
}

// Both lengths come before both strings: 46 fixed bytes, then text and name. A 16-byte text with a
// 10-byte name makes 72.
void SampleQuestion(SampleWriter& out, DWORD id, const std::string& text, const std::string& name) {
    out.U32(id).U32(0).U32(0).U32(kSampleStartTime).U32(0).U32(0).U32(0).U32(0).U16(0);
    out.U32(static_cast<DWORD>(text.size())).U32(static_cast<DWORD>(name.size())).U32(0).Bytes(text).Bytes(name);
}

// The second number is the id of the question answered. Unlike in a question, a zero stands
// between the text and name lengths.
void SampleAnswer(SampleWriter& out, DWORD id, DWORD question, const std::string& text, const std::string& name) {
    out.U32(id).U32(question).U32(0).U32(kSampleStartTime).U32(0).U32(static_cast<DWORD>(text.size())).U32(0);
    out.U32(static_cast<DWORD>(name.size())).Bytes(text).Bytes(name);
}

// The body is copied as it is, so it must already have been built by a network-order writer.
std::vector<BYTE> SampleQaMessage(DWORD type, const std::vector<BYTE>& body) {
    SampleWriter out(true);
    out.U32(kSampleStartTime).U16(1).U32(type).U32(static_cast<DWORD>(body.size())).Bytes(body);
    return out.Take();
}

void SamplePollText(SampleWriter& out, const std::string& text) {
    out.U32(static_cast<DWORD>(text.size())).Bytes(text);
}

// The length covers the session's joined records; 10 bytes precede them.
void SampleItem(SampleWriter& block, BYTE session, const std::vector<BYTE>& data) {
    block.U8(session).U32(0).U8(0).U32(static_cast<DWORD>(data.size())).Bytes(data);
}

}  // namespace

std::vector<BYTE> MakeSampleRecording() {
    // The conference: two users, the three sessions.
    SampleWriter conference;
    // The user steps pair ids with names; the later join steps carry the id alone.
    SampleRecord(conference, kSampleRecordStart,
                 SampleConference({{kRVPStepParams, 77, "Quarterly review"},
                                   {kRVPStepUser, 4096, "Ann <host>"},
                                   {kRVPStepUser, 8192, "Bob & \"Co\""},
                                   {kRVPStepUserJoined, 4096, ""},
                                   {kRVPStepUserJoined, 8192, ""},
                                   {kRVPStepSessionStarted, kSampleChatSession, ""},
                                   {kRVPStepSessionStarted, kSampleQaSession, ""},
                                   {kRVPStepSessionStarted, kSamplePollSession, ""},
                                   {kRVPStepVersion, 12, ""}}));
    // Ends the conference 3 seconds after the last message, so play time runs on past 6000.
    SampleRecord(conference, kSampleRecordEnd,
                 SampleConference({{kRVPStepUserLeft, 8192, ""},
                                   {kRVPStepUserLeft, 4096, ""},
                                   {kRVPStepSessionEnded, kSampleChatSession, ""},
                                   {kRVPStepSessionEnded, kSampleQaSession, ""},
                                   {kRVPStepSessionEnded, kSamplePollSession, ""}}));

    // Chat: an XML message with links, and the older binary form (names, then a message).
    SampleWriter chat;
    SampleRecord(chat, 2000,
                 SampleChat({{"mtype", "2"},
                             {"sendid", "4097"},
                             {"recid", "8193"},
                             {"message", "Slides: www.example.org/q?a=1&b=\"2\". Notes <soon> & more."}}));
    SampleWriter names;
    // Each name ends with its own zero byte, since Bytes adds none.
    names.U8(1).U32(0).Bytes(std::string("Ann", 3)).U8(0).U32(0).Bytes(std::string("Bob", 3)).U8(0);
    SampleRecord(chat, 2600, names.Take());
    SampleWriter message;
    message.U8(0).U32(0).Bytes(std::string("Thanks, see ftp.example.org later.")).U8(0);
    // Has the same time as the names record, so only its place in the stream puts it after them.
    SampleRecord(chat, 2600, message.Take());

    // Questions and answers: a question, an answer with its question, a batch.
    SampleWriter qa;
    SampleWriter q1(true);
    SampleQuestion(q1, 1, "When do we ship?", "Ann <host>");
    SampleRecord(qa, 3000, SampleQaMessage(8, q1.Take()));
    SampleWriter a1(true);
    // Repeats question 1 in full ahead of the answer, whose question field is 1.
    SampleQuestion(a1, 1, "When do we ship?", "Ann <host>");
    a1.U32(0);
    SampleAnswer(a1, 5, 1, "In May & June,\r\nif tests pass.", "Bob & \"Co\"");
    SampleRecord(qa, 4000, SampleQaMessage(11, a1.Take()));
    SampleWriter batch(true);
    batch.U32(1);
    SampleQuestion(batch, 2, "Is the <beta> open?", "Bob & \"Co\"");
    batch.U32(0).U32(2);
    // Refers to question 2, written just above in the same batch.
    SampleAnswer(batch, 6, 2, "Yes, from Monday.", "Ann <host>");
    batch.U32(0);
    SampleRecord(qa, 5000, SampleQaMessage(26, batch.Take()));

    // A questionnaire announced by its command 1: a choice and a text question.
    SampleWriter poll;
    SampleWriter current(true);
    // The 7 here recurs as the fourth number of the questionnaire, which follows at the same time.
    current.U32(1).U32(7);
    SampleRecord(poll, 6000, current.Take());
    SampleWriter questionnaire(true);
    // The closing 2 matches the two questions below; keep them in step when adding one.
    questionnaire.U32(32).U32(101).U32(0).U32(7).U32(0).U32(3).U32(0).U32(2);
    questionnaire.U32(0).U32(1);
    SamplePollText(questionnaire, "Which release?");
    // Matches the three choices that follow, numbered from 0; the text question has 2 in this
    // place.
    questionnaire.U32(3);
    questionnaire.U32(0).U32(0).U32(1);
    SamplePollText(questionnaire, "May");
    questionnaire.U32(1).U32(1).U32(2);
    SamplePollText(questionnaire, "June & later");
    questionnaire.U32(2).U32(0).U32(0);
    SamplePollText(questionnaire, "No answer");
    questionnaire.U32(0).U32(3);
    SamplePollText(questionnaire, "Name a <risk>");
    questionnaire.U32(2);
    questionnaire.U32(0).U32(1).U32(2);
    SamplePollText(questionnaire, "Testing");
    questionnaire.U32(1).U32(0).U32(1);
    SamplePollText(questionnaire, "No answer");
    SampleRecord(poll, 6000, questionnaire.Take());

    SampleWriter sessions;
    // The 4 matches the items added below: the conference, under session 100, and the three
    // plug-in sessions.
    sessions.U8(3).U16(0).U32(4);
    SampleItem(sessions, 100, conference.Take());
    SampleItem(sessions, kSampleChatSession, chat.Take());
    SampleItem(sessions, kSampleQaSession, qa.Take());
    SampleItem(sessions, kSamplePollSession, poll.Take());

    // Event texts, one per plug-in, as index records of init data; each is its session's last.
    SampleWriter events;
    events.U8(2).U16(0).U32(3);
    for (BYTE session : {kSampleChatSession, kSampleQaSession, kSamplePollSession}) {
        const std::string text = "Recording started";
        SampleWriter payload;
        payload.U32(0).U8(1).U32(static_cast<DWORD>(text.size())).Bytes(text);
        const std::vector<BYTE> p = payload.Take();
        SampleWriter index;
        // Here the length counts its own 14-byte header too, unlike in SampleRecord. The payload
        // is 4 + 1 + 4 + 17 = 26 bytes, so the record is 40. Its time, 1500, falls before the
        // first chat message.
        index.U32(14 + static_cast<DWORD>(p.size())).U32(0).U16(0).U32(kSampleRecordStart + 500).Bytes(p);
        const std::vector<BYTE> record = index.Take();
        events.U8(session).U32(kSampleRecordStart).U8(1).U32(static_cast<DWORD>(record.size())).Bytes(record);
    }

    RVPRecording recording;
    // In seconds since 1970, whereas the record times are milliseconds into play.
    recording.startTime = kSampleStartTime;
    // The order matters, as blocks are told apart by position: session data, event texts, then the
    // single byte 1.
    recording.blocks = {sessions.Take(), events.Take(), std::vector<BYTE>{1}};
    return RVPWriteRecording(recording);
}
