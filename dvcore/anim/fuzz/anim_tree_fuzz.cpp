// Reads hostile bytes as animation trees (the early form inline, or latest-form records
// linked by key), plays them a little, and applies the rest of the bytes as a received
// state record; whatever reads writes back without failing.
#include <cstdint>
#include <memory>
#include <vector>

#include "../../model/tests/fake_record_document.h"
#include "../../objects/value_set.h"
#include "../tests/anim_engine_support.h"
#include "anim_effect.h"
#include "anim_effect_sequence.h"
#include "anim_objects.h"
#include "anim_sequence.h"
#include "archive.h"

namespace {

// The low bit of the first input byte picks the form, its top four bits go to the fake page, and
// the rest feeds one archive that is read from start to end. In the latest form the records are
// made here by selector and adopted by the page before the sequence is read, so that linking can
// find them. The sequence is then linked, reset, stepped and driven by a fake clock before the
// remaining bytes are tried as a received state.
CPDObject* TreeFuzzMake(BYTE selector) {
    switch (selector % 4) {
    case 0:
        return new CPDAnimEffectSequence();
    case 1:
        return new CPDAnimEffect();
    case 2:
        return new CPDAnimBehaviorNode();
    default:
        return new CPDAnimMotion();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    PDRegisterAnimClasses();
    PDSetTickSource(&enginetest::ReadNow);
    // The tick source reads this clock, so it goes back to 0 to keep one run from depending on the
    // last.
    enginetest::Now() = 0;
    const bool early = (data[0] & 1) != 0;
    FakeRecordDocument doc(early ? 13 : kPDLatestFormatVersion);
    enginetest::FakeAnimPage page(data[0] >> 4, 16);
    CPDMemArchive ar(const_cast<uint8_t*>(data + 1), static_cast<int>(size - 1), false);
    auto sequence = std::make_unique<CPDAnimSequence>();
    sequence->SetDocument(&doc);
    sequence->SetPage(&page);
    if (early) {
        sequence->Read(ar, kPDModeEarly);
    } else {
        // Records chosen by a selector byte each, then the page sequence.
        BYTE count = 0;
        ar.ReadByte(count);
        // The mask caps the run at 31 records: a count byte of 229 asks for 5.
        for (int i = 0; i < (count & 31); ++i) {
            BYTE selector = 0;
            if (ar.Read(&selector, 1) != 1) {
                break;
            }
            CPDObject* object = TreeFuzzMake(selector);
            object->SetDocument(&doc);
            object->AttachDocument(&doc);
            if (!object->Read(ar, kPDModeLatest)) {
                // The page owns an object only after Adopt, so one that fails to read is deleted
                // here.
                delete object;
                break;
            }
            page.Adopt(object);
        }
        sequence->Read(ar, kPDModeLatest);
    }
    sequence->LinkToPage(false);
    sequence->Reset();
    const RECT rect{0, 0, 1000, 800};
    sequence->NextStep(&rect);
    for (DWORD t = 0; t < 600; t += 30) {
        enginetest::Now() = t;
        sequence->OnTimer(&rect);
    }
    sequence->CaptureState();
    CPDValueSet received;
    // The archive stands where the tree read stopped, so the state comes from the bytes left over.
    if (received.Read(ar)) {
        sequence->ApplyState(&received, &rect);
        sequence->OnRemoteStep(kAnimStepNext, &received, &rect, 0);
        sequence->OnRemoteStep(kAnimStepTrigger, &received, &rect, static_cast<int>(received.GetPageNumber()));
    }
    sequence->PreviousStep(&rect);
    sequence->GetPlayTime(true);
    CPDMemArchive out;
    sequence->Write(out, early ? kPDModeEarly : kPDModeLatest);
    // The sequence goes while its page and document are still alive and the tick source is still
    // set.
    sequence.reset();
    PDSetTickSource(nullptr);
    return 0;
}
