// The stored page header: sizes and place of the page body, page number and rectangle, the
// slide transition with its sound, rotation, title and notes, packing, the page's object
// table ids and the link to the next page header.
#pragma once

#include <windows.h>

#include <string>

#include "page_object.h"
#include "ptr_array.h"

class CPDArchive;

inline constexpr WORD kPDNoStringOffset = 0xFFFF;
inline constexpr int kPDTitleMax = 50;
// Sizes and offsets inside the header are 16-bit: a title and notes of at most this many
// characters each always fit.
inline constexpr int kPDHeaderTextMax = 16000;
// The message shown when the table references do not end the header.
inline constexpr int kPDTableRefMismatchMessage = 30036;
// The caption the mismatch shows with when it came in the session's encoded form.
inline constexpr int kPDTableRefMismatchCaption = 30012;
// Mode 5: rewrite a stored header in place over its old bytes.
inline constexpr BYTE kPDModeRewrite = 5;

// Rotation flags.
inline constexpr DWORD kPDPageAnimated = 0x01;
inline constexpr DWORD kPDPageRotate90 = 0x02;
inline constexpr DWORD kPDPageRotate180 = 0x04;
inline constexpr DWORD kPDPageRotate270 = 0x08;

struct PDTransitionInfo {
    BYTE flags = 0;
    DWORD advance = 0;
    BYTE speed = 0;
    WORD effect = 0;
    BYTE option = 0;
    BYTE soundFlag = 0;
    DWORD soundRef = 0;
};

// A sound reference whose two fields live in its owner's memory.
class CPDTransitionSound : public CPDObject {
public:
    CPDTransitionSound(BYTE* flag, DWORD* ref) : m_flag(flag), m_ref(ref) {}

    bool AttachDocument(IPDRecordDocument* doc) override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    // The record over its old bytes, keeping its old size.
    void WriteInPlace(CPDArchive& ar);

private:
    void WriteFields(CPDArchive& ar);

    BYTE* m_flag;
    DWORD* m_ref;
};

// The slide transition of a page; its fields live in the page header.
class CPDPageTransition : public CPDObject {
public:
    explicit CPDPageTransition(PDTransitionInfo* info) : m_info(info), m_sound(&info->soundFlag, &info->soundRef) {}

    bool AttachDocument(IPDRecordDocument* doc) override;
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    void WriteInPlace(CPDArchive& ar);

private:
    void WriteFields(CPDArchive& ar);

    PDTransitionInfo* m_info;
    CPDTransitionSound m_sound;
};

// Bits of a page header's encode mask.
inline constexpr int kPDEncodedTitle = 2;
inline constexpr int kPDEncodedNotes = 4;

class CPDPageHeader : public CPDBase {
public:
    CPDPageHeader() : m_transition(&m_transitionInfo) {}
    CPDPageHeader(const CPDPageHeader&) = delete;
    CPDPageHeader& operator=(const CPDPageHeader&) = delete;

    bool Read(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode);
    bool Write(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode);
    // As Read and Write, with the title (encodeMask kPDEncodedTitle) and the notes
    // (kPDEncodedNotes) through the session's codec; a text that does not decode fails the read.
    bool ReadEx(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode, int encodeMask);
    bool WriteEx(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode, int encodeMask);

    SHORT GetWidth() const { return static_cast<SHORT>(m_right - m_left); }
    SHORT GetHeight() const { return static_cast<SHORT>(m_bottom - m_top); }
    void SetTitle(const WCHAR* title);
    void SetNotes(const WCHAR* notes, int length);
    const std::u16string& GetTitle() const { return m_title; }
    const std::u16string& GetNotes() const { return m_notes; }
    int GetRotation() const;
    void SetRotation(int degrees);

    WORD GetTableRefCount() const { return static_cast<WORD>(m_tableRefs.GetSize()); }
    WORD GetTableRef(WORD index) const;
    bool AddTableRef(WORD id);
    bool HasTableRef(WORD id) const { return m_tableRefs.Find(id) >= 0; }
    void ClearTableRefs() { m_tableRefs.RemoveAll(); }

    PDTransitionInfo& Transition() { return m_transitionInfo; }

    WORD m_headerSize = 0;
    DWORD m_bodySize = 0;
    WORD m_pageNumber = 0;
    SHORT m_left = 0;
    SHORT m_top = 0;
    SHORT m_right = 0;
    SHORT m_bottom = 0;
    LONG m_extent[2] = {};
    DWORD m_flags = 0;
    BYTE m_packed = 0;
    DWORD m_unpackedSize = 0;
    int m_nextHeaderOffset = -1;
    int m_bodyOffset = -1;
    int m_storeOffset = -1;
    int m_valueH = 0;
    // Where the next-header and store offsets lay in the header last read, counted from its
    // start, so that a copy of the stored header can be patched without reading it again.
    int m_nextSlot = -1;
    int m_storeSlot = -1;

private:
    struct PDHeaderLayout {
        int itemsEnd = 0;
        int refsStart = -1;
    };
    bool ReadFields(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode, PDHeaderLayout* layout, int encodeMask);
    void WriteFields(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode, bool early, int encodeMask);

    PDTransitionInfo m_transitionInfo;
    CPDPageTransition m_transition;
    CPDTableIdArray m_tableRefs;
    std::u16string m_title;
    std::u16string m_notes;
};
