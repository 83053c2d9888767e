/*
 * Receives recorded messages, queues what they hold and replays it to a window on a timer.
 * OnDataIndication passes a message to the handler, which decodes it into pending init data, user
 * data or events sorted by stamp, and starts the timer. Each tick turns init data into events,
 * applies one user-data message and lets ParseMesage use the queued events. Position messages skip
 * the queues and act at once. When a tick finds the queues empty, it stops the timer, reports
 * readiness and runs a waiting export.
 */
#include "cc_mgr.h"

#include <algorithm>
#include <cstring>
#include <new>

IRVPCCMgr::IRVPCCMgr(IRVPUICtrl* ui) : m_ui(ui), m_handler(std::make_unique<CPduHandler>(this)) {}

IRVPCCMgr::~IRVPCCMgr() {
    ClearAll();
    m_handler.reset();
    m_timer.Stop();
}

int IRVPCCMgr::OnRequestData(DWORD, DWORD, DWORD, DWORD, DWORD) {
    return 0;
}

// Returns 1 for a message that is refused here and 0 once it is handed on, even if decoding then
// fails. The handler takes kind before command, the reverse of this order, and both are DWORD, so
// a swap would compile unnoticed.
int IRVPCCMgr::OnDataIndication(DWORD id, DWORD command, DWORD kind, DWORD length, const BYTE* data) {
    if (id != m_sessionType || !m_handler || !data || length == 0)
        return 1;
    m_handler->HandleDataIndication(id, kind, command, length, data);
    return 0;
}

void IRVPCCMgr::SetCurPlayTime(DWORD playTime) {
    if (!m_ui)
        return;
    m_ui->m_playTime = static_cast<int>(playTime);
    m_ui->UpdateWnd(0);
    m_ui->UpdateWnd(1);
}

// Drops a half-received init series too; the next init message then starts a new one. The stamp
// range, the scope and m_initComplete stay as they are.
void IRVPCCMgr::ClearAll() {
    m_timer.Stop();
    m_events.clear();
    m_users.clear();
    m_userData.clear();
    m_pendingInit.reset();
}

int IRVPCCMgr::RequestData() {
    if (!m_host)
        return 0;
    // Every word is set: the host may read the whole block.
    const DWORD range[4] = {m_lowestStamp, m_highestStamp, 0, 0};
    // The request points to an array on this stack frame, so its data is valid only during the
    // OnDataRequest call.
    const RVPDataRequest request{100, 24, 3, m_sessionType, sizeof(range), range};
    m_host->OnDataRequest(1, &request);
    return 1;
}

int IRVPCCMgr::HandlePlayCmd(DWORD type, DWORD time) {
    if (!m_ui)
        return 0;
    // HandleCmd takes no arguments, so the command and time must be in the window before it is
    // called.
    m_ui->m_cmdType = static_cast<int>(type);
    m_ui->m_playTime = static_cast<int>(time);
    if (type == 4)
        m_ui->m_playTime = -1;
    else if (type == 6)
        ClearAll();
    const int result = m_ui->HandleCmd();
    if (type == 5 && m_sink)
        m_sink->OnPlayReady(m_sessionType);
    return result;
}

void IRVPCCMgr::OnTimer() {
    // Tested before HandleData, so the tick that empties the queues isn't yet the idle one; the
    // next tick is. A waiting export therefore runs only after the queued records were handled.
    if (!m_pendingInit && m_events.empty() && m_userData.empty()) {
        m_timer.Stop();
        if (m_ui && m_ui->m_dataCmd == static_cast<int>(kRVPCmdReady) && m_sink)
            m_sink->OnPlayReady(m_sessionType);
        if (m_ui && m_started && m_exportPending)
            HandleEditCmd(15, 0, 0, 0);
    }
    if (m_handler)
        m_handler->HandleData();
}

// The message handler.

void IRVPCCMgr::CPduHandler::HandleDataIndication(DWORD id, DWORD kind, DWORD command, DWORD length,
                                                  const BYTE* data) {
    if (!m_mgr)
        return;
    std::unique_ptr<CRVPPduHolder> holder(new (std::nothrow) CRVPPduHolder(id, kind, command));
    if (!holder)
        return;
    holder->SetData(data, length);
    // A position message leaves nothing for a tick to do. For the other kinds the timer starts
    // before decoding; if nothing gets queued, the next tick stops it again.
    if (kind != RVP_KIND_POSITION && !m_mgr->m_timer.IsRunning())
        m_mgr->m_timer.Start(kRVPReplayPeriodMs, FALSE);
    IRVPUICtrl* ui = m_mgr->m_ui;
    switch (kind) {
    case RVP_KIND_ENGINE_INIT_DATA:
    case RVP_KIND_INIT_DATA: {
        if (ui)
            ui->m_dataCmd = static_cast<int>(command);
        auto msg = std::make_unique<CRVPInitDataMsg>();
        if (!RVPReadInitData(data, length, *msg))
            return;
        msg->engineForm = kind == RVP_KIND_ENGINE_INIT_DATA;
        // A series collects its texts until the message with the last-item flag.
        if (m_mgr->m_initComplete || !m_mgr->m_pendingInit) {
            m_mgr->m_pendingInit = std::move(msg);
        } else {
            std::vector<BYTE>& texts = m_mgr->m_pendingInit->data;
            // The bytes are joined before parsing, so an entry split between two messages reads as
            // one. The form stays that of the first message.
            texts.insert(texts.end(), msg->data.begin(), msg->data.end());
            m_mgr->m_pendingInit->lastItem = msg->lastItem;
        }
        m_mgr->m_initComplete = m_mgr->m_pendingInit->lastItem;
        return;
    }
    case RVP_KIND_RAW:
    case RVP_KIND_CACHE:
        if (kind == RVP_KIND_RAW)
            AddRawPdu(std::move(holder));
        else
            AddCachePdu(std::move(holder));
        if (ui)
            ui->m_dataCmd = static_cast<int>(command);
        // Comes after the message was added, so the requested range already includes its stamp.
        if (command == kRVPCmdLoaded) {
            m_mgr->m_started = 1;
            m_mgr->RequestData();
        }
        return;
    case RVP_KIND_USER_DATA: {
        auto msg = std::make_unique<CRVPUserDataMsg>();
        if (RVPReadUserData(data, length, *msg))
            m_mgr->m_userData.push_back(std::move(msg));
        return;
    }
    case RVP_KIND_POSITION:
        ParseSyncData(*holder);
        return;
    default:
        return;
    }
}

// A lowest stamp of 0 means none is set yet. Stamps 300, 100 and 500 give the range 100 to 500.
void IRVPCCMgr::CPduHandler::Widen(DWORD timeStamp) {
    if (m_mgr->m_lowestStamp == 0 || m_mgr->m_lowestStamp > timeStamp)
        m_mgr->m_lowestStamp = timeStamp;
    if (m_mgr->m_highestStamp < timeStamp)
        m_mgr->m_highestStamp = timeStamp;
}

// The scope comes from the oldest waiting user-data message, both ends included; with none
// waiting, any stamp passes. The first scope seen is also kept in the manager, once.
bool IRVPCCMgr::CPduHandler::InScope(DWORD timeStamp) {
    if (m_mgr->m_userData.empty())
        return true;
    const CRVPUserDataMsg& first = *m_mgr->m_userData.front();
    if (!m_mgr->m_scopeLatched) {
        m_mgr->m_scopeStart = first.scopeStart;
        m_mgr->m_scopeEnd = first.scopeEnd;
        m_mgr->m_scopeLatched = 1;
    }
    return timeStamp >= first.scopeStart && timeStamp <= first.scopeEnd;
}

// Keeps the queue sorted, which both searches rely on. With 100, 200, 200 queued, a data record of
// 200 goes to the end, after its equals, while an event of 200 goes in right after the 100.
void IRVPCCMgr::CPduHandler::Insert(std::unique_ptr<CRVPEventEntry> entry, bool beforeEqual) {
    auto& events = m_mgr->m_events;
    const DWORD stamp = entry->timeStamp;
    auto at = beforeEqual ? std::lower_bound(events.begin(), events.end(), stamp,
                                             [](const auto& e, DWORD t) { return e->timeStamp < t; })
                          : std::upper_bound(events.begin(), events.end(), stamp,
                                             [](DWORD t, const auto& e) { return t < e->timeStamp; });
    events.insert(at, std::move(entry));
}

std::unique_ptr<CRVPEventEntry> IRVPCCMgr::CPduHandler::Accept(std::unique_ptr<CRVPPduHolder> holder,
                                                               CRVPRawMsg& msg, bool versionOk) {
    // Widened before the checks, so a message refused for its version or scope still counts in the
    // requested range.
    Widen(msg.timeStamp);
    if (!versionOk || !InScope(msg.timeStamp))
        return nullptr;
    holder->m_id = msg.sessionId;
    holder->m_itemWord = msg.itemWord;
    holder->m_timeStamp = msg.timeStamp;
    // From here the holder carries only the decoded payload, not the whole message.
    holder->SetData(std::move(msg.data));
    auto entry = std::make_unique<CRVPEventEntry>();
    entry->timeStamp = msg.timeStamp;
    entry->holder = std::move(holder);
    return entry;
}

void IRVPCCMgr::CPduHandler::AddRawPdu(std::unique_ptr<CRVPPduHolder> holder) {
    CRVPRawMsg msg;
    if (!m_mgr || !holder || !RVPReadRaw(holder->GetData(), holder->GetLength(), msg))
        return;
    // Raw messages may be version 1 or 2, cache messages only 2.
    const bool versionOk = msg.version == 1 || msg.version == 2;
    if (auto entry = Accept(std::move(holder), msg, versionOk)) {
        entry->kind = CRVPEventEntry::kData;
        Insert(std::move(entry), false);
    }
}

void IRVPCCMgr::CPduHandler::AddCachePdu(std::unique_ptr<CRVPPduHolder> holder) {
    CRVPCacheMsg msg;
    if (!m_mgr || !holder || !RVPReadCache(holder->GetData(), holder->GetLength(), msg))
        return;
    if (auto entry = Accept(std::move(holder), msg, msg.version == 2)) {
        entry->kind = CRVPEventEntry::kCache;
        std::memcpy(entry->values, msg.values, sizeof(entry->values));
        entry->flag = msg.flag;
        Insert(std::move(entry), false);
    }
}

void IRVPCCMgr::CPduHandler::AddEvent(std::unique_ptr<CRVPItem> item) {
    if (!m_mgr || !item || !InScope(item->m_timeStamp))
        return;
    auto entry = std::make_unique<CRVPEventEntry>();
    entry->kind = CRVPEventEntry::kEvent;
    entry->timeStamp = item->m_timeStamp;
    entry->item = std::move(item);
    // Placed before data of the same stamp, so an event line shows ahead of the messages of that
    // moment.
    Insert(std::move(entry), true);
}

void IRVPCCMgr::CPduHandler::ParseSyncData(CRVPPduHolder& holder) {
    CRVPPositionMsg msg;
    if (!m_mgr || !RVPReadPosition(holder.GetData(), holder.GetLength(), msg))
        return;
    holder.m_id = msg.sessionId;
    holder.m_timeStamp = msg.position;
    if (m_mgr->m_ui)
        m_mgr->HandlePlayCmd(1, msg.position);
}

// Nothing is replayed until the init series is complete; messages that arrive meanwhile wait in
// their queues.
int IRVPCCMgr::CPduHandler::HandleData() {
    if (!m_mgr || !m_mgr->m_initComplete)
        return 1;
    // Must run before ParseUserData: AddEvent checks the scope in the oldest user-data message,
    // which ParseUserData removes. The users in turn must be in place before ParseMesage looks for
    // names.
    ParseEvent();
    ParseUserData();
    if (IRVPUICtrl* ui = m_mgr->m_ui) {
        // Noted beforehand, because ParseMesage may empty the queue.
        const bool queued = !m_mgr->m_events.empty();
        m_mgr->ParseMesage();
        if (queued)
            ui->UpdateWnd(0);
    }
    return 1;
}

void IRVPCCMgr::CPduHandler::ParseEvent() {
    if (!m_mgr || !m_mgr->m_pendingInit)
        return;
    std::unique_ptr<CRVPInitDataMsg> pending = std::move(m_mgr->m_pendingInit);
    ProcessInitData(*pending);
}

namespace {

// Reads the low byte first, one byte at a time, so the unaligned stamp at offset 9 is no problem:
// C4 09 00 00 gives 2500.
DWORD InitU32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

}  // namespace

void IRVPCCMgr::CPduHandler::ProcessInitData(const CRVPInitDataMsg& msg) {
    // The plug-ins' form: an 18-byte header (length, stamp at 9) and the text. The engine's
    // form: a 14-byte header (length, stamp at 10), a value, a code, a text length and the
    // text. Each entry's lengths are checked against what is left before its text is taken.
    const DWORD header = msg.engineForm ? 14 : 18;
    m_mgr->m_initComplete = msg.lastItem;
    const BYTE* p = msg.data.data();
    size_t left = msg.data.size();
    while (left >= header) {
        const DWORD length = InitU32(p);
        // A length below the header would make the subtraction below wrap, and a length of 0 would
        // never move the loop on. A bad length ends the run, since the next entry can't be found;
        // earlier entries stay.
        if (length < header || length > left)
            break;
        const DWORD stamp = InitU32(p + (msg.engineForm ? 10 : 9));
        const BYTE* text = p + header;
        DWORD textLength = length - header;
        if (msg.engineForm) {
            constexpr DWORD kPayloadHeader = 9;  // value, code, text length
            // The size is tested first, so the text length is read and 9 subtracted only when
            // those nine bytes exist. An entry of 29 bytes leaves 15 after the header and room for
            // 6 of text.
            if (textLength < kPayloadHeader || InitU32(text + 5) > textLength - kPayloadHeader)
                break;
            textLength = InitU32(text + 5);
            text += kPayloadHeader;
        }
        auto item = std::make_unique<CRVPItem>();
        item->m_timeStamp = stamp;
        item->m_event = 1;
        item->m_text.SetText(ORVString(reinterpret_cast<const char*>(text), textLength));
        AddEvent(std::move(item));
        // Steps by the entry's own length, so bytes left after a shorter text are skipped.
        p += length;
        left -= length;
    }
}

void IRVPCCMgr::CPduHandler::ParseUserData() {
    if (!m_mgr || m_mgr->m_userData.empty())
        return;
    // Taken off the queue before the version test, so an unknown version can't block the ones
    // behind it.
    std::unique_ptr<CRVPUserDataMsg> msg = std::move(m_mgr->m_userData.front());
    m_mgr->m_userData.erase(m_mgr->m_userData.begin());
    if (msg->version != 1 && msg->version != 2)
        return;
    m_mgr->m_startTime = msg->tokenTime;
    for (const CRVPUserBlockCopy& block : msg->blocks)
        ProcessRosterInfo(block);
}

CRVPUser* IRVPCCMgr::CPduHandler::FindUser(DWORD id) {
    for (auto& user : m_mgr->m_users)
        if (user->userId == id)
            return user.get();
    return nullptr;
}

void IRVPCCMgr::CPduHandler::ProcessRosterInfo(const CRVPUserBlockCopy& block) {
    if (!m_mgr)
        return;
    // The counts come from the message: none may reach past the records copied.
    const DWORD records = static_cast<DWORD>(block.records.size());
    // With 4 records, an apply count of 5, a first count of 1 and a second count of 2, n is 4, f
    // is 1 and s is 2: records 0 and 3 are applied, 1 and 2 skipped. As f is at most n, n - f
    // can't wrap.
    const DWORD n = std::min<DWORD>(block.applyCount, records);
    const DWORD f = std::min<DWORD>(block.firstCount, n);
    const DWORD s = std::min<DWORD>(block.secondCount, n - f);
    for (DWORD i = 0; i < n; ++i) {
        if (i >= f && i < f + s)
            continue;  // the second section leaves the list as it is
        const CRVPUserRecord& rec = block.records[i];
        // The whole id must match here. A known user is updated in place, so a repeated record
        // adds no duplicate.
        CRVPUser* user = FindUser(rec.userId);
        if (!user) {
            m_mgr->m_users.push_back(std::make_unique<CRVPUser>());
            user = m_mgr->m_users.back().get();
            user->userId = rec.userId;
        }
        user->value = rec.value;
        user->name = ORVString(rec.name);
        user->text = ORVString(rec.text);
        // A clear bit adds flags: both clear give 0x16, both set give 0.
        user->roleFlags = ((rec.flags & 0x10000) == 0 ? 0x14u : 0u) | ((rec.flags & 0x20000) == 0 ? 0x12u : 0u);
    }
}
