// A paragraph under animation: its split into word or letter items, the per-target
// operations that act on the whole paragraph or hand on to one item, and the items' own.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "anim_geometry.h"
#include "composite_object.h"
#include "memory.h"
#include "shape.h"
#include "page_resources.h"
#include "text_anim_item.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_frame_item.h"
#include "text_object.h"

namespace {

// Splits a paragraph into items by cloning ranges of its text objects, then routes operations by
// target: a whole-paragraph target acts on the bullet and the drawn texts, a letter target goes to
// the item at its itemIndex. The items own the clones; the paragraph lists them too and draws them
// in place of its text objects while that list has entries. Paragraph and item keep separate
// CPDAnimState values, so opacity set on one is not seen on the other. Moves, scales and turns
// start from a placement saved once, so repeated calls replace each other. Letter targets need
// SplitItems first; another kind of split needs DeleteItems.
constexpr WCHAR kFrameSpace = 0x20;
// The two colour flags combine: 0x30 covers the bullet and the texts.
constexpr DWORD kFrameTextColors = 0x10;
constexpr DWORD kFrameBulletColors = 0x20;
// Skew is kept in tenths of a degree, so 3600 is one full turn and a skew of 450 is handed on as
// 45.0.
constexpr int kFrameFullTurn = 3600;
// Mode 1 draws the text where it stands at rest.
constexpr int kFramePlainMode = 1;

// A value that is no number (a factor from a failed computation) counts as 0.
SHORT FrameClamp16(double v) { return std::isnan(v) ? 0 : static_cast<SHORT>(std::clamp(v, -32768.0, 32767.0)); }

// The characters a text object holds, never more than its string has; -1 without a string.
int FrameAnimChars(CPDTextObject* text, const WCHAR** chars) {
    *chars = nullptr;
    // -1 means there is no wide string to split, while 0 means there is one without characters.
    // Loops that run to n do nothing for either value, but the word split tells them apart.
    if (!text || !(text->GetRecord().flags & kPDTextWideChars)) {
        return -1;
    }
    CPDStringObject* string = text->GetStringObject(nullptr);
    if (!string) {
        return -1;
    }
    const auto* held = static_cast<const WCHAR*>(text->GetText());
    if (!held) {
        return 0;
    }
    // The three counts can disagree, so the smallest bounds the later reads of chars. With a
    // record count of 10, a string count of 10 and 13 bytes held, 13 / 2 gives 6 characters and
    // the odd byte is dropped.
    DWORD count = std::min({text->GetRecord().count, string->GetCount(),
                            static_cast<DWORD>(string->GetTextBytes() / sizeof(WCHAR))});
    *chars = held;
    return static_cast<int>(count);
}

// Null when the frame, its shape or the parent composite is absent; the placement is then not
// saved, and the next call tries again.
CPDCompositeObject* FrameComposite(CPDTextFrame* frame) {
    CPDShape* shape = frame ? frame->GetOwnerShape() : nullptr;
    return shape ? shape->GetParentComposite() : nullptr;
}

COLORREF FrameColorAt(const BYTE* entry) { return RGB(entry[0], entry[1], entry[2]); }

// Appends one entry of three bytes in the order red, green, blue, the same order FrameColorAt
// reads.
void FramePutColor(std::vector<BYTE>& all, DWORD color) {
    all.push_back(GetRValue(color));
    all.push_back(GetGValue(color));
    all.push_back(GetBValue(color));
}

// Copies the collected bytes into a block from PDAlloc that passes to the caller. The count is in
// colours, not bytes: 9 bytes give 3. An empty list or a failed allocation gives null with a count
// of 0.
BYTE* FrameColorBlock(const std::vector<BYTE>& all, int* count) {
    *count = 0;
    if (all.empty()) {
        return nullptr;
    }
    auto* out = static_cast<BYTE*>(PDAlloc(static_cast<DWORD>(all.size())));
    if (!out) {
        return nullptr;
    }
    std::memcpy(out, all.data(), all.size());
    *count = static_cast<int>(all.size() / 3);
    return out;
}

// Setting and getting share this test, so a shape bullet neither takes nor yields an entry and the
// texts' entries keep the same positions in both directions.
bool FrameBulletTakesColor(IPDAnimItem* bullet) { return bullet && !bullet->IsShape(); }

void FrameBulletSetColor(IPDAnimItem* bullet, const BYTE* entry) {
    PDRgb rgb = {entry[0], entry[1], entry[2]};
    // The bullet sees an array of exactly one colour, so its own running index starts at 0 and is
    // dropped afterwards; FrameSetColors counts the entries used.
    int at = 0;
    bullet->SetColors(&rgb, 1, &at, 0);
}

void FrameBulletColor(IPDAnimItem* bullet, std::vector<BYTE>& all) {
    int n = 0;
    PDRgb* colors = bullet->GetColors(&n, 0, 0);
    if (colors && n > 0) {
        all.push_back(colors[0].red);
        all.push_back(colors[0].green);
        all.push_back(colors[0].blue);
    }
    // The array belongs to this function once returned; deleting null is harmless, so the empty
    // case needs no branch.
    delete[] colors;
}

// The shared colour walk of the paragraph and of an item: bullet first, then the texts.
void FrameSetColors(IPDAnimItem* bullet, const std::vector<CPDTextObject*>& texts, const BYTE* colors, int count,
                    int available, int* used, DWORD flags) {
    *used = 0;
    // A single colour is shared: with count 1 the index stays 0, so bullet and texts all read
    // entry 0 and used ends at 0. With more, each taker advances it: count 3, both flags, a bullet
    // that takes colour and two texts use entries 0, 1 and 2, and used ends at 3. Without the
    // bullet flag the first text takes entry 0.
    if ((flags & kFrameBulletColors) && FrameBulletTakesColor(bullet) && available > 0) {
        FrameBulletSetColor(bullet, colors);
        if (count > 1) {
            ++*used;
        }
    }
    if (flags & kFrameTextColors) {
        for (CPDTextObject* text : texts) {
            const BYTE* entry = PDColorEntry(colors, available, count > 1 ? *used : 0);
            // When the entries run out, the remaining texts keep the colours they have.
            if (!entry) {
                break;
            }
            text->SetColor(FrameColorAt(entry));
            if (count > 1) {
                ++*used;
            }
        }
    }
}

// Collects in the order FrameSetColors hands out, bullet and then texts, so the result can be
// passed back with the same flags and land on the same parts.
BYTE* FrameGetColors(IPDAnimItem* bullet, const std::vector<CPDTextObject*>& texts, int* count, DWORD flags) {
    std::vector<BYTE> all;
    if ((flags & kFrameBulletColors) && FrameBulletTakesColor(bullet)) {
        FrameBulletColor(bullet, all);
    }
    if (flags & kFrameTextColors) {
        for (CPDTextObject* text : texts) {
            FramePutColor(all, text->GetColor());
        }
    }
    return FrameColorBlock(all, count);
}

// Union of the bullet's bounds and each text's.
void FrameUnion(RECT* out, IPDAnimItem* bullet, const std::vector<CPDTextObject*>& texts,
                void (CPDTextObject::*part)(RECT*)) {
    // The result is gathered in a local and written at the end. The part argument selects which of
    // a text's rectangles counts, while the bullet contributes its GetBounds whichever is chosen.
    // Visibility is not looked at, so hidden texts still widen the box.
    RECT r{};
    if (bullet) {
        RECT b{};
        bullet->GetBounds(&b);
        PDUniteBounds(&r, b, true);
    }
    for (CPDTextObject* text : texts) {
        RECT t{};
        (text->*part)(&t);
        PDUniteBounds(&r, t, true);
    }
    *out = r;
}

}  // namespace

// ---- Split ----

bool CPDTextFrame::IsWholeFrameTarget(const CPDAnimTarget* target) {
    // A missing target or a negative value in one of these three fields means the whole paragraph.
    // The itemIndex is not tested here: a letter target with an unusable itemIndex is still a
    // letter target, and FrameItemOf then finds no item for it.
    return !target || target->index < 0 || target->firstLetter < 0 || target->lastLetter < 0;
}

const std::vector<CPDTextObject*>& CPDTextFrame::GetDrawnTextObjects() const {
    // The fragments are clones of the text objects, so drawing both lists would show the text
    // twice. A split that yields no fragment leaves the originals in use.
    return m_fragments.empty() ? m_textObjects : m_fragments;
}

void CPDTextFrame::SplitItems(int kind) {
    // An existing split is kept even when another kind is asked for; DeleteItems has to come
    // first. Kind 1 splits by letters, kind 2 by words.
    if (!m_items.empty() || (kind != 1 && kind != 2)) {
        return;
    }
    auto* first = new (std::nothrow) CPDTextFrameItem(this);
    if (!first) {
        return;
    }
    // The first item exists before any text is read, so a paragraph without characters still ends
    // up with one empty item and counts as split.
    m_items.push_back(first);
    m_itemsKind = kind;
    bool bulletPending = true;
    CPDTextFrameItem* current = first;
    // Puts a fragment into the given item, or into a new one when none is given, and returns the
    // item that took it. The fragment is listed twice, in the paragraph for drawing and in the
    // item, which owns it.
    auto give = [&](CPDTextObject* fragment, CPDTextFrameItem* into) {
        if (!into) {
            into = new (std::nothrow) CPDTextFrameItem(this);
            if (!into) {
                // No item has taken the fragment yet, so it must be freed here or it would leak.
                // The null result makes the next fragment try a new item.
                delete fragment;
                return static_cast<CPDTextFrameItem*>(nullptr);
            }
            m_items.push_back(into);
        }
        m_fragments.push_back(fragment);
        // The bullet goes with the first fragment placed, whichever item that is, and both sides
        // are linked so that either can find the other. Later fragments leave it there, so the
        // bullet animates with one item.
        if (bulletPending && m_bulletAdapter) {
            m_bulletAdapter->SetFrameItem(into);
            into->SetBulletItem(m_bulletAdapter);
        }
        bulletPending = false;
        into->AddTextObject(fragment);
        return into;
    };
    if (kind == 2) {
        // Words end at spaces; the spaces between two words go with the following one.
        for (CPDTextObject* text : m_textObjects) {
            const WCHAR* chars = nullptr;
            const int n = FrameAnimChars(text, &chars);
            // An object without a wide string is passed over and leaves current as it is, so the
            // next object can still join the item before it.
            if (n < 0) {
                continue;
            }
            bool inWord = false;
            int start = 0;
            for (int i = 0; i < n; ++i) {
                if (chars[i] != kFrameSpace) {
                    inWord = true;
                    continue;
                }
                // Only a space that follows a letter closes a word; leading and repeated spaces
                // just stay in the pending range. For "ab cd" the space at 2 clones 0 to 1, then
                // start becomes 2 and the rest, 2 to 4, is " cd".
                if (inWord) {
                    if (CPDTextObject* f = text->CloneRange(start, i - 1)) {
                        give(f, current);
                    }
                    start = i;
                    inWord = false;
                    // Null asks for a new item for the next fragment. Until the first word closes,
                    // current is still the item made up front.
                    current = nullptr;
                }
            }
            // The rest joins the current item: the next object's first fragment follows it.
            if (CPDTextObject* f = text->CloneRange(start, n - 1)) {
                // Keeping the item lets a word that runs across two text objects stay whole: "ab"
                // followed by "cd e" gives one item with the fragments "ab" and "cd", and a second
                // with " e".
                current = give(f, current);
            }
        }
        return;
    }
    // Letters: one item per non-space character, the spaces before it going with it.
    bool firstTaken = false;
    for (CPDTextObject* text : m_textObjects) {
        const WCHAR* chars = nullptr;
        const int n = FrameAnimChars(text, &chars);
        int start = 0;
        for (int i = 0; i < n; ++i) {
            if (chars[i] == kFrameSpace) {
                continue;
            }
            // In "a b" the letter at 0 clones 0 to 0 and the one at 2 clones 1 to 2, so the space
            // travels with "b". Spaces after an object's last letter go into no fragment, as start
            // is local to the object.
            if (CPDTextObject* f = text->CloneRange(start, i)) {
                // The first letter fills the item made up front, and each later one gets its own.
                // The flag outlives the object loop, so a new text object does not return to the
                // first item.
                give(f, firstTaken ? nullptr : first);
                firstTaken = true;
            }
            start = i + 1;
        }
    }
}

void CPDTextFrame::DeleteItems() {
    // The bullet outlives the items, so its link back is cleared before the item it points to is
    // deleted.
    if (m_bulletAdapter && !m_items.empty()) {
        m_bulletAdapter->SetFrameItem(nullptr);
    }
    for (CPDTextFrameItem* item : m_items) {
        delete item;
    }
    m_items.clear();
    // Deleting the items has already freed the fragments, so the list is just emptied. The
    // paragraph's own text objects are drawn again from here on.
    m_fragments.clear();
    m_itemsKind = 0;
}

void CPDTextFrame::GetWordLetterRange(int word, int* first, int* last) {
    // Finds the letter indexes of a word, counting from 0 over all text objects and leaving spaces
    // out. For "ab cd" and word 1, "a" and "b" are letters 0 and 1, so the result is 2 to 3. If
    // the word does not exist, the outputs describe the last word met; without any word, first is
    // 0 and last is not written.
    if (!first || !last) {
        return;
    }
    *first = 0;
    int letters = 0;
    int words = 0;
    for (CPDTextObject* text : m_textObjects) {
        const WCHAR* chars = nullptr;
        const int n = FrameAnimChars(text, &chars);
        bool inWord = false;
        for (int i = 0; i <= n; ++i) {
            // One step past the end counts as a space, which closes a word at the end of its
            // object. Testing i == n first also keeps chars[n] from being read, and chars may be
            // null when n is 0.
            const bool space = i == n || chars[i] == kFrameSpace;
            if (!space) {
                if (!inWord) {
                    inWord = true;
                    *first = letters;
                }
                ++letters;
                continue;
            }
            if (inWord) {
                *last = letters - 1;
                if (words == word) {
                    return;
                }
                ++words;
                inWord = false;
            }
        }
    }
}

// ---- Placement ----

namespace {

CPDTextFrameItem* FrameItemOf(const std::vector<CPDTextFrameItem*>& items, const CPDAnimTarget* target) {
    // Null stands both for a whole-paragraph target and for an itemIndex outside the list. Callers
    // that must tell these apart test IsWholeFrameTarget first; the others fall back to the
    // paragraph in both cases.
    if (CPDTextFrame::IsWholeFrameTarget(target) || target->itemIndex < 0 ||
        target->itemIndex >= static_cast<int>(items.size())) {
        return nullptr;
    }
    return items[static_cast<size_t>(target->itemIndex)];
}

}  // namespace

void CPDTextFrame::SaveOriginalPlacement() {
    CPDCompositeObject* composite = FrameComposite(this);
    // Saved once, before the first change: a second save could take an already animated placement
    // as the starting point. Without a composite the flag stays false and a later call tries
    // again.
    if (m_anim.saved || !composite) {
        return;
    }
    m_anim.originalPosition = m_anim.animatedPosition = composite->GetTargetOriginalPosition(nullptr);
    m_anim.originalSize = m_anim.animatedSize = composite->GetTargetOriginalSize(nullptr);
    m_anim.originalAngle = m_anim.animatedAngle = 0;
    m_anim.saved = true;
}

void CPDTextFrame::DrawAnimated(HDC* dc, int mode, const CPDAnimTarget* target, IPDRecordDocument* doc) {
    // Saving comes before the split into paragraph and item, so the paragraph's starting placement
    // is known even when just a letter is drawn.
    SaveOriginalPlacement();
    if (!IsWholeFrameTarget(target)) {
        if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
            item->DrawAnimated(dc, mode, target, doc);
        }
        // A letter target without an item draws nothing; it does not fall back to the whole
        // paragraph.
        return;
    }
    if (m_bulletAdapter) {
        m_bulletAdapter->DrawContent(dc, mode == kFramePlainMode, nullptr);
    }
    for (CPDTextObject* text : GetDrawnTextObjects()) {
        text->DrawContent(dc, mode == kFramePlainMode, nullptr);
    }
}

void CPDTextFrame::DrawExceptTargets(HDC* dc, int mode, const std::vector<const CPDAnimTarget*>& list,
                                     IPDRecordDocument* doc) {
    SaveOriginalPlacement();
    if (list.empty()) {
        DrawAnimated(dc, mode, nullptr, nullptr);
        return;
    }
    // An entry for the whole paragraph leaves nothing over to draw here. The null test also lets
    // the loop below use each entry without checking it again.
    if (std::any_of(list.begin(), list.end(), [](const CPDAnimTarget* t) { return !t || t->firstLetter < 0; })) {
        return;
    }
    for (size_t i = 0; i < m_items.size(); ++i) {
        // With three items and one target whose itemIndex is 1, items 0 and 2 are drawn. Several
        // targets may name the same item; one match is enough to leave it out.
        const bool animated = std::any_of(list.begin(), list.end(),
                                          [&](const CPDAnimTarget* t) { return t->itemIndex == static_cast<int>(i); });
        if (!animated && m_items[i]) {
            m_items[i]->DrawAnimated(dc, mode, nullptr, doc);
        }
    }
}

void CPDTextFrame::SetTargetVisible(bool visible, const CPDAnimTarget* target) {
    if (!IsWholeFrameTarget(target)) {
        if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
            item->SetVisible(visible, target);
        }
        return;
    }
    if (m_bulletAdapter) {
        m_bulletAdapter->SetVisible(visible);
    }
    for (CPDTextObject* text : GetDrawnTextObjects()) {
        // The flag is set on the drawn objects, so during a split it lands on the fragments and
        // not on the paragraph's own text objects.
        text->m_visible = visible ? 1 : 0;
    }
}

bool CPDTextFrame::IsTargetVisible(const CPDAnimTarget* target) {
    if (!IsWholeFrameTarget(target)) {
        CPDTextFrameItem* item = FrameItemOf(m_items, target);
        // A target whose item cannot be found counts as visible.
        return item ? item->IsVisible(target) : true;
    }
    // The paragraph is visible only if the bullet and each drawn text are, so one hidden letter
    // makes this false. HasVisibleText asks the opposite question and is satisfied by a single
    // visible part, the bullet included.
    bool visible = !m_bulletAdapter || m_bulletAdapter->IsVisible();
    for (CPDTextObject* text : GetDrawnTextObjects()) {
        visible = visible && text->m_visible != 0;
    }
    return visible;
}

bool CPDTextFrame::HasVisibleText() {
    if (m_bulletAdapter && m_bulletAdapter->IsVisible()) {
        return true;
    }
    const auto& texts = GetDrawnTextObjects();
    return std::any_of(texts.begin(), texts.end(), [](CPDTextObject* t) { return t->m_visible != 0; });
}

void CPDTextFrame::SetTargetEffectFlag(BYTE bits, bool on, const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        // This changes the paragraph's own state; the items' flags stay as they are, and
        // TestTargetEffectFlag reads from the same side for the same target.
        PDAnimStateSetFlag(m_anim, bits, on);
    } else if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
        item->SetEffectFlag(bits, on, target);
    }
}

BYTE CPDTextFrame::TestTargetEffectFlag(BYTE bits, const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        return m_anim.effectFlags & bits;
    }
    CPDTextFrameItem* item = FrameItemOf(m_items, target);
    return item ? item->TestEffectFlag(bits, target) : 0;
}

void CPDTextFrame::CreateTargetMask(HDC* dc, bool inverted, const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        RECT r{};
        // The null target makes the mask cover the union of the bullet and the drawn texts.
        GetLayoutBounds(&r, nullptr);
        PDAnimStateCreateMask(m_anim, dc, r, inverted);
    } else if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
        item->CreateMask(dc, inverted, target);
    }
}

void CPDTextFrame::FreeTargetMask(const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        PDAnimStateFreeMask(m_anim);
    } else if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
        item->FreeMask(target);
    }
}

void CPDTextFrame::SetTargetMask(const PDAnimMask& mask, const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        PDAnimStateSetMask(m_anim, mask);
    } else if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
        item->SetMask(mask, target);
    }
}

bool CPDTextFrame::GetTargetMask(PDAnimMask* out, const CPDAnimTarget* target) {
    if (!IsWholeFrameTarget(target)) {
        // If no item is found, the paragraph's mask is handed out, so the output is filled on each
        // path. Opacity differs here: a missing item reads as 1.0.
        if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
            item->GetMask(out, target);
            return true;
        }
    }
    *out = m_anim.mask;
    return true;
}

void CPDTextFrame::SetTargetOpacity(float opacity, const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        PDAnimStateSetOpacity(m_anim, opacity);
    } else if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
        item->SetOpacity(opacity, target);
    }
}

float CPDTextFrame::GetTargetOpacity(const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        return m_anim.opacity;
    }
    CPDTextFrameItem* item = FrameItemOf(m_items, target);
    return item ? item->GetOpacity(target) : 1.0f;
}

void CPDTextFrame::SetTargetSkew(SHORT x, SHORT y, const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        PDAnimStateSetSkew(m_anim, x, y);
    } else if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
        item->SetSkew(x, y, target);
    }
}

const PDSkewPair* CPDTextFrame::GetTargetSkew(const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        // The pointer leads into the live state and not to a copy. One taken from an item dies
        // with it in DeleteItems, and a letter target without an item gives null.
        return &m_anim.skew;
    }
    CPDTextFrameItem* item = FrameItemOf(m_items, target);
    return item ? item->GetSkew(target) : nullptr;
}

bool CPDTextFrame::GetTargetKeyColor(BYTE out[3], HDC* dc, const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        PDAnimStateKeyColor(m_anim, out);
        return true;
    }
    CPDTextFrameItem* item = FrameItemOf(m_items, target);
    if (!item) {
        // False leaves the output bytes unwritten.
        return false;
    }
    item->GetKeyColor(out, dc, target);
    return true;
}

void CPDTextFrame::MoveTargetBy(int dx, int dy, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (!IsWholeFrameTarget(target)) {
        if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
            item->MoveBy(dx, dy, target);
        }
        return;
    }
    // The offset counts from the saved position, not from the last move: from x 100, moves by 30
    // and then 50 end at 150. The sum is formed as a double and then clamped, so 32000 + 1000
    // stops at 32767 and does not wrap.
    m_anim.animatedPosition = {FrameClamp16(double(m_anim.originalPosition.x) + dx),
                               FrameClamp16(double(m_anim.originalPosition.y) + dy)};
    // The shift is taken from the clamped position, so both agree: in the 32000 + 1000 case it is
    // 767, while the bullet is still given the full 1000.
    SetAnimatedShift({static_cast<SHORT>(m_anim.animatedPosition.x - m_anim.originalPosition.x),
                      static_cast<SHORT>(m_anim.animatedPosition.y - m_anim.originalPosition.y)});
    if (m_bulletAdapter) {
        m_bulletAdapter->MoveBy(dx, dy, target);
    }
    for (CPDTextObject* text : GetDrawnTextObjects()) {
        text->FitToOwner(target);
    }
}

void CPDTextFrame::ScaleTargetBy(float sx, float sy, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (!IsWholeFrameTarget(target)) {
        if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
            item->ScaleBy(sx, sy, target);
        }
        return;
    }
    // Scales the saved size, so factors do not multiply up over repeated calls. Adding 0.5 and
    // truncating turns 101 * 0.5 = 50.5 into 51, but a factor of -0.5 gives -50 where an item's
    // ScaleBy gives -51.
    m_anim.animatedSize = {FrameClamp16(std::trunc(m_anim.originalSize.x * static_cast<double>(sx) + 0.5)),
                           FrameClamp16(std::trunc(m_anim.originalSize.y * static_cast<double>(sy) + 0.5))};
    if (m_bulletAdapter) {
        m_bulletAdapter->ScaleBy(sx, sy, target);
    }
    for (CPDTextObject* text : GetDrawnTextObjects()) {
        text->FitToOwner(target);
    }
}

void CPDTextFrame::RotateTargetBy(int angle, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (!IsWholeFrameTarget(target)) {
        if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
            item->RotateBy(angle, target);
        }
        return;
    }
    // Counts from the saved angle, which is set to 0 on saving, so the argument is the total turn
    // and not a step. The texts are refitted through FitToOwnerAlt here, unlike after a move or
    // scale.
    m_anim.animatedAngle = static_cast<SHORT>(m_anim.originalAngle + angle);
    if (m_bulletAdapter) {
        m_bulletAdapter->RotateBy(angle, target);
    }
    for (CPDTextObject* text : GetDrawnTextObjects()) {
        text->FitToOwnerAlt(target);
    }
}

POINTS CPDTextFrame::GetTargetSavedPosition(const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        // This is the position of the laid-out text, whereas GetTargetPosition reports the
        // animated one that starts from the composite. A letter target without an item gives
        // zeros.
        return GetTextPosition();
    }
    CPDTextFrameItem* item = FrameItemOf(m_items, target);
    return item ? item->GetTextPosition() : POINTS{};
}

POINTS CPDTextFrame::GetTargetPosition(const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    CPDTextFrameItem* item = FrameItemOf(m_items, target);
    // Whole-paragraph targets and letter targets without an item both read the paragraph's value.
    // Saving first makes the answer the composite's placement when nothing has moved yet.
    return item ? item->GetPosition(target) : m_anim.animatedPosition;
}

POINTS CPDTextFrame::GetTargetSavedSize(const CPDAnimTarget* target) {
    if (IsWholeFrameTarget(target)) {
        return GetTextBoxSize();
    }
    CPDTextFrameItem* item = FrameItemOf(m_items, target);
    return item ? item->GetTextSize() : POINTS{};
}

POINTS CPDTextFrame::GetTargetSize(const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    CPDTextFrameItem* item = FrameItemOf(m_items, target);
    return item ? item->GetSize(target) : m_anim.animatedSize;
}

SHORT CPDTextFrame::GetTargetAngle(const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    CPDTextFrameItem* item = FrameItemOf(m_items, target);
    return item ? item->GetAngle(target) : m_anim.animatedAngle;
}

void CPDTextFrame::GetBounds(RECT* out, const CPDAnimTarget* target, bool withSkew) {
    if (!IsWholeFrameTarget(target)) {
        *out = {};
        // The rectangle was emptied beforehand, so a missing item reports an empty one.
        // GetLayoutBounds and GetFrameBounds report the paragraph's in that case.
        if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
            item->GetBounds(out, target, withSkew);
        }
        return;
    }
    FrameUnion(out, m_bulletAdapter, GetDrawnTextObjects(), &CPDTextObject::GetFrameBoundsAlt);
    // The remainder drops whole turns, so 3600 or -7200 leaves the rectangle alone. Just the x
    // skew widens it.
    if (withSkew && m_anim.skew.x % kFrameFullTurn != 0) {
        SkewRectByAngle(out, out, m_anim.skew.x * 0.1f);
    }
}

void CPDTextFrame::GetLayoutBounds(RECT* out, const CPDAnimTarget* target) {
    if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
        item->GetLayoutBounds(out, target);
        return;
    }
    FrameUnion(out, m_bulletAdapter, GetDrawnTextObjects(), &CPDTextObject::GetTextAreaBounds);
}

void CPDTextFrame::GetFrameBounds(RECT* out, const CPDAnimTarget* target) {
    if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
        item->GetFrameBounds(out, target);
        return;
    }
    FrameUnion(out, m_bulletAdapter, GetDrawnTextObjects(), &CPDTextObject::GetFrameBounds);
}

void CPDTextFrame::SetTargetColors(const BYTE* colors, int count, int* used, DWORD flags,
                                   const CPDAnimTarget* target, int available) {
    // On this early return the used count is not written.
    if (!colors || count <= 0 || !used) {
        return;
    }
    *used = 0;
    // A negative value means that as many entries can be read as count states. It is resolved
    // before the branch, so paragraph and item work with the same limit.
    if (available < 0) {
        available = count;
    }
    if (!IsWholeFrameTarget(target)) {
        if (CPDTextFrameItem* item = FrameItemOf(m_items, target)) {
            item->SetColors(colors, count, used, flags, target, available);
        }
        return;
    }
    FrameSetColors(m_bulletAdapter, GetDrawnTextObjects(), colors, count, available, used, flags);
}

BYTE* CPDTextFrame::GetTargetColors(int* count, DWORD flags, const CPDAnimTarget* target) {
    *count = 0;
    if (!IsWholeFrameTarget(target)) {
        CPDTextFrameItem* item = FrameItemOf(m_items, target);
        return item ? item->GetColors(count, flags, target) : nullptr;
    }
    // The block belongs to the caller, as FrameColorBlock allocates it; null comes with a count of
    // 0.
    return FrameGetColors(m_bulletAdapter, GetDrawnTextObjects(), count, flags);
}

void CPDTextFrame::ResetColors(bool restore) {
    if (m_bulletAdapter) {
        m_bulletAdapter->SetGrayed(restore);
    }
    // Reaches the fragments during a split and the paragraph's own text objects otherwise.
    for (CPDTextObject* text : GetDrawnTextObjects()) {
        text->SetTextColorFrom(restore);
    }
}

// ---- Items ----

void CPDTextFrameItem::SetBulletItem(IPDAnimItem* bullet) {
    m_bulletItem = bullet;
    // The layout box can measure a text bullet only. For another kind, or for null, the cast gives
    // null and the box is built from the fragments alone.
    auto* text = dynamic_cast<CPDTextObjectAdapter*>(bullet);
    m_bullet = text ? text->GetText() : nullptr;
    // The bullet is part of the box, so a box computed earlier no longer holds.
    m_boxKnown = false;
}

void CPDTextFrameItem::SaveOriginalPlacement() {
    CPDCompositeObject* composite = FrameComposite(m_owner);
    if (m_anim.saved || !composite) {
        return;
    }
    // An item starts from the composite's placement as a whole, not from where its own word
    // stands; GetTextPosition gives the latter.
    m_anim.originalPosition = m_anim.animatedPosition = composite->GetTargetOriginalPosition(nullptr);
    m_anim.originalSize = m_anim.animatedSize = composite->GetTargetOriginalSize(nullptr);
    m_anim.originalAngle = m_anim.animatedAngle = 0;
    m_anim.saved = true;
}

void CPDTextFrameItem::DrawAnimated(HDC* dc, int mode, const CPDAnimTarget*, IPDRecordDocument*) {
    SaveOriginalPlacement();
    if (m_bulletItem) {
        m_bulletItem->DrawContent(dc, mode == kFramePlainMode, nullptr);
    }
    for (CPDTextObject* text : m_fragments) {
        text->DrawContent(dc, mode == kFramePlainMode, nullptr);
    }
}

void CPDTextFrameItem::SetVisible(bool visible, const CPDAnimTarget*) {
    if (m_bulletItem) {
        m_bulletItem->SetVisible(visible);
    }
    for (CPDTextObject* text : m_fragments) {
        text->m_visible = visible ? 1 : 0;
    }
}

bool CPDTextFrameItem::IsVisible(const CPDAnimTarget*) {
    // As for the paragraph, one hidden part is enough for false; an item without bullet and
    // fragments counts as visible.
    bool visible = !m_bulletItem || m_bulletItem->IsVisible();
    for (CPDTextObject* text : m_fragments) {
        visible = visible && text->m_visible != 0;
    }
    return visible;
}

void CPDTextFrameItem::SetEffectFlag(BYTE bits, bool on, const CPDAnimTarget*) { PDAnimStateSetFlag(m_anim, bits, on); }
BYTE CPDTextFrameItem::TestEffectFlag(BYTE bits, const CPDAnimTarget*) { return m_anim.effectFlags & bits; }

void CPDTextFrameItem::CreateMask(HDC* dc, bool inverted, const CPDAnimTarget* target) {
    RECT r{};
    // The mask covers this item's bullet and fragments, not the paragraph.
    GetLayoutBounds(&r, target);
    PDAnimStateCreateMask(m_anim, dc, r, inverted);
}

void CPDTextFrameItem::FreeMask(const CPDAnimTarget*) { PDAnimStateFreeMask(m_anim); }
void CPDTextFrameItem::SetMask(const PDAnimMask& mask, const CPDAnimTarget*) { PDAnimStateSetMask(m_anim, mask); }
void CPDTextFrameItem::GetMask(PDAnimMask* out, const CPDAnimTarget*) { *out = m_anim.mask; }
void CPDTextFrameItem::SetOpacity(float opacity, const CPDAnimTarget*) { PDAnimStateSetOpacity(m_anim, opacity); }
float CPDTextFrameItem::GetOpacity(const CPDAnimTarget*) { return m_anim.opacity; }
void CPDTextFrameItem::SetSkew(SHORT x, SHORT y, const CPDAnimTarget*) { PDAnimStateSetSkew(m_anim, x, y); }
const PDSkewPair* CPDTextFrameItem::GetSkew(const CPDAnimTarget*) { return &m_anim.skew; }
void CPDTextFrameItem::GetKeyColor(BYTE out[3], HDC*, const CPDAnimTarget*) { PDAnimStateKeyColor(m_anim, out); }

void CPDTextFrameItem::MoveBy(int dx, int dy, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    m_anim.animatedPosition = {FrameClamp16(double(m_anim.originalPosition.x) + dx),
                               FrameClamp16(double(m_anim.originalPosition.y) + dy)};
    // GetAnimatedOrigin adds this shift to the content origin, so it has to follow each change of
    // the position.
    SetAnimatedShift({static_cast<SHORT>(m_anim.animatedPosition.x - m_anim.originalPosition.x),
                      static_cast<SHORT>(m_anim.animatedPosition.y - m_anim.originalPosition.y)});
    if (m_bulletItem) {
        m_bulletItem->MoveBy(dx, dy, target);
    }
    for (CPDTextObject* text : m_fragments) {
        text->FitToOwner(target);
    }
}

void CPDTextFrameItem::ScaleBy(float sx, float sy, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    // Half away from zero at this level.
    auto scaled = [](SHORT v, float f) {
        // The sign picks the direction: 50.5 becomes 51 and -50.5 becomes -51. A factor that is
        // not a number fails the comparison, takes the second branch and ends as 0.
        double s = v * static_cast<double>(f);
        return FrameClamp16(s > 0 ? std::trunc(s + 0.5) : std::trunc(s - 0.5));
    };
    m_anim.animatedSize = {scaled(m_anim.originalSize.x, sx), scaled(m_anim.originalSize.y, sy)};
    if (m_bulletItem) {
        m_bulletItem->ScaleBy(sx, sy, target);
    }
    for (CPDTextObject* text : m_fragments) {
        text->FitToOwner(target);
    }
}

void CPDTextFrameItem::RotateBy(int angle, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    // The total turn from the saved angle, so turning by 100 and then by 300 ends at 300.
    m_anim.animatedAngle = static_cast<SHORT>(m_anim.originalAngle + angle);
    if (m_bulletItem) {
        m_bulletItem->RotateBy(angle, target);
    }
    for (CPDTextObject* text : m_fragments) {
        text->FitToOwnerAlt(target);
    }
}

POINTS CPDTextFrameItem::GetPosition(const CPDAnimTarget*) {
    SaveOriginalPlacement();
    return m_anim.animatedPosition;
}

POINTS CPDTextFrameItem::GetSize(const CPDAnimTarget*) {
    SaveOriginalPlacement();
    return m_anim.animatedSize;
}

SHORT CPDTextFrameItem::GetAngle(const CPDAnimTarget*) {
    SaveOriginalPlacement();
    return m_anim.animatedAngle;
}

void CPDTextFrameItem::GetBounds(RECT* out, const CPDAnimTarget*, bool withSkew) {
    FrameUnion(out, m_bulletItem, m_fragments, &CPDTextObject::GetFrameBoundsAlt);
    // Uses the item's own skew; one set on the whole paragraph does not count here.
    if (withSkew && m_anim.skew.x % kFrameFullTurn != 0) {
        SkewRectByAngle(out, out, m_anim.skew.x * 0.1f);
    }
}

void CPDTextFrameItem::GetLayoutBounds(RECT* out, const CPDAnimTarget*) {
    FrameUnion(out, m_bulletItem, m_fragments, &CPDTextObject::GetTextAreaBounds);
}

void CPDTextFrameItem::GetFrameBounds(RECT* out, const CPDAnimTarget*) {
    FrameUnion(out, m_bulletItem, m_fragments, &CPDTextObject::GetFrameBounds);
}

void CPDTextFrameItem::SetColors(const BYTE* colors, int count, int* used, DWORD flags, const CPDAnimTarget*,
                                 int available) {
    // The same guard as in the paragraph's SetTargetColors, needed for callers that hold an item
    // and come here directly.
    if (!colors || count <= 0 || !used) {
        return;
    }
    FrameSetColors(m_bulletItem, m_fragments, colors, count, available < 0 ? count : available, used, flags);
}

BYTE* CPDTextFrameItem::GetColors(int* count, DWORD flags, const CPDAnimTarget*) {
    *count = 0;
    return FrameGetColors(m_bulletItem, m_fragments, count, flags);
}
