// The valid bytes of a memory archive, for comparing in tests.
#pragma once

#include <vector>

#include "archive.h"

inline std::vector<BYTE> ArchiveBytes(CPDMemArchive& ar) {
    return std::vector<BYTE>(ar.GetData(), ar.GetData() + ar.GetLength());
}
