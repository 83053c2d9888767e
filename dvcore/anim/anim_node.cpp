// The behaviour node: stored record and playback.
#include "anim_node.h"

#include <new>

#include "../objects/composite_object.h"
#include "../objects/page_resources.h"
#include "anim_effect.h"
#include "anim_page.h"
#include "anim_sequence.h"
#include "archive.h"
#include "object_factory.h"

namespace {

// Stores one behaviour node of an effect and plays its behaviour object on a target over a timed
// course. A behaviour is either owned by the node or kept on the page and found by key; linking or
// writing the node moves an owned one to the page. Playback starts when the elapsed effect time
// reaches the start offset, proceeds through ticks and pass checks, and ends in Finish or Revert,
// which send a last progress to the behaviour. Durations and the target record are computed on
// first need and cached, so code that changes the timing must clear the durations flag.
constexpr int kNodeLengthWidth = 1;
constexpr int kNodeFixedSize = 19;

// A behaviour object of kind 1-8 made by the factory for an inline read.
CPDObject* MakeBehaviorOfKind(BYTE kind) {
    WORD type = static_cast<WORD>(kAnimBehaviorTypeBase + kind);
    PDObjectMaker maker = PDGetObjectMaker(type);
    return maker ? maker(nullptr, type, 0, 0) : nullptr;
}

IPDAnimBehavior* BehaviorOf(CPDObject* object) {
    return dynamic_cast<IPDAnimBehavior*>(object);
}

}  // namespace

// The timing record works on m_record.timing in place, so reading it fills the node's record
// directly.
CPDAnimBehaviorNode::CPDAnimBehaviorNode() : m_timingRecord(&m_record.timing) {
    m_header.m_type = kPDTypeAnimBehaviorNode;
    m_header.m_key = kPDNoKey;
    // The record starts zeroed.
    m_record.timing.triggerShape = 0;
    m_record.timing.repeatCount = 0;
    m_record.timing.speed = 0;
}

CPDAnimBehaviorNode::CPDAnimBehaviorNode(CPDAnimEffect* owner) : CPDAnimBehaviorNode() {
    m_effect = owner;
}

CPDAnimBehaviorNode::~CPDAnimBehaviorNode() {
    DropBehavior();
}

void CPDAnimBehaviorNode::DropBehavior() {
    if (m_ownsBehavior) {
        delete m_behavior;
    }
    m_behavior = nullptr;
    m_ownsBehavior = false;
}

int CPDAnimBehaviorNode::GetDataSize() {
    int size = m_timingRecord.GetDataSize() + kNodeFixedSize;
    if (HoldsBehaviorKind() && m_behavior) {
        size += m_behavior->GetDataSize();
    }
    return size;
}

bool CPDAnimBehaviorNode::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    m_timingRecord.AttachDocument(doc);
    if (m_behavior && !m_behavior->GetDocument()) {
        m_behavior->SetDocument(doc);
        m_behavior->AttachDocument(doc);
    }
    return true;
}

// The behaviour is not loaded here: kind and key are kept, and LinkToPage looks the object up
// later. The 5 bytes checked for are the kind byte and the 4-byte key.
bool CPDAnimBehaviorNode::ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int) {
    m_timingRecord.AttachDocument(doc);
    m_timingRecord.SetDocument(doc);
    DWORD key = m_record.behaviorKey;
    ar.ReadByte(m_record.additive).ReadByte(m_record.accumulate);
    if (!m_timingRecord.Read(ar, kPDModeLatest)) {
        return false;
    }
    BYTE kind = 0;
    if (PDRemainingBytes(ar) < 5) {
        return false;
    }
    ar.ReadByte(kind).ReadDWord(key);
    m_record.kind = kind;
    m_record.behaviorKey = key;
    m_durationsKnown = false;
    return true;
}

bool CPDAnimBehaviorNode::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    IPDAnimPage* page = GetPage();
    // An owned behaviour must be on the page before the record is written, since the record refers
    // to it by key. A zero result means it was not added, and the node stays the owner.
    if (m_record.behaviorKey == kPDNoKey && m_behavior && HoldsBehaviorKind() && page) {
        int key = page->AddAnimationObject(m_behavior);
        if (key != 0) {
            m_record.behaviorKey = static_cast<DWORD>(key);
            m_ownsBehavior = false;
        }
    }
    // A record read back is written in the width it was read with, or wider when it grew.
    WriteHeaderOnly(ar, m_readLengthWidth ? m_readLengthWidth : kNodeLengthWidth);
    ar.WriteByte(m_record.additive).WriteByte(m_record.accumulate);
    m_timingRecord.SetDocument(m_document);
    if (!m_timingRecord.Write(ar, kPDModeLatest)) {
        return false;
    }
    ar.WriteByte(m_record.kind).WriteDWord(m_record.behaviorKey);
    return true;
}

// Here the behaviour follows inline after the kind byte, so no key is read and the object is made
// from the kind. If its own read fails, the node still holds it.
bool CPDAnimBehaviorNode::ReadEarly(CPDArchive& ar) {
    if (PDRemainingBytes(ar) < 2 + kAnimTimingBodySize + 1) {
        return false;
    }
    ar.ReadByte(m_record.additive).ReadByte(m_record.accumulate);
    if (!m_timingRecord.ReadEarly(ar)) {
        return false;
    }
    ar.ReadByte(m_record.kind);
    m_durationsKnown = false;
    if (!HoldsBehaviorKind()) {
        return false;
    }
    DropBehavior();
    CPDObject* behavior = MakeBehaviorOfKind(m_record.kind);
    if (!behavior) {
        return false;
    }
    SetBehavior(behavior);
    behavior->SetDocument(m_document);
    behavior->AttachDocument(m_document);
    return behavior->ReadEarly(ar);
}

bool CPDAnimBehaviorNode::WriteEarly(CPDArchive& ar) {
    ar.WriteByte(m_record.additive).WriteByte(m_record.accumulate);
    m_timingRecord.WriteEarly(ar);
    ar.WriteByte(m_record.kind);
    if (HoldsBehaviorKind() && m_behavior) {
        return m_behavior->WriteEarly(ar);
    }
    return true;
}

void CPDAnimBehaviorNode::SetTimingFields(const AnimTiming& timing) {
    m_record.timing = timing;
    m_durationsKnown = false;
}

// The node owns the new object if no key is set at this moment, so behaviorKey must be right
// before the call. Passing the object already held keeps it alive and just settles ownership
// again.
CPDObject* CPDAnimBehaviorNode::SetBehavior(CPDObject* behavior) {
    if (behavior != m_behavior) {
        DropBehavior();
    }
    m_behavior = behavior;
    m_ownsBehavior = behavior && m_record.behaviorKey == kPDNoKey;
    if (IPDAnimBehavior* contract = BehaviorOf(behavior)) {
        contract->SetOwnerNode(this);
    }
    return behavior;
}

IPDAnimPage* CPDAnimBehaviorNode::GetPage() const {
    return m_effect ? m_effect->GetPage() : nullptr;
}

// Works in two directions. Without a key, the held behaviour is added to the page, which takes it
// over and supplies the key; with a key, whatever was held is dropped and the object is looked up
// on the page. A missing object or one of the wrong type leaves the node with no behaviour.
void CPDAnimBehaviorNode::LinkToPage(bool) {
    IPDAnimPage* page = GetPage();
    if (m_record.behaviorKey == kPDNoKey) {
        if (m_behavior && page && HoldsBehaviorKind()) {
            int key = page->AddAnimationObject(m_behavior);
            if (key != 0) {
                m_record.behaviorKey = static_cast<DWORD>(key);
                m_ownsBehavior = false;
            }
        }
    } else {
        DropBehavior();
        if (page && HoldsBehaviorKind()) {
            CPDObject* found = page->GetObjectByKey(static_cast<int>(m_record.behaviorKey));
            // A key from the file may name an object of another kind.
            if (found && found->GetType() == kAnimBehaviorTypeBase + m_record.kind) {
                m_behavior = found;
                if (IPDAnimBehavior* contract = BehaviorOf(found)) {
                    contract->SetOwnerNode(this);
                }
            }
        }
    }
    if (m_behavior && !m_behavior->GetDocument() && m_document) {
        m_behavior->SetDocument(m_document);
        m_behavior->AttachDocument(m_document);
    }
}

CPDAnimBehaviorNode* CPDAnimBehaviorNode::Clone(int unit) {
    auto* copy = new (std::nothrow) CPDAnimBehaviorNode(m_effect);
    if (!copy) {
        return nullptr;
    }
    copy->SetDocument(m_document);
    copy->AttachDocument(m_document);
    AnimNodeRecord record = m_record;
    // Clearing the key before SetBehavior makes the copy the owner of its cloned behaviour,
    // instead of pointing at the original's page object. The copy gets its own key when it is
    // linked or written.
    record.behaviorKey = kPDNoKey;
    copy->SetTiming(record);
    copy->m_unit = unit;
    if (HoldsBehaviorKind() && m_behavior) {
        if (IPDAnimBehavior* contract = BehaviorOf(m_behavior)) {
            copy->SetBehavior(contract->CloneBehavior());
        }
    }
    return copy;
}

// Turns the effect's paragraph, build level and text unit, plus this node's unit number, into a
// target index and a letter range. Requires m_effect and target.object to be set. Paragraphs count
// from 1 in the effect, with 0 standing for the shapes in a build by level with background, and
// from 0 in the target, so paragraph 3 becomes index 2.
void CPDAnimBehaviorNode::BuildTarget(CPDAnimTarget& target) {
    const AnimEffectRecord& effect = m_effect->GetTiming();
    CPDCompositeObject* object = target.object;
    const int p = effect.paragraph;
    const int u = m_unit;
    const bool background = effect.animateBackground != 0;
    const BYTE level = effect.buildLevel;
    const BYTE unitKind = effect.textUnit;
    auto paragraphRule = [&] {
        target.index = p - 1;
        if (unitKind == kAnimTextUnitParagraph) {
            target.itemIndex = -1;
            target.firstLetter = -1;
        } else if (unitKind == kAnimTextUnitWord) {
            target.itemIndex = u;
            object->GetParagraphWordLetterRange(p - 1, u, &target.firstLetter, &target.lastLetter);
        } else if (unitKind == kAnimTextUnitLetter) {
            target.itemIndex = u;
            target.firstLetter = u;
            target.lastLetter = u;
        }
    };
    // Word or letter w of the whole text.
    auto wholeTextUnit = [&](int w) {
        if (unitKind == kAnimTextUnitWord) {
            target.itemIndex = w;
            target.index = object->FindParagraphOfWord(&target.itemIndex);
            // Uses w, because the call above gets itemIndex by address and can change it.
            object->GetWordLetterRange(w, &target.firstLetter, &target.lastLetter);
        } else if (unitKind == kAnimTextUnitLetter) {
            target.itemIndex = w;
            target.index = object->FindParagraphOfLetter(&target.itemIndex);
            target.firstLetter = w;
            object->ToLetterInParagraph(&target.firstLetter);
            target.lastLetter = target.firstLetter;
        }
    };
    const bool byLevel = level >= 1 && level <= 6;
    if (background && byLevel) {
        if (p == 0) {
            target.index = kPDTargetShapes;
        } else {
            paragraphRule();
        }
    } else if (background && level == 0) {
        if (unitKind == kAnimTextUnitParagraph) {
            target.index = kPDTargetWhole;
        } else if (unitKind == kAnimTextUnitWord || unitKind == kAnimTextUnitLetter) {
            // Unit 0 is taken by the shapes, so the text units are shifted by one: unit 3 is word
            // or letter 2.
            if (u == 0) {
                target.index = kPDTargetShapes;
            } else {
                wholeTextUnit(u - 1);
            }
        }
    } else if (!background && byLevel) {
        paragraphRule();
    } else if (!background && level == 0) {
        if (unitKind == kAnimTextUnitParagraph) {
            target.index = kPDTargetText;
        } else {
            wholeTextUnit(u);
        }
    }
    // Runs last so that it overrides the index chosen above: an object with several stored
    // children or no text child is targeted as a whole.
    if (object->GetStoredChildCount() > 1 || !object->HasTextChild()) {
        target.index = kPDTargetWhole;
    }
}

// Built on first need and owned by the node; while it is held, later changes to the unit or the
// effect do not reach it. Null means there is no effect, no effect target or no memory.
CPDAnimTarget* CPDAnimBehaviorNode::GetTargetRecord() {
    if (m_target) {
        return m_target.get();
    }
    CPDAnimTarget* effectTarget = m_effect ? m_effect->GetTargetRecord() : nullptr;
    if (!effectTarget) {
        return nullptr;
    }
    m_target.reset(new (std::nothrow) CPDAnimTarget());
    if (!m_target) {
        return nullptr;
    }
    m_target->object = effectTarget->object;
    m_target->index = kPDTargetUnset;
    m_target->itemIndex = kPDTargetUnset;
    m_target->firstLetter = kPDTargetUnset;
    m_target->lastLetter = kPDTargetUnset;
    if (m_target->object) {
        BuildTarget(*m_target);
    }
    return m_target.get();
}

void CPDAnimBehaviorNode::ShowTarget(bool visible, CPDAnimSequence*) {
    CPDAnimTarget* target = GetTargetRecord();
    if (target && target->object) {
        target->object->SetTargetVisible(visible, target);
        target->object->SetVisibleUnderAnimation(visible);
    }
}

void CPDAnimBehaviorNode::ComputeDurations() {
    if (m_durationsKnown) {
        return;
    }
    CPDAnimTimingCalc calc(m_record.timing);
    m_onePass = calc.GetOnePassDuration();
    m_active = calc.GetActiveDuration(false);
    m_passCount = AnimPassCount(m_onePass, m_active);
    m_durationsKnown = true;
}

DWORD CPDAnimBehaviorNode::GetOnePassDuration() {
    ComputeDurations();
    return m_onePass;
}

DWORD CPDAnimBehaviorNode::GetActiveDuration() {
    ComputeDurations();
    return m_active;
}

DWORD CPDAnimBehaviorNode::GetPassCount() {
    ComputeDurations();
    return m_passCount;
}

// For a reversed effect the course is mirrored within the effect's pass. With a pass of 5000,
// delay 1000 and active duration 1500, it covers 1000 to 2500 forwards and 2500 to 4000 reversed,
// so the offset is 5000 - 1000 - 1500 = 2500.
DWORD CPDAnimBehaviorNode::StartOffset() {
    if (m_effect && m_effect->IsReversed()) {
        return m_effect->GetOnePassDuration() - m_record.timing.delay - GetActiveDuration();
    }
    return m_record.timing.delay;
}

bool CPDAnimBehaviorNode::CheckStart(DWORD elapsed) {
    if (m_started || m_finished) {
        return false;
    }
    m_started = elapsed >= StartOffset();
    return m_started;
}

bool CPDAnimBehaviorNode::CatchUp(DWORD elapsed, DWORD effectStart) {
    if (!CheckStart(elapsed)) {
        return false;
    }
    // The scheduled start is used, not the current time, so a late call does not shift the course:
    // effect start 10000 and offset 2500 give 12500 even at elapsed 2600.
    SetStartTick(effectStart + StartOffset());
    return true;
}

// Jumps over passes missed since the last call and returns true when the course is over. With
// offset 500, pass length 1000 and four full passes, elapsed 2700 gives (2700 - 500) / 1000 = 2
// passes done, and the start tick moves to the effect start + 2500. The sums are 64-bit so that
// long durations do not wrap.
bool CPDAnimBehaviorNode::CatchUpPasses(DWORD elapsed, DWORD effectStart, bool effectReverse) {
    if (!m_started || m_finished) {
        return false;
    }
    const unsigned long long base = StartOffset();
    const unsigned long long at = elapsed;
    const unsigned long long onePass = GetOnePassDuration();
    if (at < base) {
        return false;
    }
    // A course that is over ends the way its last pass ran: one run back stays where it began.
    if (onePass == 0 || at >= base + GetActiveDuration() || (at - base) / onePass >= GetPassCount()) {
        m_reverse = LastPassReversed() != effectReverse;
        return true;
    }
    const unsigned long long passes = (at - base) / onePass;
    if (passes > m_passes) {
        m_passes = static_cast<DWORD>(passes);
        const bool flip = m_record.timing.autoReverse != 0 && (m_passes & 1) != 0;
        m_reverse = flip != effectReverse;
        m_startTick = effectStart + static_cast<DWORD>(base + onePass * passes);
    }
    return false;
}

// Returns true when the current pass or the whole course is over; ended is set just when another
// pass follows, so true with ended false means the course is done. With offset 500 and pass length
// 1000, the first pass is over at 1500. The new pass's start tick and direction are left to the
// caller.
bool CPDAnimBehaviorNode::CheckPass(DWORD elapsed, bool* ended, bool* flip) {
    *ended = false;
    *flip = false;
    if (m_finished) {
        return false;
    }
    const unsigned long long base = StartOffset();
    const unsigned long long at = elapsed;
    const unsigned long long passEnd = static_cast<unsigned long long>(GetOnePassDuration()) * (m_passes + 1ULL) + base;
    if (at < base + GetActiveDuration() && at < passEnd) {
        return false;
    }
    if (m_passes + 1ULL < GetPassCount()) {
        *ended = true;
        ++m_passes;
        *flip = m_record.timing.autoReverse != 0 && (m_passes & 1) != 0;
    }
    return true;
}

void CPDAnimBehaviorNode::Tick(HDC* dc, DWORD tick, const RECT* pageRect, CPDAnimSequence* sequence) {
    // A start tick still ahead counts as zero elapsed; the unsigned subtraction would wrap
    // otherwise.
    LONG elapsed = tick >= m_startTick ? static_cast<LONG>(tick - m_startTick) : 0;
    CPDAnimTimingCalc calc(m_record.timing);
    calc.Ease(elapsed, m_reverse);
    ApplyProgress(dc, calc.GetProgress(elapsed, m_reverse), pageRect, sequence);
}

void CPDAnimBehaviorNode::Finish(HDC* dc, const RECT* pageRect, CPDAnimSequence* sequence, DWORD effectActive) {
    if (m_effect) {
        m_effect->RemoveRunningNode(this);
    }
    LONG elapsed = static_cast<LONG>(effectActive - m_record.timing.delay);
    CPDAnimTimingCalc calc(m_record.timing);
    calc.Ease(elapsed, m_reverse);
    if (m_record.timing.rewindAtEnd) {
        Revert(dc, pageRect, sequence);
    } else {
        ApplyProgress(dc, calc.GetProgress(elapsed, m_reverse), pageRect, sequence);
    }
    // Has to come last: Revert resets the state, which would clear the finished flag and let the
    // node start again.
    MarkFinished();
}

// Sends a step at progress -1.0 and resets the state, so unlike after Finish the node can start
// again.
void CPDAnimBehaviorNode::Revert(HDC* dc, const RECT* pageRect, CPDAnimSequence* sequence) {
    if (m_effect) {
        m_effect->RemoveRunningNode(this);
    }
    ApplyProgress(dc, -1.0, pageRect, sequence);
    ResetState();
}

bool CPDAnimBehaviorNode::ApplyProgress(HDC* dc, double progress, const RECT* pageRect, CPDAnimSequence* sequence) {
    CPDAnimTarget* target = GetTargetRecord();
    if (!target || !target->object || !HoldsBehaviorKind()) {
        return false;
    }
    if (IPDAnimBehavior* contract = BehaviorOf(m_behavior)) {
        contract->PlayStep(dc, progress, pageRect, sequence, target);
    }
    return false;
}

void CPDAnimBehaviorNode::ResetState() {
    m_started = false;
    m_finished = false;
    m_startTick = 0;
    m_passes = 0;
    m_reverse = false;
}

// m_passes keeps its value here, in contrast to ResetState. A target still flagged as faded is set
// back to full opacity, so a partial fade does not outlast the node.
void CPDAnimBehaviorNode::MarkFinished() {
    m_started = false;
    m_startTick = 0;
    m_reverse = false;
    m_finished = true;
    CPDAnimTarget* target = m_effect ? GetTargetRecord() : nullptr;
    if (target && target->object && target->object->TestTargetEffectFlag(kPDAnimFaded, target)) {
        target->object->SetTargetOpacity(1.0f, target);
    }
}

// Null stands for no page, no key, no such string, a wide string or an empty one, so the caller
// has a single case to test.
const char* CPDAnimBehaviorNode::FindStringText(DWORD key) {
    IPDAnimPage* page = GetPage();
    if (!page || key == kPDNoKey) {
        return nullptr;
    }
    // A key from the file may name an object of another kind; wide texts are not formulas.
    auto* string = dynamic_cast<CPDStringObject*>(page->GetObjectByKey(static_cast<int>(key)));
    if (!string || string->GetKind() == kPDStringWide || string->GetTextBytes() == 0) {
        return nullptr;
    }
    return static_cast<const char*>(string->GetText());
}

int CPDAnimBehaviorNode::GetEffectType() {
    return m_effect ? static_cast<int>(m_effect->GetTiming().effectType) : -1;
}

LONG CPDAnimBehaviorNode::GetEffectRepeatCount() {
    return m_effect ? m_effect->GetTiming().timing.repeatCount : 1;
}

DWORD CPDAnimBehaviorNode::GetEffectActiveDuration() {
    return m_effect ? m_effect->GetActiveDuration(false) : 0;
}
