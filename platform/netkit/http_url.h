// CCmHttpUrl: a parsed "http://" or "https://" URL, counted.
#pragma once

#include <windows.h>

#include "netkit/cm_string.h"
#include "netkit/reference_control.h"

class CCmHttpUrl : public CCmReferenceControlSingleThread {
public:
    static constexpr WORD kHttpPort = 80;
    static constexpr WORD kHttpsPort = 443;

    // Null when the text is not an "http://" or "https://" URL with a host.
    static CCmHttpUrl* Parse(const CCmString& spec);

    CCmHttpUrl(const CCmHttpUrl&) = default;
    CCmHttpUrl& operator=(const CCmHttpUrl&) = default;

    CCmString GetScheme() const { return m_scheme; }
    CCmString GetHostName() const { return m_host; }
    WORD GetPort() const { return m_port; }
    int SetPortA(WORD port);
    int SetNameAndPort(const CCmString& host, WORD port);
    // Path and query as sent in a request line ("/" when the URL has none).
    CCmString GetPathAndQuery() const { return m_path.empty() ? CCmString("/") : m_path; }
    bool IsHttps() const { return m_scheme == "https"; }
    // scheme://host[:port]path — the port only when it is not the scheme's default.
    CCmString GetAsciiSpec() const;

private:
    CCmHttpUrl() = default;

    CCmString m_scheme;
    CCmString m_host;
    CCmString m_path;
    CCmString m_reserved;
    WORD m_port = 0;
};
