// The questions-and-answers replay: one tick that reads 10,000 queued recorded messages
// into records, and the seek that applies them all to the list.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "qa_mgr.h"

namespace {

// Writes the highest byte first, so 8 becomes 00 00 00 08. This is the opposite order to Put in
// the records benchmark.
void QaPut32(std::vector<BYTE>& b, DWORD v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(static_cast<BYTE>(v >> s));
}

std::vector<BYTE> QaQuestionMessage(DWORD id) {
    static const char kText[] = "What is the plan for the next quarter?";
    static const char kName[] = "attendee";
    std::vector<BYTE> body;
    for (DWORD v : {id, 0u, 0u, 5u, 0u, 0u, 0u, 0u})
        QaPut32(body, v);
    body.push_back(0);
    body.push_back(0);
    // The lengths leave out the terminating zero, 38 for the text and 8 for the name, and must
    // match the bytes inserted below.
    QaPut32(body, sizeof kText - 1);
    QaPut32(body, sizeof kName - 1);
    QaPut32(body, 0);
    body.insert(body.end(), kText, kText + sizeof kText - 1);
    body.insert(body.end(), kName, kName + sizeof kName - 1);
    std::vector<BYTE> msg;
    QaPut32(msg, 1700000000);
    msg.push_back(0);
    msg.push_back(1);
    QaPut32(msg, 8);
    // The body is built first because its length goes into the header. Here it is 92 bytes, behind
    // a header of 14.
    QaPut32(msg, static_cast<DWORD>(body.size()));
    msg.insert(msg.end(), body.begin(), body.end());
    return msg;
}

void BM_QaReplayTick(benchmark::State& state) {
    const DWORD count = static_cast<DWORD>(state.range(0));
    // Built once outside the timed loop. The ids start at one and do not repeat.
    std::vector<std::vector<BYTE>> messages;
    for (DWORD i = 0; i < count; ++i)
        messages.push_back(QaQuestionMessage(i + 1));
    for (auto _ : state) {
        CQaListModel list;
        CRVPCCMgr mgr(&list);
        for (DWORD i = 0; i < count; ++i) {
            auto entry = std::make_unique<CRVPEventEntry>();
            // Messages are 100 apart, so with 10,000 of them the last is stamped 1,000,900.
            entry->timeStamp = 1000 + 100 * i;
            entry->holder = std::make_unique<CRVPPduHolder>(3, 1004, 2003);
            entry->holder->SetData(messages[i].data(), static_cast<DWORD>(messages[i].size()));
            entry->holder->m_timeStamp = entry->timeStamp;
            mgr.m_events.push_back(std::move(entry));
        }
        // The queued messages must be parsed into records before the seek below can apply them.
        mgr.ParseMesage();
        list.m_cmdType = 5;
        // One step past the last message, 1,001,000 for 10,000 of them, so the seek takes in every
        // one.
        list.m_playTime = static_cast<int>(1000 + 100 * count);
        list.HandleCmd();
        benchmark::DoNotOptimize(list.m_entries.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_QaReplayTick)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
