// ORVString: the base library's byte string.
#pragma once

#include <windows.h>

#include <string>

class ORVString {
public:
    ORVString() = default;
    ORVString(const char* text) : m_text(text ? text : "") {}
    ORVString(const char* bytes, DWORD length) : m_text(bytes ? std::string(bytes, length) : std::string()) {}

    DWORD GetLength() const { return static_cast<DWORD>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    const char* GetBuffer() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    const std::string& Std() const { return m_text; }

    // Replaces every occurrence, left to right without rescanning what was
    // inserted; returns the number of replacements.
    int Replace(const char* from, const char* to);

    ORVString& operator+=(const ORVString& other) {
        m_text += other.m_text;
        return *this;
    }
    friend bool operator==(const ORVString& a, const ORVString& b) { return a.m_text == b.m_text; }

private:
    std::string m_text;
};
