// The text object's record, stored form, resources and the accessors other parts call.
#include "text_object.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "colour_model.h"
#include "memory.h"

namespace {
// Holds one run of text and decides who owns its parts. The string is either resolved from the
// record's key and borrowed, or taken over and deleted here, as m_ownsString tells. The format
// starts as a shared object found by key, and WritableFormat swaps in a private clone before a
// change, so that m_format differing from m_sharedFormat marks a copy to delete. Reading fills a
// local record and commits it at the end; writing first puts back the position and colour that
// animation changed. Changes of position or text drop cached bounds.
constexpr SHORT kDefaultWeight = 500;
}  // namespace

CPDTextObject::CPDTextObject() : CPDRecordObject(kPDTypeText) {}

CPDTextObject::~CPDTextObject() {
    FreeAdvances();
    // A string resolved from the page is borrowed and must outlive this call; the same holds for
    // the shared format below.
    if (m_ownsString) {
        delete m_string;
    }
    if (m_format != m_sharedFormat) {
        delete m_format;
    }
    PDFree(m_fieldName);
}

void CPDTextObject::FreeAdvances() {
    PDFree(m_advances);
    m_advances = nullptr;
    m_advanceBytes = 0;
}

void CPDTextObject::ClearBounds() {
    m_textBounds = {};
    m_runBounds = {};
}

void CPDTextObject::SetRecord(const PDTextRecord& record) {
    // The cached string and format stay: replacing the record does not make GetStringObject or
    // GetFormatObject look up its new keys while they hold a pointer.
    m_record = record;
    m_header.m_type = kPDTypeText;
    ClearBounds();
}

bool CPDTextObject::SetCharAdvances(const LONG* advances, DWORD byteSize) {
    // The old array goes first, so advances must not point into it. If the allocation then fails,
    // the text is left without advances.
    FreeAdvances();
    if (!advances || byteSize == 0) {
        return true;
    }
    m_advances = static_cast<LONG*>(PDAlloc(byteSize));
    if (!m_advances) {
        return false;
    }
    std::memcpy(m_advances, advances, byteSize);
    m_advanceBytes = byteSize;
    return true;
}

int CPDTextObject::ChooseLengthWidth() {
    // Up to 31 characters give 1, 32 to 4999 give 2, and 5000 or more give 4. With four bytes per
    // advance in memory, 31 characters make a GetDataSize of 48 + 124 = 172, still below 256.
    if (m_record.count < 32) {
        return 1;
    }
    return m_record.count < 5000 ? 2 : 4;
}

bool CPDTextObject::ReadFields(PDFieldReader& in, bool) {
    // Working on a copy leaves m_record untouched when reading fails, and keeps the present line
    // kind when the format version is too old to store one. The order of the fields must match
    // WriteFields.
    PDTextRecord r = m_record;
    in.Short(r.x);
    in.Short(r.y);
    in.ColorPair(r.background, r.text, m_header.m_flags);
    in.Byte(r.flags);
    in.Word(r.options);
    in.DWord(r.count);
    in.DWord(r.stringKey);
    in.DWord(r.formatKey);
    in.DWord(r.reservedKey);
    in.Byte(r.alignment);
    if (FormatVersion() >= kPDLineKindVersion) {
        in.Byte(r.lineKind);
    }
    if (!in.Ok()) {
        return false;
    }
    LONG* advances = nullptr;
    if (r.flags & kPDTextHasAdvances) {
        // The count is checked against the record before anything is allocated.
        if (static_cast<int64_t>(r.count) * 2 > in.Remaining()) {
            in.Fail();
            return false;
        }
        if (r.count > 0) {
            advances = static_cast<LONG*>(PDAlloc(r.count * sizeof(LONG)));
            if (!advances) {
                return false;
            }
            for (DWORD i = 0; i < r.count; ++i) {
                SHORT advance = 0;
                in.Short(advance);
                // Stored advances are signed 16-bit values, widened here to the LONG that the
                // array holds.
                advances[i] = advance;
            }
        }
    }
    // From here on nothing can fail, so the old advances are given up only now and the new state
    // is taken over as a whole.
    FreeAdvances();
    m_advances = advances;
    m_advanceBytes = advances ? r.count * static_cast<DWORD>(sizeof(LONG)) : 0;
    m_record = r;
    // The stored colour becomes the one that RestoreSavedState and SetTextColorFrom put back.
    std::memcpy(m_savedColor, r.text, 3);
    ClearBounds();
    return true;
}

void CPDTextObject::RestoreSavedState() {
    // Before a layout the saved origin may still be its initial (0, 0), and restoring it would
    // move the text there.
    if (!m_layoutComputed) {
        return;
    }
    m_record.x = static_cast<SHORT>(m_layoutOrigin.x);
    m_record.y = static_cast<SHORT>(m_layoutOrigin.y);
    std::memcpy(m_record.text, m_savedColor, 3);
    m_currentAngle = m_baseAngle;
}

void CPDTextObject::WriteFields(CPDArchive& ar, bool) {
    // This must precede the first write, or a text saved in the middle of an animation would store
    // its moved position and changed colour. It changes the live object too.
    RestoreSavedState();
    const PDTextRecord& r = m_record;
    ar.WriteWord(static_cast<WORD>(r.x)).WriteWord(static_cast<WORD>(r.y));
    PDWriteColorPair(ar, m_header, r.background, r.text);
    ar.WriteByte(r.flags).WriteWord(r.options).WriteDWord(r.count);
    ar.WriteDWord(r.stringKey).WriteDWord(r.formatKey).WriteDWord(r.reservedKey);
    ar.WriteByte(r.alignment);
    if (FormatVersion() >= kPDLineKindVersion) {
        ar.WriteByte(r.lineKind);
    }
    if (m_advances) {
        // The number written follows the array, at one word per LONG: 12 bytes give 3 words.
        // ReadFields expects count words when kPDTextHasAdvances is set, so flag, count and array
        // have to agree.
        DWORD held = m_advanceBytes / sizeof(LONG);
        for (DWORD i = 0; i < held; ++i) {
            ar.WriteWord(static_cast<WORD>(m_advances[i]));
        }
    }
}

CPDTextObject* CPDTextObject::CloneWithoutText() {
    auto* copy = PDNewAttached<CPDTextObject>(m_document);
    if (!copy) {
        return nullptr;
    }
    copy->SetRecord(m_record);
    // The clone gets the shared format even if this text has a private one: both destructors
    // delete a private copy, so handing it over would free it twice.
    copy->m_format = m_sharedFormat;
    copy->m_sharedFormat = m_sharedFormat;
    copy->m_frame = m_frame;
    copy->m_visible = m_visible;
    // The record copied above still carries this text's count and string key, so the caller has to
    // supply a string and set both, as BuildLines does.
    return copy;
}

bool CPDTextObject::SetText(const WCHAR* text, DWORD count) {
    auto* string = new (std::nothrow) CPDStringObject();
    if (!string) {
        return false;
    }
    string->SetDocument(m_document);
    // The new string is filled before the old one is let go, so a failure leaves the present text
    // unchanged.
    if (!string->SetText(text, true, count)) {
        delete string;
        return false;
    }
    TakeStringObject(string);
    m_record.count = count;
    ClearBounds();
    return true;
}

void CPDTextObject::TakeStringObject(CPDStringObject* string) {
    // Taking the string already held must not delete it, hence the comparison.
    if (m_ownsString && m_string != string) {
        delete m_string;
    }
    m_string = string;
    m_ownsString = 1;
    // The record says how wide the characters are that are drawn, measured and saved: the
    // string's own width, or a UTF-16 string taken by an 8-bit text would read as bytes.
    if (string) {
        const bool wide = string->GetKind() == kPDStringWide;
        m_record.flags = static_cast<BYTE>(wide ? m_record.flags | kPDTextWideChars : m_record.flags & ~kPDTextWideChars);
    }
}

void CPDTextObject::ClearText() {
    m_record.stringKey = kPDNoKey;
    m_record.count = 0;
    if (m_ownsString) {
        delete m_string;
    }
    m_string = nullptr;
    FreeAdvances();
    m_textBounds = {};
    // The build item showed the text gone.
    m_frameItem = nullptr;
    // With the layout marked as not computed, RestoreSavedState leaves position and colour alone
    // until a new layout is made.
    m_layoutComputed = 0;
    m_ownsString = 0;
}

CPDTextFormatObject* CPDTextObject::GetFormatObject(IPDObjectPage* page) {
    // A private copy made by WritableFormat stays in m_format, so later lookups return it and not
    // the shared format.
    if (!m_format) {
        PDResolveCached(m_sharedFormat, m_record.formatKey, page, m_document, kPDTypeTextFormat);
        m_format = m_sharedFormat;
    }
    return m_format;
}

CPDTextFormatObject* CPDTextObject::GetOriginalFormatObject(IPDObjectPage* page) {
    // This passes by m_format, so private changes to font, weight or height do not show in the
    // result.
    return PDResolveCached(m_sharedFormat, m_record.formatKey, page, m_document, kPDTypeTextFormat);
}

CPDStringObject* CPDTextObject::GetStringObject(IPDObjectPage* page) {
    if (!m_string) {
        PDResolveCached(m_string, m_record.stringKey, page, m_document, kPDTypeString);
        // The string found by key is borrowed, so neither the destructor nor ClearText may delete
        // it.
        m_ownsString = 0;
        // Every reader takes the record's count of characters from the string: a stored string
        // that holds fewer (a damaged file) is not taken.
        if (m_string) {
            // Both sides are compared in bytes, since string and record may differ in character
            // width. A record of 10 wide characters needs 20 bytes, so an 8-bit string of 15 is
            // refused although it holds more characters.
            const uint64_t held = static_cast<uint64_t>(m_string->GetCount()) * (m_string->GetKind() == kPDStringWide ? 2 : 1);
            const uint64_t read = static_cast<uint64_t>(m_record.count) * ((m_record.flags & kPDTextWideChars) ? 2 : 1);
            if (read > held) {
                m_string = nullptr;
            }
        }
    }
    return m_string;
}

const void* CPDTextObject::GetText() const {
    // Nothing is looked up here: the result is null until GetStringObject has resolved the string
    // or one has been set.
    return m_string ? m_string->GetText() : nullptr;
}

void CPDTextObject::SetFormatObject(CPDTextFormatObject* format) {
    // A private copy is dropped with its changes. As both pointers then name the new format, it
    // counts as shared and is not deleted here.
    if (m_format != m_sharedFormat) {
        delete m_format;
    }
    m_format = format;
    m_sharedFormat = format;
}

CPDTextFormatObject* CPDTextObject::WritableFormat() {
    CPDTextFormatObject* format = GetFormatObject(nullptr);
    // The clone is made once; afterwards the pointers differ and the same private copy comes back.
    // If cloning fails, the shared format stays in use and callers get null.
    if (format && format == m_sharedFormat) {
        CPDTextFormatObject* copy = format->Clone();
        if (!copy) {
            return nullptr;
        }
        m_format = copy;
    }
    return m_format;
}

void CPDTextObject::SetFontKey(DWORD key) {
    // Neither value names a font, so the key already set is kept.
    if (key == 0 || key == kPDNoKey) {
        return;
    }
    if (CPDTextFormatObject* format = WritableFormat()) {
        format->Record().fontKey = key;
    }
}

DWORD CPDTextObject::GetFontKey() {
    // Reading also goes through WritableFormat, so even a query gives the text its private copy.
    // The weight and style getters work the same way.
    CPDTextFormatObject* format = WritableFormat();
    return format ? format->GetRecord().fontKey : kPDNoKey;
}

void CPDTextObject::SetFontWeight(SHORT weight) {
    if (CPDTextFormatObject* format = WritableFormat()) {
        format->Record().weight = weight;
    }
}

SHORT CPDTextObject::GetFontWeight() {
    CPDTextFormatObject* format = WritableFormat();
    return format ? format->GetRecord().weight : kDefaultWeight;
}

void CPDTextObject::SetCharset(BYTE charset) {
    if (CPDTextFormatObject* format = WritableFormat()) {
        format->Record().charset = charset;
    }
}

void CPDTextObject::SetStyleFlags(BYTE flags, BYTE mask) {
    if (CPDTextFormatObject* format = WritableFormat()) {
        BYTE& style = format->Record().styleFlags;
        // Bits outside the mask keep their value and stray bits in flags are ignored: style 0x05
        // with mask 0x03 and flags 0x02 becomes 0x04 | 0x02 = 0x06.
        style = static_cast<BYTE>((style & ~mask) | (flags & mask));
    }
}

BYTE CPDTextObject::GetStyleFlags(BYTE mask) {
    CPDTextFormatObject* format = WritableFormat();
    return format ? static_cast<BYTE>(format->GetRecord().styleFlags & mask) : 0;
}

void CPDTextObject::SetFontHeight(SHORT height) {
    // Every other format change takes a private copy; the height does too, so texts that
    // share the format keep theirs.
    if (CPDTextFormatObject* format = WritableFormat()) {
        format->Record().height = height;
    }
}

void CPDTextObject::SetColor(DWORD color) {
    PDColorFromDword(m_record.text, color);
}

DWORD CPDTextObject::GetColor() const {
    return PDColorToDword(m_record.text);
}

DWORD CPDTextObject::GetGrayColor(DWORD color) {
    BYTE g[3] = {};
    // The packed colour holds red in the low byte, then green, then blue.
    RgbToGray(static_cast<BYTE>(color), static_cast<BYTE>(color >> 8), static_cast<BYTE>(color >> 16), g[0], g[1],
              g[2]);
    return PDColorToDword(g);
}

void CPDTextObject::SetTextColorFrom(bool restore) {
    if (restore) {
        std::memcpy(m_record.text, m_savedColor, 3);
    } else {
        SetColor(GetGrayColor(GetColor()));
    }
}

void CPDTextObject::SetColorOverride(DWORD color) {
    // A second override is ignored until the first is cleared; otherwise m_overrideColor would
    // save the override in place of the text's real colour.
    if (m_overrideOn) {
        return;
    }
    std::memcpy(m_overrideColor, m_record.text, 3);
    SetColor(color);
    m_overrideOn = 1;
}

bool CPDTextObject::ClearColorOverride() {
    if (!m_overrideOn) {
        return false;
    }
    // The colour returns to what it was when the override began, so a SetColor made in between is
    // lost.
    std::memcpy(m_record.text, m_overrideColor, 3);
    m_overrideOn = 0;
    return true;
}

bool CPDTextObject::HideByEffect() {
    // Both effect calls return whether the text was hidden before, so a caller can tell if the
    // call changed anything.
    bool was = m_hidden != 0;
    m_hidden = 1;
    return was;
}

bool CPDTextObject::ShowByEffect() {
    bool was = m_hidden != 0;
    m_hidden = 0;
    return was;
}

void CPDTextObject::SetPosition(DWORD packed) {
    m_record.x = static_cast<SHORT>(LOWORD(packed));
    m_record.y = static_cast<SHORT>(HIWORD(packed));
    ClearBounds();
}

void CPDTextObject::OffsetBy(DWORD packed) {
    // Each half is cast to SHORT to regain its sign: BuildLines packs a shift of -288 as 0xFEE0,
    // which must move the text up and not 65248 units down.
    m_record.x = static_cast<SHORT>(m_record.x + static_cast<SHORT>(LOWORD(packed)));
    m_record.y = static_cast<SHORT>(m_record.y + static_cast<SHORT>(HIWORD(packed)));
    ClearBounds();
}

void CPDTextObject::SaveOriginalPosition() {
    m_layoutOrigin = POINT{m_record.x, m_record.y};
}

void CPDTextObject::RestoreOriginalPosition() {
    // Unlike RestoreSavedState this does not check for a layout, so SaveOriginalPosition or a
    // layout must have set the origin first.
    m_record.x = static_cast<SHORT>(m_layoutOrigin.x);
    m_record.y = static_cast<SHORT>(m_layoutOrigin.y);
    m_xScale = 1.0;
    m_yScale = 1.0;
}

void CPDTextObject::SetScale(float x, float y) {
    m_xScale = x;
    m_yScale = y;
}

DWORD CPDTextObject::GetFrameSize() const {
    // In m_frameRect the right and bottom members hold width and height, not edges, so nothing is
    // subtracted.
    return MAKELONG(static_cast<WORD>(m_frameRect.right), static_cast<WORD>(m_frameRect.bottom));
}

void CPDTextObject::SetFieldName(const WCHAR* name, SHORT length, SHORT index) {
    if (!name || length <= 0) {
        return;
    }
    auto* copy = static_cast<WCHAR*>(PDAlloc(static_cast<unsigned>(length + 1) * sizeof(WCHAR)));
    if (!copy) {
        return;
    }
    // The old name is freed after the copy is complete, so a failed allocation keeps the old name.
    std::memcpy(copy, name, static_cast<size_t>(length) * sizeof(WCHAR));
    copy[length] = 0;
    PDFree(m_fieldName);
    m_fieldName = copy;
    m_fieldNameLength = length;
    m_fieldIndex = index;
}

bool CPDTextObject::FieldNameEquals(const WCHAR* name) const {
    if (!m_fieldName || !name) {
        return false;
    }
    // The comparison runs over the stored length alone, so a longer name that begins with the
    // field name matches too: "[Date]x" matches a stored "[Date]".
    for (SHORT i = 0; i < m_fieldNameLength; ++i) {
        // The given name may be shorter: its terminator differs from every character.
        if (name[i] != m_fieldName[i]) {
            return false;
        }
    }
    return true;
}

bool CPDTextObject::FieldNameHasPercent() const {
    // The null test sits in the loop condition, so a text without a field name gives false.
    for (SHORT i = 0; m_fieldName && i < m_fieldNameLength; ++i) {
        if (m_fieldName[i] == u'%') {
            return true;
        }
    }
    return false;
}
