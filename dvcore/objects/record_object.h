// The base of page objects whose records are read field by field: a reader bounded by its
// record, and the read and write procedures of both record forms around the fields.
#pragma once

#include <windows.h>

#include <cstdint>
#include <new>

#include "archive.h"
#include "page_object.h"

class CPDObjectDocument;
class IPDObjectPage;

// Reads fields of one record; every read is checked against the record's end, and once a
// read fails every later read fails too.
class PDFieldReader {
public:
    PDFieldReader(CPDArchive& ar, int length);

    bool Byte(BYTE& value);
    bool Word(WORD& value);
    bool Short(SHORT& value);
    bool DWord(DWORD& value);
    bool Bytes(void* data, int64_t size);
    // The colour pair in the form that the header flags give.
    bool ColorPair(BYTE first[3], BYTE second[3], BYTE flags);
    int64_t Remaining() const;
    bool Ok() const { return m_ok; }
    void Fail() { m_ok = false; }
    CPDArchive& Archive() { return m_ar; }

private:
    bool Take(int64_t size);

    CPDArchive& m_ar;
    int64_t m_end;
    bool m_ok = true;
};

// Clears the colour-pair form in the header flags, writes the pair and records its form.
void PDWriteColorPair(CPDArchive& ar, CPDRecordHeader& header, const BYTE first[3], const BYTE second[3]);

class CPDRecordObject : public CPDObject {
public:
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;

protected:
    explicit CPDRecordObject(WORD type) { m_header.m_type = type; }

    virtual bool ReadFields(PDFieldReader& in, bool early) = 0;
    virtual void WriteFields(CPDArchive& ar, bool early) = 0;
    // The record-length width this type chooses for what it holds now.
    virtual int ChooseLengthWidth() { return 1; }
    BYTE FormatVersion();

private:
    // A record read keeps at least the width it was read with, so it is written back alike.
    int LengthWidth();

    int m_readWidth = 0;
};

// A new object bound to the document (attached), or null when memory is out.
template <typename T>
T* PDNewAttached(IPDRecordDocument* doc) {
    T* object = new (std::nothrow) T();
    if (object) {
        object->SetDocument(doc);
        if (doc) {
            object->AttachDocument(doc);
        }
    }
    return object;
}

// The page whose objects the calling thread is drawing (or writing), for the look-ups of
// calls handed only the document: a page drawn beside the one shown (a printed page) draws
// with its own objects, not with those the shown page holds under the same keys.
class PDDrawingPage {
public:
    // Nothing changes for a null page.
    explicit PDDrawingPage(IPDObjectPage* page);
    ~PDDrawingPage();
    PDDrawingPage(const PDDrawingPage&) = delete;
    PDDrawingPage& operator=(const PDDrawingPage&) = delete;

private:
    IPDObjectPage* m_previous;
};

// The page a look-up without one goes to: the page being drawn, else the document's current
// page.
IPDObjectPage* PDDefaultPage(IPDRecordDocument* doc);
// The object a key names on the page, else on the default page; null for the key -1 or when
// nothing answers.
CPDObject* PDFindObjectByKey(DWORD key, IPDObjectPage* page, IPDRecordDocument* doc);
// The given page, else the default page, else the page the document is loading.
IPDObjectPage* PDPageOrDocumentPage(IPDObjectPage* page, IPDRecordDocument* doc);

// Resolves a key once and keeps the result (never owned).
template <typename T>
T* PDResolveCached(T*& cache, DWORD key, IPDObjectPage* page, IPDRecordDocument* doc, WORD type) {
    if (!cache) {
        CPDObject* found = PDFindObjectByKey(key, page, doc);
        if (found && found->GetType() == type) {
            cache = static_cast<T*>(found);
        }
    }
    return cache;
}

// A brush key whose top seven bits are set stands for a solid colour (its low 24 bits).
inline bool PDIsDirectColorKey(DWORD key) {
    return key != kPDNoKey && key >= 0xFE000000u;
}

// Small helpers of the record family.
void PDColorFromDword(BYTE out[3], DWORD value);
BYTE PDLowByte(DWORD value);
SHORT PDSignExtendByte(BYTE value);
inline DWORD PDColorToDword(const BYTE color[3]) {
    return static_cast<DWORD>(color[0]) | (static_cast<DWORD>(color[1]) << 8) | (static_cast<DWORD>(color[2]) << 16);
}
