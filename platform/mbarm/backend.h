// Where a conference lives: the engine's controllers share one through a back end, either
// inside the process or on a Redis server, so that every participant sees the same
// properties, shared data items, id counters and one ordered message stream.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arm_node_controller.h"

namespace mbarm {

enum class EventKind : uint32_t { kData = 1, kJoined = 2, kLeft = 3 };

struct Event {
    EventKind kind = EventKind::kData;
    uint32_t sender = 0;
    uint32_t target = 0;
    uint32_t priority = 0;
    // The sender's own count: a copy that arrives twice (sent again after a lost server)
    // is known by it.
    uint64_t seq = 0;
    std::string bytes;
};

enum class ReadResult {
    kOk,
    kLost,     // the server cannot be reached: the session ends until it can again
    kOverrun,  // the stream was trimmed past the cursor: what the reader missed is gone
};

// A peer never gets more than this in one message or item.
inline constexpr uint32_t kMaxPayload = 64u * 1024 * 1024;
// Node ids start above the reserved addresses (0, the channel, the host target).
inline constexpr uint32_t kFirstNode = 0x10000;
// A conference's stream keeps this many messages: late joiners start at its end and
// readers keep up with it, so it never needs the whole history.
inline constexpr uint32_t kStreamLimit = kArmStreamLimit;
// ... and, inside the process, no more bytes than this (the newest message always stays).
inline constexpr uint64_t kStreamByteLimit = 256ull * 1024 * 1024;

// A conference is its id and its name: conferences with one name and other ids are apart.
inline std::string ConferenceKey(const std::string& name, uint16_t id) {
    return std::to_string(id) + "/" + name;
}

class Backend {
public:
    virtual ~Backend() = default;
    // A fresh node id of the conference; 0 on failure.
    virtual uint32_t NewNode(const std::string& conf) = 0;
    // The conference's host: the first node that asked; 0 on failure.
    virtual uint32_t ClaimHost(const std::string& conf, uint32_t node) = 0;
    // True when accepted: in the stream, or kept to go there once the server is back.
    virtual bool Append(const std::string& conf, const Event& event) = 0;
    // Events after the cursor (empty: from the start), in stream order; waits up to
    // timeoutMs when none is there yet.
    virtual ReadResult ReadAfter(const std::string& conf, std::string& cursor, int timeoutMs,
                                 std::vector<Event>& out) = 0;
    // Where a participant starts reading, and the state it gets first, in stream order:
    // past every event there now with all the state (a newcomer), or before the oldest
    // event kept with the state older than that (one that missed part of the stream or
    // the server's restart). False on failure.
    // floors: each sender's newest count at that moment; a newcomer counts everything up to
    // it as had (a restarted server gets older messages again from their senders).
    virtual bool Snapshot(const std::string& conf, bool fromOldest, std::string& cursor,
                          std::vector<Event>& state, std::map<uint32_t, uint64_t>& floors) = 0;
    // Events the stream holds now.
    virtual uint32_t StreamLength(const std::string& conf) = 0;
    // The first of count fresh global ids; 0 on failure.
    virtual uint32_t AllocIds(const std::string& conf, uint32_t count) = 0;
    virtual bool PutItem(const std::string& conf, uint32_t id, const std::string& bytes) = 0;
    virtual bool GetItem(const std::string& conf, uint32_t id, std::string& bytes) = 0;
    virtual bool DeleteItem(const std::string& conf, uint32_t id) = 0;
    virtual bool SetProperty(const std::string& conf, const std::string& name, uint32_t node,
                             const std::string& bytes) = 0;
    virtual bool RemoveProperty(const std::string& conf, const std::string& name,
                                uint32_t node) = 0;
    // Every node's value of the property as it stands.
    virtual bool GetProperties(const std::string& conf, const std::string& name,
                               std::map<uint32_t, std::string>& out) = 0;
    // Calls wake, from a thread of the back end's own, whenever an event is appended to the
    // conference's stream; an empty conference or a null wake stops the calls, which have
    // ended when it returns. One watch per back end: a new one replaces the old.
    virtual void Watch(const std::string& conf, std::function<void()> wake) {
        (void)conf;
        (void)wake;
    }
    // The calls of one engine call share a budget of this many milliseconds of waiting
    // on the server; nested scopes keep the outer one's.
    virtual void BeginCall(int budgetMs) { (void)budgetMs; }
    virtual void EndCall() {}
    // True once the server went away; every call then fails until Reconnect succeeds.
    virtual bool Lost() const { return false; }
    // Reaches the server again (at most one attempt in a short while). reset: the server
    // had lost the conference, which this back end has put back with what it gave; the
    // stream starts over.
    virtual bool Reconnect(bool& reset) {
        reset = false;
        return true;
    }
};

std::unique_ptr<Backend> MakeInProcessBackend();
// server is "host:port"; null when it is not. A server that cannot be reached yet is
// reached later (the back end starts lost).
std::unique_ptr<Backend> MakeRedisBackend(const std::string& server);

}  // namespace mbarm
