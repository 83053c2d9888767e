// The importer header record that one viewer instance sends another with a converted
// document, and the per-user entry list that the converter module hands back.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "../objects/object_site.h"

// Each of the three paths has a field of this many bytes, zero-terminated within it.
inline constexpr size_t kPDImporterPathBytes = 516;
// The fixed part before the two blobs.
inline constexpr size_t kPDImporterFixedBytes = 1564;
// The header blob and the table blob together stay below this.
inline constexpr size_t kPDImporterBlobLimit = 1024;
// dwData of the record's WM_COPYDATA: command 20, job 0.
inline constexpr DWORD kPDImporterCopyDataWord = 0x14000000;
inline constexpr int kPDImporterCommand = 20;

struct PDImporterHeader {
    // 1 when the sender took its target from the window properties.
    DWORD fromProperties = 0;
    std::string path;
    std::string pageDataPath;
    std::string indexPath;
    std::vector<BYTE> header;
    std::vector<BYTE> tables;
};

// False for a record shorter than the fixed part, blobs reaching the limit or passing the
// record's end, or a path not terminated within its field.
bool PDParseImporterHeader(const BYTE* data, size_t size, PDImporterHeader* out);
// The record's bytes. The table blob is left out when it would not fit beside the header
// blob; false when a path does not fit its field or the header blob alone reaches the limit.
bool PDBuildImporterHeader(const PDImporterHeader& in, std::vector<BYTE>* out);

// The converter's entry list: a 32-bit value, a 16-bit count, then count entries of this many
// bytes (id byte, two 32-bit values, the 16-bit page number, two spare bytes).
inline constexpr size_t kPDConverterEntryBytes = 13;
inline constexpr size_t kPDConverterEntryListHead = 6;
// False, with nothing read, when the list's entries do not fit its bytes.
bool PDParseConverterEntries(const BYTE* data, size_t size, std::vector<CPDTextFieldRef>* out);
std::vector<BYTE> PDBuildConverterEntries(const std::vector<CPDTextFieldRef>& entries);
