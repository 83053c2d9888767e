// Hostile bytes opened as a document file from memory, and the pages and shared objects
// it indexes loaded: the fast route (document_file_fuzz also saves, reopens and takes
// the bytes as a hand-over).
#include <cstdint>

#include "archive.h"
#include "fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0x7FFFFFFF)
        return 0;
    CPDMemArchive file(const_cast<uint8_t*>(data), static_cast<int>(size), false);
    CPDDocument doc(nullptr);
    if (doc.LoadArchive(file))
        ExerciseDocument(doc);
    return 0;
}
