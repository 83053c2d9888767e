#include "recording.h"

#include <cstdio>
#include <cstring>

namespace {

DWORD RecordingU32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

void RecordingPut32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

}  // namespace

bool RVPReadRecording(const std::vector<BYTE>& bytes, RVPRecording& out, std::string& error) {
    constexpr size_t kMagic = sizeof kRVPRecordingMagic - 1;
    if (bytes.size() < kMagic + 8 || std::memcmp(bytes.data(), kRVPRecordingMagic, kMagic) != 0) {
        error = "not a recording file";
        return false;
    }
    out = RVPRecording();
    out.startTime = RecordingU32(bytes.data() + kMagic);
    const DWORD count = RecordingU32(bytes.data() + kMagic + 4);
    size_t at = kMagic + 8;
    for (DWORD i = 0; i < count; ++i) {
        if (bytes.size() - at < 4) {
            error = "block " + std::to_string(i) + " has no length";
            return false;
        }
        const DWORD length = RecordingU32(bytes.data() + at);
        at += 4;
        if (length > bytes.size() - at) {
            error = "block " + std::to_string(i) + " runs past the end of the file";
            return false;
        }
        out.blocks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    if (at != bytes.size()) {
        error = "bytes after the last block";
        return false;
    }
    return true;
}

bool RVPLoadRecording(const char* path, RVPRecording& out, std::string& error) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        error = std::string("cannot open ") + (path ? path : "(none)");
        return false;
    }
    std::vector<BYTE> bytes;
    BYTE buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return RVPReadRecording(bytes, out, error);
}

std::vector<BYTE> RVPWriteRecording(const RVPRecording& recording) {
    std::vector<BYTE> out(kRVPRecordingMagic, kRVPRecordingMagic + sizeof kRVPRecordingMagic - 1);
    RecordingPut32(out, recording.startTime);
    RecordingPut32(out, static_cast<DWORD>(recording.blocks.size()));
    for (const auto& block : recording.blocks) {
        RecordingPut32(out, static_cast<DWORD>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

bool RVPPlayConference(const BYTE* data, DWORD length, IRVPArmReaderSink& sink) {
    DWORD at = 0;
    while (at < length) {
        if (length - at < 5)
            return false;
        const BYTE step = data[at];
        const DWORD arg = RecordingU32(data + at + 1);
        at += 5;
        std::string text;
        if (step == kRVPStepParams || step == kRVPStepUser) {
            if (at >= length || data[at] > length - at - 1)
                return false;
            text.assign(reinterpret_cast<const char*>(data + at + 1), data[at]);
            at += 1 + data[at];
        }
        switch (step) {
        case kRVPStepParams: sink.OnConferenceParameters(arg, text.c_str(), "", "", 1, 0, 0); break;
        case kRVPStepUserJoined: sink.OnUserJoined(arg); break;
        case kRVPStepUserLeft: sink.OnUserLeft(arg); break;
        case kRVPStepSessionStarted: sink.OnSessionStarted(arg); break;
        case kRVPStepSessionEnded: sink.OnSessionEnded(arg); break;
        case kRVPStepUser: {
            RVPUserRecord record{};
            record.userId = arg;
            std::snprintf(record.name, sizeof record.name, "%s", text.c_str());
            sink.OnUserBlock(1, 1, 1, 0, &record, nullptr);
            break;
        }
        case kRVPStepVersion: {
            const std::string version = std::to_string(arg / 10) + "." + std::to_string(arg % 10);
            const RVPParameter p{"RVP2_RECORD_VERSION", 0, version.c_str(), static_cast<DWORD>(version.size()), 0};
            sink.OnConferenceParameterChanged(0, 1, &p);
            break;
        }
        default: return false;
        }
    }
    return true;
}
