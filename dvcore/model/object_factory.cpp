// The page-object factory.
#include "object_factory.h"

#include <array>
#include <atomic>
#include <new>

#include "archive.h"
#include "doc_base.h"
#include "object_types.h"
#include "record_header.h"
#include "stored_object.h"

namespace {

// A failed allocation gives null instead of throwing; CreateObjectByType tests for it before it
// binds the document.
template <typename T>
CPDObject* Make() {
    return new (std::nothrow) T();
}

// One entry per type code a maker can be named for; the codes in use are below 256.
constexpr WORD kMakerTypes = 256;
// The entries start as null, which means no maker. The release store and acquire load pair up, so
// a thread that sees a maker also sees what was set up before it was registered.
std::array<std::atomic<PDObjectMaker>, kMakerTypes> g_makers{};

CPDObject* MakeByType(CPDDocBase* doc, WORD type, BYTE kind, BYTE subtype) {
    if (type == kPDTypeNone) {
        return nullptr;
    }
    if (PDObjectMaker maker = PDGetObjectMaker(type)) {
        return maker(doc, type, kind, subtype);
    }
    return Make<CPDUnknownObject>();
}

// The byte at the given distance after the record header, or 0 when the record ends first:
// the bytes of the record that follows never choose the class.
BYTE ReadShapeByte(CPDArchive& ar, CPDDocBase* doc, BYTE mode, int skip) {
    CPDRecordHeader header;
    BYTE headerLength = header.Read(ar, doc, mode);
    // Computed in 64 bits, so a record length smaller than the header gives a negative body, not a
    // huge one. A record of 30 bytes with an 8-byte header has 22 bytes of body, and a byte at
    // distance 24 is then answered as 0.
    int64_t body = static_cast<int64_t>(header.m_recordLength) - headerLength;
    if (!header.IsComplete() || PDRemainingBytes(ar) <= skip || body <= skip) {
        return 0;
    }
    ar.Seek(kPDSeekCurrent, skip);
    BYTE value = 0;
    ar.ReadByte(value);
    return value;
}

}  // namespace

void PDRegisterObjectMaker(WORD type, PDObjectMaker maker) {
    // Codes from 256 up are dropped without notice, and PDGetObjectMaker answers null for them, so
    // such records become unknown objects.
    if (type < kMakerTypes) {
        g_makers[type].store(maker, std::memory_order_release);
    }
}

PDObjectMaker PDGetObjectMaker(WORD type) {
    return type < kMakerTypes ? g_makers[type].load(std::memory_order_acquire) : nullptr;
}

CPDObject* CreateObjectByType(CPDDocBase* doc, WORD type, BYTE kind, BYTE subtype) {
    CPDObject* object = MakeByType(doc, type, kind, subtype);
    if (object) {
        // The document is set even when it is null; AttachDocument runs only with a real one.
        object->SetDocument(doc);
        if (doc) {
            object->AttachDocument(doc);
        }
    }
    return object;
}

// The early form starts with the type as one byte. The other form has the flags in its second byte
// and the type after them, as a word or a byte depending on kPDHeaderWideType.
WORD PeekRecordType(CPDArchive& ar, CPDDocBase* doc, BYTE mode) {
    int start = ar.GetPosition();
    WORD type = 0;
    BYTE first = 0;
    if (PDUsesEarlyForm(mode, doc)) {
        ar.ReadByte(first);
        type = first;
    } else {
        BYTE flags = 0;
        ar.ReadByte(first).ReadByte(flags);
        if (flags & kPDHeaderWideType) {
            ar.ReadWord(type);
        } else {
            BYTE narrow = 0;
            ar.ReadByte(narrow);
            type = narrow;
        }
    }
    ar.Seek(kPDSeekBegin, start);
    return type;
}

// Only chooses the class and creates the object; the record's content is left for the object's own
// Read, which is why the archive goes back to the start.
CPDObject* ReadObject(CPDArchive& ar, CPDDocBase* doc, BYTE mode) {
    int start = ar.GetPosition();
    WORD type = PeekRecordType(ar, doc, mode);
    BYTE kind = 0;
    BYTE subtype = 0;
    if (type == kPDTypeShape) {
        kind = ReadShapeByte(ar, doc, mode, 0);
        if (kind == kPDShapeKindAuto) {
            // ReadShapeByte parses the record header again, so it has to begin at the record's
            // start each time.
            ar.Seek(kPDSeekBegin, start);
            subtype = ReadShapeByte(ar, doc, mode, kPDShapeBaseBytes);
        }
    }
    ar.Seek(kPDSeekBegin, start);
    return CreateObjectByType(doc, type, kind, subtype);
}
