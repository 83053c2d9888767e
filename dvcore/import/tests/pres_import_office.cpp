// The importer through LibreOffice: the sample presentation, converted to .odp and .pptx,
// imports as one page per slide with its title. One program instance serves the whole test.
#include <signal.h>

#include <chrono>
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

namespace {

[[maybe_unused]] PresOfficeEnv* const g_presImportEnv = presOfficeEnv();

std::string presImportOfficeRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(PresImportOffice, SamplePresentationImportsAsPagesWithTitles) {
    const std::string dir = presOfficeEnv()->Folder();
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);

    // The committed sample is what its program writes.
    const std::string fodp = dir + "/sample.fodp";
    ASSERT_EQ(std::system(("python3 '" PD_MAKE_PRESENTATION "' '" + fodp + "'").c_str()), 0);
    const std::string written = presImportOfficeRead(fodp);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written, presImportOfficeRead(PD_SAMPLE_PRESENTATION));

    // The program's holder converts the sample.
    CPPTAutomation& holder = presOfficeEnv()->Holder();
    const int office = presOfficeEnv()->OfficePid();
    ASSERT_TRUE(holder.GetPresentations());
    ASSERT_TRUE(holder.OpenPresentation(fodp.c_str(), false, false));
    for (const char* ext : {".odp", ".pptx"}) {
        const std::string path = dir + "/sample" + ext;
        DISPID saveAs = 0;
        ASSERT_TRUE(CPPTAutomation::GetDispId(holder.Presentation(), "SaveAs", &saveAs));
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = VT_BSTR;
        std::u16string wide(path.begin(), path.end());
        arg.bstrVal = SysAllocString(wide.c_str());
        DISPPARAMS params{&arg, nullptr, 1, 0};
        ASSERT_TRUE(SUCCEEDED(holder.Presentation()->Invoke(saveAs, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                                                             nullptr, nullptr)));
        VariantClear(&arg);
    }

    // The red rectangle of the second slide reads as the sample writes it.
    ASSERT_TRUE(holder.GetSlides());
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
    EXPECT_EQ(CPPTImporter::ReadNamedColor(fill, "ForeColor"), 0x0000FFu);
    EXPECT_EQ(CPPTAutomation::GetTransparency(fill), 0.0f);
    for (IDispatch* d : {fill, box, shapes}) d->Release();
    holder.ReleaseSlide();
    holder.ReleaseSlides();

    const std::vector<std::string> titles = {"Opening",          "Red box",  "\xf9\xec\xe5\xed \xf2\xe5\xec\xed",
                                             "Shapes and fills", "Lines and groups", "Pictures",
                                             "Lists and fields", "Animation"};
    const int slides = static_cast<int>(titles.size());
    for (const char* ext : {".odp", ".pptx"}) {
        SCOPED_TRACE(ext);
        const std::string path = dir + "/sample" + ext;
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

void presImportDumpEntry(void* context, const ImportedShapeEntry& e, int layer) {
    auto& out = *static_cast<std::string*>(context);
    char line[512];
    std::snprintf(line, sizeof line, "entry layer %d kind %d items %d box %.0f %.0f %.0f %.0f rotation %.0f z %d\n",
                  layer, static_cast<int>(e.kind), static_cast<int>(e.itemCount), e.left, e.top, e.width, e.height,
                  e.rotation, static_cast<int>(e.zOrder));
    out += line;
    std::snprintf(line, sizeof line, "  actions %d %d build %d %d\n", static_cast<int>(e.actions[0].kind),
                  static_cast<int>(e.actions[1].kind), static_cast<int>(e.buildEffect.animate),
                  static_cast<int>(e.buildEffect.entryEffect));
    out += line;
    for (LONG i = 0; i < e.itemCount; ++i) {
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
        const void* content = e.contents ? e.contents[i] : nullptr;
        if (!content) {
            out += "    content none\n";
        } else if (*static_cast<const LONG*>(content) == 0) {
            const auto* m = static_cast<const ImportedMetafile*>(content);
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
        if (!r->hasText) continue;
        const ImportedTextFrame& t = r->text;
        std::snprintf(line, sizeof line, "    text anchors %d %d orientation %d wrap %d autosize %d paragraphs %d\n",
                      static_cast<int>(t.horizontalAnchor), static_cast<int>(t.verticalAnchor),
                      static_cast<int>(t.orientation), static_cast<int>(t.wordWrap), static_cast<int>(t.autoSize),
                      static_cast<int>(t.paragraphCount));
        out += line;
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

TEST(PresImportOffice, TheSamplesRecordsMatchTheStoredDump) {
    const std::string dir = presOfficeEnv()->Folder();
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
    const std::string path = dir + "/dump.fodp";
    ASSERT_EQ(std::system(("cp '" PD_SAMPLE_PRESENTATION "' '" + path + "'").c_str()), 0);
    TestApp app;
    EventDocument doc(&app);
    PresentationImporter importer;
    std::string dump;
    importer.Engine().SetShapeLayerSink(presImportDumpEntry, &dump);
    ASSERT_TRUE(importer.CanImport());
    ASSERT_TRUE(importer.Open(path.c_str(), 0, 0));
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(importer.Import(path.c_str(), &doc, 0));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("records of the sample read in %lld ms\n", static_cast<long long>(ms.count()));
    const std::string stored = presImportOfficeRead(PD_SAMPLE_RECORDS);
    if (dump != stored) {
        std::ofstream(dir + "/../pres_records_dump.txt", std::ios::binary) << dump;
    }
    EXPECT_EQ(dump, stored);
    importer.Shutdown();
}
}  // namespace
