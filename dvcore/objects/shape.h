// The shape (type 81): kind, flags, size, rotation and the keys of its fill, line, effect
// and text body; its bounds, and the working state through which animations move, scale,
// turn, recolour, hide and show it without touching what is stored.
#pragma once

#include <windows.h>

#include "anim_target.h"
#include "object_types.h"
#include "page_object.h"
#include "field_part.h"

class CPDCompositeObject;
class CPDFillFormat;
class CPDLineFormat;
class IPDObjectPage;
class CPDShadowFormat;
class CPDTextBody;
class CPDThreeDFormat;

inline constexpr int kPDShapeBaseDataSize = 36;
inline constexpr DWORD kPDShapeNoKey = 0xFFFFFFFF;
inline constexpr DWORD kPDShapeOwnKey = 0xFFFFFFFE;

// Flag bits.
inline constexpr BYTE kPDShapeShadowEffect = 0x01;
inline constexpr BYTE kPDShapeThreeDEffect = 0x02;
inline constexpr BYTE kPDShapeFlipH = 0x04;
inline constexpr BYTE kPDShapeFlipV = 0x08;
inline constexpr BYTE kPDShapeOriginRelative = 0x10;
inline constexpr BYTE kPDShapeStartsHidden = 0x20;
inline constexpr BYTE kPDShapeClip = 0x80;

// Property types of the show/hide operations.
inline constexpr int kPDPropertyFill = 1;
inline constexpr int kPDPropertyLine = 2;
inline constexpr int kPDPropertyShadow = 3;
inline constexpr int kPDPropertyThreeD = 4;

// Effect flag bits.
inline constexpr BYTE kPDEffectFactorSet = 0x02;
inline constexpr BYTE kPDEffectOffsetSet = 0x04;

// The colour that stands for "back to the original" in SetPropertyColors.
inline constexpr BYTE kPDMarkerColor[3] = {41, 247, 57};

struct PDRgb {
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
};

inline void PDPutRgb(BYTE* record, int offset, const PDRgb& color) {
    record[offset] = color.red;
    record[offset + 1] = color.green;
    record[offset + 2] = color.blue;
}

inline PDRgb PDRgbAt(const BYTE* record, int offset) {
    return {record[offset], record[offset + 1], record[offset + 2]};
}

// The animated placement as offset, scales, centre and turn.
struct PDAnimatedRect {
    POINTS offset = {};
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    POINTS centre = {};
    float rotation = 0.0f;
};

struct PDShapeMask {
    WORD width = 0;
    WORD height = 0;
    BYTE flags = 0;
    BYTE* bits = nullptr;
};

// A property object as found by key and its private working copy.
template <typename T>
struct PDShapeProperty {
    T* current = nullptr;
    T* original = nullptr;
    bool defaultMade = false;
    BYTE savedKind = 0;
    // The stored key while a made default stands in for the property.
    DWORD keptKey = 0xFFFFFFFF;

    bool HasCopy() const { return current && current != original; }
    void Drop() {
        if (HasCopy()) {
            delete current;
        }
        current = original;
    }
    // A failed clone leaves the original in use.
    T* Writable() {
        if (current && !HasCopy()) {
            T* copy = current->Clone();
            if (copy) {
                current = copy;
            }
        }
        return HasCopy() ? current : nullptr;
    }
};

class CPDShape : public CPDFieldRecord {
public:
    CPDShape();
    ~CPDShape() override;
    CPDShape(const CPDShape&) = delete;
    CPDShape& operator=(const CPDShape&) = delete;

    int GetDataSize() override { return kPDShapeBaseDataSize; }
    bool ReadBase(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode);

    // Attributes.
    BYTE GetKind() const { return m_kind; }
    virtual BYTE GetShapeType() const { return 255; }
    BYTE GetFlags() const { return m_flags; }
    const POINTS* GetPosition() const { return &m_position; }
    const POINTS* GetSize() const { return &m_size; }
    SHORT GetRotation() const { return m_rotation; }
    // The points mapped by the shadow's projection about centre, freed with free(); null
    // without a shadow.
    POINT* ProjectShadowPoints(const POINT* points, int count, const POINT& centre);
    DWORD GetFillKey() const { return m_fillKey; }
    DWORD GetLineKey() const { return m_lineKey; }
    DWORD GetEffectKey() const { return m_effectKey; }
    DWORD GetTextKey() const { return m_textKey; }
    void SetKind(BYTE kind) { m_kind = kind; }
    void SetFlags(BYTE flags) { m_flags = flags; }
    // Packed pairs: x or width in the low 16 bits.
    void SetPosition(DWORD packed);
    void SetSize(DWORD packed);
    void SetRotation(SHORT rotation) { m_rotation = rotation; }
    void SetFillKey(DWORD key) { m_fillKey = key; }
    void SetLineKey(DWORD key) { m_lineKey = key; }
    void SetEffectKey(DWORD key) { m_effectKey = key; }
    void SetTextKey(DWORD key) { m_textKey = key; }
    CPDCompositeObject* GetParentComposite() const { return m_parent; }
    void SetParentComposite(CPDCompositeObject* parent) { m_parent = parent; }
    bool NeedsClip() const { return m_kind == 0 && (m_flags & kPDShapeClip); }
    void SetNeedsClip(bool clip);

    // After-effects and rotation centre.
    void SetColorOverride(COLORREF color);
    void ClearColorOverride();
    void SetRotationCenter(DWORD packed);
    const POINTS* GetRotationCenter() const { return &m_rotationCentre; }
    // Set when a build effect places the shape: the next drawing uses the stored centre once.
    void SetRotationCenterPending(bool pending) { m_rotationCentrePending = pending ? 1 : 0; }
    bool IsRotationCenterPending() const { return m_rotationCentrePending != 0; }

    // Properties. A null page looks keys up on the document's current page.
    bool HasVisibleFillOrLine();
    bool HasFill() const { return m_fillKey != kPDShapeNoKey; }
    bool HasLine() const { return m_lineKey != kPDShapeNoKey; }
    bool HasShadow() const {
        return m_shadow.defaultMade || (m_effectKey != kPDShapeNoKey && (m_flags & kPDShapeShadowEffect));
    }
    bool HasThreeD() const {
        return m_threeD.defaultMade || (m_effectKey != kPDShapeNoKey && (m_flags & kPDShapeThreeDEffect));
    }
    bool HasText() const { return m_textKey != kPDShapeNoKey; }
    CPDFillFormat* GetFill(IPDObjectPage* page = nullptr);
    CPDFillFormat* GetOriginalFill(IPDObjectPage* page = nullptr);
    CPDLineFormat* GetLine(IPDObjectPage* page = nullptr);
    CPDLineFormat* GetOriginalLine(IPDObjectPage* page = nullptr);
    CPDShadowFormat* GetShadow(IPDObjectPage* page = nullptr);
    CPDShadowFormat* GetOriginalShadow(IPDObjectPage* page = nullptr);
    CPDThreeDFormat* GetThreeD(IPDObjectPage* page = nullptr);
    CPDThreeDFormat* GetOriginalThreeD(IPDObjectPage* page = nullptr);
    CPDTextBody* GetTextBody(IPDObjectPage* page = nullptr);
    // The text of the shape's paragraphs joined by line breaks; a PDAlloc block or null.
    char* GetText(bool lineBreak, IPDObjectPage* page = nullptr);
    const BYTE* GetThreeDRecord();
    static bool IsWholeTarget(const PDAnimTarget* target);

    // Bounds.
    void UpdateBounds();
    const RECT* GetFullBounds();
    const RECT* GetShapeBounds();
    void InflateBounds(RECT* rect);
    void InflateForRotation(RECT* rect);
    void InflateForLine(RECT* rect);
    virtual void InflateForShadow(RECT* rect);
    // Forgets computed bounds, so the next request computes them again.
    void ResetBounds() { m_fullBounds = {}; }

    // Hiding and dimming.
    bool HideByEffect();
    void ShowByEffect();
    bool HasColorOverride() const { return m_colorOverride != 0; }
    bool IsHiddenByEffect() const { return m_hiddenByEffect != 0; }

    // Rectangles.
    virtual void GetRotatedRect(RECT* rect, int rotation, POINT centre);
    void GetRect(RECT* out, int flags);
    void GetOriginalRect(RECT* out);
    void GetRectAtSavedRotation(RECT* out);

    // Animation.
    void SetVisible(bool visible) { m_visible = visible ? 1 : 0; }
    bool IsVisible() const { return m_visible != 0; }
    PDRgb GetKeyColor();
    // The next save takes the placement as it is then.
    void DropOriginalPlacement() { m_placementSaved = false; }
    // The size the shape's content was laid out at, kept as the saved size: a table shape
    // draws its objects scaled by its size over this one.
    void SetReferenceSize(POINTS size) {
        m_savedSize = size;
        m_centreCached = false;
    }
    void SaveOriginalPlacement();
    void RestoreOriginalPlacement();
    void SetEffectFlag(BYTE bits, bool on);
    BYTE GetEffectFlags() const { return m_effectFlags; }
    bool TestEffectFlag(BYTE bits) const { return (m_effectFlags & bits) != 0; }
    void CreateMask(HDC dc, int flag);
    void FreeMask();
    void SetMask(const PDShapeMask& mask);
    PDShapeMask GetMask();
    void SetEffectFactor(float factor);
    float GetEffectFactor() const { return m_effectFactor; }
    void SetEffectOffset(SHORT first, SHORT second);
    const POINTS* GetEffectOffset() const { return &m_effectOffset; }
    void MoveBy(int dx, int dy, const PDAnimTarget* target);
    POINTS GetSavedPosition();
    POINTS GetSavedContentOrigin();
    POINTS GetAnimatedContentOrigin();
    void ScaleBy(float sx, float sy, const PDAnimTarget* target);
    void ScaleLine(float sx, float sy);
    BYTE* GetWritableFill();
    POINTS GetSavedSize();
    POINTS GetSavedContentSize();
    POINTS GetAnimatedContentSize();
    void RotateBy(int angle, const PDAnimTarget* target);
    SHORT GetSavedRotation();
    SHORT GetSavedRotationDelta();
    SHORT GetAnimatedRotationDelta();
    POINTS GetCenter();
    POINTS GetAnimatedCenter();
    virtual POINTS GetTargetContentOrigin(const PDAnimTarget* target);
    virtual POINTS GetTargetAnimatedOrigin(const PDAnimTarget* target);
    void ApplyAnimatedPlacement(const PDAnimTarget* target);
    void GetAnimatedRect(PDAnimatedRect* out);
    void SetPropertyColors(const PDRgb* colors, int count, int* index, DWORD selector);
    // A new array (delete[]) of count colours, null with count 0 when nothing is selected.
    PDRgb* GetPropertyColors(int* count, DWORD selector);
    void ShowGrayed(bool restore);
    void GrayLine(bool restore);
    void GrayFill(bool restore);
    void DiscardFillCopy();
    CPDLineFormat* GetWritableLine();
    void DiscardLineCopy();
    void SetShadowValues(const BYTE* source, DWORD selector);
    void GetShadowRecord(BYTE* out);
    void DiscardShadowCopy();
    void DiscardThreeDCopy();
    void SetTransparency(BYTE percent, DWORD selector);
    BYTE GetTransparency(DWORD selector);
    void SetPropertyVisible(int type, bool show, const PDAnimTarget* target);
    bool HasProperty(int type);
    void ShowProperty(int type);
    void HideProperty(int type);
    void MakeDefaultFill();
    void MakeDefaultLine();
    void MakeDefaultShadow();
    void MakeDefaultThreeD();

protected:
    bool Body(PDFieldCursor& c, bool latest) override;
    int LengthWidth(bool) override { return kPDWideLengthWidth; }
    // An animated placement is never stored.
    void PrepareWrite() override { RestoreOriginalPlacement(); }
    // The kind's stored part behind the 24 base bytes; false when it cannot be read.
    virtual bool KindFields(PDFieldCursor& c, bool latest);
    // The rectangle of position and size that bounds and rectangles start from.
    virtual RECT BaseRect(POINTS position, POINTS size);
    void RotateRectAbout(RECT* rect, int rotation, POINT centre);
    bool IsPlacementSaved() const { return m_placementSaved; }
    // Grows rect to hold the projected corners of the shadow; false when the shadow is not projected.
    bool ProjectShadow(RECT* rect, const POINT* points, int count);

    BYTE m_kind = 0;
    BYTE m_flags = 0;
    POINTS m_size = {};
    SHORT m_rotation = 0;
    POINTS m_position = {};
    POINTS m_savedPosition = {};

private:
    CPDObject* LookUp(DWORD key, IPDObjectPage* page);
    template <typename T>
    T* Resolve(PDShapeProperty<T>& property, DWORD key, bool present, IPDObjectPage* page, bool original);
    void ReleaseProperties();

    CPDCompositeObject* m_parent = nullptr;
    DWORD m_fillKey = kPDShapeNoKey;
    DWORD m_lineKey = kPDShapeNoKey;
    DWORD m_effectKey = kPDShapeNoKey;
    DWORD m_textKey = kPDShapeNoKey;
    PDShapeProperty<CPDFillFormat> m_fill;
    PDShapeProperty<CPDLineFormat> m_line;
    PDShapeProperty<CPDShadowFormat> m_shadow;
    PDShapeProperty<CPDThreeDFormat> m_threeD;
    CPDTextBody* m_textBody = nullptr;
    RECT m_fullBounds = {};
    RECT m_shapeBounds = {};
    POINTS m_rotationCentre = {};
    BYTE m_colorOverride = 0;
    BYTE m_hiddenByEffect = 0;
    BYTE m_rotationCentrePending = 0;
    BYTE m_visible = 1;
    PDRgb m_keyColor;
    bool m_keyColorSet = false;
    BYTE m_effectFlags = 0;
    PDShapeMask m_mask;
    float m_effectFactor = 1.0f;
    POINTS m_effectOffset = {};
    POINTS m_savedSize = {};
    POINTS m_cachedCentre = {};
    bool m_centreCached = false;
    SHORT m_savedRotation = 0;
    POINTS m_savedContentOrigin = {};
    POINTS m_savedContentSize = {};
    SHORT m_savedRotationDelta = 0;
    POINTS m_animatedContentOrigin = {};
    POINTS m_animatedContentSize = {};
    SHORT m_animatedRotationDelta = 0;
    bool m_placementSaved = false;
};
