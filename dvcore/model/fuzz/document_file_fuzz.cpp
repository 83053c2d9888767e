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

// Feeds one input to the document loader in two ways and walks whatever loads. First the bytes
// become a document file, which is loaded, exercised, saved and loaded again; then they serve at
// once as the blob, the page-data file and the resource-table file of a hand-over. A broken
// expectation goes through FuzzCheck, which traps. The limits keep the work per input bounded.
constexpr int kPagesLoaded = 16;
constexpr int kTablesVisited = 8;
constexpr int kObjectsVisited = 16;

std::string ScratchPath(const char* name) {
    // The process id keeps fuzzers running in parallel from overwriting each other's files.
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "pd_fuzz_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

// The archive closes at the end of the function; its write-only handle shares nothing, so the file
// could not be reopened before that.
void WriteScratch(const std::string& path, const uint8_t* data, size_t size) {
    CPDFileArchive file;
    if (file.Open(path.c_str(), kPDOpenCreateAlways, kPDAccessWrite)) {
        file.Write(data, static_cast<int>(size));
    }
}

void Exercise(CPDDocument& doc) {
    for (int i = 0; i < doc.GetPageEntryCount() && i < kPagesLoaded; ++i) {
        // LoadPage may give null for an entry, which is accepted; only a loaded page has its table
        // count checked.
        CPDPage* page = doc.LoadPage(doc.GetPageEntry(i)->m_pageNumber, false);
        FuzzCheck(!page || page->GetTableCount() < 0x8000);
    }
    for (int t = 0; t < doc.GetStoredTableCount() && t < kTablesVisited; ++t) {
        CPDObjectTable* table = doc.GetStoredTable(t);
        for (int i = 0; i < table->GetObjectCount() && i < kObjectsVisited; ++i) {
            doc.GetSharedObject(static_cast<int>(table->GetEntry(i)->key));
        }
    }
}

void OpenAsDocumentFile(const uint8_t* data, size_t size) {
    std::string path = ScratchPath("doc.kvf");
    std::string resaved = ScratchPath("resaved.kvf");
    WriteScratch(path, data, size);
    {
        CPDDocument doc(nullptr);
        if (doc.LoadFromPath(path.c_str())) {
            Exercise(doc);
            if (doc.SaveFile(resaved.c_str(), 0)) {
                CPDDocument again(nullptr);
                // A file this program saved itself has to load, whatever the input was.
                FuzzCheck(again.LoadFromPath(resaved.c_str()));
                Exercise(again);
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
        // Written anew each round, because the document of the round before may have deleted them.
        WriteScratch(pages, data, size);
        WriteScratch(resources, data, size);
        CPDDocument doc(nullptr);
        bool loaded = single ? LoadFromDataFileEx(doc, data, static_cast<int>(size), pages.c_str(), resources.c_str())
                             : LoadFromDataFile(doc, data, static_cast<int>(size), pages.c_str(), resources.c_str());
        if (loaded) {
            Exercise(doc);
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
