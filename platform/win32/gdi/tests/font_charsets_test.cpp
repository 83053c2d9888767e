// Character sets of installed faces: the family enumeration lists a face once per set it
// serves, a font asked in a set its face lacks is given a face that serves it, and the
// metrics report the set realised.
#include "gdi_fixture.h"
#include "win32/gdi_font_sets.h"

#include "font_file_copy.h"

#include <win32/resource_counts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Checks which character sets GDI lists for a face and which set a selected font ends up with.
// Enumerate runs EnumFontFamiliesExA with CollectListed, which turns each callback into a record
// that the tests compare with tables of faces, sets and code-page bits. Realise works from the
// other side: it creates a font from a face and a set, selects it, and reads back the face name,
// the set and whether a probe character gets a glyph of its own. The expected values depend on the
// fonts installed on the machine.
struct Listed {
    std::string face;
    BYTE set = 0;
    BYTE metricsSet = 0;
    std::string script;
    DWORD codePages = 0;
    UINT sizeEm = 0;
};

// For TrueType fonts the two pointers address the leading parts of ENUMLOGFONTEXA and
// NEWTEXTMETRICEXA, which is why the casts work. The type check only records a failure and does
// not stop the reads. The parameter carries the address of the vector in Enumerate, and a nonzero
// return asks for the next entry.
int CALLBACK CollectListed(const LOGFONTA* lf, const TEXTMETRICA* tm, DWORD type, LPARAM param) {
    const auto* elf = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    const auto* ntm = reinterpret_cast<const NEWTEXTMETRICEXA*>(tm);
    EXPECT_EQ(type, DWORD(TRUETYPE_FONTTYPE));
    reinterpret_cast<std::vector<Listed>*>(param)->push_back(
        {lf->lfFaceName, lf->lfCharSet, tm->tmCharSet, reinterpret_cast<const char*>(elf->elfScript),
         ntm->ntmFontSig.fsCsb[0], ntm->ntmTm.ntmSizeEM});
    return 1;
}

std::vector<Listed> Enumerate(HDC dc, const char* face, BYTE set) {
    LOGFONTA lf{};
    lf.lfCharSet = set;
    // Without a face the name stays empty, which asks for every family. The copy stops at
    // LF_FACESIZE - 1 characters, so the zeroed structure supplies the terminator.
    if (face)
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    std::vector<Listed> out;
    EnumFontFamiliesExA(dc, &lf, CollectListed, reinterpret_cast<LPARAM>(&out), 0);
    return out;
}

// Keeps the order and any duplicates, so comparing the result with a table checks the order of the
// sets too.
std::vector<int> SetsOf(const std::vector<Listed>& listed) {
    std::vector<int> sets;
    for (const Listed& l : listed)
        sets.push_back(l.set);
    return sets;
}

// A set with no case gives "?", so a test table that gains a set needs a case here as well.
std::string ScriptOf(int set) {
    switch (set) {
    case ANSI_CHARSET: return "Western";
    case EASTEUROPE_CHARSET: return "Central European";
    case RUSSIAN_CHARSET: return "Cyrillic";
    case GREEK_CHARSET: return "Greek";
    case TURKISH_CHARSET: return "Turkish";
    case HEBREW_CHARSET: return "Hebrew";
    case ARABIC_CHARSET: return "Arabic";
    case BALTIC_CHARSET: return "Baltic";
    case VIETNAMESE_CHARSET: return "Vietnamese";
    case SHIFTJIS_CHARSET: return "Japanese";
    case GB2312_CHARSET: return "CHINESE_GB2312";
    case HANGEUL_CHARSET: return "Hangul";
    case CHINESEBIG5_CHARSET: return "CHINESE_BIG5";
    case JOHAB_CHARSET: return "Hangul(Johab)";
    case SYMBOL_CHARSET: return "Symbol";
    default: return "?";
    }
}

DWORD LiveObjects() { return GetGuiResources(nullptr, GR_GDIOBJECTS); }

// The sets follow the low code-page bits. In 0x6000009F bits 0 to 4 and 7 give 0, 238, 204, 161,
// 162 and 186, while bits 29 and 30 add no set. In 0x603E000D bits 0, 2, 3 and 17 to 21 do the
// same, but 134 (bit 18) is moved to the front.
TEST(FontCharsets, AFaceIsListedOncePerSetOfItsCodePagesItsOwnSetFirst) {
    DibCanvas c{4, 4};
    // Read after the canvas exists, so that its DC and bitmap are in both counts.
    const DWORD live = LiveObjects();
    const struct {
        const char* face;
        std::vector<int> sets;
        DWORD codePages;
        UINT em;
    } cases[] = {
        {"DejaVu Sans", {0, 238, 204, 161, 162, 177, 178, 186, 163}, 0x600001FF, 2048},
        {"Liberation Sans", {0, 238, 204, 161, 162, 186}, 0x6000009F, 2048},
        // The face its stand-in serves.
        {"Arial", {0, 238, 204, 161, 162, 186}, 0x6000009F, 2048},
        // A face whose character map is in the GB2312 encoding is of that set first.
        {"WenQuanYi Zen Hei", {134, 0, 204, 161, 128, 129, 136, 130}, 0x603E000D, 1024},
        {"OpenSymbol", {0, 2}, 0x80000001, 2048},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.face);
        const std::vector<Listed> listed = Enumerate(c.dc, k.face, DEFAULT_CHARSET);
        EXPECT_EQ(SetsOf(listed), k.sets);
        // An empty listing would pass this loop unnoticed; the comparison of sets above is what
        // catches it.
        for (const Listed& l : listed) {
            EXPECT_EQ(l.face, k.face);
            EXPECT_EQ(l.metricsSet, l.set);
            EXPECT_EQ(l.script, ScriptOf(l.set));
            EXPECT_EQ(l.codePages, k.codePages);
            EXPECT_EQ(l.sizeEm, k.em);
        }
    }
    // Every family measured and every set listed, no font is left behind.
    EXPECT_GT(Enumerate(c.dc, nullptr, DEFAULT_CHARSET).size(), 40u);
    EXPECT_EQ(LiveObjects(), live);
}

TEST(FontCharsets, ASetListsOnlyTheFacesServingIt) {
    DibCanvas c{4, 4};
    const struct {
        BYTE set;
        std::vector<std::string> in, out;
    } cases[] = {
        {HEBREW_CHARSET, {"DejaVu Sans"}, {"Liberation Sans", "Arial", "DejaVu Sans Mono", "WenQuanYi Zen Hei"}},
        {GB2312_CHARSET, {"WenQuanYi Zen Hei", "WenQuanYi Zen Hei Mono"}, {"DejaVu Sans", "Liberation Serif"}},
        {RUSSIAN_CHARSET, {"DejaVu Sans", "Liberation Sans", "Arial", "WenQuanYi Zen Hei"}, {"OpenSymbol"}},
        {SYMBOL_CHARSET, {"OpenSymbol"}, {"DejaVu Sans", "Liberation Sans"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.set));
        const std::vector<Listed> listed = Enumerate(c.dc, nullptr, k.set);
        std::vector<std::string> faces;
        for (const Listed& l : listed) {
            EXPECT_EQ(l.set, k.set) << l.face;
            EXPECT_EQ(l.metricsSet, k.set) << l.face;
            faces.push_back(l.face);
        }
        // Counting, rather than finding, also fails a family that is listed twice for one set.
        for (const std::string& f : k.in)
            EXPECT_EQ(std::count(faces.begin(), faces.end(), f), 1) << f;
        for (const std::string& f : k.out)
            EXPECT_EQ(std::count(faces.begin(), faces.end(), f), 0) << f;
    }
    // A face asked in a set it lacks is not listed at all.
    EXPECT_TRUE(Enumerate(c.dc, "Liberation Sans", HEBREW_CHARSET).empty());
    EXPECT_EQ(SetsOf(Enumerate(c.dc, "DejaVu Sans", HEBREW_CHARSET)), std::vector<int>{HEBREW_CHARSET});
}

// Counts before comparing: the first call makes 1 and continues, the second makes 2 and answers
// zero.
int CALLBACK StopAtSecond(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM param) {
    return ++*reinterpret_cast<int*>(param) < 2 ? 1 : 0;
}

// The face has nine sets, so stopping at the second entry falls in the middle of one family. The
// enumeration returns the callback's last answer, hence 0, and the object count shows that the
// early exit releases its fonts too.
TEST(FontCharsets, ACallbackAnsweringZeroEndsTheEnumerationAmongAFacesSets) {
    DibCanvas c{4, 4};
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    int calls = 0;
    const DWORD live = LiveObjects();
    EXPECT_EQ(EnumFontFamiliesExA(c.dc, &lf, StopAtSecond, reinterpret_cast<LPARAM>(&calls), 0), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(LiveObjects(), live);
}

struct Realised {
    std::string face;
    BYTE set = 0;
    bool drawsProbe = false;
};

// Asks for the size with no buffer, then fetches the data. Failure and a glyph without contours
// both give an empty vector. The FIXED members are fraction first, so {0, 1} is 1.0.
std::vector<uint8_t> OutlineOf(HDC dc, UINT ch, UINT flags) {
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    const DWORD n = GetGlyphOutlineW(dc, ch, GGO_NATIVE | flags, &gm, 0, nullptr, &identity);
    if (n == GDI_ERROR || n == 0)
        return {};
    std::vector<uint8_t> outline(n);
    GetGlyphOutlineW(dc, ch, GGO_NATIVE | flags, &gm, n, outline.data(), &identity);
    return outline;
}

// The name and metrics describe the font selected in the DC, so they are read before the old one
// is put back. Deleting comes last, because a font should not be deleted while it is selected.
Realised Realise(HDC dc, const char* face, BYTE set, WCHAR probe) {
    LOGFONTA lf{};
    lf.lfHeight = -20;
    lf.lfCharSet = set;
    std::strcpy(lf.lfFaceName, face);
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    Realised r;
    char name[LF_FACESIZE] = {};
    GetTextFaceA(dc, LF_FACESIZE, name);
    r.face = name;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    r.set = tm.tmCharSet;
    // A character the face lacks is drawn with its missing glyph, glyph 0.
    const std::vector<uint8_t> drawn = OutlineOf(dc, probe, 0), missing = OutlineOf(dc, 0, GGO_GLYPH_INDEX);
    // A blank probe such as a space would count as not drawn, so probes must be characters with
    // ink.
    r.drawsProbe = !drawn.empty() && drawn != missing;
    SelectObject(dc, old);
    DeleteObject(font);
    return r;
}

TEST(FontCharsets, AFontAskedInASetItsFaceLacksIsServedByAFaceWithThatSet) {
    DibCanvas c{4, 4};
    const struct {
        const char* face;
        BYTE set;
        WCHAR probe;
        const char* served;  // a prefix of the face served
        BYTE realised;
    } cases[] = {
        {"Liberation Sans", GB2312_CHARSET, 0x8FD9, "WenQuanYi Zen Hei", GB2312_CHARSET},
        {"Liberation Sans", HEBREW_CHARSET, 0x05D0, "DejaVu Sans", HEBREW_CHARSET},
        {"Arial", ARABIC_CHARSET, 0x0627, "DejaVu Sans", ARABIC_CHARSET},
        // A face with the set keeps it.
        {"Liberation Sans", RUSSIAN_CHARSET, 0x0416, "Liberation Sans", RUSSIAN_CHARSET},
        {"DejaVu Sans", HEBREW_CHARSET, 0x05D0, "DejaVu Sans", HEBREW_CHARSET},
        // The Western and default sets never move a face; a CJK face realises the Western set.
        {"Liberation Sans", ANSI_CHARSET, 'A', "Liberation Sans", ANSI_CHARSET},
        {"WenQuanYi Zen Hei", DEFAULT_CHARSET, 0x8FD9, "WenQuanYi Zen Hei", ANSI_CHARSET},
        {"Liberation Sans", SYMBOL_CHARSET, 'A', "Liberation Sans", SYMBOL_CHARSET},
        // No installed face serves Thai: the face stays, in its own set.
        {"Liberation Sans", THAI_CHARSET, 'A', "Liberation Sans", ANSI_CHARSET},
    };
    const DWORD live = LiveObjects();
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.face) + " " + std::to_string(k.set));
        const Realised r = Realise(c.dc, k.face, k.set, k.probe);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. It accepts "WenQuanYi Zen Hei Mono" where "WenQuanYi Zen Hei" is expected.
        EXPECT_EQ(r.face.rfind(k.served, 0), 0u) << r.face;
        // Converted to int so that a failure prints numbers instead of characters.
        EXPECT_EQ(int(r.set), int(k.realised));
        EXPECT_TRUE(r.drawsProbe);
    }
    EXPECT_EQ(LiveObjects(), live);
}

// Faces added for the process: copies of DejaVu Sans under other names.
class AddedFaceCharsets : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, since mkdtemp replaces the X characters in place.
        char folder[] = "/tmp/face_charsets.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
    }
    // Each font is unregistered before its file is deleted, and the folder goes last because rmdir
    // needs it empty. A font that a test has already removed does no harm, as the result is not
    // checked.
    void TearDown() override {
        for (const std::string& f : m_files) {
            RemoveFontResourceA(f.c_str());
            std::remove(f.c_str());
        }
        rmdir(m_folder.c_str());
    }
    // The family must have 11 characters with one space, like "DejaVu Sans", because WriteFaceCopy
    // refuses names of unequal length; "Nocode Sans" also gives the 10 characters of "NocodeSans".
    // With versionZero set, codePages is not written. A failed assertion leaves only this
    // function, not the calling test.
    void Add(const std::string& family, uint32_t codePages, bool versionZero) {
        FaceCopyRequest request;
        request.source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        request.target = m_folder + "/" + family + ".ttf";
        std::string compact = family;
        compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
        request.names = {{"DejaVu Sans", family}, {"DejaVuSans", compact}};
        request.codePages1 = codePages;
        request.versionZero = versionZero;
        ASSERT_TRUE(WriteFaceCopy(request));
        ASSERT_GE(AddFontResourceA(request.target.c_str()), 1);
        m_files.push_back(request.target);
    }
    std::string m_folder;
    std::vector<std::string> m_files;
};

TEST_F(AddedFaceCharsets, AFaceWithoutCodePageRangesIsJudgedByItsCharacters) {
    Add("Nocode Sans", 0, true);
    DibCanvas c{4, 4};
    const std::vector<Listed> listed = Enumerate(c.dc, "Nocode Sans", DEFAULT_CHARSET);
    EXPECT_EQ(SetsOf(listed), (std::vector<int>{0, 238, 204, 161, 162, 177, 178, 186, 163}));
    ASSERT_FALSE(listed.empty());
    // The ranges come from the characters here, so the result has the nine low bits but not bits
    // 29 and 30 of the installed face's 0x600001FF.
    EXPECT_EQ(listed[0].codePages, 0x1FFu);
}

// Bit 5 is the Hebrew code page. The copy keeps the Latin characters of its source, so this also
// shows that ranges present in the file outweigh the characters. With no Western bit, even the
// default set is realised as Hebrew.
TEST_F(AddedFaceCharsets, AHebrewOnlyFaceIsListedAndRealisedInHebrew) {
    Add("Hebrew Sans", 1u << 5, false);
    DibCanvas c{4, 4};
    EXPECT_EQ(SetsOf(Enumerate(c.dc, "Hebrew Sans", DEFAULT_CHARSET)), std::vector<int>{HEBREW_CHARSET});
    EXPECT_TRUE(Enumerate(c.dc, "Hebrew Sans", ANSI_CHARSET).empty());
    const Realised r = Realise(c.dc, "Hebrew Sans", DEFAULT_CHARSET, 0x05D0);
    EXPECT_EQ(r.face, "Hebrew Sans");
    EXPECT_EQ(int(r.set), HEBREW_CHARSET);
    // Removed, it is listed no more.
    RemoveFontResourceA(m_files.back().c_str());
    EXPECT_TRUE(Enumerate(c.dc, "Hebrew Sans", DEFAULT_CHARSET).empty());
}

}  // namespace
