// Audio options, the presenter's option message, network recording, the prober's
// messages and bandwidth control on modem lines.
#include "audio_client_ctrl.h"

#include <string>

#include "module_services.h"

namespace {

constexpr DWORD kOptionAttendeeIdle = 0x20004;
constexpr DWORD kOptionCodec = 0x20005;
constexpr DWORD kMaxSpeakNumber = 7;
constexpr DWORD kRecordStopped = 2;
constexpr DWORD kRecordRunning = 0;
// Requests reuse the numbers of the recording states above but live in m_rvpRequest, while the
// states live in m_rvpState. kRequestNone means the last request has been answered.
constexpr DWORD kRequestStart = 0;
constexpr DWORD kRequestStop = 1;
constexpr DWORD kRequestNone = 2;
// Lower bound for the bandwidth set on a modem line, however little remains after the speakers'
// share.
constexpr LONG kModemLeast = 5;
// The conference engine's module, beside this one.
constexpr char kArmModule[] = "MBCARMCL";

bool ValidSpeakNumber(DWORD n) { return n >= 1 && n <= kMaxSpeakNumber; }

}  // namespace

// The result is 0 in each case, even for a null pointer or an unknown type, so it tells the caller
// nothing about success.
LONG CMMAudioClientCtrl::MMSetOption(DWORD type, LONG* value) {
    if (!value)
        return 0;
    FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::MMSetOption() option_type %u , value :%d", type, *value);
    switch (type) {
    case MM_OPTION_SPEAKER_NUMBER: {
        FormatTraceMessage(kTraceInfo, "SetOption - AUDIO_OPTION_DUPLEX_MODE == %d", *value);
        // The host's number is kept as given; a peer's is checked when it arrives.
        const auto n = static_cast<DWORD>(*value);
        // A joined presenter does not store the number here. ReceiveOption stores it when an
        // option message arrives, and until then MMGetOption still gives the old one.
        if (m_presenter && m_joined) {
            // Nothing is sent when the number is unchanged and was already announced. An unchanged
            // number that was never announced still goes out.
            if (!(n == m_speakNumber && m_optionSent))
                SendOptionMessage(n, m_codecMode);
        } else {
            m_speakNumber = n;
            // Clearing the flag makes the next call as a joined presenter send the number even if
            // it equals the stored one.
            m_optionSent = FALSE;
        }
        break;
    }
    case MM_OPTION_LISTEN_MODE: {
        FormatTraceMessage(kTraceInfo, "SetOption - AUDIO_OPTION_SPEAKER_MODE == %d", *value);
        // A value other than 1 turns the mode off, and the notification goes out on a real change
        // and not on a repeated setting.
        const BOOL mode = *value == 1;
        if (mode != m_listenMode) {
            m_listenMode = mode;
            Notify(MM_NOTIFY_LISTEN_MODE, mode);
        }
        break;
    }
    case MM_OPTION_JITTER:
        FormatTraceMessage(kTraceInfo, "SetOption - AUDIO_OPTION_BUFFER_MODE == %d", *value);
        m_jitter = static_cast<DWORD>(*value);
        break;
    case kOptionAttendeeIdle:
        m_attendeeIdle = *value == 1;
        break;
    case kOptionCodec:
        FormatTraceMessage(kTraceInfo, "SetOption - AUDIO_OPTION_AUDIO_CODEC == %d", *value);
        break;
    default:
        FormatTraceMessage(kTraceInfo, "SetOption - unknow type");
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
    case kOptionCodec:
        *value = static_cast<LONG>(m_codecMode);
        break;
    // A type not listed above, kOptionAttendeeIdle among them, leaves *value untouched and still
    // returns 0, so callers should set it beforehand.
    default:
        break;
    }
    return 0;
}

void CMMAudioClientCtrl::SendOptionMessage(DWORD speakers, DWORD codecMode) {
    FormatTraceMessage(kTraceInfo, "send option PDU,SPEAKER_NUM_MODE : %u ,AUDIO_CODEC_MODE %u", speakers, codecMode);
    if (!m_session || !m_joined)
        return;
    // Set after the session check, so an attempt made outside a session does not count as sent.
    m_optionSent = TRUE;
    CAudioControlMsg msg;
    msg.type = MMMSG_TYPE_AUDIO_OPTION_V2;
    // Both options travel together, so receivers get the codec mode again with each change of the
    // speaker number. The last 0 is the reserved field.
    msg.body = AudioOptionChange{{AudioOption{AUDIO_OPTION_SPEAKER_NUM_MODE, static_cast<WORD>(speakers)},
                                  AudioOption{AUDIO_OPTION_CODEC_MODE, static_cast<WORD>(codecMode)}},
                                 0};
    SendMessage(msg);
}

void CMMAudioClientCtrl::ReceiveOption(const AudioOptionChange& change) {
    m_optionReceived = TRUE;
    for (const AudioOption& option : change.options) {
        if (option.id == AUDIO_OPTION_SPEAKER_NUM_MODE) {
            FormatTraceMessage(kTraceInfo, "change SPEAKER_NUM_MODE to %u ", static_cast<DWORD>(option.value));
            const DWORD n = option.value;
            // A number outside 1 to 7 is skipped without ending the loop: after a 9 the old number
            // stays, and a codec option later in the same message still applies.
            if (!ValidSpeakNumber(n))
                continue;
            // Compared before the member is overwritten, because the microphones are rearranged
            // just when the number really changed, and by the joined presenter.
            const bool changed = n != m_speakNumber;
            m_speakNumber = n;
            if (m_presenter && m_joined && changed) {
                if (n == 1) {
                    // With one speaker left, the other users who hold a microphone lose it. Their
                    // nodes are gathered first so that PassBackMicrophone does not run while the
                    // roster is being walked.
                    std::vector<DWORD> nodes;
                    for (const auto& [id, user] : m_roster) {
                        if (user.speaker && id != m_localUserId)
                            nodes.push_back(user.nodeId);
                    }
                    for (DWORD node : nodes)
                        PassBackMicrophone(&node, 1);
                } else {
                    // With more than one speaker allowed, the presenter takes a microphone first
                    // if it has none. Then DoPassbackMicrophone puts the ids of those who must
                    // give theirs up into chosen.
                    if (!m_speaker)
                        MMGrabMicrophone(0, 1);
                    std::vector<DWORD> chosen;
                    DoPassbackMicrophone(0, chosen);
                    for (DWORD id : chosen) {
                        AudioUserEntry* user = FindUser(id);
                        if (!user)
                            continue;
                        // State 0 has neither the active nor the muted bit, which tells the others
                        // that this user no longer speaks. The slot goes along, and the local flag
                        // is cleared afterwards.
                        SendSpeakerList({AudioSpeakerEntry{id, user->channelSlot, 0, 0}});
                        FormatTraceMessage(kTraceInfo, "send speaker PDU: pass %u", id);
                        user->speaker = FALSE;
                    }
                }
            }
            // Runs for each valid number received, changed or not, and on clients that are not the
            // presenter too.
            WriteRegString(kGroupAudio, kValueMicNumber, std::to_string(n).c_str());
        } else if (option.id == AUDIO_OPTION_CODEC_MODE) {
            FormatTraceMessage(kTraceInfo, "change AUDIO_CODEC_MODE to %u ", static_cast<DWORD>(option.value));
            // While voice goes to the recorder the mode is held at 1 whatever the message asks
            // for. Otherwise 1 and 2 are accepted and other values leave the mode alone.
            if (m_voiceToRecorder) {
                m_codecMode = 1;
            } else if (option.value != m_codecMode && (option.value == 1 || option.value == 2)) {
                m_codecMode = option.value;
                FormatTraceMessage(kTraceInfo, "CMMAudioClientCtrl::SetSendCodec %u", m_codecMode);
            }
        }
    }
}

LONG CMMAudioClientCtrl::MMStartRVP(DWORD timeStamp, const char* address, BYTE flag, const char* location,
                                    BOOL locationGiven) {
    // The arguments are kept in members before anything is sent, because SendDueRecordingMessages
    // may have to build the same message again later.
    m_rvpTimeStamp = timeStamp;
    m_rvpFlag = flag;
    m_rvpAddress = address ? address : "";
    m_rvpLocation = locationGiven && location ? location : "";
    // Stays set until ReceiveAppInfo gets code 1. The return value of 0 therefore means the
    // request was noted, not that recording has begun.
    m_rvpRequest = kRequestStart;
    m_codecMode = 1;
    SendRecordStart();
    return 0;
}

LONG CMMAudioClientCtrl::MMStopRVP(DWORD value) {
    FormatTraceMessage(kTraceInfo, "stop RVP");
    m_rvpRequest = kRequestStop;
    // Kept so that a repeated stop message carries the same value.
    m_rvpStopValue = value;
    SendRecordStop();
    return 0;
}

void CMMAudioClientCtrl::SendRecordStart() {
    // An address of 1024 characters or more could not be encoded, so no message is built. The
    // location has the same limit, which EncodeAudioMsg checks through AudioNetRecordStart.
    if (!m_presenter || !m_session || !m_joined || m_rvpAddress.size() >= kAudioMsgMaxRecordingText)
        return;
    CAudioControlMsg msg;
    msg.type = MMMSG_TYPE_NET_RECORD_START;
    msg.body = AudioNetRecordStart{CMmSID(m_localUserId), m_rvpTimeStamp, m_rvpAddress, m_rvpLocation, m_rvpFlag};
    if (SendMessage(msg))
        FormatTraceMessage(kTraceInfo, "RVP start PDU send out");
}

void CMMAudioClientCtrl::SendRecordStop() {
    if (!m_presenter || !m_session || !m_joined)
        return;
    CAudioControlMsg msg;
    msg.type = MMMSG_TYPE_NET_RECORD_STOP;
    msg.body = AudioSidValue{CMmSID(m_localUserId), m_rvpStopValue};
    if (SendMessage(msg))
        FormatTraceMessage(kTraceInfo, "RVP stop PDU send out");
}

void CMMAudioClientCtrl::SendDueRecordingMessages() {
    // Repeats what the recorder has not confirmed, and repeats the start message while a recording
    // runs. Traced from MMStartRVP: request 0 sends start; once confirmed, state 0 with request 2
    // still sends start; MMStopRVP sets request 1 and sends stop; once that is confirmed, state 2
    // with request 2 sends nothing.
    if (m_rvpRequest == kRequestStart || (m_rvpState == kRecordRunning && m_rvpRequest == kRequestNone))
        SendRecordStart();
    else if (m_rvpRequest == kRequestStop)
        SendRecordStop();
}

void CMMAudioClientCtrl::ReceiveAppStatus(const AudioSidValue& report) {
    switch (report.value) {
    case 0:
        m_rvpState = kRecordStopped;
        Notify(MM_NOTIFY_RECORDING_STOPPED, 1);
        break;
    // These values end the recording like 0 but carry a reason, which is notified before the stop
    // itself.
    case 1:
    case 3:
    case 4:
        m_rvpState = kRecordStopped;
        Notify(MM_NOTIFY_RECORDING_STATUS, static_cast<LPARAM>(report.value));
        Notify(MM_NOTIFY_RECORDING_STOPPED, 1);
        break;
    // A question about the state: nothing changes here, and the presenter alone answers. The reply
    // is 1 when m_rvpState is 0, that is while recording runs.
    case 2:
        if (m_presenter) {
            CAudioControlMsg msg;
            msg.type = MMMSG_TYPE_NET_RECORD_STATUS;
            msg.body = AudioNetRecordStatus{CMmSID(m_localUserId), static_cast<BYTE>(m_rvpState == 0 ? 1 : 0), 0};
            SendMessage(msg);
            FormatTraceMessage(kTraceInfo, "send RVP status PDU, %u ", m_rvpState);
        }
        break;
    default:
        break;
    }
}

void CMMAudioClientCtrl::ReceiveAppInfo(const AudioAppInfo& info) {
    switch (info.code) {
    case 0:
        FormatTraceMessage(kTraceInfo, "RVP stop success, PDU form MCS");
        m_rvpState = kRecordStopped;
        Notify(MM_NOTIFY_RECORDING_STOPPED, 1);
        // An answer clears just the request it matches. If a start is already pending when a stop
        // is confirmed, the start stays pending and is sent again.
        if (m_rvpRequest == kRequestStop)
            m_rvpRequest = kRequestNone;
        break;
    case 1:
        FormatTraceMessage(kTraceInfo, "RVP start success, PDU form MCS");
        m_rvpState = kRecordRunning;
        // Taking over the recording's data lets a client that did not start it send the start
        // message with the same values if it is the presenter.
        m_rvpTimeStamp = info.callbackTimeStamp;
        m_rvpAddress = info.callbackAddress;
        m_rvpLocation = info.location;
        Notify(MM_NOTIFY_RECORDING_STOPPED, 0);
        if (m_rvpRequest == kRequestStart)
            m_rvpRequest = kRequestNone;
        break;
    case 2:
        FormatTraceMessage(kTraceInfo, "RVP recorder paused, PDU form MCS");
        // Paused counts as running, as blocked does below, so SendDueRecordingMessages goes on
        // repeating the start message. Neither case notifies the client's window or touches the
        // pending request.
        m_rvpState = kRecordRunning;
        break;
    case 3:
        FormatTraceMessage(kTraceInfo, "RVP recorder block, PDU form MCS");
        m_rvpState = kRecordRunning;
        break;
    default:
        FormatTraceMessage(kTraceInfo, "RVP app info undefined, PDU form MCS");
        break;
    }
}

void CMMAudioClientCtrl::SendRecorderSpeakers() {
    if (!m_presenter)
        return;
    std::vector<AudioRecorderSpeaker> speakers;
    for (const auto& [id, user] : m_roster) {
        // Stops at eight in roster order. EncodeAudioMsg refuses a longer list, so without this
        // test a ninth speaker would cost the whole message.
        if (user.speaker && speakers.size() < kMaxRecorderSpeakers)
            speakers.push_back(AudioRecorderSpeaker{id, user.nodeId, static_cast<BYTE>(user.muteState != kMuteNone)});
    }
    CAudioControlMsg msg;
    msg.type = MMMSG_TYPE_RECORDER_SPEAKERS;
    msg.body = AudioRecorderSpeakers{speakers, CMmSID(m_localUserId)};
    // The body above holds its own copy, so the list can be moved away here; moving it earlier
    // would send an empty one.
    m_lastRecorderSpeakers = std::move(speakers);
    SendMessage(msg);
}

void CMMAudioClientCtrl::AdjustModemBandwidth() {
    LONG others = 0;
    // Adds 1 for each other user who speaks unmuted: the comparison and both conditions form one
    // true or false value.
    for (const auto& [id, user] : m_roster)
        others += id != m_localUserId && user.speaker && user.muteState == kMuteNone;
    if (others == m_modemSpeakers)
        return;
    FormatTraceMessage(kTraceInfo, "begin to adjust data bandwidth for modem connect");
    // m_modemSpeakers is not updated on this path, so the next call sees the difference again and
    // retries once the instance exists.
    if (!m_armInstance) {
        FormatTraceMessage(kTraceWarning, "arm do not create , can not adjust");
        return;
    }
    m_modemSpeakers = others;
    const LONG current = m_armInstance->Control(kArmReadBandwidth, 0);
    // Starting from the current value means three or more speakers leave the bandwidth as it is.
    // With m_modemBandwidth at 40, no speaker gives 40, one gives 20 and two give 8; at 30, two
    // speakers would give -2 and are raised to 5.
    LONG bandwidth = current;
    if (others == 0)
        bandwidth = static_cast<LONG>(m_modemBandwidth);
    else if (others == 1)
        bandwidth = std::max(kModemLeast, static_cast<LONG>(m_modemBandwidth - 20));
    else if (others == 2)
        bandwidth = std::max(kModemLeast, static_cast<LONG>(m_modemBandwidth - 32));
    // Applies the lower bound to the case without speakers as well. Values read back for three or
    // more speakers are left alone.
    if (others <= 2 && bandwidth < kModemLeast)
        bandwidth = kModemLeast;
    m_armInstance->Control(kArmSetBandwidth, bandwidth);
    FormatTraceMessage(kTraceInfo, "is modem connection, config bandwidth: %d", bandwidth);
}

// The engine's module lies beside this one; without it there is no bandwidth control.
void CMMAudioClientCtrl::CreateArmInstance() {
    FormatTraceMessage(kTraceInfo, "begin to creat arm instance");
    // Provider and instance are separate steps with their own flags, so a call after a partial
    // failure redoes just the step that is missing.
    if (!m_armProviderCreated) {
        char path[kMaxModulePath];
        GetModuleFilePath(kArmModule, ".DLL", path, sizeof path);
        // A library loaded by an earlier failed attempt is reused. Loading it again would add a
        // reference that the single FreeLibrary in DestroyArmInstance does not give back.
        if (!m_armLibrary)
            m_armLibrary = LoadLibraryA(path);
        auto create = m_armLibrary ? reinterpret_cast<GccCreateProviderFn>(reinterpret_cast<void (*)()>(
                                         GetProcAddress(m_armLibrary, "gcc_create_provider")))
                                   : nullptr;
        // Covers a library that did not load, a missing entry point, an error result and a null
        // provider alike. The library handle is kept for the next attempt.
        if (!create || create(&m_armProvider) != 0 || !m_armProvider) {
            FormatTraceMessage(kTraceWarning, "create arm provider failed: %s", path);
            m_armProvider = nullptr;
            return;
        }
        m_armProviderCreated = TRUE;
    }
    if (!m_armInstanceCreated) {
        if (m_armProvider->CreateInstance(m_confId, this, &m_armInstance) != 0 || !m_armInstance) {
            // Reset so that AdjustModemBandwidth, which tests this pointer alone, does not use an
            // instance whose creation failed.
            m_armInstance = nullptr;
            return;
        }
        m_armInstanceCreated = TRUE;
        FormatTraceMessage(kTraceInfo, "create arm instances success");
    }
}

// The conference gets its full data bandwidth back.
void CMMAudioClientCtrl::DestroyArmInstance() {
    if (m_armInstance) {
        FormatTraceMessage(kTraceInfo, "begin to destroy arm instrance");
        // Has to come before Release, since the instance is needed to set the value.
        m_armInstance->Control(kArmSetBandwidth, kArmFullBandwidth);
        m_armInstance->Release();
    }
    m_armInstance = nullptr;
    m_armProvider = nullptr;
    m_armInstanceCreated = FALSE;
    m_armProviderCreated = FALSE;
    // Comes last because Control and Release above run code that lives in this module.
    if (m_armLibrary)
        FreeLibrary(m_armLibrary);
    m_armLibrary = nullptr;
}

void CMMAudioClientCtrl::OnProviderGone() {
    // Forgets the pointers without calling through them, as the provider no longer exists. The
    // library stays loaded, and with both flags cleared CreateArmInstance can build everything
    // anew.
    m_armProvider = nullptr;
    m_armInstance = nullptr;
    m_armProviderCreated = FALSE;
    m_armInstanceCreated = FALSE;
}

int CMMAudioClientCtrl::Ping(PingInfo* ping) {
    if (!ping) {
        FormatTraceMessage(kTraceError, "Ping error,pPingInfo==0");
        return 0;
    }
    if (!m_session || !m_joined) {
        FormatTraceMessage(kTraceError, "Ping error,m_pSessionClientCtrl==%d,m_bEnrool=%d", m_session != nullptr,
                           m_joined);
        return 0;
    }
    CAudioControlMsg msg;
    msg.type = MMMSG_TYPE_PROBE_PING;
    msg.body = *ping;
    SendMessage(msg);
    // 1 means the ping was handed to SendMessage, whose own result is not passed on; 0 means a
    // null pointer or no joined session.
    return 1;
}

int CMMAudioClientCtrl::Report(JitterInfo* report) {
    if (!report) {
        FormatTraceMessage(kTraceError, "CMMAudioClientCtrl::Report error,pReportPdu=%d", 0);
        return 0;
    }
    if (!m_session || !m_joined) {
        FormatTraceMessage(kTraceError, "Report error,m_pSessionClientCtrl==%d,m_bEnrool=%d", m_session != nullptr,
                           m_joined);
        return 0;
    }
    CAudioControlMsg msg;
    msg.type = MMMSG_TYPE_PROBE_REPORT;
    msg.body = *report;
    // A failed send is traced but still returns 1, so the result has the same meaning as in Ping.
    if (!SendMessage(msg))
        FormatTraceMessage(kTraceError, "Report error,pdu.GetPDUData()=%d", 0);
    return 1;
}
