// The rich-media node's decisions and tables.
#include "kvf_node_state.h"

#include <algorithm>
#include <cstring>

namespace {

// The decision functions here keep no state of their own, while the two classes each hold a small
// table searched from front to back. A completion enters the waiting list through Register, stays
// there while Tick finds it too young, and leaves when it is reported or forgotten. Private values
// arrive as raw bytes in TakeItem or directly through Set, and Get reads them back by key and
// owner.
constexpr DWORD kKvfNodeRequestOption = 18;
constexpr DWORD kKvfNodeNotAvailable = 0x80000008;

// Null text gives an empty field. The length is capped at size - 1 so the terminator fits: a
// 64-byte field holds at most 63 bytes of text. The size must be at least 1.
void KvfNodeCopyText(char* field, size_t size, const char* text) {
    const size_t length = text ? strnlen(text, size - 1) : 0;
    if (length) {
        std::memcpy(field, text, length);
    }
    field[length] = '\0';
}

}  // namespace

int PDDecidePlaceholderKind(int limitMegabytes, bool registered, int64_t fileSize) {
    if (limitMegabytes < 0 || !registered) {
        return kPDKVFUnsupported;
    }
    // The division is done in double so a fraction counts: with a limit of 10, 10485760 bytes
    // still pass and one byte more is too large.
    if (fileSize != -1 && fileSize != 0 && static_cast<double>(fileSize) / (1 << 20) > limitMegabytes) {
        return kPDKVFTooLarge;
    }
    return kPDKVFShowComponent;
}

void PDRequestCurrentContent(IPDKVFNodeRequests& node, bool playback, bool modeOne) {
    node.SetPublicData(kKvfNodeRequestOption, 3);
    node.SetPrivateData(kKvfNodeRequestOption, 1);
    node.SetPublicData(kKvfNodeRequestOption, 5);
    if (playback) {
        node.SetPublicData(kKvfNodeRequestOption, 2);
    }
    if (modeOne) {
        node.SetPublicData(kKvfNodeRequestOption, 2);
    }
}

void CPDKVFCompletionReports::Register(DWORD node, DWORD tick) {
    auto found = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const auto& w) { return w.first == node; });
    // A node already waiting keeps its first tick, so registering it again does not postpone its
    // report.
    if (found == m_waiting.end()) {
        m_waiting.emplace_back(node, tick);
    }
}

void CPDKVFCompletionReports::Tick(DWORD now, const std::function<void(DWORD node)>& report) {
    std::vector<std::pair<DWORD, DWORD>> waiting;
    // The list is emptied before the loop so that report may call Register without disturbing the
    // iteration.
    waiting.swap(m_waiting);
    for (const auto& [node, since] : waiting) {
        // Tick counts wrap: the age is taken modulo 2^32.
        if (now - since >= kDelayMs) {
            // For example, since 0xFFFFF000 and now 1000 give an age of 5096, which is due.
            report(node);
        } else {
            m_waiting.emplace_back(node, since);
        }
    }
}

void CPDKVFPrivateValues::Set(DWORD key, DWORD value, DWORD owner) {
    // Overwriting in place keeps one entry per key and owner, so the first match in Get is the
    // only one.
    for (Entry& e : m_entries) {
        if (e.key == key && e.owner == owner) {
            e.value = value;
            return;
        }
    }
    m_entries.push_back(Entry{key, value, owner});
}

DWORD CPDKVFPrivateValues::Get(DWORD owner, DWORD key, DWORD* value) const {
    for (const Entry& e : m_entries) {
        if (e.key == key && e.owner == owner) {
            // A null value pointer turns the call into a test for presence.
            if (value) {
                *value = e.value;
            }
            return 0;
        }
    }
    return kKvfNodeNotAvailable;
}

bool CPDKVFPrivateValues::TakeItem(DWORD owner, DWORD key, const BYTE* data, DWORD length) {
    if (!data || length < 4) {
        return false;
    }
    DWORD value = 0;
    // Copying avoids an unaligned read; bytes after the fourth are ignored.
    std::memcpy(&value, data, 4);
    Set(key, value, owner);
    return true;
}

void PDFillParticipantInfo(CPDKVFParticipantInfo* out, DWORD nodeId, DWORD value, const char* first,
                           const char* second) {
    *out = CPDKVFParticipantInfo{};
    out->nodeId = nodeId;
    out->value = value;
    KvfNodeCopyText(out->first, sizeof out->first, first);
    KvfNodeCopyText(out->second, sizeof out->second, second);
}

void CPDKVFCompletionReports::Forget(DWORD node) {
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [&](const auto& w) { return w.first == node; }),
                    m_waiting.end());
}
