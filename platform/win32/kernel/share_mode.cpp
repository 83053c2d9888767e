// Share modes between the open files of this process.
#include "share_mode.h"

#include <map>
#include <mutex>

namespace win32 {
namespace {

// Per file: how many opens read and write, and how many refuse to share each right.
struct ShareCounts {
    int readers = 0;
    int writers = 0;
    int denyRead = 0;
    int denyWrite = 0;
    int denyDelete = 0;
};

struct ShareTable {
    std::mutex mutex;
    std::map<FileId, ShareCounts> files;
};

ShareTable& Shares() {
    // Never destroyed: handles may still close during static destruction.
    static ShareTable* table = new ShareTable;
    return *table;
}

void Count(ShareCounts& counts, bool read, bool write, DWORD share, int step) {
    counts.readers += read ? step : 0;
    counts.writers += write ? step : 0;
    counts.denyRead += (share & FILE_SHARE_READ) ? 0 : step;
    counts.denyWrite += (share & FILE_SHARE_WRITE) ? 0 : step;
    counts.denyDelete += (share & FILE_SHARE_DELETE) ? 0 : step;
}

}  // namespace

bool WantsRead(DWORD desiredAccess) {
    return (desiredAccess & (GENERIC_READ | GENERIC_ALL)) != 0;
}

bool WantsWrite(DWORD desiredAccess) {
    return (desiredAccess & (GENERIC_WRITE | GENERIC_ALL)) != 0;
}

bool ShareLease::Acquire(FileId id, DWORD desiredAccess, DWORD shareMode) {
    bool read = WantsRead(desiredAccess);
    bool write = WantsWrite(desiredAccess);
    if (!read && !write) {
        return true;
    }
    std::lock_guard lock(Shares().mutex);
    ShareCounts& counts = Shares().files[id];
    bool refused = (read && counts.denyRead > 0) || (write && counts.denyWrite > 0) ||
                   (counts.readers > 0 && !(shareMode & FILE_SHARE_READ)) ||
                   (counts.writers > 0 && !(shareMode & FILE_SHARE_WRITE));
    if (refused) {
        if (counts.readers == 0 && counts.writers == 0) {
            Shares().files.erase(id);
        }
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    Count(counts, read, write, shareMode, 1);
    m_id = id;
    m_held = true;
    m_read = read;
    m_write = write;
    m_share = shareMode;
    return true;
}

ShareLease::~ShareLease() {
    if (!m_held) {
        return;
    }
    std::lock_guard lock(Shares().mutex);
    auto it = Shares().files.find(m_id);
    if (it == Shares().files.end()) {
        return;
    }
    Count(it->second, m_read, m_write, m_share, -1);
    if (it->second.readers == 0 && it->second.writers == 0) {
        Shares().files.erase(it);
    }
}

bool MayDeleteOpenFile(FileId id) {
    std::lock_guard lock(Shares().mutex);
    auto it = Shares().files.find(id);
    if (it != Shares().files.end() && it->second.denyDelete > 0) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    return true;
}

}  // namespace win32
