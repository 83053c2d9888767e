/*
 * Sums the chain's length first to reserve the string once, then copies the blocks in order and
 * advances their read pointers, so sending the same chain again would send nothing from it.
 */
#include "transport_base.h"

#include <string>

#include "netkit/message_block.h"

std::string TakeChainedBytes(CCmMessageBlock& data) {
    std::string bytes;
    bytes.reserve(data.GetChainedLength());
    for (CCmMessageBlock* block = &data; block; block = block->GetNext()) {
        bytes.append(block->GetTopLevelReadPtr(), block->GetTopLevelLength());
        block->AdvanceTopLevelReadPtr(block->GetTopLevelLength());
    }
    return bytes;
}
