// The URL moniker's download to the cache: an http or https address fetched into a file of
// the user's cache folder, whose path the caller gets.
#pragma once

#include <windows.h>

#define INET_E_DOWNLOAD_FAILURE static_cast<HRESULT>(0x800C0008)
#define INET_E_RESOURCE_NOT_FOUND static_cast<HRESULT>(0x800C0005)

// Writes the cached file's path into fileName (bufferChars characters with the terminator).
// The caller and callback arguments are not used; null is what callers pass.
HRESULT WINAPI URLDownloadToCacheFileA(void* caller, LPCSTR url, LPSTR fileName, DWORD bufferChars, DWORD reserved,
                                       void* callback);

// The folder cached files go to (the temporary folder's "urlcache" unless set); tests point
// it elsewhere. Null returns to the default.
void PdSetUrlCacheFolder(const char* folder);
