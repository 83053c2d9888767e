// The stored page header and its transition with sound.
#include "page_header.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "archive.h"
#include "archive_patch.h"
#include "encoded_record.h"
#include "log.h"
#include "message_box.h"
#include "record_document.h"
#include "record_header.h"

namespace {

// Reads and writes the stored page header: fixed fields, a transition record with a sound record
// nested in it, then title, notes, preserved bytes and table references. ReadEx and WriteEx choose
// between an early form, where transition and sound are bare fields, and the latest form, where
// each is a record with its own header. Reading goes through ReadFields, which reports in a
// PDHeaderLayout where the known items end, so that ReadEx can keep the bytes beyond them. Writing
// puts placeholders in the fixed fields and patches them as the texts and references are placed;
// the header's own size is corrected last.
constexpr int kSmallRecordLengthWidth = 1;
// One byte of flags, four of advance, one of speed, two of effect and one of option.
constexpr int kTransitionFieldBytes = 9;
constexpr int kSoundFieldBytes = 5;
// Flags to value H: the fixed fields after the transition.
constexpr int kFieldsAfterTransition = 37;

bool UsesEarlyHeader(BYTE mode, IPDRecordDocument* doc) {
    // A rewrite goes by the document's format version alone, and without a document it takes the
    // latest form.
    if (mode == kPDModeRewrite) {
        return doc && doc->GetFormatVersion() < kPDLatestFormatVersion;
    }
    return PDUsesEarlyForm(mode, doc);
}

// Fills the rest of a record rewritten in place: its kept bytes, or a skip to its old end.
void PadRecord(CPDObject& object, CPDArchive& ar, int start) {
    int end = start + static_cast<int>(object.Header().m_recordLength);
    if (ar.GetPosition() < end && !object.WriteExtraBytes(ar, object.GetDocument())) {
        ar.Seek(kPDSeekBegin, end);
    }
}

// The session codec's buffer, released on every path.
struct HeaderCodecBuffer {
    const PDRecordCodec* codec = nullptr;
    void* data = nullptr;
    int size = 0;
    ~HeaderCodecBuffer() {
        if (data && codec && codec->release) {
            codec->release(data);
        }
    }
};

// The codec when the text's bit is set in the mask and the sharing layer has one.
const PDRecordCodec* TextCodec(int encodeMask, int bit) {
    const PDRecordCodec* codec = (encodeMask & bit) ? PDGetRecordCodec() : nullptr;
    // A codec lacking either direction counts as none, and the text is then handled as plain
    // characters.
    return codec && codec->encode && codec->decode ? codec : nullptr;
}

// Characters at start + offset when they lie wholly in the archive; through the codec, the
// stored bytes decoded (false when they do not decode).
bool ReadText(CPDArchive& ar, int start, WORD length, WORD offset, std::u16string& out,
              const PDRecordCodec* codec = nullptr) {
    out.clear();
    // A zero length or the no-offset mark means an empty text, which is not an error.
    if (length == 0 || offset == kPDNoStringOffset) {
        return true;
    }
    int64_t at = static_cast<int64_t>(start) + offset;
    // Computed in 64 bits and checked before any seek. A header at 1000 with offset 72 and length
    // 5 needs the archive to reach 1082.
    if (at + static_cast<int64_t>(length) * 2 > ar.GetLength()) {
        return false;
    }
    ar.Seek(kPDSeekBegin, static_cast<int>(at));
    if (codec) {
        std::vector<BYTE> stored(static_cast<size_t>(length) * 2);
        HeaderCodecBuffer decoded{codec};
        if (ar.Read(stored.data(), static_cast<int>(stored.size())) != static_cast<int>(stored.size()) ||
            !codec->decode(stored.data(), static_cast<int>(stored.size()), &decoded.data, &decoded.size) ||
            !decoded.data || decoded.size < 0) {
            return false;
        }
        const auto* bytes = static_cast<const BYTE*>(decoded.data);
        // The decoded size sets the text's length, which may differ from the stored one.
        // Characters are put together low byte first, and an odd last byte is dropped.
        out.resize(static_cast<size_t>(decoded.size / 2));
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
        return true;
    }
    out.resize(length);
    for (char16_t& c : out) {
        WORD unit = 0;
        ar.ReadWord(unit);
        c = static_cast<char16_t>(unit);
    }
    return true;
}

// The slot is the archive position of the offset field, while the offset stored there counts from
// the header's start. An empty text leaves the slot with the no-offset mark WriteFields put there.
// The code relies on PDPatchAt leaving the archive position at the end of the data.
void WriteText(CPDArchive& ar, int start, int slot, const std::u16string& text,
               const PDRecordCodec* codec = nullptr) {
    if (text.empty()) {
        return;
    }
    if (codec) {
        // The length slot lies before the offset slot; it counts encoded bytes over two, and
        // a text that does not encode goes with length 0.
        CPDMemArchive plain;
        for (char16_t c : text) {
            plain.WriteWord(static_cast<WORD>(c));
        }
        HeaderCodecBuffer encoded{codec};
        if (!codec->encode(plain.GetData(), plain.GetLength(), &encoded.data, &encoded.size) || !encoded.data ||
            encoded.size < 2 || encoded.size / 2 > 0xFFFF) {
            PDPatchAt(ar, slot - 2, static_cast<WORD>(0));
            return;
        }
        PDPatchAt(ar, slot - 2, static_cast<WORD>(encoded.size / 2));
        PDPatchAt(ar, slot, static_cast<WORD>(ar.GetPosition() - start));
        ar.Write(encoded.data, encoded.size / 2 * 2);
        return;
    }
    PDPatchAt(ar, slot, static_cast<WORD>(ar.GetPosition() - start));
    for (char16_t c : text) {
        ar.WriteWord(static_cast<WORD>(c));
    }
}

}  // namespace

bool CPDTransitionSound::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    return true;
}

// Only a body that is too short is refused; a longer one is accepted and its first five bytes are
// used.
bool CPDTransitionSound::ReadBody(CPDArchive& ar, IPDRecordDocument*, int length) {
    if (length < kSoundFieldBytes) {
        return false;
    }
    ar.ReadByte(*m_flag).ReadDWord(*m_ref);
    return true;
}

void CPDTransitionSound::WriteFields(CPDArchive& ar) {
    ar.WriteByte(*m_flag).WriteDWord(*m_ref);
}

bool CPDTransitionSound::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    WriteHeaderOnly(ar, kSmallRecordLengthWidth);
    WriteFields(ar);
    return true;
}

// The early form has no record header to give a length, so the bytes left in the archive are
// checked instead.
bool CPDTransitionSound::ReadEarly(CPDArchive& ar) {
    if (PDRemainingBytes(ar) < kSoundFieldBytes) {
        return false;
    }
    ar.ReadByte(*m_flag).ReadDWord(*m_ref);
    return true;
}

bool CPDTransitionSound::WriteEarly(CPDArchive& ar) {
    WriteFields(ar);
    return true;
}

// Writes over a sound record at its old size, so that the data behind it does not move.
void CPDTransitionSound::WriteInPlace(CPDArchive& ar) {
    int start = ar.GetPosition();
    m_header.WritePadded(ar, m_document);
    WriteFields(ar);
    PadRecord(*this, ar, start);
}

// Passes the document on to the nested sound, which needs it before it is read or written as a
// record.
bool CPDPageTransition::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    m_sound.SetDocument(doc);
    return m_sound.AttachDocument(doc);
}

bool CPDPageTransition::ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) {
    // The length covers the sound record too, but only the transition's own nine bytes are checked
    // here; the sound's Read judges the rest.
    if (length < kTransitionFieldBytes) {
        return false;
    }
    ar.ReadByte(m_info->flags).ReadDWord(m_info->advance).ReadByte(m_info->speed);
    ar.ReadWord(m_info->effect).ReadByte(m_info->option);
    AttachDocument(doc);
    // The sound is read in the latest form whatever the caller's mode, because a transition that
    // has a body is itself in that form. WriteBody does the same.
    return m_sound.Read(ar, kPDModeLatest);
}

// This order must match ReadBody and ReadEarly, which read the same five fields back one by one.
void CPDPageTransition::WriteFields(CPDArchive& ar) {
    ar.WriteByte(m_info->flags).WriteDWord(m_info->advance).WriteByte(m_info->speed);
    ar.WriteWord(m_info->effect).WriteByte(m_info->option);
}

bool CPDPageTransition::WriteBody(CPDArchive& ar, IPDRecordDocument* doc) {
    WriteHeaderOnly(ar, kSmallRecordLengthWidth);
    WriteFields(ar);
    AttachDocument(doc);
    return m_sound.Write(ar, kPDModeLatest);
}

bool CPDPageTransition::ReadEarly(CPDArchive& ar) {
    if (PDRemainingBytes(ar) < kTransitionFieldBytes) {
        return false;
    }
    ar.ReadByte(m_info->flags).ReadDWord(m_info->advance).ReadByte(m_info->speed);
    ar.ReadWord(m_info->effect).ReadByte(m_info->option);
    // The sound's five bytes follow directly, so the early form takes 14 bytes in all.
    return m_sound.ReadEarly(ar);
}

bool CPDPageTransition::WriteEarly(CPDArchive& ar) {
    WriteFields(ar);
    return m_sound.WriteEarly(ar);
}

void CPDPageTransition::WriteInPlace(CPDArchive& ar) {
    int start = ar.GetPosition();
    m_header.WritePadded(ar, m_document);
    WriteFields(ar);
    // The sound is padded to its old size first, and the transition, which contains it, after
    // that.
    m_sound.WriteInPlace(ar);
    PadRecord(*this, ar, start);
}

// A null title clears the text, and a long one is cut at kPDTitleMax characters.
void CPDPageHeader::SetTitle(const WCHAR* title) {
    m_title.clear();
    for (int i = 0; title && title[i] && i < kPDTitleMax; ++i) {
        m_title.push_back(title[i]);
    }
}

// Copies by count, so a null character within the length is kept. Null notes or a length of zero
// or less clear the text.
void CPDPageHeader::SetNotes(const WCHAR* notes, int length) {
    m_notes.clear();
    if (notes && length > 0) {
        m_notes.assign(notes, static_cast<size_t>(length < kPDHeaderTextMax ? length : kPDHeaderTextMax));
    }
}

// Should several rotation bits be set, the smallest angle wins.
int CPDPageHeader::GetRotation() const {
    if (m_flags & kPDPageRotate90) {
        return 90;
    }
    if (m_flags & kPDPageRotate180) {
        return 180;
    }
    if (m_flags & kPDPageRotate270) {
        return 270;
    }
    return 0;
}

void CPDPageHeader::SetRotation(int degrees) {
    // The three bits exclude each other, so all are cleared first. Any angle other than 90, 180 or
    // 270, such as 360 or -90, leaves the page unrotated.
    m_flags &= ~(kPDPageRotate90 | kPDPageRotate180 | kPDPageRotate270);
    if (degrees == 90) {
        m_flags |= kPDPageRotate90;
    } else if (degrees == 180) {
        m_flags |= kPDPageRotate180;
    } else if (degrees == 270) {
        m_flags |= kPDPageRotate270;
    }
}

WORD CPDPageHeader::GetTableRef(WORD index) const {
    return index < m_tableRefs.GetSize() ? static_cast<WORD>(m_tableRefs.GetAt(index)) : 0xFFFF;
}

// Keeps the references ascending and without duplicates by searching from the end. With 2, 5, 9 in
// the list, 7 goes in before 9, while 5 is found and refused. False also means that the insertion
// failed.
bool CPDPageHeader::AddTableRef(WORD id) {
    int count = m_tableRefs.GetSize();
    int at = count;
    while (at > 0 && m_tableRefs.GetAt(at - 1) >= id) {
        if (m_tableRefs.GetAt(at - 1) == id) {
            return false;
        }
        --at;
    }
    return m_tableRefs.InsertAt(at, id) != 0;
}

// Reads every item of the header at its stored place and fills the layout for ReadEx. False may
// leave some members already overwritten, so the header must not be used after a failure.
bool CPDPageHeader::ReadFields(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode, PDHeaderLayout* layout,
                               int encodeMask) {
    int start = ar.GetPosition();
    WORD values[9] = {};
    ar.ReadWord(m_headerSize).ReadDWord(m_bodySize);
    for (WORD& v : values) {
        ar.ReadWord(v);
    }
    m_pageNumber = values[0];
    m_left = static_cast<SHORT>(values[1]);
    m_top = static_cast<SHORT>(values[2]);
    m_right = static_cast<SHORT>(values[3]);
    m_bottom = static_cast<SHORT>(values[4]);
    // Each extent is stored as two words, low word first: 0x86A0 and 0x0001 give 100000.
    m_extent[0] = static_cast<LONG>(values[5] | (static_cast<DWORD>(values[6]) << 16));
    m_extent[1] = static_cast<LONG>(values[7] | (static_cast<DWORD>(values[8]) << 16));
    m_transition.SetDocument(doc);
    m_transition.AttachDocument(doc);
    if (PDRemainingBytes(ar) <= 0 || !m_transition.Read(ar, mode)) {
        PDDebugInfo("Read Transition of PageHeader error,or error data,must cancel the follow operation");
        return false;
    }
    WORD titleLength = 0;
    WORD titleOffset = 0;
    WORD notesLength = 0;
    WORD notesOffset = 0;
    WORD refCount = 0;
    WORD refOffset = 0;
    DWORD next = 0;
    DWORD body = 0;
    DWORD store = 0;
    DWORD valueH = 0;
    if (PDRemainingBytes(ar) < kFieldsAfterTransition) {
        return false;
    }
    ar.ReadDWord(m_flags).ReadWord(titleLength).ReadWord(titleOffset).ReadWord(notesLength).ReadWord(notesOffset);
    ar.ReadByte(m_packed).ReadDWord(m_unpackedSize).ReadWord(refCount).ReadWord(refOffset);
    // Slots are counted from the header's start so that single fields can be found again later.
    // The store offset lies 8 bytes on, behind the next-header and body offsets.
    m_nextSlot = ar.GetPosition() - start;
    m_storeSlot = m_nextSlot + 8;
    ar.ReadDWord(next).ReadDWord(body).ReadDWord(store).ReadDWord(valueH);
    m_nextHeaderOffset = static_cast<int>(next);
    m_bodyOffset = static_cast<int>(body);
    m_storeOffset = static_cast<int>(store);
    m_valueH = static_cast<int>(valueH);
    // The references must fill the header exactly from their offset to its end: a header of 120
    // bytes with four references needs offset 112. The encode mask only decides which message box
    // reports a mismatch.
    if (refCount != 0 && m_headerSize - refOffset != 2 * refCount) {
        PDDebugInfo("CPDPageHeader: the table references do not end the header (message %d)",
                    kPDTableRefMismatchMessage);
        if (encodeMask != 0) {
            PDMessageBoxIdCaption(kPDTableRefMismatchMessage, kPDTableRefMismatchCaption, MB_ICONEXCLAMATION);
        } else {
            PDMessageBoxId(kPDTableRefMismatchMessage, MB_ICONEXCLAMATION);
        }
        return false;
    }
    // Starts at the end of the fixed fields and moves out to the end of whichever text reaches
    // furthest.
    layout->itemsEnd = ar.GetPosition();
    if (!ReadText(ar, start, titleLength, titleOffset, m_title, TextCodec(encodeMask, kPDEncodedTitle)) ||
        !ReadText(ar, start, notesLength, notesOffset, m_notes, TextCodec(encodeMask, kPDEncodedNotes))) {
        PDDebugInfo("CPDPageHeader: title or notes lie outside the data");
        return false;
    }
    // Text past what a header can hold is not kept, so that a save stays readable.
    if (m_title.size() > static_cast<size_t>(kPDHeaderTextMax)) {
        m_title.resize(kPDHeaderTextMax);
    }
    if (m_notes.size() > static_cast<size_t>(kPDHeaderTextMax)) {
        m_notes.resize(kPDHeaderTextMax);
    }
    if (!m_title.empty()) {
        // Uses the stored length, not the size of the string, which may have been cut or decoded
        // to another length. Otherwise text bytes could be taken for preserved ones.
        layout->itemsEnd = std::max(layout->itemsEnd, start + titleOffset + 2 * titleLength);
    }
    if (!m_notes.empty()) {
        layout->itemsEnd = std::max(layout->itemsEnd, start + notesOffset + 2 * notesLength);
    }
    m_tableRefs.RemoveAll();
    // -1 tells ReadEx that the header has no references, so that its end is taken from the header
    // size instead.
    layout->refsStart = -1;
    if (refCount != 0 && refOffset != kPDNoStringOffset) {
        layout->refsStart = start + refOffset;
        if (static_cast<int64_t>(layout->refsStart) + 2 * refCount > ar.GetLength()) {
            return false;
        }
        ar.Seek(kPDSeekBegin, layout->refsStart);
        for (WORD i = 0; i < refCount; ++i) {
            WORD id = 0;
            ar.ReadWord(id);
            // Repeated ids are dropped and the rest sorted, so the list may end up shorter than
            // the stored count.
            AddTableRef(id);
        }
    }
    return true;
}

bool CPDPageHeader::Read(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode) { return ReadEx(ar, doc, mode, 0); }

bool CPDPageHeader::ReadEx(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode, int encodeMask) {
    int start = ar.GetPosition();
    // Forgets bytes kept by an earlier read, which would otherwise be written out with this
    // header.
    m_extraId = kPDNoExtraBytes;
    PDHeaderLayout layout;
    // The early form returns straight after its fields: it keeps no unknown bytes and does not
    // move the archive to the header's end.
    if (PDUsesEarlyForm(mode, doc)) {
        if (!ReadFields(ar, doc, kPDModeEarly, &layout, encodeMask)) {
            PDDebugInfo("Read Page Header error by Early, must cancel the follow operation");
            return false;
        }
        return true;
    }
    if (!ReadFields(ar, doc, kPDModeLatest, &layout, encodeMask)) {
        PDDebugInfo("Read Page Header::Do_Read_Core error by lastest, must cancel the follow operation");
        return false;
    }
    int end = start + m_headerSize;
    // Without references, a header that claims to end before its own items is refused. With
    // references, their place was already checked against the header size in ReadFields.
    if (end < layout.itemsEnd && layout.refsStart < 0) {
        PDDebugInfo("m_struPDPageHeader.HeaderSize error, must cancel the follow operation");
        return false;
    }
    // Bytes of a newer format lie after the known items, ahead of the table references
    // (which end the header).
    int keptEnd = layout.refsStart >= 0 ? layout.refsStart : end;
    // With items ending at 100 and references starting at 112, the 12 bytes between are kept and
    // written back by WriteFields.
    if (keptEnd > layout.itemsEnd) {
        ar.Seek(kPDSeekBegin, layout.itemsEnd);
        ReadExtraBytes(ar, doc, keptEnd - layout.itemsEnd);
    }
    // Leaves the archive behind the header for the next reader, but not beyond the end of the
    // data.
    ar.Seek(kPDSeekBegin, std::min(std::max(end, layout.itemsEnd), ar.GetLength()));
    return true;
}

void CPDPageHeader::WriteFields(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode, bool early, int encodeMask) {
    int start = ar.GetPosition();
    ar.WriteWord(m_headerSize).WriteDWord(m_bodySize).WriteWord(m_pageNumber);
    ar.WriteWord(static_cast<WORD>(m_left)).WriteWord(static_cast<WORD>(m_top));
    ar.WriteWord(static_cast<WORD>(m_right)).WriteWord(static_cast<WORD>(m_bottom));
    for (LONG extent : m_extent) {
        ar.WriteWord(static_cast<WORD>(extent & 0xFFFF)).WriteWord(static_cast<WORD>((static_cast<DWORD>(extent) >> 16)));
    }
    // A transition that already has a document keeps it.
    if (!m_transition.GetDocument()) {
        m_transition.SetDocument(doc);
        m_transition.AttachDocument(doc);
    }
    if (early) {
        m_transition.Write(ar, kPDModeEarly);
    } else if (mode == kPDModeRewrite && m_transition.Header().m_headerLength != 0) {
        m_transition.WriteInPlace(ar);
    } else {
        m_transition.Write(ar, kPDModeLatest);
    }
    ar.WriteDWord(m_flags).WriteWord(static_cast<WORD>(m_title.size()));
    // The slots are noted here because the texts' places are not known until the fixed fields are
    // done.
    int titleSlot = ar.GetPosition();
    ar.WriteWord(kPDNoStringOffset).WriteWord(static_cast<WORD>(m_notes.size()));
    int notesSlot = ar.GetPosition();
    ar.WriteWord(kPDNoStringOffset).WriteByte(m_packed).WriteDWord(m_unpackedSize);
    int refSlot = ar.GetPosition();
    // These defaults remain when there are no references, and ReadFields takes a zero count as
    // none.
    ar.WriteWord(0).WriteWord(kPDNoStringOffset);
    ar.WriteDWord(static_cast<DWORD>(m_nextHeaderOffset)).WriteDWord(static_cast<DWORD>(m_bodyOffset));
    ar.WriteDWord(static_cast<DWORD>(m_storeOffset)).WriteDWord(static_cast<DWORD>(m_valueH));
    WriteText(ar, start, titleSlot, m_title, TextCodec(encodeMask, kPDEncodedTitle));
    WriteText(ar, start, notesSlot, m_notes, TextCodec(encodeMask, kPDEncodedNotes));
    // Preserved bytes go after the texts and before the references, where ReadEx looks for them.
    // The early form has no place for them.
    if (!early) {
        WriteExtraBytes(ar, doc);
    }
    int count = m_tableRefs.GetSize();
    if (count != 0) {
        PDPatchAt(ar, refSlot, static_cast<WORD>(count));
        // Nothing may be written after the references, since ReadFields requires them to end the
        // header.
        PDPatchAt(ar, refSlot + 2, static_cast<WORD>(ar.GetPosition() - start));
        for (int i = 0; i < count; ++i) {
            ar.WriteWord(static_cast<WORD>(m_tableRefs.GetAt(i)));
        }
    }
}

bool CPDPageHeader::Write(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode) { return WriteEx(ar, doc, mode, 0); }

bool CPDPageHeader::WriteEx(CPDArchive& ar, IPDRecordDocument* doc, BYTE mode, int encodeMask) {
    int start = ar.GetPosition();
    bool early = UsesEarlyHeader(mode, doc);
    WriteFields(ar, doc, mode, early, encodeMask);
    int written = ar.GetPosition() - start;
    // The size at the front was written before the real one was known. When they differ, both the
    // member and the stored word are corrected, so a header that grew from 90 to 96 bytes is
    // stored as 96.
    if (written != m_headerSize) {
        m_headerSize = static_cast<WORD>(written);
        PDPatchAt(ar, start, m_headerSize);
    }
    return true;
}
