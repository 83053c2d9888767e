// The page sequence's drawing cache: the targets being drawn, the dirty rectangles, the
// off-screen frame and background, and the redraw of a tick.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../objects/anim_geometry.h"
#include "../objects/composite_object.h"
#include "anim_page.h"
#include "anim_sequence.h"

namespace {

// Device units by which a restored or copied rectangle is widened, so that antialiased and
// rounded edges are covered.
constexpr int kCacheWidenDevice = 4;

// Two targets are the same when they name the same object pointer and the same part of it. A
// paragraph and the whole object are therefore separate entries in m_running, even though they
// belong to one object.
bool CacheSameTarget(const CPDAnimTarget& a, const CPDAnimTarget& b) {
    return a.object == b.object && a.index == b.index && a.itemIndex == b.itemIndex && a.firstLetter == b.firstLetter &&
           a.lastLetter == b.lastLetter;
}

// Only the low 16 bits order the running targets, so a sort key of 0x10002 ranks as 2.
DWORD CacheSortKey(const CPDAnimTarget& t) {
    return t.object->GetSortKey() & 0xFFFF;
}

// A pixel copy of a bitmap in its own depth; null when it cannot be made.
HBITMAP CacheCopyBitmap(HBITMAP source) {
    // A null source, a handle that is no bitmap and an empty bitmap all end here, which is how
    // CreateDrawCache comes to fail while there is no background bitmap. The caller owns the copy.
    // The source must not be selected into another DC during the call, as GDI selects a bitmap
    // into one DC at a time.
    BITMAP bm = {};
    if (!source || GetObjectA(source, sizeof(bm), &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0) {
        return nullptr;
    }
    const SIZE size{bm.bmWidth, bm.bmHeight};
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFrom = from ? SelectObject(from, source) : nullptr;
    HBITMAP copy = from && to ? CreateBitmap(size.cx, size.cy, 1, bm.bmBitsPixel ? bm.bmBitsPixel : 32, nullptr) : nullptr;
    if (copy) {
        HGDIOBJ oldTo = SelectObject(to, copy);
        BitBlt(to, 0, 0, size.cx, size.cy, from, 0, 0, SRCCOPY);
        // The copy has to leave its DC before it is returned, or the caller could not select it
        // into a DC of its own.
        SelectObject(to, oldTo);
    }
    if (from) {
        SelectObject(from, oldFrom);
    }
    if (from) {
        DeleteDC(from);
    }
    if (to) {
        DeleteDC(to);
    }
    return copy;
}

// An object as the page shows it now: where its finished effects left it, not where it is
// stored, or a repaint from the background would take played effects back.
void DrawAsShown(CPDCompositeObject* object, HDC* dc) {
    object->DrawAnimated(dc, false, 0, nullptr, object->GetDocument());
}

// The rectangle is in logical units and serves both DCs, so they must share one mapping for the
// pixels to land where they came from.
void CacheBlit(HDC to, HDC from, const RECT& r) {
    BitBlt(to, r.left, r.top, r.right - r.left, r.bottom - r.top, from, r.left, r.top, SRCCOPY);
}

// All of a bitmap's pixels, one for one, whatever the two DCs' page mapping.
void CacheBlitWhole(HDC to, HDC from, HBITMAP bitmap) {
    BITMAP info = {};
    if (!GetObjectA(bitmap, sizeof info, &info)) {
        return;
    }
    const int savedTo = SaveDC(to);
    const int savedFrom = SaveDC(from);
    // With MM_TEXT and zero origins one logical unit is one pixel, so the bitmap's pixel size can
    // be used directly. RestoreDC then brings the page mapping back for the drawing that follows.
    for (HDC dc : {to, from}) {
        SetMapMode(dc, MM_TEXT);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
    }
    BitBlt(to, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, SRCCOPY);
    RestoreDC(from, savedFrom);
    RestoreDC(to, savedTo);
}

}  // namespace

// The list copies pointers only and does not own the objects. Its order is the drawing order, and
// DrawFrame walks it in step with m_running.
void CPDAnimSequence::SetObjectList(const std::vector<CPDObject*>& list) {
    m_objects = list;
}

void CPDAnimSequence::SetBackgroundBitmap(HBITMAP bitmap, bool rebuild) {
    const bool hadOne = m_backgroundBitmap != nullptr;
    m_backgroundBitmap = bitmap;
    if (rebuild) {
        if (bitmap) {
            // The frame and spare bitmaps are copies of the background bitmap and take its size
            // and depth, so a new background makes them stale. RebuildBackground then creates the
            // cache again through CreateDrawCache.
            ReleaseDrawCache();
            RebuildBackground();
        }
    } else if (!hadOne) {
        // This is the first background: an earlier attempt may have left DCs without bitmaps, so
        // the cache starts over. When one background merely follows another without a rebuild,
        // only the handle changes.
        ReleaseDrawCache();
        CreateDrawCache();
    }
}

// Can be called again at any time. Each piece is made only if it is absent, so a call after a
// partial failure resumes with what was lacking, and a finished cache returns at once. It counts
// as created only when all six pieces exist.
bool CPDAnimSequence::CreateDrawCache() {
    if (m_cacheCreated || !m_page) {
        return m_cacheCreated;
    }
    if (!m_baseDC) {
        m_baseDC = m_page->CreatePageDC();
    }
    if (!m_frameDC) {
        m_frameDC = m_page->CreatePageDC();
    }
    if (!m_frameBitmap && m_frameDC) {
        m_frameBitmap = CacheCopyBitmap(m_backgroundBitmap);
        if (m_frameBitmap) {
            m_frameFirstBitmap = SelectObject(m_frameDC, m_frameBitmap);
        }
    }
    if (!m_windowDC) {
        m_windowDC = m_page->GetViewDC();
    }
    if (!m_spareDC) {
        m_spareDC = m_page->CreatePageDC();
    }
    if (!m_spareBitmap && m_spareDC) {
        m_spareBitmap = CacheCopyBitmap(m_backgroundBitmap);
        if (m_spareBitmap) {
            m_spareFirstBitmap = SelectObject(m_spareDC, m_spareBitmap);
        }
    }
    m_cacheCreated = m_baseDC && m_frameDC && m_frameBitmap && m_windowDC && m_spareDC && m_spareBitmap;
    return m_cacheCreated;
}

void CPDAnimSequence::ReleaseDrawCache() {
    if (m_baseDC) {
        DeleteDC(m_baseDC);
        m_baseDC = nullptr;
    }
    if (m_frameDC) {
        // A bitmap that is still selected into a DC cannot be deleted, so the DC gets its first
        // bitmap back before the frame bitmap is destroyed. The spare DC below follows the same
        // order.
        if (m_frameReplaced) {
            SelectObject(m_frameDC, m_frameReplaced);
            m_frameReplaced = nullptr;
        }
        if (m_frameFirstBitmap) {
            SelectObject(m_frameDC, m_frameFirstBitmap);
        }
        DeleteDC(m_frameDC);
        m_frameDC = nullptr;
    }
    m_frameFirstBitmap = nullptr;
    if (m_frameBitmap) {
        DeleteObject(m_frameBitmap);
        m_frameBitmap = nullptr;
    }
    if (m_windowDC) {
        if (m_page) {
            // This DC came from the page's view, so it goes back to the page instead of being
            // deleted like the others.
            m_page->ReleaseViewDC(m_windowDC);
        }
        m_windowDC = nullptr;
    }
    if (m_spareDC) {
        if (m_spareFirstBitmap) {
            SelectObject(m_spareDC, m_spareFirstBitmap);
        }
        DeleteDC(m_spareDC);
        m_spareDC = nullptr;
    }
    m_spareFirstBitmap = nullptr;
    if (m_spareBitmap) {
        DeleteObject(m_spareBitmap);
        m_spareBitmap = nullptr;
    }
    m_cacheCreated = false;
}

void CPDAnimSequence::SelectFrameBitmap(HBITMAP bitmap) {
    if (m_frameDC && bitmap) {
        HGDIOBJ replaced = SelectObject(m_frameDC, bitmap);
        // Only the first replaced bitmap is remembered. If A and then B are selected, the second
        // call would report A, but DeselectFrameBitmap must return to the frame bitmap that was
        // there before A.
        if (!m_frameReplaced) {
            m_frameReplaced = replaced;
        }
    }
}

void CPDAnimSequence::DeselectFrameBitmap() {
    // Without a bitmap selected in its place, the DC gets back the one it was made with.
    HGDIOBJ back = m_frameReplaced ? m_frameReplaced : m_frameFirstBitmap;
    if (m_frameDC && back) {
        SelectObject(m_frameDC, back);
    }
    // Forgotten so that the next SelectFrameBitmap records afresh what it replaces.
    m_frameReplaced = nullptr;
}

// Keeps m_running in ascending sort key order and counts repeated targets instead of storing them
// twice, since several nodes may animate one target. The entry is a copy of the record, so
// RemoveRunningTarget finds it by its values and not by its address.
void CPDAnimSequence::AddRunningTarget(CPDAnimTarget* target) {
    if (!target || !target->object) {
        return;
    }
    for (RunningTarget& entry : m_running) {
        if (CacheSameTarget(entry.target, *target)) {
            ++entry.uses;
            return;
        }
    }
    RunningTarget added{*target, 1};
    const DWORD key = CacheSortKey(*target);
    // The test is strict: an equal key must go through the search below, where the order among the
    // parts of one object is settled.
    if (m_running.empty() || key > CacheSortKey(m_running.back().target)) {
        m_running.push_back(added);
        return;
    }
    // Searches from the back for the last entry whose key is not greater. With keys 3, 5, 9 and a
    // new 5 of another object, it stops at the stored 5 and inserts after it, giving 3, 5, 5, 9.
    for (size_t i = m_running.size(); i-- > 0;) {
        const CPDAnimTarget& at = m_running[i].target;
        if (CacheSortKey(at) <= key) {
            // The whole object or its shapes go before its text items.
            const bool before = at.object == target->object && target->index < 0;
            m_running.insert(m_running.begin() + static_cast<long>(before ? i : i + 1), added);
            return;
        }
    }
    // Every stored key is greater, so the new target is drawn first.
    m_running.insert(m_running.begin(), added);
}

void CPDAnimSequence::RemoveRunningTarget(CPDAnimTarget* target) {
    if (!target) {
        return;
    }
    for (size_t i = 0; i < m_running.size(); ++i) {
        if (CacheSameTarget(m_running[i].target, *target)) {
            // The entry stays until as many removals as additions have come in, so one node ending
            // does not stop the drawing of a target another node still moves.
            if (--m_running[i].uses == 0) {
                m_running.erase(m_running.begin() + static_cast<long>(i));
            }
            return;
        }
    }
}

void CPDAnimSequence::InvalidateTargetRect(const RECT* rect) {
    if (!rect || rect->right == rect->left || rect->bottom == rect->top) {
        return;
    }
    // The quick-start document draws past its page.
    if (QuickStartShown()) {
        m_dirty.push_back(*rect);
        return;
    }
    LONG width = 0;
    LONG height = 0;
    if (m_page) {
        m_page->GetPageSize(&width, &height);
    }
    // Without a page the size stays 0 by 0, so every rectangle is clipped away. On a page 7200
    // wide, a rectangle from 7000 to 7500 is kept as 7000 to 7200.
    const RECT page{0, 0, width, height};
    RECT clipped;
    RectIntersect(&clipped, rect, &page);
    if (clipped.right <= clipped.left || clipped.bottom <= clipped.top) {
        return;
    }
    m_dirty.push_back(clipped);
}

// Turns many overlapping rectangles into a set without overlaps, so that no area is restored and
// copied twice. Two rectangles of equal height at 0 to 10 and 5 to 15 become one from 0 to 15.
// Below the threshold the region work is skipped.
void CPDAnimSequence::MergeDirtyRects() {
    if (m_dirty.size() < kAnimDirtyMergeCount) {
        return;
    }
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (!region) {
        return;
    }
    for (const RECT& r : m_dirty) {
        HRGN part = CreateRectRgnIndirect(&r);
        if (part) {
            CombineRgn(region, region, part, RGN_OR);
            DeleteObject(part);
        }
    }
    // The first call asks for the size, the second fills the buffer, which holds a header followed
    // by the rectangles. If either fails, m_dirty stays as it was, which costs repeated drawing
    // but loses no area.
    DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<BYTE> data(size);
    if (size >= sizeof(RGNDATAHEADER) && GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data())) != 0) {
        const auto* header = reinterpret_cast<const RGNDATAHEADER*>(data.data());
        // The count in the header is held to what the buffer has room for.
        const size_t room = (size - sizeof(RGNDATAHEADER)) / sizeof(RECT);
        const size_t count = std::min<size_t>(header->nCount, room);
        m_dirty.resize(count);
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(&m_dirty[i], data.data() + sizeof(RGNDATAHEADER) + i * sizeof(RECT), sizeof(RECT));
        }
    }
    DeleteObject(region);
}

bool CPDAnimSequence::QuickStartShown() const {
    return m_page && m_page->IsQuickStartDocument() && m_page->HasActiveView();
}

size_t CPDAnimSequence::FirstDrawnIndex() const {
    // The page base bitmap holds the objects before this one.
    const int first = m_page ? m_page->GetFirstAnimatableIndex() : 1;
    // A negative index from the page becomes 0, as the cast would otherwise turn it into a huge
    // one and no object would be drawn.
    return static_cast<size_t>(std::max(first, 0));
}

void CPDAnimSequence::DrawFrame() {
    if (!CreateDrawCache()) {
        return;
    }
    HDC* dc = &m_frameDC;
    // These point into m_running, so that list must not change while the frame is being drawn.
    std::vector<const CPDAnimTarget*> targets;
    targets.reserve(m_running.size());
    for (const RunningTarget& entry : m_running) {
        targets.push_back(&entry.target);
    }
    size_t r = 0;
    bool drawnAny = false;
    for (size_t i = FirstDrawnIndex(); i < m_objects.size(); ++i) {
        auto* object = dynamic_cast<CPDCompositeObject*>(m_objects[i]);
        if (!object) {
            continue;
        }
        // Both lists are walked once, which works only because m_running follows the object order.
        // A running target whose object is not met in the walk would hold r back, and the targets
        // after it would not be drawn as animated.
        if (r < m_running.size() && m_running[r].target.object == object) {
            const CPDAnimTarget& first = m_running[r].target;
            // The first target decides whether the object's children go under or over its animated
            // parts: under when it is an indexed item, over when it has a negative index other
            // than kPDTargetText.
            if (first.index >= 0) {
                object->DrawChildrenAnimated(dc, 0, &first, targets, object->GetDocument());
            }
            while (r < m_running.size() && m_running[r].target.object == object) {
                object->DrawAnimated(dc, false, 0, &m_running[r].target, object->GetDocument());
                ++r;
            }
            if (first.index < 0 && first.index != kPDTargetText) {
                object->DrawChildrenAnimated(dc, 0, &first, targets, object->GetDocument());
            }
            drawnAny = true;
            continue;
        }
        // Objects below the first animated one already stand in the background, and nothing drawn
        // in this frame has covered them.
        if (!drawnAny) {
            continue;
        }
        // RebuildBackground leaves such objects out once it is past the first running one, so each
        // frame has to draw them whether or not they touch a dirty rectangle.
        if (object->NeedsFullRedraw()) {
            DrawAsShown(object, dc);
            continue;
        }
        RECT bounds;
        object->GetBounds(&bounds, true);
        for (const RECT& dirty : m_dirty) {
            if (RectsIntersect(&bounds, &dirty)) {
                DrawAsShown(object, dc);
                // One hit is enough, since the whole object is drawn; a second drawing would
                // darken translucent parts.
                break;
            }
        }
    }
}

// Starts from the base bitmap, adds the objects above it in the spare bitmap, and copies the
// result to the background. Working in the spare leaves the base bitmap untouched for the next
// rebuild.
void CPDAnimSequence::RebuildBackground() {
    if (!m_baseBitmap || !m_backgroundBitmap || !CreateDrawCache()) {
        return;
    }
    LONG width = 0;
    LONG height = 0;
    m_page->GetPageSize(&width, &height);
    const RECT page{0, 0, width, height};
    HGDIOBJ old = SelectObject(m_baseDC, m_baseBitmap);
    // The quick-start document's drawing reaches past the page: its bitmaps go whole.
    const bool whole = QuickStartShown();
    if (whole) {
        CacheBlitWhole(m_spareDC, m_baseDC, m_baseBitmap);
    } else {
        CacheBlit(m_spareDC, m_baseDC, page);
    }
    const CPDCompositeObject* firstRunning = m_running.empty() ? nullptr : m_running.front().target.object;
    std::vector<const CPDAnimTarget*> targets;
    CopyObjectList(&targets);
    bool pastFirst = false;
    for (size_t i = FirstDrawnIndex(); i < m_objects.size(); ++i) {
        auto* object = dynamic_cast<CPDCompositeObject*>(m_objects[i]);
        if (!object) {
            continue;
        }
        if (!firstRunning || !pastFirst || !object->NeedsFullRedraw()) {
            // What the frames animate stays out of the background, or a moving target
            // would leave its first place behind on every restored rectangle.
            const bool animated = std::any_of(targets.begin(), targets.end(),
                                              [object](const CPDAnimTarget* t) { return t->object == object; });
            if (animated) {
                object->DrawChildrenAnimated(&m_spareDC, 0, nullptr, targets, object->GetDocument());
            } else {
                DrawAsShown(object, &m_spareDC);
            }
        }
        // Set after the object has been handled, so the first running object does not count as
        // lying past itself.
        if (object == firstRunning) {
            pastFirst = true;
        }
    }
    SelectObject(m_baseDC, m_backgroundBitmap);
    if (whole) {
        CacheBlitWhole(m_baseDC, m_spareDC, m_backgroundBitmap);
    } else {
        CacheBlit(m_baseDC, m_spareDC, page);
    }
    // The base DC lends itself to two bitmaps in turn. Leaving one selected would keep it from
    // being selected anywhere else.
    SelectObject(m_baseDC, old);
}

void CPDAnimSequence::RestoreDirty() {
    POINT widen[2] = {{0, 0}, {kCacheWidenDevice, kCacheWidenDevice}};
    DPtoLP(m_frameDC, widen, 2);
    // The difference of two converted points cancels the DC's origin, and the absolute value
    // allows for an axis that runs upward. At 15 logical units per device unit, 4 becomes 60.
    const LONG dx = std::abs(widen[1].x - widen[0].x);
    const LONG dy = std::abs(widen[1].y - widen[0].y);
    HGDIOBJ old = SelectObject(m_baseDC, m_backgroundBitmap);
    for (const RECT& r : m_dirty) {
        CacheBlit(m_frameDC, m_baseDC, RECT{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy});
    }
    SelectObject(m_baseDC, old);
}

void CPDAnimSequence::CopyDirtyToWindow() {
    POINT widen[2] = {{0, 0}, {kCacheWidenDevice, kCacheWidenDevice}};
    DPtoLP(m_frameDC, widen, 2);
    const LONG dx = std::abs(widen[1].x - widen[0].x);
    const LONG dy = std::abs(widen[1].y - widen[0].y);
    std::vector<RECT> wide;
    wide.reserve(m_dirty.size());
    for (const RECT& r : m_dirty) {
        // Widened by the same amount as in RestoreDirty, so that every edge restored in the frame
        // also reaches the window.
        wide.push_back(RECT{r.left - dx, r.top - dy, r.right + dx, r.bottom + dy});
    }
    m_page->CopyFrameToWindow(m_frameDC, m_windowDC, wide);
    // The snapshot is a picture of the window, so it takes the same pieces the window does.
    if (m_snapshotDC) {
        m_page->CopyFrameToWindow(m_frameDC, m_snapshotDC, wide);
    }
}

void CPDAnimSequence::PrepareSnapshot(HBITMAP bitmap) {
    if (!m_page || !m_page->WantsSnapshots()) {
        return;
    }
    // Comes after the check, so a page that wants no snapshots leaves an existing one alone.
    ReleaseSnapshot();
    m_snapshotBitmap = CacheCopyBitmap(bitmap);
    m_snapshotDC = m_snapshotBitmap ? m_page->CreatePageDC() : nullptr;
    if (!m_snapshotDC) {
        // The bitmap may exist without its DC; this frees it and leaves all three members null.
        ReleaseSnapshot();
        return;
    }
    m_snapshotFirst = SelectObject(m_snapshotDC, m_snapshotBitmap);
}

void CPDAnimSequence::ReleaseSnapshot() {
    if (m_snapshotDC) {
        if (m_snapshotFirst) {
            SelectObject(m_snapshotDC, m_snapshotFirst);
        }
        DeleteDC(m_snapshotDC);
    }
    if (m_snapshotBitmap) {
        DeleteObject(m_snapshotBitmap);
    }
    m_snapshotDC = nullptr;
    m_snapshotBitmap = nullptr;
    m_snapshotFirst = nullptr;
}

void CPDAnimSequence::SendSnapshot() {
    if (!m_snapshotDC || !m_page) {
        return;
    }
    // A bitmap cannot be read while it is selected into a DC.
    SelectObject(m_snapshotDC, m_snapshotFirst);
    m_page->SendSnapshot(m_snapshotBitmap);
    // Selected again so that the next CopyDirtyToWindow goes on drawing into the same picture.
    SelectObject(m_snapshotDC, m_snapshotBitmap);
}

// One tick's redraw. The order matters: the old places are wiped from the background, the targets
// are drawn over them, then the overlay, and only then does the window see the result. When a
// bitmap or the cache is lacking, m_dirty is kept for a later call.
void CPDAnimSequence::Redraw() {
    if (m_dirty.empty() || !m_baseBitmap || !m_backgroundBitmap || !CreateDrawCache()) {
        return;
    }
    MergeDirtyRects();
    RestoreDirty();
    DrawFrame();
    m_page->DrawOverlay(&m_frameDC);
    CopyDirtyToWindow();
    // DrawFrame and CopyDirtyToWindow both read the list, so it is emptied only after them.
    m_dirty.clear();
    SendSnapshot();
}

void CPDAnimSequence::RedrawAll() {
    if (m_dirty.empty() || !m_baseBitmap || !m_backgroundBitmap || !CreateDrawCache()) {
        return;
    }
    // While targets run, only the background is renewed. The dirty rectangles stay in the list,
    // and the next Redraw uses them to put the targets back over it.
    if (!m_running.empty()) {
        RebuildBackground();
        return;
    }
    MergeDirtyRects();
    RebuildBackground();
    RestoreDirty();
    m_page->DrawOverlay(&m_frameDC);
    CopyDirtyToWindow();
    m_dirty.clear();
    SendSnapshot();
}

void CPDAnimSequence::RedrawOverPaint() {
    if (m_running.empty() || !m_page) {
        return;
    }
    // Only where the targets stand, as a tick redraws them: the paint has drawn the rest, with
    // the remote pointer and the text being typed over it, and turned if the page is.
    for (RunningTarget& entry : m_running) {
        RECT bounds = {};
        entry.target.object->GetTargetBounds(&bounds, &entry.target, true);
        InvalidateTargetRect(&bounds);
    }
    Redraw();
}

// Shows the rebuilt background without drawing running targets and without sending a snapshot.
void CPDAnimSequence::RedrawDirty() {
    if (m_dirty.empty() || !m_baseBitmap || !m_backgroundBitmap || !CreateDrawCache()) {
        return;
    }
    MergeDirtyRects();
    // The quick-start document repaints itself after a revert.
    if (!m_page->IsQuickStartDocument()) {
        RebuildBackground();
        RestoreDirty();
        m_page->DrawOverlay(&m_frameDC);
        CopyDirtyToWindow();
    }
    m_dirty.clear();
}
