// The presentation session over scripted automation objects built from the input: members of
// any type, collections, failing calls, through start, open, the slide walk and the accessors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "../../document/document.h"
#include "../../model/memory.h"
#include "office_script.h"
#include "pres_automation.h"
#include "pres_importer.h"
#include "win32/registry.h"

namespace {

// One input byte modulo the table's length picks a name, so the table must stay within 256 entries
// for each name to be reachable. Inserting or reordering names changes what an existing input
// builds.
const char* const kPresFuzzMembers[] = {"Presentations", "ActivePresentation", "Count", "Item", "Open", "FullName",
                                        "Close", "Slides", "Range", "Shapes", "TextFrame", "TextRange", "Text",
                                        "Left", "Width", "Points", "AutoShapeType", "ColorType", "Quit", "Visible",
                                        "Name", "Type", "Action", "HasTextFrame", "HasText", "PlaceholderFormat",
                                        "SlideID", "PageSetup", "FirstSlideNumber", "SlideShowSettings",
                                        "ShowWithAnimation", "DisplayComments", "HeadersFooters", "DateAndTime",
                                        "Footer", "SlideShowTransition", "EntryEffect", "Hidden", "ColorScheme",
                                        "Colors", "RGB", "AddIns", "Loaded", "AutoLoad", "OLEFormat", "ProgID",
                                        "LanguageSettings", "LanguageID", "SlideMaster", "Height", "Design",
                                        "HasTitleMaster", "Remove", "Add", "Path", "AdvanceTime", "Speed",
                                        "Connector", "ConnectorFormat", "Adjustments", "Nodes", "Fill", "Paragraphs",
                                        "Runs", "Lines", "Characters", "Font", "Ruler", "TabStops", "Levels",
                                        "ParagraphFormat", "Bullet", "Rotation", "GroupItems", "Start", "Length"};
constexpr size_t kPresFuzzMemberCount = sizeof kPresFuzzMembers / sizeof kPresFuzzMembers[0];
constexpr size_t kPresFuzzObjects = 8;

// Hands out the input one byte at a time. Past the end it yields zeros, so callers need no length
// checks and a short input still runs every phase the same way each time.
struct PresFuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t next() { return at < size ? data[at++] : 0; }
    bool more() const { return at < size; }
};

// Borrowed pointer to the current run's first object. The vector in the entry function holds the
// reference, so this is valid only while that run lasts.
IDispatch* g_presFuzzApp = nullptr;

// Importing for another viewer: the import runs without its progress dialog.
struct PresFuzzHost final : IPDImportHost {
    bool IsImporting() override { return true; }
    void ReportLoadError(const char*) override {}
    // Odd kinds answer a word and even kinds a number. Both are literals, so the caller gets
    // nothing to free.
    const char* GetMeetingText(int kind) override { return kind % 2 ? "Meeting" : "7"; }
};

// Texts holding meeting placeholders with words on either side.
const char16_t* const kPresFuzzMeetingTexts[] = {u"[host key]", u"a [meeting name]", u"[password] b\t",
                                                 u"x\t[agenda]\ty", u"[itfn link][host key]"};

// Hands out the current run's root object instead of making a new one. QueryInterface adds the
// reference that the caller later releases.
HRESULT presFuzzCreate(REFIID riid, void** ppv) {
    if (!g_presFuzzApp) return E_FAIL;
    return g_presFuzzApp->QueryInterface(riid, ppv);
}

// Objects refer only to later ones, so the tree has no cycles.
void presFuzzMember(PresFuzzInput& in, std::vector<OfficeScriptObject*>& objects, size_t owner) {
    // The name byte comes first, then the byte choosing the value type, then the bytes of the
    // value. Changing this order changes what an existing input means.
    const char* name = kPresFuzzMembers[in.next() % kPresFuzzMemberCount];
    OfficeScriptObject* o = objects[owner];
    VARIANT v;
    VariantInit(&v);
    switch (in.next() % 11) {
        case 0: o->SetLong(name, static_cast<int8_t>(in.next())); break;
        // Quarter steps give fractions and negatives: byte 0xFF is -1 and becomes -0.25, and the
        // range is -32 to 31.75.
        case 1: o->SetFloat(name, static_cast<float>(static_cast<int8_t>(in.next())) / 4.0f); break;
        case 2:
            v.vt = VT_R8;
            // Stays finite as a double, at most 1.28e302 in magnitude, but any byte other than
            // zero gives a value far outside the range of a float or a LONG.
            v.dblVal = static_cast<int8_t>(in.next()) * 1e300;
            o->Set(name, v);
            break;
        case 3: {
            char16_t text[5] = {};
            size_t n = in.next() % 5;
            for (size_t i = 0; i < n; ++i) {
                // The low byte first, whatever order the compiler evaluates operands in.
                const uint8_t low = in.next();
                const uint8_t high = in.next();
                text[i] = static_cast<char16_t>(low | high << 8);
            }
            // The count is 0 to 4, so the terminator always fits: with 4 characters they fill
            // places 0 to 3 and the zero goes to place 4.
            text[n == 5 ? 4 : n] = 0;
            o->SetText(name, text);
            break;
        }
        case 4:
            v.vt = VT_BOOL;
            // Besides 0 and VARIANT_TRUE (-1), this gives values such as 1 or 2, which a
            // comparison with VARIANT_TRUE would not match.
            v.boolVal = static_cast<VARIANT_BOOL>(static_cast<int8_t>(in.next()));
            o->Set(name, v);
            break;
        case 5: {
            // The target lies 1 to 8 places after the owner. For owner 5, byte 1 links object 7,
            // while byte 3 gives 8, which is past the end, and the member is not set. The last
            // object can therefore never refer to another.
            size_t target = owner + 1 + in.next() % kPresFuzzObjects;
            if (target < objects.size()) o->SetObject(name, objects[target]);
            break;
        }
        case 6: {
            std::vector<IDispatch*> items;
            size_t n = in.next() % 4;
            for (size_t i = 0; i < n; ++i) {
                size_t target = owner + 1 + in.next() % kPresFuzzObjects;
                // A target past the end becomes a null item, so collections with holes occur: for
                // owner 6, byte 0 gives object 7 and byte 1 gives null.
                items.push_back(target < objects.size() ? objects[target] : nullptr);
            }
            o->SetItems(name, items);
            break;
        }
        case 7: o->SetFailing(name); break;
        case 8: {
            ULONG n = in.next() % 4;
            // The low bit chooses float or integer elements, and the length is 0 to 3, so empty
            // arrays are covered too.
            v.vt = VT_ARRAY | (in.next() & 1 ? VT_R4 : VT_I4);
            v.parray = SafeArrayCreateVector(static_cast<VARTYPE>(v.vt & ~VT_ARRAY), 0, n);
            for (LONG i = 0; i < static_cast<LONG>(n); ++i) {
                // Both forms are read whatever the element type, so each element takes two input
                // bytes and the layout does not depend on the type.
                float f = static_cast<int8_t>(in.next()) / 2.0f;
                LONG l = static_cast<int8_t>(in.next());
                SafeArrayPutElement(v.parray, &i, v.vt == (VT_ARRAY | VT_R4) ? static_cast<void*>(&f) : &l);
            }
            o->Set(name, v);
            // Destroys the array created above. The other cases leave nothing in v that needs
            // freeing.
            VariantClear(&v);
            break;
        }
        case 9: o->SetText(name, kPresFuzzMeetingTexts[in.next() % std::size(kPresFuzzMeetingTexts)]); break;
        default: o->Set(name, v); break;  // VT_EMPTY
    }
}

// Must be a writable array: mkdtemp replaces the X characters in place, and the cleanup reads the
// resulting name from here.
char g_presFuzzFolder[] = "/tmp/pres_session_fuzz.XXXXXX";

void presFuzzRemoveFolder() {
    std::string command = std::string("rm -rf '") + g_presFuzzFolder + "'";
    (void)std::system(command.c_str());
}

// A private registry naming the program's version, removed at exit.
void presFuzzRegistry() {
    // Without a private folder nothing is written, so the version key never lands in a registry
    // kept elsewhere.
    if (!mkdtemp(g_presFuzzFolder)) return;
    setenv("PD_REGISTRY_DIR", g_presFuzzFolder, 1);
    std::atexit(presFuzzRemoveFolder);
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, "PowerPoint.Application\\CurVer", &key) != ERROR_SUCCESS) return;
    static const char version[] = "PowerPoint.Application.12";
    // The size counts the terminating zero, as REG_SZ data requires.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(version), sizeof version);
    RegCloseKey(key);
}

}  // namespace

// The input first builds the object graph, and what is left supplies flags and arguments for three
// passes: the automation session, the importer with a document, and each object taken as a shape.
// Each pass has its own block, so its session or engine is destroyed before the objects are
// released.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PresFuzzInput in{data, size};
    std::vector<OfficeScriptObject*> objects;
    for (size_t i = 0; i < kPresFuzzObjects; ++i) objects.push_back(OfficeScriptObject::Create());
    // Each step takes at least three bytes: owner, name and value type. The limit of 64 bounds the
    // graph however long the input is.
    for (int op = 0; op < 64 && in.more(); ++op) presFuzzMember(in, objects, in.next() % kPresFuzzObjects);

    // Registration is done once per process. The factory looks up g_presFuzzApp at each call, so
    // later runs serve their own objects through the same registration.
    static bool registered = false;
    if (!registered) {
        const CLSID clsid = {7, 7, 7, {7, 7, 7, 7, 7, 7, 7, 7}};
        PDRegisterComClass("PowerPoint.Application", clsid, presFuzzCreate);
        presFuzzRegistry();
        registered = true;
    }
    g_presFuzzApp = objects[0];
    {
        CPPTAutomation session;
        session.StartPresentationProgram();
        session.GetPresentations();
        // The flags are read in separate statements because the order in which call arguments are
        // evaluated is not fixed.
        const bool useActive = in.next() & 1;
        const bool closeFirst = in.next() & 1;
        session.OpenPresentation("/data/talk.ppt", useActive, closeFirst);
        if (session.GetSlides()) {
            int count = session.GetSlidesCount();
            // The count comes from a scripted member and can be far larger than the items behind
            // it, so the walk stops at 16. The shape loop below does the same.
            for (int i = 1; i <= count && i <= 16; ++i) {
                if (!session.CallRange(i)) continue;
                IDispatch* shapes = nullptr;
                if (CPPTAutomation::GetShapes(session.SlideRange(), &shapes)) {
                    LONG n = CPPTAutomation::GetShapesCount(shapes);
                    for (LONG k = 1; k <= n && k <= 16; ++k) {
                        IDispatch* shape = nullptr;
                        IDispatch* frame = nullptr;
                        IDispatch* range = nullptr;
                        // Each call needs the object the previous one returned. A failure ends the
                        // chain, the later pointers stay null, and the release loop skips them.
                        if (CPPTAutomation::CallShapesItem(static_cast<int>(k), shapes, &shape) &&
                            CPPTAutomation::GetTextFrame(shape, &frame) && CPPTAutomation::GetTextRange(frame, &range))
                            SysFreeString(CPPTAutomation::GetText(range));
                        for (IDispatch* d : {range, frame, shape})
                            if (d) d->Release();
                    }
                }
                if (shapes) shapes->Release();
            }
        }
        for (OfficeScriptObject* o : objects) {
            PDNodePoint p;
            CPPTAutomation::GetNodePoints(&p, o);
            CPPTAutomation::GetLeft(o);
            CPPTAutomation::GetWidth(o);
            CPPTAutomation::GetAutoShapeType(o);
            CPPTAutomation::GetAction(o);
            // Maps the byte to -128 to 127, so negative colour types are tried as well.
            CPPTAutomation::PutColorType(o, static_cast<LONG>(in.next()) - 128);
            SysFreeString(CPPTAutomation::GetName(o));
        }
    }
    // The importer's services and the slide loop over the same objects.
    {
        // Declared before the document and importer so that it outlives both. The global host
        // pointer is reset before this block ends, or it would point to a destroyed object.
        PresFuzzHost host;
        PDSetImportHost(&host);
        CPDDocument document(nullptr);
        PresentationImporter importer;
        importer.CanImport();
        importer.HasOwnEmbeddedObjects("/data/talk.ppt");
        const BYTE useActive = in.next() & 1;
        const BYTE closeFirst = in.next() & 1;
        importer.Open("/data/talk.ppt", useActive, closeFirst);
        importer.DisableOtherAddIns();
        importer.RestoreOtherAddIns();
        char path[MAX_PATH];
        importer.GetAddInPath(path);
        importer.RemoveAddIn();
        importer.Engine().ImportSlides(&document, 0);
        importer.Import("/data/talk.ppt", &document, 0);
        importer.Shutdown();
        PDSetImportHost(nullptr);
    }
    // Every object as a shape: its kind, its record with text, and its content.
    {
        CPPTImporter engine;
        // Gives versions 8 to 12, so the branches that depend on the installed version are reached
        // without changing the registry.
        engine.Automation().SetInstalledVersion(8 + (in.next() % 5));
        engine.SetOption(in.next() & 1);
        for (OfficeScriptObject* o : objects) {
            ShapeImportInfo info{};
            engine.ClassifyShape(o, nullptr, &info);
            // The record is read with the info that ClassifyShape filled in, so that info is
            // released only after the last use, further down.
            CPPTImporter::FreeShapeRecord(engine.ReadShapeRecord(o, nullptr, &info));
            if (ImportedGeometry* g = CPPTImporter::ImportAutoShapeGeometry(o, nullptr)) {
                // The adjustments are a block of their own, reachable only through g, so they go
                // first.
                PDFree(g->adjustments);
                PDFree(g);
            }
            PDFree(CPPTImporter::ImportConnector(o, nullptr));
            CPPTImporter::GroupHasVisibleItem(o);
            CPPTImporter::ReleaseShapeInfo(&info);
            // The whole shape into the entry, groups opened, contents read.
            LONG id = 1;
            const BYTE qsKind = static_cast<BYTE>(in.next() & 3);
            const BYTE pictureFlag = in.next() & 1;
            engine.ImportShape(o, nullptr, &id, nullptr, false, qsKind, pictureFlag);
            // One engine serves all the objects, so the entry filled by this shape is cleared
            // before the next one is imported.
            engine.ClearShapeEntry();
        }
    }
    // The factory stays registered between runs. Clearing the pointer before the releases makes it
    // fail instead of handing out a freed object.
    g_presFuzzApp = nullptr;
    for (OfficeScriptObject* o : objects) o->Release();
    return 0;
}
