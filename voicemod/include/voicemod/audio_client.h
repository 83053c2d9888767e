// The audio client as its host sees it: the client interface, the host's callbacks, the
// records handed across, and the exported functions.
#pragma once

#include <windows.h>

// The host's callbacks; slot 5 is not called.
class IMMAudioClientSink {
public:
    // The order of these virtual functions is a binary contract: a separately built host fills the
    // table and calls go by position, so new callbacks can't be inserted between existing ones.
    virtual void OnJoinResult(DWORD code, const void* value) = 0;
    virtual void OnSessionLeft(DWORD code) = 0;
    // The array carries no terminator; count gives the number of ids, and here it is unsigned,
    // unlike the LONG counts in IMMAudioClient.
    virtual void OnRosterChanged(const DWORD* nodeIds, DWORD count, DWORD code) = 0;
    virtual void OnSpeakerChanged(DWORD nodeId, DWORD code) = 0;
    virtual void OnMuteChanged(DWORD nodeId, BOOL muted, BOOL bySelf) = 0;
    // Keeps its place in the table. Removing it would move OnSessionStatus and the callbacks after
    // it up by one slot.
    virtual void Reserved5() = 0;
    virtual void OnSessionStatus(DWORD status) = 0;
    virtual void OnNetworkQuality(double ratio) = 0;
    virtual void OnSpeakerReset(DWORD nodeId, DWORD value) = 0;
    virtual void OnTalking(const DWORD* nodeIds, DWORD count) = 0;

protected:
    // Protected and non-virtual: nobody can delete a sink through this interface, and the
    // destructor takes no slot in the table. The host keeps ownership of its object.
    ~IMMAudioClientSink() = default;
};

// Host sink codes.
constexpr DWORD MM_SINK_JOINED = 17;
constexpr DWORD MM_SINK_JOIN_FAILED = 18;
constexpr DWORD MM_SINK_LEFT = 21;
constexpr DWORD MM_SINK_LOST = 22;

// Three WORDs without padding, 6 bytes in all. Both sides must agree on this layout.
struct MMMediaSessionInfo {
    WORD first;
    WORD second;
    WORD third;
};

// The values take 12 bytes; on a 64-bit build 4 bytes of padding follow before text1, so the
// layout depends on pointer width and both sides must be built for the same one.
struct MMExtendedUserInfo {
    DWORD values[3];
    const char* text1;
    const char* text2;
};

// The host's record of the local user, given at initialisation.
struct MMHostUserInfo {
    const char* userName;
    DWORD nodeId;
    // Two bytes of padding follow this WORD so that presenter is aligned; changing its type or
    // place shifts the fields behind it.
    WORD valueB;
    DWORD presenter;
    const MMExtendedUserInfo* extended;
    const MMMediaSessionInfo* mediaSession;
};

// The session information record: 1, 8 and the session id.
struct MMSessionInfo {
    // Two WORDs precede the session id, which puts it at byte offset 4.
    WORD first;
    WORD second;
    WORD sessionId;
};

constexpr DWORD MM_OPTION_SPEAKER_NUMBER = 0x20001;
constexpr DWORD MM_OPTION_LISTEN_MODE = 0x20002;
constexpr DWORD MM_OPTION_JITTER = 0x20003;

// Purely virtual and without data, so a host needs only this header to call through the table. As
// with the sink, declaration order is the contract.
class IMMAudioClient {
public:
    // Takes slot 0 and a LONG argument. The interface doesn't derive from IUnknown, so there is no
    // AddRef or QueryInterface, and COM smart pointers don't fit it.
    virtual LONG Release(LONG value) = 0;
    virtual LONG MMIsAudioEquipmentNormal() = 0;
    // Ticket and random are raw bytes, each followed by its own length, so they may hold zero
    // bytes and must not be measured as strings.
    virtual LONG MMInitAudio(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                             const MMHostUserInfo* userInfo, BYTE encryption, const BYTE* random,
                             DWORD randomLength, DWORD meetingKey, DWORD siteId, DWORD confId) = 0;
    virtual LONG MMStartAudio(const char* address, DWORD addressLength, WORD port, BOOL breakout) = 0;
    virtual LONG MMGiveupMicrophone(LONG value) = 0;
    virtual LONG MMGrabMicrophone(LONG value, LONG muteMode) = 0;
    virtual LONG RequestMicrophone(LONG value) = 0;
    virtual LONG MMPassMicrophone(const DWORD* nodeIds, LONG count, LONG muteMode) = 0;
    virtual LONG PassBackMicrophone(const DWORD* nodeIds, LONG count) = 0;
    virtual LONG MMRaiseHander(LONG value) = 0;
    virtual LONG MMDisableAllMicrophone(LONG mute) = 0;
    virtual LONG MMDisableMicrophone(const DWORD* nodeIds, LONG count, LONG mute) = 0;
    // Both pointers are non-const so that results can be written through them. No separate
    // capacity parameter exists; count is the only one that can carry a size.
    virtual LONG MMGetCurrentSpeaker(DWORD* nodeIds, LONG* count) = 0;
    virtual LONG MMSetPresenter(LONG presenter) = 0;
    virtual LONG MMShowVolumePanel(LONG show) = 0;
    virtual LONG MMDestroyPanelWhenEndConf() = 0;
    // Takes its value by pointer like MMGetOption, so a caller needs a LONG variable even for a
    // constant.
    virtual LONG MMSetOption(DWORD type, LONG* value) = 0;
    virtual LONG MMGetOption(DWORD type, LONG* value) = 0;

protected:
    ~IMMAudioClient() = default;
};

// C linkage keeps the names unmangled, so a host can look them up by name, and default visibility
// exports them even in a build that hides symbols. C linkage also rules out overloads and leaves
// parameter types out of the symbol: a caller with an outdated declaration still links, so
// signatures must change on both sides together.
#define VOICEMOD_EXPORT extern "C" __attribute__((visibility("default")))

VOICEMOD_EXPORT IMMAudioClient* MMNewAudioInstance(IMMAudioClientSink* sink);
// Takes a LONG, not the pointer that MMNewAudioInstance returned. That pointer can't go to delete
// either, since the interface's destructor is protected.
VOICEMOD_EXPORT LONG MMDeleteAudioInstance(LONG value);
VOICEMOD_EXPORT IMMAudioClient* MBNewInstance(IMMAudioClientSink* sink);
// The value is the second argument here, but the first in MMDeleteAudioInstance.
VOICEMOD_EXPORT LONG MBDeleteInstance(LONG ignored, LONG value);

VOICEMOD_EXPORT LONG MmIsAudioEquipmentNormal();
VOICEMOD_EXPORT LONG MmInitAudio(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                                 const MMHostUserInfo* userInfo, BYTE encryption, const BYTE* random,
                                 DWORD randomLength, DWORD meetingKey, DWORD siteId, DWORD confId);
// Not MmInitAudio with extra arguments at the end: the random pair is gone, so meetingKey moves
// from ninth to seventh place, and appEncryption, the key and its length follow confId.
VOICEMOD_EXPORT LONG MmInitAudioEx(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                                   const MMHostUserInfo* userInfo, BYTE encryption, DWORD meetingKey, DWORD siteId,
                                   DWORD confId, BYTE appEncryption, const BYTE* sessionKey, DWORD keyLength);
VOICEMOD_EXPORT LONG MmStartAudio(const char* address, DWORD addressLength, WORD port, BOOL breakout);
VOICEMOD_EXPORT LONG MmGiveupMicrophone(LONG value);
VOICEMOD_EXPORT LONG MmGrabMicrophone(LONG value, LONG muteMode);
VOICEMOD_EXPORT LONG MmRequestMicrophone(LONG value);
VOICEMOD_EXPORT LONG MmPassMicrophone(const DWORD* nodeIds, LONG count, LONG muteMode);
VOICEMOD_EXPORT LONG MmPassBackMicrophone(const DWORD* nodeIds, LONG count);
// Takes one node id by value, where MmPassBackMicrophone takes an array and a count.
VOICEMOD_EXPORT LONG MmPassBackAndGrabMicrophone(DWORD nodeId, LONG muteMode);
VOICEMOD_EXPORT LONG MmRaiseHander(LONG value);
VOICEMOD_EXPORT LONG MmDisableAllMicrophone(LONG mute);
VOICEMOD_EXPORT LONG MmDisableMicrophone(const DWORD* nodeIds, LONG count, LONG mute);
VOICEMOD_EXPORT LONG MmGetCurrentSpeaker(DWORD* nodeIds, LONG* count);
VOICEMOD_EXPORT LONG MmSetPresenter(LONG presenter);
VOICEMOD_EXPORT LONG MmSetHost(LONG host);
VOICEMOD_EXPORT LONG MmShowVolumePanel(LONG show);
VOICEMOD_EXPORT LONG MmDestroyPanelWhenEndConf();
VOICEMOD_EXPORT LONG MmSetOption(DWORD type, LONG* value);
VOICEMOD_EXPORT LONG MmGetOption(DWORD type, LONG* value);
VOICEMOD_EXPORT LONG MmSetCanUnMuteSelfAnyTime(LONG flag);
VOICEMOD_EXPORT LONG MmGetLastError();
VOICEMOD_EXPORT const MMSessionInfo* MmGetSessionInfo();
VOICEMOD_EXPORT HANDLE MmGetMapHandle();
VOICEMOD_EXPORT LONG MmSetSessionConnectOption(LONG value);
VOICEMOD_EXPORT void MmSetRecorderFlag(LONG value);
VOICEMOD_EXPORT LONG MmSetSpeakerActive(LONG ignored, LONG active);
VOICEMOD_EXPORT LONG MmRequestUserInfo(DWORD nodeId);
// The callback address and the recording location travel as text pointers (null: none).
VOICEMOD_EXPORT LONG MmStartRVP(LONG ignored, DWORD timeStamp, const char* callbackAddress, LONG flag,
                                const char* location, LONG locationGiven);
VOICEMOD_EXPORT LONG MmStopRVP(LONG value);
VOICEMOD_EXPORT LONG MmPauseRVP(LONG value);
VOICEMOD_EXPORT LONG MmRVPStatus(LONG value);
VOICEMOD_EXPORT LONG MmRunWizard(HWND parent);
VOICEMOD_EXPORT LONG MmCheckWizardStatus(LONG* value);
VOICEMOD_EXPORT LONG MmDestroyModalDialog();

// From here to AuGetLastError each function takes a leading LONG instance; the remaining
// parameters keep the order of the Mm function with the same ending.
VOICEMOD_EXPORT LONG AuInitAudioModule(LONG instance, HWND parent, HWND notifyWindow, const BYTE* ticket,
                                       DWORD ticketLength, const MMHostUserInfo* userInfo, BYTE encryption,
                                       const BYTE* random, DWORD randomLength, DWORD meetingKey, DWORD siteId,
                                       DWORD confId);
VOICEMOD_EXPORT LONG AuStartAudio(LONG instance, const char* address, DWORD addressLength, WORD port,
                                  BOOL breakout);
VOICEMOD_EXPORT LONG AuGiveupMicrophone(LONG instance, LONG value);
VOICEMOD_EXPORT LONG AuRequestMicrophone(LONG instance, LONG value);
VOICEMOD_EXPORT LONG AuRaiseHander(LONG instance, LONG value);
VOICEMOD_EXPORT LONG AuDisableAllMicrophone(LONG instance, LONG mute);
VOICEMOD_EXPORT LONG AuSetPresenter(LONG instance, LONG presenter);
VOICEMOD_EXPORT LONG AuSetHost(LONG instance, LONG host);
VOICEMOD_EXPORT LONG AuShowVolumePanel(LONG instance, LONG show);
// Three LONGs in a row: the compiler won't notice swapped arguments, so check the order at each
// call.
VOICEMOD_EXPORT LONG AuGrabMicrophone(LONG instance, LONG value, LONG muteMode);
VOICEMOD_EXPORT LONG AuPassBackMicrophone(LONG instance, const DWORD* nodeIds, LONG count);
VOICEMOD_EXPORT LONG AuGetCurrentSpeaker(LONG instance, DWORD* nodeIds, LONG* count);
VOICEMOD_EXPORT LONG AuSetOption(LONG instance, DWORD type, LONG* value);
VOICEMOD_EXPORT LONG AuGetOption(LONG instance, DWORD type, LONG* value);
VOICEMOD_EXPORT LONG AuPassMicrophone(LONG instance, const DWORD* nodeIds, LONG count, LONG muteMode);
VOICEMOD_EXPORT LONG AuDisableMicrophone(LONG instance, const DWORD* nodeIds, LONG count, LONG mute);
VOICEMOD_EXPORT LONG AuDestroyPanelWhenEndConf(LONG instance);
VOICEMOD_EXPORT LONG AuGetLastError(LONG instance);
// This function and those below it take no instance, unlike the Au functions above.
VOICEMOD_EXPORT LONG AuPassBackAndGrabMicrophone(DWORD nodeId, LONG muteMode);
VOICEMOD_EXPORT LONG AuSetCanUnMuteSelfAnyTime(LONG flag);
VOICEMOD_EXPORT LONG AuRunWizard(HWND parent);
VOICEMOD_EXPORT LONG AuCheckWizardStatus(LONG* value);
VOICEMOD_EXPORT LONG AuDestroyModalDialog();
VOICEMOD_EXPORT const MMSessionInfo* AuGetSessionInfo();
VOICEMOD_EXPORT LONG AuIsAudioEquipmentNormal();
