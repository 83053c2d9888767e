// Walks of stored chains.
#include "stored_chain.h"

#include <cstdint>
#include <vector>

#include "archive.h"
#include "object_table.h"
#include "page_header.h"
#include "record_header.h"

namespace {
constexpr int kCopyPiece = 64 * 1024;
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
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return size == INVALID_FILE_SIZE || size > 0x7FFFFFFF ? 0 : static_cast<int>(size);
}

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
    int made = WideCharToMultiByte(codePage, 0, title.c_str(),
                                   static_cast<int>(title.size()) + 1, text, kTitleBytes - 1, nullptr, nullptr);
    text[made > 0 && made < kTitleBytes ? made : kTitleBytes - 1] = '\0';
    return text;
}
