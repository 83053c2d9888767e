/*
 * Makes sessions for callers of the exported function, turning bad arguments and failed
 * allocations into result codes.
 */
#include "streaming_session.h"

#include <new>

#include "netkit/result_codes.h"
#include "session.h"
#include "trace_line.h"

DWORD CreateStreamingSessionInstance(IStreamingSessionSink* sink, IStreamingSessionInterface** session) {
    WriteTraceLine(ORV_TRACE_PROGRESS, "Global::CreateStreamingSessionInstance()");
    if (!session)
        return CM_ERROR_NULL_POINTER;
    // `*session` must be null on entry, so a live session is never overwritten. This check
    // precedes the sink's: with both wrong, the result is CM_ERROR_INVALID_ARG.
    if (*session)
        return CM_ERROR_INVALID_ARG;
    if (!sink)
        return CM_ERROR_NULL_POINTER;
    try {
        *session = new CSession(sink);
    } catch (const std::bad_alloc&) {
        // The session and its parts are made whole or not at all.
        *session = nullptr;
        WriteTraceLine(ORV_TRACE_FAILURE, "Global::CreateStreamingSessionInstance(), OUT OF MEMORY");
        return CM_ERROR_OUT_OF_MEMORY;
    }
    return CM_OK;
}
