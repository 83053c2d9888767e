// The fill description built from a fill format's stored 56-byte record.
#pragma once

#include <windows.h>

#include <cstddef>

struct PDFillAttr;

inline constexpr size_t kPDFillRecordSize = 56;

// Fills out from the record (null: no fill object) for the kinds whose slots hold no
// picture and no stop array; out gets kind -2 for a missing or short record, kinds 0,
// 5 and 8 and kinds above 14. The picture kinds (4, 6, 10, 12, 14) and the stops of
// kind 13 need the document and are filled by the facade.
PDFillAttr* BuildFillAttrFromRecord(PDFillAttr* out, const BYTE* record, size_t size);

// Shared unit conversions of the attribute records.
inline COLORREF Colour24(const BYTE* rgb) { return RGB(rgb[0], rgb[1], rgb[2]); }
inline float PercentToFraction(BYTE percent) { return float(percent) * 0.01f; }
