// A 10 MB file sent and received in one process through the transfer pools and an engine
// that keeps the published blocks, beside only copying the same blocks through shared
// memory into a file (the floor of the transfer's own cost).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <mbmemmgr.h>

#include <arm_quiet_controller.h>

#include "../share/file_transfer.h"
#include "../share/remote_view.h"

namespace {

constexpr size_t kBenchFileBytes = 10u << 20;

// Plays the engine for both pools. The map holds one reference to each stored block, taken in
// SendSharedData and given back in Clear, which the destructor also runs.
class TransferBenchController : public ArmQuietController {
public:
    ~TransferBenchController() { Clear(); }
    void Clear() {
        for (auto& [id, block] : blocks) {
            MBMemoryRelease(block);
        }
        blocks.clear();
    }
    int AttachSession(IArmAttachSink*, const char*, uint16_t, uint32_t*) override { return 0; }
    // Only records the request, since the answer has to come later from Grant. There is room for
    // one pending request, so Grant must follow before another is made.
    int RequestGlobalIds(uint32_t, uint32_t count, IArmGlobalIdSink* sink) override {
        grantCount = count;
        grantSink = sink;
        return 0;
    }
    // The engine answers after the request has returned.
    void Grant() {
        // The sink is told the first id of its range, so next moves on only afterwards: five ids
        // granted at 1000 are 1000 to 1004, and next becomes 1005.
        grantSink->OnGlobalIds(0, grantCount, 0, next);
        next += grantCount;
    }
    uint32_t grantCount = 0;
    IArmGlobalIdSink* grantSink = nullptr;
    int AllocGlobalId(uint32_t* id) override {
        *id = next++;
        return 0;
    }
    int SendSharedData(uint32_t, uint32_t id, MBMEMHANDLE block, uint32_t) override {
        // The map keeps the handle beyond this call, so it needs a reference of its own whatever
        // the caller does with its reference.
        MBMemoryAddRef(block);
        blocks[id] = block;
        return 0;
    }
    // Answers from inside the call, unlike RequestGlobalIds. An id that was not published gives 1
    // and no callback. The map's reference stays with the map.
    int RequestSharedData(uint32_t, uint32_t id, IArmSharedDataSink* sink) override {
        auto found = blocks.find(id);
        if (found == blocks.end()) {
            return 1;
        }
        sink->SharedDataReceived(0, id, found->second, 0);
        return 0;
    }

    std::map<uint32_t, MBMEMHANDLE> blocks;
    // Clear leaves this alone, so ids keep rising from one iteration to the next and are not
    // reused.
    uint32_t next = 1000;
};

class TransferBenchOwner : public IPDFileTransferOwner {
public:
    // Room 3 gives the bytes later passed to ReceiveFile, and other rooms those for
    // ReceiveFileDataIDs. Each publication replaces the previous one of its kind.
    bool PublishFileInfo(DWORD room, DWORD, const std::vector<BYTE>& info, DWORD, DWORD) override {
        (room == 3 ? announced : sent) = info;
        return true;
    }
    DWORD GetPathValue() override { return 0; }
    void OnFileBlock(CPDFileRecord*) override {}
    std::vector<BYTE> announced, sent;
};

std::string TransferBenchSource() {
    // The process id in the name keeps two runs at the same time from sharing a file.
    const std::string path = (std::filesystem::temp_directory_path() / ("transfer_bench_" + std::to_string(getpid()) +
                                                                       ".bin"))
                                 .string();
    std::string content(kBenchFileBytes, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        // The product is cut to one byte, so i = 37 gives 259 and stores 3; the pattern repeats
        // every 256 bytes.
        content[i] = static_cast<char>(i * 7);
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is used.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

void BM_TransferTenMegabytes(benchmark::State& state) {
    const std::string source = TransferBenchSource();
    TransferBenchController controller;
    CDvRemoteView view{nullptr};
    // The controller is changed while playback is on, here and again when it is detached. It is
    // declared before the view, so it is also destroyed after it.
    view.SetPlayback(true);
    view.SetNodeController(&controller);
    view.SetPlayback(false);
    for (auto _ : state) {
        // The owners come before the pools that hold their addresses, so the pools are destroyed
        // first.
        TransferBenchOwner sender, receiver;
        CPDCommPool sending(&sender);
        CPDCommPool receiving(&receiver);
        sending.SendFile(1, source.c_str(), nullptr, 0);
        controller.Grant();
        while (sending.GetSenderCount() > 0) {
            sending.Crack();
        }
        receiving.ReceiveFile(1, sender.announced.data(), sender.announced.data() + sender.announced.size());
        receiving.ReceiveFileDataIDs(1, sender.sent.data(), sender.sent.data() + sender.sent.size());
        // A figure for a transfer that did not finish would mean nothing.
        if (receiving.GetRecords().empty() || receiving.GetRecords().back()->m_transferred != kBenchFileBytes) {
            state.SkipWithError("the file did not arrive whole");
            // Leaving by break instead of return still runs the detaching and the file removal
            // below; the controller's destructor drops the remaining blocks.
            break;
        }
        // Without this each iteration would leave another 10 MB of blocks in the map.
        controller.Clear();
    }
    view.SetPlayback(true);
    view.SetNodeController(nullptr);
    std::remove(source.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBenchFileBytes));
}
BENCHMARK(BM_TransferTenMegabytes)->Unit(benchmark::kMillisecond);

// The same blocks only read, put into shared memory, taken out and written.
void BM_CopyTenMegabytesOfBlocks(benchmark::State& state) {
    const std::string source = TransferBenchSource();
    const std::string target = source + ".copy";
    // Each block has four bytes ahead of the file data, so reading and writing the file start at
    // offset 4 and block sizes are the bytes read plus 4.
    std::vector<BYTE> piece(kPDFileBlockBytes + 4);
    for (auto _ : state) {
        FILE* in = std::fopen(source.c_str(), "rb");
        FILE* out = std::fopen(target.c_str(), "wb");
        size_t read = 0;
        while ((read = std::fread(piece.data() + 4, 1, kPDFileBlockBytes, in)) > 0) {
            MBMEMHANDLE block = 0;
            MBMemoryAlloc(static_cast<int>(read + 4), &block);
            int size = static_cast<int>(read + 4);
            MBMemoryWrite(block, 0, piece.data(), &size);
            MBMemoryRead(block, 0, piece.data(), &size);
            std::fwrite(piece.data() + 4, 1, read, out);
            MBMemoryRelease(block);
        }
        std::fclose(in);
        std::fclose(out);
    }
    std::remove(source.c_str());
    std::remove(target.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kBenchFileBytes));
}
BENCHMARK(BM_CopyTenMegabytesOfBlocks)->Unit(benchmark::kMillisecond);

}  // namespace
