// The address dialog's store of the two texts and its modal and modeless runs.
#include "address_dlg.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include <win32/system_parameters.h>

#include "address_history.h"
#include "kvf_values.h"
#include "pagehost_module.h"
#include "web_component.h"

namespace {

constexpr int kAddressDialogId = 14102;
constexpr int kAddressNameEdit = 14202;
constexpr int kAddressCombo = 14203;
constexpr int kAddressHiddenControl = 14205;
constexpr int kAddressNameLabel = 14206;
constexpr int kAddressComboLabel = 14207;
constexpr UINT kAddressModalTitle = 15614;
// Pixels by which the modal form moves its fields and labels down; OnInitDialog applies them.
constexpr int kAddressComboShift = 15;
constexpr int kAddressNameShift = 10;
constexpr UINT kAddressIcon = 15516;

// Centred on the owner (the screen without one), kept inside the work area.
void CentreOnOwner(HWND dialog) {
    const HWND owner = GetWindow(dialog, GW_OWNER);
    RECT screen{};
    RECT around{};
    RECT own{};
    // If a rectangle cannot be read, the dialog stays where it was created.
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0) || !GetWindowRect(dialog, &own) ||
        !GetWindowRect(owner ? owner : GetDesktopWindow(), &around)) {
        return;
    }
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    int x = around.left + (around.right - around.left - width) / 2;
    int y = around.top + (around.bottom - around.top - height) / 2;
    // The upper limit is applied first and the lower one last, so a dialog larger than the work
    // area starts at its left or top edge. With a work area of 0 to 1000 and a width of 1200, min
    // gives at most -200 and max brings it back to 0.
    x = std::max(screen.left, std::min(x, static_cast<int>(screen.right) - width));
    y = std::max(screen.top, std::min(y, static_cast<int>(screen.bottom) - height));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The dialog's keyboard hook, for the one dialog of the thread that has it.
HHOOK g_addressKeyHook = nullptr;
// A keyboard hook gets no user pointer, so the dialog is kept here. WM_DESTROY compares against
// it, so that a dialog without the hook does not remove another's.
HWND g_addressKeyDialog = nullptr;

bool KeyDown(int key) {
    // GetKeyState sets the high bit while a key is held, which makes the SHORT negative.
    return GetKeyState(key) < 0;
}

LRESULT CALLBACK AddressKeyHook(int code, WPARAM wParam, LPARAM lParam) {
    // Bit 31 is set when a key is released. Acting on presses alone keeps one keystroke from
    // running its command twice.
    const bool keyDown = (static_cast<DWORD>(lParam) & 0x80000000u) == 0;
    const HWND dialog = g_addressKeyDialog;
    // Any code but HC_ACTION is passed on, including HC_NOREMOVE for a message that was only
    // peeked at and will come again.
    if (code != HC_ACTION || !keyDown || !dialog) {
        return CallNextHookEx(g_addressKeyHook, code, wParam, lParam);
    }
    // Keys typed into the viewer's other windows are theirs, also while the dialog is open.
    const HWND focus = GetFocus();
    if (!focus || (focus != dialog && !IsChild(dialog, focus))) {
        return CallNextHookEx(g_addressKeyHook, code, wParam, lParam);
    }
    const bool alt = KeyDown(VK_MENU);
    const bool ctrl = KeyDown(VK_CONTROL);
    const HWND name = GetDlgItem(dialog, kAddressNameEdit);
    const HWND combo = GetDlgItem(dialog, kAddressCombo);
    switch (wParam) {
    case VK_TAB:
        // Commands are posted, not sent, so the hook returns before the dialog acts; closing it
        // directly would remove the hook from inside its own call. Returning 1 swallows the key.
        PostMessageA(dialog, WM_NEXTDLGCTL, 0, 0);
        return 1;
    case 'A':
        // In a combo box with an edit field the focus sits on that inner child, hence the IsChild
        // test and the message to the focused window.
        if (ctrl && !KeyDown(VK_SHIFT) && focus && (focus == name || focus == combo || IsChild(combo, focus))) {
            PostMessageA(focus, EM_SETSEL, 0, -1);
            return 1;
        }
        break;
    case 'C':
        // AltGr reports as Ctrl and Alt together; excluding Ctrl keeps characters typed with it
        // from closing the dialog.
        if (alt && !ctrl) {
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return 1;
        }
        break;
    case VK_ESCAPE:
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return 1;
    case 'O':
        if (alt && !ctrl) {
            PostMessageA(dialog, WM_COMMAND, IDOK, 1);
            return 1;
        }
        break;
    case VK_RETURN:
        PostMessageA(dialog, WM_COMMAND, IDOK, 1);
        return 1;
    default:
        break;
    }
    return CallNextHookEx(g_addressKeyHook, code, wParam, lParam);
}

void ShiftControlDown(HWND dialog, int id, int pixels) {
    HWND control = GetDlgItem(dialog, id);
    RECT area{};
    if (!control || !GetWindowRect(control, &area)) {
        return;
    }
    // SetWindowPos places a child in its parent's client coordinates, while GetWindowRect gives
    // screen ones. The rectangle is converted as two points.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
    SetWindowPos(control, nullptr, area.left, area.top + pixels, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// Returns how many characters were removed, not the new length. "  ab " with length 5 gives end 4
// and start 2, leaves "ab" and returns 3. The buffer needs room for length + 1 characters, because
// the terminator is written at text[length] when nothing is trimmed.
int TrimSpacesInPlace(char* text, int length) {
    if (!text || length <= 0) {
        return 0;
    }
    int end = length;
    while (end > 0 && text[end - 1] == ' ') {
        --end;
    }
    int start = 0;
    while (start < end && text[start] == ' ') {
        ++start;
    }
    if (start > 0) {
        // The source and target ranges can overlap, which memcpy does not allow.
        std::memmove(text, text + start, static_cast<size_t>(end - start));
    }
    text[end - start] = '\0';
    return length - (end - start);
}

int TrimSpaces(char* text) {
    return text ? TrimSpacesInPlace(text, static_cast<int>(std::strlen(text))) : 0;
}

// Removes spaces only; tabs and line breaks stay. Once a first non-space is found, the search for
// the last one cannot fail.
std::string TrimmedText(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

CKVFAddressDlg::~CKVFAddressDlg() {
    if (m_hwnd && IsWindow(m_hwnd)) {
        SetWindowLongPtrA(m_hwnd, DWLP_USER, 0);
        DestroyWindow(m_hwnd);
    }
}

void CKVFAddressDlg::SetValue(int id, const KVFValue* value) {
    // Anything but a non-null text is ignored, and the stored values stay as they are.
    if (!value || value->type != kKVFText || !value->value.text) {
        return;
    }
    const std::string text = value->value.text;
    if (id == kKVFPropertyName) {
        if (m_hwnd) {
            SetDlgItemTextA(m_hwnd, kAddressNameEdit, text.c_str());
        }
        if (text != m_name) {
            m_name = text;
        }
    } else if (id == kKVFPropertyAddress) {
        if (m_hwnd) {
            SetDlgItemTextA(m_hwnd, kAddressCombo, text.c_str());
        }
        // Case is ignored: a text differing only in case appears in the window but does not
        // replace m_address. The owner is told before the member changes, so GetValue called from
        // that callback still gives the old address; OnOK stores first and notifies afterwards.
        if (strcasecmp(text.c_str(), m_address.c_str()) != 0) {
            if (m_owner) {
                m_owner->OnAddressChanged(kKVFPropertyAddress, text.c_str());
            }
            m_address = text;
        }
    }
}

void CKVFAddressDlg::GetValue(int id, KVFValue* out) const {
    if (!out) {
        return;
    }
    // Cleared first, so an unknown id hands back zeros. The type is set only after the text has
    // been duplicated.
    std::memset(out, 0, sizeof *out);
    const std::string* text = id == kKVFPropertyName ? &m_name : id == kKVFPropertyAddress ? &m_address : nullptr;
    if (text && PDStrDup(&out->value.text, text->c_str())) {
        out->type = kKVFText;
    }
}

void CKVFAddressDlg::SetSharingState(int state) {
    if (state == m_state) {
        return;
    }
    m_state = state;
    if (m_hwnd) {
        ApplySharingState();
        // Entering state 1 puts the stored texts back, which drops edits not confirmed with OK.
        if (state == 1) {
            SetDlgItemTextA(m_hwnd, kAddressNameEdit, m_name.c_str());
            SetDlgItemTextA(m_hwnd, kAddressCombo, m_address.c_str());
        }
    }
}

void CKVFAddressDlg::ApplySharingState() {
    const BOOL enable = m_state != 1;
    EnableWindow(GetDlgItem(m_hwnd, kAddressNameEdit), enable);
    EnableWindow(GetDlgItem(m_hwnd, kAddressCombo), enable);
    // Leaving state 1 unlocks the two fields but not OK, which waits for an edit or a list choice
    // in OnMessage.
    if (!enable) {
        EnableWindow(GetDlgItem(m_hwnd, IDOK), FALSE);
    }
}

INT_PTR CKVFAddressDlg::RunModal(HWND parent) {
    // Must be set before the call, because OnInitDialog reads it while DialogBoxParamA is still
    // creating the window. The call returns once Close has ended the dialog, with the result given
    // there.
    m_modal = true;
    const INT_PTR result = DialogBoxParamA(PHGetResourceInstance(), MAKEINTRESOURCEA(kAddressDialogId), parent,
                                           DialogProc, reinterpret_cast<LPARAM>(this));
    m_modal = false;
    m_hwnd = nullptr;
    return result;
}

bool CKVFAddressDlg::ShowModeless(HWND parent) {
    // An open window is shown again instead of created twice. DialogProc stores the handle during
    // WM_INITDIALOG, so the check below uses m_hwnd and not the return value.
    if (!m_hwnd) {
        m_modal = false;
        CreateDialogParamA(PHGetResourceInstance(), MAKEINTRESOURCEA(kAddressDialogId), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
    }
    if (!m_hwnd) {
        return false;
    }
    ShowWindow(m_hwnd, SW_SHOW);
    return true;
}

void CKVFAddressDlg::Close(INT_PTR result) {
    if (!m_hwnd) {
        return;
    }
    // A modal dialog must leave through EndDialog, which ends its message loop and delivers the
    // result. A modeless one has no loop of its own: the result is unused, and m_hwnd is null when
    // DestroyWindow returns.
    if (m_modal) {
        EndDialog(m_hwnd, result);
    } else {
        DestroyWindow(m_hwnd);
    }
}

std::string CKVFAddressDlg::ControlText(int id) const {
    char text[kKVFAddressTextSize] = {};
    // Text longer than the buffer is cut to its size less one, and the terminator is kept.
    GetDlgItemTextA(m_hwnd, id, text, sizeof text);
    return text;
}

INT_PTR CALLBACK CKVFAddressDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CKVFAddressDlg*>(lParam);
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        // Stored before OnInitDialog runs, since that method and its helpers reach the controls
        // through m_hwnd.
        self->m_hwnd = hwnd;
        self->OnInitDialog();
        INT_PTR answer = TRUE;
        PHSkinDialogMessage(self->m_skin, hwnd, message, wParam, lParam, &answer);
        return TRUE;
    }
    auto* self = reinterpret_cast<CKVFAddressDlg*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is attached yet.
    if (!self) {
        return FALSE;
    }
    if (message == WM_DESTROY) {
        if (g_addressKeyDialog == hwnd) {
            UnhookWindowsHookEx(g_addressKeyHook);
            g_addressKeyHook = nullptr;
            g_addressKeyDialog = nullptr;
        }
        // A modeless dialog hands the focus back itself; for a modal one EndDialog reactivates the
        // owner window.
        if (!self->m_modal && self->m_owner) {
            self->m_owner->FocusViewer();
        }
        return FALSE;
    }
    // This is the last message a window gets, so m_hwnd stays usable throughout WM_DESTROY.
    if (message == WM_NCDESTROY) {
        self->m_hwnd = nullptr;
        return FALSE;
    }
    // The dialog's own handling comes first and the skin sees only the rest. WM_COMMAND and
    // WM_CLOSE therefore do not reach it.
    if (self->OnMessage(message, wParam, lParam)) {
        return TRUE;
    }
    INT_PTR answer = FALSE;
    PHSkinDialogMessage(self->m_skin, hwnd, message, wParam, lParam, &answer);
    return answer;
}

void CKVFAddressDlg::OnInitDialog() {
    if (m_modal) {
        char title[128] = {};
        PHLoadString(kAddressModalTitle, title, sizeof title);
        size_t length = std::strlen(title);
        // Drops trailing dots, so a text like "Address..." becomes the title "Address".
        while (length > 0 && title[length - 1] == '.') {
            title[--length] = '\0';
        }
        SetWindowTextA(m_hwnd, title);
        ShiftControlDown(m_hwnd, kAddressCombo, kAddressComboShift);
        ShiftControlDown(m_hwnd, kAddressComboLabel, kAddressComboShift);
        ShiftControlDown(m_hwnd, kAddressNameEdit, kAddressNameShift);
        ShiftControlDown(m_hwnd, kAddressNameLabel, kAddressNameShift);
    }
    if (HICON icon = LoadIconA(PHGetResourceInstance(), MAKEINTRESOURCEA(kAddressIcon))) {
        SendMessageA(m_hwnd, WM_SETICON, 1, reinterpret_cast<LPARAM>(icon));  // large
        SendMessageA(m_hwnd, WM_SETICON, 0, reinterpret_cast<LPARAM>(icon));  // small
    }
    SetDlgItemTextA(m_hwnd, kAddressNameEdit, m_name.c_str());
    CentreOnOwner(m_hwnd);
    const HWND combo = GetDlgItem(m_hwnd, kAddressCombo);
    FillAddressCombo(kKVFWebPageContentType, combo);
    SetDlgItemTextA(m_hwnd, kAddressCombo, m_address.c_str());
    ApplySharingState();
    // Runs after the texts are set, because filling a field can itself send a change notice that
    // enables OK.
    EnableWindow(GetDlgItem(m_hwnd, IDOK), FALSE);
    ShowWindow(GetDlgItem(m_hwnd, kAddressHiddenControl), SW_HIDE);
    // With an empty list the current address becomes its single entry, so the drop-down has
    // something to offer.
    if (SendMessageA(combo, CB_GETCOUNT, 0, 0) == 0 && !m_address.empty()) {
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_address.c_str()));
    }
    // OK and Cancel show where the focus is; the controls take the library's skins.
    PHAddFocusFrame(GetDlgItem(m_hwnd, IDOK));
    PHAddFocusFrame(GetDlgItem(m_hwnd, IDCANCEL));
    m_nameSkin.Attach(GetDlgItem(m_hwnd, kAddressNameEdit));
    m_comboSkin.Attach(combo);
    m_okSkin.Attach(GetDlgItem(m_hwnd, IDOK));
    m_cancelSkin.Attach(GetDlgItem(m_hwnd, IDCANCEL));
    if (!g_addressKeyHook) {
        // The hook is limited to this thread and its procedure lies in this process, so no module
        // handle is needed.
        g_addressKeyHook = SetWindowsHookExA(WH_KEYBOARD, AddressKeyHook, nullptr, GetCurrentThreadId());
        g_addressKeyDialog = m_hwnd;
    }
}

INT_PTR CKVFAddressDlg::OnMessage(UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        // A change in either field re-evaluates OK, but the address decides: a new name with a
        // blank address keeps it disabled.
        if ((id == kAddressNameEdit && code == EN_CHANGE) || (id == kAddressCombo && code == CBN_EDITCHANGE)) {
            const bool any = !TrimmedText(ControlText(kAddressCombo)).empty();
            EnableWindow(GetDlgItem(m_hwnd, IDOK), any && m_state != 1);
        } else if (id == kAddressCombo && code == CBN_SELENDOK) {
            // The edit field may still hold the previous text at this notice, so it is not
            // examined here.
            EnableWindow(GetDlgItem(m_hwnd, IDOK), m_state != 1);
        } else if (id == IDOK) {
            OnOK();
        } else if (id == IDCANCEL) {
            Close(IDCANCEL);
        }
        return TRUE;
    }
    if (message == WM_CLOSE) {
        // Closing from the title bar gives 0, which a modal caller can tell from IDCANCEL.
        Close(0);
        return TRUE;
    }
    return FALSE;
}

void CKVFAddressDlg::OnOK() {
    const std::string name = ControlText(kAddressNameEdit);
    // A change of case alone, such as "Site" to "SITE", counts as no change. The name keeps its
    // outer spaces, while the address below is trimmed.
    if (strcasecmp(name.c_str(), m_name.c_str()) != 0) {
        m_nameChanged = true;
        m_name = name;
        if (m_owner) {
            m_owner->WriteSiteText(kKVFPropertyName, m_name.c_str());
            m_owner->SendTextToAll(kKVFMessageName, m_name.c_str());
        }
    }
    const std::string address = TrimmedText(ControlText(kAddressCombo));
    // A blank address keeps the old one, and the dialog still closes with IDOK.
    if (!address.empty() && strcasecmp(address.c_str(), m_address.c_str()) != 0) {
        m_addressChanged = true;
        // The history is extended before the combo is refilled from it, so that the refill can
        // include the new address.
        AddToAddressHistory(kKVFWebPageContentType, address.c_str());
        FillAddressCombo(kKVFWebPageContentType, GetDlgItem(m_hwnd, kAddressCombo));
        m_address = address;
        if (m_owner) {
            m_owner->WriteSiteText(kKVFPropertyAddress, m_address.c_str());
            m_owner->SendTextToAll(kKVFMessageAddress, m_address.c_str());
            m_owner->OnAddressChanged(kKVFPropertyAddress, m_address.c_str());
        }
    }
    // Comes last, because the steps above read controls through m_hwnd, which a modeless Close has
    // already cleared on return.
    Close(IDOK);
}
