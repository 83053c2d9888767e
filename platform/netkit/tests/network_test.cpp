/*
 * Runs timers, URL parsing, TCP and UDP transports and the HTTP client channel against real
 * loopback sockets. Tests that need the reactor start a ReactorThread, create and use the network
 * objects inside Call, and poll for results with WaitFor. Callbacks land in sinks that simply
 * store what they were told, and the test then compares those lists. The objects are disconnected
 * and released in a last Call, before the ReactorThread is destroyed and its reactor stops.
 */
#include "netkit/channel.h"
#include "netkit/connection_manager.h"
#include "netkit/http_url.h"
#include "netkit/inet_addr.h"
#include "netkit/message_block.h"
#include "netkit/result_codes.h"
#include "netkit/tests/local_server.h"
#include "netkit/tests/reactor_thread.h"
#include "netkit/time_value.h"
#include "netkit/timer_wrapper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Counts timer callbacks and can cancel its timer from inside one. The counter is a plain int
// because the tests read it inside Call or WaitFor, which run on the reactor like the callback
// itself.
class CountingTimerSink : public CCmTimerWrapperIDSink {
public:
    void OnTimer(CCmTimerWrapperID* id) override {
        ++fired;
        // Zero means never cancel. With 3, the third callback cancels the timer, so `fired` must
        // stay at 3.
        if (cancelAt && fired == cancelAt)
            id->Cancel();
    }
    int fired = 0;
    int cancelAt = 0;
};

// Records what a transport or channel reports.
class RecordingSink : public ICmChannelSink, public ICmAcceptorConnectorSink {
public:
    void OnReceive(CCmMessageBlock& data, ICmTransport*, CCmTransportParameter*) override {
        // The string is sized from the whole chain, so a message spread over several blocks is
        // stored as one entry.
        std::string bytes(data.GetChainedLength(), '\0');
        data.Read(bytes.data(), static_cast<DWORD>(bytes.size()));
        received.push_back(bytes);
    }
    void OnSend(ICmTransport*, CCmTransportParameter*) override {}
    void OnDisconnect(int reason, ICmTransport*) override { disconnects.push_back(reason); }
    void OnConnect(int result, ICmChannel*) override { connects.push_back(result); }
    // Serves both ends of a connection: an acceptor reports its new peers here and a connector its
    // outcome. The result is recorded even when there is no transport, which is how a test sees a
    // failed connection.
    void OnConnectIndication(int result, ICmTransport* transport, ICmAcceptorConnectorId*) override {
        connects.push_back(result);
        if (transport && keep) {
            // This reference keeps the stored pointer valid until ReleaseAll gives it back.
            // Opening with this sink then directs the transport's data and disconnect callbacks to
            // the same object.
            transport->AddReference();
            transports.push_back(transport);
            transport->OpenWithSink(this);
        }
    }
    // Has to run on the reactor, like other uses of the transports. Each one is disconnected
    // before its reference is dropped, because the pointer may not be used after that. Clearing
    // the list makes a second call harmless to transports already released.
    void ReleaseAll() {
        for (ICmTransport* t : transports) {
            t->Disconnect(0);
            t->ReleaseReference();
        }
        transports.clear();
    }
    // When false, only the result of a connection is recorded; the transport is neither referenced
    // nor opened.
    bool keep = true;
    std::vector<std::string> received;
    std::vector<int> disconnects;
    std::vector<int> connects;
    std::vector<ICmTransport*> transports;
};

// A socket of the type bound to an ephemeral port of 127.0.0.1; `addr` gets the address.
int BindLoopback(int type, sockaddr_in& addr) {
    const int fd = ::socket(AF_INET, type, 0);
    // Zeroing the address leaves port 0, which asks the system for a free port; getsockname below
    // reads back the one it chose. The caller owns the returned descriptor and closes it.
    addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    return fd;
}

}  // namespace

TEST(CCmTimerWrapperID, FiresOnceOrRepeatsUntilCancelled) {
    ReactorThread reactor;
    CountingTimerSink once, repeating;
    repeating.cancelAt = 3;
    CCmTimerWrapperID a, b;
    ASSERT_TRUE(reactor.Call([&] {
        // A count of 1 fires once, after 10 ms; a count of 0 in the next call repeats every 5 ms
        // until cancelled.
        EXPECT_EQ(a.Schedule(&once, CCmTimeValue(LONG{0}, LONG{10000}), 1), CM_OK);
        EXPECT_EQ(b.Schedule(&repeating, CCmTimeValue(LONG{0}, LONG{5000}), 0), CM_OK);
    }));
    ASSERT_TRUE(reactor.WaitFor([&] { return repeating.fired == 3 && once.fired == 1; }));
    // Sixty milliseconds is twelve periods of the repeating timer, so one that survived its
    // cancellation would have time to push the counter past 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    reactor.Call([&] {
        EXPECT_EQ(once.fired, 1);
        EXPECT_EQ(repeating.fired, 3);
        EXPECT_FALSE(a.IsScheduled());
        EXPECT_FALSE(b.IsScheduled());
        // A repeating timer needs an interval.
        EXPECT_EQ(b.Schedule(&repeating, CCmTimeValue(), 0), CM_ERROR_INVALID_ARG);
    });
}

TEST(CCmHttpUrl, ParsesHttpAndHttpsUrls) {
    struct Case {
        const char* spec;
        bool valid;
        const char* host;
        WORD port;
        const char* path;
    };
    // The valid rows fix the normal form: the scheme may be in capitals, a missing port becomes
    // 80, a missing path becomes "/", and a bare query gains a slash, so "?q" yields "/?q".
    // Brackets stay part of an IPv6 host. The refused rows include an empty host, a port above
    // 65535, and spaces or line breaks, which would otherwise end up inside the HTTP request line.
    const Case cases[] = {
        {"http://example.test/orvsa.smi?ticket=abc", true, "example.test", 80, "/orvsa.smi?ticket=abc"},
        {"HTTPS://example.test:8443", true, "example.test", 8443, "/"},
        {"http://10.0.0.1?q", true, "10.0.0.1", 80, "/?q"},
        {"rtsp://example.test/", false, "", 0, ""},
        {"http://:80/", false, "", 0, ""},
        {"http://host:99999/", false, "", 0, ""},
        {"http://host/a b", false, "", 0, ""},
        {"http://host/a\r\nX: y", false, "", 0, ""},
        // A colon outside brackets would be read as the port's once the URL is spelt again.
        {"http://a:b:80/", false, "", 0, ""},
        {"http://[::1]:8080/x", true, "[::1]", 8080, "/x"},
        {"http://[::1]/", true, "[::1]", 80, "/"},
    };
    for (const Case& c : cases) {
        CCmHttpUrl* url = CCmHttpUrl::Parse(c.spec);
        EXPECT_EQ(url != nullptr, c.valid) << c.spec;
        if (!url)
            continue;
        EXPECT_EQ(url->GetHostName(), c.host);
        EXPECT_EQ(url->GetPort(), c.port);
        EXPECT_EQ(url->GetPathAndQuery(), c.path);
        url->AddReference();
        url->ReleaseReference();
    }
}

TEST(CCmTransportTcp, ConnectsSendsAndReceivesOverLoopback) {
    ReactorThread reactor;
    RecordingSink server, client;
    ICmAcceptor* acceptor = nullptr;
    ICmConnector* connector = nullptr;
    ASSERT_TRUE(reactor.Call([&] {
        ASSERT_EQ(CCmConnectionManager::Instance()->CreateConnectionServer(CCmConnectionManager::CTYPE_TCP, acceptor),
                  CM_OK);
        // Port 0 lets the system pick a free port, so the listener must be started before
        // GetListenPort can tell the connector where to go.
        ASSERT_EQ(acceptor->StartListen(&server, CCmInetAddr("127.0.0.1", 0)), CM_OK);
        ASSERT_EQ(CCmConnectionManager::Instance()->CreateConnectionClient(0x100001, connector), CM_OK);
        connector->AsycConnect(&client, CCmInetAddr("127.0.0.1", acceptor->GetListenPort()));
    }));
    // The two ends learn of the connection in separate callbacks, in no fixed order, so the test
    // waits until both have a transport.
    ASSERT_TRUE(reactor.WaitFor([&] { return client.transports.size() == 1 && server.transports.size() == 1; }));
    reactor.Call([&] {
        DWORD type = 0;
        EXPECT_EQ(client.transports[0]->GetOption(CM_OPT_TRANSPORT_TRAN_TYPE, &type), CM_OK);
        EXPECT_EQ(type, static_cast<DWORD>(CM_TRANSPORT_TYPE_TCP));
        CCmInetAddr local;
        EXPECT_EQ(client.transports[0]->GetOption(CM_OPT_TRANSPORT_LOCAL_ADDR, &local), CM_OK);
        EXPECT_EQ(local.GetIpDisplayName(), "127.0.0.1");
        CCmMessageBlock block(5, "hello", 5);
        EXPECT_EQ(client.transports[0]->SendData(block), CM_OK);
    });
    ASSERT_TRUE(reactor.WaitFor([&] { return !server.received.empty(); }));
    EXPECT_EQ(server.received[0], "hello");
    // The server closes: the client hears of it once.
    reactor.Call([&] { server.ReleaseAll(); });
    ASSERT_TRUE(reactor.WaitFor([&] { return client.disconnects.size() == 1; }));
    // A close by the other side reaches the client as this reason, through OnDisconnect.
    EXPECT_EQ(client.disconnects[0], CM_ERROR_NETWORK_SOCKET_CLOSE);
    reactor.Call([&] {
        client.ReleaseAll();
        acceptor->StopListen(0);
        acceptor->ReleaseReference();
        connector->ReleaseReference();
    });
}

// The refusal is expected through the sink, not as a return value: the connect call only starts
// the attempt, and its result arrives later on the reactor.
TEST(CCmConnectorTcp, ReportsARefusedConnection) {
    ReactorThread reactor;
    RecordingSink client;
    ICmConnector* connector = nullptr;
    sockaddr_in addr;
    ::close(BindLoopback(SOCK_STREAM, addr));  // bound once, nothing listens there now
    reactor.Call([&] {
        CCmConnectionManager::Instance()->CreateConnectionClient(CCmConnectionManager::CTYPE_TCP, connector);
        connector->AsycConnect(&client, CCmInetAddr("127.0.0.1", ntohs(addr.sin_port)));
    });
    ASSERT_TRUE(reactor.WaitFor([&] { return client.connects.size() == 1; }));
    EXPECT_EQ(client.connects[0], CM_ERROR_NETWORK_CONNECT_ERROR);
    reactor.Call([&] { connector->ReleaseReference(); });
}

TEST(CCmConnectorUdp, ConnectsAndCarriesOneMessagePerDatagram) {
    ReactorThread reactor;
    sockaddr_in addr;
    // The peer is a bare socket rather than another transport, so the test sees the datagrams
    // exactly as they travel.
    const int peer = BindLoopback(SOCK_DGRAM, addr);
    // Bounds the recvfrom below: if nothing arrives within three seconds it returns -1 and the
    // test fails instead of hanging.
    timeval tv{3, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    RecordingSink client;
    ICmConnector* connector = nullptr;
    reactor.Call([&] {
        CCmConnectionManager::Instance()->CreateConnectionClient(CCmConnectionManager::CTYPE_UDP, connector);
        connector->AsycConnect(&client, CCmInetAddr("127.0.0.1", ntohs(addr.sin_port)));
    });
    // A UDP connection is reported without any answer from the peer, which has neither read nor
    // sent anything yet.
    ASSERT_TRUE(reactor.WaitFor([&] { return client.transports.size() == 1; }));
    reactor.Call([&] {
        CCmMessageBlock block(3, "abc", 3);
        client.transports[0]->SendData(block);
    });
    char got[16];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // Besides the payload this yields the address the transport sends from, the only way for the
    // peer to know where its two replies must go.
    ASSERT_EQ(::recvfrom(peer, got, sizeof got, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), 3);
    EXPECT_EQ(std::string(got, 3), "abc");
    ::sendto(peer, "one", 3, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    ::sendto(peer, "two!", 4, 0, reinterpret_cast<sockaddr*>(&from), fromLength);
    ASSERT_TRUE(reactor.WaitFor([&] { return client.received.size() == 2; }));
    // Two datagrams sent back to back must stay two messages; merging them as a stream could would
    // give "onetwo!".
    EXPECT_EQ(client.received[0], "one");
    EXPECT_EQ(client.received[1], "two!");
    reactor.Call([&] {
        client.ReleaseAll();
        connector->ReleaseReference();
    });
    ::close(peer);
}

// Three datagrams from two source addresses must produce two server transports: the client's two
// messages share one, and the bare socket gets another.
TEST(CCmAcceptorUdp, GivesEachPeerATransportOfItsOwn) {
    ReactorThread reactor;
    RecordingSink server, client;
    ICmAcceptor* acceptor = nullptr;
    ICmConnector* connector = nullptr;
    ASSERT_TRUE(reactor.Call([&] {
        ASSERT_EQ(CCmConnectionManager::Instance()->CreateConnectionServer(CCmConnectionManager::CTYPE_UDP, acceptor),
                  CM_OK);
        ASSERT_EQ(acceptor->StartListen(&server, CCmInetAddr("127.0.0.1", 0)), CM_OK);
        CCmConnectionManager::Instance()->CreateConnectionClient(CCmConnectionManager::CTYPE_UDP, connector);
        connector->AsycConnect(&client, CCmInetAddr("127.0.0.1", acceptor->GetListenPort()));
    }));
    ASSERT_TRUE(reactor.WaitFor([&] { return client.transports.size() == 1; }));
    sockaddr_in addr;
    const int other = BindLoopback(SOCK_DGRAM, addr);
    // `addr` held the extra socket's own address. Replacing the port turns it into the acceptor's
    // address, since both are on 127.0.0.1.
    addr.sin_port = htons(acceptor->GetListenPort());
    // Call returns only after both sends have run, so "third" leaves last and the checks below can
    // expect a fixed order.
    reactor.Call([&] {
        CCmMessageBlock first(5, "first", 5);
        client.transports[0]->SendData(first);
        CCmMessageBlock second(6, "second", 6);
        client.transports[0]->SendData(second);
    });
    ::sendto(other, "third", 5, 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ASSERT_TRUE(reactor.WaitFor([&] { return server.received.size() == 3; }));
    EXPECT_EQ(server.transports.size(), 2u);  // two peers
    EXPECT_EQ(server.received[0], "first");
    EXPECT_EQ(server.received[1], "second");
    EXPECT_EQ(server.received[2], "third");
    reactor.Call([&] {
        CCmMessageBlock answer(5, "reply", 5);
        // The client's datagram came first, so entry 0 is its transport, and the reply must come
        // out at the client.
        server.transports[0]->SendData(answer);
    });
    ASSERT_TRUE(reactor.WaitFor([&] { return client.received.size() == 1; }));
    EXPECT_EQ(client.received[0], "reply");
    reactor.Call([&] {
        server.ReleaseAll();
        client.ReleaseAll();
        acceptor->StopListen(0);
        acceptor->ReleaseReference();
        connector->ReleaseReference();
    });
    ::close(other);
}

TEST(CCmChannelHttpClient, DeliversTheBodyWithItsStatusAndRefusesOversizedAnswers) {
    // One scripted answer and what the channel must make of it. `limit` is the largest body
    // accepted, `reason` the expected disconnect code, and a status of -1 means no status line was
    // understood.
    struct Case {
        std::string answer;
        DWORD limit;
        bool delivered;
        LONG status;
        std::string body;
        int reason;
    };
    const std::string big(2000, 'x');
    const int closed = CM_ERROR_NETWORK_SOCKET_CLOSE;
    const int limit = CM_ERROR_NETWORK_RECEIVE_LIMIT;
    const int bad = CM_ERROR_NETWORK_HTTP_BAD_RESPONSE;
    // Delivery does not depend on the status: a 404 passes its body on like a 200. The 2000-byte
    // body breaks the 1024 limit both when Content-Length announces it and when only the close
    // ends it. A chunked answer is refused, although its status 200 is still reported.
    const Case cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!", 1024, true, 404, "not here!", closed},
        {"HTTP/1.0 200 OK\r\n\r\nuntil close", 1024, true, 200, "until close", closed},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n" + big, 1024, false, 200, "", limit},
        {"HTTP/1.0 200 OK\r\n\r\n" + big, 1024, false, 200, "", limit},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 1024, false, 200, "", bad},
        {"garbage\r\n\r\n", 1024, false, -1, "", bad},
        {"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n", 1024, true, 204, "", closed},
    };
    for (const Case& c : cases) {
        // The script needs the server, which does not exist until its constructor has taken the
        // script. The pointer closes that loop: it is set before the channel opens, and no client
        // connects earlier.
        LocalServer* self = nullptr;
        LocalServer server([&self, &c](LocalServer::Connection& connection) {
            const std::string request = connection.ReadUntil("\r\n\r\n");
            self->Record(request);
            connection.Write(c.answer);
        });
        self = &server;
        ReactorThread reactor;
        RecordingSink sink;
        ICmChannelHttpClient* channel = nullptr;
        reactor.Call([&] {
            CCmHttpUrl* url = nullptr;
            ASSERT_EQ(CCmChannelManager::Instance()->CreateUrl(
                          url, "http://127.0.0.1:" + std::to_string(server.Port()) + "/orvsa.smi?ticket=t"),
                      CM_OK);
            ASSERT_EQ(CCmChannelManager::Instance()->CreateChannelHttpClient(channel, url, 4), CM_OK);
            // The test gives up its reference before the channel opens, so the channel must keep
            // the URL alive by itself.
            url->ReleaseReference();
            channel->AsyncOpen(&sink);
        });
        ASSERT_TRUE(reactor.WaitFor([&] { return sink.connects.size() == 1; }));
        reactor.Call([&] {
            // The limit is in place before the request goes out, and the server answers only after
            // reading the request, so no byte of the answer can arrive ahead of it.
            DWORD limit = c.limit;
            channel->SetOption(CM_OPT_TRANSPORT_RCV_LIMIT, &limit);
            // An empty block is enough to make the channel send its GET request.
            CCmMessageBlock empty(0);
            EXPECT_EQ(channel->SendData(empty), CM_OK);
        });
        ASSERT_TRUE(reactor.WaitFor([&] { return !sink.disconnects.empty() || !sink.received.empty(); }));
        // A delivered body may come before the disconnect, so this gives the latter up to half a
        // second more. The result is ignored because the size check below fails if it never came.
        reactor.WaitFor([&] { return !sink.disconnects.empty(); }, std::chrono::milliseconds(500));
        reactor.Call([&] {
            EXPECT_EQ(!sink.received.empty(), c.delivered) << c.answer.substr(0, 40);
            EXPECT_LE(sink.received.size(), 1u) << c.answer.substr(0, 40);
            if (c.delivered) {
                EXPECT_EQ(sink.received[0], c.body);
            }
            LONG status = -1;
            channel->GetResponseStatus(status);
            EXPECT_EQ(status, c.status);
            ASSERT_EQ(sink.disconnects.size(), 1u);
            EXPECT_EQ(sink.disconnects[0], c.reason) << c.answer.substr(0, 40);
            channel->Disconnect(0);
            channel->ReleaseReference();
        });
        ASSERT_TRUE(reactor.WaitFor([&] { return server.Requests().size() == 1; }));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It stops before the port, which differs from run to run.
        EXPECT_EQ(server.Requests()[0].rfind("GET /orvsa.smi?ticket=t HTTP/1.1\r\nHost: 127.0.0.1:", 0), 0u);
    }
}
