// Debugger output: OutputDebugStringA/W, shown on stderr only when asked for.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace win32 {
namespace {

// Sends debug text to stderr, but only when the PD_DEBUG_OUTPUT environment variable is set to
// something other than an empty value or "0". The narrow call writes its bytes unchanged, while
// the wide one first turns UTF-16 into UTF-8, one code point at a time. The setting is read again
// for each non-null string, and a null string is dropped.
constexpr char kDebugOutputSetting[] = "PD_DEBUG_OUTPUT";
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool DebugOutputWanted() {
    const char* value = std::getenv(kDebugOutputSetting);
    return value && *value && std::strcmp(value, "0") != 0;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 takes this branch: 0xE9 >> 6 is 3 and the low six bits are 0x29, which gives the
        // bytes C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 to UTF-8 for the terminal; a lone surrogate shows as U+FFFD.
std::string Utf8FromUtf16(const WCHAR* text) {
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        char32_t c = text[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra step below skips the low half, which would otherwise come out as a
            // replacement character.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (high || low) {
            c = kReplacementCharacter;
        }
        AppendUtf8(out, c);
    }
    return out;
}

}  // namespace
}  // namespace win32

extern "C" void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (lpOutputString && win32::DebugOutputWanted()) {
        std::fputs(lpOutputString, stderr);
    }
}

extern "C" void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    if (lpOutputString && win32::DebugOutputWanted()) {
        std::fputs(win32::Utf8FromUtf16(lpOutputString).c_str(), stderr);
    }
}
