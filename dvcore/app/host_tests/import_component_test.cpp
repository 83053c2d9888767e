// Files of types the viewer does not read itself, opened as the meeting client opens them: the
// import component prints them to the host window as the capture printer does, and the job
// becomes a document of the printed pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "dv_app.h"
#include "host_services.h"
#include "inch_bitmap.h"
#include "viewer_host_fixture.h"

namespace {

class ImportComponent : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        const char* bin = std::getenv("PD_TEST_BIN");
        ASSERT_NE(bin, nullptr);
        m_app->GetHostServices().modules.SetModuleFolder(std::string(bin) + "/import_fakes/");
        m_printed = m_folder + "/printed.emf";
        setenv("PD_IMPORT_FAKE_PAGE", m_printed.c_str(), 1);
        unsetenv("PD_IMPORT_FAKE_BUSY");
        pd::user::takeMessageBoxRecords();
    }
    void TearDown() override {
        unsetenv("PD_IMPORT_FAKE_PAGE");
        unsetenv("PD_IMPORT_FAKE_BUSY");
        unsetenv("PD_IMPORT_FAKE_SCRIBBLE");
        ViewerAppHost::TearDown();
    }
    std::string WriteFile(const std::string& name) {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary) << "cells\t1\t2\n";
        return path;
    }
    // The metafile the component printed last.
    std::vector<BYTE> PrintedPage() const {
        std::ifstream in(m_printed, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string m_printed;
};

TEST_F(ImportComponent, AnUnknownFileTypeBecomesADocumentOfThePrintedPage) {
    struct Case {
        const char* name;
        bool throughModule;  // CPDApp::OpenDocument, or the application's OpenDocumentFile
        bool scribble;       // the driver reuses the page's block once released
    } const cases[] = {
        {"notes.xls", true, false},
        {"notes.txt", false, false},
        {"sheet.xls", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.scribble) {
            setenv("PD_IMPORT_FAKE_SCRIBBLE", "1", 1);
        } else {
            unsetenv("PD_IMPORT_FAKE_SCRIBBLE");
        }
        std::remove(m_printed.c_str());
        const std::string path = WriteFile(c.name);
        const size_t before = m_app->GetDocuments().size();
        int opened = 0;
        if (c.throughModule) {
            CPDDoc* out = nullptr;
            opened = m_mod->GetApp().OpenDocument(path.c_str(), &out, nullptr, 1, 0, 0);
        } else {
            CDvOpenRequest request;
            request.path = path.c_str();
            opened = m_app->OpenDocumentFile(request);
        }
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
        ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(m_app->GetActiveDocument(), document);
        // The job is over: no capture job is left open.
        EXPECT_EQ(m_app->FindCaptureDocument(0x5D), nullptr);
        ASSERT_EQ(document->GetPageCount(), 1);
        CPDPage* page = document->LoadPage(0, false);
        ASSERT_NE(page, nullptr);

        const std::vector<BYTE> emf = PrintedPage();
        ASSERT_GT(emf.size(), 88u);
        InchBitmap drawn;
        drawn.DrawPage(page);
        InchBitmap played;
        played.PlayMetafile(emf);
        const std::vector<COLORREF> a = drawn.Pixels(), b = played.Pixels();
        ASSERT_EQ(a.size(), b.size());
        int differing = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] != b[i] && differing++ < 5) {
                ADD_FAILURE() << "pixel " << i % kInchSide << "," << i / kInchSide << ": " << std::hex << a[i] << " vs "
                              << b[i];
            }
        }
        EXPECT_EQ(differing, 0);
        // The stand-in's figure: green inside, white around it.
        EXPECT_EQ(a[38 * kInchSide + 45], RGB(0, 160, 0));
        EXPECT_EQ(a[5 * kInchSide + 5], RGB(255, 255, 255));
        EXPECT_EQ(a[80 * kInchSide + 85], RGB(255, 255, 255));
    }
}

TEST_F(ImportComponent, TheHostAsksTheComponentWhetherItIsBusyBeforeAnyImport) {
    // Nothing imported yet: the host's question loads the component to ask it.
    ASSERT_EQ(m_app->GetImportComponent(), nullptr);
    setenv("PD_IMPORT_FAKE_BUSY", "1", 1);
    EXPECT_EQ(m_mod->GetApp().IsMBDLImporting(), 1);
    EXPECT_NE(m_app->GetImportComponent(), nullptr);
    unsetenv("PD_IMPORT_FAKE_BUSY");
    EXPECT_EQ(m_mod->GetApp().IsMBDLImporting(), 0);
}

// The host's printer installation loads the import component when it is not there yet and
// hands back what the component's installation answered; without the component it answers 0.
TEST_F(ImportComponent, ThePrinterInstallationIsTheComponentsAndItsAnswerReachesTheHost) {
    const std::string log = m_folder + "/fakes.log";
    setenv("PD_IMPORT_FAKE_LOG", log.c_str(), 1);
    const struct {
        const char* answer;
        long out;
    } cases[] = {{"1", 1}, {"0", 0}, {"5", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        setenv("PD_IMPORT_FAKE_INSTALL", c.answer, 1);
        std::remove(log.c_str());
        long out = -1;
        EXPECT_EQ(m_mod->InstallMBPrinterDriverOnly(&out), 0);
        EXPECT_EQ(out, c.out);
        EXPECT_NE(m_app->GetImportComponent(), nullptr);
        std::ifstream in(log);
        int installs = 0;
        for (std::string line; std::getline(in, line);) installs += line == "install-printer ";
        EXPECT_EQ(installs, 1);
    }
    unsetenv("PD_IMPORT_FAKE_INSTALL");
    unsetenv("PD_IMPORT_FAKE_LOG");
}

TEST_F(ViewerAppHost, WithoutTheImportComponentThePrinterInstallationAnswersZero) {
    m_app->GetHostServices().modules.SetModuleFolder(m_folder + "/nothing/");
    long out = -1;
    EXPECT_EQ(m_mod->InstallMBPrinterDriverOnly(&out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(m_app->GetImportComponent(), nullptr);
}

TEST_F(ImportComponent, ABusyComponentConvertsNothing) {
    setenv("PD_IMPORT_FAKE_BUSY", "1", 1);
    const std::string path = WriteFile("notes.xls");
    // The first file finds the component busy; with the component held, the viewer itself
    // refuses the next one as busy.
    struct Case {
        const char* text;
        int opened;
    } const cases[] = {
        {"Message 11790", 1},
        {"Message 30033", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const size_t before = m_app->GetDocuments().size();
        CPDDoc* out = nullptr;
        EXPECT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), &out, nullptr, 1, 0, 0), c.opened);
        EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
        EXPECT_EQ(Count(c.text), 1);
        EXPECT_EQ(m_app->GetDocuments().size(), before);
    }
    EXPECT_FALSE(std::ifstream(m_printed).good());
}

}  // namespace
