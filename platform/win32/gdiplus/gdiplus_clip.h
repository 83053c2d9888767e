// What the bridge's own drawing shares: binding the library's calls by name, and keeping a
// graphics' clip while a line is drawn through clips of its own.
#pragma once

#include "win32/gdiplus.h"

struct GpRegion;

namespace gdiplus_clip {

template <typename Fn>
bool BindCall(HMODULE module, const char* name, Fn& slot) {
    // Through the generic function type, which converts to any other.
    slot = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return slot != nullptr;
}

constexpr int kCombineReplace = 0;
constexpr int kCombineIntersect = 1;

using CreateRegionFn = GpStatus(WINAPI*)(GpRegion**);
using DeleteRegionFn = GpStatus(WINAPI*)(GpRegion*);
using GetClipFn = GpStatus(WINAPI*)(GpGraphics*, GpRegion*);
using SetClipPathFn = GpStatus(WINAPI*)(GpGraphics*, GpPath*, int);
using SetClipRegionFn = GpStatus(WINAPI*)(GpGraphics*, GpRegion*, int);

struct ClipCalls {
    CreateRegionFn createRegion = nullptr;
    DeleteRegionFn deleteRegion = nullptr;
    GetClipFn getClip = nullptr;
    SetClipPathFn setClipPath = nullptr;
    SetClipRegionFn setClipRegion = nullptr;
};

inline bool BindClipCalls(HMODULE module, ClipCalls& c) {
    return BindCall(module, "GdipCreateRegion", c.createRegion) &&
           BindCall(module, "GdipDeleteRegion", c.deleteRegion) && BindCall(module, "GdipGetClip", c.getClip) &&
           BindCall(module, "GdipSetClipPath", c.setClipPath) && BindCall(module, "GdipSetClipRegion", c.setClipRegion);
}

// The graphics' clip as it was, kept (when the library could copy it) until this goes.
class SavedClip {
public:
    SavedClip(const ClipCalls& calls, GpGraphics* graphics) : m_calls(calls), m_graphics(graphics) {
        if (calls.createRegion(&m_region) != Gdiplus::Ok || !m_region) {
            m_region = nullptr;
        } else if (calls.getClip(graphics, m_region) != Gdiplus::Ok) {
            calls.deleteRegion(m_region);
            m_region = nullptr;
        }
    }
    ~SavedClip() {
        if (m_region)
            m_calls.deleteRegion(m_region);
    }
    SavedClip(const SavedClip&) = delete;
    SavedClip& operator=(const SavedClip&) = delete;

    bool Kept() const { return m_region != nullptr; }
    // Puts the clip back as it was.
    bool Restore() const { return m_calls.setClipRegion(m_graphics, m_region, kCombineReplace) == Gdiplus::Ok; }

private:
    const ClipCalls& m_calls;
    GpGraphics* m_graphics;
    GpRegion* m_region = nullptr;
};

}  // namespace gdiplus_clip
