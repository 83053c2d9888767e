// One word or letter of a paragraph split for a build: the text fragments that show it and
// where it stands, so that it can be animated by itself.
#pragma once

#include <windows.h>

#include <vector>

class CPDTextFrame;
class CPDTextObject;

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
};
