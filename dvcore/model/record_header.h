// The compact header in front of every stored page object, in its early form (format
// versions below 14) and its latest form.
#pragma once

#include <windows.h>

#include "pd_base.h"

class CPDArchive;
class IPDRecordDocument;

// Flags byte.
inline constexpr BYTE kPDHeaderLengthWidthMask = 0x03;
inline constexpr BYTE kPDHeaderKeyWidthMask = 0x0C;
inline constexpr BYTE kPDHeaderKeyWidthShift = 2;
inline constexpr BYTE kPDHeaderWideType = 0x10;

// Read and write modes.
inline constexpr BYTE kPDModeByDocument = 1;
inline constexpr BYTE kPDModeEarly = 2;
inline constexpr BYTE kPDModeLatest = 3;

// Bytes (1 to 4) that an unsigned value needs in the record header.
int PDIntegerWidth(DWORD value);
// Writes a value in 1 to 4 bytes; a 3-byte value is a byte of bits 0-7 and a word of bits 8-23.
void PDWriteSizedInt(CPDArchive& ar, DWORD value, int width);
// Reads a value of 1 to 4 bytes; false when the archive ends first.
bool PDReadSizedInt(CPDArchive& ar, DWORD& value, int width);

// True when mode asks for the early form (mode 2, or mode 1 under an early document).
bool PDUsesEarlyForm(BYTE mode, IPDRecordDocument* doc);

class CPDRecordHeader : public CPDBase {
public:
    void UpdateLayout(int lengthWidth);

    // Each returns the bytes it consumed; a header cut short by the archive's end reads
    // fewer bytes than its fields need (IsComplete reports it).
    BYTE ReadLatest(CPDArchive& ar);
    BYTE ReadEarly(CPDArchive& ar);
    // Latest form, keeping trailing header bytes of a newer format; false for a cut header.
    bool ReadWithExtra(CPDArchive& ar, IPDRecordDocument* doc);
    // By mode; trailing header bytes are skipped. Returns the header length.
    BYTE Read(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode);

    // False when the record length does not fit the width that the flags give it.
    bool Write(CPDArchive& ar, IPDRecordDocument* doc);
    bool WritePadded(CPDArchive& ar, IPDRecordDocument* doc);
    BYTE WriteEarly(CPDArchive& ar, int lengthWidth);

    bool IsComplete() const { return m_complete; }
    // Bytes the last Write put out (its header length byte says the same up to 255).
    int WrittenLength() const { return m_writtenLength; }
    void ForgetWrittenLength() { m_writtenLength = 0; }
    int LengthWidth() const { return (m_flags & kPDHeaderLengthWidthMask) + 1; }
    int KeyWidth() const { return ((m_flags & kPDHeaderKeyWidthMask) >> kPDHeaderKeyWidthShift) + 1; }

    BYTE m_extraCount = 0;
    BYTE m_headerLength = 0;
    BYTE m_flags = 0;
    WORD m_type = 0;
    DWORD m_recordLength = 0;
    DWORD m_key = 0;

private:
    // Header length, flags, type, record length and key; returns the bytes written, or -1
    // when the record length does not fit its width.
    int WriteFields(CPDArchive& ar);
    // The header bytes of a newer format that were kept, cut to at most room bytes.
    void WriteKeptBytes(CPDArchive& ar, IPDRecordDocument* doc, int room);

    bool m_complete = true;
    int m_writtenLength = 0;
};
