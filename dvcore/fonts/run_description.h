// The description of a text run that selects a font instance, and its face-name copy.
#pragma once

#include <windows.h>

#include <cstring>

inline constexpr int kPDRunFaceNameSize = 32;

// Style flags of a run.
inline constexpr BYTE kPDRunItalic = 0x01;
inline constexpr BYTE kPDRunStrikeOut = 0x04;
inline constexpr BYTE kPDRunUnderline = 0x08;

struct PDRunDescription {
    SHORT angle = 0;
    SHORT verticalAngle = 0;
    SHORT xSize = 0;
    SHORT ySize = 0;
    LONG weight = 400;
    BYTE styleFlags = 0;
    BYTE style = 0;
    char faceName[kPDRunFaceNameSize] = {};
    double xScale = 1.0;
    double yScale = 1.0;
    BYTE glyphIndex = 0;

    // A usage allows longer names than a run holds: the copy is cut and always terminated.
    void SetFaceName(const char* name) {
        std::memset(faceName, 0, sizeof faceName);
        if (name) {
            size_t n = strnlen(name, kPDRunFaceNameSize - 1);
            std::memcpy(faceName, name, n);
        }
    }

    bool SameInstance(const PDRunDescription& o) const {
        return angle == o.angle && xSize == o.xSize && ySize == o.ySize && weight == o.weight &&
               styleFlags == o.styleFlags && style == o.style && xScale == o.xScale && yScale == o.yScale &&
               std::strncmp(faceName, o.faceName, kPDRunFaceNameSize) == 0 && glyphIndex == o.glyphIndex;
    }
};
