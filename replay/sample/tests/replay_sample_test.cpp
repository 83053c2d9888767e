#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <iterator>
#include <string>

#include "mborvui6.h"
#include "recording.h"
#include "sample_recording.h"

// The plug-ins' instance, known to their host only by its handle.
class CRVPPlayerMgr;

namespace {

TEST(ReplaySample, CommittedRecordingIsWhatTheWriterWrites) {
    std::ifstream in(PD_REPLAY_SAMPLE, std::ios::binary);
    ASSERT_TRUE(in) << PD_REPLAY_SAMPLE;
    const std::vector<BYTE> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<BYTE> written = MakeSampleRecording();
    EXPECT_EQ(committed, written) << "run make_replay_sample samples/replay.rvr after changing the writer";
    RVPRecording recording;
    std::string error;
    ASSERT_TRUE(RVPReadRecording(written, recording, error)) << error;
    EXPECT_EQ(recording.startTime, kSampleStartTime);
    ASSERT_EQ(recording.blocks.size(), 3u);
    EXPECT_EQ(recording.blocks[2], std::vector<BYTE>{1});
}

TEST(ReplaySample, RecordingReaderRefusesCutFiles) {
    const std::vector<BYTE> whole = MakeSampleRecording();
    for (size_t cut : {size_t{0}, size_t{7}, size_t{12}, size_t{19}, whole.size() - 1}) {
        RVPRecording recording;
        std::string error;
        EXPECT_FALSE(RVPReadRecording(std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)),
                                      recording, error))
            << cut;
        EXPECT_FALSE(error.empty());
    }
    std::vector<BYTE> longer = whole;
    longer.push_back(0);
    RVPRecording recording;
    std::string error;
    EXPECT_FALSE(RVPReadRecording(longer, recording, error));
}

std::string ReplayRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The host replays the committed recording through the engine and the three plug-ins, as
// the player framework does; each transcript is the stored one and well-formed XML.
TEST(ReplaySample, HostPrintsTheStoredTranscripts) {
    char folder[] = "/tmp/replay_sample_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string command = std::string("PD_REPLAY_ENGINE=") + PD_REPLAY_ENGINE_COPY + " TZ=UTC " + PD_REPLAY_HOST +
                                " " + PD_REPLAY_SAMPLE + " " + folder + " > " + folder + "/out.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReplayRead(std::string(folder) + "/out.txt");
    std::string printed;
    for (const char* name : {"chat", "qa", "polling"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(folder) + "/" + name + ".xml";
        const std::string transcript = ReplayRead(path);
        EXPECT_EQ(transcript, ReplayRead(std::string(PD_REPLAY_TRANSCRIPTS) + "/" + name + ".xml"));
        EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
        printed += std::string("== ") + name + " ==\n" + transcript;
        std::remove(path.c_str());
    }
    EXPECT_EQ(ReplayRead(std::string(folder) + "/out.txt"), printed);
    std::remove((std::string(folder) + "/out.txt").c_str());
    rmdir(folder);
}

// A plug-in loaded by the framework holds the player's resources from its load to its unload.
TEST(ReplayPlugIns, EachHoldsTheResourceModuleFromLoadToUnload) {
    const std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    ASSERT_EQ(GetModuleHandleA("rvpres.dll"), nullptr);
    for (const char* name : {"msgreplay.dll", "askreplay.dll", "votereplay.dll"}) {
        SCOPED_TRACE(name);
        HMODULE plugIn = LoadLibraryA((bin + "/" + name).c_str());
        ASSERT_NE(plugIn, nullptr);
        // Before any instance, and without the framework.
        EXPECT_NE(GetModuleHandleA("rvpres.dll"), nullptr);
        auto newInstance = reinterpret_cast<CRVPPlayerMgr* (*)(HWND, DWORD)>(
            reinterpret_cast<void (*)()>(GetProcAddress(plugIn, "RVPNewInstance")));
        auto deleteInstance =
            reinterpret_cast<void (*)(CRVPPlayerMgr*)>(reinterpret_cast<void (*)()>(GetProcAddress(plugIn, "RVPDeleteInstance")));
        ASSERT_TRUE(newInstance && deleteInstance);
        CRVPPlayerMgr* instance = newInstance(nullptr, 0);
        EXPECT_NE(instance, nullptr);
        deleteInstance(instance);
        FreeLibrary(plugIn);
        EXPECT_EQ(GetModuleHandleA("rvpres.dll"), nullptr);
    }
}

HWND FindListWindow(HWND parent) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        if (std::string(name).rfind("CMessagesWindow", 0) == 0)
            return child;
        if (HWND found = FindListWindow(child))
            return found;
    }
    return nullptr;
}

// The chat and poll lists hand their skinned context menu's item drawing and measuring to the
// user-interface library, with the message as they got it, and answer with its result.
TEST(ReplayPlugIns, TheListsContextMenuItemsAreTheUserInterfaceLibrarys) {
    const std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    WNDCLASSA paneClass{};
    paneClass.lpfnWndProc = DefWindowProcA;
    paneClass.lpszClassName = "ReplaySamplePane";
    RegisterClassA(&paneClass);
    for (const char* name : {"msgreplay.dll", "votereplay.dll"}) {
        SCOPED_TRACE(name);
        HMODULE plugIn = LoadLibraryA((bin + "/" + name).c_str());
        ASSERT_NE(plugIn, nullptr);
        auto newInstance = reinterpret_cast<CRVPPlayerMgr* (*)(HWND, DWORD)>(
            reinterpret_cast<void (*)()>(GetProcAddress(plugIn, "RVPNewInstance")));
        auto deleteInstance =
            reinterpret_cast<void (*)(CRVPPlayerMgr*)>(reinterpret_cast<void (*)()>(GetProcAddress(plugIn, "RVPDeleteInstance")));
        ASSERT_TRUE(newInstance && deleteInstance);
        HWND pane = CreateWindowExA(0, "ReplaySamplePane", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                    nullptr, nullptr, nullptr, nullptr);
        CRVPPlayerMgr* instance = newInstance(pane, 0);
        ASSERT_NE(instance, nullptr);
        // The container is a child dialog of the pane; the list is its child.
        HWND list = FindListWindow(pane);
        ASSERT_NE(list, nullptr);
        HMODULE ui = GetModuleHandleA(mbui::kLibraryName);
        ASSERT_NE(ui, nullptr);
        auto takeCalls = reinterpret_cast<mbui::TakeCalls>(
            reinterpret_cast<void (*)()>(GetProcAddress(ui, mbui::kTakeCallsName)));
        ASSERT_NE(takeCalls, nullptr);
        mbui::Call calls[64];
        while (takeCalls(calls, 64) > 0) {
        }
        MEASUREITEMSTRUCT measure{};
        measure.CtlType = ODT_MENU;
        DRAWITEMSTRUCT draw{};
        draw.CtlType = ODT_MENU;
        SendMessageA(list, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure));
        SendMessageA(list, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw));
        const int n = takeCalls(calls, 64);
        ASSERT_EQ(n, 2);
        EXPECT_EQ(calls[0].ordinal, mbui::kMenuMeasureItem);
        EXPECT_EQ(calls[0].args[0], uintptr_t{WM_MEASUREITEM});
        EXPECT_EQ(calls[0].args[2], reinterpret_cast<uintptr_t>(&measure));
        EXPECT_EQ(calls[1].ordinal, mbui::kMenuDrawItem);
        EXPECT_EQ(calls[1].args[0], uintptr_t{WM_DRAWITEM});
        EXPECT_EQ(calls[1].args[2], reinterpret_cast<uintptr_t>(&draw));
        DestroyWindow(pane);
        deleteInstance(instance);
        FreeLibrary(plugIn);
    }
}

// The framework loads the three plug-ins together; one may be unloaded while another's list
// lives on: that list keeps working, and the other plug-in makes new ones.
TEST(ReplayPlugIns, AListOutlivesAnotherPlugInThatIsUnloaded) {
    const std::string bin = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    WNDCLASSA paneClass{};
    paneClass.lpfnWndProc = DefWindowProcA;
    paneClass.lpszClassName = "ReplaySamplePane";
    RegisterClassA(&paneClass);
    struct Loaded {
        HMODULE module = nullptr;
        CRVPPlayerMgr* (*newInstance)(HWND, DWORD) = nullptr;
        void (*deleteInstance)(CRVPPlayerMgr*) = nullptr;
        HWND pane = nullptr;
        CRVPPlayerMgr* instance = nullptr;
        HWND list = nullptr;
    };
    Loaded plugIns[2];
    const char* names[2] = {"msgreplay.dll", "votereplay.dll"};
    for (int i = 0; i < 2; ++i) {
        Loaded& p = plugIns[i];
        p.module = LoadLibraryA((bin + "/" + names[i]).c_str());
        ASSERT_NE(p.module, nullptr);
        p.newInstance = reinterpret_cast<CRVPPlayerMgr* (*)(HWND, DWORD)>(
            reinterpret_cast<void (*)()>(GetProcAddress(p.module, "RVPNewInstance")));
        p.deleteInstance = reinterpret_cast<void (*)(CRVPPlayerMgr*)>(
            reinterpret_cast<void (*)()>(GetProcAddress(p.module, "RVPDeleteInstance")));
        ASSERT_TRUE(p.newInstance && p.deleteInstance);
        p.pane = CreateWindowExA(0, "ReplaySamplePane", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
        p.instance = p.newInstance(p.pane, 0);
        ASSERT_NE(p.instance, nullptr);
        p.list = FindListWindow(p.pane);
        ASSERT_NE(p.list, nullptr);
    }
    // The chat plug-in goes first.
    plugIns[0].deleteInstance(plugIns[0].instance);
    DestroyWindow(plugIns[0].pane);
    FreeLibrary(plugIns[0].module);

    Loaded& poll = plugIns[1];
    MoveWindow(poll.list, 0, 0, 250, 150, TRUE);
    InvalidateRect(poll.list, nullptr, TRUE);
    UpdateWindow(poll.list);
    RECT rc{};
    GetClientRect(poll.list, &rc);
    EXPECT_GE(rc.right, 246);  // the list took the new size, less its border
    EXPECT_LE(rc.right, 250);
    poll.deleteInstance(poll.instance);
    DestroyWindow(poll.pane);
    poll.pane = CreateWindowExA(0, "ReplaySamplePane", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
    poll.instance = poll.newInstance(poll.pane, 0);
    ASSERT_NE(poll.instance, nullptr);
    HWND again = FindListWindow(poll.pane);
    EXPECT_NE(again, nullptr);
    poll.deleteInstance(poll.instance);
    DestroyWindow(poll.pane);
    FreeLibrary(poll.module);
}

}  // namespace
