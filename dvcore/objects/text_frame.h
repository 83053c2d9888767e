// The text frame (type 92): one paragraph of a shape's text, with its paragraph record,
// its plain text, the runs that name the text objects showing it, and the run-time state
// that drawing and build effects need.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "anim_target.h"
#include "field_part.h"
#include "object_types.h"
#include "text_words.h"

class IPDObjectPage;
class CPDShape;
class CPDTextBody;
class CPDTextFrame;
class CPDTextFrameItem;
class CPDTextObject;
class IPDAnimItem;

// The paragraph record; offsets are part of the stored form.
struct CPDTextFrameInfo {
    SHORT x = 0;
    SHORT y = 0;
    SHORT secondX = 0;
    SHORT secondY = 0;
    BYTE level = 0;
    BYTE secondByte = 0;
    BYTE unused10[2] = {};
    BYTE alignment = 0;
    BYTE baselineAlignment = 0;
    BYTE spaceAfterRule = 0;
    BYTE unused15 = 0;
    WORD spaceAfter = 0;
    BYTE spaceBeforeRule = 0;
    BYTE unused19 = 0;
    WORD spaceBefore = 0;
    BYTE lineRule = 0;
    BYTE unused23 = 0;
    WORD lineSpacing = 0;
    BYTE direction = 0;
    BYTE wordWrap = 0;
    BYTE farEastLineBreak = 0;
    BYTE hangingPunctuation = 0;
    BYTE unused30[2] = {};
    BYTE bulletKind = 0;
    BYTE bulletStyle = 0;
    WORD bulletChar = 0;
    WORD bulletStart = 0;
    BYTE bulletNumber = 0;
    BYTE unused39 = 0;
    DWORD pictureBulletKey = 0;
    BYTE bulletSize = 0;
    BYTE bulletColor[3] = {};
    DWORD bulletTextKey = 0;
    DWORD textLength = 0;
    WORD runCount = 0;
    BYTE unused58[2] = {};
};
static_assert(sizeof(CPDTextFrameInfo) == 60);
static_assert(offsetof(CPDTextFrameInfo, alignment) == 12 && offsetof(CPDTextFrameInfo, lineSpacing) == 24);
static_assert(offsetof(CPDTextFrameInfo, bulletKind) == 32 && offsetof(CPDTextFrameInfo, pictureBulletKey) == 40);
static_assert(offsetof(CPDTextFrameInfo, bulletTextKey) == 48 && offsetof(CPDTextFrameInfo, runCount) == 56);

// A run record as the importer hands it to SetItems: 16 bytes.
struct PDTextRunRecord {
    DWORD first = 0;
    DWORD count = 0;
    DWORD color = 0;  // R, G, B in the low three bytes
    DWORD key = kPDNoKey;
};

// The bullet bytes of the frame's record (offsets 32-51).
class CPDBulletFormat : public CPDFieldPart {
public:
    explicit CPDBulletFormat(CPDTextFrame* owner) : m_owner(owner) {}
    int GetDataSize() override { return 32; }
    bool IsEqual(const CPDObject* other) override;
    void Fields(PDFieldCursor& c, bool latest) override;

private:
    CPDTextFrame* m_owner;
};

// The paragraph-format bytes of the frame's record (offsets 12-29), and the bullet format.
class CPDParagraphFormat : public CPDFieldPart {
public:
    explicit CPDParagraphFormat(CPDTextFrame* owner) : m_owner(owner), m_bullet(owner) {}
    int GetDataSize() override { return 52; }
    bool IsEqual(const CPDObject* other) override;
    bool AttachDocument(IPDRecordDocument* doc) override;
    void Fields(PDFieldCursor& c, bool latest) override;

private:
    CPDTextFrame* m_owner;
    CPDBulletFormat m_bullet;
};

// One run of the paragraph text and the text object that shows it.
class CPDTextRun : public CPDFieldPart {
public:
    int GetDataSize() override { return 28; }
    bool IsEqual(const CPDObject* other) override;
    void Fields(PDFieldCursor& c, bool latest) override;

    DWORD m_first = 0;
    DWORD m_count = 0;
    BYTE m_color[3] = {};
    DWORD m_key = kPDNoKey;
};

// The text unit of a build that brings a paragraph in by words or by letters.
inline constexpr int kPDTextUnitWord = 1;
inline constexpr int kPDTextUnitLetter = 2;

// Stored bytes of a run's body.
inline constexpr int kPDTextRunBodySize = 15;

// Whether the text is the info page's "[teleconference info]" (respectively "[itfn link]")
// field; false for null.
bool IsTeleconferenceInfoField(const WCHAR* text);
bool IsItfnLinkField(const WCHAR* text);

class CPDTextFrame : public CPDFieldRecord {
public:
    CPDTextFrame();
    ~CPDTextFrame() override;
    CPDTextFrame(const CPDTextFrame&) = delete;
    CPDTextFrame& operator=(const CPDTextFrame&) = delete;

    void Draw(HDC* dc, int arg) override;
    void DrawForPage(HDC* dc, IPDObjectPage* page) override { DrawOnPage(dc, page); }
    void DrawOnPage(HDC* dc, IPDObjectPage* page);
    int GetDataSize() override;
    bool AttachDocument(IPDRecordDocument* doc) override;

    void SetFrameInfo(const CPDTextFrameInfo& info);
    CPDTextFrameInfo* GetFrameInfo() { return &m_info; }
    // Makes one run per record (when records are given) and takes ownership of the text
    // block, which is released with PDFree.
    void SetItems(const PDTextRunRecord* records, int count, WCHAR* text, DWORD textSize);
    const WCHAR* GetText() const { return m_text; }
    DWORD GetTextSize() const { return m_textSize; }
    int GetRunCount() const { return static_cast<int>(m_runs.size()); }
    const CPDTextRun* GetRun(int index) const;
    std::vector<CPDTextObject*>& GetTextObjects() { return m_textObjects; }
    CPDTextObject* GetBulletTextObject() const { return m_bulletText; }

    // The bullet's face for the animation engine, made when a list paragraph is resolved:
    // kinds 1 and 2 wrap the bullet text, kind 3 the picture-bullet shape; none otherwise.
    IPDAnimItem* CreateListBulletAdapter(BYTE bulletKind, IPDObjectPage* page);
    IPDAnimItem* GetListBulletAdapter() const { return m_bulletAdapter; }
    bool IsListParagraph() const { return m_info.bulletKind >= 1 && m_info.bulletKind <= 3; }

    // Where the paragraph's text stands (computed once) and the centre a build turns and
    // scales it about.
    POINTS GetTextPosition();
    // The text's width and height (GetTextSize is the paragraph text's size in bytes).
    POINTS GetTextBoxSize();
    POINTS GetContentOrigin();
    POINTS GetAnimatedOrigin();
    // How far the animation has moved the paragraph from where it stood.
    void SetAnimatedShift(POINTS shift) { m_animatedShift = shift; }

    void AttachToBody(CPDTextBody* body, IPDObjectPage* page);
    void Resolve(IPDObjectPage* page);
    CPDTextBody* GetOwnerBody() const { return m_body; }
    // The body is going away.
    void ForgetBody() { m_body = nullptr; }
    // Owner body's shape; null when a link is missing.
    CPDShape* GetOwnerShape() const;

    void GetTextBounds(RECT* out);
    void ApplyDimColor(DWORD color);
    void ClearDimColor();
    void Hide();
    void Show();
    bool IsDimmed() const { return m_dimmed != 0; }
    bool IsHidden() const { return m_hidden != 0; }

    void SaveTextPlacement();
    void RestoreTextPlacement();
    void OffsetAndScale(int dx, int dy, float sx, float sy, const POINTS* origin);
    void SetPlacement(bool animated, int anchor, int dx, int dy, float sx, float sy);
    bool PlaceTextObject(int anchor, CPDTextObject* text, POINT* out);

    SHORT GetLineHeight();
    void GetPlaceholderArea(RECT* out);
    // A new zero-terminated ANSI string freed with PDFree, or null.
    char* GetTextAnsi() const;
    bool HasBracketField() const;
    // Info-page fields (info_fields.cpp): the paragraph's text objects split once at its
    // bracketed fields, and a field's value laid out in the placeholder area.
    void SplitBracketFields();
    // True when the paragraph's texts changed: split at their fields, or a field of that name
    // filled.
    bool RelayoutInfoField(const WCHAR* fieldName, const WCHAR* text);

    // Words and letters (text_words.cpp); counts are computed once.
    int GetWordCount();
    int GetLetterCount(IPDObjectPage* page);
    void BuildWords(IPDObjectPage* page);
    void BuildLetters(IPDObjectPage* page);
    // What the paragraph's build brings in: words for unit 1, letters for unit 2.
    void BuildTextUnits(int unit, IPDObjectPage* page);
    void DeleteWords();
    void DeleteLetters();
    const std::vector<CPDTextWord*>& GetWords() const { return m_words; }
    const std::vector<CPDTextLetter*>& GetLetters() const { return m_letters; }
    void GetWordBounds(RECT* out, int index);
    void GetLetterBounds(RECT* out, int index);
    // A negative index sets every word (letter).
    void SetWordPlacement(int index, bool animated, int anchor, int dx, int dy, float sx, float sy);
    void SetLetterPlacement(int index, bool animated, int anchor, int dx, int dy, float sx, float sy);
    void DrawWord(HDC* dc, int index);
    void DrawLetter(HDC* dc, int index);

    void AddTextObject(CPDTextObject* text);
    // A line the layout made: appended, and deleted with the paragraph.
    void AddLineSegment(CPDTextObject* text);
    SHORT RemoveLineSegments(CPDTextObject* kept, SHORT lineKind, IPDObjectPage* page);
    void ShiftTextBelow(CPDTextObject* line, DWORD position, DWORD amount);
    SHORT GetGapBefore(CPDTextObject* text);
    void ShiftAllText(DWORD amount);
    void DeleteOwnedTextObjects();
    // The text objects as the paragraph was loaded, kept once before a layout replaces them.
    void KeepOriginalTextObjects();
    const std::vector<CPDTextObject*>& GetOriginalTextObjects() const { return m_originalTextObjects; }
    // A new list holding the kept text objects; the caller deletes the list, not its items.
    std::vector<CPDTextObject*>* CopyOriginalTextObjects() const;
    void SetOwnsTextObjects(bool owns) { m_ownsTextObjects = owns ? 1 : 0; }

    // Animation of the paragraph and of its words or letters (text_frame_anim.cpp). A target
    // whose index, first or last letter is negative is the whole paragraph; otherwise it
    // names the item at itemIndex.
    static bool IsWholeFrameTarget(const CPDAnimTarget* target);
    // Kind 2 words, kind 1 letters; nothing while items exist.
    void SplitItems(int kind);
    void DeleteItems();
    const std::vector<CPDTextFrameItem*>& GetItems() const { return m_items; }
    // The split's fragments when there are any, else the paragraph's text objects.
    const std::vector<CPDTextObject*>& GetDrawnTextObjects() const;
    void GetWordLetterRange(int word, int* first, int* last);
    void SaveOriginalPlacement();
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
    POINTS GetTargetSavedSize(const CPDAnimTarget* target);
    POINTS GetTargetSize(const CPDAnimTarget* target);
    SHORT GetTargetAngle(const CPDAnimTarget* target);
    void GetBounds(RECT* out, const CPDAnimTarget* target, bool withSkew);
    void GetLayoutBounds(RECT* out, const CPDAnimTarget* target);
    void GetFrameBounds(RECT* out, const CPDAnimTarget* target);
    void SetTargetColors(const BYTE* colors, int count, int* used, DWORD flags, const CPDAnimTarget* target,
                         int available = -1);
    BYTE* GetTargetColors(int* count, DWORD flags, const CPDAnimTarget* target);
    void ResetColors(bool restore);
    const CPDAnimState& GetAnimState() const { return m_anim; }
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

protected:
    bool Body(PDFieldCursor& c, bool latest) override;
    int LengthWidth(bool) override { return 4; }

private:
    bool ReadRuns(PDFieldCursor& c, bool latest, DWORD textLength, WORD runCount);
    // The stored text object a run names: among the resolved texts, else on the page.
    CPDTextObject* RunText(const CPDTextRun* run) const;
    // The paragraph's characters as its runs' texts hold them, each at its run's place; false
    // for a length no paragraph has.
    bool CharactersFromRuns(DWORD length, std::u16string* out) const;
    // Takes the text object at the index out of the list, and deletes it when the list owns it.
    void DropTextObject(size_t index);
    // Breaks the text object at the index into segments that fit the area, wrapping lines back
    // to the line start (which a "%" field moves for the rest of the re-layout); the index of
    // the last text object of the list that stands for it.
    size_t BreakIntoSegments(size_t index, LONG* x, LONG* y, LONG* lineStart, const RECT& area, LONG firstBottom);
    void DeleteRuns();
    void DrawTextObject(CPDTextObject* text, HDC* dc, IPDObjectPage* page);

    CPDParagraphFormat m_paragraph;
    std::vector<CPDTextRun*> m_runs;
    CPDTextFrameInfo m_info;
    WCHAR* m_text = nullptr;
    DWORD m_textSize = 0;
    CPDTextBody* m_body = nullptr;
    CPDTextObject* m_bulletText = nullptr;
    std::vector<CPDTextObject*> m_textObjects;
    RECT m_textBounds = {};
    BYTE m_dimmed = 0;
    BYTE m_hidden = 0;
    PDTextPlacement m_placement;
    int m_wordCount = 0;
    int m_letterCount = 0;
    std::vector<CPDTextWord*> m_words;
    std::vector<CPDTextLetter*> m_letters;
    RECT m_placeholder = {};
    IPDAnimItem* m_bulletAdapter = nullptr;
    std::vector<CPDTextObject*> m_lineSegments;
    POINTS m_textPosition = {};
    POINTS m_textExtent = {};
    bool m_textBoxKnown = false;
    POINTS m_contentOrigin = {};
    POINTS m_animatedShift = {};
    BYTE m_ownsTextObjects = 0;
    std::vector<CPDTextObject*> m_originalTextObjects;
    BYTE m_originalsKept = 0;

    std::vector<CPDTextFrameItem*> m_items;
    // The unit the items were cut into: 2 words, 1 letters, 0 none.
    int m_itemsKind = 0;
    std::vector<CPDTextObject*> m_fragments;
    CPDAnimState m_anim;
};
