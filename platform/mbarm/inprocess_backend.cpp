// The embedded back end: conferences in this process, shared by every controller in it.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "backend.h"
#include "state_key.h"

namespace mbarm {

namespace {

// Keeps conferences in one process-wide World, where a conference comes into being the first time
// a call names it. Append files an event into the state as it stands and into a trimmed stream,
// then wakes blocked readers and calls the watches. A reader takes a Snapshot first and goes on
// with ReadAfter from the cursor it got, so that state and stream together leave no gap.
// Conference data is touched only under World::lock; watches have a lock of their own, so a wake
// runs without the data locked.
struct Conference {
    uint32_t nextNode = kFirstNode;
    uint32_t host = 0;
    // Starts at 1 because AllocIds answers 0 for failure.
    uint32_t nextId = 1;
    // The stream's newest events; base is the position of the first one kept.
    std::deque<Event> stream;
    uint64_t base = 0;
    // Sum of the payload sizes in stream; it must change with every push and pop, as Trim relies
    // on it.
    uint64_t bytes = 0;
    std::map<uint32_t, std::string> items;
    std::map<std::string, std::map<uint32_t, std::string>> properties;
    // The state as it stands: item -> (stream position, message); items by group.
    std::map<std::string, std::pair<uint64_t, Event>> state;
    // Names the same items as state, so that Forget need only walk one group; both must change
    // together.
    std::map<std::string, std::set<std::string>> groups;
    // Each sender's newest count.
    std::map<uint32_t, uint64_t> newest;

    uint64_t End() const { return base + stream.size(); }

    // Drops the group's items whose names begin with prefix; an empty prefix matches them all.
    void Forget(const std::string& group, const std::string& prefix) {
        auto found = groups.find(group);
        if (found == groups.end()) {
            return;
        }
        for (auto item = found->second.begin(); item != found->second.end();) {
            if (item->compare(0, prefix.size(), prefix) == 0) {
                // Goes first: item points into the set, and the string is gone after the next
                // line.
                state.erase(*item);
                item = found->second.erase(item);
            } else {
                ++item;
            }
        }
    }

    // Must run before the event joins the stream, with the position it is about to get. kReplace
    // both forgets the old items and stores the new one. The copy in state outlives the event's
    // trimming from the stream.
    void Keep(const Event& event, uint64_t position) {
        if (event.kind != EventKind::kData) {
            return;
        }
        StateChange change = ClassifyState(event.bytes);
        using Op = StateChange::Op;
        if (change.op == Op::kClear || change.op == Op::kReplace) {
            Forget(change.group, change.group);
        } else if (change.op == Op::kRemove) {
            Forget(change.group, change.prefix);
        }
        if (change.op == Op::kKeep || change.op == Op::kReplace) {
            state[change.item] = {position, event};
            groups[change.group].insert(change.item);
        }
    }

    void Trim() {
        // The byte limit spares the last event, so a single one larger than the limit can still be
        // read.
        while (stream.size() > kStreamLimit || (stream.size() > 1 && bytes > kStreamByteLimit)) {
            bytes -= stream.front().bytes.size();
            stream.pop_front();
            // Moves with each pop so that positions stay fixed: with base 100 and 50 events, End
            // is 150 before and after.
            ++base;
        }
    }
};

struct World {
    std::mutex lock;
    std::condition_variable appended;
    std::map<std::string, Conference> conferences;
    // Who hears of appends to which conference; calls are made under watchLock, so that a
    // watch stopped is not called after.
    std::mutex watchLock;
    std::map<const void*, std::pair<std::string, std::function<void()>>> watches;
};

World& TheWorld() {
    static World* world = new World;  // outlives every controller, even at exit
    return *world;
}

// A cursor is the stream position of the next event to read.
bool ParseCursor(const std::string& text, uint64_t& position) {
    if (text.empty()) {
        position = 0;
        return true;
    }
    // At most 19 digits stay below 2^64, so stoull cannot throw out of range.
    if (text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    position = std::stoull(text);
    return true;
}

class InProcessBackend final : public Backend {
public:
    uint32_t NewNode(const std::string& conf) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        Conference& c = TheWorld().conferences[conf];
        // The counter stops at UINT32_MAX instead of wrapping round to nodes already given out.
        return c.nextNode == UINT32_MAX ? 0 : c.nextNode++;
    }

    // The first claim wins; later callers get the winner's node and compare it with their own.
    uint32_t ClaimHost(const std::string& conf, uint32_t node) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        Conference& c = TheWorld().conferences[conf];
        if (!c.host) {
            c.host = node;
        }
        return c.host;
    }

    bool Append(const std::string& conf, const Event& event) override {
        {
            std::lock_guard<std::mutex> guard(TheWorld().lock);
            Conference& c = TheWorld().conferences[conf];
            c.Keep(event, c.End());
            uint64_t& newest = c.newest[event.sender];
            // An event that arrives with an older count does not lower the sender's newest.
            newest = std::max(newest, event.seq);
            c.stream.push_back(event);
            c.bytes += event.bytes.size();
            c.Trim();
        }
        TheWorld().appended.notify_all();
        std::lock_guard<std::mutex> watching(TheWorld().watchLock);
        for (auto& [owner, watch] : TheWorld().watches) {
            if (watch.first == conf && watch.second) {
                watch.second();
            }
        }
        return true;
    }

    // Each back end has one watch, keyed by its address; a second call replaces the first. A wake
    // must not call Watch or Append itself, as watchLock is held around it and is not recursive.
    void Watch(const std::string& conf, std::function<void()> wake) override {
        const bool on = !conf.empty() && wake;
        if (!on && !m_watching) {
            return;  // nothing to stop: the shared world is not made for it
        }
        std::lock_guard<std::mutex> watching(TheWorld().watchLock);
        if (on) {
            TheWorld().watches[this] = {conf, std::move(wake)};
        } else {
            TheWorld().watches.erase(this);
        }
        m_watching = on;
    }

    ~InProcessBackend() override { Watch({}, nullptr); }

private:
    bool m_watching = false;

public:

    ReadResult ReadAfter(const std::string& conf, std::string& cursor, int timeoutMs,
                         std::vector<Event>& out) override {
        uint64_t from = 0;
        if (!ParseCursor(cursor, from)) {
            return ReadResult::kOverrun;
        }
        std::unique_lock<std::mutex> guard(TheWorld().lock);
        // This reference stays good through the wait below: map entries do not move and
        // conferences are not erased.
        Conference& c = TheWorld().conferences[conf];
        // An empty cursor reads what is kept; any other that fell behind the kept part
        // missed events.
        if (cursor.empty()) {
            from = c.base;
        }
        if (from < c.base || from > c.End()) {
            return ReadResult::kOverrun;
        }
        if (c.End() == from && timeoutMs > 0) {
            // All conferences share this condition, so the test sends a reader back to waiting
            // when the append was for another one.
            TheWorld().appended.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                         [&] { return c.End() != from; });
        }
        // The wait gives up the lock, so a burst of appends may have trimmed the event at from
        // meanwhile.
        if (from < c.base) {
            return ReadResult::kOverrun;
        }
        for (uint64_t i = from; i < c.End(); ++i) {
            // Position to index: with base 100, position 103 is stream[3].
            out.push_back(c.stream[i - c.base]);
        }
        cursor = std::to_string(c.End());
        return ReadResult::kOk;
    }

    bool Snapshot(const std::string& conf, bool fromOldest, std::string& cursor,
                  std::vector<Event>& state, std::map<uint32_t, uint64_t>& floors) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        Conference& c = TheWorld().conferences[conf];
        floors = c.newest;
        uint64_t from = fromOldest ? c.base : c.End();
        // From the oldest: whatever is oldest when the reader comes, as it may be trimmed
        // meanwhile.
        cursor = fromOldest ? "" : std::to_string(from);
        std::vector<std::pair<uint64_t, const Event*>> kept;
        for (const auto& [item, entry] : c.state) {
            // Later items reach the reader through the stream. With base 40 and End 60, a start
            // from the oldest gets the state set before 40, a newcomer all of it.
            if (entry.first < from) {
                kept.push_back({entry.first, &entry.second});
            }
        }
        // The map is in item order; the reader must get the changes in the order they were sent.
        std::sort(kept.begin(), kept.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        state.clear();
        for (const auto& entry : kept) {
            state.push_back(*entry.second);
        }
        return true;
    }

    uint32_t StreamLength(const std::string& conf) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        return static_cast<uint32_t>(TheWorld().conferences[conf].stream.size());
    }

    uint32_t AllocIds(const std::string& conf, uint32_t count) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        Conference& c = TheWorld().conferences[conf];
        // Compares without adding, so the sum cannot wrap. From nextId 1, a count of 10 answers 1
        // and leaves 11.
        if (count == 0 || c.nextId > UINT32_MAX - count) {
            return 0;
        }
        uint32_t first = c.nextId;
        c.nextId += count;
        return first;
    }

    bool PutItem(const std::string& conf, uint32_t id, const std::string& bytes) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        TheWorld().conferences[conf].items[id] = bytes;
        return true;
    }

    bool GetItem(const std::string& conf, uint32_t id, std::string& bytes) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        auto& items = TheWorld().conferences[conf].items;
        auto found = items.find(id);
        if (found == items.end()) {
            return false;
        }
        bytes = found->second;
        return true;
    }

    bool DeleteItem(const std::string& conf, uint32_t id) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        return TheWorld().conferences[conf].items.erase(id) > 0;
    }

    bool SetProperty(const std::string& conf, const std::string& name, uint32_t node,
                     const std::string& bytes) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        TheWorld().conferences[conf].properties[name][node] = bytes;
        return true;
    }

    bool RemoveProperty(const std::string& conf, const std::string& name,
                        uint32_t node) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        return TheWorld().conferences[conf].properties[name].erase(node) > 0;
    }

    bool GetProperties(const std::string& conf, const std::string& name,
                       std::map<uint32_t, std::string>& out) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        // Replaces what out held; a name nobody has set gives an empty map and still succeeds.
        out = TheWorld().conferences[conf].properties[name];
        return true;
    }
};

}  // namespace

// The conferences belong to the World, so they remain when the back end made here is destroyed.
std::unique_ptr<Backend> MakeInProcessBackend() {
    return std::make_unique<InProcessBackend>();
}

}  // namespace mbarm
