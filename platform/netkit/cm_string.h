// The framework's counted byte string: any bytes, an empty string has length 0.
#pragma once

#include <string>

using CCmString = std::string;
