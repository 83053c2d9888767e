// Option data of a recording: the local index parse never reads outside the bytes.
#include "local_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000)
        return 0;
    CRVPLocalIndex index;
    index.Parse(static_cast<DWORD>(size), data);
    return 0;
}
