// Blocks of page data received from the session, stored into the page-data file.
#include <vector>

#include "archive.h"
#include "archive_patch.h"
#include "document.h"
#include "memory_block.h"
#include "stored_chain.h"

bool CPDDocument::StorePageBlock(CPDMemBlock* block, int page) {
    if (!block || m_pageDataPath.empty()) {
        return false;
    }
    const int size = block->GetSize();
    if (size <= 0) {
        return false;
    }
    std::vector<BYTE> bytes(static_cast<size_t>(size));
    if (block->Read(0, bytes.data(), size) != size) {
        return false;
    }
    int nextSlot = -1;
    bool chainEnds = true;
    CPDFileReader chain;
    if (chain.Open(m_pageDataPath.c_str()) && chain.GetLength() > 0) {
        chainEnds = false;
        PDWalkPageChain(chain, GetFormatVersion(), 0, [&](int at, const CPDPageHeader& header, int) {
            nextSlot = at + header.m_nextSlot;
            // Only a last header that says so ends the chain; a link the walk refused to
            // follow would leave the new page out of reach.
            chainEnds = header.m_nextHeaderOffset == kPDChainEnd;
            return true;
        });
    }
    chain.Close();
    if (!chainEnds) {
        return false;
    }
    CPDFileArchive file;
    if (!file.Open(m_pageDataPath.c_str(), kPDOpenAlways, kPDAccessReadWrite)) {
        return false;
    }
    const int end = file.Seek(kPDSeekEnd, 0);
    if (end > 0 && nextSlot >= 0) {
        PDPatchAt(file, nextSlot, static_cast<DWORD>(end));
    }
    file.Seek(kPDSeekBegin, end);
    file.Write(bytes.data(), size);
    SetPageOffset(page, end);
    return true;
}
