// What a rich-media object's node decides and keeps apart from its component: the kind of
// placeholder it shows, the content it asks for when first activated, the completion reports
// of downloaded files, its table of private values and the participant record it fills.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

inline constexpr int kPDKVFShowComponent = 0;
inline constexpr int kPDKVFUnsupported = 1;
inline constexpr int kPDKVFTooLarge = 2;

// 1 without a registration for the type or with a negative limit; 2 when the file (bytes,
// not -1 or 0) is larger than the limit in megabytes; else 0.
int PDDecidePlaceholderKind(int limitMegabytes, bool registered, int64_t fileSize);

// The data calls of the first activation.
class IPDKVFNodeRequests {
public:
    virtual bool SetPublicData(DWORD option, DWORD room) = 0;
    virtual bool SetPrivateData(DWORD option, DWORD room) = 0;

protected:
    ~IPDKVFNodeRequests() = default;
};
// Rooms 3 (public), 1 (private), 5 (public), then room 2 once during recording playback and
// once more in mode 1; every request with option 18.
void PDRequestCurrentContent(IPDKVFNodeRequests& node, bool playback, bool modeOne);

// Nodes whose file completed report it when the completion is at least 5 s old.
class CPDKVFCompletionReports {
public:
    static constexpr DWORD kDelayMs = 5000;
    void Register(DWORD node, DWORD tick);
    // Reports each due node through report and forgets it; the others wait.
    void Tick(DWORD now, const std::function<void(DWORD node)>& report);
    void Forget(DWORD node);
    bool Empty() const { return m_waiting.empty(); }

private:
    std::vector<std::pair<DWORD, DWORD>> m_waiting;
};

// Room-1 private values: (key, value, owner) entries.
class CPDKVFPrivateValues {
public:
    void Set(DWORD key, DWORD value, DWORD owner);
    // 0x80000008 when the owner has no value for the key.
    DWORD Get(DWORD owner, DWORD key, DWORD* value) const;
    // A received item: the 32-bit value of the key from the owner; items under 4 bytes are
    // ignored (false).
    bool TakeItem(DWORD owner, DWORD key, const BYTE* data, DWORD length);
    size_t Count() const { return m_entries.size(); }

private:
    struct Entry {
        DWORD key;
        DWORD value;
        DWORD owner;
    };
    std::vector<Entry> m_entries;
};

// The participant record a component asks for: the host's two texts cut to their fields.
struct CPDKVFParticipantInfo {
    DWORD nodeId;
    DWORD value;
    char first[64];
    char second[256];
};
void PDFillParticipantInfo(CPDKVFParticipantInfo* out, DWORD nodeId, DWORD value, const char* first,
                           const char* second);
