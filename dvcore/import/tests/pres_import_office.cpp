// The importer through LibreOffice: the sample presentation, converted to .odp and .pptx,
// imports as one page per slide with its title. One program instance serves the whole test.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../document/tests/document_fixture.h"
#include "../../model/resource_module.h"
#include "officekit.h"
#include "pres_importer.h"
#include "pres_office_env.h"
#include "pres_office_save.h"

namespace {

// Checks the presentation importer and the automation calls beneath it against a running office.
// The first test converts the sample and compares page counts and titles; the second receives the
// converted records through a sink, turns them into text and compares that with a stored file; the
// third writes a document with known numbers, reads its members directly through the holder and
// then imports the same file to see the values arrive in the records. The tests share one
// environment, folder and holder, so each opens its own presentation and selects a slide before it
// reads anything.
[[maybe_unused]] PresOfficeEnv* const g_presImportEnv = presOfficeEnv();

// Reads the file in binary, so line ends and zero bytes come through unchanged. A file that can't
// be opened gives an empty string and no error, which is why callers that compare two files, or
// index into the bytes, check the size first.
std::string presImportOfficeRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Goes from generator to file to office to importer: the sample is generated, opened in the
// holder, saved in two formats, and each saved file is then imported into a new document. The
// rectangle is read in between, directly from the open sample, so a wrong value there points at
// the automation side and not at the conversion.
TEST(PresImportOffice, SamplePresentationImportsAsPagesWithTitles) {
    const std::string dir = presOfficeEnv()->Folder();
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);

    // The committed sample is what its program writes.
    const std::string fodp = dir + "/sample.fodp";
    // The two macros are string literals joined into the command, and the paths stand in single
    // quotes for the shell. A result other than 0 ends the test before the file is read.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" PD_MAKE_PRESENTATION "' '" + fodp + "'").c_str()), 0);
    const std::string written = presImportOfficeRead(fodp);
    // Without this check, a generator that wrote nothing and a sample that couldn't be read would
    // compare as equal.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written, presImportOfficeRead(PD_SAMPLE_PRESENTATION));

    // The program's holder converts the sample.
    CPPTAutomation& holder = presOfficeEnv()->Holder();
    // The process number is taken before any import, so that the probe at the end of each round
    // asks about the same process.
    const int office = presOfficeEnv()->OfficePid();
    ASSERT_TRUE(holder.GetPresentations());
    ASSERT_TRUE(holder.OpenPresentation(fodp.c_str(), false, false));
    for (const char* ext : {".odp", ".pptx"}) {
        const std::string path = dir + "/sample" + ext;
        ASSERT_TRUE(PresOfficeSaveAs(holder.Presentation(), path));
    }

    // The red rectangle of the second slide reads as the sample writes it.
    ASSERT_TRUE(holder.GetSlides());
    // Slide 2 is selected by its 1-based number, and the rectangle is the second of its two
    // shapes. Position and size may differ by up to 1 pt, while kinds, flags and colour must match
    // exactly.
    ASSERT_TRUE(holder.CallRange(2));
    IDispatch* shapes = nullptr;
    ASSERT_TRUE(CPPTAutomation::GetShapes(holder.SlideRange(), &shapes));
    ASSERT_EQ(CPPTAutomation::GetShapesCount(shapes), 2);
    IDispatch* box = nullptr;
    ASSERT_TRUE(CPPTAutomation::CallShapesItem(2, shapes, &box));
    EXPECT_EQ(CPPTAutomation::GetType(box), 1);
    EXPECT_EQ(CPPTAutomation::GetAutoShapeType(box), 1);
    EXPECT_NEAR(CPPTAutomation::GetLeft(box), 72.0f, 1.0f);
    EXPECT_NEAR(CPPTAutomation::GetTop(box), 36.0f, 1.0f);
    EXPECT_NEAR(CPPTAutomation::GetWidth(box), 100.0f, 1.0f);
    EXPECT_NEAR(CPPTAutomation::GetHeight(box), 50.0f, 1.0f);
    IDispatch* fill = nullptr;
    ASSERT_TRUE(CPPTAutomation::GetFill(box, &fill));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(CPPTAutomation::GetType(fill), 1);
    EXPECT_EQ(CPPTAutomation::GetVisible(fill), -1);
    // Colours come back with red in the lowest byte, so pure red, #ff0000 in the document's
    // notation, is 0x0000FF here and not 0xFF0000.
    EXPECT_EQ(CPPTImporter::ReadNamedColor(fill, "ForeColor"), 0x0000FFu);
    EXPECT_EQ(CPPTAutomation::GetTransparency(fill), 0.0f);
    // These pointers are held without a wrapper, so each needs its own Release. The innermost
    // object goes first, then those it was reached through, and after them the holder lets go of
    // the slide and the slides.
    for (IDispatch* d : {fill, box, shapes}) d->Release();
    holder.ReleaseSlide();
    holder.ReleaseSlides();

    // The list sets both the expected texts and the expected number of pages. The third title is
    // written with one byte for each letter, not as UTF-8, so the comparison is with the exact
    // bytes that FindPageTitle returns. A slide added to the sample needs its title here, at the
    // same position.
    const std::vector<std::string> titles = {"Opening",          "Red box",  "\xf9\xec\xe5\xed \xf2\xe5\xec\xed",
                                             "Shapes and fills", "Lines and groups", "Pictures",
                                             "Lists and fields", "Animation"};
    const int slides = static_cast<int>(titles.size());
    for (const char* ext : {".odp", ".pptx"}) {
        SCOPED_TRACE(ext);
        const std::string path = dir + "/sample" + ext;
        // Each format gets an application, a document and an importer of its own, so pages and
        // events of the .odp round can't be counted in the .pptx round.
        TestApp app;
        EventDocument doc(&app);
        IPresentationImporter* importer = PresentationImporterFactory();
        ASSERT_NE(importer, nullptr);
        EXPECT_TRUE(importer->CanImport());
        ASSERT_TRUE(importer->Open(path.c_str(), 0, 0));
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(importer->Import(path.c_str(), &doc, 0));
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        std::printf("import of the %d-slide %s: %lld ms\n", slides, ext, static_cast<long long>(ms.count()));
        // A wrong page count stops here, so the loop below doesn't ask for titles of pages that
        // don't exist. The time printed above is for information and is not checked.
        ASSERT_EQ(doc.GetPageCount(), slides);
        for (int i = 0; i < slides; ++i) {
            const char* title = doc.FindPageTitle(i);
            EXPECT_STREQ(title ? title : "<none>", titles[static_cast<size_t>(i)].c_str()) << i;
        }
        EXPECT_EQ(doc.Count(kPDEventPageAdded), slides);
        ReleasePresentationImporter(&importer, true);
        // Other presentations stay open in the shared program: it keeps running.
        EXPECT_EQ(kill(office, 0), 0);
    }
}


// The text form of the records of one converted shape entry: what the converters are given.
void presImportDumpText(std::string& out, const WCHAR* text) {
    // A null text adds nothing, so in the dump it looks the same as an empty one. The loop runs to
    // the terminator and takes no length, so each text given here, a run's too, must end in a
    // zero.
    if (!text) return;
    for (const WCHAR* c = text; *c; ++c) {
        char buf[12];
        if (*c >= 0x20 && *c < 0x7F) {
            out += static_cast<char>(*c);
        } else {
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(*c));
            out += buf;
        }
    }
}

// Writes one entry: its own line, then for each shape its outline data, its content and, where it
// has text, the paragraphs and runs. The context must be the std::string that was registered with
// the sink, since the cast can't check it. The stored dump is compared byte for byte, so any
// change to a format string or to the order of the lines also calls for a new stored file.
void presImportDumpEntry(void* context, const ImportedShapeEntry& e, int layer) {
    auto& out = *static_cast<std::string*>(context);
    // Lines are cut at 511 characters, which the fixed fields are expected to stay within. Texts
    // of any length are added outside this buffer by presImportDumpText, so a long paragraph isn't
    // cut.
    char line[512];
    // Positions, sizes and angles are rounded to whole numbers, so small differences in
    // measurement don't show: 72.3 and 71.8 both print as 72. A line's weight further down keeps
    // two decimals, because there a fraction matters.
    std::snprintf(line, sizeof line, "entry layer %d kind %d items %d box %.0f %.0f %.0f %.0f rotation %.0f z %d\n",
                  layer, static_cast<int>(e.kind), static_cast<int>(e.itemCount), e.left, e.top, e.width, e.height,
                  e.rotation, static_cast<int>(e.zOrder));
    out += line;
    std::snprintf(line, sizeof line, "  actions %d %d build %d %d\n", static_cast<int>(e.actions[0].kind),
                  static_cast<int>(e.actions[1].kind), static_cast<int>(e.buildEffect.animate),
                  static_cast<int>(e.buildEffect.entryEffect));
    out += line;
    for (LONG i = 0; i < e.itemCount; ++i) {
        // The array of shapes may be missing, and so may single items in it. Either way the item
        // still gets a line, which keeps the number of lines in step with the item count printed
        // above.
        const ImportedShape* r = e.shapes ? e.shapes[i] : nullptr;
        if (!r) {
            out += "  shape none\n";
            continue;
        }
        std::snprintf(line, sizeof line,
                      "  shape kind %d type %d autoshape %d placeholder %d box %.0f %.0f %.0f %.0f rotation %.0f "
                      "flip %d %d hidden %d\n",
                      static_cast<int>(r->importKind), static_cast<int>(r->shapeType),
                      static_cast<int>(r->autoShapeType), r->info ? static_cast<int>(r->info->placeholderType) : 0,
                      r->left, r->top, r->width, r->height, r->rotation, static_cast<int>(r->horizontalFlip),
                      static_cast<int>(r->verticalFlip), r->hidden);
        out += line;
        std::snprintf(line, sizeof line, "    fill %d %06X line %d %06X %.2f shadow %d threeD %d\n",
                      static_cast<int>(r->fill.kind), static_cast<unsigned>(r->fill.fore.color),
                      static_cast<int>(r->line.dashStyle), static_cast<unsigned>(r->line.foreColor), r->line.weight,
                      static_cast<int>(r->shadow.type), static_cast<int>(r->threeD.presetFormat));
        out += line;
        // The first LONG of a content tells a metafile, 0, from the rest, and it is looked at
        // before the shape's kind, because a metafile can stand in for the content that the kind
        // would suggest. Any other content must therefore begin with a value other than 0 to reach
        // its own branch; read as the wrong struct, its fields would be nonsense.
        const void* content = e.contents ? e.contents[i] : nullptr;
        if (!content) {
            out += "    content none\n";
        } else if (*static_cast<const LONG*>(content) == 0) {
            const auto* m = static_cast<const ImportedMetafile*>(content);
            // Only whether there are bytes is written, not how many, so a drawing whose size
            // changes slightly leaves the dump as it was.
            std::snprintf(line, sizeof line, "    content metafile format %d bytes %s\n", m->format,
                          m->size > 0 ? "present" : "none");
            out += line;
        } else if (r->importKind == 1) {
            const auto* g = static_cast<const ImportedGeometry*>(content);
            std::snprintf(line, sizeof line, "    content geometry %d adjustments %d\n",
                          static_cast<int>(g->autoShapeType), static_cast<int>(g->adjustmentCount));
            out += line;
        } else {
            std::snprintf(line, sizeof line, "    content kind %d\n", static_cast<int>(r->importKind));
            out += line;
        }
        // The text fields mean something only when hasText is set, so for other shapes the entry
        // ends here with no text line.
        if (!r->hasText) continue;
        const ImportedTextFrame& t = r->text;
        std::snprintf(line, sizeof line, "    text anchors %d %d orientation %d wrap %d autosize %d paragraphs %d\n",
                      static_cast<int>(t.horizontalAnchor), static_cast<int>(t.verticalAnchor),
                      static_cast<int>(t.orientation), static_cast<int>(t.wordWrap), static_cast<int>(t.autoSize),
                      static_cast<int>(t.paragraphCount));
        out += line;
        // Paragraphs are numbered from 1 in the dump although the array starts at 0, while a run
        // prints its start and length as stored. A run that starts at 4 and is 3 long shows as
        // 4+3.
        for (LONG p = 0; p < t.paragraphCount; ++p) {
            const ImportedParagraph& para = t.paragraphs[p];
            std::snprintf(line, sizeof line, "    paragraph %d language %d alignment %d runs %d \"", static_cast<int>(p + 1),
                          static_cast<int>(para.languageId), static_cast<int>(para.format.alignment),
                          static_cast<int>(para.runCount));
            out += line;
            presImportDumpText(out, para.text);
            out += "\"\n";
            for (LONG k = 0; k < para.runCount; ++k) {
                const ImportedRun& run = para.runs[k];
                // A font without a name prints as a dash, since a null pointer must not be given
                // to %s. The run's text follows separately, between quotation marks, as the
                // paragraph's does.
                std::snprintf(line, sizeof line, "      run %d+%d line %d font %s %.0f bold %d charset %d colour %06X \"",
                              static_cast<int>(run.start), static_cast<int>(run.length),
                              static_cast<int>(run.lineIndex), run.font.name ? run.font.name : "-", run.font.size,
                              static_cast<int>(run.font.bold), static_cast<int>(run.font.charset),
                              static_cast<unsigned>(run.color));
                out += line;
                presImportDumpText(out, run.text);
                out += "\"\n";
            }
        }
    }
}

// Imports a copy of the sample and compares all the records that reach the sink with the stored
// dump. It uses the concrete importer on the stack because the sink is set through Engine(), and
// ends with Shutdown() where the first test released a factory-made one.
TEST(PresImportOffice, TheSamplesRecordsMatchTheStoredDump) {
    const std::string dir = presOfficeEnv()->Folder();
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
    const std::string path = dir + "/dump.fodp";
    ASSERT_EQ(std::system(("cp '" PD_SAMPLE_PRESENTATION "' '" + path + "'").c_str()), 0);
    TestApp app;
    EventDocument doc(&app);
    PresentationImporter importer;
    std::string dump;
    // The sink must be in place before Import, since the records pass through it while the import
    // runs. It appends to dump, so that string has to outlive the import.
    importer.Engine().SetShapeLayerSink(presImportDumpEntry, &dump);
    ASSERT_TRUE(importer.CanImport());
    ASSERT_TRUE(importer.Open(path.c_str(), 0, 0));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(importer.Import(path.c_str(), &doc, 0));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("records of the sample read in %lld ms\n", static_cast<long long>(ms.count()));
    const std::string stored = presImportOfficeRead(PD_SAMPLE_RECORDS);
    if (dump != stored) {
        // On a mismatch the new dump is written next to the test folder, one level up, so it can
        // be compared with the stored file. A stored file that can't be read counts as empty and
        // also ends up here.
        std::ofstream(dir + "/../pres_records_dump.txt", std::ios::binary) << dump;
    }
    EXPECT_EQ(dump, stored);
    importer.Shutdown();
}
// A presentation of its own numbers for the members the readers ask of a slide: a 720 x 405 pt
// master with a rectangle and a dark blue background; a first slide with a yellow background of
// its own, the master's shapes hidden and its footer shown; a dashed outline with a round head
// at its start and an arrow at its end and a grey shadow, a green-to-blue gradient, a triangle, a curve, a
// connector from the rectangle and a group of two; on the second slide, a bulleted list and a
// numbered one, the first paragraph with a tab stop; a diamond turned upside down, a shape of no
// known kind, a rounded rectangle, an arrow, a rectangle with rounded corners, an elbow and an arc.
const char kPresMembersDoc[] =
    PRES_OFFICE_DOCUMENT_START
    "<office:styles>"
    "<draw:marker draw:name=\"Arrow\" svg:viewBox=\"0 0 20 30\" svg:d=\"M10 0l-10 30h20z\"/>"
    "<draw:marker draw:name=\"Circle\" svg:viewBox=\"0 0 100 100\""
    " svg:d=\"M50 0C78 0 100 22 100 50C100 78 78 100 50 100C22 100 0 78 0 50C0 22 22 0 50 0z\"/>"
    "<draw:stroke-dash draw:name=\"d1\" draw:style=\"rect\" draw:dots1=\"1\" draw:dots1-length=\"8pt\""
    " draw:distance=\"3pt\"/>"
    "<draw:gradient draw:name=\"g1\" draw:style=\"linear\" draw:start-color=\"#00ff00\" draw:end-color=\"#0000ff\""
    " draw:start-intensity=\"100%\" draw:end-intensity=\"100%\" draw:angle=\"90deg\" draw:border=\"0%\"/>"
    "</office:styles><office:automatic-styles>"
    "<style:style style:name=\"ln\" style:family=\"graphic\"><style:graphic-properties draw:stroke=\"dash\""
    " draw:stroke-dash=\"d1\" svg:stroke-color=\"#123456\" svg:stroke-width=\"2pt\" draw:marker-start=\"Circle\""
    " draw:marker-start-width=\"6pt\" draw:marker-end=\"Arrow\" draw:marker-end-width=\"10pt\""
    " svg:stroke-opacity=\"75%\" draw:fill=\"none\" draw:shadow=\"visible\" draw:shadow-offset-x=\"3pt\""
    " draw:shadow-offset-y=\"2pt\" draw:shadow-color=\"#808080\"/></style:style>"
    "<style:style style:name=\"gr\" style:family=\"graphic\"><style:graphic-properties draw:fill=\"gradient\""
    " draw:fill-gradient-name=\"g1\" draw:stroke=\"solid\" svg:stroke-color=\"#ff0000\" svg:stroke-width=\"1pt\"/>"
    "</style:style>"
    "<style:style style:name=\"dp1\" style:family=\"drawing-page\"><style:drawing-page-properties draw:fill=\"solid\""
    " draw:fill-color=\"#ffff00\" presentation:display-footer=\"true\" presentation:display-page-number=\"true\""
    " presentation:display-date-time=\"false\" presentation:background-objects-visible=\"false\"/></style:style>"
    "<style:style style:name=\"dpm\" style:family=\"drawing-page\"><style:drawing-page-properties draw:fill=\"solid\""
    " draw:fill-color=\"#224466\"/></style:style>"
    "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"720pt\""
    " fo:page-height=\"405pt\" style:print-orientation=\"landscape\"/></style:page-layout>"
    "<text:list-style style:name=\"L1\"><text:list-level-style-bullet text:level=\"1\" text:bullet-char=\"\xE2\x96\xA0\">"
    "<style:list-level-properties text:space-before=\"18pt\" text:min-label-width=\"12pt\"/>"
    "<style:text-properties fo:font-family=\"DejaVu Sans\" fo:color=\"#ff0000\"/></text:list-level-style-bullet>"
    "</text:list-style><text:list-style style:name=\"L2\"><text:list-level-style-number text:level=\"1\""
    " style:num-format=\"1\" style:num-suffix=\")\" text:start-value=\"3\"/></text:list-style>"
    "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties><style:tab-stops>"
    "<style:tab-stop style:position=\"144pt\" style:type=\"center\"/></style:tab-stops></style:paragraph-properties>"
    "</style:style>"
    "</office:automatic-styles><office:master-styles>"
    "<style:master-page style:name=\"Wide\" style:page-layout-name=\"pm1\" draw:style-name=\"dpm\">"
    "<draw:rect svg:x=\"10pt\" svg:y=\"10pt\" svg:width=\"20pt\" svg:height=\"20pt\"/></style:master-page>"
    "</office:master-styles><office:body><office:presentation>"
    "<presentation:footer-decl presentation:name=\"f1\">Our footer</presentation:footer-decl>"
    "<draw:page draw:name=\"page1\" draw:master-page-name=\"Wide\" draw:style-name=\"dp1\""
    " presentation:use-footer-name=\"f1\">"
    "<draw:rect draw:style-name=\"ln\" draw:id=\"r1\" svg:x=\"72pt\" svg:y=\"36pt\" svg:width=\"100pt\""
    " svg:height=\"50pt\"/>"
    "<draw:ellipse draw:style-name=\"gr\" svg:x=\"200pt\" svg:y=\"36pt\" svg:width=\"80pt\" svg:height=\"40pt\"/>"
    "<draw:polygon svg:x=\"100pt\" svg:y=\"100pt\" svg:width=\"100pt\" svg:height=\"50pt\" svg:viewBox=\"0 0 100 50\""
    " draw:points=\"0,0 100,0 50,50\"/>"
    "<draw:path svg:x=\"300pt\" svg:y=\"100pt\" svg:width=\"100pt\" svg:height=\"100pt\""
    " svg:viewBox=\"0 0 100 100\" svg:d=\"M0 0C50 0 100 50 100 100L0 100z\"/>"
    "<draw:connector draw:type=\"line\" svg:x1=\"172pt\" svg:y1=\"61pt\" svg:x2=\"400pt\" svg:y2=\"300pt\""
    " draw:start-shape=\"r1\" draw:start-glue-point=\"1\"/>"
    "<draw:g><draw:rect svg:x=\"500pt\" svg:y=\"300pt\" svg:width=\"20pt\" svg:height=\"20pt\"/>"
    "<draw:rect svg:x=\"530pt\" svg:y=\"300pt\" svg:width=\"20pt\" svg:height=\"20pt\"/></draw:g>"
    "</draw:page><draw:page draw:name=\"page2\" draw:master-page-name=\"Wide\">"
    "<draw:frame svg:x=\"36pt\" svg:y=\"36pt\" svg:width=\"600pt\" svg:height=\"300pt\"><draw:text-box>"
    "<text:list text:style-name=\"L1\"><text:list-item><text:p text:style-name=\"P1\">One</text:p></text:list-item>"
    "<text:list-item><text:p>Two</text:p></text:list-item></text:list><text:list text:style-name=\"L2\">"
    "<text:list-item><text:p>Three</text:p></text:list-item><text:list-item><text:p>Four</text:p></text:list-item>"
    "</text:list><text:p>Plain</text:p></draw:text-box></draw:frame>"
    "<draw:custom-shape svg:x=\"10pt\" svg:y=\"350pt\" svg:width=\"50pt\" svg:height=\"50pt\">"
    "<draw:enhanced-geometry draw:type=\"diamond\" draw:mirror-vertical=\"true\" svg:viewBox=\"0 0 21600 21600\"/>"
    "</draw:custom-shape>"
    "<draw:custom-shape svg:x=\"100pt\" svg:y=\"350pt\" svg:width=\"50pt\" svg:height=\"50pt\">"
    "<draw:enhanced-geometry draw:type=\"mso-spt100\" svg:viewBox=\"0 0 21600 21600\"/></draw:custom-shape>"
    "<draw:custom-shape svg:x=\"200pt\" svg:y=\"340pt\" svg:width=\"120pt\" svg:height=\"60pt\">"
    "<draw:enhanced-geometry draw:type=\"round-rectangle\" draw:modifiers=\"5400\" svg:viewBox=\"0 0 21600 21600\"/>"
    "</draw:custom-shape>"
    "<draw:custom-shape svg:x=\"330pt\" svg:y=\"340pt\" svg:width=\"120pt\" svg:height=\"60pt\">"
    "<draw:enhanced-geometry draw:type=\"right-arrow\" draw:modifiers=\"16200 2700\" svg:viewBox=\"0 0 21600 21600\"/>"
    "</draw:custom-shape>"
    "<draw:rect svg:x=\"460pt\" svg:y=\"340pt\" svg:width=\"120pt\" svg:height=\"60pt\" draw:corner-radius=\"12pt\"/>"
    "<draw:connector draw:type=\"standard\" svg:x1=\"400pt\" svg:y1=\"100pt\" svg:x2=\"600pt\" svg:y2=\"200pt\""
    " draw:line-skew=\"-50pt\"/>"
    "<draw:custom-shape svg:x=\"600pt\" svg:y=\"340pt\" svg:width=\"60pt\" svg:height=\"60pt\">"
    "<draw:enhanced-geometry draw:type=\"block-arc\" svg:viewBox=\"0 0 21600 21600\"/></draw:custom-shape>"
    "</draw:page>"
    "</office:presentation></office:body></office:document>\n";

// Keeps the low byte of each UTF-16 unit, which is exact for ASCII only. It suits the names and
// footer texts compared here; other scripts need presOfficeText and a wide comparison.
std::string presMembersText(BSTR text) {
    std::string out;
    for (char16_t c : presOfficeText(text)) out += static_cast<char>(c);
    return out;
}

// One row of a table of whole-number checks: take the shape, go to the member object named by via
// if there is one, call read on it and compare exactly. A new check is then a new row and needs no
// new code, and what names it in a failure message.
struct PresMembersLong {
    const char* what;
    int shape;  // 1-based on the first slide
    LONG (*read)(IDispatch*);
    const char* via;  // a member object read first, or null for the shape itself
    LONG want;
};

// The same kind of row for measurements, compared within 0.05. A null read marks the one row that
// can't be expressed as a single call; the loop then reads the left edge of the group's second
// member instead.
struct PresMembersFloat {
    const char* what;
    int shape;
    float (*read)(IDispatch*);
    const char* via;
    float want;
};

// What is kept of a record after the sink has returned. The shape is copied member by member, so
// pointers inside it still refer to the importer's data, and the test later reads only its plain
// numbers. For a picture just the size and the presence of bytes are noted, and adjustments are
// copied into a vector of their own.
struct PresMembersRecord {
    ImportedShape shape;
    LONG imageWidth;
    LONG imageHeight;
    bool imageBytes;
    std::vector<float> adjustments;  // an autoshape's, as read
};

// Gives the caller a reference in out on either path. For the shape itself that takes an AddRef,
// since out then holds a second reference beside the caller's. Despite its name, GetColorByName is
// used here to fetch any member object, such as "Line" or "Shadow". Its result is not checked, so
// callers must test out.p.
void presMembersVia(IDispatch* shape, const char* via, PresOfficeRef& out) {
    if (!via) {
        shape->AddRef();
        out.p = shape;
    } else {
        CPPTAutomation::GetColorByName(shape, via, out.out());
    }
}

// A shape's kind and adjustments, item by item, as fractions of its box.
struct PresMembersAdjusted {
    int shape;  // 1-based on the slide
    LONG kind;  // 0: not an autoshape, not asked
    std::vector<float> values;
};

// For each row, checks the shape's kind, the exact number of adjustments and then each value. Take
// {4, 5, {0.25f}}: shape 4 must be of kind 5 and have one adjustment near 0.25, and asking for
// item 2 must give -999. A failed ASSERT leaves only this helper and the calling test goes on;
// from and the shape's number in the message show which call it was.
void presMembersCheckAdjustments(IDispatch* slide, const std::vector<PresMembersAdjusted>& table, const char* from) {
    PresOfficeRef shapes;
    ASSERT_TRUE(CPPTAutomation::GetShapes(slide, shapes.out())) << from;
    for (const PresMembersAdjusted& c : table) {
        PresOfficeRef shape, adjustments;
        ASSERT_TRUE(CPPTAutomation::CallShapesItem(c.shape, shapes.p, shape.out())) << from << " " << c.shape;
        // Kind 0 marks a row whose shape is no autoshape, as the elbow connector is; its
        // adjustments are still compared.
        if (c.kind) {
            EXPECT_EQ(CPPTAutomation::GetAutoShapeType(shape.p), c.kind) << from << " " << c.shape;
        }
        ASSERT_TRUE(CPPTAutomation::GetAdjustments(shape.p, adjustments.out())) << from << " " << c.shape;
        ASSERT_EQ(CPPTAutomation::GetCount(adjustments.p), static_cast<LONG>(c.values.size())) << from << " " << c.shape;
        for (size_t k = 0; k < c.values.size(); ++k) {
            EXPECT_NEAR(CPPTAutomation::GetAdjustmentsItem(adjustments.p, static_cast<int>(k + 1)), c.values[k], 0.002f)
                << from << " " << c.shape << " item " << k + 1;
        }
        // Past the last item the call fails.
        EXPECT_EQ(CPPTAutomation::GetAdjustmentsItem(adjustments.p, static_cast<int>(c.values.size() + 1)), -999.0f)
            << from << " " << c.shape;
    }
}

// The size is checked first because substr throws when its start lies beyond the end. The file
// must be longer than the signature itself: for " EMF" at offset 40 that means more than 44 bytes,
// so a file that stops after its signature fails.
void presMembersCheckFile(const std::string& path, const std::string& magic, size_t at) {
    const std::string bytes = presImportOfficeRead(path);
    ASSERT_GT(bytes.size(), at + magic.size()) << path;
    EXPECT_EQ(bytes.substr(at, magic.size()), magic) << path;
}

// Works in four stages: slide 2 with its background, bullets, kinds and adjustments; slide 1 with
// its master, footers, outlines, fills, points and exported drawings; the same file through the
// importer; and last the colour scheme, for which the open presentation is saved as .pptx. The
// holder's first presentation must stay open until that save, and the expected values come from
// kPresMembersDoc, so a change in the document has to be followed through all four.
TEST(PresImportOffice, TheStandInGivesMastersOutlinesFillsPointsAndDrawings) {
    const std::string dir = presOfficeEnv()->Folder();
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
    const std::string path = dir + "/members.fodp";
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // office opens it.
    std::ofstream(path, std::ios::binary) << kPresMembersDoc;
    CPPTAutomation& holder = presOfficeEnv()->Holder();
    ASSERT_TRUE(holder.GetPresentations());
    ASSERT_TRUE(holder.OpenPresentation(path.c_str(), false, false));
    ASSERT_TRUE(holder.GetSlides());
    ASSERT_EQ(holder.GetSlidesCount(), 2);

    // The second slide follows its master in everything.
    ASSERT_TRUE(holder.CallRange(2));
    EXPECT_EQ(CPPTAutomation::GetDisplayMasterShapes(holder.SlideRange()), -1);
    EXPECT_EQ(CPPTAutomation::GetFollowMasterBackground(holder.SlideRange()), -1);
    {
        PresOfficeRef background, fill;
        ASSERT_TRUE(CPPTAutomation::GetBackGround(holder.SlideRange(), background.out()));
        EXPECT_EQ(CPPTAutomation::GetVisible(background.p), -1);
        ASSERT_TRUE(CPPTAutomation::GetFill(background.p, fill.out()));
        EXPECT_EQ(CPPTAutomation::GetType(fill.p), 1);
        // The master's #224466 with its bytes in reverse order. Slide 2 has no background of its
        // own, so this also shows that the master's is found through the slide.
        EXPECT_EQ(CPPTImporter::ReadNamedColor(fill.p, "ForeColor"), 0x664422u);
    }
    {
        // Its paragraphs: a red square bullet twice, numbers from 3 closed by ")", none.
        const struct {
            // One row for each paragraph in order, and number is where it stands in its list while
            // startValue is where the list begins. The numbered list starts at 3, so "Three" has 3
            // and 3, and "Four" has 3 and 4. The bulleted items count 1 and 2, although no number
            // is shown for them.
            LONG visible, type, character, useTextColor, style, startValue, number;
            DWORD colour;
        } bullets[] = {{-1, 1, 0x25A0, 0, -2, 1, 1, 0x0000FFu},  {-1, 1, 0x25A0, 0, -2, 1, 2, 0x0000FFu},
                       {-1, 2, 0, -1, 2, 3, 3, 0u},                {-1, 2, 0, -1, 2, 3, 4, 0u},
                       {0, 0, 0, -1, -2, 1, 0, 0u}};
        PresOfficeRef shapes, box, frame, range;
        ASSERT_TRUE(CPPTAutomation::GetShapes(holder.SlideRange(), shapes.out()));
        ASSERT_TRUE(CPPTAutomation::CallShapesItem(1, shapes.p, box.out()));
        ASSERT_TRUE(CPPTAutomation::GetTextFrame(box.p, frame.out()));
        ASSERT_TRUE(CPPTAutomation::GetTextRange(frame.p, range.out()));
        // The office's own shapes: a diamond (4), and one of no kind of the model's (138).
        for (const auto& [index, kind] : {std::pair<int, LONG>{2, 4}, std::pair<int, LONG>{3, 138}}) {
            PresOfficeRef shape;
            ASSERT_TRUE(CPPTAutomation::CallShapesItem(index, shapes.p, shape.out()));
            EXPECT_EQ(CPPTAutomation::GetType(shape.p), 1) << index;
            EXPECT_EQ(CPPTAutomation::GetAutoShapeType(shape.p), kind) << index;
            EXPECT_EQ(CPPTAutomation::GetHorizontalFlip(shape.p), 0) << index;
            // Only the diamond is written with a vertical mirror, so only index 2 expects -1, the
            // yes of these flags.
            EXPECT_EQ(CPPTAutomation::GetVerticalFlip(shape.p), index == 2 ? -1 : 0) << index;
        }
        // Adjustments as fractions of the box: a diamond and shapes of no known kind (the last an
        // arc that has adjustments of its own) have none; a rounded rectangle's corner of a
        // quarter of its height; an arrow whose head starts three quarters along, its shaft an
        // eighth in from each side; a rectangle rounded 12 pt on a 60 pt side; an elbow whose
        // middle stands a quarter of the way from its start to its end.
        presMembersCheckAdjustments(holder.SlideRange(),
                                    {{2, 4, {}},
                                     {3, 138, {}},
                                     {4, 5, {0.25f}},
                                     {5, 33, {0.75f, 0.125f}},
                                     {6, 5, {0.2f}},
                                     {7, 0, {0.25f}},
                                     {8, 138, {}}},
                                    "odp");
        // The ruler: the first level's bullet at 18 pt and text at 30 pt, a centred stop at 2 in.
        PresOfficeRef ruler, levels, level, stops, stop;
        // The ruler belongs to the text frame, not to a paragraph. The text margin of 30 pt is the
        // list's 18 pt before the bullet plus its 12 pt label width, and the single stop is the
        // one that the first paragraph's style sets at 144 pt.
        ASSERT_TRUE(CPPTAutomation::GetRuler(frame.p, ruler.out()));
        ASSERT_TRUE(CPPTAutomation::GetLevels(ruler.p, levels.out()));
        EXPECT_EQ(CPPTAutomation::GetCount(levels.p), 5);
        ASSERT_TRUE(CPPTAutomation::CallLevelsItem(1, levels.p, level.out()));
        EXPECT_NEAR(CPPTAutomation::GetFirstMargin(level.p), 18.0f, 0.05f);
        EXPECT_NEAR(CPPTAutomation::GetLeftMargin(level.p), 30.0f, 0.05f);
        ASSERT_TRUE(CPPTAutomation::GetTabStops(ruler.p, stops.out()));
        ASSERT_EQ(CPPTAutomation::GetTabStopsCount(stops.p), 1);
        ASSERT_TRUE(CPPTAutomation::CallTabStopsItem(1, stops.p, stop.out()));
        EXPECT_EQ(CPPTAutomation::GetType(stop.p), 2);
        EXPECT_NEAR(CPPTAutomation::GetPosition(stop.p), 144.0f, 0.05f);
        // The table counts from 0 and the paragraphs from 1, hence k + 1. Each round goes from
        // paragraph to format to bullet and then to the bullet's own font, because its colour is
        // separate from the text's: the list sets red, and the numbered items, which use the
        // text's colour, report 0.
        for (int k = 0; k < 5; ++k) {
            const auto& want = bullets[k];
            PresOfficeRef paragraph, format, bullet, font;
            ASSERT_TRUE(CPPTAutomation::CallTextRangeByName(range.p, "Paragraphs", k + 1, 1, paragraph.out()));
            ASSERT_TRUE(CPPTAutomation::GetParagraphFormat(paragraph.p, format.out()));
            ASSERT_TRUE(CPPTAutomation::GetBullet(format.p, bullet.out()));
            EXPECT_EQ(CPPTAutomation::GetVisible(bullet.p), want.visible) << k;
            EXPECT_EQ(CPPTAutomation::GetType(bullet.p), want.type) << k;
            EXPECT_EQ(CPPTAutomation::GetCharacter(bullet.p), want.character) << k;
            EXPECT_EQ(CPPTAutomation::GetUseTextColor(bullet.p), want.useTextColor) << k;
            EXPECT_EQ(CPPTAutomation::GetStyle(bullet.p), want.style) << k;
            EXPECT_EQ(CPPTAutomation::GetStartValue(bullet.p), want.startValue) << k;
            EXPECT_EQ(CPPTAutomation::GetNumber(bullet.p), want.number) << k;
            ASSERT_TRUE(CPPTAutomation::GetFont(bullet.p, font.out()));
            EXPECT_EQ(CPPTImporter::ReadNamedColor(font.p, "Color"), want.colour) << k;
        }
    }

    ASSERT_TRUE(holder.CallRange(1));
    IDispatch* slide = holder.SlideRange();
    EXPECT_EQ(CPPTAutomation::GetDisplayMasterShapes(slide), 0);
    EXPECT_EQ(CPPTAutomation::GetFollowMasterBackground(slide), 0);
    {
        PresOfficeRef design, master, shapes, first, background, fill;
        ASSERT_TRUE(CPPTAutomation::GetColorByName(slide, "Design", design.out()));
        // The design carries the name of the master page in the document, and the size of the
        // master is that of the page layout it refers to.
        EXPECT_EQ(presMembersText(CPPTAutomation::GetName(design.p)), "Wide");
        EXPECT_EQ(CPPTAutomation::GetIndex(design.p), 1);
        ASSERT_TRUE(CPPTAutomation::GetColorByName(design.p, "SlideMaster", master.out()));
        EXPECT_NEAR(CPPTAutomation::GetWidth(master.p), 720.0f, 0.1f);
        EXPECT_NEAR(CPPTAutomation::GetHeight(master.p), 405.0f, 0.1f);
        ASSERT_TRUE(CPPTAutomation::GetShapes(master.p, shapes.out()));
        const LONG count = CPPTAutomation::GetShapesCount(shapes.p);
        bool found = false;
        for (int i = 1; i <= count; ++i) {
            PresOfficeRef shape;
            ASSERT_TRUE(CPPTAutomation::CallShapesItem(i, shapes.p, shape.out()));
            // The rectangle is looked for by its left edge and width instead of by index, because
            // the master may hold other shapes beside it. The loop doesn't stop at a match, so
            // each shape is also checked to be readable.
            found = found || (std::fabs(CPPTAutomation::GetLeft(shape.p) - 10.0f) < 0.1f &&
                              std::fabs(CPPTAutomation::GetWidth(shape.p) - 20.0f) < 0.1f);
        }
        EXPECT_TRUE(found);
        ASSERT_TRUE(CPPTAutomation::GetBackGround(slide, background.out()));
        EXPECT_EQ(CPPTAutomation::GetVisible(background.p), -1);
        ASSERT_TRUE(CPPTAutomation::GetFill(background.p, fill.out()));
        // This slide has a background of its own, #ffff00, which must win over the master's blue.
        // In the reversed byte order yellow is 0x00FFFF.
        EXPECT_EQ(CPPTImporter::ReadNamedColor(fill.p, "ForeColor"), 0x00FFFFu);
    }
    {
        PresOfficeRef headers;
        ASSERT_TRUE(CPPTAutomation::GetHeadersFooters(slide, headers.out()));
        // A null text means that only the visibility is compared: the date is switched off on this
        // slide, so its text is left alone.
        const struct {
            const char* item;
            LONG visible;
            const char* text;
        } items[] = {{"Footer", -1, "Our footer"}, {"SlideNumber", -1, ""}, {"DateAndTime", 0, nullptr}};
        for (const auto& c : items) {
            PresOfficeRef item;
            ASSERT_TRUE(CPPTAutomation::GetHeaderFooterItem(headers.p, c.item, item.out())) << c.item;
            EXPECT_EQ(CPPTAutomation::GetVisible(item.p), c.visible) << c.item;
            if (c.text) {
                EXPECT_EQ(presMembersText(CPPTAutomation::GetText(item.p)), c.text) << c.item;
            }
        }
    }

    PresOfficeRef shapes;
    ASSERT_TRUE(CPPTAutomation::GetShapes(slide, shapes.out()));
    ASSERT_EQ(CPPTAutomation::GetShapesCount(shapes.p), 6);
    // There are seven places for six shapes, so that the 1-based numbers in the tables below can
    // be used directly as indexes; place 0 stays empty. The group counts as one shape, which makes
    // the document's six drawing elements on this slide six items here.
    std::vector<PresOfficeRef> shape(7);
    for (int i = 1; i <= 6; ++i) ASSERT_TRUE(CPPTAutomation::CallShapesItem(i, shapes.p, shape[i].out()));

    // Arrowhead widths are classes found from the ratio to the line's weight of 2 pt: the start
    // marker of 6 pt is three widths and gives 2, the end marker of 10 pt is five and gives 3.
    // Changing the stroke width in the document would therefore change these rows too.
    const PresMembersLong longs[] = {
        {"outline shown", 1, CPPTAutomation::GetVisible, "Line", -1},
        // 8 pt on and 3 pt off: the long dash's own proportions, whatever the width.
        {"dash", 1, CPPTAutomation::GetDashStyle, "Line", 7},
        {"round head at the start", 1, CPPTAutomation::GetBeginArrowheadStyle, "Line", 5},
        {"start head three line widths", 1, CPPTAutomation::GetBeginArrowheadWidth, "Line", 2},
        {"arrow at the end", 1, CPPTAutomation::GetEndArrowheadStyle, "Line", 2},
        {"end head five line widths", 1, CPPTAutomation::GetEndArrowheadWidth, "Line", 3},
        {"shadow shown", 1, CPPTAutomation::GetVisible, "Shadow", -1},
        {"shadow of no preset", 1, CPPTAutomation::GetType, "Shadow", -2},
        {"no shadow", 2, CPPTAutomation::GetVisible, "Shadow", 0},
        {"solid outline", 2, CPPTAutomation::GetDashStyle, "Line", 1},
        {"no head", 2, CPPTAutomation::GetBeginArrowheadStyle, "Line", 1},
        {"gradient", 2, CPPTAutomation::GetType, "Fill", 3},
        {"two colours", 2, CPPTAutomation::GetGradientColorType, "Fill", 2},
        {"bands turned a quarter", 2, CPPTAutomation::GetGradientStyle, "Fill", 2},
        {"first colour first", 2, CPPTAutomation::GetGradientVariant, "Fill", 1},
        {"freeform", 3, CPPTAutomation::GetType, nullptr, 5},
        {"curve", 4, CPPTAutomation::GetType, nullptr, 5},
        {"connector", 5, CPPTAutomation::GetConnector, nullptr, -1},
        {"straight", 5, CPPTAutomation::GetConnectorType, "ConnectorFormat", 1},
        {"begins on the rectangle", 5, CPPTAutomation::GetBeginConnected, "ConnectorFormat", -1},
        {"ends free", 5, CPPTAutomation::GetEndConnected, "ConnectorFormat", 0},
        {"not a connector", 1, CPPTAutomation::GetConnector, nullptr, 0},
        {"group", 6, CPPTAutomation::GetType, nullptr, 6},
        {"two members", 6, CPPTAutomation::GetGroupItemsCount, "GroupItems", 2},
    };
    for (const PresMembersLong& c : longs) {
        PresOfficeRef object;
        presMembersVia(shape[c.shape].p, c.via, object);
        // presMembersVia doesn't report a failure, so the object is checked here before read is
        // called on it.
        ASSERT_NE(object.p, nullptr) << c.what;
        EXPECT_EQ(c.read(object.p), c.want) << c.what;
    }
    // Transparency is the opposite of the document's opacity: a stroke opacity of 75% reads as
    // 0.25.
    const PresMembersFloat floats[] = {
        {"outline weight", 1, CPPTAutomation::GetWeight, "Line", 2.0f},
        {"outline a quarter clear", 1, CPPTAutomation::GetTransparency, "Line", 0.25f},
        {"gradient opaque", 2, CPPTAutomation::GetTransparency, "Fill", 0.0f},
        {"shadow right", 1, CPPTAutomation::GetOffsetX, "Shadow", 3.0f},
        {"shadow down", 1, CPPTAutomation::GetOffsetY, "Shadow", 2.0f},
        {"second member's left", 6, nullptr, nullptr, 530.0f},
    };
    for (const PresMembersFloat& c : floats) {
        PresOfficeRef object;
        if (c.read) {
            presMembersVia(shape[c.shape].p, c.via, object);
            ASSERT_NE(object.p, nullptr) << c.what;
            EXPECT_NEAR(c.read(object.p), c.want, 0.05f) << c.what;
        } else {
            PresOfficeRef items, second;
            ASSERT_TRUE(CPPTAutomation::GetGroupItems(shape[c.shape].p, items.out()));
            ASSERT_TRUE(CPPTAutomation::CallGroupItemsItem(2, items.p, second.out()));
            EXPECT_NEAR(CPPTAutomation::GetLeft(second.p), c.want, 0.05f) << c.what;
        }
    }
    {
        const struct {
            int shape;
            const char* member;
            DWORD want;
        } colours[] = {{1, "Line", 0x563412u}, {2, "Line", 0x0000FFu}, {2, "Fill", 0x00FF00u}, {1, "Shadow", 0x808080u}};
        // The document's colours in reversed byte order: the outline #123456 becomes 0x563412 and
        // the shadow's grey stays as it is. For the gradient, the start colour, green, is the fore
        // colour, and the end colour, blue, is the back colour checked after the loop.
        for (const auto& c : colours) {
            PresOfficeRef object;
            ASSERT_TRUE(CPPTAutomation::GetColorByName(shape[c.shape].p, c.member, object.out()));
            EXPECT_EQ(CPPTImporter::ReadNamedColor(object.p, "ForeColor"), c.want) << c.member;
        }
        PresOfficeRef fill;
        ASSERT_TRUE(CPPTAutomation::GetFill(shape[2].p, fill.out()));
        EXPECT_EQ(CPPTImporter::ReadNamedColor(fill.p, "BackColor"), 0xFF0000u);
    }

    // Points in slide points, in order, with the segment each one starts.
    const struct {
        int shape;
        // The path's own coordinates moved to the shape's place, with the start repeated at the
        // end because the figure is closed. The triangle's corner 50,50 lies in a box at 100,100
        // and becomes 150,150; the curve's end 100,100 in a box at 300,100 becomes 400,200.
        std::vector<std::pair<LONG, LONG>> points;
        // The value belongs to the segment a point starts or lies on: 1 for a curve, 0 for a line.
        // The curve's start and its two control points have 1; its end point already starts the
        // straight line and has 0.
        std::vector<LONG> segments;
    } freeforms[] = {
        {3, {{100, 100}, {200, 100}, {150, 150}, {100, 100}}, {0, 0, 0, 0}},
        {4, {{300, 100}, {350, 100}, {400, 150}, {400, 200}, {300, 200}, {300, 100}}, {1, 1, 1, 0, 0, 0}},
    };
    for (const auto& f : freeforms) {
        PresOfficeRef nodes;
        ASSERT_TRUE(CPPTAutomation::GetNodes(shape[f.shape].p, nodes.out()));
        // The number of points must match before they are read one by one, and the coordinates are
        // whole numbers that must be equal, without a tolerance.
        ASSERT_EQ(CPPTAutomation::GetCount(nodes.p), static_cast<LONG>(f.points.size()));
        for (size_t k = 0; k < f.points.size(); ++k) {
            PresOfficeRef node;
            ASSERT_TRUE(CPPTAutomation::CallNodesItem(static_cast<int>(k + 1), nodes.p, node.out()));
            PDNodePoint at{};
            ASSERT_TRUE(CPPTAutomation::GetNodePoints(&at, node.p));
            EXPECT_EQ(at.x, f.points[k].first) << f.shape << " " << k;
            EXPECT_EQ(at.y, f.points[k].second) << f.shape << " " << k;
            EXPECT_EQ(CPPTAutomation::GetSegmentType(node.p), f.segments[k]) << f.shape << " " << k;
        }
    }

    // The office draws one shape into each format the readers take.
    const struct {
        // Each row gives the filter number for the export, the file's name and the bytes that
        // prove the format, with their offset. The check looks into the file, so an export that
        // ignored the filter and merely used the name would fail.
        LONG filter;
        const char* name;
        std::string magic;
        size_t at;
    } exports[] = {{2, "box.png", "\x89PNG", 0}, {4, "box.wmf", std::string("\xD7\xCD\xC6\x9A", 4), 0},
                   {5, "box.emf", " EMF", 40}};
    for (const auto& e : exports) {
        const std::string out = dir + "/" + e.name;
        ASSERT_TRUE(CPPTAutomation::CallExport(shape[1].p, 0, 0, 0, e.filter, out.c_str())) << e.name;
        presMembersCheckFile(out, e.magic, e.at);
    }
    {
        // The picture is the shape's: twice as wide as high, give or take the outline.
        const std::string png = presImportOfficeRead(dir + "/box.png");
        // A PNG has its width at byte 16 and its height at byte 20, four bytes each, so 24 bytes
        // are the least that can be read here.
        ASSERT_GE(png.size(), 24u);
        // PNG numbers have the highest byte first. Each byte goes through unsigned char, because a
        // plain char may be signed and a byte from 0x80 up would then fill the upper bits with
        // ones. The bytes 00 00 01 90 give 400.
        auto be32 = [&](size_t at) {
            return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
                   (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
                   (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
                   static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
        };
        // The max keeps a height of 0 from becoming a division by zero. With its 2 pt outline the
        // 100 by 50 pt box covers about 102 by 52, a ratio near 1.96, which the tolerance of 0.15
        // allows for.
        const double ratio = static_cast<double>(be32(16)) / std::max(1u, be32(20));
        EXPECT_NEAR(ratio, 2.0, 0.15);
    }
    // A filter number that isn't among those above must be refused, not answered with a file in
    // some other format.
    EXPECT_FALSE(CPPTAutomation::CallExport(shape[1].p, 0, 0, 0, 17, (dir + "/box.gif").c_str()));
    // The shapes are released by hand before the holder gives up the slide they came from.
    // Clearing p afterwards keeps the vector, which lives until the end of the test, from holding
    // pointers to released objects.
    for (auto& s : shape) {
        if (s.p) s.p->Release();
        s.p = nullptr;
    }
    holder.ReleaseSlide();
    holder.ReleaseSlides();

    // Through the importer: pages of the master's size, and the records carry the outline and
    // the gradient.
    TestApp app;
    EventDocument doc(&app);
    PresentationImporter importer;
    std::vector<PresMembersRecord> records;
    importer.Engine().SetShapeLayerSink(
        [](void* context, const ImportedShapeEntry& e, int layer) {
            // Only layer 1 is kept, so a shape reported for another layer can't be mistaken for
            // one of the slides' own in the searches by position below.
            if (layer != 1) return;
            for (LONG i = 0; i < e.itemCount; ++i) {
                if (!e.shapes || !e.shapes[i]) continue;
                PresMembersRecord r{*e.shapes[i], 0, 0, false, {}};
                const void* content = e.contents ? e.contents[i] : nullptr;
                // The content is an untyped pointer, and the shape's kind says which struct it is,
                // so it must be tested before the cast. The adjustments are copied here while the
                // callback still has them, and a null array leaves the vector empty.
                if (content && r.shape.importKind == kImportedKindAutoShape) {
                    const auto* geometry = static_cast<const ImportedGeometry*>(content);
                    if (geometry->adjustments) {
                        r.adjustments.assign(geometry->adjustments, geometry->adjustments + geometry->adjustmentCount);
                    }
                }
                // A picture's content starts with 1; a metafile's, read in its place, with 0.
                if (content && r.shape.importKind == kImportedKindPicture && *static_cast<const LONG*>(content) == 1) {
                    const auto* picture = static_cast<const ImportedPicture*>(content);
                    r.imageWidth = picture->image.width;
                    r.imageHeight = picture->image.height;
                    r.imageBytes = picture->image.data != nullptr;
                }
                static_cast<std::vector<PresMembersRecord>*>(context)->push_back(r);
            }
        },
        &records);
    // The importer opens the file on its own while the holder still has the same presentation
    // open; the holder's copy is needed again for the .pptx.
    ASSERT_TRUE(importer.Open(path.c_str(), 0, 0));
    ASSERT_TRUE(importer.Import(path.c_str(), &doc, 0));
    ASSERT_EQ(doc.GetPageCount(), 2);
    CPDPage* page = doc.LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    // Page sizes are in twentieths of a point: 720 pt is 14400 and 405 pt is 8100.
    EXPECT_EQ(page->GetHeader()->GetWidth(), 14400);
    EXPECT_EQ(page->GetHeader()->GetHeight(), 8100);
    // Both point into records, which is safe to do only once the import has filled it: a later
    // push_back could move the items. Shapes are recognised by their top left corner within half a
    // point, so the document must not put another shape of either slide at 72,36 or 200,36.
    const ImportedShape* outlined = nullptr;
    const PresMembersRecord* shaded = nullptr;
    for (const PresMembersRecord& r : records) {
        if (std::fabs(r.shape.left - 72.0f) < 0.5f && std::fabs(r.shape.top - 36.0f) < 0.5f) outlined = &r.shape;
        if (std::fabs(r.shape.left - 200.0f) < 0.5f && std::fabs(r.shape.top - 36.0f) < 0.5f) shaded = &r;
    }
    // The second slide's rounded rectangle and arrow are read with their adjustments.
    const struct {
        float left;
        std::vector<float> want;
    } adjusted[] = {{200.0f, {0.25f}}, {330.0f, {0.75f, 0.125f}}, {460.0f, {0.2f}}};
    // The three shapes stand in one row at 340 pt and differ by their left edges. The fractions
    // are the same as those read through automation above, which shows that the importer passes
    // them on without scaling them to the shape's size.
    for (const auto& c : adjusted) {
        const PresMembersRecord* found = nullptr;
        for (const PresMembersRecord& r : records) {
            if (std::fabs(r.shape.left - c.left) < 0.5f && std::fabs(r.shape.top - 340.0f) < 0.5f) found = &r;
        }
        ASSERT_NE(found, nullptr) << c.left;
        EXPECT_EQ(found->shape.importKind, kImportedKindAutoShape) << c.left;
        ASSERT_EQ(found->adjustments.size(), c.want.size()) << c.left;
        for (size_t k = 0; k < c.want.size(); ++k) EXPECT_NEAR(found->adjustments[k], c.want[k], 0.002f) << c.left;
    }
    // From here on the values repeat those of the tables above, now as the importer stored them.
    // The shadow's type is the exception: automation answers -2 where the record holds -1.
    ASSERT_NE(outlined, nullptr);
    EXPECT_EQ(outlined->line.dashStyle, 7);
    EXPECT_EQ(outlined->line.foreColor, 0x563412u);
    EXPECT_NEAR(outlined->line.weight, 2.0f, 0.05f);
    EXPECT_EQ(outlined->line.beginArrowStyle, 5);
    EXPECT_EQ(outlined->line.endArrowStyle, 2);
    EXPECT_EQ(outlined->line.endArrowWidth, 3);
    // A shadow without a preset is one of its offsets.
    EXPECT_EQ(outlined->shadow.type, -1);
    EXPECT_NEAR(outlined->shadow.offsetX, 3.0f, 0.05f);
    EXPECT_NEAR(outlined->shadow.offsetY, 2.0f, 0.05f);
    EXPECT_EQ(outlined->shadow.foreColor, 0x808080u);
    // A gradient without text comes as the office's drawing of the shape, twice as wide as high.
    ASSERT_NE(shaded, nullptr);
    // The kind shows which route was taken. The ellipse isn't kept as an autoshape with a gradient
    // fill; it is stored as a picture, 80 by 40 pt in the document and so again near 2 to 1. The
    // height is checked before it is used as a divisor.
    EXPECT_EQ(shaded->shape.importKind, kImportedKindPicture);
    EXPECT_TRUE(shaded->imageBytes);
    ASSERT_GT(shaded->imageHeight, 0);
    EXPECT_NEAR(static_cast<double>(shaded->imageWidth) / shaded->imageHeight, 2.0, 0.15);
    importer.Shutdown();

    // A file without a theme has no colour scheme; saved as .pptx it gets the theme the office
    // writes there, whose colours come back in the model's order: light 1, dark 1, light 2,
    // dark 2, accents 1 and 2, hyperlink, followed hyperlink.
    {
        PresOfficeRef none;
        ASSERT_TRUE(holder.GetSlides());
        ASSERT_TRUE(holder.CallRange(1));
        // The return value is left unchecked on purpose of the test below: what counts is that no
        // object comes back, whether the call reports success or not.
        CPPTAutomation::GetColorScheme(holder.SlideRange(), none.out());
        EXPECT_EQ(none.p, nullptr);
        holder.ReleaseSlide();
        holder.ReleaseSlides();
    }
    const std::string pptx = dir + "/members.pptx";
    // Saves the presentation opened at the start of the test, which the holder still has, so the
    // .pptx has the same shapes and slides as the document.
    ASSERT_TRUE(PresOfficeSaveAs(holder.Presentation(), pptx));
    const std::string listed = dir + "/scheme.txt";
    // The script takes the first six-digit hex value after each colour's tag in the theme. An
    // entry for a system colour has a word in val, which doesn't fit the pattern, so its lastClr
    // is taken instead. A missing colour raises an error in Python, and the exit code then fails
    // the check below.
    const std::string list =
        "/usr/bin/python3 -c \"import re,sys,zipfile;x=zipfile.ZipFile(sys.argv[1]).read('ppt/theme/theme1.xml').decode();"
        "print(' '.join(re.search('<a:'+n+'>.*?(?:val|lastClr)=\\\"([0-9A-Fa-f]{6})\\\"',x,re.S).group(1) for n in "
        "'lt1 dk1 lt2 dk2 accent1 accent2 hlink folHlink'.split()))\" '" +
        pptx + "' > '" + listed + "'";
    ASSERT_EQ(std::system(list.c_str()), 0);
    std::istringstream colours(presImportOfficeRead(listed));
    // From this call on, the holder's slides are those of the .pptx. The expected colours were
    // read from the file itself, so the test doesn't depend on which theme the office writes.
    ASSERT_TRUE(holder.OpenPresentation(pptx.c_str(), false, false));
    ASSERT_TRUE(holder.GetSlides());
    ASSERT_TRUE(holder.CallRange(1));
    PresOfficeRef scheme;
    ASSERT_TRUE(CPPTAutomation::GetColorScheme(holder.SlideRange(), scheme.out()));
    ASSERT_NE(scheme.p, nullptr);
    for (int i = 1; i <= 8; ++i) {
        std::string hex;
        ASSERT_TRUE(static_cast<bool>(colours >> hex)) << i;
        const unsigned long rgb = std::stoul(hex, nullptr, 16);
        // Turns RRGGBB into the order of the automation colours by exchanging the outer bytes and
        // leaving green in place: 0x123456 gives 0x12, 0x3400 and 0x560000, together 0x563412.
        const DWORD want = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
        PresOfficeRef colour;
        ASSERT_TRUE(CPPTAutomation::CallColors(i, scheme.p, colour.out()));
        EXPECT_EQ(static_cast<DWORD>(CPPTAutomation::GetRGB(colour.p)), want) << i;
    }
    // The .pptx keeps the rounded rectangle and the arrow in its own units: the same fractions.
    holder.ReleaseSlide();
    ASSERT_TRUE(holder.CallRange(2));
    // Shapes 4 and 5 keep their places on the slide after the conversion, so the same numbers are
    // used. The label "pptx" tells a failure here from one in the first call on the .odp side.
    presMembersCheckAdjustments(holder.SlideRange(), {{4, 5, {0.25f}}, {5, 33, {0.75f, 0.125f}}}, "pptx");
    holder.ReleaseSlide();
    holder.ReleaseSlides();
}

}  // namespace
