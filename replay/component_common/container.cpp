/*
 * Fits a plug-in's list window into a dialog that covers the framework's pane and keeps the three
 * in step. CreateWnd creates the dialog, whose WM_INITDIALOG subclasses the pane and has the list
 * window create itself inside. From then on a new size travels from the pane through
 * CMsgDispatcher to the dialog and from there to the list. Teardown starts at the dialog's
 * WM_DESTROY, which takes the subclass off and destroys the list window; the list object must
 * still exist at that point. The map from window to dispatcher is shared without a lock, so calls
 * belong on one thread.
 */
#include "container.h"

#include <map>

#include "player_mgr.h"

namespace {

constexpr int kTemplateList = 2101;

// Dispatchers by subclassed window; everything runs on the user-interface thread.
std::map<HWND, CMsgDispatcher*>& Dispatchers() {
    static std::map<HWND, CMsgDispatcher*> map;
    return map;
}

}  // namespace

// m_window is still set if the subclass could not be taken off. Removing the entry then makes
// WindowProc, which is still in the chain, fall back to DefWindowProcA and not call a deleted
// object.
CMsgDispatcher::~CMsgDispatcher() {
    if (m_window)
        Dispatchers().erase(m_window);
}

// One dispatcher serves one window: a second call fails until UnsubclassWindow has cleared
// m_window.
BOOL CMsgDispatcher::SubclassWindow(HWND window) {
    if (!IsWindow(window) || m_window)
        return FALSE;
    m_window = window;
    // The entry goes in before the procedure is swapped, because WindowProc sends messages for a
    // window it can't find to DefWindowProcA, past the pane's own procedure.
    Dispatchers()[window] = this;
    m_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CMsgDispatcher::WindowProc)));
    return TRUE;
}

void CMsgDispatcher::UnsubclassWindow() {
    if (!m_window)
        return;
    if (IsWindow(m_window) &&
        GetWindowLongPtrA(m_window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CMsgDispatcher::WindowProc))
        SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previous));
    else {
        // A later subclass sits on top: the chain stays as it is and keeps calling this
        // plug-in's procedure, so the plug-in stays loaded for good.
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCSTR>(&CMsgDispatcher::WindowProc), &self);
        return;
    }
    Dispatchers().erase(m_window);
    m_window = nullptr;
    m_previous = DefWindowProcA;
}

// Ends, as dialogs with code 0, the visible top-level popups the pane owns.
void CMsgDispatcher::EndPaneBoxes(HWND pane) {
    // The callback returns TRUE to go on with the enumeration, so several open boxes end in one
    // call. The lambda captures nothing, as a Windows callback requires, and so gets the pane
    // through the LPARAM.
    EnumWindows(
        [](HWND window, LPARAM owner) -> BOOL {
            const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
            if (GetWindow(window, GW_OWNER) == reinterpret_cast<HWND>(owner) && IsWindowVisible(window) &&
                (style & WS_POPUP))
                EndDialog(window, 0);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(pane));
}

LRESULT CALLBACK CMsgDispatcher::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The object is looked up in the map, which leaves the pane's own user data untouched.
    auto it = Dispatchers().find(window);
    if (it == Dispatchers().end())
        return DefWindowProcA(window, message, wParam, lParam);
    return it->second->HandleMessage(message, wParam, lParam);
}

LRESULT CMsgDispatcher::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Copies, because a nested call below can run UnsubclassWindow, which resets both members; the
    // final CallWindowProcA still needs the old values.
    const HWND window = m_window;
    const WNDPROC previous = m_previous;
    const HWND dialog = m_container ? m_container->Dialog() : nullptr;
    const IRVPUICtrl* list = m_container ? m_container->ListWindow() : nullptr;
    const bool passesEverything = list && list->PaneSeesEveryMessage();
    switch (message) {
    case WM_DESTROY:
        // The dialog, a child of the pane, goes with it in any case.
        if (passesEverything)
            break;
        if (IsWindow(dialog))
            DestroyWindow(dialog);
        return 0;
    case WM_MOVE:
    case WM_SIZE:
        if (m_container && IsWindow(dialog))
            m_container->FollowParent();
        break;
    case WM_ACTIVATE:
        if (!passesEverything && wParam != 0 && IsWindow(dialog))
            SetFocus(dialog);
        break;
    case WM_SETFOCUS:
        if (IsWindow(dialog))
            SetFocus(dialog);
        break;
    // A modal box disables its owner, so a disabled pane is the sign that one is open.
    case WM_SYSCOMMAND:
        // Closing the pane while a box of it is up: the boxes end first.
        if (list && list->EndsPaneBoxesOnSystemCommand() && IsWindow(dialog) && !IsWindowEnabled(window))
            EndPaneBoxes(window);
        break;
    default: break;
    }
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

CRVPPlayerContainer::CRVPPlayerContainer(IRVPUICtrl* listWindow) : m_list(listWindow) {}

// The dialog goes first: its WM_DESTROY still asks m_list for the window to destroy.
CRVPPlayerContainer::~CRVPPlayerContainer() {
    if (IsWindow(m_dialog))
        DestroyWindow(m_dialog);
    m_list.reset();
}

IRVPUICtrl* CRVPPlayerContainer::CreateWnd(HWND parent) {
    m_parent = parent;
    Create(parent);
    return m_list.get();
}

// The dialog procedure has already set m_dialog and built the list window by the time
// CreateDialogParamA returns. The result is 1 even if no dialog came up; m_dialog tells the
// difference.
int CRVPPlayerContainer::Create(HWND parent) {
    HWND dialog = CreateDialogParamA(RVPResourceModule(), MAKEINTRESOURCEA(RVPContainerTemplate()), parent,
                                     &CRVPPlayerContainer::DialogProc, reinterpret_cast<LPARAM>(this));
    if (dialog)
        m_dialog = dialog;
    return 1;
}

void CRVPPlayerContainer::FollowParent() {
    RECT rc{};
    if (!IsWindow(m_dialog) || !IsWindow(m_parent) || !GetClientRect(m_parent, &rc))
        return;
    MoveWindow(m_dialog, 0, 0, rc.right - rc.left, rc.bottom - rc.top, TRUE);
}

INT_PTR CALLBACK CRVPPlayerContainer::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that arrive before WM_INITDIALOG find no object in DWLP_USER and get FALSE.
    // m_dialog is set here because HandleMessage uses it before the creating call has returned.
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        reinterpret_cast<CRVPPlayerContainer*>(lParam)->m_dialog = dialog;
    }
    auto* self = reinterpret_cast<CRVPPlayerContainer*>(GetWindowLongPtrA(dialog, DWLP_USER));
    return self ? self->HandleMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CRVPPlayerContainer::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        if (m_parent) {
            m_dispatcher.SubclassWindow(m_parent);
            HWND outer = GetParent(m_dialog);
            RECT rc{};
            // Posted, not sent, since the list window does not exist yet. When the message
            // arrives, the subclassed pane sizes the dialog and that sizes the list. Width goes in
            // the low word and height in the high word: 640 by 480 gives 0x01E00280.
            if (IsWindow(outer) && GetClientRect(outer, &rc))
                PostMessageA(outer, WM_SIZE, 0,
                             static_cast<LPARAM>((rc.right - rc.left) & 0xFFFF) |
                                 static_cast<LPARAM>((rc.bottom - rc.top) & 0xFFFF) << 16);
            ShowWindow(m_dialog, SW_SHOW);
        }
        // The list window alone fills the dialog.
        if (HWND placeholder = GetDlgItem(m_dialog, kTemplateList))
            DestroyWindow(placeholder);
        if (m_list)
            m_list->InitializeUI(m_dialog);
        return TRUE;
    case WM_SIZE: {
        HWND list = ListHwnd();
        RECT rc{};
        if (IsWindow(list) && GetClientRect(m_dialog, &rc))
            MoveWindow(list, 0, 0, rc.right - rc.left, rc.bottom - rc.top, TRUE);
        return TRUE;
    }
    case WM_DESTROY: {
        // The pane is released before the list window goes. Clearing m_dialog afterwards keeps the
        // destructor from destroying the dialog a second time.
        m_dispatcher.UnsubclassWindow();
        HWND list = ListHwnd();
        if (IsWindow(list))
            DestroyWindow(list);
        m_dialog = nullptr;
        return TRUE;
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM: return m_list && m_list->OnOwnerMessage(message, wParam, lParam) ? TRUE : FALSE;
    case WM_CLOSE:
        if (m_list && m_list->ContainerClosesOnClose())
            DestroyWindow(m_dialog);
        return TRUE;
    case WM_COMMAND: return TRUE;
    // For this message a dialog procedure returns the brush itself and not TRUE. It is a system
    // brush, so nobody deletes it.
    case WM_CTLCOLORDLG: return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
    default: return FALSE;
    }
}

