/*
 * Makes one new document page out of one picture, given either as bytes in memory or as a file
 * path. Input is checked before the page is created, so a refused source leaves the document as it
 * was. The picture is then played or loaded into a table shape, the shape goes onto the page, and
 * a composite that refers to it by pointer and key follows. Metafile pages also have their fonts
 * recorded before the working page is saved and the views are told. Until the page accepts an
 * object, a unique_ptr owns it.
 */
#include "picture_page.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bitmap_builders.h"
#include "composite_object.h"
#include "../document/document.h"
#include "../document/page.h"
#include "../fonts/font_sets.h"
#include "emf_player.h"
#include "shape_kinds.h"
#include "wmf_player.h"

namespace {

// Table kinds of the picture's shape and of its composite on the page.
constexpr int kPpShapeTable = 8;
constexpr int kPpCompositeTable = 4;
// The views' event for a page added, with the new page's index.
constexpr int kPpPageAdded = 10014;
constexpr DWORD kPpInfoHeaderBytes = sizeof(BITMAPINFOHEADER);

// Decides which half of a PDPictureSource counts: path for these two kinds, data and size for the
// other three.
bool PpIsFileKind(PDPictureKind kind) { return kind == PDPictureKind::BmpFile || kind == PDPictureKind::PictureFile; }

// A file that cannot be opened adds no page.
bool PpFileReadable(const char* path) {
    // Opening is only a probe. OPEN_EXISTING never creates the file, and sharing for reading alone
    // makes the open fail while another handle holds the file with write access.
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null, so a null test would let a
    // failed open pass.
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Closed at once because the loaders are given the path, not this handle.
    CloseHandle(file);
    return true;
}

}  // namespace

// Records the fonts of a played page and hands their keys to the document. Null arguments and a
// page without fonts are ignored, so callers need no check of their own.
void PDRefreshPageFonts(CPDDocument* doc, CPDPage* page) {
    if (!doc || !page) {
        return;
    }
    CPDPageFonts* fonts = PDGetPageFonts(page);
    if (!fonts || fonts->GetCount() == 0) {
        return;
    }
    // The page records its fonts and refers to the tables of earlier pages whose fonts hold
    // the characters it draws; the document takes the references made.
    page->RefreshFonts();
    // Read after RefreshFonts so that the keys include what that call has just recorded; taken
    // earlier, the document could miss references made there.
    const CPDDWordArray& keys = page->GetFontKeys();
    for (int i = 0; i < keys.GetSize(); ++i) {
        doc->AddFontKey(static_cast<int>(keys[i]));
    }
}

namespace {

// Sends the source to the player or loader for its kind, drawing into shape. The caller must have
// checked the source already, since the pointers are passed on as they are. The result is true
// only when the player or loader reports success.
bool PpFill(CPDDocument* doc, const PDPictureSource& source, CPDTableShape* shape) {
    switch (source.kind) {
    case PDPictureKind::Emf: {
        // The frame passed here is empty: the caller's frame is not handed to the player but
        // applied to the page after filling. Page sizing is switched on before Play so that the
        // whole playback runs with it.
        CPDEmfPlayer player(source.data, source.size, doc, shape, RECT{0, 0, 0, 0});
        player.SetPageSizing(true);
        return player.Play();
    }
    case PDPictureKind::Wmf: {
        CPDWmfPlayer player(source.data, source.size, doc, shape);
        player.SetPageSizing(true);
        return player.Play();
    }
    case PDPictureKind::Dib:
        // The loaders report success as a nonzero value, which is reduced to bool here and in the
        // two file cases.
        return BitmapHandleToObject(source.data, source.size, doc, shape) != 0;
    case PDPictureKind::BmpFile:
        return LoadBmpFileAsObject(source.path, doc, shape, false) != 0;
    case PDPictureKind::PictureFile:
        return LoadPictureFileAsObject(source.path, doc, shape) != 0;
    }
    // Reached only by a kind outside the five enumerators, for instance one cast from an integer;
    // it counts as a failed filling.
    return false;
}

}  // namespace

// Keeps a DIB whose header claims more than the block holds from reaching the bitmap loader. Null
// data and blocks shorter than the 40-byte BITMAPINFOHEADER are refused before anything is read,
// so a size of 39 fails here.
bool PDDibFitsBlock(const BYTE* data, DWORD size) {
    if (!data || size < kPpInfoHeaderBytes) {
        return false;
    }
    BITMAPINFOHEADER info;
    // Copied out rather than read through a cast pointer, because data is a plain byte pointer and
    // need not be aligned for the header's fields.
    std::memcpy(&info, data, kPpInfoHeaderBytes);
    std::vector<BYTE> head;
    DWORD block = 0;
    DWORD bits = 0;
    // The order matters: block and bits are filled in by the first two calls and may be used only
    // once both have succeeded. Comparing with size - block avoids the 32-bit wrap that block +
    // bits could suffer, but it needs a block no larger than size. With size 1000 and block 40, up
    // to 960 bytes of bits are accepted.
    return PDCompactDibHead(data, size, &head, &block) && PDDibBitsBytes(info, &bits) && bits <= size - block;
}

// Runs in a fixed order: check the source, create the page, fill the shape, fit the page to the
// frame, place shape and composite, record fonts, save, notify. A failed filling does not stop the
// later steps; it only shows in the return value.
bool PDAddPicturePage(CPDDocument* doc, const PDPictureSource& source, const RECT* frame) {
    if (!doc) {
        return false;
    }
    // The kind picks the test: file kinds need a path that opens, byte kinds need a non-null
    // pointer and a nonzero size. The path is tested for null before it is opened.
    if (PpIsFileKind(source.kind) ? !source.path || !PpFileReadable(source.path) : !source.data || source.size == 0) {
        return false;
    }
    // Only the DIB kind has its layout checked here; metafile bytes go to their players with no
    // more than the null and zero-size test.
    if (source.kind == PDPictureKind::Dib && !PDDibFitsBlock(source.data, source.size)) {
        return false;
    }
    CPDPage* page = doc->NewPage();
    if (!page) {
        return false;
    }
    // The nothrow form gives null instead of throwing when memory runs out, so both results are
    // tested together below. Whichever one was made is freed by its unique_ptr on that return.
    auto composite = std::unique_ptr<CPDCompositeObject>(new (std::nothrow) CPDCompositeObject());
    auto shape = std::unique_ptr<CPDTableShape>(new (std::nothrow) CPDTableShape());
    if (!composite || !shape) {
        return false;
    }
    composite->SetDocument(doc);
    shape->SetDocument(doc);
    // The result is kept for the end instead of being acted on now. Filling comes before the frame
    // step, which therefore compares the frame with the page size as the filling left it.
    const bool filled = PpFill(doc, source, shape.get());
    if (frame) {
        // The page keeps its size when the frame is smaller; the page clamps what is larger.
        const int64_t width = std::max<int64_t>(int64_t{frame->right} - frame->left, page->GetWidth());
        const int64_t height = std::max<int64_t>(int64_t{frame->bottom} - frame->top, page->GetHeight());
        // The differences are taken in 64 bits because two 32-bit edges can lie further apart than
        // an int holds. A left of -2000000000 and a right of 2000000000 give 4000000000, which is
        // cut to 2147483647 before the cast.
        page->SetSize(static_cast<int>(std::min<int64_t>(width, INT32_MAX)),
                      static_cast<int>(std::min<int64_t>(height, INT32_MAX)));
    }
    // A plain pointer is kept because the composite's child still needs the shape's address after
    // the unique_ptr has let go of it.
    CPDTableShape* placed = shape.get();
    const int shapeKey = page->AddObject(placed, kPpShapeTable, false);
    // Zero means the page did not take the shape. The unique_ptr still owns it then and frees it
    // on return, which is why release comes only after this test.
    if (shapeKey == 0) {
        return false;
    }
    shape.release();  // the page's now
    // The child names the shape by address and by page key. The key exists only once the page has
    // accepted the shape, so the shape has to be added before the composite is completed.
    CPDCompositeChild child;
    child.object = placed;
    child.key = static_cast<DWORD>(shapeKey);
    composite->AddChild(&child);
    composite->SetStoredChildCount(static_cast<BYTE>(composite->GetStoredChildCount() + 1));
    // Ownership passes to the page only on a nonzero key; otherwise the unique_ptr keeps the
    // composite and destroys it at the end of the function.
    if (page->AddObject(composite.get(), kPpCompositeTable, false) != 0) {
        composite.release();
    }
    // Only the two metafile kinds go through the font step; the bitmap and picture kinds skip it.
    // It precedes SaveWorkingPage so that the fonts are recorded on the page before it is saved.
    if (source.kind == PDPictureKind::Emf || source.kind == PDPictureKind::Wmf) {
        PDRefreshPageFonts(doc, page);
    }
    doc->SaveWorkingPage();
    // The new page is the last one, so its zero-based index is the count less one: with three
    // pages the views receive 2.
    doc->NotifyViews(nullptr, kPpPageAdded, doc->GetPageCount() - 1);
    return filled;
}

// Convenience form for pictures held in memory. The path stays null, so BmpFile and PictureFile
// are refused by the source check; file kinds need the overload that takes a PDPictureSource.
bool PDAddPicturePage(CPDDocument* doc, PDPictureKind kind, const BYTE* data, DWORD size, const RECT* frame) {
    PDPictureSource source;
    source.kind = kind;
    source.data = data;
    source.size = size;
    return PDAddPicturePage(doc, source, frame);
}
