// Reading stored dialog templates.
#include "dialog_template.h"

#include <resource_format.h>

namespace pd::user {

namespace {

bool readBox(resources::ByteReader& r, short& x, short& y, short& cx, short& cy) {
    int16_t v[4];
    for (auto& value : v) {
        if (!r.i16(value)) {
            return false;
        }
    }
    x = v[0];
    y = v[1];
    cx = v[2];
    cy = v[3];
    return true;
}

}  // namespace

std::optional<DialogTemplate> parseDialogTemplate(std::span<const uint8_t> bytes) {
    resources::ByteReader r(bytes);
    DialogTemplate t;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    uint16_t count = 0;
    if (!r.u32(style) || !r.u32(exStyle) || !readBox(r, t.x, t.y, t.cx, t.cy) || !r.text(t.caption) ||
        !r.u16(count)) {
        return std::nullopt;
    }
    t.style = style;
    t.exStyle = exStyle;
    for (uint16_t i = 0; i < count; ++i) {
        DialogItemTemplate item;
        uint32_t itemStyle = 0;
        uint32_t itemExStyle = 0;
        uint16_t id = 0;
        if (!r.u32(itemStyle) || !r.u32(itemExStyle) || !readBox(r, item.x, item.y, item.cx, item.cy) ||
            !r.u16(id) || !r.text(item.className) || !r.text(item.text)) {
            return std::nullopt;
        }
        item.style = itemStyle;
        item.exStyle = itemExStyle;
        item.id = id;
        t.items.push_back(std::move(item));
    }
    if (!r.atEnd()) {
        return std::nullopt;
    }
    return t;
}

}  // namespace pd::user
