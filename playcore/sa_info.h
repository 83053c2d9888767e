// CRVPSaInfo: the time-ordered list of conference, session and participant events with
// their texts, handed to the host.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "orvbase/data_stream.h"

// Where the event texts come from: the player's resource module.
class IRVPStringSource {
public:
    virtual ~IRVPStringSource() = default;
    // Copies string `id` into `text` (at most `size` bytes with the terminator); its length, 0 when absent.
    virtual int LoadString(UINT id, char* text, int size) = 0;
};

// The player's resource module, opened from the folder of the player framework module.
class CRVPResModule : public IRVPStringSource {
public:
    CRVPResModule() = default;
    ~CRVPResModule() override { Unload(); }
    CRVPResModule(const CRVPResModule&) = delete;
    CRVPResModule& operator=(const CRVPResModule&) = delete;

    // `fileName` starts with a backslash ("\\rvpres.dll"); 1 when loaded, 0 when the framework
    // module is not loaded, its path cannot be read or the file does not load.
    int Load(const char* fileName);
    void Unload();
    int LoadString(UINT id, char* text, int size) override;
    HMODULE Module() const { return m_module; }

private:
    HMODULE m_module = nullptr;
};

struct RVPSaEntryHeader {
    DWORD length;
    DWORD time;
    DWORD sessionType;
    DWORD code;
    DWORD reserved1;
    DWORD reserved2;
};

constexpr DWORD RVP_SA_SESSION_START = 0;
constexpr DWORD RVP_SA_SESSION_END = 1;
constexpr DWORD RVP_SA_CONFERENCE_START = 256;
constexpr DWORD RVP_SA_CONFERENCE_END = 257;
constexpr DWORD RVP_SA_CONFERENCE = 100;

class CRVPSaInfo {
public:
    static constexpr DWORD kHeaderSize = 20;
    static constexpr DWORD kEntryHeaderSize = 24;
    static constexpr int kTextBuffer = 1024;

    // Without a string source the list takes its texts from the player's resource module.
    explicit CRVPSaInfo(IRVPStringSource* strings);
    virtual ~CRVPSaInfo() = default;

    void SetTokenTime(DWORD tokenTime) { m_tokenTime = tokenTime; }
    // Adds the event with its text in time order; 0 when the event makes no text.
    int AddEvent(const RVPSaEntryHeader& header, const char* ownText);
    void SetRange(DWORD start, DWORD end) {
        m_rangeStart = start;
        m_rangeEnd = end;
    }
    // Conference start and end take the range's bounds; other entries outside it go.
    void Clip();
    void Finish();
    int Write(ORVDataStream& stream) const;
    void Clear();

    struct Entry {
        RVPSaEntryHeader header;
        std::string text;
    };
    const std::vector<Entry>& Entries() const { return m_entries; }
    DWORD GetTotalLength() const { return m_totalLength; }
    bool IsChanged() const { return m_changed; }

private:
    std::string MakeText(const RVPSaEntryHeader& header, const char* ownText);
    std::string LoadText(UINT id) const;
    void Insert(Entry entry);
    DWORD UserNumber(DWORD userId) const;

    std::unique_ptr<CRVPResModule> m_resModule;
    IRVPStringSource* m_strings;
    DWORD m_totalLength = kHeaderSize;
    DWORD m_tokenTime = 0;
    std::vector<Entry> m_entries;
    DWORD m_type4Counter = 0;
    std::vector<DWORD> m_userIds;
    bool m_changed = false;
    DWORD m_rangeStart = 0;
    DWORD m_rangeEnd = 0;
};
