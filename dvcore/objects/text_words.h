// Words and letters of a paragraph, cut so that a build can count, bound, move and draw
// them one at a time. Neither is stored: the lists are rebuilt after every load.
#pragma once

#include <windows.h>

#include <vector>

class IPDObjectPage;
class CPDTextFrame;
class CPDTextObject;

// Where a word, a letter or a whole paragraph is drawn while a build moves it: offset and
// scale about one of nine anchor points of its bounds.
struct PDTextPlacement {
    BYTE animated = 0;
    int anchor = 0;
    int dx = 0;
    int dy = 0;
    float sx = 1.0f;
    float sy = 1.0f;

    void Set(bool isAnimated, int anchorKind, int x, int y, float scaleX, float scaleY);
    // The anchor point of the bounds moved by the offset: kinds 1-9 run clockwise from the
    // top-left, 9 is the centre; kind 0 gives none, other kinds the centre when allowed.
    bool AnchorPoint(const RECT& bounds, bool otherIsCentre, POINT* out) const;
    // The top-left (x, y) moved by the offset and scaled about the anchor point.
    POINT Scale(LONG x, LONG y, POINT anchorPoint) const;
};

// A text object's top-left moved by the placement, pushed along its direction by the width of
// the characters before, then scaled about the anchor point; the text takes the scale.
void PDPlaceText(const PDTextPlacement& p, CPDTextObject* text, int widthBefore, POINT anchor, POINT* out);
// A text object of a whole text moved and scaled as one: from its left edge, or from its right
// edge for vertical text (where its characters start), and its top; the text takes the scale.
void PDPlaceWholeText(const PDTextPlacement& p, CPDTextObject* text, POINT anchor, POINT* out);

// Grows into to hold r: smallest left and top, largest right and bottom.
void PDJoinRect(RECT* into, const RECT& r);

// The width of the first count characters of a text object's own text.
int PDTextWidthBefore(CPDTextObject* text, int count);

class CPDTextWord {
public:
    virtual ~CPDTextWord() = default;

    void SetOwner(CPDTextFrame* frame) { m_owner = frame; }
    // With the bullet flag the object becomes the word's bullet rather than a segment.
    void AddSegment(CPDTextObject* text, int first, int length, bool bullet);
    int GetSegmentCount() const { return static_cast<int>(m_texts.size()); }
    CPDTextObject* GetSegmentText(int index) const;
    int GetSegmentFirst(int index) const;
    int GetSegmentLength(int index) const;
    CPDTextObject* GetBullet() const { return m_bullet; }

    void GetBounds(RECT* out);
    void SetPlacement(bool animated, int anchor, int dx, int dy, float sx, float sy);
    bool PlaceBullet(int anchor, CPDTextObject* bullet, POINT* out);
    bool PlaceSegment(int anchor, int index, POINT* out);
    void Draw(HDC* dc);

private:
    CPDTextFrame* m_owner = nullptr;
    CPDTextObject* m_bullet = nullptr;
    std::vector<CPDTextObject*> m_texts;
    std::vector<DWORD> m_firsts;
    std::vector<DWORD> m_lengths;
    RECT m_bounds = {};
    PDTextPlacement m_placement;
};

class CPDTextLetter {
public:
    virtual ~CPDTextLetter() = default;

    void SetOwner(CPDTextFrame* frame) { m_owner = frame; }
    // With the bullet flag the object becomes the letter's bullet.
    void SetCharacter(CPDTextObject* text, int index, bool bullet);
    CPDTextObject* GetText() const { return m_text; }
    int GetIndex() const { return m_index; }
    CPDTextObject* GetBullet() const { return m_bullet; }

    void GetBounds(RECT* out);
    void SetPlacement(bool animated, int anchor, int dx, int dy, float sx, float sy);
    bool Place(int anchor, CPDTextObject* object, POINT* out);
    void Draw(HDC* dc);

private:
    CPDTextFrame* m_owner = nullptr;
    CPDTextObject* m_bullet = nullptr;
    CPDTextObject* m_text = nullptr;
    int m_index = 0;
    RECT m_bounds = {};
    PDTextPlacement m_placement;
};
