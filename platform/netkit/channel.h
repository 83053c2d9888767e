// The framework's channel interfaces and its channel manager (URLs, HTTP client channels).
#pragma once

#include <windows.h>

#include "netkit/cm_string.h"
#include "netkit/transport.h"

class CCmHttpUrl;
class ICmChannel;

// Channel options beyond the transport's.
enum : DWORD {
    CM_OPT_CHANNEL_HTTP_KEEP_ALIVE = 311,
    CM_OPT_CHANNEL_HTTP_STREAM = 312,
};

class ICmChannelSink : public ICmTransportSink {
public:
    virtual void OnConnect(int result, ICmChannel* channel) = 0;
};

class ICmChannel : public ICmTransport {
public:
    virtual int AsyncOpen(ICmChannelSink* sink) = 0;
    virtual int GetUrl(CCmHttpUrl*& url) = 0;
};

class ICmChannelHttpClient : public ICmChannel {
public:
    virtual int SetRequestMethod(const CCmString& method) = 0;
    virtual int SetOrAddRequestHeader(const CCmString& name, const CCmString& value) = 0;
    // The status of the response's status line; CM_ERROR_NOT_INITIALIZED before one arrived.
    virtual int GetResponseStatus(LONG& status) = 0;
};

class CCmChannelManager {
public:
    // Channel creation flags.
    static constexpr DWORD CFLAG_WITH_BROWSER_PROXY = 4;

    static CCmChannelManager* Instance();

    // A new URL with one reference for the caller.
    int CreateUrl(CCmHttpUrl*& url, const CCmString& spec);
    // A new HTTP (or, for an "https://" URL, HTTPS) client channel with one reference for the caller.
    int CreateChannelHttpClient(ICmChannelHttpClient*& channel, CCmHttpUrl* url, DWORD flags = 0);
};
