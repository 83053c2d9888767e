// Fitting a page to a view larger than itself: a snapshot of every composite's, shape's and
// text's placement as first shown, from which each fit centres the content and stretches the
// background composites, so that fitting again never drifts.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "../objects/composite_object.h"
#include "../objects/shape.h"
#include "../objects/shape_kinds.h"
#include "../objects/text_body.h"
#include "../objects/text_frame.h"
#include "../objects/text_object.h"
#include "page.h"

namespace {

// SnapshotObjectStates does both halves of a fit: it builds the page's PDPlacementSnapshot when
// there is none yet, then writes placements computed from it back to the composites, their child
// shapes and the text inside. Entries and children are matched to the live objects by index. The
// points of lines and open freeforms are not in the snapshot; each child remembers its last shift
// instead, and only the difference is applied. When m_textRefresh is set, RecaptureTextPositions
// renews the text part before anything is placed, so that a changed layout is not put back at its
// old positions.
constexpr DWORD kBackgroundKindPageFit = 4;
constexpr DWORD kBackgroundKindAlt = 2;
constexpr BYTE kLineSubtype = 201;
constexpr BYTE kOpenFreeformSubtype = 202;
// Bytes of the text body record kept: its position and the value after it.
constexpr int kBodyHeadBytes = 8;

// Each half is cut to 16 bits and keeps its sign through Low and High: Pack(-5, 3) is 0x0003FFFB,
// and Low of that is -5 again. The WORD casts stop a negative low half from spreading its sign
// bits into the high half.
DWORD Pack(int low, int high) { return DWORD(WORD(SHORT(low))) | (DWORD(WORD(SHORT(high))) << 16); }
SHORT Low(DWORD packed) { return static_cast<SHORT>(LOWORD(packed)); }
SHORT High(DWORD packed) { return static_cast<SHORT>(HIWORD(packed)); }

}  // namespace

// One text frame's position with those of its text objects. texts keeps a zero slot for a null
// text object, so that index k means the same object here and in the frame; leading counts only
// while hasLeading is set.
struct PDFitParagraph {
    POINTS frame = {};
    std::vector<POINTS> texts;
    bool hasLeading = false;
    POINTS leading = {};
};

struct PDFitText {
    BYTE head[kBodyHeadBytes] = {};
    std::vector<PDFitParagraph> paragraphs;
};

// position and size are packed pairs, x or width in the low word. size is filled only for the
// children of a stretched composite; text stays null for a child that had no text body, and such a
// child's text is not placed.
struct PDFitChild {
    DWORD position = 0;
    DWORD size = 0;
    std::unique_ptr<PDFitText> text;
    // How far the points of an open freeform (or a line) were last moved.
    POINTS pointsMoved = {};
};

// stretch is 1 for a background scaled with the view and 0 for a composite that is only shifted;
// size is recorded only for the former. children has one slot for each child index, left at its
// defaults where the child is no shape.
struct PDFitEntry {
    SHORT x = 0;
    SHORT y = 0;
    DWORD size = 0;
    DWORD stretch = 0;
    std::vector<PDFitChild> children;
};

struct PDPlacementSnapshot {
    std::vector<PDFitEntry> entries;
};

// The deletion stands where the type is complete, since deleting through a mere forward
// declaration would not run the destructors of the nested vectors. Null is allowed.
void PDFreePlacementSnapshot(PDPlacementSnapshot* snapshot) { delete snapshot; }

namespace {

CPDShape* ChildShape(CPDCompositeObject* composite, WORD index) {
    CPDCompositeChild* child = composite->GetChildAt(index);
    return child ? dynamic_cast<CPDShape*>(child->object) : nullptr;
}

// Null for a missing shape, a shape without text or one that yields no body. EnsureItems runs
// before the body is handed out, because the callers go straight on to its frames and items.
CPDTextBody* BodyOf(CPDShape* shape, CPDPage* page) {
    if (!shape || !shape->HasText()) {
        return nullptr;
    }
    CPDTextBody* body = shape->GetTextBody(page);
    if (body) {
        body->EnsureItems(page);
    }
    return body;
}

POINTS TextPosition(CPDTextObject* text) { return POINTS{text->GetRecord().x, text->GetRecord().y}; }

// The text's layout as it stands, every position moved back by (dx, dy).
std::unique_ptr<PDFitText> TakeText(CPDTextBody* body, int dx, int dy) {
    auto text = std::unique_ptr<PDFitText>(new (std::nothrow) PDFitText());
    if (!text) {
        return nullptr;
    }
    // The head is copied whole, then its first two 16-bit values, x and y, are rewritten without
    // the shift; the four bytes after them stay as the body has them.
    std::memcpy(text->head, body->GetRecord(), kBodyHeadBytes);
    auto back = [dx, dy](POINTS p) { return POINTS{SHORT(p.x - dx), SHORT(p.y - dy)}; };
    PDSetU16(text->head, 0, WORD(SHORT(SHORT(PDGetU16(text->head, 0)) - dx)));
    PDSetU16(text->head, 2, WORD(SHORT(SHORT(PDGetU16(text->head, 2)) - dy)));
    for (CPDTextFrame* frame : body->GetFrames()) {
        PDFitParagraph paragraph;
        paragraph.frame = back(POINTS{frame->GetFrameInfo()->x, frame->GetFrameInfo()->y});
        for (CPDTextObject* t : frame->GetTextObjects()) {
            paragraph.texts.push_back(t ? back(TextPosition(t)) : POINTS{});
        }
        if (CPDTextObject* leading = frame->GetBulletTextObject()) {
            paragraph.hasLeading = true;
            paragraph.leading = back(TextPosition(leading));
        }
        text->paragraphs.push_back(std::move(paragraph));
    }
    return text;
}

// The first paragraph's leading text, or its first text when it has none.
CPDTextObject* LeadingText(CPDTextBody* body, const PDFitText& text, POINTS* stored) {
    if (body->GetFrames().empty() || text.paragraphs.empty()) {
        return nullptr;
    }
    CPDTextFrame* frame = body->GetFrames().front();
    const PDFitParagraph& paragraph = text.paragraphs.front();
    // The live text and its stored position are picked together, so that the caller can subtract
    // one from the other; stored is left untouched when null is returned.
    if (frame->GetBulletTextObject() && paragraph.hasLeading) {
        *stored = paragraph.leading;
        return frame->GetBulletTextObject();
    }
    if (!frame->GetTextObjects().empty() && frame->GetTextObjects().front() && !paragraph.texts.empty()) {
        *stored = paragraph.texts.front();
        return frame->GetTextObjects().front();
    }
    return nullptr;
}

// Absolute placement: each position becomes its snapshot value plus (dx, dy), whatever it was
// before, so calling this twice with the same shift changes nothing more.
void PlaceText(CPDTextBody* body, const PDFitText& text, int dx, int dy) {
    auto moved = [dx, dy](POINTS p) { return Pack(p.x + dx, p.y + dy); };
    BYTE record[kPDTextBodyRecordSize];
    // The current record is the base and only its head comes from the snapshot, so that the bytes
    // behind the head keep their present values.
    std::memcpy(record, body->GetRecord(), kPDTextBodyRecordSize);
    std::memcpy(record, text.head, kBodyHeadBytes);
    PDSetU16(record, 0, WORD(SHORT(SHORT(PDGetU16(text.head, 0)) + dx)));
    PDSetU16(record, 2, WORD(SHORT(SHORT(PDGetU16(text.head, 2)) + dy)));
    body->SetRecord(record);
    const std::vector<CPDTextFrame*>& frames = body->GetFrames();
    // The layout may have changed since the snapshot: only what both still hold is placed.
    const size_t paragraphs = std::min(frames.size(), text.paragraphs.size());
    for (size_t i = 0; i < paragraphs; ++i) {
        CPDTextFrame* frame = frames[i];
        const PDFitParagraph& stored = text.paragraphs[i];
        CPDTextFrameInfo info = *frame->GetFrameInfo();
        info.x = SHORT(stored.frame.x + dx);
        info.y = SHORT(stored.frame.y + dy);
        frame->SetFrameInfo(info);
        if (stored.hasLeading && frame->GetBulletTextObject()) {
            frame->GetBulletTextObject()->SetPosition(moved(stored.leading));
        }
        const std::vector<CPDTextObject*>& texts = frame->GetTextObjects();
        const size_t count = std::min(texts.size(), stored.texts.size());
        for (size_t k = 0; k < count; ++k) {
            if (texts[k]) {
                texts[k]->SetPosition(moved(stored.texts[k]));
            }
        }
    }
}

// Lines and open freeforms hold their points on the page: they follow the move since the last.
void MovePoints(CPDShape* shape, PDFitChild& child, int dx, int dy) {
    // Only the change against the last shift is applied: after a fit with dx 100, one with dx 60
    // moves the points by -40, and one with dx 0 brings them back to where they began.
    const int mx = dx - child.pointsMoved.x;
    const int my = dy - child.pointsMoved.y;
    child.pointsMoved = POINTS{SHORT(dx), SHORT(dy)};
    if (mx == 0 && my == 0) {
        return;
    }
    auto move = [mx, my](POINTS p) { return POINTS{SHORT(p.x + mx), SHORT(p.y + my)}; };
    if (auto* line = dynamic_cast<CPDLineShape*>(shape)) {
        std::vector<POINTS> points = line->GetPoints();
        std::transform(points.begin(), points.end(), points.begin(), move);
        line->SetPoints(std::move(points));
        return;
    }
    auto* freeform = dynamic_cast<CPDFreeformShape*>(shape);
    // Freeforms of other subtypes keep their points; SetPosition is all that a fit does to move
    // them.
    if (!freeform || freeform->GetShapeType() != kOpenFreeformSubtype) {
        return;
    }
    std::vector<POINTS> vertices = freeform->GetVertices();
    std::transform(vertices.begin(), vertices.end(), vertices.begin(), move);
    freeform->SetGeometry(std::move(vertices), freeform->GetSegments());
    // The second geometry holds points of its own and takes the same shift, or it would stay
    // behind the vertices.
    std::vector<PDFreeformPoint> second = freeform->GetSecondGeometry();
    for (PDFreeformPoint& p : second) {
        p.point = move(p.point);
    }
    freeform->SetSecondGeometry(std::move(second));
}

// A stretched line lies along the top of its new box.
void FlattenLine(CPDShape* shape) {
    auto* line = dynamic_cast<CPDLineShape*>(shape);
    if (!line || line->GetShapeType() != kLineSubtype || line->GetPoints().size() < 2) {
        return;
    }
    std::vector<POINTS> points = line->GetPoints();
    // The position and size are read back from the shape, so the caller must set both first. A box
    // at (20, 30) with width 600 gives a line from (20, 30) to (620, 30).
    const POINTS at = *shape->GetPosition();
    points[0] = at;
    points[1] = POINTS{SHORT(at.x + shape->GetSize()->x), at.y};
    line->SetPoints(std::move(points));
}

// The snapshot length scaled by view / page along an axis the view widens; unchanged for a
// page of no extent on that axis.
SHORT Stretch(SHORT length, int offset, int view, int page) {
    // offset is the centring shift of the same axis. A view only one unit larger than the page
    // halves to 0, so the length then stays as it was.
    if (offset <= 0 || page <= 0) {
        return length;
    }
    // A stored size near the limit grows past what a SHORT holds: it stops at the limit.
    const float stretched = static_cast<float>(view) / static_cast<float>(page) * static_cast<float>(length);
    // With a view of 1200 and a page of 800, a length of 400 becomes 600 and 401 becomes 601, the
    // fraction being dropped; 30000 would become 45000 and stops at 32767.
    return static_cast<SHORT>(std::clamp(stretched, -32768.0f, 32767.0f));
}

// Replaces the saved original placement of the composite, its shapes and their text items with the
// present one. It has to run after everything was placed, or the values from before the fit would
// be saved.
void SaveAgain(CPDCompositeObject* composite, CPDPage* page) {
    composite->DropOriginalPlacement();
    composite->SaveOriginalPlacement();
    for (WORD i = 0; i < composite->GetChildCount(); ++i) {
        CPDShape* shape = ChildShape(composite, i);
        if (!shape) {
            continue;
        }
        shape->DropOriginalPlacement();
        shape->SaveOriginalPlacement();
        if (CPDTextBody* body = BodyOf(shape, page)) {
            body->SaveItemPlacement();
        }
    }
}

}  // namespace

// Returns 0 on every path, so the result tells nothing about whether a fit took place. A null view
// or an empty object list leaves the page and any snapshot untouched.
int CPDPage::SnapshotObjectStates(const RECT* view) {
    const std::vector<CPDCompositeObject*>& list = m_objectList;
    if (!view || list.empty()) {
        return 0;
    }
    if (!m_placementSnapshot) {
        auto* snapshot = new (std::nothrow) PDPlacementSnapshot();
        if (!snapshot) {
            return 0;
        }
        snapshot->entries.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            CPDCompositeObject* composite = list[i];
            PDFitEntry& entry = snapshot->entries[i];
            const CPDCompositePlacement* p = composite->GetPlacement();
            entry.x = p->x;
            entry.y = p->y;
            // Kinds 4 and 2 are the composites that grow with the view; the others are only
            // centred and need no size here.
            if (p->placementKind == kBackgroundKindPageFit || p->placementKind == kBackgroundKindAlt) {
                entry.stretch = 1;
                entry.size = Pack(p->width, p->height);
            }
            entry.children.resize(composite->GetChildCount());
            for (WORD c = 0; c < composite->GetChildCount(); ++c) {
                CPDShape* shape = ChildShape(composite, c);
                if (!shape) {
                    continue;
                }
                PDFitChild& child = entry.children[c];
                child.position = Pack(shape->GetPosition()->x, shape->GetPosition()->y);
                if (entry.stretch) {
                    child.size = Pack(shape->GetSize()->x, shape->GetSize()->y);
                }
                if (CPDTextBody* body = BodyOf(shape, this)) {
                    child.text = TakeText(body, 0, 0);
                }
            }
        }
        // The snapshot is attached only once it is filled, and later calls reuse it, so they
        // compute from these first values and not from the result of the previous fit.
        m_placementSnapshot = snapshot;
    }
    // The flag is cleared as it is served, so one request renews the texts once. This must precede
    // the placing below, which overwrites the live text positions.
    if (m_textRefresh) {
        m_textRefresh = 0;
        RecaptureTextPositions();
    }

    const int viewWidth = view->right - view->left;
    const int viewHeight = view->bottom - view->top;
    const int pageWidth = GetWidth();
    const int pageHeight = GetHeight();
    // A view of 1200 by 700 over a page of 800 by 600 gives dx 200 and dy 50. An axis on which the
    // view is no larger gets 0, which puts the content back at its snapshot position.
    const int dx = viewWidth > pageWidth ? (viewWidth - pageWidth) / 2 : 0;
    const int dy = viewHeight > pageHeight ? (viewHeight - pageHeight) / 2 : 0;

    // The list may have changed since the snapshot: only what both hold is placed.
    const size_t count = std::min(list.size(), m_placementSnapshot->entries.size());
    for (size_t i = 0; i < count; ++i) {
        CPDCompositeObject* composite = list[i];
        PDFitEntry& entry = m_placementSnapshot->entries[i];
        CPDCompositePlacement p = *composite->GetPlacement();
        const bool stretched = entry.stretch != 0;
        if (stretched) {
            p.x = entry.x;
            p.y = entry.y;
            // A background that starts left of or above the page is pulled to the edge, but only
            // along an axis that widens; otherwise it keeps its negative start.
            if (dx > 0 && p.x < 0) {
                p.x = 0;
            }
            if (dy > 0 && p.y < 0) {
                p.y = 0;
            }
            p.width = Stretch(Low(entry.size), dx, viewWidth, pageWidth);
            p.height = Stretch(High(entry.size), dy, viewHeight, pageHeight);
        } else {
            p.x = SHORT(entry.x + dx);
            p.y = SHORT(entry.y + dy);
        }
        composite->SetPlacement(p);

        const WORD children = static_cast<WORD>(std::min<size_t>(composite->GetChildCount(), entry.children.size()));
        for (WORD c = 0; c < children; ++c) {
            CPDShape* shape = ChildShape(composite, c);
            if (!shape) {
                continue;
            }
            PDFitChild& child = entry.children[c];
            // Children of a background keep their own positions, apart from the same pull to 0,
            // and have their sizes scaled; children of other composites keep their sizes and take
            // the shift.
            if (stretched) {
                int x = Low(child.position);
                int y = High(child.position);
                if (dx > 0 && x < 0) {
                    x = 0;
                }
                if (dy > 0 && y < 0) {
                    y = 0;
                }
                shape->SetPosition(Pack(x, y));
                shape->SetSize(Pack(Stretch(Low(child.size), dx, viewWidth, pageWidth),
                                    Stretch(High(child.size), dy, viewHeight, pageHeight)));
                FlattenLine(shape);
            } else {
                shape->SetPosition(Pack(Low(child.position) + dx, High(child.position) + dy));
                MovePoints(shape, child, dx, dy);
            }
            if (child.text) {
                if (CPDTextBody* body = BodyOf(shape, this)) {
                    // Text in a stretched background gets no shift: it returns to its snapshot
                    // position while the shape around it grows.
                    PlaceText(body, *child.text, stretched ? 0 : dx, stretched ? 0 : dy);
                }
            }
        }
        SaveAgain(composite, this);
        // A stretched background's tables keep the size they were laid out at as their
        // reference, so that their content is drawn stretched too.
        if (stretched) {
            // The child sizes used here were recorded only for stretched entries; for other
            // composites they are 0.
            for (WORD c = 0; c < children; ++c) {
                if (auto* table = dynamic_cast<CPDTableShape*>(ChildShape(composite, c))) {
                    table->SetReferenceSize(POINTS{Low(entry.children[c].size), High(entry.children[c].size)});
                }
            }
        }
    }
    return 0;
}

// Renews the stored text layouts from the live ones while the page may already be shifted by an
// earlier fit. Nothing happens without a snapshot, and a body without items keeps its older
// layout.
void CPDPage::RecaptureTextPositions() {
    if (!m_placementSnapshot) {
        return;
    }
    const size_t count = std::min(m_objectList.size(), m_placementSnapshot->entries.size());
    for (size_t i = 0; i < count; ++i) {
        CPDCompositeObject* composite = m_objectList[i];
        PDFitEntry& entry = m_placementSnapshot->entries[i];
        const WORD children = static_cast<WORD>(std::min<size_t>(composite->GetChildCount(), entry.children.size()));
        for (WORD c = 0; c < children; ++c) {
            PDFitChild& child = entry.children[c];
            CPDTextBody* body = BodyOf(ChildShape(composite, c), this);
            if (!body || !child.text || body->GetItemCount() == 0) {
                continue;
            }
            POINTS stored{};
            CPDTextObject* leading = LeadingText(body, *child.text, &stored);
            // How far the leading text now stands from its stored position is taken as the shift
            // of the whole text and removed again: stored at 50 and found at 150 gives 100, so a
            // frame now at 170 is stored as 70.
            const POINTS now = leading ? TextPosition(leading) : stored;
            std::unique_ptr<PDFitText> taken = TakeText(body, now.x - stored.x, now.y - stored.y);
            // When no memory was left for the new layout, the old one stays in use.
            if (taken) {
                child.text = std::move(taken);
            }
        }
    }
}
