// The recording player framework and two plug-ins as the engine's tests need them, the
// fake outside modules' state, and builders of the provider's data blocks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data_parser.h"
#include "fakes/fake_modules.h"
#include "player_pdu.h"
#include "pse_app.h"
#include "pse_ctrl.h"
#include "req_mgr.h"
#include "rvp_interfaces.h"
#include "session_table.h"

// One call the engine made on the framework: 'S' status, 'E' event, 'I' info,
// 'T' play time, 'P' provider status, 'X' proxy notice.
struct HostCall {
    char what;
    // For an info this is the kind and the value below is the category; a status, a play time and
    // a provider status leave the value at 0.
    DWORD code;
    DWORD value;
    bool operator==(const HostCall&) const = default;
};

// Lets a failed comparison print a readable call, such as P28/0 for provider status 28.
inline std::ostream& operator<<(std::ostream& os, const HostCall& c) {
    return os << c.what << c.code << '/' << c.value;
}

class FakeHost : public IRVPPSESink {
public:
    void OnEvent(DWORD code, DWORD value) override { calls.push_back({'E', code, value}); }
    void OnPlayTime(DWORD playTime) override { calls.push_back({'T', playTime, 0}); }
    void OnStatus(DWORD code) override { calls.push_back({'S', code, 0}); }
    // Copies the bytes so that a test can read them after the call. A later info of the same kind
    // replaces them, and null data is stored as an empty list while the stated length is kept
    // separately.
    int OnInfo(DWORD category, DWORD kind, DWORD length, const BYTE* data) override {
        calls.push_back({'I', kind, category});
        lastInfoLength = length;
        infos[kind] = data ? std::vector<BYTE>(data, data + length) : std::vector<BYTE>();
        return 0;
    }
    void OnHttpProxyNotify(DWORD code, DWORD value) override { calls.push_back({'X', code, value}); }
    void OnProviderStatus(DWORD code) override {
        // Recorded before the hook runs, so calls that the hook provokes come after it in the log.
        calls.push_back({'P', code, 0});
        if (onProviderStatus)
            onProviderStatus(code);
    }

    // The calls of one kind, in order.
    std::vector<HostCall> Of(char what) const {
        std::vector<HostCall> out;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [what](const HostCall& c) {
            return c.what == what;
        });
        return out;
    }
    size_t Count(HostCall call) const { return std::count(calls.begin(), calls.end(), call); }

    // All kinds share one sequence, which keeps their order across kinds. Tests clear it after the
    // setup steps to look only at what follows.
    std::vector<HostCall> calls;
    DWORD lastInfoLength = 0;
    // The bytes of the last info of each kind.
    std::map<DWORD, std::vector<BYTE>> infos;
    // A host that answers a provider status on the engine's own thread.
    std::function<void(DWORD)> onProviderStatus;
};

class FakePlugin : public IRVPCCDataSink {
public:
    struct Indication {
        DWORD sessionId, command, kind;
        std::vector<BYTE> bytes;
    };
    struct Request {
        DWORD id, sessionType, start, end, download;
    };

    int OnRequestData(DWORD id, DWORD type, DWORD start, DWORD end, DWORD download) override {
        // Only notes the request; a test answers it later through AnswerDownload.
        requests.push_back({id, type, start, end, download});
        return 0;
    }
    int OnDataIndication(DWORD sessionId, DWORD command, DWORD kind, DWORD length, const BYTE* data) override {
        indications.push_back({sessionId, command, kind, data ? std::vector<BYTE>(data, data + length)
                                                              : std::vector<BYTE>()});
        // Grows in step with the indications, so equal indexes belong together until a test clears
        // just one of the two lists.
        threads.push_back(GetCurrentThreadId());
        return 0;
    }
    void SetCurPlayTime(DWORD) override {}
    void ParseMesage() override {}
    void ClearAll() override {}
    int RequestData() override { return 0; }

    // The time stamps of the raw messages received with the command.
    std::vector<DWORD> RawTimes(DWORD command) const {
        std::vector<DWORD> times;
        for (const Indication& i : indications) {
            CRVPRawPdu pdu;
            // Only non-empty raw messages are decoded. One that fails to decode is left out
            // silently, so a missing time can also mean a broken message.
            if (i.kind == RVP_PDU_RAW && i.command == command && !i.bytes.empty() &&
                DecodePdu(pdu, i.bytes.data(), static_cast<DWORD>(i.bytes.size())))
                times.push_back(pdu.m_timeStamp);
        }
        return times;
    }
    size_t CountKind(DWORD kind) const {
        return std::count_if(indications.begin(), indications.end(), [kind](const Indication& i) {
            return i.kind == kind;
        });
    }

    std::vector<Indication> indications;
    // The thread of each indication.
    std::vector<DWORD> threads;
    std::vector<Request> requests;
};

// Little-endian builders of the provider's blocks.
class RecordBytes {
public:
    // Each builder method returns the object itself, so a whole record can be written as one
    // chain.
    RecordBytes& U8(BYTE v) {
        b.push_back(v);
        return *this;
    }
    RecordBytes& U16(WORD v) { return U8(static_cast<BYTE>(v)).U8(static_cast<BYTE>(v >> 8)); }
    // The low word goes first, and U16 writes its low byte first, so 0x01020304 becomes 04 03 02
    // 01.
    RecordBytes& U32(DWORD v) { return U16(static_cast<WORD>(v)).U16(static_cast<WORD>(v >> 16)); }
    // Adds no length of its own. The argument must not be this builder's own vector, since
    // inserting a vector's range into itself is not allowed.
    RecordBytes& Raw(const std::vector<BYTE>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // Writes neither a length nor a terminator; IndexRecord puts the length in front itself.
    RecordBytes& Text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    std::vector<BYTE> b;
};

// A record of the session, cache, conference and option items: {length, time, kind, data}.
inline std::vector<BYTE> DataRecord(DWORD time, const std::vector<BYTE>& data, WORD kind = 0) {
    // The length counts the data alone, not the 10-byte header: one byte of data gives a record of
    // 11 bytes with length 1.
    return RecordBytes().U32(static_cast<DWORD>(data.size())).U32(time).U16(kind).Raw(data).b;
}

// Turns each step into 5 bytes, the operation and its little-endian argument, which serve as
// record data for the fake reader.
inline std::vector<BYTE> Script(std::initializer_list<std::pair<BYTE, DWORD>> steps) {
    RecordBytes out;
    for (const auto& [op, arg] : steps)
        out.U8(op).U32(arg);
    return out.b;
}

struct DownloadItem {
    BYTE sessionType;
    BYTE endFlag;
    std::vector<BYTE> data;
};

// Writes a 7-byte header of type, request id and item count, then 10 bytes before each item's
// data. The four zero bytes stand where a play item has its time. Count and lengths always match
// the items, so a test that needs wrong ones patches the finished bytes.
inline std::vector<BYTE> DownloadBlock(WORD requestId, const std::vector<DownloadItem>& items, BYTE type = 3) {
    RecordBytes out;
    out.U8(type).U16(requestId).U32(static_cast<DWORD>(items.size()));
    for (const DownloadItem& item : items)
        out.U8(item.sessionType).U32(0).U8(item.endFlag).U32(static_cast<DWORD>(item.data.size())).Raw(item.data);
    return out.b;
}

struct PlayItem {
    BYTE sessionType;
    DWORD time;
    BYTE endFlag;
    std::vector<BYTE> data;
};

inline std::vector<BYTE> PlayBlock(WORD requestId, const std::vector<PlayItem>& items) {
    RecordBytes out;
    out.U8(2).U16(requestId).U32(static_cast<DWORD>(items.size()));
    for (const PlayItem& item : items)
        out.U8(item.sessionType).U32(item.time).U8(item.endFlag).U32(static_cast<DWORD>(item.data.size())).Raw(
            item.data);
    return out.b;
}

// An index record of an init-data item: {whole length, value, value, time, payload}.
inline std::vector<BYTE> IndexRecord(DWORD time, BYTE code, const std::string& text) {
    // The payload is 9 bytes plus the text. With "agenda" it has 15, and the record's length is 29
    // because it includes the 14 bytes in front.
    const std::vector<BYTE> payload = RecordBytes().U32(0).U8(code).U32(static_cast<DWORD>(text.size())).Text(text).b;
    return RecordBytes().U32(14 + static_cast<DWORD>(payload.size())).U32(0).U16(0).U32(time).Raw(payload).b;
}

// A plug-in's request payload with `entries` entries.
inline std::vector<BYTE> RequestPayload(DWORD entries) {
    // The entries are easy to tell apart: number 2 is {2, 20, 200}.
    CRVPRequestPdu pdu;
    for (DWORD i = 0; i < entries; ++i)
        pdu.m_entries.push_back({{i, 10 * i, 100 * i}});
    return EncodePdu(pdu);
}

// Gives null when the module is not loaded or lacks the export. The cast is unchecked, so State
// has to be the type that this module really returns.
template <typename State>
State* FakeModuleState(const char* module) {
    HMODULE handle = GetModuleHandleA(module);
    auto proc = handle
                    ? reinterpret_cast<FakeStateProc>(reinterpret_cast<void (*)()>(GetProcAddress(handle, "FakeState")))
                    : nullptr;
    return proc ? static_cast<State*>(proc()) : nullptr;
}

// The engine created through its exports, hosted by the fake framework, with a clock the
// test moves: each Tick is 20 ms.
class EngineTest : public ::testing::Test {
protected:
    static constexpr DWORD kRecordStart = 1000;
    static constexpr DWORD kRecordEnd = 61000;

    void SetUp() override {
        // The clock is static and would otherwise carry the time of the previous test into this
        // one.
        s_now = 5000;
        ctrl = RVPNewInstance(0, 1);
        ASSERT_NE(ctrl, nullptr);
        ASSERT_EQ(RVPSetPSEInterface(ctrl, &host, &player, &cc), 0);
        app = ctrl->GetEngine();
        ASSERT_NE(app, nullptr);
        app->SetClock(&Now);
        provider = FakeModuleState<FakeProviderState>("provider.dll");
        reader = FakeModuleState<FakeReaderState>("rvparm.dll");
        ASSERT_NE(provider, nullptr);
        ASSERT_NE(reader, nullptr);
        ASSERT_NE(provider->sink, nullptr);
        // The state belongs to the module, not to the fixture, so it is replaced to drop what an
        // earlier test may have left. The sink and the proxy callback are carried over because the
        // engine has already registered them, and Deliver goes through that sink.
        FakeProviderState fresh;
        fresh.sink = provider->sink;
        fresh.proxyNotify = provider->proxyNotify;
        *provider = fresh;
    }
    // Runs before the fixture's members are destroyed, so the host and the plug-ins outlive the
    // engine that calls them.
    void TearDown() override { RVPDeleteInstance(ctrl); }

    static DWORD Now() { return s_now; }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // The clock moves first, so the engine sees the new time within the tick.
            s_now += CRVPPSEApp::kTickMs;
            app->OnTick();
        }
    }
    // Ticks until the engine's next event-queue pass has run.
    void TickThroughQueue() {
        // Ticks at least once and stops when the counter ends in 1. Starting at 5 it stops at 11,
        // and starting at 11 it runs a full round of ten ticks to 21.
        do
            Tick();
        while (app->GetTickCounter() % 10 != 1);
    }
    // Enters through the sink as a provider would, whereas a direct parser call passes it by.
    void Deliver(const std::vector<BYTE>& block) {
        provider->sink->OnData(static_cast<DWORD>(block.size()), block.data());
    }

    // A failed ASSERT leaves only this helper, and the calling test runs on with an engine that
    // has not joined.
    void OpenAndJoin() {
        static const char kServer[] = "records.example";
        const BYTE ticket[] = {1, 2, 3};
        RVPOpenParams params{};
        params.serverAddress = kServer;
        params.port = 8080;
        params.buffer1 = ticket;
        params.buffer1Length = sizeof ticket;
        ASSERT_EQ(player->Open(&params, 0), 0);
        ASSERT_EQ(app->GetStatus(), CRVPPSEApp::kConnecting);
        provider->sink->OnJoin(0);
        // The join result takes effect in the event-queue pass, so the status is checked only
        // after one.
        TickThroughQueue();
        ASSERT_EQ(app->GetStatus(), CRVPPSEApp::kJoined);
    }

    void LoadTwoSessions() {
        const RVPSessionPair pairs[] = {{3, &played}, {4, &fetched}};
        player->LoadSession(2, pairs);
        ASSERT_EQ(app->GetStatus(), CRVPPSEApp::kLoaded);
    }

    // The conference from kRecordStart to kRecordEnd with a host, session 3 data, an init
    // data block and the end of the init data.
    void DeliverRecording() {
        // Session 50 opens first and closes last, so session 3 runs inside it, and user 7 is there
        // from the first record to the last.
        const std::vector<BYTE> start = Script({{kFakeConferenceParams, 77},
                                                {kFakeUserBlock, 7},
                                                {kFakeUserJoined, 7},
                                                {kFakeSessionStarted, 50},
                                                {kFakeSessionStarted, 3},
                                                {kFakeRecordVersion, 12}});
        const std::vector<BYTE> end = Script({{kFakeUserLeft, 7}, {kFakeSessionEnded, 3}, {kFakeSessionEnded, 50}});
        RecordBytes conference;
        conference.Raw(DataRecord(kRecordStart, start)).Raw(DataRecord(kRecordEnd, end));
        RecordBytes session;
        session.Raw(DataRecord(kRecordStart + 500, {'a'})).Raw(DataRecord(kRecordStart + 1500, {'b'}));
        Deliver(DownloadBlock(0, {{100, 0, conference.b}, {3, 0, session.b}}));
        Deliver(DownloadBlock(0, {{21, 1, DataRecord(2000, {'m'})}, {99, 0, DataRecord(kRecordStart, {'k'})}}, 4));
        Deliver(PlayBlock(0, {{3, kRecordStart, 0, IndexRecord(kRecordStart + 10, 1, "agenda")},
                              {99, kRecordStart, 0, {'c'}}}));
        // This ends the init data and has to come last: without the conference record delivered
        // before it, the engine reports status 106.
        Deliver({1});
    }

    // Open, join, load, deliver the recording and let the loaded step run.
    void ReachReady() {
        OpenAndJoin();
        LoadTwoSessions();
        DeliverRecording();
        // One tick is enough to take the engine from loaded to ready once the init data is
        // complete.
        Tick();
        ASSERT_EQ(app->GetStatus(), CRVPPSEApp::kReady);
    }

    // Answers the last download notice of the fetched plug-in with `entries` entries and
    // reports every download finished.
    void AnswerDownload(DWORD entries) {
        ASSERT_FALSE(fetched.requests.empty());
        // A copy rather than a reference, because a new request arriving during the answer could
        // move the vector's elements.
        const FakePlugin::Request request = fetched.requests.back();
        const std::vector<BYTE> payload = RequestPayload(entries);
        // Cleared so that the loop below reports only the downloads that this answer sends.
        provider->requests.clear();
        ASSERT_EQ(cc->OnDataRequest(request.id, request.sessionType, request.start, request.end, 1100,
                                    static_cast<DWORD>(payload.size()), payload.data()),
                  0);
        // The id sits in bytes 1 and 2 of the sent request, low byte first: 0x34, 0x12 is 0x1234.
        for (const FakeRequest& sent : provider->requests)
            provider->sink->OnDownloadNotify(sent.bytes[1] | (sent.bytes[2] << 8));
    }

    // Static because the engine's clock is a plain function, which has no fixture object to read
    // from.
    inline static DWORD s_now = 0;
    FakeHost host;
    FakePlugin played, fetched;
    // This pointer and those below are not owned here; the instance behind them is gone after
    // TearDown.
    CRVPPSECtrl* ctrl = nullptr;
    IRVPPSEInterface* player = nullptr;
    IRVPCCSink* cc = nullptr;
    CRVPPSEApp* app = nullptr;
    FakeProviderState* provider = nullptr;
    FakeReaderState* reader = nullptr;
};
