// The text body (type 90): insets, flags and the keys of the text frames that hold a
// shape's text.
#pragma once

#include <windows.h>

#include <vector>

#include "anim_target.h"
#include "object_types.h"
#include "field_part.h"

inline constexpr int kPDTextBodyRecordSize = 20;
inline constexpr int kPDTextBodyCount = 12;

class CPDShape;
class CPDTextFrame;

class CPDTextBody : public CPDFieldRecord {
public:
    CPDTextBody();
    ~CPDTextBody() override;
    CPDTextBody(const CPDTextBody&) = delete;
    CPDTextBody& operator=(const CPDTextBody&) = delete;

    int GetDataSize() override { return 32 + 4 * static_cast<int>(m_keys.size()); }

    const BYTE* GetRecord() const { return m_record; }
    void SetRecord(const BYTE* record);
    WORD GetItemCount() const;
    // Takes the keys; the count in the record is set with SetRecord.
    void SetItemKeys(std::vector<DWORD> keys) { m_keys = std::move(keys); }
    const std::vector<DWORD>& GetItemKeys() const { return m_keys; }

    CPDShape* GetOwner() const { return m_owner; }
    void SetOwner(CPDShape* owner) { m_owner = owner; }
    // The body's bounds on the page; empty until its frames are laid out.
    const RECT& GetBounds() const { return m_bounds; }
    void SetBounds(const RECT& bounds) { m_bounds = bounds; }

    // The paragraphs attached to the body, in the order they attached.
    void BindFrame(CPDTextFrame* frame);
    void UnbindFrame(CPDTextFrame* frame);
    const std::vector<CPDTextFrame*>& GetFrames() const { return m_frames; }
    // The box of all paragraphs' text; recomputed on every call.
    POINTS GetTextPosition() const;
    POINTS GetTextSize() const;
    // The centre of the text turned with the owner as it was saved; computed once.
    POINTS GetContentOrigin();
    POINTS GetAnimatedOrigin();
    // Moves the text of every paragraph by a packed amount (dx low, dy high).
    void ShiftAllText(DWORD amount);
    // A build's motion of the paragraphs: their text's placement kept and put back, moved and
    // scaled about an origin, or offset and scaled about an anchor kind (mode 0 lifts it).
    void SaveItemPlacement();
    void RestoreItemPlacement();
    void OffsetAndScaleItems(int dx, int dy, float sx, float sy, POINTS origin);
    void ApplyEffectState(int mode, int anchor, int dx, int dy, float sx, float sy);
    // How far the animation has moved the whole text from where it stood.
    void SetAnimatedShift(POINTS shift) { m_animatedShift = shift; }

    // Text targets of the composite (text_body_anim.cpp): no target, -1 and -3 are the whole
    // text and act on the body's own state; 0 or more names one paragraph.
    void SaveOriginalPlacement(IPDRecordDocument* doc = nullptr);
    void DrawAnimated(HDC* dc, int mode, const CPDAnimTarget* target, IPDRecordDocument* doc);
    void DrawExceptTargets(HDC* dc, int mode, const std::vector<const CPDAnimTarget*>& list,
                           IPDRecordDocument* doc);
    void SetTargetVisible(bool visible, const CPDAnimTarget* target);
    bool IsTargetVisible(const CPDAnimTarget* target);
    bool HasVisibleText();
    void SetTargetEffectFlag(BYTE bits, bool on, const CPDAnimTarget* target);
    BYTE TestTargetEffectFlag(BYTE bits, const CPDAnimTarget* target);
    void CreateTargetMask(HDC* dc, bool inverted, const CPDAnimTarget* target);
    void FreeTargetMask(const CPDAnimTarget* target);
    void SetTargetMask(const PDAnimMask& mask, const CPDAnimTarget* target);
    // False when the target names nothing here.
    bool GetTargetMask(PDAnimMask* out, const CPDAnimTarget* target);
    void SetTargetOpacity(float opacity, const CPDAnimTarget* target);
    float GetTargetOpacity(const CPDAnimTarget* target);
    void SetTargetSkew(SHORT x, SHORT y, const CPDAnimTarget* target);
    const PDSkewPair* GetTargetSkew(const CPDAnimTarget* target);
    bool GetTargetKeyColor(BYTE out[3], HDC* dc, const CPDAnimTarget* target);
    void MoveTargetBy(int dx, int dy, const CPDAnimTarget* target);
    void ScaleTargetBy(float sx, float sy, const CPDAnimTarget* target);
    void RotateTargetBy(int angle, const CPDAnimTarget* target);
    POINTS GetTargetSavedPosition(const CPDAnimTarget* target);
    POINTS GetTargetPosition(const CPDAnimTarget* target);
    POINTS GetTargetOriginalPosition(const CPDAnimTarget* target);
    POINTS GetTargetSavedSize(const CPDAnimTarget* target);
    POINTS GetTargetSize(const CPDAnimTarget* target);
    POINTS GetTargetOriginalSize(const CPDAnimTarget* target);
    SHORT GetTargetAngle(const CPDAnimTarget* target);
    SHORT GetTargetOriginalAngle(const CPDAnimTarget* target);
    SHORT GetOwnerAngle() const;
    void GetBounds(RECT* out, bool withSkew);
    void GetTargetBounds(RECT* out, const CPDAnimTarget* target, bool withSkew);
    void GetLayoutBounds(RECT* out);
    void GetFrameBounds(RECT* out);
    void GetTargetFrameBounds(RECT* out, const CPDAnimTarget* target);
    // 3-byte colours; *used is how many entries the body took. count > 1 gives each part
    // an entry of its own, 1 the one entry to all; available (count when negative) is how
    // many entries the array holds from the pointer on, past which nothing is read.
    void SetTargetColors(const BYTE* colors, int count, int* used, DWORD flags, const CPDAnimTarget* target,
                         int available = -1);
    // A PDAlloc block of *count colours, or null with *count 0.
    BYTE* GetTargetColors(int* count, DWORD flags, const CPDAnimTarget* target);
    // Greys (false) or restores (true) every paragraph's colours.
    void ResetColors(bool restore);
    void SetTargetFontKeys(const DWORD* keys, int count, int* used, bool bulletOnly, const CPDAnimTarget* target,
                           int available = -1);
    DWORD* GetTargetFontKeys(int* count, bool bulletOnly, const CPDAnimTarget* target);
    void SetTargetFontSizes(const SHORT* sizes, int count, int* used, const CPDAnimTarget* target,
                            int available = -1);
    SHORT* GetTargetFontSizes(int* count, const CPDAnimTarget* target);
    void ScaleTargetText(float sx, float sy, const CPDAnimTarget* target);
    void SetTargetStyleFlags(BYTE flags, BYTE mask, const CPDAnimTarget* target);
    BYTE GetTargetStyleFlags(BYTE mask, const CPDAnimTarget* target);
    void SetTargetTextRecord(const BYTE*, DWORD, const CPDAnimTarget*) {}
    void GetTargetTextRecord(BYTE* out, DWORD value, const CPDAnimTarget* target);
    const CPDAnimState& GetAnimState() const { return m_anim; }
    // Words (kind 2) or letters (kind 1) of one paragraph, or of every one for a negative index.
    void SplitTextItems(int frameIndex, int kind);
    int GetWordCount();
    int GetLetterCount();
    int GetParagraphWordCount(int index);
    int GetParagraphLetterCount(int index);
    int FindParagraphOfWord(int* word);
    int FindParagraphOfLetter(int* letter);
    void ToLetterInParagraph(int* letter);
    void GetWordLetterRange(int word, int* first, int* last);
    void GetParagraphWordLetterRange(int index, int word, int* first, int* last);

protected:
    bool Body(PDFieldCursor& c, bool latest) override;
    int LengthWidth(bool latest) override;

private:
    // The count stored: never more keys than are held.
    WORD StoredCount() const;

    alignas(4) BYTE m_record[kPDTextBodyRecordSize] = {};
    std::vector<DWORD> m_keys;
    CPDShape* m_owner = nullptr;
    RECT m_bounds = {};
    std::vector<CPDTextFrame*> m_frames;
    POINTS m_contentOrigin = {};
    POINTS m_animatedShift = {};
    CPDAnimState m_anim;
};
