// Shape import: what the page takes of a slide's shapes before the shape records exist, its
// title, and the notes page.
#include <string>

#include "../document/document.h"
#include "../document/page.h"
#include "pres_importer.h"

namespace {

constexpr LONG kShapePlaceholder = 14;
constexpr LONG kShapeTitlePlaceholders[] = {1, 3, 5};

struct ShapeDispatch {
    IDispatch* p = nullptr;
    ~ShapeDispatch() {
        if (p) p->Release();
    }
};

bool shapeIsTitlePlaceholder(IDispatch* shape) {
    if (CPPTAutomation::GetType(shape) != kShapePlaceholder) return false;
    ShapeDispatch format;
    if (!CPPTAutomation::GetPlaceholderFormat(shape, &format.p) || !format.p) return false;
    LONG type = CPPTAutomation::GetPlaceholderType(format.p);
    for (LONG t : kShapeTitlePlaceholders)
        if (type == t) return true;
    return false;
}

}  // namespace

void CPPTImporter::ReadPageTitle(IDispatch* shape, CPDDocument* document) {
    CPDPage* page = document ? document->GetWorkingPage() : nullptr;
    if (!page || !CPPTAutomation::GetHasTextFrame(shape)) return;
    const WCHAR* held = page->GetTitle();
    if (held && held[0]) return;
    ShapeDispatch frame;
    if (!CPPTAutomation::GetTextFrame(shape, &frame.p) || !frame.p || !CPPTAutomation::GetHasText(frame.p)) return;
    if (!shapeIsTitlePlaceholder(shape)) return;
    ShapeDispatch range;
    if (!CPPTAutomation::GetTextRange(frame.p, &range.p) || !range.p) return;
    BSTR text = CPPTAutomation::GetText(range.p);
    if (!text) return;
    std::u16string title(text, SysStringLen(text));
    SysFreeString(text);
    page->SetTitle(title.c_str());
}

bool CPPTImporter::ImportNotesPage(CPDDocument* document, CPDPage* page) { return document && page; }
