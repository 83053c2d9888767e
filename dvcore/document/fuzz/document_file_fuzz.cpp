// Opens hostile bytes as a document file and as a hand-over (blob and page-data file),
// loads the pages and shared objects it indexes, and saves and reopens what it read.
#include <cstdint>
#include <string>

#include "archive.h"
#include "document.h"
#include "document_open.h"
#include "fuzz_document.h"
#include "object_table.h"
#include "page.h"

namespace {

std::string ScratchPath(const char* name) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "pd_fuzz_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

void WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
    CPDFileArchive file;
    if (file.Open(path.c_str(), kPDOpenCreateAlways, kPDAccessWrite)) {
        file.Write(data, static_cast<int>(size));
    }
}

void OpenAsDocumentFile(const uint8_t* data, size_t size) {
    std::string path = ScratchPath("doc.kvf");
    std::string resaved = ScratchPath("resaved.kvf");
    WriteScratch(path, data, size);
    {
        CPDDocument doc(nullptr);
        if (doc.LoadFromPath(path.c_str())) {
            ExerciseDocument(doc);
            if (doc.SaveFile(resaved.c_str(), 0)) {
                CPDDocument again(nullptr);
                FuzzCheck(again.LoadFromPath(resaved.c_str()));
                ExerciseDocument(again);
            }
        }
    }
    {
        CPDDocument probe(nullptr);
        probe.HasComponentPages(path.c_str());
    }
    DeleteFileA(path.c_str());
    DeleteFileA(resaved.c_str());
}

// The same bytes as the blob, the page-data file and the resource-table file: the
// document adopts the two files and deletes them at its end.
void OpenAsHandOver(const uint8_t* data, size_t size) {
    std::string pages = ScratchPath("pages");
    std::string resources = ScratchPath("resources");
    for (bool single : {false, true}) {
        WriteScratch(pages, data, size);
        WriteScratch(resources, data, size);
        CPDDocument doc(nullptr);
        bool loaded = single ? LoadFromDataFileEx(doc, data, static_cast<int>(size), pages.c_str(), resources.c_str())
                             : LoadFromDataFile(doc, data, static_cast<int>(size), pages.c_str(), resources.c_str());
        if (loaded) {
            ExerciseDocument(doc);
        }
    }
    DeleteFileA(pages.c_str());
    DeleteFileA(resources.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    OpenAsDocumentFile(data, size);
    OpenAsHandOver(data, size);
    return 0;
}
