// The text form of a hive: a "[key\path]" line per key, and beneath it one line per
// value, "name"=data, with escaped strings and hexadecimal bytes.
#pragma once

#include "registry_hive.h"

#include <string>
#include <string_view>

namespace pd::registry {

// The whole hive as text; title goes into the comment on the first line.
std::string FormatRegistryText(const RegistryKey& root, std::string_view title);

// The hive that text describes. The text comes from outside: a malformed line is
// skipped (and a malformed key line skips the values beneath it); nothing fails.
RegistryKey ParseRegistryText(std::string_view text);

}  // namespace pd::registry
