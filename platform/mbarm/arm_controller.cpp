// The engine's node controller: joins its viewer to a conference held by a back end,
// queues every confirmation and arrival, and makes the sink calls when its owner pumps,
// so that they arrive on the owner's thread. Every call is logged for tests.
//
// A session that loses its server, or falls so far behind that the stream was trimmed
// past it, ends for its viewer (the session-closed call); once the server is reachable
// the controller attaches the same node again, which the viewer answers as at first. A
// viewer that attaches while the server cannot be reached gets its handle at once and the
// attach confirmation once the server is there.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arm_node_controller.h"
#include "backend.h"

#define MBARM_EXPORT extern "C" __attribute__((visibility("default")))

namespace mbarm {
namespace {

// The setting that names the Redis server ("host:port"); unset: the embedded back end.
constexpr const char* kServerSetting = "PD_ARM_SERVER";
constexpr const char* kSessionProperty = "c_session_id";

std::string KeyBytes(uint32_t key) {
    std::string bytes(sizeof key, '\0');
    for (size_t i = 0; i < sizeof key; ++i) {
        bytes[i] = static_cast<char>((key >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// A stored session record: the conference key (4 bytes, little-endian), then the record.
ArmParticipant Participant(uint32_t node, const std::string& stored) {
    uint32_t key = 0;
    for (size_t i = 0; i < sizeof key; ++i) {
        key |= static_cast<uint32_t>(static_cast<unsigned char>(stored[i])) << (8 * i);
    }
    return {node, stored.data() + sizeof key, static_cast<uint32_t>(stored.size() - sizeof key), key};
}

// A pump never makes more local callbacks than this in a row (callbacks may queue more).
constexpr int kMaxLocalCallbacks = 10000;
constexpr uint32_t kMaxIdRange = 0x10000;
// The call log keeps its newest part only, and a payload's first bytes: a long meeting
// must not grow it without end.
constexpr size_t kMaxLogBytes = 1u << 20;
constexpr uint32_t kMaxLoggedPayload = 4096;
constexpr uint32_t kReasonServerLost = kArmClosedServerLost;
constexpr uint32_t kReasonOverrun = kArmClosedOverrun;
// A session that ended is taken up again at most this often.
constexpr int kResumeEveryMs = 250;
// No call of the engine waits on the server longer than this in all.
constexpr int kCallBudgetMs = 1000;

// The budget of one call of the engine, shared by the calls it makes in turn.
class CallScope {
public:
    explicit CallScope(Backend& backend, int waitMs = 0) : m_backend(backend) {
        m_backend.BeginCall(kCallBudgetMs + waitMs);
    }
    ~CallScope() { m_backend.EndCall(); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    Backend& m_backend;
};

std::string Hex(const void* data, uint32_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    auto* bytes = static_cast<const unsigned char*>(data);
    for (uint32_t i = 0; bytes && i < size && i < kMaxLoggedPayload; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    if (bytes && size > kMaxLoggedPayload) {
        text += "...";
    }
    return text;
}

// The register confirmation's record: kind 1, count, and the default destination at 12.
struct RegisterRecord {
    uint16_t kind = 1;
    uint16_t reserved = 0;
    uint32_t count = 1;
    uint32_t zero = 0;
    uint32_t destination = kArmConferenceChannel;
};
static_assert(sizeof(RegisterRecord) == 16);

class Controller final : public IArmNodeController {
public:
    explicit Controller(std::unique_ptr<Backend> backend) : m_backend(std::move(backend)) {}

    int Release() override {
        Log("Release");
        m_backend->Watch({}, nullptr);
        m_waitingHandle = 0;
        if (m_handle || m_resume) {
            CallScope scope(*m_backend);
            Leave();  // late joiners must not find this node among the participants
        }
        delete this;
        return 0;
    }

    int Enroll(IArmEnrollSink* sink, uint32_t, uint32_t, uint32_t, uint32_t) override {
        Log("Enroll");
        if (!sink) {
            return kArmBadArgument;
        }
        if (m_enrollSink) {
            return kArmAlreadyEnrolled;
        }
        m_enrollSink = sink;
        Later([this] { return m_enrollSink ? m_enrollSink->OnEnrollConfirm(0, 0) : 0; });
        return 0;
    }

    int Unenroll(IArmEnrollSink*, uint32_t mode) override {
        Log("Unenroll(" + std::to_string(mode) + ")");
        CallScope scope(*m_backend);
        if (m_handle || m_resume) {
            Leave();
        }
        m_waitingHandle = 0;
        m_enrollSink = nullptr;
        m_queue.clear();
        return 0;
    }

    int Control(int code, uint32_t pair[2]) override {
        Log("Control(" + std::to_string(code) + ")");
        if (code == kArmControlQueryFlags) {
            if (!pair) {
                return kArmBadArgument;
            }
            pair[1] = m_encodedSession ? kArmFlagEncoded : 0;
            return 0;
        }
        return code == kArmControlEncodingOn || code == kArmControlEncodingOff ? 0 : kArmFailed;
    }

    int JoinConference(const char* name, uint16_t id, IArmConferenceSink* sink,
                       uint32_t mode) override {
        std::string confName = name ? name : "";
        Log("JoinConference(" + confName + "," + std::to_string(id) + "," +
            std::to_string(mode) + ")");
        if (!m_enrollSink || !sink) {
            return kArmFailed;
        }
        std::string conf = ConferenceKey(confName, id);
        if (m_joined && conf == m_conf) {
            return kArmAlreadyJoined;
        }
        m_conf = conf;
        m_confName = confName;
        m_confId = id;
        m_confSink = sink;
        m_joined = true;
        Later([this] {
            return m_confSink ? m_confSink->OnJoinConfirm(m_confId, m_confName.c_str(), 0, 0) : 0;
        });
        return 0;
    }

    int LeaveConference(const char* name, uint16_t id, IArmConferenceSink*) override {
        Log(std::string("LeaveConference(") + (name ? name : "") + "," + std::to_string(id) + ")");
        CallScope scope(*m_backend);
        // A session that ended with its server is not taken up again after this, nor one
        // that waits for it.
        if (m_handle || m_resume) {
            Leave();
        }
        m_waitingHandle = 0;
        m_joined = false;
        m_confSink = nullptr;
        return 0;
    }

    int AttachSession(IArmAttachSink* sink, const char* name, uint16_t id,
                      uint32_t* handle) override {
        std::string confName = name ? name : "";
        Log("AttachSession(" + confName + "," + std::to_string(id) + ")");
        CallScope scope(*m_backend);
        if (!m_joined || !sink || !handle || ConferenceKey(confName, id) != m_conf) {
            return kArmFailed;
        }
        if (m_handle || m_resume) {
            Leave();
        }
        m_attachSink = sink;
        // The viewer holds the handle from now on; a server that cannot be reached yet is
        // tried again as the viewer pumps, and the confirmation comes once the node is in.
        m_waitingHandle = ++m_lastHandle;
        *handle = m_waitingHandle;
        if (!Enter()) {
            Log("AttachWaits");
            m_nextResume = std::chrono::steady_clock::now() + std::chrono::milliseconds(kResumeEveryMs);
        }
        return 0;
    }

    int RegisterProperty(uint32_t handle, uint32_t code, uint32_t key, uint32_t, uint32_t,
                         const ArmPropertyRecord* property, const void* data, uint32_t size,
                         uint32_t) override {
        std::string name = property && property->name ? property->name : "";
        Log("RegisterProperty(" + std::to_string(code) + "," + std::to_string(key) + "," + name +
            "," + std::to_string(size) + ":" + Hex(data, size) + ")");
        CallScope scope(*m_backend);
        if (!Attached(handle) || !data || size > kMaxPayload) {
            return kArmNotAttached;
        }
        std::string bytes(static_cast<const char*>(data), size);
        if (name == kSessionProperty) {
            // The roster tells each record's conference key: it is kept in front of it.
            bytes.insert(0, KeyBytes(key));
        }
        m_backend->SetProperty(m_conf, name, m_node, bytes);
        if (name == kSessionProperty) {
            // The others take this node's messages only once they know it: a notice the
            // server did not take goes again with the next pump.
            m_joinNotice = Stamped(EventKind::kJoined, 0, 0, bytes);
            if (m_backend->Append(m_conf, m_joinNotice)) {
                m_joinNotice = {};
            }
        }
        Later([this] {
            return m_attachSink ? m_attachSink->OnRegisterConfirm(0, 0, 1, &m_registerRecord) : 0;
        });
        return 0;
    }

    int SendData(uint32_t handle, uint32_t target, uint32_t priority, const void* data,
                 uint32_t length, uint32_t) override {
        Log("SendData(" + std::to_string(target) + "," + std::to_string(priority) + "," +
            std::to_string(length) + ":" + Hex(data, length) + ")");
        CallScope scope(*m_backend);
        if (!Attached(handle)) {
            return kArmNotAttached;
        }
        if ((!data && length) || length > kMaxPayload) {
            return kArmBadArgument;
        }
        uint32_t to = target == kArmHostTarget ? m_host : target;
        std::string bytes(static_cast<const char*>(data), length);
        return m_backend->Append(m_conf, Stamped(EventKind::kData, to, priority, bytes))
                   ? 0
                   : kArmNoServer;
    }

    int DetachSession(uint32_t handle) override {
        Log("DetachSession");
        CallScope scope(*m_backend);
        if (handle && handle == m_waitingHandle) {
            m_waitingHandle = 0;
            return 0;
        }
        if (!Attached(handle)) {
            return kArmNotAttached;
        }
        Leave();
        return 0;
    }

    int RequestGlobalIds(uint32_t handle, uint32_t count, IArmGlobalIdSink* sink) override {
        Log("RequestGlobalIds(" + std::to_string(count) + ")");
        CallScope scope(*m_backend);
        if (!Attached(handle) || !sink || count == 0 || count > kMaxIdRange) {
            return kArmBadArgument;
        }
        uint32_t first = m_backend->AllocIds(m_conf, count);
        if (!first) {
            return kArmNoServer;
        }
        Later([sink, count, first] { return sink->OnGlobalIds(0, count, 0, first); });
        return 0;
    }

    int AllocGlobalId(uint32_t* id) override {
        Log("AllocGlobalId");
        CallScope scope(*m_backend);
        if (!id || !m_handle) {
            return kArmNotAttached;
        }
        *id = m_backend->AllocIds(m_conf, 1);
        return *id ? 0 : kArmNoServer;
    }

    int FreeGlobalId(uint32_t id) override {
        Log("FreeGlobalId(" + std::to_string(id) + ")");
        return 0;
    }

    int SendSharedData(uint32_t handle, uint32_t id, MBMEMHANDLE block, uint32_t value) override {
        Log("SendSharedData(" + std::to_string(id) + "," + std::to_string(value) + ")");
        CallScope scope(*m_backend);
        if (!Attached(handle) || !id) {
            return kArmNotAttached;
        }
        int size = 0;
        if (MBMemoryGetSize(block, &size) != MBMEMORY_OK || size < 0 ||
            static_cast<uint32_t>(size) > kMaxPayload) {
            return kArmBadArgument;
        }
        std::string bytes(static_cast<size_t>(size), '\0');
        int moved = size;
        if (size && (MBMemoryRead(block, 0, bytes.data(), &moved) != MBMEMORY_OK || moved != size)) {
            return kArmBadArgument;
        }
        return m_backend->PutItem(m_conf, id, bytes) ? 0 : kArmNoServer;
    }

    int GetPendingCount(uint32_t handle, uint32_t* count) override {
        if (!Attached(handle) || !count) {
            return kArmNotAttached;
        }
        *count = static_cast<uint32_t>(m_queue.size());
        return 0;
    }

    int AnnounceData(uint32_t handle, uint32_t id) override {
        Log("AnnounceData(" + std::to_string(id) + ")");
        return Attached(handle) ? 0 : kArmNotAttached;
    }

    int DeleteSharedData(uint32_t handle, uint32_t id) override {
        Log("DeleteSharedData(" + std::to_string(id) + ")");
        CallScope scope(*m_backend);
        if (!Attached(handle)) {
            return kArmNotAttached;
        }
        m_backend->DeleteItem(m_conf, id);
        return 0;
    }

    int RemoveDocumentData(uint32_t handle, uint32_t doc) override {
        Log("RemoveDocumentData(" + std::to_string(doc) + ")");
        return Attached(handle) ? 0 : kArmNotAttached;
    }

    int RequestSharedData(uint32_t handle, uint32_t id, IArmSharedDataSink* sink) override {
        Log("RequestSharedData(" + std::to_string(id) + ")");
        if (!Attached(handle) || !sink) {
            return kArmNotAttached;
        }
        m_requests.push_back({id, sink});
        return 0;
    }

    int RequestData(uint32_t handle, uint32_t id) override {
        Log("RequestData(" + std::to_string(id) + ")");
        return Attached(handle) ? 0 : kArmNotAttached;
    }

    int CancelSharedData(uint32_t handle, uint32_t id) override {
        Log("CancelSharedData(" + std::to_string(id) + ")");
        if (!Attached(handle)) {
            return kArmNotAttached;
        }
        std::erase_if(m_requests, [id](const Request& r) { return r.id == id; });
        return 0;
    }

    int ReleaseDocumentData(uint32_t handle, uint32_t doc) override {
        Log("ReleaseDocumentData(" + std::to_string(doc) + ")");
        return Attached(handle) ? 0 : kArmNotAttached;
    }

    // The session's encoding is the identity: what satisfies every caller.
    int Encode(uint32_t, uint32_t size, const void* data, uint32_t* outSize, void** out,
               uint32_t) override {
        return Copy(size, data, outSize, out);
    }

    int Decode(uint32_t, uint32_t size, const void* data, uint32_t* outSize, void** out,
               uint32_t) override {
        return Copy(size, data, outSize, out);
    }

    int FreeBuffer(void* buffer) override {
        std::free(buffer);
        return 0;
    }

    int Pump(int timeoutMs) {
        CallScope scope(*m_backend, std::max(0, timeoutMs));
        WatchConference();
        int calls = RunLocal();
        if (m_handle && !m_joinNotice.bytes.empty() && m_backend->Append(m_conf, m_joinNotice)) {
            m_joinNotice = {};
        }
        // Paced as a resumption: the back end spaces its own attempts further.
        if (m_waitingHandle && std::chrono::steady_clock::now() >= m_nextResume) {
            m_nextResume = std::chrono::steady_clock::now() + std::chrono::milliseconds(kResumeEveryMs);
            Enter();
        }
        if (m_attachSink && (m_handle || m_resume)) {
            if (m_handle && m_backend->Lost()) {
                EndSession(kReasonServerLost);
            }
            if (m_resume) {
                // Paced: a client woken at once must not retry in a tight loop.
                if (std::chrono::steady_clock::now() >= m_nextResume) {
                    m_nextResume = std::chrono::steady_clock::now() + std::chrono::milliseconds(kResumeEveryMs);
                    Resume();
                }
            } else {
                std::vector<Event> events;
                ReadResult result =
                    m_backend->ReadAfter(m_conf, m_cursor, calls ? 0 : timeoutMs, events);
                for (const Event& e : events) {
                    calls += Deliver(e);
                }
                if (result != ReadResult::kOk) {
                    EndSession(result == ReadResult::kLost ? kReasonServerLost : kReasonOverrun);
                }
            }
        }
        calls += ServeRequests();
        return calls + RunLocal();
    }

    uint32_t StreamLength() { return m_conf.empty() ? 0 : m_backend->StreamLength(m_conf); }

    void SetWake(MBArmWakeFn wake, void* context) {
        m_wake = wake;
        m_wakeContext = context;
        WatchConference();
    }

    const char* CallLog() const { return m_log.c_str(); }
    void ClearCallLog() { m_log.clear(); }

private:
    struct Request {
        uint32_t id;
        IArmSharedDataSink* sink;
    };

    bool Attached(uint32_t handle) const { return m_handle && handle == m_handle; }

    // The client hears of what is appended to the conference it is in.
    void WatchConference() {
        if (m_watched == m_conf && m_watchedWake == m_wake && m_watchedContext == m_wakeContext) {
            return;
        }
        m_watched = m_conf;
        m_watchedWake = m_wake;
        m_watchedContext = m_wakeContext;
        if (!m_wake || m_conf.empty()) {
            m_backend->Watch({}, nullptr);
            return;
        }
        MBArmWakeFn wake = m_wake;
        void* context = m_wakeContext;
        m_backend->Watch(m_conf, [wake, context] { wake(context); });
    }

    Event Stamped(EventKind kind, uint32_t target, uint32_t priority, std::string bytes) {
        return Event{kind, m_node, target, priority, ++m_seq, std::move(bytes)};
    }

    // A fresh handle for the node; the viewer hears of it as of any attach, then
    // learns who is there already and gets the state as it stands.
    // floors: what a newcomer counts as had, after the state.
    uint32_t Attach(std::vector<Event> state, std::map<uint32_t, uint64_t> floors = {}, uint32_t handle = 0) {
        m_handle = handle ? handle : ++m_lastHandle;
        handle = m_handle;
        Later([this, handle] {
            return m_attachSink && m_handle == handle
                       ? m_attachSink->OnAttachConfirm(handle, 0, m_node)
                       : 0;
        });
        Later([this, handle] { return m_handle == handle ? AnnounceParticipants() : 0; });
        auto shared = std::make_shared<std::vector<Event>>(std::move(state));
        auto had = std::make_shared<std::map<uint32_t, uint64_t>>(std::move(floors));
        Later([this, handle, shared, had] {
            int calls = 0;
            for (const Event& e : *shared) {
                if (m_handle == handle) {
                    calls += Deliver(e, true);
                }
            }
            // Messages sent before this node came are not its, even when a restarted
            // server gets them again.
            for (const auto& [sender, seq] : *had) {
                uint64_t& last = m_lastSeq[sender];
                last = std::max(last, seq);
            }
            return calls;
        });
        return handle;
    }

    // A new node of the conference for the attach that waits; false while the server
    // cannot be reached. A late joiner starts at the stream's end: what came before is in
    // the shared data and the participants as they stand.
    bool Enter() {
        bool reset = false;
        if (m_backend->Lost() && !m_backend->Reconnect(reset)) {
            return false;
        }
        std::string cursor;
        std::vector<Event> state;
        std::map<uint32_t, uint64_t> floors;
        uint32_t node = 0, host = 0;
        if (!(node = m_backend->NewNode(m_conf)) || !(host = m_backend->ClaimHost(m_conf, node)) ||
            !m_backend->Snapshot(m_conf, false, cursor, state, floors)) {
            return false;
        }
        m_node = node;
        m_host = host;
        m_cursor = cursor;
        m_known.clear();
        m_lastSeq.clear();
        m_resume = false;
        const uint32_t handle = m_waitingHandle;
        m_waitingHandle = 0;
        Attach(std::move(state), std::move(floors), handle);
        return true;
    }

    void Leave() {
        m_joinNotice = {};
        m_backend->Append(m_conf, Stamped(EventKind::kLeft, 0, 0, {}));
        m_backend->RemoveProperty(m_conf, kSessionProperty, m_node);
        m_handle = 0;
        m_resume = false;
        m_attachSink = nullptr;
    }

    // The session is over for the viewer; the node comes back once it can.
    void EndSession(uint32_t reason) {
        Log("SessionClosed(" + std::to_string(reason) + ")");
        m_handle = 0;
        m_resume = true;
        m_nextResume = std::chrono::steady_clock::now() + std::chrono::milliseconds(kResumeEveryMs);
        m_overrun = reason == kReasonOverrun;
        Later([this, reason] {
            return m_attachSink ? m_attachSink->OnSessionClosed(0, reason) : 0;
        });
    }

    void Resume() {
        bool reset = false;
        if (!m_backend->Reconnect(reset)) {
            return;
        }
        // A server that started over has a new stream; one that trimmed what this node
        // missed has the rest. Either way the node goes on from the oldest message there,
        // after the state older than that: what it had already is known by its sender's
        // count.
        std::vector<Event> state;
        std::map<uint32_t, uint64_t> floors;  // this node has its own counts by now
        if ((reset || m_overrun) && !m_backend->Snapshot(m_conf, true, m_cursor, state, floors)) {
            return;
        }
        Log("Resume");
        m_resume = false;
        m_overrun = false;
        Attach(std::move(state));
    }

    int AnnounceParticipants() {
        std::map<uint32_t, std::string> records;
        if (!m_attachSink || !m_backend->GetProperties(m_conf, kSessionProperty, records)) {
            return 0;
        }
        std::vector<ArmParticipant> added;
        for (const auto& [node, bytes] : records) {
            if (bytes.size() >= sizeof(uint32_t) && node != m_node && m_known.insert(node).second) {
                added.push_back(Participant(node, bytes));
            }
        }
        if (added.empty()) {
            return 0;
        }
        m_attachSink->OnParticipants(static_cast<uint16_t>(added.size()), added.data(), 0,
                                     nullptr);
        return 1;
    }

    void Log(const std::string& call) {
        m_log += call;
        m_log += '\n';
        if (m_log.size() > kMaxLogBytes) {
            size_t cut = m_log.find('\n', m_log.size() - kMaxLogBytes / 2);
            m_log.erase(0, cut == std::string::npos ? m_log.size() : cut + 1);
        }
    }

    // A confirmation waits for the client's next pump: the client hears that one is due.
    void Later(std::function<int()> call) {
        m_queue.push_back(std::move(call));
        if (m_wake && m_queue.size() == 1) {
            m_wake(m_wakeContext);
        }
    }

    int RunLocal() {
        int calls = 0;
        while (!m_queue.empty() && calls < kMaxLocalCallbacks) {
            auto call = std::move(m_queue.front());
            m_queue.pop_front();
            call();
            ++calls;
        }
        return calls;
    }

    // state: a message of the state as it stood, whose sender may have left since.
    int Deliver(const Event& e, bool state = false) {
        if (e.sender == m_node || !m_attachSink) {
            return 0;
        }
        // A message from a node that never registered in the conference is no member's.
        if (e.kind == EventKind::kData && !state && !m_known.count(e.sender)) {
            Log("Dropped(" + std::to_string(e.sender) + ")");
            return 0;
        }
        // A copy sent again to a server that had lost it is delivered once.
        uint64_t& last = m_lastSeq[e.sender];
        if (e.seq && e.seq <= last) {
            return 0;
        }
        last = e.seq ? e.seq : last;
        switch (e.kind) {
            case EventKind::kData:
                if (e.target != kArmConferenceChannel && e.target != m_node) {
                    return 0;
                }
                m_attachSink->OnSessionData(0, e.sender, 0, e.priority, e.bytes.data(),
                                            static_cast<uint32_t>(e.bytes.size()));
                return 1;
            case EventKind::kJoined: {
                if (e.bytes.size() < sizeof(uint32_t) || !m_known.insert(e.sender).second) {
                    return 0;
                }
                ArmParticipant added = Participant(e.sender, e.bytes);
                m_attachSink->OnParticipants(1, &added, 0, nullptr);
                return 1;
            }
            case EventKind::kLeft:
                if (m_known.erase(e.sender) == 0) {
                    return 0;
                }
                m_attachSink->OnParticipants(0, nullptr, 1, &e.sender);
                return 1;
        }
        return 0;
    }

    // Each requested item is read from the conference and handed over in a fresh block.
    int ServeRequests() {
        int calls = 0;
        std::vector<Request> requests;
        requests.swap(m_requests);
        for (const Request& r : requests) {
            std::string bytes;
            if (!m_backend->GetItem(m_conf, r.id, bytes)) {
                if (m_backend->Lost()) {
                    m_requests.push_back(r);  // asked again once the server is back
                } else {
                    Log("RequestSharedData(" + std::to_string(r.id) + ") not found");
                }
                continue;
            }
            MBMEMHANDLE block = 0;
            if (MBMemoryAlloc(static_cast<int>(bytes.size()), &block) != MBMEMORY_OK) {
                continue;
            }
            int moved = static_cast<int>(bytes.size());
            MBMemoryWrite(block, 0, bytes.data(), &moved);
            r.sink->SharedDataReceived(0, r.id, block, 0);
            MBMemoryRelease(block);
            ++calls;
        }
        return calls;
    }

    static int Copy(uint32_t size, const void* data, uint32_t* outSize, void** out) {
        if (!data || !size || !outSize || !out || size > kMaxPayload) {
            return kArmBadArgument;
        }
        *out = std::malloc(size);
        if (!*out) {
            return kArmFailed;
        }
        std::memcpy(*out, data, size);
        *outSize = size;
        return 0;
    }

    std::unique_ptr<Backend> m_backend;
    std::chrono::steady_clock::time_point m_nextResume{};
    MBArmWakeFn m_wake = nullptr;
    void* m_wakeContext = nullptr;
    std::string m_watched;
    MBArmWakeFn m_watchedWake = nullptr;
    void* m_watchedContext = nullptr;
    std::string m_log;
    std::deque<std::function<int()>> m_queue;
    std::vector<Request> m_requests;
    IArmEnrollSink* m_enrollSink = nullptr;
    IArmConferenceSink* m_confSink = nullptr;
    IArmAttachSink* m_attachSink = nullptr;
    std::string m_conf;  // the conference's key: its id and name
    std::string m_confName;
    uint16_t m_confId = 0;
    bool m_joined = false;
    bool m_encodedSession = false;
    uint32_t m_handle = 0;
    uint32_t m_lastHandle = 0;
    uint32_t m_node = 0;
    uint32_t m_host = 0;
    std::string m_cursor;
    uint64_t m_seq = 0;
    bool m_resume = false;
    uint32_t m_waitingHandle = 0;  // given to the viewer, its node not yet in the conference
    bool m_overrun = false;
    std::set<uint32_t> m_known;
    std::map<uint32_t, uint64_t> m_lastSeq;
    Event m_joinNotice;  // the joined notice still to go, when it has bytes
    RegisterRecord m_registerRecord;
};

}  // namespace
}  // namespace mbarm

MBARM_EXPORT int MBGetArmNodeController(uint32_t, IArmNodeController** out) {
    if (!out) {
        return kArmBadArgument;
    }
    *out = nullptr;
    const char* server = std::getenv(mbarm::kServerSetting);
    std::unique_ptr<mbarm::Backend> backend =
        server && *server ? mbarm::MakeRedisBackend(server) : mbarm::MakeInProcessBackend();
    if (!backend) {
        return kArmNoServer;
    }
    *out = new mbarm::Controller(std::move(backend));
    return 0;
}

MBARM_EXPORT int MBArmPump(IArmNodeController* controller, int timeoutMs) {
    return controller ? static_cast<mbarm::Controller*>(controller)->Pump(timeoutMs) : 0;
}

MBARM_EXPORT int MBArmSetWake(IArmNodeController* controller, MBArmWakeFn wake, void* context) {
    if (!controller) {
        return kArmBadArgument;
    }
    static_cast<mbarm::Controller*>(controller)->SetWake(wake, context);
    return 0;
}

MBARM_EXPORT const char* MBArmCallLog(IArmNodeController* controller) {
    return controller ? static_cast<mbarm::Controller*>(controller)->CallLog() : "";
}

MBARM_EXPORT uint32_t MBArmStreamLength(IArmNodeController* controller) {
    return controller ? static_cast<mbarm::Controller*>(controller)->StreamLength() : 0;
}

MBARM_EXPORT void MBArmClearCallLog(IArmNodeController* controller) {
    if (controller) {
        static_cast<mbarm::Controller*>(controller)->ClearCallLog();
    }
}
