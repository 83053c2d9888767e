// The font sets that text recording fills: the working page's set of font-usage objects with
// its current font and text format, and the document's font list with its current entry.
// A font is known by face, weight, character set and variant (0 plain, 1 glyph indexes).
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "font_objects.h"
#include "page_object.h"

class IPDFontDocument;
class IPDFontPage;

// A list of usage objects that it owns, searched by identity.
class CPDFontUsageList {
public:
    CPDFontUsage* FindFont(const char* face, LONG weight, BYTE charSet, BYTE variant) const;
    void AddFont(CPDFontUsage* usage);
    int GetCount() const { return static_cast<int>(m_fonts.size()); }
    CPDFontUsage* GetAt(int i) const { return m_fonts[static_cast<size_t>(i)].get(); }

private:
    std::vector<std::unique_ptr<CPDFontUsage>> m_fonts;
};

class CPDPageFonts : public CPDFontUsageList {
public:
    CPDFontUsage* m_current = nullptr;
    DWORD m_currentFormatKey = kPDNoKey;
};

class CPDFontPackage;
class CPDFontRenderer;

// One font of the document: every code its package holds, the merged package bytes, the
// renderer's font made from them, and the parsed package while merging goes on.
class CPDDocFontEntry {
public:
    CPDDocFontEntry();
    ~CPDDocFontEntry();

    CPDFontUsage usage;
    std::vector<BYTE> bytes;
    int rendererFont = 0;
    std::unique_ptr<CPDFontPackage> model;
    bool pending = false;
};

class CPDDocFonts : public CPDFontUsageList {
public:
    CPDDocFonts();
    ~CPDDocFonts();

    void SetRenderer(CPDFontRenderer* renderer) { m_renderer = renderer; }
    // Merges the font reference of that key (with its usage) into the entry of its font.
    bool ReadFontPackages(IPDFontDocument* doc, DWORD key);
    // The same for a usage and package bytes in hand. A failure leaves the entries as they were.
    bool MergeFontPackage(const CPDFontUsage& usage, const BYTE* bytes, int length);
    // Writes every changed entry's package and reloads its renderer font; true when one was.
    bool BuildPendingFonts();
    // Frees the parsed packages; the next merge parses them again from the bytes.
    void DeletePackages();

    int GetEntryCount() const { return static_cast<int>(m_entries.size()); }
    const CPDDocFontEntry& GetEntry(int i) const { return *m_entries[static_cast<size_t>(i)]; }

    CPDFontUsage* m_current = nullptr;

private:
    std::vector<std::unique_ptr<CPDDocFontEntry>> m_entries;
    CPDFontRenderer* m_renderer = nullptr;
};

// Records every font of the page's set that has codes into a package from the
// installed fonts, stored in the page as a shared font reference beside a shared copy of its
// usage; each reference's key is appended to keys. Fonts that cannot be recorded are left
// without a reference (their text falls back). False without a page.
bool RecordPageFonts(const CPDPageFonts& fonts, IPDFontPage* page, std::vector<DWORD>& keys);

// What the page's recording asks the application about a face whose font gives no outline
// metrics: whether the face is installed, and the font type bits of its family for a
// character set. Such a face is still recorded when it is not installed or its family is
// TrueType; without queries only the outline metrics decide.
using PDFaceInstalledFn = bool (*)(const char* face);
using PDFaceFamilyFn = int (*)(const char* face, int charSet);
void PDSetFaceQueries(PDFaceInstalledFn installed, PDFaceFamilyFn family);

// The sets, made on first use and kept with their page or document; null without one.
CPDPageFonts* PDGetPageFonts(IPDFontPage* page);
CPDDocFonts* PDGetDocFonts(IPDFontDocument* doc);
