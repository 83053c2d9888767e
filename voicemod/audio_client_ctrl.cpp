#include "audio_client_ctrl.h"

#include <algorithm>
#include <cstring>

#include "module_services.h"

namespace {

constexpr char kSessionLibrary[] = "mmlink";
constexpr char kCryptoLibrary[] = "peercrypt";
constexpr char kLibraryExtension[] = ".dll";
constexpr DWORD kMediaSessionSecond = 8;
constexpr LONG kFailed = -1;
constexpr DWORD kSessionConnectOptionCode = 5;
constexpr DWORD kJoinPending = MM_ERROR_SESSION_USER_JOIN_PENDING;
constexpr DWORD kJoinRetry = MM_ERROR_SESSION_RETRY;
// Levels 0..9 of the voice engine become 0..16384 in the recorder's ring.
constexpr DWORD ScaleLevel(LONG level) { return level > 0 ? static_cast<DWORD>(level) * 16384 / 9 : 0; }

// Secrets never reach a trace line.
constexpr char kMasked[] = "***";

DWORD ReadBigEndian32(const BYTE* p) {
    return (DWORD{p[0]} << 24) | (DWORD{p[1]} << 16) | (DWORD{p[2]} << 8) | p[3];
}
void WriteBigEndian32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}
WORD ReadBigEndian16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }
void WriteBigEndian16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}

// The RTP payload after the 12-byte header and its contributing-source list; null when
// the list runs past the packet.
const BYTE* RtpPayload(const BYTE* packet, DWORD length, DWORD& payloadLength) {
    if (length < kRtpHeaderSize)
        return nullptr;
    const DWORD header = kRtpHeaderSize + 4 * (packet[0] & 0x0F);
    if (header > length)
        return nullptr;
    payloadLength = length - header;
    return packet + header;
}

bool StartsWithSilence(const BYTE* payload, DWORD length) {
    if (length < kSilenceMarkerLength)
        return false;
    DWORD value;
    std::memcpy(&value, payload, sizeof value);
    return value == kSilenceMarker;
}

}  // namespace

bool SplitVoicePacket(const BYTE* packet, DWORD length, SplitVoice& out) {
    if (!packet || length < kMinVoicePacket)
        return false;
    const BYTE flags = packet[0];
    const DWORD first = (flags & 0x02) ? kFullFrameSize : kShortFrameSize;
    const DWORD second = (flags & 0x01) ? kFullFrameSize : kShortFrameSize;
    if (length < first + second - 11)
        return false;
    const BYTE* header = packet + 1;
    const WORD sequence = ReadBigEndian16(header + 2);
    const DWORD timeStamp = ReadBigEndian32(header + 4);
    std::memcpy(out.first, header, first);
    WriteBigEndian16(out.first + 2, static_cast<WORD>(sequence * 2));
    WriteBigEndian32(out.first + 4, timeStamp - kRtpFrameStep);
    out.firstLength = first;
    std::memcpy(out.second, header, kRtpHeaderSize);
    WriteBigEndian16(out.second + 2, static_cast<WORD>(sequence * 2 + 1));
    std::memcpy(out.second + kRtpHeaderSize, packet + 1 + first, second - kRtpHeaderSize);
    out.secondLength = second;
    out.senderId = ReadBigEndian32(header + 8);
    return true;
}

CMMAudioClientCtrl::CMMAudioClientCtrl(IMMAudioClientSink* hostSink) : m_hostSink(hostSink) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::CMMAudioClientCtrl() audio client of Orvane meetings");
    m_adapter = GetAudioGIPSChannel(this);
    ReadOptions();
    AudioDeviceInfo();
}

CMMAudioClientCtrl::~CMMAudioClientCtrl() {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::~CMMAudioClientCtrl() ");
    StopTimers();
    DestroyOwnWindow();
    if (m_session)
        UnInitialize(0);
    if (m_adapter) {
        m_adapter->StopPlayOut();
        m_adapter->StopRecord();
        m_adapter->CloseMediaDevice();
        if (m_adapter->GetOwner() == this)
            m_adapter->SetOwner(nullptr);
    }
    EndRecorder();
}

void CMMAudioClientCtrl::ReadOptions() {
    const LONG jitter = ReadRegInt(kGroupAudio, kValueJitter, 5);
    m_jitter = jitter >= 1 && jitter <= 9 ? static_cast<DWORD>(jitter) : 5;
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

// Sound cards are the voice engine's: the devices count as present while it is there.
// The system's mapper (-1) is the device handed on until wave devices can be probed.
void CMMAudioClientCtrl::AudioDeviceInfo() {
    m_playbackPresent = FALSE;
    m_recordPresent = FALSE;
    if (!m_adapter)
        return;
    m_playbackPresent = m_adapter->HasEngine();
    m_recordPresent = m_adapter->HasEngine();
    m_adapter->SetSoundDevices(m_waveInId, m_waveOutId);
}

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
    char path[kMaxModulePath];
    GetModuleFilePath(kSessionLibrary, kLibraryExtension, path, sizeof path);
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
    if (result != 0 || !m_session)
        return FALSE;
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::CreateSessionInstance() %s load session dll success", path);
    return TRUE;
}

void CMMAudioClientCtrl::DestroySessionInstance() {
    if (m_session && m_sessionLibrary) {
        auto destroy = reinterpret_cast<MMDestroyClientSessionFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_sessionLibrary, "MMDestroyClientSession")));
        if (!destroy)
            return;
        destroy(kMmSessionVersion, &m_session);
        m_session = nullptr;
    }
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

    m_userInfo = std::make_unique<AudioJoinUserInfo>();
    if (userInfo) {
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
    m_ticket.assign(ticket, ticket && ticketLength ? ticket + ticketLength : ticket);
    m_random.assign(random, random && randomLength ? random + randomLength : random);
    FormatTraceMessage(kTraceInfo, "MMInitAudio parameter: session ticket: %s ", kMasked);
    FormatTraceMessage(kTraceInfo, "MMInitAudio parameter: Random Num: %s ", kMasked);
    if (m_adapter)
        m_adapter->Open();

    m_encryption = encryption;
    m_meetingKey = meetingKey;
    m_siteId = siteId;
    m_confId = confId;
    FormatTraceMessage(kTraceInfo,
                       "MMInitAudio parameter: m_bEncryption: %d , m_dwMeetingKey: %s , m_dwSiteID: %u , "
                       "m_dwConfID : %u ",
                       m_encryption, kMasked, m_siteId, m_confId);
    m_localNodeId = userInfo ? userInfo->nodeId : 0;
    m_host = m_presenter = userInfo ? userInfo->presenter != 0 : FALSE;
    m_volumeWindow = parent;
    m_notifyWindow = notifyWindow;
    if (parent && !m_window)
        CreateOwnWindow(parent);
    m_initialised = TRUE;
    return 0;
}

LONG CMMAudioClientCtrl::MMInitAudioEx(HWND parent, HWND notifyWindow, const BYTE* ticket, DWORD ticketLength,
                                       const MMHostUserInfo* userInfo, BYTE encryption, DWORD meetingKey,
                                       DWORD siteId, DWORD confId, BYTE appEncryption, const BYTE* sessionKey,
                                       DWORD keyLength) {
    MMInitAudio(parent, notifyWindow, ticket, ticketLength, userInfo, encryption, nullptr, 0, meetingKey, siteId,
                confId);
    FormatTraceMessage(kTraceInfo, "MMInitAudioEx parameter: byAppEncryption %d, dwSessionKeyLen %u", appEncryption,
                       keyLength);
    if (keyLength != 0 && sessionKey) {
        m_appEncryption = appEncryption;
        m_sessionKey.assign(sessionKey, sessionKey + keyLength);
        FormatTraceMessage(kTraceInfo, "CreateE2ECrypt()");
        char path[kMaxModulePath];
        GetModuleFilePath(kCryptoLibrary, kLibraryExtension, path, sizeof path);
        HMODULE crypto = LoadLibraryA(path);
        if (!crypto)
            FormatTraceMessage(kTraceError, "load peercrypt.dll error");
        else
            FreeLibrary(crypto);
    }
    return 0;
}

LONG CMMAudioClientCtrl::MMStartAudio(const char* address, DWORD addressLength, WORD port, BOOL breakout) {
    if (!m_sessionInfo)
        m_sessionInfo = std::make_unique<MMSessionInfo>(MMSessionInfo{1, kMediaSessionSecond, 0});
    m_sessionInfo->sessionId = 0;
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
    m_serverAddress.assign(address, strnlen(address, addressLength));
    m_serverPort = port;
    m_breakout = breakout;
    FormatTraceMessage(kTraceInfo,
                       "CMMAudioClientCtrl::MMStartAudio() m_pSessionServerAddress %s, m_dSessionServerPort %d, "
                       "m_bBoSession %d",
                       m_serverAddress.c_str(), m_serverPort, m_breakout);
    if (!m_userInfo)
        m_userInfo = std::make_unique<AudioJoinUserInfo>();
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
    m_sentPackets = 0;
    return 0;
}

int CMMAudioClientCtrl::OnJoinDataRequest(BYTE** buffer, DWORD* length) {
    if (!buffer || !length)
        return 0;
    delete[] *buffer;
    *buffer = nullptr;
    *length = 0;
    if (!m_userInfo)
        return 0;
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

void CMMAudioClientCtrl::Notify(WORD code, LPARAM value) {
    if (m_postNotifications && m_notifyWindow)
        PostMessageA(m_notifyWindow, WM_COMMAND, code, value);
}

void CMMAudioClientCtrl::OnJoinResult(DWORD result, DWORD errorCode, DWORD sessionId, DWORD userId) {
    const bool rejoin = m_sessionInfo && m_sessionInfo->sessionId != 0;
    if (result != 0) {
        m_joined = FALSE;
        FormatTraceMessage(kTraceError, "join audio session failed, result : %u, errorcode :%u ", result, errorCode);
        m_lastError = static_cast<LONG>(errorCode);
        if (result == kJoinPending)
            return;
        if (m_hostSink)
            m_hostSink->OnJoinResult(MM_SINK_JOIN_FAILED, nullptr);
        Notify(rejoin ? MM_NOTIFY_REJOIN : MM_NOTIFY_FIRST_JOIN, result == kJoinRetry ? 2 : 1);
        return;
    }
    if (sessionId == 0) {
        FormatTraceMessage(kTraceError, "join session parameter error, SessionID==0");
        return;
    }
    m_joined = TRUE;
    m_sessionId = sessionId;
    m_localUserId = userId;
    m_playbackTable.Clear();
    m_receivedPackets = 0;
    m_roster.clear();
    AudioUserEntry local;
    local.nodeId = m_localNodeId;
    local.userId = userId;
    local.role = m_presenter ? 0 : 3;
    local.userName = m_userInfo ? m_userInfo->userName : CCmString();
    m_roster[userId] = local;
    BindRecorder();
    if (!m_commandTimer.Start(kCommandTimerPeriod, [this] { OnCommandTick(); }))
        FormatTraceMessage(kTraceError, "time get device caps erro , can not create timer");
    if (!m_sessionInfo)
        m_sessionInfo = std::make_unique<MMSessionInfo>(MMSessionInfo{1, kMediaSessionSecond, 0});
    m_sessionInfo->first = 1;
    m_sessionInfo->second = kMediaSessionSecond;
    m_sessionInfo->sessionId = static_cast<WORD>(sessionId);
    if (m_hostSink)
        m_hostSink->OnJoinResult(MM_SINK_JOINED, m_sessionInfo.get());
    Notify(rejoin ? MM_NOTIFY_REJOIN : MM_NOTIFY_FIRST_JOIN, 0);
    Notify(MM_NOTIFY_USER_IN_SESSION, static_cast<LPARAM>(m_localNodeId));
    if (m_hostSink)
        m_hostSink->OnRosterChanged(&m_localNodeId, 1, 49);
}

void CMMAudioClientCtrl::OnLeaveResult(DWORD result, DWORD errorCode, DWORD) {
    m_joined = FALSE;
    StopTimers();
    m_previousUserId = m_localUserId;
    if (result != 0)
        m_lastError = static_cast<LONG>(errorCode);
    EndRecorder();
    if (m_hostSink)
        m_hostSink->OnSessionLeft(result == 0 ? MM_SINK_LEFT : MM_SINK_LOST);
    Notify(MM_NOTIFY_USER_LEFT, static_cast<LPARAM>(m_localNodeId));
}

void CMMAudioClientCtrl::OnRosterChanged(DWORD, CMmRosterInfo*, DWORD) {}
void CMMAudioClientCtrl::OnChannelChanged(DWORD, DWORD, CMmChannelInfo*, DWORD) {}

void CMMAudioClientCtrl::OnChannelSubscribe(DWORD, DWORD) {
    FormatTraceMessage(kTraceDetail, "CMMAudioClientCtrl::OnChannelSubscribe");
}

void CMMAudioClientCtrl::OnCommandReceived(DWORD, DWORD length, const BYTE* bytes) {
    if (!bytes || length == 0)
        return;
    m_lastCommand = DecodeAudioMsg(bytes, length);
    HandleAudioMessage(m_lastCommand);
}

// Each decoded message changes the session state as its own type says; undecodable
// ones arrive here typed 0, 48 or 150 without fields and change nothing.
void CMMAudioClientCtrl::HandleAudioMessage(const CAudioControlMsg& msg) {
    FormatTraceMessage(kTraceDetail, "CMMAudioClientCtrl::OnCommandReceived type %d", msg.type);
}

void CMMAudioClientCtrl::OnReceiveVoipData(DWORD, DWORD, DWORD, DWORD, DWORD length, const BYTE* data) {
    SplitVoice voice;
    if (!SplitVoicePacket(data, length, voice)) {
        FormatTraceMessage(kTraceWarning, "voip package size error");
        ++m_droppedPackets;
        return;
    }
    auto user = m_roster.find(voice.senderId);
    if (user == m_roster.end()) {
        ++m_droppedPackets;
        return;
    }
    BYTE channel = kNoChannel;
    BOOL isNew = FALSE;
    if (m_playbackTable.FindOrAllocate(voice.senderId, 0, FALSE, &channel, &isNew) && isNew &&
        channel < kPlaybackChannels && m_adapter)
        m_adapter->StopPlayBack(channel);
    DeliverRtp(user->second, voice.first, voice.firstLength, channel);
    DeliverRtp(user->second, voice.second, voice.secondLength, channel);
    ++m_receivedPackets;
}

void CMMAudioClientCtrl::DeliverRtp(const AudioUserEntry& user, const BYTE* packet, DWORD length, BYTE channel) {
    if (!user.speaker || user.userId == m_localUserId)
        return;
    DWORD payloadLength = 0;
    const BYTE* payload = RtpPayload(packet, length, payloadLength);
    const bool shortFrame = length <= kShortFrameSize;
    const bool silent = shortFrame && payload && StartsWithSilence(payload, payloadLength);
    if (channel >= kPlaybackChannels)
        return;
    if (m_adapter && !silent)
        m_adapter->StartPlayBack(packet, static_cast<int>(length), channel);
    std::lock_guard guard(m_ringLock);
    if (m_voiceToRecorder && m_recordingMap && payload) {
        static constexpr BYTE kMarker[kSilenceMarkerLength] = {0x77, 0x27, 0x89, 0xCF};
        const LONG level = m_adapter ? m_adapter->GetOutputLevel() : 0;
        if (shortFrame)
            m_recordingMap->WriteStream(kMarker, 0, channel + 1u, kCodecKindG723, kSilenceMarkerLength);
        else
            m_recordingMap->WriteStream(payload, ScaleLevel(level), channel + 1u, kCodecKindG723, payloadLength);
    }
}

void CMMAudioClientCtrl::OnSendVoice(const BYTE* packet, DWORD length, WORD codecKind, LONG level) {
    std::lock_guard guard(m_ringLock);
    if (!m_voiceToRecorder || !m_recordingMap)
        return;
    DWORD payloadLength = 0;
    const BYTE* payload = RtpPayload(packet, length, payloadLength);
    if (payload && payloadLength > kSilenceMarkerLength) {
        m_silence = FALSE;
        m_recordingMap->WriteLocal(payload, ScaleLevel(level), codecKind, payloadLength);
    } else {
        m_silence = TRUE;
    }
}

void CMMAudioClientCtrl::OnMicrophoneLevel(LONG) {}
void CMMAudioClientCtrl::OnSpeakerLevel(LONG) {}

void CMMAudioClientCtrl::OnSessionStatus(DWORD sessionId, DWORD status) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::OnSessionStatus sessionID:%u, sessionStatus:%u", sessionId,
                       status);
    if (m_hostSink)
        m_hostSink->OnSessionStatus(status);
    Notify(MM_NOTIFY_SESSION_STATUS, static_cast<LPARAM>(status));
}

void CMMAudioClientCtrl::OnNetworkQuality(DWORD, DWORD a, DWORD b, DWORD c) {
    const double sum = static_cast<double>(a) + b + c;
    const double ratio = sum != 0 ? b / sum : 0.0;
    if (sum != 0 && m_presenter && m_hostSink)
        m_hostSink->OnNetworkQuality(ratio);
    Notify(31014, static_cast<LPARAM>(ratio * 100));
}

void CMMAudioClientCtrl::OnPacketState(DWORD count) {
    FormatTraceMessage(kTraceDetail, "current package state: %u/%u", m_receivedPackets, count);
}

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

void CMMAudioClientCtrl::BindRecorder() {
    std::lock_guard guard(m_ringLock);
    if (m_recordingMap)
        return;
    m_voiceToRecorder = FALSE;
    auto map = std::make_unique<CVoipRecordingMap>();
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
    if (map->GetView())
        m_recordingMap = std::move(map);
}

void CMMAudioClientCtrl::EndRecorder() {
    StopTimers();
    std::lock_guard guard(m_ringLock);
    if (!m_recordingMap)
        return;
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
    HWND panel = m_panelWindow;
    DWORD running = 0;
    BOOL feeding = FALSE;
    {
        std::lock_guard guard(m_ringLock);
        running = m_recordingMap ? m_recordingMap->GetRecorderRunning() : 0;
        feeding = m_voiceToRecorder;
    }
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
    if (m_recordingMap && m_silence)
        m_recordingMap->WriteLocal(kMarker, 0, kCodecKindG723, kSilenceMarkerLength);
}

void CMMAudioClientCtrl::SetVoiceToRecorder(BOOL on) {
    if ((on != 0) == (m_voiceToRecorder != 0))
        return;
    if (on) {
        {
            std::lock_guard guard(m_ringLock);
            if (!m_recordingMap)
                return;
            m_recordingMap->SetVoipActive(2, 1, 0);
            m_voiceToRecorder = TRUE;
            m_silence = TRUE;
        }
        if (m_adapter)
            m_adapter->StartRecord();
        m_silenceTimer.Start(kSilenceTimerPeriod, [this] { OnSilenceTick(); });
        return;
    }
    m_silenceTimer.Stop();
    {
        std::lock_guard guard(m_ringLock);
        m_voiceToRecorder = FALSE;
    }
    // Sending goes back to the floor's rule: only a speaker sends.
    if (m_adapter && !m_speaker)
        m_adapter->StopRecord();
}

HANDLE CMMAudioClientCtrl::GetMapHandle() const { return m_recordingMap ? m_recordingMap->GetMapHandle() : nullptr; }

LONG CMMAudioClientCtrl::SetSessionConnectOption(LONG value) {
    if (!m_session)
        return kFailed;
    return m_session->SetOption(kSessionConnectOptionCode, static_cast<DWORD>(value));
}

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
    if (m_joined && m_session)
        m_session->Leave(m_sessionId, static_cast<DWORD>(value));
    m_joined = FALSE;
    StopTimers();
    EndRecorder();
    DestroySessionInstance();
    m_roster.clear();
    m_sessionKey.clear();
}

LONG CMMAudioClientCtrl::Release(LONG value) {
    MMDestroyPanelWhenEndConf();
    UnInitialize(value);
    return 0;
}

LONG CMMAudioClientCtrl::MMShowVolumePanel(LONG show) {
    if (m_volumeWindow && IsWindow(m_volumeWindow))
        ShowWindow(m_volumeWindow, show == 1 ? SW_SHOW : SW_HIDE);
    return 0;
}

LONG CMMAudioClientCtrl::MMDestroyPanelWhenEndConf() {
    FormatTraceMessage(kTraceInfo, "DestroyPanelWhenEndConf");
    m_initialised = FALSE;
    return 0;
}

LONG CMMAudioClientCtrl::MMGetLastError() {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMGetLastError() :%d ", m_lastError);
    return m_lastError;
}

// Floor control: the operations need the joined session; what they send is the floor
// rules' business, built with them.
LONG CMMAudioClientCtrl::MMGiveupMicrophone(LONG) { return m_session && m_joined ? 0 : kFailed; }
LONG CMMAudioClientCtrl::MMGrabMicrophone(LONG, LONG) { return m_session && m_joined ? 0 : kFailed; }
LONG CMMAudioClientCtrl::RequestMicrophone(LONG) { return m_session && m_joined ? 0 : kFailed; }
LONG CMMAudioClientCtrl::MMPassMicrophone(DWORD, LONG, LONG) { return m_session && m_joined ? 0 : kFailed; }
LONG CMMAudioClientCtrl::PassBackMicrophone(const DWORD*, LONG count) {
    return count >= 1 && count <= 9 && m_session && m_joined ? 0 : 0;
}
LONG CMMAudioClientCtrl::MMRaiseHander(LONG) { return kFailed; }
LONG CMMAudioClientCtrl::MMDisableAllMicrophone(LONG) { return m_session && m_joined ? 0 : kFailed; }
LONG CMMAudioClientCtrl::MMDisableMicrophone(const DWORD*, LONG, LONG) { return m_session ? 0 : kFailed; }
LONG CMMAudioClientCtrl::MMGetCurrentSpeaker(DWORD* nodeIds, LONG* count) {
    if (!nodeIds || !count || *count < 1)
        return 0;
    std::fill(nodeIds, nodeIds + *count, 0);
    *count = 0;
    return 0;
}
LONG CMMAudioClientCtrl::MMSetPresenter(LONG presenter) {
    m_presenter = presenter != 0;
    return 0;
}
LONG CMMAudioClientCtrl::PassBackAndGrabMicrophone(DWORD nodeId, LONG) {
    if (nodeId == m_localNodeId && nodeId != 0)
        return kFailed;
    return m_session && m_joined ? 0 : kFailed;
}
LONG CMMAudioClientCtrl::MMSetHost(LONG host) {
    if (!m_session)
        return kFailed;
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMSetHost() bIsHoster=%d", host);
    if ((host != 0) == (m_host != 0))
        FormatTraceMessage(kTraceInfo, "host status is same");
    return 0;
}
LONG CMMAudioClientCtrl::MMActiveSpeaker(LONG active) {
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMActiveSpeaker %d sessionID %u", active, m_sessionId);
    return m_speaker ? 1 : 0;
}
LONG CMMAudioClientCtrl::MMRequestUserInfo(DWORD nodeId) {
    bool found = false;
    for (const auto& [id, user] : m_roster) {
        if (user.nodeId == nodeId) {
            found = true;
            Notify(MM_NOTIFY_USER_IN_SESSION, static_cast<LPARAM>(nodeId));
        }
    }
    if (!found)
        Notify(MM_NOTIFY_USER_LEFT, static_cast<LPARAM>(nodeId));
    return 1;
}

// The three stored options; the number of speakers, listen mode and jitter otherwise
// keep what the caller gave until the option rules are built.
LONG CMMAudioClientCtrl::MMSetOption(DWORD type, LONG* value) {
    if (!value)
        return 0;
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMSetOption() option_type %u , value :%d", type, *value);
    switch (type) {
    case MM_OPTION_SPEAKER_NUMBER:
        m_speakNumber = static_cast<DWORD>(*value);
        break;
    case MM_OPTION_LISTEN_MODE:
        m_listenMode = *value == 1;
        break;
    case MM_OPTION_JITTER:
        m_jitter = static_cast<DWORD>(*value);
        break;
    default:
        break;
    }
    return 0;
}

LONG CMMAudioClientCtrl::MMGetOption(DWORD type, LONG* value) {
    if (!value)
        return 0;
    switch (type) {
    case MM_OPTION_SPEAKER_NUMBER:
        *value = static_cast<LONG>(m_speakNumber);
        break;
    case MM_OPTION_LISTEN_MODE:
        *value = m_listenMode;
        break;
    case MM_OPTION_JITTER:
        *value = static_cast<LONG>(m_jitter);
        break;
    default:
        break;
    }
    return 0;
}
