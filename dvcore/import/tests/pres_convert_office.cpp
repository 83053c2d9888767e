// The sample presentation through the importer's entry point and LibreOffice: the red box of
// its second slide is stored as a composite with one autoshape and a red fill, and the page
// that the document reads back draws it where it stands.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../document/tests/document_fixture.h"
#include "../../model/resource_module.h"
#include "../../objects/tests/drawing_surface.h"
#include "composite_object.h"
#include "fill_format.h"
#include "pres_automation.h"
#include "pres_importer.h"
#include "pres_office_env.h"
#include "pres_wmf_placement.h"
#include "shape_kinds.h"

namespace {

[[maybe_unused]] PresOfficeEnv* const g_presConvertEnv = presOfficeEnv();

std::vector<CPDCompositeObject*> presConvertComposites(CPDPage* page) {
    std::vector<CPDCompositeObject*> out;
    for (WORD i = 0; i < page->GetTableCount(); ++i) {
        CPDObjectTable* table = page->GetTable(i);
        for (int k = 0; k < table->GetObjectCount(); ++k) {
            if (auto* c = dynamic_cast<CPDCompositeObject*>(table->GetEntry(k)->object)) out.push_back(c);
        }
    }
    return out;
}

// Writes the sample presentation to fodp and loads the resources the import draws on.
void presConvertWriteSample(const std::string& fodp) {
    ASSERT_EQ(std::system(("/usr/bin/python3 '" PD_MAKE_PRESENTATION "' '" + fodp + "'").c_str()), 0);
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
}

// Imports the sample at fodp into doc: all eight slides become pages.
void presConvertImportSample(const std::string& fodp, EventDocument* doc) {
    IPresentationImporter* importer = PresentationImporterFactory();
    ASSERT_NE(importer, nullptr);
    ASSERT_TRUE(importer->Open(fodp.c_str(), 0, 0));
    ASSERT_TRUE(importer->Import(fodp.c_str(), doc, 0));
    ReleasePresentationImporter(&importer, true);
    ASSERT_EQ(doc->GetPageCount(), 8);
}

TEST(PresConvertOffice, TheSamplesRedBoxIsAnAutoshapeWithARedFillAndDrawsRed) {
    const std::string fodp = presOfficeEnv()->Folder() + "/convert.fodp";
    ASSERT_NO_FATAL_FAILURE(presConvertWriteSample(fodp));
    TestApp app;
    EventDocument doc(&app);
    ASSERT_NO_FATAL_FAILURE(presConvertImportSample(fodp, &doc));

    // The second slide as the document stored it.
    CPDPage* page = doc.LoadPage(1, false);
    ASSERT_NE(page, nullptr);
    // The page is as large as the slide LibreOffice lays the file out on, in twips.
    {
        CPPTAutomation& holder = presOfficeEnv()->Holder();
        ASSERT_TRUE(holder.GetPresentations());
        ASSERT_TRUE(holder.OpenPresentation(fodp.c_str(), false, false));
        ASSERT_TRUE(holder.GetSlides());
        ASSERT_TRUE(holder.CallRange(2));
        IDispatch* design = nullptr;
        IDispatch* master = nullptr;
        ASSERT_TRUE(CPPTAutomation::GetColorByName(holder.SlideRange(), "Design", &design));
        ASSERT_TRUE(CPPTAutomation::GetColorByName(design, "SlideMaster", &master));
        const float width = CPPTAutomation::GetWidth(master);
        const float height = CPPTAutomation::GetHeight(master);
        master->Release();
        design->Release();
        holder.ReleaseSlide();
        holder.ReleaseSlides();
        ASSERT_GT(width, 0.0f);
        EXPECT_NEAR(page->GetHeader()->GetWidth(), width * 20.0f, 1.0f);
        EXPECT_NEAR(page->GetHeader()->GetHeight(), height * 20.0f, 1.0f);
    }
    CPDCompositeObject* box = nullptr;
    for (CPDCompositeObject* c : presConvertComposites(page)) {
        if (c->GetPlacement()->x == 1440 && c->GetPlacement()->y == 720) box = c;
    }
    ASSERT_NE(box, nullptr);
    const CPDCompositePlacement& p = *box->GetPlacement();
    EXPECT_EQ(p.flags, 4);
    EXPECT_EQ(p.width, 2000);
    EXPECT_EQ(p.height, 1000);
    EXPECT_EQ(p.placementKind, 1u);
    ASSERT_EQ(box->GetChildCount(), 1);
    // Children read before their table are bound when first drawn: found here by key.
    const DWORD childKey = box->GetChildAt(0)->key;
    auto* shape = dynamic_cast<CPDShape*>(page->GetObjectByKey(static_cast<int>(childKey)));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(box->GetChildAt(0)->x, 1440);
    EXPECT_EQ(box->GetChildAt(0)->y, 720);
    EXPECT_EQ(shape->GetKind(), 1);
    EXPECT_EQ(shape->GetShapeType(), 1);
    EXPECT_EQ(shape->GetSize()->x, 2000);
    EXPECT_EQ(shape->GetSize()->y, 1000);
    CPDFillFormat* fill = shape->GetFill(page);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->GetRecord()[0], 1);
    EXPECT_EQ(RGB(fill->GetRecord()[4], fill->GetRecord()[5], fill->GetRecord()[6]), 0x0000FFu);
    EXPECT_EQ(fill->GetRecord()[7], 0);

    // Drawn 1,728 pixels wide: 0.12 pixels a twip, the box over (173, 86)-(413, 206).
    page->RebuildObjectLists();
    DrawingSurface surface(1728, 1296);
    SetMapMode(surface.Handle(), MM_ANISOTROPIC);
    SetWindowExtEx(surface.Handle(), 14400, 10800, nullptr);
    SetViewportExtEx(surface.Handle(), 1728, 1296, nullptr);
    ASSERT_TRUE(page->RenderToDib(surface.Dc()));
    // Bound now, the shape stands where its entry places it.
    EXPECT_EQ(box->GetChildAt(0)->object, shape);
    EXPECT_EQ(shape->GetPosition()->x, 1440);
    EXPECT_EQ(shape->GetPosition()->y, 720);
    for (POINT at : {POINT{180, 95}, POINT{292, 146}, POINT{405, 200}}) {
        EXPECT_EQ(surface.At(at.x, at.y), 0xFF0000u) << at.x << "," << at.y;
    }
    for (POINT at : {POINT{165, 146}, POINT{420, 146}, POINT{292, 80}, POINT{292, 212}, POINT{1000, 1000}}) {
        EXPECT_NE(surface.At(at.x, at.y), 0xFF0000u) << at.x << "," << at.y;
    }
}

// The fourth slide as read back: every composite finds its children on the page, and the
// rounded rectangle, outlined 2 pt, stands at (54, 96) pt and draws green.
TEST(PresConvertOffice, EveryChildOfTheShapesSlideIsFoundOnItsLoadedPage) {
    const std::string fodp = presOfficeEnv()->Folder() + "/children.fodp";
    ASSERT_NO_FATAL_FAILURE(presConvertWriteSample(fodp));
    TestApp app;
    EventDocument doc(&app);
    ASSERT_NO_FATAL_FAILURE(presConvertImportSample(fodp, &doc));
    CPDPage* page = doc.LoadPage(3, false);
    ASSERT_NE(page, nullptr);
    CPDCompositeObject* rounded = nullptr;
    int children = 0;
    for (CPDCompositeObject* c : presConvertComposites(page)) {
        const CPDCompositePlacement& p = *c->GetPlacement();
        if (p.x == 1080 && p.y == 1920) rounded = c;
        for (int i = 0; i < c->GetChildCount(); ++i, ++children) {
            EXPECT_NE(page->GetObjectByKey(static_cast<int>(c->GetChildAt(i)->key)), nullptr)
                << "child " << i << " of the composite at " << p.x << "," << p.y;
        }
    }
    EXPECT_GE(children, 7);
    ASSERT_NE(rounded, nullptr);
    ASSERT_EQ(rounded->GetChildCount(), 1);
    auto* shape = dynamic_cast<CPDShape*>(page->GetObjectByKey(static_cast<int>(rounded->GetChildAt(0)->key)));
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetShapeType(), 5);
    // Its corner, a sixth of its height as the presentation gives it, in ten-millionths.
    auto* adjusted = dynamic_cast<CPDAutoShape*>(shape);
    ASSERT_NE(adjusted, nullptr);
    EXPECT_EQ(adjusted->GetAdjustmentCount(), 1);
    ASSERT_EQ(adjusted->GetAdjustments().size(), 1u);
    EXPECT_NEAR(adjusted->GetAdjustments()[0], 1666667, 1);

    page->RebuildObjectLists();
    DrawingSurface surface(1728, 1296);
    SetMapMode(surface.Handle(), MM_ANISOTROPIC);
    SetWindowExtEx(surface.Handle(), 14400, 10800, nullptr);
    SetViewportExtEx(surface.Handle(), 1728, 1296, nullptr);
    ASSERT_TRUE(page->RenderToDib(surface.Dc()));
    // 2.4 pixels a point: the middle at (144, 150) pt, the corner's curve cut off at (55, 97).
    EXPECT_EQ(surface.At(346, 360), 0x2E8B57u);
    EXPECT_EQ(surface.At(250, 300), 0x2E8B57u);
    EXPECT_NE(surface.At(131, 232), 0x2E8B57u);
}

// One metafile picture converted onto a page of its own and drawn 1,728 pixels wide (2.4
// pixels a point): the star, 150 pt square at (300, 290) pt, is drawn in its middle (375, 370)
// and its top arm (375, 310); the same places from the page's corner, and the box's top
// corners, stay white.
void presConvertExpectStarDrawn(CPPTImporter& engine, ImportedShape sub, ImportedMetafile* picture) {
    TestApp app;
    EventDocument doc(&app);
    CPDPage* page = doc.NewPage();
    ASSERT_NE(page, nullptr);
    doc.SetWorkingPage(page);
    page->SetSize(14400, 10800);
    ImportedShape* subs[] = {&sub};
    void* contents[] = {picture};
    ImportedShapeEntry entry{};
    entry.kind = kImportedEntrySingle;
    entry.itemCount = 1;
    entry.left = sub.left;
    entry.top = sub.top;
    entry.width = sub.width;
    entry.height = sub.height;
    entry.shapes = subs;
    entry.contents = contents;
    BYTE done = 0;
    int first = -1;
    ASSERT_NE(engine.ConvertImportedShape(&entry, &doc, &done, &first, false, 1, 0), 0);
    page->RebuildObjectLists();
    DrawingSurface surface(1728, 1296);
    SetMapMode(surface.Handle(), MM_ANISOTROPIC);
    SetWindowExtEx(surface.Handle(), 14400, 10800, nullptr);
    SetViewportExtEx(surface.Handle(), 1728, 1296, nullptr);
    ASSERT_TRUE(page->RenderToDib(surface.Dc()));
    for (POINT at : {POINT{900, 888}, POINT{900, 744}}) {
        EXPECT_NE(surface.At(at.x, at.y), 0xFFFFFFu) << at.x << "," << at.y;
    }
    for (POINT at : {POINT{180, 192}, POINT{180, 48}, POINT{726, 702}, POINT{1074, 702}}) {
        EXPECT_EQ(surface.At(at.x, at.y), 0xFFFFFFu) << at.x << "," << at.y;
    }
}

// The points of a Windows metafile's polygons and polylines that fall outside the box of its
// placeable header (a player keeps to that box); -1 for records it cannot walk.
int presConvertPointsOutsideHeaderBox(const ImportedMetafile& m) {
    const BYTE* bits = m.bits;
    const LONG size = m.size;
    if (!bits || size < 18) return -1;
    auto u16 = [&](LONG at) { return static_cast<unsigned>(bits[at] | bits[at + 1] << 8); };
    auto s16 = [&](LONG at) { return static_cast<int>(static_cast<SHORT>(u16(at))); };
    int outside = 0;
    for (LONG at = 18; at + 6 <= size;) {
        const LONG words = static_cast<LONG>(u16(at) | u16(at + 2) << 16);
        const unsigned function = u16(at + 4);
        if (words < 3 || at + words * 2 > size) return -1;
        if (function == 0) break;
        LONG first = 0, count = 0;
        if (function == 0x0324 || function == 0x0325) {
            count = s16(at + 6);
            first = at + 8;
        } else if (function == 0x0538) {
            const int polygons = s16(at + 6);
            if (polygons < 0 || 4 + polygons > words) return -1;
            for (int i = 0; i < polygons; ++i) count += s16(at + 8 + 2 * i);
            first = at + 8 + 2 * polygons;
        }
        if (count < 0 || first + count * 4 > at + words * 2) return -1;
        for (LONG i = 0; i < count; ++i) {
            const int x = s16(first + 4 * i), y = s16(first + 4 * i + 2);
            if (x < m.boundsLeft || x > m.boundsRight || y < m.boundsTop || y > m.boundsBottom) ++outside;
        }
        at += words * 2;
    }
    return outside;
}

// The star of the fifth slide exported as the importer asks for it: the enhanced metafile's
// frame gives the box where it stands, the Windows metafile's window origin (exported in
// picture-export mode) gives its corner, and either picture draws inside that box.
TEST(PresConvertOffice, AnExportedShapeIsFramedAndDrawnWhereItStands) {
    const std::string dir = presOfficeEnv()->Folder();
    const std::string fodp = dir + "/star.fodp";
    ASSERT_NO_FATAL_FAILURE(presConvertWriteSample(fodp));
    CPPTAutomation& holder = presOfficeEnv()->Holder();
    ASSERT_TRUE(holder.GetPresentations());
    ASSERT_TRUE(holder.OpenPresentation(fodp.c_str(), false, false));
    ASSERT_TRUE(holder.GetSlides());
    ASSERT_TRUE(holder.CallRange(5));
    IDispatch* shapes = nullptr;
    IDispatch* star = nullptr;
    ASSERT_TRUE(CPPTAutomation::GetShapes(holder.SlideRange(), &shapes));
    ASSERT_TRUE(CPPTAutomation::CallShapesItem(8, shapes, &star));
    shapes->Release();
    EXPECT_EQ(CPPTAutomation::GetAutoShapeType(star), 138);

    TestApp app;
    EventDocument doc(&app);
    PresentationImporter importer;
    CPPTImporter& engine = importer.Engine();
    ImportedShape measured{};
    const bool framed = engine.ExportShapeAsEmf(star, &doc, &measured);
    ImportedShape sub{};
    sub.importKind = kImportedKindMetafile;
    sub.shapeType = 1;
    sub.shadow.type = -2;
    sub.threeD.presetFormat = -2;
    ImportedMetafile* enhanced = engine.ImportEmfPicture(star, &doc, &sub);
    // Not at the page's corner, of the size the program gives: the window places it.
    ImportedShape placed = sub;
    placed.left = placed.top = 1;
    placed.width = CPPTAutomation::GetWidth(star);
    placed.height = CPPTAutomation::GetHeight(star);
    // The Windows metafile as background shapes are read, exported to a file.
    engine.SetShapeModes(false, true);
    ImportedMetafile* windows = engine.ImportMetafilePicture(star, &doc, &placed);
    star->Release();
    holder.ReleaseSlide();
    holder.ReleaseSlides();
    ASSERT_TRUE(framed);
    ASSERT_NE(enhanced, nullptr);
    ASSERT_EQ(enhanced->format, 16);
    ASSERT_NE(windows, nullptr);
    ASSERT_NE(windows->bits, nullptr);
    windows->scale = 1.0f;
    // The office draws the star's tips a little past its own box: the export's box holds them.
    EXPECT_EQ(presConvertPointsOutsideHeaderBox(*windows), 0);
    bool missingOrigin = true;
    EXPECT_TRUE(ReadWmfPlacement(windows, &placed, 12, &missingOrigin));
    EXPECT_FALSE(missingOrigin);
    const struct {
        const char* what;
        const ImportedShape& box;
    } boxes[] = {{"measured", measured}, {"read with its picture", sub}, {"placed by its window", placed}};
    for (const auto& b : boxes) {
        EXPECT_NEAR(b.box.left, 300.0f, 1.5f) << b.what;
        EXPECT_NEAR(b.box.top, 290.0f, 1.5f) << b.what;
        EXPECT_NEAR(b.box.width, 150.0f, 1.0f) << b.what;
        EXPECT_NEAR(b.box.height, 150.0f, 1.0f) << b.what;
    }
    {
        SCOPED_TRACE("enhanced");
        presConvertExpectStarDrawn(engine, sub, enhanced);
    }
    {
        SCOPED_TRACE("windows");
        presConvertExpectStarDrawn(engine, placed, windows);
    }
    CPPTImporter::FreeMetafile(enhanced);
    CPPTImporter::FreeMetafile(windows);
}

}  // namespace
