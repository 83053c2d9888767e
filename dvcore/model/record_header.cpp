// The compact record header.
#include "record_header.h"

#include "archive.h"
#include "record_document.h"

namespace {
constexpr int kMaxIntegerWidth = 4;
// The header's first byte holds its length.
constexpr int kMaxHeaderLength = 0xFF;

// The flags store a width less one, so a width must lie between 1 and 4 before it is packed.
int ClampWidth(int width) {
    return width < 1 ? 1 : (width > kMaxIntegerWidth ? kMaxIntegerWidth : width);
}

bool FitsWidth(DWORD value, int width) {
    return PDIntegerWidth(value) <= width;
}
}  // namespace

int PDIntegerWidth(DWORD value) {
    if (value <= 0xFF) {
        return 1;
    }
    if (value <= 0xFFFF) {
        return 2;
    }
    if (value <= 0xFFFFFF) {
        return 3;
    }
    return 4;
}

// Writes only the low bytes that the width covers and does not check the value; callers that must
// not lose high bytes test the width first, as WriteFields does.
void PDWriteSizedInt(CPDArchive& ar, DWORD value, int width) {
    switch (width) {
    case 1:
        ar.WriteByte(static_cast<BYTE>(value));
        break;
    case 2:
        ar.WriteWord(static_cast<WORD>(value));
        break;
    case 3:
        // Low byte first, then the upper two: 0x123456 goes out as the byte 0x56 and the word
        // 0x1234, which PDReadSizedInt joins as 0x1234 * 256 + 0x56.
        ar.WriteByte(static_cast<BYTE>(value));
        ar.WriteWord(static_cast<WORD>(value >> 8));
        break;
    default:
        ar.WriteDWord(value);
        break;
    }
}

bool PDReadSizedInt(CPDArchive& ar, DWORD& value, int width) {
    if (width != 3) {
        // A width outside 1 to 4 is read as four bytes, matching the default case of
        // PDWriteSizedInt.
        return PDReadLittleEndian(ar, width < 1 || width > 4 ? 4 : width, value);
    }
    DWORD low = 0;
    DWORD high = 0;
    if (!PDReadLittleEndian(ar, 1, low) || !PDReadLittleEndian(ar, 2, high)) {
        return false;
    }
    value = high * 256 + low;
    return true;
}

// The early mode wins whatever the document says. The by-document mode without a document means
// the latest form.
bool PDUsesEarlyForm(BYTE mode, IPDRecordDocument* doc) {
    if (mode == kPDModeEarly) {
        return true;
    }
    return mode == kPDModeByDocument && doc && doc->GetFormatVersion() < kPDLatestFormatVersion;
}

// Derives the width flags and the header length from the current type and key. It is the step that
// chooses the length width: WriteFields takes that width from the flags and refuses a record
// length that does not fit it.
void CPDRecordHeader::UpdateLayout(int lengthWidth) {
    lengthWidth = ClampWidth(lengthWidth);
    int keyWidth = PDIntegerWidth(m_key);
    BYTE flags = static_cast<BYTE>(m_flags & ~(kPDHeaderLengthWidthMask | kPDHeaderKeyWidthMask | kPDHeaderWideType));
    bool wideType = m_type > 0xFF;
    if (wideType) {
        flags |= kPDHeaderWideType;
    }
    flags |= static_cast<BYTE>(lengthWidth - 1);
    flags |= static_cast<BYTE>((keyWidth - 1) << kPDHeaderKeyWidthShift);
    m_flags = flags;
    // The 3 stands for the length byte, the flags and a one-byte type. A type of 0x12, a key of
    // 0x1234 and a length width of 2 give 3 + 2 + 2 = 7.
    int length = (wideType ? 4 : 3) + lengthWidth + keyWidth;
    if (m_extraId != kPDNoExtraBytes) {
        length += m_extraCount;
    }
    m_headerLength = static_cast<BYTE>(length > 0xFF ? 0xFF : length);
}

// Returns the bytes consumed, which can be fewer than m_headerLength when the header carries more
// than the known fields; the callers deal with the rest. The fields are cleared first, so a failed
// read leaves no old values, and m_complete tells whether all were read.
BYTE CPDRecordHeader::ReadLatest(CPDArchive& ar) {
    int start = ar.GetPosition();
    m_headerLength = 0;
    m_flags = 0;
    m_type = 0;
    m_recordLength = 0;
    m_key = 0;
    m_complete = false;
    if (ar.Read(&m_headerLength, 1) == 1 && ar.Read(&m_flags, 1) == 1) {
        DWORD type = 0;
        // The flags must be read before this, since they give the widths of the three fields.
        if (PDReadSizedInt(ar, type, (m_flags & kPDHeaderWideType) ? 2 : 1) &&
            PDReadSizedInt(ar, m_recordLength, LengthWidth()) && PDReadSizedInt(ar, m_key, KeyWidth())) {
            m_complete = true;
        }
        m_type = static_cast<WORD>(type);
    }
    return static_cast<BYTE>(ar.GetPosition() - start);
}

// The early form starts with the type and stores no header length, so the length is taken from the
// bytes consumed.
BYTE CPDRecordHeader::ReadEarly(CPDArchive& ar) {
    int start = ar.GetPosition();
    BYTE type = 0;
    m_flags = 0;
    m_recordLength = 0;
    m_key = 0;
    m_complete = false;
    if (ar.Read(&type, 1) == 1 && ar.Read(&m_flags, 1) == 1 && PDReadSizedInt(ar, m_recordLength, LengthWidth()) &&
        PDReadSizedInt(ar, m_key, KeyWidth())) {
        m_complete = true;
    }
    m_type = type;
    m_headerLength = static_cast<BYTE>(ar.GetPosition() - start);
    return m_headerLength;
}

bool CPDRecordHeader::ReadWithExtra(CPDArchive& ar, IPDRecordDocument* doc) {
    m_extraCount = 0;
    m_extraId = kPDNoExtraBytes;
    BYTE read = ReadLatest(ar);
    if (!m_complete) {
        return false;
    }
    if (read < m_headerLength) {
        // A stored length of 12 with 7 bytes of known fields leaves 5 to keep for writing back.
        int trailing = m_headerLength - read;
        ReadExtraBytes(ar, doc, trailing);
        m_extraCount = static_cast<BYTE>(trailing);
    }
    return true;
}

// Steps over surplus header bytes without keeping them, unlike ReadWithExtra. The caller learns of
// a failed read from m_complete, not from the return value.
BYTE CPDRecordHeader::Read(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode) {
    if (PDUsesEarlyForm(mode, doc)) {
        return ReadEarly(ar);
    }
    int start = ar.GetPosition();
    BYTE read = ReadLatest(ar);
    if (m_complete && read < m_headerLength) {
        int skip = m_headerLength - read;
        int rest = PDRemainingBytes(ar);
        // Limited to what the archive still holds, so a header length from a cut-off record does
        // not move the position past the end.
        ar.Seek(kPDSeekBegin, start + read + (skip < rest ? skip : rest));
    }
    return m_headerLength;
}

// Returns the bytes written, or -1 before anything is written when the record length needs more
// bytes than its width allows.
int CPDRecordHeader::WriteFields(CPDArchive& ar) {
    int lengthWidth = LengthWidth();
    if (!FitsWidth(m_recordLength, lengthWidth)) {
        return -1;
    }
    // The flags always describe the fields that follow them.
    int keyWidth = PDIntegerWidth(m_key);
    m_flags = static_cast<BYTE>((m_flags & ~(kPDHeaderKeyWidthMask | kPDHeaderWideType)) |
                                ((keyWidth - 1) << kPDHeaderKeyWidthShift) | (m_type > 0xFF ? kPDHeaderWideType : 0));
    int start = ar.GetPosition();
    // This length is provisional; Write corrects it once the real size is known.
    ar.WriteByte(m_headerLength).WriteByte(m_flags);
    if (m_flags & kPDHeaderWideType) {
        ar.WriteWord(m_type);
    } else {
        ar.WriteByte(static_cast<BYTE>(m_type));
    }
    PDWriteSizedInt(ar, m_recordLength, lengthWidth);
    PDWriteSizedInt(ar, m_key, keyWidth);
    return ar.GetPosition() - start;
}

// Writes at most room bytes, and nothing when the record cannot be had.
void CPDRecordHeader::WriteKeptBytes(CPDArchive& ar, IPDRecordDocument* doc, int room) {
    IPDExtraStore* store = doc && m_extraId != kPDNoExtraBytes ? doc->GetExtraStore() : nullptr;
    DWORD size = 0;
    const BYTE* bytes = store ? store->GetRecord(m_extraId, &size) : nullptr;
    if (!bytes || room <= 0) {
        return;
    }
    ar.Write(bytes, size < static_cast<DWORD>(room) ? static_cast<int>(size) : room);
}

bool CPDRecordHeader::Write(CPDArchive& ar, IPDRecordDocument* doc) {
    int start = ar.GetPosition();
    int fields = WriteFields(ar);
    if (fields < 0) {
        return false;
    }
    // Wider fields leave less room for kept bytes: a header that no length byte could
    // describe would be misread, so what does not fit is dropped.
    if (m_extraCount > 0) {
        // With 7 bytes of fields, up to 248 kept bytes fit.
        WriteKeptBytes(ar, doc, kMaxHeaderLength - fields);
    }
    int written = ar.GetPosition() - start;
    m_writtenLength = written;
    // The length can differ from the one laid out, for example when the kept bytes could not be
    // had. The first byte is then patched in place and the position put back at the end, so that
    // the record's body follows the header.
    if (written != m_headerLength) {
        m_headerLength = static_cast<BYTE>(written);
        int end = ar.GetPosition();
        ar.Seek(kPDSeekBegin, start);
        ar.WriteByte(m_headerLength);
        ar.Seek(kPDSeekBegin, end);
    }
    return true;
}

// Leaves the announced header length as it is, where Write would correct it. When no kept bytes
// can be written, the archive moves on to where the announced header ends.
bool CPDRecordHeader::WritePadded(CPDArchive& ar, IPDRecordDocument* doc) {
    int start = ar.GetPosition();
    int written = WriteFields(ar);
    if (written < 0) {
        return false;
    }
    if (written < m_headerLength) {
        if (!(m_extraCount > 0 && WriteExtraBytes(ar, doc))) {
            ar.Seek(kPDSeekBegin, start + m_headerLength);
        }
    }
    return true;
}

BYTE CPDRecordHeader::WriteEarly(CPDArchive& ar, int lengthWidth) {
    lengthWidth = ClampWidth(lengthWidth);
    int keyWidth = PDIntegerWidth(m_key);
    // Built in a local, so m_flags keeps the layout of the latest form.
    BYTE flags = static_cast<BYTE>((m_flags & ~(kPDHeaderLengthWidthMask | kPDHeaderKeyWidthMask)) |
                                   (lengthWidth - 1) | ((keyWidth - 1) << kPDHeaderKeyWidthShift));
    // The early form has one byte for the type, so a wider type is stored as 0.
    ar.WriteByte(m_type > 0xFF ? 0 : static_cast<BYTE>(m_type)).WriteByte(flags);
    PDWriteSizedInt(ar, m_recordLength, lengthWidth);
    PDWriteSizedInt(ar, m_key, keyWidth);
    return static_cast<BYTE>(2 + lengthWidth + keyWidth);
}
