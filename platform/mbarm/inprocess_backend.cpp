// The embedded back end: conferences in this process, shared by every controller in it.
#include <condition_variable>
#include <chrono>
#include <map>
#include <mutex>

#include "backend.h"

namespace mbarm {
namespace {

struct Conference {
    uint32_t nextNode = kFirstNode;
    uint32_t host = 0;
    uint32_t nextId = 1;
    std::vector<Event> stream;
    std::map<uint32_t, std::string> items;
    std::map<std::string, std::map<uint32_t, std::string>> properties;
};

struct World {
    std::mutex lock;
    std::condition_variable appended;
    std::map<std::string, Conference> conferences;
};

World& TheWorld() {
    static World* world = new World;  // outlives every controller, even at exit
    return *world;
}

class InProcessBackend final : public Backend {
public:
    uint32_t NewNode(const std::string& conf) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        return TheWorld().conferences[conf].nextNode++;
    }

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
            TheWorld().conferences[conf].stream.push_back(event);
        }
        TheWorld().appended.notify_all();
        return true;
    }

    bool ReadAfter(const std::string& conf, std::string& cursor, int timeoutMs,
                   std::vector<Event>& out) override {
        size_t from = cursor.empty() ? 0 : std::stoul(cursor);
        std::unique_lock<std::mutex> guard(TheWorld().lock);
        auto ready = [&] { return TheWorld().conferences[conf].stream.size() > from; };
        if (!ready() && timeoutMs > 0) {
            TheWorld().appended.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
        }
        const auto& stream = TheWorld().conferences[conf].stream;
        for (size_t i = from; i < stream.size(); ++i) {
            out.push_back(stream[i]);
        }
        cursor = std::to_string(stream.size());
        return true;
    }

    uint32_t AllocIds(const std::string& conf, uint32_t count) override {
        std::lock_guard<std::mutex> guard(TheWorld().lock);
        Conference& c = TheWorld().conferences[conf];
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
};

}  // namespace

std::unique_ptr<Backend> MakeInProcessBackend() {
    return std::make_unique<InProcessBackend>();
}

}  // namespace mbarm
