// The text body under animation: a whole-text target acts on the body's own state and on
// every paragraph, a paragraph target on that paragraph alone; and the counting that turns
// a word or letter of the whole text into a paragraph and a place in it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "anim_geometry.h"
#include "composite_object.h"
#include "memory.h"
#include "shape.h"
#include "text_body.h"
#include "text_frame.h"

namespace {

// A value that is no number (a factor from a failed computation) counts as 0.
SHORT BodyClamp16(double v) { return std::isnan(v) ? 0 : static_cast<SHORT>(std::clamp(v, -32768.0, 32767.0)); }

// Most methods below branch on this test: a whole-text target works on m_anim, on every paragraph
// or on both, while any other target is looked up with BodyFrameOf.
bool BodyWhole(const CPDAnimTarget* target) { return CPDShape::IsWholeTarget(target); }

// Skew angles count 3600 to a full turn, so the bounds code multiplies them by 0.1 to get degrees:
// 450 becomes 45.0.
constexpr int kBodyFullTurn = 3600;

// Appends a PDAlloc block of n entries of size bytes and frees it.
void BodyTake(std::vector<BYTE>& all, BYTE* part, int n, int size) {
    // A paragraph with nothing to give hands back a null block, which adds no entries. The insert
    // copies the bytes, so the block can be freed at once.
    if (part) {
        all.insert(all.end(), part, part + static_cast<size_t>(n) * size);
        PDFree(part);
    }
}

// Copies the gathered bytes into one PDAlloc block that the caller owns and frees with PDFree. The
// count is in entries, not bytes: 12 bytes of size 3 give 4. An empty list or a failed allocation
// gives null with a count of 0.
BYTE* BodyBlock(const std::vector<BYTE>& all, int size, int* count) {
    *count = 0;
    if (all.empty()) {
        return nullptr;
    }
    auto* out = static_cast<BYTE*>(PDAlloc(static_cast<DWORD>(all.size())));
    if (!out) {
        return nullptr;
    }
    std::memcpy(out, all.data(), all.size());
    *count = static_cast<int>(all.size()) / size;
    return out;
}

}  // namespace

namespace {

// Gives the paragraph named by the target's index, or null for a null target, a negative index or
// one past the end. The slot itself may also hold null, so callers test the result in each case.
CPDTextFrame* BodyFrameOf(const std::vector<CPDTextFrame*>& frames, const CPDAnimTarget* target) {
    if (!target || target->index < 0 || target->index >= static_cast<int>(frames.size())) {
        return nullptr;
    }
    return frames[static_cast<size_t>(target->index)];
}

CPDCompositeObject* BodyComposite(CPDShape* owner) { return owner ? owner->GetParentComposite() : nullptr; }

}  // namespace

// Records the starting placement once; the saved flag turns later calls into no-ops, so an
// animation already under way can't overwrite its own starting point. Without a composite nothing
// is recorded and the flag stays clear, which lets a later call try again.
void CPDTextBody::SaveOriginalPlacement(IPDRecordDocument*) {
    CPDCompositeObject* composite = BodyComposite(m_owner);
    if (m_anim.saved || !composite) {
        return;
    }
    // The saved values come from the text and its shape, the original ones from the composite. The
    // two sets can differ, and moves and scales below are reckoned from the original set. Reading
    // m_owner here is sound because BodyComposite gives null when there is no owner.
    m_anim.savedPosition = GetTextPosition();
    m_anim.savedSize = GetTextSize();
    m_anim.savedAngle = m_owner->GetSavedRotation();
    m_anim.originalPosition = m_anim.animatedPosition = composite->GetTargetOriginalPosition(nullptr);
    m_anim.originalSize = m_anim.animatedSize = composite->GetTargetOriginalSize(nullptr);
    // The animated angle counts from 0, not from the shape's own rotation, which is kept apart in
    // savedAngle.
    m_anim.originalAngle = m_anim.animatedAngle = 0;
    m_anim.saved = true;
}

void CPDTextBody::DrawAnimated(HDC* dc, int mode, const CPDAnimTarget* target, IPDRecordDocument* doc) {
    // A body read from a file knows its paragraphs by their keys until something binds them.
    EnsureItems(nullptr);
    SaveOriginalPlacement(doc);
    if (BodyWhole(target)) {
        for (CPDTextFrame* frame : m_frames) {
            if (frame) {
                frame->DrawAnimated(dc, mode, target, doc);
            }
        }
    } else if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
        frame->DrawAnimated(dc, mode, target, doc);
    }
}

// Draws every paragraph, handing each one only the targets that carry its own index. A paragraph
// that no target names gets an empty list, and a target whose index matches no paragraph is
// dropped.
void CPDTextBody::DrawExceptTargets(HDC* dc, int mode, const std::vector<const CPDAnimTarget*>& list,
                                    IPDRecordDocument* doc) {
    EnsureItems(nullptr);
    SaveOriginalPlacement(doc);
    for (size_t k = 0; k < m_frames.size(); ++k) {
        if (!m_frames[k]) {
            continue;
        }
        std::vector<const CPDAnimTarget*> mine;
        for (const CPDAnimTarget* t : list) {
            if (t && t->index == static_cast<int>(k)) {
                mine.push_back(t);
            }
        }
        m_frames[k]->DrawExceptTargets(dc, mode, mine, doc);
    }
}

void CPDTextBody::SetTargetVisible(bool visible, const CPDAnimTarget* target) {
    if (BodyWhole(target)) {
        for (CPDTextFrame* frame : m_frames) {
            if (frame) {
                frame->SetTargetVisible(visible, target);
            }
        }
    } else if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
        frame->SetTargetVisible(visible, target);
    }
}

// The whole text counts as visible only if each paragraph says so, and a text without paragraphs
// counts as visible. A target that names no paragraph is also reported visible.
bool CPDTextBody::IsTargetVisible(const CPDAnimTarget* target) {
    if (!BodyWhole(target)) {
        CPDTextFrame* frame = BodyFrameOf(m_frames, target);
        return frame ? frame->IsTargetVisible(target) : true;
    }
    bool visible = true;
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            // The call stands before the && so that every paragraph is asked, even after one has
            // answered no.
            visible = frame->IsTargetVisible(target) && visible;
        }
    }
    return visible;
}

bool CPDTextBody::HasVisibleText() {
    return std::any_of(m_frames.begin(), m_frames.end(), [](CPDTextFrame* f) { return f && f->HasVisibleText(); });
}

// For the whole text the flag is kept in the body's own state and is not passed down to the
// paragraphs. TestTargetEffectFlag reads it back from the same place, so the two must keep the
// same split.
void CPDTextBody::SetTargetEffectFlag(BYTE bits, bool on, const CPDAnimTarget* target) {
    if (BodyWhole(target)) {
        PDAnimStateSetFlag(m_anim, bits, on);
    } else if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
        frame->SetTargetEffectFlag(bits, on, target);
    }
}

BYTE CPDTextBody::TestTargetEffectFlag(BYTE bits, const CPDAnimTarget* target) {
    if (BodyWhole(target)) {
        return m_anim.effectFlags & bits;
    }
    CPDTextFrame* frame = BodyFrameOf(m_frames, target);
    return frame ? frame->TestTargetEffectFlag(bits, target) : 0;
}

void CPDTextBody::CreateTargetMask(HDC* dc, bool inverted, const CPDAnimTarget* target) {
    if (BodyWhole(target)) {
        // The mask takes its size from the joined layout bounds as they are at this call; a later
        // change of layout does not resize it.
        RECT r{};
        GetLayoutBounds(&r);
        PDAnimStateCreateMask(m_anim, dc, r, inverted);
    } else if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
        frame->CreateTargetMask(dc, inverted, target);
    }
}

void CPDTextBody::FreeTargetMask(const CPDAnimTarget* target) {
    if (BodyWhole(target)) {
        PDAnimStateFreeMask(m_anim);
    } else if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
        frame->FreeTargetMask(target);
    }
}

void CPDTextBody::SetTargetMask(const PDAnimMask& mask, const CPDAnimTarget* target) {
    if (BodyWhole(target)) {
        PDAnimStateSetMask(m_anim, mask);
    } else if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
        frame->SetTargetMask(mask, target);
    }
}

// A paragraph that is missing or has no mask of its own falls back to the body's mask, so the
// result is true in every case and *out is always written.
bool CPDTextBody::GetTargetMask(PDAnimMask* out, const CPDAnimTarget* target) {
    if (!BodyWhole(target)) {
        CPDTextFrame* frame = BodyFrameOf(m_frames, target);
        if (frame && frame->GetTargetMask(out, target)) {
            return true;
        }
    }
    *out = m_anim.mask;
    return true;
}

void CPDTextBody::SetTargetOpacity(float opacity, const CPDAnimTarget* target) {
    if (BodyWhole(target)) {
        PDAnimStateSetOpacity(m_anim, opacity);
    } else if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
        frame->SetTargetOpacity(opacity, target);
    }
}

float CPDTextBody::GetTargetOpacity(const CPDAnimTarget* target) {
    if (BodyWhole(target)) {
        return m_anim.opacity;
    }
    CPDTextFrame* frame = BodyFrameOf(m_frames, target);
    return frame ? frame->GetTargetOpacity(target) : 1.0f;
}

// The whole text's skew stays in the body's state. GetBounds and GetTargetBounds apply it to the
// joined rectangle rather than to each paragraph.
void CPDTextBody::SetTargetSkew(SHORT x, SHORT y, const CPDAnimTarget* target) {
    if (BodyWhole(target)) {
        PDAnimStateSetSkew(m_anim, x, y);
    } else if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
        frame->SetTargetSkew(x, y, target);
    }
}

// The pointer leads into live state, not to a copy, so a later SetTargetSkew shows through it. It
// is null when the target names no paragraph.
const PDSkewPair* CPDTextBody::GetTargetSkew(const CPDAnimTarget* target) {
    if (BodyWhole(target)) {
        return &m_anim.skew;
    }
    CPDTextFrame* frame = BodyFrameOf(m_frames, target);
    return frame ? frame->GetTargetSkew(target) : nullptr;
}

bool CPDTextBody::GetTargetKeyColor(BYTE out[3], HDC* dc, const CPDAnimTarget* target) {
    if (BodyWhole(target)) {
        PDAnimStateKeyColor(m_anim, out);
        return true;
    }
    CPDTextFrame* frame = BodyFrameOf(m_frames, target);
    return frame && frame->GetTargetKeyColor(out, dc, target);
}

// The offset counts from the original position, not from the last one, so calls don't add up: a
// move by 10 and then by 15 ends at 15. That is why the original placement has to be saved first.
void CPDTextBody::MoveTargetBy(int dx, int dy, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (!BodyWhole(target)) {
        if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
            frame->MoveTargetBy(dx, dy, target);
        }
        return;
    }
    // The sum is made in double and clamped to the SHORT range before it is stored: from x 32760,
    // a move by 20 stops at 32767.
    m_anim.animatedPosition = {BodyClamp16(double(m_anim.originalPosition.x) + dx),
                               BodyClamp16(double(m_anim.originalPosition.y) + dy)};
    // The shift is taken from the clamped position, so it is 7 rather than 20 in a move from 32760
    // by 20.
    SetAnimatedShift({static_cast<SHORT>(m_anim.animatedPosition.x - m_anim.originalPosition.x),
                      static_cast<SHORT>(m_anim.animatedPosition.y - m_anim.originalPosition.y)});
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            frame->MoveTargetBy(dx, dy, target);
        }
    }
}

// Scales the original size, so repeated calls don't compound. A width of 101 at 0.5 gives 50.5,
// plus 0.5 is 51; a width of 100 at 0.333 gives 33.8, cut to 33. Each paragraph then scales itself
// by the same factors.
void CPDTextBody::ScaleTargetBy(float sx, float sy, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (!BodyWhole(target)) {
        if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
            frame->ScaleTargetBy(sx, sy, target);
        }
        return;
    }
    // Plus 0.5, truncated.
    m_anim.animatedSize = {BodyClamp16(std::trunc(m_anim.originalSize.x * static_cast<double>(sx) + 0.5)),
                           BodyClamp16(std::trunc(m_anim.originalSize.y * static_cast<double>(sy) + 0.5))};
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            frame->ScaleTargetBy(sx, sy, target);
        }
    }
}

// The angle replaces the one from an earlier call instead of adding to it: 900 followed by 450
// leaves 450, as originalAngle is set to 0 when the placement is saved.
void CPDTextBody::RotateTargetBy(int angle, const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (!BodyWhole(target)) {
        if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
            frame->RotateTargetBy(angle, target);
        }
        return;
    }
    m_anim.animatedAngle = static_cast<SHORT>(m_anim.originalAngle + angle);
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            frame->RotateTargetBy(angle, target);
        }
    }
}

POINTS CPDTextBody::GetTargetSavedPosition(const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (BodyWhole(target)) {
        return m_anim.savedPosition;
    }
    CPDTextFrame* frame = BodyFrameOf(m_frames, target);
    return frame ? frame->GetTargetSavedPosition(target) : POINTS{};
}

POINTS CPDTextBody::GetTargetPosition(const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (BodyWhole(target)) {
        return m_anim.animatedPosition;
    }
    CPDTextFrame* frame = BodyFrameOf(m_frames, target);
    return frame ? frame->GetTargetPosition(target) : POINTS{};
}

// The target is ignored: every paragraph, word or letter shares the whole text's original
// position. The original size and angle work the same way.
POINTS CPDTextBody::GetTargetOriginalPosition(const CPDAnimTarget*) {
    SaveOriginalPlacement();
    return m_anim.originalPosition;
}

POINTS CPDTextBody::GetTargetSavedSize(const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (BodyWhole(target)) {
        return m_anim.savedSize;
    }
    CPDTextFrame* frame = BodyFrameOf(m_frames, target);
    return frame ? frame->GetTargetSavedSize(target) : POINTS{};
}

POINTS CPDTextBody::GetTargetSize(const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (BodyWhole(target)) {
        return m_anim.animatedSize;
    }
    CPDTextFrame* frame = BodyFrameOf(m_frames, target);
    return frame ? frame->GetTargetSize(target) : POINTS{};
}

POINTS CPDTextBody::GetTargetOriginalSize(const CPDAnimTarget*) {
    SaveOriginalPlacement();
    return m_anim.originalSize;
}

SHORT CPDTextBody::GetTargetAngle(const CPDAnimTarget* target) {
    SaveOriginalPlacement();
    if (BodyWhole(target)) {
        return m_anim.animatedAngle;
    }
    CPDTextFrame* frame = BodyFrameOf(m_frames, target);
    return frame ? frame->GetTargetAngle(target) : 0;
}

SHORT CPDTextBody::GetTargetOriginalAngle(const CPDAnimTarget*) {
    SaveOriginalPlacement();
    return m_anim.originalAngle;
}

SHORT CPDTextBody::GetOwnerAngle() const { return m_owner ? m_owner->GetSavedRotation() : 0; }

// Joins the paragraphs' bounds and, on request, widens the result for the body's own skew. Whole
// turns are left out because they change nothing. A text without paragraphs gives a zero
// rectangle.
void CPDTextBody::GetBounds(RECT* out, bool withSkew) {
    RECT r{};
    bool first = true;
    for (CPDTextFrame* frame : m_frames) {
        if (!frame) {
            continue;
        }
        RECT part{};
        frame->GetBounds(&part, nullptr, !first);
        PDUniteBounds(&r, part, true);
        first = false;
    }
    if (withSkew && m_anim.skew.x % kBodyFullTurn != 0) {
        SkewRectByAngle(&r, &r, m_anim.skew.x * 0.1f);
    }
    *out = r;
}

void CPDTextBody::GetTargetBounds(RECT* out, const CPDAnimTarget* target, bool withSkew) {
    RECT r{};
    if (!target || target->index == kPDTargetText) {
        // The body's skew is left out of this call because it is applied further down; asking for
        // it here would skew the rectangle twice.
        GetBounds(&r, false);
    } else if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
        frame->GetBounds(&r, nullptr, false);
    }
    if (withSkew) {
        const PDSkewPair* skew = GetTargetSkew(target);
        if (skew && skew->x % kBodyFullTurn != 0) {
            SkewRectByAngle(&r, &r, skew->x * 0.1f);
        }
    }
    *out = r;
}

void CPDTextBody::GetLayoutBounds(RECT* out) {
    RECT r{};
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            RECT part{};
            frame->GetLayoutBounds(&part, nullptr);
            PDUniteBounds(&r, part, true);
        }
    }
    *out = r;
}

void CPDTextBody::GetFrameBounds(RECT* out) {
    RECT r{};
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            RECT part{};
            frame->GetFrameBounds(&part, nullptr);
            PDUniteBounds(&r, part, true);
        }
    }
    *out = r;
}

void CPDTextBody::GetTargetFrameBounds(RECT* out, const CPDAnimTarget* target) {
    *out = {};
    if (BodyWhole(target)) {
        GetFrameBounds(out);
    } else if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
        frame->GetFrameBounds(out, target);
    }
}

// Hands the colours out over the paragraphs, 3 bytes each, and reports in *used how many were
// taken. Bad arguments return before *used is touched; otherwise it starts from 0. A negative
// available stands for the full count.
void CPDTextBody::SetTargetColors(const BYTE* colors, int count, int* used, DWORD flags, const CPDAnimTarget* target,
                                  int available) {
    if (!colors || count <= 0 || !used) {
        return;
    }
    *used = 0;
    if (available < 0) {
        available = count;
    }
    if (!BodyWhole(target)) {
        if (CPDTextFrame* frame = BodyFrameOf(m_frames, target)) {
            frame->SetTargetColors(colors, count, used, flags, target, available);
        }
        return;
    }
    for (CPDTextFrame* frame : m_frames) {
        // With several colours each paragraph starts where the one before stopped: with 5
        // available and 2 used, the next reads from byte 6 and may take 3. A single colour is
        // shared, so every paragraph starts at 0.
        const int at = count > 1 ? *used : 0;
        if (!frame || at >= available) {
            continue;
        }
        int n = 0;
        frame->SetTargetColors(colors + 3 * at, count, &n, flags, target, available - at);
        *used += n;
    }
}

// The whole text's colours are the paragraphs' colours in order, joined into one block that the
// caller must free. BodyTake frees each paragraph's block on the way.
BYTE* CPDTextBody::GetTargetColors(int* count, DWORD flags, const CPDAnimTarget* target) {
    *count = 0;
    if (!BodyWhole(target)) {
        CPDTextFrame* frame = BodyFrameOf(m_frames, target);
        return frame ? frame->GetTargetColors(count, flags, target) : nullptr;
    }
    std::vector<BYTE> all;
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            int n = 0;
            BYTE* part = frame->GetTargetColors(&n, flags, target);
            BodyTake(all, part, n, 3);
        }
    }
    return BodyBlock(all, 3, count);
}

void CPDTextBody::ResetColors(bool restore) {
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            frame->ResetColors(restore);
        }
    }
}

// ---- Counting ----

void CPDTextBody::SplitTextItems(int frameIndex, int kind) {
    // A negative index splits every paragraph; an index past the end does nothing.
    if (frameIndex >= 0) {
        if (frameIndex < static_cast<int>(m_frames.size()) && m_frames[static_cast<size_t>(frameIndex)]) {
            m_frames[static_cast<size_t>(frameIndex)]->SplitItems(kind);
        }
        return;
    }
    for (CPDTextFrame* frame : m_frames) {
        if (frame) {
            frame->SplitItems(kind);
        }
    }
}

namespace {

int BodyFrameWords(CPDTextFrame* frame) { return frame ? frame->GetWordCount() : 0; }
int BodyFrameLetters(CPDTextFrame* frame) { return frame ? frame->GetLetterCount(nullptr) : 0; }

// The paragraph holding number *unit of the whole text, *unit made relative to it; -1 and
// *unit left as it was when the text has fewer.
int BodyFindFrame(const std::vector<CPDTextFrame*>& frames, int* unit, int (*count)(CPDTextFrame*)) {
    if (!unit) {
        return -1;
    }
    // With paragraphs of 3, 0 and 4 words, word 5 passes the first two and stops at the third,
    // since 5 is below 3 + 4; it becomes word 2 there. An empty paragraph is never chosen for a
    // number of 0 or more.
    int before = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
        const int n = count(frames[k]);
        if (*unit < before + n) {
            *unit -= before;
            return static_cast<int>(k);
        }
        before += n;
    }
    return -1;
}

}  // namespace

int CPDTextBody::FindParagraphOfWord(int* word) { return BodyFindFrame(m_frames, word, BodyFrameWords); }

int CPDTextBody::FindParagraphOfLetter(int* letter) { return BodyFindFrame(m_frames, letter, BodyFrameLetters); }

void CPDTextBody::ToLetterInParagraph(int* letter) { FindParagraphOfLetter(letter); }

// Works on a copy of the word number, so the caller's value is kept. The range comes back as the
// paragraph gives it, with no letters of earlier paragraphs added. If the text has no such word,
// first and last are left as they were.
void CPDTextBody::GetWordLetterRange(int word, int* first, int* last) {
    int relative = word;
    int k = FindParagraphOfWord(&relative);
    if (k >= 0 && m_frames[static_cast<size_t>(k)]) {
        m_frames[static_cast<size_t>(k)]->GetWordLetterRange(relative, first, last);
    }
}

void CPDTextBody::GetParagraphWordLetterRange(int index, int word, int* first, int* last) {
    if (index >= 0 && index < static_cast<int>(m_frames.size()) && m_frames[static_cast<size_t>(index)]) {
        m_frames[static_cast<size_t>(index)]->GetWordLetterRange(word, first, last);
    }
}
