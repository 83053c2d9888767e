// Sharing messages: the common header in its latest (16-byte) and early (7-byte) forms,
// and one class per message code with its body in both layouts.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "../model/pd_base.h"

class CPDArchive;
class CPDDocBase;
class CPDMemBlock;
class CPDValueSet;

// Default for m_version. It lies above kPDPduFirstLatestVersion (7 against 5) while
// kPDPduEarlyVersion (3) lies below it, so one comparison with that constant tells the two header
// forms apart.
inline constexpr BYTE kPDPduVersion = 7;
inline constexpr BYTE kPDPduEarlyVersion = 3;
inline constexpr BYTE kPDPduFirstLatestVersion = 5;
// Matches the fields of CPDPduHeader: four BYTEs and three DWORDs make 4 + 12 = 16. A new header
// field changes this number and with it the layout that peers expect.
inline constexpr BYTE kPDPduHeaderLength = 16;
inline constexpr int kPDPduEarlyHeaderLength = 7;
// No field a peer announces may claim more than this.
inline constexpr DWORD kPDPduMaxField = 16u * 1024 * 1024;

// Write modes.
inline constexpr int kPDPduWriteEarly = 2;
// Unlike the other two modes, this one names no layout; Write receives the document next to the
// mode for it.
inline constexpr int kPDPduWriteByDocument = 1;
inline constexpr int kPDPduWriteLatest = 3;
inline constexpr BYTE kPDEarlyFormatBelow = 14;

// Flag bits: 0 the body is encoded; 1 to 4 parts of the trailing data are.
inline constexpr DWORD kPDPduBodyEncoded = 1;
// Each flag is its own power of two, so that they can be ORed together: an encoded body with the
// first and third trailing parts gives 1 | 2 | 8 = 11. A new flag must take an unused bit.
inline constexpr DWORD kPDPduTrailing1 = 2;
inline constexpr DWORD kPDPduTrailing2 = 4;
inline constexpr DWORD kPDPduTrailing3 = 8;
inline constexpr DWORD kPDPduTrailing4 = 16;

// Message codes.
inline constexpr BYTE PD_PDU_APPSTATE = 1;
// The codes go into messages, so both peers must agree on them and an existing value must not be
// reused. They have to fit a BYTE and stay off 0, which PDPeekPduCode returns for a block that is
// too short.
inline constexpr BYTE PD_PDU_DOCUMENT = 2;
inline constexpr BYTE PD_PDU_PAGE = 3;
inline constexpr BYTE PD_PDU_PAGEOBJECT = 4;
inline constexpr BYTE PD_PDU_VIEWCOMMAND = 5;
inline constexpr BYTE PD_PDU_PRIVILEGE = 6;
inline constexpr BYTE PD_PDU_LOOSEOBJECT = 7;
inline constexpr BYTE PD_PDU_TABLELIST = 9;
inline constexpr BYTE PD_PDU_PAGECOMMAND = 11;
inline constexpr BYTE PD_PDU_PRESENTER = 12;
inline constexpr BYTE PD_PDU_PAGEREQUEST = 16;
inline constexpr BYTE PD_PDU_DOCUMENTLIST = 20;
inline constexpr BYTE PD_PDU_AUTOADVANCE = 21;
inline constexpr BYTE PD_PDU_POINTER = 22;
inline constexpr BYTE PD_PDU_OBJECT = 24;
inline constexpr BYTE PD_PDU_PAGEVISIBILITY = 25;
// 34 in decimal. PDCreatePdu gives null for it, so code that meets this value has to handle it
// before asking for a message object.
inline constexpr BYTE PD_PDU_NODE_ENVELOPE = 0x22;
inline constexpr BYTE PD_PDU_DOCUMENTFLAG = 40;
inline constexpr BYTE PD_PDU_FAXREQUEST = 42;
inline constexpr BYTE PD_PDU_FAXSTATUS = 43;
inline constexpr BYTE PD_PDU_FAXMESSAGE = 44;
inline constexpr BYTE PD_PDU_FAXINFO = 45;
inline constexpr BYTE PD_PDU_FAXDATA = 46;
inline constexpr BYTE PD_PDU_CHANNEL = 81;

inline constexpr BYTE PD_PAGEPDU_ACTION_APPEND = 1;
inline constexpr BYTE PD_PAGEPDU_ACTION_APPENDBLANK = 2;

// Base of the message classes. Write and Read are the non-virtual entry points; a derived class
// supplies its body through ReadBody and WriteBody for the latest layout and ReadEarly and
// WriteEarly for the early one. It overrides MarkEncoded only if it has flag bits of its own to
// add.
class CPDPduHeader : public CPDBase {
public:
    // The default code 0 matches none of the PD_PDU_ constants, so a header made this way has no
    // message type until it is given one. The constructor is explicit to keep a plain byte from
    // turning into a header.
    explicit CPDPduHeader(BYTE code = 0) : m_code(code) {}

    // remaining is the number of body bytes announced in the latest layout. ReadEarly is given no
    // such count, so it cannot use one to find optional fields or the end of the body.
    virtual bool ReadBody(CPDArchive& ar, int remaining);
    virtual bool ReadEarly(CPDArchive& ar);
    virtual bool WriteBody(CPDArchive& ar);
    virtual bool WriteEarly(CPDArchive& ar);
    // ORs in the flag bits of what this message encodes, when the session encodes.
    virtual void MarkEncoded(bool sessionEncodes);

    // mode is a plain int, so the compiler accepts values other than the three kPDPduWrite
    // constants. Check the result, since the message may not have been written.
    bool Write(CPDArchive& ar, CPDDocBase* doc, int mode);
    // True, except for a header whose total length is below its own size (refused; the
    // archive is then left after the bytes consumed).
    bool Read(CPDArchive& ar);

    BYTE GetVersion() const { return m_version; }
    void SetVersion(BYTE version) { m_version = version; }
    BYTE GetPduType() const { return m_code; }
    // Changes the code only. The object keeps its class and therefore its body layout, so another
    // code on a CPDPagePdu would label a page body as something else.
    void SetPduType(BYTE code) { m_code = code; }
    // Repeating a bit has no effect, and a set bit cannot be cleared through this method: adding 1
    // and then 8 gives 9. A message object that is used again still carries the bits added
    // earlier.
    void AddFlags(DWORD flags) { m_flags |= flags; }
    DWORD GetFlags() const { return m_flags; }
    BYTE GetHeaderLength() const { return m_headerLength; }
    DWORD GetTotalLength() const { return m_totalLength; }

protected:
    BYTE m_version = kPDPduVersion;
    // Starts at 0 and not at kPDPduHeaderLength, so GetHeaderLength on a newly built message does
    // not give 16.
    BYTE m_headerLength = 0;
    BYTE m_reservedByte = 0;
    BYTE m_code;
    // Counts the header too: a total of 40 with a 16-byte header leaves a 24-byte body. The value
    // is unsigned, so subtracting 16 from a total of 10 would wrap to a huge number; this is why
    // Read refuses a total below the header size.
    DWORD m_totalLength = 0;
    DWORD m_reservedValue = 0;
    // Part of the header, which comes before the body, so the encoding bits must be set before the
    // header is written.
    DWORD m_flags = 0;

private:
    void WriteHeader(CPDArchive& ar);
    void WriteEncodedBody(CPDArchive& ar);
    void ReadEncodedBody(CPDArchive& ar, int remaining);
};

// Reads a body by the common rule: fields marked "if room" only while the announced body
// has bytes left; at the end the rest of the announced body is skipped.
class PDPduBodyReader {
public:
    // Create it before the first body field is read, with the announced body length. It keeps a
    // reference to the archive, which must therefore outlive it.
    PDPduBodyReader(CPDArchive& ar, int remaining);
    // Does the final skip, so it also happens when a ReadBody returns early. If 12 bytes are
    // announced and the known fields take 8, the other 4 are passed over, which lets a newer peer
    // append fields. The reader must be destroyed before anything after this body is read.
    ~PDPduBodyReader();
    // A copy would run the destructor's skip a second time on the same archive, so copying is
    // ruled out.
    PDPduBodyReader(const PDPduBodyReader&) = delete;
    PDPduBodyReader& operator=(const PDPduBodyReader&) = delete;
    bool HasRoom();
    int Left();

private:
    CPDArchive& m_ar;
    int m_start;
    int m_remaining;
};

class CPDAppStatePdu : public CPDPduHeader {
public:
    CPDAppStatePdu() : CPDPduHeader(PD_PDU_APPSTATE) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    BYTE m_state = 0;
    DWORD m_value = 0;
};

class CPDDocumentPdu : public CPDPduHeader {
public:
    CPDDocumentPdu() : CPDPduHeader(PD_PDU_DOCUMENT) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    void MarkEncoded(bool sessionEncodes) override;
    BYTE m_action = 0;
    DWORD m_documentId = 0;
    DWORD m_value = 0;
    BYTE m_byte = 0;
    // A field of the body, separate from the header's m_flags; AddFlags and GetFlags do not touch
    // it.
    WORD m_sharingFlags = 0;
    // Starts with all bits set, while m_page in CPDPagePdu starts at 0. A document message whose
    // page was never assigned therefore does not look as if it named page 0.
    DWORD m_page = 0xFFFFFFFFu;
    DWORD m_a = 0xFFFFFFFFu;
    DWORD m_b = 0xFFFFFFFFu;
};

class CPDPagePdu : public CPDPduHeader {
public:
    CPDPagePdu() : CPDPduHeader(PD_PDU_PAGE) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    void MarkEncoded(bool sessionEncodes) override;
    BYTE m_action = 0;
    DWORD m_page = 0;
    DWORD m_documentId = 0;
    DWORD m_a = 0;
    DWORD m_b = 0;
    DWORD m_value = 0;
    WORD m_sharingFlags = 0;
    DWORD m_c = 0xFFFFFFFFu;
    DWORD m_d = 0xFFFFFFFFu;
};

class CPDPageObjectPdu : public CPDPduHeader {
public:
    CPDPageObjectPdu() : CPDPduHeader(PD_PDU_PAGEOBJECT) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    void MarkEncoded(bool sessionEncodes) override;
    BYTE m_action = 0;
    DWORD m_page = 0;
    DWORD m_documentId = 0;
    DWORD m_key = 0;
    DWORD m_owner = 0;
    DWORD m_value = 0;
    WORD m_word = 0;
};

class CPDViewCommandPdu : public CPDPduHeader {
public:
    CPDViewCommandPdu() : CPDPduHeader(PD_PDU_VIEWCOMMAND) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    BYTE m_action = 0;
    DWORD m_page = 0;
    DWORD m_documentId = 0;
    DWORD m_value = 0;
};

class CPDPrivilegePdu : public CPDPduHeader {
public:
    CPDPrivilegePdu() : CPDPduHeader(PD_PDU_PRIVILEGE) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    BYTE m_action = 0;
    DWORD m_mask = 0;
    DWORD m_value = 0;
};

class CPDLooseObjectPdu : public CPDPduHeader {
public:
    CPDLooseObjectPdu() : CPDPduHeader(PD_PDU_LOOSEOBJECT) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    void MarkEncoded(bool sessionEncodes) override;
    BYTE m_action = 0;
    DWORD m_key = 0;
    DWORD m_documentId = 0;
    DWORD m_owner = 0;
    DWORD m_page = 0;
    DWORD m_a = 0;
    DWORD m_b = 0;
};

class CPDTableListPdu : public CPDPduHeader {
public:
    CPDTableListPdu() : CPDPduHeader(PD_PDU_TABLELIST) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    DWORD m_value = 0;
    DWORD m_documentId = 0;
    DWORD m_value2 = 0;
    // Just a number: this class holds no list that it could be checked against. A WORD ends at
    // 65535.
    WORD m_count = 0;
    WORD m_word = 0;
};

// The array parameter of the second constructor is really a pointer and the compiler does not
// check the 6, so the caller must pass at least six DWORDs in the listed order.
class CPDPageCommandPdu : public CPDPduHeader {
public:
    CPDPageCommandPdu() : CPDPduHeader(PD_PDU_PAGECOMMAND) {}
    // action, page, document id, a, b, c
    explicit CPDPageCommandPdu(const DWORD fields[6]);
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    // One byte, although the array constructor is handed the action as a DWORD. Only values up to
    // 255 fit; 0x101 would be cut to 1.
    BYTE m_action = 0;
    DWORD m_page = 0;
    DWORD m_documentId = 0;
    DWORD m_a = 0;
    DWORD m_b = 0;
    DWORD m_c = 0;

private:
    // Gets neither a byte count nor a body reader, so any handling of a short body is up to the
    // caller.
    void ReadFields(CPDArchive& ar);
};

class CPDPresenterPdu : public CPDPduHeader {
public:
    CPDPresenterPdu() : CPDPduHeader(PD_PDU_PRESENTER) {}
    // Sets only m_first; m_node stays 0 until it is assigned.
    explicit CPDPresenterPdu(DWORD first) : CPDPduHeader(PD_PDU_PRESENTER), m_first(first) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    DWORD m_first = 0;
    DWORD m_node = 0;
};

class CPDPageRequestPdu : public CPDPduHeader {
public:
    CPDPageRequestPdu() : CPDPduHeader(PD_PDU_PAGEREQUEST) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    DWORD m_value = 0;
    DWORD m_documentId = 0;
};

class CPDDocumentListPdu : public CPDPduHeader {
public:
    CPDDocumentListPdu() : CPDPduHeader(PD_PDU_DOCUMENTLIST) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    // Reports whether the id was taken, so check the result. m_documents is public, and pushing
    // into it directly bypasses whatever this method decides.
    bool AddDocument(DWORD id);
    DWORD m_value = 0;
    std::vector<DWORD> m_documents;

private:
    // limit bounds the list. ReadBody can derive it from its remaining bytes, but ReadEarly
    // receives no count and has to supply a bound itself.
    bool ReadList(CPDArchive& ar, int limit);
};

class CPDAutoAdvancePdu : public CPDPduHeader {
public:
    CPDAutoAdvancePdu() : CPDPduHeader(PD_PDU_AUTOADVANCE) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    void MarkEncoded(bool sessionEncodes) override;
    BYTE m_action = 0;
    WORD m_setting1 = 0;
    DWORD m_setting2 = 0;
    DWORD m_documentId = 0;
    WORD m_sharingFlags = 0;
};

class CPDPointerPdu : public CPDPduHeader {
public:
    CPDPointerPdu() : CPDPduHeader(PD_PDU_POINTER) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    void MarkEncoded(bool sessionEncodes) override;
    BYTE m_action = 0;
    DWORD m_documentId = 0;
    DWORD m_page = 0;
    DWORD m_x = 0;
    DWORD m_y = 0;
    DWORD m_value = 0;
};

// The action decides whether a value set belongs to the message, as CarriesValueSet tells. The
// object owns its set, so it cannot be copied.
class CPDObjectPdu : public CPDPduHeader {
public:
    // Constructor and destructor are defined out of line because CPDValueSet is only declared
    // here, and unique_ptr needs the complete type to delete it. Making them inline or defaulted
    // in the class would break files that include only this header.
    CPDObjectPdu();
    ~CPDObjectPdu() override;
    CPDObjectPdu(const CPDObjectPdu&) = delete;
    CPDObjectPdu& operator=(const CPDObjectPdu&) = delete;
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    // The five arguments share one type, so the compiler will not notice a swapped pair. action is
    // a DWORD but m_action a BYTE, so only its low 8 bits can be kept: 0x118 would become 0x18.
    void SetValues(DWORD action, DWORD a, DWORD b, DWORD c, DWORD d);
    // Keeps a clone; null is ignored.
    void SetObject(const CPDValueSet* set);
    // The message keeps ownership, and the pointer is null while no set is held. Do not keep it
    // across a SetObject call, which may replace the set. windows.h normally defines GetObject as
    // a macro for GetObjectA or GetObjectW, so the method's real name follows the UNICODE setting,
    // which must be the same in all files that use it.
    CPDValueSet* GetObject() const { return m_set.get(); }
    // Static and dependent on the action alone, so a reader can ask as soon as it knows the action
    // and before any set exists.
    static bool CarriesValueSet(BYTE action);
    BYTE m_action = 0;
    DWORD m_a = 0;
    DWORD m_b = 0;
    DWORD m_c = 0;
    DWORD m_d = 0;

private:
    // Returns nothing, while WriteFields returns a bool: a failure can be passed up through the
    // helper when writing but not when reading.
    void ReadFields(CPDArchive& ar);
    bool WriteFields(CPDArchive& ar);
    std::unique_ptr<CPDValueSet> m_set;
};

class CPDPageVisibilityPdu : public CPDPduHeader {
public:
    CPDPageVisibilityPdu() : CPDPduHeader(PD_PDU_PAGEVISIBILITY) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    // count is an int but m_pageCount a WORD, so a list longer than 65535 does not fit; 65536
    // would be cut to 0. pages must point to at least count entries.
    void SetPageList(int count, const WORD* pages);
    DWORD m_documentId = 0;
    WORD m_pageCount = 0;
    // Hides the header's DWORD of the same name. Inside this class m_flags means this byte, while
    // AddFlags and GetFlags still work on the header's value; write CPDPduHeader::m_flags to reach
    // that one.
    BYTE m_flags = 0;
    // m_pageCount is a separate public field, so changing this vector by hand leaves the count as
    // it was. The two have to be kept in step.
    std::vector<WORD> m_pages;

private:
    void ReadFields(CPDArchive& ar, int limit);
};

class CPDDocumentFlagPdu : public CPDPduHeader {
public:
    CPDDocumentFlagPdu() : CPDPduHeader(PD_PDU_DOCUMENTFLAG) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    DWORD m_documentId = 0;
    BYTE m_value = 0;
};

class CPDFaxRequestPdu : public CPDPduHeader {
public:
    CPDFaxRequestPdu() : CPDPduHeader(PD_PDU_FAXREQUEST) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    DWORD m_value = 0;
    std::string m_text1;
    std::string m_text2;
    std::string m_text3;

private:
    // body is a pointer and not a reference so that both layouts can share this code: ReadBody has
    // a reader to pass, while ReadEarly is given no announced length to build one from.
    void ReadFields(CPDArchive& ar, PDPduBodyReader* body);
};

class CPDFaxStatusPdu : public CPDPduHeader {
public:
    CPDFaxStatusPdu() : CPDPduHeader(PD_PDU_FAXSTATUS) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    DWORD m_status = 0;
};

class CPDFaxMessagePdu : public CPDPduHeader {
public:
    CPDFaxMessagePdu() : CPDPduHeader(PD_PDU_FAXMESSAGE) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    std::string m_text;

private:
    void ReadFields(CPDArchive& ar, PDPduBodyReader* body);
};

class CPDFaxInfoPdu : public CPDPduHeader {
public:
    CPDFaxInfoPdu() : CPDPduHeader(PD_PDU_FAXINFO) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    DWORD m_a = 0;
    DWORD m_b = 0;
    DWORD m_c = 0;
    std::string m_text;

private:
    void ReadFields(CPDArchive& ar, PDPduBodyReader* body);
};

class CPDFaxDataPdu : public CPDPduHeader {
public:
    CPDFaxDataPdu() : CPDPduHeader(PD_PDU_FAXDATA) {}
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    DWORD m_kind = 0;
    DWORD m_value = 0;
    std::string m_text;
    // A std::string carries its own length, so zero bytes may occur inside the data. Use size();
    // measuring c_str() with strlen would stop at the first zero.
    std::string m_data;

private:
    void ReadFields(CPDArchive& ar, PDPduBodyReader* body);
};

class CPDChannelPdu : public CPDPduHeader {
public:
    // Out of line, like the destructor, because CPDMemBlock is incomplete here and m_block has to
    // be able to delete it.
    CPDChannelPdu();
    ~CPDChannelPdu() override;
    CPDChannelPdu(const CPDChannelPdu&) = delete;
    CPDChannelPdu& operator=(const CPDChannelPdu&) = delete;
    bool ReadBody(CPDArchive& ar, int remaining) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteBody(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    // Takes the block.
    void SetBlock(CPDMemBlock* block);
    // Only lends the block, and gives null while none is set. The caller must not delete it or use
    // it after the message is gone.
    CPDMemBlock* GetBlock() const { return m_block.get(); }
    // Kept apart from the header's m_totalLength, which also counts the header bytes.
    DWORD m_bodyLength = 0;
    DWORD m_kind = 0;
    DWORD m_value = 0;
    // All five initial values are spelled out because C++ fills missing ones with 0. If the array
    // grows without a matching entry, the new element starts at 0 and not at 0xFFFFFFFF.
    DWORD m_values[5] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

private:
    // Frees the block together with the message, so a block passed to SetBlock must be one that
    // may be deleted and must have no other owner.
    std::unique_ptr<CPDMemBlock> m_block;
};

// A new message object for a code (null for an unknown code, and for the envelope, which
// is not a message object).
CPDPduHeader* PDCreatePdu(BYTE code);
// The code of a message block without parsing it; 0 when the block is too short.
BYTE PDPeekPduCode(const void* data, int size);
