// The on-demand module table and the container's section download with its message wait.
#include "ondemand_modules.h"

#include <atomic>
#include <cstring>

#include "../model/log.h"
#include "dv_app.h"
#include "kvf_registry.h"

namespace {

// The container's exports.
using OdeProgress = int(WINAPI*)(int status, int value1, int value2, int result, int value3, void* context);
using OdeGetSectionIntegrity = int(WINAPI*)(int containerValue, int reserved, const char* section);
using OdeDownload = int(WINAPI*)(int containerValue, int reserved, const char* section, OdeProgress progress,
                                 void* context);

constexpr int kOdeStatusStep = 0;
constexpr int kOdeStatusDone = 1;

// State shared by the waiting caller and the download's callback. The event is signalled at
// completion, and result is then 1 for success and 0 for failure.
struct OdeContext {
    HANDLE event = nullptr;
    int result = 0;
    OdeProgress further = nullptr;
    int* progressFlag = nullptr;
    int progressCount = 0;
    // The waiter and the container's completion each hold it: a wait ended by a quit leaves
    // the download running, and its completion must not reach a context already gone.
    std::atomic<int> holders{1};
    ~OdeContext() {
        if (event) {
            CloseHandle(event);
        }
    }
};

void ReleaseOdeContext(OdeContext* context) {
    // fetch_sub returns the count before the subtraction, so the holder that sees 1 is the last
    // and deletes the context, which also closes the event. From 2, the first release sees 2 and
    // leaves it alone.
    if (context->holders.fetch_sub(1) == 1) {
        delete context;
    }
}

int WINAPI OdeProgressProc(int status, int value1, int value2, int result, int value3, void* param) {
    auto* context = static_cast<OdeContext*>(param);
    if (!context) {
        return 0;
    }
    if (context->further) {
        context->further(status, value1, value2, result, value3, nullptr);
    }
    if (status == kOdeStatusStep) {
        ++context->progressCount;
        if (context->progressFlag && (result == 0 || result == -5 || result == -3)) {
            *context->progressFlag = 1;
        }
        return 0;
    }
    if (status == kOdeStatusDone) {
        // The result must be stored before the event is set, as the waiter reads it on waking. The
        // release comes last: until then this hold keeps the context and its event alive, even if
        // the waiter has already left.
        context->result = result == 0 ? 1 : 0;
        SetEvent(context->event);
        ReleaseOdeContext(context);
        return 0;
    }
    return status - 1;
}

template <typename Function>
Function OdeExport(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

// Returns true when the section is usable. The enabled test comes first, so with 0 even a null
// section or container gives true; after that a missing container or export gives false.
bool PDEnsureOdeSection(const char* section, HMODULE container, int containerValue, int enabled) {
    if (!enabled) {
        return true;
    }
    if (!section || !container) {
        return false;
    }
    auto integrity = OdeExport<OdeGetSectionIntegrity>(container, "GpcOdeGetSectionIntegrity");
    auto download = OdeExport<OdeDownload>(container, "GpcOdeDownload");
    if (!integrity || !download) {
        return false;
    }
    // A non-zero answer means the section is already in place, and nothing is downloaded.
    if (integrity(containerValue, 0, section) != 0) {
        return true;
    }
    auto* context = new OdeContext;
    // Manual reset and not signalled at first: a completion that arrives before the wait begins
    // leaves the event set, so the wait still ends.
    context->event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!context->event) {
        ReleaseOdeContext(context);
        return false;
    }
    // The completion's hold, given back by the completion or here when the download never
    // started.
    context->holders.fetch_add(1);
    bool ok = false;
    if (download(containerValue, 0, section, &OdeProgressProc, context) == 0) {
        ReleaseOdeContext(context);
    } else {
        // The result is read only after a successful wait. If the wait was broken off, the
        // download may still be running and about to write it.
        ok = PDWaitWithMessages(&context->event, 1) && context->result != 0;
    }
    ReleaseOdeContext(context);
    PDDebugInfo("On-demand section %s: %d", section, ok ? 1 : 0);
    return ok;
}

CDvOnDemandModules::CDvOnDemandModules() {
    // The row with an empty file name serves requests by section: LoadModule refuses an empty
    // name, while EnsureSection works on the section alone.
    static constexpr const char* kRows[][2] = {
        {"PD_mbshell", "mbshell.exe"},   {"PD_mbpdimp", "mbpdimp.dll"}, {"PD_mbpdppta", "mbpdppta.dll"},
        {"PD_cnvtmba", "cnvtmba.dll"},   {"PD_mbpacko", "mbpacko.dll"}, {"PD_PrintDriver", ""},
        {"PD_mbpcapnt", "mbpcapnt.dll"},
    };
    for (const auto& row : kRows) {
        AddModule(row[0], row[1]);
    }
}

void CDvOnDemandModules::AddModule(const char* section, const char* file) {
    if (section && file) {
        m_sections[section].push_back(Entry{file, nullptr});
    }
}

// The match is exact, including case, and the first hit in section name order wins. The pointer
// leads into a vector, so adding to that section or calling FreeAll can invalidate it.
CDvOnDemandModules::Entry* CDvOnDemandModules::FindEntry(const char* file) {
    if (!file) {
        return nullptr;
    }
    for (auto& [name, entries] : m_sections) {
        for (Entry& entry : entries) {
            if (entry.file == file) {
                return &entry;
            }
        }
    }
    return nullptr;
}

HMODULE CDvOnDemandModules::FindLoadedModule(const char* file) const {
    const Entry* entry = const_cast<CDvOnDemandModules*>(this)->FindEntry(file);
    return entry ? entry->module : nullptr;
}

const char* CDvOnDemandModules::FindSection(const char* file) const {
    if (!file) {
        return nullptr;
    }
    for (const auto& [name, entries] : m_sections) {
        for (const Entry& entry : entries) {
            if (entry.file == file) {
                // The text belongs to the map's key and lasts until FreeAll clears the table.
                return name.c_str();
            }
        }
    }
    return nullptr;
}

bool CDvOnDemandModules::SetModuleHandle(const char* file, HMODULE module) {
    Entry* entry = FindEntry(file);
    if (entry) {
        // FreeAll will call FreeLibrary on the handle stored here, so the caller must hand over a
        // reference of its own.
        entry->module = module;
    }
    return entry != nullptr;
}

bool CDvOnDemandModules::EnsureSection(const char* section, int enabled) {
    return PDEnsureOdeSection(section, m_container, m_containerValue, enabled);
}

bool CDvOnDemandModules::EnsureModuleFile(const char* file, int enabled) {
    const char* section = FindSection(file);
    return section && EnsureSection(section, enabled);
}

HMODULE CDvOnDemandModules::LoadModule(const char* file, int enabled) {
    // Only listed files load, so that every handle is kept and freed.
    Entry* entry = file && *file ? FindEntry(file) : nullptr;
    if (!entry) {
        return nullptr;
    }
    // A module already loaded is returned without another section check and without a second
    // LoadLibrary reference, which matches the single FreeLibrary in FreeAll.
    if (entry->module) {
        return entry->module;
    }
    if (!EnsureModuleFile(file, enabled)) {
        return nullptr;
    }
    const std::string folder = m_folder.empty() ? CDvApp::GetModuleFolder() : m_folder;
    // A failed load leaves the handle null, so the next call tries again.
    entry->module = LoadLibraryA((folder + file).c_str());
    return entry->module;
}

void CDvOnDemandModules::FreeAll() {
    for (auto& [name, entries] : m_sections) {
        for (Entry& entry : entries) {
            if (entry.module) {
                FreeLibrary(entry.module);
                entry.module = nullptr;
            }
        }
    }
    // The table goes along with the handles: LoadModule finds no file afterwards until AddModule
    // lists it again.
    m_sections.clear();
}
