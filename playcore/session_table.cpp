/*
 * Queues encoded messages per session type and pushes them to the engine as the play time
 * advances. SessionTable::AddItem files an item under its type; MoveTo asks the queue of each
 * session the control knows to deliver; Deliver picks a command from the engine's status, hands
 * the due items to SendToSession and erases them. SetSkipEnd leaves a mark that a later Deliver in
 * skipping status turns into a buffer end. A queue's items and mark are guarded by that queue's
 * own lock.
 */
#include "session_table.h"

#include <cstring>
#include <new>

#include "pse_app.h"
#include "pse_ctrl.h"
#include "rvp_interfaces.h"
#include "trace.h"

namespace {

constexpr DWORD kSkipLookAheadAfterPause = 600;
constexpr DWORD kPlayLookAhead = 20;
constexpr DWORD kIndexedSession = 4;

}  // namespace

std::unique_ptr<UserDataItem> UserDataItem::Make(DWORD sessionType, DWORD timeStamp, DWORD pduKind, DWORD bufferEnd,
                                                 const BYTE* bytes, DWORD length) {
    std::unique_ptr<UserDataItem> item(new (std::nothrow) UserDataItem);
    if (!item)
        return nullptr;
    // Widening before the addition keeps a length of 0xFFFFFFFF from wrapping to 0 where size_t
    // has 64 bits.
    item->data.reset(new (std::nothrow) BYTE[static_cast<size_t>(length) + 1]);
    if (!item->data)
        return nullptr;
    if (length)
        std::memcpy(item->data.get(), bytes, length);
    item->data[length] = 0;
    item->sessionType = sessionType;
    item->timeStamp = timeStamp;
    item->pduKind = pduKind;
    item->bufferEnd = bufferEnd;
    item->length = length;
    return item;
}

void SessionDataQueue::AddItem(std::unique_ptr<UserDataItem> item) {
    if (!item)
        return;
    ORVMutexLock lock(m_lock);
    const DWORD time = item->timeStamp;
    // Items with equal time stamps stay in arrival order, as a multimap inserts after its equals.
    m_items.emplace(time, std::move(item));
}

bool SessionDataQueue::IsEmpty() {
    ORVMutexLock lock(m_lock);
    return m_items.empty();
}

size_t SessionDataQueue::Size() {
    ORVMutexLock lock(m_lock);
    return m_items.size();
}

void SessionDataQueue::Clear() {
    ORVMutexLock lock(m_lock);
    m_items.clear();
    m_skipEnd = false;
}

void SessionDataQueue::SetSkipEnd() {
    ORVMutexLock lock(m_lock);
    m_skipEnd = true;
}

bool SessionDataQueue::GetSkipEnd() {
    ORVMutexLock lock(m_lock);
    return m_skipEnd;
}

void SessionDataQueue::CopyTimes(const std::function<void(DWORD)>& visit) {
    ORVMutexLock lock(m_lock);
    for (const auto& [time, item] : m_items)
        visit(time);
}

void SessionDataQueue::Deliver(DWORD t) {
    CRVPPSEApp* engine = m_table->GetEngine();
    if (!engine)
        return;
    ORVMutexLock lock(m_lock);
    const BYTE status = engine->GetStatus();
    DWORD command = 0;
    DWORD offset = 0;
    if (status == CRVPPSEApp::kSkipping) {
        command = RVP_DATA_SKIP;
        // Session 4 looks 600 ahead when the status before the skip was paused: at time 1000 it
        // takes items stamped up to 1600. Once its entry is ready, a skip delivers nothing to it.
        if (m_sessionType == kIndexedSession) {
            if (engine->GetPrevStatus() == CRVPPSEApp::kPaused)
                offset = kSkipLookAheadAfterPause;
            CCSessionEntry* entry = engine->GetCtrl() ? engine->GetCtrl()->FindSession(m_sessionType) : nullptr;
            if (entry && entry->ready)
                return;
        }
    } else {
        if (status == CRVPPSEApp::kPlaying) {
            command = RVP_DATA_PLAY;
            offset = kPlayLookAhead;
        }
        // Any status but skipping drops a pending mark, so it cannot end a later skip.
        m_skipEnd = false;
    }
    // First item beyond the look-ahead. When playing at 1000 the limit is 1020, so items at 1000
    // and 1020 go out and one at 1021 waits.
    const auto stop = m_items.upper_bound(t + offset);
    auto it = m_items.begin();
    while (it != m_items.end()) {
        // Loaded status ignores the time and empties the whole queue; the last item has its own
        // command so the receiver can tell the end.
        if (status == CRVPPSEApp::kLoaded) {
            auto next = std::next(it);
            m_table->SendToSession(m_sessionType, it->second.get(),
                                   next == m_items.end() ? RVP_DATA_LOADED_LAST : RVP_DATA_LOADED);
            it = m_items.erase(it);
            continue;
        }
        // Reached only while a later item waits; if the queue runs dry, the loop ends without this
        // extra buffer end.
        if (it == stop && it->first != 0) {
            if (status == CRVPPSEApp::kSkipping) {
                m_table->SendToSession(m_sessionType, nullptr, RVP_DATA_BUFFER_END);
                m_skipEnd = false;
            }
            break;
        }
        if (status == CRVPPSEApp::kSkipping) {
            if (m_skipEnd) {
                const bool beforeStop = std::next(it) == stop;
                if (beforeStop) {
                    RVPTrace("Set buffer end, sessionid = %d, CurPlaytime = %d,buffer end time = %d, Nexttime = %d");
                } else if (it->second->bufferEnd == 1) {
                    RVPTrace("Set buffer end before skip point, sessionid = %d,CurPlaytime = %d, buffer end time = %d");
                }
                // The mark is spent on the last due item or on an earlier one flagged as buffer
                // end. The command then stays RVP_DATA_BUFFER_END for the items left in this pass.
                if (beforeStop || it->second->bufferEnd == 1) {
                    command = RVP_DATA_BUFFER_END;
                    m_skipEnd = false;
                }
            } else if (command != RVP_DATA_BUFFER_END) {
                RVPTrace("In Skip status, need more data, sessionid = %d,CurPlaytime = %d, last data time = %d");
            }
        }
        m_table->SendToSession(m_sessionType, it->second.get(), command);
        it = m_items.erase(it);
    }
}

SessionDataQueue* SessionTable::GetOrCreate(DWORD sessionType) {
    auto& queue = m_queues[sessionType];
    if (!queue)
        queue = std::make_unique<SessionDataQueue>(this, sessionType);
    return queue.get();
}

SessionDataQueue* SessionTable::Find(DWORD sessionType) const {
    auto it = m_queues.find(sessionType);
    return it == m_queues.end() ? nullptr : it->second.get();
}

void SessionTable::AddItem(std::unique_ptr<UserDataItem> item) {
    if (item)
        GetOrCreate(item->sessionType)->AddItem(std::move(item));
}

// Queues of sessions the control does not know keep their items for a later call.
void SessionTable::MoveTo(DWORD absoluteTime) {
    CRVPPSECtrl* ctrl = m_engine ? m_engine->GetCtrl() : nullptr;
    if (!ctrl)
        return;
    for (auto& [type, queue] : m_queues) {
        if (ctrl->FindSession(type))
            queue->Deliver(absoluteTime);
    }
}

void SessionTable::SendToSession(DWORD sessionType, const UserDataItem* item, DWORD command) {
    if (!m_parser || !m_engine)
        return;
    if (item)
        m_engine->SendDataToCC(sessionType, command, item->pduKind, item->length, item->data.get());
    else if (command == RVP_DATA_BUFFER_END)
        m_engine->NotifyBufferEnd(sessionType);
}

void SessionTable::ClearWaits() {
    for (auto& [type, queue] : m_queues)
        queue->Clear();
}

// Creates the queue if needed, so a mark set before the first item is kept.
void SessionTable::SetSkipEnd(DWORD sessionType) { GetOrCreate(sessionType)->SetSkipEnd(); }
