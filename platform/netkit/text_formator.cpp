/*
 * Formats trace text into a buffer of fixed size. Every operator turns its value into characters
 * and passes them to Append, the one place that checks the room left, cuts what does not fit and
 * keeps the text terminated.
 */
#include "text_formator.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

CCmT120Trace::Text_Formator::Text_Formator(char* buffer, DWORD size) : m_buffer(buffer), m_size(size) {
    if (m_buffer && m_size)
        m_buffer[0] = '\0';
}

void CCmT120Trace::Text_Formator::Append(const char* text, DWORD length) {
    if (!m_buffer || m_size == 0)
        return;
    // One byte is reserved for the terminator, and m_used never exceeds m_size - 1, so this cannot
    // wrap. With size 6 and 3 used, the room is 2.
    DWORD room = m_size - 1 - m_used;
    DWORD take = std::min(room, length);
    if (take < length)
        m_truncated = 1;
    std::memcpy(m_buffer + m_used, text, take);
    m_used += take;
    m_buffer[m_used] = '\0';
}

CCmT120Trace::Text_Formator& CCmT120Trace::Text_Formator::operator<<(const char* text) {
    if (text)
        Append(text, static_cast<DWORD>(std::strlen(text)));
    return *this;
}

CCmT120Trace::Text_Formator& CCmT120Trace::Text_Formator::operator<<(LONG value) {
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(value));
    Append(digits, static_cast<DWORD>(n));
    return *this;
}

CCmT120Trace::Text_Formator& CCmT120Trace::Text_Formator::operator<<(DWORD value) {
    char digits[16];
    int n = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
    Append(digits, static_cast<DWORD>(n));
    return *this;
}

CCmT120Trace::Text_Formator& CCmT120Trace::Text_Formator::operator<<(const void* pointer) {
    // Enough for the 16 hex digits of a 64-bit pointer and the terminator.
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    Append(digits, static_cast<DWORD>(n));
    return *this;
}
