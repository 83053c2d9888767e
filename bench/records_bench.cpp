// Object tables of about a thousand records written and read, and the page-data store's
// adds and gets across a spill to its temporary file.
#include <benchmark/benchmark.h>

#include <vector>

#include "archive.h"
#include "doc_base.h"
#include "object_table.h"
#include "page_data_store.h"
#include "record_header.h"

namespace {

constexpr int kTableRecords = 1000;
constexpr int kStrokePoints = 20;
constexpr int kKeptBodyBytes = 40;
// Records of this size fill a little more than two windows.
constexpr int kStoreRecordBytes = 4096;
// Two windows' worth of records and 100 more, which is 409,600 bytes beyond them, so the store
// cannot keep everything inside two windows.
constexpr int kStoreRecords = 2 * kPDPageStoreWindowSize / kStoreRecordBytes + 100;

// The smallest document the table and the store can work with: it answers only the format version
// and the current page number.
class BenchDocument : public CPDDocBase {
public:
    BYTE GetFormatVersion() override { return kPDLatestFormatVersion; }
    int GetCurrentPageNumber() override { return 1; }
};

// Appends the low bytes of a value, lowest first: 0xFF0000 in three bytes becomes 00 00 FF. The
// count must not exceed four, the size of a DWORD.
void Put(std::vector<BYTE>& out, DWORD value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
    }
}

// Alternating freehand strokes (read field by field) and text records (kept whole).
std::vector<BYTE> TableBytes() {
    std::vector<BYTE> records;
    for (int i = 0; i < kTableRecords; ++i) {
        // Remembered so that the stroke's length can be filled in once its end is known.
        size_t start = records.size();
        if (i % 2 == 0) {
            Put(records, 9, 1);
            Put(records, 0x0B, 1);  // four-byte length, two-byte key
            Put(records, 69, 1);
            // Room for the length, which is written over below.
            Put(records, 0, 4);
            // Keys run from 256 to 1,255, so each record has its own and needs the two-byte form.
            Put(records, static_cast<DWORD>(i + 256), 2);
            Put(records, 1, 1);
            Put(records, 20, 2);
            Put(records, 0xFF0000, 3);
            Put(records, kStrokePoints, 4);
            for (int p = 0; p < kStrokePoints; ++p) {
                Put(records, static_cast<DWORD>(p * 10), 4);
                Put(records, static_cast<DWORD>(i), 4);
            }
            Put(records, 0, 4);
            // The length covers the whole record with its header: 19 bytes, 20 points of 8 bytes
            // and 4 closing bytes make 183. It goes at offset 3, after the three one-byte fields.
            DWORD length = static_cast<DWORD>(records.size() - start);
            for (int b = 0; b < 4; ++b) {
                records[start + 3 + static_cast<size_t>(b)] = static_cast<BYTE>(length >> (8 * b));
            }
        } else {
            Put(records, 6, 1);
            Put(records, 0x04, 1);  // one-byte length, two-byte key
            Put(records, 5, 1);
            // Six header bytes and the 40-byte body make 46, which fits the single length byte. A
            // body above 249 bytes would not.
            Put(records, static_cast<DWORD>(6 + kKeptBodyBytes), 1);
            Put(records, static_cast<DWORD>(i + 256), 2);
            for (int b = 0; b < kKeptBodyBytes; ++b) {
                Put(records, static_cast<DWORD>(b), 1);
            }
        }
    }
    std::vector<BYTE> table;
    // The records are built first because the header states their total size. The eight fields
    // written here take 23 bytes.
    Put(table, kPDTableHeaderSize, 1);
    Put(table, kTableRecords, 4);
    Put(table, static_cast<DWORD>(records.size()), 4);
    Put(table, 0, 4);
    Put(table, 0, 2);
    Put(table, 0, 2);
    Put(table, 1, 2);
    Put(table, 0xFFFFFFFF, 4);
    table.insert(table.end(), records.begin(), records.end());
    return table;
}

void BM_ObjectTableRead(benchmark::State& state) {
    std::vector<BYTE> bytes = TableBytes();
    for (auto _ : state) {
        // The document, archive and table are new in each pass, so every read starts at the first
        // byte with an empty table, and their construction and destruction are timed too.
        BenchDocument doc;
        CPDMemArchive ar(bytes.data(), static_cast<int>(bytes.size()), false);
        CPDObjectTable table;
        table.SetDocument(&doc);
        table.Read(ar, nullptr, kPDModeLatest);
        benchmark::DoNotOptimize(table.GetObjectCount());
    }
    state.SetItemsProcessed(state.iterations() * kTableRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ObjectTableRead)->Unit(benchmark::kMicrosecond);

void BM_ObjectTableWrite(benchmark::State& state) {
    std::vector<BYTE> bytes = TableBytes();
    BenchDocument doc;
    CPDMemArchive ar(bytes.data(), static_cast<int>(bytes.size()), false);
    CPDObjectTable table;
    table.SetDocument(&doc);
    // The table is filled once before the loop, so only the writing is timed, together with the
    // new output archive of each pass.
    table.Read(ar, nullptr, kPDModeLatest);
    for (auto _ : state) {
        CPDMemArchive out;
        table.Write(out, kPDModeLatest);
        benchmark::DoNotOptimize(out.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kTableRecords);
    // The byte rate is based on the size of the table that was read, not on what was written.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ObjectTableWrite)->Unit(benchmark::kMicrosecond);

void BM_PageStoreAddGetAcrossSpill(benchmark::State& state) {
    std::vector<BYTE> record(kStoreRecordBytes, 0x5A);
    std::vector<int> offsets(kStoreRecords);
    for (auto _ : state) {
        BenchDocument doc;
        // A new store in each pass, so every pass goes through the spill again.
        CPDPageStore store(&doc);
        CPDMemArchive source(record.data(), kStoreRecordBytes, false);
        for (int& offset : offsets) {
            // All records come from one buffer, so the archive is rewound before each add.
            source.Seek(kPDSeekBegin, 0);
            offset = store.AddRecord(source, kStoreRecordBytes);
        }
        DWORD total = 0;
        // Reading starts again from the first record, after all the adds are done.
        for (int offset : offsets) {
            DWORD size = 0;
            store.GetRecord(offset, &size);
            total += size;
        }
        benchmark::DoNotOptimize(total);
    }
    // Doubled because each record is added once and read back once.
    state.SetItemsProcessed(state.iterations() * kStoreRecords * 2);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kStoreRecords) * kStoreRecordBytes * 2);
}
BENCHMARK(BM_PageStoreAddGetAcrossSpill)->Unit(benchmark::kMillisecond);

}  // namespace
