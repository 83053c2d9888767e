// The viewer's documents in the sharing tree: each hangs under the application's node by its
// id, and a document cleared in a session leaves the tree and the session's data.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "../document/document.h"
#include "../share/document_nodes.h"
#include "../share/remote_view.h"
#include "../share/share_globals.h"
#include "dv_app.h"
#include "viewer_host_fixture.h"

namespace {

// A node controller that logs how documents leave the session and answers the rest 0.
class TreeSessionController : public IArmNodeController {
public:
    int Release() override { return 0; }
    int Enroll(IArmEnrollSink*, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    int Unenroll(IArmEnrollSink*, uint32_t) override { return 0; }
    int Control(int, uint32_t*) override { return 0; }
    int JoinConference(const char*, uint16_t, IArmConferenceSink*, uint32_t) override { return 0; }
    int LeaveConference(const char*, uint16_t, IArmConferenceSink*) override { return 0; }
    int AttachSession(IArmAttachSink*, const char*, uint16_t, uint32_t* handle) override {
        *handle = 1;
        return 0;
    }
    int RegisterProperty(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const ArmPropertyRecord*, const void*,
                         uint32_t, uint32_t) override {
        return 0;
    }
    int SendData(uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t) override { return 0; }
    int DetachSession(uint32_t) override { return 0; }
    int RequestGlobalIds(uint32_t, uint32_t, IArmGlobalIdSink*) override { return 0; }
    int AllocGlobalId(uint32_t* id) override {
        *id = 1;
        return 0;
    }
    int FreeGlobalId(uint32_t) override { return 0; }
    int SendSharedData(uint32_t, uint32_t, MBMEMHANDLE, uint32_t) override { return 0; }
    int GetPendingCount(uint32_t, uint32_t* count) override {
        *count = 0;
        return 0;
    }
    int AnnounceData(uint32_t, uint32_t) override { return 0; }
    int DeleteSharedData(uint32_t, uint32_t) override { return 0; }
    int RemoveDocumentData(uint32_t, uint32_t document) override {
        calls.push_back("remove " + std::to_string(document));
        return 0;
    }
    int RequestSharedData(uint32_t, uint32_t, IArmSharedDataSink*) override { return 0; }
    int RequestData(uint32_t, uint32_t) override { return 0; }
    int CancelSharedData(uint32_t, uint32_t) override { return 0; }
    int ReleaseDocumentData(uint32_t, uint32_t document) override {
        calls.push_back("release " + std::to_string(document));
        return 0;
    }
    int Encode(uint32_t, uint32_t, const void*, uint32_t*, void**, uint32_t) override { return kArmFailed; }
    int Decode(uint32_t, uint32_t, const void*, uint32_t*, void**, uint32_t) override { return kArmFailed; }
    int FreeBuffer(void*) override { return 0; }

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
