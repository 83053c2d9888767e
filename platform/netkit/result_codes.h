// Result codes of the networking framework that callers test for.
#pragma once

constexpr int CM_OK = 0;
constexpr int CM_ERROR_FAILURE = 10001;
constexpr int CM_ERROR_NOT_INITIALIZED = 10002;
constexpr int CM_ERROR_ALREADY_INITIALIZED = 10003;
constexpr int CM_ERROR_NOT_IMPLEMENTED = 10004;
constexpr int CM_ERROR_NULL_POINTER = 10005;
constexpr int CM_ERROR_OUT_OF_MEMORY = 10007;
constexpr int CM_ERROR_INVALID_ARG = 10008;
// CCmMessageBlock returns this when a request exceeds the unread bytes or free space, or when
// writing is locked.
constexpr int CM_ERROR_PARTIAL_DATA = 10009;

// Network results and disconnect reasons.
constexpr int CM_ERROR_NETWORK_SOCKET_ERROR = 20001;
constexpr int CM_ERROR_NETWORK_CONNECT_ERROR = 20002;
constexpr int CM_ERROR_NETWORK_DNS_FAILURE = 20003;
// Stream connections report end of file, a connection reset and a truncated TLS stream with this
// code.
constexpr int CM_ERROR_NETWORK_SOCKET_CLOSE = 20006;
// Covers any failed TLS handshake, not only a rejected certificate.
constexpr int CM_ERROR_NETWORK_CERTIFICATE = 20010;
constexpr int CM_ERROR_NETWORK_HTTP_BAD_RESPONSE = 20011;
constexpr int CM_ERROR_NETWORK_RECEIVE_LIMIT = 20012;
