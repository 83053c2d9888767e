// The text body's stored form.
#include "text_body.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "plane_transform.h"
#include "shape.h"
#include "text_frame.h"
#include "text_frame_item.h"

namespace {
// Insets, flags and the paragraph count. The ruler key the importer keeps after them stays in
// memory: the ruler is stored as a page object of its own, and nothing reads it through the body.
constexpr int kTextBodyFieldBytes = 14;
// Both limits count keys, not bytes. The widths still hold the body's size: 31 keys take 14 + 4 *
// 31 = 138 bytes, and 4999 take 20010.
constexpr WORD kOneByteLengthBelow = 32;
constexpr WORD kTwoByteLengthBelow = 5000;
}  // namespace

CPDTextBody::CPDTextBody() {
    m_header.m_type = kPDTypeTextBody;
}

CPDTextBody::~CPDTextBody() {
    // Paragraphs that outlive the body must not reach back to it.
    for (CPDTextFrame* frame : m_frames) {
        frame->ForgetBody();
    }
    m_owner = nullptr;
    PDAnimStateFreeMask(m_anim);
}

void CPDTextBody::BindFrame(CPDTextFrame* frame) {
    // A paragraph bound twice would be shifted and scaled twice by the loops below, so null and
    // repeats are ignored.
    if (frame && std::find(m_frames.begin(), m_frames.end(), frame) == m_frames.end()) {
        m_frames.push_back(frame);
    }
}

void CPDTextBody::UnbindFrame(CPDTextFrame* frame) {
    // Keeps the order of the rest, and does nothing for a frame that was never bound.
    m_frames.erase(std::remove(m_frames.begin(), m_frames.end(), frame), m_frames.end());
}

void CPDTextBody::ShiftAllText(DWORD amount) {
    for (CPDTextFrame* frame : m_frames) {
        frame->ShiftAllText(amount);
    }
}

void CPDTextBody::SaveItemPlacement() {
    for (CPDTextFrame* frame : m_frames) {
        frame->SaveTextPlacement();
    }
}

void CPDTextBody::RestoreItemPlacement() {
    for (CPDTextFrame* frame : m_frames) {
        frame->RestoreTextPlacement();
        // Clears the running step's offset and scale too, as restoring the text placement is a
        // separate step.
        frame->SetPlacement(false, 0, 0, 0, 1.0f, 1.0f);
    }
}

void CPDTextBody::OffsetAndScaleItems(int dx, int dy, float sx, float sy, POINTS origin) {
    for (CPDTextFrame* frame : m_frames) {
        frame->OffsetAndScale(dx, dy, sx, sy, &origin);
    }
}

POINTS CPDTextBody::GetTextPosition() const {
    POINTS at{};
    bool first = true;
    for (CPDTextFrame* frame : m_frames) {
        POINTS p = frame->GetTextPosition();
        // The first frame replaces the initial zero, which would otherwise win every minimum.
        // Frames at (40, 60) and (25, 90) give (25, 60); no frames give (0, 0).
        at = first ? p : POINTS{std::min(at.x, p.x), std::min(at.y, p.y)};
        first = false;
    }
    return at;
}

POINTS CPDTextBody::GetTextSize() const {
    if (m_frames.empty()) {
        return POINTS{};
    }
    // Edges are summed in 32 bits because position plus size can pass the 16-bit range: 30000 +
    // 10000 is 40000. Only the final extent is clamped, to 32767 at most.
    LONG left = INT_MAX;
    LONG top = INT_MAX;
    LONG right = INT_MIN;
    LONG bottom = INT_MIN;
    for (CPDTextFrame* frame : m_frames) {
        POINTS p = frame->GetTextPosition();
        POINTS s = frame->GetTextBoxSize();
        left = std::min<LONG>(left, p.x);
        top = std::min<LONG>(top, p.y);
        right = std::max<LONG>(right, p.x + s.x);
        bottom = std::max<LONG>(bottom, p.y + s.y);
    }
    return POINTS{static_cast<SHORT>(std::clamp<LONG>(right - left, SHRT_MIN, SHRT_MAX)),
                  static_cast<SHORT>(std::clamp<LONG>(bottom - top, SHRT_MIN, SHRT_MAX))};
}

POINTS CPDTextBody::GetContentOrigin() {
    // (0, 0) stands for "not computed yet". Once another value is stored, later changes to the
    // frames or the rotation no longer affect it.
    if (m_contentOrigin.x == 0 && m_contentOrigin.y == 0) {
        m_contentOrigin = PDRectCenter16(GetTextPosition(), GetTextSize());
        // The angle is in tenths of a degree: 3600 is a full turn and needs no work, and 900 *
        // 0.00174533 gives 1.5708 radians, a quarter turn.
        SHORT angle = m_owner ? m_owner->GetSavedRotation() : 0;
        if (m_owner && angle % 3600 != 0) {
            POINTS c = m_owner->GetCenter();
            if (c.x != m_contentOrigin.x || c.y != m_contentOrigin.y) {
                RotatePointAroundCenter(&m_contentOrigin, &c, angle * 0.00174533);
            }
        }
    }
    return m_contentOrigin;
}

POINTS CPDTextBody::GetAnimatedOrigin() {
    POINTS o = GetContentOrigin();
    return POINTS{static_cast<SHORT>(o.x + m_animatedShift.x), static_cast<SHORT>(o.y + m_animatedShift.y)};
}

void CPDTextBody::SetRecord(const BYTE* record) {
    // Null keeps the current record. Otherwise the source must hold all 20 bytes, more than the 14
    // that are stored.
    if (record) {
        std::memcpy(m_record, record, kPDTextBodyRecordSize);
    }
}

WORD CPDTextBody::GetItemCount() const {
    return PDGetU16(m_record, kPDTextBodyCount);
}

WORD CPDTextBody::StoredCount() const {
    WORD count = GetItemCount();
    // The count and the keys are set separately and may differ: a count of 5 with 3 keys gives 3.
    return m_keys.size() < count ? static_cast<WORD>(m_keys.size()) : count;
}

int CPDTextBody::LengthWidth(bool) {
    WORD count = StoredCount();
    return count < kOneByteLengthBelow ? 1 : (count < kTwoByteLengthBelow ? 2 : 4);
}

bool CPDTextBody::Body(PDFieldCursor& c, bool) {
    if (c.IsReading()) {
        c.Run(m_record, 0, kTextBodyFieldBytes);
        // Old keys go first, so a failed read leaves none behind.
        m_keys.clear();
        WORD count = GetItemCount();
        if (!c.Ok() || count == 0) {
            return c.Ok();
        }
        // Checked before the resize, so a count larger than the remaining data fails without
        // allocating for it.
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
    // The count is adjusted in a copy, so writing leaves the record in memory as it was while the
    // stored count matches the keys that follow.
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
