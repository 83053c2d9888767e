// Trace lines of the streaming session and the audio client in the framework's trace file.
#pragma once

#include <windows.h>

enum OrvTraceLevel : BYTE {
    ORV_TRACE_FAILURE = 0,
    ORV_TRACE_WARNING = 1,
    ORV_TRACE_PROGRESS = 2,
    ORV_TRACE_FUNCTION = 5,
};

// Hands one record holding `text` to the framework's trace file at `level`.
void WriteTraceLine(BYTE level, const char* text);

// Traces the entry into and the exit from one function.
class CCmT120FuncTracer {
public:
    explicit CCmT120FuncTracer(const char* functionName);
    ~CCmT120FuncTracer();
    CCmT120FuncTracer(const CCmT120FuncTracer&) = default;
    CCmT120FuncTracer& operator=(const CCmT120FuncTracer&) = delete;

private:
    void Write(const char* prefix) const;

    const char* m_name;
};
