// Plays a recording as the recording player framework does: loads the player engine and the
// chat, question-and-answer and poll replay plug-ins by name, joins the recording, loads the
// plug-ins' sessions, plays to the end and asks each plug-in for its transcript, which it
// prints (and writes to files when given a folder). As the framework does, it passes the
// engine's play time on to each plug-in, and its own play commands: play, stop, and the close
// of the recording.
//   replay_host [recording.rvr] [output folder]
// Settings: PD_REPLAY_ENGINE (the engine library's path), PD_REPLAY_TRACE (tell each data
// indication, play time and play command a plug-in gets on stderr).
// Exit status 1, with the reason on stderr, when the output folder cannot take the transcripts,
// the recording cannot be played, the engine reports data it could not read or fails, play is
// cut off at the host's limit, or a plug-in gives no transcript.
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rvp_interfaces.h"
#include "sample_recording.h"

// The plug-ins' instance, known to the host by address only.
class CRVPPlayerMgr;

namespace {

using EngineNew = CRVPPSECtrl* (*)(DWORD, DWORD);
using EngineDelete = void (*)(CRVPPSECtrl*);
using EngineSetInterface = int (*)(CRVPPSECtrl*, IRVPPSESink*, IRVPPSEInterface**, IRVPCCSink**);

using PluginNew = CRVPPlayerMgr* (*)(HWND, DWORD);
using PluginDelete = void (*)(CRVPPlayerMgr*);
using PluginInit = int (*)(DWORD, CRVPPlayerMgr*, IRVPCCSink*, IRVPCCHost*, IRVPCCDataSink**, IRVPCCPlayCtrl**);

template <typename Proc>
Proc HostProc(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

// The framework's side of one plug-in: it receives the transcript.
class PluginHost : public IRVPCCHost {
public:
    int OnDataRequest(DWORD, const RVPDataRequest*) override { return 1; }
    int OnExport(DWORD kind, DWORD length, const BYTE* data) override {
        if (kind == 13 && data)
            transcript.assign(reinterpret_cast<const char*>(data), length);
        return 1;
    }
    std::string transcript;
};

// The plug-ins' play command types for the framework's commands.
constexpr DWORD kPlugInPlay = 1;
constexpr DWORD kPlugInStop = 4;
constexpr DWORD kPlugInClose = 6;

// Passes the engine's and the host's calls on to a plug-in, telling each data indication, play
// time and play command on stderr when PD_REPLAY_TRACE is set.
class TracingSink : public IRVPCCDataSink {
public:
    TracingSink(const char* name, IRVPCCDataSink* next) : m_name(name), m_next(next) {}
    int OnRequestData(DWORD id, DWORD type, DWORD start, DWORD end, DWORD download) override {
        return m_next->OnRequestData(id, type, start, end, download);
    }
    int OnDataIndication(DWORD session, DWORD command, DWORD kind, DWORD length, const BYTE* data) override {
        std::fprintf(stderr, "%s: session %u command %u kind %u length %u:", m_name, session, command, kind, length);
        for (DWORD i = 0; data && i < length && i < 40; ++i)
            std::fprintf(stderr, " %02x", data[i]);
        std::fprintf(stderr, "\n");
        return m_next->OnDataIndication(session, command, kind, length, data);
    }
    void SetCurPlayTime(DWORD time) override {
        std::fprintf(stderr, "%s: play time %u\n", m_name, time);
        m_next->SetCurPlayTime(time);
    }
    void ParseMesage() override { m_next->ParseMesage(); }
    void ClearAll() override { m_next->ClearAll(); }
    int RequestData() override { return m_next->RequestData(); }

private:
    const char* m_name;
    IRVPCCDataSink* m_next;
};

struct Plugin {
    Plugin(const char* moduleName, const char* shortName, DWORD type)
        : module(moduleName), name(shortName), sessionType(type) {}
    // The sink the engine and the host call: the plug-in's, or the tracing one before it.
    IRVPCCDataSink* Sink() const { return tracing ? tracing.get() : dataSink; }
    void PlayCommand(DWORD type, DWORD time) const {
        if (tracing)
            std::fprintf(stderr, "%s: play command %u at %u\n", name, type, time);
        playCtrl->HandlePlayCmd(type, time);
    }

    const char* module;
    const char* name;
    DWORD sessionType;
    HMODULE handle = nullptr;
    HWND pane = nullptr;
    CRVPPlayerMgr* instance = nullptr;
    IRVPCCDataSink* dataSink = nullptr;
    IRVPCCPlayCtrl* playCtrl = nullptr;
    PluginHost host;
    std::unique_ptr<TracingSink> tracing;
};

class EngineHost : public IRVPPSESink {
public:
    explicit EngineHost(std::vector<Plugin*>& plugins) : m_plugins(plugins) {}
    void OnEvent(DWORD code, DWORD) override {
        if (code == RVP_EVENT_READY)
            ready = true;
    }
    void OnPlayTime(DWORD time) override {
        playTime = time;
        for (Plugin* p : m_plugins)
            p->Sink()->SetCurPlayTime(time);
    }
    void OnStatus(DWORD code) override {
        if (code == RVP_STATUS_JOINED)
            joined = true;
        if (code == RVP_STATUS_FAILED)
            failed = true;
    }
    int OnInfo(DWORD, DWORD, DWORD, const BYTE*) override { return 0; }
    void OnHttpProxyNotify(DWORD, DWORD) override {}
    void OnProviderStatus(DWORD code) override { providerStatuses.push_back(code); }

    bool joined = false;
    bool ready = false;
    bool failed = false;
    DWORD playTime = 0;
    std::vector<DWORD> providerStatuses;

private:
    // The plug-ins that are bound to the engine.
    std::vector<Plugin*>& m_plugins;
};

// What the engine's provider statuses tell of the recording's data; null for a status that
// says nothing is wrong with it.
const char* DamageOf(DWORD status) {
    switch (status) {
    case 28:  // provider code 3058: a record the reader could not parse
        return "a record of the recording could not be parsed";
    case 106:  // provider code 4006: the conference record could not be made
        return "the conference record could not be made";
    case 4: case 6: case 7: case 156: case 158:
        return "the recording could not be played on";
    default:
        return nullptr;
    }
}

// Tells on stderr what the engine reported of the recording's data; false when nothing.
bool ReportDamage(const EngineHost& sink) {
    bool damaged = false;
    for (DWORD status : sink.providerStatuses) {
        if (const char* damage = DamageOf(status)) {
            std::fprintf(stderr, "replay_host: %s (provider status %u)\n", damage, status);
            damaged = true;
        }
    }
    return damaged;
}

// Null when the folder can take the transcripts, else why not.
const char* FolderProblem(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        return errno == ENOENT ? "no such folder" : std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return "not a folder";
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        return std::strerror(errno);
    }
    return nullptr;
}

// The text written whole to the file; false with the reason on stderr.
bool WriteTranscript(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "replay_host: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const int error = errno;
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "replay_host: cannot write %s: %s\n", path.c_str(),
                     std::strerror(written ? errno : error));
        std::remove(path.c_str());
        return false;
    }
    return true;
}

// Runs the thread's messages (the engine's and the plug-ins' timers) until `done` or the
// time is up; false when the time ran out.
// The longest play the host waits for.
constexpr int kPlayLimitMs = 30000;

template <typename Done>
bool HostRun(DWORD limitMs, Done done) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > limitMs)
            return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string recording = argc > 1 ? argv[1] : "samples/replay.rvr";
    const std::string outputs = argc > 2 ? argv[2] : "";
    // Before the play, which takes a while: a folder that cannot take the transcripts.
    if (const char* problem = outputs.empty() ? nullptr : FolderProblem(outputs)) {
        std::fprintf(stderr, "replay_host: cannot write the transcripts to %s: %s\n", outputs.c_str(), problem);
        return 1;
    }
    // The framework's own module: the plug-ins find the player's resources beside it.
    HMODULE framework = LoadLibraryA("rvppfw.dll");
    // A tree with tests keeps the engine's test fakes beside it: there the engine is loaded
    // from the folder of the recording modules' stand-ins (PD_REPLAY_ENGINE).
    const char* enginePath = std::getenv("PD_REPLAY_ENGINE");
    HMODULE engineModule = LoadLibraryA(enginePath && *enginePath ? enginePath : "libplaycore.so");
    auto engineNew = HostProc<EngineNew>(engineModule, "RVPNewInstance");
    auto engineDelete = HostProc<EngineDelete>(engineModule, "RVPDeleteInstance");
    auto engineSet = HostProc<EngineSetInterface>(engineModule, "RVPSetPSEInterface");
    if (!framework || !engineNew || !engineDelete || !engineSet) {
        std::fprintf(stderr, "replay_host: the player framework module or the engine cannot be loaded\n");
        return 1;
    }
    std::vector<Plugin*> bound;
    EngineHost sink(bound);
    CRVPPSECtrl* engine = engineNew(0, 1);
    IRVPPSEInterface* player = nullptr;
    IRVPCCSink* ccSink = nullptr;
    if (!engine || engineSet(engine, &sink, &player, &ccSink) != 0 || !player) {
        std::fprintf(stderr, "replay_host: the engine cannot be created\n");
        return 1;
    }

    WNDCLASSA pane{};
    pane.lpfnWndProc = DefWindowProcA;
    pane.lpszClassName = "ReplayHostPane";
    RegisterClassA(&pane);
    Plugin plugins[] = {{"msgreplay.dll", "chat", kSampleChatSession},
                        {"askreplay.dll", "qa", kSampleQaSession},
                        {"votereplay.dll", "polling", kSamplePollSession}};
    std::vector<RVPSessionPair> pairs;
    for (Plugin& p : plugins) {
        p.handle = LoadLibraryA(p.module);
        auto create = HostProc<PluginNew>(p.handle, "RVPNewInstance");
        auto init = HostProc<PluginInit>(p.handle, "RVPInitCCInterface");
        p.pane = CreateWindowExA(0, "ReplayHostPane", p.name, WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        p.instance = create ? create(p.pane, 0) : nullptr;
        if (!p.instance || !init) {
            std::fprintf(stderr, "replay_host: the plug-in %s cannot be loaded\n", p.module);
            return 1;
        }
        init(p.sessionType, p.instance, ccSink, &p.host, &p.dataSink, &p.playCtrl);
        if (!p.dataSink || !p.playCtrl) {
            std::fprintf(stderr, "replay_host: the plug-in %s gave no interfaces\n", p.module);
            return 1;
        }
        if (std::getenv("PD_REPLAY_TRACE"))
            p.tracing = std::make_unique<TracingSink>(p.name, p.dataSink);
        pairs.push_back({p.sessionType, p.Sink()});
        bound.push_back(&p);
    }

    RVPOpenParams params{};
    params.serverAddress = recording.c_str();
    int result = 1;
    if (player->Open(&params, 0) != 0) {
        std::fprintf(stderr, "replay_host: the recording %s cannot be opened\n", recording.c_str());
    } else if (!HostRun(10000, [&] { return sink.joined || sink.failed; }) || sink.failed) {
        std::fprintf(stderr, "replay_host: the recording was not joined\n");
        ReportDamage(sink);
    } else {
        player->LoadSession(static_cast<DWORD>(pairs.size()), pairs.data());
        if (!HostRun(10000, [&] { return sink.ready || sink.failed; }) || sink.failed) {
            std::fprintf(stderr, "replay_host: the recording did not become ready\n");
            ReportDamage(sink);
        } else {
            // Play until the play time stands still, as it does at the end.
            player->PlayCmd(RVP_CMD_PLAY, sink.playTime);
            for (Plugin* p : bound)
                p->PlayCommand(kPlugInPlay, sink.playTime);
            DWORD last = sink.playTime, still = GetTickCount();
            const bool ended = HostRun(kPlayLimitMs, [&] {
                if (sink.playTime != last) {
                    last = sink.playTime;
                    still = GetTickCount();
                }
                return sink.failed || GetTickCount() - still > 1500;
            });
            player->PlayCmd(RVP_CMD_STOP, 0);
            for (Plugin* p : bound)
                p->PlayCommand(kPlugInStop, 0);
            HostRun(600, [] { return false; });  // the plug-ins' last ticks
            result = 0;
            if (!ended) {
                std::fprintf(stderr, "replay_host: play was cut off after %d s, at play time %u ms\n",
                             kPlayLimitMs / 1000, sink.playTime);
                result = 1;
            }
            if (sink.failed) {
                std::fprintf(stderr, "replay_host: the engine failed at play time %u ms\n", sink.playTime);
                result = 1;
            }
            result = ReportDamage(sink) ? 1 : result;
            for (Plugin& p : plugins) {
                p.playCtrl->HandleEditCmd(15, 0, 0, 0);
                std::printf("== %s ==\n%s", p.name, p.host.transcript.c_str());
                if (p.host.transcript.empty()) {
                    std::fprintf(stderr, "replay_host: the plug-in %s gave no transcript\n", p.module);
                    result = 1;
                }
            }
            // Transcripts of a play that went wrong are not written as if they were the recording's,
            // and a set that could not be written whole is taken back.
            std::vector<std::string> written;
            for (Plugin& p : plugins) {
                const std::string path = outputs + "/" + p.name + ".xml";
                if (result != 0 || outputs.empty()) {
                    break;
                }
                if (WriteTranscript(path, p.host.transcript)) {
                    written.push_back(path);
                } else {
                    result = 1;
                }
            }
            for (const std::string& path : written) {
                if (result != 0) {
                    std::remove(path.c_str());
                }
            }
        }
    }
    player->Close(0);
    for (Plugin* p : bound)
        p->PlayCommand(kPlugInClose, 0);
    for (Plugin& p : plugins) {
        if (auto destroy = HostProc<PluginDelete>(p.handle, "RVPDeleteInstance"))
            destroy(p.instance);
        if (p.pane)
            DestroyWindow(p.pane);
    }
    engineDelete(engine);
    for (Plugin& p : plugins)
        FreeLibrary(p.handle);
    FreeLibrary(engineModule);
    FreeLibrary(framework);
    return result;
}
