// Metafile files and their single bitmap on arbitrary bytes: read from memory and through a file
// (with and without a placeable header in front).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../../model/memory.h"
#include "pres_pictures.h"

namespace {

char g_presPicturesFuzzPath[] = "/tmp/pres_pictures_fuzz.XXXXXX";

void presPicturesFuzzRemove() { std::remove(g_presPicturesFuzzPath); }

// One file for every input, removed at exit.
const char* presPicturesFuzzPath() {
    static bool made = [] {
        int fd = mkstemp(g_presPicturesFuzzPath);
        if (fd < 0) return false;
        close(fd);
        std::atexit(presPicturesFuzzRemove);
        return true;
    }();
    return made ? g_presPicturesFuzzPath : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int count = 0;
    DWORD dibSize = 0;
    PDFree(ExtractSingleDib(data, static_cast<DWORD>(size), &count, &dibSize));
    const char* path = presPicturesFuzzPath();
    if (FILE* file = path ? std::fopen(path, "wb") : nullptr) {
        if (size) std::fwrite(data, 1, size, file);
        std::fclose(file);
        DWORD read = 0;
        BYTE* metafile = ReadMetafileFile(path, &read);
        PDFree(ExtractSingleDib(metafile, read, &count, &dibSize));
        PDFree(metafile);
    }
    return 0;
}
