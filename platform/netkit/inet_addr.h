// CCmInetAddr: an IPv4 socket address as the system lays it out, and a host name.
#pragma once

#include <windows.h>

#include "netkit/cm_string.h"

class CCmInetAddr {
public:
    static constexpr WORD kFamilyInet = 2;
    // The operating system's 16-byte IPv4 socket address.
    struct SockAddr {
        WORD family;
        WORD port;     // network byte order
        DWORD address; // network byte order
        BYTE zero[8];
    };
    static_assert(sizeof(SockAddr) == 16);

    CCmInetAddr() { Set(nullptr, 0); }
    explicit CCmInetAddr(const char* text) { Set(text, 0); }
    CCmInetAddr(const char* text, WORD port) { Set(text, port); }

    // A dotted address is stored as such; any other text is kept as an unresolved host name.
    int Set(const char* text, WORD port);

    WORD GetPort() const;
    int SetPortA(WORD port);
    DWORD GetSize() const { return sizeof(SockAddr); }
    WORD GetType() const { return m_addr.family; }
    const SockAddr* GetPtr() const { return &m_addr; }
    DWORD GetIpAddrIn4Bytes() const { return m_addr.address; }
    bool IsResolved() const { return m_hostName.empty(); }
    CCmString GetHostName() const { return m_hostName; }
    CCmString GetIpDisplayName() const;
    int SetIpAddrBy4Bytes(DWORD address, BOOL isNetworkOrder = TRUE);

    static bool IpAddrStringTo4Bytes(const char* text, DWORD& out);
    static CCmString IpAddr4BytesToString(DWORD networkOrderAddress);

    friend bool operator==(const CCmInetAddr& a, const CCmInetAddr& b) {
        return a.m_addr.family == b.m_addr.family && a.m_addr.port == b.m_addr.port &&
               a.m_addr.address == b.m_addr.address;
    }
    friend bool operator<(const CCmInetAddr& a, const CCmInetAddr& b) {
        return a.m_addr.address != b.m_addr.address ? a.m_addr.address < b.m_addr.address
                                                    : a.m_addr.port < b.m_addr.port;
    }

private:
    SockAddr m_addr = {};
    CCmString m_hostName;
};
