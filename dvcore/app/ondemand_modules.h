// Modules fetched on first use through the plug-in container's download sections: each
// file maps to its section, which is verified or downloaded before the file is loaded from
// the viewer's folder.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

class CDvOnDemandModules {
public:
    CDvOnDemandModules();
    ~CDvOnDemandModules() { FreeAll(); }
    CDvOnDemandModules(const CDvOnDemandModules&) = delete;
    CDvOnDemandModules& operator=(const CDvOnDemandModules&) = delete;

    void SetContainer(HMODULE container, int value) {
        m_container = container;
        m_containerValue = value;
    }
    // Downloads are in use once the host gave its container.
    bool HasContainer() const { return m_container != nullptr; }
    void AddModule(const char* section, const char* file);
    HMODULE FindLoadedModule(const char* file) const;
    const char* FindSection(const char* file) const;
    bool SetModuleHandle(const char* file, HMODULE module);
    bool EnsureSection(const char* section, int enabled);
    bool EnsureModuleFile(const char* file, int enabled);
    HMODULE LoadModule(const char* file, int enabled);
    void FreeAll();
    // The folder modules load from, with its final separator; the viewer's own by default.
    void SetModuleFolder(const std::string& folder) { m_folder = folder; }

private:
    struct Entry {
        std::string file;
        HMODULE module = nullptr;
    };
    Entry* FindEntry(const char* file);
    HMODULE m_container = nullptr;
    int m_containerValue = 0;
    std::map<std::string, std::vector<Entry>> m_sections;
    std::string m_folder;
};

// EnsureSection with the caller's container; true at once when enabled is 0.
bool PDEnsureOdeSection(const char* section, HMODULE container, int containerValue, int enabled);
