// Action, build, shadow and 3-D format records.
#include "effect_formats.h"

#include <cstring>
#include <new>

namespace {

// Moves the fields of action, build, shadow and 3-D records through a cursor that either reads or
// writes, so for most fields one chain of calls fixes the stored order in both directions.
// Reordering such a chain changes the format for reader and writer alike. The latest flag selects
// the nested form or the early one. Actions and builds pass their sound through SoundFields and
// hand the document down to it first; shadow and 3-D formats store ranges of a raw byte record.
constexpr int kSoundFieldBytes = 5;
constexpr int kShadowExtendedFlagValue = 36;

// The sound record of an action or a build: nested in the latest form, its fields in the early one.
bool SoundFields(CPDTransitionSound& sound, PDFieldCursor& c, bool latest) {
    if (!c.Ok()) {
        return false;
    }
    CPDArchive& ar = c.Archive();
    if (c.IsReading()) {
        if (latest) {
            // The sound reads from the archive itself, so its end position is checked afterwards:
            // one that ran past the enclosing part is refused.
            if (c.Left() == 0 || !sound.Read(ar, kPDModeLatest) || ar.GetPosition() > c.End()) {
                c.Fail();
            }
        } else if (!c.HasLeft(kSoundFieldBytes) || !sound.ReadEarly(ar)) {
            c.Fail();
        }
        return c.Ok();
    }
    return latest ? sound.Write(ar, kPDModeLatest) : sound.WriteEarly(ar);
}

}  // namespace

bool CPDActionSetting::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    m_sound.SetDocument(doc);
    return m_sound.AttachDocument(doc);
}

void CPDActionSetting::Fields(PDFieldCursor& c, bool latest) {
    c.U8(m_record.kind).U32(m_record.firstValue).U8(m_record.flags).U32(m_record.targetPage).U32(m_record.secondValue);
    m_sound.SetDocument(m_document);
    if (!SoundFields(m_sound, c, latest)) {
        // Fields returns nothing, so a sound that failed to read or write is reported by failing
        // the cursor.
        c.Fail();
    }
}

CPDActionSettings::CPDActionSettings() {
    m_header.m_type = kPDTypeActionSettings;
}

bool CPDActionSettings::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    m_click.AttachDocument(doc);
    m_over.AttachDocument(doc);
    return true;
}

void CPDActionSettings::SetHalves(const PDActionRecord halves[2]) {
    m_click.Record() = halves[0];
    m_over.Record() = halves[1];
}

// The click half is stored before the over half. If the first fails the second is not tried, as
// its starting position would be unknown.
bool CPDActionSettings::Body(PDFieldCursor& c, bool latest) {
    AttachDocument(m_document);
    if (c.IsReading()) {
        return m_click.ReadNested(c, latest) && m_over.ReadNested(c, latest);
    }
    return m_click.WriteNested(c, latest) && m_over.WriteNested(c, latest);
}

bool CPDActionSettings::IsEqual(const CPDObject* other) {
    auto* actions = dynamic_cast<const CPDActionSettings*>(other);
    if (!actions || actions->GetType() != GetType()) {
        return false;
    }
    // The sounds do not take part: two actions differing only in their sound are equal.
    auto same = [](const PDActionRecord& a, const PDActionRecord& b) {
        return a.kind == b.kind && a.firstValue == b.firstValue && a.flags == b.flags && a.targetPage == b.targetPage &&
               a.secondValue == b.secondValue;
    };
    return same(actions->m_click.Record(), m_click.Record()) && same(actions->m_over.Record(), m_over.Record());
}

void CPDBuildTextPart::Fields(PDFieldCursor& c, bool) {
    // The part owns no data: it reads and writes the four bytes inside the build record it points
    // to.
    c.Run(m_record->textBuild, 0, 4);
}

// The sound keeps pointers into m_record, so assigning a whole record in SetRecord changes the
// sound's flag and reference too.
CPDBuildSettings::CPDBuildSettings() : m_sound(&m_record.soundFlag, &m_record.soundRef) {
    m_header.m_type = kPDTypeBuildSettings;
}

bool CPDBuildSettings::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    m_sound.SetDocument(doc);
    m_sound.AttachDocument(doc);
    if (m_text) {
        m_text->SetDocument(doc);
    }
    return true;
}

// Replaces an earlier part; the text bytes are unaffected because they live in m_record. Returns
// false, with no part, when memory runs out.
bool CPDBuildSettings::MakeTextPart() {
    m_text.reset(new (std::nothrow) CPDBuildTextPart(&m_record));
    if (m_text) {
        m_text->SetDocument(m_document);
    }
    return m_text != nullptr;
}

void CPDBuildSettings::SetRecord(const PDBuildRecord& record) {
    m_record = record;
    MakeTextPart();
}

bool CPDBuildSettings::Body(PDFieldCursor& c, bool latest) {
    AttachDocument(m_document);
    c.U32(m_record.order).U8(m_record.advanceMode).U32(m_record.delay).U16(m_record.entryEffect);
    if (!SoundFields(m_sound, c, latest)) {
        return false;
    }
    c.U8(m_record.unnamed).U8(m_record.afterEffect).Run(m_record.dimColor, 0, 3);
    if (!c.Ok()) {
        return false;
    }
    if (c.IsReading()) {
        // In the latest form, no bytes left means the build has no text part. The null m_text
        // remembers that, and writing then leaves the part out again.
        if (latest && c.Left() == 0) {
            m_text.reset();
            return true;
        }
        if (!MakeTextPart()) {
            // Left absent; the bytes are read and dropped.
            CPDBuildTextPart dropped(&m_record);
            dropped.SetDocument(m_document);
            // The temporary part reads straight into m_record.textBuild, so the old bytes are
            // saved and put back. The read itself is still needed to move the cursor past the
            // part.
            BYTE kept[4];
            std::memcpy(kept, m_record.textBuild, sizeof(kept));
            bool ok = dropped.ReadNested(c, latest);
            std::memcpy(m_record.textBuild, kept, sizeof(kept));
            return ok;
        }
        return m_text->ReadNested(c, latest);
    }
    if (latest) {
        return !m_text || m_text->WriteNested(c, latest);
    }
    // The early form gets the four text bytes whether or not a text part exists.
    c.Run(m_record.textBuild, 0, 4);
    return true;
}

bool CPDBuildSettings::IsEqual(const CPDObject* other) {
    auto* build = dynamic_cast<const CPDBuildSettings*>(other);
    if (!build || build->GetType() != GetType()) {
        return false;
    }
    const PDBuildRecord& a = m_record;
    const PDBuildRecord& b = build->m_record;
    // Unlike the actions, builds compare their sound flag and reference. Whether a text part
    // exists is not compared, only its four bytes.
    return a.order == b.order && a.advanceMode == b.advanceMode && a.delay == b.delay && a.entryEffect == b.entryEffect &&
           a.soundFlag == b.soundFlag && a.soundRef == b.soundRef && a.unnamed == b.unnamed &&
           a.afterEffect == b.afterEffect && std::memcmp(a.dimColor, b.dimColor, 3) == 0 &&
           std::memcmp(a.textBuild, b.textBuild, 4) == 0;
}

bool CPDShadowFormat::Body(PDFieldCursor& c, bool latest) {
    c.Run(m_record, 0, 10);
    if (!latest) {
        return c.Ok();
    }
    // A reader goes by whether bytes remain, a writer by whether the flag byte or the 32-bit value
    // at 36 is nonzero. A plain shadow therefore stores just its first ten bytes.
    bool extended = c.IsReading() ? c.Left() > 0
                                  : m_record[kPDShadowExtended] != 0 || PDGetU32(m_record, kShadowExtendedFlagValue) != 0;
    if (!extended) {
        return c.Ok();
    }
    int start = c.Archive().GetPosition();
    // Stores bytes 12 to 34 and 36 to 47; bytes 10, 11 and 35 of the record are not stored.
    c.Run(m_record, 12, 23).Run(m_record, 36, 12);
    if (c.IsReading() && c.Ok() && m_record[kPDShadowExtended] == 0 && PDGetU32(m_record, kShadowExtendedFlagValue) == 0) {
        // Not an extended part a writer stores: the bytes stay as kept bytes of a newer format.
        std::memset(m_record + 12, 0, kPDShadowRecordSize - 12);
        c.Archive().Seek(kPDSeekBegin, start);
    }
    return c.Ok();
}

bool CPDThreeDFormat::Body(PDFieldCursor& c, bool) {
    // Stores byte 0 and bytes 4 to 20; bytes 1 to 3 are skipped. Both forms are the same.
    c.Run(m_record, 0, 1).Run(m_record, 4, 17);
    return c.Ok();
}
