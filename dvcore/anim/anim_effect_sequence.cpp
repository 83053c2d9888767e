// The effect sequence: stored record and playback in click groups.
#include "anim_effect_sequence.h"

#include <algorithm>
#include <new>

#include "../objects/anim_clock.h"
#include "../objects/value_set.h"
#include "anim_page.h"
#include "anim_sequence.h"
#include "archive.h"
#include "object_types.h"

namespace {

// Length field width handed to WriteHeaderOnly for a record that was not read back and so has no
// m_readLengthWidth of its own.
constexpr int kSequenceLengthWidth = 4;
constexpr int kSequenceFixedSize = 14;
// The repeatCount value of an effect that repeats without end. Such an effect does not hold up the
// sequence: later groups take it along as a carried member.
constexpr LONG kEndlessRepeat = -2;
// Seconds the application waits at least after a sequence played through in automatic play.
constexpr int kSequenceEndSeconds = 5;

}  // namespace

CPDAnimEffectSequence::CPDAnimEffectSequence() {
    m_header.m_type = kPDTypeAnimEffectSequence;
    m_header.m_key = kPDNoKey;
}

CPDAnimEffectSequence::CPDAnimEffectSequence(CPDAnimSequence* owner) : CPDAnimEffectSequence() {
    m_owner = owner;
}

CPDAnimEffectSequence::~CPDAnimEffectSequence() = default;

// Sums the fixed part and the sizes of the effects currently in the list, so the result depends on
// whether the effects have been linked or added yet.
int CPDAnimEffectSequence::GetDataSize() {
    int size = kSequenceFixedSize;
    for (CPDAnimEffect* effect : m_effects.Items()) {
        size += effect->GetDataSize();
    }
    return size;
}

// Reads just the keys of the effects. The effect list stays empty until LinkToPage looks the keys
// up in the page.
bool CPDAnimEffectSequence::ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int) {
    m_document = doc;
    m_effects.Clear();
    ClearPlayState();
    if (PDRemainingBytes(ar) < 2) {
        return false;
    }
    ar.ReadWord(m_storedCount);
    // Each key takes 4 bytes, so a count of 3 needs 12 more bytes. Checking before the resize
    // keeps a wrong count from allocating keys the archive cannot fill.
    if (PDRemainingBytes(ar) < 4 * static_cast<int>(m_storedCount)) {
        return false;
    }
    m_keys.resize(m_storedCount);
    for (DWORD& key : m_keys) {
        ar.ReadDWord(key);
    }
    m_hasKeys = true;
    return true;
}

bool CPDAnimEffectSequence::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    IPDAnimPage* page = GetPage();
    // Effects held here without keys are first handed to the page, because the record stores keys
    // and not the effects themselves.
    if (!m_hasKeys && page && !m_effects.Empty()) {
        std::vector<DWORD> keys;
        for (size_t i = 0; i < m_effects.Size(); ++i) {
            int key = page->AddAnimationObject(m_effects.At(i));
            // A key of 0 means the page did not take the effect. The partial key list is dropped,
            // and the record is then written with a count of zero.
            if (key == 0) {
                keys.clear();
                break;
            }
            // The page's table owns the effect from here on. Without this the list would still
            // count as its owner too.
            m_effects.Disown(i);
            keys.push_back(static_cast<DWORD>(key));
        }
        if (!keys.empty()) {
            m_keys = keys;
            m_hasKeys = true;
            m_storedCount = static_cast<WORD>(keys.size());
        }
    }
    // A record read back is written in the width it was read with, or wider when it grew.
    WriteHeaderOnly(ar, m_readLengthWidth ? m_readLengthWidth : kSequenceLengthWidth);
    if (!m_hasKeys) {
        ar.WriteWord(0);
        return true;
    }
    ar.WriteWord(m_storedCount);
    // The count can be larger than the key list, since SetEffectCount and SetEffectIds set them
    // separately. Missing entries are padded: a count of 3 with keys 7 and 9 writes 7, 9,
    // kPDNoKey.
    for (WORD i = 0; i < m_storedCount; ++i) {
        ar.WriteDWord(i < m_keys.size() ? m_keys[i] : kPDNoKey);
    }
    return true;
}

// In this form the effects follow the count in full instead of being named by keys, so they are
// created here and owned by the list until LinkToPage gives them to the page.
bool CPDAnimEffectSequence::ReadEarly(CPDArchive& ar) {
    m_effects.Clear();
    ClearPlayState();
    m_keys.clear();
    m_hasKeys = false;
    if (PDRemainingBytes(ar) < 2) {
        return false;
    }
    ar.ReadWord(m_storedCount);
    for (WORD i = 0; i < m_storedCount; ++i) {
        auto* effect = new (std::nothrow) CPDAnimEffect(this);
        if (!effect) {
            return false;
        }
        // The effect joins the list before it is read, so a failed read leaves it owned by the
        // list and not leaked.
        m_effects.Add(effect, true);
        effect->SetDocument(m_document);
        effect->AttachDocument(m_document);
        if (!effect->ReadEarly(ar)) {
            return false;
        }
    }
    return true;
}

bool CPDAnimEffectSequence::WriteEarly(CPDArchive& ar) {
    // The count comes from the list and not from m_storedCount, so it matches the number of
    // effects written after it.
    ar.WriteWord(static_cast<WORD>(m_effects.Size()));
    for (CPDAnimEffect* effect : m_effects.Items()) {
        if (!effect->WriteEarly(ar)) {
            return false;
        }
    }
    return true;
}

// Copies the keys but leaves m_storedCount alone. LinkToPage and WriteBody go by that count, so
// the caller has to set it with SetEffectCount as well.
bool CPDAnimEffectSequence::SetEffectIds(const DWORD* keys, int count) {
    if (!keys || count < 0) {
        return false;
    }
    m_keys.assign(keys, keys + count);
    m_hasKeys = true;
    return true;
}

void CPDAnimEffectSequence::AddEffect(CPDAnimEffect* effect) {
    if (effect) {
        effect->SetOwnerSequence(this);
        m_effects.Add(effect, true);
    }
}

IPDAnimPage* CPDAnimEffectSequence::GetPage() const {
    return m_owner ? m_owner->GetPage() : nullptr;
}

// Works in two directions. With keys, the effect list is rebuilt from the page's objects; without
// keys, the effects held here are registered with the page and the keys it returns are kept.
void CPDAnimEffectSequence::LinkToPage(bool flag) {
    IPDAnimPage* page = GetPage();
    if (m_hasKeys) {
        m_effects.Clear();
        ClearPlayState();
        if (!page) {
            return;
        }
        for (WORD i = 0; i < m_storedCount && i < m_keys.size(); ++i) {
            auto* effect = dynamic_cast<CPDAnimEffect*>(page->GetObjectByKey(static_cast<int>(m_keys[i])));
            // The same effect listed twice would play and revert twice over.
            if (!effect || std::find(m_effects.Items().begin(), m_effects.Items().end(), effect) != m_effects.Items().end()) {
                continue;
            }
            // Added without ownership, as the page's table holds the effect. Keys that name no
            // effect were skipped, so the list can be shorter than m_storedCount and its indexes
            // need not match those of m_keys.
            m_effects.Add(effect, false);
            effect->SetOwnerSequence(this);
            effect->LinkToPage(flag);
        }
        return;
    }
    if (!page || m_effects.Empty()) {
        return;
    }
    std::vector<DWORD> keys;
    for (size_t i = 0; i < m_effects.Size(); ++i) {
        CPDAnimEffect* effect = m_effects.At(i);
        int key = page->AddAnimationObject(effect);
        // An effect that gets no key stays owned by this list.
        if (key != 0) {
            m_effects.Disown(i);
        }
        keys.push_back(static_cast<DWORD>(key));
        effect->LinkToPage(flag);
    }
    m_keys = keys;
    m_hasKeys = true;
}

// Playback

bool CPDAnimEffectSequence::IsClick(const CPDAnimEffect* e) {
    // A click on a shape opens a group in the same way as a plain click.
    BYTE trigger = e->GetTiming().timing.trigger;
    return trigger == kAnimTriggerOnClick || trigger == kAnimTriggerOnShapeClick;
}

bool CPDAnimEffectSequence::IsWithPrevious(const CPDAnimEffect* e) {
    return e->GetTiming().timing.trigger == kAnimTriggerWithPrevious;
}

bool CPDAnimEffectSequence::IsAfterPrevious(const CPDAnimEffect* e) {
    return e->GetTiming().timing.trigger == kAnimTriggerAfterPrevious;
}

// Moves the click index and tells the owner. The index is kAnimClickNone before the first click,
// then the position of the effect the next click starts, and Count() when no click effect is left.
void CPDAnimEffectSequence::SetClick(int index) {
    m_clickIndex = index;
    if (m_owner) {
        m_owner->RecordClickIndex(this, index, 0);
    }
}

// Unlike SetClick this does not report to the owner, and a value out of range leaves the index
// unchanged.
void CPDAnimEffectSequence::SetClickIndex(int index) {
    if (index >= kAnimClickNone && index <= Count()) {
        m_clickIndex = index;
    }
}

// Collects the effects that run together from one starting point. With the triggers click, with,
// with, after, BuildGroup(0) takes 0 to 2, and effect 3 waits for ContinueAfterTick. An index out
// of range leaves the group empty. Neither m_started nor m_groupStart is set here; the callers see
// to both.
void CPDAnimEffectSequence::BuildGroup(int from) {
    m_group.clear();
    m_completed = 0;
    m_carried = 0;
    if (from < 0 || from >= Count()) {
        return;
    }
    m_group.push_back(At(from));
    int i = from + 1;
    // An after-previous effect normally waits for the group before it. Behind an effect of
    // indefinite duration there is no end to wait for, so it joins the same group.
    while (i < Count() && IsAfterPrevious(At(i)) && At(i - 1)->GetTiming().timing.duration == kAnimIndefiniteDuration) {
        m_group.push_back(At(i++));
    }
    while (i < Count() && IsWithPrevious(At(i))) {
        m_group.push_back(At(i++));
    }
    m_groupActive = true;
}

// Looks for the next click effect behind the current index. With the triggers click, with, after,
// click, index 0 moves to 3, and the next call moves to Count(), which is 4.
void CPDAnimEffectSequence::AdvanceClickIndex() {
    int i = m_clickIndex + 1;
    while (i < Count() && !IsClick(At(i))) {
        ++i;
    }
    SetClick(i < Count() ? i : Count());
}

void CPDAnimEffectSequence::StepBackClickIndex() {
    int i = std::min(m_clickIndex, Count()) - 1;
    while (i >= 0 && !IsClick(At(i))) {
        --i;
    }
    // If no click effect lies before the index, the step goes to 0, so leading effects that start
    // without a click can still be stepped back over.
    if (i >= 0) {
        SetClick(i);
    } else if (m_clickIndex > 0) {
        SetClick(0);
    }
}

// Finds the effects whose after-effects fall due when effect e begins. With the triggers click,
// with, click, e = 2 gives the range 0 to 1. For e = 1 the result is false, because a
// with-previous effect starts along with its leader, for which the range was already handled. On
// false, first and last are not written.
bool CPDAnimEffectSequence::AfterEffectRange(int e, int* first, int* last) const {
    if (e < Count() && e >= 0 && IsWithPrevious(At(e))) {
        return false;
    }
    int end = std::min(e, Count()) - 1;
    if (end < 0) {
        return false;
    }
    int start = end;
    while (start > 0 && IsWithPrevious(At(start))) {
        --start;
    }
    *first = start;
    *last = end;
    return true;
}

// An effect's dim or hide takes place when the following step begins, so it is applied from the
// position of the effect that comes next, or from Count() for the last group.
bool CPDAnimEffectSequence::ApplyAfterEffectsBefore(int e, bool redraw, CPDAnimSequence* sequence) {
    int first = 0;
    int last = -1;
    if (!AfterEffectRange(e, &first, &last)) {
        return false;
    }
    bool result = false;
    for (int i = first; i <= last; ++i) {
        BYTE after = At(i)->GetTiming().afterEffect;
        if (after == kAnimAfterDim) {
            result = At(i)->ApplyDim(sequence);
        } else if (after == kAnimAfterHideOnClick) {
            result = At(i)->Hide(sequence);
        }
    }
    if (redraw && result && sequence) {
        sequence->RedrawAll();
    }
    return result;
}

bool CPDAnimEffectSequence::UndoAfterEffectsBefore(int e, bool redraw, CPDAnimSequence* sequence) {
    int first = 0;
    int last = -1;
    if (!AfterEffectRange(e, &first, &last)) {
        return false;
    }
    bool acted = false;
    // Runs backwards, in the opposite order to ApplyAfterEffectsBefore.
    for (int i = last; i >= first; --i) {
        BYTE after = At(i)->GetTiming().afterEffect;
        if (after == kAnimAfterDim) {
            // The call stands left of the || so that it runs even when an earlier member has
            // already acted.
            acted = At(i)->UndoDim(sequence) || acted;
        } else if (after == kAnimAfterHideOnClick) {
            acted = At(i)->Unhide(sequence) || acted;
        }
        if (!IsWithPrevious(At(i))) {
            break;
        }
    }
    if (redraw && acted && sequence) {
        sequence->RedrawAll();
    }
    return acted;
}

// Takes unfinished endless effects from positions a to b into the current group. They are appended
// behind the group's own members, so the own ones fill the first size minus m_carried places,
// which GroupTimedOut and ContinueAfterTick rely on. Call it after BuildGroup, which empties the
// group and zeroes m_carried.
void CPDAnimEffectSequence::CollectCarried(int a, int b) {
    m_carried = 0;
    for (int i = std::max(a, 0); i <= b && i < Count(); ++i) {
        CPDAnimEffect* e = At(i);
        if (e->IsFinished() || e->GetTiming().timing.repeatCount != kEndlessRepeat) {
            continue;
        }
        if (std::find(m_group.begin(), m_group.end(), e) != m_group.end()) {
            continue;
        }
        m_group.push_back(e);
        // The effect starts over, because its times are now measured from the start of the new
        // group.
        e->ResetState(true);
        ++m_carried;
    }
}

void CPDAnimEffectSequence::RegisterGroupTargets(bool redraw, CPDAnimSequence* sequence) {
    if (!sequence) {
        return;
    }
    for (CPDAnimEffect* e : m_group) {
        e->RegisterTargets(sequence);
    }
    if (redraw) {
        sequence->RebuildBackground();
    }
}

// Goes by the members in m_group, so it has to run before the group is cleared or rebuilt.
// Otherwise the targets of the old members would stay registered.
void CPDAnimEffectSequence::UnregisterGroupTargets(bool redraw, CPDAnimSequence* sequence) {
    if (!sequence) {
        return;
    }
    for (CPDAnimEffect* e : m_group) {
        e->UnregisterTargets(sequence);
    }
    if (redraw) {
        sequence->RebuildBackground();
    }
}

void CPDAnimEffectSequence::StartGroup(CPDAnimSequence* sequence) {
    if (m_group.empty()) {
        return;
    }
    RegisterGroupTargets(true, sequence);
    // The zero point for the times of all members: Advance and GroupTimedOut measure from here.
    m_groupStart = PDGetAnimTicks();
}

// Forgets the running group but keeps the click index and the automatic play flags.
void CPDAnimEffectSequence::ClearPlayState() {
    m_group.clear();
    m_started.clear();
    m_groupStart = 0;
    m_completed = 0;
    m_carried = 0;
    m_groupActive = false;
}

void CPDAnimEffectSequence::RemoveStarted(CPDAnimEffect* e) {
    m_started.erase(std::remove(m_started.begin(), m_started.end(), e), m_started.end());
}

bool CPDAnimEffectSequence::IsStartedMember(CPDAnimEffect* e) const {
    return std::find(m_started.begin(), m_started.end(), e) != m_started.end();
}

// Takes restarted endless effects out of the started list. Advance puts each one back once its
// start is due on the new group's clock.
void CPDAnimEffectSequence::DropEndlessFromStarted() {
    for (CPDAnimEffect* e : m_group) {
        if (e->GetTiming().timing.repeatCount == kEndlessRepeat) {
            RemoveStarted(e);
        }
    }
}

void CPDAnimEffectSequence::Announce(int kind) {
    if (m_owner) {
        m_owner->AnnounceStep(kind, 0);
    }
}

void CPDAnimEffectSequence::ReportEnd(CPDAnimSequence* sequence) {
    if (m_autoPlay && m_clickIndex == Count() && sequence) {
        sequence->ReportElapsed(kSequenceEndSeconds);
    }
}

// Starts the leading group without a click when the first effect does not wait for one. With the
// triggers after, with, click, effects 0 and 1 run and the click index moves to 2. As the index is
// then no longer kAnimClickNone, a second call does nothing.
void CPDAnimEffectSequence::Reset(CPDAnimSequence* sequence, bool main) {
    if (m_clickIndex != kAnimClickNone || m_effects.Empty()) {
        return;
    }
    CPDAnimEffect* first = At(0);
    if (IsClick(first) || (!main && first->GetTiming().effectType != 30001)) {
        return;
    }
    BuildGroup(0);
    AdvanceClickIndex();
    RegisterGroupTargets(true, sequence);
    m_groupStart = PDGetAnimTicks();
}

// Finishes the running step at once and opens the next. The click index already points past the
// running step, so that step ends one before it and reaches back to its opening click. With the
// triggers click, with, click, with and index 2, effects 0 and 1 are completed, group 2 to 3
// starts and the index becomes 4.
bool CPDAnimEffectSequence::SkipGroup(HDC* dc, const RECT* rect, CPDAnimSequence* sequence) {
    bool started = false;
    const int end = std::min(m_clickIndex, Count()) - 1;
    int begin = end;
    while (begin > 0 && !IsClick(At(begin))) {
        --begin;
    }
    begin = std::max(begin, 0);
    for (int i = begin; i <= end; ++i) {
        CPDAnimEffect* e = At(i);
        const AnimTiming& t = e->GetTiming().timing;
        // An endless effect of finite duration is not completed here; CollectCarried below lets it
        // run on beside the next group.
        if (e->IsFinished() || (t.repeatCount == kEndlessRepeat && t.duration != kAnimIndefiniteDuration)) {
            continue;
        }
        ApplyAfterEffectsBefore(i, false, sequence);
        e->Complete(dc, rect, sequence, false);
        started = true;
    }
    UnregisterGroupTargets(false, sequence);
    if (sequence) {
        sequence->RedrawAll();
    }
    // Has to follow UnregisterGroupTargets, which needs the old members, and precede BuildGroup,
    // which does not empty m_started.
    ClearPlayState();
    if (m_clickIndex >= 0 && m_clickIndex < Count()) {
        BuildGroup(m_clickIndex);
        AdvanceClickIndex();
        started = true;
    }
    CollectCarried(0, end);
    StartGroup(sequence);
    return started;
}

bool CPDAnimEffectSequence::Next(HDC* dc, const RECT* rect, CPDAnimSequence* sequence) {
    if (m_effects.Empty()) {
        return false;
    }
    // A click during a running group cuts it short. If SkipGroup neither completed nor opened
    // anything, the click is used for the closing after-effects.
    if (!m_group.empty()) {
        if (SkipGroup(dc, rect, sequence)) {
            return true;
        }
        return ApplyAfterEffectsBefore(Count(), true, sequence);
    }
    m_started.clear();
    if (m_clickIndex >= kAnimClickNone && m_clickIndex < Count()) {
        // Before the first click, effect 0 opens the group whatever its trigger, and
        // AdvanceClickIndex then searches from 1.
        if (m_clickIndex == kAnimClickNone) {
            m_clickIndex = 0;
        }
        BuildGroup(m_clickIndex);
        AdvanceClickIndex();
        StartGroup(sequence);
        return true;
    }
    // A last click can still dim or hide the final group.
    return ApplyAfterEffectsBefore(Count(), true, sequence);
}

bool CPDAnimEffectSequence::Previous(HDC* dc, const RECT* rect, CPDAnimSequence* sequence) {
    if (m_effects.Empty() || m_clickIndex <= 0) {
        return false;
    }
    // At the end, the first step back takes away just the closing after-effects, if there are any.
    // The next one reverts the last group.
    if (m_clickIndex == Count() && UndoAfterEffectsBefore(Count(), true, sequence)) {
        return true;
    }
    const int old = std::min(m_clickIndex, Count());
    StepBackClickIndex();
    // Reverts from the last effect to the first of the step. With click effects at 0 and 2 and
    // four effects in all, stepping back from index 4 moves to 2 and reverts 3, then 2.
    for (int i = old - 1; i >= m_clickIndex && i >= 0; --i) {
        CPDAnimEffect* e = At(i);
        if (e->IsStarted() || e->IsFinished()) {
            e->Revert(dc, rect, sequence, false);
            UndoAfterEffectsBefore(i, false, sequence);
        }
    }
    UnregisterGroupTargets(false, sequence);
    if (sequence) {
        sequence->RedrawAll();
    }
    ClearPlayState();
    // Nothing of the reverted step plays again until the next click; endless effects from earlier
    // steps go on.
    CollectCarried(0, m_clickIndex - 1);
    StartGroup(sequence);
    return true;
}

// Neither the click index nor the running group changes here; Trigger sets both after the call.
void CPDAnimEffectSequence::RevertAll(HDC* dc, const RECT* rect, CPDAnimSequence* sequence) {
    UndoAfterEffectsBefore(Count(), false, sequence);
    for (int i = Count() - 1; i >= 0; --i) {
        CPDAnimEffect* e = At(i);
        BYTE after = e->GetTiming().afterEffect;
        if (after == kAnimAfterDim) {
            e->UndoDim(sequence);
        } else if (after == kAnimAfterHideOnClick) {
            e->Unhide(sequence);
        }
        e->Revert(dc, rect, sequence, false);
    }
    if (sequence) {
        sequence->RedrawDirty();
    }
}

// Returns true when a group was started from rest. A click during a running group finishes it and
// returns false.
bool CPDAnimEffectSequence::Trigger(HDC* dc, const RECT* rect, CPDAnimSequence* sequence) {
    if (m_effects.Empty()) {
        return false;
    }
    if (!m_group.empty()) {
        SkipGroup(dc, rect, sequence);
        m_groupActive = false;
        return false;
    }
    if (m_clickIndex >= kAnimClickNone && m_clickIndex < Count()) {
        return Next(dc, rect, sequence);
    }
    // At the end of the sequence, a click that still dims or hides something is used up by that.
    // Otherwise everything is reverted and the sequence plays again from effect 0.
    if (ApplyAfterEffectsBefore(Count(), true, sequence)) {
        return false;
    }
    RevertAll(dc, rect, sequence);
    for (CPDAnimEffect* e : m_effects.Items()) {
        e->ResetState(true);
    }
    SetClick(0);
    ClearPlayState();
    BuildGroup(0);
    StartGroup(sequence);
    return true;
}

// Brings all effects to their final state without any time passing, applying the after-effects of
// each group as the next one is reached.
void CPDAnimEffectSequence::PlayToEnd(HDC* dc, const RECT* rect, CPDAnimSequence* sequence) {
    for (int i = 0; i < Count(); ++i) {
        At(i)->Complete(dc, rect, sequence, false);
        ApplyAfterEffectsBefore(i, false, sequence);
    }
    ApplyAfterEffectsBefore(Count(), false, sequence);
    // Nothing of the group is left to play.
    UnregisterGroupTargets(false, sequence);
    ClearPlayState();
    SetClick(Count());
}

// Performs one tick in two passes: the first starts, repeats or completes members by the time
// since the group began, the second lets the started ones move on.
void CPDAnimEffectSequence::Advance(HDC* dc, DWORD tick, const RECT* rect, CPDAnimSequence* sequence) {
    if (m_completed >= m_group.size()) {
        return;
    }
    // Unsigned subtraction stays right when the tick counter wraps: tick 5 with a start of
    // 0xFFFFFFFB gives 10.
    const DWORD e = tick - m_groupStart;
    // Members are completed in the loop; the list itself does not change.
    for (CPDAnimEffect* member : m_group) {
        if (member->IsFinished()) {
            continue;
        }
        const int index = static_cast<int>(std::find(m_effects.Items().begin(), m_effects.Items().end(), member) -
                                           m_effects.Items().begin());
        bool ended = false;
        bool flip = false;
        // When CheckPass reports true, the ended flag tells the two cases apart: set, the effect
        // starts another pass in the direction given by flip; not set, it is completed for good
        // and leaves the started list.
        if (member->CheckPass(e, &ended, &flip)) {
            if (ended) {
                if (!IsStartedMember(member)) {
                    m_started.push_back(member);
                }
                member->SetReverse(flip, false);
                member->Start(tick);
            } else {
                // A member can complete without having been started, and then the after-effects
                // before it have not been applied yet.
                if (!member->IsStarted()) {
                    ApplyAfterEffectsBefore(index, true, sequence);
                }
                member->Complete(dc, rect, sequence, false);
                RemoveStarted(member);
                ++m_completed;
                if (index == Count() - 1) {
                    ReportEnd(sequence);
                }
            }
        } else if (member->CheckStart(e)) {
            ApplyAfterEffectsBefore(index, true, sequence);
            if (!IsStartedMember(member)) {
                m_started.push_back(member);
            }
            if (sequence) {
                sequence->RecordEffectState(this, member->GetTiming().index, false, 0);
            }
            member->Start(tick);
        }
    }
    // Comes after the loop above, so a member started in this tick also gets its first step in
    // this tick.
    for (CPDAnimEffect* member : m_started) {
        member->Advance(dc, tick, rect, sequence);
    }
}

void CPDAnimEffectSequence::ApplyRunning(HDC* dc, DWORD tick, const RECT* rect, CPDAnimSequence* sequence) {
    for (CPDAnimEffect* member : m_group) {
        if (IsStartedMember(member)) {
            member->ApplyRunning(dc, tick, rect, sequence);
        } else if (sequence) {
            RECT bounds;
            member->GetTargetBounds(&bounds);
            sequence->InvalidateTargetRect(&bounds);
        }
    }
}

// Decides whether a group that holds indefinite or endless members, and so may not complete in
// full, can give way to the after-previous effect behind it.
bool CPDAnimEffectSequence::GroupTimedOut(DWORD tick) {
    const int m = static_cast<int>(m_group.size()) - m_carried;
    if (m <= 0) {
        return false;
    }
    const auto& items = m_effects.Items();
    const int last = static_cast<int>(std::find(items.begin(), items.end(), m_group[static_cast<size_t>(m - 1)]) - items.begin());
    if (last + 1 >= Count() || !IsAfterPrevious(At(last + 1))) {
        return false;
    }
    const DWORD e = tick - m_groupStart;
    bool indefinite = false;
    bool endless = false;
    bool anyCompleted = false;
    DWORD longest = 0;
    for (int i = 0; i < m; ++i) {
        CPDAnimEffect* member = m_group[static_cast<size_t>(i)];
        const AnimTiming& t = member->GetTiming().timing;
        if (t.duration == kAnimIndefiniteDuration) {
            indefinite = true;
        } else if (t.repeatCount == kEndlessRepeat) {
            endless = true;
            longest = std::max(longest, member->GetActiveDuration(true));
        } else {
            // Effects with a proper end must be finished and have used up their active time first.
            if (!member->IsFinished() || e < member->GetActiveDuration(true)) {
                return false;
            }
            anyCompleted = true;
        }
    }
    // A group of purely finite members is not judged here; ContinueAfterTick compares its
    // completed count instead.
    if (!indefinite && !endless) {
        return false;
    }
    if (anyCompleted || endless) {
        // An endless member counts for the length GetActiveDuration(true) gives: with 1500, the
        // group gives way from 1501 on.
        return e > longest;
    }
    return true;
}

// Called after a tick to move on from a group that is done: to the after-previous group behind it,
// to a group of endless effects alone, or to rest.
bool CPDAnimEffectSequence::ContinueAfterTick(DWORD tick) {
    const int n = static_cast<int>(m_group.size());
    const int m = n - m_carried;
    // A group made up of carried effects alone has m = 0, so it runs on and does not end the step
    // a second time.
    if (m <= 0) {
        return false;
    }
    if (!((m_completed != 0 && m_completed == m) || GroupTimedOut(tick))) {
        return false;
    }
    CPDAnimSequence* sequence = m_owner;
    const auto& items = m_effects.Items();
    // The group's own members stand first and follow each other in the list, so the one at m - 1
    // marks where the sequence continues.
    const int last = static_cast<int>(std::find(items.begin(), items.end(), m_group[static_cast<size_t>(m - 1)]) - items.begin());
    const int next = last + 1;
    // The click index needs no change here, since AdvanceClickIndex had already passed over
    // effects that do not wait for a click.
    if (next < Count() && IsAfterPrevious(At(next))) {
        UnregisterGroupTargets(false, sequence);
        m_started.clear();
        BuildGroup(next);
        CollectCarried(0, next - 1);
        if (!m_group.empty()) {
            StartGroup(sequence);
            DropEndlessFromStarted();
        }
        return true;
    }
    bool anyCarried = false;
    for (int i = 0; i <= last && i < Count(); ++i) {
        CPDAnimEffect* e = At(i);
        if (!e->IsFinished() && e->GetTiming().timing.repeatCount == kEndlessRepeat) {
            anyCarried = true;
        }
    }
    if (anyCarried) {
        UnregisterGroupTargets(false, sequence);
        m_group.clear();
        CollectCarried(0, last);
        if (!m_group.empty()) {
            StartGroup(sequence);
            m_completed = 0;
            DropEndlessFromStarted();
        }
    } else {
        UnregisterGroupTargets(true, sequence);
        ClearPlayState();
    }
    // The step is over and the next effect, if any, needs a click. In automatic play the wait
    // before that step starts now; otherwise the call has no effect.
    SetAutoPending(true, tick);
    return true;
}

void CPDAnimEffectSequence::BeginAutoPlay(HDC* dc, const RECT* rect, DWORD) {
    m_autoPlay = true;
    CPDAnimEffect* at = At(std::max(m_clickIndex, 0));
    // If a click effect is next, it is started at once instead of after the usual wait.
    if (at && IsClick(at)) {
        Announce(kAnimStepNext);
        Next(dc, rect, m_owner);
        m_autoPending = false;
    }
}

void CPDAnimEffectSequence::EndAutoPlay() {
    m_autoPlay = false;
    m_autoPending = false;
}

void CPDAnimEffectSequence::SetAutoPending(bool pending, DWORD tick) {
    if (m_autoPlay) {
        m_autoPending = pending;
        m_pendingTick = tick;
    }
}

void CPDAnimEffectSequence::AutoAdvance(HDC* dc, const RECT* rect, DWORD tick) {
    // With kAnimAutoStepWait at 2000, a group finished at tick 10000 is followed by a step from
    // tick 12000 on; at 11999 it still waits.
    if (!m_autoPending || tick - m_pendingTick < kAnimAutoStepWait) {
        return;
    }
    if (m_clickIndex < Count()) {
        Announce(kAnimStepNext);
        Next(dc, rect, m_owner);
    }
    // Cleared even when nothing was left to play, so one finished group leads to at most one
    // automatic step.
    m_autoPending = false;
}

DWORD CPDAnimEffectSequence::EstimatePlayTime(bool fromCurrent) {
    std::vector<AnimPlanEntry> plan(m_effects.Size());
    for (size_t i = 0; i < plan.size(); ++i) {
        CPDAnimEffect* e = m_effects.At(i);
        plan[i].trigger = e->GetTiming().timing.trigger;
        plan[i].delay = e->GetTiming().timing.delay;
        plan[i].finiteActive = e->GetActiveDuration(true);
    }
    // Before the first click the index is -1, which is raised to 0 to give a valid start in the
    // plan.
    const int first = fromCurrent ? std::max(m_clickIndex, 0) : 0;
    return AnimEstimatePlayTime(plan.data(), static_cast<int>(plan.size()), first);
}

// Describes the playback position. With a running group, the click value is the list index of its
// first member that is not endless, and elapsed is at least 1. With none, it is the plain click
// index and elapsed 0. Returns null when memory runs out.
CPDValueItem* CPDAnimEffectSequence::CaptureState(DWORD tick) {
    int click = m_clickIndex;
    DWORD elapsed = 0;
    for (CPDAnimEffect* member : m_group) {
        if (member->GetTiming().timing.repeatCount == kEndlessRepeat) {
            continue;
        }
        const auto& items = m_effects.Items();
        click = static_cast<int>(std::find(items.begin(), items.end(), member) - items.begin());
        // The signed comparison catches a tick at or before the group start. With a start of 5000,
        // tick 5000 gives 1 and tick 5300 gives 300.
        elapsed = static_cast<LONG>(tick - m_groupStart) > 0 ? tick - m_groupStart : 1;
        break;
    }
    const int index = m_owner ? m_owner->GetSequenceIndex(this) : 0;
    return new (std::nothrow) CPDValueItem(static_cast<WORD>(index), static_cast<DWORD>(click), elapsed);
}

// Takes over a position in the form CaptureState produces. A group under way is not resumed midway
// but completed at once, and the after-previous group behind it starts from the beginning. With
// the triggers click, with, after, click and a state of click 0 and elapsed 300, effects 0 and 1
// are completed, the index moves to 3 and effect 2 starts.
void CPDAnimEffectSequence::ApplyState(HDC* dc, const RECT* rect, const CPDValueItem& item) {
    const int click = static_cast<int>(item.m_first);
    // A click index from outside names nothing here: the state is left as it is.
    if (click < kAnimClickNone || click > Count()) {
        return;
    }
    CPDAnimSequence* sequence = m_owner;
    UnregisterGroupTargets(false, sequence);
    ClearPlayState();
    m_clickIndex = click;
    if (item.m_second != 0 && click >= 0 && click < Count()) {
        BuildGroup(click);
        AdvanceClickIndex();
        for (CPDAnimEffect* member : m_group) {
            if (member->IsFinished()) {
                continue;
            }
            const auto& items = m_effects.Items();
            ApplyAfterEffectsBefore(static_cast<int>(std::find(items.begin(), items.end(), member) - items.begin()), false, sequence);
            member->Complete(dc, rect, sequence, false);
        }
        const auto& items = m_effects.Items();
        const int last = static_cast<int>(std::find(items.begin(), items.end(), m_group.back()) - items.begin());
        if (last + 1 < Count() && IsAfterPrevious(At(last + 1))) {
            BuildGroup(last + 1);
        } else {
            m_group.clear();
            m_completed = 0;
        }
    }
    // Stands after the group has been rebuilt, because BuildGroup would drop the carried members
    // again.
    CollectCarried(0, m_clickIndex - 1);
    if (!m_group.empty()) {
        RegisterGroupTargets(false, sequence);
        m_groupStart = PDGetAnimTicks();
    }
}

bool CPDAnimEffectSequence::CanStep(bool forward) const {
    return forward ? m_clickIndex < Count() : m_clickIndex > 0;
}

void CPDAnimEffectSequence::PrepareVisibility(CPDAnimSequence* sequence) {
    // Goes from last to first, so where several effects share a target, the call for the earliest
    // one comes last.
    for (int i = Count() - 1; i >= 0; --i) {
        At(i)->PrepareVisibility(sequence);
    }
}

std::vector<CPDAnimEffect*> CPDAnimEffectSequence::RecountTextUnits(const CPDCompositeObject* object, bool main,
                                                                    CPDAnimSequence* sequence) {
    std::vector<CPDAnimEffect*> recounted;
    // A null object ends the loop at once and gives an empty list.
    for (int i = 0; object && i < Count(); ++i) {
        CPDAnimEffect* e = At(i);
        const AnimEffectRecord& r = e->GetTiming();
        const CPDAnimTarget* target = e->GetTargetRecord();
        if ((!main && r.paragraph == 0) || !target || target->object != object) {
            continue;
        }
        // A paragraph has no units to count again, but its pieces are new: they are shown
        // and placed as the effect has them.
        if (r.textUnit == kAnimTextUnitParagraph) {
            recounted.push_back(e);
            continue;
        }
        // The running group's targets are known to the page's drawing by their units.
        const bool inGroup = std::find(m_group.begin(), m_group.end(), e) != m_group.end();
        if (inGroup && sequence) {
            e->UnregisterTargets(sequence);
        }
        e->RecountTextUnits();
        if (inGroup && sequence) {
            e->RegisterTargets(sequence);
        }
        recounted.push_back(e);
    }
    return recounted;
}

bool CPDAnimEffectSequence::IsPlaying(const CPDAnimEffect* effect) const {
    return effect->IsStarted() && std::find(m_group.begin(), m_group.end(), effect) != m_group.end();
}

// Moves the group's start and the effects' own starts by the same amount, so elapsed times are
// kept. A group started at 1000 that had run 200 at tick 1200 has, after a shift of 500, run 200
// at tick 1700.
void CPDAnimEffectSequence::ShiftStart(DWORD delta) {
    m_groupStart += delta;
    for (CPDAnimEffect* e : m_effects.Items()) {
        e->ShiftStart(delta);
    }
}

void CPDAnimEffectSequence::ReportProgress(DWORD tick) {
    if (!m_owner) {
        return;
    }
    for (CPDAnimEffect* member : m_group) {
        if (member->IsFinished() || member->GetTiming().timing.repeatCount == kEndlessRepeat) {
            continue;
        }
        // A running member is reported with at least 1, which sets it apart from the 0 that
        // Advance records at its start.
        DWORD elapsed = static_cast<LONG>(tick - m_groupStart) > 0 ? tick - m_groupStart : 1;
        m_owner->RecordEffectState(this, member->GetTiming().index, false, elapsed);
    }
}
