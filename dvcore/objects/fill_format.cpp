// The fill format and the sub-records of its kinds.
#include "fill_format.h"

#include <atomic>
#include <cstring>
#include <new>


namespace {

// Keeps one fill as a 56-byte record and reads or writes just the bytes its kind uses. Body
// handles the kind byte, then PartFields makes or reuses a CPDFillPart, whose Fields runs the same
// list of byte ranges in both directions over the parent's record. The stops of kind 13 live
// outside the record in m_stops, tied to it by a count and a reference that must change together
// with the list.
constexpr BYTE kStopGradientLinear = 17;
constexpr BYTE kImageFormShort = 1;
constexpr int kImageExtension = 30;
constexpr BYTE kImageExtensionValue = 3;
constexpr BYTE kImageExtensionColors = 4;
// Stored order of a stop's bytes: red, blue, green, transparency, position.
constexpr int kStopStoredOrder[kPDGradientStopBytes] = {0, 2, 1, 3, 4};

// Every stop list read or set gets its own reference; a clone keeps its source's.
DWORD NextStopListReference() {
    // Zero is skipped when the counter wraps, because FreeStops uses it to mark a record without
    // stops.
    static std::atomic<DWORD> next{0};
    DWORD ref = ++next;
    return ref != 0 ? ref : ++next;
}

// True for 1 to 14 except 5 and 8. Other kinds are stored as the kind byte alone.
bool HasPart(BYTE kind) {
    return kind >= kPDFillSolid && kind <= kPDFillImage && kind != 5 && kind != 8;
}

}  // namespace

CPDFillPart::CPDFillPart(CPDFillFormat* parent, BYTE kind)
    : CPDFieldPart(kind == kPDFillStopGradient || kind == kPDFillImage ? kPDWideLengthWidth : kPDSmallLengthWidth),
      m_parent(parent),
      m_kind(kind) {}

// Each Run names an offset and a length in the record, and offsets left out are not stored. A byte
// that selects a later range must be run before it is tested, since on reading it has no value
// from the archive until then.
void CPDFillPart::Fields(PDFieldCursor& c, bool latest) {
    BYTE* r = m_parent->m_record;
    switch (m_kind) {
    case kPDFillSolid:
    case kPDFillTexture:
    case kPDFillPicture:
        c.Run(r, 4, 4);
        break;
    case kPDFillPattern:
        c.Run(r, 4, 7);
        break;
    case kPDFillGradient:
        c.Run(r, 4, 3);
        // r[4] came in with the run above and sets the length: form 1 adds bytes 7 to 10, form 2
        // bytes 7 to 12, form 3 byte 7 alone.
        switch (r[4]) {
        case 1: c.Run(r, 7, 4); break;
        case 2: c.Run(r, 7, 6); break;
        case 3: c.Run(r, 7, 1); break;
        default: break;
        }
        break;
    case kPDFillHatch:
        c.Run(r, 4, 20);
        break;
    case kPDFillShaded:
        // Bytes 4 to 16, then 20 to 35; 17 to 19 are not stored.
        c.Run(r, 4, 13).Run(r, 20, 16);
        break;
    case kPDFillTransparentPicture:
    case kPDFillTransparentPattern:
        c.Run(r, 4, 9);
        break;
    case kPDFillAdjustedPicture:
        c.Run(r, 4, 1).Run(r, 8, 4).Run(r, 12, 9).Run(r, 24, 16).Run(r, 40, 1).Run(r, 44, 4).Run(r, 48, 1);
        break;
    case kPDFillStopGradient:
        if (!latest) {
            break;
        }
        c.Run(r, 4, 5).Run(r, 12, 16);
        if (r[5] == kStopGradientLinear) {
            c.Run(r, 28, 4).Run(r, 32, 1);
        } else {
            c.Run(r, 28, 16).Run(r, 44, 1);
        }
        // The stop count at 48 is stored by StopFields, and the reference at 52 is not stored at
        // all but assigned anew on reading.
        m_parent->StopFields(c);
        break;
    case kPDFillImage:
        if (!latest) {
            break;
        }
        c.Run(r, 4, 2).Run(r, 8, 4).Run(r, 12, 12);
        c.Run(r, 24, r[23] == kImageFormShort ? 4 : 6);
        // The extension is optional. A reader detects it by bytes being left, a writer by a
        // non-zero byte at offset 30.
        if (c.IsReading() ? c.Left() == 0 : r[kImageExtension] == 0) {
            break;
        }
        c.Byte(r, kImageExtension);
        if (c.IsReading() && c.Ok() && r[kImageExtension] == 0) {
            // Not an extension a writer stores: left for the bytes kept as they are.
            c.Archive().Seek(kPDSeekCurrent, -1);
            break;
        }
        if (r[kImageExtension] == kImageExtensionValue) {
            c.Run(r, 32, 4);
        } else if (r[kImageExtension] == kImageExtensionColors) {
            c.Run(r, 32, 6);
        }
        break;
    default:
        break;
    }
}

CPDFillFormat::CPDFillFormat() {
    m_header.m_type = kPDTypeFillFormat;
}

CPDFillFormat::~CPDFillFormat() = default;

bool CPDFillFormat::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    if (m_part) {
        m_part->SetDocument(doc);
    }
    return true;
}

void CPDFillFormat::SetRecord(const BYTE* record) {
    if (!record) {
        return;
    }
    // The stop-list reference is ours; an importer's record brings none.
    DWORD ref = PDGetU32(m_record, kPDFillStopRef);
    WORD count = PDGetU16(m_record, kPDFillStopCount);
    std::memcpy(m_record, record, kPDFillRecordSize);
    PDSetU32(m_record, kPDFillStopRef, ref);
    PDSetU16(m_record, kPDFillStopCount, count);
}

void CPDFillFormat::SetStops(const BYTE* stops, int count) {
    // Freed before the checks, so a null list or a count outside 1 to 65535 leaves the format with
    // no stops. The upper limit is what the 16-bit count can hold.
    FreeStops();
    if (!stops || count <= 0 || count > 0xFFFF) {
        return;
    }
    m_stops.assign(stops, stops + static_cast<size_t>(count) * kPDGradientStopBytes);
    PDSetU16(m_record, kPDFillStopCount, static_cast<WORD>(count));
    PDSetU32(m_record, kPDFillStopRef, NextStopListReference());
}

void CPDFillFormat::FreeStops() {
    m_stops.clear();
    PDSetU16(m_record, kPDFillStopCount, 0);
    PDSetU32(m_record, kPDFillStopRef, 0);
}

void CPDFillFormat::StopFields(PDFieldCursor& c) {
    if (!c.IsReading()) {
        // The count written never exceeds the stops held.
        size_t held = m_stops.size() / kPDGradientStopBytes;
        WORD count = static_cast<WORD>(held < PDGetU16(m_record, kPDFillStopCount) ? held : PDGetU16(m_record, kPDFillStopCount));
        BYTE stored[2];
        PDSetU16(stored, 0, count);
        c.Run(stored, 0, 2);
        for (WORD i = 0; i < count; ++i) {
            BYTE* stop = &m_stops[static_cast<size_t>(i) * kPDGradientStopBytes];
            // Memory holds red, green, blue, but blue is stored before green: 10, 20, 30, 40, 50
            // is written as 10, 30, 20, 40, 50. Reading uses the same table and so restores the
            // order.
            for (int b : kStopStoredOrder) {
                c.Byte(stop, b);
            }
        }
        return;
    }
    FreeStops();
    BYTE stored[2] = {};
    c.Run(stored, 0, 2);
    int count = PDGetU16(stored, 0);
    if (!c.Ok() || count == 0) {
        return;
    }
    // Checked before the resize, so a false count cannot force a large allocation: 3 stops need 15
    // bytes left.
    if (!c.HasLeft(count * kPDGradientStopBytes)) {
        c.Fail();
        return;
    }
    m_stops.resize(static_cast<size_t>(count) * kPDGradientStopBytes);
    for (int i = 0; i < count; ++i) {
        BYTE* stop = &m_stops[static_cast<size_t>(i) * kPDGradientStopBytes];
        for (int b : kStopStoredOrder) {
            c.Byte(stop, b);
        }
    }
    PDSetU16(m_record, kPDFillStopCount, static_cast<WORD>(count));
    PDSetU32(m_record, kPDFillStopRef, NextStopListReference());
}

// The format owns the part, and the next call destroys it, so the returned pointer must not be
// kept. Null means a kind without a sub-record or no memory.
CPDFillPart* CPDFillFormat::MakePart(BYTE kind) {
    m_part.reset();
    if (!HasPart(kind)) {
        return nullptr;
    }
    m_part.reset(new (std::nothrow) CPDFillPart(this, kind));
    if (m_part) {
        m_part->SetDocument(m_document);
    }
    return m_part.get();
}

bool CPDFillFormat::PartFields(PDFieldCursor& c, bool latest) {
    BYTE kind = m_record[0];
    if (!HasPart(kind)) {
        return c.Ok();
    }
    if (c.IsReading()) {
        if (!MakePart(kind)) {
            return false;
        }
        // A latest record that ends with its kind byte has no sub-record.
        if (latest && c.Left() == 0) {
            return c.Ok();
        }
        return m_part->ReadNested(c, latest);
    }
    // The record can change kind after a part was made, so a part of another kind is replaced
    // before writing.
    if ((!m_part || m_part->GetKind() != kind) && !MakePart(kind)) {
        return false;
    }
    m_part->SetDocument(m_document);
    return m_part->WriteNested(c, latest) && c.Ok();
}

bool CPDFillFormat::Body(PDFieldCursor& c, bool latest) {
    AttachDocument(m_document);
    // Must come first: PartFields chooses the sub-record from this byte.
    c.Byte(m_record, 0);
    return c.Ok() && PartFields(c, latest);
}

bool CPDFillFormat::IsEqual(const CPDObject* other) {
    const auto* fill = dynamic_cast<const CPDFillFormat*>(other);
    // Stops are compared through the reference in the record: a clone equals its source, but two
    // formats given the same stops separately differ.
    return fill && fill->GetType() == GetType() && std::memcmp(fill->m_record, m_record, kPDFillRecordSize) == 0;
}

CPDFillFormat* CPDFillFormat::Clone() {
    auto* copy = new (std::nothrow) CPDFillFormat();
    if (!copy) {
        return nullptr;
    }
    copy->SetDocument(m_document);
    copy->AttachDocument(m_document);
    // Copies the stop count and reference too, which fit the list copied next. The part is left
    // out, as PartFields makes one when needed.
    std::memcpy(copy->m_record, m_record, kPDFillRecordSize);
    copy->m_stops = m_stops;
    return copy;
}
