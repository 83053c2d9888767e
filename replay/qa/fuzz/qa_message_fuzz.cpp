// Recorded question-and-answer messages: read into records, kept and replayed by the list
// model, then written as a transcript.
#include <cstddef>
#include <cstdint>

#include "qa_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CQaListModel list;
    CRVPCCMgr mgr(&list);
    mgr.m_startTime = 1700000000;
    // The input may hold several messages, each after a 16-bit length.
    size_t at = 0;
    DWORD stamp = 1000;
    while (at + 2 <= size) {
        const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        auto entry = std::make_unique<CRVPEventEntry>();
        entry->holder = std::make_unique<CRVPPduHolder>(3, 1004, 2003);
        entry->holder->SetData(data + at, static_cast<DWORD>(n));
        entry->holder->m_timeStamp = stamp;
        mgr.m_events.push_back(std::move(entry));
        at += n;
        stamp += 700;
    }
    mgr.ParseMesage();
    list.m_cmdType = 5;
    list.m_playTime = static_cast<int>(stamp);
    list.HandleCmd();
    list.m_playTime = 1500;
    list.HandleCmd();
    std::string text;
    list.ExportTranscript(text, 0, 0);
    return 0;
}
