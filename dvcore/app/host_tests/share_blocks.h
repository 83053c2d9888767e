// Blocks of the sharing channel as another participant's viewer sends them, for host tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "../model/archive.h"
#include "../model/file_header.h"
#include "../share/pdu.h"

// A document shared by its owner: the document message, the file header of two pages and
// the document's name.
inline std::vector<BYTE> SharedDocumentBlock(DWORD id, const std::string& name) {
    CPDDocumentPdu message;
    message.m_action = 1;
    message.m_documentId = id;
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
