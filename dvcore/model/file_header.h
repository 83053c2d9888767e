// The document file header: magic, format version, section offsets, time stamps, three
// UTF-16 strings and the source tag, in front of every document file and page-data file.
#pragma once

#include <windows.h>

#include <memory>

#include "pd_base.h"

class CPDArchive;
class IPDRecordDocument;

inline constexpr DWORD kPDFileMagic = 'O' | ('P' << 8) | ('D' << 16) | ('F' << 24);
// Versions above these store the resource section offset and the tag.
inline constexpr BYTE kPDVersionWithoutResourceOffset = 7;
inline constexpr BYTE kPDVersionWithoutTag = 5;
inline constexpr int kPDFileHeaderStrings = 3;
inline constexpr int kPDFileHeaderTagSize = 4;
// The header size is 16-bit: three strings of at most this many characters always fit.
inline constexpr int kPDFileStringMax = 10000;

struct PDTimeStamp {
    BYTE second = 0;
    BYTE minute = 0;
    BYTE hour = 0;
    BYTE day = 0;
    BYTE month = 0;
    BYTE spare = 0;
    WORD year = 0;
};

struct PDFileString {
    WORD length = 0;
    int offset = -1;
    std::unique_ptr<WCHAR[]> text;
};

class CPDFileHeader : public CPDBase {
public:
    CPDFileHeader() = default;
    CPDFileHeader(const CPDFileHeader&) = delete;
    CPDFileHeader& operator=(const CPDFileHeader&) = delete;

    // Leaves the archive at the header's start plus its header size. False only when the
    // archive ends before the fixed fields.
    bool Read(CPDArchive& ar, IPDRecordDocument* doc);
    bool Write(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode);
    bool ReadNoBlock(CPDArchive& ar);
    // As Write and Read, with the strings whose bit is set in encodeMask (2 string 1, 4 string
    // 2, 8 string 3) through the session's codec; without a codec as Write and Read. A string
    // that does not encode goes with length 0; one that does not decode is left empty, and
    // the strings after it are not read.
    bool WriteEx(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode, int encodeMask);
    bool ReadEx(CPDArchive& ar, IPDRecordDocument* doc, int encodeMask);

    void SetTimeStamp(const PDTimeStamp& stamp) { m_firstStamp = stamp; }
    void SetString1(const WCHAR* text, int length) { SetString(0, text, length); }
    void SetString2(const WCHAR* text, int length) { SetString(1, text, length); }
    void SetString3(const WCHAR* text, int length) { SetString(2, text, length); }
    const WCHAR* GetString(int index) const { return m_strings[index].text.get(); }
    WORD GetStringLength(int index) const { return m_strings[index].length; }
    int GetStringOffset(int index) const { return m_strings[index].offset; }
    // Upper-cases the caller's text in place and keeps its first four characters.
    void SetTag(char* text);
    void CopyFields(const CPDFileHeader* other);
    // Null when memory is out.
    CPDFileHeader* Clone() const;

    DWORD m_magic = kPDFileMagic;
    BYTE m_version = 14;
    WORD m_headerSize = 0;
    DWORD m_fileSize = 0;
    PDTimeStamp m_firstStamp;
    PDTimeStamp m_writeStamp;
    BYTE m_valueB = 0;
    BYTE m_valueC = 0;
    WORD m_valueD = 0;
    DWORD m_flags = 0;
    DWORD m_pageCount = 0;
    int m_dataOffset = -1;
    int m_tableChainOffset = -1;
    int m_storeSectionOffset = -1;
    int m_resourceSectionOffset = -1;
    DWORD m_valueF = 0;
    DWORD m_level = 0;
    char m_tag[kPDFileHeaderTagSize] = {};

private:
    void SetString(int index, const WCHAR* text, int length);
    // The data-offset slot's position.
    int WriteFields(CPDArchive& ar, int encodeMask = 0);
    bool ReadFields(CPDArchive& ar, int encodeMask = 0);
    void ReadStrings(CPDArchive& ar, int encodeMask);

    PDFileString m_strings[kPDFileHeaderStrings];
};
