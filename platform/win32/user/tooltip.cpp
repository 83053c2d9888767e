// The tooltip control: a popup that shows a tool's text once the pointer has rested on the
// tool for the initial delay, and hides on a click, when the pointer leaves the tool, or
// after the automatic pop time. Tools relay their own mouse messages (TTM_RELAYEVENT).
#include "control_support.h"

#include <win32/common_dialogs.h>
#include <win32/tooltips.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace pd::user {

namespace {

// Shows and hides the tip from one TooltipState per tooltip window. A relayed mouse move picks the
// current tool and starts the show timer; when that timer fires, showTip obtains the text, sizes
// and places the window and starts the pop timer, whose firing hides the tip again. The text
// travels from showTip to paintTip as the window's own text. The current tool is an index into the
// tool list, so code that removes tools has to adjust it.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
// Added on both sides of the measured text in showTip and taken off again in paintTip, so the two
// must use the same value.
constexpr int kTextMargin = 3;
// The tip appears this far below the pointer, clear of the cursor's picture.
constexpr int kBelowPointer = 20;
// The buffer TTM_GETTEXTA fills when the caller gives no size.
constexpr size_t kDefaultTextBuffer = 80;
// Scales the initial delay to the pop time when none is set: 500 ms gives 5000 ms.
constexpr UINT kAutoPopFactor = 10;

// TTM_ADDTOOLA fills this by position, so a change in the order of the fields must be repeated
// there.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    // Together with hwnd this identifies the tool. Under TTF_IDISHWND it is itself the handle of
    // the window whose messages count.
    UINT_PTR id = 0;
    // In client coordinates of hwnd, as it is compared with mouse positions; toolAt ignores it
    // under TTF_IDISHWND.
    RECT rect{};
    std::string text;
    // The text is asked of the tool's window (TTN_GETDISPINFOA) each time the tip shows.
    bool callback = false;
    // The module that string ids are loaded from; a callback answer may name another one.
    HINSTANCE hinst = nullptr;
    LPARAM lParam = 0;
};

struct TooltipState {
    std::vector<Tool> tools;
    // While false no tip is shown, but onRelay goes on tracking the current tool.
    bool active = true;
    // The tool under the pointer, -1 for none; shown while its tip is up.
    int current = -1;
    // Lets hideTip skip a window that is not up, and a text update redraw only a visible tip.
    bool shown = false;
    // 0: derived from the double-click time.
    UINT initial = 0;
    UINT autoPop = 0;
};

UINT initialDelay(const TooltipState& s) {
    return s.initial ? s.initial : GetDoubleClickTime();
}

// With neither delay set and a double-click time of 500 ms this yields 5000; with initial set to
// 200 it yields 2000.
UINT autoPopDelay(const TooltipState& s) {
    return s.autoPop ? s.autoPop : kAutoPopFactor * initialDelay(s);
}

// A tool record is read only as far as the caller says it reaches.
bool readable(const TOOLINFOA* info) {
    // The size must reach the end of lpszText. The lParam field lies beyond that, so TTM_ADDTOOLA
    // checks it separately.
    return info && info->cbSize >= offsetof(TOOLINFOA, lpszText) + sizeof info->lpszText;
}

std::string textOf(const TOOLINFOA& info) {
    // The callback marker is not a real address, so it has to be caught before the last line would
    // read it as a string.
    if (!info.lpszText || info.lpszText == LPSTR_TEXTCALLBACKA) {
        return {};
    }
    if (IS_INTRESOURCE(info.lpszText)) {
        char buffer[512] = {};
        // A string longer than the buffer is cut to 511 characters; an id that cannot be loaded
        // gives an empty text.
        const int length = LoadStringA(info.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(info.lpszText)),
                                       buffer, static_cast<int>(sizeof buffer));
        return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    }
    return info.lpszText;
}

// Both parts must match, so two rectangles in one window need different ids.
int findTool(const TooltipState& s, HWND hwnd, UINT_PTR id) {
    for (size_t i = 0; i < s.tools.size(); ++i) {
        if (s.tools[i].hwnd == hwnd && s.tools[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A window tool takes the messages of its window; a rectangle tool those of its window that
// fall inside the rectangle.
int toolAt(const TooltipState& s, const MSG& msg) {
    // Going through short keeps the sign: a low word of 0xFFFF is x = -1, not 65535.
    const POINT at = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    // The first match wins, so of two overlapping rectangles the one earlier in the list gets the
    // tip.
    for (size_t i = 0; i < s.tools.size(); ++i) {
        const Tool& tool = s.tools[i];
        if (tool.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(tool.id) == msg.hwnd) {
                return static_cast<int>(i);
            }
        } else if (tool.hwnd == msg.hwnd && PtInRect(&tool.rect, at)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void hideTip(HWND tip, TooltipState& s) {
    // Both timers are stopped even when no tip is up, because the show timer may still be pending
    // then.
    KillTimer(tip, kShowTimer);
    KillTimer(tip, kPopTimer);
    if (s.shown) {
        ShowWindow(tip, SW_HIDE);
        s.shown = false;
    }
}

// A callback tool's text as its window answers now; the answer is a text, a string id of
// the module it names, or nothing.
std::string askedText(HWND tip, const Tool& tool) {
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = tip;
    info.hdr.idFrom = tool.id;
    info.hdr.code = TTN_GETDISPINFOA;
    info.hinst = tool.hinst;
    info.uFlags = tool.flags;
    info.lParam = tool.lParam;
    if (tool.hwnd) {
        SendMessageA(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
    }
    // A pointer or string id in lpszText takes precedence over szText, and is resolved with the
    // module the handler left in hinst.
    if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKA) {
        TOOLINFOA answer{};
        answer.hinst = info.hinst;
        answer.lpszText = info.lpszText;
        return textOf(answer);
    }
    // The bounded length keeps the read inside szText even if the handler filled it without a
    // terminator.
    return std::string(info.szText, strnlen(info.szText, sizeof info.szText));
}

void showTip(HWND tip, TooltipState& s) {
    if (!s.active || s.current < 0) {
        return;
    }
    const Tool& tool = s.tools[static_cast<size_t>(s.current)];
    const std::string text = tool.callback ? askedText(tip, tool) : tool.text;
    if (text.empty()) {
        return;
    }
    SetWindowTextA(tip, text.c_str());
    SIZE size{};
    // If no DC is available the size stays 0 by 0 and only the margins remain.
    if (HDC dc = GetDC(tip)) {
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
        ReleaseDC(tip, dc);
    }
    POINT at{};
    GetCursorPos(&at);
    // A 60 by 13 text with the pointer at (100, 100) gives a 66 by 19 window at (100, 120).
    // SWP_NOACTIVATE leaves the user's active window as it is.
    SetWindowPos(tip, HWND_TOPMOST, at.x, at.y + kBelowPointer, size.cx + 2 * kTextMargin,
                 size.cy + 2 * kTextMargin, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    s.shown = true;
    // Setting a timer that is already running restarts it, so a tip refreshed by a text update
    // gets its full pop time again.
    SetTimer(tip, kPopTimer, autoPopDelay(s), nullptr);
}

void paintTip(HWND tip) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(tip, &ps);
    RECT r;
    GetClientRect(tip, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
    FrameRect(dc, &r, GetSysColorBrush(COLOR_INFOTEXT));
    RECT inside = {r.left + kTextMargin, r.top + kTextMargin, r.right - kTextMargin, r.bottom - kTextMargin};
    drawControlText(dc, windowTextOf(tip), inside, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX,
                    GetSysColor(COLOR_INFOTEXT));
    EndPaint(tip, &ps);
}

void onRelay(HWND tip, TooltipState& s, const MSG& msg) {
    switch (msg.message) {
    case WM_MOUSEMOVE: {
        const int at = toolAt(s, msg);
        // Moves within the same tool leave the timers alone; the delay counts from the first move
        // onto the tool.
        if (at == s.current) {
            return;
        }
        hideTip(tip, s);
        s.current = at;
        if (at >= 0 && s.active) {
            // Must follow hideTip, which would kill this timer. When inactive, the tool is still
            // recorded above, so a later activation alone brings up no tip.
            SetTimer(tip, kShowTimer, initialDelay(s), nullptr);
        }
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
        // A click ends the tip; it comes back only after the pointer has left the tool.
        hideTip(tip, s);
        return;
    default:
        return;
    }
}

}  // namespace

LRESULT CALLBACK tooltipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TooltipState* s = trackState<TooltipState>(hwnd, message);
    if (!s) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case TTM_ACTIVATE:
        s->active = wParam != 0;
        if (!s->active) {
            hideTip(hwnd, *s);
        }
        return 0;
    case TTM_ADDTOOLA: {
        const auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
        if (!readable(info)) {
            return FALSE;
        }
        Tool tool{info->uFlags, info->hwnd, info->uId, info->rect, textOf(*info),
                  info->lpszText == LPSTR_TEXTCALLBACKA, info->hinst,
                  info->cbSize >= offsetof(TOOLINFOA, lParam) + sizeof info->lParam ? info->lParam : 0};
        // Adding a known tool replaces it in place, which keeps the count and the index in current
        // valid.
        const int at = findTool(*s, info->hwnd, info->uId);
        if (at >= 0) {
            s->tools[static_cast<size_t>(at)] = std::move(tool);
        } else {
            s->tools.push_back(std::move(tool));
        }
        return TRUE;
    }
    case TTM_DELTOOLA: {
        const auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
        const int at = readable(info) ? findTool(*s, info->hwnd, info->uId) : -1;
        if (at >= 0) {
            // Indexes above the erased one move down: with current 3, deleting tool 1 makes it 2.
            // Deleting the current tool itself takes its tip down first.
            if (at == s->current) {
                hideTip(hwnd, *s);
                s->current = -1;
            } else if (at < s->current) {
                --s->current;
            }
            s->tools.erase(s->tools.begin() + at);
        }
        return 0;
    }
    case TTM_UPDATETIPTEXTA: {
        const auto* info = reinterpret_cast<const TOOLINFOA*>(lParam);
        const int at = readable(info) ? findTool(*s, info->hwnd, info->uId) : -1;
        if (at >= 0) {
            s->tools[static_cast<size_t>(at)].text = textOf(*info);
            s->tools[static_cast<size_t>(at)].callback = info->lpszText == LPSTR_TEXTCALLBACKA;
            if (s->shown && at == s->current) {
                showTip(hwnd, *s);
                // The new text may leave the window's size and place unchanged, in which case
                // nothing else would cause a repaint.
                InvalidateRect(hwnd, nullptr, TRUE);
            }
        }
        return 0;
    }
    case TTM_GETTEXTA: {
        auto* info = reinterpret_cast<TOOLINFOA*>(lParam);
        const int at = readable(info) ? findTool(*s, info->hwnd, info->uId) : -1;
        // Here lpszText is the caller's output buffer, so null and small integer values are
        // refused before anything is written.
        if (at < 0 || !info->lpszText || IS_INTRESOURCE(info->lpszText)) {
            return 0;
        }
        const size_t room = wParam ? static_cast<size_t>(wParam) : kDefaultTextBuffer;
        const std::string& text = s->tools[static_cast<size_t>(at)].text;
        // One byte is kept for the terminator: a 100-character text in the default 80 bytes copies
        // 79. room is at least 1, so the subtraction cannot wrap.
        const size_t n = std::min(text.size(), room - 1);
        text.copy(info->lpszText, n);
        info->lpszText[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case TTM_GETTOOLCOUNT:
        return static_cast<LRESULT>(s->tools.size());
    case TTM_SETDELAYTIME: {
        const int value = static_cast<short>(LOWORD(lParam));
        // A negative value becomes 0, which brings back the derived delay.
        const UINT ms = value < 0 ? 0 : static_cast<UINT>(value);
        if (wParam == TTDT_INITIAL) {
            s->initial = ms;
        } else if (wParam == TTDT_AUTOPOP) {
            s->autoPop = ms;
        } else if (wParam == TTDT_AUTOMATIC) {
            s->initial = ms;
            // A value of 300 sets 300 and 3000; 0 resets both delays to derived ones.
            s->autoPop = ms ? kAutoPopFactor * ms : 0;
        }
        return 0;
    }
    case TTM_RELAYEVENT:
        if (const auto* relayed = reinterpret_cast<const MSG*>(lParam)) {
            onRelay(hwnd, *s, *relayed);
        }
        return 0;
    case TTM_POP:
        hideTip(hwnd, *s);
        return 0;
    case WM_TIMER:
        if (wParam == kShowTimer) {
            // Window timers repeat until killed; the show timer is meant to fire once per visit to
            // a tool.
            KillTimer(hwnd, kShowTimer);
            showTip(hwnd, *s);
        } else if (wParam == kPopTimer) {
            hideTip(hwnd, *s);
        }
        return 0;
    case WM_ERASEBKGND:
        // paintTip fills the whole client area, so erasing first would only add flicker.
        return 1;
    case WM_PAINT:
        paintTip(hwnd);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace pd::user
