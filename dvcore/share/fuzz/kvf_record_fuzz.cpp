// A rich-media object's page-object record in either record form, read, written back and
// read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "../document/document.h"
#include "archive.h"
#include "node_kvf.h"
#include "record_header.h"

// The first byte chooses the record form; the rest is the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Files of the record land in the temporary folder.
    static const bool s_temp = setenv("TMPDIR", "/tmp", 0) == 0;
    (void)s_temp;
    if (size < 1) {
        return 0;
    }
    const BYTE mode = (data[0] & 1) ? kPDModeEarly : kPDModeLatest;
    std::vector<BYTE> bytes(data + 1, data + size);
    static CPDDocument* s_document = new CPDDocument(nullptr);
    CPDMemArchive in(bytes.data(), static_cast<int>(bytes.size()), false);
    CPDNodeKVF node;
    node.SetDocument(s_document);
    if (node.Read(in, mode)) {
        CPDMemArchive out;
        if (node.Write(out, mode)) {
            out.Seek(kPDSeekBegin, 0);
            CPDNodeKVF again;
            again.SetDocument(s_document);
            again.Read(out, mode);
        }
    }
    return 0;
}
