// Logical fonts and the faces fontconfig and FreeType give for them.
#pragma once

#include "gdi_object.h"
#include "win32/gdi_text.h"

#include <string>

namespace pd::gdi {

struct FontFace;

struct Font : Object {
    static constexpr ObjectKind kKind = ObjectKind::Font;
    Font() : Object(kKind) {}
    LOGFONTA log{};
    std::string face;  // UTF-8 face name as asked
};

std::shared_ptr<Font> MakeStockFont(int index);
int GetFontObject(const Font& font, int size, void* out);
int GetFontObjectW(const Font& font, int size, void* out);

}  // namespace pd::gdi
