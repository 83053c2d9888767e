// File transfer: announcements, blocks under global ids, the receiving queue and the pools.
#include "file_transfer.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <mbmemmgr.h>

#include "win32/shell.h"

namespace {

// These two must keep the values of kPDRoomFiles and kPDRoomFileIds in data_trans.h, since the
// receiving side tells announcements from id lists by room.
constexpr DWORD kFtRoomFiles = 3;
constexpr DWORD kFtRoomFileIds = 5;
// Counts the characters after the dot, so an extension may be 16 long with it.
constexpr size_t kFtExtensionMax = 15;
constexpr UINT kFtTimerMs = 50;
constexpr int kFtCreateAttempts = 1000;

// Compared without regard to case; a match decides only which folder a received file is put in.
const char* const kFtMediaExtensions[] = {".ASF", ".ASX", ".WMV", ".AVI", ".MPG",  ".MPEG", ".M1V", ".MPE",
                                          ".WMA", ".WAV", ".MP2", ".MP3", ".MPV2", ".MID",  ".MIDI", ".RMI",
                                          ".AU",  ".SND", ".AIFF", ".AIF", ".AIFC", ".MPGA", ".MPA"};

// Lowest byte first, whatever the machine: 0x12345678 goes out as 78 56 34 12.
void FtPutDWord(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
    }
}

// Reads back what FtPutDWord writes. A read that lacks four bytes returns false and moves neither
// the cursor nor the value.
struct FtReader {
    const BYTE* cursor;
    const BYTE* end;
    DWORD Left() const { return static_cast<DWORD>(end - cursor); }
    bool DWord(DWORD& v) {
        if (Left() < 4) {
            return false;
        }
        // The top byte is widened to DWORD before the shift, because a byte of 0x80 or more would
        // otherwise be shifted into the sign bit of an int.
        v = cursor[0] | (cursor[1] << 8) | (cursor[2] << 16) | (static_cast<DWORD>(cursor[3]) << 24);
        cursor += 4;
        return true;
    }
};

// The pools that the shared timer serves, held without ownership. A pool enters in its constructor
// and leaves in its destructor, or earlier when OnTimer finds it finished.
std::vector<CPDCommPool*>& FtPools() {
    static std::vector<CPDCommPool*> pools;
    return pools;
}
UINT_PTR g_ftTimer = 0;
void (*g_ftFinished)(CPDCommPool*) = nullptr;

void CALLBACK FtTimerProc(HWND, UINT, UINT_PTR, DWORD) { CPDCommPool::OnTimer(); }

// Zeroing the id makes a second call harmless and lets the next pool's constructor start the timer
// again.
void FtStopTimer() {
    if (g_ftTimer) {
        KillTimer(nullptr, g_ftTimer);
        g_ftTimer = 0;
    }
}

// Makes one level only, so a nested folder needs a call for each level, parent first.
bool FtMakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace

// Layout: file size, name field length, name, info length, info, first id, end id, with every
// number in four bytes. PDReadFileInfo reads the same order, so the two must change together.
std::vector<BYTE> PDWriteFileInfo(const PDFileInfo& info) {
    std::vector<BYTE> out;
    FtPutDWord(out, info.size);
    // The name in UTF-16, terminated, in a field of 4 x (narrow length + 1) bytes.
    std::vector<WCHAR> wide(info.name.size() + 1, 0);
    const int units = info.name.empty()
                          ? 0
                          : MultiByteToWideChar(CP_OEMCP, 0, info.name.c_str(), static_cast<int>(info.name.size()),
                                                reinterpret_cast<LPWSTR>(wide.data()), static_cast<int>(wide.size()));
    // The field is wider than the UTF-16 text needs: "a.txt" has 5 characters, giving 4 x 6 = 24
    // bytes, of which 10 hold text and the zero fill supplies the terminator.
    const DWORD field = static_cast<DWORD>(4 * (info.name.size() + 1));
    FtPutDWord(out, field);
    const size_t start = out.size();
    out.resize(start + field, 0);
    for (int i = 0; i < units && static_cast<DWORD>(2 * i + 1) < field; ++i) {
        out[start + 2 * i] = static_cast<BYTE>(wide[i]);
        out[start + 2 * i + 1] = static_cast<BYTE>(wide[i] >> 8);
    }
    FtPutDWord(out, static_cast<DWORD>(info.info.size()));
    out.insert(out.end(), info.info.begin(), info.info.end());
    FtPutDWord(out, info.firstId);
    FtPutDWord(out, info.endId);
    return out;
}

// The result is reset first and filled as parsing goes on, so after false it may be partly set and
// must not be used.
bool PDReadFileInfo(const BYTE* data, DWORD length, PDFileInfo* info) {
    *info = PDFileInfo{};
    if (!data) {
        return false;
    }
    FtReader r{data, data + length};
    DWORD nameLength = 0, infoLength = 0;
    // The length is checked against what is left only after both numbers are read, and must be
    // even because the loop below takes two bytes at a time.
    if (!r.DWord(info->size) || !r.DWord(nameLength) || nameLength > r.Left() || nameLength % 2 != 0) {
        return false;
    }
    std::u16string wide;
    bool ended = false;
    for (DWORD i = 0; i < nameLength; i += 2) {
        const char16_t unit = static_cast<char16_t>(r.cursor[i] | (r.cursor[i + 1] << 8));
        if (unit == 0) {
            ended = true;
            break;
        }
        wide.push_back(unit);
    }
    r.cursor += nameLength;
    // A name with no terminator inside its field is refused. The cursor has already skipped the
    // whole field, padding included, so the info length is read from the right place.
    if (!ended || !r.DWord(infoLength) || infoLength > r.Left()) {
        return false;
    }
    info->info.assign(r.cursor, r.cursor + infoLength);
    r.cursor += infoLength;
    if (!r.DWord(info->firstId) || !r.DWord(info->endId)) {
        return false;
    }
    if (!wide.empty()) {
        // The first call only measures and the second fills. If the conversion fails, the name
        // stays empty and the parse still succeeds.
        const int bytes = WideCharToMultiByte(CP_OEMCP, 0, reinterpret_cast<LPCWSTR>(wide.c_str()),
                                              static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            info->name.assign(static_cast<size_t>(bytes), '\0');
            WideCharToMultiByte(CP_OEMCP, 0, reinterpret_cast<LPCWSTR>(wide.c_str()), static_cast<int>(wide.size()),
                                info->name.data(), bytes, nullptr, nullptr);
        }
    }
    return true;
}

// Returns the extension with its dot: "clip.avi" gives ".avi". "a.b/c" gives nothing because the
// dot belongs to the folder, and "x." gives nothing because no character follows the dot.
std::string PDFileExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return "";
    }
    const std::string extension = name.substr(dot);
    if (extension.size() < 2 || extension.size() > kFtExtensionMax + 1) {
        return "";
    }
    // The result is appended to a local path, so separators and other punctuation are refused.
    for (size_t i = 1; i < extension.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(extension[i]))) {
            return "";
        }
    }
    return extension;
}

// Makes an empty local file and returns its path, or an empty string on failure. Only the
// extension is taken from the sender's name. Media files go below the personal folder, other files
// and those for which that folder is not found go to the temporary one.
std::string PDCreateReceivedFile(const std::string& senderName) {
    const std::string extension = PDFileExtension(senderName);
    const bool media = std::any_of(std::begin(kFtMediaExtensions), std::end(kFtMediaExtensions),
                                   [&](const char* m) { return strcasecmp(m, extension.c_str()) == 0; });
    std::string folder;
    char path[MAX_PATH] = {};
    if (media && SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK) {
        folder = std::string(path) + "/Orvane";
        // The second call runs only if the first succeeded, and it extends folder in place, so
        // afterwards folder holds both levels.
        if (!FtMakeFolder(folder) || !FtMakeFolder(folder += "/KVFObj")) {
            return {};
        }
        folder += "/";
    } else {
        // GetTempPathA's result already ends in a separator, so none is added here.
        GetTempPathA(MAX_PATH, path);
        folder = path;
    }
    static std::mt19937 s_random{std::random_device{}()};
    for (int attempt = 0; attempt < kFtCreateAttempts; ++attempt) {
        const std::string candidate = folder + "MB" + std::to_string(s_random() % 0x7FFF) + extension;
        // The x mode refuses a name that exists, so two records cannot share a file. Such a clash
        // draws another number from 0 to 32766; any other error gives up at once.
        FILE* created = std::fopen(candidate.c_str(), "wbx");
        if (created) {
            std::fclose(created);
            return candidate;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

// The record owns its local file, so destroying the record deletes it. A record made by SendFile
// has no local path, which keeps the user's original file out of this.
CPDFileRecord::~CPDFileRecord() {
    if (!m_localPath.empty()) {
        std::remove(m_localPath.c_str());
    }
}

// The local file is made last, so an announcement that is refused leaves no file on disk.
bool CPDFileRecord::ReadInfo(const BYTE* data, DWORD length) {
    PDFileInfo info;
    if (!PDReadFileInfo(data, length, &info) || info.endId < info.firstId) {
        return false;
    }
    m_fileSize = info.size;
    m_fileName = info.name;
    m_info = std::move(info.info);
    m_firstId = info.firstId;
    m_endId = info.endId;
    m_localPath = PDCreateReceivedFile(m_fileName);
    return !m_localPath.empty();
}

std::vector<BYTE> CPDFileRecord::WriteInfo() const {
    PDFileInfo info;
    info.size = m_fileSize;
    info.name = m_fileName;
    info.info = m_info;
    info.firstId = m_firstId;
    info.endId = m_endId;
    return PDWriteFileInfo(info);
}

// Opens the file and asks for its global ids. Nothing is sent until OnGlobalIds delivers them; if
// opening or asking fails, m_file stays null.
CFileSending::CFileSending(CPDCommPool* pool, CPDFileRecord* record, const char* path)
    : m_pool(pool), m_record(record) {
    m_file = path ? std::fopen(path, "rb") : nullptr;
    if (!m_file) {
        return;
    }
    struct stat info {};
    m_size = ::fstat(fileno(m_file), &info) == 0 && info.st_size <= 0xFFFFFFFFLL ? static_cast<DWORD>(info.st_size) : 0;
    // One id per block, plus one for the remainder. An empty file still gets an id for its single
    // empty block, while a file of exactly two blocks reserves three and leaves the last unused.
    m_requested = m_size / kPDFileBlockBytes + 1;
    if (!CPDGlobalIdRequests::Instance().Request(m_requested, this)) {
        std::fclose(m_file);
        m_file = nullptr;
        m_requested = 0;
        return;
    }
    m_record->m_fileSize = m_size;
}

CFileSending::~CFileSending() {
    // A next id of zero means that the ids have not come yet. The request names this object as its
    // receiver, so it must be cancelled before the object goes.
    if (m_nextId == 0 && m_requested) {
        CPDGlobalIdRequests::Instance().Cancel(m_requested, this);
    }
    if (m_block) {
        MBMemoryRelease(m_block);
    }
    if (m_file) {
        std::fclose(m_file);
    }
}

// The end id is exclusive: 3 ids from 100 are 100 to 102, with end 103. The record takes the range
// before WriteInfo runs, because the announcement carries it.
void CFileSending::OnGlobalIds(WORD count, DWORD firstId) {
    m_nextId = firstId;
    m_endId = firstId + count;
    m_record->m_firstId = firstId;
    m_record->m_endId = m_endId;
    const std::vector<BYTE> info = m_record->WriteInfo();
    m_pool->m_owner->PublishFileInfo(kFtRoomFiles, m_record->m_fileId, info, 0xFFFFFFFF, 0xFFFFFFFF);
    // The sender keeps the file as its receivers will: a record read from the same
    // announcement, with its own local file.
    auto received = std::make_unique<CPDFileRecord>();
    received->m_fileId = m_record->m_fileId;
    if (received->ReadInfo(info.data(), static_cast<DWORD>(info.size()))) {
        m_pool->AddRecord(std::move(received));
    }
}

bool CFileSending::ReadChunk() {
    // A block left from a failed send is offered again. m_position has already moved past it, so
    // reading anew would skip its bytes.
    if (m_block) {
        return true;
    }
    std::vector<BYTE> data(kPDFileBlockBytes);
    size_t read = 0;
    if (std::fseek(m_file, static_cast<long>(m_position), SEEK_SET) == 0) {
        read = std::fread(data.data(), 1, std::min<DWORD>(kPDFileBlockBytes, m_size - m_position), m_file);
    }
    // The four extra bytes in front hold the block's file position, which lets the receiver write
    // blocks in whatever order they arrive.
    if (MBMemoryAlloc(static_cast<int>(4 + read), &m_block) != 0) {
        m_block = 0;
        return false;
    }
    int size = 4;
    const DWORD position = m_position;
    MBMemoryWrite(m_block, 0, &position, &size);
    size = static_cast<int>(read);
    if (read) {
        MBMemoryWrite(m_block, 4, data.data(), &size);
    }
    m_position += static_cast<DWORD>(read);
    return true;
}

// Called on each timer pass; true tells Crack to drop this sender. It sends until the pending
// limit is passed, the file ends or a send fails, then publishes the ids used so far.
bool CFileSending::DoSendProgress() {
    if (m_nextId == 0) {
        return false;
    }
    // Read once and then counted up locally for each block sent. The test includes the limit, so a
    // pass that starts exactly at it still sends one block.
    DWORD pending = CPDComm::GetPendingCount();
    const DWORD before = m_nextId;
    const DWORD value = m_pool->m_owner->GetPathValue();
    bool complete = false;
    while (pending <= kPDFilePendingLimit) {
        // A file that shrank or would not read ends at its last id rather than running past it.
        if (m_nextId >= m_endId) {
            complete = true;
            break;
        }
        if (!ReadChunk() || !CPDComm::SendSharedData(m_nextId, m_block, value)) {
            break;
        }
        // Released only after a successful send; clearing the handle makes the next ReadChunk read
        // on.
        MBMemoryRelease(m_block);
        m_block = 0;
        ++m_nextId;
        m_record->m_transferred = m_position;
        if (m_position >= m_size) {
            complete = true;
            break;
        }
        ++pending;
    }
    if (m_nextId != before) {
        const DWORD end = m_record->m_endId;
        // The end id is lowered while the list is written, so receivers ask only for blocks
        // already sent, and is then restored. With ids 100 to 105 reserved and two blocks sent,
        // the list says 100 to 102, end exclusive.
        m_record->m_endId = m_nextId;
        m_pool->m_owner->PublishFileInfo(kFtRoomFileIds, m_record->m_fileId, m_record->WriteInfo(),
                                         m_record->m_firstId, m_nextId);
        m_record->m_endId = end;
    }
    return complete;
}

int CRequestSharedDataQueue::SharedDataReceived(uint32_t, uint32_t globalId, MBMEMHANDLE block, uint32_t) {
    // The id leaves the requested list before the block is passed on, because FileDataReceived
    // uses that count to tell whether this was the last block.
    auto requested = std::find(m_requested.begin(), m_requested.end(), globalId);
    if (requested != m_requested.end()) {
        m_requested.erase(requested);
    }
    if (block) {
        m_owner->FileDataReceived(*this, globalId, block);
    } else {
        // An answer without a block puts the id at the back of the queue, so the other ids get
        // their turn before it is asked for again.
        m_pending.push_back(globalId);
    }
    Pump();
    return 0;
}

void CRequestSharedDataQueue::AddIds(DWORD first, DWORD count) {
    for (DWORD i = 0; i < count; ++i) {
        m_pending.push_back(first + i);
    }
}

// Keeps one request outstanding at a time. The loop goes round again only when the answer arrived
// inside the request and left the requested list empty.
void CRequestSharedDataQueue::Pump() {
    while (m_requested.empty() && !m_pending.empty()) {
        const DWORD id = m_pending.front();
        m_pending.erase(m_pending.begin());
        // Tracked before asking: the answer may come inside the request.
        m_requested.push_back(id);
        if (!CPDComm::RequestSharedData(id, this)) {
            // A refused request goes back to the front, keeping the order, and waits for the next
            // AddTask or arriving block to pump again.
            m_requested.erase(std::remove(m_requested.begin(), m_requested.end(), id), m_requested.end());
            m_pending.insert(m_pending.begin(), id);
            return;
        }
    }
}

// The receiver's destructor calls this because each request passed this queue as its sink, and the
// queue goes with the receiver.
void CRequestSharedDataQueue::CancelOutstanding() {
    for (DWORD id : m_requested) {
        CPDComm::CancelSharedData(id);
    }
    m_requested.clear();
    m_pending.clear();
}

CFileReceiving::CFileReceiving(CPDCommPool* pool, CPDFileRecord* record)
    : m_pool(pool), m_record(record), m_queue(this), m_nextId(record->m_firstId) {
    if (!record->m_localPath.empty()) {
        // This mode needs an existing file, which ReadInfo has made, and allows writing at any
        // position without truncating.
        m_file = std::fopen(record->m_localPath.c_str(), "r+b");
    }
}

CFileReceiving::~CFileReceiving() {
    m_queue.CancelOutstanding();
    if (m_file) {
        std::fclose(m_file);
    }
}

// Each list starts again at the file's first id, so m_nextId marks how far ids were queued. With a
// file of 100 to 105, a list ending at 102 queues 100 and 101, and a later one ending at 104 adds
// only 102 and 103.
void CFileReceiving::AddTask(const PDFileInfo& info) {
    if (m_nextId >= m_record->m_endId) {
        return;
    }
    // Ids beyond the file's own range are not asked for.
    const DWORD end = std::min(info.endId, m_record->m_endId);
    const DWORD from = std::max(info.firstId, m_nextId);
    if (from < end) {
        m_queue.AddIds(from, end - from);
        m_nextId = end;
    }
    m_queue.Pump();
}

// Writes one block at the position it carries, closes the file once nothing more can come, and
// tells the owner about every block, even one that was not written.
void CFileReceiving::FileDataReceived(CRequestSharedDataQueue& queue, DWORD, MBMEMHANDLE block) {
    MBMemoryAddRef(block);
    int size = 0;
    MBMemoryGetSize(block, &size);
    std::vector<BYTE> bytes(size > 0 ? static_cast<size_t>(size) : 0);
    int read = size;
    if (size > 0) {
        MBMemoryRead(block, 0, bytes.data(), &read);
    }
    MBMemoryRelease(block);
    // Fewer than four bytes cannot hold a position; a null m_file means that the file was already
    // closed.
    if (read >= 4 && m_file) {
        DWORD position = 0;
        std::memcpy(&position, bytes.data(), 4);
        // The test below subtracts instead of adding position and length, as their sum could wrap.
        // For a size of 100, position 90 with 10 bytes passes and with 11 does not.
        const DWORD length = static_cast<DWORD>(read) - 4;
        // A block that would pass the announced size is dropped.
        if (position <= m_record->m_fileSize && length <= m_record->m_fileSize - position &&
            std::fseek(m_file, static_cast<long>(position), SEEK_SET) == 0 &&
            std::fwrite(bytes.data() + 4, 1, length, m_file) == length) {
            m_received += length;
            m_record->m_transferred = m_received;
        }
    }
    // Covers a file whose byte count falls short because a block was dropped or the sender's file
    // shrank: it closes once all ids of its range were queued and answered.
    const bool drained = queue.PendingCount() == 0 && queue.RequestedCount() == 0 && m_nextId >= m_record->m_endId;
    if (m_file && (m_received >= m_record->m_fileSize || drained)) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_pool->m_owner->OnFileBlock(m_record);
}

CPDCommPool::CPDCommPool(IPDFileTransferOwner* owner) : m_owner(owner) {
    FtPools().push_back(this);
    // One timer serves all pools, so only the first pool starts it.
    if (!g_ftTimer) {
        g_ftTimer = SetTimer(nullptr, 0, kFtTimerMs, &FtTimerProc);
    }
}

CPDCommPool::~CPDCommPool() {
    auto& pools = FtPools();
    pools.erase(std::remove(pools.begin(), pools.end(), this), pools.end());
    if (pools.empty()) {
        FtStopTimer();
    }
    // Senders and receivers hold plain pointers to the records, so they are destroyed first, while
    // the records still exist.
    m_senders.clear();
    m_receivers.clear();
}

CPDFileRecord* CPDCommPool::AddRecord(std::unique_ptr<CPDFileRecord> record) {
    m_records.push_back(std::move(record));
    return m_records.back().get();
}

// Destroys the record and with it the local file. A sender or receiver still using the record must
// be removed through DeleteFile first.
bool CPDCommPool::ReleaseRecord(CPDFileRecord* record) {
    auto found = std::find_if(m_records.begin(), m_records.end(), [&](const auto& r) { return r.get() == record; });
    if (found == m_records.end()) {
        return false;
    }
    m_records.erase(found);
    return true;
}

// The record joins the pool only once its sender is open. Moving the unique_ptr leaves the
// record's address unchanged, so the sender's pointer stays valid.
bool CPDCommPool::SendFile(DWORD fileId, const char* path, const BYTE* info, DWORD infoLength) {
    auto record = std::make_unique<CPDFileRecord>();
    record->m_fileId = fileId;
    record->m_fileName = path ? path : "";
    if (info && infoLength) {
        record->m_info.assign(info, info + infoLength);
    }
    record->m_sending = 1;
    auto sender = std::make_unique<CFileSending>(this, record.get(), path);
    if (!sender->IsOpen()) {
        return false;
    }
    AddRecord(std::move(record));
    m_senders.push_back(std::move(sender));
    return true;
}

// The end pointer is exclusive. On failure the receiver goes before the record, so the file is
// closed before the record's destructor deletes it.
bool CPDCommPool::ReceiveFile(DWORD fileId, const BYTE* start, const BYTE* end) {
    if (!start || end < start) {
        return false;
    }
    auto record = std::make_unique<CPDFileRecord>();
    record->m_fileId = fileId;
    if (!record->ReadInfo(start, static_cast<DWORD>(end - start))) {
        return false;
    }
    auto receiver = std::make_unique<CFileReceiving>(this, record.get());
    if (!receiver->IsOpen()) {
        return false;
    }
    AddRecord(std::move(record));
    m_receivers.push_back(std::move(receiver));
    return true;
}

CFileReceiving* CPDCommPool::FindReceiver(DWORD fileId) const {
    for (const auto& receiver : m_receivers) {
        if (receiver->GetFileId() == fileId) {
            return receiver.get();
        }
    }
    return nullptr;
}

bool CPDCommPool::ReceiveFileDataIDs(DWORD fileId, const BYTE* start, const BYTE* end) {
    CFileReceiving* receiver = FindReceiver(fileId);
    PDFileInfo info;
    // A list for a file with no receiver here is refused, so the file's announcement has to come
    // first.
    if (!receiver || !start || end < start || !PDReadFileInfo(start, static_cast<DWORD>(end - start), &info)) {
        return false;
    }
    receiver->AddTask(info);
    return true;
}

// Ends the transfer but keeps the record, which ReleaseRecord removes. The result is 1 only when a
// sender was stopped; a removed receiver gives 0, as does an unknown id.
int CPDCommPool::DeleteFile(DWORD fileId) {
    for (auto it = m_senders.begin(); it != m_senders.end(); ++it) {
        if ((*it)->GetFileId() == fileId) {
            m_senders.erase(it);
            return 1;
        }
    }
    for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it) {
        if ((*it)->GetFileId() == fileId) {
            m_receivers.erase(it);
            break;
        }
    }
    return 0;
}

// One timer pass over the senders, true when the pool has no transfers left. Receivers are not
// removed here, so a pool that has one stays unfinished until DeleteFile takes it out.
bool CPDCommPool::Crack() {
    for (auto it = m_senders.begin(); it != m_senders.end();) {
        it = (*it)->DoSendProgress() ? m_senders.erase(it) : it + 1;
    }
    return m_senders.empty() && m_receivers.empty();
}

void CPDCommPool::OnTimer() {
    // Works on a copy, because the finished handler may destroy pools and change the list during
    // the loop.
    std::vector<CPDCommPool*> pools = FtPools();
    for (CPDCommPool* pool : pools) {
        auto& live = FtPools();
        // The search comes first so that a pool destroyed earlier in this pass is never called.
        if (std::find(live.begin(), live.end(), pool) == live.end() || !pool->Crack()) {
            continue;
        }
        // Taken off the list before the handler runs, since the handler may delete the pool; after
        // it, the pointer is not used again.
        live.erase(std::remove(live.begin(), live.end(), pool), live.end());
        if (g_ftFinished) {
            g_ftFinished(pool);
        }
    }
    if (FtPools().empty()) {
        FtStopTimer();
    }
}

bool CPDCommPool::IsTimerRunning() { return g_ftTimer != 0; }

// One handler serves all pools, and a later call replaces it. With null, finished pools just stop
// being polled.
void CPDCommPool::SetFinishedHandler(void (*handler)(CPDCommPool* pool)) { g_ftFinished = handler; }
