// The text body's stored form.
#include "text_body.h"

#include <cstring>


namespace {
constexpr int kTextBodyFieldBytes = 14;
constexpr WORD kOneByteLengthBelow = 32;
constexpr WORD kTwoByteLengthBelow = 5000;
}  // namespace

CPDTextBody::CPDTextBody() {
    m_header.m_type = kPDTypeTextBody;
}

CPDTextBody::~CPDTextBody() {
    m_owner = nullptr;
}

void CPDTextBody::SetRecord(const BYTE* record) {
    if (record) {
        std::memcpy(m_record, record, kPDTextBodyRecordSize);
    }
}

WORD CPDTextBody::GetItemCount() const {
    return PDGetU16(m_record, kPDTextBodyCount);
}

WORD CPDTextBody::StoredCount() const {
    WORD count = GetItemCount();
    return m_keys.size() < count ? static_cast<WORD>(m_keys.size()) : count;
}

int CPDTextBody::LengthWidth(bool) {
    WORD count = StoredCount();
    return count < kOneByteLengthBelow ? 1 : (count < kTwoByteLengthBelow ? 2 : 4);
}

bool CPDTextBody::Body(PDFieldCursor& c, bool) {
    if (c.IsReading()) {
        c.Run(m_record, 0, kTextBodyFieldBytes);
        m_keys.clear();
        WORD count = GetItemCount();
        if (!c.Ok() || count == 0) {
            return c.Ok();
        }
        if (!c.HasLeft(4 * count)) {
            c.Fail();
            return false;
        }
        m_keys.resize(count);
        for (DWORD& key : m_keys) {
            c.U32(key);
        }
        return c.Ok();
    }
    BYTE stored[kTextBodyFieldBytes];
    std::memcpy(stored, m_record, kTextBodyFieldBytes);
    WORD count = StoredCount();
    PDSetU16(stored, kPDTextBodyCount, count);
    c.Run(stored, 0, kTextBodyFieldBytes);
    for (WORD i = 0; i < count; ++i) {
        c.U32(m_keys[i]);
    }
    return true;
}
