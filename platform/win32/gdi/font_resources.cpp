// Font families on offer and fonts added by the process.
#include "font_face.h"

#include "font_charsets.h"

#include "dc.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

using namespace pd::gdi;

namespace {

// Lists font families through fontconfig and lets the process add and remove font files while it
// runs. Enumeration takes the family names, resolves each to a face file and reports it to the
// caller's callback once per character set. Adding and removing change fontconfig's application
// fonts and a list of added paths together, under one mutex, then drop the sized faces so that
// later lookups see the change. The mutex and the list are never freed, so they stay usable during
// static destruction.
std::mutex& ResourceLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Holds one entry per successful add: a file added twice needs two removals. Callers hold
// ResourceLock().
std::vector<std::string>& AddedFiles() {
    static auto* files = new std::vector<std::string>;
    return *files;
}

std::vector<std::string> Families() {
    FcInit();
    std::set<std::string> names;
    FcPattern* pat = FcPatternCreate();
    // Listed patterns carry only the properties named here, so the scalable test below needs
    // FC_SCALABLE in the set.
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pat, os);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* fam = nullptr;
            FcBool scalable = FcFalse;
            FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
            // The string belongs to the pattern, so it is copied into the set before the font set
            // is destroyed. Faces sharing a family name collapse into one entry.
            if (scalable && FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch)
                names.insert(reinterpret_cast<const char*>(fam));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    // The Windows names that the metric-compatible families stand in for.
    for (const char* alias : {"Arial", "Times New Roman", "Courier New"})
        names.insert(alias);
    return {names.begin(), names.end()};
}

// Scans into a temporary set, leaving the current configuration alone. A file that cannot be
// scanned counts as 0.
int FacesIn(const char* file) {
    int count = 0;
    FcFontSet* set = FcFontSetCreate();
    FcBlanks* blanks = nullptr;
    if (FcFileScan(set, nullptr, nullptr, blanks, reinterpret_cast<const FcChar8*>(file), FcTrue))
        count = set->nfont;
    FcFontSetDestroy(set);
    return count;
}

}  // namespace

extern "C" {

// Returns the callback's last value, 1 when nothing matched, or 0 for bad arguments.
int WINAPI EnumFontFamiliesExA(HDC hdc, LOGFONTA* font, FONTENUMPROCA proc, LPARAM param, DWORD) {
    auto dc = GetDc(hdc);
    if (!dc || !font || !proc)
        return 0;
    // The name may fill its array without a terminator, hence the bounded length. An empty name
    // selects every family.
    std::string wanted(font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE));
    const BYTE requested = font->lfCharSet;
    int result = 1;
    for (const std::string& family : Families()) {
        if (!wanted.empty() && strcasecmp(wanted.c_str(), family.c_str()) != 0)
            continue;
        const FaceFile file = FaceFileOf(family);
        if (file.file.empty())
            continue;
        const FaceCharsets charsets = CharsetsOfFile(file.file, file.index);
        // Every set of the face for the default set, else the asked set where the face serves it.
        std::vector<BYTE> sets;
        if (requested == DEFAULT_CHARSET)
            sets = charsets.sets;
        else if (charsets.Has(requested))
            sets.push_back(requested);
        // A family that does not serve the asked set is passed over without a callback.
        if (sets.empty())
            continue;
        // One font answers for every set: each is a set the face itself serves.
        ENUMLOGFONTEXA elf{};
        elf.elfLogFont.lfHeight = 16;
        elf.elfLogFont.lfWeight = FW_NORMAL;
        elf.elfLogFont.lfCharSet = sets.front();
        elf.elfLogFont.lfOutPrecision = OUT_TT_PRECIS;
        elf.elfLogFont.lfPitchAndFamily = VARIABLE_PITCH;
        // The structure starts zeroed, so copying one character less than the array holds keeps a
        // longer name terminated.
        std::strncpy(elf.elfLogFont.lfFaceName, family.c_str(), LF_FACESIZE - 1);
        std::strncpy(reinterpret_cast<char*>(elf.elfFullName), family.c_str(), LF_FULLFACESIZE - 1);
        std::strncpy(reinterpret_cast<char*>(elf.elfStyle), "Regular", LF_FACESIZE - 1);
        TEXTMETRICA tm{};
        HFONT f = CreateFontIndirectA(&elf.elfLogFont);
        // The temporary font sits in the caller's DC only while it is measured; the old font goes
        // back before the temporary one is deleted.
        HGDIOBJ old = SelectObject(hdc, f);
        GetTextMetricsA(hdc, &tm);
        SelectObject(hdc, old);
        DeleteObject(f);
        for (BYTE set : sets) {
            elf.elfLogFont.lfCharSet = set;
            std::memset(elf.elfScript, 0, sizeof elf.elfScript);
            std::strncpy(reinterpret_cast<char*>(elf.elfScript), CharsetScriptName(set), LF_FACESIZE - 1);
            NEWTEXTMETRICEXA ntm{};
            static_assert(offsetof(NEWTEXTMETRICA, ntmFlags) == sizeof(TEXTMETRICA),
                          "the extended metrics begin with the plain ones");
            std::memcpy(&ntm.ntmTm, &tm, sizeof tm);
            ntm.ntmTm.tmCharSet = set;
            ntm.ntmTm.ntmFlags = NTM_REGULAR;
            ntm.ntmTm.ntmSizeEM = charsets.units_per_em;
            ntm.ntmTm.ntmCellHeight = charsets.cell_height;
            ntm.ntmTm.ntmAvgWidth = charsets.avg_width;
            ntm.ntmFontSig = charsets.signature;
            result = proc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICA*>(&ntm), TRUETYPE_FONTTYPE, param);
            // A zero from the callback ends the whole enumeration, not just this family.
            if (!result)
                return result;
        }
    }
    return result;
}

int WINAPI AddFontResourceA(LPCSTR file) {
    if (!file)
        return 0;
    // A file without faces is turned away before fontconfig's application fonts are touched.
    int faces = FacesIn(file);
    if (!faces)
        return 0;
    {
        std::lock_guard<std::mutex> guard(ResourceLock());
        FcInit();
        if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file)))
            return 0;
        // Recorded only once fontconfig has accepted the file, because removal rebuilds the
        // application fonts from this list.
        AddedFiles().push_back(file);
    }
    ClearFaceCache();
    return faces;
}

BOOL WINAPI RemoveFontResourceA(LPCSTR file) {
    if (!file)
        return FALSE;
    {
        std::lock_guard<std::mutex> guard(ResourceLock());
        auto& files = AddedFiles();
        // Paths are compared as exact strings, so a file must be removed under the spelling it was
        // added with.
        auto it = std::find(files.begin(), files.end(), std::string(file));
        if (it == files.end())
            return FALSE;
        // Erased before the rebuild, or the loop would add it again. If the same path was added
        // twice, the other entry keeps the font available.
        files.erase(it);
        // fontconfig can only drop all application fonts at once; the others come back.
        FcConfigAppFontClear(nullptr);
        for (const std::string& f : files)
            FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(f.c_str()));
    }
    ClearFaceCache();
    return TRUE;
}

}  // extern "C"
