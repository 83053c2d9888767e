// Paints hostile fill records of the line-drawn kinds (gradients, shadings, hatches)
// into a small surface through a figure built from hostile points: every slot a record
// can set, frames mirrored, turned and far off, and figures of any shape.
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

#include "fill_attributes.h"
#include "fill_engine.h"
#include "fill_format.h"

namespace {

constexpr int kSurface = 64;
constexpr size_t kFrameBytes = 9;
constexpr size_t kMaxPoints = 64;
constexpr BYTE kKinds[] = {3, 7, 9};

int16_t I16At(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + kPDFillRecordSize + kFrameBytes)
        return 0;
    BYTE record[kPDFillRecordSize];
    std::memcpy(record, data + 1, sizeof record);
    record[0] = kKinds[data[0] % sizeof kKinds];
    PDFillAttr fill;
    BuildFillAttrFromRecord(&fill, record, sizeof record);

    const uint8_t* frame = data + 1 + kPDFillRecordSize;
    // Frames reach a few thousand pixels each way: far past the surface, within reason
    // for one run.
    const int x = I16At(frame) / 8, y = I16At(frame + 2) / 8;
    const int width = I16At(frame + 4) / 8, height = I16At(frame + 6) / 8;
    const float angle = float(int8_t(frame[8])) / 16.0f;
    std::vector<POINT> points;
    for (size_t at = 1 + kPDFillRecordSize + kFrameBytes; at + 1 < size && points.size() < kMaxPoints; at += 2)
        points.push_back({int8_t(data[at]) + kSurface / 2, int8_t(data[at + 1]) + kSurface / 2});
    if (points.size() < 3)
        points = {{0, 0}, {kSurface, 0}, {kSurface, kSurface}, {0, kSurface}};

    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSurface, -kSurface, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    FillPointList(dc, points.data(), int(points.size()), x, y, width, height, &fill, angle, nullptr, data[0] & 1,
                  data[0] & 2);
    // Every painter leaves the context without a clip.
    HRGN probe = CreateRectRgn(0, 0, 0, 0);
    if (GetClipRgn(dc, probe) == 1)
        __builtin_trap();
    DeleteObject(probe);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}
