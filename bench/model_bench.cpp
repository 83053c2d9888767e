// Typed archive reads and writes, record-header encoding and decoding for a page's worth
// of records, and pointer-array growth.
#include <benchmark/benchmark.h>

#include <vector>

#include "archive.h"
#include "ptr_array.h"
#include "record_header.h"

namespace {

// Each value is handled as a byte, a word and a double word, so a round is 12,288 items and 28,672
// bytes.
constexpr int kValuesPerRound = 4096;
// A busy page: a few hundred objects with nested property records.
constexpr int kRecordsPerPage = 500;

void BM_ArchiveTypedWrites(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh archive per pass puts its growth from empty inside the timing.
        CPDMemArchive ar;
        for (int i = 0; i < kValuesPerRound; ++i) {
            // The writes chain because each returns the archive. The byte cast keeps the low 8
            // bits, so i = 300 is written as 44.
            ar.WriteByte(static_cast<BYTE>(i)).WriteWord(static_cast<WORD>(i)).WriteDWord(static_cast<DWORD>(i));
        }
        benchmark::DoNotOptimize(ar.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kValuesPerRound * 3);
    state.SetBytesProcessed(state.iterations() * kValuesPerRound * 7);
}
BENCHMARK(BM_ArchiveTypedWrites);

void BM_ArchiveTypedReads(benchmark::State& state) {
    CPDMemArchive source;
    for (int i = 0; i < kValuesPerRound; ++i) {
        source.WriteByte(static_cast<BYTE>(i)).WriteWord(static_cast<WORD>(i)).WriteDWord(static_cast<DWORD>(i));
    }
    for (auto _ : state) {
        CPDMemArchive ar(source.GetData(), source.GetLength(), false);
        DWORD sum = 0;
        for (int i = 0; i < kValuesPerRound; ++i) {
            BYTE b = 0;
            WORD w = 0;
            DWORD d = 0;
            // The reads must follow the order of the writes above, byte, word, double word, or the
            // values would be taken from the wrong offsets.
            ar.ReadByte(b).ReadWord(w).ReadDWord(d);
            sum += b + w + d;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValuesPerRound * 3);
    state.SetBytesProcessed(state.iterations() * kValuesPerRound * 7);
}
BENCHMARK(BM_ArchiveTypedReads);

// Makes a varied but repeatable header: every seventh record has type 300, which does not fit in a
// byte, and the others run from 80 to 91, so i = 8 gives 88.
CPDRecordHeader PageRecord(int i) {
    CPDRecordHeader h;
    h.m_type = static_cast<WORD>(i % 7 == 0 ? 300 : 80 + i % 12);
    // Indexes stay below 500 and so never touch bit 18, which keeps the keys distinct: i = 5 gives
    // 262,149.
    h.m_key = static_cast<DWORD>((1 << 18) | i);
    h.UpdateLayout(i % 3 + 1);
    // Lengths run from 20 to 219, but the benchmarks write no record body to go with them.
    h.m_recordLength = static_cast<DWORD>(20 + i % 200);
    return h;
}

void BM_RecordHeaderEncodePage(benchmark::State& state) {
    std::vector<CPDRecordHeader> page;
    for (int i = 0; i < kRecordsPerPage; ++i) {
        page.push_back(PageRecord(i));
    }
    for (auto _ : state) {
        CPDMemArchive ar;
        for (CPDRecordHeader& h : page) {
            h.Write(ar, nullptr);
        }
        benchmark::DoNotOptimize(ar.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kRecordsPerPage);
}
BENCHMARK(BM_RecordHeaderEncodePage);

void BM_RecordHeaderDecodePage(benchmark::State& state) {
    CPDMemArchive source;
    for (int i = 0; i < kRecordsPerPage; ++i) {
        // Headers lie back to back, so each read in the timed loop has to stop exactly where the
        // next header begins.
        PageRecord(i).Write(source, nullptr);
    }
    for (auto _ : state) {
        CPDMemArchive ar(source.GetData(), source.GetLength(), false);
        CPDRecordHeader h;
        DWORD sum = 0;
        for (int i = 0; i < kRecordsPerPage; ++i) {
            h.ReadWithExtra(ar, nullptr);
            // Using the key from every header keeps the decoding from being optimised away. The
            // total, 131,196,750, fits in a DWORD.
            sum += h.m_key;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecordsPerPage);
}
BENCHMARK(BM_RecordHeaderDecodePage);

void BM_PtrArrayAppend100k(benchmark::State& state) {
    constexpr int kAppends = 100000;
    for (auto _ : state) {
        CPDPtrArray a;
        for (int i = 0; i < kAppends; ++i) {
            // The stored values are plain numbers that are never dereferenced; adding 1 keeps null
            // out of the array.
            a.Add(reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)));
        }
        benchmark::DoNotOptimize(a.GetData());
    }
    state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_PtrArrayAppend100k);

}  // namespace
