// Share modes between the open files of this process.
#include "share_mode.h"

#include <map>
#include <mutex>

namespace win32 {
namespace {

// Per file: how many opens read, write and delete, and how many refuse to share each right.
struct ShareCounts {
    // One open can raise several of these counts: a read-write open is both a reader and a writer.
    int readers = 0;
    int writers = 0;
    int deleters = 0;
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

// The deny counts need no check: an open is entered only if it reads, writes or deletes, so they
// are zero whenever these three are.
bool Unused(const ShareCounts& counts) {
    return counts.readers == 0 && counts.writers == 0 && counts.deleters == 0;
}

// A step of 1 enters an open and -1 takes it out, which balances only if the other arguments are
// the same both times. A reader with just FILE_SHARE_READ adds one to readers, denyWrite and
// denyDelete.
void Count(ShareCounts& counts, bool read, bool write, bool del, DWORD share, int step) {
    counts.readers += read ? step : 0;
    counts.writers += write ? step : 0;
    counts.deleters += del ? step : 0;
    counts.denyRead += (share & FILE_SHARE_READ) ? 0 : step;
    counts.denyWrite += (share & FILE_SHARE_WRITE) ? 0 : step;
    counts.denyDelete += (share & FILE_SHARE_DELETE) ? 0 : step;
}

}  // namespace

// Executing reads the data, so sharing counts it as reading.
bool WantsRead(DWORD desiredAccess) {
    return (desiredAccess & (GENERIC_READ | GENERIC_EXECUTE | GENERIC_ALL | FILE_READ_DATA | FILE_EXECUTE)) != 0;
}

bool WantsWrite(DWORD desiredAccess) {
    return (desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}

bool WantsDelete(DWORD desiredAccess) {
    return (desiredAccess & (GENERIC_ALL | DELETE)) != 0;
}

bool ShareLease::Acquire(FileId id, DWORD desiredAccess, DWORD shareMode) {
    bool read = WantsRead(desiredAccess);
    bool write = WantsWrite(desiredAccess);
    bool del = WantsDelete(desiredAccess);
    // m_held stays false, so the destructor leaves the table alone.
    if (!read && !write && !del) {
        return true;
    }
    std::lock_guard lock(Shares().mutex);
    ShareCounts& counts = Shares().files[id];
    // The test runs both ways: the new access against what earlier opens deny, then their access
    // against the new share mode. After a reader that shares only reading, a writer fails on
    // denyWrite, and a second reader with share mode 0 fails because readers is 1.
    bool refused = (read && counts.denyRead > 0) || (write && counts.denyWrite > 0) ||
                   (del && counts.denyDelete > 0) || (counts.readers > 0 && !(shareMode & FILE_SHARE_READ)) ||
                   (counts.writers > 0 && !(shareMode & FILE_SHARE_WRITE)) ||
                   (counts.deleters > 0 && !(shareMode & FILE_SHARE_DELETE));
    if (refused) {
        if (Unused(counts)) {
            Shares().files.erase(id);
        }
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    Count(counts, read, write, del, shareMode, 1);
    // Kept so that the destructor can subtract exactly what was added.
    m_id = id;
    m_held = true;
    m_read = read;
    m_write = write;
    m_delete = del;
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
    Count(it->second, m_read, m_write, m_delete, m_share, -1);
    // The last counted open takes the entry with it, so the map doesn't grow with files no longer
    // open.
    if (Unused(it->second)) {
        Shares().files.erase(it);
    }
}

bool MayDeleteOpenFile(FileId id) {
    std::lock_guard lock(Shares().mutex);
    auto it = Shares().files.find(id);
    // A file without an entry has no counted opens, so nothing refuses.
    if (it != Shares().files.end() && it->second.denyDelete > 0) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    }
    return true;
}

}  // namespace win32
