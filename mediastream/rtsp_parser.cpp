/*
 * Builds messages from a byte stream that may be cut at any point. PreParse picks the message
 * class from the first token, then moves through start line, headers and body, with the progress
 * kept in the message's m_stage. To go on after a partial delivery, the caller passes the same
 * message with the bytes that follow those already consumed. ParseHeaders stores the header text
 * and indexes the values in it, and ParseBody depends on that index for the content length.
 */
#include "rtsp_parser.h"

#include <algorithm>
#include <new>

#include "object_trace.h"
#include "rtsp_message.h"
#include "rtsp_scan.h"

namespace {

// Reads one line with its end (CR, LF or CR LF); false when no line end was found. A CR that is the
// last byte received is taken but leaves the line open: an LF may follow in the next delivery.
bool ReadLine(const char*& p, const char* end) {
    if (!RtspScan(p, end, RtspCharClass::kLine))
        return false;
    // Closing the line here would turn an LF that starts the next delivery into a line of its own.
    if (*p == '\r' && p + 1 == end) {
        ++p;
        return false;
    }
    if (*p == '\r' && p[1] == '\n')
        p += 2;
    else
        ++p;
    return true;
}

// Continues a line whose text so far is `open`: when it stopped at a CR, the line ends here,
// taking an LF that follows; otherwise the line is read on.
bool ContinueLine(const CCmString& open, const char*& p, const char* end) {
    // An open line that does not end in CR has no line end yet, so reading simply goes on.
    if (open.empty() || open.back() != '\r')
        return ReadLine(p, end);
    if (p == end)
        return false;
    // A byte other than LF is left in place, as it already belongs to the next line.
    if (*p == '\n')
        ++p;
    return true;
}

template <class T>
CRtspMessage* Make() {
    // Running out of memory gives null instead of an exception, and CreateMessage passes that null
    // on.
    return new (std::nothrow) T;
}

}  // namespace

// The first token must be whole in the data: "PL" from a cut "PLAY" gives a message marked as
// unknown. Such a message carries a reference too, which the caller has to release.
CRtspMessage* RtspMsgParser::CreateMessage(const char* data, DWORD length) {
    const char* p = data;
    const char* end = data + length;
    RtspScan(p, end, RtspCharClass::kToken);
    CRtspMessage* message = nullptr;
    if (RtspKeywordIs(data, p, "RTSP")) {
        message = Make<CRtspResponse>();
    } else {
        switch (RtspLookupMethod(data, p)) {
        case RTSP_METHOD_ANNOUNCE: message = Make<CRtspAnnounceRequest>(); break;
        case RTSP_METHOD_DESCRIBE: message = Make<CRtspDescribeRequest>(); break;
        case RTSP_METHOD_PLAY: message = Make<CRtspPlayRequest>(); break;
        case RTSP_METHOD_RECORD: message = Make<CRtspRecordRequest>(); break;
        case RTSP_METHOD_SETUP: message = Make<CRtspSetupRequest>(); break;
        case RTSP_METHOD_TEARDOWN: message = Make<CRtspTeardownRequest>(); break;
        case RTSP_METHOD_PAUSE: message = Make<CRtspPauseRequest>(); break;
        case RTSP_METHOD_OPTIONS: message = Make<CRtspOptionsRequest>(); break;
        case RTSP_METHOD_SET_PARAMETER: message = Make<CRtspSetParameterRequest>(); break;
        // These methods have no class of their own; the plain request learns its id when GetMethod
        // reads the start line.
        case RTSP_METHOD_GET_PARAMETER:
        case RTSP_METHOD_REDIRECT: message = Make<CRtspRequest>(); break;
        default:
            message = Make<CRtspMessage>();
            if (message)
                message->m_unknownStart = 1;
            break;
        }
    }
    if (message)
        message->AddReference();
    return message;
}

// The stages are tested one after another, so a single delivery can run from the start line to the
// end of the body. Bytes beyond the message are not consumed and belong to the next one. With an
// unknown start nothing is consumed, yet `out` is set.
void RtspMsgParser::PreParse(const char* data, DWORD length, DWORD& consumed, CRtspMessage* toContinue,
                             CRtspMessage*& out) {
    consumed = 0;
    out = toContinue;
    if (!out) {
        out = CreateMessage(data, length);
        if (!out || out->IsUnknownStart())
            return;
    }
    CRtspMessage& message = *out;
    const char* p = data;
    const char* end = data + length;
    if (message.m_stage == CRtspMessage::kStartLine) {
        const char* start = p;
        const bool complete = ContinueLine(message.m_startLine, p, end);
        message.m_startLine.append(start, p);
        if (complete)
            message.m_stage = CRtspMessage::kHeaders;
    }
    if (message.m_stage == CRtspMessage::kHeaders) {
        ParseHeaders(message, p, end);
        if (message.m_stage == CRtspMessage::kHeaders)
            TraceObject(ORV_TRACE_PROGRESS, &message, "RtspMsgParser::PreParse->Incomplete RTSP message");
    }
    if (message.m_stage == CRtspMessage::kBody)
        ParseBody(message, p, end);
    consumed = static_cast<DWORD>(p - data);
}

void RtspMsgParser::ParseHeaders(CRtspMessage& message, const char*& p, const char* end) {
    while (message.m_stage == CRtspMessage::kHeaders && p < end) {
        const char* start = p;
        const bool complete = ContinueLine(message.m_pendingLine, p, end);
        const bool joined = !message.m_pendingLine.empty();
        // The header text already holds the earlier part of a cut line, so its length is taken off
        // to find where the line starts. With 40 bytes stored, of which "CSeq: " is pending, the
        // line starts at 34; when "7\r\n" arrives, the value lies at offset 40 with length 3.
        const size_t lineOffset = message.m_headerText.size() - message.m_pendingLine.size();
        message.m_headerText.append(start, p);
        if (!complete) {
            message.m_pendingLine.append(start, p);
            return;
        }
        // The empty line, also when its CR and LF came in two deliveries.
        if (message.m_headerText.compare(lineOffset, CCmString::npos, "\r\n") == 0) {
            message.m_pendingLine.clear();
            message.m_stage = CRtspMessage::kBody;
            return;
        }
        if (!joined)
            ++message.m_headerLineCount;
        message.m_pendingLine.clear();
        const char* line = message.m_headerText.data() + lineOffset;
        const char* lineEnd = message.m_headerText.data() + message.m_headerText.size();
        const char* q = line;
        RtspScan(q, lineEnd, RtspCharClass::kToken);
        const DWORD id = RtspLookupHeader(line, q);
        if (id >= RTSP_HEADER_COUNT)
            continue;
        const char* colon = std::find(q, lineEnd, ':');
        // A known name without a colon also removes the entry of an earlier line with that name.
        if (colon == lineEnd) {
            message.m_index[id] = {CRtspMessage::kAbsent, 0};
            continue;
        }
        const char* value = colon + 1;
        RtspScan(value, lineEnd, RtspCharClass::kBlank);
        // Offsets stay right when the header text grows and moves, where pointers would not. The
        // length includes the line end, which the number and text readers need in order to stop
        // inside the range. A repeated header overwrites the entry, so the last one counts.
        message.m_index[id] = {static_cast<DWORD>(value - message.m_headerText.data()),
                               static_cast<DWORD>(lineEnd - value)};
    }
}

void RtspMsgParser::ParseBody(CRtspMessage& message, const char*& p, const char* end) {
    const DWORD contentLength = message.GetContentLength();
    // Without a content length the message ends at the blank line, and whatever follows is left
    // for the next message.
    if (contentLength < 1) {
        message.m_stage = CRtspMessage::kComplete;
        return;
    }
    message.m_hasBody = 1;
    // The min keeps the subtraction from going below zero. With a length of 10, 4 bytes held and
    // 20 arriving, 6 are missing and taken, and 14 stay unread.
    const size_t missing = contentLength - std::min<size_t>(contentLength, message.m_body.size());
    const size_t taken = std::min(missing, static_cast<size_t>(end - p));
    message.m_body.append(p, taken);
    p += taken;
    message.m_stage = message.m_body.size() >= contentLength ? CRtspMessage::kComplete : CRtspMessage::kBody;
}
