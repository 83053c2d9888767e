/*
 * Appends numbers and text to a fixed buffer. A number is dropped whole when its longest form
 * might not fit, while text is cut at the capacity, so m_length stays within kCapacity and the
 * terminating NUL has a place.
 */
#include "printable_string.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

COrvPrintableString& COrvPrintableString::operator<<(DWORD value) {
    if (m_length + kNumberRoom >= kCapacity)
        return *this;
    const size_t room = sizeof m_text - m_length;
    int printed;
    // Values near zero when read as signed print in decimal, the rest in hex: 65535 gives 65535,
    // 0xFFFFFFFF gives -1 and 0x10000 gives 0x10000.
    if (value >= 0x10000 && value <= 0xFFFF0000u)
        printed = std::snprintf(m_text + m_length, room, "0x%lx", static_cast<unsigned long>(value));
    else
        printed = std::snprintf(m_text + m_length, room, "%d", static_cast<int>(value));
    if (printed > 0)
        m_length = static_cast<WORD>(m_length + printed);
    return *this;
}

COrvPrintableString& COrvPrintableString::operator<<(const char* text) {
    if (!text || !*text)
        return *this;
    const size_t take = std::min<size_t>(std::strlen(text), kCapacity - m_length);
    std::memcpy(m_text + m_length, text, take);
    m_length = static_cast<WORD>(m_length + take);
    m_text[m_length] = '\0';
    return *this;
}
