// Reading and writing the importer header record and the converter's entry list; both come
// from other processes and are read field by field against their bounds.
#include "importer_header.h"

#include <cstring>

namespace {

// Converts the importer header record and the converter's entry list between packed little-endian
// bytes and structures in memory. A record is a fixed part with three path fields and two lengths,
// followed directly by the header blob and the table blob. Builder and parser share the same
// offsets and limits, so a built record parses again. The parsers check the lengths before they
// read, fill a local result and move it to the caller at the very end, so a refusal leaves the
// output as it was.
constexpr size_t kImpHdrPathOffset = 8;
constexpr size_t kImpHdrPageDataOffset = kImpHdrPathOffset + kPDImporterPathBytes;
constexpr size_t kImpHdrIndexOffset = kImpHdrPageDataOffset + kPDImporterPathBytes;
constexpr size_t kImpHdrHeaderLengthOffset = kImpHdrIndexOffset + kPDImporterPathBytes;
// With 516-byte paths the fields start at 8, 524 and 1040 and the lengths at 1556 and 1560, which
// ends the fixed part at 1564. The assertion stops the build when the layout and the public
// constant drift apart.
constexpr size_t kImpHdrTableLengthOffset = kImpHdrHeaderLengthOffset + 4;
static_assert(kImpHdrTableLengthOffset + 4 == kPDImporterFixedBytes);

// Reads byte by byte, low byte first, so the address needs no alignment. Each byte is widened
// before its shift, because 0x80 or more shifted by 24 as an int would reach the sign bit.
DWORD ImpHdrReadDWord(const BYTE* at) {
    return static_cast<DWORD>(at[0]) | static_cast<DWORD>(at[1]) << 8 | static_cast<DWORD>(at[2]) << 16 |
           static_cast<DWORD>(at[3]) << 24;
}

// The mirror of ImpHdrReadDWord: 1000 (0x3E8) is stored as E8 03 00 00.
void ImpHdrWriteDWord(BYTE* at, DWORD value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<BYTE>(value >> (8 * i));
    }
}

bool ImpHdrReadPath(const BYTE* field, std::string* out) {
    // The search ends with the field, so a path has at most 515 characters and an unterminated one
    // cannot run on into the next field.
    const void* end = std::memchr(field, 0, kPDImporterPathBytes);
    if (!end) {
        return false;
    }
    out->assign(reinterpret_cast<const char*>(field), static_cast<size_t>(static_cast<const BYTE*>(end) - field));
    return true;
}

bool ImpHdrWritePath(BYTE* field, const std::string& path) {
    // 516 characters would leave no room for the terminator, and a path with a zero inside would
    // be read back cut short.
    if (path.size() >= kPDImporterPathBytes || path.find('\0') != std::string::npos) {
        return false;
    }
    // No terminator is written: the field must already be zeroed, as it is in the builder's fresh
    // record.
    std::memcpy(field, path.data(), path.size());
    return true;
}

}  // namespace

bool PDParseImporterHeader(const BYTE* data, size_t size, PDImporterHeader* out) {
    if (!data || !out || size < kPDImporterFixedBytes) {
        return false;
    }
    const size_t headerLength = ImpHdrReadDWord(data + kImpHdrHeaderLengthOffset);
    const size_t tableLength = ImpHdrReadDWord(data + kImpHdrTableLengthOffset);
    // Each length is checked alone first, so that their sum cannot wrap.
    if (headerLength >= kPDImporterBlobLimit || tableLength >= kPDImporterBlobLimit ||
        headerLength + tableLength >= kPDImporterBlobLimit ||
        headerLength + tableLength > size - kPDImporterFixedBytes) {
        return false;
    }
    PDImporterHeader record;
    record.fromProperties = ImpHdrReadDWord(data);
    if (!ImpHdrReadPath(data + kImpHdrPathOffset, &record.path) ||
        !ImpHdrReadPath(data + kImpHdrPageDataOffset, &record.pageDataPath) ||
        !ImpHdrReadPath(data + kImpHdrIndexOffset, &record.indexPath)) {
        return false;
    }
    // The blobs lie back to back, so the tables start where the header's length ends. Bytes after
    // them are accepted and ignored.
    const BYTE* blobs = data + kPDImporterFixedBytes;
    record.header.assign(blobs, blobs + headerLength);
    record.tables.assign(blobs + headerLength, blobs + headerLength + tableLength);
    *out = std::move(record);
    return true;
}

bool PDBuildImporterHeader(const PDImporterHeader& in, std::vector<BYTE>* out) {
    if (!out || in.header.size() >= kPDImporterBlobLimit) {
        return false;
    }
    // The sum must stay below 1024: beside a header of 1000 bytes, 23 bytes of tables are kept,
    // but 24 are dropped. The record then carries a table length of 0 and the call still succeeds.
    const size_t tableLength =
        in.header.size() + in.tables.size() < kPDImporterBlobLimit ? in.tables.size() : 0;
    std::vector<BYTE> record(kPDImporterFixedBytes + in.header.size() + tableLength, 0);
    ImpHdrWriteDWord(record.data(), in.fromProperties);
    if (!ImpHdrWritePath(record.data() + kImpHdrPathOffset, in.path) ||
        !ImpHdrWritePath(record.data() + kImpHdrPageDataOffset, in.pageDataPath) ||
        !ImpHdrWritePath(record.data() + kImpHdrIndexOffset, in.indexPath)) {
        return false;
    }
    ImpHdrWriteDWord(record.data() + kImpHdrHeaderLengthOffset, static_cast<DWORD>(in.header.size()));
    ImpHdrWriteDWord(record.data() + kImpHdrTableLengthOffset, static_cast<DWORD>(tableLength));
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (!in.header.empty()) {
        std::memcpy(record.data() + kPDImporterFixedBytes, in.header.data(), in.header.size());
    }
    if (tableLength) {
        std::memcpy(record.data() + kPDImporterFixedBytes + in.header.size(), in.tables.data(), tableLength);
    }
    *out = std::move(record);
    return true;
}

bool PDParseConverterEntries(const BYTE* data, size_t size, std::vector<CPDTextFieldRef>* out) {
    if (!data || !out || size < kPDConverterEntryListHead) {
        return false;
    }
    const size_t count = static_cast<size_t>(data[4]) | static_cast<size_t>(data[5]) << 8;
    // Dividing the room avoids multiplying a foreign count: 32 bytes leave 26 after the head,
    // enough for 2 entries, so a count of 3 is refused.
    if (count > (size - kPDConverterEntryListHead) / kPDConverterEntryBytes) {
        return false;
    }
    std::vector<CPDTextFieldRef> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const BYTE* at = data + kPDConverterEntryListHead + i * kPDConverterEntryBytes;
        CPDTextFieldRef entry;
        entry.m_fieldId = at[0];
        entry.m_value = ImpHdrReadDWord(at + 1);
        entry.m_key = ImpHdrReadDWord(at + 5);
        // The page number is the last field read, so 2C 01 gives 300; bytes 11 and 12 of the entry
        // are skipped.
        entry.m_pageNumber = static_cast<WORD>(at[9] | at[10] << 8);
        entries.push_back(entry);
    }
    *out = std::move(entries);
    return true;
}

std::vector<BYTE> PDBuildConverterEntries(const std::vector<CPDTextFieldRef>& entries) {
    // The count field has 16 bits, so entries after the first 65535 are left out instead of
    // letting the count wrap.
    const size_t count = entries.size() < 0xFFFF ? entries.size() : 0xFFFF;
    // The zero fill also supplies the list's first four bytes and the two spare bytes of each
    // entry, which are not written below.
    std::vector<BYTE> list(kPDConverterEntryListHead + count * kPDConverterEntryBytes, 0);
    list[4] = static_cast<BYTE>(count);
    list[5] = static_cast<BYTE>(count >> 8);
    for (size_t i = 0; i < count; ++i) {
        BYTE* at = list.data() + kPDConverterEntryListHead + i * kPDConverterEntryBytes;
        at[0] = entries[i].m_fieldId;
        ImpHdrWriteDWord(at + 1, entries[i].m_value);
        ImpHdrWriteDWord(at + 5, entries[i].m_key);
        at[9] = static_cast<BYTE>(entries[i].m_pageNumber);
        at[10] = static_cast<BYTE>(entries[i].m_pageNumber >> 8);
    }
    return list;
}
