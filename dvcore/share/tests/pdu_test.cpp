// Sharing messages in both header forms and every body.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "../../model/archive.h"
#include "../../model/doc_base.h"
#include "../../model/memory_block.h"
#include "../../objects/value_set.h"
#include "pdu.h"

namespace {

using Bytes = std::vector<BYTE>;

// Writes without a document, so the form comes from the mode alone. The message is not const
// because writing also updates it: its total length is set and an encoding flag may be cleared.
// The bytes are copied out because the archive ends here.
Bytes Written(CPDPduHeader& pdu, int mode = kPDPduWriteLatest) {
    CPDMemArchive ar;
    pdu.Write(ar, nullptr, mode);
    return Bytes(ar.GetData(), ar.GetData() + ar.GetLength());
}

// The class is made from the code the caller passes, not from the bytes, so the two must agree.
// The const_cast only satisfies the archive's constructor; the bytes are just read.
std::unique_ptr<CPDPduHeader> ReadBack(const Bytes& bytes, BYTE code, int* consumed = nullptr) {
    std::unique_ptr<CPDPduHeader> pdu(PDCreatePdu(code));
    CPDMemArchive ar(const_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()), false);
    // EXPECT and not ASSERT, since ASSERT returns void and cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(pdu->Read(ar));
    if (consumed) {
        *consumed = ar.GetPosition();
    }
    return pdu;
}

// T must be the class that PDCreatePdu makes for the message's code: for another class the
// dynamic_cast gives null, and the result is dereferenced at once.
template <typename T>
T& As(CPDPduHeader* p) {
    return *dynamic_cast<T*>(p);
}

// One message code with a function that gives a fresh message field values unlike its defaults, so
// that a field lost on the way changes the bytes.
struct Case {
    BYTE code;
    std::function<void(CPDPduHeader*)> fill;
};

// Built once, on the first call. Other tests pick entries by position: 1 is code 2, 2 is code 3, 8
// is code 11, 13 is code 22, 14 is code 24 and the last is code 81. A new entry in the middle
// shifts these, and the last one must stay the channel message.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {1, [](CPDPduHeader* p) { auto& m = As<CPDAppStatePdu>(p); m.m_state = 3; m.m_value = 0x11223344; }},
        {2, [](CPDPduHeader* p) {
             auto& m = As<CPDDocumentPdu>(p);
             // The document id uses both 16-bit halves and the value has its top bit set, so a
             // field cut to 16 bits or treated as signed would show.
             m.m_action = 1; m.m_documentId = 0x10001; m.m_value = 0x80000001u; m.m_byte = 9;
             m.m_sharingFlags = 0x0103; m.m_page = 4; m.m_a = 5; m.m_b = 6;
         }},
        {3, [](CPDPduHeader* p) {
             auto& m = As<CPDPagePdu>(p);
             m.m_action = 8; m.m_page = 0x80000002u; m.m_documentId = 7; m.m_a = 1; m.m_b = 2;
             m.m_value = 3; m.m_sharingFlags = 0x2001; m.m_c = 10; m.m_d = 11;
         }},
        {4, [](CPDPduHeader* p) {
             auto& m = As<CPDPageObjectPdu>(p);
             m.m_action = 2; m.m_page = 1; m.m_documentId = 2; m.m_key = 3; m.m_owner = 4;
             m.m_value = 5; m.m_word = 0xBEEF;
         }},
        {5, [](CPDPduHeader* p) {
             auto& m = As<CPDViewCommandPdu>(p);
             m.m_action = 7; m.m_page = 3; m.m_documentId = 9; m.m_value = 0x1234;
         }},
        {6, [](CPDPduHeader* p) { auto& m = As<CPDPrivilegePdu>(p); m.m_action = 1; m.m_mask = 0xF0F0; m.m_value = 2; }},
        {7, [](CPDPduHeader* p) {
             auto& m = As<CPDLooseObjectPdu>(p);
             m.m_action = 2; m.m_key = 1; m.m_documentId = 2; m.m_owner = 3; m.m_page = 4; m.m_a = 5; m.m_b = 6;
         }},
        {9, [](CPDPduHeader* p) {
             auto& m = As<CPDTableListPdu>(p);
             m.m_value = 1; m.m_documentId = 2; m.m_value2 = 3; m.m_count = 4; m.m_word = 5;
         }},
        {11, [](CPDPduHeader* p) {
             auto& m = As<CPDPageCommandPdu>(p);
             m.m_action = 12; m.m_page = 1; m.m_documentId = 2; m.m_a = 3; m.m_b = 4; m.m_c = 13;
         }},
        {12, [](CPDPduHeader* p) { auto& m = As<CPDPresenterPdu>(p); m.m_first = 0; m.m_node = 0x10042; }},
        {16, [](CPDPduHeader* p) { auto& m = As<CPDPageRequestPdu>(p); m.m_value = 1; m.m_documentId = 0x10000; }},
        {20, [](CPDPduHeader* p) {
             auto& m = As<CPDDocumentListPdu>(p);
             m.m_value = 77;
             for (DWORD id : {5u, 6u, 0x0FFE0000u}) m.AddDocument(id);
         }},
        {21, [](CPDPduHeader* p) {
             auto& m = As<CPDAutoAdvancePdu>(p);
             m.m_action = 1; m.m_setting1 = 30; m.m_setting2 = 0xAB; m.m_documentId = 8; m.m_sharingFlags = 0x0101;
         }},
        {22, [](CPDPduHeader* p) {
             auto& m = As<CPDPointerPdu>(p);
             m.m_action = 1; m.m_documentId = 2; m.m_page = 3; m.m_x = 400; m.m_y = 500; m.m_value = 6;
         }},
        {24, [](CPDPduHeader* p) {
             auto& m = As<CPDObjectPdu>(p);
             // 0x82 is one of the actions that carry a value set. With an action outside that
             // group the set would not be written and the round trip would not cover it.
             m.SetValues(0x82, 3, 0x10001, 7, 8);
             CPDValueSet set;
             set.SetPageNumber(3);
             set.AddItem(new CPDValueItem(1, 10, 11));
             set.AddItem(new CPDValueItem(2, 20, 21));
             set.AddSecondItem(new CPDValueSetEntry(0x00020001, 5, 99));
             // The set is a local of this lambda and the message is written after the lambda has
             // ended, so the message must not depend on this address staying valid.
             m.SetObject(&set);
         }},
        {25, [](CPDPduHeader* p) {
             auto& m = As<CPDPageVisibilityPdu>(p);
             m.m_documentId = 4; m.m_pageCount = 12; m.m_flags = 2;
             const WORD pages[] = {1, 5, 11};
             // The count and the array go in separately, so 3 has to match the number of pages
             // above.
             m.SetPageList(3, pages);
         }},
        {40, [](CPDPduHeader* p) { auto& m = As<CPDDocumentFlagPdu>(p); m.m_documentId = 3; m.m_value = 0x5A; }},
        {42, [](CPDPduHeader* p) {
             auto& m = As<CPDFaxRequestPdu>(p);
             // The empty text stands between two filled ones: it must still take its place in the
             // body, or the third text would be read as the second.
             m.m_value = 1; m.m_text1 = "first"; m.m_text2 = ""; m.m_text3 = "third";
         }},
        {43, [](CPDPduHeader* p) { As<CPDFaxStatusPdu>(p).m_status = 0x42; }},
        {44, [](CPDPduHeader* p) { As<CPDFaxMessagePdu>(p).m_text = "fax message"; }},
        {45, [](CPDPduHeader* p) {
             auto& m = As<CPDFaxInfoPdu>(p); m.m_a = 1; m.m_b = 2; m.m_c = 3; m.m_text = "info";
         }},
        {46, [](CPDPduHeader* p) {
             auto& m = As<CPDFaxDataPdu>(p);
             // The length 7 is needed because the data starts with a zero byte; a string made from
             // the bare literal would end there and be empty. The seven are three control bytes
             // and four letters.
             m.m_kind = 2; m.m_value = 3; m.m_text = "name"; m.m_data = std::string("\0\1\2data", 7);
         }},
        {81, [](CPDPduHeader* p) {
             auto& m = As<CPDChannelPdu>(p);
             m.m_kind = 16; m.m_value = 0x0103;
             // The values 0, 3, 6, 9 and 12 all differ, so a slot that is swapped or skipped
             // changes the bytes.
             for (int i = 0; i < 5; ++i) m.m_values[i] = static_cast<DWORD>(i * 3);
             auto* block = new CPDMemBlock(6);
             block->Write(0, "block!", 6);
             m.SetBlock(block);
         }},
    };
    return cases;
}

TEST(Pdu, EveryCodeRoundTripsInTheLatestForm) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(static_cast<int>(c.code));
        std::unique_ptr<CPDPduHeader> original(PDCreatePdu(c.code));
        ASSERT_NE(original, nullptr);
        c.fill(original.get());
        Bytes bytes = Written(*original);
        // The header must be there in full before its bytes are indexed below.
        ASSERT_GE(bytes.size(), 16u);
        EXPECT_EQ(bytes[0], kPDPduVersion);
        EXPECT_EQ(bytes[1], kPDPduHeaderLength);
        EXPECT_EQ(bytes[3], c.code);
        DWORD total = 0;
        // The total length is a 32-bit value at offset 4 that counts header and body together;
        // memcpy reads it without regard to alignment.
        std::memcpy(&total, &bytes[4], 4);
        EXPECT_EQ(total, bytes.size());
        EXPECT_EQ(original->GetTotalLength(), bytes.size());

        int consumed = 0;
        auto copy = ReadBack(bytes, c.code, &consumed);
        EXPECT_EQ(consumed, static_cast<int>(bytes.size()));
        EXPECT_EQ(copy->GetPduType(), c.code);
        // Every field is on the wire: the copy writes the same bytes.
        EXPECT_EQ(Written(*copy), bytes);
        // And a default object would not.
        std::unique_ptr<CPDPduHeader> blank(PDCreatePdu(c.code));
        // Comparing the copy alone would also succeed if Write left the fields out, since both
        // sides would then write the same bytes. Differing from a default message shows that the
        // filled values reach the wire.
        EXPECT_NE(Written(*blank), bytes);
    }
}

TEST(Pdu, ReadBackFieldsMatchForValueSetsAndBlocks) {
    CPDObjectPdu object;
    Cases()[14].fill(&object);
    auto copy = ReadBack(Written(object), PD_PDU_OBJECT);
    auto& read = As<CPDObjectPdu>(copy.get());
    ASSERT_NE(read.GetObject(), nullptr);
    // IsEqual looks at the items' ids and first values only, as the value set test below shows, so
    // the entry in the second list is checked by itself.
    EXPECT_TRUE(read.GetObject()->IsEqual(object.GetObject()));
    EXPECT_EQ(read.GetObject()->GetEntryCount(), 1);
    EXPECT_EQ(read.GetObject()->GetSecondItem(0)->m_value, 99u);
    // The last argument of SetValues was 8; finding it in m_d shows that the four values kept
    // their order.
    EXPECT_EQ(read.m_d, 8u);

    CPDChannelPdu channel;
    Cases().back().fill(&channel);
    auto channelCopy = ReadBack(Written(channel), PD_PDU_CHANNEL);
    auto& readChannel = As<CPDChannelPdu>(channelCopy.get());
    ASSERT_NE(readChannel.GetBlock(), nullptr);
    char bytes[6] = {};
    // Read returns the number of bytes it delivered, so this checks the block's size as well as
    // filling the buffer.
    EXPECT_EQ(readChannel.GetBlock()->Read(0, bytes, 6), 6);
    EXPECT_EQ(std::string(bytes, 6), "block!");
    EXPECT_EQ(readChannel.m_bodyLength, channel.m_bodyLength);
    // The body is 42 bytes, of which the last 6 are the block's content; reading must arrive at
    // the same length that writing set.
    EXPECT_EQ(readChannel.m_bodyLength, 32u + 4 + 6);
}

TEST(Pdu, BodyCutBeforeItsRoomFieldsKeepsTheirDefaults) {
    CPDPagePdu page;
    Cases()[2].fill(&page);
    // The full message stays in the buffer and only its announced total is lowered. The bytes of
    // the later fields are therefore still there, and the total alone must keep the reader from
    // taking them.
    Bytes bytes = Written(page);
    // Announce only the early fields (action + five values = 21 bytes).
    DWORD shortTotal = 16 + 21;
    std::memcpy(&bytes[4], &shortTotal, 4);
    int consumed = 0;
    auto copy = ReadBack(bytes, PD_PDU_PAGE, &consumed);
    auto& read = As<CPDPagePdu>(copy.get());
    // The message was filled with 10, 11 and 0x2001 for these three fields, so finding the
    // defaults shows that they were not read. The value 3 below lies inside the shortened body and
    // does arrive.
    EXPECT_EQ(read.m_c, 0xFFFFFFFFu);
    EXPECT_EQ(read.m_d, 0xFFFFFFFFu);
    EXPECT_EQ(read.m_sharingFlags, 0);
    EXPECT_EQ(read.m_value, 3u);
    EXPECT_EQ(consumed, static_cast<int>(shortTotal));
}

TEST(Pdu, LongerBodyIsSkippedToItsAnnouncedEnd) {
    CPDPresenterPdu presenter(0);
    presenter.m_node = 0x1234;
    Bytes bytes = Written(presenter);
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    // The presenter message is 16 + 8 = 24 bytes and grows to 29 with the five extra ones, so the
    // total is 28. The reader must take its two fields, skip four unknown bytes and leave the
    // fifth for whoever reads next.
    DWORD total = static_cast<DWORD>(bytes.size()) - 1;  // one trailing byte not counted
    std::memcpy(&bytes[4], &total, 4);
    int consumed = 0;
    auto copy = ReadBack(bytes, PD_PDU_PRESENTER, &consumed);
    EXPECT_EQ(As<CPDPresenterPdu>(copy.get()).m_node, 0x1234u);
    EXPECT_EQ(consumed, static_cast<int>(total));
}

TEST(Pdu, EarlyFormTakesTheEarlyPath) {
    CPDDocumentPdu doc;
    Cases()[1].fill(&doc);
    Bytes early = Written(doc, kPDPduWriteEarly);
    // The early form has a 7-byte header and here a 9-byte body, with the code in the third byte
    // where the latest form has it in the fourth.
    ASSERT_EQ(early.size(), 7u + 9u);
    EXPECT_EQ(early[0], kPDPduEarlyVersion);
    EXPECT_EQ(early[2], PD_PDU_DOCUMENT);
    auto copy = ReadBack(early, PD_PDU_DOCUMENT);
    auto& read = As<CPDDocumentPdu>(copy.get());
    EXPECT_EQ(read.GetVersion(), kPDPduEarlyVersion);
    EXPECT_EQ(read.m_documentId, 0x10001u);
    EXPECT_EQ(read.m_value, 0x80000001u);
    EXPECT_EQ(read.m_page, 0xFFFFFFFFu);  // the early layout has no page

    CPDPageCommandPdu command;
    Cases()[8].fill(&command);
    auto commandCopy = ReadBack(Written(command, kPDPduWriteEarly), PD_PDU_PAGECOMMAND);
    // The page command's m_c does survive the early form, unlike the page of the document message
    // above.
    EXPECT_EQ(As<CPDPageCommandPdu>(commandCopy.get()).m_c, 13u);
}

TEST(Pdu, ChannelMessageInEarlyFormHasNoBody) {
    CPDChannelPdu channel;
    Cases().back().fill(&channel);
    // Although the message is filled and holds a block, just the 7 header bytes are written. The
    // document flag message gives the same length.
    EXPECT_EQ(Written(channel, kPDPduWriteEarly).size(), 7u);
    CPDDocumentFlagPdu flag;
    EXPECT_EQ(Written(flag, kPDPduWriteEarly).size(), 7u);
}

TEST(Pdu, HeaderOfVersionSixHasNoFlagsAndLongHeadersAreSkipped) {
    // Version 6, header length 12: reserved value, no flag word; body = presenter.
    Bytes v6 = {6, 12, 0, PD_PDU_PRESENTER, 20, 0, 0, 0, 9, 9, 9, 9, 1, 0, 0, 0, 2, 0, 0, 0};
    // The total of 20 is a 12-byte header and the 8-byte presenter body. The four nines must be
    // passed over: taken as flags they would make GetFlags nonzero, and taken as body they would
    // shift both fields.
    auto copy = ReadBack(v6, PD_PDU_PRESENTER);
    EXPECT_EQ(copy->GetFlags(), 0u);
    EXPECT_EQ(As<CPDPresenterPdu>(copy.get()).m_first, 1u);
    EXPECT_EQ(As<CPDPresenterPdu>(copy.get()).m_node, 2u);

    // Version 7 with a 20-byte header: four extra bytes before the body.
    Bytes v7 = {7, 20, 0, PD_PDU_PRESENTER, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                0xEE, 0xEE, 0xEE, 0xEE, 5, 0, 0, 0, 6, 0, 0, 0};
    // The body starts where the header-length byte says, at 20. A reader that assumed 16 would get
    // 0xEEEEEEEE as the first field. The total of 28 again covers header and body.
    auto longer = ReadBack(v7, PD_PDU_PRESENTER);
    EXPECT_EQ(As<CPDPresenterPdu>(longer.get()).m_first, 5u);
    EXPECT_EQ(As<CPDPresenterPdu>(longer.get()).m_node, 6u);
}

// Version 5 is the first with the header-length byte; version 4 is still the early form,
// whose code is the third byte.
TEST(Pdu, VersionFiveIsTheFirstLongHeaderAndFourTheLastEarlyOne) {
    Bytes v5 = {5, 12, 0, PD_PDU_PRESENTER, 20, 0, 0, 0, 9, 9, 9, 9, 3, 0, 0, 0, 4, 0, 0, 0};
    // Peeking must look at the version first to know where the code is: byte 3 here, byte 2 in the
    // early form. Byte 2 of this message is 0, so the wrong place would not give the presenter
    // code.
    EXPECT_EQ(PDPeekPduCode(v5.data(), static_cast<int>(v5.size())), PD_PDU_PRESENTER);
    int consumed = 0;
    auto copy = ReadBack(v5, PD_PDU_PRESENTER, &consumed);
    EXPECT_EQ(copy->GetVersion(), 5);
    EXPECT_EQ(copy->GetFlags(), 0u);
    EXPECT_EQ(As<CPDPresenterPdu>(copy.get()).m_first, 3u);
    EXPECT_EQ(As<CPDPresenterPdu>(copy.get()).m_node, 4u);
    EXPECT_EQ(consumed, 20);

    CPDDocumentPdu doc;
    Cases()[1].fill(&doc);
    Bytes v4 = Written(doc, kPDPduWriteEarly);
    ASSERT_EQ(v4[0], kPDPduEarlyVersion);
    // Only the version byte changes and the rest keeps the early layout, so reading it correctly
    // shows that 4 is handled like the version the writer itself uses.
    v4[0] = 4;
    EXPECT_EQ(PDPeekPduCode(v4.data(), static_cast<int>(v4.size())), PD_PDU_DOCUMENT);
    auto early = ReadBack(v4, PD_PDU_DOCUMENT);
    EXPECT_EQ(early->GetVersion(), 4);
    EXPECT_EQ(As<CPDDocumentPdu>(early.get()).m_documentId, 0x10001u);
    EXPECT_EQ(As<CPDDocumentPdu>(early.get()).m_value, 0x80000001u);
}

// Messages written for a document take the early form for files of format 13 and below, the
// latest from format 14.
TEST(Pdu, ADocumentOfFormatThirteenGetsTheEarlyFormAndFourteenTheLatest) {
    // A minimal document whose only own behaviour is the format it reports, so the format is what
    // separates the four cases.
    struct FormatDocument : CPDDocBase {
        explicit FormatDocument(BYTE format) : m_format(format) {}
        BYTE GetFormatVersion() override { return m_format; }
        BYTE m_format;
    };
    const struct {
        BYTE format;
        BYTE version;
    } cases[] = {{12, kPDPduEarlyVersion}, {13, kPDPduEarlyVersion}, {14, kPDPduVersion}, {15, kPDPduVersion}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        FormatDocument document(c.format);
        CPDDocumentPdu doc;
        Cases()[1].fill(&doc);
        CPDMemArchive ar;
        // With kPDPduWriteByDocument the form depends on the document passed in, so this test
        // writes directly and not through Written, which passes null.
        doc.Write(ar, &document, kPDPduWriteByDocument);
        ASSERT_GT(ar.GetLength(), 0);
        // The version is the first byte in both header forms, so it can be compared without
        // knowing which one was written.
        EXPECT_EQ(ar.GetData()[0], c.version);
    }
}

TEST(Pdu, TotalLengthBelowTheHeaderIsRefused) {
    CPDPresenterPdu presenter(0);
    Bytes bytes = Written(presenter);
    // The header alone is 16 bytes, so a total of 8 leaves no valid body length: 8 - 16 would wrap
    // to a huge number in unsigned arithmetic. ReadBack is not used because it expects Read to
    // succeed.
    DWORD total = 8;
    std::memcpy(&bytes[4], &total, 4);
    std::unique_ptr<CPDPduHeader> pdu(PDCreatePdu(PD_PDU_PRESENTER));
    CPDMemArchive ar(bytes.data(), static_cast<int>(bytes.size()), false);
    EXPECT_FALSE(pdu->Read(ar));
}

TEST(Pdu, PeerCountsBeyondTheBytesAreNotAllocated) {
    // A document list claiming 65535 ids in a 10-byte body.
    Bytes list = {7, 16, 0, PD_PDU_DOCUMENTLIST, 26, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                  0xFF, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0};
    auto copy = ReadBack(list, PD_PDU_DOCUMENTLIST);
    // The ten body bytes are count, value and a single id, while 65535 ids would need 262140
    // bytes. The one id that is present is not taken either: the list stays empty, and Read still
    // succeeds.
    EXPECT_TRUE(As<CPDDocumentListPdu>(copy.get()).m_documents.empty());
    // A fax string claiming 4 GB.
    Bytes fax = {7, 16, 0, PD_PDU_FAXMESSAGE, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'};
    auto faxCopy = ReadBack(fax, PD_PDU_FAXMESSAGE);
    // The length is 0xFFFFFFFF, and adding its own 4 bytes to it in 32 bits would wrap to 3. It
    // has to be compared with the 4 bytes that are left, and the text stays empty.
    EXPECT_TRUE(As<CPDFaxMessagePdu>(faxCopy.get()).m_text.empty());
}

// A length or count that exactly fills the message's body is read; one byte or one id more is
// not, even when the bytes after the message's end would supply it.
TEST(Pdu, FieldsEndingAtTheBodysEndAreReadAndOneByteMoreIsNot) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string text;
    };
    // Header of 16 bytes, total 24: the body is a 4-byte length and 4 bytes of text; "e!"
    // follow the message.
    const Case texts[] = {
        {"four bytes of four", {7, 16, 0, PD_PDU_FAXMESSAGE, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 'a', 'b',
                                'c', 'd', 'e', '!'},
         "abcd"},
        {"five bytes of four", {7, 16, 0, PD_PDU_FAXMESSAGE, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 'a', 'b',
                                'c', 'd', 'e', '!'},
         ""},
    };
    for (const Case& c : texts) {
        SCOPED_TRACE(c.what);
        int consumed = 0;
        auto copy = ReadBack(c.bytes, PD_PDU_FAXMESSAGE, &consumed);
        // For the length 5, the byte 'e' is in the buffer but past the announced total of 24. The
        // text comes back empty, not cut to four letters, and the archive still ends at 24 in both
        // cases.
        EXPECT_EQ(As<CPDFaxMessagePdu>(copy.get()).m_text, c.text);
        EXPECT_EQ(consumed, 24);
    }
    // A document list of two ids in a body of count, value and two ids; the next message's
    // first bytes follow.
    Bytes two = {7, 16, 0, PD_PDU_DOCUMENTLIST, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 9, 0, 0, 0,
                 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    // The total of 30 is 16 of header, 2 of count, 4 of value and 8 for two ids, so the count fits
    // exactly.
    auto list = ReadBack(two, PD_PDU_DOCUMENTLIST);
    EXPECT_EQ(As<CPDDocumentListPdu>(list.get()).m_documents, (std::vector<DWORD>{1, 2}));
    Bytes three = two;
    // Byte 16 is the low byte of the count. Three ids need 12 bytes and the body has 8 left,
    // though the buffer itself holds 12.
    three[16] = 3;  // a third id would be the next message's bytes
    std::unique_ptr<CPDPduHeader> pdu(PDCreatePdu(PD_PDU_DOCUMENTLIST));
    CPDMemArchive ar(three.data(), static_cast<int>(three.size()), false);
    pdu->Read(ar);
    EXPECT_TRUE(As<CPDDocumentListPdu>(pdu.get()).m_documents.empty());
}

TEST(Pdu, FailedEncodingSendsThePlainBodyWithTheFlagCleared) {
    CPDPointerPdu pointer;
    Cases()[13].fill(&pointer);
    pointer.MarkEncoded(true);
    // The flag is set as soon as the message is marked, before anything is encoded, so Write has
    // to take it back when encoding does not succeed.
    EXPECT_EQ(pointer.GetFlags() & kPDPduBodyEncoded, kPDPduBodyEncoded);
    Bytes bytes = Written(pointer);  // no node controller: encoding fails
    // The flags start at byte 12 of the latest header. Had the bit stayed set over a plain body,
    // the receiver would try to decode it and not find the 400 below.
    EXPECT_EQ(bytes[12] & kPDPduBodyEncoded, 0);
    auto copy = ReadBack(bytes, PD_PDU_POINTER);
    EXPECT_EQ(As<CPDPointerPdu>(copy.get()).m_x, 400u);
}

TEST(Pdu, MarkEncodedSetsTheBitsOfEachCode) {
    struct MarkCase {
        BYTE code;
        BYTE action;
        DWORD bits;
    };
    // For codes 2, 3, 4 and 7 the bits depend on the action as well: code 2 gives 30 for action 1,
    // 2 for action 4 and nothing for action 3.
    const MarkCase cases[] = {{2, 1, 30}, {2, 4, 2}, {2, 3, 0}, {3, 1, 14}, {3, 8, 0}, {4, 6, 2},
                              {4, 2, 0},  {7, 1, 2}, {7, 3, 0}, {21, 0, 1}, {22, 0, 1}, {5, 1, 0}};
    for (const MarkCase& c : cases) {
        std::unique_ptr<CPDPduHeader> pdu(PDCreatePdu(c.code));
        // The action field belongs to the single message classes, so it is set through the right
        // one. Codes 5, 21 and 22 go to the default branch and keep the action they were created
        // with.
        switch (c.code) {
            case 2: As<CPDDocumentPdu>(pdu.get()).m_action = c.action; break;
            case 3: As<CPDPagePdu>(pdu.get()).m_action = c.action; break;
            case 4: As<CPDPageObjectPdu>(pdu.get()).m_action = c.action; break;
            case 7: As<CPDLooseObjectPdu>(pdu.get()).m_action = c.action; break;
            default: break;
        }
        // Marking with false must leave the flags at 0; the bits then come from the second call
        // alone.
        pdu->MarkEncoded(false);
        EXPECT_EQ(pdu->GetFlags(), 0u);
        pdu->MarkEncoded(true);
        EXPECT_EQ(pdu->GetFlags(), c.bits) << int(c.code) << "/" << int(c.action);
    }
}

// The object message carries its value set for actions 0x81-0x83 and 0x85-0x87 only.
TEST(Pdu, ObjectMessageCarriesTheValueSetOfExactlyItsActions) {
    CPDValueSet set;
    set.SetPageNumber(6);
    set.AddItem(new CPDValueItem(4, 40, 41));
    set.AddSecondItem(new CPDValueSetEntry(0x00030002, 7, 0xA1B2C3D4));
    CPDMemArchive setBytes;
    set.Write(setBytes);
    Bytes setOnly(setBytes.GetData(), setBytes.GetData() + setBytes.GetLength());
    // An empty encoding would make the messages with and without a set equally long, and the size
    // check below would prove nothing.
    ASSERT_FALSE(setOnly.empty());
    // The fixed part is the 16-byte header, one action byte and four 32-bit values: 33 bytes. A
    // value set, where there is one, starts right after it.
    constexpr size_t kFields = 16 + 1 + 4 * 4;
    CPDPresenterPdu next(0);
    next.m_first = 0x0A0B0C0D;
    next.m_node = 0x10042;
    const Bytes follower = Written(next);
    // The range goes one step past the group on either side of its borders, from 0x7F to 0x88, and
    // 0x84 is the gap inside it.
    for (int action = 0x7F; action <= 0x88; ++action) {
        SCOPED_TRACE(action);
        bool carries = action >= 0x81 && action <= 0x87 && action != 0x84;
        EXPECT_EQ(CPDObjectPdu::CarriesValueSet(static_cast<BYTE>(action)), carries);
        CPDObjectPdu object;
        object.SetValues(action, 1, 2, 3, 4);
        // The set is attached for all actions, so its absence from the bytes is due to the action
        // and not to a missing set.
        object.SetObject(&set);
        Bytes bytes = Written(object);
        ASSERT_EQ(bytes.size(), kFields + (carries ? setOnly.size() : 0));
        if (carries) {
            EXPECT_EQ(Bytes(bytes.begin() + kFields, bytes.end()), setOnly);
        }

        // Read from a stream where another message follows.
        Bytes stream = bytes;
        stream.insert(stream.end(), follower.begin(), follower.end());
        CPDMemArchive ar(stream.data(), static_cast<int>(stream.size()), false);
        CPDObjectPdu read;
        ASSERT_TRUE(read.Read(ar));
        // The position must stop at this message's end, whether or not a set was read, or the
        // presenter message behind it would be read from the wrong byte.
        EXPECT_EQ(ar.GetPosition(), static_cast<int>(bytes.size()));
        EXPECT_EQ(read.m_action, action);
        EXPECT_EQ(read.m_d, 4u);
        ASSERT_EQ(read.GetObject() != nullptr, carries);
        if (carries) {
            EXPECT_EQ(read.GetObject()->GetPageNumber(), 6);
            ASSERT_EQ(read.GetObject()->GetEntryCount(), 1);
            EXPECT_EQ(read.GetObject()->GetSecondItem(0)->m_value, 0xA1B2C3D4u);
            EXPECT_EQ(read.GetObject()->GetFirstItem(0)->m_second, 41u);
        }
        // Writing the message just read must give the same bytes, which also covers the fields
        // that are not compared one by one.
        EXPECT_EQ(Written(read), bytes);
        CPDPresenterPdu after(0);
        ASSERT_TRUE(after.Read(ar));
        EXPECT_EQ(after.m_first, 0x0A0B0C0Du);
        EXPECT_EQ(after.m_node, 0x10042u);
    }
}

// A list whose count reaches one entry past its body is refused; the message behind it is
// read from its own first byte.
TEST(Pdu, CountOnePastTheBodyDoesNotReadIntoTheNextMessage) {
    CPDDocumentListPdu list;
    list.m_value = 9;
    list.AddDocument(0x11111111);
    list.AddDocument(0x22222222);
    const Bytes listBytes = Written(list);
    // The list's count is the first field after the 16-byte header. In the page visibility message
    // seven bytes of other fields come before it, which gives offset 23.
    constexpr size_t kListCount = 16;
    CPDPageVisibilityPdu visibility;
    visibility.m_documentId = 3;
    visibility.m_pageCount = 10;
    const WORD pages[] = {0x3333, 0x4444};
    visibility.SetPageList(2, pages);
    const Bytes visibilityBytes = Written(visibility);
    constexpr size_t kVisibilityCount = 16 + 7;
    CPDPresenterPdu next(0);
    next.m_first = 0x55555555;
    next.m_node = 0x66666666;
    const Bytes follower = Written(next);

    struct Case {
        const Bytes* message;
        size_t countAt;
        BYTE code;
    } cases[] = {{&listBytes, kListCount, PD_PDU_DOCUMENTLIST}, {&visibilityBytes, kVisibilityCount, PD_PDU_PAGEVISIBILITY}};
    for (const Case& c : cases) {
        for (BYTE count : {2, 3}) {
            SCOPED_TRACE(testing::Message() << int(c.code) << " count " << int(count));
            Bytes stream = *c.message;
            // Confirms that the offset really points at the count before it is overwritten; a
            // changed layout fails here and not in a confusing way later.
            ASSERT_EQ(stream[c.countAt], 2);
            // With 2 the message is unchanged and serves as the control. With 3 the count asks for
            // one entry more than the body has, and the follower's first bytes are there to be
            // taken by mistake.
            stream[c.countAt] = count;
            stream.insert(stream.end(), follower.begin(), follower.end());
            CPDMemArchive ar(stream.data(), static_cast<int>(stream.size()), false);
            std::unique_ptr<CPDPduHeader> pdu(PDCreatePdu(c.code));
            ASSERT_TRUE(pdu->Read(ar));
            // The end comes from the announced total, not from the count, so both counts leave the
            // archive at the same place.
            EXPECT_EQ(ar.GetPosition(), static_cast<int>(c.message->size()));
            if (c.code == PD_PDU_DOCUMENTLIST) {
                std::vector<DWORD> expected;
                // For a count of 3 the expected list stays empty: the two entries that do fit are
                // dropped along with the third.
                if (count == 2) expected = {0x11111111, 0x22222222};
                EXPECT_EQ(As<CPDDocumentListPdu>(pdu.get()).m_documents, expected);
            } else {
                std::vector<WORD> expected;
                if (count == 2) expected = {0x3333, 0x4444};
                EXPECT_EQ(As<CPDPageVisibilityPdu>(pdu.get()).m_pages, expected);
            }
            // The follower is read from the same archive, and its repeated-digit values would come
            // out wrong if the first message had ended even one byte off.
            CPDPresenterPdu after(0);
            ASSERT_TRUE(after.Read(ar));
            EXPECT_EQ(after.m_first, 0x55555555u);
            EXPECT_EQ(after.m_node, 0x66666666u);
            EXPECT_EQ(ar.GetPosition(), static_cast<int>(stream.size()));
        }
    }
}

TEST(ValueSet, MergesItemsAndComparesOnIdsAndFirstValues) {
    CPDValueSet set;
    set.AddItem(new CPDValueItem(1, 10, 11));
    // A second item with id 1 does not add to the count; afterwards the set holds the newer first
    // value, 20.
    set.AddItem(new CPDValueItem(1, 20, 21));
    EXPECT_EQ(set.GetItemCount(), 1);
    EXPECT_EQ(set.GetFirstItem(0)->m_first, 20u);
    set.RemoveSecondItem(new CPDValueSetEntry(0x10001, 1, 1));  // not present: only deleted
    EXPECT_EQ(set.GetEntryCount(), 0);
    std::unique_ptr<CPDValueSet> clone(set.Clone());
    clone->GetFirstItem(0)->m_second = 999;
    clone->AddSecondItem(new CPDValueSetEntry(0x10002, 1, 1));
    // The clone now has another second value and an entry that the set lacks, and still counts as
    // equal, because neither takes part in the comparison.
    EXPECT_TRUE(set.IsEqual(clone.get()));
    // This change must reach the clone alone. If the two sets shared the item, both would see the
    // new value and still compare equal.
    clone->GetFirstItem(0)->m_first = 1;
    EXPECT_FALSE(set.IsEqual(clone.get()));
}

}  // namespace
