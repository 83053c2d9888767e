// The plug-in container's interface as its callers see it: the notification record and the
// stream interface of downloads, and the on-demand section calls.
#pragma once

#include <windows.h>

struct GpcNotifyRecord {
    void* owner;
    int kind;
    int value1;
    int value2;
    // 0 while the request goes well.
    int status;
    DWORD length;
    const BYTE* data;
    DWORD consumed;
};
inline constexpr int kGpcNotifyData = 2;
inline constexpr int kGpcNotifyEnd = 4;

using GpcNotifyFunction = void(CALLBACK*)(GpcNotifyRecord* record);

// A table of plain functions; the first and fifth entries are not used by the viewer.
struct GpcStreamInterface {
    int(CALLBACK* version)();
    int(CALLBACK* openStream)(GpcNotifyFunction notify, void* owner, int instance, void** stream);
    void(CALLBACK* closeStream)(void* stream);
    int(CALLBACK* requestUrl)(void* stream, const char* url, int reserved, void** request);
    int(CALLBACK* abortRequest)(void* stream, void* request);
    void(CALLBACK* closeRequest)(void* stream, void* request);
};

// Progress of a section download: status 0 a step (value1 of value2 files), 1 the end with
// the result 0 for success.
using GpcOdeProgress = int(WINAPI*)(int status, int value1, int value2, int result, int value3, void* context);

using GpcGetGpcInterfaceFunction = const GpcStreamInterface*(WINAPI*)();
using GpcSetAbortMethodFunction = void(WINAPI*)(int);
using GpcOdeGetSectionIntegrityFunction = int(WINAPI*)(int containerValue, int reserved, const char* section);
using GpcOdeDownloadFunction = int(WINAPI*)(int containerValue, int reserved, const char* section,
                                            GpcOdeProgress progress, void* context);

// Where the container reads its settings (HKEY_CURRENT_USER): "OdeSource" (the address the
// section files are fetched from) and "OdeFolder" (where they go; the container's own folder
// when absent); under "Sections\<section>" one value per file, its SHA-256 in hex.
inline constexpr char kGpcSettingsKey[] = "Software\\Orvane\\Gpc";
