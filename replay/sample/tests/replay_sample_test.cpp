#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "../../../samples/tests/job_runner.h"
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

// The host passes the engine's play time on to each plug-in while it plays, and its own play,
// stop and close commands, in that order; the transcripts stay the stored ones.
TEST(ReplaySample, HostRelaysPlayTimeAndCommandsToEachPlugIn) {
    char folder[] = "/tmp/replay_relay_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    const std::string command = std::string("PD_REPLAY_TRACE=1 PD_REPLAY_ENGINE=") + PD_REPLAY_ENGINE_COPY + " TZ=UTC " +
                                PD_REPLAY_HOST + " " + PD_REPLAY_SAMPLE + " " + dir + " > " + dir + "/out.txt 2> " +
                                dir + "/err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReplayRead(dir + "/err.txt");
    const std::string err = ReplayRead(dir + "/err.txt");
    for (const char* name : {"chat", "qa", "polling"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReplayRead(dir + "/" + name + ".xml"),
                  ReplayRead(std::string(PD_REPLAY_TRANSCRIPTS) + "/" + name + ".xml"));
        // The plug-in's play lines, in order.
        const std::string prefix = std::string(name) + ": play ";
        std::vector<std::string> lines;
        size_t at = 0;
        while ((at = err.find(prefix, at)) != std::string::npos) {
            if (at == 0 || err[at - 1] == '\n')
                lines.push_back(err.substr(at + prefix.size(), err.find('\n', at) - at - prefix.size()));
            at += prefix.size();
        }
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines.front(), "command 1 at 0");
        EXPECT_EQ(lines[lines.size() - 2], "command 4 at 0");
        EXPECT_EQ(lines.back(), "command 6 at 0");
        unsigned last = 0;
        for (size_t i = 1; i + 2 < lines.size(); ++i) {
            unsigned time = 0;
            ASSERT_EQ(std::sscanf(lines[i].c_str(), "time %u", &time), 1) << lines[i];
            EXPECT_GE(time, last);
            last = time;
        }
        // Play ran past the recording's last message (the poll's, stamped 6000).
        EXPECT_GT(last, 6000u);
        std::remove((dir + "/" + name + ".xml").c_str());
    }
    std::remove((dir + "/out.txt").c_str());
    std::remove((dir + "/err.txt").c_str());
    rmdir(folder);
}

// The sample recording as the user's damage leaves it.
enum class Damage {
    kNone,
    kByteFlipped,     // one byte of a chat message changed on the way
    kCut,             // its last 100 bytes lost
    kConferenceStep,  // an unchecked (older) file whose conference record holds a step no reader knows
    kLong,            // whole, but its conference ends 40 s in: longer than the host plays
};

// Where the bytes first stand in `in`; its size when nowhere.
void ReplayFind(const std::vector<BYTE>& in, const std::vector<BYTE>& what, size_t* at) {
    *at = static_cast<size_t>(std::search(in.begin(), in.end(), what.begin(), what.end()) - in.begin());
}

std::vector<BYTE> DamagedRecording(Damage damage) {
    std::vector<BYTE> bytes = MakeSampleRecording();
    RVPRecording recording;
    std::string error;
    EXPECT_TRUE(RVPReadRecording(bytes, recording, error)) << error;
    size_t at = 0;
    switch (damage) {
    case Damage::kNone: break;
    case Damage::kByteFlipped: {
        const std::string text = "Quarterly review";
        ReplayFind(bytes, std::vector<BYTE>(text.begin(), text.end()), &at);
        EXPECT_LT(at, bytes.size());
        bytes[at] ^= 0x20;
        break;
    }
    case Damage::kCut: bytes.resize(bytes.size() - 100); break;
    case Damage::kConferenceStep: {
        // The conference's name follows its step: code 1, the id (u32) and the name's length.
        const std::string text = "Quarterly review";
        for (auto& block : recording.blocks) {
            ReplayFind(block, std::vector<BYTE>(text.begin(), text.end()), &at);
            if (at < block.size() && at >= 6 && block[at - 6] == kRVPStepParams) {
                block[at - 6] = 0x63;
            }
        }
        // Written as the older form, which has no checksum.
        bytes = RVPWriteRecording(recording);
        bytes.resize(bytes.size() - 4);
        std::copy(kRVPRecordingMagicUnchecked, kRVPRecordingMagicUnchecked + 8, bytes.begin());
        break;
    }
    case Damage::kLong: {
        // The record of the conference's end (time 9,000 ms, kind 0, then user 8192 leaving).
        const std::vector<BYTE> end = {0x28, 0x23, 0, 0, 0, 0, kRVPStepUserLeft, 0x00, 0x20, 0, 0};
        bool moved = false;
        for (auto& block : recording.blocks) {
            ReplayFind(block, end, &at);
            if (at < block.size()) {
                block[at] = 0x40;  // 40,000 ms
                block[at + 1] = 0x9C;
                moved = true;
            }
        }
        EXPECT_TRUE(moved);
        bytes = RVPWriteRecording(recording);
        break;
    }
    }
    return bytes;
}

// Where a case's transcripts go.
// kBlocked: a folder of the user's where a folder stands in place of the second transcript.
enum class ReplayOutput { kFolder, kMissing, kReadOnly, kFile, kBlocked };

// The replay job on a user's own recording: the transcripts of a whole play in the output folder,
// or the reason why not and nothing written.
TEST(ReplayJob, ReplaysAUsersRecordingOrSaysWhyNot) {
    const std::string raw = std::string("Mitschrift f") + '\xFC' + "r Ann";
    struct Case {
        std::string what;
        Damage damage;
        std::string outputName;
        ReplayOutput output;
        bool script;  // through the job's command rather than the host alone
        int status;
        std::string message;  // on standard error ("" for none)
    } cases[] = {
        {"the user's recording into a folder of theirs", Damage::kNone, "Mitschriften für Ann", ReplayOutput::kFolder,
         false, 0, ""},
        {"a folder named with a raw byte", Damage::kNone, raw, ReplayOutput::kFolder, false, 0, ""},
        {"through the command", Damage::kNone, "transcripts", ReplayOutput::kFolder, true, 0, ""},
        {"a read-only folder", Damage::kNone, "read-only", ReplayOutput::kReadOnly, false, 1,
         "cannot write the transcripts to {out}: Permission denied"},
        {"a read-only folder through the command", Damage::kNone, "read-only", ReplayOutput::kReadOnly, true, 1,
         "cannot write the transcripts to {out}: Permission denied"},
        {"a missing folder", Damage::kNone, "missing", ReplayOutput::kMissing, false, 1,
         "cannot write the transcripts to {out}: no such folder"},
        {"a file in place of the folder", Damage::kNone, "chat.xml", ReplayOutput::kFile, false, 1,
         "cannot write the transcripts to {out}: not a folder"},
        {"a transcript that cannot be written", Damage::kNone, "transcripts", ReplayOutput::kBlocked, false, 1,
         "cannot write {out}/qa.xml: Is a directory"},
        {"a byte of the recording changed", Damage::kByteFlipped, "transcripts", ReplayOutput::kFolder, false, 1,
         "the recording {in} cannot be opened"},
        {"a recording cut short", Damage::kCut, "transcripts", ReplayOutput::kFolder, false, 1,
         "the recording {in} cannot be opened"},
        {"a conference record no reader can parse", Damage::kConferenceStep, "transcripts", ReplayOutput::kFolder,
         false, 1, "a record of the recording could not be parsed (provider status 28)"},
        {"play longer than the host waits", Damage::kLong, "transcripts", ReplayOutput::kFolder, false, 1,
         "play was cut off after 30 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobFolder folder;
        ASSERT_FALSE(folder.path().empty());
        const std::string input = folder.Make("Aufnahmen März") + "/review.rvr";
        const std::vector<BYTE> bytes = DamagedRecording(c.damage);
        ASSERT_TRUE(JobWriteFile(input, std::string(bytes.begin(), bytes.end())));
        std::string output = folder.path() + "/" + c.outputName;
        if (c.output == ReplayOutput::kFolder) {
            folder.Make(c.outputName, 0777);
        } else if (c.output == ReplayOutput::kReadOnly) {
            folder.Make(c.outputName, 0555);
        } else if (c.output == ReplayOutput::kFile) {
            ASSERT_TRUE(JobWriteFile(output, "<chat/>\n"));
        } else if (c.output == ReplayOutput::kBlocked) {
            folder.Make(c.outputName, 0777);
            folder.Make(c.outputName + "/qa.xml");
        }
        const std::vector<std::string> settings = {std::string("PD_REPLAY_ENGINE=") + PD_REPLAY_ENGINE_COPY, "TZ=UTC",
                                                   std::string("PD_REPLAY_BIN=") + PD_REPLAY_BIN};
        const std::vector<std::string> command =
            c.script ? std::vector<std::string>{"/bin/bash", PD_REPLAY_SCRIPT, input, output}
                     : std::vector<std::string>{PD_REPLAY_HOST, input, output};
        // Root writes into any folder: the read-only one is tried without that power.
        const JobRun run = RunJob(command, settings, c.output == ReplayOutput::kReadOnly);
        EXPECT_EQ(run.status, c.status) << run.err;
        std::string message = c.message;
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{out}", output}, {"{in}", input}}) {
            if (const size_t at = message.find(mark); at != std::string::npos) {
                message.replace(at, mark.size(), value);
            }
        }
        const std::set<std::string> transcripts = {"chat.xml", "qa.xml", "polling.xml"};
        if (c.status == 0) {
            EXPECT_EQ(run.err.find("replay_host:"), std::string::npos) << run.err;
            EXPECT_EQ(JobListFolder(output), transcripts);
            std::string printed;
            for (const char* name : {"chat", "qa", "polling"}) {
                const std::string transcript = JobReadFile(output + "/" + name + ".xml");
                EXPECT_EQ(transcript, JobReadFile(std::string(PD_REPLAY_TRANSCRIPTS) + "/" + name + ".xml")) << name;
                printed += std::string("== ") + name + " ==\n" + transcript;
            }
            EXPECT_EQ(run.out, printed + (c.script ? "Transcripts written to " + output + "\n" : ""));
        } else {
            EXPECT_NE(run.err.find("replay_host: " + message), std::string::npos) << run.err;
            EXPECT_EQ(run.out.find("Transcripts written"), std::string::npos) << run.out;
            if (c.output == ReplayOutput::kFile) {
                EXPECT_EQ(JobReadFile(output), "<chat/>\n");
            } else if (c.output == ReplayOutput::kBlocked) {
                // The chat transcript written before is taken back.
                EXPECT_EQ(JobListFolder(output), std::set<std::string>{"qa.xml"});
            } else {
                EXPECT_EQ(JobListFolder(output), std::set<std::string>{});
            }
        }
        // The user's recording stays as it was, alone in its folder.
        EXPECT_EQ(JobReadFile(input), std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(JobListFolder(folder.path() + "/Aufnahmen März"), std::set<std::string>{"review.rvr"});
    }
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
