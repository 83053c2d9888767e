#include "tls_context.h"

#include <cstdlib>
#include <memory>
#include <mutex>

asio::ssl::context* GetClientTlsContext() {
    static std::once_flag once;
    static std::unique_ptr<asio::ssl::context> context;
    std::call_once(once, [] {
        asio::error_code error;
        auto made = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
        made->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                          asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                          asio::ssl::context::no_tlsv1_1);
        made->set_verify_mode(asio::ssl::verify_peer, error);
        made->set_default_verify_paths(error);  // a machine without CA bundle still uses the test CA
        if (const char* caFile = std::getenv(kNetkitCaFileVariable); caFile && *caFile) {
            made->load_verify_file(caFile, error);
            if (error)
                return;  // a named CA that cannot be read leaves TLS unusable rather than silently open
        }
        context = std::move(made);
    });
    return context.get();
}
