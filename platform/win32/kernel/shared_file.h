// A small file of shared memory that every process of the user finds under one name:
// the store of named mutexes and named file mappings. It is removed when the last
// process that holds it lets go, or dies.
#pragma once

#include "unique_fd.h"

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace win32 {

class SharedFile {
public:
    // Opens the file of that kind ("mutex", "mapping") and Windows object name. With
    // create it is made when missing, and initialise(fd) prepares it when no other
    // process holds it (new, or left behind by processes that died); existed tells
    // whether another process held it. Returns nullptr with the last error set
    // (ERROR_FILE_NOT_FOUND when it does not exist and create is false).
    static std::unique_ptr<SharedFile> Open(const char* kind, const std::string& name, bool create,
                                            const std::function<bool(int fd)>& initialise, bool& existed);
    ~SharedFile();
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    int Fd() const { return m_fd.Get(); }

    // The lock one process at a time can hold; a process that dies lets go of it.
    bool TryLockOwnership();
    void UnlockOwnership();

private:
    SharedFile(std::string path, UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}

    std::string m_path;
    UniqueFd m_fd;
};

}  // namespace win32
