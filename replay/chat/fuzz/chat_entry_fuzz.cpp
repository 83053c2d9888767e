// Chat entries as the replay tick reads them: the first byte picks the entry kind (data or
// cached) and the first cache value; the rest is the entry, binary or XML.
#include <cstddef>
#include <cstdint>

#include "chat_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    CMessageWindow list;
    CRVPCCMgr mgr(&list);
    for (DWORD id : {4096u, 8192u}) {
        auto user = std::make_unique<CRVPUser>();
        user->userId = id;
        user->name = "u";
        mgr.m_users.push_back(std::move(user));
    }
    auto group = std::make_unique<CChatGroupRecord>();
    group->m_groupHandle = "1";
    group->m_groupName = "g";
    mgr.m_groups.push_back(std::move(group));
    // The same entry twice, so a names record reaches the message after it.
    for (int i = 0; i < 2; ++i) {
        auto entry = std::make_unique<CRVPEventEntry>();
        entry->kind = (data[0] & 1) ? CRVPEventEntry::kCache : CRVPEventEntry::kData;
        entry->values[0] = data[0] >> 1;
        entry->holder = std::make_unique<CRVPPduHolder>(1, 1004, 2003);
        entry->holder->SetData(data + 1, static_cast<DWORD>(size - 1));
        mgr.m_events.push_back(std::move(entry));
    }
    mgr.ParseMesage();
    mgr.BuildTranscript();
    return 0;
}
