// Text conversion for the W entry points through the kernel's code pages (the ANSI one).
#include "text_convert.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace pd::user {

// Converts in two passes: the first, without a buffer, asks for the size, the second fills it.
// Null, empty or unconvertible text gives an empty string.
std::string narrowText(LPCWSTR text) {
    if (!text || !*text) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), size, nullptr, nullptr);
    // The length -1 makes the size include the terminator: "abc" gives 4, cut to 3.
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

std::u16string wideText(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    // The length is passed explicitly, so no terminator is counted and nothing is trimmed
    // afterwards. It is capped because the call takes an int.
    const int length = static_cast<int>(std::min<size_t>(text.size(), INT32_MAX));
    const int size = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (size <= 0) {
        return {};
    }
    std::u16string out(static_cast<size_t>(size), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, reinterpret_cast<LPWSTR>(out.data()), size);
    return out;
}

int copyText(const std::string& text, LPSTR buffer, int count) {
    if (!buffer || count <= 0) {
        return 0;
    }
    // One place is kept for the terminator: "hello" with a count of 4 copies "hel" and returns 3.
    const size_t n = std::min(text.size(), static_cast<size_t>(count - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace pd::user
