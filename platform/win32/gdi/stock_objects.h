// Stock objects and the defaults a new DC selects.
#pragma once

#include "dc.h"

namespace pd::gdi {

std::shared_ptr<Bitmap> StockBitmap();  // the 1 x 1 monochrome bitmap of new memory DCs
HGDIOBJ StockBitmapHandle();
void SelectStockDefaults(Dc& dc);
HDC NewDeviceContext(DcType type);
// A printer DC; its documents go to `output` (or the file StartDocA names).
HDC NewPrinterDc(LPCSTR output);
int CombineClip(Dc& dc, const RegionData* region, int mode);

}  // namespace pd::gdi
