// User blocks of the recording reader: records of the meeting's users, shared in
// memory between the engine and the replay plug-ins of one process.
#pragma once

#include <windows.h>

#include "rvpmods/provider_modules.h"

#include <memory>
#include <vector>


struct RVPUserBlock {
    DWORD timeStamp;
    WORD recordCount;
    WORD totalCount;
    WORD addedCount;
    WORD secondCount;
    DWORD recordsAddress;  // address-table handle of the record array
};
static_assert(sizeof(RVPUserBlock) == 16);

// A user block that owns its record array and every record's extra block, each
// registered in the address table for as long as the block lives.
class CRVPOwnedUserBlock {
public:
    CRVPOwnedUserBlock(DWORD timeStamp, WORD totalCount, WORD addedCount, WORD secondCount);
    ~CRVPOwnedUserBlock();
    CRVPOwnedUserBlock(const CRVPOwnedUserBlock&) = delete;
    CRVPOwnedUserBlock& operator=(const CRVPOwnedUserBlock&) = delete;

    // Copies a record and its extra block of `extraLength` bytes (none when 0).
    bool AddRecord(const RVPUserRecord& record, const void* extra, DWORD extraLength);

    // Copies the records and extra blocks that a block's handles name. Null when a
    // handle is unknown or names fewer bytes than the count or length needs.
    static std::unique_ptr<CRVPOwnedUserBlock> CopyOf(const RVPUserBlock& block);

    // The block as it travels in a user-data message.
    RVPUserBlock Header() const;
    const RVPUserRecord* Records() const { return m_records.data(); }
    DWORD RecordCount() const { return static_cast<DWORD>(m_records.size()); }
    // The extra block a record's handle names (null for none).
    static const BYTE* Extra(const RVPUserRecord& record);

private:
    struct ExtraBlock {
        std::unique_ptr<BYTE[]> bytes;
        DWORD handle;
    };

    DWORD m_timeStamp;
    WORD m_totalCount;
    WORD m_addedCount;
    WORD m_secondCount;
    std::vector<RVPUserRecord> m_records;
    std::vector<ExtraBlock> m_extras;
    DWORD m_recordsHandle = 0;
};
