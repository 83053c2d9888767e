// The test host: a window of its own with the module inside it, a log of the viewer's
// traces, and the seams a host test replaces (the quit pause, file opening).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "../document/document.h"
#include "../document/document_open.h"
#include "../model/log.h"
#include "../model/module_globals.h"
#include "doc_view.h"
#include "dv_app.h"
#include "dv_dialog.h"
#include "headless_driver.h"
#include "importer_header.h"
#include "../model/privileges.h"
#include "pd_mod.h"

// The named objects of the host test program and of the processes it starts are their own, as
// in a session of their own: two runs at once never share the site list of the component
// registry, its mutex or a component's installation mutex.
inline const bool kPDHostTestsOwnObjectNames = [] {
    if (!std::getenv("PD_OBJECT_NAMESPACE")) {
        setenv("PD_OBJECT_NAMESPACE", ("dvcore-host-tests-" + std::to_string(getpid())).c_str(), 1);
    }
    return true;
}();

// Whether the module is the viewer's resource module, the one beside the library.
inline bool IsViewerResourceModule(HINSTANCE module) {
    char path[MAX_PATH] = {};
    const DWORD length = module ? GetModuleFileNameA(module, path, MAX_PATH) : 0;
    const std::string file(path, length < MAX_PATH ? length : 0);
    const std::string name = file.substr(file.find_last_of("\\/") + 1);
    return name == "mbres.so" || name == "mbres.dll";
}

// The host's call-outs as the tests read them, as numbers; handed to the viewer as a host
// hands its callback in, through CPDMod::SetGlobalCallback. Null switches them off.
using PDTestCallOut = int (*)(int type, int command, DWORD_PTR value1, DWORD_PTR value2);
inline PDTestCallOut& PDTestCallOutSlot() {
    static PDTestCallOut callOut = nullptr;
    return callOut;
}
inline long PDTestCallOutEntry(PDCallbackType type, PDCallbackCommand command, void* value1, void* value2) {
    PDTestCallOut callOut = PDTestCallOutSlot();
    return callOut ? callOut(type, command, reinterpret_cast<DWORD_PTR>(value1), reinterpret_cast<DWORD_PTR>(value2))
                   : 0;
}
inline void SetHostCallOut(PDTestCallOut callOut) {
    PDTestCallOutSlot() = callOut;
    CPDMod::SetGlobalCallback(callOut ? &PDTestCallOutEntry : nullptr);
}

// A temporary folder of one test's own for the viewer (its thumbnail files are named by
// document and page, so viewers elsewhere must not share them); the one before comes back,
// and the folder goes, when it ends.
class HostTempFolder {
public:
    explicit HostTempFolder(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
        if (mkdtemp(pattern.data())) {
            m_folder = pattern;
        }
        if (const char* previous = std::getenv("TMPDIR")) {
            m_previous = previous;
        }
        if (!m_folder.empty()) {
            setenv("TMPDIR", m_folder.c_str(), 1);
        }
    }
    ~HostTempFolder() {
        if (m_previous) {
            setenv("TMPDIR", m_previous->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    HostTempFolder(const HostTempFolder&) = delete;
    HostTempFolder& operator=(const HostTempFolder&) = delete;
    bool Made() const { return !m_folder.empty(); }

private:
    std::string m_folder;
    std::optional<std::string> m_previous;
};

// Runs the thread's messages for the given time, as the host's message loop does.
inline void HostPumpFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
}

// Gives the dialogs back the resource module the library's load gave them, loaded again as
// that load did: for tests that swap or free it, so that later tests read their texts,
// dialogs and pictures from it.
inline void HostResourcesBack() { PDSkin::ResourceModule() = CPDMod::LoadResourceDll(PDGetModuleInstance()); }

// A loopback address that takes connections and never answers, as a module source that hangs:
// its listening socket (the caller closes it), -1 when none could be made; `url` its address.
inline int HostSilentSource(std::string* url) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 4) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (listener >= 0) close(listener);
        return -1;
    }
    *url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    return listener;
}

// Runs the thread's waiting messages until a quit among them: true, with the quit's code,
// when one was there for the host's loop.
inline bool HostTakesQuit(WPARAM* code) {
    MSG msg{};
    for (int left = 1000; left > 0 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); --left) {
        if (msg.message == WM_QUIT) {
            *code = msg.wParam;
            return true;
        }
        DispatchMessageA(&msg);
    }
    return false;
}

inline constexpr char kParentClass[] = "ViewerHostTestParent";

inline HWND MakeParent() {
    WNDCLASSA cls{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), kParentClass, &cls)) {
        cls.lpfnWndProc = DefWindowProcA;
        cls.hInstance = GetModuleHandleA(nullptr);
        cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        cls.lpszClassName = kParentClass;
        RegisterClassA(&cls);
    }
    return CreateWindowExA(0, kParentClass, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The clipboard emptied and, unless the format is 0, holding a small block of that format.
inline void HostClipboardHolds(UINT format) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (format != 0) {
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 64);
        ASSERT_NE(memory, nullptr);
        SetClipboardData(format, memory);
    }
    CloseClipboard();
}

// The record an importing instance sends for its saved working page of the source at
// path; empty when it cannot be made.
inline std::vector<BYTE> HostImporterRecordOf(CPDDocument& document, const std::string& path) {
    PDImporterHeader record;
    record.path = path;
    record.header.resize(kPDImporterBlobLimit);
    unsigned length = static_cast<unsigned>(record.header.size());
    char pageData[MAX_PATH] = {};
    char index[MAX_PATH] = {};
    if (!SaveToDataFiles(document, record.header.data(), &length, pageData, index)) {
        return {};
    }
    record.header.resize(length);
    record.pageDataPath = pageData;
    record.indexPath = index;
    std::vector<BYTE> bytes;
    return PDBuildImporterHeader(record, &bytes) ? bytes : std::vector<BYTE>();
}

// A host window, the module inside it, and a log of the viewer's traces.
class ViewerHost : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/pd_viewer_host_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("PD_REGISTRY_DIR", m_folder.c_str(), 1);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\PD", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        std::string log = m_folder + "/viewer.log";
        RegSetValueExA(key, "Log File", 0, REG_SZ, reinterpret_cast<const BYTE*>(log.c_str()),
                       static_cast<DWORD>(log.size() + 1));
        RegCloseKey(key);
        PDResetLogSetting();
        CDocView::SetSleepFunction([](DWORD ms) { s_slept += ms; });
        s_slept = 0;
        m_parent = MakeParent();
        ASSERT_NE(m_parent, nullptr);
        // A rich-media object shown offline has its component installed beside the viewer:
        // the folders a case makes there go with it.
        for (const char* type : {"OrvaneAud", "OrvaneVdo", "OrvaneFlh", "OrvaneRcd", "OrvaneWeb"}) {
            const std::string component = CDvApp::GetModuleFolder() + type;
            if (!std::filesystem::exists(component)) {
                m_componentFolders.push_back(component);
            }
        }
        m_mod = std::make_unique<CPDMod>();
    }
    void TearDown() override {
        m_mod.reset();
        for (const std::string& component : m_componentFolders) {
            std::error_code ignored;
            std::filesystem::remove_all(component, ignored);
        }
        if (IsWindow(m_parent)) {
            DestroyWindow(m_parent);
        }
        CDocView::SetSleepFunction(nullptr);
        CDocView::SetOpenFunction(nullptr);
        CDocView::SetTickFunction(nullptr);
        SetHostCallOut(nullptr);
        CPDMod::IsRemotePrinting(false);
        PDSetPrivilege(0, 0xFFFFFFFF, 0);
        PDSetPrivilege(1, 0xFFFFFFFF, 0);
        pd::user::scriptMessageBoxAnswers({});
        pd::user::takeMessageBoxRecords();
        PDResetLogSetting();
        unsetenv("PD_REGISTRY_DIR");
        std::filesystem::remove_all(m_folder);
    }

    int Count(const std::string& text) {
        std::ifstream in(m_folder + "/viewer.log");
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            n += line.size() >= text.size() && line.compare(line.size() - text.size(), text.size(), text) == 0;
        }
        return n;
    }

    static inline DWORD s_slept = 0;
    std::string m_folder;
    std::vector<std::string> m_componentFolders;
    HWND m_parent = nullptr;
    std::unique_ptr<CPDMod> m_mod;
};

// The host with the module's instance opened in its window and the viewer that instance made.
class ViewerAppHost : public ViewerHost {
protected:
    void SetUp() override {
        ViewerHost::SetUp();
        BeforeInstance();
        ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
        m_app = PDGetDvApp();
        ASSERT_NE(m_app, nullptr);
    }
    // What the fixture sets up before the instance is made.
    virtual void BeforeInstance() {}

    // Hands the record to this viewer's window as an importing instance does.
    void HandOverImporterRecord(std::vector<BYTE>& bytes) {
        COPYDATASTRUCT copy{};
        copy.dwData = kPDImporterCopyDataWord;
        copy.cbData = static_cast<DWORD>(bytes.size());
        copy.lpData = bytes.data();
        SendMessageA(m_app->m_hostWindow, WM_COPYDATA, reinterpret_cast<WPARAM>(GetDesktopWindow()),
                     reinterpret_cast<LPARAM>(&copy));
    }

    CDvApp* m_app = nullptr;
};
