// A nested record of type code 0 and key 0 inside a shape-property record: in the latest
// form a complete page object of its own, in the early form its fields alone.
#pragma once

#include <windows.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <new>

#include "page_object.h"
#include "record_document.h"
#include "stored_object.h"
#include "record_fields.h"

inline constexpr int kPDSmallLengthWidth = 1;
inline constexpr int kPDWideLengthWidth = 4;

// Bytes of a newer format the object keeps for writing back.
inline int64_t PDKeptBytes(const CPDBase& holder, IPDRecordDocument* doc) {
    IPDExtraStore* store = doc && holder.GetExtraId() != kPDNoExtraBytes ? doc->GetExtraStore() : nullptr;
    DWORD size = 0;
    return store && store->GetRecord(holder.GetExtraId(), &size) ? size : 0;
}
inline int64_t PDKeptBytes(CPDObject& object) {
    return PDKeptBytes(object, object.GetDocument());
}

// Writes a latest-form record: the header placeholder with the narrowest length width from
// width up that holds the record (kept bytes of a newer format can outgrow the usual
// width), then the body that write produces on a field cursor.
template <typename BodyFn>
bool PDWriteLatestRecord(CPDObject& object, CPDArchive& ar, int width, BodyFn write) {
    CPDMemArchive body;
    PDFieldCursor c = PDFieldCursor::Writer(body);
    bool ok = write(c);
    // The header keeps its trailing bytes apart from the body's; its count may name more
    // bytes than the archive held, so what was kept is counted.
    int64_t headerKept = PDKeptBytes(object.Header(), object.GetDocument());
    int64_t rest = static_cast<int64_t>(body.GetLength()) + PDKeptBytes(object) + headerKept;
    int64_t total = rest + 12;
    int needed = total > 0xFFFFFFFFLL ? 4 : PDIntegerWidth(static_cast<DWORD>(total));
    if (headerKept > 0) {
        // Such a header may already be near the 255 bytes its length byte can say: the
        // narrowest width that holds the exact length, so no spare byte pushes it over.
        const CPDRecordHeader& h = object.Header();
        int fixed = 2 + (h.m_type > 0xFF ? 2 : 1) + PDIntegerWidth(h.m_key);
        for (needed = 1; needed < 4 && PDIntegerWidth(static_cast<DWORD>(std::min<int64_t>(rest + fixed + needed, 0xFFFFFFFFLL))) > needed; ++needed) {
        }
    }
    object.WriteHeaderOnly(ar, needed > width ? needed : width);
    if (body.GetLength() > 0) {
        ar.Write(body.GetData(), body.GetLength());
    }
    return ok;
}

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
        return PDWriteLatestRecord(*this, ar, m_lengthWidth, [&](PDFieldCursor& c) {
            Fields(c, true);
            return true;
        });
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

// A record whose body is a run of fields that one procedure reads and writes, in both forms.
class CPDFieldRecord : public CPDObject {
public:
    bool ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) override {
        PDFieldCursor c = PDFieldCursor::Reader(ar, length);
        return Body(c, true) && c.Ok();
    }
    bool WriteBody(CPDArchive& ar, IPDRecordDocument*) override {
        PrepareWrite();
        return PDWriteLatestRecord(*this, ar, LengthWidth(true), [&](PDFieldCursor& c) { return Body(c, true); });
    }
    bool ReadEarly(CPDArchive& ar) override {
        return PDReadEarlyFields(ar, m_header, [&](PDFieldCursor& c) { return Body(c, false); });
    }
    bool WriteEarly(CPDArchive& ar) override {
        PrepareWrite();
        return PDWriteEarlyFields(ar, m_header, LengthWidth(false), [&](PDFieldCursor& c) { return Body(c, false); });
    }

protected:
    // The fields in stored order; false when they cannot be read or written.
    virtual bool Body(PDFieldCursor& c, bool latest) = 0;
    virtual int LengthWidth(bool latest) = 0;
    virtual void PrepareWrite() {}
};

// A record object holding one fixed-size record, compared byte for byte and cloned whole.
template <typename Derived, WORD Type, int Size>
class CPDFixedRecordObject : public CPDFieldRecord {
public:
    CPDFixedRecordObject() { m_header.m_type = Type; }

    BYTE* GetRecord() { return m_record; }
    const BYTE* GetRecord() const { return m_record; }
    void SetRecord(const BYTE* record) {
        if (record) {
            std::memcpy(m_record, record, Size);
        }
    }
    bool IsEqual(const CPDObject* other) override {
        auto* same = dynamic_cast<const Derived*>(other);
        return same && same->GetType() == GetType() && std::memcmp(same->GetRecord(), m_record, Size) == 0;
    }
    // Null when memory is out.
    Derived* Clone() {
        auto* copy = new (std::nothrow) Derived();
        if (copy) {
            copy->SetDocument(m_document);
            copy->SetRecord(m_record);
        }
        return copy;
    }

protected:
    alignas(4) BYTE m_record[Size] = {};
};
