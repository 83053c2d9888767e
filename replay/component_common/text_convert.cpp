#include "text_convert.h"

#include <iconv.h>

#include <cstring>
#include <vector>

namespace {

// The ANSI code page of the systems the recordings come from.
constexpr const char* kAnsiCodePage = "CP1252";
constexpr const char* kUtf16 = "UTF-16LE";
constexpr const char* kUtf8 = "UTF-8";

// Converts as much as fits; unconvertible characters end the conversion, and the
// output always keeps a terminating zero.
void Convert(const char* to, const char* from, const char* in, size_t inLength, char* out, size_t outSize) {
    if (!in || !out || outSize == 0)
        return;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return;
    char* src = const_cast<char*>(in);
    char* dst = out;
    size_t left = outSize - 1;
    iconv(cd, &src, &inLength, &dst, &left);
    iconv_close(cd);
}

// Bytes before the first zero UTF-16 unit.
size_t Utf16Bytes(const std::vector<char>& wide) {
    size_t length = 0;
    while (length + 1 < wide.size() && (wide[length] || wide[length + 1]))
        length += 2;
    return length;
}

}  // namespace

void RVPAnsiToUtf8(const char* text, char* out, DWORD outSize) {
    if (!text || !out)
        return;
    const size_t length = std::strlen(text);
    std::vector<char> wide(2 * (length + 1), 0);
    Convert(kUtf16, kAnsiCodePage, text, length, wide.data(), wide.size());
    Convert(kUtf8, kUtf16, wide.data(), Utf16Bytes(wide), out, outSize);
}

void RVPUtf8ToAnsi(const char* text, DWORD length, char* out, DWORD outSize) {
    if (!text || !out)
        return;
    std::vector<char> wide(2 * static_cast<size_t>(length) + 2, 0);
    Convert(kUtf16, kUtf8, text, length, wide.data(), wide.size());
    Convert(kAnsiCodePage, kUtf16, wide.data(), Utf16Bytes(wide), out, outSize);
}

void RVPEscapeMarkup(ORVString& text) {
    text.Replace("&", "&amp;amp;");
    text.Replace("<", "&amp;lt;");
}

void RVPEscapeLineBreaks(ORVString& text) {
    static constexpr const char* kBreak = "&lt;br&gt;";
    text.Replace("\r\n", kBreak);
    text.Replace("\n", kBreak);
    text.Replace("\r", kBreak);
}
