// PNG pictures from documents: tested for see-through pixels and drawn into a small
// bitmap, turned and flipped as the first bytes say.
#include <windows.h>

#include <cstdint>
#include <cstring>

extern "C" int IsPngTransparent(const void* data, DWORD size);
extern "C" int Png12Draw(HDC dc, int left, int top, int right, int bottom, double angle, const void* data,
                         DWORD size, int color_mode, BOOL flip_horizontal, BOOL flip_vertical);

namespace {

constexpr int kSide = 32;
constexpr size_t kControlBytes = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kControlBytes)
        return 0;
    const uint8_t* picture = data + kControlBytes;
    const DWORD length = static_cast<DWORD>(size - kControlBytes);
    IsPngTransparent(picture, length);

    static HDC dc = [] {
        HDC made = CreateCompatibleDC(nullptr);
        SelectObject(made, CreateBitmap(kSide, kSide, 1, 32, nullptr));
        return made;
    }();
    // The frame may reach past the bitmap and be given right to left.
    const int left = static_cast<int8_t>(data[0]) / 4;
    const int top = static_cast<int8_t>(data[1]) / 4;
    const int right = left + (data[2] & 0x3F) - 8;
    const int bottom = top + (data[3] & 0x3F) - 8;
    const double angle = (data[2] >> 6) * 37.5 + (data[3] >> 6) * 90;
    Png12Draw(dc, left, top, right, bottom, angle, picture, length, data[0] & 1, data[1] & 1, data[1] & 2);
    return 0;
}
