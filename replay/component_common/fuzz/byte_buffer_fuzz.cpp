// Bytes of a recording kept as raw bytes and as text: both give back what they hold.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "byte_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const DWORD length = static_cast<DWORD>(size);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CRVPByteBuffer raw(data, length);
    const ORVString rawText = raw.ToString();
    if (std::string(rawText.GetBuffer(), rawText.GetLength()) != bytes)
        std::abort();
    CRVPByteBuffer text;
    text.SetText(ORVString(bytes.data(), length));
    const ORVString back = text.ToString();
    if (std::string(back.GetBuffer(), back.GetLength()) != bytes || text.Free() != (size ? 1 : 0) || text.GetLength())
        std::abort();
    return 0;
}
