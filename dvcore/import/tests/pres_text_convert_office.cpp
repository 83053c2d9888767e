// The sample presentation's titles, read by the importer through LibreOffice, converted into
// text objects: their strings hold the slides' characters and they draw inside the title box,
// on the office's baseline. Also the indents of its lists and the texts of its fields.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../document/tests/document_fixture.h"
#include "../../model/resource_module.h"
#include "page_resources.h"
#include "pres_importer.h"
#include "pres_office_env.h"
#include "pres_text_convert.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"
#include "text_primitive.h"

namespace {

[[maybe_unused]] PresOfficeEnv* const g_textConvertEnv = presOfficeEnv();

struct TextOfficeTitle {
    std::u16string text;   // the strings of the body's text objects, in order
    int inkInBox = 0;      // pixels the text objects drew inside the shape's box
    int inkOutside = 0;    // and elsewhere on the page
    double lowestInk = 0;  // the lowest inked row's bottom, in points
    std::string lacking;   // faces of text objects that lack glyphs of their characters
    std::vector<int> glyphWidths;  // widths of the inked column stretches, left to right
    int objects = 0;
    float boxTop = 0;
    float boxHeight = 0;
};

struct TextOfficeRun {
    PresentationImporter* importer = nullptr;
    CPDDocument* doc = nullptr;
    std::vector<TextOfficeTitle> titles;
    std::vector<float> listIndents;  // each listed paragraph's first run from its frame's inner left
    std::vector<std::u16string> fields;  // the texts of date, footer and slide-number placeholders
};

// The characters of one text object.
std::u16string textOfficeString(CPDPage* page, CPDTextObject* text) {
    auto* string = dynamic_cast<CPDStringObject*>(page->GetObjectByKey(static_cast<int>(text->GetRecord().stringKey)));
    if (!string || string->GetKind() != 1) return u"";
    const auto* c = static_cast<const char16_t*>(string->GetText());
    return std::u16string(c, c + string->GetCount());
}

// The characters of a text body's objects in order; the objects go to `objects`.
std::u16string textOfficeStrings(CPDPage* page, LONG key, std::vector<CPDTextObject*>* objects) {
    std::u16string out;
    auto* body = key >= 0 ? dynamic_cast<CPDTextBody*>(page->GetObjectByKey(static_cast<int>(key))) : nullptr;
    for (DWORD frameKey : body ? body->GetItemKeys() : std::vector<DWORD>{}) {
        auto* frame = dynamic_cast<CPDTextFrame*>(page->GetObjectByKey(static_cast<int>(frameKey)));
        for (int r = 0; frame && r < frame->GetRunCount(); ++r) {
            auto* text = dynamic_cast<CPDTextObject*>(page->GetObjectByKey(static_cast<int>(frame->GetRun(r)->m_key)));
            if (!text) continue;
            objects->push_back(text);
            out += textOfficeString(page, text);
        }
    }
    return out;
}

// The page at four pixels a point.
constexpr int kTextOfficeScale = 4;
constexpr int kTextOfficeWidth = 720 * kTextOfficeScale;
constexpr int kTextOfficeHeight = 540 * kTextOfficeScale;

void textOfficeDraw(const std::vector<CPDTextObject*>& objects, CPDPage* page, const ImportedShape& shape,
                    TextOfficeTitle* out) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kTextOfficeWidth, -kTextOfficeHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, kTextOfficeWidth, kTextOfficeHeight, WHITENESS);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 20, 20, nullptr);
    SetViewportExtEx(dc, kTextOfficeScale, kTextOfficeScale, nullptr);
    // Drawn as the document draws its text: through its own font renderer.
    PDSetActiveFontRenderer(page->GetDocument()->GetFontRenderer());
    for (CPDTextObject* text : objects) text->DrawOnPage(&dc, page);
    PDSetActiveFontRenderer(nullptr);
    GdiFlush();
    const auto* pixels = static_cast<const DWORD*>(bits);
    int lowest = -1;
    for (int y = 0; y < kTextOfficeHeight; ++y) {
        for (int x = 0; x < kTextOfficeWidth; ++x) {
            if ((pixels[static_cast<size_t>(y) * kTextOfficeWidth + static_cast<size_t>(x)] & 0xFFFFFF) == 0xFFFFFF)
                continue;
            const double px = static_cast<double>(x) / kTextOfficeScale;
            const double py = static_cast<double>(y) / kTextOfficeScale;
            const bool inside = px >= shape.left && px < shape.left + shape.width && py >= shape.top &&
                                py < shape.top + shape.height;
            ++(inside ? out->inkInBox : out->inkOutside);
            lowest = y;
        }
    }
    out->lowestInk = static_cast<double>(lowest + 1) / kTextOfficeScale;
    int stretch = 0;
    for (int x = 0; x <= kTextOfficeWidth; ++x) {
        bool inked = false;
        for (int y = 0; x < kTextOfficeWidth && y < kTextOfficeHeight && !inked; ++y)
            inked = (pixels[static_cast<size_t>(y) * kTextOfficeWidth + static_cast<size_t>(x)] & 0xFFFFFF) != 0xFFFFFF;
        if (inked) {
            ++stretch;
        } else if (stretch > 0) {
            out->glyphWidths.push_back(stretch);
            stretch = 0;
        }
    }
    out->boxTop = shape.top;
    out->boxHeight = shape.height;
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

void textOfficeSink(void* context, const ImportedShapeEntry& entry, int) {
    auto* run = static_cast<TextOfficeRun*>(context);
    for (LONG i = 0; i < entry.itemCount; ++i) {
        ImportedShape* shape = entry.shapes ? entry.shapes[i] : nullptr;
        if (!shape || !shape->hasText) continue;
        for (LONG p = 0; p < shape->text.paragraphCount; ++p) {
            const ImportedParagraph& para = shape->text.paragraphs[p];
            if (para.format.bullet.type != 0 && para.runCount > 0)
                run->listIndents.push_back(para.runs[0].left - (shape->left + shape->text.marginLeft));
        }
        if (shape->info && (shape->info->placeholderType == 13 || shape->info->placeholderType == 15 ||
                            shape->info->placeholderType == 16)) {
            const LONG key = run->importer->Engine().ConvertTextFrame(&shape->text, shape, run->doc);
            std::vector<CPDTextObject*> objects;
            run->fields.push_back(textOfficeStrings(run->doc->GetWorkingPage(), key, &objects));
        }
        if (!shape->info || shape->info->placeholderType != 1) continue;
        const LONG key = run->importer->Engine().ConvertTextFrame(&shape->text, shape, run->doc);
        TextOfficeTitle title;
        CPDPage* page = run->doc->GetWorkingPage();
        std::vector<CPDTextObject*> objects;
        title.text = textOfficeStrings(page, key, &objects);
        for (CPDTextObject* text : objects) {
            const std::u16string chars = textOfficeString(page, text);
            std::string face;
            if (!PDFormatFaceName(text->GetFormatObject(page), page, &face) ||
                !FontHasGlyphs(face.c_str(), DEFAULT_CHARSET, reinterpret_cast<const WCHAR*>(chars.data()),
                               static_cast<int>(chars.size())))
                title.lacking += face + ";";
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

    // Every title draws inside its box and nowhere else: the tall boxes of the first three
    // slides and the 54-pt boxes at the top of the later ones. Slide 3's Hebrew title is kept
    // in the order it is seen, right to left.
    const std::u16string want[] = {u"Opening",          u"Red box",          u"\u05DD\u05DC\u05D5\u05E2 \u05DD\u05D5\u05DC\u05E9",
                                   u"Shapes and fills", u"Lines and groups", u"Pictures",
                                   u"Lists and fields", u"Animation"};
    ASSERT_EQ(run.titles.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        const TextOfficeTitle& t = run.titles[i];
        EXPECT_EQ(t.text, want[i]);
        EXPECT_GE(t.objects, 1);
        EXPECT_GT(t.inkInBox, 200 * kTextOfficeScale * kTextOfficeScale);
        EXPECT_EQ(t.inkOutside, 0);
        EXPECT_EQ(t.lacking, "");  // the Hebrew title is drawn in a face that has its letters
    }
    // Slide 7 shows its fixed date, its footer and its number in the master's placeholders.
    EXPECT_EQ(run.fields, (std::vector<std::u16string>{u"2026-12-15", u"Orvane sample", u"7"}));
    // The lists of slide 7 (a bulleted and a numbered one, three items each) keep their
    // labels in 18 pt before the text.
    ASSERT_EQ(run.listIndents.size(), 6u);
    for (float indent : run.listIndents) EXPECT_NEAR(indent, 18.0f, 0.1f);
    // The Hebrew title reads right to left: its first letter, shin (the widest of its eight),
    // stands rightmost.
    const std::vector<int>& hebrew = run.titles[2].glyphWidths;
    ASSERT_EQ(hebrew.size(), 8u);
    EXPECT_EQ(std::max_element(hebrew.begin(), hebrew.end()) - hebrew.begin(), 7);
    // The office centres a title's one line in its box, the line as high as the font's ascent
    // and descent (1854 and 434 of 2048 in Liberation Sans at 44 pt): its baseline stands
    // (1854 - 434) / 2048 x 44 / 2 = 15.25 pt below the box's middle. Titles without
    // descending letters end there, but for antialiased edges.
    for (size_t i : {1u, 6u, 7u}) {
        SCOPED_TRACE(i);
        const TextOfficeTitle& t = run.titles[i];
        const double baseline = t.boxTop + t.boxHeight / 2 + (1854.0 - 434.0) / 2048.0 * 44.0 / 2;
        EXPECT_NEAR(t.lowestInk, baseline, 0.75);
    }
}

}  // namespace
