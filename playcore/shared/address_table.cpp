/*
 * Hands out non-zero numbers for address and size pairs, and copies bytes by number through Read.
 * The table does not own the memory, so whoever registers it must keep it alive until Unregister
 * or Update.
 */
#include "address_table.h"

#include <cstring>

RVPAddressTable& RVPAddressTable::Instance() {
    static RVPAddressTable table;
    return table;
}

DWORD RVPAddressTable::Register(const void* p, DWORD size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_entries.size() >= 0xFFFFFFFEu)
        return 0;
    // Skips 0, the failure value, and handles still in use after the counter wraps.
    while (m_next == 0 || m_entries.count(m_next))
        ++m_next;
    const DWORD handle = m_next++;
    m_entries[handle] = {p, size};
    return handle;
}

void RVPAddressTable::Update(DWORD handle, const void* p, DWORD size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(handle);
    if (it != m_entries.end())
        it->second = {p, size};
}

void RVPAddressTable::Unregister(DWORD handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(handle);
}

const void* RVPAddressTable::Lookup(DWORD handle, DWORD& size) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(handle);
    if (it == m_entries.end()) {
        size = 0;
        return nullptr;
    }
    size = it->second.size;
    return it->second.p;
}

bool RVPAddressTable::Read(DWORD handle, DWORD offset, void* dst, DWORD size) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(handle);
    // Comparing with the remainder avoids overflow: for 10 bytes, offset 8 and size 4 fail because
    // 4 > 2.
    if (it == m_entries.end() || !it->second.p || offset > it->second.size || size > it->second.size - offset)
        return false;
    std::memcpy(dst, static_cast<const BYTE*>(it->second.p) + offset, size);
    return true;
}
