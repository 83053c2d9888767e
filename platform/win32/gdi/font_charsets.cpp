// Character sets of faces: the OS/2 code-page ranges, or the character map where a face has none.
#include "font_charsets.h"

#include "font_face.h"

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace pd::gdi {
namespace {

// A code page's bit in ulCodePageRange1, its set, its script name, the language fontconfig
// knows it by, and a character only faces for that code page are expected to hold.
struct CodePageSet {
    int bit;
    BYTE set;
    const char* script;
    const char* language;
    char32_t probe;
};

// In the order of the bits, which is the order a face's further sets are enumerated in.
constexpr CodePageSet kCodePageSets[] = {
    {0, ANSI_CHARSET, "Western", "en", 0x00E9},
    {1, EASTEUROPE_CHARSET, "Central European", "pl", 0x0150},
    {2, RUSSIAN_CHARSET, "Cyrillic", "ru", 0x0416},
    {3, GREEK_CHARSET, "Greek", "el", 0x03A9},
    {4, TURKISH_CHARSET, "Turkish", "tr", 0x011F},
    {5, HEBREW_CHARSET, "Hebrew", "he", 0x05D0},
    {6, ARABIC_CHARSET, "Arabic", "ar", 0x0627},
    {7, BALTIC_CHARSET, "Baltic", "lt", 0x0173},
    {8, VIETNAMESE_CHARSET, "Vietnamese", "vi", 0x01B0},
    {16, THAI_CHARSET, "Thai", "th", 0x0E01},
    {17, SHIFTJIS_CHARSET, "Japanese", "ja", 0x3042},
    {18, GB2312_CHARSET, "CHINESE_GB2312", "zh-cn", 0x8FD9},
    {19, HANGEUL_CHARSET, "Hangul", "ko", 0xAC00},
    {20, CHINESEBIG5_CHARSET, "CHINESE_BIG5", "zh-tw", 0x9019},
    {21, JOHAB_CHARSET, "Hangul(Johab)", nullptr, 0},
    {31, SYMBOL_CHARSET, "Symbol", nullptr, 0},
};
constexpr const char* kOemScript = "OEM/DOS";
constexpr DWORD kSymbolBit = 1u << 31;

// The Windows encodings of a character map that make a face a double-byte set's own.
struct NativeEncoding {
    FT_UShort encoding_id;
    BYTE set;
};
constexpr FT_UShort kWindowsPlatform = 3;
constexpr FT_UShort kWindowsSymbolEncoding = 0;
constexpr NativeEncoding kNativeEncodings[] = {
    {2, SHIFTJIS_CHARSET}, {3, GB2312_CHARSET}, {4, CHINESEBIG5_CHARSET}, {5, HANGEUL_CHARSET}, {6, JOHAB_CHARSET},
};

const CodePageSet* EntryOf(BYTE set) {
    for (const CodePageSet& e : kCodePageSets)
        if (e.set == set)
            return &e;
    return nullptr;
}

bool HasCharmap(FT_Face face, FT_UShort encoding_id) {
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->platform_id == kWindowsPlatform && face->charmaps[i]->encoding_id == encoding_id)
            return true;
    return false;
}

// Code-page bits from the characters a face holds, for a face whose OS/2 table gives none.
DWORD CodePagesFromCharacters(FT_Face face) {
    DWORD bits = 0;
    for (const CodePageSet& e : kCodePageSets)
        if (e.probe && FT_Get_Char_Index(face, e.probe))
            bits |= 1u << e.bit;
    if (!bits && FT_Get_Char_Index(face, 'A'))
        bits = 1u;  // a Latin face of ASCII alone
    return bits;
}

std::mutex& CacheLock() {
    static auto* m = new std::mutex;
    return *m;
}

std::map<std::pair<std::string, int>, FaceCharsets>& FileCache() {
    static auto* cache = new std::map<std::pair<std::string, int>, FaceCharsets>;
    return *cache;
}

}  // namespace

bool FaceCharsets::Has(BYTE set) const { return std::find(sets.begin(), sets.end(), set) != sets.end(); }

FaceCharsets CharsetsOfFace(FT_Face face) {
    FaceCharsets out;
    if (!face)
        return out;
    out.units_per_em = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF) {
        out.cell_height = static_cast<UINT>(os2->usWinAscent) + os2->usWinDescent;
        out.avg_width = static_cast<UINT>(std::max<int>(0, os2->xAvgCharWidth));
    } else {
        out.cell_height = static_cast<UINT>(std::max<long>(0, face->ascender - face->descender));
    }
    if (HasCharmap(face, kWindowsSymbolEncoding)) {
        // A symbol font's codes are its own: it serves no other set.
        out.sets.push_back(SYMBOL_CHARSET);
        out.signature.fsCsb[0] = kSymbolBit;
        return out;
    }
    if (os2 && os2->version != 0xFFFF) {
        out.signature.fsUsb[0] = static_cast<DWORD>(os2->ulUnicodeRange1);
        out.signature.fsUsb[1] = static_cast<DWORD>(os2->ulUnicodeRange2);
        out.signature.fsUsb[2] = static_cast<DWORD>(os2->ulUnicodeRange3);
        out.signature.fsUsb[3] = static_cast<DWORD>(os2->ulUnicodeRange4);
        // Version 0 tables end before the code-page ranges.
        if (os2->version >= 1) {
            out.signature.fsCsb[0] = static_cast<DWORD>(os2->ulCodePageRange1);
            out.signature.fsCsb[1] = static_cast<DWORD>(os2->ulCodePageRange2);
        }
    }
    bool any = false;
    for (const CodePageSet& e : kCodePageSets)
        any = any || (out.signature.fsCsb[0] & (1u << e.bit));
    if (!any)
        out.signature.fsCsb[0] |= CodePagesFromCharacters(face);
    for (const CodePageSet& e : kCodePageSets)
        if (out.signature.fsCsb[0] & (1u << e.bit))
            out.sets.push_back(e.set);
    // A face made for a double-byte code page (its character map in that encoding) is of that
    // set first.
    for (const NativeEncoding& n : kNativeEncodings) {
        auto it = std::find(out.sets.begin(), out.sets.end(), n.set);
        if (HasCharmap(face, n.encoding_id) && it != out.sets.end()) {
            out.sets.erase(it);
            out.sets.insert(out.sets.begin(), n.set);
            break;
        }
    }
    return out;
}

namespace {
FaceCharsets ReadCharsets(const std::string& file, int index, bool lock_held) {
    const auto key = std::make_pair(file, index);
    {
        std::lock_guard<std::mutex> guard(CacheLock());
        auto it = FileCache().find(key);
        if (it != FileCache().end())
            return it->second;
    }
    FaceCharsets sets;
    {
        std::unique_lock<std::mutex> guard(FaceLock(), std::defer_lock);
        if (!lock_held)
            guard.lock();
        FT_Face face = nullptr;
        if (!FT_New_Face(FreeTypeLibrary(), file.c_str(), index, &face)) {
            sets = CharsetsOfFace(face);
            FT_Done_Face(face);
        }
    }
    std::lock_guard<std::mutex> guard(CacheLock());
    FileCache()[key] = sets;
    return sets;
}
}  // namespace

FaceCharsets CharsetsOfFile(const std::string& file, int index) { return ReadCharsets(file, index, false); }

FaceCharsets CharsetsOfFileLocked(const std::string& file, int index) { return ReadCharsets(file, index, true); }

bool IsScriptCharset(BYTE set) {
    return set != ANSI_CHARSET && set != DEFAULT_CHARSET && set != SYMBOL_CHARSET && set != OEM_CHARSET &&
           EntryOf(set) != nullptr;
}

BYTE RealisedCharset(const FaceCharsets& sets, BYTE requested) {
    if (requested == SYMBOL_CHARSET || (!sets.sets.empty() && sets.sets.front() == SYMBOL_CHARSET))
        return SYMBOL_CHARSET;
    if (requested != DEFAULT_CHARSET && requested != OEM_CHARSET && sets.Has(requested))
        return requested;
    if (sets.Has(ANSI_CHARSET))
        return ANSI_CHARSET;
    return sets.sets.empty() ? ANSI_CHARSET : sets.sets.front();
}

const char* CharsetLanguage(BYTE set) {
    const CodePageSet* e = EntryOf(set);
    return e ? e->language : nullptr;
}

const char* CharsetScriptName(BYTE set) {
    const CodePageSet* e = EntryOf(set);
    return e ? e->script : kOemScript;
}

void ClearCharsetCache() {
    std::lock_guard<std::mutex> guard(CacheLock());
    FileCache().clear();
}

}  // namespace pd::gdi
