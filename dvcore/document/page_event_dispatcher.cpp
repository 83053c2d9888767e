// The page's dispatcher of quick-start control events.
#include "page_event_dispatcher.h"

#include <algorithm>
#include <new>
#include <vector>

#include "../anim/anim_page.h"
#include "../anim/anim_sequence.h"
#include "../model/memory.h"
#include "../objects/composite_object.h"
#include "../objects/quick_start.h"
#include "../objects/quick_start_controls.h"
#include "../objects/shape.h"
#include "../objects/text_body.h"
#include "../objects/text_frame.h"
#include "../objects/text_object.h"
#include "document.h"
#include "page.h"
#include "view_services.h"

namespace {

// Borrowed, not owned: the setter just stores it and nothing here deletes it. While it is null,
// events still change the objects, but OnEvent neither draws the page nor drops its image.
IPDPageEventHost* g_pageEventHost = nullptr;

// Every colour part of a text: the colours a control's recolouring reads and writes.
constexpr DWORD kDispatchColorSelector = 63;
// Device pixels by which a redrawn rectangle is widened, for antialiased edges.
constexpr int kDispatchWidenPixels = 2;

// Gives null for a null composite, an index out of range, an empty entry or a child that is not a
// shape, so callers may ask for a fixed index without checking the count first.
CPDShape* DispatchChildShape(CPDCompositeObject* composite, int index) {
    if (!composite || index < 0 || index >= composite->GetChildCount()) {
        return nullptr;
    }
    CPDCompositeChild* entry = composite->GetChildAt(static_cast<WORD>(index));
    return entry ? dynamic_cast<CPDShape*>(entry->object) : nullptr;
}

CPDTextBody* DispatchTextOf(CPDShape* shape) {
    return shape && shape->HasText() ? shape->GetTextBody() : nullptr;
}

// Device rectangles copied one for one, whatever the two DCs' page mapping.
void DispatchBlitDevice(HDC to, HDC from, const std::vector<RECT>& rects) {
    // The calls are nested because both DCs must be in device units at the moment of the copy. The
    // same coordinates serve as source and destination, so both surfaces must share one pixel
    // origin.
    dv_view_services::InDeviceUnits(to, [&] {
        dv_view_services::InDeviceUnits(from, [&] {
            for (const RECT& d : rects) {
                BitBlt(to, d.left, d.top, d.right - d.left, d.bottom - d.top, from, d.left, d.top, SRCCOPY);
            }
        });
    });
}

}  // namespace

IPDPageEventHost* PDGetPageEventHost() {
    return g_pageEventHost;
}

void PDSetPageEventHost(IPDPageEventHost* host) {
    g_pageEventHost = host;
}

CPDPageEventDispatcher::CPDPageEventDispatcher() = default;

CPDPageEventDispatcher::~CPDPageEventDispatcher() {
    if (m_sequence) {
        m_sequence->ReleaseDrawCache();
        m_sequence->SetPage(nullptr);
    }
}

// Fails on a null page alone. If the sequence cannot be allocated the dispatcher still counts as
// attached: events go on changing the objects, while BeginRedraw and DrawTarget find no sequence
// and draw nothing.
bool CPDPageEventDispatcher::Attach(CPDPage* page) {
    if (!page) {
        return false;
    }
    m_page = page;
    m_sequence.reset(new (std::nothrow) CPDAnimSequence());
    if (!m_sequence) {
        return true;
    }
    m_sequence->SetPage(page->GetAnimPage());
    // Refills and sorts the page's object list from its tables, so it has to run before the list
    // is read below. The sequence filled here is the dispatcher's own, separate from the one
    // GetAnimationSequence returns.
    page->CollectBackgroundObjects();
    const std::vector<CPDCompositeObject*>& list = page->GetObjectList();
    m_sequence->SetObjectList(std::vector<CPDObject*>(list.begin(), list.end()));
    m_sequence->SetPageBaseBitmap(page->GetAnimationBitmap());
    m_sequence->PutBackgroundBitmap(page->GetBackgroundBitmap());
    return true;
}

void CPDPageEventDispatcher::SetAnimationBitmap(HBITMAP bitmap) {
    if (m_sequence) {
        m_sequence->SetPageBaseBitmap(bitmap);
    }
}

void CPDPageEventDispatcher::SetSequenceTarget(HBITMAP bitmap) {
    if (m_sequence) {
        // The cache holds copies of the old bitmap.
        m_sequence->ReleaseDrawCache();
        m_sequence->PutBackgroundBitmap(bitmap);
    }
}

// Events that set one child's colour finish in the first switch, with no redraw. The others run as
// a bracket: BeginRedraw, the change, DrawTarget if the document is the active one, then
// EndRedraw.
void CPDPageEventDispatcher::OnEvent(CPDCompositeObject* composite, int event, DWORD_PTR data, DWORD_PTR value) {
    m_composite = composite;
    if (!composite || !m_page) {
        return;
    }
    switch (event) {
    case kPDPageEventFirstSavedColor:
        SetChildTextColor(0, reinterpret_cast<const BYTE*>(data), true);
        return;
    case kPDPageEventThirdSavedColor:
    case kPDPageEventThirdTextColor:
        // Index 2 is addressed only in a composite of exactly three children; with two or four the
        // event is dropped.
        if (composite->GetChildCount() == 3) {
            SetChildTextColor(2, reinterpret_cast<const BYTE*>(data), event == kPDPageEventThirdSavedColor);
        }
        return;
    case kPDPageEventNone:
        return;
    default:
        break;
    }
    // Must come before the change: it records the composite's bounds as they are now, so that a
    // control about to be hidden still gets its area repainted.
    BeginRedraw(event);
    switch (event) {
    case kPDPageEventEnabled:
        ApplyEnabled(data);
        break;
    case kPDPageEventVisible:
        ApplyVisible(data, value);
        break;
    case kPDPageEventHover:
        ApplyHover(data);
        break;
    case kPDPageEventHoverTextColor:
        ApplyTextColors(data, value, true);
        break;
    case kPDPageEventTextColor:
        ApplyTextColors(data, value, false);
        break;
    case kPDPageEventChecked:
        ApplyChecked(data);
        break;
    default:
        break;
    }
    CPDDocument* document = m_page->GetDocument();
    IPDPageEventHost* host = PDGetPageEventHost();
    int activeId = 0;
    // If the host cannot name an active document, the page is neither drawn nor stripped of its
    // image; only the objects have changed.
    if (document && host && host->GetActiveDocumentId(&activeId)) {
        if (document->GetDocumentId() == activeId) {
            if (m_page->GetBackgroundBitmap()) {
                DrawTarget();
            }
        } else {
            // Drawn afresh when it is next shown.
            m_page->ReleaseBackgroundBitmap(false);
        }
    }
    EndRedraw();
}

void CPDPageEventDispatcher::ApplyEnabled(DWORD_PTR data) {
    if (m_composite) {
        m_composite->ForwardToChildren(data != 0);
    }
}

void CPDPageEventDispatcher::ApplyVisible(DWORD_PTR data, DWORD_PTR value) {
    if (!m_composite) {
        return;
    }
    const bool shown = (data & 0xFF) != 0;
    m_composite->ShowOnPage(shown);
    if (data == 0) {
        for (int i = 0; i < m_composite->GetChildCount(); ++i) {
            CPDShape* shape = DispatchChildShape(m_composite, i);
            if (!shape) {
                continue;
            }
            shape->SetVisible(false);
            if (CPDTextBody* body = DispatchTextOf(shape)) {
                body->SetTargetVisible(false, nullptr);
            }
        }
        return;
    }
    // The children stay as they are while the animation keeps the composite hidden, so showing a
    // control does not reveal it ahead of its effect.
    if (!m_composite->IsVisibleUnderAnimation()) {
        return;
    }
    for (int i = 0; i < m_composite->GetChildCount(); ++i) {
        CPDShape* shape = DispatchChildShape(m_composite, i);
        if (!shape) {
            continue;
        }
        shape->SetVisible(true);
        if (CPDTextBody* body = DispatchTextOf(shape)) {
            body->SetTargetVisible(true, nullptr);
        }
    }
    // A checked checkbox keeps its unchecked picture hidden.
    if (value & 1) {
        // Has to follow the loop, which has just made every shape visible, child 1 included;
        // called earlier, its hiding of that child would be undone.
        ApplyChecked(1);
    }
}

// Swaps two pictures: with data 1 child 1 is shown and child 0 hidden, with data 0 the reverse. A
// composite with a single child has nothing to swap and keeps its look.
void CPDPageEventDispatcher::ApplyHover(DWORD_PTR data) {
    if (!m_composite || m_composite->GetChildCount() <= 1) {
        return;
    }
    if (CPDShape* second = DispatchChildShape(m_composite, 1)) {
        second->SetVisible(data != 0);
    }
    if (CPDShape* first = DispatchChildShape(m_composite, 0)) {
        first->SetVisible((data & 0xFF) == 0);
    }
}

// Works in two modes. With value 0, data is one colour of three bytes: the present colours are
// first saved in the placeholder, then replaced. With another value, data is an array of that many
// colours, such as those saved earlier, and is written back without saving anything.
void CPDPageEventDispatcher::ApplyTextColors(DWORD_PTR data, DWORD_PTR value, bool wholeText) {
    // A text button without a normal colour and a hyperlink send their saved colours on leave,
    // which are null until a hover saved them: nothing to recolour then.
    if (!data || !m_composite || m_composite->GetChildCount() == 0) {
        return;
    }
    CPDTextBody* body = DispatchTextOf(DispatchChildShape(m_composite, 0));
    if (!body) {
        return;
    }
    const auto* colours = reinterpret_cast<const BYTE*>(data);
    const CPDAnimTarget firstItem{0, -1, -1, -1, m_composite};
    const CPDAnimTarget allText{kPDTargetText, -1, -1, -1, m_composite};
    int count = static_cast<int>(value);
    if (value == 0) {
        int read = 0;
        // The present colours are read through the first item's target even when the whole text is
        // to be recoloured. The returned buffer is this method's to release, after SetAppearance
        // has been given it.
        BYTE* before = body->GetTargetColors(&read, kDispatchColorSelector, &firstItem);
        if (CPDQsPlaceholder* placeholder = m_composite->GetControlPlaceholder(); placeholder && before && read > 0) {
            // Without this, a second hover would save the hover colour as the one to restore. Say
            // the hover colour is 255,0,0 and the text already shows it: if the button's normal
            // colour parses as 0,0,0, the first saved entry becomes 0,0,0. If it does not parse,
            // the entry stays.
            if (wholeText && before[0] == colours[0] && before[1] == colours[1] && before[2] == colours[2]) {
                // The text shows the hover colour already: keep the button's own colour instead.
                CPDQsItem* item = placeholder->GetItem(0);
                auto* button = item ? dynamic_cast<CPDQsTextButton*>(item->GetControl()) : nullptr;
                BYTE normal[3];
                if (button && button->GetNormalColourText() && ParseQsColour(button->GetNormalColourText(), normal)) {
                    before[0] = normal[0];
                    before[1] = normal[1];
                    before[2] = normal[2];
                }
            }
            placeholder->SetAppearance(1, before, static_cast<DWORD>(read));
        }
        PDFree(before);
        count = 1;
    } else if (value > 0x7FFFFFFF) {
        // The count was already narrowed to int above; a larger value would have turned negative,
        // so it is rejected before use.
        return;
    }
    int used = 0;
    body->SetTargetColors(colours, count, &used, kDispatchColorSelector, wholeText ? &allText : &firstItem, count);
}

void CPDPageEventDispatcher::ApplyChecked(DWORD_PTR data) {
    if (!m_composite || m_composite->GetChildCount() == 0) {
        return;
    }
    // The low byte decides: nonzero hides child 1, zero shows it. A composite with one child gives
    // a null shape here and is left alone.
    if (CPDShape* second = DispatchChildShape(m_composite, 1)) {
        second->SetVisible((data & 0xFF) == 0);
    }
}

// The bytes come in red, green, blue order: 255,0,0 becomes the COLORREF 0x000000FF. With saved
// set, the colour is only stored on the text objects and their current colour is not set here. A
// null rgb changes nothing.
void CPDPageEventDispatcher::SetChildTextColor(int child, const BYTE* rgb, bool saved) {
    CPDTextBody* body = rgb ? DispatchTextOf(DispatchChildShape(m_composite, child)) : nullptr;
    if (!body) {
        return;
    }
    auto apply = [&](CPDTextObject* text) {
        if (!text) {
            return;
        }
        if (saved) {
            text->SetSavedColor(rgb);
        } else {
            text->SetColor(RGB(rgb[0], rgb[1], rgb[2]));
        }
    };
    for (CPDTextFrame* frame : body->GetFrames()) {
        if (!frame) {
            continue;
        }
        // The bullet is held apart from the frame's other text objects and may be null, which
        // apply accepts.
        apply(frame->GetBulletTextObject());
        for (CPDTextObject* text : frame->GetTextObjects()) {
            apply(text);
        }
    }
}

void CPDPageEventDispatcher::BeginRedraw(int event) {
    CPDDocument* document = m_page->GetDocument();
    if (IPDPageEventHost* host = PDGetPageEventHost(); host && document) {
        host->PreparePageRedraw(document, m_page);
    }
    // Read after the host's call, so that a bitmap supplied during PreparePageRedraw is the one
    // used.
    HBITMAP background = m_page->GetBackgroundBitmap();
    if (!m_sequence || !m_composite || !background) {
        return;
    }
    TakeAnimationFrame();
    m_sequence->ReleaseDrawCache();
    m_sequence->PutBackgroundBitmap(background);
    RECT bounds = {};
    m_composite->GetBounds(&bounds, true);
    m_sequence->InvalidateTargetRect(&bounds);
    const bool text = event == kPDPageEventHoverTextColor || event == kPDPageEventTextColor;
    // The target is a member because the sequence is handed its address and EndRedraw removes it
    // by that same address; a local would be gone by then. Colour events target the text, the rest
    // the whole composite.
    m_target = text ? CPDAnimTarget{kPDTargetText, -1, -1, -1, m_composite} : CPDAnimTarget{kPDTargetWhole, 0, 0, 0, m_composite};
    m_sequence->AddRunningTarget(&m_target);
    m_targetAdded = true;
}

void CPDPageEventDispatcher::DrawTarget() {
    IPDAnimPage* host = m_page->GetAnimPage();
    HBITMAP background = m_page->GetBackgroundBitmap();
    // The early exits here may leave the animation's frame still borrowed; EndRedraw, which
    // follows in OnEvent, gives it back.
    if (!m_sequence || !host || !background || m_sequence->GetDirtyRects().empty()) {
        return;
    }
    HDC frame = host->CreatePageDC();
    if (!frame) {
        return;
    }
    // The page's image is brought up to date where the composite lies, then shown. With an
    // animation of its own the page shows its objects where their effects left them; what the
    // animation is drawing now stays out of the image, its frames draw it.
    HGDIOBJ previous = SelectObject(frame, background);
    const bool plain = !m_page->ShowsAnimations();
    CPDAnimSequence* animation = plain ? nullptr : m_page->GetAnimationSequence();
    std::vector<const CPDAnimTarget*> running;
    if (animation) {
        animation->CopyObjectList(&running);
    }
    const auto drawing = [&running](const CPDCompositeObject* c) {
        // Compares by composite, so one running target on any part of it keeps the whole composite
        // out of the page's image.
        return std::any_of(running.begin(), running.end(), [c](const CPDAnimTarget* t) { return t->object == c; });
    };
    std::vector<RECT> device;
    for (RECT r : m_sequence->GetDirtyRects()) {
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        LPtoDP(frame, corners, 2);
        // The mapping may flip an axis, hence min and max. Device corners (40,90) and (80,30)
        // become left 38, top 28, right 82, bottom 92 after widening.
        RECT d{std::min(corners[0].x, corners[1].x) - kDispatchWidenPixels,
               std::min(corners[0].y, corners[1].y) - kDispatchWidenPixels,
               std::max(corners[0].x, corners[1].x) + kDispatchWidenPixels,
               std::max(corners[0].y, corners[1].y) + kDispatchWidenPixels};
        device.push_back(d);
        // Clip regions only shrink when intersected. Without saving and restoring around each
        // rectangle, the second would be clipped to the first as well.
        const int saved = SaveDC(frame);
        dv_view_services::InDeviceUnits(frame, [&] { FillRect(frame, &d, GetSysColorBrush(COLOR_WINDOW)); });
        // The widened rectangle is converted back to logical units because the fill erased its
        // margin too: objects reaching only into the margin must be redrawn.
        POINT logical[2] = {{d.left, d.top}, {d.right, d.bottom}};
        DPtoLP(frame, logical, 2);
        const RECT area{std::min(logical[0].x, logical[1].x), std::min(logical[0].y, logical[1].y),
                        std::max(logical[0].x, logical[1].x), std::max(logical[0].y, logical[1].y)};
        IntersectClipRect(frame, area.left, area.top, area.right, area.bottom);
        IntersectClipRect(frame, 0, 0, m_page->GetWidth(), m_page->GetHeight());
        // Every object meeting the area is redrawn, not just the changed one, since the fill wiped
        // them all. The list is in sort-key order, so later objects land on top.
        for (CPDCompositeObject* c : m_page->GetObjectList()) {
            RECT bounds = {};
            c->GetBounds(&bounds, true);
            const bool meets = bounds.left < area.right && area.left < bounds.right && bounds.top < area.bottom &&
                               area.top < bounds.bottom;
                    if (!meets || !(plain || c->IsBuildVisible())) {
                continue;
            }
            if (!animation) {
                c->DrawWithFlags(&frame, plain, m_page);
            } else if (!drawing(c)) {
                c->DrawAnimated(&frame, false, 0, nullptr, c->GetDocument());
            }
        }
        RestoreDC(frame, saved);
    }
    SelectObject(frame, previous);
    const bool moving = animation && animation->GetRunningTargetCount() > 0 && animation->IsCacheCreated();
    // The animation's frame is the image its ticks put on the window: it takes the new look
    // where the composite lies, and the window is shown from it.
    HDC image = nullptr;
    HGDIOBJ imageBefore = nullptr;
    if (HBITMAP lent = LentFrame()) {
        image = host->CreatePageDC();
        imageBefore = image ? SelectObject(image, lent) : nullptr;
        if (image && !imageBefore) {
            // Still selected where it was: the window is shown from the page's image.
            DeleteDC(image);
            image = nullptr;
        }
        if (image) {
            SelectObject(frame, background);
            DispatchBlitDevice(image, frame, device);
            SelectObject(frame, previous);
        }
    }
    // While the animation moves, the window is left to Redraw below; copying the image now would
    // briefly show the page without its moving objects.
    if (!moving) {
        if (HDC window = host->GetViewDC()) {
            if (image) {
                DispatchBlitDevice(window, image, device);
            } else {
                SelectObject(frame, background);
                DispatchBlitDevice(window, frame, device);
                SelectObject(frame, previous);
            }
            host->ReleaseViewDC(window);
        }
    }
    if (image) {
        SelectObject(image, imageBefore);
        DeleteDC(image);
    }
    // Comes after the image DC has let go of the bitmap, as a bitmap can be selected into one DC
    // at a time, and before Redraw, which needs the frame back.
    GiveBackAnimationFrame();
    // A running animation shows the new image through its own frame, its moving objects drawn
    // over it where they are now.
    if (moving) {
        // The sequence takes logical rectangles, so the device ones are mapped back through the
        // frame DC, which is therefore deleted last.
        for (const RECT& d : device) {
            POINT logical[2] = {{d.left, d.top}, {d.right, d.bottom}};
            DPtoLP(frame, logical, 2);
            const RECT area{std::min(logical[0].x, logical[1].x), std::min(logical[0].y, logical[1].y),
                            std::max(logical[0].x, logical[1].x), std::max(logical[0].y, logical[1].y)};
            animation->InvalidateTargetRect(&area);
        }
        animation->Redraw();
    }
    DeleteDC(frame);
}

// Borrows the animation's frame bitmap by deselecting it from the animation's own DC, so that
// DrawTarget can select it into another. A frame still on loan is returned first, or its lender
// would be forgotten.
void CPDPageEventDispatcher::TakeAnimationFrame() {
    GiveBackAnimationFrame();
    CPDAnimSequence* animation = m_page->ShowsAnimations() ? m_page->GetAnimationSequence() : nullptr;
    if (!animation || !animation->IsCacheCreated() || !animation->GetFrameBitmap()) {
        return;
    }
    animation->DeselectFrameBitmap();
    m_lender = animation;
    m_lentFrame = animation->GetFrameBitmap();
}

HBITMAP CPDPageEventDispatcher::LentFrame() const {
    // A cache released meanwhile took its frame with it.
    if (!m_lender || m_page->GetAnimationSequence() != m_lender || !m_lender->IsCacheCreated() ||
        m_lender->GetFrameBitmap() != m_lentFrame) {
        return nullptr;
    }
    return m_lentFrame;
}

// May be called repeatedly: the lender is cleared even when its frame has gone, so the call from
// EndRedraw after DrawTarget's does nothing.
void CPDPageEventDispatcher::GiveBackAnimationFrame() {
    if (HBITMAP lent = LentFrame()) {
        m_lender->SelectFrameBitmap(lent);
    }
    m_lender = nullptr;
    m_lentFrame = nullptr;
}

void CPDPageEventDispatcher::EndRedraw() {
    GiveBackAnimationFrame();
    if (!m_sequence) {
        return;
    }
    m_sequence->ReleaseDrawCache();
    // Left in place, these rectangles would be repainted again with the next event.
    m_sequence->ClearDirtyRects();
    if (m_targetAdded) {
        m_sequence->RemoveRunningTarget(&m_target);
        m_targetAdded = false;
    }
}
