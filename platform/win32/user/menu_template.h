// Menus as the resource compiler stores them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace pd::user {

// A new menu from stored menu bytes (every length checked); null when they are malformed.
HMENU menuFromTemplate(std::span<const uint8_t> bytes);

}  // namespace pd::user
