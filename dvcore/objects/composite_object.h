// The composite object (type 80): one imported slide shape as its placement on the page and
// the list of the shapes it holds, in both stored forms; drawing and text of its children.
#pragma once

#include <windows.h>

#include <vector>

#include "anim_target.h"
#include "object_types.h"
#include "page_object.h"
#include "quick_start_site.h"
#include "record_fields.h"

class CDvViewBase;
class CPDActionSettings;
class CPDBuildSettings;
class IPDObjectPage;
class CPDQsPlaceholder;
class CPDShape;
class CPDTextBody;
class IPDRecordDocument;

inline constexpr BYTE kPDCompositeHidden = 0x20;
inline constexpr BYTE kPDCompositeManyChildren = 0x40;
inline constexpr BYTE kPDCompositeDisplayRectStored = 0x80;
inline constexpr int kPDCompositeMaxStoredChildren = 255;
inline constexpr DWORD kPDCompositeMaxPlacementKind = 5;
inline constexpr int kPDCompositeChildBytes = 8;

struct CPDCompositeChild {
    SHORT x = 0;
    SHORT y = 0;
    // Not owned; null while the stored key names nothing on the page.
    CPDObject* object = nullptr;
    // The stored key, written back even when it names nothing yet.
    DWORD key = kPDNoKey;
};

struct CPDCompositePlacement {
    BYTE flags = 0;
    BYTE storedChildCount = 0;
    SHORT x = 0;
    SHORT y = 0;
    SHORT width = 0;
    SHORT height = 0;
    SHORT angle = 0;
    WORD sortKey = 0;
    DWORD actionKey = kPDNoKey;
    DWORD buildKey = kPDNoKey;
    DWORD thirdKey = kPDNoKey;
    SHORT displayLeft = 0;
    SHORT displayTop = 0;
    SHORT displayRight = 0;
    SHORT displayBottom = 0;
    DWORD placeholderKey = 0;
    DWORD placementKind = 0;
};

// What the composite's build and animation state answer to the shapes it holds.
struct PDCompositeShapeState {
    // The text is built as a whole.
    bool wholeTextBuild = false;
    // Set: taken as a text build under way (CPDCompositeObject::IsTextBuildUnderWay) whatever
    // the build says.
    bool textBuildRunning = false;
    // After-effect code of the linked effect; -1 without one.
    int linkedAfterEffect = -1;
    POINTS originalPosition = {};
    POINTS originalSize = {};
    POINTS contentOrigin = {};
    POINTS animatedOrigin = {};
};

// What a text build asks of the text body: the steps of the whole text by the build info, the
// sub-steps of one step, and the preparation and end of a step. The text body answers each
// that is left null; a caller may stand in for it.
struct PDTextBuildOps {
    int (*countByLevel)(CPDTextBody* body, const BYTE info[4]) = nullptr;
    int (*countBuildSteps)(CPDTextBody* body, CPDShape* shape, int step, const BYTE info[4]) = nullptr;
    bool (*prepareBuild)(CPDTextBody* body, CPDShape* shape, int step, int subSteps) = nullptr;
    void (*clearBuild)(CPDTextBody* body) = nullptr;
};
void PDSetTextBuildOps(const PDTextBuildOps& ops);

// Build-settings codes.
inline constexpr BYTE kPDAdvanceTimed = 2;
inline constexpr WORD kPDRandomEntryEffect = 513;
inline constexpr BYTE kPDAfterHide = 1;
inline constexpr BYTE kPDAfterDim = 2;
inline constexpr BYTE kPDAfterHideAtNext = 3;
inline constexpr BYTE kPDTextAllLevels = 16;
// Action kinds of either half.
inline constexpr BYTE kPDActionNone = 0;
inline constexpr BYTE kPDActionNextPage = 1;
inline constexpr BYTE kPDActionPreviousPage = 2;
inline constexpr BYTE kPDActionFirstPage = 3;
inline constexpr BYTE kPDActionLastPage = 4;
inline constexpr BYTE kPDActionLastViewed = 5;
inline constexpr BYTE kPDActionEndShow = 6;
inline constexpr BYTE kPDActionInert = 13;
inline constexpr BYTE kPDActionGoToPage = 14;
inline constexpr BYTE kPDActionUnset = 0xFF;
// Mouse-over flags: highlight while the mouse is over the object.
inline constexpr BYTE kPDActionHighlight = 0x02;

// The effect codes a random entry effect draws from.
inline constexpr int kPDRandomBuildEffectCount = 55;
extern const WORD kPDRandomBuildEffects[kPDRandomBuildEffectCount];

class CPDCompositeObject : public CPDObject, public CPDQsControlSite {
public:
    CPDCompositeObject();
    ~CPDCompositeObject() override;
    CPDCompositeObject(const CPDCompositeObject&) = delete;
    CPDCompositeObject& operator=(const CPDCompositeObject&) = delete;

    void Draw(HDC* dc, int flags) override;
    void DrawForPage(HDC* dc, IPDObjectPage* page) override { DrawChildren(dc, page); }
    int GetDataSize() override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

    // Children.
    WORD GetChildCount() const { return static_cast<WORD>(m_children.size()); }
    const CPDCompositeChild* GetChildAt(WORD index) const;
    // Build effects move the entries; null past the child count.
    CPDCompositeChild* GetChildAt(WORD index);
    bool AddChild(const CPDCompositeChild* entry);
    // Drops the entry without telling its child (a shape that is leaving removes itself).
    bool RemoveChildAt(WORD index);
    bool RemoveAllChildren();
    void MoveChildrenBy(DWORD packedOffset);

    // Placement.
    const CPDCompositePlacement* GetPlacement() const { return &m_placement; }
    CPDCompositePlacement* GetPlacement() { return &m_placement; }
    void SetPlacement(const CPDCompositePlacement& placement) { m_placement = placement; }
    BYTE GetStoredChildCount() const { return m_placement.storedChildCount; }
    void SetStoredChildCount(BYTE count) { m_placement.storedChildCount = count; }
    DWORD GetSortKey() const { return m_placement.sortKey; }
    void GetPlacementRect(SHORT out[4]) const;
    void GetDisplayRect(RECT* out, bool whole);
    void UpdateDisplayRect();

    // Binds the entries not yet bound to the shapes their keys name on the page that holds
    // the composite; the page calls it once all its tables are read.
    void BindChildren(IPDObjectPage* page);

    // Drawing and text. The children's properties, text and table objects are looked up on
    // the page given, else on the document's current page.
    int DrawChildren(HDC* dc, IPDObjectPage* page);
    void DrawWithFlags(HDC* dc, bool plain, IPDObjectPage* page);
    char* GetText(bool crlf, IPDRecordDocument* doc, IPDObjectPage* page = nullptr);
    // Hands an info field's value to the text of every child that has text; true when some
    // paragraph holds a field and was therefore laid out, and cut into its words or letters,
    // anew.
    bool ReplaceFieldText(const WCHAR* fieldName, const WCHAR* value);

    // Build and animation state read by the shapes.
    // The playing flag: set while a build step is being drawn.
    bool IsShown() const { return m_shown != 0; }
    void SetShown(bool shown) { m_shown = shown ? 1 : 0; }
    // Runtime only, never stored. Whether the page shows the object; an unhide or a
    // visibility change must not make visible what the page hides.
    bool IsShownOnPage() const { return m_shownOnPage != 0; }
    // Whether the animation last left the object visible; the page's show restores only then.
    bool IsVisibleUnderAnimation() const { return m_visibleUnderAnimation != 0; }
    void SetVisibleUnderAnimation(bool visible) { m_visibleUnderAnimation = visible ? 1 : 0; }
    // The page shows or hides the object; showing makes the children visible again
    // unless an animation has hidden them.
    void ShowOnPage(bool shown);
    // Bit 0: draw the shapes; bit 1: draw their text. Follows the build unless a caller fixed it.
    int GetBuildMode();
    void SetBuildMode(int mode) { m_forcedBuildMode = mode; }
    bool AreChildrenDimmed() const;
    bool AreChildrenHidden() const;
    bool IsBuildFinished() const { return m_buildFinished != 0; }
    bool IsHiddenAfterLastStep() const { return m_hiddenAfterLastStep != 0; }
    void SetBuildFlags(bool finished, bool hiddenAfterLast) {
        m_buildFinished = finished ? 1 : 0;
        m_hiddenAfterLastStep = hiddenAfterLast ? 1 : 0;
    }
    void SaveOriginalPlacement();
    void RestoreOriginalPlacement();
    // The next save takes the placement as it is then.
    void DropOriginalPlacement() { m_placementSaved = false; }

    bool IsWholeTextBuild() const;
    // A text build with the shape's own step (the record's fourth byte) that has not
    // finished: its shapes keep the dim colour and the hiding an after-effect gave them.
    bool IsTextBuildUnderWay() const;
    PDCompositeShapeState& ShapeState() { return m_shapeState; }

    // Animation targets: what a behaviour or the animation drawing asks of the whole object,
    // its shapes or its text (composite_anim.cpp).
    void SetTargetVisible(bool visible, const CPDAnimTarget* target);
    bool IsTargetVisible(const CPDAnimTarget* target);
    void SetTargetEffectFlag(BYTE bits, bool on, const CPDAnimTarget* target);
    BYTE TestTargetEffectFlag(BYTE bits, const CPDAnimTarget* target);
    void CreateTargetMask(HDC* dc, bool inverted, const CPDAnimTarget* target);
    void FreeTargetMask(const CPDAnimTarget* target);
    void SetTargetMask(const PDAnimMask& mask, const CPDAnimTarget* target);
    void GetTargetMask(PDAnimMask* out, const CPDAnimTarget* target);
    void SetTargetOpacity(float opacity, const CPDAnimTarget* target);
    float GetTargetOpacity(const CPDAnimTarget* target);
    void SetTargetSkew(SHORT x, SHORT y, const CPDAnimTarget* target);
    const PDSkewPair* GetTargetSkew(const CPDAnimTarget* target);
    void GetTargetKeyColor(BYTE out[3], HDC* dc, const CPDAnimTarget* target);
    void MoveTargetBy(int dx, int dy, const CPDAnimTarget* target);
    void MoveTargetTo(SHORT x, SHORT y, const CPDAnimTarget* target);
    POINTS GetTargetSavedPosition(const CPDAnimTarget* target);
    // The reference of every movement. Until the originals are taken it answers the shape
    // state as set, which the shapes read.
    POINTS GetTargetOriginalPosition(const CPDAnimTarget* target);
    POINTS GetTargetPosition(const CPDAnimTarget* target);
    void ScaleTargetBy(float sx, float sy, const CPDAnimTarget* target);
    void ScaleTargetTo(SHORT width, SHORT height, const CPDAnimTarget* target);
    POINTS GetTargetSavedSize(const CPDAnimTarget* target);
    POINTS GetTargetOriginalSize(const CPDAnimTarget* target);
    POINTS GetTargetSize(const CPDAnimTarget* target);
    POINTS GetTargetSizeAlt(const CPDAnimTarget* target) { return GetTargetSize(target); }
    POINTS GetTargetOriginalSizeAlt(const CPDAnimTarget* target) { return GetTargetOriginalSize(target); }
    void RotateTargetBy(int angle, const CPDAnimTarget* target);
    void RotateTargetBy16(SHORT angle, const CPDAnimTarget* target) { RotateTargetBy(angle, target); }
    SHORT GetTargetOriginalAngle(const CPDAnimTarget* target);
    SHORT GetTargetAngle(const CPDAnimTarget* target);
    // Arrays of 3-byte red, green, blue entries; the getter's is a PDAlloc block.
    void SetTargetColors(const BYTE* colors, int count, DWORD flags, const CPDAnimTarget* target);
    BYTE* GetTargetColors(int* count, DWORD flags, const CPDAnimTarget* target);
    void SetTargetShadowValues(const BYTE* record, DWORD flags, const CPDAnimTarget* target);
    void GetTargetShadowRecord(BYTE* out, const CPDAnimTarget* target);
    void SetTargetTransparency(BYTE percent, DWORD flags, const CPDAnimTarget* target);
    BYTE GetTargetTransparency(DWORD flags, const CPDAnimTarget* target);
    void SetTargetPropertyVisible(int type, bool show, const CPDAnimTarget* target);
    bool TargetHasProperty(int type, const CPDAnimTarget* target);
    // Picture adjustments of an only picture child; other children answer 0.
    void SetTargetPictureValue(int value, int flags, const CPDAnimTarget* target);
    void SetTargetPictureFloat(float value, const CPDAnimTarget* target);
    int GetTargetPictureValue(int flags, const CPDAnimTarget* target);
    // Text formats: setters reach an only child's text, getters the first child's; arrays
    // are PDAlloc blocks.
    void SetTargetFontKeys(const DWORD* keys, int count, bool bulletOnly, const CPDAnimTarget* target);
    DWORD* GetTargetFontKeys(int* count, bool bulletOnly, const CPDAnimTarget* target);
    void SetTargetFontSizes(const SHORT* sizes, int count, const CPDAnimTarget* target);
    SHORT* GetTargetFontSizes(int* count, const CPDAnimTarget* target);
    void ScaleTargetText(float sx, float sy, const CPDAnimTarget* target);
    void SetTargetStyleFlags(BYTE flags, BYTE mask, const CPDAnimTarget* target);
    BYTE GetTargetStyleFlags(BYTE mask, const CPDAnimTarget* target);
    void SetTargetTextRecord(const BYTE* record, DWORD value, const CPDAnimTarget* target);
    // 20 bytes, all zero.
    void GetTargetTextRecord(BYTE* out, DWORD value, const CPDAnimTarget* target);
    void ApplyAnimatedPlacement(const CPDAnimTarget* target);
    POINTS GetContentOrigin();
    POINTS GetAnimatedOrigin();
    // Greys (false) or restores (true) every child and its text.
    void ForwardToChildren(bool flag);
    void BeginBuildEffect();
    bool HasVisibleContent();
    bool HasAnimatedChildren() { return HasVisibleContent(); }
    bool NeedsFullRedraw() const { return (m_placement.flags & kPDCompositeHidden) != 0; }
    void SetNeedsFullRedraw(bool on);
    bool HasTextChild();
    const CPDAnimState& GetAnimState() const { return m_anim; }
    // Text counting of the only child's text; neutral with two or more children.
    void SplitTextItems(int frameIndex, int kind);
    int GetTextWordCount();
    int GetTextLetterCount();
    int GetParagraphWordCount(int index);
    int GetParagraphLetterCount(int index);
    int FindParagraphOfWord(int* word);
    int FindParagraphOfLetter(int* letter);
    void ToLetterInParagraph(int* letter);
    void GetWordLetterRange(int word, int* first, int* last);
    void GetParagraphWordLetterRange(int index, int word, int* first, int* last);

    // Animated drawing (composite_anim_draw.cpp). Mode 0 lets the effect flags pick layers.
    void DrawAnimated(HDC* dc, bool plain, int mode, const CPDAnimTarget* target, IPDRecordDocument* doc);
    void DrawPlain(HDC* dc, int mode, const CPDAnimTarget* target, IPDRecordDocument* doc);
    void DrawMasked(HDC* dc, const CPDAnimTarget* target);
    void DrawWithOpacity(HDC* dc, const CPDAnimTarget* target);
    void DrawSkewed(HDC* dc, const CPDAnimTarget* target);
    void DrawChildrenAnimated(HDC* dc, int mode, const CPDAnimTarget* target,
                              const std::vector<const CPDAnimTarget*>& list, IPDRecordDocument* doc);
    void GetBounds(RECT* out, bool withSkew);
    void GetTargetBounds(RECT* out, const CPDAnimTarget* target, bool withSkew);
    void GetLayoutBounds(RECT* out);
    void GetFrameBounds(RECT* out);
    void GetTargetFrameBounds(RECT* out, const CPDAnimTarget* target);
    // Its document shows a presentation, whose clipped children draw inside their frame.
    bool IsOnPresentation() const;

    // Build settings and action settings. A null page looks the key up on the document's page.
    CPDBuildSettings* GetEffect(IPDObjectPage* page = nullptr) const;
    bool HasEffectLink() const { return m_placement.buildKey != kPDNoKey; }
    DWORD GetBuildOrder(IPDObjectPage* page = nullptr) const;
    WORD GetBuildEffectCode(IPDObjectPage* page = nullptr) const;
    // Text level, text unit, third byte, background flag; zeros without build settings.
    BYTE* GetBuildInfo(BYTE out[4]) const;
    CPDActionSettings* GetActionSettings() const;
    bool HasActionSettings() const { return m_placement.actionKey != kPDNoKey; }

    // Build questions: false or neutral without build settings.
    bool IsTextOnlyChild() const;
    bool HasTextBuild() const;
    bool HasPendingTextBuild() const { return HasTextBuild(); }
    bool IsBuildDone();
    bool IsBuildVisible() const;
    bool IsOwnTextStep() const;
    bool HasTimedEffect() const;
    // Unsigned difference, so a wrapped tick count still counts.
    bool IsDelayElapsed(DWORD startTick, DWORD nowTick) const;

    // Build steps.
    int GetTotalBuildSteps();
    int GetBuildStepCount();
    int GetBuildStep() const { return m_buildStep; }
    int GetSubStep() const { return m_subStep; }
    void SetBuildStep(int step);
    void SetSubStep(int step);
    bool IsLastBuildStep() { return m_buildStep >= GetTotalBuildSteps(); }
    void ResetBuild(IPDObjectPage* page);
    void MarkBuildFinished();
    void RewindToLastStep(IPDObjectPage* page);
    bool StepBack(IPDObjectPage* page);
    void SuppressTimedStart() { m_timedStartSuppressed = 1; }
    void ClearTimedStartSuppression() { m_timedStartSuppressed = 0; }
    bool IsTimedStartSuppressed() const { return m_timedStartSuppressed != 0; }
    void SetHighlighted() { m_highlighted = 1; }
    void ClearHighlighted() { m_highlighted = 0; }
    bool IsHighlighted() const { return m_highlighted != 0; }
    // Draws the next build step into the context; nothing when any argument is null.
    void PlayBuildStep(HDC* dc, IPDObjectPage* page, CDvViewBase* view);

    // After-effects; the page decides when they apply.
    void ApplyDimAfterEffect();
    void ClearDimAfterEffect(IPDObjectPage* page);
    void ApplyHideAfterEffect(IPDObjectPage* page);
    void ClearHideAfterEffect(IPDObjectPage* page);

    // Quick-start controls (composite_controls.cpp): the placeholder the composite hosts,
    // found on first use, and the controls' notifications.
    CPDQsPlaceholder* GetControlPlaceholder();
    bool SetControlProperty(const char* controlId, int option, DWORD_PTR value);
    bool GetControlProperty(const char* controlId, int option, DWORD_PTR* out);
    bool OnControlEvent(int code, const char* controlId, DWORD_PTR value, DWORD_PTR extra) override;

    // Click and mouse-over actions.
    bool HasClickAction() const;
    bool HasMouseOverAction() const;
    bool HighlightsOnHover() const;
    bool RunClickAction(IPDObjectPage* page, CDvViewBase* view);
    void RunMouseOverAction(IPDObjectPage* page, CDvViewBase* view);

private:
    // The common body of both forms; false when the record ends before its fields.
    bool ReadCommonBody(PDFieldCursor& c);
    void WriteCommonBody(CPDArchive& ar);
    bool ReadEntries(PDFieldCursor& c, DWORD count);
    void WriteEntries(CPDArchive& ar, size_t first, size_t count);

    CPDCompositePlacement m_placement;
    std::vector<CPDCompositeChild> m_children;
    PDCompositeShapeState m_shapeState;
    // The animated state; its originals mirror the shape state's once taken.
    CPDAnimState m_anim;
    BYTE m_shown = 0;
    BYTE m_shownOnPage = 1;
    BYTE m_visibleUnderAnimation = 1;
    // -1: the mode follows the build.
    int m_forcedBuildMode = -1;
    BYTE m_buildFinished = 0;
    BYTE m_hiddenAfterLastStep = 0;
    // The saved un-animated placement.
    bool m_placementSaved = false;
    SHORT m_savedX = 0, m_savedY = 0, m_savedWidth = 0, m_savedHeight = 0, m_savedAngle = 0;
    // How much of the optional tail the record held: 0 none, 1 placeholder key,
    // 2 and placement kind, 3 and the further-children count. A new object writes the key and
    // the kind, and the count only for children past the stored count.
    int m_tailFields = 2;
    // Build state; the settings objects belong to the page's tables.
    mutable CPDBuildSettings* m_buildSettings = nullptr;
    mutable CPDActionSettings* m_actionSettings = nullptr;
    int m_totalBuildSteps = 0;
    int m_buildStep = 0;
    int m_subStep = 0;
    BYTE m_timedStartSuppressed = 0;
    BYTE m_highlighted = 0;
    int m_readWidth = 0;
    // Not owned: the page's table holds it.
    CPDQsPlaceholder* m_placeholder = nullptr;
};
