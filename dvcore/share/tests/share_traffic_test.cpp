// Sharing traffic: the outgoing queues and the send pump against a scripted controller,
// the senders of local changes, the dispatch of received messages (who may send what, the
// lengths a peer gives), the fax exchange, and two viewers on both engine back ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arm_quiet_controller.h>

#include "../../document/document.h"
#include "../../document/page.h"
#include "../../document/tests/page_composites.h"
#include "../../model/archive.h"
#include "../../model/file_header.h"
#include "../../model/tests/archive_bytes.h"
#include "../../model/memory_block.h"
#include "../../model/module_globals.h"
#include "../../model/object_factory.h"
#include "../../model/page_header.h"
#include "../../model/page_object.h"
#include "../../model/page_object_store.h"
#include "../../model/privileges.h"
#include "../../objects/annotation_objects.h"
#include "../../objects/value_set.h"
#include "client_info.h"
#include "data_trans.h"
#include "document_nodes.h"
#include "headless_driver.h"
#include "kvf_environment_in_use.h"
#include "node.h"
#include "node_kvf.h"
#include "pdu.h"
#include "redis_test_server.h"
#include "remote_view.h"
#include "session_member.h"
#include "share_globals.h"

namespace {

constexpr DWORD kTrafficDoc = 0x20001;
constexpr DWORD kHost = 0x10001;
constexpr DWORD kPresenter = 0x10002;
constexpr DWORD kOther = 0x10003;
constexpr DWORD kSelf = 0x10004;
constexpr WORD kRectType = 65;
constexpr WORD kPointerType = 72;

// Answers every call with 0 unless scripted, and keeps what was sent.
class TrafficController : public ArmQuietController {
public:
    int AttachSession(IArmAttachSink*, const char*, uint16_t, uint32_t*) override { return 0; }
    int SendData(uint32_t, uint32_t target, uint32_t priority, const void* data, uint32_t length, uint32_t) override {
        if (refuse) {
            return 1;
        }
        auto* bytes = static_cast<const BYTE*>(data);
        sent.push_back({target, priority, std::vector<BYTE>(bytes, bytes + length)});
        if (onSend) {
            onSend();
        }
        return 0;
    }
    int AllocGlobalId(uint32_t* id) override {
        if (noIds || refuseIds > 0) {
            refuseIds -= refuseIds > 0 ? 1 : 0;
            *id = 0;
            return 1;
        }
        *id = ++lastId;
        return 0;
    }
    int SendSharedData(uint32_t, uint32_t id, MBMEMHANDLE, uint32_t) override {
        published.push_back(id);
        return 0;
    }
    int AnnounceData(uint32_t, uint32_t id) override {
        announced.push_back(id);
        return 0;
    }
    int RequestSharedData(uint32_t, uint32_t id, IArmSharedDataSink*) override {
        requested.push_back(id);
        return refuseRequests ? 1 : 0;
    }
    int RequestData(uint32_t, uint32_t id) override {
        requestedData.push_back(id);
        return 0;
    }

    struct Sent {
        uint32_t target;
        uint32_t priority;
        std::vector<BYTE> bytes;
    };
    std::vector<Sent> sent;
    std::vector<uint32_t> published, announced, requested, requestedData;
    std::function<void()> onSend;
    bool refuse = false;
    bool refuseRequests = false;
    bool noIds = false;
    int refuseIds = 0;  // the next calls for an id refused
    uint32_t lastId = 100;
};

// What the application is asked to do.
class TrafficHost : public IDvSharingHost {
public:
    bool SwitchToDocument(DWORD id, bool) override {
        calls.push_back("switch " + std::to_string(id));
        return true;
    }
    bool ClearDocument(DWORD id) override {
        calls.push_back("clear " + std::to_string(id));
        return true;
    }
    void PrintDocument() override { calls.push_back("print"); }
    void SetApplicationState(int state) override { calls.push_back("state " + std::to_string(state)); }
    CPDDocBase* GetActiveDocument() override { return active; }
    std::vector<CPDDocBase*> GetOpenDocuments() override {
        std::vector<CPDDocBase*> open;
        for (const auto& document : made) open.push_back(document.get());
        return open;
    }
    CPDDocument* CreateDocument(DWORD value, bool) override {
        calls.push_back("create " + std::to_string(value));
        made.push_back(std::make_unique<CPDDocument>(nullptr));
        return made.back().get();
    }
    void ApplyDocumentTitles(const std::vector<DWORD>& documents) override {
        std::string text = "titles";
        for (DWORD id : documents) text += " " + std::to_string(id);
        calls.push_back(text);
    }
    bool MayFollowPage(CPDDocument*) override { return mayFollow; }
    void RefreshAutoAdvance(CPDDocument* document) override {
        calls.push_back("refresh " + std::to_string(document->GetDocumentId()));
    }
    bool mayFollow = true;
    void SetAutoAdvance(DWORD id, bool running, WORD, DWORD) override {
        calls.push_back("advance " + std::to_string(id) + (running ? " on" : " off"));
    }
    void SyncRemotePointer(DWORD id, DWORD page, int x, int y, bool move) override {
        calls.push_back("pointer " + std::to_string(id) + " " + std::to_string(page) + " " + std::to_string(x) + " " +
                        std::to_string(y) + (move ? " move" : ""));
    }
    void OnRemoteObject(CPDDocument*, const CPDObjectPdu& message, bool fromHost) override {
        calls.push_back("object " + std::to_string(message.m_a) + (fromHost ? " host" : ""));
    }
    void OnPageCommand(CPDDocument*, const CPDPageCommandPdu& message, bool fromHost) override {
        calls.push_back("command " + std::to_string(message.m_action) + " " + std::to_string(message.m_page) +
                        (fromHost ? " host" : ""));
    }
    bool OpenLocalCopy(const CPDFileHeader&, DWORD value) override {
        calls.push_back("local " + std::to_string(value));
        if (!localCopies) {
            return false;
        }
        made.push_back(std::make_unique<CPDDocument>(nullptr));
        made.back()->SetDocumentId(static_cast<int>(value));
        return true;
    }
    void RenameDocument(DWORD id, const char* name) override {
        calls.push_back("rename " + std::to_string(id) + " " + name);
        for (auto& document : made) {
            if (static_cast<DWORD>(document->GetDocumentId()) == id) document->SetName(name);
        }
    }
    void HandleEvent(int code, int) override { calls.push_back("handle " + std::to_string(code)); }
    void InvalidateMainView() override { ++invalidated; }
    bool IsKnownObject(DWORD id) override { return std::find(known.begin(), known.end(), id) != known.end(); }
    int invalidated = 0;
    std::vector<DWORD> known;
    bool localCopies = false;
    std::vector<std::unique_ptr<CPDDocument>> made;
    void RaiseEvent(int code, int) override { calls.push_back("event " + std::to_string(code)); }
    CPDDocBase* active = nullptr;
    std::vector<std::string> calls;
};


// A message in its latest form, then the trailing bytes.
std::vector<BYTE> Wire(CPDPduHeader& message, const std::vector<BYTE>& trailing = {}) {
    CPDMemArchive ar;
    EXPECT_TRUE(message.Write(ar, nullptr, kPDPduWriteLatest));
    if (!trailing.empty()) {
        ar.Write(trailing.data(), static_cast<int>(trailing.size()));
    }
    return ArchiveBytes(ar);
}

void PutDword(std::vector<BYTE>& out, DWORD value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

template <typename T>
std::unique_ptr<T> ReadAs(const std::vector<BYTE>& bytes, int* end = nullptr) {
    auto message = std::make_unique<T>();
    CPDMemArchive ar(const_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()), false);
    EXPECT_TRUE(message->Read(ar));
    if (end) *end = ar.GetPosition();
    return message;
}

std::vector<BYTE> ClientRecord(DWORD kind, DWORD node) {
    CPDClientInfo info;
    info.SetKind(kind);
    info.SetNode(node);
    CPDMemArchive ar;
    info.Write(ar);
    return ArchiveBytes(ar);
}

// A new annotation of the type; pointers are made apart from the factory.
CPDObject* MakeAnnotation(CPDDocument& document, WORD type) {
    if (type != kPointerType) {
        return CreateObjectByType(&document, type, 0, 0);
    }
    auto* pointer = new CPDAnnoPointer;
    pointer->SetDocument(&document);
    pointer->AttachDocument(&document);
    return pointer;
}

std::vector<BYTE> ObjectRecord(CPDDocument& document, WORD type, DWORD key) {
    std::unique_ptr<CPDObject> object(MakeAnnotation(document, type));
    EXPECT_NE(object, nullptr) << type;
    CPDMemArchive ar;
    if (object) {
        object->SetKey(key);
        object->Write(ar, kPDModeByDocument);
    }
    return ArchiveBytes(ar);
}

// One session view with a three-page document and a scripted controller, in a session.
class Traffic : public ::testing::Test {
protected:
    void SetUp() override {
        document.SetDocumentId(static_cast<int>(kTrafficDoc));
        document.SetPageCount(3);
        view.SetPlayback(true);
        ASSERT_TRUE(view.SetNodeController(&controller));
        view.SetPlayback(false);
        view.SetPresenterNode(kPresenter);
        view.GetEnrollParams().ownNode = kSelf;
        view.GetEnrollParams().defaultDestination = 1;
        view.m_document = &document;
        view.SetSharingHost(&host);
        PDSetSharingView(&view);
    }
    void TearDown() override {
        view.SetPlayback(true);
        view.SetNodeController(nullptr);
        view.m_document = nullptr;
        PDSetSharingView(nullptr);
    }
    int Receive(const std::vector<BYTE>& bytes, DWORD sender) {
        return view.OnSharingData(2, bytes.data(), static_cast<DWORD>(bytes.size()), sender);
    }
    void MakeHostKnown() {
        auto record = ClientRecord(kPDClientHost, kHost);
        ArmParticipant added{0, record.data(), static_cast<uint32_t>(record.size())};
        view.OnParticipants(1, &added, 0, nullptr);
    }
    std::vector<BYTE> Message(int priority) {
        CPDPresenterPdu message(static_cast<DWORD>(priority));
        return Wire(message);
    }
    DWORD FirstValue(const TrafficController::Sent& sent) { return ReadAs<CPDPresenterPdu>(sent.bytes)->m_first; }

    CPDDocument document{nullptr};
    TrafficController controller;
    TrafficHost host;
    CDvRemoteView view{nullptr};
};

TEST_F(Traffic, QueuedMessagesWaitForTheSessionAndGoByPriorityThenAge) {
    view.SetSessionState(0);
    // Each message carries its priority and its order in its first value.
    const std::pair<WORD, DWORD> queued[] = {{2, 20}, {1, 10}, {3, 30}, {2, 21}, {0, 0}, {1, 11}};
    for (auto [priority, value] : queued) {
        CPDPresenterPdu message(value);
        auto bytes = Wire(message);
        EXPECT_EQ(view.QueueOutgoing(bytes.data(), static_cast<int>(bytes.size()), priority, 0, true), 1);
    }
    view.PumpOutgoing();
    EXPECT_TRUE(controller.sent.empty());
    view.SetSessionState(1);
    view.PumpOutgoing();
    std::vector<DWORD> order;
    for (const auto& sent : controller.sent) {
        order.push_back(FirstValue(sent));
        EXPECT_EQ(sent.priority, FirstValue(sent) / 10);
        EXPECT_EQ(sent.target, 1u);
    }
    EXPECT_EQ(order, (std::vector<DWORD>{0, 10, 11, 20, 21, 30}));
    for (int priority = 0; priority < kDvQueueCount; ++priority) {
        EXPECT_EQ(view.GetQueuedCount(priority), 0);
    }
}

TEST_F(Traffic, AnItemForTheHostNodeHoldsEveryQueueBehindItUntilTheHostIsKnown) {
    auto first = Message(1);
    auto later = Message(2);
    view.QueueOutgoing(first.data(), static_cast<int>(first.size()), 1, kDvFixedTarget, true);
    view.QueueOutgoing(later.data(), static_cast<int>(later.size()), 2, 0, true);
    EXPECT_TRUE(controller.sent.empty());
    EXPECT_EQ(view.GetQueuedCount(1), 1);
    EXPECT_EQ(view.GetQueuedCount(2), 1);
    MakeHostKnown();
    view.PumpOutgoing();
    ASSERT_EQ(controller.sent.size(), 2u);
    EXPECT_EQ(controller.sent[0].target, kHost);
    EXPECT_EQ(controller.sent[0].bytes, first);
    EXPECT_EQ(controller.sent[1].target, 1u);
}

TEST_F(Traffic, ARefusedItemStaysAtTheHeadAndTheDefaultDestinationIsAwaited) {
    auto bytes = Message(2);
    controller.refuse = true;
    view.QueueOutgoing(bytes.data(), static_cast<int>(bytes.size()), 2, 0, true);
    view.QueueOutgoing(bytes.data(), static_cast<int>(bytes.size()), 3, 0, true);
    EXPECT_EQ(view.GetQueuedCount(2), 1);
    EXPECT_EQ(view.GetQueuedCount(3), 1);
    controller.refuse = false;
    // Without a default destination nothing can go either.
    view.GetEnrollParams().defaultDestination = 0;
    auto waiting = Message(0);
    view.QueueOutgoing(waiting.data(), static_cast<int>(waiting.size()), 0, 0, true);
    EXPECT_TRUE(controller.sent.empty());
    view.GetEnrollParams().defaultDestination = 5;
    view.PumpOutgoing();
    ASSERT_EQ(controller.sent.size(), 3u);
    EXPECT_EQ(controller.sent[0].target, 5u);
    EXPECT_EQ(view.GetQueuedCount(2) + view.GetQueuedCount(3), 0);
}

// The document's page commands reach the session through the view, in the latest form,
// on the document queue.
TEST_F(Traffic, TheDocumentsPageCommandsGoOutOnTheDocumentQueue) {
    view.SetSessionState(1);
    document.SetStepSender(&view);
    document.GoToPageEx(2);
    document.SendUserEntry();
    document.SendUserEntry2();
    document.UpdateUserEntry(1, 0x30005, 4, 3, 0, 1);
    document.SendPendingUserEntries();
    ASSERT_EQ(controller.sent.size(), 3u);
    struct Expected {
        BYTE action;
        DWORD page, target, step, type;
    };
    const Expected expected[] = {{13, 2, 0xFFFFFFFF, 0, 0}, {13, 2, 0xFFFFFFFF, 0, 13}, {12, 1, 0x30005, 4, 3}};
    for (size_t i = 0; i < 3; ++i) {
        const auto& sent = controller.sent[i];
        EXPECT_EQ(sent.priority, 2);
        int end = 0;
        auto command = ReadAs<CPDPageCommandPdu>(sent.bytes, &end);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(end, static_cast<int>(sent.bytes.size()));
        EXPECT_GE(command->GetVersion(), kPDPduFirstLatestVersion);
        EXPECT_EQ(command->m_action, expected[i].action);
        EXPECT_EQ(command->m_page, expected[i].page);
        EXPECT_EQ(command->m_documentId, kTrafficDoc);
        EXPECT_EQ(command->m_a, expected[i].target);
        EXPECT_EQ(command->m_b, expected[i].step);
        EXPECT_EQ(command->m_c, expected[i].type);
    }
    document.SetStepSender(nullptr);
}

TEST_F(Traffic, QueueingWithoutAQueueIsReportedAndNothingIsKept) {
    auto bytes = Message(4);
    EXPECT_EQ(view.QueueOutgoing(bytes.data(), static_cast<int>(bytes.size()), 4, 0, true), 0);
    EXPECT_TRUE(controller.sent.empty());
    view.DeleteQueued(4);
}

TEST_F(Traffic, ANestedPumpRunBeepsAndKeepsItsItemForTheNextRun) {
    auto nested = Message(0);
    int calls = 0;
    controller.onSend = [&] {
        if (calls++ == 0) {
            // An engine callback queues with pump now while the run sends.
            EXPECT_EQ(view.QueueOutgoing(nested.data(), static_cast<int>(nested.size()), 0, 0, true), 1);
        }
    };
    auto bytes = Message(2);
    view.QueueOutgoing(bytes.data(), static_cast<int>(bytes.size()), 2, 0, true);
    EXPECT_EQ(view.GetBeepCount(), 1);
    ASSERT_EQ(controller.sent.size(), 1u);
    EXPECT_EQ(view.GetQueuedCount(0), 1);
    view.PumpOutgoing();
    ASSERT_EQ(controller.sent.size(), 2u);
    EXPECT_EQ(controller.sent[1].bytes, nested);
    EXPECT_EQ(view.GetBeepCount(), 1);
}

TEST_F(Traffic, BlocksGoAfterTheMessagesAndOnlyThoseThatCanGo) {
    auto block = new CPDMemBlock(16);
    block->m_blockId = 7;
    view.AddPublishBlock(block);
    auto bare = new CPDMemBlock;  // no data: dropped without a call
    view.AddPublishBlock(bare);
    auto fetch = new CPDMemBlock;
    fetch->m_blockId = 9;
    view.AddRequestBlock(fetch);
    EXPECT_EQ(view.AddRequestBlock(nullptr), 0);
    controller.refuse = true;
    auto bytes = Message(2);
    view.QueueOutgoing(bytes.data(), static_cast<int>(bytes.size()), 2, 0, true);
    EXPECT_TRUE(controller.published.empty());
    controller.refuse = false;
    controller.refuseRequests = true;
    view.PumpOutgoing();
    EXPECT_EQ(controller.published, (std::vector<uint32_t>{7}));
    EXPECT_EQ(controller.requested, (std::vector<uint32_t>{9}));
    EXPECT_EQ(view.GetRequestBlocks().GetSize(), 1);
    controller.refuseRequests = false;
    view.PumpOutgoing();
    EXPECT_EQ(view.GetRequestBlocks().GetSize(), 0);
    EXPECT_EQ(view.GetPublishBlocks().GetSize(), 0);
}

TEST_F(Traffic, InPlaybackOnlyTheBlocksToFetchAreProcessed) {
    view.SetPlayback(true);
    auto bytes = Message(1);
    view.QueueOutgoing(bytes.data(), static_cast<int>(bytes.size()), 1, 0, true);
    auto fetch = new CPDMemBlock;
    fetch->m_blockId = 11;
    view.AddRequestBlock(fetch);
    view.PumpOutgoing();
    EXPECT_TRUE(controller.sent.empty());
    EXPECT_EQ(controller.requested, (std::vector<uint32_t>{11}));
    EXPECT_EQ(view.GetQueuedCount(1), 1);
}

TEST_F(Traffic, PageDataIsRequestedOnceThePageIsThereAndAnnouncedOncePerPage) {
    // No entry for page 1 yet: nothing is remembered, so the request is made once it comes.
    EXPECT_FALSE(view.RequestPageData(kTrafficDoc, 1));
    EXPECT_FALSE(view.RequestPageData(kTrafficDoc, 1));
    auto* entry = new CPDPageEntry;
    entry->m_pageNumber = 1;
    entry->m_blockId = 44;
    document.AddPageEntry(entry);
    EXPECT_TRUE(view.RequestPageData(kTrafficDoc, 1));
    EXPECT_TRUE(view.RequestPageData(kTrafficDoc, 1));
    EXPECT_EQ(controller.requestedData, (std::vector<uint32_t>{44}));
    EXPECT_FALSE(view.RequestPageData(0x777, 0));
    EXPECT_FALSE(view.RequestPageData(kTrafficDoc, 3));

    EXPECT_FALSE(view.AnnouncePageData(kTrafficDoc, 3));
    EXPECT_TRUE(view.AnnouncePageData(kTrafficDoc, 1));  // not received: nothing announced
    entry->m_received = 1;
    EXPECT_TRUE(view.AnnouncePageData(kTrafficDoc, 1));
    EXPECT_TRUE(controller.announced.empty());
    view.GetLastAnnouncedPage() = {};
    EXPECT_TRUE(view.AnnouncePageData(kTrafficDoc, 1));
    EXPECT_EQ(controller.announced, (std::vector<uint32_t>{44}));
}

// A page's data is its own block and the object tables its header refers to: those not
// received are asked for, the page's first, then the tables from the last reference.
TEST_F(Traffic, PageDataRequestsTheTablesThePageRefersTo) {
    auto* entry = new CPDPageEntry;
    entry->m_pageNumber = 2;
    entry->m_blockId = 44;
    entry->m_receivedHeader = new CPDPageHeader;
    for (WORD id : {3, 5, 9}) {
        ASSERT_TRUE(entry->m_receivedHeader->AddTableRef(id));
    }
    document.AddPageEntry(entry);
    document.AddPendingTable(new PDPendingTable{3, 61, 0});
    document.AddPendingTable(new PDPendingTable{5, 62, 1});
    document.AddPendingTable(new PDPendingTable{9, 63, 0});
    EXPECT_TRUE(view.RequestPageData(kTrafficDoc, 2));
    EXPECT_EQ(controller.requestedData, (std::vector<uint32_t>{44, 63, 61}));
}

TEST_F(Traffic, PageMessagesCarryTheNoAdvanceBitAndTheStepMarkerOnce) {
    view.SetPageStepMarker(1);
    EXPECT_EQ(view.OnDocumentEvent(10001, 2), 1);
    view.SendPageShown(kTrafficDoc, 1, false);
    ASSERT_EQ(controller.sent.size(), 2u);
    auto shown = ReadAs<CPDPagePdu>(controller.sent[0].bytes);
    EXPECT_EQ(shown->m_action, 8);
    EXPECT_EQ(shown->m_page, 0x80000002u);
    EXPECT_EQ(shown->m_documentId, kTrafficDoc);
    EXPECT_EQ(shown->m_value, 1u);
    auto changed = ReadAs<CPDPagePdu>(controller.sent[1].bytes);
    EXPECT_EQ(changed->m_page, 1u);
    EXPECT_EQ(changed->m_value, 0u);
    EXPECT_EQ(controller.sent[0].priority, 2u);
}

// The document's own events reach the session: a presenter's page turn without bit 31, the
// document shared whole, an added page published, an added annotation sent with its key.
TEST_F(Traffic, LocalDocumentEventsBecomeTheirMessages) {
    auto* header = new CPDFileHeader;
    header->m_pageCount = 3;
    document.ReplaceFileHeader(header);
    auto* entry = new CPDPageEntry;
    entry->m_pageNumber = 1;
    entry->m_receivedHeader = new CPDPageHeader;
    entry->m_receivedHeader->m_right = 640;
    entry->m_receivedHeader->m_bottom = 480;
    document.AddPageEntry(entry);
    auto* store = new CPDPageObjectStore(&document, 2);
    document.AddPageObjectStore(store);
    CPDObject* rect = MakeAnnotation(document, kRectType);
    rect->SetOwnerId(document.GetLocalUser());
    const DWORD key = store->AddObject(rect);
    ASSERT_NE(key, 0u);
    struct Case {
        int code;
        int param;
        BYTE pdu;
        BYTE action;
        DWORD page;
    };
    const Case cases[] = {
        {10026, 2, PD_PDU_PAGE, 8, 2},
        {10013, 0, PD_PDU_DOCUMENT, 1, 0},
        {10014, 1, PD_PDU_PAGE, 2, 1},
        {10010, 2, PD_PDU_PAGEOBJECT, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        controller.sent.clear();
        EXPECT_EQ(view.OnDocumentEvent(c.code, c.param), 1);
        ASSERT_FALSE(controller.sent.empty());
        const auto& bytes = controller.sent[0].bytes;
        ASSERT_EQ(PDPeekPduCode(bytes.data(), static_cast<int>(bytes.size())), c.pdu);
        if (c.pdu == PD_PDU_PAGE) {
            auto message = ReadAs<CPDPagePdu>(bytes);
            EXPECT_EQ(message->m_action, c.action);
            EXPECT_EQ(message->m_page, c.page);
            EXPECT_EQ(message->m_documentId, kTrafficDoc);
        } else if (c.pdu == PD_PDU_DOCUMENT) {
            auto message = ReadAs<CPDDocumentPdu>(bytes);
            EXPECT_EQ(message->m_action, c.action);
            EXPECT_EQ(message->m_documentId, kTrafficDoc);
        } else {
            auto message = ReadAs<CPDPageObjectPdu>(bytes);
            EXPECT_EQ(message->m_action, c.action);
            EXPECT_EQ(message->m_page, c.page);
            EXPECT_EQ(message->m_key, key);
            EXPECT_EQ(message->m_owner, static_cast<DWORD>(document.GetLocalUser()));
        }
    }
    // An added page beyond the 16-bit range, or an event while a received message is
    // applied, sends nothing.
    controller.sent.clear();
    EXPECT_EQ(view.OnDocumentEvent(10014, 0x10000), 1);
    view.m_applying = 1;
    EXPECT_EQ(view.OnDocumentEvent(10026, 1), 0);
    view.m_applying = 0;
    EXPECT_TRUE(controller.sent.empty());
}

TEST_F(Traffic, WhileAReceivedMessageIsAppliedNothingIsSentBack) {
    view.m_applying = 1;
    EXPECT_EQ(view.OnDocumentEvent(10001, 2), 0);
    EXPECT_EQ(view.OnDocumentEvent(10008, 1), 0);
    view.m_applying = 0;
    EXPECT_TRUE(controller.sent.empty());
    // Events without a message are taken.
    for (int code : {10009, 10022, 10024, 12345}) {
        EXPECT_EQ(view.OnDocumentEvent(code, 0), 1) << code;
    }
    EXPECT_TRUE(controller.sent.empty());
}

TEST_F(Traffic, PointersTravelAsLooseObjectsAndOtherAnnotationsAsPageObjects) {
    struct Case {
        WORD type;
        BYTE code;
    };
    for (Case c : {Case{kPointerType, PD_PDU_LOOSEOBJECT}, Case{kRectType, PD_PDU_PAGEOBJECT}}) {
        controller.sent.clear();
        std::unique_ptr<CPDObject> object(MakeAnnotation(document, c.type));
        ASSERT_NE(object, nullptr);
        object->SetKey(0x55);
        object->SetOwnerId(kSelf);
        view.SendObjectAdded(1, 2, object.get(), kTrafficDoc);
        ASSERT_EQ(controller.sent.size(), 1u);
        const auto& bytes = controller.sent[0].bytes;
        EXPECT_EQ(PDPeekPduCode(bytes.data(), static_cast<int>(bytes.size())), c.code);
        // The object's record follows the message.
        int end = 0;
        if (c.code == PD_PDU_LOOSEOBJECT) {
            auto message = ReadAs<CPDLooseObjectPdu>(bytes, &end);
            EXPECT_EQ(message->m_action, 1);
            EXPECT_EQ(message->m_owner, kSelf);
            EXPECT_EQ(message->m_page, 1u);
        } else {
            auto message = ReadAs<CPDPageObjectPdu>(bytes, &end);
            EXPECT_EQ(message->m_action, 1);
            EXPECT_EQ(message->m_key, 0x55u);
            EXPECT_EQ(message->m_owner, kSelf);
        }
        std::vector<BYTE> record(bytes.begin() + end, bytes.end());
        CPDMemArchive expected;
        object->Write(expected, kPDModeByDocument);
        EXPECT_EQ(record, ArchiveBytes(expected)) << c.type;
    }
}

// A document whose views are the session view, as the application's view list makes them,
// and a page view that logs what it alone is told.
class ViewedDocument : public CPDDocument {
public:
    ViewedDocument() : CPDDocument(nullptr) {}
    void NotifyViews(void* skip, int code, int param) override {
        Log(code, param, false);
        if (m_view && skip != m_view) {
            m_view->OnDocumentEvent(code, param);
        }
    }
    void NotifyPageView(int code, int param) override { Log(code, param, true); }
    struct Heard {
        int code;
        int param;
        bool pageViewOnly;
        PDObjectEventRecord record;
        bool hasRecord;
    };
    void Log(int code, int param, bool pageViewOnly) {
        const PDObjectEventRecord* record = GetObjectEvent();
        m_heard.push_back({code, param, pageViewOnly, record ? *record : PDObjectEventRecord{}, record != nullptr});
    }
    CDvRemoteView* m_view = nullptr;
    std::vector<Heard> m_heard;
};

// Added and removed annotations are told with their object: a pointer goes to the peers as
// the pointer it is, not as the page's last annotation; the user's previous pointer leaves
// the page view only.
TEST_F(Traffic, TheViewsHearOfTheObjectThatWasAddedOrIsRemoved) {
    ViewedDocument viewed;
    viewed.SetDocumentId(static_cast<int>(kTrafficDoc));
    viewed.SetPageCount(3);
    viewed.AddPageObjectStore(new CPDPageObjectStore(&viewed, 2));
    viewed.SetCurrentPage(2);
    viewed.m_view = &view;
    view.m_document = &viewed;

    CPDObject* rect = MakeAnnotation(viewed, kRectType);
    rect->SetOwnerId(viewed.GetLocalUser());
    const DWORD rectKey = viewed.AddObjectToCurrentPage(rect);
    ASSERT_NE(rectKey, 0u);
    auto pointerAt = [&](SHORT x) {
        auto* pointer = new CPDAnnoPointer();
        PDPointerRecord record;
        record.x = x;
        record.y = 900;
        pointer->SetRecord(record);
        pointer->SetOwnerId(viewed.GetLocalUser());
        return pointer;
    };
    CPDAnnoPointer* first = pointerAt(700);
    controller.sent.clear();
    viewed.m_heard.clear();
    const DWORD firstKey = viewed.AddObjectToCurrentPage(first);
    ASSERT_NE(firstKey, 0u);
    ASSERT_EQ(controller.sent.size(), 1u);
    const auto& bytes = controller.sent[0].bytes;
    ASSERT_EQ(PDPeekPduCode(bytes.data(), static_cast<int>(bytes.size())), PD_PDU_LOOSEOBJECT);
    int end = 0;
    auto message = ReadAs<CPDLooseObjectPdu>(bytes, &end);
    EXPECT_EQ(message->m_key, firstKey);
    EXPECT_EQ(message->m_page, 2u);
    CPDMemArchive expected;
    first->Write(expected, kPDModeByDocument);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin() + end, bytes.end()), ArchiveBytes(expected));
    ASSERT_EQ(viewed.m_heard.size(), 1u);
    EXPECT_EQ(viewed.m_heard[0].code, kPDEventObjectAdded);
    ASSERT_TRUE(viewed.m_heard[0].hasRecord);
    EXPECT_EQ(viewed.m_heard[0].record.page, 2);
    EXPECT_EQ(viewed.m_heard[0].record.value, 2);
    EXPECT_EQ(viewed.m_heard[0].record.object, first);
    EXPECT_EQ(viewed.m_heard[0].record.documentId, static_cast<int>(kTrafficDoc));
    EXPECT_EQ(viewed.GetObjectEvent(), nullptr);

    // The second pointer replaces the first: the page view alone hears the first go.
    viewed.m_heard.clear();
    CPDAnnoPointer* second = pointerAt(800);
    ASSERT_NE(viewed.AddObjectToCurrentPage(second), 0u);
    ASSERT_EQ(viewed.m_heard.size(), 2u);
    EXPECT_EQ(viewed.m_heard[0].code, kPDEventObjectRemoved);
    EXPECT_TRUE(viewed.m_heard[0].pageViewOnly);
    EXPECT_TRUE(viewed.m_heard[0].hasRecord);
    EXPECT_EQ(viewed.m_heard[0].record.page, 2);
    EXPECT_EQ(viewed.m_heard[0].record.value, 0);
    EXPECT_EQ(viewed.m_heard[1].code, kPDEventObjectAdded);
    EXPECT_EQ(viewed.m_heard[1].record.object, second);

    // A removal is told before the object goes, with the object.
    viewed.m_heard.clear();
    CPDObject* held = viewed.FindPageObjectStore(2)->FindObject(rectKey, viewed.GetLocalUser());
    ASSERT_EQ(held, rect);
    ASSERT_TRUE(viewed.RemoveObjectFromStore(2, held));
    ASSERT_EQ(viewed.m_heard.size(), 1u);
    EXPECT_EQ(viewed.m_heard[0].code, kPDEventObjectRemoved);
    EXPECT_FALSE(viewed.m_heard[0].pageViewOnly);
    EXPECT_EQ(viewed.m_heard[0].param, 2);
    EXPECT_TRUE(viewed.m_heard[0].hasRecord);
    EXPECT_EQ(viewed.m_heard[0].record.object, held);
    EXPECT_EQ(viewed.m_heard[0].record.documentId, static_cast<int>(kTrafficDoc));
    view.m_document = &document;
}

// Another participant's annotations and pointer are told to the views as they come and go
// (with the object, the removal while the object is still there) and the main view is drawn
// again after each message; what this view does not hold is not told.
TEST_F(Traffic, ReceivedMarksAreToldToTheViewsAndTheMainViewIsDrawnAgain) {
    ViewedDocument viewed;
    viewed.SetDocumentId(static_cast<int>(kTrafficDoc));
    viewed.SetPageCount(3);
    viewed.m_view = &view;
    view.m_document = &viewed;
    struct Step {
        BYTE code;
        BYTE action;
        DWORD key;
        WORD type;
        int heard;  // the event told, 0 for none
        bool held;  // the object is in the store after the message
    } const steps[] = {
        {PD_PDU_LOOSEOBJECT, 1, 0x31, kPointerType, kPDEventObjectAdded, true},
        {PD_PDU_LOOSEOBJECT, 3, 0x99, 0, 0, false},
        {PD_PDU_LOOSEOBJECT, 3, 0x31, 0, kPDEventObjectRemoved, false},
        {PD_PDU_PAGEOBJECT, 1, 0x10032, kRectType, kPDEventObjectAdded, true},
        {PD_PDU_PAGEOBJECT, 2, 0x10032, 0, kPDEventObjectRemoved, false},
    };
    int invalidated = host.invalidated;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << int(step.code) << " " << int(step.action) << " " << step.key);
        viewed.m_heard.clear();
        const std::vector<BYTE> record = step.type ? ObjectRecord(viewed, step.type, step.key) : std::vector<BYTE>{};
        CPDObject* before = nullptr;
        if (CPDPageObjectStore* store = viewed.FindPageObjectStore(2)) {
            before = step.code == PD_PDU_LOOSEOBJECT ? store->FindLooseObject(step.key, kOther)
                                                     : store->FindObject(step.key, kOther);
        }
        if (step.code == PD_PDU_LOOSEOBJECT) {
            CPDLooseObjectPdu message;
            message.m_action = step.action;
            message.m_page = 2;
            message.m_documentId = kTrafficDoc;
            message.m_owner = kOther;
            message.m_key = step.key;
            EXPECT_EQ(Receive(Wire(message, record), kOther), 0);
        } else {
            CPDPageObjectPdu message;
            message.m_action = step.action;
            message.m_page = 2;
            message.m_documentId = kTrafficDoc;
            message.m_owner = kOther;
            message.m_key = step.key;
            EXPECT_EQ(Receive(Wire(message, record), kOther), 0);
        }
        CPDPageObjectStore* store = viewed.FindPageObjectStore(2);
        ASSERT_NE(store, nullptr);
        CPDObject* after = step.code == PD_PDU_LOOSEOBJECT ? store->FindLooseObject(step.key, kOther)
                                                           : store->FindObject(step.key, kOther);
        EXPECT_EQ(after != nullptr, step.held);
        EXPECT_EQ(host.invalidated, ++invalidated);
        if (!step.heard) {
            EXPECT_TRUE(viewed.m_heard.empty());
            continue;
        }
        ASSERT_EQ(viewed.m_heard.size(), 1u);
        EXPECT_EQ(viewed.m_heard[0].code, step.heard);
        EXPECT_EQ(viewed.m_heard[0].param, 2);
        ASSERT_TRUE(viewed.m_heard[0].hasRecord);
        EXPECT_EQ(viewed.m_heard[0].record.page, 2);
        EXPECT_EQ(viewed.m_heard[0].record.documentId, static_cast<int>(kTrafficDoc));
        EXPECT_EQ(viewed.m_heard[0].record.object, step.held ? after : before);
        ASSERT_NE(viewed.m_heard[0].record.object, nullptr);
        if (step.held) {
            EXPECT_EQ(after->GetType(), step.code == PD_PDU_LOOSEOBJECT ? kPointerType : kRectType);
        }
    }
    // Nothing went back to the session.
    EXPECT_TRUE(controller.sent.empty());
    view.m_document = &document;
}

TEST_F(Traffic, AHiddenPointerIsSentAsMinusOneWithActionThree) {
    view.SendPointer(40, 50, true);
    view.SendPointer(40, 50, false);
    ASSERT_EQ(controller.sent.size(), 2u);
    auto shown = ReadAs<CPDPointerPdu>(controller.sent[0].bytes);
    EXPECT_EQ(shown->m_action, 1);
    EXPECT_EQ(shown->m_x, 40u);
    EXPECT_EQ(shown->m_y, 50u);
    auto hidden = ReadAs<CPDPointerPdu>(controller.sent[1].bytes);
    EXPECT_EQ(hidden->m_action, 3);
    EXPECT_EQ(hidden->m_x, 0xFFFFFFFFu);
    EXPECT_EQ(hidden->m_y, 0xFFFFFFFFu);
    EXPECT_EQ(hidden->m_documentId, kTrafficDoc);
}

TEST_F(Traffic, RotationAndPageCommandsKeepTheirFields) {
    view.SendPageUpdate(kTrafficDoc, 2, 90, 7);
    view.SendPageCommand(12, 1, kTrafficDoc, 3, 4, 0xFFFFFFFFu);
    MakeHostKnown();
    view.PumpOutgoing();
    ASSERT_EQ(controller.sent.size(), 2u);
    auto rotate = ReadAs<CPDPagePdu>(controller.sent[0].bytes);
    EXPECT_EQ(rotate->m_action, 11);
    EXPECT_EQ(rotate->m_page, 2u);
    EXPECT_EQ(rotate->m_documentId, kTrafficDoc);
    EXPECT_EQ(rotate->m_value, 90u);
    // A page command whose last value is -1 goes to the host node.
    EXPECT_EQ(controller.sent[1].target, kHost);
    auto command = ReadAs<CPDPageCommandPdu>(controller.sent[1].bytes);
    EXPECT_EQ(command->m_action, 12);
    EXPECT_EQ(command->m_a, 3u);
    EXPECT_EQ(command->m_b, 4u);
}

// Who may send what: codes 1 and 6 only the host node; 12 the host node, the presenter or
// a node naming itself; clearing a document the host node or the presenter.
TEST_F(Traffic, SessionWideChangesAreTakenOnlyFromTheNodesAllowedToMakeThem) {
    MakeHostKnown();
    struct Case {
        const char* what;
        DWORD sender;
        bool taken;
    };
    const Case clears[] = {{"host", kHost, true}, {"presenter", kPresenter, true}, {"other", kOther, false}};
    for (const Case& c : clears) {
        host.calls.clear();
        CPDDocumentPdu message;
        message.m_action = 2;
        message.m_documentId = kTrafficDoc;
        Receive(Wire(message), c.sender);
        EXPECT_EQ(host.calls.size(), c.taken ? 1u : 0u) << c.what;
    }
    const Case states[] = {{"host", kHost, true}, {"presenter", kPresenter, false}, {"other", kOther, false}};
    for (const Case& c : states) {
        host.calls.clear();
        CPDAppStatePdu message;
        message.m_state = 3;
        Receive(Wire(message), c.sender);
        EXPECT_EQ(host.calls, c.taken ? std::vector<std::string>{"state 3"} : std::vector<std::string>{}) << c.what;
    }
    for (const Case& c : states) {
        PDSetPrivilege(0, 0xFFFFFFFFu, 0);
        CPDPrivilegePdu message;
        message.m_mask = 0x30;
        Receive(Wire(message), c.sender);
        EXPECT_EQ(PDGetPrivilegeMask(0), c.taken ? 0x30u : 0u) << c.what;
    }
    struct PresenterCase {
        const char* what;
        DWORD sender;
        DWORD named;
        DWORD presenter;
    };
    const PresenterCase presenters[] = {
        {"host", kHost, kOther, kOther},
        {"presenter", kPresenter, kOther, kOther},
        {"itself", kOther, kOther, kOther},
        {"someone else", kOther, 0x10009, kPresenter},
        {"first value not 0", kHost, kOther, kPresenter},
    };
    for (const PresenterCase& c : presenters) {
        view.SetPresenterNode(kPresenter);
        CPDPresenterPdu message(std::string(c.what) == "first value not 0" ? 1 : 0);
        message.m_node = c.named;
        Receive(Wire(message), c.sender);
        EXPECT_EQ(view.GetPresenterNode(), c.presenter) << c.what;
    }
}

TEST_F(Traffic, ADocumentMessageFromThisNodeChangesNothing) {
    CPDDocumentPdu message;
    message.m_action = 3;
    message.m_documentId = 0x777;
    Receive(Wire(message), kSelf);
    EXPECT_EQ(view.GetPendingActivation(), 0u);
    Receive(Wire(message), kOther);
    EXPECT_EQ(view.GetPendingActivation(), 0x777u);
}

TEST_F(Traffic, ATitleIsTakenOnlyWhenItsLengthFitsTheBlock) {
    struct Case {
        DWORD announced;
        int present;
        const char* name;
    };
    const Case cases[] = {
        {5, 5, "Alpha"}, {5, 4, "old"}, {0xFFFFFFF0u, 8, "old"}, {0, 0, ""},
    };
    for (const Case& c : cases) {
        document.SetName("old");
        CPDDocumentPdu message;
        message.m_action = 4;
        message.m_documentId = kTrafficDoc;
        message.m_value = c.announced;
        std::vector<BYTE> title(static_cast<size_t>(c.present), 'A');
        for (size_t i = 0; i < title.size() && i < 5; ++i) title[i] = static_cast<BYTE>("Alpha"[i]);
        EXPECT_EQ(Receive(Wire(message, title), kOther), 0);
        EXPECT_EQ(std::string(document.GetName() ? document.GetName() : ""), c.name)
            << c.announced << " / " << c.present;
    }
}

// A page appended by a peer: its header, its title (read only from 1 to 9999 bytes and
// when the block holds them), its entry and its store.
TEST_F(Traffic, AppendedPagesTakeTitlesOnlyWithinTheirLimits) {
    struct Case {
        DWORD length;
        int present;
        bool titled;
    };
    const Case cases[] = {{0, 0, false},     {1, 1, true},          {9999, 9999, true},
                          {10000, 10000, false}, {0x7FFFFFFF, 16, false}, {20, 19, false}};
    int page = 0;
    for (const Case& c : cases) {
        CPDPagePdu message;
        message.m_action = 2;
        message.m_page = static_cast<DWORD>(page);
        message.m_documentId = kTrafficDoc;
        CPDPageHeader header;
        header.m_right = 720;
        header.m_bottom = 540;
        CPDMemArchive trailing;
        ASSERT_TRUE(header.Write(trailing, &document, kPDModeByDocument));
        std::vector<BYTE> tail = ArchiveBytes(trailing);
        PutDword(tail, c.length);
        tail.insert(tail.end(), static_cast<size_t>(c.present), 'T');
        int pages = document.GetPageCount();
        EXPECT_EQ(Receive(Wire(message, tail), kOther), 0);
        EXPECT_EQ(document.GetPageCount(), pages + 1);
        const char* title = document.FindPageTitle(page);
        EXPECT_EQ(title != nullptr, c.titled) << c.length;
        if (title && c.titled) {
            EXPECT_EQ(std::strlen(title), c.length);
        }
        CPDPageEntry* entry = document.FindPageEntry(page);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->m_received, 1);
        EXPECT_EQ(entry->m_right, 720);
        EXPECT_NE(document.FindPageObjectStore(page), nullptr);
        ++page;
    }
    // A header that cannot be read fails the message.
    CPDPagePdu broken;
    broken.m_action = 1;
    broken.m_documentId = kTrafficDoc;
    EXPECT_EQ(Receive(Wire(broken, {1, 2}), kOther), -1);
}

TEST_F(Traffic, AnAppendedPageWithABlockAsksForIt) {
    CPDPagePdu message;
    message.m_action = 1;
    message.m_page = 0;
    message.m_documentId = kTrafficDoc;
    CPDPageHeader header;
    CPDMemArchive trailing;
    ASSERT_TRUE(header.Write(trailing, &document, kPDModeByDocument));
    std::vector<BYTE> tail = ArchiveBytes(trailing);
    PutDword(tail, 0);
    PutDword(tail, 321);
    EXPECT_EQ(Receive(Wire(message, tail), kOther), 0);
    EXPECT_EQ(controller.requested, (std::vector<uint32_t>{321}));
    ASSERT_NE(document.FindPageEntry(0), nullptr);
    EXPECT_EQ(document.FindPageEntry(0)->m_blockId, 321);
    EXPECT_EQ(document.FindPageEntry(0)->m_received, 0);
}

// A document the application opened from the user's own copy holds its pages: what the
// session appends to it or lists of its tables is not fetched again; any other document's is.
TEST_F(Traffic, PagesAndTablesOfADocumentOpenedFromTheUsersCopyAreNotFetchedAgain) {
    CPDPagePdu message;
    message.m_action = 1;
    message.m_page = 1;
    message.m_documentId = kTrafficDoc;
    CPDPageHeader header;
    CPDMemArchive trailing;
    ASSERT_TRUE(header.Write(trailing, &document, kPDModeByDocument));
    std::vector<BYTE> tail = ArchiveBytes(trailing);
    PutDword(tail, 0);
    PutDword(tail, 654);
    CPDTableListPdu tables;
    tables.m_documentId = kTrafficDoc;
    tables.m_count = 1;
    std::vector<BYTE> pair = {7, 0};
    PutDword(pair, 655);
    for (bool known : {true, false}) {
        SCOPED_TRACE(known);
        host.known = known ? std::vector<DWORD>{kTrafficDoc} : std::vector<DWORD>{};
        controller.requested.clear();
        EXPECT_EQ(Receive(Wire(message, tail), kOther), 0);
        EXPECT_EQ(Receive(Wire(tables, pair), kOther), 0);
        EXPECT_EQ(document.FindPageEntry(1) != nullptr, !known);
        EXPECT_EQ(document.GetPageCount(), known ? 3 : 4);
        EXPECT_EQ(document.HasPendingTable(7, 655), !known);
        EXPECT_EQ(controller.requested, known ? std::vector<uint32_t>{} : (std::vector<uint32_t>{654, 655}));
    }
}

// The presenter's page shown: on the active document it is shown and, unless the message
// asks for no advance, the next page is readied to start from its beginning (the first
// after the last) and the timed advance starts over; a document not shown goes to the
// page (clamped) for when it is; a page asking for no advance switches documents only
// when following is allowed and the document is visible and enabled.
TEST_F(Traffic, APageShownIsFollowedAsTheAdvanceAllows) {
    struct Case {
        bool active;
        bool mayFollow;
        bool visible;
        bool enabled;
        DWORD page;
        int shown;
        int readied;  // the page readied to start over, -1 none
        const char* calls;
    };
    // The fake host does not switch: the document stays inactive after a switch.
    const Case cases[] = {
        {true, true, true, true, 1, 1, 2, "refresh 131073"},
        {true, true, true, true, 2, 2, 0, "refresh 131073"},
        {true, true, true, true, 0x80000002u, 2, -1, ""},
        {false, true, true, true, 0x80000001u, 1, -1, "switch 131073"},
        {false, false, true, true, 0x80000002u, 2, -1, ""},
        {false, true, false, true, 0x80000001u, 1, -1, ""},
        {false, true, true, false, 0x80000001u, 1, -1, ""},
        {false, true, true, true, 0x8000FFFFu, 2, -1, "switch 131073"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.page << " active " << c.active << " visible "
                                        << c.visible << " enabled " << c.enabled);
        host.active = c.active ? &document : nullptr;
        host.mayFollow = c.mayFollow;
        document.State().m_visible = c.visible;
        document.State().m_enabled = c.enabled;
        document.ClearPendingPages();
        host.calls.clear();
        CPDPagePdu message;
        message.m_action = 8;
        message.m_page = c.page;
        message.m_documentId = kTrafficDoc;
        Receive(Wire(message), kPresenter);
        std::string calls;
        for (const std::string& call : host.calls) {
            calls += (calls.empty() ? "" : ", ") + call;
        }
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(document.GetDisplayPageNumber(), c.shown);
        for (int page = 0; page < 3; ++page) {
            int a = -1;
            int b = -1;
            const bool pending = document.FindPendingPage(page, &a, &b);
            EXPECT_EQ(pending, page == c.readied) << page;
            if (pending) {
                EXPECT_EQ(a, 0);
                EXPECT_EQ(b, 0);
            }
        }
    }
    host.active = nullptr;
    host.mayFollow = true;
    document.State().m_visible = true;
    document.State().m_enabled = true;
}

TEST_F(Traffic, GoingBeyondTheLastPageShowsTheLastPage) {
    const std::pair<DWORD, int> cases[] = {{1, 1}, {7, 2}, {0x80000009u, 2}, {0x8000FFFFu, 2}, {0, 0}};
    for (auto [page, shown] : cases) {
        CPDPagePdu message;
        message.m_action = 8;
        message.m_page = page;
        message.m_documentId = kTrafficDoc;
        Receive(Wire(message), kPresenter);
        EXPECT_EQ(document.GetDisplayPageNumber(), shown) << std::hex << page;
    }
    EXPECT_TRUE(controller.sent.empty());
}

TEST_F(Traffic, APointerRecordFailsAsAPageObjectAndBecomesAPointerAsALooseObject) {
    auto pointer = ObjectRecord(document, kPointerType, 3);
    CPDPageObjectPdu asObject;
    asObject.m_action = 1;
    asObject.m_page = 1;
    asObject.m_documentId = kTrafficDoc;
    EXPECT_EQ(Receive(Wire(asObject, pointer), kOther), -1);
    CPDPageObjectStore* store = document.FindPageObjectStore(1);
    EXPECT_TRUE(store == nullptr || store->GetTableCount() == 0);

    CPDLooseObjectPdu asLoose;
    asLoose.m_action = 1;
    asLoose.m_page = 1;
    asLoose.m_documentId = kTrafficDoc;
    asLoose.m_owner = kOther;
    EXPECT_EQ(Receive(Wire(asLoose, pointer), kOther), 0);
    store = document.FindPageObjectStore(1);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->GetLooseCount(), 1);
    EXPECT_EQ(store->GetLooseObject(0)->GetType(), kPointerType);
    EXPECT_EQ(store->GetLooseObject(0)->GetOwnerId(), kOther);
    // Another record of the same owner replaces it, whatever its type says.
    EXPECT_EQ(Receive(Wire(asLoose, ObjectRecord(document, kRectType, 4)), kOther), 0);
    ASSERT_EQ(store->GetLooseCount(), 1);
    EXPECT_EQ(store->GetLooseObject(0)->GetType(), kPointerType);

    // An annotation as a page object is taken with its sender's owner.
    CPDPageObjectPdu rect;
    rect.m_action = 1;
    rect.m_page = 1;
    rect.m_documentId = kTrafficDoc;
    rect.m_owner = kOther;
    rect.m_key = 0x10009;
    EXPECT_EQ(Receive(Wire(rect, ObjectRecord(document, kRectType, 9)), kOther), 0);
    CPDObject* added = store->FindObject(0x10009, kOther);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetType(), kRectType);
    rect.m_action = 2;
    EXPECT_EQ(Receive(Wire(rect), kOther), 0);
    EXPECT_EQ(store->FindObject(0x10009, kOther), nullptr);
    EXPECT_TRUE(controller.sent.empty());
}

// Document lists, the timed advance, the remote pointer and object messages reach the
// application only for what this viewer holds.
TEST_F(Traffic, ListsAdvancePointersAndObjectsReachTheApplication) {
    MakeHostKnown();
    host.active = &document;
    document.ShowPage(1, false);
    const DWORD shown = static_cast<DWORD>(document.GetCurrentPageNumber());
    CPDDocumentListPdu list;
    list.AddDocument(kTrafficDoc);
    list.AddDocument(0x77);
    CPDAutoAdvancePdu started;
    started.m_action = 1;
    started.m_documentId = kTrafficDoc;
    CPDAutoAdvancePdu unknown;
    unknown.m_action = 1;
    unknown.m_documentId = 0x77;
    auto pointer = [&](BYTE action, DWORD page) {
        auto message = std::make_unique<CPDPointerPdu>();
        message->m_action = action;
        message->m_documentId = kTrafficDoc;
        message->m_page = page;
        message->m_x = 40;
        message->m_y = 50;
        return message;
    };
    auto object = [&](DWORD page, DWORD documentId) {
        auto message = std::make_unique<CPDObjectPdu>();
        message->SetValues(1, page, documentId, 0, 0);
        return message;
    };
    const std::string here = std::to_string(shown);
    struct Case {
        std::unique_ptr<CPDPduHeader> message;
        DWORD sender;
        std::string call;
    };
    Case cases[] = {
        {nullptr, kPresenter, "titles " + std::to_string(kTrafficDoc) + " 119"},
        {nullptr, kPresenter, "advance " + std::to_string(kTrafficDoc) + " on"},
        {nullptr, kPresenter, "advance 119 off"},
        {pointer(1, shown), kPresenter, "pointer " + std::to_string(kTrafficDoc) + " " + here + " 40 50 move"},
        {pointer(1, shown + 1), kPresenter, ""},
        {pointer(3, 2), kPresenter, "pointer " + std::to_string(kTrafficDoc) + " 2 -1 -1"},
        {object(2, kTrafficDoc), kHost, "object 2 host"},
        {object(2, kTrafficDoc), kPresenter, "object 2"},
        {object(3, kTrafficDoc), kPresenter, ""},
        {object(0xFFFFFFFFu, kTrafficDoc), kPresenter, ""},
        {object(0, 0x77), kPresenter, ""},
    };
    CPDPduHeader* fixed[] = {&list, &started, &unknown};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        host.calls.clear();
        CPDPduHeader& message = i < 3 ? *fixed[i] : *cases[i].message;
        Receive(Wire(message), cases[i].sender);
        std::string got;
        for (const std::string& call : host.calls) {
            if (call.rfind("titles", 0) == 0 || call.rfind("advance", 0) == 0 || call.rfind("pointer", 0) == 0 ||
                call.rfind("object", 0) == 0) {
                got = call;
            }
        }
        EXPECT_EQ(got, cases[i].call);
    }
    host.active = nullptr;
}

// Page commands: pending values and step entries land in the document, the rest goes to
// the application's view; a page the document does not have changes nothing.
TEST_F(Traffic, PageCommandsReachTheDocumentOrTheViewForItsOwnPagesOnly) {
    MakeHostKnown();
    const struct {
        BYTE action;
        DWORD page;
        DWORD sender;
        const char* call;
        BYTE entryType;  // the type of the page's step entry afterwards, 0 for none
    } cases[] = {
        {9, 1, kPresenter, "command 9 1", 10},
        {9, 3, kPresenter, "", 0},
        {9, 0xFFFFFFFFu, kPresenter, "", 0},
        {11, 2, kPresenter, "", 11},
        {10, 2, kPresenter, "command 10 2", 10},
        {10, 1, kHost, "command 10 1 host", 0},
        {12, 0, kPresenter, "command 12 0", 0},
        {13, 0, kPresenter, "command 13 0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.action) * 100 + int(c.page));
        CPDDocument fresh(nullptr);
        host.calls.clear();
        fresh.SetDocumentId(static_cast<int>(kTrafficDoc));
        auto* header = new CPDFileHeader;
        header->m_pageCount = 3;
        fresh.ReplaceFileHeader(header);
        view.m_document = &fresh;
        const DWORD fields[6] = {c.action, c.page, kTrafficDoc, 7, 2, 0};
        CPDPageCommandPdu message(fields);
        Receive(Wire(message), c.sender);
        std::string got;
        for (const std::string& call : host.calls) {
            if (call.rfind("command", 0) == 0) got = call;
        }
        EXPECT_EQ(got, c.call);
        BYTE type = 0;
        for (const PDPageStepEntry& entry : fresh.GetUserEntries()) {
            if (entry.page == static_cast<int>(c.page)) {
                type = entry.type;
                EXPECT_EQ(entry.target, 7u);
                EXPECT_EQ(entry.step, 2);
            }
        }
        EXPECT_EQ(type, c.entryType);
        int a = 0, b = 0;
        EXPECT_EQ(fresh.FindPendingPage(static_cast<int>(c.page), &a, &b), c.action == 9 && c.page < 3);
        view.m_document = &document;
    }
}

TEST_F(Traffic, VisibilityBitsActInTheirOrderAndTheFirstWins) {
    struct Case {
        BYTE flags;
        const char* shown;
    };
    const Case cases[] = {{1 | 4, "---"}, {8 | 1, "sss"}, {1, "s-s"}, {2, "sss"}, {0, "sss"}};
    for (const Case& c : cases) {
        for (int page = 0; page < 3; ++page) document.SetPageShown(page, page != 1 || c.flags != 2);
        if (c.flags == 2) document.SetPageShown(1, false);
        CPDPageVisibilityPdu message;
        message.m_documentId = kTrafficDoc;
        message.m_pageCount = 3;
        message.m_flags = c.flags;
        const WORD list[] = {1, 9};
        message.SetPageList(2, list);
        Receive(Wire(message), kPresenter);
        std::string shown;
        for (int page = 0; page < 3; ++page) shown += document.IsPageShown(page) ? "s" : "-";
        EXPECT_EQ(shown, c.shown) << int(c.flags);
    }
}

// A list of hidden pages is the presenter's whole list: a page hidden before and no longer
// listed is shown again, whatever the document held.
TEST_F(Traffic, AHiddenPageListIsTheWholeListAndAPageLeftOutOfItIsShownAgain) {
    auto listing = [&](std::initializer_list<WORD> hidden) {
        CPDPageVisibilityPdu message;
        message.m_documentId = kTrafficDoc;
        message.m_pageCount = 3;
        message.m_flags = 17;
        const std::vector<WORD> list(hidden);
        message.SetPageList(static_cast<int>(list.size()), list.data());
        Receive(Wire(message), kPresenter);
        std::string shown;
        for (int page = 0; page < 3; ++page) shown += document.IsPageShown(page) ? "s" : "-";
        return shown;
    };
    EXPECT_EQ(listing({1}), "s-s");
    EXPECT_EQ(listing({2}), "ss-");
    EXPECT_EQ(listing({0, 2}), "-s-");
}

TEST_F(Traffic, ATableListIsTakenOnlyWhenAllItsPairsArePresent) {
    struct Case {
        WORD count;
        int pairs;
        std::vector<uint32_t> requested;
    };
    const Case cases[] = {{2, 2, {31, 32}}, {3, 2, {}}, {0xFFFF, 1, {}}, {1, 2, {31}}};
    for (const Case& c : cases) {
        controller.requested.clear();
        document.RemoveAllPendingTables();
        CPDTableListPdu message;
        message.m_documentId = kTrafficDoc;
        message.m_count = c.count;
        std::vector<BYTE> pairs;
        for (int i = 0; i < c.pairs; ++i) {
            pairs.push_back(static_cast<BYTE>(i + 1));
            pairs.push_back(0);
            PutDword(pairs, 31u + static_cast<DWORD>(i));
        }
        EXPECT_EQ(Receive(Wire(message, pairs), kPresenter), 0);
        EXPECT_EQ(controller.requested, c.requested) << c.count;
        // Each pair taken waits as a pending table for its block.
        EXPECT_EQ(document.GetPendingTableCount(), c.requested.size());
        for (size_t i = 0; i < c.requested.size(); ++i) {
            EXPECT_TRUE(document.HasPendingTable(static_cast<short>(i + 1), static_cast<int>(c.requested[i])));
        }
    }
    // A pair already pending is not asked for again.
    controller.requested.clear();
    CPDTableListPdu again;
    again.m_documentId = kTrafficDoc;
    again.m_count = 1;
    std::vector<BYTE> pair = {1, 0};
    PutDword(pair, 31u);
    EXPECT_EQ(Receive(Wire(again, pair), kPresenter), 0);
    EXPECT_TRUE(controller.requested.empty());
    EXPECT_EQ(document.GetPendingTableCount(), 1u);
}

TEST_F(Traffic, EmptyBlocksAreRefused) {
    EXPECT_EQ(view.OnSharingData(2, nullptr, 10, kOther), -1);
    BYTE one = 0;
    EXPECT_EQ(view.OnSharingData(2, &one, 0, kOther), -1);
}

// The fax window hears texts, statuses and values as copy-data messages.
std::vector<std::pair<ULONG_PTR, std::string>> g_faxCopies;
LRESULT CALLBACK FaxWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        auto* copy = reinterpret_cast<COPYDATASTRUCT*>(lParam);
        g_faxCopies.emplace_back(copy->dwData, std::string(static_cast<const char*>(copy->lpData), copy->cbData));
        return 1;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Fax : public Traffic {
protected:
    void SetUp() override {
        Traffic::SetUp();
        CDvRemoteView::ResetFaxCounter();
        char folder[] = "/tmp/pd_fax_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        view.SetFaxFolder(m_folder);
        g_faxCopies.clear();
        pd::user::takeMessageBoxRecords();
    }
    void TearDown() override {
        CDvRemoteView::ResetFaxCounter();
        std::filesystem::remove_all(m_folder);
        Traffic::TearDown();
    }
    void ReceiveFax(DWORD kind, const std::string& text, const std::string& data) {
        CPDFaxDataPdu message;
        message.m_kind = kind;
        message.m_text = text;
        message.m_data = data;
        Receive(Wire(message), kPresenter);
    }
    std::string m_folder;
};

TEST_F(Fax, KindZeroDocumentsAreNumberedOpenedAndDeleted) {
    std::vector<std::pair<std::string, std::string>> opened;
    CPDDocBase* made = nullptr;
    view.SetFaxOpener([&](const std::string& path) -> CPDDocBase* {
        FILE* file = std::fopen(path.c_str(), "rb");
        std::string content;
        if (file) {
            char buffer[64];
            size_t n = std::fread(buffer, 1, sizeof buffer, file);
            content.assign(buffer, n);
            std::fclose(file);
        }
        opened.emplace_back(path, content);
        return made;
    });
    ReceiveFax(0, "", "first");
    ReceiveFax(0, "ignored", "second");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].first, m_folder + "/Fax1.kvf");
    EXPECT_EQ(opened[0].second, "first");
    EXPECT_EQ(opened[1].first, m_folder + "/Fax2.kvf");
    EXPECT_EQ(opened[1].second, "second");
    EXPECT_FALSE(std::filesystem::exists(opened[0].first));
    EXPECT_FALSE(std::filesystem::exists(opened[1].first));
    // Kind 2 is kept and not opened; kind 1 is nothing; the counter rises for kinds 0, 2, 3.
    ReceiveFax(2, "kept.kvf", "data");
    ReceiveFax(1, "never.kvf", "data");
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/kept.kvf"));
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/never.kvf"));
    ReceiveFax(0, "", "third");
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[2].first, m_folder + "/Fax4.kvf");
    // The document made from a deleted fax file keeps its path and counts as changed.
    made = &document;
    document.m_changed = 0;
    ReceiveFax(0, "", "fourth");
    made = nullptr;
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_STREQ(document.m_path, (m_folder + "/Fax5.kvf").c_str());
    EXPECT_EQ(document.m_changed, 1);
}

TEST_F(Fax, APeersPathGivesOnlyAFileNameInTheFaxFolder) {
    std::vector<std::string> opened;
    view.SetFaxOpener([&](const std::string& path) -> CPDDocBase* {
        opened.push_back(path);
        return nullptr;
    });
    const std::string outside = m_folder + "/../pd_fax_escape.kvf";
    std::filesystem::remove(outside);
    ReceiveFax(3, "../pd_fax_escape.kvf", "x");
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_EQ(opened, (std::vector<std::string>{m_folder + "/pd_fax_escape.kvf"}));
    ReceiveFax(3, "C:\\Windows\\evil.kvf", "x");
    EXPECT_TRUE(std::filesystem::exists(m_folder + "/evil.kvf"));
    // No name at all: reported, nothing opened.
    opened.clear();
    ReceiveFax(3, "dir/..", "x");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
}

TEST_F(Fax, AFileThatCannotBeWrittenIsReportedAndNotOpened) {
    std::vector<std::string> opened;
    view.SetFaxOpener([&](const std::string& path) -> CPDDocBase* {
        opened.push_back(path);
        return nullptr;
    });
    view.SetFaxFolder(m_folder + "/missing/folder");
    ReceiveFax(0, "", "data");
    EXPECT_TRUE(opened.empty());
    auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].flags & MB_ICONERROR);
}

TEST_F(Fax, TheRequestingWindowGetsTextsCutTo259Characters) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = FaxWindowProc;
    cls.lpszClassName = "TrafficFaxWindow";
    RegisterClassA(&cls);
    HWND window = CreateWindowExA(0, "TrafficFaxWindow", "fax", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    CDvFaxRequest request;
    request.window = window;
    request.value = 5;
    request.text1 = "to";
    request.text3 = "note";
    view.OnFaxRequest(request);
    ASSERT_EQ(controller.sent.size(), 1u);
    auto sent = ReadAs<CPDFaxRequestPdu>(controller.sent[0].bytes);
    EXPECT_EQ(sent->m_value, 5u);
    EXPECT_EQ(sent->m_text1, "to");
    EXPECT_EQ(sent->m_text3, "note");

    CPDFaxMessagePdu text;
    text.m_text = std::string(300, 'q');
    // Not presenting: dropped.
    Receive(Wire(text), kPresenter);
    EXPECT_TRUE(g_faxCopies.empty());
    view.SetPresenting(true);
    document.SetPresenter(true);
    Receive(Wire(text), kPresenter);
    CPDFaxStatusPdu status;
    status.m_status = 77;
    Receive(Wire(status), kPresenter);
    CPDFaxDataPdu notice;
    notice.m_kind = 10;
    notice.m_value = 0x1234;
    Receive(Wire(notice), kPresenter);
    document.SetPresenter(false);
    ASSERT_EQ(g_faxCopies.size(), 3u);
    EXPECT_EQ(g_faxCopies[0].first, kDvFaxText);
    EXPECT_EQ(g_faxCopies[0].second, std::string(259, 'q'));
    EXPECT_EQ(g_faxCopies[1].first, kDvFaxStatus);
    EXPECT_EQ(g_faxCopies[1].second, std::string("\x4d\0\0\0", 4));
    EXPECT_EQ(g_faxCopies[2].first, kDvFaxValue);
    EXPECT_EQ(g_faxCopies[2].second, std::string("\x34\x12\0\0", 4));
    DestroyWindow(window);
}

}  // namespace

namespace {

// One viewer of the pair: its session view, its tree's root and its copy of the document.
struct TrafficViewer {
    TrafficViewer() {
        document.SetDocumentId(static_cast<int>(kTrafficDoc));
        view.m_document = &document;
        view.SetRootNode(&root);
    }
    ~TrafficViewer() {
        Activate();
        view.LeaveSession();
        view.m_document = nullptr;
        PDSetSharingView(nullptr);
        PDSetSharingRoot(nullptr);
    }
    void Activate() {
        PDSetSharingView(&view);
        PDSetSharingRoot(&root);
    }
    void PumpOnce(int ms) {
        Activate();
        if (view.GetNodeController()) {
            SessionEnginePump()(view.GetNodeController(), ms);
        }
        view.PumpOutgoing();
    }
    bool Join(const std::string& conference) { return SessionJoin(*this, conference); }
    std::vector<BYTE> StoreBytes(int page) {
        CPDPageObjectStore* store = document.FindPageObjectStore(page);
        CPDMemArchive ar;
        if (store) {
            store->Write(ar, kPDModeByDocument);
            store->WriteLooseObjects(ar, kPDModeByDocument);
        }
        return ArchiveBytes(ar);
    }

    CPDNodeBase root{nullptr};
    CPDDocument document{nullptr};
    CDvRemoteView view{nullptr};
};

// Three received pages, each titled and one twip wider than the one before, and the object
// store of the third; the document's page count is the test's to set.
CPDPageObjectStore* AddTitledPages(CPDDocument& document, const char* const (&titles)[3], SHORT width, SHORT height) {
    for (WORD page = 0; page < 3; ++page) {
        auto* entry = new CPDPageEntry;
        entry->m_pageNumber = page;
        entry->m_receivedHeader = new CPDPageHeader;
        entry->m_receivedHeader->m_right = static_cast<SHORT>(width + page);
        entry->m_receivedHeader->m_bottom = height;
        entry->m_receivedHeader->m_pageNumber = page;
        document.AddPageEntry(entry);
        document.AddPageTitle(page, titles[page]);
    }
    auto* store = new CPDPageObjectStore(&document, 2);
    document.AddPageObjectStore(store);
    return store;
}

class TwoViewers : public ::testing::TestWithParam<SessionBackend> {
protected:
    void SetUp() override {
        ASSERT_NE(SessionEnginePump(), nullptr);
        ASSERT_TRUE(SessionStartBackend(GetParam(), &m_server));
        m_conference = SessionConferenceName("traffic");
    }
    void TearDown() override {
        EXPECT_TRUE(SessionBackendWasUsed(GetParam(), m_server.get()));
        unsetenv("PD_ARM_SERVER");
    }

    // Pumps both until done holds (about 4 s at most).
    template <typename F>
    bool Until(TrafficViewer& a, TrafficViewer& b, F done) {
        for (int i = 0; i < 200 && !done(); ++i) {
            a.PumpOnce(10);
            b.PumpOnce(10);
        }
        return done();
    }

    std::unique_ptr<RedisTestServer> m_server;
    std::string m_conference;
};

TEST_P(TwoViewers, PublishedPagesAndTheirStoresReachTheOtherViewerAsTheyAre) {
    TrafficViewer a;
    TrafficViewer b;
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));

    // A's document: three pages with headers and titles; page 2 holds two annotations
    // and a pointer.
    const char* titles[] = {"Opening", "Numbers", "Close"};
    a.document.SetPageCount(3);
    b.document.SetPageCount(0);
    CPDPageObjectStore* store = AddTitledPages(a.document, titles, 7200, 5400);
    for (WORD type : {kRectType, static_cast<WORD>(66)}) {
        CPDObject* object = MakeAnnotation(a.document, type);
        object->SetOwnerId(a.document.GetLocalUser());
        ASSERT_NE(store->AddObject(object), 0u);
    }
    CPDObject* pointer = MakeAnnotation(a.document, kPointerType);
    pointer->SetOwnerId(0x33);
    pointer->SetKey(5);
    ASSERT_NE(store->AddLooseObject(pointer), 0u);

    a.Activate();
    for (WORD page = 0; page < 3; ++page) {
        a.view.PublishNewPage(kTrafficDoc, page);
    }
    std::vector<BYTE> expected = a.StoreBytes(2);
    ASSERT_TRUE(Until(a, b, [&] { return b.StoreBytes(2) == expected; })) << "page 2's store never arrived";
    EXPECT_EQ(b.document.GetPageCount(), 3);
    for (WORD page = 0; page < 3; ++page) {
        CPDPageEntry* entry = b.document.FindPageEntry(page);
        ASSERT_NE(entry, nullptr) << page;
        EXPECT_EQ(entry->m_right, 7200 + page);
        EXPECT_EQ(entry->m_bottom, 5400);
        ASSERT_NE(b.document.FindPageTitle(page), nullptr);
        EXPECT_STREQ(b.document.FindPageTitle(page), titles[page]);
    }

    // The presenter turns to page 1 and draws on page 0: B follows and answers nothing.
    a.Activate();
    a.view.OnDocumentEvent(10001, 1);
    std::unique_ptr<CPDObject> rect(MakeAnnotation(a.document, kRectType));
    rect->SetKey(0x2A);
    rect->SetOwnerId(0x44);
    PDAnnoShapeRecord drawn;
    drawn.x1 = 900;
    drawn.y1 = 750;
    drawn.x2 = 2700;
    drawn.y2 = 1950;
    drawn.penWidth = 28;
    drawn.color[0] = 0xFF;
    ASSERT_NE(dynamic_cast<CPDAnnoBase*>(rect.get()), nullptr);
    dynamic_cast<CPDAnnoBase*>(rect.get())->SetRecord(drawn);
    a.view.SendObjectAdded(0, 2, rect.get(), kTrafficDoc);
    ASSERT_TRUE(Until(a, b, [&] {
        CPDPageObjectStore* page0 = b.document.FindPageObjectStore(0);
        return b.document.GetDisplayPageNumber() == 1 && page0 && page0->FindObject(0x2A, 0x44);
    }));
    // The annotation arrives whole: its record, not only its key and owner.
    CPDMemArchive sent;
    CPDMemArchive got;
    ASSERT_TRUE(rect->Write(sent, kPDModeByDocument));
    ASSERT_TRUE(b.document.FindPageObjectStore(0)->FindObject(0x2A, 0x44)->Write(got, kPDModeByDocument));
    EXPECT_EQ(ArchiveBytes(got), ArchiveBytes(sent));
    for (int i = 0; i < 10; ++i) {
        a.PumpOnce(10);
        b.PumpOnce(10);
    }
    EXPECT_EQ(a.document.FindPageObjectStore(0), nullptr);
    EXPECT_EQ(a.document.GetDisplayPageNumber(), -1);
    for (int priority = 0; priority < kDvQueueCount; ++priority) {
        EXPECT_EQ(b.view.GetQueuedCount(priority), 0);
    }
}

// A shares its document whole: B, which had no such document, makes one with the same id,
// header and name, and gets its three pages with titles and page 2's store as they are.
// What the engine has for a viewer reaches its window as a posted message, from the engine's
// own thread, without waiting for the viewer's next pump: one message however much arrives,
// and another after the pump took it.
TEST_P(TwoViewers, ArrivalsWakeTheViewersWindowWithoutWaitingForItsPump) {
    TrafficViewer a;
    TrafficViewer b;
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    constexpr UINT kWake = WM_APP + 7;
    HWND window = CreateWindowExA(0, "STATIC", "wake", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    b.view.SetWakeTarget(window, kWake);
    MSG message;
    // The wakes posted within waitMs, or until the first one when untilFirst.
    auto wakes = [&](DWORD waitMs, bool untilFirst) {
        int count = 0;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < waitMs && !(untilFirst && count > 0)) {
            while (PeekMessageA(&message, window, kWake, kWake, PM_REMOVE)) {
                ++count;
            }
            Sleep(5);
        }
        return count;
    };
    // The wakes of the joins are taken first, until a pump leaves none coming.
    for (int quiet = 0; quiet < 10; ++quiet) {
        b.PumpOnce(0);
        if (wakes(300, false) == 0) {
            break;
        }
    }
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        a.Activate();
        const DWORD sent = GetTickCount();
        for (DWORD value : {1u, 2u, 3u}) {
            CPDPresenterPdu presenter(value);
            std::vector<BYTE> bytes = Wire(presenter);
            a.view.QueueOutgoing(bytes.data(), static_cast<int>(bytes.size()), 2, 0, true);
        }
        // b is not pumped: only its engine's thread can tell the window, once however many
        // arrive. The three travel together: the later ones come within the first one's time
        // again, on a loaded machine too.
        EXPECT_EQ(wakes(60000, true), 1);
        const DWORD first = GetTickCount() - sent;
        EXPECT_EQ(wakes(std::max<DWORD>(300, 2 * first), false), 0);
        b.PumpOnce(0);
    }
    b.view.SetWakeTarget(nullptr, 0);
    DestroyWindow(window);
}

TEST_P(TwoViewers, ASharedDocumentIsMadeOnTheOtherViewerWithItsPages) {
    TrafficViewer a;
    TrafficViewer b;
    TrafficHost host;
    b.document.SetDocumentId(0x999);
    b.view.SetSharingHost(&host);
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    const char* titles[] = {"Agenda", "Figures", "Questions"};
    a.document.SetName("Sales");
    auto* header = new CPDFileHeader;
    header->m_pageCount = 3;
    a.document.ReplaceFileHeader(header);
    a.document.SetPageCount(3);
    CPDPageObjectStore* store = AddTitledPages(a.document, titles, 9600, 7200);
    CPDObject* object = MakeAnnotation(a.document, kRectType);
    object->SetOwnerId(a.document.GetLocalUser());
    ASSERT_NE(store->AddObject(object), 0u);

    a.Activate();
    ASSERT_TRUE(a.view.SendDocument(kTrafficDoc));
    for (WORD page = 0; page < 3; ++page) {
        a.view.PublishNewPage(kTrafficDoc, page);
    }
    const std::vector<BYTE> expected = a.StoreBytes(2);
    auto received = [&]() -> CPDDocument* { return host.made.empty() ? nullptr : host.made[0].get(); };
    auto storeBytes = [&](CPDDocument& document) {
        CPDPageObjectStore* got = document.FindPageObjectStore(2);
        CPDMemArchive ar;
        if (got) {
            got->Write(ar, kPDModeByDocument);
            got->WriteLooseObjects(ar, kPDModeByDocument);
        }
        return ArchiveBytes(ar);
    };
    ASSERT_TRUE(Until(a, b, [&] { return received() && storeBytes(*received()) == expected; }))
        << "the document or page 2's store never arrived";
    ASSERT_EQ(host.made.size(), 1u);
    CPDDocument& got = *received();
    EXPECT_EQ(static_cast<DWORD>(got.GetDocumentId()), kTrafficDoc);
    EXPECT_STREQ(got.GetName(), "Sales");
    ASSERT_NE(got.GetFileHeader(), nullptr);
    EXPECT_EQ(got.GetPageCount(), 3);
    for (WORD page = 0; page < 3; ++page) {
        CPDPageEntry* entry = got.FindPageEntry(page);
        ASSERT_NE(entry, nullptr) << page;
        EXPECT_EQ(entry->m_right, 9600 + page);
        ASSERT_NE(got.FindPageTitle(page), nullptr);
        EXPECT_STREQ(got.FindPageTitle(page), titles[page]);
    }
    EXPECT_EQ(b.document.GetPageCount(), 0);
    b.view.SetSharingHost(nullptr);
}

// A document message whose name length passes the block makes a document named by its id.
TEST_F(Traffic, ASharedDocumentsNameMustFitTheBlock) {
    CPDDocumentPdu message;
    message.m_action = 1;
    message.m_documentId = 0x40001;
    CPDMemArchive ar;
    ASSERT_TRUE(message.Write(ar, nullptr, kPDPduWriteLatest));
    CPDFileHeader header;
    ASSERT_TRUE(header.Write(ar, &document, kPDModeByDocument));
    std::vector<BYTE> bytes = ArchiveBytes(ar);
    const struct {
        DWORD length;
        const char* text;
        const char* name;
    } cases[] = {{3, "Abc", "Abc"}, {4, "Abc", " 40001 "}, {0xFFFFFFF0u, "Abc", " 40001 "}, {0, "", " 40001 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<BYTE> block = bytes;
        PutDword(block, c.length);
        block.insert(block.end(), c.text, c.text + std::strlen(c.text));
        host.made.clear();
        EXPECT_EQ(view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), 5), 0);
        ASSERT_EQ(host.made.size(), 1u);
        EXPECT_STREQ(host.made[0]->GetName(), c.name);
        EXPECT_EQ(host.made[0]->GetDocumentId(), 0x40001);
    }
    // Without a readable file header nothing is made.
    host.made.clear();
    std::vector<BYTE> cut(bytes.begin(), bytes.begin() + 20);
    view.OnSharingData(2, cut.data(), static_cast<DWORD>(cut.size()), 5);
    EXPECT_TRUE(host.made.empty());
}

// A newcomer may be told of a document both by the presenter's broadcast and by the copy
// made for it: the second description renames the document it holds, and a page it holds
// already is not one more page.
TEST_F(Traffic, ADocumentAndAPageToldTwiceAreHeldOnce) {
    auto describe = [&](const char* name) {
        CPDDocumentPdu message;
        message.m_action = 1;
        message.m_documentId = 0x40001;
        CPDMemArchive ar;
        EXPECT_TRUE(message.Write(ar, nullptr, kPDPduWriteLatest));
        CPDFileHeader header;
        EXPECT_TRUE(header.Write(ar, &document, kPDModeByDocument));
        std::vector<BYTE> block = ArchiveBytes(ar);
        PutDword(block, static_cast<DWORD>(std::strlen(name)));
        block.insert(block.end(), name, name + std::strlen(name));
        view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kPresenter);
    };
    host.made.clear();
    describe("Plan");
    describe("Plan v2");
    ASSERT_EQ(host.made.size(), 1u);
    CPDDocument* held = host.made[0].get();
    EXPECT_EQ(held->GetDocumentId(), 0x40001);
    for (int time = 0; time < 2; ++time) {
        CPDPagePdu page;
        page.m_action = 2;
        page.m_page = 0;
        page.m_documentId = 0x40001;
        CPDMemArchive ar;
        ASSERT_TRUE(page.Write(ar, nullptr, kPDPduWriteLatest));
        CPDPageHeader header;
        ASSERT_TRUE(header.Write(ar, held, kPDModeByDocument));
        std::vector<BYTE> block = ArchiveBytes(ar);
        PutDword(block, 0);  // no title
        view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kPresenter);
        EXPECT_EQ(held->GetPageCount(), 1) << time;
    }
    host.made.clear();
}

// Pages drawn with a rectangle each (page 2's red and placed apart), each page holding a
// resource of its own, so that a page needs its table as well as its data.
class TrafficDrawnDocument : public ShapePage {
public:
    TrafficDrawnDocument() {
        m_doc.SetDocumentId(static_cast<int>(kTrafficDoc));
        const RECT places[] = {{10, 10, 90, 60}, {100, 40, 200, 150}, {160, 20, 290, 120}};
        for (int page = 0; page < 3; ++page) {
            if (page > 0) {
                m_page = m_doc.NewPage();
            }
            m_page->SetSize(300, 200);
            const DWORD fill = page == 2 ? AddSolidFill(255, 0, 0) : AddSolidFill(0, 0, 255);
            AddRectComposite(*this, places[page], 1, fill, nullptr);
            m_page->AddObject(MakeKeptObject(m_doc, kPDTypeBrush, 40, page), kPDKindResource, true);
            EXPECT_TRUE(m_doc.SaveWorkingPage());
        }
    }
};

std::vector<DWORD> TrafficRender(CPDDocument& document, int page) {
    CPDPage* loaded = document.LoadPage(page, false);
    if (!loaded) {
        return {};
    }
    loaded->RebuildObjectLists();
    DrawingSurface surface(300, 200);
    loaded->DrawWhole(surface.Dc());
    return surface.Pixels();
}

std::vector<BYTE> TrafficPageBlock(CPDDocument& document, int page) {
    std::unique_ptr<CPDMemBlock> block(document.ReadPageBlock(page));
    std::vector<BYTE> bytes(block ? static_cast<size_t>(block->GetSize()) : 0);
    if (block && !bytes.empty()) {
        block->Read(0, bytes.data(), static_cast<int>(bytes.size()));
    }
    return bytes;
}

// A page message for the page: action 1 with the data block id, or action 2 (a blank page)
// without; a header of the size given and no title.
std::vector<BYTE> PageMessage(CPDDocument& document, WORD page, SHORT width, SHORT height, DWORD blockId = 0) {
    CPDPagePdu message;
    message.m_action = blockId ? 1 : 2;
    message.m_page = page;
    message.m_documentId = static_cast<DWORD>(document.GetDocumentId());
    CPDMemArchive ar;
    EXPECT_TRUE(message.Write(ar, nullptr, kPDPduWriteLatest));
    CPDPageHeader header;
    header.m_right = width;
    header.m_bottom = height;
    header.m_pageNumber = page;
    EXPECT_TRUE(header.Write(ar, &document, kPDModeByDocument));
    std::vector<BYTE> bytes = ArchiveBytes(ar);
    PutDword(bytes, 0);  // no title
    if (blockId) {
        PutDword(bytes, blockId);
    }
    return bytes;
}

int PageEntriesOf(CPDDocument& document, int page) {
    int entries = 0;
    for (int i = 0; i < document.GetPageEntryCount(); ++i) {
        entries += document.GetPageEntry(i)->m_pageNumber == page ? 1 : 0;
    }
    return entries;
}

// The attendee was told of page 2 as a blank page (its data could not go then); the page with
// its data comes after: the attendee holds one entry for the page, the one with the data, draws
// the page as the presenter does, and keeps the zoom its user gave the page meanwhile.
TEST_P(TwoViewers, APageHeldBlankTakesItsDataWhenThePageComesAgainWithIt) {
    TrafficDrawnDocument presenter;
    TestApp attendeeApp;
    // Counts the times its views are told the page shown is ready to draw.
    struct ShowingDocument : CPDDocument {
        using CPDDocument::CPDDocument;
        void NotifyViews(void* skip, int code, int param) override {
            ready += code == kPDEventCurrentPageReady && param == 2 ? 1 : 0;
            CPDDocument::NotifyViews(skip, code, param);
        }
        int ready = 0;
    } attendee(&attendeeApp);
    attendee.SetDocumentId(static_cast<int>(kTrafficDoc));
    attendee.SetPageCount(0);
    TrafficViewer a;
    TrafficViewer b;
    a.view.m_document = &presenter.m_doc;
    b.view.m_document = &attendee;
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    const std::vector<DWORD> expected = TrafficRender(presenter.m_doc, 2);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(expected[70 * 300 + 200], 0xFF0000u);  // page 2's red rectangle

    // Page 2 told as a blank page of the presenter's size.
    CPDPagePdu blank;
    blank.m_action = 2;
    blank.m_page = 2;
    blank.m_documentId = kTrafficDoc;
    CPDMemArchive ar;
    ASSERT_TRUE(blank.Write(ar, nullptr, kPDPduWriteLatest));
    CPDPageHeader blankHeader;
    blankHeader.m_right = 300;
    blankHeader.m_bottom = 200;
    ASSERT_TRUE(blankHeader.Write(ar, &attendee, kPDModeByDocument));
    std::vector<BYTE> bytes = ArchiveBytes(ar);
    PutDword(bytes, 0);  // no title
    b.Activate();
    ASSERT_EQ(b.view.OnSharingData(2, bytes.data(), static_cast<DWORD>(bytes.size()), kOther), 0);
    ASSERT_NE(attendee.FindPageEntry(2), nullptr);
    ASSERT_EQ(attendee.FindPageEntry(2)->m_received, 1);
    // The attendee's user shows the page and zooms it.
    attendee.SetCurrentPage(2);
    attendee.FindPageEntry(2)->m_zoomState.m_zoom = 2.5f;
    attendee.ready = 0;
    const int pagesBefore = attendee.GetPageCount();

    a.Activate();
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(a.view.OnDocumentEvent(kPDEventPageAdded, page), 1);
    }
    // Page 2's data block taken in by any of its entries, and the tables.
    auto arrived = [&] {
        bool data = false;
        for (int i = 0; i < attendee.GetPageEntryCount(); ++i) {
            const CPDPageEntry* entry = attendee.GetPageEntry(i);
            data = data || (entry->m_pageNumber == 2 && entry->m_blockId > 0 && entry->m_received);
        }
        return data && attendee.GetStoredTableCount() >= 3;
    };
    ASSERT_TRUE(Until(a, b, arrived)) << "page 2's blocks never arrived";
    int entries = 0;
    for (int i = 0; i < attendee.GetPageEntryCount(); ++i) {
        entries += attendee.GetPageEntry(i)->m_pageNumber == 2 ? 1 : 0;
    }
    EXPECT_EQ(entries, 1);
    // Pages 0 and 1 are new; page 2 was held.
    EXPECT_EQ(attendee.GetPageCount(), pagesBefore + 2);
    EXPECT_EQ(attendee.FindPageEntry(2)->m_zoomState.m_zoom, 2.5f);
    // The page shown was drawn blank: its views hear that it is ready now.
    EXPECT_GE(attendee.ready, 1);
    EXPECT_EQ(TrafficPageBlock(attendee, 2), TrafficPageBlock(presenter.m_doc, 2));
    EXPECT_EQ(TrafficRender(attendee, 2), expected);
    a.view.m_document = nullptr;
    b.view.m_document = nullptr;
}

// The attendee holds page 2 with its data; a blank page message for it comes after (a copy
// sent before the data could go): the page keeps its data, byte for byte, and draws as before.
TEST_P(TwoViewers, ABlankPageToldForAPageHeldWithItsDataLeavesTheDataAsItIs) {
    TrafficDrawnDocument presenter;
    TestApp attendeeApp;
    CPDDocument attendee(&attendeeApp);
    attendee.SetDocumentId(static_cast<int>(kTrafficDoc));
    attendee.SetPageCount(0);
    TrafficViewer a;
    TrafficViewer b;
    a.view.m_document = &presenter.m_doc;
    b.view.m_document = &attendee;
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    const std::vector<DWORD> expected = TrafficRender(presenter.m_doc, 2);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(expected[70 * 300 + 200], 0xFF0000u);  // page 2's red rectangle
    const std::vector<BYTE> data = TrafficPageBlock(presenter.m_doc, 2);
    ASSERT_FALSE(data.empty());

    a.Activate();
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(a.view.OnDocumentEvent(kPDEventPageAdded, page), 1);
    }
    auto arrived = [&] {
        CPDPageEntry* entry = attendee.FindPageEntry(2);
        return entry && entry->m_received && attendee.GetStoredTableCount() >= 3;
    };
    ASSERT_TRUE(Until(a, b, arrived)) << "page 2's blocks never arrived";
    ASSERT_EQ(TrafficPageBlock(attendee, 2), data);
    ASSERT_EQ(TrafficRender(attendee, 2), expected);

    b.Activate();
    const std::vector<BYTE> blank = PageMessage(attendee, 2, 300, 200);
    EXPECT_EQ(b.view.OnSharingData(2, blank.data(), static_cast<DWORD>(blank.size()), kOther), 0);
    EXPECT_EQ(attendee.GetPageCount(), 3);
    EXPECT_EQ(PageEntriesOf(attendee, 2), 1);
    EXPECT_EQ(TrafficPageBlock(attendee, 2), data);
    EXPECT_EQ(TrafficRender(attendee, 2), expected);
    a.view.m_document = nullptr;
    b.view.m_document = nullptr;
}

// The presenter adds its pages: each goes out with its table and its data as blocks, and the
// attendee, which had none of them, draws page 2 as the presenter does.
TEST_P(TwoViewers, AddedPagesTravelWithTheirDataAndDrawTheSameOnTheOtherViewer) {
    TrafficDrawnDocument presenter;
    TestApp attendeeApp;
    CPDDocument attendee(&attendeeApp);
    attendee.SetDocumentId(static_cast<int>(kTrafficDoc));
    attendee.SetPageCount(0);
    TrafficViewer a;
    TrafficViewer b;
    a.view.m_document = &presenter.m_doc;
    b.view.m_document = &attendee;
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    const std::vector<DWORD> expected = TrafficRender(presenter.m_doc, 2);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(expected[70 * 300 + 200], 0xFF0000u);  // page 2's red rectangle
    std::unique_ptr<CPDPageHeader> header(presenter.m_doc.ReadPageHeader(2));
    ASSERT_NE(header, nullptr);
    ASSERT_GT(header->GetTableRefCount(), 0);

    a.Activate();
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(a.view.OnDocumentEvent(kPDEventPageAdded, page), 1);
    }
    auto arrived = [&] {
        CPDPageEntry* entry = attendee.FindPageEntry(2);
        return entry && entry->m_received && attendee.GetStoredTableCount() >= 3;
    };
    ASSERT_TRUE(Until(a, b, arrived)) << "page 2's blocks never arrived";
    EXPECT_EQ(attendee.GetPageCount(), 3);
    EXPECT_EQ(TrafficPageBlock(attendee, 2), TrafficPageBlock(presenter.m_doc, 2));
    EXPECT_EQ(TrafficRender(attendee, 2), expected);
    EXPECT_NE(TrafficRender(attendee, 1), expected);
    // The presenter counts its own tables as held: publishing again sends no table twice.
    for (WORD i = 0; i < header->GetTableRefCount(); ++i) {
        EXPECT_TRUE(presenter.m_doc.IsPendingTableReceived(static_cast<short>(header->GetTableRef(i))));
    }
    a.view.m_document = nullptr;
    b.view.m_document = nullptr;
}

// The presenter's document goes out with the key lists of its resource tables: the other
// viewer's document of the same id learns which keys the tables hold, not the objects.
TEST_P(TwoViewers, TheKeysOfASentDocumentsResourceTablesReachTheOtherViewersCurrentTable) {
    TrafficViewer a;
    TrafficViewer b;
    PDAttachDocumentNode(&a.document, &a.root);
    PDAttachDocumentNode(&b.document, &b.root);
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    auto* header = new CPDFileHeader;
    header->m_pageCount = 1;
    a.document.ReplaceFileHeader(header);
    auto* entry = new CPDPageEntry;
    entry->m_pageNumber = 0;
    a.document.AddPageEntry(entry);
    CPDObjectTable* table = a.document.GetOrCreateCurrentTable();
    ASSERT_NE(table, nullptr);
    table->SetTableId(3);
    const DWORD keys[] = {0x80030001u, 0x80030002u, 0xC0030007u};
    for (DWORD key : keys) {
        PDObjectTableEntry kept;
        kept.key = key;
        ASSERT_TRUE(table->AddEntry(kept));
    }
    a.Activate();
    ASSERT_TRUE(a.document.SendPage(&a.view, 0, 0));
    EXPECT_TRUE(a.document.IsSent());
    auto arrived = [&] {
        CPDObjectTable* got = b.document.GetCurrentTable();
        return got && got->GetObjectCount() == 3;
    };
    ASSERT_TRUE(Until(a, b, arrived)) << "the key lists never arrived";
    CPDObjectTable* got = b.document.GetCurrentTable();
    EXPECT_EQ(got->GetTableId(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got->GetEntry(i)->key, keys[i]);
        EXPECT_EQ(got->GetEntry(i)->object, nullptr);
    }
    // Sent once: a second page of the same document does not publish them again.
    auto* second = new CPDPageEntry;
    second->m_pageNumber = 1;
    a.document.AddPageEntry(second);
    a.document.SetPageCount(2);
    a.document.SendPage(&a.view, 1, 0);
    for (int i = 0; i < 20; ++i) {
        a.PumpOnce(10);
        b.PumpOnce(10);
    }
    EXPECT_EQ(b.document.GetCurrentTable()->GetObjectCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoViewers, ::testing::Values(SessionBackend::kInProcess, SessionBackend::kRedis),
                         SessionBackendName);

}  // namespace

namespace {

TEST_F(Traffic, ABlankPageIsPublishedWithActionTwoAndNoBlockId) {
    auto* entry = new CPDPageEntry;
    entry->m_pageNumber = 1;
    entry->m_receivedHeader = new CPDPageHeader;
    entry->m_receivedHeader->m_right = 960;
    entry->m_receivedHeader->m_bottom = 540;
    document.AddPageEntry(entry);
    document.AddPageTitle(1, "Plan");
    view.PublishNewPage(kTrafficDoc, 1);
    ASSERT_EQ(controller.sent.size(), 1u);  // an empty store is not sent
    int end = 0;
    auto message = ReadAs<CPDPagePdu>(controller.sent[0].bytes, &end);
    EXPECT_EQ(message->m_action, 2);
    EXPECT_EQ(message->m_page, 1u);
    EXPECT_EQ(message->m_a, 960u);
    EXPECT_EQ(message->m_b, 540u);
    // The header, the title and nothing after it.
    const auto& bytes = controller.sent[0].bytes;
    CPDMemArchive ar(const_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()), false);
    ar.Seek(kPDSeekBegin, end);
    CPDPageHeader header;
    ASSERT_TRUE(header.Read(ar, &document, kPDModeByDocument));
    EXPECT_EQ(header.m_right, 960);
    DWORD length = 0;
    ar.Read(&length, sizeof length);
    ASSERT_EQ(length, 4u);
    char title[4];
    ar.Read(title, 4);
    EXPECT_EQ(std::string(title, 4), "Plan");
    EXPECT_EQ(ar.GetPosition(), ar.GetLength());

    // With a page block the block id follows the title.
    entry->m_blockId = 0x99;
    controller.sent.clear();
    view.PublishNewPage(kTrafficDoc, 1);
    ASSERT_EQ(controller.sent.size(), 1u);
    auto withBlock = ReadAs<CPDPagePdu>(controller.sent[0].bytes);
    EXPECT_EQ(withBlock->m_action, 1);
    const auto& tail = controller.sent[0].bytes;
    DWORD blockId = 0;
    std::memcpy(&blockId, tail.data() + tail.size() - 4, 4);
    EXPECT_EQ(blockId, 0x99u);
}

// The engine has no data id to give (its call's time spent on a slow server): a page with
// data is not sent as a blank page, which a receiver would keep blank; it goes with its data
// once the engine gives an id.
TEST_F(Traffic, APageWithDataThatGetsNoDataIdGoesLaterWithItsDataNotAsABlankPage) {
    TrafficDrawnDocument presenter;
    view.m_document = &presenter.m_doc;
    view.SetSessionState(1);
    const std::vector<BYTE> data = TrafficPageBlock(presenter.m_doc, 2);
    ASSERT_FALSE(data.empty());
    controller.noIds = true;
    EXPECT_EQ(view.OnDocumentEvent(kPDEventPageAdded, 2), 1);
    for (const auto& sent : controller.sent) {
        EXPECT_NE(PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())), PD_PDU_PAGE)
            << "a page message went without the page's data";
    }
    EXPECT_TRUE(controller.published.empty());
    // Still none: the pump keeps it.
    view.PumpOutgoing();
    controller.noIds = false;
    controller.sent.clear();
    view.PumpOutgoing();
    std::vector<const TrafficController::Sent*> pages;
    for (const auto& sent : controller.sent) {
        if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_PAGE) {
            pages.push_back(&sent);
        }
    }
    ASSERT_EQ(pages.size(), 1u);
    auto message = ReadAs<CPDPagePdu>(pages[0]->bytes);
    EXPECT_EQ(message->m_action, 1);
    EXPECT_EQ(message->m_page, 2u);
    DWORD blockId = 0;
    std::memcpy(&blockId, pages[0]->bytes.data() + pages[0]->bytes.size() - 4, 4);
    // The id its data was published under, after its table's.
    EXPECT_EQ(blockId, 102u);
    EXPECT_EQ(controller.published, (std::vector<uint32_t>{101u, 102u}));
    // Sent once: the next pump has nothing left of it.
    controller.sent.clear();
    view.PumpOutgoing();
    for (const auto& sent : controller.sent) {
        EXPECT_NE(PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())), PD_PDU_PAGE);
    }
    view.m_document = &document;
}

// The presenter turns to a new page whose data is kept back (the engine had no data id to
// give): the others get the page first and the turn after it, so they end on that page, not
// on the one before (they cannot show a page they lack). A later turn takes the place of one
// held back. The page may go when it is added again rather than by the pump, or be copied for
// a participant who joins meanwhile: it goes once all the same, under one id. A viewer that
// stops presenting meanwhile sends no held turn: the others stay where the new presenter
// leads. The others are a sharing view fed what the presenter sent, in order.
TEST_F(Traffic, ATurnToAPageKeptBackGoesAfterThePageAndTheOthersEndOnIt) {
    enum Join { kNoJoin, kJoinWithoutIds, kJoinWithIds };
    struct Case {
        std::vector<int> turns;
        bool addedAgain;
        bool roleLost;
        Join join;
        int shown;
    };
    const Case cases[] = {
        {{2}, false, false, kNoJoin, 2},         {{2, 1}, false, false, kNoJoin, 1},
        {{2, 0, 2}, false, false, kNoJoin, 2},   {{2}, true, false, kNoJoin, 2},
        {{2}, false, true, kNoJoin, 1},          {{2}, false, false, kJoinWithoutIds, 2},
        {{2}, false, false, kJoinWithIds, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "turns " << ::testing::PrintToString(c.turns) << " added again "
                                          << c.addedAgain << " role lost " << c.roleLost << " join " << c.join);
        TrafficDrawnDocument presenter;
        presenter.m_doc.SetPresenter(true);
        view.m_document = &presenter.m_doc;
        view.SetSessionState(1);
        controller.sent.clear();
        controller.published.clear();
        // The joiner gets the shared document, its pages and the page shown.
        auto joins = [&] {
            host.active = &presenter.m_doc;
            auto record = ClientRecord(kPDClientAttendee, kOther);
            ArmParticipant added{0, record.data(), static_cast<uint32_t>(record.size())};
            view.OnParticipants(1, &added, 0, nullptr);
            host.active = nullptr;
        };
        if (c.join != kNoJoin) {
            EXPECT_EQ(view.OnDocumentEvent(10013, 0), 1);  // the document is shared
        }
        for (int page = 0; page < 2; ++page) {
            EXPECT_EQ(view.OnDocumentEvent(kPDEventPageAdded, page), 1);
        }
        view.OnDocumentEvent(kPDEventPresenterPage, 1);
        controller.noIds = true;
        EXPECT_EQ(view.OnDocumentEvent(kPDEventPageAdded, 2), 1);
        for (int page : c.turns) {
            view.OnDocumentEvent(kPDEventPresenterPage, page);
        }
        view.PumpOutgoing();  // the timer's run: still no id
        if (c.join == kJoinWithoutIds) {
            joins();
        }
        if (c.roleLost) {
            presenter.m_doc.SetPresenter(false);
            EXPECT_EQ(view.OnDocumentEvent(10022, 0), 1);  // the roles changed
        }
        controller.noIds = false;
        if (c.addedAgain) {
            EXPECT_EQ(view.OnDocumentEvent(kPDEventPageAdded, 2), 1);
        }
        if (c.join == kJoinWithIds) {
            // The joiner arrives in an engine callback (here while a message is sent), where
            // the pump retries no page: the page is still kept back when it is copied.
            bool joined = false;
            controller.onSend = [&] {
                if (!joined) {
                    joined = true;
                    joins();
                }
            };
            view.OnDocumentEvent(10003, 1);  // a zoom change to send
            controller.onSend = nullptr;
            EXPECT_TRUE(joined);
        }
        view.PumpOutgoing();
        view.PumpOutgoing();

        // Page 2 went once, with the one id its data was published under.
        CPDPageEntry* entry = presenter.m_doc.FindPageEntry(2);
        ASSERT_NE(entry, nullptr);
        std::vector<DWORD> page2;
        for (const auto& sent : controller.sent) {
            if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_PAGE) {
                auto message = ReadAs<CPDPagePdu>(sent.bytes);
                if (message->m_page == 2 && message->m_action == 1) {
                    DWORD id = 0;
                    std::memcpy(&id, sent.bytes.data() + sent.bytes.size() - 4, 4);
                    page2.push_back(id);
                    EXPECT_EQ(sent.target, 1u);  // for everyone
                }
            }
        }
        EXPECT_EQ(page2, std::vector<DWORD>{static_cast<DWORD>(entry->m_blockId)});
        if (c.join != kNoJoin) {
            EXPECT_TRUE(std::any_of(controller.sent.begin(), controller.sent.end(),
                                    [](const auto& sent) { return sent.target == kOther; }));
        }
        EXPECT_EQ(std::count(controller.published.begin(), controller.published.end(),
                             static_cast<DWORD>(entry->m_blockId)),
                  1);

        TestApp attendeeApp;
        CPDDocument attendee(&attendeeApp);
        attendee.SetDocumentId(static_cast<int>(kTrafficDoc));
        attendee.SetPageCount(0);
        CDvRemoteView other(nullptr);
        other.m_document = &attendee;
        PDSetSharingView(&other);
        for (const auto& sent : controller.sent) {
            EXPECT_EQ(other.OnSharingData(static_cast<int>(sent.priority), sent.bytes.data(),
                                          static_cast<DWORD>(sent.bytes.size()), kPresenter),
                      0);
        }
        EXPECT_EQ(attendee.GetPageCount(), 3);
        EXPECT_EQ(PageEntriesOf(attendee, 2), 1);
        EXPECT_EQ(attendee.GetDisplayPageNumber(), c.shown);
        other.m_document = nullptr;
        PDSetSharingView(&view);
        presenter.m_doc.SetPresenter(false);
        const uint32_t left = kOther;
        view.OnParticipants(0, nullptr, 1, &left);
    }
    view.m_document = &document;
}

// A participant joins while the engine has no data id to give: the joiner's copy of a page not
// yet published (its tables need ids) waits. The presenter then adds that page (with ids, or
// still without, so that it waits for everyone): it goes to everyone, and the joiner's copy of
// it does not go as well. The joiner, fed what it was sent, holds each page once.
TEST_F(Traffic, AJoinersCopyOfAPageIsTakenOverByThePageGoingToEveryone) {
    struct Case {
        const char* name;
        bool idsWhenAdded;
    } const cases[] = {{"added with ids", true}, {"added without ids", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrafficDrawnDocument presenter;
        presenter.m_doc.SetPresenter(true);
        view.m_document = &presenter.m_doc;
        view.SetSessionState(1);
        controller.sent.clear();
        EXPECT_EQ(view.OnDocumentEvent(10013, 0), 1);  // the document is shared
        for (int page = 0; page < 2; ++page) {
            EXPECT_EQ(view.OnDocumentEvent(kPDEventPageAdded, page), 1);
        }
        controller.noIds = true;
        host.active = &presenter.m_doc;
        auto record = ClientRecord(kPDClientAttendee, kOther);
        ArmParticipant added{0, record.data(), static_cast<uint32_t>(record.size())};
        view.OnParticipants(1, &added, 0, nullptr);
        host.active = nullptr;
        view.PumpOutgoing();  // still no id: the joiner's copy of page 2 waits
        controller.noIds = !c.idsWhenAdded;
        EXPECT_EQ(view.OnDocumentEvent(kPDEventPageAdded, 2), 1);
        controller.noIds = false;
        view.PumpOutgoing();
        view.PumpOutgoing();

        // Page 2 went to everyone and not to the joiner alone; page 0 went to the joiner.
        auto pagesTo = [&](uint32_t target, DWORD page) {
            return std::count_if(controller.sent.begin(), controller.sent.end(), [&](const auto& sent) {
                return sent.target == target &&
                       PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_PAGE &&
                       ReadAs<CPDPagePdu>(sent.bytes)->m_page == page;
            });
        };
        EXPECT_EQ(pagesTo(kOther, 2), 0);
        EXPECT_EQ(pagesTo(1, 2), 1);
        EXPECT_EQ(pagesTo(kOther, 0), 1);

        // The joiner gets the document as it was sent to it and to everyone after the join.
        TestApp joinerApp;
        CPDDocument joiner(&joinerApp);
        joiner.SetDocumentId(static_cast<int>(kTrafficDoc));
        joiner.SetPageCount(0);
        CDvRemoteView other(nullptr);
        other.m_document = &joiner;
        PDSetSharingView(&other);
        bool joined = false;
        for (const auto& sent : controller.sent) {
            joined = joined || sent.target == kOther;
            if (!joined || PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) != PD_PDU_PAGE) {
                continue;
            }
            EXPECT_EQ(other.OnSharingData(static_cast<int>(sent.priority), sent.bytes.data(),
                                          static_cast<DWORD>(sent.bytes.size()), kPresenter),
                      0);
        }
        EXPECT_EQ(joiner.GetPageCount(), 3);
        for (int page = 0; page < 3; ++page) {
            EXPECT_EQ(PageEntriesOf(joiner, page), 1) << page;
        }
        other.m_document = nullptr;
        PDSetSharingView(&view);
        presenter.m_doc.SetPresenter(false);
        const uint32_t left = kOther;
        view.OnParticipants(0, nullptr, 1, &left);
    }
    view.m_document = &document;
}

// A page told with its data block, the data not there yet, then told as a blank page: the
// page waits for its data still; nothing blank is saved in its place.
TEST_F(Traffic, ABlankPageToldForAPageWhoseDataIsOnItsWayLeavesThePageWaitingForIt) {
    document.SetPageCount(1);
    EXPECT_EQ(Receive(PageMessage(document, 1, 300, 200, 0x77), kOther), 0);
    EXPECT_EQ(Receive(PageMessage(document, 1, 300, 200), kOther), 0);
    EXPECT_EQ(document.GetPageCount(), 2);
    EXPECT_EQ(PageEntriesOf(document, 1), 1);
    CPDPageEntry* entry = document.FindPageEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_blockId, 0x77);
    EXPECT_EQ(entry->m_received, 0);
    EXPECT_TRUE(TrafficPageBlock(document, 1).empty());
}

TEST(TrafficRecordText, PagesAreNamedByTitleOrByNumberWithTheFallbackWords) {
    struct Case {
        const char* name;
        const char* title;
        int page;
        const char* text;
    };
    const Case cases[] = {
        {"Sales", nullptr, 4, "page 5 of Sales"},
        {"Sales", "   ", 0, "page 1 of Sales"},
        {"Sales", "Summary", 2, "Summary of Sales"},
        {nullptr, "Summary", 2, ""},
        {"", nullptr, 2, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CDvRemoteView::PageRecordText(c.name, c.title, c.page), c.text);
    }
    // Never more than 1000 bytes.
    std::string longName(2000, 'n');
    EXPECT_EQ(CDvRemoteView::PageRecordText(longName.c_str(), nullptr, 0).size(), 1000u);
}

}  // namespace

namespace {

// A controller that tells the records for the recording (announced by control -200, 40)
// apart from the messages for the session.
class RecordingController : public TrafficController {
public:
    int Control(int code, uint32_t* pair) override {
        if (code == -200 && pair[1] == 40) {
            nextIsRecord = true;
        }
        if (code == -200 && pair[1] == 128) {
            ++recordedBlocks;
        }
        return 0;
    }
    int SendData(uint32_t handle, uint32_t target, uint32_t priority, const void* data, uint32_t length,
                 uint32_t value) override {
        auto* bytes = static_cast<const BYTE*>(data);
        if (nextIsRecord) {
            nextIsRecord = false;
            records.emplace_back(bytes, bytes + length);
            return 0;
        }
        return TrafficController::SendData(handle, target, priority, data, length, value);
    }
    bool nextIsRecord = false;
    std::vector<std::vector<BYTE>> records;
    int recordedBlocks = 0;
};

struct ParsedRecord {
    DWORD length = 0;
    BYTE kind = 0;
    BYTE code = 0;
    BYTE flags = 0;
    DWORD values[5] = {};
    std::vector<BYTE> data;
};

ParsedRecord ParseRecord(const std::vector<BYTE>& bytes) {
    ParsedRecord r;
    size_t at = 0;
    auto take = [&](void* out, size_t n) {
        if (at + n <= bytes.size()) std::memcpy(out, bytes.data() + at, n);
        at += n;
    };
    take(&r.length, 4);
    take(&r.kind, 1);
    DWORD text = 0;
    take(&text, 4);
    at += text;
    take(&r.code, 1);
    take(&r.flags, 1);
    take(r.values, sizeof r.values);
    DWORD size = 0;
    take(&size, 4);
    if (at + size <= bytes.size()) r.data.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
    return r;
}

// The view's session on `controller`, sending to destination 1; the view, with the host and
// the document given, is the process's sharing view.
void RecordInto(CDvRemoteView& view, TrafficController& controller, CPDDocument* document = nullptr,
                IDvSharingHost* host = nullptr) {
    view.SetPlayback(true);
    ASSERT_TRUE(view.SetNodeController(&controller));
    view.SetPlayback(false);
    if (host) {
        view.SetSharingHost(host);
    }
    view.GetEnrollParams().defaultDestination = 1;
    if (document) {
        view.m_document = document;
    }
    PDSetSharingView(&view);
}

// The view's session ended, and the process without a sharing view.
void EndRecording(CDvRemoteView& view) {
    view.SetPlayback(true);
    view.SetNodeController(nullptr);
    PDSetSharingView(nullptr);
}

TEST(TrafficRecording, TheRecordingGetsWhatTheViewerSentInOrder) {
    RecordingController controller;
    CPDDocument document(nullptr);
    document.SetDocumentId(static_cast<int>(kTrafficDoc));
    document.SetPageCount(3);
    CDvRemoteView view(nullptr);
    ASSERT_NO_FATAL_FAILURE(RecordInto(view, controller, &document));

    // Off: nothing is recorded.
    view.OnDocumentEvent(10008, 1);
    EXPECT_TRUE(controller.records.empty());
    controller.sent.clear();

    view.SendSessionRequest(kDvSessionStartRecording);  // no application: -1, nothing started
    view.GetChannel().Start(0, &view, nullptr);
    std::unique_ptr<CPDObject> rect(MakeAnnotation(document, kRectType));
    rect->SetKey(0x21);
    std::unique_ptr<CPDObject> pointer(MakeAnnotation(document, kPointerType));
    view.OnDocumentEvent(10008, 2);
    view.SendObjectAdded(1, 2, rect.get(), kTrafficDoc);
    view.SendObjectAdded(1, 2, pointer.get(), kTrafficDoc);
    view.SendObjectRemoved(1, rect.get(), kTrafficDoc);
    view.SendPointer(3, 4, false);
    view.SendPageUpdate(kTrafficDoc, 2, 180, 5);
    view.OnDocumentEvent(10042, 0);
    view.OnDocumentEvent(10001, 1);  // published, not recorded as a message

    struct Expected {
        BYTE kind;
        BYTE code;
        DWORD value1;
        DWORD value2;
    };
    const Expected expected[] = {{7, 4, kTrafficDoc, 2},  {6, 4, kTrafficDoc, 1},    {11, 7, kTrafficDoc, 1},
                                 {8, 4, kTrafficDoc, 1},  {10, 22, kTrafficDoc, 0xFFFFFFFFu},
                                 {11, 3, kTrafficDoc, 2}, {12, 7, kTrafficDoc, 0xFFFFFFFFu}};
    ASSERT_EQ(controller.records.size(), std::size(expected));
    ASSERT_EQ(controller.sent.size(), std::size(expected) + 1);
    for (size_t i = 0; i < std::size(expected); ++i) {
        ParsedRecord r = ParseRecord(controller.records[i]);
        EXPECT_EQ(r.length, controller.records[i].size()) << i;
        EXPECT_EQ(r.kind, expected[i].kind) << i;
        EXPECT_EQ(r.code, expected[i].code) << i;
        EXPECT_EQ(r.values[0], expected[i].value1) << i;
        EXPECT_EQ(r.values[1], expected[i].value2) << i;
        // The record carries exactly the bytes the session got, in the same order.
        EXPECT_EQ(r.data, controller.sent[i].bytes) << i;
    }
    // The rotation record also holds the rotation and the value.
    ParsedRecord rotation = ParseRecord(controller.records[5]);
    EXPECT_EQ(rotation.values[2], 180u);
    EXPECT_EQ(rotation.values[3], 5u);

    view.GetChannel().Stop();
    view.m_document = nullptr;
    EndRecording(view);
}

// The recording path: a shared document is recorded once with its description (the
// session's copy says it is recorded), pages with their record text, a clearing and the
// view state with its zoom; none of it reaches the session.
TEST(TrafficRecording, DocumentsPagesClearingAndViewStateAreRecorded) {
    RecordingController controller;
    CPDDocument document(nullptr);
    document.SetDocumentId(static_cast<int>(kTrafficDoc));
    document.SetName("Sales");
    auto* header = new CPDFileHeader;
    header->m_pageCount = 6;
    document.ReplaceFileHeader(header);
    CDvRemoteView view(nullptr);
    ASSERT_NO_FATAL_FAILURE(RecordInto(view, controller, &document));
    view.GetChannel().Start(0, &view, nullptr);
    controller.records.clear();
    controller.sent.clear();

    ASSERT_TRUE(view.SendDocument(kTrafficDoc));
    EXPECT_TRUE(view.SendDocumentInfo(&document, true));  // already sent: nothing more
    view.RecordPage(kTrafficDoc, 4, true);
    // The document is cleared as the application tells its views.
    EXPECT_EQ(view.OnDocumentEvent(10301, static_cast<int>(kTrafficDoc)), 1);
    view.RecordViewState(1.5f);

    ASSERT_EQ(controller.sent.size(), 2u);
    auto cleared = ReadAs<CPDDocumentPdu>(controller.sent[1].bytes);
    EXPECT_EQ(cleared->m_action, 2);
    EXPECT_EQ(cleared->m_documentId, kTrafficDoc);
    auto session = ReadAs<CPDDocumentPdu>(controller.sent[0].bytes);
    EXPECT_EQ(session->m_action, 1);
    EXPECT_EQ(session->m_sharingFlags, 0x0102);
    const struct {
        BYTE kind;
        BYTE code;
        DWORD value1;
        DWORD value2;
        const char* text;
    } expected[] = {{18, 2, kTrafficDoc, 0xFFFFFFFFu, "Sales"},
                    {23, 3, kTrafficDoc, 4, "page 5 of Sales"},
                    {19, 2, kTrafficDoc, 0xFFFFFFFFu, ""},
                    {255, 5, 0xFFFFFFFFu, 0xFFFFFFFFu, ""}};
    ASSERT_EQ(controller.records.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const std::vector<BYTE>& bytes = controller.records[i];
        ParsedRecord r = ParseRecord(bytes);
        EXPECT_EQ(r.kind, expected[i].kind);
        EXPECT_EQ(r.code, expected[i].code);
        EXPECT_EQ(r.values[0], expected[i].value1);
        EXPECT_EQ(r.values[1], expected[i].value2);
        DWORD textLength = 0;
        std::memcpy(&textLength, bytes.data() + 5, 4);
        ASSERT_LE(9 + textLength, bytes.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 9), textLength), expected[i].text);
    }
    // The recorded description is the document's, without the session's flags.
    ParsedRecord described = ParseRecord(controller.records[0]);
    int end = 0;
    auto recorded = ReadAs<CPDDocumentPdu>(described.data, &end);
    EXPECT_EQ(recorded->m_documentId, kTrafficDoc);
    EXPECT_EQ(recorded->m_sharingFlags, 0);
    std::vector<BYTE> sessionTail(controller.sent[0].bytes.end() - 9, controller.sent[0].bytes.end());
    std::vector<BYTE> recordedTail(described.data.end() - 9, described.data.end());
    EXPECT_EQ(recordedTail, sessionTail);  // the name "Sales" after its length
    // The clearing's record holds what the session got.
    EXPECT_EQ(ParseRecord(controller.records[2]).data, controller.sent[1].bytes);
    ParsedRecord view8 = ParseRecord(controller.records[3]);
    float zoom = 0;
    ASSERT_GE(view8.data.size(), 4u);
    std::memcpy(&zoom, view8.data.data() + view8.data.size() - 4, 4);
    EXPECT_EQ(zoom, 1.5f);

    view.GetChannel().Stop();
    view.m_document = nullptr;
    PDSetSharingView(nullptr);
}

// The document's type value goes in bits 30 and 31 of its message and picks the records'
// kinds and texts: 3 is named by its id, 1 is announced apart; a presenter's activation of
// it is recorded and carries the recorded state and the page shown.
TEST(TrafficRecording, TheDocumentsTypeValuePicksItsRecordsAndTheActivationIsRecorded) {
    struct Case {
        DWORD type;
        BYTE described;
        BYTE activated;
        BYTE cleared;
        const char* text;
    } const cases[] = {
        {0, 18, 20, 19, "Sales"},
        {1, 17, 20, 19, "Sales"},
        {3, 16, 33, 32, "131073"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RecordingController controller;
        CPDDocument document(nullptr);
        document.SetDocumentId(static_cast<int>(kTrafficDoc));
        document.SetName("Sales");
        document.SetPageCount(3);
        document.m_typeValue = c.type;
        TrafficHost host;
        host.active = &document;
        CDvRemoteView view(nullptr);
        ASSERT_NO_FATAL_FAILURE(RecordInto(view, controller, &document, &host));
        document.SetPresenter(true);
        document.GoToPageEx(2);
        view.GetChannel().Start(0, &view, nullptr);
        view.GetChannel().SetFlags(0);
        controller.records.clear();
        controller.sent.clear();

        ASSERT_TRUE(view.SendDocument(kTrafficDoc));
        view.RecordDocumentActivation(kTrafficDoc, false, true);
        EXPECT_EQ(view.OnDocumentEvent(10301, static_cast<int>(kTrafficDoc)), 1);
        ASSERT_GE(controller.sent.size(), 2u);
        EXPECT_EQ(ReadAs<CPDDocumentPdu>(controller.sent[0].bytes)->m_value >> 30, c.type);
        ASSERT_EQ(controller.records.size(), 3u);
        const BYTE kinds[] = {c.described, c.activated, c.cleared};
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const std::vector<BYTE>& bytes = controller.records[i];
            EXPECT_EQ(ParseRecord(bytes).kind, kinds[i]);
            DWORD textLength = 0;
            std::memcpy(&textLength, bytes.data() + 5, 4);
            ASSERT_LE(9 + textLength, bytes.size());
            const std::string text(reinterpret_cast<const char*>(bytes.data() + 9), textLength);
            EXPECT_EQ(text, i == 2 && c.type != 3 ? "" : c.text);
        }

        // The activation message: recorded first (quiet, the document held as sent), then
        // sent with the page state of the channel's flags and the page shown.
        controller.records.clear();
        controller.sent.clear();
        view.SendDocumentActivation(kTrafficDoc, 0, 0);
        view.PumpOutgoing();
        ASSERT_FALSE(controller.records.empty());
        EXPECT_EQ(ParseRecord(controller.records[0]).kind, 129);
        ASSERT_EQ(controller.sent.size(), 1u);
        auto activation = ReadAs<CPDDocumentPdu>(controller.sent[0].bytes);
        EXPECT_EQ(activation->m_action, 3);
        EXPECT_EQ(activation->m_sharingFlags, 0x0302);
        EXPECT_EQ(activation->m_page, 2u);
        // A channel that shares every page: the whole document's state.
        controller.sent.clear();
        view.GetChannel().SetFlags(kDvChannelAllPages);
        view.SendDocumentActivation(kTrafficDoc, 0, 0);
        view.PumpOutgoing();
        ASSERT_EQ(controller.sent.size(), 1u);
        EXPECT_EQ(ReadAs<CPDDocumentPdu>(controller.sent[0].bytes)->m_sharingFlags, 0x2002);

        document.SetPresenter(false);
        view.GetChannel().Stop();
        view.SetSharingHost(nullptr);
        view.m_document = nullptr;
        EndRecording(view);
    }
}

// A view move while recording is followed by the document's activation and the page, so
// that a replay shows the document the move belongs to.
TEST(TrafficRecording, AViewMoveRecordsTheActivationAndThePage) {
    RecordingController controller;
    CPDDocument document(nullptr);
    document.SetDocumentId(static_cast<int>(kTrafficDoc));
    document.SetPageCount(3);
    CDvRemoteView view(nullptr);
    ASSERT_NO_FATAL_FAILURE(RecordInto(view, controller, &document));
    view.GetChannel().Start(0, &view, nullptr);
    view.SendViewMoved(CDvViewMove{2, 1, 0, 0, 1.0});
    view.GetChannel().Stop();
    std::vector<std::pair<int, DWORD>> kinds;
    for (const auto& bytes : controller.records) {
        ParsedRecord record = ParseRecord(bytes);
        kinds.push_back({record.kind, record.values[1]});
        EXPECT_EQ(record.values[0], kTrafficDoc);
    }
    EXPECT_EQ(kinds, (std::vector<std::pair<int, DWORD>>{{255, 2}, {129, 0xFFFFFFFFu}, {131, 2}}));
    view.m_document = nullptr;
    PDSetSharingView(nullptr);
}

// A tree node of a fixed id for the recorded component below.
class TrafficKvfTreeNode : public CPDNodeBase {
public:
    TrafficKvfTreeNode(CPDNodeBase* parent, DWORD id) : CPDNodeBase(parent), m_id(id) {}
    DWORD GetNodeID() override { return m_id; }

private:
    DWORD m_id;
};

// A node of a given kind, as the tree's documents, pages and components are.
class TrafficKindNode : public TrafficKvfTreeNode {
public:
    TrafficKindNode(CPDNodeBase* parent, DWORD id, int kind) : TrafficKvfTreeNode(parent, id), m_kind(kind) {}
    int GetKind() override { return m_kind; }

private:
    int m_kind;
};

// A shared block's record names the kind of node that published it in the high half of
// its second byte: kinds 1 to 5 as they are, any other as 15; the engine keeps the block
// for the recording.
TEST(TrafficRecording, ABlocksRecordCarriesThePublishingNodesKind) {
    RecordingController controller;
    CDvRemoteView view(nullptr);
    ASSERT_NO_FATAL_FAILURE(RecordInto(view, controller));
    view.GetChannel().Start(0, &view, nullptr);
    CPDNodeBase root(nullptr);
    const BYTE expected[] = {0xF0, 0x10, 0x20, 0x30, 0x40, 0x50, 0xF0};
    for (int kind = 0; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        TrafficKindNode node(&root, 0x30000u + static_cast<DWORD>(kind), kind);
        CPDMemBlock block(4);
        block.Write(0, "data", 4);
        controller.records.clear();
        ASSERT_TRUE(node.GetDataTrans()->SendBlockData(7, block.GetHandle(), reinterpret_cast<const BYTE*>("i"), 1,
                                                       false));
        ASSERT_EQ(controller.records.size(), 1u);
        ParsedRecord record = ParseRecord(controller.records[0]);
        EXPECT_EQ(record.kind, 45);
        EXPECT_EQ(record.code, 80);
        EXPECT_EQ(record.flags, expected[kind]);
        EXPECT_EQ(record.values[0], 0x30000u + static_cast<DWORD>(kind));
        EXPECT_EQ(record.values[1], 0xFFFFFFFFu);
        // Value and global id of the block: the data id and the id granted.
        EXPECT_EQ(record.values[3], 7u);
        // The engine was told to keep the block for the recording before it was published.
        EXPECT_EQ(controller.recordedBlocks, kind + 1);
        node.GetDataTrans()->ClearBlockData(false);
    }
    view.GetChannel().Stop();
    // Not recording: the block is published and nothing is kept for a recording.
    TrafficKindNode after(&root, 0x30010u, 2);
    CPDMemBlock block(4);
    block.Write(0, "data", 4);
    ASSERT_TRUE(after.GetDataTrans()->SendBlockData(8, block.GetHandle(), nullptr, 0, false));
    EXPECT_EQ(controller.recordedBlocks, 7);
    PDSetSharingView(nullptr);
}

class TrafficKvfNotes : public IPDKVFComponentNotify {
public:
    void Notify(int operation, const PDKVFNotice& notice) override {
        told.push_back({static_cast<DWORD>(operation), notice.sender, notice.value});
    }
    std::vector<std::vector<DWORD>> told;
};

class TrafficKvfPublished : public IPDKVFEnvironment {
public:
    int GetSizeLimit() override { return -1; }
    bool IsRegistered(const std::string&) override { return false; }
    bool ActivateComponent(CPDNodeKVF&) override { return false; }
    void DeactivateComponent(CPDNodeKVF&) override {}
    bool IsPagePublished(CPDNodeKVF&) override { return published; }
    bool published = false;
};

// A rich-media node records its published blocks and files only while this participant
// presents a page the recording does not have yet; each record carries the node's path, its
// kind and, for blocks and file ids, the two values of the room. The start of a recording
// tells a component other than a web page once.
TEST(TrafficRecording, AComponentsPublicationsAreRecordedWhilePresenting) {
    RecordingController controller;
    CDvRemoteView view(nullptr);
    ASSERT_NO_FATAL_FAILURE(RecordInto(view, controller));
    TrafficKvfPublished environment;
    KvfEnvironmentInUse inUse(&environment);
    CPDNodeBase root(nullptr);
    auto* page = new TrafficKvfTreeNode(new TrafficKvfTreeNode(&root, 0x20001), 2);
    auto* kvf = new CPDNodeKVF(kPDTypeComponent, page);
    kvf->SetKey(7);
    kvf->SetTypeName("OrvaneVdo");
    TrafficKvfNotes notes;
    kvf->SetNotify(&notes);
    view.GetChannel().Start(0, &view, nullptr);
    controller.records.clear();

    const BYTE info[] = {'a', 'b', 'c'};
    EXPECT_FALSE(kvf->OnSharedDataNotice(2, 31, 0x500, info, 3));  // not presenting
    view.SetPresenting(true);
    environment.published = true;
    EXPECT_FALSE(kvf->OnFileInfo(2, 4, info, 3));  // the page is recorded already
    EXPECT_TRUE(controller.records.empty());
    environment.published = false;
    EXPECT_TRUE(kvf->OnSharedDataNotice(2, 31, 0x500, info, 3));
    EXPECT_TRUE(kvf->OnFileInfo(2, 4, info, 3));
    EXPECT_TRUE(kvf->OnFileDataIds(2, 4, info, 3, 100, 103));
    EXPECT_TRUE(kvf->OnFileDataIds(5, 4, info, 3, 100, 103));

    const struct {
        BYTE kind;
        DWORD value4;
        DWORD value5;
        size_t tail;
    } expected[] = {{45, 31, 0x500, 11}, {43, 0xFFFFFFFFu, 0xFFFFFFFFu, 3}, {42, 100, 103, 3},
                    {42, 0xFFFFFFFFu, 0xFFFFFFFFu, 3}};
    ASSERT_EQ(controller.records.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const std::vector<BYTE>& bytes = controller.records[i];
        const ParsedRecord r = ParseRecord(bytes);
        EXPECT_EQ(r.kind, expected[i].kind);
        EXPECT_EQ(r.code, 80);
        ASSERT_GT(bytes.size(), 10u);
        EXPECT_EQ(bytes[10], 0x20);  // a video component
        EXPECT_EQ(r.values[0], 0x20001u);
        EXPECT_EQ(r.values[1], 2u);
        EXPECT_EQ(r.values[2], 7u);
        EXPECT_EQ(r.values[3], expected[i].value4);
        EXPECT_EQ(r.values[4], expected[i].value5);
        // The envelope ends with the item (for a block its global id, info length and info)
        // and no added data.
        std::vector<BYTE> want(info, info + 3);
        if (expected[i].tail == 11) {
            want = {0x00, 0x05, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
        }
        want.insert(want.end(), 4, 0);
        ASSERT_GE(r.data.size(), want.size());
        const std::vector<BYTE> tail(r.data.end() - static_cast<long>(want.size()), r.data.end());
        EXPECT_EQ(tail, want);
    }

    kvf->NotifyRecording();
    EXPECT_TRUE(notes.told.empty());  // nothing before a recording starts
    kvf->OnRecordSharedState();
    kvf->OnRecordSharedState();
    kvf->NotifyRecording();
    ASSERT_EQ(notes.told.size(), 2u);
    EXPECT_EQ(notes.told[0], (std::vector<DWORD>{static_cast<DWORD>(kPDKVFNotifyStamped), 0xFFFFFFFFu, 1}));
    kvf->SetTypeName("OrvaneWeb");
    notes.told.clear();
    kvf->OnRecordSharedState();
    EXPECT_TRUE(notes.told.empty());

    view.GetChannel().Stop();
    root.DestroyChildren();
    PDSetSharingView(nullptr);
}

// While the recording runs, what a node publishes, sets privately or sends to its copies also
// goes into it, as the same envelope: rooms by their kind byte, stamped messages with their
// target; a message for the recording alone goes nowhere else.
TEST(TrafficRecording, DataAndMessagesOfANodeAreRecordedWhileTheRecordingRuns) {
    RecordingController controller;
    CDvRemoteView view(nullptr);
    ASSERT_NO_FATAL_FAILURE(RecordInto(view, controller));
    CPDNodeBase root(nullptr);
    auto* page = new TrafficKvfTreeNode(new TrafficKvfTreeNode(&root, 0x20001), 2);
    auto* kvf = new CPDNodeKVF(kPDTypeComponent, page);
    kvf->SetKey(7);
    kvf->SetTypeName("OrvaneAud");
    CPDDataTrans* trans = kvf->GetDataTrans();
    ASSERT_NE(trans, nullptr);
    const BYTE data[] = {'x', 'y', 'z', 'w'};
    trans->SetPublicData(2, 2, 31, data, 3, nullptr, 0, 31, 0x500);
    EXPECT_TRUE(controller.records.empty());  // no recording yet

    view.GetChannel().Start(0, &view, nullptr);
    controller.records.clear();
    trans->SetPublicData(2, 2, 31, data, 3, nullptr, 0, 31, 0x500);
    trans->SetPublicData(5, 2, 31, nullptr, 0, nullptr, 0, 9, 9);
    trans->SetPublicData(2, 1, 6, data, 4, nullptr, 0, 9, 9);
    trans->SetPrivateData(2, 1, 6, data, 4, nullptr, 0);
    trans->SendNodeMessage(kPDNodeValueStamped, data, 3, 2, 9);
    trans->SendNodeMessage(5, data, 3, 2, 0);
    const size_t sentBefore = controller.sent.size();
    EXPECT_TRUE(trans->SendNodeMessage(5, data, 2, 2, kPDTargetRecordingOnly));
    EXPECT_EQ(controller.sent.size(), sentBefore);  // the record only

    const struct {
        BYTE kind;
        BYTE code;
        DWORD value4;
        DWORD value5;
    } expected[] = {{45, 80, 31, 0x500}, {45, 80, 0xFFFFFFFFu, 0xFFFFFFFFu}, {255, 80, 0xFFFFFFFFu, 0xFFFFFFFFu},
                    {255, 80, 0xFFFFFFFFu, 0xFFFFFFFFu}, {44, 34, 0xFFFFFFFFu, 9}, {44, 80, 0xFFFFFFFFu, 0xFFFFFFFFu},
                    {44, 80, 0xFFFFFFFFu, 0xFFFFFFFFu}};
    ASSERT_EQ(controller.records.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const std::vector<BYTE>& bytes = controller.records[i];
        const ParsedRecord r = ParseRecord(bytes);
        EXPECT_EQ(r.kind, expected[i].kind);
        EXPECT_EQ(r.code, expected[i].code);
        ASSERT_GT(bytes.size(), 10u);
        EXPECT_EQ(bytes[10], 0x10);  // an audio component
        EXPECT_EQ(r.values[0], 0x20001u);
        EXPECT_EQ(r.values[1], 2u);
        EXPECT_EQ(r.values[2], 7u);
        EXPECT_EQ(r.values[3], expected[i].value4);
        EXPECT_EQ(r.values[4], expected[i].value5);
    }
    // The private record carries the sender's value before the item.
    const ParsedRecord privateRecord = ParseRecord(controller.records[3]);
    const std::vector<BYTE> tail(privateRecord.data.end() - 12, privateRecord.data.end());
    EXPECT_EQ(tail, (std::vector<BYTE>{4, 0, 0, 0, 'x', 'y', 'z', 'w', 0, 0, 0, 0}));

    view.GetChannel().Stop();
    root.DestroyChildren();
    PDSetSharingView(nullptr);
}

TEST(TrafficRecording, AnEmptyRecordIsThirtyFiveBytesAndSaysSo) {
    CPDShareRecord record;
    CPDMemArchive ar;
    ASSERT_TRUE(record.Write(ar));
    EXPECT_EQ(ar.GetLength(), 35);
    DWORD length = 0;
    std::memcpy(&length, ar.GetData(), 4);
    EXPECT_EQ(length, 35u);
    record.m_text = "abc";
    BYTE data[] = {9, 8};
    record.m_data = data;
    record.m_size = 2;
    CPDMemArchive second;
    ASSERT_TRUE(record.Write(second));
    EXPECT_EQ(second.GetLength(), 40);
    record.m_size = -1;
    CPDMemArchive refused;
    EXPECT_FALSE(record.Write(refused));
}

}  // namespace

namespace {

class RemotePrinting : public Traffic {
protected:
    void SetUp() override {
        Traffic::SetUp();
        CDvRemoteView::ResetRemotePrint();
        PDSetRemotePrinting(true);
        pd::user::takeMessageBoxRecords();
        for (int page = 0; page < 3; ++page) {
            auto* entry = new CPDPageEntry;
            entry->m_pageNumber = static_cast<WORD>(page);
            entry->m_blockId = 50 + page;
            entry->m_received = page != 2;
            document.AddPageEntry(entry);
        }
    }
    void TearDown() override {
        PDSetRemotePrinting(false);
        CDvRemoteView::ResetRemotePrint();
        Traffic::TearDown();
    }
    void Request() {
        CPDPageRequestPdu message;
        message.m_documentId = kTrafficDoc;
        Receive(Wire(message), kHost);
    }
};

TEST_F(RemotePrinting, WithoutSupportEachRequestIsRefusedOnce) {
    view.SetRemotePrintingSupport(0);
    Request();
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
    // The arrival of the missing block does not show it again.
    view.SharedDataReceived(0, 52, 0, 0);
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
    Request();
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(RemotePrinting, PrintingWaitsForEveryPageAndAnEmptyRequestQueue) {
    Request();
    EXPECT_TRUE(host.calls.empty());  // page 2 has not arrived
    auto* waiting = new CPDMemBlock;
    waiting->m_blockId = 99;
    view.GetRequestBlocks().Add(waiting);
    view.SharedDataReceived(0, 52, 0, 0);
    EXPECT_TRUE(document.FindPageEntry(2)->m_received);
    EXPECT_TRUE(host.calls.empty());  // a block is still to be fetched
    view.DeleteBlocks();
    view.SharedDataReceived(0, 77, 0, 0);  // a block nobody waits for
    EXPECT_EQ(host.calls, (std::vector<std::string>{"print"}));
    // Printed once: later arrivals print nothing.
    view.SharedDataReceived(0, 77, 0, 0);
    EXPECT_EQ(host.calls.size(), 1u);
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
}

// Every page has arrived but one of the document's object tables has not: the print waits
// for the table, so that the pages print with their objects.
TEST_F(RemotePrinting, PrintingWaitsForEveryObjectTable) {
    document.FindPageEntry(2)->m_received = 1;
    auto* table = new PDPendingTable;
    table->id = 4;
    table->block = 61;
    table->received = 0;
    ASSERT_TRUE(document.AddPendingTable(table));
    Request();
    EXPECT_TRUE(host.calls.empty());
    table->received = 1;
    view.SharedDataReceived(0, 77, 0, 0);  // any arrival checks again
    EXPECT_EQ(host.calls, (std::vector<std::string>{"print"}));
}

}  // namespace

namespace {

// What a view command leaves: the view pair, the shown page, the application's calls and
// the answer sent.
TEST_F(Traffic, ViewCommandsMoveTheViewAndAreAnsweredToTheirSender) {
    MakeHostKnown();
    host.active = &document;
    document.SetZoomAnchor(0, 11, 22, 1.0);
    auto pair = [](DWORD x, DWORD y) {
        std::vector<BYTE> bytes;
        PutDword(bytes, x);
        PutDword(bytes, y);
        return bytes;
    };
    auto withZoom = [&](DWORD x, DWORD y, float zoom) {
        std::vector<BYTE> bytes = pair(x, y);
        DWORD raw = 0;
        std::memcpy(&raw, &zoom, sizeof raw);
        PutDword(bytes, raw);
        return bytes;
    };
    const struct {
        const char* name;
        BYTE action;
        DWORD page;
        DWORD value;
        std::vector<BYTE> trailing;
        bool presenter;
        LONG anchorX;  // afterwards
        int shown;     // the shown page afterwards, -1 unchanged
        const char* call;
        int answerAction;  // the view command sent back, 0 for none
    } cases[] = {
        {"moved", 5, 1, 0, pair(300, 400), false, 300, 1, "handle 10148", 10},
        {"moved without its pair", 5, 1, 0, pair(300, 400), false, 11, 1, "handle 10148", 10},
        {"zoom beyond the last page", 7, 9, 0, withZoom(50, 60, 2.0f), false, 50, 2, "event 10145", 10},
        {"show start", 1, 0, 0, {}, false, 11, 0, "handle 10109", 0},
        {"check of the same view", 9, 0, 2, pair(11, 22), true, 11, -1, "", 10},
        {"check of another view", 9, 0, 2, pair(12, 22), true, 11, -1, "event 10123", 0},
        {"check of a cut block", 9, 0, 2, {}, true, 11, -1, "event 10123", 0},
        {"check at an attendee", 9, 0, 2, pair(11, 22), false, 11, -1, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document.SetZoomAnchor(0, 11, 22, 1.0);
        document.ShowPage(0, false);
        document.SetPresenter(c.presenter);
        host.calls.clear();
        controller.sent.clear();
        CPDViewCommandPdu message;
        message.m_action = c.action;
        message.m_page = c.page;
        message.m_documentId = kTrafficDoc;
        message.m_value = c.value;
        std::vector<BYTE> trailing = c.trailing;
        if (std::string(c.name) == "moved without its pair") trailing.resize(6);
        EXPECT_EQ(Receive(Wire(message, trailing), kOther), 0);
        EXPECT_EQ(document.GetZoomAnchorX(), c.anchorX);
        if (c.shown >= 0) {
            EXPECT_EQ(document.GetDisplayPageNumber(), c.shown);
        }
        std::string got;
        for (const std::string& call : host.calls) {
            if (call.rfind("handle", 0) == 0 || call == "event 10145" || call == "event 10123") got = call;
        }
        EXPECT_EQ(got, c.call);
        int answered = 0;
        for (const auto& sent : controller.sent) {
            if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_VIEWCOMMAND) {
                auto answer = ReadAs<CPDViewCommandPdu>(sent.bytes);
                answered = answer->m_action;
                EXPECT_EQ(sent.target, kOther);
                EXPECT_EQ(answer->m_value, kSelf);
            }
        }
        EXPECT_EQ(answered, c.answerAction);
    }
    document.SetPresenter(false);
    host.active = nullptr;
}

// A shared document that arrives with the stamp of a local copy is opened from the local
// file and only renamed; without a local file, or without the stamp, it is made empty.
TEST_F(Traffic, ADocumentWithTheLocalCopyStampIsOpenedFromTheLocalFile) {
    CPDDocument shared(nullptr);
    shared.SetDocumentId(0x40002);
    shared.SetName("Budget");
    PDTimeStamp own{1, 2, 3, 4, 5, 6, 2020};
    shared.GetFileHeader()->SetTimeStamp(own);
    view.m_document = &shared;
    controller.sent.clear();
    shared.m_sharingOptions = kPDShareLocalCopies;
    ASSERT_TRUE(view.SendDocument(0x40002));
    shared.m_sharingOptions = 0;
    ASSERT_TRUE(view.SendDocument(0x40002));
    shared.m_sharingOptions = kPDShareNever;
    EXPECT_FALSE(view.SendDocument(0x40002));
    view.m_document = &document;
    ASSERT_EQ(controller.sent.size(), 2u);
    // The document keeps its own stamp.
    EXPECT_EQ(shared.GetFileHeader()->m_firstStamp.year, 2020);
    const struct {
        size_t sent;
        bool local;
        const char* calls;
    } cases[] = {
        {0, true, "local 262146|rename 262146 Budget|"},
        {0, false, "local 262146|create 0|"},
        {1, true, "create 0|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.calls);
        host.calls.clear();
        host.made.clear();
        host.localCopies = c.local;
        const auto& bytes = controller.sent[c.sent].bytes;
        EXPECT_EQ(view.OnSharingData(2, bytes.data(), static_cast<DWORD>(bytes.size()), kOther), 0);
        std::string calls;
        for (const std::string& call : host.calls) {
            if (call.rfind("local", 0) == 0 || call.rfind("rename", 0) == 0 || call.rfind("create", 0) == 0) {
                calls += call + "|";
            }
        }
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(host.made.size(), 1u);
        EXPECT_STREQ(host.made[0]->GetName(), "Budget");
        EXPECT_EQ(static_cast<DWORD>(host.made[0]->GetDocumentId()), 0x40002u);
        EXPECT_EQ(host.made[0]->GetStepSender(), &view);
    }
    host.localCopies = false;
}

// While the session runs a document's page commands go out through the view; once it
// ends they go nowhere.
TEST_F(Traffic, PageCommandsOfADocumentGoOutOnlyWhileTheSessionRuns) {
    TrafficController other;
    CDvRemoteView second{nullptr};
    CPDDocument shown(nullptr);
    shown.SetDocumentId(0x40003);
    shown.SetPageCount(2);
    second.m_document = &shown;
    second.SetPlayback(true);
    ASSERT_TRUE(second.SetNodeController(&other));
    second.SetPlayback(false);
    second.GetEnrollParams().defaultDestination = 1;
    EXPECT_EQ(shown.GetStepSender(), &second);
    shown.ShowPage(1, false);
    shown.SendUserEntry();
    ASSERT_EQ(other.sent.size(), 1u);
    auto command = ReadAs<CPDPageCommandPdu>(other.sent[0].bytes);
    EXPECT_EQ(command->m_action, 13);
    EXPECT_EQ(command->m_page, 1u);
    EXPECT_EQ(command->m_documentId, 0x40003u);
    EXPECT_EQ(other.sent[0].priority, 2u);
    // The presenter's animation step of a page goes out with it.
    shown.SetPresenter(true);
    CPDPage page(&shown);
    page.NotifyAnimationStep(132, nullptr, 1);
    ASSERT_EQ(other.sent.size(), 2u);
    auto step = ReadAs<CPDObjectPdu>(other.sent[1].bytes);
    EXPECT_EQ(step->m_action, 132);
    EXPECT_EQ(step->m_b, 0x40003u);
    EXPECT_EQ(step->m_c, 1u);

    second.SetPlayback(true);
    second.SetNodeController(nullptr);
    EXPECT_EQ(shown.GetStepSender(), nullptr);
    shown.SendUserEntry();
    page.NotifyAnimationStep(132, nullptr, 1);
    EXPECT_EQ(other.sent.size(), 2u);
    shown.SetPresenter(false);
    second.m_document = nullptr;
}

// The presenter's build position goes out as a page command for every participant: the
// report kind as its action, the composite's key and step; nothing while a received message
// is being applied.
TEST_F(Traffic, ABuildPositionTheDocumentReportsGoesOutAsAPageCommand) {
    controller.sent.clear();
    document.NotifyBuildPosition(1, 0x42, 2, 5);
    view.OnDocumentEvent(kPDEventBuildPosition, 1);
    ASSERT_EQ(controller.sent.size(), 1u);
    auto command = ReadAs<CPDPageCommandPdu>(controller.sent[0].bytes);
    EXPECT_EQ(command->m_action, 5);
    EXPECT_EQ(command->m_page, 1u);
    EXPECT_EQ(command->m_documentId, kTrafficDoc);
    EXPECT_EQ(command->m_a, 0x42u);
    EXPECT_EQ(command->m_b, 2u);
    EXPECT_EQ(command->m_c, 0u);
    EXPECT_EQ(controller.sent[0].target, 1u);
    EXPECT_EQ(controller.sent[0].priority, 2u);
    // Leaving the page: the next page, no composite.
    document.NotifyBuildPosition(2, 0, 0, 9);
    view.OnDocumentEvent(kPDEventBuildPosition, 2);
    ASSERT_EQ(controller.sent.size(), 2u);
    command = ReadAs<CPDPageCommandPdu>(controller.sent[1].bytes);
    EXPECT_EQ(command->m_action, 9);
    EXPECT_EQ(command->m_page, 2u);
    EXPECT_EQ(command->m_a, 0u);
    ++view.m_applying;
    view.OnDocumentEvent(kPDEventBuildPosition, 2);
    --view.m_applying;
    EXPECT_EQ(controller.sent.size(), 2u);
}

// An animation step travels as an object message with its state for every participant;
// a remote object's copy goes to the host node.
TEST_F(Traffic, AnimationStepsAndRemoteObjectsTravelWithTheirValueSets) {
    controller.sent.clear();
    CPDValueSet state;
    state.SetPageNumber(0x55);
    view.SendAnimationStep(kTrafficDoc, 2, 129, &state, 0);
    view.SendObjectPdu(kTrafficDoc, 1, 0x86, &state, 0);
    ASSERT_EQ(controller.sent.size(), 1u) << "the copy for the host node waits for the host";
    MakeHostKnown();
    view.PumpOutgoing();
    ASSERT_EQ(controller.sent.size(), 2u);
    const struct {
        BYTE action;
        DWORD page;
        uint32_t target;
    } expected[] = {{129, 2, 1}, {0x86, 1, kHost}};
    for (size_t i = 0; i < 2; ++i) {
        auto message = ReadAs<CPDObjectPdu>(controller.sent[i].bytes);
        EXPECT_EQ(message->m_action, expected[i].action);
        EXPECT_EQ(message->m_a, expected[i].page);
        EXPECT_EQ(message->m_b, kTrafficDoc);
        ASSERT_NE(message->GetObject(), nullptr);
        EXPECT_EQ(message->GetObject()->GetPageNumber(), 0x55);
        EXPECT_EQ(controller.sent[i].target, expected[i].target);
    }
}

}  // namespace

namespace {

// The document's recording path: a page goes into the recording once, with the list of its
// tables and the data id of its page block; both blocks are published to the engine.
TEST(TrafficRecording, APageIsRecordedOnceWithItsTablesAndBlockPublished) {
    RecordingController controller;
    TrafficDrawnDocument drawn;
    CPDDocument& document = drawn.m_doc;
    CDvRemoteView view(nullptr);
    ASSERT_NO_FATAL_FAILURE(RecordInto(view, controller, &document));
    // Without the recording channel nothing is published.
    EXPECT_FALSE(view.PublishPage(&document, 2, 1));
    view.GetChannel().Start(0, &view, nullptr);
    controller.records.clear();
    controller.sent.clear();
    controller.published.clear();
    CPDPageObjectStore* store = document.FindPageObjectStore(2);
    if (!store) {
        store = new CPDPageObjectStore(&document, 2);
        document.AddPageObjectStore(store);
    }
    CPDObject* mark = MakeAnnotation(document, kRectType);
    mark->SetOwnerId(document.GetLocalUser());
    ASSERT_NE(store->AddObject(mark), 0u);

    ASSERT_TRUE(document.SendPage(&view, 2, 1));
    ASSERT_EQ(controller.records.size(), 4u);
    // Last, the page's store (kind 5) as it is.
    ParsedRecord stored = ParseRecord(controller.records[3]);
    EXPECT_EQ(stored.kind, 5);
    EXPECT_EQ(stored.code, PD_PDU_PAGEOBJECT);
    int storeEnd = 0;
    auto storeMessage = ReadAs<CPDPageObjectPdu>(stored.data, &storeEnd);
    EXPECT_EQ(storeMessage->m_action, 6);
    CPDMemArchive expectedStore;
    store->Write(expectedStore, kPDModeByDocument);
    store->WriteLooseObjects(expectedStore, kPDModeByDocument);
    EXPECT_EQ(std::vector<BYTE>(stored.data.begin() + storeEnd, stored.data.end()), ArchiveBytes(expectedStore));
    // The header record, the table list (kind 3) and the page (kind 21) with its block's id.
    ParsedRecord list = ParseRecord(controller.records[1]);
    EXPECT_EQ(list.kind, 3);
    EXPECT_EQ(list.code, PD_PDU_TABLELIST);
    EXPECT_EQ(list.values[0], kTrafficDoc);
    EXPECT_EQ(list.values[1], 2u);
    ParsedRecord page = ParseRecord(controller.records[2]);
    EXPECT_EQ(page.kind, 21);
    EXPECT_EQ(page.code, PD_PDU_PAGE);
    EXPECT_EQ(page.values[1], 2u);
    CPDPageEntry* entry = document.FindPageEntry(2);
    ASSERT_NE(entry, nullptr);
    ASSERT_GT(entry->m_blockId, 0);
    EXPECT_EQ(page.values[3], static_cast<DWORD>(entry->m_blockId));
    auto message = ReadAs<CPDPagePdu>(page.data);
    EXPECT_EQ(message->m_action, 1);
    DWORD written = 0;
    std::memcpy(&written, page.data.data() + page.data.size() - 4, 4);
    EXPECT_EQ(written, static_cast<DWORD>(entry->m_blockId));
    // The page block and the page's table went to the engine; nothing to the session.
    EXPECT_EQ(std::count(controller.published.begin(), controller.published.end(),
                         static_cast<uint32_t>(entry->m_blockId)),
              1);
    std::unique_ptr<CPDPageHeader> header(document.ReadPageHeader(2));
    ASSERT_NE(header, nullptr);
    ASSERT_GT(header->GetTableRefCount(), 0);
    const DWORD tableBlock = document.GetPendingTableBlock(static_cast<short>(header->GetTableRef(0)));
    EXPECT_NE(tableBlock, 0u);
    EXPECT_EQ(std::count(controller.published.begin(), controller.published.end(), tableBlock), 1);
    EXPECT_TRUE(controller.sent.empty());

    // Sent once: again records and publishes nothing.
    const size_t records = controller.records.size();
    const size_t published = controller.published.size();
    EXPECT_TRUE(document.SendPage(&view, 2, 1));
    EXPECT_EQ(controller.records.size(), records);
    EXPECT_EQ(controller.published.size(), published);

    view.GetChannel().Stop();
    view.m_document = nullptr;
    PDSetSharingView(nullptr);
}

}  // namespace

namespace {

// The live path while recording: a new page's list, message and store are also recorded for
// page 0, or for every page with bit 0 of the channel's flags; its blocks ask for record
// copies for page 0 or with bit 4. Page 0 is announced, and a presenter showing the document
// activates it and records the page.
TEST(TrafficRecording, NewPagesAreRecordedByTheChannelsFlags) {
    struct Case {
        WORD page;
        DWORD flags;
        bool presenter;
        std::vector<int> kinds;
        bool recordedBlocks;
        bool activation;
    };
    const Case cases[] = {
        {0, 0, false, {3, 21, 5}, true, false},
        {2, 0, false, {}, false, false},
        {2, kDvChannelAllPages, false, {3, 21, 5}, false, false},
        {2, kDvChannelPublishPages, false, {}, true, false},
        // A presenter's activation of the active document is recorded with its header, as
        // quietly as the activation (128, not the announced 18).
        {0, 0, true, {3, 21, 5, 128, 129, 131}, true, true},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << "page " << item.page << " flags " << item.flags << " presenter "
                                        << item.presenter);
        RecordingController controller;
        TrafficDrawnDocument drawn;
        CPDDocument& document = drawn.m_doc;
        document.SetName("Sales");
        document.AddPageTitle(item.page, "Figures");
        CPDPageObjectStore* store = document.FindPageObjectStore(item.page);
        if (!store) {
            store = new CPDPageObjectStore(&document, item.page);
            ASSERT_TRUE(document.AddPageObjectStore(store));
        }
        CPDObject* mark = MakeAnnotation(document, kRectType);
        mark->SetOwnerId(document.GetLocalUser());
        ASSERT_NE(store->AddObject(mark), 0u);
        TrafficHost host;
        host.active = &document;
        CDvRemoteView view(nullptr);
        ASSERT_NO_FATAL_FAILURE(RecordInto(view, controller, &document, &host));
        document.SetPresenter(item.presenter);
        view.GetChannel().Start(0, &view, nullptr);
        view.GetChannel().SetFlags(item.flags);

        view.PublishNewPage(kTrafficDoc, item.page);
        std::vector<int> kinds;
        for (const std::vector<BYTE>& bytes : controller.records) {
            kinds.push_back(ParseRecord(bytes).kind);
        }
        EXPECT_EQ(kinds, item.kinds);
        EXPECT_EQ(controller.recordedBlocks > 0, item.recordedBlocks);
        EXPECT_EQ(document.IsPageSent(item.page), !item.kinds.empty());
        // What the session got: the list, the page and the store, then the activation.
        std::vector<BYTE> codes;
        for (const TrafficController::Sent& sent : controller.sent) {
            codes.push_back(sent.bytes.size() > 3 ? sent.bytes[3] : 0);
        }
        EXPECT_EQ(std::count(codes.begin(), codes.end(), PD_PDU_DOCUMENT), item.activation ? 1 : 0);
        ASSERT_GE(codes.size(), 3u);
        EXPECT_EQ(codes[0], PD_PDU_TABLELIST);
        EXPECT_EQ(codes[1], PD_PDU_PAGE);
        EXPECT_EQ(codes[2], PD_PDU_PAGEOBJECT);
        if (!item.kinds.empty()) {
            // Each record holds the bytes the session got; the page's also its block's id
            // and its title, and the page message says it is recorded.
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(ParseRecord(controller.records[i]).data, controller.sent[i].bytes) << i;
            }
            ParsedRecord page = ParseRecord(controller.records[1]);
            EXPECT_EQ(page.values[0], kTrafficDoc);
            EXPECT_EQ(page.values[1], item.page);
            CPDPageEntry* entry = document.FindPageEntry(item.page);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(page.values[3], static_cast<DWORD>(entry->m_blockId));
            auto message = ReadAs<CPDPagePdu>(page.data);
            EXPECT_EQ(message->m_sharingFlags, 0x0202);
            const std::string& raw = std::string(controller.records[1].begin() + 9, controller.records[1].begin() + 16);
            EXPECT_EQ(raw, "Figures");
            // Recorded once: published again, the page goes to the session only (a
            // presenter records the activation and the page shown again).
            const size_t records = controller.records.size();
            view.PublishNewPage(kTrafficDoc, item.page);
            EXPECT_EQ(controller.records.size(), records + (item.presenter ? 2 : 0));
        } else {
            EXPECT_EQ(ReadAs<CPDPagePdu>(controller.sent[1].bytes)->m_sharingFlags, 0);
        }
        document.SetPresenter(false);
        view.GetChannel().Stop();
        view.SetSharingHost(nullptr);
        view.m_document = nullptr;
        EndRecording(view);
    }
}


// A new page whose tables and data get no data id at first (the engine's call time spent) is
// kept back over pump runs; its table list goes out once, with the page, and names the ids its
// tables were published under; while recording, that list is recorded once. A page of which
// only one table got no id is kept back the same: nothing of it goes before the pump.
TEST(TrafficRecording, AHeldPagesTableListGoesAndIsRecordedOnceWithThePage) {
    for (const auto& [recording, onlyATable] : {std::pair{false, false}, std::pair{true, false},
                                                std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(::testing::Message() << (recording ? "recording" : "not recording")
                                          << (onlyATable ? ", only a table refused" : ", no ids"));
        RecordingController controller;
        TrafficDrawnDocument drawn;
        CPDDocument& document = drawn.m_doc;
        CDvRemoteView view(nullptr);
        ASSERT_NO_FATAL_FAILURE(RecordInto(view, controller, &document));
        view.SetSessionState(1);
        if (recording) {
            view.GetChannel().Start(0, &view, nullptr);
        }
        controller.records.clear();
        controller.sent.clear();
        std::unique_ptr<CPDPageHeader> header(document.ReadPageHeader(2));
        ASSERT_NE(header, nullptr);
        ASSERT_GT(header->GetTableRefCount(), 0);

        controller.noIds = !onlyATable;
        controller.refuseIds = onlyATable ? 1 : 0;  // the first table's
        EXPECT_EQ(view.OnDocumentEvent(kPDEventPageAdded, 2), 1);
        for (const auto& sent : controller.sent) {
            const BYTE code = PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size()));
            EXPECT_NE(code, PD_PDU_PAGE);
            EXPECT_NE(code, PD_PDU_TABLELIST);
        }
        view.PumpOutgoing();  // the timer's run: still no id, or the one refused given now
        controller.noIds = false;
        view.PumpOutgoing();
        view.PumpOutgoing();

        std::vector<const TrafficController::Sent*> lists;
        int pages = 0;
        for (const auto& sent : controller.sent) {
            const BYTE code = PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size()));
            lists.insert(lists.end(), code == PD_PDU_TABLELIST ? 1 : 0, &sent);
            pages += code == PD_PDU_PAGE ? 1 : 0;
        }
        EXPECT_EQ(pages, 1);
        ASSERT_EQ(lists.size(), 1u);
        int end = 0;
        auto list = ReadAs<CPDTableListPdu>(lists[0]->bytes, &end);
        EXPECT_EQ(list->m_value, 2u);
        EXPECT_EQ(list->m_documentId, kTrafficDoc);
        ASSERT_EQ(list->m_count, header->GetTableRefCount());
        ASSERT_EQ(lists[0]->bytes.size(), static_cast<size_t>(end) + 6u * list->m_count);
        for (WORD i = 0; i < list->m_count; ++i) {
            WORD table = 0;
            DWORD dataId = 0;
            std::memcpy(&table, lists[0]->bytes.data() + end + 6 * i, 2);
            std::memcpy(&dataId, lists[0]->bytes.data() + end + 6 * i + 2, 4);
            EXPECT_EQ(table, header->GetTableRef(i));
            // An id the engine gave and the table went out under.
            EXPECT_GT(dataId, 100u);
            EXPECT_EQ(std::count(controller.published.begin(), controller.published.end(), dataId), 1);
        }
        std::vector<std::vector<BYTE>> recordedLists;
        for (const std::vector<BYTE>& bytes : controller.records) {
            ParsedRecord r = ParseRecord(bytes);
            if (r.code == PD_PDU_TABLELIST) {
                recordedLists.push_back(r.data);
            }
        }
        if (recording) {
            ASSERT_EQ(recordedLists.size(), 1u);
            EXPECT_EQ(recordedLists[0], lists[0]->bytes);
        } else {
            EXPECT_TRUE(recordedLists.empty());
        }
        view.GetChannel().Stop();
        view.m_document = nullptr;
        EndRecording(view);
    }
}

// While recording, the presenter turns to a new page whose tables and data get no data id at
// first: the recording holds nothing of the page meanwhile (no blank page, no list without
// ids); once the ids are there it holds the page once, with its ids, and the page shown after
// it, so a replay shows the page with its data. A later turn takes the held one's place; a
// turn again once the ids are there records the page once. When this viewer no longer
// presents before the ids come, the page is still recorded but not the turn to it: the new
// presenter's turns are in the recording by then. Nor when the presenter shows another
// document meanwhile (the whiteboard): neither attendees nor a replay go back to the page.
TEST(TrafficRecording, APageKeptBackIsRecordedOnceWithItsIdsAndThePageShownAfterIt) {
    enum Between { kNothing, kRoleLost, kWhiteboard };
    constexpr DWORD kWhiteboardId = 0x10000;
    struct Case {
        DWORD flags;
        std::vector<int> turns;       // while the engine has no id
        std::vector<int> turnsAfter;  // once it has, before the timer's run
        int lastShown;                // -1: no page-shown record
        int pageKind;
        Between between = kNothing;   // after the timer's run without an id
    };
    // Without the every-page flag only the turn records the page (announced, 21); with it,
    // the new page is recorded as it goes to the session (21), or, turned to before that,
    // by the activation's copy of every page (quiet, 130).
    constexpr DWORD kAll = kDvChannelAllPages | kDvChannelPublishPages;
    const Case cases[] = {{0, {2}, {}, 2, 21},    {0, {2, 1}, {}, 1, 21},   {0, {2}, {2}, 2, 21},
                          {kAll, {2}, {}, 2, 21}, {kAll, {2}, {2}, 2, 130}, {0, {2}, {}, -1, 21, kRoleLost},
                          {0, {2}, {}, -1, 21, kWhiteboard}, {kAll, {2}, {}, -1, 21, kWhiteboard}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << c.flags << " turns " << ::testing::PrintToString(c.turns)
                                          << " then " << ::testing::PrintToString(c.turnsAfter) << " between "
                                          << c.between);
        RecordingController controller;
        TrafficDrawnDocument drawn;
        CPDDocument& document = drawn.m_doc;
        CDvRemoteView view(nullptr);
        ASSERT_NO_FATAL_FAILURE(RecordInto(view, controller, &document));
        view.SetSessionState(1);
        document.SetPresenter(true);
        view.GetChannel().Start(0, &view, nullptr);
        view.GetChannel().SetFlags(c.flags);
        for (int page = 0; page < 2; ++page) {
            EXPECT_EQ(view.OnDocumentEvent(kPDEventPageAdded, page), 1);
        }
        controller.records.clear();
        std::unique_ptr<CPDPageHeader> header(document.ReadPageHeader(2));
        ASSERT_NE(header, nullptr);
        ASSERT_GT(header->GetTableRefCount(), 0);
        ASSERT_NE(document.GetCurrentPageNumber(), 2);

        controller.noIds = true;
        EXPECT_EQ(view.OnDocumentEvent(kPDEventPageAdded, 2), 1);
        for (int page : c.turns) {
            view.OnDocumentEvent(kPDEventPresenterPage, page);
        }
        view.PumpOutgoing();  // the timer's run: still no id
        auto ofPage2 = [&](const ParsedRecord& r) {
            return r.values[0] == kTrafficDoc && r.values[1] == 2 && (r.code == PD_PDU_TABLELIST || r.code == PD_PDU_PAGE);
        };
        for (const std::vector<BYTE>& bytes : controller.records) {
            EXPECT_FALSE(ofPage2(ParseRecord(bytes))) << "page 2 recorded without its ids";
        }
        if (c.between == kRoleLost) {
            document.SetPresenter(false);
            EXPECT_EQ(view.OnDocumentEvent(10022, 0), 1);  // the roles changed
        }
        const size_t sentBefore = controller.sent.size();
        if (c.between == kWhiteboard) {
            view.OnDocumentEvent(10300, kWhiteboardId);  // activated without a turn
        }
        controller.noIds = false;
        const size_t recordedBefore = controller.records.size();
        for (int page : c.turnsAfter) {
            view.OnDocumentEvent(kPDEventPresenterPage, page);
        }
        if (!c.turnsAfter.empty()) {
            // The turn records the page then and there, and with it the turn: nothing waits
            // for the timer's run.
            int shownAtTheTurn = 0;
            for (size_t i = recordedBefore; i < controller.records.size(); ++i) {
                const ParsedRecord r = ParseRecord(controller.records[i]);
                if (r.code == PD_PDU_PAGE && (r.kind == 23 || r.kind == 131) && r.values[1] == 2) {
                    ++shownAtTheTurn;
                }
            }
            EXPECT_EQ(shownAtTheTurn, 1);
        }
        view.PumpOutgoing();
        view.PumpOutgoing();

        CPDPageEntry* entry = document.FindPageEntry(2);
        ASSERT_NE(entry, nullptr);
        const DWORD blockId = static_cast<DWORD>(entry->m_blockId);
        ASSERT_GT(blockId, 100u);
        ASSERT_NE(blockId, 0xFFFFFFFFu);
        EXPECT_EQ(std::count(controller.published.begin(), controller.published.end(), blockId), 1);
        int lists = 0;
        int pages = 0;
        int pageAt = -1;
        int lastShown = -1;
        int lastShownAt = -1;
        for (size_t i = 0; i < controller.records.size(); ++i) {
            const ParsedRecord r = ParseRecord(controller.records[i]);
            if (r.code == PD_PDU_PAGE && (r.kind == 23 || r.kind == 131)) {
                EXPECT_EQ(ReadAs<CPDPagePdu>(r.data)->m_action, 8);
                lastShown = static_cast<int>(r.values[1]);
                lastShownAt = static_cast<int>(i);
                continue;
            }
            if (!ofPage2(r)) {
                continue;
            }
            int end = 0;
            if (r.code == PD_PDU_TABLELIST) {
                ++lists;
                auto list = ReadAs<CPDTableListPdu>(r.data, &end);
                ASSERT_EQ(list->m_count, header->GetTableRefCount());
                ASSERT_EQ(r.data.size(), static_cast<size_t>(end) + 6u * list->m_count);
                for (WORD k = 0; k < list->m_count; ++k) {
                    WORD table = 0;
                    DWORD dataId = 0;
                    std::memcpy(&table, r.data.data() + end + 6 * k, 2);
                    std::memcpy(&dataId, r.data.data() + end + 6 * k + 2, 4);
                    EXPECT_EQ(table, header->GetTableRef(k));
                    EXPECT_GT(dataId, 100u);
                    EXPECT_EQ(std::count(controller.published.begin(), controller.published.end(), dataId), 1);
                }
            } else {
                ++pages;
                pageAt = static_cast<int>(i);
                EXPECT_EQ(r.kind, c.pageKind);
                EXPECT_EQ(ReadAs<CPDPagePdu>(r.data)->m_action, 1);  // with its data, not blank
                EXPECT_EQ(r.values[3], blockId);
                ASSERT_GE(r.data.size(), 4u);
                DWORD written = 0;
                std::memcpy(&written, r.data.data() + r.data.size() - 4, 4);
                EXPECT_EQ(written, blockId);
            }
        }
        EXPECT_EQ(lists, 1);
        EXPECT_EQ(pages, 1);
        EXPECT_TRUE(document.IsPageSent(2));
        // The session got the page once, under the id the recording names.
        std::vector<DWORD> sentIds;
        for (const auto& sent : controller.sent) {
            if (PDPeekPduCode(sent.bytes.data(), static_cast<int>(sent.bytes.size())) == PD_PDU_PAGE) {
                auto message = ReadAs<CPDPagePdu>(sent.bytes);
                if (message->m_action == 1 && message->m_page == 2) {
                    DWORD id = 0;
                    std::memcpy(&id, sent.bytes.data() + sent.bytes.size() - 4, 4);
                    sentIds.push_back(id);
                }
            }
        }
        EXPECT_EQ(sentIds, std::vector<DWORD>{blockId});
        EXPECT_EQ(lastShown, c.lastShown);
        if (c.between != kNothing) {
            // Attendees are not turned back to the page either.
            bool activated = false;
            for (size_t i = sentBefore; i < controller.sent.size(); ++i) {
                const auto& bytes = controller.sent[i].bytes;
                const BYTE code = PDPeekPduCode(bytes.data(), static_cast<int>(bytes.size()));
                if (code == PD_PDU_DOCUMENT && ReadAs<CPDDocumentPdu>(bytes)->m_documentId == kWhiteboardId) {
                    activated = true;
                }
                if (code == PD_PDU_PAGE) {
                    EXPECT_NE(ReadAs<CPDPagePdu>(bytes)->m_action, 8) << "a turn sent at " << i;
                }
            }
            EXPECT_EQ(activated, c.between == kWhiteboard);
            bool activationRecorded = false;
            for (const std::vector<BYTE>& bytes : controller.records) {
                const ParsedRecord r = ParseRecord(bytes);
                activationRecorded = activationRecorded || (r.code == PD_PDU_DOCUMENT && r.values[0] == kWhiteboardId);
            }
            EXPECT_EQ(activationRecorded, c.between == kWhiteboard);
        }
        if (c.lastShown == 2) {
            EXPECT_GT(lastShownAt, pageAt);
        }
        document.SetPresenter(false);
        view.GetChannel().Stop();
        view.m_document = nullptr;
        EndRecording(view);
    }
}

}  // namespace

namespace {

std::vector<std::pair<int, DWORD_PTR>> g_viewMoveCallouts;
long ViewMoveCallout(PDCallbackType type, PDCallbackCommand command, void* value1, void* value2) {
    if (type == 3 && command == 203 && reinterpret_cast<DWORD_PTR>(value1) == 1) {
        g_viewMoveCallouts.emplace_back(command, reinterpret_cast<DWORD_PTR>(value2));
    }
    return 0;
}

// What a view message carries after it: the anchor, then the zoom as a 32-bit float.
std::vector<BYTE> ViewMoveTrailing(std::initializer_list<LONG> pair, bool zoom, float value) {
    std::vector<BYTE> bytes;
    for (LONG v : pair) {
        const auto* p = reinterpret_cast<const BYTE*>(&v);
        bytes.insert(bytes.end(), p, p + sizeof v);
    }
    if (zoom) {
        const auto* p = reinterpret_cast<const BYTE*>(&value);
        bytes.insert(bytes.end(), p, p + sizeof value);
    }
    return bytes;
}

TEST_F(Traffic, ViewMovesAndChecksCarryWhatTheirKindSays) {
    struct Case {
        bool check;
        int kind;
        BYTE action;
        DWORD value;
        std::vector<BYTE> trailing;
    };
    const CDvViewMove base{1, 0, -40, 75, 1.5};
    const Case cases[] = {
        {false, 1, 4, 0, {}},
        {false, 2, 5, 0, ViewMoveTrailing({-40, 75}, false, 0)},
        {false, 3, 7, 0, ViewMoveTrailing({-40, 75}, true, 1.5f)},
        {true, 0, 9, 0, ViewMoveTrailing({-40, 75}, true, 1.5f)},
        {true, 1, 9, 1, {}},
        {true, 2, 9, 2, ViewMoveTrailing({-40, 75}, false, 0)},
        {true, 5, 9, 5, {}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << (item.check ? "check " : "move ") << item.kind);
        controller.sent.clear();
        CDvViewMove move = base;
        move.kind = item.kind;
        if (item.check) {
            view.SendViewCheck(move);
        } else {
            view.SendViewMoved(move);
        }
        ASSERT_EQ(controller.sent.size(), 1u);
        int end = 0;
        auto message = ReadAs<CPDViewCommandPdu>(controller.sent[0].bytes, &end);
        EXPECT_EQ(message->m_action, item.action);
        EXPECT_EQ(message->m_page, 1u);
        EXPECT_EQ(message->m_documentId, kTrafficDoc);
        EXPECT_EQ(message->m_value, item.value);
        EXPECT_EQ(std::vector<BYTE>(controller.sent[0].bytes.begin() + end, controller.sent[0].bytes.end()),
                  item.trailing);
    }
}

TEST_F(Traffic, AViewMoveAwaitsTheParticipantsThatShowDocumentsAndACheckAlwaysWaits) {
    PDSetHostCallback(&ViewMoveCallout);
    g_viewMoveCallouts.clear();
    host.active = &document;
    const CDvViewMove move{0, 2, 10, 20, 1.0};
    // Only the meeting's host and a silent node: nobody to wait for.
    for (auto [kind, node] : {std::pair<DWORD, DWORD>{kPDClientHost, kHost}, {kPDClientSilent, 0x71}}) {
        auto record = ClientRecord(kind, node);
        ArmParticipant added{0, record.data(), static_cast<uint32_t>(record.size())};
        view.OnParticipants(1, &added, 0, nullptr);
    }
    view.SendViewMoved(move);
    EXPECT_EQ(view.GetAwaitedNodes().GetSize(), 0);
    EXPECT_EQ(view.IsAwaiting(), 0);
    EXPECT_TRUE(g_viewMoveCallouts.empty());

    for (auto [kind, node] : {std::pair<DWORD, DWORD>{kPDClientAttendee, 0x72}, {kPDClientPresenter, 0x73}}) {
        auto record = ClientRecord(kind, node);
        ArmParticipant added{0, record.data(), static_cast<uint32_t>(record.size())};
        view.OnParticipants(1, &added, 0, nullptr);
    }
    view.SendViewMoved(move);
    ASSERT_EQ(view.GetAwaitedNodes().GetSize(), 2);
    EXPECT_NE(view.GetAwaitedNodes().Find(0x72), -1);
    EXPECT_NE(view.GetAwaitedNodes().Find(0x73), -1);
    EXPECT_EQ(view.IsAwaiting(), 1);
    ASSERT_EQ(g_viewMoveCallouts.size(), 1u);
    EXPECT_EQ(g_viewMoveCallouts[0].second, 2u);

    // Sent to one node, the move keeps the list it has.
    view.SetReplyNode(0x72);
    controller.sent.clear();
    view.SendViewMoved(move);
    view.SetReplyNode(0);
    ASSERT_EQ(controller.sent.size(), 1u);
    EXPECT_EQ(controller.sent[0].target, 0x72u);
    EXPECT_EQ(ReadAs<CPDViewCommandPdu>(controller.sent[0].bytes)->m_value, 0x72u);
    EXPECT_EQ(view.GetAwaitedNodes().GetSize(), 2);
    EXPECT_EQ(g_viewMoveCallouts.size(), 1u);

    // A check waits whoever is in the session.
    g_viewMoveCallouts.clear();
    view.OnViewAnswer(0x72);
    view.OnViewAnswer(0x73);
    EXPECT_EQ(view.IsAwaiting(), 0);
    view.SendViewCheck(move);
    EXPECT_EQ(view.IsAwaiting(), 1);
    ASSERT_EQ(g_viewMoveCallouts.size(), 3u);
    EXPECT_EQ(g_viewMoveCallouts[2].second, 2u);
    PDSetHostCallback(nullptr);
    host.active = nullptr;
}

// A document's node that keeps what it was asked to publish.
class NoticeNode : public IPDDocumentNode {
public:
    IPDPageNode* FindPageNode(int) override { return nullptr; }
    bool PublishData(DWORD type, DWORD option, const BYTE*, DWORD size) override {
        published.push_back({type, option, size});
        return true;
    }
    std::vector<std::vector<DWORD>> published;
};

// The first appended page of a document that shares no resource tables makes the document
// publish its empty notice; a later page, a blank page or a sharing document publish none.
TEST_F(Traffic, TheFirstAppendedPageOfADocumentThatSharesNoTablesPublishesItsNotice) {
    NoticeNode node;
    document.SetDocumentNode(&node);
    struct Case {
        const char* name;
        BYTE share;
        BYTE action;
        DWORD page;
        size_t notices;
    } cases[] = {
        {"shares_no_tables", 0, 1, 0, 1},
        {"later_page", 0, 1, 1, 0},
        {"blank_page", 0, 2, 0, 0},
        {"shares_tables", 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        node.published.clear();
        document.m_shareResourceTables = c.share;
        CPDPagePdu message;
        message.m_action = c.action;
        message.m_page = c.page;
        message.m_documentId = kTrafficDoc;
        CPDPageHeader header;
        header.m_pageNumber = static_cast<WORD>(c.page);
        CPDMemArchive trailing;
        ASSERT_TRUE(header.Write(trailing, &document, kPDModeByDocument));
        std::vector<BYTE> tail = ArchiveBytes(trailing);
        PutDword(tail, 0);
        PutDword(tail, 400 + c.page);
        EXPECT_EQ(Receive(Wire(message, tail), kOther), 0);
        ASSERT_EQ(node.published.size(), c.notices);
        if (c.notices) {
            EXPECT_EQ(node.published[0], (std::vector<DWORD>{kPDPublicDocumentNotice, kPDPublicDocumentRoom, 0}));
        }
    }
    document.m_shareResourceTables = 1;
    document.SetDocumentNode(nullptr);
}

// A session that encodes: each byte turned with 0x5A, and the flags say so.
class EncodingController : public TrafficController {
public:
    int Control(int code, uint32_t pair[2]) override {
        if (code == kArmControlQueryFlags && pair) {
            pair[1] = kArmFlagEncoded;
        }
        return 0;
    }
    int Encode(uint32_t, uint32_t size, const void* data, uint32_t* outSize, void** out, uint32_t) override {
        return Turn(size, data, outSize, out);
    }
    int Decode(uint32_t, uint32_t size, const void* data, uint32_t* outSize, void** out, uint32_t) override {
        return Turn(size, data, outSize, out);
    }
    int FreeBuffer(void* buffer) override {
        std::free(buffer);
        return 0;
    }

private:
    static int Turn(uint32_t size, const void* data, uint32_t* outSize, void** out) {
        auto* copy = static_cast<BYTE*>(std::malloc(size ? size : 1));
        if (!copy) {
            return 1;
        }
        for (uint32_t i = 0; i < size; ++i) {
            copy[i] = static_cast<BYTE>(static_cast<const BYTE*>(data)[i] ^ 0x5A);
        }
        *out = copy;
        *outSize = size;
        return 0;
    }
};

// One side of an encoding session: its own view, controller and documents.
struct EncodingSide {
    EncodingSide() {
        view.SetPlayback(true);
        EXPECT_TRUE(view.SetNodeController(&controller));
        view.SetPlayback(false);
        view.SetSessionState(1);
        view.SetPresenterNode(kPresenter);
        view.GetEnrollParams().defaultDestination = 1;
        view.SetSharingHost(&host);
    }
    ~EncodingSide() {
        Use();
        view.SetPlayback(true);
        view.SetNodeController(nullptr);
        view.m_document = nullptr;
        view.SetSharingHost(nullptr);
        PDSetSharingView(nullptr);
    }
    // The module's codec and encoded flag are those of the view in use.
    void Use() {
        PDSetSharingView(&view);
        CDvRemoteView::QueryEncoding();
    }
    EncodingController controller;
    TrafficHost host;
    CDvRemoteView view{nullptr};
};

bool Holds(const std::vector<BYTE>& bytes, const void* text, size_t size) {
    const auto* begin = static_cast<const BYTE*>(text);
    return std::search(bytes.begin(), bytes.end(), begin, begin + size) != bytes.end();
}

// While the session encodes, a shared document's name and header strings, a page's header
// title and title, its store's annotations and an annotation added later travel encoded
// (none of their texts is on the wire in the clear), and a viewer of the same session reads
// them back as they were.
TEST(TrafficEncoded, AnEncodingSessionCarriesDocumentsPagesTitlesAndAnnotationsEncoded) {
    EncodingSide sender;
    CPDDocument document(nullptr);
    document.SetDocumentId(static_cast<int>(kTrafficDoc));
    document.SetName("Quarterly");
    auto* file = new CPDFileHeader;
    file->m_pageCount = 1;
    const std::u16string author = u"Author Name";
    file->SetString1(author.c_str(), static_cast<int>(author.size()));
    document.ReplaceFileHeader(file);
    document.SetPageCount(1);
    auto* entry = new CPDPageEntry;
    entry->m_pageNumber = 0;
    entry->m_receivedHeader = new CPDPageHeader;
    entry->m_receivedHeader->m_right = 9600;
    entry->m_receivedHeader->m_bottom = 7200;
    const std::u16string headerTitle = u"Header Title";
    entry->m_receivedHeader->SetTitle(headerTitle.c_str());
    ASSERT_TRUE(document.AddPageEntry(entry));
    document.AddPageTitle(0, "Opening Slide");
    auto* store = new CPDPageObjectStore(&document, 0);
    ASSERT_TRUE(document.AddPageObjectStore(store));
    CPDObject* rect = MakeAnnotation(document, kRectType);
    rect->SetOwnerId(document.GetLocalUser());
    ASSERT_NE(store->AddObject(rect), 0u);
    sender.view.m_document = &document;
    sender.host.active = &document;
    sender.host.made.clear();
    sender.Use();
    ASSERT_TRUE(CDvRemoteView::IsDataEncoded());
    // The sending view finds the document among the application's open ones.
    struct OpenHost : TrafficHost {
        std::vector<CPDDocBase*> GetOpenDocuments() override { return {open}; }
        CPDDocBase* open = nullptr;
    } senderHost;
    senderHost.open = &document;
    sender.view.SetSharingHost(&senderHost);
    ASSERT_TRUE(sender.view.SendDocument(kTrafficDoc));
    sender.view.PublishNewPage(kTrafficDoc, 0);
    CPDObject* added = MakeAnnotation(document, kRectType);
    added->SetOwnerId(document.GetLocalUser());
    added->SetKey(77);
    sender.view.SendObjectAdded(0, 2, added, kTrafficDoc);
    sender.view.PumpOutgoing();
    ASSERT_GE(sender.controller.sent.size(), 4u);
    std::vector<BYTE> wire;
    for (const auto& sent : sender.controller.sent) {
        wire.insert(wire.end(), sent.bytes.begin(), sent.bytes.end());
    }
    EXPECT_FALSE(Holds(wire, "Quarterly", 9));
    EXPECT_FALSE(Holds(wire, "Opening Slide", 13));
    EXPECT_FALSE(Holds(wire, author.data(), author.size() * 2));
    EXPECT_FALSE(Holds(wire, headerTitle.data(), headerTitle.size() * 2));
    // The annotations go as encoded records, not as rectangles.
    std::unique_ptr<CPDObject> plainRect(MakeAnnotation(document, kRectType));
    CPDMemArchive plain;
    plainRect->SetKey(77);
    plainRect->SetOwnerId(document.GetLocalUser());
    ASSERT_TRUE(plainRect->Write(plain, kPDModeByDocument));
    EXPECT_FALSE(Holds(wire, plain.GetData(), static_cast<size_t>(plain.GetLength())));
    CPDMemArchive plainStored;
    ASSERT_TRUE(rect->Write(plainStored, kPDModeByDocument));
    EXPECT_FALSE(Holds(wire, plainStored.GetData(), static_cast<size_t>(plainStored.GetLength())));
    CPDMemArchive expectedStore;
    ASSERT_TRUE(store->Write(expectedStore, kPDModeByDocument));
    sender.view.SetSharingHost(nullptr);

    EncodingSide receiver;
    receiver.Use();
    for (const auto& sent : sender.controller.sent) {
        EXPECT_EQ(receiver.view.OnSharingData(2, sent.bytes.data(), static_cast<DWORD>(sent.bytes.size()), kPresenter),
                  0);
    }
    ASSERT_EQ(receiver.host.made.size(), 1u);
    CPDDocument& got = *receiver.host.made[0];
    EXPECT_STREQ(got.GetName(), "Quarterly");
    ASSERT_NE(got.GetFileHeader(), nullptr);
    ASSERT_EQ(got.GetFileHeader()->GetStringLength(0), author.size());
    EXPECT_EQ(std::u16string(got.GetFileHeader()->GetString(0)), author);
    ASSERT_NE(got.FindPageTitle(0), nullptr);
    EXPECT_STREQ(got.FindPageTitle(0), "Opening Slide");
    CPDPageEntry* gotEntry = got.FindPageEntry(0);
    ASSERT_NE(gotEntry, nullptr);
    ASSERT_NE(gotEntry->m_receivedHeader, nullptr);
    EXPECT_EQ(gotEntry->m_receivedHeader->GetTitle(), headerTitle);
    CPDPageObjectStore* gotStore = got.FindPageObjectStore(0);
    ASSERT_NE(gotStore, nullptr);
    // The store as published, then the annotation added after it.
    ASSERT_NE(gotStore->FindObject(77, document.GetLocalUser()), nullptr);
    EXPECT_EQ(gotStore->FindObject(77, document.GetLocalUser())->GetType(), kRectType);
    ASSERT_TRUE(gotStore->RemoveObject(77, document.GetLocalUser()));
    CPDMemArchive gotBytes;
    ASSERT_TRUE(gotStore->Write(gotBytes, kPDModeByDocument));
    EXPECT_EQ(ArchiveBytes(gotBytes), ArchiveBytes(expectedStore));
    delete added;
}

// While the session encodes, a peer's new title arrives turned by the session's codec: the
// document takes the title as the peer typed it.
TEST(TrafficEncoded, ARenameFromAPeerIsDecodedBeforeTheDocumentTakesIt) {
    EncodingSide receiver;
    receiver.Use();
    ASSERT_TRUE(CDvRemoteView::IsDataEncoded());
    CPDDocument document(nullptr);
    document.SetDocumentId(static_cast<int>(kTrafficDoc));
    document.SetName("Before");
    struct OpenHost : TrafficHost {
        std::vector<CPDDocBase*> GetOpenDocuments() override { return {open}; }
        CPDDocBase* open = nullptr;
    } host;
    host.open = &document;
    receiver.view.SetSharingHost(&host);
    const std::string plain = "Budget 2027";
    std::string turned = plain;
    for (char& c : turned) {
        c = static_cast<char>(c ^ 0x5A);
    }
    CPDDocumentPdu rename;
    rename.m_action = 4;
    rename.m_documentId = kTrafficDoc;
    rename.m_value = static_cast<DWORD>(turned.size());
    CPDMemArchive ar;
    ASSERT_TRUE(rename.Write(ar, nullptr, kPDPduWriteLatest));
    ar.Write(turned.data(), static_cast<int>(turned.size()));
    const BYTE* data = static_cast<const BYTE*>(ar.GetData());
    EXPECT_EQ(receiver.view.OnSharingData(2, data, static_cast<DWORD>(ar.GetLength()), kPresenter), 0);
    EXPECT_STREQ(document.GetName(), plain.c_str());
    receiver.view.SetSharingHost(nullptr);
}

}  // namespace
