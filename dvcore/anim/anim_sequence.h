// The page animation sequence: the engine's entry for the page. It owns the main and the
// interactive effect sequences, steps them on keys, clicks and timer ticks, keeps the state
// shared with other participants, and redraws the animated parts of the page from an
// off-screen cache.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "../objects/anim_target.h"
#include "anim_behavior_host.h"
#include "anim_child_list.h"
#include "page_object.h"

class CPDAnimEffect;
class CPDAnimEffectSequence;
class CPDValueSet;
class IPDAnimPage;

inline constexpr UINT kAnimTimerId = 200001;
inline constexpr UINT kAnimTimerInterval = 30;
// The auto-play value while automatic play is off.
inline constexpr int kAnimAutoPlayOff = -10;
// At this many dirty rectangles they are merged into a region's before drawing.
inline constexpr size_t kAnimDirtyMergeCount = 10;

class CPDAnimSequence : public CPDObject, public IPDAnimRedraw {
public:
    CPDAnimSequence();
    ~CPDAnimSequence() override;
    CPDAnimSequence(const CPDAnimSequence&) = delete;
    CPDAnimSequence& operator=(const CPDAnimSequence&) = delete;
    // The page's and the importer's sequence.
    static CPDAnimSequence* CPDAnimSequenceForPage(IPDAnimPage* page);

    int GetDataSize() override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

    void SetPage(IPDAnimPage* page);
    IPDAnimPage* GetPage() const { return m_page; }
    void SetRecord(BYTE reserved, DWORD mainKey, BYTE interactiveCount);
    void SetInteractiveSequenceIds(const DWORD* keys, int count);
    // The sequence owns what it is given here until the page's table takes it.
    void SetMainSequence(CPDAnimEffectSequence* sequence);
    void AddInteractiveSequence(CPDAnimEffectSequence* sequence);
    CPDAnimEffectSequence* GetMainSequence() const { return m_main; }
    CPDAnimEffectSequence* GetInteractiveSequence(BYTE index) const { return m_interactive.At(index); }
    int GetInteractiveCount() const { return static_cast<int>(m_interactive.Size()); }
    DWORD GetMainKey() const { return m_mainKey; }
    const std::vector<DWORD>& GetInteractiveKeys() const { return m_interactiveKeys; }
    BYTE GetStoredInteractiveCount() const { return m_interactiveCount; }
    void LinkToPage(bool flag);
    void Prepare();
    // Shows and hides the page's targets as the sequences' start has them.
    void PrepareVisibility();
    // The text of `object` was cut anew after the page was prepared (a filled field).
    void RecountTextUnits(const CPDCompositeObject* object, const RECT* pageRect);
    void Reset();

    void StartAnimationTimer();
    void StopAnimationTimer();
    UINT GetTimerId() const { return m_timerId; }
    bool NextStep(const RECT* pageRect);
    bool PreviousStep(const RECT* pageRect);
    bool TriggerSequence(const RECT* pageRect, CPDAnimEffectSequence* sequence);
    void OnTimer(const RECT* pageRect);
    void Pause(bool releaseCache);
    void Resume(bool recreateCache);
    // Paused and its timer not started again since.
    bool IsPaused() const { return m_paused && m_timerId == 0; }
    void BeginAutoPlay(const RECT* pageRect, int playTime);
    void EndAutoPlay();
    int GetAutoPlayValue() const { return m_autoPlay; }
    DWORD GetPlayTime(bool fromCurrent);
    bool CanStep(bool forward);
    CPDValueSet* CaptureState();
    void ApplyState(const CPDValueSet* state, const RECT* pageRect);
    bool OnRemoteStep(int kind, const CPDValueSet* state, const RECT* pageRect, int value);
    int GetSequenceIndex(const CPDAnimEffectSequence* sequence) const;
    CPDAnimEffectSequence* GetSequenceByIndex(WORD index) const;
    CPDValueSet* GetStateRecord() const { return m_state.get(); }

    // The state record, kept as the sequences play.
    void AnnounceStep(int kind, int value);
    void RecordClickIndex(CPDAnimEffectSequence* sequence, int clickIndex, DWORD value);
    void RecordEffectState(CPDAnimEffectSequence* sequence, int effectIndex, bool ended, DWORD elapsed);
    void RemoveEffectState(CPDAnimEffectSequence* sequence, int effectIndex);
    void ReportElapsed(int seconds);

    // The drawing cache.
    void SetObjectList(const std::vector<CPDObject*>& list);
    void SetPageBaseBitmap(HBITMAP bitmap) { m_baseBitmap = bitmap; }
    void SetBackgroundBitmap(HBITMAP bitmap, bool rebuild);
    void PutBackgroundBitmap(HBITMAP bitmap) { m_backgroundBitmap = bitmap; }
    HBITMAP GetPageBaseBitmap() const { return m_baseBitmap; }
    HBITMAP GetBackgroundBitmap() const { return m_backgroundBitmap; }
    bool CreateDrawCache();
    void ReleaseDrawCache();
    bool IsCacheCreated() const { return m_cacheCreated; }
    HDC* GetFrameDC() { return &m_frameDC; }
    HBITMAP GetFrameBitmap() const { return m_frameBitmap; }
    // A bitmap selected into the frame DC and taken out again: the frame bitmap is lent out
    // (a bitmap is selected into one DC at a time) and given back the same way.
    void SelectFrameBitmap(HBITMAP bitmap);
    void DeselectFrameBitmap();
    void AddRunningTarget(CPDAnimTarget* target);
    void RemoveRunningTarget(CPDAnimTarget* target);
    int GetRunningTargetCount() const { return static_cast<int>(m_running.size()); }
    const CPDAnimTarget& GetRunningTarget(int i) const { return m_running[static_cast<size_t>(i)].target; }
    WORD GetRunningTargetUses(int i) const { return m_running[static_cast<size_t>(i)].uses; }
    // The targets being drawn, in drawing order; the page leaves them out of its own drawing.
    void CopyObjectList(std::vector<const CPDAnimTarget*>* out) const {
        out->clear();
        for (const RunningTarget& entry : m_running) {
            out->push_back(&entry.target);
        }
    }
    void InvalidateTargetRect(const RECT* rect) override;
    void ClearDirtyRects() { m_dirty.clear(); }
    const std::vector<RECT>& GetDirtyRects() const { return m_dirty; }
    // Ten or more rectangles become the rectangles of their union.
    void MergeDirtyRects();
    void DrawFrame();
    // The first entry of the object list that the frames and the background draw.
    size_t FirstDrawnIndex() const;
    // The quick-start document with an active view.
    bool QuickStartShown() const;
    void Redraw();
    void RedrawAll();
    void RedrawDirty();
    // The window was painted from the page, which leaves out the targets the frames draw:
    // they are drawn over it again as they stand.
    void RedrawOverPaint();
    void RebuildBackground();
    // A copy of the frames kept for the application's view snapshots, when it takes them.
    void PrepareSnapshot(HBITMAP bitmap);
    bool HasSnapshot() const { return m_snapshotDC != nullptr; }

private:
    struct RunningTarget {
        CPDAnimTarget target;
        WORD uses = 0;
    };
    bool HasMain() const { return m_main != nullptr; }
    template <typename Fn>
    void ForEachSequence(Fn fn);
    HDC* DrawContext() { return &m_frameDC; }
    void DropMain();
    // Restores the dirty rectangles of the frame from the background, or copies them from
    // the frame to the window.
    void RestoreDirty();
    void CopyDirtyToWindow();
    void ReleaseSnapshot();
    void SendSnapshot();
    // The sequence and effect a state entry names; false for an entry that names nothing here.
    bool ResolveEntry(WORD sequenceIndex, WORD effectIndex, CPDAnimEffectSequence** sequence,
                      CPDAnimEffect** effect) const;
    void CompleteFromState(CPDAnimEffectSequence* sequence, CPDAnimEffect* effect, const RECT* pageRect);
    void RevertFromState(CPDAnimEffectSequence* sequence, CPDAnimEffect* effect, const RECT* pageRect);
    void ReportState();

    BYTE m_reserved = 0;
    DWORD m_mainKey = kPDNoKey;
    BYTE m_interactiveCount = 0;
    std::vector<DWORD> m_interactiveKeys;
    bool m_hasInteractiveKeys = false;
    CPDAnimEffectSequence* m_main = nullptr;
    bool m_ownsMain = false;
    AnimChildList<CPDAnimEffectSequence> m_interactive;
    IPDAnimPage* m_page = nullptr;
    UINT m_timerId = 0;
    DWORD m_pauseTick = 0;
    bool m_paused = false;
    std::unique_ptr<CPDValueSet> m_state;
    int m_autoPlay = kAnimAutoPlayOff;
    bool m_prepared = false;

    std::vector<CPDObject*> m_objects;
    std::vector<RunningTarget> m_running;
    std::vector<RECT> m_dirty;
    HBITMAP m_baseBitmap = nullptr;
    HBITMAP m_backgroundBitmap = nullptr;
    HDC m_baseDC = nullptr;
    HDC m_frameDC = nullptr;
    HBITMAP m_frameBitmap = nullptr;
    HGDIOBJ m_frameFirstBitmap = nullptr;
    HGDIOBJ m_frameReplaced = nullptr;
    HDC m_windowDC = nullptr;
    HDC m_spareDC = nullptr;
    HBITMAP m_spareBitmap = nullptr;
    HGDIOBJ m_spareFirstBitmap = nullptr;
    bool m_cacheCreated = false;
    HDC m_snapshotDC = nullptr;
    HBITMAP m_snapshotBitmap = nullptr;
    HGDIOBJ m_snapshotFirst = nullptr;
};
