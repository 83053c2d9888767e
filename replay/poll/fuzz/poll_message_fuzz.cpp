// Recorded poll messages: read into items, laid out by the list and written as a transcript.
#include <cstddef>
#include <cstdint>

#include "poll_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMessageWindow list;
    PollReaderState state;
    const PollTexts texts;
    // Several messages, each after a 16-bit length.
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
        at += 2;
        const size_t n = length < size - at ? length : size - at;
        PollParseMessage(list, state, data + at, static_cast<DWORD>(n), static_cast<DWORD>(at), 1700000000, texts);
        at += n;
    }
    const auto measure = [](const CPollItem& item) { return static_cast<int>(item.m_second.size()) * 6; };
    list.LayoutAnswers(400, 4, measure);
    for (auto& item : list.m_items) {
        auto* listItem = static_cast<CRVPListItem*>(item.get());
        listItem->m_selState = 2;
        listItem->m_selStart = 3;
        listItem->m_selEnd = static_cast<int>(size % 97);
        list.GetItemSelectedText(*listItem);
    }
    list.LayoutAnswers(90, 4, measure);
    CRVPCCMgr mgr(&list);
    mgr.BuildTranscript();
    return 0;
}
