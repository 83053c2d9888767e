// Face lookup through fontconfig and sizing through FreeType, cached per file and size.
#include "font_face.h"

#include "dc.h"
#include "font_charsets.h"

#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb.h>
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <strings.h>
#include <tuple>

namespace pd::gdi {
namespace {

// Turns the font selected into a DC into a sized FreeType face, and text into glyphs and advances.
// FaceFor looks in a cache keyed by font and DC scale; on a miss Resolve picks a file through
// fontconfig and Open loads and sizes it. FaceForText starts from that face and links a substitute
// when glyphs are lacking. ShapeRun, Advance and AbcWidths then measure with the face they are
// given, at the size it has at that moment. FaceLock() guards both face caches and is not
// recursive, so a caller holding it must not call FaceFor or FaceForText.
constexpr int kDefaultCellHeight = 16;
constexpr int kMaxEm = 2048;
constexpr const char* kFallbackFamily = "DejaVu Sans";

// An empty file means nothing was found. The family is the name fontconfig reports, which can
// differ from the one asked for.
struct Resolved {
    std::string file;
    int index = 0;
    std::string family;
};

// Completes a request for a face: the weight and slant, scalable, and the configuration's
// substitutes.
void CompleteFacePattern(FcPattern* pat, int weight, bool italic) {
    // Only two weights are requested: 600 and above is bold, and 500 is still regular. The cache
    // keys use the same threshold, so the two have to change together.
    FcPatternAddInteger(pat, FC_WEIGHT, weight >= FW_SEMIBOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // Both substitutions have to follow the request's own properties and precede the match or
    // sort, which expects a completed pattern.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
}

// The file, family and index of a face fontconfig found.
Resolved ResolvedOf(FcPattern* found) {
    Resolved r;
    // These strings belong to the pattern. They are copied into the result, so the caller can
    // destroy the pattern afterwards.
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    int index = 0;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch)
        r.file = reinterpret_cast<const char*>(file);
    if (FcPatternGetString(found, FC_FAMILY, 0, &fam) == FcResultMatch)
        r.family = reinterpret_cast<const char*>(fam);
    if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch)
        r.index = index;
    return r;
}

// The face nearest the request that serves a script's set: as the system's font mapper
// weighs the character set above the face name, a face without the set gives way to one with
// it. An empty file when none serves it. FaceLock() is held.
Resolved ResolveForCharset(const std::string& name, int weight, bool italic, BYTE charset) {
    Resolved r;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // The language only moves likely faces up the list. A set without one, such as JOHAB_CHARSET,
    // is searched by name and style alone.
    if (const char* language = CharsetLanguage(charset))
        FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    CompleteFacePattern(pat, weight, italic);
    FcResult result;
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcBool scalable = FcFalse;
        // Asking for scalable faces is a preference in fontconfig, so bitmap faces can still turn
        // up in the list and are passed over here.
        if (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
            continue;
        Resolved candidate = ResolvedOf(set->fonts[i]);
        // The face's own sets decide, not its rank. The list runs from nearest to farthest, so the
        // first face that passes is the nearest one serving the set.
        if (!candidate.file.empty() && CharsetsOfFileLocked(candidate.file, candidate.index).Has(charset)) {
            r = candidate;
            break;
        }
    }
    if (set)
        FcFontSetDestroy(set);
    FcPatternDestroy(pat);
    return r;
}

// Takes fontconfig's best match by name and replaces it only when the charset is a script's set
// that the matched file does not serve. If no other face serves it either, the first match stays.
// FaceLock() must be held when a script set is passed, because the check reads face files on that
// assumption.
Resolved Resolve(const std::string& family, int weight, bool italic, bool fixed, BYTE charset) {
    Resolved r;
    FcInit();
    FcPattern* pat = FcPatternCreate();
    // An empty name and "System" name no particular face, so the pitch picks one. For other names
    // the pitch plays no part in the match.
    std::string name = family.empty() || family == "System" ? (fixed ? "Courier New" : "Arial") : family;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // A second family in the pattern ranks below the first, so it counts when the requested name
    // is not known.
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFallbackFamily));
    CompleteFacePattern(pat, weight, italic);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match) {
        r = ResolvedOf(match);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    if (IsScriptCharset(charset) && !r.file.empty() && !CharsetsOfFileLocked(r.file, r.index).Has(charset)) {
        Resolved serving = ResolveForCharset(name, weight, italic, charset);
        if (!serving.file.empty())
            r = serving;
    }
    return r;
}

// Design units to pixels, rounded to nearest: 1854 units at em 14 in a 2048-unit face are 12.67,
// so 13. The product is taken in double, where it cannot overflow an integer.
int Scaled(long units, int em, int upem) { return static_cast<int>(std::lround(double(units) * em / upem)); }

// Returns null when the file cannot be loaded. Once created, the FontFace owns the FT_Face and its
// destructor releases it. Both scales are expected to be positive.
std::shared_ptr<FontFace> Open(const Resolved& r, const Font& font, double scale, double scale_x) {
    FT_Face face = nullptr;
    if (FT_New_Face(FreeTypeLibrary(), r.file.c_str(), r.index, &face))
        return nullptr;
    auto f = std::make_shared<FontFace>();
    f->face = face;
    f->file = r.file;
    f->index = r.index;
    f->family = r.family;
    const int upem = face->units_per_EM ? face->units_per_EM : 2048;
    TT_OS2* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The Windows ascent and descent make up the cell. FreeType's descender is normally negative,
    // hence the sign change when there is no OS/2 table.
    long win_ascent = os2 ? os2->usWinAscent : face->ascender;
    long win_descent = os2 ? os2->usWinDescent : -face->descender;
    // A face with no usable cell gets 0.9 em above the baseline and 0.2 em below, 1843 and 409
    // units for a 2048-unit em. This also keeps the division below away from zero.
    if (win_ascent + win_descent <= 0) {
        win_ascent = upem * 9 / 10;
        win_descent = upem / 5;
    }
    long height = font.log.lfHeight;
    // With ascent 1854 and descent 434 in a 2048-unit face, a height of 16 at scale 1 gives 16 *
    // 2048 / 2288 = 14.3, so an em of 14. A height of -16 gives an em of 16.
    double em;
    if (height < 0)
        em = -height * scale;  // character height
    else
        em = (height ? height : kDefaultCellHeight) * scale * upem / double(win_ascent + win_descent);  // cell height
    // The lower bound keeps a far zoomed-out font at one pixel instead of size zero, and the upper
    // bound limits glyph size.
    f->em = std::clamp(static_cast<int>(std::lround(em)), 1, kMaxEm);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(f->em));
    f->ascent = Scaled(win_ascent, f->em, upem);
    f->descent = Scaled(win_descent, f->em, upem);
    f->internal_leading = std::max(0, f->Height() - f->em);
    TT_HoriHeader* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    // External leading is what the hhea line spacing has beyond the cell. A tighter spacing counts
    // as zero.
    if (hhea)
        f->external_leading = std::max(0, Scaled(hhea->Ascender - hhea->Descender + hhea->Line_Gap, f->em, upem) -
                                              f->Height());
    f->avg_width = os2 && os2->xAvgCharWidth ? Scaled(os2->xAvgCharWidth, f->em, upem) : f->em / 2;
    f->max_width = Scaled(face->max_advance_width, f->em, upem);
    // A width asks for glyphs widened or narrowed until the average character is that wide.
    if (font.log.lfWidth != 0 && f->avg_width > 0) {
        const double wanted = std::fabs(double(font.log.lfWidth)) * scale_x;
        // The horizontal em grows in the ratio of wanted to natural width: em 14, natural average
        // 6 and wanted 12 give 28, so glyphs are twice as wide at the same height. The average
        // must still be the natural one here, so it is overwritten only afterwards.
        const double across = f->em * wanted / f->avg_width;
        f->x_em = std::clamp(static_cast<int>(std::lround(across)), 1, kMaxEm);
        FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(f->x_em), static_cast<FT_UInt>(f->em));
        f->avg_width = static_cast<int>(std::lround(wanted));
        f->max_width = Scaled(face->max_advance_width, f->x_em, upem);
    }
    // Weight and style record what the font asked for, with weight 0 read as normal; the pitch
    // flag comes from the file itself.
    f->weight = font.log.lfWeight ? static_cast<int>(font.log.lfWeight) : FW_NORMAL;
    f->italic = font.log.lfItalic;
    f->underline = font.log.lfUnderline;
    f->strike_out = font.log.lfStrikeOut;
    f->fixed_pitch = FT_IS_FIXED_WIDTH(face);
    return f;
}

}  // namespace

FT_Library FreeTypeLibrary() {
    // The static initialiser runs once even when several threads make the first call, so all faces
    // share one library.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

std::string FaceNameAnswered(const std::string& asked, const std::string& served) {
    // Faces whose metric-compatible stand-ins serve them here: documents store the asked
    // name, as they do where the face itself is installed.
    static const struct {
        const char* asked;
        const char* served;
    } kCompatible[] = {
        {"Arial", "Liberation Sans"},          {"Helvetica", "Liberation Sans"},
        {"Arial Narrow", "Liberation Sans Narrow"}, {"Times New Roman", "Liberation Serif"},
        {"Times", "Liberation Serif"},         {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},        {"Calibri", "Carlito"},
        {"Cambria", "Caladea"},                {"Georgia", "Gelasio"},
    };
    // Both names of a pair have to match, ignoring case. Asked "arial" and served "Liberation
    // Sans" answers "Arial" in the table's spelling; asked "arial" and served "DejaVu Sans"
    // answers "DejaVu Sans".
    for (const auto& c : kCompatible)
        if (strcasecmp(asked.c_str(), c.asked) == 0 && strcasecmp(served.c_str(), c.served) == 0)
            return c.asked;
    return served;
}

std::mutex& FaceLock() {
    // Allocated without a matching delete, so the mutex still exists for code that runs during
    // static destruction. The caches are kept the same way.
    static std::mutex* m = new std::mutex;
    return *m;
}

using FaceKey = std::tuple<std::string, LONG, LONG, bool, BYTE, BYTE, BYTE, long, LONG, long, BYTE>;

std::map<FaceKey, std::shared_ptr<FontFace>>& FaceCache() {
    static auto* cache = new std::map<FaceKey, std::shared_ptr<FontFace>>;
    return *cache;
}

namespace {
// Faces drawing what a font lacks: by family, height, bold, italic, scale and the characters.
using LinkKey = std::tuple<std::string, LONG, bool, bool, long, LONG, long, std::u32string>;
std::map<LinkKey, std::shared_ptr<FontFace>>& LinkedFaces() {
    static auto* links = new std::map<LinkKey, std::shared_ptr<FontFace>>;
    return *links;
}
}  // namespace

// Drops the caches' own references only: a face a caller still holds lives until that caller lets
// go. The charset cache takes its own lock inside this one, so the order is FaceLock() first.
void ClearFaceCache() {
    std::lock_guard<std::mutex> guard(FaceLock());
    FaceCache().clear();
    LinkedFaces().clear();
    ClearCharsetCache();
}

FaceFile FaceFileOf(const std::string& family) {
    // DEFAULT_CHARSET is not a script's set, so Resolve skips the check that needs FaceLock(), and
    // this function can call it without the lock.
    Resolved r = Resolve(family, FW_NORMAL, false, false, DEFAULT_CHARSET);
    return FaceFile{r.file, r.index, r.family};
}

// Returns the shared face for the DC's font and scale, or null when no file was found or it could
// not be opened. Without a usable font in the DC, the stock system font stands in.
std::shared_ptr<FontFace> FaceFor(const Dc& dc) {
    const Font* font = dc.s.font && dc.s.font->kind == ObjectKind::Font ? static_cast<const Font*>(dc.s.font.get()) : nullptr;
    static const std::shared_ptr<Font> kDefault = MakeStockFont(SYSTEM_FONT);
    if (!font)
        font = kDefault.get();
    // A flipped axis has a negative scale, but the glyph size depends on its magnitude alone.
    const double scale = std::fabs(dc.ScaleY());
    const double scale_x = std::fabs(dc.ScaleX());
    const LONG width = std::abs(font->log.lfWidth);
    // Scales are keyed in thousandths, so 1.25 is 1250 and scales that round alike share a face.
    // The horizontal scale counts only when a width is asked for, since Open ignores it otherwise.
    // Charsets that are not a script's own become DEFAULT_CHARSET, as Resolve treats them all
    // alike.
    FaceKey key{font->face, font->log.lfHeight, font->log.lfWeight >= FW_SEMIBOLD, font->log.lfItalic != 0,
            font->log.lfUnderline, font->log.lfStrikeOut, font->log.lfPitchAndFamily, std::lround(scale * 1000),
            width, width ? std::lround(scale_x * 1000) : 0,
            IsScriptCharset(font->log.lfCharSet) ? font->log.lfCharSet : BYTE(DEFAULT_CHARSET)};
    auto* cache = &FaceCache();
    // Held through Resolve and Open as well, because the script check there uses the variant for
    // callers that already hold this lock.
    std::lock_guard<std::mutex> guard(FaceLock());
    auto it = cache->find(key);
    if (it != cache->end())
        return it->second;
    // The low two bits hold the pitch and the high four the family, so either FIXED_PITCH or
    // FF_MODERN is enough.
    bool fixed = (font->log.lfPitchAndFamily & 3) == FIXED_PITCH || (font->log.lfPitchAndFamily & 0xF0) == FF_MODERN;
    Resolved r = Resolve(font->face, font->log.lfWeight, font->log.lfItalic, fixed, font->log.lfCharSet);
    // A scale of zero counts as 1; otherwise every font would shrink to the one-pixel minimum.
    std::shared_ptr<FontFace> face = r.file.empty() ? nullptr : Open(r, *font, scale ? scale : 1, scale_x ? scale_x : 1);
    // The test comes before the insertion, so the map can reach 65 entries before it is emptied. A
    // null face is stored too, which spares repeating a failed lookup until the next clearing.
    if (cache->size() > 64)
        cache->clear();  // sizes come and go with zooming; keep the cache bounded
    (*cache)[key] = face;
    return face;
}

namespace {
// A character the face must draw itself: controls and spaces are never looked up.
bool DrawnCharacter(char32_t c) { return c > 0x20 && c != 0x7F && c != 0xA0 && !(c >= 0x2000 && c <= 0x200F); }

// The first face of the family's fallback list, in the same weight and slant, that covers
// every character in `missing`; its file and family, or an empty file.
Resolved ResolveCovering(const std::string& family, int weight, bool italic, const std::u32string& missing) {
    Resolved r;
    FcInit();
    FcCharSet* need = FcCharSetCreate();
    for (char32_t c : missing)
        FcCharSetAddChar(need, c);
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddCharSet(pat, FC_CHARSET, need);
    CompleteFacePattern(pat, weight, italic);
    FcResult result;
    FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &result);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        FcBool scalable = FcFalse;
        // The character set in the pattern only influences the order; this test decides. A single
        // character lacking rules the face out.
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetIsSubset(need, has))
            continue;
        if (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
            continue;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        r = ResolvedOf(set->fonts[i]);
        break;
    }
    // The candidates' strings and character sets belong to this set, so it is released only after
    // ResolvedOf has copied what is kept.
    if (set)
        FcFontSetDestroy(set);
    FcPatternDestroy(pat);
    FcCharSetDestroy(need);
    return r;
}

// Limits the distinct missing characters gathered from a run. Those past the first 64 are left out
// of the search, so the linked face is not checked for them.
constexpr size_t kMaxMissingKept = 64;
// Linked faces kept before the list starts again.
constexpr size_t kMaxLinkedFaces = 64;
}  // namespace

// Gives one face for the whole run: the DC's own, or a linked one covering the characters gathered
// as missing. It is null only when FaceFor finds none.
std::shared_ptr<FontFace> FaceForText(const Dc& dc, const std::u32string& text) {
    std::shared_ptr<FontFace> face = FaceFor(dc);
    if (!face)
        return face;
    std::u32string missing;
    {
        // FaceFor takes this lock itself, so it has to return before the lock is taken here. Glyph
        // index 0 means the face has no glyph for the character.
        std::lock_guard<std::mutex> guard(FaceLock());
        for (char32_t c : text)
            if (DrawnCharacter(c) && !FT_Get_Char_Index(face->face, c) &&
                missing.find(c) == std::u32string::npos && missing.size() < kMaxMissingKept)
                missing.push_back(c);
    }
    if (missing.empty())
        return face;
    // As the system links a face to others for the scripts it lacks, the run is drawn in the
    // nearest face that has all its glyphs; without one it stays in its own face.
    const Font* font = dc.s.font && dc.s.font->kind == ObjectKind::Font ? static_cast<const Font*>(dc.s.font.get()) : nullptr;
    // A font without a face name searches from the family that was actually found for it.
    const std::string family = font && !font->face.empty() ? font->face : face->family;
    const LONG height = font ? font->log.lfHeight : 0;
    const LONG weight = font ? font->log.lfWeight : FW_NORMAL;
    const bool italic = font && font->log.lfItalic;
    // Sorting makes the key independent of text order: runs lacking U+0431 then U+0430, or the
    // reverse, share one entry.
    std::sort(missing.begin(), missing.end());
    auto* links = &LinkedFaces();
    const double scale = std::fabs(dc.ScaleY());
    const double scale_x = std::fabs(dc.ScaleX());
    const LONG width = font ? std::abs(font->log.lfWidth) : 0;
    LinkKey key{family, height, weight >= FW_SEMIBOLD, italic, std::lround(scale * 1000),
                width, width ? std::lround(scale_x * 1000) : 0, missing};
    {
        std::lock_guard<std::mutex> guard(FaceLock());
        auto it = links->find(key);
        // A null entry records an earlier search without a result, so the run goes back to its own
        // face without asking fontconfig again.
        if (it != links->end())
            return it->second ? it->second : face;
    }
    Resolved r = ResolveCovering(family, weight, italic, missing);
    std::shared_ptr<FontFace> linked;
    // A result in the same file as the run's own face brings nothing new and is stored as no link.
    if (!r.file.empty() && r.file != face->file && font)
        linked = Open(r, *font, scale ? scale : 1, scale_x ? scale_x : 1);
    std::lock_guard<std::mutex> guard(FaceLock());
    if (links->size() > kMaxLinkedFaces)
        links->clear();
    (*links)[key] = linked;
    return linked ? linked : face;
}

// The pixel size is state inside the FT_Face. Code that has set another size on it must call this
// before measuring or drawing at the recorded size again.
void SizeFace(FontFace& f) {
    FT_Set_Pixel_Sizes(f.face, static_cast<FT_UInt>(f.XEm()), static_cast<FT_UInt>(f.em));
}

FontFace::~FontFace() {
    // The shaper holds its own reference to the FT_Face, so it goes first and FT_Done_Face then
    // drops the remaining one.
    if (shaper)
        hb_font_destroy(shaper);
    if (face)
        FT_Done_Face(face);
}

namespace {
// In these ranges a glyph's form or place can depend on its neighbours, and U+200C and U+200D
// control joining. One such character sends the whole run through HarfBuzz.
bool NeedsShaping(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) ||  // Hebrew, Arabic, Syriac, Thaana, NKo and supplements
           (c >= 0x0900 && c <= 0x0DFF) ||  // Indic scripts
           (c >= 0x0E00 && c <= 0x0EFF) ||  // Thai, Lao
           (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) || c == 0x200C || c == 0x200D;
}
}  // namespace

// Fills one advance per input character whichever way it goes, and ties every glyph to a character
// by index. Plain runs give one glyph per character in text order; shaped runs can give more or
// fewer, in the order HarfBuzz returns. Passing glyph_indices or as_given keeps a run plain even
// when rtl is set.
GlyphRun ShapeRun(FontFace& f, const std::u32string& text, bool rtl, bool glyph_indices, int extra, bool as_given) {
    GlyphRun run;
    run.char_advances.assign(text.size(), 0);
    const bool complex = !glyph_indices && !as_given && (rtl || std::any_of(text.begin(), text.end(), NeedsShaping));
    if (!complex || text.size() > (1u << 20)) {
        for (size_t i = 0; i < text.size(); ++i) {
            int advance = 0;
            FT_UInt index = 0;
            // Here the text holds glyph numbers, so the character map and the per-character
            // advance cache do not apply. A glyph that fails to load advances by `extra` alone.
            if (glyph_indices) {
                index = static_cast<FT_UInt>(text[i]);
                if (!FT_Load_Glyph(f.face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
                    advance = static_cast<int>((f.face->glyph->advance.x + 32) >> 6);
            } else {
                index = FT_Get_Char_Index(f.face, text[i]);
                advance = Advance(f, text[i]);
            }
            run.glyphs.push_back({index, advance + extra, 0, 0, i});
            run.char_advances[i] = advance + extra;
        }
        return run;
    }
    // Created at the first complex run and kept with the face. Its load flags match the plain
    // path, so both measure unhinted outlines.
    if (!f.shaper) {
        f.shaper = hb_ft_font_create_referenced(f.face);
        hb_ft_font_set_load_flags(f.shaper, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    }
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf32(buf, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    // Script and language are guessed from the text. The direction is set afterwards so that the
    // caller's rtl overrides the guess.
    hb_buffer_guess_segment_properties(buf);
    if (rtl)
        hb_buffer_set_direction(buf, HB_DIRECTION_RTL);
    hb_shape(f.shaper, buf, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    run.shaped = true;
    for (unsigned i = 0; i < n; ++i) {
        // A cluster is the index of the first character its glyphs stand for. A ligature of
        // characters 3 and 4 puts its advance on 3 and leaves 4 at zero.
        const size_t cluster = std::min<size_t>(info[i].cluster, text.size() - 1);
        // Positions are in 1/64 pixel; adding 32 before the shift rounds to nearest, so 500
        // becomes 8. The vertical offset changes sign because HarfBuzz counts upwards.
        const int advance = static_cast<int>((pos[i].x_advance + 32) >> 6);
        run.glyphs.push_back({info[i].codepoint, advance, static_cast<int>((pos[i].x_offset + 32) >> 6),
                              -static_cast<int>((pos[i].y_offset + 32) >> 6), cluster});
        // Added rather than assigned, since a base letter and its marks can share a cluster.
        run.char_advances[cluster] += advance;
    }
    hb_buffer_destroy(buf);
    if (extra)
        for (size_t i = 0; i < text.size(); ++i)
            run.char_advances[i] += extra;
    for (auto& g : run.glyphs)
        g.advance += extra;  // one extra per glyph drawn; equal to the characters' for plain runs
    return run;
}

// Advances are cached by character without the size, so the face must be at its own size when a
// character is first measured. A failed load is cached as 0. The call writes to the face, so calls
// on one face must not overlap.
int Advance(FontFace& f, char32_t c) {
    auto it = f.advances.find(c);
    if (it != f.advances.end())
        return it->second;
    FT_UInt glyph = FT_Get_Char_Index(f.face, c);
    int advance = 0;
    if (!FT_Load_Glyph(f.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        advance = static_cast<int>((f.face->glyph->advance.x + 32) >> 6);
    f.advances.emplace(c, advance);
    return advance;
}

// Splits the advance so that A + B + C equals it. With bearing 70, width 300 and advance 512 in
// 1/64 pixel, A is 1, B is 6 - 1 = 5 and C is 8 - 1 - 5 = 2. B is at least 1 even for a blank
// glyph. On failure `abc` is left untouched.
bool AbcWidths(FontFace& f, char32_t c, ABC& abc) {
    FT_UInt glyph = FT_Get_Char_Index(f.face, c);
    if (FT_Load_Glyph(f.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        return false;
    const FT_Glyph_Metrics& m = f.face->glyph->metrics;
    int advance = static_cast<int>((f.face->glyph->advance.x + 32) >> 6);
    abc.abcA = static_cast<int>(std::floor(m.horiBearingX / 64.0));
    abc.abcB = static_cast<UINT>(std::max(1.0, std::ceil((m.horiBearingX + m.width) / 64.0) - abc.abcA));
    abc.abcC = advance - abc.abcA - static_cast<int>(abc.abcB);
    return true;
}

std::u32string FromAnsi(const char* text, size_t count) {
    // Windows-1252: the 0x80-0x9F range differs from Latin-1.
    static const char16_t k1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                       0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::u32string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        // Plain char may be signed, so the byte is made unsigned before it is compared or used as
        // an index. Byte 0x80 gives U+20AC, while 0xE9 stays U+00E9.
        unsigned char b = static_cast<unsigned char>(text[i]);
        out.push_back(b >= 0x80 && b < 0xA0 ? k1252[b - 0x80] : b);
    }
    return out;
}

std::u32string FromWide(const WCHAR* text, size_t count) {
    std::u32string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t c = text[i];
        // Only a complete surrogate pair is joined: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // U+1F600. A lone half passes through unchanged. Each pair shortens the result by one, so
        // its indices can differ from those of the input.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace pd::gdi

// fontconfig keeps its configuration caches for the life of the process.
extern "C" const char* __lsan_default_suppressions();
// LeakSanitizer finds this function by its name, so the name and C linkage must stay as they are.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
