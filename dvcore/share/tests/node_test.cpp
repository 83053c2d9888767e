// The node tree and the envelope router, without an engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <memory>

#include "../document/document.h"
#include "../document/page_publisher.h"
#include "archive.h"
#include "comm.h"
#include "data_trans.h"
#include "document_nodes.h"
#include "node.h"
#include "node_kvf.h"
#include "object_factory.h"
#include "object_table.h"
#include "object_types.h"
#include "share_buffer.h"

namespace {

// The log the test nodes share. Nodes add to it from their destructors too, so a fixture's
// teardown leaves entries behind, and both fixtures clear it in SetUp before building anything.
std::vector<std::string> g_events;

// A node that logs what reaches it under its own name. The name tells apart nodes with equal ids,
// which the id alone could not do.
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
    // Logs before calling the base, whose walk goes on to the children, so a parent stands ahead
    // of its children in the log. Without the base call the walk would stop at this node.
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

// The top of the tree. It adds no id to a path, so an empty path means the root itself.
class Root : public CPDNodeBase {
public:
    Root() : CPDNodeBase(nullptr) {}
    int OnNodeMessage(PDNodeMessage* message) override {
        g_events.push_back("root:" + std::to_string(message->code));
        return 0;
    }
};

// Builds an envelope: eight header bytes, the second holding that length, then the id count, the
// ids, the value and the body. Numbers go low byte first. The count therefore starts at byte 8,
// which a test below overwrites.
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

// Builds root, doc, page and two leaves with the same id 7, plus a second branch with id 5. The
// pointers do not own their nodes: a node hangs in the tree from construction, and deleting a
// parent deletes those below it.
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
    // True means the router took the bytes, even if it then dropped them. False leaves the message
    // to other handling.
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
    // Three ids for doc, page and the node itself.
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
    // Looking up a child by id also returns the first one built, so kvf hides twin.
    EXPECT_EQ(page->FindChild(7), kvf);
}

TEST_F(NodeTree, PathHoldsTenIds) {
    CPDNodePath path;
    for (DWORD i = 0; i < 10; ++i) {
        EXPECT_TRUE(path.Append(i));
    }
    EXPECT_FALSE(path.Overflowed());
    EXPECT_FALSE(path.Append(10));
    // The refused eleventh id leaves the count at ten. The overflow flag is what tells a cut path
    // from one that just fits.
    EXPECT_EQ(path.Count(), 10);
    EXPECT_TRUE(path.Overflowed());

    // A node eleven levels down cannot be addressed: nothing is sent for it.
    CPDNodeBase* node = kvf;
    // kvf is at level 3, so eight more levels make eleven, one id more than a path holds.
    for (DWORD level = 0; level < 8; ++level) {
        node = new Named(node, level, "deep");
    }
    EXPECT_FALSE(CPDComm::SendToNode(node, 9, nullptr, 1, 0));
}

TEST_F(NodeTree, EnvelopesReachTheirNodeOrAreSwallowed) {
    EXPECT_TRUE(Route(Envelope({0x10001, 2, 7}, 9, {0, 0, 0, 0})));
    EXPECT_TRUE(Route(Envelope({}, 6)));
    EXPECT_TRUE(Route(Envelope({0x10001, 3}, 6)));  // no such node: swallowed
    // The logged code is the envelope's value plus 200: 9 arrives as 209 and 6 as 206. The third
    // envelope returned true yet left no entry, since page 3 does not exist.
    EXPECT_EQ(g_events, (std::vector<std::string>{"kvf:209", "root:206"}));

    // The early header form: no header-length byte.
    std::vector<BYTE> early = {3, 0, 0x22, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 8, 0, 0, 0};
    // Seven header bytes here, then a count of 1, id 5 and value 8, which reaches the second
    // branch as 208.
    EXPECT_TRUE(Route(early));
    EXPECT_EQ(g_events.back(), "other:208");
}

TEST_F(NodeTree, OrdinaryMessagesAreLeftAndBrokenEnvelopesDropped) {
    std::vector<BYTE> message = {7, 16, 0, 12, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0};
    // This message has 12 where an envelope carries 0x22, so the router does not claim it.
    EXPECT_FALSE(Route(message));
    auto cut = Envelope({0x10001, 2, 7}, 9);
    // Takes off half of the four-byte value at the end; the path before it is still whole.
    cut.resize(cut.size() - 2);
    EXPECT_TRUE(Route(cut));
    // Eleven ids are really present, so it is the path's limit of ten that stops this one, not a
    // lack of bytes.
    auto deep = Envelope({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 9);
    EXPECT_TRUE(Route(deep));
    // A count that claims more ids than the bytes hold.
    auto lying = Envelope({}, 9);
    // Byte 8 is the low byte of the count, so 0 becomes 255 ids, or 1020 bytes, with just the
    // four-byte value behind it.
    lying[8] = 0xFF;
    EXPECT_TRUE(Route(lying));
    EXPECT_TRUE(g_events.empty());
}

// Both walks call a parent before its children. They differ among siblings: sizes go in building
// order, activation goes last built first, so other precedes doc and twin precedes kvf.
TEST_F(NodeTree, BroadcastsWalkChildrenInOrderAndActiveInReverse) {
    root.OnSize();
    EXPECT_EQ(g_events, (std::vector<std::string>{"size doc", "size page", "size kvf", "size twin",
                                                  "size other"}));
    g_events.clear();
    root.OnActive();
    EXPECT_EQ(g_events, (std::vector<std::string>{"active other", "active doc", "active page",
                                                  "active twin", "active kvf"}));
}

// Deleting a node takes it out of its parent's list, or the root would delete it a second time at
// teardown. The fixture's doc, page, kvf and twin pointers are dead after this.
TEST_F(NodeTree, DestroyingANodeDestroysItsChildrenFirstAndLeavesItsParent) {
    delete doc;
    EXPECT_EQ(g_events, (std::vector<std::string>{"~kvf", "~twin", "~page", "~doc"}));
    ASSERT_EQ(root.GetChildren().size(), 1u);
    EXPECT_EQ(root.GetChildren()[0], other);
}

// Passing false looks without creating, passing true creates. After ReleaseData the node has no
// lists again, so a pointer fetched earlier must not be used.
TEST_F(NodeTree, DataListsAreMadeOnDemandAndReleased) {
    EXPECT_EQ(kvf->GetDataLists(false), nullptr);
    CPDNodeDataLists* lists = kvf->GetDataLists(true);
    ASSERT_NE(lists, nullptr);
    const BYTE pair[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    ASSERT_TRUE(PDBufWriteAt(lists->published, 0, pair, 8));
    kvf->ReleaseData();
    EXPECT_EQ(kvf->GetDataLists(false), nullptr);
}

// Packs numbers low byte first with raw text after them. The text gets no terminator, so its
// length must be among the words where a reader needs it.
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
    // The item's blob length of 11 covers global id 50, the info length 3 and the three bytes of
    // info: 4 + 4 + 3.
    ASSERT_TRUE(Route(Envelope({0x10001}, 2, known)));
    auto* trans = doc->GetDataTrans();
    EXPECT_EQ(trans->GetPublished(), (std::vector<std::pair<DWORD, DWORD>>{{1, 50}}));

    // Option 17: two items, no added data; the second claims more info than it holds.
    auto list = Words({17, 2, 4, 8, 60, 0, 5, 11, 70, 1000}, "abc");
    ASSERT_TRUE(Route(Envelope({0x10001}, 2, list)));
    // Data id 1 is gone because the full list replaces the old one. Item 5 claims 1000 bytes of
    // info in an 11-byte blob that has room for 3, so it is skipped without costing item 4 its
    // place.
    EXPECT_EQ(trans->GetPublished(), (std::vector<std::pair<DWORD, DWORD>>{{4, 60}}));
    EXPECT_EQ(trans->FindBlockRecord(1), nullptr);
    ASSERT_NE(trans->FindBlockRecord(4), nullptr);
    // These codes are 100 plus the option: 2 gives 102 and 17 gives 117.
    EXPECT_EQ(g_events, (std::vector<std::string>{"doc:102", "doc:117"}));

    // An item whose blob runs past the message is not taken at all.
    auto cut = Words({2, 2, 9, 400, 1});
    ASSERT_TRUE(Route(Envelope({0x10001}, 2, cut)));
    // The item announces a 400-byte blob and has four bytes left. The earlier list stands, and the
    // node gets no message for it.
    EXPECT_EQ(trans->GetPublished().size(), 1u);
    EXPECT_EQ(g_events.size(), 2u);
}

// A component's stand-in that reports a download size and how it leaves.
class NodeSized : public CPDNodeBase {
public:
    NodeSized(CPDNodeBase* parent, DWORD id, double done, double total)
        : CPDNodeBase(parent), m_id(id), m_done(done), m_total(total) {}
    DWORD GetNodeID() override { return m_id; }
    // Adds to the caller's sums rather than setting them, so the sizes of several components can
    // build up in the same two variables.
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
    // Each page is saved before the next is made, giving pages 0 and 1. The document node is
    // attached at the end and has no page nodes yet.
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

    // Members are destroyed in reverse order, so normally the document goes before the root. Tests
    // below also reset one or the other early, and both orders must work.
    std::unique_ptr<CPDNodeBase> root;
    std::unique_ptr<CPDDocument> document;
    // Not owned here. It is gone as soon as either the document or the root is.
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
    // A node answers just for what it is: the document node refuses the page query, and its page
    // node accepts it.
    EXPECT_FALSE(node->QueryNode(kPDQueryPageNode, &out));

    // FindPageNode just looks, while GetPageNode makes the node on first use and returns the same
    // one afterwards. A negative page number gives null.
    EXPECT_EQ(node->FindPageNode(1), nullptr);
    CPDNodePage* page = node->GetPageNode(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(node->GetPageNode(1), page);
    EXPECT_EQ(node->FindPageNode(1), static_cast<IPDPageNode*>(page));
    EXPECT_EQ(node->FindPageNode(0), nullptr);
    EXPECT_EQ(node->GetPageNode(-1), nullptr);
    ASSERT_TRUE(page->QueryNode(kPDQueryPageNode, &out));
    // The void pointer holds the CPDNodeBase address. The page node has another base as well,
    // whose address may differ, so a caller must cast back to CPDNodeBase and nothing else.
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
    // Clears the published marks first, so that the send below counts as the pages' first
    // publication and the component is asked to record.
    document->SetAllPagesPublished(false);
    struct NodePublisher : IPDPagePublisher {
        bool SendDocumentInfo(CPDDocument*, bool) override { return true; }
        bool PublishPage(CPDDocument*, int, int) override { return true; }
    } publisher;
    // The publisher accepts whatever it is given, so page 0 staying unpublished cannot come from a
    // refusal.
    document->SendAllPages(&publisher, 1);
    EXPECT_EQ(g_events, std::vector<std::string>{"record 7"});
    EXPECT_TRUE(document->IsPagePublished(1));
    EXPECT_FALSE(document->IsPagePublished(0));  // no node: left as it was

    // The document goes first: its node leaves the root, and the component, which its page
    // owns, is let go rather than deleted.
    document.reset();
    EXPECT_TRUE(root->GetChildren().empty());
    // The test's unique_ptr still owns the component. Had the page node deleted it, the pointer
    // would delete it again at the end of the test.
    EXPECT_EQ(component->GetParent(), nullptr);
}

// The opposite order to the test above. The document must forget its node when the tree goes, or
// its own teardown would reach a node that no longer exists.
TEST_F(DocumentNodes, TheTreeGoingFirstLeavesTheDocumentWithoutANode) {
    auto component = std::make_unique<NodeSized>(node->GetPageNode(0), 3, 1, 1);
    root.reset();
    EXPECT_EQ(document->GetDocumentNode(), nullptr);
    EXPECT_EQ(component->GetParent(), nullptr);
    document.reset();
}

TEST_F(DocumentNodes, AComponentOfTheCurrentPageHangsUnderThatPagesNode) {
    // The new component is hung under whichever page is current, so the page has to be loaded
    // before the object is created.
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


// The rich-media node's record: the component's description, then its file object's key.

void KvfRecordPut32(std::vector<BYTE>& out, DWORD value) {
    // Low byte first: 310, which is 0x136, becomes 36 01 00 00.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
    }
}

// Writes the text into a fixed field padded with zeros. The text must not be longer than the
// field, since the copy is not cut to it, and it needs one byte less to keep a terminator.
void KvfRecordPutText(std::vector<BYTE>& out, const char* text, size_t field) {
    std::vector<BYTE> bytes(field, 0);
    std::memcpy(bytes.data(), text, std::strlen(text));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A node that writes a body of the test's own under its type.
class KvfRecordWriter : public CPDNodeKVF {
public:
    KvfRecordWriter(WORD type, std::vector<BYTE> body) : CPDNodeKVF(type), m_body(std::move(body)) {}
    // Writes the header in the usual way and then the test's bytes unchanged, so a reader meets a
    // proper record around a body that may be old, short or wrong.
    bool WriteBody(CPDArchive& ar, IPDRecordDocument*) override {
        WriteHeaderOnly(ar, 4);
        ar.Write(m_body.data(), static_cast<int>(m_body.size()));
        return true;
    }

private:
    std::vector<BYTE> m_body;
};

// Returns an empty string for a missing property or one that is not text. The value starts zeroed
// so it can be freed on each path, and the text is copied out before that.
std::string KvfRecordText(CPDKVFObjectInfo& info, int id) {
    KVFValue value{};
    std::string text;
    if (info.m_properties.Get(id, &value) == 0 && value.type == kKVFText && value.value.text) {
        text = value.value.text;
    }
    PDFreeKVFValue(&value);
    return text;
}

// A file that does not open gives no bytes, which a comparison with real content reports as a
// mismatch. The int keeps the byte 0xFF apart from EOF.
std::vector<BYTE> KvfRecordFileBytes(const std::string& path) {
    std::vector<BYTE> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(file)) != EOF;) {
            bytes.push_back(static_cast<BYTE>(c));
        }
        std::fclose(file);
    }
    return bytes;
}

TEST_F(DocumentNodes, AComponentRecordCarriesItsDescriptionFileAndKeyInBothForms) {
    const std::string source = ::testing::TempDir() + "kvf_record_clip.avi";
    std::vector<BYTE> content(3000);
    for (size_t i = 0; i < content.size(); ++i) {
        // Neighbouring bytes differ, so a shifted or cut copy would show. The pattern also
        // includes 0xFF: byte 36 is 36 * 7 + 3 = 255.
        content[i] = static_cast<BYTE>(i * 7 + 3);
    }
    FILE* file = std::fopen(source.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
    for (BYTE mode : {kPDModeLatest, kPDModeEarly}) {
        SCOPED_TRACE(static_cast<int>(mode));
        CPDNodeKVF node;
        node.SetDocument(document.get());
        node.SetTypeName("OrvaneVdo");
        node.SetFileObjectKey(0x00040002);
        CPDKVFObjectInfo& info = node.GetInfo();
        info.m_objectNumber = 3;
        info.m_rect = {100, 200, 3000, 4000};
        KVFValue title = PDMakeKVFText("Clip");
        ASSERT_EQ(info.m_properties.Set(4, &title), 1);
        // Freed before the record is written, and the title still reads back below, so the
        // property set holds its own copy.
        PDFreeKVFValue(&title);
        ASSERT_EQ(info.m_files.Set(7, source.c_str()), 0);
        CPDMemArchive ar;
        ASSERT_TRUE(node.Write(ar, mode));
        // A marker straight after the record. Reading it back intact shows that Read stopped
        // exactly at the record's end, neither short of it nor past it.
        ar.WriteDWord(0xCAFEF00D);
        const int end = ar.GetLength();
        ar.Seek(kPDSeekBegin, 0);

        CPDNodeKVF copy;
        copy.SetDocument(document.get());
        ASSERT_TRUE(copy.Read(ar, mode));
        DWORD after = 0;
        ar.ReadDWord(after);
        EXPECT_EQ(after, 0xCAFEF00Du);
        EXPECT_EQ(ar.GetPosition(), end);
        // Whatever type it was made with, the record is of the latest type.
        EXPECT_EQ(copy.GetType(), kPDTypeComponentAlt);
        EXPECT_EQ(copy.GetTypeName(), "OrvaneVdo");
        EXPECT_EQ(copy.GetKind(), 2);
        EXPECT_EQ(copy.GetFileObjectKey(), 0x00040002u);
        CPDKVFObjectInfo& read = copy.GetInfo();
        EXPECT_EQ(read.m_objectNumber, 3);
        EXPECT_EQ(read.m_rect.left, 100);
        EXPECT_EQ(read.m_rect.top, 200);
        EXPECT_EQ(read.m_rect.right, 3000);
        EXPECT_EQ(read.m_rect.bottom, 4000);
        EXPECT_EQ(KvfRecordText(read, 4), "Clip");
        char* path = nullptr;
        ASSERT_EQ(read.m_files.Get(7, &path), 0);
        const std::string copied = path;
        // Get hands over an allocated string that the caller frees, hence the copy into a
        // std::string first.
        std::free(path);
        // The content comes back under another path, so the node reads a file unpacked from the
        // record, not the source, which still exists at this point.
        EXPECT_NE(copied, source);
        EXPECT_EQ(KvfRecordFileBytes(copied), content);
    }
    // Removed after the loop because both modes read it while writing their record.
    std::remove(source.c_str());
}

TEST_F(DocumentNodes, AnOldComponentRecordReadsItsOldestFormAndIsWrittenAsTheLatest) {
    std::vector<BYTE> body;
    KvfRecordPut32(body, 2);  // video
    KvfRecordPutText(body, "Intro", 256);
    KvfRecordPutText(body, "clip.avi", 260);
    body.push_back(1);  // full screen
    body.push_back(0);  // auto start
    // The words after the two flags start with the rectangle: the third, 310, comes back as the
    // right edge.
    for (DWORD v : {10u, 20u, 310u, 220u, 0u}) {
        KvfRecordPut32(body, v);
    }
    // The length counts the terminator: three letters and a zero make 4.
    KvfRecordPut32(body, 4);
    KvfRecordPutText(body, "abc", 4);
    KvfRecordWriter old(kPDTypeComponent, body);
    old.SetDocument(document.get());
    CPDMemArchive ar;
    ASSERT_TRUE(old.Write(ar, kPDModeLatest));
    ar.Seek(kPDSeekBegin, 0);
    CPDNodeKVF node(kPDTypeComponentAlt);
    node.SetDocument(document.get());
    ASSERT_TRUE(node.Read(ar, kPDModeLatest));
    // The node was made with the other type, and reading replaces it with the record's own.
    // Writing it again below still gives the latest type.
    EXPECT_EQ(node.GetType(), kPDTypeComponent);
    // The old form stores a number instead of a type name, and the reader derives the name from
    // kind 2.
    EXPECT_EQ(node.GetTypeName(), "OrvaneVdo");
    EXPECT_EQ(node.GetInfo().m_rect.right, 310);
    EXPECT_EQ(KvfRecordText(node.GetInfo(), 4), "Intro");
    EXPECT_EQ(KvfRecordText(node.GetInfo(), 5), "clip.avi");
    EXPECT_EQ(KvfRecordText(node.GetInfo(), 6), "abc");
    // The old record has no room for a file object key.
    EXPECT_EQ(node.GetFileObjectKey(), 0xFFFFFFFFu);

    CPDMemArchive again;
    ASSERT_TRUE(node.Write(again, kPDModeLatest));
    again.Seek(kPDSeekBegin, 0);
    CPDNodeKVF copy;
    copy.SetDocument(document.get());
    ASSERT_TRUE(copy.Read(again, kPDModeLatest));
    EXPECT_EQ(copy.GetType(), kPDTypeComponentAlt);
    EXPECT_EQ(copy.GetTypeName(), "OrvaneVdo");
    EXPECT_EQ(KvfRecordText(copy.GetInfo(), 5), "clip.avi");
}

// A record that does not read leaves an empty description and the archive at its end, so
// the records after it still read; no count in it reaches past it.
TEST_F(DocumentNodes, ABrokenComponentRecordIsSkippedWhole) {
    // Builds a body in the current form that is well made except for the two counts passed in.
    // With a short name and no properties nothing in it would be out of range, so a failure points
    // at the count under test.
    const auto current = [](DWORD nameLength, DWORD propertyCount) {
        std::vector<BYTE> body;
        KvfRecordPut32(body, 16);
        KvfRecordPut32(body, 1);
        KvfRecordPut32(body, nameLength);
        for (DWORD i = 0; i < nameLength && i < 300; ++i) {
            body.push_back('A');
        }
        for (int i = 0; i < 5; ++i) {
            KvfRecordPut32(body, 0);  // object number, rectangle
        }
        body.push_back(0);         // no source
        KvfRecordPut32(body, 0);  // source text
        KvfRecordPut32(body, 0);  // source number
        KvfRecordPut32(body, 0);  // second text
        KvfRecordPut32(body, propertyCount);
        return body;
    };
    struct Case {
        const char* what;
        WORD type;
        std::vector<BYTE> body;
    };
    std::vector<Case> cases;
    // The first word is the format: 17 where the current form has 16.
    cases.push_back({"unknown format", kPDTypeComponentAlt, {17, 0, 0, 0, 1, 0, 0, 0}});
    cases.push_back({"format cut short", kPDTypeComponentAlt, {16, 0}});
    cases.push_back({"name of 256", kPDTypeComponentAlt, current(256, 0)});
    // The body ends right after the count, so none of the 1000 properties it promises is there.
    cases.push_back({"properties past the record", kPDTypeComponentAlt, current(3, 1000)});
    // Filled with ones, so the kind reads as 0x01010101.
    cases.push_back({"oldest form of an unknown kind", kPDTypeComponent, std::vector<BYTE>(600, 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvfRecordWriter writer(c.type, c.body);
        writer.SetDocument(document.get());
        CPDMemArchive ar;
        ASSERT_TRUE(writer.Write(ar, kPDModeLatest));
        // What a reader running past the record would take for more properties.
        for (int i = 0; i < 4000; ++i) {
            ar.WriteDWord(0);
        }
        // The 4000 zero words take 16000 bytes, so this is where the record itself ends. A failed
        // Read must still leave the archive there.
        const int end = ar.GetLength() - 16000;
        ar.Seek(kPDSeekBegin, 0);
        CPDNodeKVF node;
        node.SetDocument(document.get());
        node.SetTypeName("OrvaneWeb");
        EXPECT_FALSE(node.Read(ar, kPDModeLatest));
        EXPECT_EQ(ar.GetPosition(), end);
    }
    // A description that fails its own read is left empty.
    KvfRecordWriter writer(kPDTypeComponentAlt, current(256, 0));
    writer.SetDocument(document.get());
    CPDMemArchive ar;
    ASSERT_TRUE(writer.Write(ar, kPDModeLatest));
    ar.Seek(kPDSeekBegin, 0);
    CPDNodeKVF node;
    node.SetDocument(document.get());
    // A value the record does not hold, so finding 0 afterwards shows that the failed read cleared
    // the description instead of leaving the old one.
    node.GetInfo().m_objectNumber = 9;
    EXPECT_FALSE(node.Read(ar, kPDModeLatest));
    EXPECT_EQ(node.GetInfo().m_objectNumber, 0);
    EXPECT_STREQ(node.GetInfo().m_typeName, "");
}

// The page's component table takes the node's page object; the node's children are not
// asked.
TEST_F(DocumentNodes, AComponentTableTakesTheComponentButNotItsChildren) {
    // Logs if the table is ever passed down to it; the test expects the log to stay empty.
    struct KvfRecordTableChild : NodeSized {
        using NodeSized::NodeSized;
        void OnSetObjectTable(void*) override { g_events.push_back("child table"); }
    };
    auto component = std::make_unique<CPDNodeKVF>(kPDTypeComponentAlt, node->GetPageNode(0));
    new KvfRecordTableChild(component.get(), 5, 0, 0);
    CPDObjectTable table;
    table.SetDocument(document.get());
    table.MarkHandedOver();
    // The table goes to the current page's node, so page 0, where the component hangs, must be
    // loaded first.
    ASSERT_NE(document->LoadPage(0, false), nullptr);
    ASSERT_TRUE(document->HandOverComponentTable(&table));
    ASSERT_EQ(table.GetObjectCount(), 1);
    // The component is both a page object and a node. The table stores the page object side, so
    // the cast picks that address for the comparison.
    EXPECT_EQ(table.GetEntry(0)->object, static_cast<CPDObject*>(component.get()));
    EXPECT_TRUE(g_events.empty());
    // Empties the table before page 1 is tried, so nothing from page 0 remains in it.
    table.RemoveEntryAt(0);
    // A page without a node keeps its table.
    ASSERT_NE(document->LoadPage(1, false), nullptr);
    EXPECT_FALSE(document->HandOverComponentTable(&table));
}

// The frame a sorter shows for a component: 30 units inside on each long side, the page's y
// values negated on a DC whose y axis points up.
TEST(KvfRecordFrame, SorterFrameIsInsetOnLongSidesAndFollowsTheYAxis) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    // Made from a memory DC that still holds its default one-bit bitmap, so this bitmap is
    // monochrome too and a pixel is either black or white.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 300, 300);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // A new bitmap's content is undefined, so it is painted white before each drawing. This must
    // run in MM_TEXT, where the rectangle covers the whole bitmap.
    const auto clear = [&] {
        RECT all = {0, 0, 300, 300};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    };
    clear();
    PDDrawObjectFrame(dc, RECT{10, 10, 200, 50});
    // 190 wide: 40 to 170; 40 high: 10 to 50 unchanged.
    EXPECT_EQ(GetPixel(dc, 40, 30), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 39, 30), RGB(255, 255, 255));
    // Right and bottom edges are exclusive: the frame ends at 200 - 30 = 170, so 169 is its last
    // black column. Likewise 49 is the last row for a bottom of 50.
    EXPECT_EQ(GetPixel(dc, 169, 30), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 170, 30), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 100, 10), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 100, 9), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 100, 49), RGB(0, 0, 0));
    // y up: page y values, negated, still lie below the top left origin.
    clear();
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    // The negative extent turns the y axis up, so logical y -30 lands on device row 30. Page y
    // values drawn without negation would fall above the bitmap.
    SetViewportExtEx(dc, 1, -1, nullptr);
    PDDrawObjectFrame(dc, RECT{0, 0, 40, 100});
    // GetPixel takes logical coordinates, so the mapping goes back to pixels before the checks.
    SetMapMode(dc, MM_TEXT);
    // x 0 to 40 unchanged; y 30 to 70.
    EXPECT_EQ(GetPixel(dc, 0, 50), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 20, 30), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 20, 29), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 20, 75), RGB(255, 255, 255));
    // The bitmap has to be out of the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace
