/*
 * Keeps user records and their extra bytes reachable through numeric address-table handles, so a
 * block can travel as a small header. AddRecord copies one record, registers its extra bytes and
 * then refreshes the entry of the record array. CopyOf reads another block through its handles and
 * feeds each record to AddRecord, giving a copy with handles of its own. The destructor withdraws
 * the handles, so a header or record taken from a block must not outlive it.
 */
#include "user_block.h"

#include <cstring>
#include <new>

#include "address_table.h"

CRVPOwnedUserBlock::CRVPOwnedUserBlock(DWORD timeStamp, WORD totalCount, WORD addedCount, WORD secondCount)
    : m_timeStamp(timeStamp), m_totalCount(totalCount), m_addedCount(addedCount), m_secondCount(secondCount) {
    m_recordsHandle = RVPAddressTable::Instance().Register(nullptr, 0);
}

CRVPOwnedUserBlock::~CRVPOwnedUserBlock() {
    // The handles go before the members are destroyed, so the table does not keep naming freed
    // memory.
    RVPAddressTable& table = RVPAddressTable::Instance();
    table.Unregister(m_recordsHandle);
    for (const ExtraBlock& extra : m_extras)
        table.Unregister(extra.handle);
}

bool CRVPOwnedUserBlock::AddRecord(const RVPUserRecord& record, const void* extra, DWORD extraLength) {
    // Header() reports the count as a WORD, so record 65,536 is refused; a zero handle means the
    // array could not be registered.
    if (m_records.size() >= 0xFFFF || m_recordsHandle == 0)
        return false;
    RVPUserRecord copy = record;
    // The incoming handle belongs to the source block and must not leak into this copy.
    copy.extraAddress = 0;
    copy.extraLength = 0;
    if (extra && extraLength) {
        std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[extraLength]);
        if (!bytes)
            return false;
        std::memcpy(bytes.get(), extra, extraLength);
        const DWORD handle = RVPAddressTable::Instance().Register(bytes.get(), extraLength);
        if (!handle)
            return false;
        copy.extraAddress = handle;
        copy.extraLength = extraLength;
        // Moving the unique_ptr leaves the bytes at the address just registered, even when
        // m_extras grows.
        m_extras.push_back({std::move(bytes), handle});
    }
    m_records.push_back(copy);
    // push_back may move the array and changes its size, so the handle is pointed at it again
    // after each record.
    RVPAddressTable::Instance().Update(m_recordsHandle, m_records.data(),
                                       static_cast<DWORD>(m_records.size() * sizeof(RVPUserRecord)));
    return true;
}

std::unique_ptr<CRVPOwnedUserBlock> CRVPOwnedUserBlock::CopyOf(const RVPUserBlock& block) {
    RVPAddressTable& table = RVPAddressTable::Instance();
    auto copy = std::unique_ptr<CRVPOwnedUserBlock>(
        new (std::nothrow) CRVPOwnedUserBlock(block.timeStamp, block.totalCount, block.addedCount, block.secondCount));
    if (!copy)
        return nullptr;
    std::vector<BYTE> extra;
    for (DWORD i = 0; i < block.recordCount; ++i) {
        RVPUserRecord record;
        if (!table.Read(block.recordsAddress, i * sizeof(RVPUserRecord), &record, sizeof record))
            return nullptr;
        if (record.extraLength) {
            // The table knows how many bytes the handle names: a longer length fails the read.
            DWORD size = 0;
            // Checking before the resize keeps an oversized length from setting the allocation
            // size.
            if (!table.Lookup(record.extraAddress, size) || size < record.extraLength)
                return nullptr;
            extra.resize(record.extraLength);
            if (!table.Read(record.extraAddress, 0, extra.data(), record.extraLength))
                return nullptr;
        }
        // With a zero length, extra may still hold the previous record's bytes; AddRecord ignores
        // them.
        if (!copy->AddRecord(record, extra.data(), record.extraLength))
            return nullptr;
    }
    return copy;
}

RVPUserBlock CRVPOwnedUserBlock::Header() const {
    return {m_timeStamp, static_cast<WORD>(m_records.size()), m_totalCount, m_addedCount, m_secondCount,
            m_recordsHandle};
}

const BYTE* CRVPOwnedUserBlock::Extra(const RVPUserRecord& record) {
    DWORD size = 0;
    const void* p = record.extraLength ? RVPAddressTable::Instance().Lookup(record.extraAddress, size) : nullptr;
    return p && size >= record.extraLength ? static_cast<const BYTE*>(p) : nullptr;
}
