/*
 * Finds the sample voice file, reads its GSM frames into memory and plays them through a codec and
 * a wave channel. LoadSampleVoice takes a file or a memory image, checks the RIFF form and returns
 * the "data" chunk, which PlaySampleVoice decodes frame by frame on the calling thread until the
 * end, an error or the stop flag. Loading and playing return 0 or a message id.
 */
#include "sample_voice.h"

#include "module_services.h"

#include <new>

namespace {

int SampleVoiceRead(HMMIO h, std::vector<BYTE>& frames, uint64_t fileSize) {
    MMCKINFO riff{};
    if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR ||
        riff.fccType != mmioFOURCC('O', 'R', 'V', 'N')) {
        return kSampleVoiceBadFormat;
    }
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
        return kSampleVoiceReadError;
    }
    // The size comes from the file: a chunk longer than the file is a read error, not an allocation.
    if (static_cast<uint64_t>(data.dwDataOffset) + data.cksize > fileSize || data.cksize > 0x7FFFFFFFu) {
        // The sum is formed in 64 bits so that a huge chunk size cannot wrap past the test, and
        // the upper bound keeps the size within the LONG that mmioRead takes.
        return kSampleVoiceReadError;
    }
    try {
        frames.assign(data.cksize, 0);
    } catch (const std::bad_alloc&) {
        return kSampleVoiceNoMemory;
    }
    LONG got = mmioRead(h, reinterpret_cast<char*>(frames.data()), static_cast<LONG>(data.cksize));
    // A short read leaves no partial frames behind; an empty chunk reads 0 of 0 bytes and succeeds
    // without frames.
    if (got < 0 || static_cast<DWORD>(got) != data.cksize) {
        frames.clear();
        return kSampleVoiceReadError;
    }
    return 0;
}

// The folder of the module, with its closing separator; empty when its path cannot be had.
std::string ModuleFolder(HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    // A path that does not fit returns the buffer size, so a truncated path is refused like a
    // failed call.
    if (n == 0 || n >= sizeof path) {
        return std::string();
    }
    std::string folder(path, n);
    const size_t slash = folder.find_last_of("/\\");
    folder.erase(slash == std::string::npos ? 0 : slash + 1);
    return folder;
}

}  // namespace

// This build ships the sample beside the audio client's own library, which need not be the
// host's executable's folder.
std::string SampleVoicePath() {
    // Looks up a module already loaded, without taking a reference. If present, it decides the
    // folder even when the file is not there.
    if (HMODULE sibling = GetModuleHandleA("MBTP.DLL")) {
        const std::string folder = ModuleFolder(sibling);
        // An empty folder stays empty, because the bare file name would be sought in the current
        // directory.
        return folder.empty() ? folder : folder + kSampleVoiceFile;
    }
    const std::string own = ModuleFolder(GetVoicemodModule());
    if (!own.empty() && GetFileAttributesA((own + kSampleVoiceFile).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return own + kSampleVoiceFile;
    }
    const std::string executable = ModuleFolder(nullptr);
    return executable.empty() ? executable : executable + kSampleVoiceFile;
}

int LoadSampleVoice(const char* path, std::vector<BYTE>& frames, MMIOINFO* mmioInfo) {
    frames.clear();
    uint64_t fileSize = 0;
    if (mmioInfo) {
        // A negative size counts as 0, and the chunk check then rejects the image.
        fileSize = mmioInfo->cchBuffer < 0 ? 0 : static_cast<uint64_t>(mmioInfo->cchBuffer);
    } else if (path) {
        HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) {
            return kSampleVoiceMissing;
        }
        DWORD high = 0;
        DWORD low = GetFileSize(f, &high);
        fileSize = (static_cast<uint64_t>(high) << 32) | low;
        CloseHandle(f);
    }
    HMMIO h = mmioOpenA(const_cast<LPSTR>(path), mmioInfo, MMIO_READ | MMIO_ALLOCBUF);
    if (!h) {
        return kSampleVoiceMissing;
    }
    int r = SampleVoiceRead(h, frames, fileSize);
    mmioClose(h, 0);
    return r;
}

int PlaySampleVoice(CWavePlayChannel& channel, CMBGSM610Codec& codec, const std::vector<BYTE>& frames,
                    int deviceId, const std::atomic<bool>* stop, const std::function<void(int)>& level) {
    auto stopped = [stop] { return stop && stop->load(); };
    if (channel.Open(deviceId) != MMSYSERR_NOERROR) {
        return kSampleVoiceNoDevice;
    }
    // Set only once the device is open, so the early return above has nothing to detach.
    codec.SetPlayChannel(&channel);
    int result = 0;
    // A trailing partial frame is not played.
    size_t whole = frames.size() / CMBGSM610Codec::kFrameBytes * CMBGSM610Codec::kFrameBytes;
    for (size_t at = 0; at < whole && !stopped(); at += CMBGSM610Codec::kFrameBytes) {
        if (codec.DecodeAndPlay(frames.data() + at, CMBGSM610Codec::kFrameBytes, 0) !=
            static_cast<int>(CMBGSM610Codec::kPcmBytes)) {
            result = kSampleVoicePlayError;
            break;
        }
        if (level) {
            level(codec.OutputLevel() * 4);
        }
    }
    // After an error or a stop the device is closed at once. Only a full run waits for the sound
    // to finish: 650 ms, then up to 50 polls of 20 ms, about 1.65 s in all.
    if (result == 0 && !stopped()) {
        Sleep(650);
        // The queue may still hold a frame or two past the pause; let the device finish them.
        for (int i = 0; i < 50 && !stopped(); ++i) {
            bool busy = false;
            for (DWORD s = 0; s < channel.SlotCount(); ++s) {
                busy = busy || !channel.Slot(s)->IsDone();
            }
            if (!busy) {
                break;
            }
            Sleep(20);
        }
    }
    channel.Close();
    codec.DetachPlayChannel();
    return result;
}
