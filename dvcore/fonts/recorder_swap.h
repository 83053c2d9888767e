// Many independent byte streams in one flat temporary file of 1024-byte pages, reached only
// through the host's write-at and read-at callbacks: directory pages name each stream's first
// page table, page tables name its data pages, and both chain on through their last entry.
#pragma once

#include <windows.h>

#include <cstdint>

class CPDRecorderSwapFile {
public:
    // 0 on success; a read succeeds only when every byte asked for was read.
    using IoFn = int (*)(BYTE* bytes, int length, int64_t offset, void* user);

    static constexpr int kPageSize = 1024;
    static constexpr int kEntries = 511;
    static constexpr int kMaxPages = 32767;

    CPDRecorderSwapFile(IoFn write, IoFn read, void* user) : m_write(write), m_read(read), m_user(user) {}

    // 0, 3 (a host write failed) or 15 (pages ran out).
    int Write(int stream, const BYTE* bytes, int length, int64_t offset);
    // 0, -1 (a page never written) or 4 (a host read failed).
    int Read(int stream, BYTE* bytes, int length, int64_t offset);
    // The next page number to be handed out.
    int NextPage() const { return m_nextPage; }

private:
    int Load(int page, bool fresh);
    int Flush();
    int Allocate(int* page);
    int PutPage(int page, int within, const BYTE* bytes, int length);
    int16_t Entry(int i) const;
    void SetEntry(int i, int16_t v);
    // The page table that holds data page index, or 0 (-1 when missing and not allocating).
    int FindTable(int stream, int64_t pageIndex, bool allocate, int* table);

    IoFn m_write;
    IoFn m_read;
    void* m_user;
    BYTE m_cache[kPageSize] = {};
    int m_cached = -1;
    bool m_dirty = false;
    int m_nextPage = 1;
    int64_t m_length = 0;
};
