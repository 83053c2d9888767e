// RVPAddressTable: 32-bit stand-ins for in-process addresses carried in player messages,
// so the user-data message keeps its layout on 64-bit builds and no address taken from
// bytes is ever dereferenced.
#pragma once

#include <windows.h>

#include <mutex>
#include <unordered_map>

class RVPAddressTable {
public:
    static RVPAddressTable& Instance();

    // A non-zero handle naming `size` bytes at `p`; 0 when the table is full.
    DWORD Register(const void* p, DWORD size);
    void Update(DWORD handle, const void* p, DWORD size);
    void Unregister(DWORD handle);
    // The bytes a handle names, or null for an unknown handle.
    const void* Lookup(DWORD handle, DWORD& size) const;
    // Copies `size` bytes at `offset` of what a handle names, under the table's lock;
    // false when the handle is unknown or names fewer bytes.
    bool Read(DWORD handle, DWORD offset, void* dst, DWORD size) const;

private:
    struct Entry {
        const void* p;
        DWORD size;
    };
    mutable std::mutex m_mutex;
    std::unordered_map<DWORD, Entry> m_entries;
    DWORD m_next = 1;
};
