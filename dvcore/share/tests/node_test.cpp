// The node tree and the envelope router, without an engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <memory>

#include "../document/document.h"
#include "../document/page_publisher.h"
#include "comm.h"
#include "data_trans.h"
#include "document_nodes.h"
#include "node.h"
#include "node_kvf.h"
#include "object_factory.h"
#include "object_types.h"
#include "share_buffer.h"

namespace {

std::vector<std::string> g_events;

class Named : public CPDNodeBase {
public:
    Named(CPDNodeBase* parent, DWORD id, std::string name)
        : CPDNodeBase(parent), m_id(id), m_name(std::move(name)) {}
    // Children go first, so a node's own teardown never sees them half gone.
    ~Named() override {
        DestroyChildren();
        g_events.push_back("~" + m_name);
    }
    DWORD GetNodeID() override { return m_id; }
    int OnNodeMessage(PDNodeMessage* message) override {
        g_events.push_back(m_name + ":" + std::to_string(message->code));
        return 0;
    }
    void OnActive() override {
        g_events.push_back("active " + m_name);
        CPDNodeBase::OnActive();
    }
    void OnSize() override {
        g_events.push_back("size " + m_name);
        CPDNodeBase::OnSize();
    }

private:
    DWORD m_id;
    std::string m_name;
};

class Root : public CPDNodeBase {
public:
    Root() : CPDNodeBase(nullptr) {}
    int OnNodeMessage(PDNodeMessage* message) override {
        g_events.push_back("root:" + std::to_string(message->code));
        return 0;
    }
};

std::vector<BYTE> Envelope(const std::vector<DWORD>& path, DWORD value, std::vector<BYTE> body = {}) {
    std::vector<BYTE> bytes = {7, 8, 0, 0x22, 0, 0, 0, 0};
    auto put = [&](DWORD v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    put(static_cast<DWORD>(path.size()));
    for (DWORD id : path) put(id);
    put(value);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

class NodeTree : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        doc = new Named(&root, 0x10001, "doc");
        page = new Named(doc, 2, "page");
        kvf = new Named(page, 7, "kvf");
        twin = new Named(page, 7, "twin");
        other = new Named(&root, 5, "other");
    }
    bool Route(const std::vector<BYTE>& bytes) {
        return PDRouteNodeMessageTo(&root, bytes.data(), static_cast<DWORD>(bytes.size()), 1, 99);
    }

    Root root;
    Named* doc;
    Named* page;
    Named* kvf;
    Named* twin;
    Named* other;
};

TEST_F(NodeTree, PathsLeadToTheFirstNodeBuiltWithEachId) {
    CPDNodePath path;
    twin->BuildPath(path);
    ASSERT_EQ(path.Count(), 3);
    EXPECT_EQ(path.At(0), 0x10001u);
    EXPECT_EQ(path.At(2), 7u);
    EXPECT_EQ(root.FindByPath(path), kvf);  // the twin has the same path: the first wins
    CPDNodePath empty;
    EXPECT_EQ(root.FindByPath(empty), &root);
    CPDNodePath wrong;
    wrong.Append(0x10001);
    wrong.Append(3);
    EXPECT_EQ(root.FindByPath(wrong), nullptr);
    EXPECT_EQ(page->FindChild(7), kvf);
}

TEST_F(NodeTree, PathHoldsTenIds) {
    CPDNodePath path;
    for (DWORD i = 0; i < 10; ++i) {
        EXPECT_TRUE(path.Append(i));
    }
    EXPECT_FALSE(path.Overflowed());
    EXPECT_FALSE(path.Append(10));
    EXPECT_EQ(path.Count(), 10);
    EXPECT_TRUE(path.Overflowed());

    // A node eleven levels down cannot be addressed: nothing is sent for it.
    CPDNodeBase* node = kvf;
    for (DWORD level = 0; level < 8; ++level) {
        node = new Named(node, level, "deep");
    }
    EXPECT_FALSE(CPDComm::SendToNode(node, 9, nullptr, 1, 0));
}

TEST_F(NodeTree, EnvelopesReachTheirNodeOrAreSwallowed) {
    EXPECT_TRUE(Route(Envelope({0x10001, 2, 7}, 9, {0, 0, 0, 0})));
    EXPECT_TRUE(Route(Envelope({}, 6)));
    EXPECT_TRUE(Route(Envelope({0x10001, 3}, 6)));  // no such node: swallowed
    EXPECT_EQ(g_events, (std::vector<std::string>{"kvf:209", "root:206"}));

    // The early header form: no header-length byte.
    std::vector<BYTE> early = {3, 0, 0x22, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 8, 0, 0, 0};
    EXPECT_TRUE(Route(early));
    EXPECT_EQ(g_events.back(), "other:208");
}

TEST_F(NodeTree, OrdinaryMessagesAreLeftAndBrokenEnvelopesDropped) {
    std::vector<BYTE> message = {7, 16, 0, 12, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(Route(message));
    auto cut = Envelope({0x10001, 2, 7}, 9);
    cut.resize(cut.size() - 2);
    EXPECT_TRUE(Route(cut));
    auto deep = Envelope({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 9);
    EXPECT_TRUE(Route(deep));
    // A count that claims more ids than the bytes hold.
    auto lying = Envelope({}, 9);
    lying[8] = 0xFF;
    EXPECT_TRUE(Route(lying));
    EXPECT_TRUE(g_events.empty());
}

TEST_F(NodeTree, BroadcastsWalkChildrenInOrderAndActiveInReverse) {
    root.OnSize();
    EXPECT_EQ(g_events, (std::vector<std::string>{"size doc", "size page", "size kvf", "size twin",
                                                  "size other"}));
    g_events.clear();
    root.OnActive();
    EXPECT_EQ(g_events, (std::vector<std::string>{"active other", "active doc", "active page",
                                                  "active twin", "active kvf"}));
}

TEST_F(NodeTree, DestroyingANodeDestroysItsChildrenFirstAndLeavesItsParent) {
    delete doc;
    EXPECT_EQ(g_events, (std::vector<std::string>{"~kvf", "~twin", "~page", "~doc"}));
    ASSERT_EQ(root.GetChildren().size(), 1u);
    EXPECT_EQ(root.GetChildren()[0], other);
}

TEST_F(NodeTree, DataListsAreMadeOnDemandAndReleased) {
    EXPECT_EQ(kvf->GetDataLists(false), nullptr);
    CPDNodeDataLists* lists = kvf->GetDataLists(true);
    ASSERT_NE(lists, nullptr);
    const BYTE pair[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    ASSERT_TRUE(PDBufWriteAt(lists->published, 0, pair, 8));
    kvf->ReleaseData();
    EXPECT_EQ(kvf->GetDataLists(false), nullptr);
}

std::vector<BYTE> Words(std::initializer_list<DWORD> words, std::string tail = {}) {
    std::vector<BYTE> bytes;
    for (DWORD v : words) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

TEST_F(NodeTree, FullBlockListReplacesWhatTheNodeKnewAndBadInfoIsIgnored) {
    // Known: data id 1 under global id 50.
    auto known = Words({2, 2, 1, 11, 50, 3}, "inf");
    known.insert(known.end(), {0, 0, 0, 0});  // empty added data
    ASSERT_TRUE(Route(Envelope({0x10001}, 2, known)));
    auto* trans = doc->GetDataTrans();
    EXPECT_EQ(trans->GetPublished(), (std::vector<std::pair<DWORD, DWORD>>{{1, 50}}));

    // Option 17: two items, no added data; the second claims more info than it holds.
    auto list = Words({17, 2, 4, 8, 60, 0, 5, 11, 70, 1000}, "abc");
    ASSERT_TRUE(Route(Envelope({0x10001}, 2, list)));
    EXPECT_EQ(trans->GetPublished(), (std::vector<std::pair<DWORD, DWORD>>{{4, 60}}));
    EXPECT_EQ(trans->FindBlockRecord(1), nullptr);
    ASSERT_NE(trans->FindBlockRecord(4), nullptr);
    EXPECT_EQ(g_events, (std::vector<std::string>{"doc:102", "doc:117"}));

    // An item whose blob runs past the message is not taken at all.
    auto cut = Words({2, 2, 9, 400, 1});
    ASSERT_TRUE(Route(Envelope({0x10001}, 2, cut)));
    EXPECT_EQ(trans->GetPublished().size(), 1u);
    EXPECT_EQ(g_events.size(), 2u);
}

// A component's stand-in that reports a download size and how it leaves.
class NodeSized : public CPDNodeBase {
public:
    NodeSized(CPDNodeBase* parent, DWORD id, double done, double total)
        : CPDNodeBase(parent), m_id(id), m_done(done), m_total(total) {}
    DWORD GetNodeID() override { return m_id; }
    void OnDownloadSize(double& downloaded, double& total) override {
        downloaded += m_done;
        total += m_total;
    }
    void OnRecordSharedState() override { g_events.push_back("record " + std::to_string(m_id)); }

private:
    DWORD m_id;
    double m_done;
    double m_total;
};

// A document of pages 0 and 1 in the tree under a root.
class DocumentNodes : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        document = std::make_unique<CPDDocument>(nullptr);
        document->SetDocumentId(0x20003);
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(document->NewPage(), nullptr);
            ASSERT_TRUE(document->SaveWorkingPage());
        }
        root = std::make_unique<CPDNodeBase>(nullptr);
        node = PDAttachDocumentNode(document.get(), root.get());
        ASSERT_NE(node, nullptr);
    }

    std::unique_ptr<CPDNodeBase> root;
    std::unique_ptr<CPDDocument> document;
    CPDNodeDocument* node = nullptr;
};

TEST_F(DocumentNodes, ADocumentHangsUnderTheRootByItsIdWithItsPagesBelow) {
    EXPECT_EQ(PDAttachDocumentNode(document.get(), root.get()), node);  // one node per document
    EXPECT_EQ(PDGetDocumentNode(document.get()), node);
    EXPECT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(root->FindChild(0x20003), node);
    void* out = nullptr;
    ASSERT_TRUE(node->QueryNode(kPDQueryDocument, &out));
    EXPECT_EQ(out, document.get());
    EXPECT_FALSE(node->QueryNode(kPDQueryPageNode, &out));

    EXPECT_EQ(node->FindPageNode(1), nullptr);
    CPDNodePage* page = node->GetPageNode(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(node->GetPageNode(1), page);
    EXPECT_EQ(node->FindPageNode(1), static_cast<IPDPageNode*>(page));
    EXPECT_EQ(node->FindPageNode(0), nullptr);
    EXPECT_EQ(node->GetPageNode(-1), nullptr);
    ASSERT_TRUE(page->QueryNode(kPDQueryPageNode, &out));
    EXPECT_EQ(out, static_cast<CPDNodeBase*>(page));

    // A component below the page is addressed by document id, page number and its own id.
    auto component = std::make_unique<NodeSized>(page, 7, 50, 100);
    CPDNodePath path;
    component->BuildPath(path);
    ASSERT_EQ(path.Count(), 3);
    EXPECT_EQ(path.At(0), 0x20003u);
    EXPECT_EQ(path.At(1), 1u);
    EXPECT_EQ(path.At(2), 7u);
    path.Rewind();
    EXPECT_EQ(root->FindByPath(path), component.get());

    // The document reaches its page's node: progress from the components' sizes, and the
    // first publication of the page lets them record their state.
    document->UpdatePageProgress(node->FindPageNode(1));
    EXPECT_EQ(document->FindPageEntry(1)->m_progress, 2);
    document->SetAllPagesPublished(false);
    struct NodePublisher : IPDPagePublisher {
        bool SendDocumentInfo(CPDDocument*, bool) override { return true; }
        bool PublishPage(CPDDocument*, int, int) override { return true; }
    } publisher;
    document->SendAllPages(&publisher, 1);
    EXPECT_EQ(g_events, std::vector<std::string>{"record 7"});
    EXPECT_TRUE(document->IsPagePublished(1));
    EXPECT_FALSE(document->IsPagePublished(0));  // no node: left as it was

    // The document goes first: its node leaves the root, and the component, which its page
    // owns, is let go rather than deleted.
    document.reset();
    EXPECT_TRUE(root->GetChildren().empty());
    EXPECT_EQ(component->GetParent(), nullptr);
}

TEST_F(DocumentNodes, TheTreeGoingFirstLeavesTheDocumentWithoutANode) {
    auto component = std::make_unique<NodeSized>(node->GetPageNode(0), 3, 1, 1);
    root.reset();
    EXPECT_EQ(document->GetDocumentNode(), nullptr);
    EXPECT_EQ(component->GetParent(), nullptr);
    document.reset();
}

TEST_F(DocumentNodes, AComponentOfTheCurrentPageHangsUnderThatPagesNode) {
    ASSERT_NE(document->LoadPage(1, false), nullptr);
    std::unique_ptr<CPDObject> object(CreateObjectByType(document.get(), kPDTypeComponent, 0, 0));
    auto* kvf = dynamic_cast<CPDNodeKVF*>(object.get());
    ASSERT_NE(kvf, nullptr);
    CPDNodePage* page = node->GetPageNode(1);
    EXPECT_EQ(kvf->GetParent(), page);
    ASSERT_EQ(page->GetChildren().size(), 1u);
    std::unique_ptr<CPDObject> second(CreateObjectByType(document.get(), kPDTypeComponentAlt, 0, 0));
    EXPECT_EQ(node->GetChildren().size(), 1u);  // one node per page
    EXPECT_EQ(page->GetChildren().size(), 2u);
    // A component deleted by its page leaves its page's node.
    object.reset();
    EXPECT_EQ(page->GetChildren().size(), 1u);
}

}  // namespace
