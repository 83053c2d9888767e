// A user's entered text laid out into lines inside its paragraph, and the meeting-link popup
// that an information page shows over its link text.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "link_popup.h"
#include "composite_object.h"
#include "doc_base.h"
#include "object_site.h"
#include "memory.h"
#include "page_resources.h"
#include "shape.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"
#include "text_primitive.h"
#include "win32_wrappers.h"

namespace {

// Breaks entered text into lines that fit a width, keeping the first line in the text object
// itself and putting further lines into copies added to the same frame. BuildLines drives this: it
// drops the earlier copies, works out the width, cuts the text, then moves what lies below by the
// change in height. For an information text with a meeting link it finishes by placing the link
// popup through ShowLinkPopupOn, which ShowLinkPopup also uses. The layout works with the globally
// active page view, while the popup comes from the document's own view.
constexpr BYTE kLineKindWholeShape = 8;
constexpr BYTE kLineKindCleared = 9;
constexpr BYTE kLineKindInfo = 4;
constexpr BYTE kRightAnchored = 0x20;
constexpr BYTE kMeetingLinkEntry = 9;
constexpr BYTE kNewerCreatorTextLines = 100;
constexpr int kNearEntry = 80;
constexpr double kInchesPerMillimetre = 0.03937007874015748;
constexpr double kWholeShapeWidthShare = 1.25;

IDvPageViewText* g_activePageView = nullptr;

BYTE CreatorVersionTextLines(IPDRecordDocument* doc) {
    // A null document and one of another class both give level 0, so BuildLines takes the older
    // line-spacing unit for them.
    auto* base = dynamic_cast<CPDDocBase*>(doc);
    return base ? base->GetLevel() : 0;
}

SHORT Clamp16TextLines(LONG v) {
    // A plain cast would wrap 40000 to -25536 and throw the line far from its place; clamping
    // stops at 32767.
    return static_cast<SHORT>(std::clamp<LONG>(v, SHRT_MIN, SHRT_MAX));
}

// The text object of the document's meeting-link entry, or null.
CPDTextObject* MeetingLinkText(IPDRecordDocument* doc, IPDObjectPage* page) {
    auto* document = dynamic_cast<CPDObjectDocument*>(doc);
    const CPDTextFieldRef* entry = document ? document->FindUserEntry(kMeetingLinkEntry) : nullptr;
    if (!entry) {
        return nullptr;
    }
    // The entry holds a key, not a pointer, so the object is looked up on each call. A key that
    // names another type of object gives null as well.
    return dynamic_cast<CPDTextObject*>(PDFindObjectByKey(entry->m_key, page, doc));
}

// A packed vector (x low, y high) in device units.
POINT DeviceVector(HDC dc, LONG x, LONG y) {
    // Both ends are converted and subtracted so that the mapping's origin cancels out. With a
    // viewport origin of (10, 20) and no scaling, (100, 0) maps to (110, 20) less (10, 20), which
    // is (100, 0) again. Without a device context the values pass through unscaled.
    POINT p[2] = {{0, 0}, {x, y}};
    if (dc) {
        LPtoDP(dc, p, 2);
    }
    return POINT{p[1].x - p[0].x, p[1].y - p[0].y};
}

}  // namespace

void PDSetActivePageView(IDvPageViewText* view) {
    // The pointer is borrowed, not owned. While it is null, BuildLines does nothing beyond
    // resetting the count of a cleared text.
    g_activePageView = view;
}

IDvPageViewText* PDGetActivePageView() {
    return g_activePageView;
}

int CPDTextObject::LineOffsetAgainstEntry(IPDRecordDocument* doc, IPDObjectPage* page, bool twoOnly) const {
    CPDTextObject* entry = MeetingLinkText(doc, page);
    if (!entry) {
        return 0;
    }
    // The distance counts in both directions and the limit is exclusive: 79 units above or below
    // is near, 80 is not.
    bool near = std::abs(entry->GetRecord().y - m_record.y) < kNearEntry;
    if (twoOnly) {
        return near ? 1 : 0;
    }
    return near ? 0 : -1;
}

void CPDTextObject::BuildLines(const WCHAR* text, int, IPDRecordDocument* doc, DWORD limit, IPDObjectPage* page) {
    // This test comes before the others so that a cleared text loses its count even when no view,
    // page or format is at hand.
    if (m_record.lineKind == kLineKindCleared) {
        m_record.count = 0;
        return;
    }
    IDvPageViewText* view = PDGetActivePageView();
    CPDTextFormatObject* format = GetFormatObject(page);
    CPDTextBody* body = m_frame ? m_frame->GetOwnerBody() : nullptr;
    CPDShape* shape = body ? body->GetOwner() : nullptr;
    // Nothing has been removed or replaced yet, so a missing link in the chain or an empty text
    // leaves the earlier lines standing.
    if (!text || !*text || !format || !shape || !doc || !page || !view) {
        return;
    }
    const BYTE lineKind = m_record.lineKind;

    double spacing = 1.0;
    const CPDTextFrameInfo& info = *m_frame->GetFrameInfo();
    if (info.lineRule) {
        // The unit of lineSpacing depends on the creator's level: single spacing is 100 from level
        // 100 on (100 * 0.01) and 20 before it (20 * 0.05).
        spacing = info.lineSpacing * (CreatorVersionTextLines(doc) >= kNewerCreatorTextLines ? 0.01 : 0.05);
    }
    // A line takes 1.2 times the font height, in integer arithmetic, before spacing applies.
    // Height 240 gives 288, and with spacing 1.5 a step of 432.
    const int step = static_cast<int>(spacing * (format->GetRecord().height * 12 / 10));

    // Text in another character set than the system's takes the system's default face.
    auto systemCharset = static_cast<BYTE>(PDGetSystemCharset());
    if (format->GetRecord().charset != systemCharset) {
        SetCharset(systemCharset);
        auto* space = new (std::nothrow) CPDStringObject();
        if (space) {
            const WCHAR blank[] = {u' '};
            space->SetDocument(doc);
            space->SetHeader(kPDStringWide, 1);
            space->SetText(blank, true, 1);
            int key = page->AddObject(space, kPDKindResource, true);
            if (key != -1) {
                SetFontKey(static_cast<DWORD>(key));
            }
        }
        // SetCharset may have swapped the shared format for a private copy, so the pointer fetched
        // earlier can be out of date and would lack the new character set.
        format = GetFormatObject(page);
        if (!format) {
            return;
        }
    }

    const int removed = m_frame->RemoveLineSegments(this, lineKind, page);

    int width = 0;
    if (lineKind == kLineKindWholeShape) {
        HDC dc = view->GetDrawingDC();
        POINT device = DeviceVector(dc, shape->GetSize()->x, 0);
        int mm = dc ? GetDeviceCaps(dc, HORZSIZE) : 0;
        int pixels = dc ? GetDeviceCaps(dc, HORZRES) : 0;
        // There are 1440 twips in an inch, and HORZSIZE is in millimetres. A screen of 508 mm and
        // 1920 pixels gives 508 * 1440 / 1920 * 0.03937 = 15 twips a pixel, so a shape 200 pixels
        // wide gets 200 * 15 * 1.25 = 3750.
        double twipsPerPixel = pixels ? mm * 1440.0 / pixels * kInchesPerMillimetre : 0.0;
        width = static_cast<int>(device.x * twipsPerPixel * kWholeShapeWidthShare);
        view->ReleaseDrawingDC(dc);
    } else {
        // The low word of limit is the right edge, so the room is what remains from the text's x.
        // It has to be computed before the branch below changes x.
        width = static_cast<SHORT>(LOWORD(limit)) - m_record.x;
        if (m_record.alignment & kRightAnchored) {
            width += m_frame->GetGapBefore(this);
            RECT bounds{};
            // The bounds must be read while the old text is still in place, as ClearText below
            // drops it.
            GetTextBounds(&bounds);
            m_record.x = Clamp16TextLines(bounds.right);
        }
    }

    bool twoOnly = false;
    std::vector<WCHAR*> paragraphs;
    if (lineKind == kLineKindInfo) {
        const char* link = view->GetMeetingLinkText();
        // Two pieces are asked for when the entry's text exists and the view's link has at least
        // three characters; this flag also decides whether the popup is shown at the end.
        twoOnly = MeetingLinkText(doc, page) != nullptr && link && std::strlen(link) > 2;
        SplitAtSeparator(text, &paragraphs, twoOnly);
    } else {
        size_t length = 0;
        while (text[length]) {
            ++length;
        }
        // Both branches hand over PDAlloc copies, so the loop below can free them alike, and
        // ClearText may delete the object's old string without affecting the characters being laid
        // out.
        auto* copy = static_cast<WCHAR*>(PDAlloc(static_cast<DWORD>((length + 1) * sizeof(WCHAR))));
        if (copy) {
            std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
            paragraphs.push_back(copy);
        }
    }

    int made = 0;
    for (WCHAR* paragraph : paragraphs) {
        int left = 0;
        while (paragraph[left]) {
            ++left;
        }
        WCHAR* rest = paragraph;
        while (left > 0) {
            CPDStringObject* line = SplitFirstLine(rest, left, width, doc, format, page);
            if (!line) {
                break;
            }
            // The count is capped at what is left, so that rest cannot run past the paragraph's
            // terminator.
            auto taken = static_cast<int>(std::min<DWORD>(line->GetCount(), static_cast<DWORD>(left)));
            if (made == 0) {
                // ClearText resets the count and the string key, so it has to run before the new
                // string and its count are set.
                ClearText();
                TakeStringObject(line);
                m_record.count = static_cast<DWORD>(taken);
                ClearBounds();
            } else {
                CPDTextObject* copy = CloneWithoutText();
                if (!copy) {
                    delete line;
                    break;
                }
                copy->TakeStringObject(line);
                copy->m_record.stringKey = kPDNoKey;
                copy->m_record.count = static_cast<DWORD>(taken);
                // Line positions are counted from the first line across all paragraphs: with y
                // 1000 and step 288 the third line (made is 2) lies at 1576.
                copy->m_record.y = Clamp16TextLines(m_record.y + made * step);
                // The mark tells the paragraph that this copy was made by the layout and is its to
                // delete.
                copy->m_lineSegment = 1;
                m_frame->AddLineSegment(copy);
            }
            ++made;
            rest += taken;
            left -= taken;
        }
        PDFree(paragraph);
    }

    // The text object itself holds one line, hence the 1. Going from three lines (two copies
    // removed) to five gives (5 - 2 - 1) = 2 steps down; going back gives -2, which moves the text
    // up.
    int change = (made - removed - 1) * step;
    int offset = 0;
    if (lineKind == kLineKindInfo && MeetingLinkText(doc, page)) {
        offset = LineOffsetAgainstEntry(doc, page, twoOnly);
        change += offset * step;
    }
    // A whole-shape text leaves its surroundings alone, and nothing moves when no line could be
    // made.
    if (lineKind != kLineKindWholeShape && made > 0 && change != 0) {
        DWORD position = MAKELONG(static_cast<WORD>(m_record.x), static_cast<WORD>(m_record.y));
        DWORD amount = MAKELONG(0, static_cast<WORD>(change));
        for (DWORD key : body->GetItemKeys()) {
            if (auto* frame = dynamic_cast<CPDTextFrame*>(PDFindObjectByKey(key, page, doc))) {
                frame->ShiftTextBelow(this, position, amount);
            }
        }
        // Other users' texts below this one move down with their shapes.
        if (auto* document = dynamic_cast<CPDObjectDocument*>(doc)) {
            for (WORD i = 0; i < document->GetStoredPageCount(); ++i) {
                const CPDTextFieldRef* entry = document->GetStoredPageAt(i);
                auto* other = entry ? dynamic_cast<CPDTextObject*>(PDFindObjectByKey(entry->m_key, page, doc))
                                    : nullptr;
                CPDShape* otherShape = other ? other->GetOwnerShape() : nullptr;
                if (!otherShape || other == this || otherShape->GetPosition()->y <= m_record.y) {
                    continue;
                }
                if (CPDCompositeObject* composite = otherShape->GetParentComposite()) {
                    composite->MoveChildrenBy(amount);
                }
                // GetOwnerShape gave a shape, which it reaches through frame and body, so GetFrame
                // is not null here.
                if (CPDTextBody* otherBody = other->GetFrame()->GetOwnerBody()) {
                    otherBody->ShiftAllText(amount);
                }
            }
        }
    }
    if (twoOnly) {
        // Either way the popup ends up (made - removed) steps below this text: an offset of 1 has
        // already added the extra step to change, an offset of 0 has not. Two lines with no
        // earlier copies and step 288 put it at y + 576.
        int below = change + (offset == 0 ? step : 0);
        // The width is packed as 0, which makes ShowLinkPopupOn use the popup's own text width.
        ShowLinkPopupOn(doc, page, MAKELONG(0, static_cast<WORD>(step)),
                        MAKELONG(static_cast<WORD>(m_record.x), static_cast<WORD>(Clamp16TextLines(m_record.y + below))),
                        nullptr);
    }
}

void CPDTextObject::ShowLinkPopup(IPDRecordDocument* doc, DWORD size, DWORD origin, const char* linkText) {
    ShowLinkPopupOn(doc, nullptr, size, origin, linkText);
}

void CPDTextObject::ShowLinkPopupOn(IPDRecordDocument* doc, IPDObjectPage* page, DWORD size, DWORD origin,
                                    const char* linkText) {
    // The popup belongs to this document's page view, whether or not it is on screen now.
    auto* document = dynamic_cast<CPDObjectDocument*>(doc);
    IDvPageViewText* view = document ? document->GetPageViewText() : nullptr;
    if (!view) {
        return;
    }
    CPDTextObject* text = this;
    const char* link = linkText;
    // A null link text switches both the text and the link: the entry's text gives font and
    // colour, the view gives the link. Otherwise this object supplies the style.
    if (!linkText) {
        text = MeetingLinkText(doc, page);
        link = view->GetMeetingLinkText();
        if (!text) {
            return;
        }
    }
    CPDTextFormatObject* format = text->GetFormatObject(nullptr);
    if (!format) {
        return;
    }
    const PDTextFormatRecord& f = format->GetRecord();
    std::string face;
    PDFormatFaceName(format, nullptr, &face);
    LOGFONTA lf = PDFormatLogFont(f, f.height, 0, 0, face.c_str(), true);
    lf.lfOrientation = static_cast<LONG>(f.escapement * 0.1);
    HDC dc = view->GetDrawingDC();
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = dc && font ? SelectObject(dc, font) : nullptr;
    if (CDvLinkPopup* popup = view->GetLinkPopup()) {
        popup->m_inUse = 1;
        popup->SetHighlightColor(text->GetColor());
        // The popup gets a copy whose height is in device units, while lf keeps the logical height
        // used for the font created above.
        LOGFONTA device = lf;
        POINT height{0, f.height};
        if (dc) {
            LPtoDP(dc, &height, 1);
        }
        device.lfHeight = height.y;
        popup->SetFont(device);
        POINT at{static_cast<SHORT>(LOWORD(origin)), static_cast<SHORT>(HIWORD(origin))};
        // The logical position is stored before LPtoDP overwrites it with device coordinates for
        // MoveTo.
        popup->m_originX = at.x;
        popup->m_originY = at.y;
        if (dc) {
            LPtoDP(dc, &at, 1);
        }
        popup->MoveTo(at.x, at.y);
        popup->SetText(link);
        // The size is converted as a vector, since converting it as a point would add the
        // mapping's origin to it.
        POINT extent = DeviceVector(dc, static_cast<SHORT>(LOWORD(size)), static_cast<SHORT>(HIWORD(size)));
        popup->Resize(extent.x != 0 ? extent.x : popup->GetTextWidth(), extent.y);
        popup->m_showRequested[0] = 1;
        popup->m_showRequested[1] = 1;
    }
    if (old) {
        // GDI does not delete a font that is still selected into a device context, so the old one
        // goes back first.
        SelectObject(dc, old);
    }
    if (font) {
        DeleteObject(font);
    }
    view->ReleaseDrawingDC(dc);
}
