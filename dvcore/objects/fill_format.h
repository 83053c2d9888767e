// The fill format (type 82): one fill as a 56-byte record, stored kind by kind through a
// sub-record made for the kind.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "field_part.h"
#include "object_types.h"

inline constexpr int kPDFillRecordSize = 56;
inline constexpr int kPDFillDataSize = 68;
inline constexpr int kPDGradientStopBytes = 5;

// Fill kinds.
inline constexpr BYTE kPDFillNone = 0;
inline constexpr BYTE kPDFillSolid = 1;
inline constexpr BYTE kPDFillPattern = 2;
inline constexpr BYTE kPDFillGradient = 3;
inline constexpr BYTE kPDFillTexture = 4;
inline constexpr BYTE kPDFillPicture = 6;
inline constexpr BYTE kPDFillHatch = 7;
inline constexpr BYTE kPDFillShaded = 9;
inline constexpr BYTE kPDFillTransparentPicture = 10;
inline constexpr BYTE kPDFillTransparentPattern = 11;
inline constexpr BYTE kPDFillAdjustedPicture = 12;
inline constexpr BYTE kPDFillStopGradient = 13;
inline constexpr BYTE kPDFillImage = 14;

// Record offsets named by the shapes that recolour fills.
inline constexpr int kPDFillSolidColor = 4;
inline constexpr int kPDFillSolidTransparency = 7;
inline constexpr int kPDFillStopCount = 48;
inline constexpr int kPDFillStopRef = 52;

class CPDFillFormat;

// The sub-record of one fill kind: no data of its own, it reads and writes its parent's record.
class CPDFillPart : public CPDFieldPart {
public:
    CPDFillPart(CPDFillFormat* parent, BYTE kind);
    void Fields(PDFieldCursor& c, bool latest) override;
    BYTE GetKind() const { return m_kind; }

private:
    CPDFillFormat* m_parent;
    BYTE m_kind;
};

template <BYTE Kind>
class CPDFillPartOf : public CPDFillPart {
public:
    explicit CPDFillPartOf(CPDFillFormat* parent) : CPDFillPart(parent, Kind) {}
};

using CPDSolidFillPart = CPDFillPartOf<kPDFillSolid>;
using CPDPatternFillPart = CPDFillPartOf<kPDFillPattern>;
using CPDGradientFillPart = CPDFillPartOf<kPDFillGradient>;
using CPDTextureFillPart = CPDFillPartOf<kPDFillTexture>;
using CPDPictureFillPart = CPDFillPartOf<kPDFillPicture>;
using CPDHatchFillPart = CPDFillPartOf<kPDFillHatch>;
using CPDShadedFillPart = CPDFillPartOf<kPDFillShaded>;
using CPDTransparentPictureFillPart = CPDFillPartOf<kPDFillTransparentPicture>;
using CPDTransparentPatternFillPart = CPDFillPartOf<kPDFillTransparentPattern>;
using CPDAdjustedPictureFillPart = CPDFillPartOf<kPDFillAdjustedPicture>;
using CPDStopGradientFillPart = CPDFillPartOf<kPDFillStopGradient>;
using CPDImageFillPart = CPDFillPartOf<kPDFillImage>;

class CPDFillFormat : public CPDFieldRecord {
public:
    CPDFillFormat();
    ~CPDFillFormat() override;
    CPDFillFormat(const CPDFillFormat&) = delete;
    CPDFillFormat& operator=(const CPDFillFormat&) = delete;

    int GetDataSize() override { return kPDFillDataSize; }
    bool AttachDocument(IPDRecordDocument* doc) override;
    bool IsEqual(const CPDObject* other) override;

    BYTE* GetRecord() { return m_record; }
    const BYTE* GetRecord() const { return m_record; }
    void SetRecord(const BYTE* record);
    BYTE GetKind() const { return m_record[0]; }
    // Null when memory is out. The clone owns its own copy of a kind-13 stop list.
    CPDFillFormat* Clone();
    CPDFillPart* MakePart(BYTE kind);

    // The kind-13 stops, 5 bytes each (red, green, blue, transparency, position).
    const std::vector<BYTE>& GetStops() const { return m_stops; }
    void SetStops(const BYTE* stops, int count);
    void FreeStops();

protected:
    bool Body(PDFieldCursor& c, bool latest) override;
    int LengthWidth(bool latest) override { return latest ? kPDWideLengthWidth : kPDSmallLengthWidth; }

private:
    friend class CPDFillPart;
    // Reads the stop count and stops of a kind-13 record; false when they overrun it.
    void StopFields(PDFieldCursor& c);
    bool PartFields(PDFieldCursor& c, bool latest);

    alignas(4) BYTE m_record[kPDFillRecordSize] = {};
    std::unique_ptr<CPDFillPart> m_part;
    std::vector<BYTE> m_stops;
};
