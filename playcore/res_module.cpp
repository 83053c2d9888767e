/*
 * Loads a resource DLL from the folder of the framework module and serves its strings, holding one
 * module handle that is released before the next load.
 */
#include <new>
#include <string>

#include "sa_info.h"

namespace {

constexpr const char* kFrameworkModule = "rvppfw.dll";
constexpr DWORD kPathBuffer = 1024;

}  // namespace

int CRVPResModule::Load(const char* fileName) {
    if (!fileName || !*fileName)
        return 0;
    HMODULE framework = GetModuleHandleA(kFrameworkModule);
    if (!framework)
        return 0;
    char path[kPathBuffer + 1] = {};
    const DWORD n = GetModuleFileNameA(framework, path, kPathBuffer);
    // A result equal to the buffer size means the path was cut short.
    if (n == 0 || n >= kPathBuffer)
        return 0;
    std::string full(path, n);
    const size_t slash = full.find_last_of("\\/");
    // The slash goes too, because fileName brings its own: "C:\app\rvppfw.dll" becomes
    // "C:\app\rvpres.dll".
    full.erase(slash == std::string::npos ? 0 : slash);
    full += fileName;
    Unload();
    m_module = LoadLibraryA(full.c_str());
    return m_module ? 1 : 0;
}

void CRVPResModule::Unload() {
    if (m_module)
        FreeLibrary(m_module);
    m_module = nullptr;
}

int CRVPResModule::LoadString(UINT id, char* text, int size) {
    if (!m_module || !text || size <= 0)
        return 0;
    return LoadStringA(m_module, id, text, size);
}
