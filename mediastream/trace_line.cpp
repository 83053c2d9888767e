/*
 * Turns a text into one trace record and passes it to the global trace file. The tracer's
 * constructor and destructor share Write, which treats a null function name as empty.
 */
#include "trace_line.h"

#include <string>

#include "netkit/trace_file.h"
#include "netkit/trace_formator.h"

void WriteTraceLine(BYTE level, const char* text) {
    COrvTraceFormator record;
    record << text;
    g_orv_tracefile_MMP.WriteTrace(0, level, 0, record);
}

CCmT120FuncTracer::CCmT120FuncTracer(const char* functionName) : m_name(functionName) { Write("Enter "); }

CCmT120FuncTracer::~CCmT120FuncTracer() { Write("Leave "); }

void CCmT120FuncTracer::Write(const char* prefix) const {
    const std::string line = std::string(prefix) + (m_name ? m_name : "");
    WriteTraceLine(ORV_TRACE_FUNCTION, line.c_str());
}
