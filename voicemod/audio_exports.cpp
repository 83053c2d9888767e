// The exported functions of the audio client: the single control they share, its
// one-shot guards, and what happens when the module is loaded and unloaded.
#include "audio_client_ctrl.h"
#include "audio_gips_channel.h"
#include "module_services.h"
#include "netkit/trace_file.h"
#include "wizard_wnd.h"

#include <cstdio>

namespace {

// Turns flat function calls into calls on the one CMMAudioClientCtrl held in g_control, so
// MMNewAudioInstance has to come before the init, start and floor calls, which are refused without
// a control. Init and start each raise a guard that MMDeleteAudioInstance lowers, so another round
// needs delete, new, init and start again. The Au functions are a second set of names over the Mm
// ones; many of them drop a leading argument. The wizard is separate from the control: it has its
// own object in g_wizard and its own message loop, and it leaves its result in the settings.
constexpr LONG kRefused = -1;

// An option that is kept in the settings as well as given to the control, so MmGetOption can
// answer it when no control exists.
struct Option {
    DWORD type;
    const char* name;
    // Both ends are allowed values: the check in MmSetOption includes low and high.
    LONG low;
    LONG high;
    // Written instead of a value outside the range. It need not lie in the range itself: the
    // speaker number allows 1 to 6, and 0 or 9 is stored as 7.
    LONG stored;
    // Handed to ReadRegInt as its default when MmGetOption has no control to ask.
    LONG defaultWithoutInstance;
};

// A type without a row here still reaches the control through MmSetOption, but that function
// writes no setting for it.
constexpr Option kOptions[] = {
    {MM_OPTION_SPEAKER_NUMBER, kValueMicNumber, 1, 6, 7, 2},
    {MM_OPTION_LISTEN_MODE, kValueListenMode, 0, 1, 0, 0},
    {MM_OPTION_JITTER, kValueJitter, 0, 10, 6, 6},
};

// Null means the type has no row in the table. The callers then skip the settings and do not treat
// it as an error.
const Option* FindOption(DWORD type) {
    for (const Option& option : kOptions) {
        if (option.type == type)
            return &option;
    }
    return nullptr;
}

// Owned by this code. MMNewAudioInstance makes it to last, MmIsAudioEquipmentNormal only for the
// length of one check, and it must be null whenever no control exists, since the functions test it
// before use.
CMMAudioClientCtrl* g_control = nullptr;
// Shared by nested MmRunWizard calls. Whoever deletes it must also set it to null, because a loop
// still running further out tests it to learn that the wizard is gone.
CWizardWnd* g_wizard = nullptr;
constexpr DWORD kWizardCloseWait = 600;
// Raised before the init is tried and left up whatever the init returns, so a second call on the
// same control is refused even after a failed first one.
bool g_initGuard = false;
bool g_startGuard = false;

// Forwards to the control, or answers the given result without one.
template <class F>
LONG WithControl(LONG without, F&& call) {
    // The answer without a control differs by function: kRefused for the floor calls, 0 for
    // MmSetOption, 1 for MmRequestUserInfo.
    return g_control ? call(*g_control) : without;
}

}  // namespace

IMMAudioClient* MMNewAudioInstance(IMMAudioClientSink* sink) {
    // Read on every call, so a changed setting takes effect with the next request for an instance.
    // Zero or less leaves the trace level as it is.
    const LONG level = ReadRegInt(kGroupAudio, kValueTrace, 0);
    if (level > 0)
        SetTraceLevel(level);
    // A second call does not make a second control: the existing one is given the new sink and
    // returned, and the guards stay as they are.
    if (g_control) {
        g_control->SetHostSink(sink);
        return g_control;
    }
    // With nothrow a failed allocation gives null, which the caller receives as the result.
    g_control = new (std::nothrow) CMMAudioClientCtrl(sink);
    return g_control;
}

LONG MMDeleteAudioInstance(LONG value) {
    if (!g_control)
        return 0;
    // Release has to run while the object still exists, and the pointer is cleared after the
    // delete so that later calls give their answer for no control. The guards fall with it;
    // otherwise the next control could be neither initialised nor started.
    g_control->Release(value);
    delete g_control;
    g_control = nullptr;
    g_initGuard = false;
    g_startGuard = false;
    return 0;
}

IMMAudioClient* MBNewInstance(IMMAudioClientSink* sink) { return MMNewAudioInstance(sink); }
LONG MBDeleteInstance(LONG, LONG value) { return MMDeleteAudioInstance(value); }

LONG MmIsAudioEquipmentNormal() {
    // With a control the check runs on it. Without one a control with no sink is made just for the
    // check and deleted again, so g_control is null afterwards and the guards are untouched.
    if (g_control)
        return g_control->MMIsAudioEquipmentNormal();
    g_control = new (std::nothrow) CMMAudioClientCtrl(nullptr);
    if (!g_control)
        return kRefused;
    const LONG result = g_control->MMIsAudioEquipmentNormal();
    delete g_control;
    g_control = nullptr;
    return result;
}

LONG MmInitAudio(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                 const MMHostUserInfo* userInfo, BYTE encryption, const BYTE* random, DWORD randomLength,
                 DWORD meetingKey, DWORD siteId, DWORD confId) {
    // Without a control the guard is not raised, so a call made too early does not use up the
    // single try.
    if (g_initGuard || !g_control)
        return kRefused;
    g_initGuard = true;
    return g_control->MMInitAudio(parent, notifyWindow, ticket, ticketLength, userInfo, encryption, random,
                                  randomLength, meetingKey, siteId, confId);
}

LONG MmInitAudioEx(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                   const MMHostUserInfo* userInfo, BYTE encryption, DWORD meetingKey, DWORD siteId, DWORD confId,
                   BYTE appEncryption, const BYTE* sessionKey, DWORD keyLength) {
    // The same guard as in MmInitAudio: after either form of init the other one is refused too.
    if (g_initGuard || !g_control)
        return kRefused;
    g_initGuard = true;
    return g_control->MMInitAudioEx(parent, notifyWindow, ticket, ticketLength, userInfo, encryption, meetingKey,
                                    siteId, confId, appEncryption, sessionKey, keyLength);
}

LONG MmStartAudio(const char* address, DWORD addressLength, WORD port, BOOL breakout) {
    // The start has a guard of its own and does not look at g_initGuard, so a start without an
    // init is passed on to the control.
    if (g_startGuard || !g_control)
        return kRefused;
    g_startGuard = true;
    return g_control->MMStartAudio(address, addressLength, port, breakout);
}

LONG MmGiveupMicrophone(LONG value) {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) { return c.MMGiveupMicrophone(value); });
}
LONG MmGrabMicrophone(LONG value, LONG muteMode) {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) { return c.MMGrabMicrophone(value, muteMode); });
}
LONG MmRequestMicrophone(LONG value) {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) { return c.RequestMicrophone(value); });
}
LONG MmPassMicrophone(const DWORD* nodeIds, LONG count, LONG muteMode) {
    return WithControl(kRefused,
                       [&](CMMAudioClientCtrl& c) { return c.MMPassMicrophone(nodeIds, count, muteMode); });
}
LONG MmPassBackMicrophone(const DWORD* nodeIds, LONG count) {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) { return c.PassBackMicrophone(nodeIds, count); });
}
LONG MmPassBackAndGrabMicrophone(DWORD nodeId, LONG muteMode) {
    return WithControl(kRefused,
                       [&](CMMAudioClientCtrl& c) { return c.PassBackAndGrabMicrophone(nodeId, muteMode); });
}
// Refused here without asking the control, whether one exists or not.
LONG MmRaiseHander(LONG) { return kRefused; }
LONG MmDisableAllMicrophone(LONG mute) {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) { return c.MMDisableAllMicrophone(mute); });
}
LONG MmDisableMicrophone(const DWORD* nodeIds, LONG count, LONG mute) {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) { return c.MMDisableMicrophone(nodeIds, count, mute); });
}
LONG MmGetCurrentSpeaker(DWORD* nodeIds, LONG* count) {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) { return c.MMGetCurrentSpeaker(nodeIds, count); });
}
LONG MmSetPresenter(LONG presenter) {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) { return c.MMSetPresenter(presenter); });
}
LONG MmSetHost(LONG host) {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) { return c.MMSetHost(host); });
}
LONG MmShowVolumePanel(LONG show) {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) { return c.MMShowVolumePanel(show); });
}
LONG MmDestroyPanelWhenEndConf() {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) { return c.MMDestroyPanelWhenEndConf(); });
}

LONG MmSetOption(DWORD type, LONG* value) {
    if (!value)
        return 0;
    if (const Option* option = FindOption(type)) {
        // Only the stored copy is corrected. A jitter of 12 is above the high end of 10, so 6 is
        // written to the settings, while the control below still gets 12.
        const LONG stored = *value >= option->low && *value <= option->high ? *value : option->stored;
        char text[16];
        std::snprintf(text, sizeof text, "%d", stored);
        WriteRegString(kGroupAudio, option->name, text);
    }
    FormatTraceMessage(kTraceInfo, "AuSetOption() option_type=%u ,*option_param =%d", type, *value);
    // Without a control the result is 0, and the setting written above is all that remains of the
    // call.
    return WithControl(0, [&](CMMAudioClientCtrl& c) { return c.MMSetOption(type, value); });
}

LONG MmGetOption(DWORD type, LONG* value) {
    // A live control answers for every type and gets the pointer as it came. The null test and the
    // settings below apply only without one.
    if (g_control)
        return g_control->MMGetOption(type, value);
    if (!value)
        return 0;
    // A type without a row leaves *value unchanged, and the result is 0 all the same.
    if (const Option* option = FindOption(type))
        *value = ReadRegInt(kGroupAudio, option->name, option->defaultWithoutInstance);
    return 0;
}

LONG MmSetCanUnMuteSelfAnyTime(LONG flag) {
    return WithControl(kRefused, [&](CMMAudioClientCtrl& c) {
        c.SetCanUnMuteSelfAnyTime(flag != 0);
        return 0L;
    });
}
LONG MmGetLastError() {
    return WithControl(kRefused, [](CMMAudioClientCtrl& c) { return c.MMGetLastError(); });
}
const MMSessionInfo* MmGetSessionInfo() { return g_control ? g_control->GetSessionInfo() : nullptr; }
HANDLE MmGetMapHandle() { return g_control ? g_control->GetMapHandle() : nullptr; }
LONG MmSetSessionConnectOption(LONG value) {
    return WithControl(0, [&](CMMAudioClientCtrl& c) { return c.SetSessionConnectOption(value); });
}
void MmSetRecorderFlag(LONG) {}
LONG MmSetSpeakerActive(LONG, LONG active) {
    return WithControl(0, [&](CMMAudioClientCtrl& c) { return c.MMActiveSpeaker(active); });
}
LONG MmRequestUserInfo(DWORD nodeId) {
    return WithControl(1, [&](CMMAudioClientCtrl& c) { return c.MMRequestUserInfo(nodeId); });
}
// The host learns how recording goes from the notifications, not from these results.
LONG MmStartRVP(LONG, DWORD timeStamp, const char* callbackAddress, LONG flag, const char* location,
                LONG locationGiven) {
    if (g_control)
        g_control->MMStartRVP(timeStamp, callbackAddress, static_cast<BYTE>(flag), location, locationGiven != 0);
    return 1;
}
LONG MmStopRVP(LONG value) {
    if (g_control)
        g_control->MMStopRVP(static_cast<DWORD>(value));
    return 1;
}
LONG MmPauseRVP(LONG) { return 1; }
LONG MmRVPStatus(LONG) { return 1; }

// Runs the wizard in a message loop of its own until its window is gone. A call while one
// runs takes that one (its window is the one it gets) and returns when it ends too.
LONG MmRunWizard(HWND parent) {
    // GetActiveWindow knows only the calling thread's windows, so the parent can still be null
    // after this.
    if (!parent)
        parent = GetActiveWindow();
    if (!g_wizard) {
        g_wizard = new (std::nothrow) CWizardWnd;
        if (!g_wizard)
            return kRefused;
    }
    CWizardWnd::RegisterWindowClass();
    HWND window = g_wizard->Create(parent);
    if (window) {
        // Puts the window above the other windows that are not topmost, without moving or resizing
        // it.
        SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        MSG msg{};
        // A nested run may have deleted the wizard during the dispatch below, so the pointer is
        // tested on each round as well as the window.
        while (g_wizard && IsWindow(window)) {
            // No window filter: messages of the thread's other windows are taken and dispatched
            // too, so the host's windows stay alive while this call blocks.
            const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
            if (got <= 0) {
                // The host's own loop ends on the quit message too.
                if (got == 0)
                    PostQuitMessage(static_cast<int>(msg.wParam));
                // Also reached when GetMessageA fails with -1. Nothing is posted then, and msg is
                // not dispatched.
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    if (g_wizard) {
        // Must be asked before the delete. A wizard that was not finished leaves the stored status
        // as it was.
        if (g_wizard->IsFinished())
            WriteRegString(kGroupAudio, kValueWizard, "1");
        delete g_wizard;
        g_wizard = nullptr;
    }
    // Runs whether the wizard was finished or not, so a live control goes on with the options as
    // they are now stored.
    if (g_control)
        g_control->ReadOptions();
    return 0;
}
LONG MmCheckWizardStatus(LONG* value) {
    // Reads 0 by default until a finished wizard has stored "1".
    if (value)
        *value = ReadRegInt(kGroupAudio, kValueWizard, 0);
    return 0;
}
LONG MmDestroyModalDialog() {
    if (!g_wizard)
        return 0;
    if (HWND window = g_wizard->Window(); window && IsWindow(window)) {
        // Does not wait for a window of another thread. Closing the window ends the loop in
        // MmRunWizard, which then deletes the wizard itself.
        SendNotifyMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
        // Without a window there is nothing to close, so the object is deleted here.
        delete g_wizard;
        g_wizard = nullptr;
    }
    // A fixed pause of 600 ms, taken on both paths above; it does not check that the wizard has
    // ended.
    Sleep(kWizardCloseWait);
    return 0;
}

LONG AuInitAudioModule(LONG, HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                       const MMHostUserInfo* userInfo, BYTE encryption, const BYTE* random, DWORD randomLength,
                       DWORD meetingKey, DWORD siteId, DWORD confId) {
    return MmInitAudio(parent, notifyWindow, ticket, ticketLength, userInfo, encryption, random, randomLength,
                       meetingKey, siteId, confId);
}
LONG AuStartAudio(LONG, const char* address, DWORD addressLength, WORD port, BOOL breakout) {
    return MmStartAudio(address, addressLength, port, breakout);
}
LONG AuGiveupMicrophone(LONG, LONG value) { return MmGiveupMicrophone(value); }
LONG AuRequestMicrophone(LONG, LONG value) { return MmRequestMicrophone(value); }
LONG AuRaiseHander(LONG, LONG value) { return MmRaiseHander(value); }
LONG AuDisableAllMicrophone(LONG, LONG mute) { return MmDisableAllMicrophone(mute); }
LONG AuSetPresenter(LONG, LONG presenter) { return MmSetPresenter(presenter); }
LONG AuSetHost(LONG, LONG host) { return MmSetHost(host); }
LONG AuShowVolumePanel(LONG, LONG show) { return MmShowVolumePanel(show); }
LONG AuGrabMicrophone(LONG, LONG value, LONG muteMode) { return MmGrabMicrophone(value, muteMode); }
LONG AuPassBackMicrophone(LONG, const DWORD* nodeIds, LONG count) { return MmPassBackMicrophone(nodeIds, count); }
LONG AuGetCurrentSpeaker(LONG, DWORD* nodeIds, LONG* count) { return MmGetCurrentSpeaker(nodeIds, count); }
LONG AuSetOption(LONG, DWORD type, LONG* value) { return MmSetOption(type, value); }
LONG AuGetOption(LONG, DWORD type, LONG* value) { return MmGetOption(type, value); }
LONG AuPassMicrophone(LONG, const DWORD* nodeIds, LONG count, LONG muteMode) {
    return MmPassMicrophone(nodeIds, count, muteMode);
}
LONG AuDisableMicrophone(LONG, const DWORD* nodeIds, LONG count, LONG mute) {
    return MmDisableMicrophone(nodeIds, count, mute);
}
LONG AuDestroyPanelWhenEndConf(LONG) { return MmDestroyPanelWhenEndConf(); }
LONG AuGetLastError(LONG) { return MmGetLastError(); }
LONG AuPassBackAndGrabMicrophone(DWORD nodeId, LONG muteMode) { return MmPassBackAndGrabMicrophone(nodeId, muteMode); }
LONG AuSetCanUnMuteSelfAnyTime(LONG flag) { return MmSetCanUnMuteSelfAnyTime(flag); }
LONG AuRunWizard(HWND parent) { return MmRunWizard(parent); }
LONG AuCheckWizardStatus(LONG* value) { return MmCheckWizardStatus(value); }
LONG AuDestroyModalDialog() { return MmDestroyModalDialog(); }
const MMSessionInfo* AuGetSessionInfo() { return MmGetSessionInfo(); }
// Turns the result round: 0 from the check becomes 1, and anything else, kRefused included,
// becomes 0.
LONG AuIsAudioEquipmentNormal() { return MmIsAudioEquipmentNormal() == 0 ? 1 : 0; }

// Process attach and detach of the delivered library. The detach is the destructor of
// a static made at attach, after the statics it uses (the trace file): destructors run
// in the reverse order of construction, at unload as at exit, so it runs before theirs.
// A destructor function would run after every static destructor at exit.
namespace {

struct VoicemodAttachment {
    VoicemodAttachment() {
        static_cast<void>(g_orv_tracefile_MMP);
        LoadResourceModule(GetVoicemodModule());
        CreateAudioEngineAdapter();
    }
    ~VoicemodAttachment() {
        // The control goes first: a window class cannot be unregistered while a window of it still
        // exists. The adapter and the resource module then go in the reverse of the order in which
        // they were made.
        MMDeleteAudioInstance(0);
        // The window classes whose procedures are this copy's go with it.
        CWizardWnd::UnregisterWindowClass();
        CAudioUIPanel::UnregisterWindowClass();
        DeleteAudioEngineAdapter();
        FreeResourceModule();
    }
};

}  // namespace

// Runs when the library is loaded. The static is built by this first call, and its destructor is
// registered at that moment, which gives the detach its place in the order.
__attribute__((constructor)) static void AttachVoicemod() {
    static VoicemodAttachment attachment;
}
