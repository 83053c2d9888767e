/*
 * Checks how CRtspTransport reads RTSP Transport header values and writes them back. ParseList
 * takes a whole value and a wanted kind and gives a reference-counted object or null, so those
 * tests go through Parsed, which owns the text and drops the reference. Parse fills a
 * default-built object from one spec, and Write is compared with exact strings after the fields
 * were set by hand. The tests share no state.
 */
#include "rtsp_transport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Parses a header value with the kind; the object is released when the holder goes.
struct Parsed {
    // text is declared before transport and so is built first: ParseList gets pointers into the
    // holder's own copy, which lives as long as the parsed object.
    explicit Parsed(const std::string& value, DWORD kind)
        : text(value), transport(CRtspTransport::ParseList(text.data(), text.data() + text.size(), kind)) {}
    // A refused value leaves transport null, and then there is no reference to give back.
    ~Parsed() {
        if (transport)
            transport->ReleaseReference();
    }
    std::string text;
    CRtspTransport* transport;
};

}  // namespace

TEST(CRtspTransport, ParsesServerAndClientPortsOfAUdpAnswer) {
    Parsed parsed("RTP/AVP;unicast;client_port=2000-2001;server_port=6970-6971\r\n", CRtspTransport::kUdpUnicast);
    // ASSERT ends the test here on null, since the checks below dereference the pointer.
    ASSERT_NE(parsed.transport, nullptr);
    EXPECT_EQ(parsed.transport->m_serverPortFirst, 6970u);
    EXPECT_EQ(parsed.transport->m_serverPortSecond, 6971u);
    EXPECT_EQ(parsed.transport->m_clientPortFirst, 2000u);
    EXPECT_EQ(parsed.transport->m_clientPortSecond, 2001u);
    EXPECT_EQ(parsed.transport->m_tcp, 0u);
}

TEST(CRtspTransport, AcceptsByKind) {
    struct Case {
        const char* value;
        DWORD kind;
        bool accepted;
    };
    // The first row names a server_port but no client_port and is refused for UDP. The fourth has
    // the shape that the list test below accepts for kUdpUnicast, so there the bare kind 2 alone
    // causes the refusal.
    const Case cases[] = {
        {"RTP/AVP;unicast;server_port=6970-6971\r\n", CRtspTransport::kUdpUnicast, false},
        {"RTP/AVP/TCP;unicast;interleaved=0-1\r\n", CRtspTransport::kTcp, true},
        {"RTP/AVP/TCP;unicast;interleaved=0-1\r\n", CRtspTransport::kUdpUnicast, false},
        {"RTP/AVP;unicast;client_port=2000-2001\r\n", 2, false},
        {"RTX/AVP/TCP;unicast\r\n", CRtspTransport::kTcp, false},  // wrong protocol leaves TCP clear
        {"rtp/avp/tcp\r\n", CRtspTransport::kTcp, true},           // keywords ignore case
    };
    for (const Case& c : cases) {
        Parsed parsed(c.value, c.kind);
        EXPECT_EQ(parsed.transport != nullptr, c.accepted) << c.value << " kind " << c.kind;
    }
}

TEST(CRtspTransport, ReadsInterleavedChannelsAndKeepsTheFirstAcceptableOfAList) {
    Parsed tcp("RTP/AVP/TCP;unicast;interleaved=0-1\r\n", CRtspTransport::kTcp);
    ASSERT_NE(tcp.transport, nullptr);
    EXPECT_EQ(tcp.transport->m_interleaved, 1u);
    EXPECT_EQ(tcp.transport->m_channelFirst, 0u);
    EXPECT_EQ(tcp.transport->m_channelSecond, 1u);

    // The TCP entry before the comma does not fit the wanted kind and is passed over. Ports 4000
    // and 4001 with m_tcp at 0 show that the second entry was taken and that nothing of the first
    // stuck to it.
    Parsed list("RTP/AVP/TCP;unicast, RTP/AVP;unicast;client_port=4000-4001\r\n", CRtspTransport::kUdpUnicast);
    ASSERT_NE(list.transport, nullptr);
    EXPECT_EQ(list.transport->m_clientPortFirst, 4000u);
    EXPECT_EQ(list.transport->m_clientPortSecond, 4001u);
    EXPECT_EQ(list.transport->m_tcp, 0u);
}

TEST(CRtspTransport, ParsesSingleParameters) {
    struct Case {
        const char* spec;
        void (*check)(const CRtspTransport&);
    };
    const Case cases[] = {
        {"client_port=5000;", [](const CRtspTransport& t) {
             // A single port fills the first field; the second stays 0, which stands for "no
             // range".
             EXPECT_EQ(t.m_clientPortFirst, 5000u);
             EXPECT_EQ(t.m_clientPortSecond, 0u);
         }},
        {"mode=RECORD;", [](const CRtspTransport& t) { EXPECT_EQ(t.m_record, 1u); }},
        {"mode=\"RECORD\";", [](const CRtspTransport& t) { EXPECT_EQ(t.m_record, 1u); }},
        {"mode=PLAY;", [](const CRtspTransport& t) { EXPECT_EQ(t.m_record, 0u); }},
        {"destination=1.2.3.4;", [](const CRtspTransport& t) { EXPECT_EQ(t.m_destination, "1.2.3.4"); }},
        {"destination;", [](const CRtspTransport& t) { EXPECT_EQ(t.m_destination, ""); }},
        {"source=5.6.7.8;ssrc=AB12;append;multicast;", [](const CRtspTransport& t) {
             EXPECT_EQ(t.m_source, "5.6.7.8");
             EXPECT_EQ(t.m_ssrc, "AB12");
             EXPECT_EQ(t.m_append, 1u);
             EXPECT_EQ(t.m_multicast, 1u);
         }},
        // "server_port" matches only as a whole word; blanks before the digits read as 0.
        {"server_portx=7;server_port= 9;", [](const CRtspTransport& t) { EXPECT_EQ(t.m_serverPortFirst, 0u); }},
        {"ttl=4;x-pn-tng/tcp;layers=2;", [](const CRtspTransport& t) { EXPECT_EQ(t.m_tcp, 0u); }},
    };
    for (const Case& c : cases) {
        CRtspTransport transport;
        const std::string spec = c.spec;
        transport.Parse(spec.data(), spec.data() + spec.size());
        // The check functions do not know which spec they look at; the trace adds it to their
        // failure messages.
        SCOPED_TRACE(c.spec);
        c.check(transport);
    }
}

TEST(CRtspTransport, WritesTheFormsOfTheTable) {
    struct Case {
        DWORD tcp, multicast, tunnel, interleaved, first, second;
        const char* destination;
        DWORD clientFirst, clientSecond, serverFirst;
        DWORD record;
        const char* expected;
    };
    // Zero and empty fields are left out of the text. In the fifth row the second channel is 0, so
    // "interleaved=0" is written without a range; the multicast row sets the first server port
    // alone and gets "server_port=6970". In the last row the tunnel flag replaces both the
    // protocol and the "unicast" word.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, "", 0, 0, 0, 0, "RTP/AVP;unicast;mode=\"PLAY\""},
        {0, 0, 0, 0, 0, 0, "10.0.0.5", 2000, 2001, 0, 0,
         "RTP/AVP;unicast;destination=10.0.0.5;client_port=2000-2001;mode=\"PLAY\""},
        {1, 0, 0, 0, 0, 0, "10.0.0.5", 0, 0, 0, 0, "RTP/AVP/TCP;unicast;destination=10.0.0.5;mode=\"PLAY\""},
        {1, 0, 0, 1, 0, 1, "", 0, 0, 0, 0, "RTP/AVP/TCP;unicast;interleaved=0-1;mode=\"PLAY\""},
        {1, 0, 0, 1, 0, 0, "", 0, 0, 0, 0, "RTP/AVP/TCP;unicast;interleaved=0;mode=\"PLAY\""},
        {0, 0, 0, 1, 0, 1, "", 0, 0, 0, 0, "RTP/AVP;unicast;mode=\"PLAY\""},  // interleaved needs TCP
        {0, 1, 0, 0, 0, 0, "", 0, 0, 6970, 1, "RTP/AVP;multicast;server_port=6970;mode=\"RECORD\""},
        {0, 0, 1, 1, 2, 3, "", 0, 0, 0, 0, "x-pn-tng/tcp;interleaved=2-3;mode=\"PLAY\""},
    };
    for (const Case& c : cases) {
        CRtspTransport t;
        t.m_tcp = c.tcp;
        t.m_multicast = c.multicast;
        t.m_tunnel = c.tunnel;
        t.m_interleaved = c.interleaved;
        t.m_channelFirst = c.first;
        t.m_channelSecond = c.second;
        t.m_destination = c.destination;
        t.m_clientPortFirst = c.clientFirst;
        t.m_clientPortSecond = c.clientSecond;
        t.m_serverPortFirst = c.serverFirst;
        t.m_record = c.record;
        std::string out;
        t.Write(out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(CRtspTransport, ClearKeepsOnlyTheTunnelFlag) {
    CRtspTransport t;
    const std::string spec = "RTP/AVP/TCP;destination=1.2.3.4;client_port=1-2;interleaved=3-4;";
    t.Parse(spec.data(), spec.data() + spec.size());
    t.m_tunnel = 1;
    // The channels 3-4 are the telling part: the tunnel form writes interleaved channels when they
    // are set, as the last row of the table above shows, so their absence below proves that Clear
    // reset them.
    t.Clear();
    std::string out;
    t.Write(out);
    EXPECT_EQ(out, "x-pn-tng/tcp;mode=\"PLAY\"");
}
