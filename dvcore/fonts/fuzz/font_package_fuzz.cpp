// Reads hostile bytes as a font package; what reads is written, read and written again
// (the two writes must agree), filtered, merged into itself, and probed by the kit.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "font_package.h"
#include "package_buffer.h"
#include "package_probe.h"

namespace {
// Returns whatever was written up to the buffer's position, even on failure, so callers look at
// *error before relying on the bytes. A null filter with count 0 is the unfiltered write.
std::vector<BYTE> WriteAll(CPDFontPackage& package, const WORD* filter, int count, int* error) {
    CPDPackageBuffer out(256, 256);
    int written = 0;
    *error = package.Write(out, filter, count, &written);
    return std::vector<BYTE>(out.GetData(), out.GetData() + out.GetPosition());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    FKFontInfo info{};
    FKProbePackage(data, static_cast<long>(size), &info);

    CPDFontPackage package;
    int length = 0;
    if (package.Read(data, static_cast<int>(size), &length) != kPDPackageOk) {
        return 0;
    }
    // A length below size is accepted, so trailing bytes are allowed here, unlike in
    // DocParsePackage.
    if (length < 0 || static_cast<size_t>(length) > size) {
        std::abort();
    }
    int error = 0;
    std::vector<BYTE> first = WriteAll(package, nullptr, 0, &error);
    if (error != kPDPackageOk) {
        return 0;
    }
    CPDFontPackage again;
    if (again.Read(first.data(), static_cast<int>(first.size()), &length) != kPDPackageOk) {
        return 0;
    }
    std::vector<BYTE> second = WriteAll(again, nullptr, 0, &error);
    CPDFontPackage third;
    if (error == kPDPackageOk && third.Read(second.data(), static_cast<int>(second.size()), &length) == kPDPackageOk) {
        std::vector<BYTE> fourth = WriteAll(third, nullptr, 0, &error);
        // Only second and fourth are compared, as both come from models read out of written
        // packages; first comes from the model of the raw input and may differ.
        if (error == kPDPackageOk && fourth != second) {
            std::abort();
        }
    }
    const WORD filter[] = {0x41, 0x42, 0x100};
    WriteAll(again, filter, 3, &error);
    // The model already stems from this same input, so the merge meets characters it holds. Its
    // result is ignored, and the model is written once more whatever happened.
    again.Merge(data, static_cast<int>(size));
    WriteAll(again, nullptr, 0, &error);
    return 0;
}
