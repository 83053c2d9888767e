// Viewers share as a meeting client runs them: the host program loads the viewer library,
// enrols viewers and runs its message loop, in one process on the in-process engine and
// as separate processes over a Redis server of the test's own. What is checked is what the
// host sees: the session call-outs, escape 101 and the viewer's log of received messages.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <hiredis/hiredis.h>

#include "host_process.h"
#include "page_digest.h"
#include "redis_test_server.h"
#include "share_blocks.h"
#include "../document/document.h"
#include "../document/page.h"
#include "../import/picture_page.h"
#include "../model/object_table.h"
#include "../model/page_header.h"
#include "../model/page_object.h"
#include "../model/page_object_store.h"

extern char** environ;

namespace {

// One run of the sharing host program.
class HostRun : public pd_host_tests::HostProcess {
public:
    HostRun(const std::vector<std::string>& args, const std::string& server)
        : HostProcess("dvcore_share_host", args, server) {}
};

constexpr int kReadyLimitMs = 3000;
// At most this long for what a run waits for: on a machine loaded with other work a viewer
// process has taken 7 s to be made, where it takes a fraction of a second alone.
constexpr int kLoadedRunSeconds = 120;
// The sharing messages the viewer logs as received: who presents (12) and a page turned (3).
constexpr char kReceivedTrace[] = "Sharing message 12 from node";
constexpr char kPageTrace[] = "Sharing message 3 from node";

// The viewer comes up within a few seconds of enrolling; a machine that took longer than
// usual to make it (a fraction of a second alone) has the bound grow with that time.
int ReadyLimitMs(const HostRun& viewer) { return std::max(kReadyLimitMs, 4 * viewer.Value("viewer made in")); }

// The longest a turn of a viewer's message loop may take: a second at most on the server and
// the viewer's own work, which grows on a loaded machine as the time to make a viewer does.
int StepLimitMs(const std::vector<const HostRun*>& viewers) {
    int madeIn = 0;
    for (const HostRun* viewer : viewers) {
        madeIn = std::max(madeIn, viewer->Value("viewer made in"));
    }
    return std::max(1500, 1000 + 2 * madeIn);
}

int LogCount(const HostRun& viewer, const char* text) {
    std::ifstream in(viewer.LogPath());
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.find(text) != std::string::npos;
    }
    return count;
}

// The wall time a line ends with ("... wall <ms>"); -1 without one.
long long WallOf(const std::string& line) {
    const size_t at = line.rfind(" wall ");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + 6);
}

// Reads the run's output until the condition holds; false when the output ends first.
template <typename F>
bool ReadUntil(HostRun& run, F seen) {
    std::string line;
    while (!seen()) {
        if (!run.ReadLine(line)) {
            return false;
        }
    }
    return true;
}

// Polls until the condition holds, kLoadedRunSeconds at most.
template <typename F>
bool WaitUntil(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kLoadedRunSeconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        Sleep(20);
    }
    return done();
}

TEST(SharingHost, ViewersInOneProcessShareAConferenceAndAnotherIdSeesNothing) {
    HostRun run({"together", "LOG", "3"}, "");
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Finish(), 0) << run.Output();
    // Each viewer's session came up; the host heard it from all three.
    EXPECT_EQ(run.Count("callout 0 202 1 "), 3) << run.Output();
    int presenter = run.Value("presenter ready at");
    int attendee = run.Value("attendee ready at");
    EXPECT_GE(presenter, 0) << run.Output();
    EXPECT_LT(presenter, kReadyLimitMs);
    EXPECT_GE(attendee, 0) << run.Output();
    EXPECT_LT(attendee, kReadyLimitMs);
    // The viewer of conference 9 has neither the meeting's host nor a presenter.
    EXPECT_EQ(run.Value("other ready at"), -1) << run.Output();
    // The presenter tells the one newcomer of its conference who presents.
    EXPECT_EQ(run.Value("received"), 1) << run.Output();
    // The pages the presenter turned reached the attendee of its conference (one log for
    // all three viewers: the presenter hears none of its own, the other conference none).
    EXPECT_GE(run.Value("pages"), 1) << run.Output();
}

TEST(SharingHost, ViewerProcessesOverRedisReachSessionReadyAndSeeEachOthersMessages) {
    RedisTestServer server;
    ASSERT_TRUE(server.Running()) << "redis-server could not be started";
    std::string address = server.Address();

    const std::string most = std::to_string(kLoadedRunSeconds);
    HostRun meeting({"meeting", "8", most, "--until", "UNTIL"}, address);
    ASSERT_TRUE(meeting.Started());
    std::string line;
    ASSERT_TRUE(meeting.ReadLine(line));
    ASSERT_EQ(line, "meeting registered\n");

    HostRun presenter({"viewer", "LOG", "8", "1", most, "--until", "UNTIL"}, address);
    HostRun attendee({"viewer", "LOG", "8", "0", most, "--until", "UNTIL"}, address);
    HostRun other({"viewer", "LOG", "9", "0", most, "--until", "UNTIL"}, address);
    ASSERT_TRUE(presenter.Started() && attendee.Started() && other.Started());
    // Each comes in its own time: the two of conference 8 are ready, the other's session is up.
    ASSERT_TRUE(presenter.ReadUpTo("viewer ready at")) << presenter.Output();
    ASSERT_TRUE(attendee.ReadUpTo("viewer ready at")) << attendee.Output();
    ASSERT_TRUE(other.ReadUpTo("callout 0 202 1 ")) << other.Output();
    // The presenter has told the attendee who presents, and turned pages (one each half
    // second) that reached the attendee while the other viewer was there to hear them too.
    const int pagesBefore = LogCount(attendee, kPageTrace);
    EXPECT_TRUE(WaitUntil([&] {
        return LogCount(attendee, kReceivedTrace) >= 1 && LogCount(attendee, kPageTrace) >= pagesBefore + 3;
    })) << attendee.Output();
    // Here a test of a server restart would stop and start the server while the viewers run.
    for (HostRun* run : {&presenter, &attendee, &other, &meeting}) {
        run->AskToEnd();
    }
    EXPECT_EQ(presenter.Finish(), 0) << presenter.Output();
    EXPECT_EQ(attendee.Finish(), 0) << attendee.Output();
    // Exit status 3: never ready.
    EXPECT_EQ(other.Finish(), 3) << other.Output();

    for (HostRun* viewer : {&presenter, &attendee, &other}) {
        EXPECT_EQ(viewer->Count("callout 0 202 1 "), 1) << viewer->Output();
    }
    for (HostRun* viewer : {&presenter, &attendee}) {
        int ready = viewer->Value("viewer ready at");
        EXPECT_GE(ready, 0) << viewer->Output();
        EXPECT_LT(ready, ReadyLimitMs(*viewer)) << viewer->Output();
    }
    EXPECT_EQ(other.Value("viewer ready at"), -1);
    EXPECT_EQ(attendee.Value("received"), 1) << attendee.Output();
    EXPECT_EQ(presenter.Value("received"), 0) << presenter.Output();
    EXPECT_EQ(other.Value("received"), 0) << other.Output();
    // The presenter turns its page: the attendee's process sees the page message, the
    // presenter does not hear its own and the other conference hears nothing.
    EXPECT_GE(attendee.Value("pages"), 1) << attendee.Output();
    EXPECT_EQ(presenter.Value("pages"), 0) << presenter.Output();
    EXPECT_EQ(other.Value("pages"), 0) << other.Output();
}

// The values of the session-state call-outs a host got, in order.
std::vector<int> SessionStates(const HostRun& run) {
    std::vector<int> states;
    for (const std::string& line : run.Lines("callout 0 202 ")) {
        states.push_back(std::atoi(line.c_str() + std::strlen("callout 0 202 ")));
    }
    return states;
}

// An attendee's host enrols it, and enrols it again, while the server is away: no message,
// state 0 to the host. When the server is back the attendee comes into the session as the
// others come. Enrolled again once in the session, it leaves and comes back: the presenter
// lists it once.
TEST(SharingHost, AViewerEnrolledWhileTheServerIsAwayJoinsWhenItIsBack) {
    RedisTestServer server;
    ASSERT_TRUE(server.Running()) << "redis-server could not be started";
    const std::string address = server.Address();
    server.Stop();
    char folder[] = "/tmp/pd_share_again_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string again = std::string(folder) + "/again";
    auto enrolAgain = [&again] { std::ofstream(again).close(); };

    const std::string most = std::to_string(kLoadedRunSeconds);
    HostRun attendee({"viewer", "LOG", "8", "0", most, "-", "--enrol-again", again, "--until", "UNTIL"}, address);
    ASSERT_TRUE(attendee.Started());
    ASSERT_TRUE(attendee.ReadUpTo("enrolled boxes")) << attendee.Output();
    enrolAgain();
    ASSERT_TRUE(attendee.ReadUpTo("enrolled again boxes")) << attendee.Output();
    // Some tries of the engine's while the server is away.
    Sleep(1500);
    EXPECT_EQ(attendee.Count("callout 0 202 1 "), 0) << attendee.Output();

    ASSERT_TRUE(server.Restart());
    HostRun meeting({"meeting", "8", most, "--until", "UNTIL"}, address);
    ASSERT_TRUE(meeting.Started());
    std::string line;
    ASSERT_TRUE(meeting.ReadLine(line));
    ASSERT_EQ(line, "meeting registered\n");
    HostRun presenter({"viewer", "LOG", "8", "1", most, "--until", "UNTIL"}, address);
    ASSERT_TRUE(presenter.Started());
    ASSERT_TRUE(attendee.ReadUpTo("viewer ready at")) << attendee.Output();
    ASSERT_TRUE(presenter.ReadUpTo("viewer ready at")) << presenter.Output();
    EXPECT_TRUE(WaitUntil([&] { return LogCount(attendee, kReceivedTrace) >= 1; })) << attendee.Output();

    enrolAgain();
    ASSERT_TRUE(attendee.ReadUpTo("enrolled again boxes")) << attendee.Output();
    ASSERT_TRUE(attendee.ReadUpTo("callout 0 202 1 ")) << attendee.Output();
    // The presenter tells the node that came who presents.
    EXPECT_TRUE(WaitUntil([&] { return LogCount(attendee, kReceivedTrace) >= 2; })) << attendee.Output();
    for (HostRun* run : {&presenter, &attendee, &meeting}) {
        run->AskToEnd();
    }
    EXPECT_EQ(attendee.Finish(), 0) << attendee.Output();
    EXPECT_EQ(presenter.Finish(), 0) << presenter.Output();

    // No enrolment showed a message.
    EXPECT_EQ(attendee.Lines("enrolled "),
              (std::vector<std::string>{"enrolled boxes 0", "enrolled again boxes 0", "enrolled again boxes 0"}))
        << attendee.Output();
    // Out of the session, then in, once for each enrolment that came in.
    const std::vector<int> states = SessionStates(attendee);
    ASSERT_FALSE(states.empty()) << attendee.Output();
    EXPECT_EQ(states.front(), 0) << attendee.Output();
    EXPECT_EQ(std::count(states.begin(), states.end(), 1), 2) << attendee.Output();
    // The presenter lists the meeting's host and the attendee, not the node it left.
    EXPECT_EQ(presenter.Value("participants"), 2) << presenter.Output();
    EXPECT_EQ(attendee.Value("participants"), 2) << attendee.Output();
    std::filesystem::remove_all(folder);
}

// Writes to the conference's stream as someone outside the meeting could: an entry of no
// participant, a message of a node in no roster that would append a page, and an entry over
// the payload limit.
void WriteHostileEntries(const std::string& address, DWORD documentId) {
    const size_t colon = address.rfind(':');
    redisContext* raw = redisConnect(address.substr(0, colon).c_str(), std::atoi(address.c_str() + colon + 1));
    ASSERT_TRUE(raw && !raw->err);
    const char* stream = "mbarm:{8/}:stream";
    const char* count = "mbarm:{8/}:count";
    freeReplyObject(redisCommand(raw, "XADD %s * k 1 s 65537 t 1 d foreign", stream));
    CPDPagePdu page;
    page.m_action = 2;
    page.m_page = 3;
    page.m_documentId = documentId;
    std::vector<BYTE> append = MessageBlock(page);
    auto* n = static_cast<redisReply*>(redisCommand(raw, "INCR %s", count));
    ASSERT_TRUE(n && n->type == REDIS_REPLY_INTEGER);
    freeReplyObject(redisCommand(raw, "XADD %s * n %lld k 1 s 69999 t 1 p 2 q 1 d %b", stream, n->integer,
                                 append.data(), append.size()));
    freeReplyObject(n);
    n = static_cast<redisReply*>(redisCommand(raw, "INCR %s", count));
    ASSERT_TRUE(n && n->type == REDIS_REPLY_INTEGER);
    std::string huge(static_cast<size_t>(65) << 20, 'h');
    freeReplyObject(redisCommand(raw, "XADD %s * n %lld k 1 s 69999 t 1 p 2 q 2 d %b", stream, n->integer,
                                 huge.data(), huge.size()));
    freeReplyObject(n);
    redisFree(raw);
}

// A presenter shares a document of three pages, turns to page 1 and draws on it. An
// attendee there from the start and one that joins after it all get the document, its
// pages, the drawing and the page shown. Then someone outside writes to the stream, the
// server stalls, and it is killed and started again: the page the presenter turns to once
// back in session reaches both, nothing from outside lands, escape 101 follows the session
// and no turn of a viewer's message loop waits long on the server.
TEST(SharingHost, EveryViewerEndsWithThePresentersDocumentAfterALateJoinAndALostServer) {
    RedisTestServer server;
    ASSERT_TRUE(server.Running()) << "redis-server could not be started";
    std::string address = server.Address();
    char folder[] = "/tmp/pd_share_doc_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/talk.kvf";
    {
        CPDDocument document(nullptr);
        for (int page = 0; page < 3; ++page) {
            document.NewPage();
            document.SaveWorkingPage();
        }
        ASSERT_TRUE(document.SaveFile(file.c_str(), 0));
    }

    const std::string most = std::to_string(kLoadedRunSeconds);
    HostRun meeting({"meeting", "8", most, "--until", "UNTIL"}, address);
    ASSERT_TRUE(meeting.Started());
    std::string line;
    ASSERT_TRUE(meeting.ReadLine(line));
    ASSERT_EQ(line, "meeting registered\n");
    HostRun presenter({"viewer", "LOG", "8", "1", most, file, "--until", "UNTIL"}, address);
    HostRun early({"viewer", "LOG", "8", "0", most, "-", "--until", "UNTIL"}, address);
    ASSERT_TRUE(presenter.Started() && early.Started());
    // The late joiner comes once the presenter has shared and turned, and the attendee there
    // from the start is in the session.
    while (presenter.ReadLine(line) && line.rfind("turned to 1", 0) != 0) {
    }
    ASSERT_EQ(line.rfind("turned to 1", 0), 0u) << presenter.Output();
    while (early.ReadLine(line) && line.rfind("viewer ready", 0) != 0) {
    }
    ASSERT_EQ(line.rfind("viewer ready", 0), 0u) << early.Output();
    HostRun late({"viewer", "LOG", "8", "0", most, "-", "--until", "UNTIL"}, address);
    ASSERT_TRUE(late.Started());
    while (late.ReadLine(line) && line.rfind("viewer ready", 0) != 0) {
    }
    ASSERT_EQ(line.rfind("viewer ready", 0), 0u) << late.Output();
    ASSERT_TRUE(late.ReadLine(line));
    // "shared <id>", then "shared at wall <ms>".
    ASSERT_FALSE(presenter.Lines("shared ").empty()) << presenter.Output();
    const std::string sharedId = presenter.Lines("shared ").front().substr(7);
    const DWORD documentId = static_cast<DWORD>(std::strtoul(sharedId.c_str(), nullptr, 16));
    ASSERT_NE(documentId, 0u) << presenter.Output();
    ASSERT_NO_FATAL_FAILURE(WriteHostileEntries(address, documentId));
    // The server stalls well past the longest turn allowed: a turn that waited on it throughout
    // would stand out.
    const int stepLimit = StepLimitMs({&presenter, &early, &late});
    server.Pause();
    Sleep(static_cast<DWORD>(stepLimit + 2000));
    server.Continue();
    // The server goes, everyone's session ends; it comes back empty and so do they.
    Sleep(1000);
    server.Kill();
    Sleep(800);
    // The hosts stamp lines with the wall clock, which processes share.
    const long long restarted =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    ASSERT_TRUE(server.Restart());
    // Everyone comes back: the presenter turns to page 2 once back in session; both attendees
    // are in session again after the restart and show page 2; the newcomer has been given the
    // document again by the restarted server.
    EXPECT_TRUE(presenter.ReadUpTo("turned to 2")) << presenter.Output();
    const std::string showing = "showing " + sharedId + " page 2";
    for (HostRun* viewer : {&early, &late}) {
        EXPECT_TRUE(ReadUntil(*viewer, [&] {
            return viewer->Count(showing) > 0 && viewer->Lines("viewer in session").size() > 0 &&
                   WallOf(viewer->Lines("viewer in session").back()) >= restarted;
        })) << viewer->Output();
    }
    EXPECT_TRUE(WaitUntil([&] { return LogCount(late, "Sharing message 2 from node") >= 2; })) << late.Output();
    for (HostRun* run : {&presenter, &early, &late, &meeting}) {
        run->AskToEnd();
    }

    EXPECT_EQ(presenter.Finish(), 0) << presenter.Output();
    EXPECT_EQ(early.Finish(), 0) << early.Output();
    EXPECT_EQ(late.Finish(), 0) << late.Output();
    EXPECT_NE(presenter.Output().find("turned to 2"), std::string::npos) << presenter.Output();
    const std::string shared = presenter.Line("document ");
    ASSERT_NE(shared, "") << presenter.Output();
    // Three pages, the last shown, a rectangle on the second.
    EXPECT_NE(shared.find(" pages 3 shown 2 objects 0,1,0"), std::string::npos) << shared;
    for (HostRun* viewer : {&presenter, &early, &late}) {
        EXPECT_LE(viewer->Value("longest step"), stepLimit) << viewer->Output();
    }
    // The newcomer got the document once, as it stood, even after the server restarted.
    EXPECT_EQ(late.Value("documents"), 2) << late.Output();
    for (HostRun* viewer : {&early, &late}) {
        EXPECT_EQ(viewer->Count("\ndocument "), 1) << viewer->Output();
        EXPECT_EQ(viewer->Line("document "), shared) << viewer->Output() << "presenter:\n" << presenter.Output();
        // Out of session while the server was away, and back.
        EXPECT_GE(viewer->Count("viewer out of session"), 1) << viewer->Output();
        EXPECT_GE(viewer->Count("viewer in session"), 2) << viewer->Output();
    }
    std::filesystem::remove_all(folder);
}

// An attendee that joins after the presenter drew on a page gets the page's marks with the
// page store, each with the presenter as its owner: when the presenter's host clears its own
// marks of the page, the newcomer's copy goes too.
TEST(SharingHost, ALateJoinersCopyOfThePresentersMarkGoesWhenThePresenterErasesIt) {
    RedisTestServer server;
    ASSERT_TRUE(server.Running()) << "redis-server could not be started";
    const std::string address = server.Address();
    char folder[] = "/tmp/pd_share_erase_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/talk.kvf";
    {
        CPDDocument document(nullptr);
        for (int page = 0; page < 3; ++page) {
            document.NewPage();
            document.SaveWorkingPage();
        }
        ASSERT_TRUE(document.SaveFile(file.c_str(), 0));
    }
    const std::string most = std::to_string(kLoadedRunSeconds);
    HostRun meeting({"meeting", "8", most, "--until", "UNTIL"}, address);
    ASSERT_TRUE(meeting.Started());
    std::string line;
    ASSERT_TRUE(meeting.ReadLine(line));
    ASSERT_EQ(line, "meeting registered\n");
    HostRun presenter({"viewer", "LOG", "8", "1", most, file, "--steps", "--until", "UNTIL"}, address);
    ASSERT_TRUE(presenter.Started());
    // The rectangle is on page 1 before the attendee comes.
    ASSERT_TRUE(presenter.ReadUpTo("turned to 1")) << presenter.Output();
    HostRun late({"viewer", "LOG", "8", "0", most, "-", "--steps", "--until", "UNTIL"}, address);
    ASSERT_TRUE(late.Started());
    ASSERT_TRUE(late.ReadUpTo("page marks 1")) << late.Output() << presenter.Output();
    // Saved by the host, the document keeps whose mark it is.
    std::ofstream(presenter.UntilPath() + ".save").close();
    ASSERT_TRUE(presenter.ReadUpTo("saved ")) << presenter.Output();
    const std::string saved = presenter.Line("saved ");
    ASSERT_EQ(saved.rfind("saved 1 by ", 0), 0u) << saved;
    const DWORD presenterId = static_cast<DWORD>(std::strtoul(saved.c_str() + 11, nullptr, 16));
    ASSERT_NE(presenterId, 0u) << saved;
    {
        CPDDocument reader(nullptr);
        ASSERT_TRUE(reader.LoadFromPath((presenter.UntilPath() + ".kvf").c_str()));
        CPDPageObjectStore* store = reader.FindPageObjectStore(1);
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(store->GetTableCount(), 1);
        ASSERT_EQ(store->GetTable(0)->GetObjectCount(), 1);
        EXPECT_EQ(store->GetTable(0)->GetEntry(0)->object->GetOwnerId(), presenterId);
    }
    std::ofstream(presenter.UntilPath() + ".erase").close();
    ASSERT_TRUE(presenter.ReadUpTo("page marks erased")) << presenter.Output();
    EXPECT_TRUE(late.ReadUpTo("page marks 0")) << late.Output();
    for (HostRun* run : {&presenter, &late, &meeting}) {
        run->AskToEnd();
    }
    EXPECT_EQ(presenter.Finish(), 0) << presenter.Output();
    EXPECT_EQ(late.Finish(), 0) << late.Output();
    // Both end with the page bare.
    const std::string shared = presenter.Line("document ");
    EXPECT_NE(shared.find(" objects 0,0,0"), std::string::npos) << presenter.Output();
    EXPECT_EQ(late.Line("document "), shared) << late.Output();
    std::filesystem::remove_all(folder);
}

// The records a viewer wrote for the recording into the conference's stream, as
// (kind, code, first value) of each entry whose bytes read as a record.
struct StreamRecord {
    int kind;
    int code;
    DWORD first;
};
std::vector<StreamRecord> RecordsInStream(const std::string& address) {
    std::vector<StreamRecord> out;
    const size_t colon = address.rfind(':');
    redisContext* raw = redisConnect(address.substr(0, colon).c_str(), std::atoi(address.c_str() + colon + 1));
    if (!raw || raw->err) {
        redisFree(raw);
        return out;
    }
    auto* reply = static_cast<redisReply*>(redisCommand(raw, "XRANGE mbarm:{8/}:stream - +"));
    for (size_t i = 0; reply && reply->type == REDIS_REPLY_ARRAY && i < reply->elements; ++i) {
        const redisReply* fields = reply->element[i]->element[1];
        for (size_t f = 0; f + 1 < fields->elements; f += 2) {
            if (std::string(fields->element[f]->str, fields->element[f]->len) != "d") {
                continue;
            }
            const std::string bytes(fields->element[f + 1]->str, fields->element[f + 1]->len);
            // Length, kind, text length and text, code, flags, five values, data size, data.
            if (bytes.size() < 35) {
                continue;
            }
            DWORD length = 0;
            DWORD text = 0;
            std::memcpy(&length, bytes.data(), 4);
            std::memcpy(&text, bytes.data() + 5, 4);
            if (length != bytes.size() || text > bytes.size() - 35) {
                continue;
            }
            DWORD first = 0;
            std::memcpy(&first, bytes.data() + 9 + text + 2, 4);
            out.push_back({static_cast<BYTE>(bytes[4]), static_cast<BYTE>(bytes[9 + text]), first});
        }
    }
    freeReplyObject(reply);
    redisFree(raw);
    return out;
}

// A presenter and an attendee, each its own process over the server: the slide the
// attendee's host selects shows in its window, and the presenter's pointer, put on the page
// by the pointer tool, shows there as it comes and leaves it when the host clears it, without
// anything else repainting the window; when
// the host gives the attendees their viewing right back the presenter tells its page again;
// and the recording, on from the start, ends the document the host closes.
TEST(SharingHost, MarksComeAndGoInTheAttendeesWindowAPageIsToldAgainAndTheRecordingEndsTheDocument) {
    RedisTestServer server;
    ASSERT_TRUE(server.Running()) << "redis-server could not be started";
    const std::string address = server.Address();
    char folder[] = "/tmp/pd_share_marks_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The bundled sample: pages with something drawn on them.
    const std::string file = std::string(folder) + "/sample.kvf";
    std::filesystem::copy_file(PD_SAMPLE_FILE, file);
    // A presentation of four slides, the second left out of the show, and its edited file,
    // the third left out instead.
    for (int version = 1; version <= 2; ++version) {
        CPDDocument slides(nullptr);
        slides.SetFileTag("PPT");
        for (int page = 0; page < 4; ++page) {
            CPDPage* slide = slides.NewPage();
            ASSERT_NE(slide, nullptr);
            if (page == version) {
                slide->GetHeader()->m_flags |= kPDPageHidden;
            }
            slides.SaveWorkingPage();
        }
        ASSERT_TRUE(slides.SaveFile((file + "." + std::to_string(version) + ".kvf").c_str(), 0));
    }
    const std::string most = std::to_string(kLoadedRunSeconds);
    HostRun meeting({"meeting", "8", most, "--until", "UNTIL"}, address);
    ASSERT_TRUE(meeting.Started());
    std::string line;
    ASSERT_TRUE(meeting.ReadLine(line));
    ASSERT_EQ(line, "meeting registered\n");
    HostRun presenter({"viewer", "LOG", "8", "1", most, file, "--steps", "--until", "UNTIL"}, address);
    HostRun attendee({"viewer", "LOG", "8", "0", most, "-", "--steps", "--until", "UNTIL"}, address);
    ASSERT_TRUE(presenter.Started() && attendee.Started());
    auto give = [&](int step) { std::ofstream(presenter.UntilPath() + "." + std::to_string(step)).close(); };

    ASSERT_TRUE(attendee.ReadUpTo("painted")) << attendee.Output() << presenter.Output();
    // The slide its host selected shows on the attendee's window by the window's own repaints.
    const std::string painted = attendee.Line("painted ");
    const size_t drawn = painted.find(" drawn ");
    ASSERT_NE(drawn, std::string::npos) << painted;
    EXPECT_GT(std::atol(painted.c_str() + drawn + std::strlen(" drawn ")), 0) << painted;
    give(1);
    ASSERT_TRUE(attendee.ReadUpTo("marks 1 ")) << attendee.Output();
    give(2);
    ASSERT_TRUE(attendee.ReadUpTo("marks 0 ")) << attendee.Output();
    give(3);
    ASSERT_TRUE(presenter.ReadUpTo("right taken")) << presenter.Output();
    const int pagesBefore = LogCount(attendee, kPageTrace);
    give(4);
    ASSERT_TRUE(presenter.ReadUpTo("right returned")) << presenter.Output();
    EXPECT_TRUE(WaitUntil([&] { return LogCount(attendee, kPageTrace) > pagesBefore; })) << attendee.Output();
    give(5);
    ASSERT_TRUE(presenter.ReadUpTo("closed ")) << presenter.Output();
    const DWORD closed = static_cast<DWORD>(std::strtoul(presenter.Line("closed ").c_str() + 7, nullptr, 16));
    // The attendee is told too: the document's message and the clearing.
    EXPECT_TRUE(WaitUntil([&] { return LogCount(attendee, "Sharing message 2 from node") >= 2; }))
        << attendee.Output();
    // The presentation leaves its second slide out; opened again edited, its third: the second
    // is shown again.
    give(6);
    ASSERT_TRUE(presenter.ReadUpTo("slides opened 1")) << presenter.Output();
    ASSERT_TRUE(attendee.ReadUpTo("slides 7f0001 s-ss")) << attendee.Output() << presenter.Output();
    give(7);
    ASSERT_TRUE(presenter.ReadUpTo("slides opened 1")) << presenter.Output();
    EXPECT_TRUE(ReadUntil(attendee, [&] { return attendee.Line("slides 7f0001 ") != "slides 7f0001 s-ss"; }))
        << attendee.Output();
    EXPECT_EQ(attendee.Line("slides 7f0001 "), "slides 7f0001 ss-s") << attendee.Output();
    for (HostRun* run : {&presenter, &attendee, &meeting}) {
        run->AskToEnd();
    }
    EXPECT_EQ(presenter.Finish(), 0) << presenter.Output();
    EXPECT_EQ(attendee.Finish(), 0) << attendee.Output();
    EXPECT_EQ(presenter.Value("recording"), 0) << presenter.Output();

    // The pointer changed the window as it came, and the window is as it was once it went.
    const std::vector<std::string> marks = attendee.Lines("marks ");
    ASSERT_EQ(marks.size(), 2u) << attendee.Output();
    EXPECT_GT(std::atoi(marks[0].c_str() + std::strlen("marks 1 differ ")), 0) << marks[0];
    EXPECT_EQ(marks[1], "marks 0 differ 0");
    // The attendee holds the presentation alone at the end: the closed document went.
    char closedText[32];
    std::snprintf(closedText, sizeof closedText, "\ndocument %lx ", static_cast<unsigned long>(closed));
    EXPECT_EQ(attendee.Count("\ndocument "), 1) << attendee.Output();
    EXPECT_EQ(attendee.Count(closedText), 0) << attendee.Output();

    // The recording: the document described, and ended by its clearing (kind 19, the document
    // message's code 2).
    ASSERT_NE(closed, 0u);
    bool described = false;
    bool ended = false;
    for (const StreamRecord& record : RecordsInStream(address)) {
        described = described || (record.code == PD_PDU_DOCUMENT && record.first == closed && record.kind != 19);
        ended = ended || (record.kind == 19 && record.code == PD_PDU_DOCUMENT && record.first == closed);
    }
    EXPECT_TRUE(described);
    EXPECT_TRUE(ended);
    std::filesystem::remove_all(folder);
}

// A 24-bit bottom-up DIB of noise, which no compression makes smaller.
std::vector<BYTE> NoiseDib(int width, int height, unsigned seed) {
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    info.biSizeImage = static_cast<DWORD>(stride * static_cast<size_t>(height));
    std::vector<BYTE> dib(sizeof info + info.biSizeImage);
    std::memcpy(dib.data(), &info, sizeof info);
    for (size_t i = sizeof info; i < dib.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        dib[i] = static_cast<BYTE>(seed >> 16);
    }
    return dib;
}

// Milliseconds the same bytes take through the server raw: written as entries of 64 KiB by
// one connection, read by another.
long long RawTransferMs(const std::string& address, size_t bytes) {
    const size_t colon = address.rfind(':');
    const int port = std::atoi(address.c_str() + colon + 1);
    redisContext* writer = redisConnect(address.substr(0, colon).c_str(), port);
    redisContext* reader = redisConnect(address.substr(0, colon).c_str(), port);
    if (!writer || writer->err || !reader || reader->err) {
        return -1;
    }
    const std::string chunk(64 * 1024, 'r');
    const auto start = std::chrono::steady_clock::now();
    size_t entries = 0;
    for (size_t sent = 0; sent < bytes; sent += chunk.size(), ++entries) {
        freeReplyObject(redisCommand(writer, "XADD raw * d %b", chunk.data(), chunk.size()));
    }
    size_t read = 0;
    std::string last = "0-0";
    while (read < entries) {
        auto* reply = static_cast<redisReply*>(redisCommand(reader, "XREAD COUNT 64 STREAMS raw %s", last.c_str()));
        if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements == 0) {
            freeReplyObject(reply);
            break;
        }
        const redisReply* got = reply->element[0]->element[1];
        read += got->elements;
        if (got->elements > 0) {
            last.assign(got->element[got->elements - 1]->element[0]->str, got->element[got->elements - 1]->element[0]->len);
        }
        freeReplyObject(reply);
    }
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    freeReplyObject(redisCommand(writer, "DEL raw"));
    redisFree(writer);
    redisFree(reader);
    return read == entries ? ms : -1;
}

// A presenter shares a document of some megabytes of pictures; the attendee, there before or
// coming after, holds every page's data soon after both are there.
TEST(SharingHost, ADocumentOfSomeMegabytesReachesTheAttendeeWithinTheViewersPumpCadence) {
    RedisTestServer server;
    ASSERT_TRUE(server.Running()) << "redis-server could not be started";
    const std::string address = server.Address();
    char folder[] = "/tmp/pd_share_big_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/pictures.kvf";
    constexpr int kPages = 8;
    {
        CPDDocument document(nullptr);
        for (int page = 0; page < kPages; ++page) {
            const std::vector<BYTE> dib = NoiseDib(640, 480, static_cast<unsigned>(page + 1));
            ASSERT_TRUE(PDAddPicturePage(&document, PDPictureKind::Dib, dib.data(), static_cast<DWORD>(dib.size()),
                                         nullptr));
        }
        ASSERT_TRUE(document.SaveFile(file.c_str(), 0));
    }
    // Megabytes even when the process's compression engine packs the pictures.
    ASSERT_GT(std::filesystem::file_size(file), 1u * 1024 * 1024);
    // What each page of the file holds, read from the file as a viewer opening it does.
    std::string expected;
    {
        CPDDocument opened(nullptr);
        ASSERT_TRUE(opened.LoadFile(file.c_str()));
        ASSERT_EQ(opened.GetPageCount(), kPages);
        for (int page = 0; page < kPages; ++page) {
            const std::string digest = PageBodyDigest(&opened, page);
            ASSERT_NE(digest.find('/'), std::string::npos) << "page " << page << ": " << digest;
            expected += " " + digest;
        }
    }

    // Everyone runs until the attendee holds every page (a loaded machine can take seconds
    // to make a viewer), at most kLoadedRunSeconds.
    const std::string most = std::to_string(kLoadedRunSeconds);
    HostRun meeting({"meeting", "8", most, "--until", "UNTIL"}, address);
    ASSERT_TRUE(meeting.Started());
    std::string line;
    ASSERT_TRUE(meeting.ReadLine(line));
    ASSERT_EQ(line, "meeting registered\n");
    HostRun presenter({"viewer", "LOG", "8", "1", most, file, "--until", "UNTIL"}, address);
    HostRun attendee({"viewer", "LOG", "8", "0", most, "-", "--until", "UNTIL"}, address);
    ASSERT_TRUE(presenter.Started() && attendee.Started());
    const std::string allPages = " pages " + std::to_string(kPages) + " ";
    while (attendee.ReadUpTo("complete ") && attendee.Line("complete ").find(allPages) == std::string::npos) {
    }
    for (HostRun* run : {&presenter, &attendee, &meeting}) {
        run->AskToEnd();
    }
    EXPECT_EQ(presenter.Finish(), 0) << presenter.Output();
    EXPECT_EQ(attendee.Finish(), 0) << attendee.Output();
    const std::string shared = presenter.Line("shared at wall ");
    const std::string complete = attendee.Line("complete ");
    ASSERT_NE(shared, "") << presenter.Output();
    ASSERT_NE(complete, "") << attendee.Output();
    EXPECT_NE(complete.find(" pages " + std::to_string(kPages) + " "), std::string::npos) << complete;
    // Each page holds the page shared, not a blank page in its place.
    const std::string digests = attendee.Line("digests ");
    const size_t listed = digests.find(' ', std::strlen("digests "));
    ASSERT_NE(listed, std::string::npos) << attendee.Output();
    EXPECT_EQ(digests.substr(listed), expected) << attendee.Output();
    const std::string ready = attendee.Line("ready at wall ");
    ASSERT_NE(ready, "") << attendee.Output();
    // From when both were there: the attendee may come after the presenter shared.
    const long long sharedAt = std::max(std::atoll(shared.c_str() + std::strlen("shared at wall ")),
                                        std::atoll(ready.c_str() + std::strlen("ready at wall ")));
    const long long completeAt = std::atoll(complete.c_str() + complete.find(" at wall ") + std::strlen(" at wall "));
    // The engine wakes each viewer when something arrives for it: the document does not wait
    // for the 500 ms turn of the pump (a turn per step before), and stays near the time the
    // same bytes take through the server raw.
    const long long raw = RawTransferMs(address, static_cast<size_t>(std::filesystem::file_size(file)));
    ASSERT_GE(raw, 0);
    EXPECT_LE(completeAt - sharedAt, std::max(2 * raw, 500LL)) << attendee.Output();
    std::printf("shared to complete: %lld ms, raw %lld ms\n", completeAt - sharedAt, raw);
    std::filesystem::remove_all(folder);
}

}  // namespace

