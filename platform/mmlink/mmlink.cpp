// The session library's stand-in: client sessions of one process meet in in-process
// sessions named by server address and port; what one member sends on the command
// channel reaches every other member, voice reaches the members that joined its channel,
// all on the sender's thread. A probe ping (type 251) also comes back to its sender, as
// the server echoes it. Tests script roster and channel changes and dropped connections through
// exports of their own.
#include "client_session.h"
#include "win32/never_destroyed.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kFirstSessionId = 0x1001;
constexpr DWORD kFirstUserId = 100;
// Longest join record or message the stand-in carries, as a real server bounds them.
constexpr DWORD kMaxCarried = 64 * 1024;
constexpr BYTE kProbePingType = 251;
constexpr size_t kStackMembers = 16;

class FakeClientSession;

struct Meeting {
    DWORD sessionId = 0;
    std::vector<FakeClientSession*> members;
};

struct Server {
    std::recursive_mutex lock;
    std::map<std::string, Meeting> meetings;
    DWORD nextSessionId = kFirstSessionId;
    DWORD nextUserId = kFirstUserId;
    std::set<FakeClientSession*> sessions;
    // Channel and session departures in order, for tests ("leave channel <user> <channel>",
    // "leave session <user>"); fixed, as the server is never destroyed. Lines that do not fit
    // are dropped.
    char departures[4096] = {};
    size_t departuresLength = 0;
    // The user record handed to the last join, for tests; fixed like the departures.
    BYTE joinRecord[1024] = {};
    DWORD joinRecordLength = 0;
    void Depart(const std::string& line) {
        if (line.size() < sizeof departures - departuresLength) {
            std::copy(line.begin(), line.end(), departures + departuresLength);
            departuresLength += line.size();
        }
    }
};

Server& TheServer() {
    static win32::NeverDestroyed<Server> server;
    return server.Get();
}

class FakeClientSession final : public IMmClientSession {
public:
    explicit FakeClientSession(IMmClientSessionSink* sink) : m_sink(sink) {}

    int Join(const char* address, WORD port, BYTE, const BYTE*, DWORD ticketLength, const BYTE* record,
             DWORD recordLength, const BYTE*, DWORD randomLength, DWORD, DWORD, DWORD) override {
        KeepJoinRecord(record, recordLength);
        return DoJoin(address, port, ticketLength, recordLength, randomLength);
    }
    int JoinBreakout(const char* address, WORD port, BYTE, const BYTE*, DWORD ticketLength, const BYTE* record,
                     DWORD recordLength, DWORD, DWORD, const BYTE*, DWORD randomLength, DWORD, DWORD,
                     DWORD) override {
        KeepJoinRecord(record, recordLength);
        return DoJoin(address, port, ticketLength, recordLength, randomLength);
    }
    int Leave(DWORD sessionId, DWORD value) override {
        Server& server = TheServer();
        std::lock_guard guard(server.lock);
        if (m_meeting.empty() || sessionId != m_sessionId)
            return kMmError;
        server.Depart("leave session " + std::to_string(m_userId) + "\n");
        LeaveMeeting();
        m_sink->OnLeaveResult(0, 0, value);
        return kMmOk;
    }
    int JoinChannel(DWORD, DWORD channelId, DWORD) override {
        std::lock_guard guard(TheServer().lock);
        m_channels.insert(channelId);
        return kMmOk;
    }
    int LeaveChannel(DWORD, DWORD channelId, DWORD) override {
        Server& server = TheServer();
        std::lock_guard guard(server.lock);
        if (!m_channels.erase(channelId))
            return kMmError;
        server.Depart("leave channel " + std::to_string(m_userId) + " " + std::to_string(channelId) + "\n");
        return kMmOk;
    }
    int SendVoiceData(DWORD channelId, DWORD, DWORD, DWORD, DWORD, DWORD length, const BYTE* data, BYTE,
                      BYTE) override {
        if (!data || length > kMaxCarried)
            return kMmError;
        return Broadcast([&](FakeClientSession& other) {
            if (other.m_channels.count(channelId))
                other.m_sink->OnReceiveVoipData(channelId, m_userId, 0, 0, length, data);
        });
    }
    int Reserved6() override { return kMmOk; }
    int SendCommand(DWORD sessionId, DWORD channel, DWORD length, const BYTE* data, DWORD) override {
        if (!data || length > kMaxCarried || sessionId != m_sessionId || channel != kMmCommandChannel)
            return kMmError;
        const int result = Broadcast(
            [&](FakeClientSession& other) { other.m_sink->OnCommandReceived(kMmCommandChannel, length, data); });
        if (result == kMmOk && length > 0 && data[0] == kProbePingType)
            m_sink->OnCommandReceived(kMmCommandChannel, length, data);
        return result;
    }
    int SetUserFlags(DWORD, DWORD flags) override {
        m_flags = flags;
        return kMmOk;
    }
    int SetOption(DWORD code, DWORD value) override {
        m_options[code] = value;
        return kMmOk;
    }

    IMmClientSessionSink* Sink() const { return m_sink; }
    const std::string& MeetingName() const { return m_meeting; }
    DWORD UserId() const { return m_userId; }
    DWORD Flags() const { return m_flags; }
    bool InChannel(DWORD channelId) const { return m_channels.count(channelId) != 0; }

    void LeaveMeeting() {
        Server& server = TheServer();
        auto it = server.meetings.find(m_meeting);
        if (it != server.meetings.end()) {
            auto& members = it->second.members;
            members.erase(std::remove(members.begin(), members.end(), this), members.end());
            if (members.empty())
                server.meetings.erase(it);
        }
        m_meeting.clear();
        m_sessionId = 0;
        m_channels.clear();
    }

    // The connection dropped: the member hears that it is lost, and the library joins it
    // again at once under a new user id, asking for its join data as a join does.
    void Reconnect() {
        Server& server = TheServer();
        m_sink->OnLeaveResult(MM_ERROR_SESSION_RETRY, 0, 0);
        BYTE* joinData = nullptr;
        DWORD joinLength = 0;
        m_sink->OnJoinDataRequest(&joinData, &joinLength);
        delete[] joinData;
        m_userId = server.nextUserId++;
        m_channels.clear();
        m_sink->OnJoinResult(0, 0, m_sessionId, m_userId);
    }

private:
    static void KeepJoinRecord(const BYTE* record, DWORD length) {
        Server& server = TheServer();
        std::lock_guard guard(server.lock);
        server.joinRecordLength = record && length <= sizeof server.joinRecord ? length : 0;
        if (server.joinRecordLength)
            std::copy_n(record, length, server.joinRecord);
    }

    int DoJoin(const char* address, WORD port, DWORD ticketLength, DWORD recordLength, DWORD randomLength) {
        Server& server = TheServer();
        std::lock_guard guard(server.lock);
        if (!m_meeting.empty())
            return kMmError;
        if (!address || !*address || port == 0 || ticketLength > kMaxCarried || recordLength > kMaxCarried ||
            randomLength > kMaxCarried) {
            m_sink->OnJoinResult(MM_ERROR_SESSION_RETRY + 1, 1, 0, 0);
            return kMmOk;
        }
        // The library asks its client for the join data, as a real join does.
        BYTE* joinData = nullptr;
        DWORD joinLength = 0;
        m_sink->OnJoinDataRequest(&joinData, &joinLength);
        delete[] joinData;
        m_meeting = std::string(address) + ":" + std::to_string(port);
        Meeting& meeting = server.meetings[m_meeting];
        if (meeting.sessionId == 0)
            meeting.sessionId = server.nextSessionId++;
        meeting.members.push_back(this);
        m_sessionId = meeting.sessionId;
        m_userId = server.nextUserId++;
        m_sink->OnJoinResult(0, 0, m_sessionId, m_userId);
        return kMmOk;
    }

    template <class F>
    int Broadcast(F&& deliver) {
        Server& server = TheServer();
        std::lock_guard guard(server.lock);
        auto it = server.meetings.find(m_meeting);
        if (it == server.meetings.end())
            return kMmError;
        // A member may leave while it is called: deliver to a copy, skipping the gone. A
        // small meeting's copy stays on the stack: voice goes through here every 30 ms.
        const auto& current = it->second.members;
        FakeClientSession* small[kStackMembers];
        std::vector<FakeClientSession*> large;
        FakeClientSession** members = small;
        if (current.size() > kStackMembers) {
            large = current;
            members = large.data();
        } else {
            std::copy(current.begin(), current.end(), small);
        }
        const size_t count = current.size();
        for (size_t i = 0; i < count; ++i) {
            FakeClientSession* other = members[i];
            if (other != this && server.sessions.count(other) && other->m_meeting == m_meeting)
                deliver(*other);
        }
        return kMmOk;
    }

    IMmClientSessionSink* m_sink;
    std::string m_meeting;
    DWORD m_sessionId = 0;
    DWORD m_userId = 0;
    DWORD m_flags = 0;
    std::set<DWORD> m_channels;
    std::map<DWORD, DWORD> m_options;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int MMCreateClientSession(DWORD version, IMmClientSessionSink* sink,
                                                                            IMmClientSession** session) {
    if (!session)
        return kMmError;
    *session = nullptr;
    if (version != kMmSessionVersion || !sink)
        return kMmError;
    auto created = new FakeClientSession(sink);
    Server& server = TheServer();
    std::lock_guard guard(server.lock);
    server.sessions.insert(created);
    *session = created;
    return kMmOk;
}

extern "C" __attribute__((visibility("default"))) int MMDestroyClientSession(DWORD version,
                                                                             IMmClientSession** session) {
    if (!session || !*session || version != kMmSessionVersion)
        return kMmError;
    auto* fake = static_cast<FakeClientSession*>(*session);
    Server& server = TheServer();
    std::lock_guard guard(server.lock);
    if (!server.sessions.erase(fake))
        return kMmError;
    fake->LeaveMeeting();
    delete fake;
    *session = nullptr;
    return kMmOk;
}

namespace {

template <class F>
int ForMembers(const char* address, WORD port, F&& deliver) {
    if (!address)
        return kMmError;
    Server& server = TheServer();
    std::lock_guard guard(server.lock);
    auto it = server.meetings.find(std::string(address) + ":" + std::to_string(port));
    if (it == server.meetings.end())
        return kMmError;
    const std::vector<FakeClientSession*> members = it->second.members;
    for (FakeClientSession* member : members) {
        if (server.sessions.count(member))
            deliver(*member->Sink());
    }
    return kMmOk;
}

}  // namespace

// Test scripting: a roster or channel change reported to every member of a meeting.
extern "C" __attribute__((visibility("default"))) int MMStandInRosterChanged(const char* address, WORD port,
                                                                             DWORD kind, CMmRosterInfo* entries,
                                                                             DWORD count) {
    return ForMembers(address, port,
                      [&](IMmClientSessionSink& sink) { sink.OnRosterChanged(kind, entries, count); });
}

extern "C" __attribute__((visibility("default"))) int MMStandInChannelChanged(const char* address, WORD port,
                                                                              DWORD kind, CMmChannelInfo* channels,
                                                                              DWORD count) {
    return ForMembers(address, port,
                      [&](IMmClientSessionSink& sink) { sink.OnChannelChanged(kind, 0, channels, count); });
}

// Test scripting: every member of a meeting loses its connection and is joined again.
extern "C" __attribute__((visibility("default"))) int MMStandInReconnect(const char* address, WORD port) {
    if (!address)
        return kMmError;
    Server& server = TheServer();
    std::lock_guard guard(server.lock);
    auto it = server.meetings.find(std::string(address) + ":" + std::to_string(port));
    if (it == server.meetings.end())
        return kMmError;
    const std::vector<FakeClientSession*> members = it->second.members;
    for (FakeClientSession* member : members) {
        if (server.sessions.count(member) && !member->MeetingName().empty())
            member->Reconnect();
    }
    return kMmOk;
}

// Test reading: the user record handed to the last join; answers its length, the buffer
// takes what fits.
extern "C" __attribute__((visibility("default"))) DWORD MMStandInLastJoinRecord(BYTE* buffer, DWORD size) {
    Server& server = TheServer();
    std::lock_guard guard(server.lock);
    if (buffer)
        std::copy_n(server.joinRecord, std::min(server.joinRecordLength, size), buffer);
    return server.joinRecordLength;
}

// Test reading: whether a member joined a channel, and the flags it published last.
extern "C" __attribute__((visibility("default"))) int MMStandInMemberState(IMmClientSession* session,
                                                                           DWORD channelId, DWORD* flags) {
    Server& server = TheServer();
    std::lock_guard guard(server.lock);
    auto* fake = static_cast<FakeClientSession*>(session);
    if (!server.sessions.count(fake))
        return -1;
    if (flags)
        *flags = fake->Flags();
    return fake->InChannel(channelId) ? 1 : 0;
}

// Test reading: the departures since the last call, one line each; the record is cleared.
// Answers the text's length; the buffer takes what fits, terminated.
extern "C" __attribute__((visibility("default"))) DWORD MMStandInTakeDepartures(char* buffer, DWORD size) {
    Server& server = TheServer();
    std::lock_guard guard(server.lock);
    const DWORD length = static_cast<DWORD>(server.departuresLength);
    if (buffer && size > 0) {
        const DWORD copied = std::min(length, size - 1);
        std::copy_n(server.departures, copied, buffer);
        buffer[copied] = 0;
    }
    server.departuresLength = 0;
    return length;
}
