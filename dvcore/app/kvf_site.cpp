// The component site: loading the component module of a type, its life cycle, and the
// calls the component makes on its host.
#include "kvf_site.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <strings.h>

#include <win32/registry.h>

#include "dv_app.h"
#include "http_retriever.h"
#include "kvf_registry.h"

namespace {

std::string g_kvfSiteName = "Authoring";

char* KvfSiteDup(const char* text) {
    const size_t length = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(length));
    if (copy) {
        std::memcpy(copy, text, length);
    }
    return copy;
}

// A text value of a key, terminated within the caller's size; false when missing, not text
// or too long.
bool KvfSiteReadText(HKEY key, const char* name, char* out, int size) {
    if (size <= 0) {
        return false;
    }
    DWORD type = 0;
    DWORD length = static_cast<DWORD>(size);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &length) != ERROR_SUCCESS ||
        type != REG_SZ) {
        out[0] = '\0';
        return false;
    }
    out[length < static_cast<DWORD>(size) ? length : static_cast<DWORD>(size) - 1] = '\0';
    return true;
}

// An export as a plain function pointer, cast on to the entry's own type by the caller.
using KvfSiteAnyEntry = void (*)();
KvfSiteAnyEntry KvfSiteEntry(HMODULE module, const char* name) {
    return reinterpret_cast<KvfSiteAnyEntry>(GetProcAddress(module, name));
}

}  // namespace

void KVFSetSiteName(const char* name) { g_kvfSiteName = name ? name : "Authoring"; }

const char* KVFGetSiteName() { return g_kvfSiteName.c_str(); }

bool KVFGetComponentInstall(const char* typeName, char* folder, int folderSize, char* module, int moduleSize) {
    if (!KVFIsTypeNameUsable(typeName) || !module) {
        return false;
    }
    const std::string path =
        "SOFTWARE\\Orvane\\KVF\\Components\\" + g_kvfSiteName + "\\" + typeName + "\\Install";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    bool ok = !folder || KvfSiteReadText(key, "InstallDir", folder, folderSize);
    ok = KvfSiteReadText(key, "MainModule", module, moduleSize) && ok;
    RegCloseKey(key);
    return ok;
}

bool KVFReadAuthoringValue(const char* typeName) {
    if (!KVFIsTypeNameUsable(typeName)) {
        return false;
    }
    const std::string path = "SOFTWARE\\Orvane\\KVF\\Components\\" + g_kvfSiteName + "\\" + typeName;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const bool read = RegQueryValueExA(key, "Supported", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                      ERROR_SUCCESS;
    RegCloseKey(key);
    return read && type == REG_DWORD && size == sizeof value && value == 1;
}

bool KVFGetDisplayName(const char* typeName, char* out) {
    if (!KVFIsTypeNameUsable(typeName) || !out) {
        return false;
    }
    out[0] = '\0';
    const std::string path = "SOFTWARE\\Orvane\\KVF\\Components\\" + g_kvfSiteName + "\\" + typeName;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    const bool read = KvfSiteReadText(key, "DisplayName", out, 256);
    RegCloseKey(key);
    return read;
}

CPDKVFSite::CPDKVFSite() : m_ownInfo(std::make_unique<CPDKVFObjectInfo>()), m_info(*m_ownInfo) { JoinLiveSites(); }

CPDKVFSite::CPDKVFSite(CPDKVFObjectInfo& description) : m_info(description) { JoinLiveSites(); }

CPDKVFSite::~CPDKVFSite() {
    LeaveLiveSites();
    FreeModule();
    delete[] m_dependents;
    delete m_downloader;
    delete m_tempProperties;
    delete m_tempFiles;
    std::free(m_fileName);
}

void CPDKVFSite::FreeModule() {
    if (m_module) {
        FreeLibrary(m_module);
        m_module = nullptr;
    }
}

bool CPDKVFSite::SetFileName(const char* name) {
    if (!name) {
        return false;
    }
    if (m_fileName && strcasecmp(m_fileName, name) == 0) {
        return true;
    }
    std::free(m_fileName);
    m_fileName = KvfSiteDup(name);
    return m_fileName != nullptr;
}

bool CPDKVFSite::SetSource(const char* typeName, const char* data, const char* text, int number) {
    // A refused source changes nothing: flags set over the old description would make the
    // component created from it in the wrong mode.
    if (!typeName || std::strlen(typeName) >= sizeof m_info.m_typeName) {
        return false;
    }
    const char* source = text ? text : data;
    char* copy = source ? KvfSiteDup(source) : nullptr;
    if (source && !copy) {
        return false;
    }
    m_info.m_hasSource = 1;
    m_sourceIsData = 1;
    std::strcpy(m_info.m_typeName, typeName);
    std::free(m_info.m_source);
    m_info.m_source = copy;
    m_info.m_sourceNumber = number;
    m_info.m_objectNumber = 1;
    return true;
}

int CPDKVFSite::LoadComponent(int reload) {
    char folder[256];
    char moduleName[256];
    if (!KVFGetComponentInstall(m_info.m_typeName, folder, sizeof folder, moduleName, sizeof moduleName)) {
        return kKVFActivateFailed;
    }
    const std::string path = std::string(folder) + "\\" + moduleName;
    // A failed load leaves its module; the registry may name another one by now, so this
    // load starts from the module it names.
    if (!m_component) {
        FreeModule();
    }
    if (!m_module) {
        // The component finds the modules and files it loads with itself from its folder.
        char previous[MAX_PATH] = {};
        const DWORD length = GetCurrentDirectoryA(sizeof previous, previous);
        const bool remembered = length > 0 && length < sizeof previous;
        SetCurrentDirectoryA(folder);
        m_module = LoadLibraryA(path.c_str());
        if (remembered) {
            SetCurrentDirectoryA(previous);
        }
        if (!m_module) {
            return kKVFActivateFailed;
        }
    }
    if (!reload) {
        auto version =
            reinterpret_cast<KVFGetInterfaceVersionProc>(KvfSiteEntry(m_module, "KVFGetInterfaceVersion"));
        if (!version || version() != 4) {
            return kKVFActivateFailed;
        }
    }
    auto create = reinterpret_cast<KVFCreateInstanceProc>(KvfSiteEntry(m_module, "KVFCreateInstance"));
    if (!create) {
        return kKVFActivateFailed;
    }
    int mode = 0;
    const char* source = nullptr;
    const char* fileName = nullptr;
    if (m_info.m_hasSource) {
        mode = m_sourceIsData ? 2 : 1;
        source = m_info.m_source;
        fileName = m_fileName;
    }
    IKVFComponent* component = nullptr;
    const LONG code = create(this, m_info.m_typeName, mode, source, fileName, reload, &component);
    if (code == kKVFDeclined) {
        return kKVFActivateDeclined;
    }
    if (code < 0 || !component) {
        return kKVFActivateFailed;
    }
    m_component = component;
    if (!OnCreated(reload)) {
        // A component the host turns down is let go here: the next load makes a new one.
        m_component->Release();
        m_component = nullptr;
        return kKVFActivateFailed;
    }
    return kKVFActivated;
}

int CPDKVFSite::Activate() {
    if (m_active) {
        return kKVFActivated;
    }
    int again = 0;
    if (!m_created) {
        if (!EnsureInstalled()) {
            return kKVFActivateFailed;
        }
        const int loaded = LoadComponent(0);
        if (loaded != kKVFActivated) {
            return loaded;
        }
        m_unloadAfterDeactivation = m_component->SetHostMode(QueryHostMode()) ? 1 : 0;
        m_created = 1;
    } else {
        if (m_unloadAfterDeactivation || !m_component) {
            const int loaded = LoadComponent(1);
            if (loaded != kKVFActivated) {
                return loaded;
            }
        }
        again = 1;
    }
    m_active = 1;
    m_component->Activate(again);
    return kKVFActivated;
}

int CPDKVFSite::Unload() {
    if (m_active) {
        m_component->Deactivate();
        if (m_unloadAfterDeactivation) {
            m_component->Release();
            m_component = nullptr;
            FreeModule();
        }
    }
    m_active = 0;
    return 1;
}

bool CPDKVFSite::Draw(HDC dc, const RECT* rect) {
    const bool wasActive = m_active != 0;
    if (!wasActive && Activate() != kKVFActivated) {
        return false;
    }
    const bool drawn = m_component->DrawPlaceholder(dc, rect) >= 0;
    if (!wasActive) {
        Unload();
    }
    return drawn;
}

void CPDKVFSite::SetParentWindow(HWND parent) {
    const HWND old = m_parent;
    m_parent = parent;
    if (old && parent && parent != old && m_component) {
        m_component->SetParentWnd(parent);
    }
}

BOOL CPDKVFSite::EnsureInstalled() { return InstallComponent(true) ? TRUE : FALSE; }

bool CPDKVFSite::InstallComponent(bool installDirOnlyOnSuccess) {
    const std::string viewerFolder = CDvApp::GetModuleFolder();
    if (viewerFolder.empty()) {
        return false;
    }
    return KVFRegisterComponentLocked(m_info.m_typeName, viewerFolder.c_str(), GetContainerModule(),
                                      GetContainerInstance(), false, QueryHostMode() == 0, installDirOnlyOnSuccess);
}

LONG CPDKVFSite::GetInterface(int kind, void** out) {
    if (!out) {
        return kKVFInvalidArgument;
    }
    if (kind == 0) {
        *out = static_cast<IKVFSite*>(this);
        return kKVFOk;
    }
    return kKVFNoInterface;
}

LONG CPDKVFSite::Alloc(UINT size, void** out) {
    if (size == 0 || !out) {
        return kKVFInvalidArgument;
    }
    *out = std::malloc(size);
    return *out ? kKVFOk : kKVFOutOfMemory;
}

LONG CPDKVFSite::Realloc(void* block, UINT size, void** out) {
    if (!block || size == 0 || !out) {
        return kKVFInvalidArgument;
    }
    void* grown = std::realloc(block, size);
    if (!grown) {
        return kKVFOutOfMemory;
    }
    *out = grown;
    return kKVFOk;
}

void CPDKVFSite::Free(void* block) { std::free(block); }

void CPDKVFSite::FreeBuffer(KVFBuffer* buffer) {
    if (buffer) {
        std::free(buffer->data);
        buffer->data = nullptr;
        buffer->length = 0;
    }
}

void CPDKVFSite::FreeValue(KVFValue* value) {
    if (value) {
        PDFreeKVFValue(value);
        std::memset(value, 0, sizeof *value);
    }
}

LONG CPDKVFSite::GetContainerWindow(HWND* out) {
    if (!out) {
        return kKVFInvalidArgument;
    }
    if (!m_parent) {
        return kKVFNotAvailable;
    }
    *out = m_parent;
    return kKVFOk;
}

LONG CPDKVFSite::GetObjectRect(RECT* out) {
    if (!out) {
        return kKVFInvalidArgument;
    }
    if (!m_active) {
        return kKVFInactive;
    }
    *out = m_rect;
    return kKVFOk;
}

LONG CPDKVFSite::GetProperty(int id, KVFValue* out) {
    if (!out) {
        return kKVFInvalidArgument;
    }
    return m_info.m_properties.Get(id, out);
}

LONG CPDKVFSite::SetProperty(int id, const KVFValue* value) {
    if (!value) {
        return kKVFInvalidArgument;
    }
    const auto result = m_info.m_properties.Set(id, value);
    if (result >= 0) {
        OnPropertySet(1);
    }
    return result;
}

LONG CPDKVFSite::RemoveProperty(int id) { return m_info.m_properties.Remove(id); }

void CPDKVFSite::ClearProperties() { m_info.m_properties.Clear(); }

LONG CPDKVFSite::GetFile(int id, char** path) {
    if (!path) {
        return kKVFInvalidArgument;
    }
    return m_info.m_files.Get(id, path);
}

LONG CPDKVFSite::SetFile(int id, const char* path) {
    if (!path) {
        return kKVFInvalidArgument;
    }
    return m_info.m_files.Set(id, path);
}

LONG CPDKVFSite::RemoveFile(int id) { return m_info.m_files.Remove(id); }

void CPDKVFSite::ClearFiles() { m_info.m_files.Clear(); }

LONG CPDKVFSite::GetTempProperty(int id, KVFValue* out) {
    if (!out) {
        return kKVFInvalidArgument;
    }
    return m_tempProperties ? m_tempProperties->Get(id, out) : kKVFNoEntry;
}

LONG CPDKVFSite::SetTempProperty(int id, const KVFValue* value) {
    if (!value) {
        return kKVFInvalidArgument;
    }
    if (!m_tempProperties) {
        m_tempProperties = new (std::nothrow) CPDKVFPropertyStore;
        if (!m_tempProperties) {
            return kKVFOutOfMemory;
        }
    }
    return m_tempProperties->Set(id, value);
}

LONG CPDKVFSite::RemoveTempProperty(int id) {
    return m_tempProperties ? m_tempProperties->Remove(id) : kKVFNoEntry;
}

void CPDKVFSite::ClearTempProperties() {
    delete m_tempProperties;
    m_tempProperties = nullptr;
}

LONG CPDKVFSite::GetTempFile(int id, char** path) {
    if (!path) {
        return kKVFInvalidArgument;
    }
    return m_tempFiles ? m_tempFiles->Get(id, path) : kKVFNoEntry;
}

LONG CPDKVFSite::SetTempFile(int id, const char* path) {
    if (!path) {
        return kKVFInvalidArgument;
    }
    if (!m_tempFiles) {
        m_tempFiles = new (std::nothrow) CPDKVFFileStore;
        if (!m_tempFiles) {
            return kKVFOutOfMemory;
        }
    }
    return m_tempFiles->Set(id, path);
}

LONG CPDKVFSite::RemoveTempFile(int id) {
    return m_tempFiles ? m_tempFiles->Remove(id) : kKVFNoEntry;
}

void CPDKVFSite::ClearTempFiles() {
    delete m_tempFiles;
    m_tempFiles = nullptr;
}

LONG CPDKVFSite::GetSourceValue(int which, KVFValue* out) {
    if (!out) {
        return kKVFInvalidArgument;
    }
    if (which == 0) {
        if (m_info.m_sourceNumber == -1) {
            return kKVFNoEntry;
        }
        *out = PDMakeKVFInteger(7, static_cast<DWORD>(m_info.m_sourceNumber));
        return kKVFOk;
    }
    if (which == 1) {
        if (!m_info.m_secondText) {
            return kKVFNoEntry;
        }
        *out = PDMakeKVFText(m_info.m_secondText);
        return out->value.text ? kKVFOk : kKVFOutOfMemory;
    }
    return kKVFInvalidArgument;
}

LONG CPDKVFSite::SetSourceValue(int which, const KVFValue* value) {
    if (!value) {
        return kKVFInvalidArgument;
    }
    if (which == 0 && value->type == 7) {
        m_info.m_sourceNumber = static_cast<int>(value->value.dwordValue);
        return kKVFOk;
    }
    if (which == 1 && value->type == kKVFText && value->value.text) {
        char* copy = KvfSiteDup(value->value.text);
        if (!copy) {
            return kKVFOutOfMemory;
        }
        std::free(m_info.m_secondText);
        m_info.m_secondText = copy;
        return kKVFOk;
    }
    return kKVFInvalidArgument;
}

LONG CPDKVFSite::ResetSourceValue(int which) {
    if (which == 0) {
        m_info.m_sourceNumber = -1;
        return kKVFOk;
    }
    if (which == 1) {
        std::free(m_info.m_secondText);
        m_info.m_secondText = nullptr;
        return kKVFOk;
    }
    return kKVFInvalidArgument;
}

LONG CPDKVFSite::Download(const char* url, int userData, void* context, int, void* callback) {
    auto report = reinterpret_cast<PDRetrieveCallback>(callback);
    if (!url || !report) {
        return kKVFInvalidArgument;
    }
    if (!m_downloader) {
        m_downloader = new (std::nothrow) CPDRetrieverManager;
        if (!m_downloader) {
            report(kPDRetrieveFailed, nullptr, 0, userData, context, nullptr);
            return kKVFOutOfMemory;
        }
    }
    if (!m_downloader->Start(url, 1024, userData, context, GetContainerModule(), GetContainerInstance(), report)) {
        report(kPDRetrieveFailed, nullptr, 0, userData, context, nullptr);
        return kKVFNotAvailable;
    }
    return kKVFOk;
}

int CPDKVFSite::GetParamCount() { return static_cast<int>(m_info.m_parameters.GetCount()); }

LONG CPDKVFSite::GetParamAt(int index, int* id, KVFValue* out) {
    if (index < 0) {
        return kKVFNoEntry;
    }
    return m_info.m_parameters.GetAt(static_cast<DWORD>(index), id, out);
}

LONG CPDKVFSite::GetParam(int id, KVFValue* out) { return m_info.m_parameters.Get(id, out); }

LONG CPDKVFSite::SetParam(int id, const KVFValue* value) {
    if (!value) {
        return kKVFInvalidArgument;
    }
    return m_info.m_parameters.Set(id, value);
}

LONG CPDKVFSite::GetSharedValue(int id, KVFValue* out) {
    return m_info.m_sharedValues.Get(id, out);
}

LONG CPDKVFSite::SetSharedValue(int id, const KVFValue* value) {
    if (!value) {
        return kKVFInvalidArgument;
    }
    return m_info.m_sharedValues.Set(id, value);
}
