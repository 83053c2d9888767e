// The presentation import paths as a host drives them: the importer header record and the
// converter's entry list, the archive tool's command line, the choice between the add-in and
// the importer in this process against a scripted presentation program, and the hand-over
// of a converted document from one viewer to another.
#include <gtest/gtest.h>
#include <win32/common_dialogs.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/document_open.h"
#include "../document/page.h"
#include "../model/archive.h"
#include "../model/file_header.h"
#include "../model/object_table.h"
#include "../fonts/font_sets.h"
#include "../objects/page_resources.h"
#include "../objects/text_body.h"
#include "../objects/text_frame.h"
#include "../objects/text_object.h"
#include "../model/object_factory.h"
#include "../import/pres_importer.h"
#include "../../import/tests/office_script_slide.h"
#include "../model/property_window.h"
#include "../model/resource_module.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "dv_dialog.h"
#include "host_services.h"
#include "importer_header.h"
#include "info_page.h"
#include "office_script.h"
#include "viewer_host_fixture.h"

namespace {

// Drives the import routes of a running viewer from outside and checks what comes back. The first
// tests feed hand-made bytes to the record, entry-list and command-line functions alone; the
// ImportPaths tests then choose a route through registry keys, the import mode and window
// properties, open a file with OpenDocument or ConvertPPT, and compare the message boxes, the
// viewer's document list, the calls the scripted program received and the log the fake modules
// append to. The route must be chosen before the open. Environment variables, properties, the host
// call-out and the global pointers outlive a statement, so the test or TearDown has to put them
// back.
std::vector<BYTE> ImpTestRecord(DWORD headerLength, DWORD tableLength, size_t size) {
    std::vector<BYTE> record(size, 0);
    // Writes the value low byte first and stops at the record's end, so a record too short for its
    // own length fields can still be made. With a size of 1563 the top byte of the length at 1560
    // is dropped without writing past the vector.
    auto put = [&](size_t at, DWORD value) {
        for (int i = 0; i < 4 && at + i < record.size(); ++i) {
            record[at + i] = static_cast<BYTE>(value >> (8 * i));
        }
    };
    // The two lengths follow eight bytes and three path fields of 516 bytes: 8 + 3 * 516 = 1556.
    // The blobs they announce would begin at 1564, which is why the sizes in the cases are written
    // as 1564 plus something.
    put(1556, headerLength);
    put(1560, tableLength);
    return record;
}

// The rows stand in pairs around a limit: 1564 bytes pass and 1563 do not, blobs of 1000 + 23
// bytes pass and 1000 + 24 do not. The wrapping row announces 0xFFFFFFF0 and 0x20, whose 32-bit
// sum is 0x10; exactly those 16 bytes follow, so a parser adding the lengths in 32 bits would take
// the record.
TEST(ImporterHeaderRecord, RefusesRecordsThatDoNotHoldWhatTheyAnnounce) {
    struct Case {
        const char* name;
        DWORD header;
        DWORD tables;
        size_t size;
        // A path field (0, 1 or 2) filled to its end without a terminator; -1 none.
        int unterminated;
        // What the parser has to answer for the row. The contents of the parsed record are not
        // looked at here, since the round trip in the next test covers them.
        bool accepted;
    } const cases[] = {
        {"empty blobs", 0, 0, 1564, -1, true},
        {"one byte short", 0, 0, 1563, -1, false},
        {"blobs up to 1023", 1000, 23, 1564 + 1023, -1, true},
        {"blobs of 1024", 1000, 24, 1564 + 1024, -1, false},
        {"header past the end", 10, 0, 1564 + 9, -1, false},
        {"tables past the end", 10, 5, 1564 + 14, -1, false},
        {"lengths that wrap", 0xFFFFFFF0u, 0x20, 1564 + 16, -1, false},
        {"path unterminated", 0, 0, 1564, 0, false},
        {"page-data path unterminated", 0, 0, 1564, 1, false},
        {"index path unterminated", 0, 0, 1564, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> record = ImpTestRecord(c.header, c.tables, c.size);
        // Overwrites one whole path field, so no zero byte is left inside it. Field 2 covers the
        // bytes from 8 + 1032 = 1040 up to 1555 and ends right before the lengths, which therefore
        // stay intact and cannot be the cause of the refusal.
        if (c.unterminated >= 0) {
            std::memset(record.data() + 8 + 516 * static_cast<size_t>(c.unterminated), 'a', 516);
        }
        PDImporterHeader parsed;
        EXPECT_EQ(PDParseImporterHeader(record.data(), record.size(), &parsed), c.accepted);
    }
}

// Builds the largest record that keeps both blobs, then steps over two limits one at a time: the
// blobs' common size and the length of a path. The first loses the table blob but still gives a
// record, the second gives none.
TEST(ImporterHeaderRecord, ReadsBackWhatWasWrittenAndDropsATableBlobThatWouldNotFit) {
    PDImporterHeader record;
    record.fromProperties = 1;
    record.path = "/talks/deck.pptx";
    // 515 characters and the terminator fill the 516-byte field exactly, so this is the longest
    // path a record can hold.
    record.pageDataPath = std::string(515, 'p');
    record.indexPath = "/tmp/index";
    for (int i = 0; i < 600; ++i) {
        // The bytes change from one place to the next, and the two blobs follow different
        // patterns, so a shifted start or exchanged blobs would show when they are compared.
        record.header.push_back(static_cast<BYTE>(i * 7));
    }
    // 600 + 423 makes 1023, the most the two blobs may have together.
    for (int i = 0; i < 423; ++i) {
        record.tables.push_back(static_cast<BYTE>(i * 3 + 1));
    }
    std::vector<BYTE> bytes;
    ASSERT_TRUE(PDBuildImporterHeader(record, &bytes));
    EXPECT_EQ(bytes.size(), 1564u + 1023u);
    PDImporterHeader back;
    ASSERT_TRUE(PDParseImporterHeader(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.fromProperties, 1u);
    EXPECT_EQ(back.path, record.path);
    EXPECT_EQ(back.pageDataPath, record.pageDataPath);
    EXPECT_EQ(back.indexPath, record.indexPath);
    EXPECT_EQ(back.header, record.header);
    EXPECT_EQ(back.tables, record.tables);

    // One byte more and the table blob stays out: T is 0 in the record.
    record.tables.push_back(9);
    ASSERT_TRUE(PDBuildImporterHeader(record, &bytes));
    // Only the 600 header bytes are left after the fixed part. The table blob is dropped whole
    // rather than cut, so the reader never meets half of it.
    ASSERT_EQ(bytes.size(), 1564u + 600u);
    EXPECT_EQ(bytes[1560] | bytes[1561] | bytes[1562] | bytes[1563], 0);
    ASSERT_TRUE(PDParseImporterHeader(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.header, record.header);
    EXPECT_TRUE(back.tables.empty());

    // A path that fills its field leaves no room for the terminator.
    record.indexPath = std::string(516, 'i');
    EXPECT_FALSE(PDBuildImporterHeader(record, &bytes));
}

// A list is six bytes followed by 13 bytes for an entry, with the count in bytes 4 and 5. The
// count has to agree with the size: 45 bytes hold (45 - 6) / 13 = 3 entries, so a count of 4 is
// refused even though the first three are there.
TEST(ConverterEntries, EntriesMustFitTheList) {
    std::vector<CPDTextFieldRef> entries(3);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].m_fieldId = static_cast<BYTE>(i + 1);
        // Values whose four bytes differ, so a field written in the wrong byte order or at a
        // neighbour's place does not read back equal.
        entries[i].m_value = 0x01020304u * static_cast<DWORD>(i + 1);
        entries[i].m_key = 0xA0B0C0D0u + static_cast<DWORD>(i);
        entries[i].m_pageNumber = static_cast<WORD>(0x0102 + i);
    }
    const std::vector<BYTE> list = PDBuildConverterEntries(entries);
    ASSERT_EQ(list.size(), 6u + 3u * 13u);
    std::vector<CPDTextFieldRef> back;
    ASSERT_TRUE(PDParseConverterEntries(list.data(), list.size(), &back));
    ASSERT_EQ(back.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(back[i].m_fieldId, entries[i].m_fieldId);
        EXPECT_EQ(back[i].m_value, entries[i].m_value);
        EXPECT_EQ(back[i].m_key, entries[i].m_key);
        EXPECT_EQ(back[i].m_pageNumber, entries[i].m_pageNumber);
    }
    struct Case {
        const char* name;
        size_t size;
        WORD count;
        bool accepted;
    } const cases[] = {
        {"no count", 5, 0, false},        {"none", 6, 0, true},
        {"one fits", 19, 1, true},        {"one byte short", 18, 1, false},
        {"count past the bytes", 45, 3, true}, {"count one more", 45, 4, false},
        {"largest count", 64, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The entries' own bytes are arbitrary, because acceptance depends on the count and the
        // size alone.
        std::vector<BYTE> bytes(c.size, 0x5A);
        // The list of five bytes has no room for the count, and writing it would go past the
        // vector.
        if (bytes.size() >= 6) {
            bytes[4] = static_cast<BYTE>(c.count);
            bytes[5] = static_cast<BYTE>(c.count >> 8);
        }
        // The list still holds what the case before it read, so it is emptied first; the size
        // check below can then tell that a refused list leaves no entries behind.
        back.clear();
        EXPECT_EQ(PDParseConverterEntries(bytes.data(), bytes.size(), &back), c.accepted);
        EXPECT_EQ(back.size(), c.accepted ? c.count : 0u);
    }
}

// An argument gets quotes when it holds a space or a tab, and also when it is empty, since an
// empty path would otherwise vanish from the command line and leave the tool one argument short.
// The program's own path follows the same rule.
TEST(ArchiveToolCommand, ThePathStaysOneArgument) {
    // No window has this handle; its number is simply what the command line has to spell in
    // decimal.
    HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(77));
    struct Case {
        const char* program;
        const char* path;
        const char* command;
    } const cases[] = {
        {"/v/MBSHELL.EXE", "/docs/a.ppt", "/v/MBSHELL.EXE /t 77 /docs/a.ppt"},
        {"/v/MBSHELL.EXE", "/my docs/a.ppt", "/v/MBSHELL.EXE /t 77 \"/my docs/a.ppt\""},
        {"/v/MBSHELL.EXE", "/my\tdocs/a.ppt", "/v/MBSHELL.EXE /t 77 \"/my\tdocs/a.ppt\""},
        {"/v w/MBSHELL.EXE", "/docs/a.ppt", "\"/v w/MBSHELL.EXE\" /t 77 /docs/a.ppt"},
        {"/v/MBSHELL.EXE", "", "/v/MBSHELL.EXE /t 77 \"\""},
        // A quote cannot be kept inside one argument: nothing is started.
        {"/v/MBSHELL.EXE", "/docs/a\" /x \"b.ppt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(CDvApp::MakeArchiveToolCommand(c.program, "/t", window, c.path), c.command);
    }
}

// The scripted presentation program that the importer starts.
struct ImpTestRelease {
    // Gives back the one reference that Create handed out instead of deleting the object. The
    // objects are reference counted, and the viewer or another scripted object may still hold one.
    void operator()(IDispatch* d) const {
        if (d) d->Release();
    }
};
using ImpTestObject = std::unique_ptr<OfficeScriptObject, ImpTestRelease>;
// A global because the class registration takes a plain function, which has no place for a fixture
// pointer. SetUp points it at the fixture's program and TearDown clears it; while it is null,
// starting the program fails with E_FAIL.
OfficeScriptObject* g_impTestProgram = nullptr;
// Answers the same scripted program at each start, so what the viewer calls on it gathers in one
// call list. QueryInterface takes the reference that the caller later releases.
HRESULT ImpTestCreate(REFIID riid, void** ppv) {
    return g_impTestProgram ? g_impTestProgram->QueryInterface(riid, ppv) : E_FAIL;
}
const CLSID kImpTestClsid = {0x7e57c0de, 0x1111, 0x2222, {3, 4, 5, 6, 7, 8, 9, 10}};

// Keeps the low byte of each 16-bit character, which suffices for the plain paths used here and
// would spoil others. A variant that is no string, or a null string, gives an empty result.
std::string ImpTestAnsi(const VARIANT& value) {
    std::string out;
    if (value.vt == VT_BSTR && value.bstrVal) {
        for (const char16_t* c = value.bstrVal; *c; ++c) {
            out += static_cast<char>(*c);
        }
    }
    return out;
}

// Sent messages to the add-in's window, and the viewer's own sizes posted to it.
std::vector<UINT>* g_impAddInMessages = nullptr;
// Notes a size only while a test has set the list, and passes every message on to the default
// handling. The window class stays registered after a test, so the procedure has to work with a
// null list too.
LRESULT CALLBACK ImpTestAddInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (g_impAddInMessages && message == WM_SIZE) {
        g_impAddInMessages->push_back(message);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A scripted presentation of slides each holding one title placeholder.
struct ImpTestDeck {
    // Owns a reference to each object that Part makes. The raw pointers in the lists below borrow
    // from here, so they are good for as long as the deck lives, and the deck has to outlive the
    // open that reads it.
    std::vector<ImpTestObject> parts;
    std::vector<OfficeScriptObject*> runs;  // each title's run, in slide order
    std::vector<OfficeScriptObject*> slides, placeholders;  // of the slides with runs, likewise
    std::u16string face = u"Arial";  // of the runs
    // Adding to the vector may move its elements but not the objects they point to, so pointers
    // returned earlier stay good while more parts are made.
    OfficeScriptObject* Part() {
        parts.emplace_back(OfficeScriptObject::Create());
        return parts.back().get();
    }
    // Fills the presentation the program's Open answers.
    void Fill(OfficeScriptObject* presentation, const std::vector<std::u16string>& titles, bool withRuns = false) {
        // Sets what the importer asks of a presentation: its slides, the master with the slide
        // size of 720 by 540 points, the page setup and the show settings. Calling it again on the
        // same presentation puts a new set in place of the old one.
        OfficeScriptObject* slides = Part();
        OfficeScriptObject* master = Part();
        OfficeScriptObject* setup = Part();
        OfficeScriptObject* show = Part();
        presentation->SetObject("Slides", slides);
        presentation->SetLong("HasTitleMaster", 0);
        master->SetFloat("Width", 720.0f);
        master->SetFloat("Height", 540.0f);
        presentation->SetObject("SlideMaster", master);
        setup->SetLong("FirstSlideNumber", 1);
        presentation->SetObject("PageSetup", setup);
        show->SetLong("ShowWithAnimation", -1);
        presentation->SetObject("SlideShowSettings", show);
        std::vector<IDispatch*> list;
        for (size_t i = 0; i < titles.size(); ++i) {
            // Slide ids start at 256 and go up by one, so three titles give slides 256, 257 and
            // 258.
            const auto id = static_cast<LONG>(256 + i);
            list.push_back(withRuns ? RunSlide(id, titles[i])
                                    : OfficeScriptTitledSlide([this] { return Part(); }, id, titles[i]));
        }
        // The count and the list behind Range are separate entries of the script and have to
        // agree, or the importer would ask for a slide the list does not have.
        slides->SetLong("Count", static_cast<LONG>(titles.size()));
        slides->SetItems("Range", list);
    }
    // A slide whose title is one paragraph of one run holding the text.
    OfficeScriptObject* RunSlide(LONG id, const std::u16string& text) {
        OfficeScriptObject* slide = OfficeScriptTitledSlide([this] { return Part(); }, id, text);
        // The title's range is the newest part made for the slide, its placeholder format the
        // third newest.
        OfficeScriptObject* titleRange = parts[parts.size() - 1].get();
        // Both objects are found by counting back from the newest part, so they must be picked up
        // before the next call of Part below shifts the positions. The order in which
        // OfficeScriptTitledSlide makes its parts matters here as well.
        slides.push_back(slide);
        placeholders.push_back(parts[parts.size() - 3].get());
        OfficeScriptObject* paragraph = Part();
        OfficeScriptObject* paragraphs = Part();
        OfficeScriptObject* runs = Part();
        OfficeScriptObject* run = Part();
        OfficeScriptObject* font = Part();
        paragraph->SetText("Text", text.c_str());
        // The length counts 16-bit units, as the text's own size does, and must match the text set
        // above.
        paragraph->SetLong("Length", static_cast<LONG>(text.size()));
        run->SetText("Text", text.c_str());
        run->SetLong("Start", 1);
        run->SetLong("LanguageID", 1033);
        font->SetText("Name", face.c_str());
        font->SetFloat("Size", 18);
        run->SetObject("Font", font);
        runs->SetLong("Count", 1);
        // The same name is set twice: once as an object that answers the count and once as a list
        // of items for an index. The paragraphs below are set up in the same manner.
        paragraph->SetObject("Runs", runs);
        paragraph->SetItems("Runs", {run});
        this->runs.push_back(run);
        paragraphs->SetLong("Count", 1);
        titleRange->SetObject("Paragraphs", paragraphs);
        titleRange->SetItems("Paragraphs", {paragraph});
        return slide;
    }
};

// Whether one of the document's fonts records the character for its embedded font.
bool ImpFontsRecord(CPDDocument* doc, WORD c) {
    // A document without a font list counts as recording nothing. Find answers the place of the
    // character or a negative number, so place 0 is a hit.
    CPDDocFonts* fonts = PDGetDocFonts(doc);
    for (int i = 0; fonts && i < fonts->GetCount(); ++i)
        if (fonts->GetAt(i)->GetCodes().Find(c) >= 0) return true;
    return false;
}

// Whether one of the page's string objects holds the text.
bool ImpPageHoldsText(CPDPage* page, const std::u16string& text) {
    // Looks only at objects that the table's entries already point to, and skips an entry whose
    // object has not been made yet. The whole string has to match: a title cut into several string
    // objects is not found.
    for (WORD t = 0; t < page->GetTableCount(); ++t) {
        CPDObjectTable* table = page->GetTable(t);
        for (int i = 0; table && i < table->GetObjectCount(); ++i) {
            PDObjectTableEntry* entry = table->GetEntry(i);
            auto* string = dynamic_cast<CPDStringObject*>(entry ? entry->object : nullptr);
            if (!string || !string->GetText()) {
                continue;
            }
            std::u16string held;
            // A wide string holds 16-bit characters, the other kind one byte for a character. The
            // bytes are read as unsigned, so 0xE9 becomes U+00E9; read as signed it would turn
            // into 0xFFE9 and not match.
            if (string->GetKind() == kPDStringWide) {
                const auto* c = static_cast<const char16_t*>(string->GetText());
                held.assign(c, c + string->GetCount());
            } else {
                const auto* c = static_cast<const unsigned char*>(string->GetText());
                held.assign(c, c + string->GetCount());
            }
            if (held == text) {
                return true;
            }
        }
    }
    return false;
}

// A viewer with a host window, offline, whose modules come from the folder of fakes and whose
// presentation program is scripted. A test adds the registry keys of a program version and, where
// its route needs them, the import mode or the add-in's window.
class ImportPaths : public ViewerAppHost {
protected:
    void SetUp() override {
        // A failed ASSERT in the base's SetUp leaves only that function. The wrapper makes this
        // one stop as well, before it uses an application that was not made.
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        m_app->GetContext().m_online = 0;
        const char* bin = std::getenv("PD_TEST_BIN");
        ASSERT_NE(bin, nullptr);
        m_app->SetImportModuleFolder(std::string(bin) + "/import_fakes/");
        m_log = m_folder + "/fakes.log";
        // Set before anything is opened, because the fakes look the variable up at each call and
        // log nothing while it is missing.
        setenv("PD_IMPORT_FAKE_LOG", m_log.c_str(), 1);
        m_program->SetLong("Visible", -1);
        m_program->SetLong("Quit", 0);
        m_program->SetObject("Presentations", m_presentations.get());
        // The program reports no open presentations of its own, and its Open answers the fixture's
        // presentation whatever path it is given; OpenedPath tells which path that was.
        m_presentations->SetLong("Count", 0);
        m_presentations->SetObject("Open", m_presentation.get());
        m_presentation->SetText("FullName", u"/talks/deck.ppt");
        g_impTestProgram = m_program.get();
        PDRegisterComClass("PowerPoint.Application", kImpTestClsid, ImpTestCreate);
        // Drops boxes recorded before the test begins, so the counts in the tests cover their own
        // opens alone.
        pd::user::takeMessageBoxRecords();
    }
    void TearDown() override {
        HWND properties = PDGetPropertyWindow();
        // A test that stops half way can leave these behind. The importing mark in particular
        // would make the next open be refused as a second import.
        for (const char* name : {kPPTImportingProp, "OrvWbViewWnd", "OrvaneKVFWnd", "OrvaneOnlineMode"}) {
            RemovePropA(properties, name);
        }
        // The property's value is itself a global atom that holds the presentation's path.
        // RemovePropA hands the value back, which is the last chance to delete the atom.
        if (auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(RemovePropA(properties, "OrvaneKVFName")))) {
            GlobalDeleteAtom(atom);
        }
        if (m_addIn) {
            DestroyWindow(m_addIn);
        }
        g_impAddInMessages = nullptr;
        // Asks for the application that exists now, as a test may have replaced the module and
        // with it the one m_app pointed to. The importer is let go while the scripted program is
        // still registered and alive.
        if (CDvApp* app = PDGetDvApp()) {
            app->ReleaseImporter();
        }
        PDUnregisterComClass("PowerPoint.Application");
        g_impTestProgram = nullptr;
        unsetenv("PD_IMPORT_FAKE_LOG");
        ViewerAppHost::TearDown();
    }
    // Makes the key under the classes root and sets its default value; a null value leaves the
    // bare key, for the cases where its existence is what counts. It returns void because ASSERT
    // needs that.
    static void SetClassKey(const char* name, const char* value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, name, &key), ERROR_SUCCESS);
        if (value) {
            RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>(std::strlen(value) + 1));
        }
        RegCloseKey(key);
    }
    // Version 11 with the keys that let it open Open XML files.
    void Version11WithKeys() {
        SetClassKey("PowerPoint.Application\\CurVer", "PowerPoint.Application.11");
        SetClassKey(".pptx", nullptr);
        SetClassKey("PowerPoint.Show.12", nullptr);
    }
    std::string WriteFile(const std::string& name) {
        // The content is no presentation at all. The scripted program answers without reading the
        // file, so a file need only exist, and one test later compares these bytes to see that the
        // file was left alone.
        const std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary) << "presentation";
        return path;
    }
    std::vector<std::string> FakeCalls() {
        // A line is a call's name, a space and its text. A call without text therefore keeps a
        // trailing space, as in "register ", and the expected lists have to spell it. The log only
        // grows, so tests delete it to see later calls alone; a missing log gives an empty list.
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The file the program was asked to open last; empty when none.
    std::string OpenedPath() const {
        // Takes the first string among the arguments of the last Open, so it does not depend on
        // where the path stands among them.
        const OfficeScriptObject::Call* call = m_presentations->LastCall("Open");
        if (!call) {
            return std::string();
        }
        for (const VARIANT& arg : call->args) {
            if (arg.vt == VT_BSTR) {
                return ImpTestAnsi(arg);
            }
        }
        return std::string();
    }
    HWND MakeAddInWindow() {
        WNDCLASSA cls{};
        // The class stays registered for the whole run, so it is registered only when an earlier
        // test has not done so. A second registration under the same name would fail.
        if (!GetClassInfoA(GetModuleHandleA(nullptr), "ThunderDFrame", &cls)) {
            cls.lpfnWndProc = ImpTestAddInProc;
            cls.hInstance = GetModuleHandleA(nullptr);
            cls.lpszClassName = "ThunderDFrame";
            RegisterClassA(&cls);
        }
        // This window decides how a hand-over ends: when it exists the open answers 8, without it
        // the viewer shows error 45200 and answers 1. TearDown destroys it, or later tests would
        // find it.
        m_addIn = CreateWindowExA(0, "ThunderDFrame", "OrvaneKVFIsGreat", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        return m_addIn;
    }
    // The answer alone does not tell success: 8 means handed to the add-in and 0 refused, but 1
    // comes both with a new document and after error 45200 or a failed conversion. Tests therefore
    // check the boxes and the document list too.
    int Open(const std::string& path) {
        return m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0);
    }

    std::string m_log;
    HWND m_addIn = nullptr;
    std::vector<UINT> m_addInMessages;
    ImpTestObject m_program{OfficeScriptObject::Create()};
    ImpTestObject m_presentations{OfficeScriptObject::Create()};
    ImpTestObject m_presentation{OfficeScriptObject::Create()};
};

// The program starts and opens the file, but no add-in window ever appears. Apart from the error,
// the test pins that the add-in is registered and made just once during the attempt, and that no
// document is left over.
TEST_F(ImportPaths, WithoutTheAddInWindowTheOpenShowsErrorAndEndsWithOne) {
    Version11WithKeys();
    const size_t documents = m_app->GetDocuments().size();
    const std::string path = WriteFile("deck.pptx");
    EXPECT_EQ(Open(path), 1);
    auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error 45200");
    EXPECT_EQ(boxes[0].caption, "Document Viewer");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, 0u);
    // An Open XML file opens where it is; the second look is made after the add-in was made.
    EXPECT_EQ(OpenedPath(), path);
    const std::vector<std::string> calls = FakeCalls();
    // "register " comes from the module's DllRegisterServer. "create " is the add-in being made
    // with its path written to the buffer, unlike "create-in", which makes it in a given folder.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "register "), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create "), 1);
    EXPECT_EQ(m_app->GetDocuments().size(), documents);

    // An old format was opened from a copy, which goes with the failure.
    char temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    EXPECT_EQ(Open(WriteFile("old.ppt")), 1);
    EXPECT_EQ(OpenedPath(), std::string(temp) + "old.ppt");
    // Taking the records also empties them, so this counts the box of the second open only.
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(std::string(temp) + "old.ppt"));
    EXPECT_TRUE(m_app->GetImportCopy().empty());
}

// A hand-over switches the program's other add-ins off while the viewer's add-in works. When
// the add-in never shows up they are switched on again at once; after a hand-over that
// reached the add-in, they come back on before the viewer next imports a presentation itself.
TEST_F(ImportPaths, AddInsAHandOverSwitchedOffAreSwitchedOnAgain) {
    Version11WithKeys();
    ImpTestObject addIns{OfficeScriptObject::Create()};
    ImpTestObject other{OfficeScriptObject::Create()};
    ImpTestObject own{OfficeScriptObject::Create()};
    other->SetText("Name", u"Foo");
    // The viewer's own add-in is known by its name whatever the letter case: it is lower case here
    // and OrvanePD in the test of the add-in's folder.
    own->SetText("Name", u"orvanepd");
    own->SetText("Path", u"/opt/orvane/");
    for (OfficeScriptObject* addIn : {other.get(), own.get()}) {
        addIn->SetLong("Loaded", -1);
        addIn->SetLong("AutoLoad", -1);
    }
    addIns->SetLong("Count", 2);
    addIns->SetItems("Item", {other.get(), own.get()});
    addIns->SetLong("Remove", 0);
    ImpTestObject added{OfficeScriptObject::Create()};
    addIns->SetObject("Add", added.get());
    m_program->SetObject("AddIns", addIns.get());
    // The puts made on an add-in since the last look, as "Member=value".
    size_t seen[2] = {0, 0};
    // Gives the puts since the last look and moves the mark to the end of the call list, so each
    // check below sees one open's changes. Reads and other calls are passed over because they are
    // no boolean puts.
    auto puts = [&](OfficeScriptObject* addIn, size_t* from) {
        std::vector<std::string> out;
        for (size_t i = *from; i < addIn->Calls().size(); ++i) {
            const OfficeScriptObject::Call& call = addIn->Calls()[i];
            if ((call.flags & DISPATCH_PROPERTYPUT) && !call.args.empty() && call.args[0].vt == VT_BOOL) {
                out.push_back(call.name + "=" + std::to_string(call.args[0].boolVal));
            }
        }
        *from = addIn->Calls().size();
        return out;
    };
    using Puts = std::vector<std::string>;

    // No add-in window: error 45200, and Foo is on again.
    EXPECT_EQ(Open(WriteFile("deck.ppt")), 1);
    auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error 45200");
    // The first pair switches Foo off for the hand-over and the second brings it back after the
    // add-in failed to appear. The viewer's own add-in is only switched on.
    EXPECT_EQ(puts(other.get(), &seen[0]), (Puts{"Loaded=0", "AutoLoad=0", "Loaded=1", "AutoLoad=1"}));
    EXPECT_EQ(puts(own.get(), &seen[1]), (Puts{"Loaded=1", "AutoLoad=1"}));
    // Lets the presentation program go, so the next open starts with a new importer rather than
    // the state of the failed one.
    m_app->ReleaseImporter();

    // The add-in takes the presentation: Foo stays off while it works.
    ASSERT_NE(MakeAddInWindow(), nullptr);
    EXPECT_EQ(Open(WriteFile("deck.pptx")), 8);
    EXPECT_EQ(puts(other.get(), &seen[0]), (Puts{"Loaded=0", "AutoLoad=0"}));
    EXPECT_EQ(puts(own.get(), &seen[1]), (Puts{"Loaded=1", "AutoLoad=1"}));
    m_app->ReleaseImporter();
    m_app->DeleteImportCopy();

    // The viewer imports the next presentation itself: Foo is switched on first, once.
    ImpTestDeck deck;
    deck.Fill(m_presentation.get(), {u"Opening"});
    // In this mode the viewer imports the presentation itself, so no add-in is involved from here
    // on.
    m_app->GetContext().m_importMode = kDvAddInMode;
    // The second round shows that what was switched off is remembered only until it is restored:
    // another import makes no puts at all.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const size_t before = m_app->GetDocuments().size();
        EXPECT_EQ(Open(WriteFile("talk.ppt")), 1);
        EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
        EXPECT_EQ(m_app->GetDocuments().size(), before + 1);
        EXPECT_EQ(puts(other.get(), &seen[0]), i == 0 ? (Puts{"Loaded=1", "AutoLoad=1"}) : Puts{});
        EXPECT_EQ(puts(own.get(), &seen[1]), Puts{});
    }
}

// Walks the hand-over to the add-in for one Open XML file and two old formats. For the old formats
// the path in the properties, the path the program opens and the copy the application remembers
// must be the same temporary file, since the add-in works on what the property names.
TEST_F(ImportPaths, AnOldFormatIsOpenedFromATemporaryCopyAndAnOpenXmlFileWhereItIs) {
    Version11WithKeys();
    g_impAddInMessages = &m_addInMessages;
    ASSERT_NE(MakeAddInWindow(), nullptr);
    char temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(MAX_PATH, temp), 0u);
    HWND properties = PDGetPropertyWindow();
    struct Case {
        const char* name;
        bool copied;
    } const cases[] = {{"deck.pptx", false}, {"old deck.ppt", true}, {"show.pps", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFile(c.name);
        // Creating the window and the case before may have recorded sizes already, and the check
        // below wants exactly one from this open.
        m_addInMessages.clear();
        EXPECT_EQ(Open(path), 8);
        EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
        const std::string expected = c.copied ? std::string(temp) + c.name : path;
        EXPECT_EQ(OpenedPath(), expected);
        EXPECT_EQ(m_app->GetImportCopy(), c.copied ? expected : std::string());
        if (c.copied) {
            EXPECT_TRUE(std::filesystem::exists(expected));
        }
        // The add-in finds the presentation and the windows to answer in the properties.
        auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(GetPropA(properties, "OrvaneKVFName")));
        // The property carries only an atom's number, and the global atom table gives the path
        // back from it.
        char name[MAX_PATH] = {};
        ASSERT_GT(GlobalGetAtomNameA(atom, name, MAX_PATH), 0u);
        EXPECT_EQ(std::string(name), expected);
        EXPECT_EQ(reinterpret_cast<HWND>(GetPropA(properties, "OrvaneKVFWnd")), m_app->m_hostWindow);
        EXPECT_EQ(reinterpret_cast<HWND>(GetPropA(properties, "OrvWbViewWnd")), m_app->GetPageView()->m_hWnd);
        MSG message;
        // The viewer posts its message rather than sending it, so the window procedure sees it
        // only when the queue is emptied here.
        while (PeekMessageA(&message, m_addIn, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        EXPECT_EQ(m_addInMessages, std::vector<UINT>{WM_SIZE});
    }
    // When the page view is told the add-in is done, the presentation program is let go
    // (asked to quit, holding no presentation) and the presentation's copy goes.
    const std::string copy = m_app->GetImportCopy();
    // This is the copy of show.pps, the last case. The two old formats have different names, so
    // they do not share a copy.
    ASSERT_TRUE(std::filesystem::exists(copy));
    const auto quits = [&] {
        const std::vector<OfficeScriptObject::Call>& calls = m_program->Calls();
        return std::count_if(calls.begin(), calls.end(),
                             [](const OfficeScriptObject::Call& call) { return call.name == "Quit"; });
    };
    // The program may have been asked to quit during the opens already, so the check compares
    // against the count so far instead of expecting one.
    const auto quitsBefore = quits();
    // Message 1125 is how the page view hears that the add-in has finished. It is sent rather than
    // posted, so the clean-up is over when the call returns.
    SendMessageA(m_app->GetPageView()->m_hWnd, 1125, 0, 0);
    EXPECT_EQ(quits(), quitsBefore + 1);
    EXPECT_TRUE(m_app->GetImportCopy().empty());
    EXPECT_FALSE(std::filesystem::exists(copy));
}

// Starts from an open handed to the add-in, so there is a copy to delete, and gives the sharing
// view a presenter so that a reset can be seen. The view object itself stays, with its link to the
// application.
TEST_F(ImportPaths, ReEnrollingLetsThePresentationAndItsCopyGoAndStartsTheSharingViewOver) {
    Version11WithKeys();
    ASSERT_NE(MakeAddInWindow(), nullptr);
    const std::string path = WriteFile("handed.ppt");
    ASSERT_EQ(Open(path), 8);
    const std::string copy = m_app->GetImportCopy();
    ASSERT_FALSE(copy.empty());
    ASSERT_TRUE(std::filesystem::exists(copy));
    CDvRemoteView* remote = m_app->GetRemoteView();
    ASSERT_NE(remote, nullptr);
    // Any value other than 0 would do: it makes the 0 after enrolling again a real change.
    remote->SetPresenterNode(7);
    EXPECT_EQ(m_mod->GetApp().ReEnroll(nullptr, 0), 1);
    EXPECT_TRUE(m_app->GetImportCopy().empty());
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(remote->GetPresenterNode(), 0u);
    EXPECT_EQ(remote->GetApp(), static_cast<IDvSharingApp*>(m_app));
}

// Compares the folder that the installed add-in reports with the module folder. In the cases that
// count as the same folder the add-in is neither removed nor added; from another folder it is
// removed, made again and added from the viewer's own folder.
TEST_F(ImportPaths, TheAddInIsInstalledAgainOnlyFromAnotherFolder) {
    Version11WithKeys();
    ASSERT_NE(MakeAddInWindow(), nullptr);
    std::string own = std::string(std::getenv("PD_TEST_BIN")) + "/import_fakes";
    std::string upper = own;
    for (char& c : upper) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char may have.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    struct Case {
        std::string path;
        bool installed;
    } const cases[] = {
        {own + "/", false},
        // The drive, the letter case and the last separator do not count.
        {"X:" + upper, false},
        {"/opt/orvane", true},
        {own + "/other", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ImpTestObject addIns{OfficeScriptObject::Create()};
        ImpTestObject addIn{OfficeScriptObject::Create()};
        ImpTestObject added{OfficeScriptObject::Create()};
        addIn->SetText("Name", u"OrvanePD");
        const std::u16string wide(c.path.begin(), c.path.end());
        addIn->SetText("Path", wide.c_str());
        addIns->SetLong("Count", 1);
        addIns->SetItems("Item", {addIn.get()});
        addIns->SetLong("Remove", 0);
        addIns->SetObject("Add", added.get());
        m_program->SetObject("AddIns", addIns.get());
        // The log only grows, so without this the count of "create-in" lines would include the
        // cases before.
        std::filesystem::remove(m_log);
        EXPECT_EQ(Open(WriteFile("deck.pptx")), 8);
        const std::vector<std::string> calls = FakeCalls();
        // The add-in is made in the module folder once on each open. Installing it again makes it
        // a second time, hence 2 against 1.
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "create-in " + own + "/"), c.installed ? 2 : 1);
        EXPECT_EQ(addIns->LastCall("Remove") != nullptr, c.installed);
        const OfficeScriptObject::Call* add = addIns->LastCall("Add");
        ASSERT_EQ(add != nullptr, c.installed);
        if (add) {
            ASSERT_FALSE(add->args.empty());
            EXPECT_EQ(ImpTestAnsi(add->args[0]), own + "/");
        }
        // Lets the importer go so that the next case starts the program again and reads the new
        // add-in list.
        m_app->ReleaseImporter();
    }
}

// Runs the route for program version 12 with a fake converter whose behaviour is set through the
// environment. The open answers 1 in every case, so the differences are in the box, the documents
// and the entries. A list that announces more entries than it holds loses its entries but not the
// document.
TEST_F(ImportPaths, TheConverterModuleGivesTheDocumentAndOnlyEntriesThatFitTheirList) {
    SetClassKey("PowerPoint.Application\\CurVer", "PowerPoint.Application.12");
    m_app->GetContext().m_importMode = kDvAddInMode;
    m_app->m_silentFailure = 1;  // no progress window
    const std::string fakes = std::string(std::getenv("PD_TEST_BIN")) + "/import_fakes/";
    const std::string document = m_folder + "/converted.kvf";
    {
        // The document the fake converter will answer with, made by the viewer's own code. The
        // block closes it before any case runs, so the file is complete and not held by an open
        // document.
        CPDDocument source(m_app);
        for (int i = 0; i < 2; ++i) {
            source.NewPage();
            source.SaveWorkingPage();
        }
        ASSERT_TRUE(source.SaveFile(document.c_str(), 0));
    }
    std::vector<CPDTextFieldRef> fields(2);
    // The members are the field id, the value, the key and the page number, in that order. The two
    // entries differ in all four, so exchanged entries would be noticed.
    fields[0] = {7, 0x11223344u, 0x55667788u, 1};
    fields[1] = {9, 5, 6, 0};
    std::vector<BYTE> fitting = PDBuildConverterEntries(fields);
    std::vector<BYTE> overcounted = fitting;
    overcounted[4] = 3;  // three entries announced, two there
    const std::string entries = m_folder + "/entries.bin";
    struct Case {
        const char* name;
        bool converterThere;
        const char* mode;
        const std::vector<BYTE>* list;
        const char* message;
        size_t documents;
        size_t userEntries;
        // What the converter finds left in each of its three handles when it is unloaded.
        const char* kept;
    } const cases[] = {
        {"no converter", false, "", &fitting, "Error 45102", 0, 0, nullptr},
        {"converter refused", true, "refuse", &fitting, "Error 45103", 0, 0, nullptr},
        {"conversion failed", true, "fail", &fitting, nullptr, 0, 0, nullptr},
        {"entries that fit", true, "", &fitting, nullptr, 1, 2, nullptr},
        {"entries past their list", true, "", &overcounted, nullptr, 1, 0, nullptr},
        // The viewer lets go of its reference to each handle and takes the data.
        {"handles the converter shares", true, "shared", &fitting, nullptr, 1, 2, "kept 1 none"},
        // A result another thread owns is neither read nor let go of.
        {"result another thread owns", true, "foreign", &fitting, nullptr, 0, 0, "kept 1 data"},
    };
    setenv("PD_IMPORT_FAKE_DOCUMENT", document.c_str(), 1);
    setenv("PD_IMPORT_FAKE_ENTRIES", entries.c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test's own folder has no converter module in it, which is how the case without a
        // converter is made.
        m_app->SetImportModuleFolder(c.converterThere ? fakes : m_folder + "/");
        setenv("PD_IMPORT_FAKE_CONVERT", c.mode, 1);
        // Written anew for each case, because one of them needs the list with the wrong count. The
        // temporary stream closes at the end of the statement, before the open reads the file.
        std::ofstream(entries, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.list->data()), static_cast<std::streamsize>(c.list->size()));
        const size_t before = m_app->GetDocuments().size();
        CPDDoc* out = nullptr;
        EXPECT_EQ(m_mod->GetApp().OpenDocument(WriteFile("talk.pptx").c_str(), &out, nullptr, 1, 0, 0), 1);
        auto boxes = pd::user::takeMessageBoxRecords();
        ASSERT_EQ(boxes.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(boxes[0].text, c.message);
        }
        // The mark has to be gone after failures too; left behind, it would make the viewer refuse
        // the next presentation.
        EXPECT_EQ(GetPropA(PDGetPropertyWindow(), kPPTImportingProp), nullptr);
        ASSERT_EQ(m_app->GetDocuments().size(), before + c.documents);
        if (c.documents) {
            auto* made = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(reinterpret_cast<CPDDocBase*>(out), static_cast<CPDDocBase*>(made));
            EXPECT_EQ(made->GetPageCount(), 2);
            // Either the entries all arrive or none do. The overcounted list still has two
            // well-formed entries, yet the document gets 0 rather than those two.
            ASSERT_EQ(made->GetStoredPageCount(), c.userEntries);
            for (size_t i = 0; i < c.userEntries; ++i) {
                const CPDTextFieldRef* entry = made->GetStoredPageAt(static_cast<int>(i));
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->m_fieldId, fields[i].m_fieldId);
                EXPECT_EQ(entry->m_value, fields[i].m_value);
                EXPECT_EQ(entry->m_key, fields[i].m_key);
                EXPECT_EQ(entry->m_pageNumber, fields[i].m_pageNumber);
            }
        }
        // The module stays loaded once found; the next case may need another.
        std::remove(m_log.c_str());
        // The log was deleted just before, so what is read below was written while the converter
        // was being unloaded, when it reports on its three handles.
        m_app->UnloadConverter();
        const std::vector<std::string> calls = FakeCalls();
        const auto kept = std::count_if(calls.begin(), calls.end(),
                                        [](const std::string& line) { return line.rfind("kept", 0) == 0; });
        EXPECT_EQ(kept, c.kept ? 3 : 0);
        if (c.kept) {
            EXPECT_EQ(std::count(calls.begin(), calls.end(), c.kept), 3);
        }
    }
    unsetenv("PD_IMPORT_FAKE_DOCUMENT");
    unsetenv("PD_IMPORT_FAKE_ENTRIES");
    unsetenv("PD_IMPORT_FAKE_CONVERT");
}

// Runs the same conversion twice: opened for the local user it asks the converter for progress,
// and with an information block published it asks for none, since the viewer then works for
// another instance.
TEST_F(ImportPaths, TheConverterShowsProgressUnlessTheViewerImportsForAnother) {
    SetClassKey("PowerPoint.Application\\CurVer", "PowerPoint.Application.12");
    m_app->GetContext().m_importMode = kDvAddInMode;
    m_app->SetImportModuleFolder(std::string(std::getenv("PD_TEST_BIN")) + "/import_fakes/");
    const std::string document = m_folder + "/converted.kvf";
    {
        CPDDocument source(m_app);
        source.NewPage();
        source.SaveWorkingPage();
        ASSERT_TRUE(source.SaveFile(document.c_str(), 0));
    }
    setenv("PD_IMPORT_FAKE_DOCUMENT", document.c_str(), 1);
    // Without a mode the fake converter takes its normal course; a value left by another test
    // would change the outcome.
    unsetenv("PD_IMPORT_FAKE_CONVERT");
    const std::string path = WriteFile("talk.pptx");
    EXPECT_EQ(Open(path), 1);
    std::vector<std::string> calls = FakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "progress on"), calls.end());
    std::remove(m_log.c_str());
    CDvInfoPage& info = m_app->GetHostServices().infoPage;
    // A published block is what marks this viewer as importing for another one. It is closed right
    // after the conversion so that the later steps run without it.
    ASSERT_TRUE(info.PublishInfoBlock());
    m_mod->GetApp().ConvertPPT(m_app->m_hostWindow, path.c_str());
    info.CloseInfoBlock();
    calls = FakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "progress off"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "progress on"), calls.end());
    unsetenv("PD_IMPORT_FAKE_DOCUMENT");
}

// The top-level windows showing the import's progress.
BOOL CALLBACK ImpCountImporting(HWND window, LPARAM found) {
    // A longer title is cut to 31 characters and cannot equal the short one, so the small buffer
    // gives no false match. The callback answers TRUE to see the remaining windows as well,
    // because the tests want the number of dialogs and not just the first.
    char title[32] = {};
    if (GetWindowTextA(window, title, sizeof title) > 0 && std::strcmp(title, "Importing") == 0) {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    }
    return TRUE;
}

// For programs 12 and later the presentation imports through the converter module: one
// "Importing" dialog is up while it does, and its Cancel stops the import before the next
// slide; no document comes of it.
TEST_F(ImportPaths, TheConverterModulesImportShowsOneProgressDialogWhoseCancelStopsIt) {
    SetClassKey("PowerPoint.Application\\CurVer", "PowerPoint.Application.12");
    m_app->GetContext().m_importMode = kDvAddInMode;
    m_app->SetImportModuleFolder(std::string(std::getenv("PD_TEST_BIN")) + "/");  // the module itself
    // The viewer's dialogs take their templates from its resource module, as the viewer sets it.
    struct DialogModule {
        // Keeps the earlier module before the constructor's body replaces it, as member
        // initialisers run first.
        HINSTANCE previous = PDSkin::ResourceModule();
        HMODULE module = LoadLibraryA("mbres.dll");
        DialogModule() { PDSkin::ResourceModule() = module; }
        ~DialogModule() {
            // The old module is put back before the library is freed, so the viewer is not left
            // pointing at an unloaded one. Being a destructor, this also runs when an ASSERT
            // leaves the test early.
            PDSkin::ResourceModule() = previous;
            FreeLibrary(module);
        }
    } dialogModule;
    ASSERT_NE(dialogModule.module, nullptr);
    ImpTestDeck deck;
    // The slides have to be built with runs, because only then does the deck fill the slides list
    // that the hook and the counts below use.
    deck.Fill(m_presentation.get(), {u"One", u"Two", u"Three"}, true);
    // While the second slide's shapes are read: the dialogs up, and Cancel pressed on the first.
    struct Watch {
        std::vector<HWND> dialogs;
        bool pressed = false;
    } watch;
    // The hook is a plain function without captures, so what it records goes through the context
    // pointer to watch.
    deck.slides[1]->SetHook(
        [](void* context, const char* name, WORD) {
            auto* w = static_cast<Watch*>(context);
            std::vector<HWND> found;
            EnumWindows(ImpCountImporting, reinterpret_cast<LPARAM>(&found));
            // The viewer's own look for embedded objects reads the shapes too, before any dialog.
            if (w->pressed || std::strcmp(name, "Shapes") != 0 || found.empty()) {
                return;
            }
            w->dialogs = found;
            w->pressed = true;
            // Sent, not posted, so the dialog has handled Cancel before the reading of the second
            // slide goes on. The import then finds the stop when it comes to the third.
            SendMessageA(found.front(), WM_COMMAND, IDCANCEL, 0);
        },
        &watch);
    auto shapesReads = [](OfficeScriptObject* slide) {
        return std::count_if(slide->Calls().begin(), slide->Calls().end(),
                             [](const OfficeScriptObject::Call& call) { return call.name == "Shapes"; });
    };
    const size_t before = m_app->GetDocuments().size();
    // The third slide's count is compared with itself before the open, so the check at the end
    // needs no guess at how often a slide's shapes are read.
    const auto thirdBefore = shapesReads(deck.slides[2]);
    EXPECT_EQ(Open(WriteFile("talk.pptx")), 1);
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
    ASSERT_TRUE(watch.pressed);
    EXPECT_EQ(watch.dialogs.size(), 1u);
    // Stopped before the third slide, and not done.
    EXPECT_EQ(shapesReads(deck.slides[2]), thirdBefore);
    EXPECT_EQ(m_app->GetDocuments().size(), before);
    std::vector<HWND> left;
    EnumWindows(ImpCountImporting, reinterpret_cast<LPARAM>(&left));
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(GetPropA(PDGetPropertyWindow(), kPPTImportingProp), nullptr);
    EXPECT_EQ(GetPropA(PDGetPropertyWindow(), kPPTImportingProgressProp), nullptr);
    // watch is declared after the deck and so is destroyed before it. The hook must not keep a
    // pointer to it while the deck's slides still exist.
    deck.slides[1]->SetHook(nullptr, nullptr);
}

// The key goes when the module is destroyed, for versions 12 and 14 but not for 11, and stays when
// the import mode has the viewer import for itself. The last two cases show that this does not
// depend on a window having been made.
TEST_F(ImportPaths, AtShutDownTheAddInKeyGoesUnlessTheViewerImportsItself) {
    // The path names 12.0, and this same key is expected to go for version 14 too.
    constexpr char kKey[] = "Software\\Microsoft\\Office\\12.0\\PowerPoint\\AddIns\\ORVANEPD";
    struct Case {
        const char* version;
        int importMode;
        bool removed;
        bool window;  // the viewer's window was made (and shut down) before the module went
    } const cases[] = {
        {"PowerPoint.Application.12", 0, true, true},
        {"PowerPoint.Application.14", 0, true, true},
        {"PowerPoint.Application.11", 0, false, true},
        {"PowerPoint.Application.12", kDvAddInMode, false, true},
        {"PowerPoint.Application.12", 0, true, false},
        {"PowerPoint.Application.12", kDvAddInMode, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.importMode << " " << c.window);
        if (!c.window) {
            // Ends the old module before the new one is constructed. Assigning straight away would
            // build the second while the first still lives. The new one gets no NewInstance, which
            // is how a module without a window comes about.
            m_mod.reset();
            m_mod = std::make_unique<CPDMod>();
        }
        SetClassKey("PowerPoint.Application\\CurVer", c.version);
        HKEY key = nullptr;
        // Made again for each case, since a case before it may have removed it; otherwise a key
        // that is missing from the start would look like a removal.
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
        RegCloseKey(key);
        m_mod->GetAppContext().m_importMode = c.importMode;
        m_mod.reset();
        // Cleared because the variable still holds the handle closed above; the check below would
        // otherwise close it a second time when the key is gone.
        key = nullptr;
        const bool kept = RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (key) {
            RegCloseKey(key);
        }
        EXPECT_EQ(kept, !c.removed);
        // Leaves a viewer with its window for the next case, which changes its settings, and for
        // TearDown after the last one.
        m_mod = std::make_unique<CPDMod>();
        ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    }
}

// Version 8 cannot be imported from, so the file is printed through the import component instead;
// with silent failure set that way is not taken and no box appears. A CurVer without a version
// number gives a box and no printing. The program is not asked to open the file in any case.
TEST_F(ImportPaths, WhenTheProgramCannotImportThePresentationIsPrintedThroughTheImportComponent) {
    const std::string fakes = std::string(std::getenv("PD_TEST_BIN")) + "/import_fakes/";
    // The import component is found through the host services' module folder, which is separate
    // from the folder SetUp gave for the add-in and converter.
    m_app->GetHostServices().modules.SetModuleFolder(fakes);
    struct Case {
        const char* version;
        int silent;
        size_t boxes;
        bool printed;
    } const cases[] = {
        {"PowerPoint.Application.8", 0, 0, true},
        {"PowerPoint.Application.8", 1, 0, false},
        {"PowerPoint.Application", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.silent);
        SetClassKey("PowerPoint.Application\\CurVer", c.version);
        m_app->m_silentFailure = c.silent;
        std::filesystem::remove(m_log);
        const std::string path = WriteFile("old.ppt");
        EXPECT_EQ(Open(path), c.printed ? 1 : 0);
        EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), c.boxes);
        const std::vector<std::string> calls = FakeCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "convert " + path), c.printed ? 1 : 0);
        EXPECT_EQ(m_presentations->LastCall("Open"), nullptr);
    }
}

// A file printed through the import component becomes a document of the kind its open
// names: a presentation's file a presentation, any other file not; the host's count of
// presentations says so as the documents close.
std::vector<DWORD_PTR>* g_impPresentationCounts = nullptr;

int ImpCountPresentations(int type, int command, DWORD_PTR value1, DWORD_PTR) {
    // Of the host's call-outs just type 0, command 16 is kept, whose first value is the number of
    // presentations. The list is reached through a global because the call-out is a plain
    // function.
    if (g_impPresentationCounts && type == 0 && command == 16) {
        g_impPresentationCounts->push_back(value1);
    }
    return 0;
}

TEST_F(ImportPaths, APrintedPresentationCountsAsAPresentationAndAPrintedSheetDoesNot) {
    m_app->GetHostServices().modules.SetModuleFolder(std::string(std::getenv("PD_TEST_BIN")) + "/import_fakes/");
    SetClassKey("PowerPoint.Application\\CurVer", "PowerPoint.Application.8");
    std::vector<DWORD> printed;
    for (const char* name : {"old.ppt", "ledger.xls"}) {
        SCOPED_TRACE(name);
        const size_t before = m_app->GetDocuments().size();
        ASSERT_EQ(Open(WriteFile(name)), 1);
        ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
        printed.push_back(static_cast<DWORD>(m_app->GetDocuments().back()->GetDocumentId()));
    }
    std::vector<DWORD_PTR> counts;
    g_impPresentationCounts = &counts;
    // Set only after both files are open, so the list holds the reports of the two closings and
    // nothing from the opens.
    SetHostCallOut(ImpCountPresentations);
    // The sheet is closed first: one presentation is still open, so 1 is reported. Closing the
    // presentation then reports 0.
    m_mod->GetApp().ClearCurrentDocument(printed[1], 0);
    m_mod->GetApp().ClearCurrentDocument(printed[0], 0);
    SetHostCallOut(nullptr);
    // The call-out is taken out first and the pointer cleared after it, as counts is a local of
    // this test.
    g_impPresentationCounts = nullptr;
    EXPECT_EQ(counts, (std::vector<DWORD_PTR>{1, 0}));
}

// With version 11, the import mode and no connection, the viewer reads the slides through
// automation itself. The old format is then opened from its own place and not from a copy, and the
// fake's log shows that the add-in was registered but not made.
TEST_F(ImportPaths, OfflineTheImportModeImportsForOlderProgramsInThisProcess) {
    Version11WithKeys();
    ImpTestDeck deck;
    deck.Fill(m_presentation.get(), {u"Opening", u"Middle", u"Closing"});
    m_app->GetContext().m_importMode = kDvAddInMode;
    HWND properties = PDGetPropertyWindow();
    // A property as a hand-over would leave it. The in-process import has to remove it, which is
    // checked at the end.
    SetPropA(properties, "OrvWbViewWnd", reinterpret_cast<HANDLE>(m_app->GetPageView()->m_hWnd));
    const size_t before = m_app->GetDocuments().size();
    CPDDoc* out = nullptr;
    const std::string path = WriteFile("talk.ppt");
    EXPECT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), &out, nullptr, 1, 0, 0), 1);
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
    // Opened where it is, with no add-in.
    EXPECT_EQ(OpenedPath(), path);
    EXPECT_TRUE(m_app->GetImportCopy().empty());
    ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
    auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_NE(document, nullptr);
    // The host receives the address of the document's base under another type name, so the two are
    // compared as base pointers; the complete object's address need not be the same.
    EXPECT_EQ(reinterpret_cast<CPDDocBase*>(out), static_cast<CPDDocBase*>(document));
    const char* const titles[] = {"Opening", "Middle", "Closing"};
    ASSERT_EQ(document->GetPageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const char* title = document->FindPageTitle(i);
        EXPECT_STREQ(title ? title : "<none>", titles[i]) << i;
    }
    EXPECT_EQ(GetPropA(properties, "OrvWbViewWnd"), nullptr);
    EXPECT_EQ(FakeCalls(), std::vector<std::string>{"register "});
}

TEST_F(ImportPaths, ASecondOpenWhileOneImportsIsRefused) {
    Version11WithKeys();
    // The property alone says that an import is running; no other import is started here. TearDown
    // removes it again.
    SetPropA(PDGetPropertyWindow(), kPPTImportingProp, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(1)));
    EXPECT_EQ(Open(WriteFile("second.pptx")), 0);
    auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Document Viewer");
    EXPECT_EQ(boxes[0].text, "A presentation is being converted. Open it again when the conversion is done.");
    EXPECT_EQ(m_presentations->LastCall("Open"), nullptr);
}

// The first open names a file that was not written. For the second the file is there, but no
// CurVer key tells which program version is installed, although SetUp registered the class itself.
TEST_F(ImportPaths, AMissingFileOrProgramIsRefusedBeforeTheProgramStarts) {
    EXPECT_EQ(Open(m_folder + "/none.ppt"), 0);
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
    // No program registered: a load error.
    EXPECT_EQ(Open(WriteFile("deck.ppt")), 0);
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
    // Silent failure takes the box away but not the refusal: the answer is 0 as before.
    m_app->m_silentFailure = 1;
    EXPECT_EQ(Open(WriteFile("deck.ppt")), 0);
    EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
    EXPECT_EQ(m_presentations->LastCall("Open"), nullptr);
}

// In import mode but online, the viewer leaves the file to the archive tool. The scripted program
// must not open it, and a path with a space has to reach the tool as one argument.
TEST_F(ImportPaths, OnlineTheInProcessRouteStartsTheArchiveToolWithThePathQuoted) {
    Version11WithKeys();
    m_app->GetContext().m_importMode = kDvAddInMode;
    m_app->GetContext().m_online = 1;
    // Static because the lambda below captures nothing. It is emptied first, since a static keeps
    // its content when the test runs more than once in a process.
    static std::vector<std::string> started;
    started.clear();
    // Takes the place of starting a program: it notes the arguments and reports success, so
    // nothing is run.
    m_app->m_programStarter = [](const char* program, const char* commandLine, int show, const char* folder) {
        started.push_back(program);
        started.push_back(commandLine);
        started.push_back(std::to_string(show) + " " + folder);
        return true;
    };
    const std::string path = WriteFile("my deck.ppt");
    EXPECT_EQ(Open(path), 1);
    m_app->m_programStarter = nullptr;
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[2], std::to_string(SW_SHOWNORMAL) + " .");
    const std::string program = std::string(std::getenv("PD_TEST_BIN")) + "/import_fakes/MBSHELL.EXE";
    EXPECT_EQ(started[0], program);
    // The host window's handle is written in decimal. The path gets quotes because of the space in
    // "my deck.ppt", and the program's path has none as long as the test folder's name holds no
    // space.
    EXPECT_EQ(started[1], program + " /t " +
                              std::to_string(reinterpret_cast<uintptr_t>(m_app->m_hostWindow)) + " \"" + path + "\"");
    EXPECT_EQ(m_presentations->LastCall("Open"), nullptr);
}

TEST_F(ImportPaths, AConvertedDocumentReachesTheOtherViewerEqual) {
    // The sender opens a document file; the record goes to the host window, as to another
    // viewer, which builds its own document from it.
    const std::string path = m_folder + "/talk.kvf";
    {
        CPDDocument source(m_app);
        for (int i = 0; i < 3; ++i) {
            CPDPage* page = source.NewPage();
            // The last character is counted up from '1', which gives Slide 1, Slide 2 and Slide 3.
            const std::u16string title = u"Slide " + std::u16string(1, static_cast<char16_t>(u'1' + i));
            page->SetTitle(title.c_str());
            source.SaveWorkingPage();
        }
        ASSERT_TRUE(source.SaveFile(path.c_str(), 0));
    }
    const int before = static_cast<int>(m_app->GetDocuments().size());
    // The record is sent to this viewer's own host window, so the viewer is sender and receiver at
    // once. That is why two documents are added: first the one it opened, then the one built from
    // the record.
    ASSERT_TRUE(m_mod->GetApp().ConvertPPT(m_app->m_hostWindow, path.c_str()));
    ASSERT_EQ(static_cast<int>(m_app->GetDocuments().size()), before + 2);
    auto* sent = dynamic_cast<CPDDocument*>(m_app->GetDocuments()[static_cast<size_t>(before)]);
    auto* received = dynamic_cast<CPDDocument*>(m_app->GetDocuments()[static_cast<size_t>(before) + 1]);
    ASSERT_NE(sent, nullptr);
    ASSERT_NE(received, nullptr);
    ASSERT_EQ(received->GetPageCount(), 3);
    EXPECT_STREQ(received->GetName(), "talk");
    for (int i = 0; i < 3; ++i) {
        CPDPage* a = sent->LoadPage(i, false);
        ASSERT_NE(a, nullptr);
        // The size is read into plain numbers before the other document's page is loaded, so the
        // comparison no longer needs the first page.
        const int width = a->GetWidth();
        const int height = a->GetHeight();
        CPDPage* b = received->LoadPage(i, false);
        ASSERT_NE(b, nullptr);
        const std::u16string title = u"Slide " + std::u16string(1, static_cast<char16_t>(u'1' + i));
        EXPECT_EQ(std::u16string(b->GetTitle() ? b->GetTitle() : u""), title) << i;
        EXPECT_EQ(b->GetWidth(), width);
        EXPECT_EQ(b->GetHeight(), height);
    }
}

TEST_F(ImportPaths, TheAddInRouteSendsToTheWindowItLeftInTheProperties) {
    const std::string path = m_folder + "/handed.kvf";
    {
        CPDDocument source(m_app);
        for (int i = 0; i < 2; ++i) {
            source.NewPage();
            source.SaveWorkingPage();
        }
        ASSERT_TRUE(source.SaveFile(path.c_str(), 0));
    }
    HWND properties = PDGetPropertyWindow();
    HWND pageView = m_app->GetPageView()->m_hWnd;
    ASSERT_NE(pageView, nullptr);
    // Without the presentation's name nothing is converted.
    SetPropA(properties, "OrvaneKVFWnd", reinterpret_cast<HANDLE>(m_app->m_hostWindow));
    SetPropA(properties, "OrvaneKVFName", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(1)));
    const size_t before = m_app->GetDocuments().size();
    // Called with 1 for the window and no path, ConvertPPT takes both from the properties. The
    // name property holds a number that leads to no presentation, so the call fails before a
    // document is made.
    EXPECT_FALSE(m_mod->GetApp().ConvertPPT(reinterpret_cast<HWND>(static_cast<uintptr_t>(1)), nullptr));
    EXPECT_EQ(m_app->GetDocuments().size(), before);

    const ATOM atom = GlobalAddAtomA(path.c_str());
    ASSERT_NE(atom, 0);
    SetPropA(properties, "OrvaneKVFName", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(atom)));
    SetPropA(properties, "OrvaneOnlineMode", nullptr);
    MSG message;
    // Removes any 1125 messages already waiting. The one found at the end must then come from this
    // conversion.
    while (PeekMessageA(&message, pageView, 1125, 1125, PM_REMOVE)) {
    }
    ASSERT_TRUE(m_mod->GetApp().ConvertPPT(reinterpret_cast<HWND>(static_cast<uintptr_t>(1)), nullptr));
    ASSERT_EQ(m_app->GetDocuments().size(), before + 2);
    EXPECT_EQ(dynamic_cast<CPDDocument*>(m_app->GetDocuments().back())->GetPageCount(), 2);
    // The properties and the atom are used up; the page view is told to let the importer go.
    EXPECT_EQ(GetPropA(properties, "OrvaneKVFWnd"), nullptr);
    EXPECT_EQ(GetPropA(properties, "OrvaneKVFName"), nullptr);
    char name[MAX_PATH] = {};
    // The viewer deletes the atom after reading the path. Global atoms outlive the window
    // property, so removing the property alone would leave it in the table.
    EXPECT_EQ(GlobalGetAtomNameA(atom, name, MAX_PATH), 0u);
    EXPECT_TRUE(PeekMessageA(&message, pageView, 1125, 1125, PM_REMOVE));
}

TEST_F(ImportPaths, TheInformationTemplatesRecordFillsTheWhiteboard) {
    const std::string path = m_folder + "/info.kvf";
    {
        // Two pages with different titles; the whiteboard is later asked for the second, which
        // shows that it took over the whole file and not just its first page.
        CPDDocument source(m_app);
        for (int i = 0; i < 2; ++i) {
            CPDPage* page = source.NewPage();
            page->SetTitle(i == 0 ? u"Welcome" : u"Agenda");
            source.SaveWorkingPage();
        }
        ASSERT_TRUE(source.SaveFile(path.c_str(), 0));
    }
    // The host names the template; a null name is refused.
    EXPECT_EQ(m_mod->GetApp().SetInfoTemplate(nullptr), 0);
    ASSERT_EQ(m_mod->GetApp().SetInfoTemplate(path.c_str()), 1);
    // With the template named and the block published, the record is used as the information page.
    // It then goes into the whiteboard and makes no document of its own.
    ASSERT_TRUE(m_app->GetHostServices().infoPage.PublishInfoBlock());
    auto* whiteboard = dynamic_cast<CPDDocument*>(m_app->GetWhiteboard());
    ASSERT_NE(whiteboard, nullptr);
    const size_t before = m_app->GetDocuments().size();
    ASSERT_TRUE(m_mod->GetApp().ConvertPPT(m_app->m_hostWindow, path.c_str()));
    // The sender's own document, and no other: the record went into the whiteboard.
    EXPECT_EQ(m_app->GetDocuments().size(), before + 1);
    ASSERT_EQ(whiteboard->GetPageCount(), 2);
    const char* title = whiteboard->FindPageTitle(1);
    EXPECT_STREQ(title ? title : "<none>", "Agenda");
    EXPECT_EQ(m_app->m_infoPageState, 2);
    // The block is shared beyond this test's viewer, so it has to be closed, or later conversions
    // would be taken for work for another viewer.
    m_app->GetHostServices().infoPage.CloseInfoBlock();
}

// The meeting's texts came while another viewer was importing the presentation template; the
// importer's record fills the whiteboard, and each text the import recorded a place for is
// written there, in the system's code page; a text without a place stays pending.
TEST_F(ImportPaths, TextsGivenWhileThePresentationTemplateWasImportedReachItsPages) {
    // No such file is written, so the import has to come from the record built further down.
    const std::string templatePath = m_folder + "/info.ppt";
    ASSERT_EQ(m_mod->GetApp().SetInfoTemplate(templatePath.c_str()), 1);
    m_mod->GetApp().AddInfoPage("Weekly \xE9", "Meeting number: 123", "Ann", "k", "t", "a", "p", "i", "l",
                                0x80000000);
    pd::user::takeMessageBoxRecords();  // this viewer cannot open the template itself
    CDvInfoPage& info = m_app->GetHostServices().infoPage;
    ASSERT_TRUE(info.IsInfoBlockShared());
    // Nine texts were given and each has one pending bit: nine bits are 0x1FF.
    ASSERT_EQ(info.GetBlock().pending & 0x1FF, 0x1FFu);

    // What the importing viewer made: one page whose texts stand where the placeholders were.
    CPDDocument source(m_app);
    CPDPage* page = source.NewPage();
    DWORD keys[2] = {};
    for (int i = 0; i < 2; ++i) {
        auto* text = static_cast<CPDTextObject*>(CreateObjectByType(&source, kPDTypeText, 0, 0));
        ASSERT_NE(text, nullptr);
        // The number is the text's length in characters: 14 for "[meeting name]" and 16 for
        // "[meeting number]".
        ASSERT_TRUE(text->SetText(i == 0 ? u"[meeting name]" : u"[meeting number]", i == 0 ? 14 : 16));
        keys[i] = static_cast<DWORD>(page->AddObject(text, 2, false));
    }
    // Entry 1 marks the place of the meeting's name and entry 5 that of its number, each by the
    // key of the text object. The keys have to come from AddObject, which is why they were kept
    // above.
    source.AddUserEntry({1, 0, keys[0], 0});
    source.AddUserEntry({5, 0, keys[1], 0});
    ASSERT_TRUE(source.SaveWorkingPage());
    std::vector<BYTE> bytes = HostImporterRecordOf(source, templatePath);
    ASSERT_FALSE(bytes.empty());
    HandOverImporterRecord(bytes);

    auto* whiteboard = dynamic_cast<CPDDocument*>(m_app->GetWhiteboard());
    ASSERT_NE(whiteboard, nullptr);
    EXPECT_EQ(m_app->m_infoPageState, 2);
    CPDPage* shown = whiteboard->GetCurrentPage();
    ASSERT_NE(shown, nullptr);
    auto textOf = [&](DWORD key) {
        auto* text = dynamic_cast<CPDTextObject*>(shown->GetObjectByKey(static_cast<int>(key)));
        CPDStringObject* string = text ? text->GetStringObject(shown) : nullptr;
        if (!string || !string->GetText()) {
            return std::u16string(u"(none)");
        }
        // The length comes from the text object's record, not from a terminator in the string.
        return std::u16string(static_cast<const char16_t*>(string->GetText()), text->GetRecord().count);
    };
    EXPECT_EQ(textOf(keys[0]), u"Weekly \u00E9");
    // Only the number itself is written; the label "Meeting number: " it was given with is left
    // off.
    EXPECT_EQ(textOf(keys[1]), u"123");
    // Field 1 is bit 0 and field 5 is bit 4, together 0x11. Taking these from 0x1FF leaves 0x1EE,
    // the seven texts that found no place.
    EXPECT_EQ(info.GetBlock().pending & 0x1FF, 0x1FFu & ~0x11u);
    info.CloseInfoBlock();
}

TEST_F(ImportPaths, ImportingForAnotherViewerTakesTheFirstSlideAndTheMeetingsTexts) {
    // Another instance published its meeting texts; this one imports the presentation for it.
    Version11WithKeys();
    ImpTestDeck deck;
    deck.Fill(m_presentation.get(), {u"[meeting name]", u"Middle", u"Closing"}, true);
    m_app->GetContext().m_importMode = kDvAddInMode;
    CDvInfoPage& info = m_app->GetHostServices().infoPage;
    info.AddInfoPage("Board review", "42", "Ann", "7", "none", "agenda", "pw", "9", "link", 0x80000000);
    ASSERT_TRUE(info.PublishInfoBlock());
    // Clears this viewer's own texts after publishing them. What the import finds can then come
    // only from the shared block, as if another instance had filled it.
    info.ResetInfoTexts();
    const size_t before = m_app->GetDocuments().size();
    const std::string path = WriteFile("meeting.ppt");
    ASSERT_TRUE(m_mod->GetApp().ConvertPPT(m_app->m_hostWindow, path.c_str()));
    info.CloseInfoBlock();
    EXPECT_FALSE(m_app->IsImporting());
    ASSERT_EQ(m_app->GetDocuments().size(), before + 2);
    // The sender's document is the first of the two added and the one built from the record the
    // second.
    auto* imported = dynamic_cast<CPDDocument*>(m_app->GetDocuments()[before]);
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->GetPageCount(), 1);
    // Its fonts carry every printable Latin character, for the texts each viewer puts in.
    for (WORD c : {WORD('B'), WORD('Z'), WORD('~'), WORD(0xE9)}) EXPECT_TRUE(ImpFontsRecord(imported, c)) << c;
    // The title's placeholder became the meeting's name, recorded as a meeting field that
    // travels with the record to the other viewer.
    auto* received = dynamic_cast<CPDDocument*>(m_app->GetDocuments()[before + 1]);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->GetPageCount(), 1);
    CPDPage* page = received->LoadPage(0, false);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(ImpPageHoldsText(page, u"Board review"));
    EXPECT_FALSE(ImpPageHoldsText(page, u"[meeting name]"));
    // No progress window was put up for it.
    EXPECT_EQ(GetPropA(PDGetPropertyWindow(), "OrvPPTImportingProgress"), nullptr);

    // Opened for the local user, the same presentation keeps every slide and its placeholder.
    const size_t again = m_app->GetDocuments().size();
    // The block is closed by now, so the same file takes the local user's way: three pages, no
    // meeting fields and the placeholder left as text.
    EXPECT_EQ(Open(path), 1);
    ASSERT_EQ(m_app->GetDocuments().size(), again + 1);
    auto* local = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->GetPageCount(), 3);
    EXPECT_EQ(local->FindUserEntry(1), nullptr);
    // Only the characters it draws go into its fonts.
    EXPECT_TRUE(ImpFontsRecord(local, WORD('M')));
    for (WORD c : {WORD('Z'), WORD('~'), WORD(0xE9)}) EXPECT_FALSE(ImpFontsRecord(local, c)) << c;
    CPDPage* first = local->LoadPage(0, false);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(ImpPageHoldsText(first, u"[meeting name]"));
}

// The text objects of the page's text bodies, in the order of their runs: each with its text,
// its key, where it begins and the sum of its advances (twips).
struct ImpPlacedText {
    std::u16string text;
    DWORD key = 0;
    int x = 0;
    long long advance = 0;
};
// Follows the keys from a text body to its frames, their runs, the text object of a run and
// finally its string. A link that is missing or of another type is passed over, so a broken page
// gives fewer texts rather than a crash, and the caller's check of the number notices it.
std::vector<ImpPlacedText> ImpPageTexts(CPDPage* page) {
    std::vector<ImpPlacedText> out;
    for (WORD t = 0; t < page->GetTableCount(); ++t) {
        CPDObjectTable* table = page->GetTable(t);
        for (int i = 0; table && i < table->GetObjectCount(); ++i) {
            // Objects of a page read back are made when first asked for by key.
            auto* body = dynamic_cast<CPDTextBody*>(page->GetObjectByKey(static_cast<int>(table->GetEntry(i)->key)));
            for (DWORD frameKey : body ? body->GetItemKeys() : std::vector<DWORD>{}) {
                auto* frame = dynamic_cast<CPDTextFrame*>(page->GetObjectByKey(static_cast<int>(frameKey)));
                for (int r = 0; frame && r < frame->GetRunCount(); ++r) {
                    const DWORD key = frame->GetRun(r)->m_key;
                    auto* text = dynamic_cast<CPDTextObject*>(page->GetObjectByKey(static_cast<int>(key)));
                    auto* string = text ? dynamic_cast<CPDStringObject*>(page->GetObjectByKey(
                                              static_cast<int>(text->GetRecord().stringKey)))
                                        : nullptr;
                    // Strings of the single-byte kind are left out; the bytes are read as 16-bit
                    // characters below, which holds for the wide kind only.
                    if (!string || !string->GetText() || string->GetKind() != kPDStringWide) {
                        continue;
                    }
                    const auto* c = static_cast<const char16_t*>(string->GetText());
                    ImpPlacedText placed{std::u16string(c, c + string->GetCount()), key, text->GetRecord().x, 0};
                    const LONG* advances = text->GetCharAdvances();
                    // The size is in bytes, so it is divided by the size of one advance. A text
                    // without advances keeps a sum of 0.
                    for (DWORD k = 0; advances && k < text->GetCharAdvancesSize() / sizeof(LONG); ++k) {
                        placed.advance += advances[k];
                    }
                    out.push_back(placed);
                }
            }
        }
    }
    return out;
}

// The importer record a viewer sends to another one's window, caught by a window of the test.
std::vector<BYTE>* g_impCaughtRecord = nullptr;
LRESULT CALLBACK ImpRecordCatcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA && g_impCaughtRecord) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* bytes = static_cast<const BYTE*>(copy->lpData);
        // The data belongs to the sender and is valid only while the message is handled, so it is
        // copied. TRUE tells the sender that the record was taken.
        g_impCaughtRecord->assign(bytes, bytes + copy->cbData);
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The per-user entries the record's header blob carries after the file header.
std::vector<CPDTextFieldRef> ImpRecordEntries(const std::vector<BYTE>& bytes) {
    std::vector<CPDTextFieldRef> out;
    PDImporterHeader record;
    // A record that cannot be parsed, or one without a header blob, gives an empty list, just as a
    // blob whose file header cannot be read does further down. The test's check for exactly one
    // entry fails then.
    if (!PDParseImporterHeader(bytes.data(), bytes.size(), &record) || record.header.empty()) {
        return out;
    }
    CPDMemArchive ar(record.header.data(), static_cast<int>(record.header.size()), false);
    CPDFileHeader header;
    if (!header.Read(ar, nullptr)) {
        return out;
    }
    WORD count = 0;
    ar.ReadWord(count);
    // The count comes from the record, so the bytes left are checked before each entry; a count
    // that is too high ends the loop instead of reading past the blob.
    for (WORD i = 0; i < count && PDRemainingBytes(ar) >= kPDTextFieldRecordBytes; ++i) {
        CPDTextFieldRef field;
        // The fields must be read in the order they are stored: id, value, key, page number. The
        // calls are chained, so the order in this line is the order in the blob.
        ar.ReadByte(field.m_fieldId).ReadDWord(field.m_value).ReadDWord(field.m_key).ReadWord(field.m_pageNumber);
        out.push_back(field);
    }
    return out;
}

// A placeholder among other words, opened for another viewer: the words before and after it
// stay, in their own texts on either side of the meeting's text, which alone is the meeting
// field the record names for the other viewer.
TEST_F(ImportPaths, AMeetingPlaceholderAmongWordsKeepsTheWordsAroundIt) {
    Version11WithKeys();
    m_app->GetContext().m_importMode = kDvAddInMode;
    CDvInfoPage& info = m_app->GetHostServices().infoPage;
    info.AddInfoPage("Board review", "42", "Ann", "7", "none", "agenda", "pw", "9", "link", 0x80000000);
    ASSERT_TRUE(info.PublishInfoBlock());
    info.ResetInfoTexts();
    WNDCLASSA cls{};
    cls.lpfnWndProc = ImpRecordCatcherProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "ImpRecordCatcher";
    RegisterClassA(&cls);
    // A window without a visible style; it only has to have a handle that the record can be sent
    // to.
    HWND catcher = CreateWindowExA(0, "ImpRecordCatcher", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(catcher, nullptr);
    std::vector<BYTE> caught;
    g_impCaughtRecord = &caught;
    const struct {
        // The rows put the placeholder in the middle, at the start and at the end of the title. In
        // the last two, one side has no words, and no empty text object may be made for it.
        const char16_t* title;
        std::vector<std::u16string> pieces;  // in their order along the line
        BYTE field;
        const char16_t* value;
    } cases[] = {
        {u"Welcome to [meeting name] today", {u"Welcome to ", u"Board review", u" today"}, 1, u"Board review"},
        {u"[host key] code", {u"7", u" code"}, 6, u"7"},
        {u"Number [meeting number]", {u"Number ", u"42"}, 5, u"42"},
    };
    for (const auto& c : cases) {
        const std::u16string title = c.title;
        SCOPED_TRACE(std::string(title.begin(), title.end()));
        ImpTestDeck deck;
        deck.Fill(m_presentation.get(), {title}, true);
        // The run as the program lays it out: 100 pt from the left, each character 6 pt wide.
        // Characters(i, n) answers the characters from i to the run's end, and from the first
        // up to the placeholder.
        OfficeScriptObject* run = deck.runs[0];
        const auto length = static_cast<float>(title.size());
        // For "Welcome to [meeting name] today" the bracket is at 11 and the title has 31
        // characters. The run is then 186 points wide and the words before the placeholder 66.
        const auto placeholder = static_cast<float>(title.find(u'['));
        run->SetFloat("BoundLeft", 100);
        run->SetFloat("BoundTop", 50);
        run->SetFloat("BoundWidth", 6 * length);
        run->SetFloat("BoundHeight", 20);
        std::vector<IDispatch*> characters;
        for (size_t i = 0; i < title.size(); ++i) {
            const auto at = static_cast<float>(i);
            OfficeScriptObject* from = deck.Part();
            from->SetFloat("BoundLeft", 100 + 6 * at);
            from->SetFloat("BoundTop", 50);
            // The first item measures the words before the placeholder, the others the rest of the
            // run. The rest after "[meeting name]" begins at 25, so it starts at 100 + 150 = 250
            // points and is 6 * 6 = 36 wide. With the placeholder at the very start, the first
            // item is 0 wide.
            from->SetFloat("BoundWidth", 6 * (i == 0 ? placeholder : length - at));
            from->SetFloat("BoundHeight", 20);
            characters.push_back(from);
        }
        run->SetItems("Characters", characters);
        caught.clear();
        // The record goes to the catcher and not to the viewer's own window. The test can so look
        // into the bytes first and hand them over itself afterwards.
        ASSERT_TRUE(m_mod->GetApp().ConvertPPT(catcher, WriteFile("meeting.ppt").c_str()));
        ASSERT_FALSE(caught.empty());
        const std::vector<CPDTextFieldRef> entries = ImpRecordEntries(caught);
        // The other viewer's document from the record.
        const size_t before = m_app->GetDocuments().size();
        HandOverImporterRecord(caught);
        ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
        auto* received = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
        ASSERT_NE(received, nullptr);
        CPDPage* page = received->LoadPage(0, false);
        ASSERT_NE(page, nullptr);
        // The pieces in their order along the line, each beginning where the one before it
        // ends, within a point.
        const std::vector<ImpPlacedText> texts = ImpPageTexts(page);
        ASSERT_EQ(texts.size(), c.pieces.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, c.pieces[i]) << i;
            if (i > 0) {
                // Positions and advances are in twips, 20 to a point.
                EXPECT_NEAR(texts[i].x, texts[i - 1].x + texts[i - 1].advance, 20) << i;
            }
        }
        // The one meeting field names the meeting text's object.
        auto value = std::find_if(texts.begin(), texts.end(), [&](const ImpPlacedText& t) { return t.text == c.value; });
        ASSERT_NE(value, texts.end());
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].m_fieldId, c.field);
        // Compares a key from the record with one from the page the receiver built, so keys have
        // to survive the hand-over unchanged; otherwise the receiver would write its text into
        // another object.
        EXPECT_EQ(entries[0].m_key, value->key);
    }
    // Cleared before the window goes, since caught is a local and the procedure writes through
    // this pointer.
    g_impCaughtRecord = nullptr;
    DestroyWindow(catcher);
    info.CloseInfoBlock();
}

// The date place of a slide shows the slide's date text where its marker stands; which
// markers count depends on the language of the program's user interface, which the program
// may answer as a 16-bit number.
TEST_F(ImportPaths, TheDateMarkerCountsInTheLanguageOfTheProgramsUserInterface) {
    Version11WithKeys();
    m_app->GetContext().m_importMode = kDvAddInMode;
    const struct {
        VARTYPE type;
        LONG language;
        const char16_t* marker;
        const char16_t* shown;
    } cases[] = {
        {VT_I2, 1041, u"<\u65E5\u4ED8/\u6642\u523B>", u"Fixed day"},
        {VT_I4, 1041, u"<\u65E5\u4ED8/\u6642\u523B>", u"Fixed day"},
        // In English only the English marker counts.
        {VT_I2, 1033, u"\u2039Datum/Uhrzeit\u203A", u"\u2039Datum/Uhrzeit\u203A"},
        {VT_I2, 1033, u"\u2039date/time\u203A", u"Fixed day"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.language);
        ImpTestDeck deck;
        deck.Fill(m_presentation.get(), {c.marker}, true);
        // Turns the title's placeholder into the slide's date place.
        deck.placeholders[0]->SetLong("Type", 16);
        OfficeScriptObject* headers = deck.Part();
        for (const char* name : {"DateAndTime", "Footer", "Header", "SlideNumber"}) {
            OfficeScriptObject* item = deck.Part();
            const bool date = std::strcmp(name, "DateAndTime") == 0;
            item->SetLong("Visible", date ? -1 : 0);
            // With UseFormat off the date is the set text below and not today's date in some
            // format, so the expected result is the same on any day.
            item->SetLong("UseFormat", 0);
            item->SetLong("Format", 1);
            if (date) {
                item->SetText("Text", u"Fixed day");
            }
            headers->SetObject(name, item);
        }
        deck.slides[0]->SetObject("HeadersFooters", headers);
        OfficeScriptObject* settings = deck.Part();
        VARIANT language;
        VariantInit(&language);
        language.vt = c.type;
        // The type tag and the member of the union have to go together: a 16-bit answer sits in
        // iVal, a 32-bit one in lVal.
        if (c.type == VT_I2) {
            language.iVal = static_cast<SHORT>(c.language);
        } else {
            language.lVal = c.language;
        }
        settings->Set("LanguageID", language);
        m_program->SetObject("LanguageSettings", settings);
        const size_t before = m_app->GetDocuments().size();
        EXPECT_EQ(Open(WriteFile("dated.ppt")), 1);
        EXPECT_TRUE(pd::user::takeMessageBoxRecords().empty());
        ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
        ASSERT_NE(document, nullptr);
        CPDPage* page = document->LoadPage(0, false);
        ASSERT_NE(page, nullptr);
        // The place's text as its objects spell it, one after the other.
        std::u16string shown;
        for (const ImpPlacedText& t : ImpPageTexts(page)) {
            shown += t.text;
        }
        EXPECT_EQ(shown, c.shown);
        // Asked once, for the user interface's entry, as a 16-bit number.
        int asked = 0;
        for (const OfficeScriptObject::Call& call : settings->Calls()) {
            if (call.name != "LanguageID") {
                continue;
            }
            ++asked;
            ASSERT_EQ(call.args.size(), 1u);
            EXPECT_EQ(call.args[0].vt, VT_I2);
            EXPECT_EQ(call.args[0].iVal, 2);
        }
        // The answer is asked for once in an import and then kept. The settings object is new in
        // each case, so calls from earlier cases are not counted.
        EXPECT_EQ(asked, 1);
    }
}

// A run whose face names no set takes the set the application gives that face: the Gothic
// face of Japanese systems is Shift-JIS even where no font of that name is installed.
TEST_F(ImportPaths, ARunsFaceTakesTheCharacterSetTheApplicationGivesIt) {
    Version11WithKeys();
    m_app->GetContext().m_importMode = kDvAddInMode;
    const struct {
        // 128 is the Shift-JIS character set of Windows and 0 the ANSI one, which serves as the
        // counter-example.
        const char16_t* face;
        BYTE set;
    } cases[] = {{u"MS PGothic", 128}, {u"Arial", 0}};
    for (const auto& c : cases) {
        const std::string name(c.face, c.face + std::char_traits<char16_t>::length(c.face));
        SCOPED_TRACE(name);
        ImpTestDeck deck;
        // Set before Fill, because the runs copy the face into their font objects while they are
        // built.
        deck.face = c.face;
        deck.Fill(m_presentation.get(), {u"Agenda"}, true);
        const std::string path = WriteFile("faces.ppt");
        const size_t before = m_app->GetDocuments().size();
        ASSERT_EQ(Open(path), 1);
        ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
        auto* doc = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
        ASSERT_NE(doc, nullptr);
        CPDDocFonts* fonts = PDGetDocFonts(doc);
        ASSERT_NE(fonts, nullptr);
        int found = 0;
        for (int i = 0; i < fonts->GetCount(); ++i) {
            if (fonts->GetAt(i)->GetFaceName() != name) continue;
            ++found;
            EXPECT_EQ(fonts->GetAt(i)->GetFontRecord().charSet, c.set);
        }
        // Exactly one font must carry the name: none would mean that the loop checked nothing, two
        // that the face was entered twice.
        EXPECT_EQ(found, 1);
    }
}

TEST_F(ImportPaths, APresentationTheProgramCannotOpenIsReportedToTheHost) {
    static std::vector<std::pair<int, std::string>> calls;
    calls.clear();
    SetHostCallOut([](int type, int command, DWORD_PTR p1, DWORD_PTR) -> int {
        // Packs the two numbers into one, so type 4 with command 121 is found as 4121. The first
        // value is read as text for type 4 only, since other types pass plain numbers there.
        calls.emplace_back(type * 1000 + command, type == 4 && p1 ? reinterpret_cast<const char*>(p1) : "");
        return 0;
    });
    Version11WithKeys();
    m_app->GetContext().m_importMode = kDvAddInMode;
    // The program refuses to open it.
    m_presentations->SetObject("Open", nullptr);
    const std::string path = WriteFile("broken.ppt");
    EXPECT_EQ(Open(path), 0);
    SetHostCallOut(nullptr);
    const auto report = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.first == 4121; });
    ASSERT_NE(report, calls.end());
    EXPECT_NE(report->second.find(path), std::string::npos) << report->second;
    const auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(path), std::string::npos);
}

// One byte less than the 1564 of the fixed part, handed over as a real message this time. The
// refusal has to leave the document list alone and be written to the viewer's log.
TEST_F(ImportPaths, ARecordShorterThanItsFixedPartMakesNoDocument) {
    const int before = static_cast<int>(m_app->GetDocuments().size());
    std::vector<BYTE> record = ImpTestRecord(0, 0, 1563);
    HandOverImporterRecord(record);
    EXPECT_EQ(static_cast<int>(m_app->GetDocuments().size()), before);
    EXPECT_GT(Count("Importer header refused, 1563 bytes"), 0);
}

TEST_F(ImportPaths, TheImportComponentIsMadeOnFirstUseAndAskedForItsMainInterface) {
    std::string bin = std::getenv("PD_TEST_BIN");
    m_app->GetHostServices().modules.SetModuleFolder(bin + "/import_fakes/");
    const std::string path = WriteFile("sheet.xyz");
    EXPECT_EQ(Open(path), 1);
    // Made to hear of the file, then converting it: the printed job passes through it too.
    const std::vector<std::string> job = {"status 2", "app-start ", "self-start 93", "start 93", "self-page 93",
                                          "end ",     "status 0",   "app-end ",      "self-end 93", "done 93",
                                          "batch ",   "done 93"};
    // A component made anew logs its creation and the query for the main interface once. The file
    // is announced before it is converted. The job number 93 in the lists is 0x5D, the fake's
    // first job.
    std::vector<std::string> expected = {"instance services", "query main", "announce " + path, "convert " + path};
    expected.insert(expected.end(), job.begin(), job.end());
    EXPECT_EQ(FakeCalls(), expected);
    // The second open has no "instance" and no "query" line: the component is kept after the first
    // use.
    EXPECT_EQ(Open(path), 1);
    // Announced and converted by the same component.
    expected.push_back("announce " + path);
    expected.push_back("convert " + path);
    expected.insert(expected.end(), job.begin(), job.end());
    EXPECT_EQ(FakeCalls(), expected);
}

TEST_F(ImportPaths, AJobTheComponentDrivesItselfIsFinishedByIt) {
    std::string bin = std::getenv("PD_TEST_BIN");
    m_app->GetHostServices().modules.SetModuleFolder(bin + "/import_fakes/");
    setenv("PD_IMPORT_FAKE_SELF", "1", 1);
    const size_t before = m_app->GetDocuments().size();
    const std::string path = WriteFile("notes.xyz");
    EXPECT_EQ(Open(path), 1);
    unsetenv("PD_IMPORT_FAKE_SELF");
    // Compared with a job the application drives, "self-page", "app-end" and "self-end" are
    // missing, because those steps are now the component's own. The start and the end of the job
    // are still reported to it.
    EXPECT_EQ(FakeCalls(), (std::vector<std::string>{"instance services", "query main", "announce " + path, "convert " + path,
                                                      "status 2", "app-start ", "self-start 93", "start 93", "end ",
                                                      "status 0", "done 93", "batch ", "done 93"}));
    EXPECT_EQ(Count("On self drive print doc start"), 1);
    EXPECT_EQ(Count("On self drive import EMF page"), 1);
    EXPECT_EQ(Count("On self drive print doc end"), 1);
    ASSERT_EQ(m_app->GetDocuments().size(), before + 1);
    // The self-driven way must lead to the same result: one new document with the job's one page.
    EXPECT_EQ(CDvApp::GetPageCount(m_app->GetDocuments().back()), 1);
}

// A spreadsheet prints a job per sheet: its jobs make one document; another file's jobs make
// one document each.
TEST_F(ImportPaths, ASpreadsheetsPrintJobsGoIntoOneDocument) {
    std::string bin = std::getenv("PD_TEST_BIN");
    m_app->GetHostServices().modules.SetModuleFolder(bin + "/import_fakes/");
    // The fake now prints three jobs of one page each, numbered 93, 94 and 95.
    setenv("PD_IMPORT_FAKE_JOBS", "3", 1);
    const struct {
        const char* name;
        size_t documents;
        int pages;
    } cases[] = {{"book.xls", 1, 3}, {"book.xlsx", 1, 3}, {"memo.doc", 3, 1}, {"book.XLS", 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = m_app->GetDocuments().size();
        EXPECT_EQ(Open(WriteFile(c.name)), 1);
        ASSERT_EQ(m_app->GetDocuments().size(), before + c.documents);
        for (size_t i = before; i < before + c.documents; ++i) {
            EXPECT_EQ(CDvApp::GetPageCount(m_app->GetDocuments()[i]), c.pages);
        }
    }
    unsetenv("PD_IMPORT_FAKE_JOBS");
}

// A printed spreadsheet becomes a document named after it, titled as its component says, but
// without the spreadsheet's path: saving it asks where to and leaves the spreadsheet alone.
TEST_F(ImportPaths, APrintedFileBecomesADocumentThatSavesElsewhere) {
    std::string bin = std::getenv("PD_TEST_BIN");
    m_app->GetHostServices().modules.SetModuleFolder(bin + "/import_fakes/");
    // The component passes these titles on before its jobs, when the document does not exist yet,
    // so the viewer has to keep them until it does. There are two titles for a single printed
    // page, and the second is still found.
    setenv("PD_IMPORT_FAKE_TITLES", "Revenue|Costs", 1);
    const std::string sheet = WriteFile("ledger.xls");
    EXPECT_EQ(Open(sheet), 1);
    unsetenv("PD_IMPORT_FAKE_TITLES");
    ASSERT_FALSE(m_app->GetDocuments().empty());
    auto* printed = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
    ASSERT_NE(printed, nullptr);
    EXPECT_EQ(m_app->GetActiveDocument(), printed);
    EXPECT_STREQ(printed->GetName(), "ledger");
    // The empty path is what makes saving ask for a place; with the spreadsheet's path there,
    // saving would write over it.
    EXPECT_STREQ(printed->m_path, "");
    // It carries the printed file's type.
    ASSERT_NE(printed->GetFileTag(), nullptr);
    EXPECT_EQ(std::string(printed->GetFileTag(), 3), "XLS");
    EXPECT_TRUE(printed->HasTitles());
    ASSERT_NE(printed->FindPageTitle(1), nullptr);
    EXPECT_STREQ(printed->FindPageTitle(1), "Costs");
    // Save: the dialog is asked, cancelled, and the spreadsheet keeps its bytes.
    static int dialogs = 0;
    // Static because the handler below has no captures, and reset because a static keeps its value
    // between runs. The handler counts save dialogs only and answers FALSE, which is a cancel.
    dialogs = 0;
    pd::user::setFileDialogHandler([](HWND, bool open, OPENFILENAMEA&) -> BOOL {
        dialogs += open ? 0 : 1;
        return FALSE;
    });
    SendMessageA(m_app->m_hostWindow, WM_COMMAND, kDvEventSave, 0);
    pd::user::setFileDialogHandler(nullptr);
    EXPECT_EQ(dialogs, 1);
    std::ifstream in(sheet, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // These are the bytes that WriteFile put there.
    EXPECT_EQ(bytes, "presentation");
}

TEST_F(ImportPaths, TheApplicationsRequestsReachTheImportComponent) {
    std::string bin = std::getenv("PD_TEST_BIN");
    m_app->GetHostServices().modules.SetModuleFolder(bin + "/import_fakes/");
    HWND host = m_app->m_hostWindow;
    HWND properties = PDGetPropertyWindow();
    // Remote printing makes the component when missing and gives it the host window.
    SendMessageA(host, WM_COMMAND, 10315, 0);
    // The window is passed along with the request: the fake logs "window" only when it was given a
    // handle.
    EXPECT_EQ(FakeCalls(), (std::vector<std::string>{"instance services", "query main", "remote window"}));
    std::remove(m_log.c_str());
    // The capture printer: the document control window starts it; another viewer only when
    // its capture hook is in and the component asks.
    SetPropA(properties, "DocViewControl", host);
    SendMessageA(host, WM_COMMAND, 10214, 0);
    EXPECT_EQ(FakeCalls(), std::vector<std::string>{"printer "});
    std::remove(m_log.c_str());
    RemovePropA(properties, "DocViewControl");
    setenv("PD_IMPORT_FAKE_PRINTER", "1", 1);
    // The component would ask for the printer now, but no capture hook is in, so nothing may reach
    // it. The empty log also shows that the component is not even started by the command.
    SendMessageA(host, WM_COMMAND, 10214, 0);
    EXPECT_TRUE(FakeCalls().empty());
    unsetenv("PD_IMPORT_FAKE_PRINTER");
    // The main frame starts a self-driven component, outside the document control only.
    setenv("PD_IMPORT_FAKE_SELF", "1", 1);
    SendMessageA(host, WM_COMMAND, 10500, 0);
    EXPECT_EQ(FakeCalls(), std::vector<std::string>{"self-go 0"});
    std::remove(m_log.c_str());
    SetPropA(properties, "DocViewControl", host);
    // The same command with the document control's property set. The component is still
    // self-driven, so the property alone must hold the start back.
    SendMessageA(host, WM_COMMAND, 10500, 0);
    RemovePropA(properties, "DocViewControl");
    unsetenv("PD_IMPORT_FAKE_SELF");
    EXPECT_TRUE(FakeCalls().empty());
    // A restart, unless the application has quit.
    SendMessageA(host, WM_COMMAND, 10326, 0);
    EXPECT_EQ(FakeCalls(), std::vector<std::string>{"restart "});
    std::remove(m_log.c_str());
    m_app->m_quit = 1;
    SendMessageA(host, WM_COMMAND, 10326, 0);
    // Put back at once, so that the shutdown in TearDown meets an application that has not quit.
    m_app->m_quit = 0;
    EXPECT_TRUE(FakeCalls().empty());
}

TEST_F(ImportPaths, TheImportComponentReachesTheApplicationThroughItsServices) {
    std::string bin = std::getenv("PD_TEST_BIN");
    m_app->GetHostServices().modules.SetModuleFolder(bin + "/import_fakes/");
    static std::vector<std::vector<long long>> calls;
    calls.clear();
    SetHostCallOut([](int type, int command, DWORD_PTR p1, DWORD_PTR p2) -> int {
        calls.push_back({type, command, static_cast<long long>(p1), static_cast<long long>(p2)});
        return 0;
    });
    setenv("PD_IMPORT_FAKE_SERVICES", "1", 1);
    const std::string path = WriteFile("ledger.xyz");
    EXPECT_EQ(Open(path), 1);
    unsetenv("PD_IMPORT_FAKE_SERVICES");
    SetHostCallOut(nullptr);
    const std::vector<std::string> log = FakeCalls();
    // The answers the fake got from the services: its host window is the one Convert was given, a
    // context was handed out, and the viewer's string table gave the text it asked for.
    for (const char* line : {"services-window same", "services-context given", "services-string Document Files"}) {
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
    }
    // Its host message goes to the host as call-out (4, 123).
    const std::vector<long long> message = {4, 123, 0, 77};
    EXPECT_NE(std::find(calls.begin(), calls.end(), message), calls.end());
}

TEST_F(ImportPaths, TheImportComponentIsToldWhenTheViewersWindowGoes) {
    std::string bin = std::getenv("PD_TEST_BIN");
    m_app->GetHostServices().modules.SetModuleFolder(bin + "/import_fakes/");
    ASSERT_NE(m_app->CreateImportComponent(), nullptr);
    // Drops the lines about the component's creation, so what follows comes from closing the
    // window.
    std::remove(m_log.c_str());
    m_mod->DestroyWindow();
    const std::vector<std::string> calls = FakeCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "shutdown "), calls.end());
}

TEST_F(ImportPaths, TheHostWindowsTimersDriveTheImportComponent) {
    std::string bin = std::getenv("PD_TEST_BIN");
    m_app->GetHostServices().modules.SetModuleFolder(bin + "/import_fakes/");
    // No component yet: the ticks have no one to tell.
    SendMessageA(m_app->m_hostWindow, WM_TIMER, 100, 0);
    EXPECT_TRUE(FakeCalls().empty());
    ASSERT_NE(m_app->CreateImportComponent(), nullptr);
    std::remove(m_log.c_str());
    SendMessageA(m_app->m_hostWindow, WM_TIMER, 100, 0);
    EXPECT_EQ(FakeCalls(), (std::vector<std::string>{"tick window", "pump "}));
    std::remove(m_log.c_str());
    // Timer 101 is the component's own: its work and the end of its batch, then the tick.
    SetTimer(m_app->m_hostWindow, 101, 60000, nullptr);
    SendMessageA(m_app->m_hostWindow, WM_TIMER, 101, 0);
    EXPECT_EQ(FakeCalls(), (std::vector<std::string>{"timer101 ", "batch ", "tick window", "pump "}));
    // and it is a one-shot.
    EXPECT_FALSE(KillTimer(m_app->m_hostWindow, 101));
    std::remove(m_log.c_str());
    SendMessageA(m_app->m_hostWindow, WM_TIMER, 102, 0);
    EXPECT_EQ(FakeCalls(), (std::vector<std::string>{"tick window", "pump "}));
}

}  // namespace

namespace {

// A document closed while its print job still arrives ends the job's document for the import
// component too, as the job's own end would have.
TEST_F(ImportPaths, ADocumentClosedWhileItsPrintJobArrivesEndsItForTheImportComponent) {
    std::string bin = std::getenv("PD_TEST_BIN");
    m_app->GetHostServices().modules.SetModuleFolder(bin + "/import_fakes/");
    // A start record without data, put together by hand: the command 10 goes into the top byte and
    // the job into the rest, 0x0A000031. Page and end records do not follow, so the job stays
    // open.
    COPYDATASTRUCT start{};
    start.dwData = (static_cast<ULONG_PTR>(10) << 24) | 0x31;  // document start of job 0x31
    SendMessageA(m_app->m_hostWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&start));
    CPDDocBase* document = m_app->FindCaptureDocument(0x31);
    ASSERT_NE(document, nullptr);
    const DWORD id = static_cast<DWORD>(document->GetDocumentId());
    const size_t before = m_app->GetDocuments().size();
    // Empties the log after the job's start was written to it, so the count below sees the closing
    // alone.
    std::ofstream(m_log, std::ios::trunc).close();
    EXPECT_TRUE(m_app->OnEvent(kDvEventClearDocument, static_cast<int>(id)));
    EXPECT_EQ(m_app->GetDocuments().size(), before - 1);
    // The job no longer leads to a document, so a page that still comes for it cannot reach the
    // one that was closed.
    EXPECT_EQ(m_app->FindCaptureDocument(0x31), nullptr);
    const std::vector<std::string> calls = FakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "app-end "), 1) << ::testing::PrintToString(calls);
}

}  // namespace
