// CCmT120Trace::Text_Formator: builds the text of one trace line in a caller's buffer.
#pragma once

#include <windows.h>

#include "netkit/cm_string.h"

// Scope for the text builder, which writes into memory it does not own: the buffer must outlive
// the builder and its copies.
class CCmT120Trace {
public:
    class Text_Formator {
    public:
        Text_Formator(char* buffer, DWORD size);
        // A copy writes to the same buffer but counts its own length, so appending through both
        // overwrites text.
        Text_Formator(const Text_Formator&) = default;
        Text_Formator& operator=(const Text_Formator&) = default;

        Text_Formator& operator<<(const char* text);
        Text_Formator& operator<<(const CCmString& text) { return *this << text.c_str(); }
        Text_Formator& operator<<(LONG value);
        Text_Formator& operator<<(DWORD value);
        Text_Formator& operator<<(WORD value) { return *this << static_cast<DWORD>(value); }
        // The cast makes a byte print as a number, not as a character.
        Text_Formator& operator<<(BYTE value) { return *this << static_cast<DWORD>(value); }
        Text_Formator& operator<<(const void* pointer);
        operator char*() const { return m_buffer; }

    private:
        void Append(const char* text, DWORD length);

        char* m_buffer;
        DWORD m_size;
        DWORD m_used = 0;
        DWORD m_truncated = 0;
    };
};
