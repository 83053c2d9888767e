// The fill description built from a fill format's stored 56-byte record.
#pragma once

#include <windows.h>

#include <cstddef>

#include "fill_format.h"

struct PDFillAttr;
struct PDPictureAttr;
class CPDObjectDocument;

// Fills out's slots from the record (null: no fill object); out gets kind -2 for a
// missing or short record, kinds 0, 5 and 8 and kinds above 14. The pictures of kinds
// 4, 6, 10, 12 and 14 and the stops of kind 13 are not in the record: BuildFillAttr
// adds them.
PDFillAttr* BuildFillAttrFromRecord(PDFillAttr* out, const BYTE* record, size_t size);
// The whole description of a fill format (null: no fill object): the record's slots,
// the picture named by the record's key on the document's current page, the stops of
// kind 13. A kind-14 fill drawn for the first time gets its animation start stamped
// into the fill's record, so later drawings see the same start.
PDFillAttr* BuildFillAttr(PDFillAttr* out, CPDFillFormat* fill, CPDObjectDocument* document);

// The picture of a bitmap resource: a key of -1, a missing resource or a picture that
// cannot be unpacked give all zeros. Code 9 keeps the stored bytes as format 2; other
// codes are unpacked into a packed DIB (format 0).
PDPictureAttr* BuildPictureAttr(PDPictureAttr* out, int key, CPDObjectDocument* document);
// The same, but only the codes IsDibCompression accepts at the document's level are
// unpacked; others keep the stored bytes with the code as format.
PDPictureAttr* BuildPictureAttrEx(PDPictureAttr* out, int key, CPDObjectDocument* document);
// Below level 100 every code but 9 is a DIB packing; from 100 on only 48 to 51.
bool IsDibCompression(int code, int level);

// Shared unit conversions of the attribute records.
inline COLORREF Colour24(const BYTE* rgb) { return RGB(rgb[0], rgb[1], rgb[2]); }
inline float PercentToFraction(BYTE percent) { return float(percent) * 0.01f; }
