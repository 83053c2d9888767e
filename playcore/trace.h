// The player's trace: the texts stay in the code, nothing is written.
#pragma once

inline void RVPTrace(const char*) {}
