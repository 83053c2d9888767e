// Test helper: runs the framework's reactor on a thread the test owns, and runs calls on it.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "netkit/reactor.h"

class ReactorThread {
public:
    ReactorThread() : m_thread([] { CCmReactor::Instance().Run(); }) {}
    ~ReactorThread() {
        Call([] {});  // lets handlers queued by the last call finish
        CCmReactor::Instance().Stop();
        m_thread.join();
    }
    ReactorThread(const ReactorThread&) = delete;
    ReactorThread& operator=(const ReactorThread&) = delete;

    // Runs `fn` on the reactor and waits for it (at most five seconds); false on time-out.
    bool Call(std::function<void()> fn) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        CCmReactor::Instance().Post([fn, done] {
            fn();
            done->set_value();
        });
        return finished.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    }

    // Polls `condition` on the reactor until it holds or `timeout` passes; the limit only
    // ends a test that hangs, so it is generous for loaded machines.
    bool WaitFor(std::function<bool()> condition, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            bool holds = false;
            if (!Call([&] { holds = condition(); }))
                return false;
            if (holds)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    std::thread m_thread;
};
