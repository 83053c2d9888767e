// A nested record of type code 0 and key 0 inside a shape-property record: in the latest
// form a complete page object of its own, in the early form its fields alone.
#pragma once

#include <windows.h>

#include "page_object.h"
#include "stored_object.h"
#include "record_fields.h"

inline constexpr int kPDSmallLengthWidth = 1;
inline constexpr int kPDWideLengthWidth = 4;

class CPDFieldPart : public CPDObject {
public:
    explicit CPDFieldPart(int lengthWidth = kPDSmallLengthWidth) : m_lengthWidth(lengthWidth) {}

    // The fields in stored order; latest is false for the early form.
    virtual void Fields(PDFieldCursor& c, bool latest) = 0;

    bool ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) override {
        PDFieldCursor c = PDFieldCursor::Reader(ar, length);
        Fields(c, true);
        return c.Ok();
    }
    bool WriteBody(CPDArchive& ar, IPDRecordDocument*) override {
        WriteHeaderOnly(ar, m_lengthWidth);
        PDFieldCursor c = PDFieldCursor::Writer(ar);
        Fields(c, true);
        return true;
    }
    bool ReadEarly(CPDArchive& ar) override {
        PDFieldCursor c = PDFieldCursor::Reader(ar, PDRemainingBytes(ar));
        Fields(c, false);
        return c.Ok();
    }
    bool WriteEarly(CPDArchive& ar) override {
        PDFieldCursor c = PDFieldCursor::Writer(ar);
        Fields(c, false);
        return true;
    }
    bool AttachDocument(IPDRecordDocument* doc) override {
        m_document = doc;
        return true;
    }

    // Latest form as a nested object, early form as the fields on the owner's cursor.
    bool ReadNested(PDFieldCursor& owner, bool latest) {
        if (!latest) {
            Fields(owner, false);
            return owner.Ok();
        }
        if (!owner.Ok() || !Read(owner.Archive(), kPDModeLatest)) {
            owner.Fail();
            return false;
        }
        if (owner.Archive().GetPosition() > owner.End()) {
            owner.Fail();
        }
        return owner.Ok();
    }
    bool WriteNested(PDFieldCursor& owner, bool latest) {
        if (latest) {
            return Write(owner.Archive(), kPDModeLatest);
        }
        Fields(owner, false);
        return true;
    }

protected:
    int m_lengthWidth;
};

// A nested record holding its own bytes, stored as fixed runs.
template <int Size>
class CPDFixedPart : public CPDFieldPart {
public:
    BYTE* Data() { return m_data; }
    const BYTE* Data() const { return m_data; }
    bool SameData(const CPDFixedPart& other) const { return std::memcmp(m_data, other.m_data, Size) == 0; }

protected:
    BYTE m_data[Size] = {};
};

// Reads an early record's header and hands its body to read; the archive is left at the
// record's end, so bytes the fields did not name are skipped.
template <typename BodyFn>
bool PDReadEarlyFields(CPDArchive& ar, CPDRecordHeader& header, BodyFn read) {
    DWORD body = 0;
    if (!PDReadEarlyHeader(ar, header, &body)) {
        return false;
    }
    PDFieldCursor c = PDFieldCursor::Reader(ar, static_cast<int>(body));
    bool ok = read(c);
    c.SkipToEnd();
    return ok && c.Ok();
}

// Writes an early record whose body is written by write on a field cursor.
template <typename BodyFn>
bool PDWriteEarlyFields(CPDArchive& ar, CPDRecordHeader& header, int lengthWidth, BodyFn write) {
    bool ok = true;
    PDWriteEarlyRecord(ar, header, lengthWidth, [&] {
        PDFieldCursor c = PDFieldCursor::Writer(ar);
        ok = write(c);
    });
    return ok;
}
