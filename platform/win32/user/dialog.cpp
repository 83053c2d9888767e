// Dialogs from templates of resource modules: creation, the dialog manager and modal loops.
#include "control_support.h"
#include "dialog_template.h"
#include "headless_driver.h"
#include "message_sources.h"
#include "module_resources.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace pd::user {

namespace {

// Dialog units to pixels for the dialog font: a quarter and an eighth of these.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;

// How a dialog stands: EndDialog only fills this in, and the modal loop or takeDialogEnd acts on
// it later.
struct DialogRun {
    bool ended = false;
    INT_PTR result = 0;
};

// Guards the run table and the modal handler. It is not recursive, and DefDlgProcA takes it on
// WM_NCDESTROY, so it must be released before any call that can send window messages.
std::mutex g_dialogMutex;
std::function<void(HWND)> g_modalHandler;

// Callers hold g_dialogMutex. The map is allocated once and not freed, so it stays usable while
// other static objects are being destroyed at exit.
std::map<HWND, DialogRun>& runs() {
    static auto* table = new std::map<HWND, DialogRun>;
    return *table;
}

// Multiplies before dividing to keep precision, then truncates: 50 units give 75 pixels, 5 units
// give 7.
int unitsToX(int units) {
    return units * kBaseUnitX / 4;
}

// The same for heights: 14 units give 182 / 8, so 22 pixels.
int unitsToY(int units) {
    return units * kBaseUnitY / 8;
}

// A dialog without an entry counts as ended, because WM_NCDESTROY removes it; this lets the modal
// loop stop when a dialog is destroyed without EndDialog. In that case the caller's result is left
// as it was.
bool hasEnded(HWND dialog, INT_PTR& result) {
    std::lock_guard lock(g_dialogMutex);
    auto it = runs().find(dialog);
    if (it == runs().end()) {
        return true;
    }
    result = it->second.result;
    return it->second.ended;
}

// Messages whose answer the dialog procedure returns itself instead of in DWLP_MSGRESULT.
bool answersDirectly(UINT message) {
    return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_INITDIALOG ||
           message == WM_COMPAREITEM || message == WM_VKEYTOITEM || message == WM_CHARTOITEM ||
           message == WM_QUERYDRAGICON;
}

// Falls back to the first child, even one that is hidden or disabled, when no child is a usable
// tab stop; null only when there are no children.
HWND firstTabStop(HWND dialog) {
    const std::vector<HWND> children = childrenInCreationOrder(dialog);
    for (HWND c : children) {
        const DWORD style = static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE));
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
            return c;
        }
    }
    return children.empty() ? nullptr : children.front();
}

// Builds the dialog in a fixed order: hidden window, dialog procedure, run entry, controls,
// WM_INITDIALOG, and only then showing. The result is null as well when the dialog procedure
// destroyed the window during WM_INITDIALOG.
HWND createFromTemplate(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
    registerSystemClasses();
    // Visibility is held back so the dialog does not appear before its controls exist; t.style
    // still has the bit for the end of this function.
    const DWORD style = t.style & ~static_cast<DWORD>(WS_VISIBLE);
    HWND owner = parent;
    // A popup is owned by the top-level window above the given parent, while a child dialog keeps
    // the direct parent.
    if (!(style & WS_CHILD) && parent) {
        owner = GetAncestor(parent, GA_ROOT);
    }
    int x = unitsToX(t.x);
    int y = unitsToY(t.y);
    const int cx = unitsToX(t.cx);
    const int cy = unitsToY(t.cy);
    // Centres on the screen, not on the owner: a 300-pixel dialog on a 1024-pixel screen starts at
    // x = 362.
    if ((t.style & DS_CENTER) && !(style & WS_CHILD)) {
        x = (GetSystemMetrics(SM_CXSCREEN) - cx) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - cy) / 2;
    }
    HWND dialog = CreateWindowExA(t.exStyle, "#32770", t.caption.c_str(), style, x, y, cx, cy, owner, nullptr,
                                  instance, nullptr);
    if (!dialog) {
        return nullptr;
    }
    // Stored only after creation, so the dialog procedure does not see the messages sent while the
    // window is being created.
    SetWindowLongPtrA(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    {
        std::lock_guard lock(g_dialogMutex);
        // Must exist before WM_INITDIALOG, or an EndDialog call from that handler would be refused
        // as an invalid window.
        runs()[dialog] = DialogRun{};
    }
    for (const DialogItemTemplate& item : t.items) {
        // The id goes through short so that 0xFFFF becomes -1, the value GetDlgItem compares with
        // when asked for -1. Coordinates are dialog units relative to the dialog's client area.
        HWND control = CreateWindowExA(item.exStyle, item.className.c_str(), item.text.c_str(),
                                       item.style | WS_CHILD, unitsToX(item.x), unitsToY(item.y), unitsToX(item.cx),
                                       unitsToY(item.cy), dialog,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(static_cast<short>(item.id))),
                                       instance, nullptr);
        // One control that cannot be created fails the whole dialog. The error is set after
        // DestroyWindow, which could otherwise replace it.
        if (!control) {
            DestroyWindow(dialog);
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
    }
    HWND focus = firstTabStop(dialog);
    // A nonzero answer asks for the default focus; zero means the procedure has set its own. The
    // handler may have destroyed the control, hence the IsWindow test.
    if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && focus && IsWindow(focus)) {
        SetFocus(focus);
    }
    if (IsWindow(dialog) && (t.style & WS_VISIBLE)) {
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
    }
    return IsWindow(dialog) ? dialog : nullptr;
}

// Accepts only numeric template names; a string name fails with ERROR_RESOURCE_NAME_NOT_FOUND.
std::optional<DialogTemplate> loadTemplate(HINSTANCE instance, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return std::nullopt;
    }
    auto bytes = findModuleResource(instance, resources::kDialog, static_cast<uint16_t>(reinterpret_cast<ULONG_PTR>(name)));
    if (!bytes) {
        return std::nullopt;
    }
    auto parsed = parseDialogTemplate(*bytes);
    if (!parsed) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    }
    return parsed;
}

// The dialog's answer to Enter: its default push button, else IDOK.
void pressDefault(HWND dialog) {
    // The reply holds a flag in its high word and the id in its low word, so a reply of 0 selects
    // IDOK. A disabled button swallows the key, but a missing one does not: the command is then
    // sent with a null control handle.
    const LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    const int id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) {
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKELONG(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

void beginDialogRun(HWND window) {
    std::lock_guard lock(g_dialogMutex);
    runs()[window] = DialogRun{};
}

// Removes the entry whether or not the window was ended, so a second call for the same window
// gives false.
bool takeDialogEnd(HWND window) {
    std::lock_guard lock(g_dialogMutex);
    auto it = runs().find(window);
    if (it == runs().end()) {
        return false;
    }
    const bool ended = it->second.ended;
    runs().erase(it);
    return ended;
}

void setModalDialogHandler(std::function<void(HWND)> handler) {
    std::lock_guard lock(g_dialogMutex);
    g_modalHandler = std::move(handler);
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
    auto t = loadTemplate(hInstance, lpTemplateName);
    return t ? createFromTemplate(hInstance, *t, hWndParent, lpDialogFunc, dwInitParam) : nullptr;
}

// Runs its own message loop until the dialog has ended or vanished, or WM_QUIT arrives. -1 means
// the template or the window could not be made; the same number can also come from EndDialog.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                               LPARAM dwInitParam) {
    auto t = loadTemplate(hInstance, lpTemplateName);
    if (!t) {
        return -1;
    }
    t->style |= WS_VISIBLE;
    HWND owner = hWndParent ? GetAncestor(hWndParent, GA_ROOT) : nullptr;
    HWND dialog = createFromTemplate(hInstance, *t, hWndParent, lpDialogFunc, dwInitParam);
    if (!dialog) {
        return -1;
    }
    // Remembered so that an owner which was already disabled, for instance by an outer modal
    // dialog, is not enabled when this one closes.
    const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled) {
        EnableWindow(owner, FALSE);
    }
    std::function<void(HWND)> handler;
    {
        std::lock_guard lock(g_dialogMutex);
        // Copied under the lock and called after it is released, so the handler may itself call
        // EndDialog or setModalDialogHandler without deadlocking.
        handler = g_modalHandler;
    }
    if (handler) {
        handler(dialog);
    }
    INT_PTR result = 0;
    bool cancelled = false;
    // Tested before the first message is fetched, so a dialog ended in WM_INITDIALOG or by the
    // handler skips the loop.
    while (!hasEnded(dialog, result)) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The quit request is posted again, because the loop outside this dialog has to
                // see it too.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            // TRUE means the message has already been dispatched; dispatching it here as well
            // would deliver it twice.
            if (!IsDialogMessageA(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            continue;
        }
        Clock::time_point due;
        // With an empty queue but a timer pending, the dialog may still change, so the loop
        // sleeps. The due time itself is not used.
        if (nextTimerDue(*currentQueue(), due)) {
            WaitMessage();
            continue;
        }
        // Nothing more will happen: the user presses Escape, and then the dialog is ended.
        if (!cancelled) {
            // IDCANCEL is sent only once per dialog. If the dialog is still running the next time
            // nothing is pending, it is ended outright, so the loop cannot spin forever on a
            // dialog that ignores Cancel.
            cancelled = true;
            SendMessageA(dialog, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        } else {
            EndDialog(dialog, IDCANCEL);
        }
    }
    // Read before DestroyWindow, since the destruction removes the entry that holds the result.
    hasEnded(dialog, result);
    // The owner is enabled before the dialog goes away, so that activation can return to it and
    // not to some other window.
    if (ownerWasEnabled && IsWindow(owner)) {
        EnableWindow(owner, TRUE);
    }
    if (IsWindow(dialog)) {
        DestroyWindow(dialog);
    }
    return result;
}

// Marks and hides the dialog but does not destroy it: DialogBoxParamA does that once its loop sees
// the mark. A dialog from CreateDialogParamA has an entry too and is therefore only hidden.
BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
    {
        std::lock_guard lock(g_dialogMutex);
        auto it = runs().find(hDlg);
        if (it == runs().end()) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        it->second.ended = true;
        it->second.result = nResult;
    }
    ShowWindow(hDlg, SW_HIDE);
    return TRUE;
}

// Offers each message except WM_NCCREATE to the dialog procedure first and applies the defaults
// below only when it returns 0.
LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrA(hDlg, DWLP_DLGPROC));
    if (proc && Msg != WM_NCCREATE) {
        // Cleared first, so a procedure that reports "handled" without setting a result answers 0
        // and not the value left by an earlier message.
        SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 0);
        const INT_PTR handled = proc(hDlg, Msg, wParam, lParam);
        if (handled) {
            return answersDirectly(Msg) ? handled : GetWindowLongPtrA(hDlg, DWLP_MSGRESULT);
        }
        // The procedure may have destroyed the dialog while handling the message; the defaults
        // must not touch it then.
        if (!IsWindow(hDlg)) {
            return 0;
        }
    }
    switch (Msg) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hDlg, &r);
        // Sent to the dialog itself so its procedure can supply a brush. If it does not, the
        // WM_CTLCOLOR cases below answer 0 and the standard face colour is used.
        HBRUSH brush = reinterpret_cast<HBRUSH>(SendMessageA(hDlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hDlg)));
        FillRect(reinterpret_cast<HDC>(wParam), &r, brush ? brush : GetSysColorBrush(COLOR_3DFACE));
        return 1;
    }
    case WM_CLOSE:
        // Posted, so the cancel command runs from the message queue after WM_CLOSE has returned.
        PostMessageA(hDlg, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
        return 0;
    case WM_NCDESTROY: {
        std::lock_guard lock(g_dialogMutex);
        // Once the entry is gone, hasEnded reports true and a modal loop on this dialog stops.
        runs().erase(hDlg);
        return 0;
    }
    case DM_GETDEFID: {
        for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            // Each control is asked for its role, so the default button is whichever one claims it
            // now. The first match wins.
            if (SendMessageA(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) {
                return MAKELONG(GetDlgCtrlID(c), DC_HASDEFID);
            }
        }
        return 0;
    }
    case WM_NEXTDLGCTL: {
        // wParam has two meanings: with a nonzero lParam it is the control to focus, otherwise it
        // is the direction, nonzero for backwards.
        HWND next = lParam ? reinterpret_cast<HWND>(wParam) : GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
        if (next) {
            SetFocus(next);
        }
        return 0;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: return 0;
    default: return DefWindowProcA(hDlg, Msg, wParam, lParam);
    }
}

// Handles keyboard navigation and dispatches everything else meant for the dialog or its
// descendants. After TRUE the caller must not dispatch the message again; FALSE leaves it
// untouched.
BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg) {
    if (!lpMsg || !hDlg || (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd))) {
        return FALSE;
    }
    if (lpMsg->message == WM_KEYDOWN) {
        // The control that receives the key decides whether the dialog may use it; one that wants
        // all keys gets Enter, Escape and Tab itself.
        const LRESULT code = lpMsg->hwnd ? SendMessageA(lpMsg->hwnd, WM_GETDLGCODE, lpMsg->wParam,
                                                        reinterpret_cast<LPARAM>(lpMsg))
                                         : 0;
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
            switch (lpMsg->wParam) {
            case VK_RETURN: pressDefault(hDlg); return TRUE;
            case VK_ESCAPE:
                SendMessageA(hDlg, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDCANCEL)));
                return TRUE;
            case VK_TAB:
                if (!(code & DLGC_WANTTAB)) {
                    // The high bit of the key state means Shift is held, which turns Tab into a
                    // move backwards.
                    SendMessageA(hDlg, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, 0);
                    return TRUE;
                }
                break;
            default: break;
            }
        }
    }
    TranslateMessage(lpMsg);
    DispatchMessageA(lpMsg);
    return TRUE;
}

// Searches direct children only and returns the first match, so of two controls with the same id
// the later one is not found.
HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem) {
    for (HWND c = GetWindow(hDlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (static_cast<int>(GetWindowLongPtrA(c, GWLP_ID)) == nIDDlgItem) {
            return c;
        }
    }
    return nullptr;
}

HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    std::vector<HWND> stops;
    for (HWND c : childrenInCreationOrder(hDlg)) {
        const DWORD style = static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE));
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) {
            stops.push_back(c);
        }
    }
    if (stops.empty()) {
        return nullptr;
    }
    auto it = std::find(stops.begin(), stops.end(), hCtl);
    // A control that is not a tab stop, or null, leads to the first stop in either direction.
    if (it == stops.end()) {
        return stops.front();
    }
    const size_t at = static_cast<size_t>(it - stops.begin());
    // Wraps at both ends. Adding the size before subtracting keeps the unsigned index from
    // underflowing: with 3 stops, going back from 0 gives (0 + 3 - 1) % 3 = 2.
    return bPrevious ? stops[(at + stops.size() - 1) % stops.size()] : stops[(at + 1) % stops.size()];
}

BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SetWindowTextA(item, lpString) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    if (!item) {
        // The buffer becomes an empty string even when the control does not exist, so callers can
        // read it without checking the return value.
        if (lpString && cchMax > 0) {
            lpString[0] = '\0';
        }
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(item, lpString, cchMax));
}

BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
    // The same bits print differently: 0xFFFFFFFF gives "-1" when signed and "4294967295"
    // otherwise.
    const std::string text = bSigned ? std::to_string(static_cast<int>(uValue)) : std::to_string(uValue);
    return SetDlgItemTextA(hDlg, nIDDlgItem, text.c_str());
}

UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
    char text[64] = {};
    GetDlgItemTextA(hDlg, nIDDlgItem, text, sizeof text);
    char* end = nullptr;
    const char* start = text;
    while (*start == ' ') {
        ++start;
    }
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // look like a failure here.
    errno = 0;
    const long long value = std::strtoll(start, &end, 10);
    // The whole text after leading blanks must be a number: "12a" and an empty text fail. The
    // range test then narrows the 64-bit value to 32 bits; a signed -5 is returned as 4294967291,
    // which the caller casts back to int.
    const bool ok = end != start && *end == '\0' && errno == 0 &&
                    (bSigned ? (value >= INT32_MIN && value <= INT32_MAX) : (value >= 0 && value <= UINT32_MAX));
    if (lpTranslated) {
        *lpTranslated = ok ? TRUE : FALSE;
    }
    return ok ? static_cast<UINT>(value) : 0;
}

BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND item = GetDlgItem(hDlg, nIDButton);
    if (!item) {
        return FALSE;
    }
    SendMessageA(item, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND item = GetDlgItem(hDlg, nIDButton);
    return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

// Sets every id in the inclusive range, skipping ids without a control. A check id outside the
// range clears them all.
BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    for (int id = nIDFirstButton; id <= nIDLastButton; ++id) {
        CheckDlgButton(hDlg, id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
    }
    return TRUE;
}

LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(hDlg, nIDDlgItem);
    return item ? SendMessageA(item, Msg, wParam, lParam) : 0;
}

BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
    if (!IsWindow(hDlg) || !lpRect) {
        return FALSE;
    }
    *lpRect = {unitsToX(lpRect->left), unitsToY(lpRect->top), unitsToX(lpRect->right), unitsToY(lpRect->bottom)};
    return TRUE;
}

LONG WINAPI GetDialogBaseUnits() {
    // Width in the low word and height in the high word: 13 * 65536 + 6 = 851974.
    return MAKELONG(kBaseUnitX, kBaseUnitY);
}

}  // extern "C"
