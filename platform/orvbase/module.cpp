#include "module.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstring>

std::string ORVModule::MapFileName(const char* fileName) {
    std::string name = fileName ? fileName : "";
    for (char& c : name)
        if (c == '\\')
            c = '/';
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && strcasecmp(name.c_str() + dot, ".dll") == 0)
        name.replace(dot, std::string::npos, ".so");
    return name;
}

bool ORVModule::Load(const char* fileName) {
    Unload();
    if (!fileName || !*fileName)
        return false;
    std::string path = MapFileName(fileName);
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle)
        m_fileName = std::move(path);
    return m_handle != nullptr;
}

void ORVModule::Unload() {
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
    m_fileName.clear();
}

void* ORVModule::GetProcAddress(const char* name) const {
    return m_handle && name ? dlsym(m_handle, name) : nullptr;
}
