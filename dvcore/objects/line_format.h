// The line format (type 83): the outline record and its optional arrowhead, second and
// third items.
#pragma once

#include <windows.h>

#include <memory>

#include "field_part.h"
#include "object_types.h"

// Lays out the line record as byte offsets and declares the object that owns it together with its
// items. Callers change the record through GetRecord, SetRecord or SetWidth and the items through
// their setters. The two sides are independent: record bytes, not the item pointers, decide in
// Body which items are stored, so both must be set to match.
inline constexpr int kPDLineRecordSize = 16;
// Covers offsets 0 to 13, up to and including the items-present byte.
inline constexpr int kPDLineComparedBytes = 14;
inline constexpr int kPDArrowheadBytes = 6;
inline constexpr int kPDLineSecondItemSize = 20;
inline constexpr int kPDLineThirdItemSize = 24;

// Record offsets.
inline constexpr int kPDLineKind = 0;
inline constexpr int kPDLineDashStyle = 1;
inline constexpr int kPDLineStyle = 2;
inline constexpr int kPDLineWidth = 4;
inline constexpr int kPDLineColor = 6;
inline constexpr int kPDLineTransparency = 9;
// Nonzero announces the arrowheads or the second item; the third item does not depend on it.
inline constexpr int kPDLineItemsPresent = 13;

// With this line style the second item takes the place of the arrowheads.
inline constexpr BYTE kPDLineStyleSecondItem = 6;
inline constexpr BYTE kPDDashStyleThirdItem = 9;

// Begin style, length, width; end style, length, width.
class CPDArrowheadItem : public CPDFixedPart<kPDArrowheadBytes> {
public:
    int GetDataSize() override { return 12 + kPDArrowheadBytes; }
    void Fields(PDFieldCursor& c, bool latest) override;
};

class CPDLineSecondItem : public CPDFixedPart<kPDLineSecondItemSize> {
public:
    // The same 12 as for the arrowheads plus the 12 bytes Fields stores, not the 20 held.
    int GetDataSize() override { return 24; }
    void Fields(PDFieldCursor& c, bool latest) override;
};

class CPDLineThirdItem : public CPDFixedPart<kPDLineThirdItemSize> {
public:
    // 12 plus the 21 stored bytes.
    int GetDataSize() override { return 33; }
    void Fields(PDFieldCursor& c, bool latest) override;
};

class CPDLineFormat : public CPDFieldRecord {
public:
    CPDLineFormat();

    int GetDataSize() override;
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool IsEqual(const CPDObject* other) override;

    BYTE* GetRecord() { return m_record; }
    const BYTE* GetRecord() const { return m_record; }
    void SetRecord(const BYTE* record);
    void SetArrowRecord(const BYTE* record);
    void SetSecondItem(const BYTE* record);
    void SetThirdItem(const BYTE* record);
    // The pointer is valid only until the item is replaced or read again.
    const BYTE* GetArrowheads() const { return m_arrowheads ? m_arrowheads->Data() : nullptr; }
    const BYTE* GetSecondItem() const { return m_second ? m_second->Data() : nullptr; }
    const BYTE* GetThirdItem() const { return m_third ? m_third->Data() : nullptr; }
    WORD GetWidth() const { return PDGetU16(m_record, kPDLineWidth); }
    void SetWidth(WORD width) { PDSetU16(m_record, kPDLineWidth, width); }
    // Null when memory is out.
    CPDLineFormat* Clone();

protected:
    bool Body(PDFieldCursor& c, bool latest) override;
    int LengthWidth(bool) override { return kPDSmallLengthWidth; }

private:
    bool UsesSecondItem() const { return m_record[kPDLineStyle] == kPDLineStyleSecondItem; }
    template <typename Item>
    bool ItemFields(PDFieldCursor& c, bool latest, std::unique_ptr<Item>& item);

    // All zero at first: kind 0 and no items, so Body stores just six record bytes.
    alignas(4) BYTE m_record[kPDLineRecordSize] = {};
    std::unique_ptr<CPDArrowheadItem> m_arrowheads;
    std::unique_ptr<CPDLineSecondItem> m_second;
    std::unique_ptr<CPDLineThirdItem> m_third;
};
