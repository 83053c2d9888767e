// The base of every page object: its record header, owner document, object key, and the
// read and write procedures of its record in both forms.
#pragma once

#include <windows.h>

#include "pd_base.h"
#include "record_header.h"

class CPDArchive;
class IPDObjectPage;
class IPDRecordDocument;

inline constexpr DWORD kPDNoKey = 0xFFFFFFFF;
inline constexpr DWORD kPDKeySharedFlag = 0x80000000;
inline constexpr DWORD kPDKeyLoadedFlag = 0x40000000;
inline constexpr DWORD kPDKeyNumberMask = 0x3FFFF;
inline constexpr int kPDKeyTableShift = 18;

bool KeyHasFlag(DWORD key);
bool KeyHasBothFlags(DWORD key);
int KeyHighPart(DWORD key);
int KeyLowPart(DWORD key);

class CPDObject : public CPDBase {
public:
    CPDObject() = default;
    ~CPDObject() override = default;

    virtual bool AttachDocument(IPDRecordDocument* doc);
    virtual bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length);
    virtual bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc);
    virtual bool ReadEarly(CPDArchive& ar);
    virtual bool WriteEarly(CPDArchive& ar);
    virtual int MakeKey(int tableId, int number, bool shared, bool loaded);
    virtual bool HitTest(int x, int y, int);
    virtual bool IsEqual(const CPDObject* other);
    // Draws with the objects the keys name looked up on the page (made above); drawn as by
    // Draw when the object takes no page.
    virtual void DrawForPage(HDC* dc, IPDObjectPage* page);

    bool Read(CPDArchive& ar, BYTE mode);
    // The latest form takes the narrowest length width from the object's own choice (and
    // the width it was read with) up that holds the whole record, kept bytes included.
    bool Write(CPDArchive& ar, BYTE mode);
    // The header as a placeholder, rewritten with the final length by Write.
    void WriteHeaderOnly(CPDArchive& ar, int lengthWidth);
    // The record encoded for the sharing layer; plainly when that cannot be done. Always
    // true: a failure of both leaves nothing written.
    bool WriteEncoded(CPDArchive& ar, BYTE mode);

    IPDRecordDocument* GetDocument() const { return m_document; }
    void SetDocument(IPDRecordDocument* doc) { m_document = doc; }
    CPDRecordHeader& Header() { return m_header; }
    const CPDRecordHeader& Header() const { return m_header; }
    WORD GetType() const { return m_header.m_type; }
    DWORD GetKey() const { return m_header.m_key; }
    void SetKey(DWORD key) { m_header.m_key = key; }
    // The participant who made the object (annotations); 0 for none.
    DWORD GetOwnerId() const { return m_ownerId; }
    void SetOwnerId(DWORD owner) { m_ownerId = owner; }

protected:
    IPDRecordDocument* m_document = nullptr;
    CPDRecordHeader m_header;
    DWORD m_ownerId = 0;
    // The length width of the latest-form record read, 0 when none was.
    int m_readLengthWidth = 0;
};
