// One face for the animation engine on a list paragraph's bullet, whether the bullet is a
// text (character and number bullets) or a picture shape: the engine moves, scales, turns,
// recolours, hides, shows and draws it with its paragraph without knowing which it is.
#pragma once

#include <windows.h>

#include "anim_target.h"
#include "shape.h"

// Gives an animation engine one set of pure virtual calls for placing, scaling, turning,
// colouring, hiding and drawing an item, and two thin adapters that answer them. Each adapter
// keeps a single raw pointer, taken at construction: one to a text object, the other to a shape.
// Neither holds state of its own beside that pointer, so whatever a call saves or changes has to
// live outside the adapter, and two adapters over one object share it. The text adapter leaves its
// operations to definitions outside the class, while the shape adapter settles several inline by
// doing nothing, returning zero or handing the input back.
class IPDObjectPage;
class CPDTextFrame;
class CPDTextFrameItem;
class CPDTextObject;

// Nothing here has a default body except the destructor, so an operation added to the interface
// must be defined in both adapters before either can be constructed again.
class IPDAnimItem {
public:
    // Virtual so that an adapter can be deleted through this interface. Deleting it leaves the
    // wrapped text or shape alone, because neither adapter declares a destructor that would free
    // it.
    virtual ~IPDAnimItem() = default;

    virtual void SaveOriginalPosition() = 0;
    virtual void RestoreOriginalPosition() = 0;
    virtual void ScaleAbout(int dx, int dy, float sx, float sy, const POINTS* origin) = 0;
    virtual void SetScale(float sx, float sy) = 0;
    virtual void GetBounds(RECT* out) = 0;
    virtual void SetColorOverride(DWORD color) = 0;
    virtual void ClearColorOverride() = 0;
    virtual void HideByEffect() = 0;
    virtual void ShowByEffect() = 0;
    virtual bool HasColorOverride() = 0;
    virtual bool IsHiddenByEffect() = 0;
    virtual void SetScaleExact(double sx, double sy) = 0;
    // The rectangle is passed by pointer and there is no return value, so the caller sets it
    // before the call and finds the result in the same variable. The same holds for the shadow and
    // scale variants.
    virtual void InflateForRotation(RECT* rect, int angle, POINT centre) = 0;
    virtual void InflateForShadow(RECT* rect) = 0;
    virtual void InflateForScale(RECT* rect) = 0;
    virtual void GetCurrentBounds(RECT* out, IPDObjectPage* page) = 0;
    virtual void GetOriginalBounds(RECT* out, IPDObjectPage* page) = 0;
    virtual void GetBoundsAtBaseAngle(RECT* out, IPDObjectPage* page) = 0;
    virtual void DrawCurrent(HDC* dc, IPDObjectPage* page) = 0;
    virtual void DrawContent(HDC* dc, bool whole, IPDObjectPage* page) = 0;
    virtual void DrawAnimated(HDC* dc, IPDObjectPage* page) = 0;
    virtual void PrepareAnimation(IPDObjectPage* page, bool keepColor) = 0;
    virtual void EndAnimation() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() = 0;
    virtual void MoveBy(int dx, int dy, const PDAnimTarget* target) = 0;
    // Positions come in two widths: POINT has 32-bit members, POINTS 16-bit ones. Narrowing a
    // POINT into a POINTS wraps outside -32768 to 32767, so an x of 40000 would turn into -25536.
    virtual POINT GetOriginalPosition() = 0;
    virtual POINTS GetOriginalContentOrigin(const PDAnimTarget* target) = 0;
    virtual POINTS GetAnimatedContentOrigin(const PDAnimTarget* target) = 0;
    virtual void ScaleBy(float sx, float sy, const PDAnimTarget* target) = 0;
    // Packed width (low 16 bits) and height.
    virtual DWORD GetOriginalSize(IPDObjectPage* page) = 0;
    virtual POINTS GetOriginalContentSize(const PDAnimTarget* target) = 0;
    virtual POINTS GetAnimatedContentSize(const PDAnimTarget* target) = 0;
    virtual void RotateBy(int angle, const PDAnimTarget* target) = 0;
    virtual SHORT GetOriginalRotation(IPDObjectPage* page) = 0;
    virtual SHORT GetOriginalRotationDelta(const PDAnimTarget* target) = 0;
    virtual SHORT GetAnimatedRotationDelta(const PDAnimTarget* target) = 0;
    virtual SHORT GetCurrentRotation(IPDObjectPage* page) = 0;
    virtual POINT GetCenter() = 0;
    virtual POINT GetRotationCenter() = 0;
    virtual POINT GetCurrentRotationCenter() = 0;
    virtual POINTS GetTargetOrigin(const PDAnimTarget* target) = 0;
    virtual POINTS GetTargetAnimatedOrigin(const PDAnimTarget* target) = 0;
    // Rewrites the caller's point in place. It is kept apart from RotatePoint because a POINT
    // takes 8 bytes and a POINTS 4, so a pointer to one must not be cast to the other.
    virtual void RotatePoint32(POINT* point, const PDAnimTarget* target) = 0;
    virtual void RotatePoint(POINTS* point, const PDAnimTarget* target) = 0;
    virtual void FitFrame(const PDAnimTarget* target) = 0;
    virtual void FitFrameScaled(const PDAnimTarget* target) = 0;
    // The colour array stays the caller's and is read-only here, the reverse of GetColors, whose
    // array passes to the caller. The index travels by pointer, which lets an implementation carry
    // a position in the array from one call to the next.
    virtual void SetColors(const PDRgb* colors, int count, int* index, DWORD selector) = 0;
    // A new array (delete[]) of count colours; the default colour alone when the item has none.
    virtual PDRgb* GetColors(int* count, DWORD selector, DWORD defaultColor) = 0;
    virtual void SetGrayed(bool restore) = 0;
    virtual DWORD GetGrayColor(DWORD color) = 0;
    virtual void ScaleTo(float sx, float sy, const PDAnimTarget* target) = 0;
    virtual void SetFontHeight(SHORT height) = 0;
    virtual DWORD GetSize() = 0;
    virtual void SetFrameItem(CPDTextFrameItem* item) = 0;
    virtual void SetFrame(CPDTextFrame* frame) = 0;
    // Tells the two adapters apart. A caller that needs the wrapped object tests this before
    // casting, since GetText and GetShape are not part of the interface.
    virtual bool IsShape() = 0;
};

// A text bullet: every operation is the text object's own of the same meaning. The text
// object is not owned.
class CPDTextObjectAdapter : public IPDAnimItem {
public:
    // The pointer is stored without a check or a reference count, so the text object must outlive
    // the adapter.
    explicit CPDTextObjectAdapter(CPDTextObject* text) : m_text(text) {}
    CPDTextObject* GetText() const { return m_text; }

    // The bodies cannot stand inline here: the text object's class is only forward-declared in
    // this header, which is enough to store or return the pointer but not to call through it. The
    // override keyword turns a signature that drifts from the interface into a compile error.
    void SaveOriginalPosition() override;
    void RestoreOriginalPosition() override;
    void ScaleAbout(int dx, int dy, float sx, float sy, const POINTS* origin) override;
    void SetScale(float sx, float sy) override;
    void GetBounds(RECT* out) override;
    void SetColorOverride(DWORD color) override;
    void ClearColorOverride() override;
    void HideByEffect() override;
    void ShowByEffect() override;
    bool HasColorOverride() override;
    bool IsHiddenByEffect() override;
    void SetScaleExact(double sx, double sy) override;
    void InflateForRotation(RECT* rect, int angle, POINT centre) override;
    void InflateForShadow(RECT* rect) override;
    void InflateForScale(RECT* rect) override;
    void GetCurrentBounds(RECT* out, IPDObjectPage* page) override;
    void GetOriginalBounds(RECT* out, IPDObjectPage* page) override;
    void GetBoundsAtBaseAngle(RECT* out, IPDObjectPage* page) override;
    void DrawCurrent(HDC* dc, IPDObjectPage* page) override;
    void DrawContent(HDC* dc, bool whole, IPDObjectPage* page) override;
    void DrawAnimated(HDC* dc, IPDObjectPage* page) override;
    void PrepareAnimation(IPDObjectPage* page, bool keepColor) override;
    void EndAnimation() override;
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    void MoveBy(int dx, int dy, const PDAnimTarget* target) override;
    POINT GetOriginalPosition() override;
    POINTS GetOriginalContentOrigin(const PDAnimTarget* target) override;
    POINTS GetAnimatedContentOrigin(const PDAnimTarget* target) override;
    void ScaleBy(float sx, float sy, const PDAnimTarget* target) override;
    DWORD GetOriginalSize(IPDObjectPage* page) override;
    POINTS GetOriginalContentSize(const PDAnimTarget* target) override;
    POINTS GetAnimatedContentSize(const PDAnimTarget* target) override;
    void RotateBy(int angle, const PDAnimTarget* target) override;
    SHORT GetOriginalRotation(IPDObjectPage* page) override;
    SHORT GetOriginalRotationDelta(const PDAnimTarget* target) override;
    SHORT GetAnimatedRotationDelta(const PDAnimTarget* target) override;
    SHORT GetCurrentRotation(IPDObjectPage* page) override;
    POINT GetCenter() override;
    POINT GetRotationCenter() override;
    POINT GetCurrentRotationCenter() override;
    POINTS GetTargetOrigin(const PDAnimTarget* target) override;
    POINTS GetTargetAnimatedOrigin(const PDAnimTarget* target) override;
    void RotatePoint32(POINT* point, const PDAnimTarget* target) override;
    void RotatePoint(POINTS* point, const PDAnimTarget* target) override;
    void FitFrame(const PDAnimTarget* target) override;
    void FitFrameScaled(const PDAnimTarget* target) override;
    void SetColors(const PDRgb* colors, int count, int* index, DWORD selector) override;
    PDRgb* GetColors(int* count, DWORD selector, DWORD defaultColor) override;
    void SetGrayed(bool restore) override;
    DWORD GetGrayColor(DWORD color) override;
    void ScaleTo(float sx, float sy, const PDAnimTarget* target) override;
    void SetFontHeight(SHORT height) override;
    DWORD GetSize() override;
    void SetFrameItem(CPDTextFrameItem* item) override;
    void SetFrame(CPDTextFrame* frame) override;
    bool IsShape() override { return false; }

private:
    // Copying an adapter copies just this pointer, so both copies act on the same text object.
    CPDTextObject* m_text;
};

// A picture bullet: the shape's animatable placement and properties; what a shape has no
// meaning for answers neutrally. The shape is not owned.
class CPDTextFrameAdapter : public IPDAnimItem {
public:
    // What gets wrapped is a shape, not a text frame, whatever the class name suggests. As with
    // the text adapter, the pointer is kept unchecked and must stay valid for as long as the
    // adapter is used.
    explicit CPDTextFrameAdapter(CPDShape* shape) : m_shape(shape) {}
    CPDShape* GetShape() const { return m_shape; }

    // Saving and restoring keep nothing for a shape. A move made with MoveBy between the two calls
    // is therefore not undone by RestoreOriginalPosition.
    void SaveOriginalPosition() override {}
    void RestoreOriginalPosition() override {}
    // The scaling calls without a target, this one, SetScale and SetScaleExact, are dropped for a
    // shape: SetScale(2, 2) leaves it at the size it had. Scaling meant to reach a picture bullet
    // has to go through ScaleBy or ScaleTo, which are not empty here.
    void ScaleAbout(int, int, float, float, const POINTS*) override {}
    void SetScale(float, float) override {}
    void GetBounds(RECT* out) override;
    void SetColorOverride(DWORD color) override;
    void ClearColorOverride() override;
    void HideByEffect() override;
    void ShowByEffect() override;
    bool HasColorOverride() override;
    bool IsHiddenByEffect() override;
    void SetScaleExact(double, double) override {}
    void InflateForRotation(RECT* rect, int angle, POINT centre) override;
    void InflateForShadow(RECT* rect) override;
    void InflateForScale(RECT* rect) override;
    void GetCurrentBounds(RECT* out, IPDObjectPage* page) override;
    void GetOriginalBounds(RECT* out, IPDObjectPage* page) override;
    void GetBoundsAtBaseAngle(RECT* out, IPDObjectPage* page) override;
    // Of the three draw calls, DrawCurrent and DrawAnimated put nothing on the device context for
    // a shape, and DrawContent alone has a body of its own. Code that calls just one of the empty
    // two gets no picture from this adapter.
    void DrawCurrent(HDC*, IPDObjectPage*) override {}
    void DrawContent(HDC* dc, bool whole, IPDObjectPage* page) override;
    void DrawAnimated(HDC*, IPDObjectPage*) override {}
    void PrepareAnimation(IPDObjectPage* page, bool keepColor) override;
    void EndAnimation() override;
    void SetVisible(bool visible) override;
    bool IsVisible() override;
    void MoveBy(int dx, int dy, const PDAnimTarget* target) override;
    POINT GetOriginalPosition() override;
    POINTS GetOriginalContentOrigin(const PDAnimTarget* target) override;
    POINTS GetAnimatedContentOrigin(const PDAnimTarget* target) override;
    void ScaleBy(float sx, float sy, const PDAnimTarget* target) override;
    DWORD GetOriginalSize(IPDObjectPage* page) override;
    POINTS GetOriginalContentSize(const PDAnimTarget* target) override;
    POINTS GetAnimatedContentSize(const PDAnimTarget* target) override;
    void RotateBy(int angle, const PDAnimTarget* target) override;
    SHORT GetOriginalRotation(IPDObjectPage* page) override;
    SHORT GetOriginalRotationDelta(const PDAnimTarget* target) override;
    SHORT GetAnimatedRotationDelta(const PDAnimTarget* target) override;
    // Zero whatever the shape's real angle is. Subtracting GetOriginalRotation from it says
    // nothing about how far the shape has turned.
    SHORT GetCurrentRotation(IPDObjectPage*) override { return 0; }
    // All three centre calls return (0, 0), which a caller cannot tell from a real centre at the
    // page origin. Test IsShape before using the result as a pivot.
    POINT GetCenter() override { return POINT{}; }
    POINT GetRotationCenter() override { return POINT{}; }
    POINT GetCurrentRotationCenter() override { return POINT{}; }
    POINTS GetTargetOrigin(const PDAnimTarget* target) override;
    POINTS GetTargetAnimatedOrigin(const PDAnimTarget* target) override;
    void RotatePoint32(POINT* point, const PDAnimTarget* target) override;
    void RotatePoint(POINTS* point, const PDAnimTarget* target) override;
    void FitFrame(const PDAnimTarget* target) override;
    void FitFrameScaled(const PDAnimTarget* target) override;
    void SetColors(const PDRgb* colors, int count, int* index, DWORD selector) override;
    PDRgb* GetColors(int* count, DWORD selector, DWORD defaultColor) override;
    void SetGrayed(bool restore) override;
    // No grey is worked out for a shape: the colour passed in comes straight back, so 0x0000FF
    // stays 0x0000FF.
    DWORD GetGrayColor(DWORD color) override { return color; }
    void ScaleTo(float sx, float sy, const PDAnimTarget* target) override;
    // A shape has no font, so the height is ignored and code that sizes bullets may call this for
    // both kinds.
    void SetFontHeight(SHORT) override {}
    DWORD GetSize() override;
    void SetFrameItem(CPDTextFrameItem* item) override;
    void SetFrame(CPDTextFrame* frame) override;
    bool IsShape() override { return true; }

private:
    // Not owned, and the adapter gets no notice when the shape is destroyed, so whoever deletes
    // the shape must also drop the adapter.
    CPDShape* m_shape;
};
