// Lists of session types and the one test the engine makes of them.
#pragma once

#include <windows.h>

#include <algorithm>
#include <iterator>

template <size_t N>
bool IsOneOf(DWORD sessionType, const DWORD (&types)[N]) {
    return std::find(std::begin(types), std::end(types), sessionType) != std::end(types);
}
