// The module object's virtual methods as a host compiled against their table calls them:
// by their place in it, through the object's table pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

#include <mborvui6.h>

#include "../model/module_globals.h"
#include "../model/privileges.h"
#include "pd_mod.h"
#include "viewer_host_fixture.h"

namespace {

// The place of a virtual member in its class's table; the ABI stores one more than its
// byte offset in the member pointer.
template <class Member>
size_t SlotOf(Member member) {
    struct {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    } raw;
    static_assert(sizeof(Member) == sizeof raw);
    std::memcpy(&raw, &member, sizeof raw);
    return raw.pointer & 1 ? (raw.pointer - 1) / sizeof(void*) : std::numeric_limits<size_t>::max();
}

// The entry at that place of the object's table, as the host's compiler sees it: a
// function of the object and the method's arguments.
template <class Function>
Function Entry(CPDMod* mod, size_t slot) {
    void** table = nullptr;
    std::memcpy(&table, static_cast<const void*>(mod), sizeof table);
    return reinterpret_cast<Function>(table[slot]);
}

TEST(ModuleTable, HoldsTheHostsMethodsInTheirOrderFromTheFirstPlace) {
    const size_t slots[] = {
        SlotOf(&CPDMod::Show),
        SlotOf(&CPDMod::SessionEnroll3),
        SlotOf(&CPDMod::SessionReEnroll),
        SlotOf(&CPDMod::QuitApp),
        SlotOf(&CPDMod::GetAttendeePrivileges),
        SlotOf(&CPDMod::GetOpenFileDialogState),
        SlotOf(&CPDMod::InstallMBPrinterDriverOnly),
        SlotOf(&CPDMod::Undo),
        SlotOf(&CPDMod::Redo),
        SlotOf(&CPDMod::CopyPage),
        SlotOf(&CPDMod::GetCopyPageState),
        SlotOf(&CPDMod::GetClearAnnotationState),
        SlotOf(&CPDMod::GetSaveAsDialogState),
        SlotOf(&CPDMod::GetPrintState),
        SlotOf(&CPDMod::SetRosterState),
        SlotOf(&CPDMod::GetRosterState),
        SlotOf(&CPDMod::GetAnnotateState),
        SlotOf(&CPDMod::PDEscapeParameter),
        SlotOf(&CPDMod::OpenPredownloadedFiles),
        SlotOf(&CPDMod::QsSetFrameSize),
        SlotOf(&CPDMod::QsSetProperty),
        SlotOf(&CPDMod::QsGetProperty),
        SlotOf(&CPDMod::GetLastActiveTick),
        SlotOf(&CPDMod::EnableRemotePrinting),
        SlotOf(&CPDMod::SetIsSupported),
    };
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i], i) << "method " << i;
}

// Entries called by place reach the members a host names by them.
TEST_F(ViewerHost, EntriesCalledByTheirPlaceReachTheirMembers) {
    using GetState = long (*)(CPDMod*, long*);
    using SetValue = long (*)(CPDMod*, long);
    constexpr size_t kGetAttendeePrivileges = 4, kSetRosterState = 14, kGetRosterState = 15,
                     kGetAnnotateState = 16, kGetLastActiveTick = 22, kEnableRemotePrinting = 23;
    // Nothing is called by place unless the table is the host's.
    ASSERT_EQ(SlotOf(&CPDMod::GetAttendeePrivileges), kGetAttendeePrivileges);
    ASSERT_EQ(SlotOf(&CPDMod::EnableRemotePrinting), kEnableRemotePrinting);
    CPDMod* mod = m_mod.get();

    PDSetPrivilege(0, 0xFFFFFFFF, 0);
    PDSetPrivilege(0, 0x2A, 1);
    long out = -1;
    EXPECT_EQ(Entry<GetState>(mod, kGetAttendeePrivileges)(mod, &out), 0);
    EXPECT_EQ(out, 0x2A);

    // The active document keeps the roster state that one entry sets and the next reads.
    EXPECT_EQ(Entry<SetValue>(mod, kSetRosterState)(mod, 7), 0);
    EXPECT_EQ(Count("SetRosterState to: 7"), 1);
    out = -1;
    EXPECT_EQ(Entry<GetState>(mod, kGetRosterState)(mod, &out), 0);
    EXPECT_EQ(Count("GetRosterState to: 7"), 1);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(Entry<GetState>(mod, kGetAnnotateState)(mod, &out), 0);
    EXPECT_EQ(Count("Get Annotate State = 0"), 1);

    const DWORD before = GetTickCount();
    EXPECT_EQ(Entry<SetValue>(mod, kEnableRemotePrinting)(mod, 1), 0);
    out = 0;
    EXPECT_EQ(Entry<GetState>(mod, kGetLastActiveTick)(mod, &out), 0);
    EXPECT_GE(static_cast<DWORD>(out), before);
    EXPECT_LE(static_cast<DWORD>(out), GetTickCount());
}

}  // namespace

namespace {

// Loading the library made it ready before any object: its own module is the module
// instance, and the user-interface library takes the resource module loaded beside it.
TEST(ModuleAttach, LoadingTheLibraryReadiesResourcesAndTheInstance) {
    HMODULE own = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCSTR>(&CPDMod::ModuleAttach), &own));
    EXPECT_EQ(PDGetModuleInstance(), own);
    // Tests before may have swapped the resource module: attach again as loading does.
    ASSERT_TRUE(CPDMod::ModuleAttach(own));
    EXPECT_EQ(PDGetModuleInstance(), own);
    HMODULE ui = GetModuleHandleA(mbui::kLibraryName);
    ASSERT_NE(ui, nullptr);
    auto resources = reinterpret_cast<mbui::GetResourceModule>(
        reinterpret_cast<void (*)()>(GetProcAddress(ui, mbui::kGetResourceModuleName)));
    ASSERT_NE(resources, nullptr);
    HMODULE given = resources();
    ASSERT_NE(given, nullptr);
    EXPECT_NE(given, own);
    // The resource module lies beside the library.
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(given, path, MAX_PATH), 0u);
    char ownPath[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(own, ownPath, MAX_PATH), 0u);
    const std::string folder(ownPath, std::strrchr(ownPath, '/') - ownPath);
    EXPECT_EQ(std::string(path).rfind(folder + "/mbres", 0), 0u) << path;
    // The bounded copy the library exports.
    char copy[4] = {};
    EXPECT_EQ(CPDMod::pd_lstrcpyn(copy, "viewer", 4), copy);
    EXPECT_STREQ(copy, "vie");
}

}  // namespace
