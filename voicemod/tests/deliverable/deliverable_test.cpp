// The delivered library as a meeting client loads it: by name, through its exports.
#include <windows.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <thread>
#include <functional>
#include <atomic>
#include <chrono>
#include <regex>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "arm_provider.h"
#include "headless_driver.h"
#include "kits/gipsve/standin_engine.h"
#include "mborvui6.h"
#include "registry_sandbox.h"
#include "channel_info.h"
#include "roster_info.h"
#include "second_process.h"
#include "session_party.h"
#include "tapi.h"
#include "voicemod/audio_client.h"

namespace fs = std::filesystem;

namespace {

#define VOICEMOD_ENTRY(name) decltype(&::name) name = Find<decltype(&::name)>(#name)

// The exports of one loaded copy of the library.
class Voicemod {
public:
    explicit Voicemod(const std::string& path) : m_library(LoadLibraryA(path.c_str())) {}
    ~Voicemod() {
        if (m_library)
            FreeLibrary(m_library);
    }
    Voicemod(const Voicemod&) = delete;
    Voicemod& operator=(const Voicemod&) = delete;
    bool Loaded() const { return m_library != nullptr; }

    template <class F>
    F Find(const char* name) {
        return m_library ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m_library, name))) : nullptr;
    }

private:
    HMODULE m_library;

public:
    VOICEMOD_ENTRY(MMNewAudioInstance);
    VOICEMOD_ENTRY(MMDeleteAudioInstance);
    VOICEMOD_ENTRY(MBNewInstance);
    VOICEMOD_ENTRY(MBDeleteInstance);
    VOICEMOD_ENTRY(MmInitAudio);
    VOICEMOD_ENTRY(MmInitAudioEx);
    VOICEMOD_ENTRY(MmStartAudio);
    VOICEMOD_ENTRY(MmGetSessionInfo);
    VOICEMOD_ENTRY(MmIsAudioEquipmentNormal);
    VOICEMOD_ENTRY(AuIsAudioEquipmentNormal);
    VOICEMOD_ENTRY(MmRaiseHander);
    VOICEMOD_ENTRY(AuRaiseHander);
    VOICEMOD_ENTRY(MmStartRVP);
    VOICEMOD_ENTRY(MmStopRVP);
    VOICEMOD_ENTRY(MmPauseRVP);
    VOICEMOD_ENTRY(MmSetPresenter);
    VOICEMOD_ENTRY(MmRVPStatus);
    VOICEMOD_ENTRY(MmSetOption);
    VOICEMOD_ENTRY(MmGetOption);
    VOICEMOD_ENTRY(AuSetOption);
    VOICEMOD_ENTRY(MmGetLastError);
    VOICEMOD_ENTRY(MmGiveupMicrophone);
    VOICEMOD_ENTRY(MmGrabMicrophone);
    VOICEMOD_ENTRY(MmGetCurrentSpeaker);
    VOICEMOD_ENTRY(MmSetSessionConnectOption);
    VOICEMOD_ENTRY(MmCheckWizardStatus);
    VOICEMOD_ENTRY(AuInitAudioModule);
    VOICEMOD_ENTRY(MmRunWizard);
    VOICEMOD_ENTRY(MmDestroyModalDialog);
    VOICEMOD_ENTRY(MmShowVolumePanel);
    VOICEMOD_ENTRY(MmDestroyPanelWhenEndConf);
    VOICEMOD_ENTRY(AuStartAudio);
    VOICEMOD_ENTRY(MmPassMicrophone);
    VOICEMOD_ENTRY(AuPassMicrophone);
    VOICEMOD_ENTRY(MmDisableMicrophone);
};

fs::path BinFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

constexpr char kServer[] = "10.9.8.7";
constexpr WORD kPort = 7000;
constexpr BYTE kTicket[] = {'t', 'k'};

LONG Init(Voicemod& v) {
    MMHostUserInfo user{"Ada", 5, 0, 0, nullptr, nullptr};
    return v.MmInitAudio(nullptr, nullptr, kTicket, sizeof kTicket, &user, 0, nullptr, 0, 1, 2, 3);
}

LONG InitEx(Voicemod& v) {
    MMHostUserInfo user{"Ada", 5, 0, 0, nullptr, nullptr};
    return v.MmInitAudioEx(nullptr, nullptr, kTicket, sizeof kTicket, &user, 0, 1, 2, 3, 0, nullptr, 0);
}

LONG Start(Voicemod& v) { return v.MmStartAudio(kServer, sizeof kServer - 1, kPort, FALSE); }

std::string ReadAudioValue(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\ZazoraZivir", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char text[64] = {};
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : "<none>";
}

// Second-process roles: a host that uses the library and then ends, with the library
// still loaded or after unloading it. Their exit status is what the test checks.
constexpr int kUsed = 0;
constexpr int kNotUsed = 20;

int UseTheLibrary(Voicemod& v, bool deleteInstance) {
    if (!v.Loaded() || !v.MMNewAudioInstance(nullptr) || Init(v) != 0 || Start(v) != 0)
        return kNotUsed;
    if (deleteInstance)
        v.MMDeleteAudioInstance(0);
    return kUsed;
}

// Ends while the library is loaded and its instance is still there: the library's
// detach runs among the process's exit handlers.
int ExitWithTheLibraryLoaded(const char* folder) {
    RegistrySandbox registry;
    static Voicemod* v = new Voicemod((fs::path(folder) / "libvoicemod.so").string());
    return UseTheLibrary(*v, false);
}

// Unloads the library, then ends.
int ExitAfterUnloading(const char* folder) {
    RegistrySandbox registry;
    Voicemod v((fs::path(folder) / "libvoicemod.so").string());
    return UseTheLibrary(v, true);
}

// Loads, uses and unloads it twice over, then ends.
int ReloadAndExit(const char* folder) {
    RegistrySandbox registry;
    for (int round = 0; round < 2; ++round) {
        Voicemod v((fs::path(folder) / "libvoicemod.so").string());
        if (const int result = UseTheLibrary(v, round == 0); result != kUsed)
            return result;
    }
    return kUsed;
}

const second_process::Role kRoles[] = {
    {"exit with the library loaded", ExitWithTheLibraryLoaded},
    {"exit after unloading", ExitAfterUnloading},
    {"reload and exit", ReloadAndExit},
};
[[maybe_unused]] const bool g_inSecondProcess = second_process::RunIfAsked(kRoles);

TEST(VoicemodProcess, AHostThatLoadedTheLibraryEndsCleanly) {
    for (const second_process::Role& role : kRoles) {
        SCOPED_TRACE(role.name);
        // -1: the process did not exit normally (a crash at exit or unload).
        EXPECT_EQ(second_process::Run(role.name, BinFolder().string()), kUsed);
    }
}

TEST(VoicemodExports, InitialiseAndStartAreAcceptedOncePerInstance) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    // Without an instance every guarded step is refused.
    EXPECT_EQ(Init(v), -1);
    EXPECT_EQ(Start(v), -1);
    EXPECT_EQ(v.MmGetSessionInfo(), nullptr);

    IMMAudioClient* client = v.MMNewAudioInstance(nullptr);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(v.MMNewAudioInstance(nullptr), client);
    EXPECT_EQ(Init(v), 0);
    EXPECT_EQ(InitEx(v), -1);
    EXPECT_EQ(v.AuInitAudioModule(0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, 0), -1);
    EXPECT_EQ(Start(v), 0);
    const MMSessionInfo* info = v.MmGetSessionInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->sessionId, 0);
    EXPECT_EQ(Start(v), -1);
    EXPECT_EQ(v.AuStartAudio(0, kServer, sizeof kServer - 1, kPort, FALSE), -1);
    EXPECT_EQ(v.MmSetSessionConnectOption(3), 0);

    v.MMDeleteAudioInstance(0);
    EXPECT_EQ(v.MmGetLastError(), -1);
    ASSERT_NE(v.MBNewInstance(nullptr), nullptr);
    EXPECT_EQ(InitEx(v), 0);
    EXPECT_EQ(Start(v), 0);
    v.MBDeleteInstance(0, 0);
}

TEST(VoicemodExports, WithoutTheSessionLibraryInitialiseSucceedsAndStartIsRefused) {
    RegistrySandbox registry;
    // A folder with the library and the voice engine, but no session library.
    const fs::path folder = fs::temp_directory_path() / ("voicemod-alone-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const char* name : {"libvoicemod.so", "GIPSVoiceEngine.so"})
        fs::copy_file(BinFolder() / name, folder / name, fs::copy_options::overwrite_existing);
    {
        Voicemod v((folder / "libvoicemod.so").string());
        ASSERT_TRUE(v.Loaded());
        ASSERT_NE(v.MMNewAudioInstance(nullptr), nullptr);
        EXPECT_EQ(v.MmIsAudioEquipmentNormal(), 0);
        EXPECT_EQ(Init(v), 0);
        EXPECT_EQ(Start(v), -1);
        v.MMDeleteAudioInstance(0);
    }
    fs::remove_all(folder);
}

TEST(VoicemodExports, ExportsThatAnswerTheSameWithOrWithoutAnInstance) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "without instance" : "with instance");
        EXPECT_EQ(v.MmRaiseHander(1), -1);
        EXPECT_EQ(v.AuRaiseHander(0, 1), -1);
        EXPECT_EQ(v.MmStartRVP(0, 1, "http://cb", 3, "here", 1), 1);
        EXPECT_EQ(v.MmStopRVP(0), 1);
        EXPECT_EQ(v.MmPauseRVP(0), 1);
        EXPECT_EQ(v.MmRVPStatus(0), 1);
        const LONG mm = v.MmIsAudioEquipmentNormal();
        EXPECT_EQ(v.AuIsAudioEquipmentNormal(), mm == 0 ? 1 : 0);
        v.MMNewAudioInstance(nullptr);
    }
    v.MMDeleteAudioInstance(0);
    // The equipment check without an instance leaves none behind.
    EXPECT_EQ(v.MmIsAudioEquipmentNormal(), 0);
    EXPECT_EQ(v.MmGiveupMicrophone(0), -1);
    EXPECT_EQ(v.MmGetLastError(), -1);
}

TEST(VoicemodExports, OptionsAreStoredInRangeAndPassedOnAsGiven) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    LONG value = -5;
    EXPECT_EQ(v.MmGetOption(MM_OPTION_SPEAKER_NUMBER, &value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(v.MmGetOption(MM_OPTION_JITTER, &value), 0);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(v.MmSetOption(MM_OPTION_SPEAKER_NUMBER, nullptr), 0);
    EXPECT_EQ(ReadAudioValue("Audio_Option_Mic_Number"), "<no key>");

    ASSERT_NE(v.MMNewAudioInstance(nullptr), nullptr);
    struct Case {
        DWORD type;
        LONG given;
        const char* name;
        const char* stored;
    };
    const Case cases[] = {{MM_OPTION_SPEAKER_NUMBER, 9, "Audio_Option_Mic_Number", "7"},
                          {MM_OPTION_SPEAKER_NUMBER, 4, "Audio_Option_Mic_Number", "4"},
                          {MM_OPTION_JITTER, 11, "Audio_Wizard_JITTER", "6"},
                          {MM_OPTION_JITTER, 0, "Audio_Wizard_JITTER", "0"}};
    for (const Case& c : cases) {
        LONG given = c.given;
        EXPECT_EQ(v.MmSetOption(c.type, &given), 0);
        EXPECT_EQ(ReadAudioValue(c.name), c.stored);
        LONG back = -1;
        EXPECT_EQ(v.MmGetOption(c.type, &back), 0);
        EXPECT_EQ(back, c.given) << c.name;
    }
    LONG listen = 5;
    EXPECT_EQ(v.AuSetOption(0, MM_OPTION_LISTEN_MODE, &listen), 0);
    EXPECT_EQ(ReadAudioValue("Audio_Wizard_LISTEN_MODE"), "0");
    v.MMDeleteAudioInstance(0);
    LONG wizard = -1;
    EXPECT_EQ(v.MmCheckWizardStatus(&wizard), 0);
    EXPECT_EQ(wizard, 0);
}

}  // namespace

namespace {

std::vector<std::pair<WPARAM, LPARAM>> g_hostNotes;
LRESULT CALLBACK HostNotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND)
        g_hostNotes.emplace_back(wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

void PumpHostMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

// The speaker lists (type 160) that reached the party, as (user id, state) per entry.
std::vector<std::vector<std::pair<DWORD, BYTE>>> SpeakerListsOf(const SessionParty& party) {
    std::vector<std::vector<std::pair<DWORD, BYTE>>> lists;
    for (const auto& bytes : party.commands) {
        if (bytes.size() < 2 || bytes[0] != 160 || bytes.size() < 2u + 7u * bytes[1])
            continue;
        std::vector<std::pair<DWORD, BYTE>> entries;
        for (size_t i = 0; i < bytes[1]; ++i) {
            const BYTE* e = bytes.data() + 2 + 7 * i;
            entries.emplace_back((DWORD{e[0]} << 24) | (DWORD{e[1]} << 16) | (DWORD{e[2]} << 8) | e[3], e[5]);
        }
        lists.push_back(entries);
    }
    return lists;
}

TEST(VoicemodFloor, APresentersClientTakesTheFloorOnJoiningAndGivesItUpThroughTheExports) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &HostNotifyProc;
    windowClass.lpszClassName = "VoicemodFloorHost";
    RegisterClassA(&windowClass);
    HWND notify = CreateWindowExA(0, "VoicemodFloorHost", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(notify, nullptr);

    SessionParty party(BinFolder().c_str());
    ASSERT_TRUE(party.Join(kServer, kPort));
    ASSERT_NE(v.MMNewAudioInstance(nullptr), nullptr);
    MMHostUserInfo user{"Ada", 5, 0, 1, nullptr, nullptr};
    ASSERT_EQ(v.MmInitAudio(nullptr, notify, kTicket, sizeof kTicket, &user, 0, nullptr, 0, 1, 2, 3), 0);
    ASSERT_EQ(Start(v), 0);
    // Joined, the presenter's client asks for the floor for itself.
    auto lists = SpeakerListsOf(party);
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 1u);
    const DWORD hostUser = lists[0][0].first;
    EXPECT_EQ(lists[0][0].second, 0x01);

    // The floor is granted to everybody: the host hears of its new speaker.
    std::vector<BYTE> grant{160, 1, 0, 0, 0, 0, 1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        grant[2 + i] = static_cast<BYTE>(hostUser >> (24 - 8 * i));
    ASSERT_EQ(party.session->SendCommand(party.sessionId, 1, static_cast<DWORD>(grant.size()), grant.data(), 0), 0);
    PumpHostMessages();
    EXPECT_NE(std::find(g_hostNotes.begin(), g_hostNotes.end(), std::make_pair(WPARAM{31008}, LPARAM{5})),
              g_hostNotes.end());
    DWORD speakers[4] = {};
    LONG count = 4;
    EXPECT_EQ(v.MmGetCurrentSpeaker(speakers, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(speakers[0], 5u);

    // Giving it up sends the list that takes it back.
    EXPECT_EQ(v.MmGiveupMicrophone(0), 0);
    lists = SpeakerListsOf(party);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1], (std::vector<std::pair<DWORD, BYTE>>{{hostUser, 0}}));
    v.MMDeleteAudioInstance(0);
    DestroyWindow(notify);
}

// The commands of one type that reached the party.
std::vector<std::vector<BYTE>> CommandsOf(const SessionParty& party, BYTE type) {
    std::vector<std::vector<BYTE>> found;
    for (const auto& bytes : party.commands) {
        if (!bytes.empty() && bytes[0] == type)
            found.push_back(bytes);
    }
    return found;
}

void PutBig(std::vector<BYTE>& out, DWORD value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// Type 49 as the recording server reads it: sid, time stamp, str16 address, str32
// location, flag.
std::vector<BYTE> RecordStartBytes(DWORD sid, DWORD timeStamp, const std::string& address,
                                   const std::string& location, BYTE flag) {
    std::vector<BYTE> bytes{49};
    PutBig(bytes, sid, 4);
    PutBig(bytes, timeStamp, 4);
    PutBig(bytes, static_cast<DWORD>(address.size()), 2);
    bytes.insert(bytes.end(), address.begin(), address.end());
    PutBig(bytes, static_cast<DWORD>(location.size()), 4);
    bytes.insert(bytes.end(), location.begin(), location.end());
    bytes.push_back(flag);
    return bytes;
}

struct JoinedClient {
    explicit JoinedClient(Voicemod& v, DWORD presenter) : party(BinFolder().c_str()) {
        joined = party.Join(kServer, kPort) && v.MMNewAudioInstance(nullptr) != nullptr;
        MMHostUserInfo user{"Ada", 5, 0, presenter, nullptr, nullptr};
        joined = joined && v.MmInitAudio(nullptr, nullptr, kTicket, sizeof kTicket, &user, 0, nullptr, 0, 1, 2, 3) == 0 &&
                 Start(v) == 0;
        // Every client's own user id: the one that is not the party's.
        for (const auto& list : SpeakerListsOf(party))
            localUser = list.empty() ? localUser : list[0].first;
    }
    SessionParty party;
    bool joined = false;
    DWORD localUser = 0;
};

TEST(VoicemodRecording, APresentersStartAndStopReachTheRecordingServer) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    JoinedClient client(v, 1);
    ASSERT_TRUE(client.joined);
    ASSERT_NE(client.localUser, 0u);

    EXPECT_EQ(v.MmStartRVP(0, 0x01020304, "http://meet/cb", 0x5A, "D:\\rec", 1), 1);
    auto starts = CommandsOf(client.party, 49);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], RecordStartBytes(client.localUser, 0x01020304, "http://meet/cb", "D:\\rec", 0x5A));

    // A location that is not marked as given travels empty; a null address as an empty one.
    EXPECT_EQ(v.MmStartRVP(0, 9, nullptr, 1, "ignored", 0), 1);
    starts = CommandsOf(client.party, 49);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[1], RecordStartBytes(client.localUser, 9, "", "", 1));

    // A callback address the server cannot take sends nothing.
    EXPECT_EQ(v.MmStartRVP(0, 9, std::string(1024, 'a').c_str(), 1, nullptr, 0), 1);
    EXPECT_EQ(CommandsOf(client.party, 49).size(), 2u);

    EXPECT_EQ(v.MmStopRVP(0x0A0B0C0D), 1);
    const auto stops = CommandsOf(client.party, 50);
    ASSERT_EQ(stops.size(), 1u);
    std::vector<BYTE> stop{50};
    PutBig(stop, client.localUser, 4);
    PutBig(stop, 0x0A0B0C0D, 4);
    EXPECT_EQ(stops[0], stop);
    v.MMDeleteAudioInstance(0);
}

TEST(VoicemodRecording, AnAttendeesStartWaitsUntilHeBecomesPresenter) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    JoinedClient client(v, 0);
    ASSERT_TRUE(client.joined);
    EXPECT_EQ(v.MmStartRVP(0, 77, "cb", 2, "loc", 1), 1);
    EXPECT_TRUE(CommandsOf(client.party, 49).empty());
    EXPECT_EQ(v.MmSetPresenter(1), 0);
    const auto lists = SpeakerListsOf(client.party);
    ASSERT_FALSE(lists.empty());
    const DWORD localUser = lists.back()[0].first;
    const auto starts = CommandsOf(client.party, 49);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], RecordStartBytes(localUser, 77, "cb", "loc", 2));
    v.MMDeleteAudioInstance(0);
}

TEST(VoicemodRecorder, AMicrophoneHeldByARunningRecorderStillCountsAsPresent) {
    RegistrySandbox registry;
    // Test programs running beside this one join sessions, and a joined client makes the
    // recorder's mapping too: this case keeps its named objects to itself.
    setenv("PD_OBJECT_NAMESPACE", ("voicemod-recorder-" + std::to_string(getpid())).c_str(), 1);
    struct NamespaceEnd {
        ~NamespaceEnd() { unsetenv("PD_OBJECT_NAMESPACE"); }
    } namespaceEnd;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    auto recordBusy = v.Find<void (*)(int)>("PdNullCardRecordBusy");
    ASSERT_NE(recordBusy, nullptr);
    recordBusy(1);
    // Another program holds the microphone and no recorder runs: the microphone is missing.
    EXPECT_EQ(v.MmIsAudioEquipmentNormal(), -1);
    EXPECT_EQ(v.AuIsAudioEquipmentNormal(), 0);
    ASSERT_NE(v.MMNewAudioInstance(nullptr), nullptr);
    EXPECT_EQ(v.MmIsAudioEquipmentNormal(), -1);
    v.MMDeleteAudioInstance(0);

    // The meeting recorder runs: its shared memory is there, and it is the one recording.
    HANDLE recorder = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 883908,
                                         "Orvane Voip&Recording Share buffer");
    ASSERT_NE(recorder, nullptr);
    EXPECT_EQ(v.MmIsAudioEquipmentNormal(), 0);
    ASSERT_NE(v.MMNewAudioInstance(nullptr), nullptr);
    EXPECT_EQ(v.MmIsAudioEquipmentNormal(), 0);
    EXPECT_EQ(Init(v), 0);
    EXPECT_EQ(Start(v), 0);
    v.MMDeleteAudioInstance(0);
    CloseHandle(recorder);

    // The recorder ended: the held microphone is missing again.
    EXPECT_EQ(v.MmIsAudioEquipmentNormal(), -1);
    recordBusy(0);
    EXPECT_EQ(v.MmIsAudioEquipmentNormal(), 0);
}

// A user of the meeting as the session library reports him.
CMmRosterInfo RosterUser(DWORD userId, DWORD nodeId) {
    CMmRosterInfo info(nodeId, 0, 0, "user" + std::to_string(userId), 0);
    info.SetUserId(userId);
    return info;
}

// The session library beside the client reports users coming (kind 1) or going (kind 2).
void ChangeRoster(const fs::path& folder, DWORD kind, std::vector<CMmRosterInfo> users) {
    HMODULE mmlink = LoadLibraryA((folder / "mmlink.dll").string().c_str());
    ASSERT_NE(mmlink, nullptr);
    auto change = reinterpret_cast<MMStandInRosterChangedFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(mmlink, "MMStandInRosterChanged")));
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change(kServer, kPort, kind, users.data(), static_cast<DWORD>(users.size())), 0);
    FreeLibrary(mmlink);
}

// The party grants the floor to a user (one speaker entry, unmuted).
void PartyGrants(SessionParty& party, DWORD userId) {
    std::vector<BYTE> grant{160, 1, 0, 0, 0, 0, 1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        grant[2 + i] = static_cast<BYTE>(userId >> (24 - 8 * i));
    ASSERT_EQ(party.session->SendCommand(party.sessionId, 1, static_cast<DWORD>(grant.size()), grant.data(), 0), 0);
}

TEST(VoicemodFloor, ASpeakerWhoLeavesLosesTheFloorThroughThePresentersClientOnly) {
    for (const DWORD presenter : {1u, 0u}) {
        SCOPED_TRACE(presenter ? "presenter" : "attendee");
        RegistrySandbox registry;
        Voicemod v((BinFolder() / "libvoicemod.so").string());
        ASSERT_TRUE(v.Loaded());
        JoinedClient client(v, presenter);
        ASSERT_TRUE(client.joined);
        ChangeRoster(BinFolder(), 1, {RosterUser(801, 6), RosterUser(802, 7)});
        PartyGrants(client.party, 801);
        DWORD speakers[4] = {};
        LONG count = 4;
        EXPECT_EQ(v.MmGetCurrentSpeaker(speakers, &count), 0);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(speakers[0], 6u);
        const size_t before = SpeakerListsOf(client.party).size();

        // A user who was not speaking leaves: nobody's floor changes.
        ChangeRoster(BinFolder(), 2, {RosterUser(802, 7)});
        EXPECT_EQ(SpeakerListsOf(client.party).size(), before);
        // The speaker leaves without giving the floor back.
        ChangeRoster(BinFolder(), 2, {RosterUser(801, 6)});
        const auto lists = SpeakerListsOf(client.party);
        if (presenter) {
            ASSERT_EQ(lists.size(), before + 1);
            EXPECT_EQ(lists.back(), (std::vector<std::pair<DWORD, BYTE>>{{801, 0}}));
        } else {
            EXPECT_EQ(lists.size(), before);
        }
        count = 4;
        EXPECT_EQ(v.MmGetCurrentSpeaker(speakers, &count), 0);
        EXPECT_EQ(count, 0);
        v.MMDeleteAudioInstance(0);
    }
}

// The session library's record of who left which channel and session, since last asked.
std::string TakeDepartures(const fs::path& folder) {
    HMODULE mmlink = LoadLibraryA((folder / "mmlink.dll").string().c_str());
    auto take = mmlink ? reinterpret_cast<MMStandInTakeDeparturesFn>(
                             reinterpret_cast<void (*)()>(GetProcAddress(mmlink, "MMStandInTakeDepartures")))
                       : nullptr;
    char text[512] = {};
    if (take)
        take(text, sizeof text);
    if (mmlink)
        FreeLibrary(mmlink);
    return text;
}

TEST(VoicemodSession, GoingAwayTheClientLeavesItsChannelBeforeTheSession) {
    constexpr DWORD kSpeakerChannel = 701;
    constexpr DWORD kListenerChannel = 702;
    struct Case {
        const char* what;
        bool speaker;
        DWORD channel;
    };
    for (const Case& c : {Case{"a listener", false, kListenerChannel}, Case{"a speaker", true, kSpeakerChannel}}) {
        SCOPED_TRACE(c.what);
        RegistrySandbox registry;
        Voicemod v((BinFolder() / "libvoicemod.so").string());
        ASSERT_TRUE(v.Loaded());
        JoinedClient client(v, 0);
        ASSERT_TRUE(client.joined);
        HMODULE mmlink = LoadLibraryA((BinFolder() / "mmlink.dll").string().c_str());
        auto channels = reinterpret_cast<MMStandInChannelChangedFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(mmlink, "MMStandInChannelChanged")));
        ASSERT_NE(channels, nullptr);
        std::vector<CMmChannelInfo> added{CMmChannelInfo(1, kSpeakerChannel, 0, "AUDIO_SPEAKER", 0),
                                          CMmChannelInfo(1, kListenerChannel, 0, "AUDIO_LISTENER", 0)};
        ASSERT_EQ(channels(kServer, kPort, 1, added.data(), 2), 0);
        FreeLibrary(mmlink);
        if (c.speaker) {
            // Once the floor is known (an empty speaker list), the attendee asks for it and
            // is granted it: he moves to the speaker channel.
            std::vector<BYTE> empty{160, 0, 0, 0, 0, 0};
            ASSERT_EQ(client.party.session->SendCommand(client.party.sessionId, 1, 6, empty.data(), 0), 0);
            ASSERT_EQ(v.MmGrabMicrophone(0, 0), 0);
            const auto lists = SpeakerListsOf(client.party);
            ASSERT_FALSE(lists.empty());
            PartyGrants(client.party, lists.back()[0].first);
        }
        TakeDepartures(BinFolder());
        v.MMDeleteAudioInstance(0);
        const std::string departures = TakeDepartures(BinFolder());
        std::smatch found;
        ASSERT_TRUE(std::regex_match(departures, found,
                                     std::regex("leave channel ([0-9]+) " + std::to_string(c.channel) +
                                                "\nleave session ([0-9]+)\n")))
            << departures;
        EXPECT_EQ(found[1], found[2]);
    }
}

// The host's callbacks: the speaker changes and resets it hears of.
class SpeakerHost final : public IMMAudioClientSink {
public:
    void OnJoinResult(DWORD, const void*) override {}
    void OnSessionLeft(DWORD) override {}
    void OnRosterChanged(const DWORD*, DWORD, DWORD) override {}
    void OnSpeakerChanged(DWORD nodeId, DWORD code) override { calls.emplace_back(nodeId, code); }
    void OnMuteChanged(DWORD, BOOL, BOOL) override {}
    void Reserved5() override {}
    void OnSessionStatus(DWORD) override {}
    void OnNetworkQuality(double) override {}
    void OnSpeakerReset(DWORD nodeId, DWORD value) override { calls.emplace_back(nodeId, 1000 + value); }
    void OnTalking(const DWORD*, DWORD) override {}
    std::vector<std::pair<DWORD, DWORD>> calls;
};

TEST(VoicemodSession, InitialisingAgainForgetsWhoHeldTheFloor) {
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "initialised again" : "initialised once");
        RegistrySandbox registry;
        Voicemod v((BinFolder() / "libvoicemod.so").string());
        ASSERT_TRUE(v.Loaded());
        SpeakerHost host;
        SessionParty party(BinFolder().c_str());
        ASSERT_TRUE(party.Join(kServer, kPort));
        IMMAudioClient* client = v.MMNewAudioInstance(&host);
        ASSERT_NE(client, nullptr);
        MMHostUserInfo user{"Ada", 5, 0, 0, nullptr, nullptr};
        ASSERT_EQ(v.MmInitAudio(nullptr, nullptr, kTicket, sizeof kTicket, &user, 0, nullptr, 0, 1, 2, 3), 0);
        ASSERT_EQ(Start(v), 0);
        ChangeRoster(BinFolder(), 1, {RosterUser(801, 6)});
        PartyGrants(party, 801);
        ASSERT_EQ(host.calls, (std::vector<std::pair<DWORD, DWORD>>{{6, 51}}));
        if (again) {
            EXPECT_EQ(client->MMInitAudio(nullptr, nullptr, kTicket, sizeof kTicket, &user, 0, nullptr, 0, 1, 2, 3), 0);
        }
        host.calls.clear();
        // The user comes again under his id: a speaker still on record is taken off first.
        ChangeRoster(BinFolder(), 1, {RosterUser(801, 6)});
        if (again) {
            EXPECT_TRUE(host.calls.empty());
        } else {
            EXPECT_EQ(host.calls, (std::vector<std::pair<DWORD, DWORD>>{{6, 52}, {6, 1000}}));
        }
        v.MMDeleteAudioInstance(0);
    }
}

// The data bandwidth the conference engine beside the client holds for a conference.
LONG ArmBandwidth(const fs::path& folder, DWORD conference) {
    HMODULE arm = LoadLibraryA((folder / "MBCARMCL.DLL").string().c_str());
    auto read = arm ? reinterpret_cast<MBArmDataBandwidthFn>(
                          reinterpret_cast<void (*)()>(GetProcAddress(arm, "MBArmDataBandwidth")))
                    : nullptr;
    const LONG value = read ? read(conference) : -1;
    if (arm)
        FreeLibrary(arm);
    return value;
}

// The machine's telephony beside the client shows these lines.
void ScriptModemLines(const std::vector<PdTapiLine>& lines) {
    HMODULE tapi = LoadLibraryA((BinFolder() / "TAPI32.DLL").string().c_str());
    ASSERT_NE(tapi, nullptr);
    auto script = reinterpret_cast<PdTapiSetLinesFn>(reinterpret_cast<void (*)()>(GetProcAddress(tapi, "PdTapiSetLines")));
    ASSERT_NE(script, nullptr);
    script(lines.data(), static_cast<DWORD>(lines.size()));
    // Kept loaded while scripted, as the client keeps it once it found it.
}

// The conference the helpers' clients join (MmInitAudio's last value).
constexpr DWORD kConference = 3;

TEST(VoicemodModem, OnAModemLineAnotherSpeakerLowersTheConferencesDataBandwidth) {
    struct Case {
        const char* what;
        const char* connection;
        std::vector<PdTapiLine> lines;
        LONG withSpeaker;
    };
    const Case cases[] = {
        {"a 28800 bit/s modem: 28.8 - 20", "modem", {{"ISDN", 64000, 0, FALSE, FALSE, FALSE},
                                                   {"Standard modem", 115200, 28800, FALSE, FALSE, FALSE}}, 8},
        {"a modem without its settings: the port's rate", "modem", {{"USB MODEM", 38400, 0, FALSE, FALSE, FALSE}}, 18},
        {"no modem line found: 49 kbit/s", "modem", {}, 29},
        {"a modem beside a LAN is no modem line", "modem,lan", {{"Standard modem", 115200, 28800, FALSE, FALSE, FALSE}},
         kArmFullBandwidth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistrySandbox registry;
        setenv("PD_INTERNET_CONNECTION", c.connection, 1);
        ScriptModemLines(c.lines);
        Voicemod v((BinFolder() / "libvoicemod.so").string());
        ASSERT_TRUE(v.Loaded());
        JoinedClient client(v, 1);
        ASSERT_TRUE(client.joined);
        EXPECT_EQ(ArmBandwidth(BinFolder(), kConference), kArmFullBandwidth);
        ChangeRoster(BinFolder(), 1, {RosterUser(801, 6)});
        PartyGrants(client.party, 801);
        EXPECT_EQ(ArmBandwidth(BinFolder(), kConference), c.withSpeaker);
        // The client gives the conference its bandwidth back when it goes.
        v.MMDeleteAudioInstance(0);
        EXPECT_EQ(ArmBandwidth(BinFolder(), kConference), kArmFullBandwidth);
    }
    ScriptModemLines({});
    unsetenv("PD_INTERNET_CONNECTION");
}

TEST(VoicemodModem, WithoutTelephonyTheLineCountsAsTheDefaultModem) {
    RegistrySandbox registry;
    setenv("PD_INTERNET_CONNECTION", "modem", 1);
    const fs::path folder = fs::temp_directory_path() / ("voicemod-no-tapi-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const char* name : {"libvoicemod.so", "GIPSVoiceEngine.so", "mmlink.so", "MBCARMCL.so"})
        fs::copy_file(BinFolder() / name, folder / name, fs::copy_options::overwrite_existing);
    {
        Voicemod v((folder / "libvoicemod.so").string());
        ASSERT_TRUE(v.Loaded());
        SessionParty party(folder.c_str());
        ASSERT_TRUE(party.Join(kServer, kPort));
        ASSERT_NE(v.MMNewAudioInstance(nullptr), nullptr);
        MMHostUserInfo user{"Ada", 5, 0, 1, nullptr, nullptr};
        ASSERT_EQ(v.MmInitAudio(nullptr, nullptr, kTicket, sizeof kTicket, &user, 0, nullptr, 0, 1, 2, kConference), 0);
        ASSERT_EQ(Start(v), 0);
        ChangeRoster(folder, 1, {RosterUser(801, 6)});
        PartyGrants(party, 801);
        EXPECT_EQ(ArmBandwidth(folder, kConference), 29);
        v.MMDeleteAudioInstance(0);
    }
    unsetenv("PD_INTERNET_CONNECTION");
    fs::remove_all(folder);
}

}  // namespace

namespace {

// The audio devices are the null card's, whatever the machine has.
const int g_deliverableNullCard = setenv("PD_AUDIO_DEVICE", "null", 1);

HWND DeliverableHostWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &DefWindowProcA;
        windowClass.lpszClassName = "VoicemodVolumeHost";
        RegisterClassA(&windowClass);
        registered = true;
    }
    return CreateWindowExA(0, "VoicemodVolumeHost", "volume", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 300,
                           nullptr, nullptr, nullptr, nullptr);
}

TEST(VoicemodVolumePanel, TheHostsVolumeWindowGetsThePanelUntilTheConferenceEnds) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    ASSERT_NE(v.MMNewAudioInstance(nullptr), nullptr);
    HWND host = DeliverableHostWindow();
    MMHostUserInfo user{"Ada", 5, 0, 0, nullptr, nullptr};
    ASSERT_EQ(v.MmInitAudio(host, nullptr, kTicket, sizeof kTicket, &user, 0, nullptr, 0, 1, 2, 3), 0);
    HWND own = FindWindowExA(host, nullptr, "OrvAudioClientCtrlWnd", nullptr);
    ASSERT_NE(own, nullptr);
    HWND panel = FindWindowExA(own, nullptr, "OrvAudioUIPanel", nullptr);
    ASSERT_NE(panel, nullptr);
    HWND microphone = GetDlgItem(panel, 77);
    ASSERT_NE(microphone, nullptr);
    // The user drags the microphone slider to its left end: its minimum is stored.
    SendMessageA(microphone, TBM_SETPOS, TRUE, 0);
    SendMessageA(panel, WM_HSCROLL, MAKELONG(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(microphone));
    EXPECT_EQ(ReadAudioValue("Record.Volume"), "1");
    // The speaker icon from the resource module, and its muted form once the box is checked.
    pd::user::runMessageLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(pd::user::windowPixel(panel, 28, 38), RGB(0, 0x80, 0));
    SendMessageA(GetDlgItem(panel, 81), BM_CLICK, 0, 0);
    pd::user::runMessageLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(pd::user::windowPixel(panel, 28, 38), RGB(0x80, 0, 0));
    // The host window's frame messages, its erasing and its control colours go to the
    // user-interface library first.
    HMODULE ui = LoadLibraryA((BinFolder() / "mborvui6.dll").string().c_str());
    ASSERT_NE(ui, nullptr);
    auto takeCalls = reinterpret_cast<mbui::TakeCalls>(
        reinterpret_cast<void (*)()>(GetProcAddress(ui, mbui::kTakeCallsName)));
    ASSERT_NE(takeCalls, nullptr);
    const auto calls = [&] {
        std::vector<mbui::Call> all;
        mbui::Call some[64];
        for (int n = takeCalls(some, 64); n > 0; n = takeCalls(some, 64))
            all.insert(all.end(), some, some + n);
        return all;
    };
    calls();
    SendMessageA(host, WM_NCACTIVATE, TRUE, 0);
    HDC dc = GetDC(host);
    SendMessageA(host, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(host, dc);
    HDC panelDc = GetDC(panel);
    SendMessageA(panel, WM_ERASEBKGND, reinterpret_cast<WPARAM>(panelDc), 0);
    ReleaseDC(panel, panelDc);
    const std::vector<mbui::Call> offered = calls();
    const auto asked = [&](WORD ordinal) {
        return std::any_of(offered.begin(), offered.end(), [&](const mbui::Call& c) {
            return c.ordinal == ordinal && c.args[1] == reinterpret_cast<uintptr_t>(host);
        });
    };
    EXPECT_TRUE(asked(mbui::kFrameSkinActive));
    EXPECT_TRUE(asked(mbui::kBackgroundErase));
    // The panel's background too; the panel has no frame of its own.
    EXPECT_TRUE(std::any_of(offered.begin(), offered.end(), [&](const mbui::Call& c) {
        return c.ordinal == mbui::kBackgroundErase && c.args[1] == reinterpret_cast<uintptr_t>(panel);
    }));
    EXPECT_FALSE(std::any_of(offered.begin(), offered.end(), [&](const mbui::Call& c) {
        return c.ordinal == mbui::kFrameSkinActive && c.args[1] == reinterpret_cast<uintptr_t>(panel);
    }));
    EXPECT_EQ(v.MmShowVolumePanel(0), 0);
    EXPECT_FALSE(IsWindowVisible(host));
    EXPECT_EQ(v.MmDestroyPanelWhenEndConf(), 0);
    EXPECT_FALSE(IsWindow(panel));
    // The skin goes with the control's window.
    const std::vector<mbui::Call> destroyed = calls();
    EXPECT_TRUE(std::any_of(destroyed.begin(), destroyed.end(),
                            [](const mbui::Call& c) { return c.ordinal == mbui::kDestroyFrame; }));
    FreeLibrary(ui);
    v.MMDeleteAudioInstance(0);
    DestroyWindow(host);
}

// A host dialog held open modally over a window: it keeps a timer, so the modal loop never
// runs idle, and ends itself with 77 after three seconds unless something ends it first.
constexpr INT_PTR kDialogGaveUp = 77;
constexpr UINT_PTR kDialogGiveUpTimer = 2;
// What the dialog does once it is up (on the thread that runs it).
void (*g_hostDialogUp)(HWND dialog) = nullptr;

INT_PTR CALLBACK HostDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetTimer(dialog, 1, 50, nullptr);
        // A ceiling for a dialog nothing ends: an end by the close under test is Cancel.
        SetTimer(dialog, kDialogGiveUpTimer, 60000, nullptr);
        if (g_hostDialogUp)
            g_hostDialogUp(dialog);
        return TRUE;
    }
    if (message == WM_TIMER && wParam == kDialogGiveUpTimer) {
        EndDialog(dialog, kDialogGaveUp);
        return TRUE;
    }
    return FALSE;
}

HMODULE HostResources() {
    static HMODULE module = LoadLibraryA((BinFolder() / "voicemod_test_res.so").string().c_str());
    return module;
}

// A host that keeps its volume window on close (it only hides it) and that subclassed it
// after the audio client did, for its own reasons.
int g_volumeWindowCloses = 0;
WNDPROC g_hostLaterProc = nullptr;

LRESULT CALLBACK KeptVolumeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        ++g_volumeWindowCloses;
        ShowWindow(window, SW_HIDE);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK HostLaterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(g_hostLaterProc, window, message, wParam, lParam);
}

// What a user does in the running wizard: one command to it a tick of the host's timer
// (0: the tick passes), then, when asked, closing it through the export.
struct WizardUser {
    std::vector<WORD> commands;
    size_t done = 0;
    int ticks = 0;
    bool closeAtEnd = false;
    // Asked before closing, until it answers true.
    std::function<bool(HWND wizard)> readyToClose;
    Voicemod* v = nullptr;
    LONG closeResult = -2;
    std::chrono::steady_clock::duration closeTook{};
    // Done once, at the first tick that finds the wizard, before any command.
    std::function<void()> atFirstTick;
};
WizardUser* g_wizardUser = nullptr;

constexpr WORD kWizardNextButton = 1002;
constexpr WORD kWizardPlayButton = 1201;
constexpr WORD kWizardRecordButton = 1301;

void CALLBACK WizardUserTick(HWND, UINT, UINT_PTR, DWORD) {
    WizardUser& u = *g_wizardUser;
    if (++u.ticks > 400) {
        PostQuitMessage(1);  // the wizard never came or never went
        return;
    }
    HWND wizard = FindWindowA("OrvAudioWizardWnd", nullptr);
    if (!wizard)
        return;
    if (u.atFirstTick) {
        const std::function<void()> first = std::move(u.atFirstTick);
        u.atFirstTick = nullptr;
        first();
        return;
    }
    if (u.done < u.commands.size()) {
        if (const WORD command = u.commands[u.done++])
            PostMessageA(wizard, WM_COMMAND, command, 0);
        return;
    }
    if (u.closeAtEnd) {
        if (u.readyToClose && !u.readyToClose(wizard))
            return;
        u.closeAtEnd = false;
        const auto start = std::chrono::steady_clock::now();
        u.closeResult = u.v->MmDestroyModalDialog();
        u.closeTook = std::chrono::steady_clock::now() - start;
    }
}

LONG RunWizardAs(Voicemod& v, WizardUser& user) {
    user.v = &v;
    g_wizardUser = &user;
    const UINT_PTR timer = SetTimer(nullptr, 0, 40, &WizardUserTick);
    const LONG result = v.MmRunWizard(nullptr);
    KillTimer(nullptr, timer);
    g_wizardUser = nullptr;
    return result;
}

TEST(VoicemodWizard, FinishingTheWizardRecordsItAndTheChoices) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    LONG status = -1;
    v.MmCheckWizardStatus(&status);
    EXPECT_EQ(status, 0);
    pd::user::takeMessageBoxRecords();
    WizardUser user;
    // To the speaker page, play the sample voice a while, on to the last page, Finish.
    user.commands = {kWizardNextButton, kWizardNextButton, kWizardPlayButton, 0, 0, 0, 0, 0};
    user.commands.insert(user.commands.end(), 5, kWizardNextButton);
    EXPECT_EQ(RunWizardAs(v, user), 0);
    EXPECT_EQ(user.done, user.commands.size());
    EXPECT_LE(user.ticks, 400);
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());  // the sample voice was found
    EXPECT_EQ(FindWindowA("OrvAudioWizardWnd", nullptr), nullptr);
    v.MmCheckWizardStatus(&status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadAudioValue("Audio_Wizard"), "1");
    EXPECT_EQ(ReadAudioValue("Audio_Wizard_LISTEN_MODE"), "0");
    EXPECT_EQ(ReadAudioValue("Playback.Device"), "Null Card");
    // No wizard runs now: closing it does nothing and returns at once, not after the 600 ms
    // a close of a running wizard sleeps.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(v.MmDestroyModalDialog(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
}

TEST(VoicemodWizard, ClosingTheWizardWhileItRecordsStopsItsThreadsAndStoresNothing) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    WizardUser user;
    // To the microphone page, record a while, then close.
    user.commands = {kWizardNextButton, kWizardNextButton, kWizardNextButton, kWizardRecordButton, 0, 0, 0, 0, 0, 0};
    user.closeAtEnd = true;
    EXPECT_EQ(RunWizardAs(v, user), 0);
    EXPECT_EQ(user.closeResult, 0);
    EXPECT_GE(user.closeTook, std::chrono::milliseconds(600));
    EXPECT_EQ(FindWindowA("OrvAudioWizardWnd", nullptr), nullptr);
    EXPECT_EQ(ReadAudioValue("Audio_Wizard"), "<no key>");  // nothing stored at all
    EXPECT_EQ(ReadAudioValue("Record.Device"), "<no key>");
}

// The wizard windows there are now.
int WizardWindows() {
    int count = 0;
    for (HWND w = FindWindowExA(nullptr, nullptr, "OrvAudioWizardWnd", nullptr); w;
         w = FindWindowExA(nullptr, w, "OrvAudioWizardWnd", nullptr))
        ++count;
    return count;
}

int g_mostWizardWindows = 0;
void CALLBACK CountWizardWindows(HWND, UINT, UINT_PTR, DWORD) {
    g_mostWizardWindows = std::max(g_mostWizardWindows, WizardWindows());
}

// The host runs the wizard again while it is open: the second call takes the open wizard
// and comes back when the user has finished it, as the first does.
TEST(VoicemodWizard, RunningTheWizardWhileItIsOpenReturnsWhenTheUserFinishesIt) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    struct Second {
        bool called = false;
        LONG result = -2;
        int windowsWhenBack = -1;
        LONG statusWhenBack = -1;
    } second;
    WizardUser user;
    // Through every page to Finish.
    user.commands.assign(7, kWizardNextButton);
    user.atFirstTick = [&] {
        second.called = true;
        second.result = v.MmRunWizard(nullptr);
        second.windowsWhenBack = WizardWindows();
        v.MmCheckWizardStatus(&second.statusWhenBack);
    };
    g_mostWizardWindows = 0;
    const UINT_PTR counter = SetTimer(nullptr, 0, 20, &CountWizardWindows);
    EXPECT_EQ(RunWizardAs(v, user), 0);
    KillTimer(nullptr, counter);
    ASSERT_TRUE(second.called);
    EXPECT_EQ(second.result, 0);
    EXPECT_EQ(user.done, user.commands.size());
    EXPECT_LE(user.ticks, 400);
    // Back only once the wizard was gone and its finish stored; never a second window.
    EXPECT_EQ(second.windowsWhenBack, 0);
    EXPECT_EQ(second.statusWhenBack, 1);
    EXPECT_EQ(g_mostWizardWindows, 1);
    LONG status = -1;
    v.MmCheckWizardStatus(&status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadAudioValue("Audio_Wizard"), "1");
}

// A microphone that keeps a buffer back while it records the later ones: each wait for it
// ends as a frame of silence and the recording goes on, with no "Record sound error!".
TEST(VoicemodWizard, AMicrophoneThatCompletesOutOfOrderDoesNotStopTheRecording) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    auto holdOne = v.Find<void (*)(int)>("PdNullCardRecordHoldOne");
    ASSERT_NE(holdOne, nullptr);
    struct HoldEnd {
        void (*hold)(int);
        ~HoldEnd() { hold(0); }
    } holdEnd{holdOne};
    holdOne(1);
    pd::user::takeMessageBoxRecords();
    WizardUser user;
    // To the microphone page, record for 5.6 s (four empty reads would end it after 4.6 s), close.
    user.commands = {kWizardNextButton, kWizardNextButton, kWizardNextButton, kWizardRecordButton};
    user.commands.insert(user.commands.end(), 140, 0);
    user.closeAtEnd = true;
    EXPECT_EQ(RunWizardAs(v, user), 0);
    EXPECT_EQ(user.done, user.commands.size());
    EXPECT_EQ(user.closeResult, 0);
    std::vector<std::string> messages;
    for (const pd::user::MessageBoxRecord& r : pd::user::takeMessageBoxRecords())
        messages.push_back(r.text);
    EXPECT_EQ(messages, std::vector<std::string>{});
}

// A dialog another thread of the host holds open over the wizard (the wizard's owner of it)
// is ended as Cancel when the wizard is closed through the export.
TEST(VoicemodWizard, ClosingTheWizardEndsTheDialogsItOwns) {
    RegistrySandbox registry;
    ASSERT_NE(HostResources(), nullptr);
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    static std::atomic<HWND> dialogUp;
    dialogUp = nullptr;
    g_hostDialogUp = [](HWND dialog) { dialogUp = dialog; };
    std::thread dialogThread;
    std::atomic<bool> dialogEnded{false};
    INT_PTR result = -2;
    std::chrono::steady_clock::duration took{};
    WizardUser user;
    user.commands = {kWizardNextButton, 0};
    user.closeAtEnd = true;
    user.readyToClose = [&](HWND wizard) {
        if (!dialogThread.joinable()) {
            dialogThread = std::thread([&result, &took, &dialogEnded, wizard] {
                const auto start = std::chrono::steady_clock::now();
                result = DialogBoxParamA(HostResources(), MAKEINTRESOURCEA(50), wizard, &HostDialogProc, 0);
                took = std::chrono::steady_clock::now() - start;
                dialogEnded = true;
            });
        }
        // Up as a user meets it: shown, with the wizard it holds disabled. (Its procedure hears
        // of it while it is made, before either.)
        const HWND dialog = dialogUp.load();
        return dialog && IsWindowVisible(dialog) && !IsWindowEnabled(wizard);
    };
    EXPECT_EQ(RunWizardAs(v, user), 0);
    ASSERT_TRUE(dialogThread.joinable());
    // The ending dialog gives its owner back its input with a message this thread answers.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!dialogEnded && std::chrono::steady_clock::now() < limit) {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(5);
    }
    dialogThread.join();
    g_hostDialogUp = nullptr;
    EXPECT_EQ(user.closeResult, 0);
    EXPECT_EQ(FindWindowA("OrvAudioWizardWnd", nullptr), nullptr);
    // Ended by the close, not by the dialog's own ceiling.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_LT(took, std::chrono::seconds(60));
}

// A copy of the library loaded after another was unloaded (from elsewhere, so at another
// address) runs its wizard: the unloaded copy took its window classes with it.
TEST(VoicemodWizard, ACopyLoadedAfterAnUnloadedOneRunsItsOwnWizard) {
    RegistrySandbox registry;
    const fs::path root = fs::temp_directory_path() / ("voicemod-reload-" + std::to_string(getpid()));
    fs::create_directories(root);
    for (const char* name : {"libvoicemod.so", "Audio.gsm"})
        fs::copy_file(BinFolder() / name, root / name, fs::copy_options::overwrite_existing);
    for (const fs::path& folder : {BinFolder(), root}) {
        SCOPED_TRACE(folder.string());
        {
            Voicemod v((folder / "libvoicemod.so").string());
            ASSERT_TRUE(v.Loaded());
            WizardUser user;
            user.commands = {kWizardNextButton, kWizardNextButton};
            user.closeAtEnd = true;
            EXPECT_EQ(RunWizardAs(v, user), 0);
            EXPECT_EQ(user.closeResult, 0);
            WNDCLASSA info{};
            EXPECT_TRUE(GetClassInfoA(nullptr, "OrvAudioWizardWnd", &info));
        }
        // A build whose library holds unique symbols is never unmapped: its procedure stays valid.
        if (void* still = dlopen((folder / "libvoicemod.so").c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(still);
            continue;
        }
        WNDCLASSA info{};
        EXPECT_FALSE(GetClassInfoA(nullptr, "OrvAudioWizardWnd", &info));
    }
    fs::remove_all(root);
}

// ---- Two meeting clients in one process ----

// What the clients' notification windows were told, each by its window.
struct ClientNote {
    HWND window;
    WPARAM code;
    LPARAM value;
};
std::vector<ClientNote> g_clientNotes;

LRESULT CALLBACK ClientNotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND)
        g_clientNotes.push_back(ClientNote{window, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeClientNotifyWindow() {
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &ClientNotifyProc;
        windowClass.lpszClassName = "VoicemodClientNotify";
        return RegisterClassA(&windowClass) != 0;
    }();
    return registered ? CreateWindowExA(0, "VoicemodClientNotify", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr)
                      : nullptr;
}

// Whether the window was told the code with the value since the notes were last cleared.
bool Told(HWND window, WPARAM code, LPARAM value) {
    PumpHostMessages();
    return std::any_of(g_clientNotes.begin(), g_clientNotes.end(), [&](const ClientNote& note) {
        return note.window == window && note.code == code && note.value == value;
    });
}

// A second meeting client in this process: a copy of the library loaded from a folder of its
// own, in which every other module is a link to this program's, so that both clients meet in
// the one session stand-in and share the voice engine.
class SecondClientCopy {
public:
    SecondClientCopy() : m_folder(fs::temp_directory_path() / ("voicemod-second-" + std::to_string(getpid()))) {
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        for (const fs::directory_entry& entry : fs::directory_iterator(BinFolder())) {
            const fs::path name = entry.path().filename();
            if (name == "libvoicemod.so")
                fs::copy_file(entry.path(), m_folder / name);
            else if (entry.path().extension() == ".so")
                fs::create_symlink(entry.path(), m_folder / name);
        }
        m_library = std::make_unique<Voicemod>((m_folder / "libvoicemod.so").string());
    }
    ~SecondClientCopy() {
        if (m_library && m_library->MMDeleteAudioInstance)
            m_library->MMDeleteAudioInstance(0);
        m_library.reset();
        fs::remove_all(m_folder);
    }
    SecondClientCopy(const SecondClientCopy&) = delete;
    SecondClientCopy& operator=(const SecondClientCopy&) = delete;
    Voicemod& Exports() { return *m_library; }

private:
    fs::path m_folder;
    std::unique_ptr<Voicemod> m_library;
};

// A client of the node joins the meeting, as presenter or not, telling the window; with a
// volume window it shows the volume panel there.
bool JoinAs(Voicemod& v, DWORD node, DWORD presenter, HWND notify, HWND volume = nullptr) {
    MMHostUserInfo user{"Ada", node, 0, presenter, nullptr, nullptr};
    return v.MMNewAudioInstance(nullptr) &&
           v.MmInitAudio(volume, notify, kTicket, sizeof kTicket, &user, 0, nullptr, 0, 1, 2, kConference) == 0 &&
           Start(v) == 0;
}

// The party passes on the commands of the type it got from `from` on, as the server hands a
// client's command to every client, the sender's too.
void Relay(SessionParty& party, BYTE type, size_t from) {
    std::vector<std::vector<BYTE>> relayed;
    for (size_t i = from; i < party.commands.size(); ++i) {
        if (!party.commands[i].empty() && party.commands[i][0] == type)
            relayed.push_back(party.commands[i]);
    }
    for (const std::vector<BYTE>& bytes : relayed)
        ASSERT_EQ(party.session->SendCommand(party.sessionId, 1, static_cast<DWORD>(bytes.size()), bytes.data(), 0), 0);
}

struct MuteEntry {
    friend bool operator==(const MuteEntry&, const MuteEntry&) = default;
    DWORD userId;
    BYTE mute;
    BYTE bySelf;
};

// The mute lists (type 158) that reached the party: user id, mute, by self per entry.
std::vector<std::vector<MuteEntry>> MuteListsOf(const SessionParty& party) {
    std::vector<std::vector<MuteEntry>> lists;
    for (const auto& bytes : party.commands) {
        if (bytes.size() < 2 || bytes[0] != 158 || bytes.size() < 6u + 6u * bytes[1])
            continue;
        std::vector<MuteEntry> entries;
        for (size_t i = 0; i < bytes[1]; ++i) {
            const BYTE* e = bytes.data() + 2 + 6 * i;
            entries.push_back(
                MuteEntry{(DWORD{e[0]} << 24) | (DWORD{e[1]} << 16) | (DWORD{e[2]} << 8) | e[3], e[4], e[5]});
        }
        lists.push_back(entries);
    }
    return lists;
}

using SpeakerLists = std::vector<std::vector<std::pair<DWORD, BYTE>>>;

TEST(VoicemodFloor, APresentersPassReachesEveryNodeGivenWithTheMuteItAsksOnceVoiceIsReady) {
    RegistrySandbox registry;
    Voicemod attendee((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(attendee.Loaded());
    SecondClientCopy copy;
    Voicemod& presenter = copy.Exports();
    ASSERT_TRUE(presenter.Loaded());
    HWND attendeeNotify = MakeClientNotifyWindow();
    HWND presenterNotify = MakeClientNotifyWindow();
    g_clientNotes.clear();
    SessionParty party(BinFolder().c_str());
    ASSERT_TRUE(party.Join(kServer, kPort));
    ASSERT_TRUE(JoinAs(attendee, 6, 0, attendeeNotify));
    ASSERT_NE(presenter.MMNewAudioInstance(nullptr), nullptr);
    LONG three = 3;
    presenter.MmSetOption(MM_OPTION_SPEAKER_NUMBER, &three);
    ASSERT_TRUE(JoinAs(presenter, 5, 1, presenterNotify));
    // Joined, the presenter's client took the floor for itself; the session numbers its
    // users as they come.
    SpeakerLists lists = SpeakerListsOf(party);
    ASSERT_EQ(lists.size(), 1u);
    const DWORD presenterUser = lists[0][0].first;
    const DWORD attendeeUser = party.userId + 1;
    ASSERT_EQ(presenterUser, party.userId + 2);
    // The party is the user of node 7.
    ChangeRoster(BinFolder(), 1,
                 {RosterUser(presenterUser, 5), RosterUser(attendeeUser, 6), RosterUser(party.userId, 7)});

    // Before any speaker list reached the presenter's client its pass waits.
    const DWORD nodes[] = {6, 7};
    EXPECT_EQ(presenter.MmPassMicrophone(nodes, 2, 2), 0);
    EXPECT_EQ(SpeakerListsOf(party).size(), 1u);
    EXPECT_TRUE(MuteListsOf(party).empty());

    // Its own grant comes back: voice is ready, and each waiting node gets the floor, its new
    // speaker muted by the host first.
    const size_t from = party.commands.size();
    PartyGrants(party, presenterUser);
    lists = SpeakerListsOf(party);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[1], (std::vector<std::pair<DWORD, BYTE>>{{attendeeUser, 0x11}}));
    EXPECT_EQ(lists[2], (std::vector<std::pair<DWORD, BYTE>>{{party.userId, 0x11}}));
    EXPECT_EQ(MuteListsOf(party), (std::vector<std::vector<MuteEntry>>{{{attendeeUser, 1, 0}}, {{party.userId, 1, 0}}}));
    // The attendee's client heard it: muted by the host, and a speaker.
    EXPECT_TRUE(Told(attendeeNotify, 31000, 6));
    EXPECT_TRUE(Told(attendeeNotify, 31008, 6));
    EXPECT_FALSE(Told(attendeeNotify, 31007, 6));
    // The session hands the lists to the presenter's client too.
    Relay(party, 160, from);
    EXPECT_TRUE(Told(presenterNotify, 31008, 6));
    EXPECT_TRUE(Told(presenterNotify, 31008, 7));
    DWORD speakers[8] = {};
    LONG count = 8;
    EXPECT_EQ(attendee.MmGetCurrentSpeaker(speakers, &count), 0);
    ASSERT_EQ(count, 3);
    std::sort(speakers, speakers + count);
    EXPECT_EQ(std::vector<DWORD>(speakers, speakers + count), (std::vector<DWORD>{5, 6, 7}));

    // The older interface passes the same way: a node that holds the floor already gets nothing.
    const size_t before = SpeakerListsOf(party).size();
    EXPECT_EQ(presenter.AuPassMicrophone(0, nodes, 1, 0), 0);
    EXPECT_EQ(SpeakerListsOf(party).size(), before);
    attendee.MMDeleteAudioInstance(0);
    presenter.MMDeleteAudioInstance(0);
    DestroyWindow(attendeeNotify);
    DestroyWindow(presenterNotify);
}

TEST(VoicemodFloor, ASpeakerTheHostMutedIsMutedByTheHostAgainWhenThePresenterRestoresHimAfterAReconnect) {
    RegistrySandbox registry;
    Voicemod speaker((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(speaker.Loaded());
    SecondClientCopy copy;
    Voicemod& presenter = copy.Exports();
    ASSERT_TRUE(presenter.Loaded());
    HMODULE mmlink = LoadLibraryA((BinFolder() / "mmlink.dll").string().c_str());
    auto reconnect = reinterpret_cast<MMStandInReconnectFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(mmlink, "MMStandInReconnect")));
    ASSERT_NE(reconnect, nullptr);
    HWND speakerNotify = MakeClientNotifyWindow();
    HWND presenterNotify = MakeClientNotifyWindow();
    HWND volume = DeliverableHostWindow();
    g_clientNotes.clear();
    SessionParty party(BinFolder().c_str());
    ASSERT_TRUE(party.Join(kServer, kPort));
    ASSERT_TRUE(JoinAs(speaker, 6, 0, speakerNotify, volume));
    ASSERT_TRUE(JoinAs(presenter, 5, 1, presenterNotify));
    DWORD presenterUser = SpeakerListsOf(party).at(0).at(0).first;
    DWORD speakerUser = party.userId + 1;
    ASSERT_EQ(presenterUser, party.userId + 2);
    ChangeRoster(BinFolder(), 1, {RosterUser(presenterUser, 5), RosterUser(speakerUser, 6)});
    PartyGrants(party, presenterUser);
    // The presenter gives node 6 the floor, then mutes it as the host.
    size_t from = party.commands.size();
    const DWORD node = 6;
    ASSERT_EQ(presenter.MmPassMicrophone(&node, 1, 0), 0);
    ASSERT_EQ(presenter.MmDisableMicrophone(&node, 1, 1), 0);
    Relay(party, 160, from);
    Relay(party, 158, from);
    ASSERT_TRUE(Told(speakerNotify, 31000, 6));

    // The connection drops for everybody and the session joins each client again under a
    // new user id; the presenter's client gives the speaker back his floor and his mute.
    ASSERT_EQ(reconnect(kServer, kPort), 0);
    presenterUser = SpeakerListsOf(party).back().at(0).first;
    speakerUser = party.userId + 1;
    ASSERT_EQ(presenterUser, party.userId + 2);
    g_clientNotes.clear();
    from = party.commands.size();
    ChangeRoster(BinFolder(), 1, {RosterUser(presenterUser, 5), RosterUser(speakerUser, 6)});
    const auto mutes = MuteListsOf(party);
    ASSERT_FALSE(mutes.empty());
    EXPECT_EQ(mutes.back(), (std::vector<MuteEntry>{{speakerUser, 1, 0}}));
    EXPECT_TRUE(Told(speakerNotify, 31000, 6));
    EXPECT_FALSE(Told(speakerNotify, 31007, 6));

    // The speaker cannot undo the host's mute from his panel: the box springs back.
    HWND own = FindWindowExA(volume, nullptr, "OrvAudioClientCtrlWnd", nullptr);
    ASSERT_NE(own, nullptr);
    HWND panel = FindWindowExA(own, nullptr, "OrvAudioUIPanel", nullptr);
    ASSERT_NE(panel, nullptr);
    HWND box = GetDlgItem(panel, 85);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    const size_t mutesBefore = MuteListsOf(party).size();
    SendMessageA(box, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_FALSE(Told(speakerNotify, 31001, 6));
    EXPECT_EQ(MuteListsOf(party).size(), mutesBefore);
    speaker.MMDeleteAudioInstance(0);
    presenter.MMDeleteAudioInstance(0);
    FreeLibrary(mmlink);
    DestroyWindow(volume);
    DestroyWindow(speakerNotify);
    DestroyWindow(presenterNotify);
}

// ---- The recorder after a reconnect ----

// The recorder's shared block, as the recorder lays it out: a 108-byte header, then rings of
// 300 slots of 491 bytes. Header fields are little-endian.
constexpr DWORD kRecorderBlockSize = 883908;
constexpr size_t kRecorderAccepting = 4;
constexpr size_t kRecorderRunning = 32;
constexpr size_t kRingZeroWriteIndex = 60;
constexpr size_t kRingSlots = 108;
constexpr size_t kRingSlotSize = 491;

DWORD Little32(const BYTE* p) { return DWORD{p[0]} | (DWORD{p[1]} << 8) | (DWORD{p[2]} << 16) | (DWORD{p[3]} << 24); }

TEST(VoicemodRecorder, AfterAReconnectTheRunningRecorderGetsSilenceMarkersAgain) {
    RegistrySandbox registry;
    // Named objects of this case's own, as in the equipment case.
    setenv("PD_OBJECT_NAMESPACE", ("voicemod-rejoin-" + std::to_string(getpid())).c_str(), 1);
    struct NamespaceEnd {
        ~NamespaceEnd() { unsetenv("PD_OBJECT_NAMESPACE"); }
    } namespaceEnd;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    HMODULE mmlink = LoadLibraryA((BinFolder() / "mmlink.dll").string().c_str());
    auto reconnect = reinterpret_cast<MMStandInReconnectFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(mmlink, "MMStandInReconnect")));
    ASSERT_NE(reconnect, nullptr);
    // The meeting recorder runs and takes what it is given.
    HANDLE recorder = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kRecorderBlockSize,
                                         "Orvane Voip&Recording Share buffer");
    ASSERT_NE(recorder, nullptr);
    auto* block = static_cast<BYTE*>(MapViewOfFile(recorder, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(block, nullptr);
    block[kRecorderAccepting] = 1;
    block[kRecorderRunning] = 1;
    HWND volume = DeliverableHostWindow();
    SessionParty party(BinFolder().c_str());
    ASSERT_TRUE(party.Join(kServer, kPort));
    ASSERT_TRUE(JoinAs(v, 5, 0, nullptr, volume));
    const auto writeIndex = [&] { return Little32(block + kRingZeroWriteIndex); };
    // Silent, the client writes a silence marker every 30 ms once it has seen the recorder
    // run: waits (a generous ceiling) until two more slots than `start` are filled.
    const auto markersFollow = [&](DWORD start) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (writeIndex() < start + 2 && std::chrono::steady_clock::now() < limit)
            pd::user::runMessageLoop(std::chrono::milliseconds(20));
        const DWORD index = writeIndex();
        if (index < start + 2 || index > 299)
            return false;
        const BYTE* slot = block + kRingSlots + (index - 1) * kRingSlotSize;
        const BYTE marker[] = {0x77, 0x27, 0x89, 0xCF};
        return slot[0] == 1 && slot[9] == 4 && slot[10] == 0 && std::equal(marker, marker + 4, slot + 11);
    };
    EXPECT_TRUE(markersFollow(writeIndex()));
    ASSERT_EQ(reconnect(kServer, kPort), 0);
    EXPECT_TRUE(markersFollow(writeIndex()));
    v.MMDeleteAudioInstance(0);
    UnmapViewOfFile(block);
    CloseHandle(recorder);
    FreeLibrary(mmlink);
    DestroyWindow(volume);
}

// ---- The role and the join ----

TEST(VoicemodSession, APresenterRoleSetBeforeTheJoinWaitsForItAndTheJoinCarriesIt) {
    RegistrySandbox registry;
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    HMODULE mmlink = LoadLibraryA((BinFolder() / "mmlink.dll").string().c_str());
    auto lastRecord = reinterpret_cast<MMStandInLastJoinRecordFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(mmlink, "MMStandInLastJoinRecord")));
    ASSERT_NE(lastRecord, nullptr);
    HWND notify = MakeClientNotifyWindow();
    g_clientNotes.clear();
    SessionParty party(BinFolder().c_str());
    ASSERT_TRUE(party.Join(kServer, kPort));
    ASSERT_NE(v.MMNewAudioInstance(nullptr), nullptr);
    MMHostUserInfo user{"Ada", 5, 0, 0, nullptr, nullptr};
    ASSERT_EQ(v.MmInitAudio(nullptr, notify, kTicket, sizeof kTicket, &user, 0, nullptr, 0, 1, 2, kConference), 0);
    // Not joined yet: the role is kept for the join, and nothing happens now.
    EXPECT_EQ(v.MmSetPresenter(1), -1);
    EXPECT_FALSE(Told(notify, 31001, 5));
    EXPECT_TRUE(party.commands.empty());
    ASSERT_EQ(Start(v), 0);
    // The join record names the presenter: 0xFA, the name "Ada" with its 16-bit length, node
    // 5, presenter 1 (big-endian).
    BYTE record[256] = {};
    const DWORD length = lastRecord(record, sizeof record);
    ASSERT_GE(length, 14u);
    EXPECT_EQ(std::vector<BYTE>(record, record + 14),
              (std::vector<BYTE>{0xFA, 0, 3, 'A', 'd', 'a', 0, 0, 0, 5, 0, 0, 0, 1}));
    // Joined as presenter: the meeting's options go out and the client takes the floor.
    EXPECT_EQ(CommandsOf(party, 161).size(), 1u);
    EXPECT_EQ(SpeakerListsOf(party).size(), 1u);
    // Joined, a role change is taken at once and told.
    EXPECT_EQ(v.MmSetPresenter(0), 0);
    EXPECT_EQ(CommandsOf(party, 159).size(), 1u);
    v.MMDeleteAudioInstance(0);
    FreeLibrary(mmlink);
    DestroyWindow(notify);
}

// ---- The voice engine and the devices ----

TEST(VoicemodExports, AVoiceEngineThatCannotOpenLeavesTheDeviceUnusableAndTheStartRefused) {
    RegistrySandbox registry;
    HMODULE engineModule = LoadLibraryA((BinFolder() / "GIPSVoiceEngine.dll").string().c_str());
    ASSERT_NE(engineModule, nullptr);
    auto getEngine = reinterpret_cast<GIPSVoiceEngine* (*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(engineModule, "GetGipsVoiceEngine")));
    ASSERT_NE(getEngine, nullptr);
    auto* engine = static_cast<CGipsStandInEngine*>(getEngine());
    struct EngineEnd {
        CGipsStandInEngine* engine;
        HMODULE module;
        ~EngineEnd() {
            engine->LimitChannels(-1);
            FreeLibrary(module);
        }
    } engineEnd{engine, engineModule};
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    // The engine makes no channel: not even the first one the client sends and plays on.
    engine->LimitChannels(0);
    ASSERT_NE(v.MMNewAudioInstance(nullptr), nullptr);
    EXPECT_EQ(Init(v), 0);
    EXPECT_EQ(v.MmIsAudioEquipmentNormal(), -1);
    EXPECT_EQ(v.AuIsAudioEquipmentNormal(), 0);
    EXPECT_EQ(Start(v), -1);
    const MMSessionInfo* info = v.MmGetSessionInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->sessionId, 0);
    v.MMDeleteAudioInstance(0);

    // With its channels, a new instance is whole again and joins.
    engine->LimitChannels(-1);
    ASSERT_NE(v.MMNewAudioInstance(nullptr), nullptr);
    EXPECT_EQ(Init(v), 0);
    EXPECT_EQ(v.MmIsAudioEquipmentNormal(), 0);
    EXPECT_EQ(Start(v), 0);
    info = v.MmGetSessionInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_NE(info->sessionId, 0);
    v.MMDeleteAudioInstance(0);
}

TEST(VoicemodExports, TheTraceNamesTheDevicesTheClientChose) {
    RegistrySandbox registry;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\ZazoraZivir", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const char level[] = "2";
    RegSetValueExA(key, "trace", 0, REG_SZ, reinterpret_cast<const BYTE*>(level), sizeof level);
    RegCloseKey(key);
    Voicemod v((BinFolder() / "libvoicemod.so").string());
    ASSERT_TRUE(v.Loaded());
    setenv("PD_DEBUG_OUTPUT", "1", 1);
    testing::internal::CaptureStderr();
    const bool made = v.MMNewAudioInstance(nullptr) != nullptr;
    const LONG normal = v.MmIsAudioEquipmentNormal();
    const std::string traced = testing::internal::GetCapturedStderr();
    unsetenv("PD_DEBUG_OUTPUT");
    v.MMDeleteAudioInstance(0);
    ASSERT_TRUE(made);
    EXPECT_EQ(normal, 0);
    // The null card is device 0 both ways.
    EXPECT_NE(traced.find("CMMAudioClientCtrl::GetWaveInDeviceID() 0 , Null Card \n"), std::string::npos) << traced;
    EXPECT_NE(traced.find("CMMAudioClientCtrl::GetWaveOutDeviceID() 0 , Null Card \n"), std::string::npos) << traced;
}

// ---- The sample voice ----

// The wizard plays the sample voice that lies beside the library the host loaded, wherever
// the host's own program lies (this program's folder has the shipped sample too).
TEST(VoicemodWizard, TheSampleVoicePlayedIsTheOneBesideTheLibrary) {
    RegistrySandbox registry;
    struct Case {
        const char* what;
        bool shipped;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"the shipped sample", true, {}},
        {"a RIFF file of another form", false, {"Can't support the file format!"}},
    };
    const fs::path folder = fs::temp_directory_path() / ("voicemod-sample-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(BinFolder() / "libvoicemod.so", folder / "libvoicemod.so");
        if (c.shipped) {
            fs::copy_file(BinFolder() / "Audio.gsm", folder / "Audio.gsm");
        } else {
            const BYTE wave[] = {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0};
            HANDLE file = CreateFileA((folder / "Audio.gsm").string().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      0, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            DWORD written = 0;
            WriteFile(file, wave, sizeof wave, &written, nullptr);
            CloseHandle(file);
        }
        {
            Voicemod v((folder / "libvoicemod.so").string());
            ASSERT_TRUE(v.Loaded());
            pd::user::takeMessageBoxRecords();
            WizardUser user;
            // To the speaker page, play the sample a while, then close.
            user.commands = {kWizardNextButton, kWizardNextButton, kWizardPlayButton, 0, 0, 0};
            user.closeAtEnd = true;
            EXPECT_EQ(RunWizardAs(v, user), 0);
            EXPECT_EQ(user.done, user.commands.size());
            std::vector<std::string> messages;
            for (const pd::user::MessageBoxRecord& r : pd::user::takeMessageBoxRecords())
                messages.push_back(r.text);
            EXPECT_EQ(messages, c.messages);
        }
    }
    fs::remove_all(folder);
}

// After the conference ended, closing the volume window while a dialog it owns holds it
// disabled ends that dialog (as Cancel) and lets the close go on; while the audio runs a close
// only hides the window. With the client deleted and the library unloaded, the host's own
// procedure still gets the messages (the library stays loaded while the host's chain holds it).
// Last in the program: the library stays loaded for good afterwards.
TEST(VoicemodVolumeWindow, ClosingTheVolumeWindowAfterTheConferenceEndsTheDialogsItHolds) {
    RegistrySandbox registry;
    ASSERT_NE(HostResources(), nullptr);
    auto library = std::make_unique<Voicemod>((BinFolder() / "libvoicemod.so").string());
    Voicemod& v = *library;
    ASSERT_TRUE(v.Loaded());
    ASSERT_NE(v.MMNewAudioInstance(nullptr), nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &KeptVolumeWindowProc;
    windowClass.lpszClassName = "VoicemodKeptVolumeWindow";
    RegisterClassA(&windowClass);
    HWND host = CreateWindowExA(0, "VoicemodKeptVolumeWindow", "volume", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                300, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    g_volumeWindowCloses = 0;
    MMHostUserInfo user{"Ada", 5, 0, 0, nullptr, nullptr};
    ASSERT_EQ(v.MmInitAudio(host, nullptr, kTicket, sizeof kTicket, &user, 0, nullptr, 0, 1, 2, 3), 0);
    ASSERT_NE(FindWindowExA(host, nullptr, "OrvAudioClientCtrlWnd", nullptr), nullptr);
    SendMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindowVisible(host));
    EXPECT_EQ(g_volumeWindowCloses, 0);
    ShowWindow(host, SW_SHOW);
    g_hostLaterProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(host, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HostLaterProc)));
    EXPECT_EQ(v.MmDestroyPanelWhenEndConf(), 0);
    EXPECT_EQ(FindWindowExA(host, nullptr, "OrvAudioClientCtrlWnd", nullptr), nullptr);
    EXPECT_EQ(GetWindowLongPtrA(host, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&HostLaterProc));

    // The user closes the volume window while the host's dialog holds it disabled.
    g_hostDialogUp = [](HWND dialog) { PostMessageA(GetWindow(dialog, GW_OWNER), WM_SYSCOMMAND, SC_CLOSE, 0); };
    const auto start = std::chrono::steady_clock::now();
    const INT_PTR result = DialogBoxParamA(HostResources(), MAKEINTRESOURCEA(50), host, &HostDialogProc, 0);
    g_hostDialogUp = nullptr;
    // Ended by the close, not by the dialog's own ceiling.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(g_volumeWindowCloses, 1);
    EXPECT_FALSE(IsWindowVisible(host));
    EXPECT_TRUE(IsWindowEnabled(host));

    // The client is deleted and the library let go; the host's chain still leads through it.
    v.MMDeleteAudioInstance(0);
    library.reset();
    ShowWindow(host, SW_SHOW);
    SendMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(g_volumeWindowCloses, 2);
    EXPECT_FALSE(IsWindowVisible(host));
    SetWindowTextA(host, "still the host's");
    char title[32] = {};
    GetWindowTextA(host, title, sizeof title);
    EXPECT_STREQ(title, "still the host's");
    DestroyWindow(host);
}

}  // namespace
