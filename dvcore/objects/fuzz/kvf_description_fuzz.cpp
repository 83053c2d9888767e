// A stored rich-media description in each of its four forms, and the short form from memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../model/archive.h"
#include "kvf_object_info.h"

// Feeds the bytes after the first to both readers of the description and writes back what the
// archive reader accepts. The first byte picks form and version: 0x13 gives 19 % 4 = 3, the
// numbered older form, and its bit 0x10 gives version 9.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const int kForms[] = {kKVFFormCurrent, kKVFFormOldest, kKVFFormOlder, kKVFFormOlderNumbered};
    const int form = kForms[data[0] % 4];
    const int version = (data[0] & 0x10) ? 9 : 8;
    std::vector<BYTE> bytes(data + 1, data + size);
    {
        CPDMemArchive archive(bytes.data(), static_cast<int>(bytes.size()), false);
        CPDKVFObjectInfo info;
        if (info.ReadProperties(&archive, form, version)) {
            CPDMemArchive out;
            info.WriteProperties(&out);
        }
    }
    CPDKVFMemoryStream memory(bytes.data(), static_cast<DWORD>(bytes.size()));
    CPDKVFObjectInfo shortForm;
    shortForm.Read(memory);
    return 0;
}
