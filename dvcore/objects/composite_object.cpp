// The composite object: stored forms, child list, drawing and text of its children.
#include "composite_object.h"

#include <algorithm>
#include <cstring>

#include "../model/archive.h"
#include "object_site.h"
#include "record_object.h"
#include "../model/memory.h"
#include "../model/record_header.h"
#include "../model/stored_object.h"
#include "field_part.h"
#include "shape.h"
#include "shape_drawing.h"
#include "text_body.h"

namespace {

constexpr WORD kShapePlaceholderType = 254;
// Used on writing when m_readWidth is 0, that is, when no record length width was taken from a
// read.
constexpr int kNewRecordLengthWidth = 4;
// Rotations are held in tenths of a degree, so 3600 is one whole turn.
constexpr int kFullTurn = 3600;

// The casts through WORD stop a negative low half from spreading its sign into the high one:
// Pack(-1, 2) is 0x0002FFFF.
DWORD Pack(SHORT low, SHORT high) { return DWORD(WORD(low)) | (DWORD(WORD(high)) << 16); }

// A null object gives null, so callers can pass unbound entries without a check of their own.
CPDShape* AsShape(CPDObject* object) { return dynamic_cast<CPDShape*>(object); }

// A shape belongs to one composite: stored bytes that name it in a second one leave that entry
// unbound, since the shape leaves only its own composite when it goes.
CPDShape* Bindable(CPDObject* found, const CPDCompositeObject* owner) {
    // An object of the placeholder type is refused even if it is a shape; the entry then stays
    // unbound and keeps its key.
    CPDShape* shape = found && found->GetType() != kShapePlaceholderType ? AsShape(found) : nullptr;
    // A shape whose parent is already this owner passes, so two entries of one composite may name
    // the same shape.
    if (shape && shape->GetParentComposite() && shape->GetParentComposite() != owner) {
        return nullptr;
    }
    return shape;
}

// Places a bound shape at its entry and centres its rotation on it.
void PlaceChild(CPDShape* shape, SHORT x, SHORT y) {
    shape->SetPosition(Pack(x, y));
    const POINTS* size = shape->GetSize();
    // Halving by shift drops the odd unit: x 100 and width 51 give a centre at 125. The size is
    // read from the shape, as an entry stores only a position.
    shape->SetRotationCenter(Pack(SHORT(x + (size->x >> 1)), SHORT(y + (size->y >> 1))));
}

// Appends the separator and text to result, which grows; null (result freed) when memory is out.
char* AppendText(char* result, const char* separator, const char* text) {
    size_t have = std::strlen(result);
    size_t add = std::strlen(text);
    size_t sep = std::strlen(separator);
    // The 8 spare bytes hold the separator and the closing zero; the longest separator GetText
    // passes has 6 characters. The size is held to the int range because PDRealloc is given an
    // int.
    size_t size = have + add + 8;
    if (sep > 8 || size > 0x7FFFFFFF) {
        PDFree(result);
        return nullptr;
    }
    char* grown = static_cast<char*>(PDRealloc(result, static_cast<int>(size)));
    if (!grown) {
        // The caller overwrites its only pointer with the null returned here, so the old block has
        // to be freed now.
        PDFree(result);
        return nullptr;
    }
    std::memcpy(grown + have, separator, sep);
    std::memcpy(grown + have + sep, text, add);
    grown[have + sep + add] = '\0';
    return grown;
}

}  // namespace

CPDCompositeObject::CPDCompositeObject() { m_header.m_type = kPDTypeComposite; }

// Shapes are not owned and may outlive the composite, so their parent pointers are cleared before
// it goes.
CPDCompositeObject::~CPDCompositeObject() {
    RemoveAllChildren();
    PDAnimStateFreeMask(m_anim);
}

// Hiding only records the flag and leaves the children's own visibility alone.
void CPDCompositeObject::ShowOnPage(bool shown) {
    m_shownOnPage = shown ? 1 : 0;
    if (shown && m_visibleUnderAnimation) {
        SetTargetVisible(true, nullptr);
    }
}

// Follows the stored count, not the list in memory: 3 stored entries give 56 + 24 = 80 bytes.
int CPDCompositeObject::GetDataSize() { return 56 + kPDCompositeChildBytes * m_placement.storedChildCount; }

// The pointer leads into the vector, so adding or removing a child can make it invalid; don't keep
// it across such calls.
const CPDCompositeChild* CPDCompositeObject::GetChildAt(WORD index) const {
    return index < m_children.size() ? &m_children[index] : nullptr;
}

CPDCompositeChild* CPDCompositeObject::GetChildAt(WORD index) {
    return index < m_children.size() ? &m_children[index] : nullptr;
}

// Takes a copy of the entry at the end of the list. The stored child count is not raised:
// WriteBody puts entries past that count into the optional tail. Duplicates are not looked for.
bool CPDCompositeObject::AddChild(const CPDCompositeChild* entry) {
    if (!entry) {
        return false;
    }
    if (CPDShape* shape = AsShape(entry->object)) {
        shape->SetParentComposite(this);
    }
    CPDCompositeChild added = *entry;
    // A bound object lends its key only when the entry has none; a key already given is kept.
    if (added.object && added.key == kPDNoKey) {
        added.key = added.object->GetKey();
    }
    m_children.push_back(added);
    return true;
}

// The stored child count is not lowered here; WriteCommonBody cuts it to the number of entries
// held.
bool CPDCompositeObject::RemoveChildAt(WORD index) {
    if (index >= m_children.size()) {
        return false;
    }
    m_children.erase(m_children.begin() + index);
    return true;
}

// Unlinks each shape from this composite before dropping its entry, and deletes no object. Both
// readers call it first, so reading into a used object replaces the list instead of adding to it.
bool CPDCompositeObject::RemoveAllChildren() {
    while (!m_children.empty()) {
        if (CPDShape* shape = AsShape(m_children.front().object)) {
            shape->SetParentComposite(nullptr);
        }
        m_children.erase(m_children.begin());
    }
    return true;
}

// Each half of the offset is signed: 0xFFFB000A moves by 10 across and -5 down. Unbound entries
// move too, so BindChildren later places their shapes at the moved position.
void CPDCompositeObject::MoveChildrenBy(DWORD packedOffset) {
    const SHORT dx = SHORT(LOWORD(packedOffset));
    const SHORT dy = SHORT(HIWORD(packedOffset));
    for (CPDCompositeChild& child : m_children) {
        child.x = SHORT(child.x + dx);
        child.y = SHORT(child.y + dy);
        if (CPDShape* shape = AsShape(child.object)) {
            shape->SetPosition(Pack(child.x, child.y));
        }
    }
}

void CPDCompositeObject::GetPlacementRect(SHORT out[4]) const {
    out[0] = m_placement.x;
    out[1] = m_placement.y;
    out[2] = SHORT(m_placement.x + m_placement.width);
    out[3] = SHORT(m_placement.y + m_placement.height);
}

// Works only while all four edges are 0. A rectangle that was read or computed once is kept, so
// moving children does not refresh it unless the edges are zeroed first.
void CPDCompositeObject::UpdateDisplayRect() {
    CPDCompositePlacement& p = m_placement;
    if (p.displayLeft || p.displayTop || p.displayRight || p.displayBottom) {
        return;
    }
    RECT bounds = {};
    // The first shape replaces the empty rectangle. Joining with it instead would pull in the
    // origin: one shape spanning 100 to 200 would give 0 to 200.
    bool first = true;
    for (const CPDCompositeChild& child : m_children) {
        CPDShape* shape = AsShape(child.object);
        if (!shape) {
            continue;
        }
        // The bounds are asked for only after the shape stands at its entry.
        shape->SetPosition(Pack(child.x, child.y));
        const RECT* full = shape->GetFullBounds();
        if (first) {
            bounds = *full;
            first = false;
        } else {
            bounds.left = std::min(bounds.left, full->left);
            bounds.top = std::min(bounds.top, full->top);
            bounds.right = std::max(bounds.right, full->right);
            bounds.bottom = std::max(bounds.bottom, full->bottom);
        }
    }
    // Without any shape the edges stay 0, so the next call computes them again.
    p.displayLeft = SHORT(bounds.left);
    p.displayTop = SHORT(bounds.top);
    p.displayRight = SHORT(bounds.right);
    p.displayBottom = SHORT(bounds.bottom);
}

void CPDCompositeObject::GetDisplayRect(RECT* out, bool whole) {
    UpdateDisplayRect();
    *out = {m_placement.displayLeft, m_placement.displayTop, m_placement.displayRight, m_placement.displayBottom};
    if (whole || !HasTextBuild()) {
        return;
    }
    // A text build animates only the part being built: the shape on its own first step,
    // else the paragraph, word or letter of the running step.
    CPDShape* shape = AsShape(m_children.front().object);
    BYTE info[4];
    GetBuildInfo(info);
    if (m_buildStep == 1 && m_subStep == 1 && info[kPDBuildBackground] != 0) {
        *out = *shape->GetShapeBounds();
        return;
    }
    // Without a text body the whole display rectangle set above remains the answer.
    if (CPDTextBody* body = shape->GetTextBody()) {
        body->GetAnimatedBounds(out);
    }
}

// The first call wins until DropOriginalPlacement clears the flag, so calls made during an
// animation cannot take a moved placement for the original. It also sets the animated state equal
// to the original.
void CPDCompositeObject::SaveOriginalPlacement() {
    if (m_placementSaved) {
        return;
    }
    m_savedX = m_placement.x;
    m_savedY = m_placement.y;
    m_savedWidth = m_placement.width;
    m_savedHeight = m_placement.height;
    m_savedAngle = m_placement.angle;
    m_placementSaved = true;
    m_anim.originalPosition = m_anim.animatedPosition = {m_placement.x, m_placement.y};
    m_anim.originalSize = m_anim.animatedSize = {m_placement.width, m_placement.height};
    m_anim.originalAngle = m_anim.animatedAngle = m_placement.angle;
    m_anim.saved = true;
    // The shapes read their originals from the shape state, so it is kept in step with m_anim.
    m_shapeState.originalPosition = m_anim.originalPosition;
    m_shapeState.originalSize = m_anim.originalSize;
}

// Puts back position, size and angle only, and leaves m_anim as it is. The saved values stay, so
// it can be called before every write; without a save it does nothing.
void CPDCompositeObject::RestoreOriginalPlacement() {
    if (!m_placementSaved) {
        return;
    }
    m_placement.x = m_savedX;
    m_placement.y = m_savedY;
    m_placement.width = m_savedWidth;
    m_placement.height = m_savedHeight;
    m_placement.angle = m_savedAngle;
}

// Reading.

// A read entry waits unbound until the page that holds the composite binds it: the shapes
// lie in that page's tables, which need not be read yet, and never on another page.
void CPDCompositeObject::BindChildren(IPDObjectPage* page) {
    if (!page) {
        return;
    }
    for (CPDCompositeChild& child : m_children) {
        // Bound entries are skipped, so a repeated call only retries the keys that found no shape
        // before.
        if (child.object || child.key == kPDNoKey) {
            continue;
        }
        CPDShape* shape = Bindable(page->GetObjectByKey(static_cast<int>(child.key)), this);
        if (shape) {
            child.object = shape;
            shape->SetParentComposite(this);
            PlaceChild(shape, child.x, child.y);
        }
    }
}

// Adds count entries at the end of the list. The check divides the bytes left instead of
// multiplying the count, which could wrap: 0x20000000 entries times 8 is 0 in 32 bits. With 20
// bytes left, at most 2 entries are accepted.
bool CPDCompositeObject::ReadEntries(PDFieldCursor& c, DWORD count) {
    // Every entry must lie in the record before any is taken.
    if (!c.HasLeft(0) || count > DWORD(c.Left()) / kPDCompositeChildBytes) {
        c.Fail();
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        WORD x = 0;
        WORD y = 0;
        DWORD key = 0;
        c.U16(x).U16(y).U32(key);
        if (!c.Ok()) {
            return false;
        }
        CPDCompositeChild stored;
        stored.x = SHORT(x);
        stored.y = SHORT(y);
        stored.key = key;
        // The entry has no object yet, so AddChild keeps its key as read and BindChildren resolves
        // it later.
        AddChild(&stored);
    }
    return true;
}

// The order of the reads is the stored layout and must match WriteCommonBody field for field.
// Signed values are read as words and converted afterwards, so 0xFFF6 becomes -10.
bool CPDCompositeObject::ReadCommonBody(PDFieldCursor& c) {
    CPDCompositePlacement& p = m_placement;
    WORD v[6] = {};
    c.U8(p.flags).U8(p.storedChildCount);
    for (WORD& value : v) {
        c.U16(value);
    }
    c.U32(p.actionKey).U32(p.buildKey).U32(p.thirdKey);
    if (!c.Ok()) {
        return false;
    }
    p.x = SHORT(v[0]);
    p.y = SHORT(v[1]);
    p.width = SHORT(v[2]);
    p.height = SHORT(v[3]);
    p.angle = SHORT(v[4]);
    p.sortKey = v[5];
    // Without the flag the edges keep their values; in a new object these are 0, which makes
    // UpdateDisplayRect compute them.
    if (p.flags & kPDCompositeDisplayRectStored) {
        WORD r[4] = {};
        c.U16(r[0]).U16(r[1]).U16(r[2]).U16(r[3]);
        p.displayLeft = SHORT(r[0]);
        p.displayTop = SHORT(r[1]);
        p.displayRight = SHORT(r[2]);
        p.displayBottom = SHORT(r[3]);
    }
    return c.Ok() && ReadEntries(c, p.storedChildCount);
}

bool CPDCompositeObject::ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) {
    // A null document leaves the one already set.
    if (doc) {
        m_document = doc;
    }
    RemoveAllChildren();
    // The width is remembered so that writing uses the same one again.
    m_readWidth = m_header.LengthWidth();
    PDFieldCursor c = PDFieldCursor::Reader(ar, length);
    if (!ReadCommonBody(c)) {
        return false;
    }
    // The optional tail; bytes too few for a field are kept as they are.
    m_tailFields = 0;
    // Each tail field is looked for only after the one before it, and m_tailFields records how far
    // the record went. With 6 bytes left, the key and the kind are read and it becomes 2.
    // WriteBody uses it to give the tail the same extent.
    if (c.Left() >= 4) {
        c.U32(m_placement.placeholderKey);
        m_tailFields = 1;
        if (c.Left() >= 2) {
            WORD kind = 0;
            c.U16(kind);
            // A kind above 5 is not taken over, but the field still counts as present.
            if (kind <= kPDCompositeMaxPlacementKind) {
                m_placement.placementKind = kind;
            }
            m_tailFields = 2;
            if (c.Left() >= 4) {
                DWORD count = 0;
                c.U32(count);
                m_tailFields = 3;
                // These entries follow the stored ones in the list, the order in which WriteBody
                // splits them again.
                if (!ReadEntries(c, count)) {
                    return false;
                }
            }
        }
    }
    SaveOriginalPlacement();
    return c.Ok();
}

// This form carries type, length and key inside its fields. The type is read only to step over it.
// There is no tail here, so m_tailFields is left as it was.
bool CPDCompositeObject::ReadEarly(CPDArchive& ar) {
    RemoveAllChildren();
    return PDReadEarlyFields(ar, m_header, [&](PDFieldCursor& c) {
        BYTE type = 0;
        DWORD length = 0;
        DWORD key = 0;
        c.U8(type).U32(length).U32(key);
        if (!c.Ok()) {
            return false;
        }
        m_header.m_recordLength = length;
        m_header.m_key = key;
        m_readWidth = m_header.LengthWidth();
        if (!ReadCommonBody(c)) {
            return false;
        }
        SaveOriginalPlacement();
        return true;
    });
}

// Writing.

void CPDCompositeObject::WriteEntries(CPDArchive& ar, size_t first, size_t count) {
    if (count == 0) {
        return;
    }
    CPDMemArchive entries;
    PDFieldCursor c = PDFieldCursor::Writer(entries);
    for (size_t i = first; i < first + count; ++i) {
        WORD x = WORD(m_children[i].x);
        WORD y = WORD(m_children[i].y);
        // A bound object's present key wins over the stored one, so a key changed since reading is
        // written correctly; an unbound entry gives back the key it was read with.
        DWORD key = m_children[i].object ? m_children[i].object->GetKey() : m_children[i].key;
        c.U16(x).U16(y).U32(key);
    }
    ar.Write(entries.GetData(), entries.GetLength());
}

void CPDCompositeObject::WriteCommonBody(CPDArchive& ar) {
    CPDCompositePlacement& p = m_placement;
    // The count is one byte. With 300 children, 255 are written here and WriteBody puts the other
    // 45 in the tail. With 255 or fewer the old count stands, so 2 stored and 5 held gives 2 here
    // and 3 in the tail.
    if (m_children.size() > size_t(kPDCompositeMaxStoredChildren)) {
        p.storedChildCount = kPDCompositeMaxStoredChildren;
        p.flags |= kPDCompositeManyChildren;
    }
    // Never more entries claimed than are held.
    p.storedChildCount = BYTE(std::min<size_t>(p.storedChildCount, m_children.size()));
    PDFieldCursor c = PDFieldCursor::Writer(ar);
    WORD v[6] = {WORD(p.x), WORD(p.y), WORD(p.width), WORD(p.height), WORD(p.angle), p.sortKey};
    c.U8(p.flags).U8(p.storedChildCount);
    for (WORD& value : v) {
        c.U16(value);
    }
    c.U32(p.actionKey).U32(p.buildKey).U32(p.thirdKey);
    // ReadCommonBody tests the same flag, so the four edges must be written exactly when it is
    // set.
    if (p.flags & kPDCompositeDisplayRectStored) {
        WORD r[4] = {WORD(p.displayLeft), WORD(p.displayTop), WORD(p.displayRight), WORD(p.displayBottom)};
        c.U16(r[0]).U16(r[1]).U16(r[2]).U16(r[3]);
    }
    WriteEntries(ar, 0, p.storedChildCount);
}

bool CPDCompositeObject::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    // Moves, scaling and turns made by an animation must not reach the record, so the saved
    // placement comes back first.
    RestoreOriginalPlacement();
    int width = m_readWidth ? m_readWidth : kNewRecordLengthWidth;
    return PDWriteLatestRecord(*this, ar, width, [&](PDFieldCursor& c) {
        CPDArchive& body = c.Archive();
        WriteCommonBody(body);
        // Read only after WriteCommonBody, which may change the stored count.
        const size_t stored = m_placement.storedChildCount;
        const size_t remaining = m_children.size() - stored;
        // Children past the stored count need the whole tail, since the count field is found only
        // behind key and kind. Otherwise the tail is as long as the one read.
        const int fields = remaining > 0 ? 3 : m_tailFields;
        if (fields >= 1) {
            c.U32(m_placement.placeholderKey);
        }
        if (fields >= 2) {
            // The reader ignores kinds above 5, so such a value is written as 0.
            WORD kind = m_placement.placementKind <= kPDCompositeMaxPlacementKind ? WORD(m_placement.placementKind) : 0;
            c.U16(kind);
        }
        if (fields >= 3 && (remaining > 0 || m_tailFields >= 3)) {
            DWORD count = DWORD(remaining);
            c.U32(count);
            WriteEntries(body, stored, remaining);
        }
        return true;
    });
}

bool CPDCompositeObject::WriteEarly(CPDArchive& ar) {
    RestoreOriginalPlacement();
    // Taken before the header is handed to PDWriteEarlyRecord, so the body holds the length as it
    // stood before the call.
    const DWORD lengthCopy = m_header.m_recordLength;
    int width = m_readWidth ? m_readWidth : kNewRecordLengthWidth;
    PDWriteEarlyRecord(ar, m_header, width, [&] {
        PDFieldCursor c = PDFieldCursor::Writer(ar);
        // The field is one byte, so a type that does not fit is written as 0 instead of being cut
        // to another type's number.
        BYTE type = GetType() > 255 ? 0 : BYTE(GetType());
        DWORD length = lengthCopy;
        DWORD key = m_header.m_key;
        c.U8(type).U32(length).U32(key);
        WriteCommonBody(ar);
    });
    return true;
}

// Drawing and text.

int CPDCompositeObject::DrawChildren(HDC* dc, IPDObjectPage* page) {
    // What the drawing calls look up by key without a page comes from this page too.
    PDDrawingPage drawing(page);
    auto* document = dynamic_cast<CPDObjectDocument*>(m_document);
    const bool presentation = document && document->IsPresentation();
    for (size_t i = 0; i < m_children.size(); ++i) {
        // A copy, with the size tested on each pass, keeps the loop valid should a drawing call
        // change the list.
        const CPDCompositeChild child = m_children[i];
        CPDShape* shape = AsShape(child.object);
        if (!shape) {
            continue;
        }
        const DWORD at = Pack(child.x, child.y);
        // An upright clip rectangle fits only an unrotated frame; whole turns, such as 3600, count
        // as unrotated.
        if (presentation && shape->NeedsClip() && shape->GetRotation() % kFullTurn == 0 && dc && *dc) {
            const POINTS* size = shape->GetSize();
            // Saving and restoring the context keeps one child's clip from cutting the next.
            int saved = SaveDC(*dc);
            // The clip leaves out its right and bottom edges, hence the added 1: x 10 and width
            // 100 give 111, so column 110 still draws.
            IntersectClipRect(*dc, child.x, child.y, child.x + size->x + 1, child.y + size->y + 1);
            PDShapeDrawAt(*shape, dc, at, page);
            RestoreDC(*dc, saved);
        } else {
            PDShapeDrawAt(*shape, dc, at, page);
        }
    }
    // Counts all entries, including those skipped because no shape is bound.
    return static_cast<int>(m_children.size());
}

void CPDCompositeObject::Draw(HDC* dc, int) { DrawChildren(dc, nullptr); }

bool CPDCompositeObject::IsOnPresentation() const {
    auto* document = dynamic_cast<CPDObjectDocument*>(m_document);
    return document && document->IsPresentation();
}

// Plain drawing shows the children as if the build were finished and nothing hidden afterwards.
// The two flags are changed only for the call, because the shapes read them from the composite
// while drawing.
void CPDCompositeObject::DrawWithFlags(HDC* dc, bool plain, IPDObjectPage* page) {
    if (!plain) {
        DrawChildren(dc, page);
        return;
    }
    const BYTE hidden = m_hiddenAfterLastStep;
    const BYTE finished = m_buildFinished;
    m_hiddenAfterLastStep = 0;
    m_buildFinished = 1;
    DrawChildren(dc, page);
    m_hiddenAfterLastStep = hidden;
    m_buildFinished = finished;
}

char* CPDCompositeObject::GetText(bool crlf, IPDRecordDocument* doc, IPDObjectPage* page) {
    // The children's texts are on the page that holds them: the one given, else the page the
    // document works on, else the one it shows.
    auto* document = dynamic_cast<CPDObjectDocument*>(doc ? doc : m_document);
    if (!page && document) {
        // The working page comes before the page shown. If neither exists, the children are asked
        // with a null page.
        page = document->GetWorkingObjectPage() ? document->GetWorkingObjectPage() : document->GetCurrentObjectPage();
    }
    char* result = nullptr;
    bool failed = false;
    for (const CPDCompositeChild& child : m_children) {
        if (!child.object) {
            continue;
        }
        CPDShape* shape = AsShape(child.object);
        char* text = shape ? shape->GetText(crlf, page) : nullptr;
        if (!text) {
            continue;
        }
        // After a failure the loop goes on only to free the remaining texts.
        if (!failed) {
            if (!result) {
                result = pd_strdup(text);
                failed = result == nullptr;
            } else {
                // The separator goes between texts, never after the last: A and B with crlf set
                // give A, a line break, B.
                result = AppendText(result, crlf ? "\r\n" : "#xd#xa", text);
                failed = result == nullptr;
            }
        }
        PDFree(text);
    }
    // Null means either that no child had text or that memory ran out. Any other result is a block
    // the caller must free.
    return failed ? nullptr : result;
}
