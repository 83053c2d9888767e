// The document's page-data store.
#include "page_data_store.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "archive.h"
#include "log.h"
#include "memory.h"

namespace {
// Keeps byte records, each behind a 4-byte length, in one memory window laid over a growing range
// of offsets, and moves full windows to a temporary file. AddRecord appends at the end and returns
// the record's offset; GetRecord looks in the window first and otherwise has LoadWindow flush it
// and refill it from the file. The window's start, used bytes and flags say which stretch is in
// memory and whether the file has it, while m_storeEnd marks the end of what was flushed. A dirty
// window starts at m_storeEnd, which moves only when Flush succeeds.
constexpr int kLengthWordSize = 4;
constexpr char kSpillPrefixFormat[] = "f%02ld";
// Large enough for any 32-bit id: the letter, up to 11 characters such as -2147483648, and the
// terminator make 13. An id of 7 gives f07.
constexpr int kSpillPrefixSize = 16;
}  // namespace

CPDPageStore::CPDPageStore(IPDRecordDocument* owner) : m_owner(owner) {
    MakeSpillFileName();
}

CPDPageStore::~CPDPageStore() {
    // Reset comes before the deletion because its Flush may still open and write the spill file.
    Reset();
    if (m_path) {
        DeleteFileA(m_path);
        PDFree(m_path);
    }
}

// The name is taken by creating the file, so that two documents (even two whose ids share
// the prefix's first three characters, made in the same tick) never share a spill file.
void CPDPageStore::MakeSpillFileName() {
    if (m_path) {
        DeleteFileA(m_path);
        PDFree(m_path);
        m_path = nullptr;
    }
    char prefix[kSpillPrefixSize];
    long id = m_owner ? static_cast<long>(m_owner->GetDocumentId()) : 0;
    std::snprintf(prefix, sizeof(prefix), kSpillPrefixFormat, id);
    char folder[MAX_PATH] = {};
    DWORD folderLength = GetTempPathA(MAX_PATH, folder);
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small. Without
    // a path the store works in memory until the window is full, and AddRecord then refuses
    // further records.
    if (folderLength == 0 || folderLength >= MAX_PATH) {
        return;
    }
    char name[MAX_PATH] = {};
    if (GetTempFileNameA(folder, prefix, 0, name) == 0) {
        return;
    }
    m_path = pd_strdup(name);
    // GetTempFileNameA has already created the file, so it is removed when its name cannot be
    // kept.
    if (!m_path) {
        DeleteFileA(name);
    }
}

bool CPDPageStore::SpillFileExists() const {
    if (!m_path) {
        return false;
    }
    CPDFileArchive file;
    return file.Open(m_path, kPDOpenExisting, kPDAccessRead);
}

bool CPDPageStore::EnsureBuffer() {
    return m_window.Data() || m_window.Reserve(kPDPageStoreFirstReserve);
}

// Doubles up to the window size, but a larger need is met exactly. From 4096 bytes, a need of 5000
// reserves 8192 and a need of 20000 reserves 20000. AddRecord calls this with records already in
// the window, so it relies on Reserve keeping them.
bool CPDPageStore::EnsureRoom(unsigned needed) {
    unsigned capacity = m_window.Capacity();
    if (needed <= capacity) {
        return true;
    }
    constexpr unsigned kWindow = kPDPageStoreWindowSize;
    unsigned grown = capacity < kWindow / 2 ? capacity * 2 : kWindow;
    return m_window.Reserve(grown > needed ? grown : needed) != 0;
}

// Marks the window as holding nothing and keeps its memory. The clean flag makes Flush skip it, so
// unsaved records must be flushed before this is called.
void CPDPageStore::EmptyWindow(int start) {
    m_windowStart = start;
    m_windowUsed = 0;
    m_windowFlags = kPDWindowEmpty | kPDWindowClean;
}

int CPDPageStore::AddRecord(CPDArchive& ar, int n) {
    if (n < 0) {
        return -1;
    }
    if (!m_window.Data()) {
        if (!EnsureBuffer()) {
            PDDebugInfo("CPDPageStore::AddRecord: no window, %d preserved bytes dropped", n);
            return -1;
        }
        EmptyWindow(m_storeEnd);
    } else {
        bool empty = m_windowStart == -1 || (m_windowFlags & kPDWindowEmpty);
        bool full = m_windowUsed >= kPDPageStoreWindowSize;
        // A clean window may be an older stretch loaded by GetRecord. Appending there would give
        // out offsets that belong to records already in the file, so a new window is begun at
        // m_storeEnd instead.
        bool clean = (m_windowFlags & kPDWindowPlaced) && (m_windowFlags & kPDWindowClean);
        // Fullness is tested before the append, so the last record may carry the window past its
        // nominal size. A failed flush keeps the window and drops the new record.
        if (full && !Flush()) {
            PDDebugInfo("CPDPageStore::AddRecord: spill failed, %d preserved bytes dropped", n);
            return -1;
        }
        if (empty || full || clean) {
            EmptyWindow(m_storeEnd);
        }
    }
    // Offsets are 32-bit; a store that would pass them keeps nothing more.
    int64_t needed = static_cast<int64_t>(m_windowUsed) + n + kLengthWordSize;
    if (needed > INT32_MAX || static_cast<int64_t>(m_windowStart) + needed > INT32_MAX) {
        PDDebugInfo("CPDPageStore::AddRecord: store full, %d preserved bytes dropped", n);
        return -1;
    }
    if (!EnsureRoom(static_cast<unsigned>(needed))) {
        PDDebugInfo("CPDPageStore::AddRecord: no room, %d preserved bytes dropped", n);
        return -1;
    }
    BYTE* at = m_window.Data() + m_windowUsed;
    // The bytes go in behind room left for the length, which is written once the real count is
    // known. If 60 of 100 bytes arrive, the prefix says 60 and the window advances by 64.
    int got = n > 0 ? ar.Read(at + kLengthWordSize, n) : 0;
    // The record holds what the archive had, never stale window bytes.
    DWORD length = static_cast<DWORD>(got > 0 ? got : 0);
    std::memcpy(at, &length, kLengthWordSize);
    int offset = m_windowStart + m_windowUsed;
    m_windowFlags = kPDWindowPlaced | kPDWindowDirty;
    m_windowUsed += kLengthWordSize + static_cast<int>(length);
    return offset;
}

const BYTE* CPDPageStore::RecordInWindow(int offset, DWORD* size) const {
    if (!m_window.Data() || m_windowStart == -1 || (m_windowFlags & kPDWindowEmpty)) {
        return nullptr;
    }
    int64_t start = m_windowStart;
    int64_t end = start + m_windowUsed;
    // Both the prefix and the whole body must lie in the window. With a start of 1000 and 64 bytes
    // used, a record at 1000 may be at most 60 bytes long.
    if (offset < start || offset + static_cast<int64_t>(kLengthWordSize) > end) {
        return nullptr;
    }
    const BYTE* at = m_window.Data() + (offset - start);
    DWORD length = 0;
    std::memcpy(&length, at, kLengthWordSize);
    if (offset + static_cast<int64_t>(kLengthWordSize) + length > end) {
        return nullptr;
    }
    *size = length;
    return at + kLengthWordSize;
}

// The result points into the window itself, so it holds only until a later AddRecord, GetRecord or
// Reset moves or refills the buffer. On failure the size is 0 and the result null.
const BYTE* CPDPageStore::GetRecord(int offset, DWORD* size) {
    *size = 0;
    if (offset < 0) {
        return nullptr;
    }
    if (const BYTE* bytes = RecordInWindow(offset, size)) {
        return bytes;
    }
    if (!m_window.Data() || m_windowStart == -1 || (m_windowFlags & kPDWindowEmpty)) {
        if (!EnsureBuffer()) {
            return nullptr;
        }
        if (m_windowUsed == 0) {
            EmptyWindow(-1);
        }
    }
    if (!LoadWindow(offset, kPDPageStoreWindowSize)) {
        return nullptr;
    }
    return RecordInWindow(offset, size);
}

// True also when there is nothing to write. After a failure the window stays dirty and m_storeEnd
// unchanged, so a later call can try again.
bool CPDPageStore::Flush() {
    if (m_windowUsed == 0 || (m_windowFlags & (kPDWindowClean | kPDWindowEmpty)) || m_windowStart == -1) {
        return true;
    }
    if (!m_path) {
        return false;
    }
    CPDFileArchive file;
    if (!file.Open(m_path, kPDOpenAlways, 0)) {
        return false;
    }
    int count = m_windowUsed;
    if (static_cast<unsigned>(count) > m_window.Capacity()) {
        count = static_cast<int>(m_window.Capacity());
    }
    if (file.Seek(kPDSeekBegin, m_windowStart) != m_windowStart) {
        return false;
    }
    int written = file.Write(m_window.Data(), count);
    if (written != count) {
        return false;
    }
    if (m_windowStart + written > m_storeEnd) {
        m_storeEnd = m_windowStart + written;
    }
    m_windowFlags = kPDWindowPlaced | kPDWindowClean;
    return true;
}

bool CPDPageStore::LoadWindow(int offset, int n) {
    // Unsaved records are flushed first, since the read below overwrites the window; if that
    // fails, the window is left as it was.
    if (m_storeEnd == 0 || offset < 0 || offset >= m_storeEnd || !Flush() || !m_path) {
        return false;
    }
    CPDFileArchive file;
    if (!file.Open(m_path, kPDOpenAlways, 0)) {
        return false;
    }
    if (file.Seek(kPDSeekBegin, offset) != offset) {
        return false;
    }
    // A record larger than one window is loaded whole, so that its bytes are never lost.
    int available = m_storeEnd - offset;
    int count = n < available ? n : available;
    DWORD length = 0;
    // Looks at the length ahead of the load. A record of 6000000 bytes raises the count from
    // 5140000 to 6000004, provided the store holds that many bytes from the offset on.
    if (available >= kLengthWordSize && file.Read(&length, kLengthWordSize) == kLengthWordSize) {
        int64_t whole = static_cast<int64_t>(length) + kLengthWordSize;
        if (whole > count && whole <= available) {
            count = static_cast<int>(whole);
        }
    }
    if (count < 0 || !EnsureBuffer() || !EnsureRoom(static_cast<unsigned>(count))) {
        return false;
    }
    // Reading the length moved the file position by 4, so the load goes back to the record's
    // start.
    file.Seek(kPDSeekBegin, offset);
    int got = file.Read(m_window.Data(), count);
    m_windowStart = offset;
    m_windowUsed = got > 0 ? got : 0;
    m_windowFlags = kPDWindowPlaced | kPDWindowClean;
    return true;
}

bool CPDPageStore::Reset() {
    if (!m_window.Data()) {
        return true;
    }
    // New records that cannot reach the spill file stay in memory rather than vanish.
    if (!Flush()) {
        PDDebugInfo("CPDPageStore::Reset: spill failed, window kept");
        return false;
    }
    // The buffer goes but m_storeEnd stays, so offsets handed out earlier can still be loaded from
    // the spill file.
    EmptyWindow(-1);
    m_window.Free();
    return true;
}
