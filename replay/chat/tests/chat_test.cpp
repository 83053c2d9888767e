/*
 * Feeds hand-made records to the chat manager and checks the list items, links and transcript that
 * come out. Tests usually put entries straight into the manager's queue and call ParseMesage,
 * which turns them into header and text items in the list. One test sends an encoded message
 * through OnDataIndication and OnTimer instead, so it also covers decoding. Each fixture test gets
 * its own manager, list and host, but within a test the users, groups and queued names affect the
 * records parsed after them. The expected clock times hold only with the zone set to UTC
 * beforehand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "chat_mgr.h"
#include "player_pdu.h"
#include "../../component_common/tests/transcript_export.h"

namespace {

constexpr DWORD kChatSession = 9;
constexpr DWORD kChatStart = 1700000000;  // 2023-11-14 22:13:20 UTC

struct ChatFixture : ::testing::Test {
    static void SetUpTestSuite() {
        // Headers show a clock time, so the zone is pinned; tzset makes the C library take up the
        // new TZ value.
        setenv("TZ", "UTC", 1);
        tzset();
        framework = LoadLibraryA("rvppfw.dll");
    }
    static void TearDownTestSuite() {
        // A failed load leaves the handle null, and then there is nothing to release.
        if (framework)
            FreeLibrary(framework);
        framework = nullptr;
    }
    ChatFixture() {
        mgr.SetInterfaces(kChatSession, nullptr, &host);
        // A header's time is this start plus the stamp in whole seconds: stamp 1500 adds 1 and
        // shows 10:13:21 PM.
        mgr.m_startTime = kChatStart;
        // Ids match by their bits above the low twelve: 4096 >> 12 is 1 and 8192 >> 12 is 2, so
        // sendid 4097 finds alice and recid 8193 finds bob.
        AddUser(4096, "alice");
        AddUser(8192, "bob");
    }
    void AddUser(DWORD id, const char* name) {
        auto user = std::make_unique<CRVPUser>();
        user->userId = id;
        user->name = name;
        mgr.m_users.push_back(std::move(user));
    }
    // Appends without sorting and without the scope check that incoming messages pass, so a test
    // must queue records in the order it wants them parsed. value0 stands in the slot where a
    // cache record carries its group handle.
    void Queue(CRVPEventEntry::Kind kind, DWORD stamp, const std::string& bytes, DWORD value0 = 0) {
        auto entry = std::make_unique<CRVPEventEntry>();
        entry->kind = kind;
        entry->timeStamp = stamp;
        entry->values[0] = value0;
        entry->holder = std::make_unique<CRVPPduHolder>(kChatSession, 1004, 2003);
        entry->holder->SetData(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
        entry->holder->m_timeStamp = stamp;
        mgr.m_events.push_back(std::move(entry));
    }
    // An event entry carries a finished item instead of a holder with bytes; its text later shows
    // between "*** " marks.
    void QueueEvent(DWORD stamp, const char* text) {
        auto entry = std::make_unique<CRVPEventEntry>();
        entry->kind = CRVPEventEntry::kEvent;
        entry->timeStamp = stamp;
        entry->item = std::make_unique<CRVPItem>();
        entry->item->m_timeStamp = stamp;
        entry->item->m_event = 1;
        entry->item->m_text.SetText(text);
        mgr.m_events.push_back(std::move(entry));
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& item : list.m_items)
            out.push_back(item->m_text.ToString().Std());
        return out;
    }
    // Both at() and the reference cast throw on a wrong index or item type, so a mismatch fails
    // the test instead of reading bad memory.
    const MessageItem& At(size_t i) const { return dynamic_cast<const MessageItem&>(*list.m_items.at(i)); }

    static HMODULE framework;
    // The manager points to the list and the host. Members are destroyed in reverse order, so
    // declaring it last makes it go first.
    CMessageWindow list;
    TranscriptHost host;
    CRVPCCMgr mgr{&list};
};

HMODULE ChatFixture::framework = nullptr;

// Builds a record from its leading byte values and a tail. The tail is a std::string so that zero
// bytes inside it survive.
std::string Binary(std::initializer_list<int> head, const std::string& tail) {
    std::string out;
    for (int b : head)
        out += static_cast<char>(b);
    return out + tail;
}

// One record gives two items with the same stamp: a header with m_event 1, then the text with
// m_event 0.
TEST_F(ChatFixture, XmlMessageGivesHeaderAndLinkedMessage) {
    Queue(CRVPEventEntry::kData, 1500, R"(<chat mtype="2" sendid="4097" recid="8193" message="see www.x.org."/>)");
    mgr.ParseMesage();
    EXPECT_TRUE(mgr.m_events.empty());
    ASSERT_EQ(Texts(), (std::vector<std::string>{"alice to bob (10:13:21 PM)", "see www.x.org."}));
    EXPECT_EQ(At(0).m_event, 1u);
    EXPECT_EQ(At(1).m_event, 0u);
    EXPECT_EQ(At(0).m_timeStamp, 1500u);
    EXPECT_EQ(At(1).m_timeStamp, 1500u);
    ASSERT_EQ(At(1).m_links.size(), 1u);
    EXPECT_EQ(At(1).m_links[0].first, 4u);
    EXPECT_EQ(At(1).m_links[0].last, 13u);
    EXPECT_EQ(At(1).m_links[0].address.Std(), "http://www.x.org");
}

TEST_F(ChatFixture, XmlRecordsThatShowNothing) {
    const char* cases[] = {
        R"(<chat mtype="2" sendid="4097" recid="8193" message="x")",             // broken XML
        R"(<talk mtype="2" sendid="4097" recid="8193" message="x"/>)",           // no chat element
        R"(<chat sendid="4097" recid="8193" message="x"/>)",                     // no mtype
        R"(<chat mtype="2" sendid="4097" message="x"/>)",                        // no recid
        R"(<chat mtype="2" sendid="0" recid="8193" message="x"/>)",              // id 0
        R"(<chat mtype="2" sendid="4097" recid="12288" message="x"/>)",          // unknown receiver
        R"(<chat mtype="3" sendid="4097" recid="8193" message="x"/>)",           // not a message here
    };
    // The records share one tick, so the empty list also shows that a refused record leaves no
    // header behind.
    for (const char* text : cases)
        Queue(CRVPEventEntry::kData, 100, text);
    mgr.ParseMesage();
    EXPECT_TRUE(list.m_items.empty());
}

TEST_F(ChatFixture, LowTwelveBitsNameTheSamePerson) {
    AddUser(4100, "alice2");  // same person as 4096; the later match names her
    Queue(CRVPEventEntry::kData, 0, R"(<chat mtype="2" sendid="4095" recid="8193" message="m"/>)");
    // 4200 >> 12 is 1 and 8300 >> 12 is 2, so this one record shows, giving the two items counted
    // below.
    Queue(CRVPEventEntry::kData, 0, R"(<chat mtype="2" sendid="4200" recid="8300" message="m"/>)");
    mgr.ParseMesage();
    ASSERT_EQ(list.m_items.size(), 2u);  // 4095 >> 12 is 0: nobody
    EXPECT_EQ(Texts()[0], "alice2 to bob (10:13:20 PM)");
}

struct LinkCase {
    const char* text;
    std::vector<std::tuple<DWORD, DWORD, std::string, std::string>> links;  // first, last, address, text
};

TEST(ChatLinks, Table) {
    const LinkCase cases[] = {
        {"see www.x.org.", {{4, 13, "http://www.x.org", "www.x.org."}}},
        {"http:// x", {}},
        {"go https://a", {{3, 11, "https://a", "https://a"}}},
        {"FTP.site.com", {{0, 11, "ftp://FTP.site.com", "FTP.site.com"}}},
        {"ftp:/x)", {{0, 6, "ftp:/x", "ftp:/x"}}},
        {"ftp:/", {}},
        {"www.", {}},
        {"(www.a.b xwww.a.b", {}},
        {"a\twww.b.c\r\nHTTP://Q.R/p?a=1&b=\"2\"", {{2, 8, "http://www.b.c", "www.b.c"}, {11, 32, "HTTP://Q.R/p?a=1&b=\"2", "HTTP://Q.R/p?a=1&b=\"2"}}},
        {"http:x www.y", {{7, 11, "http://www.y", "www.y"}}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<CChatLink> links = RVPFindChatLinks(c.text);
        // Stops on a count mismatch, because the loop indexes both lists by the same i.
        ASSERT_EQ(links.size(), c.links.size());
        for (size_t i = 0; i < links.size(); ++i) {
            EXPECT_EQ(links[i].first, std::get<0>(c.links[i]));
            EXPECT_EQ(links[i].last, std::get<1>(c.links[i]));
            EXPECT_EQ(links[i].address.Std(), std::get<2>(c.links[i]));
            EXPECT_EQ(links[i].text.Std(), std::get<3>(c.links[i]));
        }
    }
}

TEST_F(ChatFixture, BinaryNamesAndMessages) {
    // Names and a message in one tick; a message whose names came in an earlier tick shows
    // empty names.
    Queue(CRVPEventEntry::kData, 2000, Binary({0, 0, 0, 0, 0}, "early"));
    mgr.ParseMesage();
    // A names record: the byte 1, four bytes, the sender up to its zero, four more bytes, then the
    // receiver. The explicit length 4 keeps the zero after "ann". The empty receiver shows as
    // Everyone.
    Queue(CRVPEventEntry::kData, 3000, Binary({1, 0, 0, 0, 0}, std::string("ann\0", 4) + "1234" + std::string("\0", 1)));
    // This form has the byte 2, a 16-bit 2 with its low byte first, four bytes and then the text.
    Queue(CRVPEventEntry::kData, 3000, Binary({2, 2, 0, 9, 9, 9, 9}, "hi"));
    Queue(CRVPEventEntry::kCache, 3000, Binary({0, 0, 0, 0, 0}, "ignored"));  // kind 3 binary
    Queue(CRVPEventEntry::kData, 3000, Binary({3}, "x"));                     // no format
    Queue(CRVPEventEntry::kData, 3000, Binary({2, 3, 0, 9, 9, 9, 9}, "bad"));  // 16-bit not 2
    mgr.ParseMesage();
    EXPECT_EQ(Texts(), (std::vector<std::string>{" to  (10:13:22 PM)", "early", "ann to Everyone (10:13:23 PM)", "hi"}));
}

TEST_F(ChatFixture, BinaryFieldsStayInsideTheEntry) {
    // A message without its zero byte ends with the entry; names cut at 100 bytes; a names
    // record shorter than its fields changes nothing.
    Queue(CRVPEventEntry::kData, 0, Binary({1, 0, 0, 0, 0}, std::string(120, 'n')));  // no receiver field
    // The sender has no zero byte, so it ends at the 100-byte limit; "1234" fills the next four
    // bytes and "b" is the receiver.
    Queue(CRVPEventEntry::kData, 0, Binary({1, 0, 0, 0, 0}, std::string(100, 'a') + "1234" + "b"));
    Queue(CRVPEventEntry::kData, 0, Binary({0, 1, 2, 3, 4}, "tail"));
    // The leading 0 calls for a four-byte value and only two bytes follow, so nothing shows.
    Queue(CRVPEventEntry::kData, 0, Binary({0, 1, 2}, ""));  // shorter than its value
    mgr.ParseMesage();
    ASSERT_EQ(list.m_items.size(), 2u);
    EXPECT_EQ(Texts()[0], std::string(100, 'a') + " to b (10:13:20 PM)");
    EXPECT_EQ(Texts()[1], "tail");
}

// An mtype 1 record defines a group by its handle, and an mtype 3 record finds it through the
// entry's first value, not through its XML.
TEST_F(ChatFixture, GroupDefinitionsAndGroupMessages) {
    Queue(CRVPEventEntry::kCache, 100, R"(<chat mtype="1" grouphandle="77" groupname="Team &amp; co"/>)");
    Queue(CRVPEventEntry::kCache, 200, R"(<chat mtype="3" sendid="4097" message="to all"/>)", 77);
    Queue(CRVPEventEntry::kCache, 300, R"(<chat mtype="3" sendid="4097" message="lost"/>)", 78);  // other group
    Queue(CRVPEventEntry::kCache, 400, R"(<chat mtype="3" sendid="4097" message="none"/>)", 0);
    mgr.ParseMesage();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"alice to Team & co (10:13:20 PM)", "to all"}));
    // With groups known, an unmatched handle drops the message, as 78 and 0 did above. With no
    // users and no groups at all, the message shows under the Unknown names instead.
    mgr.m_users.clear();
    mgr.m_groups.clear();
    list.m_items.clear();
    Queue(CRVPEventEntry::kCache, 500, R"(<chat mtype="3" sendid="5" message="who"/>)", 1);
    mgr.ParseMesage();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Unknown User to Unknown (10:13:20 PM)", "who"}));
}

TEST_F(ChatFixture, EventLinesFromTheEngineInitData) {
    // The engine's init data (kind 1001) carries the recording's index records: a 14-byte
    // header with the stamp at 10, a value, a code, the text's length and the text.
    const auto entry = [](DWORD stamp, const std::string& text, DWORD textLength) {
        // 14 header bytes, a 4-byte value, the code at 18 and the text length at 19, so the text
        // starts at 23. "Second" makes an entry of 29 bytes.
        std::vector<BYTE> e(14 + 9);
        const DWORD length = static_cast<DWORD>(e.size() + text.size());
        std::memcpy(e.data(), &length, 4);
        std::memcpy(e.data() + 10, &stamp, 4);
        e[18] = 1;
        std::memcpy(e.data() + 19, &textLength, 4);
        e.insert(e.end(), text.begin(), text.end());
        return e;
    };
    std::vector<BYTE> payload = entry(2500, "Meeting started", 15);
    const std::vector<BYTE> second = entry(2600, "Second", 6);
    payload.insert(payload.end(), second.begin(), second.end());
    // Four text bytes are there but five are claimed. The entry is refused, and the two before it
    // must still show.
    const std::vector<BYTE> bad = entry(2700, "Long", 5);  // its text length runs past the entry
    payload.insert(payload.end(), bad.begin(), bad.end());
    CRVPInitDataPdu pdu;
    pdu.m_sessionType = kChatSession;
    // Marks the series as complete; until then the timer's work leaves the data waiting.
    pdu.m_lastItem = 1;
    pdu.m_data.Set(payload.data(), static_cast<DWORD>(payload.size()));
    const std::vector<BYTE> bytes = EncodePdu(pdu);
    // The arguments are the id, the command 2003 and the kind 1001, in that order.
    mgr.OnDataIndication(kChatSession, 2003, 1001, static_cast<DWORD>(bytes.size()), bytes.data());
    // Called by hand, so the test doesn't wait for the real timer that the message started.
    mgr.OnTimer();
    ASSERT_EQ(Texts(), (std::vector<std::string>{"*** Meeting started ***", "*** Second ***"}));
    EXPECT_EQ(At(0).m_event, 1u);
    EXPECT_EQ(At(0).m_timeStamp, 2500u);
    EXPECT_EQ(At(1).m_timeStamp, 2600u);
}

TEST_F(ChatFixture, TranscriptBytes) {
    // Transcript stamps count from the scope start, header times do not: stamp 2500 gives
    // timestamp 1, from 1500 ms, but the header adds 2 seconds and shows 10:13:22 PM.
    mgr.m_scopeStart = 1000;
    QueueEvent(1000, "Tom & <Jerry>");
    Queue(CRVPEventEntry::kData, 2500,
          R"(<chat mtype="2" sendid="4097" recid="8193" message="a &lt;b&gt; &amp; #lt;i#gt; www.q.org/?x=&quot;1&amp;y&lt;2&#10;end&#13;&#10;"/>)");
    mgr.ParseMesage();
    ASSERT_EQ(mgr.HandleEditCmd(15, 0, 0, 0), 1);
    // Text is escaped twice, once as HTML and once as XML: "<" becomes "&lt;" and then "&amp;lt;",
    // while the tags are escaped once. A ">" in the text stays as it is. A quote is escaped in the
    // href but not in the visible link. Each line end, "\n" or "\r\n", gives one br, and the
    // item's own br follows, hence two after "end".
    const std::string expected =
        "<module name=\"chat\">\n"
        "<message timestamp=\"0\">&lt;font color=\"#0065CE\"&gt;&lt;b&gt;*** Tom &amp;amp; &amp;lt;Jerry> ***"
        "&lt;/b&gt;&lt;/font&gt;&lt;br&gt;</message>\n"
        "<message timestamp=\"1\">&lt;font color=\"#0065CE\"&gt;&lt;b&gt;alice to bob (10:13:22 PM)"
        "&lt;/b&gt;&lt;/font&gt;&lt;br&gt;</message>\n"
        "<message timestamp=\"1\">a &amp;lt;b> &amp;amp; #lt;i#gt; "
        "&lt;a href=\"http://www.q.org/?x=&amp;quot;1&amp;amp;y&amp;lt;2\" target=\"_blank\"&gt;"
        "&lt;font color=\"#0000FF\"&gt;www.q.org/?x=\"1&amp;amp;y&amp;lt;2&lt;/font&gt;&lt;/a&gt;"
        "&lt;br&gt;end&lt;br&gt;&lt;br&gt;</message>\n"
        "</module>\n";
    EXPECT_EQ(host.text, expected);
    EXPECT_EQ(host.kinds, (std::vector<DWORD>{13}));
    EXPECT_TRUE(TranscriptXmlWellFormed(host.text));
}

TEST_F(ChatFixture, EditCommandsAndPendingExport) {
    EXPECT_EQ(mgr.HandleEditCmd(14, 0, 0, 0), 0);
    // With the host answering 0, the command still returns 1 but the export stays pending; an
    // answer of 1 clears it.
    host.answer = 0;
    mgr.m_exportPending = 1;
    EXPECT_EQ(mgr.HandleEditCmd(15, 0, 0, 0), 1);
    EXPECT_EQ(mgr.m_exportPending, 1u);
    host.answer = 1;
    EXPECT_EQ(mgr.HandleEditCmd(15, 0, 0, 0), 1);
    EXPECT_EQ(mgr.m_exportPending, 0u);
    EXPECT_EQ(host.text, "<module name=\"chat\">\n</module>\n");
    // Without a list nothing can be exported yet, so the command returns 0 and marks the export as
    // pending.
    CRVPCCMgr alone(nullptr);
    alone.SetInterfaces(kChatSession, nullptr, &host);
    EXPECT_EQ(alone.HandleEditCmd(15, 0, 0, 0), 0);
    EXPECT_EQ(alone.m_exportPending, 1u);
    CRVPCCMgr noHost(&list);
    EXPECT_EQ(noHost.HandleEditCmd(15, 0, 0, 0), 0);
}

}  // namespace
