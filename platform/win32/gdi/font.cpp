// Logical font objects.
#include "font.h"

#include <algorithm>
#include <cstring>

namespace pd::gdi {

// Creates Font objects for the stock and Win32 creation calls and copies their LOGFONT back out.
// Each way of creating one fills two members that belong together: log, which the queries return,
// and face, the name the face lookup asks fontconfig for. CreateFontA packs its arguments and goes
// on through CreateFontIndirectA, while the wide call converts the name to UTF-8 itself. Those
// calls hand out handles from RegisterObject; stock fonts go back to the caller unregistered.
std::shared_ptr<Font> MakeStockFont(int index) {
    auto f = std::make_shared<Font>();
    const bool fixed = index == OEM_FIXED_FONT || index == ANSI_FIXED_FONT || index == SYSTEM_FIXED_FONT;
    f->face = fixed ? "Courier New" : index == DEFAULT_GUI_FONT || index == ANSI_VAR_FONT ? "Arial" : "System";
    // A negative height sets the em and a positive one the whole cell: -11 is an 11-pixel em at
    // scale 1, while 16 is shared between ascent and descent.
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
    // The fields before the face name have the same layout in both structures, so one block copy
    // moves them and the name alone needs widening.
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

using namespace pd::gdi;

extern "C" {

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* log) {
    if (!log) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<Font>();
    f->log = *log;
    // The caller's array may be full with no terminator, and the next line reads it as a C string.
    f->log.lfFaceName[LF_FACESIZE - 1] = 0;
    f->face = f->log.lfFaceName;
    return reinterpret_cast<HFONT>(RegisterObject(f));
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* log) {
    if (!log) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTA a{};
    std::memcpy(&a, log, offsetof(LOGFONTA, lfFaceName));
    std::string face;
    for (int i = 0; i < LF_FACESIZE - 1 && log->lfFaceName[i]; ++i) {
        // U+00E9 comes out as the bytes C3 A9, and U+3042 as E3 81 82.
        char32_t c = log->lfFaceName[i];
        // Face names are kept as UTF-8 for fontconfig.
        if (c < 0x80) {
            face.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            face.push_back(static_cast<char>(0xC0 | (c >> 6)));
            face.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            face.push_back(static_cast<char>(0xE0 | (c >> 12)));
            face.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            face.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    auto f = std::make_shared<Font>();
    f->log = a;
    // The fixed array takes at most 31 bytes and its last byte stays zero, while face keeps the
    // whole name for the lookup.
    std::strncpy(f->log.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    f->face = face;
    return reinterpret_cast<HFONT>(RegisterObject(f));
}

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision,
                         DWORD quality, DWORD pitch_and_family, LPCSTR face) {
    LOGFONTA log{};
    log.lfHeight = height;
    log.lfWidth = width;
    log.lfEscapement = escapement;
    log.lfOrientation = orientation;
    log.lfWeight = weight;
    log.lfItalic = static_cast<BYTE>(italic);
    log.lfUnderline = static_cast<BYTE>(underline);
    log.lfStrikeOut = static_cast<BYTE>(strike_out);
    log.lfCharSet = static_cast<BYTE>(charset);
    log.lfOutPrecision = static_cast<BYTE>(out_precision);
    log.lfClipPrecision = static_cast<BYTE>(clip_precision);
    log.lfQuality = static_cast<BYTE>(quality);
    log.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
    // A null name stays empty, which Resolve turns into Courier New or Arial by pitch.
    if (face)
        std::strncpy(log.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&log);
}

}  // extern "C"
