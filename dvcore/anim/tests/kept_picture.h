// A drawing test's picture kept among the test artefacts for a person to look at, and read back
// to show the file holds what was drawn.
#pragma once

#include <gtest/gtest.h>

#include <surface_dc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../graphics/tests/test_artefacts.h"
#include "../../objects/tests/drawing_surface.h"
#include "png_readback.h"

inline void KeepPicture(const DrawingSurface& surface, const std::string& name) {
    std::vector<DWORD> pixels = surface.Pixels();
    std::vector<uint32_t> argb(pixels.begin(), pixels.end());
    const std::string path = TestArtefactPath(name);
    ASSERT_TRUE(PdSaveSurfacePng(argb.data(), surface.Width(), surface.Height(), surface.Width() * 4, path.c_str()));
    int width = 0;
    int height = 0;
    std::vector<png_byte> rgb;
    ASSERT_TRUE(pd::user::readPngRgb(path, width, height, rgb));
    ASSERT_EQ(width, surface.Width());
    size_t mismatches = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const DWORD got = DWORD(rgb[i * 3]) << 16 | DWORD(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
        mismatches += got != pixels[i];
    }
    EXPECT_EQ(mismatches, 0u);
}
