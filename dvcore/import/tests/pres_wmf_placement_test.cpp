/*
 * Checks ReadWmfPlacement and RebaseWmfOrigin, which read and write the window origin of a Windows
 * metafile held in memory, first on hand-built bytes and then through CPPTImporter::ImportShape.
 * PlaceBytes turns a list of records into a metafile, PlaceMetafile wraps those bytes without
 * copying them, and PlaceShape gives the box whose corner is set or used. The import tests instead
 * hook PlaceExport onto a scripted shape: it answers Copy and Export with metafiles of known
 * windows and counts the calls, so a test can tell which picture placed the shape.
 */
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../pres_importer.h"
#include "office_script.h"

// The records name the automation objects they were read from.
#include "win32/com.h"
#include "pres_clipboard_copy.h"
#include "pres_records.h"
#include "pres_wmf_placement.h"
#include "wmf_test_support.h"

namespace {

// Record function numbers of the metafile format. Origin and extent records carry y before x, so
// {200, 400} in the tables below means y 200 and x 400.
constexpr WORD kPlaceEscape = 0x0626;
constexpr WORD kPlaceMapMode = 0x0103;
constexpr WORD kPlaceBkMode = 0x0102;
constexpr WORD kPlaceOrg = 0x020B;
constexpr WORD kPlaceExt = 0x020C;
// Placeable and standard headers: where the first record starts.
constexpr size_t kPlaceFirstRecord = 40;

// One record to write, its parameters in file order. An empty list still makes a record, of the 6
// header bytes alone.
struct PlaceRecord {
    WORD function;
    std::vector<int> params;
};

// With `placeable` false the 22-byte placeable header is left out and the records start at 18
// instead of kPlaceFirstRecord, so tests that patch or read fixed offsets need the default.
std::vector<BYTE> PlaceBytes(const std::vector<PlaceRecord>& records, bool placeable = true) {
    TestWmf wmf = placeable ? TestWmf(RECT{0, 0, 1000, 1000}, 1440) : TestWmf();
    for (const auto& r : records) {
        std::vector<BYTE> body;
        for (int p : r.params) TestWmf::Put16(&body, p);
        wmf.Raw(r.function, body);
    }
    return wmf.Finish();
}

// The metafile form of the imported record over the bytes.
ImportedMetafile PlaceMetafile(std::vector<BYTE>& bytes) {
    // `bits` points into the caller's vector, which must outlive the record and keep its size.
    // What an operation writes through `bits` therefore shows up in that vector, where the rebase
    // test reads it.
    ImportedMetafile m{};
    m.valid = 0;
    m.bits = bytes.data();
    m.size = static_cast<LONG>(bytes.size());
    m.format = 1;
    return m;
}

ImportedShape PlaceShape(float left, float top, float width, float height) {
    ImportedShape s{};
    s.left = left;
    s.top = top;
    s.width = width;
    s.height = height;
    return s;
}

TEST(WmfPlacement, ReadsTheShapesCornerFromTheWindow) {
    const std::vector<PlaceRecord> usual = {{kPlaceMapMode, {8}}, {kPlaceOrg, {200, 400}}, {kPlaceExt, {1000, 2000}}};
    const struct {
        const char* what;
        // A map mode record or two escapes may stand before the origin, but map mode and
        // background mode together are too many. The extent has to be the very next record after
        // the origin.
        std::vector<PlaceRecord> records;
        // From version 10 on the scale is the extent over the box, each axis on its own: in
        // "origin first" 1500 units over 300 points are 5 a point, so x 300 gives 60 and y -100
        // gives -20. For version 9 the scale is fixed at 8 units a point: x 400 gives 50, and the
        // width only decides whether the window is accepted, 2000 / 8 being 250.
        int version;
        float width, height;
        bool result;
        // The corner expected afterwards. Rows that fail expect 7, 7, where the shape starts: a
        // refused window must not move it.
        float left, top;
    } cases[] = {
        // 2000 units over 100 points and 1000 over 50: 20 units a point.
        {"version 10", usual, 10, 100, 50, true, 20, 10},
        {"version 11, escapes first",
         {{kPlaceEscape, {1, 2}}, {kPlaceEscape, {}}, {kPlaceOrg, {200, 400}}, {kPlaceExt, {1000, 2000}}},
         11, 100, 50, true, 20, 10},
        {"origin first", {{kPlaceOrg, {-100, 300}}, {kPlaceExt, {500, 1500}}}, 10, 300, 100, true, 60, -20},
        {"zero width and height", usual, 10, 0, 0, true, 400 / 1.2522f, 200 / 1.2522f},
        // Before version 10 the extent, in eighths of a point, must match the box within 2 points.
        {"version 9", usual, 9, 250, 125, true, 50, 25},
        {"version 9 two points off", usual, 9, 252, 123, true, 50, 25},
        {"version 9 three points off", usual, 9, 253, 125, false, 7, 7},
        {"two records before the origin", {{kPlaceMapMode, {8}}, {kPlaceBkMode, {1}}, {kPlaceOrg, {200, 400}}, {kPlaceExt, {1000, 2000}}},
         10, 100, 50, false, 7, 7},
        {"no extent after the origin", {{kPlaceOrg, {200, 400}}, {kPlaceMapMode, {8}}, {kPlaceExt, {1000, 2000}}},
         10, 100, 50, false, 7, 7},
        {"empty window extent", {{kPlaceOrg, {200, 400}}, {kPlaceExt, {0, 2000}}}, 10, 100, 50, false, 7, 7},
        {"short origin record", {{kPlaceOrg, {200}}, {kPlaceExt, {1000, 2000}}}, 10, 100, 50, false, 7, 7},
    };
    for (const auto& c : cases) {
        auto bytes = PlaceBytes(c.records);
        const auto m = PlaceMetafile(bytes);
        auto shape = PlaceShape(7, 7, c.width, c.height);
        // Starts true so that the call has to clear it, even when it answers false for another
        // reason than a missing origin.
        bool missing = true;
        EXPECT_EQ(ReadWmfPlacement(&m, &shape, c.version, &missing), c.result) << c.what;
        EXPECT_FALSE(missing) << c.what;
        EXPECT_FLOAT_EQ(shape.left, c.left) << c.what;
        EXPECT_FLOAT_EQ(shape.top, c.top) << c.what;
        EXPECT_EQ(shape.width, c.width) << c.what;
    }
}

// A window at 0, 0 says nothing about a shape that lies elsewhere. The call then answers false
// with `missing` set, which tells this case from a metafile that could not be read.
TEST(WmfPlacement, ZeroOriginOfAPlacedShapeIsMissing) {
    auto bytes = PlaceBytes({{kPlaceMapMode, {8}}, {kPlaceOrg, {0, 0}}, {kPlaceExt, {1000, 2000}}});
    const auto m = PlaceMetafile(bytes);
    // Only the top differs from 0, and that is enough for the origin to count as missing.
    auto placed = PlaceShape(0, 3, 100, 50);
    bool missing = false;
    EXPECT_FALSE(ReadWmfPlacement(&m, &placed, 10, &missing));
    EXPECT_TRUE(missing);
    EXPECT_EQ(placed.top, 3);
    // At the page's corner the origin is right; before version 10 it is never missing.
    auto corner = PlaceShape(0, 0, 100, 50);
    EXPECT_TRUE(ReadWmfPlacement(&m, &corner, 10, &missing));
    EXPECT_FALSE(missing);
    // 2000 x 1000 units in eighths are 250 x 125 points, so the version 9 check passes and the
    // zero origin moves the shape from 5, 5 to the corner.
    auto old = PlaceShape(5, 5, 250, 125);
    EXPECT_TRUE(ReadWmfPlacement(&m, &old, 9, &missing));
    EXPECT_FALSE(missing);
    EXPECT_EQ(old.left, 0);
}

// The same window must be found with the records starting at 18 instead of 40. The null last
// argument shows that a caller may do without `missing`.
TEST(WmfPlacement, StandardHeaderWithoutPlaceableOne) {
    auto bytes = PlaceBytes({{kPlaceOrg, {200, 400}}, {kPlaceExt, {1000, 2000}}}, false);
    const auto m = PlaceMetafile(bytes);
    auto shape = PlaceShape(0, 0, 100, 50);
    EXPECT_TRUE(ReadWmfPlacement(&m, &shape, 10, nullptr));
    EXPECT_FLOAT_EQ(shape.left, 20);
    EXPECT_FLOAT_EQ(shape.top, 10);
}

// Bytes that would stall or overrun a walk answer false, for both operations.
TEST(WmfPlacement, HostileRecordsAnswerFalse) {
    const auto good = PlaceBytes({{kPlaceEscape, {}}, {kPlaceOrg, {200, 400}}, {kPlaceExt, {1000, 2000}}});
    // Overwrites the 32-bit size that starts a record, counted in 16-bit words. The vector comes
    // by value, so `good` keeps its bytes for the next row.
    auto sizeAt = [](std::vector<BYTE> b, size_t at, DWORD words) {
        std::memcpy(b.data() + at, &words, 4);
        return b;
    };
    // The escape takes 6 bytes and the origin, with two parameters, 10, which puts the records at
    // 40, 46 and 56. A size below 3 words is less than a record's own header, and a size of 0
    // would keep a walk on the same record for ever. 0x7FFFFFFF and 0xFFFFFFFF words both double
    // to 0xFFFFFFFE bytes in 32 bits, so a bound computed in that width could wrap.
    const size_t escape = kPlaceFirstRecord, origin = escape + 6, extent = origin + 10;
    const struct {
        const char* what;
        // The cut at origin + 7 keeps one byte of the y value; the cut at 30 keeps 8 of the
        // standard header's 18 bytes.
        std::vector<BYTE> bytes;
    } cases[] = {
        {"escape of size 0", sizeAt(good, escape, 0)},
        {"escape of 2 words", sizeAt(good, escape, 2)},
        {"escape past the end", sizeAt(good, escape, 0x7FFFFFFF)},
        {"escape of 0xFFFFFFFF words", sizeAt(good, escape, 0xFFFFFFFF)},
        {"extent past the end", sizeAt(good, extent, static_cast<DWORD>(good.size()))},
        {"cut in the origin", std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(origin + 7))},
        {"cut in the header", std::vector<BYTE>(good.begin(), good.begin() + 30)},
        {"placeable key alone", std::vector<BYTE>(good.begin(), good.begin() + 4)},
    };
    for (const auto& c : cases) {
        // A copy, so that anything the rebase wrote before refusing would show against c.bytes.
        auto bytes = c.bytes;
        auto m = PlaceMetafile(bytes);
        auto shape = PlaceShape(0, 0, 100, 50);
        EXPECT_FALSE(ReadWmfPlacement(&m, &shape, 10, nullptr)) << c.what;
        EXPECT_FALSE(RebaseWmfOrigin(&m, &shape, 10)) << c.what;
        EXPECT_EQ(bytes, c.bytes) << c.what;
    }
    // The bytes are good from here on, and each call has one field of the record changed or no
    // record at all. The last call changes nothing and succeeds, so the refusals come from those
    // fields.
    auto bytes = good;
    auto shape = PlaceShape(0, 0, 100, 50);
    auto other = PlaceMetafile(bytes);
    other.valid = 1;  // not the metafile form
    EXPECT_FALSE(ReadWmfPlacement(&other, &shape, 10, nullptr));
    auto enhanced = PlaceMetafile(bytes);
    enhanced.format = 16;
    EXPECT_FALSE(ReadWmfPlacement(&enhanced, &shape, 10, nullptr));
    auto empty = PlaceMetafile(bytes);
    empty.bits = nullptr;
    EXPECT_FALSE(RebaseWmfOrigin(&empty, &shape, 10));
    EXPECT_FALSE(ReadWmfPlacement(nullptr, &shape, 10, nullptr));
    auto m = PlaceMetafile(bytes);
    EXPECT_TRUE(ReadWmfPlacement(&m, &shape, 10, nullptr));
}

// Reads a signed value, since origins can be negative. The copy works at any alignment; `at` must
// leave two bytes.
SHORT PlaceParam(const std::vector<BYTE>& b, size_t at) {
    SHORT v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

TEST(WmfPlacement, RebaseWritesTheOriginOfTheShapesCorner) {
    const std::vector<PlaceRecord> records = {{kPlaceMapMode, {8}}, {kPlaceOrg, {200, 400}}, {kPlaceExt, {1000, 2000}}};
    // The map mode record fills 40 to 47 and the origin's header the next 6 bytes, so y is at 54
    // and x at 56. The extent record has the same 10-byte layout, which puts its x at x + 10.
    const size_t y = kPlaceFirstRecord + 8 + 6, x = y + 2;
    const struct {
        const char* what;
        // Version 9 and a box with either side zero leave both coordinates alone, yet the call
        // answers true: true does not mean that the bytes changed.
        int version;
        float left, top, width, height;
        // The origin written has the opposite sign of the corner, whereas ReadWmfPlacement returns
        // the origin with its own sign. 30000 points at 20 units a point are 600000 units, which
        // are held at the 16-bit minimum of -32768 instead of wrapping.
        SHORT x, y;
    } cases[] = {
        // -(2000 x 20) / 100 and -(1000 x 10) / 50.
        {"version 10", 10, 20, 10, 100, 50, -400, -200},
        // -66.6 and 33.3 are truncated toward zero.
        {"truncated", 11, 3.33f, -1.665f, 100, 50, -66, 33},
        {"far off the page", 10, 30000, 0, 100, 50, -32768, 0},
        {"version 9 keeps it", 9, 20, 10, 100, 50, 400, 200},
        {"zero width keeps it", 10, 20, 10, 0, 50, 400, 200},
        {"zero height keeps it", 10, 20, 10, 100, 0, 400, 200},
    };
    for (const auto& c : cases) {
        auto bytes = PlaceBytes(records);
        auto m = PlaceMetafile(bytes);
        const auto shape = PlaceShape(c.left, c.top, c.width, c.height);
        EXPECT_TRUE(RebaseWmfOrigin(&m, &shape, c.version)) << c.what;
        EXPECT_EQ(PlaceParam(bytes, x), c.x) << c.what;
        EXPECT_EQ(PlaceParam(bytes, y), c.y) << c.what;
        // The extent stays.
        EXPECT_EQ(PlaceParam(bytes, x + 10), 2000) << c.what;
    }
    // The origin precedes the extent in the file, but it may be written only once the extent is
    // known to follow. Here it does not, and the bytes must stay as they were.
    auto noExtent = PlaceBytes({{kPlaceOrg, {200, 400}}, {kPlaceMapMode, {8}}});
    const auto before = noExtent;
    auto m = PlaceMetafile(noExtent);
    const auto shape = PlaceShape(20, 10, 100, 50);
    EXPECT_FALSE(RebaseWmfOrigin(&m, &shape, 10));
    EXPECT_EQ(noExtent, before);
}

// The program's pictures of a callout: its copy, a Windows metafile picture of an inch by half an
// inch whose window is `origin` (y, x) over 1440 x 720 units; its Windows-metafile export, the
// same in a placeable box of that size; and an enhanced metafile whose frame is 100 x 50 points
// at (36, 18).
struct PlaceExport {
    // The hook asks this object for the arguments of the last call, because it is itself told only
    // the name and the flags.
    OfficeScriptObject* shape;
    int originY, originX;
    int extentY = 720, extentX = 1440;
    int wmfExports = 0, emfExports = 0;
    PresClipboardCopy copy;

    // `context` is the PlaceExport given to SetHook. Names are compared without case, as
    // automation names are.
    static void Hook(void* context, const char* name, WORD flags) {
        auto* e = static_cast<PlaceExport*>(context);
        if (strcasecmp(name, "Copy") == 0) {
            // The picture and its size are filled in before PresClipboardCopy::Hook is given the
            // copy. The size is in hundredths of a millimetre: 2540 x 1270 is 72 x 36 points.
            e->copy.picture =
                PlaceBytes({{kPlaceMapMode, {8}}, {kPlaceOrg, {e->originY, e->originX}}, {kPlaceExt, {e->extentY, e->extentX}}},
                           false);
            e->copy.xExt = 2540;
            e->copy.yExt = 1270;
            PresClipboardCopy::Hook(&e->copy, name, flags);
            return;
        }
        if (strcasecmp(name, "Export") != 0) return;
        const auto* call = e->shape->LastCall("Export");
        if (!call || call->args.size() < 2 || call->args[0].vt != VT_BSTR) return;
        std::string path;
        for (const WCHAR* c = call->args[0].bstrVal; *c; ++c) path += static_cast<char>(*c);
        std::vector<BYTE> bytes;
        // The second argument is the file type: 4 gives a Windows metafile, 5 an enhanced one.
        // With another number the file is still created, but empty.
        if (call->args[1].lVal == 4) {
            ++e->wmfExports;
            bytes = PlaceBytes({{kPlaceMapMode, {8}}, {kPlaceOrg, {e->originY, e->originX}}, {kPlaceExt, {e->extentY, e->extentX}}});
            // Replaces the box in the placeable header, which follows a 4-byte key and a 2-byte
            // handle.
            const short box[] = {0, 0, 1440, 720};
            std::memcpy(bytes.data() + 6, box, sizeof box);
        } else if (call->args[1].lVal == 5) {
            ++e->emfExports;
            // Type, size, bounds, frame and signature of an enhanced metafile header; the rest of
            // the 88 bytes stays zero. The frame is in hundredths of a millimetre: 1270 / 2540 x
            // 72 is 36 points, and 3528 is 100.
            const DWORD head[] = {1, 88, 0, 0, 100, 50, 1270, 635, 1270 + 3528, 635 + 1764, 0x464D4520};
            bytes.assign(88, 0);
            std::memcpy(bytes.data(), head, sizeof head);
        }
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
};

TEST(WmfPlacement, ShapeImportPlacesACalloutByItsMetafilesWindow) {
    const struct {
        const char* what;
        int originY, originX;
        // The size comes from the copied picture, 72 x 36 points, and not from the shape's own 100
        // x 50, and the scale follows it: 720 / 20 is 36, 360 / 20 is 18 and -400 / 20 is -20.
        float left, top, width, height;
        int emfExports;
    } cases[] = {
        // 1440 units over 72 points: 20 a point.
        {"window at the shape", 360, 720, 36, 18, 72, 36, 0},
        {"window elsewhere", 200, -400, -20, 10, 72, 36, 0},
        // No origin for a shape off the corner: the enhanced export gives the box.
        {"no origin", 0, 0, 36, 18, 100, 50, 1},
    };
    for (const auto& c : cases) {
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(10);
        engine.SetOption(1);
        OfficeScriptObject* shape = OfficeScriptObject::Create();
        OfficeScriptObject* fill = OfficeScriptObject::Create();
        fill->SetLong("Visible", 0);
        shape->SetObject("Fill", fill);
        shape->SetLong("Type", 2);  // callout: a metafile picture
        shape->SetLong("Visible", -1);
        shape->SetLong("HasTextFrame", 0);
        shape->SetFloat("Left", 50);
        shape->SetFloat("Top", 40);
        shape->SetFloat("Width", 100);
        shape->SetFloat("Height", 50);
        shape->SetLong("Export", 0);
        shape->SetLong("Copy", 0);
        // Filled by position, so this depends on the order of PlaceExport's fields; y comes before
        // x in both pairs.
        PlaceExport exported{shape, c.originY, c.originX, 720, 1440, 0, 0, {}};
        shape->SetHook(PlaceExport::Hook, &exported);
        const ImportedShapeEntry* entry = engine.ImportShape(shape, nullptr, nullptr, nullptr, false, 0, 0);
        ASSERT_NE(entry, nullptr) << c.what;
        ASSERT_EQ(entry->itemCount, 1) << c.what;
        EXPECT_EQ(exported.copy.copies, 1) << c.what;  // outside picture-export mode, no file
        EXPECT_EQ(exported.wmfExports, 0) << c.what;
        EXPECT_EQ(exported.emfExports, c.emfExports) << c.what;
        EXPECT_NEAR(entry->left, c.left, 0.01f) << c.what;
        EXPECT_NEAR(entry->top, c.top, 0.01f) << c.what;
        EXPECT_NEAR(entry->width, c.width, 0.01f) << c.what;
        EXPECT_NEAR(entry->height, c.height, 0.01f) << c.what;
        // The hook holds the address of `exported`, a local of this round, so it comes off before
        // that object ends.
        shape->SetHook(nullptr, nullptr);
        engine.ClearShapeEntry();
        shape->Release();
        fill->Release();
    }
}

TEST(WmfPlacement, OlderProgramsPlaceAGroupPictureAmongItemsByItsWindow) {
    // Version 9: a group inside a group read item by item is one metafile picture, placed by
    // its window at an eighth of a point a unit when the extent matches its box.
    std::vector<OfficeScriptObject*> made;
    // Remembers each object it creates, so that the loop at the end can release each of them once.
    auto make = [&made] {
        made.push_back(OfficeScriptObject::Create());
        return made.back();
    };
    OfficeScriptObject* rectangle = make();
    rectangle->SetLong("Type", 1);
    rectangle->SetLong("AutoShapeType", 1);
    rectangle->SetLong("Visible", -1);
    rectangle->SetFloat("Width", 10);
    rectangle->SetFloat("Height", 10);
    OfficeScriptObject* inner = make();
    inner->SetLong("Type", 6);
    inner->SetLong("Visible", -1);
    // This box matches neither the window nor the expected result: 576 / 8 is 72, far from 700.
    // The 2-point check passes because the copied picture's size is what it is held against.
    inner->SetFloat("Left", 5);
    inner->SetFloat("Top", 6);
    inner->SetFloat("Width", 700);
    inner->SetFloat("Height", 80);
    inner->SetLong("Export", 0);
    inner->SetLong("Copy", 0);
    // GroupItems and Ungroup hand out the same two objects, so the outcome does not depend on
    // which of them is read.
    const std::vector<IDispatch*> members{rectangle, inner};
    OfficeScriptObject* group = make();
    group->SetLong("Type", 6);
    OfficeScriptObject* items = make();
    items->SetLong("Count", 2);
    items->SetItems("Item", members);
    group->SetObject("GroupItems", items);
    OfficeScriptObject* range = make();
    range->SetItems("Item", members);
    group->SetObject("Ungroup", range);
    // The window extent, 576 x 288 units, is the box of 72 x 36 points in eighths.
    for (int originX : {160, 0}) {
        CPPTImporter engine;
        engine.Automation().SetInstalledVersion(9);
        engine.SetOption(1);
        PlaceExport exported{inner, 80, originX, 288, 576, 0, 0, {}};
        inner->SetHook(PlaceExport::Hook, &exported);
        const ImportedShapeEntry* entry = engine.ImportShape(group, nullptr, nullptr, nullptr, false, 0, 0);
        // Taken off at once, before a failed ASSERT can leave the test with the hook still
        // pointing at `exported`.
        inner->SetHook(nullptr, nullptr);
        ASSERT_NE(entry, nullptr);
        ASSERT_EQ(entry->itemCount, 2);
        const ImportedShape* picture = entry->shapes[1];
        ASSERT_EQ(picture->importKind, 32);
        EXPECT_EQ(exported.copy.copies, 1);
        EXPECT_EQ(exported.wmfExports, 0);
        EXPECT_EQ(exported.emfExports, 0);
        EXPECT_NEAR(picture->width, 72, 0.01f);
        EXPECT_NEAR(picture->height, 36, 0.01f);
        EXPECT_NEAR(picture->left, originX * 0.125f, 0.01f);
        EXPECT_NEAR(picture->top, 10, 0.01f);
        engine.ClearShapeEntry();
    }
    for (auto* o : made) o->Release();
}

}  // namespace
