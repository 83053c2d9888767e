// Text of a scripted presentation imported through the importer's entry points: what the text
// objects of the stored page hold for the runs the program laid out.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../platform/win32/gdi/tests/font_file_copy.h"
#include "../../document/tests/document_fixture.h"
#include "../../graphics/tests/font_copy_testing.h"
#include "../../model/resource_module.h"
#include "import_font_dc.h"
#include "notes_pane_testing.h"
#include "composite_object.h"
#include "font_sets.h"
#include "office_script.h"
#include "pres_clipboard_copy.h"
#include "page_resources.h"
#include "pres_importer.h"
#include "shape.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"
#include "win32/registry.h"

namespace {

struct TextDeckRelease {
    void operator()(IDispatch* d) const {
        if (d) d->Release();
    }
};
using TextDeckObject = std::unique_ptr<OfficeScriptObject, TextDeckRelease>;

OfficeScriptObject* g_textDeckApp = nullptr;
HRESULT textDeckCreate(REFIID riid, void** ppv) {
    return g_textDeckApp ? g_textDeckApp->QueryInterface(riid, ppv) : E_FAIL;
}
// The text record's flag of characters that are glyph indices of their font.
constexpr BYTE kTextDeckGlyphIndices = 0x20;

const CLSID kTextDeckClsid = {0x7e57de0c, 0x1111, 0x4222, {1, 2, 3, 4, 5, 6, 7, 9}};

struct TextDeckHost final : IPDImportHost {
    bool importing = false;
    bool IsImporting() override { return importing; }
    void ReportLoadError(const char*) override {}
};

// One run as the program lays it out: its text, its box in points, its language and font.
struct TextDeckRun {
    std::u16string text;
    float left = 100, top = 100, width = 100, height = 24;
    LONG language = 1033;
    std::u16string face = u"DejaVu Sans";
    float size = 20;
};

// One paragraph of a text box.
struct TextDeckParagraph {
    std::vector<TextDeckRun> runs;
    LONG direction = 1;  // 2: right to left
    LONG alignment = 1;  // 1 left, 2 centred, 3 right
};

// A presentation of one slide whose only shape is a text box holding the paragraphs, opened
// through Presentations.Open of the scripted program.
class TextDeck {
public:
    explicit TextDeck(const std::vector<TextDeckParagraph>& paragraphs) {
        OfficeScriptObject* app = Part();
        OfficeScriptObject* presentations = Part();
        OfficeScriptObject* presentation = Part();
        m_app = app;
        app->SetLong("Visible", -1);
        app->SetObject("Presentations", presentations);
        app->SetLong("Quit", 0);
        presentations->SetLong("Count", 0);
        presentations->SetObject("Open", presentation);
        presentation->SetText("FullName", u"/talks/text.ppt");
        presentation->SetLong("HasTitleMaster", 0);
        OfficeScriptObject* master = Part();
        master->SetFloat("Width", 720.0f);
        master->SetFloat("Height", 540.0f);
        presentation->SetObject("SlideMaster", master);
        OfficeScriptObject* setup = Part();
        setup->SetLong("FirstSlideNumber", 1);
        presentation->SetObject("PageSetup", setup);
        OfficeScriptObject* show = Part();
        show->SetLong("ShowWithAnimation", -1);
        presentation->SetObject("SlideShowSettings", show);

        OfficeScriptObject* shape = TextBox(paragraphs, u"TextBox 1", 576);
        shape->SetFloat("Rotation", 0);
        OfficeScriptObject* shapes = Part();
        shapes->SetLong("Count", 1);
        shapes->SetItems("Item", {shape});
        OfficeScriptObject* slide = Part();
        m_slide = slide;
        slide->SetLong("SlideID", 256);
        slide->SetObject("Shapes", shapes);
        OfficeScriptObject* slides = Part();
        slides->SetLong("Count", 1);
        slides->SetItems("Range", {slide});
        presentation->SetObject("Slides", slides);
    }
    OfficeScriptObject* App() const { return m_app; }
    // The program's range of each run, in the order of the paragraphs, and a new object of it.
    OfficeScriptObject* RunRange(size_t index) const { return m_runs.at(index); }
    OfficeScriptObject* Make() { return Part(); }
    // The slide's notes page holds a text box of its own with those paragraphs.
    void Notes(const std::vector<TextDeckParagraph>& paragraphs) {
        OfficeScriptObject* shape = TextBox(paragraphs, u"Notes 1", 400);
        shape->SetFloat("Rotation", 0);
        shape->SetLong("ZOrderPosition", 1);
        OfficeScriptObject* shapes = Part();
        shapes->SetLong("Count", 1);
        shapes->SetItems("Item", {shape});
        OfficeScriptObject* notes = Part();
        notes->SetObject("Shapes", shapes);
        m_slide->SetObject("NotesPage", notes);
    }
    // The text box's width, without margins, in points.
    void ShapeWidth(float width) {
        m_shape->SetFloat("Width", width);
        m_frame->SetFloat("MarginLeft", 0);
        m_frame->SetFloat("MarginRight", 0);
    }
    // Makes the text box the slide's footer place, the slide's footer shown with that text.
    void Footer(const std::u16string& text) {
        OfficeScriptObject* format = Part();
        format->SetLong("Type", 15);
        m_shape->SetLong("Type", 14);
        m_shape->SetObject("PlaceholderFormat", format);
        OfficeScriptObject* headers = Part();
        for (const char* item : {"DateAndTime", "Footer", "Header", "SlideNumber"}) {
            OfficeScriptObject* entry = Part();
            const bool footer = std::strcmp(item, "Footer") == 0;
            entry->SetLong("Visible", footer ? -1 : 0);
            entry->SetLong("UseFormat", 0);
            if (footer) entry->SetText("Text", text.c_str());
            headers->SetObject(item, entry);
        }
        m_slide->SetObject("HeadersFooters", headers);
    }

private:
    // A text box at (72, 72) pt, 300 pt high, holding the paragraphs; the first one made is the
    // slide's, whose frame and shape the settings above change.
    OfficeScriptObject* TextBox(const std::vector<TextDeckParagraph>& paragraphs, const char16_t* name, float width) {
        OfficeScriptObject* range = Part();
        std::vector<IDispatch*> items;
        LONG start = 1;
        for (const TextDeckParagraph& p : paragraphs) items.push_back(Paragraph(p, &start));
        Collection(range, "Paragraphs", items);
        OfficeScriptObject* frame = Part();
        frame->SetLong("HasText", -1);
        frame->SetLong("Orientation", 1);
        frame->SetLong("WordWrap", -1);
        frame->SetObject("TextRange", range);
        OfficeScriptObject* shape = Part();
        shape->SetLong("Type", 17);
        shape->SetLong("Visible", -1);
        shape->SetLong("HasTextFrame", -1);
        shape->SetText("Name", name);
        shape->SetFloat("Left", 72);
        shape->SetFloat("Top", 72);
        shape->SetFloat("Width", width);
        shape->SetFloat("Height", 300);
        shape->SetObject("TextFrame", frame);
        if (!m_frame) {
            m_frame = frame;
            m_shape = shape;
        }
        return shape;
    }
    OfficeScriptObject* Part() {
        m_parts.emplace_back(OfficeScriptObject::Create());
        return m_parts.back().get();
    }
    void Collection(OfficeScriptObject* owner, const char* name, const std::vector<IDispatch*>& items) {
        OfficeScriptObject* all = Part();
        all->SetLong("Count", static_cast<LONG>(items.size()));
        owner->SetObject(name, all);
        owner->SetItems(name, items);
    }
    static void Bounds(OfficeScriptObject* o, float left, float top, float width, float height) {
        o->SetFloat("BoundLeft", left);
        o->SetFloat("BoundTop", top);
        o->SetFloat("BoundWidth", width);
        o->SetFloat("BoundHeight", height);
    }
    OfficeScriptObject* Paragraph(const TextDeckParagraph& p, LONG* start) {
        OfficeScriptObject* paragraph = Part();
        if (p.runs.empty()) {  // an empty line: its paragraph end alone
            paragraph->SetText("Text", u"\r");
            paragraph->SetLong("Start", *start);
            paragraph->SetLong("Length", 1);
            *start += 1;
            return paragraph;
        }
        std::u16string all;
        for (const TextDeckRun& r : p.runs) all += r.text;
        all += u'\r';
        paragraph->SetText("Text", all.c_str());
        paragraph->SetLong("Start", *start);
        paragraph->SetLong("Length", static_cast<LONG>(all.size()));
        paragraph->SetLong("IndentLevel", 1);
        paragraph->SetLong("LanguageID", p.runs.empty() ? 1033 : p.runs[0].language);
        const TextDeckRun& first = p.runs.front();
        const TextDeckRun& last = p.runs.back();
        Bounds(paragraph, first.left, first.top, last.left + last.width - first.left, first.height);
        OfficeScriptObject* format = Part();
        format->SetLong("Alignment", p.alignment);
        format->SetLong("BaseLineAlignment", 2);
        format->SetLong("TextDirection", p.direction);
        format->SetFloat("SpaceWithin", 1);
        format->SetLong("LineRuleWithin", -1);
        paragraph->SetObject("ParagraphFormat", format);
        OfficeScriptObject* line = Part();
        line->SetLong("Start", *start);
        line->SetLong("Length", static_cast<LONG>(all.size()));
        Bounds(line, first.left, first.top, last.left + last.width - first.left, first.height);
        Collection(paragraph, "Lines", {line});
        std::vector<IDispatch*> runs;
        LONG at = *start;
        for (size_t i = 0; i < p.runs.size(); ++i) {
            const TextDeckRun& r = p.runs[i];
            OfficeScriptObject* run = Part();
            const std::u16string text = i + 1 == p.runs.size() ? r.text + u'\r' : r.text;
            run->SetText("Text", text.c_str());
            run->SetLong("Start", at);
            run->SetLong("Length", static_cast<LONG>(text.size()));
            run->SetLong("LanguageID", r.language);
            Bounds(run, r.left, r.top, r.width, r.height);
            OfficeScriptObject* font = Part();
            font->SetText("Name", r.face.c_str());
            font->SetText("NameAscii", r.face.c_str());
            font->SetText("NameComplexScript", r.face.c_str());
            font->SetFloat("Size", r.size);
            for (const char* flag : {"Bold", "Italic", "Underline", "Shadow", "Emboss", "Subscript", "Superscript"})
                font->SetLong(flag, 0);
            font->SetFloat("BaselineOffset", 0);
            run->SetObject("Font", font);
            runs.push_back(run);
            m_runs.push_back(run);
            at += static_cast<LONG>(r.text.size());
        }
        Collection(paragraph, "Runs", runs);
        *start += static_cast<LONG>(all.size());
        return paragraph;
    }

    std::vector<TextDeckObject> m_parts;
    std::vector<OfficeScriptObject*> m_runs;
    OfficeScriptObject* m_app = nullptr;
    OfficeScriptObject* m_shape = nullptr;
    OfficeScriptObject* m_frame = nullptr;
    OfficeScriptObject* m_slide = nullptr;
};

class PresTextDeck : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/pres_text_deck.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("PD_REGISTRY_DIR", m_folder.c_str(), 1);
        PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
        PDSetImportHost(&m_host);
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer", &key), ERROR_SUCCESS);
        const char version[] = "PowerPoint.Application.12";
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
        RegCloseKey(key);
    }
    void TearDown() override {
        m_importer.reset();
        PDSetImportHost(nullptr);
        PDUnregisterComClass("PowerPoint.Application");
        g_textDeckApp = nullptr;
        unsetenv("PD_REGISTRY_DIR");
        EXPECT_EQ(std::system(("rm -rf '" + m_folder + "'").c_str()), 0);
    }

    // Imports the deck into the document (m_doc by default) and loads its page.
    CPDPage* Import(TextDeck& deck, CPDDocument* doc = nullptr) {
        if (!doc) doc = &m_doc;
        g_textDeckApp = deck.App();
        PDRegisterComClass("PowerPoint.Application", kTextDeckClsid, textDeckCreate);
        m_importer.reset(new PresentationImporter());
        if (!m_importer->Open("/talks/text.ppt", 0, 0) || !m_importer->Import("/talks/text.ppt", doc, 0) ||
            doc->GetPageCount() != 1)
            return nullptr;
        return doc->LoadPage(0, false);
    }

    // Imports as above, the system answering as Windows 9x when `older` says so.
    CPDPage* ImportOnWindows9x(TextDeck& deck, CPDDocument* doc, bool older) {
        if (older) setenv("PD_WINDOWS_VERSION", "9x:4.10.2222 A", 1);
        CPDPage* page = Import(deck, doc);
        unsetenv("PD_WINDOWS_VERSION");
        return page;
    }

    // The text objects of the page a deck of the one paragraph imports into m_doc (the page
    // too); none when the import fails.
    std::vector<CPDTextObject*> ImportParagraph(const TextDeckParagraph& p, CPDPage** page) {
        TextDeck deck({p});
        *page = Import(deck);
        return *page ? TextObjects(*page) : std::vector<CPDTextObject*>{};
    }

    // The text objects of the page's text bodies, in the order of their paragraphs' runs.
    static std::vector<CPDTextObject*> TextObjects(CPDPage* page) {
        std::vector<CPDTextObject*> out;
        for (WORD t = 0; page && t < page->GetTableCount(); ++t) {
            CPDObjectTable* table = page->GetTable(t);
            for (int k = 0; k < table->GetObjectCount(); ++k) {
                auto* body = dynamic_cast<CPDTextBody*>(table->GetEntry(k)->object);
                if (!body) continue;
                for (DWORD frameKey : body->GetItemKeys()) {
                    auto* frame = dynamic_cast<CPDTextFrame*>(page->GetObjectByKey(static_cast<int>(frameKey)));
                    for (int r = 0; frame && r < frame->GetRunCount(); ++r) {
                        auto* text =
                            dynamic_cast<CPDTextObject*>(page->GetObjectByKey(static_cast<int>(frame->GetRun(r)->m_key)));
                        if (text) out.push_back(text);
                    }
                }
            }
        }
        return out;
    }

    static std::u16string Chars(CPDPage* page, const CPDTextObject* text) {
        auto* s = dynamic_cast<CPDStringObject*>(page->GetObjectByKey(static_cast<int>(text->GetRecord().stringKey)));
        if (!s || s->GetKind() != 1) return u"<none>";
        const auto* c = static_cast<const char16_t*>(s->GetText());
        return std::u16string(c, c + s->GetCount());
    }

    std::string m_folder;
    TextDeckHost m_host;
    TestApp m_app;
    EventDocument m_doc{&m_app};
    std::unique_ptr<PresentationImporter> m_importer;
};

// The document's fonts hold every printable character of the Latin ranges only while the viewer
// imports for another instance (whose meeting texts later replace the placeholders' text);
// otherwise only the characters drawn.
TEST_F(PresTextDeck, PrintableRangesGoIntoTheFontsOnlyWhenImportingForAnotherViewer) {
    for (const bool importing : {false, true}) {
        SCOPED_TRACE(importing);
        m_host.importing = importing;
        TextDeckParagraph p;
        p.runs.push_back(TextDeckRun{u"Hello"});
        TextDeck deck({p});
        EventDocument doc(&m_app);
        CPDPage* page = Import(deck, &doc);
        ASSERT_NE(page, nullptr);
        auto objects = TextObjects(page);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(Chars(page, objects[0]), u"Hello");
        EXPECT_EQ(objects[0]->GetRecord().x, 2000);
        CPDDocFonts* fonts = PDGetDocFonts(&doc);
        ASSERT_NE(fonts, nullptr);
        ASSERT_EQ(fonts->GetCount(), 1);
        const CPDWordArray& codes = fonts->GetAt(0)->GetCodes();
        for (char16_t c : std::u16string(u"Helo")) EXPECT_GE(codes.Find(static_cast<WORD>(c)), 0) << char(c);
        for (WORD c : {WORD(' '), WORD('Z'), WORD('~'), WORD(0xA0), WORD(0xE9), WORD(0xFF)})
            EXPECT_EQ(codes.Find(c) >= 0, importing) << c;
        EXPECT_LT(codes.Find(WORD(0x7F)), 0);
        EXPECT_LT(codes.Find(WORD(0x100)), 0);
        m_importer.reset();
    }
}

// A copy of DejaVu Sans named "NoGsub Sans" whose glyph substitution table is hidden under
// another tag: it maps Arabic letters to glyphs but has no contextual forms.
class TextDeckFontWithoutForms {
public:
    TextDeckFontWithoutForms() {
        std::ifstream in(kTestDejaVuSans, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        bool hidden = false;
        const size_t tables = bytes.size() > 12 ? (static_cast<BYTE>(bytes[4]) << 8 | static_cast<BYTE>(bytes[5])) : 0;
        for (size_t i = 0; i < tables && 12 + i * 16 + 16 <= bytes.size(); ++i) {
            if (std::memcmp(&bytes[12 + i * 16], "GSUB", 4) == 0) {
                std::memcpy(&bytes[12 + i * 16], "XSUB", 4);
                hidden = true;
            }
        }
        // Every "DejaVu Sans" of the names, in 8- and 16-bit forms, becomes the copy's family.
        const std::string from = "DejaVu Sans", to = "NoGsub Sans";
        for (size_t i = 0; i + from.size() * 2 <= bytes.size(); ++i) {
            if (std::memcmp(&bytes[i], from.data(), from.size()) == 0) std::memcpy(&bytes[i], to.data(), to.size());
            bool wide = true;
            for (size_t k = 0; k < from.size() && wide; ++k) wide = bytes[i + k * 2] == 0 && bytes[i + k * 2 + 1] == from[k];
            if (wide)
                for (size_t k = 0; k < from.size(); ++k) bytes[i + k * 2 + 1] = to[k];
        }
        path_ = ::testing::TempDir() + "/NoGsub Sans.ttf";
        std::ofstream(path_, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ok_ = hidden && AddFontResourceA(path_.c_str()) > 0;
    }
    ~TextDeckFontWithoutForms() {
        RemoveFontResourceA(path_.c_str());
        std::remove(path_.c_str());
    }
    TextDeckFontWithoutForms(const TextDeckFontWithoutForms&) = delete;
    TextDeckFontWithoutForms& operator=(const TextDeckFontWithoutForms&) = delete;
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool ok_ = false;
};

// Arabic text is stored as the glyphs of its font in the order it is seen. A font without
// contextual forms still gets its glyphs: the text object must say it holds glyph indices,
// else its glyph numbers would be drawn as characters.
TEST_F(PresTextDeck, ArabicTextInAFontWithoutFormsIsStoredAsGlyphIndices) {
    TextDeckFontWithoutForms font;
    ASSERT_TRUE(font.ok());
    TextDeckParagraph p;
    const std::u16string arabic = u"\u0628\u064A\u062A";  // beh yeh teh
    p.runs.push_back(TextDeckRun{arabic, 100, 100, 60, 24, 1025, u"NoGsub Sans"});
    p.runs.push_back(TextDeckRun{u"abc", 160, 100, 40, 24, 1033, u"NoGsub Sans"});
    CPDPage* page = nullptr;
    auto objects = ImportParagraph(p, &page);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(objects.size(), 2u);
    const auto glyphs = PDTestFreeTypeGlyphs(font.path(), {0x062A, 0x064A, 0x0628});
    ASSERT_EQ(glyphs.size(), 3u);
    for (WORD g : glyphs) ASSERT_NE(g, 0);
    EXPECT_EQ(Chars(page, objects[0]), std::u16string(glyphs.begin(), glyphs.end()));
    EXPECT_EQ(objects[0]->GetRecord().count, 3u);
    EXPECT_NE(objects[0]->GetRecord().flags & kTextDeckGlyphIndices, 0);
    // The Latin run stays characters.
    EXPECT_EQ(Chars(page, objects[1]), u"abc");
    EXPECT_EQ(objects[1]->GetRecord().flags & kTextDeckGlyphIndices, 0);
}


// A character the font has no glyph for becomes glyph 0, which must not end the stored
// string: the text object counts every glyph, and the ones after it are drawn too.
TEST_F(PresTextDeck, AGlyphTheFontLacksKeepsTheGlyphsAfterIt) {
    TextDeckFontWithoutForms font;
    ASSERT_TRUE(font.ok());
    TextDeckParagraph p;
    p.runs.push_back(TextDeckRun{u"\u0628\u4E00\u062A", 100, 100, 60, 24, 1025, u"NoGsub Sans"});
    CPDPage* page = nullptr;
    auto objects = ImportParagraph(p, &page);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(objects.size(), 1u);
    const auto glyphs = PDTestFreeTypeGlyphs(font.path(), {0x062A, 0x0628});
    ASSERT_EQ(glyphs.size(), 2u);
    std::u16string stored = Chars(page, objects[0]);
    EXPECT_EQ(objects[0]->GetRecord().count, 3u);
    ASSERT_EQ(stored.size(), 3u);
    std::sort(stored.begin(), stored.end());
    std::u16string expected{0, glyphs[0], glyphs[1]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
}

// A run takes the set the application gives its face. A face without the run's set answers
// its own first one, which does not draw the run's letters: the run is cut where the
// program's picture of it changes fonts, each part in the program's face and set. A symbol
// face's run is of the symbol set, whatever its language. A Hebrew run keeps its set in a
// face that serves it among others: such a face answers its Western set first, which would
// lay the run left to right and store the word backwards.
TEST_F(PresTextDeck, ARunTakesTheSetItsFaceIsGivenAndHebrewKeepsItsOwn) {
    char folder[] = "/tmp/pres_run_sets.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    FaceCopyRequest symbol;
    symbol.source = kTestDejaVuSans;
    symbol.target = std::string(folder) + "/symbol.ttf";
    symbol.names = {{"DejaVu Sans", "Symbol Sans"}, {"DejaVuSans", "SymbolSans"}};
    symbol.codePages1 = 1u << 31;
    ASSERT_TRUE(WriteFaceCopy(symbol));
    ASSERT_GE(AddFontResourceA(symbol.target.c_str()), 1);
    const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD", seen = u"\u05DD\u05D5\u05DC\u05E9";
    const struct {
        const char* what;
        std::u16string text;
        LONG language;
        std::u16string face;
        std::vector<BYTE> picture;  // the program's copy of the run; none: "ab" and a Chinese part
        std::vector<std::pair<std::u16string, int>> stored;  // text and set of each object
    } cases[] = {
        {"Hebrew in a face of several sets", hebrew, 1037, u"DejaVu Sans", {}, {{seen, 177}}},
        {"Hebrew in a face without it", hebrew, 1037, u"Liberation Sans",
         TestWmf()
             .Raw(0x02FB, PresClipboardCopy::Font(177, "DejaVu Sans"))
             .Rec(0x012D, {0})
             .Raw(0x0A32, PresClipboardCopy::Text("\xF9\xEC\xE5\xED"))
             .Finish(),
         {{seen, 177}}},
        {"Chinese in a face without it", u"ab\u4E00c", 2052, u"DejaVu Sans", {}, {{u"ab", 0}, {u"\u4E00c", 134}}},
        {"a symbol face", u"ab", 1037, u"Symbol Sans", {}, {{u"\uF061\uF062", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TextDeckParagraph p;
        p.runs.push_back(TextDeckRun{c.text, 100, 100, 200, 24, c.language, c.face});
        TextDeck deck({p});
        OfficeScriptObject* whole = deck.Make();
        PresClipboardCopy clipboard;
        clipboard.picture = c.picture;
        whole->SetLong("Copy", 0);
        whole->SetHook(PresClipboardCopy::Hook, &clipboard);
        std::vector<IDispatch*> characters;
        for (int i = 0; i < 4; ++i) {
            OfficeScriptObject* at = deck.Make();
            at->SetFloat("BoundLeft", 100.0f + 30 * i);
            at->SetFloat("BoundTop", 100);
            at->SetFloat("BoundWidth", 30);
            at->SetFloat("BoundHeight", 24);
            characters.push_back(at);
        }
        whole->SetItems("Characters", characters);
        deck.RunRange(0)->SetItems("Characters", {whole});
        EventDocument doc(&m_app);
        CPDPage* page = Import(deck, &doc);
        ASSERT_NE(page, nullptr);
        std::vector<std::pair<std::u16string, int>> stored;
        for (CPDTextObject* text : TextObjects(page)) {
            CPDTextFormatObject* format = text->GetFormatObject(page);
            stored.emplace_back(Chars(page, text), format ? format->GetRecord().charset : -1);
        }
        EXPECT_EQ(stored, c.stored);
        m_importer.reset();
    }
    RemoveFontResourceA(symbol.target.c_str());
    std::remove(symbol.target.c_str());
    rmdir(folder);
}

// The width of a text in a face at a 20-point em, in twips, without character extra.
int textDeckWidth(const char* face, const std::u16string& text) {
    ImportTestFontDc dc(face);
    SIZE size{};
    GetTextExtentPoint32W(dc.Dc(), reinterpret_cast<LPCWSTR>(text.c_str()), static_cast<int>(text.size()), &size);
    return size.cx;
}

// Windows 9x measures a run by the bytes of its character set: a character the set's code
// page lacks takes no room of its own, so the box's width goes to the others.
TEST_F(PresTextDeck, OnWindows9xACharacterOutsideTheSetsCodePageTakesNoRoom) {
    const int a = textDeckWidth("DejaVu Sans", u"a");
    const int zhe = textDeckWidth("DejaVu Sans", u"\u0416");
    ASSERT_GT(a, 100);
    ASSERT_GT(zhe, a + 50);
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older);
        TextDeckParagraph p;
        p.runs.push_back(TextDeckRun{u"a\u0416"});  // Latin a, Cyrillic zhe: not in Windows-1252
        TextDeck deck({p});
        EventDocument doc(&m_app);
        CPDPage* page = ImportOnWindows9x(deck, &doc, older);
        ASSERT_NE(page, nullptr);
        auto objects = TextObjects(page);
        ASSERT_EQ(objects.size(), 1u);
        EXPECT_EQ(Chars(page, objects[0]), u"a\u0416");
        const LONG* advances = objects[0]->GetCharAdvances();
        ASSERT_NE(advances, nullptr);
        // Both share what their widths leave of the box; what tells them apart is their own.
        EXPECT_NEAR(advances[0] - advances[1], older ? a : a - zhe, 2);
        EXPECT_NEAR(advances[0] + advances[1], 2000, 2);
        m_importer.reset();
    }
}

// Windows 9x sets a right-to-left paragraph's text that is far narrower than its box against
// the edge its alignment names; elsewhere it stands against the right edge.
TEST_F(PresTextDeck, OnWindows9xALeftAlignedRightToLeftParagraphStandsAtItsLeftEdge) {
    const std::u16string hebrew = u"\u05E9\u05DC\u05D5\u05DD";
    const int measured = textDeckWidth("DejaVu Sans", hebrew);
    ASSERT_GT(measured, 500);
    const struct {
        bool older;
        LONG alignment;
        bool tab;
        bool atLeft;
    } cases[] = {{false, 1, false, false}, {true, 1, false, true}, {true, 3, false, false}, {true, 1, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.older << " " << c.alignment << " " << c.tab);
        TextDeckParagraph p;
        p.direction = 2;
        p.alignment = c.alignment;
        // 100 to 400 pt: 6000 twips, far wider than the word.
        p.runs.push_back(TextDeckRun{hebrew, 100, 100, 300, 24, 1037});
        if (c.tab) p.runs.push_back(TextDeckRun{u"\t", 400, 100, 20, 24, 1037});
        TextDeck deck({p});
        EventDocument doc(&m_app);
        CPDPage* page = ImportOnWindows9x(deck, &doc, c.older);
        ASSERT_NE(page, nullptr);
        auto objects = TextObjects(page);
        ASSERT_GE(objects.size(), 1u);
        const int x = objects[0]->GetRecord().x;
        if (c.atLeft) {
            EXPECT_EQ(x, 2000);
        } else {
            EXPECT_GT(x, 8000 - measured - 200);
            EXPECT_LT(x, 8000 - measured + 200);
        }
        m_importer.reset();
    }
}

// A footer's text is wrapped to its place by what fits: on Windows 9x as the bytes of its
// set, where a character the set lacks is its default character, narrower than the Cyrillic
// letter it stands for; so the same footer fits one line there and takes two elsewhere.
TEST_F(PresTextDeck, OnWindows9xAFooterIsWrappedByWhatItsSetsBytesTake) {
    const std::u16string word = u"\u0416\u0416\u0416\u0416";
    const std::u16string footer = word + u" " + word;
    // The place (less its margins) holds the line as question marks, not as the letters.
    const int letters = textDeckWidth("DejaVu Sans", footer);
    const int marks = textDeckWidth("DejaVu Sans", u"???? ????");
    ASSERT_LT(marks + 400, letters);
    const float inner = static_cast<float>(marks + letters) / 2 / 20;
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older);
        TextDeckParagraph p;
        p.runs.push_back(TextDeckRun{u"\u2039footer\u203A", 100, 100, 100, 24});
        TextDeck deck({p});
        deck.Footer(footer);
        deck.ShapeWidth(inner);
        EventDocument doc(&m_app);
        CPDPage* page = ImportOnWindows9x(deck, &doc, older);
        ASSERT_NE(page, nullptr);
        auto objects = TextObjects(page);
        std::u16string all;
        for (CPDTextObject* o : objects) all += Chars(page, o);
        EXPECT_EQ(all, footer);
        ASSERT_EQ(objects.size(), older ? 1u : 2u);
        if (!older) {
            EXPECT_GT(objects[1]->GetRecord().y, objects[0]->GetRecord().y);
        }
        m_importer.reset();
    }
}

// The notes pane lays an imported notes page's paragraphs out one under another, as the
// notes view does (the page's range, its line count, its text bodies drawn): each paragraph
// keeps its characters, and an empty line between them stays a blank line.
TEST_F(PresTextDeck, ImportedNotesAreLaidOutInTheNotesPane) {
    TextDeckParagraph slideText;
    slideText.runs.push_back(TextDeckRun{u"Hello"});
    TextDeckParagraph first, empty, second;
    first.runs.push_back(TextDeckRun{u"Notes ", 100, 130, 60, 24});
    first.runs.push_back(TextDeckRun{u"line one", 160, 130, 80, 24});
    second.runs.push_back(TextDeckRun{u"Second", 100, 190, 100, 24});
    TextDeck deck({slideText});
    deck.Notes({first, empty, second});
    CPDPage* page = Import(deck);
    ASSERT_NE(page, nullptr);
    page->RebuildObjectLists();
    page->CollectNotesObjects();
    ASSERT_EQ(page->GetNotesList().size(), 1u);
    struct Context {
        HDC dc = CreateCompatibleDC(nullptr);
        ~Context() { DeleteDC(dc); }
    } context;
    HDC& dc = context.dc;
    for (LONG width : {8000, 9000}) {  // laid out again when the pane's width changes
        SCOPED_TRACE(width);
        page->SetDrawRange(&dc, 0, 0, width, 4000);
        EXPECT_GE(page->GetNotesLineCount(), 3);
        page->DrawTextBodies(&dc);
        const std::vector<PresNotesParagraph> shown = presNotesParagraphs(page);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].text, u"Notes line one");
        EXPECT_EQ(shown[1].text, u"Second");
        // One line for the first paragraph and a blank one for the empty line: 18 twice.
        EXPECT_EQ(shown[1].top - shown[0].top, 36);
    }
}

}  // namespace
