/*
 * Checks the player's messages against literal wire bytes, in both directions. A table of cases
 * pairs a function that fills a message with its expected encoding, and the first three tests run
 * through that table to encode, decode and damage it. The later tests cover what the table cannot
 * show: oversized counts, copied data, and user blocks that travel as handles into the
 * process-wide address table. Those handles must still be registered when a message is decoded, so
 * the blocks or records they name have to outlive the decoding.
 */
#include "player_pdu.h"

#include "address_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using Bytes = std::vector<BYTE>;

struct WireCase {
    const char* name;
    DWORD kind;
    std::function<void(CRVPPdu&)> fill;
    Bytes bytes;
    // Zero marks a message that encodes properly but is refused when decoded.
    int decodeResult;
};

// Each encoding starts with a 2-byte version and a 4-byte length that leaves out the version. The
// first case has 2+4+4+4+2+4 bytes of fields and 5 of data, 25 in all, so its length field holds
// 23.
std::vector<WireCase> Cases() {
    return {
        {"raw", RVP_PDU_RAW,
         [](CRVPPdu& p) {
             auto& m = static_cast<CRVPRawPdu&>(p);
             m.m_sessionId = 3;
             m.m_timeStamp = 0x01020304;
             m.m_itemWord = 0x0506;
             m.m_data.Set("abcde", 5);
         },
         {1, 0, 23, 0, 0, 0, 3, 0, 0, 0, 4, 3, 2, 1, 6, 5, 5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'}, 1},
        {"raw ex", RVP_PDU_RAW_EX,
         [](CRVPPdu& p) {
             auto& m = static_cast<CRVPRawExPdu&>(p);
             m.m_sessionId = 3;
             // Only the second data block is filled. The first goes out as a length of 0 and the
             // message still decodes, unlike the raw message without data at the end of the table.
             m.m_data2.Set("xyz", 3);
         },
         {1, 0, 25, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'x', 'y', 'z'}, 1},
        {"cache upload", RVP_PDU_CACHE_UPLOAD,
         [](CRVPPdu& p) {
             // The 99 in the expected bytes is not set here; it is supplied by the message class
             // itself.
             auto& m = static_cast<CRVPCacheUploadPdu&>(p);
             m.m_value1 = 1;
             m.m_value2 = 2;
             m.m_data.Set("q", 1);
         },
         {1, 0, 21, 0, 0, 0, 99, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 'q'}, 1},
        {"position", RVP_PDU_POSITION,
         [](CRVPPdu& p) {
             auto& m = static_cast<CRVPPositionPdu&>(p);
             m.m_sessionId = 7;
             m.m_position = 0x1000;
         },
         {1, 0, 12, 0, 0, 0, 7, 0, 0, 0, 0, 0x10, 0, 0}, 1},
        {"init data", RVP_PDU_INIT_DATA,
         [](CRVPPdu& p) {
             auto& m = static_cast<CRVPInitDataPdu&>(p);
             m.m_sessionType = 6;
             m.m_itemValue = 9;
             // Takes a single byte on the wire, so the data length after it starts at an odd
             // offset.
             m.m_lastItem = 1;
             m.m_data.Set("ok", 2);
         },
         {1, 0, 19, 0, 0, 0, 6, 0, 0, 0, 9, 0, 0, 0, 1, 2, 0, 0, 0, 'o', 'k'}, 1},
        {"index", RVP_PDU_INDEX,
         [](CRVPPdu& p) {
             auto& m = static_cast<CRVPIndexPdu&>(p);
             m.m_sessionType = 4;
             const DWORD times[] = {1000, 2000};
             // The length is in bytes, not in times: two DWORDs give the 8 in the expected bytes,
             // followed by 1000 as E8 03 and 2000 as D0 07.
             m.m_times.Set(times, sizeof times);
         },
         {2, 0, 20, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0, 0xE8, 3, 0, 0, 0xD0, 7, 0, 0}, 1},
        {"cache", RVP_PDU_CACHE,
         [](CRVPPdu& p) {
             auto& m = static_cast<CRVPCachePdu&>(p);
             m.m_sessionId = 1;
             m.m_timeStamp = 2;
             m.m_itemWord = 3;
             m.m_value1 = 4;
             m.m_value2 = 5;
             m.m_value3 = 6;
             m.m_flag = 7;
             m.m_data.Set("z", 1);
         },
         {2, 0, 32, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 1, 0, 0, 0, 'z'}, 1},
        {"user data without blocks", RVP_PDU_USER_DATA,
         [](CRVPPdu& p) {
             auto& m = static_cast<CRVPUserDataPdu&>(p);
             m.m_tokenTime = 1;
             m.m_startTime = 2;
             m.m_endTime = 3;
             m.m_windowStart = 4;
             m.m_windowEnd = 5;
         },
         {2, 0, 28, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"raw without data", RVP_PDU_RAW, [](CRVPPdu&) {},
         {1, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
    };
}

Bytes Encoded(CRVPPdu& pdu) {
    ORVMemoryOutputStream out;
    ORVDataStream stream(&out);
    pdu.Encode(stream);
    return {out.GetBuffer(), out.GetBuffer() + out.GetLength()};
}

}  // namespace

TEST(PlayerMessage, EveryClassEncodesLeastSignificantByteFirst) {
    for (const WireCase& c : Cases()) {
        auto pdu = CreatePdu(c.kind);
        c.fill(*pdu);
        EXPECT_EQ(Encoded(*pdu), c.bytes) << c.name;
        EXPECT_EQ(pdu->GetLength(), c.bytes.size()) << c.name;
        EXPECT_EQ(pdu->GetLengthField(), c.bytes.size() - 2) << c.name;
    }
}

TEST(PlayerMessage, EveryClassDecodesWhatItEncoded) {
    for (const WireCase& c : Cases()) {
        auto pdu = CreatePdu(c.kind);
        EXPECT_EQ(DecodePdu(*pdu, c.bytes.data(), static_cast<DWORD>(c.bytes.size())), c.decodeResult != 0) << c.name;
        if (c.decodeResult) {
            // Encoding the decoded message again compares all the fields that reach the wire
            // without naming them for each class.
            EXPECT_EQ(EncodePdu(*pdu), c.bytes) << c.name;
        }
    }
}

TEST(PlayerMessage, ShortenedOrForgedMessagesFail) {
    for (const WireCase& c : Cases()) {
        // A case that is refused even when intact would prove nothing by failing here.
        if (!c.decodeResult)
            continue;
        // Tries every proper prefix, from no bytes up to one byte short.
        for (size_t length = 0; length < c.bytes.size(); ++length) {
            auto pdu = CreatePdu(c.kind);
            EXPECT_FALSE(DecodePdu(*pdu, c.bytes.data(), static_cast<DWORD>(length))) << c.name << " " << length;
        }
        struct Forgery {
            size_t offset;
            BYTE value;
        } forgeries[] = {{0, 3}, {2, static_cast<BYTE>(c.bytes[2] + 1)}, {2, static_cast<BYTE>(c.bytes[2] - 1)}, {5, 0x80}};
        for (const Forgery& f : forgeries) {
            Bytes forged = c.bytes;
            forged[f.offset] = f.value;
            // With this extra byte the length that is one too high agrees with the byte count: a
            // position message of 14 bytes becomes 15 and claims 13 after the version. It must
            // then be refused because its fields do not fill that length.
            forged.push_back(0);
            auto pdu = CreatePdu(c.kind);
            EXPECT_FALSE(DecodePdu(*pdu, forged.data(), static_cast<DWORD>(forged.size()))) << c.name << " " << f.offset;
        }
    }
}

TEST(PlayerMessage, DataLengthBeyondTheBytesFailsWithoutAllocating) {
    // The message length of 18 is right for these 20 bytes; only the data length in the last four
    // is impossible. The null buffer checked below shows that nothing was allocated for it.
    const Bytes forged = {1, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    CRVPRawPdu raw;
    EXPECT_FALSE(DecodePdu(raw, forged.data(), static_cast<DWORD>(forged.size())));
    EXPECT_EQ(raw.m_data.Data(), nullptr);
    // Claims 0x0FFFFFFF entries with none following. At 12 bytes each they would need about 3.2
    // GB, so the count has to be checked against the bytes left before the list grows.
    const Bytes request = {1, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x0F};
    CRVPRequestPdu req;
    EXPECT_FALSE(DecodePdu(req, request.data(), static_cast<DWORD>(request.size())));
    EXPECT_TRUE(req.m_entries.empty());
}

TEST(PlayerMessage, InitDataWithoutDataDecodesToZeroAndNoBuffer) {
    CRVPInitDataPdu pdu;
    const Bytes wire = Encoded(pdu);
    ASSERT_EQ(wire.size(), 19u);
    CRVPInitDataPdu back;
    // Old contents are put in first, so the null check below proves that decoding drops them even
    // though it reports failure.
    back.m_data.Set("old", 3);
    EXPECT_FALSE(DecodePdu(back, wire.data(), static_cast<DWORD>(wire.size())));
    EXPECT_EQ(back.m_data.Data(), nullptr);
}

TEST(PlayerMessage, RequestKeepsThePlugInsVersionAndEntries) {
    CRVPRequestPdu pdu(2);
    pdu.m_value = 5;
    pdu.m_entries.push_back({{1, 2, 3}});
    const Bytes wire = EncodePdu(pdu);
    // One entry of three DWORDs makes 2+4+4+4+12 = 26 bytes, hence the 24 in the length field.
    EXPECT_EQ(wire, (Bytes{2, 0, 24, 0, 0, 0, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
    CRVPRequestPdu back;
    ASSERT_TRUE(DecodePdu(back, wire.data(), static_cast<DWORD>(wire.size())));
    EXPECT_EQ(back.GetVersion(), 2);
    ASSERT_EQ(back.m_entries.size(), 1u);
    EXPECT_EQ(back.m_entries[0].values[2], 3u);
}

TEST(PlayerMessage, SentDataIsACopyWithATrailingZero) {
    char source[] = "abc";
    CRVPRawPdu pdu;
    pdu.m_data.Set(source, 3);
    // Changing the source afterwards would show through if the message had kept the pointer.
    source[0] = 'x';
    EXPECT_EQ(pdu.m_data.Data()[0], 'a');
    // The zero lies just past the counted data, so the length stays 3.
    EXPECT_EQ(pdu.m_data.Data()[3], 0);
    EXPECT_EQ(pdu.m_data.Length(), 3u);
}

// Holds the blocks as members because a message carries only their headers: the records behind the
// handles must live until the test has decoded the message.
class UserDataPdu : public ::testing::Test {
protected:
    static RVPUserRecord Record(DWORD id, const char* name) {
        RVPUserRecord r{};
        r.userId = id;
        // The record was zeroed, so leaving out the last byte keeps even a cut name terminated.
        std::strncpy(r.name, name, sizeof r.name - 1);
        return r;
    }

    CRVPOwnedUserBlock engineBlock{100, 2, 2, 0};
    CRVPOwnedUserBlock emptyBlock{200, 1, 0, 0};
};

TEST_F(UserDataPdu, CarriesHandlesAndCopiesWhatTheyName) {
    ASSERT_TRUE(engineBlock.AddRecord(Record(1, "ann"), "extra", 5));
    ASSERT_TRUE(engineBlock.AddRecord(Record(2, "bob"), nullptr, 0));
    CRVPUserDataPdu pdu;
    pdu.m_blocks = {engineBlock.Header(), emptyBlock.Header()};
    const Bytes wire = EncodePdu(pdu);
    // 30 bytes come before the blocks, as in the table's case without blocks, and each of the two
    // headers takes 16.
    ASSERT_EQ(wire.size(), 62u);
    EXPECT_EQ(wire[2], 60);
    const DWORD handle = engineBlock.Header().recordsAddress;
    EXPECT_EQ(Bytes(wire.begin() + 30, wire.begin() + 46),
              (Bytes{100, 0, 0, 0, 2, 0, 2, 0, 2, 0, 0, 0, BYTE(handle), BYTE(handle >> 8), BYTE(handle >> 16),
                     BYTE(handle >> 24)}));

    CRVPUserDataPdu back;
    ASSERT_TRUE(DecodePdu(back, wire.data(), static_cast<DWORD>(wire.size())));
    ASSERT_EQ(back.m_copies.size(), 2u);
    const CRVPOwnedUserBlock& copy = *back.m_copies[0];
    ASSERT_EQ(copy.RecordCount(), 2u);
    // The decoded header names the copy's records, not the sender's. The same holds for the extra
    // data below, so the copy does not depend on the engine's block.
    EXPECT_NE(back.m_blocks[0].recordsAddress, handle);
    EXPECT_STREQ(copy.Records()[0].name, "ann");
    EXPECT_NE(copy.Records()[0].extraAddress, engineBlock.Records()[0].extraAddress);
    EXPECT_EQ(std::memcmp(CRVPOwnedUserBlock::Extra(copy.Records()[0]), "extra", 5), 0);
    // A record added without extra data keeps handle 0.
    EXPECT_EQ(copy.Records()[1].extraAddress, 0u);
    EXPECT_EQ(back.m_copies[1]->RecordCount(), 0u);
    EXPECT_EQ(back.m_blocks[1].totalCount, 1);
}

TEST_F(UserDataPdu, UnknownHandlesAndOverstatedCountsFail) {
    ASSERT_TRUE(engineBlock.AddRecord(Record(1, "ann"), nullptr, 0));
    RVPUserBlock forged = engineBlock.Header();
    // Each case claims at least one record that its handle cannot supply; the second asks for two
    // where one was added. A block that claims no records is accepted, as the test above shows.
    struct Case {
        const char* name;
        DWORD address;
        WORD count;
    } cases[] = {
        {"unknown handle", 0xDEADBEEF, 1},
        {"count beyond the records", forged.recordsAddress, 2},
        {"zero handle", 0, 1},
    };
    for (const Case& c : cases) {
        CRVPUserDataPdu pdu;
        RVPUserBlock b = forged;
        b.recordsAddress = c.address;
        b.recordCount = c.count;
        pdu.m_blocks = {b};
        const Bytes wire = EncodePdu(pdu);
        CRVPUserDataPdu back;
        EXPECT_FALSE(DecodePdu(back, wire.data(), static_cast<DWORD>(wire.size()))) << c.name;
    }
}

TEST_F(UserDataPdu, ExtraLengthBeyondItsBlockFails) {
    RVPUserRecord r = Record(1, "ann");
    ASSERT_TRUE(engineBlock.AddRecord(r, "ab", 2));
    // A record whose extra length overstates the block its handle names.
    RVPUserRecord lying = engineBlock.Records()[0];
    lying.extraLength = 4096;
    // Registers the altered record itself, so the records handle and count are valid and only the
    // extra length of 4096, against 2 real bytes, can make decoding fail.
    const DWORD records = RVPAddressTable::Instance().Register(&lying, sizeof lying);
    CRVPUserDataPdu pdu;
    pdu.m_blocks = {{0, 1, 1, 1, 0, records}};
    const Bytes wire = EncodePdu(pdu);
    CRVPUserDataPdu back;
    EXPECT_FALSE(DecodePdu(back, wire.data(), static_cast<DWORD>(wire.size())));
    // The table outlives this test while the record is on the stack, so the handle must not stay
    // behind.
    RVPAddressTable::Instance().Unregister(records);
}

TEST(RVPAddressTable, HandlesAreNonZeroAndForgottenOnUnregister) {
    RVPAddressTable& table = RVPAddressTable::Instance();
    int x = 0;
    const DWORD h = table.Register(&x, sizeof x);
    ASSERT_NE(h, 0u);
    DWORD size = 0;
    EXPECT_EQ(table.Lookup(h, size), &x);
    EXPECT_EQ(size, sizeof x);
    int out = 1;
    // Reading a whole int from offset 1 would run one byte past the registered block, so the read
    // is refused although the handle is valid.
    EXPECT_FALSE(table.Read(h, 1, &out, sizeof out));
    EXPECT_TRUE(table.Read(h, 0, &out, sizeof out));
    table.Unregister(h);
    EXPECT_EQ(table.Lookup(h, size), nullptr);
    EXPECT_FALSE(table.Read(h, 0, &out, sizeof out));
}
