// The importer's services around the import: the gate, the scan for the viewer's own embedded
// objects, the add-ins, opening the file, and the forwarding importer the application holds.
#include "pres_importer.h"

#include <strings.h>

#include <cstring>
#include <new>
#include <string>

#include "../model/memory.h"
#include "win32/time.h"
#include "win32/registry.h"

namespace {

// Wraps the import engine for the application: it decides whether importing is allowed, opens
// presentations through the automation session, looks for the viewer's own OLE objects and
// switches add-ins on and off. The outer importer holds one engine and forwards to it, and the
// engine works through its automation member, so opening, scanning and add-in calls share one
// session. That session has to be started before a file is opened or add-ins are listed, and
// shutting down resets it. The host pointer here is shared by all importers and is not owned.
IPDImportHost* g_importHost = nullptr;

constexpr char kImporterOwnAddIn[] = "ORVANEPD";
constexpr char kImporterMakerAddIn[] = "orvane";
const char* const kImporterKeptAddIns[] = {"PDFMaker", "PDFMakerA"};
const char* const kImporterOwnProgIds[] = {"OrvaneObj.OrvaneObj", "OrvaneKVFObject.OrvaneKVFObject"};
constexpr size_t kImporterProgIdMax = 255;
constexpr LONG kImporterOleObject = 7;
constexpr LONG kImporterOleControl = 12;

// Releases the held interface on scope exit, so the loops below can `continue` or return early
// without leaking. It has no reference counting of its own: a copy would release the same pointer
// twice, and filling `p` a second time would lose the first pointer.
struct ImporterDispatch {
    IDispatch* p = nullptr;
    ~ImporterDispatch() {
        if (p) p->Release();
    }
};

// A missing key, a missing value, a type other than REG_DWORD or a wrong size all read as 0, so
// callers cannot tell an absent switch from one set to 0.
DWORD importerSwitch(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPPTImporterKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : 0;
}

// The component registry's mark that the viewer is opening a presentation.
void importerMarkReading(DWORD value) {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\KVF\\Components", &key) != ERROR_SUCCESS) return;
    RegSetValueExA(key, "PDRead", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// The caller still owns `text` and must free it. A failed conversion gives an empty string, which
// matches none of the known names.
std::string importerAnsi(BSTR text) {
    char buffer[kImporterProgIdMax + 1] = {};
    return CPPTAutomation::WideToAnsi(text, buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The ProgID cut at its last dot (a dot in the first position does not count), compared over
// each literal's full length.
bool importerIsOwnProgId(const std::string& progId) {
    // "OrvaneObj.OrvaneObj.1" is cut to "OrvaneObj.OrvaneObj", whose 19 characters match the first
    // literal. Only the literal's length is compared, so a longer name that begins with it matches
    // too.
    std::string cut = progId.substr(0, kImporterProgIdMax);
    size_t dot = cut.rfind('.');
    if (dot != std::string::npos && dot > 0) cut.resize(dot);
    for (const char* own : kImporterOwnProgIds) {
        size_t n = std::strlen(own);
        if (cut.size() >= n && strncasecmp(cut.c_str(), own, n) == 0) return true;
    }
    return false;
}

bool importerShapeIsOwn(IDispatch* shapes, int index) {
    ImporterDispatch shape;
    if (!CPPTAutomation::CallShapesItem(index, shapes, &shape.p) || !shape.p) return false;
    LONG type = CPPTAutomation::GetType(shape.p);
    // Only embedded objects and OLE controls go on to the OLE format; other shapes have no ProgID
    // to read.
    if (type != kImporterOleObject && type != kImporterOleControl) return false;
    ImporterDispatch format;
    if (!CPPTAutomation::GetOLEFormat(shape.p, &format.p) || !format.p) return false;
    BSTR progId = CPPTAutomation::GetProgID(format.p);
    std::string text = importerAnsi(progId);
    SysFreeString(progId);
    return importerIsOwnProgId(text);
}

VARIANT importerBool(bool on) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = on ? 1 : 0;
    return v;
}

enum class ImporterAddInKind { Kept, Own, Maker, Other };

// Name comparison ignores case. An add-in whose name is null or cannot be converted counts as
// Other, so DisableOtherAddIns switches it off.
ImporterAddInKind importerAddInKind(IDispatch* addIn) {
    BSTR name = CPPTAutomation::GetName(addIn);
    if (!name) return ImporterAddInKind::Other;
    std::string text = importerAnsi(name);
    SysFreeString(name);
    for (const char* kept : kImporterKeptAddIns)
        if (strcasecmp(text.c_str(), kept) == 0) return ImporterAddInKind::Kept;
    if (strcasecmp(text.c_str(), kImporterOwnAddIn) == 0) return ImporterAddInKind::Own;
    if (strcasecmp(text.c_str(), kImporterMakerAddIn) == 0) return ImporterAddInKind::Maker;
    return ImporterAddInKind::Other;
}

// Loaded, then AutoLoad.
void importerSwitchAddIn(IDispatch* addIn, bool on) {
    VARIANT v = importerBool(on);
    CPPTAutomation::PutLoaded(addIn, v);
    // AutoLoad decides whether the program loads the add-in at its next start, so the change
    // outlasts this session.
    CPPTAutomation::PutAutoLoad(addIn, v);
}

}  // namespace

void PDSetImportHost(IPDImportHost* host) { g_importHost = host; }
IPDImportHost* PDGetImportHost() { return g_importHost; }

// Gives null when memory runs out. The caller owns the result and hands it back through
// ReleasePresentationImporter.
IPresentationImporter* PresentationImporterFactory() { return new (std::nothrow) PresentationImporter(); }

// Clears the caller's pointer after deleting, so a second call with the same holder does nothing.
void ReleasePresentationImporter(IPresentationImporter** holder, bool shutDownFirst) {
    if (!holder || !*holder) return;
    if (shutDownFirst) (*holder)->Shutdown();
    delete *holder;
    *holder = nullptr;
}

bool PresentationImporter::Shutdown() {
    m_engine.ShutdownPresentationProgram();
    return true;
}
bool PresentationImporter::Import(const char* path, CPDDocument* document, BYTE flag) {
    return m_engine.ImportPresentation(path, document, flag);
}
void PresentationImporter::SetOption(BYTE option) { m_engine.SetOption(option); }
bool PresentationImporter::InstallAddIn(const char* path) { return m_engine.InstallAddIn(path); }
bool PresentationImporter::DisableOtherAddIns() { return m_engine.DisableOtherAddIns(); }
bool PresentationImporter::RestoreOtherAddIns() { return m_engine.RestoreOtherAddIns(); }
bool PresentationImporter::Open(const char* path, BYTE useActive, BYTE closeFirst) {
    return m_engine.StartAndOpen(path, useActive != 0, closeFirst != 0);
}
int PresentationImporter::GetVersion() { return m_engine.InstalledVersion(); }
bool PresentationImporter::CanImport() { return m_engine.IsImportAllowed(); }
bool PresentationImporter::HasOwnEmbeddedObjects(const char* path) { return m_engine.HasOwnEmbeddedObjects(path); }
bool PresentationImporter::RemoveAddIn() { return m_engine.RemoveAddIn(); }
bool PresentationImporter::GetAddInPath(char* out) { return m_engine.GetAddInPath(out); }

CPPTImporter::CPPTImporter() : m_animationSeed(GetTickCount()) { ResetPointFile(); }

CPPTImporter::~CPPTImporter() {
    FreeTimeline();
    ClearShapeEntry();
    for (auto& entry : m_textureCache) PDFree(entry.second.data);
    // Iterates over the members' addresses, so that the members themselves are cleared and not
    // copies of them.
    for (IDispatch** master : {&m_slideMaster, &m_titleMaster}) {
        if (*master) (*master)->Release();
        *master = nullptr;
    }
    FreeDesigns();
    if (m_slide) {
        PDFree(m_slide->buffer);
        PDFree(m_slide);
    }
    FreeHeadersFooters();
    SetHyperlinkRanges(nullptr, 0);
    delete[] m_slideIds;
    ResetPointFile();
    m_firstFillKey = -1;
    // Comes last, after the master interfaces obtained through the session have been released.
    m_automation.Reset();
}

int CPPTImporter::ShutdownPresentationProgram() {
    m_automation.Reset();
    return 1;
}

// Versions below 8 are refused, and version 8 needs SupportOffice97 set to nonzero; version 9 and
// later skip that switch. A nonzero TurnOffAnimation refuses the whole import, whatever the
// version.
bool CPPTImporter::IsImportAllowed() {
    int version = m_automation.InstalledVersion();
    if (version < 8) return false;
    if (version == 8 && importerSwitch(kPPTSupportOffice97) == 0) return false;
    return importerSwitch(kPPTTurnOffAnimation) == 0;
}

// StartPresentationProgram reports success as 0. A null path only starts the program. The
// opens-by-automation flag is cleared on each failure and for a null path, so it stays set only
// after a file was opened here.
bool CPPTImporter::StartAndOpen(const char* path, bool useActive, bool closeFirst) {
    if (m_automation.StartPresentationProgram() != 0) {
        m_automation.ClearOpensByAutomation();
        return false;
    }
    if (!path) {
        m_automation.ClearOpensByAutomation();
        return true;
    }
    // Without the flag the method succeeds although `path` has not been opened, so true does not
    // prove that a presentation is open.
    if (!m_automation.OpensByAutomation()) return true;
    if (OpenPresentationFile(path, useActive, closeFirst)) return true;
    m_automation.ClearOpensByAutomation();
    return false;
}

bool CPPTImporter::OpenPresentationFile(const char* path, bool useActive, bool closeFirst) {
    if (!m_automation.GetPresentations()) return false;
    // The mark must go back to 0 whether or not the open succeeds; an early return between the two
    // calls would leave it at 1 in the registry.
    importerMarkReading(1);
    bool opened = m_automation.OpenPresentation(path, useActive, closeFirst);
    importerMarkReading(0);
    // A failure is reported only when the active presentation was not asked for, and only if a
    // host is set.
    if (!opened && !useActive && path)
        if (IPDImportHost* host = PDGetImportHost()) host->ReportLoadError(path);
    return opened;
}

bool CPPTImporter::HasOwnEmbeddedObjects(const char* path) {
    // The null path starts the program alone; the file is then opened directly, which bypasses the
    // flag test in StartAndOpen. A false result can mean that nothing was found, that importing is
    // refused or that opening failed.
    if (!IsImportAllowed() || !StartAndOpen(nullptr, false, false)) return false;
    if (!OpenPresentationFile(path, false, false) || !m_automation.GetSlides()) {
        ShutdownPresentationProgram();
        return false;
    }
    bool found = false;
    int slides = m_automation.GetSlidesCount();
    for (int i = 1; i <= slides && !found; ++i) {
        // Automation collections count from 1. A slide that cannot be read is skipped and does not
        // end the scan, while the first match ends both loops.
        if (!m_automation.CallRange(i)) continue;
        ImporterDispatch shapes;
        if (!CPPTAutomation::GetShapes(m_automation.SlideRange(), &shapes.p)) continue;
        LONG count = CPPTAutomation::GetShapesCount(shapes.p);
        for (LONG k = 1; k <= count && !found; ++k) found = importerShapeIsOwn(shapes.p, static_cast<int>(k));
    }
    // The slide objects are let go before the session they came from is reset.
    m_automation.ReleaseSlide();
    m_automation.ReleaseSlides();
    ShutdownPresentationProgram();
    return found;
}

// Makes sure the viewer's add-in is on and switches off those of kind Other; Kept and Maker
// add-ins stay as they are. An item that cannot be fetched is skipped, and the result is still
// true.
bool CPPTImporter::DisableOtherAddIns() {
    if (!m_automation.GetAddIns()) return false;
    IDispatch* addIns = m_automation.AddIns();
    LONG count = CPPTAutomation::GetCount(addIns);
    for (LONG i = 1; i <= count; ++i) {
        ImporterDispatch addIn;
        if (!CPPTAutomation::CallByNameWithIndex(addIns, static_cast<int>(i), "Item", &addIn.p) || !addIn.p) continue;
        switch (importerAddInKind(addIn.p)) {
        case ImporterAddInKind::Own:
            importerSwitchAddIn(addIn.p, true);
            break;
        case ImporterAddInKind::Other:
            importerSwitchAddIn(addIn.p, false);
            break;
        default:
            break;
        }
    }
    return true;
}

// Works from the names alone, as no earlier state is recorded: each add-in of kind Other is
// switched on, including one that was already off before DisableOtherAddIns ran.
bool CPPTImporter::RestoreOtherAddIns() {
    if (!m_automation.GetAddIns()) return false;
    IDispatch* addIns = m_automation.AddIns();
    LONG count = CPPTAutomation::GetCount(addIns);
    for (LONG i = 1; i <= count; ++i) {
        ImporterDispatch addIn;
        if (!CPPTAutomation::CallByNameWithIndex(addIns, static_cast<int>(i), "Item", &addIn.p) || !addIn.p) continue;
        if (importerAddInKind(addIn.p) == ImporterAddInKind::Other) importerSwitchAddIn(addIn.p, true);
    }
    return true;
}

bool CPPTImporter::InstallAddIn(const char* path) { return m_automation.AddAddIn(path); }

bool CPPTImporter::GetAddInPath(char* out) { return m_automation.FindAddInPath(out); }

// Needs a running application and does not start one. True means the list could be searched, even
// when the add-in was not in it.
bool CPPTImporter::RemoveAddIn() {
    if (!m_automation.Application()) return false;
    ImporterDispatch addIns;
    addIns.p = CPPTAutomation::GetObjectByName(m_automation.Application(), "AddIns");
    if (!addIns.p) return false;
    LONG count = CPPTAutomation::GetCount(addIns.p);
    for (LONG i = 1; i <= count; ++i) {
        ImporterDispatch addIn;
        if (!CPPTAutomation::CallByNameWithIndex(addIns.p, static_cast<int>(i), "Item", &addIn.p) || !addIn.p) continue;
        BSTR name = CPPTAutomation::GetName(addIn.p);
        bool ours = name && strcasecmp(importerAnsi(name).c_str(), kImporterOwnAddIn) == 0;
        SysFreeString(name);
        if (ours) {
            CPPTAutomation::CallRemove(addIns.p, static_cast<int>(i));
            // Removal shifts the later indexes and makes `count` stale, so the loop must stop
            // here.
            break;
        }
    }
    return true;
}

// Depends only on the installed version and reads no registry switch: version 9 gives 0, version
// 10 gives 1.
void CPPTImporter::ReadImportSwitches() { m_animationImport = m_automation.InstalledVersion() >= 10 ? 1 : 0; }

// Either output may be null when it is not wanted. The importer's own size is returned whatever
// `design` is.
void CPPTImporter::GetSlideSize(const void* design, float* width, float* height) const {
    (void)design;  // designs keep their own size once they are read
    if (width) *width = m_slideWidth;
    if (height) *height = m_slideHeight;
}
