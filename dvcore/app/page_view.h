// The page view: the current page of the active document, scaled by the document's zoom,
// scrolled by the view offsets and turned by the page's rotation, painted off screen and
// copied to the window in one step; its input, commands, keyboard hook and tool site, and
// how it keeps zoom and scroll bars.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "../objects/link_popup.h"
#include "../document/view_base.h"

class CPDDocument;
class CPDObject;
class CPDPage;
class CDvApp;
class CDvWbView;
class CDvLinkPopupWindow;
struct CDvEraseRecord;

// Window extent of the view's mapping: these logical units span zoom x 100 mm.
inline constexpr int kDvPageWindowExtent = 5669;
// Grey of the area a view shows no page in, and of the area logical units cannot reach.
inline constexpr COLORREF kDvNoPageGrey = 0x808080;
// Keyboard commands the hook posts to its target view.
inline constexpr UINT kDvMessageHookKey = 1126;
inline constexpr UINT kDvMessageReleaseImporter = 1125;
// The lParam of a scroll message already turned for a rotated page.
inline constexpr LPARAM kDvRotatedScroll = 20060414;
// The fit override after a fit to width that needed both bars.
inline constexpr int kDvFitOverrideBothBars = 3;

// The interface through which tools reach the view.
class CDvViewToolSite : public CPDBase {
public:
    explicit CDvViewToolSite(CDvWbView* owner) : m_owner(owner) {}
    ~CDvViewToolSite() override;
    CDvViewToolSite(const CDvViewToolSite&) = delete;
    CDvViewToolSite& operator=(const CDvViewToolSite&) = delete;
    bool RouteEvent(int code, int param) override;
    virtual HWND SetCapture();
    virtual void ReleaseCapture();
    virtual CDvWbView* GetView() { return m_owner; }
    virtual HWND GetWindow();
    virtual void SetDrawMapping(HDC dc);
    // Hands a finished annotation to the document's current page; the site owns it until
    // then and deletes it when it cannot be added.
    virtual void AddAnnotation(CPDObject* object);
    virtual void RepaintNow(const RECT* area, bool erase);
    // Text annotations held back while the sharing view applied a received page message;
    // added once it is done.
    void FlushHeldAnnotations();
    size_t GetHeldCount() const { return m_held.size(); }

private:
    bool SharingIsApplying() const;
    void Add(CPDObject* object);
    CDvWbView* m_owner;
    std::vector<CPDObject*> m_held;
};

// What a page's cached image was painted under.
struct CDvCachedImageKey {
    const CPDPage* page = nullptr;
    double zoom = 0;
    int offsetX = 0;
    int offsetY = 0;
    int degrees = 0;
    bool operator==(const CDvCachedImageKey&) const = default;
};

// One entry of the zoom history.
// The presenter's viewport as event 10123 sends it to the other views (10017) and an
// attendee to its document (10310). A 32-bit event parameter cannot carry its address: the
// parameter kDvViewportParam names the record while the sending call runs.
struct CDvViewportRecord {
    LONG page = 0;
    LONG fitMode = 0;
    LONG offsetX = 0;
    LONG offsetY = 0;
    double zoom = 1.0;
};
inline constexpr int kDvViewportParam = 1;
// The record the parameter names; null for any other parameter or outside the call.
const CDvViewportRecord* CDvGetViewportRecord(int param);

struct CDvZoomState {
    int offsetX = 0;
    int offsetY = 0;
    double zoom = 1.0;
    int fitMode = 0;
};

class CDvWbView : public CDvViewBase, public IDvPageViewText {
public:
    CDvWbView();
    ~CDvWbView() override;
    CDvWbView(const CDvWbView&) = delete;
    CDvWbView& operator=(const CDvWbView&) = delete;

    void SetDrawMapping(HDC dc) override;
    void ResetDrawMapping(HDC dc) override;
    void OnAttach(CPDBase* frame) override;
    void OnDetach(CPDBase* frame) override;
    int OnDocumentEvent(int code, int param) override;
    // The shown page plays the step another participant sent; other pages keep it.
    void OnRemoteObject(int page, int code, CPDValueSet* target, int arg) override;
    bool OnEvent(int code, int param) override;
    WNDPROC GetViewWindowProc() override;

    // The number of the page the view stands for in the document's events: the display
    // page; 0 without document.
    virtual int GetPageNumber() const;
    CPDPage* GetDisplayPage() const;
    // Paints the view into dc (the window's or a memory DC of the client size); false when
    // nothing of a page was painted.
    bool PaintView(HDC dc);
    // WM_PAINT of the view's window: a fault while painting is caught and traced, and the
    // paint always ends.
    void OnPaint();
    // WM_ACTIVATE: default processing only for an activation without a document.
    bool OnActivate(WPARAM state);
    // The view as painted, client-sized; null (nothing left over) when nothing was painted.
    HBITMAP RenderViewBitmap() override;
    // The display page's background objects over the area, kept by a page that animates;
    // nothing when the page has its image already.
    void RenderAnimationBitmap(const RECT& area, bool all);
    void RenderPageBitmap(bool all);
    // The page alone at the client size, grey beyond the reach of logical units; the caller
    // owns the bitmap.
    HBITMAP RenderSnapshot();
    // The text tool's font chosen in the font dialog.
    void ChooseTextFont();
    bool IsFontDialogOpen() const { return m_fontDialogOpen != 0; }
    // A client point (low word x, high word y) in logical units.
    POINT ClientToLogical(LPARAM packed);

    // The window's messages (the view's window procedure ends here).
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    // Owner-drawn menu items; false for items that are not the view's.
    bool OnMeasureItem(MEASUREITEMSTRUCT* item);
    bool OnDrawItem(const DRAWITEMSTRUCT* item);
    // Internal commands of the view.
    bool OnCommand(int code, int param);
    // An annotation on page of the document was added: drawn and reported.
    void OnAnnotationAdded(int page, CPDObject* object, int documentId);

    // The keyboard hook of the calling thread, and the view its keys go to.
    static bool InstallKeyboardHook(CDvWbView* view);
    static bool RemoveKeyboardHook();
    static void SetKeyboardHookTarget(CDvWbView* view);
    static CDvWbView* GetKeyboardHookTarget();

    // Zoom, fit and scrolling.
    void SetDocOffsetX(int x);
    void SetDocOffsetY(int y);
    void PushZoomState(const CDvZoomState& state) { m_zoomHistory.push_back(state); }
    bool PopZoomState(CDvZoomState* state);
    void ClearZoomHistory() { m_zoomHistory.clear(); }
    size_t GetZoomHistorySize() const { return m_zoomHistory.size(); }
    void RestoreZoomState();
    void ZoomToRect(int x1, int y1, int x2, int y2, bool zoomIn);
    void FitPage(int documentId, int fitMode);
    // The quick-start document's layout: the page scaled into the host's frame (or, forced,
    // into the screen less the frame's margins) and its scroll bars.
    void FitQuickStart(CPDDocument* document, bool force);
    // A new host frame: the next quick-start layout scales anew.
    void RequestQuickStartRefit() { m_qsRefit = true; }
    double GetQuickStartScaleX() const { return m_qsScaleX; }
    double GetQuickStartScaleY() const { return m_qsScaleY; }
    double GetFitScale(int kind, int width, int height);
    void UpdateScrollBars(int unused = 0);
    void ResetOffsetsIfFits();
    void GetScrollUnits(int* line, int* width, int* height);
    void SetWantedScrollBar(int bar, bool wanted);
    bool IsScrollBarWanted(int bar) const;
    void FollowPointer(int x, int y);
    void ResetFollowCell();
    void SetLocalPointerPosition(int x, int y);
    int GetFitOverride() const { return m_fitOverride; }
    POINT GetFollowCell() const { return m_followCell; }

    CDvViewToolSite& GetToolSite() { return m_toolSite; }
    bool IsSyncRepaint() const { return m_syncRepaint != 0; }
    void SetSyncRepaint(bool on) { m_syncRepaint = on ? 1 : 0; }

    // IDvPageViewText.
    HDC GetDrawingDC() override;
    void ReleaseDrawingDC(HDC dc) override;
    CDvLinkPopup* GetLinkPopup() override;
    // The meeting's link as the host set it; null before.
    const char* GetMeetingLinkText() override;
    CDvLinkPopupWindow* GetLinkPopupWindow() const { return m_linkPopup.get(); }

    // The presenter's pointer as the sharing layer hands it over: shown at (x, y) in logical
    // units of the target page, or hidden.
    void ShowRemotePointer(int x, int y, bool visible);
    void SetRemotePointerTarget(int documentId, int page);
    POINT GetRemotePointer() const { return m_remotePointer; }

    // The image of the page shown before a page change, which the next paint's transition
    // starts from.
    void PrepareTransitionSource();
    void DeleteTransitionSource();
    bool IsTransitionPending() const { return m_transitionPending != 0; }
    HBITMAP GetTransitionSource() const { return m_transitionSource; }
    // Paints so far: from the page, from its cached image, with a transition.
    int GetFullPaints() const { return m_fullPaints; }
    int GetCachedPaints() const { return m_cachedPaints; }
    int GetTransitionsPlayed() const { return m_transitionsPlayed; }
    void PlaceLinkPopup(HDC dc, bool whiteboard);

private:
    CPDDocument* Document() const;
    CDvApp* App() const;
    void DrawPage(HDC* dc, CPDPage* page, bool framed);
    void DrawAnnotations(HDC dc);
    void DrawPageObjects(HDC dc) override { DrawAnnotations(dc); }
    void ShowAnimationFrame(HDC frame, HDC window, const std::vector<RECT>& rects) override;
    // The text being typed, over a DC given the view's mapping here, moved by shift pixels.
    void DrawTypedText(HDC dc, POINT shift);
    // Annotations over the image, the turn, and the copy to dc.
    void FinishImage(HDC dc, void* image, const RECT& client, int degrees);
    // The device point of the remote pointer in an image of (width, height) turned by
    // degrees; false when no pointer is to be drawn.
    bool RemotePointerAt(int width, int height, int degrees, POINT* at);
    void DrawRemotePointer(HDC dc, POINT at);
    // True when the host's information-page handler took the message.
    bool OfferToInfoPage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnInput(UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
    LRESULT OnScroll(UINT message, WPARAM wParam, LPARAM lParam);
    void OnMouseWheel(WPARAM wParam);
    LRESULT OnHookKey(WPARAM key, LPARAM lParam, bool* handled);
    bool OnWindowCommand(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR id);
    void ToggleThumbnailPane();
    // The eraser's click: the annotation under the point leaves the current page, undoably.
    void EraseAt(const CDvEraseRecord* point);
    // Where an object lies in the window, enlarged a little; false when it cannot be told.
    bool DeviceAreaOf(CPDObject* object, RECT* area);
    void SetBorderFocus(bool on);
    // The client size with and without scroll bars, in pixels.
    void ClientSizes(int* withoutWidth, int* withoutHeight, int* withWidth, int* withHeight);
    // The client sizes of ClientSizes in logical units.
    void LogicalClientSizes(int* withoutWidth, int* withoutHeight, int* withWidth, int* withHeight);
    // One direction of the page scrolled by bar over extent, or not scrolled at all.
    void SetScrollDirection(bool x, int bar, int page, int extent);
    void ClearScrollDirection(bool x, int bar);
    // The full-screen view's bars, shown only where the page does not fit.
    void UpdateBarsAsNeeded(int width, int height, bool turned);
    void UpdateQuickStartScrollBars();
    int Rotation() const;
    void GetPageSize(int* width, int* height) const;
    void ZoomWithHistory(bool zoomIn);

    CDvViewToolSite m_toolSite{this};
    std::vector<CDvZoomState> m_zoomHistory;
    int m_syncRepaint = 0;
    POINT m_followCell = {-1, -1};
    POINT m_localPointer = {-1, -1};
    POINT m_sentPointer = {-1, -1};
    BYTE m_wantedBars = 0;
    BYTE m_fitOverride = 0;
    // Quick-start layout: scales, the refit flag, the screen as first seen and the frame's
    // margins on it.
    double m_qsScaleX = 0.0;
    double m_qsScaleY = 0.0;
    bool m_qsRefit = false;
    bool m_qsScreenTaken = false;
    bool m_qsScreenKnown = false;
    int m_qsScreenWidth = 0;
    int m_qsScreenHeight = 0;
    int m_qsMarginX = 0;
    int m_qsMarginY = 0;
    std::unique_ptr<CDvLinkPopupWindow> m_linkPopup;
    CDvCachedImageKey m_cachedKey;
    // What the page's animation bitmap was drawn under.
    CDvCachedImageKey m_animationKey;
    POINT m_remotePointer = {-1, -1};
    int m_remoteDocument = -1;
    int m_remotePage = -1;
    HBITMAP m_pointerImage = nullptr;
    HBITMAP m_menuIcons = nullptr;
    HBITMAP m_transitionSource = nullptr;
    int m_transitionPending = 0;
    int m_fullPaints = 0;
    int m_cachedPaints = 0;
    int m_transitionsPlayed = 0;
    int m_fontDialogOpen = 0;
};
