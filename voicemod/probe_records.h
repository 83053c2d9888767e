// The network prober's ping and report records, as they travel in audio control messages.
#pragma once

#include <windows.h>

#include <vector>

#include "netkit/cm_string.h"

struct PingInfo {
    friend bool operator==(const PingInfo&, const PingInfo&) = default;
    BYTE kind = 0;
    BYTE type = 0;
    DWORD senderId1 = 0;
    DWORD senderId2 = 0;
    // The sender's own millisecond clock; the echo brings it back, so the round trip needs no
    // clock shared with the other side.
    DWORD sendTime = 0;
    // Raised before each send, so the first ping after Init carries 1; an echo counts only while
    // this number is still the current one.
    DWORD sequence = 0;
    DWORD reserved[5] = {};

    // The order of these calls is the wire layout, so moving, adding or widening a field changes
    // the message for both ends.
    template <class IO>
    void Fields(IO& io) {
        io.U8(kind);
        io.U8(type);
        io.U32(senderId1);
        io.U32(senderId2);
        io.U32(sendTime);
        io.U32(sequence);
        for (DWORD& r : reserved)
            io.U32(r);
    }
};

struct JitterEntry {
    friend bool operator==(const JitterEntry&, const JitterEntry&) = default;
    static constexpr DWORD kNameSize = 8;
    char name[kNameSize] = {};  // at most 7 characters and a terminating zero
    DWORD value = 0;

    template <class IO>
    void Fields(IO& io) {
        // All eight bytes travel, whatever the name's length.
        io.Bytes(name, kNameSize);
        io.U32(value);
    }
};

struct JitterInfo {
    friend bool operator==(const JitterInfo&, const JitterInfo&) = default;
    BYTE kind = 0;
    BYTE type = 0;
    DWORD identity[3] = {};
    DWORD reserved = 0;
    CCmString name;
    DWORD total = 0;
    DWORD lost = 0;
    DWORD maxJitter = 0;
    DWORD minJitter = 0;
    DWORD avgJitter = 0;
    DWORD maxDelay = 0;
    DWORD minDelay = 0;
    DWORD avgDelay = 0;
    DWORD maxCpu = 0;
    DWORD minCpu = 0;
    DWORD avgCpu = 0;
    std::vector<JitterEntry> entries;

    // The report's wire order differs from the order the figures are held in.
    template <class IO>
    void Fields(IO& io) {
        io.U8(kind);
        io.U8(type);
        for (DWORD& id : identity)
            io.U32(id);
        io.U32(reserved);
        io.Str16(name);
        // Each group travels as average, maximum, minimum, while the members above are held as
        // maximum, minimum, average.
        for (DWORD* figure : {&total, &lost, &avgDelay, &maxDelay, &minDelay, &avgJitter, &maxJitter, &minJitter,
                              &avgCpu, &maxCpu, &minCpu})
            io.U32(*figure);
        io.List32(entries);
    }
};
