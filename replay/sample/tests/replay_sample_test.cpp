#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <iterator>
#include <string>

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

}  // namespace
