#pragma once
// Font files for tests of glyph lookup and Arabic forms: a renamed copy of a shipped font,
// a device context with a face selected, and FreeType's own reading of a font file.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win32/gdi.h"

inline constexpr const char* kTestDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A copy of DejaVu Sans under a family name of its own (of the same length) whose GSUB,
// optionally, lists the Arabic script first so its positional forms apply (the shipped order
// puts DFLT first). Added to the fonts for the copy's life.
class PDTestFontCopy {
public:
    PDTestFontCopy(const char* family, bool arabicFirst) {
        std::ifstream in(kTestDejaVuSans, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
        ok_ = bytes_.size() > 12 && Rename(family) && (!arabicFirst || ArabicFirst());
        path_ = ::testing::TempDir() + "/" + family + ".ttf";
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes_.data()),
                                                     static_cast<std::streamsize>(bytes_.size()));
        ok_ = ok_ && AddFontResourceA(path_.c_str()) > 0;
    }
    ~PDTestFontCopy() {
        RemoveFontResourceA(path_.c_str());
        std::remove(path_.c_str());
    }
    PDTestFontCopy(const PDTestFontCopy&) = delete;
    PDTestFontCopy& operator=(const PDTestFontCopy&) = delete;
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    DWORD Be32(size_t at) const {
        return DWORD(bytes_[at]) << 24 | DWORD(bytes_[at + 1]) << 16 | DWORD(bytes_[at + 2]) << 8 | bytes_[at + 3];
    }
    WORD Be16(size_t at) const { return static_cast<WORD>(bytes_[at] << 8 | bytes_[at + 1]); }
    bool Table(const char* tag, size_t* offset, size_t* length) const {
        for (size_t i = 0, n = Be16(4); i < n && 12 + i * 16 + 16 <= bytes_.size(); ++i) {
            if (std::memcmp(&bytes_[12 + i * 16], tag, 4) == 0) {
                *offset = Be32(12 + i * 16 + 8);
                *length = Be32(12 + i * 16 + 12);
                return *offset + *length <= bytes_.size();
            }
        }
        return false;
    }
    // Every "DejaVu Sans" of the name table, in 8- and 16-bit names, becomes the family.
    bool Rename(const std::string& family) {
        size_t offset = 0, length = 0;
        const std::string from = "DejaVu Sans";
        if (family.size() != from.size() || !Table("name", &offset, &length)) return false;
        for (size_t i = offset; i + from.size() * 2 <= offset + length; ++i) {
            if (std::memcmp(&bytes_[i], from.data(), from.size()) == 0)
                std::memcpy(&bytes_[i], family.data(), family.size());
            bool wide = true;
            for (size_t k = 0; k < from.size() && wide; ++k)
                wide = bytes_[i + k * 2] == 0 && bytes_[i + k * 2 + 1] == static_cast<BYTE>(from[k]);
            if (wide)
                for (size_t k = 0; k < from.size(); ++k) bytes_[i + k * 2 + 1] = static_cast<BYTE>(family[k]);
        }
        return true;
    }
    bool ArabicFirst() {
        size_t offset = 0, length = 0;
        if (!Table("GSUB", &offset, &length)) return false;
        const size_t list = offset + Be16(offset + 4);
        if (Be16(list) < 2 || std::memcmp(&bytes_[list + 8], "arab", 4) != 0) return false;
        std::swap_ranges(bytes_.begin() + static_cast<long>(list + 2), bytes_.begin() + static_cast<long>(list + 8),
                         bytes_.begin() + static_cast<long>(list + 8));
        return true;
    }

    std::vector<BYTE> bytes_;
    std::string path_;
    bool ok_ = false;
};

// A memory device context with a face selected at 32 pixels.
class PDTestFontDc : public ::testing::Test {
protected:
    void Select(const char* face) {
        font_ = CreateFontA(-32, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
        old_ = SelectObject(dc_, font_);
        char got[64] = {};
        GetTextFaceA(dc_, sizeof got, got);
        ASSERT_STREQ(got, face);
    }
    void TearDown() override {
        if (font_) {
            SelectObject(dc_, old_);
            DeleteObject(font_);
        }
        DeleteDC(dc_);
    }
    HDC dc_ = CreateCompatibleDC(nullptr);
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// FreeType's own glyph indices of characters in a font file.
inline std::vector<WORD> PDTestFreeTypeGlyphs(const std::string& file, const std::vector<char32_t>& characters) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::vector<WORD> glyphs;
    if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, file.c_str(), 0, &face) == 0) {
        for (char32_t c : characters) glyphs.push_back(static_cast<WORD>(FT_Get_Char_Index(face, c)));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyphs;
}

template <typename Char>
std::vector<WORD> PDTestFreeTypeGlyphs(const std::string& file, const std::vector<Char>& characters) {
    return PDTestFreeTypeGlyphs(file, std::vector<char32_t>(characters.begin(), characters.end()));
}
