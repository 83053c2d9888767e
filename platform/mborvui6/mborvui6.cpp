// The user-interface library stand-in: skins nothing, logs every call.
#include "mborvui6.h"

#include <win32/tooltips.h>

#include <deque>
#include <mutex>

// C linkage keeps the names unmangled, so the entries can be looked up by the plain strings in
// mborvui6.h.
#define MBUI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The log keeps the newest calls only, so a long-running host does not grow it forever.
constexpr size_t kMaxLoggedCalls = 4096;

// The lock covers both the calls and the resource module.
struct CallLog {
    std::mutex lock;
    std::deque<mbui::Call> calls;
    HMODULE resourceModule = nullptr;
};

// Built on first use, so an entry can log however early it is called.
CallLog& Log() {
    static CallLog log;
    return log;
}

// Drops the oldest call once the log is full: call 4097 pushes out call 1. Arguments an entry does
// not have are logged as 0. It takes the log's lock itself, so callers must not hold it.
void Record(WORD ordinal, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0) {
    CallLog& log = Log();
    std::lock_guard guard(log.lock);
    if (log.calls.size() == kMaxLoggedCalls) {
        log.calls.pop_front();
    }
    log.calls.push_back({ordinal, {a, b, c}});
}

uintptr_t Number(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

void WINAPI ConstructBackground(mbui::Part* part, void* owner, COLORREF colour) {
    Record(mbui::kConstructBackground, Number(part), Number(owner), colour);
}

// A call has room for three arguments, so the owner is left out in favour of both colours.
void WINAPI ConstructFrame(mbui::Part* part, void*, COLORREF first, COLORREF second) {
    Record(mbui::kConstructFrame, Number(part), first, second);
}

void WINAPI ConstructControlColour(mbui::Part* part, void* owner, COLORREF colour) {
    Record(mbui::kConstructControlColour, Number(part), Number(owner), colour);
}

void PageNodeHook() { Record(mbui::kPageNodeHook); }

// The ordinal is a template argument because the entry's signature has no place for it; each table
// row thus gets a function that knows its own number.
template <WORD kOrdinal>
void WINAPI LogPart(mbui::Part* part) {
    Record(kOrdinal, Number(part));
}

// Every handler leaves its message to plain drawing.
template <WORD kOrdinal>
LRESULT WINAPI Decline(mbui::Part* part, HWND window, UINT message, WPARAM, LPARAM, BOOL* handled) {
    // wParam and lParam are not logged, as the part, window and message fill the three places.
    Record(kOrdinal, Number(part), Number(window), message);
    if (handled) {
        *handled = FALSE;
    }
    return 0;
}

// No menu is skinned: its items are the platform's own.
template <WORD kOrdinal>
LRESULT WINAPI MenuItem(UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled) {
    Record(kOrdinal, message, static_cast<uintptr_t>(wParam), static_cast<uintptr_t>(lParam));
    if (handled) {
        *handled = FALSE;
    }
    return 0;
}

BOOL WINAPI FrameSkinActive(mbui::Part* part, HWND window) {
    Record(mbui::kFrameSkinActive, Number(part), Number(window));
    return FALSE;
}

void WINAPI SkinGroupBox(HWND control) {
    Record(mbui::kSkinGroupBox, Number(control));
}

void WINAPI SetResourceModule(HMODULE module) {
    // Must come before the guard below: Record locks the same mutex, which cannot be locked twice
    // by one thread.
    Record(mbui::kSetResourceModule, Number(module));
    CallLog& log = Log();
    std::lock_guard guard(log.lock);
    log.resourceModule = module;
}

template <WORD kOrdinal>
BOOL WINAPI Attach(mbui::Part* control, HWND window) {
    Record(kOrdinal, Number(control), Number(window));
    // Nothing is subclassed here; success only means that both arguments were given.
    return control && window ? TRUE : FALSE;
}

template <WORD kOrdinal>
void WINAPI SetValue(mbui::Part* control, int value) {
    // A negative value is sign-extended, so -1 is logged as a number with all bits set.
    Record(kOrdinal, Number(control), static_cast<uintptr_t>(value));
}

// An image button's state; the caller's part holds a pointer to it.
struct ImageButton {
    // Null while the button is not attached; an attached part refuses a second window.
    HWND window = nullptr;
    // The procedure that was replaced on attaching. Messages not handled here go on to it, and
    // Detach puts it back.
    WNDPROC oldProc = nullptr;
    // Owned by the button, and either all four set or all null.
    HIMAGELIST lists[mbui::kImageButtonStates] = {};
    int index = 0;
    bool hover = false;
    bool lit = false;
    // The button's tip asks the button's parent for its text when it shows.
    HWND tip = nullptr;
};

constexpr char kImageButtonProp[] = "MBUIImageButton";

// The first bytes of the part's storage serve as the pointer. Storage starts zeroed, so a part
// that was never constructed reads as null here. The result is a reference so that construction
// and destruction can set it.
ImageButton*& ButtonOf(mbui::Part* part) {
    static_assert(sizeof(ImageButton*) <= sizeof part->storage);
    return *reinterpret_cast<ImageButton**>(part->storage);
}

// The first list stands for all four, since ImageButtonSetImageLists takes a full set or none.
bool HasLists(const ImageButton& b) {
    return b.lists[0] != nullptr;
}

// Clearing the slots makes HasLists false and a repeated call harmless.
void DropLists(ImageButton& b) {
    for (HIMAGELIST& list : b.lists) {
        if (list) {
            ImageList_Destroy(list);
        }
        list = nullptr;
    }
}

// Undoes ImageButtonAttach but keeps the image lists and the state itself. It runs when the window
// is destroyed or when the part is, whichever comes first; the cleared fields make the second run
// do nothing.
void Detach(ImageButton& b) {
    if (b.tip && IsWindow(b.tip)) {
        DestroyWindow(b.tip);
    }
    b.tip = nullptr;
    if (b.window && IsWindow(b.window)) {
        SetWindowLongPtrA(b.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(b.oldProc));
        RemovePropA(b.window, kImageButtonProp);
    }
    b.window = nullptr;
    b.oldProc = nullptr;
}

// Needs the lists to be set; the WM_PAINT case checks that first.
void PaintImageButton(ImageButton& b, HWND window) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(window, &ps);
    // The parent's background shows where the images are transparent.
    if (HWND parent = GetParent(window)) {
        // The button's corner in the parent's coordinates. For a button at (30, 20) the viewport
        // moves by (-30, -20), so the parent's pixel (30, 20) lands on the button's (0, 0).
        POINT origin{0, 0};
        MapWindowPoints(window, parent, &origin, 1);
        POINT old{};
        OffsetViewportOrgEx(dc, -origin.x, -origin.y, &old);
        SendMessageA(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        // Put back before the image is drawn, or it would land at the shifted origin.
        SetViewportOrgEx(dc, old.x, old.y, nullptr);
    }
    // The index into the lists: 0 normal, 1 hover, 2 pressed, 3 disabled. The order of the tests
    // sets the precedence, so a disabled button never looks pressed and a pressed one does not
    // show its hover image.
    int state = 0;
    if (!IsWindowEnabled(window)) {
        state = 3;
    } else if (CallWindowProcA(b.oldProc, window, BM_GETSTATE, 0, 0) & BST_PUSHED) {
        state = 2;
    } else if (b.hover || b.lit) {
        state = 1;
    }
    ImageList_Draw(b.lists[state], b.index, dc, 0, 0, ILD_TRANSPARENT);
    EndPaint(window, &ps);
}

// Stands in front of the button's own procedure. It tracks the state that selects the image,
// paints once lists are set, and passes on what it does not finish itself.
LRESULT CALLBACK ImageButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* b = static_cast<ImageButton*>(GetPropA(window, kImageButtonProp));
    if (!b) {
        // Without the property the former procedure is not known, so default handling is all that
        // is left.
        return DefWindowProcA(window, message, wParam, lParam);
    }
    // Copied now because Detach clears the field, while WM_NCDESTROY must still be passed on
    // afterwards.
    const WNDPROC old = b->oldProc;
    if (b->tip && ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE)) {
        // Leaving the button is a move over no tool.
        const bool left = message == WM_MOUSELEAVE;
        MSG relay{left ? nullptr : window, left ? static_cast<UINT>(WM_MOUSEMOVE) : message, wParam, lParam, 0, {}};
        SendMessageA(b->tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relay));
    }
    switch (message) {
    case mbui::kImageButtonIndex:
        b->index = static_cast<int>(wParam);
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case mbui::kImageButtonLit:
        b->lit = lParam != 0;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        // A leave request is good for one WM_MOUSELEAVE only. It is made on the first move over
        // the button, and again on the first move after the mouse has left.
        if (!b->hover) {
            b->hover = true;
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
            InvalidateRect(window, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        b->hover = false;
        InvalidateRect(window, nullptr, FALSE);
        break;
    case WM_ENABLE:
        InvalidateRect(window, nullptr, FALSE);
        break;
    case WM_ERASEBKGND:
        if (HasLists(*b)) {
            // Reports the background as erased, because PaintImageButton draws the parent's
            // background itself. Without lists the former procedure erases as usual.
            return 1;
        }
        break;
    case WM_PAINT:
        if (HasLists(*b)) {
            PaintImageButton(*b, window);
            return 0;
        }
        break;
    case WM_NCDESTROY:
        // The window is at its end, so its procedure and property are put back first. The lists
        // and the state stay until DestroyImageButton.
        Detach(*b);
        return CallWindowProcA(old, window, message, wParam, lParam);
    default:
        break;
    }
    // The former procedure goes first, so that its pressed state is up to date when the repaint
    // asks for it. Do not use b after this call: a click can notify the parent, which may destroy
    // the part.
    const LRESULT result = CallWindowProcA(old, window, message, wParam, lParam);
    // Pressing and releasing change the image.
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP || message == BM_SETSTATE) {
        InvalidateRect(window, nullptr, FALSE);
    }
    return result;
}

void WINAPI ConstructImageButton(mbui::Part* part) {
    Record(mbui::kConstructImageButton, Number(part));
    if (part) {
        // Freed by DestroyImageButton, which must therefore be called for each constructed part.
        ButtonOf(part) = new ImageButton;
    }
}

void WINAPI DestroyImageButton(mbui::Part* part) {
    Record(mbui::kDestroyImageButton, Number(part));
    if (!part || !ButtonOf(part)) {
        return;
    }
    ImageButton* b = ButtonOf(part);
    // The window is let go before the lists and the state are freed, so no later message can reach
    // them. The pointer is cleared at the end, which turns a second destroy into a logged call
    // without effect.
    Detach(*b);
    DropLists(*b);
    delete b;
    ButtonOf(part) = nullptr;
}

BOOL WINAPI ImageButtonAttach(mbui::Part* part, HWND window) {
    Record(mbui::kImageButtonAttach, Number(part), Number(window));
    ImageButton* b = part ? ButtonOf(part) : nullptr;
    // One part serves one window and one window one part: an attached part is refused, and so is a
    // window that already carries the property.
    if (!b || !window || !IsWindow(window) || b->window || GetPropA(window, kImageButtonProp)) {
        return FALSE;
    }
    // Set before the procedure is replaced, because ImageButtonProc finds its state through this
    // property.
    if (!SetPropA(window, kImageButtonProp, b)) {
        return FALSE;
    }
    b->window = window;
    b->oldProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ImageButtonProc)));
    // The tip's text is the parent's answer to TTN_GETDISPINFOA about the button.
    b->tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, window, nullptr, nullptr, nullptr);
    // A button without a tip still works, so a failed creation does not fail the attach.
    if (b->tip) {
        TOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        // TTF_IDISHWND makes uId a window handle, so the whole button is the tool and no rectangle
        // is needed. The hwnd field names the parent, which is the window asked for the text.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = GetParent(window);
        tool.uId = reinterpret_cast<UINT_PTR>(window);
        tool.lpszText = LPSTR_TEXTCALLBACKA;
        SendMessageA(b->tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    }
    InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}

BOOL WINAPI ImageButtonSetImageLists(mbui::Part* part, const HIMAGELIST* lists) {
    Record(mbui::kImageButtonSetImageLists, Number(part), Number(lists));
    ImageButton* b = part ? ButtonOf(part) : nullptr;
    if (!b || !lists) {
        return FALSE;
    }
    // All four are checked before anything changes. If one is missing, the button keeps its
    // present lists and the caller still owns the ones it passed.
    for (int i = 0; i < mbui::kImageButtonStates; ++i) {
        if (!lists[i]) {
            return FALSE;
        }
    }
    // From here the new lists belong to the button, and those it had are destroyed.
    DropLists(*b);
    for (int i = 0; i < mbui::kImageButtonStates; ++i) {
        b->lists[i] = lists[i];
    }
    // Lists may also be given before attaching; then there is no window to repaint yet.
    if (b->window) {
        InvalidateRect(b->window, nullptr, TRUE);
    }
    return TRUE;
}

BOOL WINAPI ImageButtonHasImageLists(mbui::Part* part) {
    Record(mbui::kImageButtonHasImageLists, Number(part));
    ImageButton* b = part ? ButtonOf(part) : nullptr;
    return b && HasLists(*b) ? TRUE : FALSE;
}

// Brings entries of different signatures to the one pointer type of the table. The signature is
// lost, so a caller must cast back to the matching type before calling.
template <typename Entry>
FARPROC AsEntry(Entry entry) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(entry));
}

// What each ordinal leads to. The rows with bare numbers are the ordinals of kFrameRoutes, so a
// route added there needs a row here. In the template rows the number stands twice and must agree,
// or the log would name another entry.
const PDOrdinalExport kEntries[] = {
    {mbui::kSkinGroupBox, AsEntry(&SkinGroupBox)},
    {mbui::kSetResourceModule, AsEntry(&SetResourceModule)},
    {mbui::kPageNodeHook, AsEntry(&PageNodeHook)},
    {mbui::kConstructButton, AsEntry(&LogPart<mbui::kConstructButton>)},
    {mbui::kConstructCombo, AsEntry(&LogPart<mbui::kConstructCombo>)},
    {mbui::kConstructFrame, AsEntry(&ConstructFrame)},
    {mbui::kConstructBackground, AsEntry(&ConstructBackground)},
    {mbui::kConstructControlColour, AsEntry(&ConstructControlColour)},
    {mbui::kDestroyButton, AsEntry(&LogPart<mbui::kDestroyButton>)},
    {mbui::kDestroyFrame, AsEntry(&LogPart<mbui::kDestroyFrame>)},
    {mbui::kDestroyBackground, AsEntry(&LogPart<mbui::kDestroyBackground>)},
    {mbui::kDestroyControlColour, AsEntry(&LogPart<mbui::kDestroyControlColour>)},
    {mbui::kControlColourMessage, AsEntry(&Decline<mbui::kControlColourMessage>)},
    {mbui::kBackgroundErase, AsEntry(&Decline<mbui::kBackgroundErase>)},
    {mbui::kMenuDrawItem, AsEntry(&MenuItem<mbui::kMenuDrawItem>)},
    {mbui::kMenuMeasureItem, AsEntry(&MenuItem<mbui::kMenuMeasureItem>)},
    {mbui::kFrameSkinActive, AsEntry(&FrameSkinActive)},
    {mbui::kButtonSetOption, AsEntry(&SetValue<mbui::kButtonSetOption>)},
    {mbui::kButtonSetStyle, AsEntry(&SetValue<mbui::kButtonSetStyle>)},
    {mbui::kButtonAttach, AsEntry(&Attach<mbui::kButtonAttach>)},
    {mbui::kComboAttach, AsEntry(&Attach<mbui::kComboAttach>)},
    {mbui::kConstructEdit, AsEntry(&LogPart<mbui::kConstructEdit>)},
    {mbui::kDestroyEdit, AsEntry(&LogPart<mbui::kDestroyEdit>)},
    {mbui::kEditAttach, AsEntry(&Attach<mbui::kEditAttach>)},
    {mbui::kConstructImageButton, AsEntry(&ConstructImageButton)},
    {mbui::kDestroyImageButton, AsEntry(&DestroyImageButton)},
    {mbui::kImageButtonAttach, AsEntry(&ImageButtonAttach)},
    {mbui::kImageButtonSetImageLists, AsEntry(&ImageButtonSetImageLists)},
    {mbui::kImageButtonHasImageLists, AsEntry(&ImageButtonHasImageLists)},
    {1497, AsEntry(&Decline<1497>)},
    {1158, AsEntry(&Decline<1158>)},
    {1482, AsEntry(&Decline<1482>)},
    {1485, AsEntry(&Decline<1485>)},
    {1470, AsEntry(&Decline<1470>)},
    {1397, AsEntry(&Decline<1397>)},
    {1400, AsEntry(&Decline<1400>)},
    {1407, AsEntry(&Decline<1407>)},
    {1394, AsEntry(&Decline<1394>)},
    {1404, AsEntry(&Decline<1404>)},
    {1413, AsEntry(&Decline<1413>)},
    {1414, AsEntry(&Decline<1414>)},
    {1401, AsEntry(&Decline<1401>)},
    {1417, AsEntry(&Decline<1417>)},
    {1418, AsEntry(&Decline<1418>)},
    {1512, AsEntry(&Decline<1512>)},
    {1304, AsEntry(&Decline<1304>)},
    {1402, AsEntry(&Decline<1402>)},
    {1403, AsEntry(&Decline<1403>)},
    {1476, AsEntry(&Decline<1476>)},
};

}  // namespace

// The count is taken from the array, so a new row needs no change here.
MBUI_EXPORT const PDOrdinalTable PDOrdinalExports = {kEntries, sizeof kEntries / sizeof kEntries[0]};

// Taken calls leave the log: with 5 logged and a capacity of 3 it returns 3, and the next call
// gets the other 2. A null buffer or a capacity below 1 takes nothing.
MBUI_EXPORT int MBUITakeCalls(mbui::Call* out, int capacity) {
    if (!out || capacity <= 0) {
        return 0;
    }
    CallLog& log = Log();
    std::lock_guard guard(log.lock);
    int taken = 0;
    while (taken < capacity && !log.calls.empty()) {
        out[taken++] = log.calls.front();
        log.calls.pop_front();
    }
    return taken;
}

// Reads the value kept beside the log, so it is still there after MBUITakeCalls has emptied the
// calls.
MBUI_EXPORT HMODULE MBUIGetResourceModule() {
    CallLog& log = Log();
    std::lock_guard guard(log.lock);
    return log.resourceModule;
}
