// Blocks of the sharing channel as another participant's viewer sends them, for host tests.
#pragma once

#include <windows.h>

#include <arm_quiet_controller.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../model/archive.h"
#include "../model/file_header.h"
#include "../share/pdu.h"

// A document shared by its owner: the document message, the file header of two pages and
// the document's name.
inline std::vector<BYTE> SharedDocumentBlock(DWORD id, const std::string& name, DWORD value = 0) {
    CPDDocumentPdu message;
    message.m_action = 1;
    message.m_documentId = id;
    message.m_value = value;
    CPDMemArchive ar;
    message.Write(ar, nullptr, kPDPduWriteLatest);
    CPDFileHeader header;
    header.m_pageCount = 2;
    header.Write(ar, nullptr, 1);
    const DWORD length = static_cast<DWORD>(name.size());
    ar.Write(&length, sizeof length);
    ar.Write(name.data(), static_cast<int>(length));
    const BYTE* data = static_cast<const BYTE*>(ar.GetData());
    return std::vector<BYTE>(data, data + ar.GetLength());
}

// Any message as written to the channel.
inline std::vector<BYTE> MessageBlock(CPDPduHeader& message) {
    CPDMemArchive ar;
    message.Write(ar, nullptr, kPDPduWriteLatest);
    const BYTE* data = static_cast<const BYTE*>(ar.GetData());
    return std::vector<BYTE>(data, data + ar.GetLength());
}

// A session whose engine keeps what the viewer sends, with its target; every other call is
// answered as the quiet controller answers it.
class HostSentKeeper : public ArmQuietController {
public:
    int SendData(uint32_t, uint32_t target, uint32_t, const void* data, uint32_t length, uint32_t) override {
        auto* bytes = static_cast<const BYTE*>(data);
        sent.push_back({target, std::vector<BYTE>(bytes, bytes + length)});
        return 0;
    }
    struct Sent {
        uint32_t target;
        std::vector<BYTE> bytes;
    };
    std::vector<Sent> sent;
};
