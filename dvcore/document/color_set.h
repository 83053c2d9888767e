// The fixed palette from which the host picks annotation colours by index.
#pragma once

#include <windows.h>

#include <array>

inline constexpr int kDvColorCount = 16;
// The host picks among the first twelve.
inline constexpr int kDvSelectableColors = 12;

class CDvColorSet {
public:
    // 0 for an index outside the set.
    COLORREF GetAt(int index) const {
        return index >= 0 && index < kDvColorCount ? kColors[static_cast<size_t>(index)] : 0;
    }
    // The first index holding the colour, -1 when none.
    int IndexOf(COLORREF color) const {
        for (int i = 0; i < kDvColorCount; ++i) {
            if (kColors[static_cast<size_t>(i)] == color) {
                return i;
            }
        }
        return -1;
    }

private:
    static constexpr std::array<COLORREF, kDvColorCount> kColors = {
        0x0000FF, 0x00FF00, 0xFF0000, 0x000080, 0x008000, 0x800000, 0x00FFFF, 0xFF00FF,
        0xFFFF00, 0x008080, 0x800080, 0x808000, 0x808080, 0xC0C0C0, 0x000000, 0xC86D1C,
    };
};
