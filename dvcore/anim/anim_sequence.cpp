// The page animation sequence: stored record, linking, steps, ticks and shared state.
#include "anim_sequence.h"

#include <new>
#include <utility>
#include <vector>

#include "../objects/anim_clock.h"
#include "../objects/value_set.h"
#include "anim_effect.h"
#include "anim_effect_sequence.h"
#include "anim_page.h"
#include "archive.h"
#include "object_types.h"

namespace {

// Runs the animations of one page: a main effect sequence stepped forwards and back, and
// interactive ones started by a trigger. A record is read either with keys, which LinkToPage
// resolves through the page, or with the sequences inline, which LinkToPage registers there; it
// then prepares the effects once. Steps start a timer whose ticks advance, apply and redraw the
// running effects. Progress is written into a shared value set, which is sent with step notices
// and lets another instance be brought to the same point through ApplyState.
constexpr int kPageSequenceLengthWidth = 4;
constexpr int kPageSequenceFixedSize = 12;
constexpr int kPageSequenceMainExtra = 12;

// The next-page notice goes out with a null state; AnnounceStep passes the value set with the
// other kinds.
bool PageSequenceCarriesState(int kind) {
    return kind != kAnimStepNextPage;
}

}  // namespace

CPDAnimSequence::CPDAnimSequence() : m_state(new CPDValueSet()) {
    m_header.m_type = kPDTypeAnimSequence;
    m_header.m_key = kPDNoKey;
}

CPDAnimSequence* CPDAnimSequence::CPDAnimSequenceForPage(IPDAnimPage* page) {
    auto* sequence = new (std::nothrow) CPDAnimSequence();
    if (sequence) {
        sequence->SetPage(page);
    }
    return sequence;
}

// The timer is stopped first, while m_page can still be asked to kill it and before the sequences
// a tick would walk are gone.
CPDAnimSequence::~CPDAnimSequence() {
    StopAnimationTimer();
    ReleaseDrawCache();
    ReleaseSnapshot();
    DropMain();
    m_interactive.Clear();
}

// The main sequence is deleted only while it is owned here. Once AddAnimationObject has returned a
// key for it, or it was looked up by key, m_ownsMain is false and only the pointer is forgotten.
void CPDAnimSequence::DropMain() {
    if (m_ownsMain) {
        delete m_main;
    }
    m_main = nullptr;
    m_ownsMain = false;
}

void CPDAnimSequence::SetPage(IPDAnimPage* page) {
    m_page = page;
    // The value set can be absent for a while, since ApplyState moves it out while it reverts
    // effects.
    if (page && m_state) {
        m_state->SetPageNumber(page->GetPageNumber());
    }
}

void CPDAnimSequence::SetRecord(BYTE reserved, DWORD mainKey, BYTE interactiveCount) {
    m_reserved = reserved;
    m_mainKey = mainKey;
    m_interactiveCount = interactiveCount;
}

// Copies the keys; a null pointer or negative count leaves the present list untouched. The count
// that is written to the record comes separately from SetRecord, so the two should agree:
// LinkToPage stops at the shorter of them, and WriteBody fills up with kPDNoKey. Even an empty
// list sets the flag, and then LinkToPage resolves by key instead of registering the held
// sequences.
void CPDAnimSequence::SetInteractiveSequenceIds(const DWORD* keys, int count) {
    if (!keys || count < 0) {
        return;
    }
    m_interactiveKeys.assign(keys, keys + count);
    m_hasInteractiveKeys = true;
}

void CPDAnimSequence::SetMainSequence(CPDAnimEffectSequence* sequence) {
    // Setting the sequence already held must return here, because DropMain would otherwise delete
    // the object about to be stored.
    if (sequence == m_main) {
        return;
    }
    DropMain();
    m_main = sequence;
    m_ownsMain = sequence != nullptr;
    if (sequence) {
        sequence->SetOwner(this);
    }
}

// Takes the sequence over, as the true passed to Add marks it owned; null is ignored. Ownership
// ends when the page accepts the sequence and Disown is called.
void CPDAnimSequence::AddInteractiveSequence(CPDAnimEffectSequence* sequence) {
    if (sequence) {
        sequence->SetOwner(this);
        m_interactive.Add(sequence, true);
    }
}

int CPDAnimSequence::GetDataSize() {
    // Counts the sequences with their full sizes, not as keys. A main sequence of 100 and one
    // interactive sequence of 40 give 13 + 112 + 40 = 165; without any sequence the size is 13.
    int size = kPageSequenceFixedSize + 1;
    if (m_main) {
        size += m_main->GetDataSize() + kPageSequenceMainExtra;
    }
    for (CPDAnimEffectSequence* sequence : m_interactive.Items()) {
        size += sequence->GetDataSize();
    }
    return size;
}

// Reads only the keys. The sequences themselves are other objects of the page, so none is held
// until LinkToPage looks them up.
bool CPDAnimSequence::ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int) {
    m_document = doc;
    DropMain();
    m_interactive.Clear();
    // Six bytes are the fixed part: reserved byte, four-byte main key and count byte.
    if (PDRemainingBytes(ar) < 6) {
        return false;
    }
    ar.ReadByte(m_reserved).ReadDWord(m_mainKey).ReadByte(m_interactiveCount);
    // Checked before the list is resized and read: a count of 3 needs 12 more bytes.
    if (PDRemainingBytes(ar) < 4 * static_cast<int>(m_interactiveCount)) {
        return false;
    }
    m_interactiveKeys.resize(m_interactiveCount);
    for (DWORD& key : m_interactiveKeys) {
        ar.ReadDWord(key);
    }
    m_hasInteractiveKeys = true;
    return true;
}

bool CPDAnimSequence::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    // A main sequence without a key has to be registered before the record is written, as the
    // record can only name it by key. On success the page holds it and ownership is given up; a
    // key of 0 means it was not taken, so it stays owned here.
    if (m_mainKey == kPDNoKey && m_main && m_main->GetEffectCount() != 0 && m_page) {
        int key = m_page->AddAnimationObject(m_main);
        if (key != 0) {
            m_mainKey = static_cast<DWORD>(key);
            m_ownsMain = false;
        }
    }
    if (!m_hasInteractiveKeys && m_page && !m_interactive.Empty()) {
        std::vector<DWORD> keys;
        for (size_t i = 0; i < m_interactive.Size(); ++i) {
            int key = m_page->AddAnimationObject(m_interactive.At(i));
            // Only an accepted sequence is disowned. A refused one still adds its 0 to the list,
            // so that keys and held sequences keep the same positions.
            if (key != 0) {
                m_interactive.Disown(i);
            }
            keys.push_back(static_cast<DWORD>(key));
        }
        m_interactiveKeys = keys;
        m_hasInteractiveKeys = true;
        m_interactiveCount = static_cast<BYTE>(keys.size());
    }
    // A record read back is written in the width it was read with, or wider when it grew.
    WriteHeaderOnly(ar, m_readLengthWidth ? m_readLengthWidth : kPageSequenceLengthWidth);
    ar.WriteByte(m_reserved).WriteDWord(m_mainKey);
    // Without a key list the count is written as 0, whatever m_interactiveCount says, so that a
    // reader does not expect keys that do not follow.
    if (!m_hasInteractiveKeys || m_interactiveCount == 0) {
        ar.WriteByte(0);
        return true;
    }
    ar.WriteByte(m_interactiveCount);
    for (BYTE i = 0; i < m_interactiveCount; ++i) {
        // The number of keys written must equal the count byte before them, so a list shorter than
        // the count is filled up with kPDNoKey.
        ar.WriteDWord(i < m_interactiveKeys.size() ? m_interactiveKeys[i] : kPDNoKey);
    }
    return true;
}

// Reads the form in which the sequences follow inline instead of being named by key. Clearing the
// key flag makes LinkToPage register the sequences read here with the page rather than look them
// up.
bool CPDAnimSequence::ReadEarly(CPDArchive& ar) {
    DropMain();
    m_interactive.Clear();
    m_interactiveKeys.clear();
    m_hasInteractiveKeys = false;
    // The fixed part here is four bytes: reserved byte, main count word and interactive count
    // byte.
    if (PDRemainingBytes(ar) < 4) {
        return false;
    }
    WORD mainCount = 0;
    ar.ReadByte(m_reserved).ReadWord(mainCount).ReadByte(m_interactiveCount);
    // The count serves only as a sign that a main sequence follows; the sequence reads its own
    // content from the archive.
    if (mainCount != 0) {
        auto* main = new (std::nothrow) CPDAnimEffectSequence(this);
        if (!main) {
            return false;
        }
        // Stored before it is read, so that a failed read leaves the sequence owned here and it is
        // freed with this object. The interactive ones below are added before reading for the same
        // reason.
        SetMainSequence(main);
        main->SetDocument(m_document);
        if (!main->ReadEarly(ar)) {
            return false;
        }
    }
    for (BYTE i = 0; i < m_interactiveCount; ++i) {
        auto* sequence = new (std::nothrow) CPDAnimEffectSequence(this);
        if (!sequence) {
            return false;
        }
        AddInteractiveSequence(sequence);
        sequence->SetDocument(m_document);
        if (!sequence->ReadEarly(ar)) {
            return false;
        }
    }
    return true;
}

// Mirrors ReadEarly. The counts come from the sequences held, not from m_interactiveCount, since
// each one counted must follow in the stream. A main sequence with an empty list is written as 0
// with no body, and reading then creates none.
bool CPDAnimSequence::WriteEarly(CPDArchive& ar) {
    const WORD mainCount = m_main ? static_cast<WORD>(m_main->GetListCount()) : 0;
    ar.WriteByte(m_reserved).WriteWord(mainCount).WriteByte(static_cast<BYTE>(m_interactive.Size()));
    if (mainCount != 0 && !m_main->WriteEarly(ar)) {
        return false;
    }
    for (CPDAnimEffectSequence* sequence : m_interactive.Items()) {
        if (!sequence->WriteEarly(ar)) {
            return false;
        }
    }
    return true;
}

// Connects the sequences with the page and prepares them. Held sequences are registered and their
// keys kept, so a later call takes the lookup branch and finds the same objects again; named ones
// are fetched by key and remain the page's.
void CPDAnimSequence::LinkToPage(bool flag) {
    if (m_mainKey == kPDNoKey) {
        if (m_main && m_main->GetListCount() != 0 && m_page) {
            int key = m_page->AddAnimationObject(m_main);
            if (key != 0) {
                m_mainKey = static_cast<DWORD>(key);
                m_ownsMain = false;
            }
        }
        if (m_main) {
            m_main->SetOwner(this);
            m_main->LinkToPage(flag);
        }
    } else {
        DropMain();
        if (m_page) {
            // The cast gives null when the key names an object of another kind, and the page then
            // has no main sequence.
            m_main = dynamic_cast<CPDAnimEffectSequence*>(m_page->GetObjectByKey(static_cast<int>(m_mainKey)));
            if (m_main) {
                m_main->SetOwner(this);
                m_main->LinkToPage(flag);
            }
        }
    }
    if (m_hasInteractiveKeys) {
        m_interactive.Clear();
        for (BYTE i = 0; m_page && i < m_interactiveCount && i < m_interactiveKeys.size(); ++i) {
            auto* sequence = dynamic_cast<CPDAnimEffectSequence*>(m_page->GetObjectByKey(static_cast<int>(m_interactiveKeys[i])));
            // A sequence named twice, or the main one again, would be played twice over.
            bool known = sequence == m_main;
            for (CPDAnimEffectSequence* present : m_interactive.Items()) {
                known = known || present == sequence;
            }
            // Skipped keys leave no gap, so sequence indices follow the sequences kept and not the
            // key list. With a main sequence, the keys 5, 5, 9 give index 1 to the sequence of key
            // 5 and index 2 to that of key 9.
            if (!sequence || known) {
                continue;
            }
            sequence->SetOwner(this);
            sequence->LinkToPage(flag);
            m_interactive.Add(sequence, false);
        }
    } else if (m_page && !m_interactive.Empty()) {
        std::vector<DWORD> keys;
        for (size_t i = 0; i < m_interactive.Size(); ++i) {
            int key = m_page->AddAnimationObject(m_interactive.At(i));
            if (key != 0) {
                m_interactive.Disown(i);
            }
            keys.push_back(static_cast<DWORD>(key));
            m_interactive.At(i)->LinkToPage(flag);
        }
        m_interactiveKeys = keys;
        m_hasInteractiveKeys = true;
        m_interactiveCount = static_cast<BYTE>(keys.size());
    }
    Prepare();
}

// Visits the main sequence first and then the interactive ones, the order in which
// GetSequenceIndex numbers them. The flag passed to the function is true for the main sequence.
template <typename Fn>
void CPDAnimSequence::ForEachSequence(Fn fn) {
    if (m_main) {
        fn(m_main, true);
    }
    for (CPDAnimEffectSequence* sequence : m_interactive.Items()) {
        fn(sequence, false);
    }
}

// Runs once per object, however often LinkToPage is called. It settles the build levels of all
// sequences, then builds the text unit copies, and last sets what is visible before the first
// step.
void CPDAnimSequence::Prepare() {
    if (m_prepared) {
        return;
    }
    m_prepared = true;
    // A shape whose paragraphs are animated apart animates as the shape without its text.
    auto animatesParagraphOf = [this](const CPDAnimEffect* self, DWORD target) {
        // Searches the main and interactive sequences alike, so a paragraph effect in one of them
        // also counts for a shape effect in another.
        bool found = false;
        ForEachSequence([&](CPDAnimEffectSequence* sequence, bool) {
            for (int i = 0; i < sequence->GetListCount(); ++i) {
                const CPDAnimEffect* other = sequence->GetEffect(static_cast<WORD>(i));
                if (other != self && other->GetTiming().target == target && other->GetTiming().paragraph != 0) {
                    found = true;
                }
            }
        });
        return found;
    };
    ForEachSequence([&](CPDAnimEffectSequence* sequence, bool main) {
        for (int i = 0; i < sequence->GetListCount(); ++i) {
            CPDAnimEffect* effect = sequence->GetEffect(static_cast<WORD>(i));
            AnimEffectRecord& r = effect->GetTiming();
            // A level already set is kept; only 0 is worked out here.
            if (r.buildLevel != 0) {
                continue;
            }
            if (r.paragraph != 0) {
                // For example, effect A on target 7 with paragraph 0 and animateBackground set,
                // and effect B on target 7 with paragraph 2, both in the main sequence, each get
                // level 1: B for its own paragraph, A because B exists. In an interactive sequence
                // A would also need the paragraph text unit.
                r.buildLevel = 1;
            } else if (r.animateBackground && (main || r.textUnit == kAnimTextUnitParagraph) &&
                       animatesParagraphOf(effect, r.target)) {
                r.buildLevel = 1;
            }
        }
    });
    ForEachSequence([&](CPDAnimEffectSequence* sequence, bool main) {
        for (int i = 0; i < sequence->GetListCount(); ++i) {
            CPDAnimEffect* effect = sequence->GetEffect(static_cast<WORD>(i));
            const AnimEffectRecord& r = effect->GetTiming();
            // In the main sequence each effect with another text unit than the paragraph gets
            // copies; in an interactive one only those bound to a paragraph do.
            if (r.textUnit != kAnimTextUnitParagraph && (main || r.paragraph != 0)) {
                effect->BuildTextUnitCopies();
            }
        }
    });
    PrepareVisibility();
}

void CPDAnimSequence::RecountTextUnits(const CPDCompositeObject* object, const RECT* pageRect) {
    // Before the preparing, the units are counted from the text as it then is.
    if (!m_prepared) {
        return;
    }
    // The recounted effects are kept together with their sequence, since the passes below need to
    // tell the main sequence from the others and ask each one what is playing.
    std::vector<std::pair<CPDAnimEffectSequence*, std::vector<CPDAnimEffect*>>> recounted;
    ForEachSequence([&](CPDAnimEffectSequence* sequence, bool main) {
        recounted.emplace_back(sequence, sequence->RecountTextUnits(object, main, this));
    });
    // The new units are shown or hidden as the start of the effects has them, in the order
    // of the preparing: the interactive sequences, then the main one, each last effect first,
    // so the earliest effect of the main sequence has the last word.
    const auto showBeforeStart = [this](const std::vector<CPDAnimEffect*>& effects) {
        for (auto it = effects.rbegin(); it != effects.rend(); ++it) {
            (*it)->PrepareVisibility(this);
        }
    };
    for (const auto& [sequence, effects] : recounted) {
        if (sequence != m_main) {
            showBeforeStart(effects);
        }
    }
    for (const auto& [sequence, effects] : recounted) {
        if (sequence == m_main) {
            showBeforeStart(effects);
        }
    }
    // Then those played and playing put them where they have taken them; while the show is
    // paused its effects stand at the moment of the pause.
    const DWORD now = IsPaused() ? m_pauseTick : PDGetAnimTicks();
    bool any = false;
    for (const auto& [sequence, effects] : recounted) {
        for (CPDAnimEffect* e : effects) {
            const bool playing = sequence->IsPlaying(e);
            // Effects neither finished nor playing are left as PrepareVisibility has just put
            // them.
            if (e->IsFinished() || playing) {
                e->RestoreTextUnits(DrawContext(), pageRect, this, playing, now);
            }
        }
        any = any || !effects.empty();
    }
    if (any) {
        RebuildBackground();
    }
}

// The main sequence comes last, so its setting wins where a shape also appears in an interactive
// one. RecountTextUnits repeats this order and has to be changed along with it.
void CPDAnimSequence::PrepareVisibility() {
    for (CPDAnimEffectSequence* sequence : m_interactive.Items()) {
        sequence->PrepareVisibility(this);
    }
    if (m_main) {
        m_main->PrepareVisibility(this);
    }
}

void CPDAnimSequence::Reset() {
    ForEachSequence([this](CPDAnimEffectSequence* sequence, bool main) { sequence->Reset(this, main); });
}

void CPDAnimSequence::StartAnimationTimer() {
    if (!m_page) {
        return;
    }
    // The id is kept only when the page grants the timer; 0 makes StopAnimationTimer skip the
    // kill. Starting again while a timer is set asks for the same id.
    m_timerId = m_page->SetAnimationTimer(kAnimTimerId, kAnimTimerInterval) ? kAnimTimerId : 0;
}

void CPDAnimSequence::StopAnimationTimer() {
    if (m_timerId != 0 && m_page) {
        m_page->KillAnimationTimer(m_timerId);
    }
    m_timerId = 0;
}

void CPDAnimSequence::AnnounceStep(int kind, int value) {
    if (m_page) {
        m_page->NotifyAnimationStep(kind, PageSequenceCarriesState(kind) ? m_state.get() : nullptr, value);
    }
}

bool CPDAnimSequence::NextStep(const RECT* pageRect) {
    if (!m_main) {
        return false;
    }
    // Announced before the step is taken, so the state sent is the one the step starts from.
    // OnRemoteStep relies on this: it first matches that state and then takes the step itself.
    AnnounceStep(kAnimStepNext, 0);
    if (m_main->Next(DrawContext(), pageRect, this)) {
        StartAnimationTimer();
        return true;
    }
    // Page numbers start at 0, so with 10 pages number 9 is the last. There nothing is announced,
    // and the timer and draw cache stay; on an earlier page the following number is announced and
    // both are given up. The result is false either way.
    if (m_page && m_page->GetPageNumber() != m_page->GetPageCount() - 1) {
        AnnounceStep(kAnimStepNextPage, m_page->GetPageNumber() + 1);
        StopAnimationTimer();
        ReleaseDrawCache();
    }
    return false;
}

bool CPDAnimSequence::PreviousStep(const RECT* pageRect) {
    if (!m_main) {
        return false;
    }
    AnnounceStep(kAnimStepPrevious, 0);
    if (m_main->Previous(DrawContext(), pageRect, this)) {
        return true;
    }
    // On the first page the draw cache is kept, and the timer stops only when nothing is still
    // running. On other pages, or without a page, both go.
    if (m_page && m_page->GetPageNumber() == 0) {
        if (m_running.empty()) {
            StopAnimationTimer();
        }
    } else {
        StopAnimationTimer();
        ReleaseDrawCache();
    }
    return false;
}

bool CPDAnimSequence::TriggerSequence(const RECT* pageRect, CPDAnimEffectSequence* sequence) {
    if (!sequence) {
        return false;
    }
    // The sequence travels as its index. One not held here gives -1, which OnRemoteStep ignores.
    AnnounceStep(kAnimStepTrigger, GetSequenceIndex(sequence));
    if (sequence->Trigger(DrawContext(), pageRect, this)) {
        StartAnimationTimer();
        return true;
    }
    return false;
}

void CPDAnimSequence::OnTimer(const RECT* pageRect) {
    // One tick value is used for the whole call, so that all sequences are drawn at the same
    // moment.
    const DWORD now = PDGetAnimTicks();
    HDC* dc = DrawContext();
    if (m_autoPlay >= 0 && m_main) {
        m_main->AutoAdvance(dc, pageRect, now);
    }
    if (m_main && m_frameDC) {
        m_main->Advance(dc, now, pageRect, this);
    }
    for (CPDAnimEffectSequence* sequence : m_interactive.Items()) {
        sequence->Advance(dc, now, pageRect, this);
    }
    ForEachSequence([&](CPDAnimEffectSequence* sequence, bool) { sequence->ApplyRunning(dc, now, pageRect, this); });
    Redraw();
    // Follows the redraw, so whatever the sequences go on to do here comes after the frame of this
    // tick.
    ForEachSequence([&](CPDAnimEffectSequence* sequence, bool) { sequence->ContinueAfterTick(now); });
}

void CPDAnimSequence::Pause(bool releaseCache) {
    // Kept for two uses: Resume measures the length of the pause from it, and RecountTextUnits
    // draws paused effects at this moment.
    m_pauseTick = PDGetAnimTicks();
    m_paused = true;
    StopAnimationTimer();
    if (releaseCache) {
        ReleaseDrawCache();
    }
}

void CPDAnimSequence::Resume(bool recreateCache) {
    StartAnimationTimer();
    if (recreateCache) {
        CreateDrawCache();
    }
    // Without a pause before there is no time to make up.
    if (!m_paused) {
        return;
    }
    m_paused = false;
    // Moves the starts on by the length of the pause, so effects go on where they stood: paused at
    // tick 5000 and resumed at 8000, they shift by 3000. The unsigned subtraction stays right when
    // the tick counter wraps in between.
    const DWORD delta = PDGetAnimTicks() - m_pauseTick;
    ForEachSequence([delta](CPDAnimEffectSequence* sequence, bool) { sequence->ShiftStart(delta); });
}

void CPDAnimSequence::BeginAutoPlay(const RECT* pageRect, int playTime) {
    // OnTimer takes values from 0 up as auto play being on, so a negative play time is raised to 0
    // to have it start at all.
    m_autoPlay = playTime < 0 ? 0 : playTime;
    // AutoAdvance is called for the main sequence alone, so the interactive ones are brought to
    // their end at the start.
    for (CPDAnimEffectSequence* sequence : m_interactive.Items()) {
        sequence->PlayToEnd(DrawContext(), pageRect, this);
    }
    if (m_main) {
        m_main->BeginAutoPlay(DrawContext(), pageRect, PDGetAnimTicks());
    }
}

void CPDAnimSequence::EndAutoPlay() {
    m_autoPlay = kAnimAutoPlayOff;
    if (m_main) {
        m_main->EndAutoPlay();
    }
}

DWORD CPDAnimSequence::GetPlayTime(bool fromCurrent) {
    return m_main ? m_main->EstimatePlayTime(fromCurrent) : 0;
}

bool CPDAnimSequence::CanStep(bool forward) {
    return m_main && m_main->CanStep(forward);
}

// The main sequence is 0 and the interactive ones follow from 1; without a main sequence they
// start at 0. These numbers are stored in the value set and sent with triggers, so
// GetSequenceByIndex must remain the exact inverse. A sequence not held here gives -1.
int CPDAnimSequence::GetSequenceIndex(const CPDAnimEffectSequence* sequence) const {
    if (!sequence) {
        return -1;
    }
    if (sequence == m_main) {
        return 0;
    }
    const int base = m_main ? 1 : 0;
    for (size_t i = 0; i < m_interactive.Size(); ++i) {
        if (m_interactive.At(i) == sequence) {
            return static_cast<int>(i) + base;
        }
    }
    return -1;
}

CPDAnimEffectSequence* CPDAnimSequence::GetSequenceByIndex(WORD index) const {
    if (m_main) {
        return index == 0 ? m_main : m_interactive.At(index - 1u);
    }
    return m_interactive.At(index);
}

void CPDAnimSequence::ReportState() {
    if (m_page && m_state) {
        m_page->ReportAnimatedObject(m_state.get());
    }
}

// Fills the first of the two lists in the value set, which holds click positions by sequence
// index; ApplyState hands these items back to the sequences. Nothing is recorded for an unknown
// sequence or while the value set is moved out.
void CPDAnimSequence::RecordClickIndex(CPDAnimEffectSequence* sequence, int clickIndex, DWORD value) {
    const int index = GetSequenceIndex(sequence);
    if (!m_state || index < 0) {
        return;
    }
    m_state->AddItem(new CPDValueItem(static_cast<WORD>(index), static_cast<DWORD>(clickIndex), value));
    ReportState();
}

void CPDAnimSequence::RecordEffectState(CPDAnimEffectSequence* sequence, int effectIndex, bool ended, DWORD elapsed) {
    const int index = GetSequenceIndex(sequence);
    if (!m_state || index < 0) {
        return;
    }
    // The sequence index goes in the low word and the effect index in the high word: effect 3 of
    // sequence 1 gives 0x00030001. RemoveEffectState has to pack them the same way to find the
    // entry.
    const DWORD ids = static_cast<DWORD>(static_cast<WORD>(index)) | (static_cast<DWORD>(static_cast<WORD>(effectIndex)) << 16);
    m_state->AddSecondItem(new CPDValueSetEntry(ids, ended ? 1 : 0, elapsed));
    // The entry is added before the notice, so that the state sent with it already holds the ended
    // effect.
    if (ended) {
        AnnounceStep(kAnimStepEffectChanged, 0);
    }
    ReportState();
}

void CPDAnimSequence::RemoveEffectState(CPDAnimEffectSequence* sequence, int effectIndex) {
    const int index = GetSequenceIndex(sequence);
    if (!m_state || index < 0) {
        return;
    }
    CPDValueSetEntry probe(static_cast<DWORD>(static_cast<WORD>(index)) | (static_cast<DWORD>(static_cast<WORD>(effectIndex)) << 16), 0, 0);
    // The change is announced only when an entry was there to remove, whereas the state is
    // reported in either case.
    if (CPDValueSetEntry* present = m_state->FindSecondItem(&probe)) {
        m_state->RemoveSecondItem(present);
        AnnounceStep(kAnimStepEffectChanged, 0);
    }
    ReportState();
}

void CPDAnimSequence::ReportElapsed(int seconds) {
    if (m_page) {
        m_page->ReportElapsed(seconds);
    }
}

// Has the sequences report their progress first, then adds one item for each. The returned set
// remains owned here, and the pointer ends with the next ApplyState that replaces it.
CPDValueSet* CPDAnimSequence::CaptureState() {
    const DWORD now = PDGetAnimTicks();
    ForEachSequence([now](CPDAnimEffectSequence* sequence, bool) { sequence->ReportProgress(now); });
    ForEachSequence([this, now](CPDAnimEffectSequence* sequence, bool) {
        if (m_state) {
            m_state->AddItem(sequence->CaptureState(now));
        }
    });
    return m_state.get();
}

// State entries may name sequences or effects this page does not have, so both indices are
// checked. The two outputs are always written, and the result is true only when the effect was
// found.
bool CPDAnimSequence::ResolveEntry(WORD sequenceIndex, WORD effectIndex, CPDAnimEffectSequence** sequence,
                                   CPDAnimEffect** effect) const {
    *sequence = GetSequenceByIndex(sequenceIndex);
    *effect = *sequence && effectIndex < (*sequence)->GetListCount() ? (*sequence)->GetEffect(effectIndex) : nullptr;
    return *effect != nullptr;
}

// Puts an effect into its finished look: the end of the effect, then its own after-effect, and, if
// it is the last of its sequence, the after-effects due at the end. RevertFromState undoes these
// in the opposite order, so a step added to one needs its counterpart in the other.
void CPDAnimSequence::CompleteFromState(CPDAnimEffectSequence* sequence, CPDAnimEffect* effect, const RECT* pageRect) {
    effect->Complete(DrawContext(), pageRect, this, false);
    const BYTE after = effect->GetTiming().afterEffect;
    if (after == kAnimAfterDim) {
        effect->ApplyDim(this);
    } else if (after == kAnimAfterHideOnClick) {
        effect->Hide(this);
    }
    if (effect == sequence->GetEffect(static_cast<WORD>(sequence->GetListCount() - 1))) {
        sequence->ApplyEndAfterEffects(this);
    }
}

void CPDAnimSequence::RevertFromState(CPDAnimEffectSequence* sequence, CPDAnimEffect* effect, const RECT* pageRect) {
    if (effect == sequence->GetEffect(static_cast<WORD>(sequence->GetListCount() - 1))) {
        sequence->UndoEndAfterEffects(this);
    }
    const BYTE after = effect->GetTiming().afterEffect;
    if (after == kAnimAfterDim) {
        effect->UndoDim(this);
    } else if (after == kAnimAfterHideOnClick) {
        effect->Unhide(this);
    }
    effect->Revert(DrawContext(), pageRect, this, false);
}

// Replaces the current progress with a received one: effects recorded so far are reverted, the new
// state is installed and announced, ended effects are completed, and finally the sequences take
// their click positions. A null state changes nothing.
void CPDAnimSequence::ApplyState(const CPDValueSet* state, const RECT* pageRect) {
    if (!state) {
        return;
    }
    // Cloned before anything changes, so the pointer returned by CaptureState can be passed in
    // although its set is deleted below.
    std::unique_ptr<CPDValueSet> copy(state->Clone());
    if (!copy) {
        return;
    }
    // The own record is taken out first: reverting edits the record being walked.
    std::unique_ptr<CPDValueSet> own = std::move(m_state);
    // Reverted from the last entry to the first, so that effects recorded later are undone before
    // those they followed. With m_state empty, the recording methods return early and nothing is
    // reported meanwhile.
    for (int i = own ? own->GetEntryCount() - 1 : -1; i >= 0; --i) {
        const CPDValueSetEntry* entry = own->GetSecondItem(i);
        CPDAnimEffectSequence* sequence = nullptr;
        CPDAnimEffect* effect = nullptr;
        if (entry && ResolveEntry(entry->m_firstId, entry->m_secondId, &sequence, &effect)) {
            RevertFromState(sequence, effect, pageRect);
        }
    }
    own.reset();
    m_state = std::move(copy);
    CreateDrawCache();
    AnnounceStep(kAnimStepApplied, 0);
    // Walked from a copy: completing an effect records it in the state.
    std::unique_ptr<CPDValueSet> received(m_state->Clone());
    for (int i = 0; received && i < received->GetEntryCount(); ++i) {
        const CPDValueSetEntry* entry = received->GetSecondItem(i);
        CPDAnimEffectSequence* sequence = nullptr;
        CPDAnimEffect* effect = nullptr;
        // Only ended effects are completed; entries of kind 0 belong to effects recorded before
        // their end and are passed over here.
        if (entry && entry->m_kind != 0 && ResolveEntry(entry->m_firstId, entry->m_secondId, &sequence, &effect)) {
            CompleteFromState(sequence, effect, pageRect);
        }
    }
    // Done after the completions, so that each sequence takes its click position with the ended
    // effects already in place.
    for (int i = 0; received && i < received->GetItemCount(); ++i) {
        const CPDValueItem* item = received->GetFirstItem(i);
        CPDAnimEffectSequence* sequence = item ? GetSequenceByIndex(item->m_id) : nullptr;
        if (sequence) {
            sequence->ApplyState(DrawContext(), pageRect, *item);
        }
    }
    ClearDirtyRects();
    StartAnimationTimer();
}

// Repeats a step announced by another instance, after matching the state sent with it. The
// sequences are called directly, because NextStep, PreviousStep and TriggerSequence would announce
// the step again. The result is false for every kind.
bool CPDAnimSequence::OnRemoteStep(int kind, const CPDValueSet* state, const RECT* pageRect, int value) {
    auto synchronise = [&] {
        // The effects are only reverted and replayed when the two states differ, so instances
        // already in step go straight on to the new step.
        if (!state ? m_state != nullptr : !m_state || !state->IsEqual(m_state.get())) {
            ApplyState(state, pageRect);
            if (m_page) {
                m_page->RefreshBackground();
            }
        }
    };
    switch (kind) {
    case kAnimStepNext:
    case kAnimStepPrevious:
        if (!m_main) {
            break;
        }
        synchronise();
        if (kind == kAnimStepNext) {
            if (m_main->Next(DrawContext(), pageRect, this)) {
                StartAnimationTimer();
            }
        } else {
            m_main->Previous(DrawContext(), pageRect, this);
        }
        break;
    case kAnimStepTrigger: {
        // Any index that names a sequence acts; index 0 is an interactive one on a page
        // without a main sequence.
        CPDAnimEffectSequence* sequence = value >= 0 && value <= 0xFFFF ? GetSequenceByIndex(static_cast<WORD>(value)) : nullptr;
        if (!sequence) {
            break;
        }
        synchronise();
        if (sequence->Trigger(DrawContext(), pageRect, this)) {
            StartAnimationTimer();
        }
        break;
    }
    case kAnimStepNextPage:
        if (m_page) {
            m_page->ClearPageStep(value);
        }
        break;
    case kAnimStepApplied:
        synchronise();
        break;
    case kAnimStepPlayToEnd:
        if (m_main) {
            // Plays to the end from wherever the main sequence stands, without matching the
            // received state first.
            m_main->PlayToEnd(DrawContext(), pageRect, this);
        }
        break;
    default:
        break;
    }
    return false;
}
