// Values read from recorded bytes through the data stream, in an order the input picks:
// a read past the end fails the stream and never reads outside the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "orvbase/data_stream.h"
#include "orvbase/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first byte tells how many of the following bytes are the reads to make.
    const size_t opCount = std::min<size_t>(data[0], size - 1);
    const uint8_t* ops = data + 1;
    const uint8_t* bytes = ops + opCount;
    const DWORD length = static_cast<DWORD>(size - 1 - opCount);
    ORVMemoryInputStream input(bytes, length);
    ORVDataStream stream(&input);
    stream.SetNetWorkByteOrderTo((data[0] & 1) ? ORV_NETWORK_BYTE_ORDER : ORV_HOST_BYTE_ORDER);
    std::vector<BYTE> buffer;
    for (size_t i = 0; i < opCount && stream.IsOk(); ++i) {
        const DWORD before = stream.Available();
        const DWORD count = ops[i] >> 3;
        switch (ops[i] & 7) {
        case 0: stream.Read8(); break;
        case 1: stream.Read16(); break;
        case 2: stream.Read32(); break;
        case 3:
            buffer.resize(count);
            stream.Read8(buffer.data(), count);
            break;
        case 4: {
            std::vector<ULONGLONG> values(count);
            stream.Read64(values.data(), count);
            break;
        }
        case 5: {
            std::vector<double> values(count);
            stream.ReadDouble(values.data(), count);
            break;
        }
        case 6: {
            ORVString text;
            stream >> text;
            break;
        }
        default: {
            float value = 0;
            stream >> value;
            break;
        }
        }
        if (stream.Available() > before)
            std::abort();
    }
    if (length >= ORVDataStream::kExtendedSize)
        ORVDataStream::FromExtended(bytes);
    return 0;
}
