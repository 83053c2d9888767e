// Result codes of the networking framework that callers test for.
#pragma once

constexpr int CM_OK = 0;
constexpr int CM_ERROR_FAILURE = 10001;
constexpr int CM_ERROR_NOT_INITIALIZED = 10002;
constexpr int CM_ERROR_INVALID_ARG = 10008;
constexpr int CM_ERROR_PARTIAL_DATA = 10009;
