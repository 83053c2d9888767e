// Faults found reading the application's services, each reached as the meeting client and
// its components reach it.
#include <gtest/gtest.h>

#include <string>

#include "../document/document.h"
#include "dv_app.h"
#include "viewer_host_fixture.h"

namespace {

class ReviewHost : public ViewerHost {
protected:
    void SetUp() override {
        ViewerHost::SetUp();
        ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
        m_app = PDGetDvApp();
        ASSERT_NE(m_app, nullptr);
    }
    CDvApp* m_app = nullptr;
};

// A reset of the documents (a playback component starting over) takes their tabs with them:
// no tab is left naming a document that has gone, and a document of the same id later gets
// one tab, not two.
TEST_F(ReviewHost, ResetDocumentsLeavesNoTabsBehind) {
    // Each new document gets its tab as the main frame gives it one when it is added.
    const auto add = [&](const char* title, DWORD id) {
        CPDDocument* document = m_app->InsertTabItem(title, id);
        if (document) {
            m_app->InsertTabItem(-1, title, static_cast<DWORD>(document->GetDocumentId()), 1);
        }
        return document;
    };
    for (const char* title : {"First", "Second"}) {
        ASSERT_NE(add(title, 0), nullptr) << title;
    }
    ASSERT_EQ(m_app->GetTitleCount(), 2);
    const DWORD first = m_app->GetTitleDocumentAt(0);
    ASSERT_NE(first, 0u);

    IDvDocumentServices& services = m_app->GetDocumentServices();
    ASSERT_TRUE(services.ResetDocuments());
    EXPECT_EQ(m_app->GetTitleCount(), 0);
    EXPECT_EQ(m_app->GetTitleDocumentAt(0), 0u);
    EXPECT_EQ(m_app->GetDocumentTitle(first), nullptr);

    ASSERT_NE(add("Again", first), nullptr);
    ASSERT_EQ(m_app->GetTitleCount(), 1);
    EXPECT_EQ(m_app->GetTitleDocumentAt(0), first);
    EXPECT_STREQ(m_app->GetDocumentTitle(first), "Again");
}

}  // namespace
