// The base of every page object.
#include "page_object.h"

#include <climits>
#include <cstdint>

#include "archive.h"
#include "record_document.h"

namespace {
// Shifting a key down by 18 leaves 14 bits, with the shared and loaded flags as bits 13 and 12.
// The first mask drops just the shared flag, the second drops both.
constexpr DWORD kTableIdMask13 = 0x1FFF;
constexpr DWORD kTableIdMask12 = 0x0FFF;
}  // namespace

bool KeyHasFlag(DWORD key) {
    return (key & kPDKeySharedFlag) != 0;
}

// True from 0xC0000000 up, which is exactly when bits 31 and 30 are both set.
bool KeyHasBothFlags(DWORD key) {
    return key > 0xBFFFFFFFu;
}

// Bit 30 counts as the loaded flag only beside the shared flag; alone it stays part of the table
// number. 0xC0080005 shifts to 0x3002 and gives table 2, while 0x40000005 gives 0x1000.
int KeyHighPart(DWORD key) {
    DWORD mask = KeyHasBothFlags(key) ? kTableIdMask12 : kTableIdMask13;
    return static_cast<int>((key >> kPDKeyTableShift) & mask);
}

int KeyLowPart(DWORD key) {
    return static_cast<int>(key & kPDKeyNumberMask);
}

bool CPDObject::AttachDocument(IPDRecordDocument*) {
    return true;
}

// A type that does not override this consumes nothing, so Read passes its whole body to
// ReadExtraBytes.
bool CPDObject::ReadBody(CPDArchive&, IPDRecordDocument*, int) {
    return true;
}

bool CPDObject::WriteBody(CPDArchive&, IPDRecordDocument*) {
    return true;
}

bool CPDObject::ReadEarly(CPDArchive&) {
    return true;
}

bool CPDObject::WriteEarly(CPDArchive&) {
    return true;
}

// Neither part is masked, so a number above 0x3FFFF would run into the table bits. The loaded
// argument counts only together with shared. Table 2 and number 5 with both flags give 0xC0080005.
int CPDObject::MakeKey(int tableId, int number, bool shared, bool loaded) {
    DWORD key = static_cast<DWORD>(number) | (static_cast<DWORD>(tableId) << kPDKeyTableShift);
    if (!shared) {
        key &= ~kPDKeySharedFlag;
    } else if (loaded) {
        key |= kPDKeySharedFlag | kPDKeyLoadedFlag;
    } else {
        key |= kPDKeySharedFlag;
    }
    return static_cast<int>(key);
}

bool CPDObject::HitTest(int, int, int) {
    return true;
}

bool CPDObject::IsEqual(const CPDObject*) {
    return false;
}

void CPDObject::DrawForPage(HDC* dc, IPDObjectPage*) {
    Draw(dc, 0);
}

bool CPDObject::Read(CPDArchive& ar, BYTE mode) {
    if (!m_document) {
        return false;
    }
    m_extraId = kPDNoExtraBytes;
    m_readLengthWidth = 0;
    if (PDUsesEarlyForm(mode, m_document)) {
        return ReadEarly(ar);
    }
    int start = ar.GetPosition();
    if (!m_header.ReadWithExtra(ar, m_document)) {
        return false;
    }
    // Written back, the record never narrows: a copy read again writes the same bytes.
    m_readLengthWidth = m_header.LengthWidth();
    int afterHeader = ar.GetPosition();
    // The stored length covers the header too, so the bytes already read come off: a record of 40
    // with a 9-byte header leaves a body of 31. The sum is 64-bit because the length is a DWORD
    // and may exceed an int.
    int64_t bodyLength = static_cast<int64_t>(m_header.m_recordLength) - (afterHeader - start);
    // A record must hold its header and lie wholly within the archive.
    if (bodyLength < 0 || bodyLength > PDRemainingBytes(ar)) {
        return false;
    }
    int length = static_cast<int>(bodyLength);
    if (!ReadBody(ar, m_document, length)) {
        return false;
    }
    int used = ar.GetPosition() - afterHeader;
    if (used == length) {
        return true;
    }
    if (used < length) {
        ReadExtraBytes(ar, m_document, length - used);
        return true;
    }
    // The body reader ran past the record. Moving back to the stored end lets a caller go on with
    // the next record although this one failed.
    ar.Seek(kPDSeekBegin, start + static_cast<int>(m_header.m_recordLength));
    return false;
}

bool CPDObject::Write(CPDArchive& ar, BYTE mode) {
    if (!m_document) {
        return false;
    }
    if (PDUsesEarlyForm(mode, m_document)) {
        return WriteEarly(ar);
    }
    // The body is composed apart, behind the placeholder header that the type writes, so
    // that the final header can be wider than the placeholder.
    CPDMemArchive record;
    record.SetKind(ar.GetKind());
    m_header.ForgetWrittenLength();
    if (!WriteBody(record, m_document)) {
        return false;
    }
    WriteExtraBytes(record, m_document);
    int placeholder = m_header.WrittenLength();
    int64_t body = static_cast<int64_t>(record.GetLength()) - placeholder;
    if (body < 0 || body > INT32_MAX) {
        return false;
    }
    int width = m_header.LengthWidth() > m_readLengthWidth ? m_header.LengthWidth() : m_readLengthWidth;
    // The header is measured afresh for each width, because a wider length field also lengthens
    // the record it describes. If a header takes 5 bytes at width 1, a body of 251 makes 256,
    // which needs two bytes, so width 2 is tried.
    for (;; ++width) {
        m_header.m_flags = static_cast<BYTE>((m_header.m_flags & ~kPDHeaderLengthWidthMask) | (width - 1));
        m_header.m_recordLength = 0;
        CPDMemArchive header;
        m_header.Write(header, m_document);
        int64_t total = body + header.GetLength();
        if (width >= 4 || (total <= 0xFFFFFFFFLL && PDIntegerWidth(static_cast<DWORD>(total)) <= width)) {
            if (total > INT32_MAX) {
                return false;
            }
            m_header.m_recordLength = static_cast<DWORD>(total);
            break;
        }
    }
    if (!m_header.Write(ar, m_document)) {
        return false;
    }
    // The scratch record still begins with the placeholder; it is skipped because the final header
    // has just been written in its place.
    if (body > 0) {
        ar.Write(record.GetData() + placeholder, static_cast<int>(body));
    }
    return true;
}

void CPDObject::WriteHeaderOnly(CPDArchive& ar, int lengthWidth) {
    int start = ar.GetPosition();
    // The placeholder's length is rewritten later; an old value may not fit the width.
    m_header.m_recordLength = 0;
    m_header.UpdateLayout(lengthWidth);
    m_header.Write(ar, m_document);
    m_header.m_headerLength = static_cast<BYTE>(ar.GetPosition() - start);
}
