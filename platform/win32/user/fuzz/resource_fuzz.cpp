// Resource bytes from a module: the directory, dialog templates, menus and packed DIBs.
#include "cursor_object.h"
#include "dialog_template.h"
#include "menu_template.h"

#include <resource_format.h>

#include <cstddef>
#include <cstdint>

// Runs each input through the resource parsers twice: first as a module whose directory is opened
// and searched for id 1 of three types, then as a bare dialog template, menu template and packed
// DIB. Parse results are dropped; only a menu needs cleaning up, since it holds a handle.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    if (auto directory = pd::resources::DirectoryReader::open(bytes)) {
        for (uint16_t type : {pd::resources::kDialog, pd::resources::kBitmap, pd::resources::kString}) {
            // Every entry goes to both parsers whatever its type, so a string entry is also read
            // as a dialog and as a bitmap.
            if (auto entry = directory->find(type, 1)) {
                pd::user::parseDialogTemplate(*entry);
                int w = 0;
                int h = 0;
                std::vector<uint32_t> pixels;
                pd::user::readPackedDib(*entry, w, h, pixels);
            }
        }
    }
    pd::user::parseDialogTemplate(bytes);
    if (HMENU menu = pd::user::menuFromTemplate(bytes)) {
        DestroyMenu(menu);
    }
    int w = 0;
    int h = 0;
    std::vector<uint32_t> pixels;
    pd::user::readPackedDib(bytes, w, h, pixels);
    return 0;
}
