// Presentations into viewer documents: the choice between the program's add-in, the importer
// in this process and the converter module, the hand-over record between viewer instances,
// and the outside import component.
#include <win32/com.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/document_open.h"
#include "../import/emf_plus.h"
#include "../import/pres_importer.h"
#include "../model/archive.h"
#include "../model/file_header.h"
#include "../model/log.h"
#include "../model/memory.h"
#include "../model/message_box.h"
#include "../model/property_window.h"
#include "../model/resource_module.h"
#include "converter_module.h"
#include "dv_app.h"
#include "frames.h"
#include "host_services.h"
#include "importer_header.h"
#include "link_popup.h"
#include "page_view.h"
#include "view_base.h"

namespace {
constexpr UINT kImpMsgBusy = 30033;
constexpr UINT kImpCaptionViewer = 30012;
constexpr UINT kImpMsgLoadError = 11772;
constexpr UINT kImpMsgMissing = 11776;
constexpr UINT kImpMsgOwnObjects = 30029;
constexpr UINT kImpErrorText = 45100;
constexpr UINT kImpErrorCaption = 45101;
constexpr int kImpErrorNoAddIn = 45200;
constexpr int kImpErrorNoConverter = 45102;
constexpr int kImpErrorNoConvertor = 45103;
// Tells the page view to release the importer and its temporary copy.
constexpr UINT kImpMessageRelease = 1125;
constexpr int kImpEventDocumentLoaded = 10139;
constexpr int kImpViewEventLoaded = 10018;
// ImportThroughAddIn returns this after handing the file to the add-in. ConvertPPT tells it apart
// from other results because no document exists yet at that point.
constexpr int kImpOpenResultAddIn = 8;
// Set in a request's options, this makes ImportThroughAddIn open the file itself and not a
// temporary copy.
constexpr DWORD kImpOptionSourceFile = 1;

constexpr char kImpVersionKey[] = "PowerPoint.Application\\CurVer";
constexpr char kImpOpenXmlKey[] = ".pptx";
constexpr char kImpShowKey[] = "PowerPoint.Show.12";
constexpr char kImpAddInKey[] = "Software\\Microsoft\\Office\\12.0\\PowerPoint\\AddIns\\ORVANEPD";
// These four property names form the hand-over: HandToAddIn sets them on the property window, and
// ConvertPPT later reads and removes the target, online and name entries.
constexpr char kImpViewProp[] = "OrvWbViewWnd";
constexpr char kImpTargetProp[] = "OrvaneKVFWnd";
constexpr char kImpOnlineProp[] = "OrvaneOnlineMode";
constexpr char kImpNameProp[] = "OrvaneKVFName";
// The add-in is known by its window alone: ImportThroughAddIn looks for this class and title
// together.
constexpr char kImpAddInClass[] = "ThunderDFrame";
constexpr char kImpAddInTitle[] = "OrvaneKVFIsGreat";
constexpr char kImpAddInSection[] = "PD_cnvtmba";
constexpr char kImpConverterSection[] = "KVF_Import";
constexpr char kImpAddInModule[] = "mbpdppta.dll";
constexpr char kImpObjectServerModule[] = "mbkvfobj.dll";
constexpr char kImpConverterModule[] = "docconv.dll";
constexpr char kImpImportModule[] = "mbpdimp.dll";
constexpr char kImpArchiveTool[] = "MBSHELL.EXE";
constexpr char kImpCurrentFolder[] = ".";
// From 12 on each extension is accepted; versions 9 to 11 need the two registry keys tested in
// CanOpenOpenXml.
constexpr int kImpOpenXmlVersion = 12;
constexpr int kImpFirstOpenXmlCompatible = 9;
// The version value holds at most this many characters; digits past nine are ignored.
constexpr DWORD kImpVersionValueBytes = 257;
// Nine digits keep the number within an int: 999999999 fits, while ten digits could overflow.
constexpr int kImpVersionDigits = 9;

const char* const kImpOpenXmlExtensions[] = {"pptx", "ppsx", "pptm", "ppsm"};
const char* const kImpPresentationExtensions[] = {"ppt", "pps", "pptx", "ppsx", "pptm", "ppsm", "potx"};

using ImpCreateAddInFunction = BOOL (*)(char* buffer, int inFolder);
using ImpRegisterFunction = HRESULT (*)();

bool ImpIs(const char* extension, const char* name) { return lstrcmpiA(extension, name) == 0; }

// The array size is deduced from the argument, so the name lists can grow without a count to
// maintain. The comparison ignores case.
template <size_t N>
bool ImpIsOneOf(const char* extension, const char* const (&names)[N]) {
    for (const char* name : names) {
        if (ImpIs(extension, name)) {
            return true;
        }
    }
    return false;
}

// The extension without its dot; empty when there is none.
std::string ImpExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "C:\a.b\talk" has no extension, while
    // "C:\a.b\talk.ppt" gives "ppt".
    return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string()
                                                                                    : path.substr(dot + 1);
}

std::string ImpFileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Tests by opening for reading, so a key that exists but may not be read counts as absent.
bool ImpKeyExists(HKEY root, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

// Null stands for a missing window, a missing property and a stored zero alike, so callers treat
// the three the same way.
HANDLE ImpGetProp(const char* name) {
    HWND window = PDGetPropertyWindow();
    return window ? GetPropA(window, name) : nullptr;
}

void ImpSetProp(const char* name, HANDLE value) {
    if (HWND window = PDGetPropertyWindow()) {
        SetPropA(window, name, value);
    }
}

void ImpRemoveProp(const char* name) {
    if (HWND window = PDGetPropertyWindow()) {
        RemovePropA(window, name);
    }
}

// Window properties hold handles, so plain numbers such as the online mode or an atom are stored
// as handle values and cast back when read.
HANDLE ImpHandleOf(uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The error box of the import paths: the text followed by the number, no icon.
void ImpShowError(int number) {
    std::string text = CDvApp::MessageText(kImpErrorText, nullptr, 0) + std::to_string(number);
    PDMessageBoxCaptionId(text.c_str(), kImpErrorCaption, 0);
}

// Short, upper case, without a trailing separator, from the first separator on: the drive
// does not count.
std::string ImpComparableFolder(const char* folder) {
    char shortPath[MAX_PATH] = {};
    // The call fails for a folder that does not exist, and a result of MAX_PATH or more did not
    // fit the buffer. In both cases the text is compared as it was given.
    const DWORD length = GetShortPathNameA(folder, shortPath, MAX_PATH);
    std::string out = length > 0 && length < MAX_PATH ? std::string(shortPath, length) : std::string(folder);
    for (char& c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    while (!out.empty() && (out.back() == '\\' || out.back() == '/')) {
        out.pop_back();
    }
    const size_t first = out.find_first_of("\\/");
    // For example, "c:\tools\" becomes "C:\TOOLS" and then "\TOOLS", so the same folder under
    // another drive letter compares equal.
    return first == std::string::npos ? out : out.substr(first);
}

// Loads the module from the folder with the current directory switched to it meanwhile, so
// that the modules it needs are found beside it.
HMODULE ImpLoadFromFolder(const std::string& folder, const char* file) {
    char previous[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, previous);
    // A length of 0 is a failure and one of MAX_PATH or more means that the buffer holds no path.
    // The directory is then not switched back, since there is nothing valid to return to.
    const bool restore = length > 0 && length < MAX_PATH;
    SetCurrentDirectoryA(folder.c_str());
    // The file name is appended directly, so the folder must end with a separator.
    HMODULE module = LoadLibraryA((folder + file).c_str());
    if (restore) {
        SetCurrentDirectoryA(previous);
    }
    return module;
}

// A null module and a missing export both give null, so callers need to test only the returned
// pointer. The caller is responsible for naming the right function type.
template <typename Function>
Function ImpExport(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

namespace {

// The converter's result as the viewer takes it: each handle's value and kind are read and
// the handle detached before its data is used, so nothing is read past the handle's guard,
// and the data taken is freed by its kind when the taker goes.
class ImpTakenResult {
public:
    // Points into data that the ImpTakenResult owns, so a blob must not be used after that object
    // is gone.
    struct Blob {
        const BYTE* data = nullptr;
        DWORD length = 0;
    };
    explicit ImpTakenResult(PDResultHandle** result) {
        m_recordKind = PDHandleGetKind(result ? *result : nullptr);
        m_record = static_cast<PDConvertResult*>(PDHandleDetach(result));
        // Without a record both parts keep their null data and zero length, and the two accessors
        // then return empty blobs.
        if (m_record) {
            Take(&m_record->document, m_parts[0]);
            Take(&m_record->entries, m_parts[1]);
        }
    }
    // The parts go before the record that held their handles. PDFreeByKind takes the address of an
    // untyped pointer, hence the local copy of m_record.
    ~ImpTakenResult() {
        for (Part& part : m_parts) {
            PDFreeByKind(&part.data, part.kind);
        }
        void* record = m_record;
        PDFreeByKind(&record, m_recordKind);
    }
    // A copy would own the same data and free it a second time.
    ImpTakenResult(const ImpTakenResult&) = delete;
    ImpTakenResult& operator=(const ImpTakenResult&) = delete;

    Blob Document() const { return Of(m_parts[0]); }
    Blob Entries() const { return Of(m_parts[1]); }

private:
    struct Part {
        void* data = nullptr;
        DWORD length = 0;
        int kind = 0;
    };
    static void Take(PDResultHandle** handle, Part& part) {
        part.length = PDHandleGetValue(*handle);
        part.kind = PDHandleGetKind(*handle);
        part.data = PDHandleDetach(handle);
    }
    static Blob Of(const Part& part) {
        // A part without data loses its length too, so a caller cannot meet a length with a null
        // pointer beside it.
        return part.data ? Blob{static_cast<const BYTE*>(part.data), part.length} : Blob{};
    }

    PDConvertResult* m_record = nullptr;
    int m_recordKind = 0;
    Part m_parts[2];
};

}  // namespace

void PDFreeConvertResult(PDResultHandle** result) {
    if (result && *result) {
        // The work is done by the lifetime of this object: its constructor detaches the record and
        // the parts, and its destructor frees them at the closing brace.
        const ImpTakenResult taken(result);
    }
}

std::string CDvApp::GetImportModuleFolder() const {
    return m_importModuleFolder.empty() ? GetModuleFolder() : m_importModuleFolder;
}

// Reads the number out of the registry's current version name: "PowerPoint.Application.12" skips
// to the first digit and gives 12. A missing key, a failed read and a value without digits all
// give 0.
int CDvApp::GetPresentationProgramVersion() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kImpVersionKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return 0;
    }
    char value[kImpVersionValueBytes] = {};
    // The registry may return text without a terminator. Offering one byte less than the zeroed
    // buffer holds keeps a terminator at the end, and a longer value makes the query fail.
    DWORD size = kImpVersionValueBytes - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) {
        return 0;
    }
    const char* digit = value;
    while (*digit && !std::isdigit(static_cast<unsigned char>(*digit))) {
        ++digit;
    }
    int version = 0;
    // Stops at the first character that is not a digit, so anything after the first run of digits
    // is ignored.
    for (int i = 0; i < kImpVersionDigits && std::isdigit(static_cast<unsigned char>(digit[i])); ++i) {
        version = version * 10 + (digit[i] - '0');
    }
    return version;
}

// With version 12 or later the answer is yes even for "ppt". With 9 to 11, "pptx" passes if both
// registry keys exist, but "ppt" gives false; ImportThroughAddIn takes that as the sign to work on
// a temporary copy. Older versions and a null extension give false.
bool CDvApp::CanOpenOpenXml(const char* extension) {
    const int version = GetPresentationProgramVersion();
    if (version >= kImpOpenXmlVersion) {
        return true;
    }
    if (version < kImpFirstOpenXmlCompatible || !extension) {
        return false;
    }
    // The extension may come with or without its dot; the callers in the import paths pass it with
    // one.
    const char* own = *extension == '.' ? extension + 1 : extension;
    return !ImpIs(own, "ppt") && !ImpIs(own, "pps") && ImpKeyExists(HKEY_CLASSES_ROOT, kImpOpenXmlKey) &&
           ImpKeyExists(HKEY_CLASSES_ROOT, kImpShowKey);
}

bool CDvApp::LoadConverter() {
    // The module is loaded once and kept, as its handle serves later conversions until
    // UnloadConverter frees it.
    if (m_converterModule) {
        return true;
    }
    CDvOnDemandModules& modules = GetHostServices().modules;
    modules.EnsureSection(kImpConverterSection, modules.HasContainer() ? 1 : 0);
    if (!m_converterModule) {
        m_converterModule = ImpLoadFromFolder(GetImportModuleFolder(), kImpConverterModule);
    }
    return true;
}

void CDvApp::UnloadConverter() {
    if (m_converterModule) {
        FreeLibrary(m_converterModule);
        // Cleared so that the next LoadConverter loads the module again and does not use a freed
        // handle.
        m_converterModule = nullptr;
    }
}

// The module is needed only while its registration function runs, so it is loaded and freed within
// the call. Success means S_OK exactly; another success code counts as false.
bool CDvApp::RegisterDocumentObjectServer() {
    HMODULE module = ImpLoadFromFolder(GetImportModuleFolder(), kImpObjectServerModule);
    if (!module) {
        return false;
    }
    bool registered = false;
    if (auto doRegister = ImpExport<ImpRegisterFunction>(module, "DllRegisterServer")) {
        registered = doRegister() == S_OK;
    }
    FreeLibrary(module);
    return registered;
}

bool CDvApp::RemoveAddInKey() { return RegDeleteKeyA(HKEY_CURRENT_USER, kImpAddInKey) == ERROR_SUCCESS; }

// The add-in key is removed only outside kDvAddInMode and with a program of version 12 or later.
// The importer is released before the converter module is unloaded.
void CDvApp::ShutDownImport() {
    if (m_context.m_importMode != kDvAddInMode && GetPresentationProgramVersion() >= kImpOpenXmlVersion) {
        RemoveAddInKey();
    }
    ReleaseImporter();
    UnloadConverter();
}

bool CDvApp::StartArchiveTool(const char* path) {
    const std::string program = GetImportModuleFolder() + kImpArchiveTool;
    // An empty command or a missing starter means that nothing is launched, and the caller gets
    // false.
    const std::string command = MakeArchiveToolCommand(program, "/t", m_hostWindow, path);
    if (command.empty() || !m_programStarter) {
        return false;
    }
    PDDebugInfo("Start archive tool in %s", kImpCurrentFolder);
    return m_programStarter(program.c_str(), command.c_str(), SW_SHOWNORMAL, kImpCurrentFolder);
}

void CDvApp::EndOutsideWork() {
    if (HWND properties = PDGetPropertyWindow()) {
        auto* progress = static_cast<HWND>(GetPropA(properties, kPPTImportingProgressProp));
        if (progress && IsWindow(progress)) {
            // Sent and not posted, so the progress window has dealt with the cancel before its
            // property is removed and the importer is released below.
            SendMessageA(progress, WM_COMMAND, IDCANCEL, 0);
        }
        RemovePropA(properties, kPPTImportingProgressProp);
    }
    ReleaseImporter();
    CoFreeUnusedLibraries();
    // An application that never had its window shut down leaves no add-in key, converter or
    // graphics library behind either.
    m_importComponent = nullptr;
    // This calls ReleaseImporter again, which does nothing more because the first call left
    // m_importer null.
    ShutDownImport();
    FreeConverterGdiPlus();
}

void CDvApp::ReleaseImporter() {
    if (m_importer) {
        ReleasePresentationImporter(&m_importer, true);
    }
    m_importer = nullptr;
}

// The name is cleared along with the file, because an empty m_importCopy is how the import paths
// know that there is no copy. It also keeps a later call from deleting a file that has since been
// created under that name.
void CDvApp::DeleteImportCopy() {
    if (!m_importCopy.empty()) {
        DeleteFileA(m_importCopy.c_str());
        m_importCopy.clear();
    }
}

void CDvApp::ReportLoadError(const std::string& path) {
    ShowMessage(kImpMsgLoadError, kPDCaptionId, MB_ICONEXCLAMATION, path.c_str());
    std::string text = MessageText(kImpMsgLoadError, path.c_str(), 0);
    // The host gets a pointer into a local string, so it can use the text only during the call.
    CallHost(4, 121, reinterpret_cast<DWORD_PTR>(text.c_str()), 0);
}

// With inFolder 1 the buffer brings the folder in. With 0 ImportThroughAddIn passes it empty and,
// on success, reads back the path to install from, so callers supply MAX_PATH characters. The
// module is freed again after each call.
bool CDvApp::CallCreateAddIn(char* buffer, int inFolder) {
    CDvOnDemandModules& modules = GetHostServices().modules;
    modules.EnsureSection(kImpAddInSection, modules.HasContainer() ? 1 : 0);
    HMODULE module = ImpLoadFromFolder(GetImportModuleFolder(), kImpAddInModule);
    if (!module) {
        return false;
    }
    bool made = false;
    if (auto create = ImpExport<ImpCreateAddInFunction>(module, "PDPPTA_CreateOrvanePD")) {
        made = create(buffer, inFolder) != FALSE;
    }
    FreeLibrary(module);
    return made;
}

void CDvApp::EnsureAddInFolder() {
    if (!m_importer) {
        return;
    }
    char addIn[MAX_PATH] = {};
    const std::string own = GetImportModuleFolder();
    // Both folders are brought to the same short, upper-case form first, so a difference in case
    // or long names does not cause a reinstallation.
    if (m_importer->GetAddInPath(addIn) && ImpComparableFolder(addIn) == ImpComparableFolder(own.c_str())) {
        return;
    }
    // An add-in registered from another folder is taken out before the one in the viewer's own
    // folder is made and installed.
    m_importer->RemoveAddIn();
    char folder[MAX_PATH] = {};
    std::snprintf(folder, sizeof folder, "%s", own.c_str());
    CallCreateAddIn(folder, 1);
    m_importer->InstallAddIn(own.c_str());
}

// Runs the checks common to all routes, then picks one: the importer in this process, the add-in,
// or the outside import component when the importer cannot do it. A result of 0 means that the
// attempt ended without an import, and kImpOpenResultAddIn that the add-in has the file.
int CDvApp::OpenPresentationFile(const CDvOpenRequest& request, const std::string& path,
                                 const std::string& extension) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        ShowMessage(kImpMsgMissing, kPDCaptionId, 0, path.c_str());
        return 0;
    }
    // The result is not looked at: a failed registration does not stop the import.
    RegisterDocumentObjectServer();
    if (!ImpKeyExists(HKEY_CLASSES_ROOT, kImpVersionKey)) {
        if (!m_silentFailure) {
            ReportLoadError(path);
        }
        return 0;
    }
    // ConvertWithConverter keeps this property at 1 while it runs, so a second presentation opened
    // in the meantime is turned away here.
    if (reinterpret_cast<uintptr_t>(ImpGetProp(kPPTImportingProp)) == 1) {
        ShowMessage(kImpMsgBusy, kImpCaptionViewer, 0);
        return 0;
    }
    const int version = GetPresentationProgramVersion();
    const std::string dotted = "." + extension;
    // From version 12 on the converter is loaded ahead of its use. Below that, an Open XML file is
    // refused at once unless the installed program can read it, for example "pptx" with version 11
    // and one of the registry keys missing.
    if (version >= kImpOpenXmlVersion) {
        LoadConverter();
    } else if (ImpIsOneOf(extension.c_str(), kImpOpenXmlExtensions) && !CanOpenOpenXml(dotted.c_str())) {
        ReportLoadError(path);
        return 0;
    }
    // An importer left from an earlier presentation is released first; otherwise the assignment
    // below would lose the pointer to it.
    ReleaseImporter();
    m_importer = PresentationImporterFactory();
    if (!m_importer) {
        return 0;
    }
    // The embedded-object check is skipped for the presenter, for an attendee import and when
    // failures are to stay silent.
    if (!m_presenter && !m_attendeeImport && !m_silentFailure && m_importer->HasOwnEmbeddedObjects(path.c_str())) {
        ShowMessage(kImpMsgOwnObjects, kPDCaptionId, MB_ICONEXCLAMATION);
        ReleaseImporter();
        return 0;
    }
    // Here kDvAddInMode selects ImportInProcess, and any other mode leads to ImportThroughAddIn.
    const bool inProcess = m_context.m_importMode == kDvAddInMode;
    if (!inProcess && !m_importer->CanImport()) {
        // Read before the release, which sets m_importer to null.
        const int programVersion = m_importer->GetVersion();
        ReleaseImporter();
        if (m_silentFailure) {
            return 0;
        }
        // Version 0 is reported as a load error; with any other version the outside import
        // component gets its turn.
        if (programVersion == 0) {
            ReportLoadError(path);
            return 0;
        }
        return OpenWithImportComponent(path, extension);
    }
    return inProcess ? ImportInProcess(request, path, extension, version)
                     : ImportThroughAddIn(request, path, extension);
}

int CDvApp::ImportThroughAddIn(const CDvOpenRequest& request, const std::string& path,
                               const std::string& extension) {
    const std::string dotted = "." + extension;
    char buffer[MAX_PATH] = {};
    // The buffer is filled in advance because the add-in is to be made in the import module
    // folder, which inFolder 1 asks for.
    std::snprintf(buffer, sizeof buffer, "%s", GetImportModuleFolder().c_str());
    CallCreateAddIn(buffer, 1);
    const bool openXml = CanOpenOpenXml(dotted.c_str());
    bool opened = false;
    if (openXml) {
        opened = m_importer->Open(path.c_str(), 0, 0);
    } else {
        // The former copy is deleted before its name can be overwritten, or that file would stay
        // behind in the temporary folder.
        DeleteImportCopy();
        char temp[MAX_PATH] = {};
        const DWORD length = GetTempPathA(MAX_PATH, temp);
        // GetTempPathA returns a path ending in a backslash, so the file name can follow directly.
        // An empty string marks a folder that could not be had.
        const std::string copy = length > 0 && length < MAX_PATH ? std::string(temp, length) + ImpFileNameOf(path)
                                                                 : std::string();
        // The copy overwrites a file of the same name. When the request forbids a copy, the path
        // is too long or copying fails, the original is opened instead.
        if (!(request.options & kImpOptionSourceFile) && !copy.empty() && copy.size() < MAX_PATH &&
            CopyFileA(path.c_str(), copy.c_str(), FALSE)) {
            // The archive attribute is the file system's default for a new file here.
            m_importCopy = copy;
            opened = m_importer->Open(copy.c_str(), 0, 1);
        } else {
            opened = m_importer->Open(path.c_str(), 0, 0);
        }
    }
    if (!opened) {
        ReleaseImporter();
        DeleteImportCopy();
        return 0;
    }
    EnsureAddInFolder();
    if (m_importer->DisableOtherAddIns()) {
        // Remembered in the application because the importer may be gone by the time
        // RestoreAddInsSwitchedOff has to undo it.
        m_otherAddInsOff = true;
    }
    // The first round looks for an add-in window already there. If none is found, the add-in is
    // made anew and installed, and the second round looks once more before the error is shown.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (HWND addIn = FindWindowA(kImpAddInClass, kImpAddInTitle)) {
            // In the Open XML case m_importCopy may still name an earlier import's copy, as only
            // the other branch clears it. That is why openXml is tested as well as the name.
            HandToAddIn(addIn, openXml || m_importCopy.empty() ? path : m_importCopy);
            return kImpOpenResultAddIn;
        }
        if (attempt == 0) {
            char made[MAX_PATH] = {};
            if (CallCreateAddIn(made, 0)) {
                m_importer->InstallAddIn(made);
            }
        }
    }
    ImpShowError(kImpErrorNoAddIn);
    // Nothing of ours runs in the program: the user's own add-ins are switched on again.
    if (m_importer->RestoreOtherAddIns()) {
        m_otherAddInsOff = false;
    }
    ReleaseImporter();
    DeleteImportCopy();
    return 1;
}

// The add-ins an earlier hand-over switched off come back on before the viewer imports a
// presentation itself, through an importer of their own that ends with the program.
void CDvApp::RestoreAddInsSwitchedOff() {
    if (!m_otherAddInsOff) {
        return;
    }
    IPresentationImporter* restorer = PresentationImporterFactory();
    // The flag is cleared only if all three steps succeed, so after a failure the next import in
    // this process tries again.
    if (restorer && restorer->Open(nullptr, 0, 0) && restorer->RestoreOtherAddIns()) {
        m_otherAddInsOff = false;
    }
    ReleasePresentationImporter(&restorer, true);
}

// Leaves the file and the window to answer to as properties, then wakes the add-in with a message.
// The way back is ConvertPPT with a target of 1, which collects what was stored here.
void CDvApp::HandToAddIn(HWND addIn, const std::string& presentation) {
    CDvViewBase* pageView = GetPageView();
    ImpSetProp(kImpViewProp, pageView ? reinterpret_cast<HANDLE>(pageView->m_hWnd) : nullptr);
    ImpSetProp(kImpTargetProp, reinterpret_cast<HANDLE>(m_hostWindow));
    ImpSetProp(kImpOnlineProp, ImpHandleOf(static_cast<uintptr_t>(m_context.GetOnlineMode())));
    if (auto previous = static_cast<ATOM>(reinterpret_cast<uintptr_t>(ImpGetProp(kImpNameProp)))) {
        // Global atoms are not freed when their user ends, so an uncollected name from an earlier
        // hand-over is dropped before a new one replaces it.
        GlobalDeleteAtom(previous);
    }
    // A name that cannot be added yields atom 0, which ConvertPPT refuses.
    const ATOM name = GlobalAddAtomA(presentation.c_str());
    ImpSetProp(kImpNameProp, ImpHandleOf(name));
    using AllowForeground = BOOL (*)(DWORD);
    // Looked up at run time, so a system without the function just goes without this step. It lets
    // the add-in's process bring its own window to the front.
    if (auto allow = ImpExport<AllowForeground>(GetModuleHandleA("USER32"), "AllowSetForegroundWindow")) {
        DWORD process = 0;
        GetWindowThreadProcessId(addIn, &process);
        allow(process);
    }
    // Comes last because the properties have to be in place when the add-in gets the message.
    // Posting keeps the viewer from waiting for the import.
    PostMessageA(addIn, WM_SIZE, SIZE_RESTORED, 0);
}

int CDvApp::ImportInProcess(const CDvOpenRequest& request, const std::string& path, const std::string& extension,
                            int version) {
    m_importer->SetOption(1);
    // In online mode no import takes place here: the file goes to the archive tool and the call
    // reports 1.
    if (m_context.GetOnlineMode()) {
        ReleaseImporter();
        StartArchiveTool(path.c_str());
        return 1;
    }
    RestoreAddInsSwitchedOff();
    if (m_whiteboard && m_activeDocument == m_whiteboard) {
        m_activeDocument = nullptr;
    }
    if (version >= kImpOpenXmlVersion) {
        const std::string source = m_importCopy.empty() ? path : m_importCopy;
        // The result below is 1 whether or not this succeeds. A caller learns of the outcome from
        // request.out, which is filled only when the conversion produced a document.
        const bool converted = ConvertWithConverter(source.c_str(), request.out);
        ReleaseImporter();
        DeleteImportCopy();
        if (!converted) {
            if (HWND view = reinterpret_cast<HWND>(ImpGetProp(kImpViewProp))) {
                PostMessageA(view, kImpMessageRelease, 0, 0);
            }
        }
        return 1;
    }
    const std::string dotted = "." + extension;
    HCURSOR previousCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    bool opened = false;
    if (CanOpenOpenXml(dotted.c_str())) {
        opened = m_importer->Open(path.c_str(), m_option3 == 2 ? 1 : 0, 0);
    } else {
        opened = m_importer->Open(path.c_str(), 0, m_option3 == 2 ? 1 : 0);
    }
    if (!opened) {
        SetCursor(previousCursor);
        ReleaseImporter();
        DeleteImportCopy();
        return 0;
    }
    // Sent before the document is created. HandleEvent passes the 1 to SetApplicationKind, whose
    // table sets state 1 and presentation mode 1.
    RouteEvent(kDvEventDocumentKind, 1);
    CPDDocument* document = CreateNamedDocument(nullptr, true, nullptr, nullptr, true, 0, true);
    bool imported = false;
    if (document) {
        char shortPath[MAX_PATH] = {};
        const DWORD length = GetShortPathNameA(path.c_str(), shortPath, MAX_PATH);
        // The importer gets the short form of the path where there is one, and otherwise the path
        // as it came.
        const std::string source = length > 0 && length < MAX_PATH ? std::string(shortPath, length) : path;
        // BeginLoad and EndLoad bracket the import and have to stay paired when the import fails,
        // so the result is kept and judged afterwards.
        document->BeginLoad();
        imported = m_importer->Import(source.c_str(), document, static_cast<BYTE>(m_context.m_importOption));
        document->EndLoad();
    }
    ReleaseImporter();
    SetCursor(previousCursor);
    if (!imported) {
        if (HWND view = reinterpret_cast<HWND>(ImpGetProp(kImpViewProp))) {
            PostMessageA(view, kImpMessageRelease, 0, 0);
        }
    }
    ImpRemoveProp(kImpViewProp);
    if (!document) {
        return 1;
    }
    // The output is filled only after a successful import, although the document created above
    // exists in both cases.
    if (imported && request.out) {
        *request.out = document;
    }
    const int id = document->GetDocumentId();
    RouteEvent(kImpEventDocumentLoaded, id);
    document->NotifyViews(nullptr, kImpViewEventLoaded, id);
    FocusActiveFrame();
    return 1;
}

// Converts to the viewer's own format in memory, writes the bytes to a temporary .kvf file and
// opens that like any local document. The text field entries that come with the result are then
// added to the open document.
bool CDvApp::ConvertWithConverter(const char* path, CPDDocument** out) {
    ImpSetProp(kPPTImportingProp, ImpHandleOf(1));
    struct PropertyRemover {
        // The destructor clears the importing mark on each return below; a mark left behind would
        // make OpenPresentationFile refuse later presentations as busy.
        ~PropertyRemover() { ImpRemoveProp(kPPTImportingProp); }
    } remover;
    if (!path) {
        return false;
    }
    // The module is first looked for directly in the import folder. LoadConverter is the second
    // attempt, as it has the on-demand section ensured before loading.
    if (!m_converterModule) {
        m_converterModule = ImpLoadFromFolder(GetImportModuleFolder(), kImpConverterModule);
    }
    if (!m_converterModule) {
        LoadConverter();
    }
    if (!m_converterModule) {
        ImpShowError(kImpErrorNoConverter);
        return false;
    }
    auto create = ImpExport<PDCreateConvertorFunction>(m_converterModule, kPDCreateConvertorExport);
    if (!create) {
        return false;
    }
    IPDConvertor* convertor = nullptr;
    if (create(&convertor) != S_OK || !convertor) {
        ImpShowError(kImpErrorNoConvertor);
        return false;
    }
    PDConvertOptions options;
    // The option is the reverse of the flag: ConvertPPT sets m_infoDataFlag to 1 once the info
    // block was read, which gives noInfoData 0.
    options.noInfoData = m_infoDataFlag ? 0 : 1;
    options.importOption = static_cast<BYTE>(m_context.m_importOption);
    PDResultHandle* result = nullptr;
    bool converted = false;
    {
        // A viewer importing for another instance shows no progress of its own.
        CDvConvertProgress progress(IsImporting() ? 0 : 1);
        converted = convertor->Convert(path, options, &progress, &result);
    }
    // By now the inner block has ended and the progress object with it. The convertor is released
    // whether or not the conversion worked.
    convertor->Release();
    if (!converted || !result) {
        // A failed conversion may still have left a result, which has to be freed; a null result
        // is passed over.
        PDFreeConvertResult(&result);
        return false;
    }
    // Owns the result until this function returns, so the document bytes and the entries stay
    // valid through the writing and parsing below.
    const ImpTakenResult taken(&result);
    const DWORD documentLength = taken.Document().length;
    const void* documentBytes = taken.Document().data;
    char temp[MAX_PATH] = {};
    const DWORD tempLength = GetTempPathA(MAX_PATH, temp);
    std::string name = ImpFileNameOf(path);
    // Only the last extension is cut: "C:\x\talk.v2.pptx" becomes "talk.v2.kvf" in the temporary
    // folder.
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) {
        name.resize(dot);
    }
    const std::string file = std::string(temp, tempLength < MAX_PATH ? tempLength : 0) + name + ".kvf";
    if (documentLength == 0 || !documentBytes || file.size() >= MAX_PATH) {
        DeleteFileA(file.c_str());
        return false;
    }
    bool opened = false;
    HANDLE written = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (written != INVALID_HANDLE_VALUE) {
        DWORD done = 0;
        const BOOL ok = WriteFile(written, documentBytes, documentLength, &done, nullptr);
        // The file was opened with share mode 0, so it must be closed before OpenDocumentFile can
        // read it.
        CloseHandle(written);
        // WriteFile can succeed with fewer bytes than asked, so the count is compared too and a
        // truncated file is not opened.
        if (ok && done == documentLength) {
            CPDDocument* document = nullptr;
            CDvOpenRequest request;
            request.path = file.c_str();
            request.out = &document;
            request.local = 1;
            opened = OpenDocumentFile(request) != 0 && document;
            if (opened) {
                const DWORD entriesLength = taken.Entries().length;
                const BYTE* entries = taken.Entries().data;
                std::vector<CPDTextFieldRef> fields;
                // Entries that do not parse are left out as a whole; the document still counts as
                // opened.
                if (entries && PDParseConverterEntries(entries, entriesLength, &fields)) {
                    for (const CPDTextFieldRef& field : fields) {
                        document->AddUserEntry(field);
                    }
                }
                if (out) {
                    *out = document;
                }
            }
        }
    }
    // Removed whether or not the opening worked, because the file serves just to carry the
    // converted bytes into OpenDocumentFile.
    DeleteFileA(file.c_str());
    return opened;
}

// Opens the presentation here, packs the resulting document into an importer record and sends it
// to the target window. True means that the record was sent, not that the receiver loaded it.
bool CDvApp::ConvertPPT(HWND target, const char* path) {
    PDImporterHeader record;
    std::string source = path ? path : "";
    int online = m_context.GetOnlineMode();
    // The value 1 is a marker and not a window: it says that target, online mode and file name
    // wait in the properties HandToAddIn left.
    const bool fromProperties = target == reinterpret_cast<HWND>(static_cast<uintptr_t>(1));
    if (fromProperties) {
        auto window = reinterpret_cast<HWND>(ImpGetProp(kImpTargetProp));
        online = static_cast<int>(reinterpret_cast<uintptr_t>(ImpGetProp(kImpOnlineProp)));
        const auto atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(ImpGetProp(kImpNameProp)));
        // Tested before anything is removed, so an incomplete hand-over leaves the properties
        // untouched.
        if (atom == 0 || atom == 1 || !window) {
            return false;
        }
        char name[MAX_PATH] = {};
        const UINT length = GlobalGetAtomNameA(atom, name, MAX_PATH);
        source.assign(name, length < MAX_PATH ? length : 0);
        // The name has been copied out above, since it is gone with the atom. Removing the
        // properties makes the hand-over single use: a second call finds atom 0 and returns false.
        GlobalDeleteAtom(atom);
        ImpRemoveProp(kImpTargetProp);
        ImpRemoveProp(kImpOnlineProp);
        ImpRemoveProp(kImpNameProp);
        record.fromProperties = 1;
        target = window;
    }
    if (GetHostServices().infoPage.ReadInfoBlock()) {
        m_infoDataFlag = 1;
    }
    CPDDocument* document = nullptr;
    CDvOpenRequest request;
    request.path = source.c_str();
    request.out = &document;
    request.local = 1;
    // Holds the online mode for the time of this one opening; -1 afterwards means that none was
    // handed over.
    m_handedOnline = online;
    const int opened = OpenDocumentFile(request);
    m_handedOnline = -1;
    m_infoDataFlag = 0;
    // HandToAddIn stored this viewer's host window as the target. The caller's window replaces it
    // here, so that the add-in's later answer goes to the window that asked.
    if (opened == kImpOpenResultAddIn && target && !fromProperties && !online) {
        ImpSetProp(kImpTargetProp, reinterpret_cast<HANDLE>(target));
    }
    // A hand-over to the add-in also ends here with false, as no document exists yet in this call.
    if (!document || !target) {
        return false;
    }
    std::vector<BYTE> header(kPDImporterBlobLimit);
    // Goes in as the room available and comes back as the length used, to which the buffer is then
    // cut.
    unsigned headerLength = static_cast<unsigned>(header.size());
    char pageData[MAX_PATH] = {};
    char index[MAX_PATH] = {};
    if (!SaveToDataFiles(*document, header.data(), &headerLength, pageData, index)) {
        return false;
    }
    header.resize(headerLength);
    record.path = source;
    record.pageDataPath = pageData;
    record.indexPath = index;
    record.header = std::move(header);
    CPDMemArchive tables;
    // Object tables are optional: when the document has none or writing them fails, the record
    // goes out with an empty table block.
    if (document->HasObjectTables() && document->WriteObjectTables(tables)) {
        const BYTE* bytes = tables.GetData();
        record.tables.assign(bytes, bytes + tables.GetLength());
    }
    std::vector<BYTE> bytes;
    if (!PDBuildImporterHeader(record, &bytes)) {
        return false;
    }
    COPYDATASTRUCT copy{};
    copy.dwData = kPDImporterCopyDataWord;
    copy.cbData = static_cast<DWORD>(bytes.size());
    copy.lpData = bytes.data();
    // WM_COPYDATA has to be sent and not posted, because the receiver reads the local buffer while
    // this call waits.
    SendMessageA(target, WM_COPYDATA, reinterpret_cast<WPARAM>(GetDesktopWindow()), reinterpret_cast<LPARAM>(&copy));
    return true;
}

namespace {

// The page count of the header blob a record carries; -1 when the blob holds no header.
long ImpRecordPageCount(const PDImporterHeader& record) {
    if (record.header.empty()) {
        return -1;
    }
    CPDFileHeader header;
    CPDMemArchive ar(const_cast<BYTE*>(record.header.data()), static_cast<int>(record.header.size()), false);
    // A blob that reads but lacks the file magic is refused too. The -1 cannot pass for the single
    // page that FindRefreshTarget asks for.
    if (!header.Read(ar, nullptr) || header.m_magic != kPDFileMagic) {
        return -1;
    }
    return static_cast<long>(header.m_pageCount);
}

}  // namespace

CPDDocument* CDvApp::FindRefreshTarget(const PDImporterHeader& record) {
    // The document shown is the one page made from a record of the same source file: the
    // record refreshes it. A file of the same name elsewhere is another document. A document
    // that handed its own working files away is the sender, not a receiver.
    auto* shown = dynamic_cast<CPDDocument*>(m_activeDocument);
    if (!shown || shown == m_whiteboard || shown == m_quickStart || shown->GetPageCount() != 1 ||
        !shown->GetPageDataPath() || record.path.empty() || ImpRecordPageCount(record) != 1) {
        return nullptr;
    }
    const DWORD id = static_cast<DWORD>(shown->GetDocumentId());
    for (const auto& [document, source] : m_recordSources) {
        if (document == id) {
            // The first entry with this document's id decides, and the paths are compared whole
            // and without regard to case.
            return lstrcmpiA(source.c_str(), record.path.c_str()) == 0 ? shown : nullptr;
        }
    }
    return nullptr;
}

// Takes a record down one of three ways: into the whiteboard when it came from the info template,
// into the document shown when FindRefreshTarget accepts it, or into a new document. The result
// says whether data was loaded, so a refused or half-read record gives false.
bool CDvApp::OpenImporterHeader(const void* data, DWORD size) {
    PDImporterHeader record;
    if (!PDParseImporterHeader(static_cast<const BYTE*>(data), size, &record)) {
        PDDebugInfo("Importer header refused, %u bytes", static_cast<unsigned>(size));
        return false;
    }
    auto* whiteboard = dynamic_cast<CPDDocument*>(m_whiteboard);
    bool loaded = false;
    // The template name must not be empty, or a record without a path would match it. This
    // comparison, unlike the one in FindRefreshTarget, heeds case.
    if (!m_infoTemplate.empty() && record.path == m_infoTemplate) {
        if (GetHostServices().infoPage.IsInfoBlockShared() && whiteboard) {
            whiteboard->BeginLoad();
            loaded = LoadFromDataFile(*whiteboard, record.header.data(), static_cast<int>(record.header.size()),
                                      record.pageDataPath.c_str(), record.indexPath.c_str());
            whiteboard->EndLoad();
            m_infoPageState = 2;
            ShowInfoPageStart(*whiteboard);
            // The texts given while the template was imported go to the places the import
            // recorded for them.
            if (loaded) {
                ReadDataFileTextFields(*whiteboard, record.header.data(), static_cast<int>(record.header.size()));
                GetHostServices().infoPage.ApplyPending();
            }
        } else if (whiteboard && whiteboard->GetFileTag() &&
                   (std::strncmp(whiteboard->GetFileTag(), "PPT", 3) == 0)) {
            m_infoPageState = 2;
        }
    } else if (CPDDocument* shown = FindRefreshTarget(record)) {
        if (ImpIsOneOf(ImpExtensionOf(record.path).c_str(), kImpPresentationExtensions)) {
            RouteEvent(kDvEventDocumentKind, 1);
        }
        shown->BeginLoad();
        loaded = LoadFromDataFileEx(*shown, record.header.data(), static_cast<int>(record.header.size()),
                                    record.pageDataPath.c_str(), record.indexPath.c_str());
        shown->EndLoad();
        if (loaded) {
            // FindRefreshTarget accepts only one-page documents and records, so page 0 is the
            // whole of what has to be reloaded.
            shown->LoadPage(0, false);
            shown->RequestRedraw();
        }
    } else {
        const std::string extension = ImpExtensionOf(record.path);
        if (ImpIsOneOf(extension.c_str(), kImpPresentationExtensions)) {
            RouteEvent(kDvEventDocumentKind, 1);
        }
        // Document name and extension are split at the last dot: "C:\x\talk.v2.pptx" gives the
        // name "talk.v2" and the extension "pptx".
        std::string name = ImpFileNameOf(record.path);
        if (const size_t dot = name.rfind('.'); dot != std::string::npos) {
            name.resize(dot);
        }
        CPDDocument* document =
            CreateNamedDocument(record.path.c_str(), false, name.c_str(), extension.c_str(), true, 0, false);
        if (document) {
            document->BeginLoad();
            // Starts as true so that a record without tables, or one received in online mode,
            // still loads. If tables are present and cannot be read, the page data is not tried.
            bool tablesRead = true;
            if (!m_context.GetOnlineMode() && !record.tables.empty()) {
                CPDMemArchive tables(record.tables.data(), static_cast<int>(record.tables.size()), false);
                tablesRead = document->ReadObjectTables(tables);
            }
            loaded = tablesRead && LoadFromDataFile(*document, record.header.data(),
                                                    static_cast<int>(record.header.size()),
                                                    record.pageDataPath.c_str(), record.indexPath.c_str());
            document->EndLoad();
            const int id = document->GetDocumentId();
            if (loaded) {
                // Remembers which source file this document came from, so that a later record of
                // the same file can refresh it through FindRefreshTarget.
                m_recordSources.emplace_back(static_cast<DWORD>(id), record.path);
                RouteEvent(kImpEventDocumentLoaded, id);
                document->NotifyViews(nullptr, kImpViewEventLoaded, id);
            } else {
                // No half-made document stays behind a record that did not load.
                ClearDocument(static_cast<DWORD>(id), false);
            }
        }
    }
    FocusActiveFrame();
    // When the record came by a sent message, the sender is still blocked. Replying now lets it go
    // on before the cleanup below.
    if (InSendMessage()) {
        ReplyMessage(1);
    }
    if (record.fromProperties) {
        CDvViewBase* pageView = GetPageView();
        if (pageView && pageView->m_hWnd) {
            // The page view is asked by a posted message, so the release happens after this call
            // is done. Without a page view window the importer and its copy are released on the
            // spot.
            PostMessageA(pageView->m_hWnd, kImpMessageRelease, 0, 0);
        } else {
            ReleaseImporter();
            DeleteImportCopy();
        }
    }
    return loaded;
}

// Asking creates the import component if it does not exist yet; if it cannot be created, the
// answer is 0.
int CDvApp::IsMBDLImporting() {
    IDvImportComponent* component = CreateImportComponent();
    return component && component->IsBusy() ? 1 : 0;
}

// A component once made is returned again. A failure is not remembered, so the next call tries to
// load the module anew.
IDvImportComponent* CDvApp::CreateImportComponent() {
    if (m_importComponent) {
        return m_importComponent;
    }
    CDvOnDemandModules& modules = GetHostServices().modules;
    HMODULE module = modules.LoadModule(kImpImportModule, modules.HasContainer() ? 1 : 0);
    auto create = ImpExport<PDIMPCreateInstanceFunction>(module, kDvImportCreateExport);
    IDvImportObject* object = nullptr;
    if (!create || create(&object, GetAppServicesTable()) != 0 || !object) {
        return nullptr;
    }
    void* main = nullptr;
    if (object->Query(kDvImportMainInterface, &main) != 0 || !main) {
        // The object is not yet in its owning pointer here, so it has to be released by hand.
        object->Release();
        return nullptr;
    }
    // The owning pointer keeps the object alive and releases it. The component pointer set below
    // is a plain view of that object, is not released separately and must not be used after it.
    m_importObject = std::unique_ptr<IDvImportObject, void (*)(IDvImportObject*)>(
        object, [](IDvImportObject* held) { held->Release(); });
    m_importComponent = static_cast<IDvImportComponent*>(main);
    return m_importComponent;
}

const char* CDvApp::GetMeetingText(int kind) {
    // Meeting texts exist for the caller only while this instance is importing; at other times the
    // answer is null.
    if (!IsImporting()) {
        return nullptr;
    }
    return GetHostServices().infoPage.GetText(kind);
}
