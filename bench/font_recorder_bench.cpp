// Recording the codes 32 to 255 of one installed face into a package, beside a plain
// FreeType load and decompose of the same glyphs from the face's own file bytes.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>
#include <vector>

#include "font_recorder.h"

namespace {

// Compares the cost of recording a face into a package with that of loading and walking the same
// outlines in FreeType. One memory DC with the font selected serves both: the recorder reads from
// it directly, and the FreeType side pulls the font file out of it with GetFontData. The DC and
// font are made on first use and stay until the process ends.
struct BenchFace {
    BenchFace() {
        dc = CreateCompatibleDC(nullptr);
        LOGFONTA lf{};
        lf.lfHeight = -48;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        font = CreateFontIndirectA(&lf);
        SelectObject(dc, font);
    }
    HDC dc = nullptr;
    HFONT font = nullptr;
};

BenchFace& Face() {
    static BenchFace face;
    return face;
}

// Receives the package in pieces and adds up their lengths. The recorder gets this as a void
// pointer, so the compiler does not check its signature there.
void BenchCount(void* param, const BYTE*, int length) { *static_cast<long*>(param) += length; }

void BM_RecordLatinCodes(benchmark::State& state) {
    PDRecordAttributes attrs;
    long bytes = 0;
    for (auto _ : state) {
        // Reset each time so that the counter shows the size of one package, not the sum over
        // iterations.
        bytes = 0;
        int error = RecordFontPackage(0, Face().dc, &attrs, 0, 0, reinterpret_cast<void*>(&BenchCount), &bytes,
                                      nullptr, 0, 2, nullptr);
        if (error) state.SkipWithError("recording failed");
    }
    state.counters["package_bytes"] = static_cast<double>(bytes);
    // Codes 32 to 255 are 256 - 32 = 224 items, the same count as in the FreeType loop.
    state.SetItemsProcessed(state.iterations() * 224);
}
BENCHMARK(BM_RecordLatinCodes)->Unit(benchmark::kMillisecond);

// The comma counts the segment and then returns 0, because FreeType stops decomposing at a nonzero
// result.
int BenchMove(const FT_Vector*, void* n) { return ++*static_cast<long*>(n), 0; }
int BenchConic(const FT_Vector*, const FT_Vector*, void* n) { return ++*static_cast<long*>(n), 0; }
int BenchCubic(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* n) { return ++*static_cast<long*>(n), 0; }

void BM_FreeTypeDecompose(benchmark::State& state) {
    // Table 0 with no buffer asks for the size of the whole font data; an error becomes an empty
    // vector and skips the benchmark.
    DWORD size = GetFontData(Face().dc, 0, 0, nullptr, 0);
    std::vector<BYTE> file(size == GDI_ERROR ? 0 : size);
    if (file.empty() || GetFontData(Face().dc, 0, 0, file.data(), size) != size) {
        state.SkipWithError("no font file");
        return;
    }
    FT_Library lib;
    FT_Init_FreeType(&lib);
    // BenchMove serves for both moves and lines, which share a signature.
    FT_Outline_Funcs funcs{BenchMove, BenchMove, BenchConic, BenchCubic, 0, 0};
    for (auto _ : state) {
        FT_Face face;
        FT_New_Memory_Face(lib, file.data(), static_cast<FT_Long>(file.size()), 0, &face);
        FT_Set_Pixel_Sizes(face, 0, 2048);
        long segments = 0;
        for (FT_ULong c = 32; c < 256; ++c) {
            // FT_Load_Char returns 0 on success, so only loaded glyphs are decomposed.
            if (!FT_Load_Char(face, c, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) {
                FT_Outline_Decompose(&face->glyph->outline, &funcs, &segments);
            }
        }
        benchmark::DoNotOptimize(segments);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    state.SetItemsProcessed(state.iterations() * 224);
}
BENCHMARK(BM_FreeTypeDecompose)->Unit(benchmark::kMillisecond);

}  // namespace
