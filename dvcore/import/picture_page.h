// Pages made from one picture: printed pages, opened metafile and picture files, pasted
// pictures. Each is a new page holding a composite object whose only child is a table-kind
// shape into which the picture is played or loaded.
#pragma once

#include <windows.h>

class CPDDocument;

// Bytes: an enhanced or Windows metafile, a packed DIB. Files: a bitmap file, a JPEG file.
enum class PDPictureKind { Emf, Wmf, Dib, BmpFile, PictureFile };

// What a page is made from: the bytes of the byte kinds, the path of the file kinds.
struct PDPictureSource {
    PDPictureKind kind = PDPictureKind::Emf;
    const BYTE* data = nullptr;
    DWORD size = 0;
    const char* path = nullptr;
};

// Appends the page to doc and plays or loads the picture into it; with a frame the page is
// at least the frame's size. The views hear of the new page. No page is added for missing
// data, a DIB whose parts overrun its block, or a file that cannot be opened. Returns the
// filling's result; a failed filling leaves an empty picture page.
bool PDAddPicturePage(CPDDocument* doc, const PDPictureSource& source, const RECT* frame);
bool PDAddPicturePage(CPDDocument* doc, PDPictureKind kind, const BYTE* data, DWORD size, const RECT* frame);

// The fonts the page's text used go into the page as recorded packages, and the document takes
// the references that cover them.
class CPDPage;
void PDRefreshPageFonts(CPDDocument* doc, CPDPage* page);

// Whether the packed DIB's header, masks or colour table and bits all lie within size bytes.
bool PDDibFitsBlock(const BYTE* data, DWORD size);
