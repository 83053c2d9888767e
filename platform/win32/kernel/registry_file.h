// One hive's file. A reader sees what another process wrote, since the file is loaded
// again whenever it was replaced; a writer changes it under an exclusive lock on a lock
// file, starting from the freshest content, and replaces it atomically (temporary file
// and rename), so two processes writing at once lose nothing and nobody reads half a file.
#pragma once

#include "registry_hive.h"

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>

namespace pd::registry {

// A hive file larger than this is refused rather than read.
constexpr size_t kMaxHiveFileSize = size_t{16} << 20;

class RegistryFile {
public:
    // title names the hive in the file's first line.
    RegistryFile(std::string path, std::string title);
    ~RegistryFile();
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;

    const std::string& path() const { return path_; }

    // The hive as the file holds it now (empty when there is no file yet); null when the
    // file cannot be read.
    const RegistryKey* Read();

    // Calls change with the current hive while holding the lock, and writes the hive when
    // change reports that it changed it. change returns ERROR_SUCCESS or the error to pass
    // on, and changes nothing when it fails. Returns change's result or
    // ERROR_REGISTRY_IO_FAILED.
    using Change = std::function<LONG(RegistryKey& root, bool& changed)>;
    LONG Update(const Change& change);

private:
    // Which version of the file the loaded hive came from. The loaded file is kept open
    // so that its inode number cannot be given to a newer file.
    struct Identity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool operator==(const Identity& other) const;
    };

    bool Load();
    bool Write();
    void Pin(int fd, const Identity& identity);

    std::string path_;
    std::string title_;
    RegistryKey root_;
    bool loaded_ = false;
    Identity identity_;
    int pinned_ = -1;
};

}  // namespace pd::registry
