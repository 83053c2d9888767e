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

class CPDCompositeObject;
class IPDObjectPage;
class CPDShape;
class CPDTextFrame;
class CPDTextObject;
struct PDTextPlacement;

// The build bytes a composite's build settings give its text: level, unit, reverse, background.
inline constexpr int kPDBuildLevel = 0;
inline constexpr int kPDBuildUnit = 1;
inline constexpr int kPDBuildReverse = 2;
inline constexpr int kPDBuildBackground = 3;
inline constexpr BYTE kPDBuildWholeText = 16;
inline constexpr BYTE kPDBuildUnitParagraphs = 0;
inline constexpr BYTE kPDBuildUnitWords = 1;
inline constexpr BYTE kPDBuildUnitLetters = 2;
// An answer of the step items meaning "no item" (the shape's own step, or no step yet).
inline constexpr int kPDNoStepItem = -2;

// How much wider than its unscaled width a line of notes text stands in a font.
double TextLineFactor(CPDTextObject* text);
// Per-character widths of the text in the notes font of the paragraph's first initial text
// object; false without a context, paragraph, count, output or initial text.
bool MeasureTabbedWidths(HDC* dc, CPDTextFrame* frame, const WCHAR* text, int count, int* widths);

class CPDTextBody : public CPDFieldRecord {
public:
    CPDTextBody();
    ~CPDTextBody() override;
    CPDTextBody(const CPDTextBody&) = delete;
    CPDTextBody& operator=(const CPDTextBody&) = delete;
    // Every paragraph lays the info field's value out (info_fields.cpp); the item count.
    // `changed`, when given, tells whether any paragraph's texts changed.
    int ReplaceFieldText(const WCHAR* fieldName, const WCHAR* value, bool* changed = nullptr);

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
    // scaled about an origin, or, for the running step's part only, offset and scaled about an
    // anchor kind (mode 0 lifts it).
    void SaveItemPlacement();
    void RestoreItemPlacement();
    void OffsetAndScaleItems(int dx, int dy, float sx, float sy, POINTS origin);
    void ApplyEffectState(int mode, int anchor, int dx, int dy, float sx, float sy);
    // How far the animation has moved the whole text from where it stood.
    void SetAnimatedShift(POINTS shift) { m_animatedShift = shift; }

    // Binding the paragraphs in key order (text_body_builds.cpp).
    void BindItems(CPDShape* shape, IPDObjectPage* page);
    void SetOwnerShape(CPDShape* shape);
    void ResolveItems(IPDObjectPage* page);
    void EnsureItems(IPDObjectPage* page) {
        if (!m_itemsBound) {
            ResolveItems(page);
        }
    }

    // Build steps: paragraphs of an outline level up to the build's level start a step; a
    // whole text builds word by word or letter by letter.
    int GetWordCount();
    int GetLetterCount();
    int GetItemWordCount(int index);
    int GetItemLetterCount(int index);
    int CountByLevel(const BYTE info[4]);
    int CountBuildSteps(CPDShape* child, int step, const BYTE info[4]);
    bool PrepareBuild();
    void ClearBuild();
    const std::vector<DWORD>& GetBuildList();
    bool CollectStepItems(int step, const BYTE info[4]);
    int GetFirstStepItem(bool useBuildInfo);
    int GetLastStepItem(bool useBuildInfo);
    int GetCurrentWordIndex();
    int GetCurrentLetterIndex() { return GetCurrentWordIndex(); }
    int GetStepWordIndex();
    int GetStepLetterIndex() { return GetStepWordIndex(); }

    // Bounds of what a build step animates, turned with the shape and widened for its shadow.
    void GetWholeBounds(RECT* out);
    void GetWordBoundsAt(RECT* out, int index);
    void GetLetterBoundsAt(RECT* out, int index);
    void GetStepBounds(RECT* out, const std::vector<DWORD>& list);
    void GetStepWordBounds(RECT* out, const std::vector<DWORD>& list, int index);
    void GetStepLetterBounds(RECT* out, const std::vector<DWORD>& list, int index);
    void GetAnimatedBounds(RECT* out);
    void RotateAndAddShadow(RECT* rect);

    void SetPlacement(bool animated, int anchor, int dx, int dy, float sx, float sy);
    void SetWordPlacement(int index, int a, bool reverse, bool animated, int anchor, int dx, int dy, float sx, float sy);
    void SetLetterPlacement(int index, int a, bool reverse, bool animated, int anchor, int dx, int dy, float sx,
                            float sy);

    void Draw(HDC* dc, int arg) override;
    void DrawForPage(HDC* dc, IPDObjectPage* page) override { DrawOnPage(dc, page); }
    // The paragraphs' texts take their formats and strings from the page, else from the
    // document's current page.
    void DrawOnPage(HDC* dc, IPDObjectPage* page);
    void DrawPlain(HDC* dc, IPDObjectPage* page);
    void DrawBuiltSteps(HDC* dc, IPDObjectPage* page);
    void DrawRunningStep(HDC* dc, IPDObjectPage* page);
    void DrawWholePlaced(HDC* dc);

    void ApplyDimColor(DWORD color);
    void ClearDimColor();
    void HideByEffect();
    void ShowByEffect();
    bool HasDimColor() const { return m_dimmed != 0; }
    bool GetHiddenFlag() const { return m_hidden != 0; }

    // The paragraphs' texts joined by a line break ("\r\n" with the flag, else "#xd#xa");
    // a PDAlloc block the caller frees, or null (text_body_notes.cpp).
    char* GetText(bool lineBreak, IPDObjectPage* page);
    // The notes view's rectangle and the layout of the paragraphs into it; pos is the running
    // (x, y) in and out.
    void SetEditState(LONG left, LONG top, LONG right, LONG bottom);
    void Relayout(HDC* dc, SHORT pos[2]);
    // Wraps one paragraph's initial text objects into notes lines; widths hold one entry per
    // paragraph character, count of them.
    void WrapNotesText(CPDTextFrame* frame, const int* widths, int count, SHORT pos[2]);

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
    CPDCompositeObject* Composite() const;
    bool OwnStepFirst(const BYTE info[4]) const;
    bool IsStepStart(size_t index, BYTE level, bool forward) const;
    // The frame where the count of step starts reaches step; -1 when the walk ends first.
    int StepHead(int step, const BYTE info[4]) const;
    int StepEnd(int head, BYTE level) const;
    // The frame holding a global word (letter) index among the listed frames, and its local
    // index; null when out of range.
    CPDTextFrame* FrameOfUnit(const std::vector<DWORD>* list, int index, bool letters, int* local);
    void DrawFrames(HDC* dc, IPDObjectPage* page, int first, int last);
    template <typename Fn>
    void ForStepFrames(const BYTE info[4], Fn fn, bool* whole);

    alignas(4) BYTE m_record[kPDTextBodyRecordSize] = {};
    std::vector<DWORD> m_keys;
    CPDShape* m_owner = nullptr;
    RECT m_bounds = {};
    std::vector<CPDTextFrame*> m_frames;
    POINTS m_contentOrigin = {};
    POINTS m_animatedShift = {};
    std::vector<DWORD> m_buildList;
    BYTE m_buildListValid = 0;
    RECT m_wholeBounds = {};
    RECT m_anchorBox = {};
    int m_wordCount = 0;
    int m_letterCount = 0;
    BYTE m_dimmed = 0;
    BYTE m_hidden = 0;
    BYTE m_itemsBound = 0;
    BYTE m_wholeAnimated = 0;
    int m_wholeAnchor = 0;
    int m_wholeDx = 0;
    int m_wholeDy = 0;
    float m_wholeSx = 1.0f;
    float m_wholeSy = 1.0f;
    LONG m_notesRect[4] = {};

    CPDAnimState m_anim;
};
