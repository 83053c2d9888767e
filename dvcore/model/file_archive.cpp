// The archive over a Win32 file.
#include "archive.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {
// Provides a file archive over a Win32 handle and a buffered variant that holds the tail of the
// file in memory. The plain archive reads and writes at the handle's own pointer and reports
// successful transfers to an optional observer. The buffered one keeps its own position and
// length; bytes before m_base are on disk, and m_image holds those from m_base on. Write fills the
// image, Flush moves its front to disk, and Finish writes whatever remains, so it has to follow
// the last write.
std::atomic<PDFileObserver> g_fileObserver{nullptr};
}  // namespace

void PDSetFileObserver(PDFileObserver observer) {
    g_fileObserver = observer;
}

void PDNoteFileIo(const std::string& path, PDFileOp op, int bytes) {
    // One load serves both the test and the call, so clearing the observer in between cannot lead
    // to a call through null.
    if (PDFileObserver observer = g_fileObserver.load()) {
        observer(path.c_str(), op, bytes);
    }
}

CPDFileArchive::CPDFileArchive() {
    m_kind = kPDArchiveFile;
}

CPDFileArchive::~CPDFileArchive() {
    Close();
}

bool CPDFileArchive::Open(const char* path, int disposition, int mode) {
    if (IsOpen()) {
        return false;
    }
    DWORD access = mode == kPDAccessRead    ? GENERIC_READ
                   : mode == kPDAccessWrite ? GENERIC_WRITE
                                            : GENERIC_READ | GENERIC_WRITE;
    DWORD creation = static_cast<DWORD>(disposition);
    switch (disposition) {
    case kPDOpenCreateNew:
        creation = CREATE_NEW;
        break;
    case kPDOpenCreateAlways:
        creation = CREATE_ALWAYS;
        break;
    case kPDOpenExisting:
        creation = OPEN_EXISTING;
        break;
    case kPDOpenAlways:
        creation = OPEN_ALWAYS;
        break;
    case kPDOpenTruncate:
        creation = TRUNCATE_EXISTING;
        break;
    case kPDOpenExistingReadOnly:
        creation = OPEN_EXISTING;
        access = GENERIC_READ;
        break;
    default:
        break;
    }
    // Other openers may read alongside when this handle reads; a write-only handle shares nothing,
    // so the file cannot be opened again until it is closed.
    DWORD share = (access & GENERIC_READ) ? FILE_SHARE_READ : 0;
    m_file = CreateFileA(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    m_path = IsOpen() ? path : "";
    return IsOpen();
}

void CPDFileArchive::Close() {
    if (IsOpen()) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
}

int CPDFileArchive::Write(const void* data, int size) {
    DWORD written = 0;
    if (!IsOpen() || !data || size <= 0 || !WriteFile(m_file, data, static_cast<DWORD>(size), &written, nullptr)) {
        return 0;
    }
    PDNoteFileIo(m_path, PDFileOp::Write, static_cast<int>(written));
    return static_cast<int>(written);
}

int CPDFileArchive::Read(void* data, int size) {
    DWORD read = 0;
    if (!IsOpen() || !data || size <= 0 || !ReadFile(m_file, data, static_cast<DWORD>(size), &read, nullptr)) {
        return 0;
    }
    PDNoteFileIo(m_path, PDFileOp::Read, static_cast<int>(read));
    return static_cast<int>(read);
}

// Returns the new position, or -1 when SetFilePointer fails, since its error value is 0xFFFFFFFF.
// An unknown origin returns 0 and moves nothing.
int CPDFileArchive::Seek(int origin, int offset) {
    DWORD method;
    switch (origin) {
    case kPDSeekBegin:
        method = FILE_BEGIN;
        break;
    case kPDSeekCurrent:
        method = FILE_CURRENT;
        break;
    case kPDSeekEnd:
        method = FILE_END;
        break;
    default:
        return 0;
    }
    return static_cast<int>(SetFilePointer(m_file, offset, nullptr, method));
}

int CPDFileArchive::GetPosition() {
    return static_cast<int>(SetFilePointer(m_file, 0, nullptr, FILE_CURRENT));
}

// Measured by moving the file pointer to the end and back, so nothing else may use the handle's
// pointer meanwhile.
int CPDFileArchive::GetLength() {
    int position = GetPosition();
    int end = Seek(kPDSeekEnd, 0);
    Seek(kPDSeekBegin, position);
    return end;
}

void CPDFileArchive::SetEndOfFile() {
    if (IsOpen()) {
        ::SetEndOfFile(m_file);
    }
}

// Splits the data at m_base. With m_base 100, position 96 and 10 bytes, 4 are overwritten on disk
// and 6 go to the front of the image. Once m_failed is set, further non-empty writes return 0.
int CPDBufferedFileArchive::Write(const void* data, int size) {
    if (size <= 0 || !data) {
        return 0;
    }
    // A raised stop flag counts as a failure too, and the last test keeps m_position + size within
    // int.
    if (m_failed || !IsOpen() || (m_stop && m_stop->load()) || size > INT_MAX - m_position) {
        m_failed = true;
        return 0;
    }
    const auto* bytes = static_cast<const BYTE*>(data);
    int done = 0;
    if (m_position < m_base) {
        // A slot that went to disk already: written in place.
        int n = size < m_base - m_position ? size : m_base - m_position;
        if (CPDFileArchive::Seek(kPDSeekBegin, m_position) != m_position || CPDFileArchive::Write(bytes, n) != n) {
            m_failed = true;
            return 0;
        }
        done = n;
    }
    if (done < size) {
        size_t from = static_cast<size_t>(m_position + done - m_base);
        size_t end = from + static_cast<size_t>(size - done);
        if (m_image.size() < end) {
            m_image.resize(end);  // a gap left by a seek past the end reads as zeros, as on disk
        }
        std::memcpy(m_image.data() + from, bytes + done, static_cast<size_t>(size - done));
    }
    m_position += size;
    m_length = m_position > m_length ? m_position : m_length;
    // Over the window, the front goes to disk, but at least the last m_keep bytes stay, so late
    // patches near the end are made in memory.
    if (m_image.size() > static_cast<size_t>(m_window) && !Flush(static_cast<int>(m_image.size()) - m_keep)) {
        return 0;
    }
    return size;
}

int CPDBufferedFileArchive::Read(void* data, int size) {
    if (!data || size <= 0 || !IsOpen() || m_position >= m_length) {
        return 0;
    }
    auto* bytes = static_cast<BYTE*>(data);
    int want = size < m_length - m_position ? size : m_length - m_position;
    int done = 0;
    if (m_position < m_base) {
        int n = want < m_base - m_position ? want : m_base - m_position;
        if (CPDFileArchive::Seek(kPDSeekBegin, m_position) != m_position) {
            return 0;
        }
        done = CPDFileArchive::Read(bytes, n);
        // A short disk read ends the call here; continuing would leave a hole in the caller's
        // buffer.
        if (done != n) {
            m_position += done;
            return done;
        }
    }
    if (done < want) {
        size_t from = static_cast<size_t>(m_position + done - m_base);
        size_t have = m_image.size() > from ? m_image.size() - from : 0;
        size_t n = static_cast<size_t>(want - done);
        std::memcpy(bytes + done, m_image.data() + from, n < have ? n : have);
        if (n > have) {
            std::memset(bytes + done + have, 0, n - have);
        }
    }
    m_position += want;
    return want;
}

// Computed in 64 bits, because position plus offset can exceed int; the caller checks the range.
bool PDSeekTarget(int origin, int offset, int position, int length, int64_t& target) {
    target = offset;
    if (origin == kPDSeekCurrent) {
        target += position;
    } else if (origin == kPDSeekEnd) {
        target += length;
    } else if (origin != kPDSeekBegin) {
        return false;
    }
    return true;
}

int CPDBufferedFileArchive::Seek(int origin, int offset) {
    int64_t target = 0;
    if (!PDSeekTarget(origin, offset, m_position, m_length, target)) {
        return 0;
    }
    if (target < 0 || target > INT_MAX) {
        return -1;  // as a refused move of the file pointer reports; the position stays
    }
    m_position = static_cast<int>(target);
    return m_position;
}

bool CPDBufferedFileArchive::Finish() {
    return Flush(static_cast<int>(m_image.size())) && !m_failed;
}

// Writes the buffer's first count bytes, in whole pieces unless count is all it holds.
bool CPDBufferedFileArchive::Flush(int count) {
    if (m_failed) {
        return false;
    }
    if (count < static_cast<int>(m_image.size())) {
        // Rounding down keeps a partial piece in memory: with pieces of 100, a count of 250 would
        // become 200. Finish passes the full size, so the last partial piece goes out as well.
        count -= count % kPDFlushPiece;
    }
    if (count <= 0) {
        return true;
    }
    // Seeks each time, since reads and in-place writes below m_base move the file pointer.
    if (CPDFileArchive::Seek(kPDSeekBegin, m_base) != m_base || CPDFileArchive::Write(m_image.data(), count) != count) {
        m_failed = true;
        return false;
    }
    // Both steps belong together: m_base plus the image's size must still give the same end
    // offset.
    m_image.erase(m_image.begin(), m_image.begin() + count);
    m_base += count;
    return true;
}
