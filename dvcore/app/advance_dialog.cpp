// The auto-advance page dialog.
#include "advance_dialog.h"

#include <win32/common_dialogs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../share/remote_view.h"
#include "dv_app.h"
#include "host_callback.h"
#include "keyboard_focus.h"

namespace {

// Lets the user enter a delay in minutes and seconds, starts or stops a timed page advance, and
// counts the delay down by one second per call of Tick. OnStartStop checks the fields, then
// records period and document here and in the application's advance state; Tick reports to the
// host and the session and returns true when a page is due. The countdown members outlive the
// window, so SetSeconds, Follow and Tick touch the controls only while m_hWnd is set. OnInitDialog
// looks up the child windows before the fields are filled, and WM_DESTROY clears those handles
// again.
constexpr int kAdvanceMaxField = 59;
constexpr int kAdvanceFieldChars = 4;
constexpr int kAdvanceHostType = 0;
constexpr int kAdvanceHostTick = 13;
constexpr int kAdvanceHostStop = 14;
constexpr int kAdvanceEventStarted = 10300;
constexpr char kAdvanceDialogProp[] = "PDAdvancePageDlg";

// The record the host gets with each tick.
struct AdvanceTickRecord {
    // Tick sets both flags to the same value: 1 while the application's context state is 1, else
    // 0.
    DWORD flag;
    DWORD seconds;
    DWORD flagAgain;
};

// Reads at most four characters, so "123456" comes back as 1234 and fails the range check in
// OnStartStop. An empty field or one without leading digits gives 0.
int AdvanceFieldValue(HWND edit) {
    char text[kAdvanceFieldChars + 1] = {};
    GetWindowTextA(edit, text, sizeof text);
    return std::atoi(text);
}

void AdvanceShowField(HWND edit, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    SetWindowTextA(edit, text);
}

}  // namespace

// Changes the flag and the list, nothing else: the button text is left to the caller, and neither
// host nor application is told, unlike in OnStartStop.
void CDvAdvancePageDlg::SetRunning(BYTE running) {
    if (running == m_running) {
        return;
    }
    m_running = running;
    if (m_list) {
        EnableWindow(m_list, !m_running);
    }
}

// Leaves m_period alone. Tick does not reload m_remaining after it reaches 0, so a new round needs
// a call like this one; until then each further tick is due again.
void CDvAdvancePageDlg::SetSeconds(int seconds) {
    m_remaining = seconds;
    if (m_hWnd) {
        ShowRemaining();
    }
}

void CDvAdvancePageDlg::Follow(BYTE running, int period, BYTE repeat) {
    SetRunning(running);
    m_period = period;
    m_repeat = repeat;
    SetSeconds(period);
    if (m_hWnd) {
        CheckDlgButton(m_hWnd, kRepeat, m_repeat ? BST_CHECKED : BST_UNCHECKED);
        SetStartText();
    }
}

// With m_remaining 1 and m_period 60, the tick brings the count to 0, reports 60 to the host as
// the start of the next round, shows 00:00 and returns true.
bool CDvAdvancePageDlg::Tick() {
    --m_remaining;
    const bool due = m_remaining <= 0;
    const DWORD flag = m_app && m_app->GetContext().m_state == 1 ? 1 : 0;
    AdvanceTickRecord record{flag, static_cast<DWORD>(due ? m_period : m_remaining), flag};
    PDCallHost(kAdvanceHostType, kAdvanceHostTick, m_document, reinterpret_cast<DWORD_PTR>(&record));
    if (m_app) {
        // The seconds are read from the record after the host call, so the session gets whatever
        // the record holds by then.
        m_app->ShareAdvanceState(m_running, static_cast<int>(record.seconds), static_cast<BYTE>(flag));
    }
    if (m_hWnd) {
        ShowRemaining();
    }
    return due;
}

LRESULT CDvAdvancePageDlg::ListMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // -1 equals CB_ERR, so callers treat a missing list like a failed list message.
    return m_list ? SendMessageA(m_list, message, wParam, lParam) : -1;
}

LRESULT CDvAdvancePageDlg::AddDocument(const char* title) {
    return ListMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title));
}

// Finds the entry by its item data, not its title, and deletes the first match. Returning at once
// matters, because a deletion shifts the later indexes and makes count stale.
LRESULT CDvAdvancePageDlg::RemoveDocument(DWORD_PTR data) {
    if (!m_list) {
        return -1;
    }
    const LRESULT count = ListMessage(CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (static_cast<DWORD_PTR>(ListMessage(CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == data) {
            return ListMessage(CB_DELETESTRING, static_cast<WPARAM>(i), 0);
        }
    }
    return -1;
}

LRESULT CDvAdvancePageDlg::SetItemData(int index, DWORD_PTR data) {
    return ListMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
}

LRESULT CDvAdvancePageDlg::GetItemData(int index) {
    return ListMessage(CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

// An index of -1 clears the selection; the combo box answers CB_ERR in that case too, so -1 here
// does not always mean failure.
LRESULT CDvAdvancePageDlg::Select(int index) {
    return ListMessage(CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

LRESULT CDvAdvancePageDlg::GetSelection() {
    return ListMessage(CB_GETCURSEL, 0, 0);
}

void CDvAdvancePageDlg::ShowRemaining() {
    // A count below 0 is shown as 00:00. 125 seconds show as 02 and 05; from an hour on the
    // minutes simply run past 59, so 3725 shows as 62 and 05.
    const int seconds = std::max(m_remaining, 0);
    AdvanceShowField(m_minutes, seconds / 60);
    AdvanceShowField(m_seconds, seconds % 60);
}

void CDvAdvancePageDlg::SetStartText() {
    // The caption names what a click would do next, so it has to be set again after each change of
    // m_running.
    SetDlgItemTextA(m_hWnd, kStart, PDSkin::LoadText(Module(), m_running ? kStopText : kStartText).c_str());
}

void CDvAdvancePageDlg::OnInitDialog() {
    PDSkin::CenterWindow(m_hWnd);
    m_minutes = GetDlgItem(m_hWnd, kMinutes);
    m_seconds = GetDlgItem(m_hWnd, kSeconds);
    m_list = GetDlgItem(m_hWnd, kDocumentList);
    if (HWND box = GetDlgItem(m_hWnd, kBox)) {
        RECT rect{};
        GetWindowRect(box, &rect);
        // A null source window means screen coordinates, and the RECT is converted as two points.
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        // The sizes are pixels and fit together: the edits cover 3 to 23 and 27 to 47, leaving a
        // gap of 4 for the colon OnPaint draws, and the spin control ends at 63, inside the
        // two-pixel frame of the 65-pixel box.
        MoveWindow(box, rect.left, rect.top, 65, 24, TRUE);
        MoveWindow(m_minutes, rect.left + 3, rect.top + 4, 20, 16, TRUE);
        MoveWindow(m_seconds, rect.left + 27, rect.top + 4, 20, 16, TRUE);
        MoveWindow(GetDlgItem(m_hWnd, kSpin), rect.left + 48, rect.top + 2, 15, 20, TRUE);
    }
    ShowRemaining();
    CheckDlgButton(m_hWnd, kRepeat, m_repeat ? BST_CHECKED : BST_UNCHECKED);
    SetStartText();
    for (HWND edit : {m_minutes, m_seconds}) {
        if (!edit) {
            continue;
        }
        // The property has to be there before the window procedure is swapped, since EditProc
        // finds its dialog through it.
        SetPropA(edit, kAdvanceDialogProp, this);
        WNDPROC previous =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc)));
        // s_editProc is shared by both fields and all dialogs. Storing EditProc itself there would
        // make it call itself without end.
        if (previous != &EditProc) {
            s_editProc = previous;
        }
    }
    if (m_list) {
        // Entries added before this point are lost, so the list has to be filled after the dialog
        // is initialised.
        SendMessageA(m_list, CB_RESETCONTENT, 0, 0);
        EnableWindow(m_list, !m_running);
        m_listSkin.Attach(m_list);
    }
    m_startButton.Attach(GetDlgItem(m_hWnd, kStart));
    m_cancelButton.Attach(GetDlgItem(m_hWnd, IDCANCEL));
}

LRESULT CALLBACK CDvAdvancePageDlg::EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = static_cast<CDvAdvancePageDlg*>(GetPropA(edit, kAdvanceDialogProp));
    if (self && message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
        // The arrow keys are consumed here, so the edit control does not move its caret as well.
        self->Spin(wParam == VK_UP ? 1 : -1);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        // A window property has to be removed before its window is gone; the message still goes on
        // to the previous procedure.
        RemovePropA(edit, kAdvanceDialogProp);
    }
    return s_editProc ? CallWindowProcA(s_editProc, edit, message, wParam, lParam)
                      : DefWindowProcA(edit, message, wParam, lParam);
}

void CDvAdvancePageDlg::Spin(int step) {
    HWND focus = GetFocus();
    HWND field = focus == m_minutes ? m_minutes : m_seconds;
    if (!field) {
        return;
    }
    // Text outside the range is clamped before the step: 75 counts as 59, so a step up gives 60
    // and wraps to 0. Nothing is carried from seconds to minutes.
    int value = std::clamp(AdvanceFieldValue(field), 0, kAdvanceMaxField) + step;
    if (value > kAdvanceMaxField) {
        value = 0;
    } else if (value < 0) {
        value = kAdvanceMaxField;
    }
    AdvanceShowField(field, value);
    SendMessageA(field, EM_SETSEL, 0, -1);
}

void CDvAdvancePageDlg::OnStartStop() {
    const int minutes = AdvanceFieldValue(m_minutes);
    const int seconds = AdvanceFieldValue(m_seconds);
    const bool minutesBad = minutes < 0 || minutes > kAdvanceMaxField;
    const bool secondsBad = seconds < 0 || seconds > kAdvanceMaxField;
    if (minutesBad || secondsBad || (minutes == 0 && seconds == 0)) {
        MessageBoxA(m_hWnd, PDSkin::LoadText(Module(), kInvalidEntryText).c_str(),
                    PDSkin::LoadText(Module(), 30012).c_str(), MB_OK);
        // When both fields are 0 neither is bad by itself, and the seconds get the focus.
        HWND field = minutesBad ? m_minutes : m_seconds;
        SetFocus(field);
        SendMessageA(field, EM_SETSEL, 0, -1);
        return;
    }
    DWORD document = 0;
    if (!m_running && m_list) {
        const LRESULT selected = GetSelection();
        // The item data holds the document's id. No selection (-1) and an entry without data both
        // end as 0, which means no document.
        document = selected >= 0 ? static_cast<DWORD>(GetItemData(static_cast<int>(selected))) : 0;
        // Nothing chosen to advance: the dialog stays stopped and the user is led to the list.
        if (document == 0) {
            SetFocus(m_list);
            return;
        }
    }
    m_running = !m_running;
    // The list is locked while the advance runs, so the choice cannot drift from m_document.
    if (m_list) {
        EnableWindow(m_list, !m_running);
    }
    if (m_running) {
        // Without a list the active document is the one to advance; if there is none, the id stays
        // 0.
        if (!m_list && m_app && m_app->GetActiveDocument()) {
            document = static_cast<DWORD>(m_app->GetActiveDocument()->GetDocumentId());
        }
        m_document = document;
        SetStartText();
        m_period = minutes * 60 + seconds;
        m_remaining = m_period;
        if (m_app) {
            m_app->SetAdvanceDocument(document);
            CDvAdvanceState& state = m_app->GetAdvanceState();
            state.running = true;
            state.repeat = m_repeat != 0;
            state.period = m_period;
            state.remaining = m_period;
            m_app->UpdateAutoAdvance(m_app->FindDocument(document), 1, 0);
            // state is a reference, so this picks up whatever UpdateAutoAdvance left as the
            // remaining time. The state must be filled before that call.
            m_remaining = state.remaining;
            // The others in the session follow the document that now advances.
            CDvRemoteView* sharing = m_app->GetRemoteView();
            if (sharing && sharing->GetSessionState() != 0 && document != 0 && m_app->m_shareAdvance) {
                sharing->OnDocumentEvent(kAdvanceEventStarted, static_cast<int>(document));
            }
        }
        return;
    }
    if (m_app) {
        // Stopping and the host's notice both need the id, so m_document is cleared last.
        m_app->StopAutoAdvance(m_app->FindDocument(m_document));
    }
    SetStartText();
    PDCallHost(kAdvanceHostType, kAdvanceHostStop, m_document, 0);
    if (m_app) {
        m_app->GetAdvanceState().running = false;
        m_app->ShareAdvanceState(0, m_remaining, 0);
        m_app->SetAdvanceDocument(0);
    }
    m_document = 0;
}

void CDvAdvancePageDlg::OnPaint() {
    PAINTSTRUCT paint;
    // BeginPaint also validates the window; without it WM_PAINT would keep coming.
    HDC dc = BeginPaint(m_hWnd, &paint);
    if (!dc) {
        return;
    }
    if (HWND box = GetDlgItem(m_hWnd, kBox)) {
        RECT rect{};
        GetWindowRect(box, &rect);
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        FillRect(dc, &rect, GetSysColorBrush(COLOR_WINDOW));
        // A sunken frame: shadows above and left, highlights below and right.
        auto line = [dc](int x, int y, int width, int height, int colour) {
            RECT edge{x, y, x + width, y + height};
            FillRect(dc, &edge, GetSysColorBrush(colour));
        };
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        // The order decides the corners: the highlights are drawn after the shadows and so own the
        // top right and bottom left pixels.
        line(rect.left, rect.top, width, 1, COLOR_BTNSHADOW);
        line(rect.left, rect.top, 1, height, COLOR_BTNSHADOW);
        line(rect.left + 1, rect.top + 1, width - 2, 1, COLOR_3DDKSHADOW);
        line(rect.left + 1, rect.top + 1, 1, height - 2, COLOR_3DDKSHADOW);
        line(rect.left, rect.bottom - 1, width, 1, COLOR_BTNHIGHLIGHT);
        line(rect.right - 1, rect.top, 1, height, COLOR_BTNHIGHLIGHT);
        line(rect.left + 1, rect.bottom - 2, width - 2, 1, COLOR_3DLIGHT);
        line(rect.right - 2, rect.top + 1, 1, height - 2, COLOR_3DLIGHT);
        SIZE colon{};
        GetTextExtentPoint32A(dc, ":", 1, &colon);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        // The 15 is the width of the spin control. For a box of 65 and a colon of 4 the text
        // starts at 1 + 46 / 2 = 24, inside the gap between the fields.
        TextOutA(dc, rect.left + 1 + (width - colon.cx - 15) / 2, rect.top + (height - colon.cy) / 2, ":", 1);
    }
    EndPaint(m_hWnd, &paint);
}

bool CDvAdvancePageDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        result = TRUE;
        return true;
    case WM_PAINT:
        OnPaint();
        return true;
    case WM_NOTIFY: {
        const auto* notice = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (notice && notice->hdr.code == UDN_DELTAPOS && notice->hdr.idFrom == static_cast<UINT_PTR>(kSpin)) {
            // A positive delta steps the field down. The value comes from the field's text, not
            // from the position the spin control keeps.
            Spin(notice->iDelta > 0 ? -1 : 1);
            return true;
        }
        return false;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kRepeat:
            m_repeat = IsDlgButtonChecked(m_hWnd, kRepeat) == BST_CHECKED ? 1 : 0;
            return true;
        case kStart:
            OnStartStop();
            return true;
        case IDCANCEL:
            // Destroys the window without touching m_running, so a countdown in progress can go on
            // through Tick.
            DestroyWindow(m_hWnd);
            return true;
        default:
            return false;
        }
    case WM_CLOSE:
        DestroyWindow(m_hWnd);
        return true;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            SetFocus(m_hWnd);
            DvSetKeyboardFocus(m_hWnd);
        } else {
            DvSetKeyboardFocus(nullptr);
        }
        return false;
    case WM_DESTROY:
        // With the handles cleared, SetRunning and ListMessage no longer address destroyed
        // windows.
        m_minutes = nullptr;
        m_seconds = nullptr;
        m_list = nullptr;
        return false;
    default:
        return false;
    }
}
