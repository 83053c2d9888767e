// The embedded-font objects: stored bodies in both record forms, comparisons and lookups.
#include "font_objects.h"

#include <bitset>
#include <cstring>
#include <new>

#include "archive.h"
#include "object_factory.h"
#include "font_site.h"
#include "page_header.h"
#include "record_document.h"
#include "stored_object.h"

namespace {

// Covered codes are stored only by documents of this version or older.
constexpr BYTE kLastVersionWithCoveredCodes = 6;
// Records whose variable part reaches this many bytes take a 4-byte length.
constexpr DWORD kWideRecordThreshold = 0xF000;
constexpr int kNarrowLengthWidth = 2;
constexpr int kWideLengthWidth = 4;
constexpr int kUsageFixedSize = 32;
constexpr int kRefFixedSize = 20;

// Reads little-endian values of one record body without passing its end.
class BodyReader {
public:
    BodyReader(CPDArchive& ar, int end) : m_ar(ar), m_end(end) {}

    int Left() const { return m_end - m_ar.GetPosition(); }
    // The remaining room is compared first, so a value that would cross the end fails before the
    // archive is read.
    bool Value(int size, DWORD& value) { return Left() >= size && PDReadLittleEndian(m_ar, size, value); }
    bool Bytes(BYTE* out, int n) { return n >= 0 && Left() >= n && m_ar.Read(out, n) == n; }

private:
    CPDArchive& m_ar;
    int m_end;
};

BYTE VersionOf(IPDRecordDocument* doc) {
    return doc ? doc->GetFormatVersion() : kPDLatestFormatVersion;
}

// Reads a code list, collapsing duplicates as the list's unique add does.
bool ReadCodeList(BodyReader& in, CPDWordArray& codes) {
    DWORD count = 0;
    // The whole list must fit before a code is added. The count is a 2-byte value, so doubling it
    // gives at most 131070 and cannot overflow an int.
    if (!in.Value(2, count) || in.Left() < static_cast<int>(count) * 2) {
        return false;
    }
    // One bit per possible WORD replaces a search of the list for each code. It starts with the
    // codes already in the list, so stored codes join them. Stored codes 65, 66, 65 add 65 and 66,
    // yet all three entries are consumed and the position ends behind the list.
    std::bitset<0x10000> seen;
    for (int i = 0; i < codes.GetSize(); ++i) {
        seen.set(codes[i]);
    }
    for (DWORD i = 0; i < count; ++i) {
        DWORD code = 0;
        if (!in.Value(2, code)) {
            return false;
        }
        if (!seen.test(code)) {
            seen.set(code);
            if (!codes.Add(static_cast<WORD>(code))) {
                return false;
            }
        }
    }
    return true;
}

void WriteCodeList(CPDArchive& ar, const CPDWordArray& codes) {
    ar.WriteWord(static_cast<WORD>(codes.GetSize()));
    for (int i = 0; i < codes.GetSize(); ++i) {
        ar.WriteWord(codes[i]);
    }
}

// The latest-form placeholder header: as read when it was read (so a record round-trips
// unchanged), unless the body would no longer fit its length width.
void WriteLatestHeader(CPDObject& object, CPDArchive& ar, IPDRecordDocument* doc, bool headerRead, int ruleWidth,
                       int bodyBytes) {
    CPDRecordHeader& header = object.Header();
    // The estimate covers body, header and the widest length field. A header that was read keeps
    // its own length width as long as that width can hold the estimate; a new or outgrown one is
    // written by WriteHeaderOnly with the rule's width.
    DWORD estimate = static_cast<DWORD>(bodyBytes) + header.m_headerLength + kWideLengthWidth;
    if (headerRead && PDIntegerWidth(estimate) <= header.LengthWidth()) {
        header.m_recordLength = 0;
        header.Write(ar, doc);
        return;
    }
    object.WriteHeaderOnly(ar, ruleWidth);
}

// Makes the same choice as WriteLatestHeader for the early form, with 10 bytes added for the
// header: a body estimated at 100 bytes is judged as 110.
int EarlyLengthWidth(const CPDRecordHeader& header, bool headerRead, int ruleWidth, int bodyBytes) {
    DWORD estimate = static_cast<DWORD>(bodyBytes) + 2 + 2 * kWideLengthWidth;
    if (headerRead && PDIntegerWidth(estimate) <= header.LengthWidth()) {
        return header.LengthWidth();
    }
    return ruleWidth;
}

// Reads an early record: header, body by the given reader, and any bytes behind the body
// kept for writing back.
template <typename ReadBodyFn>
bool ReadEarlyRecord(CPDObject& object, CPDArchive& ar, ReadBodyFn readBody) {
    DWORD body = 0;
    if (!PDReadEarlyHeader(ar, object.Header(), &body)) {
        return false;
    }
    // The header has been consumed here, so the position is the start of the body and the end can
    // be fixed before the body reader moves it.
    int end = ar.GetPosition() + static_cast<int>(body);
    if (!readBody(end)) {
        // A rejected body is still stepped over, which leaves the archive at the end of this
        // record instead of somewhere inside it.
        ar.Seek(kPDSeekBegin, end);
        return false;
    }
    int left = end - ar.GetPosition();
    if (left > 0) {
        object.ReadExtraBytes(ar, object.GetDocument(), left);
    }
    return true;
}

}  // namespace

// The reserved and pad bytes take part in the comparison. SetFontRecord clears them and
// ReadStoredBody starts from a fresh record, so records made either way do not differ there.
bool PDFontRecord::operator==(const PDFontRecord& other) const {
    return std::memcmp(reserved, other.reserved, sizeof(reserved)) == 0 && weight == other.weight &&
           charSet == other.charSet && glyphIndex == other.glyphIndex &&
           std::memcmp(pad, other.pad, sizeof(pad)) == 0;
}

// ---- CPDFontUsage ----

CPDFontUsage::CPDFontUsage() {
    m_header.m_type = kPDTypeFontUsage;
}

// Takes over weight, character set and glyph-index flag. Whatever the caller had in the reserved
// and pad bytes is cleared so that it cannot make IsEqual fail.
void CPDFontUsage::SetFontRecord(const PDFontRecord& record) {
    m_record = record;
    m_record.reserved[0] = m_record.reserved[1] = m_record.reserved[2] = 0;
    m_record.pad[0] = m_record.pad[1] = 0;
    m_header.m_type = kPDTypeFontUsage;
}

void CPDFontUsage::SetFaceName(const char* name) {
    m_faceName.clear();
    m_faceNameLength = 0;
    if (!name) {
        return;
    }
    // The scan stops after 255 bytes, so a long name is not walked to its end. "Arial" is kept as
    // 6 bytes with length 6, and a cut name takes 254 + 1 = 255, the most the length byte holds. A
    // null name leaves length 0, an empty one length 1.
    size_t length = strnlen(name, kPDMaxFaceNameLength + 1);
    if (length > static_cast<size_t>(kPDMaxFaceNameLength)) {
        length = kPDMaxFaceNameLength;
    }
    m_faceName.assign(name, length);
    m_faceName.push_back('\0');
    m_faceNameLength = static_cast<BYTE>(length + 1);
}

// Replaces the codes and leaves the covered codes alone. The argument must not be this usage's own
// list, which is emptied before the argument is read.
void CPDFontUsage::SetCodes(const CPDWordArray& codes) {
    m_codes.RemoveAll();
    for (int i = 0; i < codes.GetSize(); ++i) {
        m_codes.Add(codes[i]);
    }
}

void CPDFontUsage::AddCodes(const CPDWordArray& codes) {
    std::bitset<0x10000> held;
    for (int i = 0; i < m_codes.GetSize(); ++i) {
        held.set(m_codes[i]);
    }
    for (int i = 0; i < codes.GetSize(); ++i) {
        // The bit is set after a successful add, so a code that could not be added is tried again
        // if it occurs later in the argument.
        if (!held.test(codes[i]) && m_codes.Add(codes[i])) {
            held.set(codes[i]);
        }
    }
}

std::string CPDFontUsage::GetFaceName() const {
    // The stored bytes may lack their NUL; std::string always has one behind them.
    return std::string(m_faceName.c_str());
}

// Names are compared up to their first NUL, so a name stored without its NUL matches the same name
// stored with it. IsEqual is stricter and compares the stored bytes and their length.
bool CPDFontUsage::IsSameFont(const CPDFontUsage& other) const {
    return m_record.weight == other.m_record.weight && m_record.charSet == other.m_record.charSet &&
           GetFaceName() == other.GetFaceName() && m_record.glyphIndex == other.m_record.glyphIndex;
}

// The direction matters: every code of this usage must be held by the other one. With 65, 66 here
// and 65, 66, 67 in the other the result is true, and the reverse call gives false. A usage
// without codes is covered by any usage of the same font.
bool CPDFontUsage::CoversCodes(const CPDFontUsage& other) const {
    if (!IsSameFont(other)) {
        return false;
    }
    std::bitset<0x10000> held;
    for (int i = 0; i < other.m_codes.GetSize(); ++i) {
        held.set(other.m_codes[i]);
    }
    for (int i = 0; i < m_codes.GetSize(); ++i) {
        if (!held.test(m_codes[i])) {
            return false;
        }
    }
    return true;
}

// An estimate for choosing a length width, not the stored size: each code counts 4 bytes although
// the list stores 2. A 6-byte name and 10 codes give 6 + 40 + 32 = 78.
int CPDFontUsage::GetDataSize() {
    return m_faceNameLength + 4 * m_codes.GetSize() + kUsageFixedSize;
}

int CPDFontUsage::LengthWidth() const {
    // The codes alone decide. 15359 codes count as 61436 bytes and stay narrow; 15360 reach 61440,
    // the threshold, and take the wide length.
    return 4u * static_cast<DWORD>(m_codes.GetSize()) < kWideRecordThreshold ? kNarrowLengthWidth : kWideLengthWidth;
}

bool CPDFontUsage::ReadStoredBody(CPDArchive& ar, int end, BYTE version) {
    BodyReader in(ar, end);
    DWORD weight = 0;
    DWORD charSet = 0;
    DWORD nameLength = 0;
    if (!in.Value(4, weight) || !in.Value(1, charSet) || !in.Value(1, nameLength)) {
        return false;
    }
    // Starting from a fresh record leaves the glyph-index flag at 0. The flag is not part of the
    // shared body; ReadBody takes it from behind the body when it is there.
    m_record = PDFontRecord();
    m_record.weight = static_cast<LONG>(weight);
    m_record.charSet = static_cast<BYTE>(charSet);
    // The name is read into a local string first, so a record that ends inside it leaves the old
    // name and its length in step.
    std::string name(nameLength, '\0');
    if (!in.Bytes(reinterpret_cast<BYTE*>(name.data()), static_cast<int>(nameLength))) {
        return false;
    }
    m_faceName = std::move(name);
    m_faceNameLength = static_cast<BYTE>(nameLength);
    m_codes.RemoveAll();
    m_coveredCodes.RemoveAll();
    if (!ReadCodeList(in, m_codes)) {
        return false;
    }
    // For newer versions the test stops at the comparison and no second list is read; reading one
    // would take the bytes that follow the body for a count.
    return version > kLastVersionWithCoveredCodes || ReadCodeList(in, m_coveredCodes);
}

void CPDFontUsage::WriteStoredBody(CPDArchive& ar, BYTE version) {
    ar.WriteDWord(static_cast<DWORD>(m_record.weight)).WriteByte(m_record.charSet).WriteByte(m_faceNameLength);
    if (m_faceNameLength > 0) {
        ar.Write(m_faceName.data(), m_faceNameLength);
    }
    WriteCodeList(ar, m_codes);
    if (version <= kLastVersionWithCoveredCodes) {
        WriteCodeList(ar, m_coveredCodes);
    }
}

bool CPDFontUsage::ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) {
    // Set even if the body then fails, while ReadEarly sets it from the outcome. It lets
    // WriteLatestHeader keep the width the header came with.
    m_headerRead = true;
    int end = ar.GetPosition() + length;
    if (!ReadStoredBody(ar, end, VersionOf(doc))) {
        return false;
    }
    // A writer that did not append the flag leaves it 0.
    if (ar.GetPosition() < end) {
        ar.ReadByte(m_record.glyphIndex);
    }
    return true;
}

bool CPDFontUsage::WriteBody(CPDArchive& ar, IPDRecordDocument* doc) {
    WriteLatestHeader(*this, ar, doc, m_headerRead, LengthWidth(), GetDataSize());
    WriteStoredBody(ar, VersionOf(doc));
    // Appended in this form only. WriteEarly leaves the flag out, so it does not survive a trip
    // through an early record.
    ar.WriteByte(m_record.glyphIndex);
    return true;
}

bool CPDFontUsage::ReadEarly(CPDArchive& ar) {
    BYTE version = VersionOf(m_document);
    bool read = ReadEarlyRecord(*this, ar, [&](int end) { return ReadStoredBody(ar, end, version); });
    m_headerRead = read;
    return read;
}

bool CPDFontUsage::WriteEarly(CPDArchive& ar) {
    int width = EarlyLengthWidth(m_header, m_headerRead, LengthWidth(), GetDataSize());
    PDWriteEarlyRecord(ar, m_header, width, [&] {
        WriteStoredBody(ar, VersionOf(m_document));
        // The extra bytes go inside the body callback, behind the stored body, which is where
        // ReadEarlyRecord found them.
        WriteExtraBytes(ar, m_document);
    });
    return true;
}

// Compares stored content. Codes must agree in order too, so 65, 66 differs from 66, 65. The
// covered codes are not compared.
bool CPDFontUsage::IsEqual(const CPDObject* other) {
    if (!other || other->GetType() != GetType()) {
        return false;
    }
    const auto* usage = dynamic_cast<const CPDFontUsage*>(other);
    if (!usage || !(m_record == usage->m_record) || m_faceNameLength != usage->m_faceNameLength ||
        m_faceName != usage->m_faceName || m_codes.GetSize() != usage->m_codes.GetSize()) {
        return false;
    }
    return m_codes.GetSize() == 0 ||
           std::memcmp(m_codes.GetData(), usage->m_codes.GetData(), sizeof(WORD) * m_codes.GetSize()) == 0;
}

// ---- CPDFontRef ----

CPDFontRef::CPDFontRef() {
    m_header.m_type = kPDTypeFontRef;
}

void CPDFontRef::SetRecord(DWORD packageLength, DWORD usageKey) {
    m_packageLength = packageLength;
    m_usageKey = usageKey;
    m_header.m_type = kPDTypeFontRef;
}

// A null pointer with size 0 is a valid way to empty the reference and returns true. A null
// pointer with another size, or a negative size, also empties it but returns false.
bool CPDFontRef::SetData(const BYTE* bytes, int size) {
    m_data.clear();
    if (!bytes || size <= 0) {
        return size == 0;
    }
    m_data.assign(bytes, bytes + size);
    return true;
}

bool CPDFontRef::UsesAnyCharacter(const CPDWordArray& characters, IPDFontPage* page) const {
    if (characters.GetSize() == 0 || !page) {
        return false;
    }
    // The cast gives null both for a missing object and for one of another type, and either means
    // that no character is used.
    auto* usage = dynamic_cast<CPDFontUsage*>(page->GetObjectByKey(static_cast<int>(m_usageKey)));
    if (!usage) {
        return false;
    }
    std::bitset<0x10000> drawn;
    for (int i = 0; i < characters.GetSize(); ++i) {
        drawn.set(characters[i]);
    }
    // Every code counts, the first included: a page sharing only that code still uses the font.
    const CPDWordArray& codes = usage->GetCodes();
    for (int i = 0; i < codes.GetSize(); ++i) {
        if (drawn.test(codes[i])) {
            // The first shared code settles the answer. A page without a header still gets true;
            // only the table entry is left out.
            if (CPDPageHeader* header = page->GetHeader()) {
                header->AddTableRef(static_cast<WORD>(KeyHighPart(m_usageKey)));
            }
            return true;
        }
    }
    return false;
}

int CPDFontRef::GetDataSize() {
    return GetSize() + kRefFixedSize;
}

int CPDFontRef::LengthWidth() const {
    return static_cast<DWORD>(GetSize()) < kWideRecordThreshold ? kNarrowLengthWidth : kWideLengthWidth;
}

bool CPDFontRef::ReadStoredBody(CPDArchive& ar, int end) {
    BodyReader in(ar, end);
    DWORD length = 0;
    DWORD key = 0;
    if (!in.Value(4, length) || !in.Value(4, key)) {
        return false;
    }
    // The stored length is outside input: it must lie within the record.
    if (length > static_cast<DWORD>(in.Left())) {
        return false;
    }
    // Length, key and data are collected in locals and stored together once all were read, so a
    // failed read leaves the reference as it was. A 100-byte body allows a length of up to 92
    // behind the two 4-byte fields.
    std::vector<BYTE> data(length);
    if (!in.Bytes(data.data(), static_cast<int>(length))) {
        return false;
    }
    m_packageLength = length;
    m_usageKey = key;
    m_data = std::move(data);
    return true;
}

// The length field comes from SetRecord, not from the data size. Both must agree, since
// ReadStoredBody takes exactly that many bytes as data.
void CPDFontRef::WriteStoredBody(CPDArchive& ar) {
    ar.WriteDWord(m_packageLength).WriteDWord(m_usageKey);
    if (!m_data.empty()) {
        ar.Write(m_data.data(), GetSize());
    }
}

bool CPDFontRef::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    m_headerRead = true;
    return ReadStoredBody(ar, ar.GetPosition() + length);
}

bool CPDFontRef::WriteBody(CPDArchive& ar, IPDRecordDocument* doc) {
    WriteLatestHeader(*this, ar, doc, m_headerRead, LengthWidth(), GetDataSize());
    WriteStoredBody(ar);
    return true;
}

bool CPDFontRef::ReadEarly(CPDArchive& ar) {
    bool read = ReadEarlyRecord(*this, ar, [&](int end) { return ReadStoredBody(ar, end); });
    m_headerRead = read;
    return read;
}

bool CPDFontRef::WriteEarly(CPDArchive& ar) {
    int width = EarlyLengthWidth(m_header, m_headerRead, LengthWidth(), GetDataSize());
    PDWriteEarlyRecord(ar, m_header, width, [&] {
        WriteStoredBody(ar);
        WriteExtraBytes(ar, m_document);
    });
    return true;
}

bool CPDFontRef::IsEqual(const CPDObject* other) {
    if (!other || other->GetType() != GetType()) {
        return false;
    }
    const auto* ref = dynamic_cast<const CPDFontRef*>(other);
    return ref && m_packageLength == ref->m_packageLength && m_usageKey == ref->m_usageKey && m_data == ref->m_data;
}

namespace {

template <typename T>
CPDObject* MakeFontObject(CPDDocBase*, WORD, BYTE, BYTE) {
    // One maker serves both classes and ignores the factory's arguments. A failed allocation gives
    // null instead of an exception.
    return new (std::nothrow) T();
}

}  // namespace

void PDRegisterFontClasses() {
    PDRegisterObjectMaker(kPDTypeFontRef, MakeFontObject<CPDFontRef>);
    PDRegisterObjectMaker(kPDTypeFontUsage, MakeFontObject<CPDFontUsage>);
}
