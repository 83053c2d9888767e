// File transfer through the sharing layer's engine calls: ids, blocks with their positions,
// the announcements, the receiving queue and where received files land; and a file across
// the engine (in process and over a Redis server) between two participants.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <mbmemmgr.h>

#include <arm_quiet_controller.h>

#include "../../document/document.h"
#include "clock_sync.h"
#include "data_trans.h"
#include "file_transfer.h"
#include "kvf_environment_in_use.h"
#include "node_kvf.h"
#include "node.h"
#include "redis_test_server.h"
#include "remote_view.h"
#include "session_member.h"
#include "share_buffer.h"
#include "share_globals.h"

namespace {

// Waits for what another viewer sends end at a ceiling for a hang, not at a count of turns: on
// a loaded machine a turn of the pump can take a good part of a second.
std::chrono::steady_clock::time_point ArrivalDeadline() {
    // The steady clock is not moved by changes of the system time. Callers take the deadline once,
    // before their loop, so the sixty seconds cover the whole wait and not each turn.
    return std::chrono::steady_clock::now() + std::chrono::seconds(60);
}

// Keeps what is published and answers requests from it.
class TransferController : public ArmQuietController {
public:
    int AttachSession(IArmAttachSink*, const char*, uint16_t, uint32_t*) override { return 0; }
    // Only notes the request. The test grants the ids itself by calling OnGlobalIds on the kept
    // sink, which lets it choose the first id and act between request and grant.
    int RequestGlobalIds(uint32_t, uint32_t count, IArmGlobalIdSink* sink) override {
        idRequests.push_back(count);
        idSink = sink;
        return 0;
    }
    int AllocGlobalId(uint32_t* id) override {
        *id = 0;
        return 1;
    }
    // The block's bytes are copied out, so they stay available after the engine call has returned.
    // The handle is read here and not released.
    int SendSharedData(uint32_t, uint32_t id, MBMEMHANDLE block, uint32_t) override {
        int size = 0;
        MBMemoryGetSize(block, &size);
        std::vector<BYTE> bytes(static_cast<size_t>(size));
        MBMemoryRead(block, 0, bytes.data(), &size);
        blocks[id] = bytes;
        // The map keeps one block for an id, while this list keeps each send in its order, so a
        // repeated or misplaced send shows.
        order.push_back(id);
        return 0;
    }
    int GetPendingCount(uint32_t, uint32_t* count) override {
        *count = pending;
        return 0;
    }
    int RequestSharedData(uint32_t, uint32_t id, IArmSharedDataSink* sink) override {
        // Noted before the lookup, so requests for unknown ids are counted too. Tests compare the
        // size of this list to show that nothing was asked for.
        requested.push_back(id);
        auto found = blocks.find(id);
        if (found == blocks.end()) {
            return 1;
        }
        std::vector<BYTE> bytes = found->second;
        if (tamper) {
            tamper(id, bytes);
        }
        MBMEMHANDLE handle = 0;
        MBMemoryAlloc(static_cast<int>(bytes.size()), &handle);
        int size = static_cast<int>(bytes.size());
        MBMemoryWrite(handle, 0, bytes.data(), &size);
        // The answer arrives inside the request, so with this controller a receiver's blocks are
        // all in when its call returns. The handle is released right after the callback.
        sink->SharedDataReceived(0, id, handle, 0);
        MBMemoryRelease(handle);
        return 0;
    }

    std::vector<uint32_t> idRequests;
    // Not owned: the pool that asked for ids must still be alive when a test calls OnGlobalIds on
    // it.
    IArmGlobalIdSink* idSink = nullptr;
    std::map<uint32_t, std::vector<BYTE>> blocks;
    std::vector<uint32_t> order;
    std::vector<uint32_t> requested;
    uint32_t pending = 0;
    std::function<void(uint32_t, std::vector<BYTE>&)> tamper;
};

// A node that keeps what the pool announces.
class TransferOwner : public IPDFileTransferOwner {
public:
    // Keeps the room number and a copy of the info bytes, which the tests later parse or hand to a
    // receiving pool as if they had arrived there.
    bool PublishFileInfo(DWORD room, DWORD, const std::vector<BYTE>& info, DWORD, DWORD) override {
        announced.push_back({room, info});
        return true;
    }
    DWORD GetPathValue() override { return 0x10001; }
    void OnFileBlock(CPDFileRecord*) override { ++blocks; }
    std::vector<std::pair<DWORD, std::vector<BYTE>>> announced;
    int blocks = 0;
};

// The first term alone repeats in its low byte every 256 bytes, and 64000 is a multiple of 256, so
// blocks would all look alike. The shifted term sets them apart: byte 0 is 0, while byte 64000 is
// 64000 >> 9 = 125. A block written at the wrong position therefore fails the comparison.
std::string TransferContent(size_t size) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        content[i] = static_cast<char>((i * 131) ^ (i >> 9));
    }
    return content;
}

class FileTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        m_folder = (std::filesystem::temp_directory_path() / ("transfer_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(m_folder + "/docs");
        // Received files land under this folder, so it is set before a pool receives anything.
        setenv("PD_DOCUMENTS_DIR", (m_folder + "/docs").c_str(), 1);
        m_view.SetPlayback(true);
        ASSERT_TRUE(m_view.SetNodeController(&m_controller));
        m_view.SetPlayback(false);
    }
    void TearDown() override {
        m_view.SetPlayback(true);
        // The controller is taken from the view before the fixture's members are destroyed.
        m_view.SetNodeController(nullptr);
        unsetenv("PD_DOCUMENTS_DIR");
        std::filesystem::remove_all(m_folder);
    }
    std::string Source(const std::string& name, size_t size) {
        const std::string path = m_folder + "/" + name;
        // The temporary stream is destroyed at the end of the statement, so the file is complete
        // and closed when the path is returned.
        std::ofstream(path, std::ios::binary) << TransferContent(size);
        return path;
    }
    // Sends the file through a pool until complete; the pool's announcements.
    void Send(CPDCommPool& pool, const std::string& path, DWORD firstId) {
        // An ASSERT in a helper returns from the helper only; the calling test goes on with its
        // own checks.
        ASSERT_TRUE(pool.SendFile(9, path.c_str(), reinterpret_cast<const BYTE*>("desc"), 4));
        ASSERT_NE(m_controller.idSink, nullptr);
        // Grants as many ids as the pool last asked for, starting at firstId. Sending cannot begin
        // before this, as the blocks travel under these ids.
        m_controller.idSink->OnGlobalIds(0, m_controller.idRequests.back(), 0, firstId);
        // Each Crack moves the sending on. The bound of 100 turns a sender that does not finish
        // into a failed check below instead of a hang.
        for (int tick = 0; tick < 100 && pool.GetSenderCount() > 0; ++tick) {
            pool.Crack();
        }
        EXPECT_EQ(pool.GetSenderCount(), 0u);
    }

    std::string m_folder;
    TransferController m_controller;
    // Declared after the controller, so the view is destroyed first and does not outlive the
    // controller it was given.
    CDvRemoteView m_view{nullptr};
};

TEST_F(FileTransfer, FileTravelsInBlocksOfSixtyFourThousandWithTheirPositions) {
    // The expected ids are size / 64000 + 1: 130000 gives 2 + 1 = 3, 64000 gives 1 + 1 = 2 and 0
    // gives 1. A file of exactly one block thus has an id left over, and an empty file still sends
    // one block without data.
    const struct {
        size_t size;
        DWORD ids;
        std::vector<std::pair<DWORD, DWORD>> blocks;  // position, data bytes
    } cases[] = {
        {130000, 3, {{0, 64000}, {64000, 64000}, {128000, 2000}}},
        {64000, 2, {{0, 64000}}},
        {0, 1, {{0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // The controller serves all cases, so what the previous one sent is cleared first.
        m_controller.blocks.clear();
        m_controller.order.clear();
        TransferOwner owner;
        CPDCommPool pool(&owner);
        const std::string path = Source("send.bin", c.size);
        Send(pool, path, 500);
        EXPECT_EQ(m_controller.idRequests.back(), c.ids);
        ASSERT_EQ(m_controller.order.size(), c.blocks.size());
        const std::string content = TransferContent(c.size);
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(m_controller.order[i], 500 + i);
            const std::vector<BYTE>& block = m_controller.blocks[500 + static_cast<DWORD>(i)];
            DWORD position = 0;
            // A block starts with its position in the file as 4 bytes; the data follows.
            std::memcpy(&position, block.data(), 4);
            EXPECT_EQ(position, c.blocks[i].first);
            // An ASSERT, because the comparison below would read past the content if the block
            // were longer than expected.
            ASSERT_EQ(block.size() - 4, c.blocks[i].second);
            EXPECT_EQ(std::memcmp(block.data() + 4, content.data() + position, block.size() - 4), 0);
        }
        // Room 3 announced the file with its range, room 5 the ids sent.
        ASSERT_GE(owner.announced.size(), 2u);
        PDFileInfo announced;
        ASSERT_TRUE(PDReadFileInfo(owner.announced[0].second.data(),
                                   static_cast<DWORD>(owner.announced[0].second.size()), &announced));
        EXPECT_EQ(owner.announced[0].first, 3u);
        EXPECT_EQ(announced.size, c.size);
        EXPECT_EQ(announced.name, path);
        EXPECT_EQ(std::string(announced.info.begin(), announced.info.end()), "desc");
        EXPECT_EQ(announced.firstId, 500u);
        // The end id is one past the last: three ids from 500 end at 503.
        EXPECT_EQ(announced.endId, 500 + c.ids);
        PDFileInfo sent;
        ASSERT_TRUE(PDReadFileInfo(owner.announced.back().second.data(),
                                   static_cast<DWORD>(owner.announced.back().second.size()), &sent));
        EXPECT_EQ(owner.announced.back().first, 5u);
        // Counts the blocks sent, not the ids granted. For the 64000-byte file the announced range
        // ends at 502, but the sent one at 501.
        EXPECT_EQ(sent.endId, 500 + c.blocks.size());
        // Beside its sending record the sender keeps the file as a receiver reads it.
        ASSERT_EQ(pool.GetRecords().size(), 2u);
        const CPDFileRecord& mine = *pool.GetRecords()[0];
        const CPDFileRecord& asReceived = *pool.GetRecords()[1];
        EXPECT_EQ(mine.m_sending, 1);
        EXPECT_EQ(asReceived.m_sending, 0);
        EXPECT_EQ(asReceived.m_fileId, 9u);
        EXPECT_EQ(asReceived.m_fileName, path);
        EXPECT_EQ(asReceived.m_fileSize, c.size);
        EXPECT_EQ(std::string(asReceived.m_info.begin(), asReceived.m_info.end()), "desc");
        EXPECT_EQ(asReceived.m_firstId, 500u);
        EXPECT_EQ(asReceived.m_endId, 500 + c.ids);
        // The local copy must exist already, although no receiver has asked for anything in this
        // test.
        EXPECT_TRUE(std::filesystem::exists(asReceived.m_localPath)) << asReceived.m_localPath;
    }
}

TEST_F(FileTransfer, ReceivedFilesLandByTheirKindAndArriveWhole) {
    const struct {
        // The mixed case of "Mp3" is deliberate: the kind of a file must be found whatever the
        // case of its extension.
        const char* name;
        bool media;
    } cases[] = {{"talk.Mp3", true}, {"notes.txt", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_controller.blocks.clear();
        TransferOwner sender;
        CPDCommPool sending(&sender);
        const std::string path = Source(c.name, 130000);
        Send(sending, path, 700);
        TransferOwner receiver;
        CPDCommPool receiving(&receiver);
        // The first announcement describes the file and the last one names the ids sent. Both
        // references point into the sender's list and hold because it sends nothing more.
        const auto& room3 = sender.announced.front().second;
        // The description has to come first: it creates the record and names the local file that
        // the blocks are then written to.
        ASSERT_TRUE(receiving.ReceiveFile(9, room3.data(), room3.data() + room3.size()));
        const std::string local = receiving.GetRecords().back()->m_localPath;
        const std::string file = std::filesystem::path(local).filename().string();
        EXPECT_EQ(file.compare(0, 2, "MB"), 0);
        // The extension is compared with its case, so ".Mp3" must arrive as ".Mp3" and not in
        // lower case.
        EXPECT_EQ(file.substr(file.size() - std::strlen(std::strrchr(c.name, '.'))), std::strrchr(c.name, '.'));
        // Compares the outcome with the flag, so the case is checked both ways: the media file
        // must be in KVFObj and the text file must not.
        EXPECT_EQ(std::filesystem::path(local).parent_path().string() == m_folder + "/docs/Orvane/KVFObj", c.media);
        const auto& room5 = sender.announced.back().second;
        ASSERT_TRUE(receiving.ReceiveFileDataIDs(9, room5.data(), room5.data() + room5.size()));
        // 64000 + 64000 + 2000 bytes make three blocks, and the controller has delivered them all
        // within the call above.
        EXPECT_EQ(receiver.blocks, 3);
        std::ifstream in(local, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Compared inside EXPECT_TRUE, so that a mismatch does not print both 130000-byte
        // contents.
        EXPECT_TRUE(got == TransferContent(130000));
        // The same range again adds nothing.
        const size_t asked = m_controller.requested.size();
        ASSERT_TRUE(receiving.ReceiveFileDataIDs(9, room5.data(), room5.data() + room5.size()));
        EXPECT_EQ(m_controller.requested.size(), asked);
        // Releasing the record removes the local file.
        receiving.DeleteFile(9);
        ASSERT_TRUE(receiving.ReleaseRecord(receiving.GetRecords().back().get()));
        EXPECT_FALSE(std::filesystem::exists(local));
    }
}

// The local name keeps the sender's extension up to its longest length, and no part of a
// longer one.
TEST_F(FileTransfer, AReceivedFileKeepsAnExtensionOfTheLongestLengthAndDropsALongerOne) {
    // The dot counts: ".abcdefghijklmno" is 16 characters long and is kept, while one letter more
    // makes 17 and the whole extension is dropped, not cut short.
    const struct {
        const char* name;
        const char* extension;
    } cases[] = {{"deck.abcdefghijklmno", ".abcdefghijklmno"}, {"deck.abcdefghijklmnop", ""}, {"deck.a", ".a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransferOwner sender;
        CPDCommPool sending(&sender);
        Send(sending, Source(c.name, 1000), 700);
        TransferOwner receiver;
        CPDCommPool receiving(&receiver);
        const auto& room3 = sender.announced.front().second;
        ASSERT_TRUE(receiving.ReceiveFile(9, room3.data(), room3.data() + room3.size()));
        const std::string file = std::filesystem::path(receiving.GetRecords().back()->m_localPath).filename().string();
        ASSERT_EQ(file.compare(0, 2, "MB"), 0) << file;
        // "MB", the random number, then the extension kept.
        const size_t digits = file.find_first_not_of("0123456789", 2);
        // Requires at least one digit after "MB" in either form of the name.
        EXPECT_GT(digits == std::string::npos ? file.size() : digits, 2u) << file;
        EXPECT_EQ(digits == std::string::npos ? std::string() : file.substr(digits), c.extension) << file;
        receiving.DeleteFile(9);
        receiving.ReleaseRecord(receiving.GetRecords().back().get());
    }
}

TEST_F(FileTransfer, HostileAnnouncementsAndBlocksAreRefused) {
    PDFileInfo info;
    info.size = 100;
    info.name = "a.bin";
    info.firstId = 10;
    info.endId = 11;
    // A valid message is built and read back first, so each refusal below is due to the one thing
    // that was changed in it.
    const std::vector<BYTE> good = PDWriteFileInfo(info);
    PDFileInfo read;
    ASSERT_TRUE(PDReadFileInfo(good.data(), static_cast<DWORD>(good.size()), &read));
    EXPECT_EQ(read.name, "a.bin");
    // Returns a copy of the valid message with the 4 bytes at the given offset replaced. The
    // name's length stands at offset 4 and the info's length at 4 + 4 + 24 = 32.
    auto broken = [&](size_t at, DWORD value) {
        std::vector<BYTE> bytes = good;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    const std::vector<std::vector<BYTE>> bad = {
        broken(4, 0xFFFFFFF0),                       // name past the end
        broken(4, 3),                                // odd name field
        broken(4, 0),                                // no terminator
        broken(4 + 4 + 24, 0x7FFFFFFF),              // info past the end
        std::vector<BYTE>(good.begin(), good.end() - 1),
    };
    for (const auto& bytes : bad) {
        EXPECT_FALSE(PDReadFileInfo(bytes.data(), static_cast<DWORD>(bytes.size()), &read));
    }
    // Names: only a clean extension travels into the local name.
    EXPECT_EQ(PDFileExtension("c:\\x\\clip.Mp3"), ".Mp3");
    // The text behind the last dot is "/x" here and "b/c" in the next case. A path separator in it
    // means that there is no extension, so no part of a path gets into the local name.
    EXPECT_EQ(PDFileExtension("evil./../../x"), "");
    EXPECT_EQ(PDFileExtension("a.b/c"), "");
    EXPECT_EQ(PDFileExtension("long.abcdefghijklmnop"), "");

    // A block reaching past the announced size is dropped.
    TransferOwner owner;
    CPDCommPool pool(&owner);
    ASSERT_TRUE(pool.ReceiveFile(4, good.data(), good.data() + good.size()));
    std::vector<BYTE> block(4 + 60, 'z');
    // The block would cover 50 to 110 in a file announced with 100 bytes.
    const DWORD position = 50;
    std::memcpy(block.data(), &position, 4);
    m_controller.blocks[10] = block;
    info.endId = 11;
    const std::vector<BYTE> room5 = PDWriteFileInfo(info);
    // The call itself succeeds: the ids are in order, and it is the block's content that is
    // refused. Nothing may be counted or written, not even the 50 bytes that would fit.
    ASSERT_TRUE(pool.ReceiveFileDataIDs(4, room5.data(), room5.data() + room5.size()));
    EXPECT_EQ(pool.GetRecords().back()->m_transferred, 0u);
    EXPECT_EQ(std::filesystem::file_size(pool.GetRecords().back()->m_localPath), 0u);
    // Ids beyond the announced range are not asked for.
    info.endId = 5000;
    const std::vector<BYTE> wide = PDWriteFileInfo(info);
    const size_t asked = m_controller.requested.size();
    EXPECT_TRUE(pool.ReceiveFileDataIDs(4, wide.data(), wide.data() + wide.size()));
    // The announced range held id 10 alone, which was asked for above, so an end of 5000 must not
    // lead to a single further request.
    EXPECT_EQ(m_controller.requested.size(), asked);
    // No record exists for file 77, so its ids are refused outright.
    EXPECT_FALSE(pool.ReceiveFileDataIDs(77, wide.data(), wide.data() + wide.size()));
}

TEST_F(FileTransfer, ASenderWhoseFileShrankStopsAtItsLastId) {
    TransferOwner owner;
    CPDCommPool pool(&owner);
    const std::string path = Source("shrinks.bin", 130000);
    ASSERT_TRUE(pool.SendFile(9, path.c_str(), nullptr, 0));
    // The file shrinks after the ids were asked for by its old size and before they are granted,
    // so the sender holds three ids for content that now fits into one block.
    std::filesystem::resize_file(path, 1000);
    m_controller.idSink->OnGlobalIds(0, 3, 0, 900);
    for (int tick = 0; tick < 10 && pool.GetSenderCount() > 0; ++tick) {
        pool.Crack();
    }
    EXPECT_EQ(pool.GetSenderCount(), 0u);
    // Each of the three ids is used once and none beyond them. Without that stop the sender would
    // wait for the missing bytes and stay in the pool.
    EXPECT_EQ(m_controller.order, (std::vector<uint32_t>{900, 901, 902}));
}

// The handler takes over the finished pool, so deleting it here is the only release it gets.
void ForgetFinishedPool(CPDCommPool* pool) { delete pool; }

TEST_F(FileTransfer, AFinishedPoolIsHandedBackAndTheTimerStops) {
    TransferOwner owner;
    // Allocated with new because the finished handler deletes it; a pool on the stack would be
    // destroyed twice.
    auto* pool = new CPDCommPool(&owner);
    EXPECT_TRUE(CPDCommPool::IsTimerRunning());
    CPDCommPool::SetFinishedHandler(&ForgetFinishedPool);
    const std::string path = Source("small.bin", 10);
    ASSERT_TRUE(pool->SendFile(9, path.c_str(), nullptr, 0));
    // A file of 10 bytes needs 10 / 64000 + 1 = 1 id.
    m_controller.idSink->OnGlobalIds(0, 1, 0, 40);
    // The engine is busy: nothing goes while its pending count is over 15.
    m_controller.pending = 16;
    CPDCommPool::OnTimer();
    EXPECT_TRUE(m_controller.order.empty());
    EXPECT_TRUE(CPDCommPool::IsTimerRunning());
    m_controller.pending = 0;
    CPDCommPool::OnTimer();  // sends and finishes: the handler deletes the pool
    // The pool is gone by now, so only the controller and the static timer state may be looked at
    // from here on.
    EXPECT_EQ(m_controller.order, (std::vector<uint32_t>{40}));
    EXPECT_FALSE(CPDCommPool::IsTimerRunning());
    // The handler is static and would outlast this test. It is also cleared before the next line,
    // whose pool is a temporary that must not be passed to delete.
    CPDCommPool::SetFinishedHandler(nullptr);
    EXPECT_FALSE(CPDCommPool(&owner).SendFile(1, (m_folder + "/missing").c_str(), nullptr, 0));
}

}  // namespace


namespace {

// One participant: its session view on the engine, its tree's root and its pool's owner.
struct TransferViewer {
    TransferViewer() {
        document.SetDocumentId(0x20001);
        view.m_document = &document;
        view.SetRootNode(&root);
    }
    ~TransferViewer() {
        // The globals may still point to the other viewer, so this one is made current before its
        // pool and session are closed.
        Activate();
        // The pool goes while the view is still registered and in the session; leaving comes after
        // it.
        pool.reset();
        view.LeaveSession();
        view.m_document = nullptr;
        // View and root are members of this object, so the globals must let go of them before it
        // disappears.
        PDSetSharingView(nullptr);
        PDSetSharingRoot(nullptr);
    }
    // Two viewers share one set of module globals in this process. Whatever is done on behalf of a
    // viewer needs this call first, or it would go out through the other one's view and
    // controller.
    void Activate() {
        PDSetSharingView(&view);
        PDSetSharingRoot(&root);
    }
    void PumpOnce(int ms) {
        Activate();
        // A viewer that has not joined has no controller to pump.
        if (view.GetNodeController()) {
            SessionEnginePump()(view.GetNodeController(), ms);
        }
        view.PumpOutgoing();
    }
    bool Join(const std::string& conference) { return SessionJoin(*this, conference); }

    CPDNodeBase root{nullptr};
    CPDDocument document{nullptr};
    CDvRemoteView view{nullptr};
    TransferOwner owner;
    std::unique_ptr<CPDCommPool> pool;
};

class TransferEngines : public ::testing::TestWithParam<SessionBackend> {
protected:
    void SetUp() override {
        ASSERT_NE(SessionEnginePump(), nullptr);
        ASSERT_TRUE(SessionStartBackend(GetParam(), &m_server));
        m_folder = (std::filesystem::temp_directory_path() / ("engines_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(m_folder);
        setenv("PD_DOCUMENTS_DIR", m_folder.c_str(), 1);
        m_conference = SessionConferenceName("transfer");
    }
    void TearDown() override {
        // The file checks would pass over either back end, so the test also asks that the one it
        // is named for did the work.
        EXPECT_TRUE(SessionBackendWasUsed(GetParam(), m_server.get()));
        // Environment variables last for the whole process and would otherwise reach the next
        // test.
        unsetenv("PD_ARM_SERVER");
        unsetenv("PD_DOCUMENTS_DIR");
        std::filesystem::remove_all(m_folder);
    }
    template <typename F>
    bool Until(TransferViewer& a, TransferViewer& b, F done) {
        // The condition is tested before each turn and once more at the end. It may therefore do
        // work of its own, such as a sending step, as long as repeating it does no harm.
        for (const auto end = ArrivalDeadline(); !done() && std::chrono::steady_clock::now() < end;) {
            a.PumpOnce(5);
            b.PumpOnce(5);
        }
        return done();
    }

    std::unique_ptr<RedisTestServer> m_server;
    std::string m_conference;
    std::string m_folder;
};

// The sender's blocks go through the engine (the Redis server with that back end) and the
// receiver asks the engine for them: the received file equals the sent one.
TEST_P(TransferEngines, AFileCrossesTheEngineBlockByBlock) {
    TransferViewer a;
    TransferViewer b;
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    const std::string source = m_folder + "/lecture.wav";
    // 300000 bytes are 4 x 64000 + 44000, hence the five blocks counted below.
    std::ofstream(source, std::ios::binary) << TransferContent(300000);

    a.Activate();
    a.pool = std::make_unique<CPDCommPool>(&a.owner);
    ASSERT_TRUE(a.pool->SendFile(3, source.c_str(), nullptr, 0));
    // The pool announces the file only when the engine has granted its ids, so the first
    // announcement shows that the grant arrived.
    ASSERT_TRUE(Until(a, b, [&] { return !a.owner.announced.empty(); })) << "no ids granted";
    ASSERT_TRUE(Until(a, b, [&] {
        // Until pumps B last and so leaves B current; A has to be made current again before its
        // pool sends.
        a.Activate();
        a.pool->Crack();
        return a.pool->GetSenderCount() == 0;
    }));
    // The announcements reach B as rooms 3 and 5 would bring them.
    b.Activate();
    b.pool = std::make_unique<CPDCommPool>(&b.owner);
    const auto& room3 = a.owner.announced.front().second;
    const auto& room5 = a.owner.announced.back().second;
    ASSERT_TRUE(b.pool->ReceiveFile(3, room3.data(), room3.data() + room3.size()));
    ASSERT_TRUE(b.pool->ReceiveFileDataIDs(3, room5.data(), room5.data() + room5.size()));
    // The pool owns the record and it stays in place during the wait, so the plain pointer can be
    // watched while blocks arrive.
    CPDFileRecord* record = b.pool->GetRecords().back().get();
    // Unlike with the quiet controller, the blocks come in over several turns, so the count of
    // bytes is awaited.
    ASSERT_TRUE(Until(a, b, [&] { return record->m_transferred == 300000; })) << record->m_transferred;
    EXPECT_EQ(b.owner.blocks, 5);
    std::ifstream in(record->m_localPath, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(got == TransferContent(300000));
    EXPECT_EQ(std::filesystem::path(record->m_localPath).parent_path().string(), m_folder + "/Orvane/KVFObj");
}

// GoogleTest expands this when it starts, so the TEST_P tests further down run with both back ends
// as well.
INSTANTIATE_TEST_SUITE_P(Backends, TransferEngines,
                         ::testing::Values(SessionBackend::kInProcess, SessionBackend::kRedis),
                         SessionBackendName);


// What the component is told.
struct KvfNote {
    int operation;
    DWORD id;
    DWORD value;
    DWORD length;
    std::string data;
};
class KvfNotes : public IPDKVFComponentNotify {
public:
    void Notify(int operation, const PDKVFNotice& notice) override {
        std::string data;
        // The data of a file notice is left out, as it is not text to compare. Other data is
        // copied, so a note does not depend on the caller's buffer.
        if (notice.data && operation != kPDKVFNotifyFile) {
            data.assign(reinterpret_cast<const char*>(notice.data), notice.length);
        }
        notes.push_back({operation, notice.id, notice.value, notice.length, data});
    }
    std::vector<KvfNote> notes;
};

class KvfTreeNode : public CPDNodeBase {
public:
    KvfTreeNode(CPDNodeBase* parent, DWORD id) : CPDNodeBase(parent), m_id(id) {}
    DWORD GetNodeID() override { return m_id; }

private:
    DWORD m_id;
};

// The viewer's side of components: a size limit and one registered type.
class KvfEnvironment : public IPDKVFEnvironment {
public:
    int GetSizeLimit() override { return limit; }
    bool IsRegistered(const std::string& type) override { return type == "OrvaneVdo"; }
    // Counts the activation and reports success through the comma operator.
    bool ActivateComponent(CPDNodeKVF&) override { return ++loaded, true; }
    void DeactivateComponent(CPDNodeKVF&) override { ++unloaded; }
    bool IsControlFlagSet() override { return control; }
    bool control = false;
    int limit = 10;
    int loaded = 0;
    int unloaded = 0;
};

// A participant whose tree holds a document, its page 2 and a rich-media object 7 on it.
struct KvfViewer {
    // Both viewers build the same ids, 0x20001, 2 and 7, so that an object has its counterpart at
    // the same place in the other tree.
    KvfViewer() {
        auto* doc = new KvfTreeNode(&root, 0x20001);
        auto* page = new KvfTreeNode(doc, 2);
        kvf = new CPDNodeKVF(kPDTypeComponent, page);
        kvf->SetKey(7);
        kvf->SetNotify(&notes);
    }
    ~KvfViewer() {
        Activate();
        // The nodes were made with new and belong to the tree. They are destroyed while the view
        // is registered and the notes they report to still exist.
        root.DestroyChildren();
        view.LeaveSession();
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
        // Sending is driven from here, not by a real timer. The call is static and works through
        // the globals, so Activate has to come before it.
        CPDCommPool::OnTimer();
        view.PumpOutgoing();
    }
    bool Join(const std::string& conference) { return SessionJoin(*this, conference); }
    // The complete received record of the file, if any.
    CPDFileRecord* Received(DWORD fileId) {
        for (CPDFileRecord* record : kvf->GetDataTrans()->GetFileRecords()) {
            // Records that this side sends are passed over, and so are those of size 0, which
            // would look complete before any byte arrived.
            if (record->m_fileId == fileId && !record->m_sending && record->m_fileSize &&
                record->m_transferred == record->m_fileSize) {
                return record;
            }
        }
        return nullptr;
    }

    CDvRemoteView view{nullptr};
    CPDNodeBase root{nullptr};
    CPDNodeKVF* kvf;
    KvfNotes notes;
};

std::string KvfFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

constexpr DWORD kKvfFileSize = 300000;

// A component's file goes through its node: the other participant's node receives it
// whole, is told of each block, and its download counts reach the size; deleting the file
// on the sender drops both of its records and the local copy.
TEST_P(TransferEngines, AComponentsFileReachesTheOtherNode) {
    KvfViewer a;
    KvfViewer b;
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    const std::string source = m_folder + "/clip.wav";
    std::ofstream(source, std::ios::binary) << TransferContent(kKvfFileSize);
    a.Activate();
    // The node's calls return 0 for success, unlike the pool's SendFile, which returns true.
    ASSERT_EQ(a.kvf->SendFile(3, source.c_str(), reinterpret_cast<const BYTE*>("desc"), 4), 0u);
    CPDFileRecord* got = nullptr;
    for (const auto end = ArrivalDeadline(); !got && std::chrono::steady_clock::now() < end;) {
        a.PumpOnce(5);
        b.PumpOnce(5);
        got = b.Received(3);
    }
    ASSERT_NE(got, nullptr) << "the file did not arrive";
    EXPECT_TRUE(KvfFileText(got->m_localPath) == TransferContent(kKvfFileSize));
    EXPECT_EQ(std::string(got->m_info.begin(), got->m_info.end()), "desc");
    DWORD downloaded = 0, total = 0;
    b.kvf->GetDownload(downloaded, total);
    EXPECT_EQ(downloaded, kKvfFileSize);
    EXPECT_EQ(total, kKvfFileSize);
    int told = 0;
    for (const KvfNote& note : b.notes.notes) {
        // Adds 1 for each file notice about file 3.
        told += note.operation == kPDKVFNotifyFile && note.id == 3;
    }
    EXPECT_EQ(told, 5);  // one per 64,000-byte block
    // The receiver has one record, while the sender has two: the one it sends from and the file as
    // a receiver would see it.
    EXPECT_EQ(b.kvf->GetDataTrans()->GetFileRecords().size(), 1u);

    a.Activate();
    const auto records = a.kvf->GetDataTrans()->GetFileRecords();
    ASSERT_EQ(records.size(), 2u);
    // The path is copied because the deletion destroys the records these pointers lead to.
    const std::string copy = records[1]->m_localPath;
    EXPECT_TRUE(std::filesystem::exists(copy));
    a.kvf->DeleteFile(3);
    EXPECT_TRUE(a.kvf->GetDataTrans()->GetFileRecords().empty());
    EXPECT_FALSE(std::filesystem::exists(copy));
}

// Each block of a received file moves the receiving object's page progress on, up to the
// whole file; the sender's own copy is not a download.
TEST_P(TransferEngines, AReceivedFileMovesItsPagesProgressBlockByBlock) {
    struct ProgressEnvironment : KvfEnvironment {
        void UpdatePageProgress(CPDNodeKVF& node) override {
            // The counts are read during the call, so each entry holds the progress at that block
            // and not the final state.
            DWORD downloaded = 0, total = 0;
            node.GetDownload(downloaded, total);
            told.push_back({&node, downloaded, total});
        }
        struct Told {
            CPDNodeKVF* node;
            DWORD downloaded;
            DWORD total;
        };
        std::vector<Told> told;
    } environment;
    // Declared before the viewers, so the environment stays in use until their nodes have been
    // destroyed.
    KvfEnvironmentInUse inUse(&environment);
    KvfViewer a;
    KvfViewer b;
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    const std::string source = m_folder + "/clip.wav";
    std::ofstream(source, std::ios::binary) << TransferContent(kKvfFileSize);
    a.Activate();
    ASSERT_EQ(a.kvf->SendFile(3, source.c_str(), reinterpret_cast<const BYTE*>("desc"), 4), 0u);
    for (const auto end = ArrivalDeadline(); !b.Received(3) && std::chrono::steady_clock::now() < end;) {
        a.PumpOnce(5);
        b.PumpOnce(5);
    }
    ASSERT_NE(b.Received(3), nullptr) << "the file did not arrive";
    // Blocks of 64,000 bytes: the page hears each step of the receiver's download.
    std::vector<DWORD> steps;
    for (const auto& told : environment.told) {
        // Both viewers report to the same environment in this process, so the sender's node is
        // left out by its pointer.
        if (told.node == b.kvf) {
            EXPECT_EQ(told.total, kKvfFileSize);
            steps.push_back(told.downloaded);
        }
    }
    // The exact list shows that no step is missing, doubled or out of order; the last one adds the
    // remaining 44000 bytes.
    EXPECT_EQ(steps, (std::vector<DWORD>{64000, 128000, 192000, 256000, kKvfFileSize}));
}

// A component hears each participant that joins (0) or leaves (1) by the participant's
// node in the session.
TEST_P(TransferEngines, AComponentHearsWhoJoinsAndLeavesByTheirNode) {
    KvfViewer a;
    a.view.SetRootNode(&a.root);
    ASSERT_TRUE(a.Join(m_conference));
    DWORD node = 0;
    {
        KvfViewer b;
        ASSERT_TRUE(b.Join(m_conference));
        // Kept outside the inner block, because the leave notice is checked after B is gone.
        node = b.view.GetSelfNodeData();
        ASSERT_NE(node, 0u);
        auto heard = [&](DWORD code) {
            for (const KvfNote& note : a.notes.notes) {
                if (note.operation == kPDKVFNotifyPageEvent && note.id == code) {
                    return true;
                }
            }
            return false;
        };
        // The join must be heard while B is still there. Closing the block then runs B's
        // destructor, which leaves the session and causes the second notice.
        for (const auto end = ArrivalDeadline(); !heard(0) && std::chrono::steady_clock::now() < end;) {
            a.PumpOnce(5);
            b.PumpOnce(5);
        }
    }
    for (const auto end = ArrivalDeadline(); std::chrono::steady_clock::now() < end;) {
        // Only A is left to pump.
        a.PumpOnce(5);
        bool left = false;
        for (const KvfNote& note : a.notes.notes) {
            left = left || (note.operation == kPDKVFNotifyPageEvent && note.id == 1);
        }
        if (left) {
            break;
        }
    }
    std::vector<std::pair<DWORD, DWORD>> heard;
    for (const KvfNote& note : a.notes.notes) {
        // This viewer's own entry may be told too; the other's is the one to follow.
        if (note.operation == kPDKVFNotifyPageEvent && note.value != a.view.GetSelfNodeData()) {
            heard.emplace_back(note.id, note.value);
        }
    }
    // Exactly one join and one leave, in this order and both with B's node.
    EXPECT_EQ(heard, (std::vector<std::pair<DWORD, DWORD>>{{0, node}, {1, node}}));
}

// Without components (mode 1) a completed file is reported to the others once, at the
// first report at least five seconds after the completion.
TEST_P(TransferEngines, ACompletedFileIsReportedFiveSecondsLater) {
    KvfViewer a;
    KvfViewer b;
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    const std::string source = m_folder + "/clip.wav";
    std::ofstream(source, std::ios::binary) << TransferContent(70000);
    // A recording server's mode: blocks are requested as they are announced.
    static const int kTransferRecordingMode = 1;
    PDSetAppModeSource(&kTransferRecordingMode);
    a.Activate();
    ASSERT_EQ(a.kvf->SendFile(4, source.c_str(), nullptr, 0), 0u);
    CPDFileRecord* got = nullptr;
    for (const auto end = ArrivalDeadline(); !got && std::chrono::steady_clock::now() < end;) {
        a.PumpOnce(5);
        b.PumpOnce(5);
        got = b.Received(4);
    }
    ASSERT_NE(got, nullptr);
    // Read after the file was seen complete, so done + 6000 is at least six seconds after the
    // completion, however long the wait took.
    const DWORD done = GetTickCount();
    EXPECT_TRUE(CPDNodeKVF::IsCompletionTimerRunning());
    auto reports = [&] {
        int count = 0;
        for (const KvfNote& note : a.notes.notes) {
            count += note.operation == kPDKVFNotifyStamped && note.data.size() == 12;
        }
        return count;
    };
    b.Activate();
    // The time is passed in, so the test steps over the five seconds without sleeping.
    CPDNodeKVF::ReportCompletions(done + 4000);
    // A report sent too early would need some turns to reach A; twenty of them give it the chance
    // to show up.
    for (int i = 0; i < 20; ++i) {
        a.PumpOnce(5);
        b.PumpOnce(5);
    }
    EXPECT_EQ(reports(), 0);
    b.Activate();
    CPDNodeKVF::ReportCompletions(done + 6000);
    // The second call is made well after the delay and must add nothing, since a completion is
    // reported once.
    CPDNodeKVF::ReportCompletions(done + 7000);
    for (const auto end = ArrivalDeadline(); reports() == 0 && std::chrono::steady_clock::now() < end;) {
        a.PumpOnce(5);
        b.PumpOnce(5);
    }
    // Restored before the checks that can end the test, so the mode does not carry over to others.
    PDSetAppModeSource(nullptr);
    ASSERT_EQ(reports(), 1);
    EXPECT_FALSE(CPDNodeKVF::IsCompletionTimerRunning());
    for (const KvfNote& note : a.notes.notes) {
        if (note.operation == kPDKVFNotifyStamped && note.data.size() == 12) {
            const BYTE* bytes = reinterpret_cast<const BYTE*>(note.data.data());
            EXPECT_EQ(PDGetLE32(bytes), 12u);
            EXPECT_EQ(PDGetLE32(bytes + 4), 9u);
            // The third value is the node of the viewer that received the file, so the others can
            // tell who has it.
            EXPECT_EQ(PDGetLE32(bytes + 8), b.view.GetSelfNodeData());
        }
    }
}

// The placeholder by the size limit, and the first activation's requests.
TEST_P(TransferEngines, AComponentShowsByItsSizeLimit) {
    const struct {
        int limit;
        const char* type;
        int kind;
        // The size set below is 12582912 = 12 x 1048576 bytes. A limit of 10 is exceeded, while a
        // limit of 12 is just met and shows the component. An unregistered type stays unsupported
        // even with a limit of 100, and so does a registered type with a limit of -1.
        int loaded;
    } cases[] = {{10, "OrvaneVdo", kPDKVFTooLarge, 0}, {12, "OrvaneVdo", kPDKVFShowComponent, 1},
                 {100, "OrvaneAud", kPDKVFUnsupported, 0}, {-1, "OrvaneVdo", kPDKVFUnsupported, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        KvfEnvironment environment;
        environment.limit = c.limit;
        KvfEnvironmentInUse inUse(&environment);
        {
            KvfViewer a;
            // Each limit gets a conference of its own, so the cases do not meet in one session.
            ASSERT_TRUE(a.Join(m_conference + std::to_string(c.limit)));
            a.kvf->SetTypeName(c.type);
            a.kvf->SetFileSize(12582912);
            a.kvf->OnActive();
            // An object that only shows a placeholder counts as active as well.
            EXPECT_TRUE(a.kvf->IsActive());
            EXPECT_EQ(a.kvf->GetPlaceholderKind(), c.kind);
            EXPECT_EQ(environment.loaded, c.loaded);
            a.kvf->OnInactive();
            EXPECT_FALSE(a.kvf->IsActive());
            // Only a component that was activated is deactivated, so the two counts agree in each
            // case.
            EXPECT_EQ(environment.unloaded, c.loaded);
        }
    }
}

// Private values set before the room's first complete list wait for it, then go out in
// order; values from others are kept by owner, and short ones are ignored.
TEST_P(TransferEngines, PrivateValuesWaitForTheFirstList) {
    KvfViewer a;
    ASSERT_TRUE(a.Join(m_conference));
    a.kvf->OnActive();
    const DWORD self = a.view.GetSelfNodeData();
    // The call reports success although the value is only held back, which the failing read below
    // shows.
    ASSERT_EQ(a.kvf->SetKeyValue(21, 5, nullptr, 0), 0u);
    ASSERT_EQ(a.kvf->SetKeyValue(22, 6, nullptr, 0), 0u);
    DWORD value = 0;
    EXPECT_EQ(a.kvf->GetKeyValue(self, 21, &value), 0x80000008u);

    const BYTE four[4] = {9, 0, 0, 0};
    const BYTE two[2] = {1, 2};
    // Owner 44 sends a full 4-byte value, which reads as 9; owner 45 sends 2 bytes, too few for a
    // value.
    const PDNodeItem items[] = {{44, four, 4}, {45, two, 2}};
    PDNodeMessage list;
    list.code = kPDMsgPrivateData + kPDOptFullList;
    list.option = kPDOptFullList;
    list.dataId = 30;
    list.count = 2;
    list.items = items;
    // The list is handed straight to the node, so the moment of the first complete list is fixed
    // and does not depend on the engine.
    a.kvf->OnNodeMessage(&list);
    EXPECT_EQ(a.kvf->GetKeyValue(self, 21, &value), 0u);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(a.kvf->GetKeyValue(self, 22, &value), 0u);
    EXPECT_EQ(value, 6u);
    EXPECT_EQ(a.kvf->GetKeyValue(44, 30, &value), 0u);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(a.kvf->GetKeyValue(45, 30, &value), 0x80000008u);
    int told = 0;
    for (const KvfNote& note : a.notes.notes) {
        told += note.operation == kPDKVFNotifyPrivateValue;
    }
    // Only the value from 44 is told: the short one is dropped, and this viewer's own two values
    // cause no notice.
    EXPECT_EQ(told, 1);
}

// What a component asks of its host frame reaches the other participant's component:
// items set, noticed, removed and cleared in room 1, and a time-stamped message.
TEST_P(TransferEngines, HostFrameCallsReachTheOtherComponent) {
    KvfViewer a;
    KvfViewer b;
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    IKVFHostFrame& frame = *a.kvf;
    const int other = static_cast<int>(b.view.GetSelfNodeData());
    struct Case {
        const char* name;
        std::function<LONG()> call;
        LONG result;
        int operation;
        DWORD id;
        std::string data;
    };
    // The cases run in this order on the same objects: item 31 is set first so that there is
    // something to remove. ClearItems answers 1 where the others answer 0.
    const Case cases[] = {
        {"set item", [&] { return frame.SetItem(31, "abc", 3); }, 0, kPDKVFNotifyItemSet, 31, "abc"},
        {"notice", [&] { return frame.SendNotice(32, "n", 1); }, 0, kPDKVFNotifyItemNotice, 32, "n"},
        {"remove item", [&] { return frame.RemoveItem(31); }, 0, kPDKVFNotifyItemRemoved, 31, ""},
        {"clear items", [&] { return frame.ClearItems(); }, 1, kPDKVFNotifyItemsCleared, 0, ""},
        {"stamped", [&] { return frame.SendToUser("hi", 2, other, 0); }, 0, kPDKVFNotifyStamped, 0, "hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.notes.notes.clear();
        a.Activate();
        ASSERT_EQ(c.call(), c.result);
        const KvfNote* got = nullptr;
        for (const auto end = ArrivalDeadline(); !got && std::chrono::steady_clock::now() < end;) {
            a.PumpOnce(5);
            b.PumpOnce(5);
            for (const KvfNote& note : b.notes.notes) {
                if (note.operation == c.operation) {
                    // Points into the vector of notes. Pumping ends as soon as it is set, so no
                    // new note can move the elements before the checks.
                    got = &note;
                }
            }
        }
        ASSERT_NE(got, nullptr);
        // The stamped message and the clearing are not about a single item, so their id is not
        // compared.
        if (c.operation != kPDKVFNotifyStamped && c.operation != kPDKVFNotifyItemsCleared) {
            EXPECT_EQ(got->id, c.id);
        }
        EXPECT_EQ(got->data, c.data);
    }
    a.Activate();
    EXPECT_TRUE(frame.IsSessionActive());
    int self = 0;
    ASSERT_EQ(frame.GetMyUserId(&self), 0);
    EXPECT_EQ(static_cast<DWORD>(self), a.view.GetSelfNodeData());
    // The frame counts the other users, so this viewer itself is taken off.
    EXPECT_EQ(frame.GetUserCount(), a.view.GetParticipantCount() - 1);
    CPDKVFParticipantInfo info{};
    EXPECT_EQ(frame.GetUserInfo(other, &info), 0);
    EXPECT_EQ(info.nodeId, static_cast<DWORD>(other));
    // No participant has this id; the call answers with an error code.
    EXPECT_EQ(frame.GetUserInfo(0x7777, &info), static_cast<LONG>(0x80000008));
}

uint64_t g_stampClock = 0;
uint64_t StampClock() { return g_stampClock; }

// A time-stamped message tells the other component how long it was under way by the
// sender's synchronised clock: its milliseconds when the sender's offset was accepted, 0
// when it was not, and 0 rather than a negative delay from a clock that runs ahead.
TEST_P(TransferEngines, AStampedMessageTellsTheComponentItsDelay) {
    KvfViewer a;
    KvfViewer b;
    ASSERT_TRUE(a.Join(m_conference));
    ASSERT_TRUE(b.Join(m_conference));
    IKVFHostFrame& frame = *a.kvf;
    const int other = static_cast<int>(b.view.GetSelfNodeData());
    struct Case {
        bool accepted;
        int64_t laterMs;  // the receiver's clock against the sender's
        DWORD delay;
    } const cases[] = {{true, 2500, 2500}, {false, 2500, 0}, {true, -1000, 0}, {true, 0, 0}};
    constexpr uint64_t kSentAt = 0x01DA000000000000ull;
    PDSetTimeSource(&StampClock);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.accepted << " " << c.laterMs);
        b.notes.notes.clear();
        // The offset is global to the process. With 0 the two clocks differ only by what the test
        // sets, and the flag decides whether the stamp may be used.
        PDSetClockOffset(0, c.accepted);
        g_stampClock = kSentAt;
        a.Activate();
        ASSERT_EQ(frame.SendToUser("hi", 2, other, 0), 0);
        // The clock counts 10000 units to the millisecond, so 2500 ms add 25000000. For -1000 the
        // cast wraps, and the unsigned sum comes out 10000000 units before kSentAt. The clock then
        // stands still while the message travels, so the expected delay is exact.
        g_stampClock = kSentAt + static_cast<uint64_t>(c.laterMs * 10000);
        const KvfNote* got = nullptr;
        for (const auto end = ArrivalDeadline(); !got && std::chrono::steady_clock::now() < end;) {
            a.PumpOnce(5);
            b.PumpOnce(5);
            for (const KvfNote& note : b.notes.notes) {
                if (note.operation == kPDKVFNotifyStamped) {
                    got = &note;
                }
            }
        }
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->data, "hi");
        EXPECT_EQ(got->value, c.delay);
    }
    // Later tests need the real clock again.
    PDSetTimeSource(nullptr);
    PDSetClockOffset(0, false);
}

// Room-4 keys: claimed only with the application's flag, kept sorted with their values, and
// freed to 0; progress reports answer an unchanged pair with its first value.
TEST_P(TransferEngines, HostFrameKeysAndProgress) {
    KvfViewer a;
    ASSERT_TRUE(a.Join(m_conference));
    KvfEnvironment environment;
    KvfEnvironmentInUse inUse(&environment);
    IKVFHostFrame& frame = *a.kvf;
    const int self = static_cast<int>(a.view.GetSelfNodeData());
    // The environment starts with its control flag off, so the same claim that succeeds below is
    // refused here.
    EXPECT_EQ(frame.ClaimKeyForMe(7, nullptr), static_cast<LONG>(0x80000015));
    environment.control = true;
    EXPECT_EQ(frame.GetRole() & 3, 1);
    // The first element is the length in bytes of what follows, here 4 for the one value behind
    // it.
    const DWORD extra[2] = {4, 0x01020304};
    // Claimed in the order 9, 7, 8, so keeping them sorted means inserting 7 at the front and 8 in
    // the middle, each with its own value.
    ASSERT_EQ(frame.ClaimKey(9, 99, extra), 0);
    ASSERT_EQ(frame.ClaimKeyForMe(7, nullptr), 0);
    ASSERT_EQ(frame.ClaimKey(8, 5, nullptr), 0);
    EXPECT_TRUE(frame.IsKeyMine(7));
    // Key 8 exists but holds 5, which is not this viewer's node; a key is mine by its value and
    // not by who claimed it.
    EXPECT_FALSE(frame.IsKeyMine(8));
    EXPECT_FALSE(frame.IsKeyMine(9));
    BOOL set = FALSE;
    int value = 0;
    ASSERT_EQ(frame.GetKeyState(9, &set, &value), 0);
    EXPECT_TRUE(set);
    EXPECT_EQ(value, 99);
    ASSERT_EQ(frame.FreeKey(7, nullptr), 0);
    // A freed key can still be read and answers unset with value 0. Key 10 below was not claimed
    // at all and gives an error instead.
    ASSERT_EQ(frame.GetKeyState(7, &set, &value), 0);
    EXPECT_FALSE(set);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(frame.IsKeyMine(7));
    // Key 8 still holds 5 at this point; the claim replaces that value with this viewer's node.
    ASSERT_EQ(frame.ClaimKeyForMe(8, nullptr), 0);
    EXPECT_TRUE(frame.IsKeyMine(8));
    EXPECT_EQ(frame.GetKeyState(10, &set, &value), static_cast<LONG>(0x80000016));
    EXPECT_EQ(frame.ReleaseKey(8, nullptr), 0);
    // A length in the extra block beyond any message is refused, not read.
    const DWORD huge[1] = {0xFFFFFFF0u};
    EXPECT_EQ(frame.ClaimKey(11, 1, huge), static_cast<LONG>(0x80000003));
    EXPECT_EQ(frame.GetKeyState(11, &set, &value), static_cast<LONG>(0x80000016));

    EXPECT_EQ(frame.SetProgress(5, 10), 0);
    // The same pair again returns 5, its first value, where the first call returned 0.
    EXPECT_EQ(frame.SetProgress(5, 10), 5);
    DWORD downloaded = 0, total = 0;
    a.kvf->GetDownload(downloaded, total);
    EXPECT_EQ(downloaded, 5u);
    EXPECT_EQ(total, 10u);
    EXPECT_EQ(self, static_cast<int>(a.view.GetSelfNodeData()));
}

// Must stay equal to the suite and test name of the test below, as the parent process selects the
// child's role by this filter.
constexpr char kKvfChildTest[] = "KvfChild.ReceivesTheComponentsFile";

// The receiving viewer process: joins, says so, and checks the file it receives.
TEST(KvfChild, ReceivesTheComponentsFile) {
    // The variable is set only in the forked process, so an ordinary run of all tests skips this
    // one.
    const char* conf = getenv("PD_KVF_CHILD_CONF");
    if (!conf) {
        GTEST_SKIP() << "only the child role of the two-process test";
    }
    KvfViewer b;
    ASSERT_TRUE(b.Join(conf));
    b.Activate();
    // Tells the parent that this side is in the session; the parent holds its file back until it
    // hears this.
    ASSERT_EQ(b.kvf->SendStamped(reinterpret_cast<const BYTE*>("ready"), 5, 0), 0u);
    CPDFileRecord* got = nullptr;
    for (const auto end = ArrivalDeadline(); !got && std::chrono::steady_clock::now() < end;) {
        b.PumpOnce(10);
        got = b.Received(3);
    }
    ASSERT_NE(got, nullptr) << "the file did not arrive";
    EXPECT_TRUE(KvfFileText(got->m_localPath) == TransferContent(kKvfFileSize));
    DWORD downloaded = 0, total = 0;
    b.kvf->GetDownload(downloaded, total);
    EXPECT_EQ(downloaded, kKvfFileSize);
    EXPECT_EQ(total, kKvfFileSize);
}

// Two viewer processes over a Redis server: the presenter's component sends its file once
// the other process has said it is there.
TEST(KvfProcesses, AComponentsFileCrossesToAnotherProcess) {
    ASSERT_NE(SessionEnginePump(), nullptr);
    RedisTestServer server;
    ASSERT_TRUE(server.Running());
    // Set before the first viewer joins and before the fork, so both processes inherit the same
    // server.
    setenv("PD_ARM_SERVER", server.Address().c_str(), 1);
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("kvfproc_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    setenv("PD_DOCUMENTS_DIR", folder.c_str(), 1);
    const std::string conf = "kvf-processes-" + std::to_string(getpid());
    const std::string source = folder + "/clip.wav";
    std::ofstream(source, std::ios::binary) << TransferContent(kKvfFileSize);
    {
        // In a block of its own, so that the viewer leaves the session before the settings and the
        // folder are removed.
        KvfViewer a;
        ASSERT_TRUE(a.Join(conf));
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("PD_KVF_CHILD_CONF", conf.c_str(), 1);
            std::string filter = std::string("--gtest_filter=") + kKvfChildTest;
            // Runs this same binary afresh. The child thereby drops its copies of the parent's
            // viewer and connection instead of working with them.
            execl("/proc/self/exe", "kvf_child", filter.c_str(), nullptr);
            // Reached only if execl fails. _exit ends the child without running destructors or
            // exit handlers copied from the parent, and the parent sees status 127.
            _exit(127);
        }
        bool sent = false;
        int status = 0;
        for (const auto end = ArrivalDeadline();
             waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end;) {
            a.PumpOnce(10);
            bool ready = false;
            for (const KvfNote& note : a.notes.notes) {
                ready = ready || (note.operation == kPDKVFNotifyStamped && note.data == "ready");
            }
            // The note stays in the list, so ready remains true in each later turn; sent keeps the
            // file from going out again.
            if (ready && !sent) {
                a.Activate();
                ASSERT_EQ(a.kvf->SendFile(3, source.c_str(), nullptr, 0), 0u);
                sent = true;
            }
        }
        // Still 0 here means that the deadline ended the loop: the child is killed and reaped. If
        // the loop already collected it, the call returns -1 and status keeps the exit status.
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the receiving viewer did not finish";
        }
        EXPECT_TRUE(sent);
        // The exit status means something only after a normal end, so that is checked with it; the
        // child's own file checks count through the 0.
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    unsetenv("PD_ARM_SERVER");
    unsetenv("PD_DOCUMENTS_DIR");
    std::filesystem::remove_all(folder);
}

}  // namespace
