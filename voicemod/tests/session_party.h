// Test helper: the other party of an audio session, a client session of the session
// library's stand-in with a sink that keeps what arrives.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmlink/client_session.h"

// Loads the library from a folder, creates a session with this object as its sink, and keeps what
// the callbacks bring for a test to look at. If the library or its entry point is not found, the
// session stays null and Join gives false. The library holds a pointer to this object, so it
// cannot be copied.
class SessionParty final : public IMmClientSessionSink {
public:
    explicit SessionParty(const char* folder) {
        m_library = LoadLibraryA((std::string(folder) + "/mmlink.dll").c_str());
        if (!m_library)
            return;
        // The step through a plain void function pointer keeps compilers from warning about a cast
        // between unlike function types.
        auto create = reinterpret_cast<MMCreateClientSessionFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_library, "MMCreateClientSession")));
        if (create)
            create(kMmSessionVersion, this, &session);
    }
    ~SessionParty() {
        // The session goes before the library is freed, because the code that destroys it lives in
        // that library.
        if (session) {
            auto destroy = reinterpret_cast<MMDestroyClientSessionFn>(
                reinterpret_cast<void (*)()>(GetProcAddress(m_library, "MMDestroyClientSession")));
            destroy(kMmSessionVersion, &session);
        }
        if (m_library)
            FreeLibrary(m_library);
    }
    SessionParty(const SessionParty&) = delete;
    SessionParty& operator=(const SessionParty&) = delete;

    bool Join(const char* address, WORD port) {
        static const BYTE ticket[] = "t";
        // A return of 0 is not enough: OnJoinResult must also have set a session id other than
        // zero by the time the call returns.
        return session && session->Join(address, port, 0, ticket, 1, nullptr, 0, nullptr, 0, 0, 0, 0) == 0 &&
               sessionId != 0;
    }

    int OnJoinDataRequest(BYTE** buffer, DWORD* length) override {
        *buffer = nullptr;
        *length = 0;
        return 0;
    }
    void OnJoinResult(DWORD result, DWORD, DWORD session_, DWORD user) override {
        joinResult = result;
        sessionId = session_;
        userId = user;
    }
    void OnLeaveResult(DWORD, DWORD, DWORD) override { ++leaves; }
    void OnRosterChanged(DWORD, CMmRosterInfo*, DWORD) override {}
    void OnSessionEvent4(DWORD, DWORD) override {}
    void OnSessionEvent5(DWORD, DWORD) override {}
    void OnChannelChanged(DWORD, DWORD, CMmChannelInfo*, DWORD) override {}
    void OnChannelSubscribe(DWORD, DWORD) override {}
    void OnCommandReceived(DWORD, DWORD length, const BYTE* bytes) override {
        // The bytes are copied, so a test can read them after the callback has returned.
        commands.emplace_back(bytes, bytes + length);
    }
    void OnReceiveVoipData(DWORD, DWORD, DWORD, DWORD, DWORD length, const BYTE* data) override {
        voice.emplace_back(data, data + length);
    }
    void OnSessionEvent10(DWORD, DWORD, DWORD, DWORD) override {}
    void OnSessionStatus(DWORD, DWORD) override {}
    void OnNetworkQuality(DWORD, DWORD, DWORD, DWORD) override {}
    void OnPacketState(DWORD) override {}

    IMmClientSession* session = nullptr;
    // Starts at a value other than 0, so a result of 0 can be told from none at all.
    DWORD joinResult = 0xFFFFFFFF;
    DWORD sessionId = 0;
    DWORD userId = 0;
    int leaves = 0;
    std::vector<std::vector<BYTE>> commands;
    std::vector<std::vector<BYTE>> voice;

private:
    HMODULE m_library = nullptr;
};
