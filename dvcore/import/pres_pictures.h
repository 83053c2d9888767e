#pragma once
// Pictures the presentation program exports or copies: a Windows metafile file read without its
// placeable header, the clipboard's picture of a copied object, and the one bitmap a metafile
// may consist of.
#include <windows.h>

#include "win32/com.h"

#include <vector>

// The metafile's bytes as its header counts them (no more than the file holds), from byte 22 of
// a placeable file; null when the file cannot be read or holds no whole header. Freed with PDFree.
BYTE* ReadMetafileFile(const char* path, DWORD* size);
// A packed DIB copy (40-byte header, a bit-field bitmap's masks or the colour table, rows) of
// the metafile's one bitmap, whatever its header's form; null when it has none, more than one,
// or draws anything else. `count` receives the bitmap records met. Freed with PDFree.
BYTE* ExtractSingleDib(const BYTE* metafile, DWORD size, int* count, DWORD* dibSize);
// Copies the object in the presentation program and hands out the clipboard's Windows metafile
// picture (CF_METAFILEPICT memory), the clipboard opened with the window and closed again. The
// clipboard owns the picture: it holds until the clipboard is next emptied. Null when the copy
// fails or leaves no such picture, so that no earlier picture is taken for the object's.
HGLOBAL CopyShapeMetafile(IDispatch* object, HWND window);
// The metafile bits of a clipboard metafile picture, its header copied to *header when given;
// empty when the memory holds no whole picture or its metafile no bits.
std::vector<BYTE> MetafilePictureBits(HGLOBAL picture, METAFILEPICT* header);
