/*
 * Turns the queue of recorded messages and events into list records and answers the transcript
 * command. The queued entries are taken out in order; messages go through QaParseMessage and
 * events through AddEvent, and both end in the list's AddItem. The functions at the end supply the
 * plug-in's dialog template, list and manager.
 */
#include "qa_mgr.h"

#include <new>

void CRVPCCMgr::ParseMesage() {
    const size_t count = m_events.size();
    std::vector<std::unique_ptr<CRVPEventEntry>> events;
    events.reserve(count);
    for (size_t i = 0; i < count; ++i)
        events.push_back(std::move(m_events[i]));
    // The batch leaves the queue before the check for a list, so without one its entries are
    // destroyed unread instead of piling up.
    m_events.erase(m_events.begin(), m_events.begin() + static_cast<std::ptrdiff_t>(count));
    if (!m_ui)
        return;
    for (const auto& entry : events) {
        if (entry->kind == CRVPEventEntry::kData && entry->holder)
            QaParseMessage(*m_ui, entry->holder->GetData(), entry->holder->GetLength(), entry->holder->m_timeStamp,
                           m_startTime);
        else if (entry->kind == CRVPEventEntry::kEvent && entry->item)
            AddEvent(*entry->item);
    }
}

void CRVPCCMgr::AddEvent(const CRVPItem& item) {
    auto* record = new (std::nothrow) QaEventRecord;
    if (!record)
        return;
    record->m_answer = item.m_text.ToString().Std();
    record->m_time = item.m_timeStamp;
    record->m_timeStamp = item.m_timeStamp;
    record->m_absTime = item.m_timeStamp / 1000 + m_startTime;
    m_ui->AddItem(record);
}

// Returns 1 once a transcript was offered, even when OnExport gives 0; m_exportPending is cleared
// only when the host takes the text, and set when there is none to give.
int CRVPCCMgr::HandleEditCmd(DWORD command, DWORD, DWORD, DWORD) {
    if (command != 15 || !m_host || !m_ui)
        return 0;
    auto* list = dynamic_cast<CQaListModel*>(m_ui);
    std::string text;
    if (!list || !list->ExportTranscript(text, m_scopeStart, m_scopeEnd)) {
        m_exportPending = 1;
        return 0;
    }
    if (m_host->OnExport(13, static_cast<DWORD>(text.size()), reinterpret_cast<const BYTE*>(text.data())))
        m_exportPending = 0;
    return 1;
}

int RVPContainerTemplate() {
    return 1800;
}

// Without the player's resources the questions are still kept and their transcript made.
bool RVPNeedsResourceModule() {
    return false;
}

IRVPUICtrl* RVPCreateListWindow() {
    return new (std::nothrow) CQaListBox;
}

IRVPCCMgr* RVPCreateCCMgr(IRVPUICtrl* ui) {
    return new (std::nothrow) CRVPCCMgr(ui);
}
