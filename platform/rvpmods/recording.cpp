/*
 * Turns a recording into file bytes and back, and separately plays conference steps into a
 * reader's sink. Loading gathers the whole file in memory and hands it to the parser, which
 * settles the file kind and its CRC-32 before it touches the caller's result. Writing produces the
 * checked form. Both the block walk and the step walk compare a length with the bytes that are
 * left before they move their offset, so an oversized length ends the walk instead of reading past
 * the data.
 */
#include "recording.h"

#include <array>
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

// CRC-32 of the reflected polynomial 0xEDB88320, as zlib and PNG compute it.
DWORD RecordingCrc32(const BYTE* data, size_t length) {
    // Built on the first call and shared by later ones; entry n is the remainder of the single
    // byte n after eight shifts.
    static const auto table = [] {
        std::array<DWORD, 256> t{};
        for (DWORD n = 0; n < 256; ++n) {
            DWORD c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    DWORD crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

bool RVPReadRecording(const std::vector<BYTE>& bytes, RVPRecording& out, std::string& error) {
    constexpr size_t kMagic = sizeof kRVPRecordingMagic - 1;
    static_assert(sizeof kRVPRecordingMagicUnchecked == sizeof kRVPRecordingMagic);
    // The size test comes first so that a file shorter than the magic is not compared past its
    // end.
    const bool checked = bytes.size() >= kMagic && std::memcmp(bytes.data(), kRVPRecordingMagic, kMagic) == 0;
    const size_t trailer = checked ? 4 : 0;
    // The smallest checked file is 8 + 8 + 4 = 20 bytes and the smallest unchecked one 16; both
    // hold zero blocks. This also guarantees the fixed reads below.
    if (bytes.size() < kMagic + 8 + trailer ||
        (!checked && std::memcmp(bytes.data(), kRVPRecordingMagicUnchecked, kMagic) != 0)) {
        error = "not a recording file";
        return false;
    }
    const size_t end = bytes.size() - trailer;
    if (checked && RecordingCrc32(bytes.data(), end) != RecordingU32(bytes.data() + end)) {
        error = "damaged: its CRC-32 does not match its bytes";
        return false;
    }
    // Failures up to here leave the caller's recording as it was; a failure further down leaves it
    // with the blocks read so far.
    out = RVPRecording();
    out.startTime = RecordingU32(bytes.data() + kMagic);
    const DWORD count = RecordingU32(bytes.data() + kMagic + 4);
    size_t at = kMagic + 8;
    for (DWORD i = 0; i < count; ++i) {
        // at never passes end, so the unsigned difference cannot wrap. With 3 bytes left there is
        // no room for a length.
        if (end - at < 4) {
            error = "block " + std::to_string(i) + " has no length";
            return false;
        }
        const DWORD length = RecordingU32(bytes.data() + at);
        at += 4;
        // Comparing with the remainder avoids computing at + length before it is known to fit.
        if (length > end - at) {
            error = "block " + std::to_string(i) + " runs past the end of the file";
            return false;
        }
        out.blocks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    // The count must use up the bytes exactly: the CRC-32 vouches for the bytes, not for the count
    // agreeing with them.
    if (at != end) {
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
    // The sum is taken before its own four bytes are appended, so it covers the magic, the header
    // and the blocks.
    RecordingPut32(out, RecordingCrc32(out.data(), out.size()));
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
            // The length byte must exist before it is read. With at = 5 and length = 9, one byte
            // is the length and at most 3 can be text.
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
            // A name longer than the record's field is cut and still ends in a zero.
            std::snprintf(record.name, sizeof record.name, "%s", text.c_str());
            sink.OnUserBlock(1, 1, 1, 0, &record, nullptr);
            break;
        }
        case kRVPStepVersion: {
            // The argument 43 becomes "4.3". The parameter borrows this string's characters, which
            // last only until the call returns.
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
