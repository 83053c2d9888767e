// ORVModule: a module loaded by its Windows file name through the kernel's module calls.
#pragma once

#include <windows.h>

#include <string>

class ORVModule {
public:
    ORVModule() = default;
    ~ORVModule() { Unload(); }
    ORVModule(const ORVModule&) = delete;
    ORVModule& operator=(const ORVModule&) = delete;

    bool Load(const char* fileName);
    void Unload();
    bool IsLoaded() const { return m_module != nullptr; }
    HMODULE GetHandle() const { return m_module; }
    FARPROC GetProcAddress(const char* name) const;
    const std::string& GetFileName() const { return m_fileName; }

private:
    HMODULE m_module = nullptr;
    std::string m_fileName;
};
