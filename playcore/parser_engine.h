// What the data parser and its conference-info keeper need of the engine object.
#pragma once

#include <windows.h>

#include <functional>

// Info categories and kinds handed to the host.
constexpr DWORD RVP_INFO_CATEGORY_CONFERENCE = 100;
constexpr DWORD RVP_INFO_SA = 5001;
constexpr DWORD RVP_INFO_TOC = 5002;
constexpr DWORD RVP_INFO_USER_EVENTS = 5005;
// Command of the data indications that carry conference-level messages.
constexpr DWORD RVP_COMMAND_CONFERENCE_DATA = 2005;

class IRVPParserEngine {
public:
    virtual ~IRVPParserEngine() = default;

    virtual DWORD GetTokenTime() = 0;
    virtual void SetTokenTime(DWORD tokenTime) = 0;
    // The earliest and the latest time stamp of the recorded data read so far (absolute),
    // whatever stretch of it is played.
    virtual void GetDataTimes(DWORD& earliest, DWORD& latest) = 0;
    virtual void SetRecordEndTime(DWORD end) = 0;
    // The play window; false while there is no play range.
    virtual bool GetPlayWindow(DWORD& start, DWORD& end) = 0;
    virtual bool IsTypePlayable(DWORD sessionType) = 0;
    // True when a session object of the type is loaded and holds data.
    virtual bool SessionHoldsData(DWORD sessionType) = 0;
    // Hands the time of every data item the session object of the type holds.
    virtual void ReplaySessionTimes(DWORD sessionType, const std::function<void(DWORD)>& visit) = 0;
    // Asks the provider for the token time (provider query 1), which becomes the engine's;
    // false without a provider manager.
    virtual bool QueryTokenTime(DWORD& tokenTime) = 0;
    virtual void OnInfo(DWORD category, DWORD kind, DWORD length, const BYTE* data) = 0;
    // Sends a player message at once to the sessions of a type.
    virtual void SendToSession(DWORD sessionType, DWORD command, DWORD kind, const BYTE* data, DWORD length) = 0;
    // Queues a player message for a session, in time order with its other data.
    virtual void QueueForSession(DWORD sessionId, DWORD timeStamp, DWORD kind, const BYTE* data, DWORD length) = 0;
    virtual void QueueProviderEvent(DWORD code) = 0;
};
