// Sharing messages: header forms, the body rule, and every message body.
#include "pdu.h"

#include <algorithm>

#include "../model/archive.h"
#include "../model/doc_base.h"
#include "../model/memory_block.h"
#include "../objects/value_set.h"
#include "remote_view.h"

namespace {

// Turns sharing messages into bytes and back, in two layouts told apart by the leading version
// byte. Write puts out a header, lets the message type add its body and goes back to fill in the
// total length; Read parses the header, works out how many bytes the body may use and calls
// ReadBody or ReadEarly. PDPduBodyReader marks where a latest-layout body ends and skips what was
// left unread. A receiver can peek the code, create the matching type and then call Read; a sender
// sets fields and flags before Write, since both go into the bytes there.
constexpr int kEarlyHeaderFields = 6;  // reserved byte, code, 32-bit length after the version
constexpr int kLatestFixedHeader = 8;  // version, header length, reserved, code, total length

// A 32-bit length-prefixed byte string, bounded by what the body still holds; one that
// is too long is skipped and the field stays empty.
void ReadBlob(CPDArchive& ar, int limit, std::string& out) {
    // Cleared first, so each early way out leaves an empty string and not the previous message's
    // text.
    out.clear();
    DWORD length = 0;
    if (limit < 4 || PDRemainingBytes(ar) < 4) {
        return;
    }
    ar.ReadDWord(length);
    // limit was measured before the length word was read, hence the 4 taken off. With a limit of
    // 20, a length of 16 still fits and 17 does not.
    int left = std::min(limit - 4, PDRemainingBytes(ar));
    // Compared unsigned: a length of 0x80000000 or more would turn negative as an int and pass the
    // test.
    if (length > kPDPduMaxField || length > static_cast<DWORD>(left)) {
        // Skips all the bytes left and not just this string, so strings that follow in the same
        // body come out empty too.
        ar.Seek(kPDSeekCurrent, left);
        return;
    }
    out.resize(length);
    ar.Read(out.data(), static_cast<int>(length));
}

// The body's bytes left, or the archive's in the early layout (which has no length).
int LimitOf(CPDArchive& ar, PDPduBodyReader* body) {
    return body ? body->Left() : PDRemainingBytes(ar);
}

// An empty string still writes its length word, which the reader expects at that place.
void WriteBlob(CPDArchive& ar, const std::string& text) {
    ar.WriteDWord(static_cast<DWORD>(text.size()));
    if (!text.empty()) {
        ar.Write(text.data(), static_cast<int>(text.size()));
    }
}

}  // namespace

// Clamping turns a negative size into an empty body and cuts a size larger than the archive down
// to what is there. m_remaining then stays fixed as the body's full size; Left works out what is
// still unread.
PDPduBodyReader::PDPduBodyReader(CPDArchive& ar, int remaining)
    : m_ar(ar), m_start(ar.GetPosition()),
      m_remaining(std::clamp(remaining, 0, PDRemainingBytes(ar))) {}

// Moves the archive to the body's end when the fields stopped short of it, so extra fields from a
// sender with a longer body are skipped and the next message starts in the right place. It never
// moves backwards.
PDPduBodyReader::~PDPduBodyReader() {
    if (m_ar.GetPosition() < m_start + m_remaining) {
        m_ar.Seek(kPDSeekBegin, m_start + m_remaining);
    }
}

// True while at least one byte of the body is unread.
bool PDPduBodyReader::HasRoom() {
    return m_ar.GetPosition() - m_start < m_remaining;
}

int PDPduBodyReader::Left() {
    return std::max(0, m_start + m_remaining - m_ar.GetPosition());
}

// The defaults suit a message with no body: reading and writing do nothing and succeed. Types with
// fields replace them.
bool CPDPduHeader::ReadBody(CPDArchive&, int) { return true; }
bool CPDPduHeader::ReadEarly(CPDArchive&) { return true; }
bool CPDPduHeader::WriteBody(CPDArchive&) { return true; }
bool CPDPduHeader::WriteEarly(CPDArchive&) { return true; }
void CPDPduHeader::MarkEncoded(bool) {}

void CPDPduHeader::WriteHeader(CPDArchive& ar) {
    // The reader picks the layout by this byte, so a lower version is raised on the way out or the
    // header would be taken for the early form. m_version itself does not change.
    BYTE version = m_version < kPDPduFirstLatestVersion ? kPDPduFirstLatestVersion : m_version;
    ar.WriteByte(version).WriteByte(m_headerLength).WriteByte(m_reservedByte).WriteByte(m_code);
    ar.WriteDWord(m_totalLength).WriteDWord(m_reservedValue).WriteDWord(m_flags);
}

// Mode and document choose the layout. Under kPDPduWriteByDocument the early one is used only for
// a document whose format is below kPDEarlyFormatBelow; with a null document the latest is used.
bool CPDPduHeader::Write(CPDArchive& ar, CPDDocBase* doc, int mode) {
    bool early = mode == kPDPduWriteEarly ||
                 (mode == kPDPduWriteByDocument && doc && doc->GetFormatVersion() < kPDEarlyFormatBelow);
    if (early) {
        ar.WriteByte(kPDPduEarlyVersion).WriteByte(m_reservedByte).WriteByte(m_code);
        // The early layout writes m_totalLength as it stands; only the latest one computes it.
        ar.WriteDWord(m_totalLength);
        WriteEarly(ar);
        return true;
    }
    int start = ar.GetPosition();
    m_headerLength = kPDPduHeaderLength;
    // This first header holds the place, since the total is known only after the body. It must
    // take as many bytes as the second one or the body would be overwritten.
    WriteHeader(ar);
    if (m_flags & kPDPduBodyEncoded) {
        WriteEncodedBody(ar);
    } else {
        WriteBody(ar);
    }
    int end = ar.GetPosition();
    m_headerLength = kPDPduHeaderLength;
    // The total counts header and body together: from position 100 to 150 it is 50.
    m_totalLength = static_cast<DWORD>(end - start);
    ar.Seek(kPDSeekBegin, start);
    // The second pass also carries a flag that WriteEncodedBody may have cleared.
    WriteHeader(ar);
    // Back to the end, so that the next write does not land on this body.
    ar.Seek(kPDSeekBegin, end);
    return true;
}

// Writes the body into memory first, then sends its encoded bytes. They carry no length of their
// own; the reader derives it from the header's total.
void CPDPduHeader::WriteEncodedBody(CPDArchive& ar) {
    CPDMemArchive plain;
    WriteBody(plain);
    void* encoded = nullptr;
    int encodedSize = 0;
    if (plain.GetLength() > 0 &&
        CDvRemoteView::EncodeData(plain.GetData(), plain.GetLength(), &encoded, &encodedSize) &&
        encoded && encodedSize > 0) {
        ar.Write(encoded, encodedSize);
        CDvRemoteView::FreeCodecBuffer(encoded);
        return;
    }
    if (encoded) {
        // A failed encode may still have left a buffer behind, and it is released before the plain
        // body goes out.
        CDvRemoteView::FreeCodecBuffer(encoded);
    }
    // Encoding failed: the body goes out plain and the rewritten header says so.
    m_flags &= ~kPDPduBodyEncoded;
    WriteBody(ar);
}

// Returns false only when the header is cut short or its total is out of range. Once the header is
// accepted the answer is true, whatever ReadBody or ReadEarly returns.
bool CPDPduHeader::Read(CPDArchive& ar) {
    int start = ar.GetPosition();
    ar.ReadByte(m_version);
    if (m_version < kPDPduFirstLatestVersion) {
        if (PDRemainingBytes(ar) < kEarlyHeaderFields) {
            return false;
        }
        ar.ReadByte(m_reservedByte).ReadByte(m_code).ReadDWord(m_totalLength);
        ReadEarly(ar);
        return true;
    }
    // One less than the fixed part, because the version byte has already been read.
    if (PDRemainingBytes(ar) < kLatestFixedHeader - 1) {
        return false;
    }
    ar.ReadByte(m_headerLength).ReadByte(m_reservedByte).ReadByte(m_code).ReadDWord(m_totalLength);
    auto consumed = [&] { return ar.GetPosition() - start; };
    // The header length decides which optional words are present. A length of 8 has neither, 12
    // adds the reserved value and 16 the flags as well; with 20 the last 4 bytes are skipped
    // below.
    if (consumed() < m_headerLength) {
        ar.ReadDWord(m_reservedValue);
    }
    if (m_version >= kPDPduVersion && consumed() < m_headerLength) {
        ar.ReadDWord(m_flags);
    }
    if (consumed() < m_headerLength) {
        ar.Seek(kPDSeekCurrent, std::min(m_headerLength - consumed(), PDRemainingBytes(ar)));
    }
    // A total below what the header itself took cannot be a message.
    if (m_totalLength < static_cast<DWORD>(consumed()) || m_totalLength > kPDPduMaxField) {
        return false;
    }
    // With a message at 0, a total of 40 and a header of 16, the body has 24 bytes. This may be
    // more than the archive holds; the body readers clamp it.
    int remaining = start + static_cast<int>(m_totalLength) - ar.GetPosition();
    // The version is tested again because m_flags was read only for these versions and otherwise
    // holds an older value.
    if (m_version >= kPDPduVersion && (m_flags & kPDPduBodyEncoded)) {
        ReadEncodedBody(ar, remaining);
    } else {
        ReadBody(ar, remaining);
    }
    return true;
}

// Takes the encoded bytes from the archive, then runs ReadBody over the decoded copy. If nothing
// can be decoded the fields keep their values, but the archive has already moved past the bytes.
void CPDPduHeader::ReadEncodedBody(CPDArchive& ar, int remaining) {
    int available = std::min(remaining, PDRemainingBytes(ar));
    if (available <= 0) {
        return;
    }
    std::string encoded(static_cast<size_t>(available), '\0');
    ar.Read(encoded.data(), available);
    void* decoded = nullptr;
    int decodedSize = 0;
    if (!CDvRemoteView::DecodeData(encoded.data(), available, &decoded, &decodedSize) || !decoded) {
        return;
    }
    if (decodedSize > 0) {
        CPDMemArchive body(decoded, decodedSize, false);
        // The limit is the decoded size here, not the encoded one. The archive over the buffer
        // goes out of scope before the buffer is freed below.
        ReadBody(body, decodedSize);
    }
    CDvRemoteView::FreeCodecBuffer(decoded);
}

// Code 1.
bool CPDAppStatePdu::ReadBody(CPDArchive& ar, int remaining) {
    // Looks unused, but its destructor moves the archive to the body's end. Other bodies rely on
    // it the same way.
    PDPduBodyReader body(ar, remaining);
    return ReadEarly(ar);
}
bool CPDAppStatePdu::ReadEarly(CPDArchive& ar) {
    ar.ReadByte(m_state).ReadDWord(m_value);
    return true;
}
bool CPDAppStatePdu::WriteBody(CPDArchive& ar) { return WriteEarly(ar); }
bool CPDAppStatePdu::WriteEarly(CPDArchive& ar) {
    ar.WriteByte(m_state).WriteDWord(m_value);
    return true;
}

// Code 2.
bool CPDDocumentPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ar.ReadByte(m_action).ReadDWord(m_documentId).ReadDWord(m_value).ReadByte(m_byte);
    // Each trailing field is read only if the body still has bytes, so a shorter body leaves the
    // rest at their present values. Since presence is judged by position alone, new fields can
    // only be added at the end, in the order WriteBody uses.
    if (body.HasRoom()) ar.ReadWord(m_sharingFlags);
    if (body.HasRoom()) ar.ReadDWord(m_page);
    if (body.HasRoom()) ar.ReadDWord(m_a);
    if (body.HasRoom()) ar.ReadDWord(m_b);
    return true;
}
// The early form ends after m_value; m_byte and what follows exist only in the latest one.
bool CPDDocumentPdu::ReadEarly(CPDArchive& ar) {
    ar.ReadByte(m_action).ReadDWord(m_documentId).ReadDWord(m_value);
    return true;
}
bool CPDDocumentPdu::WriteBody(CPDArchive& ar) {
    ar.WriteByte(m_action).WriteDWord(m_documentId).WriteDWord(m_value).WriteByte(m_byte);
    ar.WriteWord(m_sharingFlags).WriteDWord(m_page).WriteDWord(m_a).WriteDWord(m_b);
    return true;
}
bool CPDDocumentPdu::WriteEarly(CPDArchive& ar) {
    ar.WriteByte(m_action).WriteDWord(m_documentId).WriteDWord(m_value);
    return true;
}
// Only adds header flags, depending on the action: four for 1, the first alone for 4. The action
// must be set before this call, and this call must come before Write.
void CPDDocumentPdu::MarkEncoded(bool sessionEncodes) {
    if (!sessionEncodes) return;
    if (m_action == 1) AddFlags(kPDPduTrailing1 | kPDPduTrailing2 | kPDPduTrailing3 | kPDPduTrailing4);
    if (m_action == 4) AddFlags(kPDPduTrailing1);
}

// Code 3.
bool CPDPagePdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    // The early fields are also the start of the latest body, so a field added to ReadEarly or
    // WriteEarly changes both layouts.
    ReadEarly(ar);
    if (body.HasRoom()) ar.ReadWord(m_sharingFlags);
    if (body.HasRoom()) ar.ReadDWord(m_c);
    if (body.HasRoom()) ar.ReadDWord(m_d);
    return true;
}
bool CPDPagePdu::ReadEarly(CPDArchive& ar) {
    ar.ReadByte(m_action).ReadDWord(m_page).ReadDWord(m_documentId).ReadDWord(m_a).ReadDWord(m_b);
    ar.ReadDWord(m_value);
    return true;
}
bool CPDPagePdu::WriteBody(CPDArchive& ar) {
    WriteEarly(ar);
    ar.WriteWord(m_sharingFlags).WriteDWord(m_c).WriteDWord(m_d);
    return true;
}
bool CPDPagePdu::WriteEarly(CPDArchive& ar) {
    ar.WriteByte(m_action).WriteDWord(m_page).WriteDWord(m_documentId).WriteDWord(m_a);
    ar.WriteDWord(m_b).WriteDWord(m_value);
    return true;
}
// Only the two append actions get the flags, one for each of the three fields that follow the
// early part.
void CPDPagePdu::MarkEncoded(bool sessionEncodes) {
    if (sessionEncodes && (m_action == PD_PAGEPDU_ACTION_APPEND || m_action == PD_PAGEPDU_ACTION_APPENDBLANK)) {
        AddFlags(kPDPduTrailing1 | kPDPduTrailing2 | kPDPduTrailing3);
    }
}

// Code 4.
bool CPDPageObjectPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ReadEarly(ar);
    if (body.HasRoom()) ar.ReadWord(m_word);
    return true;
}
bool CPDPageObjectPdu::ReadEarly(CPDArchive& ar) {
    ar.ReadByte(m_action).ReadDWord(m_page).ReadDWord(m_documentId).ReadDWord(m_key);
    ar.ReadDWord(m_owner).ReadDWord(m_value);
    return true;
}
bool CPDPageObjectPdu::WriteBody(CPDArchive& ar) {
    WriteEarly(ar);
    ar.WriteWord(m_word);
    return true;
}
bool CPDPageObjectPdu::WriteEarly(CPDArchive& ar) {
    ar.WriteByte(m_action).WriteDWord(m_page).WriteDWord(m_documentId).WriteDWord(m_key);
    ar.WriteDWord(m_owner).WriteDWord(m_value);
    return true;
}
// Flags the single trailing word, for actions 1 and 6 only.
void CPDPageObjectPdu::MarkEncoded(bool sessionEncodes) {
    if (sessionEncodes && (m_action == 1 || m_action == 6)) AddFlags(kPDPduTrailing1);
}

// Code 5.
bool CPDViewCommandPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    return ReadEarly(ar);
}
bool CPDViewCommandPdu::ReadEarly(CPDArchive& ar) {
    ar.ReadByte(m_action).ReadDWord(m_page).ReadDWord(m_documentId).ReadDWord(m_value);
    return true;
}
bool CPDViewCommandPdu::WriteBody(CPDArchive& ar) { return WriteEarly(ar); }
bool CPDViewCommandPdu::WriteEarly(CPDArchive& ar) {
    ar.WriteByte(m_action).WriteDWord(m_page).WriteDWord(m_documentId).WriteDWord(m_value);
    return true;
}

// Code 6.
bool CPDPrivilegePdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    return ReadEarly(ar);
}
bool CPDPrivilegePdu::ReadEarly(CPDArchive& ar) {
    ar.ReadByte(m_action).ReadDWord(m_mask).ReadDWord(m_value);
    return true;
}
bool CPDPrivilegePdu::WriteBody(CPDArchive& ar) { return WriteEarly(ar); }
bool CPDPrivilegePdu::WriteEarly(CPDArchive& ar) {
    ar.WriteByte(m_action).WriteDWord(m_mask).WriteDWord(m_value);
    return true;
}

// Code 7.
bool CPDLooseObjectPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    return ReadEarly(ar);
}
bool CPDLooseObjectPdu::ReadEarly(CPDArchive& ar) {
    ar.ReadByte(m_action).ReadDWord(m_key).ReadDWord(m_documentId).ReadDWord(m_owner);
    ar.ReadDWord(m_page);
    // The action read first decides whether two more words follow: 17 bytes without them, 25 for
    // action 2. WriteEarly has to use the same test, or the reader would lose its place.
    if (m_action == 2) ar.ReadDWord(m_a).ReadDWord(m_b);
    return true;
}
bool CPDLooseObjectPdu::WriteBody(CPDArchive& ar) { return WriteEarly(ar); }
bool CPDLooseObjectPdu::WriteEarly(CPDArchive& ar) {
    ar.WriteByte(m_action).WriteDWord(m_key).WriteDWord(m_documentId).WriteDWord(m_owner);
    ar.WriteDWord(m_page);
    if (m_action == 2) ar.WriteDWord(m_a).WriteDWord(m_b);
    return true;
}
void CPDLooseObjectPdu::MarkEncoded(bool sessionEncodes) {
    if (sessionEncodes && m_action == 1) AddFlags(kPDPduTrailing1);
}

// Code 9.
bool CPDTableListPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ReadEarly(ar);
    if (body.HasRoom()) ar.ReadWord(m_word);
    return true;
}
bool CPDTableListPdu::ReadEarly(CPDArchive& ar) {
    // m_count is a 16-bit word among 32-bit ones; the latest body adds m_word right after it.
    ar.ReadDWord(m_value).ReadDWord(m_documentId).ReadDWord(m_value2).ReadWord(m_count);
    return true;
}
bool CPDTableListPdu::WriteBody(CPDArchive& ar) {
    WriteEarly(ar);
    ar.WriteWord(m_word);
    return true;
}
bool CPDTableListPdu::WriteEarly(CPDArchive& ar) {
    ar.WriteDWord(m_value).WriteDWord(m_documentId).WriteDWord(m_value2).WriteWord(m_count);
    return true;
}

// Code 11.
CPDPageCommandPdu::CPDPageCommandPdu(const DWORD fields[6]) : CPDPduHeader(PD_PDU_PAGECOMMAND) {
    m_action = static_cast<BYTE>(fields[0]);
    m_page = fields[1];
    m_documentId = fields[2];
    m_a = fields[3];
    m_b = fields[4];
    m_c = fields[5];
}
void CPDPageCommandPdu::ReadFields(CPDArchive& ar) {
    ar.ReadByte(m_action).ReadDWord(m_page).ReadDWord(m_documentId).ReadDWord(m_a).ReadDWord(m_b);
    // Version 1 messages end after m_b, and then m_c keeps its present value.
    if (m_version > 1) ar.ReadDWord(m_c);
}
bool CPDPageCommandPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ReadFields(ar);
    return true;
}
bool CPDPageCommandPdu::ReadEarly(CPDArchive& ar) {
    ReadFields(ar);
    return true;
}
bool CPDPageCommandPdu::WriteBody(CPDArchive& ar) { return WriteEarly(ar); }
bool CPDPageCommandPdu::WriteEarly(CPDArchive& ar) {
    // Both forms go out with a version byte of 3 or more: c is always there.
    ar.WriteByte(m_action).WriteDWord(m_page).WriteDWord(m_documentId).WriteDWord(m_a);
    ar.WriteDWord(m_b).WriteDWord(m_c);
    return true;
}

// Code 12.
bool CPDPresenterPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    return ReadEarly(ar);
}
bool CPDPresenterPdu::ReadEarly(CPDArchive& ar) {
    ar.ReadDWord(m_first).ReadDWord(m_node);
    return true;
}
bool CPDPresenterPdu::WriteBody(CPDArchive& ar) { return WriteEarly(ar); }
bool CPDPresenterPdu::WriteEarly(CPDArchive& ar) {
    ar.WriteDWord(m_first).WriteDWord(m_node);
    return true;
}

// Code 16.
bool CPDPageRequestPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    return ReadEarly(ar);
}
bool CPDPageRequestPdu::ReadEarly(CPDArchive& ar) {
    ar.ReadDWord(m_value).ReadDWord(m_documentId);
    return true;
}
bool CPDPageRequestPdu::WriteBody(CPDArchive& ar) { return WriteEarly(ar); }
bool CPDPageRequestPdu::WriteEarly(CPDArchive& ar) {
    ar.WriteDWord(m_value).WriteDWord(m_documentId);
    return true;
}

// Code 20.
bool CPDDocumentListPdu::AddDocument(DWORD id) {
    // The count goes out as a 16-bit word, so 65535 ids are the most a message can state.
    if (m_documents.size() >= 0xFFFF) {
        return false;
    }
    m_documents.push_back(id);
    return true;
}
bool CPDDocumentListPdu::ReadList(CPDArchive& ar, int limit) {
    WORD count = 0;
    ar.ReadWord(count).ReadDWord(m_value);
    m_documents.clear();
    // Only as many ids as the bytes present can hold.
    int fits = std::min(limit - 6, PDRemainingBytes(ar)) / 4;
    // The count and the value take 6 bytes, so a limit of 26 leaves (26 - 6) / 4 = 5 ids. A count
    // of 6 is refused before anything is allocated, and the list stays empty. A limit below 6 is
    // treated as room for none.
    if (count > std::max(fits, 0)) {
        return false;
    }
    m_documents.resize(count);
    for (DWORD& id : m_documents) {
        ar.ReadDWord(id);
    }
    return true;
}
bool CPDDocumentListPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    // Left is taken before anything is read, so the limit covers the count and the value too, as
    // ReadList expects.
    return ReadList(ar, body.Left());
}
bool CPDDocumentListPdu::ReadEarly(CPDArchive& ar) { return ReadList(ar, PDRemainingBytes(ar)); }
bool CPDDocumentListPdu::WriteBody(CPDArchive& ar) { return WriteEarly(ar); }
bool CPDDocumentListPdu::WriteEarly(CPDArchive& ar) {
    ar.WriteWord(static_cast<WORD>(m_documents.size())).WriteDWord(m_value);
    for (DWORD id : m_documents) {
        ar.WriteDWord(id);
    }
    return true;
}

// Code 21.
bool CPDAutoAdvancePdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ReadEarly(ar);
    if (body.HasRoom()) ar.ReadWord(m_sharingFlags);
    return true;
}
bool CPDAutoAdvancePdu::ReadEarly(CPDArchive& ar) {
    ar.ReadByte(m_action).ReadWord(m_setting1).ReadDWord(m_setting2).ReadDWord(m_documentId);
    return true;
}
bool CPDAutoAdvancePdu::WriteBody(CPDArchive& ar) {
    WriteEarly(ar);
    ar.WriteWord(m_sharingFlags);
    return true;
}
bool CPDAutoAdvancePdu::WriteEarly(CPDArchive& ar) {
    ar.WriteByte(m_action).WriteWord(m_setting1).WriteDWord(m_setting2).WriteDWord(m_documentId);
    return true;
}
// Asks Write for an encoded body whatever the action. The early layout has no flags word and
// writes the body plain.
void CPDAutoAdvancePdu::MarkEncoded(bool sessionEncodes) {
    if (sessionEncodes) AddFlags(kPDPduBodyEncoded);
}

// Code 22.
bool CPDPointerPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    return ReadEarly(ar);
}
bool CPDPointerPdu::ReadEarly(CPDArchive& ar) {
    ar.ReadByte(m_action).ReadDWord(m_documentId).ReadDWord(m_page).ReadDWord(m_x).ReadDWord(m_y);
    ar.ReadDWord(m_value);
    return true;
}
bool CPDPointerPdu::WriteBody(CPDArchive& ar) { return WriteEarly(ar); }
bool CPDPointerPdu::WriteEarly(CPDArchive& ar) {
    ar.WriteByte(m_action).WriteDWord(m_documentId).WriteDWord(m_page).WriteDWord(m_x);
    ar.WriteDWord(m_y).WriteDWord(m_value);
    return true;
}
// Same rule as for auto-advance: in an encoding session the whole body is encoded.
void CPDPointerPdu::MarkEncoded(bool sessionEncodes) {
    if (sessionEncodes) AddFlags(kPDPduBodyEncoded);
}

// Code 24.
CPDObjectPdu::CPDObjectPdu() : CPDPduHeader(PD_PDU_OBJECT) {}
// Defined here, where the value set's full type is known, as unique_ptr needs it to delete the
// object.
CPDObjectPdu::~CPDObjectPdu() = default;

// Reading and writing both ask this, so the two sides agree on when a set follows. 0x84 is not in
// the list.
bool CPDObjectPdu::CarriesValueSet(BYTE action) {
    switch (action) {
        case 0x81: case 0x82: case 0x83: case 0x85: case 0x86: case 0x87:
            return true;
        default:
            return false;
    }
}
void CPDObjectPdu::SetValues(DWORD action, DWORD a, DWORD b, DWORD c, DWORD d) {
    // Only the low byte is kept: 0x181 would become 0x81.
    m_action = static_cast<BYTE>(action);
    m_a = a;
    m_b = b;
    m_c = c;
    m_d = d;
}
// Keeps its own clone, so the caller's set can change or go away afterwards. Null leaves the
// present set in place and does not clear it.
void CPDObjectPdu::SetObject(const CPDValueSet* set) {
    if (set) {
        m_set.reset(set->Clone());
    }
}
void CPDObjectPdu::ReadFields(CPDArchive& ar) {
    ar.ReadByte(m_action).ReadDWord(m_a).ReadDWord(m_b).ReadDWord(m_c);
    // Missing in version 1 messages; WriteFields always puts it out.
    if (m_version > 1) ar.ReadDWord(m_d);
    if (CarriesValueSet(m_action)) {
        auto set = std::make_unique<CPDValueSet>();
        if (set->Read(ar)) {
            // Taken over only after a successful read, so a damaged set does not replace the one
            // already held.
            m_set = std::move(set);
        }
    }
}
bool CPDObjectPdu::WriteFields(CPDArchive& ar) {
    ar.WriteByte(m_action).WriteDWord(m_a).WriteDWord(m_b).WriteDWord(m_c).WriteDWord(m_d);
    if (CarriesValueSet(m_action)) {
        if (m_set) {
            m_set->Write(ar);
        } else {
            // The reader expects a set after these actions, so an empty one is written when none
            // was given.
            CPDValueSet empty;
            empty.Write(ar);
        }
    }
    return true;
}
bool CPDObjectPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ReadFields(ar);
    return true;
}
bool CPDObjectPdu::ReadEarly(CPDArchive& ar) {
    ReadFields(ar);
    return true;
}
bool CPDObjectPdu::WriteBody(CPDArchive& ar) { return WriteFields(ar); }
bool CPDObjectPdu::WriteEarly(CPDArchive& ar) { return WriteFields(ar); }

// Code 25.
void CPDPageVisibilityPdu::SetPageList(int count, const WORD* pages) {
    m_pages.clear();
    if (count > 0 && pages) {
        m_pages.assign(pages, pages + std::min(count, 0xFFFF));
    }
}
void CPDPageVisibilityPdu::ReadFields(CPDArchive& ar, int limit) {
    WORD n = 0;
    ar.ReadDWord(m_documentId).ReadWord(m_pageCount).ReadByte(m_flags).ReadWord(n);
    m_pages.clear();
    // The fixed fields take 4 + 2 + 1 + 2 = 9 bytes, so a limit of 15 leaves room for 3 pages. If
    // n says 4, the list stays empty while the fields before it are kept. m_pageCount is a
    // separate value and plays no part in this check.
    int fits = std::min(limit - 9, PDRemainingBytes(ar)) / 2;
    if (n > std::max(fits, 0)) {
        return;
    }
    m_pages.resize(n);
    for (WORD& page : m_pages) {
        ar.ReadWord(page);
    }
}
bool CPDPageVisibilityPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ReadFields(ar, body.Left());
    return true;
}
bool CPDPageVisibilityPdu::ReadEarly(CPDArchive& ar) {
    ReadFields(ar, PDRemainingBytes(ar));
    return true;
}
bool CPDPageVisibilityPdu::WriteBody(CPDArchive& ar) { return WriteEarly(ar); }
bool CPDPageVisibilityPdu::WriteEarly(CPDArchive& ar) {
    ar.WriteDWord(m_documentId).WriteWord(m_pageCount).WriteByte(m_flags);
    ar.WriteWord(static_cast<WORD>(m_pages.size()));
    for (WORD page : m_pages) {
        ar.WriteWord(page);
    }
    return true;
}

// Code 40: the early form has no body.
bool CPDDocumentFlagPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ar.ReadDWord(m_documentId).ReadByte(m_value);
    return true;
}
bool CPDDocumentFlagPdu::ReadEarly(CPDArchive&) { return true; }
bool CPDDocumentFlagPdu::WriteBody(CPDArchive& ar) {
    ar.WriteDWord(m_documentId).WriteByte(m_value);
    return true;
}
bool CPDDocumentFlagPdu::WriteEarly(CPDArchive&) { return true; }

// Codes 42 to 46.
bool CPDFaxRequestPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    // Passing the body reader bounds each string by the body; ReadEarly passes null and the
    // archive's own end is the limit.
    ReadFields(ar, &body);
    return true;
}
bool CPDFaxRequestPdu::ReadEarly(CPDArchive& ar) {
    ReadFields(ar, nullptr);
    return true;
}
void CPDFaxRequestPdu::ReadFields(CPDArchive& ar, PDPduBodyReader* body) {
    ar.ReadDWord(m_value);
    // The limit is worked out again for each string, since the one before has used up part of it.
    ReadBlob(ar, LimitOf(ar, body), m_text1);
    ReadBlob(ar, LimitOf(ar, body), m_text2);
    ReadBlob(ar, LimitOf(ar, body), m_text3);
}
bool CPDFaxRequestPdu::WriteBody(CPDArchive& ar) {
    ar.WriteDWord(m_value);
    WriteBlob(ar, m_text1);
    WriteBlob(ar, m_text2);
    WriteBlob(ar, m_text3);
    return true;
}
// Both layouts share the same body bytes. With three empty strings that is 16: the value and three
// zero lengths.
bool CPDFaxRequestPdu::WriteEarly(CPDArchive& ar) { return WriteBody(ar); }

bool CPDFaxStatusPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    return ReadEarly(ar);
}
bool CPDFaxStatusPdu::ReadEarly(CPDArchive& ar) {
    DWORD unused = 0;
    // The three words after the status are read into one variable and dropped. They have to be
    // consumed because the early form has no body reader to skip them; WriteEarly puts zeros
    // there.
    ar.ReadDWord(m_status).ReadDWord(unused).ReadDWord(unused).ReadDWord(unused);
    return true;
}
bool CPDFaxStatusPdu::WriteBody(CPDArchive& ar) { return WriteEarly(ar); }
bool CPDFaxStatusPdu::WriteEarly(CPDArchive& ar) {
    ar.WriteDWord(m_status).WriteDWord(0).WriteDWord(0).WriteDWord(0);
    return true;
}

bool CPDFaxMessagePdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ReadFields(ar, &body);
    return true;
}
bool CPDFaxMessagePdu::ReadEarly(CPDArchive& ar) {
    ReadFields(ar, nullptr);
    return true;
}
void CPDFaxMessagePdu::ReadFields(CPDArchive& ar, PDPduBodyReader* body) {
    ReadBlob(ar, LimitOf(ar, body), m_text);
}
bool CPDFaxMessagePdu::WriteBody(CPDArchive& ar) {
    WriteBlob(ar, m_text);
    return true;
}
bool CPDFaxMessagePdu::WriteEarly(CPDArchive& ar) { return WriteBody(ar); }

bool CPDFaxInfoPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ReadFields(ar, &body);
    return true;
}
bool CPDFaxInfoPdu::ReadEarly(CPDArchive& ar) {
    ReadFields(ar, nullptr);
    return true;
}
void CPDFaxInfoPdu::ReadFields(CPDArchive& ar, PDPduBodyReader* body) {
    // These three words come before the string, so the limit for it is taken only after they have
    // been read.
    ar.ReadDWord(m_a).ReadDWord(m_b).ReadDWord(m_c);
    ReadBlob(ar, LimitOf(ar, body), m_text);
}
bool CPDFaxInfoPdu::WriteBody(CPDArchive& ar) {
    ar.WriteDWord(m_a).WriteDWord(m_b).WriteDWord(m_c);
    WriteBlob(ar, m_text);
    return true;
}
bool CPDFaxInfoPdu::WriteEarly(CPDArchive& ar) { return WriteBody(ar); }

bool CPDFaxDataPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ReadFields(ar, &body);
    return true;
}
bool CPDFaxDataPdu::ReadEarly(CPDArchive& ar) {
    ReadFields(ar, nullptr);
    return true;
}
void CPDFaxDataPdu::ReadFields(CPDArchive& ar, PDPduBodyReader* body) {
    ar.ReadDWord(m_kind).ReadDWord(m_value);
    // The text comes before the data. If its length does not fit, ReadBlob skips to the end and
    // m_data is empty as well.
    ReadBlob(ar, LimitOf(ar, body), m_text);
    ReadBlob(ar, LimitOf(ar, body), m_data);
}
bool CPDFaxDataPdu::WriteBody(CPDArchive& ar) {
    ar.WriteDWord(m_kind).WriteDWord(m_value);
    WriteBlob(ar, m_text);
    WriteBlob(ar, m_data);
    return true;
}
bool CPDFaxDataPdu::WriteEarly(CPDArchive& ar) { return WriteBody(ar); }

// Code 81: the early form has no body.
CPDChannelPdu::CPDChannelPdu() : CPDPduHeader(PD_PDU_CHANNEL) {}
CPDChannelPdu::~CPDChannelPdu() = default;

// Takes ownership: the block must come from new, and the caller must not delete it. A block held
// before is deleted.
void CPDChannelPdu::SetBlock(CPDMemBlock* block) {
    m_block.reset(block);
}
bool CPDChannelPdu::ReadBody(CPDArchive& ar, int remaining) {
    PDPduBodyReader body(ar, remaining);
    ar.ReadDWord(m_bodyLength).ReadDWord(m_kind).ReadDWord(m_value);
    for (DWORD& value : m_values) {
        ar.ReadDWord(value);
    }
    // The block is optional and its presence shows only as bytes left over. Without any, a block
    // held from before stays in place.
    if (body.HasRoom()) {
        m_block.reset();
        // The block's blob may not reach past this body.
        int left = body.Left();
        std::string bytes(static_cast<size_t>(left), '\0');
        ar.Read(bytes.data(), left);
        // Reading from a copy that ends with the body means a wrong length inside the block meets
        // the end of this archive and not the next message.
        CPDMemArchive inPlace(bytes.data(), left, false);
        auto block = std::make_unique<CPDMemBlock>();
        // A block that cannot be read leaves m_block null, and the message still counts as read.
        if (block->ReadFrom(inPlace)) {
            m_block = std::move(block);
        }
    }
    return true;
}
bool CPDChannelPdu::ReadEarly(CPDArchive&) { return true; }
// The body states its own length in its first word, which is 0 until the end is known. The archive
// has to allow seeking back.
bool CPDChannelPdu::WriteBody(CPDArchive& ar) {
    int start = ar.GetPosition();
    ar.WriteDWord(0).WriteDWord(m_kind).WriteDWord(m_value);
    for (DWORD value : m_values) {
        ar.WriteDWord(value);
    }
    // A missing or empty block writes nothing, which the reader sees as a body with no room left.
    if (m_block && m_block->GetSize() > 0) {
        m_block->WriteTo(ar);
    }
    int end = ar.GetPosition();
    // Counts its own 4 bytes too: a body from 16 to 76 gives 60.
    m_bodyLength = static_cast<DWORD>(end - start);
    ar.Seek(kPDSeekBegin, start);
    ar.WriteDWord(m_bodyLength);
    ar.Seek(kPDSeekBegin, end);
    return true;
}
bool CPDChannelPdu::WriteEarly(CPDArchive&) { return true; }

// The caller owns the new object. Codes without a type here give null, so the result has to be
// checked before Read is called on it.
CPDPduHeader* PDCreatePdu(BYTE code) {
    switch (code) {
        case PD_PDU_APPSTATE: return new CPDAppStatePdu;
        case PD_PDU_DOCUMENT: return new CPDDocumentPdu;
        case PD_PDU_PAGE: return new CPDPagePdu;
        case PD_PDU_PAGEOBJECT: return new CPDPageObjectPdu;
        case PD_PDU_VIEWCOMMAND: return new CPDViewCommandPdu;
        case PD_PDU_PRIVILEGE: return new CPDPrivilegePdu;
        case PD_PDU_LOOSEOBJECT: return new CPDLooseObjectPdu;
        case PD_PDU_TABLELIST: return new CPDTableListPdu;
        case PD_PDU_PAGECOMMAND: return new CPDPageCommandPdu;
        case PD_PDU_PRESENTER: return new CPDPresenterPdu;
        case PD_PDU_PAGEREQUEST: return new CPDPageRequestPdu;
        case PD_PDU_DOCUMENTLIST: return new CPDDocumentListPdu;
        case PD_PDU_AUTOADVANCE: return new CPDAutoAdvancePdu;
        case PD_PDU_POINTER: return new CPDPointerPdu;
        case PD_PDU_OBJECT: return new CPDObjectPdu;
        case PD_PDU_PAGEVISIBILITY: return new CPDPageVisibilityPdu;
        case PD_PDU_DOCUMENTFLAG: return new CPDDocumentFlagPdu;
        case PD_PDU_FAXREQUEST: return new CPDFaxRequestPdu;
        case PD_PDU_FAXSTATUS: return new CPDFaxStatusPdu;
        case PD_PDU_FAXMESSAGE: return new CPDFaxMessagePdu;
        case PD_PDU_FAXINFO: return new CPDFaxInfoPdu;
        case PD_PDU_FAXDATA: return new CPDFaxDataPdu;
        case PD_PDU_CHANNEL: return new CPDChannelPdu;
        default: return nullptr;
    }
}

// Finds the code without an archive, so a receiver can choose the type first. It answers 0 for
// null data or fewer than 3 bytes.
BYTE PDPeekPduCode(const void* data, int size) {
    auto* bytes = static_cast<const BYTE*>(data);
    if (!bytes || size < 3) {
        return 0;
    }
    // The early form has no header-length byte.
    if (bytes[0] < kPDPduFirstLatestVersion) {
        return bytes[2];
    }
    // The latest form has the code at offset 3, after version, header length and reserved byte, so
    // 3 bytes are enough for the early form only.
    return size >= 4 ? bytes[3] : 0;
}
