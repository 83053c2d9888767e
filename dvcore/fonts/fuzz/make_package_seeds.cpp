// Writes the font-package fuzz seeds: clang++ -std=c++20 -I../tests make_package_seeds.cpp && ./a.out font_package_seeds
// (several_fonts.pfr is not made here: it is a recorder engine's package of two physical fonts
// shown through three logical fonts, one of them stroked.)
#include <algorithm>
#include <cstdio>
#include <string>
#include "package_builder.h"
using namespace pdtest;
static void Save(const std::string& path, const PackageBytes& b) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}
int main(int, char** argv) {
    std::string dir = argv[1];
    PackageRecipe a;
    a.chars = Boxes(u"AHelo");
    std::sort(a.chars.begin(), a.chars.end(), [](auto& x, auto& y) { return x.code < y.code; });
    a.chars[1].kind = GlyphKind::SameAsPrevious;
    a.chars[2].kind = GlyphKind::Compound;
    a.chars[3].ascii = 'X';
    a.kerning = true;
    Save(dir + "/standard.pfr", BuildPackage(a));
    PackageRecipe b;
    b.chars = Boxes(u"AB");
    b.bitmapStrike = true;
    Save(dir + "/bitmap.pfr", BuildPackage(b));
    PackageRecipe c;
    c.variant = '1';
    c.chars = Boxes(u"ab\u0120");
    c.chars[2].setWidth = -3000;
    Save(dir + "/compact.pfr", BuildPackage(c));
    PackageRecipe d = c;
    d.variant = '2';
    Save(dir + "/compact2.pfr", BuildPackage(d));
}
