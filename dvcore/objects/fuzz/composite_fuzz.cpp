// Reads hostile bytes as composite records on a page that holds a few shapes, so that
// child keys bind: what was read writes back, reads again and writes the same bytes, and
// every composite draws its children and collects their text.
#include <cstdint>
#include <memory>
#include <vector>

#include "../../app/dv_app.h"
#include "../../document/fuzz/fuzz_document.h"
#include "record_run.h"
#include "../../model/memory.h"
#include "archive.h"
#include "object_factory.h"
#include "shape_drawing.h"
#include "shape_objects.h"

namespace {

// Runs one fuzz input through reading, drawing and a write-read-write comparison of composite
// records. The first byte holds the switches, bit 0 for the record form and bit 1 for the text
// call, and the rest is the record run. The scene with its page and drawing surface is built once
// and shared by later inputs.
constexpr int kMaxRecords = 16;
constexpr int kShapes = 4;

struct Scene {
    Scene() {
        page = doc.NewPage();
        for (int i = 0; i < kShapes; ++i) {
            auto* shape = new CPDPlainAutoShape();
            // The four shapes get types 1, 8, 15 and 22.
            BYTE type = BYTE(1 + i * 7);
            shape->SetShapeType(&type);
            shape->SetSize(0x00200020);
            shape->SetDocument(&doc);
            page->AddObject(shape, 2, false);
        }
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, 32, 32);
        old = SelectObject(dc, bitmap);
    }
    ~Scene() {
        // A bitmap cannot be deleted properly while it is selected, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }

    // The document is built from the address of app, so app must stay declared before it; it is
    // then also destroyed after it.
    CDvApp app;
    CPDDocument doc{&app};
    CPDPage* page = nullptr;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

std::vector<std::unique_ptr<CPDObject>> ReadAll(BYTE* data, int length, CPDDocBase* doc, BYTE mode) {
    return ReadRecordRun(data, length, doc, mode, kMaxRecords, [](WORD type) { return type == kPDTypeComposite; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20)) {
        return 0;
    }
    static Scene scene;
    const BYTE mode = (data[0] & 1) ? kPDModeEarly : kPDModeLatest;
    std::vector<BYTE> bytes(data + 1, data + size);
    std::vector<std::unique_ptr<CPDObject>> objects =
        ReadAll(bytes.data(), static_cast<int>(bytes.size()), &scene.doc, mode);
    for (auto& object : objects) {
        // The cast needs no check because ReadAll ends the run at the first record of another
        // type.
        auto* composite = static_cast<CPDCompositeObject*>(object.get());
        composite->Draw(&scene.dc, 0);
        PDFree(composite->GetText((data[0] & 2) != 0, &scene.doc));
        RECT r;
        composite->GetDisplayRect(&r, true);
    }
    std::vector<BYTE> written = WriteRecordRun(objects, mode);
    std::vector<std::unique_ptr<CPDObject>> again =
        ReadAll(written.data(), static_cast<int>(written.size()), &scene.doc, mode);
    FuzzCheck(again.size() == objects.size());
    FuzzCheck(WriteRecordRun(again, mode) == written);
    return 0;
}
