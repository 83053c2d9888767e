// Walks of stored chains.
#include "stored_chain.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "archive.h"
#include "object_table.h"
#include "page_header.h"
#include "record_header.h"

namespace {
// Reads page headers and object tables out of stored chains and measures how many bytes each item
// spans, so that a walk can step from one to the next. CPDChainReader acts as the document for the
// header classes and fixes the record form by version, while CPDFileReader supplies the bytes
// through one buffered window of the file. Sizes are summed in 64 bits and checked against the
// archive length before an item is accepted. The remaining functions copy bytes, measure a file
// and convert page titles.
constexpr int kCopyPiece = 64 * 1024;
constexpr int kReadBuffer = 64 * 1024;
constexpr int kTitleBytes = 256;
constexpr UINT kHebrewCodePage = 1255;
constexpr UINT kArabicCodePage = 1256;
constexpr char16_t kHebrewFirst = 0x0590;
constexpr char16_t kHebrewLast = 0x05FF;
constexpr char16_t kArabicFirst = 0x0600;
constexpr char16_t kArabicLast = 0x06FF;
}  // namespace

BYTE CPDChainReader::Mode() const {
    return m_version < kPDLatestFormatVersion ? kPDModeEarly : kPDModeLatest;
}

// The extent is counted from the start of the header and is the largest of the bytes read, the
// recorded header size and the end of the body. With 40 bytes read, a header size of 48 and a body
// of 200 bytes at offset 48 it is 248, so a header at position 100 needs an archive of at least
// 348 bytes. The extent is set on success only, and the archive is left behind the header fields,
// not behind the body.
bool CPDChainReader::ReadPageHeader(CPDArchive& ar, CPDPageHeader& header, int* extent) {
    int start = ar.GetPosition();
    int length = ar.GetLength();
    if (!header.Read(ar, this, Mode())) {
        return false;
    }
    int64_t end = static_cast<int64_t>(ar.GetPosition()) - start;
    if (end < header.m_headerSize) {
        end = header.m_headerSize;
    }
    // An offset of -1 means that there is no body; other negative offsets make the header invalid.
    if (header.m_bodyOffset != -1) {
        if (header.m_bodyOffset < 0) {
            return false;
        }
        int64_t bodyEnd = static_cast<int64_t>(header.m_bodyOffset) + header.m_bodySize;
        if (bodyEnd > end) {
            end = bodyEnd;
        }
    }
    if (start + end > length) {
        return false;
    }
    *extent = static_cast<int>(end);
    return true;
}

bool CPDChainReader::ReadTableHeader(CPDArchive& ar, CPDObjectTable& table, int* extent) {
    int start = ar.GetPosition();
    // No document is passed, so the explicit mode has to settle the record form.
    if (!table.ReadHeaderSkip(ar, nullptr, Mode())) {
        return false;
    }
    int64_t end = static_cast<int64_t>(ar.GetPosition()) - start + table.GetRecordedDataSize();
    if (start + end > ar.GetLength()) {
        return false;
    }
    *extent = static_cast<int>(end);
    return true;
}

// A count of zero succeeds and a negative one fails. After a failure both archives may already
// have moved past the pieces copied so far.
bool PDCopyBytes(CPDArchive& from, CPDArchive& to, int count) {
    if (count <= 0) {
        return count == 0;
    }
    std::vector<BYTE> piece(static_cast<size_t>(count < kCopyPiece ? count : kCopyPiece));
    while (count > 0) {
        int n = count < kCopyPiece ? count : kCopyPiece;
        if (from.Read(piece.data(), n) != n || to.Write(piece.data(), n) != n) {
            return false;
        }
        count -= n;
    }
    return true;
}

int PDFileLength(const char* path) {
    if (!path || !*path) {
        return 0;
    }
    // Sharing for writing lets the length be taken while another handle has the file open for
    // writing.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size == INVALID_FILE_SIZE || size > 0x7FFFFFFF ? 0 : static_cast<int>(size);
}

// Other characters are passed over, so Latin text followed by a Hebrew letter still gives 1255.
UINT PDTitleCodePage(const std::u16string& title) {
    for (char16_t c : title) {
        if (c >= kHebrewFirst && c <= kHebrewLast) {
            return kHebrewCodePage;
        }
        if (c >= kArabicFirst && c <= kArabicLast) {
            return kArabicCodePage;
        }
    }
    return CP_ACP;
}

std::string PDConvertTitle(const std::u16string& title, UINT codePage) {
    char text[kTitleBytes] = {};
    // The length passed includes the terminator, so made counts it as well. A title that does not
    // fit makes the call return 0, and the last byte of the buffer then ends whatever text was
    // written.
    int made = WideCharToMultiByte(codePage, 0, title.c_str(),
                                   static_cast<int>(title.size()) + 1, text, kTitleBytes - 1, nullptr, nullptr);
    text[made > 0 && made < kTitleBytes ? made : kTitleBytes - 1] = '\0';
    return text;
}

// Any file opened before is closed first, even when the new one cannot be opened. The limit set by
// BufferWhole survives, so it may be set before or after opening.
bool CPDFileReader::Open(const char* path) {
    Close();
    if (!path || !*path) {
        return false;
    }
    m_file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD size = GetFileSize(m_file, nullptr);
    m_length = size == INVALID_FILE_SIZE || size > 0x7FFFFFFF ? 0 : static_cast<int>(size);
    m_path = path;
    m_position = 0;
    m_bufferStart = 0;
    m_bufferLength = 0;
    return true;
}

void CPDFileReader::Close() {
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    m_length = 0;
    m_position = 0;
    // An empty window is enough to make old bytes unreachable; the buffer keeps its memory for the
    // next file.
    m_bufferLength = 0;
}

// Loads the window that starts at the given file offset. In a file of 100000 bytes, offset 70000
// asks for the last 30000; if the whole-file limit is 100000 or more, the window starts at 0 and
// takes all 100000.
bool CPDFileReader::Fill(int at) {
    int want = m_length - at < kReadBuffer ? m_length - at : kReadBuffer;
    if (m_length <= m_wholeLimit) {
        at = 0;
        want = m_length;
    }
    // A small file takes a buffer of its own size, not a whole read buffer.
    if (want > 0 && m_buffer.size() < static_cast<size_t>(want)) {
        m_buffer.resize(static_cast<size_t>(want));
    }
    // Cleared before the seek and the reads, so that a failure does not leave the old window
    // described over changed bytes.
    m_bufferLength = 0;
    if (want <= 0 || SetFilePointer(m_file, at, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        return false;
    }
    // ReadFile may return fewer bytes than asked; the rest follows in further reads.
    int got = 0;
    while (got < want) {
        DWORD piece = 0;
        if (!ReadFile(m_file, m_buffer.data() + got, static_cast<DWORD>(want - got), &piece, nullptr) || piece == 0) {
            break;
        }
        PDNoteFileIo(m_path, PDFileOp::Read, static_cast<int>(piece));
        got += static_cast<int>(piece);
    }
    if (got == 0) {
        return false;
    }
    m_bufferStart = at;
    m_bufferLength = got;
    return true;
}

// Copies from the window and refills it as the position leaves it. With the block buffer and full
// reads, 100000 bytes from the start of a large file come as 65536 and then 34464. The result is
// smaller than size at the end of the file or when a refill fails, and the position advances by
// exactly that count.
int CPDFileReader::Read(void* data, int size) {
    if (!data || size <= 0 || m_file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    auto* out = static_cast<BYTE*>(data);
    int done = 0;
    while (done < size && m_position < m_length) {
        bool inBuffer = m_position >= m_bufferStart && m_position < m_bufferStart + m_bufferLength;
        if (!inBuffer && !Fill(m_position)) {
            break;
        }
        int available = m_bufferStart + m_bufferLength - m_position;
        int n = size - done < available ? size - done : available;
        std::memcpy(out + done, m_buffer.data() + (m_position - m_bufferStart), static_cast<size_t>(n));
        done += n;
        m_position += n;
    }
    return done;
}

// Only the logical position moves, clamped to 0 and the file length; Fill sets the system's file
// pointer when bytes are needed. An origin or offset that PDSeekTarget rejects leaves the position
// as it was.
int CPDFileReader::Seek(int origin, int offset) {
    int64_t target = 0;
    if (!PDSeekTarget(origin, offset, m_position, m_length, target)) {
        return m_position;
    }
    m_position = static_cast<int>(target < 0 ? 0 : (target > m_length ? m_length : target));
    return m_position;
}
