// CCmReactor: the framework's single event loop; every callback runs on the thread that runs it.
#pragma once

#include <asio/io_context.hpp>

#include <functional>

class CCmReactor {
public:
    static CCmReactor& Instance();

    CCmReactor(const CCmReactor&) = delete;
    CCmReactor& operator=(const CCmReactor&) = delete;

    asio::io_context& GetContext() { return m_context; }
    // Runs the loop on the calling thread until Stop.
    void Run();
    void Stop();
    void Post(std::function<void()> handler);
    bool IsReactorThread() { return m_context.get_executor().running_in_this_thread(); }

private:
    CCmReactor() = default;

    asio::io_context m_context;
};
