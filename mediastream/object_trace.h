// One trace line of an object: the texts and values in order, then " this=" and its address.
#pragma once

#include <windows.h>

#include <type_traits>

#include "netkit/cm_string.h"
#include "netkit/text_formator.h"
#include "trace_line.h"

namespace object_trace {

// Builds one trace line in a stack buffer from a mix of texts, numbers and pointers, then passes
// it to the trace writer. The parts are appended in argument order, each through the Put overload
// its type selects.
constexpr DWORD kLineSize = 1024;

inline void Put(CCmT120Trace::Text_Formator& line, const char* text) { line << text; }
inline void Put(CCmT120Trace::Text_Formator& line, const CCmString& text) { line << text; }
template <class T>
void Put(CCmT120Trace::Text_Formator& line, T value) {
    // A char* that is not const also lands here and prints as an address, because the template
    // matches it better than the const char* overload does.
    if constexpr (std::is_pointer_v<T>)
        line << static_cast<const void*>(value);
    else if constexpr (std::is_signed_v<T>)
        line << static_cast<LONG>(value);
    else
        line << static_cast<DWORD>(value);
}

}  // namespace object_trace

template <class... Parts>
void TraceObject(BYTE level, const void* self, const Parts&... parts) {
    char buffer[object_trace::kLineSize];
    CCmT120Trace::Text_Formator line(buffer, sizeof buffer);
    (object_trace::Put(line, parts), ...);
    line << " this=" << self;
    WriteTraceLine(level, line);
}
