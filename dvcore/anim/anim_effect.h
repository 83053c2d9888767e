// The effect: its stored record in both forms with the two companion views of its
// parameters and information, its behaviour nodes and text-unit copies, and its playback
// (passes, end state, revert, after-effects).
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "../objects/anim_target.h"
#include "anim_child_list.h"
#include "anim_node.h"
#include "anim_timing.h"
#include "page_object.h"

class CPDAnimEffectSequence;
class CPDAnimSequence;
class IPDAnimPage;

inline constexpr BYTE kAnimTextUnitParagraph = 0;
inline constexpr BYTE kAnimTextUnitLetter = 1;
inline constexpr BYTE kAnimTextUnitWord = 2;

inline constexpr BYTE kAnimAfterNone = 0;
inline constexpr BYTE kAnimAfterDim = 1;
inline constexpr BYTE kAnimAfterHide = 2;
inline constexpr BYTE kAnimAfterHideOnClick = 3;

inline constexpr int kAnimEffectParamsSize = 16;
inline constexpr int kAnimEffectInfoSize = 18;

struct AnimEffectRecord {
    DWORD target = kPDNoKey;
    WORD index = 0;
    AnimTiming timing;
    WORD effectType = 0;
    // Parameters: carried, not played.
    BYTE direction = 0;
    WORD amount = 0;
    WORD size = 0;
    BYTE firstColor[3] = {};
    BYTE secondColor[3] = {};
    BYTE relative = 0;
    DWORD fontKey = kPDNoKey;
    // Information.
    BYTE afterEffect = 0;
    BYTE animateBackground = 0;
    BYTE textInReverse = 0;
    BYTE buildLevel = 0;
    BYTE dimColor[3] = {};
    BYTE playFlags = 0;
    BYTE soundType = 0;
    DWORD soundKey = kPDNoKey;
    BYTE textUnit = 0;
    DWORD textUnitDelay = 0;
    WORD textRangeStart = 0;
    WORD textRangeEnd = 0;
    // From 1; 0 none.
    WORD paragraph = 0;
    BYTE exit = 0;
    WORD nodeCount = 0;
};

// A view over a fixed-size part of an effect record, read and written as an embedded
// record (latest form) or bare (early form).
class CPDAnimEffectPartRecord : public CPDObject {
public:
    CPDAnimEffectPartRecord(AnimEffectRecord* record, int size) : m_record(record), m_size(size) {}
    int GetDataSize() override { return 0; }
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

protected:
    virtual void Encode(BYTE* out) const = 0;
    virtual void Decode(const BYTE* in) = 0;
    AnimEffectRecord* m_record;

private:
    bool ReadPart(CPDArchive& ar);
    bool WritePart(CPDArchive& ar);
    int m_size;
};

class CPDAnimEffectParamsRecord : public CPDAnimEffectPartRecord {
public:
    explicit CPDAnimEffectParamsRecord(AnimEffectRecord* record) : CPDAnimEffectPartRecord(record, kAnimEffectParamsSize) {}

protected:
    void Encode(BYTE* out) const override;
    void Decode(const BYTE* in) override;
};

class CPDAnimEffectInfoRecord : public CPDAnimEffectPartRecord {
public:
    explicit CPDAnimEffectInfoRecord(AnimEffectRecord* record) : CPDAnimEffectPartRecord(record, kAnimEffectInfoSize) {}

protected:
    void Encode(BYTE* out) const override;
    void Decode(const BYTE* in) override;
};

class CPDAnimEffect : public CPDObject {
public:
    CPDAnimEffect();
    explicit CPDAnimEffect(CPDAnimEffectSequence* owner);
    ~CPDAnimEffect() override;
    CPDAnimEffect(const CPDAnimEffect&) = delete;
    CPDAnimEffect& operator=(const CPDAnimEffect&) = delete;

    int GetDataSize() override;
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

    // The importer's whole record, node count included.
    void SetTiming(const AnimEffectRecord& record);
    AnimEffectRecord& GetTiming() { return m_record; }
    const AnimEffectRecord& GetTiming() const { return m_record; }
    bool SetBehaviorNodeIds(const DWORD* keys, int count);
    bool HasNodeKeys() const { return m_hasKeys; }
    const std::vector<DWORD>& GetNodeKeys() const { return m_keys; }
    // The effect owns a node added here until the page's table takes it.
    void AddBehaviorNode(CPDAnimBehaviorNode* node);
    CPDAnimBehaviorNode* GetBehaviorNode(int i) const { return m_nodes.At(static_cast<size_t>(i)); }
    int GetBehaviorNodeCount() const { return static_cast<int>(m_nodes.Size()); }
    void SetOwnerSequence(CPDAnimEffectSequence* sequence) { m_sequence = sequence; }
    CPDAnimEffectSequence* GetOwnerSequence() const { return m_sequence; }
    IPDAnimPage* GetPage() const;
    void LinkToPage(bool flag);

    // Playback.
    CPDAnimTarget* GetTargetRecord();
    void GetTargetBounds(RECT* out);
    int GetTextUnitCount();
    void BuildTextUnitCopies();
    void SplitTargetText();
    void DeleteTextUnitCopies();
    // The target's text changed after the page was prepared (a filled field): its units are
    // counted and their copies made again, so that the effect plays the text it now shows.
    void RecountTextUnits();
    // After such a recount, once the units look as before the start of the page's effects:
    // those this effect has moved, while it plays (`playing`) or once it has played, are put
    // where it has them.
    // `now` is the clock's time, for the units whose turn has come while it plays.
    void RestoreTextUnits(HDC* dc, const RECT* pageRect, CPDAnimSequence* sequence, bool playing, DWORD now);
    int GetTextUnitCopyCount() const { return static_cast<int>(m_copies.size()); }
    CPDAnimBehaviorNode* GetTextUnitCopy(int i) const;
    bool IsVisibleBeforeStart() const;
    void PrepareVisibility(CPDAnimSequence* sequence);
    void Start(DWORD tick);
    bool CheckStart(DWORD elapsed);
    bool CheckPass(DWORD elapsed, bool* ended, bool* flip);
    void Advance(HDC* dc, DWORD tick, const RECT* pageRect, CPDAnimSequence* sequence);
    void ApplyRunning(HDC* dc, DWORD tick, const RECT* pageRect, CPDAnimSequence* sequence);
    void Complete(HDC* dc, const RECT* pageRect, CPDAnimSequence* sequence, bool flag);
    void Revert(HDC* dc, const RECT* pageRect, CPDAnimSequence* sequence, bool flag);
    void ResetState(bool resetNodes);
    void MarkFinished(bool markNodes);
    void SetReverse(bool value, bool toggle) { m_reverse = toggle ? (m_reverse != value) : value; }
    bool IsReversed() const { return m_reverse; }
    void ShiftStart(DWORD delta);
    void RegisterTargets(CPDAnimSequence* sequence);
    void UnregisterTargets(CPDAnimSequence* sequence);
    bool ApplyDim(CPDAnimSequence* sequence);
    bool UndoDim(CPDAnimSequence* sequence);
    bool Hide(CPDAnimSequence* sequence);
    bool Unhide(CPDAnimSequence* sequence);
    bool IsStarted() const { return m_started; }
    bool IsFinished() const { return m_finished; }
    DWORD GetStartTick() const { return m_startTick; }
    DWORD GetOnePassDuration();
    DWORD GetActiveDuration(bool finite);
    DWORD GetPassCount();
    DWORD GetPassCounter() const { return m_passes; }
    // Nodes of the effect in playing order: its own, then the text-unit copies.
    int GetAllNodeCount() const { return static_cast<int>(m_nodes.Size() + m_copies.size()); }
    CPDAnimBehaviorNode* GetNodeInOrder(int i) const;
    int GetRunningNodeCount() const { return static_cast<int>(m_running.size()); }
    void RemoveRunningNode(CPDAnimBehaviorNode* node);

private:
    CPDAnimTimingCalc MakeCalc();
    bool ReadFields(CPDArchive& ar, bool early);
    void WriteFields(CPDArchive& ar, bool early);
    void AddRunningNode(CPDAnimBehaviorNode* node);
    // Adds the target's bounds to the sequence's dirty rectangles.
    void InvalidateTarget(CPDAnimSequence* sequence);
    // The hide after-effect's change to the target, without its applied flag.
    void HideTarget(CPDAnimSequence* sequence);
    // Saves the text's colours and puts the dim colour over them (after the effect, and again
    // over units cut anew by a fill).
    void DimTarget(CPDAnimSequence* sequence);

    AnimEffectRecord m_record;
    CPDAnimTimingRecord m_timingRecord;
    CPDAnimEffectParamsRecord m_paramsRecord;
    CPDAnimEffectInfoRecord m_infoRecord;
    AnimChildList<CPDAnimBehaviorNode> m_nodes;
    std::vector<DWORD> m_keys;
    bool m_hasKeys = false;
    CPDAnimEffectSequence* m_sequence = nullptr;

    std::vector<std::unique_ptr<CPDAnimBehaviorNode>> m_copies;
    int m_unitCount = 0;
    std::unique_ptr<CPDAnimTarget> m_target;
    bool m_targetBuilt = false;
    std::vector<CPDAnimBehaviorNode*> m_running;
    bool m_started = false;
    bool m_finished = false;
    WORD m_finishedNodes = 0;
    DWORD m_startTick = 0;
    bool m_onePassKnown = false;
    DWORD m_onePass = 0;
    // Kept per kind of request: an endless repeat answers differently to each.
    bool m_activeKnown[2] = {};
    DWORD m_active[2] = {};
    DWORD m_passes = 0;
    bool m_reverse = false;
    BYTE* m_savedColors = nullptr;
    int m_savedColorCount = 0;
    bool m_afterApplied = false;
};
