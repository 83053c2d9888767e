// Test helper: a registry of its own for each test, in a fresh folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// The folder is made known through an environment variable that the whole process shares, so keep
// one sandbox alive at a time: destroying it unsets the variable.
class RegistrySandbox {
public:
    RegistrySandbox() {
        // The process id separates test programs running together, the counter separates sandboxes
        // within one.
        static int counter = 0;
        m_folder = std::filesystem::temp_directory_path() /
                   ("voicemod-registry-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(m_folder);
        setenv("PD_REGISTRY_DIR", m_folder.c_str(), 1);
    }
    ~RegistrySandbox() {
        unsetenv("PD_REGISTRY_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;

private:
    std::filesystem::path m_folder;
};
