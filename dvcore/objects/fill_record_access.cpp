// The fill object's record for the attribute builders, kept apart since the fill
// format's constants and the fill engine's cannot share one translation unit.
#include "fill_format.h"

// Declared with the attribute records (draw_attributes.h).
BYTE* PDFillRecordOf(CPDFillFormat* fill);

BYTE* PDFillRecordOf(CPDFillFormat* fill) { return fill ? fill->GetRecord() : nullptr; }
