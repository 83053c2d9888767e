#include "event_records.h"

#include <algorithm>
#include <vector>

namespace {

// Keys lie in a band that no document id, view kind, page number or code uses as a parameter.
constexpr int kRecordKeyBase = 0x7E5D0000;
constexpr int kRecordKeySpan = 0x10000;

struct LiveRecord {
    int key;
    CDvRecordKind kind;
    void* record;
};

thread_local std::vector<LiveRecord> t_records;
thread_local int t_next = 0;

bool KeyInUse(int key) {
    return std::any_of(t_records.begin(), t_records.end(), [key](const LiveRecord& live) { return live.key == key; });
}

}  // namespace

CDvEventRecord::CDvEventRecord(CDvRecordKind kind, void* record) {
    if (!record) {
        return;
    }
    // Nested calls hold a few keys at most; the next free one in the band is taken.
    do {
        t_next = (t_next + 1) % kRecordKeySpan;
        m_key = kRecordKeyBase + t_next;
    } while (KeyInUse(m_key));
    t_records.push_back({m_key, kind, record});
}

CDvEventRecord::~CDvEventRecord() {
    if (m_key != 0) {
        std::erase_if(t_records, [this](const LiveRecord& live) { return live.key == m_key; });
    }
}

void* CDvResolveEventRecord(int param, CDvRecordKind kind) {
    for (const LiveRecord& live : t_records) {
        if (live.key == param && live.kind == kind) {
            return live.record;
        }
    }
    return nullptr;
}
