// The document's thumbnail files and its registration with the recording provider.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "recording_sink.h"
#include "document.h"
#include "document_fixture.h"
#include "memory.h"
#include "page.h"
#include "page_composites.h"
#include "page_header.h"
#include "resource_module.h"
#include "../../objects/text_body.h"
#include "../../objects/text_frame.h"

namespace {

// Turns the provider calls into lines of text, kept in calls in the order they arrive, so a test
// can compare a whole registration with a list of strings. The fixed results stand for handles: 77
// is a document's node, 5 an entry, 40 a child node, 41 a text node and 42 a thumbnail.
// Registration passes them back in later calls, so a line such as "text 40 Title=..." shows that
// the title went to the child node and not to the document's. RecordAction adds no line.
class RecordingSink : public CMbSSRProviderSink {
public:
    DWORD CreateNode(int kind, const char* path, const char* className, int) override {
        calls.push_back("node " + std::to_string(kind) + " " + path + " " + className);
        return 77;
    }
    void SetStringAttribute(DWORD node, const char* name, const char* text) override {
        calls.push_back("text " + std::to_string(node) + " " + name + "=" + text);
    }
    void SetIntAttribute(DWORD node, const char* name, int value) override {
        calls.push_back("int " + std::to_string(node) + " " + name + "=" + std::to_string(value));
    }
    // Entries for documents and for pages get the same handle, so a later "activate 5" tells that
    // a stored entry was brought forward but not which of the two.
    DWORD AddEntry(int kind, const char* text) override {
        calls.push_back("entry " + std::to_string(kind) + " " + text);
        return 5;
    }
    void ActivateEntry(DWORD entry) override { calls.push_back("activate " + std::to_string(entry)); }
    void RecordAction(int, const char*) override {}
    DWORD CreateChildNode(int kind, DWORD parent, const char* className, int) override {
        calls.push_back("child " + std::to_string(kind) + " " + std::to_string(parent) + " " + className);
        return 40;
    }
    DWORD AddTextNode(int kind, const char* className, const char* textKind, const char* text) override {
        calls.push_back("textnode " + std::to_string(kind) + " " + className + " " + textKind + " " + text);
        return 41;
    }
    // The bitmap is left out of the line: the tests check a thumbnail's text and size, not its
    // picture.
    DWORD AddThumbnail(const char* text, HBITMAP, int width, int height) override {
        calls.push_back("thumb " + std::string(text) + " " + std::to_string(width) + "x" + std::to_string(height));
        return 42;
    }
    void ShowThumbnail(DWORD thumbnail) override { calls.push_back("showthumb " + std::to_string(thumbnail)); }
    void ShowTextNode(DWORD node) override { calls.push_back("showtext " + std::to_string(node)); }

    std::vector<std::string> calls;
};

// Gives the tests document 3, named "Plan", with 13 stored pages. Page indexes run from 0 to 12
// while the registered titles count from 1, so index 1 appears as "Page 2 of 13".
class DocumentServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_doc.SetDocumentId(3);
        m_doc.SetName("Plan");
        // Every new page is stored before the next one is made. After the loop 12 is the last
        // valid index and 13 the first one past the end; the thumbnail test asks for both.
        for (int i = 0; i < 13; ++i) {
            m_doc.NewPage();
            m_doc.SaveWorkingPage();
        }
    }

    TestApp m_app;
    // Must stay below m_app: members are built in declaration order and destroyed in reverse, and
    // the document is given the application's address.
    CPDDocument m_doc{&m_app};
};

// The first call is made with no sink set and must not mark the document as registered, or the
// second call would create nothing. The second makes the node, its attributes and the entry; the
// third finds them stored and adds just "activate 5".
TEST_F(DocumentServicesTest, RegisteringTwiceMakesOneNodeThenBringsItsEntryForward) {
    RecordingSink sink;
    RegisterDocumentInTree(&m_doc);
    m_app.m_recordingSink = &sink;
    m_doc.SetFileTag("pptx");
    RegisterDocumentInTree(&m_doc);
    RegisterDocumentInTree(&m_doc);
    std::vector<std::string> expected = {
        "node 0 KVF\\Documents Document", "text 77 Title=Plan",  "int 77 PageCount=13",
        "text 77 Type=PPT",               "entry 1 Share Presentation - Plan", "activate 5",
    };
    EXPECT_EQ(sink.calls, expected);
    // The sink is a local that dies before the fixture's application and document do, so the
    // pointer is taken back while it is still valid.
    m_app.m_recordingSink = nullptr;
}

TEST_F(DocumentServicesTest, AnOtherDocumentIsSharedAsADocument) {
    RecordingSink sink;
    m_app.m_recordingSink = &sink;
    m_doc.SetFileTag("pdf");
    RegisterDocumentInTree(&m_doc);
    ASSERT_EQ(sink.calls.size(), 5u);
    // The entry comes fifth, after the node, title, page count and type. Here the tag "pdf" gives
    // "Share Document", where "pptx" gave "Share Presentation" in the test above.
    EXPECT_EQ(sink.calls[4], "entry 1 Share Document - Plan");
    m_app.m_recordingSink = nullptr;
}

TEST_F(DocumentServicesTest, ThumbnailFilesAreFoundAndDeletedPageByPage) {
    // Filled with "x" beforehand, so the empty string below shows that a failed lookup clears the
    // buffer instead of leaving it as it was.
    char path[MAX_PATH] = "x";
    EXPECT_FALSE(m_doc.GetThumbnailFile(path, 12));
    EXPECT_STREQ(path, "");
    // The two pairs compared below are chosen because their digits, written side by side, are both
    // 312: a name built without a separator would make the two documents share a file.
    std::string name = PDThumbnailFileName(3, 12);
    // Document 3, page 12 and document 31, page 2 keep apart.
    EXPECT_NE(name, PDThumbnailFileName(31, 2));
    // An empty file will do, as the lookup must find it although it holds no picture.
    std::FILE* file = std::fopen(name.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_TRUE(m_doc.GetThumbnailFile(path, 12));
    EXPECT_EQ(std::string(path), name);
    EXPECT_FALSE(m_doc.GetThumbnailFile(path, 13));
    // One file was made here, yet 13 is expected: the result counts the pages gone through, not
    // the files removed. That is also why a document without pages gives 0.
    EXPECT_EQ(m_doc.DeleteThumbnailFiles(), 13);
    EXPECT_FALSE(m_doc.GetThumbnailFile(path, 12));
    CPDDocument empty{&m_app};
    EXPECT_EQ(empty.DeleteThumbnailFiles(), 0);
}

// The window extent is 500 mm in units of 1/1440 inch: 500 / 25.4 * 1440 = 28346.4, cut to 28346.
// The viewport extent is the same length in the device's pixels, so drawing in those units comes
// out at its true size.
TEST_F(DocumentServicesTest, MeasureMappingMapsFiveHundredMillimetres) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_EQ(m_doc.SetMeasureMapping(dc), dc);
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    SIZE window = {};
    GetWindowExtEx(dc, &window);
    EXPECT_EQ(window.cx, 28346);
    EXPECT_EQ(window.cy, 28346);
    SIZE viewport = {};
    GetViewportExtEx(dc, &viewport);
    // Pixels across times 500 over the width in millimetres, in whole numbers. A screen of 1920
    // pixels and 480 mm would give 960000 / 480 = 2000.
    EXPECT_EQ(viewport.cx, GetDeviceCaps(dc, HORZRES) * 500 / GetDeviceCaps(dc, HORZSIZE));
    EXPECT_GT(viewport.cx, 0);
    DeleteDC(dc);
}

}  // namespace

namespace {

// The page is 12240 x 15840 units of 1/1440 inch, which is 8.5 x 11 inches. The metafile's frame
// counts hundredths of a millimetre, 2540 to the inch, so 21590 x 27940 is expected. A document
// without pages has nothing to copy and must refuse.
TEST_F(DocumentServicesTest, TheCurrentPageGoesToTheClipboardAsALetterSizedMetafile) {
    CPDDocument empty{&m_app};
    EXPECT_FALSE(empty.CopyPageToClipboard());
    m_doc.OnEvent(kPDEventDocumentReset, m_doc.GetDocumentId());
    CPDPage* page = m_doc.GetDisplayPage();
    ASSERT_NE(page, nullptr);
    page->SetHeaderExtent(12240, 15840);
    ASSERT_TRUE(m_doc.CopyPageToClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto picture = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    ASSERT_NE(picture, nullptr);
    ENHMETAHEADER header = {};
    // The header is copied into a local, so the frame can still be checked after the clipboard has
    // been emptied and the picture is gone.
    ASSERT_NE(GetEnhMetaFileHeader(picture, sizeof header, &header), 0u);
    // The clipboard owns the picture until it is emptied.
    EXPECT_TRUE(EmptyClipboard());
    CloseClipboard();
    // Letter size in hundredths of a millimetre.
    EXPECT_EQ(header.rclFrame.right - header.rclFrame.left, 21590);
    EXPECT_EQ(header.rclFrame.bottom - header.rclFrame.top, 27940);
}

// A page copied with a rectangle bordered by a line of pattern type 8 (rows bottom first,
// most significant bit leftmost) 600 units wide. The clipboard's picture, played at the size
// the frame has on the reference screen (816 x 1056 pixels for a letter page, 15 units a
// pixel), shows the border 40 pixels wide in the pattern's two colours, laid from the
// picture's corner: the foreground where the pattern's bit is set, the background elsewhere.
TEST_F(DocumentServicesTest, ACopiedPagesPatternBorderPastesInThePatternsColours) {
    constexpr BYTE kRows[8] = {0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55, 0xEE};
    constexpr DWORD kFore = 0xC81E32, kBack = 0x2896DC;
    constexpr int kWidth = 816, kHeight = 1056, kUnitsAPixel = 15;
    constexpr RECT kBox = {1500, 1500, 10500, 9000};  // page units: 100 to 700 and 600 pixels
    m_doc.OnEvent(kPDEventDocumentReset, m_doc.GetDocumentId());
    CPDPage* page = m_doc.GetDisplayPage();
    ASSERT_NE(page, nullptr);
    // Clears what the page already holds, so that nothing but the border can colour the pixels
    // checked at the end.
    page->DeleteAllTables();
    page->SetSize(12240, 15840);
    // Gives the object its document before it joins the page and returns its key there. The line
    // goes in first because the shape refers to it by that key.
    auto add = [&](CPDObject* object) {
        object->SetDocument(&m_doc);
        return DWORD(page->AddObject(object, kTestPageKind, false));
    };
    auto* line = new CPDLineFormat();
    BYTE record[kPDLineRecordSize] = {2, 1, 1};
    // At 15 units a pixel 600 units are 40 pixels, 20 to either side of the box's edge. The
    // sampling below stays within 17 of the edge, clear of the border's rims.
    PDSetU16(record, kPDLineWidth, 600);
    record[6] = 8;
    for (int i = 0; i < 3; ++i) {
        // Colours are stored highest byte first: for kFore the shifts 16, 8 and 0 put C8, 1E and
        // 32 at offsets 7 to 9, and kBack follows at 10 to 12.
        record[7 + i] = BYTE(kFore >> (16 - 8 * i));
        record[10 + i] = BYTE(kBack >> (16 - 8 * i));
    }
    line->SetRecord(record);
    const DWORD lineKey = add(line);
    auto* shape = new CPDPlainAutoShape();
    BYTE type = 1;
    shape->SetShapeType(&type);
    const LONG w = kBox.right - kBox.left, h = kBox.bottom - kBox.top;
    // Width in the low word, height in the high word: here 9000 and 7500 units.
    shape->SetSize(DWORD(WORD(w)) | DWORD(WORD(h)) << 16);
    // Without a fill the box's inside must stay white, which the check at its centre relies on.
    shape->SetFillKey(kPDNoKey);
    shape->SetLineKey(lineKey);
    add(shape);
    shape->GetLine(page);
    auto* composite = new CPDCompositeObject();
    composite->SetDocument(&m_doc);
    CPDCompositePlacement placement;
    placement.x = SHORT(kBox.left);
    placement.y = SHORT(kBox.top);
    placement.width = SHORT(w);
    placement.height = SHORT(h);
    placement.sortKey = 1;
    LinkCompositeSettings(placement, m_doc, *page, nullptr, nullptr);
    composite->SetPlacement(placement);
    // The child names the shape both by pointer and by key, so the shape has to be on the page
    // before this line for its key to be known.
    CPDCompositeChild child{SHORT(kBox.left), SHORT(kBox.top), shape, shape->GetKey()};
    composite->AddChild(&child);
    ASSERT_NE(page->AddObject(composite, kTestCompositeKind, false), 0);
    page->RebuildObjectLists();

    ASSERT_TRUE(m_doc.CopyPageToClipboard());
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto picture = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    ASSERT_NE(picture, nullptr);
    DrawingSurface played(kWidth, kHeight);
    const RECT whole = {0, 0, kWidth, kHeight};
    // Played while the clipboard still owns the picture; emptying it first would leave the handle
    // invalid.
    EXPECT_TRUE(PlayEnhMetaFile(played.Handle(), picture, &whole));
    EmptyClipboard();
    CloseClipboard();

    // Across the middle of each side, the pixels well inside the border's 40.
    const int left = kBox.left / kUnitsAPixel, right = kBox.right / kUnitsAPixel, top = kBox.top / kUnitsAPixel,
              bottom = kBox.bottom / kUnitsAPixel, midX = (left + right) / 2, midY = (top + bottom) / 2;
    std::vector<POINT> border;
    // Takes 35 pixels across the border and 81 along it on each of the four sides, 11340 points in
    // all. They lie round the middles, x 400 and y 350, so the corners, where two sides meet, are
    // not sampled.
    for (int d = -17; d <= 17; ++d) {
        for (int along = -40; along <= 40; ++along) {
            border.push_back({left + d, midY + along});
            border.push_back({right + d, midY + along});
            border.push_back({midX + along, top + d});
            border.push_back({midX + along, bottom + d});
        }
    }
    int fore = 0, back = 0;
    for (const POINT& p : border) {
        // The rows are stored bottom first, so y % 8 = 0 reads row 7, and the leftmost pixel is
        // the highest bit. Pixel (100, 301) has remainders 4 and 5 and so tests mask 0x08 in row
        // 2. Remainders are taken from the picture's corner, not the box's, which is what pins
        // down where the pattern starts.
        const bool bit = kRows[7 - p.y % 8] & (0x80 >> p.x % 8);
        const DWORD got = played.At(p.x, p.y);
        // ASSERT and not EXPECT, so a shifted pattern stops at its first wrong pixel instead of
        // reporting thousands.
        ASSERT_EQ(got, bit ? kFore : kBack) << p.x << ", " << p.y << ": " << std::hex << got;
        ++(bit ? fore : back);
    }
    // Both colours must turn up often; otherwise a sample that happened to fall on one colour
    // would prove nothing about the pattern.
    EXPECT_GT(fore, 1000);
    EXPECT_GT(back, 1000);
    // Inside and outside the border the page stays as it was.
    EXPECT_EQ(played.At(midX, midY), kWhite);
    // Pixel 60 lies 20 outside the border's outer rim at 80.
    EXPECT_EQ(played.At(left - 40, midY), kWhite);
}

}  // namespace

namespace {

TEST_F(DocumentServicesTest, AnUntitledPageRegistersOnceUnderTheDocumentWithItsNumber) {
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
    RecordingSink sink;
    m_app.m_recordingSink = &sink;
    // The document has not been registered yet, so registering its page registers the document
    // first: the first five expected lines are the document's. Its type is empty because no file
    // tag was set. No text node appears, as the page has no text.
    RegisterPageInTree(m_doc.LoadPage(1, false));
    const std::vector<std::string> expected = {
        "node 0 KVF\\Documents Document",
        "text 77 Title=Plan",
        "int 77 PageCount=13",
        "text 77 Type=",
        "entry 1 Share Document - Plan",
        "entry 2 Page 2 of 13",
        "child 0 77 Page",
        "text 40 Title=Page 2 of 13",
        "int 40 PageNo=2",
        "thumb Page 2 of 13 120x90",
    };
    EXPECT_EQ(sink.calls, expected);
    ASSERT_EQ(m_doc.GetTreeRecords().size(), 2u);
    // The document's record comes first and the page's second. In a page's record state is the
    // page index, node the text node's handle and spare the thumbnail's.
    const PDTreeRecord& record = m_doc.GetTreeRecords()[1];
    EXPECT_EQ(record.state, 1);
    EXPECT_EQ(record.node, 0u);  // no text
    EXPECT_EQ(record.entry, 5u);
    EXPECT_EQ(record.spare, 42u);

    // Again: the stored entry, thumbnail and text node come forward; no second record.
    sink.calls.clear();
    RegisterPageInTree(m_doc.LoadPage(1, false));
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"activate 5", "showthumb 42", "showtext 0"}));
    EXPECT_EQ(m_doc.GetTreeRecords().size(), 2u);
    RegisterPageInTree(nullptr);
    m_app.m_recordingSink = nullptr;
    // The sink is detached but still alive, so its empty list shows that registering a further
    // page without a provider reaches nothing.
    sink.calls.clear();
    RegisterPageInTree(m_doc.LoadPage(2, false));
    EXPECT_TRUE(sink.calls.empty());
    PDResource::FreeResourceDll();
}

// While the host records pages' headers only, a page read from the page-data file takes
// its place in the recording's tree at once; otherwise reading registers nothing.
TEST_F(DocumentServicesTest, UnderHeaderOnlyRecordingAReadPageRegistersItself) {
    PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
    RecordingSink sink;
    m_app.m_recordingSink = &sink;
    m_app.m_serverSideRecordingStatus = 0;
    ASSERT_NE(m_doc.LoadPage(4, false), nullptr);
    EXPECT_TRUE(sink.calls.empty());
    m_app.m_serverSideRecordingStatus = kDvRecordingHeadersOnly;
    // A page other than the one just loaded, because registration here hangs on reading a page
    // from the file. Index 3 must then appear as page 4 in the entry's text and in PageNo.
    CPDPage* page = m_doc.LoadPage(3, false);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetPageNumber(), 3);
    EXPECT_NE(std::find(sink.calls.begin(), sink.calls.end(), "entry 2 Page 4 of 13"), sink.calls.end());
    EXPECT_NE(std::find(sink.calls.begin(), sink.calls.end(), "int 40 PageNo=4"), sink.calls.end());
    ASSERT_EQ(m_doc.GetTreeRecords().size(), 2u);
    EXPECT_EQ(m_doc.GetTreeRecords()[1].state, 3);
    m_app.m_serverSideRecordingStatus = 0;
    m_app.m_recordingSink = nullptr;
    PDResource::FreeResourceDll();
}

TEST_F(DocumentServicesTest, TitlesAreConvertedInTheCodePageOfTheirScript) {
    struct Case {
        std::u16string title;
        std::string registered;
    };
    // Each title is paired with the bytes its entry must carry. In code page 1255 the Hebrew
    // letters start at E0 for U+05D0, so U+05E9, 0x19 further on, becomes F9. A title that cannot
    // be converted still gets an entry, with empty text.
    const Case cases[] = {
        {u"Plan B", "Plan B"},
        {u"\u4E2D\u6587", ""},                                     // nothing the ANSI code page shows
        {u"\u05E9\u05DC\u05D5\u05DD", "\xF9\xEC\xE5\xED"},          // Hebrew, code page 1255
        {u"\u0633\u0644\u0627\u0645", "\xD3\xE1\xC7\xE3"},          // Arabic, code page 1256
    };
    RecordingSink sink;
    m_app.m_recordingSink = &sink;
    // Every case takes a page of its own, 3 to 6: a page registered before would only have its
    // entry activated and would show no converted title.
    int number = 3;
    for (const Case& c : cases) {
        CPDPage* page = m_doc.LoadPage(number, false);
        ASSERT_NE(page, nullptr);
        page->GetHeader()->SetTitle(reinterpret_cast<const WCHAR*>(c.title.c_str()));
        sink.calls.clear();
        RegisterPageInTree(page);
        // The first round also registers the document, whose line starts with "entry 1", so the
        // page's is found by its prefix. rfind with position 0 matches at the start of the line
        // only.
        const auto entry = std::find_if(sink.calls.begin(), sink.calls.end(),
                                        [](const std::string& call) { return call.rfind("entry 2 ", 0) == 0; });
        ASSERT_NE(entry, sink.calls.end());
        EXPECT_EQ(*entry, "entry 2 " + c.registered) << number;
        ++number;
    }
    m_app.m_recordingSink = nullptr;
}

// A page whose composites carry text: two on the page, two in the notes.
class PageTreeText : public ::testing::Test, public ShapePage {
protected:
    // Adds a rectangle whose shape carries one paragraph. The parts are built from the inside out,
    // since each refers to the next by key: the frame holds the characters, the body lists the
    // frame's key, and the shape is given the body's key.
    void AddText(RECT r, int kind, const std::u16string& text) {
        // One fill serves all the rectangles of a test; 0 means it has not been made yet.
        if (!m_fill) {
            m_fill = AddSolidFill(0, 0, 255);
        }
        CPDCompositeObject* composite = AddRectComposite(*this, r, WORD(r.top), m_fill, nullptr, kind);
        auto* shape = dynamic_cast<CPDShape*>(composite->GetChildAt(WORD(0))->object);
        ASSERT_NE(shape, nullptr);
        auto* frame = new CPDTextFrame();
        CPDTextFrameInfo info;
        // The frame's length counts characters while the buffer's size below counts bytes: "Sales"
        // is 5 and 10.
        info.textLength = DWORD(text.size());
        frame->SetFrameInfo(info);
        auto* chars = static_cast<WCHAR*>(PDAlloc(DWORD(text.size() * 2)));
        std::memcpy(chars, text.data(), text.size() * 2);
        frame->SetItems(nullptr, 0, chars, DWORD(text.size() * 2));
        auto* body = new CPDTextBody();
        BYTE record[kPDTextBodyRecordSize] = {};
        PDSetU16(record, kPDTextBodyCount, 1);
        body->SetRecord(record);
        body->SetItemKeys({Add(frame)});
        shape->SetTextKey(Add(body));
    }

    // Turns a text the page hands out into a string and frees the buffer, which belongs to the
    // caller. A null becomes "(null)", because a std::string must not be built from a null pointer
    // and the failure stays readable.
    static std::string Take(char* text) {
        std::string out = text ? text : "(null)";
        PDFree(text);
        return out;
    }

    DWORD m_fill = 0;
};

// A page without text gives null, not an empty string. Slide texts are joined with the spelt-out
// "#xd#xa", while the texts added with kind 512, which GetText returns, are joined with a real
// line break.
TEST_F(PageTreeText, SlideAndNotesTextsAreJoinedAndTheTextGetsASearchableNode) {
    m_page->RebuildObjectLists();
    EXPECT_EQ(m_page->GetSlideText(), nullptr);
    EXPECT_EQ(m_page->GetText(), nullptr);
    AddText({0, 0, 100, 50}, kTestCompositeKind, u"Sales");
    AddText({0, 60, 100, 120}, kTestCompositeKind, u"Q3");
    AddText({0, 0, 100, 50}, 512, u"a");
    AddText({0, 60, 100, 120}, 512, u"b");
    m_page->RebuildObjectLists();
    // The notes are gathered by a call of their own, made after the lists are rebuilt and before
    // GetText is asked.
    m_page->CollectNotesObjects();
    EXPECT_EQ(Take(m_page->GetSlideText()), "Sales#xd#xaQ3");
    EXPECT_EQ(Take(m_page->GetText()), "a\r\nb");

    RecordingSink sink;
    m_app.m_recordingSink = &sink;
    m_doc.SetName("Deck");
    m_page->GetHeader()->SetTitle(reinterpret_cast<const WCHAR*>(u"Results"));
    RegisterPageInTree(m_page);
    // Leaves out the five lines of the document's own registration, which other tests check.
    const std::vector<std::string> tail(sink.calls.begin() + 5, sink.calls.end());
    const std::vector<std::string> expected = {
        "entry 2 Results",
        "child 0 77 Page",
        "text 40 Title=Results",
        "int 40 PageNo=1",
        "textnode 1 SearchableText Text Sales#xd#xaQ3",
        "int 41 InSlide=1",
        "thumb Results 120x90",
    };
    EXPECT_EQ(tail, expected);
    sink.calls.clear();
    RegisterPageInTree(m_page);
    // The stored text node 41 comes forward here, where a page without text gave "showtext 0".
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"activate 5", "showthumb 42", "showtext 41"}));
    m_app.m_recordingSink = nullptr;
}

// The page has both a title and text, so it is the missing document name alone that leaves out the
// child node, its attributes and the searchable text.
TEST_F(PageTreeText, ADocumentWithoutNameRegistersOnlyTheEntryAndThumbnail) {
    AddText({0, 0, 100, 50}, kTestCompositeKind, u"Sales");
    m_page->RebuildObjectLists();
    RecordingSink sink;
    m_app.m_recordingSink = &sink;
    m_page->GetHeader()->SetTitle(reinterpret_cast<const WCHAR*>(u"Results"));
    RegisterPageInTree(m_page);
    const std::vector<std::string> tail(sink.calls.begin() + 5, sink.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"entry 2 Results", "thumb Results 120x90"}));
    m_app.m_recordingSink = nullptr;
}

}  // namespace
