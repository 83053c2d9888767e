// The statistics panel's counts.
#include "statistics_dlg.h"

#include <cstdio>

#include "pagehost_module.h"
#include "resource_module.h"
#include "win32_wrappers.h"

namespace {

// Shows a set of page counts as owner-drawn bars in a modeless dialog. SetCounts checks and stores
// the numbers and invalidates the bars of a visible panel. Each WM_DRAWITEM then reaches DrawBar,
// which finds the count through ValueOf by control id and lays it out with StatisticBarText and
// StatisticBarSplit. DialogProc keeps m_hwnd in step with the window, setting it in WM_INITDIALOG
// and clearing it in WM_NCDESTROY. Counts and the disabled flag can therefore be set before Show
// and outlive the window.
constexpr int kStatisticsDialogId = 16001;
constexpr UINT kStatisticsSum = 16101;
constexpr UINT kStatisticsDeactivated = 16102;
constexpr UINT kStatisticsFailed = 16103;
constexpr UINT kStatisticsFourth = 16104;
constexpr UINT kStatisticsDisabledControl = 16105;
constexpr UINT kStatisticsNotLoaded = 16106;
constexpr UINT kStatisticsFrame = 16107;
constexpr UINT kStatisticsIcon = 15516;
constexpr UINT kStatisticsSuffix = 15571;
constexpr int kStatisticsSuffixSize = 27;
constexpr LONG kStatisticsBarStyle = 0x5500010D;
constexpr COLORREF kStatisticsGreen = RGB(0, 255, 0);
constexpr COLORREF kStatisticsBlack = RGB(0, 0, 0);
constexpr WPARAM kStatisticsIconSmall = 0;
constexpr WPARAM kStatisticsIconBig = 1;
const UINT kStatisticsBars[] = {kStatisticsSum, kStatisticsDeactivated, kStatisticsFailed, kStatisticsFourth,
                                kStatisticsNotLoaded};

// Tells the keyboard-focus library which window has the focus (0 for none).
void TellKeyboardFocus(HWND window) {
    // Loaded once, on the first call, and kept. A failed load is remembered as null too, so later
    // calls return at once instead of trying again.
    static HMODULE library = LoadLibraryA("mbkbctl.dll");
    if (!library) {
        return;
    }
    using FocusCall = void (*)(HWND);
    // The panel is modeless: the plain focus call.
    if (auto call = reinterpret_cast<FocusCall>(reinterpret_cast<void (*)()>(GetProcAddress(library, "KbSetFocus")))) {
        call(window);
    }
}

void FillStatisticRect(HDC dc, const RECT& area, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    // FillRect leaves out the right and bottom edges, so two rectangles sharing an edge neither
    // overlap nor leave a gap.
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

}  // namespace

std::string StatisticBarText(int value, int total, const char* suffix) {
    // These are minimum widths, so a total of 100000 or more is still printed in full. For 7 of
    // 120 the width is 3, which gives "  7/120  ".
    const int width = total < 100 ? 2 : total < 1000 ? 3 : total < 10000 ? 4 : 5;
    char text[64];
    snprintf(text, sizeof text, "%*d/%-*d  ", width, value, width, total);
    std::string out = text;
    out += suffix ? suffix : "";
    if (out.size() > kKVFStatisticTextLimit) {
        out.resize(kKVFStatisticTextLimit);
    }
    return out;
}

int StatisticBarSplit(int width, int value, int total) {
    if (total <= 0) {
        return 0;
    }
    // The product is formed in 64 bits because width times value can pass INT_MAX. The division
    // rounds down: 100 pixels with 1 of 3 gives 33. With value between 0 and total the result
    // stays between 0 and width.
    return static_cast<int>(static_cast<long long>(width) * value / total);
}

bool CKVFStatisticsDlg::SetCounts(int total, int notLoaded, int deactivated, int failed, int fourth) {
    if (total < 0 || notLoaded < 0 || deactivated < 0 || failed < 0 || fourth < 0) {
        return false;
    }
    // Summed wide: four counts near INT_MAX must not wrap below the total.
    const long long sum = static_cast<long long>(notLoaded) + deactivated + failed + fourth;
    if (sum > total) {
        return false;
    }
    // Written only after both checks, so a refused call leaves the earlier counts in place. The
    // sum fits an int because it is no larger than total.
    m_counts = KVFStatisticCounts{total, notLoaded, deactivated, failed, fourth, static_cast<int>(sum)};
    if (m_hwnd && IsWindowVisible(m_hwnd)) {
        for (const UINT id : kStatisticsBars) {
            InvalidateRect(GetDlgItem(m_hwnd, static_cast<int>(id)), nullptr, TRUE);
        }
    }
    return true;
}

bool CKVFStatisticsDlg::Show(HWND parent) {
    if (!m_hwnd) {
        // The returned handle is not needed: DialogProc stores it in m_hwnd during WM_INITDIALOG,
        // before this call returns. When a window already exists it is shown again and parent is
        // ignored.
        CreateDialogParamA(PHGetResourceInstance(), MAKEINTRESOURCEA(kStatisticsDialogId), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
    }
    if (!m_hwnd) {
        return false;
    }
    ShowWindow(m_hwnd, SW_SHOW);
    return true;
}

int CKVFStatisticsDlg::ValueOf(UINT id) const {
    switch (id) {
    case kStatisticsSum:
        return m_counts.sum;
    case kStatisticsDeactivated:
        return m_counts.deactivated;
    case kStatisticsFailed:
        return m_counts.failed;
    case kStatisticsFourth:
        return m_counts.fourth;
    case kStatisticsNotLoaded:
        return m_counts.notLoaded;
    default:
        return 0;
    }
}

INT_PTR CALLBACK CKVFStatisticsDlg::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The object pointer and m_hwnd must be in place before OnInitDialog, which uses m_hwnd
        // and sends the window messages that come back through this procedure.
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
        auto* self = reinterpret_cast<CKVFStatisticsDlg*>(lParam);
        self->m_hwnd = hwnd;
        self->OnInitDialog();
        INT_PTR answer = TRUE;
        PHSkinDialogMessage(self->m_skin, hwnd, message, wParam, lParam, &answer);
        return TRUE;
    }
    auto* self = reinterpret_cast<CKVFStatisticsDlg*>(GetWindowLongPtrA(hwnd, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no object yet.
    if (!self) {
        return FALSE;
    }
    switch (message) {
    case WM_DRAWITEM:
        self->DrawBar(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_PAINT:
        self->PaintFrame();
        return TRUE;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            SetFocus(hwnd);
            TellKeyboardFocus(hwnd);
        } else {
            TellKeyboardFocus(nullptr);
        }
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // A modeless dialog is closed with DestroyWindow; EndDialog is for modal ones.
            DestroyWindow(hwnd);
        }
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return TRUE;
    case WM_NCDESTROY:
        // This is the last message the window gets. Clearing both links lets the next Show create
        // a new panel instead of using a dead handle.
        SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        self->m_hwnd = nullptr;
        return FALSE;
    default: {
        // FALSE leaves the message to the default dialog handling unless the skin call changes the
        // answer.
        INT_PTR answer = FALSE;
        PHSkinDialogMessage(self->m_skin, hwnd, message, wParam, lParam, &answer);
        return answer;
    }
    }
}

void CKVFStatisticsDlg::OnInitDialog() {
    if (HICON icon = LoadIconA(PHGetResourceInstance(), MAKEINTRESOURCEA(kStatisticsIcon))) {
        SendMessageA(m_hwnd, WM_SETICON, kStatisticsIconBig, reinterpret_cast<LPARAM>(icon));
        SendMessageA(m_hwnd, WM_SETICON, kStatisticsIconSmall, reinterpret_cast<LPARAM>(icon));
    }
    for (const UINT id : kStatisticsBars) {
        if (HWND bar = GetDlgItem(m_hwnd, static_cast<int>(id))) {
            SetWindowLongA(bar, GWL_STYLE, GetWindowLongA(bar, GWL_STYLE) | kStatisticsBarStyle);
        }
    }
    // SetDisabled may have run before there was a window, so its state is applied here.
    if (m_disabled) {
        EnableWindow(GetDlgItem(m_hwnd, kStatisticsDisabledControl), FALSE);
    }
    m_okSkin.Attach(GetDlgItem(m_hwnd, IDOK));
    // Centred over the parent.
    RECT parent{};
    RECT own{};
    // Without an owner the desktop window serves instead. With an owner from x 100 to 900 and a
    // panel 300 wide, the left edge becomes 100 + (800 - 300) / 2 = 350.
    if (GetWindowRect(GetWindow(m_hwnd, GW_OWNER) ? GetWindow(m_hwnd, GW_OWNER) : GetDesktopWindow(), &parent) &&
        GetWindowRect(m_hwnd, &own)) {
        const int width = own.right - own.left;
        const int height = own.bottom - own.top;
        SetWindowPos(m_hwnd, nullptr, parent.left + (parent.right - parent.left - width) / 2,
                     parent.top + (parent.bottom - parent.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void CKVFStatisticsDlg::DrawBar(const DRAWITEMSTRUCT& item) {
    const RECT& area = item.rcItem;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) {
        return;
    }
    HDC dc = CreateCompatibleDC(item.hDC);
    // Made from the item's DC: a new memory DC holds a monochrome bitmap, and one compatible with
    // it would lose the colours. Drawing off screen and copying once avoids flicker.
    HBITMAP bitmap = CreateCompatibleBitmap(item.hDC, width, height);
    if (!dc || !bitmap) {
        if (bitmap) {
            DeleteObject(bitmap);
        }
        if (dc) {
            DeleteDC(dc);
        }
        return;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    const RECT whole{0, 0, width, height};
    // While disabled, only the fourth bar goes blank, without text; the others keep their counts.
    if (m_disabled && item.CtlID == kStatisticsFourth) {
        FillStatisticRect(dc, whole, kStatisticsBlack);
    } else {
        const int value = ValueOf(item.CtlID);
        char suffix[kStatisticsSuffixSize + 1] = {};
        PHLoadString(kStatisticsSuffix, suffix, kStatisticsSuffixSize);
        const std::string text = StatisticBarText(value, m_counts.total, suffix);
        // Both parts share the split. A 300 pixel bar at 2 of 3 is green from 0 to 200 and black
        // from 200 to 300.
        const int split = StatisticBarSplit(width, value, m_counts.total);
        const RECT left{0, 0, split, height};
        const RECT right{split, 0, width, height};
        FillStatisticRect(dc, left, kStatisticsGreen);
        FillStatisticRect(dc, right, kStatisticsBlack);
        HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, static_cast<DWORD>(PDGetSystemCharset()),
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                 "MS Sans Serif");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        RECT textArea = whole;
        // Black over the green part, green over the black part, both centred in the bar.
        for (const auto& [part, colour] : {std::pair{left, kStatisticsBlack}, std::pair{right, kStatisticsGreen}}) {
            // A part is empty when the count is 0 or equals the total.
            if (part.right <= part.left) {
                continue;
            }
            // Clipping can only shrink here. Without the save and restore, the second part would
            // be cut against the first and show no text. The text keeps its place in both passes,
            // so a letter across the split changes colour midway.
            SaveDC(dc);
            IntersectClipRect(dc, part.left, part.top, part.right, part.bottom);
            SetTextColor(dc, colour);
            DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textArea,
                      DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            RestoreDC(dc, -1);
        }
        // The old font goes back first, since a GDI object must not be deleted while selected.
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    BitBlt(item.hDC, area.left, area.top, width, height, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

void CKVFStatisticsDlg::PaintFrame() {
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint run even without the frame control; otherwise the area stays invalid
    // and WM_PAINT keeps coming.
    HDC dc = BeginPaint(m_hwnd, &paint);
    HWND frame = GetDlgItem(m_hwnd, kStatisticsFrame);
    RECT area{};
    if (dc && frame && GetWindowRect(frame, &area)) {
        MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&area), 2);
        area.bottom += 4;
        // COLORREF holds blue, green, red from the high byte down, so the light colour is red D6,
        // green DB, blue EF. The light lines are drawn last and take the top right and bottom left
        // corners.
        const COLORREF dark = 0x5A595A;
        const COLORREF light = 0xEFDBD6;
        FillStatisticRect(dc, RECT{area.left, area.top, area.right, area.top + 1}, dark);
        FillStatisticRect(dc, RECT{area.left, area.top, area.left + 1, area.bottom}, dark);
        FillStatisticRect(dc, RECT{area.right - 1, area.top, area.right, area.bottom}, light);
        FillStatisticRect(dc, RECT{area.left, area.bottom - 1, area.right, area.bottom}, light);
    }
    EndPaint(m_hwnd, &paint);
}

void CKVFStatisticsDlg::Destroy() {
    if (m_hwnd && IsWindow(m_hwnd)) {
        // WM_NCDESTROY arrives inside this call. The destructor relies on that, so no window is
        // left pointing at a dead object.
        DestroyWindow(m_hwnd);
    }
    m_hwnd = nullptr;
}

void CKVFStatisticsDlg::SetDisabled(bool disabled) {
    m_disabled = disabled;
    if (m_hwnd) {
        EnableWindow(GetDlgItem(m_hwnd, kStatisticsDisabledControl), disabled ? FALSE : TRUE);
        for (const UINT id : kStatisticsBars) {
            InvalidateRect(GetDlgItem(m_hwnd, static_cast<int>(id)), nullptr, TRUE);
        }
    }
}
