// What a stored record needs of its document: the format version that selects the record
// form, and the page-data store that keeps bytes of a newer format.
#pragma once

#include <windows.h>

class CPDArchive;

// Length-prefixed byte records addressed by offset.
class IPDExtraStore {
public:
    // Copies the next n bytes of the archive into a new record; its offset, or -1.
    virtual int AddRecord(CPDArchive& ar, int n) = 0;
    // The record's bytes and length, or null when it cannot be had whole.
    virtual const BYTE* GetRecord(int offset, DWORD* size) = 0;

protected:
    ~IPDExtraStore() = default;
};

class IPDRecordDocument {
public:
    virtual BYTE GetFormatVersion() = 0;
    // Made on first use; null when memory is out.
    virtual IPDExtraStore* GetExtraStore() = 0;
    // Names the document's working files; 0 for a document without one.
    virtual int GetDocumentId() { return 0; }

protected:
    ~IPDRecordDocument() = default;
};

// First format version whose records carry the latest header form.
inline constexpr BYTE kPDLatestFormatVersion = 14;
