/*
 * Runs a CRTCPConnector against a real UDP socket on the loopback address that plays the remote
 * end. The fixture opens that socket, then builds the session and the connector through the
 * reactor, and the tests call Connect the same way. They check both sides: what the connector
 * reports and which datagrams the socket receives.
 */
#include "rtcp_connector.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "netkit/connection_manager.h"
#include "netkit/result_codes.h"
#include "netkit/tests/reactor_thread.h"
#include "null_session_sink.h"
#include "session.h"

namespace {

class RtcpConnector : public ::testing::Test {
protected:
    RtcpConnector() {
        peer = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // The address was bound with port 0, so the system chose a free port and it has to be read
        // back here.
        socklen_t length = sizeof addr;
        ::getsockname(peer, reinterpret_cast<sockaddr*>(&addr), &length);
        port = ntohs(addr.sin_port);
        // After 300 ms without a datagram recv gives up, so ReceiveOne returns an empty string
        // instead of blocking the test.
        timeval tv{0, 300000};
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        reactor.Call([this] {
            IStreamingSessionInterface* made = nullptr;
            CreateStreamingSessionInstance(&sink, &made);
            session = static_cast<CSession*>(made);
            const char ticket[] = "t";
            session->Initialize(ticket, 1, 0, 0, 0, 0, 0x01020304, 0);
            connector = std::make_unique<CRTCPConnector>(session, CCmChannelManager::Instance(),
                                                         CCmConnectionManager::Instance());
        });
    }
    ~RtcpConnector() override {
        reactor.Call([this] {
            // The connector was built on the session, so it goes first, while the session still
            // exists.
            connector.reset();
            session->Destroy();
        });
        ::close(peer);
    }
    std::string ReceiveOne() {
        char buffer[64];
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }

    ReactorThread reactor;
    NullSessionSink sink;
    CSession* session = nullptr;
    std::unique_ptr<CRTCPConnector> connector;
    int peer = -1;
    WORD port = 0;
};

}  // namespace

TEST_F(RtcpConnector, OnlyUdpMakesAConnection) {
    DWORD result = 1;
    reactor.Call([&] { result = connector->Connect("127.0.0.1", &port, CMRGT_TCP); });
    EXPECT_EQ(result, CM_OK);
    EXPECT_EQ(connector->GetType(), static_cast<DWORD>(CMRGT_TCP));
    // Gives the reactor time to act on the call, so that an unwanted connection would show up in
    // the checks below.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Starting from a non-null value proves that GetTransport itself writes the null.
    ICmTransport* transport = reinterpret_cast<ICmTransport*>(1);
    reactor.Call([&] { connector->GetTransport(transport); });
    EXPECT_EQ(transport, nullptr);
    EXPECT_EQ(ReceiveOne(), "");
}

TEST_F(RtcpConnector, AUdpConnectionSendsTheGreetingOnce) {
    // The second connect replaces the first before it is indicated.
    reactor.Call([&] {
        // Both connects run inside one reactor call, so no event of the first is handled between
        // them.
        EXPECT_EQ(connector->Connect("127.0.0.1", &port, CMRGT_UDP), CM_OK);
        EXPECT_EQ(connector->Connect("127.0.0.1", &port, CMRGT_UDP), CM_OK);
    });
    // After 0x64 come the four bytes of the 0x01020304 given to Initialize, high byte first, and
    // four zeros. The length 9 must be stated because the zeros would otherwise end the string
    // early.
    EXPECT_EQ(ReceiveOne(), std::string("\x64\x01\x02\x03\x04\x00\x00\x00\x00", 9));
    // A second greeting here would mean that the replaced connection had also sent one.
    EXPECT_EQ(ReceiveOne(), "");
    ASSERT_TRUE(reactor.WaitFor([&] {
        ICmTransport* transport = nullptr;
        connector->GetTransport(transport);
        return transport != nullptr;
    }));
}
