// Viewers joined through the engine module: enrolment, the node-addressed envelope,
// shared blocks and global ids, against the in-process and the Redis back end, and two
// viewer processes over Redis.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../document/host_callback.h"
#include "../../model/archive.h"
#include "../../model/memory_block.h"
#include "../../model/object_table.h"
#include "../../model/page_object_store.h"
#include "../../model/tests/test_document.h"
#include "../../objects/annotation_objects.h"
#include "../../objects/object_classes.h"
#include "clock_sync.h"
#include "comm.h"
#include "data_trans.h"
#include "node.h"
#include "pdu.h"
#include "redis_test_server.h"
#include "remote_view.h"
#include "session_member.h"
#include "share_buffer.h"
#include "share_globals.h"

namespace {

// Joins viewers to a conference through the engine module, then checks what they sent from the
// engine's call log and what arrived from nodes that record their messages. A Viewer pairs a
// session view with a small node tree, and pumping it lets arriving messages land in
// TestNode::received. The sharing view and root are process-wide, so a viewer must be the active
// one before its nodes send. The Session fixture prepares back end, clock and conference name, and
// runs its tests in process and on Redis. The process test starts this same program again as a
// second viewer.
constexpr uint64_t kFixedTime = 0x01DB2C3D4E5F6071ull;
// Goes over the wire little-endian, as 01 00 01 00, first in the path of node ids that addresses a
// message.
constexpr DWORD kDocId = 0x00010001;
constexpr int kDataId = 5;

// Stands in for the clock through PDSetTimeSource, so that the time inside a stamp is known
// beforehand and whole messages can be compared byte for byte.
uint64_t FixedTime() { return kFixedTime; }

// Fetches the text the engine keeps for this controller, one call per line; empty when there is no
// controller or the module lacks the export. The result is a string of its own, so a test can hold
// an earlier log against a later one.
std::string CallLog(IArmNodeController* controller) {
    static HMODULE module = LoadLibraryA("MBCARMCL.DLL");
    auto log = reinterpret_cast<PFN_MBArmCallLog>(reinterpret_cast<void (*)()>(GetProcAddress(module, "MBArmCallLog")));
    return log && controller ? log(controller) : "";
}

// What reached a node.
struct Received {
    DWORD code = 0;
    // Stays empty unless the message's value is kPDNodeValueStamped.
    std::vector<BYTE> stamp;
    std::string blob;
    std::string data;
    DWORD dataId = 0;
    // Copies of the item structs, whose `info` members still point at the message's memory. Tests
    // read the text from `info` below, which is copied while the message is being handled.
    std::vector<PDSharedDataItem> blocks;
    std::string info;
};

// Records what the tree delivers to it, in order of arrival, and answers with the id it was given,
// so that a message's path of ids finds it.
class TestNode : public CPDNodeBase {
public:
    TestNode(CPDNodeBase* parent, DWORD id) : CPDNodeBase(parent), m_id(id) {}
    DWORD GetNodeID() override { return m_id; }
    // Copies everything out during the call and keeps no pointer to the message itself. Parts the
    // message lacks leave their fields empty, so a test can tell a body read from the receiver
    // (`blob`) from block data (`data`).
    int OnNodeMessage(PDNodeMessage* message) override {
        Received r;
        r.code = message->code;
        if (message->receiver) {
            // The stamp lies before the blob in the body, so it has to be read first; otherwise
            // ReadBlob would start on the stamp's bytes.
            if (message->value == kPDNodeValueStamped) {
                r.stamp.resize(kPDClockStampSize);
                message->receiver->Read(r.stamp.data(), kPDClockStampSize);
            }
            const BYTE* blob = nullptr;
            DWORD length = 0;
            if (message->receiver->ReadBlob(blob, length)) {
                r.blob.assign(reinterpret_cast<const char*>(blob), length);
            }
        }
        if (message->data) {
            r.data.assign(reinterpret_cast<const char*>(message->data), message->dataLength);
            r.dataId = message->dataId;
        }
        // The null test sits in the loop condition, so a count without a block array records
        // nothing. With several blocks, `info` ends up with the last one that has any.
        for (DWORD i = 0; message->blocks && i < message->count; ++i) {
            r.blocks.push_back(message->blocks[i]);
            if (message->blocks[i].info) {
                r.info.assign(reinterpret_cast<const char*>(message->blocks[i].info),
                              message->blocks[i].infoLength);
            }
        }
        received.push_back(r);
        return 0;
    }
    // Takes every notice by returning true, and keeps its option and data id for the test to
    // compare.
    bool OnSharedDataNotice(int option, DWORD dataId, DWORD, const BYTE*, DWORD) override {
        notices.push_back({static_cast<DWORD>(option), dataId});
        return true;
    }

    std::vector<Received> received;
    std::vector<std::pair<DWORD, DWORD>> notices;

private:
    DWORD m_id;
};

// One viewer: its session view and its tree (document, page node, rich-media node).
struct Viewer {
    // Builds the path kDocId, 2, 7. Two viewers get the same ids, which is why what a.kvf sends
    // turns up at b.kvf.
    Viewer() {
        doc = new TestNode(&root, kDocId);
        page = new TestNode(doc, 2);
        kvf = new TestNode(page, 7);
    }
    // The body runs before the members are destroyed, so root and view go down while the sharing
    // globals name this viewer and not another one of the same test.
    ~Viewer() { Activate(); }

    // Must come before a node of this viewer sends whenever another viewer was pumped since, as
    // that pump leaves the other one active.
    void Activate() {
        PDSetSharingView(&view);
        PDSetSharingRoot(&root);
    }
    // Activates first, so that messages handled inside the pump meet this viewer's view and root.
    // Returns 0 without pumping while the view has no controller, as before enrolment.
    int PumpOnce(int ms = 0) {
        Activate();
        return view.GetNodeController() ? SessionEnginePump()(view.GetNodeController(), ms) : 0;
    }
    // Pumps this viewer alone, in rounds of 20 ms, and tests the condition before each round, so a
    // condition already met costs no pump.
    template <typename F>
    bool PumpUntil(F done) {
        // A ceiling for a hang, not a measure: on a loaded machine the other viewer process may
        // take seconds to get its turn.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < end) {
            PumpOnce(20);
        }
        // Asked once more, so that a condition met by the last round counts even if the time ran
        // out in it.
        return done();
    }
    // Enroll returning 0 only starts the session; state 1 arrives through the pump, so both are
    // needed before the viewer can be used.
    bool Join(const std::string& conf) {
        Activate();
        if (view.Enroll(0, 7, 9, 42, conf.c_str()) != 0) {
            return false;
        }
        return PumpUntil([&] { return view.GetSessionState() == 1; });
    }
    std::string Log() { return CallLog(view.GetNodeController()); }

    // Declared before root, so it is built first and destroyed last of the two.
    CDvRemoteView view{nullptr};
    CPDNodeBase root{nullptr};
    TestNode* doc;
    TestNode* page;
    TestNode* kvf;
};

// Yields only lines closed by a newline: "a\nb\nc" gives "a" and "b". Empty lines are kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The sends of a call log (each follows a switch of the encoding).
std::vector<std::string> Sends(const std::string& text) {
    std::vector<std::string> sends;
    for (const std::string& line : Lines(text)) {
        // rfind with position 0 tries the start of the line only, which makes it a prefix test.
        if (line.rfind("SendData(", 0) == 0) sends.push_back(line);
    }
    return sends;
}

// Upper case, high half first, to match the bytes in the engine's log: 0x2A becomes "2A".
std::string Hex(const std::vector<BYTE>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (BYTE b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// Type, command and first value of each host call, in order; SetUp empties it so that a test sees
// only its own calls.
std::vector<std::tuple<int, int, DWORD_PTR>> g_hostCalls;
// The value is a number carried in a pointer, so it is stored as an integer and not dereferenced.
long RecordHost(PDCallbackType type, PDCallbackCommand command, void* v1, void*) {
    g_hostCalls.emplace_back(type, command, reinterpret_cast<DWORD_PTR>(v1));
    return 0;
}

// The parameter picks the back end. Viewers are locals of the test bodies, so they are gone by
// TearDown, while the server, a member, is still running then.
class Session : public ::testing::TestWithParam<SessionBackend> {
protected:
    // The back end is named before a viewer can enrol. A failed assertion here skips the test
    // body, but TearDown still runs, possibly with no server.
    void SetUp() override {
        ASSERT_NE(SessionEnginePump(), nullptr);
        ASSERT_TRUE(SessionStartBackend(GetParam(), &m_server));
        m_conf = SessionConferenceName("session");
        PDSetTimeSource(&FixedTime);
        PDSetAppModeSource(nullptr);
        g_hostCalls.clear();
    }
    // Asks the server for its command count before the fixture destroys it.
    void TearDown() override {
        EXPECT_TRUE(SessionBackendWasUsed(GetParam(), m_server.get()));
        PDSetTimeSource(nullptr);
        PDSetHostCallback(nullptr);
        unsetenv("PD_ARM_SERVER");
    }

    // Null for the in-process back end.
    std::unique_ptr<RedisTestServer> m_server;
    std::string m_conf;
};

TEST_P(Session, EnrollRunsTheEngineSequenceAndReportsTheState) {
    // Set before the viewer enrols, so that the initial report of state 0 is caught too.
    PDSetHostCallback(&RecordHost);
    Viewer a;
    ASSERT_TRUE(a.Join(m_conf));
    auto lines = Lines(a.Log());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Enroll");
    EXPECT_EQ(lines[1], "JoinConference(" + m_conf + ",7,3)");
    EXPECT_EQ(lines[2], "Control(-230)");
    EXPECT_EQ(lines[3], "AttachSession(" + m_conf + ",7)");
    // The body is 46 bytes long and opens with that length, 2E 00 00 00. Only the start is
    // compared here; the next check finds 8 as 08 00 00 00 and the user id 42, the fourth Enroll
    // argument, as 2A 00 00 00.
    EXPECT_EQ(lines[4].rfind("RegisterProperty(6,9,c_session_id,46:2E0000000001", 0), 0u) << lines[4];
    // Kind 8 (attendee), user id 42, then the own node.
    EXPECT_NE(lines[4].find("2E0000000001080000002A000000"), std::string::npos);
    // Other host commands may come in between, so only the state reports are picked out before
    // their order is checked: first 0, then 1.
    std::vector<std::tuple<int, int, DWORD_PTR>> states;
    for (const auto& call : g_hostCalls) {
        if (std::get<1>(call) == kDvHostSessionState) states.push_back(call);
    }
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], std::make_tuple(0, 202, DWORD_PTR{0}));
    EXPECT_EQ(states[1], std::make_tuple(0, 202, DWORD_PTR{1}));
    EXPECT_TRUE(a.view.IsRegistered());
    EXPECT_EQ(a.view.GetEnrollParams().defaultDestination, kArmConferenceChannel);
}

TEST_P(Session, StampedNodeMessageIsFortyFourBytesAndReachesTheSameNode) {
    Viewer a, b;
    ASSERT_TRUE(a.Join(m_conf));
    ASSERT_TRUE(b.Join(m_conf));
    a.Activate();
    ASSERT_TRUE(a.kvf->GetDataTrans()->SendNodeMessage(kPDNodeValueStamped,
                                                       reinterpret_cast<const BYTE*>("abc"), 3, 1, 0));
    // The twelve bytes from offset 12 are the path, after its count of 3: kDocId, 2 and 7, each
    // little-endian. The stamp starts at offset 28 with the single 0 byte.
    std::vector<BYTE> expected = {0x07, 0x08, 0x00, 0x22, 0, 0, 0, 0, 3, 0, 0, 0, 0x01, 0x00, 0x01, 0x00,
                                  2, 0, 0, 0, 7, 0, 0, 0, 4, 0, 0, 0, 0x00};
    // Lowest byte first, so the time goes out as 71 60 5F 4E 3D 2C DB 01.
    for (int i = 0; i < 8; ++i) expected.push_back(static_cast<BYTE>(kFixedTime >> (8 * i)));
    // The blob's length, 3, in four bytes, then "abc". The total is 28 + 9 + 4 + 3 = 44.
    for (int x : {3, 0, 0, 0, 0x61, 0x62, 0x63}) expected.push_back(static_cast<BYTE>(x));
    ASSERT_EQ(expected.size(), 44u);
    std::string sent = "SendData(1,1,44:" + Hex(expected) + ")";
    EXPECT_NE(a.Log().find(sent), std::string::npos) << a.Log();

    ASSERT_TRUE(b.PumpUntil([&] { return !b.kvf->received.empty(); }));
    const Received& r = b.kvf->received[0];
    EXPECT_EQ(r.code, 204u);
    // Offsets 28 to 36: the 0 byte and the eight time bytes, nine in all.
    EXPECT_EQ(r.stamp, std::vector<BYTE>(expected.begin() + 28, expected.begin() + 37));
    EXPECT_EQ(r.blob, "abc");
    // The nodes above the addressed one are only passed through and get no message of their own.
    EXPECT_TRUE(b.doc->received.empty());
    EXPECT_TRUE(a.kvf->received.empty());  // the sender does not hear itself
}

TEST_P(Session, SharedBlockIsAnnouncedThenRequestedAndDelivered) {
    Viewer a, b;
    ASSERT_TRUE(a.Join(m_conf));
    ASSERT_TRUE(b.Join(m_conf));
    a.Activate();
    CPDMemBlock block(7);
    block.Write(0, "payload", 7);
    const BYTE info[] = {'i', 'n', 'f'};
    ASSERT_TRUE(a.kvf->GetDataTrans()->SendBlockData(kDataId, block.GetHandle(), info, 3, false));
    // The data id is already published by this node, so sharing it a second time is refused.
    EXPECT_FALSE(a.kvf->GetDataTrans()->SendBlockData(kDataId, block.GetHandle(), info, 3, false));
    auto published = a.kvf->GetDataTrans()->GetPublished();
    ASSERT_EQ(published.size(), 1u);
    // Each published entry pairs the data id with the global id the block got; the receiver must
    // see the same global id.
    DWORD globalId = published[0].second;

    ASSERT_TRUE(b.PumpUntil([&] { return !b.kvf->received.empty(); }));
    const Received& notice = b.kvf->received[0];
    // The announcement brings ids and info but not the content, which comes only on request.
    EXPECT_EQ(notice.code, 102u);
    ASSERT_EQ(notice.blocks.size(), 1u);
    EXPECT_EQ(notice.blocks[0].dataId, static_cast<DWORD>(kDataId));
    EXPECT_EQ(notice.blocks[0].globalId, globalId);
    EXPECT_EQ(notice.info, "inf");
    EXPECT_EQ(b.kvf->notices, (std::vector<std::pair<DWORD, DWORD>>{{2, kDataId}}));
    const CPDBlockRecord* record = b.kvf->GetDataTrans()->FindBlockRecord(kDataId);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->accepted, 1);

    b.Activate();
    // Only an announced id can be requested; 6 was never shared.
    EXPECT_FALSE(b.kvf->GetDataTrans()->RequestBlockData(kDataId + 1));
    // True means the request went out. The content follows through the pump as a message of code
    // 1.
    ASSERT_TRUE(b.kvf->GetDataTrans()->RequestBlockData(kDataId));
    ASSERT_TRUE(b.PumpUntil([&] { return b.kvf->received.size() == 2; }));
    EXPECT_EQ(b.kvf->received[1].code, 1u);
    EXPECT_EQ(b.kvf->received[1].data, "payload");
    EXPECT_EQ(b.kvf->received[1].dataId, static_cast<DWORD>(kDataId));

    // Withdrawn: the receiver forgets it.
    a.Activate();
    EXPECT_FALSE(a.kvf->GetDataTrans()->RemoveBlockData(kDataId + 1));
    ASSERT_TRUE(a.kvf->GetDataTrans()->RemoveBlockData(kDataId));
    ASSERT_TRUE(b.PumpUntil([&] { return b.kvf->received.size() == 3; }));
    EXPECT_EQ(b.kvf->received[2].code, 105u);
    EXPECT_TRUE(b.kvf->GetDataTrans()->GetPublished().empty());
}

TEST_P(Session, PublicAndPrivateDataGoToTheirTargets) {
    Viewer a;
    ASSERT_TRUE(a.Join(m_conf));
    a.Activate();
    auto* trans = a.kvf->GetDataTrans();
    ASSERT_TRUE(trans->SetPublicData(kPDOptActivated, 1, 0, nullptr, 0, nullptr, 0, 0, 0));
    ASSERT_TRUE(trans->SetPublicData(kPDOptSet, 1, 3, reinterpret_cast<const BYTE*>("x"), 1, nullptr, 0, 0, 0));
    auto lines = Sends(a.Log());
    ASSERT_GE(lines.size(), 2u);
    // Counted from the end, because joining may have sent something before these two.
    EXPECT_EQ(lines[lines.size() - 2].rfind("SendData(65535,2,", 0), 0u);
    EXPECT_EQ(lines.back().rfind("SendData(1,2,", 0), 0u);

    // An attendee sends private data to the presenter first, then to the fixed target.
    a.view.SetPresenterNode(0x12345);
    // The later checks count from here: two sends while another node presents, then one more as
    // presenter, so before + 3.
    size_t before = Sends(a.Log()).size();
    ASSERT_TRUE(trans->SetPrivateData(kPDOptSet, 1, 0, nullptr, 0, nullptr, 0));
    lines = Sends(a.Log());
    ASSERT_EQ(lines.size(), before + 2);
    // 74565 is 0x12345, the presenter set above.
    EXPECT_EQ(lines[before].rfind("SendData(74565,2,", 0), 0u);
    EXPECT_EQ(lines[before + 1].rfind("SendData(65535,2,", 0), 0u);
    // The presenter itself sends once.
    a.view.SetPresenterNode(a.view.GetSelfNodeData());
    ASSERT_TRUE(trans->SetPrivateData(kPDOptSet, 1, 0, nullptr, 0, nullptr, 0));
    EXPECT_EQ(Sends(a.Log()).size(), before + 3);
    // Recording only: nothing goes to the engine.
    ASSERT_TRUE(trans->SendNodeMessage(9, nullptr, 0, 1, kPDTargetRecordingOnly));
    EXPECT_EQ(Sends(a.Log()).size(), before + 3);
}

// Keeps each grant as count and first id; a grant of 4 from id n covers n to n + 3.
class Requester : public IPDGlobalIdRequester {
public:
    void OnGlobalIds(WORD count, DWORD first) override { grants.emplace_back(count, first); }
    std::vector<std::pair<WORD, DWORD>> grants;
};

TEST_P(Session, GlobalIdRangesGoToRequestersInOrderAndStrayGrantsGoBack) {
    Viewer a;
    ASSERT_TRUE(a.Join(m_conf));
    a.Activate();
    Requester first, second;
    auto& requests = CPDGlobalIdRequests::Instance();
    // Both requests wait before the pump delivers anything, so the order of the grants is really
    // tested.
    ASSERT_TRUE(requests.Request(4, &first));
    ASSERT_TRUE(requests.Request(4, &second));
    a.PumpOnce();
    ASSERT_EQ(first.grants.size(), 1u);
    ASSERT_EQ(second.grants.size(), 1u);
    EXPECT_EQ(first.grants[0].first, 4);
    EXPECT_EQ(second.grants[0].second, first.grants[0].second + 4);
    EXPECT_EQ(requests.WaitingCount(), 0u);

    // Only a request for 4 waits: a grant of 3 goes back, one id each.
    ASSERT_TRUE(requests.Request(4, &first));
    // Empties the spare, so that the stray grant's first id can take its place.
    CPDComm::ResetSpareId();
    // Handed in directly, as if the engine had granted the range 900 to 902.
    requests.OnGlobalIds(0, 3, 0, 900);
    EXPECT_EQ(first.grants.size(), 1u);
    EXPECT_EQ(requests.WaitingCount(), 1u);
    std::string log = a.Log();
    EXPECT_NE(log.find("FreeGlobalId(901)\nFreeGlobalId(902)\n"), std::string::npos);
    EXPECT_EQ(log.find("FreeGlobalId(900)"), std::string::npos);
    // The first went to the spare: the next id is 900 without asking the engine.
    size_t allocsBefore = Lines(log).size();
    EXPECT_EQ(CPDComm::AllocGlobalId(), 900u);
    // An unchanged line count shows that the id came from the spare.
    EXPECT_EQ(Lines(a.Log()).size(), allocsBefore);
    // Cancelling removes the waiting entry only; the engine still answers the request it was sent.
    requests.Cancel(0, &first);
    EXPECT_EQ(requests.WaitingCount(), 0u);
    a.PumpOnce();  // the outstanding range arrives with nobody waiting: given back
    EXPECT_EQ(first.grants.size(), 1u);
}

// A requester takes its count as 16 bits: a range it could not be told of is not asked for.
TEST_P(Session, GlobalIdRangesAskOnlyForWhatARequesterCanBeTold) {
    Viewer a;
    ASSERT_TRUE(a.Join(m_conf));
    a.Activate();
    Requester requester;
    auto& requests = CPDGlobalIdRequests::Instance();
    // 0x10000 would become 0 in 16 bits, so it is refused before the engine hears of it; 0xFFFF,
    // the largest count that fits, is accepted below.
    EXPECT_FALSE(requests.Request(0x10000, &requester));
    EXPECT_FALSE(requests.Request(0, &requester));
    EXPECT_EQ(requests.WaitingCount(), 0u);
    EXPECT_EQ(a.Log().find("RequestGlobalIds(65536)"), std::string::npos);
    ASSERT_TRUE(requests.Request(0xFFFF, &requester));
    a.PumpOnce();
    ASSERT_EQ(requester.grants.size(), 1u);
    EXPECT_EQ(requester.grants[0].first, 0xFFFF);
    EXPECT_NE(requester.grants[0].second, 0u);
    EXPECT_EQ(requests.WaitingCount(), 0u);
}

TEST_P(Session, EncodedBodiesRoundTripThroughTheEngine) {
    Viewer a;
    ASSERT_TRUE(a.Join(m_conf));
    a.Activate();
    void* out = nullptr;
    int size = 0;
    EXPECT_FALSE(CDvRemoteView::EncodeData(nullptr, 4, &out, &size));
    ASSERT_TRUE(CDvRemoteView::EncodeData("text", 4, &out, &size));
    char* text = nullptr;
    ASSERT_TRUE(CDvRemoteView::DecodeText(out, size, &text));
    // Only the four letters were encoded, so this also shows that the decoder ends its text with a
    // zero.
    EXPECT_STREQ(text, "text");
    // The two buffers have different release functions: decoded text goes here, encoder output to
    // FreeCodecBuffer.
    CDvRemoteView::FreeDecoded(text);
    CDvRemoteView::FreeCodecBuffer(out);

    // A message whose whole body is encoded keeps its flag and reads back through the
    // session's decoder.
    CPDPointerPdu pointer;
    pointer.m_action = 1;
    pointer.m_x = 321;
    pointer.m_y = 654;
    pointer.MarkEncoded(true);
    CPDMemArchive ar;
    pointer.Write(ar, nullptr, kPDPduWriteLatest);
    ASSERT_EQ(ar.GetData()[12] & kPDPduBodyEncoded, kPDPduBodyEncoded);
    CPDPointerPdu copy;
    CPDMemArchive in(ar.GetData(), ar.GetLength(), false);
    ASSERT_TRUE(copy.Read(in));
    EXPECT_EQ(copy.m_x, 321u);
    EXPECT_EQ(copy.m_y, 654u);
    // The read must end exactly at the end of the message; stopping short would leave bytes for
    // whatever is read next.
    EXPECT_EQ(in.GetPosition(), ar.GetLength());
}

// A page's annotations go into a sharing message through the session's encoder and come
// back through its decoder whole, even when they fill two tables.
TEST_P(Session, AnnotationTablesTravelEncodedThroughTheEngine) {
    Viewer a;
    ASSERT_TRUE(a.Join(m_conf));
    a.Activate();
    PDRegisterObjectClasses();
    TestDocument doc;
    // Makes a stroke whose colour and slope depend on the seed, so that no two in the test are
    // alike: with seed 2, point 3 is (6, -3).
    auto stroke = [&doc](int points, int seed) {
        auto* s = new CPDAnnoFreehand();
        s->SetDocument(&doc);
        s->SetOwnerId(doc.m_localUser);
        PDStrokeRecord record;
        record.penWidth = 3;
        record.color[0] = static_cast<BYTE>(seed);
        // Set to the same number as the points handed over below.
        record.count = static_cast<DWORD>(points);
        s->SetRecord(record);
        std::vector<POINT> line(static_cast<size_t>(points));
        for (int i = 0; i < points; ++i) {
            line[static_cast<size_t>(i)] = POINT{i * seed, -i};
        }
        s->SetPoints(line);
        return s;
    };
    CPDPageObjectStore drawn(&doc, 1);
    for (int i = 1; i <= 5; ++i) {
        ASSERT_NE(drawn.AddObject(stroke(1000, i)), 0u);
    }
    CPDMemArchive plain;
    ASSERT_TRUE(drawn.Write(plain, kPDModeLatest));
    // Writing leaves the position at the end, so the archive is rewound before it is read.
    plain.Seek(kPDSeekBegin, 0);
    CPDPageObjectStore full(&doc, 1);
    ASSERT_TRUE(full.Read(plain, kPDModeLatest));
    full.AddObject(stroke(1000, 6));
    full.AddObject(stroke(20, 7));
    // The rest of the test depends on this: five strokes read back plus two drawn now must spread
    // over two tables.
    ASSERT_EQ(full.GetTableCount(), 2);

    CPDMemArchive message;
    ASSERT_TRUE(full.WriteTables(message, kPDModeLatest));
    message.Seek(kPDSeekBegin, 0);
    CPDPageObjectStore received(&doc, 1);
    ASSERT_TRUE(received.ReadTables(message, kPDModeLatest));
    ASSERT_EQ(received.GetTableCount(), 2);
    int objects = 0;
    for (WORD t = 0; t < 2; ++t) {
        ASSERT_EQ(received.GetTable(t)->GetObjectCount(), full.GetTable(t)->GetObjectCount());
        for (int i = 0; i < full.GetTable(t)->GetObjectCount(); ++i, ++objects) {
            // Objects are compared by writing both out and comparing the bytes, which covers
            // whatever an object stores without naming its fields.
            CPDMemArchive want;
            CPDMemArchive got;
            full.GetTable(t)->GetEntry(i)->object->Write(want, kPDModeLatest);
            received.GetTable(t)->GetEntry(i)->object->Write(got, kPDModeLatest);
            // Must hold before memcmp, which would otherwise read past the shorter buffer.
            ASSERT_EQ(got.GetLength(), want.GetLength());
            EXPECT_EQ(std::memcmp(got.GetData(), want.GetData(), static_cast<size_t>(want.GetLength())), 0);
        }
    }
    // Five and two strokes; this also shows that the loops above did compare something.
    EXPECT_EQ(objects, 7);
    // The records went through the encoder: each table's first record is an encoded one.
    EXPECT_EQ(message.GetData()[kPDTableHeaderSize + 2], kPDTypeEncodedAnno);
}

// Runs each Session test once per back end, under names such as
// Backends/Session.EncodedBodiesRoundTripThroughTheEngine/Redis.
INSTANTIATE_TEST_SUITE_P(Backends, Session, ::testing::Values(SessionBackend::kInProcess, SessionBackend::kRedis),
                         SessionBackendName);

// The path is set before Enroll, which is when the view needs the module. The session is not
// pumped up to state 1 here.
TEST(SessionLoader, MissingEngineModuleFailsEnrolment) {
    CDvRemoteView view(nullptr);
    view.GetLoader().SetArmPath("/nonexistent/NOARM.DLL");
    // The configured path fails; the module beside the program is found instead.
    EXPECT_EQ(view.Enroll(0, 1, 1, 1, "loader"), 0);
    view.Reset();
}

// Must match the suite and name of the test below, since the parent passes it as the filter; a
// filter that matches nothing runs no test.
constexpr char kChildTest[] = "SessionChild.LateJoinerOverRedis";

// The second viewer process: joins late, says so, then gets the block announcement made
// before it joined (shared data as it stands), the stamped message sent after it joined,
// and the block; its exit code tells the parent.
TEST(SessionChild, LateJoinerOverRedis) {
    // Set only in the forked child, so an ordinary run of the whole program skips this test.
    const char* conf = getenv("PD_SHARE_CHILD_CONF");
    if (!conf) {
        GTEST_SKIP() << "only the child role of the two-process test";
    }
    PDSetTimeSource(&FixedTime);
    Viewer b;
    ASSERT_TRUE(b.Join(conf));
    b.Activate();
    // Addressed to the same path in the parent's tree, where the parent waits for "ready" before
    // it sends "abc".
    ASSERT_TRUE(b.kvf->GetDataTrans()->SendNodeMessage(kPDNodeValueStamped,
                                                       reinterpret_cast<const BYTE*>("ready"), 5, 1, 0));
    // Waits for both messages before looking at either, as their order is part of the test: the
    // announcement, then the stamped message.
    ASSERT_TRUE(b.PumpUntil([&] { return b.kvf->received.size() >= 2; }));
    EXPECT_EQ(b.kvf->received[0].code, 102u);
    EXPECT_EQ(b.kvf->received[1].code, 204u);
    EXPECT_EQ(b.kvf->received[1].blob, "abc");
    b.Activate();
    ASSERT_TRUE(b.kvf->GetDataTrans()->RequestBlockData(kDataId));
    ASSERT_TRUE(b.PumpUntil([&] { return b.kvf->received.size() >= 3; }));
    EXPECT_EQ(b.kvf->received[2].code, 1u);
    EXPECT_EQ(b.kvf->received[2].data, "payload");
    PDSetTimeSource(nullptr);
}

TEST(SessionProcesses, SecondViewerProcessJoinsLateOverRedis) {
    RedisTestServer server;
    ASSERT_TRUE(server.Running());
    setenv("PD_ARM_SERVER", server.Address().c_str(), 1);
    std::string conf = "processes-" + std::to_string(getpid());
    PDSetTimeSource(&FixedTime);
    {
        // The inner scope destroys the viewer while the server is up and before the clock and the
        // variable are reset.
        Viewer a;
        ASSERT_TRUE(a.Join(conf));
        a.Activate();
        CPDMemBlock block(7);
        block.Write(0, "payload", 7);
        // The block is shared before the second viewer is there; a message follows once it
        // says it is.
        ASSERT_TRUE(a.kvf->GetDataTrans()->SendBlockData(kDataId, block.GetHandle(), nullptr, 0, false));
        // Gives the engine a round of 50 ms after the block is shared and before the second
        // process exists.
        a.PumpOnce(50);
        bool published = false;
        // An assertion inside the lambda leaves the lambda only. `published` then stays false, and
        // the waiting loop tries again on its next round.
        auto publish = [&] {
            a.Activate();
            ASSERT_TRUE(a.kvf->GetDataTrans()->SendNodeMessage(kPDNodeValueStamped,
                                                               reinterpret_cast<const BYTE*>("abc"), 3, 1, 0));
            published = true;
        };
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("PD_SHARE_CHILD_CONF", conf.c_str(), 1);
            std::string filter = std::string("--gtest_filter=") + kChildTest;
            // /proc/self/exe is this very program, so the child starts afresh with its own engine
            // and without the parent's viewer.
            execl("/proc/self/exe", "session_child", filter.c_str(), nullptr);
            // Reached only when execl fails. _exit skips the exit handlers and destructors
            // inherited from the parent, and 127 fails the parent's check of the exit code.
            _exit(127);
        }
        int status = 0;
        // At most 600 rounds of 50 ms, about 30 seconds. WNOHANG returns 0 while the child runs;
        // once it has ended, the call collects it and fills in the status.
        for (int i = 0; i < 600 && waitpid(child, &status, WNOHANG) == 0; ++i) {
            a.PumpOnce(50);  // the publisher keeps serving while the child runs
            if (!published && !a.kvf->received.empty() && a.kvf->received[0].blob == "ready") {
                publish();
            }
        }
        // If the loop already collected the child, this returns -1 and leaves the status as it
        // was; 0 means it is still running. A child that ended just after the last round is
        // collected here.
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            // Waits for the killed child, so that no zombie is left behind.
            waitpid(child, &status, 0);
            FAIL() << "the second viewer did not finish";
        }
        // The exit code has a meaning only if the child ended by itself and not by a signal, so
        // this is checked first.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    PDSetTimeSource(nullptr);
    unsetenv("PD_ARM_SERVER");
}

}  // namespace
