// Share modes between the open files of this process: who may read, write or delete a
// file that another handle holds open.
#pragma once

#include <windows.h>

#include <sys/types.h>

#include <compare>

namespace win32 {

struct FileId {
    dev_t device;
    ino_t inode;
    auto operator<=>(const FileId&) const = default;
};

// One open file's entry in the share table; leaves the table when destroyed.
class ShareLease {
public:
    ShareLease() = default;
    ~ShareLease();
    ShareLease(const ShareLease&) = delete;
    ShareLease& operator=(const ShareLease&) = delete;

    // Enters an open with the given access and share mode. Opens that ask for none of
    // reading, writing and deleting take no part. Fails with ERROR_SHARING_VIOLATION when the
    // open and the file's other opens exclude each other.
    bool Acquire(FileId id, DWORD desiredAccess, DWORD shareMode);

private:
    FileId m_id{};
    bool m_held = false;
    bool m_read = false;
    bool m_write = false;
    bool m_delete = false;
    DWORD m_share = 0;
};

// Whether the file may be deleted or renamed now: every open of it shares deletion.
// Sets ERROR_SHARING_VIOLATION when not.
bool MayDeleteOpenFile(FileId id);

bool WantsRead(DWORD desiredAccess);
bool WantsWrite(DWORD desiredAccess);
bool WantsDelete(DWORD desiredAccess);

}  // namespace win32
