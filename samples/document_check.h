// What the host programs tell of a document file the viewer refuses, and of an output folder
// that cannot take their pictures.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "../dvcore/app/dv_app.h"

// Why the viewer refuses the document file, by the library's own check of it (the check it
// makes before it opens one); null when it opens it.
inline const char* DocumentRefusal(const char* path) {
    switch (CDvApp::CheckDocumentFile(path)) {
    case kDvFileGood:
        return nullptr;
    case kDvFileNotDocument:
        return "not a document of the viewer";
    case kDvFileTooNew:
        return "a document of a newer version than this viewer reads";
    case kDvFileDamaged:
        return "damaged: its length is not the one its header gives (cut short or grown)";
    default:
        return "not to be read";
    }
}

// Null when the folder can take files (made when missing, its parent being there), else why not.
inline const char* OutputFolderProblem(const std::string& folder) {
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        return std::strerror(errno);
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return "not a folder";
    }
    return access(folder.c_str(), W_OK | X_OK) == 0 ? nullptr : std::strerror(errno);
}
