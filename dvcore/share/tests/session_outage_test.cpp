// A viewer whose engine loses its Redis server: the session ends for it (state 0 to the
// host) and, once the server is back, starts again on its own (state 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../../document/host_callback.h"
#include "node.h"
#include "redis_test_server.h"
#include "remote_view.h"
#include "session_member.h"
#include "share_globals.h"

namespace {

std::vector<DWORD_PTR> g_states;
long RecordState(PDCallbackType type, PDCallbackCommand command, void* value, void*) {
    if (type == 0 && command == kDvHostSessionState) {
        g_states.push_back(reinterpret_cast<DWORD_PTR>(value));
    }
    return 0;
}

TEST(SessionOutage, LostServerEndsTheSessionAndItResumesWhenTheServerIsBack) {
    ASSERT_NE(SessionEnginePump(), nullptr);
    RedisTestServer server;
    ASSERT_TRUE(server.Running());
    setenv("PD_ARM_SERVER", server.Address().c_str(), 1);
    g_states.clear();
    PDSetHostCallback(&RecordState);
    {
        CDvRemoteView view{nullptr};
        CPDNodeBase root{nullptr};
        PDSetSharingView(&view);
        PDSetSharingRoot(&root);
        // The host's enrolment: no conference name.
        ASSERT_EQ(view.Enroll(0, 7, 9, 42, nullptr), 0);
        // Each pump keeps to its budget's order; reaching the state has a ceiling for a hang only
        // (a loaded machine takes its time to restart the server).
        auto pumpUntil = [&](int state) {
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (view.GetSessionState() != state && std::chrono::steady_clock::now() < end) {
                auto start = std::chrono::steady_clock::now();
                SessionEnginePump()(view.GetNodeController(), 20);
                EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
            }
            return view.GetSessionState() == state;
        };
        ASSERT_TRUE(pumpUntil(1));
        uint32_t handle = view.GetEnrollParams().sessionHandle;
        uint32_t node = view.GetEnrollParams().ownNode;

        server.Kill();
        ASSERT_TRUE(pumpUntil(0));
        EXPECT_EQ(view.GetEnrollParams().sessionHandle, 0u);

        ASSERT_TRUE(server.Restart());
        ASSERT_TRUE(pumpUntil(1));
        EXPECT_NE(view.GetEnrollParams().sessionHandle, 0u);
        EXPECT_NE(view.GetEnrollParams().sessionHandle, handle);
        EXPECT_EQ(view.GetEnrollParams().ownNode, node);
        EXPECT_TRUE(view.IsRegistered());
        view.LeaveSession();
        PDSetSharingView(nullptr);
        PDSetSharingRoot(nullptr);
    }
    PDSetHostCallback(nullptr);
    unsetenv("PD_ARM_SERVER");
    // Reset, session up, lost, up again; then leaving reports 0 only.
    ASSERT_GE(g_states.size(), 4u);
    EXPECT_EQ(std::vector<DWORD_PTR>(g_states.begin(), g_states.begin() + 4),
              (std::vector<DWORD_PTR>{0, 1, 0, 1}));
    EXPECT_EQ(std::count(g_states.begin() + 4, g_states.end(), DWORD_PTR{1}), 0);
}

}  // namespace
