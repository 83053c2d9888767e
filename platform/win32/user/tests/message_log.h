// A window class for tests that records every message its windows get.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pd::user::testing {

// One call of the window procedure, with its arguments kept as raw values: a pointer carried in
// lParam may be dead by the time a test reads the entry.
struct LoggedMessage {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Records the messages of windows of the class "LogWindow"; an optional hook answers first.
class MessageLog {
public:
    static MessageLog& instance() {
        static MessageLog log;
        return log;
    }

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        MessageLog& log = instance();
        std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> hook;
        {
            // The entry is stored before the hook runs, so a message the hook answers is logged
            // too. The lock ends before the hook or DefWindowProcA is called, because either can
            // send messages that re-enter this procedure, and one thread can't lock a std::mutex
            // twice. The hook is copied so that setHook() or clear() can replace it during the
            // call.
            std::lock_guard lock(log.mutex_);
            log.messages_.push_back({hwnd, message, wParam, lParam});
            hook = log.hook_;
        }
        LRESULT result = 0;
        if (hook && hook(hwnd, message, wParam, lParam, result)) {
            return result;
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }

    static const char* className() {
        // A static local is initialised once even when several threads create their first windows
        // together.
        static bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &MessageLog::procedure;
            wc.lpszClassName = "LogWindow";
            wc.cbWndExtra = 16;
            return RegisterClassA(&wc) != 0;
        }();
        (void)registered;
        return "LogWindow";
    }

    // Drops the hook too, so a test that clears the log halfway has to set its hook again.
    void clear() {
        std::lock_guard lock(mutex_);
        messages_.clear();
        hook_ = nullptr;
    }

    void setHook(std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> hook) {
        std::lock_guard lock(mutex_);
        hook_ = std::move(hook);
    }

    // The messages of the given numbers (all when empty), in order, as (window, message).
    std::vector<std::pair<HWND, UINT>> sequence(const std::vector<UINT>& only = {}) {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<HWND, UINT>> out;
        for (const auto& m : messages_) {
            if (only.empty() || std::find(only.begin(), only.end(), m.message) != only.end()) {
                out.emplace_back(m.hwnd, m.message);
            }
        }
        return out;
    }

    std::vector<LoggedMessage> messages(UINT message) {
        std::lock_guard lock(mutex_);
        std::vector<LoggedMessage> out;
        for (const auto& m : messages_) {
            if (m.message == message) {
                out.push_back(m);
            }
        }
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<LoggedMessage> messages_;
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)> hook_;
};

// The id travels in the menu argument, which Win32 reads as the child identifier when style has
// WS_CHILD. The window belongs to the calling thread, and messages sent during its creation are
// already in the log on return.
inline HWND createLogWindow(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, int id = 0,
                            const char* title = "") {
    return CreateWindowExA(0, MessageLog::className(), title, style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

}  // namespace pd::user::testing
