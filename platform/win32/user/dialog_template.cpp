// Reading stored dialog templates.
#include "dialog_template.h"

#include <resource_format.h>

namespace pd::user {

namespace {

// Turns the stored bytes of a dialog template into a DialogTemplate, reading the fields strictly
// in order. The dialog and each of its controls begin with the same frame, which readFrame fills
// only after all of its values were read. A failed read anywhere discards the whole result.
bool readFrame(resources::ByteReader& r, DialogFrame& frame) {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t box[4];
    if (!r.u32(style) || !r.u32(exStyle)) {
        return false;
    }
    for (auto& value : box) {
        if (!r.i16(value)) {
            return false;
        }
    }
    frame.style = style;
    frame.exStyle = exStyle;
    frame.x = box[0];
    frame.y = box[1];
    frame.cx = box[2];
    frame.cy = box[3];
    return true;
}

}  // namespace

std::optional<DialogTemplate> parseDialogTemplate(std::span<const uint8_t> bytes) {
    resources::ByteReader r(bytes);
    DialogTemplate t;
    uint16_t count = 0;
    if (!readFrame(r, t) || !r.text(t.caption) || !r.u16(count)) {
        return std::nullopt;
    }
    // The count comes from the data; if it promises more items than the bytes hold, a read fails.
    for (uint16_t i = 0; i < count; ++i) {
        DialogItemTemplate item;
        uint16_t id = 0;
        if (!readFrame(r, item) || !r.u16(id) || !r.text(item.className) || !r.text(item.text)) {
            return std::nullopt;
        }
        item.id = id;
        t.items.push_back(std::move(item));
    }
    // Leftover bytes mean the data does not match this layout, so it is refused.
    if (!r.atEnd()) {
        return std::nullopt;
    }
    return t;
}

}  // namespace pd::user
