// The plug-in's readers of the player messages that the engine hands it: a 16-bit version,
// a 32-bit length of the rest and the fields, least significant byte first. Every reader
// checks each count and length against the bytes present; user records are copied
// through the player's shared address table, never from an address taken from bytes.
#pragma once

#include <windows.h>

#include <vector>

// Data-indication kinds as the plug-ins receive them.
// The engine sends its init data as 1001; the plug-ins' own kind 1002 is read the same way.
constexpr DWORD RVP_KIND_ENGINE_INIT_DATA = 1001;
constexpr DWORD RVP_KIND_INIT_DATA = 1002;
constexpr DWORD RVP_KIND_USER_DATA = 1003;
constexpr DWORD RVP_KIND_RAW = 1004;
constexpr DWORD RVP_KIND_POSITION = 1005;
constexpr DWORD RVP_KIND_CACHE = 1009;

struct CRVPRawMsg {
    WORD version = 0;
    DWORD sessionId = 0;
    DWORD timeStamp = 0;
    WORD itemWord = 0;
    std::vector<BYTE> data;
};

struct CRVPCacheMsg : CRVPRawMsg {
    DWORD values[3] = {};
    BYTE flag = 0;
};

struct CRVPInitDataMsg {
    DWORD sessionType = 0;
    DWORD itemValue = 0;
    BYTE lastItem = 0;
    std::vector<BYTE> data;
    // The engine's form (kind 1001): its entries are the recording's index records.
    bool engineForm = false;
};

struct CRVPPositionMsg {
    DWORD sessionId = 0;
    DWORD position = 0;
};

// One user record as the plug-ins read it (156 bytes in the shared array).
struct CRVPUserRecord {
    static constexpr DWORD kSize = 156;
    static constexpr DWORD kTextSize = 64;
    DWORD userId = 0;
    DWORD flags = 0;
    char name[kTextSize + 1] = {};  // always terminated
    char text[kTextSize + 1] = {};
    DWORD value = 0;
    std::vector<BYTE> extra;
};

struct CRVPUserBlockCopy {
    DWORD timeStamp = 0;
    WORD recordCount = 0;
    WORD applyCount = 0;
    WORD firstCount = 0;
    WORD secondCount = 0;
    std::vector<CRVPUserRecord> records;  // recordCount records
};

struct CRVPUserDataMsg {
    WORD version = 0;
    DWORD tokenTime = 0;
    DWORD recordStart = 0;
    DWORD recordEnd = 0;
    DWORD scopeStart = 0;
    DWORD scopeEnd = 0;
    std::vector<CRVPUserBlockCopy> blocks;
};

// Each returns false when the bytes do not hold a whole message of its kind. Versions
// are left to the caller except where a reader names one.
bool RVPReadRaw(const BYTE* data, DWORD length, CRVPRawMsg& out);
bool RVPReadCache(const BYTE* data, DWORD length, CRVPCacheMsg& out);
bool RVPReadInitData(const BYTE* data, DWORD length, CRVPInitDataMsg& out);
bool RVPReadPosition(const BYTE* data, DWORD length, CRVPPositionMsg& out);
// Copies every block's record array and each record's extra data through the address
// table; an unknown handle or a target shorter than its count or length fails the read.
bool RVPReadUserData(const BYTE* data, DWORD length, CRVPUserDataMsg& out);
