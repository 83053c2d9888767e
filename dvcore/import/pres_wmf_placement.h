#pragma once
// Where a Windows metafile exported by the presentation program puts its shape: the window
// origin and extent of its first records, read into the shape's box or written from it.
#include <windows.h>

struct ImportedMetafile;
struct ImportedShape;

// Sets the shape's left and top from the metafile's window; false when the bytes hold no
// window where it is looked for. *missingOrigin (cleared first) is set when a program of
// version 10 or later gave the origin (0, 0) for a shape that is not at the page's corner.
bool ReadWmfPlacement(const ImportedMetafile* metafile, ImportedShape* shape, int version, bool* missingOrigin);
// Writes into the metafile the window origin that puts the shape's box at the page's corner
// (version 10 or later; older versions and an empty box keep the origin); false when the
// bytes hold no window.
bool RebaseWmfOrigin(ImportedMetafile* metafile, const ImportedShape* shape, int version);
