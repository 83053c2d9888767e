// Glyph substitution tables as fonts inside documents carry them: conversion, then
// substitution over a run whose first byte picks the characters' spacing.
#include <cstdint>
#include <vector>

#include "opentype_forms.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t pattern = data[0];
    auto table = ConvertGsubTable(std::vector<uint8_t>(data + 1, data + size));
    if (!table)
        return 0;
    WCHAR text[8];
    WORD glyphs[8];
    for (int i = 0; i < 8; ++i) {
        text[i] = (pattern >> i) & 1 ? 0x0020 : 0x0628;
        glyphs[i] = WORD(i * 7);
    }
    auto forms = ComputeJoiningForms(text, 8);
    ApplyGsubTable(*table, forms.get(), glyphs, 8);
    return 0;
}
