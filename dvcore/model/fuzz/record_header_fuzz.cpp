// Reads hostile bytes as record headers in every mode and as whole page-object records,
// then checks that what was read writes back and reads again the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/fake_record_document.h"
#include "archive.h"
#include "page_object.h"
#include "record_header.h"

namespace {

class FuzzObject : public CPDObject {
public:
    bool ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) override {
        // Consume a share of the body that the first body byte chooses, sometimes more.
        BYTE first = 0;
        if (length > 0) {
            ar.ReadByte(first);
        }
        int want = (first % 3 == 0) ? length + 3 : length / (first % 3 + 1);
        int rest = want - (length > 0 ? 1 : 0);
        if (rest > 0) {
            m_body.resize(static_cast<size_t>(rest));
            ar.Read(m_body.data(), rest);
        }
        return true;
    }
    std::vector<BYTE> m_body;
};

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> bytes(data, data + size);
    int length = static_cast<int>(size);
    for (BYTE mode : {kPDModeByDocument, kPDModeEarly, kPDModeLatest}) {
        for (BYTE version : {BYTE{13}, BYTE{14}}) {
            FakeRecordDocument doc(version);
            CPDMemArchive ar(bytes.data(), length, false);
            CPDRecordHeader header;
            header.Read(ar, &doc, mode);
            Check(ar.GetPosition() <= length && ar.GetLength() == length);
        }
    }

    FakeRecordDocument doc;
    CPDMemArchive ar(bytes.data(), length, false);
    while (ar.GetPosition() < length) {
        int start = ar.GetPosition();
        FuzzObject obj;
        obj.SetDocument(&doc);
        bool read = obj.Read(ar, kPDModeLatest);
        Check(ar.GetLength() == length && ar.GetPosition() <= length);
        if (!read) {
            break;
        }
        Check(ar.GetPosition() > start);
        // What was read writes back and reads again with the same type and key.
        CPDMemArchive out;
        CPDRecordHeader copy = obj.Header();
        copy.UpdateLayout(4);
        copy.m_recordLength = 0;
        Check(copy.Write(out, &doc));
        out.Seek(kPDSeekBegin, 0);
        CPDRecordHeader again;
        Check(again.ReadWithExtra(out, &doc));
        Check(again.m_type == obj.GetType() && again.m_key == obj.GetKey());
    }
    return 0;
}
