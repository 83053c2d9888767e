// Reads hostile bytes as a run of page records in either form, as the page's object tables
// meet them: shapes of every kind and their property records. What was read writes back,
// reads again and writes the same bytes; the bounds and rectangles of shapes are computed.
#include <cstdint>
#include <memory>
#include <vector>

#include "../../document/fuzz/fuzz_document.h"
#include "record_run.h"
#include "archive.h"
#include "object_factory.h"
#include "shape_objects.h"

namespace {

constexpr int kMaxRecords = 64;

std::vector<std::unique_ptr<CPDObject>> ReadAll(BYTE* data, int length, CPDDocBase* doc, BYTE mode) {
    return ReadRecordRun(data, length, doc, mode, kMaxRecords, [](WORD type) { return type != kPDTypeUnknown; });
}

void Exercise(CPDObject* object) {
    auto* shape = dynamic_cast<CPDShape*>(object);
    if (!shape) {
        return;
    }
    RECT r;
    shape->GetShapeBounds();
    shape->GetRect(&r, 1);
    shape->GetOriginalRect(&r);
    shape->GetRotatedRect(&r, shape->GetRotation(), {0, 0});
    shape->SetColorOverride(RGB(1, 2, 3));
    shape->ScaleLine(2.0f, 0.5f);
    if (auto* autoShape = dynamic_cast<CPDAutoShape*>(shape)) {
        for (int i = 0; i < 10; ++i) {
            autoShape->GetAdjustment(i);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) {
        return 0;
    }
    BYTE mode = (data[0] & 1) ? kPDModeEarly : kPDModeLatest;
    std::vector<BYTE> bytes(data + 1, data + size);
    FuzzDocument doc((data[0] & 1) ? 13 : kPDLatestFormatVersion);
    std::vector<std::unique_ptr<CPDObject>> objects =
        ReadAll(bytes.data(), static_cast<int>(bytes.size()), &doc, mode);
    for (auto& object : objects) {
        Exercise(object.get());
    }
    std::vector<BYTE> written = WriteRecordRun(objects, mode);
    std::vector<std::unique_ptr<CPDObject>> again = ReadAll(written.data(), static_cast<int>(written.size()), &doc, mode);
    FuzzCheck(again.size() == objects.size());
    FuzzCheck(WriteRecordRun(again, mode) == written);
    return 0;
}
