// The client TLS context: peers are verified against the system's CAs and, when the
// environment variable ORV_NETKIT_CA_FILE names a PEM file, against the CAs in it too.
#pragma once

#include <asio/ssl/context.hpp>

constexpr const char kNetkitCaFileVariable[] = "ORV_NETKIT_CA_FILE";

// Null when no context could be made; built once, on first use.
asio::ssl::context* GetClientTlsContext();
