// A document of 200 pages saved to a document file and opened again, and one page loaded
// from the page-data file of the opened document.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../objects/annotation_objects.h"
#include "archive.h"
#include "document.h"
#include "page.h"
#include "page_object_store.h"

namespace {

constexpr int kPages = 200;
constexpr int kStrokesPerPage = 6;
constexpr int kStrokePoints = 120;
constexpr int kPageKind = 2;

std::string ScratchPath(const char* name) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "pd_bench_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

CPDAnnoFreehand* MakeStroke(int seed) {
    auto* stroke = new CPDAnnoFreehand();
    PDStrokeRecord record;
    record.penWidth = 2;
    record.count = kStrokePoints;
    stroke->SetRecord(record);
    std::vector<POINT> points(kStrokePoints);
    for (int i = 0; i < kStrokePoints; ++i) {
        points[static_cast<size_t>(i)] = POINT{i * 3 + seed, (i * 7 + seed) % 500};
    }
    stroke->SetPoints(points);
    return stroke;
}

// Pages of strokes with an annotation each; the bodies pack.
std::unique_ptr<CPDDocument> BuildDocument() {
    auto doc = std::make_unique<CPDDocument>(nullptr);
    for (int p = 0; p < kPages; ++p) {
        CPDPage* page = doc->NewPage();
        for (int s = 0; s < kStrokesPerPage; ++s) {
            page->AddObject(MakeStroke(p + s), kPageKind, false);
        }
        CPDAnnoFreehand* mark = MakeStroke(p);
        mark->SetOwnerId(doc->GetLocalUser());
        doc->FindPageObjectStore(p)->AddObject(mark);
    }
    doc->SaveWorkingPage();
    return doc;
}

const std::string& SavedFile() {
    static const std::string path = [] {
        std::string saved = ScratchPath("saved.kvf");
        BuildDocument()->SaveFile(saved.c_str(), 0);
        return saved;
    }();
    return path;
}

void BM_SaveFile(benchmark::State& state) {
    auto doc = BuildDocument();
    std::string path = ScratchPath("save.kvf");
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc->SaveFile(path.c_str(), 0));
    }
    DeleteFileA(path.c_str());
}
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond);

void BM_LoadFromPath(benchmark::State& state) {
    const std::string& path = SavedFile();
    for (auto _ : state) {
        CPDDocument doc(nullptr);
        benchmark::DoNotOptimize(doc.LoadFromPath(path.c_str()));
    }
}
BENCHMARK(BM_LoadFromPath)->Unit(benchmark::kMillisecond);

void BM_LoadPage(benchmark::State& state) {
    CPDDocument doc(nullptr);
    doc.LoadFromPath(SavedFile().c_str());
    int page = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.LoadPage(page, false));
        page = (page + 37) % kPages;
    }
}
BENCHMARK(BM_LoadPage)->Unit(benchmark::kMicrosecond);

}  // namespace
