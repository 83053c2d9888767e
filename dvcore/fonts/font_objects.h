// The embedded-font objects: the usage that describes a font and the codes drawn with it
// (type 38), and the reference that holds one recorded font package (type 37).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "object_types.h"
#include "page_object.h"
#include "ptr_array.h"

class IPDFontPage;

// The usage's font record; only weight, character set and glyph-index flag are kept.
struct PDFontRecord {
    DWORD reserved[3] = {0, 0, 0};
    LONG weight = 0;
    BYTE charSet = 0;
    BYTE glyphIndex = 0;
    BYTE pad[2] = {0, 0};

    bool operator==(const PDFontRecord& other) const;
};

// A face name is stored with its NUL behind a one-byte length.
inline constexpr int kPDMaxFaceNameLength = 254;

class CPDFontUsage : public CPDObject {
public:
    CPDFontUsage();

    void SetFontRecord(const PDFontRecord& record);
    // Names longer than the length byte allows are cut to 254 characters.
    void SetFaceName(const char* name);
    void SetCodes(const CPDWordArray& codes);
    void AddCodes(const CPDWordArray& codes);
    bool IsSameFont(const CPDFontUsage& other) const;
    bool CoversCodes(const CPDFontUsage& other) const;

    int GetDataSize() override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    bool IsEqual(const CPDObject* other) override;

    const PDFontRecord& GetFontRecord() const { return m_record; }
    // The name up to its first NUL; empty when there is none.
    std::string GetFaceName() const;
    BYTE GetFaceNameLength() const { return m_faceNameLength; }
    const CPDWordArray& GetCodes() const { return m_codes; }
    const CPDWordArray& GetCoveredCodes() const { return m_coveredCodes; }
    CPDWordArray& CoveredCodes() { return m_coveredCodes; }

private:
    bool ReadStoredBody(CPDArchive& ar, int end, BYTE version);
    void WriteStoredBody(CPDArchive& ar, BYTE version);
    int LengthWidth() const;

    PDFontRecord m_record;
    CPDWordArray m_codes;
    CPDWordArray m_coveredCodes;
    // The stored bytes of the name, its NUL included when the record had one.
    std::string m_faceName;
    BYTE m_faceNameLength = 0;
    bool m_headerRead = false;
};

class CPDFontRef : public CPDObject {
public:
    CPDFontRef();

    void SetRecord(DWORD packageLength, DWORD usageKey);
    // False when the copy cannot be made (the reference is then empty).
    bool SetData(const BYTE* bytes, int size);
    // True when the page draws a code that the referenced usage holds; records the usage's
    // table among the page's referenced tables.
    bool UsesAnyCharacter(const CPDWordArray& characters, IPDFontPage* page) const;

    int GetDataSize() override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    bool IsEqual(const CPDObject* other) override;

    DWORD GetPackageLength() const { return m_packageLength; }
    DWORD GetUsageKey() const { return m_usageKey; }
    const BYTE* GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    int GetSize() const { return static_cast<int>(m_data.size()); }

private:
    bool ReadStoredBody(CPDArchive& ar, int end);
    void WriteStoredBody(CPDArchive& ar);
    int LengthWidth() const;

    DWORD m_packageLength = 0;
    DWORD m_usageKey = 0;
    std::vector<BYTE> m_data;
    bool m_headerRead = false;
};

// Names the makers of the font objects to the factory; calling again changes nothing.
void PDRegisterFontClasses();
