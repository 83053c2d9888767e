// The line format and its items.
#include "line_format.h"

#include <cstring>
#include <new>


namespace {

// Reads, writes, sizes, compares and copies a line format: a 16-byte record plus up to three owned
// items. Body serves both directions through one cursor, and record bytes it has just passed
// decide what follows. The items-present byte and the line style pick the arrowheads or the second
// item, and the dash style picks the third. ItemFields creates the items while reading, and the
// setters build them from raw bytes through ReplaceItem.
constexpr int kLineDataSize = 26;

}  // namespace

void CPDArrowheadItem::Fields(PDFieldCursor& c, bool) {
    // Each triple is stored with its length ahead of its style.
    c.Byte(m_data, 1).Byte(m_data, 0).Byte(m_data, 2).Byte(m_data, 4).Byte(m_data, 3).Byte(m_data, 5);
}

void CPDLineSecondItem::Fields(PDFieldCursor& c, bool) {
    // Buffer bytes 1 to 3, 10, 11 and 17 to 19 are not stored, so 12 of the 20 bytes travel.
    c.Run(m_data, 0, 1).Run(m_data, 4, 4).Run(m_data, 8, 2).Run(m_data, 12, 4).Run(m_data, 16, 1);
}

void CPDLineThirdItem::Fields(PDFieldCursor& c, bool) {
    // Skips bytes 1 to 3, so 21 of the 24 bytes are stored.
    c.Run(m_data, 0, 1).Run(m_data, 4, 20);
}

CPDLineFormat::CPDLineFormat() {
    m_header.m_type = kPDTypeLineFormat;
}

int CPDLineFormat::GetDataSize() {
    int size = kLineDataSize;
    // Uses the same record tests as Body. With arrowheads and no third item the size is 26 + 18 =
    // 44; a third item makes it 77.
    if (m_record[kPDLineItemsPresent]) {
        if (UsesSecondItem()) {
            size += m_second ? m_second->GetDataSize() : 0;
        } else {
            size += m_arrowheads ? m_arrowheads->GetDataSize() : 0;
        }
    }
    if (m_record[kPDLineDashStyle] == kPDDashStyleThirdItem && m_third) {
        size += m_third->GetDataSize();
    }
    return size;
}

bool CPDLineFormat::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    // The casts give the braced list one element type, which the three different item pointers
    // lack.
    for (CPDObject* item : {static_cast<CPDObject*>(m_arrowheads.get()), static_cast<CPDObject*>(m_second.get()),
                            static_cast<CPDObject*>(m_third.get())}) {
        if (item) {
            item->SetDocument(doc);
        }
    }
    return true;
}

void CPDLineFormat::SetRecord(const BYTE* record) {
    if (record) {
        std::memcpy(m_record, record, kPDLineRecordSize);
    }
}

namespace {
// The old item goes first, so a null record just clears it. The record must not point into the
// item held here, because that memory is freed before the copy.
template <typename Item, int Size>
void ReplaceItem(std::unique_ptr<Item>& item, const BYTE* record, IPDRecordDocument* doc) {
    item.reset();
    if (!record) {
        return;
    }
    item.reset(new (std::nothrow) Item());
    if (item) {
        std::memcpy(item->Data(), record, Size);
        item->SetDocument(doc);
    }
}
}  // namespace

void CPDLineFormat::SetArrowRecord(const BYTE* record) {
    ReplaceItem<CPDArrowheadItem, kPDArrowheadBytes>(m_arrowheads, record, m_document);
}

void CPDLineFormat::SetSecondItem(const BYTE* record) {
    ReplaceItem<CPDLineSecondItem, kPDLineSecondItemSize>(m_second, record, m_document);
}

void CPDLineFormat::SetThirdItem(const BYTE* record) {
    ReplaceItem<CPDLineThirdItem, kPDLineThirdItemSize>(m_third, record, m_document);
}

// Reading replaces the item with a new one; writing uses the item held and may add an empty one to
// this object.
template <typename Item>
bool CPDLineFormat::ItemFields(PDFieldCursor& c, bool latest, std::unique_ptr<Item>& item) {
    if (c.IsReading()) {
        item.reset(new (std::nothrow) Item());
        if (!item) {
            // Read into a temporary and dropped, so the archive stays in step.
            Item dropped;
            dropped.SetDocument(m_document);
            return dropped.ReadNested(c, latest);
        }
        item->SetDocument(m_document);
        if (!item->ReadNested(c, latest)) {
            // A nested read that fails leaves no half-filled item behind.
            item.reset();
            return false;
        }
        return true;
    }
    if (!item) {
        // The record says an item follows; an empty one keeps the stored form readable.
        item.reset(new (std::nothrow) Item());
        if (!item) {
            return false;
        }
    }
    item->SetDocument(m_document);
    return item->WriteNested(c, latest);
}

bool CPDLineFormat::Body(PDFieldCursor& c, bool latest) {
    AttachDocument(m_document);
    BYTE* r = m_record;
    // Byte 3 is skipped. The kind lies in this first run, so it is already known when the test
    // below needs it.
    c.Run(r, 0, 3).Run(r, kPDLineWidth, 2);
    if (r[kPDLineKind] == 2) {
        // Kind 2 stores bytes 6 to 12, kind 1 only 6 to 9; for other kinds the read leaves these
        // bytes as they were.
        c.Run(r, 6, 7);
    } else if (r[kPDLineKind] == 1) {
        c.Run(r, 6, 4);
    }
    c.Byte(r, kPDLineItemsPresent);
    if (!c.Ok()) {
        return false;
    }
    if (r[kPDLineItemsPresent]) {
        // A record may end here although the flag is set; it is then accepted without items.
        if (c.IsReading() && c.Left() == 0) {
            return true;
        }
        bool ok = UsesSecondItem() ? ItemFields(c, latest, m_second) : ItemFields(c, latest, m_arrowheads);
        if (!ok) {
            return false;
        }
    }
    if (r[kPDLineDashStyle] == kPDDashStyleThirdItem) {
        if (c.IsReading() && c.Left() == 0) {
            return true;
        }
        return ItemFields(c, latest, m_third);
    }
    return c.Ok();
}

bool CPDLineFormat::IsEqual(const CPDObject* other) {
    const auto* line = dynamic_cast<const CPDLineFormat*>(other);
    // Bytes 14 and 15 are left out of the comparison; Body does not store them either.
    if (!line || line->GetType() != GetType() || std::memcmp(line->m_record, m_record, kPDLineComparedBytes) != 0) {
        return false;
    }
    if (!m_arrowheads) {
        return true;
    }
    return line->m_arrowheads && line->m_arrowheads->SameData(*m_arrowheads);
}

CPDLineFormat* CPDLineFormat::Clone() {
    auto* copy = new (std::nothrow) CPDLineFormat();
    if (!copy) {
        return nullptr;
    }
    // Comes before the item setters, which hand the copy's own document to the items they make.
    copy->SetDocument(m_document);
    std::memcpy(copy->m_record, m_record, kPDLineRecordSize);
    copy->SetArrowRecord(GetArrowheads());
    copy->SetSecondItem(GetSecondItem());
    copy->SetThirdItem(GetThirdItem());
    return copy;
}
