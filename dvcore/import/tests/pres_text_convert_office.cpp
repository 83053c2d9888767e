// The sample presentation's titles, read by the importer through LibreOffice, converted into
// text objects: their strings hold the slides' characters and they draw inside the title box.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../document/tests/document_fixture.h"
#include "../../model/resource_module.h"
#include "page_resources.h"
#include "pres_importer.h"
#include "pres_office_env.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"

namespace {

[[maybe_unused]] PresOfficeEnv* const g_textConvertEnv = presOfficeEnv();

struct TextOfficeTitle {
    std::u16string text;   // the strings of the body's text objects, in order
    int inkInBox = 0;      // pixels the text objects drew inside the shape's box
    int inkOutside = 0;    // and elsewhere on the page
    int objects = 0;
};

struct TextOfficeRun {
    PresentationImporter* importer = nullptr;
    CPDDocument* doc = nullptr;
    std::vector<TextOfficeTitle> titles;
};

// The page at one pixel a point.
constexpr int kTextOfficeWidth = 720;
constexpr int kTextOfficeHeight = 540;

void textOfficeDraw(const std::vector<CPDTextObject*>& objects, CPDPage* page, const ImportedShape& shape,
                    TextOfficeTitle* out) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kTextOfficeWidth, kTextOfficeHeight);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, kTextOfficeWidth, kTextOfficeHeight};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, kTextOfficeWidth * 20, kTextOfficeHeight * 20, nullptr);
    SetViewportExtEx(dc, kTextOfficeWidth, kTextOfficeHeight, nullptr);
    // Drawn as the document draws its text: through its own font renderer.
    PDSetActiveFontRenderer(page->GetDocument()->GetFontRenderer());
    for (CPDTextObject* text : objects) text->DrawOnPage(&dc, page);
    PDSetActiveFontRenderer(nullptr);
    GdiFlush();
    SetMapMode(dc, MM_TEXT);
    for (int y = 0; y < kTextOfficeHeight; ++y) {
        for (int x = 0; x < kTextOfficeWidth; ++x) {
            if ((GetPixel(dc, x, y) & 0xFFFFFF) == 0xFFFFFF) continue;
            const bool inside = x >= shape.left && x < shape.left + shape.width && y >= shape.top &&
                                y < shape.top + shape.height;
            ++(inside ? out->inkInBox : out->inkOutside);
        }
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

void textOfficeSink(void* context, const ImportedShapeEntry& entry, int) {
    auto* run = static_cast<TextOfficeRun*>(context);
    for (LONG i = 0; i < entry.itemCount; ++i) {
        ImportedShape* shape = entry.shapes ? entry.shapes[i] : nullptr;
        if (!shape || !shape->hasText || !shape->info || shape->info->placeholderType != 1) continue;
        const LONG key = run->importer->Engine().ConvertTextFrame(&shape->text, shape, run->doc);
        TextOfficeTitle title;
        CPDPage* page = run->doc->GetWorkingPage();
        auto* body = key >= 0 ? dynamic_cast<CPDTextBody*>(page->GetObjectByKey(static_cast<int>(key))) : nullptr;
        std::vector<CPDTextObject*> objects;
        for (DWORD frameKey : body ? body->GetItemKeys() : std::vector<DWORD>{}) {
            auto* frame = dynamic_cast<CPDTextFrame*>(page->GetObjectByKey(static_cast<int>(frameKey)));
            for (int r = 0; frame && r < frame->GetRunCount(); ++r) {
                auto* text = dynamic_cast<CPDTextObject*>(page->GetObjectByKey(static_cast<int>(frame->GetRun(r)->m_key)));
                if (!text) continue;
                objects.push_back(text);
                auto* string = dynamic_cast<CPDStringObject*>(page->GetObjectByKey(static_cast<int>(text->GetRecord().stringKey)));
                if (string && string->GetKind() == 1) {
                    const auto* c = static_cast<const char16_t*>(string->GetText());
                    title.text.append(c, c + string->GetCount());
                }
            }
        }
        title.objects = static_cast<int>(objects.size());
        textOfficeDraw(objects, page, *shape, &title);
        run->titles.push_back(title);
    }
}

TEST(PresTextConvertOffice, SampleTitlesBecomeTextObjectsThatDrawInTheirBoxes) {
    const std::string dir = presOfficeEnv()->Folder();
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
    const std::string path = dir + "/titles.fodp";
    ASSERT_EQ(std::system(("cp '" PD_SAMPLE_PRESENTATION "' '" + path + "'").c_str()), 0);
    TestApp app;
    EventDocument doc(&app);
    PresentationImporter importer;
    TextOfficeRun run;
    run.importer = &importer;
    run.doc = &doc;
    importer.Engine().SetShapeLayerSink(textOfficeSink, &run);
    ASSERT_TRUE(importer.CanImport());
    ASSERT_TRUE(importer.Open(path.c_str(), 0, 0));
    ASSERT_TRUE(importer.Import(path.c_str(), &doc, 0));
    importer.Shutdown();

    // The first three titles (tall boxes) draw inside their boxes and nowhere else; slide 3's
    // Hebrew title is kept in the order it is seen, right to left.
    ASSERT_GE(run.titles.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TextOfficeTitle& t = run.titles[i];
        EXPECT_GE(t.objects, 1);
        EXPECT_GT(t.inkInBox, 200);
        EXPECT_EQ(t.inkOutside, 0);
    }
    const std::u16string want[] = {u"Opening", u"Red box", u"\u05DD\u05DC\u05D5\u05E2 \u05DD\u05D5\u05DC\u05E9"};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(run.titles[i].text, want[i]) << i;
}

}  // namespace
