// An open file: the kernel object behind a file handle.
#pragma once

#include "handle_table.h"
#include "share_mode.h"

#include <sys/stat.h>

#include <memory>
#include <string>

namespace win32 {

class FileObject : public KernelObject {
public:
    FileObject(int fd, DWORD desiredAccess);
    ~FileObject() override;

    int Fd() const { return m_fd; }
    bool CanRead() const { return WantsRead(m_access); }
    bool CanWrite() const { return WantsWrite(m_access); }
    ShareLease& Lease() { return m_lease; }

private:
    int m_fd;
    DWORD m_access;
    ShareLease m_lease;
};

// Reads until `size` bytes are in or the file ends; writes all `size` bytes. `done`
// tells how many moved, also on failure (last error set).
bool ReadFully(int fd, void* data, size_t size, size_t& done);
bool WriteFully(int fd, const void* data, size_t size, size_t& done);

// Opens or creates a file the way CreateFileA does. On failure: nullptr and the last
// error. On success the last error is ERROR_ALREADY_EXISTS when OPEN_ALWAYS or
// CREATE_ALWAYS found the file already there, else ERROR_SUCCESS.
std::shared_ptr<FileObject> OpenFileObject(const std::string& path, DWORD desiredAccess, DWORD shareMode,
                                           DWORD disposition, DWORD flagsAndAttributes);

// The identity of the file behind a path (not following a last symbolic link), for
// the share checks of operations by name; false with the last error when it is missing.
bool FileIdOfPath(const std::string& path, FileId& id, struct stat& st);

}  // namespace win32
