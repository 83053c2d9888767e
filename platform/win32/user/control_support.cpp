// Class registration and helpers of the basic controls.
#include "control_support.h"

#include <win32/tooltips.h>

#include <mutex>

namespace pd::user {

LRESULT CALLBACK buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK comboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK scrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK progressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK trackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK tooltipProc(HWND, UINT, WPARAM, LPARAM);

namespace {

// Room for one pointer, the slot at offset 0 where trackState stores a control's state and
// controlState finds it.
constexpr int kStateBytes = static_cast<int>(sizeof(void*));

void registerControl(const char* name, WNDPROC proc, UINT style, int cursor, int background) {
    WNDCLASSA wc = {};
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = kStateBytes;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(cursor));
    // A class brush may be a system colour index plus one, which keeps index 0 apart from null:
    // COLOR_WINDOW, 5, is passed as 6. A negative background means no brush.
    wc.hbrBackground = background >= 0 ? reinterpret_cast<HBRUSH>(static_cast<intptr_t>(background + 1)) : nullptr;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

}  // namespace

void registerSystemClasses() {
    static std::once_flag once;
    // Concurrent first callers wait here until the whole list has run.
    std::call_once(once, [] {
        constexpr int kArrow = 32512;
        constexpr int kBeam = 32513;
        WNDCLASSA dialog = {};
        dialog.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
        dialog.lpfnWndProc = DefDlgProcA;
        // DefDlgProcA keeps its message result, dialog procedure and user value in these bytes, so
        // dialogs don't use kStateBytes.
        dialog.cbWndExtra = DLGWINDOWEXTRA;
        dialog.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(kArrow));
        dialog.lpszClassName = "#32770";
        RegisterClassA(&dialog);
        registerControl("BUTTON", buttonProc, CS_DBLCLKS | CS_PARENTDC, kArrow, -1);
        registerControl("STATIC", staticProc, CS_DBLCLKS | CS_PARENTDC, kArrow, -1);
        registerControl("EDIT", editProc, CS_DBLCLKS | CS_PARENTDC, kBeam, -1);
        registerControl("LISTBOX", listBoxProc, CS_DBLCLKS | CS_PARENTDC, kArrow, -1);
        registerControl("COMBOBOX", comboBoxProc, CS_DBLCLKS | CS_PARENTDC, kArrow, -1);
        registerControl("SCROLLBAR", scrollBarProc, CS_DBLCLKS | CS_PARENTDC, kArrow, -1);
        // Without CS_DBLCLKS, a quick second press reaches these last three procedures as another
        // plain button-down message.
        registerControl(PROGRESS_CLASSA, progressProc, 0, kArrow, -1);
        registerControl(TRACKBAR_CLASSA, trackbarProc, 0, kArrow, -1);
        registerControl(TOOLTIPS_CLASSA, tooltipProc, CS_SAVEBITS, kArrow, -1);
    });
}

LRESULT defaultAndRepaint(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The default procedure goes first so that new text is already stored when the later WM_PAINT
    // reads it.
    const LRESULT result = DefWindowProcA(hwnd, message, wParam, lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    return result;
}

void notifyParent(HWND control, WORD code) {
    HWND parent = GetParent(control);
    if (parent) {
        // The id is the low word and the code the high word: id 5 with code 2 gives 0x00020005.
        // The send is synchronous, so the parent's handler may already have destroyed the control
        // when this returns.
        SendMessageA(parent, WM_COMMAND, MAKELONG(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
    }
}

HBRUSH controlBrush(HWND control, HDC hdc, UINT colorMessage, int sysColor) {
    HWND parent = GetParent(control);
    // The parent may also set colours on the DC while answering, so this belongs before the
    // painting. The caller must not delete the brush, which it doesn't own.
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageA(parent, colorMessage, reinterpret_cast<WPARAM>(hdc),
                                                                  reinterpret_cast<LPARAM>(control)))
                          : nullptr;
    return brush ? brush : GetSysColorBrush(sysColor);
}

void drawControlText(HDC hdc, const std::string& text, RECT rect, UINT format, COLORREF color) {
    if (text.empty()) {
        return;
    }
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, color);
    DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &rect, format);
}

std::string windowTextOf(HWND hwnd) {
    const int length = GetWindowTextLengthA(hwnd);
    // One byte more than the text, for the terminator that GetWindowTextA writes and the resize
    // drops again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::vector<HWND> childrenInCreationOrder(HWND parent) {
    std::vector<HWND> children;
    // Walks direct children from the top of the z-order down. The vector is a snapshot, so callers
    // can destroy or reorder windows while going through it.
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        children.push_back(c);
    }
    return children;
}

void ownerDraw(HWND control, UINT type, UINT item, UINT state, HDC hdc, const RECT& rect, ULONG_PTR data) {
    HWND parent = GetParent(control);
    if (!parent) {
        return;
    }
    // Lives on the stack, which is enough because SendMessageA returns only after the parent has
    // drawn.
    DRAWITEMSTRUCT dis = {type, static_cast<UINT>(GetDlgCtrlID(control)), item, ODA_DRAWENTIRE, state, control, hdc,
                          rect, data};
    SendMessageA(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

}  // namespace pd::user
