// Slides a host imports against a scripted presentation program: the maker's own embedded
// objects and the files they name, by the online mode of the viewer the import is for and by
// their kind; and the text of a footer set from the slide's settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/module_globals.h"
#include "../model/object_table.h"
#include "../model/property_window.h"
#include "../model/resource_module.h"
#include "../objects/page_resources.h"
#include "../objects/text_object.h"
#include "../share/document_nodes.h"
#include "../share/node_kvf.h"
#include "../../../platform/win32/gdi/tests/font_file_copy.h"
#include "dv_app.h"
#include "dv_dialog.h"
#include "office_script.h"
#include "viewer_host_fixture.h"

namespace {

struct SlidesRelease {
    void operator()(IDispatch* d) const {
        if (d) d->Release();
    }
};
using SlidesObject = std::unique_ptr<OfficeScriptObject, SlidesRelease>;

OfficeScriptObject* g_slidesProgram = nullptr;
HRESULT SlidesCreate(REFIID riid, void** ppv) {
    return g_slidesProgram ? g_slidesProgram->QueryInterface(riid, ppv) : E_FAIL;
}
const CLSID kSlidesClsid = {0x7e57c0de, 0x5199, 0x2222, {3, 4, 5, 6, 7, 8, 9, 11}};

// One run of a text box's only paragraph, as the program laid it out.
struct SlidesRun {
    std::u16string text;
    float left = 100, top = 100, width = 200, height = 24;
    LONG language = 1033;
    std::u16string face = u"DejaVu Sans";
};

// A presentation of one slide whose shapes the test gives, opened by Presentations.Open.
class SlidesScript {
public:
    SlidesScript() {
        OfficeScriptObject* presentations = Part();
        m_presentation = Part();
        m_program = Part();
        m_program->SetLong("Visible", -1);
        m_program->SetLong("Quit", 0);
        m_program->SetObject("Presentations", presentations);
        presentations->SetLong("Count", 0);
        presentations->SetObject("Open", m_presentation);
        m_presentation->SetText("FullName", u"/talks/deck.ppt");
        m_presentation->SetLong("HasTitleMaster", 0);
        OfficeScriptObject* master = Part();
        master->SetFloat("Width", 720.0f);
        master->SetFloat("Height", 540.0f);
        m_presentation->SetObject("SlideMaster", master);
        OfficeScriptObject* setup = Part();
        setup->SetLong("FirstSlideNumber", 1);
        m_presentation->SetObject("PageSetup", setup);
        OfficeScriptObject* show = Part();
        show->SetLong("ShowWithAnimation", -1);
        m_presentation->SetObject("SlideShowSettings", show);
        m_slide = Part();
        m_slide->SetLong("SlideID", 256);
        OfficeScriptObject* slides = Part();
        slides->SetLong("Count", 1);
        slides->SetItems("Range", {m_slide});
        m_presentation->SetObject("Slides", slides);
    }
    OfficeScriptObject* Program() const { return m_program; }
    void Shapes(const std::vector<IDispatch*>& shapes) {
        OfficeScriptObject* all = Part();
        all->SetLong("Count", static_cast<LONG>(shapes.size()));
        all->SetItems("Item", shapes);
        m_slide->SetObject("Shapes", all);
    }

    // One of the maker's own objects (the newer kind), of the type code, naming the file.
    OfficeScriptObject* OwnObject(LONG type, const std::string& file) {
        OfficeScriptObject* shape = Part();
        shape->SetLong("Type", 7);
        shape->SetLong("Visible", -1);
        shape->SetFloat("Left", 10);
        shape->SetFloat("Top", 20);
        shape->SetFloat("Width", 30);
        shape->SetFloat("Height", 40);
        shape->SetFloat("Rotation", 0);
        shape->SetLong("ZOrderPosition", 1);
        shape->SetLong("HasTextFrame", 0);
        OfficeScriptObject* format = Part();
        format->SetText("ProgID", u"OrvaneKVFObject.OrvaneKVFObject.1");
        OfficeScriptObject* object = Part();
        object->SetLong("KVFType", type);
        const std::u16string wide(file.begin(), file.end());
        object->SetText("FileName", wide.c_str());
        format->SetObject("Object", object);
        shape->SetObject("OLEFormat", format);
        return shape;
    }

    // The slide's footer place, shown with that text, holding one paragraph of the runs in the
    // direction (2 right to left).
    OfficeScriptObject* Footer(const std::u16string& footer, const std::vector<SlidesRun>& runs, LONG direction) {
        OfficeScriptObject* headers = Part();
        for (const char* item : {"DateAndTime", "Footer", "Header", "SlideNumber"}) {
            OfficeScriptObject* entry = Part();
            const bool shown = std::strcmp(item, "Footer") == 0;
            entry->SetLong("Visible", shown ? -1 : 0);
            entry->SetLong("UseFormat", 0);
            if (shown) entry->SetText("Text", footer.c_str());
            headers->SetObject(item, entry);
        }
        m_slide->SetObject("HeadersFooters", headers);
        OfficeScriptObject* shape = TextBox(runs, direction);
        OfficeScriptObject* place = Part();
        place->SetLong("Type", 15);
        shape->SetLong("Type", 14);
        shape->SetObject("PlaceholderFormat", place);
        return shape;
    }

private:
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
    // A text box at (72, 72) pt, 576 x 300 pt, holding one paragraph of the runs.
    OfficeScriptObject* TextBox(const std::vector<SlidesRun>& runs, LONG direction) {
        OfficeScriptObject* paragraph = Part();
        std::u16string all;
        for (const SlidesRun& r : runs) all += r.text;
        all += u'\r';
        paragraph->SetText("Text", all.c_str());
        paragraph->SetLong("Start", 1);
        paragraph->SetLong("Length", static_cast<LONG>(all.size()));
        paragraph->SetLong("IndentLevel", 1);
        paragraph->SetLong("LanguageID", runs.front().language);
        const SlidesRun& first = runs.front();
        const SlidesRun& last = runs.back();
        Bounds(paragraph, first.left, first.top, last.left + last.width - first.left, first.height);
        OfficeScriptObject* format = Part();
        format->SetLong("Alignment", 1);
        format->SetLong("BaseLineAlignment", 2);
        format->SetLong("TextDirection", direction);
        format->SetFloat("SpaceWithin", 1);
        format->SetLong("LineRuleWithin", -1);
        paragraph->SetObject("ParagraphFormat", format);
        OfficeScriptObject* line = Part();
        line->SetLong("Start", 1);
        line->SetLong("Length", static_cast<LONG>(all.size()));
        Bounds(line, first.left, first.top, last.left + last.width - first.left, first.height);
        Collection(paragraph, "Lines", {line});
        std::vector<IDispatch*> items;
        LONG at = 1;
        for (size_t i = 0; i < runs.size(); ++i) {
            const SlidesRun& r = runs[i];
            OfficeScriptObject* run = Part();
            const std::u16string text = i + 1 == runs.size() ? r.text + u'\r' : r.text;
            run->SetText("Text", text.c_str());
            run->SetLong("Start", at);
            run->SetLong("Length", static_cast<LONG>(text.size()));
            run->SetLong("LanguageID", r.language);
            Bounds(run, r.left, r.top, r.width, r.height);
            OfficeScriptObject* font = Part();
            font->SetText("Name", r.face.c_str());
            font->SetText("NameAscii", r.face.c_str());
            font->SetText("NameComplexScript", r.face.c_str());
            font->SetFloat("Size", 20);
            for (const char* flag : {"Bold", "Italic", "Underline", "Shadow", "Emboss", "Subscript", "Superscript"})
                font->SetLong(flag, 0);
            font->SetFloat("BaselineOffset", 0);
            run->SetObject("Font", font);
            items.push_back(run);
            at += static_cast<LONG>(r.text.size());
        }
        Collection(paragraph, "Runs", items);
        OfficeScriptObject* range = Part();
        Collection(range, "Paragraphs", {paragraph});
        OfficeScriptObject* frame = Part();
        frame->SetLong("HasText", -1);
        frame->SetLong("Orientation", 1);
        frame->SetLong("WordWrap", -1);
        frame->SetObject("TextRange", range);
        OfficeScriptObject* shape = Part();
        shape->SetLong("Type", 17);
        shape->SetLong("Visible", -1);
        shape->SetLong("HasTextFrame", -1);
        shape->SetText("Name", u"Footer 1");
        shape->SetFloat("Left", 72);
        shape->SetFloat("Top", 72);
        shape->SetFloat("Width", 576);
        shape->SetFloat("Height", 300);
        shape->SetFloat("Rotation", 0);
        shape->SetObject("TextFrame", frame);
        return shape;
    }

    std::vector<SlidesObject> m_parts;
    OfficeScriptObject* m_program = nullptr;
    OfficeScriptObject* m_presentation = nullptr;
    OfficeScriptObject* m_slide = nullptr;
};

// Every object of the page of that class.
template <typename T>
std::vector<T*> SlidesObjectsOf(CPDPage* page) {
    std::vector<T*> found;
    for (WORD t = 0; page && t < page->GetTableCount(); ++t) {
        CPDObjectTable* table = page->GetTable(t);
        for (int i = 0; table && i < table->GetObjectCount(); ++i) {
            PDObjectTableEntry* entry = table->GetEntry(i);
            if (auto* object = dynamic_cast<T*>(entry ? entry->object : nullptr)) found.push_back(object);
        }
    }
    return found;
}

class ImportedSlides : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        m_app->GetContext().m_online = 0;
        m_app->GetContext().m_importMode = kDvAddInMode;
        PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
        const char* bin = std::getenv("PD_TEST_BIN");
        ASSERT_NE(bin, nullptr);
        m_app->SetImportModuleFolder(std::string(bin) + "/import_fakes/");
        // Version 11: the viewer imports in its own process.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer", &key), ERROR_SUCCESS);
        const char version[] = "PowerPoint.Application.11";
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
        RegCloseKey(key);
        PDRegisterComClass("PowerPoint.Application", kSlidesClsid, SlidesCreate);
        pd::user::takeMessageBoxRecords();
    }
    void TearDown() override {
        HWND properties = PDGetPropertyWindow();
        for (const char* name : {"OrvaneKVFWnd", "OrvaneOnlineMode", "OrvWbViewWnd"}) RemovePropA(properties, name);
        if (auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(RemovePropA(properties, "OrvaneKVFName")))) {
            GlobalDeleteAtom(atom);
        }
        if (CDvApp* app = PDGetDvApp()) app->ReleaseImporter();
        PDUnregisterComClass("PowerPoint.Application");
        g_slidesProgram = nullptr;
        HostResourcesBack();
        ViewerAppHost::TearDown();
    }
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The presentation imported through the host's open, its first page; null on failure.
    CPDPage* Open(SlidesScript& script) {
        g_slidesProgram = script.Program();
        const size_t before = m_app->GetDocuments().size();
        const std::string path = WriteFile("deck.ppt", "presentation");
        if (m_mod->GetApp().OpenDocument(path.c_str(), nullptr, nullptr, 1, 0, 0) != 1 ||
            m_app->GetDocuments().size() != before + 1)
            return nullptr;
        auto* document = dynamic_cast<CPDDocument*>(m_app->GetDocuments().back());
        return document ? document->LoadPage(0, false) : nullptr;
    }
};

// The maker's own object names a file of the user's: the import carries it in the document,
// unless the viewer the import is for runs online (the flag it left with the presentation
// when it handed the file over), or the object is a web page, whose file stays where it is.
// The node answers to the kind its description names.
TEST_F(ImportedSlides, AnObjectsFileIsCarriedOnlyOfflineAndNeverForAWebPage) {
    const std::string media = WriteFile("talk.avi", "moving pictures");
    const struct {
        const char* what;
        uintptr_t online;  // as the handing viewer left it
        LONG type;
        const char* typeName;
        bool carried;
    } cases[] = {
        {"a video offline", 0, 3, "OrvaneVdo", true},
        {"a video online", 1, 3, "OrvaneVdo", false},
        {"a web page offline", 0, 6, "OrvaneWeb", false},
    };
    HWND properties = PDGetPropertyWindow();
    struct DebuggerOutput {
        DebuggerOutput() { setenv("PD_DEBUG_OUTPUT", "1", 1); }
        ~DebuggerOutput() { unsetenv("PD_DEBUG_OUTPUT"); }
    } shown;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlidesScript script;
        script.Shapes({script.OwnObject(c.type, media)});
        g_slidesProgram = script.Program();
        const std::string path = WriteFile("handed.ppt", "presentation");
        SetPropA(properties, "OrvaneKVFWnd", reinterpret_cast<HANDLE>(m_app->m_hostWindow));
        SetPropA(properties, "OrvaneOnlineMode", reinterpret_cast<HANDLE>(c.online));
        SetPropA(properties, "OrvaneKVFName", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(GlobalAddAtomA(path.c_str()))));
        const size_t before = m_app->GetDocuments().size();
        testing::internal::CaptureStderr();
        const bool converted = m_mod->GetApp().ConvertPPT(reinterpret_cast<HWND>(static_cast<uintptr_t>(1)), nullptr);
        const std::string debugger = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(converted);
        ASSERT_EQ(m_app->GetDocuments().size(), before + 2);
        // The document the other viewer built from the record, as the meeting shares it.
        auto* received = dynamic_cast<CPDDocument*>(m_app->GetDocuments()[before + 1]);
        ASSERT_NE(received, nullptr);
        CPDPage* page = received->LoadPage(0, false);
        ASSERT_NE(page, nullptr);
        // The page's components belong to its node of the sharing tree.
        CPDNodeDocument* documentNode = PDGetDocumentNode(received);
        CPDNodePage* pageNode = documentNode ? documentNode->GetPageNode(page->GetPageNumber()) : nullptr;
        ASSERT_NE(pageNode, nullptr);
        std::vector<CPDNodeKVF*> nodes;
        for (CPDNodeBase* child : pageNode->GetChildren())
            if (auto* node = dynamic_cast<CPDNodeKVF*>(child)) nodes.push_back(node);
        ASSERT_EQ(nodes.size(), 1u);
        CPDNodeKVF* node = nodes[0];
        EXPECT_EQ(node->GetTypeName(), c.typeName);
        EXPECT_EQ(node->GetKind(), PDKVFKindOfType(c.typeName));
        // The import tells the debugger of every file it carries.
        const bool logged = debugger.find("LargeObject, " + media) != std::string::npos;
        EXPECT_EQ(logged, c.carried) << debugger;
        // The key of the file object the import made, or none.
        EXPECT_EQ(node->GetFileObjectKey() != 0xFFFFFFFFu, c.carried);
        m_app->ReleaseImporter();
    }
}

// A footer's fragments read right to left only in a right-to-left paragraph: a Hebrew footer in
// a left-to-right paragraph is drawn in the order it is stored, as the paragraph's other text.
TEST_F(ImportedSlides, OnlyARightToLeftFootersFragmentsReadRightToLeft) {
    constexpr BYTE kPlainWithAdvances = 0x50;
    constexpr BYTE kRightToLeft = 0x80;
    // The footer's text takes the first set of its face: a face of the Hebrew set alone.
    FaceCopyRequest hebrew;
    hebrew.source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    hebrew.target = m_folder + "/hebrew.ttf";
    hebrew.names = {{"DejaVu Sans", "Hebrew Sans"}, {"DejaVuSans", "HebrewSans"}};
    hebrew.codePages1 = 1u << 5;  // Windows-1255
    ASSERT_TRUE(WriteFaceCopy(hebrew));
    ASSERT_GE(AddFontResourceA(hebrew.target.c_str()), 1);
    for (const LONG direction : {1, 2}) {
        SCOPED_TRACE(direction);
        SlidesScript script;
        const SlidesRun marker{u"\u2039footer\u203A", 100, 100, 200, 24, 1037, u"Hebrew Sans"};
        script.Shapes({script.Footer(u"\u05E9\u05DC\u05D5\u05DD", {marker}, direction)});
        CPDPage* page = Open(script);
        ASSERT_NE(page, nullptr);
        const std::vector<CPDTextObject*> texts = SlidesObjectsOf<CPDTextObject>(page);
        ASSERT_EQ(texts.size(), 1u);
        CPDTextFormatObject* format = texts[0]->GetFormatObject(page);
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->GetRecord().charset, 177);
        EXPECT_EQ(texts[0]->GetRecord().count, 4u);
        EXPECT_EQ(texts[0]->GetRecord().flags, direction == 2 ? kPlainWithAdvances | kRightToLeft : kPlainWithAdvances);
        m_app->ReleaseImporter();
    }
    RemoveFontResourceA(hebrew.target.c_str());
}

}  // namespace
