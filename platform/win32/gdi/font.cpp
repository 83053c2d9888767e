// Logical font objects.
#include "font.h"

#include <algorithm>
#include <cstring>

namespace pd::gdi {

std::shared_ptr<Font> MakeStockFont(int index) {
    auto f = std::make_shared<Font>();
    const bool fixed = index == OEM_FIXED_FONT || index == ANSI_FIXED_FONT || index == SYSTEM_FIXED_FONT;
    f->face = fixed ? "Courier New" : index == DEFAULT_GUI_FONT || index == ANSI_VAR_FONT ? "Arial" : "System";
    f->log.lfHeight = index == DEFAULT_GUI_FONT ? -11 : 16;
    f->log.lfWeight = index == SYSTEM_FONT ? FW_BOLD : FW_NORMAL;
    f->log.lfPitchAndFamily = fixed ? FIXED_PITCH | FF_MODERN : VARIABLE_PITCH | FF_SWISS;
    std::strncpy(f->log.lfFaceName, f->face.c_str(), LF_FACESIZE - 1);
    return f;
}

int GetFontObject(const Font& font, int size, void* out) {
    if (!out)
        return sizeof(LOGFONTA);
    int n = std::min<int>(size, sizeof(LOGFONTA));
    if (n <= 0)
        return 0;
    std::memcpy(out, &font.log, size_t(n));
    return n;
}

int GetFontObjectW(const Font& font, int size, void* out) {
    LOGFONTW w{};
    std::memcpy(&w, &font.log, offsetof(LOGFONTA, lfFaceName));
    for (int i = 0; i < LF_FACESIZE && font.log.lfFaceName[i]; ++i)
        w.lfFaceName[i] = static_cast<unsigned char>(font.log.lfFaceName[i]);
    if (!out)
        return sizeof(LOGFONTW);
    int n = std::min<int>(size, sizeof(LOGFONTW));
    if (n <= 0)
        return 0;
    std::memcpy(out, &w, size_t(n));
    return n;
}

}  // namespace pd::gdi
