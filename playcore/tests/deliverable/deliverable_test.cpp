// The delivered shared library as the framework loads it: by name, through its three exports.
#include <windows.h>

#include <gtest/gtest.h>

#include "address_table.h"
#include "rvp_interfaces.h"

namespace {

// GetProcAddress looks symbols up by their raw name, so this member function needs its mangled
// spelling, which changes with the class name, the method name or the parameters.
constexpr char kTableInstance[] = "_ZN15RVPAddressTable8InstanceEv";

class SilentHost : public IRVPPSESink {
public:
    void OnEvent(DWORD, DWORD) override {}
    void OnPlayTime(DWORD) override {}
    void OnStatus(DWORD code) override { statuses.push_back(code); }
    int OnInfo(DWORD, DWORD, DWORD, const BYTE*) override { return 0; }
    void OnHttpProxyNotify(DWORD, DWORD) override {}
    void OnProviderStatus(DWORD) override {}
    std::vector<DWORD> statuses;
};

TEST(PlaycoreDeliverable, LoadsByNameAndCreatesOneInstanceThroughItsExports) {
    HMODULE lib = LoadLibraryA("libplaycore.so");
    ASSERT_NE(lib, nullptr);
    // The type comes from the header's declaration, so the signature cannot drift from it. The
    // step through void (*)() avoids the warning for a direct cast between unlike function types.
    auto create = reinterpret_cast<decltype(&RVPNewInstance)>(
        reinterpret_cast<void (*)()>(GetProcAddress(lib, "RVPNewInstance")));
    auto destroy = reinterpret_cast<decltype(&RVPDeleteInstance)>(
        reinterpret_cast<void (*)()>(GetProcAddress(lib, "RVPDeleteInstance")));
    auto bind = reinterpret_cast<decltype(&RVPSetPSEInterface)>(
        reinterpret_cast<void (*)()>(GetProcAddress(lib, "RVPSetPSEInterface")));
    ASSERT_TRUE(create && destroy && bind);

    CRVPPSECtrl* instance = create(0, 1);
    ASSERT_NE(instance, nullptr);
    // While an instance lives, creating again returns the same one, so a single destroy ends it.
    EXPECT_EQ(create(0, 1), instance);
    SilentHost host;
    IRVPPSEInterface* player = nullptr;
    IRVPCCSink* cc = nullptr;
    ASSERT_EQ(bind(instance, &host, &player, &cc), 0);
    RVPOpenParams params{};
    params.serverAddress = "records.example";
    // The provider beside the library accepts the join.
    EXPECT_EQ(player->Open(&params, 0), 0);
    // Joining is reported before Open returns, and nothing else is.
    EXPECT_EQ(host.statuses, std::vector<DWORD>{RVP_STATUS_JOINING});
    EXPECT_EQ(cc->NewRequestId(), 1u);
    destroy(instance);
    // A new instance after the old one is gone loads the provider again.
    CRVPPSECtrl* again = create(0, 0);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(bind(again, &host, &player, &cc), 0);
    EXPECT_EQ(player->Open(&params, 0), 0);
    destroy(again);
    // Comes after the last destroy, which still runs code inside the library.
    FreeLibrary(lib);
}

TEST(PlaycoreDeliverable, TheAddressTableLivesInItsOwnLibraryOnly) {
    HMODULE lib = LoadLibraryA("libplaycore.so");
    ASSERT_NE(lib, nullptr);
    // A second copy of the table in this library would give two tables with separate contents.
    EXPECT_EQ(GetProcAddress(lib, kTableInstance), nullptr);
    // GetModuleHandleA finds only what is already loaded, so a handle here means that the table's
    // library came in as a dependency.
    HMODULE table = GetModuleHandleA("librvpaddress.so");
    ASSERT_NE(table, nullptr);
    auto instance =
        reinterpret_cast<RVPAddressTable& (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(table, kTableInstance)));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(&instance(), &RVPAddressTable::Instance());
}

}  // namespace
