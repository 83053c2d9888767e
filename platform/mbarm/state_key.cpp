// Reads just enough of a node envelope to know which shared item it sets or withdraws.
#include "state_key.h"

#include <cstdint>
#include <cstdio>

namespace mbarm {
namespace {

constexpr uint8_t kEnvelopeCode = 0x22;
constexpr uint8_t kLongHeaderVersion = 5;
constexpr uint32_t kMaxPath = 10;
constexpr uint32_t kPublicData = 2;
constexpr uint32_t kPrivateData = 3;
// Options: an item withdrawn, a room cleared, a room's whole list.
constexpr uint32_t kOptionRemoved = 5;
constexpr uint32_t kOptionCleared = 16;
constexpr uint32_t kOptionList = 17;

// Each read takes all it asks for or returns false with the position unmoved, so a chain of reads
// can stop at the first failure. The string is held by reference and must outlive the reader.
class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    bool Byte(uint8_t& out) {
        if (m_at + 1 > m_bytes.size()) {
            return false;
        }
        out = static_cast<uint8_t>(m_bytes[m_at++]);
        return true;
    }
    bool U32(uint32_t& out) {
        if (m_at + 4 > m_bytes.size()) {
            return false;
        }
        out = 0;
        for (int i = 0; i < 4; ++i) {
            // Least significant byte first: 22 01 00 00 gives 0x122. The inner cast keeps a byte
            // such as 0x80 from being sign-extended over the higher bits.
            out |= static_cast<uint32_t>(static_cast<uint8_t>(m_bytes[m_at + i])) << (8 * i);
        }
        m_at += 4;
        return true;
    }
    bool Skip(size_t count) {
        if (m_at + count > m_bytes.size()) {
            return false;
        }
        m_at += count;
        return true;
    }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
};

std::string Hex(uint32_t value) {
    // At most eight hex digits and the terminator, nine characters in all.
    char text[12];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

// Walks the envelope front to back and stops after the fields that name the item; the data behind
// them is not looked at. Each early return hands back op kNone with empty strings.
StateChange ClassifyState(const std::string& bytes) {
    StateChange change;
    Reader in(bytes);
    uint8_t version = 0, code = 0;
    uint32_t count = 0, value = 0;
    // version [header length] reserved code total-length
    if (!in.Byte(version) || !in.Skip(version >= kLongHeaderVersion ? 2 : 1) || !in.Byte(code) ||
        code != kEnvelopeCode || !in.Skip(4) || !in.U32(count) || count > kMaxPath) {
        return change;
    }
    std::string group;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        if (!in.U32(id)) {
            return change;
        }
        // The dot keeps paths of unpadded ids apart: 1, 12 gives "1.12." and 11, 2 gives "11.2.".
        group += Hex(id) + ".";
    }
    uint32_t option = 0, room = 0, dataId = 0, senderValue = 0;
    if (!in.U32(value) || (value != kPublicData && value != kPrivateData) || !in.U32(option) ||
        !in.U32(room) || !in.U32(dataId) || (value == kPrivateData && !in.U32(senderValue))) {
        return change;
    }
    // Path 0x10001, public data, room 2, data id 1 and option 2 give group "10001./2/2", prefix
    // "10001./2/2/1/" and item "10001./2/2/1/2". The slash ending the prefix keeps data id 1 from
    // matching 10.
    change.group = group + "/" + Hex(value) + "/" + Hex(room);
    change.prefix = change.group + "/" + Hex(dataId) + "/";
    if (value == kPrivateData) {
        change.prefix += Hex(senderValue) + "/";
    }
    // The option is part of the item but not of the prefix, so a withdrawal reaches what was set
    // under any option for that data id.
    change.item = change.prefix + Hex(option);
    switch (option) {
        case kOptionRemoved:
            change.op = StateChange::Op::kRemove;
            break;
        case kOptionCleared:
            change.op = StateChange::Op::kClear;
            break;
        case kOptionList:
            change.op = StateChange::Op::kReplace;
            break;
        default:
            change.op = StateChange::Op::kKeep;
            break;
    }
    return change;
}

}  // namespace mbarm
