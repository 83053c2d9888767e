// The browser host: the control in an "AtlAxWin" window and its event sink.
#include "browser_host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <strings.h>

#include "atl_host.h"
#include "log.h"
#include "pagehost_module.h"

namespace {

// Hosts the web browser control in a child window and passes its navigation and download events to
// an IKVFBrowserNotify. Create makes the window, takes the control's interfaces and connects an
// event sink. Navigate checks the port of an address before handing it on, and the flag given with
// it is reported once, with the next completed navigation. Events reach the host through the
// sink's back pointer, which Destroy clears before it drops its reference to the sink. Destroy
// gives up the interfaces but leaves the window to the destructor.
constexpr char kBrowserProgId[] = "Shell.Explorer";
constexpr int kBrowserControlId = 200;
constexpr char kBrowserVersionKey[] = "Software\\Microsoft\\Internet Explorer\\";
constexpr char kBrowserVersionValue[] = "Version";
constexpr DWORD kBrowserVersionSize = 32;
constexpr long long kHighestPort = 65536;
constexpr char kLocalHostMark[] = "//localhost";
constexpr char kErrorPageModule[] = "\\shdoclc.dll/syntax.htm";

class CKVFBrowserHost;

// The DWebBrowserEvents sink; it outlives its host only until the control lets it go.
class CKVFBrowserEvents final : public IDispatch {
public:
    explicit CKVFBrowserEvents(CKVFBrowserHost* host) : m_host(host) {}

    // After this, Invoke returns S_OK without acting, so a control that still holds a reference to
    // the sink cannot reach a deleted host.
    void Detach() { m_host = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID_DWebBrowserEvents)) {
            *ppv = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Copied to a local because the object, and m_refs with it, may be gone before the return.
        const ULONG left = --m_refs;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count) {
            *count = 0;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override;

private:
    ~CKVFBrowserEvents() = default;

    // Starts at 1 for the host's own m_events pointer, which Destroy releases; the connection
    // holds its own reference.
    ULONG m_refs = 1;
    CKVFBrowserHost* m_host;
};

class CKVFBrowserHost final : public IKVFBrowserHost {
public:
    ~CKVFBrowserHost() {
        Destroy();
        // Destroy leaves m_window set. The parent may already have taken its child window down
        // with it, hence the IsWindow test.
        if (m_window && IsWindow(m_window)) {
            DestroyWindow(m_window);
        }
    }

    void Delete() override { delete this; }

    bool IsAvailable() override {
        HKEY key = nullptr;
        // Checks only that the ProgID is registered; no control is created.
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Shell.Explorer\\CLSID", 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }

    bool Create(HWND parent, const RECT& rect, IKVFBrowserNotify* sink) override {
        m_sink = sink;
        // The AtlAxWin class reads the window text as the ProgID of the control to create. Without
        // WS_VISIBLE the window stays hidden until Show, and for a child window the menu argument
        // carries the control id.
        m_window = CreateWindowExA(WS_EX_CLIENTEDGE, kAtlAxWinClass, kBrowserProgId,
                                   WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBrowserControlId)),
                                   PHGetModuleInstance(), nullptr);
        if (!m_window) {
            PDDebugInfo("CKVFBrowserHost::Create(): the control window could not be created");
            return false;
        }
        // Both calls hand over a reference that Destroy releases. After a failure here the window,
        // and perhaps the control, remain until Destroy and the destructor clear them.
        if (FAILED(AtlAxGetControl(m_window, &m_control)) ||
            FAILED(m_control->QueryInterface(IID_IWebBrowser, reinterpret_cast<void**>(&m_browser)))) {
            return false;
        }
        m_events = new (std::nothrow) CKVFBrowserEvents(this);
        // A failed connection does not fail Create: the browser can still navigate, but the sink
        // gets no notifications.
        if (m_events && SUCCEEDED(AtlAdvise(m_control, m_events, DIID_DWebBrowserEvents, &m_cookie))) {
            m_connected = true;
        }
        return true;
    }

    void Destroy() override {
        // Comes first because page dialogs are recognised by the browser window's handle, which
        // must still be a live window.
        EndProcessModalDialogs(m_window);
        if (m_connected) {
            // Needs m_control, so it precedes the releases below. Flag and pointers are reset as
            // they are given up, which lets the destructor call Destroy again after an explicit
            // call.
            AtlUnadvise(m_control, DIID_DWebBrowserEvents, m_cookie);
            m_connected = false;
        }
        if (m_events) {
            m_events->Detach();
            m_events->Release();
            m_events = nullptr;
        }
        if (m_browser) {
            m_browser->Release();
            m_browser = nullptr;
        }
        if (m_control) {
            m_control->Release();
            m_control = nullptr;
        }
    }

    void Show(bool show) override {
        if (m_window) {
            ShowWindow(m_window, show ? SW_SHOW : SW_HIDE);
        }
    }

    void Navigate(const char* address, int flag) override {
        // Set before the browser is called, since the completion event reads this flag and clears
        // it.
        m_navigateFlag = flag;
        m_navigated = false;
        bool invalid = false;
        // Version -1 has the registry consulted only if the port turns out invalid. The flag then
        // becomes 1, whatever the caller passed.
        const std::string target = CheckNavigationPort(address, -1, &invalid);
        if (invalid) {
            m_navigateFlag = 1;
        }
        if (!m_browser) {
            return;
        }
        // With -1 the length includes the terminator, so even an empty address gives 1, and 0
        // means that the conversion failed.
        const int wideLength = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, nullptr, 0);
        if (wideLength <= 0) {
            return;
        }
        std::u16string wide(static_cast<size_t>(wideLength), u'\0');
        MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, reinterpret_cast<LPWSTR>(wide.data()), wideLength);
        BSTR url = SysAllocString(reinterpret_cast<const OLECHAR*>(wide.c_str()));
        if (!url) {
            return;
        }
        // Empty variants stand for the optional flags, target frame, post data and headers.
        VARIANT empty[4];
        for (auto& v : empty) {
            VariantInit(&v);
        }
        m_browser->Navigate(url, &empty[0], &empty[1], &empty[2], &empty[3]);
        SysFreeString(url);
        m_navigated = true;
    }

    void Move(const RECT& rect) override {
        if (m_window) {
            MoveWindow(m_window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
        }
    }

    HWND GetWindow() override { return m_window; }

    void OnNavigateComplete(const OLECHAR* address) {
        if (!m_sink) {
            return;
        }
        std::string ansi;
        if (address) {
            const int size = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(address), -1, nullptr, 0,
                                                 nullptr, nullptr);
            if (size > 0) {
                ansi.resize(static_cast<size_t>(size));
                WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(address), -1, ansi.data(), size, nullptr,
                                    nullptr);
                // Drops the terminator that the conversion counted: "abc" gives size 4 and ends as
                // 3 characters.
                ansi.resize(static_cast<size_t>(size) - 1);
            }
        }
        // Taken and cleared together, so a later navigation that did not come through Navigate,
        // such as a followed link, reports 0.
        const int flag = m_navigateFlag;
        m_navigateFlag = 0;
        // The sink may destroy this host; nothing of it is touched after the call but the
        // flag, set before.
        if (address) {
            std::string lower = ansi;
            for (char& c : lower) {
                c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            }
            if (lower.find(kLocalHostMark) != std::string::npos) {
                m_localPage = true;
            }
        }
        m_sink->OnNavigateComplete(address ? ansi.c_str() : nullptr, flag);
    }

    void OnDownloadComplete() {
        if (m_sink && m_localPage) {
            // Cleared before the call, so each noted page is reported once and the host is not
            // touched after the sink has run.
            m_localPage = false;
            m_sink->OnLocalPageLoaded();
        }
    }

private:
    HWND m_window = nullptr;
    CKVFBrowserEvents* m_events = nullptr;
    DWORD m_cookie = 0;
    IWebBrowser* m_browser = nullptr;
    IUnknown* m_control = nullptr;
    IKVFBrowserNotify* m_sink = nullptr;
    bool m_connected = false;
    bool m_navigated = false;
    int m_navigateFlag = 0;
    bool m_localPage = false;
};

HRESULT CKVFBrowserEvents::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    if (!m_host) {
        return S_OK;
    }
    AddRef();  // the host, and with it the link to this sink, may go during the call
    if (id == DISPID_NAVIGATECOMPLETE) {
        const OLECHAR* address = nullptr;
        // The event carries the address as its single argument; any other shape is passed on as a
        // null address.
        if (params && params->cArgs >= 1 && params->rgvarg && params->rgvarg[0].vt == VT_BSTR) {
            address = params->rgvarg[0].bstrVal;
        }
        m_host->OnNavigateComplete(address);
    } else if (id == DISPID_DOWNLOADCOMPLETE) {
        m_host->OnDownloadComplete();
    }
    Release();
    return S_OK;
}

struct ModalDialogSweep {
    HWND browser;
    DWORD process;
};

// Called by EnumWindows for each top-level window; returning TRUE keeps the enumeration going,
// also after a dialog was ended.
BOOL CALLBACK EndPageDialog(HWND window, LPARAM data) {
    const auto* sweep = reinterpret_cast<const ModalDialogSweep*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != sweep->process || !IsWindowVisible(window)) {
        return TRUE;
    }
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    // The low style bits mean different things in different window classes, so this only narrows
    // the candidates; the property below decides.
    if (!(style & WS_POPUP) || !(style & DS_MODALFRAME)) {
        return TRUE;
    }
    // Dialogs of the viewer share the owner; only the control's own carry its mark.
    if (GetPropA(window, kPDPageDialogProperty) == reinterpret_cast<HANDLE>(sweep->browser)) {
        EndDialog(window, 0);
    }
    return TRUE;
}

}  // namespace

IKVFBrowserHost* NewBrowserHost() {
    return new (std::nothrow) CKVFBrowserHost;
}

int GetIEMajorVersion() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBrowserVersionKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    char text[kBrowserVersionSize + 1] = {};
    DWORD size = kBrowserVersionSize;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, kBrowserVersionValue, nullptr, &type, reinterpret_cast<BYTE*>(text),
                                         &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        return 0;
    }
    // The value need not end in a terminator within its 32 bytes.
    text[kBrowserVersionSize] = '\0';
    // atoi stops at the first dot, so "6.0.2900" gives 6; text without leading digits gives 0, the
    // same as an unknown version.
    return atoi(text);
}

std::string MakeErrorPageUrl() {
    char folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryA(folder, sizeof folder);
    // A result as large as the buffer or larger is the size needed, not a path, so the folder is
    // left out of the address.
    if (length == 0 || length >= sizeof folder) {
        folder[0] = '\0';
    }
    return std::string("res://") + folder + kErrorPageModule;
}

std::string CheckNavigationPort(const char* address, int browserVersion, bool* invalid) {
    if (invalid) {
        *invalid = false;
    }
    std::string target = address ? address : "";
    const size_t colon = target.rfind(':');
    if (colon == std::string::npos) {
        return target;
    }
    const std::string port = target.substr(colon + 1);
    errno = 0;
    char* end = nullptr;
    const long long number = strtoll(port.c_str(), &end, 10);
    if (errno != 0 || end == port.c_str() || number <= kHighestPort) {
        return target;
    }
    char written[32];
    snprintf(written, sizeof written, "%lld", number);
    // Only a port that ends the address and is written plainly matches: "70000" does, while
    // "70000/x" and "070000" do not and pass unchanged.
    if (strcasecmp(written, port.c_str()) != 0) {
        return target;
    }
    if (invalid) {
        *invalid = true;
    }
    if (browserVersion < 0) {
        browserVersion = GetIEMajorVersion();
    }
    // An unknown version is 0 and so takes the error page too.
    if (browserVersion < 6) {
        return MakeErrorPageUrl();
    }
    return target.substr(0, colon + 1) + "0";
}

void EndProcessModalDialogs(HWND browserWindow) {
    if (!browserWindow || !IsWindow(browserWindow)) {
        return;
    }
    // The sweep can live on the stack because EnumWindows returns only after its last callback.
    ModalDialogSweep sweep{browserWindow, GetCurrentProcessId()};
    EnumWindows(EndPageDialog, reinterpret_cast<LPARAM>(&sweep));
}
