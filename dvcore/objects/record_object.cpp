// Page objects read field by field.
#include "record_object.h"

#include <algorithm>

#include "object_site.h"
#include "record_document.h"
#include "stored_object.h"

namespace {
// Moves page-object records between an archive and their fields, and finds the page or object a
// key refers to. ReadBody and ReadEarly put a bounded PDFieldReader around the record and pass it
// to the type's ReadFields; WriteBody and WriteEarly write the header and call WriteFields. The
// length width seen on reading is kept so that writing never narrows it. Look-ups without a page
// try the thread's drawing page first, which PDDrawingPage sets for its own lifetime.
constexpr BYTE kColorFormMask = kPDColorFirstIndexed | kPDColorSecondIndexed;

// Must match what ReadColorPair consumes for the same flags, as ColorPair checks the record's room
// with this size: 1 byte for two indexed colours, 4 for one, 2 x 3 = 6 for none.
int ColorPairBytes(BYTE flags) {
    bool first = (flags & kPDColorFirstIndexed) != 0;
    bool second = (flags & kPDColorSecondIndexed) != 0;
    if (first && second) {
        return 1;
    }
    return first || second ? 4 : 6;
}
}  // namespace

// The end is kept in 64 bits so that position plus length cannot wrap; a negative length counts as
// an empty record.
PDFieldReader::PDFieldReader(CPDArchive& ar, int length)
    : m_ar(ar), m_end(static_cast<int64_t>(ar.GetPosition()) + std::max(length, 0)) {}

int64_t PDFieldReader::Remaining() const {
    int64_t rest = m_end - m_ar.GetPosition();
    int64_t inArchive = PDRemainingBytes(m_ar);
    return std::max<int64_t>(0, std::min(rest, inArchive));
}

// Only checks the room and moves nothing. A size of 0 passes even at the record's end, and a
// failure stays, since m_ok is never set back to true.
bool PDFieldReader::Take(int64_t size) {
    if (!m_ok || size < 0 || size > Remaining()) {
        m_ok = false;
    }
    return m_ok;
}

bool PDFieldReader::Byte(BYTE& value) {
    return Take(1) && m_ar.Read(&value, 1) == 1;
}

bool PDFieldReader::Word(WORD& value) {
    DWORD v = 0;
    if (!Take(2) || !PDReadLittleEndian(m_ar, 2, v)) {
        return m_ok = false;
    }
    value = static_cast<WORD>(v);
    return true;
}

bool PDFieldReader::Short(SHORT& value) {
    WORD v = 0;
    if (!Word(v)) {
        return false;
    }
    value = static_cast<SHORT>(v);
    return true;
}

bool PDFieldReader::DWord(DWORD& value) {
    if (!Take(4) || !PDReadLittleEndian(m_ar, 4, value)) {
        return m_ok = false;
    }
    return true;
}

bool PDFieldReader::Bytes(void* data, int64_t size) {
    if (!Take(size)) {
        return false;
    }
    if (size > 0 && m_ar.Read(data, static_cast<int>(size)) != size) {
        return m_ok = false;
    }
    return true;
}

bool PDFieldReader::ColorPair(BYTE first[3], BYTE second[3], BYTE flags) {
    if (!Take(ColorPairBytes(flags))) {
        return false;
    }
    m_ar.ReadColorPair(first, second, flags);
    return true;
}

void PDWriteColorPair(CPDArchive& ar, CPDRecordHeader& header, const BYTE first[3], const BYTE second[3]) {
    // Form bits left from an earlier write would make a reader take the wrong number of bytes, so
    // they are cleared before the new form is added.
    header.m_flags = ar.WriteColorPair(first, second, static_cast<BYTE>(header.m_flags & ~kColorFormMask));
}

BYTE CPDRecordObject::FormatVersion() {
    return m_document ? m_document->GetFormatVersion() : kPDLatestFormatVersion;
}

int CPDRecordObject::LengthWidth() {
    // A record read with width 2 whose type now chooses 1 is still written with 2; a new object
    // has 0 here, so its own choice counts.
    return std::max(m_readWidth, ChooseLengthWidth());
}

bool CPDRecordObject::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    m_readWidth = m_header.LengthWidth();
    PDFieldReader in(ar, length);
    return ReadFields(in, false) && in.Ok();
}

bool CPDRecordObject::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, LengthWidth());
    WriteFields(ar, false);
    return true;
}

bool CPDRecordObject::ReadEarly(CPDArchive& ar) {
    DWORD body = 0;
    if (!PDReadEarlyHeader(ar, m_header, &body)) {
        return false;
    }
    m_readWidth = m_header.LengthWidth();
    int start = ar.GetPosition();
    PDFieldReader in(ar, static_cast<int>(body));
    if (!ReadFields(in, true) || !in.Ok()) {
        // Moves past the failed record so that the archive stands at the next one: with start 100
        // and a 40-byte body it goes to 140.
        ar.Seek(kPDSeekBegin, start + static_cast<int>(body));
        return false;
    }
    int used = ar.GetPosition() - start;
    if (used < static_cast<int>(body)) {
        // Bytes a newer writer added are carried back.
        ReadExtraBytes(ar, m_document, static_cast<int>(body) - used);
    }
    return true;
}

bool CPDRecordObject::WriteEarly(CPDArchive& ar) {
    PDWriteEarlyRecord(ar, m_header, LengthWidth(), [&] {
        WriteFields(ar, true);
        // The extra bytes follow the fields, the same order in which ReadEarly takes them.
        WriteExtraBytes(ar, m_document);
    });
    return true;
}

namespace {

// Each thread draws its own page: the print thread beside the interface's.
thread_local IPDObjectPage* t_drawingPage = nullptr;

}  // namespace

// The previous page is kept even when the given one is null, so the destructor can restore it
// unconditionally and scopes can nest.
PDDrawingPage::PDDrawingPage(IPDObjectPage* page) : m_previous(t_drawingPage) {
    if (page) {
        t_drawingPage = page;
    }
}

PDDrawingPage::~PDDrawingPage() { t_drawingPage = m_previous; }

IPDObjectPage* PDDefaultPage(IPDRecordDocument* doc) {
    if (t_drawingPage) {
        return t_drawingPage;
    }
    auto* document = dynamic_cast<CPDObjectDocument*>(doc);
    return document ? document->GetCurrentObjectPage() : nullptr;
}

CPDObject* PDFindObjectByKey(DWORD key, IPDObjectPage* page, IPDRecordDocument* doc) {
    if (key == kPDNoKey) {
        return nullptr;
    }
    // The default page stands in only for a missing page; a key not found on a given page is not
    // looked up elsewhere.
    if (!page) {
        page = PDDefaultPage(doc);
    }
    return page ? page->GetObjectByKey(static_cast<int>(key)) : nullptr;
}

IPDObjectPage* PDPageOrDocumentPage(IPDObjectPage* page, IPDRecordDocument* doc) {
    if (page) {
        return page;
    }
    if (IPDObjectPage* drawn = PDDefaultPage(doc)) {
        return drawn;
    }
    auto* document = dynamic_cast<CPDObjectDocument*>(doc);
    return document ? document->GetWorkingObjectPage() : nullptr;
}

// Low byte first, the reverse of PDColorToDword: 0x00332211 gives 0x11, 0x22, 0x33, and the top
// byte is dropped.
void PDColorFromDword(BYTE out[3], DWORD value) {
    out[0] = static_cast<BYTE>(value);
    out[1] = static_cast<BYTE>(value >> 8);
    out[2] = static_cast<BYTE>(value >> 16);
}

BYTE PDLowByte(DWORD value) {
    return static_cast<BYTE>(value);
}

SHORT PDSignExtendByte(BYTE value) {
    return static_cast<SHORT>(static_cast<signed char>(value));
}
