// CCmHttpProxyInfo: one proxy the HTTP transports may go through.
#pragma once

#include <windows.h>

#include <atomic>

#include "netkit/cm_string.h"

enum PROXY_TYPE : DWORD { PROXY_TYPE_NONE = 0, PROXY_TYPE_HTTP = 1, PROXY_TYPE_HTTPS = 2, PROXY_TYPE_SOCKS = 3 };

// Host, port and type come from the constructor, while the user name, password and scheme start
// empty and are filled in later through the setters.
class CCmHttpProxyInfo {
public:
    CCmHttpProxyInfo(const CCmString& hostName, WORD port, PROXY_TYPE type)
        : m_hostName(hostName), m_port(port), m_type(type) {}
    // Written out because std::atomic has no copy constructor, which would leave the class without
    // a default one. A new field must be added here and in the assignment below.
    CCmHttpProxyInfo(const CCmHttpProxyInfo& other)
        : m_reference(other.m_reference.load()), m_userName(other.m_userName), m_password(other.m_password),
          m_authScheme(other.m_authScheme), m_hostName(other.m_hostName), m_port(other.m_port),
          m_firstTryWithoutUserName(other.m_firstTryWithoutUserName), m_type(other.m_type) {}
    // Only the counter is written atomically. The other fields are copied one after another, so
    // callers that share an object between threads must serialise this.
    CCmHttpProxyInfo& operator=(const CCmHttpProxyInfo& other) {
        m_reference.exchange(other.m_reference.load());
        m_userName = other.m_userName;
        m_password = other.m_password;
        m_authScheme = other.m_authScheme;
        m_hostName = other.m_hostName;
        m_port = other.m_port;
        m_firstTryWithoutUserName = other.m_firstTryWithoutUserName;
        m_type = other.m_type;
        return *this;
    }
    virtual ~CCmHttpProxyInfo() = default;

    CCmString GetUserNameA() const { return m_userName; }
    CCmString GetPasswd() const { return m_password; }
    CCmString GetAuthScheme() const { return m_authScheme; }
    CCmString GetHostName() const { return m_hostName; }
    WORD GetPort() const { return m_port; }
    PROXY_TYPE GetProxyType() const { return m_type; }
    void SetUserName(const CCmString& name) { m_userName = name; }
    void SetPasswd(const CCmString& password) { m_password = password; }
    void SetAuthScheme(const CCmString& scheme) { m_authScheme = scheme; }
    DWORD IsFirstTryWithoutUserName() const { return m_firstTryWithoutUserName; }
    // Goes one way: the flag starts at 1, and only assignment from another object can set it
    // again.
    void SetFirstTryedWithoutUserName() { m_firstTryWithoutUserName = 0; }

private:
    std::atomic<LONG> m_reference{0};
    CCmString m_userName;
    CCmString m_password;
    CCmString m_authScheme;
    CCmString m_hostName;
    // m_port and m_type have no default value, so a new constructor must set both.
    WORD m_port;
    DWORD m_firstTryWithoutUserName = 1;
    PROXY_TYPE m_type;
};
