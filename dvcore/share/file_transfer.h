// Files carried by rich-media objects, sent in numbered data blocks: the file records, the
// file information of the announcements, the senders and receivers of a node's pool, and
// the module-wide timer that drives the pools.
#pragma once

#include <windows.h>

#include <arm_node_controller.h>

#include <memory>
#include <string>
#include <vector>

#include "comm.h"

inline constexpr DWORD kPDFileBlockBytes = 64000;
// Blocks handed over per tick while the controller's pending count stays at most this.
inline constexpr DWORD kPDFilePendingLimit = 15;

// The announcement's fields (file information, little-endian).
struct PDFileInfo {
    DWORD size = 0;
    std::string name;
    std::vector<BYTE> info;
    DWORD firstId = 0;
    DWORD endId = 0;
};
std::vector<BYTE> PDWriteFileInfo(const PDFileInfo& info);
// False for lengths past the bytes, an odd name field or one without its terminator.
bool PDReadFileInfo(const BYTE* data, DWORD length, PDFileInfo* info);

class CPDFileRecord {
public:
    ~CPDFileRecord();
    // A received record from its announcement: the local file is made (empty path when it
    // could not be).
    bool ReadInfo(const BYTE* data, DWORD length);
    std::vector<BYTE> WriteInfo() const;

    DWORD m_fileId = 0;
    std::string m_localPath;
    BYTE m_sending = 0;
    std::string m_fileName;
    std::vector<BYTE> m_info;
    DWORD m_fileSize = 0;
    DWORD m_firstId = 0;
    DWORD m_endId = 0;
    DWORD m_transferred = 0;
};

// ".ext" of at most 15 letters or digits from the sender's name; empty otherwise.
std::string PDFileExtension(const std::string& name);
// Media files go to the documents folder's Orvane\KVFObj, others to the temporary folder;
// "MB<n><ext>" created new; empty when it could not be.
std::string PDCreateReceivedFile(const std::string& senderName);

// What a pool needs of its node.
class IPDFileTransferOwner {
public:
    // SetPublicData(2, room, file id, info, ..., first, end).
    virtual bool PublishFileInfo(DWORD room, DWORD fileId, const std::vector<BYTE>& info, DWORD first, DWORD end) = 0;
    // The first id of the node's path (0 without one).
    virtual DWORD GetPathValue() = 0;
    // A block of a received file arrived (node message code 2).
    virtual void OnFileBlock(CPDFileRecord* record) = 0;

protected:
    ~IPDFileTransferOwner() = default;
};

class CPDCommPool;

class CFileSending final : public IPDGlobalIdRequester {
public:
    CFileSending(CPDCommPool* pool, CPDFileRecord* record, const char* path);
    ~CFileSending();
    CFileSending(const CFileSending&) = delete;
    CFileSending& operator=(const CFileSending&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    void OnGlobalIds(WORD count, DWORD firstId) override;
    bool DoSendProgress();
    DWORD GetFileId() const { return m_record->m_fileId; }

private:
    bool ReadChunk();

    CPDCommPool* m_pool;
    CPDFileRecord* m_record;
    FILE* m_file = nullptr;
    DWORD m_size = 0;
    DWORD m_position = 0;
    DWORD m_nextId = 0;
    DWORD m_endId = 0;
    DWORD m_requested = 0;
    MBMEMHANDLE m_block = 0;
};

class CFileReceiving;

class CRequestSharedDataQueue final : public IArmSharedDataSink {
public:
    explicit CRequestSharedDataQueue(CFileReceiving* owner) : m_owner(owner) {}
    int SharedDataReceived(uint32_t apeHandle, uint32_t globalId, MBMEMHANDLE block, uint32_t result) override;
    void AddIds(DWORD first, DWORD count);
    void Pump();
    void CancelOutstanding();
    size_t PendingCount() const { return m_pending.size(); }
    size_t RequestedCount() const { return m_requested.size(); }

private:
    CFileReceiving* m_owner;
    std::vector<DWORD> m_pending;
    std::vector<DWORD> m_requested;
};

class CFileReceiving {
public:
    CFileReceiving(CPDCommPool* pool, CPDFileRecord* record);
    ~CFileReceiving();
    CFileReceiving(const CFileReceiving&) = delete;
    CFileReceiving& operator=(const CFileReceiving&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    void AddTask(const PDFileInfo& info);
    void FileDataReceived(CRequestSharedDataQueue& queue, DWORD id, MBMEMHANDLE block);
    DWORD GetFileId() const { return m_record->m_fileId; }
    DWORD GetNextId() const { return m_nextId; }
    bool IsClosed() const { return m_file == nullptr; }
    CRequestSharedDataQueue& Queue() { return m_queue; }

private:
    CPDCommPool* m_pool;
    CPDFileRecord* m_record;
    CRequestSharedDataQueue m_queue;
    FILE* m_file = nullptr;
    DWORD m_received = 0;
    DWORD m_nextId = 0;
};

class CPDCommPool {
public:
    explicit CPDCommPool(IPDFileTransferOwner* owner);
    ~CPDCommPool();
    CPDCommPool(const CPDCommPool&) = delete;
    CPDCommPool& operator=(const CPDCommPool&) = delete;

    bool SendFile(DWORD fileId, const char* path, const BYTE* info, DWORD infoLength);
    bool ReceiveFile(DWORD fileId, const BYTE* start, const BYTE* end);
    bool ReceiveFileDataIDs(DWORD fileId, const BYTE* start, const BYTE* end);
    // 1 when a sender was deleted, else 0.
    int DeleteFile(DWORD fileId);
    // True when the pool has neither senders nor receivers.
    bool Crack();
    // The timer's work over every registered pool; finished pools are told to their owner
    // by onFinished (which may delete them).
    static void OnTimer();
    static bool IsTimerRunning();
    static void SetFinishedHandler(void (*handler)(CPDCommPool* pool));

    IPDFileTransferOwner* GetOwner() const { return m_owner; }
    // The node's file records (the sending and the received ones).
    const std::vector<std::unique_ptr<CPDFileRecord>>& GetRecords() const { return m_records; }
    // Hands the records over (the pool keeps none after).
    std::vector<std::unique_ptr<CPDFileRecord>> TakeRecords() { return std::move(m_records); }
    // Removes and deletes the record, and its local file.
    bool ReleaseRecord(CPDFileRecord* record);
    size_t GetSenderCount() const { return m_senders.size(); }
    CFileReceiving* FindReceiver(DWORD fileId) const;

private:
    friend class CFileSending;
    friend class CFileReceiving;
    CPDFileRecord* AddRecord(std::unique_ptr<CPDFileRecord> record);

    IPDFileTransferOwner* m_owner;
    std::vector<std::unique_ptr<CFileSending>> m_senders;
    std::vector<std::unique_ptr<CFileReceiving>> m_receivers;
    std::vector<std::unique_ptr<CPDFileRecord>> m_records;
};
