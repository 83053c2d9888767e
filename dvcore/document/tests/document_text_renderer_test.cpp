// The shown document's font renderer is the one text draws with, unless a renderer that
// no document bound is in place; a document going away gives its renderer up.
#include <gtest/gtest.h>

#include <memory>

#include "../../fonts/font_renderer.h"
#include "../../objects/text_object.h"
#include "document_fixture.h"

namespace {

// A document with one saved page to show.
std::unique_ptr<CPDDocument> DocumentWithAPage(CDvApp* app) {
    auto doc = std::make_unique<CPDDocument>(app);
    EXPECT_NE(doc->NewPage(), nullptr);
    EXPECT_TRUE(doc->SaveWorkingPage());
    return doc;
}

class TextRenderer : public testing::Test {
protected:
    void SetUp() override { PDSetActiveFontRenderer(nullptr); }
    void TearDown() override { PDSetActiveFontRenderer(nullptr); }

    TestApp m_app;
};

}  // namespace

TEST_F(TextRenderer, ShownPageBindsItsDocumentsRendererUntilTheDocumentGoes) {
    auto first = DocumentWithAPage(&m_app);
    // A page loaded to work on, not to show, binds nothing.
    ASSERT_NE(first->LoadPage(0, true), nullptr);
    EXPECT_EQ(PDGetActiveFontRenderer(), nullptr);
    ASSERT_NE(first->LoadPage(0, false), nullptr);
    EXPECT_EQ(PDGetActiveFontRenderer(), first->GetFontRenderer());

    // The document shown last draws; the one shown before going away leaves it alone.
    auto second = DocumentWithAPage(&m_app);
    ASSERT_NE(second->LoadPage(0, false), nullptr);
    EXPECT_EQ(PDGetActiveFontRenderer(), second->GetFontRenderer());
    first.reset();
    EXPECT_EQ(PDGetActiveFontRenderer(), second->GetFontRenderer());
    second.reset();
    EXPECT_EQ(PDGetActiveFontRenderer(), nullptr);
}

TEST_F(TextRenderer, RendererBoundByTheHostStays) {
    CPDFontRenderer own;
    PDSetActiveFontRenderer(&own);
    {
        auto doc = DocumentWithAPage(&m_app);
        ASSERT_NE(doc->LoadPage(0, false), nullptr);
        EXPECT_EQ(PDGetActiveFontRenderer(), &own);
    }
    EXPECT_EQ(PDGetActiveFontRenderer(), &own);
}
