// What the audio client reads from the session library's channels: commands (decoded as
// audio control messages) and voice packets (split into RTP packets and played), and the
// tick that ages out voice channels. The first byte picks the channel.
#include "audio_client_ctrl.h"

#include "gipsve/standin_engine.h"
#include "win32/never_destroyed.h"

#include <string>

#include <unistd.h>

namespace {

constexpr DWORD kLocalUser = 100;
constexpr DWORD kSpeakers = 6;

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
        // Senders 1 to 6 are speakers, more than the four voice channels.
        for (DWORD user = 1; user <= kSpeakers; ++user) {
            AudioUserEntry entry;
            entry.userId = user;
            entry.speaker = TRUE;
            created->Roster()[user] = entry;
        }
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
    switch (data[0] % 3) {
    case 0:
        control.OnCommandReceived(1, length, body);
        break;
    case 1:
        control.OnReceiveVoipData(9, 0, 0, 0, length, body);
        break;
    default:
        control.OnReceiveVoipData(9, 0, 0, 0, length, body);
        control.OnCommandReceived(1, length, body);
        control.ResetUnusedChannels();
        break;
    }
    return 0;
}
