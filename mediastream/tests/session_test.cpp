/*
 * Drives CSession from join to leave against scripted loopback servers: a session manager
 * answering over HTTP, a streaming server speaking RTSP directly or through an HTTP or SSL tunnel,
 * UDP peers and a GStreamer server. The session is made, driven and destroyed on a reactor thread,
 * which the tests reach through reactor.Call and WaitFor. The servers record what they were sent
 * and the sink records what it was told, and the checks compare both lists. Long timers are not
 * waited for: the tests call OnTimer themselves. Several tests also search the global trace file
 * for the ticket or the tunnel cookie.
 */
#include "session.h"

#include <gtest/gtest.h>

// The random source is swapped for a failing one through OpenSSL's older method interface.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/rand.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "netkit/tests/local_server.h"
#include "netkit/result_codes.h"
#include "netkit/message_block.h"
#include "netkit/tls_context.h"
#include "netkit/trace_file.h"
#include "netkit/tests/reactor_thread.h"
#include "audio_stream_acceptor.h"
#include "oss_connector.h"
#include "rtsp_client.h"
#include "ssm_connector.h"
#include "streaming_session.h"

namespace {

const std::string kDataDir = PD_TEST_DATA_DIR;
// Holds no character that needs percent-encoding, so the expected URLs can append it as it is. It
// must also stay a text that no trace line would contain by chance, because the trace tests search
// for it.
const char kTicket[] = "TK-9f8e7d6c5b4a";

// The test CA is trusted by every TLS connection of this program.
const bool kCaSet = [] {
    // Runs while the program's globals are built, before main and so before a test can open a TLS
    // connection. kDataDir is defined above it in this file and is therefore ready. The last
    // argument replaces a value inherited from the environment.
    setenv(kNetkitCaFileVariable, (kDataDir + "/test_ca.pem").c_str(), 1);
    return true;
}();

// Turns each callback into a text such as "event 19" or "media 60" and keeps them in order of
// arrival. The reactor thread writes while the test thread reads, so one mutex guards both lists
// and the getters hand out copies.
class RecordingSink : public IStreamingSessionSink {
public:
    DWORD OnJoinResult(DWORD result) override { return Add("join", result); }
    DWORD OnLeaveResult(DWORD result) override { return Add("leave", result); }
    DWORD OnSessionEvent(DWORD event) override { return Add("event", event); }
    DWORD OnMediaData(const char* data, DWORD length) override {
        {
            // The lock ends with this block because Add takes the same mutex, and one thread
            // cannot lock a std::mutex twice.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_media.emplace_back(data, length);
        }
        return Add("media", length);
    }
    // The tests below see kind 0 for media over UDP, 1 for media on the RTSP connection and 2 for
    // the HTTP tunnel.
    DWORD OnTransportType(DWORD kind) override { return Add("transport", kind); }

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> Media() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_media;
    }
    // Compares whole texts, so "event 2" would not count "event 22". It works on the copy from
    // Calls and holds no lock while comparing.
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (const std::string& c : Calls())
            n += c == call;
        return n;
    }
    bool Has(const std::string& call) const {
        for (const std::string& c : Calls())
            if (c == call)
                return true;
        return false;
    }

private:
    DWORD Add(const char* name, DWORD value) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::string(name) + " " + std::to_string(value));
        return 0;
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_media;
};

// Closes the trace file and gives what was written to it.
std::string ClosedTraceText(const std::string& path) {
    // Closing comes first, so what is traced later cannot be in the returned text: call this after
    // the last step under test. The trace file is one object for the whole program, and a test
    // that opens it has to close it again for the next one.
    g_orv_tracefile_MMP.Close();
    std::ifstream traces(path);
    std::stringstream text;
    text << traces.rdbuf();
    return text.str();
}

// A loopback port nothing listens on.
unsigned short ClosedPort() {
    // The server picks a free port, and destroying it leaves a number on which connections are
    // refused. Tests use it to make one way of connecting fail at once instead of by a time-out.
    auto closed = std::make_unique<LocalServer>([](LocalServer::Connection&) {});
    const unsigned short port = closed->Port();
    closed.reset();
    return port;
}

// `status` is the code with its reason, such as "302 Found". The length comes from the body, so an
// empty body gives "Content-Length: 0" and the client can tell the answer is complete while the
// connection is still open.
std::string HttpAnswer(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// A session manager that records the request and answers with `body`.
LocalServer::Script SessionManager(LocalServer*& self, std::string status, std::function<std::string()> body) {
    // The server does not exist yet when its script is made, so the script keeps a reference to
    // the caller's pointer. The caller must point it at the server before a session joins, and the
    // pointer must outlive the server. `status` and `body` are copies, and body() runs anew for
    // each request.
    return [&self, status, body](LocalServer::Connection& connection) {
        const std::string request = connection.ReadUntil("\r\n\r\n");
        if (request.empty())
            return;
        // Recorded only when a request was read. That lets a test take an empty Requests() as
        // proof that the client connected but sent nothing.
        self->Record(request);
        connection.Write(HttpAnswer(status, body()));
        connection.ReadUntil("never", 200);  // let the client close first
    };
}

// How a scripted streaming server answers.
struct StreamingScript {
    // Sent as the value of the Session header. The client has to echo the part before the
    // semicolon alone: "12345" here.
    std::string session = "12345;timeout=60";
    // The media port and the control port, joined by a dash. The UDP tests put the ports of their
    // own sockets here.
    std::string serverPorts = "6970-6971";
    // Runs once the PLAY answer is out (media to send, for instance).
    std::function<void(LocalServer::Connection&)> afterPlay;
};

// The 200 answer to an RTSP request; SETUP hands out the session.
std::string RtspAnswer(const std::string& request, const StreamingScript& script) {
    // "CSeq: " is 6 characters long. With the header found at 20, "CSeq: 3" ends at 27, so the
    // number starts at 26 and is 27 - 20 - 6 = 1 character long. The answer must carry the
    // request's own number, which is how RTSP pairs the two.
    const size_t at = request.find("CSeq: ");
    const std::string cseq = at == std::string::npos ? "0" : request.substr(at + 6, request.find("\r\n", at) - at - 6);
    std::string answer = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n";
    // rfind with position 0 can match only at the very start, so it tests for a prefix. The
    // DESCRIBE body "v=0" with its line end is the 5 bytes announced. SETUP gets the same UDP
    // transport line whatever the request asked for, so this server never turns a transport down.
    if (request.rfind("DESCRIBE", 0) == 0)
        answer += "Content-Type: application/sdp\r\nContent-Length: 5\r\n\r\nv=0\r\n";
    else if (request.rfind("SETUP", 0) == 0)
        answer += "Session: " + script.session + "\r\nTransport: RTP/AVP;unicast;client_port=2000-2001;"
                  "server_port=" + script.serverPorts + "\r\n\r\n";
    else
        answer += "\r\n";
    return answer;
}

// A streaming server answering OPTIONS, DESCRIBE, SETUP, PLAY and TEARDOWN with 200.
LocalServer::Script StreamingServer(LocalServer*& self, StreamingScript script = {}) {
    return [&self, script](LocalServer::Connection& connection) {
        // One dialogue from OPTIONS to TEARDOWN is five requests; eight leaves room for keep-alive
        // OPTIONS on the same connection. Each new connection starts the count again.
        for (int i = 0; i < 8; ++i) {
            const std::string request = connection.ReadUntil("\r\n\r\n");
            if (request.empty())
                return;
            // Recorded before it is answered, so once the client has acted on an answer the
            // request is already in the list. The reverse does not hold: a recorded request may
            // still be waiting for its answer.
            self->Record(request);
            const std::string answer = RtspAnswer(request, script);
            // Deliver the answer in two pieces to exercise reassembly.
            connection.Write(answer.substr(0, answer.size() / 2));
            // Without the pause TCP could join the two halves again and the client would see one
            // piece.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            connection.Write(answer.substr(answer.size() / 2));
            if (request.rfind("PLAY", 0) == 0 && script.afterPlay)
                script.afterPlay(connection);
        }
    };
}

// A session manager that names a scripted streaming server.
struct StreamingServers {
    // The scripts hold references to rtsp and ssm, and the manager's answer reads rtspServer
    // through `this`, so the object must stay where it was built. Both pointers are set in the
    // body, before a test can hand the manager's port to a session.
    explicit StreamingServers(StreamingScript script = {})
        : rtspServer(StreamingServer(rtsp, std::move(script))), manager(SessionManager(ssm, "200 OK", [this] {
              // The port is read when a request comes in. The "server=" in front of the URL shows
              // that the session looks for the address inside the body and does not need it at the
              // start.
              return "server=rtsp://127.0.0.1:" + std::to_string(rtspServer.Port()) + "/live\r\n";
          })) {
        rtsp = &rtspServer;
        ssm = &manager;
    }
    explicit StreamingServers(const std::string& session) : StreamingServers(StreamingScript{session, "6970-6971", {}}) {}
    // Both pointers are declared before the servers. Declared after them, their null initializers
    // would run when the server threads may already be using them.
    LocalServer* rtsp = nullptr;
    LocalServer* ssm = nullptr;
    LocalServer rtspServer;
    LocalServer manager;
};

// Gives each test a fresh session on its own reactor thread, with a recording sink. The helpers
// below wrap the hop to that thread, so a test body reads as if it called the session directly.
class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        EXPECT_TRUE(reactor.Call([this] {
            IStreamingSessionInterface* made = nullptr;
            EXPECT_EQ(CreateStreamingSessionInstance(&sink, &made), CM_OK);
            // The factory hands out the interface; the cast reaches the getters of CSession
            // through which the tests look at timers, URLs and connectors.
            session = static_cast<CSession*>(made);
        }));
    }
    ~SessionTest() override {
        // Runs in the destructor's body, while the sink and the reactor are still alive, so that
        // whatever Destroy still reports finds its receiver.
        reactor.Call([this] { session->Destroy(); });
    }

    DWORD OnReactor(std::function<DWORD()> fn) {
        // Call waits until the function has run, so capturing locals by reference is fine here.
        // The start value remains if the call could not be made, so a failed hop is not mistaken
        // for a result of 0.
        DWORD result = 0xFFFFFFFF;
        EXPECT_TRUE(reactor.Call([&] { result = fn(); }));
        return result;
    }
    DWORD Initialize(BYTE encryption, const char* ticket = kTicket) {
        return OnReactor([=, this] {
            // A null ticket is passed with length 0. The 77 is the number that the trace lines
            // show as "conf id". Of the encryption types the tests use, 0 asks the manager over
            // HTTP, 2 over HTTPS, and 1 is refused.
            return session->Initialize(ticket, ticket ? static_cast<DWORD>(strlen(ticket)) : 0, 0, 0, 0, 0, 77,
                                       encryption);
        });
    }
    DWORD Join(const char* address, DWORD port) {
        return OnReactor([=, this] { return session->JoinSession(address, port); });
    }

    ReactorThread reactor;
    RecordingSink sink;
    CSession* session = nullptr;
};

}  // namespace

TEST(CreateStreamingSessionInstance, RefusesAFilledPointerAndAMissingSink) {
    RecordingSink sink;
    // Any non-null value will do: it plays a pointer that already holds an instance. The sink is
    // null in this call as well, so the expected code also shows that the pointer is checked
    // before the sink.
    IStreamingSessionInterface* filled = reinterpret_cast<IStreamingSessionInterface*>(&sink);
    EXPECT_EQ(CreateStreamingSessionInstance(nullptr, &filled), CM_ERROR_INVALID_ARG);
    IStreamingSessionInterface* empty = nullptr;
    EXPECT_EQ(CreateStreamingSessionInstance(nullptr, &empty), CM_ERROR_NULL_POINTER);
    EXPECT_EQ(empty, nullptr);
}

// The setting names the trace file for a process that opens none itself: what a session
// traces from its first line on is there, level first.
TEST(CreateStreamingSessionInstance, TracesGoToTheFileTheSettingNames) {
    static constexpr char kChildVariable[] = "MEDIASTREAM_TEST_TRACE_CHILD";
    // This test body runs in two processes. The parent starts the same program again, filtered to
    // this one test, and the variable sends the child into this branch. The child must return
    // before the code that spawns, or it would start a child of its own.
    if (std::getenv(kChildVariable)) {
        ReactorThread reactor;
        RecordingSink sink;
        EXPECT_TRUE(reactor.Call([&] {
            IStreamingSessionInterface* made = nullptr;
            ASSERT_EQ(CreateStreamingSessionInstance(&sink, &made), CM_OK);
            auto* session = static_cast<CSession*>(made);
            // The empty ticket is there to be refused: the refusal writes the level 0 line that
            // the parent looks for.
            EXPECT_EQ(session->Initialize("", 0, 0, 0, 0, 0, 77, 0), CM_ERROR_FAILURE);
            session->Destroy();
        }));
        return;
    }
    const std::string path = ::testing::TempDir() + "mediastream-traces-" + std::to_string(::getpid()) + ".txt";
    std::remove(path.c_str());
    // The link leads to the running program itself, so the test works from any working directory
    // and under any name.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string filter = "--gtest_filter=CreateStreamingSessionInstance.TracesGoToTheFileTheSettingNames";
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
    // The two settings stand before the inherited variables, so a lookup that takes the first
    // match finds them even when the environment already holds the same names.
    std::vector<std::string> variables{std::string(kNetkitTraceFileVariable) + "=" + path,
                                       std::string(kChildVariable) + "=1"};
    for (char** e = environ; *e; ++e)
        variables.emplace_back(*e);
    // Filled only once `variables` is complete. Adding to that vector can move its strings, and
    // the pointers taken from them would then be stale.
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child's own EXPECT failures reach the parent through this exit status, as a failed
    // Google Test run ends with a code other than 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream traces(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(traces, line);)
        lines.push_back(line);
    std::remove(path.c_str());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "2\tGlobal::CreateStreamingSessionInstance()");
    const std::string refused = "0\tCSession::Initialize(), lpFileName is NULL or dwFileNamelen is 0";
    // Compared as a prefix, because a trace line goes on with the session's address after the
    // message. Exactly one such line is wanted: the child calls Initialize once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.rfind(refused, 0) == 0; }),
              1);
}

TEST_F(SessionTest, InitializeChecksTheTicketAndTheEncryptionType) {
    EXPECT_EQ(Initialize(0, ""), CM_ERROR_FAILURE);
    EXPECT_FALSE(session->IsInitialized());
    // The refused ticket left the session uninitialized, and JoinSession turns that down before it
    // looks at the address.
    EXPECT_EQ(Join("127.0.0.1", 8080), CM_ERROR_FAILURE);

    EXPECT_EQ(Initialize(1), CM_ERROR_FAILURE);
    EXPECT_TRUE(session->IsInitialized());  // the ticket and id are stored even then
    EXPECT_FALSE(session->IsUseSsl());

    EXPECT_EQ(Initialize(2), CM_OK);
    EXPECT_TRUE(session->IsUseSsl());
    EXPECT_EQ(Initialize(0), CM_OK);
    EXPECT_TRUE(session->IsUseSsl());  // a later type 0 does not clear it
}

TEST_F(SessionTest, JoinRefusesAUrlSchemeAndBuildsTheManagerUrl) {
    ASSERT_EQ(Initialize(0), CM_OK);
    EXPECT_EQ(Join("https://host", 443), CM_ERROR_INVALID_ARG);
    EXPECT_EQ(Join("http://host", 80), CM_ERROR_INVALID_ARG);
    EXPECT_EQ(Join(nullptr, 80), CM_ERROR_FAILURE);
    char address[64] = "unchanged";
    // Before a server address is known the call fails and leaves the caller's buffer alone, which
    // the marker text in it proves.
    EXPECT_EQ(OnReactor([&] { return session->StreamingEvent(0, address); }), CM_ERROR_FAILURE);
    EXPECT_STREQ(address, "unchanged");

    // A port nothing listens on: the join starts, then fails over to HTTPS on the same port.
    auto closed = std::make_unique<LocalServer>([](LocalServer::Connection&) {});
    const unsigned short port = closed->Port();
    closed.reset();
    // The URL is read in the same reactor call as the join, before the failed connect can be
    // handled and switch it to HTTPS. rfind gives 0 when the URL starts with the plain scheme,
    // hence the expected 0; no match would come back as 0xFFFFFFFF.
    EXPECT_EQ(OnReactor([&] {
                  EXPECT_EQ(session->JoinSession("127.0.0.1", port), CM_OK);
                  return static_cast<DWORD>(session->GetSsmUrl()->GetAsciiSpec().rfind("http://", 0));
              }),
              0u);
    // Both conditions are needed: the flag shows the move to HTTPS, and the timer shows that the
    // HTTPS attempt has failed too and a retry is waiting.
    ASSERT_TRUE(reactor.WaitFor([&] { return session->IsUseSsl() && session->GetSsmTimer().IsScheduled(); }));
    EXPECT_EQ(OnReactor([&] { return static_cast<DWORD>(session->GetSsmUrl()->GetPort()); }), port);
    EXPECT_TRUE(OnReactor([&] {
        return static_cast<DWORD>(session->GetSsmUrl()->GetAsciiSpec() ==
                                  "https://127.0.0.1:" + std::to_string(port) + "/orvsa.smi?ticket=" + kTicket);
    }));
    // The retry keeps to HTTPS: a manager reached only over HTTPS stays reachable.
    EXPECT_TRUE(OnReactor([&] {
        // Stands in for the timer's expiry. The connector's URL is read in the same call, before
        // this new attempt can be refused in its turn. The expiry also raises the reconnect count
        // from 0 to 1, as checked below.
        session->OnTimer(&session->GetSsmTimer());
        CCmHttpUrl* url = session->GetSSMConnector()->GetUrl();
        return static_cast<DWORD>(url && url->IsHttps() && url->GetPort() == port);
    }));
    EXPECT_EQ(OnReactor([&] { return session->GetReconnectCount(); }), 1u);
}

TEST_F(SessionTest, JoinsThroughTheManagerAndRunsTheRtspSequence) {
    StreamingServers servers;
    LocalServer* rtsp = servers.rtsp;
    LocalServer& manager = servers.manager;
    const unsigned short rtspPort = servers.rtspServer.Port();

    const std::string tracePath = ::testing::TempDir() + "session_trace.txt";
    std::remove(tracePath.c_str());
    ASSERT_TRUE(g_orv_tracefile_MMP.Open(tracePath.c_str()));

    ASSERT_EQ(Initialize(0), CM_OK);
    ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);
    // Four recorded requests mean that PLAY has arrived, but not that its answer was handled. The
    // second wait closes that gap: CMRGC_Teardown is the status once PLAY is answered, when
    // TEARDOWN is the one step left.
    ASSERT_TRUE(reactor.WaitFor([&] { return rtsp->Requests().size() >= 4; }));
    ASSERT_TRUE(reactor.WaitFor([&] {
        DWORD status = 0;
        session->GetRTSPClient()->GetRTSPStatus(&status);
        return status == CRTSPClient::CMRGC_Teardown;
    }));

    const std::vector<std::string> managerRequests = manager.Requests();
    ASSERT_EQ(managerRequests.size(), 1u);
    EXPECT_EQ(managerRequests[0], "GET /orvsa.smi?ticket=" + std::string(kTicket) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                      std::to_string(manager.Port()) + "\r\n\r\n");

    // Made of the host and the ticket. Neither the port nor the "/live" path from the manager's
    // answer shows up in the request URL.
    const std::string url = "rtsp://127.0.0.1/" + std::string(kTicket);
    const std::vector<std::string> requests = rtsp->Requests();
    ASSERT_GE(requests.size(), 4u);
    // The requests are compared byte for byte, so header order and the blank line at the end count
    // as well. CSeq starts at 1 and rises by one with each request on the connection.
    EXPECT_EQ(requests[0], "OPTIONS * RTSP/1.0\r\nCSeq: 1\r\n\r\n");
    EXPECT_EQ(requests[1], "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n\r\n");
    EXPECT_EQ(requests[2], "SETUP " + url +
                               " RTSP/1.0\r\nCSeq: 3\r\nTransport: RTP/AVP;unicast;destination=127.0.0.1;"
                               "client_port=2000-2001;mode=\"PLAY\"\r\n\r\n");
    // The session id comes from the SETUP answer, "12345;timeout=60", without its parameter.
    // Earlier requests carry no Session header because there is no id yet.
    EXPECT_EQ(requests[3], "PLAY " + url + " RTSP/1.0\r\nCSeq: 4\r\nSession: 12345\r\n\r\n");
    EXPECT_TRUE(sink.Has("join 0"));
    EXPECT_STREQ(session->GetServerAddress(), "127.0.0.1");
    EXPECT_EQ(session->GetServerPort(), rtspPort);

    char address[64];
    EXPECT_EQ(OnReactor([&] { return session->StreamingEvent(0, address); }), CM_OK);
    EXPECT_STREQ(address, "127.0.0.1");

    EXPECT_EQ(OnReactor([&] { return session->LeaveSession(); }), CM_OK);
    // The leave is reported with 36, the same number that a "Session Close" command from the
    // server reports as an event. It is there as soon as LeaveSession returns, while the TEARDOWN
    // travels to the server and has to be waited for.
    EXPECT_TRUE(sink.Has("leave 36"));
    ASSERT_TRUE(reactor.WaitFor([&] { return rtsp->Requests().size() >= 5; }));
    EXPECT_EQ(rtsp->Requests()[4], "TEARDOWN " + url + " RTSP/1.0\r\nCSeq: 5\r\nSession: 12345\r\n\r\n");

    const std::string traceText = ClosedTraceText(tracePath);
    // Guards the check below it: an empty or unopened trace file would hold no ticket either and
    // would pass for the wrong reason.
    EXPECT_NE(traceText.find("CSession::JoinSession()"), std::string::npos);
    EXPECT_EQ(traceText.find(kTicket), std::string::npos) << "the ticket appears in the traces";
}

TEST_F(SessionTest, EchoesATextSessionIdInPlayAndTeardown) {
    // An id with letters cannot pass through a number, so the echo below works only if the client
    // keeps the id as text. The ";timeout=60" must be cut off here just as with a numeric id.
    StreamingServers servers("BkiMLiZvpbGmKUCT;timeout=60");
    LocalServer* rtsp = servers.rtsp;

    ASSERT_EQ(Initialize(0), CM_OK);
    ASSERT_EQ(Join("127.0.0.1", servers.manager.Port()), CM_OK);
    ASSERT_TRUE(reactor.WaitFor([&] {
        DWORD status = 0;
        session->GetRTSPClient()->GetRTSPStatus(&status);
        return status == CRTSPClient::CMRGC_Teardown;
    }));
    EXPECT_TRUE(sink.Has("join 0"));
    EXPECT_EQ(OnReactor([&] { return session->GetRTSPClient()->GetSessionText() == "BkiMLiZvpbGmKUCT" ? 1 : 0; }), 1u);
    EXPECT_EQ(OnReactor([&] { return session->LeaveSession(); }), CM_OK);
    ASSERT_TRUE(reactor.WaitFor([&] { return rtsp->Requests().size() >= 5; }));

    const std::string url = "rtsp://127.0.0.1/" + std::string(kTicket);
    const std::vector<std::string> requests = rtsp->Requests();
    EXPECT_EQ(requests[0].substr(0, 8), "OPTIONS ");
    EXPECT_EQ(requests[1].substr(0, 9), "DESCRIBE ");
    EXPECT_EQ(requests[2].substr(0, 6), "SETUP ");
    EXPECT_EQ(requests[3], "PLAY " + url + " RTSP/1.0\r\nCSeq: 4\r\nSession: BkiMLiZvpbGmKUCT\r\n\r\n");
    EXPECT_EQ(requests[4], "TEARDOWN " + url + " RTSP/1.0\r\nCSeq: 5\r\nSession: BkiMLiZvpbGmKUCT\r\n\r\n");
}

TEST_F(SessionTest, AnswersWithoutAServerEndTheJoin) {
    struct Case {
        const char* status;
        const char* body;
        const char* expected;  // a sink call, or "" for a retry on the timer
    };
    const Case cases[] = {
        {"200 OK", "no server here", "event 22"},
        {"200 OK", "rtsp://:554/", "event 22"},
        {"302 Found", "rtsp://127.0.0.1:554/", ""},
        {"404 Not Found", "no such ticket", ""},
    };
    for (const Case& c : cases) {
        LocalServer* ssm = nullptr;
        const std::string body = c.body;
        LocalServer manager(SessionManager(ssm, c.status, [body] { return body; }));
        ssm = &manager;
        ASSERT_EQ(Initialize(0), CM_OK);
        // The cases share one session and one sink, so each looks only at what was added after
        // this point.
        const size_t before = sink.Calls().size();
        ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);
        ASSERT_TRUE(reactor.WaitFor([&] { return manager.Requests().size() == 1; }));
        // An empty text in the table marks the answers that lead to a retry. For those the test
        // also wants no server address and no report, so a wrong status must not look like a
        // failed join to the application.
        if (*c.expected) {
            EXPECT_TRUE(reactor.WaitFor([&] { return sink.Calls().size() == before + 1; })) << c.body;
            EXPECT_EQ(sink.Calls().back(), c.expected) << c.body;
        } else {
            // A retry 10 to 19 seconds later, and nothing reported now.
            EXPECT_TRUE(reactor.WaitFor([&] { return session->GetSsmTimer().IsScheduled() && !session->GetServerAddress(); }));
            EXPECT_EQ(sink.Calls().size(), before);
        }
    }
}

TEST_F(SessionTest, TheTicketGoesToTheManagerPercentEncodedAndNeverIntoTheTraces) {
    LocalServer* ssm = nullptr;
    LocalServer manager(SessionManager(ssm, "200 OK", [] { return std::string("no server here"); }));
    ssm = &manager;
    const std::string tracePath = ::testing::TempDir() + "session_ticket_trace.txt";
    std::remove(tracePath.c_str());
    ASSERT_TRUE(g_orv_tracefile_MMP.Open(tracePath.c_str()));

    // A mix of characters that mean something in a query: "&" and "=" would split it, "+" could be
    // read as a space and a bare "%" as an escape. The two last bytes are one UTF-8 letter and are
    // encoded byte by byte, as %C3%A9.
    ASSERT_EQ(Initialize(0, "TK&SECRET +/=%\xC3\xA9"), CM_OK);
    ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);
    ASSERT_TRUE(reactor.WaitFor([&] { return sink.Has("event 22"); }));
    const std::string traceText = ClosedTraceText(tracePath);

    ASSERT_EQ(manager.Requests().size(), 1u);
    EXPECT_EQ(manager.Requests()[0].rfind("GET /orvsa.smi?ticket=TK%26SECRET%20%2B%2F%3D%25%C3%A9 HTTP/1.1\r\n", 0),
              0u)
        << manager.Requests()[0];
    // Shows that the connector did trace its request, so the missing "SECRET" below means it was
    // left out and not that nothing was written.
    EXPECT_NE(traceText.find("CSSMConnector::Connect()"), std::string::npos);
    EXPECT_EQ(traceText.find("SECRET"), std::string::npos) << traceText;
}

TEST_F(SessionTest, ATicketWithWhiteSpaceAddsNoRequestLineAndStaysOutOfTheTraces) {
    StreamingServers servers;
    LocalServer* rtsp = servers.rtsp;
    const std::string tracePath = ::testing::TempDir() + "session_spaced_ticket_trace.txt";
    std::remove(tracePath.c_str());
    ASSERT_TRUE(g_orv_tracefile_MMP.Open(tracePath.c_str()));

    // Sent as it stands, the line break in this ticket would end the request line and make
    // "X-Leak" a header of its own.
    ASSERT_EQ(Initialize(0, "TK SECRET\r\nX-Leak: SECRET\t\x7F\xC3\xA9"), CM_OK);
    ASSERT_EQ(Join("127.0.0.1", servers.manager.Port()), CM_OK);
    ASSERT_TRUE(reactor.WaitFor([&] {
        DWORD status = 0;
        session->GetRTSPClient()->GetRTSPStatus(&status);
        return status == CRTSPClient::CMRGC_Teardown;
    }));
    EXPECT_EQ(OnReactor([&] { return session->LeaveSession(); }), CM_OK);
    ASSERT_TRUE(reactor.WaitFor([&] { return rtsp->Requests().size() >= 5; }));
    const std::string traceText = ClosedTraceText(tracePath);

    // In the RTSP path the space, the control characters and the non-ASCII bytes are encoded,
    // while the colon stays. CR and LF become %0D%0A, so the whole ticket remains on the request
    // line.
    const std::string url = "rtsp://127.0.0.1/TK%20SECRET%0D%0AX-Leak:%20SECRET%09%7F%C3%A9";
    const std::vector<std::string> requests = rtsp->Requests();
    EXPECT_EQ(requests[1], "DESCRIBE " + url + " RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n\r\n");
    EXPECT_EQ(requests[3], "PLAY " + url + " RTSP/1.0\r\nCSeq: 4\r\nSession: 12345\r\n\r\n");
    EXPECT_EQ(requests[4], "TEARDOWN " + url + " RTSP/1.0\r\nCSeq: 5\r\nSession: 12345\r\n\r\n");
    // Looks at each request the server got, whatever its method, for a line that begins with the
    // smuggled header name.
    for (const std::string& request : requests)
        EXPECT_EQ(request.find("\nX-Leak"), std::string::npos) << request;
    EXPECT_NE(traceText.find("CRTSPClient::SendRTSPRequest()"), std::string::npos);
    EXPECT_EQ(traceText.find("SECRET"), std::string::npos) << traceText;
}

TEST_F(SessionTest, RefusesAnAnswerLargerThanTheReceiveBuffer) {
    LocalServer* ssm = nullptr;
    LocalServer manager(SessionManager(ssm, "200 OK", [] {
        // The filler alone fills the receive buffer, and a usable address follows it. Read whole,
        // the answer would name a server; event 22, the same as for an answer without one, shows
        // that the oversized answer is not used.
        return std::string(kSessionBufferSize, 'x') + "rtsp://127.0.0.1:554/";
    }));
    ssm = &manager;
    ASSERT_EQ(Initialize(0), CM_OK);
    ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);
    EXPECT_TRUE(reactor.WaitFor([&] { return sink.Has("event 22"); }));
}

TEST_F(SessionTest, AsksTheManagerOverHttpsWhenEncryptionIsOn) {
    // The certificate names the host both by name and by address; an address is never sent
    // as the server name.
    const std::pair<const char*, const char*> hosts[] = {{"localhost", "localhost"}, {"127.0.0.1", ""}};
    for (const auto& [host, serverName] : hosts) {
        LocalServer* ssm = nullptr;
        LocalServer manager(SessionManager(ssm, "200 OK", [] { return std::string("rtsp://127.0.0.1:554/"); }),
                            kDataDir + "/server_localhost.pem");
        ssm = &manager;
        const size_t before = sink.Calls().size();
        ASSERT_EQ(Initialize(2), CM_OK);
        // Sets the HTTP and the SSL tunnel port, in this order. Both are closed, so the attempt to
        // reach the streaming server ends quickly and the test needs no tunnel server.
        reactor.Call([&] { session->GetOSSConnector()->SetTunnelPorts(ClosedPort(), ClosedPort()); });
        ASSERT_EQ(Join(host, manager.Port()), CM_OK);
        EXPECT_EQ(OnReactor([&] { return static_cast<DWORD>(session->GetSsmUrl()->IsHttps()); }), 1u);
        ASSERT_TRUE(reactor.WaitFor([&] { return manager.Requests().size() == 1; })) << host;
        EXPECT_EQ(manager.Requests()[0].rfind("GET /orvsa.smi?ticket=" + std::string(kTicket) + " HTTP/1.1\r\n", 0),
                  0u);
        // Host names go into the TLS server name extension; the standard does not allow literal
        // addresses there. The certificate is still checked against the address, since the request
        // got through.
        EXPECT_EQ(manager.ServerNames(), std::vector<std::string>{serverName}) << host;
        // The streaming server is reached through the SSL tunnel at once; nothing listens there,
        // so the lost connection is reported and retried.
        EXPECT_TRUE(reactor.WaitFor([&] { return sink.Calls().size() == before + 1; }));
        EXPECT_EQ(sink.Calls().back(), "event 19");
    }
}

TEST_F(SessionTest, RefusesManagersWhoseCertificateDoesNotVerify) {
    const char* certificates[] = {"/server_other_host.pem", "/server_untrusted.pem"};
    for (const char* certificate : certificates) {
        LocalServer* ssm = nullptr;
        LocalServer manager(SessionManager(ssm, "200 OK", [] { return std::string("rtsp://127.0.0.1:554/"); }),
                            kDataDir + certificate);
        ssm = &manager;
        ASSERT_EQ(Initialize(2), CM_OK);
        ASSERT_EQ(Join("localhost", manager.Port()), CM_OK);
        // The failed handshake disconnects and leaves a retry on the timer; no request is sent.
        ASSERT_TRUE(reactor.WaitFor([&] { return manager.Accepted() == 1 && session->GetSsmTimer().IsScheduled(); }))
            << certificate;
        // Accepted() counts TCP connections, so the manager was reached. The empty request list
        // therefore shows that the ticket is not sent before the certificate has been verified.
        EXPECT_TRUE(manager.Requests().empty()) << certificate;
    }
}

TEST_F(SessionTest, ServerCommandsEndOrDelayTheSession) {
    struct Case {
        const char* command;
        const char* event;  // "" when nothing happens
    };
    const Case cases[] = {
        {"$\x01\x00\x10Streaming down", "event 19"},
        {"Session Canceld", "event 37"},
        {"xxSession Close", "event 36"},
        {"Stop", ""},
        {"no capital here", ""},
        // A text cut short by the bytes' end is compared as far as it reaches.
        {"S", "event 19"},
        {"Ses", "event 37"},
        {"Session Cl", "event 36"},
        {"Session Closed", "event 36"},
    };
    // One Initialize serves all rows, and there is no join: the command handler works on a session
    // without a connection.
    ASSERT_EQ(Initialize(0), CM_OK);
    for (const Case& c : cases) {
        const size_t before = sink.Calls().size();
        // The framed row contains a NUL in its header, where strlen would stop after 2 bytes. Its
        // length is given instead: 4 header bytes and the 14 of "Streaming down" make 18.
        const std::string command(c.command, c.command[0] == '$' ? 18 : std::strlen(c.command));
        reactor.Call([&] {
            CCmMessageBlock block(static_cast<DWORD>(command.size()), command.data(),
                                  static_cast<DWORD>(command.size()));
            session->OnReceiveRTCPCmd(&block);
        });
        // No waiting is needed: the handler reports to the sink within the reactor call, so the
        // list is complete once that call returns. This also makes the check for "nothing
        // happened" reliable.
        const std::vector<std::string> calls = sink.Calls();
        if (*c.event) {
            ASSERT_EQ(calls.size(), before + 1) << c.command;
            EXPECT_EQ(calls.back(), c.event);
        } else {
            EXPECT_EQ(calls.size(), before) << c.command;
        }
    }
}

TEST_F(SessionTest, EachCallIsTracedAsOneTextRecordEndingInTheSessionsAddress) {
    const std::string tracePath = ::testing::TempDir() + "session_line_trace.txt";
    std::remove(tracePath.c_str());
    ASSERT_TRUE(g_orv_tracefile_MMP.Open(tracePath.c_str()));
    ASSERT_EQ(Initialize(0), CM_OK);
    const DWORD before = g_orv_tracefile_MMP.GetRecordCount();
    // The scheme in the address makes the join fail, which writes the two records wanted here, the
    // progress line and the refusal, without opening a connection.
    EXPECT_EQ(Join("http://127.0.0.1", 8080), CM_ERROR_INVALID_ARG);
    const std::string text = ClosedTraceText(tracePath);

    char self[24];
    // PRIxPTR prints lower-case hex digits without "0x", the form in which the trace lines end.
    std::snprintf(self, sizeof self, "%" PRIxPTR, reinterpret_cast<uintptr_t>(session));
    const std::string tail = std::string(" this=") + self + "\n";
    // Progress at level 2, the refusal at level 0, each one record of one text field.
    const std::string join = "2\tCSession::JoinSession(),server ip = http://127.0.0.1,port = 8080,conf id = 77" + tail;
    const std::string refused = "0\tCSession::JoinSession(), SvrIP can't include <http://> or <https://>,conf id = 77" + tail;
    const size_t at = text.find(join);
    ASSERT_NE(at, std::string::npos) << text;
    // The search starts behind the progress line, so the refusal has to come after it. Since both
    // texts end in a line break directly after the address, nothing may follow the address within
    // a record.
    EXPECT_NE(text.find(refused, at + join.size()), std::string::npos) << text;
    EXPECT_GE(g_orv_tracefile_MMP.GetRecordCount(), before + 2);
}

TEST_F(SessionTest, ASessionMakesItsPartsInOrderAndTracesItselfLast) {
    const std::string tracePath = ::testing::TempDir() + "session_made_trace.txt";
    std::remove(tracePath.c_str());
    ASSERT_TRUE(g_orv_tracefile_MMP.Open(tracePath.c_str()));
    // The fixture's session was built before the trace file was opened, so its construction left
    // nothing there. A second session with its own sink is made and destroyed while the file is
    // open.
    RecordingSink otherSink;
    IStreamingSessionInterface* other = nullptr;
    ASSERT_TRUE(reactor.Call([&] { EXPECT_EQ(CreateStreamingSessionInstance(&otherSink, &other), CM_OK); }));
    ASSERT_NE(other, nullptr);
    reactor.Call([&] { other->Destroy(); });
    const std::string text = ClosedTraceText(tracePath);
    size_t at = 0;
    for (const char* made : {"CSSMConnector::CSSMConnector", "COSSConnector::COSSConnector",
                             "CAudioStreamAcceptor::CAudioStreamAcceptor()", "CRTCPConnector::CRTCPConnector",
                             "CSession::CSession()", "CSession::Destroy()"}) {
        // Each search begins where the previous text was found, so a part built too early is
        // missed and fails the test. Carrying `at` along is what turns six searches into a check
        // of their order.
        const size_t next = text.find(made, at);
        ASSERT_NE(next, std::string::npos) << made << " after " << at << " in\n" << text;
        at = next;
    }
}

TEST_F(SessionTest, LeaveWithoutConnectionReportsTheLeave) {
    ASSERT_EQ(Initialize(0), CM_OK);
    EXPECT_EQ(OnReactor([&] { return session->LeaveSession(); }), CM_OK);
    // The whole list is compared: without a connection the leave is reported once and nothing else
    // comes with it.
    EXPECT_EQ(sink.Calls(), std::vector<std::string>{"leave 36"});
}

namespace {

// A 60-byte RTP packet and its interleaved frame on channel 0.
std::string RtpPacket(char tag) {
    std::string packet(60, tag);
    // 0x80 is the first byte of a plain RTP header: version 2, no padding, no extension, no
    // contributing sources. The tag fills the other 59 bytes, so packets can be told apart by
    // content.
    packet[0] = '\x80';
    return packet;
}
// "$", channel 0, and the length 0x003c = 60 with the high byte first. The explicit 4 is needed
// because the header holds NULs, which would end a plain string literal. The frame is thus 64
// bytes long.
std::string MediaFrame(const std::string& packet) { return std::string("$\0\0\x3c", 4) + packet; }

// A UDP socket on loopback.
class UdpPeer {
public:
    explicit UdpPeer(unsigned short port = 0) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        // Fails when the wanted port is taken; the caller asks IsBound and tries another pair.
        // With port 0 the system chooses a free port, and getsockname below tells which one it
        // was.
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        socklen_t length = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
    }
    ~UdpPeer() { ::close(m_fd); }
    bool IsBound() const { return m_bound; }
    unsigned short Port() const { return m_port; }
    // One datagram, or "" when none came in time; remembers its sender.
    std::string Receive(int timeoutMs = 3000) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return {};
        char buffer[2048];
        socklen_t length = sizeof m_from;
        const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&m_from), &length);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    // Goes to the sender of the last datagram that Receive took, so Receive must have returned one
    // before. The result is dropped on purpose; the "!" only keeps the compiler from warning about
    // that.
    void Answer(const std::string& bytes) {
        (void)!::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&m_from), sizeof m_from);
    }

private:
    int m_fd = -1;
    bool m_bound = false;
    unsigned short m_port = 0;
    sockaddr_in m_from{};
};

}  // namespace

// Adds probes for timers and transports to the fixture. A timer is named by a pointer to its
// CSession getter, so one helper serves all of them and a test table can hold and compare them.
class SessionFlowTest : public SessionTest {
protected:
    // On the reactor thread (inside WaitFor, or through OnReactor).
    DWORD RtspStatus() {
        DWORD status = 0;
        session->GetRTSPClient()->GetRTSPStatus(&status);
        return status;
    }
    DWORD ListenType() {
        // Goes to the reactor thread itself, unlike RtspStatus above, and is therefore meant to be
        // called from the test thread.
        return OnReactor([&] {
            DWORD type = 0;
            session->GetRTSPClient()->GetListenType(&type);
            return type;
        });
    }
    LONG IntervalOf(CCmTimerWrapperID& (CSession::*timer)()) {
        return static_cast<LONG>(OnReactor([&] { return static_cast<DWORD>((session->*timer)().GetInterval().GetSec()); }));
    }
    bool Scheduled(CCmTimerWrapperID& (CSession::*timer)()) {
        return OnReactor([&] { return static_cast<DWORD>((session->*timer)().IsScheduled()); }) != 0;
    }
    // The timer's expiry, now: the tests play the clock.
    void Fire(CCmTimerWrapperID& (CSession::*timer)()) {
        // Calls the handler whether or not the timer is running, so a test that cares about this
        // asks Scheduled first.
        reactor.Call([&] { session->OnTimer(&(session->*timer)()); });
    }
    // `path` selects the entry: OnReceiveAudioData for framed bytes or OnReceiveRTCPCmd for the
    // control side. The message block lives for the length of this one call.
    void Deliver(const std::string& bytes, void (CSession::*path)(CCmMessageBlock*)) {
        reactor.Call([&] {
            CCmMessageBlock block(static_cast<DWORD>(bytes.size()), bytes.data(), static_cast<DWORD>(bytes.size()));
            (session->*path)(&block);
        });
    }
};

TEST_F(SessionFlowTest, PlaysOverTcpAndReassemblesInterleavedMedia) {
    const std::string a = RtpPacket('a'), b = RtpPacket('b'), c = RtpPacket('c');
    StreamingScript script;
    // Captures the packets by reference. They are declared before the servers that run this
    // function and so outlive the server threads.
    script.afterPlay = [&](LocalServer::Connection& connection) {
        connection.Write(MediaFrame(a) + MediaFrame(b));  // two frames in one segment
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string split = MediaFrame(c);
        // The first piece holds the 4 header bytes and 6 of the packet, so the length is known but
        // the packet is incomplete. The pauses around it keep TCP from joining the pieces.
        connection.Write(split.substr(0, 10));  // one frame cut 10 + 54
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        connection.Write(split.substr(10));
    };
    StreamingServers servers(script);
    ASSERT_EQ(Initialize(0), CM_OK);
    ASSERT_EQ(Join("127.0.0.1", servers.manager.Port()), CM_OK);
    ASSERT_TRUE(reactor.WaitFor([&] { return sink.Media().size() == 3; }));

    EXPECT_EQ(sink.Media(), (std::vector<std::string>{a, b, c}));
    const std::vector<std::string> calls = sink.Calls();
    // find gives the first match, so the comparisons below fix the order: the join result, then
    // the transport kind, then the first media. The kind is reported once although three packets
    // arrive.
    const auto join = std::find(calls.begin(), calls.end(), "join 0");
    const auto transport = std::find(calls.begin(), calls.end(), "transport 1");
    const auto media = std::find(calls.begin(), calls.end(), "media 60");
    ASSERT_NE(join, calls.end());
    ASSERT_NE(transport, calls.end());
    EXPECT_LT(join, transport);
    EXPECT_LT(transport, media);
    EXPECT_EQ(sink.Count("transport 1"), 1u);
    EXPECT_EQ(OnReactor([&] { return RtspStatus(); }), CRTSPClient::CMRGC_Teardown);

    // The watchdog restarts with the media; keep-alive OPTIONS every 45 s while playing.
    EXPECT_EQ(IntervalOf(&CSession::GetListenTimer), 45);
    EXPECT_EQ(IntervalOf(&CSession::GetKeepAliveTimer), 45);
    const size_t before = servers.rtsp->Requests().size();
    // The expiry must send one more OPTIONS on the connection that is playing, hence the count of
    // exactly one above `before`.
    Fire(&CSession::GetKeepAliveTimer);
    ASSERT_TRUE(reactor.WaitFor([&] { return servers.rtsp->Requests().size() == before + 1; }));
    EXPECT_EQ(servers.rtsp->Requests().back().rfind("OPTIONS ", 0), 0u);
}

TEST_F(SessionFlowTest, ServerCommandsSetTheirEventsAndReconnectTimers) {
    struct Case {
        const char* name;
        std::string bytes;
        void (CSession::*path)(CCmMessageBlock*);
        const char* event;
        CCmTimerWrapperID& (CSession::*timer)();  // the reconnect timer, or null for none
        LONG seconds;
    };
    // A channel-1 frame of length 0x53: its header holds an "S" before the command.
    const std::string closeText = "Session Close" + std::string(0x53 - 13, '\0');
    const std::string closeFrame = std::string("$\x01\x00\x53", 4) + closeText;
    const std::string downFrame = std::string("$\x01\x00\x0e", 4) + "Streaming down";
    // In the cut frame the header promises 13 bytes, but the message holds 14 in all, 4 of them
    // header, so "Session Cl" is the 10 characters left. They already differ from "Session
    // Canceld" and are enough to tell the close.
    const Case cases[] = {
        {"close after media", MediaFrame(RtpPacket('m')) + closeFrame, &CSession::OnReceiveAudioData, "event 36",
         nullptr, 0},
        {"close frame alone", closeFrame, &CSession::OnReceiveRTCPCmd, "event 36", nullptr, 0},
        // The message ends inside the frame: the command is read as far as it holds.
        {"close frame cut by the message end", std::string("$\x01\x00\x0dSession Cl", 14),
         &CSession::OnReceiveAudioData, "event 36", nullptr, 0},
        {"streaming down", downFrame, &CSession::OnReceiveRTCPCmd, "event 19", &CSession::GetStreamdownTimer, 45},
        {"canceled on the control port", "Session Canceld", &CSession::OnReceiveRTCPCmd, "event 37",
         &CSession::GetSsmTimer, 300},
    };
    ASSERT_EQ(Initialize(0), CM_OK);
    for (const Case& c : cases) {
        Deliver(c.bytes, c.path);
        EXPECT_EQ(sink.Calls().back(), c.event) << c.name;
        CCmTimerWrapperID& (CSession::*timers[])() = {&CSession::GetSsmTimer, &CSession::GetStreamdownTimer,
                                                      &CSession::GetKeepAliveTimer, &CSession::GetListenTimer};
        // Exactly the row's own timer may run; with a null entry the comparison is false for each
        // of them. The rows share one session, so this also shows that the last row's command
        // stops the timer the row before it had set.
        for (auto timer : timers)
            EXPECT_EQ(Scheduled(timer), timer == c.timer) << c.name;
        if (c.timer) {
            EXPECT_EQ(IntervalOf(c.timer), c.seconds) << c.name;
        }
    }
    // "Session Canceld" left its timer on: its expiry asks the manager again, reporting the reconnect.
    const size_t before = sink.Calls().size();
    // The reconnect is announced with event 19, the same number that "Streaming down" reports.
    Fire(&CSession::GetSsmTimer);
    EXPECT_EQ(OnReactor([&] { return session->GetReconnectCount(); }), 1u);
    ASSERT_EQ(sink.Calls().size(), before + 1);
    EXPECT_EQ(sink.Calls().back(), "event 19");
}

// A message the framework hands over as chained blocks is read as one run of bytes.
TEST_F(SessionFlowTest, AChainedMessageIsReadAsOneRunOfBytes) {
    struct Case {
        const char* name;
        std::vector<std::string> blocks;
        std::vector<std::string> calls;  // what the sink is told
    };
    const std::string frame = MediaFrame(RtpPacket('a'));
    // The first row cuts the 64-byte frame into 3, 30 and 31 bytes, so even the 4-byte header is
    // split. In the last row the header promises 13 bytes: "Session " fills 8 and "Close" the
    // other 5.
    const Case cases[] = {
        {"a frame across three blocks", {frame.substr(0, 3), frame.substr(3, 30), frame.substr(33)}, {"media 60"}},
        // A frame of length 0 ends the message: the frame in the next block is not read.
        {"an empty frame, then a frame", {std::string("$\0\0\0", 4), frame}, {}},
        // The command goes on in the next block: "Session " alone would read as "Session Canceld".
        {"a command across two blocks", {std::string("$\x01\x00\x0dSession ", 12), "Close"}, {"event 36"}},
    };
    ASSERT_EQ(Initialize(0), CM_OK);
    for (const Case& c : cases) {
        const size_t before = sink.Calls().size();
        reactor.Call([&] {
            std::vector<std::unique_ptr<CCmMessageBlock>> blocks;
            for (const std::string& b : c.blocks) {
                // The chain links the blocks by plain pointers while this vector owns them. Each
                // block is allocated on its own, so its address stays the same when the vector
                // grows, and all of them live until the check of the chained length.
                blocks.push_back(std::make_unique<CCmMessageBlock>(static_cast<DWORD>(b.size()), b.data(),
                                                                   static_cast<DWORD>(b.size())));
                if (blocks.size() > 1)
                    blocks.front()->Append(blocks.back().get());
            }
            session->OnReceiveAudioData(blocks.front().get());
            EXPECT_EQ(blocks.front()->GetChainedLength(), 0u) << c.name;  // the message is used up
        });
        const std::vector<std::string> calls = sink.Calls();
        // Compares only the calls added by this case, and an empty list means that the sink must
        // not hear anything.
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()), c.calls)
            << c.name;
        ASSERT_EQ(Initialize(0), CM_OK);  // a fresh, disconnected session for the next case
    }
}

TEST_F(SessionFlowTest, GreetsTheMediaAndControlPortsOverUdpAndTakesDatagrams) {
    // The control port is the media port + 1: find two free neighbours.
    std::unique_ptr<UdpPeer> media, control;
    // The first socket takes any free port and the second tries the one above it. If that one is
    // in use, both are thrown away and a new pair is tried, up to 50 times.
    for (int attempt = 0; attempt < 50 && !(control && control->IsBound()); ++attempt) {
        media = std::make_unique<UdpPeer>();
        control = std::make_unique<UdpPeer>(static_cast<unsigned short>(media->Port() + 1));
    }
    ASSERT_TRUE(control->IsBound());
    const std::string ports = std::to_string(media->Port()) + "-" + std::to_string(control->Port());
    StreamingServers servers(StreamingScript{"7;timeout=60", ports, {}});
    // Four different bytes, so the greeting below reveals their order.
    const DWORD confId = 0x01020304;
    ASSERT_EQ(OnReactor([&] { return session->Initialize(kTicket, sizeof kTicket - 1, 0, 0, 0, 0, confId, 0); }),
              CM_OK);
    ASSERT_EQ(Join("127.0.0.1", servers.manager.Port()), CM_OK);

    // Nine bytes: a leading 0x64, the conference id as 01 02 03 04, and the session id 7 from the
    // SETUP answer as four bytes, both with the high byte first. The same greeting goes to both
    // ports.
    const std::string greeting("\x64\x01\x02\x03\x04\x00\x00\x00\x07", 9);
    EXPECT_EQ(media->Receive(), greeting);
    EXPECT_EQ(control->Receive(), greeting);
    EXPECT_EQ(ListenType(), CMRGT_UDP);
    DWORD endpointType = 0;
    EXPECT_EQ(OnReactor([&] { return session->GetEndpoint()->GetAcceptorType(&endpointType); }), CM_OK);
    EXPECT_EQ(endpointType, CMRGT_UDP);

    // Datagrams are delivered whole, whatever they hold; the first reports the UDP kind.
    const std::string datagram = "any bytes at all, not even RTP";
    // Answers to the address the greeting came from, which Receive has remembered. The text is no
    // RTP and has no frame header, and it must still reach the sink unchanged.
    media->Answer(datagram);
    ASSERT_TRUE(reactor.WaitFor([&] { return sink.Media().size() == 1; }));
    EXPECT_EQ(sink.Media()[0], datagram);
    EXPECT_TRUE(sink.Has("transport 0"));
    EXPECT_EQ(IntervalOf(&CSession::GetListenTimer), 45);

    // The control port carries the server's commands as bare text.
    control->Answer("Session Close");
    ASSERT_TRUE(reactor.WaitFor([&] { return sink.Has("event 36"); }));
    // A close from the server is final: neither a reconnect nor the wait for media may remain
    // scheduled.
    EXPECT_FALSE(Scheduled(&CSession::GetSsmTimer));
    EXPECT_FALSE(Scheduled(&CSession::GetListenTimer));
}

TEST_F(SessionFlowTest, RefusesADatagramLargerThanTheReceiveBuffer) {
    UdpPeer media;
    StreamingServers servers(StreamingScript{"7;timeout=60", std::to_string(media.Port()) + "-1", {}});
    ASSERT_EQ(Initialize(0), CM_OK);
    ASSERT_EQ(Join("127.0.0.1", servers.manager.Port()), CM_OK);
    // Does two jobs: it waits until the session has opened its UDP side, and it learns the address
    // to which the oversized datagram has to go.
    ASSERT_EQ(media.Receive().size(), 9u);  // the greeting
    // One byte more than the buffer takes, the smallest size that must be refused. It is dropped
    // whole; no shortened packet may reach the sink.
    media.Answer(std::string(kSessionBufferSize + 1, 'x'));
    ASSERT_TRUE(reactor.WaitFor([&] { return sink.Has("event 19"); }));
    EXPECT_TRUE(sink.Media().empty());
    EXPECT_EQ(ListenType(), CMRGT_TCP);  // the next transport is tried
}

TEST_F(SessionFlowTest, TheListenTimeOutMovesFromUdpToTcpEchoingATextSessionId) {
    StreamingServers servers("BkiMLiZvpbGmKUCT;timeout=60");
    ASSERT_EQ(Initialize(0), CM_OK);
    ASSERT_EQ(Join("127.0.0.1", servers.manager.Port()), CM_OK);
    ASSERT_TRUE(reactor.WaitFor([&] { return RtspStatus() == CRTSPClient::CMRGC_Teardown; }));
    EXPECT_EQ(ListenType(), CMRGT_UDP);
    EXPECT_EQ(IntervalOf(&CSession::GetListenTimer), 45);

    Fire(&CSession::GetListenTimer);  // no media for 45 s
    // The status alone would not do, since it was already CMRGC_Teardown before the timer fired.
    // Nine requests are the five of the UDP round with its TEARDOWN and the four of the TCP round
    // up to PLAY.
    ASSERT_TRUE(reactor.WaitFor([&] {
        return servers.rtsp->Requests().size() >= 9 && RtspStatus() == CRTSPClient::CMRGC_Teardown;
    }));
    EXPECT_EQ(ListenType(), CMRGT_TCP);
    EXPECT_EQ(sink.Count("event 19"), 1u);
    EXPECT_EQ(OnReactor([&] { return session->LeaveSession(); }), CM_OK);
    ASSERT_TRUE(reactor.WaitFor([&] { return servers.rtsp->Requests().size() >= 10; }));

    const std::vector<std::string> requests = servers.rtsp->Requests();
    const char* methods[] = {"OPTIONS", "DESCRIBE", "SETUP", "PLAY", "TEARDOWN",
                             "OPTIONS", "DESCRIBE", "SETUP", "PLAY", "TEARDOWN"};
    for (size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(requests[i].rfind(std::string(methods[i]) + " ", 0), 0u) << requests[i];
        // The indexes of PLAY and TEARDOWN in the two rounds. OPTIONS, DESCRIBE and SETUP of the
        // second round must not carry the id of the first.
        const bool carriesSession = i == 3 || i == 4 || i == 8 || i == 9;
        EXPECT_EQ(requests[i].find("\r\nSession: BkiMLiZvpbGmKUCT\r\n") != std::string::npos, carriesSession)
            << requests[i];
    }
    // The SETUP of the first round asks for UDP ports, that of the second for TCP: the change of
    // the listen type shows in what the server is asked.
    EXPECT_NE(requests[2].find("client_port="), std::string::npos);
    EXPECT_NE(requests[7].find("RTP/AVP/TCP"), std::string::npos) << requests[7];
}

namespace {

// A streaming server behind the RTSP-over-HTTP tunnel: the POST connection brings the requests
// in Base64, each ended by a NUL; the GET connection answers the tunnel with `reply` as the third
// byte and then carries the RTSP answers.
class TunnelServer {
public:
    using Clock = std::chrono::steady_clock;

    // A held reply never comes: the tunnel stays half made.
    TunnelServer(char reply, const std::string& pemFile = {}, StreamingScript script = {}, bool holdReply = false)
        : m_reply(reply), m_holdReply(holdReply), m_script(std::move(script)),
          m_server([this](LocalServer::Connection& connection) { Serve(connection); }, pemFile, true) {}

    unsigned short Port() const { return m_server.Port(); }
    int Accepted() const { return m_server.Accepted(); }
    // What the server has seen so far. Get copies it under the lock, because the POST and the GET
    // connection fill it from their own threads.
    struct Seen {
        std::string post, cookieLine, get;
        Clock::time_point postTime, getTime;
        std::vector<std::string> requests;
    };
    Seen Get() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_seen;
    }

private:
    // Runs once for each connection, and the first word of the head decides its part. The POST
    // side decodes requests and queues them in m_pending; the GET side takes them out in order and
    // writes the answers. The two meet only through the mutex and m_arrived.
    void Serve(LocalServer::Connection& connection) {
        const std::string head = connection.ReadUntil("\r\n\r\n");
        const Clock::time_point now = Clock::now();
        if (head.rfind("POST ", 0) == 0) {
            // The cookie comes as a line of its own after the blank line that ends the head, so it
            // is read separately from the headers.
            const std::string cookieLine = connection.ReadUntil("\r\n");
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_seen.post = head;
                m_seen.cookieLine = cookieLine;
                m_seen.postTime = now;
            }
            for (;;) {
                std::string encoded = connection.ReadUntil(std::string(1, '\0'));
                if (encoded.empty())
                    return;
                // Drops the NUL that ends each request; it is a separator and not part of the
                // Base64 text.
                encoded.pop_back();
                std::string request;
                CMediaConfEncrypt().Base64(FALSE, encoded.data(), static_cast<DWORD>(encoded.size()), request);
                std::lock_guard<std::mutex> lock(m_mutex);
                m_seen.requests.push_back(request);
                m_pending.push_back(request);
                m_arrived.notify_all();
            }
        }
        if (head.rfind("GET ", 0) != 0)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_seen.get = head;
            m_seen.getTime = now;
        }
        // The HTTP head opens the answering channel. The tunnel itself counts as accepted or
        // refused only with the three bytes that follow it.
        connection.Write("HTTP/1.0 200 OK\r\nContent-Type: application/x-rtsp-tunnelled\r\n\r\n");
        if (m_holdReply) {
            connection.ReadUntil("never", 3000);
            return;
        }
        connection.Write(std::string{'\x01', '\x00', m_reply});
        for (;;) {
            std::string request;
            {
                // The lock covers taking a request from the queue and is released before the
                // answer is written, so the POST side can go on receiving meanwhile. Three seconds
                // without a request end the connection.
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_arrived.wait_for(lock, std::chrono::seconds(3), [this] { return !m_pending.empty(); }))
                    return;
                request = m_pending.front();
                m_pending.erase(m_pending.begin());
            }
            connection.Write(RtspAnswer(request, m_script));
            if (request.rfind("PLAY", 0) == 0 && m_script.afterPlay)
                m_script.afterPlay(connection);
        }
    }

    // '\0' accepts the tunnel and '\x01' refuses it, as the tests below use it.
    const char m_reply;
    const bool m_holdReply;
    const StreamingScript m_script;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<std::string> m_pending;
    Seen m_seen;
    LocalServer m_server;  // last: its threads stop before the rest goes
};

}  // namespace

TEST_F(SessionFlowTest, TunnelsOverHttpWhenTcpIsRefused) {
    const std::string packet = RtpPacket('t');
    StreamingScript script;
    script.afterPlay = [&](LocalServer::Connection& connection) { connection.Write(MediaFrame(packet)); };
    TunnelServer tunnel('\0', {}, script);
    // The manager names a port that refuses connections, so the direct TCP way fails and the
    // session turns to the HTTP tunnel. The SSL port set below is closed too, so only the HTTP
    // tunnel can succeed.
    const unsigned short refused = ClosedPort();
    LocalServer* ssm = nullptr;
    LocalServer manager(SessionManager(ssm, "200 OK", [refused] {
        return "rtsp://127.0.0.1:" + std::to_string(refused) + "/live";
    }));
    ssm = &manager;
    const std::string tracePath = ::testing::TempDir() + "tunnel_trace.txt";
    std::remove(tracePath.c_str());
    ASSERT_TRUE(g_orv_tracefile_MMP.Open(tracePath.c_str()));
    ASSERT_EQ(Initialize(0), CM_OK);
    reactor.Call([&] { session->GetOSSConnector()->SetTunnelPorts(tunnel.Port(), ClosedPort()); });
    ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);

    // The GET request waits half a second after its channel opened.
    ASSERT_TRUE(reactor.WaitFor([&] { return session->GetOSSConnector()->GetGetTimer().IsScheduled(); }));
    // Starts at a value that the check below does not accept, so a call that never ran would be
    // noticed.
    LONG pause = -1;
    reactor.Call([&] {
        const CCmTimeValue interval = session->GetOSSConnector()->GetGetTimer().GetInterval();
        pause = interval.GetSec() * 1000000 + interval.GetUsec();
    });
    EXPECT_TRUE(pause == 500000 || pause == 0) << pause;  // 0: it fired between the two looks
    ASSERT_TRUE(reactor.WaitFor([&] { return sink.Media().size() == 1; }, std::chrono::seconds(10)));

    const TunnelServer::Seen seen = tunnel.Get();
    std::string cookie;
    reactor.Call([&] { cookie = session->GetOSSConnector()->GetCookie(); });
    // The cookie appears twice: on the line after the POST head, and at the end of the GET path.
    // This lets a server see that the two connections belong together.
    ASSERT_EQ(cookie.size(), 36u);
    EXPECT_EQ(seen.post.rfind("POST /SmpDsBhgRl HTTP/1.1\r\n", 0), 0u) << seen.post;
    for (const char* header : {"\r\nPragma: no-cache\r\n", "\r\nExpires: Mon, 18 May 1974 00:00:00 GMT\r\n",
                               "\r\nAccept: application/x-rtsp-tunnelled, */*\r\n",
                               "\r\nContent-type: application/x-pncmd\r\n", "\r\nContent-length: 32767\r\n"})
        EXPECT_NE(seen.post.find(header), std::string::npos) << header;
    EXPECT_EQ(seen.cookieLine, cookie + "\r\n");
    EXPECT_EQ(seen.get.rfind("GET /SmpDsBhgRl" + cookie + " HTTP/1.1\r\n", 0), 0u) << seen.get;
    // The wait is half a second; 400 ms allows for the time the server's threads take to note the
    // two heads.
    EXPECT_GE(seen.getTime - seen.postTime, std::chrono::milliseconds(400));
    const std::string traceText = ClosedTraceText(tracePath);
    EXPECT_NE(traceText.find("COSSConnector::Connect(), will connect in HTTP"), std::string::npos);
    EXPECT_EQ(traceText.find(cookie), std::string::npos) << "the tunnel cookie appears in the traces";

    ASSERT_GE(seen.requests.size(), 4u);
    const char* methods[] = {"OPTIONS ", "DESCRIBE ", "SETUP ", "PLAY "};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(seen.requests[i].rfind(methods[i], 0), 0u) << seen.requests[i];
    EXPECT_EQ(sink.Media()[0], packet);
    const std::vector<std::string> calls = sink.Calls();
    const auto transport = std::find(calls.begin(), calls.end(), "transport 2");
    ASSERT_NE(transport, calls.end());
    // The kind has to be reported before the first packet, as on the direct connection. 2 is the
    // kind for media that comes through the tunnel.
    EXPECT_LT(transport, std::find(calls.begin(), calls.end(), "media 60"));
}

// Before the server accepts the tunnel its POST channel is already the way requests go: a
// listen time-out then gives the half-made tunnel up and starts again with the next type.
TEST_F(SessionFlowTest, AListenTimeOutBeforeTheTunnelIsAcceptedMovesOn) {
    TunnelServer tunnel('\0', {}, {}, true);
    const unsigned short refused = ClosedPort();
    LocalServer* ssm = nullptr;
    LocalServer manager(SessionManager(ssm, "200 OK", [refused] {
        return "rtsp://127.0.0.1:" + std::to_string(refused) + "/live";
    }));
    ssm = &manager;
    ASSERT_EQ(Initialize(0), CM_OK);
    reactor.Call([&] { session->GetOSSConnector()->SetTunnelPorts(tunnel.Port(), ClosedPort()); });
    ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);
    // Once the GET head has arrived both channels are open, but the accepting byte is held back.
    // That is the half-made state this test needs.
    ASSERT_TRUE(reactor.WaitFor([&] { return !tunnel.Get().get.empty(); }, std::chrono::seconds(30)));
    ICmTransport* transport = nullptr;
    reactor.Call([&] { session->GetOSSConnector()->GetTransport(transport); });
    EXPECT_NE(transport, nullptr);
    EXPECT_FALSE(sink.Has("event 19"));
    const DWORD typeBefore = ListenType();
    Fire(&CSession::GetListenTimer);
    EXPECT_EQ(sink.Calls(), std::vector<std::string>{"event 19"});
    EXPECT_EQ(ListenType(), CMRGT_TCP) << typeBefore;
    // The streaming server is asked again from the start: TCP refused, then the tunnel anew.
    ASSERT_TRUE(reactor.WaitFor([&] { return tunnel.Accepted() >= 3; }, std::chrono::seconds(30)));
    // Stops the reconnecting before the servers of this test are destroyed; the fixture's session
    // outlives them.
    reactor.Call([&] { session->Disconnect(); });
}

// A session made while the random source fails has no tunnel cookie: it never opens a
// tunnel with a guessable one, and the failed way is reported like any refused one.
TEST(SessionWithoutRandomBytes, OpensNoTunnelAndReportsTheFailure) {
    // The slots are seed, bytes, cleanup, add, pseudo-random bytes and status. Both functions that
    // deliver bytes return 0, OpenSSL's sign of failure, and the status says that the source is
    // not seeded.
    static const RAND_METHOD kFailing = {
        nullptr, [](unsigned char*, int) { return 0; }, nullptr, nullptr, [](unsigned char*, int) { return 0; },
        [] { return 0; }};
    ReactorThread reactor;
    RecordingSink sink;
    CSession* session = nullptr;
    ASSERT_EQ(RAND_set_rand_method(&kFailing), 1);
    EXPECT_TRUE(reactor.Call([&] {
        IStreamingSessionInterface* made = nullptr;
        EXPECT_EQ(CreateStreamingSessionInstance(&sink, &made), CM_OK);
        session = static_cast<CSession*>(made);
    }));
    // The failing source is in place only while the session is built, which is when the cookie is
    // made. Passing null brings back the default source for everything after.
    RAND_set_rand_method(nullptr);
    ASSERT_NE(session, nullptr);
    TunnelServer tunnel('\0');
    const unsigned short refused = ClosedPort();
    LocalServer* ssm = nullptr;
    LocalServer manager(SessionManager(ssm, "200 OK", [refused] {
        return "rtsp://127.0.0.1:" + std::to_string(refused) + "/live";
    }));
    ssm = &manager;
    // Not empty at the start, so the empty cookie checked below really comes from the connector.
    std::string cookie = "unset";
    DWORD joined = 0xFFFFFFFF;
    reactor.Call([&] {
        cookie = session->GetOSSConnector()->GetCookie();
        // Both the HTTP and the SSL way lead to the same server, so an attempt at either would
        // show in its Accepted() count, which must stay 0.
        session->GetOSSConnector()->SetTunnelPorts(tunnel.Port(), tunnel.Port());
        session->Initialize(kTicket, static_cast<DWORD>(strlen(kTicket)), 0, 0, 0, 0, 77, 0);
        joined = session->JoinSession("127.0.0.1", manager.Port());
    });
    EXPECT_EQ(cookie, "");
    EXPECT_EQ(joined, DWORD(CM_OK));
    ASSERT_TRUE(reactor.WaitFor([&] { return sink.Has("event 19"); }, std::chrono::seconds(5)));
    bool retrying = false;
    // The failure is handled like a refused connection: event 19 and a retry through the manager.
    reactor.Call([&] { retrying = session->GetSsmTimer().IsScheduled(); });
    EXPECT_TRUE(retrying);
    EXPECT_EQ(tunnel.Accepted(), 0);
    // There is no fixture here, so the test gives the session up itself, on the reactor thread,
    // before the sink and the reactor go.
    reactor.Call([&] { session->Destroy(); });
}

TEST_F(SessionFlowTest, ARefusedHttpTunnelMovesToAVerifiedSslTunnelWithTheSameCookie) {
    struct Case {
        const char* certificate;
        bool verifies;
    };
    const Case cases[] = {{"/server_localhost.pem", true}, {"/server_untrusted.pem", false}};
    for (const Case& c : cases) {
        // This server answers the tunnel with '\x01', which makes the session go on to the SSL
        // port. Both servers are new for each row, so their counts start at 0.
        TunnelServer http('\x01');
        TunnelServer ssl('\0', kDataDir + c.certificate);
        const unsigned short refused = ClosedPort();
        LocalServer* ssm = nullptr;
        LocalServer manager(SessionManager(ssm, "200 OK", [refused] {
            return "rtsp://127.0.0.1:" + std::to_string(refused) + "/live";
        }));
        ssm = &manager;
        const size_t before = sink.Calls().size();
        ASSERT_EQ(Initialize(0), CM_OK);
        reactor.Call([&] { session->GetOSSConnector()->SetTunnelPorts(http.Port(), ssl.Port()); });
        ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);
        if (c.verifies) {
            ASSERT_TRUE(reactor.WaitFor([&] { return RtspStatus() == CRTSPClient::CMRGC_Teardown; },
                                        std::chrono::seconds(10)))
                << c.certificate;
            // The second tunnel uses the cookie of the first: it belongs to the session's
            // connector and not to one attempt.
            EXPECT_EQ(ssl.Get().cookieLine, http.Get().cookieLine);
            EXPECT_EQ(ssl.Get().requests.size(), 4u);
            DWORD type = 0;
            reactor.Call([&] { session->GetOSSConnector()->GetConnectionType(&type); });
            EXPECT_EQ(type, CMRGT_SSL);
        } else {
            // The handshake fails: no request reaches the server, the session reconnects later.
            ASSERT_TRUE(reactor.WaitFor([&] { return sink.Calls().size() == before + 1; }, std::chrono::seconds(10)))
                << c.certificate;
            EXPECT_EQ(sink.Calls().back(), "event 19");
            // One accepted connection is the first channel, whose handshake failed. The second
            // channel is not tried, and neither the POST head nor the cookie was sent.
            EXPECT_EQ(ssl.Accepted(), 1);
            EXPECT_TRUE(ssl.Get().post.empty());
        }
        EXPECT_EQ(http.Get().requests.size(), 0u);
        // 36 characters and the line break: the refused server did get the cookie, but no RTSP
        // request before it had accepted the tunnel.
        EXPECT_EQ(http.Get().cookieLine.size(), 38u);
        reactor.Call([&] { session->Disconnect(); });
    }
}

TEST_F(SessionTest, AManagerNamingAnotherKeepsTheTicketOnTheConfiguredScheme) {
    struct Case {
        BYTE encryption;
        const char* pem;
        const char* host;
        bool https;
        WORD port;
    };
    const Case cases[] = {{0, "", "127.0.0.1", false, 80}, {2, "/server_localhost.pem", "localhost", true, 443}};
    for (const Case& c : cases) {
        LocalServer* ssm = nullptr;
        // Status 600 with an address in the body sends the session to another manager. Only the
        // host is taken from it: the scheme stays the configured one, and the port becomes 80 or
        // 443 to match, not the 7070 of the answer.
        LocalServer manager(SessionManager(ssm, "600 Other", [] { return std::string("rtsp://10.0.0.9:7070/"); }),
                            *c.pem ? kDataDir + c.pem : std::string());
        ssm = &manager;
        ASSERT_EQ(Initialize(c.encryption), CM_OK);
        ASSERT_EQ(Join(c.host, manager.Port()), CM_OK);
        ASSERT_TRUE(reactor.WaitFor([&] {
            CCmHttpUrl* url = session->GetSSMConnector()->GetUrl();
            return url && url->GetHostName() == "10.0.0.9";
        })) << c.host;
        reactor.Call([&] {
            CCmHttpUrl* url = session->GetSSMConnector()->GetUrl();
            EXPECT_EQ(url->IsHttps(), c.https) << c.host;
            EXPECT_EQ(url->GetPort(), c.port) << c.host;
            // Done in the same call as the checks, so the session does not go on trying to reach
            // the other host while the next row is set up.
            session->Disconnect();
        });
    }
}

TEST_F(SessionFlowTest, TcpThenHttpThenSslRefusedEndInOneFailedConnect) {
    const unsigned short refused = ClosedPort();
    LocalServer* ssm = nullptr;
    LocalServer manager(SessionManager(ssm, "200 OK", [refused] {
        return "rtsp://127.0.0.1:" + std::to_string(refused) + "/live";
    }));
    ssm = &manager;
    ASSERT_EQ(Initialize(0), CM_OK);
    reactor.Call([&] { session->GetOSSConnector()->SetTunnelPorts(ClosedPort(), ClosedPort()); });
    ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);
    ASSERT_TRUE(reactor.WaitFor([&] { return sink.Has("event 19"); }));
    reactor.Call([] {});  // anything queued behind the report
    // Three ways of connecting failed, yet the application hears of it once. The empty call above
    // has let through whatever the reactor still had queued, so a second report would be in the
    // list.
    EXPECT_EQ(sink.Calls(), std::vector<std::string>{"event 19"});
    EXPECT_TRUE(Scheduled(&CSession::GetSsmTimer));
    const LONG retry = IntervalOf(&CSession::GetSsmTimer);
    EXPECT_TRUE(retry >= 10 && retry <= 19) << retry;
}

TEST_F(SessionFlowTest, TheListenTimeOutTriesEveryListenTypeThenAsksTheManagerAgain) {
    StreamingServers servers;
    ASSERT_EQ(Initialize(0), CM_OK);
    ASSERT_EQ(Join("127.0.0.1", servers.manager.Port()), CM_OK);
    // The order in which a silent session goes through the types. Each round is a full dialogue up
    // to PLAY with the same streaming server, then no media, then the time-out.
    const DWORD types[] = {CMRGT_UDP, CMRGT_TCP, CMRGT_HTTP, CMRGT_SSL};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(reactor.WaitFor([&] { return RtspStatus() == CRTSPClient::CMRGC_Teardown; })) << i;
        EXPECT_EQ(ListenType(), types[i]);
        Fire(&CSession::GetListenTimer);
        EXPECT_EQ(sink.Count("event 19"), i + 1);
    }
    // Every type tried: the streaming server is left and the manager asked again 10 to 19 s later.
    EXPECT_EQ(ListenType(), CMRGT_NONE);
    EXPECT_TRUE(Scheduled(&CSession::GetSsmTimer));
    const LONG retry = IntervalOf(&CSession::GetSsmTimer);
    EXPECT_TRUE(retry >= 10 && retry <= 19) << retry;
    // A keep-alive needs a session on the server, and that one has been left. The four TEARDOWNs
    // counted below show that each round was ended in good order.
    EXPECT_FALSE(Scheduled(&CSession::GetKeepAliveTimer));
    ASSERT_TRUE(reactor.WaitFor([&] {
        size_t teardowns = 0;
        for (const std::string& request : servers.rtsp->Requests())
            teardowns += request.rfind("TEARDOWN ", 0) == 0;
        return teardowns == 4;
    }));
}

namespace {

// GStreamer's RTSP server, run from a script on a free loopback port; stopped with the object.
class StandardRtspServer {
public:
    explicit StandardRtspServer(const std::string& path) {
        int input[2], output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // The child must not keep the parent's end of its own input. The script ends when its
        // input closes, and that never happens while a writer is still open in the child itself.
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::string script = kDataDir + "/rtsp_server.py";
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), const_cast<char*>(path.c_str()),
                        nullptr};
        // The system's interpreter: the one the Debian packages of the server's bindings serve.
        if (posix_spawn(&m_pid, "/usr/bin/python3", &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
        // The script prints the port as its first line, or a line starting with "error". No line
        // within 20 seconds leaves the port at 0, and the tests stop on that before they join.
        const std::string port = ReadLine(20000);
        if (port.rfind("error", 0) == 0)
            m_error = port;
        else
            m_port = port.empty() ? 0 : static_cast<unsigned short>(std::stoi(port));
    }
    ~StandardRtspServer() {
        if (m_input >= 0)
            ::close(m_input);  // the script ends when its input closes
        if (m_pid > 0) {
            // waitpid gives 0 while the script is still running, so this waits up to 100 times 50
            // ms, 5 seconds, for it to end by itself. A child that has ended is collected here.
            for (int i = 0; i < 100 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Succeeds only if the process is still there after the wait; it is then killed and
            // collected, so no test leaves a server behind.
            if (::kill(m_pid, 0) == 0) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
            }
        }
        if (m_output >= 0)
            ::close(m_output);
    }
    unsigned short Port() const { return m_port; }
    // Why the server did not start, when it says.
    const std::string& Error() const { return m_error; }
    // The next line the server printed, or "" when none came in time.
    std::string ReadLine(int timeoutMs = 5000) {
        // One deadline for the whole line, however many reads it takes. Waiting the full time
        // before each read could go on far longer.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // A read may bring several lines at once. The rest stays in m_pending and is served
            // first by the next call, without touching the pipe.
            const size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{m_output, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return {};
            char chunk[512];
            const ssize_t n = ::read(m_output, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            m_pending.append(chunk, static_cast<size_t>(n));
        }
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    unsigned short m_port = 0;
    std::string m_error;
    std::string m_pending;
};

}  // namespace

TEST_F(SessionFlowTest, RunsTheDialogueWithAStandardRtspServerOverUdpAndTcp) {
    // The server offers its stream under the ticket, because that is the path the session
    // requests. The "/live" in the manager's answer plays no part in it.
    StandardRtspServer rtsp("/" + std::string(kTicket));
    ASSERT_NE(rtsp.Port(), 0) << "the RTSP server did not start " << rtsp.Error();
    const unsigned short port = rtsp.Port();
    LocalServer* ssm = nullptr;
    LocalServer manager(SessionManager(ssm, "200 OK", [port] {
        return "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
    }));
    ssm = &manager;
    ASSERT_EQ(Initialize(0), CM_OK);
    ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);
    auto playing = [&](DWORD listenType) {
        return reactor.WaitFor(
            [&] {
                DWORD type = 0;
                session->GetRTSPClient()->GetListenType(&type);
                // Both parts are needed. After the time-out the status may still be the one left
                // from the UDP round, and only the new listen type tells the rounds apart.
                return RtspStatus() == CRTSPClient::CMRGC_Teardown && type == listenType;
            },
            std::chrono::seconds(20));
    };
    ASSERT_TRUE(playing(CMRGT_UDP));
    EXPECT_TRUE(sink.Has("join 0"));
    std::string udpSession;
    reactor.Call([&] { udpSession = session->GetRTSPClient()->GetSessionText(); });

    Fire(&CSession::GetListenTimer);  // nothing came over UDP: TEARDOWN, then TCP
    ASSERT_TRUE(playing(CMRGT_TCP));
    std::string tcpSession;
    reactor.Call([&] { tcpSession = session->GetRTSPClient()->GetSessionText(); });
    EXPECT_EQ(OnReactor([&] { return session->LeaveSession(); }), CM_OK);

    // The server names each request it took with the session it belongs to: PLAY and TEARDOWN
    // were taken only because the text id came back as the server gave it.
    const std::vector<std::string> expected = {
        "OPTIONS -", "DESCRIBE -", "SETUP " + udpSession, "PLAY " + udpSession, "TEARDOWN " + udpSession,
        "OPTIONS -", "DESCRIBE -", "SETUP " + tcpSession, "PLAY " + tcpSession, "TEARDOWN " + tcpSession};
    std::vector<std::string> seen;
    // Ends early when no line comes within the time allowed; the comparison below then shows how
    // far the dialogue got.
    while (seen.size() < expected.size()) {
        const std::string line = rtsp.ReadLine();
        if (line.empty())
            break;
        seen.push_back(line);
    }
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(udpSession.empty());
    // A new SETUP makes a new session, so the ids must differ. The check after it makes sure that
    // the server gave an id with something other than digits, without which this run would prove
    // nothing about text ids.
    EXPECT_NE(udpSession, tcpSession);
    EXPECT_NE(udpSession.find_first_not_of("0123456789"), std::string::npos) << "not a text id: " << udpSession;
}

namespace {

// True once the trace file at `path` holds `text` (each trace line is flushed as written).
bool TraceHas(const std::string& path, const std::string& text) {
    // Opens the file for reading while the trace object still writes to it. That is what allows
    // the call inside WaitFor, where the trace line is the only sign that a step has been taken.
    std::ifstream traces(path);
    std::stringstream all;
    all << traces.rdbuf();
    return all.str().find(text) != std::string::npos;
}

}  // namespace

TEST_F(SessionFlowTest, AnEmptyManagerAnswerIsActedOnByItsStatusBeforeARealServerIsReached) {
    StandardRtspServer rtsp("/" + std::string(kTicket));
    ASSERT_NE(rtsp.Port(), 0) << "the RTSP server did not start " << rtsp.Error();
    const std::string serverUrl = "rtsp://127.0.0.1:" + std::to_string(rtsp.Port()) + "/live";
    // One answer per manager connection, in turn; the last one names the real server.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"200 OK", ""}, {"600 Other Manager", ""}, {"302 Found", ""}, {"200 OK", serverUrl}};
    // Atomic because connections are served on the server's own threads.
    std::atomic<size_t> next{0};
    LocalServer* ssm = nullptr;
    LocalServer manager([&](LocalServer::Connection& connection) {
        const std::string request = connection.ReadUntil("\r\n\r\n");
        if (request.empty())
            return;
        ssm->Record(request);
        // Takes the answers in order and stays at the last one if more connections come than there
        // are answers.
        const size_t index = std::min(next++, answers.size() - 1);
        connection.Write(HttpAnswer(answers[index].first, answers[index].second));
        connection.ReadUntil("never", 200);
    });
    ssm = &manager;
    const std::string tracePath = ::testing::TempDir() + "session_empty_answer_trace.txt";
    std::remove(tracePath.c_str());
    ASSERT_TRUE(g_orv_tracefile_MMP.Open(tracePath.c_str()));
    ASSERT_EQ(Initialize(0), CM_OK);

    // An empty 200 answer names no server: the join fails for good, nothing is retried.
    ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);
    ASSERT_TRUE(reactor.WaitFor([&] { return sink.Has("event 22"); }));
    EXPECT_TRUE(TraceHas(tracePath, "GetOssAddr(), <Get IP> strstr() Failed"));
    EXPECT_FALSE(Scheduled(&CSession::GetSsmTimer));

    // An empty 600 answer names no other manager: the answer's watchdog goes, nothing follows.
    ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);
    // Nothing reaches the sink in this case, so the trace line is what shows that the answer has
    // been handled.
    ASSERT_TRUE(reactor.WaitFor([&] { return TraceHas(tracePath, "can't pick new SSM addr"); }));
    EXPECT_FALSE(Scheduled(&CSession::GetSsmTimer));
    EXPECT_EQ(sink.Count("event 22"), 1u);

    // An empty answer of any other status: asked again 10 to 19 seconds later.
    ASSERT_EQ(Join("127.0.0.1", manager.Port()), CM_OK);
    ASSERT_TRUE(reactor.WaitFor([&] { return TraceHas(tracePath, "SSM Response status != 200, status =  302"); }));
    EXPECT_TRUE(Scheduled(&CSession::GetSsmTimer));
    const LONG retry = IntervalOf(&CSession::GetSsmTimer);
    EXPECT_GE(retry, 10);
    EXPECT_LE(retry, 19);
    // Still the single report of the first join: neither the empty 600 answer nor the 302 told the
    // application anything.
    EXPECT_EQ(sink.Calls(), (std::vector<std::string>{"event 22"}));

    // The retry reaches the real server through the next answer and plays.
    Fire(&CSession::GetSsmTimer);
    ASSERT_TRUE(reactor.WaitFor(
        [&] {
            DWORD type = 0;
            session->GetRTSPClient()->GetListenType(&type);
            return RtspStatus() == CRTSPClient::CMRGC_Teardown && type == CMRGT_UDP;
        },
        std::chrono::seconds(20)));
    // One request for each answer: three joins and the retry. More would mean that one of the
    // empty answers had set off a retry nobody fired.
    EXPECT_EQ(manager.Requests().size(), 4u);
    std::vector<std::string> reports = sink.Calls();  // media may already be flowing
    std::erase_if(reports, [](const std::string& c) { return c.rfind("media", 0) == 0 || c.rfind("transport", 0) == 0; });
    // The 19 between them is the reconnect, announced when the timer fired; the join succeeds only
    // after it.
    EXPECT_EQ(reports, (std::vector<std::string>{"event 22", "event 19", "join 0"}));
    EXPECT_EQ(OnReactor([&] { return session->LeaveSession(); }), CM_OK);
    std::vector<std::string> seen;
    while (seen.size() < 5) {
        const std::string line = rtsp.ReadLine();
        if (line.empty())
            break;
        // Keeps the method and drops the session id, which differs from run to run.
        seen.push_back(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "PLAY", "TEARDOWN"}));
    // Called for its effect: the program-wide trace file is closed here, so later tests do not
    // write into it.
    ClosedTraceText(tracePath);
}

TEST_F(SessionTest, TheMediaEndpointConnectsOnlyForUdp) {
    // TCP, HTTP and SSL count as success although nothing is connected, so the caller can treat
    // all listen types alike. CMRGT_NONE and the number 40, which is no listen type, are refused.
    const std::pair<DWORD, DWORD> cases[] = {
        {CMRGT_TCP, CM_OK}, {CMRGT_HTTP, CM_OK}, {CMRGT_SSL, CM_OK}, {CMRGT_NONE, CM_ERROR_FAILURE}, {40, CM_ERROR_FAILURE}};
    for (const auto& [type, result] : cases) {
        reactor.Call([&, type = type, result = result] {
            // Nothing has to listen on this port, as none of these types opens a socket to it.
            const WORD port = 9;
            CAudioStreamAcceptor* endpoint = session->GetEndpoint();
            EXPECT_EQ(endpoint->StartListen(&type, "127.0.0.1", &port), result) << type;
            DWORD kind = 0;
            endpoint->GetAcceptorType(&kind);
            EXPECT_EQ(kind, CMRGT_NONE) << type;  // nothing connects: the media comes with the RTSP connection
        });
    }
}
