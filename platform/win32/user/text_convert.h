// Wide (UTF-16) and ANSI text for the W entry points: the layer keeps ANSI text, as the A calls see it.
#pragma once

#include <win32/types.h>

#include <string>

namespace pd::user {

std::string narrowText(LPCWSTR text);
std::u16string wideText(const std::string& text);

// Copies text into a caller's buffer of count characters with its terminator; the copied length.
int copyText(const std::string& text, LPSTR buffer, int count);

}  // namespace pd::user
