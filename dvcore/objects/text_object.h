// The text object (type 5): one run of text at one position in one format, naming its
// characters and its format by key.
#pragma once

#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "anim_target.h"
#include "object_types.h"
#include "page_resources.h"
#include "record_object.h"

class CPDFontRenderer;
class IDvPageViewText;
class IPDObjectPage;
class CPDShape;
class CPDStringObject;
class CPDTextFrame;
class CPDTextFrameItem;

// The embedded-font renderer of the active document, set by whoever holds the document's
// fonts; text whose document brings no renderer of its own draws with it, and measures and
// draws nothing in embedded fonts without one.
void PDSetActiveFontRenderer(CPDFontRenderer* renderer);
CPDFontRenderer* PDGetActiveFontRenderer();
// The renderer the text of a document draws and measures with: the document's own, else the
// active one. A run's settings and drawing hold the renderers' lock, as a document's print
// job draws with its renderer on a thread of its own.
CPDFontRenderer* PDTextRendererOf(IPDRecordDocument* document);
std::recursive_mutex& PDTextRendererLock();
// The page view of the active document, set by the view that shows it; text lays out
// entered lines and shows the meeting link only with one.
void PDSetActivePageView(IDvPageViewText* view);
IDvPageViewText* PDGetActivePageView();

// The bounding box of the rectangle's corners turned about centre by tenths of a degree;
// nothing for whole turns.
void PDRotateRectBounds(RECT* rect, int tenths, POINT centre);

inline constexpr BYTE kPDTextOpaque = 0x01;
inline constexpr BYTE kPDTextWideChars = 0x10;
inline constexpr BYTE kPDTextHasAdvances = 0x40;
inline constexpr BYTE kPDTextRightToLeft = 0x80;
// First format version whose text records carry the line kind.
inline constexpr BYTE kPDLineKindVersion = 13;

struct PDTextRecord {
    SHORT x = 0;
    SHORT y = 0;
    BYTE background[3] = {};
    BYTE text[3] = {};
    BYTE flags = 0;
    WORD options = 0;
    DWORD count = 0;
    DWORD stringKey = kPDNoKey;
    DWORD formatKey = kPDNoKey;
    DWORD reservedKey = kPDNoKey;
    BYTE alignment = 0;
    BYTE lineKind = 0;
};

class CPDTextObject : public CPDRecordObject {
public:
    CPDTextObject();
    ~CPDTextObject() override;
    CPDTextObject(const CPDTextObject&) = delete;
    CPDTextObject& operator=(const CPDTextObject&) = delete;

    int GetDataSize() override { return 48 + static_cast<int>(m_advanceBytes); }

    void SetRecord(const PDTextRecord& record);
    const PDTextRecord& GetRecord() const { return m_record; }
    // Replaces the advances with a copy; null or size 0 clears them.
    bool SetCharAdvances(const LONG* advances, DWORD byteSize);
    const LONG* GetCharAdvances() const { return m_advances; }
    DWORD GetCharAdvancesSize() const { return m_advanceBytes; }

    CPDTextObject* CloneWithoutText();
    bool SetText(const WCHAR* text, DWORD count);
    void TakeStringObject(CPDStringObject* string);
    void ClearText();

    CPDTextFormatObject* GetFormatObject(IPDObjectPage* page);
    CPDTextFormatObject* GetOriginalFormatObject(IPDObjectPage* page);
    CPDStringObject* GetStringObject(IPDObjectPage* page);
    const void* GetText() const;
    void SetFormatObject(CPDTextFormatObject* format);

    void SetFontKey(DWORD key);
    DWORD GetFontKey();
    void SetFontWeight(SHORT weight);
    SHORT GetFontWeight();
    void SetCharset(BYTE charset);
    void SetStyleFlags(BYTE flags, BYTE mask);
    BYTE GetStyleFlags(BYTE mask);
    void SetFontHeight(SHORT height);

    void SetColor(DWORD color);
    DWORD GetColor() const;
    void SetTextColorFrom(bool restore);
    static DWORD GetGrayColor(DWORD color);
    void SetColorOverride(DWORD color);
    bool ClearColorOverride();
    bool HasColorOverride() const { return m_overrideOn != 0; }
    bool HideByEffect();
    bool ShowByEffect();
    bool IsHiddenByEffect() const { return m_hidden != 0; }

    void SetPosition(DWORD packed);
    void OffsetBy(DWORD packed);
    void SaveOriginalPosition();
    void RestoreOriginalPosition();
    void SetScale(float x, float y);
    // Packed width and height of the frame rectangle.
    DWORD GetFrameSize() const;

    // The information field that the text shows (brackets included).
    void SetFieldName(const WCHAR* name, SHORT length, SHORT index);
    bool FieldNameEquals(const WCHAR* name) const;
    // Zero-terminated; null when the text shows no field.
    const WCHAR* GetFieldName() const { return m_fieldName; }
    bool FieldNameHasPercent() const;
    SHORT GetFieldIndex() const { return m_fieldIndex; }
    // Puts back what animation changed once the layout was computed.
    void RestoreSavedState();

    // Layout state that the layout code fills in.
    void SetLayoutState(BYTE computed, SHORT baseAngle) {
        m_layoutComputed = computed;
        m_baseAngle = baseAngle;
    }
    void SetCurrentAngle(SHORT angle) { m_currentAngle = angle; }
    SHORT GetCurrentAngle() const { return m_currentAngle; }
    bool OwnsString() const { return m_ownsString != 0; }
    const BYTE* GetSavedColor() const { return m_savedColor; }
    // Red, green, blue; shown when the colour is next restored from it.
    void SetSavedColor(const BYTE rgb[3]) {
        m_savedColor[0] = rgb[0];
        m_savedColor[1] = rgb[1];
        m_savedColor[2] = rgb[2];
    }

    // Frame, layout and geometry (text_layout.cpp).
    CPDTextFrame* GetFrame() const { return m_frame; }
    void SetFrame(CPDTextFrame* frame) { m_frame = frame; }
    SHORT GetFirstChar() const { return m_firstChar; }
    void SetFirstChar(SHORT first) { m_firstChar = first; }
    double GetXScale() const { return m_xScale; }
    double GetYScale() const { return m_yScale; }
    // The owner shape through frame and body; null when a link is missing.
    CPDShape* GetOwnerShape() const;
    int MeasureText(const WCHAR* chars, int count, IPDObjectPage* page);
    // The record's characters of the text's string as UTF-16, 8-bit ones widened one to one as
    // they are drawn; empty without a string.
    std::u16string GetWideText(IPDObjectPage* page);
    void GetRunBounds(RECT* out);
    void GetTextBounds(RECT* out);
    DWORD GetExtent(IPDObjectPage* page);
    void EnsureLayout(IPDObjectPage* page, bool keepColor);
    // Fills the advances from the system font of the format (character extra |height| / 20).
    void ComputeAdvances();
    // Follows the owner's move and resize about the target's origin, or scales about the
    // owner's position, then turns with the owner.
    void FitFrameToOwner(const PDAnimTarget* target);
    void FitFrameToOwnerScaled(const PDAnimTarget* target);
    void FitToOwner(const PDAnimTarget* target) { FitFrameToOwner(target); }
    // Refitting after a turn of the owner follows the same placement.
    void FitToOwnerAlt(const PDAnimTarget* target) { FitFrameToOwner(target); }
    void ScaleTo(const PDAnimTarget* target) { FitFrameToOwnerScaled(target); }
    POINTS GetOwnerOriginalPosition() const;
    POINTS GetOwnerPosition() const;
    POINTS GetOwnerOriginalSize() const;
    POINTS GetOwnerSize() const;
    SHORT GetOwnerOriginalAngle() const;
    SHORT GetOwnerAngle() const;
    POINTS GetTargetOrigin(const PDAnimTarget* target) const;
    POINTS GetTargetAnimatedOrigin(const PDAnimTarget* target) const;
    RECT GetFrameRect() const { return m_frameRect; }
    POINT GetCurrentCentre() const { return m_currentCentre; }
    POINT GetRotationCentre() const { return m_rotationCentre; }
    POINT GetLayoutOrigin();
    POINT GetCenter();
    void ScaleAbout(int dx, int dy, float sx, float sy, const POINTS* origin);
    void GetFrameBounds(RECT* out);
    void GetFrameBoundsAlt(RECT* out);
    void GetTextAreaBounds(RECT* out);
    SHORT GetBaseAngle() const { return m_baseAngle; }
    void SetScaleExact(double x, double y) {
        m_xScale = x;
        m_yScale = y;
    }
    // Turns a point about the current rotation centre by the turn the owner has added.
    void RotatePoint(POINTS* point) const;
    void RotatePoint32(POINT* point) const;
    // The build item (word or letter) that shows the text while its paragraph is split.
    CPDTextFrameItem* GetFrameItem() const { return m_frameItem; }
    void SetFrameItem(CPDTextFrameItem* item) { m_frameItem = item; }
    void InflateForScale(RECT* rect) const;
    void InflateForShadow(RECT* rect) const;
    CPDTextObject* CloneRange(int first, int last);
    static CPDStringObject* SplitFirstLine(WCHAR* text, int count, int width, IPDRecordDocument* doc,
                                           CPDTextFormatObject* format, IPDObjectPage* page);
    // Lays a user's entered text out into this text and copies of it, one a line, and moves
    // the text below by the change in height (text_lines.cpp).
    void BuildLines(const WCHAR* text, int ignored, IPDRecordDocument* doc, DWORD limit, IPDObjectPage* page);
    // Shows the page view's link popup over this text (with a link text) or over the text
    // of the document's meeting-link entry with the application's link text.
    void ShowLinkPopup(IPDRecordDocument* doc, DWORD size, DWORD origin, const char* linkText);
    // Made by the line layout rather than stored on the page: its paragraph deletes it.
    bool IsLineSegment() const { return m_lineSegment != 0; }
    // Pieces between "%" separators, each a new zero-terminated copy freed with PDFree.
    static void SplitAtSeparator(const WCHAR* text, std::vector<WCHAR*>* list, bool twoOnly);

    // Drawing and effects (text_drawing.cpp).
    void Draw(HDC* dc, int) override { DrawOnPage(dc, nullptr); }
    void DrawForPage(HDC* dc, IPDObjectPage* page) override { DrawOnPage(dc, page); }
    void DrawOnPage(HDC* dc, IPDObjectPage* page);
    void DrawContent(HDC* dc, bool whole, IPDObjectPage* page);
    void DrawAnimated(HDC* dc, IPDObjectPage* page);
    void DrawCurrent(HDC* dc, IPDObjectPage* page);
    void DrawRange(HDC* dc, const POINT* origin, int first, int count, IPDObjectPage* page);
    bool GetShadowPlacement(HDC dc, CPDShape* shape, POINT origin, POINT* outOrigin, DWORD* outColor,
                            IPDObjectPage* page);
    bool GetTextShadowPlacement(HDC dc, CPDShape* shape, POINT origin, POINT* outOrigin, DWORD* outColor,
                                DWORD background, IPDObjectPage* page);
    bool GetEmbossPlacement(HDC dc, CPDShape* shape, POINT origin, POINT* light, POINT* dark, DWORD* baseColor,
                            IPDObjectPage* page);

    BYTE m_visible = 1;

protected:
    bool ReadFields(PDFieldReader& in, bool early) override;
    void WriteFields(CPDArchive& ar, bool early) override;
    int ChooseLengthWidth() override;

private:
    void ClearBounds();
    // The format in use, made private first when it is still the shared one.
    CPDTextFormatObject* WritableFormat();
    void FreeAdvances();
    // Width of the text before a run's first character.
    int WidthBefore(int first, IPDObjectPage* page);
    // Width of the first count characters of the text's own string.
    int MeasureOwnText(int count, IPDObjectPage* page);
    // Draws the record with the shape's effects, or plainly without a shape.
    void DrawWithEffects(HDC* dc, POINT origin, POINT centre, SHORT escapement, bool shared, int first, int count,
                         IPDObjectPage* page);
    void FitFrame(const PDAnimTarget* target, bool scaled);
    // 1 or 0 by how near the meeting-link entry's text lies (two pieces asked), else 0 or -1.
    int LineOffsetAgainstEntry(IPDRecordDocument* doc, IPDObjectPage* page, bool twoOnly) const;
    // The meeting-link entry's text is looked up on the page, or the current page without one.
    void ShowLinkPopupOn(IPDRecordDocument* doc, IPDObjectPage* page, DWORD size, DWORD origin, const char* linkText);
    POINTS TargetOrigin(const PDAnimTarget* target, bool animated) const;
    void FrameBounds(RECT* out, const RECT& from, bool italic, SHORT angle, POINT centre);

    PDTextRecord m_record;
    LONG* m_advances = nullptr;
    DWORD m_advanceBytes = 0;
    CPDTextFormatObject* m_format = nullptr;
    CPDTextFormatObject* m_sharedFormat = nullptr;
    CPDStringObject* m_string = nullptr;
    CPDTextFrame* m_frame = nullptr;
    CPDTextFrameItem* m_frameItem = nullptr;
    RECT m_textBounds = {};
    POINT m_layoutOrigin = {};
    BYTE m_savedColor[3] = {};
    BYTE m_overrideColor[3] = {};
    double m_xScale = 1.0;
    double m_yScale = 1.0;
    BYTE m_overrideOn = 0;
    BYTE m_hidden = 0;
    SHORT m_baseAngle = 0;
    SHORT m_currentAngle = 0;
    BYTE m_layoutComputed = 0;
    BYTE m_ownsString = 0;
    RECT m_frameRect = {};  // x, y, width, height
    WCHAR* m_fieldName = nullptr;
    SHORT m_fieldNameLength = 0;
    SHORT m_fieldIndex = 0;
    RECT m_runBounds = {};
    SHORT m_firstChar = 0;
    RECT m_textArea = {};  // x, y, width, height
    POINT m_rotationCentre = {};
    POINT m_currentCentre = {};
    BYTE m_effectColor[3] = {};
    BYTE m_effectColorValid = 0;
    BYTE m_lineSegment = 0;
};
