/*
 * Keeps an IPv4 endpoint in network byte order beside an optional host name, converting on the way
 * in and out. An empty m_hostName is what marks the address as resolved, so the setters that store
 * an address also clear the name.
 */
#include "inet_addr.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "netkit/result_codes.h"

int CCmInetAddr::Set(const char* text, WORD port) {
    m_addr = {};
    m_addr.family = kFamilyInet;
    m_addr.port = htons(port);
    m_hostName.clear();
    DWORD address = 0;
    // Null or empty text counts as address 0 here, so only non-empty text that does not parse
    // reaches the host name branch and m_hostName is never assigned from null.
    if (IpAddrStringTo4Bytes(text, address)) {
        m_addr.address = address;
        return CM_OK;
    }
    m_hostName = text;
    return CM_OK;
}

WORD CCmInetAddr::GetPort() const { return ntohs(m_addr.port); }

int CCmInetAddr::SetPortA(WORD port) {
    m_addr.port = htons(port);
    return CM_OK;
}

CCmString CCmInetAddr::GetIpDisplayName() const {
    return m_hostName.empty() ? IpAddr4BytesToString(m_addr.address) : m_hostName;
}

int CCmInetAddr::SetIpAddrBy4Bytes(DWORD address, BOOL isNetworkOrder) {
    m_hostName.clear();
    // With isNetworkOrder false, 0x7F000001 is stored as the bytes 7F 00 00 01, which is
    // 127.0.0.1.
    m_addr.address = isNetworkOrder ? address : htonl(address);
    return CM_OK;
}

bool CCmInetAddr::IpAddrStringTo4Bytes(const char* text, DWORD& out) {
    out = 0;
    if (!text || !*text)
        return true;
    out = static_cast<DWORD>(inet_addr(text));
    // inet_addr returns 0xFFFFFFFF both for bad text and for the broadcast address, so the text
    // itself decides between them.
    return out != 0xFFFFFFFFu || std::strcmp(text, "255.255.255.255") == 0;
}

CCmString CCmInetAddr::IpAddr4BytesToString(DWORD networkOrderAddress) {
    const BYTE* b = reinterpret_cast<const BYTE*>(&networkOrderAddress);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}
