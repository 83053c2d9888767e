/*
 * Tests two layers of RTSP text handling: CRtspClientMessage writes requests and reads the status
 * and fields of a response, while RtspMsgParser turns bytes into a message object. The request
 * tests compare the output to the byte. The parser can take up a message again with the next
 * delivery, so several tests cut a text in pieces and expect the fields of the uncut one. Each
 * PreParse call reports the bytes it consumed itself, and the message it hands out has to be
 * released by the test.
 */
#include "rtsp_client_message.h"
#include "rtsp_message.h"
#include "rtsp_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "netkit/result_codes.h"

namespace {

constexpr DWORD kCapacity = 16384;

class ClientMessage : public ::testing::Test {
protected:
    // The 8 is the length of the ticket without its NUL. Host and ticket together form the URL of
    // the requests below.
    CRtspClientMessage message{"10.1.2.3", "TICKET42", 8};
    char buffer[kCapacity];
    DWORD length = 0;

    // Built from length rather than up to a NUL, so a wrong length shows up as a wrong text.
    std::string Text() const { return std::string(buffer, length); }
};

// Parses the whole text as one new message (released by the holder).
struct ParsedMessage {
    // The message comes back through the reference argument and may be null, so tests check it
    // before use. A holder must not be copied, because both copies would release the same message.
    explicit ParsedMessage(const std::string& text) {
        RtspMsgParser::PreParse(text.data(), static_cast<DWORD>(text.size()), consumed, nullptr, message);
    }
    ~ParsedMessage() {
        if (message)
            message->ReleaseReference();
    }
    DWORD consumed = 0;
    CRtspMessage* message = nullptr;
};

// Uses a new message for each text, since a message keeps its server port from one response to the
// next.
DWORD Decode(const std::string& text) {
    CRtspClientMessage message("h", "t", 1);
    DWORD consumed = 0;
    return message.DecodeResponse(text.data(), static_cast<DWORD>(text.size()), consumed);
}

}  // namespace

TEST_F(ClientMessage, EncodesEachRequestToTheByte) {
    ASSERT_EQ(message.EncodeOptions(buffer, kCapacity, length, 1, "*"), CM_OK);
    EXPECT_EQ(Text(), "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    // The text is closed with a NUL that length does not count.
    EXPECT_EQ(buffer[length], '\0');

    // With null arguments the request falls back on the message's own host and ticket and on
    // application/sdp.
    ASSERT_EQ(message.EncodeDescribe(buffer, kCapacity, length, 2, nullptr, nullptr), CM_OK);
    EXPECT_EQ(Text(), "DESCRIBE rtsp://10.1.2.3/TICKET42 RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n\r\n");

    // A port that is not 0 offers UDP on that port and the next, here 2000-2001, and the FALSE
    // leaves TCP out.
    ASSERT_EQ(message.EncodeSetup(buffer, kCapacity, length, 3, 2000, "192.168.1.9", nullptr, FALSE, 0), CM_OK);
    EXPECT_EQ(Text(),
              "SETUP rtsp://10.1.2.3/TICKET42 RTSP/1.0\r\nCSeq: 3\r\n"
              "Transport: RTP/AVP;unicast;destination=192.168.1.9;client_port=2000-2001;mode=\"PLAY\"\r\n\r\n");

    // Port 0 drops the UDP offer, so TRUE alone gives a TCP transport without client ports.
    ASSERT_EQ(message.EncodeSetup(buffer, kCapacity, length, 3, 0, "192.168.1.9", nullptr, TRUE, 0), CM_OK);
    EXPECT_EQ(Text(),
              "SETUP rtsp://10.1.2.3/TICKET42 RTSP/1.0\r\nCSeq: 3\r\n"
              "Transport: RTP/AVP/TCP;unicast;destination=192.168.1.9;mode=\"PLAY\"\r\n\r\n");

    // With both a port and TRUE the two offers share one Transport line, UDP first and a comma
    // between them.
    ASSERT_EQ(message.EncodeSetup(buffer, kCapacity, length, 3, 4000, "h", nullptr, TRUE, 0), CM_OK);
    EXPECT_EQ(Text(),
              "SETUP rtsp://10.1.2.3/TICKET42 RTSP/1.0\r\nCSeq: 3\r\n"
              "Transport: RTP/AVP;unicast;destination=h;client_port=4000-4001;mode=\"PLAY\","
              "RTP/AVP/TCP;unicast;destination=h;mode=\"PLAY\"\r\n\r\n");

    ASSERT_EQ(message.EncodePlay(buffer, kCapacity, length, 4, "12345", nullptr), CM_OK);
    EXPECT_EQ(Text(), "PLAY rtsp://10.1.2.3/TICKET42 RTSP/1.0\r\nCSeq: 4\r\nSession: 12345\r\n\r\n");

    ASSERT_EQ(message.EncodeTeardown(buffer, kCapacity, length, 5, "12345"), CM_OK);
    EXPECT_EQ(Text(), "TEARDOWN rtsp://10.1.2.3/TICKET42 RTSP/1.0\r\nCSeq: 5\r\nSession: 12345\r\n\r\n");
}

TEST_F(ClientMessage, RefusesASetupWithoutTransportAndTextsThatDoNotFit) {
    // Port 0 together with FALSE leaves no transport to offer, so the call is refused and length
    // stays 0.
    EXPECT_EQ(message.EncodeSetup(buffer, kCapacity, length, 3, 0, "h", nullptr, FALSE, 0), CM_ERROR_INVALID_ARG);
    EXPECT_EQ(length, 0u);
    // 31 bytes of text need 32 with the NUL.
    EXPECT_EQ(message.EncodeOptions(buffer, 31, length, 1, "*"), CM_ERROR_FAILURE);
    EXPECT_EQ(message.EncodeOptions(buffer, 32, length, 1, "*"), CM_OK);
    // The ticket alone is as long as the whole buffer, so the URL cannot fit whatever else the
    // request holds.
    const std::string longTicket(kCapacity, 'T');
    CRtspClientMessage big("host", longTicket.data(), static_cast<DWORD>(longTicket.size()));
    EXPECT_EQ(big.EncodeDescribe(buffer, kCapacity, length, 2, nullptr, nullptr), CM_ERROR_FAILURE);
}

TEST_F(ClientMessage, WritesAnEmptyHostAndPathAsTwoSpaces) {
    CRtspClientMessage empty("", "", 0);
    ASSERT_EQ(empty.EncodePlay(buffer, kCapacity, length, 1, "7", ""), CM_OK);
    EXPECT_EQ(Text(), "PLAY  RTSP/1.0\r\nCSeq: 1\r\nSession: 7\r\n\r\n");
}

TEST(RtspResponseDecoding, ReadsStatusSessionCSeqAndServerPort) {
    CRtspClientMessage message("h", "t", 1);
    // CSEQ is written in capitals on purpose, and the Session line has a parameter that must not
    // end up in the id.
    const std::string response =
        "RTSP/1.0 200 OK\r\nCSEQ: 3\r\nSession: 12345;timeout=60\r\n"
        "Transport: RTP/AVP;unicast;client_port=2000-2001;server_port=6970-6971\r\n\r\n";
    DWORD consumed = 0;
    EXPECT_EQ(message.DecodeResponse(response.data(), static_cast<DWORD>(response.size()), consumed), 200u);
    EXPECT_EQ(consumed, response.size());
    EXPECT_EQ(message.GetSessionId(), 12345u);
    EXPECT_EQ(message.GetResponseCSeq(), 3u);
    EXPECT_EQ(message.GetServerPort(), 6970u);
    EXPECT_EQ(message.IsTransportPresent(), 1u);

    const std::string noTransport = "RTSP/1.0 200 OK\r\nCseq: 4\r\n\r\n";
    EXPECT_EQ(message.DecodeResponse(noTransport.data(), static_cast<DWORD>(noTransport.size()), consumed), 200u);
    EXPECT_EQ(message.IsTransportPresent(), 0u);
    // The port outlives a response without a Transport line, whereas the session number goes back
    // to 0. IsTransportPresent tells whether the port belongs to the latest response.
    EXPECT_EQ(message.GetServerPort(), 6970u);  // kept from before
    EXPECT_EQ(message.GetSessionId(), 0u);
}

TEST(RtspResponseDecoding, StatusesOfTheStatusLine) {
    struct Case {
        const char* text;
        DWORD status;
    };
    // A result of 0 stands for any text that gives no status: a malformed status line, a request,
    // headers without their end or a body that is too short. With Content-length: 10 and just 4
    // bytes of body the response is unfinished, so its 200 is not reported.
    const Case cases[] = {
        {"RTSP/1.0 200 OK\r\n\r\n", 200},
        {"RTSP/1.0 404 Not Found\r\nCSeq: 2\r\n\r\n", 404},
        {"RTSP/1.0 454 Session Not Found\r\n\r\n", 454},
        {"RTSP/1.0 abc\r\n\r\n", 0},
        {"RTSP/1\r\n\r\n", 0},                            // shorter than the version
        {"HTTP/1.0 200 OK\r\n\r\n", 0},                  // not a response
        {"SET_PARAMETER rtsp://h/t RTSP/1.0\r\n\r\n", 0},  // a request from the server
        {"RTSP/1.0 200 OK\n\n", 0},                      // LF LF never ends the headers
        {"RTSP/1.0 200 OK\r\nContent-length: 10\r\n\r\nabcd", 0},
        {"RTSP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nabcd", 200},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decode(c.text), c.status) << c.text;
}

TEST(RtspMsgParser, HeaderNamesIgnoreCaseAndBlanksAfterTheColon) {
    // The two texts differ in the case of the names and in the blanks after the colons, yet must
    // give equal values.
    ParsedMessage a("RTSP/1.0 200 OK\r\nCSeq: 9\r\nSession:12345\r\nContent-Length: 0\r\n\r\n");
    ParsedMessage b("RTSP/1.0 200 OK\r\ncseq:9\r\nSession:   12345\r\ncontent-length:0\r\n\r\n");
    for (CRtspMessage* m : {a.message, b.message}) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetStage(), CRtspMessage::kComplete);
        EXPECT_EQ(m->GetCSeq(), "9");
        EXPECT_EQ(m->GetSession(), "12345");
        EXPECT_EQ(m->GetContentLength(), 0u);
    }
}

TEST(RtspMsgParser, ContinuesAMessageSplitOverDeliveries) {
    const std::string whole = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nSession: 77\r\nContent-length: 4\r\n\r\nv=0\n";
    // The first delivery holds at least the first word, which chooses the message class.
    for (size_t cut1 = 5; cut1 + 1 < whole.size(); cut1 += 3) {
        // Halves the rest so that all three pieces have at least one byte. The text has 64 bytes:
        // the first cut at 5 gives a second at 34, and the last at 62 gives one at 63.
        const size_t cut2 = cut1 + (whole.size() - cut1) / 2;
        CRtspMessage* message = nullptr;
        DWORD consumed = 0;
        DWORD total = 0;
        RtspMsgParser::PreParse(whole.data(), static_cast<DWORD>(cut1), consumed, nullptr, message);
        ASSERT_NE(message, nullptr);
        total += consumed;
        // Passing the message in as well as out makes the parser go on with it instead of starting
        // a new one.
        RtspMsgParser::PreParse(whole.data() + cut1, static_cast<DWORD>(cut2 - cut1), consumed, message, message);
        total += consumed;
        RtspMsgParser::PreParse(whole.data() + cut2, static_cast<DWORD>(whole.size() - cut2), consumed, message,
                                message);
        total += consumed;
        EXPECT_EQ(message->GetStage(), CRtspMessage::kComplete) << cut1;
        // Since consumed is counted per call, the three counts must add up to the text, with no
        // byte skipped or taken twice.
        EXPECT_EQ(total, whole.size());
        EXPECT_EQ(message->GetSession(), "77") << cut1;
        EXPECT_EQ(message->GetCSeq(), "2") << cut1;
        message->ReleaseReference();
    }
}

TEST(RtspMsgParser, AResponseCutAtAnyByteParsesAsWhole) {
    // If the SDP body is edited, its Content-Length has to follow: the lines have 5 + 25 + 8 + 7 =
    // 45 bytes with their CRLFs.
    const char* const responses[] = {
        "RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY\r\n\r\n",
        "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://10.0.0.7/live/\r\nContent-Type: application/sdp\r\n"
        "Content-Length: 45\r\n\r\nv=0\r\no=- 0 0 IN IP4 10.0.0.7\r\ns=live\r\nt=0 0\r\n",
        "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: BkiMLiZvpbGmKUCT;timeout=60\r\n"
        "Transport: RTP/AVP;unicast;client_port=2000-2001;server_port=6970-6971\r\n\r\n",
        "RTSP/1.0 454 Session Not Found\r\nCSeq: 4\r\n\r\n",
        "RTSP/1.0 200 OK\rCSeq: 5\nSession: 9\r\n\r\n",  // lone CR and lone LF line ends
    };
    for (const std::string whole : responses) {
        // The uncut parse is the reference for each cut below, so it is first checked to be
        // complete and fully consumed.
        const ParsedMessage expected(whole);
        ASSERT_NE(expected.message, nullptr);
        ASSERT_EQ(expected.message->GetStage(), CRtspMessage::kComplete) << whole;
        ASSERT_EQ(expected.consumed, whole.size());
        // The first delivery holds at least the first word, which chooses the message class.
        for (size_t cut = 4; cut < whole.size(); ++cut) {
            CRtspMessage* message = nullptr;
            DWORD first = 0;
            DWORD second = 0;
            RtspMsgParser::PreParse(whole.data(), static_cast<DWORD>(cut), first, nullptr, message);
            ASSERT_NE(message, nullptr);
            RtspMsgParser::PreParse(whole.data() + cut, static_cast<DWORD>(whole.size() - cut), second, message,
                                    message);
            const std::string where = whole + " cut at " + std::to_string(cut);
            EXPECT_EQ(message->GetStage(), CRtspMessage::kComplete) << where;
            EXPECT_EQ(first + second, whole.size()) << where;
            EXPECT_EQ(message->GetStartLine(), expected.message->GetStartLine()) << where;
            EXPECT_EQ(message->GetHeaderTextBlock(), expected.message->GetHeaderTextBlock()) << where;
            EXPECT_EQ(message->GetBody(), expected.message->GetBody()) << where;
            EXPECT_EQ(message->GetCSeq(), expected.message->GetCSeq()) << where;
            EXPECT_EQ(message->GetSession(), expected.message->GetSession()) << where;
            EXPECT_EQ(message->GetContentLength(), expected.message->GetContentLength()) << where;
            EXPECT_EQ(message->GetHeaderText(RTSP_HEADER_TRANSPORT, CRtspMessage::kWholeLine),
                      expected.message->GetHeaderText(RTSP_HEADER_TRANSPORT, CRtspMessage::kWholeLine))
                << where;
            // The casts hold because each text starts with "RTSP/", which makes the parser create
            // a response.
            EXPECT_EQ(static_cast<CRtspResponse*>(message)->GetStatusCode(),
                      static_cast<CRtspResponse*>(expected.message)->GetStatusCode())
                << where;
            message->ReleaseReference();
        }
    }
}

TEST(RtspMsgParser, MakesTheClassOfTheFirstWord) {
    ParsedMessage request("SET_PARAMETER rtsp://server/path RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    ASSERT_NE(request.message, nullptr);
    EXPECT_TRUE(request.message->IsRequest());
    // The cast relies on the check above it: a first word that names a method makes a request
    // object.
    auto* setParameter = static_cast<CRtspRequest*>(request.message);
    EXPECT_EQ(setParameter->GetMethodId(), static_cast<DWORD>(RTSP_METHOD_SET_PARAMETER));
    EXPECT_EQ(setParameter->GetMethod(), static_cast<DWORD>(RTSP_METHOD_SET_PARAMETER));
    EXPECT_EQ(setParameter->GetHost(), "server");
    // The path comes without the slash that separates it from the host.
    EXPECT_EQ(setParameter->GetPath(), "path");

    ParsedMessage unknown("HTTP/1.0 200 OK\r\n\r\n");
    ASSERT_NE(unknown.message, nullptr);
    EXPECT_TRUE(unknown.message->IsUnknownStart());
    // An unknown first word still gives a message object, but none of its bytes are consumed.
    EXPECT_EQ(unknown.consumed, 0u);
}

TEST(RtspMsgParser, ALineWithoutColonMarksTheHeaderAbsent) {
    ParsedMessage m("RTSP/1.0 200 OK\r\nSession: 5\r\nSession\r\nX-Other: 1\r\n\r\n");
    ASSERT_NE(m.message, nullptr);
    // The later line without a colon overrides the earlier "Session: 5", so the header reads as
    // empty.
    EXPECT_EQ(m.message->GetSession(), "");
    // The line without a colon is still counted among the three.
    EXPECT_EQ(m.message->GetHeaderLineCount(), 3u);
}
