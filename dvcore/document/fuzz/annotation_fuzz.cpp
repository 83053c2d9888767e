// Reads hostile bytes as annotation records of every class, as encoded annotation records,
// and as a page store's encoded tables and loose objects. The first byte picks the reader
// and the form; what was read draws into a small bitmap, writes back and reads the same.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../objects/annotation_objects.h"
#include "archive.h"
#include "encoded_record.h"
#include "fuzz_document.h"
#include "object_table.h"
#include "page_object_store.h"
#include "../../model/tests/turned_codec.h"

namespace {

// The remainder maps any byte to a class: 8 gives the pointer, and 9 to 15 wrap round to cases 0
// to 6.
std::unique_ptr<CPDObject> MakeAnnotation(BYTE which) {
    switch (which % 9) {
    case 0: return std::make_unique<CPDAnnoArrowLine>();
    case 1: return std::make_unique<CPDAnnoRect>();
    case 2: return std::make_unique<CPDAnnoEllipse>();
    case 3: return std::make_unique<CPDAnnoCheckMark>();
    case 4: return std::make_unique<CPDAnnoCrossMark>();
    case 5: return std::make_unique<CPDAnnoFreehand>();
    case 6: return std::make_unique<CPDAnnoHighlighter>();
    case 7: return std::make_unique<CPDAnnoText>();
    default: return std::make_unique<CPDAnnoPointer>();
    }
}

// Runs the calls a viewer would make on an object that was read, looking for crashes only; the
// results are not checked.
void Exercise(CPDObject& object) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(64, 64, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    object.Draw(&dc, 0);
    // The bitmap has to leave the device context before it is deleted, as GDI does not delete a
    // selected one.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    RECT bounds;
    object.GetBoundRect(&bounds);
    object.HitTest(bounds.left, bounds.top, 0);
    object.HitTest(10, 10, 0);
    object.GetDataSize();
}

std::vector<BYTE> Written(CPDObject& object, BYTE mode) {
    CPDMemArchive out;
    object.Write(out, mode);
    return std::vector<BYTE>(out.GetData(), out.GetData() + out.GetLength());
}

// Refused bytes are a valid outcome and end the run. Bytes that were accepted must write to a form
// that reads again and writes identically.
void ReadOne(BYTE* data, int length, CPDDocBase& doc, BYTE which, BYTE mode) {
    CPDMemArchive ar(data, length, false);
    std::unique_ptr<CPDObject> object = MakeAnnotation(which);
    object->SetDocument(&doc);
    if (!object->Read(ar, mode)) {
        return;
    }
    FuzzCheck(ar.GetPosition() <= length);
    Exercise(*object);
    std::vector<BYTE> bytes = Written(*object, mode);
    CPDMemArchive again(bytes.data(), static_cast<int>(bytes.size()), false);
    std::unique_ptr<CPDObject> copy = MakeAnnotation(which);
    copy->SetDocument(&doc);
    FuzzCheck(copy->Read(again, mode));
    // Compares the two written forms, not the input, which may hold trailing bytes that the record
    // did not use.
    FuzzCheck(Written(*copy, mode) == bytes);
}

void ReadEncoded(BYTE* data, int length, CPDDocBase& doc, BYTE mode) {
    CPDMemArchive ar(data, length, false);
    // Reads up to eight records one after another from the same bytes.
    for (int i = 0; i < 8 && PDRemainingBytes(ar) > 0; ++i) {
        int start = ar.GetPosition();
        std::unique_ptr<CPDObject> object(CPDEncodedAnnoObject::CreateAnnotation(ar, &doc, mode));
        FuzzCheck(ar.GetPosition() <= length);
        if (object) {
            Exercise(*object);
            CPDMemArchive out;
            FuzzCheck(object->WriteEncoded(out, mode));
            out.Seek(kPDSeekBegin, 0);
            std::unique_ptr<CPDObject> copy(CPDEncodedAnnoObject::CreateAnnotation(out, &doc, mode));
            // Only the type is compared here; the exact bytes are compared in ReadOne.
            FuzzCheck(copy && copy->GetType() == object->GetType());
        } else if (ar.GetPosition() <= start) {
            break;
        }
    }
}

void ReadStore(BYTE* data, int length, CPDDocBase& doc, BYTE mode) {
    CPDMemArchive ar(data, length, false);
    CPDPageObjectStore store(&doc, 1);
    // Even damaged tables must give true here, so a false result counts as a failure and not as
    // refused input.
    FuzzCheck(store.ReadTables(ar, mode));
    store.ReadLooseObjectsEncoded(ar, mode);
    FuzzCheck(ar.GetPosition() <= length);
    CPDMemArchive out;
    FuzzCheck(store.WriteTables(out, mode));
    out.Seek(kPDSeekBegin, 0);
    CPDPageObjectStore again(&doc, 1);
    FuzzCheck(again.ReadTables(out, mode));
    int before = 0;
    int after = 0;
    for (WORD t = 0; t < store.GetTableCount(); ++t) {
        before += store.GetTable(t)->GetObjectCount();
    }
    for (WORD t = 0; t < again.GetTableCount(); ++t) {
        after += again.GetTable(t)->GetObjectCount();
    }
    // Objects may be lost between writing and reading again, but none may appear that the first
    // store did not have.
    FuzzCheck(after <= before);
}

}  // namespace

// Takes the first byte as the choice and hands the rest to one reader. For example 0x87 has the
// top bit set for the early mode, 0 in bits 4 and 5 for ReadOne, and 7 in the low bits for the
// text annotation.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) {
        return 0;
    }
    // The codec has to be in place before the encoded readers run.
    PDSetRecordCodec(&kPDTurnedCodec);
    const BYTE choice = data[0];
    std::vector<BYTE> bytes(data + 1, data + size);
    // An input of one byte leaves no body, so the readers get a null pointer with length 0.
    BYTE* body = bytes.empty() ? nullptr : bytes.data();
    const int length = static_cast<int>(bytes.size());
    const BYTE mode = (choice & 0x80) ? kPDModeEarly : kPDModeLatest;
    FuzzDocument doc(kPDLatestFormatVersion);
    // Both 2 and 3 lead to the page store; bit 6 has no effect.
    switch ((choice >> 4) & 0x3) {
    case 0: ReadOne(body, length, doc, choice & 0x0F, mode); break;
    case 1: ReadEncoded(body, length, doc, mode); break;
    default: ReadStore(body, length, doc, mode); break;
    }
    return 0;
}
