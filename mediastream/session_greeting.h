// The 9-byte greeting a UDP media or control connection opens with: 0x64, the conference id
// and the RTSP session id, both big-endian.
#pragma once

#include <windows.h>

#include <memory>

class CCmMessageBlock;
class ICmTransport;

class CSessionGreeting {
public:
    static constexpr BYTE kMark = 0x64;
    static constexpr DWORD kLength = 9;

    CSessionGreeting(DWORD confId, DWORD sessionId);
    ~CSessionGreeting();
    CSessionGreeting(const CSessionGreeting&) = delete;
    CSessionGreeting& operator=(const CSessionGreeting&) = delete;

    // The finished message, or null when it could not be made.
    CCmMessageBlock* GetMessage() const { return m_message.get(); }
    // Sends the greeting on `transport`; a failure when it could not be made or sent.
    int SendOn(ICmTransport* transport) const;

private:
    struct Destroy {
        void operator()(CCmMessageBlock* block) const;
    };
    std::unique_ptr<CCmMessageBlock, Destroy> m_message;
};
