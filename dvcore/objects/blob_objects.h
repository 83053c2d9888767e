// Opaque byte blocks on a page: a kind byte, a value and the bytes, carried through a load
// and a save unchanged. The two classes differ only in their type code.
#pragma once

#include <windows.h>

#include <vector>

#include "object_types.h"
#include "record_object.h"

class CPDBlobObject : public CPDRecordObject {
public:
    CPDBlobObject() : CPDBlobObject(kPDTypeBlob) {}

    int GetDataSize() override { return 24 + static_cast<int>(m_data.size()); }
    // Nothing reads a blob's content, so any two compare equal.
    bool IsEqual(const CPDObject*) override { return true; }

    BYTE GetKind() const { return m_kind; }
    DWORD GetValue() const { return m_value; }
    DWORD GetStoredLength() const { return m_length; }
    const std::vector<BYTE>& GetData() const { return m_data; }
    void SetContent(BYTE kind, DWORD value, const BYTE* data, DWORD size);

protected:
    explicit CPDBlobObject(WORD type) : CPDRecordObject(type) {}

    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;
    int ChooseLengthWidth() override { return 4; }

private:
    BYTE m_kind = 0;
    DWORD m_value = 0;
    DWORD m_length = 0;
    std::vector<BYTE> m_data;
};

class CPDBlobObjectAlt : public CPDBlobObject {
public:
    CPDBlobObjectAlt() : CPDBlobObject(kPDTypeBlobAlt) {}
};
