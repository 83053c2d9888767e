// Blob records: kind, value, length, then the bytes.
#include "blob_objects.h"

void CPDBlobObject::SetContent(BYTE kind, DWORD value, const BYTE* data, DWORD size) {
    m_kind = kind;
    m_value = value;
    m_data.assign(data, data + (data ? size : 0));
    m_length = static_cast<DWORD>(m_data.size());
}

bool CPDBlobObject::ReadFields(PDFieldReader& in, bool) {
    BYTE kind = 0;
    DWORD value = 0;
    DWORD length = 0;
    if (!in.Byte(kind) || !in.DWord(value) || !in.DWord(length)) {
        return false;
    }
    // The length comes from the record: it must fit in what the record still holds before
    // anything is allocated for it.
    if (static_cast<int64_t>(length) > in.Remaining()) {
        in.Fail();
        return false;
    }
    std::vector<BYTE> data(length);
    if (!in.Bytes(data.data(), length)) {
        return false;
    }
    m_kind = kind;
    m_value = value;
    m_length = length;
    m_data.swap(data);
    return true;
}

void CPDBlobObject::WriteFields(CPDArchive& ar, bool) {
    ar.WriteByte(m_kind).WriteDWord(m_value).WriteDWord(m_length);
    if (!m_data.empty()) {
        ar.Write(m_data.data(), static_cast<int>(m_data.size()));
    }
}
