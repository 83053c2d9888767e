/*
 * Hosts the viewer as a child window filling a parent that the host supplies, and passes window
 * messages, session calls and captured print pages on to the application object. Create makes the
 * window and OnCreate attaches the rest: the subclassed container, the main frame, the keyboard
 * hook, the pump timer and the engine's wake message; OnDestroy detaches them on WM_DESTROY. The
 * container's former window procedure is shared state: its messages pass through ContainerProc
 * until Unsubclass restores it, from QuitApp or from OnDestroy. State queries return 0 and answer
 * through an out pointer that may be null. Printed pages arrive as WM_COPYDATA and end in
 * HandlePrintCapture.
 */
#include "doc_view.h"

#include <memory>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../model/log.h"
#include "../model/message_box.h"
#include "../share/remote_view.h"
#include "frames.h"
#include "host_lists.h"
#include "host_services.h"
#include "keyboard_focus.h"
#include "views.h"
#include "window_class.h"

namespace {
constexpr char kHostClass[] = "OrvaneDvHostWindow";
constexpr char kContainerProp[] = "OrvaneDvContainer";
constexpr DWORD kQuitPause = 2000;
// A terminated text given without a length is no longer than a path.
constexpr size_t kTextLimit = MAX_PATH;
constexpr int kPredownloadedKind = 2;
constexpr int kListKind = 0;
constexpr UINT kEnrollFailedText = 41004;
// The registration code of a session joined inside an application kind.
constexpr DWORD kKindRegistrationCode = 4;
// Print-capture commands in the top byte of the message word, the job in the rest.
constexpr int kCaptureDocumentStart = 10;
// The payload of this command is the path of a file; the file's bytes are then handed on under
// kCaptureEmfPage.
constexpr int kCaptureDiskPage = 16;
constexpr int kCaptureEmfPage = 12;
constexpr int kCaptureDibPage = 14;
constexpr int kCaptureXmfPage = 15;
// A printed page file larger than this is dropped rather than read into memory.
constexpr long long kCapturedFileLimit = 256LL << 20;
constexpr int kCapturePresentation = 20;
// The low 24 bits are the job and the top byte is the command: the word 0x10000007 is command 16
// for job 7.
constexpr ULONG_PTR kCaptureJobMask = 0xFFFFFF;

// The three replaceable calls below are shared by all views in the process. Their setters take
// null to put the default back, so the pointers are not null when called.
CDocView::SleepFunction g_sleep = [](DWORD ms) { Sleep(ms); };
// Opens through the application: the flag keeps the document local, the kind marks it.
int OpenThroughApplication(CDvApp& app, const char* path, int flag, int sourceKind) {
    CDvOpenRequest request;
    request.path = path;
    request.local = static_cast<BYTE>(flag);
    request.kind = static_cast<DWORD>(sourceKind);
    return app.OpenDocumentFile(request);
}
CDocView::OpenFunction g_open = OpenThroughApplication;
CDocView::TickFunction g_tick = [] { return GetTickCount(); };

// The whole file of a printed page; false when it cannot be read or is too large.
bool ReadCapturedFile(const std::string& path, std::vector<char>& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    long long size = (static_cast<long long>(high) << 32) | low;
    // An empty file fails as well as an oversized one. The limit is tested before the buffer is
    // sized, and it also guarantees that the size fits the DWORD given to ReadFile. A high part of
    // 1 alone means 4294967296 bytes, far above the 268435456 allowed.
    bool ok = low != INVALID_FILE_SIZE && size > 0 && size <= kCapturedFileLimit;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        DWORD read = 0;
        // A short read counts as a failure, so a partly read page is not imported.
        ok = ReadFile(file, bytes.data(), static_cast<DWORD>(size), &read, nullptr) && read == size;
    }
    CloseHandle(file);
    return ok;
}

// The decimal number a host text holds; 0 when it holds none or one out of range.
DWORD DecimalValue(const std::string& text) {
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // "12ab" gives 12, because reading stops at the first character that is not a digit; "abc"
    // leaves end at the start and gives 0; "4294967296" is one past 32 bits and gives 0.
    if (end == text.c_str() || errno == ERANGE || value > 0xFFFFFFFFull) {
        return 0;
    }
    return static_cast<DWORD>(value);
}

// ANSI form of a host text; empty for null.
std::string Narrow(const unsigned short* wide) {
    if (!wide) {
        return {};
    }
    auto text = reinterpret_cast<LPCWSTR>(wide);
    // A length of -1 makes the returned size include the terminating zero. "abc" asks for 4 bytes,
    // and the string is cut to 3 after the conversion.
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

void CDocView::SetTickFunction(TickFunction tick) {
    g_tick = tick ? tick : [] { return GetTickCount(); };
}

void CDocView::SetOpenFunction(OpenFunction open) {
    g_open = open ? open : OpenThroughApplication;
}

CDocView::CDocView() {
    m_app.Build();
    m_app.StartupHook();
    DvInstallQsHost();
}

// The window goes while the object is still whole: destroying it sends WM_DESTROY, and OnDestroy
// works through m_app, which is gone once this body has ended and the members are destroyed.
CDocView::~CDocView() {
    DvRemoveQsHost();
    DestroyWindow();
    PDDebugInfo("~CDocView");
    PDDebugInfo("Destruct DocView Object");
}

bool CDocView::Create(HWND parent) {
    // A repeated call makes no second window; it only answers whether the first one still exists.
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
    // The object pointer must be stored before WindowProc is installed, since WindowProc finds the
    // object through it and gives messages without one the default handling.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CDocView::WindowProc));
    OnCreate();
    return true;
}

void CDocView::DestroyWindow() {
    // The parent may have destroyed its child already, which leaves a handle here that no longer
    // names a window.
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

// The object is found through a window property, which leaves the container's own user data
// untouched.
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
        // The property is set before the procedure is swapped, so ContainerProc can find this
        // object from its first message. Without it a message would skip both this object and the
        // container's former procedure.
        SetPropA(parent, kContainerProp, reinterpret_cast<HANDLE>(this));
        m_containerPrevious = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CDocView::ContainerProc)));
    }
    m_app.m_hostContainer = m_container;
    m_app.m_hostWindow = m_hWnd;
    DvInstallFocusControl(true);
    if (auto* frame = static_cast<CDvMainFrame*>(m_app.GetMainFrame())) {
        frame->Create(m_hWnd);
    }
    // Page keys and Ctrl+V/Y/Z reach the page view from wherever the viewer's focus is.
    CDvWbView::InstallKeyboardHook(dynamic_cast<CDvWbView*>(m_app.GetPageView()));
    Show(1);
    // Every 500 ms the timer runs the same pump as the engine's wake message, so the pump also
    // runs when no wake arrives.
    m_repaintTimer = SetTimer(m_hWnd, kDvRepaintTimer, 500, nullptr);
    if (CDvRemoteView* view = m_app.GetRemoteView()) {
        view->SetWakeTarget(m_hWnd, kDvMessageEngineWake);
    }
}

// Runs inside WM_DESTROY while the window handle is still valid, which KillTimer and the removal
// of queued messages rely on. The engine's wake target is withdrawn early, before the application
// shuts down.
void CDocView::OnDestroy() {
    PDDebugInfo("CDocView::OnDestroy");
    CDvWbView::RemoveKeyboardHook();
    if (CDvRemoteView* view = m_app.GetRemoteView()) {
        view->SetWakeTarget(nullptr, 0);
    }
    if (m_repaintTimer) {
        KillTimer(m_hWnd, kDvRepaintTimer);
        m_repaintTimer = 0;
    }
    if (m_container && IsWindow(m_container)) {
        PDDebugInfo("Unsubclass container window");
        Unsubclass();
    }
    DvInstallFocusControl(false);
    m_app.OnWindowShutdown();
    m_app.EndPrintCapturerHook();
    // Pages the capture driver still has queued have no window to go to.
    MSG pending{};
    while (PeekMessageA(&pending, m_hWnd, WM_COPYDATA, WM_COPYDATA, PM_REMOVE)) {
    }
    m_app.RemovePrintCapturer();
}

// Can be called twice, by QuitApp and later by OnDestroy: clearing m_containerPrevious makes the
// second call do nothing. The old procedure returns before the property goes, so ContainerProc is
// not left installed without its object.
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
        // Messages that follow WM_DESTROY, such as WM_NCDESTROY, now find no object in WindowProc
        // and go to the default procedure. The detaching above therefore runs once for a window.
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
        // This window keeps no keyboard focus for itself and hands it to the main frame when that
        // has a window.
        if (CDvFrame* frame = m_app.GetMainFrame(); frame && frame->HasWindow()) {
            SetFocus(frame->m_hWnd);
        }
        return 0;
    case WM_COMMAND:
        m_app.RouteEvent(static_cast<int>(wParam), 0);
        return 0;
    case kDvMessageEngineWake:
        m_app.OnTimerTick(kDvTickPump);
        return 0;
    case WM_TIMER:
        if (wParam == kDvRepaintTimer) {
            m_app.OnTimerTick(kDvTickPump);
        } else if (wParam == kDvImportTimer || wParam == kDvInfoPageTimer) {
            m_app.OnTimerTick(static_cast<int>(wParam));
        } else {
            return DefWindowProcA(m_hWnd, message, wParam, lParam);
        }
        return 0;
    case WM_COPYDATA:
        return OnCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case 1054:
    case 1055:
        return 0;
    case kDvMessageSavedPath: {
        // The handler takes ownership of the text. The sender must allocate it with new char[] and
        // must not free it after the message has been accepted.
        std::unique_ptr<char[]> path(reinterpret_cast<char*>(lParam));
        m_app.SendSavedPath(path.get(), static_cast<int>(wParam));
        return 0;
    }
    case kDvMessageInfoPageRepaint:
        m_app.RepaintInfoPage(reinterpret_cast<const RECT*>(wParam), static_cast<LONG>(lParam), false, true);
        return 0;
    default:
        return DefWindowProcA(m_hWnd, message, wParam, lParam);
    }
}

LRESULT CDocView::OnContainerMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Both are copied first because the handling may unsubclass the container, as QuitApp does,
    // which clears m_containerPrevious. The call at the end still needs the procedure that was
    // current on entry.
    HWND container = m_container;
    WNDPROC previous = m_containerPrevious;
    switch (message) {
    case WM_SIZE: {
        RECT outer{};
        RECT inner{};
        GetClientRect(container, &outer);
        if (m_hWnd) {
            GetClientRect(m_hWnd, &inner);
            // The child is moved only if the sizes differ, which avoids a needless repaint. The
            // message ends here and does not reach the container's former procedure.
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
        // Windows uses the low four bits of wParam internally, so they are masked off before the
        // comparison: 0xF063 becomes 0xF060, which is SC_CLOSE.
        if ((wParam & 0xFFF0) == SC_CLOSE) {
            PDDebugInfo(">>>>>Hook container window SC_CLOSE<<<<<");
            // The viewer shuts down before the container may close. WM_CLOSE is posted, not sent,
            // so it is handled after this call has returned, and the original command is swallowed
            // to avoid a second close.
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
        // Hiding removes the keyboard hook, so showing puts it back; the test keeps OnCreate's
        // fresh hook from being installed twice.
        if (!CDvWbView::GetKeyboardHookTarget()) {
            CDvWbView::InstallKeyboardHook(dynamic_cast<CDvWbView*>(m_app.GetPageView()));
        }
    } else if (frame && frame->HasWindow()) {
        ShowWindow(frame->m_hWnd, SW_HIDE);
        CDvWbView::RemoveKeyboardHook();
    }
    return 0;
}

// Common part of both enroll calls; `trace` must hold one %d for the application kind. A failure
// is shown to the user in a message box, but the return value is 0 either way, so the host cannot
// read the outcome from it.
int CDocView::Enroll(const char* trace, unsigned short* name, long a, long b, unsigned short* s1,
                     unsigned short* s2, unsigned short* s3, bool first) {
    int kind = m_app.GetApplicationKind();
    PDDebugInfo(trace, kind);
    CDvRemoteView* view = m_app.GetRemoteView();
    if (view && kind >= 1 && kind <= 9) {
        view->SetRegistrationCode(kKindRegistrationCode);
    }
    std::string second = Narrow(s1);
    std::string third = Narrow(s2);
    PDJoinEnrollText(second.c_str(), third.c_str(), Narrow(s3).c_str(), m_enrollText);
    // Only a first enrollment with a third text worth 1, such as "1" or "01", makes the
    // participant silent. Enrolling again passes false and leaves that setting as it was.
    if (first && view && !third.empty() && DecimalValue(third) == 1) {
        view->SetSilentParticipant(true);
    }
    // The engine keys its node controller by the host's first text, as a 32-bit value.
    int result = view ? view->Enroll(DecimalValue(Narrow(name)), static_cast<WORD>(a), static_cast<DWORD>(b),
                                     DecimalValue(second), nullptr)
                      : kDvEnrollFailed;
    if (result != 0) {
        PDMessageBoxId(kEnrollFailedText, MB_OK);
    }
    return 0;
}

int CDocView::SessionEnroll3(unsigned short* name, long a, long b, unsigned short* s1, unsigned short* s2,
                             unsigned short* s3) {
    Enroll("Session Enroll3, Current Application=%d", name, a, b, s1, s2, s3, true);
    TouchRemotePrinting();
    return 0;
}

int CDocView::SessionReEnroll(unsigned short* name, long a, long b, unsigned short* s1, unsigned short* s2,
                              unsigned short* s3) {
    return Enroll("Session ReEnroll, Current Application=%d", name, a, b, s1, s2, s3, false);
}

// Moves the last-active time forward only while remote printing is on; otherwise the host keeps
// reading the earlier tick.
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
        SetCursor(LoadCursorA(nullptr, IDC_WAIT));
        // The container is released before the cleanup, so that its messages no longer enter an
        // application that is being taken apart.
        PDDebugInfo("Unsubclass container window in docview object");
        Unsubclass();
        PDDebugInfo("PreCleanup docview object");
        m_app.PreCleanup();
        if (m_app.GetApplicationKind() == 0) {
            m_app.EndPrintCapturerHook();
        }
        m_app.EndMenu();
        if (m_container && IsWindow(m_container) && m_app.GetApplicationKind() == 0) {
            ClosePopupDialogs();
        }
        PDDebugInfo("Sleep 2 seconds for uninstall print hook");
        // Blocks the calling thread for the whole pause, 2000 ms with the default function, so the
        // host waits in this call.
        g_sleep(kQuitPause);
    }
    TouchRemotePrinting();
    return 0;
}

// The list is parsed completely before the first file is opened, so a malformed list opens nothing
// and gives 0. The 1 at the end means the list was readable; results of single opens are not
// collected.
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
    // A nonzero `reserved` is refused like empty data: nothing is opened and the host gets 0 in
    // `out`.
    if (data && length != 0 && reserved == 0) {
        result = OpenList(data, length, kPredownloadedKind);
    }
    if (out) {
        *out = result;
    }
    return 0;
}

// One entry for many host commands, chosen by `code`; the meaning of the other arguments changes
// with it. The return value is 0 in all cases, and the answer goes to `out`. It starts at 0 and
// stays so for unknown codes and for 5, 6, 7 and 12, which report nothing.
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
        // Bit 0 of `a` is the switch, and bit 1 says whether `b` is a budget. With a = 3 and b =
        // 500 the switch is 1 and the budget 500; with a = 1 the budget is -1 whatever `b` holds.
        m_app.m_limitSwitch = static_cast<int>(a & 1);
        m_app.m_richMediaBudget = (a & 2) ? static_cast<int>(b) : -1;
        // Here `data` is a number in pointer form and must not be dereferenced. 0x40000 turns
        // attendee import on, 0x80000 turns it off, and another value leaves it as it was.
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
        m_app.SetDocumentVisibilityMode(a != 0 ? 1 : 0);
        result = 1;
        break;
    case 4:
        m_app.SetPanelist(a != 0 ? 1 : 0);
        result = 1;
        break;
    case 5:
        // With a request record the first stage, without one the second (mode b).
        if (a) {
            m_app.GetHostServices().twoStage.RunFirstStage(m_app, *reinterpret_cast<const CDvTwoStageRequest*>(a));
        } else {
            m_app.GetHostServices().twoStage.RunSecondStage(m_app, static_cast<int>(b));
        }
        break;
    case 7:
        m_app.SaveAllForFax(reinterpret_cast<const char*>(a));
        break;
    case 6:
        m_app.SetInfoTemplate(reinterpret_cast<const char*>(a));
        break;
    case 9:
        result = m_app.SetKnownDocumentFiles(data, static_cast<DWORD>(length)) ? 1 : 0;
        break;
    case 8:
        m_app.SetSharedDocumentCount(static_cast<int>(b));
        result = 1;
        break;
    case 10: {
        std::string path;
        if (PDTextOfLength(data, length, kTextLimit, path)) {
            result = m_app.OpenRichMediaFile(path.c_str(), static_cast<int>(a)) ? 1 : 0;
        }
        break;
    }
    case 11:
        // `b` decides whether `a` counts: a = 7 with b = 0 stores 0.
        m_app.m_escape11 = b != 0 ? static_cast<int>(a) : 0;
        result = 1;
        break;
    case 12:
        OpenList(data, length, kListKind);
        break;
    case 13:
        result = m_app.CloseDocumentsAsking();
        break;
    case 14:
        result = m_app.SetApplicationOption(a, b) ? 1 : 0;
        break;
    case 15:
        m_app.m_escape15 = static_cast<int>(a);
        result = 1;
        break;
    case 100:
        // Only the low 16 bits of the count are reported.
        result = static_cast<WORD>(m_app.GetDocuments().size());
        break;
    case 101:
        result = m_app.IsSessionReady() ? 1 : 0;
        break;
    case 102:
        result = m_app.GetFirstSaveState();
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

// The setting is kept here, in the application and in the remote view, so a change has to reach
// all three. The activity tick is set even when printing is being turned off.
int CDocView::EnableRemotePrinting(long enable) {
    m_remotePrintingEnabled = static_cast<int>(enable);
    m_app.m_remotePrintingEnabled = m_remotePrintingEnabled;
    if (CDvRemoteView* view = m_app.GetRemoteView()) {
        view->SetRemotePrintingSupport(static_cast<DWORD>(enable));
    }
    m_app.m_lastActiveTick = GetTickCount();
    return 0;
}

// Both values steer OnCopyData: while remote printing is on, a zero `supported` together with a
// callback makes it drop captured pages and call the host back instead.
int CDocView::SetIsSupported(int supported, void* callback) {
    m_remotePrintingSupported = supported;
    m_unsupportedCallback = callback;
    m_app.m_lastActiveTick = GetTickCount();
    return 0;
}

// Common end of the state queries: logs the answer and writes it as 1 or 0. `trace` must hold one
// %d.
int CDocView::Answer(long* out, bool value, const char* trace) {
    PDDebugInfo(trace, value ? 1 : 0);
    if (out) {
        *out = value ? 1 : 0;
    }
    return 0;
}

int CDocView::Undo(long) {
    PDDebugInfo("Undo last change");
    if (auto* document = dynamic_cast<CPDDocument*>(m_app.GetActiveDocument())) {
        document->Undo();
    }
    return 0;
}

int CDocView::Redo(long) {
    PDDebugInfo("Redo last changed");
    if (auto* document = dynamic_cast<CPDDocument*>(m_app.GetActiveDocument())) {
        document->Redo();
    }
    return 0;
}

int CDocView::CopyPage(long) {
    PDDebugInfo("Copy page to clipboard");
    if (auto* document = dynamic_cast<CPDDocument*>(m_app.GetActiveDocument())) {
        document->CopyPageToClipboard();
    }
    return 0;
}

int CDocView::GetAttendeePrivileges(long* out) {
    DWORD mask = PDGetPrivilegeMask(0);
    PDDebugInfo("GetAttendeePrivileges dwAttendee=%x", static_cast<unsigned>(mask));
    if (out) {
        *out = static_cast<long>(mask);
    }
    return 0;
}

int CDocView::GetOpenFileDialogState(long* out) {
    return Answer(out, m_app.HasPrivilege(kPDPrivilegeOpen), "Get open file dialog state=%d");
}

int CDocView::GetCopyPageState(long* out) {
    CPDDocBase* document = m_app.GetActiveDocument();
    return Answer(out, CDvApp::GetPageCount(document) > 0 && m_app.HasPrivilege(kPDPrivilegeCopyPage),
                  "Copy page state=%d");
}

int CDocView::GetClearAnnotationState(long* out) {
    CPDDocBase* document = m_app.GetActiveDocument();
    // The page count comes from a static call that is given the pointer even when no document is
    // active; the null test then guards the member call after it.
    bool state = m_app.HasPrivilege(kPDPrivilegeUndo) && CDvApp::GetPageCount(document) > 0 && document &&
                 document->GetDocumentId() != kDvQuickStartId;
    return Answer(out, state, "Get clear annotation state=%d");
}

int CDocView::GetSaveAsDialogState(long* out) {
    CPDDocBase* document = m_app.GetActiveDocument();
    // The page count test has to stay ahead of the document's ID: it must fail for a null
    // document, because the next operand dereferences the pointer without a test of its own.
    bool state = m_app.HasPrivilege(kPDPrivilegeSave) && CDvApp::GetPageCount(document) > 0 &&
                 !CDvRemoteView::IsSpecialDocument(static_cast<DWORD>(document->GetDocumentId()));
    return Answer(out, state, "Get save as dialog state=%d");
}

int CDocView::GetPrintState(long* out) {
    CPDDocBase* document = m_app.GetActiveDocument();
    bool state = m_app.HasPrivilege(kPDPrivilegePrint) && CDvApp::GetPageCount(document) > 0 &&
                 !CDvRemoteView::IsSpecialDocument(static_cast<DWORD>(document->GetDocumentId()));
    TouchRemotePrinting();
    return Answer(out, state, "Get print state=%d");
}

int CDocView::GetAnnotateState(long* out) {
    CPDDocBase* document = m_app.GetActiveDocument();
    // Asks for the undo privilege, as the clear-annotation query does, but needs no pages; a
    // document with the first share flag set cannot be annotated.
    bool state = m_app.HasPrivilege(kPDPrivilegeUndo) && document && !document->State().TestShareFlag(true) &&
                 !CDvRemoteView::IsSpecialDocument(static_cast<DWORD>(document->GetDocumentId()));
    return Answer(out, state, "Get Annotate State = %d");
}

int CDocView::SetRosterState(long state) {
    PDDebugInfo("SetRosterState to: %d", static_cast<int>(state));
    if (auto* document = dynamic_cast<CPDDocument*>(m_app.GetActiveDocument())) {
        document->SetRosterState(static_cast<int>(state));
    }
    return 0;
}

int CDocView::GetRosterState(long* out) {
    auto* document = dynamic_cast<CPDDocument*>(m_app.GetActiveDocument());
    int state = document ? document->GetRosterState() : 0;
    PDDebugInfo("GetRosterState to: %d", state);
    if (out) {
        *out = state;
    }
    return 0;
}

int CDocView::InstallMBPrinterDriverOnly(long* out) {
    // The printer installation is the import component's, loaded for it when not yet there.
    IDvImportComponent* component = m_app.CreateImportComponent();
    const int installed = component ? component->InstallPrinter() : 0;
    if (out) {
        *out = installed;
    }
    TouchRemotePrinting();
    return 0;
}

// Brings the viewer forward at the start of a print run, not at each page. The tick is renewed on
// every call, so pages that keep coming within kDvRestoreSilence return early, and the window
// comes up again only after a longer gap.
void CDocView::RestoreHiddenViewer(bool show) {
    DWORD now = g_tick();
    // Unsigned subtraction gives the right gap across a wrap of the tick count. A stored tick of 0
    // stands for no earlier print.
    DWORD silence = now - m_lastPrintTick;
    bool first = m_lastPrintTick == 0;
    m_lastPrintTick = now;
    if (!first && silence <= kDvRestoreSilence) {
        return;
    }
    HWND top = m_hWnd ? GetAncestor(m_hWnd, GA_ROOT) : nullptr;
    if (!top) {
        return;
    }
    // A minimized window is restored whatever `show` says; the flag matters only for a window that
    // is not minimized.
    ShowWindow(top, IsIconic(top) ? SW_RESTORE : show ? SW_SHOW : SW_HIDE);
    SetForegroundWindow(top);
}

void CDocView::ClosePopupDialogs() { m_app.CloseDialogs(m_container, true); }

// The sender of WM_COPYDATA is blocked until ReplyMessage or the return, and its payload can be
// read only until then. Long imports therefore take what they need first, release the sender and
// then work from their own data; branches without ReplyMessage keep it waiting to the end.
LRESULT CDocView::OnCopyData(const COPYDATASTRUCT* data) {
    PDDebugInfo("On receive print data");
    if (!data) {
        PDDebugInfo("No data in copy data structure");
        return 1;
    }
    auto word = static_cast<DWORD>(data->dwData);
    int command = static_cast<int>(word >> 24);
    DWORD job = word & kCaptureJobMask;
    PDDebugInfo("OnCopyData, jobid: %08x, command: %d, cbData: %u, lpData: %p", static_cast<unsigned>(job), command,
                static_cast<unsigned>(data->cbData), data->lpData);
    // A zero length makes the payload null even if the sender gave a pointer, so the branches
    // below need a single test.
    const void* payload = data->cbData ? data->lpData : nullptr;
    // Without support for remote printing the job is not imported: the host is told once, at the
    // document's start, and page data is dropped. A spooled page file is deleted here because no
    // later step will read it.
    if (PDIsRemotePrinting() && !m_remotePrintingSupported && m_unsupportedCallback) {
        PDDebugInfo("RP, the condition of unsupporting RP is satisfied");
        if (command == kCaptureDocumentStart) {
            reinterpret_cast<UnsupportedCallback>(m_unsupportedCallback)(0);
        } else if (command == kCaptureDiskPage) {
            // Only the driver's spool files in the temporary folder are the viewer's to delete.
            std::string path;
            char temp[MAX_PATH] = {};
            DWORD tempLength = GetTempPathA(MAX_PATH, temp);
            // GetTempPathA gives 0 on failure and the needed size when the buffer is too small, so
            // both ends are checked before the folder is compared. The path must also parse and
            // lie inside that folder before anything is deleted.
            if (PDCapturePath(static_cast<const unsigned char*>(payload), data->cbData, kTextLimit, path) &&
                tempLength > 0 && tempLength < MAX_PATH && PDIsInsideFolder(path, temp) &&
                GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
                DeleteFileA(path.c_str());
            }
        }
        ReplyMessage(1);
        return 1;
    }
    // A presentation header does not bring up a hidden viewer; other captures do.
    if (!IsWindowVisible(m_hWnd) && command != kCapturePresentation) {
        RestoreHiddenViewer(true);
    }
    PDDebugInfo("Begin process print data");
    if (command == kCaptureDocumentStart) {
        // The start is handled before the reply, so the sender cannot go on to its first page
        // until the application has taken in the job.
        m_app.HandlePrintCapture(command, job, nullptr, 0);
        ReplyMessage(1);
    } else if (command == kCapturePresentation) {
        // The importer header record: the application releases the sender once it has read it.
        m_app.HandlePrintCapture(command, job, payload, payload ? data->cbData : 0);
    } else if (command == kCaptureDiskPage) {
        std::string path;
        if (PDCapturePath(static_cast<const unsigned char*>(payload), data->cbData, kTextLimit, path)) {
            PDDebugInfo("Import disk file, filename %s", path.c_str());
            std::vector<char> bytes;
            if (ReadCapturedFile(path, bytes)) {
                // The file is completely in memory by now, so the import no longer depends on what
                // the sender does with it once released.
                ReplyMessage(1);
                m_app.HandlePrintCapture(kCaptureEmfPage, job, bytes.data(), static_cast<DWORD>(bytes.size()));
            } else {
                PDDebugInfo("Alloc data buffer failed, discard this page");
            }
        }
    } else if (command == kCaptureEmfPage || command == kCaptureDibPage || command == kCaptureXmfPage) {
        PDDebugInfo("Import page, copy data to buffer=%u", static_cast<unsigned>(data->cbData));
        if (!payload) {
            PDDebugInfo("Bad data block in copy data");
        } else {
            // The sender may reuse its block as soon as it is released: import from our own copy.
            std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[data->cbData]);
            if (copy) {
                std::memcpy(copy.get(), payload, data->cbData);
                ReplyMessage(1);
                m_app.HandlePrintCapture(command, job, copy.get(), data->cbData);
            } else {
                PDDebugInfo("Alloc data buffer failed, process data directly");
                // Without a copy the sender's block is read directly, so there is no early reply
                // here: the sender stays blocked until the import is done and its memory remains
                // valid.
                m_app.HandlePrintCapture(command, job, payload, data->cbData);
            }
        }
    } else {
        // Commands not known here are still passed on, without their data, and the sender is
        // released first.
        ReplyMessage(1);
        m_app.HandlePrintCapture(command, job, nullptr, 0);
    }
    PDDebugInfo("End process print data");
    return 1;
}
