/*
 * Converts texts between the ANSI code page and UTF-8 by way of UTF-16, and escapes transcript
 * texts in place. Both conversions go through ToWide and FromWide, then CopyWhole fits the result
 * to the caller's buffer. A transcript text takes RVPEscapeMarkup before RVPEscapeLineBreaks,
 * since the break tag's own ampersands must not be escaped again.
 */
#include "text_convert.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Converts between a code page and UTF-16 through the platform's code-page calls.
std::u16string ToWide(UINT codePage, const char* text, int length) {
    // The first call only asks for the length; an empty or failed conversion gives an empty
    // string.
    const int count = length > 0 ? MultiByteToWideChar(codePage, 0, text, length, nullptr, 0) : 0;
    std::u16string wide(count > 0 ? count : 0, u'\0');
    if (count > 0)
        MultiByteToWideChar(codePage, 0, text, length, wide.data(), count);
    return wide;
}

std::string FromWide(UINT codePage, const std::u16string& wide) {
    const int length = static_cast<int>(wide.size());
    const int count = length > 0 ? WideCharToMultiByte(codePage, 0, wide.data(), length, nullptr, 0, nullptr, nullptr) : 0;
    std::string bytes(count > 0 ? count : 0, '\0');
    if (count > 0)
        WideCharToMultiByte(codePage, 0, wide.data(), length, bytes.data(), count, nullptr, nullptr);
    return bytes;
}

// Copies as much as fits, never cutting a UTF-8 character, and keeps a terminating zero.
void CopyWhole(const std::string& bytes, bool utf8, char* out, DWORD outSize) {
    if (outSize == 0)
        return;
    size_t count = std::min<size_t>(bytes.size(), outSize - 1);
    if (utf8 && count < bytes.size()) {
        // With two-byte characters, a cut at 3 lands on a continuation byte and steps back to 2.
        while (count > 0 && (static_cast<unsigned char>(bytes[count]) & 0xC0) == 0x80)
            --count;
    }
    std::memcpy(out, bytes.data(), count);
    out[count] = '\0';
}

}  // namespace

void RVPAnsiToUtf8(const char* text, char* out, DWORD outSize) {
    if (!text || !out)
        return;
    const int length = static_cast<int>(std::strlen(text));
    CopyWhole(FromWide(CP_UTF8, ToWide(CP_ACP, text, length)), true, out, outSize);
}

void RVPUtf8ToAnsi(const char* text, DWORD length, char* out, DWORD outSize) {
    // A larger length would not fit the int that ToWide takes.
    if (!text || !out || length > static_cast<DWORD>(INT32_MAX))
        return;
    CopyWhole(FromWide(CP_ACP, ToWide(CP_UTF8, text, static_cast<int>(length))), false, out, outSize);
}

void RVPEscapeMarkup(ORVString& text) {
    text.Replace("&", "&amp;amp;");
    text.Replace("<", "&amp;lt;");
}

void RVPEscapeLineBreaks(ORVString& text) {
    static constexpr const char* kBreak = "&lt;br&gt;";
    // The pair goes first, or one CR LF would become two breaks.
    text.Replace("\r\n", kBreak);
    text.Replace("\n", kBreak);
    text.Replace("\r", kBreak);
}
