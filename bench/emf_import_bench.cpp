// Playing a 2,000-record enhanced metafile into a page's objects, next to two baselines over
// the same bytes: a bare walk of the record heads, and the drawing layer playing the
// metafile onto a memory bitmap; and playing a 10,000-record Windows metafile.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../dvcore/import/tests/emf_test_support.h"
#include "../dvcore/import/tests/wmf_test_support.h"
#include "document.h"
#include "emf_player.h"
#include "page.h"
#include "shape_kinds.h"
#include "wmf_player.h"

namespace {

// Generates metafiles in memory and times how long they take to play. The enhanced metafile is
// built once on first use, and the page player, the record walk and the GDI playback all read
// those same bytes, so their times can be compared. The Windows metafile has its own generator and
// benchmark. Both generators cycle through rectangle, ellipse, polygon and polyline.
constexpr int kFigures = 400;  // five records each
constexpr int kSide = 1000;

std::vector<BYTE> MakeMetafile() {
    // The frame is given in hundredths of a millimetre: 210 x 297 mm, an A4 page.
    const RECT frame{0, 0, 21000, 29700};
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    for (int i = 0; i < kFigures; ++i) {
        // Spreads the figures while keeping them below 1,000: figure 30 starts at 1110 % 900 = 210
        // and 1590 % 900 = 690, and the widest figure reaches at most 899 + 90 = 989.
        const int x = (i * 37) % 900, y = (i * 53) % 900;
        HBRUSH brush = CreateSolidBrush(RGB(i % 256, 0, 255 - i % 256));
        HGDIOBJ old = SelectObject(rec, brush);
        switch (i % 4) {
        case 0: Rectangle(rec, x, y, x + 80, y + 60); break;
        case 1: Ellipse(rec, x, y, x + 70, y + 50); break;
        case 2: {
            const POINT tri[3] = {{x, y + 60}, {x + 40, y}, {x + 80, y + 60}};
            Polygon(rec, tri, 3);
            break;
        }
        default: {
            const POINT line[4] = {{x, y}, {x + 30, y + 10}, {x + 60, y}, {x + 90, y + 20}};
            Polyline(rec, line, 4);
            break;
        }
        }
        // The old brush goes back first, since a brush must not be deleted while it is selected.
        // Both calls are also recorded and count among the figure's five records.
        SelectObject(rec, old);
        DeleteObject(brush);
    }
    return CloseAndTakeBits(rec);
}

const std::vector<BYTE>& Metafile() {
    static const std::vector<BYTE> bytes = MakeMetafile();
    return bytes;
}

void BM_PlayIntoPage(benchmark::State& state) {
    const std::vector<BYTE>& emf = Metafile();
    for (auto _ : state) {
        // A new document for each playing keeps objects from piling up; building and destroying it
        // is part of the measured time.
        CPDDocument doc(nullptr);
        doc.SetWorkingPage(doc.NewPage());
        CPDTableShape target;
        target.SetDocument(&doc);
        CPDEmfPlayer player(emf.data(), static_cast<DWORD>(emf.size()), &doc, &target, RECT{0, 0, 0, 0});
        benchmark::DoNotOptimize(player.Play());
    }
    // Taken from the metafile's header, so it includes the header and end records besides those of
    // the figures.
    state.counters["records"] = static_cast<double>(reinterpret_cast<const ENHMETAHEADER*>(emf.data())->nRecords);
}
BENCHMARK(BM_PlayIntoPage)->Unit(benchmark::kMicrosecond);

// Baseline: reading every record head without acting on it.
void BM_WalkRecordHeads(benchmark::State& state) {
    const std::vector<BYTE>& emf = Metafile();
    for (auto _ : state) {
        size_t at = 0, records = 0;
        // A record head is 8 bytes, type and size. The check below keeps `at` within the buffer,
        // so this unsigned subtraction cannot wrap.
        while (emf.size() - at >= 8) {
            const auto* r = reinterpret_cast<const ENHMETARECORD*>(emf.data() + at);
            // A size of 0 would keep the walk on the same record for ever, and one larger than the
            // rest would carry it past the end.
            if (r->nSize < 8 || r->nSize > emf.size() - at) {
                break;
            }
            at += r->nSize;
            ++records;
        }
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(BM_WalkRecordHeads)->Unit(benchmark::kMicrosecond);

// Baseline: the drawing layer playing the same metafile onto a 1000 x 1000 bitmap.
void BM_DrawWithDrawingLayer(benchmark::State& state) {
    const std::vector<BYTE>& bytes = Metafile();
    // The handle is made once outside the loop, so only the playback is timed.
    HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(kSide, kSide, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT whole{0, 0, kSide, kSide};
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlayEnhMetaFile(dc, emf, &whole));
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DeleteEnhMetaFile(emf);
}
BENCHMARK(BM_DrawWithDrawingLayer)->Unit(benchmark::kMicrosecond);

// 2,000 figures of five records each: brush, selection, figure, selection back, deletion.
std::vector<BYTE> MakeWindowsMetafile() {
    TestWmf wmf(RECT{0, 0, 10000, 10000}, 1440);
    for (int i = 0; i < 2000; ++i) {
        const int x = (i * 37) % 9000, y = (i * 53) % 9000;
        // Each figure deletes object 0 at its end, and a new object takes the lowest free slot, so
        // the next brush is object 0 again.
        wmf.Rec(0x02FC, {BS_SOLID, i % 256, 0, 0}).Rec(0x012D, {0});
        switch (i % 4) {
        // Box records store their parameters in reverse: bottom, right, top, left. The point
        // records below start with a count and give x before y.
        case 0: wmf.Rec(0x041B, {y + 60, x + 80, y, x}); break;
        case 1: wmf.Rec(0x0418, {y + 50, x + 70, y, x}); break;
        case 2: wmf.Rec(0x0324, {3, x, y + 60, x + 40, y, x + 80, y + 60}); break;
        default: wmf.Rec(0x0325, {4, x, y, x + 30, y + 10, x + 60, y, x + 90, y + 20}); break;
        }
        wmf.Rec(0x012D, {1}).Rec(0x01F0, {0});
    }
    return wmf.Finish();
}

void BM_PlayWindowsMetafile(benchmark::State& state) {
    static const std::vector<BYTE> wmf = MakeWindowsMetafile();
    for (auto _ : state) {
        CPDDocument doc(nullptr);
        doc.SetWorkingPage(doc.NewPage());
        CPDTableShape target;
        target.SetDocument(&doc);
        CPDWmfPlayer player(wmf.data(), static_cast<DWORD>(wmf.size()), &doc, &target);
        benchmark::DoNotOptimize(player.Play());
    }
    // 2,000 figures of five records, written by hand; it has to follow the loop count in
    // MakeWindowsMetafile.
    state.counters["records"] = 10000;
}
BENCHMARK(BM_PlayWindowsMetafile)->Unit(benchmark::kMicrosecond);

}  // namespace
