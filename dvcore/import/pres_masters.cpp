// Masters and page composition: each master is read once and its shapes kept, then every page
// is built from back to front: background, the master's shapes, the slide's own shapes.
#include <algorithm>
#include <cstring>
#include <new>

#include "../document/page.h"
#include "../model/memory.h"
#include "pres_importer.h"

namespace {

// Owns one COM reference and releases it at the end of the scope. The getters write straight into
// p, so use a fresh holder for each fetch, as the loops below do by declaring theirs in the body.
// A copy would release the same reference twice.
struct MastersDispatch {
    IDispatch* p = nullptr;
    ~MastersDispatch() {
        if (p) p->Release();
    }
};

constexpr LONG kMastersPlaceholder = 14;
constexpr LONG kMastersGroup = 6;
constexpr LONG kMastersTitleLayout = 1;
// The numbers grow from front to back, while a page is built from 4 towards 1. ConvertEntry hands
// them on to ConvertImportedShape.
enum : int { kLayerSlide = 1, kLayerMaster = 2, kLayerTitle = 3, kLayerBackground = 4 };

bool mastersHeaderFooterType(LONG type) { return type >= 13 && type <= 17; }

// The placeholder type of an entry whose first sub-shape is a header or footer placeholder, else 0.
LONG mastersHeaderFooterOf(const ImportedShapeEntry& entry) {
    // An entry without sub-shapes, or whose first record is missing, counts as an ordinary shape
    // and gives 0.
    if (entry.itemCount < 1 || !entry.shapes || !entry.shapes[0]) return 0;
    const ImportedShape* first = entry.shapes[0];
    if (first->shapeType != kMastersPlaceholder || !first->info) return 0;
    return mastersHeaderFooterType(first->info->placeholderType) ? first->info->placeholderType : 0;
}

}  // namespace

// Frees a kept entry with all it owns: records, contents, actions and tags. The scheme pointer is
// left alone because it is only lent during ConvertEntry. Null is accepted, since master lists
// hold null for skipped shapes.
void CPPTImporter::FreeEntryBlock(ImportedShapeEntry* entry) {
    if (!entry) return;
    for (LONG i = 0; i < entry->itemCount; ++i) {
        ImportedShape* record = entry->shapes ? entry->shapes[i] : nullptr;
        // The record's importKind says how its content is to be freed, so the content must go
        // before the record does.
        FreeShapeContent(record ? record->importKind : 0, entry->contents ? entry->contents[i] : nullptr);
        if (record) {
            PDFree(record->info);
            record->info = nullptr;
        }
        FreeShapeRecord(record);
    }
    PDFree(entry->shapes);
    PDFree(entry->contents);
    PDFree(entry->reserved);
    // The actions lie inside the entry itself, so only what they hold is freed here; their storage
    // goes with the block.
    for (ImportedAction& action : entry->actions) FreeAction(&action);
    FreeQsTags(&entry->qsTags);
    PDFree(entry);
}

// Moves the shape that ImportShape left in m_entry into a heap block the caller owns, to be freed
// with FreeEntryBlock. If the allocation fails, the shape is freed and null is returned, and the
// callers then add nothing to their list.
ImportedShapeEntry* CPPTImporter::TakeShapeEntry() {
    auto* block = static_cast<ImportedShapeEntry*>(PDAlloc(sizeof(ImportedShapeEntry)));
    if (!block) {
        ClearShapeEntry();
        return nullptr;
    }
    *block = m_entry;
    // FreeEntryBlock and the placing code walk itemCount sub-shapes, so it takes the final
    // m_nextItem before that counter is reset.
    block->itemCount = m_nextItem;
    // The copy was shallow and the block now owns the pointers. Without this reset the next
    // ClearShapeEntry would act on the same memory.
    m_entry = ImportedShapeEntry{};
    m_subShapeCount = 0;
    m_nextItem = 0;
    return block;
}

void CPPTImporter::ClearList(PPTShapeList* list) {
    for (ImportedShapeEntry* entry : *list) FreeEntryBlock(entry);
    list->clear();
}

// Converts one entry with the colours of m_schemes[0], so the caller must put the right scheme
// there first. Returns the key of the result; ImportSlideShapes takes 0 to mean that nothing was
// placed. The first-fill state is passed by address and so carries over from one entry to the
// next.
LONG CPPTImporter::ConvertEntry(ImportedShapeEntry* entry, CPDDocument* document, int layer, BYTE pictureFlag) {
    entry->scheme = m_schemes[0].valid ? &m_schemes[0] : nullptr;
    if (m_layerSink) m_layerSink(m_layerSinkContext, *entry, layer);
    LONG key = ConvertImportedShape(entry, document, &m_firstFillDone, &m_firstFillKey, layer == kLayerBackground,
                                    layer, pictureFlag);
    // Master entries outlive the page while m_schemes[0] changes between layers, so the borrowed
    // pointer is not left in them.
    entry->scheme = nullptr;
    return key;
}

// The skipping rule of master shapes: hidden shapes, groups with nothing visible and
// placeholders other than headers and footers keep an empty slot.
bool CPPTImporter::WalkMasterShapes(IDispatch* master, CPDDocument* document, PPTShapeList* list) {
    MastersDispatch shapes;
    if (!CPPTAutomation::GetShapes(master, &shapes.p) || !shapes.p) return false;
    const LONG count = CPPTAutomation::GetShapesCount(shapes.p);
    ImportShapeAnimations(shapes.p, document);
    // A master's texts are placeholder texts.
    struct MasterModeScope {
        // Being a reference, it lets the destructor set the importer's own field back to 0 on
        // every return, including the one in the middle of the loop.
        int& mode;
        explicit MasterModeScope(int& m) : mode(m) { mode = 1; }
        ~MasterModeScope() { mode = 0; }
    } masterMode(m_masterMode);
    for (LONG i = 1; i <= count; ++i) {
        MastersDispatch shape;
        // A shape that cannot be fetched ends the walk. The entries gathered so far stay in the
        // list and still belong to it.
        if (!CPPTAutomation::CallShapesItem(static_cast<int>(i), shapes.p, &shape.p) || !shape.p) return false;
        const LONG type = CPPTAutomation::GetType(shape.p);
        bool skip = !CPPTAutomation::GetVisible(shape.p) || (type == kMastersGroup && !GroupHasVisibleItem(shape.p));
        if (!skip && type == kMastersPlaceholder) {
            MastersDispatch format;
            // Stays 0 when the format cannot be read, and 0 is no header or footer type, so such a
            // placeholder is skipped.
            LONG placeholder = 0;
            if (CPPTAutomation::GetPlaceholderFormat(shape.p, &format.p) && format.p)
                placeholder = CPPTAutomation::GetPlaceholderType(format.p);
            skip = !mastersHeaderFooterType(placeholder);
        }
        if (skip) {
            // The empty slot keeps the numbering: PlaceMasterShapes counts it as one position
            // although it draws nothing there.
            list->push_back(nullptr);
            continue;
        }
        ClearShapeEntry();
        if (!ImportShape(shape.p, BuildEffectAt(i), nullptr, document, false, 0, 0)) {
            ClearShapeEntry();
            continue;
        }
        if (ImportedShapeEntry* block = TakeShapeEntry()) list->push_back(block);
    }
    return true;
}

// Reads what the pages of this master share: slide size, colour scheme, background colour, the
// footer setting for title slides, and the shapes. The results go into fields of the importer,
// which ImportMasters then copies or swaps into the design's record.
bool CPPTImporter::ImportSlideMaster(IDispatch* master, CPDDocument* document) {
    if (!master) return false;
    // Makes PlaceMasterBackground read the background again for this master when pages are built
    // without a design record.
    m_masterRead[kPPTMasterBackground] = 0;
    m_slideWidth = CPPTAutomation::GetWidth(master);
    m_slideHeight = CPPTAutomation::GetHeight(master);
    ImportColorScheme(master, &m_schemes[1]);
    m_slideMasterBackground = ReadBackgroundColor(master, document);
    m_shapeCounter = 0;
    m_backgroundMode = 0;
    MastersDispatch headers;
    if (CPPTAutomation::GetHeadersFooters(master, &headers.p) && headers.p)
        m_footerOnTitleSlide = CPPTAutomation::GetDisplayOnTitleSlide(headers.p) ? 1 : 0;
    ClearList(&m_masterLists[kPPTMasterShapes]);
    const bool walked = WalkMasterShapes(master, document, &m_masterLists[kPPTMasterShapes]);
    // The walk's result is held back so that this also runs after a failed walk.
    FreeHeadersFooters();
    return walked;
}

bool CPPTImporter::ImportTitleMaster(IDispatch* master, CPDDocument* document, PPTShapeList* list) {
    if (!master || !list) return false;
    ClearList(list);
    m_titleMasterBackground = ReadBackgroundColor(master, document);
    return WalkMasterShapes(master, document, list);
}

// Fills the list from the background's own shape collection, replacing what it held. Background
// shapes are imported with neither a build effect nor a shape id.
bool CPPTImporter::ImportMasterBackground(IDispatch* master, CPDDocument* document, PPTShapeList* list) {
    if (!master || !list) return false;
    ClearList(list);
    MastersDispatch background, shapes;
    if (!CPPTAutomation::GetBackGround(master, &background.p) || !background.p ||
        !CPPTAutomation::GetShapes(background.p, &shapes.p) || !shapes.p)
        return false;
    // Set only after the early returns above. From here on every path must reach the resets below
    // the loop, which is why a failed fetch breaks out instead of returning.
    m_backgroundMode = 1;
    m_pictureExportMode = 1;
    bool ok = true;
    const LONG count = CPPTAutomation::GetShapesCount(shapes.p);
    for (LONG i = 1; i <= count; ++i) {
        MastersDispatch shape;
        if (!CPPTAutomation::CallShapesItem(static_cast<int>(i), shapes.p, &shape.p) || !shape.p) {
            ok = false;
            break;
        }
        ClearShapeEntry();
        if (!ImportShape(shape.p, nullptr, nullptr, document, false, 0, 0)) {
            ClearShapeEntry();
            continue;
        }
        if (ImportedShapeEntry* block = TakeShapeEntry()) list->push_back(block);
    }
    m_backgroundMode = 0;
    m_pictureExportMode = 0;
    return ok;
}

// Searches by the design's own index, not by its position in m_designs, which follows the order in
// which designs were first met.
PPTDesignRecord* CPPTImporter::FindDesign(LONG index) {
    for (PPTDesignRecord* d : m_designs)
        if (d->index == index) return d;
    return nullptr;
}

// Returns the record of the slide's design, reading its slide master on first use. The result is
// the pointer that ImportSlidePage takes as designRecord; it stays owned by m_designs. With null,
// pages are built from the importer's own master lists.
void* CPPTImporter::ImportMasters(IDispatch* slide, CPDDocument* document) {
    MastersDispatch design;
    // GetColorByName serves here to fetch an object by its property name. When the design cannot
    // be had, the design with index 1 stands in if it was already read.
    if (!CPPTAutomation::GetColorByName(slide, "Design", &design.p) || !design.p) return FindDesign(1);
    std::string name;
    if (BSTR text = CPPTAutomation::GetName(design.p)) {
        char ansi[260] = {};
        if (CPPTAutomation::WideToAnsi(text, ansi, sizeof ansi)) name = ansi;
        SysFreeString(text);
    }
    const LONG index = CPPTAutomation::GetIndex(design.p);
    // Size, title flag and schemes are single fields shared by all designs, so a known design must
    // put its values back over those of the design used before.
    if (PPTDesignRecord* known = FindDesign(index)) {
        m_slideWidth = known->width;
        m_slideHeight = known->height;
        m_hasTitleMaster = known->hasTitleMaster ? 1 : 0;
        m_schemes[1] = known->slideScheme;
        m_schemes[2] = known->titleScheme;
        return known;
    }
    auto* record = new (std::nothrow) PPTDesignRecord();
    if (!record) return nullptr;
    record->name = name;
    record->index = index;
    record->hasTitleMaster = CPPTAutomation::GetHasTitleMaster(design.p);
    CPPTAutomation::GetColorByName(design.p, "SlideMaster", &record->slideMaster);
    ImportSlideMaster(record->slideMaster, document);
    record->slideScheme = m_schemes[1];
    // Title pages use the slide master's colours unless a title master is found below and its own
    // scheme is read.
    record->titleScheme = m_schemes[1];
    // Only the title master's reference and colours are taken now. Its shapes and background wait
    // until a title page asks for them.
    if (record->hasTitleMaster) {
        CPPTAutomation::GetColorByName(design.p, "TitleMaster", &record->titleMaster);
        if (record->titleMaster) ImportColorScheme(record->titleMaster, &record->titleScheme);
    }
    m_schemes[2] = record->titleScheme;
    m_hasTitleMaster = record->hasTitleMaster ? 1 : 0;
    record->width = m_slideWidth;
    record->height = m_slideHeight;
    // ImportSlideMaster fills the importer's list. The swap hands the entries to the record
    // without copying and leaves the importer the record's empty list, so each entry keeps one
    // owner.
    record->lists[kPPTMasterShapes].swap(m_masterLists[kPPTMasterShapes]);
    m_designs.push_back(record);
    return record;
}

// Fetches the title master on first need and keeps the reference in m_titleMaster, so callers must
// not release it. It can return null, which ImportTitleMaster and ImportMasterBackground turn
// down.
IDispatch* CPPTImporter::HeldTitleMaster() {
    if (!m_titleMaster) m_automation.GetMasterByName("TitleMaster", &m_titleMaster);
    return m_titleMaster;
}

// Reads the master's background on first use, then converts it for the current page. The list and
// read marks come from the design if there is one, otherwise from the importer.
void CPPTImporter::PlaceMasterBackground(PPTDesignRecord* design, CPDDocument* document, bool title) {
    const int which = title ? kPPTTitleBackground : kPPTMasterBackground;
    PPTShapeList* list = design ? &design->lists[which] : &m_masterLists[which];
    if (title) {
        IDispatch* master = design ? design->titleMaster : HeldTitleMaster();
        LONG& shapesRead = design ? design->titleShapesRead : m_masterRead[kPPTTitleShapes];
        if (!shapesRead) {
            // The mark is set before the import, so a failed read is not tried again for each
            // page. It is the same mark that PlaceMasterShapes tests, so the title shapes are not
            // read twice.
            shapesRead = 1;
            ImportTitleMaster(master, document, design ? &design->lists[kPPTTitleShapes] : &m_masterLists[kPPTTitleShapes]);
        }
        LONG& read = design ? design->titleBackgroundRead : m_masterRead[which];
        if (!read) {
            read = 1;
            ImportMasterBackground(master, document, list);
        }
    } else {
        IDispatch* master = design ? design->slideMaster : m_slideMaster;
        LONG& read = design ? design->backgroundRead : m_masterRead[which];
        if (!read) {
            read = 1;
            ImportMasterBackground(master, document, list);
        }
    }
    // The background makes its own first fill.
    if (m_firstFillDone) {
        m_firstFillKey = -1;
        m_firstFillDone = 0;
    }
    for (ImportedShapeEntry* entry : *list) {
        if (!entry) continue;
        // Background shapes take their order straight from the page's counter: two of them on a
        // fresh page get 1 and 2. The value is overwritten on each page, so it needs no restoring.
        entry->zOrder = ++m_shapeCounter;
        ConvertEntry(entry, document, title ? kLayerTitle : kLayerBackground, 0);
    }
}

// Draws the kept master shapes above what the page already holds. Each entry's zOrder is an offset
// from the counter's value on entry.
void CPPTImporter::PlaceMasterShapes(PPTDesignRecord* design, CPDDocument* document, LONG layout, bool title) {
    const int which = title ? kPPTTitleShapes : kPPTMasterShapes;
    PPTShapeList* list = design ? &design->lists[which] : &m_masterLists[which];
    if (title) {
        LONG& read = design ? design->titleShapesRead : m_masterRead[which];
        if (!read) {
            read = 1;
            ImportTitleMaster(design ? design->titleMaster : HeldTitleMaster(), document, list);
        }
    }
    const int base = m_shapeCounter;
    int highest = base;
    for (ImportedShapeEntry* entry : *list) {
        if (!entry) {
            // With base 2 and a list of offset 1, an empty slot and offset 3, the shapes get
            // orders 3 and 5, and the counter ends at 5.
            ++m_shapeCounter;
            continue;
        }
        if (const LONG type = mastersHeaderFooterOf(*entry)) {
            // On a title master a header or footer counts as being on the title slide whatever the
            // layout; on a slide master it does so only with the title layout. In both cases the
            // entry must consist of a single item.
            const bool onTitle = title ? entry->itemCount == 1 : layout == kMastersTitleLayout && entry->itemCount == 1;
            if ((onTitle && !m_footerOnTitleSlide) || !HeaderFooterVisibleInRecord(type, m_headersFooters)) continue;
            // The slide's own texts are drawn in the master's placeholder.
            entry->shapes[0]->info->headersFooters = &m_headersFooters;
        }
        const LONG own = entry->zOrder;
        entry->zOrder = base + own;
        highest = std::max<int>(highest, entry->zOrder);
        ConvertEntry(entry, document, title ? kLayerTitle : kLayerMaster, 0);
        // The entry serves later pages too. If offset 3 were left at 5 after a page with base 2,
        // the next such page would place the shape at 7.
        entry->zOrder = own;
        ++m_shapeCounter;
    }
    // Headers and footers left out above are not counted, so the count alone could end below an
    // order already given. The maximum prevents that.
    m_shapeCounter = std::max(m_shapeCounter, highest);
}

// Judges by the slide's stored record, whereas IsHeaderFooterShown asks the live object. For types
// 13 to 16 the item index is 16 minus the type, so a footer, 15, is item 1. Other types count as
// visible.
bool CPPTImporter::HeaderFooterVisibleInRecord(LONG type, const ImportedHeadersFooters& record) {
    // Items: date and time, footer, header, slide number.
    switch (type) {
    case 13: return record.items[3].visible != 0;
    case 14: return record.items[2].visible != 0;
    case 15: return record.items[1].visible != 0;
    case 16: return record.items[0].visible != 0;
    default: return true;
    }
}

// Without a collection, or when the item cannot be fetched, the answer is no. Types that have no
// item of their own are shown.
bool CPPTImporter::IsHeaderFooterShown(LONG type, IDispatch* headersFooters, IDispatch* shape) {
    (void)shape;
    if (!headersFooters) return false;
    const char* name = nullptr;
    switch (type) {
    case 13: name = "SlideNumber"; break;
    case 14: name = "Header"; break;
    case 15: name = "Footer"; break;
    case 16: name = "DateAndTime"; break;
    default: return true;
    }
    MastersDispatch item;
    if (!CPPTAutomation::GetHeaderFooterItem(headersFooters, name, &item.p) || !item.p) return false;
    return CPPTAutomation::GetVisible(item.p) != 0;
}

// Imports the background the slide has for itself. It belongs to this page alone, so each shape is
// converted straight from m_entry and cleared, not kept in a list.
bool CPPTImporter::ImportSlideBackground(PPTDesignRecord* design, CPDDocument* document) {
    (void)design;
    if (m_firstFillDone) {
        m_firstFillKey = -1;
        m_firstFillDone = 0;
    }
    MastersDispatch background, shapes;
    if (!CPPTAutomation::GetBackGround(m_automation.SlideRange(), &background.p) || !background.p ||
        !CPPTAutomation::GetShapes(background.p, &shapes.p) || !shapes.p)
        return false;
    bool ok = true;
    const LONG count = CPPTAutomation::GetShapesCount(shapes.p);
    for (LONG i = 1; i <= count; ++i) {
        MastersDispatch shape;
        if (!CPPTAutomation::CallShapesItem(static_cast<int>(i), shapes.p, &shape.p) || !shape.p) {
            ok = false;
            break;
        }
        ++m_shapeCounter;
        ClearShapeEntry();
        m_backgroundMode = 1;
        m_pictureExportMode = 1;
        // ConvertEntry does not take over m_entry, so it is cleared afterwards whether or not the
        // import succeeded.
        if (ImportShape(shape.p, nullptr, nullptr, document, false, 0, 0))
            ConvertEntry(&m_entry, document, kLayerBackground, 0);
        ClearShapeEntry();
    }
    m_backgroundMode = 0;
    m_pictureExportMode = 0;
    return ok;
}

// Imports and converts the slide's own shapes in collection order, noting in m_placed those that
// gave a key. Returns false on cancelling or when a shape cannot be fetched; shapes converted
// before that stay in the document.
bool CPPTImporter::ImportSlideShapes(PPTDesignRecord* design, CPDDocument* document, CPDPage* page, BYTE flag) {
    (void)design;
    m_placed.clear();
    IDispatch* slide = m_automation.SlideRange();
    MastersDispatch shapes;
    if (!CPPTAutomation::GetShapes(slide, &shapes.p) || !shapes.p) return false;
    const LONG count = CPPTAutomation::GetShapesCount(shapes.p);
    ImportShapeAnimations(shapes.p, document);
    // Drops a timeline left from an earlier slide before the pointer is overwritten.
    FreeTimeline();
    if (m_animationImport) m_timeline = ImportSlideTimeline(slide, document, flag);
    // The timeline lives until the slide's shapes are placed; every way out frees it.
    struct TimelineScope {
        CPPTImporter* importer;
        ~TimelineScope() { importer->FreeTimeline(); }
    } timelineScope{this};
    for (LONG i = 1; i <= count; ++i) {
        if (m_cancel.load()) return false;
        MastersDispatch shape;
        if (!CPPTAutomation::CallShapesItem(static_cast<int>(i), shapes.p, &shape.p) || !shape.p) return false;
        // The page takes its title whatever becomes of the shape.
        ReadPageTitle(shape.p, document);
        if (!CPPTAutomation::GetVisible(shape.p)) continue;
        const LONG type = CPPTAutomation::GetType(shape.p);
        if (type == kMastersGroup && !GroupHasVisibleItem(shape.p)) continue;
        if (type == kMastersPlaceholder) {
            MastersDispatch headers, format;
            // An unreadable type stays 0 and the placeholder is shown, the reverse of the master
            // walk. Without a headers and footers collection, a footer, 15, is dropped while a
            // type such as 1 goes on.
            LONG placeholder = 0;
            if (CPPTAutomation::GetPlaceholderFormat(shape.p, &format.p) && format.p)
                placeholder = CPPTAutomation::GetPlaceholderType(format.p);
            CPPTAutomation::GetHeadersFooters(slide, &headers.p);
            // A slide without headers and footers still shows its placeholders other than them.
            if (headers.p ? !IsHeaderFooterShown(placeholder, headers.p, shape.p) : mastersHeaderFooterType(placeholder))
                continue;
        }
        ClearShapeEntry();
        m_backgroundMode = 0;
        m_masterMode = 0;
        m_pictureExportMode = 0;
        PPTPlacedShape placed{};
        placed.id = CPPTAutomation::GetId(shape.p);
        BYTE qsKind = 0;
        // Read before the shape because the kind found here steers both ImportShape and
        // ConvertEntry.
        ImportedQsTags tags = ImportQsImageButtons(shape.p, document, &qsKind);
        if (ImportShape(shape.p, BuildEffectAt(i), &placed.id, document, false, qsKind, flag)) {
            m_entry.qsTags = tags;
            // The entry owns the tags now. Emptying the local copy leaves the FreeQsTags below
            // with something to free only when the import failed.
            tags = ImportedQsTags{};
            const LONG key = ConvertEntry(&m_entry, document, kLayerSlide, qsKind);
            if (key) {
                // The geometry is copied after conversion and before ClearShapeEntry wipes the
                // entry.
                placed.key = key;
                placed.left = m_entry.left;
                placed.top = m_entry.top;
                placed.width = m_entry.width;
                placed.height = m_entry.height;
                placed.rotation = m_entry.rotation;
                placed.zOrder = m_entry.zOrder;
                m_placed.push_back(placed);
            }
        }
        FreeQsTags(&tags);
        ClearShapeEntry();
    }
    // The timeline becomes the page's animation sequence once its targets are placed; the scope
    // above then frees it.
    if (m_timeline && !m_cancel.load()) ImportSlideAnimation(m_timeline, document, page, m_slide);
    return true;
}

// Builds one page from back to front; the order of the calls is the stacking order. The slide's
// own scheme must already be in m_schemes[3], and slots 1 and 2 must hold those of the slide and
// title master. Slot 0 is the scheme in use and is set anew before each layer.
bool CPPTImporter::ImportSlidePage(void* designRecord, CPDDocument* document, CPDPage* page, BYTE flag) {
    if (!document || !page) return false;
    auto* design = static_cast<PPTDesignRecord*>(designRecord);
    IDispatch* slide = m_automation.SlideRange();
    m_shapeCounter = 0;
    const LONG layout = CPPTAutomation::GetLayout(slide);
    // Both conditions are needed: a title layout in a design without a title master is built from
    // the slide master, with layout mode 2.
    const bool titleMode = (design ? design->hasTitleMaster != 0 : m_hasTitleMaster != 0) && layout == kMastersTitleLayout;
    m_layoutMode = titleMode ? 1 : 2;
    const ImportedColorScheme own = m_schemes[3];
    // A slide whose background keeps to its own scheme draws the master's shapes in it too.
    const ImportedColorScheme& masterScheme =
        BackgroundMatchesScheme(own) ? own : titleMode ? m_schemes[2] : m_schemes[1];
    if (CPPTAutomation::GetFollowMasterBackground(slide)) {
        m_schemes[0] = masterScheme;
        PlaceMasterBackground(design, document, titleMode);
    } else {
        m_schemes[0] = own;
        ImportSlideBackground(design, document);
    }
    // Asked separately from the background, so a slide with its own background can still show the
    // master's shapes.
    if (CPPTAutomation::GetDisplayMasterShapes(slide)) {
        m_schemes[0] = masterScheme;
        PlaceMasterShapes(design, document, layout, titleMode);
    }
    m_schemes[0] = own;
    // Emptied so that the next slide cannot take over this slide's colours; the local copy has
    // served until here.
    m_schemes[3] = ImportedColorScheme{};
    return ImportSlideShapes(design, document, page, flag);
}

// Frees the kept entries and design records and gives back the master references the records held.
// Pointers returned by ImportMasters are invalid afterwards.
void CPPTImporter::FreeDesigns() {
    for (PPTShapeList& list : m_masterLists) ClearList(&list);
    for (PPTDesignRecord* d : m_designs) {
        for (PPTShapeList& list : d->lists) ClearList(&list);
        if (d->slideMaster) d->slideMaster->Release();
        if (d->titleMaster) d->titleMaster->Release();
        delete d;
    }
    m_designs.clear();
}
