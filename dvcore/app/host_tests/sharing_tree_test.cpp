// The viewer's documents in the sharing tree: each hangs under the application's node by its
// id, and a document cleared in a session leaves the tree and the session's data.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include <arm_quiet_controller.h>

#include "../document/document.h"
#include "../share/document_nodes.h"
#include "../share/remote_view.h"
#include "../share/share_globals.h"
#include "dv_app.h"
#include "viewer_host_fixture.h"

namespace {

// A node controller that logs how documents leave the session and answers the rest 0.
class TreeSessionController : public ArmQuietController {
public:
    int RemoveDocumentData(uint32_t, uint32_t document) override {
        calls.push_back("remove " + std::to_string(document));
        return 0;
    }
    int ReleaseDocumentData(uint32_t, uint32_t document) override {
        calls.push_back("release " + std::to_string(document));
        return 0;
    }

    std::vector<std::string> calls;
};

TEST_F(ViewerHost, DocumentsHangInTheSharingTreeAndAClearedOneLeavesTheTreeAndTheSession) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp* app = PDGetDvApp();
    ASSERT_NE(app, nullptr);
    CPDNodeBase* root = app->GetRootNode();
    ASSERT_NE(root, nullptr);
    CPDNodeBase* whiteboard = root->FindChild(kDvWhiteboardId);
    ASSERT_NE(whiteboard, nullptr);
    EXPECT_EQ(whiteboard, PDGetDocumentNode(dynamic_cast<CPDDocument*>(app->GetWhiteboard())));

    CPDDocument* document = app->CreateNamedDocument("", true, "tab", nullptr, true, 0, true);
    ASSERT_NE(document, nullptr);
    const DWORD id = static_cast<DWORD>(document->GetDocumentId());
    CPDNodeDocument* node = PDGetDocumentNode(document);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(root->FindChild(id), node);
    // A message addressed to the document's path reaches its node.
    CPDNodePath path;
    node->BuildPath(path);
    ASSERT_EQ(path.Count(), 1);
    EXPECT_EQ(path.At(0), id);
    path.Rewind();
    EXPECT_EQ(PDGetSharingRoot()->FindByPath(path), node);

    CDvRemoteView* sharing = app->GetRemoteView();
    ASSERT_NE(sharing, nullptr);
    TreeSessionController controller;
    sharing->SetPlayback(true);
    ASSERT_TRUE(sharing->SetNodeController(&controller));
    sharing->SetSessionState(1);
    EXPECT_EQ(m_mod->GetApp().ClearCurrentDocument(id, 0), 1);
    // The document shares its tables: the session keeps them and forgets the document.
    EXPECT_EQ(controller.calls, std::vector<std::string>{"remove " + std::to_string(id)});
    EXPECT_EQ(root->FindChild(id), nullptr);
    sharing->SetSessionState(0);
    sharing->SetNodeController(nullptr);
    sharing->SetPlayback(false);
}

}  // namespace
