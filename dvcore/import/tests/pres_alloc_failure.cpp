// Shape entries converted while an allocation fails. The program's C allocations go through a
// wrapper (linked with --wrap=malloc) that fails those of one chosen size on request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#include "../../document/tests/document_fixture.h"
#include "composite_object.h"
#include "pres_importer.h"
#include "pres_shape_convert.h"
#include "shape_kinds.h"

namespace {
std::atomic<size_t> g_failSize{0};
}  // namespace

extern "C" void* __real_malloc(size_t size);
extern "C" void* __wrap_malloc(size_t size) {
    if (size != 0 && size == g_failSize.load(std::memory_order_relaxed)) return nullptr;
    return __real_malloc(size);
}

namespace {

ImportedShape allocBox(LONG kind, float l, float t, float w, float h) {
    ImportedShape s{};
    s.importKind = kind;
    s.shapeType = 1;
    s.autoShapeType = 1;
    s.left = l;
    s.top = t;
    s.width = w;
    s.height = h;
    s.fill.kind = kImportedFillNone;
    s.shadow.type = -2;
    s.threeD.presetFormat = -2;
    return s;
}

// An elbow connector turned a quarter whose turned points cannot be made is left out of its
// entry; the entry's other shape stays. With the points made, both are there.
TEST(PresAllocFailure, AConnectorWhoseTurnFailsIsLeftOut) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail);
        TestApp app;
        CPDDocument doc{&app};
        CPDPage* page = doc.NewPage();
        doc.SetWorkingPage(page);
        ImportedShape shapes[2] = {allocBox(31, 0, 0, 100, 40), allocBox(kImportedKindAutoShape, 200, 10, 50, 60)};
        shapes[0].shapeType = 1;
        shapes[0].autoShapeType = -2;
        shapes[0].rotation = 90.0f;
        ImportedConnector elbow{1, 2, 0.5f};
        ImportedGeometry plain{1, 1, 0, nullptr};
        ImportedShape* pointers[2] = {&shapes[0], &shapes[1]};
        void* contents[2] = {&elbow, &plain};
        ImportedShapeEntry entry{};
        entry.kind = kImportedEntrySingle;
        entry.itemCount = 2;
        entry.shapes = pointers;
        entry.contents = contents;
        entry.width = 250;
        entry.height = 70;
        BYTE done = 0;
        int first = -1;
        PresentationImporter importer;
        // The four turned points of the connector.
        g_failSize = fail ? 4 * sizeof(POINT) : 0;
        const LONG key = importer.Engine().ConvertImportedShape(&entry, &doc, &done, &first, false, 1, 0);
        g_failSize = 0;
        auto* composite = dynamic_cast<CPDCompositeObject*>(page->GetObjectByKey(static_cast<int>(key)));
        ASSERT_NE(composite, nullptr);
        ASSERT_EQ(composite->GetChildCount(), fail ? 1 : 2);
        // The box at (200, 10) pt keeps its place; the connector, when made, stands turned
        // about its centre (50, 20) pt: 40 pt wide, from (30, -30) pt.
        const CPDCompositeChild* box = composite->GetChildAt(fail ? 0 : 1);
        EXPECT_EQ(box->x, 200 * 20);
        EXPECT_EQ(box->y, 10 * 20);
        EXPECT_NE(dynamic_cast<CPDPlainAutoShape*>(box->object), nullptr);
        if (!fail) {
            const CPDCompositeChild* connector = composite->GetChildAt(0);
            EXPECT_EQ(connector->x, 30 * 20);
            EXPECT_EQ(connector->y, -30 * 20);
            auto* line = dynamic_cast<CPDShape*>(connector->object);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->GetRotation(), 0);
            EXPECT_EQ(line->GetSize()->x, 40 * 20);
            EXPECT_EQ(line->GetSize()->y, 100 * 20);
        }
    }
}

}  // namespace
