// The web page component as the viewer uses it: the module loaded by name, components made
// through its exports and driven through the contract's interfaces, with a site and a
// meeting frame of the test's own. The browser runs on an X server the test starts.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <win32/common_dialogs.h>
#include <win32/system_parameters.h>

#include "com_test_server.h"
#include "headless_driver.h"
#include "mborvui6.h"
#include "kvf_component.h"
#include "../../dvcore/model/tests/kvf_test_host.h"
#include "png_readback.h"
#include "../../platform/netkit/tests/local_server.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// GTK and its libraries keep their process-wide objects to the end.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\nleak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\n"
           "leak:libfontconfig.so\nleak:libX11.so\nleak:libpango\nleak:libcairo.so\nleak:libharfbuzz.so\n"
           "leak:libatk\nleak:libdbus\nleak:libepoxy\nleak:libsoup-3.0.so\nleak:libgdk_pixbuf\n";
}

namespace {

constexpr LONG kDeclined = static_cast<LONG>(0x80000019);
constexpr LONG kInvalid = static_cast<LONG>(0x80000003);
constexpr int kPresenterId = 7;
constexpr int kMyAttendeeId = 9;

fs::path BinFolder() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// ---- The X server, started once for the process when a test needs the browser. ----

class XServer {
public:
    static bool Ensure() {
        static XServer server;
        return server.m_pid > 0;
    }

private:
    XServer() {
        for (int display = 90 + getpid() % 300; display < 990; display += 7) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            const std::string lock = "/tmp/.X" + std::to_string(display) + "-lock";
            if (fs::exists(socket) || fs::exists(lock)) {
                continue;
            }
            const std::string name = ":" + std::to_string(display);
            // The server ends with this process, also when it is killed.
            const pid_t parent = getpid();
            pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                if (getppid() != parent) {
                    _exit(1);
                }
                const int quiet = open("/dev/null", O_WRONLY);
                dup2(quiet, 1);
                dup2(quiet, 2);
                execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
                _exit(127);
            }
            if (pid < 0) {
                return;
            }
            for (int i = 0; i < 200 && !fs::exists(socket); ++i) {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = 0;
                    break;
                }
                std::this_thread::sleep_for(25ms);
            }
            if (pid > 0 && fs::exists(socket)) {
                m_pid = pid;
                setenv("DISPLAY", name.c_str(), 1);
                unsetenv("WAYLAND_DISPLAY");
                return;
            }
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~XServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t m_pid = 0;
};

// ---- A small web server on the loopback interface. ----

// Each connection is served on its own thread with bounded reads: the browser opens
// connections ahead of its requests and may leave one idle until it gives up.
class PageServer {
public:
    PageServer() : m_server([this](LocalServer::Connection& c) { Answer(c); }, {}, true) {}

    std::string Url(const std::string& path, const char* host = "127.0.0.1") const {
        return std::string("http://") + host + ":" + std::to_string(m_server.Port()) + path;
    }
    int Requests(const std::string& path) {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count(m_paths.begin(), m_paths.end(), path));
    }

private:
    void Answer(LocalServer::Connection& connection) {
        const std::string request = connection.ReadUntil("\r\n\r\n");
        if (request.empty()) {
            return;
        }
        const size_t start = request.find(' ');
        const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
        const std::string path = end == std::string::npos ? "" : request.substr(start + 1, end - start - 1);
        {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(path);
        }
        // "/jump" moves on by itself, as a page that the user clicks through does.
        std::string body = "<html><body>page " + path + "</body></html>";
        if (path == "/jump") {
            body = "<html><body><script>location.replace('/landed');</script></body></html>";
        } else if (path == "/alert") {
            body = "<html><body><script>alert('hello');</script></body></html>";
        }
        connection.Write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    std::mutex m_mutex;
    std::vector<std::string> m_paths;
    LocalServer m_server;  // last: its threads stop before the members above go
};

// ---- The module, loaded by name. ----

class Pagehost {
public:
    explicit Pagehost(const fs::path& path) : m_module(LoadLibraryA(path.c_str())) {}
    ~Pagehost() {
        if (m_module) {
            FreeLibrary(m_module);
        }
    }
    Pagehost(const Pagehost&) = delete;
    Pagehost& operator=(const Pagehost&) = delete;

    bool Loaded() const { return m_module != nullptr; }
    template <class F>
    F Find(const char* name) const {
        return m_module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m_module, name))) : nullptr;
    }
    int Version() const { return Find<KVFGetInterfaceVersionProc>("KVFGetInterfaceVersion")(); }
    LONG Create(IKVFSite* site, int mode, const char* source, int reload, IKVFComponent** out) const {
        return Find<KVFCreateInstanceProc>("KVFCreateInstance")(site, "web", mode, source, nullptr, reload, out);
    }
    HRESULT CanUnloadNow() const { return Find<HRESULT (*)()>("DllCanUnloadNow")(); }
    HMODULE Handle() const { return m_module; }

private:
    HMODULE m_module;
};

// The viewer's layout: the component's folder below the one that holds the resource module.
fs::path ComponentWithResources() {
    static const fs::path folder = [] {
        const fs::path root = fs::temp_directory_path() / ("pagehost-layout-" + std::to_string(getpid()));
        fs::create_directories(root / "components");
        // Copies: the module's path is that of its file, not of a link to it.
        fs::copy_file(BinFolder() / "mbres.so", root / "mbres.so", fs::copy_options::overwrite_existing);
        fs::copy_file(BinFolder() / "libpagehost.so", root / "components" / "libpagehost.so",
                      fs::copy_options::overwrite_existing);
        return root;
    }();
    return folder / "components" / "libpagehost.so";
}

// The tests here run without a display; the browser's tests start their own.
// The registry is one of the test's own, shared with the child processes it starts.
struct NoDisplayHere {
    NoDisplayHere() {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (!getenv(kRegistryOwnerVariable)) {
            m_registry = fs::temp_directory_path() / ("pagehost-registry-" + std::to_string(getpid()));
            fs::create_directories(m_registry);
            setenv("PD_REGISTRY_DIR", m_registry.c_str(), 1);
            setenv(kRegistryOwnerVariable, "1", 1);
        }
    }
    ~NoDisplayHere() {
        if (!m_registry.empty()) {
            std::error_code ignored;
            fs::remove_all(m_registry, ignored);
        }
    }
    static constexpr char kRegistryOwnerVariable[] = "PAGEHOST_TEST_REGISTRY_SET";
    fs::path m_registry;
} g_noDisplayHere;

struct LayoutCleanup {
    ~LayoutCleanup() {
        std::error_code ignored;
        fs::remove_all(fs::temp_directory_path() / ("pagehost-layout-" + std::to_string(getpid())), ignored);
    }
} g_layoutCleanup;

// ---- The viewer's side: a site and a meeting frame that record what they are told. ----

class FakeFrame final : public KvfTestFrame {
public:
    struct Sent {
        std::vector<unsigned char> bytes;
        int target;
    };

    LONG SendToAll(const void* data, int length, int) override { return SendToUser(data, length, 0, 0); }
    LONG SendToUser(const void* data, int length, int target, int) override {
        const auto* bytes = static_cast<const unsigned char*>(data);
        sent.push_back(Sent{std::vector<unsigned char>(bytes, bytes + length), target});
        return 0;
    }
    LONG SetProgress(int value, int maximum) override {
        progress.emplace_back(value, maximum);
        return 0;
    }
    int GetRole() override { return role; }
    LONG GetMyUserId(int* out) override {
        *out = myId;
        return 0;
    }
    LONG GetPresenterId(int* out) override {
        *out = kPresenterId;
        return 0;
    }
    int GetUserCount() override { return static_cast<int>(users.size()); }
    LONG GetUserId(int* out, int index) override {
        if (index < 0 || static_cast<size_t>(index) >= users.size()) {
            return 0x80000008;
        }
        *out = users[static_cast<size_t>(index)];
        return 0;
    }
    LONG GetUserInfo(int, void*) override { return 0x80000008; }
    LONG GetKeyState(int, BOOL*, int*) override { return 0x80000016; }
    LONG SetMyState(int code, int value, const void*) override {
        states.emplace_back(code, value);
        return 0;
    }
    LONG GetUserState(int user, int code, int* out) override {
        const auto it = userStates.find({user, code});
        if (it == userStates.end()) {
            return 0x80000008;
        }
        *out = it->second;
        return 0;
    }
    LONG MarkChanged() override {
        ++changes;
        return 0;
    }
    BOOL IsControlAllowed() override { return controlAllowed; }

    int role = 1;
    int myId = kPresenterId;
    bool controlAllowed = true;
    int changes = 0;
    std::vector<int> users;
    std::map<std::pair<int, int>, int> userStates;
    std::vector<std::pair<int, int>> states;
    std::vector<std::pair<int, int>> progress;
    std::vector<Sent> sent;
};

class FakeSite final : public KvfTestSite {
public:
    LONG GetInterface(int kind, void** out) override {
        if (kind == 1 && hostMode == 0 && frame) {
            *out = static_cast<IKVFHostFrame*>(frame);
            return 0;
        }
        *out = nullptr;
        return 0x80000004;
    }
    int GetHostMode() override { return hostMode; }
    void Free(void* block) override { std::free(block); }
    void FreeValue(KVFValue* value) override {
        if (value && value->type == kKVFText) {
            std::free(value->value.text);
        }
        if (value) {
            std::memset(value, 0, sizeof *value);
        }
    }
    LONG NotifyChanged() override {
        ++notified;
        return 0x80000008;
    }
    LONG GetProperty(int id, KVFValue* out) override {
        const auto it = properties.find(id);
        if (it == properties.end()) {
            return 0x80000011;
        }
        out->type = kKVFText;
        out->value.text = strdup(it->second.c_str());
        return 0;
    }
    LONG SetProperty(int id, const KVFValue* value) override {
        if (value->type == kKVFText && value->value.text) {
            properties[id] = value->value.text;
        }
        return 0;
    }
    int QueryHostMode() override { return hostMode; }

    int hostMode = 1;
    FakeFrame* frame = nullptr;
    int notified = 0;
    std::map<int, std::string> properties;
};

std::vector<unsigned char> Message(uint32_t kind, const std::string& text, bool terminated = true) {
    std::vector<unsigned char> bytes(4);
    std::memcpy(bytes.data(), &kind, 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (terminated) {
        bytes.push_back(0);
    }
    return bytes;
}

IKVFComponentNotify* NotifyOf(IKVFComponent* component) {
    void* notify = nullptr;
    EXPECT_EQ(component->GetInterface(5, &notify), 0);
    return static_cast<IKVFComponentNotify*>(notify);
}

HWND MakeFrameWindow(int width, int height) {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "PagehostTestFrame";
        return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExA(0, "PagehostTestFrame", "viewer", WS_OVERLAPPED | WS_VISIBLE, 0, 0, width, height, nullptr,
                           nullptr, nullptr, nullptr);
}

RECT ChildRect(HWND parent, HWND child) {
    RECT area{};
    GetWindowRect(child, &area);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
    return area;
}

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The component window is the frame's only child.
HWND ComponentWindow(HWND frame) {
    return GetWindow(frame, GW_CHILD);
}

// The user-interface library, held by the test so that what it was given outlives the
// component's own reference.
struct PagehostUiLibrary {
    PagehostUiLibrary() : module(LoadLibraryA(mbui::kLibraryName)) {}
    ~PagehostUiLibrary() {
        if (module) {
            FreeLibrary(module);
        }
    }
    HMODULE Given() const {
        auto get = reinterpret_cast<mbui::GetResourceModule>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, mbui::kGetResourceModuleName)));
        return get ? get() : nullptr;
    }
    std::vector<mbui::Call> Calls() const {
        auto take = reinterpret_cast<mbui::TakeCalls>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, mbui::kTakeCallsName)));
        std::vector<mbui::Call> calls(64);
        calls.resize(take ? static_cast<size_t>(take(calls.data(), static_cast<int>(calls.size()))) : 0);
        return calls;
    }
    HMODULE module;
};

// A component made through the module's export for the test's site, shown in a viewer window
// of the test's own; released and closed at the test's end, also when an assertion ends it
// early. The site is a meeting's, whose frame it hands out, unless the test says otherwise.
// The module is loaded at first use, after the user-interface library where a test holds it.
class PagehostComponent : public ::testing::Test {
protected:
    static constexpr char kPage[] = "http://127.0.0.1:9/a";

    PagehostComponent() {
        m_site.hostMode = 0;
        m_site.frame = &m_frame;
    }
    void TearDown() override {
        if (m_component) {
            m_component->Release();
        }
        if (m_viewer) {
            DestroyWindow(m_viewer);
        }
    }

    Pagehost& Module() {
        if (!m_module) {
            m_module = std::make_unique<Pagehost>(ComponentWithResources());
        }
        return *m_module;
    }
    // Held until after the module goes, as the viewer holds it.
    PagehostUiLibrary& HoldUiLibrary() {
        m_ui = std::make_unique<PagehostUiLibrary>();
        return *m_ui;
    }
    void AsAttendee() {
        m_frame.role = 2;
        m_frame.myId = kMyAttendeeId;
    }
    // A new object for the address (mode 1).
    ::testing::AssertionResult MakeForAddress(const std::string& address = kPage) {
        return Made(Module().Create(&m_site, 1, address.c_str(), 0, &m_component));
    }
    // An object whose texts are the site's properties (mode 0).
    ::testing::AssertionResult MakeFromProperties() {
        return Made(Module().Create(&m_site, 0, nullptr, 0, &m_component));
    }
    // In a 400 x 300 area of the viewer window, 640 x 480, made at the first showing.
    ::testing::AssertionResult Show() {
        if (!m_viewer) {
            m_viewer = MakeFrameWindow(640, 480);
        }
        const RECT area{0, 0, 400, 300};
        const LONG result = m_component->CreateWnd(m_viewer, &area);
        if (result != 0) {
            return ::testing::AssertionFailure() << "CreateWnd gave " << result;
        }
        return ::testing::AssertionSuccess();
    }
    // The shown component's control bar.
    HWND Bar() const {
        return GetDlgItem(ComponentWindow(m_viewer), 14101);
    }

    std::unique_ptr<PagehostUiLibrary> m_ui;
    std::unique_ptr<Pagehost> m_module;
    FakeFrame m_frame;
    FakeSite m_site;
    IKVFComponent* m_component = nullptr;
    HWND m_viewer = nullptr;

private:
    ::testing::AssertionResult Made(LONG result) const {
        if (result != 0 || !m_component) {
            return ::testing::AssertionFailure() << "KVFCreateInstance gave " << result;
        }
        return ::testing::AssertionSuccess();
    }
};

class PagehostAddressDialog : public PagehostComponent {};
class PagehostMeeting : public PagehostComponent {};
class PagehostStatistics : public PagehostComponent {};
class PagehostControlBar : public PagehostComponent {};
class PagehostPlaceholder : public PagehostComponent {};

// ---- Module and exports ----

TEST(PagehostModule, ReportsInterfaceVersionFourBeforeAnyComponent) {
    Pagehost module(ComponentWithResources());
    ASSERT_TRUE(module.Loaded());
    EXPECT_EQ(module.Version(), 4);
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

// The default value of a key under the classes root; "<none>" when the key is missing.
std::string ClassesRootDefault(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return "<none>";
    }
    char text[512] = {};
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : "<no value>";
}

TEST(PagehostModule, RegistersAndUnregistersItsTypeLibraryOnly) {
    Pagehost module(ComponentWithResources());
    ASSERT_TRUE(module.Loaded());
    auto registerServer = module.Find<HRESULT (*)()>("DllRegisterServer");
    auto unregisterServer = module.Find<HRESULT (*)()>("DllUnregisterServer");
    ASSERT_TRUE(registerServer && unregisterServer);
    // Another library's registration and another version of this one stay as they are.
    const std::string library = "TypeLib\\{CBF30E2C-6622-47FA-A24E-243EA51CB5E4}";
    HKEY other = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "TypeLib\\{00000000-1111-2222-3333-444444444444}\\2.0", &other),
              ERROR_SUCCESS);
    RegCloseKey(other);
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, (library + "\\2.0").c_str(), &other), ERROR_SUCCESS);
    RegCloseKey(other);

    EXPECT_EQ(registerServer(), S_OK);
    const fs::path path = fs::canonical(ComponentWithResources());
    EXPECT_EQ(ClassesRootDefault(library + "\\1.0"), "pagehost 1.0 Type Library");
    EXPECT_EQ(ClassesRootDefault(library + "\\1.0\\0\\win32"), path.string());
    EXPECT_EQ(ClassesRootDefault(library + "\\1.0\\FLAGS"), "0");
    EXPECT_EQ(ClassesRootDefault(library + "\\1.0\\HELPDIR"), path.parent_path().string());
    // Registering twice leaves one registration.
    EXPECT_EQ(registerServer(), S_OK);
    EXPECT_EQ(ClassesRootDefault(library + "\\1.0\\0\\win32"), path.string());

    EXPECT_EQ(unregisterServer(), S_OK);
    EXPECT_EQ(ClassesRootDefault(library + "\\1.0"), "<none>");
    EXPECT_EQ(ClassesRootDefault(library + "\\2.0"), "<no value>");
    EXPECT_EQ(ClassesRootDefault("TypeLib\\{00000000-1111-2222-3333-444444444444}\\2.0"), "<no value>");
    // Nothing is left to unregister.
    EXPECT_NE(unregisterServer(), S_OK);
    ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, (library + "\\2.0").c_str()), ERROR_SUCCESS);
    EXPECT_EQ(unregisterServer(), static_cast<HRESULT>(0x8002801C));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "TypeLib\\{00000000-1111-2222-3333-444444444444}\\2.0"), ERROR_SUCCESS);
}

TEST(PagehostModule, LoadsWithoutResourceModuleAndRefusesNullSite) {
    // Beside the test program, with no resource module in the folder above.
    ASSERT_FALSE(fs::exists(BinFolder().parent_path() / "mbres.so"));
    Pagehost module(BinFolder() / "libpagehost.so");
    ASSERT_TRUE(module.Loaded());
    auto* untouched = reinterpret_cast<IKVFComponent*>(0x1234);
    IKVFComponent* out = untouched;
    EXPECT_EQ(module.Create(nullptr, 0, nullptr, 0, &out), kInvalid);
    EXPECT_EQ(out, untouched);
    // Without texts the placeholder still draws, with the built-in title only.
    FakeSite site;
    ASSERT_EQ(module.Create(&site, 0, nullptr, 0, &out), 0);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 150);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT area{0, 0, 200, 150};
    EXPECT_EQ(out->DrawPlaceholder(dc, &area), 0);
    EXPECT_EQ(GetPixel(dc, 100, 100), RGB(233, 230, 230));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    out->Release();
}

TEST(PagehostModule, OwnStringTableNamesTheProjectOnly) {
    for (int load = 0; load < 2; ++load) {  // also when loaded again
        Pagehost module(ComponentWithResources());
        ASSERT_TRUE(module.Loaded());
        char text[32] = "untouched";
        EXPECT_EQ(LoadStringA(module.Handle(), 100, text, sizeof text), 8) << load;
        EXPECT_STREQ(text, "pagehost") << load;
        // The texts the user sees are the resource module's.
        EXPECT_EQ(LoadStringA(module.Handle(), 14002, text, sizeof text), 0) << load;
    }
}

TEST(PagehostModule, CancelledAddressQuestionDeclinesAndLeavesNoObject) {
    Pagehost module(ComponentWithResources());
    ASSERT_TRUE(module.Loaded());
    FakeSite site;
    bool asked = false;
    pd::user::setModalDialogHandler([&](HWND dialog) {
        asked = true;
        char title[64] = {};
        GetWindowTextA(dialog, title, sizeof title);
        EXPECT_STREQ(title, "Web Page Address");  // the resource's trailing dots go
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    auto* untouched = reinterpret_cast<IKVFComponent*>(0x5678);
    IKVFComponent* out = untouched;
    EXPECT_EQ(module.Create(&site, 3, nullptr, 0, &out), kDeclined);
    pd::user::setModalDialogHandler(nullptr);
    EXPECT_TRUE(asked);
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
    EXPECT_TRUE(site.properties.empty());
}

TEST(PagehostModule, ConfirmedAddressQuestionWritesTrimmedTexts) {
    Pagehost module(ComponentWithResources());
    FakeSite site;
    pd::user::setModalDialogHandler([](HWND dialog) {
        SetDlgItemTextA(dialog, 14202, "  Home  ");
        SetDlgItemTextA(dialog, 14203, " http://example.test/ ");
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    IKVFComponent* out = nullptr;
    ASSERT_EQ(module.Create(&site, 3, nullptr, 0, &out), 0);
    pd::user::setModalDialogHandler(nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(site.properties[4], "Home");
    EXPECT_EQ(site.properties[5], "http://example.test/");
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    out->Release();
    EXPECT_EQ(module.CanUnloadNow(), S_OK);
}

// The window of a dialog of the process with the given title, or null.
HWND FindDialog(const char* title) {
    struct Search {
        const char* title;
        HWND found;
    } search{title, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            char text[64] = {};
            GetWindowTextA(window, text, sizeof text);
            if (std::strcmp(text, s->title) == 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// ---- The address dialog ----

int g_nextControlMessages = 0;
WNDPROC g_addressDialogProc = nullptr;

LRESULT CALLBACK CountNextControl(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NEXTDLGCTL && wParam == 0 && lParam == 0) {
        ++g_nextControlMessages;
    }
    return CallWindowProcA(g_addressDialogProc, hwnd, message, wParam, lParam);
}

TEST_F(PagehostAddressDialog, KeysConfirmCancelAndMoveOn) {
    Pagehost& module = Module();
    using Keys = std::vector<std::pair<int, bool>>;
    struct Case {
        const char* name;
        Keys keys;
        LONG result;
        int nextControls;
    };
    const Case cases[] = {
        {"Alt+O", {{VK_MENU, true}, {'O', true}, {'O', false}, {VK_MENU, false}}, 0, 0},
        {"Enter", {{VK_RETURN, true}, {VK_RETURN, false}}, 0, 0},
        {"Esc", {{VK_ESCAPE, true}, {VK_ESCAPE, false}}, kDeclined, 0},
        {"Alt+C", {{VK_MENU, true}, {'C', true}, {'C', false}, {VK_MENU, false}}, kDeclined, 0},
        {"O alone types", {{'O', true}, {'O', false}, {VK_ESCAPE, true}}, kDeclined, 0},
        {"Tab and Shift+Tab move on",
         {{VK_TAB, true}, {VK_TAB, false}, {VK_SHIFT, true}, {VK_TAB, true}, {VK_TAB, false}, {VK_SHIFT, false},
          {VK_ESCAPE, true}},
         kDeclined, 2},
    };
    for (const Case& c : cases) {
        FakeSite site;
        g_nextControlMessages = 0;
        pd::user::setModalDialogHandler([&](HWND dialog) {
            SetDlgItemTextA(dialog, 14203, "http://127.0.0.1:9/typed");
            g_addressDialogProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountNextControl)));
            SetFocus(GetDlgItem(dialog, 14202));
            for (const auto& [key, down] : c.keys) {
                pd::user::injectKey(key, down);
            }
        });
        IKVFComponent* out = nullptr;
        EXPECT_EQ(module.Create(&site, 3, nullptr, 0, &out), c.result) << c.name;
        pd::user::setModalDialogHandler(nullptr);
        EXPECT_EQ(g_nextControlMessages, c.nextControls) << c.name;
        if (out) {
            EXPECT_EQ(site.properties[5], "http://127.0.0.1:9/typed") << c.name;
            out->Release();
        }
    }
}

std::vector<WPARAM> g_viewKeys;

LRESULT CALLBACK RecordViewKeys(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN) {
        g_viewKeys.push_back(wParam);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(PagehostAddressDialog, OpenDialogLeavesTheViewersOtherWindowsTheirKeys) {
    ASSERT_TRUE(MakeForAddress());
    ASSERT_TRUE(Show());
    const HWND component = ComponentWindow(m_viewer);
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordViewKeys;
    wc.lpszClassName = "PagehostTestPageView";
    RegisterClassA(&wc);
    // The viewer's page view beside the component, in the same thread.
    const HWND view = CreateWindowExA(0, "PagehostTestPageView", "", WS_CHILD | WS_VISIBLE, 400, 0, 240, 300,
                                      m_viewer, nullptr, nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    PostMessageA(component, WM_USER + 202, 0, 0);
    pd::user::pumpMessages();
    const HWND dialog = FindDialog("Web Page");
    ASSERT_NE(dialog, nullptr);
    SetDlgItemTextA(dialog, 14203, "http://127.0.0.1:9/typed");
    SendMessageA(dialog, WM_COMMAND, MAKELONG(14203, CBN_EDITCHANGE), 0);
    g_viewKeys.clear();
    SetFocus(view);
    for (const int key : {VK_ESCAPE, VK_RETURN, VK_TAB}) {
        pd::user::injectKey(key, true);
        pd::user::injectKey(key, false);
    }
    pd::user::pumpMessages();
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(m_site.properties.count(5), 0u);  // Enter confirmed nothing
    EXPECT_EQ(g_viewKeys, (std::vector<WPARAM>{VK_ESCAPE, VK_RETURN, VK_TAB}));
    // Within the dialog, Esc still closes it.
    g_viewKeys.clear();
    SetFocus(GetDlgItem(dialog, 14202));
    pd::user::injectKey(VK_ESCAPE, true);
    pd::user::injectKey(VK_ESCAPE, false);
    pd::user::runMessageLoopUntil([&] { return !IsWindow(dialog); }, 2000ms);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(g_viewKeys.empty());
    DestroyWindow(view);
}

TEST_F(PagehostAddressDialog, DialogOverAWindowLowOnTheScreenStaysInsideTheWorkArea) {
    RECT screen{};
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0));
    EXPECT_EQ(RectText(screen), "0,0," + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + "," +
                                    std::to_string(GetSystemMetrics(SM_CYSCREEN)));
    // A panel takes the lower half of the screen; the viewer reaches into it.
    const RECT work{0, 0, screen.right, screen.bottom / 2};
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, const_cast<RECT*>(&work), 0));
    struct WholeScreenAgain {
        ~WholeScreenAgain() { SystemParametersInfoA(SPI_SETWORKAREA, 0, nullptr, 0); }
    } again;
    ASSERT_TRUE(MakeForAddress());
    m_viewer = MakeFrameWindow(640, 480);
    SetWindowPos(m_viewer, nullptr, 0, work.bottom - 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(Show());
    PostMessageA(ComponentWindow(m_viewer), WM_USER + 202, 0, 0);
    pd::user::pumpMessages();
    const HWND dialog = FindDialog("Web Page");
    ASSERT_NE(dialog, nullptr);
    RECT shown{};
    ASSERT_TRUE(GetWindowRect(dialog, &shown));
    ASSERT_LT(shown.bottom - shown.top, work.bottom);
    // Centred on the viewer it would end below the work area: it ends at the area's edge.
    EXPECT_EQ(shown.bottom, work.bottom) << RectText(shown);
    EXPECT_GE(shown.top, work.top) << RectText(shown);
    EXPECT_GE(shown.left, work.left) << RectText(shown);
    EXPECT_LE(shown.right, work.right) << RectText(shown);
}

TEST_F(PagehostAddressDialog, CtrlASelectsTheWholeFieldWithTheFocus) {
    Pagehost& module = Module();
    struct Case {
        const char* name;
        int field;
        bool ctrl;
        DWORD selection;  // MAKELONG(start, end) after the keys
    };
    const Case cases[] = {
        {"Ctrl+A in the name", 14202, true, MAKELONG(0, 6)},
        {"A alone types", 14202, false, MAKELONG(3, 3)},
    };
    for (const Case& c : cases) {
        FakeSite site;
        DWORD selection = 0;
        pd::user::setModalDialogHandler([&](HWND dialog) {
            SetDlgItemTextA(dialog, c.field, "abcdef");
            SetFocus(GetDlgItem(dialog, c.field));
            SendMessageA(GetFocus(), EM_SETSEL, 2, 2);
            if (c.ctrl) {
                pd::user::injectKey(VK_CONTROL, true);
            }
            pd::user::injectKey('A', true);
            pd::user::injectKey('A', false);
            if (c.ctrl) {
                pd::user::injectKey(VK_CONTROL, false);
            }
            pd::user::pumpMessages();
            selection = static_cast<DWORD>(SendMessageA(GetFocus(), EM_GETSEL, 0, 0));
            pd::user::injectKey(VK_ESCAPE, true);
        });
        IKVFComponent* out = nullptr;
        EXPECT_EQ(module.Create(&site, 3, nullptr, 0, &out), kDeclined) << c.name;
        pd::user::setModalDialogHandler(nullptr);
        EXPECT_EQ(LOWORD(selection), LOWORD(c.selection)) << c.name;
        EXPECT_EQ(HIWORD(selection), HIWORD(c.selection)) << c.name;
        if (out) {
            out->Release();
        }
    }
}

TEST_F(PagehostAddressDialog, AttendeeCannotEditAndConfirmedAddressesFillTheList) {
    AsAttendee();
    ASSERT_TRUE(MakeForAddress());
    ASSERT_TRUE(Show());
    PostMessageA(ComponentWindow(m_viewer), WM_USER + 202, 0, 0);
    pd::user::pumpMessages();
    HWND dialog = FindDialog("Web Page");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 14202)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 14203)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    // Typing cannot enable OK for an attendee.
    SendMessageA(dialog, WM_COMMAND, MAKELONG(14203, CBN_EDITCHANGE), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    // As presenter, a confirmed address goes first in the list the next dialog shows.
    void* notify = nullptr;
    m_component->GetInterface(5, &notify);
    static_cast<IKVFComponentNotify*>(notify)->OnSharingState(1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 14203)));
    SetDlgItemTextA(dialog, 14203, "http://127.0.0.1:9/confirmed");
    SendMessageA(dialog, WM_COMMAND, MAKELONG(14203, CBN_EDITCHANGE), 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    PostMessageA(ComponentWindow(m_viewer), WM_USER + 202, 0, 0);
    pd::user::pumpMessages();
    dialog = FindDialog("Web Page");
    ASSERT_NE(dialog, nullptr);
    const HWND combo = GetDlgItem(dialog, 14203);
    ASSERT_GE(SendMessageA(combo, CB_GETCOUNT, 0, 0), 1);
    char first[64] = {};
    SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_STREQ(first, "http://127.0.0.1:9/confirmed");
}

// ---- Meeting states ----

TEST_F(PagehostMeeting, ReportsLoadedOnceAndItsActivation) {
    ASSERT_TRUE(MakeForAddress("http://127.0.0.1:9/"));
    using States = std::vector<std::pair<int, int>>;
    EXPECT_EQ(m_frame.states, (States{{900, 1}}));
    EXPECT_EQ(m_frame.progress, (States{{100, 100}}));
    EXPECT_FALSE(m_component->SetHostMode(0));
    m_component->Deactivate();
    EXPECT_EQ(m_frame.states, (States{{900, 1}, {901, 1}}));
    m_component->Activate(1);
    EXPECT_EQ(m_frame.states, (States{{900, 1}, {901, 1}, {901, 0}}));
    m_component->Activate(0);  // a first activation is no reactivation
    EXPECT_EQ(m_frame.states.size(), 3u);
    EXPECT_EQ(m_frame.progress.size(), 1u);
}

TEST_F(PagehostMeeting, AttendeeTakesPageTextsOnlyFromPresenterAndWithinLength) {
    AsAttendee();
    ASSERT_TRUE(MakeForAddress("http://127.0.0.1:9/"));
    IKVFComponentNotify* notify = NotifyOf(m_component);
    // Before the browser exists kinds 1 and 4 have nothing to act on.
    const int changesAtLoad = m_frame.changes;
    const auto early = Message(1, "http://127.0.0.1:9/early");
    notify->OnUserData(early.data(), static_cast<int>(early.size()), kPresenterId, 0);
    EXPECT_EQ(m_frame.changes, changesAtLoad);
    // Truncated, hostile and foreign messages change nothing and do not crash.
    const std::vector<std::vector<unsigned char>> ignored = {
        {}, {1}, {1, 0, 0}, Message(3, ""), Message(99, "x"),
    };
    for (const auto& bytes : ignored) {
        notify->OnUserData(bytes.data(), static_cast<int>(bytes.size()), kPresenterId, 0);
    }
    notify->OnUserData(nullptr, 8, kPresenterId, 0);
    EXPECT_EQ(m_frame.sent.size(), 0u);
}

TEST_F(PagehostMeeting, PresenterSharesEditedTextsAndAnswersRequestsWithThem) {
    m_frame.role = 5;  // bit 0: presenting
    ASSERT_TRUE(MakeForAddress());
    IKVFComponentNotify* notify = NotifyOf(m_component);
    const auto request = Message(2, "", false);
    // Nothing changed since load: nothing to answer.
    notify->OnUserData(request.data(), static_cast<int>(request.size()), 11, 0);
    EXPECT_TRUE(m_frame.sent.empty());

    ASSERT_TRUE(Show());  // no display here: the browser fails
    m_frame.sent.clear();
    void* view = nullptr;
    ASSERT_EQ(m_component->GetInterface(4, &view), 0);
    EXPECT_EQ(static_cast<IKVFComponentView*>(view)->ShowProperties(), static_cast<LONG>(0x80000008));
    const HWND dialog = FindDialog("Web Page");
    ASSERT_NE(dialog, nullptr);
    char shown[64] = {};
    GetDlgItemTextA(dialog, 14203, shown, sizeof shown);
    EXPECT_STREQ(shown, "http://127.0.0.1:9/a");
    SetDlgItemTextA(dialog, 14202, "News");
    SetDlgItemTextA(dialog, 14203, "  http://127.0.0.1:9/b ");
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(dialog));
    ASSERT_EQ(m_frame.sent.size(), 2u);
    EXPECT_EQ(m_frame.sent[0].bytes, Message(4, "News"));
    EXPECT_EQ(m_frame.sent[0].target, 0);
    EXPECT_EQ(m_frame.sent[1].bytes, Message(1, "http://127.0.0.1:9/b"));
    EXPECT_EQ(m_frame.sent[1].target, 0);
    // The presenter's document keeps the confirmed texts too.
    EXPECT_EQ(m_site.properties[4], "News");
    EXPECT_EQ(m_site.properties[5], "http://127.0.0.1:9/b");

    m_frame.sent.clear();
    notify->OnUserData(request.data(), static_cast<int>(request.size()), 11, 0);
    ASSERT_EQ(m_frame.sent.size(), 2u);
    EXPECT_EQ(m_frame.sent[0].bytes, Message(1, "http://127.0.0.1:9/b"));
    EXPECT_EQ(m_frame.sent[0].target, 11);
    EXPECT_EQ(m_frame.sent[1].bytes, Message(4, "News"));
    EXPECT_EQ(m_frame.sent[1].target, 11);
    // An attendee's copy never answers.
    notify->OnSharingState(2);
    m_frame.sent.clear();
    notify->OnUserData(request.data(), static_cast<int>(request.size()), 11, 0);
    EXPECT_TRUE(m_frame.sent.empty());
}

TEST_F(PagehostMeeting, EverySiteKeepsEditedTextsAsPropertiesForTheNextOpening) {
    struct Case {
        const char* name;
        int hostMode;
    };
    const Case cases[] = {{"meeting", 0}, {"plain site", 1}, {"offline node", 2}};
    Pagehost& module = Module();
    for (const Case& c : cases) {
        FakeFrame frame;
        FakeSite site;
        site.hostMode = c.hostMode;
        site.frame = &frame;
        site.properties = {{4, "Old"}, {5, "http://127.0.0.1:9/a"}};
        const HWND viewer = MakeFrameWindow(640, 480);
        const RECT area{0, 0, 400, 300};
        // Opens the object from the site's properties and brings up its address dialog
        // through the bar's address button.
        const auto open = [&](IKVFComponent** component) -> HWND {
            if (module.Create(&site, 0, nullptr, 0, component) != 0 || !*component ||
                (*component)->CreateWnd(viewer, &area) != 0) {
                return nullptr;
            }
            PostMessageA(ComponentWindow(viewer), WM_USER + 202, 0, 0);
            pd::user::pumpMessages();
            return FindDialog("Web Page");
        };
        IKVFComponent* component = nullptr;
        HWND dialog = open(&component);
        ASSERT_NE(dialog, nullptr) << c.name;
        char shown[64] = {};
        GetDlgItemTextA(dialog, 14202, shown, sizeof shown);
        EXPECT_STREQ(shown, "Old") << c.name;
        SetDlgItemTextA(dialog, 14202, "New");
        SetDlgItemTextA(dialog, 14203, "http://127.0.0.1:9/b");
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(site.properties[4], "New") << c.name;
        EXPECT_EQ(site.properties[5], "http://127.0.0.1:9/b") << c.name;
        EXPECT_EQ(site.notified, 1) << c.name;  // for the name
        component->DestroyWnd();
        component->Release();

        // Opened again, the object shows what was confirmed.
        component = nullptr;
        dialog = open(&component);
        ASSERT_NE(dialog, nullptr) << c.name;
        GetDlgItemTextA(dialog, 14202, shown, sizeof shown);
        EXPECT_STREQ(shown, "New") << c.name;
        GetDlgItemTextA(dialog, 14203, shown, sizeof shown);
        EXPECT_STREQ(shown, "http://127.0.0.1:9/b") << c.name;
        component->Release();
        DestroyWindow(viewer);
    }
}

// Where each bar's green part ends on its top row: -1 for none, the width when all green.
int GreenEnd(HWND bar) {
    RECT area{};
    GetClientRect(bar, &area);
    int end = -1;
    for (int x = 0; x < area.right; ++x) {
        if (pd::user::windowPixel(bar, x, 0) == RGB(0, 255, 0)) {
            end = x + 1;
        }
    }
    return end;
}

TEST_F(PagehostStatistics, BarsCountTheOtherParticipantsStates) {
    PagehostUiLibrary& ui = HoldUiLibrary();
    ASSERT_NE(ui.module, nullptr);
    m_frame.users = {kPresenterId, 11, 12, 13};
    // 11 loaded, 12 loaded and deactivated, 13 not loaded (its 901 does not count).
    m_frame.userStates = {{{11, 900}, 1}, {{12, 900}, 1}, {{12, 901}, 1}, {{13, 901}, 1}, {{kPresenterId, 900}, 1}};
    ASSERT_TRUE(MakeForAddress());
    ASSERT_TRUE(Show());
    const fs::path focusLog = fs::temp_directory_path() / ("pagehost-focus-" + std::to_string(getpid()));
    setenv("PD_MBKBCTL_LOG", focusLog.c_str(), 1);
    PostMessageA(ComponentWindow(m_viewer), WM_USER + 203, 0, 0);
    pd::user::runMessageLoop(100ms);
    const HWND panel = FindDialog("Page Statistics");
    ASSERT_NE(panel, nullptr);
    // OK takes the library's button skin.
    std::vector<mbui::Call> skins;
    for (std::vector<mbui::Call> some = ui.Calls(); !some.empty(); some = ui.Calls()) {
        skins.insert(skins.end(), some.begin(), some.end());
    }
    EXPECT_TRUE(std::any_of(skins.begin(), skins.end(), [&](const mbui::Call& c) {
        return c.ordinal == mbui::kButtonAttach && c.args[1] == reinterpret_cast<uintptr_t>(GetDlgItem(panel, IDOK));
    }));
    EXPECT_NE(SendMessageA(panel, WM_GETICON, 1, 0), 0);
    // Active, the panel tells the keyboard-focus library; inactive, it tells it none.
    SetActiveWindow(m_viewer);
    SetActiveWindow(panel);
    SetActiveWindow(m_viewer);
    unsetenv("PD_MBKBCTL_LOG");
    std::string calls;
    if (FILE* log = std::fopen(focusLog.c_str(), "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, log)) {
            calls += line;
        }
        std::fclose(log);
    }
    fs::remove(focusLog);
    char expectedCall[64];
    std::snprintf(expectedCall, sizeof expectedCall, "KbSetFocus %llx\n",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(panel)));
    EXPECT_NE(calls.find(expectedCall), std::string::npos) << calls;
    EXPECT_NE(calls.find("KbSetFocus 0\n"), std::string::npos) << calls;
    const auto bar = [&](int id) { return GetDlgItem(panel, id); };
    RECT client{};
    GetClientRect(bar(16101), &client);
    const int width = client.right;
    ASSERT_GT(width, 30);
    struct Case {
        int id;
        int value;  // of 3
    };
    const Case cases[] = {{16101, 2}, {16102, 1}, {16103, 0}, {16106, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(GreenEnd(bar(c.id)), c.value ? width * c.value / 3 : -1) << c.id;
        EXPECT_EQ(pd::user::windowPixel(bar(c.id), width - 1, 0), RGB(0, 0, 0)) << c.id;
    }
    // The panel is disabled as it is made: the fourth bar is all black.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, 16105)));
    for (int x = 0; x < width; x += 7) {
        EXPECT_EQ(pd::user::windowPixel(bar(16104), x, 6), RGB(0, 0, 0)) << x;
    }
    // Some text in the bars: black on green and green on black.
    bool blackOnGreen = false;
    bool greenOnBlack = false;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < client.bottom; ++y) {
            const COLORREF p = pd::user::windowPixel(bar(16101), x, y);
            blackOnGreen |= x < width * 2 / 3 && p == RGB(0, 0, 0);
            // Glyph edges blend into the black: any clearly green pixel counts.
            greenOnBlack |= x >= width * 2 / 3 && GetGValue(p) > 128 && GetRValue(p) < 64 && GetBValue(p) < 64;
        }
    }
    EXPECT_TRUE(blackOnGreen);
    EXPECT_TRUE(greenOnBlack);

    // Participants 12 and 13 leave: a state change alone recounts over the old list, and only
    // the list's change shows the smaller meeting.
    m_frame.users = {kPresenterId, 11};
    IKVFComponentNotify* notify = NotifyOf(m_component);
    notify->OnUserStateChanged(11, 901, 0, nullptr);
    pd::user::runMessageLoop(50ms);
    EXPECT_EQ(GreenEnd(bar(16106)), width * 2 / 3);  // 12 and 13 of the old three uncounted
    notify->OnUserListChanged(1, 0);
    pd::user::runMessageLoop(50ms);
    EXPECT_EQ(GreenEnd(bar(16106)), -1);  // 0 of 1
    EXPECT_EQ(GreenEnd(bar(16101)), -1);
}

TEST_F(PagehostControlBar, ButtonsSitInPlaceAndPostTheirCommands) {
    Pagehost& module = Module();
    struct Case {
        const char* name;
        int hostMode;
        bool statistics;
    };
    const Case cases[] = {{"meeting", 0, true}, {"plain site", 1, false}};
    for (const Case& c : cases) {
        FakeFrame frame;
        FakeSite site;
        site.hostMode = c.hostMode;
        site.frame = &frame;
        IKVFComponent* component = nullptr;
        ASSERT_EQ(module.Create(&site, 1, "http://127.0.0.1:9/a", 0, &component), 0);
        const HWND viewer = MakeFrameWindow(640, 480);
        const RECT area{0, 0, 400, 300};
        ASSERT_EQ(component->CreateWnd(viewer, &area), 0);
        pd::user::pumpMessages();
        const HWND bar = GetDlgItem(ComponentWindow(viewer), 14101);
        ASSERT_NE(bar, nullptr) << c.name;
        EXPECT_EQ(RectText(ChildRect(bar, GetDlgItem(bar, 14001))), "85,12,107,31") << c.name;
        EXPECT_EQ(RectText(ChildRect(bar, GetDlgItem(bar, 14002))), "112,12,134,31") << c.name;
        EXPECT_EQ(GetDlgItem(bar, 14003) != nullptr, c.statistics) << c.name;
        if (c.statistics) {
            EXPECT_EQ(RectText(ChildRect(bar, GetDlgItem(bar, 14003))), "139,12,161,31");
        }
        EXPECT_EQ(pd::user::windowPixel(bar, 300, 20), RGB(233, 230, 230)) << c.name;
        EXPECT_EQ(FindDialog("Web Page"), nullptr);
        SendMessageA(GetDlgItem(bar, 14001), BM_CLICK, 0, 0);
        pd::user::pumpMessages();
        EXPECT_NE(FindDialog("Web Page"), nullptr) << c.name;
        if (c.statistics) {
            SendMessageA(GetDlgItem(bar, 14003), BM_CLICK, 0, 0);
            pd::user::pumpMessages();
            EXPECT_NE(FindDialog("Page Statistics"), nullptr);
        }
        component->Release();
        DestroyWindow(viewer);
        EXPECT_EQ(FindDialog("Web Page"), nullptr) << c.name;
    }
}

TEST_F(PagehostControlBar, TipShowsOnlyAfterTheCursorRestsOnTheLabel) {
    ASSERT_TRUE(MakeForAddress());
    ASSERT_TRUE(Show());
    const HWND bar = Bar();
    ASSERT_NE(bar, nullptr);
    RECT label{};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(bar, 14201), &label));
    const POINT onLabel{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    SetCursorPos(onLabel.x, onLabel.y);
    // The tip is made visible and empty with the bar; shown, it has a size.
    const auto tipShown = [] {
        const HWND tip = FindWindowA("KVFTipWnd", nullptr);
        RECT r{};
        return tip && IsWindowVisible(tip) && GetWindowRect(tip, &r) && r.right > r.left && r.bottom > r.top;
    };
    // The label lets the cursor through to the bar, which takes the moves.
    ASSERT_EQ(WindowFromPoint(onLabel), bar);
    // Moving all the time: ticks come and go, the tip never shows. (The loop's answer only
    // tells whether WM_QUIT came, so the tip itself is looked at afterwards.)
    // The rest starts at the last move: the bar takes it after it is injected, never before.
    auto rested = std::chrono::steady_clock::now();
    for (int i = 0; i < 16; ++i) {
        rested = std::chrono::steady_clock::now();
        pd::user::injectMouse(WM_MOUSEMOVE, POINT{onLabel.x + (i % 2), onLabel.y});
        pd::user::runMessageLoopUntil(tipShown, 150ms);
        // On a loaded machine a turn of this loop can outlast the rest itself; only a tip shown
        // before the cursor rested a second is wrong.
        const bool shown = tipShown();
        ASSERT_FALSE(shown && std::chrono::steady_clock::now() - rested < 1000ms) << i;
    }
    // Resting: shown at the first tick after more than a second.
    pd::user::runMessageLoopUntil(tipShown, 2500ms);
    EXPECT_TRUE(tipShown());
    EXPECT_GE(std::chrono::steady_clock::now() - rested, 1000ms);
    // A move more than 100 ms after the check hides it.
    pd::user::runMessageLoop(200ms);
    ASSERT_TRUE(tipShown());
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{onLabel.x + 1, onLabel.y});
    pd::user::runMessageLoopUntil([&] { return !tipShown(); }, 500ms);
    EXPECT_FALSE(tipShown());
}

// What the bar posts to the component window and sends to its statistics button.
std::vector<std::pair<UINT, LPARAM>> g_barPosted;
std::vector<LPARAM> g_barStateSent;
WNDPROC g_barOwnerProc = nullptr;
WNDPROC g_barStatisticsProc = nullptr;

LRESULT CALLBACK RecordBarCommands(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER + 201 && message <= WM_USER + 203) {
        // Kept from the component: the commands would open dialogs or go full screen.
        g_barPosted.emplace_back(message, static_cast<LPARAM>(wParam) * 0x10000 + lParam);
        return 0;
    }
    return CallWindowProcA(g_barOwnerProc, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK RecordBarButtonState(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 1 && wParam == 14003) {
        g_barStateSent.push_back(lParam);
    }
    return CallWindowProcA(g_barStatisticsProc, hwnd, message, wParam, lParam);
}

TEST_F(PagehostControlBar, ButtonsPostTheirCommandsAndTheStatisticsButtonLearnsTheRole) {
    ASSERT_TRUE(MakeForAddress());
    ASSERT_TRUE(Show());
    const HWND owner = ComponentWindow(m_viewer);
    const HWND bar = GetDlgItem(owner, 14101);
    ASSERT_NE(bar, nullptr);
    const HWND statistics = GetDlgItem(bar, 14003);
    ASSERT_NE(statistics, nullptr);
    g_barPosted.clear();
    g_barStateSent.clear();
    g_barOwnerProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordBarCommands)));
    g_barStatisticsProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(statistics, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordBarButtonState)));
    IKVFComponentNotify* notify = NotifyOf(m_component);
    notify->OnSharingState(2);  // attendee
    notify->OnSharingState(1);  // presenter
    notify->OnSharingState(2);
    ASSERT_GE(g_barStateSent.size(), 2u);
    EXPECT_EQ(g_barStateSent[g_barStateSent.size() - 2], 1);
    EXPECT_EQ(g_barStateSent.back(), 0);
    for (const int id : {14001, 14002, 14003}) {
        SendMessageA(GetDlgItem(bar, id), BM_CLICK, 0, 0);
    }
    pd::user::pumpMessages();
    // The button's notification code (BN_CLICKED, 0) as wParam and 0 as lParam.
    const std::vector<std::pair<UINT, LPARAM>> expected = {{1226, 0}, {1225, 0}, {1227, 0}};
    EXPECT_EQ(g_barPosted, expected);
    SetWindowLongPtrA(statistics, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_barStatisticsProc));
    SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_barOwnerProc));
}

TEST_F(PagehostControlBar, ButtonTipsAskedByIdGetTheirStrings) {
    ASSERT_TRUE(MakeForAddress());
    ASSERT_TRUE(Show());
    const HWND bar = Bar();
    ASSERT_NE(bar, nullptr);
    struct Case {
        UINT code;
        UINT_PTR id;
        const char* text;  // null: the request is left alone
    };
    const Case cases[] = {
        {TTN_GETDISPINFOA, 14001, "Page address"},
        {TTN_GETDISPINFOA, 14002, "Full screen"},
        {TTN_GETDISPINFOA, 14003, "Statistics"},
        {TTN_GETDISPINFOA, 14301, "The web page shared in this meeting"},
        {0U - 521U, 14001, nullptr},
    };
    for (const Case& c : cases) {
        char own[] = "untouched";
        NMTTDISPINFOA info{};
        info.hdr.hwndFrom = bar;
        info.hdr.idFrom = c.id;
        info.hdr.code = c.code;
        info.lpszText = own;
        SendMessageA(bar, WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&info));
        EXPECT_STREQ(info.lpszText, c.text ? c.text : "untouched") << c.id;
    }
}

// The texts of the visible button tips of the process.
std::vector<std::string> VisibleButtonTips() {
    std::vector<std::string> texts;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            char kind[64] = {};
            GetClassNameA(window, kind, sizeof kind);
            if (std::strcmp(kind, "tooltips_class32") == 0 && IsWindowVisible(window)) {
                char text[128] = {};
                GetWindowTextA(window, text, sizeof text);
                reinterpret_cast<std::vector<std::string>*>(data)->push_back(text);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

TEST_F(PagehostControlBar, ButtonTipShowsTheButtonsStringWhenTheCursorRestsOnIt) {
    ASSERT_TRUE(MakeForAddress());
    ASSERT_TRUE(Show());
    const HWND bar = Bar();
    ASSERT_NE(bar, nullptr);
    pd::user::pumpMessages();
    struct Case {
        int id;
        const char* text;
    };
    const Case cases[] = {{14002, "Full screen"}, {14001, "Page address"}, {14003, "Statistics"}};
    for (const Case& c : cases) {
        RECT button{};
        ASSERT_TRUE(GetWindowRect(GetDlgItem(bar, c.id), &button)) << c.id;
        const POINT on{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        SetCursorPos(on.x, on.y);
        pd::user::injectMouse(WM_MOUSEMOVE, on);
        const std::vector<std::string> expected = {c.text};
        pd::user::runMessageLoopUntil([&] { return VisibleButtonTips() == expected; }, 5000ms);
        EXPECT_EQ(VisibleButtonTips(), expected) << c.id;
    }
    // Off the buttons, over the bar's empty part: no button tip.
    RECT area{};
    ASSERT_TRUE(GetWindowRect(bar, &area));
    const POINT off{area.right - 20, (area.top + area.bottom) / 2};
    SetCursorPos(off.x, off.y);
    pd::user::injectMouse(WM_MOUSEMOVE, off);
    pd::user::runMessageLoopUntil([&] { return VisibleButtonTips().empty(); }, 5000ms);
    EXPECT_TRUE(VisibleButtonTips().empty());
}

TEST_F(PagehostControlBar, LockedBarStaysDisabled) {
    m_frame.controlAllowed = false;
    ASSERT_TRUE(MakeForAddress());
    ASSERT_TRUE(Show());
    const HWND bar = Bar();
    ASSERT_NE(bar, nullptr);
    for (int tick = 0; tick < 2; ++tick) {
        pd::user::runMessageLoop(600ms);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(bar, 14201)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(bar, 14001)));
        EnableWindow(GetDlgItem(bar, 14201), TRUE);  // something enables it: the next tick undoes that
    }
}

// ---- The browser, on the test's X server ----

// Runs the current test again in a child process with the given variables added and DISPLAY
// left out; true when it passed there.
bool PassesInChildProcess(const std::vector<std::string>& added) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = fs::read_symlink("/proc/self/exe");
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const char* argv[] = {self.c_str(), filter.c_str(), nullptr};
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("ASAN_OPTIONS=", 0) != 0) {
            variables.push_back(entry);
        }
    }
    variables.insert(variables.end(), added.begin(), added.end());
    std::vector<char*> envp;
    for (auto& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char**>(argv), envp.data()) != 0) {
        return false;
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}


std::string PagehostModulePath(HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD n = module ? GetModuleFileNameA(module, path, sizeof path) : 0;
    return std::string(path, n);
}

TEST_F(PagehostAddressDialog, ControlsTakeTheLibrarySkinsAndTheFocusedButtonIsFramed) {
    PagehostUiLibrary& ui = HoldUiLibrary();
    ASSERT_NE(ui.module, nullptr);
    Pagehost& module = Module();
    FakeSite site;
    const auto takeAll = [&ui] {
        std::vector<mbui::Call> all;
        for (std::vector<mbui::Call> some = ui.Calls(); !some.empty(); some = ui.Calls()) {
            all.insert(all.end(), some.begin(), some.end());
        }
        return all;
    };
    takeAll();
    bool asked = false;
    pd::user::setModalDialogHandler([&](HWND dialog) {
        asked = true;
        const std::vector<mbui::Call> calls = takeAll();
        const auto attached = [&calls](WORD ordinal, HWND control) {
            return std::any_of(calls.begin(), calls.end(), [&](const mbui::Call& c) {
                return c.ordinal == ordinal && c.args[1] == reinterpret_cast<uintptr_t>(control);
            });
        };
        EXPECT_TRUE(attached(mbui::kEditAttach, GetDlgItem(dialog, 14202)));
        EXPECT_TRUE(attached(mbui::kComboAttach, GetDlgItem(dialog, 14203)));
        EXPECT_TRUE(attached(mbui::kButtonAttach, GetDlgItem(dialog, IDOK)));
        EXPECT_TRUE(attached(mbui::kButtonAttach, GetDlgItem(dialog, IDCANCEL)));
        // The resource module's icon, large and small; centred on the screen, as it has no owner.
        const auto icon = [dialog](WPARAM kind) { return SendMessageA(dialog, WM_GETICON, kind, 0); };
        EXPECT_NE(icon(1), 0);
        EXPECT_EQ(icon(0), icon(1));
        RECT own{};
        RECT screen{};
        GetWindowRect(dialog, &own);
        GetWindowRect(GetDesktopWindow(), &screen);
        EXPECT_LE(std::abs((own.left + own.right) - (screen.left + screen.right)), 1);
        EXPECT_LE(std::abs((own.top + own.bottom) - (screen.top + screen.bottom)), 1);
        // The dialog's messages reach the skin parts.
        EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const mbui::Call& c) {
            return c.ordinal == mbui::kFrameSkinActive && c.args[1] == reinterpret_cast<uintptr_t>(dialog);
        }));
        const HWND cancel = GetDlgItem(dialog, IDCANCEL);
        const auto framed = [cancel] {
            pd::user::pumpMessages();
            RedrawWindow(cancel, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            HDC dc = GetDC(cancel);
            const bool dots = GetPixel(dc, 4, 4) == RGB(0, 0, 0) && GetPixel(dc, 6, 4) == RGB(0, 0, 0) &&
                              GetPixel(dc, 5, 4) != RGB(0, 0, 0);
            ReleaseDC(cancel, dc);
            return dots;
        };
        SetFocus(GetDlgItem(dialog, 14202));
        EXPECT_FALSE(framed());
        SetFocus(cancel);
        EXPECT_TRUE(framed());
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    IKVFComponent* out = nullptr;
    EXPECT_EQ(module.Create(&site, 3, nullptr, 0, &out), kDeclined);
    pd::user::setModalDialogHandler(nullptr);
    EXPECT_TRUE(asked);
    // The edit's skin goes with the dialog.
    const std::vector<mbui::Call> after = takeAll();
    EXPECT_TRUE(std::any_of(after.begin(), after.end(), [](const mbui::Call& c) {
        return c.ordinal == mbui::kDestroyEdit;
    }));
}

// Each library's load steps run once per process, so this runs in a process of its own.
TEST(PagehostModule, LoadHandsTheResourceModuleToTheUiLibraryByOrdinal) {
    static constexpr char kUiChildVariable[] = "PAGEHOST_TEST_UI_CHILD";
    if (!getenv(kUiChildVariable)) {
        EXPECT_TRUE(PassesInChildProcess({std::string(kUiChildVariable) + "=1"}));
        return;
    }
    PagehostUiLibrary ui;
    ASSERT_NE(ui.module, nullptr);
    ui.Calls();
    {
        Pagehost module(ComponentWithResources());
        ASSERT_TRUE(module.Loaded());
        const HMODULE given = ui.Given();
        ASSERT_NE(given, nullptr);
        EXPECT_EQ(fs::path(PagehostModulePath(given)),
                  fs::canonical(ComponentWithResources().parent_path().parent_path() / "mbres.so"));
        // The resource module, not the component itself.
        const std::vector<mbui::Call> calls = ui.Calls();
        const auto set = std::find_if(calls.begin(), calls.end(),
                                      [](const mbui::Call& c) { return c.ordinal == mbui::kSetResourceModule; });
        ASSERT_NE(set, calls.end());
        EXPECT_EQ(set->args[0], reinterpret_cast<uintptr_t>(given));
    }
    // A component with no resource module above it hands over itself, whose built-in
    // resources stand in.
    Pagehost bare(BinFolder() / "libpagehost.so");
    ASSERT_TRUE(bare.Loaded());
    EXPECT_EQ(fs::path(PagehostModulePath(ui.Given())), fs::canonical(BinFolder() / "libpagehost.so"));
}

constexpr char kBrowserChildVariable[] = "PAGEHOST_TEST_BROWSER_CHILD";

// The browser's tests run each in a process of its own: WebKit's threads cannot be stopped
// by the leak checker at exit, so there it stays off; the other tests keep it.
#define PAGEHOST_BROWSER_PROCESS()                                                                     \
    if (!getenv(kBrowserChildVariable)) {                                                              \
        EXPECT_TRUE(PassesInChildProcess({std::string(kBrowserChildVariable) + "=1",                   \
                                          "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0"}));            \
        return;                                                                                        \
    }

// The bar's buttons as a person sees them: each state's image over the bar's colour.
TEST_F(PagehostControlBar, ButtonImagesShowEachState) {
    PagehostUiLibrary& ui = HoldUiLibrary();
    ASSERT_NE(ui.module, nullptr);
    ASSERT_TRUE(MakeForAddress());
    ASSERT_TRUE(Show());
    const HWND bar = Bar();
    ASSERT_NE(bar, nullptr);
    const HWND address = GetDlgItem(bar, 14001);
    const HWND fullScreen = GetDlgItem(bar, 14002);
    ASSERT_NE(address, nullptr);
    ASSERT_NE(fullScreen, nullptr);
    // Away from the buttons until the hover case.
    SetCursorPos(0, 0);
    const std::string png = (fs::temp_directory_path() / ("pagehost-bar-" + std::to_string(getpid()) + ".png"));
    const auto snapshot = [&](std::vector<png_byte>& rgb, int& width) {
        InvalidateRect(bar, nullptr, TRUE);
        UpdateWindow(bar);
        pd::user::pumpMessages();
        int height = 0;
        ASSERT_TRUE(pd::user::saveWindowPng(bar, png.c_str()));
        ASSERT_TRUE(pd::user::readPngRgb(png, width, height, rgb));
        fs::remove(png);
        ASSERT_GE(height, 31);
    };
    // The images: a 16 x 13 square 3 pixels in (one further when pressed) in the state's
    // colour, a white bar 2 + index pixels wide 3 pixels inside it; magenta around.
    struct Case {
        const char* name;
        std::function<void()> enter;
        COLORREF square;
        int shift;
    };
    const Case cases[] = {
        {"normal", [] {}, RGB(0x40, 0x40, 0x40), 0},
        {"hover",
         [&] {
             RECT r{};
             GetWindowRect(address, &r);
             const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
             SetCursorPos(centre.x, centre.y);
             pd::user::injectMouse(WM_MOUSEMOVE, centre);
             pd::user::pumpMessages();
         },
         RGB(0x33, 0x66, 0xCC), 0},
        {"pressed", [&] { SendMessageA(address, BM_SETSTATE, TRUE, 0); }, RGB(0x20, 0x20, 0x20), 1},
        {"disabled",
         [&] {
             SendMessageA(address, BM_SETSTATE, FALSE, 0);
             EnableWindow(address, FALSE);
         },
         RGB(0xA0, 0xA0, 0xA0), 0},
    };
    for (const Case& c : cases) {
        c.enter();
        std::vector<png_byte> rgb;
        int width = 0;
        snapshot(rgb, width);
        if (HasFatalFailure()) {
            break;
        }
        const auto pixel = [&](int x, int y) {
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
            return RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
        };
        const int x0 = 85 + c.shift;
        const int y0 = 12 + c.shift;
        // Transparent corners show the bar, never magenta.
        EXPECT_EQ(pixel(x0 + 2, y0 + 2), RGB(233, 230, 230)) << c.name;
        EXPECT_EQ(pixel(85, 12), RGB(233, 230, 230)) << c.name;
        EXPECT_EQ(pixel(106, 30), RGB(233, 230, 230)) << c.name;
        EXPECT_EQ(pixel(x0 + 3, y0 + 3), c.square) << c.name;
        EXPECT_EQ(pixel(x0 + 18, y0 + 15), c.square) << c.name;
        EXPECT_EQ(pixel(x0 + 19, y0 + 15), RGB(233, 230, 230)) << c.name;
        // Image 0: the white bar is 2 pixels wide.
        EXPECT_EQ(pixel(x0 + 7, y0 + 6), RGB(255, 255, 255)) << c.name;
        EXPECT_EQ(pixel(x0 + 8, y0 + 6), c.square) << c.name;
        // The full-screen button shows image 1 (3 pixels wide) in its normal state throughout.
        EXPECT_EQ(pixel(112 + 3, 12 + 3), RGB(0x40, 0x40, 0x40)) << c.name;
        EXPECT_EQ(pixel(112 + 8, 12 + 6), RGB(255, 255, 255)) << c.name;
        EXPECT_EQ(pixel(112 + 9, 12 + 6), RGB(0x40, 0x40, 0x40)) << c.name;
    }
    // The presenter's statistics button is lit (the hover image, 6 + 1 white pixels wide as
    // image 5), an attendee's is not.
    const HWND statistics = GetDlgItem(bar, 14003);
    ASSERT_NE(statistics, nullptr);
    IKVFComponentNotify* notify = NotifyOf(m_component);
    const struct {
        int sharing;
        COLORREF square;
    } roles[] = {{1, RGB(0x33, 0x66, 0xCC)}, {2, RGB(0x40, 0x40, 0x40)}};
    for (const auto& role : roles) {
        notify->OnSharingState(role.sharing);
        std::vector<png_byte> rgb;
        int width = 0;
        snapshot(rgb, width);
        ASSERT_FALSE(HasFatalFailure());
        const auto pixel = [&](int x, int y) {
            const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
            return RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
        };
        EXPECT_EQ(pixel(139 + 3, 12 + 3), role.square) << role.sharing;
        EXPECT_EQ(pixel(139 + 12, 12 + 6), RGB(255, 255, 255)) << role.sharing;
        EXPECT_EQ(pixel(139 + 13, 12 + 6), role.square) << role.sharing;
    }
}

class PagehostBrowser : public PagehostComponent {
protected:
    void SetUp() override {
        if (!getenv(kBrowserChildVariable)) {
            return;
        }
        ASSERT_TRUE(XServer::Ensure()) << "Xvfb could not be started";
        ASSERT_TRUE(Module().Loaded());
        m_viewer = MakeFrameWindow(640, 480);
    }
    void TearDown() override {
        if (!m_module) {
            return;  // the parent process, or a test that unloaded the module itself
        }
        PagehostComponent::TearDown();
        pd::user::pumpMessages();
        m_module.reset();
    }

    bool WaitFor(const std::function<bool()>& done) {
        return pd::user::runMessageLoopUntil(done, 20s) && done();
    }

    PageServer m_server;
};

TEST_F(PagehostBrowser, PresenterWindowSendsItsAddressToTheOthers) {
    PAGEHOST_BROWSER_PROCESS();
    const std::string address = m_server.Url("/a");
    ASSERT_TRUE(MakeForAddress(address));
    ASSERT_TRUE(Show());
    ASSERT_EQ(m_frame.sent.size(), 1u);
    EXPECT_EQ(m_frame.sent[0].bytes, Message(1, address));
    EXPECT_EQ(m_frame.sent[0].target, -2);
    EXPECT_TRUE(WaitFor([&] { return m_server.Requests("/a") == 1; }));
    EXPECT_EQ(m_frame.states, (std::vector<std::pair<int, int>>{{900, 1}}));
}

TEST_F(PagehostBrowser, AttendeeWindowAsksThePresenter) {
    PAGEHOST_BROWSER_PROCESS();
    m_frame.role = 2;
    m_frame.myId = kMyAttendeeId;
    ASSERT_TRUE(MakeForAddress(m_server.Url("/a")));
    ASSERT_TRUE(Show());
    ASSERT_EQ(m_frame.sent.size(), 1u);
    EXPECT_EQ(m_frame.sent[0].bytes, (std::vector<unsigned char>{2, 0, 0, 0}));
    EXPECT_EQ(m_frame.sent[0].target, kPresenterId);
}

TEST_F(PagehostBrowser, LaysOutBrowserAndBarInsideTheFrame) {
    PAGEHOST_BROWSER_PROCESS();
    struct Case {
        bool locked;
        RECT browser;
        RECT bar;
    };
    const Case cases[] = {
        {false, {2, 2, 398, 258}, {2, 258, 398, 298}},
        {true, {2, 2, 398, 298}, {2, 298, 398, 298}},
    };
    for (const Case& c : cases) {
        m_frame.controlAllowed = !c.locked;
        ASSERT_TRUE(MakeForAddress(m_server.Url("/a")));
        ASSERT_TRUE(Show());
        const HWND component = ComponentWindow(m_viewer);
        ASSERT_NE(component, nullptr);
        EXPECT_EQ(RectText(ChildRect(component, GetDlgItem(component, 200))), RectText(c.browser)) << c.locked;
        EXPECT_EQ(RectText(ChildRect(component, GetDlgItem(component, 14101))), RectText(c.bar)) << c.locked;
        m_component->Release();
        m_component = nullptr;
    }
}

TEST_F(PagehostBrowser, FollowsThePageToWhereItLandedAndReloadsThere) {
    PAGEHOST_BROWSER_PROCESS();
    ASSERT_TRUE(MakeForAddress(m_server.Url("/jump")));
    ASSERT_TRUE(Show());
    ASSERT_TRUE(WaitFor([&] { return m_server.Requests("/landed") == 1; }));
    // The landing completes with the navigation flag cleared: the component keeps the
    // browser's own address as its current one.
    pd::user::runMessageLoop(500ms);
    m_component->DestroyWnd();
    m_component->Activate(1);
    ASSERT_TRUE(Show());
    EXPECT_TRUE(WaitFor([&] { return m_server.Requests("/landed") == 2; }));
    EXPECT_EQ(m_server.Requests("/jump"), 1);
}

TEST_F(PagehostBrowser, AttendeeFollowsPresenterAddressesButNotCaseOnlyChanges) {
    PAGEHOST_BROWSER_PROCESS();
    m_frame.role = 2;
    m_frame.myId = kMyAttendeeId;
    ASSERT_TRUE(MakeForAddress(m_server.Url("/jump")));
    ASSERT_TRUE(Show());
    ASSERT_TRUE(WaitFor([&] { return m_server.Requests("/landed") == 1; }));
    pd::user::runMessageLoop(500ms);
    IKVFComponentNotify* notify = NotifyOf(m_component);
    // Differs from the dialog's address, but only in case from where the browser is.
    const auto caseOnly = Message(1, m_server.Url("/LANDED"));
    notify->OnUserData(caseOnly.data(), static_cast<int>(caseOnly.size()), kPresenterId, 0);
    // Not from the presenter: ignored.
    const auto foreign = Message(1, m_server.Url("/foreign"));
    notify->OnUserData(foreign.data(), static_cast<int>(foreign.size()), 12, 0);
    // Without a terminator: read within the length received.
    const auto unterminated = Message(1, m_server.Url("/next"), false);
    notify->OnUserData(unterminated.data(), static_cast<int>(unterminated.size()), kPresenterId, 0);
    ASSERT_TRUE(WaitFor([&] { return m_server.Requests("/next") == 1; }));
    EXPECT_EQ(m_server.Requests("/LANDED"), 0);
    EXPECT_EQ(m_server.Requests("/foreign"), 0);
}

TEST_F(PagehostBrowser, AttendeeNavigatesToAddressReceivedWithoutWindowWhenReloaded) {
    PAGEHOST_BROWSER_PROCESS();
    m_frame.role = 2;
    m_frame.myId = kMyAttendeeId;
    ASSERT_TRUE(MakeForAddress(m_server.Url("/a")));
    ASSERT_TRUE(Show());
    ASSERT_TRUE(WaitFor([&] { return m_server.Requests("/a") == 1; }));
    m_component->DestroyWnd();
    const auto address = Message(1, m_server.Url("/b"));
    m_component->Deactivate();
    IKVFComponentNotify* notify = NotifyOf(m_component);
    notify->OnUserData(address.data(), static_cast<int>(address.size()), kPresenterId, 0);
    m_component->Activate(1);
    ASSERT_TRUE(Show());
    EXPECT_TRUE(WaitFor([&] { return m_server.Requests("/b") == 1; }));
    EXPECT_EQ(m_server.Requests("/a"), 1);
}

// Counts the browser window's sizes of one pixel taller than its place.
int g_tallerSizes = 0;
int g_browserHeight = 0;
WNDPROC g_browserProc = nullptr;

LRESULT CALLBACK CountTallerSizes(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SIZE && HIWORD(lParam) == g_browserHeight + 1) {
        ++g_tallerSizes;
    }
    return CallWindowProcA(g_browserProc, hwnd, message, wParam, lParam);
}

TEST_F(PagehostBrowser, LocalPageInCapitalsIsLaidOutAgainOnceAfterDownload) {
    PAGEHOST_BROWSER_PROCESS();
    ASSERT_TRUE(MakeForAddress(m_server.Url("/local", "LOCALHOST")));
    ASSERT_TRUE(Show());
    const HWND browser = GetDlgItem(ComponentWindow(m_viewer), 200);
    RECT client{};
    GetClientRect(browser, &client);
    g_browserHeight = client.bottom;
    g_tallerSizes = 0;
    g_browserProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(browser, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountTallerSizes)));
    ASSERT_TRUE(WaitFor([&] { return g_tallerSizes > 0; }));
    pd::user::runMessageLoop(1s);
    EXPECT_EQ(g_tallerSizes, 1);
    // A page of another host is not laid out again.
    g_tallerSizes = 0;
    ShowWindow(ComponentWindow(m_viewer), SW_HIDE);  // the address comes from the presenter
    SetWindowLongPtrA(browser, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_browserProc));
}

TEST_F(PagehostBrowser, EscLeavesFullScreenLocallyAndPresenterRestoresIt) {
    PAGEHOST_BROWSER_PROCESS();
    m_frame.role = 2;
    m_frame.myId = kMyAttendeeId;
    ASSERT_TRUE(MakeForAddress(m_server.Url("/a")));
    ASSERT_TRUE(Show());
    const HWND component = ComponentWindow(m_viewer);
    const HWND browser = GetDlgItem(component, 200);
    IKVFComponentNotify* notify = NotifyOf(m_component);
    const uint32_t enter[2] = {3, 1};
    notify->OnUserData(enter, sizeof enter, kPresenterId, 0);
    const HWND popup = GetParent(browser);
    ASSERT_NE(popup, component);
    EXPECT_TRUE(GetWindowLongA(popup, GWL_STYLE) & WS_POPUP);
    SetFocus(browser);
    pd::user::injectKey(VK_ESCAPE, true);
    pd::user::injectKey(VK_ESCAPE, false);
    ASSERT_TRUE(WaitFor([&] { return GetParent(browser) == component; }));
    EXPECT_FALSE(IsWindow(popup));
    notify->OnUserData(enter, sizeof enter, kPresenterId, 0);
    EXPECT_NE(GetParent(browser), component);
    // The attendee does not tell anyone of its own change.
    EXPECT_EQ(m_frame.sent.size(), 1u);  // its request to the presenter only
}

// Bounds the viewer's dialog when the page's never comes.
int g_viewerDialogTicks = 0;

void CALLBACK BoundViewerDialog(HWND dialog, UINT, UINT_PTR, DWORD) {
    if (++g_viewerDialogTicks > 400) {
        EndDialog(dialog, -2);
    }
}

INT_PTR CALLBACK ViewerDialogProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST_F(PagehostBrowser, DestroyingTheBrowserEndsThePagesDialogButNotTheViewers) {
    PAGEHOST_BROWSER_PROCESS();
    ASSERT_TRUE(MakeForAddress(m_server.Url("/alert")));
    ASSERT_TRUE(Show());
    HMODULE resources = LoadLibraryA((ComponentWithResources().parent_path().parent_path() / "mbres.so").c_str());
    ASSERT_NE(resources, nullptr);
    HWND viewerDialog = nullptr;
    HWND pageDialog = nullptr;
    bool viewerVisible = false;
    bool pageVisible = true;
    std::string message;
    pd::user::setModalDialogHandler([&](HWND dialog) {
        if (!viewerDialog) {
            // The viewer's own modal dialog, open while the page loads, with the same owner.
            viewerDialog = dialog;
            SetWindowLongA(dialog, GWL_STYLE, GetWindowLongA(dialog, GWL_STYLE) | DS_MODALFRAME);
            SetTimer(dialog, 1, 50, BoundViewerDialog);
            return;
        }
        pageDialog = dialog;
        char text[64] = {};
        GetDlgItemTextA(dialog, 1000, text, sizeof text);
        message = text;
        m_component->DestroyWnd();
        pageVisible = IsWindowVisible(dialog);
        viewerVisible = IsWindowVisible(viewerDialog);
        EndDialog(viewerDialog, 7);
    });
    g_viewerDialogTicks = 0;
    const INT_PTR result = DialogBoxParamA(resources, MAKEINTRESOURCEA(10800), m_viewer, ViewerDialogProc, 0);
    pd::user::setModalDialogHandler(nullptr);
    FreeLibrary(resources);
    EXPECT_EQ(result, 7);
    ASSERT_NE(pageDialog, nullptr);
    EXPECT_EQ(GetWindow(pageDialog, GW_OWNER), nullptr);  // gone with its run
    EXPECT_EQ(message, "hello");
    EXPECT_FALSE(pageVisible);
    EXPECT_TRUE(viewerVisible);
}

// A process without a display: the browser cannot start.
class PagehostNoDisplay : public PagehostComponent {};

TEST_F(PagehostNoDisplay, BrowserThatCannotStartReportsIt) {
    // In a fresh process, where GTK has never met a display.
    if (!getenv("PAGEHOST_TEST_NO_DISPLAY")) {
        EXPECT_TRUE(PassesInChildProcess({"PAGEHOST_TEST_NO_DISPLAY=1"}));
        return;
    }
    ASSERT_TRUE(MakeForAddress("http://127.0.0.1:9/"));
    EXPECT_TRUE(Show());
    EXPECT_EQ(m_frame.states, (std::vector<std::pair<int, int>>{{900, 1}, {902, 1}}));
}

// In a meeting, destroying the component's window frees the in-process server libraries
// whose objects are all gone; on a plain site it leaves them.
TEST(PagehostModule, DestroyingTheWindowInAMeetingFreesUnusedServerLibraries) {
    ASSERT_TRUE(RegisterComTestServer((BinFolder() / kComTestServerFile).string()));
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(kComTestServerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    object->Release();
    ASSERT_NE(GetModuleHandleA(kComTestServerFile), nullptr);  // kept until someone frees unused ones

    Pagehost module(ComponentWithResources());
    FakeFrame frame;
    for (const int hostMode : {1, 0}) {
        FakeSite site;
        site.hostMode = hostMode;
        site.frame = &frame;
        IKVFComponent* component = nullptr;
        ASSERT_EQ(module.Create(&site, 1, "http://127.0.0.1:9/", 0, &component), 0);
        component->DestroyWnd();
        EXPECT_EQ(GetModuleHandleA(kComTestServerFile) == nullptr, hostMode == 0) << hostMode;
        component->Release();
    }
}

// ---- Placeholder ----

TEST_F(PagehostPlaceholder, DrawsCardBandAndFrames) {
    m_site.hostMode = 1;
    m_site.properties[4] = "Home";
    ASSERT_TRUE(MakeFromProperties());
    m_viewer = MakeFrameWindow(400, 300);
    RECT client{};
    GetClientRect(m_viewer, &client);
    ASSERT_EQ(client.right, 400);
    ASSERT_EQ(client.bottom, 300);
    HDC dc = GetDC(m_viewer);
    EXPECT_EQ(m_component->DrawPlaceholder(dc, &client), 0);
    EXPECT_EQ(m_component->DrawPlaceholder(nullptr, &client), 0);
    EXPECT_EQ(m_component->DrawPlaceholder(dc, nullptr), 0);
    ReleaseDC(m_viewer, dc);
    const std::string png = (fs::temp_directory_path() / ("pagehost-placeholder-" + std::to_string(getpid()) + ".png"));
    ASSERT_TRUE(pd::user::saveWindowPng(m_viewer, png.c_str()));
    int width = 0;
    int height = 0;
    std::vector<png_byte> rgb;
    ASSERT_TRUE(pd::user::readPngRgb(png, width, height, rgb));
    fs::remove(png);
    ASSERT_EQ(width, 400);
    ASSERT_EQ(height, 300);
    const auto pixel = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
    };
    EXPECT_EQ(pixel(8, 255), RGB(233, 230, 230));
    EXPECT_EQ(pixel(20, 20), RGB(255, 255, 255));
    EXPECT_EQ(pixel(0, 0), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(pixel(399, 299), GetSysColor(COLOR_3DDKSHADOW));
    // The 48-pixel logo (its orange square at 8..40) centred above the band.
    EXPECT_EQ(pixel(200, 105 - 24 + 20), RGB(0xCC, 0x66, 0x00));
}

TEST_F(PagehostPlaceholder, LogoSitsInsideRectanglesAwayFromTheOrigin) {
    m_site.hostMode = 1;
    ASSERT_TRUE(MakeFromProperties());
    m_viewer = MakeFrameWindow(400, 300);
    HDC dc = GetDC(m_viewer);
    struct Case {
        RECT area;
        POINT logoPixel;  // a pixel of the logo's orange square
    };
    const Case cases[] = {
        // Centred in a rectangle that does not start at the origin.
        {{100, 50, 300, 290}, {200 - 24 + 20, 50 + (240 - 48 - 90) / 2 + 20}},
        // Narrower than the logo: at its left edge.
        {{10, 10, 40, 290}, {10 + 20, 10 + (280 - 48 - 90) / 2 + 20}},
    };
    for (const Case& c : cases) {
        const RECT all{0, 0, 400, 300};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        m_component->DrawPlaceholder(dc, &c.area);
        EXPECT_EQ(GetPixel(dc, c.logoPixel.x, c.logoPixel.y), RGB(0xCC, 0x66, 0x00))
            << c.area.left << "," << c.area.top;
    }
    ReleaseDC(m_viewer, dc);
}

}  // namespace

namespace {

// The open descriptors, but for the files of the browser toolkit's memory monitor, which
// it opens once per process some seconds after its start (/proc/meminfo, /proc/zoneinfo,
// the process's cgroup and the cgroup's memory files).
size_t OpenDescriptors() {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        const std::string target = fs::read_symlink(entry.path(), ignored).string();
        const bool monitor = target == "/proc/meminfo" || target == "/proc/zoneinfo" ||
                             target.rfind("/sys/fs/cgroup/", 0) == 0 ||
                             (target.rfind("/proc/", 0) == 0 && target.ends_with("/cgroup"));
        count += monitor ? 0 : 1;
    }
    return count;
}

}  // namespace

TEST_F(PagehostBrowser, ReloadingTheModuleWithALivePageGivesBackWhatItOpened) {
    PAGEHOST_BROWSER_PROCESS();
    // The module is loaded for the page and unloaded with it, as the viewer does, in the
    // viewer's layout with the modules it loads beside it; turn by turn from two folders
    // (an updated component), so that nothing of one load may serve the next.
    m_module.reset();
    const fs::path root = fs::temp_directory_path() / ("pagehost-cycles-" + std::to_string(getpid()));
    fs::copy_file(BinFolder() / "mbres.so", (fs::create_directories(root), root / "mbres.so"),
                  fs::copy_options::overwrite_existing);
    for (const char* folder : {"a", "b"}) {
        fs::create_directories(root / folder);
        for (const char* name : {"libpagehost.so", "MBPACK.so", "mborvui6.so", "mbkbctl.so"}) {
            fs::copy_file(BinFolder() / name, root / folder / name, fs::copy_options::overwrite_existing);
        }
    }
    std::vector<size_t> counts;
    for (int cycle = 0; cycle < 8; ++cycle) {
        {
            Pagehost module(root / (cycle % 2 ? "b" : "a") / "libpagehost.so");
            ASSERT_TRUE(module.Loaded());
            const std::string path = "/cycle" + std::to_string(cycle);
            const std::string address = m_server.Url(path);
            IKVFComponent* component = nullptr;
            ASSERT_EQ(module.Create(&m_site, 1, address.c_str(), 0, &component), 0);
            const RECT area{0, 0, 400, 300};
            ASSERT_EQ(component->CreateWnd(m_viewer, &area), 0);
            ASSERT_TRUE(WaitFor([&] { return m_server.Requests(path) == 1; }));
            component->Release();
            pd::user::pumpMessages();
        }
        // The browser's helper processes end on their own time.
        pd::user::runMessageLoop(std::chrono::milliseconds(500));
        counts.push_back(OpenDescriptors());
    }
    fs::remove_all(root);
    // The toolkit's threads open a wake-up descriptor or two once, in the first cycles, later
    // on a loaded machine; a load that kept anything would add to every cycle, four over the
    // last four.
    EXPECT_LE(counts.back(), counts[3] + 2) << ::testing::PrintToString(counts);
}
