// The base of every page object.
#include "page_object.h"

#include <climits>
#include <cstdint>

#include "archive.h"
#include "record_document.h"

namespace {
constexpr DWORD kTableIdMask13 = 0x1FFF;
constexpr DWORD kTableIdMask12 = 0x0FFF;
}  // namespace

bool KeyHasFlag(DWORD key) {
    return (key & kPDKeySharedFlag) != 0;
}

bool KeyHasBothFlags(DWORD key) {
    return key > 0xBFFFFFFFu;
}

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

bool CPDObject::Read(CPDArchive& ar, BYTE mode) {
    if (!m_document) {
        return false;
    }
    m_extraId = kPDNoExtraBytes;
    if (PDUsesEarlyForm(mode, m_document)) {
        return ReadEarly(ar);
    }
    int start = ar.GetPosition();
    if (!m_header.ReadWithExtra(ar, m_document)) {
        return false;
    }
    int afterHeader = ar.GetPosition();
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
    int start = ar.GetPosition();
    if (!WriteBody(ar, m_document)) {
        return false;
    }
    WriteExtraBytes(ar, m_document);
    int end = ar.GetPosition();
    m_header.m_recordLength = static_cast<DWORD>(end - start);
    ar.Seek(kPDSeekBegin, start);
    bool fits = m_header.Write(ar, m_document);
    ar.Seek(kPDSeekBegin, end);
    return fits;
}

void CPDObject::WriteHeaderOnly(CPDArchive& ar, int lengthWidth) {
    int start = ar.GetPosition();
    // The placeholder's length is rewritten later; an old value may not fit the width.
    m_header.m_recordLength = 0;
    m_header.UpdateLayout(lengthWidth);
    m_header.Write(ar, m_document);
    m_header.m_headerLength = static_cast<BYTE>(ar.GetPosition() - start);
}
