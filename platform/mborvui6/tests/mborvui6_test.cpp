// The user-interface library as its callers meet it: loaded by its Windows name, entries
// found by ordinal, every handler declining, every call logged.
#include <windows.h>

#include <gtest/gtest.h>

#include <mborvui6.h>

#include <vector>

namespace {

template <typename Entry>
Entry UiEntry(HMODULE module, LPCSTR name) {
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

class UiLibrary : public testing::Test {
protected:
    void SetUp() override {
        m_module = LoadLibraryA(mbui::kLibraryName);
        ASSERT_NE(m_module, nullptr) << GetLastError();
        m_take = UiEntry<mbui::TakeCalls>(m_module, mbui::kTakeCallsName);
        ASSERT_NE(m_take, nullptr);
        Calls();
    }
    void TearDown() override {
        if (m_module) {
            FreeLibrary(m_module);
        }
    }

    template <typename Entry>
    Entry Ordinal(WORD ordinal) {
        return UiEntry<Entry>(m_module, MAKEINTRESOURCEA(ordinal));
    }

    std::vector<mbui::Call> Calls() {
        std::vector<mbui::Call> calls;
        mbui::Call batch[3];
        // Taken in small batches, so taking part of the log is shown to keep the rest.
        while (int taken = m_take(batch, 3)) {
            calls.insert(calls.end(), batch, batch + taken);
        }
        return calls;
    }

    HMODULE m_module = nullptr;
    mbui::TakeCalls m_take = nullptr;
};

TEST_F(UiLibrary, EveryEntryTheDialogsUseIsFoundByOrdinal) {
    std::vector<WORD> ordinals = {3,    41,   96,   104,  143,  145,  193,  215,  238,  239,
                                  263,  1220, 1266, 1547, 1691, 1920, 1968, 1970};
    for (const mbui::FrameRoute& route : mbui::kFrameRoutes) {
        ordinals.push_back(route.ordinal);
    }
    for (WORD ordinal : ordinals) {
        EXPECT_NE(GetProcAddress(m_module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
    }
    // Different ordinals are different entries.
    EXPECT_NE(GetProcAddress(m_module, MAKEINTRESOURCEA(238)), GetProcAddress(m_module, MAKEINTRESOURCEA(239)));
}

TEST_F(UiLibrary, AnOrdinalTheLibraryLacksIsNotFound) {
    for (WORD ordinal : {0, 1, 2, 42, 1548, 0xFFFF}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(m_module, MAKEINTRESOURCEA(ordinal)), nullptr) << ordinal;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << ordinal;
    }
    // The library's own named entries are still found by name.
    EXPECT_NE(GetProcAddress(m_module, mbui::kGetResourceModuleName), nullptr);
}

TEST_F(UiLibrary, AModuleWithoutAnOrdinalTableAnswersNoOrdinal) {
    HMODULE kernelUser = LoadLibraryA("MBPACK.DLL");
    ASSERT_NE(kernelUser, nullptr);
    // The packer uses the same libraries as this one, but has no table of its own.
    EXPECT_EQ(GetProcAddress(kernelUser, MAKEINTRESOURCEA(41)), nullptr);
    EXPECT_NE(GetProcAddress(kernelUser, "Compress"), nullptr);
    FreeLibrary(kernelUser);
}

TEST_F(UiLibrary, HandlersLeaveEveryMessageUnhandledAndSkinningIsInactive) {
    mbui::Part part;
    const WORD handlers[] = {1220, 1266, 1497, 1476, 1407};
    for (WORD ordinal : handlers) {
        auto handle = Ordinal<mbui::HandleMessage>(ordinal);
        ASSERT_NE(handle, nullptr) << ordinal;
        BOOL handled = TRUE;
        EXPECT_EQ(handle(&part, nullptr, WM_ERASEBKGND, 1, 2, &handled), 0) << ordinal;
        EXPECT_FALSE(handled) << ordinal;
    }
    auto active = Ordinal<mbui::IsSkinActive>(mbui::kFrameSkinActive);
    ASSERT_NE(active, nullptr);
    EXPECT_FALSE(active(&part, nullptr));
}

TEST_F(UiLibrary, CallsAreLoggedInOrderWithTheirArguments) {
    mbui::Part background;
    mbui::Part frame;
    Ordinal<mbui::ConstructOneColour>(mbui::kConstructBackground)(&background, &frame, 0xE7E7E7);
    Ordinal<mbui::ConstructTwoColours>(mbui::kConstructFrame)(&frame, &frame, 0xCC6600, 0x123456);
    Ordinal<mbui::SetControlValue>(mbui::kButtonSetStyle)(&frame, 3);
    Ordinal<mbui::DestroyPart>(mbui::kDestroyBackground)(&background);
    const std::vector<mbui::Call> calls = Calls();
    ASSERT_EQ(calls.size(), 4u);
    const uintptr_t b = reinterpret_cast<uintptr_t>(&background);
    const uintptr_t f = reinterpret_cast<uintptr_t>(&frame);
    const mbui::Call expected[] = {
        {145, {b, f, 0xE7E7E7}},
        {143, {f, 0xCC6600, 0x123456}},
        {1920, {f, 3, 0}},
        {239, {b, 0, 0}},
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].ordinal, expected[i].ordinal) << i;
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(calls[i].args[a], expected[i].args[a]) << i << " " << a;
        }
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(UiLibrary, TheResourceModuleGivenByOrdinal41IsKept) {
    auto get = UiEntry<mbui::GetResourceModule>(m_module, mbui::kGetResourceModuleName);
    ASSERT_NE(get, nullptr);
    auto set = Ordinal<mbui::SetModule>(mbui::kSetResourceModule);
    ASSERT_NE(set, nullptr);
    HMODULE resources = LoadLibraryA("mbres.dll");
    ASSERT_NE(resources, nullptr);
    set(resources);
    EXPECT_EQ(get(), resources);
    set(nullptr);
    EXPECT_EQ(get(), nullptr);
    const std::vector<mbui::Call> calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].ordinal, 41);
    EXPECT_EQ(calls[0].args[0], reinterpret_cast<uintptr_t>(resources));
    FreeLibrary(resources);
}

}  // namespace
