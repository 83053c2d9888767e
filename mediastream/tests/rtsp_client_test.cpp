/*
 * Takes CRTSPClient through an RTSP session without a network: a FakeTransport records the
 * requests, and the answers are texts handed in as message blocks. An accepted answer moves the
 * client to its next step and raises the sequence number by one, so the order of sends and answers
 * decides what the next Send writes. Tests that need a later step call SwitchRTSPClientStatus
 * instead of playing the earlier exchange. Tests that loop over a table share one client and call
 * InitRTSPClientMsg before each case to put it back at the start.
 */
#include "rtsp_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_transport.h"
#include "netkit/message_block.h"
#include "netkit/result_codes.h"

namespace {

class RtspClient : public ::testing::Test {
protected:
    RtspClient() {
        // The length counts the ticket's six characters without the closing NUL, and the client
        // takes it by pointer.
        const DWORD ticketLength = 6;
        client.InitRTSPClientMsg("10.0.0.7", "TICKET", &ticketLength);
    }

    DWORD Status() const {
        DWORD status = 0;
        client.GetRTSPStatus(&status);
        return status;
    }
    DWORD ListenType() const {
        DWORD type = 0;
        client.GetListenType(&type);
        return type;
    }
    // Wraps the text in a block whose size and filled length are both the text's length, then
    // passes it on as one delivery. Calling it repeatedly plays a response that arrives in parts.
    // The consumed count is dropped; tests look at GetBufferedLength instead.
    DWORD Receive(const std::string& bytes, DWORD* serverPort = nullptr) {
        CCmMessageBlock block(static_cast<DWORD>(bytes.size()), bytes.data(), static_cast<DWORD>(bytes.size()));
        DWORD consumed = 0;
        return client.RecvRTSPResponse(block, &bufferPtr, &consumed, serverPort);
    }
    DWORD Send(FakeTransport& transport) { return client.SendRTSPRequest(&bufferPtr, &transport, "192.168.0.2"); }

    CRTSPClient client{nullptr, nullptr, nullptr};
    std::unique_ptr<char[]> buffer{new char[kSessionBufferSize]()};
    // The client wants the address of a buffer pointer, so the raw pointer needs a variable of its
    // own. It must stay declared after buffer, because members are initialised in that order.
    char* bufferPtr = buffer.get();
    FakeTransport tcp{CM_TRANSPORT_TYPE_TCP};
};

// Builds a 200 answer. Each line in extra must bring its own CRLF, since the last CRLF here is the
// blank line that ends the headers; a body can be appended after it.
std::string Ok(DWORD cseq, const std::string& extra = "") {
    return "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\n" + extra + "\r\n";
}

}  // namespace

TEST_F(RtspClient, RunsTheSequenceWithItsSequenceNumbers) {
    ASSERT_EQ(Send(tcp), CM_OK);
    EXPECT_EQ(tcp.sent.back(), "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    ASSERT_EQ(Receive(Ok(1)), CM_OK);
    EXPECT_EQ(Status(), static_cast<DWORD>(CRTSPClient::CMRGC_Describes));

    ASSERT_EQ(Send(tcp), CM_OK);
    EXPECT_EQ(tcp.sent.back(), "DESCRIBE rtsp://10.0.0.7/TICKET RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n\r\n");
    // The three body bytes match the Content-Length, so the response is whole and the client moves
    // on to SETUP.
    ASSERT_EQ(Receive(Ok(2, "Content-Length: 3\r\n") + "v=0"), CM_OK);

    // The listen type starts at UDP and a plain TCP connection leaves it there.
    ASSERT_EQ(Send(tcp), CM_OK);
    EXPECT_EQ(tcp.sent.back(),
              "SETUP rtsp://10.0.0.7/TICKET RTSP/1.0\r\nCSeq: 3\r\n"
              "Transport: RTP/AVP;unicast;destination=192.168.0.2;client_port=2000-2001;mode=\"PLAY\"\r\n\r\n");
    DWORD serverPort = 0;
    ASSERT_EQ(Receive(Ok(3, "Session: 12345;timeout=60\r\nTransport: RTP/AVP;unicast;client_port=2000-2001;"
                            "server_port=6970-6971\r\n"),
                      &serverPort),
              CM_OK);
    EXPECT_EQ(client.GetSessionId(), 12345u);
    // The first port of the pair 6970-6971 is the one reported.
    EXPECT_EQ(serverPort, 6970u);
    EXPECT_EQ(Status(), static_cast<DWORD>(CRTSPClient::CMRGC_Play));

    ASSERT_EQ(Send(tcp), CM_OK);
    EXPECT_EQ(tcp.sent.back(), "PLAY rtsp://10.0.0.7/TICKET RTSP/1.0\r\nCSeq: 4\r\nSession: 12345\r\n\r\n");
    ASSERT_EQ(Receive(Ok(4)), CM_OK);
    EXPECT_EQ(Status(), static_cast<DWORD>(CRTSPClient::CMRGC_Teardown));

    EXPECT_EQ(Send(tcp), CM_ERROR_FAILURE);  // playing: nothing more to send
    // The keep-alive is sent twice, yet both copies carry CSeq 5: it takes the current number
    // without raising it. The TEARDOWN below therefore has 5 too.
    ASSERT_EQ(client.SendOptionRequest(&bufferPtr, &tcp), CM_OK);
    ASSERT_EQ(client.SendOptionRequest(&bufferPtr, &tcp), CM_OK);
    EXPECT_EQ(tcp.sent.back(), "OPTIONS * RTSP/1.0\r\nCSeq: 5\r\n\r\n");
    ASSERT_EQ(client.Reject(&bufferPtr, &tcp), CM_OK);
    EXPECT_EQ(tcp.sent.back(), "TEARDOWN rtsp://10.0.0.7/TICKET RTSP/1.0\r\nCSeq: 5\r\nSession: 12345\r\n\r\n");
    // Four requests of the sequence, two keep-alives and the TEARDOWN make seven; the refused Send
    // added nothing.
    EXPECT_EQ(tcp.sent.size(), 7u);
}

TEST_F(RtspClient, WritesSetupByListenTypeAndTransportType) {
    struct Case {
        DWORD transportType;
        DWORD listenFrom;  // 0: leave the initial UDP
        DWORD expectedListenType;
        const char* transportLine;
    };
    // A plain TCP transport leaves the listen type as it was, so the first two rows differ only by
    // the switch from UDP to the type after it. The other transport types replace the initial UDP
    // with HTTP or SSL. UDP is the one listen type whose SETUP names client ports.
    const Case cases[] = {
        {CM_TRANSPORT_TYPE_TCP, 0, CMRGT_UDP,
         "Transport: RTP/AVP;unicast;destination=192.168.0.2;client_port=2000-2001;mode=\"PLAY\"\r\n"},
        {CM_TRANSPORT_TYPE_TCP, CMRGT_UDP, CMRGT_TCP, "Transport: RTP/AVP/TCP;unicast;destination=192.168.0.2;mode=\"PLAY\"\r\n"},
        {0x10, 0, CMRGT_HTTP, "Transport: RTP/AVP/TCP;unicast;destination=192.168.0.2;mode=\"PLAY\"\r\n"},
        {0x04, 0, CMRGT_SSL, "Transport: RTP/AVP/TCP;unicast;destination=192.168.0.2;mode=\"PLAY\"\r\n"},
        {0x30 | 0x80, 0, CMRGT_SSL, "Transport: RTP/AVP/TCP;unicast;destination=192.168.0.2;mode=\"PLAY\"\r\n"},
    };
    for (const Case& c : cases) {
        const DWORD ticketLength = 6;
        client.InitRTSPClientMsg("10.0.0.7", "TICKET", &ticketLength);
        if (c.listenFrom)
            client.SwitchListenTypeFrom(&c.listenFrom);
        // Two switches pass over OPTIONS and DESCRIBE, so the next Send writes a SETUP.
        client.SwitchRTSPClientStatus();
        client.SwitchRTSPClientStatus();
        FakeTransport transport(c.transportType);
        ASSERT_EQ(Send(transport), CM_OK);
        EXPECT_EQ(ListenType(), c.expectedListenType);
        std::string sent = transport.sent.back();
        // Any bit of 0xFC marks a type whose requests go out encoded: 0x10 & 0xFC is 0x10, so that
        // row is decoded before the search.
        if (c.transportType & 0xFC) {
            ASSERT_EQ(sent.back(), '\0');  // Base64 text and its NUL on a tunnel
            std::string decoded;
            // FALSE selects decoding, and the size less one leaves out the closing NUL, which is
            // not part of the Base64 text.
            CMediaConfEncrypt().Base64(FALSE, sent.data(), static_cast<DWORD>(sent.size() - 1), decoded);
            sent = decoded;
        }
        EXPECT_NE(sent.find(c.transportLine), std::string::npos) << sent;
    }
}

TEST_F(RtspClient, SendsTheKeepAliveAsBase64WithANulOnATunnel) {
    FakeTransport http(0x10);
    ASSERT_EQ(client.SendOptionRequest(&bufferPtr, &http), CM_OK);
    const std::string text = "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n";
    std::string encoded;
    // The expected text is encoded with the same class, so the test is about which bytes are
    // wrapped and about the NUL at the end, not about Base64 itself.
    CMediaConfEncrypt().Base64(TRUE, text.data(), static_cast<DWORD>(text.size()), encoded);
    EXPECT_EQ(http.sent.back(), encoded + std::string(1, '\0'));
}

TEST_F(RtspClient, ReassemblesAResponseSplitOverDeliveries) {
    const std::string response = Ok(1, "Session: 9\r\n");
    // CM_ERROR_FAILURE also means that the response is not complete yet. The first 10 bytes end
    // inside the status code, after "RTSP/1.0 2".
    EXPECT_EQ(Receive(response.substr(0, 10)), CM_ERROR_FAILURE);
    EXPECT_EQ(client.GetRoundState(), static_cast<DWORD>(CRTSPClient::CMRGR_NotRounded));
    // These 15 bytes bring the total to 25, which falls between the CR and the LF of the CSeq
    // line. The step must not move on until the rest is there.
    EXPECT_EQ(Receive(response.substr(10, 15)), CM_ERROR_FAILURE);
    EXPECT_EQ(Status(), static_cast<DWORD>(CRTSPClient::CMRGC_Option));
    EXPECT_EQ(Receive(response.substr(25)), CM_OK);
    EXPECT_EQ(client.GetRoundState(), static_cast<DWORD>(CRTSPClient::CMRGR_Rounded));
    // A completed response leaves nothing behind, so the next one starts with an empty buffer.
    EXPECT_EQ(client.GetBufferedLength(), 0u);
    EXPECT_EQ(Status(), static_cast<DWORD>(CRTSPClient::CMRGC_Describes));
}

TEST_F(RtspClient, AResponseAfterAnEmptyDeliveryCompletesTheRound) {
    // An empty delivery decodes to nothing: the client holds (no bytes) and waits.
    EXPECT_EQ(Receive(""), CM_ERROR_FAILURE);
    EXPECT_EQ(client.GetRoundState(), static_cast<DWORD>(CRTSPClient::CMRGR_NotRounded));
    EXPECT_EQ(client.GetBufferedLength(), 0u);
    // This whole response ends the round that the empty delivery left open.
    EXPECT_EQ(Receive(Ok(1, "")), CM_OK);
    EXPECT_EQ(client.GetRoundState(), static_cast<DWORD>(CRTSPClient::CMRGR_Rounded));
    EXPECT_EQ(Status(), static_cast<DWORD>(CRTSPClient::CMRGC_Describes));
    // Whole responses from then on leave the round as it is.
    EXPECT_EQ(Receive(Ok(2, "")), CM_OK);
    EXPECT_EQ(client.GetRoundState(), static_cast<DWORD>(CRTSPClient::CMRGR_Rounded));
}

TEST_F(RtspClient, TreatsStatusesOutside200To300AsFailures) {
    struct Case {
        const char* status;
        DWORD result;
    };
    // Both ends of the range count as success, so 300 passes while 199 and 301 fail.
    const Case cases[] = {{"199", CM_ERROR_FAILURE}, {"200", CM_OK}, {"300", CM_OK}, {"301", CM_ERROR_FAILURE},
                          {"404", CM_ERROR_FAILURE}, {"454", CM_ERROR_FAILURE}};
    for (const Case& c : cases) {
        const DWORD ticketLength = 6;
        // Without this the step reached by a successful case, or the bytes kept from a refused
        // one, would carry over into the next.
        client.InitRTSPClientMsg("10.0.0.7", "TICKET", &ticketLength);
        const std::string response = std::string("RTSP/1.0 ") + c.status + " X\r\nCSeq: 1\r\n\r\n";
        EXPECT_EQ(Receive(response), c.result) << c.status;
        EXPECT_EQ(Status(), c.result == CM_OK ? static_cast<DWORD>(CRTSPClient::CMRGC_Describes)
                                              : static_cast<DWORD>(CRTSPClient::CMRGC_Option));
        if (c.result != CM_OK) {
            EXPECT_EQ(client.GetBufferedLength(), response.size());  // the refused bytes stay
        }
    }
}

TEST_F(RtspClient, RefusesAResponseLargerThanTheBuffer) {
    const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nX-Pad: ";
    EXPECT_EQ(Receive(head + std::string(kSessionBufferSize / 2, 'a')), CM_ERROR_FAILURE);
    // The two pieces add up to more than kSessionBufferSize. The client then drops what it had
    // collected as well, which the length of 0 shows.
    EXPECT_EQ(Receive(std::string(kSessionBufferSize / 2, 'b') + "\r\n\r\n"), CM_ERROR_FAILURE);
    EXPECT_EQ(client.GetBufferedLength(), 0u);
    // One byte too many in a single delivery is refused even with nothing buffered.
    EXPECT_EQ(Receive(std::string(kSessionBufferSize + 1, 'c')), CM_ERROR_FAILURE);
    // The next response starts afresh.
    EXPECT_EQ(Receive(Ok(1)), CM_OK);
}

TEST_F(RtspClient, EchoesTheSessionIdAsReceivedAndKeepsItsNumber) {
    struct Case {
        const char* header;  // the SETUP answer's Session line
        const char* echoed;  // "" when PLAY and TEARDOWN are refused
        DWORD number;
    };
    // The number is what the leading digits give: 42 for "42ab.c$-_+" and 0 for an id that starts
    // with a letter. A 0 therefore does not mean that there is no session, as the id "0" shows;
    // the text decides. An id that is missing, empty or holds a control byte leaves the text
    // empty.
    const Case cases[] = {
        {"Session: BkiMLiZvpbGmKUCT;timeout=60\r\n", "BkiMLiZvpbGmKUCT", 0},
        {"Session: 12345\r\n", "12345", 12345},
        {"Session: 0\r\n", "0", 0},
        {"Session: 42ab.c$-_+\r\n", "42ab.c$-_+", 42},
        {"Session:abc;timeout=5 \r\n", "abc", 0},
        {"", "", 0},
        {"Session: ;timeout=60\r\n", "", 0},
        {"Session: a\x01b\r\n", "", 0},
    };
    for (const Case& c : cases) {
        const DWORD ticketLength = 6;
        client.InitRTSPClientMsg("10.0.0.7", "TICKET", &ticketLength);
        client.SwitchRTSPClientStatus();
        client.SwitchRTSPClientStatus();
        FakeTransport transport(CM_TRANSPORT_TYPE_TCP);
        // The SETUP answer is accepted even without a usable id. The refusal comes later, from the
        // requests that must name the session.
        ASSERT_EQ(Receive(Ok(3, c.header)), CM_OK) << c.header;
        EXPECT_EQ(client.GetSessionText(), c.echoed) << c.header;
        EXPECT_EQ(client.GetSessionId(), c.number) << c.header;
        if (!*c.echoed) {
            EXPECT_EQ(Send(transport), CM_ERROR_FAILURE) << c.header;
            EXPECT_EQ(client.Reject(&bufferPtr, &transport), CM_ERROR_FAILURE) << c.header;
            // Both refusals happen before anything reaches the transport.
            EXPECT_TRUE(transport.sent.empty()) << c.header;
            continue;
        }
        ASSERT_EQ(Send(transport), CM_OK) << c.header;
        EXPECT_EQ(transport.sent.back(), "PLAY rtsp://10.0.0.7/TICKET RTSP/1.0\r\nCSeq: 4\r\nSession: " +
                                             std::string(c.echoed) + "\r\n\r\n");
        // The answer to PLAY raises the sequence number, so the TEARDOWN below carries CSeq 5.
        ASSERT_EQ(Receive(Ok(4)), CM_OK);
        ASSERT_EQ(client.Reject(&bufferPtr, &transport), CM_OK) << c.header;
        EXPECT_EQ(transport.sent.back(), "TEARDOWN rtsp://10.0.0.7/TICKET RTSP/1.0\r\nCSeq: 5\r\nSession: " +
                                             std::string(c.echoed) + "\r\n\r\n");
    }
}

TEST_F(RtspClient, ReportsMissingPiecesAndFailedSends) {
    EXPECT_EQ(client.SendRTSPRequest(nullptr, &tcp, "l"), CM_ERROR_NULL_POINTER);
    EXPECT_EQ(client.SendRTSPRequest(&bufferPtr, nullptr, "l"), CM_ERROR_NULL_POINTER);
    // A send needs to know the transport's type first, so a failing GetOption stops it.
    tcp.optionResult = CM_ERROR_FAILURE;
    EXPECT_EQ(Send(tcp), CM_ERROR_FAILURE);
    tcp.optionResult = CM_OK;
    tcp.sendResult = CM_ERROR_NETWORK_SOCKET_ERROR;
    // The transport's own error code is not passed through; the caller sees CM_ERROR_FAILURE.
    EXPECT_EQ(Send(tcp), CM_ERROR_FAILURE);
    EXPECT_EQ(Status(), static_cast<DWORD>(CRTSPClient::CMRGC_Option));
    // A failed send changes neither the step nor the number, so the same request can be sent
    // again.
    EXPECT_EQ(client.GetCSeq(), 1u);

    CRTSPClient fresh(nullptr, nullptr, nullptr);
    EXPECT_EQ(fresh.SendOptionRequest(&bufferPtr, &tcp), CM_ERROR_NOT_INITIALIZED);
    const DWORD length = 1;
    EXPECT_EQ(fresh.InitRTSPClientMsg(nullptr, "t", &length), CM_ERROR_NULL_POINTER);
}

TEST_F(RtspClient, StepsAndListenTypesStopAtTheirEnds) {
    for (int i = 0; i < 10; ++i)
        client.SwitchRTSPClientStatus();
    EXPECT_EQ(Status(), static_cast<DWORD>(CRTSPClient::CMRGC_Last));
    // The step stops at its last value but the number goes on: ten switches from 1 give 11.
    EXPECT_EQ(client.GetCSeq(), 11u);
    // The order of fallback after the initial UDP. CMRGT_NONE is listed twice to show that a
    // further switch stays there.
    const DWORD expected[] = {CMRGT_TCP, CMRGT_HTTP, CMRGT_SSL, CMRGT_NONE, CMRGT_NONE};
    for (DWORD type : expected) {
        client.SwitchListenType();
        EXPECT_EQ(ListenType(), type);
    }
    client.SwitchRTSPClientStatus();
    // At CMRGT_NONE no SETUP is sent.
    const DWORD ticketLength = 6;
    client.InitRTSPClientMsg("10.0.0.7", "TICKET", &ticketLength);
    // Despite its name this holds CMRGT_SSL: switching away from SSL is what leads to CMRGT_NONE.
    const DWORD none = CMRGT_SSL;
    client.SwitchListenTypeFrom(&none);
    client.SwitchRTSPClientStatus();
    client.SwitchRTSPClientStatus();
    EXPECT_EQ(Send(tcp), CM_ERROR_FAILURE);
    EXPECT_TRUE(tcp.sent.empty());
}
