// One word or letter of a paragraph split for a build: the text fragments that show it and
// where it stands, so that it can be animated by itself.
#pragma once

#include <windows.h>

#include <vector>

#include "anim_target.h"

class CPDTextFrame;
class CPDTextObject;
class IPDAnimItem;
class IPDRecordDocument;

// The box holding a bullet (when given) and every text at its layout origin with its
// extent; position and size are zero without texts.
void PDTextLayoutBox(CPDTextObject* bullet, const std::vector<CPDTextObject*>& texts, POINTS* position,
                     POINTS* size);
// Position + size / 2, each rounded by adding 0.5 and truncating.
POINTS PDRectCenter16(POINTS position, POINTS size);

class CPDTextFrameItem {
public:
    explicit CPDTextFrameItem(CPDTextFrame* owner) : m_owner(owner) {}
    virtual ~CPDTextFrameItem();
    CPDTextFrameItem(const CPDTextFrameItem&) = delete;
    CPDTextFrameItem& operator=(const CPDTextFrameItem&) = delete;

    CPDTextFrame* GetOwner() const { return m_owner; }
    // Takes the fragment, which records the item as the one showing it.
    void AddTextObject(CPDTextObject* text);
    const std::vector<CPDTextObject*>& GetTextObjects() const { return m_fragments; }
    void SetBullet(CPDTextObject* bullet) { m_bullet = bullet; }

    // Computed once.
    POINTS GetTextPosition();
    POINTS GetTextSize();
    POINTS GetContentOrigin();
    // The content origin moved as far as the animation has moved the item.
    POINTS GetAnimatedOrigin();
    void SetAnimatedShift(POINTS shift) { m_shift = shift; }

    // Animation of the word or letter as a whole (text_frame_anim.cpp); the target is only
    // handed on to the fragments and the bullet.
    // The paragraph's bullet when this item took the paragraph's first fragment; not owned.
    void SetBulletItem(IPDAnimItem* bullet);
    IPDAnimItem* GetBulletItem() const { return m_bulletItem; }
    void SaveOriginalPlacement();
    void DrawAnimated(HDC* dc, int mode, const CPDAnimTarget* target, IPDRecordDocument* doc);
    void SetVisible(bool visible, const CPDAnimTarget* target);
    bool IsVisible(const CPDAnimTarget* target);
    void SetEffectFlag(BYTE bits, bool on, const CPDAnimTarget* target);
    BYTE TestEffectFlag(BYTE bits, const CPDAnimTarget* target);
    void CreateMask(HDC* dc, bool inverted, const CPDAnimTarget* target);
    void FreeMask(const CPDAnimTarget* target);
    void SetMask(const PDAnimMask& mask, const CPDAnimTarget* target);
    void GetMask(PDAnimMask* out, const CPDAnimTarget* target);
    void SetOpacity(float opacity, const CPDAnimTarget* target);
    float GetOpacity(const CPDAnimTarget* target);
    void SetSkew(SHORT x, SHORT y, const CPDAnimTarget* target);
    const PDSkewPair* GetSkew(const CPDAnimTarget* target);
    void GetKeyColor(BYTE out[3], HDC* dc, const CPDAnimTarget* target);
    void MoveBy(int dx, int dy, const CPDAnimTarget* target);
    void ScaleBy(float sx, float sy, const CPDAnimTarget* target);
    void RotateBy(int angle, const CPDAnimTarget* target);
    POINTS GetPosition(const CPDAnimTarget* target);
    POINTS GetSize(const CPDAnimTarget* target);
    SHORT GetAngle(const CPDAnimTarget* target);
    void GetBounds(RECT* out, const CPDAnimTarget* target, bool withSkew);
    void GetLayoutBounds(RECT* out, const CPDAnimTarget* target);
    void GetFrameBounds(RECT* out, const CPDAnimTarget* target);
    void SetColors(const BYTE* colors, int count, int* used, DWORD flags, const CPDAnimTarget* target,
                   int available = -1);
    BYTE* GetColors(int* count, DWORD flags, const CPDAnimTarget* target);
    void SetFontKeys(const DWORD* keys, int count, int* used, bool bulletOnly, const CPDAnimTarget* target,
                     int available = -1);
    DWORD* GetFontKeys(int* count, bool bulletOnly, const CPDAnimTarget* target);
    void SetFontSizes(const SHORT* sizes, int count, int* used, const CPDAnimTarget* target, int available = -1);
    SHORT* GetFontSizes(int* count, const CPDAnimTarget* target);
    void ScaleText(float sx, float sy, const CPDAnimTarget* target);
    void SetStyleFlags(BYTE flags, BYTE mask, const CPDAnimTarget* target);
    BYTE GetStyleFlags(BYTE mask, const CPDAnimTarget* target);
    const CPDAnimState& GetAnimState() const { return m_anim; }

private:
    void ComputeBox();

    CPDTextFrame* m_owner;
    CPDTextObject* m_bullet = nullptr;
    std::vector<CPDTextObject*> m_fragments;
    POINTS m_position = {};
    POINTS m_size = {};
    bool m_boxKnown = false;
    POINTS m_origin = {};
    POINTS m_shift = {};
    IPDAnimItem* m_bulletItem = nullptr;
    CPDAnimState m_anim;
};
