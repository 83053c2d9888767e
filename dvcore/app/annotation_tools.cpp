// The annotation tools: rubber-band shapes, pen and highlighter strokes, the pointer
// annotation, the moving pointer and the eraser.
#include "annotation_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../document/document.h"
#include "../document/rotation.h"
#include "../model/draw_geometry.h"
#include "../model/resource_module.h"
#include "../objects/annotation_objects.h"
#include "dv_app.h"
#include "page_view.h"
#include "text_tool.h"
#include "views.h"

namespace {

// Turns mouse input in a page view into annotations, zooming, pointer moves or erasing.
// CDvCreateTool makes a tool object from its number; the tool then gets window messages in
// OnToolMessage and hands its result to the site, which takes over finished annotations. The
// rubber-band and stroke tools keep a device context and the mouse capture from button down to
// button up or cancel, and draw in the logical coordinates of the turned page. Points are turned
// back to the stored page only after the last feedback is drawn. The click tools act at once on a
// single message and keep no drag state.
enum : int {
    kToolPointer = 1,
    kToolMovingPointer = 2,
    kToolLine = 4,
    kToolArrow = 5,
    kToolDoubleArrow = 6,
    kToolRect = 7,
    kToolEllipse = 8,
    kToolCheck = 9,
    kToolCross = 10,
    kToolHighlighter = 11,
    kToolPen = 12,
    kToolEraser = 13,
    kToolZoomIn = 14,
    kToolZoomOut = 15,
};

// One millimetre and four millimetres in twips.
constexpr double kToolMillimetre = 56.6929133858;
// A twip is 1/1440 inch, so a millimetre is 1440 / 25.4 = 56.69 twips and the arrow head is four
// times that.
constexpr double kToolArrowLength = 226.7716535432;
// The box of a check or cross mark placed by a click: offsets from the click point.
constexpr int kCheckHalfWidth = 108;
// A check stands on the click point and reaches upwards, 216 wide and 362 high; a cross is centred
// on the point, 144 by 252.
constexpr int kCheckHeight = 362;
constexpr int kCrossHalfWidth = 72;
constexpr int kCrossHalfHeight = 126;
// Moves a count of quarter turns, 0 to 3, into the top two bits of the pointer's style byte: 3
// becomes 192.
constexpr int kPointerOrientationShift = 6;

struct ToolCursor {
    int type;
    UINT cursor;
};
// Looked up by type, so the order is free. A tool missing here gets cursor 0.
constexpr ToolCursor kToolCursors[] = {
    {kToolHighlighter, 11208}, {kToolPen, 11209}, {kToolLine, 11215},      {kToolEllipse, 11211},
    {kToolRect, 11212},        {kDvTextToolType, 11216}, {kToolPointer, 11214}, {kToolZoomIn, 11224},
    {kToolZoomOut, 11225},     {kToolArrow, 11217},  {kToolDoubleArrow, 11218}, {kToolCheck, 11219},
    {kToolCross, 11220},       {kToolEraser, 11247}, {kToolMovingPointer, 11226},
};

// Points to a record on the stack of CDvClickTool::Act and is set only while that method routes
// the erase event.
thread_local const CDvEraseRecord* tRoutedErase = nullptr;
// The parameter of an erase event: a token, since a pointer does not fit an event's int.
constexpr int kEraseToken = 1;

// The high bit of GetKeyState marks a pressed key, which makes the SHORT negative.
bool ToolShiftHeld() { return GetKeyState(VK_SHIFT) < 0; }
bool ToolCtrlHeld() { return GetKeyState(VK_CONTROL) < 0; }

// The cursor's position in the client area of the site's window.
POINT ToolCursorPoint(CDvViewToolSite* site) {
    POINT point = {};
    // This is where the cursor is now, not where it was when the message was posted. Without a
    // window the point stays in screen coordinates.
    GetCursorPos(&point);
    if (HWND window = site->GetWindow()) {
        ScreenToClient(window, &point);
    }
    return point;
}

// A client point in logical units of a device context that has the view's mapping.
POINT ToolToLogical(HDC dc, POINT client) {
    DPtoLP(dc, &client, 1);
    return client;
}

// The same through a device context of the site's window made for the purpose.
POINT ToolToLogical(CDvViewToolSite* site, POINT client) {
    HWND window = site->GetWindow();
    HDC dc = GetDC(window);
    if (!dc) {
        // Without a device context the client point is returned unconverted.
        return client;
    }
    const int saved = SaveDC(dc);
    site->SetDrawMapping(dc);
    POINT logical = ToolToLogical(dc, client);
    // The mapping is undone before the release, because a window with its own device context would
    // otherwise keep it.
    RestoreDC(dc, saved);
    ReleaseDC(window, dc);
    return logical;
}

POINT ToolRotationOrigin() {
    int x = 0;
    int y = 0;
    PDGetRotationOrigin(&x, &y);
    return POINT{x, y};
}

// A logical point of the turned page on the page as stored.
POINT ToolUnrotated(POINT point) {
    // On an unturned page the point is returned as it is; otherwise the inverse of the page's
    // rotation is applied, using both page and view size.
    const int rotation = PDGetDocRotation();
    if (rotation != 0) {
        SIZE page = {};
        SIZE view = {};
        PDGetPageAndViewSize(&page, &view);
        PDRotateViewPoint(page.cx, page.cy, view.cx, view.cy, &point, PDInverseRotation(rotation));
    }
    return point;
}

// Gives null as soon as one link from site to application is missing, so callers have to test the
// result.
CDvApp* ToolApp(CDvViewToolSite* site) {
    CDvWbView* view = site ? site->GetView() : nullptr;
    auto* document = view ? dynamic_cast<CPDDocument*>(view->m_document) : nullptr;
    return document ? DvAppOf(document->GetApp()) : nullptr;
}

HWND ToolActiveViewWindow(CDvApp* app) {
    auto* document = app ? dynamic_cast<CPDDocument*>(app->GetActiveDocument()) : nullptr;
    CDvViewBase* view = document ? document->GetActiveView() : nullptr;
    return view ? view->m_hWnd : nullptr;
}

void ToolInvalidateActiveView(CDvApp* app) {
    if (HWND window = ToolActiveViewWindow(app)) {
        InvalidateRect(window, nullptr, FALSE);
    }
}

void ToolSetColor24(BYTE out[3], COLORREF color) {
    out[0] = GetRValue(color);
    out[1] = GetGValue(color);
    out[2] = GetBValue(color);
}

// Brings one coordinate of the end point into [min, limit] and moves the other along the
// line from the start so that the drag keeps its direction.
void ToolBoundAlongLine(LONG& value, LONG& other, LONG start, LONG otherStart, int offset, int limit) {
    // Example with offset 0 and limit 100: a drag from (0, 0) to (200, 100) has its x cut to 100,
    // t is 0.5, and y follows to 50. If value equals start there is no slope to keep, so only
    // value is changed and a division by zero is avoided.
    LONG bound = value;
    if (value + offset < kDvCoordMin) {
        bound = kDvCoordMin - offset;
    } else if (value + offset >= limit) {
        bound = limit - offset;
    } else {
        return;
    }
    if (value != start) {
        const double t = static_cast<double>(bound - start) / static_cast<double>(value - start);
        other = otherStart + static_cast<LONG>(std::lround(t * (other - otherStart)));
    }
    value = bound;
}

// Shift on the line tools: horizontal, vertical or a 45-degree diagonal, whichever the
// drag is nearest by the whole ratio of its rise to its run.
POINT ToolLineConstraint(POINT from, POINT to) {
    const LONG dx = std::labs(to.x - from.x);
    const LONG dy = std::labs(to.y - from.y);
    // A vertical drag is settled first, since the ratio below would divide by zero.
    if (dx == 0) {
        to.x = from.x;
        return to;
    }
    // Integer division sets the borders: for a run of 100, a rise up to 99 gives 0 (horizontal),
    // 100 to 199 gives 1 (diagonal), and 200 or more is vertical.
    const LONG ratio = dy / dx;
    if (ratio == 0) {
        to.y = from.y;
    } else if (ratio >= 2) {
        to.x = from.x;
    } else {
        // The run is kept and the rise takes its length. For an offset of (10, -15) the product is
        // negative, so the end lies at (10, -10) from the start.
        to.y = (to.x - from.x) * (to.y - from.y) > 0 ? from.y + (to.x - from.x) : from.y - (to.x - from.x);
    }
    return to;
}

void ToolDrawArrowHead(HDC dc, POINT from, POINT to) {
    POINT head[3] = {};
    if (PDComputeArrowHead(from, to, head, kToolArrowLength, kToolMillimetre)) {
        Polyline(dc, head, 3);
    }
}

RECT ToolOrdered(POINT a, POINT b) {
    // Puts the corners in order whichever way the user dragged, so left <= right and top <=
    // bottom.
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Draws once into a memory context with the active view's mapping, as the page would.
void ToolDrawOnce(CDvApp* app, CPDObject* object) {
    auto* document = app ? dynamic_cast<CPDDocument*>(app->GetActiveDocument()) : nullptr;
    CDvViewBase* view = document ? document->GetActiveView() : nullptr;
    // A new memory context has only a one-pixel bitmap, so nothing reaches the screen; the call
    // matters for what Draw does to the object itself.
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        return;
    }
    if (view) {
        view->SetDrawMapping(dc);
    }
    object->Draw(&dc, 0);
    if (view) {
        view->ResetDrawMapping(dc);
    }
    DeleteDC(dc);
}

}  // namespace

// Gives the record only on the routing thread and while the event is being routed. The pointer
// must not be kept, since the record goes away when the eraser's Act returns.
const CDvEraseRecord* CDvGetEraseRecord(int param) { return param == kEraseToken ? tRoutedErase : nullptr; }

// The caller gets a new object to own. A number without a case still yields a plain CDvTool, so
// the result is never null.
CDvTool* CDvCreateTool(int type) {
    UINT cursor = 0;
    for (const ToolCursor& entry : kToolCursors) {
        if (entry.type == type) {
            cursor = entry.cursor;
        }
    }
    switch (type) {
    case kToolHighlighter:
    case kToolPen:
        return new CDvStrokeTool(type, cursor);
    case kToolLine:
    case kToolArrow:
    case kToolDoubleArrow:
    case kToolRect:
    case kToolEllipse:
    case kToolCheck:
    case kToolCross:
    case kToolZoomIn:
    case kToolZoomOut:
        return new CDvTrackTool(type, cursor);
    case kToolPointer:
    case kToolMovingPointer:
    case kToolEraser:
        return new CDvClickTool(type, cursor);
    case kDvTextToolType:
        return new CDvTextTool(type, cursor);
    default:
        return new CDvTool(type, cursor);
    }
}

// Rubber-band tools.

CDvTrackTool::~CDvTrackTool() { Release(); }

// A double arrow has a head at its start as well, so the start obeys the arrow limit; for a single
// arrow only the dragged end does, as DragLimit shows.
int CDvTrackTool::StartLimit() const { return m_toolType == kToolDoubleArrow ? kDvArrowCoordLimit : kDvCoordLimit; }

int CDvTrackTool::DragLimit() const {
    return m_toolType == kToolArrow || m_toolType == kToolDoubleArrow ? kDvArrowCoordLimit : kDvCoordLimit;
}

LRESULT CDvTrackTool::OnToolMessage(CDvViewToolSite* site, UINT message, WPARAM wParam, LPARAM, BOOL* handled) {
    *handled = TRUE;
    switch (message) {
    case WM_CANCELMODE:
        // A cancelled drag erases its rubber band and leaves no annotation.
        Deactivate();
        return 0;
    case WM_SETCURSOR:
        if (HCURSOR cursor = GetCursor()) {
            SetCursor(cursor);
        }
        return 1;
    case WM_MOUSEMOVE: {
        POINT point = ToolCursorPoint(site);
        DragTo(site, point.x, point.y);
        return 0;
    }
    case WM_LBUTTONDOWN: {
        POINT point = ToolCursorPoint(site);
        BeginDrag(site, point.x, point.y);
        return 0;
    }
    case WM_LBUTTONUP:
        EndDrag(site);
        return 0;
    case kDvMessageHookKey:
        // While a drag is under way the Z key is swallowed, whatever modifiers are held; at other
        // times it passes on.
        if (m_tracking && (wParam == 'Z' || wParam == 'z')) {
            return 0;
        }
        break;
    default:
        break;
    }
    *handled = FALSE;
    return 0;
}

// Can be called in any state and more than once, since it checks each resource and then resets it.
// m_start and m_end survive on purpose: EndDrag builds the annotation from them after this call.
void CDvTrackTool::Release() {
    if (m_dc) {
        if (m_savedState != -1) {
            RestoreDC(m_dc, m_savedState);
        }
        ReleaseDC(m_window, m_dc);
    }
    m_dc = nullptr;
    m_savedState = -1;
    if (m_site) {
        m_site->ReleaseCapture();
    }
    m_site = nullptr;
    m_window = nullptr;
    m_tracking = false;
}

void CDvTrackTool::BeginDrag(CDvViewToolSite* site, int x, int y) {
    // A second button press during a drag is ignored; it would overwrite m_dc and lose the first
    // context.
    if (m_tracking || !site) {
        return;
    }
    m_window = site->GetWindow();
    m_dc = GetDC(m_window);
    if (!m_dc) {
        m_window = nullptr;
        return;
    }
    m_site = site;
    m_savedState = SaveDC(m_dc);
    SelectObject(m_dc, GetStockObject(WHITE_PEN));
    SelectObject(m_dc, GetStockObject(NULL_BRUSH));
    // With a white pen in XOR mode, drawing the same shape twice restores the screen. All feedback
    // relies on this, so an erase must use the same end points as the draw before it.
    SetROP2(m_dc, R2_XORPEN);
    site->SetCapture();
    site->SetDrawMapping(m_dc);
    const POINT point = ToolToLogical(m_dc, POINT{x, y});
    const POINT origin = ToolRotationOrigin();
    const int limit = StartLimit();
    // The limits apply to the point with the rotation origin added, while m_start is stored
    // without it. A start outside them gives up the drag.
    const LONG px = point.x + origin.x;
    const LONG py = point.y + origin.y;
    if (px < kDvCoordMin || px >= limit || py < kDvCoordMin || py >= limit) {
        Release();
        return;
    }
    m_start = m_end = point;
    m_tracking = true;
    // This first draw makes the pairs come out even: DragTo and EndDrag both begin by erasing a
    // shape that is already on screen.
    DrawFeedback(m_dc);
}

void CDvTrackTool::DragTo(CDvViewToolSite*, int x, int y) {
    if (!m_tracking) {
        return;
    }
    POINT point = ToolToLogical(m_dc, POINT{x, y});
    const POINT origin = ToolRotationOrigin();
    const int limit = DragLimit();
    // x is bounded first, then y on the line that results, so the second call may move x again.
    ToolBoundAlongLine(point.x, point.y, m_start.x, m_start.y, origin.x, limit);
    ToolBoundAlongLine(point.y, point.x, m_start.y, m_start.x, origin.y, limit);
    if (ToolShiftHeld()) {
        if (m_toolType == kToolRect || m_toolType == kToolEllipse) {
            const LONG dx = point.x - m_start.x;
            // Shift makes a square or circle: the height takes the length of the run and keeps its
            // own direction. A drag of (30, -50) becomes (30, -30).
            point.y = dx * (point.y - m_start.y) > 0 ? m_start.y + dx : m_start.y - dx;
        } else if (m_toolType != kToolZoomIn && m_toolType != kToolZoomOut) {
            point = ToolLineConstraint(m_start, point);
        }
    }
    // The old shape is erased with the old m_end before the new one is drawn. An unchanged end is
    // skipped, which avoids flicker.
    if (point.x != m_end.x || point.y != m_end.y) {
        DrawFeedback(m_dc);
        m_end = point;
        DrawFeedback(m_dc);
    }
}

void CDvTrackTool::EndDrag(CDvViewToolSite* site) {
    if (!m_tracking) {
        return;
    }
    // The order matters: erasing needs m_dc and the points as they were drawn, so it comes before
    // both Release and the turn back to the stored page.
    DrawFeedback(m_dc);
    Release();
    m_start = ToolUnrotated(m_start);
    m_end = ToolUnrotated(m_end);
    CDvApp* app = ToolApp(site);
    if (m_toolType == kToolZoomIn || m_toolType == kToolZoomOut) {
        const RECT box = ToolOrdered(m_start, m_end);
        if (CDvWbView* view = site->GetView()) {
            view->ZoomToRect(box.left, box.top, box.right, box.bottom, m_toolType == kToolZoomIn);
        }
        return;
    }
    std::unique_ptr<CPDObject> object(CreateAnnotation());
    if (auto* check = dynamic_cast<CPDAnnoCheckMark*>(object.get())) {
        const int rotation = PDGetDocRotation();
        if (rotation != 0) {
            PDAnnoShapeRecord record = check->GetRecord();
            // A check mark drawn on a turned page stores its orientation as a number of quarter
            // turns, 90 degrees each.
            record.mode = static_cast<BYTE>(PDInverseRotation(rotation) / 90);
            check->SetRecord(record);
        }
    }
    // The view is repainted even when no annotation was made.
    ToolInvalidateActiveView(app);
    if (object) {
        // The site takes over the object from here.
        site->AddAnnotation(object.release());
    }
}

void CDvTrackTool::Deactivate() {
    if (!m_tracking) {
        return;
    }
    DrawFeedback(m_dc);
    Release();
}

// Expects m_start and m_end already turned back to the stored page. The caller owns the result,
// which is null for a line, rectangle or ellipse that was not moved and for tools without an
// annotation.
CPDObject* CDvTrackTool::CreateAnnotation() {
    const CDvToolSet* set = m_toolSet;
    PDAnnoShapeRecord record;
    record.penWidth = static_cast<SHORT>(set ? set->m_penWidth : kDvDefaultPenWidth);
    ToolSetColor24(record.color, set ? set->m_color : kDvDefaultToolColor);
    record.x1 = static_cast<SHORT>(m_start.x);
    record.y1 = static_cast<SHORT>(m_start.y);
    record.x2 = static_cast<SHORT>(m_end.x);
    record.y2 = static_cast<SHORT>(m_end.y);
    const bool moved = m_start.x != m_end.x || m_start.y != m_end.y;
    CPDAnnoBase* shape = nullptr;
    switch (m_toolType) {
    case kToolLine:
    case kToolArrow:
    case kToolDoubleArrow:
    case kToolRect:
    case kToolEllipse:
        if (!moved) {
            return nullptr;
        }
        if (m_toolType == kToolRect) {
            shape = new CPDAnnoRect();
            record.mode = 1;
        } else if (m_toolType == kToolEllipse) {
            shape = new CPDAnnoEllipse();
            record.mode = 1;
        } else {
            shape = new CPDAnnoArrowLine();
            // Line, arrow and double arrow are numbered 4, 5 and 6, giving modes 0, 1 and 2, so
            // these tool numbers must stay consecutive.
            record.mode = static_cast<BYTE>(m_toolType - kToolLine);
            if (m_toolType != kToolLine) {
                // Both arrows use a fixed pen width; the width chosen in the tool set applies to
                // the plain line.
                record.penWidth = kDvArrowPenWidth;
            }
        }
        break;
    case kToolCheck:
    case kToolCross: {
        const double length = std::hypot(static_cast<double>(m_end.x - m_start.x), static_cast<double>(m_end.y - m_start.y));
        RECT box = ToolOrdered(m_start, m_end);
        // A drag shorter than a millimetre counts as a click and gets the standard box. A check
        // clicked at (1000, 1000) covers 892 to 1108 across and 638 to 1000 down; a cross covers
        // 928 to 1072 and 874 to 1126.
        if (length < kToolMillimetre) {
            const LONG x = m_start.x;
            const LONG y = m_start.y;
            box = m_toolType == kToolCheck
                      ? RECT{x - kCheckHalfWidth, y - kCheckHeight, x + kCheckHalfWidth, y}
                      : RECT{x - kCrossHalfWidth, y - kCrossHalfHeight, x + kCrossHalfWidth, y + kCrossHalfHeight};
        }
        record.x1 = static_cast<SHORT>(box.left);
        record.y1 = static_cast<SHORT>(box.top);
        record.x2 = static_cast<SHORT>(box.right);
        record.y2 = static_cast<SHORT>(box.bottom);
        if (m_toolType == kToolCheck) {
            shape = new CPDAnnoCheckMark();
        } else {
            shape = new CPDAnnoCrossMark();
        }
        break;
    }
    default:
        return nullptr;
    }
    shape->SetRecord(record);
    return shape;
}

// Draws and erases alike, so its output must depend on nothing that can change between the two
// calls of a pair, apart from m_start and m_end.
void CDvTrackTool::DrawFeedback(HDC dc) {
    if (!dc) {
        return;
    }
    const POINT a = m_start;
    const POINT b = m_end;
    switch (m_toolType) {
    case kToolLine:
    case kToolArrow:
    case kToolDoubleArrow:
        MoveToEx(dc, a.x, a.y, nullptr);
        LineTo(dc, b.x, b.y);
        if (m_toolType != kToolLine) {
            ToolDrawArrowHead(dc, a, b);
        }
        if (m_toolType == kToolDoubleArrow) {
            ToolDrawArrowHead(dc, b, a);
        }
        break;
    case kToolRect: {
        const POINT outline[5] = {a, {a.x, b.y}, b, {b.x, a.y}, a};
        Polyline(dc, outline, 5);
        break;
    }
    case kToolEllipse:
        // Only the outline appears, because BeginDrag selected the null brush.
        Ellipse(dc, a.x, a.y, b.x, b.y);
        break;
    case kToolCheck: {
        const RECT box = ToolOrdered(a, b);
        POINT curve[3] = {};
        PDComputeCurvePoints(POINT{box.left, box.top}, POINT{box.right, box.bottom}, curve);
        Polyline(dc, curve, 3);
        break;
    }
    case kToolCross:
        MoveToEx(dc, a.x, a.y, nullptr);
        LineTo(dc, b.x, b.y);
        MoveToEx(dc, a.x, b.y, nullptr);
        LineTo(dc, b.x, a.y);
        break;
    case kToolZoomIn:
    case kToolZoomOut: {
        RECT client = {};
        GetClientRect(m_window, &client);
        const LONG width = b.x - a.x;
        // The box takes the shape of the client area: in a window of 800 by 600, a width of 200
        // gives a height of 150. A drag to the left makes both negative, so the box grows up and
        // left. The product is formed in 64 bits to avoid overflow.
        const LONG height = client.right > 0 ? static_cast<LONG>(static_cast<long long>(width) * client.bottom / client.right) : 0;
        const POINT outline[5] = {a, {a.x + width, a.y}, {a.x + width, a.y + height}, {a.x, a.y + height}, a};
        Polyline(dc, outline, 5);
        break;
    }
    default:
        break;
    }
}

// Pen and highlighter.

CDvStrokeTool::~CDvStrokeTool() {
    // Both handles are set only while a stroke is in progress, since Deactivate clears them.
    if (m_dc) {
        ReleaseDC(m_window, m_dc);
    }
    if (m_pen) {
        DeleteObject(m_pen);
    }
}

LRESULT CDvStrokeTool::OnToolMessage(CDvViewToolSite* site, UINT message, WPARAM wParam, LPARAM, BOOL* handled) {
    *handled = TRUE;
    switch (message) {
    case WM_CANCELMODE:
        Deactivate();
        return 0;
    case WM_SETCURSOR:
        if (HCURSOR cursor = GetCursor()) {
            SetCursor(cursor);
        }
        return 1;
    case WM_MOUSEMOVE:
        // The view still sees the move.
        *handled = FALSE;
        if (m_tracking) {
            Move(ToolCursorPoint(site));
        }
        return 0;
    case WM_LBUTTONDOWN:
        if (!m_tracking) {
            Begin(site, ToolCursorPoint(site));
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_tracking) {
            End();
        }
        return 0;
    case kDvMessageHookKey:
        if (m_tracking && (wParam == 'Z' || wParam == 'z')) {
            return 0;
        }
        break;
    default:
        break;
    }
    *handled = FALSE;
    return 0;
}

// Needs m_dc with the view's mapping. Just the upper side is limited, with the rotation origin
// taken off the limit because the point does not include it.
POINT CDvStrokeTool::Bounded(POINT client) {
    POINT point = ToolToLogical(m_dc, client);
    const POINT origin = ToolRotationOrigin();
    point.x = std::min<LONG>(point.x, kDvCoordLimit - origin.x);
    point.y = std::min<LONG>(point.y, kDvCoordLimit - origin.y);
    return point;
}

void CDvStrokeTool::Begin(CDvViewToolSite* site, POINT client) {
    m_window = site->GetWindow();
    m_dc = GetDC(m_window);
    // m_tracking is still false here, so the moves and the button up that follow are ignored.
    if (!m_dc) {
        m_window = nullptr;
        return;
    }
    m_tracking = true;
    m_site = site;
    site->SetCapture();
    site->SetDrawMapping(m_dc);
    // The pen stays selected for the whole stroke: each move draws only its new segment.
    m_savedDc = SaveDC(m_dc);
    const bool highlighter = m_toolType == kToolHighlighter;
    const COLORREF color = m_toolSet ? m_toolSet->m_color : kDvDefaultToolColor;
    const int width = highlighter ? kDvHighlighterWidth : (m_toolSet ? m_toolSet->m_penWidth : kDvDefaultPenWidth);
    // The stored width is at least 1 because DrawLastSegment measures its margin with it;
    // CreatePen itself takes 0 and makes a pen one pixel wide.
    m_penWidth = std::max(width, 1);
    m_pen = CreatePen(PS_SOLID, width, color);
    if (m_pen) {
        SelectObject(m_dc, m_pen);
    }
    m_last = Bounded(client);
    m_xs.RemoveAll();
    m_ys.RemoveAll();
    // m_xs and m_ys are parallel and must keep the same length. If either cannot grow both are
    // emptied, and the stroke then begins with the next move.
    if (!m_xs.Add(static_cast<DWORD>(m_last.x)) || !m_ys.Add(static_cast<DWORD>(m_last.y))) {
        m_xs.RemoveAll();
        m_ys.RemoveAll();
    }
}

void CDvStrokeTool::Move(POINT client) {
    POINT point = Bounded(client);
    if (ToolShiftHeld()) {
        // Shift works from the previous point, not the start of the stroke, so each new segment is
        // straightened by itself.
        point = ToolLineConstraint(m_last, point);
    }
    m_last = point;
    const int count = m_xs.GetSize();
    // A repeated point adds nothing and is not stored, so a press without movement leaves a single
    // point.
    if (count > 0 && static_cast<LONG>(m_xs[count - 1]) == point.x && static_cast<LONG>(m_ys[count - 1]) == point.y) {
        return;
    }
    if (!m_xs.Add(static_cast<DWORD>(point.x))) {
        return;
    }
    if (!m_ys.Add(static_cast<DWORD>(point.y))) {
        // Takes the x back out so that both arrays stay equally long.
        m_xs.RemoveAt(m_xs.GetSize() - 1);
        return;
    }
    DrawLastSegment();
}

// Redrawing the whole stroke on every move grows with the square of its length. What a
// move adds to the stroke (the new segment, the join at its start, the cap at its end) lies
// within the segment's box widened by the pen; inside that box the tail of the stroke is
// drawn again from a point far enough back that its own start cap falls outside the box.
// The mix modes are idempotent, so the screen ends as if the whole stroke had been redrawn.
void CDvStrokeTool::DrawLastSegment() {
    const int count = m_xs.GetSize();
    if (!m_dc || !m_pen || count < 2) {
        return;
    }
    if (m_toolType == kToolHighlighter) {
        CDvApp* app = ToolApp(m_site);
        // The masking mode combines the pen with what is on screen, so dark content shows through;
        // the copying mode covers it. It is set before the SaveDC below, so it outlasts the
        // RestoreDC and also holds for DrawWholeStroke.
        SetROP2(m_dc, app && app->m_annotateMode ? R2_MASKPEN : R2_COPYPEN);
    }
    auto logical = [this](int i) { return POINT{static_cast<LONG>(m_xs[i]), static_cast<LONG>(m_ys[i])}; };
    // The last two points measure the pen: mapping (0, 0) as well as (width, width) and taking the
    // difference cancels the offset of the origin.
    POINT ends[4] = {logical(count - 2), logical(count - 1), {0, 0}, {m_penWidth, m_penWidth}};
    LPtoDP(m_dc, ends, 4);
    // Half the pen width in pixels plus a margin of 3: a pen 20 pixels wide reaches 13.
    const LONG reach = std::max(std::labs(ends[3].x - ends[2].x), std::labs(ends[3].y - ends[2].y)) / 2 + 3;
    RECT box = {std::min(ends[0].x, ends[1].x) - reach, std::min(ends[0].y, ends[1].y) - reach,
                std::max(ends[0].x, ends[1].x) + reach + 1, std::max(ends[0].y, ends[1].y) + reach + 1};
    int first = count - 2;
    // Walks back until a point lies more than a further reach outside the box, and includes that
    // point. A stroke that stays close by is followed to its first point.
    while (first > 0) {
        POINT device = logical(first);
        LPtoDP(m_dc, &device, 1);
        if (device.x < box.left - reach || device.x >= box.right + reach || device.y < box.top - reach ||
            device.y >= box.bottom + reach) {
            break;
        }
        --first;
    }
    std::vector<POINT> tail;
    tail.reserve(static_cast<size_t>(count - first));
    for (int i = first; i < count; ++i) {
        tail.push_back(logical(i));
    }
    const int saved = SaveDC(m_dc);
    if (HRGN clip = CreateRectRgnIndirect(&box)) {
        // Clip regions are in device units, which is why box was computed in them. The context
        // keeps its own copy, so the region can be deleted at once.
        ExtSelectClipRgn(m_dc, clip, RGN_AND);
        DeleteObject(clip);
    }
    Polyline(m_dc, tail.data(), static_cast<int>(tail.size()));
    // Lifts the clip again; otherwise the next segment would be cut to this box.
    RestoreDC(m_dc, saved);
}

// Once at the end: where the pen's outline depends on the stroke as a whole (a wide pen
// folding over at tight turns), the screen ends as the whole stroke draws it.
void CDvStrokeTool::DrawWholeStroke() {
    const int count = m_xs.GetSize();
    // Needs the context and the pen, so End has to call this before Deactivate.
    if (!m_dc || !m_pen || count < 2) {
        return;
    }
    std::vector<POINT> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        points[static_cast<size_t>(i)] = POINT{static_cast<LONG>(m_xs[i]), static_cast<LONG>(m_ys[i])};
    }
    Polyline(m_dc, points.data(), count);
}

void CDvStrokeTool::Deactivate() {
    if (m_dc) {
        if (m_savedDc > 0) {
            // Restoring also deselects the pen, which must happen before DeleteObject, as a
            // selected pen cannot be deleted properly. The collected points are left alone because
            // End still reads them.
            RestoreDC(m_dc, m_savedDc);
        }
        ReleaseDC(m_window, m_dc);
    }
    m_savedDc = 0;
    if (m_pen) {
        DeleteObject(m_pen);
    }
    m_pen = nullptr;
    m_dc = nullptr;
    m_window = nullptr;
    if (m_tracking && m_site) {
        m_site->ReleaseCapture();
    }
    m_tracking = false;
}

void CDvStrokeTool::End() {
    CDvViewToolSite* site = m_site;
    DrawWholeStroke();
    Deactivate();
    m_site = nullptr;
    const int count = m_xs.GetSize();
    // A click without movement has one point and makes no annotation.
    if (count < 2 || !site) {
        return;
    }
    std::vector<POINT> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The points are turned back only here, after the screen was drawn with them as they were.
        points[static_cast<size_t>(i)] = ToolUnrotated(POINT{static_cast<LONG>(m_xs[i]), static_cast<LONG>(m_ys[i])});
    }
    const bool highlighter = m_toolType == kToolHighlighter;
    CDvApp* app = ToolApp(site);
    PDStrokeRecord record;
    // Mode 1 marks a highlighter used outside annotate mode, the same case in which
    // DrawLastSegment draws with the copying mode.
    record.mode = highlighter && !(app && app->m_annotateMode) ? 1 : 0;
    record.penWidth = static_cast<SHORT>(highlighter ? kDvHighlighterWidth
                                                     : (m_toolSet ? m_toolSet->m_penWidth : kDvDefaultPenWidth));
    ToolSetColor24(record.color, m_toolSet ? m_toolSet->m_color : kDvDefaultToolColor);
    record.count = static_cast<DWORD>(count);
    CPDAnnoPolyline* stroke = nullptr;
    if (highlighter) {
        stroke = new CPDAnnoHighlighter();
    } else {
        stroke = new CPDAnnoFreehand();
    }
    stroke->SetRecord(record);
    // The record's count and the list of points have to agree; both come from count.
    stroke->SetPoints(points);
    site->AddAnnotation(stroke);
}

// Pointer annotation, moving pointer, eraser.

LRESULT CDvClickTool::OnToolMessage(CDvViewToolSite* site, UINT message, WPARAM, LPARAM, BOOL* handled) {
    *handled = TRUE;
    if (message == WM_SETCURSOR) {
        if (HCURSOR cursor = GetCursor()) {
            SetCursor(cursor);
        }
        return 1;
    }
    // The moving pointer follows each mouse move, while the pointer annotation and the eraser act
    // on the button press.
    const UINT acting = m_toolType == kToolMovingPointer ? WM_MOUSEMOVE : WM_LBUTTONDOWN;
    if (message == acting) {
        const POINT point = ToolCursorPoint(site);
        Act(site, point.x, point.y);
        return 0;
    }
    if (message == WM_LBUTTONUP && m_toolType == kToolEraser) {
        return 0;
    }
    *handled = FALSE;
    return 0;
}

void CDvClickTool::Act(CDvViewToolSite* site, int x, int y) {
    if (!site) {
        return;
    }
    // Two forms of the point are kept: logical, on the page as shown, for the limit test, and
    // point, on the page as stored, for what is recorded.
    const POINT logical = ToolToLogical(site, POINT{x, y});
    const POINT point = ToolUnrotated(logical);
    CDvApp* app = ToolApp(site);
    switch (m_toolType) {
    case kToolPointer: {
        const POINT origin = ToolRotationOrigin();
        const LONG px = logical.x + origin.x;
        const LONG py = logical.y + origin.y;
        // Outside these limits the click does nothing. Unlike the other upper limit, the lowest y
        // allowed is itself included.
        if (px < kDvCoordMin || px >= kDvCoordLimit || py < kDvCoordMin || py > kDvPointerMaxY) {
            return;
        }
        auto pointer = std::make_unique<CPDAnnoPointer>();
        PDPointerRecord record = pointer->GetRecord();
        record.x = static_cast<SHORT>(point.x);
        record.y = static_cast<SHORT>(point.y);
        pointer->SetRecord(record);
        // Stores the inverse of the page's rotation as quarter turns in the style's top bits.
        pointer->SetStyle(static_cast<BYTE>((PDInverseRotation(PDGetDocRotation()) / 90) << kPointerOrientationShift));
        // Drawn once before it is handed over: the site may delete what it cannot add.
        ToolDrawOnce(app, pointer.get());
        site->AddAnnotation(pointer.release());
        ToolInvalidateActiveView(app);
        break;
    }
    case kToolMovingPointer: {
        CDvWbView* target = site->GetView();
        if (app) {
            for (CDvViewBase* view : app->GetViewList()) {
                // A visible full-screen view takes the place of the tool's own view. If several
                // match, the last one counts, and one that is not a CDvWbView leaves no target at
                // all.
                if (view->m_viewKind == kDvFullScreenViewKind && view->m_hWnd && IsWindowVisible(view->m_hWnd)) {
                    target = dynamic_cast<CDvWbView*>(view);
                }
            }
        }
        if (target) {
            target->SetLocalPointerPosition(point.x, point.y);
        }
        break;
    }
    case kToolEraser: {
        const CDvEraseRecord record{point.x, point.y, ToolCtrlHeld() ? 1 : 0};
        // The previous pointer is put back afterwards, so an erase routed from within another
        // leaves the outer one its record. The reset also has to come before record goes out of
        // scope.
        const CDvEraseRecord* outer = tRoutedErase;
        tRoutedErase = &record;
        site->RouteEvent(kDvEventEraseAt, kEraseToken);
        tRoutedErase = outer;
        break;
    }
    default:
        break;
    }
}
