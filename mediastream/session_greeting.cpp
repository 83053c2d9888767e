/*
 * Builds the greeting once, in the constructor, and sends a duplicate of it on each SendOn call.
 */
#include "session_greeting.h"

#include "netkit/message_block.h"
#include "netkit/result_codes.h"
#include "netkit/transport.h"

namespace {

// Shifting puts the highest byte first whatever the host's byte order: 0x01020304 is written as 01
// 02 03 04.
void PutBigEndian(char* out, DWORD value) {
    out[0] = static_cast<char>(value >> 24);
    out[1] = static_cast<char>(value >> 16);
    out[2] = static_cast<char>(value >> 8);
    out[3] = static_cast<char>(value);
}

}  // namespace

void CSessionGreeting::Destroy::operator()(CCmMessageBlock* block) const {
    if (block)
        block->DestroyChained();
}

CSessionGreeting::CSessionGreeting(DWORD confId, DWORD sessionId) {
    char bytes[kLength];
    bytes[0] = static_cast<char>(kMark);
    // The mark takes byte 0, the conference id bytes 1 to 4 and the session id bytes 5 to 8.
    PutBigEndian(bytes + 1, confId);
    PutBigEndian(bytes + 5, sessionId);
    CCmMessageBlock block(kLength, bytes, kLength);
    // On an invalid or short block m_message stays null, and SendOn then reports a failure.
    if (block.IsValid() && block.GetTopLevelLength() == kLength)
        m_message.reset(block.DuplicateChained());
}

CSessionGreeting::~CSessionGreeting() = default;

int CSessionGreeting::SendOn(ICmTransport* transport) const {
    if (!transport || !m_message)
        return CM_ERROR_FAILURE;
    // Sending consumes the block: send a copy so the greeting can be sent again.
    std::unique_ptr<CCmMessageBlock, Destroy> copy(m_message->DuplicateChained());
    if (!copy)
        return CM_ERROR_FAILURE;
    return transport->SendData(*copy);
}
