#include "picture_page.h"

#include <algorithm>
#include <memory>
#include <new>

#include "bitmap_builders.h"
#include "composite_object.h"
#include "../document/document.h"
#include "../document/page.h"
#include "emf_player.h"
#include "shape_kinds.h"
#include "wmf_player.h"

namespace {

// Table kinds of the picture's shape and of its composite on the page.
constexpr int kPpShapeTable = 8;
constexpr int kPpCompositeTable = 4;
// The views' event for a page added.
constexpr int kPpPageAdded = 10014;

}  // namespace

bool PDAddPicturePage(CPDDocument* doc, PDPictureKind kind, const BYTE* data, DWORD size, const RECT* frame) {
    if (!doc || !data || size == 0) {
        return false;
    }
    CPDPage* page = doc->NewPage();
    if (!page) {
        return false;
    }
    auto composite = std::unique_ptr<CPDCompositeObject>(new (std::nothrow) CPDCompositeObject());
    auto shape = std::unique_ptr<CPDTableShape>(new (std::nothrow) CPDTableShape());
    if (!composite || !shape) {
        return false;
    }
    composite->SetDocument(doc);
    shape->SetDocument(doc);
    bool filled = false;
    switch (kind) {
    case PDPictureKind::Emf: {
        CPDEmfPlayer player(data, size, doc, shape.get(), RECT{0, 0, 0, 0});
        player.SetPageSizing(true);
        filled = player.Play();
        break;
    }
    case PDPictureKind::Wmf: {
        CPDWmfPlayer player(data, size, doc, shape.get());
        player.SetPageSizing(true);
        filled = player.Play();
        break;
    }
    case PDPictureKind::Dib:
        filled = BitmapHandleToObject(data, size, doc, shape.get()) != 0;
        break;
    }
    if (frame) {
        const LONG width = std::max<LONG>(frame->right - frame->left, page->GetWidth());
        const LONG height = std::max<LONG>(frame->bottom - frame->top, page->GetHeight());
        page->SetSize(width, height);
    }
    CPDTableShape* placed = shape.get();
    const int shapeKey = page->AddObject(placed, kPpShapeTable, false);
    if (shapeKey == 0) {
        return false;
    }
    shape.release();  // the page's now
    CPDCompositeChild child;
    child.object = placed;
    child.key = static_cast<DWORD>(shapeKey);
    composite->AddChild(&child);
    composite->SetStoredChildCount(static_cast<BYTE>(composite->GetStoredChildCount() + 1));
    if (page->AddObject(composite.get(), kPpCompositeTable, false) != 0) {
        composite.release();
    }
    doc->SaveWorkingPage();
    doc->NotifyViews(nullptr, kPpPageAdded, doc->GetDocumentId());
    return filled;
}
