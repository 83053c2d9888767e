// Pictures of fill records and picture shapes, as stored bytes hand them over: packed
// DIBs, encoded pictures for GDI+ (still and animated) and the record slots that crop,
// place, tile and tone them. The first bytes choose the painter and its slots.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "../../objects/anim_clock.h"
#include "fill_engine.h"
#include "gdiplus_loader.h"
#include "picture_shape.h"
#include "picture_texture.h"

namespace {

// Paints one picture, gradient or picture shape per input onto a small surface that all inputs
// share. The first twelve bytes are controls: byte 0 picks the painter, bytes 1 to 3 the angle and
// frame, and the others are reused for several slots within a case. All later bytes form the data
// block, which serves as the picture or, for the gradient, as its list of stops. Clock and
// background are set again for each input, so that a result does not hang on the one before.
constexpr int kSize = 24;
constexpr size_t kControlBytes = 12;

// A small white surface that lives for the target's life.
struct Surface {
    Surface() {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        // The negative height makes the bitmap top-down, with row 0 at the top.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc, bitmap);
    }
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
};

// A clock that stands still, so an animated picture does not depend on when the input is run.
DWORD FixedClock() { return 12345; }

// Reads the byte as two's complement: 200 becomes -56.
int32_t Signed(uint8_t b) { return int8_t(b); }

}  // namespace

// The system's graphics library (and the font library it starts) loses small blocks of
// its own; what this target looks for is ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgdiplus.so\nleak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Surface surface;
    if (size < kControlBytes)
        return 0;
    PDSetTickSource(&FixedClock);
    const uint8_t* c = data;
    // The block is shared: data is a bare pointer into it, so the copy kept in picture.block is
    // what keeps those bytes alive. It is empty when the input is exactly twelve bytes long.
    auto block = std::make_shared<const std::vector<BYTE>>(data + kControlBytes, data + size);
    PDFillAttr fill;
    fill.picture.size = uint32_t(block->size());
    fill.picture.data = block->data();
    fill.picture.block = block;
    // Angles run from -6.4 to 6.35.
    const float angle = Signed(c[1]) * 0.05f;
    // Sides run from -128 to 127, so mirrored, empty and larger-than-surface frames all occur.
    const int width = Signed(c[2]), height = Signed(c[3]);
    PatBlt(surface.dc, 0, 0, kSize, kSize, WHITENESS);
    HRGN region = CreateRectRgn(0, 0, kSize, kSize);
    switch (c[0] % 5) {
    case 0:  // a placed, tiled or stretched DIB
        fill.slots[0] = 12;
        fill.slots[1] = 1 + c[4] % 2;
        fill.slots[12] = c[5] % 5;
        fill.SetFloat(13, c[6] / 255.0f);
        fill.SetFloat(14, c[7] / 255.0f);
        fill.SetFloat(16, (c[8] & 0x0F) / 16.0f);
        fill.slots[18] = c[9] % 4;
        fill.slots[19] = uint32_t(c[10]) * 100;
        fill.slots[20] = uint32_t(c[11]) * 100;
        // Slots are unsigned, so a negative value is stored wrapped: byte 0xFF gives -1 * 200,
        // kept as 4294967096.
        fill.slots[21] = uint32_t(Signed(c[5]) * 200);
        fill.slots[22] = uint32_t(Signed(c[6]) * 200);
        fill.slots[23] = c[7] % 10;
        fill.slots[24] = uint32_t(c[8]) * 100;
        fill.slots[25] = c[9] & 0x80;
        FillRegion(surface.dc, region, 0, 0, width, height, angle, 10, 10, &fill, nullptr, 0, 0, 0);
        break;
    case 1:  // encoded bytes through GDI+, or its stand-ins
    case 2: {
        fill.slots[0] = 14;
        // The remainder by 4 is independent of the one by 5 that chose the case: 1 and 17 give the
        // animated format, while 6 also lands here but leaves the choice to the low bit of c[4].
        fill.picture.format = c[0] % 4 == 1 ? kPictureFormatAnimated : c[4] % 2 ? 0 : kPictureFormatPngBytes;
        fill.slots[13] = c[4] & 1 ? RGB(c[5], c[6], c[7]) : 0;
        fill.slots[14] = uint32_t(c[5]) | uint32_t(c[6]) << 8 | uint32_t(c[7]) << 16;
        // Only three bytes feed four slots, so i = 3 returns to c[9], shifted by 6. With c[9] =
        // 0xFF slot 16 gets 255 % 60 = 15 and slot 19 gets 3.
        fill.slots[15] = c[8] & 1;
        for (int i = 0; i < 4; ++i)
            fill.slots[size_t(16 + i)] = (c[9 + i % 3] >> (2 * i)) % 60;
        fill.slots[20] = c[8] >> 6;
        fill.slots[21] = uint32_t(c[9]) | uint32_t(c[10]) << 8 | uint32_t(c[11]) << 16 | uint32_t(c[4]) << 24;
        fill.slots[22] = uint32_t(Signed(c[10]));
        fill.slots[23] = uint32_t(Signed(c[11]));
        fill.slots[25] = c[4] % 6;
        fill.slots[26] = RGB(c[5], 0, c[6]);
        fill.slots[27] = RGB(0, c[7], 255);
        fill.slots[28] = uint32_t(c[9]) << 4;
        const POINT points[3] = {{0, 0}, {width, 2}, {3, height}};
        // The point count is 0 to 3 and so stays within the array; a count of 0 still comes with a
        // non-null pointer.
        FillRegion(surface.dc, region, 0, 0, width, height, angle, 10, 10, &fill, points, c[11] % 4, 0, 0);
        break;
    }
    case 4: {  // a multi-stop gradient whose stops the bytes give
        fill.slots[0] = 13;
        fill.slots[1] = c[4] % 4;
        static constexpr int kStyles[] = {17, 19, 22, 23, 18};
        fill.slots[2] = uint32_t(kStyles[c[5] % 5]);
        fill.slots[3] = c[6] % 5;
        fill.slots[5] = c[7] & 1;
        for (int i = 10; i <= 13; ++i)
            fill.slots[size_t(i)] = uint32_t(Signed(c[size_t(i - 2)]) * 2);
        // Each stop takes five bytes and a shorter tail is ignored: 12 bytes give two stops. The
        // second value reaches 255 / 200 = 1.275, so values above 1 are tried too.
        for (size_t at = 0; at + 5 <= block->size() && fill.stops.size() < 64; at += 5) {
            const BYTE* s = block->data() + at;
            fill.stops.push_back({RGB(s[0], s[1], s[2]), s[3] / 200.0f, uint32_t(s[4]) | uint32_t(c[9]) << 8});
        }
        // Set after the loop, so that the slot agrees with the number of stops really added.
        fill.slots[15] = uint32_t(fill.stops.size());
        const POINT points[4] = {{0, 0}, {width, 2}, {width, height}, {3, height}};
        FillRegion(surface.dc, region, 1, 1, width, height, angle, 10, 10, &fill, points, c[11] % 5, c[4] & 0x40,
                   c[4] & 0x80);
        break;
    }
    // Reached when c[0] % 5 is 3. Crops run from -32 to 31.75, so negative ones occur as well.
    default: {  // a picture shape
        PDPictureShapeAttr picture;
        picture.colourMode = 1 + c[4] % 4;
        picture.brightness = c[5] / 255.0f;
        picture.contrast = c[6] / 255.0f;
        picture.cropLeft = Signed(c[7]) / 4.0f;
        picture.cropRight = Signed(c[8]) / 4.0f;
        picture.cropTop = Signed(c[9]) / 4.0f;
        picture.cropBottom = Signed(c[10]) / 4.0f;
        picture.transparentColour = RGB(c[11], c[5], c[6]);
        picture.transparent = c[4] & 0x10;
        picture.picture = fill.picture;
        const POINT centre{10, 10};
        DrawPictureShapeImage(surface.dc, &picture, 2, 2, width, height, nullptr, nullptr, 0, 0, angle, &centre,
                              c[4] & 0x20, c[4] & 0x40, c[4] & 0x80);
        // The second entry point draws the same attributes over the first result, without the
        // three flags.
        DrawPictureShapeImageEx(surface.dc, &picture, 2, 2, width, height, nullptr, nullptr, 0, 0, angle, &centre);
        break;
    }
    }
    DeleteObject(region);
    return 0;
}
