// The page view's zoom commands and history, fitting, scroll bars, scroll messages and
// wheel, and keeping a pointer in sight.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/page_header.h"
#include "../share/document_nodes.h"
#include "dv_app.h"
#include "frame_base.h"
#include "page_view.h"

namespace {
constexpr int kZoomDefaultWidth = 12240;
constexpr int kZoomDefaultHeight = 15840;
constexpr int kZoomNoPageSize = 100;
constexpr double kZoomTwipsPerInch = 1440.0;
constexpr double kZoomLimit = 4.0;
constexpr int kZoomPlainRectPixels = 9;
constexpr int kZoomLinePixels = 10;
constexpr int kZoomWheelNotch = 120;
constexpr int kZoomSnapshotScroll = 6;
constexpr int kZoomAnnounce = 10145;
// The quick-start page's size without a page of its own.
constexpr int kZoomQuickStartWidth = 14400;
constexpr int kZoomQuickStartHeight = 10800;

struct ZoomScreenDpi {
    int x = 96;
    int y = 96;
    ZoomScreenDpi() {
        if (HDC screen = GetDC(nullptr)) {
            x = GetDeviceCaps(screen, LOGPIXELSX);
            y = GetDeviceCaps(screen, LOGPIXELSY);
            ReleaseDC(nullptr, screen);
        }
        x = x > 0 ? x : 96;
        y = y > 0 ? y : 96;
    }
};

WPARAM PageViewScrollParam(int code, WORD position) {
    return static_cast<WPARAM>(static_cast<DWORD>(position) << 16 | static_cast<DWORD>(code));
}

bool ZoomTurned(int degrees) { return degrees == 90 || degrees == 270; }
}  // namespace

int CDvWbView::Rotation() const {
    CPDDocument* document = Document();
    CPDPage* page = document ? document->GetCurrentPage() : nullptr;
    const CPDPageHeader* header = page ? page->GetHeader() : nullptr;
    return header ? header->GetRotation() : 0;
}

void CDvWbView::GetPageSize(int* width, int* height) const {
    CPDDocument* document = Document();
    CPDPage* page = GetDisplayPage();
    if (document && document->GetDisplayPageNumber() == -1) {
        *width = *height = kZoomNoPageSize;
    } else if (page && page->GetWidth() > 0 && page->GetHeight() > 0) {
        *width = page->GetWidth();
        *height = page->GetHeight();
    } else {
        *width = kZoomDefaultWidth;
        *height = kZoomDefaultHeight;
    }
}

void CDvWbView::SetDocOffsetX(int x) {
    if (x == m_docOffsetX) {
        return;
    }
    m_docOffsetX = x;
    Invalidate();
    if (CPDPage* page = GetDisplayPage()) {
        page->ReleaseBackgroundBitmap(false);
    }
}

void CDvWbView::SetDocOffsetY(int y) {
    if (y == m_docOffsetY) {
        return;
    }
    m_docOffsetY = y;
    Invalidate();
    if (CPDPage* page = GetDisplayPage()) {
        page->ReleaseBackgroundBitmap(false);
    }
}

bool CDvWbView::PopZoomState(CDvZoomState* state) {
    if (m_zoomHistory.empty()) {
        return false;
    }
    *state = m_zoomHistory.back();
    m_zoomHistory.pop_back();
    return true;
}

void CDvWbView::RestoreZoomState() {
    CPDDocument* document = Document();
    CDvZoomState state;
    if (!document || !PopZoomState(&state)) {
        return;
    }
    SetDocOffsetX(state.offsetX);
    SetDocOffsetY(state.offsetY);
    document->SetZoom(state.zoom);
    document->RequestRedraw();
}

void CDvWbView::ZoomWithHistory(bool zoomIn) {
    CPDDocument* document = Document();
    if (!document) {
        return;
    }
    RouteEvent(kZoomAnnounce, 0);
    PushZoomState({m_docOffsetX, m_docOffsetY, document->GetZoom(), document->m_fitMode});
    if (zoomIn) {
        document->ZoomIn();
    } else {
        document->ZoomOut();
        ResetOffsetsIfFits();
    }
}

void CDvWbView::ZoomToRect(int x1, int y1, int x2, int y2, bool zoomIn) {
    CPDDocument* document = Document();
    if (!document) {
        return;
    }
    if (!zoomIn) {
        OnEvent(10136, 0);
        return;
    }
    RECT client = {};
    if (m_hWnd) {
        GetClientRect(m_hWnd, &client);
    }
    POINT corners[2] = {{x1, y1}, {x2, y2}};
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        SetDrawMapping(dc);
        DPtoLP(dc, reinterpret_cast<POINT*>(&client), 2);
        LPtoDP(dc, corners, 2);
        DeleteDC(dc);
    }
    if (std::abs(corners[1].x - corners[0].x) <= kZoomPlainRectPixels || x1 == x2) {
        OnEvent(10135, 0);
        return;
    }
    RouteEvent(kZoomAnnounce, 0);
    const double zoom = std::min(kZoomLimit, document->GetZoom() * (client.right - client.left) / std::abs(x2 - x1));
    PushZoomState({m_docOffsetX, m_docOffsetY, document->GetZoom(), document->m_fitMode});
    int W = 0;
    int H = 0;
    GetPageSize(&W, &H);
    switch (Rotation()) {
    case 90:
        SetDocOffsetX(x1);
        SetDocOffsetY(H - y2);
        break;
    case 180:
        SetDocOffsetX(W - x2);
        SetDocOffsetY(H - y2);
        break;
    case 270:
        SetDocOffsetX(W - x2);
        SetDocOffsetY(y1);
        break;
    default:
        SetDocOffsetX(x1);
        SetDocOffsetY(y1);
        break;
    }
    document->SetZoom(zoom);
    document->RequestRedraw();
}

void CDvWbView::ClientSizes(int* withoutWidth, int* withoutHeight, int* withWidth, int* withHeight) {
    RECT client = {};
    if (m_hWnd) {
        GetClientRect(m_hWnd, &client);
    }
    const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
    const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
    // Shown bars make the client the size with bars only where they take room from it: from
    // the view's own window, or around it when another window carries them (the page view's,
    // carried by the main frame's border, which lays the view out inside them).
    RECT outer = client;
    if (m_hWnd) {
        GetWindowRect(m_hWnd, &outer);
    }
    const bool widthTaken = (outer.right - outer.left) - client.right >= barWidth;
    const bool heightTaken = (outer.bottom - outer.top) - client.bottom >= barHeight;
    if (m_viewKind == kDvFullScreenViewKind) {
        // The show's frame decides each direction by its own bar.
        const bool vertical = widthTaken && IsScrollBarShown(kDvVerticalBar);
        const bool horizontal = heightTaken && IsScrollBarShown(kDvHorizontalBar);
        *withWidth = vertical ? client.right : client.right - barWidth;
        *withoutWidth = vertical ? client.right + barWidth : client.right;
        *withHeight = horizontal ? client.bottom : client.bottom - barHeight;
        *withoutHeight = horizontal ? client.bottom + barHeight : client.bottom;
        return;
    }
    auto* frame = dynamic_cast<CDvFrameBase*>(m_parentFrame);
    const bool carriedAround = frame && m_hWnd && frame->GetBarWindow() != m_hWnd;
    const bool roomTaken = widthTaken || heightTaken || carriedAround;
    if (roomTaken && (IsScrollBarShown(kDvHorizontalBar) || IsScrollBarShown(kDvVerticalBar))) {
        *withWidth = client.right;
        *withHeight = client.bottom;
        *withoutWidth = client.right + barWidth;
        *withoutHeight = client.bottom + barHeight;
    } else {
        *withoutWidth = client.right;
        *withoutHeight = client.bottom;
        *withWidth = client.right - barWidth;
        *withHeight = client.bottom - barHeight;
    }
}

double CDvWbView::GetFitScale(int kind, int width, int height) {
    if (kind != kDvFitPage && kind != kDvFitWidth) {
        return 1.0;
    }
    RECT client = {};
    if (m_hWnd) {
        GetClientRect(m_hWnd, &client);
    }
    // Callers give the size as stored; unturned pages are measured the other way round.
    if (!ZoomTurned(Rotation())) {
        std::swap(width, height);
    }
    if (width <= 0 || height <= 0 || client.right <= 0 || client.bottom <= 0) {
        return 1.0;
    }
    const ZoomScreenDpi dpi;
    const double byWidth = client.right * kZoomTwipsPerInch / dpi.x / width;
    const double byHeight = client.bottom * kZoomTwipsPerInch / dpi.y / height;
    if (kind == kDvFitWidth) {
        return byWidth;
    }
    return static_cast<double>(client.right) / client.bottom > static_cast<double>(width) / height ? byHeight
                                                                                                   : byWidth;
}

void CDvWbView::FitQuickStart(CPDDocument* document, bool force) {
    static bool busy = false;
    CDvApp* app = App();
    if (busy || !document || !app || !m_hWnd) {
        return;
    }
    busy = true;
    struct Release {
        ~Release() { busy = false; }
    } release;
    int W = kZoomQuickStartWidth;
    int H = kZoomQuickStartHeight;
    if (CPDPage* page = document->GetFollowFlag() ? document->GetCurrentPage() : GetDisplayPage()) {
        W = page->GetWidth();
        H = page->GetHeight();
    }
    if (W <= 0 || H <= 0) {
        return;
    }
    int screenWidth = 0;
    int screenHeight = 0;
    if (HDC screen = GetDC(nullptr)) {
        screenWidth = GetDeviceCaps(screen, HORZRES);
        screenHeight = GetDeviceCaps(screen, VERTRES);
        ReleaseDC(nullptr, screen);
    }
    const PDViewportRecord& viewport = document->GetViewportRecord();
    const RECT frame = {viewport.left, viewport.top, viewport.right, viewport.bottom};
    if (!m_qsScreenTaken) {
        m_qsScreenWidth = screenWidth;
        m_qsScreenHeight = screenHeight;
        m_qsScreenTaken = true;
    }
    if (!m_qsScreenKnown && m_qsScreenWidth && m_qsScreenHeight && frame.right && frame.bottom) {
        m_qsMarginX = m_qsScreenWidth + frame.left - frame.right;
        m_qsMarginY = m_qsScreenHeight + frame.top - frame.bottom;
        m_qsScreenKnown = true;
    }
    // Another screen resolution lays the page out for the new screen.
    if (m_qsScreenKnown && (screenWidth != m_qsScreenWidth || screenHeight != m_qsScreenHeight)) {
        m_qsScreenWidth = screenWidth;
        m_qsScreenHeight = screenHeight;
        force = true;
    }
    const ZoomScreenDpi dpi;
    if (m_qsScaleX == 0.0 || m_qsScaleY == 0.0 || force || m_qsRefit) {
        if (force) {
            m_qsScaleX = (m_qsScreenWidth - m_qsMarginX) * kZoomTwipsPerInch / dpi.x / W;
            m_qsScaleY = (m_qsScreenHeight - m_qsMarginY) * kZoomTwipsPerInch / dpi.y / H;
        } else {
            if (!frame.left && !frame.top && !frame.right && !frame.bottom) {
                return;
            }
            RECT area = frame;
            RECT client = {};
            GetClientRect(m_hWnd, &client);
            if (area.right == 0) {
                area.right = client.right;
            }
            if (area.bottom == 0) {
                area.bottom = client.bottom;
            }
            m_qsScaleX = (area.right - area.left) * kZoomTwipsPerInch / dpi.x / W;
            m_qsScaleY = (area.bottom - area.top) * kZoomTwipsPerInch / dpi.y / H;
        }
        document->SetZoom(std::min(m_qsScaleX, m_qsScaleY));
        m_qsRefit = false;
    }
    const double zoom = std::min(m_qsScaleX, m_qsScaleY);
    if (document->GetZoom() != zoom) {
        document->SetZoom(zoom);
    }
    // Each direction that does not fit gets its bar, the others none.
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    int width = client.right + (IsScrollBarShown(kDvVerticalBar) ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    int height = client.bottom + (IsScrollBarShown(kDvHorizontalBar) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    POINT extent[2] = {{0, 0}, {width, height}};
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        SetDrawMapping(dc);
        DPtoLP(dc, extent, 2);
        DeleteDC(dc);
    }
    width = extent[1].x - extent[0].x;
    height = extent[1].y - extent[0].y;
    const struct {
        int bar;
        int extent;
        int page;
        bool x;
    } directions[] = {{kDvHorizontalBar, width, W, true}, {kDvVerticalBar, height, H, false}};
    for (const auto& d : directions) {
        const bool needed = d.extent < d.page;
        SetWantedScrollBar(d.bar, needed);
        ShowScrollBar(d.bar, needed);
        if (needed) {
            SetScrollRange(d.bar, 0, d.page, false);
            SetScrollPage(d.bar, d.extent, false);
            const int offset = std::min(d.x ? m_docOffsetX : m_docOffsetY, d.page - d.extent);
            if (d.x) {
                SetDocOffsetX(std::max(offset, 0));
            } else {
                SetDocOffsetY(std::max(offset, 0));
            }
            SetScrollPos(d.bar, d.x ? m_docOffsetX : m_docOffsetY, true);
        } else {
            if (d.x) {
                SetDocOffsetX(0);
            } else {
                SetDocOffsetY(0);
            }
            SetScrollRange(d.bar, 0, 0, true);
        }
    }
}

void CDvWbView::FitPage(int documentId, int fitMode) {
    m_fitOverride = 0;
    CPDDocument* document = Document();
    CDvApp* app = App();
    if (!document || !app || app->FindDocument(static_cast<DWORD>(documentId)) != app->GetActiveDocument() ||
        app->GetActiveDocument() != document) {
        return;
    }
    if (document->GetDocumentId() == kPDQuickStartDocId) {
        FitQuickStart(document, false);
        return;
    }
    document->m_fitMode = fitMode;
    int W = 0;
    int H = 0;
    GetPageSize(&W, &H);
    // Without a page shown the fit is made for a page of the usual size, not for the small
    // square the scroll bars use.
    if (document->GetDisplayPageNumber() == -1) {
        W = kZoomDefaultWidth;
        H = kZoomDefaultHeight;
    }
    if (W == 1 && H == 1) {
        // A placeholder page: the application remembers fit width for the page to come.
        app->GetContext().m_fitMode = kDvFitWidth;
        document->RequestRedraw();
        app->ReportZoom();
        app->CallHost(3, 106, 0, app->CanEditActiveDocument() ? 1 : 0);
        return;
    }
    if (ZoomTurned(Rotation())) {
        std::swap(W, H);
    }
    // No fit, or none chosen yet: the zoom stays.
    if (fitMode <= kDvFitNone) {
        UpdateScrollBars();
        return;
    }
    int mw = 0;
    int mh = 0;
    int ow = 0;
    int oh = 0;
    ClientSizes(&mw, &mh, &ow, &oh);
    double zoom = 1.0;
    if (W != 0 && H != 0 && mw > 0 && mh > 0 && ow > 0 && oh > 0) {
        const ZoomScreenDpi dpi;
        const double byHeight = mh * kZoomTwipsPerInch / dpi.y / H;
        const double byWidth = mw * kZoomTwipsPerInch / dpi.x / W;
        if (fitMode == kDvFitPage) {
            zoom = static_cast<double>(mw) / mh > static_cast<double>(W) / H ? byHeight : byWidth;
        } else if (fitMode == kDvFitWidth) {
            zoom = byWidth;
            if (m_viewKind == kDvFullScreenViewKind) {
                if (zoom > byHeight + 0.001) {
                    ShowScrollBar(kDvVerticalBar, true);
                    zoom = ow * kZoomTwipsPerInch / dpi.x / W;
                }
            } else if (byHeight < zoom) {
                // The page is taller than the view: the width left beside the bar decides.
                m_fitOverride = kDvFitOverrideBothBars;
                ShowScrollBar(kDvHorizontalBar, true);
                ShowScrollBar(kDvVerticalBar, true);
                zoom = ow * kZoomTwipsPerInch / dpi.x / W;
            }
        }
    }
    if (document->GetDocumentId() == kPDWhiteboardDocId) {
        document->m_fitMode = kDvFitNone;
        if (std::fabs(document->GetZoom() - 1.0) <= 0.05) {
            document->SetZoom(zoom);
            document->RequestRedraw();
        }
    } else {
        document->SetZoom(zoom);
        document->RequestRedraw();
    }
    m_transitionPending = 0;
}

void CDvWbView::GetScrollUnits(int* line, int* width, int* height) {
    RECT client = {};
    if (m_hWnd) {
        GetClientRect(m_hWnd, &client);
    }
    POINT step[2] = {{0, 0}, {kZoomLinePixels, 0}};
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        SetDrawMapping(dc);
        DPtoLP(dc, step, 2);
        DPtoLP(dc, reinterpret_cast<POINT*>(&client), 2);
        DeleteDC(dc);
    }
    *line = step[1].x - step[0].x;
    *width = client.right - client.left;
    *height = client.bottom - client.top;
}

void CDvWbView::ResetOffsetsIfFits() {
    CPDDocument* document = Document();
    CPDPage* page = GetDisplayPage();
    RECT client = {};
    if (!document || !page || !m_hWnd || !GetClientRect(m_hWnd, &client)) {
        return;
    }
    const ZoomScreenDpi dpi;
    const int width = static_cast<int>(dpi.x * page->GetWidth() / 1440 * document->GetZoom());
    const int height = static_cast<int>(dpi.y * page->GetHeight() / 1440 * document->GetZoom());
    if (client.right >= width) {
        SetDocOffsetX(0);
    }
    if (client.bottom >= height) {
        SetDocOffsetY(0);
    }
}

void CDvWbView::SetWantedScrollBar(int bar, bool wanted) {
    const BYTE bit = bar == kDvHorizontalBar ? 1 : bar == kDvVerticalBar ? 2 : 0;
    m_wantedBars = static_cast<BYTE>(wanted ? (m_wantedBars | bit) : (m_wantedBars & ~bit));
}

bool CDvWbView::IsScrollBarWanted(int bar) const {
    if (bar == kDvHorizontalBar) {
        return (m_wantedBars & 1) != 0;
    }
    if (bar == kDvVerticalBar) {
        return (m_wantedBars & 2) != 0;
    }
    return true;
}

void CDvWbView::LogicalClientSizes(int* withoutWidth, int* withoutHeight, int* withWidth, int* withHeight) {
    int bw = 0;
    int bh = 0;
    int aw = 0;
    int ah = 0;
    ClientSizes(&bw, &bh, &aw, &ah);
    POINT sizes[3] = {{0, 0}, {bw, bh}, {aw, ah}};
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        SetDrawMapping(dc);
        DPtoLP(dc, sizes, 3);
        DeleteDC(dc);
    }
    *withoutWidth = sizes[1].x - sizes[0].x;
    *withoutHeight = sizes[1].y - sizes[0].y;
    *withWidth = sizes[2].x - sizes[0].x;
    *withHeight = sizes[2].y - sizes[0].y;
}

void CDvWbView::SetScrollDirection(bool x, int bar, int page, int extent) {
    SetScrollRange(bar, 0, page, false);
    SetScrollPage(bar, extent, false);
    if (x) {
        SetDocOffsetX(std::max(0, std::min(m_docOffsetX, page - extent)));
        SetScrollPos(bar, m_docOffsetX, true);
    } else {
        SetDocOffsetY(std::max(0, std::min(m_docOffsetY, page - extent)));
        SetScrollPos(bar, m_docOffsetY, true);
    }
}

void CDvWbView::ClearScrollDirection(bool x, int bar) {
    if (x) {
        SetDocOffsetX(0);
    } else {
        SetDocOffsetY(0);
    }
    SetScrollRange(bar, 0, 0, true);
}

void CDvWbView::UpdateBarsAsNeeded(int W, int H, bool turned) {
    int bw = 0;
    int bh = 0;
    int aw = 0;
    int ah = 0;
    LogicalClientSizes(&bw, &bh, &aw, &ah);
    // Each page direction with its bar and the screen extents along it, without and with bars.
    const int barX = turned ? kDvVerticalBar : kDvHorizontalBar;
    const int barY = turned ? kDvHorizontalBar : kDvVerticalBar;
    const int plainX = turned ? bh : bw;
    const int narrowX = turned ? ah : aw;
    const int plainY = turned ? bw : bh;
    const int narrowY = turned ? aw : ah;
    CPDDocument* document = Document();
    // Fitted to the width, the page needs no bar across.
    const bool showX = !document || document->m_fitMode != kDvFitWidth;
    if (plainX >= W && plainY >= H) {
        ShowScrollBar(kDvHorizontalBar, false);
        ShowScrollBar(kDvVerticalBar, false);
        ClearScrollDirection(true, barX);
        ClearScrollDirection(false, barY);
        return;
    }
    if (plainX < W) {
        ShowScrollBar(barX, showX);
        if (narrowY < H) {
            ShowScrollBar(barY, true);
            SetScrollDirection(true, barX, W, narrowX);
            SetScrollDirection(false, barY, H, narrowY);
        } else {
            ShowScrollBar(barY, false);
            ClearScrollDirection(false, barY);
            SetScrollDirection(true, barX, W, plainX);
        }
        return;
    }
    ShowScrollBar(barY, true);
    if (narrowX < W) {
        ShowScrollBar(barX, showX);
        SetScrollDirection(true, barX, W, narrowX);
        SetScrollDirection(false, barY, H, narrowY);
    } else {
        ShowScrollBar(barX, false);
        ClearScrollDirection(true, barX);
        SetScrollDirection(false, barY, H, plainY);
    }
}

void CDvWbView::UpdateQuickStartScrollBars() {
    static bool busy = false;
    if (busy) {
        return;
    }
    busy = true;
    struct Release {
        ~Release() { busy = false; }
    } release;
    // The quick-start page is laid out as a page of this size, whatever its own.
    const int W = kZoomQuickStartWidth;
    const int H = kZoomQuickStartHeight;
    if (m_viewKind == kDvFullScreenViewKind) {
        UpdateBarsAsNeeded(W, H, false);
        return;
    }
    int bw = 0;
    int bh = 0;
    int aw = 0;
    int ah = 0;
    LogicalClientSizes(&bw, &bh, &aw, &ah);
    if (aw < W || ah < H) {
        if (aw < W) {
            SetScrollDirection(true, kDvHorizontalBar, W, aw);
        } else {
            ClearScrollDirection(true, kDvHorizontalBar);
        }
        if (ah < H) {
            SetScrollDirection(false, kDvVerticalBar, H, ah);
        } else {
            ClearScrollDirection(false, kDvVerticalBar);
        }
        ShowScrollBar(kDvHorizontalBar, true);
        ShowScrollBar(kDvVerticalBar, true);
    } else {
        ShowScrollBar(kDvHorizontalBar, false);
        ShowScrollBar(kDvVerticalBar, false);
        ClearScrollDirection(true, kDvHorizontalBar);
        ClearScrollDirection(false, kDvVerticalBar);
    }
}

void CDvWbView::UpdateScrollBars(int) {
    CPDDocument* document = Document();
    if (!document) {
        ShowScrollBar(kDvHorizontalBar, true);
        ShowScrollBar(kDvVerticalBar, true);
        return;
    }
    if (document->GetDocumentId() == kPDQuickStartDocId) {
        UpdateQuickStartScrollBars();
        return;
    }
    int W = 0;
    int H = 0;
    GetPageSize(&W, &H);
    int bw = 0;
    int bh = 0;
    int aw = 0;
    int ah = 0;
    LogicalClientSizes(&bw, &bh, &aw, &ah);
    const bool turned = ZoomTurned(Rotation());
    const bool fits = m_fitOverride != kDvFitOverrideBothBars &&
                      (turned ? (bh >= W && bw >= H) : (bw >= W && bh >= H));
    if (fits || (W == 1 && H == 1)) {
        ShowScrollBar(kDvHorizontalBar, false);
        ShowScrollBar(kDvVerticalBar, false);
        SetScrollRange(kDvHorizontalBar, 0, 0, true);
        SetScrollRange(kDvVerticalBar, 0, 0, true);
        SetDocOffsetX(0);
        SetDocOffsetY(0);
        Invalidate();
        return;
    }
    if (m_viewKind == kDvFullScreenViewKind) {
        UpdateBarsAsNeeded(W, H, turned);
        return;
    }
    ShowScrollBar(kDvHorizontalBar, true);
    ShowScrollBar(kDvVerticalBar, true);
    // On a turned page the vertical bar moves offset x and the horizontal one offset y.
    const int barX = turned ? kDvVerticalBar : kDvHorizontalBar;
    const int barY = turned ? kDvHorizontalBar : kDvVerticalBar;
    const int extentX = turned ? ah : aw;
    const int extentY = turned ? aw : ah;
    if (extentX < W) {
        SetScrollRange(barX, 0, W, false);
        SetScrollPage(barX, extentX, false);
        SetDocOffsetX(std::min(m_docOffsetX, W - extentX));
        SetScrollPos(barX, m_docOffsetX, true);
    } else {
        SetDocOffsetX(0);
        SetScrollRange(barX, 0, 0, true);
    }
    if (extentY < H) {
        SetScrollRange(barY, 0, H, false);
        SetScrollPage(barY, extentY, false);
        SetDocOffsetY(std::min(m_docOffsetY, H - extentY));
        SetScrollPos(barY, m_docOffsetY, true);
    } else {
        SetDocOffsetY(0);
        SetScrollRange(barY, 0, 0, true);
    }
    Invalidate();
}

LRESULT CDvWbView::OnScroll(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool turned = ZoomTurned(Rotation());
    if (turned && lParam != kDvRotatedScroll) {
        message = message == WM_HSCROLL ? WM_VSCROLL : WM_HSCROLL;
        lParam = kDvRotatedScroll;
    }
    CPDDocument* document = Document();
    if (!document || (document->GetDocumentId() == kPDWhiteboardDocId && document->GetDisplayPageNumber() == -1)) {
        return 0;
    }
    if (CDvApp* app = App()) {
        app->SetSnapshotReason(kZoomSnapshotScroll);
    }
    const bool offsetX = message == WM_HSCROLL;
    const int bar = turned ? (offsetX ? kDvVerticalBar : kDvHorizontalBar) : (offsetX ? kDvHorizontalBar : kDvVerticalBar);
    const int old = GetScrollPos(bar);
    int min = 0;
    int max = 0;
    GetScrollRange(bar, &min, &max);
    int line = 0;
    int width = 0;
    int height = 0;
    GetScrollUnits(&line, &width, &height);
    const int page = offsetX ? width : height;
    int pos = old;
    const int code = LOWORD(wParam);
    switch (code) {
    case SB_LINEUP:
        pos -= line;
        break;
    case SB_LINEDOWN:
        pos += line;
        break;
    case SB_PAGEUP:
        pos -= page;
        break;
    case SB_PAGEDOWN:
        pos += page;
        break;
    case SB_THUMBPOSITION:
        pos = HIWORD(wParam);
        break;
    case SB_TOP:
        pos = 0;
        break;
    case SB_BOTTOM:
        pos = max;
        break;
    default:
        return 0;
    }
    pos = std::max(pos, 0);
    pos = std::min(pos, max - (turned ? (offsetX ? height : width) : page));
    if (pos == old) {
        return 0;
    }
    SetScrollPos(bar, pos, true);
    if (offsetX) {
        SetDocOffsetX(pos);
    } else {
        SetDocOffsetY(pos);
    }
    // The active document's components follow the page.
    if (CDvApp* app = App()) {
        if (CPDNodeDocument* node = PDGetDocumentNode(dynamic_cast<CPDDocument*>(app->GetActiveDocument()))) {
            node->OnSize();
        }
    }
    if (CDvApp* app = App(); app && app->GetCurrentToolType() == kDvTextToolType) {
        app->GetToolSet().DeactivateCurrentTool();
    }
    return 0;
}

void CDvWbView::OnMouseWheel(WPARAM wParam) {
    if (!IsScrollBarEnabled(kDvVerticalBar) || !m_hWnd) {
        return;
    }
    const int delta = static_cast<short>(HIWORD(wParam));
    const int pos = GetScrollPos(kDvVerticalBar);
    int min = 0;
    int max = 0;
    GetScrollRange(kDvVerticalBar, &min, &max);
    const int page = GetScrollPage(kDvVerticalBar);
    if (delta == 0 || (delta > 0 && pos <= min) || (delta < 0 && pos >= max - page)) {
        return;
    }
    int line = 0;
    int width = 0;
    int height = 0;
    GetScrollUnits(&line, &width, &height);
    int to = pos + delta * line / -kZoomWheelNotch;
    to = std::clamp(to, min, std::max(min, max - page));
    PostMessageA(m_hWnd, WM_VSCROLL, PageViewScrollParam(SB_THUMBPOSITION, static_cast<WORD>(to)), 0);
}

void CDvWbView::ResetFollowCell() {
    m_followCell = {-1, -1};
    m_localPointer = {-1, -1};
    m_sentPointer = {-1, -1};
}

void CDvWbView::SetLocalPointerPosition(int x, int y) {
    if (Rotation() == 0 && (x <= 0 || y <= 0)) {
        return;
    }
    m_localPointer = {x, y};
    FollowPointer(x, y);
}

namespace {
// The cell of v in a row of three cells of size each, held where it was when v sits on or
// next to an edge of the current cell.
int ZoomFollowCell(int v, int size, int total, int current) {
    int cell = std::clamp(static_cast<int>(static_cast<double>(v) / total * 3), 0, 2);
    if (current >= 0 && current * size <= v && v <= (current + 1) * size) {
        const int o = v % size;
        if ((o == 1 || o == 2) && cell > 0) {
            --cell;
        } else if (o == 0) {
            if (v == current * size && cell > 0) {
                --cell;
            } else if (v == (current + 1) * size && cell < 2) {
                ++cell;
            }
        } else if (size - o <= 1 && cell < 2) {
            ++cell;
        }
    }
    return cell;
}
}  // namespace

void CDvWbView::FollowPointer(int x, int y) {
    CPDDocument* document = Document();
    if (!document || !m_hWnd || x < 0 || y < 0 ||
        (!IsScrollBarEnabled(kDvHorizontalBar) && !IsScrollBarEnabled(kDvVerticalBar))) {
        return;
    }
    int W = 0;
    int H = 0;
    GetPageSize(&W, &H);
    // A page under three units has no cells to follow.
    if (x > W || y > H || W < 3 || H < 3) {
        return;
    }
    const int cw = W / 3;
    const int ch = H / 3;
    const int c = ZoomFollowCell(x, cw, W, m_followCell.x);
    const int r = ZoomFollowCell(y, ch, H, m_followCell.y);
    if (c == m_followCell.x && r == m_followCell.y) {
        return;
    }
    m_followCell = {c, r};
    const int degrees = Rotation();
    const bool turned = ZoomTurned(degrees);
    RECT client = {};
    GetClientRect(m_hWnd, &client);
    if (turned) {
        std::swap(client.right, client.bottom);
    }
    const int usableWidth = client.right - 4;
    const int usableHeight = client.bottom - 6;
    // A client too small to show a cell in leaves the zoom alone.
    if (usableWidth <= 0 || usableHeight <= 0) {
        return;
    }
    const ZoomScreenDpi dpi;
    const double fit = static_cast<double>(usableWidth) / usableHeight > static_cast<double>(cw) / ch
                           ? usableHeight * kZoomTwipsPerInch / dpi.y / ch
                           : usableWidth * kZoomTwipsPerInch / dpi.x / cw;
    if (document->GetZoom() > fit) {
        document->SetZoom(fit);
        document->RequestRedraw();
        return;
    }
    const RECT cell = {c * cw, r * ch, (c + 1) * cw, (r + 1) * ch};
    RECT seen = client;
    if (HDC dc = CreateCompatibleDC(nullptr)) {
        SetDrawMapping(dc);
        DPtoLP(dc, reinterpret_cast<POINT*>(&seen), 2);
        DeleteDC(dc);
    }
    if (cell.left >= seen.left && cell.right <= seen.right && cell.top >= seen.top && cell.bottom <= seen.bottom) {
        return;
    }
    int line = 0;
    int width = 0;
    int height = 0;
    GetScrollUnits(&line, &width, &height);
    const bool xPlain = degrees == 0 || degrees == 90;
    const bool yPlain = degrees == 0 || degrees == 270;
    const int ox = m_docOffsetX;
    const int oy = m_docOffsetY;
    UINT message = 0;
    int pos = 0;
    if (cell.left < seen.left) {
        message = WM_HSCROLL;
        pos = xPlain ? cell.left + ox - seen.left : ox + seen.left - cell.left;
        if (c == 1) {
            pos += xPlain ? -(line + 2) : line + 2;
        }
    }
    if (cell.top < seen.top) {
        message = WM_VSCROLL;
        pos = yPlain ? cell.top + oy - seen.top : oy + seen.top - cell.top;
        if (r == 1) {
            pos += yPlain ? -(line + 3) : line + 3;
        }
    }
    if (cell.right > seen.right) {
        message = WM_HSCROLL;
        pos = xPlain ? cell.right + ox - seen.right : ox + seen.right - cell.right;
        if (c == 1) {
            pos += xPlain ? line + 2 : -(line + 2);
        }
    }
    if (cell.bottom > seen.bottom) {
        message = WM_VSCROLL;
        pos = yPlain ? cell.bottom + oy - seen.bottom : oy + seen.bottom - cell.bottom;
        if (r == 1) {
            pos += yPlain ? line + 3 : -(line + 3);
        }
    }
    const int bar = (message == WM_HSCROLL) == turned ? kDvVerticalBar : kDvHorizontalBar;
    if (message == 0 || !IsScrollBarEnabled(bar)) {
        return;
    }
    PostMessageA(m_hWnd, message, PageViewScrollParam(SB_THUMBPOSITION, static_cast<WORD>(pos)), turned ? kDvRotatedScroll : 0);
}
