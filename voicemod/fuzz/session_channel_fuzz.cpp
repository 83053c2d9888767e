// What the audio client reads from the session library's channels: commands (decoded as
// audio control messages and dispatched by type) and voice packets (opened when sealed,
// split into RTP packets, played and copied to the recorder), and the tick that ages out
// voice channels. The first byte picks the path; sealed voice goes through a stand-in
// cipher whose answer length the input chooses.
#include "audio_client_ctrl.h"

#include "gipsve/standin_engine.h"
#include "win32/never_destroyed.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

constexpr DWORD kLocalUser = 100;
constexpr DWORD kSpeakers = 6;

BYTE g_opened[512];
DWORD g_openedLength = 0;

int FuzzCrypt(const BYTE*, DWORD, const BYTE*, DWORD, int, BYTE** out, DWORD* outLength, int, int) {
    *out = g_openedLength ? g_opened : nullptr;
    *outLength = g_openedLength;
    return g_openedLength ? 0 : 1;
}
void FuzzCryptFree(BYTE*) {}

CMMAudioClientCtrl& Control() {
    static CMMAudioClientCtrl* control = [] {
        // Outlives the library's detach, which closes the channels on it at exit.
        static win32::NeverDestroyed<CGipsStandInEngine> engine;
        SetAudioEngineAdapterForTest(&engine.Get());
        const std::string ring = "voicemod fuzz ring " + std::to_string(getpid());
        CVoipRecordingMap::SetDefaultNames(ring.c_str(), (ring + " event").c_str());
        auto* created = new CMMAudioClientCtrl(nullptr);
        MMHostUserInfo user{"fuzz", 1, 0, 1, nullptr, nullptr};
        created->MMInitAudio(nullptr, nullptr, nullptr, 0, &user, 0, nullptr, 0, 0, 0, 0);
        created->OnJoinResult(0, 0, 0x1001, kLocalUser);
        CMmChannelInfo channels[] = {CMmChannelInfo(1, 9, 0, "AUDIO_SPEAKER", 0),
                                     CMmChannelInfo(1, 10, 0, "AUDIO_LISTENER", 0)};
        created->OnChannelChanged(1, 0, channels, 2);
        // Senders 1 to 6 are speakers, more than the four voice channels.
        for (DWORD id = 1; id <= kSpeakers; ++id) {
            CMmRosterInfo info(10 + id, 0, 0, "user", 0);
            info.SetUserId(id);
            created->OnRosterChanged(1, &info, 1);
            created->Roster()[id].speaker = TRUE;
        }
        created->Roster()[kLocalUser].speaker = TRUE;
        // The recorder reads the ring: received voice is copied into it.
        if (CVoipRecordingMap* map = created->GetRecordingMap()) {
            const DWORD one = 1;
            std::memcpy(map->GetView() + kHdrRecorderAccepting, &one, sizeof one);
            created->SetVoiceToRecorder(TRUE);
        }
        created->SetCryptoForTest(&FuzzCrypt, &FuzzCryptFree);
        // The timers stop before the process's objects go: leaving the session stops them.
        // The prober's timer belongs to the thread's queue, already gone by then.
        std::atexit([] {
            if (Prober* prober = Control().GetProber())
                prober->SetTimerForTest(nullptr);
            Control().OnLeaveResult(0, 0, 0);
        });
        return created;
    }();
    return *control;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0x10000)
        return 0;
    CMMAudioClientCtrl& control = Control();
    const BYTE* body = data + 1;
    const DWORD length = static_cast<DWORD>(size - 1);
    switch (data[0] % 4) {
    case 0:
        control.OnCommandReceived(1, length, body);
        break;
    case 1:
        control.SetAppEncryptionForTest(0, nullptr, 0);
        control.OnReceiveVoipData(9, 0, 0, 0, length, body);
        break;
    case 2: {
        // Two bytes choose the length the cipher answers with; its answer is what follows
        // the packet's clear header.
        if (length < 2)
            return 0;
        static const BYTE key[] = "fuzz key";
        control.SetAppEncryptionForTest(1, key, sizeof key);
        g_openedLength = (DWORD{body[0]} << 8 | body[1]) % (sizeof g_opened + 1);
        const BYTE* packet = body + 2;
        const DWORD packetLength = length - 2;
        std::memset(g_opened, 0, sizeof g_opened);
        if (packetLength > kVoiceClearBytes)
            std::memcpy(g_opened, packet + kVoiceClearBytes,
                        std::min<size_t>(packetLength - kVoiceClearBytes, sizeof g_opened));
        control.OnReceiveVoipData(9, 0, 0, 0, packetLength, packet);
        control.SetAppEncryptionForTest(0, nullptr, 0);
        break;
    }
    default:
        control.SetAppEncryptionForTest(0, nullptr, 0);
        control.OnReceiveVoipData(9, 0, 0, 0, length, body);
        control.OnCommandReceived(1, length, body);
        control.ResetUnusedChannels();
        break;
    }
    return 0;
}
