// Reads hostile bytes as timing records in both forms; a record read writes back to the
// same bytes, and every duration, eased time and progress it gives stays in range.
#include <cstdint>
#include <vector>

#include "../../model/tests/fake_record_document.h"
#include "anim_timing.h"
#include "archive.h"

namespace {

// A timing is read from the input after its first two bytes, written, read into a second timing
// and written again, and the two written forms must match byte for byte. Only then does the check
// below run the calculator over the first timing, with a unit count and a delay both taken from
// the second byte. A record that cannot be read ends the run quietly, while a failure in a later
// step traps.
void TimingFuzzCheck(const AnimTiming& timing, DWORD units, DWORD unitDelay) {
    CPDAnimTimingCalc calc(timing, units, unitDelay);
    DWORD pass = calc.GetOnePassDuration();
    DWORD finite = calc.GetActiveDuration(true);
    calc.GetActiveDuration(false);
    AnimPassCount(pass, finite);
    // A pass of 100 gives the samples -1, 0, 1, 33, 50, 75 and 100. A pass above 0x7FFFFFFF does
    // not fit a LONG, so the bound check in the loop leaves such passes out.
    const LONG samples[] = {-1, 0, 1, static_cast<LONG>(pass / 3), static_cast<LONG>(pass / 2),
                            static_cast<LONG>(pass - pass / 4), static_cast<LONG>(pass)};
    for (LONG t : samples) {
        for (bool reverse : {false, true}) {
            LONG eased = t;
            calc.Ease(eased, reverse);
            // Inside a pass the eased time stays inside it.
            if (t > 0 && static_cast<DWORD>(t) < pass && pass <= 0x7FFFFFFF &&
                (eased < 0 || static_cast<DWORD>(eased) > pass)) {
                __builtin_trap();
            }
            double p = calc.GetProgress(t, reverse);
            // Written as a negated range test so that NaN, which fails both comparisons, traps as
            // well.
            if (!(p >= 0.0 && p <= 1.0)) {
                __builtin_trap();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    std::vector<BYTE> bytes(data + 2, data + size);
    FakeRecordDocument doc;
    const BYTE mode = (data[0] & 1) ? kPDModeEarly : kPDModeLatest;
    CPDMemArchive in(bytes.data(), static_cast<int>(bytes.size()), false);
    AnimTiming timing;
    CPDAnimTimingRecord record(&timing);
    record.AttachDocument(&doc);
    if (!record.Read(in, mode)) {
        return 0;
    }
    CPDMemArchive out;
    if (!record.Write(out, mode)) {
        __builtin_trap();
    }
    out.Seek(kPDSeekBegin, 0);
    AnimTiming back;
    CPDAnimTimingRecord again(&back);
    again.AttachDocument(&doc);
    CPDMemArchive second;
    // The operands run from left to right, so the lengths are compared only once the second
    // archive has been filled.
    if (!again.Read(out, mode) || !again.Write(second, mode) || second.GetLength() != out.GetLength()) {
        __builtin_trap();
    }
    for (int i = 0; i < out.GetLength(); ++i) {
        if (out.GetData()[i] != second.GetData()[i]) {
            __builtin_trap();
        }
    }
    // A second byte of 37 gives 1 + 37 % 16 = 6 units and a delay of 37; the count is never 0.
    TimingFuzzCheck(timing, 1 + data[1] % 16, data[1]);
    return 0;
}
