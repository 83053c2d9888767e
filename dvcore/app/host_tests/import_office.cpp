// The in-process import through the converter module against LibreOffice: a host opens a
// presentation with the import mode of the program's add-in, and the pages arrive through
// "docconv" as a viewer document.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/object_table.h"
#include "../objects/composite_object.h"
#include "../objects/shape.h"
#include "../objects/shape_kinds.h"
#include "../import/pres_automation.h"
#include "../../import/tests/pres_office_save.h"
#include "../model/property_window.h"
#include "dv_app.h"
#include "officekit.h"
#include "viewer_host_fixture.h"

namespace {

// A flat presentation of 720 x 540 point slides: the document with its namespaces, its
// automatic styles (`styles`, then the page layout), the master page and the slides `pages`.
std::string ImpOfficeFlatDeck(const char* styles, const char* pages) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document"
                       " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
                       " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
                       " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
                       " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
                       " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
                       " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
                       " xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\""
                       " office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.presentation\">"
                       "<office:automatic-styles>") +
           styles +
           "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"720pt\""
           " fo:page-height=\"540pt\" style:print-orientation=\"landscape\"/></style:page-layout>"
           "</office:automatic-styles>"
           "<office:master-styles><style:master-page style:name=\"Default\" style:page-layout-name=\"pm1\"/>"
           "</office:master-styles>"
           "<office:body><office:presentation>" +
           pages + "</office:presentation></office:body></office:document>\n";
}

// Three slides, each with its title.
const std::string kImpOfficeDeck = ImpOfficeFlatDeck(
    "<style:style style:name=\"pr1\" style:family=\"presentation\"/>",
    "<draw:page draw:name=\"one\" draw:master-page-name=\"Default\"><draw:frame presentation:style-name=\"pr1\" presentation:class=\"title\""
    " svg:x=\"2cm\" svg:y=\"1cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box><text:p>First</text:p>"
    "</draw:text-box></draw:frame></draw:page>"
    "<draw:page draw:name=\"two\" draw:master-page-name=\"Default\"><draw:frame presentation:style-name=\"pr1\" presentation:class=\"title\""
    " svg:x=\"2cm\" svg:y=\"1cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box><text:p>Second</text:p>"
    "</draw:text-box></draw:frame></draw:page>"
    "<draw:page draw:name=\"three\" draw:master-page-name=\"Default\"><draw:frame presentation:style-name=\"pr1\" presentation:class=\"title\""
    " svg:x=\"2cm\" svg:y=\"1cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box><text:p>Third</text:p>"
    "</draw:text-box></draw:frame></draw:page>");

// One slide holding a group of a rectangle and an ellipse, and a freeform of two curves and a
// line (eight points).
const std::string kImpOfficeDrawingDeck = ImpOfficeFlatDeck(
    "",
    "<draw:page draw:name=\"drawing\" draw:master-page-name=\"Default\">"
    "<draw:g><draw:rect svg:x=\"36pt\" svg:y=\"290pt\" svg:width=\"160pt\" svg:height=\"100pt\"/>"
    "<draw:ellipse svg:x=\"120pt\" svg:y=\"340pt\" svg:width=\"140pt\" svg:height=\"120pt\"/></draw:g>"
    "<draw:path svg:x=\"360pt\" svg:y=\"90pt\" svg:width=\"200pt\" svg:height=\"150pt\" svg:viewBox=\"0 0 1000 1000\""
    " svg:d=\"M 0 1000 C 200 0 400 0 500 500 S 800 1000 1000 0 L 1000 1000 Z\"/>"
    "</draw:page>");

class ImportOffice : public ViewerHost {
protected:
    void SetUp() override {
        ViewerHost::SetUp();
        // The program's class and "PowerPoint.Application.12" in the viewer's registry.
        ASSERT_TRUE(OfficeKitRegister(true));
        m_holder = std::make_unique<CPPTAutomation>();
        ASSERT_EQ(m_holder->StartPresentationProgram(), 0);
        ASSERT_TRUE(OfficeKitProcessIds(m_holder->Application(), &m_helper, &m_office));
        ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
        m_app = PDGetDvApp();
        ASSERT_NE(m_app, nullptr);
    }
    void TearDown() override {
        m_holder.reset();  // the last hold: the program ends
        if (m_helper) {
            EXPECT_NE(kill(m_helper, 0), 0);
        }
        if (m_office) {
            EXPECT_NE(kill(m_office, 0), 0);
        }
        OfficeKitUnregister();
        ViewerHost::TearDown();
    }
    // The three-slide deck, or another flat presentation, saved by the program as .pptx.
    std::string MakeDeck(const std::string& content = kImpOfficeDeck, const std::string& name = "deck") {
        const std::string flat = m_folder + "/" + name + ".fodp";
        std::ofstream(flat) << content;
        const std::string pptx = m_folder + "/" + name + ".pptx";
        EXPECT_TRUE(m_holder->GetPresentations());
        EXPECT_TRUE(m_holder->OpenPresentation(flat.c_str(), false, false));
        EXPECT_TRUE(PresOfficeSaveAs(m_holder->Presentation(), pptx));
        return pptx;
    }

    CDvApp* m_app = nullptr;
    std::unique_ptr<CPPTAutomation> m_holder;
    int m_helper = 0;
    int m_office = 0;
};

TEST_F(ImportOffice, OfflineTheImportModeConvertsThroughTheConverterModule) {
    const std::string deck = MakeDeck();
    m_app->GetContext().m_importMode = kDvAddInMode;
    m_app->GetContext().m_online = 0;
    const size_t before = m_app->GetDocuments().size();
    CPDDoc* out = nullptr;
    EXPECT_EQ(m_mod->GetApp().OpenDocument(deck.c_str(), &out, nullptr, 1, 0, 0), 1);
    for (const auto& box : pd::user::takeMessageBoxRecords()) {
        ADD_FAILURE() << "message: " << box.text << " / " << box.caption;
    }
    ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(reinterpret_cast<CPDDocBase*>(out), static_cast<CPDDocBase*>(document));
    ASSERT_EQ(document->GetPageCount(), 3);
    const char* const titles[] = {"First", "Second", "Third"};
    for (int i = 0; i < 3; ++i) {
        const char* title = document->FindPageTitle(i);
        EXPECT_STREQ(title ? title : "<none>", titles[i]) << i;
        ASSERT_NE(document->LoadPage(i, false), nullptr);
    }
    // The conversion's mark is gone, and so is its temporary document file.
    EXPECT_EQ(GetPropA(PDGetPropertyWindow(), "OrvPPTImporting"), nullptr);
    char temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    EXPECT_EQ(GetFileAttributesA((std::string(temp) + "deck.kvf").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Through the converter module groups and freeforms are read shape by shape, as the viewer's
// own import reads them: the group becomes a group of its two shapes, the freeform of eight
// points a freeform, neither a picture of itself.
TEST_F(ImportOffice, TheConverterModuleReadsGroupsAndFreeformsShapeByShape) {
    const std::string deck = MakeDeck(kImpOfficeDrawingDeck, "drawing");
    m_app->GetContext().m_importMode = kDvAddInMode;
    m_app->GetContext().m_online = 0;
    const size_t before = m_app->GetDocuments().size();
    EXPECT_EQ(m_mod->GetApp().OpenDocument(deck.c_str(), nullptr, nullptr, 1, 0, 0), 1);
    for (const auto& box : pd::user::takeMessageBoxRecords()) {
        ADD_FAILURE() << "message: " << box.text << " / " << box.caption;
    }
    ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetPageCount(), 1);
    CPDPage* page = document->LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    // Each composite of the slide's shapes by the kinds of its children.
    std::vector<std::pair<int, std::vector<std::string>>> composites;
    for (WORD t = 0; t < page->GetTableCount(); ++t) {
        CPDObjectTable* table = page->GetTable(t);
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            auto* composite = dynamic_cast<CPDCompositeObject*>(
                page->GetObjectByKey(static_cast<int>(table->GetEntry(i)->key)));
            // The slide's own shapes, not its background's.
            if (!composite || composite->GetPlacement()->placementKind != 1) {
                continue;
            }
            std::vector<std::string> children;
            for (int c = 0; c < composite->GetChildCount(); ++c) {
                CPDObject* child = page->GetObjectByKey(static_cast<int>(composite->GetChildAt(c)->key));
                if (auto* freeform = dynamic_cast<CPDFreeformShape*>(child)) {
                    // More than five points: what the import option decides on.
                    children.push_back(freeform->GetVertexCount() > 5 ? "freeform of many points" : "freeform");
                } else if (dynamic_cast<CPDTableShape*>(child)) {
                    children.push_back("picture");
                } else if (auto* shape = dynamic_cast<CPDShape*>(child)) {
                    children.push_back("autoshape " + std::to_string(shape->GetShapeType()));
                } else {
                    children.push_back("other");
                }
            }
            composites.emplace_back(composite->GetPlacement()->flags, children);
        }
    }
    std::sort(composites.begin(), composites.end());
    // A group's entry is of kind 0, a single shape's of kind 4; the rectangle is shape type 1,
    // the ellipse 9.
    const std::vector<std::pair<int, std::vector<std::string>>> expected = {
        {0, {"autoshape 1", "autoshape 9"}},
        {4, {"freeform of many points"}},
    };
    EXPECT_EQ(composites, expected);
}

}  // namespace
