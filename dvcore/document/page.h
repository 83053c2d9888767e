// One page of a document: its stored header, its object tables with the page objects, its
// animation sequence, and the thumbnail file that stands for it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "../objects/object_site.h"
#include "../objects/quick_start_site.h"
#include "clock_stamp.h"
#include "pd_base.h"
#include "ptr_array.h"

class CDvViewBase;
class CPDAnimSequence;
class CPDPageEventDispatcher;
class IPDAnimPage;
class CPDArchive;
class CPDAnimEffectSequence;
class CPDPageAnimHost;
class CPDValueSet;
class CPDCompositeObject;
class CPDDocument;
class CPDObject;
class CPDObjectTable;
class CPDPage;
class CPDPageHeader;
struct PDTransitionInfo;
struct PDPlacementSnapshot;

// Frees a page's placement snapshot; nothing for null.
void PDFreePlacementSnapshot(PDPlacementSnapshot* snapshot);

// A new page's rectangle: a letter page in twips.
inline constexpr SHORT kPDDefaultPageWidth = 12240;
inline constexpr SHORT kPDDefaultPageHeight = 15840;
// Bodies above this many bytes are packed when that makes them smaller; the pack buffer
// has this much room beyond the body.
inline constexpr int kPDPackThreshold = 1024;
// Recorded data a page table takes before a new one starts.
inline constexpr int kPDPageTableDataLimit = 32768;
// Recorded data a fill table takes before a new one starts.
inline constexpr int kPDFillTableDataLimit = 0x8000;
// A packed body never unpacks to more than this; gzip cannot expand beyond about 1032:1.
inline constexpr DWORD kPDMaxUnpackedBody = 64u * 1024 * 1024;
inline constexpr DWORD kPDMaxPackRatio = 1032;

inline constexpr char kPDThumbnailPrefix[] = "~orvpdtbn";
// The thumbnail file of a document's page in the temporary folder.
std::string PDThumbnailFileName(int documentId, int page);

// What the effect drawers show, for tests to watch: the operation (kPDFramePaint,
// kPDFrameRender, kPDFrameBlit), the rectangle as given and the flags.
inline constexpr int kPDFramePaint = 0;
inline constexpr int kPDFrameRender = 1;
inline constexpr int kPDFrameBlit = 2;
using PDPageFrameObserver = void (*)(CPDPage* page, int operation, const RECT& rect, int flags);
void PDSetPageFrameObserver(PDPageFrameObserver observer);

class CPDPage : public CPDBase, public IPDObjectPage, public IPDQsEventPage {
public:
    explicit CPDPage(CPDDocument* doc);
    ~CPDPage() override;
    CPDPage(const CPDPage&) = delete;
    CPDPage& operator=(const CPDPage&) = delete;

    void SetHeader(CPDPageHeader* header, bool owned);
    CPDPageHeader* GetHeader() const override { return m_header; }
    void SetTitle(const WCHAR* title);
    const WCHAR* GetTitle() const;
    WORD GetPageNumber() const;
    void SetPageNumber(int number);
    int GetWidth() const override;
    int GetHeight() const override;
    void SetSize(int width, int height);
    void GetRectWords(int out[2]) const;
    void SetHeaderExtent(LONG x, LONG y);
    bool HasAnimation() const;

    bool HasKvfTable() const;
    // Whether a table of the page holds a rich-media component node (type code 95).
    bool HasKvfObject() const;
    WORD GetTableCount() const { return static_cast<WORD>(m_tables.size()); }
    CPDObjectTable* GetTable(WORD index) const;
    bool AddTable(CPDObjectTable* table);
    void DeleteAllTables();
    // Empties the list without deleting the tables: their new owner has them.
    void DetachAllTables();
    CPDObjectTable* NewTable(unsigned kind);

    bool Read(CPDArchive& ar, BYTE mode);
    bool Write(CPDArchive& ar, BYTE mode);
    bool ReadLatest(CPDArchive& ar);
    bool ReadEarly(CPDArchive& ar);
    bool WriteLatest(CPDArchive& ar);
    bool WriteEarly(CPDArchive& ar);

    // The key, 0 when nothing was added (the caller then still owns the object).
    int AddObject(CPDObject* object, int kind, bool shared) override;
    int FindEqualObject(CPDObject* object, int kind, bool shared);
    CPDObject* GetObjectByKey(int key) override;
    CPDObject* GetAnimSequence() const { return m_animSequence; }
    // A rich-media object of the type for the file (through the registered maker); offline
    // the file goes into the document too. The object's key, 0 when none was added.
    int AddKvfComponent(const char* typeName, const char* path, const char* data, int value);
    // Records the page's fonts as shared font references (their keys join the page's font
    // keys) and makes the page refer to the document's tables whose references already
    // draw the codes of a font used for more than one code.
    void RefreshFonts();
    const CPDDWordArray& GetFontKeys() const { return m_fontKeys; }

    // The page's animation sequence and its hooks (page_animation.cpp); each does nothing
    // without a sequence.
    CPDAnimSequence* GetAnimationSequence() const;
    // A view's image for the sequence's snapshots; true.
    bool ForwardToAnimation(HBITMAP bitmap);
    // What the page's sequences draw through; made on first use.
    IPDAnimPage* GetAnimPage();
    // Gives the sequence the page and links it to the page's tables.
    void LinkAnimationSequence();
    // Stops the sequence's timer and drawing and takes the page from it, before it or the
    // page goes.
    void DetachAnimationSequence();
    void GetRect(RECT* out) const;
    void PrepareAnimation();
    void StartAnimationTimer();
    // Pause (type 1) and resume (type 2).
    bool OnAnimationKey(CDvViewBase* view, int type, int unused);
    int OnAnimationTimer(CDvViewBase* view, UINT id, int unused);
    // The interactive sequence whose first effect the composite starts; null when none.
    CPDAnimEffectSequence* FindTriggerSequence(CPDCompositeObject* composite) const;
    // A step of this page's sequence: the presenter's goes to the other participants.
    void NotifyAnimationStep(int kind, CPDValueSet* state, int value);
    // A step received from the presenter.
    void NotifyAnimationTarget(int kind, CPDValueSet* state, int value);
    // The sequence's state goes to the document, which keeps one copy per page; the page
    // applies the document's copy when it is shown again.
    void SaveAnimationState();
    void ReportAnimatedObject(CPDValueSet* state);
    const CPDValueSet* GetSavedAnimationEntry() const;
    void RestoreAnimationState();
    // True the first time this loaded page shows its animation: only then does it take up
    // its stored state, not when a repaint merely drops its image.
    bool BeginAnimationShow();
    // The page without its objects, handed to the sequence; owned by the page.
    void SetAnimationBitmap(HBITMAP bitmap);
    HBITMAP GetAnimationBitmap() const { return m_animationBitmap; }
    void ReleaseAnimationBitmap();
    CPDClockStamp& GetClockStamp() { return m_clockStamp; }

    // Lays the text of the object that the document's text field id names anew, when the
    // field lies on this page; false when it does not or the object holds no text.
    // length < 0: the text ends at its terminator.
    bool SetUserText(BYTE id, const WCHAR* text, int length, CPDDocument* doc);

    // Slide show
    // Navigation; each records this page as the last viewed one. Page -1 is the last page.
    void GoToNextPage() override;
    void GoToPreviousPage() override;
    void GoToPage(int page) override;
    void EndShow() override;
    WORD GetLastViewedPage() const override;
    // The page plays builds: the document's animations are on and its file allows them.
    bool ShowsAnimations() const;

    // Input from the page views.
    bool OnKeyDown(CDvViewBase* view, UINT key, bool repeat, int extra);
    bool OnMouse(CDvViewBase* view, int type, int button, int x, int y, int extra);
    bool OnBuildTimer(CDvViewBase* view, int a, int b);

    // Fitting the page to a view larger than itself: the content is centred and background
    // composites stretched, always from the placement the page had when first fitted
    // (page_fit.cpp). Answers 0.
    int SnapshotObjectStates(const RECT* view);
    // Takes the texts' laid-out positions into the snapshot after the views laid them out again.
    void RecaptureTextPositions();
    void SetTextRefresh(bool refresh) { m_textRefresh = refresh ? 1 : 0; }
    bool HasPlacementSnapshot() const { return m_placementSnapshot != nullptr; }

    // Build stepping of a page without a sequence.
    void PlayNextBuild(CDvViewBase* view, bool report);
    bool StepBackBuild(CDvViewBase* view, bool report);
    bool ApplyPreviousAfterEffects(CPDCompositeObject* composite, bool previous);
    void ApplyHideAfterBuild(CPDCompositeObject* composite);
    void ClearPreviousAfterEffects(CPDCompositeObject* composite);
    void RestartBuilds(CDvViewBase* view);
    void RewindBuilds(CDvViewBase* view);
    void RewindLastBuild(CDvViewBase* view);
    void GoToBuild(CDvViewBase* view, CPDCompositeObject* composite, int step);
    void SetBuildPosition(CDvViewBase* view, CPDCompositeObject* composite, int step);
    void StepBackToBuild(CDvViewBase* view, CPDCompositeObject* composite, int step);
    bool ApplyAction(CDvViewBase* view, int kind, int key, int step);
    void RestoreFocusObject();
    bool HasBuildsToPlay(bool forward);
    // Kinds of the builds ahead: 0 without builds.
    int GetBuildSummary(int x);
    void ReportBuild(CPDCompositeObject* composite, int kind);
    void ReportCurrentBuild();
    // The document's timed page turn waits at least this many seconds more (while the page
    // shows animations).
    void ReportElapsed(int seconds);

    // Auto-advance of click builds, 2 s after the previous build.
    void BeginAutoAdvance(CDvViewBase* view, int x, bool deferred);
    void EndAutoAdvance();
    // Kept only while auto-advance is on.
    void ArmAutoAdvance(bool armed, DWORD tick);
    void CheckAutoAdvance(CDvViewBase* view, DWORD now);
    bool IsAutoAdvanceOn() const { return m_autoAdvance != 0; }
    bool IsAutoAdvanceArmed() const { return m_armed != 0; }
    DWORD GetArmedTick() const { return m_armedTick; }
    void ResumeAnimationTimer();
    // After the view painted the page: what its effects are drawing goes over it again.
    void RedrawAnimatedTargets();

    CPDCompositeObject* GetBuildAt(int index) const;
    // The hovered composite and its highlight.
    bool OnHover(CPDCompositeObject* composite, int type, int button);
    void HighlightObject(CDvViewBase* view, CPDCompositeObject* composite);
    void UnhighlightObject(CDvViewBase* view, CPDCompositeObject* composite);
    // The frame a build step draws in: after-effects of the builds before it, the overlay
    // drawn over it, the buffers given back, the page drawn anew for the view.
    int PrepareBuildFrame(CPDCompositeObject* composite, CDvViewBase* view) override;
    // Sets up the buffers for the building composite's step: the render DCs, the
    // background (the page as the view shows it), a fresh draw bitmap, and the composites
    // above it that its effect covers, to be drawn over each frame.
    void CollectOverlay(CDvViewBase* view, CPDCompositeObject* building);
    void BeginBuffers(CDvViewBase* view);
    // Gives back the draw bitmap, the render DCs and the view's DC.
    void EndBuffers(CDvViewBase* view);
    // The background made anew and drawn onto the view's window.
    void RedrawForView(CDvViewBase* view, bool viewObjects);
    // Plays the page's transition from the picture in *bitmap (what the view shows) to the
    // new page's picture (newBitmap, selected into *newImage) on the view. True at once
    // without a bitmap. After a played transition *bitmap is null when the page took the
    // picture (and has deleted it), else the caller still owns it.
    bool PlayTransition(HBITMAP* bitmap, HDC* newImage, HBITMAP newBitmap, CDvViewBase* view);
    bool IsInTransition() const { return m_inTransition != 0; }

    // The composite lists the steps walk, the render DC and the time stamp, shared with the
    // page's drawing. The lists do not own the composites (the tables do).
    void RebuildObjectLists();
    const std::vector<CPDCompositeObject*>& GetObjectList() const { return m_objectList; }
    const std::vector<CPDCompositeObject*>& GetBuildList() const { return m_buildList; }
    CPDCompositeObject* FindObjectAt(int x, int y) const;
    // The same over the composites that show something animated.
    CPDCompositeObject* FindAnimatedObjectAt(int x, int y) const;
    int FindInBuildList(const CPDCompositeObject* composite) const;
    CPDCompositeObject* GetCurrentBuild() const { return m_currentBuild; }
    void SetCurrentBuild(CPDCompositeObject* composite) { m_currentBuild = composite; }
    CPDCompositeObject* GetFirstBuild() const { return m_buildList.empty() ? nullptr : m_buildList.front(); }
    CPDCompositeObject* GetNextBuild(const CPDCompositeObject* composite) const;
    void ResetAllBuilds();
    void FinishAllBuilds();
    HDC* GetRenderDC() { return &m_renderDC; }
    // Reads the show's clock, so that delays are timed by what tests put in its place.
    DWORD StampTime();
    DWORD GetTimeStamp() const { return m_timeStamp; }

private:
    // The keys and mouse of a page whose sequence steps its own effects.
    bool OnKeyDownAnimated(UINT key);
    // After a slide-show key: the document's state and the document list to the host.
    void ReportKeyToHost();
    bool OnMouseAnimated(CDvViewBase* view, CPDCompositeObject* composite, int type);
    void StepBackFrom(int index);
    int ResetTimedDownFrom(int index);
    // Whether composite builds play (a sharing view can turn them off).
    bool BuildsPlay() const;

    std::vector<CPDCompositeObject*> m_objectList;
    std::vector<CPDCompositeObject*> m_buildList;
    CPDCompositeObject* m_currentBuild = nullptr;
    HDC m_renderDC = nullptr;
    DWORD m_timeStamp = 0;
    CPDCompositeObject* m_hovered = nullptr;
    BYTE m_autoAdvance = 0;
    BYTE m_armed = 0;
    DWORD m_armedTick = 0;

public:
    // Quick-start controls (page_controls.cpp). Offered to every composite of the page;
    // true when one accepted.
    bool SetControlProperty(const char* id, int option, DWORD_PTR value);
    bool GetControlProperty(const char* id, int option, DWORD_PTR* out);
    // Ends the hover state of a quick-start page; true.
    bool ResetHover();
    // Tells the controls under the pointer that it left; whether there were controls to tell.
    bool LeaveHoverControl();
    CPDCompositeObject* GetHoveredObject() const { return m_hovered; }
    // A control's change of look, handed to the page's event dispatcher (made on first use).
    bool OnControlEvent(CPDCompositeObject* composite, int code, DWORD_PTR value, DWORD_PTR extra) override;
    CPDPageEventDispatcher* GetEventDispatcher() const { return m_eventDispatcher.get(); }
    // Fills a named field of the page's texts with its value (8-bit texts in the system's
    // code page); nothing when any argument is missing.
    void ReplaceFieldTexts(const char* fieldName, const char* value, CPDDocument* document);

    const char* GetThumbnailFileName();
    bool ThumbnailFileExists();
    bool DeleteThumbnailFile();
    // info: the 40-byte bitmap information header as the caller has it; bits: its image bytes.
    bool WriteThumbnailFile(const void* info, const void* bits);

    // Drawing and rendering
    // Pixels across of a page rendered by RenderToDib.
    static constexpr int kRenderWidth = 1728;

    // The drawing's own lists: the background pass, the notes and the overlay drawn over a
    // building composite.
    void CollectBackgroundObjects();
    void CollectNotesObjects();
    const std::vector<CPDCompositeObject*>& GetNotesList() const { return m_notesList; }
    // Lays the notes text out in the notes view's rectangle: nothing without notes, or when a
    // range of the same width was set already. The line count is the laid-out height / 16.
    void SetDrawRange(HDC* view, LONG left, LONG top, LONG right, LONG bottom);
    SHORT GetNotesLineCount() const { return m_notesHeight; }
    void DrawTextBodies(HDC* dc);
    // The texts of the page's composites joined by "#xd#xa", and of its notes joined by
    // "\r\n"; null without text. The caller frees the text (PDFree).
    char* GetSlideText();
    char* GetText();
    std::vector<CPDCompositeObject*>& GetOverlayList() { return m_overlayList; }
    // Stable: equal keys keep the order they came in. Build settings are looked up on this page.
    void SortByKey(std::vector<CPDCompositeObject*>& list, bool byBuildOrder);
    // Set: the build list is filled but neither sorted nor stepped.
    void SetBuildsHeld(bool held) { m_buildsHeld = held ? 1 : 0; }
    static bool OverlapsAny(const std::vector<CPDCompositeObject*>& list, CPDCompositeObject* composite);
    // Whether the building composite's effect draws over the object: always, unless the
    // effect reveals the composite in place and the two do not overlap.
    bool BuildCoversObject(CPDCompositeObject* object, CPDCompositeObject* building);

    // Drawing into a DC whose logical units are the page's. A sorter's thumbnail shows the
    // page's rich-media components as frames, other drawings show their pictures.
    void Paint(HDC* dc, bool sortView = false);
    // The page's edge in light grey: its right and bottom edges as the page is turned; true.
    bool DrawFrame(HDC* dc);
    // A page with an animation sequence draws its objects as the animation leaves them,
    // without the targets being drawn by the sequence's frames.
    void DrawAnimatedContent(HDC* dc, bool plain, bool flag, CPDPage* target);
    // The application draws step by step itself: the page paints nothing.
    static bool InSingleStepDrawing();
    bool DrawWhole(HDC* dc);
    void DrawContent(HDC* dc, bool all, bool drawNodes, CPDPage* target);
    // The page's rich-media components, over its objects.
    void DrawComponentNodes(HDC* dc, bool sortView);
    // Draws the leading background objects (placement kinds 2 and 4; with all unset, at most
    // the first) for the animation bitmap and remembers how many it drew.
    void DrawBackgroundObjects(HDC* dc, bool all);
    // The first object of the object list that the animation bitmap does not hold.
    int GetFirstAnimatableIndex() const { return m_firstAnimatable; }
    int DrawObjectsInRect(HDC* dc, const RECT* rect);
    // Renders the page 1,728 pixels wide and stretches that onto the DC over the page's
    // rectangle; false for a page without a width or when a DC, bitmap or buffer cannot be made.
    bool RenderToDib(HDC* dc);
    // Lines of a rendering 1,728 pixels wide of a page of that size, rounded; 0 without a size.
    static int GetRenderHeight(int width, int height);

    // Off-screen buffers of a show: the background (the page as shown), the draw bitmap
    // each frame is composed in (selected into the render DC), and the DC frames go to.
    HBITMAP GetBackgroundBitmap() const { return m_backgroundBitmap; }
    // The page owns the bitmap from now on.
    // With rebuild, the page's animation sequence draws the background again from the page's
    // base image and its objects.
    void SetBackgroundBitmap(HBITMAP bitmap, bool rebuild = false);
    void ReleaseBackgroundBitmap(bool force);
    // The page rendered at the view's size becomes the background.
    void CreateBackgroundBitmap(CDvViewBase* view);
    void DrawBackground(HDC* dc);
    // Memory DCs compatible with the given one; false when they cannot be made.
    bool CreateRenderDCs(HDC* compatible);
    // Memory DCs from the application, with the view's page mapping.
    bool CreateRenderDCs(CDvViewBase* view);
    void DeleteRenderDCs();
    // The view's window DC as the target of shown frames, taken and given back.
    void AcquireViewDC(CDvViewBase* view);
    void ReleaseViewDC(CDvViewBase* view);
    // Fills the view around the page (outside 0, 0, width, height) in the window colour.
    void EraseOutsidePage(CDvViewBase* view, HDC* dc);
    void SelectDrawBitmap();
    void DeselectDrawBitmap();
    HBITMAP GetDrawBitmap() const { return m_drawBitmap; }
    void SetTargetDC(HDC dc) { m_targetDC = dc; }
    // Where shown frames go (the view's DC during a show).
    HDC* GetTargetDC() override { return &m_targetDC; }
    // Frame operations of the effect drawers; flags: kRender*.
    int RenderRect(CPDCompositeObject* composite, const RECT& rect, HDC* target, int flags) override;
    int RenderRectXYWH(CPDCompositeObject* composite, int x, int y, int width, int height, HDC* target,
                       int flags) override;
    int RenderRectPtSize(CPDCompositeObject* composite, POINTS position, POINTS size, HDC* target,
                         int flags) override;
    int PaintRect(const RECT& rect, HDC* target, int flags) override;
    int PaintRectXYWH(int x, int y, int width, int height, HDC* target, int flags) override;
    void BlitRect(const RECT& rect, int flags) override;
    // Draws the composites that meet the rectangle, as DrawObjectsInRect.
    int DrawObjectsPtSize(HDC* dc, POINTS position, POINTS size) override;
    // The transition settings of the page header; null without a header.
    PDTransitionInfo* GetTransition() override;
    void SetTransition(const PDTransitionInfo& info);

private:
    void CollectComposites(DWORD kind, std::vector<CPDCompositeObject*>& out);
    // The lists point into the tables: emptied before the tables go.
    void ClearObjectLists();
    void MakeDrawBitmapBackground();
    // Sends the draw bitmap as the view snapshot when the host takes them.
    void SendFrameSnapshot();

    std::vector<CPDCompositeObject*> m_notesList;
    RECT m_notesRange = {};
    bool m_hasNotesRange = false;
    SHORT m_notesHeight = 0;
    std::vector<CPDCompositeObject*> m_overlayList;
    BYTE m_buildsHeld = 0;
    HDC m_targetDC = nullptr;
    HDC m_backgroundDC = nullptr;
    HGDIOBJ m_previousBitmap = nullptr;
    HBITMAP m_drawBitmap = nullptr;
    HBITMAP m_backgroundBitmap = nullptr;
    BYTE m_inTransition = 0;
    BYTE m_animationShown = 0;
    // The view whose show the buffers serve, from CollectOverlay or BeginBuffers to EndBuffers.
    CDvViewBase* m_bufferView = nullptr;

public:

    CPDDocument* GetDocument() const { return m_document; }
    void ClearDocument() { m_document = nullptr; }

    // Set when the page was edited and must be written back.
    BYTE m_changed = 0;
    // Set on a page read for a print job.
    BYTE m_printPage = 0;
    // The page was loaded for the document's own use, not to be shown.
    BYTE m_keepWorking = 0;
    int m_animSequenceKey = -1;
    // The page's font set, made and read by the fonts part; the page only keeps it alive.
    std::shared_ptr<void> m_fontSet;
    std::shared_ptr<void>& GetFontSetSlot() override { return m_fontSet; }

private:
    bool ReadBody(CPDArchive& ar, BYTE mode);
    bool WriteBody(CPDArchive& ar, BYTE mode, bool early);
    CPDObjectTable* GetTableForAdd(CPDObject* object, int kind, bool shared);
    // Binds the children of the page's composites to the page's shapes, once every table is read.
    void BindComposites();
    void FindAnimSequence();

    // Declared before the tables: the sequence in a table reaches the page through it
    // until the tables are gone.
    std::unique_ptr<CPDPageAnimHost> m_animHost;
    // Loaded once, shown over trigger shapes; and the cursor it replaced.
    HCURSOR m_handCursor = nullptr;
    HCURSOR m_previousCursor = nullptr;
    HBITMAP m_animationBitmap = nullptr;
    int m_firstAnimatable = 1;
    CPDDocument* m_document;
    CPDPageHeader* m_header = nullptr;
    bool m_headerOwned = true;
    std::vector<std::unique_ptr<CPDObjectTable>> m_tables;
    CPDDWordArray m_fontKeys;
    CPDClockStamp m_clockStamp;
    std::string m_thumbnailName;
    // Owned by the page only while it lives in no table (its key is -1).
    CPDObject* m_animSequence = nullptr;
    CPDPageValueArray m_sharedInUse;
    PDPlacementSnapshot* m_placementSnapshot = nullptr;
    BYTE m_textRefresh = 0;
    // Set while a sorter's thumbnail is painted.
    bool m_sortViewDrawing = false;
    std::unique_ptr<CPDPageEventDispatcher> m_eventDispatcher;
};
