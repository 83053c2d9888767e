#include "doc_view.h"

#include <cstdlib>

#include "../model/log.h"
#include "frames.h"
#include "host_lists.h"
#include "window_class.h"

namespace {
constexpr char kHostClass[] = "OrvaneDvHostWindow";
constexpr char kContainerProp[] = "OrvaneDvContainer";
constexpr DWORD kQuitPause = 2000;
// A terminated text given without a length is no longer than a path.
constexpr size_t kTextLimit = MAX_PATH;
constexpr int kPredownloadedKind = 2;
constexpr int kListKind = 0;

CDocView::SleepFunction g_sleep = [](DWORD ms) { Sleep(ms); };
CDocView::OpenFunction g_open = [](CDvApp&, const char*, int, int) { return 0; };

// ANSI form of a host text; empty for null.
std::string Narrow(const unsigned short* wide) {
    if (!wide) {
        return {};
    }
    auto text = reinterpret_cast<LPCWSTR>(wide);
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}
}  // namespace

void CDocView::SetSleepFunction(SleepFunction sleep) {
    g_sleep = sleep ? sleep : [](DWORD ms) { Sleep(ms); };
}

void CDocView::SetOpenFunction(OpenFunction open) {
    g_open = open ? open : [](CDvApp&, const char*, int, int) { return 0; };
}

CDocView::CDocView() { m_app.Build(); }

CDocView::~CDocView() {
    DestroyWindow();
    PDDebugInfo("~CDocView");
    PDDebugInfo("Destruct DocView Object");
}

bool CDocView::Create(HWND parent) {
    if (m_hWnd) {
        return IsWindow(m_hWnd) != FALSE;
    }
    if (!parent || !PDRegisterViewerClass(kHostClass, COLOR_WINDOW)) {
        return false;
    }
    RECT client{};
    GetClientRect(parent, &client);
    // The window procedure is set after creation: WM_CREATE work is done below.
    m_hWnd = CreateWindowExA(0, kHostClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                             client.right, client.bottom, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!m_hWnd) {
        return false;
    }
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CDocView::WindowProc));
    OnCreate();
    return true;
}

void CDocView::DestroyWindow() {
    if (m_hWnd && IsWindow(m_hWnd)) {
        ::DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
}

LRESULT CALLBACK CDocView::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CDocView*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return self->OnMessage(message, wParam, lParam);
}

LRESULT CALLBACK CDocView::ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CDocView*>(GetPropA(hwnd, kContainerProp));
    if (!self) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return self->OnContainerMessage(message, wParam, lParam);
}

void CDocView::OnCreate() {
    FillParent();
    HWND parent = GetParent(m_hWnd);
    if (parent) {
        m_container = parent;
        SetPropA(parent, kContainerProp, reinterpret_cast<HANDLE>(this));
        m_containerPrevious = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CDocView::ContainerProc)));
    }
    m_app.m_hostContainer = m_container;
    m_app.m_hostWindow = m_hWnd;
    if (auto* frame = static_cast<CDvMainFrame*>(m_app.GetMainFrame())) {
        frame->Create(m_hWnd);
    }
    Show(1);
    m_repaintTimer = SetTimer(m_hWnd, kDvRepaintTimer, 500, nullptr);
}

void CDocView::OnDestroy() {
    PDDebugInfo("CDocView::OnDestroy");
    if (m_repaintTimer) {
        KillTimer(m_hWnd, kDvRepaintTimer);
        m_repaintTimer = 0;
    }
    if (m_container && IsWindow(m_container)) {
        PDDebugInfo("Unsubclass container window");
        Unsubclass();
    }
    if (auto* frame = static_cast<CDvMainFrame*>(m_app.GetMainFrame())) {
        frame->Destroy();
    }
    if (auto* frame = static_cast<CDvFullScreenFrame*>(m_app.GetFullScreenFrame())) {
        frame->Destroy();
    }
}

void CDocView::Unsubclass() {
    if (m_container && m_containerPrevious && IsWindow(m_container)) {
        SetWindowLongPtrA(m_container, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_containerPrevious));
        RemovePropA(m_container, kContainerProp);
    }
    m_containerPrevious = nullptr;
}

void CDocView::FillParent() {
    HWND parent = m_hWnd ? GetParent(m_hWnd) : nullptr;
    if (!parent) {
        return;
    }
    RECT client{};
    GetClientRect(parent, &client);
    MoveWindow(m_hWnd, 0, 0, client.right, client.bottom, TRUE);
}

LRESULT CDocView::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY: {
        OnDestroy();
        HWND hwnd = m_hWnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    case WM_MOVE:
    case WM_SIZE:
        if (auto* frame = static_cast<CDvMainFrame*>(m_app.GetMainFrame())) {
            frame->FillParent();
        }
        return 0;
    case WM_SETFOCUS:
        if (CDvFrame* frame = m_app.GetMainFrame(); frame && frame->HasWindow()) {
            SetFocus(frame->m_hWnd);
        }
        return 0;
    case WM_COMMAND:
        m_app.RouteEvent(static_cast<int>(wParam), 0);
        return 0;
    case WM_TIMER:
        // Timers 101 and 102 are one-shot; the work of each comes with its feature.
        if (wParam == 101 || wParam == 102) {
            KillTimer(m_hWnd, wParam);
        } else if (wParam != kDvRepaintTimer) {
            return DefWindowProcA(m_hWnd, message, wParam, lParam);
        }
        return 0;
    case 1054:
    case 1055:
        return 0;
    default:
        return DefWindowProcA(m_hWnd, message, wParam, lParam);
    }
}

LRESULT CDocView::OnContainerMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND container = m_container;
    WNDPROC previous = m_containerPrevious;
    switch (message) {
    case WM_SIZE: {
        RECT outer{};
        RECT inner{};
        GetClientRect(container, &outer);
        if (m_hWnd) {
            GetClientRect(m_hWnd, &inner);
            if (outer.right != inner.right || outer.bottom != inner.bottom) {
                MoveWindow(m_hWnd, 0, 0, outer.right, outer.bottom, TRUE);
            }
        }
        return 0;
    }
    case WM_NCACTIVATE:
        m_app.RouteEvent(kDvEventContainerActive, wParam ? 1 : 0);
        break;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            PDDebugInfo(">>>>>Hook container window SC_CLOSE<<<<<");
            QuitApp(0);
            PDDebugInfo(">>>>>Finish call QuitApp<<<<<");
            PostMessageA(container, WM_CLOSE, 0, 0);
            return 0;
        }
        break;
    default:
        break;
    }
    return previous ? CallWindowProcA(previous, container, message, wParam, lParam)
                    : DefWindowProcA(container, message, wParam, lParam);
}

int CDocView::Show(int show) {
    auto* frame = static_cast<CDvMainFrame*>(m_app.GetMainFrame());
    if (show) {
        if (frame && frame->HasWindow()) {
            ShowWindow(frame->m_hWnd, SW_SHOW);
        }
        FillParent();
        if (frame) {
            frame->FillParent();
        }
    } else if (frame && frame->HasWindow()) {
        ShowWindow(frame->m_hWnd, SW_HIDE);
    }
    return 0;
}

int CDocView::Enroll(const char* trace, unsigned short* s1, unsigned short* s2, unsigned short* s3) {
    PDDebugInfo(trace, m_app.m_applicationKind);
    std::string first = Narrow(s1);
    std::string second = Narrow(s2);
    std::string third = Narrow(s3);
    PDJoinEnrollText(first.c_str(), second.c_str(), third.c_str(), m_enrollText);
    return 0;
}

int CDocView::SessionEnroll3(unsigned short*, long, long, unsigned short* s1, unsigned short* s2,
                             unsigned short* s3) {
    Enroll("Session Enroll3, Current Application=%d", s1, s2, s3);
    TouchRemotePrinting();
    return 0;
}

int CDocView::SessionReEnroll(unsigned short*, long, long, unsigned short* s1, unsigned short* s2,
                              unsigned short* s3) {
    return Enroll("Session ReEnroll, Current Application=%d", s1, s2, s3);
}

void CDocView::TouchRemotePrinting() {
    if (PDIsRemotePrinting()) {
        m_app.m_lastActiveTick = GetTickCount();
    }
}

int CDocView::QuitApp(long reason) {
    PDDebugInfo(">>>>>Application is quiting %ld<<<<<", reason);
    if (m_app.m_quit) {
        PDDebugInfo("Application already quit");
    } else {
        PDDebugInfo("Do quit application");
        PDDebugInfo("Unsubclass container window in docview object");
        Unsubclass();
        PDDebugInfo("PreCleanup docview object");
        m_app.GetToolSet().SelectNone();
        m_app.m_quit = 1;
        PDDebugInfo("Sleep 2 seconds for uninstall print hook");
        g_sleep(kQuitPause);
    }
    TouchRemotePrinting();
    return 0;
}

int CDocView::OpenList(unsigned char* data, unsigned long length, int sourceKind) {
    std::vector<std::string> paths;
    if (!PDParsePathList(data, length, paths)) {
        PDDebugInfo("Malformed path list of %lu bytes", length);
        return 0;
    }
    for (const std::string& path : paths) {
        g_open(m_app, path.c_str(), 1, sourceKind);
    }
    return 1;
}

int CDocView::OpenPredownloadedFiles(unsigned char* data, unsigned long length, unsigned long reserved,
                                     long* out) {
    long result = 0;
    if (data && length != 0 && reserved == 0) {
        result = OpenList(data, length, kPredownloadedKind);
    }
    if (out) {
        *out = result;
    }
    return 0;
}

int CDocView::PDEscapeParameter(int code, long a, long b, unsigned char* data, unsigned long length, long* out) {
    long dummy = 0;
    long& result = out ? *out : dummy;
    result = 0;
    switch (code) {
    case 0:
        result = 1;
        break;
    case 1:
        m_app.m_escape1 = static_cast<int>(a);
        result = 1;
        break;
    case 2: {
        m_app.m_limitSwitch = static_cast<int>(a & 1);
        m_app.m_richMediaBudget = (a & 2) ? static_cast<int>(b) : -1;
        auto permission = reinterpret_cast<uintptr_t>(data);
        if (permission == 0x40000) {
            m_app.m_attendeeImport = 1;
        } else if (permission == 0x80000) {
            m_app.m_attendeeImport = 0;
        }
        result = 1;
        break;
    }
    case 3:
        m_app.m_visibilityMode = a != 0 ? 1 : 0;
        result = 1;
        break;
    case 4:
        // The panelist role itself comes with the session roles.
        result = 1;
        break;
    case 8:
        m_app.m_sharedDocumentCount = static_cast<int>(b);
        result = 1;
        break;
    case 10: {
        std::string path;
        if (PDTextOfLength(data, length, kTextLimit, path)) {
            g_open(m_app, path.c_str(), static_cast<int>(a), kListKind);
            result = 1;
        }
        break;
    }
    case 11:
        m_app.m_escape11 = b != 0 ? static_cast<int>(a) : 0;
        result = 1;
        break;
    case 12:
        OpenList(data, length, kListKind);
        break;
    case 14:
        if (a == 0) {
            m_app.m_option0 = static_cast<int>(b);
        } else if (a == 1) {
            m_app.m_option1 = static_cast<int>(b);
        } else if (a == 3) {
            m_app.m_option3 = static_cast<int>(b);
        }
        result = 1;
        break;
    case 15:
        m_app.m_escape15 = static_cast<int>(a);
        result = 1;
        break;
    case 100:
        result = static_cast<WORD>(m_app.GetDocuments().size());
        break;
    default:
        break;
    }
    return 0;
}

int CDocView::GetLastActiveTick(long* out) {
    if (out) {
        *out = static_cast<long>(m_app.m_lastActiveTick);
    }
    return 0;
}

int CDocView::EnableRemotePrinting(long enable) {
    m_remotePrintingEnabled = static_cast<int>(enable);
    m_app.m_lastActiveTick = GetTickCount();
    return 0;
}

int CDocView::SetIsSupported(int supported, void* callback) {
    m_remotePrintingSupported = supported;
    m_unsupportedCallback = callback;
    m_app.m_lastActiveTick = GetTickCount();
    return 0;
}
