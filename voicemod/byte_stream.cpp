/*
 * Formats one failure line, worded by direction, with the result code and the stream's address, in
 * a stack buffer that WriteTraceLine then receives.
 */
#include "byte_stream.h"

#include "netkit/text_formator.h"
#include "trace_line.h"

void TraceByteStreamFailure(bool writing, int result, const void* stream) {
    char buffer[1024];
    CCmT120Trace::Text_Formator text(buffer, sizeof buffer);
    text << (writing ? "CCmByteStreamT::Write, can't write. m_ResultWrite="
                     : "CCmByteStreamT::Read, can't read. m_ResultRead=")
         << static_cast<LONG>(result) << " this=" << stream;
    WriteTraceLine(ORV_TRACE_FAILURE, text);
}
