// Feeds bytes to the RTSP response decoder whole, and to the parser in two deliveries.
#include <cstddef>
#include <cstdint>

#include "rtsp_client_message.h"
#include "rtsp_message.h"
#include "rtsp_parser.h"

// Runs the same bytes through the client message decoder and the parser, and traps if the decoder
// claims more bytes than it was given. The parser gets the first half, then continues the same
// message object with the second half before its fields are read back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    const DWORD length = static_cast<DWORD>(size);
    CRtspClientMessage message("host", "ticket", 6);
    DWORD consumed = 0;
    message.DecodeResponse(text, length, consumed);
    if (consumed > length)
        __builtin_trap();

    // For a 1-byte input the cut is 0: the first delivery is empty and the second holds the byte.
    const DWORD cut = length / 2;
    CRtspMessage* parsed = nullptr;
    RtspMsgParser::PreParse(text, cut, consumed, nullptr, parsed);
    if (parsed && !parsed->IsUnknownStart()) {
        RtspMsgParser::PreParse(text + cut, length - cut, consumed, parsed, parsed);
        parsed->GetSession();
        parsed->GetCSeq();
        parsed->GetTransport(0);
        parsed->GetTransport(1);
        if (parsed->IsResponse())
            static_cast<CRtspResponse*>(parsed)->GetStatusCode();
        else
            static_cast<CRtspRequest*>(parsed)->GetMethod();
    }
    if (parsed)
        parsed->ReleaseReference();
    return 0;
}
