// Walks of the chains that the document's working files and sections hold: page headers
// each followed by its body, and object tables each followed by their data. A walk reads
// only links and sizes and keeps no bytes of a newer format.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "archive.h"
#include "object_table.h"
#include "offset_chain.h"
#include "page_header.h"
#include "record_document.h"

class CPDArchive;
class CPDObjectTable;
class CPDPageHeader;

// Working files are opened for reading and writing.
inline constexpr int kPDAccessReadWrite = kPDAccessRead | kPDAccessWrite;

class CPDChainReader : public IPDRecordDocument {
public:
    explicit CPDChainReader(BYTE version) : m_version(version) {}
    BYTE GetFormatVersion() override { return m_version; }
    IPDExtraStore* GetExtraStore() override { return nullptr; }
    // The explicit record mode of this version.
    BYTE Mode() const;

    // Reads the stored page header at the archive's position and gives the bytes that the
    // header and its body span; false when they do not lie wholly in the archive.
    bool ReadPageHeader(CPDArchive& ar, CPDPageHeader& header, int* extent);
    // The same for a table header and its data (index and records).
    bool ReadTableHeader(CPDArchive& ar, CPDObjectTable& table, int* extent);
    bool ReadItem(CPDArchive& ar, CPDPageHeader& header, int* extent) { return ReadPageHeader(ar, header, extent); }
    bool ReadItem(CPDArchive& ar, CPDObjectTable& table, int* extent) { return ReadTableHeader(ar, table, extent); }

private:
    BYTE m_version;
};

// Reads a file through a buffer: walks of stored chains read many small fields. Writers
// of the same file stay allowed; the length is the one at opening.
class CPDFileReader : public CPDArchive {
public:
    CPDFileReader() { m_kind = kPDArchiveFile; }
    ~CPDFileReader() override { Close(); }
    CPDFileReader(const CPDFileReader&) = delete;
    CPDFileReader& operator=(const CPDFileReader&) = delete;

    bool Open(const char* path);
    // Makes a file of at most limit bytes come in whole at the first read, so that walks which
    // jump between its parts read each byte once; larger files keep the block buffer.
    void BufferWhole(int limit) { m_wholeLimit = limit; }
    void Close();
    int Read(void* data, int size) override;
    int Seek(int origin, int offset) override;
    int GetPosition() override { return m_position; }
    int GetLength() override { return m_length; }

private:
    bool Fill(int at);

    HANDLE m_file = INVALID_HANDLE_VALUE;
    int m_length = 0;
    int m_position = 0;
    std::vector<BYTE> m_buffer;
    int m_bufferStart = 0;
    int m_bufferLength = 0;
    int m_wholeLimit = 0;
    std::string m_path;
};

// Copies count bytes from the position of one archive to the position of the other in
// pieces; false when either falls short.
bool PDCopyBytes(CPDArchive& from, CPDArchive& to, int count);

// A working file's length; 0 when it is missing.
int PDFileLength(const char* path);

// The code page a page title converts with: the Hebrew or the Arabic page by the first
// letter of either script in it, else the system's.
UINT PDTitleCodePage(const std::u16string& title);
// The title as 8-bit text of at most 255 bytes.
std::string PDConvertTitle(const std::u16string& title, UINT codePage);

// The link of a stored item to the next one of its chain.
inline int PDNextLink(const CPDPageHeader& header) {
    return header.m_nextHeaderOffset;
}
inline int PDNextLink(const CPDObjectTable& table) {
    return table.GetNextOffset();
}

// Visits every item (Item: CPDPageHeader or CPDObjectTable) of the chain that begins at
// base, each with its position and the bytes it spans; visit returns false to stop.
template <typename Item, typename Visit>
void PDWalkChain(CPDArchive& ar, BYTE version, int base, Visit visit) {
    CPDChainReader reader(version);
    int length = ar.GetLength();
    int at = base;
    while (at != kPDChainEnd && at < length) {
        ar.Seek(kPDSeekBegin, at);
        Item item;
        int extent = 0;
        if (!reader.ReadItem(ar, item, &extent) || !visit(at, static_cast<const Item&>(item), extent)) {
            return;
        }
        at = PDFollowChainLink(base, PDNextLink(item), at + extent, length);
    }
}

template <typename Visit>
void PDWalkPageChain(CPDArchive& ar, BYTE version, int base, Visit visit) {
    PDWalkChain<CPDPageHeader>(ar, version, base, visit);
}

template <typename Visit>
void PDWalkTableChain(CPDArchive& ar, BYTE version, int base, Visit visit) {
    PDWalkChain<CPDObjectTable>(ar, version, base, visit);
}
