// The rich-media node's page-object record: the component's description and the key of the
// embedded file that carries the object's file.
#include <memory>
#include <new>

#include "archive.h"
#include "node_kvf.h"
#include "record_document.h"
#include "stored_object.h"

namespace {

constexpr DWORD kKvfRecordFormat = kKVFFormCurrent;
constexpr int kKvfRecordLengthWidth = 4;

}  // namespace

bool CPDNodeKVF::ReadRecordBody(CPDArchive& ar, DWORD length) {
    const int start = ar.GetPosition();
    // The description is read from the record's own bytes, so that no count in it reaches
    // past the record; the archive then stands at the record's end, read or not.
    std::unique_ptr<BYTE[]> body(length ? new (std::nothrow) BYTE[length] : nullptr);
    bool ok = (body || !length) && ar.Read(body.get(), static_cast<int>(length)) == static_cast<int>(length);
    ar.Seek(kPDSeekBegin, start + static_cast<int>(length));
    if (!ok) {
        return false;
    }
    CPDMemArchive record(body.get(), static_cast<int>(length), false);
    record.SetKind(ar.GetKind());
    int form = kKVFFormOldest;
    if (GetType() == kPDTypeComponentAlt) {
        DWORD stored = 0;
        if (!PDReadLittleEndian(record, 4, stored)) {
            return false;
        }
        form = static_cast<int>(stored);
    } else if (GetType() != kPDTypeComponent) {
        return false;
    }
    const int version = m_document ? m_document->GetFormatVersion() : kPDLatestFormatVersion;
    if (!m_info.ReadProperties(&record, form, version)) {
        return false;
    }
    DWORD key = 0xFFFFFFFFu;
    if (record.GetPosition() < static_cast<int>(length) && !PDReadLittleEndian(record, 4, key)) {
        key = 0xFFFFFFFFu;
    }
    m_fileObjectKey = key;
    SetTypeName(m_info.m_typeName);
    return true;
}

bool CPDNodeKVF::WriteRecordBody(CPDArchive& ar) {
    ar.WriteDWord(kKvfRecordFormat);
    if (!m_info.WriteProperties(&ar)) {
        return false;
    }
    ar.WriteDWord(m_fileObjectKey);
    return true;
}

bool CPDNodeKVF::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    return length >= 0 && ReadRecordBody(ar, static_cast<DWORD>(length));
}

bool CPDNodeKVF::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    // Whatever form was read, the record is written in the latest.
    m_header.m_type = kPDTypeComponentAlt;
    WriteHeaderOnly(ar, kKvfRecordLengthWidth);
    return WriteRecordBody(ar);
}

bool CPDNodeKVF::ReadEarly(CPDArchive& ar) {
    DWORD body = 0;
    return PDReadEarlyHeader(ar, m_header, &body) && ReadRecordBody(ar, body);
}

bool CPDNodeKVF::WriteEarly(CPDArchive& ar) {
    m_header.m_type = kPDTypeComponentAlt;
    bool ok = true;
    PDWriteEarlyRecord(ar, m_header, kKvfRecordLengthWidth, [&] { ok = WriteRecordBody(ar); });
    return ok;
}
