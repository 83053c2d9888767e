// A paragraph cut into words and letters: counting, building, bounds, placement and drawing.
#include "text_words.h"
#include "drawing_constants.h"

#include <algorithm>
#include <new>

#include "page_resources.h"
#include "text_frame.h"
#include "text_object.h"

namespace {

// Cuts a paragraph's text runs into words or letters that can be measured, moved, scaled and drawn
// one at a time. The frame splits its text objects at spaces; a word or letter keeps pointers to
// those objects and character positions in them, not copies of the text, and one word may gather
// segments from several runs. Bounds are worked out on the first request and then kept. The order
// of calls is build, set a placement, draw: the lookups find nothing before the build, and a
// placement is used up by one draw. A unit without an animated placement is drawn where its text
// lies.
constexpr WCHAR kSpace = u' ';
constexpr double kItalicSlant = 0.239;

// The characters a text object shows and how many of them its string really holds; 0
// without a string, characters or wide characters.
int TextChars(CPDTextObject* text, const WCHAR** chars) {
    *chars = nullptr;
    if (!text || !(text->GetRecord().flags & kPDTextWideChars)) {
        return 0;
    }
    CPDStringObject* string = text->GetStringObject(nullptr);
    const auto* held = static_cast<const WCHAR*>(text->GetText());
    if (!string || !held) {
        return 0;
    }
    // The smallest of the three lengths wins, so reading never runs past the held characters. With
    // a record count of 10, a string count of 12 and 16 bytes of text, the result is 16 / 2 = 8.
    DWORD count = std::min({text->GetRecord().count, string->GetCount(),
                            static_cast<DWORD>(string->GetTextBytes() / sizeof(WCHAR))});
    *chars = held;
    return static_cast<int>(count);
}

bool IsItalic(CPDTextObject* text) {
    CPDTextFormatObject* format = text->GetFormatObject(nullptr);
    return format && (format->GetRecord().styleFlags & kPDStyleItalic);
}

bool IsVertical(CPDTextObject* text) {
    return (text->GetRecord().alignment & kVerticalTextFlag) != 0;
}

// An all-zero rectangle marks bounds not worked out yet, both in words and in letters.
bool IsEmptyTextWords(const RECT& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// The rectangle of characters first to end of a text object, along its direction.
RECT RangeRect(CPDTextObject* text, int first, int end) {
    RECT b{};
    // The widths are offsets from the start of the whole text object, so both ends of the range
    // are measured from its first character and added to its left edge, or to its top for vertical
    // text.
    text->GetTextBounds(&b);
    int from = PDTextWidthBefore(text, first);
    int to = PDTextWidthBefore(text, end);
    if (IsVertical(text)) {
        return RECT{b.left, b.top + from, b.right, b.top + to};
    }
    return RECT{b.left + from, b.top, b.left + to, b.bottom};
}

// Leans the far edge of a rectangle of italic text.
void AddSlant(RECT* r, bool vertical) {
    if (vertical) {
        r->bottom += static_cast<LONG>((r->right - r->left) * kItalicSlant);
    } else {
        // The lean grows with the extent across the line: italic text 100 units high gets 23 more
        // units on the right, the fraction being cut off.
        r->right += static_cast<LONG>((r->bottom - r->top) * kItalicSlant);
    }
}

// Draws a range at the placed point, or where the text lies.
void DrawPlaced(HDC* dc, CPDTextObject* text, const POINT* at, int first, int count) {
    text->DrawRange(dc, at, first, count, nullptr);
}

template <typename T>
void DeleteAll(std::vector<T*>* list) {
    for (T* item : *list) {
        delete item;
    }
    list->clear();
}

// Gives the bounds of a unit grown by 1/32 of their size on each side, so a word 320 wide gains 10
// at the left and 10 at the right. An index outside the list gives an all-zero rectangle; the
// unsigned cast turns a negative index into a huge one, so one comparison covers both ends.
template <typename T>
void WidenedBounds(std::vector<T*>& list, int index, RECT* out) {
    *out = RECT{};
    if (static_cast<unsigned>(index) >= list.size() || !list[static_cast<size_t>(index)]) {
        return;
    }
    RECT r{};
    list[static_cast<size_t>(index)]->GetBounds(&r);
    LONG dx = (r.right - r.left) >> 5;
    LONG dy = (r.bottom - r.top) >> 5;
    *out = RECT{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

// A negative index places all units of the list, an index within the list places that one, and an
// index past the end changes nothing.
template <typename T>
void SetPlacements(std::vector<T*>& list, int index, bool animated, int anchor, int dx, int dy, float sx,
                   float sy) {
    if (index < 0) {
        for (T* item : list) {
            item->SetPlacement(animated, anchor, dx, dy, sx, sy);
        }
    } else if (static_cast<size_t>(index) < list.size()) {
        list[static_cast<size_t>(index)]->SetPlacement(animated, anchor, dx, dy, sx, sy);
    }
}

}  // namespace

// Placement.

void PDTextPlacement::Set(bool isAnimated, int anchorKind, int x, int y, float scaleX, float scaleY) {
    animated = isAnimated ? 1 : 0;
    anchor = anchorKind;
    dx = x;
    dy = y;
    sx = scaleX;
    sy = scaleY;
}

// Finds the fixed point for scaling on the bounds after they are moved by dx and dy. Kinds 1 to 8
// go clockwise round the edge from the top left corner, and 9 is the centre. Kind 0 gives no
// point; other values count as the centre only when otherIsCentre is set.
bool PDTextPlacement::AnchorPoint(const RECT& b, bool otherIsCentre, POINT* out) const {
    int kind = anchor;
    if (kind == 0 || ((kind < 1 || kind > 9) && !otherIsCentre)) {
        return false;
    }
    if (kind < 1 || kind > 9) {
        kind = 9;
    }
    // The two tables are read together: kind 4 gives column 2 and row 1, the middle of the right
    // edge.
    static constexpr int kX[10] = {0, 0, 1, 2, 2, 2, 1, 0, 0, 1};  // 0 left, 1 centre, 2 right
    static constexpr int kY[10] = {0, 0, 0, 0, 1, 2, 2, 2, 1, 1};  // 0 top, 1 centre, 2 bottom
    LONG xs[3] = {dx + b.left, dx + b.left + (b.right - b.left) / 2, dx + b.right};
    LONG ys[3] = {dy + b.top, dy + b.top + (b.bottom - b.top) / 2, dy + b.bottom};
    *out = POINT{xs[kX[kind]], ys[kY[kind]]};
    return true;
}

// Scales the distance from the anchor and leaves the anchor itself in place: with x 120, anchor
// 100 and scale 1.5 the result is 20 * 1.5 + 100 = 130. The conversion to LONG drops the fraction.
POINT PDTextPlacement::Scale(LONG x, LONG y, POINT a) const {
    return POINT{static_cast<LONG>((x - a.x) * sx + a.x), static_cast<LONG>((y - a.y) * sy + a.y)};
}

// Finds where a range starting widthBefore into the text is drawn. The offset is added before
// scaling because the anchor passed in has been moved by the same offset; position and anchor must
// agree, or the scaling would shift the text.
void PDPlaceText(const PDTextPlacement& p, CPDTextObject* text, int widthBefore, POINT anchor, POINT* out) {
    RECT own{};
    text->GetTextBounds(&own);
    LONG x = own.left + p.dx;
    LONG y = own.top + p.dy;
    bool vertical = IsVertical(text);
    if (vertical) {
        y += widthBefore;
    } else {
        x += widthBefore;
    }
    *out = PDTextPlacement{0, 0, 0, 0, p.sx, p.sy}.Scale(x, y, anchor);
    if (vertical) {
        if (CPDTextFormatObject* format = text->GetFormatObject(nullptr)) {
            // The format's height is added after scaling, so this shift of a vertical run is not
            // itself multiplied by the scale.
            out->x += format->GetRecord().height;
        }
    }
    // The scale stays on the text object, which several words or letters can share, so each
    // placement sets it again just before its own draw.
    text->SetScale(p.sx, p.sy);
}

void PDPlaceWholeText(const PDTextPlacement& p, CPDTextObject* text, POINT anchor, POINT* out) {
    RECT own{};
    text->GetTextBounds(&own);
    // Vertical text starts from its right edge. Unlike in PDPlaceText, that edge is scaled about
    // the anchor together with the rest of the position.
    const LONG edge = IsVertical(text) ? own.right : own.left;
    *out = PDTextPlacement{0, 0, 0, 0, p.sx, p.sy}.Scale(edge + p.dx, own.top + p.dy, anchor);
    text->SetScale(p.sx, p.sy);
}

// An empty rectangle gets no special treatment: joining with an all-zero one stretches the result
// to the origin, so the caller must start from a real rectangle.
void PDJoinRect(RECT* into, const RECT& r) {
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

// A count beyond the held characters is cut to them and gives the full width; zero, a negative
// count or a text without wide characters gives 0.
int PDTextWidthBefore(CPDTextObject* text, int count) {
    const WCHAR* chars = nullptr;
    int held = TextChars(text, &chars);
    count = std::min(count, held);
    return count > 0 ? text->MeasureText(chars, count, nullptr) : 0;
}

// Words.

void CPDTextWord::AddSegment(CPDTextObject* text, int first, int length, bool bullet) {
    // A bullet is kept apart from the segments, and its range is ignored. It does not clear the
    // kept bounds, so it has to be added before they are first asked for, as BuildWords does.
    if (bullet) {
        m_bullet = text;
        return;
    }
    // The three lists run in parallel, one entry per segment, and must grow together. Clearing the
    // bounds makes the next GetBounds include the new segment.
    m_texts.push_back(text);
    m_firsts.push_back(static_cast<DWORD>(first));
    m_lengths.push_back(static_cast<DWORD>(length));
    m_bounds = {};
}

CPDTextObject* CPDTextWord::GetSegmentText(int index) const {
    return static_cast<unsigned>(index) < m_texts.size() ? m_texts[static_cast<size_t>(index)] : nullptr;
}

int CPDTextWord::GetSegmentFirst(int index) const {
    return static_cast<unsigned>(index) < m_firsts.size() ? static_cast<int>(m_firsts[static_cast<size_t>(index)]) : 0;
}

int CPDTextWord::GetSegmentLength(int index) const {
    return static_cast<unsigned>(index) < m_lengths.size() ? static_cast<int>(m_lengths[static_cast<size_t>(index)])
                                                           : 0;
}

// Joins the segment rectangles once and keeps the result until a segment is added. A null out only
// fills the kept bounds.
void CPDTextWord::GetBounds(RECT* out) {
    if (IsEmptyTextWords(m_bounds) && !m_texts.empty()) {
        RECT word{};
        for (size_t i = 0; i < m_texts.size(); ++i) {
            CPDTextObject* text = m_texts[i];
            if (!text) {
                continue;
            }
            int first = static_cast<int>(m_firsts[i]);
            RECT r = RangeRect(text, first, first + static_cast<int>(m_lengths[i]));
            bool vertical = IsVertical(text);
            // The first rectangle is copied, not joined: joined to the zeroed one, a word from 500
            // to 600 would reach from 0 to 600.
            if (i == 0) {
                word = r;
            } else {
                PDJoinRect(&word, r);
            }
            // The first segment leans its own edge; later ones lean the word's.
            if (IsItalic(text)) {
                AddSlant(&word, vertical);
            }
        }
        // The bullet is joined after the slant, so its own rectangle is not leaned.
        if (m_bullet) {
            RECT b{};
            m_bullet->GetTextBounds(&b);
            PDJoinRect(&word, b);
        }
        m_bounds = word;
    }
    if (out) {
        *out = m_bounds;
    }
}

void CPDTextWord::SetPlacement(bool animated, int anchor, int dx, int dy, float sx, float sy) {
    m_placement.Set(animated, anchor, dx, dy, sx, sy);
}

// The anchor is taken from the bounds of the whole word, not of the bullet, so the bullet and the
// segments scale about one common point. The anchor kind is set on a copy, which leaves the word's
// placement unchanged.
bool CPDTextWord::PlaceBullet(int anchor, CPDTextObject* bullet, POINT* out) {
    RECT b{};
    GetBounds(&b);
    PDTextPlacement p = m_placement;
    p.anchor = anchor;
    POINT a{};
    if (!bullet || !out || !p.AnchorPoint(b, true, &a)) {
        return false;
    }
    PDPlaceText(p, bullet, 0, a, out);
    return true;
}

// Like PlaceBullet, but starts at the width of the characters before the segment within its text
// object. It fails for an unknown index, a null out or anchor kind 0, and Draw then uses the
// text's own position.
bool CPDTextWord::PlaceSegment(int anchor, int index, POINT* out) {
    CPDTextObject* text = GetSegmentText(index);
    RECT b{};
    GetBounds(&b);
    PDTextPlacement p = m_placement;
    p.anchor = anchor;
    POINT a{};
    if (!text || !out || !p.AnchorPoint(b, true, &a)) {
        return false;
    }
    PDPlaceText(p, text, PDTextWidthBefore(text, GetSegmentFirst(index)), a, out);
    return true;
}

void CPDTextWord::Draw(HDC* dc) {
    POINT at{};
    if (m_bullet) {
        if (m_placement.animated && PlaceBullet(m_placement.anchor, m_bullet, &at)) {
            DrawPlaced(dc, m_bullet, &at, 0, static_cast<int>(m_bullet->GetRecord().count));
        } else {
            m_bullet->DrawOnPage(dc, nullptr);
        }
    }
    for (size_t i = 0; i < m_texts.size(); ++i) {
        if (!m_texts[i]) {
            continue;
        }
        bool placed = m_placement.animated && PlaceSegment(m_placement.anchor, static_cast<int>(i), &at);
        DrawPlaced(dc, m_texts[i], placed ? &at : nullptr, static_cast<int>(m_firsts[i]),
                   static_cast<int>(m_lengths[i]));
    }
    // A placement serves one draw. Without a new SetPlacement the next draw puts the word back
    // where its text lies.
    m_placement.animated = 0;
}

// Letters.

void CPDTextLetter::SetCharacter(CPDTextObject* text, int index, bool bullet) {
    // As with words, the bullet leaves the kept bounds alone, so it is set before the character's
    // bounds are asked for.
    if (bullet) {
        m_bullet = text;
        return;
    }
    m_text = text;
    m_index = index;
    m_bounds = {};
}

// Measures the one character as the range from m_index to m_index + 1. For italic text the slant
// makes the rectangle reach beyond the character's own width.
void CPDTextLetter::GetBounds(RECT* out) {
    if (IsEmptyTextWords(m_bounds) && m_text) {
        RECT r = RangeRect(m_text, m_index, m_index + 1);
        if (IsItalic(m_text)) {
            AddSlant(&r, IsVertical(m_text));
        }
        if (m_bullet) {
            RECT b{};
            m_bullet->GetTextBounds(&b);
            PDJoinRect(&r, b);
        }
        m_bounds = r;
    }
    if (out) {
        *out = m_bounds;
    }
}

void CPDTextLetter::SetPlacement(bool animated, int anchor, int dx, int dy, float sx, float sy) {
    m_placement.Set(animated, anchor, dx, dy, sx, sy);
}

// Serves both the bullet and the character; the anchor comes from the letter's joint bounds in
// both cases, so the two move and scale together.
bool CPDTextLetter::Place(int anchor, CPDTextObject* object, POINT* out) {
    RECT b{};
    GetBounds(&b);
    PDTextPlacement p = m_placement;
    p.anchor = anchor;
    POINT a{};
    if (!object || !out || !p.AnchorPoint(b, true, &a)) {
        return false;
    }
    PDPlaceText(p, object, PDTextWidthBefore(object, m_index), a, out);
    return true;
}

void CPDTextLetter::Draw(HDC* dc) {
    POINT at{};
    if (m_bullet) {
        if (m_placement.animated && Place(m_placement.anchor, m_bullet, &at)) {
            DrawPlaced(dc, m_bullet, &at, 0, static_cast<int>(m_bullet->GetRecord().count));
        } else {
            m_bullet->DrawOnPage(dc, nullptr);
        }
    }
    if (m_text) {
        bool placed = m_placement.animated && Place(m_placement.anchor, m_text, &at);
        DrawPlaced(dc, m_text, placed ? &at : nullptr, m_index, 1);
    }
    // As for a word, the placement is spent after one draw.
    m_placement.animated = 0;
}

// The paragraph's words and letters.

int CPDTextFrame::GetWordCount() {
    // Zero means not counted yet, so a paragraph without words is counted again on each call,
    // while any other result is kept.
    if (m_wordCount == 0) {
        int words = 0;
        auto count = static_cast<WORD>(m_textObjects.size());
        for (WORD t = 0; t < count; ++t) {
            const WCHAR* chars = nullptr;
            int n = TextChars(m_textObjects[t], &chars);
            bool inWord = false;
            for (int k = 0; k < n; ++k) {
                if (chars[k] != kSpace) {
                    inWord = true;
                } else if (inWord) {
                    ++words;
                    inWord = false;
                }
            }
            // A word open at the end of a run is counted where a later run closes it.
            if (inWord && t + 1 == count) {
                // Only the last run closes its open word here. For the runs "Hel" and "lo you",
                // the first adds nothing, the space in the second closes "Hello", and the end of
                // the second closes "you": two words.
                ++words;
            }
        }
        m_wordCount = words;
    }
    return m_wordCount;
}

int CPDTextFrame::GetLetterCount(IPDObjectPage*) {
    if (m_letterCount == 0) {
        int letters = 0;
        for (CPDTextObject* text : m_textObjects) {
            const WCHAR* chars = nullptr;
            int n = TextChars(text, &chars);
            // Everything except the plain space counts, so a tab is a letter too. For a text
            // without characters both pointers are null and the count is 0.
            letters += static_cast<int>(std::count_if(chars, chars + n, [](WCHAR c) { return c != kSpace; }));
        }
        m_letterCount = letters;
    }
    return m_letterCount;
}

// Builds only into an empty list; after the runs change, DeleteWords must come first or the old
// words stay. If an allocation fails, the words made so far are kept.
void CPDTextFrame::BuildWords(IPDObjectPage*) {
    GetWordCount();
    if (!m_words.empty()) {
        return;
    }
    // These three live across the runs, so a word can go on from one run into the next; the
    // variables inside the run loop start afresh for each run.
    bool needNewWord = true;
    bool bulletPending = true;
    CPDTextWord* current = nullptr;
    // Adds a segment to the current word, or to a new one when the last word was closed. It
    // returns false only when no word could be allocated.
    auto give = [&](CPDTextObject* text, int start, int length) {
        if (needNewWord || !current) {
            auto* word = new (std::nothrow) CPDTextWord();
            if (!word) {
                return false;
            }
            word->SetOwner(this);
            m_words.push_back(word);
            current = word;
        }
        // The bullet goes to the first word alone and ahead of its text.
        if (bulletPending && m_bulletText) {
            current->AddSegment(m_bulletText, 0, 0, true);
            bulletPending = false;
        }
        current->AddSegment(text, start, length, false);
        return true;
    };
    for (CPDTextObject* text : m_textObjects) {
        const WCHAR* chars = nullptr;
        int n = TextChars(text, &chars);
        int start = 0;
        int length = 0;
        bool atWordStart = true;
        bool inWord = false;
        for (int k = 0; k < n; ++k) {
            if (chars[k] != kSpace) {
                if (atWordStart) {
                    start = k;
                    atWordStart = false;
                    inWord = true;
                }
                ++length;
                // The end of a run closes the segment but not the word. For "Hel" and "lo you",
                // the first run gives segment 0 to 3, and the second adds its characters 0 to 2 to
                // the same word.
                if (k == n - 1) {
                    if (!give(text, start, length)) {
                        return;
                    }
                    needNewWord = false;
                }
            } else if (inWord || k == 0) {
                // A space closes the word. When it is the first character of a run, the segment
                // has length 0, and needNewWord then keeps the following characters out of a word
                // carried over from the run before.
                if (!give(text, start, length)) {
                    return;
                }
                needNewWord = true;
                atWordStart = true;
                inWord = false;
                length = 0;
            }
        }
    }
}

// Makes one letter for each character that is not a space, in run order, and only when the list is
// empty. A failed allocation leaves the letters made so far.
void CPDTextFrame::BuildLetters(IPDObjectPage* page) {
    GetLetterCount(page);
    if (!m_letters.empty()) {
        return;
    }
    for (CPDTextObject* text : m_textObjects) {
        const WCHAR* chars = nullptr;
        int n = TextChars(text, &chars);
        for (int k = 0; k < n; ++k) {
            if (chars[k] == kSpace) {
                continue;
            }
            auto* letter = new (std::nothrow) CPDTextLetter();
            if (!letter) {
                return;
            }
            letter->SetOwner(this);
            // Tested before the letter is added to the list, so only the first letter carries the
            // bullet.
            if (m_letters.empty() && m_bulletText) {
                letter->SetCharacter(m_bulletText, 0, true);
            }
            letter->SetCharacter(text, k, false);
            m_letters.push_back(letter);
        }
    }
}

// Any other unit value builds nothing.
void CPDTextFrame::BuildTextUnits(int unit, IPDObjectPage* page) {
    if (unit == kPDTextUnitWord) {
        BuildWords(page);
    } else if (unit == kPDTextUnitLetter) {
        BuildLetters(page);
    }
}

// The frame owns the words, so pointers to them end here. The emptied list lets BuildWords run
// again; the kept word count is not reset.
void CPDTextFrame::DeleteWords() {
    DeleteAll(&m_words);
}

void CPDTextFrame::DeleteLetters() {
    DeleteAll(&m_letters);
}

// Needs BuildWords first; with no such word the rectangle is all zero.
void CPDTextFrame::GetWordBounds(RECT* out, int index) {
    WidenedBounds(m_words, index, out);
}

void CPDTextFrame::GetLetterBounds(RECT* out, int index) {
    WidenedBounds(m_letters, index, out);
}

// Affects only words already built; words built later start with their own placement.
void CPDTextFrame::SetWordPlacement(int index, bool animated, int anchor, int dx, int dy, float sx, float sy) {
    SetPlacements(m_words, index, animated, anchor, dx, dy, sx, sy);
}

void CPDTextFrame::SetLetterPlacement(int index, bool animated, int anchor, int dx, int dy, float sx, float sy) {
    SetPlacements(m_letters, index, animated, anchor, dx, dy, sx, sy);
}

// An index outside the list, negative ones included, draws nothing.
void CPDTextFrame::DrawWord(HDC* dc, int index) {
    if (static_cast<unsigned>(index) < m_words.size()) {
        m_words[static_cast<size_t>(index)]->Draw(dc);
    }
}

void CPDTextFrame::DrawLetter(HDC* dc, int index) {
    if (static_cast<unsigned>(index) < m_letters.size()) {
        m_letters[static_cast<size_t>(index)]->Draw(dc);
    }
}
