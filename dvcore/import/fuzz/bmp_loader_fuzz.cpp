// Opens hostile bytes as a bitmap file, and the same bytes after the file header as a
// DIB held in memory: header, colour counts, offsets and sizes all come from the input.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../../document/fuzz/fuzz_document.h"
#include "bitmap_builders.h"
#include "shape_kinds.h"

namespace {

// One scratch file per process, rewritten for every input.
const std::string& ScratchFile() {
    static const std::string path = [] {
        const char* folder = getenv("TMPDIR");
        return std::string(folder && *folder ? folder : "/tmp") + "/bmp_loader_fuzz." + std::to_string(getpid()) +
               ".bmp";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    CPDDocument doc(nullptr);
    CPDPage* page = doc.NewPage();
    doc.SetWorkingPage(page);
    CPDTableShape target;
    target.SetDocument(&doc);
    const std::string& path = ScratchFile();
    if (FILE* f = fopen(path.c_str(), "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
        LoadBmpFileAsObject(path.c_str(), &doc, &target, size > 0 && (data[size - 1] & 1));
        unlink(path.c_str());
    }
    constexpr size_t kFileHeader = 14;
    if (size > kFileHeader) {
        const std::vector<BYTE> dib(data + kFileHeader, data + size);
        BitmapHandleToObject(dib.data(), static_cast<DWORD>(dib.size()), &doc, &target);
    }
    return 0;
}
