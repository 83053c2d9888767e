// A slide's worth of imported shape records (boxes, rounded boxes, lines, freeforms, elbow
// connectors and two pictures with fills, outlines and a shadow) turned into composites,
// shapes and their resources on a fresh page, beside building the same objects directly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../dvcore/import/pres_importer.h"
#include "../dvcore/import/pres_shape_convert.h"
#include "../dvcore/import/unit_convert.h"
#include "composite_object.h"
#include "document.h"
#include "effect_formats.h"
#include "fill_format.h"
#include "image.h"
#include "line_format.h"
#include "memory.h"
#include "page.h"
#include "page_resources.h"
#include "shape_kinds.h"

namespace {

// Compares two ways of filling an empty page from one 24-entry slide. PresBenchSlide owns the
// input records and the arrays its entries point into, and PresBenchPage gives each iteration its
// own document and page, made and destroyed while the clock is paused. The conversion run calls
// Reset on each entry before a pass, because converting writes into the slide. The direct run only
// reads the slide and adds resources first, then the shape, then its composite, since each step
// needs keys returned by the one before.
constexpr int kPresBenchEntries = 24;
// At 24 bits a row takes 32 * 3 = 96 bytes, already a multiple of four, so the DIB size below
// needs no row padding. A width such as 30 would give 90 bytes and need rows of 92.
constexpr int kPresBenchPicture = 32;

// The entries hold raw pointers into the sibling vectors and into the adjustments and path arrays
// inside the object itself. Keep a slide where it was built: a copy would still point into the
// original, and resizing a vector would leave its pointers dangling.
struct PresBenchSlide {
    std::vector<ImportedShape> shapes = std::vector<ImportedShape>(kPresBenchEntries);
    std::vector<ImportedShape*> shapePointers = std::vector<ImportedShape*>(kPresBenchEntries);
    std::vector<void*> contents = std::vector<void*>(kPresBenchEntries);
    std::vector<ImportedShapeEntry> entries = std::vector<ImportedShapeEntry>(kPresBenchEntries);
    std::vector<ImportedGeometry> geometry = std::vector<ImportedGeometry>(kPresBenchEntries);
    std::vector<ImportedLineGeometry> lines = std::vector<ImportedLineGeometry>(kPresBenchEntries);
    std::vector<ImportedPath> paths = std::vector<ImportedPath>(kPresBenchEntries);
    std::vector<ImportedConnector> connectors = std::vector<ImportedConnector>(kPresBenchEntries);
    std::vector<ImportedPicture> pictures = std::vector<ImportedPicture>(kPresBenchEntries);
    float adjustments[2] = {0.1f, -999.0f};
    LONG pathPoints[16] = {0, 0, 40, 0, 60, 20, 60, 60, 40, 80, 0, 80, -20, 60, -20, 20};
    LONG pathKinds[8] = {0, 1, 1, 1, 1, 1, 1, 1};
    std::vector<BYTE> dib;

    PresBenchSlide() {
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = kPresBenchPicture;
        h.biHeight = kPresBenchPicture;
        h.biPlanes = 1;
        h.biBitCount = 24;
        dib.resize(sizeof h + kPresBenchPicture * kPresBenchPicture * 3);
        std::memcpy(dib.data(), &h, sizeof h);
        // Gives the pixels varying bytes that repeat every 256: the first, at i = 40 just past the
        // header, is 280 cut to 24.
        for (size_t i = sizeof h; i < dib.size(); ++i) dib[i] = static_cast<BYTE>(i * 7);
        for (int i = 0; i < kPresBenchEntries; ++i) {
            ImportedShape& s = shapes[static_cast<size_t>(i)];
            s = ImportedShape{};
            // Lays the entries out in four rows of six with gaps between them: i = 8 lands at left
            // 20 + 2 * 110 = 240 and top 30 + 1 * 120 = 150. Reset repeats these formulas and
            // sizes, so change both together.
            s.left = static_cast<float>(20 + (i % 6) * 110);
            s.top = static_cast<float>(30 + (i / 6) * 120);
            s.width = 90;
            s.height = 70;
            s.shapeType = 1;
            s.fill.kind = kImportedFillSolid;
            // Four colours in turn, from 0x102030 up to 0x4080C0; the largest factor, 4, still
            // carries nothing from one byte into the next.
            s.fill.fore = {1, -2, static_cast<DWORD>(0x102030 * (i % 4 + 1))};
            s.line.style = 1;
            s.line.dashStyle = 1;
            s.line.weight = 1.5f;
            // Entries 0, 5, 10, 15 and 20 get a shadow; the direct run tests for this same type 1.
            s.shadow.type = i % 5 == 0 ? 1 : -2;
            s.shadow.offsetX = 3;
            s.shadow.offsetY = 3;
            s.threeD.presetFormat = -2;
            void* content = nullptr;
            // The content pointer is untyped, so each case must set importKind together with the
            // record that kind goes with. With 24 entries each remainder comes up four times.
            switch (i % 6) {
            case 0:
            case 1:
                s.importKind = 1;
                geometry[static_cast<size_t>(i)] = {1, 1, 0, nullptr};
                content = &geometry[static_cast<size_t>(i)];
                break;
            case 2:
                s.importKind = 1;
                geometry[static_cast<size_t>(i)] = {1, 5, 2, adjustments};
                content = &geometry[static_cast<size_t>(i)];
                break;
            case 3:
                s.importKind = 9;
                lines[static_cast<size_t>(i)] = {1, s.left, s.top, s.left + s.width, s.top + s.height};
                content = &lines[static_cast<size_t>(i)];
                break;
            case 4:
                // Entries 4 and 16 become freeforms and 10 and 22 connectors. Both records are
                // filled either way, and importKind decides which one content points to.
                s.importKind = i % 12 == 4 ? 5 : 31;
                paths[static_cast<size_t>(i)] = {1, 8, pathPoints, pathKinds};
                connectors[static_cast<size_t>(i)] = {1, 2, 0.5f};
                content = s.importKind == 5 ? static_cast<void*>(&paths[static_cast<size_t>(i)])
                                            : static_cast<void*>(&connectors[static_cast<size_t>(i)]);
                break;
            default:
                s.importKind = 13;
                s.shapeType = 13;
                // The image inside stays blank here; Reset fills it in, so it has to run before
                // the first conversion too.
                pictures[static_cast<size_t>(i)] = ImportedPicture{};
                pictures[static_cast<size_t>(i)].valid = 1;
                pictures[static_cast<size_t>(i)].colorType = 1;
                content = &pictures[static_cast<size_t>(i)];
                break;
            }
            // Each entry's shapes and contents are arrays of itemCount pointers; with a count of
            // 1, the address of a single vector element serves as the whole array.
            shapePointers[static_cast<size_t>(i)] = &s;
            contents[static_cast<size_t>(i)] = content;
            ImportedShapeEntry& e = entries[static_cast<size_t>(i)];
            e = ImportedShapeEntry{};
            e.kind = kImportedEntrySingle;
            e.itemCount = 1;
            e.left = s.left;
            e.top = s.top;
            e.width = s.width;
            e.height = s.height;
            e.zOrder = i + 1;
            e.shapes = &shapePointers[static_cast<size_t>(i)];
            e.contents = &contents[static_cast<size_t>(i)];
        }
    }
    // What a conversion changed: connector boxes and the pictures' cached keys.
    void Reset(int i) {
        ImportedShape& s = shapes[static_cast<size_t>(i)];
        s.left = static_cast<float>(20 + (i % 6) * 110);
        s.top = static_cast<float>(30 + (i / 6) * 120);
        s.width = 90;
        s.height = 70;
        // Done for every entry, though only those whose content is a picture record use it. The
        // image borrows the slide's DIB, header included (40 + 3072 = 3112 bytes), so the slide
        // must outlive the conversion.
        ImportedImage& image = pictures[static_cast<size_t>(i)].image;
        image = ImportedImage{};
        image.width = kPresBenchPicture;
        image.height = kPresBenchPicture;
        image.totalSize = static_cast<DWORD>(dib.size());
        image.data = dib.data();
        image.key = -1;
    }
};

struct PresBenchPage {
    // Must stay declared before page, whose initializer calls NewPage on it.
    std::unique_ptr<CPDDocument> doc = std::make_unique<CPDDocument>(nullptr);
    CPDPage* page = doc->NewPage();
    // ConvertImportedShape is handed the document and no page, so the page to work on is set on
    // the document beforehand.
    PresBenchPage() { doc->SetWorkingPage(page); }
    // Ties the object to the document before the page takes it, and returns the key that later
    // objects store to refer to it.
    int Add(CPDObject* object, int kind, bool shared) {
        object->SetDocument(doc.get());
        object->AttachDocument(doc.get());
        return page->AddObject(object, kind, shared);
    }
};

void BM_ConvertImportedSlide(benchmark::State& state) {
    PresBenchSlide slide;
    PresentationImporter importer;
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<PresBenchPage>();
        for (int i = 0; i < kPresBenchEntries; ++i) slide.Reset(i);
        state.ResumeTiming();
        // Both are passed by address to each call for the slide, so they carry over from entry to
        // entry and start afresh with each iteration.
        BYTE done = 0;
        int first = -1;
        made = 0;
        for (ImportedShapeEntry& e : slide.entries) {
            // Counts the calls that return nonzero; the counter reports the last iteration's
            // total, 24 if all of them did.
            made += importer.Engine().ConvertImportedShape(&e, page->doc.get(), &done, &first, false, 1, 0) != 0;
        }
        // Destroying the document here keeps its teardown out of the timing; left to the end of
        // the scope, it would run after the clock resumes.
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    state.counters["composites"] = made;
}

// The same composites, shapes, fills, lines, shadows and pictures made and added directly.
void BM_BuildObjectsDirectly(benchmark::State& state) {
    PresBenchSlide slide;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<PresBenchPage>();
        state.ResumeTiming();
        for (int i = 0; i < kPresBenchEntries; ++i) {
            const ImportedShape& s = slide.shapes[static_cast<size_t>(i)];
            BYTE fillRecord[kPDFillRecordSize] = {1, 0, 0, 0};
            // Copies the low three bytes of the colour, lowest first: 0x4080C0 is stored as C0 80
            // 40.
            std::memcpy(fillRecord + 4, &s.fill.fore.color, 3);
            auto* fill = new CPDFillFormat();
            fill->SetRecord(fillRecord);
            const int fillKey = page->Add(fill, 1, true);
            BYTE lineRecord[kPDLineRecordSize] = {1, 1, 1, 0, 30};
            auto* line = new CPDLineFormat();
            line->SetRecord(lineRecord);
            const int lineKey = page->Add(line, 1, true);
            // Stays -1 for the 19 entries without a shadow and reaches SetEffectKey as 0xFFFFFFFF.
            int shadowKey = -1;
            if (s.shadow.type == 1) {
                BYTE shadowRecord[kPDShadowRecordSize] = {1, 0, 0, 0, 0, 0, 60, 0, 60};
                auto* shadow = new CPDShadowFormat();
                shadow->SetRecord(shadowRecord);
                shadowKey = page->Add(shadow, 1, true);
            }
            CPDShape* shape = nullptr;
            if (s.importKind == 13) {
                PDStoredPixels stored;
                // The pixels start right after the header because a 24-bit DIB has no colour
                // table. Packing is repeated for each picture in each iteration, so its cost is
                // part of the measured time.
                PDPackDib(reinterpret_cast<const BITMAPINFOHEADER*>(slide.dib.data()),
                          slide.dib.data() + sizeof(BITMAPINFOHEADER), 75, stored);
                auto* dib = new CPDDibObject();
                PDDibHeader h;
                h.width = h.height = kPresBenchPicture;
                h.bitCount = stored.bitCount;
                h.packing = stored.packing;
                h.dataSize = static_cast<DWORD>(stored.data.size());
                // The packed bytes go into a buffer of their own because stored is gone at the end
                // of this block; nothing here frees that buffer after SetData.
                auto* data = static_cast<BYTE*>(PDAlloc(h.dataSize));
                std::memcpy(data, stored.data.data(), h.dataSize);
                dib->SetHeader(h);
                dib->SetData(nullptr, 0, data, h.dataSize);
                const int key = page->Add(dib, 1, true);
                auto* picture = new CPDPictureShape();
                BYTE record[kPDPictureRecordSize] = {};
                std::memcpy(record + kPDPictureKey, &key, 4);
                picture->SetPictureRecord(record);
                shape = picture;
            } else if (s.importKind == 9 || s.importKind == 31) {
                auto* lineShape = new CPDLineShape();
                BYTE record[4] = {201, 0, 4, 0};
                lineShape->SetLineRecord(record);
                // In twips, 20 to the point, these four points span the 90 x 70 point box (1800 x
                // 1400) with the elbow halfway across at 900. Plain lines get the same points as
                // connectors.
                lineShape->SetPoints({{0, 0}, {900, 0}, {900, 1400}, {1800, 1400}});
                shape = lineShape;
            } else if (s.importKind == 5) {
                auto* freeform = new CPDFreeformShape();
                BYTE record[4] = {202, 0, 8, 0};
                freeform->SetLineRecord(record);
                // Eight points, as in the slide's path, but all at the origin; only the count is
                // carried over.
                freeform->SetGeometry(std::vector<POINTS>(8), std::vector<BYTE>(8, 1));
                shape = freeform;
            } else {
                // Takes the entries of importKind 1, plain and rounded boxes alike, all built as
                // type 1.
                auto* box = new CPDPlainAutoShape();
                const BYTE type = 1;
                box->SetShapeType(&type);
                shape = box;
            }
            shape->SetPosition(PointsToTwipsPacked(s.left, s.top));
            shape->SetSize(PointsToTwipsPacked(s.width, s.height));
            shape->SetFillKey(static_cast<DWORD>(fillKey));
            shape->SetLineKey(static_cast<DWORD>(lineKey));
            shape->SetEffectKey(static_cast<DWORD>(shadowKey));
            // The shape is added before its composite because the child record below needs the key
            // as well as the pointer.
            const int shapeKey = page->Add(shape, 8, false);
            auto* composite = new CPDCompositeObject();
            CPDCompositePlacement placement;
            placement.flags = 4;
            // Matches the single AddChild call below.
            placement.storedChildCount = 1;
            composite->SetPlacement(placement);
            CPDCompositeChild child;
            child.object = shape;
            child.key = static_cast<DWORD>(shapeKey);
            composite->AddChild(&child);
            page->Add(composite, 4, false);
        }
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ConvertImportedSlide)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildObjectsDirectly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
