// Hostile bytes received as a peer's public data of a document's node: the key lists of its
// resource tables. Whatever reads goes into the current table as keys without objects.
#include <cstdint>

#include "fuzz_document.h"
#include "object_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) {
        return 0;
    }
    CPDDocument doc(nullptr);
    const PDSharedItem item{0, data, static_cast<DWORD>(size)};
    doc.ReadSharedItems(kPDPublicResourceTables, &item, 1);
    if (CPDObjectTable* table = doc.GetCurrentTable()) {
        // Four bytes of input at least per key.
        FuzzCheck(static_cast<size_t>(table->GetObjectCount()) * 4 <= size);
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            FuzzCheck(table->GetEntry(i)->object == nullptr);
            FuzzCheck(doc.FindObjectInCurrentTable(static_cast<int>(table->GetEntry(i)->key)) == nullptr);
        }
    }
    // What was read is published again as it came, record by record.
    doc.PublishResourceTables();
    return 0;
}
