// Pages made from one picture: printed pages, opened metafile and picture files. Each is a
// new page holding a composite object whose only child is a table-kind shape into which
// the picture is played or loaded.
#pragma once

#include <windows.h>

class CPDDocument;

enum class PDPictureKind { Emf, Wmf, Dib };

// Appends the page to doc and plays or loads the bytes into it; with a frame the page is
// at least the frame's size. The views hear of the new page. Returns the filling's result.
bool PDAddPicturePage(CPDDocument* doc, PDPictureKind kind, const BYTE* data, DWORD size, const RECT* frame);
