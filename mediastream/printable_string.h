// COrvPrintableString: a bounded trace text of at most 500 characters.
#pragma once

#include <windows.h>

class COrvPrintableString {
public:
    static constexpr WORD kCapacity = 500;

    COrvPrintableString() { m_text[0] = '\0'; }

    COrvPrintableString& operator<<(DWORD value);
    COrvPrintableString& operator<<(const char* text);
    operator const char*() const { return m_text; }
    WORD GetLength() const { return m_length; }

private:
    // Room for every number the append can print past the limit check.
    static constexpr WORD kNumberRoom = 10;

    WORD m_length = 0;
    char m_text[kCapacity + 2];
};
