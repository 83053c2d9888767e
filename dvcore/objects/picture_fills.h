// Picture fills painted with GDI on 24-bit copies (fill kinds 10 and 12): the picture
// mirrored and scaled to the frame, recoloured, toned, turned, blended with what lies
// below, or placed, tiled and stretched.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "image24.h"

struct PDFillAttr;
struct PDPictureAttr;

// Tone of a picture painter, six 32-bit slots in this order.
struct PDPictureAdjust {
    int32_t colourMode = 1;
    float brightness = 0.5f;
    float contrast = 0.5f;
    uint32_t spare1 = 0;
    float transparency = 0;
    uint32_t spare2 = 0;
};

int FillPicture(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX, int centreY,
                const PDFillAttr* fill);
int FillPictureEx(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX, int centreY,
                  const PDFillAttr* fill);
int DrawPictureAdjusted(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                        int centreY, const PDPictureAttr* picture, const PDPictureAdjust* adjust);
int DrawPictureBlended(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                       int centreY, const PDPictureAttr* picture, const PDPictureAdjust* adjust);
// Placed once, tiled or stretched (kind 12, mode 2). The work is bounded by the frame:
// however small the tile, every pixel is written once.
int FillPictureTiled(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill);

// Shared with the picture-shape painters.
struct Image24Free {
    void operator()(Image24* image) const { DestroyImage24(&image); }
};
using OwnedImage24 = std::unique_ptr<Image24, Image24Free>;

// The picture's packed DIB as a 24-bit image, mirrored as asked; null when the bytes
// are not a packed DIB whose header, colour table and rows they hold.
OwnedImage24 PackedDibImage(const PDPictureAttr& picture, bool mirrorH, bool mirrorV);
// The DC's pixels under the rectangle (device units) as a 24-bit image, or null.
OwnedImage24 CaptureImage24(HDC dc, int x, int y, int width, int height);
// Sets the image's pixels 1:1 at (x, y); false when nothing was set.
bool SetImage24(HDC dc, int x, int y, const Image24& image);
