// A document of 200 pages saved to a document file and opened again, and one page loaded
// from the page-data file of the opened document. Beside the save and the open, their
// baselines: the same bytes written in 64 KB pieces and replaced, and one read of the file;
// the counters give the reads and writes on the document file and the bytes they moved.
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

// Counts the file layer's reads and writes on one path.
struct Traffic {
    static inline std::string watched;
    static inline double reads, writes, bytesRead, bytesWritten;
    static void Observe(const char* path, PDFileOp op, int bytes) {
        if (watched != path) {
            return;
        }
        if (op == PDFileOp::Read) {
            reads += 1;
            bytesRead += bytes;
        } else {
            writes += 1;
            bytesWritten += bytes;
        }
    }
    explicit Traffic(const std::string& path) {
        watched = path;
        reads = writes = bytesRead = bytesWritten = 0;
        PDSetFileObserver(&Observe);
    }
    ~Traffic() { PDSetFileObserver(nullptr); }
    void Report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        state.counters["reads"] = reads / n;
        state.counters["bytes_read"] = bytesRead / n;
        state.counters["writes"] = writes / n;
        state.counters["bytes_written"] = bytesWritten / n;
    }
};

std::vector<BYTE> FileContents(const std::string& path) {
    std::vector<BYTE> bytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return bytes;
    }
    bytes.resize(GetFileSize(file, nullptr));
    DWORD got = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    bytes.resize(got);
    CloseHandle(file);
    return bytes;
}

void BM_SaveFile(benchmark::State& state) {
    auto doc = BuildDocument();
    std::string path = ScratchPath("save.kvf");
    Traffic traffic(path + ".saving");
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc->SaveFile(path.c_str(), 0));
    }
    traffic.Report(state);
    DeleteFileA(path.c_str());
}
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond);

// The baseline of the save's I/O: the finished file's bytes written in 64 KB pieces to a
// temporary file that then replaces the target.
void BM_SaveFileBaseline(benchmark::State& state) {
    const std::vector<BYTE> bytes = FileContents(SavedFile());
    std::string path = ScratchPath("save_baseline.kvf");
    std::string temp = path + ".saving";
    for (auto _ : state) {
        HANDLE file = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        for (size_t at = 0; at < bytes.size(); at += 64 * 1024) {
            DWORD written = 0;
            DWORD n = static_cast<DWORD>(bytes.size() - at < 64 * 1024 ? bytes.size() - at : 64 * 1024);
            WriteFile(file, bytes.data() + at, n, &written, nullptr);
        }
        CloseHandle(file);
        benchmark::DoNotOptimize(MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    }
    DeleteFileA(path.c_str());
}
BENCHMARK(BM_SaveFileBaseline)->Unit(benchmark::kMillisecond);

void BM_LoadFromPath(benchmark::State& state) {
    const std::string& path = SavedFile();
    Traffic traffic(path);
    for (auto _ : state) {
        CPDDocument doc(nullptr);
        benchmark::DoNotOptimize(doc.LoadFromPath(path.c_str()));
    }
    traffic.Report(state);
    state.counters["file_bytes"] = static_cast<double>(FileContents(path).size());
}
BENCHMARK(BM_LoadFromPath)->Unit(benchmark::kMillisecond);

// The baseline of the open's I/O: one read of the whole file.
void BM_LoadFromPathBaseline(benchmark::State& state) {
    const std::string& path = SavedFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(FileContents(path));
    }
}
BENCHMARK(BM_LoadFromPathBaseline)->Unit(benchmark::kMillisecond);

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
