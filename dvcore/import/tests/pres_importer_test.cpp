// The presentation importer against scripted automation objects: the gate, the scan for the
// viewer's own objects, the add-ins, the accessors' documented values, the slide loop and the
// progress dialog.
#include "pres_importer.h"

#include <strings.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "../../document/tests/document_fixture.h"
#include "../../model/image_module.h"
#include "../../model/memory.h"
#include "../../model/module_globals.h"
#include "../../model/property_window.h"
#include "../../model/resource_module.h"
#include "../../objects/shape.h"
#include "../../objects/text_body.h"
#include "../../objects/text_frame.h"
#include "../../objects/text_object.h"
#include "../../../platform/win32/gdi/tests/font_file_copy.h"
#include "headless_driver.h"
#include "office_script.h"
#include "office_script_slide.h"
#include "pres_progress.h"
#include "win32/registry.h"
#include "win32/user_dialog.h"
#include "win32/user_window.h"

namespace {

// Owns one COM reference and gives it back through Release rather than delete, because the
// importer under test may still hold references of its own to the same object when the test lets
// go.
struct PresImpRelease {
    void operator()(IDispatch* d) const {
        if (d) d->Release();
    }
};
using PresImpObject = std::unique_ptr<OfficeScriptObject, PresImpRelease>;
// The object is adopted without an AddRef, so the reference that comes from Create is the one the
// deleter later gives back. Code that must pass a reference on to the importer calls Create
// directly instead.
PresImpObject presImpMake() { return PresImpObject(OfficeScriptObject::Create()); }

// The creation function carries no context argument, so the application object to hand out travels
// through this global. Register sets it before an importer asks, and TearDown clears it, because
// the deck that owned the object is a local of the test body and is gone by then.
OfficeScriptObject* g_presImpApp = nullptr;
// QueryInterface adds a reference for the caller, so the importer releases its own and the deck's
// stays untouched. With no application set the creation fails with E_FAIL instead of reaching
// through a null pointer.
HRESULT presImpCreate(REFIID riid, void** ppv) {
    return g_presImpApp ? g_presImpApp->QueryInterface(riid, ppv) : E_FAIL;
}
const CLSID kPresImpClsid = {0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

struct PresImpHost final : IPDImportHost {
    // False gives the ordinary import with its dialog and all slides. A test sets it to true to
    // have the importer believe that another viewer's import is under way.
    bool importing = false;
    std::vector<std::string> loadErrors;
    bool IsImporting() override { return importing; }
    void ReportLoadError(const char* path) override { loadErrors.emplace_back(path); }
};

// Gives each test its own registry folder, resource module and import host, so that the version
// and switches written by one test cannot decide the outcome of another.
class PresImporterTest : public ::testing::Test {
protected:
    // The folder must exist and be named in the environment before a test writes its first
    // registry value. A failed assertion here is fatal, and the framework then skips the test
    // body.
    void SetUp() override {
        // mkdtemp writes the generated name over the six X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char folder[] = "/tmp/pres_importer.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        setenv("PD_REGISTRY_DIR", m_folder.c_str(), 1);
        PDResource::LoadResourceDll(GetModuleHandleA(nullptr), false);
        PDSetImportHost(&m_host);
        // The returned records are dropped on purpose: boxes logged by earlier tests would break
        // the later checks that exactly one box was shown.
        pd::user::takeMessageBoxRecords();
    }
    void TearDown() override {
        // The host is a member of this fixture, so the importer's pointer to it has to be cleared
        // before the fixture is destroyed.
        PDSetImportHost(nullptr);
        PDUnregisterComClass("PowerPoint.Application");
        g_presImpApp = nullptr;
        unsetenv("PD_REGISTRY_DIR");
        EXPECT_EQ(std::system(("rm -rf '" + m_folder + "'").c_str()), 0);
    }
    // Names the installed program version the way the system does, as the default value of CurVer.
    // For example "PowerPoint.Application.12" makes the importer answer version 12, and null
    // leaves no version at all.
    static void SetCurVer(const char* value) {
        // Deleting first makes each call start from nothing, so a null value really means a
        // missing key and not the value of the case before. The result is ignored because the key
        // may not exist yet.
        RegDeleteKeyA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer");
        if (!value) return;
        HKEY key = nullptr;
        // An ASSERT leaves only the function it stands in, so a failure here is recorded while the
        // calling test runs on. It also requires the helper to return void.
        ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer", &key), ERROR_SUCCESS);
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>(std::strlen(value) + 1));
        RegCloseKey(key);
    }
    // A negative value removes the switch.
    static void SetSwitch(const char* name, LONG value) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kPPTImporterKey, &key), ERROR_SUCCESS);
        if (value < 0) {
            // The result is not checked, since a table may ask for the removal of a switch that
            // was never written.
            RegDeleteValueA(key, name);
        } else {
            // A REG_DWORD holds four bytes, so the value is copied into a DWORD whose own size is
            // then passed, whatever the width of LONG.
            DWORD v = static_cast<DWORD>(value);
            RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
        }
        RegCloseKey(key);
    }
    // Makes the program name lead to the given object. The pointer is borrowed: the deck behind it
    // has to live for as long as an importer may still create or use the program.
    static void Register(OfficeScriptObject* app) {
        g_presImpApp = app;
        PDRegisterComClass("PowerPoint.Application", kPresImpClsid, presImpCreate);
    }

    std::string m_folder;
    PresImpHost m_host;
};

// A presentation of slides each holding one title placeholder, open through Presentations.Open.
struct PresImpDeck {
    // These members own the fixed objects of the automation tree, and the constructor links them
    // by member name. A test changes a member before importing to script a different presentation.
    PresImpObject app = presImpMake();
    PresImpObject presentations = presImpMake();
    PresImpObject presentation = presImpMake();
    PresImpObject slides = presImpMake();
    PresImpObject master = presImpMake();
    PresImpObject setup = presImpMake();
    PresImpObject show = presImpMake();
    // Holds what Part makes, so objects built halfway through a test live as long as the deck.
    std::vector<PresImpObject> parts;
    // Borrowed pointers in slide order and counted from 0, so slide 3 of the presentation is
    // slideObjects[2].
    std::vector<OfficeScriptObject*> slideObjects;

    // Scripts the answers an import needs to reach the slide loop, with -1 standing for true as in
    // Office's own tri-state values. An empty list of titles gives a valid presentation whose
    // slide count is 0.
    explicit PresImpDeck(const std::vector<std::u16string>& titles, LONG firstSlideNumber = 1) {
        app->SetLong("Visible", -1);
        app->SetObject("Presentations", presentations.get());
        // Quit gets a plain answer so that the call succeeds. That the importer made it can be
        // read from the call log afterwards.
        app->SetLong("Quit", 0);
        presentations->SetLong("Count", 0);
        presentations->SetObject("Open", presentation.get());
        presentation->SetText("FullName", u"/talks/deck.ppt");
        presentation->SetObject("Slides", slides.get());
        presentation->SetLong("HasTitleMaster", 0);
        // Page sizes are in points, as the program gives them: 720 by 540 points is 10 by 7.5
        // inches.
        master->SetFloat("Width", 720.0f);
        master->SetFloat("Height", 540.0f);
        presentation->SetObject("SlideMaster", master.get());
        setup->SetLong("FirstSlideNumber", firstSlideNumber);
        presentation->SetObject("PageSetup", setup.get());
        show->SetLong("ShowWithAnimation", -1);
        presentation->SetObject("SlideShowSettings", show.get());
        std::vector<IDispatch*> list;
        for (size_t i = 0; i < titles.size(); ++i) {
            OfficeScriptObject* slide =
                OfficeScriptTitledSlide([this] { return Part(); }, static_cast<LONG>(256 + i), titles[i]);
            list.push_back(slide);
            slideObjects.push_back(slide);
        }
        // The count and the list have to agree: the count tells the importer how many slides to
        // expect, and the items of Range are the slides themselves.
        slides->SetLong("Count", static_cast<LONG>(titles.size()));
        slides->SetItems("Range", list);
    }
    // Returns a plain pointer that stays good while more parts are made: when the vector grows it
    // moves the owning pointers, not the objects they point to.
    OfficeScriptObject* Part() {
        parts.push_back(presImpMake());
        return parts.back().get();
    }
};

// The version is the number at the end of the CurVer value, and 0 when there is none. Version 9
// and later may import, 8 only with the Office 97 switch set to a value other than 0, and 7 not
// even then. A turn-off switch other than 0 closes the gate for a version that would pass: 12 with
// 0 imports, 12 with 7 does not.
TEST_F(PresImporterTest, GateFollowsVersionAndSwitches) {
    struct {
        const char* curVer;
        LONG support97;  // -1: missing
        LONG turnOff;
        int version;
        bool canImport;
    } const cases[] = {
        {"PowerPoint.Application.9", -1, -1, 9, true},  {"PowerPoint.Application", -1, -1, 0, false},
        {nullptr, -1, -1, 0, false},                    {"PowerPoint.Application.7", 1, -1, 7, false},
        {"PowerPoint.Application.8", -1, -1, 8, false}, {"PowerPoint.Application.8", 0, -1, 8, false},
        {"PowerPoint.Application.8", 1, -1, 8, true},   {"PowerPoint.Application.8", 1, 1, 8, false},
        {"PowerPoint.Application.12", -1, 0, 12, true}, {"PowerPoint.Application.12", -1, 7, 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.curVer ? c.curVer : "(none)") << " " << c.support97 << " "
                                        << c.turnOff);
        // All three settings are rewritten for each case, null and -1 removing what the case
        // before left, and this happens before the importer is made. The result thus does not hang
        // on whether it reads them when made or when asked.
        SetCurVer(c.curVer);
        SetSwitch(kPPTSupportOffice97, c.support97);
        SetSwitch(kPPTTurnOffAnimation, c.turnOff);
        IPresentationImporter* importer = PresentationImporterFactory();
        ASSERT_NE(importer, nullptr);
        EXPECT_EQ(importer->GetVersion(), c.version);
        EXPECT_EQ(importer->CanImport(), c.canImport);
        EXPECT_TRUE(importer->Shutdown());  // never started: nothing to do
        // Release takes the address of the pointer and has to null it, so that a caller cannot go
        // on using the released importer.
        ReleasePresentationImporter(&importer, true);
        EXPECT_EQ(importer, nullptr);
    }
    // A null address has to be accepted too; the check is simply that the call returns.
    ReleasePresentationImporter(nullptr, true);
}

// The last dotted part of the program id is taken as its version and cut, and the rest is compared
// without regard to case. "orvaneobj.orvaneobj.12" leaves "orvaneobj.orvaneobj" and matches, while
// "OrvaneKVFObject.OrvaneKVFObject" loses its second half and does not. Shape types 7 and 12,
// Office's embedded object and OLE control, are examined; a rectangle of type 1 is not, even with
// a matching id.
TEST_F(PresImporterTest, FindsTheViewersOwnEmbeddedObjectsByProgId) {
    struct {
        const char16_t* progId;
        LONG type;
        bool own;
    } const cases[] = {
        {u"OrvaneKVFObject.OrvaneKVFObject.1", 7, true},
        {u"OrvaneKVFObject.OrvaneKVFObject", 7, false},  // cut at its own dot
        {u"orvaneobj.orvaneobj.12", 12, true},
        {u"OrvaneObj.OrvaneObj.1", 1, false},  // no OLE object
        {u"Excel.Sheet.8", 7, false},
        {u".OrvaneObj", 7, false},
    };
    SetCurVer("PowerPoint.Application.12");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type);
        PresImpDeck deck({u"Empty", u"Object"});
        // The first slide has no shapes at all; the second an object beside its title.
        deck.slideObjects[0]->SetObject("Shapes", deck.Part());
        // The object sits on the second slide, behind one whose Shapes object does not even answer
        // Count. The scan has to take that as no shapes and go on instead of giving up.
        OfficeScriptObject* shapes = deck.Part();
        OfficeScriptObject* object = deck.Part();
        OfficeScriptObject* format = deck.Part();
        format->SetText("ProgID", c.progId);
        object->SetLong("Type", c.type);
        object->SetObject("OLEFormat", format);
        shapes->SetLong("Count", 1);
        shapes->SetItems("Item", {object});
        deck.slideObjects[1]->SetObject("Shapes", shapes);
        Register(deck.app.get());
        IPresentationImporter* importer = PresentationImporterFactory();
        // No Open comes first: this call starts the program, opens the file and closes down again
        // by itself.
        EXPECT_EQ(importer->HasOwnEmbeddedObjects("/talks/deck.ppt"), c.own);
        // The program is released and told to quit, whatever was found.
        EXPECT_NE(deck.app->LastCall("Quit"), nullptr);
        // The importer goes before the end of the loop body, while the deck it was served from
        // still exists.
        ReleasePresentationImporter(&importer, true);
    }
}

// Add-ins are told apart by name. The viewer's own is switched on, two named ones are left as they
// are, and the others are switched off until the restore. The expected lists pin the order of the
// writes as well as their values.
TEST_F(PresImporterTest, AddInsAreSwitchedOffAndOnByName) {
    SetCurVer("PowerPoint.Application.12");
    PresImpDeck deck({u"One"});
    OfficeScriptObject* addIns = deck.Part();
    // Entry 0 is the viewer's own add-in, entries 1 and 2 are the names to be left alone, and the
    // rest are strangers. The last one has no Name member at all and is still handled as a
    // stranger.
    const char16_t* const names[] = {u"orvanepd", u"Orvane", u"PDFMaker", u"Acrobat", u"Other", nullptr};
    const LONG before[] = {0, -1, -1, -1, 0, -1};
    std::vector<IDispatch*> items;
    std::vector<OfficeScriptObject*> addIn;
    for (size_t i = 0; i < std::size(names); ++i) {
        OfficeScriptObject* a = deck.Part();
        if (names[i]) a->SetText("Name", names[i]);
        a->SetLong("Loaded", before[i]);
        a->SetLong("AutoLoad", before[i]);
        items.push_back(a);
        addIn.push_back(a);
    }
    // A decoy: the path has to be read from the add-in itself, not from the collection that holds
    // it.
    addIns->SetText("Path", u"/wrong");
    addIn[0]->SetText("Path", u"/opt/orvane/orvanepd.ppa");
    addIns->SetLong("Count", static_cast<LONG>(items.size()));
    addIns->SetItems("Item", items);
    addIns->SetLong("Remove", 0);
    // Stands for the add-in that the collection hands back from Add. It starts with both flags
    // off, so that the writes made by InstallAddIn can be seen on it.
    OfficeScriptObject* added = deck.Part();
    added->SetLong("Loaded", 0);
    added->SetLong("AutoLoad", 0);
    addIns->SetObject("Add", added);
    deck.app->SetObject("AddIns", addIns);
    Register(deck.app.get());

    IPresentationImporter* importer = PresentationImporterFactory();
    // Add-ins belong to a running program, so before Open the call has nothing to work on and
    // answers false.
    EXPECT_FALSE(importer->DisableOtherAddIns());  // no program yet
    // Opening without a file is enough here: it starts the program, and no presentation is needed
    // for the add-in calls.
    ASSERT_TRUE(importer->Open(nullptr, 0, 0));
    // The puts made on each add-in, as "Member=value".
    auto puts = [&](size_t i) {
        // The list is rebuilt from the whole call log each time, so after the restore it shows the
        // writes of both steps one after the other.
        std::vector<std::string> out;
        for (const auto& call : addIn[i]->Calls()) {
            // Reads are logged as well; only property writes count here.
            if (!(call.flags & DISPATCH_PROPERTYPUT)) continue;
            // The flag is sent as a VT_BOOL whose value is 1 for on, not the -1 of VARIANT_TRUE,
            // which is why the expected text says "Loaded=1".
            EXPECT_EQ(call.args[0].vt, VT_BOOL);
            out.push_back(call.name + "=" + std::to_string(call.args[0].boolVal));
        }
        return out;
    };
    using Puts = std::vector<std::string>;
    ASSERT_TRUE(importer->DisableOtherAddIns());
    EXPECT_EQ(puts(0), (Puts{"Loaded=1", "AutoLoad=1"}));
    // "Orvane" and "PDFMaker" were loaded and stay loaded, without a single write.
    EXPECT_EQ(puts(1), Puts{});
    EXPECT_EQ(puts(2), Puts{});
    EXPECT_EQ(puts(3), (Puts{"Loaded=0", "AutoLoad=0"}));
    EXPECT_EQ(puts(5), (Puts{"Loaded=0", "AutoLoad=0"}));
    ASSERT_TRUE(importer->RestoreOtherAddIns());
    // The list has not grown: the restore does not touch the viewer's own add-in, which stays
    // switched on.
    EXPECT_EQ(puts(0), (Puts{"Loaded=1", "AutoLoad=1"}));
    EXPECT_EQ(puts(1), Puts{});
    EXPECT_EQ(puts(3), (Puts{"Loaded=0", "AutoLoad=0", "Loaded=1", "AutoLoad=1"}));
    // The restore switches on what was switched off without going back to the earlier state:
    // "Other" began with both flags at 0 and ends with both written as 1.
    EXPECT_EQ(puts(4), (Puts{"Loaded=0", "AutoLoad=0", "Loaded=1", "AutoLoad=1"}));

    // The buffer starts with other text, so a call that reports success without writing the path
    // would be noticed.
    char path[MAX_PATH] = "stale";
    EXPECT_TRUE(importer->GetAddInPath(path));
    EXPECT_STREQ(path, "/opt/orvane/orvanepd.ppa");
    EXPECT_TRUE(importer->RemoveAddIn());
    const auto* remove = addIns->LastCall("Remove");
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(remove->args.size(), 1u);
    EXPECT_EQ(remove->args[0].vt, VT_I4);
    // Collections of the program count from 1, so the own add-in, first in the list, is removed by
    // index 1 and not by its name.
    EXPECT_EQ(remove->args[0].lVal, 1);

    EXPECT_TRUE(importer->InstallAddIn("/opt/orvane/new.ppa"));
    const auto* add = addIns->LastCall("Add");
    ASSERT_NE(add, nullptr);
    ASSERT_EQ(add->args.size(), 1u);
    ASSERT_EQ(add->args[0].vt, VT_BSTR);
    EXPECT_EQ(std::u16string(add->args[0].bstrVal), u"/opt/orvane/new.ppa");
    std::vector<std::string> addedPuts;
    for (const auto& call : added->Calls())
        if (call.flags & DISPATCH_PROPERTYPUT) addedPuts.push_back(call.name + "=" + std::to_string(call.args[0].boolVal));
    // Installing writes AutoLoad before Loaded, the reverse of the order used when add-ins are
    // switched off and on.
    EXPECT_EQ(addedPuts, (Puts{"AutoLoad=1", "Loaded=1"}));
    ReleasePresentationImporter(&importer, true);
}

// Each read has two fallback answers: one when the object lacks the member, one when there is no
// object at all. They follow no common rule, so the table states both: Action gives -999 and -2,
// Bold gives -1 and 0. Code that tests for such a value depends on the exact number.
TEST(PresImporterAccessors, IntegerAndFloatReadsAnswerTheirDocumentedValues) {
    struct {
        const char* name;
        LONG (*read)(IDispatch*);
        LONG missing;
        LONG null;
    } const longs[] = {
        {"Action", CPPTAutomation::GetAction, -999, -2},
        {"EntryEffect", CPPTAutomation::GetEntryEffect, -999, 0},
        {"Bold", CPPTAutomation::GetBold, -1, 0},
        {"AutoShapeType", CPPTAutomation::GetAutoShapeType, 0, -2},
        {"ConnectionSiteCount", CPPTAutomation::GetConnectionSiteCount, 0, -1},
        {"Id", CPPTAutomation::GetId, -1, -1},
        {"Format", CPPTAutomation::GetFormat, 0, -1},
        {"Layout", CPPTAutomation::GetLayout, 0, -2},
        {"HasTitleMaster", CPPTAutomation::GetHasTitleMaster, -999, -999},
        {"TabStopsCount", CPPTAutomation::GetTabStopsCount, 0, 0},
        {"BuildByLevelEffect", CPPTAutomation::GetBuildByLevelEffect, -1, -1},
        {"TagsCount", CPPTAutomation::GetTagsCount, 0, 0},
        {"Perspective", CPPTAutomation::GetPerspective, -999, 0},
        {"Speed", CPPTAutomation::GetSlideShowTransitionSpeed, -999, 0},
    };
    // An object with no members stands for one of a program version that does not know the
    // property.
    PresImpObject empty = presImpMake();
    for (const auto& c : longs) {
        EXPECT_EQ(c.read(empty.get()), c.missing) << c.name;
        EXPECT_EQ(c.read(nullptr), c.null) << c.name;
    }
    // A present member: its VT_I4 value; another type, or a failing call, gives 0.
    PresImpObject font = presImpMake();
    font->SetLong("Bold", -1);
    VARIANT flag;
    VariantInit(&flag);
    // A true VT_BOOL holds -1, so a read that converted types would answer -1. The expected 0
    // shows that the type has to match exactly.
    flag.vt = VT_BOOL;
    flag.boolVal = VARIANT_TRUE;
    font->Set("Italic", flag);
    font->SetFailing("Underline");
    EXPECT_EQ(CPPTAutomation::GetBold(font.get()), -1);
    EXPECT_EQ(CPPTAutomation::GetItalic(font.get()), 0);
    EXPECT_EQ(CPPTAutomation::GetUnderline(font.get()), 0);

    // These float reads share one pair of answers, -1 for a missing member and 0 for no object.
    // The indexed adjustment read below differs, with -999 for a missing member.
    float (*const floats[])(IDispatch*) = {CPPTAutomation::GetWeight, CPPTAutomation::GetBoundLeft,
                                            CPPTAutomation::GetDuration, CPPTAutomation::GetTimingSpeed};
    for (auto read : floats) {
        EXPECT_EQ(read(empty.get()), -1.0f);
        EXPECT_EQ(read(nullptr), 0.0f);
    }
    PresImpObject adjustments = presImpMake();
    EXPECT_EQ(CPPTAutomation::GetAdjustmentsItem(nullptr, 1), 0.0f);
    EXPECT_EQ(CPPTAutomation::GetAdjustmentsItem(adjustments.get(), 1), -999.0f);

    // A session that has opened nothing still answers: no slides, comments displayed, and -999 for
    // a title master that could not be asked about.
    CPPTAutomation session;
    EXPECT_EQ(session.GetSlidesCount(), 0);
    EXPECT_EQ(session.GetDisplayComments(), 1);
    EXPECT_EQ(session.PresentationHasTitleMaster(), -999);
}

// Checks what reaches the program: the variant type of each argument, its value and its place. The
// order of the C++ parameters is no guide to the order that is sent.
TEST(PresImporterAccessors, WritesAndCallsSendTheirTypesInTheirOrder) {
    PresImpObject shape = presImpMake();
    // Each member has to exist for its call to succeed; the 0 stored in it plays no part in the
    // checks.
    for (const char* name : {"Visible", "Shadow", "Rotation", "Width", "Exit", "Characters", "Export", "ScaleHeight"})
        shape->SetLong(name, 0);
    // On and off values are reduced to 1 and 0 before they are sent: 5 and -1 both go out as 1. A
    // rotation goes out unchanged as a 32-bit integer.
    struct {
        bool (*put)(IDispatch*, LONG);
        const char* member;
        LONG given;
        VARTYPE vt;
        LONG sent;
    } const puts[] = {
        {CPPTAutomation::PutVisible, "Visible", 5, VT_BOOL, 1},
        {CPPTAutomation::PutVisible, "Visible", -1, VT_BOOL, 1},
        {CPPTAutomation::PutShadow, "Shadow", 0, VT_BOOL, 0},
        {CPPTAutomation::PutRotation, "Rotation", 90, VT_I4, 90},
    };
    for (const auto& c : puts) {
        ASSERT_TRUE(c.put(shape.get(), c.given)) << c.member;
        const auto* call = shape->LastCall(c.member);
        ASSERT_EQ(call->args.size(), 1u);
        EXPECT_EQ(call->args[0].vt, c.vt) << c.member;
        EXPECT_EQ(c.vt == VT_BOOL ? call->args[0].boolVal : call->args[0].lVal, c.sent) << c.member;
    }
    ASSERT_TRUE(CPPTAutomation::PutExit(shape.get(), -1));  // raw
    // The value passes through as given, against the 1 that PutVisible makes of the same -1.
    EXPECT_EQ(shape->LastCall("Exit")->args[0].boolVal, -1);
    ASSERT_TRUE(CPPTAutomation::PutWidth(shape.get(), 12.5f));
    EXPECT_EQ(shape->LastCall("Width")->args[0].vt, VT_R4);
    EXPECT_EQ(shape->LastCall("Width")->args[0].fltVal, 12.5f);

    IDispatch* out = nullptr;
    // Start and length go out as 16-bit integers, start first.
    EXPECT_TRUE(CPPTAutomation::CallTextRangeByName(shape.get(), "Characters", 3, 4, &out));
    const auto* chars = shape->LastCall("Characters");
    ASSERT_EQ(chars->args.size(), 2u);
    EXPECT_EQ(chars->args[0].vt, VT_I2);
    EXPECT_EQ(chars->args[0].iVal, 3);
    EXPECT_EQ(chars->args[1].iVal, 4);

    // The arguments are rearranged on the way: the path, given last, is sent first, followed by 7,
    // 100, 50 and finally the 2 that was given first. The two sizes are narrowed to 16 bits, while
    // 7 and 2 stay 32-bit.
    ASSERT_TRUE(CPPTAutomation::CallExport(shape.get(), 2, 100, 50, 7, "/tmp/p.wmf"));
    const auto* exp = shape->LastCall("Export");
    ASSERT_EQ(exp->args.size(), 5u);
    EXPECT_EQ(exp->args[0].vt, VT_BSTR);
    EXPECT_EQ(std::u16string(exp->args[0].bstrVal), u"/tmp/p.wmf");
    EXPECT_EQ(exp->args[1].vt, VT_I4);
    EXPECT_EQ(exp->args[1].lVal, 7);
    EXPECT_EQ(exp->args[2].vt, VT_I2);
    EXPECT_EQ(exp->args[2].iVal, 100);
    EXPECT_EQ(exp->args[3].iVal, 50);
    EXPECT_EQ(exp->args[4].vt, VT_I4);
    EXPECT_EQ(exp->args[4].lVal, 2);

    // Two values given become three sent: the call adds a closing 0 of its own.
    ASSERT_TRUE(CPPTAutomation::CallScaleHeight(shape.get(), 1.5f, 1));
    const auto* scale = shape->LastCall("ScaleHeight");
    ASSERT_EQ(scale->args.size(), 3u);
    EXPECT_EQ(scale->args[0].vt, VT_R4);
    EXPECT_EQ(scale->args[0].fltVal, 1.5f);
    EXPECT_EQ(scale->args[1].lVal, 1);
    EXPECT_EQ(scale->args[2].lVal, 0);

    // Tags answer strings only, asked with a VT_INT index.
    PresImpObject tags = presImpMake();
    tags->SetText("Name", u"QS_BUTTON");
    tags->SetLong("Value", 3);
    BSTR text = nullptr;
    ASSERT_TRUE(CPPTAutomation::CallTagsName(tags.get(), 2, &text));
    EXPECT_EQ(std::u16string(text), u"QS_BUTTON");
    // The string belongs to the caller once the read succeeds, and has to be freed as a BSTR.
    SysFreeString(text);
    EXPECT_EQ(tags->LastCall("Name")->args[0].vt, VT_INT);
    EXPECT_EQ(tags->LastCall("Name")->args[0].intVal, 2);
    // The value is a number, so the read fails. At this point text still holds the pointer freed
    // above, and finding it null afterwards shows that a failed read clears its output.
    EXPECT_FALSE(CPPTAutomation::CallTagsValue(tags.get(), 1, &text));
    EXPECT_EQ(text, nullptr);
}

// The type of the returned variant decides which member of the value is filled. Integers of
// different widths become one kind, so the unsigned byte 200 stays 200, and the double 1.5 is
// narrowed to a float. An error variant counts as a successful read of a value that is not set,
// while an empty one counts as a failed read.
TEST(PresImporterAccessors, AnimationValuesTakeTheTypeOfTheResult) {
    struct {
        VARTYPE vt;
        double number;
        bool ok;
        BYTE type;
        LONG integer;
        float real;
        const char* text;
    } const cases[] = {
        {VT_I2, 5, true, kImportedValueInt, 5, 0, nullptr},
        {VT_UI1, 200, true, kImportedValueInt, 200, 0, nullptr},
        {VT_R8, 1.5, true, kImportedValueReal, 0, 1.5f, nullptr},
        {VT_BSTR, 0, true, kImportedValueText, 0, 0, "abc"},
        {VT_BOOL, -1, true, kImportedValueBool, 0, 0, nullptr},
        {VT_EMPTY, 0, false, kImportedValueNotSet, 0, 0, nullptr},
        {VT_ERROR, 0, true, kImportedValueNotSet, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vt);
        PresImpObject effect = presImpMake();
        VARIANT v;
        VariantInit(&v);
        v.vt = c.vt;
        // Each type keeps its value in a different member of the variant's union, so the table's
        // one number is written through the member that belongs to the type.
        if (c.vt == VT_I2) v.iVal = static_cast<SHORT>(c.number);
        if (c.vt == VT_UI1) v.bVal = static_cast<BYTE>(c.number);
        if (c.vt == VT_R8) v.dblVal = c.number;
        if (c.vt == VT_BOOL) v.boolVal = static_cast<VARIANT_BOOL>(c.number);
        if (c.vt == VT_BSTR) v.bstrVal = SysAllocString(u"abc");
        effect->Set("To", v);
        VariantClear(&v);
        ImportedAnimValue value{};
        value.type = 0;
        EXPECT_EQ(CPPTAutomation::GetAnimValueByName(&value, "To", effect.get()), c.ok);
        EXPECT_EQ(value.type, c.type);
        // Only the member the type names is compared; the others carry no meaning for that type.
        if (c.type == kImportedValueInt) {
            EXPECT_EQ(value.integer, c.integer);
        }
        if (c.type == kImportedValueReal) {
            EXPECT_EQ(value.real, c.real);
        }
        if (c.type == kImportedValueBool) {
            // The program's true of -1 is stored as 1.
            EXPECT_EQ(value.boolean, 1);
        }
        if (c.text) {
            EXPECT_STREQ(value.text, c.text);
        }
        PDFree(value.text);
    }
    // Even without an object to ask, the value must come back marked as not set, so that a caller
    // who looks only at the type is not misled.
    ImportedAnimValue value{};
    EXPECT_FALSE(CPPTAutomation::GetAnimValueByName(&value, "To", nullptr));
    EXPECT_EQ(value.type, kImportedValueNotSet);
}

// What the loop shows while a call is made: the progress bar and the window properties.
struct PresImpWatch {
    // Filled in once the importer exists. The hook reaches the progress window through it, so it
    // has to be set before the trigger can fire.
    CPPTImporter* engine = nullptr;
    const char* trigger = nullptr;  // member whose n-th call acts
    int nth = 1;
    // Counts calls of the trigger member only. The hook acts when the count equals nth, which
    // happens once, so later calls of the same member change nothing.
    int seen = 0;
    enum { Look, Cancel, Throw } action = Look;
    // Tells "the hook ran and found no dialog" from "the hook never ran"; a check that the dialog
    // is absent means nothing without it.
    bool looked = false;
    bool dialog = false;
    // Stays -1 unless a dialog was there to be asked, so it cannot be confused with a real range
    // or position of 0.
    int rangeHigh = -1;
    int position = -1;
    HANDLE importing = nullptr;
};

// Runs inside a call the importer makes on a scripted object, and so sees the state in the middle
// of an import that is gone again once Import returns.
void presImpWatchHook(void* context, const char* name, WORD) {
    auto* w = static_cast<PresImpWatch*>(context);
    // Names are compared without case, as automation does. The order of the tests matters: the
    // counter is raised only after the name has matched.
    if (!w->trigger || strcasecmp(name, w->trigger) != 0 || ++w->seen != w->nth) return;
    w->looked = true;
    HWND window = w->engine->m_progressWindow.load();
    w->dialog = window != nullptr;
    w->importing = GetPropA(PDGetPropertyWindow(), kPPTImportingProp);
    if (window) {
        // With FALSE the message returns the upper limit of the range; TRUE would return the lower
        // one.
        w->rangeHigh = static_cast<int>(SendDlgItemMessageA(window, kImportProgressBarId, PBM_GETRANGE, FALSE, 0));
        w->position = static_cast<int>(SendDlgItemMessageA(window, kImportProgressBarId, PBM_GETPOS, 0, 0));
    }
    // Does what a click on Cancel does. The message is sent and not posted, so the dialog has
    // handled it before the importer goes on with the slide.
    if (w->action == PresImpWatch::Cancel && window) SendMessageA(window, WM_COMMAND, IDCANCEL, 0);
    // Comes last so that the record is complete before the exception leaves through the scripted
    // call into the importer.
    if (w->action == PresImpWatch::Throw) throw std::runtime_error("shape reader failed");
}

class PresImporterLoopTest : public PresImporterTest {
protected:
    // Opens the deck and imports it into m_doc; the watch looks at the `nth` call of `trigger`
    // (on the presentation, or on slide `slide` when it is not 0).
    bool Import(PresImpDeck& deck, PresImpWatch& watch, int slide = 0) {
        // The version and the class have to be in place before the importer is made and opened.
        // The document, in contrast, is kept between calls, so a test that imports more than once
        // finds its new pages behind the old ones.
        SetCurVer("PowerPoint.Application.12");
        Register(deck.app.get());
        m_importer.reset(new PresentationImporter());
        // The engine exists only once the importer does, so the watch gets it here, ahead of the
        // hook that uses it.
        watch.engine = &m_importer->Engine();
        OfficeScriptObject* watched = slide ? deck.slideObjects[static_cast<size_t>(slide - 1)] : deck.presentation.get();
        watched->SetHook(presImpWatchHook, &watch);
        EXPECT_TRUE(m_importer->Open("/talks/deck.ppt", 0, 0));
        bool ok = m_importer->Import("/talks/deck.ppt", &m_doc, 0);
        // The watch is a local of the test, while the importer lives until TearDown; the hook is
        // taken off so that a later call cannot reach a watch that is gone.
        watched->SetHook(nullptr, nullptr);
        return ok;
    }
    std::vector<std::string> Titles() {
        std::vector<std::string> out;
        for (int i = 0; i < m_doc.GetPageCount(); ++i) {
            // A page may have no title, and a std::string must not be built from a null pointer,
            // so the gap gets a visible name.
            const char* title = m_doc.FindPageTitle(i);
            out.push_back(title ? title : "<none>");
        }
        return out;
    }
    void TearDown() override {
        // The importer has to go first: the base class then takes away the host, the registered
        // class and the registry folder.
        m_importer.reset();
        PresImporterTest::TearDown();
    }

    TestApp m_app;
    // The document is given the application's address, so the application is declared before it
    // and destroyed after it.
    EventDocument m_doc{&m_app};
    std::unique_ptr<PresentationImporter> m_importer;
};

// Follows a plain import through its traces: the titles, one page-added event per slide, the range
// of the bar, the window properties and the report counters. A tab within a title becomes a space.
TEST_F(PresImporterLoopTest, EverySlideBecomesAPageWithItsTitle) {
    PresImpDeck deck({u"Opening", u"Tab\there", u"Closing"});
    PresImpWatch watch;
    watch.trigger = "PageSetup";  // read right after the range is sent
    ASSERT_TRUE(Import(deck, watch));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Opening", "Tab here", "Closing"}));
    EXPECT_EQ(m_doc.Count(kPDEventPageAdded), 3);
    ASSERT_TRUE(watch.looked);
    EXPECT_TRUE(watch.dialog);
    EXPECT_EQ(watch.rangeHigh, 3);
    // The property window carries this mark with the value 1 during the import and no longer
    // afterwards, so other code can tell from it whether an import is running.
    EXPECT_EQ(watch.importing, reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(GetPropA(PDGetPropertyWindow(), kPPTImportingProp), nullptr);
    EXPECT_EQ(GetPropA(PDGetPropertyWindow(), kPPTImportingProgressProp), nullptr);
    // The counters used for the failure report keep their last values when the import is over.
    EXPECT_EQ(PPTReportSlideCount(), 3);
    EXPECT_EQ(PPTReportCurrentSlide(), 3);
}

// An empty presentation is a success without pages, not a failure. The dialog is still made, with
// an upper limit of 0.
TEST_F(PresImporterLoopTest, NoSlidesAnswerTrueWithRangeZero) {
    PresImpDeck deck({});
    PresImpWatch watch;
    watch.trigger = "PageSetup";
    ASSERT_TRUE(Import(deck, watch));
    EXPECT_EQ(m_doc.GetPageCount(), 0);
    ASSERT_TRUE(watch.dialog);
    EXPECT_EQ(watch.rangeHigh, 0);
}

// With the host importing, one page is enough: three slides give one page, no dialog, and a
// reported slide count of 1 instead of 3.
TEST_F(PresImporterLoopTest, ImportingForAnotherViewerTakesOnlyTheFirstSlideWithoutDialog) {
    m_host.importing = true;
    PresImpDeck deck({u"First", u"Second", u"Third"});
    PresImpWatch watch;
    watch.trigger = "PageSetup";
    ASSERT_TRUE(Import(deck, watch));
    EXPECT_EQ(Titles(), std::vector<std::string>{"First"});
    // Has to hold before the next check, as the dialog flag is also false when the hook never ran.
    ASSERT_TRUE(watch.looked);
    EXPECT_FALSE(watch.dialog);
    EXPECT_EQ(PPTReportSlideCount(), 1);
}

// The current slide is reported by the presentation's own numbering: after three slides numbered
// from 0, 1 or 5 it stands at 2, 3 or 7.
TEST_F(PresImporterLoopTest, ReportCountsFromTheFirstSlideNumber) {
    for (LONG first : {0, 1, 5}) {
        PresImpDeck deck({u"A", u"B", u"C"}, first);
        PresImpWatch watch;
        ASSERT_TRUE(Import(deck, watch));
        EXPECT_EQ(PPTReportCurrentSlide(), 3 + first - 1) << first;
    }
}

// What the presentation cannot tell takes the program's defaults: slides numbered from 1, a
// show with its animations. Only a show set to run without them marks the file.
TEST_F(PresImporterLoopTest, MissingFirstNumberAndShowSettingsTakeTheDefaults) {
    // Numbering from 7 puts the third slide at 3 + 7 - 1 = 9. When the first number cannot be read
    // the count starts at 1 and ends at 3. Of the five show settings only the readable 0 marks the
    // file; both kinds of failed read count as a show with animations.
    const struct {
        bool numberFails;
        int show;  // the ShowWithAnimation answered; 2: the read fails; 3: no settings object
        LONG current;
        bool noAnimation;
    } cases[] = {
        {false, -1, 3 + 7 - 1, false}, {true, -1, 3, false}, {false, 0, 9, true},
        {false, 2, 9, false},          {false, 3, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numberFails << " " << c.show);
        PresImpDeck deck({u"A", u"B", u"C"}, 7);
        if (c.numberFails) deck.setup->SetFailing("FirstSlideNumber");
        if (c.show == 2) {
            deck.show->SetFailing("ShowWithAnimation");
        } else if (c.show == 3) {
            deck.presentation->SetFailing("SlideShowSettings");
        } else {
            deck.show->SetLong("ShowWithAnimation", c.show);
        }
        ASSERT_NE(m_doc.GetFileHeader(), nullptr);
        // The cases share one document, so a mark set by an earlier case would still be there for
        // the next.
        m_doc.GetFileHeader()->m_flags = 0;
        PresImpWatch watch;
        ASSERT_TRUE(Import(deck, watch));
        EXPECT_EQ(PPTReportCurrentSlide(), c.current);
        // Bit value 4 of the header's flags is the mark for a show without animations.
        EXPECT_EQ((m_doc.GetFileHeader()->m_flags & 4) != 0, c.noAnimation);
    }
}

// The user interface's language is asked of the language settings once, with the 16-bit entry
// number of the user interface.
TEST_F(PresImporterLoopTest, TheUserInterfaceLanguageIsAskedByItsEntry) {
    PresImpDeck deck({u"A", u"B"});
    OfficeScriptObject* settings = deck.Part();
    settings->SetLong("LanguageID", 1041);
    deck.app->SetObject("LanguageSettings", settings);
    PresImpWatch watch;
    ASSERT_TRUE(Import(deck, watch));
    EXPECT_EQ(m_importer->Engine().GetUiLanguage(), 1041);
    // Counted over the whole import of two slides, so a language asked for once per slide would
    // show up as 2.
    int asked = 0;
    for (const OfficeScriptObject::Call& call : settings->Calls()) {
        if (call.name != "LanguageID") continue;
        ++asked;
        ASSERT_EQ(call.args.size(), 1u);
        EXPECT_EQ(call.args[0].vt, VT_I2);
        EXPECT_EQ(call.args[0].iVal, 2);
    }
    EXPECT_EQ(asked, 1);
}

TEST_F(PresImporterLoopTest, TitlesConvertThroughTheirCodePage) {
    struct {
        const char16_t* title;
        const char* stored;  // null: no title
    } const cases[] = {
        {u"Plain", "Plain"},
        {u"\u05e9\u05dc\u05d5\u05dd", "\xf9\xec\xe5\xed"},  // Hebrew through 1255
        {u"\u4e00\u4e01x", nullptr},                         // lost letters: "??x"
        {u"? ?x", nullptr},
        {u"?x", "?x"},
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        m_doc.RemoveAllPageTitles();
        // Only the titles are removed between cases, not the pages. Pages are indexed from 0, so
        // the count before the import is the index of the page it adds.
        int before = m_doc.GetPageCount();
        PresImpDeck deck({c.title});
        PresImpWatch watch;
        ASSERT_TRUE(Import(deck, watch));
        const char* title = m_doc.FindPageTitle(before);
        if (c.stored) {
            ASSERT_NE(title, nullptr);
            EXPECT_STREQ(title, c.stored);
        } else {
            EXPECT_EQ(title, nullptr);
        }
    }
}

// Four shapes on the notes page show what gets read: a visible one, a hidden one, a group whose
// only item is hidden, and another visible one. A request for ZOrderPosition serves as the sign
// that a shape was really read.
TEST_F(PresImporterLoopTest, TheNotesPageReadsItsVisibleShapesWithoutActions) {
    PresImpDeck deck({u"Notes"});
    OfficeScriptObject* notes = deck.Part();
    OfficeScriptObject* shapes = deck.Part();
    auto rectangle = [&](LONG visible) {
        OfficeScriptObject* shape = deck.Part();
        shape->SetLong("Type", 1);
        shape->SetLong("AutoShapeType", 1);
        shape->SetLong("Visible", visible);
        shape->SetLong("ZOrderPosition", 1);
        // Actions are there to be had on each shape, so that their not being asked for comes from
        // the notes mode.
        shape->SetObject("ActionSettings", deck.Part());
        return shape;
    };
    OfficeScriptObject* shown = rectangle(-1);
    OfficeScriptObject* hidden = rectangle(0);
    OfficeScriptObject* group = rectangle(-1);
    // Replaces the rectangle's type with 6, Office's type for a group. The group itself is
    // visible; only its contents are not.
    group->SetLong("Type", 6);
    OfficeScriptObject* items = deck.Part();
    items->SetLong("Count", 1);
    items->SetItems("Item", {rectangle(0)});
    group->SetObject("GroupItems", items);
    // Stands behind the hidden shape and the empty group, so it is reached only if the reader
    // passes over both and goes on.
    OfficeScriptObject* after = rectangle(-1);
    shapes->SetLong("Count", 4);
    shapes->SetItems("Item", {shown, hidden, group, after});
    notes->SetObject("Shapes", shapes);
    deck.slideObjects[0]->SetObject("NotesPage", notes);
    PresImpWatch watch;
    ASSERT_TRUE(Import(deck, watch));
    EXPECT_NE(shown->LastCall("ZOrderPosition"), nullptr);
    EXPECT_NE(after->LastCall("ZOrderPosition"), nullptr);
    EXPECT_EQ(hidden->LastCall("ZOrderPosition"), nullptr);
    EXPECT_EQ(group->LastCall("ZOrderPosition"), nullptr);  // none of its items shows
    // Notes read no actions, and the mode ends with the page.
    EXPECT_EQ(shown->LastCall("ActionSettings"), nullptr);
    // The same shape is classified once more, now outside the notes page. That actions are wanted
    // again shows that the notes mode does not leak into the shapes that follow.
    ShapeImportInfo info{};
    m_importer->Engine().ClassifyShape(shown, nullptr, &info);
    EXPECT_EQ(info.readActions, 1);
    CPPTImporter::ReleaseShapeInfo(&info);
    EXPECT_EQ(m_importer->Engine().ShapeEntry().itemCount, 0);
}

// One shape as handed to the layer sink. In this test layer 1 is the slide's own shapes, 2 the
// master's and 4 the background.
struct PresImpPlaced {
    int layer;
    float left;  // names the shape
    LONG zOrder;
    // Comparing the floats exactly is sound here, as they are small whole numbers that pass
    // through unchanged.
    bool operator==(const PresImpPlaced& o) const {
        return layer == o.layer && left == o.left && zOrder == o.zOrder;
    }
};
// Lets the test framework print the entries when the lists differ; it is found because it stands
// in the same namespace as the type.
std::ostream& operator<<(std::ostream& out, const PresImpPlaced& p) {
    return out << "{" << p.layer << ", " << p.left << ", " << p.zOrder << "}";
}

// Three slides share one master and differ in one point each: the first has the title layout, the
// second hides its footer, the third has its own background. The order in which shapes reach the
// sink, with their positions, is the result being checked.
TEST_F(PresImporterLoopTest, PagesAreBuiltFromBackgroundMasterShapesAndTheirOwn) {
    PresImpDeck deck({u"Title", u"No footer", u"Own background"});
    auto shapeAt = [&](float left, LONG type, LONG placeholder, LONG z) {
        OfficeScriptObject* shape = deck.Part();
        shape->SetLong("Type", type);
        shape->SetLong("AutoShapeType", 1);
        shape->SetLong("Visible", -1);
        shape->SetFloat("Left", left);
        shape->SetFloat("Rotation", 0);
        shape->SetLong("ZOrderPosition", z);
        // A placeholder number of 0 means an ordinary shape, which gets no PlaceholderFormat
        // member at all.
        if (placeholder) {
            OfficeScriptObject* format = deck.Part();
            format->SetLong("Type", placeholder);
            shape->SetObject("PlaceholderFormat", format);
        }
        return shape;
    };
    auto shapesOf = [&](std::vector<IDispatch*> list) {
        OfficeScriptObject* shapes = deck.Part();
        shapes->SetLong("Count", static_cast<LONG>(list.size()));
        shapes->SetItems("Item", list);
        return shapes;
    };
    auto backgroundOf = [&](OfficeScriptObject* shape) {
        OfficeScriptObject* background = deck.Part();
        background->SetObject("Shapes", shapesOf({shape}));
        return background;
    };
    // The master: a rectangle, a body placeholder (an empty slot), footer, date and number.
    OfficeScriptObject* master = deck.Part();
    master->SetFloat("Width", 720);
    master->SetFloat("Height", 540);
    master->SetObject("Shapes", shapesOf({shapeAt(1, 1, 0, 1), shapeAt(9, 14, 2, 2), shapeAt(2, 14, 15, 3),
                                          shapeAt(3, 14, 16, 4), shapeAt(4, 14, 13, 5)}));
    // Background shapes take the slide's box: their autoshape type names them.
    OfficeScriptObject* masterBackground = shapeAt(5, 1, 0, 1);
    // Left cannot tell backgrounds apart, so the master's is recognised by autoshape type 5 and
    // the third slide's own by type 6.
    masterBackground->SetLong("AutoShapeType", 5);
    master->SetObject("Background", backgroundOf(masterBackground));
    OfficeScriptObject* masterHeaders = deck.Part();
    // Takes effect on the first slide alone, the one with layout 1; the other two have layout 2.
    masterHeaders->SetLong("DisplayOnTitleSlide", 0);
    master->SetObject("HeadersFooters", masterHeaders);
    // The same design object, with one name and one index, is given to all three slides, which is
    // what lets the importer keep a single record. Without a title master the title slide is built
    // from the slide master as well.
    OfficeScriptObject* design = deck.Part();
    design->SetText("Name", u"Plain");
    design->SetLong("Index", 1);
    design->SetLong("HasTitleMaster", 0);
    design->SetObject("SlideMaster", master);
    const LONG layouts[] = {1, 2, 2};
    const LONG footerShown[] = {-1, 0, -1};
    for (size_t i = 0; i < 3; ++i) {
        OfficeScriptObject* slide = deck.slideObjects[i];
        slide->SetObject("Design", design);
        slide->SetLong("Layout", layouts[i]);
        slide->SetLong("FollowMasterBackground", i == 2 ? 0 : -1);
        slide->SetLong("DisplayMasterShapes", -1);
        OfficeScriptObject* headers = deck.Part();
        // Each of the four items has to answer for itself; all are shown except the footer of the
        // second slide.
        for (const char* item : {"DateAndTime", "Footer", "Header", "SlideNumber"}) {
            OfficeScriptObject* entry = deck.Part();
            entry->SetLong("Visible", strcmp(item, "Footer") == 0 ? footerShown[i] : -1);
            headers->SetObject(item, entry);
        }
        slide->SetObject("HeadersFooters", headers);
    }
    OfficeScriptObject* ownBackground = shapeAt(6, 1, 0, 1);
    ownBackground->SetLong("AutoShapeType", 6);
    deck.slideObjects[2]->SetObject("Background", backgroundOf(ownBackground));
    std::vector<PresImpPlaced> placed;
    PresImpWatch watch;
    // The sink is a plain function pointer with a context, so a static member function takes the
    // place of a capturing lambda and finds the result list through the context.
    struct Sink {
        static void Add(void* context, const ImportedShapeEntry& entry, int layer) {
            if (layer == 1) return;  // the slide's own title
            // An entry without shapes is recorded under the name -99, which no expected row has,
            // so it makes the comparison fail instead of slipping by.
            const ImportedShape* first = entry.shapes ? entry.shapes[0] : nullptr;
            const float name = !first ? -99.0f : layer == 4 ? static_cast<float>(first->autoShapeType) : first->left;
            static_cast<std::vector<PresImpPlaced>*>(context)->push_back({layer, name, entry.zOrder});
        }
    };
    std::pair<PresImpWatch*, std::vector<PresImpPlaced>*> hookState{&watch, &placed};
    // Installs the sink from inside the import, when the first slide is asked for its Layout. The
    // lambda captures nothing, so that it converts to a plain function pointer, and takes both
    // pointers from the pair.
    deck.slideObjects[0]->SetHook(
        [](void* context, const char* name, WORD) {
            auto* p = static_cast<std::pair<PresImpWatch*, std::vector<PresImpPlaced>*>*>(context);
            if (strcasecmp(name, "Layout") == 0 && p->first->engine)
                p->first->engine->SetShapeLayerSink(Sink::Add, p->second);
        },
        &hookState);
    // Null until the importer exists; the hook checks for it before use.
    watch.engine = nullptr;
    SetCurVer("PowerPoint.Application.12");
    Register(deck.app.get());
    m_importer.reset(new PresentationImporter());
    watch.engine = &m_importer->Engine();
    ASSERT_TRUE(m_importer->Open("/talks/deck.ppt", 0, 0));
    ASSERT_TRUE(m_importer->Import("/talks/deck.ppt", &m_doc, 0));
    deck.slideObjects[0]->SetHook(nullptr, nullptr);
    // The background takes position 1, so a master shape lands one place behind its position on
    // the master. The rectangle moves from 1 to 2, the footer from 3 to 4, the date from 4 to 5
    // and the number from 5 to 6. Place 3 stays free for the body placeholder, which is not drawn
    // but still counts.
    const std::vector<PresImpPlaced> expected = {
        // A title slide: no footer, date or number when the master keeps them off title slides.
        {4, 5, 1}, {2, 1, 2},
        // The footer hidden by the slide; the empty slot still counts in the order.
        {4, 5, 1}, {2, 1, 2}, {2, 3, 5}, {2, 4, 6},
        // The slide's own background instead of the master's, the master's shapes all there.
        {4, 6, 1}, {2, 1, 2}, {2, 2, 4}, {2, 3, 5}, {2, 4, 6},
    };
    EXPECT_EQ(placed, expected);
    // One design record for the three slides; the master and its background read once.
    EXPECT_EQ(m_importer->Engine().DesignCount(), 0u);  // freed with the slide loop
    // Each comparison adds 0 or 1. One read of the master's shapes has to serve all three slides.
    int shapesReads = 0;
    for (const auto& call : master->Calls()) shapesReads += call.name == "Shapes";
    EXPECT_EQ(shapesReads, 1);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Title", "No footer", "Own background"}));
}

// The cancel arrives while the third slide is being read. That slide's page already exists and is
// kept, but its page-added event is not sent, which is why three pages stand against two events.
TEST_F(PresImporterLoopTest, CancelDuringTheThirdSlideKeepsThreePagesAndFails) {
    PresImpDeck deck({u"1", u"2", u"3", u"4", u"5"});
    PresImpWatch watch;
    watch.trigger = "Shapes";
    watch.action = PresImpWatch::Cancel;
    EXPECT_FALSE(Import(deck, watch, 3));
    ASSERT_TRUE(watch.looked);
    EXPECT_EQ(watch.position, 2);  // two slides were done
    EXPECT_EQ(m_doc.GetPageCount(), 3);
    EXPECT_EQ(m_doc.Count(kPDEventPageAdded), 2);
    // A cancelled import has to shut its dialog down as well, leaving no thread behind.
    EXPECT_EQ(m_importer->Engine().m_progressThread, nullptr);
}

// An exception thrown while the second slide is read must not leave Import. It ends in one message
// box that tells the version, the file, how far the import got and the exception's own text.
TEST_F(PresImporterLoopTest, AFailureInsideTheLoopIsReportedAndAnswersFalse) {
    PresImpDeck deck({u"1", u"2", u"3"});
    PresImpWatch watch;
    watch.trigger = "Shapes";
    watch.action = PresImpWatch::Throw;
    EXPECT_FALSE(Import(deck, watch, 2));
    // The first page stays; the second was begun.
    EXPECT_EQ(m_doc.GetPageCount(), 2);
    EXPECT_STREQ(m_doc.FindPageTitle(0), "1");
    auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Orvane KVF Loader");
    EXPECT_EQ(boxes[0].flags, 0x11030u);
    // Searching backwards from position 0 can match only at the start, so this checks how the text
    // begins.
    EXPECT_EQ(boxes[0].text.rfind("KVF loader encountered a fatal exception.", 0), 0u);
    EXPECT_NE(boxes[0].text.find("PowerPoint Version:12, file:/talks/deck.ppt\r\n"), std::string::npos);
    EXPECT_NE(boxes[0].text.find("Number of slides:3, current slide:2\r\n"), std::string::npos);
    EXPECT_NE(boxes[0].text.find("shape reader failed"), std::string::npos);
    // The mark of a running import has to go on the failing path too, or the viewer would seem to
    // be importing from then on.
    EXPECT_EQ(GetPropA(PDGetPropertyWindow(), kPPTImportingProp), nullptr);
}

// A slide's only shape: a text box of one paragraph of one run, in fonts the test fills in.
struct PresImpTextBox {
    // Borrowed from the deck's parts, so a box must not be used after its deck. These four are
    // exposed because the tests add faces and bullet settings to them after construction.
    OfficeScriptObject* run = nullptr;
    OfficeScriptObject* runFont = nullptr;
    OfficeScriptObject* bullet = nullptr;
    OfficeScriptObject* bulletFont = nullptr;

    // Builds the chain from shape to text frame, range, paragraph and run that the text reader
    // walks, and puts it in place of the first slide's shapes. No bullet is shown and no face is
    // named until a test adds them.
    PresImpTextBox(PresImpDeck& deck, const std::u16string& text) {
        run = deck.Part();
        run->SetText("Text", text.c_str());
        // Text positions in the program count from 1, so this run starts at the first character.
        run->SetLong("Start", 1);
        run->SetLong("LanguageID", 1033);
        // The run's bounds are in points. The left of 100 matters: the test of direction marks
        // measures the bullet's place against it.
        run->SetFloat("BoundLeft", 100);
        run->SetFloat("BoundTop", 50);
        run->SetFloat("BoundWidth", 40);
        run->SetFloat("BoundHeight", 24);
        runFont = deck.Part();
        runFont->SetFloat("Size", 20);
        run->SetObject("Font", runFont);
        bullet = deck.Part();
        bulletFont = deck.Part();
        bulletFont->SetFloat("Size", 20);
        bullet->SetObject("Font", bulletFont);
        OfficeScriptObject* format = deck.Part();
        format->SetObject("Bullet", bullet);
        format->SetLong("Alignment", 1);
        format->SetFloat("SpaceWithin", 1);
        OfficeScriptObject* paragraph = deck.Part();
        paragraph->SetText("Text", text.c_str());
        paragraph->SetLong("Length", static_cast<LONG>(text.size()));
        paragraph->SetLong("IndentLevel", 1);
        paragraph->SetObject("ParagraphFormat", format);
        OfficeScriptObject* runs = deck.Part();
        // Runs is scripted in two ways, as a collection that answers Count and as a list that
        // answers an index. Paragraphs is set up the same way below.
        runs->SetLong("Count", 1);
        paragraph->SetObject("Runs", runs);
        paragraph->SetItems("Runs", {run});
        OfficeScriptObject* range = deck.Part();
        OfficeScriptObject* paragraphs = deck.Part();
        paragraphs->SetLong("Count", 1);
        range->SetObject("Paragraphs", paragraphs);
        range->SetItems("Paragraphs", {paragraph});
        OfficeScriptObject* frame = deck.Part();
        frame->SetLong("HasText", -1);
        frame->SetLong("Orientation", 1);
        frame->SetObject("TextRange", range);
        OfficeScriptObject* box = deck.Part();
        box->SetLong("Type", 17);
        box->SetLong("Visible", -1);
        box->SetLong("HasTextFrame", -1);
        box->SetText("Name", u"TextBox 2");
        // A margin of 36 points on either side of a 720-point page leaves the width of 648.
        box->SetFloat("Left", 36);
        box->SetFloat("Top", 36);
        box->SetFloat("Width", 648);
        box->SetFloat("Height", 100);
        box->SetFloat("Rotation", 0);
        box->SetLong("ZOrderPosition", 1);
        box->SetObject("TextFrame", frame);
        OfficeScriptObject* shapes = deck.Part();
        shapes->SetLong("Count", 1);
        shapes->SetItems("Item", {box});
        deck.slideObjects[0]->SetObject("Shapes", shapes);
    }
};

// The text object of the first bullet on a page, null without one.
CPDTextObject* presImpFirstBullet(CPDPage* page) {
    // Walks the object tables in order and stops at the first frame that names a bullet.
    for (WORD t = 0; t < page->GetTableCount(); ++t) {
        CPDObjectTable* table = page->GetTable(t);
        for (int i = 0; i < table->GetObjectCount(); ++i) {
            // The cast gives null for an object that is no shape, and a shape may have no text;
            // both end as a null body and are passed over.
            auto* shape = dynamic_cast<CPDShape*>(table->GetEntry(i)->object);
            CPDTextBody* body = shape && shape->HasText() ? shape->GetTextBody(page) : nullptr;
            if (body) PDFree(body->GetText(false, page));  // reads its paragraphs
            // An empty list stands in for a missing body, so the loop needs no separate test.
            for (CPDTextFrame* f : body ? body->GetFrames() : std::vector<CPDTextFrame*>{}) {
                // A key of 0 means that the frame has no bullet.
                const DWORD key = f->GetFrameInfo() ? f->GetFrameInfo()->bulletTextKey : 0;
                if (key) return dynamic_cast<CPDTextObject*>(page->GetObjectByKey(static_cast<int>(key)));
            }
        }
    }
    return nullptr;
}

// A bullet character that neither its face nor the GB2312 set draws takes the set of the
// face named for other scripts when its face draws it in that set. "Hebrew Sans" is a face
// of the Hebrew set alone, added for the test; the bullet's face, Liberation Sans, has no
// Hebrew letters, so a font of it asked in the Hebrew set is served by a face that has them.
TEST_F(PresImporterLoopTest, ABulletTakesTheSetOfTheOtherScriptsFaceWhenItDrawsTheBulletThere) {
    char folder[] = "/tmp/pres_bullet_face.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    FaceCopyRequest hebrew;
    hebrew.source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    hebrew.target = std::string(folder) + "/hebrew.ttf";
    // The copy is renamed in both of its names, the family name and the PostScript name without a
    // space, so that it is not mistaken for the installed face it was copied from.
    hebrew.names = {{"DejaVu Sans", "Hebrew Sans"}, {"DejaVuSans", "HebrewSans"}};
    // Bit 5 of the first code page field in a font's OS/2 table stands for Hebrew, code page 1255.
    // With no other bit set the copy claims that set alone, whatever glyphs it contains.
    hebrew.codePages1 = 1u << 5;
    ASSERT_TRUE(WriteFaceCopy(hebrew));
    // The call returns the number of faces added, so 0 would mean that the copy was not accepted.
    ASSERT_GE(AddFontResourceA(hebrew.target.c_str()), 1);
    const struct {
        const char16_t* other;
        // 177 is the system's Hebrew character set and 0 the Western one.
        BYTE set;  // of the bullet's font
    } cases[] = {
        {u"Hebrew Sans", 177},
        // A Western face's set does not draw it either: the set is left to the system's.
        {u"DejaVu Sans", 0},
    };
    for (const auto& k : cases) {
        // Copies each 16-bit unit into a char, which keeps these names intact because they are
        // plain ASCII.
        SCOPED_TRACE(std::string(k.other, k.other + std::char_traits<char16_t>::length(k.other)));
        const int before = m_doc.GetPageCount();
        PresImpDeck deck({u"Bullets"});
        PresImpTextBox box(deck, u"Item");
        box.runFont->SetText("Name", u"Liberation Sans");
        box.runFont->SetText("NameOther", u"Arial");
        box.bullet->SetLong("Visible", -1);
        box.bullet->SetLong("Type", 1);
        // The Hebrew letter alef, chosen because the bullet's own face has no glyph for it.
        box.bullet->SetLong("Character", 0x05D0);
        // Makes the bullet use its own font; otherwise the faces set on bulletFont below would not
        // be the ones that count.
        box.bullet->SetLong("UseTextFont", 0);
        box.bullet->SetFloat("RelativeSize", 1);
        box.bulletFont->SetText("Name", u"Liberation Sans");
        box.bulletFont->SetText("NameOther", k.other);
        PresImpWatch watch;
        ASSERT_TRUE(Import(deck, watch));
        ASSERT_EQ(m_doc.GetPageCount(), before + 1);
        CPDPage* page = m_doc.LoadPage(before, false);
        ASSERT_NE(page, nullptr);
        CPDTextObject* shown = presImpFirstBullet(page);
        ASSERT_NE(shown, nullptr);
        CPDStringObject* text = shown->GetStringObject(page);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->GetCount(), 1);
        // The letter itself is stored in UTF-16 in both cases; only the character set of the font
        // differs.
        EXPECT_EQ(static_cast<const char16_t*>(text->GetText())[0], u'\u05D0');
        CPDTextFormatObject* drawn = shown->GetFormatObject(page);
        ASSERT_NE(drawn, nullptr);
        // The casts make a failure print numbers, as a byte would be printed as a character.
        EXPECT_EQ(int(drawn->GetRecord().charset), int(k.set));
    }
    // The face is unregistered before its file is deleted, and the file goes before the folder,
    // because rmdir removes only an empty one.
    RemoveFontResourceA(hebrew.target.c_str());
    std::remove(hebrew.target.c_str());
    rmdir(folder);
}

// A direction mark takes no room: a bullet of one mark stands where its paragraph's text
// starts (the run's left, 100 pt), as a bullet without width would; a letter stands before it.
TEST_F(PresImporterLoopTest, ABulletOfADirectionMarkTakesNoRoom) {
    // The first two characters are the right-to-left and left-to-right marks, which have no width.
    // The letter A is the counterexample, showing that a bullet with width really does move.
    const struct {
        LONG character;
        bool marks;
    } cases[] = {{0x200F, true}, {0x200E, true}, {'A', false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.character);
        const int before = m_doc.GetPageCount();
        PresImpDeck deck({u"Marks"});
        PresImpTextBox box(deck, u"Item");
        box.runFont->SetText("Name", u"Liberation Sans");
        box.bullet->SetLong("Visible", -1);
        box.bullet->SetLong("Type", 1);
        box.bullet->SetLong("Character", k.character);
        box.bullet->SetLong("UseTextFont", 0);
        box.bullet->SetFloat("RelativeSize", 1);
        box.bulletFont->SetText("Name", u"Liberation Sans");
        PresImpWatch watch;
        ASSERT_TRUE(Import(deck, watch));
        ASSERT_EQ(m_doc.GetPageCount(), before + 1);
        CPDPage* page = m_doc.LoadPage(before, false);
        ASSERT_NE(page, nullptr);
        CPDTextObject* shown = presImpFirstBullet(page);
        ASSERT_NE(shown, nullptr);
        CPDStringObject* text = shown->GetStringObject(page);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->GetCount(), 1);
        EXPECT_EQ(static_cast<const char16_t*>(text->GetText())[0], static_cast<char16_t>(k.character));
        // Positions on the page are in twentieths of a point, so the run's left of 100 points is
        // 2000. A mark stands exactly there, while the A has to start further left to fit before
        // the text.
        if (k.marks)
            EXPECT_EQ(shown->GetRecord().x, 100 * 20);
        else
            EXPECT_LT(shown->GetRecord().x, 100 * 20);
    }
}

// A run without a face of its own is the program's to draw (through its picture of the run)
// when its far-east face draws it in that face's own set, another than the run's.
TEST_F(PresImporterLoopTest, AnUnnamedRunIsTheProgramsWhenItsFarEastFacesOwnSetDrawsIt) {
    const struct {
        const char16_t* farEast;
        bool programs;
    } cases[] = {
        {u"WenQuanYi Zen Hei", true},  // of GB2312 first, and it has the letters
        {u"DejaVu Sans", false},       // of the Western set first, the run's own
        {u"No Such Face 12345", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.farEast, k.farEast + std::char_traits<char16_t>::length(k.farEast)));
        PresImpDeck deck({u"Text"});
        // Two Cyrillic letters, which all the faces concerned are judged by.
        PresImpTextBox box(deck, u"\u0416\u0438");
        // The far-east name is the only face the run gives; there is no Name member at all.
        box.runFont->SetText("NameFarEast", k.farEast);
        // Gives the importer something to find when it asks for the run's picture; the request
        // itself is what the test looks for.
        box.run->SetObject("Characters", deck.Part());
        PresImpWatch watch;
        ASSERT_TRUE(Import(deck, watch));
        // The program's picture of the run is asked for through the run's characters.
        EXPECT_EQ(box.run->LastCall("Characters") != nullptr, k.programs);
    }
}

// A 2 x 1 PNG whose pixels are all opaque: the PNG module answers 0, its absence 1.
const unsigned char kPresImpOpaquePng[] = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 2,
                                           0, 0, 0, 1, 8, 6, 0, 0, 0, 244, 34, 127, 138, 0, 0, 0, 14, 73, 68, 65,
                                           84, 120, 156, 99, 248, 207, 192, 0, 66, 255, 1, 15, 249, 3, 253, 133,
                                           17, 153, 118, 0, 0, 0, 0, 73, 69, 78, 68, 174, 66, 96, 130};

// A host that never loaded the picture modules (the viewer's start-up does) still gets pages
// whose pictures pack, code and draw: the import loads the modules itself.
TEST_F(PresImporterLoopTest, TheImportLoadsThePictureModulesItsPagesNeed) {
    // Drops modules that an earlier test may have loaded; otherwise the checks below would pass
    // without the import having loaded anything.
    PDFreeImageLibraries();
    PresImpDeck deck({u"Pictures"});
    PresImpWatch watch;
    ASSERT_TRUE(Import(deck, watch));
    EXPECT_EQ(m_doc.GetPageCount(), 1);
    EXPECT_EQ(PDIsPngTransparent(kPresImpOpaquePng, sizeof kPresImpOpaquePng), 0) << "the PNG module";
    // One buffer serves two checks: 4096 equal bytes for the packer, and the pixels of an 8 by 8
    // picture at 24 bits, which needs 8 rows of 24 bytes, 192 in all.
    const std::vector<uint8_t> zeros(4096, 0);
    EXPECT_FALSE(PDPackBytes(zeros.data(), static_cast<uint32_t>(zeros.size())).empty()) << "the packer";
    EXPECT_FALSE(PDJpegCompressDib(8, 8, 24, nullptr, zeros.data(), 75).empty()) << "the JPEG codec";
}

// When a picture module cannot be loaded from beside the viewer the import says which and makes
// no page, rather than pages whose pictures draw as nothing.
TEST_F(PresImporterLoopTest, WithoutAPictureModuleTheImportSaysSoAndMakesNoPage) {
    // Modules that are already loaded would hide the missing file, so the import has to start
    // without them.
    PDFreeImageLibraries();
    // A viewer module in a folder holding the packer alone.
    char program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(GetModuleHandleA(nullptr), program, MAX_PATH);
    // A result of 0 means failure, and a result equal to the buffer size means that the path was
    // cut off; a folder taken from either would be wrong.
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    std::string folder(program);
    // Keeps the last slash, so that a file name can be appended directly.
    folder.erase(folder.rfind('/') + 1);
    const std::string lonely = m_folder + "/MBPACK.so";
    ASSERT_TRUE(CopyFileA((folder + "MBPACK.so").c_str(), lonely.c_str(), FALSE));
    // Any module will do as the viewer, since what counts is the folder its file lies in. Using
    // the packer's own copy means that no other file has to be put there.
    HMODULE viewer = LoadLibraryA(lonely.c_str());
    ASSERT_NE(viewer, nullptr);
    PDSetModuleInstance(viewer);
    PresImpDeck deck({u"Pictures"});
    PresImpWatch watch;
    const bool imported = Import(deck, watch);
    // The viewer module is unset before its library is freed, so that the handle is not kept
    // beyond the module's life.
    PDSetModuleInstance(nullptr);
    PDFreeImageLibraries();
    FreeLibrary(viewer);
    EXPECT_FALSE(imported);
    EXPECT_EQ(m_doc.GetPageCount(), 0);
    auto boxes = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Orvane KVF Loader");
    // The box names the module that could not be loaded and the viewer it was looked for beside,
    // which is what a user needs to repair the installation.
    EXPECT_NE(boxes[0].text.find("MBJPEG60"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(lonely), std::string::npos) << boxes[0].text;
}

// Drives the dialog's functions directly on an engine, without an importer, in the order an import
// uses them: start, name, range, steps, stop.
TEST_F(PresImporterTest, ProgressDialogShowsTheNameAndTheLowBitsOfTheRange) {
    CPPTImporter engine;
    StartProgressThread(&engine);
    HANDLE thread = engine.m_progressThread;
    ASSERT_NE(thread, nullptr);
    StartProgressThread(&engine);  // one is running: nothing changes
    EXPECT_EQ(engine.m_progressThread, thread);
    const std::string name = std::string(56, 'n') + ".ppt";  // 60 characters
    // Only the file name is shown; the folder does not have to exist.
    SendProgressFileName(&engine, ("/absent/folder/" + name).c_str());
    // The dialog is made on a thread of its own, yet the window has to be there as soon as the
    // name has been sent, so no further waiting is done here.
    HWND window = engine.m_progressWindow.load();
    ASSERT_NE(window, nullptr);
    char text[400] = {};
    GetDlgItemTextA(window, kImportProgressTextId, text, sizeof text);
    // A name of 60 characters is too long and is cut to its first 47 with three dots, 50 in all.
    // The dots after the space belong to the message and not to the name.
    EXPECT_EQ(std::string(text), "Importing " + name.substr(0, 47) + "... ...");
    // The bar's range message carries each limit in 16 bits, so 70000 arrives as 70000 - 65536 =
    // 4464.
    SetProgressRange(&engine, 70000);
    EXPECT_EQ(SendDlgItemMessageA(window, kImportProgressBarId, PBM_GETRANGE, FALSE, 0), 4464);
    EXPECT_EQ(SendDlgItemMessageA(window, kImportProgressBarId, PBM_GETPOS, 0, 0), 0);
    StepProgress(&engine);
    StepProgress(&engine);
    EXPECT_EQ(SendDlgItemMessageA(window, kImportProgressBarId, PBM_GETPOS, 0, 0), 2);
    // By the time the call returns the window is destroyed and the thread forgotten, so the engine
    // could start a new dialog.
    StopProgressThread(&engine);
    EXPECT_EQ(engine.m_progressThread, nullptr);
    EXPECT_FALSE(IsWindow(window));
    // Closing the dialog from the program must not look like a cancel by the user.
    EXPECT_EQ(engine.m_cancel.load(), 0);
}

// The calls the user-interface library logged since the last take that make, attach or unmake
// skins (its other calls are the parts' turns at messages).
std::vector<mbui::Call> presSkinCalls() {
    // Loaded once and kept, so that the log and the function that reads it stay available from one
    // call to the next. Without the library or its export the result is simply an empty list.
    static HMODULE s_library = LoadLibraryA(mbui::kLibraryName);
    auto take = s_library ? reinterpret_cast<mbui::TakeCalls>(
                                reinterpret_cast<void (*)()>(GetProcAddress(s_library, mbui::kTakeCallsName)))
                          : nullptr;
    std::vector<mbui::Call> calls;
    mbui::Call batch[16];
    // A take hands over at most 16 calls, so it is repeated until nothing is left. Each call of
    // this function therefore also empties the log.
    while (int taken = take ? take(batch, 16) : 0) {
        for (int i = 0; i < taken; ++i) {
            switch (batch[i].ordinal) {
            case mbui::kConstructBackground:
            case mbui::kConstructFrame:
            case mbui::kConstructControlColour:
            case mbui::kConstructButton:
            case mbui::kButtonAttach:
            case mbui::kButtonSetStyle:
            case mbui::kButtonSetOption:
            case mbui::kDestroyButton:
            case mbui::kDestroyControlColour:
            case mbui::kDestroyFrame:
            case mbui::kDestroyBackground:
                calls.push_back(batch[i]);
                break;
            default:
                break;
            }
        }
    }
    return calls;
}

// The progress dialog wears the maker's look: its three parts made in order with their colours,
// the Cancel button skinned when the window is made, and everything unmade when it goes.
TEST_F(PresImporterTest, ProgressDialogWearsItsSkinPartsAndASkinnedCancelButton) {
    ASSERT_NE(LoadLibraryA(mbui::kLibraryName), nullptr);
    // Called for its effect of emptying the log, so that skins made by earlier tests are not
    // counted here.
    presSkinCalls();
    CPPTImporter engine;
    StartProgressThread(&engine);
    SendProgressFileName(&engine, "/absent/deck.ppt");
    HWND window = engine.m_progressWindow.load();
    ASSERT_NE(window, nullptr);
    const std::vector<mbui::Call> made = presSkinCalls();
    std::vector<WORD> ordinals;
    for (const mbui::Call& c : made) ordinals.push_back(c.ordinal);
    // The order is part of the rule: background, frame and control colour come before the button,
    // and the button is attached to its control before its style and option are set.
    ASSERT_EQ(ordinals, (std::vector<WORD>{mbui::kConstructBackground, mbui::kConstructFrame,
                                           mbui::kConstructControlColour, mbui::kConstructButton, mbui::kButtonAttach,
                                           mbui::kButtonSetStyle, mbui::kButtonSetOption}));
    EXPECT_EQ(made[0].args[2], 0xE7E7E7u);
    EXPECT_EQ(made[1].args[2], 0xCC6600u);
    EXPECT_EQ(made[2].args[2], 0xE7E7E7u);
    // The button skin goes on the Cancel control, style 3 and option 1.
    EXPECT_EQ(made[4].args[0], made[3].args[0]);
    EXPECT_EQ(made[4].args[1], reinterpret_cast<uintptr_t>(GetDlgItem(window, IDCANCEL)));
    EXPECT_EQ(made[5].args[1], 3u);
    EXPECT_EQ(made[6].args[1], 1u);
    StopProgressThread(&engine);
    // The first take emptied the log, so this one holds only what closing the dialog caused.
    const std::vector<mbui::Call> unmade = presSkinCalls();
    ordinals.clear();
    for (const mbui::Call& c : unmade) ordinals.push_back(c.ordinal);
    // The parts go in the reverse of the order in which they were made.
    ASSERT_EQ(ordinals, (std::vector<WORD>{mbui::kDestroyButton, mbui::kDestroyControlColour, mbui::kDestroyFrame,
                                           mbui::kDestroyBackground}));
    // Each part unmade where it was made.
    EXPECT_EQ(unmade[0].args[0], made[3].args[0]);
    EXPECT_EQ(unmade[1].args[0], made[2].args[0]);
    EXPECT_EQ(unmade[2].args[0], made[1].args[0]);
    EXPECT_EQ(unmade[3].args[0], made[0].args[0]);
}

// Reads lines and shadows whose members are partly mixed, the program's -2 for a selection without
// one common value, and checks what each such answer is turned into.
TEST(PresImporterProps, LineAndShadowFollowTheirFormats) {
    CPPTImporter engine;
    PresImpObject shape = presImpMake();
    PresImpObject line = presImpMake();
    PresImpObject fore = presImpMake();
    fore->SetLong("RGB", 0x0000FF);
    line->SetLong("Style", 1);
    line->SetLong("Visible", -1);
    line->SetLong("DashStyle", -2);
    line->SetFloat("Weight", 2.25f);
    line->SetObject("ForeColor", fore.get());
    // The start has a mixed arrow style but a valid length of 3, so the expected length of 0 shows
    // that the length is not read in that case. The end of the line has a real style, and its
    // length and width are taken over.
    line->SetLong("BeginArrowheadStyle", -2);
    line->SetLong("BeginArrowheadLength", 3);
    line->SetLong("EndArrowheadStyle", 2);
    line->SetLong("EndArrowheadLength", 3);
    line->SetLong("EndArrowheadWidth", 1);
    shape->SetObject("Line", line.get());
    ImportedLine l = engine.ImportLineFormat(shape.get(), nullptr, 1);
    EXPECT_EQ(l.dashStyle, 1);  // mixed
    EXPECT_EQ(l.style, 1);
    EXPECT_EQ(l.weight, 2.25f);
    EXPECT_EQ(l.foreColor, 0x0000FFu);
    EXPECT_EQ(l.beginArrowStyle, -2);
    EXPECT_EQ(l.beginArrowLength, 0);  // not read behind a mixed style
    EXPECT_EQ(l.endArrowStyle, 2);
    EXPECT_EQ(l.endArrowLength, 3);
    EXPECT_EQ(l.endArrowWidth, 1);
    // For import kind 32 no line is made at all: the same line that was read above now answers -2
    // throughout.
    ImportedLine none = engine.ImportLineFormat(shape.get(), nullptr, 32);  // a metafile picture
    EXPECT_EQ(none.dashStyle, -2);
    EXPECT_EQ(none.style, -2);
    EXPECT_EQ(none.pattern, -2);

    // A mixed shadow type is judged by its offset. With both offsets 0 there is no shadow, -2;
    // with either one not 0 it is a shadow of unknown type, -1, as for 3, 0 and for 0, -1. A plain
    // type such as 2 is kept whatever the offset, and an invisible shadow is none.
    struct {
        LONG visible;
        LONG type;
        float x, y;
        LONG expected;
    } const shadows[] = {
        {-1, -2, 0, 0, -2}, {-1, -2, 3, 0, -1}, {-1, -2, 0, -1, -1}, {-1, 2, 0, 0, 2}, {0, 2, 3, 3, -2},
    };
    for (const auto& c : shadows) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.x << " " << c.y);
        PresImpObject shadow = presImpMake();
        shadow->SetLong("Visible", c.visible);
        shadow->SetLong("Type", c.type);
        shadow->SetFloat("OffsetX", c.x);
        shadow->SetFloat("OffsetY", c.y);
        shadow->SetLong("Obscured", -1);
        shape->SetObject("Shadow", shadow.get());
        ImportedShadow sh = engine.ImportShadowFormat(shape.get(), nullptr, 1);
        EXPECT_EQ(sh.type, c.expected);
        // Without a shadow the remaining fields stay 0, even though the program would have
        // answered them.
        EXPECT_EQ(sh.obscured, c.expected == -2 ? 0 : -1);
        EXPECT_EQ(sh.offsetX, c.expected == -2 ? 0.0f : c.x);
    }
}

// Checks how an action, an address and a slide reference combine into one kind. A found slide
// alone gives 14, a found slide with an address 13, an address or a link without a known slide 7,
// and a link action without a Hyperlink object 255.
TEST(PresImporterProps, ActionsAndHyperlinksFindTheirSlides) {
    CPPTImporter engine;
    // The ids are deliberately out of order. A target is the place of the id in this list, counted
    // from 0: "300,2,Second" leads to 1 and "257,3,Third" to 2, so it is the id in front that
    // decides and not the number behind it.
    const LONG ids[] = {256, 300, 257};
    engine.SetSlideIds(ids, 3);
    struct {
        LONG action;
        const char16_t* address;     // null: no member
        const char16_t* subAddress;  // null: no member
        bool hyperlink;
        LONG kind;
        LONG target;
        const char16_t* text;
    } const cases[] = {
        {7, nullptr, u"300,2,Second", true, 14, 1, nullptr},
        {7, u"http://example.test/", u"257,3,Third", true, 13, 2, u"http://example.test/"},
        {7, u"http://example.test/", u"999,9,Gone", true, 7, 0, u"http://example.test/"},
        {7, u"", nullptr, true, 7, 0, nullptr},
        {7, u"a.ppt", nullptr, false, 255, 0, nullptr},
        {3, nullptr, nullptr, false, 3, 0, nullptr},
        {-2, nullptr, nullptr, false, -2, 0, nullptr},
        {8, nullptr, nullptr, false, -2, 0, u"Module1.Run"},
        {11, nullptr, nullptr, false, -2, 0, u"Edit"},
        {10, nullptr, nullptr, false, -2, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        PresImpObject shape = presImpMake();
        PresImpObject settings = presImpMake();
        PresImpObject click = presImpMake();
        PresImpObject link = presImpMake();
        click->SetLong("Action", c.action);
        // Both texts are present in every case, so a null text in the result shows that they are
        // taken only for the actions they belong to: Run for action 8, ActionVerb for action 11.
        click->SetText("Run", u"Module1.Run");
        click->SetText("ActionVerb", u"Edit");
        if (c.address) link->SetText("Address", c.address);
        if (c.subAddress) link->SetText("SubAddress", c.subAddress);
        // One case has an address but no Hyperlink member; the address can then not be reached and
        // does not appear in the result.
        if (c.hyperlink) click->SetObject("Hyperlink", link.get());
        settings->SetItems("Item", {click.get()});
        shape->SetObject("ActionSettings", settings.get());
        // Entry 0 is the action on a click, entry 1 the one on mouse-over. The settings hold the
        // click item alone.
        ImportedAction actions[2];
        engine.ImportActionSettings(shape.get(), actions);
        EXPECT_EQ(actions[0].kind, c.kind);
        EXPECT_EQ(actions[0].targetSlide, c.target);
        if (c.text) {
            ASSERT_NE(actions[0].text, nullptr);
            EXPECT_EQ(std::u16string(actions[0].text), c.text);
        } else {
            EXPECT_EQ(actions[0].text, nullptr);
        }
        EXPECT_EQ(actions[1].kind, -2);  // no mouse-over item
        // The texts belong to the actions and are freed for both entries, whether or not one was
        // filled.
        for (ImportedAction& a : actions) CPPTImporter::FreeAction(&a);
    }
}

// The first character of a pair gives the upper four bits and upper and lower case count the same.
// In "zz9g" the first pair gives 0x00, and the second gives 0x90 because the g counts as 0.
TEST(PresImporterProps, QuickStartDataDecodesTwoCharactersAByte) {
    struct {
        const char16_t* text;
        std::vector<BYTE> bytes;
    } const cases[] = {
        {u"00ff10", {0x00, 0xFF, 0x10}},
        {u"ABcdEf", {0xAB, 0xCD, 0xEF}},
        {u"4a5", {0x4A}},       // an odd last character is dropped
        {u"zz9g", {0x00, 0x90}},  // other characters count as 0
        {u"", {}},
    };
    for (const auto& c : cases) {
        std::u16string text(c.text);
        EXPECT_EQ(DecodeQsHex(text.c_str(), text.size()), c.bytes);
    }
}

// A button's pictures are stored as hexadecimal text in the tags of the group's two items, and the
// shape's own second tag tells how they were stored. They are written to files only for version 9
// and the tag "STORE QS PNG"; other store tags give kind 2 without files, and version 10 reads no
// tags at all.
TEST_F(PresImporterTest, QuickStartButtonsWriteTheirPictures) {
    struct {
        const char* curVer;
        const char16_t* storeTag;
        const char16_t* data1;  // null: no tag
        const char16_t* data2;
        BYTE kind;
        bool file1;
        bool file2;
    } const cases[] = {
        {"PowerPoint.Application.9", u"STORE QS PNG", u"89504e47", u"0102a", 1, true, true},
        {"PowerPoint.Application.9", u"STORE QS ONEPNG", u"ab", nullptr, 2, false, false},
        {"PowerPoint.Application.9", u"STORE QS NONPNG", u"89504e47", nullptr, 2, false, false},
        {"PowerPoint.Application.10", u"STORE QS PNG", u"89504e47", nullptr, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.curVer << " " << c.kind);
        SetCurVer(c.curVer);
        char paths[2][MAX_PATH] = {};
        for (int n = 0; n < 2; ++n) {
            // The files are numbered from 1. A file left by an earlier run is removed first, so
            // that finding one afterwards proves that this case wrote it.
            ASSERT_TRUE(QsPictureFilePath(n + 1, paths[n]));
            std::remove(paths[n]);
        }
        CPPTImporter engine;
        PresImpObject shape = presImpMake();
        PresImpObject tags = presImpMake();
        PresImpObject group = presImpMake();
        PresImpObject items[2] = {presImpMake(), presImpMake()};
        PresImpObject itemTags[2] = {presImpMake(), presImpMake()};
        tags->SetLong("Count", 2);
        tags->SetText("Name", u"ORVANE QS IMAGE BUTTON");
        tags->SetText("Value", u"1");
        shape->SetObject("Tags", tags.get());
        const char16_t* const data[2] = {c.data1, c.data2};
        for (int i = 0; i < 2; ++i) {
            // An item without data has no tags, which is how a button with only one picture looks.
            itemTags[i]->SetLong("Count", data[i] ? 1 : 0);
            itemTags[i]->SetText("Name", i == 0 ? u"STORE QS IMAGE DATA1" : u"STORE QS IMAGE DATA2");
            if (data[i]) itemTags[i]->SetText("Value", data[i]);
            items[i]->SetObject("Tags", itemTags[i].get());
        }
        group->SetLong("Count", 2);
        group->SetItems("Item", {items[0].get(), items[1].get()});
        shape->SetObject("GroupItems", group.get());
        // The shape's tags: the button's name at index 1, the store tag at 2.
        std::pair<OfficeScriptObject*, const char16_t*> hookState{tags.get(), c.storeTag};
        tags->SetHook(
            [](void* context, const char* name, WORD) {
                // The scripted object gives one fixed answer per member, so the hook swaps the
                // name just before the answer is given. It learns the index from the last entry of
                // the log, and so relies on the call being logged before the hook runs.
                auto* t = static_cast<std::pair<OfficeScriptObject*, const char16_t*>*>(context);
                if (strcasecmp(name, "Name") != 0) return;
                const auto& call = t->first->Calls().back();
                bool second = !call.args.empty() && call.args[0].intVal == 2;
                t->first->SetText("Name", second ? t->second : u"ORVANE QS IMAGE BUTTON");
            },
            &hookState);
        BYTE kind = 0;
        ImportedQsTags read = engine.ImportQsImageButtons(shape.get(), nullptr, &kind);
        EXPECT_EQ(kind, c.kind);
        for (int n = 0; n < 2; ++n) {
            bool expected = n == 0 ? c.file1 : c.file2;
            FILE* file = std::fopen(paths[n], "rb");
            EXPECT_EQ(file != nullptr, expected) << n;
            if (file) {
                // 64 bytes are more than any picture in the table holds; the buffer is then cut to
                // what was actually read.
                std::vector<BYTE> bytes(64);
                bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
                std::fclose(file);
                std::u16string text(data[n]);
                // The file has to hold the decoded bytes: "0102a" gives the two bytes 0x01 and
                // 0x02, the odd character being dropped.
                EXPECT_EQ(bytes, DecodeQsHex(text.c_str(), text.size()));
                std::remove(paths[n]);
            }
        }
        // The last character of the version name is enough here, as "9" and "10" end differently.
        if (std::string(c.curVer).back() == '9') {
            ASSERT_EQ(read.count, 2);
            EXPECT_EQ(std::u16string(read.tags[0].name), u"ORVANE QS IMAGE BUTTON");
            EXPECT_EQ(std::u16string(read.tags[1].name), c.storeTag);
            EXPECT_EQ(std::u16string(read.tags[1].value), u"1");
        } else {
            EXPECT_EQ(read.count, 0);
        }
        CPPTImporter::FreeQsTags(&read);
        // The hook points to a local of this loop body and is taken off before that local goes.
        tags->SetHook(nullptr, nullptr);
    }
}

TEST(PresImporterSettings, TransitionAdvanceIsReadOnlyWithAnEffect) {
    // The advance settings and the speed are scripted in all three cases but taken over only with
    // a real effect. Effects 0 and -2 leave them at 0, while 1793 brings them in. The hidden flag
    // is read either way.
    struct {
        LONG entryEffect;
        LONG hidden;
        LONG onClick, onTime, speed;
        float time;
    } const cases[] = {
        {0, -1, 0, 0, 0, 0.0f},
        {-2, 0, 0, 0, 0, 0.0f},
        {1793, 0, 1, 1, 2, 5.5f},
    };
    CPPTImporter engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entryEffect);
        PresImpObject slide = presImpMake();
        PresImpObject transition = presImpMake();
        PresImpObject scheme = presImpMake();
        std::vector<PresImpObject> colors;
        std::vector<IDispatch*> colorItems;
        for (int i = 0; i < 8; ++i) {
            colors.push_back(presImpMake());
            // Eight different colours, from 0x010101 to 0x080808, so that a swapped or shifted
            // index would show.
            colors.back()->SetLong("RGB", 0x010101 * (i + 1));
            colorItems.push_back(colors.back().get());
        }
        scheme->SetItems("Colors", colorItems);
        slide->SetObject("ColorScheme", scheme.get());
        transition->SetLong("EntryEffect", c.entryEffect);
        transition->SetLong("Hidden", c.hidden);
        transition->SetLong("AdvanceOnClick", -1);
        transition->SetLong("AdvanceOnTime", -1);
        transition->SetFloat("AdvanceTime", 5.5f);
        transition->SetLong("Speed", 2);
        slide->SetObject("SlideShowTransition", transition.get());
        ImportedSlide* record = engine.ImportSlideSettings(slide.get(), nullptr, nullptr);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->transition.entryEffect, c.entryEffect);
        // The program's true of -1 is stored as 1, here and in the advance flags.
        EXPECT_EQ(record->transition.hidden, c.hidden ? 1 : 0);
        EXPECT_EQ(record->transition.advanceOnClick, c.onClick);
        EXPECT_EQ(record->transition.advanceOnTime, c.onTime);
        EXPECT_EQ(record->transition.speed, c.speed);
        EXPECT_EQ(record->transition.advanceTime, c.time);
        ImportedColorScheme read{};
        engine.ImportColorScheme(slide.get(), &read);
        EXPECT_EQ(read.valid, 1);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(read.colors[i], 0x010101u * (i + 1)) << i;
        // The record is handed to the caller, who has to free it.
        PDFree(record);
    }
    // Without a slide the answer is still a record, with no effect set, so a caller need not
    // expect null here.
    ImportedSlide* empty = engine.ImportSlideSettings(nullptr, nullptr, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->transition.entryEffect, 0);
    PDFree(empty);
}

// The items are stored in the fixed order date, footer, header, slide number, and the index is the
// only thing that tells them apart afterwards.
TEST(PresImporterSettings, HeadersAndFootersKeepTheirFourItems) {
    CPPTImporter engine;
    PresImpObject slide = presImpMake();
    PresImpObject headers = presImpMake();
    const char* const names[] = {"DateAndTime", "Footer", "Header", "SlideNumber"};
    const char16_t* const texts[] = {u"Today", u"Orvane", nullptr, u"7"};
    std::vector<PresImpObject> items;
    for (int i = 0; i < 4; ++i) {
        items.push_back(presImpMake());
        items.back()->SetLong("Visible", i == 2 ? 0 : -1);
        items.back()->SetLong("UseFormat", -1);
        // All four items answer with a format, but it is kept only for the date; the others stay
        // at 0.
        items.back()->SetLong("Format", 5);
        if (texts[i]) items.back()->SetText("Text", texts[i]);
        headers->SetObject(names[i], items.back().get());
    }
    slide->SetObject("HeadersFooters", headers.get());
    engine.ImportHeadersFooters(slide.get(), nullptr);
    // The result lives inside the engine and this is a reference to it, so its texts are valid
    // only until they are freed below.
    const ImportedHeadersFooters& hf = engine.HeadersFooters();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(hf.items[i].visible, i == 2 ? 0 : 1);
        EXPECT_EQ(hf.items[i].useFormat, 1);
        EXPECT_EQ(hf.items[i].format, i == 0 ? 5 : 0);  // the date's own
        if (texts[i]) {
            ASSERT_NE(hf.items[i].text, nullptr);
            EXPECT_EQ(std::u16string(hf.items[i].text), texts[i]);
        } else {
            EXPECT_EQ(hf.items[i].text, nullptr);
        }
    }
    engine.FreeHeadersFooters();
    // Freeing also clears the pointers, so that nobody can pick up a text that is gone.
    EXPECT_EQ(engine.HeadersFooters().items[0].text, nullptr);
}

// The shape has to pass several tests before its 3-D format is looked at: not on a background, not
// import kind 13 or 32, and not one of the autoshape types 13, 17 and 138. Then the preset is
// asked for, and a preset of 0 or -2 ends the reading before depth and material.
TEST(PresImporterProps, ThreeDIsReadOnlyWhereItCanBeDrawn) {
    struct {
        LONG kind;
        LONG autoShape;
        bool background;
        LONG preset;
        bool asked;  // the preset format is read
        bool read;   // and the rest
    } const cases[] = {
        {1, 1, false, 5, true, true},     {1, 13, false, 5, false, false}, {1, 17, false, 5, false, false},
        {1, 18, false, 5, true, true},    {1, 138, false, 5, false, false}, {1, 137, false, 5, true, true},
        {13, 1, false, 5, false, false},  {32, 1, false, 5, false, false}, {5, 1, false, 5, true, true},
        {1, 1, true, 5, false, false},    {1, 1, false, 0, true, false},   {1, 1, false, -2, true, false},
    };
    CPPTImporter engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.autoShape << " " << c.preset);
        PresImpObject shape = presImpMake();
        PresImpObject threeD = presImpMake();
        threeD->SetLong("Visible", -1);
        threeD->SetLong("PresetThreeDFormat", c.preset);
        threeD->SetFloat("Depth", 36.0f);
        threeD->SetLong("PresetMaterial", 2);
        shape->SetObject("ThreeD", threeD.get());
        // The background mode is a state of the engine that outlasts the call, so it is set anew
        // for each case.
        engine.SetReaderModes(c.background, false);
        ImportedThreeD d = engine.ImportThreeDFormat(shape.get(), nullptr, c.kind, c.autoShape);
        bool asked = threeD->LastCall("PresetThreeDFormat") != nullptr;
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(d.depth, c.read ? 36.0f : 0.0f);
        EXPECT_EQ(d.material, c.read ? 2 : 0);
        // When the preset was never asked for, the answer is the mixed value -2 and not 0.
        EXPECT_EQ(d.presetFormat, asked ? c.preset : -2);
    }
    EXPECT_EQ(CPPTImporter::HasVisibleThreeD(nullptr), 0);
}

// A dialog that failed must not hold up the import. The calls that would use the window have to
// notice that its thread has ended and return, and stopping still tidies up. The resource module
// freed here is loaded again by the fixture's SetUp in later tests.
TEST(PresImporterProgress, ADialogThatCannotBeMadeCostsNoWait) {
    // No resource module holds the template: the thread ends at once.
    PDResource::FreeResourceDll();
    CPPTImporter engine;
    // Taken before the thread starts, so that a wait in any of the four calls below is included in
    // the measured time.
    DWORD start = GetTickCount();
    StartProgressThread(&engine);
    SendProgressFileName(&engine, "/talks/deck.ppt");
    SetProgressRange(&engine, 3);
    StopProgressThread(&engine);
    // Waiting for a window would last its five seconds.
    EXPECT_LT(GetTickCount() - start, 5000u);
    EXPECT_EQ(engine.m_progressThread, nullptr);
    EXPECT_EQ(engine.m_progressWindow.load(), nullptr);
}

// Whether a fill can be kept depends on its type, the program's version, the transparency and the
// text. A fill that cannot be kept gives kind -2 and turns the whole shape into a picture, import
// kind 13 or 32. With version 10, for example, a gradient on a shape without text frame ends as
// 13, while one on a shape with text stays a gradient of kind 9.
TEST_F(PresImporterTest, FillsBecomeTheirKindsOrTurnTheShapeIntoAPicture) {
    struct {
        const char* name;
        int version;
        LONG fillType;
        LONG visible;
        float transparency;
        LONG hasTextFrame;  // -1 with text, 1 without
        float rotation;
        LONG presetTexture;
        bool textFound;
        LONG importKind;    // given
        LONG kind;          // fill kind made
        LONG shapeKind;     // import kind afterwards
        // Set when the shape becomes kind 32 although its fill was transparent: a texture of 0.3
        // gives 1, and an opaque picture under version 10 gives 0.
        LONG dropped;
    } const cases[] = {
        {"solid", 9, 1, -1, 0.25f, 0, 0, 0, false, 1, 1, 1, 0},
        {"invisible", 9, 1, 0, 0, 0, 0, 0, false, 1, -2, 1, 0},
        {"metafile shape", 9, 1, -1, 0, 0, 0, 0, false, 32, -2, 32, 0},
        {"pattern 12", 12, 2, -1, -0.5f, 0, 0, 0, false, 1, 11, 1, 0},
        {"gradient 9", 9, 3, -1, 0, 0, 0, 0, false, 1, 3, 1, 0},
        {"gradient 10 plain", 10, 3, -1, 0, 0, 0, 0, false, 1, -2, 13, 0},
        {"gradient 10 text", 10, 3, -1, 0, -1, 0, 0, false, 1, 9, 1, 0},
        {"gradient 10 turned frame", 10, 3, -1, 0, 1, 45, 0, false, 1, 9, 1, 0},
        {"texture 9", 9, 4, -1, 0.3f, 0, 0, 5, false, 1, -2, 32, 1},
        {"texture 11 user", 11, 4, -1, 0, -1, 0, -2, false, 1, -2, 13, 0},
        {"texture 11 clear text", 11, 4, -1, 0.05f, -1, 0, 5, true, 1, -2, 32, 1},
        {"texture 11 see-through text", 11, 4, -1, 0.5f, -1, 0, 5, true, 1, -2, 13, 0},
        {"texture 10 preset no frame", 10, 4, -1, 0, 0, 0, 5, false, 1, -2, 13, 0},
        {"texture 10 user turned", 10, 4, -1, 0, 0, 30, -2, false, 1, -2, 13, 0},
        {"picture 11", 11, 6, -1, 0, 0, 0, 0, false, 1, -2, 13, 0},
        {"picture 9 see-through", 9, 6, -1, 0.2f, 0, 0, 0, false, 1, -2, 32, 1},
        {"picture 10", 10, 6, -1, 0, 0, 0, 0, false, 1, -2, 32, 0},
        {"background", 9, 5, -1, 0, 0, 0, 0, false, 1, 5, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The version decides many of the rows, so it is written before the engine is made.
        SetCurVer(("PowerPoint.Application." + std::to_string(c.version)).c_str());
        CPPTImporter engine;
        PresImpObject shape = presImpMake();
        PresImpObject fill = presImpMake();
        PresImpObject fore = presImpMake();
        PresImpObject frame = presImpMake();
        fore->SetLong("Type", 2);
        fore->SetLong("SchemeColor", 5);
        fore->SetLong("RGB", 0x0000FF);
        fill->SetLong("Type", c.fillType);
        fill->SetLong("Visible", c.visible);
        fill->SetFloat("Transparency", c.transparency);
        fill->SetObject("ForeColor", fore.get());
        // The members of all fill types are scripted every time, so what is read depends on the
        // type alone and not on what happens to be there.
        fill->SetLong("Pattern", 7);
        fill->SetLong("GradientColorType", 1);
        fill->SetFloat("GradientDegree", 0.75f);
        fill->SetLong("PresetTexture", c.presetTexture);
        shape->SetObject("Fill", fill.get());
        shape->SetLong("HasTextFrame", c.hasTextFrame ? -1 : 0);
        // The table's 1 means a frame that exists but holds no text. A turned shape of that sort
        // keeps its gradient, as the row with 45 degrees shows.
        frame->SetLong("HasText", c.hasTextFrame == -1 ? -1 : 0);
        shape->SetObject("TextFrame", frame.get());
        shape->SetFloat("Rotation", c.rotation);
        ImportedShape record{};
        record.importKind = c.importKind;
        // Starts as flipped, so that the change to 0 can be seen when the shape becomes a picture
        // of kind 13; in all other rows the flip stays.
        record.horizontalFlip = -1;
        ShapeImportInfo info{};
        info.textFound = c.textFound ? 1 : 0;
        ImportedFill read = engine.ImportFillFormat(shape.get(), nullptr, &record, &info);
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(record.importKind, c.shapeKind);
        EXPECT_EQ(record.droppedFillTransparent, c.dropped);
        EXPECT_EQ(info.pictureMode, c.shapeKind == 13 ? 255 : 0);
        EXPECT_EQ(record.horizontalFlip, c.shapeKind == 13 ? 0 : -1);
        if (c.kind == 1) {
            EXPECT_EQ(read.fore.type, 2);
            EXPECT_EQ(read.fore.schemeIndex, 5);
            EXPECT_EQ(read.fore.color, 0x0000FFu);
            EXPECT_EQ(read.transparency, c.transparency);
        }
        if (c.kind == 11) {
            EXPECT_EQ(read.pattern, 7);
            EXPECT_EQ(read.fore.color, 0x0000FFu);
            EXPECT_EQ(read.transparency, 0.0f);  // negative read as 0
            EXPECT_EQ(read.marker, 2);
        }
        if (c.kind == 3 || c.kind == 9) {
            EXPECT_EQ(read.gradientDegree, 0.75f);
            // The two gradient kinds differ in their marker as well: 3 for kind 9 and 0 for kind
            // 3.
            EXPECT_EQ(read.marker, c.kind == 9 ? 3 : 0);
        }
        // A shape that already comes in as a metafile picture has no fill of its own to read, so
        // the program is not even asked for the type.
        if (c.importKind == 32) {
            EXPECT_EQ(fill->LastCall("Type"), nullptr);
        }
    }
}

// When the text reader has already fetched the fill object, the fill reader uses that one, which
// saves a second request to the program.
TEST_F(PresImporterTest, AFillTheTextReaderFetchedIsTakenAndForgotten) {
    SetCurVer("PowerPoint.Application.9");
    CPPTImporter engine;
    PresImpObject shape = presImpMake();
    // A plain pointer on purpose: the reader takes this reference over and releases it, and an
    // owning pointer here would release it a second time.
    OfficeScriptObject* cached = OfficeScriptObject::Create();
    PresImpObject fore = presImpMake();
    fore->SetLong("RGB", 0x00FF00);
    cached->SetObject("ForeColor", fore.get());
    ImportedShape record{};
    record.importKind = 1;
    ShapeImportInfo info{};
    info.fill = cached;  // the info's reference passes to the reader
    // The type travels with the object, so the reader does not ask for it; the cached fill has no
    // Type member to answer with.
    info.fillType = 1;
    ImportedFill read = engine.ImportFillFormat(shape.get(), nullptr, &record, &info);
    EXPECT_EQ(read.kind, 1);
    EXPECT_EQ(read.fore.color, 0x00FF00u);
    // Nulled because the reference has been used up; a later release of the info must not touch
    // the object again.
    EXPECT_EQ(info.fill, nullptr);
    EXPECT_EQ(shape->LastCall("Fill"), nullptr);
}

}  // namespace
