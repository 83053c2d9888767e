/*
 * Builds URLs and HTTP client channels through one process-wide manager, taking the caller's first
 * reference on success and leaving the out pointer null on failure.
 */
#include "channel.h"

#include <new>

#include "netkit/http_client_channel.h"
#include "netkit/result_codes.h"

CCmChannelManager* CCmChannelManager::Instance() {
    static CCmChannelManager manager;
    return &manager;
}

int CCmChannelManager::CreateUrl(CCmHttpUrl*& url, const CCmString& spec) {
    url = CCmHttpUrl::Parse(spec);
    if (!url)
        return CM_ERROR_INVALID_ARG;
    url->AddReference();
    return CM_OK;
}

int CCmChannelManager::CreateChannelHttpClient(ICmChannelHttpClient*& channel, CCmHttpUrl* url, DWORD) {
    channel = nullptr;
    if (!url)
        return CM_ERROR_NULL_POINTER;
    // The channel chooses TLS from the URL's scheme, so http and https share this class.
    channel = new (std::nothrow) CCmChannelHttpClient(url);
    if (!channel)
        return CM_ERROR_OUT_OF_MEMORY;
    channel->AddReference();
    return CM_OK;
}
