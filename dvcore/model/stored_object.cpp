// Page objects whose body is kept whole.
#include "stored_object.h"

#include "archive.h"
#include "object_types.h"
#include "record_document.h"

namespace {
// Carries records through a load and a save without interpreting their bodies. Reading takes the
// header into m_header and leaves the body to the preserved bytes, and m_headerRead then tells the
// writers whether to repeat that header or make a new one. This width serves new records: four
// bytes hold any DWORD length.
constexpr int kNewRecordLengthWidth = 4;
}  // namespace

bool PDReadEarlyHeader(CPDArchive& ar, CPDRecordHeader& header, DWORD* bodyLength) {
    BYTE headerLength = header.ReadEarly(ar);
    // The record length includes the header, so a smaller value would wrap around in the
    // subtraction below. A length of 50 with a 10-byte header leaves a body of 40.
    if (!header.IsComplete() || header.m_recordLength < headerLength) {
        return false;
    }
    *bodyLength = header.m_recordLength - headerLength;
    return *bodyLength <= static_cast<DWORD>(PDRemainingBytes(ar));
}

bool CPDStoredObject::ReadBody(CPDArchive&, IPDRecordDocument*, int) {
    // Nothing is interpreted: the whole body is kept as preserved bytes.
    m_headerRead = true;
    return true;
}

bool CPDStoredObject::WriteBody(CPDArchive& ar, IPDRecordDocument* doc) {
    if (!m_headerRead) {
        WriteHeaderOnly(ar, kNewRecordLengthWidth);
        return true;
    }
    // The header as it was read: widths, flags and header length unchanged.
    return m_header.Write(ar, doc);
}

bool CPDStoredObject::ReadEarly(CPDArchive& ar) {
    DWORD body = 0;
    if (!PDReadEarlyHeader(ar, m_header, &body)) {
        return false;
    }
    m_headerRead = true;
    // The cast keeps the value, since the body length was checked against the remaining bytes.
    return ReadExtraBytes(ar, m_document, static_cast<int>(body));
}

bool CPDStoredObject::WriteEarly(CPDArchive& ar) {
    // One width serves both header passes of PDWriteEarlyRecord; the second has to cover the first
    // exactly or it would run into the body.
    int lengthWidth = m_headerRead ? m_header.LengthWidth() : kNewRecordLengthWidth;
    PDWriteEarlyRecord(ar, m_header, lengthWidth, [&] { WriteExtraBytes(ar, m_document); });
    return true;
}

int CPDStoredObject::GetKeptSize() {
    if (m_extraId == kPDNoExtraBytes || !m_document) {
        return 0;
    }
    IPDExtraStore* store = m_document->GetExtraStore();
    DWORD size = 0;
    if (!store || !store->GetRecord(m_extraId, &size)) {
        return 0;
    }
    return static_cast<int>(size);
}

CPDUnknownObject::CPDUnknownObject() : CPDStoredObject(kPDTypeUnknown) {}

// Refuses the early form in both directions; the latest form still goes through the inherited
// ReadBody and WriteBody.
bool CPDUnknownObject::ReadEarly(CPDArchive&) {
    return false;
}

bool CPDUnknownObject::WriteEarly(CPDArchive&) {
    return false;
}
