/*
 * Holds at most one library per object: a load first releases the previous one, so a failed load
 * leaves the object empty with no file name.
 */
#include "module.h"

bool ORVModule::Load(const char* fileName) {
    Unload();
    if (!fileName || !*fileName)
        return false;
    m_module = LoadLibraryA(fileName);
    if (m_module)
        m_fileName = fileName;
    return m_module != nullptr;
}

void ORVModule::Unload() {
    if (m_module)
        FreeLibrary(m_module);
    m_module = nullptr;
    m_fileName.clear();
}

FARPROC ORVModule::GetProcAddress(const char* name) const {
    return m_module && name ? ::GetProcAddress(m_module, name) : nullptr;
}
