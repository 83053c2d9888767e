// A modem's device configuration as a telephony provider hands it over: read for its rate.
#include "module_services.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    // A copy of exactly the given size, so that any read past it is caught.
    const std::vector<BYTE> bytes(data, data + size);
    DWORD rate = 0x12345678;
    const int result = ModemRateFromConfig(bytes.data(), static_cast<DWORD>(bytes.size()), &rate);
    if (result != 0 && (result != -1 || rate != 0x12345678)) {
        std::abort();
    }
    return 0;
}
