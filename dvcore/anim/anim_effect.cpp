// The effect: stored record, nodes and playback.
#include "anim_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "../objects/composite_object.h"
#include "anim_effect_sequence.h"
#include "anim_page.h"
#include "anim_sequence.h"
#include "archive.h"
#include "log.h"
#include "memory.h"

namespace {

constexpr int kEffectLengthWidth = 4;
constexpr int kEffectFixedSize = 29;
// After-effect colours of all six kinds: fill, line, shadow, 3-D, text, bullet.
constexpr DWORD kEffectAllColorKinds = 63;
constexpr WORD kEffectTypeLastEntrance = 53;
constexpr WORD kEffectTypeOwnA = 52;
constexpr WORD kEffectTypeOwnB = 30001;

// Writes the low byte first and moves the caller's pointer past what it wrote: 0x1234 in two bytes
// becomes 34 12.
void EffectPut(BYTE*& at, DWORD value, int size) {
    for (int i = 0; i < size; ++i) {
        *at++ = static_cast<BYTE>(value >> (8 * i));
    }
}

// The counterpart of EffectPut. It too moves the caller's pointer, so successive calls walk
// through the body.
DWORD EffectGet(const BYTE*& at, int size) {
    DWORD value = 0;
    for (int i = 0; i < size; ++i) {
        value |= static_cast<DWORD>(*at++) << (8 * i);
    }
    return value;
}

DWORD EffectRound(double value) {
    // Written as a negation so that NaN gives 0 as well, along with zero and negative values.
    // Above that, 2.5 becomes 3 and anything too large for a DWORD stops at its maximum.
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= 4294967295.0 ? 0xFFFFFFFF : static_cast<DWORD>(std::floor(value + 0.5));
}

}  // namespace

bool CPDAnimEffectPartRecord::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    return true;
}

// The buffer has the size of the info part, so no part's m_size may exceed kAnimEffectInfoSize.
// Decoding starts only after a full read, which leaves the effect's record unchanged when the data
// runs short.
bool CPDAnimEffectPartRecord::ReadPart(CPDArchive& ar) {
    BYTE body[kAnimEffectInfoSize];
    if (ar.Read(body, m_size) != m_size) {
        return false;
    }
    Decode(body);
    return true;
}

bool CPDAnimEffectPartRecord::WritePart(CPDArchive& ar) {
    BYTE body[kAnimEffectInfoSize];
    Encode(body);
    return ar.Write(body, m_size) == m_size;
}

bool CPDAnimEffectPartRecord::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    // A body longer than the part is accepted and only the first m_size bytes are read here; a
    // shorter one is refused before reading.
    return length >= m_size && ReadPart(ar);
}

bool CPDAnimEffectPartRecord::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, 1);
    return WritePart(ar);
}

// The early form has no header, just the bare body, so its length is m_size and cannot vary.
bool CPDAnimEffectPartRecord::ReadEarly(CPDArchive& ar) {
    return ReadPart(ar);
}

bool CPDAnimEffectPartRecord::WriteEarly(CPDArchive& ar) {
    return WritePart(ar);
}

// The body takes 16 bytes: 1, 2, 2, 3, 3, 1 and 4. Decode must read the same fields in the same
// order and widths, as nothing in the body marks where a field starts.
void CPDAnimEffectParamsRecord::Encode(BYTE* out) const {
    const AnimEffectRecord& r = *m_record;
    EffectPut(out, r.direction, 1);
    EffectPut(out, r.amount, 2);
    EffectPut(out, r.size, 2);
    std::memcpy(out, r.firstColor, 3);
    std::memcpy(out + 3, r.secondColor, 3);
    out += 6;
    EffectPut(out, r.relative, 1);
    EffectPut(out, r.fontKey, 4);
}

void CPDAnimEffectParamsRecord::Decode(const BYTE* in) {
    AnimEffectRecord& r = *m_record;
    r.direction = static_cast<BYTE>(EffectGet(in, 1));
    r.amount = static_cast<WORD>(EffectGet(in, 2));
    r.size = static_cast<WORD>(EffectGet(in, 2));
    std::memcpy(r.firstColor, in, 3);
    std::memcpy(r.secondColor, in + 3, 3);
    in += 6;
    r.relative = static_cast<BYTE>(EffectGet(in, 1));
    r.fontKey = EffectGet(in, 4);
}

// The body takes 18 bytes: four single bytes, 3 of colour, 1, 1, 4, 1 and 4. Decode mirrors it
// field by field.
void CPDAnimEffectInfoRecord::Encode(BYTE* out) const {
    const AnimEffectRecord& r = *m_record;
    EffectPut(out, r.afterEffect, 1);
    EffectPut(out, r.animateBackground, 1);
    EffectPut(out, r.textInReverse, 1);
    EffectPut(out, r.buildLevel, 1);
    std::memcpy(out, r.dimColor, 3);
    out += 3;
    EffectPut(out, r.playFlags, 1);
    EffectPut(out, r.soundType, 1);
    EffectPut(out, r.soundKey, 4);
    EffectPut(out, r.textUnit, 1);
    EffectPut(out, r.textUnitDelay, 4);
}

void CPDAnimEffectInfoRecord::Decode(const BYTE* in) {
    AnimEffectRecord& r = *m_record;
    r.afterEffect = static_cast<BYTE>(EffectGet(in, 1));
    r.animateBackground = static_cast<BYTE>(EffectGet(in, 1));
    r.textInReverse = static_cast<BYTE>(EffectGet(in, 1));
    r.buildLevel = static_cast<BYTE>(EffectGet(in, 1));
    std::memcpy(r.dimColor, in, 3);
    in += 3;
    r.playFlags = static_cast<BYTE>(EffectGet(in, 1));
    r.soundType = static_cast<BYTE>(EffectGet(in, 1));
    r.soundKey = EffectGet(in, 4);
    r.textUnit = static_cast<BYTE>(EffectGet(in, 1));
    r.textUnitDelay = EffectGet(in, 4);
}

// The three part records keep no values of their own but point into m_record, so reading a part
// fills the effect directly. Assigning to m_record as a whole keeps those pointers valid.
CPDAnimEffect::CPDAnimEffect()
    : m_timingRecord(&m_record.timing), m_paramsRecord(&m_record), m_infoRecord(&m_record) {
    m_header.m_type = kPDTypeAnimEffect;
    m_header.m_key = kPDNoKey;
    // The record starts zeroed.
    m_record.timing.triggerShape = 0;
    m_record.timing.repeatCount = 0;
    m_record.timing.speed = 0;
    m_record.target = 0;
    m_record.fontKey = 0;
    m_record.soundKey = 0;
}

CPDAnimEffect::CPDAnimEffect(CPDAnimEffectSequence* owner) : CPDAnimEffect() {
    // The sequence is borrowed: it leads to the page, and the effect does not delete it.
    m_sequence = owner;
}

CPDAnimEffect::~CPDAnimEffect() {
    // The saved colours are the only raw allocation. The child list deletes just the nodes it
    // still owns, and the text unit copies go with their smart pointers.
    PDFree(m_savedColors);
}

int CPDAnimEffect::GetDataSize() {
    return m_timingRecord.GetDataSize() + m_paramsRecord.GetDataSize() + m_infoRecord.GetDataSize() +
           4 * static_cast<int>(m_nodes.Size()) + kEffectFixedSize;
}

// ReadFields and WriteFields call this again, so the three parts have the effect's current
// document before they are read or written.
bool CPDAnimEffect::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    m_timingRecord.AttachDocument(doc);
    m_paramsRecord.AttachDocument(doc);
    m_infoRecord.AttachDocument(doc);
    m_timingRecord.SetDocument(doc);
    m_paramsRecord.SetDocument(doc);
    m_infoRecord.SetDocument(doc);
    return true;
}

void CPDAnimEffect::SetTiming(const AnimEffectRecord& record) {
    // Replaces the whole record, not just its timing, so all three cached durations are dropped.
    m_record = record;
    m_onePassKnown = false;
    m_activeKnown[0] = m_activeKnown[1] = false;
}

// A null array is refused even with a count of 0. Only the key list is set: LinkToPage and
// WriteBody take their number from m_record.nodeCount, which the caller sets with the record.
bool CPDAnimEffect::SetBehaviorNodeIds(const DWORD* keys, int count) {
    if (!keys || count < 0) {
        return false;
    }
    m_keys.assign(keys, keys + count);
    m_hasKeys = true;
    return true;
}

void CPDAnimEffect::AddBehaviorNode(CPDAnimBehaviorNode* node) {
    if (node) {
        node->SetOwnerEffect(this);
        // The effect owns the node from here on, until the page's table takes it over in
        // LinkToPage or WriteBody.
        m_nodes.Add(node, true);
    }
}

IPDAnimPage* CPDAnimEffect::GetPage() const {
    return m_sequence ? m_sequence->GetPage() : nullptr;
}

// Reads everything up to and including the node count; the callers then read what follows it, keys
// in ReadBody and whole nodes in ReadEarly. What was derived from the old record goes first:
// nodes, copies, target and unit count.
bool CPDAnimEffect::ReadFields(CPDArchive& ar, bool early) {
    m_nodes.Clear();
    DeleteTextUnitCopies();
    m_target.reset();
    m_targetBuilt = false;
    m_unitCount = 0;
    AttachDocument(m_document);
    // Each group is checked before it is read: 6 bytes are the 4 of the target key and the 2 of
    // the index, and the 9 further down are four words and a byte.
    if (PDRemainingBytes(ar) < 6) {
        return false;
    }
    ar.ReadDWord(m_record.target).ReadWord(m_record.index);
    if (!(early ? m_timingRecord.ReadEarly(ar) : m_timingRecord.Read(ar, kPDModeLatest))) {
        return false;
    }
    // A stored count of 0 plays as an endless repeat, and is written back as one.
    if (m_record.timing.repeatCount == 0) {
        m_record.timing.repeatCount = -2;
    }
    if (PDRemainingBytes(ar) < 2) {
        return false;
    }
    ar.ReadWord(m_record.effectType);
    if (!(early ? m_paramsRecord.ReadEarly(ar) : m_paramsRecord.Read(ar, kPDModeLatest))) {
        return false;
    }
    if (!(early ? m_infoRecord.ReadEarly(ar) : m_infoRecord.Read(ar, kPDModeLatest))) {
        return false;
    }
    if (PDRemainingBytes(ar) < 9) {
        return false;
    }
    ar.ReadWord(m_record.textRangeStart).ReadWord(m_record.textRangeEnd).ReadWord(m_record.paragraph);
    ar.ReadByte(m_record.exit).ReadWord(m_record.nodeCount);
    // Durations computed from the earlier record no longer hold.
    m_onePassKnown = false;
    m_activeKnown[0] = m_activeKnown[1] = false;
    return true;
}

bool CPDAnimEffect::ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int) {
    m_document = doc;
    if (!ReadFields(ar, false)) {
        return false;
    }
    const int count = m_record.nodeCount;
    // Checked before the list is sized, so a count that the data cannot back is refused without
    // allocating for it.
    if (PDRemainingBytes(ar) < 4 * count) {
        return false;
    }
    m_keys.resize(static_cast<size_t>(count));
    for (DWORD& key : m_keys) {
        ar.ReadDWord(key);
    }
    m_hasKeys = true;
    return true;
}

// Stops before the node count, because the two forms take it from different places: WriteBody from
// the record, WriteEarly from the node list.
void CPDAnimEffect::WriteFields(CPDArchive& ar, bool early) {
    AttachDocument(m_document);
    ar.WriteDWord(m_record.target).WriteWord(m_record.index);
    if (early) {
        m_timingRecord.WriteEarly(ar);
    } else {
        m_timingRecord.Write(ar, kPDModeLatest);
    }
    ar.WriteWord(m_record.effectType);
    if (early) {
        m_paramsRecord.WriteEarly(ar);
        m_infoRecord.WriteEarly(ar);
    } else {
        m_paramsRecord.Write(ar, kPDModeLatest);
        m_infoRecord.Write(ar, kPDModeLatest);
    }
    ar.WriteWord(m_record.textRangeStart).WriteWord(m_record.textRangeEnd).WriteWord(m_record.paragraph);
    ar.WriteByte(m_record.exit);
}

bool CPDAnimEffect::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    IPDAnimPage* page = GetPage();
    // Nodes that never got keys are handed to the page now, since this form stores keys and not
    // the nodes themselves.
    if (!m_hasKeys && page && !m_nodes.Empty()) {
        std::vector<DWORD> keys;
        for (size_t i = 0; i < m_nodes.Size(); ++i) {
            int key = page->AddAnimationObject(m_nodes.At(i));
            // One node without a key gives up the whole list, and the record is then written with
            // a count of 0.
            if (key == 0) {
                keys.clear();
                break;
            }
            // The page's table deletes the node from now on; still owning it here would delete it
            // twice.
            m_nodes.Disown(i);
            keys.push_back(static_cast<DWORD>(key));
        }
        if (!keys.empty()) {
            m_keys = keys;
            m_hasKeys = true;
            m_record.nodeCount = static_cast<WORD>(keys.size());
        }
    }
    // A record read back is written in the width it was read with, or wider when it grew.
    WriteHeaderOnly(ar, m_readLengthWidth ? m_readLengthWidth : kEffectLengthWidth);
    WriteFields(ar, false);
    if (!m_hasKeys) {
        ar.WriteWord(0);
        return true;
    }
    ar.WriteWord(m_record.nodeCount);
    for (int i = 0; i < m_record.nodeCount; ++i) {
        // The number of keys written must match the count before them. With a count of 3 and two
        // keys, the third is written as kPDNoKey.
        ar.WriteDWord(static_cast<size_t>(i) < m_keys.size() ? m_keys[static_cast<size_t>(i)] : kPDNoKey);
    }
    return true;
}

bool CPDAnimEffect::ReadEarly(CPDArchive& ar) {
    if (!ReadFields(ar, true)) {
        return false;
    }
    m_keys.clear();
    m_hasKeys = false;
    for (int i = 0; i < m_record.nodeCount; ++i) {
        auto* node = new (std::nothrow) CPDAnimBehaviorNode(this);
        if (!node) {
            return false;
        }
        // Added before it is read, so that a node that fails half way is still owned by the list
        // and gets deleted with it.
        m_nodes.Add(node, true);
        node->SetDocument(m_document);
        node->AttachDocument(m_document);
        if (!node->ReadEarly(ar)) {
            return false;
        }
    }
    return true;
}

bool CPDAnimEffect::WriteEarly(CPDArchive& ar) {
    WriteFields(ar, true);
    ar.WriteWord(static_cast<WORD>(m_nodes.Size()));
    for (CPDAnimBehaviorNode* node : m_nodes.Items()) {
        if (!node->WriteEarly(ar)) {
            return false;
        }
    }
    return true;
}

// With keys, the nodes are looked up and remain the page's. Without keys, the inline nodes are
// registered with the page and their keys kept, so a later call takes the first way.
void CPDAnimEffect::LinkToPage(bool flag) {
    IPDAnimPage* page = GetPage();
    if (m_hasKeys) {
        m_nodes.Clear();
        if (!page) {
            return;
        }
        for (int i = 0; i < m_record.nodeCount && static_cast<size_t>(i) < m_keys.size(); ++i) {
            auto* node = dynamic_cast<CPDAnimBehaviorNode*>(page->GetObjectByKey(static_cast<int>(m_keys[static_cast<size_t>(i)])));
            // A key that leads to no behaviour node is passed over, so there may be fewer nodes
            // than keys.
            if (!node) {
                continue;
            }
            m_nodes.Add(node, false);
            node->SetOwnerEffect(this);
            node->LinkToPage(flag);
        }
        return;
    }
    if (!page || m_nodes.Empty()) {
        return;
    }
    std::vector<DWORD> keys;
    for (size_t i = 0; i < m_nodes.Size(); ++i) {
        CPDAnimBehaviorNode* node = m_nodes.At(i);
        int key = page->AddAnimationObject(node);
        // A node the page did not take remains owned here. Its key of 0 still goes into the list,
        // which keeps keys and nodes in step.
        if (key != 0) {
            m_nodes.Disown(i);
        }
        keys.push_back(static_cast<DWORD>(key));
        node->LinkToPage(flag);
    }
    m_keys = keys;
    m_hasKeys = true;
}

// Playback

CPDAnimTimingCalc CPDAnimEffect::MakeCalc() {
    return CPDAnimTimingCalc(m_record.timing, static_cast<DWORD>(GetTextUnitCount()), m_record.textUnitDelay);
}

DWORD CPDAnimEffect::GetOnePassDuration() {
    if (!m_onePassKnown) {
        m_onePass = MakeCalc().GetOnePassDuration();
        m_onePassKnown = true;
    }
    return m_onePass;
}

DWORD CPDAnimEffect::GetActiveDuration(bool finite) {
    // The finite and the plain duration are cached apart, as asking for one must not answer for
    // the other.
    const int kind = finite ? 1 : 0;
    if (!m_activeKnown[kind]) {
        m_active[kind] = MakeCalc().GetActiveDuration(finite);
        m_activeKnown[kind] = true;
    }
    return m_active[kind];
}

DWORD CPDAnimEffect::GetPassCount() {
    return AnimPassCount(GetOnePassDuration(), GetActiveDuration(false));
}

// Works out once which part of which object the effect plays on. The result is kept even if the
// object was not found, so callers must check both the record and its object. ReadFields discards
// it.
CPDAnimTarget* CPDAnimEffect::GetTargetRecord() {
    if (m_targetBuilt) {
        return m_target.get();
    }
    if (m_record.target == kPDNoKey) {
        return nullptr;
    }
    m_target.reset(new (std::nothrow) CPDAnimTarget());
    if (!m_target) {
        return nullptr;
    }
    m_targetBuilt = true;
    IPDAnimPage* page = GetPage();
    CPDAnimTarget& t = *m_target;
    t.object = page ? dynamic_cast<CPDCompositeObject*>(page->GetObjectByKey(static_cast<int>(m_record.target))) : nullptr;
    t.itemIndex = kPDTargetUnset;
    t.firstLetter = kPDTargetUnset;
    t.lastLetter = kPDTargetUnset;
    const bool level = m_record.buildLevel != 0;
    // Paragraphs are stored from 1 and indexed from 0: with a build level and paragraph 3 the
    // index is 2. With the background included, paragraph 0 means the shapes alone, and no build
    // level means the whole object.
    if (!m_record.animateBackground) {
        t.index = level ? m_record.paragraph - 1 : kPDTargetText;
    } else if (level) {
        t.index = m_record.paragraph == 0 ? kPDTargetShapes : m_record.paragraph - 1;
    } else {
        t.index = kPDTargetWhole;
    }
    // An object with several stored children, or with no text child, cannot be played by
    // paragraph, so it overrides the choice above.
    if (t.object && (t.object->GetStoredChildCount() > 1 || !t.object->HasTextChild())) {
        t.index = kPDTargetWhole;
    }
    return m_target.get();
}

void CPDAnimEffect::GetTargetBounds(RECT* out) {
    *out = RECT{};
    CPDAnimTarget* target = GetTargetRecord();
    if (target && target->object) {
        target->object->GetTargetBounds(out, target, true);
    }
}

// The number of pieces the effect plays one after another. 0 in m_unitCount means not counted yet,
// so the result is raised to at least 1, even when there is no object or no text.
int CPDAnimEffect::GetTextUnitCount() {
    if (m_unitCount != 0) {
        return m_unitCount;
    }
    CPDAnimTarget* target = GetTargetRecord();
    CPDCompositeObject* object = target ? target->object : nullptr;
    int count = 0;
    if (object) {
        count = 1;
        const BYTE level = m_record.buildLevel;
        if (level == 0) {
            if (m_record.textUnit == kAnimTextUnitWord) {
                // The shape itself is one more unit when it is animated too: five words with their
                // background make 6.
                count = object->GetTextWordCount() + (m_record.animateBackground ? 1 : 0);
            } else if (m_record.textUnit == kAnimTextUnitLetter) {
                count = object->GetTextLetterCount() + (m_record.animateBackground ? 1 : 0);
            }
        } else if (level <= 6 && m_record.paragraph != 0) {
            if (m_record.textUnit == kAnimTextUnitWord) {
                count = object->GetParagraphWordCount(m_record.paragraph - 1);
            } else if (m_record.textUnit == kAnimTextUnitLetter) {
                count = object->GetParagraphLetterCount(m_record.paragraph - 1);
            }
        }
    }
    m_unitCount = count > 0 ? count : 1;
    return m_unitCount;
}

// The effect's own nodes play unit 0, and each further unit gets a clone of every node. The copies
// lie unit by unit, all nodes of unit 1 before those of unit 2.
void CPDAnimEffect::BuildTextUnitCopies() {
    DeleteTextUnitCopies();
    const int count = GetTextUnitCount();
    // One pass of the effect's own timing: speed counts, text units do not.
    const double onePass = CPDAnimTimingCalc(m_record.timing).GetOnePassDuration();
    for (int k = 1; k < count; ++k) {
        for (CPDAnimBehaviorNode* node : m_nodes.Items()) {
            std::unique_ptr<CPDAnimBehaviorNode> copy(node->Clone(k));
            if (!copy) {
                return;
            }
            AnimTiming timing = node->GetRecord().timing;
            // The unit delay is a percentage of one pass. With 10 percent, a pass of 500 and k of
            // 3, the clone starts 150 later than its original.
            timing.delay += EffectRound(m_record.textUnitDelay * 0.01 * onePass * k);
            copy->SetTimingFields(timing);
            m_copies.push_back(std::move(copy));
        }
    }
    if (m_record.textUnit == kAnimTextUnitLetter || m_record.textUnit == kAnimTextUnitWord) {
        SplitTargetText();
    }
}

// Cuts the text under the same conditions that GetTextUnitCount counts by, so that the pieces
// match the units. -1 stands for all paragraphs.
void CPDAnimEffect::SplitTargetText() {
    if (m_record.textUnit != kAnimTextUnitLetter && m_record.textUnit != kAnimTextUnitWord) {
        return;
    }
    CPDAnimTarget* target = GetTargetRecord();
    if (!target || !target->object) {
        return;
    }
    if (m_record.buildLevel == 0) {
        target->object->SplitTextItems(-1, m_record.textUnit);
    } else if (m_record.buildLevel <= 6 && m_record.paragraph != 0) {
        target->object->SplitTextItems(m_record.paragraph - 1, m_record.textUnit);
    }
}

void CPDAnimEffect::DeleteTextUnitCopies() {
    for (auto& copy : m_copies) {
        // m_running holds plain pointers, so a copy must leave it before it is destroyed.
        RemoveRunningNode(copy.get());
    }
    m_copies.clear();
}

void CPDAnimEffect::RecountTextUnits() {
    // Everything that depends on the number of units is cleared before the copies are rebuilt,
    // because BuildTextUnitCopies asks for the count again.
    m_unitCount = 0;
    m_onePassKnown = false;
    m_activeKnown[0] = false;
    m_activeKnown[1] = false;
    // The first unit too may now lie in another paragraph (a field filled with nothing).
    for (CPDAnimBehaviorNode* node : m_nodes.Items()) {
        node->ForgetTarget();
    }
    BuildTextUnitCopies();
}

void CPDAnimEffect::RestoreTextUnits(HDC* dc, const RECT* pageRect, CPDAnimSequence* sequence, bool playing,
                                     DWORD now) {
    // The units already look as before the start, which a step back returns to: those the
    // effect has moved are taken where it left them.
    if (!playing && !m_finished) {
        return;
    }
    const DWORD active = GetActiveDuration(false);
    // The unsigned subtraction gives the right elapsed time even when the tick count has wrapped
    // between start and now.
    LONG eased = static_cast<LONG>(now - m_startTick);
    MakeCalc().Ease(eased, m_reverse);
    int finished = 0;
    for (int i = 0; i < GetAllNodeCount(); ++i) {
        CPDAnimBehaviorNode* node = GetNodeInOrder(i);
        // The effect and this unit are both still under way: the unit is brought to where the
        // clock has it, and is finished at once if its last pass is already over.
        if (!m_finished && !node->IsFinished()) {
            // A unit cut anew while it moved goes on from where its course has it now.
            if (node->CatchUp(static_cast<DWORD>(eased), m_startTick)) {
                AddRunningNode(node);
                node->SetReverse(m_reverse, true);
            }
            // The passes it has run since and a course that is over, at once: the frame
            // shown next has the unit where it went.
            if (node->CatchUpPasses(static_cast<DWORD>(eased), m_startTick, m_reverse)) {
                node->Finish(dc, pageRect, sequence, active);
                ++finished;
            }
            continue;
        }
        if (m_finished && m_record.timing.rewindAtEnd) {
            // Its end put everything back.
            node->Revert(dc, pageRect, sequence);
            continue;
        }
        // The rebuilt unit does not yet look finished, so its state is cleared and its end is
        // applied again.
        node->ResetState();
        if (m_finished) {
            // Two auto-reverses cancel out: the unit ends reversed when exactly one of node and
            // effect has the flag, the same rule as in Complete.
            node->SetReverse((node->GetRecord().timing.autoReverse != 0) != (m_record.timing.autoReverse != 0), false);
        } else {
            // Finished by the timer, in the direction of its last pass (its finishing kept
            // no direction).
            node->SetReverse(node->LastPassReversed() != m_reverse, false);
        }
        node->Finish(dc, pageRect, sequence, active);
        ++finished;
    }
    if (!m_finished) {
        // Advance stops once this reaches the number of nodes, so it has to match the units
        // finished here and not those from before the cut.
        m_finishedNodes = finished;
        // Those on their way stand where the clock has them.
        ApplyRunning(dc, now, pageRect, sequence);
    } else if (m_afterApplied &&
               (m_record.afterEffect == kAnimAfterHide || m_record.afterEffect == kAnimAfterHideOnClick)) {
        // The units cut anew are shown by the nodes' end state: its hiding (after the effect,
        // or at the click after it) goes over them.
        HideTarget(sequence);
    } else if (m_afterApplied && m_record.afterEffect == kAnimAfterDim) {
        // The units cut anew take the text's own colours, one per piece, and a fill may have
        // changed the number of pieces: a step back gives back these, so they are saved again
        // before the dim goes over them.
        DimTarget(sequence);
    }
}

CPDAnimBehaviorNode* CPDAnimEffect::GetTextUnitCopy(int i) const {
    return i >= 0 && static_cast<size_t>(i) < m_copies.size() ? m_copies[static_cast<size_t>(i)].get() : nullptr;
}

// Numbers the effect's own nodes first and the text unit copies after them. With 2 own nodes,
// index 3 is the copy at 1. An index out of range gives null.
CPDAnimBehaviorNode* CPDAnimEffect::GetNodeInOrder(int i) const {
    const int own = static_cast<int>(m_nodes.Size());
    return i < own ? m_nodes.At(static_cast<size_t>(i)) : GetTextUnitCopy(i - own);
}

// Decides whether the target shows while the effect waits. Entrance types hide it, as it has yet
// to appear; an exit needs it on the page first. Type 0 with a single motion node counts as
// visible too, since it moves something already there.
bool CPDAnimEffect::IsVisibleBeforeStart() const {
    const WORD type = m_record.effectType;
    if (type > kEffectTypeLastEntrance || m_record.exit || type == kEffectTypeOwnA || type == kEffectTypeOwnB) {
        return true;
    }
    return type == 0 && m_nodes.Size() == 1 && m_nodes.At(0)->GetRecord().kind == kAnimBehaviorMotion;
}

void CPDAnimEffect::PrepareVisibility(CPDAnimSequence* sequence) {
    const bool visible = IsVisibleBeforeStart();
    for (int i = 0; i < GetAllNodeCount(); ++i) {
        GetNodeInOrder(i)->ShowTarget(visible, sequence);
    }
}

// Starts the effect at once, without waiting for its delay. m_passes and m_reverse keep their
// values; ResetState is what clears them.
void CPDAnimEffect::Start(DWORD tick) {
    m_startTick = tick;
    for (int i = 0; i < GetAllNodeCount(); ++i) {
        GetNodeInOrder(i)->ResetState();
    }
    m_running.clear();
    m_finishedNodes = 0;
    m_finished = false;
    m_started = true;
}

// True just once, on the tick that reaches the delay, as m_started then blocks later calls.
bool CPDAnimEffect::CheckStart(DWORD elapsed) {
    if (m_started || m_finished) {
        return false;
    }
    m_started = elapsed >= m_record.timing.delay;
    return m_started;
}

// Returns true when a pass boundary is crossed. With ended set, another pass follows and flip
// gives its direction; with ended clear, the effect is over. The caller must tell these two apart.
bool CPDAnimEffect::CheckPass(DWORD elapsed, bool* ended, bool* flip) {
    *ended = false;
    *flip = false;
    if (m_finished) {
        return false;
    }
    // 64 bits, because a duration times the passes can outgrow a DWORD in a long repeat.
    const unsigned long long at = elapsed;
    const unsigned long long delay = m_record.timing.delay;
    const unsigned long long passEnd = static_cast<unsigned long long>(GetOnePassDuration()) * (m_passes + 1ULL) + delay;
    const LONG repeat = m_record.timing.repeatCount;
    const bool endless = repeat == -1 || repeat == -2;
    if (endless) {
        if (at < passEnd) {
            return false;
        }
    } else if (at < GetActiveDuration(false) + delay && at < passEnd) {
        return false;
    }
    // With a pass of 500, a delay of 100 and 3 passes, the boundaries are 600, 1100 and 1600. The
    // first two start another pass, the third ends here. An endless repeat never does.
    if (!endless && m_passes + 1ULL >= GetPassCount()) {
        return true;
    }
    *ended = true;
    // Counted before the direction is chosen, so with auto-reverse the second pass runs backward
    // and the third forward.
    ++m_passes;
    *flip = m_record.timing.autoReverse != 0 && (m_passes & 1) != 0;
    return true;
}

void CPDAnimEffect::AddRunningNode(CPDAnimBehaviorNode* node) {
    // A node listed twice would be ticked twice in one frame.
    if (std::find(m_running.begin(), m_running.end(), node) == m_running.end()) {
        m_running.push_back(node);
    }
}

void CPDAnimEffect::RemoveRunningNode(CPDAnimBehaviorNode* node) {
    m_running.erase(std::remove(m_running.begin(), m_running.end(), node), m_running.end());
}

// Moves the nodes between waiting, running and finished; ApplyRunning then draws those that run.
// Nodes are timed on the effect's eased clock, so its acceleration and direction reach all of
// them.
void CPDAnimEffect::Advance(HDC* dc, DWORD tick, const RECT* pageRect, CPDAnimSequence* sequence) {
    const int total = GetAllNodeCount();
    if (m_finishedNodes >= total) {
        return;
    }
    LONG eased = static_cast<LONG>(tick - m_startTick);
    MakeCalc().Ease(eased, m_reverse);
    const DWORD e = static_cast<DWORD>(eased);
    for (int i = 0; i < total; ++i) {
        CPDAnimBehaviorNode* node = GetNodeInOrder(i);
        if (node->IsFinished()) {
            continue;
        }
        bool ended = false;
        bool flip = false;
        if (node->CheckPass(e, &ended, &flip)) {
            if (ended) {
                // A long gap between ticks can carry a node past its first pass before it was ever
                // started, so it joins the running list here.
                if (!node->IsStarted()) {
                    AddRunningNode(node);
                }
                // A pass that runs backward inside an effect that runs backward goes forward
                // again.
                node->SetReverse(flip != m_reverse, false);
                // The start is given on the eased clock, not as the real tick, to match the time
                // ApplyRunning passes to the nodes.
                node->SetStartTick(m_startTick + e);
            } else {
                node->Finish(dc, pageRect, sequence, GetActiveDuration(false));
                ++m_finishedNodes;
            }
        } else if (node->CheckStart(e)) {
            AddRunningNode(node);
            node->SetReverse(m_reverse, true);
            node->SetStartTick(m_startTick + e);
        }
    }
}

void CPDAnimEffect::ApplyRunning(HDC* dc, DWORD tick, const RECT* pageRect, CPDAnimSequence* sequence) {
    if (m_running.empty()) {
        return;
    }
    MakeCalc().EaseFrom(m_startTick, tick, m_reverse);
    // A node may leave the list while it ticks.
    std::vector<CPDAnimBehaviorNode*> running = m_running;
    for (CPDAnimBehaviorNode* node : running) {
        node->Tick(dc, tick, pageRect, sequence);
    }
}

// Takes the effect to its end at once, whatever point it had reached. Rewinding puts every node
// back, including those already finished; otherwise just the unfinished ones are brought to their
// end state.
void CPDAnimEffect::Complete(HDC* dc, const RECT* pageRect, CPDAnimSequence* sequence, bool) {
    const DWORD active = GetActiveDuration(false);
    for (int i = 0; i < GetAllNodeCount(); ++i) {
        CPDAnimBehaviorNode* node = GetNodeInOrder(i);
        if (m_record.timing.rewindAtEnd) {
            node->Revert(dc, pageRect, sequence);
        } else if (!node->IsFinished()) {
            // An auto-reversing effect around a plain node ends where the node began, so the end
            // is applied reversed.
            node->SetReverse((node->GetRecord().timing.autoReverse != 0) != (m_record.timing.autoReverse != 0), false);
            node->Finish(dc, pageRect, sequence, active);
        }
    }
    // Only hiding right after the effect is done here. It follows the loop, as a node's end state
    // could show the target again.
    if (m_record.afterEffect == kAnimAfterHide) {
        Hide(sequence);
    }
    // The nodes are already settled by the loop, so just the effect's own state changes.
    MarkFinished(false);
    if (sequence && m_sequence) {
        sequence->RecordEffectState(m_sequence, m_record.index, true, 0);
    }
}

void CPDAnimEffect::Revert(HDC* dc, const RECT* pageRect, CPDAnimSequence* sequence, bool) {
    // The hiding came last, so it is undone first.
    if (m_record.afterEffect == kAnimAfterHide) {
        Unhide(sequence);
    }
    std::vector<CPDAnimBehaviorNode*> order;
    for (int i = 0; i < GetAllNodeCount(); ++i) {
        order.push_back(GetNodeInOrder(i));
    }
    if (m_record.exit) {
        PDDebugInfo("effect revert: exit %d, type %d", m_record.exit, m_record.effectType);
        // Sorting by delay and walking backward undoes the latest start first. The earliest node
        // thus restores last, and what it captured is how the target looked before the effect. The
        // stable sort keeps the list order for equal delays.
        std::stable_sort(order.begin(), order.end(), [](CPDAnimBehaviorNode* a, CPDAnimBehaviorNode* b) {
            return a->GetRecord().timing.delay < b->GetRecord().timing.delay;
        });
    } else {
        PDDebugInfo("effect revert: no exit animation, type %d", m_record.effectType);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        // A node that never started has changed nothing on the page.
        if ((*it)->IsStarted() || (*it)->IsFinished()) {
            (*it)->Revert(dc, pageRect, sequence);
        }
    }
    ResetState(false);
    if (sequence && m_sequence) {
        sequence->RemoveEffectState(m_sequence, m_record.index);
    }
}

// Back to the state before any start, without drawing. m_afterApplied is left alone, since Unhide
// and UndoDim need it to know whether there is something to undo.
void CPDAnimEffect::ResetState(bool resetNodes) {
    m_running.clear();
    m_started = false;
    m_finished = false;
    m_reverse = false;
    m_finishedNodes = 0;
    m_startTick = 0;
    m_passes = 0;
    if (resetNodes) {
        for (int i = 0; i < GetAllNodeCount(); ++i) {
            GetNodeInOrder(i)->ResetState();
        }
    }
}

// Sets the state only; nothing is drawn, so the target must already look finished or be brought
// there by the caller.
void CPDAnimEffect::MarkFinished(bool markNodes) {
    m_running.clear();
    m_started = false;
    m_reverse = false;
    m_finished = true;
    m_finishedNodes = 0;
    if (markNodes) {
        for (int i = 0; i < GetAllNodeCount(); ++i) {
            GetNodeInOrder(i)->MarkFinished();
        }
    }
}

void CPDAnimEffect::ShiftStart(DWORD delta) {
    // The effect and its nodes hold absolute start ticks. All of them move by the same amount, or
    // the nodes would jump against the effect.
    m_startTick += delta;
    for (int i = 0; i < GetAllNodeCount(); ++i) {
        GetNodeInOrder(i)->ShiftStart(delta);
    }
}

// Registers one target per node, and the sequence counts repeats. UnregisterTargets must run over
// the same nodes with unchanged target records, because removal matches by value and the counts
// would otherwise not return to 0.
void CPDAnimEffect::RegisterTargets(CPDAnimSequence* sequence) {
    for (int i = 0; sequence && i < GetAllNodeCount(); ++i) {
        if (CPDAnimTarget* target = GetNodeInOrder(i)->GetTargetRecord()) {
            sequence->AddRunningTarget(target);
        }
    }
}

void CPDAnimEffect::UnregisterTargets(CPDAnimSequence* sequence) {
    for (int i = 0; sequence && i < GetAllNodeCount(); ++i) {
        if (CPDAnimTarget* target = GetNodeInOrder(i)->GetTargetRecord()) {
            sequence->RemoveRunningTarget(target);
        }
    }
}

// Uses the bounds the target has now, so it is called after a change to mark the area as it looks
// then.
void CPDAnimEffect::InvalidateTarget(CPDAnimSequence* sequence) {
    CPDAnimTarget* target = GetTargetRecord();
    if (sequence && target && target->object) {
        RECT bounds;
        target->object->GetTargetBounds(&bounds, target, true);
        sequence->InvalidateTargetRect(&bounds);
    }
}

bool CPDAnimEffect::ApplyDim(CPDAnimSequence* sequence) {
    // Hide uses the same flag, so one after-effect at most is in force, and a second call changes
    // nothing. The return value tells whether it was applied now.
    if (m_afterApplied) {
        return false;
    }
    m_afterApplied = true;
    DimTarget(sequence);
    return true;
}

void CPDAnimEffect::DimTarget(CPDAnimSequence* sequence) {
    CPDAnimTarget* target = GetTargetRecord();
    if (target && target->object) {
        // The text's own colours are kept for a step back; without them nothing is dimmed.
        PDFree(m_savedColors);
        m_savedColorCount = 0;
        m_savedColors = target->object->GetTargetColors(&m_savedColorCount, kEffectAllColorKinds, target);
        if (m_savedColors) {
            // A single dim colour goes to every piece and colour kind, which is why the originals
            // are saved as a list first.
            target->object->SetTargetColors(m_record.dimColor, 1, kEffectAllColorKinds, target);
            InvalidateTarget(sequence);
        }
    }
}

bool CPDAnimEffect::UndoDim(CPDAnimSequence* sequence) {
    if (!m_afterApplied) {
        return false;
    }
    m_afterApplied = false;
    CPDAnimTarget* target = GetTargetRecord();
    // Without saved colours nothing was dimmed, so nothing is put back, but the flag is still
    // cleared and the call counts as done.
    if (m_savedColors && target && target->object) {
        target->object->SetTargetColors(m_savedColors, m_savedColorCount, kEffectAllColorKinds, target);
        InvalidateTarget(sequence);
    }
    PDFree(m_savedColors);
    m_savedColors = nullptr;
    m_savedColorCount = 0;
    return true;
}

bool CPDAnimEffect::Hide(CPDAnimSequence* sequence) {
    if (m_afterApplied) {
        return false;
    }
    m_afterApplied = true;
    HideTarget(sequence);
    return true;
}

void CPDAnimEffect::HideTarget(CPDAnimSequence* sequence) {
    CPDAnimTarget* target = GetTargetRecord();
    if (target && target->object) {
        // The object as a whole and the target part are hidden separately; Unhide reverses both.
        target->object->SetVisibleUnderAnimation(false);
        target->object->SetTargetVisible(false, target);
        InvalidateTarget(sequence);
    }
}

bool CPDAnimEffect::Unhide(CPDAnimSequence* sequence) {
    if (!m_afterApplied) {
        return false;
    }
    m_afterApplied = false;
    CPDAnimTarget* target = GetTargetRecord();
    if (target && target->object) {
        target->object->SetVisibleUnderAnimation(true);
        // The part becomes visible only if the page shows the object at all, so undoing the hide
        // does not reveal an object that is hidden on the page itself.
        target->object->SetTargetVisible(target->object->IsShownOnPage(), target);
        InvalidateTarget(sequence);
    }
    return true;
}
