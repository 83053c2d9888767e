// Reads hostile bytes as a behaviour record (types 132-139) or a key point, in the form the
// first byte picks; a record read writes, reads and writes again to the same bytes, and a
// tick of a record read without a target changes nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include "../../model/tests/fake_record_document.h"
#include "anim_objects.h"
#include "archive.h"

namespace {

// The low seven bits of the first input byte, modulo 9, pick the kind of record made here, and its
// top bit picks the form. The object is read, written, read into a second object of the same kind
// and written again, and both outputs must be equal. After that the kinds with more behaviour are
// exercised on the first object: a motion flattens its path, a filter draws its pattern and a
// property evaluates its points. A failed first read ends the run; later failures trap.
std::unique_ptr<CPDObject> BehaviorFuzzMake(int which, CPDAnimProperty* owner) {
    switch (which % 9) {
    case 0: return std::make_unique<CPDAnimMotion>();
    case 1: return std::make_unique<CPDAnimColor>();
    case 2: return std::make_unique<CPDAnimScale>();
    case 3: return std::make_unique<CPDAnimRotation>();
    case 4: return std::make_unique<CPDAnimProperty>();
    case 5: return std::make_unique<CPDAnimCommand>();
    case 6: return std::make_unique<CPDAnimFilter>();
    case 7: return std::make_unique<CPDAnimSet>();
    default: return std::make_unique<CPDAnimPoint>(owner);
    }
}

// Returns a copy of the bytes, so the result outlives the archive it was written to. A failed
// write traps here, which spares the callers a check.
std::vector<BYTE> BehaviorFuzzWrite(CPDObject& object, BYTE mode) {
    CPDMemArchive out;
    if (!object.Write(out, mode)) {
        __builtin_trap();
    }
    return std::vector<BYTE>(out.GetData(), out.GetData() + out.GetLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const BYTE mode = (data[0] & 0x80) ? kPDModeEarly : kPDModeLatest;
    FakeRecordDocument doc(mode == kPDModeEarly ? 13 : kPDLatestFormatVersion);
    // Key points are given this property's address, so it is declared before both objects and is
    // destroyed after them.
    CPDAnimProperty owner;
    std::unique_ptr<CPDObject> object = BehaviorFuzzMake(data[0] & 0x7F, &owner);
    object->SetDocument(&doc);
    std::vector<BYTE> bytes(data + 1, data + size);
    CPDMemArchive in(bytes.data(), static_cast<int>(bytes.size()), false);
    if (!object->Read(in, mode)) {
        return 0;
    }
    object->GetDataSize();
    std::vector<BYTE> first = BehaviorFuzzWrite(*object, mode);
    std::unique_ptr<CPDObject> again = BehaviorFuzzMake(data[0] & 0x7F, &owner);
    again->SetDocument(&doc);
    CPDMemArchive back(first.data(), static_cast<int>(first.size()), false);
    // The second read must also use up the whole output; bytes left over would mean that reading
    // and writing disagree on the record's length.
    if (!again->Read(back, mode) || back.GetPosition() != static_cast<int>(first.size())) {
        __builtin_trap();
    }
    if (BehaviorFuzzWrite(*again, mode) != first) {
        __builtin_trap();
    }
    const RECT page = {0, 0, 1000, 800};
    if (auto* motion = dynamic_cast<CPDAnimMotion*>(object.get())) {
        motion->FlattenPath();
        // No target is passed, so an Apply that reports success traps.
        if (motion->Apply(0.5f, &page, nullptr, nullptr)) {
            __builtin_trap();
        }
    } else if (auto* filter = dynamic_cast<CPDAnimFilter*>(object.get())) {
        // The pattern of whatever type and subtype was read stays inside its rows.
        const PDAnimFilterValues& v = filter->GetValues();
        const int width = 1 + v.subtype % 40;
        const int height = 1 + v.type % 30;
        // Rows are padded to whole 16-bit words: a subtype of 16 gives a width of 17, and (17 +
        // 15) / 16 * 2 = 4 bytes.
        const int rowBytes = (width + 15) / 16 * 2;
        std::vector<BYTE> rows(static_cast<size_t>(rowBytes) * (height + 2));
        PDFilterMaskView view;
        view.width = width;
        view.height = height;
        view.rowBytes = rowBytes;
        view.rows = rows.data();
        PDFilterShown shown;
        for (float p : {0.0f, 0.2f, 0.5f, 0.77f, 1.0f}) {
            PDDrawFilterPattern(v.type, v.subtype, v.reveal != 0, view, p, shown);
        }
    } else if (auto* property = dynamic_cast<CPDAnimProperty*>(object.get())) {
        // Progress of -0.5 and 2.0 lies outside the normal 0 to 1 and exercises what happens
        // before the first point and after the last.
        for (float p : {-0.5f, 0.0f, 0.3f, 1.0f, 2.0f}) {
            BYTE colour[3];
            property->PointsToColor(colour, p, true);
            property->PointsToTextKey(p, false);
        }
        if (property->Apply(0.5f, &page, nullptr, nullptr)) {
            __builtin_trap();
        }
    }
    return 0;
}
