// The user-interface library stand-in: skins nothing, logs every call.
#include "mborvui6.h"

#include <deque>
#include <mutex>

#define MBUI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The log keeps the newest calls only, so a long-running host does not grow it forever.
constexpr size_t kMaxLoggedCalls = 4096;

struct CallLog {
    std::mutex lock;
    std::deque<mbui::Call> calls;
    HMODULE resourceModule = nullptr;
};

CallLog& Log() {
    static CallLog log;
    return log;
}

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

void WINAPI ConstructFrame(mbui::Part* part, void*, COLORREF first, COLORREF second) {
    Record(mbui::kConstructFrame, Number(part), first, second);
}

void WINAPI ConstructControlColour(mbui::Part* part, void* owner, COLORREF colour) {
    Record(mbui::kConstructControlColour, Number(part), Number(owner), colour);
}

template <WORD kOrdinal>
void WINAPI LogPart(mbui::Part* part) {
    Record(kOrdinal, Number(part));
}

// Every handler leaves its message to plain drawing.
template <WORD kOrdinal>
LRESULT WINAPI Decline(mbui::Part* part, HWND window, UINT message, WPARAM, LPARAM, BOOL* handled) {
    Record(kOrdinal, Number(part), Number(window), message);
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
    Record(mbui::kSetResourceModule, Number(module));
    CallLog& log = Log();
    std::lock_guard guard(log.lock);
    log.resourceModule = module;
}

template <WORD kOrdinal>
BOOL WINAPI Attach(mbui::Part* control, HWND window) {
    Record(kOrdinal, Number(control), Number(window));
    return control && window ? TRUE : FALSE;
}

template <WORD kOrdinal>
void WINAPI SetValue(mbui::Part* control, int value) {
    Record(kOrdinal, Number(control), static_cast<uintptr_t>(value));
}

template <typename Entry>
FARPROC AsEntry(Entry entry) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(entry));
}

const PDOrdinalExport kEntries[] = {
    {mbui::kSkinGroupBox, AsEntry(&SkinGroupBox)},
    {mbui::kSetResourceModule, AsEntry(&SetResourceModule)},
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
    {mbui::kFrameSkinActive, AsEntry(&FrameSkinActive)},
    {mbui::kButtonSetOption, AsEntry(&SetValue<mbui::kButtonSetOption>)},
    {mbui::kButtonSetStyle, AsEntry(&SetValue<mbui::kButtonSetStyle>)},
    {mbui::kButtonAttach, AsEntry(&Attach<mbui::kButtonAttach>)},
    {mbui::kComboAttach, AsEntry(&Attach<mbui::kComboAttach>)},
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

MBUI_EXPORT const PDOrdinalTable PDOrdinalExports = {kEntries, sizeof kEntries / sizeof kEntries[0]};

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

MBUI_EXPORT HMODULE MBUIGetResourceModule() {
    CallLog& log = Log();
    std::lock_guard guard(log.lock);
    return log.resourceModule;
}
