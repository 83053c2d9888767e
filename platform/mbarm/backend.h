// Where a conference lives: the engine's controllers share one through a back end, either
// inside the process or on a Redis server, so that every participant sees the same
// properties, shared data items, id counters and one ordered message stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mbarm {

enum class EventKind : uint32_t { kData = 1, kJoined = 2, kLeft = 3 };

struct Event {
    EventKind kind = EventKind::kData;
    uint32_t sender = 0;
    uint32_t target = 0;
    uint32_t priority = 0;
    std::string bytes;
};

// A peer never gets more than this in one message or item.
inline constexpr uint32_t kMaxPayload = 64u * 1024 * 1024;
// Node ids start above the reserved addresses (0, the channel, the host target).
inline constexpr uint32_t kFirstNode = 0x10000;

class Backend {
public:
    virtual ~Backend() = default;
    // A fresh node id of the conference; 0 on failure.
    virtual uint32_t NewNode(const std::string& conf) = 0;
    // The conference's host: the first node that asked; 0 on failure.
    virtual uint32_t ClaimHost(const std::string& conf, uint32_t node) = 0;
    virtual bool Append(const std::string& conf, const Event& event) = 0;
    // Events after the cursor (empty: from the start), in stream order; waits up to
    // timeoutMs when none is there yet.
    virtual bool ReadAfter(const std::string& conf, std::string& cursor, int timeoutMs,
                           std::vector<Event>& out) = 0;
    // The first of count fresh global ids; 0 on failure.
    virtual uint32_t AllocIds(const std::string& conf, uint32_t count) = 0;
    virtual bool PutItem(const std::string& conf, uint32_t id, const std::string& bytes) = 0;
    virtual bool GetItem(const std::string& conf, uint32_t id, std::string& bytes) = 0;
    virtual bool DeleteItem(const std::string& conf, uint32_t id) = 0;
    virtual bool SetProperty(const std::string& conf, const std::string& name, uint32_t node,
                             const std::string& bytes) = 0;
};

std::unique_ptr<Backend> MakeInProcessBackend();
// server is "host:port"; null when it cannot be reached.
std::unique_ptr<Backend> MakeRedisBackend(const std::string& server);

}  // namespace mbarm
