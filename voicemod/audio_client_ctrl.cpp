/*
 * Runs the voice side of a meeting for a host program: it checks the sound devices, loads the
 * session library, joins the voice session and passes voice on to a meeting recorder through
 * shared memory. The constructor reads the options and probes the devices. MMInitAudio then
 * creates the session and stores the join data, and MMStartAudio sends that data, refusing to run
 * without a session or while a device counts as absent. UnInitialize undoes this in order, giving
 * up the microphone and leaving the session before the library goes. The recorder ring is shared
 * with timer callbacks, so the code that swaps, feeds or closes it holds m_ringLock.
 */
#include "audio_client_ctrl.h"

#include <algorithm>
#include <cstring>

#include "module_services.h"

namespace {

constexpr char kSessionLibrary[] = "mmlink";
constexpr char kLibraryExtension[] = ".dll";
// Goes into the second slot of the media info and of the session info; MMInitAudio uses it in
// place of anything the host passes there.
constexpr DWORD kMediaSessionSecond = 8;
// The failure result of the LONG entry points here; success is 0.
constexpr LONG kFailed = -1;
constexpr DWORD kSessionConnectOptionCode = 5;
// On the same scale as a detected rate after its multiplication by 0.001, so the two can replace
// each other in m_modemBandwidth.
constexpr float kDefaultModemBandwidth = 49;

// Secrets never reach a trace line.
constexpr char kMasked[] = "***";

}  // namespace

// The adapter has to be fetched before AudioDeviceInfo runs, because that method leaves both
// devices marked absent when there is none.
CMMAudioClientCtrl::CMMAudioClientCtrl(IMMAudioClientSink* hostSink) : m_hostSink(hostSink) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::CMMAudioClientCtrl() audio client of Orvane meetings");
    m_adapter = GetAudioGIPSChannel(this);
    m_prober = std::make_unique<Prober>();
    ReadOptions();
    AudioDeviceInfo();
}

// Timers and windows go first so that no tick or window message arrives during the teardown.
// UnInitialize starts playback again, so the adapter is stopped only after it; the other way round
// the engine would be left playing.
CMMAudioClientCtrl::~CMMAudioClientCtrl() {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::~CMMAudioClientCtrl() ");
    StopTimers();
    DestroyOwnWindow();
    ForgetParentWindow();
    // After Release the session pointer is normally null already, so a host that released the
    // control does not run the whole shutdown a second time.
    if (m_session)
        UnInitialize(0);
    if (m_prober)
        m_prober->Release();
    FreeCrypto();
    DestroyArmInstance();
    if (m_adapter) {
        m_adapter->StopPlayOut();
        m_adapter->StopRecord();
        m_adapter->CloseMediaDevice();
        // Ownership is cleared only while it is still ours; if another control has become the
        // adapter's owner, it must keep its place.
        if (m_adapter->GetOwner() == this)
            m_adapter->SetOwner(nullptr);
    }
    EndRecorder();
}

// Stored values are checked against their range and replaced by the default rather than clamped: a
// jitter of 12 becomes 5, not 9, and a codec mode of 3 becomes 1. The gain and echo settings are
// taken as they are stored.
void CMMAudioClientCtrl::ReadOptions() {
    const LONG jitter = ReadRegInt(kGroupAudio, kValueJitter, 5);
    m_jitter = jitter >= 1 && jitter <= 9 ? static_cast<DWORD>(jitter) : 5;
    // The accepted range ends at 6 while the default is 7, so 7 results both from a missing value
    // and from one out of range: 4 stays 4, 0 and 9 become 7.
    const LONG speakers = ReadRegInt(kGroupAudio, kValueMicNumber, 7);
    m_speakNumber = speakers >= 1 && speakers <= 6 ? static_cast<DWORD>(speakers) : 7;
    m_agc = ReadRegInt(kGroupAudio, kValueAgc, 1);
    m_aec = ReadRegInt(kGroupAudio, kValueAec, 1);
    const LONG codec = ReadRegInt(kGroupAudio, kValueCodecMode, 1);
    m_codecMode = codec == 1 || codec == 2 ? static_cast<DWORD>(codec) : 1;
    m_listenMode = ReadRegInt(kGroupAudio, kValueListenMode, 0) != 0;
    FormatTraceMessage(kTraceInfo,
                       "meeting initial option: m_dwSpeakNumber %u, m_bAGCEnable %d m_bAECEnable %d "
                       "m_bHalfSpeakMode %d",
                       m_speakNumber, m_agc, m_aec, m_listenMode);
}

namespace {

// A device of the direction opens with the voice format.
bool WaveDeviceOpens(bool input, UINT id) {
    // Mono 16-bit PCM at 8000 samples a second; the fields must agree with each other: 1 channel
    // of 2 bytes gives a block of 2, and 8000 times 2 gives 16000 bytes a second.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    if (input) {
        HWAVEIN device = nullptr;
        if (waveInOpen(&device, id, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
            return false;
        // The open was only a test. The device is closed at once, so that the probe itself does
        // not keep it from whoever opens it next.
        waveInClose(device);
        return true;
    }
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, id, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return false;
    waveOutClose(device);
    return true;
}

bool WaveDeviceName(bool input, UINT id, char* name, size_t size) {
    if (input) {
        WAVEINCAPSA caps{};
        if (waveInGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
            return false;
        CopyStringBounded(name, caps.szPname, size);
        return true;
    }
    WAVEOUTCAPSA caps{};
    if (waveOutGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
        return false;
    CopyStringBounded(name, caps.szPname, size);
    return true;
}

// The stored device when one matches by name, else the system's preferred one when it opens,
// else the first that opens, else the mapper (-1).
int ChooseWaveDevice(bool input) {
    // Device ids run from 0 to count - 1; with no device both loops are skipped and the result is
    // -1.
    const UINT count = input ? waveInGetNumDevs() : waveOutGetNumDevs();
    char stored[kMaxDeviceSetting + 1] = {};
    char name[MAXPNAMELEN] = {};
    // The empty-string check matters because strstr finds an empty string in every name, which
    // would make device 0 match always.
    if (ReadDeviceSetting(input ? 101 : 201, stored) && stored[0]) {
        for (UINT id = 0; id < count; ++id) {
            // The match works in both directions because the wave API cuts names to 31 characters:
            // a longer stored name then still contains the cut one. An empty device name is
            // skipped for the same reason as an empty stored one. A match is returned without a
            // trial open; AudioDeviceInfo does that test later.
            if (WaveDeviceName(input, id, name, sizeof name) && name[0] &&
                (std::strstr(name, stored) || std::strstr(stored, name)))
                return static_cast<int>(id);
        }
    }
    char preferred[kMaxDeviceSetting + 1] = {};
    ReadDeviceSetting(input ? 100 : 200, preferred);
    int fallback = -1;
    // One pass serves both remaining choices: the first device that opens is remembered, and the
    // search goes on for the preferred name. If devices 1 and 2 open and 2 is the preferred one,
    // the result is 2; if no name matches, it is 1.
    for (UINT id = 0; id < count; ++id) {
        if (!WaveDeviceOpens(input, id))
            continue;
        if (fallback < 0)
            fallback = static_cast<int>(id);
        if (preferred[0] && WaveDeviceName(input, id, name, sizeof name) && std::strcmp(name, preferred) == 0)
            return static_cast<int>(id);
    }
    return fallback;
}

}  // namespace

// Not a plain getter: each call chooses again from the present devices and settings and overwrites
// m_waveInId, so the result can change when a device is plugged in or removed.
int CMMAudioClientCtrl::GetWaveInDeviceID() {
    m_waveInId = ChooseWaveDevice(true);
    char name[MAXPNAMELEN] = {};
    // An id of -1 turns into the largest UINT, which is WAVE_MAPPER, so the mapper is asked for
    // its name. If the query fails, the name stays empty and only the trace line shows it.
    WaveDeviceName(true, static_cast<UINT>(m_waveInId), name, sizeof name);
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::GetWaveInDeviceID() %d , %s ", m_waveInId, name);
    return m_waveInId;
}

// Chooses again on each call and stores the result in m_waveOutId, as its input counterpart does.
int CMMAudioClientCtrl::GetWaveOutDeviceID() {
    m_waveOutId = ChooseWaveDevice(false);
    char name[MAXPNAMELEN] = {};
    WaveDeviceName(false, static_cast<UINT>(m_waveOutId), name, sizeof name);
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::GetWaveOutDeviceID() %d , %s ", m_waveOutId, name);
    return m_waveOutId;
}

// The voice engine plays and records: without it, or when it could not open, no device
// counts as present.
void CMMAudioClientCtrl::AudioDeviceInfo() {
    m_playbackPresent = FALSE;
    m_recordPresent = FALSE;
    if (!m_adapter)
        return;
    const BOOL engine = m_adapter->HasEngine() && !m_engineFailed;
    // Both flags start from the state of the engine; the device tests below can only turn them
    // off, never on.
    m_playbackPresent = engine;
    m_recordPresent = engine;
    if (!WaveDeviceOpens(false, static_cast<UINT>(GetWaveOutDeviceID()))) {
        FormatTraceMessage(kTraceWarning, "Can not OpenDevice() for Play Channel");
        m_playbackPresent = FALSE;
    }
    if (!WaveDeviceOpens(true, static_cast<UINT>(GetWaveInDeviceID()))) {
        FormatTraceMessage(kTraceWarning, "can not open Record Device, try to find mapfile info");
        // A running meeting recorder holds the microphone and takes our voice from its ring.
        if (!IsRecorderRunning() && !WaveDeviceOpens(true, static_cast<UINT>(m_waveInId)))
            m_recordPresent = FALSE;
    }
    // The ids are handed over even when a test failed, so the adapter holds the same choice as
    // this object.
    m_adapter->SetSoundDevices(m_waveInId, m_waveOutId);
}

// Probes again before answering, so the result reflects the devices of this moment and also
// refreshes the flags MMStartAudio relies on. Both directions are needed: a working speaker
// without a microphone still gives the failure result.
LONG CMMAudioClientCtrl::MMIsAudioEquipmentNormal() {
    AudioDeviceInfo();
    if (m_playbackPresent && m_recordPresent) {
        FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMIsAudioEquipmentNormal() audio device is normal");
        return 0;
    }
    FormatTraceMessage(kTraceWarning, "CMMAudioClientCtrl::MMIsAudioEquipmentNormal() play %d record %d",
                       m_playbackPresent, m_recordPresent);
    return kFailed;
}

BOOL CMMAudioClientCtrl::CreateSessionInstance() {
    // A control initialised again keeps the session it has.
    if (m_session)
        return TRUE;
    char path[kMaxModulePath];
    GetModuleFilePath(kSessionLibrary, kLibraryExtension, path, sizeof path);
    // The handle is kept when a later step fails, so another attempt reuses it instead of raising
    // the library's load count, which DestroySessionInstance lowers only once.
    if (!m_sessionLibrary)
        m_sessionLibrary = LoadLibraryA(path);
    if (!m_sessionLibrary) {
        FormatTraceMessage(kTraceError, "CMMAudioClientCtrl::CreateSessionInstance() %s can not load session dll ",
                           path);
        return FALSE;
    }
    auto create = reinterpret_cast<MMCreateClientSessionFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_sessionLibrary, "MMCreateClientSession")));
    if (!create)
        return FALSE;
    const int result = create(kMmSessionVersion, this, &m_session);
    // Success needs both a zero result and a session pointer, since callers test only m_session
    // afterwards.
    if (result != 0 || !m_session)
        return FALSE;
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::CreateSessionInstance() %s load session dll success", path);
    return TRUE;
}

void CMMAudioClientCtrl::DestroySessionInstance() {
    if (m_session && m_sessionLibrary) {
        auto destroy = reinterpret_cast<MMDestroyClientSessionFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_sessionLibrary, "MMDestroyClientSession")));
        // Without the destroy function the library stays loaded: m_session still points to an
        // object whose code lives in it, and unloading would leave that pointer unusable.
        if (!destroy)
            return;
        destroy(kMmSessionVersion, &m_session);
        m_session = nullptr;
    }
    // Reached without a session too, which covers a library that loaded but gave no session. The
    // session has to be destroyed first, because its code goes with the library.
    if (m_sessionLibrary)
        FreeLibrary(m_sessionLibrary);
    m_sessionLibrary = nullptr;
}

LONG CMMAudioClientCtrl::MMInitAudio(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                                     const MMHostUserInfo* userInfo, BYTE encryption, const BYTE* random,
                                     DWORD randomLength, DWORD meetingKey, DWORD siteId, DWORD confId) {
    FormatTraceMessage(kTraceInfo, "begin to initialize audio module");
    if (!CreateSessionInstance() && m_session)
        return kFailed;

    // A new object on every initialisation, so nothing of an earlier user stays behind when the
    // host passes fewer fields or a null userInfo.
    m_userInfo = std::make_unique<AudioJoinUserInfo>();
    if (userInfo) {
        // A null name becomes an empty string, because constructing a std::string from a null
        // pointer is undefined.
        m_userInfo->userName = userInfo->userName ? userInfo->userName : "";
        m_userInfo->nodeId = userInfo->nodeId;
        m_userInfo->valueB = userInfo->valueB;
        m_userInfo->presenter = userInfo->presenter;
        if (userInfo->mediaSession) {
            m_userInfo->hasMediaInfo = true;
            m_userInfo->mediaInfo[0] = userInfo->mediaSession->first;
            m_userInfo->mediaInfo[1] = kMediaSessionSecond;
            m_userInfo->mediaInfo[2] = userInfo->mediaSession->third;
        }
        if (userInfo->extended) {
            m_userInfo->hasExtendedInfo = true;
            std::copy(std::begin(userInfo->extended->values), std::end(userInfo->extended->values),
                      m_userInfo->extendedValues);
            m_userInfo->extendedText1 = userInfo->extended->text1 ? userInfo->extended->text1 : "";
            m_userInfo->extendedText2 = userInfo->extended->text2 ? userInfo->extended->text2 : "";
        }
    }
    // With a null pointer or a zero length both ends of the range are equal, and the ticket
    // becomes empty. The bytes are copied, so the host may free its buffer after the call.
    m_ticket.assign(ticket, ticket && ticketLength ? ticket + ticketLength : ticket);
    m_random.assign(random, random && randomLength ? random + randomLength : random);
    FormatTraceMessage(kTraceInfo, "MMInitAudio parameter: session ticket: %s ", kMasked);
    FormatTraceMessage(kTraceInfo, "MMInitAudio parameter: Random Num: %s ", kMasked);
    m_speakerTable.Clear();
    if (m_adapter) {
        // A failed open clears both device flags. They have to be worked out again once the engine
        // recovers, or MMStartAudio would go on refusing; when it was working before, the earlier
        // probe still stands.
        const BOOL failedBefore = m_engineFailed;
        m_engineFailed = !m_adapter->Open();
        if (m_engineFailed) {
            FormatTraceMessage(kTraceError, "the voice engine can not open its channels");
            m_playbackPresent = FALSE;
            m_recordPresent = FALSE;
        } else if (failedBefore) {
            AudioDeviceInfo();
        }
    }

    m_encryption = encryption;
    m_meetingKey = meetingKey;
    m_siteId = siteId;
    m_confId = confId;
    FormatTraceMessage(kTraceInfo,
                       "MMInitAudio parameter: m_bEncryption: %d , m_dwMeetingKey: %s , m_dwSiteID: %u , "
                       "m_dwConfID : %u ",
                       m_encryption, kMasked, m_siteId, m_confId);
    m_localNodeId = userInfo ? userInfo->nodeId : 0;
    // Host and presenter start from the same flag of the host's user data; without user data both
    // are off and the node id is 0.
    m_host = m_presenter = userInfo ? userInfo->presenter != 0 : FALSE;
    m_volumeWindow = parent;
    m_notifyWindow = notifyWindow;
    // The own window is made once and kept through a repeated initialisation;
    // MMDestroyPanelWhenEndConf removes it.
    if (parent && !m_window)
        CreateOwnWindow(parent);
    m_initialised = TRUE;
    return 0;
}

LONG CMMAudioClientCtrl::MMInitAudioEx(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                                       const MMHostUserInfo* userInfo, BYTE encryption, DWORD meetingKey,
                                       DWORD siteId, DWORD confId, BYTE appEncryption, const BYTE* sessionKey,
                                       DWORD keyLength) {
    // Passes no random bytes, so m_random ends up empty.
    MMInitAudio(parent, notifyWindow, ticket, ticketLength, userInfo, encryption, nullptr, 0, meetingKey, siteId,
                confId);
    FormatTraceMessage(kTraceInfo, "MMInitAudioEx parameter: byAppEncryption %d, dwSessionKeyLen %u", appEncryption,
                       keyLength);
    // Encryption is set up only when a key is really given; a zero length or a null pointer leaves
    // the earlier cipher settings untouched.
    if (keyLength != 0 && sessionKey) {
        m_appEncryption = appEncryption;
        m_sessionKey.assign(sessionKey, sessionKey + keyLength);
        LoadCrypto();
    }
    return 0;
}

LONG CMMAudioClientCtrl::MMStartAudio(const char* address, DWORD addressLength, WORD port, BOOL breakout) {
    if (!m_sessionInfo)
        m_sessionInfo = std::make_unique<MMSessionInfo>(MMSessionInfo{1, kMediaSessionSecond, 0});
    m_sessionInfo->sessionId = 0;
    // MMInitAudio can return 0 although no session could be created, so a missing session library
    // is reported here.
    if (!m_session) {
        FormatTraceMessage(kTraceError, "session dll is error, can not start voip");
        return kFailed;
    }
    if (!m_playbackPresent || !m_recordPresent) {
        FormatTraceMessage(kTraceError, "some error for sound device, in: %d, out: %d", m_recordPresent,
                           m_playbackPresent);
        return kFailed;
    }
    // The address is kept with a one-byte length: a longer one is refused, not cut.
    if (!address || addressLength > kMaxServerAddress) {
        FormatTraceMessage(kTraceError, "CMMAudioClientCtrl::MMStartAudio() server address length %u refused",
                           addressLength);
        return kFailed;
    }
    // The length is an upper bound: copying stops at the first zero byte. A length of 20 over a
    // text of 12 characters followed by zeros keeps 12.
    m_serverAddress.assign(address, strnlen(address, addressLength));
    m_serverPort = port;
    m_breakout = breakout;
    FormatTraceMessage(kTraceInfo,
                       "CMMAudioClientCtrl::MMStartAudio() m_pSessionServerAddress %s, m_dSessionServerPort %d, "
                       "m_bBoSession %d",
                       m_serverAddress.c_str(), m_serverPort, m_breakout);
    if (!m_userInfo)
        m_userInfo = std::make_unique<AudioJoinUserInfo>();
    // The role the host set since initialisation is the one the session hears of.
    m_userInfo->presenter = m_presenter;
    // The encoded record may be a chain of blocks, while the session takes one flat buffer, so it
    // is sized by the chained length and read out whole. If encoding gives nothing, the join goes
    // out with a length of 0.
    std::unique_ptr<CCmMessageBlock> record = EncodeJoinUserInfo(*m_userInfo);
    std::vector<BYTE> recordBytes;
    if (record) {
        recordBytes.resize(record->GetChainedLength());
        record->Read(recordBytes.data(), static_cast<DWORD>(recordBytes.size()));
    }
    if (!m_breakout) {
        m_session->Join(m_serverAddress.c_str(), m_serverPort, m_encryption, m_ticket.data(),
                        static_cast<DWORD>(m_ticket.size()), recordBytes.data(),
                        static_cast<DWORD>(recordBytes.size()), m_random.data(), static_cast<DWORD>(m_random.size()),
                        m_meetingKey, m_siteId, m_confId);
    } else {
        // A breakout join needs the third media value as its session id, so it is refused when the
        // host gave no media session to MMInitAudio.
        if (!m_userInfo->hasMediaInfo) {
            FormatTraceMessage(kTraceError,
                               "join bo session error, need to provide m_pSessionUserInfo and "
                               "m_pSessionUserInfo->pMediaSessionInfo");
            return kFailed;
        }
        FormatTraceMessage(kTraceInfo, "BO session ID : %d ", m_userInfo->mediaInfo[2]);
        m_session->JoinBreakout(m_serverAddress.c_str(), m_serverPort, m_encryption, m_ticket.data(),
                                static_cast<DWORD>(m_ticket.size()), recordBytes.data(),
                                static_cast<DWORD>(recordBytes.size()), m_userInfo->presenter,
                                m_userInfo->mediaInfo[2], m_random.data(), static_cast<DWORD>(m_random.size()),
                                m_meetingKey, m_siteId, m_confId);
    }
    CreateArmInstance();
    m_modem = IsModemOnlyConnection() != 0;
    if (m_modem) {
        DWORD rate = 0;
        if (DetectModemRate(&rate) == 0 && rate != 0) {
            // Scales the rate down by a thousand: a detected 33600 is kept as 33.6. A failed
            // detection or a rate of 0 takes the default instead.
            m_modemBandwidth = static_cast<float>(rate * 0.001);
            FormatTraceMessage(kTraceInfo, "Current modem bandwidth is auto detected, %f ", m_modemBandwidth);
        } else {
            m_modemBandwidth = kDefaultModemBandwidth;
            FormatTraceMessage(kTraceInfo, "Current modem bandwidth is used DEFAULT value, %f ", m_modemBandwidth);
        }
    }
    m_sentPackets = 0;
    m_modemSpeakers = 0;
    return 0;
}

// Fills a buffer that passes to the caller. The returned value is 0 in every case, so the caller
// has to look at the buffer and length to see whether there is data.
int CMMAudioClientCtrl::OnJoinDataRequest(BYTE** buffer, DWORD* length) {
    if (!buffer || !length)
        return 0;
    // The incoming pointer must be null or come from new[], since it is freed here before anything
    // else. Pointer and length are then cleared, so an early return leaves an empty result rather
    // than a dangling one.
    delete[] *buffer;
    *buffer = nullptr;
    *length = 0;
    if (!m_userInfo)
        return 0;
    // The role may have changed since the join, so the record is encoded afresh with the current
    // one.
    m_userInfo->presenter = m_presenter;
    std::unique_ptr<CCmMessageBlock> record = EncodeJoinUserInfo(*m_userInfo);
    if (!record)
        return 0;
    const DWORD size = record->GetChainedLength();
    *buffer = new BYTE[size];
    record->Read(*buffer, size);
    *length = size;
    return 0;
}

// Posts rather than sends, so the caller does not wait for the host's window and the host handles
// the code on that window's own thread.
void CMMAudioClientCtrl::Notify(WORD code, LPARAM value) {
    if (m_postNotifications && m_notifyWindow)
        PostMessageA(m_notifyWindow, WM_COMMAND, code, value);
}

// AgeOut lists the playback channels that have fallen out of use, and each one's playback is
// stopped in the adapter. The index check keeps a number outside the channel range from reaching
// the engine.
void CMMAudioClientCtrl::ResetUnusedChannels() {
    BYTE freed[kPlaybackChannels];
    DWORD count = 0;
    if (!m_playbackTable.AgeOut(freed, &count))
        return;
    for (DWORD i = 0; i < count; ++i) {
        if (freed[i] < kPlaybackChannels && m_adapter) {
            FormatTraceMessage(kTraceDetail, "Reset unused channel %d", freed[i]);
            m_adapter->StopPlayBack(freed[i]);
        }
    }
}

// Every join binds the ring afresh: after a rejoin voice goes to the recorder again only
// once the panel's tick sees it running, which starts the silence markers again.
void CMMAudioClientCtrl::BindRecorder() {
    // Held for the whole exchange, because the timer callbacks use m_recordingMap and must not
    // meet it half closed.
    std::lock_guard guard(m_ringLock);
    m_voiceToRecorder = FALSE;
    if (m_recordingMap) {
        m_recordingMap->Close();
        m_recordingMap.reset();
    }
    auto map = std::make_unique<CVoipRecordingMap>();
    // Joins a ring that already exists, and creates one only when there is none. Just the first
    // case marks voice as active straight away.
    if (map->Open()) {
        map->Map(2, 0);
        map->SetVoipMode(2);
        map->SetVoipPresent(1);
        map->SetVoipActive(2, 1, 0);
    } else {
        map->Create();
        map->Map(2, 0);
        map->SetVoipMode(2);
    }
    map->SetVoipPresent(1);
    map->SetConfigValue(0);
    // The map is kept only if its memory is really mapped. Otherwise m_recordingMap stays empty,
    // which the ticks and SetVoiceToRecorder take as having no ring.
    if (map->GetView())
        m_recordingMap = std::move(map);
}

// Safe to repeat: a second call finds no map and returns, which happens when UnInitialize runs
// before the destructor. The timers are stopped before the lock is taken, because their callbacks
// take it too.
void CMMAudioClientCtrl::EndRecorder() {
    StopTimers();
    std::lock_guard guard(m_ringLock);
    if (!m_recordingMap)
        return;
    // The header is reset before the map is closed, since the other side reads this state from the
    // shared memory, which cannot be reached from here afterwards.
    m_recordingMap->SetVoipMode(0);
    m_recordingMap->SetVoipActive(2, 0, 0);
    m_recordingMap->SetVoipPresent(0);
    m_recordingMap->Close();
    m_recordingMap.reset();
    m_voiceToRecorder = FALSE;
}

void CMMAudioClientCtrl::StopTimers() {
    m_commandTimer.Stop();
    m_silenceTimer.Stop();
}

// On the timer's thread: only reads the ring's header and posts to the panel's window.
void CMMAudioClientCtrl::OnCommandTick() {
    // Ring state is copied under the lock and the messages are posted after it is released, so the
    // lock is held only for the two reads.
    HWND panel = m_panelWindow;
    DWORD running = 0;
    BOOL feeding = FALSE;
    {
        std::lock_guard guard(m_ringLock);
        running = m_recordingMap ? m_recordingMap->GetRecorderRunning() : 0;
        feeding = m_voiceToRecorder;
    }
    // Posts while the recorder's state and our feeding disagree: running 1 with feeding off posts
    // 1, running 0 with feeding on posts 0. It repeats each tick until SetVoiceToRecorder brings
    // the two together.
    if ((running != 0) != (feeding != 0)) {
        FormatTraceMessage(kTraceDetail, "CMMAudioClientCtrl::DetectRecorderStatus() result == %u", running);
        if (panel)
            PostMessageA(panel, WM_COMMAND, MM_PANEL_RECORDER_STATE, running != 0);
    }
    if (panel)
        PostMessageA(panel, WM_COMMAND, MM_PANEL_TICK, 0);
}

// On the timer's thread: a silence marker for every 30 ms the microphone sends no voice.
void CMMAudioClientCtrl::OnSilenceTick() {
    static constexpr BYTE kMarker[kSilenceMarkerLength] = {0x77, 0x27, 0x89, 0xCF};
    std::lock_guard guard(m_ringLock);
    // Markers are written only while m_silence is set, so they do not mix with real voice in the
    // ring.
    if (m_recordingMap && m_silence)
        m_recordingMap->WriteLocal(kMarker, 0, kCodecKindG723, kSilenceMarkerLength);
}

void CMMAudioClientCtrl::SetVoiceToRecorder(BOOL on) {
    // Compares truth values, not numbers, so 5 and TRUE count as the same state. OnCommandTick may
    // post the same request several times, and a repeat must not restart the timer or switch
    // capturing again.
    if ((on != 0) == (m_voiceToRecorder != 0))
        return;
    if (on) {
        {
            std::lock_guard guard(m_ringLock);
            // Without a ring nothing changes, and m_voiceToRecorder stays off, so a later request
            // can still succeed.
            if (!m_recordingMap)
                return;
            m_recordingMap->SetVoipActive(2, 1, 0);
            m_voiceToRecorder = TRUE;
            m_silence = TRUE;
        }
        // Capturing is switched after m_voiceToRecorder is set and outside the lock. The timer
        // starts last, so that its first tick finds the ring and the flags ready.
        SetRecord(TRUE);
        m_silenceTimer.Start(kSilenceTimerPeriod, [this] { OnSilenceTick(); });
        return;
    }
    // OnSilenceTick does not look at m_voiceToRecorder, so clearing that flag alone would let the
    // markers go on; the timer itself has to stop.
    m_silenceTimer.Stop();
    {
        std::lock_guard guard(m_ringLock);
        m_voiceToRecorder = FALSE;
    }
    // Capturing goes back to the floor's rule: an unmuted speaker, in listen mode with the
    // talk key held.
    SetRecord(FALSE);
}

// The recorder runs while its shared memory exists, whether or not this client joined.
bool CMMAudioClientCtrl::IsRecorderRunning() {
    FormatTraceMessage(kTraceInfo, "check Recorder Running");
    // A map object of its own, so the check works before any ring is bound and leaves
    // m_recordingMap alone.
    CVoipRecordingMap map;
    const bool running = map.Open() != nullptr;
    if (running)
        map.Map(0, 0);
    map.Close();
    FormatTraceMessage(kTraceInfo, "check Record Running Leave....result == %d", running);
    return running;
}

HANDLE CMMAudioClientCtrl::GetMapHandle() const { return m_recordingMap ? m_recordingMap->GetMapHandle() : nullptr; }

LONG CMMAudioClientCtrl::SetSessionConnectOption(LONG value) {
    if (!m_session)
        return kFailed;
    return m_session->SetOption(kSessionConnectOptionCode, static_cast<DWORD>(value));
}

// The order matters: the microphone is given up and the channel left while the session still
// exists, and the session is destroyed only after Leave. Ticket, random bytes and session key are
// dropped here, so a new start needs a fresh initialisation.
void CMMAudioClientCtrl::UnInitialize(LONG value) {
    FormatTraceMessage(kTraceInfo, "begin to unInitialize audio module, %d", value);
    m_speakerOn = TRUE;
    if (m_adapter)
        m_adapter->StartPlayOut();
    m_ticket.clear();
    m_random.clear();
    m_userInfo.reset();
    m_serverAddress.clear();
    MMGiveupMicrophone(0);
    // Leave is sent only for a session that was really joined; one that was merely created goes
    // straight to being destroyed.
    if (m_joined && m_session) {
        // The channel the local user is in goes before the session.
        if (m_speaker && m_hasSpeakerChannel)
            m_session->LeaveChannel(m_localUserId, m_speakerChannel.GetChannalId(), 0);
        else if (!m_speaker && m_hasListenerChannel)
            m_session->LeaveChannel(m_localUserId, m_listenerChannel.GetChannalId(), 0);
        m_session->Leave(m_sessionId, static_cast<DWORD>(value));
    }
    m_joined = FALSE;
    if (m_prober)
        m_prober->CancelTimer();
    StopTimers();
    EndRecorder();
    DestroySessionInstance();
    m_roster.clear();
    DestroyArmInstance();
    FreeCrypto();
    m_sessionKey.clear();
}

// Ends the conference but does not delete the object; its memory stays with whoever created it.
LONG CMMAudioClientCtrl::Release(LONG value) {
    MMDestroyPanelWhenEndConf();
    UnInitialize(value);
    return 0;
}

LONG CMMAudioClientCtrl::MMShowVolumePanel(LONG show) {
    // The window is the parent the host gave to MMInitAudio and may be gone by now, hence the
    // IsWindow test. Only the value 1 shows it; 0, 2 or -1 hide it.
    if (m_volumeWindow && IsWindow(m_volumeWindow))
        ShowWindow(m_volumeWindow, show == 1 ? SW_SHOW : SW_HIDE);
    return 0;
}

LONG CMMAudioClientCtrl::MMDestroyPanelWhenEndConf() {
    FormatTraceMessage(kTraceInfo, "DestroyPanelWhenEndConf");
    m_initialised = FALSE;
    DestroyOwnWindow();
    return 0;
}

void CMMAudioClientCtrl::SetSpeakerOn(BOOL on) {
    // The wish is stored before the adapter is tested, so m_speakerOn is right even without one.
    m_speakerOn = on ? TRUE : FALSE;
    if (!m_adapter)
        return;
    if (on)
        m_adapter->StartPlayOut();
    else
        m_adapter->StopPlayOut();
}

LONG CMMAudioClientCtrl::MMGetLastError() {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMGetLastError() :%d ", m_lastError);
    return m_lastError;
}

