/*
 * Turns a stream number and offset into a file position by walking the directory chain, then that
 * stream's table chain. Index pages pass through a one-page write-back cache, while data bytes go
 * straight between the caller and the host. FindTable leaves the wanted table in that cache, so
 * Write and Read can use Entry right after it. Write adds missing pages and flushes the cache when
 * it succeeds; Read adds none. Page 0 is the first directory page, so a zero entry can mean
 * absent.
 */
#include "recorder_swap.h"

#include <algorithm>
#include <cstring>

int16_t CPDRecorderSwapFile::Entry(int i) const {
    int16_t v;
    std::memcpy(&v, m_cache + 2 * i, 2);
    return v;
}

void CPDRecorderSwapFile::SetEntry(int i, int16_t v) {
    std::memcpy(m_cache + 2 * i, &v, 2);
    m_dirty = true;
}

int CPDRecorderSwapFile::Flush() {
    if (!m_dirty) {
        return 0;
    }
    if (int error = PutPage(m_cached, 0, m_cache, kPageSize)) {
        return error;
    }
    // Cleared only after the write succeeds, so a failed page stays dirty and is tried again by
    // the next Flush.
    m_dirty = false;
    return 0;
}

int CPDRecorderSwapFile::Load(int page, bool fresh) {
    if (page == m_cached) {
        return 0;
    }
    if (int error = Flush()) {
        return error;
    }
    // Forgets the old page before the buffer is overwritten, so a failed read can't leave partial
    // bytes cached under a valid number.
    m_cached = -1;
    if (fresh || int64_t(page) * kPageSize >= m_length) {
        // A page not yet in the file (the first directory page before any write) is empty.
        std::memset(m_cache, 0, sizeof m_cache);
        // A fresh page counts as changed even with no entries set, so its zeros reach the file.
        m_dirty = fresh;
    } else if (m_read(m_cache, kPageSize, int64_t(page) * kPageSize, m_user)) {
        return 4;
    }
    m_cached = page;
    return 0;
}

int CPDRecorderSwapFile::Allocate(int* page) {
    // Page numbers are stored as int16_t, and 32767 is the largest that stays positive.
    if (m_nextPage > kMaxPages) {
        return 15;
    }
    *page = m_nextPage++;
    return 0;
}

int CPDRecorderSwapFile::PutPage(int page, int within, const BYTE* bytes, int length) {
    const int64_t at = int64_t(page) * kPageSize + within;
    // The file stays contiguous: a gap before the write is filled first, a page at a time.
    static const BYTE kFiller[kPageSize] = {};
    // On the first write to stream 0 at offset 0, the table is page 1 and still only cached, so
    // the data for page 2 first puts filler at 1024. The closing Flush then overwrites that filler
    // with the table.
    while (m_length < at) {
        int n = static_cast<int>(std::min<int64_t>(kPageSize, at - m_length));
        if (m_write(const_cast<BYTE*>(kFiller), n, m_length, m_user)) {
            return 3;
        }
        m_length += n;
    }
    if (m_write(const_cast<BYTE*>(bytes), length, at, m_user)) {
        return 3;
    }
    m_length = std::max(m_length, at + length);
    return 0;
}

int CPDRecorderSwapFile::FindTable(int stream, int64_t pageIndex, bool allocate, int* table) {
    // The directory page of the stream, then its entry.
    int dir = 0;
    // Each hop skips 511 streams: stream 600 takes one hop and uses entry 89.
    for (int k = stream / kEntries; k > 0; --k) {
        if (int error = Load(dir, false)) {
            return error;
        }
        int next = Entry(kEntries);
        if (!next) {
            if (!allocate) return -1;
            if (int error = Allocate(&next)) return error;
            SetEntry(kEntries, static_cast<int16_t>(next));
            // Loading the new page evicts the current one, and that flush saves the link just set.
            if (int error = Load(next, true)) return error;
        }
        dir = next;
    }
    if (int error = Load(dir, false)) {
        return error;
    }
    int current = Entry(stream % kEntries);
    bool fresh = false;
    if (!current) {
        if (!allocate) return -1;
        if (int error = Allocate(&current)) return error;
        SetEntry(stream % kEntries, static_cast<int16_t>(current));
        // Carried to the Load that first opens this page, which then zeroes the cache instead of
        // reading the file.
        fresh = true;
    }
    // Page index 1200 takes two hops, and the caller then uses entry 178 of the table reached.
    for (int64_t k = pageIndex / kEntries; k > 0; --k) {
        if (int error = Load(current, fresh)) {
            return error;
        }
        int next = Entry(kEntries);
        fresh = false;
        if (!next) {
            if (!allocate) return -1;
            if (int error = Allocate(&next)) return error;
            SetEntry(kEntries, static_cast<int16_t>(next));
            fresh = true;
        }
        current = next;
    }
    if (int error = Load(current, fresh)) {
        return error;
    }
    *table = current;
    return 0;
}

int CPDRecorderSwapFile::Write(int stream, const BYTE* bytes, int length, int64_t offset) {
    if (stream < 0 || length < 0 || offset < 0 || (length && !bytes)) {
        return 3;
    }
    int done = 0;
    while (done < length) {
        const int64_t at = offset + done;
        const int64_t pageIndex = at / kPageSize;
        const int within = static_cast<int>(at % kPageSize);
        // Keeps each piece within one page: 100 bytes at offset 1000 become 24 and then 76.
        const int n = std::min(length - done, kPageSize - within);
        int table = 0;
        if (int error = FindTable(stream, pageIndex, true, &table)) {
            return error;
        }
        int page = Entry(static_cast<int>(pageIndex % kEntries));
        if (!page) {
            if (int error = Allocate(&page)) return error;
            // The table is still cached here because Allocate only advances a counter.
            SetEntry(static_cast<int>(pageIndex % kEntries), static_cast<int16_t>(page));
        }
        if (int error = PutPage(page, within, bytes + done, n)) {
            return error;
        }
        done += n;
    }
    return Flush();
}

int CPDRecorderSwapFile::Read(int stream, BYTE* bytes, int length, int64_t offset) {
    if (stream < 0 || length < 0 || offset < 0 || (length && !bytes)) {
        return -1;
    }
    int done = 0;
    while (done < length) {
        const int64_t at = offset + done;
        const int64_t pageIndex = at / kPageSize;
        const int within = static_cast<int>(at % kPageSize);
        const int n = std::min(length - done, kPageSize - within);
        int table = 0;
        if (int error = FindTable(stream, pageIndex, false, &table)) {
            return error;
        }
        int page = Entry(static_cast<int>(pageIndex % kEntries));
        // The last page may be partly written, so the end of the piece is checked against the file
        // length as well.
        if (page <= 0 || int64_t(page) * kPageSize + within + n > m_length) {
            return -1;
        }
        if (m_read(bytes + done, n, int64_t(page) * kPageSize + within, m_user)) {
            return 4;
        }
        done += n;
    }
    return 0;
}
