// The text frame's stored form, its resolution into text objects, its bounds and the
// build-effect state of a paragraph.
#include "text_frame.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "composite_object.h"
#include "memory.h"
#include "record_object.h"
#include "shape.h"
#include "shape_kinds.h"
#include "text_anim_item.h"
#include "text_body.h"
#include "text_frame_item.h"
#include "text_object.h"

namespace {

// Part of the size GetDataSize reports that depends on neither the text nor the runs.
constexpr int kFrameFixedDataSize = 72;
constexpr int kRunDataSize = 16;
// Byte positions inside CPDTextFrameInfo as it lies in memory. Moving or resizing a member of that
// struct changes what the IsEqual methods compare, so these four values must be changed with it.
constexpr int kBulletCompareOffset = 32;
constexpr int kBulletCompareBytes = 20;
// Covers bytes 12 to 51, which takes in the bullet's range of 32 to 51. Two paragraph formats with
// different bullets are therefore not equal.
constexpr int kParagraphCompareOffset = 12;
constexpr int kParagraphCompareBytes = 40;
constexpr int kShiftBelowMargin = 80;
// Characters an early record may be given from its runs' texts when the paragraph holds none;
// a longer length is no paragraph of a real document.
constexpr DWORD kMaxCharactersFromRuns = 0x10000;

// One call serves reading and writing, because the cursor decides the direction. Going through
// WORD keeps the bits, so -1 is stored as 0xFFFF and comes back as -1.
void Short(PDFieldCursor& c, SHORT& value) {
    WORD w = static_cast<WORD>(value);
    c.U16(w);
    value = static_cast<SHORT>(w);
}

// GetFrameInfo is not const, so the const is cast away here; the bytes are only read.
const BYTE* InfoBytes(const CPDTextFrame* frame) {
    return reinterpret_cast<const BYTE*>(const_cast<CPDTextFrame*>(frame)->GetFrameInfo());
}

bool SameInfoBytes(const CPDTextFrame* a, const CPDTextFrame* b, int offset, int length) {
    return a && b && std::memcmp(InfoBytes(a) + offset, InfoBytes(b) + offset, static_cast<size_t>(length)) == 0;
}

}  // namespace

// Parts of the record.

void CPDBulletFormat::Fields(PDFieldCursor& c, bool) {
    // The bullet format keeps no values of its own. It reads and writes the owner frame's info, so
    // the owner must be set and outlive it.
    CPDTextFrameInfo& r = *m_owner->GetFrameInfo();
    // The order and widths here are the stored form for both reading and writing; changing either
    // makes existing records unreadable.
    c.U8(r.bulletKind).U8(r.bulletStyle).U16(r.bulletChar).U16(r.bulletStart).U8(r.bulletNumber);
    c.U32(r.pictureBulletKey).U8(r.bulletSize).U8(r.bulletColor[0]).U8(r.bulletColor[1]).U8(r.bulletColor[2]);
    c.U32(r.bulletTextKey);
}

bool CPDBulletFormat::IsEqual(const CPDObject* other) {
    auto* same = dynamic_cast<const CPDBulletFormat*>(other);
    return same && same->GetType() == GetType() &&
           SameInfoBytes(m_owner, same->m_owner, kBulletCompareOffset, kBulletCompareBytes);
}

void CPDParagraphFormat::Fields(PDFieldCursor& c, bool latest) {
    CPDTextFrameInfo& r = *m_owner->GetFrameInfo();
    c.U8(r.alignment).U8(r.baselineAlignment);
    c.U8(r.spaceAfterRule).U16(r.spaceAfter);
    c.U8(r.spaceBeforeRule).U16(r.spaceBefore);
    c.U8(r.lineRule).U16(r.lineSpacing);
    c.U8(r.direction).U8(r.wordWrap).U8(r.farEastLineBreak).U8(r.hangingPunctuation);
    // The bullet is stored as a nested record after the paragraph's own fields. It gets the
    // document first in either direction, before its record is handled.
    if (c.IsReading()) {
        m_bullet.SetDocument(m_document);
        m_bullet.ReadNested(c, latest);
    } else {
        m_bullet.SetDocument(m_document);
        m_bullet.WriteNested(c, latest);
    }
}

bool CPDParagraphFormat::IsEqual(const CPDObject* other) {
    auto* same = dynamic_cast<const CPDParagraphFormat*>(other);
    return same && same->GetType() == GetType() &&
           SameInfoBytes(m_owner, same->m_owner, kParagraphCompareOffset, kParagraphCompareBytes);
}

bool CPDParagraphFormat::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    m_bullet.AttachDocument(doc);
    return true;
}

void CPDTextRun::Fields(PDFieldCursor& c, bool) {
    c.U32(m_first).U32(m_count).U8(m_color[0]).U8(m_color[1]).U8(m_color[2]).U32(m_key);
}

bool CPDTextRun::IsEqual(const CPDObject* other) {
    auto* same = dynamic_cast<const CPDTextRun*>(other);
    // Colour is compared as its three stored bytes, and the key is compared as a number: two runs
    // whose texts read the same but have different keys are not equal.
    return same && same->GetType() == GetType() && same->m_first == m_first && same->m_count == m_count &&
           std::memcmp(same->m_color, m_color, 3) == 0 && same->m_key == m_key;
}

// The frame.

CPDTextFrame::CPDTextFrame() : m_paragraph(this) {
    m_header.m_type = kPDTypeTextFrame;
}

CPDTextFrame::~CPDTextFrame() {
    DeleteRuns();
    PDFree(m_text);
    // Texts are deleted only when a layout made them. Otherwise they were found by key, belong to
    // the page or document, and must be left alone.
    if (m_ownsTextObjects) {
        for (CPDTextObject* text : m_textObjects) {
            delete text;
        }
    }
    // Lines the layout made belong to the paragraph, whoever owns the rest; the page's own
    // texts may already be gone, so only this list is looked at.
    for (CPDTextObject* segment : m_lineSegments) {
        // When the paragraph owns its texts, a segment that is also in m_textObjects was deleted
        // just above. The search compares pointers without following them, so it works on deleted
        // entries and prevents a second delete.
        if (!m_ownsTextObjects ||
            std::find(m_textObjects.begin(), m_textObjects.end(), segment) == m_textObjects.end()) {
            delete segment;
        }
    }
    DeleteWords();
    DeleteLetters();
    DeleteItems();
    PDAnimStateFreeMask(m_anim);
    delete m_bulletAdapter;
    // The body holds a pointer to this frame, set by BindFrame, and has to drop it before the
    // frame is gone.
    if (m_body) {
        m_body->UnbindFrame(this);
    }
}

void CPDTextFrame::DeleteRuns() {
    for (CPDTextRun* run : m_runs) {
        delete run;
    }
    m_runs.clear();
}

int CPDTextFrame::GetDataSize() {
    // Halving and doubling drops an odd last byte of the text. With 10 bytes of text and two runs
    // the size is 72 + 10 + 32 = 114.
    return kFrameFixedDataSize + static_cast<int>(m_textSize / 2) * 2 + kRunDataSize * GetRunCount();
}

bool CPDTextFrame::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    m_paragraph.AttachDocument(doc);
    // Reaches only the runs that exist now; SetItems attaches the runs it makes later itself.
    for (CPDTextRun* run : m_runs) {
        run->AttachDocument(doc);
    }
    return true;
}

void CPDTextFrame::SetFrameInfo(const CPDTextFrameInfo& info) {
    m_info = info;
    // An all-zero rectangle means "not worked out yet", so clearing these makes the next request
    // compute them from the new info.
    m_textBounds = {};
    m_placeholder = {};
}

void CPDTextFrame::SetItems(const PDTextRunRecord* records, int count, WCHAR* text, DWORD textSize) {
    // Null records keep the present runs and replace only the text, while records with a count of
    // 0 remove them all.
    if (records) {
        DeleteRuns();
        for (int i = 0; i < count; ++i) {
            auto* run = new (std::nothrow) CPDTextRun();
            if (!run) {
                // A run that cannot be allocated is left out and the rest are still added, so
                // there may be fewer runs than records.
                continue;
            }
            run->m_first = records[i].first;
            run->m_count = records[i].count;
            PDColorFromDword(run->m_color, records[i].color);
            run->m_key = records[i].key;
            if (m_document) {
                run->SetDocument(m_document);
                run->AttachDocument(m_document);
            }
            m_runs.push_back(run);
        }
    }
    // The frame takes over the buffer and later releases it with PDFree, so it must come from
    // PDAlloc. It must not be the buffer already held, which is freed here first.
    PDFree(m_text);
    m_text = text;
    m_textSize = text ? textSize : 0;
}

const CPDTextRun* CPDTextFrame::GetRun(int index) const {
    return index >= 0 && index < GetRunCount() ? m_runs[static_cast<size_t>(index)] : nullptr;
}

bool CPDTextFrame::ReadRuns(PDFieldCursor& c, bool latest, DWORD textLength, WORD runCount) {
    DeleteRuns();
    // Every run takes at least its body: a count the record cannot hold is refused before
    // anything is made.
    if (static_cast<int64_t>(runCount) * kPDTextRunBodySize > c.Left()) {
        c.Fail();
        return false;
    }
    for (WORD i = 0; i < runCount; ++i) {
        auto* made = new (std::nothrow) CPDTextRun();
        CPDTextRun spare;
        // If the allocation fails, the run is read into a spare one and dropped. The cursor still
        // moves past it, so the following runs and the text are read from the right place.
        CPDTextRun* run = made ? made : &spare;
        run->SetDocument(m_document);
        if (!run->ReadNested(c, latest)) {
            delete made;
            return false;
        }
        // A run holds no more than the paragraph's characters. Its first character counts in the
        // whole text of the body (the notes' layout stacks paragraphs by it), so it may lie past
        // this paragraph's own text.
        if (run->m_count > textLength) {
            delete made;
            c.Fail();
            return false;
        }
        if (made) {
            m_runs.push_back(made);
        }
    }
    return true;
}

CPDTextObject* CPDTextFrame::RunText(const CPDTextRun* run) const {
    // Once a layout owns the paragraph's texts, the stored ones are its kept originals.
    const std::vector<CPDTextObject*>& resolved = m_ownsTextObjects ? m_originalTextObjects : m_textObjects;
    for (CPDTextObject* text : resolved) {
        if (text && text->GetKey() == run->m_key) {
            return text;
        }
    }
    // A text not among the resolved ones is looked up in the document. The type is checked before
    // the cast because a key may belong to another kind of object.
    CPDObject* found = PDFindObjectByKey(run->m_key, nullptr, m_document);
    return found && found->GetType() == kPDTypeText ? static_cast<CPDTextObject*>(found) : nullptr;
}

bool CPDTextFrame::CharactersFromRuns(DWORD length, std::u16string* out) const {
    if (length > kMaxCharactersFromRuns) {
        return false;
    }
    // A character no run's text gives stays blank.
    out->assign(length, u' ');
    // First characters count from the start of the whole body, so the first run's is subtracted to
    // get places within this paragraph.
    const DWORD start = m_runs.empty() ? 0 : m_runs.front()->m_first;
    for (const CPDTextRun* run : m_runs) {
        CPDTextObject* text = RunText(run);
        // A run that starts before the first one is skipped, as the unsigned subtraction would
        // wrap to a huge place. So is one that starts at or past the end.
        if (!text || run->m_first < start || run->m_first - start >= length) {
            continue;
        }
        const DWORD at = run->m_first - start;
        const std::u16string chars = text->GetWideText(nullptr);
        // Copies no more than the run claims, its text holds and the paragraph has room for. With
        // length 10, a first run at 40 and another at 46 with 6 characters, the second lands at
        // place 6 and gives 4.
        const DWORD held = std::min({run->m_count, static_cast<DWORD>(chars.size()), length - at});
        out->replace(at, held, chars, 0, held);
    }
    return true;
}

bool CPDTextFrame::Body(PDFieldCursor& c, bool latest) {
    m_paragraph.SetDocument(m_document);
    CPDTextFrameInfo& r = m_info;
    if (!c.IsReading()) {
        // The counts stored are those of the runs and text that follow. A latest body without
        // text ends after the runs and keeps the paragraph's length, which its runs are
        // checked against when read. The early form reads text for any length but 0: a
        // paragraph without its characters takes them from its runs' texts.
        DWORD textLength = m_text ? m_textSize / 2 : r.textLength;
        // Declared out here because chars may point into it until the write loop at the end.
        std::u16string fromRuns;
        const WCHAR* chars = m_text;
        if (!m_text && !latest && textLength != 0) {
            if (!CharactersFromRuns(textLength, &fromRuns)) {
                c.Fail();
                return false;
            }
            chars = fromRuns.data();
        }
        // The count is stored in 16 bits. The same limited value drives the loop below, so the
        // stored count and the runs written agree.
        WORD runCount = static_cast<WORD>(std::min<size_t>(m_runs.size(), 0xFFFF));
        Short(c, r.x);
        Short(c, r.y);
        Short(c, r.secondX);
        Short(c, r.secondY);
        c.U8(r.level).U8(r.secondByte);
        m_paragraph.WriteNested(c, latest);
        c.U32(textLength).U16(runCount);
        for (WORD i = 0; i < runCount; ++i) {
            CPDTextRun* run = m_runs[i];
            if (!run->GetDocument()) {
                run->SetDocument(m_document);
            }
            run->WriteNested(c, latest);
        }
        // chars is null for a latest body without text, and then nothing follows the runs although
        // the length was stored.
        for (DWORD i = 0; chars && i < textLength; ++i) {
            WORD ch = chars[i];
            c.U16(ch);
        }
        return c.Ok();
    }
    Short(c, r.x);
    Short(c, r.y);
    Short(c, r.secondX);
    Short(c, r.secondY);
    c.U8(r.level).U8(r.secondByte);
    if (!c.Ok() || !m_paragraph.ReadNested(c, latest)) {
        c.Fail();
        return false;
    }
    DWORD textLength = 0;
    WORD runCount = 0;
    c.U32(textLength).U16(runCount);
    if (!c.Ok()) {
        return false;
    }
    // Kept as stored, even if the body ends before its text. Writing a frame without characters
    // takes its length from here.
    r.textLength = textLength;
    r.runCount = runCount;
    m_textBounds = {};
    m_placeholder = {};
    // A latest body may end after the counts, or after the runs.
    if (latest && c.Left() == 0) {
        DeleteRuns();
        return true;
    }
    // Comes after the length is known, because each run's count is checked against it.
    if (!ReadRuns(c, latest, textLength, runCount)) {
        return false;
    }
    if (latest && c.Left() == 0) {
        return true;
    }
    // A stored length of 0 replaces earlier text with none, so characters from a previous read do
    // not stay.
    if (textLength == 0) {
        PDFree(m_text);
        m_text = nullptr;
        m_textSize = 0;
        return true;
    }
    // Checked in 64 bits before allocating: doubling 0x80000000 in a DWORD would wrap to 0 and
    // pass. Lengths that get through also double correctly for the allocation below.
    if (static_cast<int64_t>(textLength) * 2 > c.Left()) {
        c.Fail();
        return false;
    }
    auto* text = static_cast<WCHAR*>(PDAlloc(textLength * 2));
    if (!text) {
        c.Fail();
        return false;
    }
    for (DWORD i = 0; i < textLength; ++i) {
        WORD ch = 0;
        c.U16(ch);
        text[i] = static_cast<WCHAR>(ch);
    }
    // The old text is released only once the new buffer is filled, so a refused length or failed
    // allocation leaves it in place.
    PDFree(m_text);
    m_text = text;
    m_textSize = textLength * 2;
    return c.Ok();
}

// Resolution into text objects.

CPDShape* CPDTextFrame::GetOwnerShape() const {
    return m_body ? m_body->GetOwner() : nullptr;
}

void CPDTextFrame::AttachToBody(CPDTextBody* body, IPDObjectPage* page) {
    // A frame is bound once. Later calls return without resolving again, so a new lookup of the
    // texts needs Resolve itself.
    if (m_body) {
        return;
    }
    m_body = body;
    if (body) {
        body->BindFrame(this);
    }
    Resolve(page);
}

IPDAnimItem* CPDTextFrame::CreateListBulletAdapter(BYTE bulletKind, IPDObjectPage* page) {
    // Kinds 1 and 2 wrap the bullet's text object, so m_bulletText must already be resolved. Kind
    // 3 wraps a picture shape found by key, and other kinds have no adapter.
    if (bulletKind == 1 || bulletKind == 2) {
        return m_bulletText ? new (std::nothrow) CPDTextObjectAdapter(m_bulletText) : nullptr;
    }
    if (bulletKind != 3 || m_info.pictureBulletKey == kPDNoKey) {
        return nullptr;
    }
    auto* picture = dynamic_cast<CPDShape*>(PDFindObjectByKey(m_info.pictureBulletKey, page, m_document));
    if (!picture) {
        return nullptr;
    }
    CPDShape* owner = GetOwnerShape();
    // The picture is not part of the paragraph's texts, so it is given the owner shape's composite
    // and the paragraph's position here.
    picture->SetParentComposite(owner ? owner->GetParentComposite() : nullptr);
    // x goes in the low word and y in the high one. The casts to WORD keep a negative x from
    // spreading its sign bits into y.
    picture->SetPosition(MAKELONG(static_cast<WORD>(m_info.x), static_cast<WORD>(m_info.y)));
    return new (std::nothrow) CPDTextFrameAdapter(picture);
}

POINTS CPDTextFrame::GetTextPosition() {
    // Position and extent are worked out together once and kept. Resolve and
    // DeleteOwnedTextObjects clear the flag when the texts change.
    if (!m_textBoxKnown) {
        PDTextLayoutBox(m_bulletText, m_textObjects, &m_textPosition, &m_textExtent);
        m_textBoxKnown = true;
    }
    return m_textPosition;
}

POINTS CPDTextFrame::GetTextBoxSize() {
    // Called for its side effect: it fills m_textExtent if the box is not known yet.
    GetTextPosition();
    return m_textExtent;
}

POINTS CPDTextFrame::GetContentOrigin() {
    // A zero point stands for "not known", so a centre that really lies at 0,0 is simply worked
    // out again on each call.
    if (m_contentOrigin.x == 0 && m_contentOrigin.y == 0) {
        m_contentOrigin = PDRectCenter16(GetTextPosition(), GetTextBoxSize());
    }
    return m_contentOrigin;
}

POINTS CPDTextFrame::GetAnimatedOrigin() {
    POINTS o = GetContentOrigin();
    return POINTS{static_cast<SHORT>(o.x + m_animatedShift.x), static_cast<SHORT>(o.y + m_animatedShift.y)};
}

void CPDTextFrame::Resolve(IPDObjectPage* page) {
    m_bulletText = nullptr;
    // Texts a layout made are the paragraph's own; resolving goes back to the stored ones.
    DeleteOwnedTextObjects();
    // Cleared only after the delete above, which reads it to decide whether the texts are the
    // paragraph's own. Left set, it would make the next delete destroy the page's texts put in the
    // list below.
    m_ownsTextObjects = 0;
    m_originalTextObjects.clear();
    m_originalsKept = 0;
    if (m_info.bulletTextKey != kPDNoKey && m_info.bulletTextKey != 0) {
        CPDObject* found = PDFindObjectByKey(m_info.bulletTextKey, page, m_document);
        if (found && found->GetType() == kPDTypeText) {
            m_bulletText = static_cast<CPDTextObject*>(found);
            m_bulletText->SetFrame(this);
        }
    }
    m_textObjects.clear();
    // Runs without a usable key, or whose key finds no text object, add nothing. m_textObjects can
    // therefore be shorter than m_runs, and an index into one does not fit the other.
    for (CPDTextRun* run : m_runs) {
        if (run->m_key == kPDNoKey || run->m_key == 0) {
            continue;
        }
        CPDObject* found = PDFindObjectByKey(run->m_key, page, m_document);
        if (!found || found->GetType() != kPDTypeText) {
            continue;
        }
        auto* text = static_cast<CPDTextObject*>(found);
        text->SetFrame(this);
        text->SetFirstChar(static_cast<SHORT>(LOWORD(run->m_first)));
        m_textObjects.push_back(text);
    }
    m_textBounds = {};
    m_textBoxKnown = false;
    // The old adapter may wrap a bullet text or picture that no longer applies, so it goes before
    // a new one is made from the bullet just resolved. Paragraphs that are not list paragraphs end
    // up with none.
    delete m_bulletAdapter;
    m_bulletAdapter = nullptr;
    if (IsListParagraph()) {
        m_bulletAdapter = CreateListBulletAdapter(m_info.bulletKind, page);
        if (m_bulletAdapter) {
            m_bulletAdapter->SetFrame(this);
        }
    }
}

// Drawing.

void CPDTextFrame::DrawTextObject(CPDTextObject* text, HDC* dc, IPDObjectPage* page) {
    if (!text) {
        return;
    }
    POINT at{};
    // If no place can be worked out, the text is drawn where it stands instead of being left out.
    // The animated branch draws its full character range at the computed point.
    if (m_placement.animated && PlaceTextObject(m_placement.anchor, text, &at)) {
        text->DrawRange(dc, &at, 0, static_cast<int>(text->GetRecord().count), page);
    } else {
        text->DrawOnPage(dc, page);
    }
}

void CPDTextFrame::Draw(HDC* dc, int) { DrawOnPage(dc, nullptr); }

void CPDTextFrame::DrawOnPage(HDC* dc, IPDObjectPage* page) {
    // A hidden paragraph is still drawn while its composite is shown, and stays hidden.
    CPDShape* shape = GetOwnerShape();
    CPDCompositeObject* composite = shape ? shape->GetParentComposite() : nullptr;
    bool shown = composite && composite->IsShown();
    if (m_hidden && !shown) {
        return;
    }
    bool hidden = m_hidden != 0;
    if (hidden) {
        // The hidden state is also set on each text, so it has to be lifted for the drawing and
        // put back at the end.
        Show();
    }
    DrawTextObject(m_bulletText, dc, page);
    if (m_info.pictureBulletKey != kPDNoKey) {
        if (CPDObject* picture = PDFindObjectByKey(m_info.pictureBulletKey, page, m_document)) {
            picture->DrawForPage(dc, page);
        }
    }
    for (CPDTextObject* text : m_textObjects) {
        DrawTextObject(text, dc, page);
    }
    // A placement lasts for one drawing, so an effect calls SetPlacement before each step it wants
    // drawn that way.
    m_placement.animated = 0;
    if (hidden) {
        Hide();
    }
}

// Bounds and placement.

void CPDTextFrame::GetTextBounds(RECT* out) {
    // A paragraph without texts is never measured and gives a zero rectangle, even if it has a
    // bullet text.
    if (m_textBounds.left == 0 && m_textBounds.top == 0 && m_textBounds.right == 0 && m_textBounds.bottom == 0 &&
        !m_textObjects.empty()) {
        RECT joined{};
        bool first = true;
        auto join = [&](CPDTextObject* text) {
            if (!text) {
                return;
            }
            RECT r{};
            text->GetTextBounds(&r);
            // The first rectangle is copied, not joined, since joining it with the empty start
            // value could stretch the bounds to the page origin.
            if (first) {
                joined = r;
                first = false;
                return;
            }
            PDJoinRect(&joined, r);
        };
        for (CPDTextObject* text : m_textObjects) {
            join(text);
        }
        join(m_bulletText);
        // Adds a margin of 1/32 of the size on each side: a width of 320 grows by 10 left and 10
        // right, and one under 32 does not grow.
        LONG dx = (joined.right - joined.left) >> 5;
        LONG dy = (joined.bottom - joined.top) >> 5;
        m_textBounds = RECT{joined.left - dx, joined.top - dy, joined.right + dx, joined.bottom + dy};
    }
    if (out) {
        *out = m_textBounds;
    }
}

bool CPDTextFrame::PlaceTextObject(int anchor, CPDTextObject* text, POINT* out) {
    RECT b{};
    GetTextBounds(&b);
    // Works on a copy, so asking about another anchor does not change the placement used for
    // drawing.
    PDTextPlacement p = m_placement;
    p.anchor = anchor;
    POINT a{};
    if (!text || !out || !p.AnchorPoint(b, false, &a)) {
        return false;
    }
    PDPlaceText(p, text, 0, a, out);
    return true;
}

void CPDTextFrame::SetPlacement(bool animated, int anchor, int dx, int dy, float sx, float sy) {
    m_placement.Set(animated, anchor, dx, dy, sx, sy);
}

// Dimming, hiding and moving every text of the paragraph.

template <typename Fn>
static void ForBulletAndTexts(CPDTextObject* bullet, std::vector<CPDTextObject*>& texts, Fn fn) {
    // The effect methods below go through here, so the bullet and texts always change together and
    // missing ones are skipped.
    if (bullet) {
        fn(bullet);
    }
    for (CPDTextObject* text : texts) {
        if (text) {
            fn(text);
        }
    }
}

void CPDTextFrame::ApplyDimColor(DWORD color) {
    // A second dim colour is ignored until ClearDimColor has run, so each text gets one override
    // per dimming.
    if (m_dimmed) {
        return;
    }
    ForBulletAndTexts(m_bulletText, m_textObjects, [&](CPDTextObject* t) { t->SetColorOverride(color); });
    m_dimmed = 1;
}

void CPDTextFrame::ClearDimColor() {
    if (!m_dimmed) {
        return;
    }
    ForBulletAndTexts(m_bulletText, m_textObjects, [](CPDTextObject* t) { t->ClearColorOverride(); });
    m_dimmed = 0;
}

void CPDTextFrame::Hide() {
    // The flag keeps calls paired: each text gets one HideByEffect for each ShowByEffect, however
    // often an effect repeats itself.
    if (m_hidden) {
        return;
    }
    ForBulletAndTexts(m_bulletText, m_textObjects, [](CPDTextObject* t) { t->HideByEffect(); });
    m_hidden = 1;
}

void CPDTextFrame::Show() {
    if (!m_hidden) {
        return;
    }
    ForBulletAndTexts(m_bulletText, m_textObjects, [](CPDTextObject* t) { t->ShowByEffect(); });
    m_hidden = 0;
}

void CPDTextFrame::SaveTextPlacement() {
    ForBulletAndTexts(m_bulletText, m_textObjects, [](CPDTextObject* t) { t->SaveOriginalPosition(); });
}

void CPDTextFrame::RestoreTextPlacement() {
    ForBulletAndTexts(m_bulletText, m_textObjects, [](CPDTextObject* t) { t->RestoreOriginalPosition(); });
}

void CPDTextFrame::OffsetAndScale(int dx, int dy, float sx, float sy, const POINTS* origin) {
    ForBulletAndTexts(m_bulletText, m_textObjects, [&](CPDTextObject* t) { t->ScaleAbout(dx, dy, sx, sy, origin); });
}

// Text helpers.

SHORT CPDTextFrame::GetLineHeight() {
    if (m_textObjects.empty() || !m_textObjects.front()) {
        return 0;
    }
    CPDTextFormatObject* format = m_textObjects.front()->GetFormatObject(nullptr);
    if (!format) {
        return 0;
    }
    // With a line rule set, the spacing counts in twentieths of a line: 20 gives 1.0 and 30 gives
    // 1.5.
    double factor = m_info.lineRule ? m_info.lineSpacing * 0.05 : 1.0;
    // Integer arithmetic cuts the fraction: a height of 18 gives 216 / 10 = 21. With a factor of
    // 1.5 the result is 31.5, returned as 31.
    auto step = static_cast<SHORT>(format->GetRecord().height * 12 / 10);
    return static_cast<SHORT>(step * factor);
}

void CPDTextFrame::GetPlaceholderArea(RECT* out) {
    if (m_placeholder.left == 0 && m_placeholder.top == 0 && m_placeholder.right == 0 && m_placeholder.bottom == 0) {
        CPDShape* shape = GetOwnerShape();
        if (shape && m_body) {
            const POINTS* at = shape->GetPosition();
            const POINTS* size = shape->GetSize();
            const BYTE* insets = m_body->GetRecord();
            // The body record starts with four 16-bit insets, used as left, top, right and bottom.
            // The cast lets an inset be negative, which widens the area.
            auto inset = [&](int i) { return static_cast<SHORT>(PDGetU16(insets, 2 * i)); };
            // A shape at x 100 with width 400 and side insets of 10 gives an area from 110 to 490.
            // Without an owner shape the rectangle stays zero and is tried again on the next call.
            m_placeholder = RECT{at->x + inset(0), at->y + inset(1), at->x + size->x - inset(2),
                                 at->y + size->y - inset(3)};
        }
    }
    if (out) {
        *out = m_placeholder;
    }
}

char* CPDTextFrame::GetTextAnsi() const {
    if (!m_text || m_textSize < 2) {
        return nullptr;
    }
    int count = static_cast<int>(m_textSize / 2);
    // Trailing line ends are not part of the result, and a text made only of them gives null, like
    // an empty one.
    while (count > 0 && (m_text[count - 1] == u'\r' || m_text[count - 1] == u'\n')) {
        --count;
    }
    if (count == 0) {
        return nullptr;
    }
    // Two bytes per character plus two spare. For 3 characters that is 8, of which 7 are offered
    // to the conversion, so the last zeroed byte always ends the string. A result that does not
    // fit gives null.
    int size = 2 * count + 2;
    auto* out = static_cast<char*>(PDAlloc(static_cast<DWORD>(size)));
    if (!out) {
        return nullptr;
    }
    std::memset(out, 0, static_cast<size_t>(size));
    if (WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(m_text), count, out, size - 1, nullptr,
                            nullptr) <= 0) {
        PDFree(out);
        return nullptr;
    }
    // The buffer comes from PDAlloc and passes to the caller, who releases it with PDFree.
    return out;
}

bool CPDTextFrame::HasBracketField() const {
    int count = m_text ? static_cast<int>(m_textSize / 2) : 0;
    const WCHAR* begin = m_text;
    const WCHAR* end = begin + count;
    const WCHAR* open = std::find(begin, end, u'[');
    // The closing bracket is looked for only after the first opening one, so "a]b[" has no field
    // while "[a]" does.
    return open != end && std::find(open, end, u']') != end;
}

// Line-layout helpers.

void CPDTextFrame::AddLineSegment(CPDTextObject* text) {
    if (text) {
        // Listed twice on purpose: m_lineSegments records that the paragraph must delete the text,
        // and m_textObjects makes it drawn and measured.
        m_lineSegments.push_back(text);
        AddTextObject(text);
    }
}

void CPDTextFrame::AddTextObject(CPDTextObject* text) {
    if (text) {
        m_textObjects.push_back(text);
        m_textBounds = {};
    }
}

SHORT CPDTextFrame::RemoveLineSegments(CPDTextObject* kept, SHORT lineKind, IPDObjectPage* page) {
    SHORT deleted = 0;
    std::vector<CPDTextObject*> left;
    for (CPDTextObject* text : m_textObjects) {
        // Only texts of the given line kind leave the list; the kept one stays even if its kind
        // matches.
        if (!text || text == kept || text->GetRecord().lineKind != static_cast<BYTE>(lineKind)) {
            left.push_back(text);
            continue;
        }
        // A text is deleted only if the page's lookup by its key gives something else, which shows
        // the page does not hold it. Without a page the texts are only taken off the list, and a
        // line segment among them is left to the destructor. The result counts deletions, not
        // removals.
        if (page && PDFindObjectByKey(text->GetKey(), page, m_document) != text) {
            // Taken out of this list before the delete, or the destructor would delete it again.
            m_lineSegments.erase(std::remove(m_lineSegments.begin(), m_lineSegments.end(), text),
                                 m_lineSegments.end());
            delete text;
            ++deleted;
        }
    }
    m_textObjects.swap(left);
    m_textBounds = {};
    return deleted;
}

void CPDTextFrame::ShiftTextBelow(CPDTextObject* line, DWORD position, DWORD amount) {
    auto y = static_cast<SHORT>(HIWORD(position));
    BYTE lineKind = line ? line->GetRecord().lineKind : 0;
    for (CPDTextObject* text : m_textObjects) {
        // Texts must start more than 80 below the given y: for y 1000, one at 1080 stays and one
        // at 1081 moves. The line's own kind is left out, so its pieces keep their place; without
        // a line, kind 0 is left out.
        if (text && text->GetRecord().y - y > kShiftBelowMargin && text->GetRecord().lineKind != lineKind) {
            text->OffsetBy(amount);
        }
    }
    m_textBounds = {};
    // The bounds are worked out again at once from the moved texts, and the null argument means
    // only the stored value is wanted.
    GetTextBounds(nullptr);
}

SHORT CPDTextFrame::GetGapBefore(CPDTextObject* text) {
    auto at = std::find(m_textObjects.begin(), m_textObjects.end(), text);
    if (!text || at == m_textObjects.end()) {
        return 0;
    }
    RECT own{};
    text->GetTextBounds(&own);
    if (at == m_textObjects.begin()) {
        // The first text has no neighbour, so its gap is measured from the paragraph's left edge,
        // and is 0 if it does not start to the right of that.
        return m_info.x < text->GetRecord().x ? static_cast<SHORT>(own.left - m_info.x) : 0;
    }
    CPDTextObject* previous = *(at - 1);
    // A different y means the previous text is on another line, where a gap between the two has no
    // meaning.
    if (!previous || previous->GetRecord().y != text->GetRecord().y) {
        return 0;
    }
    const LONG* advances = previous->GetCharAdvances();
    const auto* chars = static_cast<const WCHAR*>(previous->GetText());
    if (!advances || !chars) {
        return 0;
    }
    int gap = 0;
    // The advances' size is in bytes, four to an entry. The smaller count is used so that neither
    // the characters nor the advances are read past their end.
    int count = static_cast<int>(std::min<DWORD>(previous->GetRecord().count, previous->GetCharAdvancesSize() / 4));
    // Spaces ending the previous text count as gap. Two of 30 each, with the boxes at 500 and 510,
    // give 70; boxes that touch or overlap add nothing.
    for (int i = count - 1; i >= 0 && chars[i] == u' '; --i) {
        gap += advances[i];
    }
    RECT before{};
    previous->GetTextBounds(&before);
    if (before.right < own.left) {
        gap += own.left - before.right;
    }
    return static_cast<SHORT>(gap);
}

void CPDTextFrame::ShiftAllText(DWORD amount) {
    for (CPDTextObject* text : m_textObjects) {
        if (text) {
            text->OffsetBy(amount);
        }
    }
    m_textBounds = {};
    GetTextBounds(nullptr);
}

void CPDTextFrame::DeleteOwnedTextObjects() {
    // Texts the paragraph does not own are only dropped from the list below, not deleted.
    if (m_ownsTextObjects) {
        // Words and letters point into the texts going away.
        DeleteWords();
        DeleteLetters();
        m_wordCount = 0;
        m_letterCount = 0;
        for (CPDTextObject* text : m_textObjects) {
            // Each text leaves the segment list before it is deleted, so no pointer to it remains
            // for the destructor.
            m_lineSegments.erase(std::remove(m_lineSegments.begin(), m_lineSegments.end(), text),
                                 m_lineSegments.end());
            delete text;
        }
    }
    m_textObjects.clear();
    m_textBounds = {};
    m_textBoxKnown = false;
}

void CPDTextFrame::KeepOriginalTextObjects() {
    // Only the first call stores the list. A later one could find texts already replaced by a
    // layout and lose the originals; Resolve clears the flag so a new set can be kept.
    if (!m_originalsKept) {
        // The paragraph's own texts, never a text effect's word or letter pieces: a field cut
        // into those would no longer be found whole.
        m_originalTextObjects = m_textObjects;
        m_originalsKept = 1;
    }
}

std::vector<CPDTextObject*>* CPDTextFrame::CopyOriginalTextObjects() const {
    // The caller deletes the returned vector but not the texts in it, which are the same objects
    // this frame refers to. Null means the allocation failed.
    return new (std::nothrow) std::vector<CPDTextObject*>(m_originalTextObjects);
}
