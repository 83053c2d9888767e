// The control's window inside the host's volume window: it takes over the host window's
// frame (size, title, closing) and hosts the volume panel.
#include "audio_client_ctrl.h"

#include "module_services.h"
#include "volume_window_skin.h"

namespace {

constexpr char kWindowClass[] = "OrvAudioClientCtrlWnd";
constexpr char kControlProperty[] = "OrvAudioClientCtrl";
// The host window's procedure before the control's, kept on the window itself: a host that
// subclassed the window after the control still calls the control's procedure once the
// control is gone, and its messages must reach the host's own procedure then.
constexpr char kPreviousProcProperty[] = "OrvAudioClientCtrlPrevProc";
constexpr char kNotMinimizedProperty[] = "OrvNotMinimizedAfterSharing";
constexpr UINT kTitleString = 25102;
constexpr UINT kVolumeIcon = 25103;
constexpr char kDefaultTitle[] = "Volume";
constexpr int kParentX = 10;
constexpr int kParentY = 10;
constexpr int kParentWidth = 280;
constexpr int kParentHeight = 220;

void RegisterWindowClass() {
    WNDCLASSA existing{};
    if (GetClassInfoA(GetVoicemodModule(), kWindowClass, &existing))
        return;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &DefWindowProcA;
    windowClass.hInstance = GetVoicemodModule();
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);
}

// Ends the visible popups the window owns (the dialogs that disabled it).
void EndOwnedPopups(HWND owner) {
    EnumWindows(
        [](HWND window, LPARAM ownerValue) -> BOOL {
            const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
            if (GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(ownerValue) && IsWindowVisible(window) &&
                (style & WS_POPUP) && !EndDialog(window, IDCANCEL))
                PostMessageA(window, WM_CLOSE, 0, 0);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(owner));
}

}  // namespace

void CMMAudioClientCtrl::CreateOwnWindow(HWND parent) {
    if (!IsWindow(parent))
        return;
    RegisterWindowClass();
    RECT client{};
    GetClientRect(parent, &client);
    m_window = CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                               client.right - client.left, client.bottom - client.top, parent, nullptr,
                               GetVoicemodModule(), nullptr);
    if (!m_window)
        return;
    SetPropA(m_window, kControlProperty, this);
    SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CMMAudioClientCtrl::WindowProc));
    // What the window does when it is created, now that it reaches the control.
    OnWindowMessage(m_window, WM_CREATE, 0, 0);
}

void CMMAudioClientCtrl::DestroyOwnWindow() {
    if (m_window && IsWindow(m_window))
        DestroyWindow(m_window);
    m_window = nullptr;
}

void CMMAudioClientCtrl::ForgetParentWindow() {
    HWND parent = m_volumeWindow;
    if (parent && IsWindow(parent) && GetPropA(parent, kControlProperty) == this)
        RemovePropA(parent, kControlProperty);
}

LRESULT CALLBACK CMMAudioClientCtrl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = static_cast<CMMAudioClientCtrl*>(GetPropA(window, kControlProperty));
    return control ? control->OnWindowMessage(window, message, wParam, lParam)
                   : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK CMMAudioClientCtrl::ParentProc(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* control = static_cast<CMMAudioClientCtrl*>(GetPropA(parent, kControlProperty)))
        return control->OnParentMessage(parent, message, wParam, lParam);
    // The control is gone while a later procedure of the host still leads here.
    auto previous = reinterpret_cast<WNDPROC>(GetPropA(parent, kPreviousProcProperty));
    if (message == WM_NCDESTROY)
        RemovePropA(parent, kPreviousProcProperty);
    return previous ? CallWindowProcA(previous, parent, message, wParam, lParam)
                    : DefWindowProcA(parent, message, wParam, lParam);
}

// Gives the host window its own procedure back when the control's is still the one installed;
// otherwise the host's later procedure keeps leading through the control's.
void CMMAudioClientCtrl::UnhookParent(HWND parent, bool parentGoing) {
    if (!parent || !IsWindow(parent))
        return;
    if (GetWindowLongPtrA(parent, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&CMMAudioClientCtrl::ParentProc)) {
        if (parentGoing)
            return;
        // The host's later procedure keeps calling this library's: it stays loaded for good.
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCSTR>(&CMMAudioClientCtrl::ParentProc), &self);
        return;
    }
    SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_parentProc));
    RemovePropA(parent, kControlProperty);
    RemovePropA(parent, kPreviousProcProperty);
}

LRESULT CMMAudioClientCtrl::OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND parent = m_volumeWindow;
    switch (message) {
    case WM_CREATE: {
        const LONG style = GetWindowLongA(parent, GWL_STYLE);
        SetWindowLongA(parent, GWL_STYLE, style & ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
        if (HANDLE icon = LoadImageA(GetResourceInstance(), MAKEINTRESOURCEA(kVolumeIcon), IMAGE_ICON, 0, 0, 0))
            SendMessageA(parent, WM_SETICON, 1, reinterpret_cast<LPARAM>(icon));
        SetPropA(parent, kControlProperty, this);
        if (!m_skin)
            m_skin = std::make_unique<CVolumeWindowSkin>();
        m_parentProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CMMAudioClientCtrl::ParentProc)));
        SetPropA(parent, kPreviousProcProperty, reinterpret_cast<HANDLE>(m_parentProc));
        PostMessageA(parent, WM_SIZE, 0, 0);
        MoveWindow(parent, kParentX, kParentY, kParentWidth, kParentHeight, TRUE);
        char title[128] = {};
        if (LoadResString(kTitleString, title, sizeof title) <= 0)
            CopyStringBounded(title, kDefaultTitle, sizeof title);
        SetWindowTextA(parent, title);
        if (m_panel.Create(window, this))
            m_panelWindow = m_panel.Window();
        SetPropA(parent, kNotMinimizedProperty, reinterpret_cast<HANDLE>(1));
        m_follow.Start(window, parent);
        return 0;
    }
    case WM_SIZE:
        if (HWND panel = m_panel.Window())
            MoveWindow(panel, 0, 0, kPanelWidth, kPanelHeight, TRUE);
        return 0;
    case WM_TIMER:
        if (wParam == CFollowParentWindow::kTimerId)
            m_follow.OnTimer();
        return 0;
    case WM_DESTROY:
        FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::OnDestroy()");
        m_follow.Stop();
        m_panelWindow = nullptr;
        UnhookParent(parent, false);
        m_skin.reset();
        RemovePropA(window, kControlProperty);
        if (window == m_window)
            m_window = nullptr;
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

LRESULT CMMAudioClientCtrl::OnParentMessage(HWND parent, UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_skin) {
        LRESULT result = 0;
        if (m_skin->Process(parent, message, wParam, lParam, result))
            return result;
    }
    if (message == WM_SIZE && m_window) {
        RECT client{};
        RECT own{};
        GetClientRect(parent, &client);
        GetClientRect(m_window, &own);
        if (client.right != own.right || client.bottom != own.bottom)
            MoveWindow(m_window, 0, 0, client.right, client.bottom, TRUE);
    }
    // While the audio runs the volume window is only hidden: the host shows it again.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        if (m_initialised) {
            ShowWindow(parent, SW_HIDE);
            return 0;
        }
        // Closing for good: the dialogs that hold the window disabled end first.
        if (!IsWindowEnabled(parent))
            EndOwnedPopups(parent);
    }
    WNDPROC previous = m_parentProc;
    if (message == WM_DESTROY) {
        // The host window goes first: its procedure and the control's window go back.
        UnhookParent(parent, true);
    }
    return previous ? CallWindowProcA(previous, parent, message, wParam, lParam)
                    : DefWindowProcA(parent, message, wParam, lParam);
}
