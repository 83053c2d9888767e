// The font sets that text recording fills: the working page's set of font-usage objects with
// its current font and text format, and the document's font list with its current entry.
// A font is known by face, weight, character set and variant (0 plain, 1 glyph indexes).
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "font_objects.h"
#include "page_object.h"

class CPDDocument;
class CPDPage;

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

class CPDDocFonts : public CPDFontUsageList {
public:
    CPDFontUsage* m_current = nullptr;
};

// The sets, made on first use and kept with their page or document; null without one.
CPDPageFonts* PDGetPageFonts(CPDPage* page);
CPDDocFonts* PDGetDocFonts(CPDDocument* doc);
