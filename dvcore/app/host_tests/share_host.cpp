// A meeting client in miniature: loads the viewer library, creates viewers in windows of
// its own, enrols them in a conference and runs its message loop, reporting on standard
// output what the host sees: the session call-outs, escape 101 (session ready) and the
// sharing messages the viewer logged as received. It can also stand in for the meeting's
// host participant, which registers itself with the engine as kind 1.
//
//   share_host viewer <log> <conference> <presenter 0|1> <seconds>
//   share_host meeting <conference> <seconds>
//   share_host together <log> <seconds>     (meeting, viewers 8/presenter, 8, 9 in one process)
#include <dlfcn.h>

#include <windows.h>

#include <arm_node_controller.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pd_mod.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kParentClass[] = "ShareHostParent";
constexpr int kEnrollKey = 7;
constexpr int kConferenceKey = 9;
constexpr char kReceivedTrace[] = "Sharing message 12 from node";
constexpr char kPageTrace[] = "Sharing message 3 from node";
// The application event of the page a document shows; the presenter turns to this page.
constexpr int kPageShownEvent = 10001;
constexpr int kTurnToPage = 2;
constexpr int kTurnEveryMs = 500;

int Elapsed(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Session-state call-outs the host got, in order.
std::vector<int> g_states;
Clock::time_point g_start;
int HostCallback(int type, int command, DWORD_PTR value1, DWORD_PTR) {
    if (type == 0 && command == 202) {
        g_states.push_back(static_cast<int>(value1));
        std::printf("callout 0 202 %d at %d\n", static_cast<int>(value1), Elapsed(g_start));
        std::fflush(stdout);
    }
    return 0;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
unsigned short* Text(std::u16string& text) { return reinterpret_cast<unsigned short*>(text.data()); }

void PumpWindows() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

HWND MakeParent() {
    WNDCLASSA cls{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), kParentClass, &cls)) {
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.lpszClassName = kParentClass;
        RegisterClassA(&cls);
    }
    return CreateWindowExA(0, kParentClass, "meeting", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The viewer writes its traces where the registry says.
void SetLogFile(const char* path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\PD", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(key, "Log File", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                       static_cast<DWORD>(std::strlen(path) + 1));
        RegCloseKey(key);
    }
}

int CountInFile(const char* path, const char* text) {
    std::ifstream in(path);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.find(text) != std::string::npos;
    }
    return count;
}

// One viewer as the meeting client holds it.
struct Viewer {
    Viewer(const char* name, int conference, bool presenter)
        : name(name), conference(conference), presenter(presenter) {
        parent = MakeParent();
        mod = std::make_unique<CPDMod>();
        mod->NewInstance(parent);
        if (presenter) {
            mod->GetApp().SetPresenter(1);
        }
    }
    ~Viewer() {
        mod->DestroyWindow();
        mod.reset();
        DestroyWindow(parent);
    }
    void Enroll() {
        std::u16string key = Wide(std::to_string(kEnrollKey));
        std::u16string enrollId = Wide(std::to_string(1000 + conference));
        std::u16string empty;
        mod->SessionEnroll3(Text(key), conference, kConferenceKey, Text(enrollId), Text(empty), Text(empty));
    }
    // Escape 101: 1 once the session is ready.
    void Poll() {
        long ready = 0;
        mod->PDEscapeParameter(101, 0, 0, nullptr, 0, &ready);
        if (ready && readyAt < 0) {
            readyAt = Elapsed(g_start);
            std::printf("%s ready at %d\n", name, readyAt);
            std::fflush(stdout);
        }
        // Once ready the presenter turns the page now and then, so that late joiners see it too.
        if (presenter && readyAt >= 0 && Elapsed(g_start) >= nextTurn) {
            nextTurn = Elapsed(g_start) + kTurnEveryMs;
            mod->GetApp().RouteEvent(kPageShownEvent, kTurnToPage);
        }
    }

    const char* name;
    int conference;
    bool presenter;
    int nextTurn = 0;
    HWND parent = nullptr;
    std::unique_ptr<CPDMod> mod;
    int readyAt = -1;
};

// The meeting's host participant: enrols through the engine itself and registers a
// participant record of kind 1, written here byte by byte.
class MeetingHost : public IArmEnrollSink, public IArmConferenceSink, public IArmAttachSink {
public:
    explicit MeetingHost(int conference) : m_conference(static_cast<uint16_t>(conference)) {}
    ~MeetingHost() {
        if (m_controller) {
            if (m_handle) {
                m_controller->DetachSession(m_handle);
            }
            m_controller->LeaveConference("", m_conference, this);
            m_controller->Unenroll(this, 1);
            m_controller->Release();
        }
    }

    bool Start() {
        // The engine beside the viewer, as the viewer finds it.
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void*>(&CPDMod::SetGlobalCallback), &info) || !info.dli_fname) {
            return false;
        }
        std::string folder = info.dli_fname;
        folder = folder.substr(0, folder.find_last_of('/') + 1);
        HMODULE engine = LoadLibraryA((folder + "MBCARMCL.DLL").c_str());
        if (!engine) {
            return false;
        }
        auto factory = reinterpret_cast<PFN_MBGetArmNodeController>(reinterpret_cast<void (*)()>(GetProcAddress(engine, "MBGetArmNodeController")));
        m_pump = reinterpret_cast<PFN_MBArmPump>(reinterpret_cast<void (*)()>(GetProcAddress(engine, "MBArmPump")));
        if (!factory || !m_pump || factory(0, &m_controller) != 0 || !m_controller) {
            return false;
        }
        return m_controller->Enroll(this, 0, 0, 0, 0) == 0;
    }
    void Pump() {
        if (m_controller) {
            m_pump(m_controller, 0);
        }
    }
    bool Registered() const { return m_registered; }

    int OnEnrollConfirm(uint16_t status, uint32_t) override {
        return status == 0 ? m_controller->JoinConference("", m_conference, this, 3) : 0;
    }
    int OnTraffic(uint16_t, uint32_t) override { return 0; }
    int OnJoinConfirm(uint16_t, const char*, uint16_t status, uint32_t) override {
        return status == 0 ? m_controller->AttachSession(this, "", m_conference, &m_handle) : 0;
    }
    int OnAttachConfirm(uint32_t handle, uint16_t status, uint32_t node) override {
        if (status != 0) {
            return 0;
        }
        m_handle = handle;
        // Size 46, version 256, kind 1, user id, node, then the machine's values.
        std::vector<unsigned char> record;
        auto put = [&record](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) {
                record.push_back(static_cast<unsigned char>(value >> (8 * i)));
            }
        };
        put(46, 4);
        put(256, 2);
        for (uint32_t value : {1u, 1u, node, 2u, 0x00060001u, 800u, 600u, 800u, 600u, 16u}) {
            put(value, 4);
        }
        ArmPropertyRecord property{1, "c_session_id", 1, 0};
        m_controller->RegisterProperty(m_handle, 6, kConferenceKey, 0, 1, &property, record.data(),
                                       static_cast<uint32_t>(record.size()), 0);
        return 0;
    }
    int OnRegisterConfirm(uint32_t, uint16_t status, uint16_t, const void*) override {
        m_registered = status == 0;
        return 0;
    }
    int OnSessionData(uint32_t, uint32_t, uint32_t, uint32_t, const void*, uint32_t) override { return 0; }
    int OnSessionClosed(uint32_t, uint32_t) override { return 0; }

private:
    uint16_t m_conference;
    IArmNodeController* m_controller = nullptr;
    PFN_MBArmPump m_pump = nullptr;
    uint32_t m_handle = 0;
    bool m_registered = false;
};

void RunFor(int seconds, MeetingHost* meeting, const std::vector<Viewer*>& viewers) {
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        PumpWindows();
        if (meeting) {
            meeting->Pump();
        }
        for (Viewer* viewer : viewers) {
            viewer->Poll();
        }
        Sleep(5);
    }
}

bool StartMeeting(MeetingHost& meeting) {
    if (!meeting.Start()) {
        return false;
    }
    for (int i = 0; i < 400 && !meeting.Registered(); ++i) {
        meeting.Pump();
        Sleep(5);
    }
    return meeting.Registered();
}

int Usage() {
    std::fprintf(stderr, "usage: share_host viewer <log> <conference> <presenter> <seconds> | meeting <conference> "
                         "<seconds> | together <log> <seconds>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The viewer is the library the host loads by name.
    void* library = dlopen("libdvcore.so", RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "libdvcore.so: %s\n", dlerror());
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string mode = argc > 1 ? argv[1] : "";
    g_start = Clock::now();
    if (mode == "meeting" && argc == 4) {
        MeetingHost meeting(std::atoi(argv[2]));
        if (!StartMeeting(meeting)) {
            std::printf("meeting failed\n");
            return 1;
        }
        std::printf("meeting registered\n");
        RunFor(std::atoi(argv[3]), &meeting, {});
        return 0;
    }
    if (mode == "viewer" && argc == 6) {
        SetLogFile(argv[2]);
        CPDMod::SetGlobalCallback(&HostCallback);
        int result = 0;
        {
            Viewer viewer("viewer", std::atoi(argv[3]), std::atoi(argv[4]) != 0);
            g_start = Clock::now();
            viewer.Enroll();
            RunFor(std::atoi(argv[5]), nullptr, {&viewer});
            result = viewer.readyAt < 0 ? 3 : 0;
        }
        std::printf("received %d\n", CountInFile(argv[2], kReceivedTrace));
        std::printf("pages %d\n", CountInFile(argv[2], kPageTrace));
        CPDMod::SetGlobalCallback(nullptr);
        return result;
    }
    if (mode == "together" && argc == 4) {
        SetLogFile(argv[2]);
        CPDMod::SetGlobalCallback(&HostCallback);
        MeetingHost meeting(8);
        if (!StartMeeting(meeting)) {
            std::printf("meeting failed\n");
            return 1;
        }
        {
            Viewer presenter("presenter", 8, true);
            Viewer attendee("attendee", 8, false);
            Viewer other("other", 9, false);
            g_start = Clock::now();
            presenter.Enroll();
            attendee.Enroll();
            other.Enroll();
            RunFor(std::atoi(argv[3]), &meeting, {&presenter, &attendee, &other});
        }
        std::printf("received %d\n", CountInFile(argv[2], kReceivedTrace));
        std::printf("pages %d\n", CountInFile(argv[2], kPageTrace));
        CPDMod::SetGlobalCallback(nullptr);
        return 0;
    }
    return Usage();
}
