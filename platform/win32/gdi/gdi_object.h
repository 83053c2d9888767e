// GDI object handles: a process-wide table from handle values to shared objects.
#pragma once

#include "win32/gdi.h"
#include "win32/kernel.h"

#include <memory>
#include <vector>

namespace pd::gdi {

enum class ObjectKind { Pen, Brush, Font, Bitmap, Region, Palette, Dc, EnhMetaFile, MetaFile };

struct Object {
    explicit Object(ObjectKind k) : kind(k) {}
    virtual ~Object() = default;
    ObjectKind kind;
    bool stock = false;
};

// Registers an object and returns its new handle.
HGDIOBJ RegisterObject(std::shared_ptr<Object> object);
std::shared_ptr<Object> LookupObject(HGDIOBJ handle);
// Removes a handle; stock objects stay. False for unknown handles.
bool UnregisterObject(HGDIOBJ handle);

template <class T>
std::shared_ptr<T> Lookup(HGDIOBJ handle) {
    auto object = LookupObject(handle);
    if (!object || object->kind != T::kKind)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}

// COLORREF (0x00BBGGRR) and our pixels (0x00RRGGBB) differ in channel order.
inline uint32_t PixelFromColor(COLORREF c) {
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ColorFromPixel(uint32_t p) {
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
}

struct Brush;

struct Pen : Object {
    static constexpr ObjectKind kKind = ObjectKind::Pen;
    Pen() : Object(kKind) {}
    DWORD style = PS_SOLID;  // full style: type, cap, join and line style
    int width = 1;
    COLORREF color = 0;
    bool extended = false;
    UINT brush_style = BS_SOLID;
    ULONG_PTR hatch = 0;
    std::vector<DWORD> user_style;
    std::shared_ptr<Brush> pattern;  // a geometric pen's DIB pattern, copied when it is made
    bool dc_pen = false;  // the DC_PEN stock object: colour comes from the DC
    int LineStyle() const { return static_cast<int>(style & PS_STYLE_MASK); }
    bool Geometric() const { return (style & PS_TYPE_MASK) == PS_GEOMETRIC; }
};

struct Bitmap;

struct Brush : Object {
    static constexpr ObjectKind kKind = ObjectKind::Brush;
    Brush() : Object(kKind) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    ULONG_PTR hatch = 0;
    std::shared_ptr<Bitmap> pattern;  // a private copy of the pattern's pixels
    bool dc_brush = false;            // the DC_BRUSH stock object: colour comes from the DC
};

struct Palette : Object {
    static constexpr ObjectKind kKind = ObjectKind::Palette;
    Palette() : Object(kKind) {}
    std::vector<PALETTEENTRY> entries;
};

}  // namespace pd::gdi
