// A 16:9 deck written through LibreOffice, saved as .odp and .pptx and imported through the
// importer's entry points: a turned rectangle, a flipped triangle and a line of the office's own
// dot-dash pattern; bullets on two levels, a Hebrew line and notes; a hidden slide with a slide
// transition. Files that are empty, cut short, random or missing are refused, and a host killed
// in the middle of an import leaves no LibreOffice behind.
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../../document/tests/document_fixture.h"
#include "../../model/image_module.h"
#include "../../model/resource_module.h"
#include "../../objects/tests/drawing_surface.h"
#include "composite_object.h"
#include "officekit.h"
#include "pres_importer.h"
#include "pres_office_env.h"
#include "pres_office_save.h"
#include "text_body.h"
#include "text_frame.h"
#include "win32/codepage.h"

namespace {

[[maybe_unused]] PresOfficeEnv* const g_presDeckEnv = presOfficeEnv();

// The turned rectangle's box before it is turned, (216, 108) 144 x 72 pt, turned 30 degrees
// counter-clockwise: the file places it by where its turned corner lands.
constexpr float kDeckBoxLeft = 216.0f, kDeckBoxTop = 108.0f, kDeckBoxWidth = 144.0f, kDeckBoxHeight = 72.0f;
constexpr double kDeckTurn = 30.0;
const char kDeckHebrew[] = "\xD7\xA9\xD7\x95\xD7\xA8\xD7\x94 \xD7\x91\xD7\xA2\xD7\x91\xD7\xA8\xD7\x99\xD7\xAA";
const char16_t kDeckHebrewWide[] = u"\u05E9\u05D5\u05E8\u05D4 \u05D1\u05E2\u05D1\u05E8\u05D9\u05EA";
const char kDeckNotes[] = "Speak slowly here";

// The page layout of every deck here, 720 x 405 pt, its master, and the opening of the slides.
#define PRES_DECK_WIDE_MASTER \
    "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"720pt\"" \
    " fo:page-height=\"405pt\" style:print-orientation=\"landscape\"/></style:page-layout>" \
    "</office:automatic-styles><office:master-styles><style:master-page style:name=\"Default\"" \
    " style:page-layout-name=\"pm1\"/></office:master-styles><office:body><office:presentation>"
// A graphic style of neither fill nor line, for text boxes.
#define PRES_DECK_PLAIN_STYLE \
    "<style:style style:name=\"plain\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"none\"" \
    " draw:stroke=\"none\"/></style:style>"

// The opening of a deck whose only graphic style is the plain one, its automatic styles open.
std::string presDeckPlainOpening() {
    return PRES_OFFICE_DOCUMENT_START "<office:styles/><office:automatic-styles>" PRES_DECK_PLAIN_STYLE;
}

// A slide's title placeholder holding the text.
std::string presDeckTitle(const char* text) {
    return std::string("<draw:frame presentation:style-name=\"pr1\" presentation:class=\"title\" svg:x=\"36pt\""
                       " svg:y=\"18pt\" svg:width=\"648pt\" svg:height=\"54pt\"><draw:text-box><text:p>") +
           text + "</text:p></draw:text-box></draw:frame>";
}

std::string presDeckDocument() {
    const double t = kDeckTurn * M_PI / 180.0;
    const double cx = kDeckBoxLeft + kDeckBoxWidth / 2, cy = kDeckBoxTop + kDeckBoxHeight / 2;
    const double hx = -kDeckBoxWidth / 2, hy = -kDeckBoxHeight / 2;
    char transform[128];
    std::snprintf(transform, sizeof transform, "rotate (%.15f) translate (%.4fpt %.4fpt)", t,
                  cx + hx * std::cos(t) + hy * std::sin(t), cy - hx * std::sin(t) + hy * std::cos(t));
    // The flat file's opening, with the namespace of the transition's attributes.
    std::string d = PRES_OFFICE_DOCUMENT_START;
    d.insert(d.find(" office:version="), " xmlns:smil=\"urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0\"");
    d += "<office:styles><draw:stroke-dash draw:name=\"dotdash\" draw:style=\"rect\" draw:dots1=\"1\""
         " draw:dots1-length=\"2mm\" draw:dots2=\"1\" draw:dots2-length=\"8mm\" draw:distance=\"4mm\"/>"
         "</office:styles><office:automatic-styles>"
         "<style:style style:name=\"pr1\" style:family=\"presentation\"/>"
         "<style:style style:name=\"blue\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"solid\""
         " draw:fill-color=\"#3060c0\" draw:stroke=\"none\"/></style:style>"
         "<style:style style:name=\"green\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"solid\""
         " draw:fill-color=\"#30a050\" draw:stroke=\"none\"/></style:style>"
         "<style:style style:name=\"dashed\" style:family=\"graphic\"><style:graphic-properties draw:stroke=\"dash\""
         " draw:stroke-dash=\"dotdash\" svg:stroke-width=\"2mm\" svg:stroke-color=\"#000000\"/></style:style>"
         "<style:style style:name=\"red\" style:family=\"graphic\"><style:graphic-properties draw:stroke=\"solid\""
         " svg:stroke-width=\"4pt\" svg:stroke-color=\"#e00000\"/></style:style>"
         PRES_DECK_PLAIN_STYLE
         "<style:style style:name=\"wipe\" style:family=\"drawing-page\"><style:drawing-page-properties"
         " smil:type=\"barWipe\" smil:subtype=\"leftToRight\" presentation:transition-speed=\"fast\"/></style:style>"
         "<style:style style:name=\"hidden\" style:family=\"drawing-page\"><style:drawing-page-properties"
         " presentation:visibility=\"hidden\" smil:type=\"fade\" smil:subtype=\"crossfade\""
         " presentation:transition-speed=\"slow\" presentation:transition-type=\"automatic\""
         " presentation:duration=\"PT00H00M03S\"/></style:style>"
         "<style:style style:name=\"rtl\" style:family=\"paragraph\"><style:paragraph-properties"
         " fo:text-align=\"end\" style:writing-mode=\"rl-tb\"/><style:text-properties fo:font-size=\"24pt\""
         " style:font-size-complex=\"24pt\" style:language-complex=\"he\" style:country-complex=\"IL\"/></style:style>"
         "<text:list-style style:name=\"dots\"><text:list-level-style-bullet text:level=\"1\""
         " text:bullet-char=\"\xE2\x80\xA2\"><style:list-level-properties text:space-before=\"0pt\""
         " text:min-label-width=\"18pt\"/></text:list-level-style-bullet><text:list-level-style-bullet"
         " text:level=\"2\" text:bullet-char=\"\xE2\x80\x93\"><style:list-level-properties text:space-before=\"36pt\""
         " text:min-label-width=\"18pt\"/></text:list-level-style-bullet></text:list-style>"
         PRES_DECK_WIDE_MASTER;
    d += "<draw:page draw:name=\"Turned\" draw:master-page-name=\"Default\" draw:style-name=\"wipe\">";
    d += presDeckTitle("Turned shapes");
    d += std::string("<draw:rect draw:style-name=\"blue\" svg:width=\"144pt\" svg:height=\"72pt\" draw:transform=\"") +
         transform + "\"/>";
    d += "<draw:custom-shape draw:style-name=\"green\" svg:x=\"432pt\" svg:y=\"108pt\" svg:width=\"108pt\""
         " svg:height=\"90pt\"><draw:enhanced-geometry svg:viewBox=\"0 0 21600 21600\" draw:type=\"isosceles-triangle\""
         " draw:mirror-vertical=\"true\" draw:modifiers=\"10800\" draw:enhanced-path=\"M ?f0 0 L 21600 21600 0 21600 Z N\">"
         "<draw:equation draw:name=\"f0\" draw:formula=\"$0 \"/></draw:enhanced-geometry></draw:custom-shape>"
         "<draw:line draw:style-name=\"dashed\" svg:x1=\"72pt\" svg:y1=\"320pt\" svg:x2=\"648pt\" svg:y2=\"320pt\"/>"
         "<draw:line draw:style-name=\"red\" svg:x1=\"560pt\" svg:y1=\"220pt\" svg:x2=\"690pt\" svg:y2=\"300pt\"/>"
         "</draw:page>";
    d += "<draw:page draw:name=\"Bullets\" draw:master-page-name=\"Default\">";
    d += presDeckTitle("Bullets and notes");
    d += "<draw:frame presentation:style-name=\"pr1\" presentation:class=\"outline\" svg:x=\"36pt\" svg:y=\"90pt\""
         " svg:width=\"648pt\" svg:height=\"200pt\"><draw:text-box><text:list text:style-name=\"dots\"><text:list-item>"
         "<text:p>First point</text:p><text:list><text:list-item><text:p>A second level</text:p></text:list-item>"
         "</text:list></text:list-item><text:list-item><text:p>Second point</text:p></text:list-item></text:list>"
         "</draw:text-box></draw:frame>"
         "<draw:frame draw:style-name=\"plain\" svg:x=\"36pt\" svg:y=\"300pt\" svg:width=\"648pt\" svg:height=\"40pt\">"
         "<draw:text-box><text:p text:style-name=\"rtl\">";
    d += kDeckHebrew;
    d += "</text:p></draw:text-box></draw:frame><presentation:notes><draw:page-thumbnail presentation:style-name=\"pr1\""
         " presentation:class=\"page\" svg:x=\"100pt\" svg:y=\"60pt\" svg:width=\"400pt\" svg:height=\"225pt\""
         " draw:page-number=\"2\"/><draw:frame presentation:style-name=\"pr1\" presentation:class=\"notes\""
         " svg:x=\"60pt\" svg:y=\"320pt\" svg:width=\"480pt\" svg:height=\"300pt\"><draw:text-box><text:p>";
    d += kDeckNotes;
    d += "</text:p></draw:text-box></draw:frame></presentation:notes></draw:page>";
    d += "<draw:page draw:name=\"Hidden\" draw:master-page-name=\"Default\" draw:style-name=\"hidden\">";
    d += presDeckTitle("Hidden slide");
    d += "</draw:page></office:presentation></office:body></office:document>";
    return d;
}

// The deck in the three forms, written once for every test of this file.
const std::string& presDeckFolder() {
    static std::string folder;
    if (!folder.empty()) return folder;
    std::string stem;
    if (!presOfficeSaveForms("deck", presDeckDocument(), {".odp", ".pptx"}, &stem)) return folder;
    folder = stem.substr(0, stem.rfind('/'));
    return folder;
}

struct PresDeckShape {
    float left, top, width, height, rotation;
    LONG horizontalFlip, verticalFlip, autoShapeType, shapeType, dashStyle;
};

struct PresDeckRecords {
    int slide = 0;  // counted by the title placeholders met
    std::vector<std::vector<PresDeckShape>> shapes;
    std::vector<ImportedBullet> bullets;  // of the bulleted placeholder's paragraphs
    std::vector<std::string> bulletFaces;  // their fonts' names (the records' own go with them)
    std::vector<float> firstLineTops;
};

// Each shape of an entry of the slides' own layer.
template <typename Visit>
void presDeckEachSlideShape(const ImportedShapeEntry& e, int layer, Visit visit) {
    if (layer != 1) return;
    for (LONG i = 0; i < e.itemCount; ++i) {
        if (const ImportedShape* r = e.shapes ? e.shapes[i] : nullptr) visit(r);
    }
}

void presDeckSink(void* context, const ImportedShapeEntry& e, int layer) {
    auto& out = *static_cast<PresDeckRecords*>(context);
    presDeckEachSlideShape(e, layer, [&](const ImportedShape* r) {
        if (r->info && r->info->placeholderType == 1) out.shapes.emplace_back();
        if (out.shapes.empty()) out.shapes.emplace_back();
        out.shapes.back().push_back({r->left, r->top, r->width, r->height, r->rotation, r->horizontalFlip,
                                     r->verticalFlip, r->autoShapeType, r->shapeType, r->line.dashStyle});
        if (r->hasText && r->info && r->info->placeholderType == 2) {
            for (LONG p = 0; p < r->text.paragraphCount; ++p) {
                out.bullets.push_back(r->text.paragraphs[p].format.bullet);
                const char* face = r->text.paragraphs[p].format.bullet.font.name;
                out.bulletFaces.push_back(face ? face : "");
                out.firstLineTops.push_back(r->text.paragraphs[p].top);
            }
        }
    });
}

std::vector<CPDCompositeObject*> presDeckComposites(CPDPage* page) {
    std::vector<CPDCompositeObject*> out;
    for (WORD i = 0; i < page->GetTableCount(); ++i) {
        CPDObjectTable* table = page->GetTable(i);
        for (int k = 0; k < table->GetObjectCount(); ++k) {
            if (auto* c = dynamic_cast<CPDCompositeObject*>(table->GetEntry(k)->object)) out.push_back(c);
        }
    }
    return out;
}

// The page drawn 1,728 pixels across: 2.4 pixels a point.
struct PresDeckPicture {
    DrawingSurface surface{1728, 972};
    explicit PresDeckPicture(CPDPage* page, bool* drawn) {
        page->RebuildObjectLists();
        SetMapMode(surface.Handle(), MM_ANISOTROPIC);
        SetWindowExtEx(surface.Handle(), 14400, 8100, nullptr);
        SetViewportExtEx(surface.Handle(), 1728, 972, nullptr);
        *drawn = page->RenderToDib(surface.Dc());
    }
    COLORREF operator()(int x, int y) const { return surface.At(x, y); }
    COLORREF AtPoint(double x, double y) const {
        return surface.At(static_cast<int>(std::lround(x * 2.4)), static_cast<int>(std::lround(y * 2.4)));
    }
};

// A point of the turned box, given in the box's own axes from its centre, on the slide.
void presDeckTurned(double u, double v, double* x, double* y) {
    const double t = kDeckTurn * M_PI / 180.0;
    *x = kDeckBoxLeft + kDeckBoxWidth / 2 + u * std::cos(t) + v * std::sin(t);
    *y = kDeckBoxTop + kDeckBoxHeight / 2 - u * std::sin(t) + v * std::cos(t);
}

// Whether a pixel, its three channels taken on average, is darker than a grey of the given level.
bool presDeckDark(COLORREF c, unsigned level) {
    return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 3 * level;
}

// The reader of one pixel of a 1728 x 972 picture the office exported.
auto presDeckPixelsOf(const std::vector<COLORREF>& pixels) {
    return [&pixels](int x, int y) { return pixels[static_cast<size_t>(y) * 1728 + static_cast<size_t>(x)]; };
}

// The first row, from the top, of dark pixels between columns left and right (pixels of a
// 1728 x 972 picture given by a reader of one pixel), -1 when there is none.
template <typename At>
int presDeckFirstInkRow(const At& at, int left, int right, int top, int bottom) {
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (presDeckDark(at(x, y), 96)) return y;
        }
    }
    return -1;
}

// The box of the leftmost mark within a part of a picture: the dark pixels of the columns from
// the first with any up to the next without (right and bottom past the last); empty when there
// are none.
template <typename At>
RECT presDeckFirstMark(const At& at, RECT part) {
    RECT box{part.right, part.bottom, part.left, part.top};
    for (int x = part.left; x < part.right; ++x) {
        bool ink = false;
        for (int y = part.top; y < part.bottom; ++y) {
            if (!presDeckDark(at(x, y), 96)) continue;
            ink = true;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
        if (!ink && box.left < box.right) break;
    }
    return box;
}

// The box of every dark pixel within a part of a picture, empty when there is none.
template <typename At>
RECT presDeckInkBox(const At& at, RECT part) {
    RECT box{part.right, part.bottom, part.left, part.top};
    for (int y = part.top; y < part.bottom; ++y) {
        for (int x = part.left; x < part.right; ++x) {
            if (!presDeckDark(at(x, y), 96)) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    return box;
}

// LibreOffice's own picture of a slide, 1728 x 972, as 0xRRGGBB pixels: exported as PNG
// through the program's slide export and drawn by the viewer's PNG module.
bool presDeckOfficePicture(const std::string& path, int slide, std::vector<COLORREF>* pixels) {
    CPPTAutomation& holder = presOfficeEnv()->Holder();
    const std::string png = path + ".png";
    if (!holder.GetPresentations() || !holder.OpenPresentation(path.c_str(), false, false) || !holder.GetSlides() ||
        !holder.CallRange(slide))
        return false;
    const bool exported = CPPTAutomation::CallExport2(holder.SlideRange(), 1728, 972, "png", png.c_str());
    holder.ReleaseSlide();
    holder.ReleaseSlides();
    if (!exported) return false;
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);  // with its separator
    if (bytes.empty() || !PDLoadPngModule(folder.c_str())) return false;
    DrawingSurface surface(1728, 972);
    if (PDPngDraw(surface.Handle(), 0, 0, 1728, 972, 0.0, bytes.data(), static_cast<DWORD>(bytes.size()), 0, FALSE,
                  FALSE) != 0)
        return false;
    pixels->assign(static_cast<size_t>(1728) * 972, 0);
    for (int y = 0; y < 972; ++y)
        for (int x = 0; x < 1728; ++x) (*pixels)[static_cast<size_t>(y) * 1728 + x] = surface.At(x, y);
    return true;
}

class PresDeckOffice : public ::testing::TestWithParam<const char*> {};

TEST_P(PresDeckOffice, ImportsTurnedShapesNotesHiddenSlidesTransitionsAndText) {
    const std::string& dir = presDeckFolder();
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/deck" + GetParam();
    std::vector<COLORREF> office;
    ASSERT_TRUE(presDeckOfficePicture(path, 2, &office));
    PresOfficeImport imported;
    EventDocument& doc = imported.doc;
    PresDeckRecords records;
    imported.importer.Engine().SetShapeLayerSink(presDeckSink, &records);
    ASSERT_TRUE(imported.From(path));
    ASSERT_EQ(doc.GetPageCount(), 3);
    ASSERT_EQ(records.shapes.size(), 3u);
    // Slides with titles make a document with page titles; the fonts their text uses are
    // recorded for the document.
    EXPECT_TRUE(doc.HasTitles());
    EXPECT_STREQ(doc.FindPageTitle(2), "Hidden slide");
    EXPECT_FALSE(doc.GetFontKeys().empty());

    // The turned rectangle: its unturned box and the model's clockwise angle.
    const std::vector<PresDeckShape>& first = records.shapes[0];
    ASSERT_EQ(first.size(), 5u);
    EXPECT_NEAR(first[1].left, kDeckBoxLeft, 1.0f);
    EXPECT_NEAR(first[1].top, kDeckBoxTop, 1.0f);
    EXPECT_NEAR(first[1].width, kDeckBoxWidth, 1.0f);
    EXPECT_NEAR(first[1].height, kDeckBoxHeight, 1.0f);
    EXPECT_NEAR(first[1].rotation, 360.0 - kDeckTurn, 1.0f);
    // The triangle, turned upside down by its vertical flip.
    EXPECT_NEAR(first[2].left, 432.0f, 1.0f);
    EXPECT_NEAR(first[2].top, 108.0f, 1.0f);
    EXPECT_NE(first[2].verticalFlip, 0);
    EXPECT_EQ(first[2].horizontalFlip, 0);
    EXPECT_EQ(first[2].rotation, 0.0f);
    // Dot 2 mm, dash 8 mm, gap 4 mm at 2 mm wide: a dash four times its dot, as the dash-dot's.
    EXPECT_EQ(first[3].dashStyle, 5);
    // A slanting line is its points: its box, not turned.
    EXPECT_NEAR(first[4].left, 560.0f, 1.0f);
    EXPECT_NEAR(first[4].top, 220.0f, 1.0f);
    EXPECT_NEAR(first[4].width, 130.0f, 1.0f);
    EXPECT_NEAR(first[4].height, 80.0f, 1.0f);
    EXPECT_EQ(first[4].rotation, 0.0f);

    CPDPage* page = doc.LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    {
        bool drawn = false;
        PresDeckPicture picture(page, &drawn);
        ASSERT_TRUE(drawn);
        // The turned box is blue along its own axes, and not where a clockwise turn would put it.
        for (const auto& at : {std::pair{0.0, 0.0}, std::pair{60.0, 0.0}, std::pair{-60.0, 0.0}, std::pair{0.0, 30.0},
                               std::pair{62.0, 28.0}, std::pair{-62.0, -28.0}}) {
            double x, y;
            presDeckTurned(at.first, at.second, &x, &y);
            EXPECT_EQ(picture.AtPoint(x, y), 0x3060C0u) << at.first << "," << at.second;
        }
        for (const auto& at : {std::pair{340.0, 174.0}, std::pair{236.0, 114.0}, std::pair{222.0, 112.0}}) {
            EXPECT_NE(picture.AtPoint(at.first, at.second), 0x3060C0u) << at.first << "," << at.second;
        }
        // Upside down: its broad side along the top, its point at the bottom.
        for (const auto& at : {std::pair{440.0, 112.0}, std::pair{532.0, 112.0}, std::pair{486.0, 190.0}})
            EXPECT_EQ(picture.AtPoint(at.first, at.second), 0x30A050u) << at.first << "," << at.second;
        for (const auto& at : {std::pair{440.0, 194.0}, std::pair{532.0, 194.0}})
            EXPECT_NE(picture.AtPoint(at.first, at.second), 0x30A050u) << at.first << "," << at.second;
        // The red line runs from its box's top left to its bottom right.
        for (const auto& at : {std::pair{573.0, 228.0}, std::pair{625.0, 260.0}, std::pair{677.0, 292.0}})
            EXPECT_EQ(picture.AtPoint(at.first, at.second), 0xE00000u) << at.first << "," << at.second;
        for (const auto& at : {std::pair{573.0, 292.0}, std::pair{677.0, 228.0}})
            EXPECT_NE(picture.AtPoint(at.first, at.second), 0xE00000u) << at.first << "," << at.second;
    }

    // The hidden slide is a page that is not shown; its transition fades smoothly, slowly, on
    // its own after three seconds. The first slide wipes to the right, fast, on a click.
    EXPECT_TRUE(doc.IsPageShown(0));
    EXPECT_TRUE(doc.IsPageShown(1));
    EXPECT_FALSE(doc.IsPageShown(2));
    {
        const PDTransitionInfo* wipe = page->GetTransition();
        ASSERT_NE(wipe, nullptr);
        EXPECT_EQ(wipe->effect, 2819);
        EXPECT_EQ(wipe->speed, 3);
        EXPECT_EQ(wipe->flags & 3, 1);
    }
    CPDPage* hidden = doc.LoadPage(2, false);
    ASSERT_NE(hidden, nullptr);
    {
        const PDTransitionInfo* fade = hidden->GetTransition();
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->effect, 3849);
        EXPECT_EQ(fade->speed, 1);
        EXPECT_EQ(fade->flags & 0x12, 0x12);
        EXPECT_EQ(fade->advance, 3000u);
    }

    // Notes and the Hebrew line reach the document as they were written.
    CPDPage* second = doc.LoadPage(1, false);
    ASSERT_NE(second, nullptr);
    // The bulleted body's first line stands where LibreOffice draws it: its first row of ink
    // within 2 pixels of the office's own picture at 1,728 pixels across.
    {
        bool drawn = false;
        PresDeckPicture picture(second, &drawn);
        ASSERT_TRUE(drawn);
        const auto officeAt = presDeckPixelsOf(office);
        const int ours = presDeckFirstInkRow(picture, 250, 900, 200, 500);
        const int theirs = presDeckFirstInkRow(officeAt, 250, 900, 200, 500);
        // Ink that starts inside the band, not at its edge: the row of a line, not of a page
        // read as all ink.
        ASSERT_GT(theirs, 200);
        // The office lays its .pptx form of the same text out 2.5 pt (6 pixels) lower than its
        // .odp form, with lines of font-independent spacing; the space above the first
        // paragraph (14 pt, 34 pixels) it must not add is far beyond either.
        EXPECT_NEAR(ours, theirs, 2);
        // The first paragraph's bullet, left of its text: the office's round bullet, drawn in
        // the face the office draws it with, as wide and as high as the office's and as far
        // left. (The office centres it on the line; the importer stands it on the baseline.)
        const RECT part{60, theirs - 20, 140, theirs + 60};
        const RECT oursBox = presDeckFirstMark(picture, part);
        const RECT theirsBox = presDeckFirstMark(officeAt, part);
        ASSERT_LT(theirsBox.left, theirsBox.right);
        ASSERT_GT(theirsBox.left, part.left);
        ASSERT_LT(oursBox.left, oursBox.right);
        EXPECT_NEAR(oursBox.left, theirsBox.left, 2);
        EXPECT_NEAR(oursBox.right - oursBox.left, theirsBox.right - theirsBox.left, 2);
        EXPECT_NEAR(oursBox.bottom - oursBox.top, theirsBox.bottom - theirsBox.top, 2);
        // The Hebrew line is drawn where the office draws it, though its face also draws the
        // bullets (in another character set).
        const RECT line{86, 720, 1642, 816};
        const RECT oursLine = presDeckInkBox(picture, line);
        const RECT theirsLine = presDeckInkBox(officeAt, line);
        ASSERT_LT(theirsLine.left, theirsLine.right);
        ASSERT_GT(theirsLine.left, line.left);
        ASSERT_LT(oursLine.left, oursLine.right) << "no Hebrew drawn";
        EXPECT_NEAR(oursLine.right, theirsLine.right, 4);
        EXPECT_NEAR(oursLine.right - oursLine.left, theirsLine.right - theirsLine.left, 8);
    }
    second->RebuildObjectLists();
    second->CollectNotesObjects();
    char* notes = second->GetText();
    EXPECT_STREQ(notes ? notes : "<none>", kDeckNotes);
    PDFree(notes);
    bool hebrew = false;
    for (CPDCompositeObject* c : presDeckComposites(second)) {
        for (WORD i = 0; i < c->GetChildCount(); ++i) {
            auto* shape = dynamic_cast<CPDShape*>(second->GetObjectByKey(static_cast<int>(c->GetChildAt(i)->key)));
            CPDTextBody* body = shape && shape->HasText() ? shape->GetTextBody(second) : nullptr;
            if (body) PDFree(body->GetText(false, second));  // reads its paragraphs
            for (CPDTextFrame* frame : body ? body->GetFrames() : std::vector<CPDTextFrame*>{}) {
                if (!frame->GetText()) continue;
                std::u16string text(reinterpret_cast<const char16_t*>(frame->GetText()), frame->GetTextSize() / 2);
                while (!text.empty() && (text.back() == u'\r' || text.back() == 0)) text.pop_back();
                hebrew = hebrew || text == kDeckHebrewWide;
            }
        }
    }
    EXPECT_TRUE(hebrew);
    // On a Hebrew system the page's text reads in its code page, letter for letter.
    {
        const UINT ansi = GetACP();
        ASSERT_TRUE(pd::kernel::setAnsiCodePage(1255));
        char* text = second->GetSlideText();
        pd::kernel::setAnsiCodePage(ansi);
        EXPECT_NE(std::string(text ? text : "").find("\xF9\xE5\xF8\xE4 \xE1\xF2\xE1\xF8\xE9\xFA"), std::string::npos)
            << (text ? text : "<none>");
        PDFree(text);
    }

    // Bullets: a round bullet on the first level, a dash on the second.
    ASSERT_EQ(records.bullets.size(), 3u);
    EXPECT_EQ(records.bullets[0].type, 1);
    EXPECT_EQ(records.bullets[0].character, 0x2022);
    EXPECT_EQ(records.bullets[1].character, 0x2013);
    EXPECT_EQ(records.bullets[2].character, 0x2022);
    // Each in the face the office draws it with, plain: its symbol font under the old name the
    // .pptx gives is drawn by the font that replaced it, which is installed; the .odp names no
    // face, and the office draws the bullet in the one the system gives for none, not the text's.
    ASSERT_EQ(records.bulletFaces.size(), 3u);
    for (size_t i = 0; i < records.bullets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records.bullets[i].useTextFont, 0);
        if (std::string(GetParam()) == ".pptx") {
            EXPECT_EQ(records.bulletFaces[i], "OpenSymbol");
        }
        EXPECT_FALSE(records.bulletFaces[i].empty());
        EXPECT_EQ(records.bullets[i].font.emboss, 0);
        EXPECT_EQ(records.bullets[i].font.shadow, 0);
    }
    imported.importer.Shutdown();
}

// Files the office cannot read as a presentation are refused, and nothing of them is imported.
TEST(PresDeckFiles, EmptyCutShortRandomAndMissingFilesAreRefused) {
    const std::string& dir = presDeckFolder();
    ASSERT_FALSE(dir.empty());
    auto bytesOf = [&dir](const char* name) {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string whole = bytesOf("deck.pptx");
    const std::string wholeOdp = bytesOf("deck.odp");
    ASSERT_GT(whole.size(), 2000u);
    ASSERT_GT(wholeOdp.size(), 2000u);
    std::string random(4096, '\0');
    unsigned seed = 12345;
    for (char& c : random) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    const struct {
        const char* name;
        std::string bytes;
        bool write;
    } cases[] = {
        {"empty.pptx", "", true},
        {"empty.odp", "", true},
        {"cut.pptx", whole.substr(0, whole.size() / 3), true},
        {"cut.odp", wholeOdp.substr(0, wholeOdp.size() / 3), true},
        {"random.pptx", random, true},
        {"random.odp", random, true},
        {"missing.pptx", "", false},
        {"missing.odp", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        if (c.write) std::ofstream(path, std::ios::binary) << c.bytes;
        TestApp app;
        EventDocument doc(&app);
        IPresentationImporter* importer = PresentationImporterFactory();
        ASSERT_NE(importer, nullptr);
        EXPECT_FALSE(importer->Open(path.c_str(), 0, 0));
        EXPECT_FALSE(importer->Import(path.c_str(), &doc, 0));
        EXPECT_EQ(doc.GetPageCount(), 0);
        ReleasePresentationImporter(&importer, true);
    }
}

bool presDeckAlive(int pid) { return pid > 0 && kill(pid, 0) == 0; }

// A file of /proc, or nothing when its process has just gone.
std::string presDeckProcFile(const char* pid, const char* name) {
    try {
        std::ifstream in(std::string("/proc/") + pid + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return std::string();
    }
}

// The processes of the office a helper started: they name the helper's pipe on their command
// line, the launcher and the office proper alike.
std::vector<int> presDeckOfficeProcesses(int helper) {
    std::vector<int> out;
    const std::string mark = "name=pdoffice" + std::to_string(helper) + ";";
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        if (presDeckProcFile(entry->d_name, "cmdline").find(mark) != std::string::npos) out.push_back(pid);
    }
    closedir(proc);
    return out;
}

// The helper a host runs, or 0.
int presDeckHelperOf(pid_t host) {
    int found = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    while (dirent* entry = readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const std::string line = presDeckProcFile(entry->d_name, "stat");
        const size_t close = line.rfind(')');
        int parent = 0;
        char state = 0;
        if (close == std::string::npos || std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
        const std::string command = presDeckProcFile(entry->d_name, "cmdline");
        if (parent == host && state != 'Z' && command.find("office_helper.py") != std::string::npos) found = pid;
    }
    closedir(proc);
    return found;
}

// Run by the test below in a process of its own, which it kills while this imports (both forms
// in turn, so that the import after the helper's end is the other form's).
TEST(PresDeckChild, ImportsUntilKilled) {
    const char* report = std::getenv("PD_DECK_CHILD_REPORT");
    const char* deck = std::getenv("PD_DECK_CHILD_DECK");
    if (!report || !deck) GTEST_SKIP() << "run by PresDeckHost.KilledMidImportLeavesNoOffice";
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
    {
        std::ofstream out(std::string(report) + ".part");
        out << presOfficeEnv()->HelperPid() << " " << presOfficeEnv()->OfficePid() << " " << presOfficeEnv()->Folder()
            << "\n";
    }
    ASSERT_EQ(std::rename((std::string(report) + ".part").c_str(), report), 0);
    // Both forms in turn: the deck named and its other twin.
    const std::string named = deck;
    const std::string stem = named.substr(0, named.rfind('.'));
    const std::string forms[] = {named, stem + (named.substr(stem.size()) == ".odp" ? ".pptx" : ".odp")};
    for (size_t turn = 0;; ++turn) {
        const std::string& path = forms[turn % 2];
        TestApp app;
        EventDocument doc(&app);
        PresentationImporter importer;
        if (importer.Open(path.c_str(), 0, 0)) importer.Import(path.c_str(), &doc, 0);
        importer.Shutdown();
    }
}

// A helper killed in the middle of an import leaves no process of its office behind, nor does a
// host killed in the middle of one: the host ends the office's group when it lets go of the
// helper, and the helper, seeing its host gone, ends every process it started.
TEST(PresDeckHost, KilledMidImportLeavesNoOffice) {
    const std::string& dir = presDeckFolder();
    ASSERT_FALSE(dir.empty());
    const std::string report = dir + "/child.txt";
    const std::string deck = dir + "/deck.odp";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("PD_DECK_CHILD_REPORT", report.c_str(), 1);
        setenv("PD_DECK_CHILD_DECK", deck.c_str(), 1);
        execl("/proc/self/exe", "/proc/self/exe", "--gtest_filter=PresDeckChild.ImportsUntilKilled",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The host and whatever it started go on every path out of this test.
    struct Host {
        pid_t pid;
        std::vector<int> helpers;
        ~Host() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            for (int helper : helpers) {
                for (int office : presDeckOfficeProcesses(helper)) kill(office, SIGKILL);
                if (presDeckAlive(helper)) kill(helper, SIGKILL);
            }
        }
    } host{child, {}};
    int helper = 0, office = 0;
    std::string folder;
    for (int i = 0; i < 1800 && !office; ++i) {
        std::ifstream in(report);
        if (!(in >> helper >> office >> folder)) {
            office = 0;
            usleep(100000);
        }
    }
    ASSERT_GT(office, 0);
    host.helpers.push_back(helper);
    ASSERT_TRUE(presDeckAlive(helper));
    // The launcher and the office proper.
    EXPECT_GE(presDeckOfficeProcesses(helper).size(), 2u);
    usleep(1500000);  // into the import
    // A helper that ends without ending its office: the host ends the office's whole group
    // when it lets go of the helper, and goes on with a helper of its own.
    ASSERT_EQ(kill(helper, SIGKILL), 0);
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        gone = presDeckOfficeProcesses(helper).empty();
        if (!gone) usleep(100000);
    }
    EXPECT_TRUE(gone) << "office of helper " << helper;
    int next = 0;
    for (int i = 0; i < 1800 && !next; ++i) {
        next = presDeckHelperOf(child);
        if (!next || presDeckOfficeProcesses(next).size() < 2) {
            next = 0;
            usleep(100000);
        }
    }
    ASSERT_GT(next, 0);
    host.helpers.push_back(next);
    helper = next;
    usleep(1500000);  // into the next import
    ASSERT_EQ(kill(child, SIGKILL), 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    host.pid = 0;
    gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        gone = !presDeckAlive(helper) && presDeckOfficeProcesses(helper).empty();
        if (!gone) usleep(100000);
    }
    EXPECT_TRUE(gone) << "helper " << helper << " office " << office;
    // Nor the sockets of their offices' call pipes, which the office makes in /tmp under its
    // helper's id: the host removed the first helper's, the second helper its own.
    for (int ended : host.helpers) {
        const std::string pipe = "/tmp/OSL_PIPE_" + std::to_string(getuid()) + "_pdoffice" + std::to_string(ended);
        EXPECT_NE(access(pipe.c_str(), F_OK), 0) << pipe;
    }
    if (!folder.empty() && folder.rfind("/tmp/pres_office.", 0) == 0) {
        EXPECT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    }
}

// Two slides: the first brings every letter of the second, whose only character new to the
// document is the bullet of its list.
std::string presBulletDeckDocument() {
    std::string d = PRES_OFFICE_DOCUMENT_START;
    d += "<office:styles/><office:automatic-styles><style:style style:name=\"pr1\" style:family=\"presentation\"/>"
         PRES_DECK_PLAIN_STYLE
         "<text:list-style style:name=\"dots\"><text:list-level-style-bullet text:level=\"1\""
         " text:bullet-char=\"\xE2\x80\xA2\"><style:list-level-properties text:space-before=\"0pt\""
         " text:min-label-width=\"18pt\"/></text:list-level-style-bullet></text:list-style>"
         PRES_DECK_WIDE_MASTER;
    d += "<draw:page draw:name=\"Plain\" draw:master-page-name=\"Default\">" + presDeckTitle("First and second point") +
         "<draw:frame draw:style-name=\"plain\" svg:x=\"36pt\" svg:y=\"90pt\" svg:width=\"648pt\" svg:height=\"60pt\">"
         "<draw:text-box><text:p>First point, second point.</text:p></draw:text-box></draw:frame></draw:page>";
    d += "<draw:page draw:name=\"Listed\" draw:master-page-name=\"Default\">" + presDeckTitle("Points") +
         "<draw:frame presentation:style-name=\"pr1\" presentation:class=\"outline\" svg:x=\"36pt\" svg:y=\"90pt\""
         " svg:width=\"648pt\" svg:height=\"200pt\"><draw:text-box><text:list text:style-name=\"dots\"><text:list-item>"
         "<text:p>First point</text:p></text:list-item><text:list-item><text:p>Second point</text:p></text:list-item>"
         "</text:list></draw:text-box></draw:frame></draw:page>";
    d += "</office:presentation></office:body></office:document>";
    return d;
}

// The boxes of ink between columns left and right, one per run of rows holding ink, from the top.
template <typename At>
std::vector<RECT> presDeckInkBoxes(const At& at, int left, int right, int top, int bottom) {
    std::vector<RECT> boxes;
    bool open = false;
    for (int y = top; y < bottom; ++y) {
        int first = -1, last = -1;
        for (int x = left; x < right; ++x) {
            if (presDeckDark(at(x, y), 128)) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) {
            open = false;
            continue;
        }
        if (!open) boxes.push_back(RECT{first, y, last + 1, y + 1});
        RECT& box = boxes.back();
        box.left = std::min<LONG>(box.left, first);
        box.right = std::max<LONG>(box.right, last + 1);
        box.bottom = y + 1;
        open = true;
    }
    return boxes;
}

// A bullet that is the only new character of its slide is recorded with the slide's fonts and
// drawn as wide as LibreOffice draws it, before each item.
TEST(PresDeckBullets, ABulletThatIsTheSlidesOnlyNewCharacterIsDrawn) {
    std::string stem;
    ASSERT_TRUE(presOfficeSaveForms("bullets", presBulletDeckDocument(), {".odp"}, &stem));
    const std::string path = stem + ".odp";
    std::vector<COLORREF> office;
    ASSERT_TRUE(presDeckOfficePicture(path, 2, &office));
    PresOfficeImport imported;
    EventDocument& doc = imported.doc;
    ASSERT_TRUE(imported.From(path));
    ASSERT_EQ(doc.GetPageCount(), 2);
    CPDPage* listed = doc.LoadPage(1, false);
    ASSERT_NE(listed, nullptr);
    bool drawn = false;
    PresDeckPicture picture(listed, &drawn);
    ASSERT_TRUE(drawn);
    // The bullets stand left of the items' text (which starts 54 pt in, at 130 pixels).
    const std::vector<RECT> ours = presDeckInkBoxes(picture, 60, 125, 200, 600);
    const std::vector<RECT> theirs = presDeckInkBoxes(presDeckPixelsOf(office), 60, 125, 200, 600);
    ASSERT_EQ(theirs.size(), 2u);
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(ours[i].right - ours[i].left, 6);
        EXPECT_NEAR(ours[i].right - ours[i].left, theirs[i].right - theirs[i].left, 2);
        EXPECT_NEAR(ours[i].bottom - ours[i].top, theirs[i].bottom - theirs[i].top, 2);
        // LibreOffice itself sets its .odp form's bullet 4 pixels further right than its
        // .pptx form's; the rule here gives the latter's place.
        EXPECT_NEAR(ours[i].left, theirs[i].left, 5);
    }
    imported.importer.Shutdown();
}

// A slide whose master shows the date, the footer and the slide number in three places along
// its foot, in the office's own face and size for them.
std::string presFooterDeckDocument() {
    std::string d = presDeckPlainOpening();
    d += "<style:style style:name=\"shown\" style:family=\"drawing-page\"><style:drawing-page-properties"
         " presentation:display-footer=\"true\" presentation:display-page-number=\"true\""
         " presentation:display-date-time=\"true\"/></style:style>"
         "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"720pt\""
         " fo:page-height=\"405pt\" style:print-orientation=\"landscape\"/></style:page-layout>"
         "</office:automatic-styles><office:master-styles>"
         "<style:master-page style:name=\"Fields\" style:page-layout-name=\"pm1\">";
    auto place = [](const char* kind, int x, const char* content) {
        return std::string("<draw:frame draw:style-name=\"plain\" presentation:class=\"") + kind + "\" svg:x=\"" +
               std::to_string(x) + "pt\" svg:y=\"360pt\" svg:width=\"200pt\" svg:height=\"30pt\"><draw:text-box>"
               "<text:p>" + content + "</text:p></draw:text-box></draw:frame>";
    };
    d += place("date-time", 36, "<presentation:date-time/>");
    d += place("footer", 260, "<presentation:footer/>");
    d += place("page-number", 484, "<text:page-number>&lt;number&gt;</text:page-number>");
    d += "</style:master-page></office:master-styles><office:body><office:presentation>"
         "<presentation:footer-decl presentation:name=\"f1\">Orvane sample</presentation:footer-decl>"
         "<presentation:date-time-decl presentation:name=\"d1\" presentation:source=\"fixed\">2026-12-15"
         "</presentation:date-time-decl>"
         "<draw:page draw:name=\"Footed\" draw:master-page-name=\"Fields\" draw:style-name=\"shown\""
         " presentation:use-footer-name=\"f1\" presentation:use-date-time-name=\"d1\"/>"
         "</office:presentation></office:body></office:document>";
    return d;
}

// The words of a line of ink between rows top and bottom, left to right: runs of columns holding
// ink, a run ending where no ink follows for at least `gap` columns.
template <typename At>
std::vector<std::pair<int, int>> presDeckWords(const At& at, int top, int bottom, int gap) {
    std::vector<std::pair<int, int>> words;
    for (int x = 0; x < 1728; ++x) {
        bool ink = false;
        for (int y = top; y < bottom && !ink; ++y) ink = presDeckDark(at(x, y), 128);
        if (!ink) continue;
        if (words.empty() || x - words.back().second > gap) words.emplace_back(x, x);
        words.back().second = x;
    }
    return words;
}

// A one-slide deck saved once in both forms, the given form's slide as LibreOffice pictures it
// and as the importer's page draws it.
struct PresDeckSlide {
    PresOfficeImport imported;
    std::vector<COLORREF> office;
    std::unique_ptr<PresDeckPicture> picture;

    ::testing::AssertionResult From(const std::string& name, const std::string& document, const char* form) {
        static std::map<std::string, std::string> stems;
        std::string& stem = stems[name];
        if (stem.empty()) {
            const ::testing::AssertionResult saved = presOfficeSaveForms(name, document, {".odp", ".pptx"}, &stem);
            if (!saved) return saved;
        }
        const std::string path = stem + form;
        if (!presDeckOfficePicture(path, 1, &office)) return ::testing::AssertionFailure() << "no picture of " << path;
        if (const ::testing::AssertionResult done = imported.From(path); !done) return done;
        if (imported.doc.GetPageCount() != 1) return ::testing::AssertionFailure() << imported.doc.GetPageCount() << " pages";
        CPDPage* page = imported.doc.LoadPage(0, false);
        if (!page) return ::testing::AssertionFailure() << "no page";
        bool drawn = false;
        picture = std::make_unique<PresDeckPicture>(page, &drawn);
        return drawn ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "not drawn";
    }
};

class PresDeckFooters : public ::testing::TestWithParam<const char*> {};

// The date, footer and number that the importer puts in place of the master's markers, laid out
// by the importer itself, stand word for word where LibreOffice draws them.
TEST_P(PresDeckFooters, TheSlidesFooterTextsStandWordForWordWhereTheProgramDrawsThem) {
    PresDeckSlide slide;
    ASSERT_TRUE(slide.From("footers", presFooterDeckDocument(), GetParam()));
    // The places' rows, 360 to 390 pt; words are apart by a space, letters by less than 4 points.
    const auto ours = presDeckWords(*slide.picture, 864, 936, 9);
    const auto theirs = presDeckWords(presDeckPixelsOf(slide.office), 864, 936, 9);
    ASSERT_EQ(theirs.size(), 4u);  // 2026-12-15, Orvane, sample, 1
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(ours[i].first, theirs[i].first, 2);
        EXPECT_NEAR(ours[i].second, theirs[i].second, 2);
    }
    slide.imported.importer.Shutdown();
}

// A 40 x 30 pixel PNG of red and cream squares that carries no resolution (no pHYs chunk).
constexpr char kPresDeckSquaresPng[] =
    "iVBORw0KGgoAAAANSUhEUgAAACgAAAAeCAIAAADRv8uKAAAAPklEQVR42mP49eEEHnRCQwMPokQvw6jFoxaPWjxqMdkW085o/HpHLR61eNTi"
    "UYvJt3i0khi1eNTiUYuHnMUAwfDh6b7/17QAAAAASUVORK5CYII=";

// A slide holding the squares picture drawn at (100, 100) pt, width x height pt large.
std::string presPictureDeckDocument(const char* width = "200pt", const char* height = "150pt") {
    std::string d = presDeckPlainOpening();
    d += PRES_DECK_WIDE_MASTER
         "<draw:page draw:name=\"Pictured\" draw:master-page-name=\"Default\">"
         "<draw:frame draw:style-name=\"plain\" svg:x=\"100pt\" svg:y=\"100pt\" svg:width=\"";
    d += width;
    d += "\" svg:height=\"";
    d += height;
    d += "\"><draw:image><office:binary-data>";
    d += kPresDeckSquaresPng;
    d += "</office:binary-data></draw:image></draw:frame></draw:page>"
         "</office:presentation></office:body></office:document>";
    return d;
}

class PresDeckPictures : public ::testing::TestWithParam<const char*> {};

// A picture drawn at nearly seven times its own size, which the program hands over as an
// enhanced metafile of the shape, fills the shape: its four edges stand where LibreOffice draws
// them.
TEST_P(PresDeckPictures, APictureFillsItsShapeToTheEdgesTheProgramDraws) {
    PresDeckSlide slide;
    ASSERT_TRUE(slide.From("pictures", presPictureDeckDocument(), GetParam()));
    // The shape stands from (240, 240) to (720, 600) pixels; its red squares touch every edge.
    const RECT part{200, 200, 760, 640};
    const RECT ours = presDeckInkBox(*slide.picture, part);
    const RECT theirs = presDeckInkBox(presDeckPixelsOf(slide.office), part);
    EXPECT_NEAR(theirs.left, 240, 2);
    EXPECT_NEAR(theirs.right, 720, 2);
    EXPECT_NEAR(ours.left, theirs.left, 1);
    EXPECT_NEAR(ours.top, theirs.top, 1);
    EXPECT_NEAR(ours.right, theirs.right, 1);
    EXPECT_NEAR(ours.bottom, theirs.bottom, 1);
    slide.imported.importer.Shutdown();
}

// The bytes of base64 text (no line breaks; padding ends it).
std::string presDeckBase64(const char* text) {
    std::string out;
    unsigned bits = 0;
    int held = 0;
    for (const char* c = text; *c && *c != '='; ++c) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, *c);
        if (!at) return std::string();
        bits = bits << 6 | static_cast<unsigned>(at - digits);
        held += 6;
        if (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xFF));
        }
    }
    return out;
}

// The pixels of PNG bytes drawn at their own size by the viewer's PNG module; empty when the
// bytes are no PNG of that size.
std::vector<DWORD> presDeckPngPixels(const std::string& png, int width, int height) {
    if (png.size() < 24 || png.compare(12, 4, "IHDR") != 0) return {};
    auto be32 = [&](size_t at) {
        return static_cast<int>(static_cast<unsigned char>(png[at]) << 24 | static_cast<unsigned char>(png[at + 1]) << 16 |
                                static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]));
    };
    if (be32(16) != width || be32(20) != height) return {};
    DrawingSurface surface(width, height);
    if (PDPngDraw(surface.Handle(), 0, 0, width, height, 0.0, png.data(), static_cast<DWORD>(png.size()), 0, FALSE,
                  FALSE) != 0)
        return {};
    return surface.Pixels();
}

// The picture of the first picture shape a slide's import read: its box and its image's bytes.
struct PresDeckPictureRecord {
    int pictures = 0;
    float left = 0, top = 0, width = 0, height = 0;
    LONG imageFormat = -1;
    std::string image;
};

void presDeckPictureSink(void* context, const ImportedShapeEntry& e, int layer) {
    auto& out = *static_cast<PresDeckPictureRecord*>(context);
    if (layer != 1) return;
    for (LONG i = 0; i < e.itemCount; ++i) {
        const ImportedShape* r = e.shapes ? e.shapes[i] : nullptr;
        const void* content = e.contents ? e.contents[i] : nullptr;
        if (!r || r->importKind != 13 || !content || *static_cast<const LONG*>(content) == 0) continue;
        const auto* picture = static_cast<const ImportedPicture*>(content);
        if (out.pictures++) continue;
        out.left = r->left, out.top = r->top, out.width = r->width, out.height = r->height;
        out.imageFormat = picture->image.format;
        if (picture->image.data)
            out.image.assign(reinterpret_cast<const char*>(picture->image.data), picture->image.totalSize);
    }
}

// A picture without a resolution shown at 0.8 times its own size (40 x 30 pixels at 96 dpi,
// 30 x 22.5 pt) is taken at its own size, its own 40 x 30 pixels, and keeps its displayed box.
TEST_P(PresDeckPictures, APictureWithoutResolutionKeepsItsPixelsAndItsBox) {
    std::string stem;
    ASSERT_TRUE(presOfficeSaveForms("unresolved", presPictureDeckDocument("24pt", "18pt"), {GetParam()}, &stem));
    PresOfficeImport imported;
    PresDeckPictureRecord record;
    imported.importer.Engine().SetShapeLayerSink(presDeckPictureSink, &record);
    ASSERT_TRUE(imported.From(stem + GetParam()));
    ASSERT_EQ(record.pictures, 1);
    EXPECT_NEAR(record.left, 100.0f, 0.1f);
    EXPECT_NEAR(record.top, 100.0f, 0.1f);
    EXPECT_NEAR(record.width, 24.0f, 0.1f);
    EXPECT_NEAR(record.height, 18.0f, 0.1f);
    EXPECT_EQ(record.imageFormat, 2);
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
    folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
    ASSERT_TRUE(PDLoadPngModule(folder.c_str()));
    const std::vector<DWORD> source = presDeckPngPixels(presDeckBase64(kPresDeckSquaresPng), 40, 30);
    ASSERT_EQ(source.size(), 40u * 30u);
    const std::vector<DWORD> exported = presDeckPngPixels(record.image, 40, 30);
    ASSERT_EQ(exported.size(), source.size()) << "the picture was not taken at its own 40 x 30 pixels";
    // Each pixel is the source's, or (where the office's drawing falls half a pixel off) a blend
    // of the source's and a neighbour's: each channel between theirs.
    auto channel = [](DWORD c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
    auto between = [&](DWORD c, DWORD a, DWORD b) {
        for (int shift : {0, 8, 16}) {
            const int low = std::min(channel(a, shift), channel(b, shift)), high = std::max(channel(a, shift), channel(b, shift));
            if (channel(c, shift) < low - 8 || channel(c, shift) > high + 8) return false;
        }
        return true;
    };
    int differing = 0;
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const DWORD ours = exported[static_cast<size_t>(y) * 40 + x], theirs = source[static_cast<size_t>(y) * 40 + x];
            bool near = between(ours, theirs, theirs);
            for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
                if (x + dx >= 0 && x + dx < 40 && y + dy >= 0 && y + dy < 30)
                    near = near || between(ours, theirs, source[static_cast<size_t>(y + dy) * 40 + (x + dx)]);
            }
            differing += near ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    imported.importer.Shutdown();
}

// A slide holding a Windows metafile picture of an inch (a green triangle and an orange ellipse,
// outlined) drawn 160 pt large at (60, 60) pt, and a five-pointed star of the office's own
// geometry (which the program draws as a picture), 150 pt large at (300, 60) pt.
std::string presMetafileDeckDocument() {
    std::string d = PRES_OFFICE_DOCUMENT_START;
    d += "<office:styles/><office:automatic-styles>"
         "<style:style style:name=\"plain\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"none\""
         " draw:stroke=\"none\"/></style:style>"
         "<style:style style:name=\"star\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"solid\""
         " draw:fill-color=\"#3366cc\" draw:stroke=\"solid\" svg:stroke-color=\"#000000\"/></style:style>"
         "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"720pt\""
         " fo:page-height=\"405pt\" style:print-orientation=\"landscape\"/></style:page-layout>"
         "</office:automatic-styles><office:master-styles><style:master-page style:name=\"Default\""
         " style:page-layout-name=\"pm1\"/></office:master-styles><office:body><office:presentation>"
         "<draw:page draw:name=\"Metafiles\" draw:master-page-name=\"Default\">"
         "<draw:frame draw:style-name=\"plain\" svg:x=\"60pt\" svg:y=\"60pt\" svg:width=\"160pt\" svg:height=\"160pt\">"
         "<draw:image><office:binary-data>"
         "183GmgAAAAAAAOgD6APoAwAAAAD5VAEACQAAA0UAAAABAAoAAAAAAAUAAAALAgAAAAAFAAAADALoA+gDBwAAAPwCAAAwkPAAAAAEAAAALQEAAAoA"
         "AAAkAwMA9AEyALYDtgMyALYDBAAAAPABAAAHAAAA/AIAAP+MAAAAAAQAAAAtAQAABwAAABgEvALuAiwB+gAEAAAA8AEAAAMAAAAAAA=="
         "</office:binary-data></draw:image></draw:frame>"
         "<draw:custom-shape draw:style-name=\"star\" svg:x=\"300pt\" svg:y=\"60pt\" svg:width=\"150pt\""
         " svg:height=\"150pt\"><draw:enhanced-geometry svg:viewBox=\"0 0 21600 21600\" draw:type=\"star5\""
         " draw:enhanced-path=\"M 10797 0 L 8278 8256 0 8256 6722 13405 4198 21600 10797 16580 17401 21600 14878"
         " 13405 21600 8256 13321 8256 10797 0 Z N\"/></draw:custom-shape>"
         "</draw:page></office:presentation></office:body></office:document>";
    return d;
}

// The metafile pictures a slide's import read: how many came from the program's copy (bits in
// memory of their own, with the copy's extent).
struct PresDeckCopiedPictures {
    int copied = 0, others = 0;
};

void presDeckCopiedSink(void* context, const ImportedShapeEntry& e, int layer) {
    auto& out = *static_cast<PresDeckCopiedPictures*>(context);
    if (layer != 1) return;
    for (LONG i = 0; i < e.itemCount; ++i) {
        const auto* m = static_cast<const ImportedMetafile*>(e.contents ? e.contents[i] : nullptr);
        if (!m || m->valid != 0) continue;
        const bool copy = m->format == 1 && m->bits && m->memory && m->mappingMode == MM_ANISOTROPIC && m->xExtent > 0;
        ++(copy ? out.copied : out.others);
    }
}

// Whether a pixel holds ink: any channel below a light grey.
bool presDeckInked(COLORREF c) { return ((c >> 16) & 0xFF) < 224 || ((c >> 8) & 0xFF) < 224 || (c & 0xFF) < 224; }

class PresDeckMetafiles : public ::testing::TestWithParam<const char*> {};

// A metafile picture and a star of the office's own geometry, read as the program's copies of
// them (outside picture-export mode), draw as LibreOffice draws the slide: each one's ink fills
// the box LibreOffice's does to within 2 pixels, and nearly every pixel of it has LibreOffice's
// colour. (The star's box is its enhanced-metafile frame, the office's bound rectangle and a
// margin: it stands a pixel wider and higher than the office's.)
TEST_P(PresDeckMetafiles, ShapesReadAsTheProgramsCopiesDrawAsTheProgramDoes) {
    PresDeckSlide slide;
    PresDeckCopiedPictures pictures;
    slide.imported.importer.Engine().SetShapeLayerSink(presDeckCopiedSink, &pictures);
    ASSERT_TRUE(slide.From("metafiles", presMetafileDeckDocument(), GetParam()));
    EXPECT_EQ(pictures.copied, 2);
    EXPECT_EQ(pictures.others, 0);
    const auto office = presDeckPixelsOf(slide.office);
    // The picture stands from (144, 144) to (528, 528) pixels, the star from (720, 144) to
    // (1080, 504); each part holds one with a margin.
    for (const RECT part : {RECT{120, 120, 560, 560}, RECT{696, 120, 1104, 528}}) {
        SCOPED_TRACE(part.left);
        RECT ours{part.right, part.bottom, part.left, part.top}, theirs = ours;
        int inked = 0, agreeing = 0;
        for (int y = part.top; y < part.bottom; ++y) {
            for (int x = part.left; x < part.right; ++x) {
                const COLORREF a = (*slide.picture)(x, y), b = office(x, y);
                for (auto [box, c] : {std::pair{&ours, a}, std::pair{&theirs, b}}) {
                    if (!presDeckInked(c)) continue;
                    *box = {std::min<LONG>(box->left, x), std::min<LONG>(box->top, y), std::max<LONG>(box->right, x + 1),
                            std::max<LONG>(box->bottom, y + 1)};
                }
                if (!presDeckInked(b)) continue;
                ++inked;
                bool near = true;
                for (int shift : {0, 8, 16})
                    near = near && std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) <= 48;
                agreeing += near ? 1 : 0;
            }
        }
        ASSERT_GT(inked, 1000);
        EXPECT_NEAR(ours.left, theirs.left, 2);
        EXPECT_NEAR(ours.top, theirs.top, 2);
        EXPECT_NEAR(ours.right, theirs.right, 2);
        EXPECT_NEAR(ours.bottom, theirs.bottom, 2);
        // The pixels that differ are the edges' smoothing, which the office draws and the page does not.
        EXPECT_GE(agreeing, inked * 92 / 100) << agreeing << " of " << inked;
    }
    slide.imported.importer.Shutdown();
}

// Three slides of one text box each in one face: the first brings "AB" (and with it every
// Latin-1 character, which an import records up front), the second Greek "\u03B1\u03B2", the
// third draws "A\u03B1", characters of both earlier slides and none of its own.
std::string presFontDeckDocument() {
    std::string d = presDeckPlainOpening();
    d += "<style:style style:name=\"dejavu\" style:family=\"text\"><style:text-properties style:font-name=\"DejaVu Sans\""
         " fo:font-family=\"'DejaVu Sans'\" fo:font-size=\"24pt\"/></style:style>"
         PRES_DECK_WIDE_MASTER;
    for (const char* text : {"AB", "\xCE\xB1\xCE\xB2", "A\xCE\xB1"}) {
        d += std::string("<draw:page draw:master-page-name=\"Default\"><draw:frame draw:style-name=\"plain\" svg:x=\"36pt\"") +
             " svg:y=\"90pt\" svg:width=\"648pt\" svg:height=\"60pt\"><draw:text-box><text:p><text:span"
             " text:style-name=\"dejavu\">" + text + "</text:span></text:p></draw:text-box></draw:frame></draw:page>";
    }
    d += "</office:presentation></office:body></office:document>";
    return d;
}

// A slide that draws characters earlier slides brought refers to the tables holding those
// slides' font references, so that a participant loading only that page gets the glyphs; each
// imported slide's objects are stored in a table of their own.
TEST(PresDeckFonts, ASlideDrawingEarlierCharactersRefersToTheTablesOfTheirFonts) {
    std::string stem;
    ASSERT_TRUE(presOfficeSaveForms("fonts", presFontDeckDocument(), {".odp"}, &stem));
    PresOfficeImport imported;
    EventDocument& doc = imported.doc;
    ASSERT_TRUE(imported.From(stem + ".odp"));
    ASSERT_EQ(doc.GetPageCount(), 3);
    // The tables of the two font references: the first slide's and the second's.
    std::vector<int> tables;
    for (DWORD key : doc.GetFontKeys()) tables.push_back(KeyHighPart(key));
    std::sort(tables.begin(), tables.end());
    ASSERT_EQ(tables.size(), 2u);
    ASSERT_NE(tables[0], tables[1]);
    CPDPage* third = doc.LoadPage(2, false);
    ASSERT_NE(third, nullptr);
    for (int table : tables) {
        SCOPED_TRACE(table);
        EXPECT_TRUE(third->GetHeader()->HasTableRef(static_cast<WORD>(table)));
    }
    imported.importer.Shutdown();
}

// A slide with a linked phrase in a named text box and the same words, without a link, in
// another box.
std::string presLinkDeckDocument() {
    std::string d = PRES_OFFICE_DOCUMENT_START;
    d.insert(d.find(" office:version="), " xmlns:xlink=\"http://www.w3.org/1999/xlink\"");
    d += "<office:styles/><office:automatic-styles><style:style style:name=\"pr1\" style:family=\"presentation\"/>"
         PRES_DECK_PLAIN_STYLE
         PRES_DECK_WIDE_MASTER
         "<draw:page draw:name=\"Links\" draw:master-page-name=\"Default\">"
         "<draw:frame draw:name=\"Linked\" draw:style-name=\"plain\" svg:x=\"36pt\" svg:y=\"90pt\" svg:width=\"648pt\""
         " svg:height=\"60pt\"><draw:text-box><text:p>Visit the <text:a xlink:type=\"simple\""
         " xlink:href=\"https://example.org/\">example site</text:a> today</text:p></draw:text-box></draw:frame>"
         "<draw:frame draw:name=\"Plain\" draw:style-name=\"plain\" svg:x=\"36pt\" svg:y=\"200pt\" svg:width=\"648pt\""
         " svg:height=\"60pt\"><draw:text-box><text:p>Visit the example site today</text:p></draw:text-box></draw:frame>"
         "</draw:page></office:presentation></office:body></office:document>";
    return d;
}

struct PresLinkRun {
    std::u16string text;
    LONG underline;
    DWORD color;
    bool linked;  // of the box holding the link
    float left, top, width, height;
};

struct PresLinkRecords {
    std::vector<PresLinkRun> runs;
    DWORD accent = 0;  // the scheme's hyperlink colour
};

// Each run of a shape's text that holds characters, given with its text.
template <typename Visit>
void presDeckEachRun(const ImportedShape& r, Visit visit) {
    for (LONG p = 0; p < r.text.paragraphCount; ++p) {
        const ImportedParagraph& para = r.text.paragraphs[p];
        for (LONG k = 0; k < para.runCount; ++k) {
            const ImportedRun& run = para.runs[k];
            if (!run.text || run.length <= 0) continue;
            visit(run, std::u16string(reinterpret_cast<const char16_t*>(run.text), static_cast<size_t>(run.length)));
        }
    }
}

void presLinkSink(void* context, const ImportedShapeEntry& e, int layer) {
    auto& out = *static_cast<PresLinkRecords*>(context);
    if (layer == 1 && e.scheme) out.accent = e.scheme->colors[6];
    presDeckEachSlideShape(e, layer, [&](const ImportedShape* r) {
        if (!r->hasText) return;
        const bool linked = r->top < 150.0f;
        presDeckEachRun(*r, [&](const ImportedRun& run, std::u16string text) {
            out.runs.push_back({std::move(text), run.font.underline, run.color, linked, run.left, run.top, run.width,
                                run.height});
        });
    });
}

// A one-slide deck saved in the given form and imported, the shapes of its layers handed to the
// sink as the import meets them.
::testing::AssertionResult presDeckImportSlide(PresOfficeImport& imported, const std::string& name,
                                               const std::string& document, const char* form,
                                               CPPTImporter::ShapeLayerSink sink, void* records) {
    std::string stem;
    if (const ::testing::AssertionResult saved = presOfficeSaveForms(name, document, {form}, &stem); !saved) return saved;
    imported.importer.Engine().SetShapeLayerSink(sink, records);
    if (const ::testing::AssertionResult done = imported.From(stem + form); !done) return done;
    if (imported.doc.GetPageCount() != 1) return ::testing::AssertionFailure() << imported.doc.GetPageCount() << " pages";
    return ::testing::AssertionSuccess();
}

class PresDeckLinks : public ::testing::TestWithParam<const char*> {};

// The linked words of a slide are read from the office's URL fields and drawn underlined in the
// scheme's hyperlink colour; the same words in another box stay as they were.
TEST_P(PresDeckLinks, ALinkedPhraseIsUnderlinedInTheHyperlinkColour) {
    PresOfficeImport imported;
    EventDocument& doc = imported.doc;
    PresLinkRecords records;
    ASSERT_TRUE(presDeckImportSlide(imported, "links", presLinkDeckDocument(), GetParam(), presLinkSink, &records));
    // The linked box's run is cut at the link; the other box's same words are one plain run.
    std::vector<const PresLinkRun*> linked, plain;
    for (const PresLinkRun& r : records.runs) (r.linked ? linked : plain).push_back(&r);
    ASSERT_EQ(linked.size(), 3u);
    EXPECT_TRUE(linked[0]->text == u"Visit the ");
    EXPECT_TRUE(linked[1]->text == u"example site");
    EXPECT_TRUE(linked[2]->text == u" today");
    EXPECT_EQ(linked[0]->underline, 0);
    EXPECT_EQ(linked[1]->underline, 1);
    EXPECT_EQ(linked[2]->underline, 0);
    EXPECT_EQ(linked[1]->color, records.accent);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_TRUE(plain[0]->text == u"Visit the example site today");
    EXPECT_EQ(plain[0]->underline, 0);

    // Drawn: a line of ink under the linked words only.
    CPDPage* page = doc.LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    bool drawn = false;
    PresDeckPicture picture(page, &drawn);
    ASSERT_TRUE(drawn);
    auto underlined = [&](const PresLinkRun& r) {
        const int left = static_cast<int>((r.left + 2) * 2.4f), right = static_cast<int>((r.left + r.width - 2) * 2.4f);
        const int top = static_cast<int>((r.top + r.height * 0.6f) * 2.4f);
        const int bottom = static_cast<int>((r.top + r.height * 1.2f) * 2.4f);
        for (int y = top; y < bottom && right > left; ++y) {
            int ink = 0;
            for (int x = left; x < right; ++x) ink += presDeckDark(picture(x, y), 160) ? 1 : 0;
            if (ink * 10 >= (right - left) * 9) return true;
        }
        return false;
    };
    EXPECT_FALSE(underlined(*linked[0]));
    EXPECT_TRUE(underlined(*linked[1]));
    EXPECT_FALSE(underlined(*linked[2]));
    EXPECT_FALSE(underlined(*plain[0]));
    imported.importer.Shutdown();
}

// A slide with a run in a face that lacks one of its characters (DejaVu Sans has no U+4E00) and
// a shape flipped upside down with text.
std::string presCopyDeckDocument() {
    std::string d = presDeckPlainOpening();
    d += "<style:style style:name=\"dejavu\" style:family=\"text\"><style:text-properties style:font-name=\"DejaVu Sans\""
         " fo:font-family=\"'DejaVu Sans'\" fo:font-size=\"24pt\" fo:language=\"en\" fo:country=\"US\""
         " style:language-asian=\"en\" style:country-asian=\"US\"/></style:style>"
         PRES_DECK_WIDE_MASTER
         "<draw:page draw:name=\"Copies\" draw:master-page-name=\"Default\">"
         "<draw:frame draw:name=\"Mixed\" draw:style-name=\"plain\" svg:x=\"36pt\" svg:y=\"60pt\" svg:width=\"648pt\""
         " svg:height=\"60pt\"><draw:text-box><text:p><text:span text:style-name=\"dejavu\">xy ab\xE4\xB8\x80"
         "c</text:span></text:p></draw:text-box></draw:frame>"
         "<draw:custom-shape draw:name=\"Flipped\" svg:x=\"216pt\" svg:y=\"220pt\" svg:width=\"216pt\""
         " svg:height=\"72pt\"><text:p>upside</text:p><draw:enhanced-geometry svg:viewBox=\"0 0 21600 21600\""
         " draw:type=\"rectangle\" draw:mirror-vertical=\"true\""
         " draw:enhanced-path=\"M 0 0 L 21600 0 21600 21600 0 21600 0 0 Z N\"/></draw:custom-shape>"
         "</draw:page></office:presentation></office:body></office:document>";
    return d;
}

struct PresCopyShape {
    float top;
    LONG verticalFlip;
    float textAngle;
    std::vector<std::u16string> texts;
    std::vector<std::string> faces;
    std::vector<LONG> sets;
};

void presCopySink(void* context, const ImportedShapeEntry& e, int layer) {
    auto& out = *static_cast<std::vector<PresCopyShape>*>(context);
    presDeckEachSlideShape(e, layer, [&](const ImportedShape* r) {
        if (!r->hasText) return;
        PresCopyShape shape{r->top, r->verticalFlip, r->text.textAngle, {}, {}, {}};
        presDeckEachRun(*r, [&](const ImportedRun& run, std::u16string text) {
            shape.texts.push_back(std::move(text));
            shape.faces.emplace_back(run.font.name ? run.font.name : "");
            shape.sets.push_back(run.font.charset);
        });
        out.push_back(shape);
    });
}

// What the importer asks the office to copy comes back as the office's own picture: a run the
// face cannot draw whole is cut where that picture changes fonts, each part in the face and set
// the office drew it in, and a shape flipped upside down has its text at the angle the picture
// draws it, 180 degrees.
class PresDeckCopies : public ::testing::TestWithParam<const char*> {};

TEST_P(PresDeckCopies, RunsAreCutByTheOfficesPictureAndFlippedTextTakesItsAngle) {
    PresOfficeImport imported;
    std::vector<PresCopyShape> shapes;
    ASSERT_TRUE(presDeckImportSlide(imported, "copies", presCopyDeckDocument(), GetParam(), presCopySink, &shapes));
    ASSERT_EQ(shapes.size(), 2u);
    std::sort(shapes.begin(), shapes.end(), [](const PresCopyShape& a, const PresCopyShape& b) { return a.top < b.top; });

    const PresCopyShape& mixed = shapes[0];
    ASSERT_EQ(mixed.texts.size(), 3u);
    EXPECT_TRUE(mixed.texts[0] == u"xy ab");
    EXPECT_TRUE(mixed.texts[1] == u"\u4E00");
    EXPECT_TRUE(mixed.texts[2] == u"c");
    // The office gives the Chinese character a text portion of its own: the Latin runs are
    // drawn by their face as they are (their set is left to the language), the other is cut by
    // the picture, in the face the office fell back on. The deck tags it English; the office's
    // .pptx form tags it Chinese, whose set the run's face lacks: the face's own set does not
    // draw it either way.
    EXPECT_EQ(mixed.faces[0], "DejaVu Sans");
    EXPECT_EQ(mixed.sets[0], -1);
    EXPECT_EQ(mixed.faces[1], "WenQuanYi Zen Hei");
    EXPECT_EQ(mixed.sets[1], 134);
    EXPECT_EQ(mixed.faces[2], "DejaVu Sans");
    EXPECT_EQ(mixed.sets[2], -1);
    EXPECT_FLOAT_EQ(mixed.textAngle, -360.0f);  // not turned: the office is not asked

    const PresCopyShape& flipped = shapes[1];
    EXPECT_NE(flipped.verticalFlip, 0);
    ASSERT_EQ(flipped.texts.size(), 1u);
    EXPECT_TRUE(flipped.texts[0] == u"upside");
    EXPECT_FLOAT_EQ(flipped.textAngle, 180.0f);
    imported.importer.Shutdown();
}

// Each test of both forms is named by its form's extension.
std::string presDeckFormName(const ::testing::TestParamInfo<const char*>& info) { return info.param + 1; }

INSTANTIATE_TEST_SUITE_P(BothForms, PresDeckCopies, ::testing::Values(".odp", ".pptx"), presDeckFormName);
INSTANTIATE_TEST_SUITE_P(BothForms, PresDeckFooters, ::testing::Values(".odp", ".pptx"), presDeckFormName);
INSTANTIATE_TEST_SUITE_P(BothForms, PresDeckPictures, ::testing::Values(".odp", ".pptx"), presDeckFormName);
INSTANTIATE_TEST_SUITE_P(BothForms, PresDeckMetafiles, ::testing::Values(".odp", ".pptx"), presDeckFormName);
INSTANTIATE_TEST_SUITE_P(BothForms, PresDeckLinks, ::testing::Values(".odp", ".pptx"), presDeckFormName);
INSTANTIATE_TEST_SUITE_P(BothForms, PresDeckOffice, ::testing::Values(".odp", ".pptx"), presDeckFormName);

}  // namespace
