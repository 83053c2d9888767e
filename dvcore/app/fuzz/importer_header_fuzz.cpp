// The importer header record as another process sends it: what reads back must write back
// to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "importer_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PDImporterHeader record;
    if (!PDParseImporterHeader(data, size, &record)) {
        return 0;
    }
    std::vector<BYTE> written;
    if (!PDBuildImporterHeader(record, &written)) {
        std::abort();
    }
    PDImporterHeader again;
    if (!PDParseImporterHeader(written.data(), written.size(), &again) || again.path != record.path ||
        again.pageDataPath != record.pageDataPath || again.indexPath != record.indexPath ||
        again.header != record.header || again.tables != record.tables ||
        again.fromProperties != record.fromProperties) {
        std::abort();
    }
    return 0;
}
