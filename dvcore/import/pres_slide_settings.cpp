// Slide settings: the slide's size, colour scheme and transition, and its headers and footers.
#include <new>

#include "../model/memory.h"
#include "pres_importer.h"

namespace {

// Reads one slide's settings from automation into an ImportedSlide record and into state the
// importer keeps between calls. ImportSlideSettings runs the size, colour scheme, hyperlink and
// transition readers in turn; the scheme and the hyperlink ranges go to members, the rest into the
// record it returns. Headers and footers take a path of their own into another member, together
// with the interface language, which is cached. Sub-objects that cannot be fetched leave defaults.
constexpr int kSettingsSchemeColors = 8;
constexpr LONG kSettingsNotSet = -2;
// The order fixes the index in m_headersFooters.items, and entry 0 must stay the date, the one
// item whose format is read.
const char* const kSettingsHeaderFooterItems[] = {"DateAndTime", "Footer", "Header", "SlideNumber"};

struct SettingsDispatch {
    IDispatch* p = nullptr;
    ~SettingsDispatch() {
        if (p) p->Release();
    }
};

// Automation reports true as -1; the records hold 1 for it and for other nonzero values.
LONG settingsBool(LONG value) { return value ? 1 : 0; }

}  // namespace

// Returns null just when the allocation fails. A missing slide gives a default record and leaves
// the stored schemes and hyperlinks as they were. The caller owns the record.
ImportedSlide* CPPTImporter::ImportSlideSettings(IDispatch* slide, void* design, CPDDocument* document) {
    (void)document;
    auto* record = static_cast<ImportedSlide*>(PDAlloc(sizeof(ImportedSlide)));
    if (!record) return nullptr;
    *record = ImportedSlide{};
    if (!slide) return record;
    GetSlideSize(design, &record->width, &record->height);
    ImportColorScheme(slide, &m_schemes[0]);
    m_schemes[3] = m_schemes[0];
    ImportSlideHyperlinks(slide);
    record->transition = ImportSlideTransition(slide);
    return record;
}

void CPPTImporter::ImportColorScheme(IDispatch* slide, ImportedColorScheme* out) {
    *out = ImportedColorScheme{};
    SettingsDispatch scheme;
    if (!CPPTAutomation::GetColorScheme(slide, &scheme.p) || !scheme.p) return;
    for (int i = 1; i <= kSettingsSchemeColors; ++i) {
        SettingsDispatch color;
        if (CPPTAutomation::CallColors(i, scheme.p, &color.p) && color.p)
            out->colors[i - 1] = static_cast<DWORD>(CPPTAutomation::GetRGB(color.p));
    }
    // Says that a scheme was found, even where single colours could not be read and kept their
    // default.
    out->valid = 1;
}

LONG CPPTImporter::ImportSlideHyperlinks(IDispatch* slide) {
    // The pushes below append to a member list and the result tests that whole list, so the
    // previous slide's ranges have to go first.
    SetHyperlinkRanges(nullptr, 0);
    SettingsDispatch links;
    if (!slide || !CPPTAutomation::GetHyperlinks(slide, &links.p) || !links.p) return 0;
    const LONG count = CPPTAutomation::GetCount(links.p);
    for (LONG i = 1; i <= count; ++i) {
        // Hyperlink -> its action setting -> the text range it is set on -> the text frame ->
        // the shape; an item missing any of them is left out.
        SettingsDispatch link, action, range, frame, shape;
        if (!CPPTAutomation::CallShapesItem(static_cast<int>(i), links.p, &link.p) || !link.p ||
            !CPPTAutomation::GetParent(link.p, &action.p) || !action.p ||
            !CPPTAutomation::GetParent(action.p, &range.p) || !range.p)
            continue;
        const LONG start = CPPTAutomation::GetStart(range.p);
        const LONG length = CPPTAutomation::GetLength(range.p);
        // Start counts from 1, so 0 or less is no position, and an empty range has nothing to
        // mark.
        if (start <= 0 || length <= 0) continue;
        if (!CPPTAutomation::GetParent(range.p, &frame.p) || !frame.p || !CPPTAutomation::GetParent(frame.p, &shape.p) ||
            !shape.p)
            continue;
        BSTR name = CPPTAutomation::GetName(shape.p);
        if (!name) continue;
        m_hyperlinks.push_back({pd_wcsdup(name), static_cast<WORD>(start), static_cast<WORD>(length)});
        SysFreeString(name);
    }
    return m_hyperlinks.empty() ? 0 : 1;
}

ImportedTransition CPPTImporter::ImportSlideTransition(IDispatch* slide) {
    ImportedTransition t{};
    SettingsDispatch transition;
    if (!CPPTAutomation::GetSlideShowTransition(slide, &transition.p) || !transition.p) return t;
    t.entryEffect = CPPTAutomation::GetEntryEffect(transition.p);
    t.hidden = settingsBool(CPPTAutomation::GetHidden(transition.p));
    // Without a transition the advance settings are not the slide's.
    if (t.entryEffect != 0 && t.entryEffect != kSettingsNotSet) {
        t.advanceOnClick = settingsBool(CPPTAutomation::GetAdvanceOnClick(transition.p));
        t.advanceOnTime = settingsBool(CPPTAutomation::GetAdvanceOnTime(transition.p));
        t.advanceTime = CPPTAutomation::GetAdvanceTime(transition.p);
        t.speed = CPPTAutomation::GetSlideShowTransitionSpeed(transition.p);
    }
    return t;
}

void CPPTImporter::ImportHeadersFooters(IDispatch* slide, CPDDocument* document) {
    (void)document;
    // Frees the previous texts before the items are filled again; overwriting the pointers would
    // leak them.
    FreeHeadersFooters();
    SettingsDispatch headers;
    if (CPPTAutomation::GetHeadersFooters(slide, &headers.p) && headers.p) {
        for (int i = 0; i < 4; ++i) {
            SettingsDispatch item;
            if (!CPPTAutomation::GetHeaderFooterItem(headers.p, kSettingsHeaderFooterItems[i], &item.p) || !item.p)
                continue;
            ImportedHeaderFooterItem& out = m_headersFooters.items[i];
            out.useFormat = settingsBool(CPPTAutomation::GetUseFormat(item.p));
            out.visible = settingsBool(CPPTAutomation::GetVisible(item.p));
            out.format = i == 0 ? CPPTAutomation::GetFormat(item.p) : 0;
            BSTR text = CPPTAutomation::GetText(item.p);
            if (text) {
                out.text = pd_wcsdup(text);
                SysFreeString(text);
            }
        }
    }
    // Set outside the block, so the language is also asked for when the slide has no headers and
    // footers.
    m_headersFooters.uiLanguage = GetUiLanguage();
}

void CPPTImporter::FreeHeadersFooters() {
    for (ImportedHeaderFooterItem& item : m_headersFooters.items) PDFree(item.text);
    m_headersFooters = ImportedHeadersFooters{};
}

LONG CPPTImporter::GetUiLanguage() {
    // 0 means not known yet, so a failed query is repeated on the next call while a found language
    // is kept.
    if (m_uiLanguage) return m_uiLanguage;
    SettingsDispatch settings;
    if (!m_automation.GetLanguageSettings(&settings.p) || !settings.p) return 0;
    m_uiLanguage = static_cast<WORD>(CPPTAutomation::GetLanguageSettingsLanguageID(settings.p));
    return m_uiLanguage;
}
