// Merges hostile font-reference bytes into a document font entry holding a sound package,
// then builds the entry: nothing may crash, and a failed merge leaves the entry as it was.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../tests/package_builder.h"
#include "font_package.h"
#include "font_renderer.h"
#include "font_sets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    // A renderer per run: every entry loads a font into it.
    CPDFontRenderer renderer;
    static const pdtest::PackageBytes base = pdtest::BuildPackage(pdtest::AsciiRecipe());
    CPDDocFonts fonts;
    fonts.SetRenderer(&renderer);
    auto usage = [](WORD first, WORD last) {
        auto u = std::make_unique<CPDFontUsage>();
        PDFontRecord record;
        record.weight = 400;
        u->SetFontRecord(record);
        u->SetFaceName("Test Sans");
        CPDWordArray codes;
        for (WORD c = first; c <= last; ++c) codes.Add(c);
        u->SetCodes(codes);
        return u;
    };
    auto held = usage(32, 126);
    if (!fonts.MergeFontPackage(*held, base.data(), static_cast<int>(base.size()))) {
        std::abort();
    }
    fonts.DeletePackages();
    std::vector<BYTE> before = fonts.GetEntry(0).bytes;
    auto incoming = usage(0x100, 0x102);
    if (!fonts.MergeFontPackage(*incoming, data, static_cast<int>(size))) {
        if (fonts.GetEntry(0).bytes != before || fonts.GetEntry(0).pending ||
            fonts.GetEntry(0).usage.GetCodes().GetSize() != 95) {
            std::abort();
        }
        return 0;
    }
    fonts.BuildPendingFonts();
    return 0;
}
