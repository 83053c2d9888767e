// COrvTraceFormator: one typed trace record of up to 16 integer, text and byte fields.
#pragma once

#include <windows.h>

#include <cstring>

#include "netkit/cm_string.h"

// Collects fields through operator<< for COrvTraceFile to render. Text and byte fields are kept as
// pointers, in copies of the record too, so what they point to must live until the record has been
// written. Fields after the sixteenth are dropped without a sign.
class COrvTraceFormator {
public:
    enum FieldType : WORD { kInteger = 1, kText = 2, kBinary = 3 };
    static constexpr WORD kMaxFields = 16;

    COrvTraceFormator() = default;
    COrvTraceFormator(const COrvTraceFormator&) = default;
    COrvTraceFormator& operator=(const COrvTraceFormator&) = default;
    virtual ~COrvTraceFormator() = default;

    COrvTraceFormator& operator<<(const char* text) { return AddText(text); }
    COrvTraceFormator& operator<<(char* text) { return AddText(text); }
    COrvTraceFormator& operator<<(const CCmString& text) { return AddText(text.c_str()); }
    COrvTraceFormator& operator<<(DWORD value) { return AddNumber(value); }
    // A negative value wraps to unsigned: -1 is stored as 4294967295.
    COrvTraceFormator& operator<<(int value) { return AddNumber(static_cast<DWORD>(value)); }
    COrvTraceFormator& operator<<(unsigned char value) { return AddNumber(value); }
    COrvTraceFormator& operator<<(char value) { return AddNumber(static_cast<DWORD>(value)); }
    // A byte pointer waits for the next number, which becomes its byte count.
    COrvTraceFormator& operator<<(unsigned char* bytes) {
        // A null pointer leaves nothing pending, so the number after it is stored as an integer.
        m_pendingBinary = bytes;
        return *this;
    }
    template <class T>
    COrvTraceFormator& operator<<(T* pointer) {
        // Takes two fields: the text 0x and the pointer's value.
        AddText("0x");
        Add(kInteger, 0, reinterpret_cast<ULONG_PTR>(pointer), sizeof(DWORD));
        return *this;
    }

    void Add(WORD type, WORD headerSize, ULONG_PTR value, DWORD length) {
        // A dropped field leaves the size alone too, so size and count stay in step.
        if (m_count >= kMaxFields)
            return;
        m_format = static_cast<WORD>(m_format | (type << (2 * m_count)));
        m_size = static_cast<WORD>(m_size + headerSize + length);
        m_values[m_count] = value;
        m_lengths[m_count] = length;
        ++m_count;
    }

    WORD GetSize() const { return m_size; }
    WORD GetFormat() const { return m_format; }
    WORD GetCount() const { return m_count; }
    WORD GetFieldType(WORD i) const { return static_cast<WORD>((m_format >> (2 * i)) & 3); }
    ULONG_PTR GetValue(WORD i) const { return m_values[i]; }
    DWORD GetFieldLength(WORD i) const { return m_lengths[i]; }

private:
    COrvTraceFormator& AddText(const char* text) {
        // Counts the terminator: abc has length 4 and, with the 2 header bytes, adds 6 to the
        // size; a null text has length 0 and adds 2.
        DWORD length = text ? static_cast<DWORD>(std::strlen(text)) + 1 : 0;
        Add(kText, 2, reinterpret_cast<ULONG_PTR>(text), length);
        return *this;
    }
    COrvTraceFormator& AddNumber(DWORD value) {
        // The pending pointer is used up by one number: with bytes, 8 and 9 streamed in turn, 8 is
        // the byte count and 9 an integer field.
        if (m_pendingBinary) {
            Add(kBinary, 2, reinterpret_cast<ULONG_PTR>(m_pendingBinary), value);
            m_pendingBinary = nullptr;
        } else {
            Add(kInteger, 0, value, sizeof(DWORD));
        }
        return *this;
    }

    // Stays set across text fields until a number arrives.
    unsigned char* m_pendingBinary = nullptr;
    WORD m_count = 0;
    WORD m_format = 0;
    WORD m_size = 0;
    ULONG_PTR m_values[kMaxFields] = {};
    DWORD m_lengths[kMaxFields] = {};
};
