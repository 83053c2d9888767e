/*
 * Splits URL text into scheme, host, port and path, refusing what could not be sent in a request
 * or spelt again unchanged. Parse is the way to get a filled URL, and GetAsciiSpec joins the parts
 * back into text. The setters change host and port in place, so later spellings follow them.
 */
#include "http_url.h"

#include <cctype>
#include <new>

#include "netkit/result_codes.h"

namespace {

CCmString Lower(CCmString text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Reads a decimal port of 1 to 65535; false for anything else.
bool ReadPort(const CCmString& text, WORD& port) {
    if (text.empty() || text.size() > 5)
        return false;
    // Five digits at most keep the sum within 99999, so it cannot overflow; 65536 passes the
    // length test but fails the range test.
    DWORD value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<DWORD>(c - '0');
    }
    if (value == 0 || value > 0xFFFF)
        return false;
    port = static_cast<WORD>(value);
    return true;
}

}  // namespace

// Returns the URL without taking a reference, which is left to the caller.
CCmHttpUrl* CCmHttpUrl::Parse(const CCmString& spec) {
    const size_t schemeEnd = spec.find("://");
    if (schemeEnd == CCmString::npos)
        return nullptr;
    const CCmString scheme = Lower(spec.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https")
        return nullptr;
    const size_t hostStart = schemeEnd + 3;
    size_t pathStart = spec.find_first_of("/?", hostStart);
    if (pathStart == CCmString::npos)
        pathStart = spec.size();
    CCmString authority = spec.substr(hostStart, pathStart - hostStart);
    WORD port = scheme == "https" ? kHttpsPort : kHttpPort;
    // A port follows the host, and an address in brackets ("[::1]") may hold colons.
    size_t colon = authority.rfind(':');
    const size_t bracket = authority.rfind(']');
    // In "[::1]" the last colon, at 2, lies before the bracket at 4 and is part of the address; in
    // "[::1]:8080" the colon at 5 starts the port.
    if (bracket != CCmString::npos && colon != CCmString::npos && colon < bracket)
        colon = CCmString::npos;
    if (colon != CCmString::npos) {
        if (!ReadPort(authority.substr(colon + 1), port))
            return nullptr;
        authority.resize(colon);
    }
    // The "@" test refuses URLs that carry a user name.
    if (authority.empty() || authority.find_first_of(" \t\r\n@") != CCmString::npos)
        return nullptr;
    // Any other colon would be read as the port's when the URL is spelt again.
    const bool bracketed = authority.front() == '[' && authority.back() == ']';
    if (authority.find(':') != CCmString::npos && !bracketed)
        return nullptr;
    for (char c : spec)
        if (c == '\r' || c == '\n' || c == ' ' || c == '\0')
            return nullptr;  // would break the request line
    CCmHttpUrl* url = new (std::nothrow) CCmHttpUrl;
    if (!url)
        return nullptr;
    url->m_scheme = scheme;
    url->m_host = authority;
    url->m_path = spec.substr(pathStart);
    if (!url->m_path.empty() && url->m_path[0] == '?')
        url->m_path.insert(0, "/");
    url->m_port = port;
    return url;
}

int CCmHttpUrl::SetPortA(WORD port) {
    m_port = port;
    return CM_OK;
}

int CCmHttpUrl::SetNameAndPort(const CCmString& host, WORD port) {
    if (host.empty())
        return CM_ERROR_INVALID_ARG;
    m_host = host;
    m_port = port;
    return CM_OK;
}

CCmString CCmHttpUrl::GetAsciiSpec() const {
    CCmString spec = m_scheme + "://" + m_host;
    if (m_port != (IsHttps() ? kHttpsPort : kHttpPort))
        spec += ":" + std::to_string(m_port);
    return spec + GetPathAndQuery();
}
