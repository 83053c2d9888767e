// A file announcement and the blocks of its file as peers send them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <mbmemmgr.h>

#include "file_transfer.h"

namespace {

class FuzzFileOwner : public IPDFileTransferOwner {
public:
    bool PublishFileInfo(DWORD, DWORD, const std::vector<BYTE>&, DWORD, DWORD) override { return true; }
    DWORD GetPathValue() override { return 0; }
    void OnFileBlock(CPDFileRecord*) override {}
};

}  // namespace

// The first 4 bytes give the announcement's length; the rest after it are blocks, each a
// 16-bit length and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Received media files go to the documents folder: keep them in the temporary one.
    static const bool s_documents = setenv("PD_DOCUMENTS_DIR", "/tmp", 0) == 0;
    (void)s_documents;
    if (size < 4) {
        return 0;
    }
    DWORD infoLength = 0;
    std::memcpy(&infoLength, data, 4);
    const uint8_t* info = data + 4;
    const size_t left = size - 4;
    infoLength = static_cast<DWORD>(infoLength % (left + 1));
    PDFileInfo parsed;
    if (PDReadFileInfo(info, infoLength, &parsed)) {
        (void)PDWriteFileInfo(parsed);
    }
    FuzzFileOwner owner;
    CPDCommPool pool(&owner);
    if (!pool.ReceiveFile(1, info, info + infoLength)) {
        return 0;
    }
    CFileReceiving* receiver = pool.FindReceiver(1);
    const uint8_t* cursor = info + infoLength;
    const uint8_t* end = data + size;
    while (receiver && end - cursor >= 2) {
        const size_t length = static_cast<size_t>(cursor[0] | (cursor[1] << 8)) % static_cast<size_t>(end - cursor - 1);
        cursor += 2;
        MBMEMHANDLE block = 0;
        if (MBMemoryAlloc(static_cast<int>(length), &block) == 0) {
            int written = static_cast<int>(length);
            MBMemoryWrite(block, 0, cursor, &written);
            receiver->FileDataReceived(receiver->Queue(), 0, block);
            MBMemoryRelease(block);
        }
        cursor += length;
    }
    return 0;
}
