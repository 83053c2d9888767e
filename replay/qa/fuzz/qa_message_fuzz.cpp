// Recorded question-and-answer messages: read into records, kept and replayed by the list
// model, then written as a transcript.
#include <cstddef>
#include <cstdint>

#include "qa_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CQaListModel list;
    // The input may hold several messages, each after a 16-bit length.
    size_t at = 0;
    DWORD stamp = 1000;
    while (at + 2 <= size) {
        const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        QaParseMessage(list, data + at, static_cast<DWORD>(n), stamp, 1700000000);
        at += n;
        stamp += 700;
    }
    list.m_cmdType = 5;
    list.m_playTime = static_cast<int>(stamp);
    list.HandleCmd();
    list.m_playTime = 1500;
    list.HandleCmd();
    std::string text;
    list.ExportTranscript(text, 0, 0);
    return 0;
}
