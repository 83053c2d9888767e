// A page object whose body is kept whole as stored: the class of a type code whose own
// reading of the body lives with its subsystem still carries its records through a load
// and a save unchanged, in both record forms.
#pragma once

#include <windows.h>

#include "archive.h"
#include "page_object.h"

// Reads an early-form header; false when it is cut short or its record does not lie wholly
// in the archive. The body length is the record length less the header.
bool PDReadEarlyHeader(CPDArchive& ar, CPDRecordHeader& header, DWORD* bodyLength);

// Writes an early-form record in one pass: the header, the body, then the header again
// with the measured length.
template <typename WriteBodyFn>
void PDWriteEarlyRecord(CPDArchive& ar, CPDRecordHeader& header, int lengthWidth, WriteBodyFn writeBody) {
    int start = ar.GetPosition();
    header.m_recordLength = 0;
    header.WriteEarly(ar, lengthWidth);
    writeBody();
    int end = ar.GetPosition();
    header.m_recordLength = static_cast<DWORD>(end - start);
    ar.Seek(kPDSeekBegin, start);
    header.WriteEarly(ar, lengthWidth);
    ar.Seek(kPDSeekBegin, end);
}

class CPDStoredObject : public CPDObject {
public:
    explicit CPDStoredObject(WORD type) { m_header.m_type = type; }

    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

    // Bytes of the kept body; 0 when nothing is kept.
    int GetKeptSize();

protected:
    bool m_headerRead = false;
};

// The placeholder for a type code that no class serves.
class CPDUnknownObject : public CPDStoredObject {
public:
    CPDUnknownObject();
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
};

// A kept-body class of one fixed type code.
template <WORD Type>
class CPDStoredObjectOf : public CPDStoredObject {
public:
    CPDStoredObjectOf() : CPDStoredObject(Type) {}
};
