// Document files: save with SaveFile, open with LoadFromPath, in both formats, and saves
// that fail or stop leave the file that was there.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>

#include "document_fixture.h"
#include "../objects/embedded_file.h"
#include "../objects/page_resources.h"
#include "../objects/text_frame.h"
#include "../objects/text_object.h"
#include "encoded_record.h"
#include "stored_chain.h"

namespace {

// Keeps what AddTestPage reported for each page, at the page's own index. Tests use the keys in it
// to ask a reopened document for the very objects that were put into the first one.
struct BuiltDocument {
    std::vector<BuiltPage> pages;
};

// Adds the pages in order, so built.pages[i] describes page i; page 1 differs from the others by
// the flag it is given. The tests of the early form, and the one that expects no question about
// options, pass false for loadedResources.
BuiltDocument BuildDocument(CPDDocument& doc, int pages, bool loadedResources = true) {
    BuiltDocument built;
    for (int i = 0; i < pages; ++i) {
        built.pages.push_back(AddTestPage(doc, i, i == 1, loadedResources));
    }
    return built;
}

// Compares two documents page by page: object keys, titles, page numbers and annotations, and with
// sameBytes the page tables as written in the given mode. The early form passes false there and
// relies on comparing two saved files instead. A null title counts as an empty one. A failed
// ASSERT leaves this helper, not the test that called it.
void ExpectSamePages(CPDDocument& a, CPDDocument& b, BYTE mode, bool sameBytes) {
    ASSERT_EQ(a.GetPageCount(), b.GetPageCount());
    for (int i = 0; i < a.GetPageCount(); ++i) {
        SCOPED_TRACE(i);
        CPDPage* pa = a.LoadPage(i, false);
        ASSERT_NE(pa, nullptr);
        FileBytes bytesA = PageTableBytes(pa, mode);
        std::vector<DWORD> keysA = PageObjectKeys(pa);
        std::u16string titleA = pa->GetTitle() ? pa->GetTitle() : u"";
        CPDPage* pb = b.LoadPage(i, false);
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(pb->GetPageNumber(), i);
        EXPECT_EQ(PageObjectKeys(pb), keysA);
        EXPECT_EQ(std::u16string(pb->GetTitle() ? pb->GetTitle() : u""), titleA);
        if (sameBytes) {
            EXPECT_EQ(PageTableBytes(pb, mode), bytesA);
        }
        // Annotations must be present in the first document, or two empty stores would pass as
        // equal.
        FileBytes annotations = StoreAnnotationBytes(a.FindPageObjectStore(i));
        EXPECT_FALSE(annotations.empty());
        EXPECT_EQ(StoreAnnotationBytes(b.FindPageObjectStore(i)), annotations);
    }
}

// Saves, opens and saves again. The pages are compared in memory and then the two files byte by
// byte, so something that loads well but is written differently the second time is caught too.
TEST_F(DocumentFileTest, LatestFormatRoundTripsAndResavesByteIdentical) {
    EventDocument a(&m_app);
    BuiltDocument built = BuildDocument(a, 3);
    std::string first = Path("latest1.kvf");
    ASSERT_TRUE(a.SaveFile(first.c_str(), 0));
    EXPECT_EQ(a.m_changed, 0);

    EventDocument b(&m_app);
    ASSERT_TRUE(b.LoadFromPath(first.c_str()));
    EXPECT_STREQ(b.m_path, first.c_str());
    // One event for each of the three pages: a document this small reports its pages singly.
    EXPECT_EQ(b.Count(kPDEventPageAdded), 3);
    EXPECT_EQ(b.GetFormatVersion(), kPDLatestFormatVersion);
    ExpectSamePages(a, b, kPDModeLatest, true);

    // Shared objects come back from the resource-table file, those held in memory from
    // the object-table section.
    CPDPage* page = b.LoadPage(2, false);
    // Keys keep their values through a save, so those noted while building find the objects in the
    // reopened document.
    CPDObject* shared = page->GetObjectByKey(built.pages[2].sharedKey);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetType(), kPDTypeBrush);
    CPDObject* held = page->GetObjectByKey(built.pages[2].loadedKey);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->GetType(), kPDTypeTextFormat);

    std::string second = Path("latest2.kvf");
    ASSERT_TRUE(b.SaveFile(second.c_str(), 0));
    FileBytes one = ReadFileBytes(first);
    FileBytes two = ReadFileBytes(second);
    // Guards the comparison below against two empty or nearly empty files.
    ASSERT_GT(one.size(), 1000u);
    // The write stamp may differ between two saves of the same content, so it is cut out of both
    // before they are compared.
    EXPECT_EQ(WithoutWriteStamp(one), WithoutWriteStamp(two));
}

TEST_F(DocumentFileTest, EarlyFormatRoundTripsAndResavesByteIdentical) {
    EventDocument a(&m_app);
    BuildDocument(a, 3, false);
    std::string first = Path("early1.kvf");
    ASSERT_TRUE(a.SaveFile(first.c_str(), kPDSaveEarlyFormat));
    // The byte at offset 4 holds the format version, the same 13 that GetFormatVersion gives after
    // loading.
    EXPECT_EQ(ReadFileBytes(first)[4], 13);

    EventDocument b(&m_app);
    ASSERT_TRUE(b.LoadFromPath(first.c_str()));
    EXPECT_EQ(b.GetFormatVersion(), 13);
    ExpectSamePages(a, b, kPDModeEarly, false);
    // Takes the key of the first entry in page 0's stored table and looks it up through the loaded
    // page, so the table and the object lookup have to agree.
    EXPECT_NE(b.LoadPage(0, false)->GetObjectByKey(static_cast<int>(b.GetStoredTable(0)->GetEntry(0)->key)), nullptr);

    std::string second = Path("early2.kvf");
    ASSERT_TRUE(b.SaveFile(second.c_str(), kPDSaveEarlyFormat));
    EXPECT_EQ(WithoutWriteStamp(ReadFileBytes(first)), WithoutWriteStamp(ReadFileBytes(second)));
}

namespace {

// A stored run of a paragraph, as the test states it.
struct StoredRun {
    DWORD first;
    DWORD count;
    DWORD key;
};

// Copies a frame's runs into plain values, so that the runs of a loaded paragraph can be compared
// with the expected list in one step.
std::vector<StoredRun> RunsOf(const CPDTextFrame& frame) {
    std::vector<StoredRun> runs;
    for (int i = 0; i < frame.GetRunCount(); ++i) {
        runs.push_back({frame.GetRun(i)->m_first, frame.GetRun(i)->m_count, frame.GetRun(i)->m_key});
    }
    return runs;
}

// The comparison of two vectors of runs needs this; it is found through StoredRun's own namespace.
bool operator==(const StoredRun& a, const StoredRun& b) {
    return a.first == b.first && a.count == b.count && a.key == b.key;
}

// A text object on the page showing the wide characters, and its key.
DWORD AddWideText(CPDDocument& doc, CPDPage& page, const std::u16string& chars) {
    // The string has to be on the page first, because the text object's record refers to it by the
    // key that AddObject returns. Counts here are characters, not bytes.
    auto* string = new CPDStringObject();
    string->SetDocument(&doc);
    string->SetHeader(kPDStringWide, static_cast<DWORD>(chars.size()));
    string->SetText(chars.data(), true, static_cast<DWORD>(chars.size()));
    auto* text = new CPDTextObject();
    text->SetDocument(&doc);
    PDTextRecord r;
    r.flags = kPDTextWideChars;
    r.count = static_cast<DWORD>(chars.size());
    r.stringKey = static_cast<DWORD>(page.AddObject(string, kTestPageKind, false));
    r.alignment = 0x11;
    text->SetRecord(r);
    return static_cast<DWORD>(page.AddObject(text, kTestPageKind, false));
}

}  // namespace

// Paragraphs read from a newer body that ends after its runs hold their length and runs but
// no characters. Saved in either form and opened again they are all there, with their runs
// and length; the early form, which always carries the characters its length counts, takes
// them from the runs' texts, and leaves blank those of a run whose text is gone.
TEST_F(DocumentFileTest, AParagraphWithoutItsCharactersSurvivesBothForms) {
    EventDocument a(&m_app);
    CPDPage* page = a.NewPage();
    const DWORD hello = AddWideText(a, *page, u"Hello ");
    const DWORD world = AddWideText(a, *page, u"world");
    // No object is put under this key, so a run that names it has lost its text.
    constexpr DWORD kGone = 0x3FFF;
    struct Paragraph {
        std::vector<StoredRun> runs;
        std::u16string early;
        // 11 is the length of "Hello world", 6 + 5, and serves the first two paragraphs; the third
        // sets its own.
        DWORD length = 11;
        DWORD key = 0;
    };
    // The second paragraph starts at 12: the first covers positions 0 to 10 and one more lies
    // between them. Its second run has no text, so the early form must give "Hello " and five
    // blanks, 11 characters again.
    Paragraph paragraphs[] = {
        {{{0, 6, hello}, {6, 5, world}}, u"Hello world"},
        // A later paragraph of the body: its runs count from the body's start.
        {{{12, 6, hello}, {18, 5, kGone}}, u"Hello      "},
        // A length no paragraph has (a newer file may say anything) is not spelt out in
        // characters: that paragraph alone is not kept in the early form.
        {{{0, 6, hello}}, u"", 0x7FFFFFFF},
    };
    for (Paragraph& p : paragraphs) {
        std::vector<PDTextRunRecord> records;
        for (const StoredRun& run : p.runs) {
            // The colour is read back lowest byte first: 0x102030 gives 0x30 as m_color[0], which
            // is checked after loading.
            records.push_back({run.first, run.count, 0x102030, run.key});
        }
        auto* frame = new CPDTextFrame();
        frame->SetDocument(&a);
        CPDTextFrameInfo info;
        info.x = 100;
        info.y = 200;
        info.level = 2;
        info.textLength = p.length;
        frame->SetFrameInfo(info);
        // No characters are passed, which makes the state under test: a length and runs but no
        // text of its own.
        frame->SetItems(records.data(), static_cast<int>(records.size()), nullptr, 0);
        p.key = static_cast<DWORD>(page->AddObject(frame, kTestPageKind, false));
    }
    a.SaveWorkingPage();

    struct Form {
        const char* name;
        int flags;
        bool early;
    } forms[] = {{"early.kvf", kPDSaveEarlyFormat, true}, {"latest.kvf", 0, false}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string path = Path(form.name);
        ASSERT_TRUE(a.SaveFile(path.c_str(), form.flags));
        // Less than 1 MB in both forms. Spelling out the third paragraph's claimed length of
        // 0x7FFFFFFF characters would take gigabytes.
        EXPECT_LT(ReadFileBytes(path).size(), 1u << 20);
        EventDocument b(&m_app);
        ASSERT_TRUE(b.LoadFromPath(path.c_str()));
        CPDPage* back = b.LoadPage(0, false);
        ASSERT_NE(back, nullptr);
        for (const Paragraph& p : paragraphs) {
            auto* frame = dynamic_cast<CPDTextFrame*>(back->GetObjectByKey(static_cast<int>(p.key)));
            // An empty early text marks the paragraph that the early form leaves out. Its absence
            // must not disturb the other two, and the latest form keeps all three.
            if (form.early && p.early.empty()) {
                EXPECT_EQ(frame, nullptr);
                continue;
            }
            ASSERT_NE(frame, nullptr) << "the paragraph is kept";
            EXPECT_EQ(RunsOf(*frame), p.runs);
            EXPECT_EQ(frame->GetRun(0)->m_color[0], 0x30);
            EXPECT_EQ(frame->GetFrameInfo()->textLength, p.length);
            EXPECT_EQ(frame->GetFrameInfo()->x, 100);
            EXPECT_EQ(frame->GetFrameInfo()->y, 200);
            EXPECT_EQ(frame->GetFrameInfo()->level, 2);
            if (form.early) {
                ASSERT_NE(frame->GetText(), nullptr);
                // The text's size is in bytes, two for each character, hence the halving.
                EXPECT_EQ(std::u16string(frame->GetText(), frame->GetTextSize() / 2), p.early);
            } else {
                // The latest form does not invent the characters: the paragraph comes back without
                // them, as it was saved.
                EXPECT_EQ(frame->GetText(), nullptr);
            }
        }
    }
}

namespace {

bool FileTestCodec(const void* data, int size, void** out, int* outSize) {
    auto* buffer = static_cast<BYTE*>(std::malloc(static_cast<size_t>(size)));
    if (!buffer) {
        return false;
    }
    for (int i = 0; i < size; ++i) {
        buffer[i] = static_cast<BYTE>(static_cast<const BYTE*>(data)[i] + 0x33);
    }
    *out = buffer;
    *outSize = size;
    return true;
}
// Encodes once more and then takes off 0x66, which leaves a net loss of 0x33: 0x10 is stored as
// 0x43, goes up to 0x76 here and comes back to 0x10.
bool FileTestDecode(const void* data, int size, void** out, int* outSize) {
    if (!FileTestCodec(data, size, out, outSize)) {
        return false;
    }
    for (int i = 0; i < size; ++i) {
        static_cast<BYTE*>(*out)[i] = static_cast<BYTE>(static_cast<BYTE*>(*out)[i] - 0x66);
    }
    return true;
}
void FileTestRelease(void* buffer) { std::free(buffer); }
const PDRecordCodec kFileTestCodec{FileTestCodec, FileTestDecode, FileTestRelease};

}  // namespace

// Strokes that fill two annotation tables come through a sharing message and a save whole.
TEST_F(DocumentFileTest, TwoTablesOfStrokesSurviveTheEncodedPathAndASave) {
    // The codec is set for the whole process, so the previous one is kept and put back at the end
    // for the tests that follow.
    const PDRecordCodec* oldCodec = PDGetRecordCodec();
    PDSetRecordCodec(&kFileTestCodec);
    EventDocument a(&m_app);
    BuildDocument(a, 2);
    auto stroke = [&a](int seed) {
        CPDAnnoFreehand* s = MakeStroke(1000, seed);
        s->SetDocument(&a);
        s->SetOwnerId(a.GetLocalUser());
        return s;
    };
    CPDPageObjectStore drawn(&a, 1);
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(drawn.AddObject(stroke(i)), 0u);
    }
    CPDMemArchive plain;
    ASSERT_TRUE(drawn.Write(plain, kPDModeLatest));
    // Writing leaves the position at the end, so it is moved back before the same archive is read.
    plain.Seek(kPDSeekBegin, 0);
    CPDPageObjectStore full(&a, 1);
    ASSERT_TRUE(full.Read(plain, kPDModeLatest));
    // Five strokes have been through a write and a read; two more added afterwards have to open a
    // second table. The count below makes sure that the test really has two to send.
    full.AddObject(stroke(7));
    full.AddObject(stroke(8));
    ASSERT_EQ(full.GetTableCount(), 2);

    CPDMemArchive message;
    ASSERT_TRUE(full.WriteTables(message, kPDModeLatest));
    message.Seek(kPDSeekBegin, 0);
    CPDPageObjectStore* store = a.FindPageObjectStore(1);
    ASSERT_NE(store, nullptr);
    // Emptied first, so that the two tables found afterwards can only have come from the message.
    store->RemoveAllTables();
    ASSERT_TRUE(store->ReadTables(message, kPDModeLatest));
    ASSERT_EQ(store->GetTableCount(), 2);
    // Taken from the store that was sent, then used twice: for the store that received the message
    // and for the page in the reopened file.
    FileBytes expected = StoreAnnotationBytes(&full);
    EXPECT_EQ(StoreAnnotationBytes(store), expected);

    std::string path = Path("twotables.kvf");
    ASSERT_TRUE(a.SaveFile(path.c_str(), 0));
    EventDocument b(&m_app);
    ASSERT_TRUE(b.LoadFromPath(path.c_str()));
    CPDPageObjectStore* reloaded = b.FindPageObjectStore(1);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(reloaded->GetTableCount(), 2);
    EXPECT_EQ(StoreAnnotationBytes(reloaded), expected);
    PDSetRecordCodec(oldCodec);
}

// Erases the annotations of one page at a time, first, middle and last in turn. After a save and a
// reload that page must be empty and the other two unchanged, so neither old marks nor a
// neighbour's may turn up on it.
TEST_F(DocumentFileTest, AnnotationsErasedFromAPageStayErasedAfterSaveAndReload) {
    EventDocument a(&m_app);
    BuildDocument(a, 3);
    std::string first = Path("erase1.kvf");
    ASSERT_TRUE(a.SaveFile(first.c_str(), 0));

    for (int erased = 0; erased < 3; ++erased) {
        SCOPED_TRACE(erased);
        // Opened anew from the first file in each round, so an earlier erasure does not carry
        // over.
        EventDocument b(&m_app);
        ASSERT_TRUE(b.LoadFromPath(first.c_str()));
        CPDPageObjectStore* store = b.FindPageObjectStore(erased);
        ASSERT_NE(store, nullptr);
        // The page must have marks to begin with, or finding none at the end would prove nothing.
        ASSERT_FALSE(StoreAnnotationBytes(store).empty());
        store->RemoveAllTables();
        std::string second = Path("erase2_" + std::to_string(erased) + ".kvf");
        ASSERT_TRUE(b.SaveFile(second.c_str(), 0));

        EventDocument c(&m_app);
        ASSERT_TRUE(c.LoadFromPath(second.c_str()));
        ASSERT_EQ(c.GetPageCount(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            FileBytes expected = i == erased ? FileBytes() : StoreAnnotationBytes(a.FindPageObjectStore(i));
            EXPECT_EQ(StoreAnnotationBytes(c.FindPageObjectStore(i)), expected);
        }
    }
}

TEST_F(DocumentFileTest, WithoutTablesInMemoryNoOptionsAreAskedAndNoObjectTablesWritten) {
    // Static, so that the handler can count without capturing anything. It is set to 0 separately
    // because a static keeps its value if the test is run again in the same process.
    static int asked = 0;
    asked = 0;
    pd::user::setModalDialogHandler([](HWND dialog) {
        // The options dialog is told from others by having this control. Any dialog is answered
        // with OK all the same, so the save cannot wait for a user.
        if (GetDlgItem(dialog, CDvSaveOptionsDlg::kWithTables)) {
            ++asked;
        }
        // Imitates a click: the button's identifier in the low word, BN_CLICKED in the high word
        // and the button's window as the second parameter.
        SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(IDOK | (BN_CLICKED << 16)),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    CPDDocument doc(&m_app);
    BuildDocument(doc, 1, false);
    std::string path = Path("noopts.kvf");
    ASSERT_TRUE(doc.SaveFile(path.c_str(), 0));
    EXPECT_EQ(asked, 0);
    CPDFileHeader header;
    FileBytes bytes = ReadFileBytes(path);
    CPDMemArchive ar(bytes.data(), static_cast<int>(bytes.size()), false);
    ASSERT_TRUE(header.Read(ar, nullptr));
    // The offset -1 stands for a file without an object-table section. The header's size and page
    // count must still match the file that was written.
    EXPECT_EQ(header.m_resourceSectionOffset, -1);
    EXPECT_EQ(header.m_fileSize, bytes.size());
    EXPECT_EQ(header.m_pageCount, 1u);
}

TEST_F(DocumentFileTest, CancelInTheOptionsLeavesTheFileUntouched) {
    static int asked = 0;
    asked = 0;
    pd::user::setModalDialogHandler([](HWND dialog) {
        asked += GetDlgItem(dialog, CDvSaveOptionsDlg::kWithTables) != nullptr;
        SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(IDCANCEL | (BN_CLICKED << 16)),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    });
    CPDDocument doc(&m_app);
    // Built with resources in memory, which is what makes the save ask for its options.
    BuildDocument(doc, 1);
    std::string path = Path("cancel.kvf");
    WriteFileBytes(path, {1, 2, 3});
    EXPECT_FALSE(doc.SaveFile(path.c_str(), 0));
    EXPECT_EQ(asked, 1);
    // The cancelled save must leave even these three bytes alone, so the file may not be opened
    // for writing before the question is answered.
    EXPECT_EQ(ReadFileBytes(path), (FileBytes{1, 2, 3}));
}

// The window property names another program's window and stays set in every round. Only the add-in
// mode may follow it; modes 0 and 1 must give the active window although the property is there.
TEST_F(DocumentFileTest, SaveOptionsBelongToTheActiveWindowOrToThePresentationProgramItNames) {
    HWND active = CreateWindowExA(0, "STATIC", "active", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND program = CreateWindowExA(0, "STATIC", "program", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(active, nullptr);
    ASSERT_NE(program, nullptr);
    SetPropA(active, "PowerPointWindowHand", program);
    static HWND s_optionsOwner = nullptr;
    pd::user::setModalDialogHandler([](HWND dialog) {
        // Reads the owner while the dialog is open, falling back to the parent for a dialog
        // without an owner, and then cancels, so no file is written.
        s_optionsOwner = GetWindow(dialog, GW_OWNER) ? GetWindow(dialog, GW_OWNER) : GetParent(dialog);
        SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(IDCANCEL | (BN_CLICKED << 16)),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    });
    struct Case {
        int addInMode;
        HWND owner;
    };
    const Case cases[] = {{0, active}, {kDvAddInMode, program}, {1, active}};
    for (const Case& c : cases) {
        s_optionsOwner = nullptr;
        m_app.GetContext().m_importMode = c.addInMode;
        // Set again in every round, so each save starts from the same active window whatever the
        // previous dialog did to it.
        SetActiveWindow(active);
        CPDDocument doc(&m_app);
        BuildDocument(doc, 1);
        EXPECT_FALSE(doc.SaveFile(Path("owner.kvf").c_str(), 0));
        EXPECT_EQ(s_optionsOwner, c.owner) << c.addInMode;
    }
    m_app.GetContext().m_importMode = 0;
    RemovePropA(active, "PowerPointWindowHand");
    DestroyWindow(program);
    DestroyWindow(active);
}

// A full disk: the process may not write past a few bytes.
TEST_F(DocumentFileTest, SaveThatRunsOutOfRoomKeepsTheOldFile) {
    CPDDocument doc(&m_app);
    BuildDocument(doc, 3);
    std::string path = Path("full.kvf");
    FileBytes old = {'o', 'l', 'd'};
    WriteFileBytes(path, old);

    // Writing past the limit raises SIGXFSZ, whose default action ends the process. Ignored, it
    // lets the write fail with an error, which the save has to notice.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit kept = {};
    getrlimit(RLIMIT_FSIZE, &kept);
    rlimit small = kept;
    // Just the soft limit is lowered; the hard one stays, so the process may raise it back
    // afterwards.
    small.rlim_cur = 512;
    setrlimit(RLIMIT_FSIZE, &small);
    bool saved = doc.SaveFile(path.c_str(), 0);
    // Restored before any check is made, because the limit holds for every file the process
    // writes, the test's own output included.
    setrlimit(RLIMIT_FSIZE, &kept);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFileBytes(path), old);
    // The save goes to a ".saving" file beside the target, and a failed one may not leave it
    // behind.
    EXPECT_EQ(GetFileAttributesA((path + ".saving").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DocumentFileTest, StoppedSaveThreadKeepsTheOldFileOrWroteAWholeOne) {
    // Held by pointer, so that the document can be destroyed at a chosen moment further down,
    // while a save is running.
    auto doc = std::make_unique<CPDDocument>(&m_app);
    BuildDocument(*doc, 40);
    std::string path = Path("stopped.kvf");
    FileBytes old = {'o', 'l', 'd'};
    WriteFileBytes(path, old);
    ASSERT_TRUE(doc->SaveFile(path.c_str(), kPDSaveOnThread));
    // A second save while one runs is refused or follows the first.
    doc->StopSaveThread();
    EXPECT_FALSE(doc->IsSaving());
    // Both results are right, because the thread may have finished before the stop reached it. A
    // finished save must be a whole file of 40 pages; a stopped one must leave the old bytes and
    // give the document no path.
    if (doc->GetLastSaveResult()) {
        CPDDocument back(&m_app);
        ASSERT_TRUE(back.LoadFromPath(path.c_str()));
        EXPECT_EQ(back.GetPageCount(), 40);
    } else {
        EXPECT_EQ(ReadFileBytes(path), old);
        EXPECT_EQ(doc->m_path[0], '\0');
    }
    // The document's destructor stops a running save as well.
    ASSERT_TRUE(doc->SaveFile(path.c_str(), kPDSaveOnThread));
    doc.reset();
    // Whether that save was finished or stopped, its temporary file must be gone once the
    // destructor has returned.
    EXPECT_EQ(GetFileAttributesA((path + ".saving").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(DocumentFileTest, BackgroundSaveWritesTheSnapshotWhileThePagesGoOnChanging) {
    CPDDocument doc(&m_app);
    BuildDocument(doc, 30);
    std::string path = Path("snapshot.kvf");
    ASSERT_TRUE(doc.SaveFile(path.c_str(), kPDSaveOnThread));
    // Editing goes on: new pages are appended to the working files meanwhile.
    for (int i = 30; i < 36; ++i) {
        AddTestPage(doc, i, true);
    }
    // Waits for the thread's result. Until then the pages added above and the save run side by
    // side.
    ASSERT_TRUE(doc.WaitForSave());
    // The host hears of the finished save once, with the path that was written.
    EXPECT_EQ(m_app.m_hostMessages, 1);
    EXPECT_EQ(m_app.m_hostPath, path);
    EXPECT_EQ(m_app.m_firstSave, 0);

    CPDDocument back(&m_app);
    ASSERT_TRUE(back.LoadFromPath(path.c_str()));
    // The file holds the 30 pages there were when the save began, while the document itself has
    // gone on to 36.
    EXPECT_EQ(back.GetPageCount(), 30);
    EXPECT_EQ(back.GetPageEntryCount(), 30);
    for (int i = 0; i < 30; ++i) {
        ASSERT_NE(back.LoadPage(i, false), nullptr);
        EXPECT_EQ(PageObjectKeys(back.LoadPage(i, false)), PageObjectKeys(doc.LoadPage(i, false)));
    }
    EXPECT_EQ(doc.GetPageCount(), 36);
}

TEST_F(DocumentFileTest, ARewrittenPageIsLoadedInItsLatestCopy) {
    CPDDocument doc(&m_app);
    BuildDocument(doc, 2);
    CPDPage* page = doc.LoadPage(0, true);
    doc.SetWorkingPage(page);
    // The current page object is now the working page: detach it before it is written back.
    page->AddObject(MakeStroke(3, 99), kTestPageKind, false);
    // The stroke was put straight into the page, so the page is marked as changed by hand before
    // it is stored.
    page->m_changed = 1;
    // Noted before the page is stored, to be compared with what the saved file gives back.
    std::vector<DWORD> keys = PageObjectKeys(page);
    ASSERT_TRUE(doc.SaveWorkingPage());
    std::string path = Path("rewritten.kvf");
    ASSERT_TRUE(doc.SaveFile(path.c_str(), 0));
    CPDDocument back(&m_app);
    ASSERT_TRUE(back.LoadFromPath(path.c_str()));
    // Page 0 has been stored twice in the working files, yet the saved file lists two entries for
    // two pages: the outdated copy is left out.
    EXPECT_EQ(back.GetPageEntryCount(), 2);
    EXPECT_EQ(PageObjectKeys(back.LoadPage(0, false)), keys);
}

TEST_F(DocumentFileTest, AnEmbeddedFileTravelsInsideTheSavedDocument) {
    std::string source = Path("x.jpeg");
    // 70000 bytes are more than a 16-bit length can express, so a size cut to 16 bits would show
    // up as a shorter file.
    std::vector<BYTE> content(70000);
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<BYTE>(i * 13 + 5);
    }
    {
        FILE* f = std::fopen(source.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    CPDDocument doc(&m_app);
    BuildDocument(doc, 1);
    CPDPage* page = doc.LoadPage(0, true);
    doc.SetWorkingPage(page);
    auto* file = new CPDEmbeddedFile(source.c_str());
    file->SetDocument(&doc);
    page->AddObject(file, kTestPageKind, false);
    page->m_changed = 1;
    ASSERT_TRUE(doc.SaveWorkingPage());
    std::string path = Path("embedded.kvf");
    ASSERT_TRUE(doc.SaveFile(path.c_str(), 0));
    // The source is deleted before the document is opened again, so the content can only come from
    // inside the saved file.
    std::remove(source.c_str());

    CPDDocument back(&m_app);
    ASSERT_TRUE(back.LoadFromPath(path.c_str()));
    CPDPage* read = back.LoadPage(0, false);
    ASSERT_NE(read, nullptr);
    CPDEmbeddedFile* copy = nullptr;
    // The object's key was not kept, so all the page's tables are searched for an object of this
    // type.
    for (WORD i = 0; i < read->GetTableCount(); ++i) {
        CPDObjectTable* table = read->GetTable(i);
        for (int j = 0; j < table->GetObjectCount(); ++j) {
            if (auto* found = dynamic_cast<CPDEmbeddedFile*>(table->GetEntry(j)->object)) {
                copy = found;
            }
        }
    }
    ASSERT_NE(copy, nullptr);
    // On loading, the content is put into a temporary file of the copy's own, and GetPath names
    // that file, not the deleted source.
    EXPECT_TRUE(copy->IsTemporary());
    EXPECT_FALSE(copy->HasPathData());
    // One byte longer than the content, so a file with something extra at its end gives a
    // different size instead of passing unnoticed.
    std::vector<BYTE> got(content.size() + 1);
    FILE* f = std::fopen(copy->GetPath().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    size_t n = std::fread(got.data(), 1, got.size(), f);
    std::fclose(f);
    got.resize(n);
    EXPECT_EQ(got, content);
}

// The bytes each read and write on one path moved, through the file layer's observer.
struct FileTraffic {
    // The observer is a plain function without an object, so what it needs is static. One path can
    // be watched at a time, and a new FileTraffic clears the numbers of the one before.
    static inline std::string watched;
    static inline std::vector<int> reads, writes;
    static void Observe(const char* path, PDFileOp op, int bytes) {
        if (watched == path) {
            (op == PDFileOp::Read ? reads : writes).push_back(bytes);
        }
    }
    explicit FileTraffic(const std::string& path) {
        watched = path;
        reads.clear();
        writes.clear();
        PDSetFileObserver(&Observe);
    }
    // Ends the watching with the scope, so later checks that read the same file do not count.
    ~FileTraffic() { PDSetFileObserver(nullptr); }
    static long Sum(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0L); }
};

// A 200-page document: the save goes out in pieces of at least 64 KB but the last and
// replaces a longer old file whole; opening it reads each byte at most twice.
TEST_F(DocumentFileTest, ABigDocumentIsWrittenInLargePiecesAndReadAtMostTwice) {
    CPDDocument a(&m_app);
    BuildDocument(a, 200);
    std::string path = Path("big.kvf");
    m_paths.push_back(path + ".saving");
    // 3 MB, more than the new document needs. The size check below shows that none of the old
    // file's tail is left behind the new content.
    WriteFileBytes(path, FileBytes(3 << 20, 0xEE));
    std::vector<int> writes;
    {
        // Watches the temporary file, since that is where the save writes before it takes the
        // target's name.
        FileTraffic traffic(path + ".saving");
        ASSERT_TRUE(a.SaveFile(path.c_str(), 0));
        // Copied now, because the next FileTraffic empties the shared lists.
        writes = traffic.writes;
    }
    const FileBytes saved = ReadFileBytes(path);
    ASSERT_FALSE(writes.empty());
    // The pieces add up to exactly the file's size, so no part was written twice.
    EXPECT_EQ(FileTraffic::Sum(writes), static_cast<long>(saved.size()));
    // Leaves out the last piece, which may be shorter.
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
        EXPECT_GE(writes[i], kPDFlushPiece) << "write " << i << " of " << writes.size();
    }
    EXPECT_LT(saved.size(), size_t(3) << 20);
    EXPECT_GT(saved.size(), size_t(kPDFlushPiece));  // more than one block to read

    CPDDocument b(&m_app);
    long read = 0;
    {
        FileTraffic traffic(path);
        ASSERT_TRUE(b.LoadFromPath(path.c_str()));
        read = FileTraffic::Sum(traffic.reads);
    }
    // At least once through the file shows that the observer saw the reading at all; the upper
    // bound leaves room for one further pass.
    EXPECT_GE(read, static_cast<long>(saved.size()));
    EXPECT_LE(read, 2 * static_cast<long>(saved.size()));
    ExpectSamePages(a, b, kPDModeLatest, true);
}

TEST_F(DocumentFileTest, AFileOpenedIntoTheDocumentLeavesNothingOfTheOldPagesToUndoOrRedo) {
    EventDocument source(&m_app);
    BuildDocument(source, 2);
    const std::string path = Path("reopened.kvf");
    ASSERT_TRUE(source.SaveFile(path.c_str(), 0));
    // The marks as they are in the file, against which the page is checked after the refused Undo
    // and Redo.
    const FileBytes fileMarks = StoreAnnotationBytes(source.FindPageObjectStore(0));
    ASSERT_FALSE(fileMarks.empty());

    EventDocument doc(&m_app);
    BuildDocument(doc, 1);
    doc.OnEvent(kPDEventDocumentReset, doc.GetDocumentId());
    // Two marks drawn, the second taken back: one step each way.
    for (int seed : {7, 8}) {
        CPDObject* stroke = MakeStroke(4, seed);
        stroke->SetOwnerId(doc.GetLocalUser());
        ASSERT_NE(doc.AddObjectToCurrentPage(stroke), 0u);
    }
    ASSERT_TRUE(doc.Undo());
    ASSERT_TRUE(doc.CanUndo());
    ASSERT_TRUE(doc.CanRedo());

    ASSERT_TRUE(doc.LoadFromPath(path.c_str()));
    EXPECT_FALSE(doc.CanUndo());
    EXPECT_FALSE(doc.CanRedo());
    // Neither command reaches the file's first page.
    EXPECT_FALSE(doc.Undo());
    EXPECT_FALSE(doc.Redo());
    EXPECT_EQ(StoreAnnotationBytes(doc.FindPageObjectStore(0)), fileMarks);
}

// Records the cursor each page-load report meets.
class CursorDocument : public EventDocument {
public:
    using EventDocument::EventDocument;
    // Lets the base class record the event first and then notes which cursor is showing while the
    // load is still going on.
    void NotifyViews(void* skip, int code, int param) override {
        EventDocument::NotifyViews(skip, code, param);
        if (code == kPDEventPageAdded) {
            m_cursors.push_back(GetCursor());
        }
    }
    std::vector<HCURSOR> m_cursors;
};

TEST_F(DocumentFileTest, SavingAndLoadingShowTheWaitCursorAndPutThePreviousOneBack) {
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
    ASSERT_NE(arrow, wait);
    SetCursor(arrow);
    // The question before the save meets the user's cursor; the notice after the written file,
    // still part of the save, the hourglass.
    static std::vector<std::pair<bool, HCURSOR>> s_dialogs;
    s_dialogs.clear();
    pd::user::setModalDialogHandler([](HWND dialog) {
        // The dialog with the tables choice is the question before the save, any other one the
        // notice after it. The cursor is read before the dialog is answered.
        const bool options = GetDlgItem(dialog, CDvSaveOptionsDlg::kWithTables) != nullptr;
        s_dialogs.emplace_back(options, GetCursor());
        if (options) {
            CheckRadioButton(dialog, CDvSaveOptionsDlg::kWithoutTables, CDvSaveOptionsDlg::kWithTables,
                             CDvSaveOptionsDlg::kWithTables);
        }
        SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(IDOK | (BN_CLICKED << 16)),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    });
    EventDocument source(&m_app);
    BuildDocument(source, 2);
    const std::string path = Path("cursor.kvf");
    ASSERT_TRUE(source.SaveFile(path.c_str(), 0));
    ASSERT_EQ(s_dialogs.size(), 2u);
    EXPECT_TRUE(s_dialogs[0].first);
    EXPECT_EQ(s_dialogs[0].second, arrow);
    EXPECT_FALSE(s_dialogs[1].first);
    EXPECT_EQ(s_dialogs[1].second, wait);
    EXPECT_EQ(GetCursor(), arrow);

    CursorDocument loaded(&m_app);
    ASSERT_TRUE(loaded.LoadFromPath(path.c_str()));
    // One cursor for each of the two pages, both the hourglass; the arrow is back when
    // LoadFromPath returns.
    EXPECT_EQ(loaded.m_cursors, (std::vector<HCURSOR>{wait, wait}));
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(DocumentFileTest, LoadOfAMissingOrForeignFileFails) {
    CPDDocument doc(&m_app);
    EXPECT_FALSE(doc.LoadFromPath(Path("missing.kvf").c_str()));
    std::string foreign = Path("foreign.kvf");
    // 200 equal bytes, so the refusal must come from the content and not from a missing or empty
    // file.
    WriteFileBytes(foreign, FileBytes(200, 0x41));
    EXPECT_FALSE(doc.LoadFromPath(foreign.c_str()));
}

// The paths lead nowhere, so the document may not try to open the file itself: the extension
// decides, in either case of letters, and the application's import is handed the document that
// asked. The counters show that each format went to its own import once.
TEST_F(DocumentFileTest, MetafilesGoToTheApplicationsImportsByExtension) {
    struct ImportApp : TestApp {
        bool ImportWmfFile(const char*, CPDDocBase* document) override {
            asker = document;
            return ++wmf > 0;
        }
        bool ImportEmfFile(const char*, CPDDocBase* document) override {
            asker = document;
            return ++emf > 0;
        }
        int wmf = 0;
        int emf = 0;
        CPDDocBase* asker = nullptr;
    } app;
    CPDDocument doc(&app);
    EXPECT_TRUE(doc.LoadFromPath("/nowhere/picture.EMF"));
    EXPECT_EQ(app.asker, &doc);
    // Cleared, so that the second check sees the asker set by the second import and not the one
    // left from the first.
    app.asker = nullptr;
    EXPECT_TRUE(doc.LoadFromPath("/nowhere/picture.wmf"));
    EXPECT_EQ(app.asker, &doc);
    EXPECT_EQ(app.emf, 1);
    EXPECT_EQ(app.wmf, 1);
}

// 200 pages are the largest count still announced one by one, with 200 events and no report. With
// 201 the page events stop and a single progress report takes their place.
TEST_F(DocumentFileTest, ManyPagesGiveOneProgressReportInsteadOfPageEvents) {
    for (int pages : {200, 201}) {
        SCOPED_TRACE(pages);
        EventDocument doc(&m_app);
        for (int i = 0; i < pages; ++i) {
            doc.NewPage();
        }
        doc.SaveWorkingPage();
        std::string path = Path("many" + std::to_string(pages) + ".kvf");
        ASSERT_TRUE(doc.SaveFile(path.c_str(), 0));
        EventDocument back(&m_app);
        // The application is shared by both rounds, so the reports are counted as a difference
        // from this point.
        int reports = m_app.m_progressReports;
        ASSERT_TRUE(back.LoadFromPath(path.c_str()));
        EXPECT_EQ(back.Count(kPDEventPageAdded), pages == 200 ? 200 : 0);
        EXPECT_EQ(m_app.m_progressReports - reports, pages == 200 ? 0 : 1);
    }
}

TEST_F(DocumentFileTest, ComponentCheckOfAnEarlyFileIsMadeOnceAndRecorded) {
    CPDDocument doc(&m_app);
    BuildDocument(doc, 2, false);
    std::string path = Path("components.kvf");
    ASSERT_TRUE(doc.SaveFile(path.c_str(), kPDSaveEarlyFormat));
    // An early file older than the component flag.
    FileBytes bytes = ReadFileBytes(path);
    // Offset 4 is the version byte. Lowering it from 13 to 11 makes the file pass for one written
    // before the flag existed, so its pages have to be examined.
    bytes[4] = 11;
    WriteFileBytes(path, bytes);
    CPDDocument probe(&m_app);
    EXPECT_FALSE(probe.HasComponentPages(path.c_str()));
    CPDFileHeader header;
    // Read again from disk: the check writes its answer into the file's header, so that a later
    // one need not go through the pages.
    FileBytes after = ReadFileBytes(path);
    CPDMemArchive ar(after.data(), static_cast<int>(after.size()), false);
    ASSERT_TRUE(header.Read(ar, nullptr));
    // The mask picks out the two component flags. The first alone means that the pages were
    // examined and none had components, which a file never examined could not say.
    EXPECT_EQ(header.m_flags & (kPDFileComponentsChecked | kPDFileHasComponents), kPDFileComponentsChecked);
}

}  // namespace
