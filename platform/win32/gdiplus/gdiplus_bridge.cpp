// Graphics on this layer's device contexts: the library draws into a 32-bpp copy of
// the DC's bitmap, which goes back into the bitmap when the graphics is deleted, inside
// the DC's clip region only (the library knows nothing of it).
// Mirroring a bitmap is done here over locked bits: the library mirrors a bitmap that
// a graphics has drawn on in a copy it does not draw from.
// Frame delays: the library keeps one delay per frame, under the active frame; the
// bridge gathers them into the one list of every frame's delay that callers read.
// Bitmaps from streams: the stream's bytes are read whole and handed to the library
// as a file, the one source it decodes on this platform.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "compound_pens.h"
#include "filled_caps.h"
#include "win32/gdiplus.h"

namespace {

using CreateBitmapFromScan0Fn = GpStatus(WINAPI*)(INT, INT, INT, PixelFormat, BYTE*, GpBitmap**);
using GetImageGraphicsContextFn = GpStatus(WINAPI*)(GpImage*, GpGraphics**);
using DisposeImageFn = GpStatus(WINAPI*)(GpImage*);
using DeleteGraphicsFn = GpStatus(WINAPI*)(GpGraphics*);
using CreateBitmapFromFileFn = GpStatus(WINAPI*)(const WCHAR*, GpBitmap**);
using GetImageSideFn = GpStatus(WINAPI*)(GpImage*, UINT*);

// The library draws through cairo, which cannot make a surface longer than this on
// either side, and aborts the process when asked to draw on one.
constexpr LONG kMaxSurfaceSide = 32767;

constexpr size_t kStreamChunk = 64 * 1024;
constexpr size_t kMaxStreamBytes = size_t{1} << 28;
constexpr DWORD kSeekSet = 0;

// The calls of a COM stream, in the order of its interface table.
struct StreamCalls {
    HRESULT(WINAPI* queryInterface)(void*, const GUID*, void**);
    ULONG(WINAPI* addRef)(void*);
    ULONG(WINAPI* release)(void*);
    HRESULT(WINAPI* read)(void*, void*, ULONG, ULONG*);
    HRESULT(WINAPI* write)(void*, const void*, ULONG, ULONG*);
    HRESULT(WINAPI* seek)(void*, LONGLONG, DWORD, ULONGLONG*);
};

// The module's own calls that the bridge builds on.
struct LibraryCalls {
    CreateBitmapFromScan0Fn createBitmapFromScan0 = nullptr;
    GetImageGraphicsContextFn getImageGraphicsContext = nullptr;
    DisposeImageFn disposeImage = nullptr;
    DeleteGraphicsFn deleteGraphics = nullptr;
    CreateBitmapFromFileFn createBitmapFromFile = nullptr;
    GetImageSideFn getImageWidth = nullptr;
    GetImageSideFn getImageHeight = nullptr;
};

// A graphics made over a DC: where its pixels go back to.
struct DcSurface {
    HDC dc;
    HBITMAP bitmap;
    GpBitmap* image;
    std::vector<uint32_t> pixels;
    LibraryCalls calls;
    HRGN clip = nullptr;  // the DC's clip when the graphics was made; null for none
};

// An export only Debian's library has.
constexpr char kOwnLinuxExport[] = "GdipCreateFromXDrawable_linux";

GpStatus WINAPI RecordMetafileRefused(const WCHAR*, HDC, int, const GpRectF*, int, const WCHAR*, GpImage** metafile) {
    if (metafile) {
        *metafile = nullptr;
    }
    return Gdiplus::NotImplemented;
}

std::mutex g_lock;
LibraryCalls g_calls;
std::map<GpGraphics*, DcSurface> g_surfaces;

BITMAPINFO TopDown32(LONG width, LONG height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

GpStatus WINAPI CreateFromHDC(HDC hdc, GpGraphics** graphics) {
    if (!hdc || !graphics) {
        return Gdiplus::InvalidParameter;
    }
    LibraryCalls calls;
    {
        std::lock_guard lock(g_lock);
        calls = g_calls;
    }
    auto bitmap = static_cast<HBITMAP>(GetCurrentObject(hdc, OBJ_BITMAP));
    BITMAP bm{};
    if (!bitmap || GetObjectA(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
        bm.bmWidth > kMaxSurfaceSide || bm.bmHeight > kMaxSurfaceSide) {
        return Gdiplus::GenericError;
    }
    DcSurface surface{hdc, bitmap, nullptr, {}, calls, CreateRectRgn(0, 0, 0, 0)};
    if (surface.clip && GetClipRgn(hdc, surface.clip) != 1) {
        DeleteObject(surface.clip);
        surface.clip = nullptr;
    }
    surface.pixels.resize(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight));
    BITMAPINFO info = TopDown32(bm.bmWidth, bm.bmHeight);
    if (GetDIBits(hdc, bitmap, 0, static_cast<UINT>(bm.bmHeight), surface.pixels.data(), &info, DIB_RGB_COLORS) == 0) {
        return Gdiplus::GenericError;
    }
    // The DC's pixels are opaque to the library, whatever their alpha bytes hold, so that
    // what it lays over them blends with their colours.
    for (uint32_t& pixel : surface.pixels) {
        pixel |= 0xFF000000u;
    }
    GpStatus status = calls.createBitmapFromScan0(bm.bmWidth, bm.bmHeight, bm.bmWidth * 4, Gdiplus::PixelFormat32bppRGB,
                                                  reinterpret_cast<BYTE*>(surface.pixels.data()), &surface.image);
    if (status != Gdiplus::Ok) {
        if (surface.clip)
            DeleteObject(surface.clip);
        return status;
    }
    GpGraphics* made = nullptr;
    status = calls.getImageGraphicsContext(surface.image, &made);
    if (status != Gdiplus::Ok) {
        calls.disposeImage(surface.image);
        if (surface.clip)
            DeleteObject(surface.clip);
        return status;
    }
    std::lock_guard lock(g_lock);
    g_surfaces.emplace(made, std::move(surface));
    *graphics = made;
    return Gdiplus::Ok;
}

// The drawn colours merged into the bitmap's own pixels, inside the clip region when
// there is one; the bitmap's alpha bytes are kept. False when the bitmap or the region
// cannot be read (nothing is then written).
bool MergeDrawnPixels(DcSurface& surface, const BITMAP& bm, BITMAPINFO& info) {
    std::vector<uint32_t> merged(surface.pixels.size());
    if (GetDIBits(surface.dc, surface.bitmap, 0, static_cast<UINT>(bm.bmHeight), merged.data(), &info,
                  DIB_RGB_COLORS) == 0) {
        return false;
    }
    const LONG width = bm.bmWidth;
    auto copyRow = [&](LONG y, LONG left, LONG right) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
        for (size_t i = row + static_cast<size_t>(left); i < row + static_cast<size_t>(right); ++i) {
            merged[i] = (surface.pixels[i] & 0x00FFFFFFu) | (merged[i] & 0xFF000000u);
        }
    };
    if (!surface.clip) {
        for (LONG y = 0; y < bm.bmHeight; ++y) {
            copyRow(y, 0, width);
        }
        surface.pixels.swap(merged);
        return true;
    }
    const DWORD bytes = GetRegionData(surface.clip, 0, nullptr);
    if (bytes < sizeof(RGNDATAHEADER)) {
        return false;
    }
    std::vector<char> block(bytes);
    auto* data = reinterpret_cast<RGNDATA*>(block.data());
    if (GetRegionData(surface.clip, bytes, data) != bytes) {
        return false;
    }
    const size_t count = std::min<size_t>(data->rdh.nCount, (bytes - sizeof(RGNDATAHEADER)) / sizeof(RECT));
    const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
    for (size_t i = 0; i < count; ++i) {
        const RECT r = rects[i];
        const LONG left = std::max<LONG>(r.left, 0), right = std::min<LONG>(r.right, width);
        for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, bm.bmHeight) && left < right; ++y) {
            copyRow(y, left, right);
        }
    }
    surface.pixels.swap(merged);
    return true;
}

GpStatus WINAPI DeleteGraphics(GpGraphics* graphics) {
    DcSurface surface{};
    bool bridged = false;
    DeleteGraphicsFn deleteGraphics;
    {
        std::lock_guard lock(g_lock);
        deleteGraphics = g_calls.deleteGraphics;
        if (auto found = g_surfaces.find(graphics); found != g_surfaces.end()) {
            surface = std::move(found->second);
            g_surfaces.erase(found);
            bridged = true;
        }
    }
    if (!bridged) {
        return deleteGraphics(graphics);
    }
    const GpStatus status = surface.calls.deleteGraphics(graphics);
    BITMAP bm{};
    if (GetObjectA(surface.bitmap, sizeof bm, &bm) != 0 &&
        static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight) == surface.pixels.size()) {
        BITMAPINFO info = TopDown32(bm.bmWidth, bm.bmHeight);
        if (MergeDrawnPixels(surface, bm, info)) {
            SetDIBits(surface.dc, surface.bitmap, 0, static_cast<UINT>(bm.bmHeight), surface.pixels.data(), &info,
                      DIB_RGB_COLORS);
        }
    }
    if (surface.clip)
        DeleteObject(surface.clip);
    surface.calls.disposeImage(surface.image);
    return status;
}

// The stream's bytes from its start; false when it cannot be read or is too large.
bool ReadStream(IStream* stream, std::vector<BYTE>& bytes) {
    const StreamCalls* calls = *reinterpret_cast<StreamCalls* const*>(stream);
    calls->seek(stream, 0, kSeekSet, nullptr);  // a stream that cannot seek is read from where it is
    for (;;) {
        const size_t had = bytes.size();
        if (had >= kMaxStreamBytes) {
            return false;
        }
        bytes.resize(had + kStreamChunk);
        ULONG got = 0;
        const HRESULT result = calls->read(stream, bytes.data() + had, static_cast<ULONG>(kStreamChunk), &got);
        bytes.resize(had + std::min<size_t>(got, kStreamChunk));
        if (result < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
    }
}

// The library sizes GIF frames in int arithmetic: a frame larger than this overflows
// into a wild allocation, so such a picture is refused before it is decoded.
constexpr uint64_t kMaxGifPixels = uint64_t{1} << 26;

uint64_t Word(const std::vector<BYTE>& b, size_t at) { return b[at] | (uint64_t{b[at + 1]} << 8); }

// True for a GIF whose screen or some frame is too large, or with a frame that does not
// cover the whole screen: the library decodes such a frame into memory it has freed. Other
// pictures pass.
bool IsRefusedGif(const std::vector<BYTE>& b) {
    if (b.size() < 13 || std::string_view(reinterpret_cast<const char*>(b.data()), 3) != "GIF") {
        return false;
    }
    const uint64_t screenWidth = Word(b, 6);
    const uint64_t screenHeight = Word(b, 8);
    if (screenWidth * screenHeight > kMaxGifPixels) {
        return true;
    }
    size_t at = 13 + ((b[10] & 0x80) ? 3 * (size_t{2} << (b[10] & 7)) : 0);
    auto skipSubBlocks = [&] {
        while (at < b.size() && b[at] != 0) {
            at += 1 + size_t{b[at]};
        }
        ++at;
    };
    while (at < b.size()) {
        const BYTE kind = b[at];
        if (kind == 0x2C) {  // a frame: left, top, width, height, flags
            if (at + 10 > b.size()) {
                return false;
            }
            const uint64_t right = Word(b, at + 1) + Word(b, at + 5);
            const uint64_t bottom = Word(b, at + 3) + Word(b, at + 7);
            if (right * bottom > kMaxGifPixels) {
                return true;
            }
            if (Word(b, at + 1) != 0 || Word(b, at + 3) != 0 || Word(b, at + 5) != screenWidth ||
                Word(b, at + 7) != screenHeight) {
                return true;
            }
            const BYTE flags = b[at + 9];
            at += 10 + ((flags & 0x80) ? 3 * (size_t{2} << (flags & 7)) : 0) + 1;  // and the code size
            skipSubBlocks();
        } else if (kind == 0x21) {  // an extension: its label, then data blocks
            at += 2;
            skipSubBlocks();
        } else {
            return false;  // the trailer, or bytes the library will refuse
        }
    }
    return false;
}

// True for a BMP that declares more pixel bytes or colours than it holds: the library
// reads the declared size, however large, and spends seconds on it.
bool IsOverstatedBmp(const std::vector<BYTE>& b) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        return false;
    }
    const uint64_t declared = Word(b, 34) | (Word(b, 36) << 16);
    // So is a colour count beyond the bytes there are: the library makes a table that big.
    const uint64_t colours = Word(b, 46) | (Word(b, 48) << 16);
    if (declared > b.size() || colours > b.size() / 4) {
        return true;
    }
    // And a picture larger than a surface, or whose plain rows the file cannot hold: the
    // library makes room for all of them first.
    const uint32_t headerSize = static_cast<uint32_t>(Word(b, 14) | (Word(b, 16) << 16));
    if (headerSize < 40) {
        return false;  // the old core header, sizes of 16 bits
    }
    const auto side = [&](size_t at) {
        const int32_t v = static_cast<int32_t>(Word(b, at) | (Word(b, at + 2) << 16));
        return v < 0 ? -int64_t{v} : int64_t{v};
    };
    const int64_t width = side(18), height = side(22);
    if (width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        return true;
    }
    const uint64_t bits = Word(b, 28), compression = Word(b, 30) | (Word(b, 32) << 16);
    constexpr uint64_t kPlainRows = 0, kBitFields = 3;
    const uint64_t stride = (bits * static_cast<uint64_t>(width) + 31) / 32 * 4;
    return (compression == kPlainRows || compression == kBitFields) && stride * static_cast<uint64_t>(height) > b.size();
}

GpStatus WINAPI CreateBitmapFromStream(IStream* stream, GpBitmap** bitmap) {
    if (!stream || !bitmap) {
        return Gdiplus::InvalidParameter;
    }
    LibraryCalls calls;
    {
        std::lock_guard lock(g_lock);
        calls = g_calls;
    }
    std::vector<BYTE> bytes;
    if (!ReadStream(stream, bytes) || bytes.empty()) {
        return Gdiplus::GenericError;
    }
    if (IsRefusedGif(bytes) || IsOverstatedBmp(bytes)) {
        return Gdiplus::OutOfMemory;
    }
    const char* folder = getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/gdiplus-stream-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        return Gdiplus::GenericError;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<size_t>(n);
    }
    close(fd);
    GpStatus status = Gdiplus::GenericError;
    if (written == bytes.size()) {
        const std::u16string name(path.begin(), path.end());
        status = calls.createBitmapFromFile(name.c_str(), bitmap);
    }
    unlink(path.c_str());
    // A picture longer than a surface can be could never be drawn or copied.
    UINT width = 0, height = 0;
    if (status == Gdiplus::Ok &&
        (calls.getImageWidth(*bitmap, &width) != Gdiplus::Ok || calls.getImageHeight(*bitmap, &height) != Gdiplus::Ok ||
         width > UINT(kMaxSurfaceSide) || height > UINT(kMaxSurfaceSide))) {
        calls.disposeImage(*bitmap);
        *bitmap = nullptr;
        status = Gdiplus::OutOfMemory;
    }
    return status;
}

template <typename Fn>
bool Bind(HMODULE module, const char* name, Fn& slot) {
    // Through the generic function type, which converts to any other.
    slot = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return slot != nullptr;
}

using RotateFlipFn = GpStatus(WINAPI*)(GpImage*, RotateFlipType);
using LockBitsFn = GpStatus(WINAPI*)(GpBitmap*, const GpRect*, UINT, PixelFormat, BitmapData*);
using UnlockBitsFn = GpStatus(WINAPI*)(GpBitmap*, BitmapData*);

struct FlipCalls {
    RotateFlipFn rotateFlip = nullptr;
    GetImageSideFn width = nullptr;
    GetImageSideFn height = nullptr;
    LockBitsFn lock = nullptr;
    UnlockBitsFn unlock = nullptr;
};

FlipCalls g_flipCalls;

// Mirrors rows (flipX), the row order (flipY) or both in 32-bit pixels.
void MirrorPixels(const BitmapData& data, bool flipX, bool flipY) {
    auto row = [&](UINT y) { return reinterpret_cast<uint32_t*>(static_cast<BYTE*>(data.Scan0) + int64_t(y) * data.Stride); };
    if (flipX) {
        for (UINT y = 0; y < data.Height; ++y)
            std::reverse(row(y), row(y) + data.Width);
    }
    if (flipY) {
        for (UINT y = 0; y < data.Height / 2; ++y)
            std::swap_ranges(row(y), row(y) + data.Width, row(data.Height - 1 - y));
    }
}

GpStatus WINAPI ImageRotateFlip(GpImage* image, RotateFlipType type) {
    FlipCalls calls;
    {
        std::lock_guard lock(g_lock);
        calls = g_flipCalls;
    }
    constexpr RotateFlipType kRotate180 = 2, kFlipX = 4, kFlipY = 6;
    if (!image || (type != kRotate180 && type != kFlipX && type != kFlipY)) {
        return calls.rotateFlip(image, type);
    }
    UINT width = 0, height = 0;
    GpStatus status = calls.width(image, &width);
    if (status == Gdiplus::Ok) {
        status = calls.height(image, &height);
    }
    if (status != Gdiplus::Ok || width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
        return status != Gdiplus::Ok ? status : Gdiplus::InvalidParameter;
    }
    auto* bitmap = static_cast<GpBitmap*>(image);
    const GpRect all{0, 0, static_cast<INT>(width), static_cast<INT>(height)};
    LockedBitmapData locked{};
    BitmapData& data = locked.data;
    status = calls.lock(bitmap, &all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeWrite,
                        Gdiplus::PixelFormat32bppARGB, &data);
    if (status != Gdiplus::Ok) {
        return status;
    }
    const bool sound = data.Scan0 && data.Width == width && data.Height == height &&
                       std::abs(int64_t{data.Stride}) >= int64_t{4} * width;
    if (sound) {
        MirrorPixels(data, type != kFlipY, type != kFlipX);
    }
    const GpStatus unlocked = calls.unlock(bitmap, &data);
    return sound ? unlocked : Gdiplus::GenericError;
}

using DimensionsCountFn = GpStatus(WINAPI*)(GpImage*, UINT*);
using DimensionsListFn = GpStatus(WINAPI*)(GpImage*, GUID*, UINT);
using FrameCountFn = GpStatus(WINAPI*)(GpImage*, const GUID*, UINT*);
using SelectFrameFn = GpStatus(WINAPI*)(GpImage*, const GUID*, UINT);
using PropertySizeFn = GpStatus(WINAPI*)(GpImage*, PROPID, UINT*);
using PropertyItemFn = GpStatus(WINAPI*)(GpImage*, PROPID, UINT, PropertyItem*);

struct PropertyCalls {
    DimensionsCountFn dimensionsCount = nullptr;
    DimensionsListFn dimensionsList = nullptr;
    FrameCountFn frameCount = nullptr;
    SelectFrameFn selectFrame = nullptr;
    PropertySizeFn size = nullptr;
    PropertyItemFn item = nullptr;
};

PropertyCalls g_propertyCalls;
constexpr UINT kMaxDelayFrames = 1u << 16;
constexpr UINT kMaxOwnPropertyBytes = 1u << 16;

PropertyCalls CurrentPropertyCalls() {
    std::lock_guard lock(g_lock);
    return g_propertyCalls;
}

// Every frame's delay, walking the time frames; false for a picture without several
// frames in time (the library's own property then serves). Leaves frame 0 active.
bool GatherFrameDelays(const PropertyCalls& calls, GpImage* image, std::vector<uint32_t>& delays) {
    UINT dimensions = 0;
    if (!image || calls.dimensionsCount(image, &dimensions) != Gdiplus::Ok || dimensions == 0 || dimensions > 16) {
        return false;
    }
    GUID list[16] = {};
    UINT frames = 0;
    if (calls.dimensionsList(image, list, dimensions) != Gdiplus::Ok ||
        std::memcmp(&list[0], &Gdiplus::FrameDimensionTime, sizeof(GUID)) != 0 ||
        calls.frameCount(image, &list[0], &frames) != Gdiplus::Ok || frames < 2 || frames > kMaxDelayFrames) {
        return false;
    }
    std::vector<uint64_t> block;
    for (UINT frame = 0; frame < frames; ++frame) {
        uint32_t delay = 0;
        UINT size = 0;
        if (calls.selectFrame(image, &list[0], frame) == Gdiplus::Ok &&
            calls.size(image, Gdiplus::PropertyTagFrameDelay, &size) == Gdiplus::Ok && size >= sizeof(PropertyItem) &&
            size <= kMaxOwnPropertyBytes) {
            block.assign((size + 7) / 8, 0);
            auto* item = reinterpret_cast<PropertyItem*>(block.data());
            const auto* first = reinterpret_cast<const BYTE*>(block.data());
            if (calls.item(image, Gdiplus::PropertyTagFrameDelay, size, item) == Gdiplus::Ok && item->value &&
                item->length >= sizeof delay && static_cast<const BYTE*>(item->value) >= first &&
                static_cast<const BYTE*>(item->value) + sizeof delay <= first + size) {
                std::memcpy(&delay, item->value, sizeof delay);
            }
        }
        delays.push_back(delay);
    }
    calls.selectFrame(image, &list[0], 0);
    return true;
}

GpStatus WINAPI GetPropertyItemSize(GpImage* image, PROPID id, UINT* size) {
    const PropertyCalls calls = CurrentPropertyCalls();
    std::vector<uint32_t> delays;
    if (id != Gdiplus::PropertyTagFrameDelay || !size || !GatherFrameDelays(calls, image, delays)) {
        return calls.size(image, id, size);
    }
    *size = static_cast<UINT>(sizeof(PropertyItem) + delays.size() * sizeof(uint32_t));
    return Gdiplus::Ok;
}

GpStatus WINAPI GetPropertyItem(GpImage* image, PROPID id, UINT size, PropertyItem* item) {
    const PropertyCalls calls = CurrentPropertyCalls();
    std::vector<uint32_t> delays;
    if (id != Gdiplus::PropertyTagFrameDelay || !item || !GatherFrameDelays(calls, image, delays)) {
        return calls.item(image, id, size, item);
    }
    const size_t bytes = delays.size() * sizeof(uint32_t);
    if (size != sizeof(PropertyItem) + bytes) {
        return Gdiplus::InvalidParameter;
    }
    item->id = id;
    item->length = static_cast<ULONG>(bytes);
    item->type = Gdiplus::PropertyTagTypeLong;
    item->value = reinterpret_cast<BYTE*>(item) + sizeof(PropertyItem);
    std::memcpy(item->value, delays.data(), bytes);
    return Gdiplus::Ok;
}

}  // namespace

FARPROC GetGdiPlusProcAddress(HMODULE module, LPCSTR name) {
    if (!name) {
        return nullptr;
    }
    const std::string_view wanted(name);
    if (FARPROC own = FilledCapEntry(module, wanted)) {
        return own;
    }
    if (FARPROC own = CompoundPenEntry(module, wanted)) {
        return own;
    }
    // Debian's library makes no metafile from what is drawn, and drawing one metafile into a
    // recording one never returns: recording is refused for it here, before it can start.
    if (wanted == "GdipRecordMetafileFileName" && GetProcAddress(module, kOwnLinuxExport)) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&RecordMetafileRefused));
    }
    if (wanted == "GdipGetPropertyItemSize" || wanted == "GdipGetPropertyItem") {
        PropertyCalls calls;
        if (!Bind(module, "GdipImageGetFrameDimensionsCount", calls.dimensionsCount) ||
            !Bind(module, "GdipImageGetFrameDimensionsList", calls.dimensionsList) ||
            !Bind(module, "GdipImageGetFrameCount", calls.frameCount) ||
            !Bind(module, "GdipImageSelectActiveFrame", calls.selectFrame) ||
            !Bind(module, "GdipGetPropertyItemSize", calls.size) || !Bind(module, "GdipGetPropertyItem", calls.item)) {
            return nullptr;
        }
        std::lock_guard lock(g_lock);
        g_propertyCalls = calls;
        auto entry = wanted == "GdipGetPropertyItem" ? reinterpret_cast<void (*)()>(&GetPropertyItem)
                                                     : reinterpret_cast<void (*)()>(&GetPropertyItemSize);
        return reinterpret_cast<FARPROC>(entry);
    }
    if (wanted == "GdipImageRotateFlip") {
        FlipCalls calls;
        if (!Bind(module, "GdipImageRotateFlip", calls.rotateFlip) || !Bind(module, "GdipGetImageWidth", calls.width) ||
            !Bind(module, "GdipGetImageHeight", calls.height) || !Bind(module, "GdipBitmapLockBits", calls.lock) ||
            !Bind(module, "GdipBitmapUnlockBits", calls.unlock)) {
            return nullptr;
        }
        std::lock_guard lock(g_lock);
        g_flipCalls = calls;
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&ImageRotateFlip));
    }
    const bool create = wanted == "GdipCreateFromHDC";
    const bool fromStream = wanted == "GdipCreateBitmapFromStream";
    if (!create && !fromStream && wanted != "GdipDeleteGraphics") {
        return GetProcAddress(module, name);
    }
    LibraryCalls calls;
    if (!Bind(module, "GdipCreateBitmapFromFile", calls.createBitmapFromFile) ||
        !Bind(module, "GdipCreateBitmapFromScan0", calls.createBitmapFromScan0) ||
        !Bind(module, "GdipGetImageWidth", calls.getImageWidth) ||
        !Bind(module, "GdipGetImageHeight", calls.getImageHeight) ||
        !Bind(module, "GdipGetImageGraphicsContext", calls.getImageGraphicsContext) ||
        !Bind(module, "GdipDisposeImage", calls.disposeImage) ||
        !Bind(module, "GdipDeleteGraphics", calls.deleteGraphics)) {
        return nullptr;
    }
    std::lock_guard lock(g_lock);
    g_calls = calls;
    auto entry = create       ? reinterpret_cast<void (*)()>(&CreateFromHDC)
                 : fromStream ? reinterpret_cast<void (*)()>(&CreateBitmapFromStream)
                              : reinterpret_cast<void (*)()>(&DeleteGraphics);
    return reinterpret_cast<FARPROC>(entry);
}
