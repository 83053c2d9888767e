// Masters and page composition: the masters read for a slide and the layers put on its page.
// This first slice reads the slide size and the slide master's scheme, and gives the page the
// title of its title placeholder; the master and slide shapes come with the shape import.
#include "pres_importer.h"

namespace {

struct MastersDispatch {
    IDispatch* p = nullptr;
    ~MastersDispatch() {
        if (p) p->Release();
    }
};

}  // namespace

bool CPPTImporter::ImportSlideMaster(IDispatch* master, CPDDocument* document) {
    (void)document;
    if (!master) return false;
    m_slideWidth = CPPTAutomation::GetWidth(master);
    m_slideHeight = CPPTAutomation::GetHeight(master);
    ImportColorScheme(master, &m_schemes[1]);
    MastersDispatch headers;
    if (CPPTAutomation::GetHeadersFooters(master, &headers.p) && headers.p)
        m_footerOnTitleSlide = CPPTAutomation::GetDisplayOnTitleSlide(headers.p) ? 1 : 0;
    return true;
}

void* CPPTImporter::ImportMasters(IDispatch* slide, CPDDocument* document) {
    MastersDispatch design;
    if (!CPPTAutomation::GetColorByName(slide, "Design", &design.p) || !design.p) return nullptr;
    MastersDispatch master;
    if (CPPTAutomation::GetColorByName(design.p, "SlideMaster", &master.p) && master.p)
        ImportSlideMaster(master.p, document);
    return nullptr;
}

bool CPPTImporter::ImportSlidePage(void* design, CPDDocument* document, CPDPage* page, BYTE flag) {
    (void)design;
    (void)flag;
    if (!document || !page) return false;
    m_shapeCounter = 0;
    MastersDispatch shapes;
    if (!CPPTAutomation::GetShapes(m_automation.SlideRange(), &shapes.p)) return true;
    LONG count = CPPTAutomation::GetShapesCount(shapes.p);
    for (LONG i = 1; i <= count; ++i) {
        if (m_cancel.load()) return false;
        MastersDispatch shape;
        if (CPPTAutomation::CallShapesItem(static_cast<int>(i), shapes.p, &shape.p) && shape.p)
            ReadPageTitle(shape.p, document);
    }
    return true;
}

void CPPTImporter::FreeDesigns() {}
