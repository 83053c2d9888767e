// The filter behaviour: saving and restoring what the target had, and the tick that draws
// the pattern into the target's mask.
#include "anim_filter.h"

#include <cstring>
#include <new>

#include "../objects/composite_object.h"
#include "anim_behavior_host.h"
#include "archive.h"
#include "memory.h"
#include "object_types.h"

namespace {

// Plays a filter effect on an animation target, puts the target back afterwards, and stores and
// compares the effect's settings. The first Apply on a usable target records its opacity or mask;
// later calls either draw a step or, at the restore progress, write the record back and forget it.
// Saving has to come before drawing, because drawing overwrites the opacity or mask that was
// there. A fade works through opacity alone, while the other types draw a pattern into a mask that
// is created on demand and freed at full progress.
constexpr int kFilterBodySize = 5;
constexpr int kFilterHeaderLengthWidth = 1;

// Gives the number of bytes copied for a saved mask: rows padded to 16-bit words, and two rows
// more than the height. A mask 20 wide and 10 high takes 2 words, or 4 bytes, for a row and 12
// rows, so 48 bytes; the source buffer must hold that much.
size_t FilterMaskBytes(WORD width, WORD height) {
    return static_cast<size_t>((width + 15) / 16) * 2 * (static_cast<size_t>(height) + 2);
}

}  // namespace

CPDAnimFilter::CPDAnimFilter() {
    m_header.m_type = kPDTypeAnimFilter;
    m_header.m_key = kPDNoKey;
}

CPDAnimFilter* CPDAnimFilter::CPDAnimFilterForImport(IPDAnimBehaviorOwner* owner) {
    auto* made = new (std::nothrow) CPDAnimFilter();
    if (made) {
        made->m_owner = owner;
    }
    return made;
}

void CPDAnimFilter::ReadFields(CPDArchive& ar) {
    ar.ReadWord(m_values.type).ReadWord(m_values.subtype).ReadByte(m_values.reveal);
}

void CPDAnimFilter::WriteFields(CPDArchive& ar) {
    ar.WriteWord(m_values.type).WriteWord(m_values.subtype).WriteByte(m_values.reveal);
}

bool CPDAnimFilter::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    if (length < kFilterBodySize) {
        return false;
    }
    ReadFields(ar);
    return true;
}

bool CPDAnimFilter::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, kFilterHeaderLengthWidth);
    WriteFields(ar);
    return true;
}

bool CPDAnimFilter::ReadEarly(CPDArchive& ar) {
    if (PDRemainingBytes(ar) < kFilterBodySize) {
        return false;
    }
    ReadFields(ar);
    return true;
}

bool CPDAnimFilter::WriteEarly(CPDArchive& ar) {
    WriteFields(ar);
    return true;
}

// A null or an object of another class fails the cast and compares unequal; owner, document and
// saved target state do not count.
bool CPDAnimFilter::IsEqual(const CPDObject* other) {
    const auto* o = dynamic_cast<const CPDAnimFilter*>(other);
    return o && o->GetType() == GetType() && o->m_values.type == m_values.type &&
           o->m_values.subtype == m_values.subtype && o->m_values.reveal == m_values.reveal;
}

// The copy shares the owner and document but starts with nothing saved or shown, so it records its
// own target state on its first Apply. Returns null when allocation fails.
CPDAnimFilter* CPDAnimFilter::Clone() {
    CPDAnimFilter* copy = CPDAnimFilterForImport(m_owner);
    if (copy) {
        if (m_document) {
            copy->SetDocument(m_document);
            copy->AttachDocument(m_document);
        }
        copy->m_values = m_values;
    }
    return copy;
}

bool CPDAnimFilter::Apply(HDC* dc, float progress, IPDAnimRedraw* sequence, const CPDAnimTarget* target) {
    if (!m_saved) {
        SaveTargetState(target);
    }
    if (!target || !target->object) {
        return false;
    }
    if (progress == kAnimRestoreProgress) {
        RestoreTargetState(target);
    } else {
        DrawFilter(dc, progress, target);
    }
    RECT bounds = {};
    target->object->GetTargetBounds(&bounds, target, true);
    if (sequence) {
        sequence->InvalidateTargetRect(&bounds);
    }
    return true;
}

void CPDAnimFilter::SaveTargetState(const CPDAnimTarget* target) {
    if (!target || !target->object || m_saved) {
        return;
    }
    CPDCompositeObject* o = target->object;
    if (m_values.type == kAnimFilterFade) {
        // A fade keeps the opacity in thousandths in the width field, so 0.75 is held as 750 and
        // comes back through the factor 0.001.
        m_savedWidth = static_cast<WORD>(geometry::RoundToLong(o->GetTargetOpacity(target) * 1000.0));
    } else if (o->TestTargetEffectFlag(kPDAnimMasked, target)) {
        PDAnimMask mask;
        o->GetTargetMask(&mask, target);
        if (mask.bits) {
            m_savedWidth = mask.width;
            m_savedHeight = mask.height;
            const BYTE* bits = mask.bits;
            m_savedRows.assign(bits, bits + FilterMaskBytes(mask.width, mask.height));
        }
    }
    // Set even when no mask was found, so that empty rows later tell the restore to remove the
    // mask.
    m_saved = true;
}

void CPDAnimFilter::RestoreTargetState(const CPDAnimTarget* target) {
    if (m_saved && target && target->object) {
        CPDCompositeObject* o = target->object;
        if (m_values.type == kAnimFilterFade) {
            o->SetTargetOpacity(static_cast<float>(m_savedWidth * 0.001), target);
        } else if (!m_savedRows.empty()) {
            // The object receives a fresh buffer, because m_savedRows is cleared below and its
            // storage cannot be handed over.
            auto* bits = static_cast<BYTE*>(PDAlloc(static_cast<DWORD>(m_savedRows.size())));
            if (bits) {
                std::memcpy(bits, m_savedRows.data(), m_savedRows.size());
                PDAnimMask mask;
                o->GetTargetMask(&mask, target);
                mask.width = m_savedWidth;
                mask.height = m_savedHeight;
                mask.bits = bits;
                o->SetTargetMask(mask, target);
                o->SetTargetEffectFlag(kPDAnimMasked, true, target);
            }
        } else {
            o->FreeTargetMask(target);
            o->SetTargetEffectFlag(kPDAnimMasked, false, target);
        }
        m_savedWidth = 0;
        m_savedHeight = 0;
        m_savedRows.clear();
        m_saved = false;
    }
    m_shown.clear();
}

void CPDAnimFilter::DrawFilter(HDC* dc, float progress, const CPDAnimTarget* target) {
    if (!target || !target->object) {
        return;
    }
    CPDCompositeObject* o = target->object;
    if (m_values.type == kAnimFilterFade) {
        // At progress 0.25 a reveal sets opacity 0.25 and a hide sets 0.75.
        o->SetTargetOpacity(m_values.reveal ? progress : 1.0f - progress, target);
        return;
    }
    if (!o->TestTargetEffectFlag(kPDAnimMasked, target)) {
        o->CreateTargetMask(dc, m_values.reveal != 0, target);
        o->SetTargetEffectFlag(kPDAnimMasked, true, target);
    }
    PDAnimMask mask;
    o->GetTargetMask(&mask, target);
    if (mask.bits && mask.width && mask.height) {
        PDFilterMaskView view;
        view.width = mask.width;
        view.height = mask.height;
        view.rowBytes = (mask.width + 15) / 16 * 2;
        view.rows = mask.bits;
        PDDrawFilterPattern(m_values.type, m_values.subtype, m_values.reveal != 0, view, progress, m_shown);
    }
    // At full progress the mask goes away and the shown state is emptied, so a further run starts
    // with a new mask and an empty pattern.
    if (progress >= 1.0f) {
        m_shown.clear();
        o->FreeTargetMask(target);
        o->SetTargetEffectFlag(kPDAnimMasked, false, target);
    }
}
