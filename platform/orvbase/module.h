// ORVModule: a module loaded by file name; "NAME.DLL" is found as NAME.so.
#pragma once

#include <string>

class ORVModule {
public:
    ORVModule() = default;
    ~ORVModule() { Unload(); }
    ORVModule(const ORVModule&) = delete;
    ORVModule& operator=(const ORVModule&) = delete;

    // Loads the module; a name without a folder is looked for beside the loaded
    // modules (the library path), a ".dll" ending is mapped to ".so".
    bool Load(const char* fileName);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }
    void* GetProcAddress(const char* name) const;
    const std::string& GetFileName() const { return m_fileName; }

    // The shared-library file name for a Windows module name.
    static std::string MapFileName(const char* fileName);

private:
    void* m_handle = nullptr;
    std::string m_fileName;
};
