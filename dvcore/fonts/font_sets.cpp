#include "font_sets.h"

#include "../document/document.h"
#include "../document/page.h"

CPDFontUsage* CPDFontUsageList::FindFont(const char* face, LONG weight, BYTE charSet, BYTE variant) const {
    for (const auto& f : m_fonts) {
        const PDFontRecord& r = f->GetFontRecord();
        if (r.weight == weight && r.charSet == charSet && r.glyphIndex == variant && f->GetFaceName() == face) {
            return f.get();
        }
    }
    return nullptr;
}

void CPDFontUsageList::AddFont(CPDFontUsage* usage) {
    if (usage) {
        m_fonts.emplace_back(usage);
    }
}

CPDPageFonts* PDGetPageFonts(CPDPage* page) {
    if (!page) {
        return nullptr;
    }
    if (!page->m_fontSet) {
        page->m_fontSet = std::make_shared<CPDPageFonts>();
    }
    return static_cast<CPDPageFonts*>(page->m_fontSet.get());
}

CPDDocFonts* PDGetDocFonts(CPDDocument* doc) {
    if (!doc) {
        return nullptr;
    }
    if (!doc->m_fontList) {
        doc->m_fontList = std::make_shared<CPDDocFonts>();
    }
    return static_cast<CPDDocFonts*>(doc->m_fontList.get());
}
