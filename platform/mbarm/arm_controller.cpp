// The engine's node controller: joins its viewer to a conference held by a back end,
// queues every confirmation and arrival, and makes the sink calls when its owner pumps,
// so that they arrive on the owner's thread. Every call is logged for tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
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
// A pump never makes more local callbacks than this in a row (callbacks may queue more).
constexpr int kMaxLocalCallbacks = 10000;
constexpr uint32_t kMaxIdRange = 0x10000;

std::string Hex(const void* data, uint32_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    auto* bytes = static_cast<const unsigned char*>(data);
    for (uint32_t i = 0; bytes && i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// A conference is its name and its id: the same name under another id is another one.
std::string ConferenceKey(const std::string& name, uint16_t id) { return name + "#" + std::to_string(id); }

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
        std::string conf = name ? name : "";
        Log("JoinConference(" + conf + "," + std::to_string(id) + "," + std::to_string(mode) + ")");
        if (!m_enrollSink || !sink) {
            return kArmFailed;
        }
        if (m_joined && ConferenceKey(conf, id) == m_conf) {
            return kArmAlreadyJoined;
        }
        m_conf = ConferenceKey(conf, id);
        m_confName = conf;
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
        m_joined = false;
        m_confSink = nullptr;
        return 0;
    }

    int AttachSession(IArmAttachSink* sink, const char* name, uint16_t id,
                      uint32_t* handle) override {
        std::string conf = name ? name : "";
        Log("AttachSession(" + conf + "," + std::to_string(id) + ")");
        if (!m_joined || !sink || !handle || ConferenceKey(conf, id) != m_conf) {
            return kArmFailed;
        }
        uint32_t node = m_backend->NewNode(m_conf);
        if (!node) {
            return kArmNoServer;
        }
        m_node = node;
        m_host = m_backend->ClaimHost(m_conf, node);
        m_attachSink = sink;
        m_handle = ++m_lastHandle;
        m_cursor.clear();
        *handle = m_handle;
        Later([this] {
            return m_attachSink ? m_attachSink->OnAttachConfirm(m_handle, 0, m_node) : 0;
        });
        return 0;
    }

    int RegisterProperty(uint32_t handle, uint32_t code, uint32_t key, uint32_t, uint32_t,
                         const ArmPropertyRecord* property, const void* data, uint32_t size,
                         uint32_t) override {
        std::string name = property && property->name ? property->name : "";
        Log("RegisterProperty(" + std::to_string(code) + "," + std::to_string(key) + "," + name +
            "," + std::to_string(size) + ":" + Hex(data, size) + ")");
        if (!Attached(handle) || !data || size > kMaxPayload) {
            return kArmNotAttached;
        }
        std::string bytes(static_cast<const char*>(data), size);
        m_backend->SetProperty(m_conf, name, m_node, bytes);
        if (name == kSessionProperty) {
            m_backend->Append(m_conf, Event{EventKind::kJoined, m_node, 0, 0, bytes});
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
        if (!Attached(handle)) {
            return kArmNotAttached;
        }
        if ((!data && length) || length > kMaxPayload) {
            return kArmBadArgument;
        }
        uint32_t to = target == kArmHostTarget ? m_host : target;
        std::string bytes(static_cast<const char*>(data), length);
        return m_backend->Append(m_conf, Event{EventKind::kData, m_node, to, priority, bytes})
                   ? 0
                   : kArmNoServer;
    }

    int DetachSession(uint32_t handle) override {
        Log("DetachSession");
        if (!Attached(handle)) {
            return kArmNotAttached;
        }
        m_backend->Append(m_conf, Event{EventKind::kLeft, m_node, 0, 0, {}});
        m_handle = 0;
        m_attachSink = nullptr;
        return 0;
    }

    int RequestGlobalIds(uint32_t handle, uint32_t count, IArmGlobalIdSink* sink) override {
        Log("RequestGlobalIds(" + std::to_string(count) + ")");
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
        int calls = RunLocal();
        if (m_handle && m_attachSink) {
            std::vector<Event> events;
            m_backend->ReadAfter(m_conf, m_cursor, calls ? 0 : timeoutMs, events);
            for (const Event& e : events) {
                calls += Deliver(e);
            }
        }
        calls += ServeRequests();
        return calls + RunLocal();
    }

    const char* CallLog() const { return m_log.c_str(); }
    void ClearCallLog() { m_log.clear(); }

private:
    struct Request {
        uint32_t id;
        IArmSharedDataSink* sink;
    };

    bool Attached(uint32_t handle) const { return m_handle && handle == m_handle; }

    void Log(const std::string& call) {
        m_log += call;
        m_log += '\n';
    }

    void Later(std::function<int()> call) { m_queue.push_back(std::move(call)); }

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

    int Deliver(const Event& e) {
        if (e.sender == m_node || !m_attachSink) {
            return 0;
        }
        switch (e.kind) {
            case EventKind::kData:
                if (e.target != kArmConferenceChannel && e.target != m_node) {
                    return 0;
                }
                m_attachSink->OnSessionData(0, e.sender, 0, e.priority, e.bytes.data(),
                                            static_cast<uint32_t>(e.bytes.size()));
                return 1;
            case EventKind::kJoined: {
                ArmParticipant added{e.sender, e.bytes.data(), static_cast<uint32_t>(e.bytes.size())};
                m_attachSink->OnParticipants(1, &added, 0, nullptr);
                return 1;
            }
            case EventKind::kLeft:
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
                Log("RequestSharedData(" + std::to_string(r.id) + ") not found");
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
    std::string m_log;
    std::deque<std::function<int()>> m_queue;
    std::vector<Request> m_requests;
    IArmEnrollSink* m_enrollSink = nullptr;
    IArmConferenceSink* m_confSink = nullptr;
    IArmAttachSink* m_attachSink = nullptr;
    // The back end's key of the conference: its name and its id.
    std::string m_conf;
    std::string m_confName;
    uint16_t m_confId = 0;
    bool m_joined = false;
    bool m_encodedSession = false;
    uint32_t m_handle = 0;
    uint32_t m_lastHandle = 0;
    uint32_t m_node = 0;
    uint32_t m_host = 0;
    std::string m_cursor;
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

MBARM_EXPORT const char* MBArmCallLog(IArmNodeController* controller) {
    return controller ? static_cast<mbarm::Controller*>(controller)->CallLog() : "";
}

MBARM_EXPORT void MBArmClearCallLog(IArmNodeController* controller) {
    if (controller) {
        static_cast<mbarm::Controller*>(controller)->ClearCallLog();
    }
}
