// Where a split word or letter stands, and the content origin a build turns and scales it about.
#include "text_frame_item.h"

#include <algorithm>
#include <climits>

#include "text_object.h"
#include "text_words.h"

namespace {

// Measures the box of a split item and derives the centre used as its content origin. Adding a
// fragment or setting the bullet drops the cached box, and the next position or size query
// rebuilds it. Sums are formed in wider integers and clamped to 16 bits at the end.
SHORT Clamp16(LONG v) {
    return static_cast<SHORT>(std::clamp<LONG>(v, SHRT_MIN, SHRT_MAX));
}

}  // namespace

void PDTextLayoutBox(CPDTextObject* bullet, const std::vector<CPDTextObject*>& texts, POINTS* position,
                     POINTS* size) {
    RECT box{};
    bool any = false;
    auto add = [&](CPDTextObject* text, POINT at) {
        DWORD extent = text->GetExtent(nullptr);
        RECT r{at.x, at.y, at.x + static_cast<SHORT>(LOWORD(extent)), at.y + static_cast<SHORT>(HIWORD(extent))};
        // The first rectangle replaces the empty start box; joining the two would stretch the
        // result to (0, 0).
        if (!any) {
            box = r;
            any = true;
            return;
        }
        PDJoinRect(&box, r);
    };
    if (bullet) {
        add(bullet, POINT{bullet->GetRecord().x, bullet->GetRecord().y});
    }
    for (CPDTextObject* text : texts) {
        if (text) {
            add(text, text->GetLayoutOrigin());
        }
    }
    *position = POINTS{Clamp16(box.left), Clamp16(box.top)};
    *size = POINTS{Clamp16(box.right - box.left), Clamp16(box.bottom - box.top)};
}

POINTS PDRectCenter16(POINTS position, POINTS size) {
    // Position 100 and size 41 give 100 + 20.5 + 0.5 = 121.
    return POINTS{Clamp16(static_cast<LONG>(position.x + size.x * 0.5 + 0.5)),
                  Clamp16(static_cast<LONG>(position.y + size.y * 0.5 + 0.5))};
}

CPDTextFrameItem::~CPDTextFrameItem() {
    PDAnimStateFreeMask(m_anim);
    // The item owns its fragments, but not the bullet.
    for (CPDTextObject* text : m_fragments) {
        delete text;
    }
}

void CPDTextFrameItem::AddTextObject(CPDTextObject* text) {
    if (!text) {
        return;
    }
    text->SetFrameItem(this);
    m_fragments.push_back(text);
    m_boxKnown = false;
}

void CPDTextFrameItem::ComputeBox() {
    if (!m_boxKnown) {
        PDTextLayoutBox(m_bullet, m_fragments, &m_position, &m_size);
        m_boxKnown = true;
    }
}

POINTS CPDTextFrameItem::GetTextPosition() {
    ComputeBox();
    return m_position;
}

POINTS CPDTextFrameItem::GetTextSize() {
    ComputeBox();
    return m_size;
}

POINTS CPDTextFrameItem::GetContentOrigin() {
    // (0, 0) means not computed yet. Fragments should be in place before the first call, as adding
    // one later renews the box but not this point.
    if (m_origin.x == 0 && m_origin.y == 0) {
        m_origin = PDRectCenter16(GetTextPosition(), GetTextSize());
    }
    return m_origin;
}

POINTS CPDTextFrameItem::GetAnimatedOrigin() {
    POINTS o = GetContentOrigin();
    // An origin of 32000 shifted by 1000 stops at 32767.
    return POINTS{Clamp16(o.x + m_shift.x), Clamp16(o.y + m_shift.y)};
}
