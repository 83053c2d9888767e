// Hostile bytes received as the data block of a resource table and of two pages: what is
// stored must load, and the pages read back as blocks.
#include <cstdint>
#include <memory>

#include "fuzz_document.h"
#include "file_header.h"
#include "memory_block.h"

namespace {

constexpr int kFuzzPageBlock = 1;
constexpr int kFuzzTableBlock = 2;

void FuzzAddEntry(CPDDocument& doc, int page) {
    auto* entry = new CPDPageEntry;
    entry->m_pageNumber = static_cast<WORD>(page);
    entry->m_blockId = kFuzzPageBlock;
    doc.AddPageEntry(entry);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0x100000) {
        return 0;
    }
    CPDMemBlock block;
    if (block.Alloc(static_cast<int>(size)) != 0 ||
        block.Write(0, data, static_cast<int>(size)) != static_cast<int>(size)) {
        return 0;
    }
    CPDDocument doc(nullptr);
    auto* header = new CPDFileHeader;
    header->m_pageCount = 2;
    doc.ReplaceFileHeader(header);
    FuzzAddEntry(doc, 0);
    FuzzAddEntry(doc, 1);
    doc.AddPendingTable(new PDPendingTable{1, kFuzzTableBlock, 0});
    doc.OnBlockDataReceived(kFuzzTableBlock, block.GetHandle());
    // Both pages wait for the same block: the second is chained after the first.
    const int stored = doc.OnBlockDataReceived(kFuzzPageBlock, block.GetHandle());
    FuzzCheck(stored == kPDBlockStored);
    FuzzCheck(doc.IsPageEntryReceived(kFuzzPageBlock));
    FuzzCheck(doc.OnBlockDataReceived(kFuzzPageBlock, block.GetHandle()) == 0);
    ExerciseDocument(doc);
    for (int page = 0; page < 2; ++page) {
        std::unique_ptr<CPDMemBlock> again(doc.ReadPageBlock(page));
        FuzzCheck(!again || again->GetSize() > 0);
    }
    return 0;
}
