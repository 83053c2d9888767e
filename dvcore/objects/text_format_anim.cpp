// The text formats that animations change: font keys, font sizes, style flags and the text
// scale, of the whole text, a paragraph, or one word or letter.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "anim_arrays.h"
#include "page_resources.h"
#include "shape.h"
#include "text_anim_item.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_frame_item.h"
#include "text_object.h"

namespace {

// Taken out of the mask before a paragraph's bullet text gets style flags, so a change made to the
// whole paragraph is not passed to the bullet for this bit.
constexpr BYTE kFormatBulletKeepsBit = 0x08;
// Both GetTargetTextRecord methods clear this many bytes without looking at the size argument, so
// a caller's buffer must hold at least 20.
constexpr int kFormatTextRecordSize = 20;

// NaN is tested first because clamp lets it through, and casting it to an integer is undefined.
// The limits are applied before the cast: 40000 becomes 32767 instead of wrapping to a negative
// size. A fraction left in v is cut off, so callers round first.
SHORT FormatClamp16(double v) {
    return std::isnan(v) ? 0 : static_cast<SHORT>(std::clamp(v, -32768.0, 32767.0));
}

// A missing text or format gives 0 rather than being left out, so a list of sizes keeps one entry
// per text and stays in step with the texts.
SHORT FormatFontSize(CPDTextObject* text) {
    CPDTextFormatObject* format = text ? text->GetFormatObject(nullptr) : nullptr;
    return format ? format->GetRecord().height : 0;
}

// Hands out entries from the running position: one each when count > 1, the single entry
// to every part otherwise; never one at or past count.
template <typename T>
class FormatEntries {
public:
    // count chooses the mode and available sets the limit, and the two must stay apart. If a list
    // of 3 has one entry left, the next paragraph gets count 3 and available 1: its first part
    // takes that entry and the rest get none. Passing count 1 would hand the entry to every part.
    // A negative available means the whole count.
    FormatEntries(const T* values, int count, int available, int* used)
        : m_values(values), m_count(count), m_available(available < 0 ? count : available), m_used(used) {}
    const T* Next() {
        const int at = m_count > 1 ? *m_used : 0;
        // A null result means the list has run out, and the callers then leave that text as it is.
        if (at < 0 || at >= m_available) {
            return nullptr;
        }
        // With a single entry the position stays at 0, so the number reported as used is 0 even
        // though the entry was applied.
        if (m_count > 1) {
            ++*m_used;
        }
        return m_values + at;
    }
    // Entries from the running position on.
    int Rest() const { return m_available - (m_count > 1 ? *m_used : 0); }
    // Points at a real entry only while Rest() is above 0, so that has to be checked first.
    const T* Here() const { return m_values + (m_count > 1 ? *m_used : 0); }
    int Available() const { return m_available; }

private:
    const T* m_values;
    int m_count;
    int m_available;
    // Points at the caller's own counter, so handing out an entry also updates the number reported
    // back. It must be set to 0 before the first entry is taken.
    int* m_used;
};

// Gives null for a missing target or an index outside the list, and a change aimed at such a
// paragraph does nothing.
CPDTextFrame* FormatFrameOf(const std::vector<CPDTextFrame*>& frames, const CPDAnimTarget* target) {
    if (!target || target->index < 0 || target->index >= static_cast<int>(frames.size())) {
        return nullptr;
    }
    return frames[static_cast<size_t>(target->index)];
}

// A target that means the whole paragraph names no single word or letter, so it gives null here,
// as does an itemIndex outside the list.
CPDTextFrameItem* FormatItemOf(const std::vector<CPDTextFrameItem*>& items, const CPDAnimTarget* target) {
    if (CPDTextFrame::IsWholeFrameTarget(target) || target->itemIndex < 0 ||
        target->itemIndex >= static_cast<int>(items.size())) {
        return nullptr;
    }
    return items[static_cast<size_t>(target->itemIndex)];
}

}  // namespace

// ---- Text body ----

void CPDTextBody::SetTargetFontKeys(const DWORD* keys, int count, int* used, bool bulletOnly,
                                    const CPDAnimTarget* target, int available) {
    if (!keys || count <= 0 || !used) {
        return;
    }
    *used = 0;
    FormatEntries<DWORD> entries(keys, count, available, used);
    if (!CPDShape::IsWholeTarget(target)) {
        // For one paragraph the caller's counter is passed straight on, so the count it ends with
        // is that paragraph's own.
        if (CPDTextFrame* frame = FormatFrameOf(m_frames, target)) {
            frame->SetTargetFontKeys(keys, count, used, bulletOnly, target, entries.Available());
        }
        return;
    }
    for (CPDTextFrame* frame : m_frames) {
        // Without this test a used-up list would have its end address passed on as if more keys
        // followed.
        if (frame && entries.Rest() > 0) {
            // The paragraph sets its counter to 0 on entry, so it gets a local one and the total
            // is added up here. With 5 keys, a paragraph with a bullet and two texts uses 3; the
            // next one starts at the fourth key with 2 available.
            int n = 0;
            frame->SetTargetFontKeys(entries.Here(), count, &n, bulletOnly, target, entries.Rest());
            *used += n;
        }
    }
}

DWORD* CPDTextBody::GetTargetFontKeys(int* count, bool bulletOnly, const CPDAnimTarget* target) {
    *count = 0;
    if (!CPDShape::IsWholeTarget(target)) {
        CPDTextFrame* frame = FormatFrameOf(m_frames, target);
        return frame ? frame->GetTargetFontKeys(count, bulletOnly, target) : nullptr;
    }
    std::vector<DWORD> all;
    // Paragraphs are visited in the order the setter uses, so each key read stands at the place
    // from which it would be set again.
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            int n = 0;
            DWORD* part = frame->GetTargetFontKeys(&n, bulletOnly, target);
            PDAnimTake(all, part, n);
        }
    }
    return PDAnimArray(all, count);
}

void CPDTextBody::SetTargetFontSizes(const SHORT* sizes, int count, int* used, const CPDAnimTarget* target,
                                     int available) {
    if (!sizes || count <= 0 || !used) {
        return;
    }
    *used = 0;
    FormatEntries<SHORT> entries(sizes, count, available, used);
    if (!CPDShape::IsWholeTarget(target)) {
        if (CPDTextFrame* frame = FormatFrameOf(m_frames, target)) {
            frame->SetTargetFontSizes(sizes, count, used, target, entries.Available());
        }
        return;
    }
    for (CPDTextFrame* frame : m_frames) {
        // As with the font keys, the position moves on by what each paragraph used, while a list
        // of one size is offered in full to each paragraph.
        if (frame && entries.Rest() > 0) {
            int n = 0;
            frame->SetTargetFontSizes(entries.Here(), count, &n, target, entries.Rest());
            *used += n;
        }
    }
}

SHORT* CPDTextBody::GetTargetFontSizes(int* count, const CPDAnimTarget* target) {
    *count = 0;
    if (!CPDShape::IsWholeTarget(target)) {
        CPDTextFrame* frame = FormatFrameOf(m_frames, target);
        return frame ? frame->GetTargetFontSizes(count, target) : nullptr;
    }
    std::vector<SHORT> all;
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            int n = 0;
            SHORT* part = frame->GetTargetFontSizes(&n, target);
            PDAnimTake(all, part, n);
        }
    }
    return PDAnimArray(all, count);
}

void CPDTextBody::ScaleTargetText(float sx, float sy, const CPDAnimTarget* target) {
    // Has to come before the sizes below, which are worked out from originalSize. Starting from
    // the original and not from the last animated size keeps repeated steps of an effect from
    // multiplying up.
    SaveOriginalPlacement();
    if (!CPDShape::IsWholeTarget(target)) {
        if (CPDTextFrame* frame = FormatFrameOf(m_frames, target)) {
            frame->ScaleTargetText(sx, sy, target);
        }
        return;
    }
    // Adding 0.5 before cutting the fraction rounds a positive size to the nearest unit: 101
    // scaled by 0.5 is 50.5 and gives 51. The product is taken in double and limited to 16 bits
    // afterwards.
    m_anim.animatedSize = {FormatClamp16(std::trunc(m_anim.originalSize.x * static_cast<double>(sx) + 0.5)),
                           FormatClamp16(std::trunc(m_anim.originalSize.y * static_cast<double>(sy) + 0.5))};
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            frame->ScaleTargetText(sx, sy, target);
        }
    }
}

void CPDTextBody::SetTargetStyleFlags(BYTE flags, BYTE mask, const CPDAnimTarget* target) {
    if (!CPDShape::IsWholeTarget(target)) {
        if (CPDTextFrame* frame = FormatFrameOf(m_frames, target)) {
            frame->SetTargetStyleFlags(flags, mask, target);
        }
        return;
    }
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            frame->SetTargetStyleFlags(flags, mask, target);
        }
    }
}

BYTE CPDTextBody::GetTargetStyleFlags(BYTE mask, const CPDAnimTarget* target) {
    if (!CPDShape::IsWholeTarget(target)) {
        CPDTextFrame* frame = FormatFrameOf(m_frames, target);
        return frame ? frame->GetTargetStyleFlags(mask, target) : 0;
    }
    // The first paragraph present answers for the whole text, so the result does not tell whether
    // later paragraphs differ.
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            return frame->GetTargetStyleFlags(mask, target);
        }
    }
    return 0;
}

// No values are gathered: the record comes back zeroed, whatever the target.
void CPDTextBody::GetTargetTextRecord(BYTE* out, DWORD, const CPDAnimTarget*) {
    if (out) {
        std::memset(out, 0, kFormatTextRecordSize);
    }
}

// ---- Paragraph ----

void CPDTextFrame::SetTargetFontKeys(const DWORD* keys, int count, int* used, bool bulletOnly,
                                     const CPDAnimTarget* target, int available) {
    if (!keys || count <= 0 || !used) {
        return;
    }
    *used = 0;
    if (!IsWholeFrameTarget(target)) {
        if (CPDTextFrameItem* item = FormatItemOf(m_items, target)) {
            item->SetFontKeys(keys, count, used, bulletOnly, target, available);
        }
        return;
    }
    FormatEntries<DWORD> entries(keys, count, available, used);
    // The bullet takes the first entry and the texts follow. With keys A, B, C and two texts, the
    // bullet gets A and the texts B and C; without a bullet the texts start at A.
    // GetTargetFontKeys lists them in the same order.
    if (m_bulletText) {
        if (const DWORD* key = entries.Next()) {
            m_bulletText->SetFontKey(*key);
        }
    }
    if (!bulletOnly) {
        for (CPDTextObject* text : GetDrawnTextObjects()) {
            if (const DWORD* key = entries.Next()) {
                text->SetFontKey(*key);
            }
        }
    }
}

DWORD* CPDTextFrame::GetTargetFontKeys(int* count, bool bulletOnly, const CPDAnimTarget* target) {
    *count = 0;
    if (!IsWholeFrameTarget(target)) {
        CPDTextFrameItem* item = FormatItemOf(m_items, target);
        return item ? item->GetFontKeys(count, bulletOnly, target) : nullptr;
    }
    std::vector<DWORD> all;
    // A paragraph without a bullet text adds no entry for it, so the first key may belong to
    // either the bullet or a text.
    if (m_bulletText) {
        all.push_back(m_bulletText->GetFontKey());
    }
    if (!bulletOnly) {
        for (CPDTextObject* text : GetDrawnTextObjects()) {
            all.push_back(text->GetFontKey());
        }
    }
    return PDAnimArray(all, count);
}

void CPDTextFrame::SetTargetFontSizes(const SHORT* sizes, int count, int* used, const CPDAnimTarget* target,
                                      int available) {
    if (!sizes || count <= 0 || !used) {
        return;
    }
    *used = 0;
    if (!IsWholeFrameTarget(target)) {
        if (CPDTextFrameItem* item = FormatItemOf(m_items, target)) {
            item->SetFontSizes(sizes, count, used, target, available);
        }
        return;
    }
    FormatEntries<SHORT> entries(sizes, count, available, used);
    // Sizes have no bullet-only form: the bullet takes its entry first and the texts always
    // follow.
    if (m_bulletText) {
        if (const SHORT* size = entries.Next()) {
            m_bulletText->SetFontHeight(*size);
        }
    }
    for (CPDTextObject* text : GetDrawnTextObjects()) {
        if (const SHORT* size = entries.Next()) {
            text->SetFontHeight(*size);
        }
    }
}

SHORT* CPDTextFrame::GetTargetFontSizes(int* count, const CPDAnimTarget* target) {
    *count = 0;
    if (!IsWholeFrameTarget(target)) {
        CPDTextFrameItem* item = FormatItemOf(m_items, target);
        return item ? item->GetFontSizes(count, target) : nullptr;
    }
    std::vector<SHORT> all;
    if (m_bulletText) {
        all.push_back(FormatFontSize(m_bulletText));
    }
    for (CPDTextObject* text : GetDrawnTextObjects()) {
        all.push_back(FormatFontSize(text));
    }
    return PDAnimArray(all, count);
}

void CPDTextFrame::ScaleTargetText(float sx, float sy, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (!IsWholeFrameTarget(target)) {
        if (CPDTextFrameItem* item = FormatItemOf(m_items, target)) {
            item->ScaleText(sx, sy, target);
        }
        return;
    }
    RECT bounds{};
    // The rectangle itself is not used here. The call fills m_textBounds, if it is still empty,
    // from the texts as they stand before scaling.
    GetTextBounds(&bounds);
    m_anim.animatedSize = {FormatClamp16(std::trunc(m_anim.originalSize.x * static_cast<double>(sx) + 0.5)),
                           FormatClamp16(std::trunc(m_anim.originalSize.y * static_cast<double>(sy) + 0.5))};
    if (m_bulletAdapter) {
        m_bulletAdapter->ScaleTo(sx, sy, target);
    }
    for (CPDTextObject* text : GetDrawnTextObjects()) {
        text->ScaleTo(target);
    }
}

void CPDTextFrame::SetTargetStyleFlags(BYTE flags, BYTE mask, const CPDAnimTarget* target) {
    if (!IsWholeFrameTarget(target)) {
        if (CPDTextFrameItem* item = FormatItemOf(m_items, target)) {
            item->SetStyleFlags(flags, mask, target);
        }
        return;
    }
    if (m_bulletText) {
        // A mask of 0x0F reaches the bullet as 0x07, while the texts below get all of 0x0F.
        m_bulletText->SetStyleFlags(flags, static_cast<BYTE>(mask & ~kFormatBulletKeepsBit));
    }
    for (CPDTextObject* text : GetDrawnTextObjects()) {
        text->SetStyleFlags(flags, mask);
    }
}

BYTE CPDTextFrame::GetTargetStyleFlags(BYTE mask, const CPDAnimTarget* target) {
    if (!IsWholeFrameTarget(target)) {
        CPDTextFrameItem* item = FormatItemOf(m_items, target);
        return item ? item->GetStyleFlags(mask, target) : 0;
    }
    // One part answers for the paragraph: the bullet text if there is one, else the first drawn
    // text. A paragraph with neither gives 0.
    if (m_bulletText) {
        return m_bulletText->GetStyleFlags(mask);
    }
    const auto& texts = GetDrawnTextObjects();
    return texts.empty() ? 0 : texts.front()->GetStyleFlags(mask);
}

void CPDTextFrame::GetTargetTextRecord(BYTE* out, DWORD, const CPDAnimTarget*) {
    if (out) {
        std::memset(out, 0, kFormatTextRecordSize);
    }
}

// ---- Word or letter ----

void CPDTextFrameItem::SetFontKeys(const DWORD* keys, int count, int* used, bool bulletOnly, const CPDAnimTarget*,
                                   int available) {
    if (!keys || count <= 0 || !used) {
        return;
    }
    *used = 0;
    // Only the fragments' texts are changed at this level, so a bullet-only request sets nothing
    // and reports 0 entries used.
    if (bulletOnly) {
        return;
    }
    FormatEntries<DWORD> entries(keys, count, available, used);
    for (CPDTextObject* text : m_fragments) {
        if (const DWORD* key = entries.Next()) {
            text->SetFontKey(*key);
        }
    }
}

DWORD* CPDTextFrameItem::GetFontKeys(int* count, bool, const CPDAnimTarget*) {
    *count = 0;
    std::vector<DWORD> all;
    // Only the first fragment's key is reported, though SetFontKeys can give each fragment its
    // own. Given back as a list of one, that key goes to every fragment.
    if (!m_fragments.empty()) {
        all.push_back(m_fragments.front()->GetFontKey());
    }
    return PDAnimArray(all, count);
}

void CPDTextFrameItem::SetFontSizes(const SHORT* sizes, int count, int* used, const CPDAnimTarget*, int available) {
    if (!sizes || count <= 0 || !used) {
        return;
    }
    *used = 0;
    FormatEntries<SHORT> entries(sizes, count, available, used);
    for (CPDTextObject* text : m_fragments) {
        if (const SHORT* size = entries.Next()) {
            text->SetFontHeight(*size);
        }
    }
}

SHORT* CPDTextFrameItem::GetFontSizes(int* count, const CPDAnimTarget*) {
    *count = 0;
    std::vector<SHORT> all;
    // Unlike the font keys, sizes are listed for each fragment, which matches what SetFontSizes
    // hands out.
    for (CPDTextObject* text : m_fragments) {
        all.push_back(FormatFontSize(text));
    }
    return PDAnimArray(all, count);
}

void CPDTextFrameItem::ScaleText(float sx, float sy, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    // Rounds halves away from zero for both signs: 10 by 0.25 is 2.5 and gives 3, and -10 by 0.25
    // gives -3. Zero stays 0, as -0.5 is cut to 0.
    auto scaled = [](SHORT v, float f) {
        const double s = v * static_cast<double>(f);
        return FormatClamp16(s > 0 ? std::trunc(s + 0.5) : std::trunc(s - 0.5));
    };
    m_anim.animatedSize = {scaled(m_anim.originalSize.x, sx), scaled(m_anim.originalSize.y, sy)};
    // The bullet item is scaled by the factors directly, and may be absent.
    if (m_bulletItem) {
        m_bulletItem->ScaleTo(sx, sy, target);
    }
    for (CPDTextObject* text : m_fragments) {
        text->ScaleTo(target);
    }
}

void CPDTextFrameItem::SetStyleFlags(BYTE flags, BYTE mask, const CPDAnimTarget*) {
    for (CPDTextObject* text : m_fragments) {
        text->SetStyleFlags(flags, mask);
    }
}

BYTE CPDTextFrameItem::GetStyleFlags(BYTE mask, const CPDAnimTarget*) {
    // The first fragment speaks for the whole word or letter, and an item without fragments gives
    // 0.
    return m_fragments.empty() ? 0 : m_fragments.front()->GetStyleFlags(mask);
}
