// Pictures for fill tests: packed DIBs, BMP files and animated GIFs made in memory, and
// a scope that hides the GDI+ library so that the fills take their GDI paths.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../../graphics/tests/gif_testing.h"
#include "fill_engine.h"
#include "gdiplus_loader.h"

namespace picture_testing {

using Bytes = std::vector<BYTE>;
using gif_testing::AnimatedGif;
using gif_testing::PutLe;
// colour of the pixel at (x, y), counted from the top.
using PixelFn = std::function<COLORREF(int x, int y)>;

// A bottom-up 24-bit packed DIB.
inline Bytes PackedDib24(int width, int height, const PixelFn& pixel) {
    Bytes b;
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    b.resize(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    const int stride = (width * 3 + 3) / 4 * 4;
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = pixel(x, row);
            b.push_back(GetBValue(c));
            b.push_back(GetGValue(c));
            b.push_back(GetRValue(c));
        }
        for (int pad = width * 3; pad < stride; ++pad) b.push_back(0);
    }
    return b;
}

// The DIB as a BMP file.
inline Bytes BmpFile(const Bytes& dib) {
    Bytes b{'B', 'M'};
    PutLe(b, uint32_t(14 + dib.size()), 4);
    PutLe(b, 0, 4);
    PutLe(b, 14 + 40, 4);
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

// The picture of a fill description over a copy of the bytes.
inline void SetPicture(PDFillAttr& fill, const Bytes& bytes, int format) {
    auto block = std::make_shared<const Bytes>(bytes);
    fill.picture.format = format;
    fill.picture.size = uint32_t(block->size());
    fill.picture.data = block->data();
    fill.picture.block = block;
}

inline void SetEnv(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

inline std::optional<std::string> GetEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// Hides the system's GDI+ library (and any install the registry could name) while it
// lives; the library is unloaded on entry and exit.
class HiddenGdiPlus {
public:
    HiddenGdiPlus() {
        namespace fs = std::filesystem;
        m_folder = fs::path(::testing::TempDir()) / ("hidden_gdiplus_" + std::to_string(getpid()));
        fs::create_directories(m_folder / "registry");
        m_oldDir = GetEnv("PD_GDIPLUS_DIR");
        m_oldRegistry = GetEnv("PD_REGISTRY_DIR");
        UnloadGdiPlus();
        setenv("PD_GDIPLUS_DIR", (m_folder / "empty").c_str(), 1);
        setenv("PD_REGISTRY_DIR", (m_folder / "registry").c_str(), 1);
    }
    ~HiddenGdiPlus() {
        UnloadGdiPlus();
        SetEnv("PD_GDIPLUS_DIR", m_oldDir);
        SetEnv("PD_REGISTRY_DIR", m_oldRegistry);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    HiddenGdiPlus(const HiddenGdiPlus&) = delete;
    HiddenGdiPlus& operator=(const HiddenGdiPlus&) = delete;

private:
    std::filesystem::path m_folder;
    std::optional<std::string> m_oldDir, m_oldRegistry;
};

inline int Red(DWORD rgb) { return int(rgb >> 16 & 0xFF); }
inline int Green(DWORD rgb) { return int(rgb >> 8 & 0xFF); }
inline int Blue(DWORD rgb) { return int(rgb & 0xFF); }

}  // namespace picture_testing
