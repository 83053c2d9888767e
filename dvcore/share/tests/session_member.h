// What the tests' session participants share: the engine's pump, and joining a conference as
// a viewer joins it.
#pragma once

#include <windows.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <arm_node_controller.h>

#include "redis_test_server.h"

// The pump of the engine's client library, null when the library does not load.
inline PFN_MBArmPump SessionEnginePump() {
    static HMODULE module = LoadLibraryA("MBCARMCL.DLL");
    return module ? reinterpret_cast<PFN_MBArmPump>(reinterpret_cast<void (*)()>(GetProcAddress(module, "MBArmPump")))
                  : nullptr;
}

// Enrols the participant's view in the conference and pumps it until its session is up, at most
// 100 rounds of 20 ms; whether it is up. The participant has `view`, `Activate()` and
// `PumpOnce(ms)`.
template <typename Member>
bool SessionJoin(Member& member, const std::string& conference) {
    member.Activate();
    if (member.view.Enroll(0, 7, 9, 42, conference.c_str()) != 0) {
        return false;
    }
    for (int i = 0; i < 100 && member.view.GetSessionState() != 1; ++i) {
        member.PumpOnce(20);
    }
    return member.view.GetSessionState() == 1;
}

// Where the engine keeps its rooms in a test: in the process, or on a Redis server.
enum class SessionBackend { kInProcess, kRedis };

// A test's name for its back end.
inline std::string SessionBackendName(const ::testing::TestParamInfo<SessionBackend>& info) {
    return info.param == SessionBackend::kRedis ? "Redis" : "InProcess";
}

// Names the back end to the engine: for Redis, a server of the test's own on loopback, kept in
// *server; in process, no server. The test's tear-down unsets PD_ARM_SERVER.
inline ::testing::AssertionResult SessionStartBackend(SessionBackend backend, std::unique_ptr<RedisTestServer>* server) {
    if (backend == SessionBackend::kRedis) {
        *server = std::make_unique<RedisTestServer>();
        if (!(*server)->Running()) {
            return ::testing::AssertionFailure() << "redis-server could not be started";
        }
        setenv("PD_ARM_SERVER", (*server)->Address().c_str(), 1);
    } else {
        unsetenv("PD_ARM_SERVER");
    }
    return ::testing::AssertionSuccess();
}

// For Redis, that the engine went through the test's server rather than keeping its rooms in
// the process: the server carried out commands. A server that never started was reported when
// the test began.
inline ::testing::AssertionResult SessionBackendWasUsed(SessionBackend backend, const RedisTestServer* server) {
    if (backend != SessionBackend::kRedis || !server || !server->Running()) {
        return ::testing::AssertionSuccess();
    }
    const long commands = server->CommandsProcessed();
    if (commands <= 0) {
        return ::testing::AssertionFailure() << "the Redis server carried out " << commands << " commands";
    }
    return ::testing::AssertionSuccess();
}

// A conference name no other test of this run uses.
inline std::string SessionConferenceName(const std::string& prefix) {
    static int counter = 0;
    return prefix + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}
