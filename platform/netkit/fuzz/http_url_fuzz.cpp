// URLs from outside (session-manager redirects, settings): a URL that parses is spelt
// again as text that parses to the same URL.
#include <cstdint>
#include <cstdlib>

#include "netkit/http_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CCmString spec(reinterpret_cast<const char*>(data), size);
    CCmComAutoPtr<CCmHttpUrl> url(CCmHttpUrl::Parse(spec));
    if (!url.Get())
        return 0;
    const CCmString spelt = url->GetAsciiSpec();
    CCmComAutoPtr<CCmHttpUrl> again(CCmHttpUrl::Parse(spelt));
    if (!again.Get() || again->GetAsciiSpec() != spelt || again->GetHostName() != url->GetHostName() ||
        again->GetPort() != url->GetPort() || again->GetPathAndQuery() != url->GetPathAndQuery() ||
        again->IsHttps() != url->IsHttps())
        std::abort();
    return 0;
}
