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

    const std::vector<std::string> titles = {"Opening", "Red box", "\xf9\xec\xe5\xed \xf2\xe5\xec\xed"};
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
        std::printf("import of the 3-slide %s: %lld ms\n", ext, static_cast<long long>(ms.count()));
        ASSERT_EQ(doc.GetPageCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const char* title = doc.FindPageTitle(i);
            EXPECT_STREQ(title ? title : "<none>", titles[static_cast<size_t>(i)].c_str()) << i;
        }
        EXPECT_EQ(doc.Count(kPDEventPageAdded), 3);
        ReleasePresentationImporter(&importer, true);
        // Other presentations stay open in the shared program: it keeps running.
        EXPECT_EQ(kill(office, 0), 0);
    }
}

}  // namespace
