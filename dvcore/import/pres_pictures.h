#pragma once
// Pictures the presentation program exports: a Windows metafile file read without its
// placeable header, and the one bitmap a metafile may consist of.
#include <windows.h>

#include <vector>

// The metafile's bytes as its header counts them (no more than the file holds), from byte 22 of
// a placeable file; null when the file cannot be read or holds no whole header. Freed with PDFree.
BYTE* ReadMetafileFile(const char* path, DWORD* size);
// A packed DIB copy (40-byte header, a bit-field bitmap's masks or the colour table, rows) of
// the metafile's one bitmap, whatever its header's form; null when it has none, more than one,
// or draws anything else. `count` receives the bitmap records met. Freed with PDFree.
BYTE* ExtractSingleDib(const BYTE* metafile, DWORD size, int* count, DWORD* dibSize);
// The bits of the Windows metafile picture on the clipboard (CF_METAFILEPICT); empty without one.
std::vector<BYTE> ReadClipboardMetafile();
