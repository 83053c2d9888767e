// Finding the resources of a module: the directory a resource module exports, or the
// built-in resources registered by the program or library that holds them.
#pragma once

#include <windows.h>

#include <resource_format.h>

#include <optional>
#include <span>

namespace pd::user {

// Registers built-in resources of the module that holds the anchor address (see the
// resource compiler, which passes the directory itself).
void registerBuiltInResources(const void* anchor, const unsigned char* data, size_t size);

// The resource of that type and id of the module (null: the executable), or null.
std::optional<std::span<const uint8_t>> findModuleResource(HINSTANCE module, uint16_t type, uint16_t id);

}  // namespace pd::user
