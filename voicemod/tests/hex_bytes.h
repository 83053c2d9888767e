// Test helper: bytes from a text of hexadecimal pairs ("A1 02 00").
#pragma once

#include <windows.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "netkit/message_block.h"

// Pairs must be parted by whitespace: each token becomes one byte, cut to its low eight bits, so
// "A10200" would give the single byte 00.
inline std::vector<BYTE> Hex(const std::string& text) {
    std::vector<BYTE> bytes;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair)
        bytes.push_back(static_cast<BYTE>(std::strtoul(pair.c_str(), nullptr, 16)));
    return bytes;
}

// Copies the bytes out, so the result outlives the block.
inline std::vector<BYTE> Unread(const CCmMessageBlock& mb) {
    const BYTE* p = reinterpret_cast<const BYTE*>(mb.GetTopLevelReadPtr());
    return {p, p + mb.GetTopLevelLength()};
}
