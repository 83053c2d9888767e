// The installed font that shows an imported run or bullet, with its character set, and the
// font-usage and text-format objects made for it.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../model/memory.h"
#include "pres_importer.h"
#include "pres_text_convert.h"
#include "pres_text_dc.h"
#include "text_builder.h"

namespace {

// The glyph test's font height.
constexpr int kFontGlyphTestHeight = 10;

// Indexed by the byte minus 0x80. IsCodePage1252Text searches the same table the other way, from
// character to byte.
constexpr WCHAR kFontCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr BYTE kFontSetAnsi = 0;
constexpr BYTE kFontSetDefault = 1;
constexpr BYTE kFontSetSymbol = 2;
constexpr DWORD kFontNoFormatKey = 0xFFFFFFFF;
constexpr UINT kFontSelectionBold = 0x20;
constexpr int kFontTrueTypeFamily = 4;
constexpr size_t kFontSubstituteCount = 24;
constexpr size_t kFontSubstituteLength = 32;
constexpr char kFontSubstitutesKey[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
// Limits that keep a styled name within LF_FACESIZE, 32 with the terminator: 25 characters plus "
// Bold" make 30.
constexpr size_t kFontStyledBoldBelow = 26;
// Compared after " Bold" may have been added: 23 characters plus " Italic" make 30.
constexpr size_t kFontStyledItalicBelow = 24;

bool fontHas(const char* s) { return s && s[0]; }

// The default set (1) is not in the list, so MapImportFont turns it into set 0 before the request
// is built.
bool fontKnownSet(int set) {
    static const int known[] = {0, 2, 128, 129, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238};
    return std::find(std::begin(known), std::end(known), set) != std::end(known);
}

bool fontFarEastSet(int set) { return set == 128 || set == 129 || set == 134 || set == 136; }

struct FontTypeMatch {
    int type = 0;
};

// Returning 1 keeps the enumeration going, so the type left behind is that of the last font named.
int CALLBACK fontLastTypeProc(const LOGFONTA*, const TEXTMETRICA*, DWORD type, LPARAM param) {
    reinterpret_cast<FontTypeMatch*>(param)->type = static_cast<int>(type);
    return 1;
}

// Returning 0 stops at the first font. With no font the target is not written, which is why
// callers preset it to -1.
int CALLBACK fontFirstSetProc(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) {
    *reinterpret_cast<int*>(param) = font->lfCharSet;
    return 0;
}

// A null face leaves the name empty, which enumerates every face of the set. The struct is zeroed,
// so a name cut to LF_FACESIZE - 1 characters still ends in a terminator.
int fontEnumerate(const char* face, int set, FONTENUMPROCA proc, LPARAM param) {
    LOGFONTA wanted{};
    wanted.lfCharSet = static_cast<BYTE>(set);
    if (face) std::strncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    HDC dc = CreateCompatibleDC(nullptr);
    int r = EnumFontFamiliesExA(dc, &wanted, proc, param, 0);
    DeleteDC(dc);
    return r;
}

// Gives 0 when no font of that face serves the set, since the callback then never runs.
int fontQueryFamily(const char* face, int set) {
    FontTypeMatch match;
    fontEnumerate(face, set, fontLastTypeProc, reinterpret_cast<LPARAM>(&match));
    return match.type;
}

bool fontInstalled(const char* face) {
    HDC dc = CreateCompatibleDC(nullptr);
    const bool found = FontFamilyInstalled(dc, face);
    DeleteDC(dc);
    return found;
}

}  // namespace

// The measuring context.

PDImportTextDc::PDImportTextDc() {
    m_dc = CreateCompatibleDC(nullptr);
    if (m_dc) SetMapMode(m_dc, MM_ANISOTROPIC);
}

PDImportTextDc::~PDImportTextDc() {
    Release();
    if (m_dc) DeleteDC(m_dc);
}

// The old font goes back into the context first, because GDI does not delete a font that is still
// selected. Clearing both handles lets this run again without harm.
void PDImportTextDc::Release() {
    if (m_dc && m_old) SelectObject(m_dc, m_old);
    if (m_font) DeleteObject(m_font);
    m_font = nullptr;
    m_old = nullptr;
}

// The earlier font is dropped before the new one is made, so after a failure the context holds its
// original font, and Metrics and Face describe that one.
bool PDImportTextDc::Select(const LOGFONTA& font) {
    Release();
    if (!m_dc) return false;
    m_font = CreateFontIndirectA(&font);
    if (!m_font) return false;
    // No room is added between characters: the font is the em the page draws, whose own
    // advances are the program's. (A twentieth of the height between characters makes a font of
    // that cell height about as wide as its em; added to the em it drew every text measured
    // here, a field's or a meeting text, wider than the program draws it.)
    m_old = SelectObject(m_dc, m_font);
    return true;
}

TEXTMETRICA PDImportTextDc::Metrics() const {
    TEXTMETRICA tm{};
    if (m_dc) GetTextMetricsA(m_dc, &tm);
    return tm;
}

// The face GDI really chose, which may differ from the one asked for; MapImportFont and
// ResolveInstalledFace compare the two to notice a substitution.
std::string PDImportTextDc::Face() const {
    char face[LF_FACESIZE] = {};
    if (m_dc) GetTextFaceA(m_dc, LF_FACESIZE, face);
    return face;
}

// GDI answers outline metrics only for outline fonts, so a zero return marks a bitmap or vector
// font.
bool PDImportTextDc::IsOutline() const {
    OUTLINETEXTMETRICA otm{};
    otm.otmSize = sizeof otm;
    return m_dc && GetOutlineTextMetricsA(m_dc, sizeof otm, &otm) != 0;
}

UINT PDImportTextDc::Selection() const {
    OUTLINETEXTMETRICA otm{};
    otm.otmSize = sizeof otm;
    return m_dc && GetOutlineTextMetricsA(m_dc, sizeof otm, &otm) ? otm.otmfsSelection : 0;
}

LOGFONTA PDImportLogFont(int height, int weight, bool italic, bool underline, BYTE set, const char* face) {
    LOGFONTA lf{};
    // A page draws a format's height as the em of its font, so the fonts that measure and
    // place its text are asked for that em (a negative height) rather than that cell height.
    lf.lfHeight = -std::abs(height);
    lf.lfWeight = weight;
    lf.lfItalic = italic ? 1 : 0;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfCharSet = set;
    // Prefers a TrueType font when several installed fonts share the name.
    lf.lfOutPrecision = OUT_TT_PRECIS;
    if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

int PDImportFaceCharset(const char* face, int requested) {
    if (!face) return kFontSetDefault;
    // The application's answer holds where there is an application: it knows faces the
    // enumeration does not name by their set.
    if (IPDImportHost* host = PDGetImportHost()) {
        // A negative answer means the host does not know the face, and the search goes on below.
        // Host answers are not cached here.
        const int set = host->GetFaceCharset(face, requested);
        if (set >= 0) return set;
    }
    struct Entry {
        std::string face;
        int requested;
        int set;
    };
    // Shared by all callers for the life of the process, so a face installed later does not change
    // an answer already given, 255 included. The lock is held during enumeration too.
    static std::mutex lock;
    static std::vector<Entry> cache;
    std::lock_guard<std::mutex> guard(lock);
    for (const Entry& e : cache)
        if (e.face == face && e.requested == requested) return e.set;
    int set = -1;
    // DEFAULT_CHARSET matches the face in whatever set it has. Only when the face is not found
    // does the next line ask for any face of the requested set.
    fontEnumerate(face, DEFAULT_CHARSET, fontFirstSetProc, reinterpret_cast<LPARAM>(&set));
    if (set < 0) fontEnumerate(nullptr, requested, fontFirstSetProc, reinterpret_cast<LPARAM>(&set));
    if (set < 0) set = 255;
    cache.push_back(Entry{face, requested, set});
    return set;
}

bool PDImportFaceServes(const char* face, int set) {
    if (!face || !face[0]) return false;
    int found = -1;
    fontEnumerate(face, set, fontFirstSetProc, reinterpret_cast<LPARAM>(&found));
    return found >= 0;
}

BYTE LanguageToCharset(LONG languageId) { return static_cast<BYTE>(CPPTImporter::CharsetForLanguage(languageId)); }

// An explicit name wins over the per-script names. Without one, set 0 takes asciiName, set 128
// farEastName, set 178 complexScriptName and set 204 otherName. The result may be empty.
std::string ImportFontFace(const ImportedFont& font, BYTE set) {
    const char* face = font.name;
    if (!fontHas(face)) {
        if (set == kFontSetAnsi) face = font.asciiName;
        else if (fontFarEastSet(set)) face = font.farEastName;
        else if (set == 178) face = font.complexScriptName;
        else face = font.otherName;
    }
    std::string out = face ? face : "";
    // The bitmap face gives way to its outline successor, asked for by the name it is
    // installed under: a name no font has would let the system pick any face.
    if (out == "MS Sans Serif") out = "Tahoma";
    return out;
}

// Each Select below replaces the font in `dc`, and the last one supplies the metrics and weight of
// the request. `face` and `set` have to change together with it, or the format would describe
// another font than the one measured.
DWORD MapImportFont(CPDDocument* document, CPDFontUsage** usage, const ImportedFont& font, BYTE set, int angle,
                    bool vertical, bool arabic) {
    if (!document || !usage) return kFontNoFormatKey;
    const bool script = font.subscript || font.superscript;
    // A raised or lowered run is drawn at 70 percent, cut to whole points: size 24 gives 16
    // points, so a height of 320 twips.
    const int points = script ? static_cast<int>(font.size * 0.7f) : static_cast<int>(font.size);
    const int height = points * 20;
    const int weight = font.bold ? FW_BOLD : FW_NORMAL;
    std::string face = ImportFontFace(font, set);
    PDImportTextDc dc;
    if (font.bold || font.italic) {
        // Some styles are installed as faces of their own. "Arial" in bold italic is tried as
        // "Arial Bold Italic" and kept only if GDI answers with exactly that name.
        std::string styled = face;
        if (styled.size() < kFontStyledBoldBelow && font.bold) styled += " Bold";
        if (styled.size() < kFontStyledItalicBelow && font.italic) styled += " Italic";
        if (dc.Select(PDImportLogFont(height, weight, font.italic, font.underline, set, styled.c_str())) &&
            dc.Face() == styled)
            face = styled;
    }
    // A leading '@' asks Windows for the face's variant with glyphs turned for vertical text. It
    // is added after the styled test, which compares plain names.
    if (vertical && (set == 128 || set == 134 || set == 136)) face = "@" + face;
    if (!dc.Select(PDImportLogFont(height, weight, font.italic, font.underline, set, face.c_str()))) return kFontNoFormatKey;
    // A font without outline metrics is still kept when its face is installed and enumerated as
    // TrueType. Otherwise a symbol run keeps its face and gives up its set, and any other run
    // falls back to Arial in set 0.
    if (!dc.IsOutline() && !(fontInstalled(face.c_str()) && (fontQueryFamily(face.c_str(), set) & kFontTrueTypeFamily))) {
        if (set == kFontSetSymbol) {
            set = kFontSetDefault;
        } else {
            face = "Arial";
            set = kFontSetAnsi;
        }
        dc.Select(PDImportLogFont(height, weight, font.italic, font.underline, set, face.c_str()));
    }
    // Symbol codes mean different pictures in different fonts, so a face other than the named one
    // is not accepted and Wingdings is used. A run that lost its symbol set above does not come
    // here.
    if (set == kFontSetSymbol && dc.Face() != (font.name ? font.name : "")) {
        face = "Wingdings";
        dc.Select(PDImportLogFont(height, weight, font.italic, font.underline, set, face.c_str()));
    }
    if (!fontKnownSet(set)) set = kFontSetAnsi;
    // Read after the last Select, so the widths belong to the font finally chosen.
    const TEXTMETRICA tm = dc.Metrics();
    PDFontRequest request;
    request.height = height;
    request.width = 0;
    request.escapement = angle;
    // The weight follows the selected font's own bold flag rather than the run's wish.
    request.weight = (dc.Selection() & kFontSelectionBold) ? FW_BOLD : FW_NORMAL;
    request.italic = font.italic ? 1 : 0;
    request.underline = font.underline ? 1 : 0;
    request.styleFlag7 = font.shadow ? 1 : 0;
    request.styleFlag6 = font.emboss ? 1 : 0;
    request.charSet = set;
    request.averageWidth = tm.tmAveCharWidth;
    request.externalLeading = tm.tmExternalLeading;
    // Points into the local string, which must stay unchanged until AddFontUsageObject returns.
    request.face = face.c_str();
    request.variant = arabic ? 1 : 0;
    DWORD key = kFontNoFormatKey;
    if (!AddFontUsageObject(request, document, usage, &key)) return kFontNoFormatKey;
    return key;
}

bool ReadFontSubstitutes(const char* face) {
    static std::once_flag once;
    static std::vector<std::string> names;
    // The registry is read once, by the first call; later changes to it are not seen. If the key
    // does not open, the list stays empty and every face gets false.
    std::call_once(once, [] {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFontSubstitutesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
        for (DWORD i = 0; i < kFontSubstituteCount; ++i) {
            char name[kFontSubstituteLength + 1] = {};
            // Set anew on each pass, because RegEnumValueA overwrites it with the length of the
            // name it returned.
            DWORD length = kFontSubstituteLength;
            if (RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(name, std::min<size_t>(length, kFontSubstituteLength));
        }
        RegCloseKey(key);
    });
    if (!face) return false;
    for (const std::string& n : names)
        if (strcasecmp(n.c_str(), face) == 0) return true;
    return false;
}

// `set` goes in as the set wanted and comes out as the set of the font GDI selected, even when the
// result is false because Arial stood in. It is left alone when the name is empty or no font can
// be selected.
bool ResolveInstalledFace(const ImportedFont& font, LONG* set) {
    if (!set || !fontHas(font.name)) return false;
    BYTE asked = static_cast<BYTE>(*set);
    std::string face = font.name;
    PDImportTextDc dc;
    const int weight = font.bold ? FW_BOLD : FW_NORMAL;
    if (!dc.Select(PDImportLogFont(static_cast<int>(font.size), weight, false, false, asked, face.c_str()))) return false;
    if (!dc.IsOutline()) {
        if (asked == kFontSetSymbol) {
            asked = kFontSetDefault;
        } else {
            asked = kFontSetAnsi;
            face = "Arial";
        }
        dc.Select(PDImportLogFont(static_cast<int>(font.size), weight, false, false, asked, face.c_str()));
    }
    *set = dc.Metrics().tmCharSet;
    // A name listed under FontSubstitutes is answered under the name of its replacement, so the
    // faces differ although the system does serve the name.
    return strcasecmp(dc.Face().c_str(), font.name) == 0 || ReadFontSubstitutes(font.name);
}

namespace {

// The native outline of a character in the selected font, empty when it has none.
std::vector<BYTE> fontOutline(HDC dc, UINT c, UINT flags = 0) {
    GLYPHMETRICS gm{};
    MAT2 identity{};
    // GetGlyphOutlineW requires a transform; whole parts of 1 on the diagonal and zero elsewhere
    // leave the glyph as it is.
    identity.eM11.value = 1;
    identity.eM22.value = 1;
    const UINT format = GGO_NATIVE | GGO_UNHINTED | flags;
    // The call without a buffer only reports the size needed. Failure, a glyph without contours
    // and sizes above 16 MB all give an empty result.
    const DWORD size = GetGlyphOutlineW(dc, c, format, &gm, 0, nullptr, &identity);
    if (size == GDI_ERROR || size == 0 || size > (1u << 24)) return {};
    std::vector<BYTE> outline(size);
    if (GetGlyphOutlineW(dc, c, format, &gm, size, outline.data(), &identity) != size) return {};
    return outline;
}

}  // namespace

bool FontHasGlyphs(const char* face, BYTE set, const WCHAR* text, int count) {
    if (!text || count <= 0) return true;
    // The high bit of GetVersion is set on Windows 9x, where encoding in the set stands in for the
    // outline test.
    if (GetVersion() & 0x80000000u) return CanEncodeText(text, count, set);
    PDImportTextDc dc;
    if (!dc.Select(PDImportLogFont(kFontGlyphTestHeight, FW_NORMAL, false, false, set, face))) return false;
    // Glyph 0 is the face's missing glyph: a character drawn with it is one the face lacks. (The
    // character 0 is no stand-in for it: a face may map it to an empty glyph of its own.)
    const std::vector<BYTE> missing = fontOutline(dc.Dc(), 0, GGO_GLYPH_INDEX);
    for (int i = 0; i < count; ++i) {
        // Spaces draw nothing and would otherwise fail as characters without an outline.
        if (CPPTImporter::IsTextSpace(text[i])) continue;
        const std::vector<BYTE> outline = fontOutline(dc.Dc(), text[i]);
        // The empty test also covers faces whose missing glyph is itself blank, where comparing
        // outlines could not tell the two apart.
        if (outline.empty() || outline == missing) return false;
    }
    return true;
}

bool CanEncodeText(const WCHAR* text, int count, BYTE set) {
    if (!text || count <= 0) return true;
    // Strictly: a character the code page only has a look-alike for does not encode.
    const UINT page = static_cast<UINT>(PDCharsetToCodePage(set));
    // Asks only for the size. A result of 0, as when the code page is not available, skips the
    // conversion and leaves the decision to the loop below.
    const int bytes = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, text, count, nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
        std::vector<char> out(static_cast<size_t>(bytes));
        BOOL usedDefault = FALSE;
        if (WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, text, count, out.data(), bytes, nullptr, &usedDefault) ==
                bytes &&
            !usedDefault)
            return true;
    }
    // Second chance for sets 0 and 2 only; any other set fails at its first character.
    for (int i = 0; i < count; ++i) {
        const WCHAR c = text[i];
        if (set == kFontSetAnsi) {
            bool found = false;
            // Searches the table backwards by trying each byte: U+20AC is found at 0x80, while
            // U+0100 matches no byte and fails.
            for (int b = 0; b <= 0xFE && !found; ++b) found = PDCodePage1252ToUnicode(static_cast<BYTE>(b)) == c;
            if (!found) return false;
        } else if (set == kFontSetSymbol) {
            if (c < 0xF000 || c > 0xF0FE) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Null or empty text counts as encodable.
bool IsCodePage1252Text(const WCHAR* text, int count) {
    for (int i = 0; text && i < count; ++i) {
        const WCHAR c = text[i];
        if (c <= 126) continue;
        if (c > 0x20FF) return false;
        if (c >= 0xA0 && c <= 0xFF) continue;
        // U+2019 passes because the table holds it; U+0080 fails, since byte 0x80 stands for
        // U+20AC. U+007F was not let through by the first test, so it is allowed here.
        if (std::find(std::begin(kFontCp1252High), std::end(kFontCp1252High), c) == std::end(kFontCp1252High) && c != 0x7F)
            return false;
    }
    return true;
}

// Only 0x80 to 0x9F go through the table, so 0x92 becomes U+2019; other bytes equal their Unicode
// value.
WCHAR PDCodePage1252ToUnicode(BYTE b) { return b >= 0x80 && b <= 0x9F ? kFontCp1252High[b - 0x80] : b; }
