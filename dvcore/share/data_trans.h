// Every node's data transfer: public data in numbered rooms, private data, node messages
// and shared blocks published under global ids; and the receiving side that turns data
// events into calls of the node's operations.
#pragma once

#include <windows.h>

#include <arm_node_controller.h>

#include <memory>
#include <vector>

#include "file_transfer.h"
#include "node.h"

class CPDUReceiver;
class CPDNodeBase;

// Options and rooms.
inline constexpr DWORD kPDOptComponent = 1;
inline constexpr DWORD kPDOptSet = 2;
inline constexpr DWORD kPDOptRemoved = 5;
inline constexpr DWORD kPDOptFixedValue = 10;
inline constexpr DWORD kPDOptCleared = 16;
inline constexpr DWORD kPDOptFullList = 17;
inline constexpr DWORD kPDOptActivated = 18;
inline constexpr DWORD kPDRoomComponent = 1;
inline constexpr DWORD kPDRoomBlocks = 2;
inline constexpr DWORD kPDRoomFiles = 3;
inline constexpr DWORD kPDRoomRecording = 4;
inline constexpr DWORD kPDRoomFileIds = 5;
// Node message codes.
inline constexpr DWORD kPDMsgBlockArrived = 1;
inline constexpr DWORD kPDMsgFileProgress = 2;
inline constexpr DWORD kPDMsgBlockInfo = 100;
inline constexpr DWORD kPDMsgPublicData = 300;
inline constexpr DWORD kPDMsgPrivateData = 400;
// A send that only the recording takes.
inline constexpr DWORD kPDTargetRecordingOnly = 0xFFFFFFFEu;

// What value-2 and value-3 bodies share after their fixed fields: items of (32-bit id,
// blob), the first followed by the added-data blob unless the option is 17.
struct PDDataRecord {
    DWORD option = 0;
    DWORD room = 0;
    std::vector<PDNodeItem> items;
    const BYTE* added = nullptr;
    DWORD addedLength = 0;

protected:
    // false for a body that runs past its bytes.
    bool ParseItems(CPDUReceiver& receiver);
};

// A parsed value-2 body (public data): option, room, then items of (data id, blob).
struct PDPublicDataRecord : PDDataRecord {
    bool Parse(CPDUReceiver& receiver);
};

// A parsed value-3 body (private data): option, room, data id, then items of
// (sender value, blob).
struct PDPrivateDataRecord : PDDataRecord {
    DWORD dataId = 0;
    bool Parse(CPDUReceiver& receiver);
};

struct CPDBlockRecord {
    DWORD dataId = 0;
    DWORD globalId = 0;
    DWORD infoLength = 0;
    std::unique_ptr<BYTE[]> info;
    BYTE accepted = 0;
};

class CPDCommExt : public IArmSharedDataSink {
public:
    explicit CPDCommExt(CPDDataNode* owner) : m_owner(owner) {}
    virtual ~CPDCommExt() = default;
    CPDCommExt(const CPDCommExt&) = delete;
    CPDCommExt& operator=(const CPDCommExt&) = delete;

    bool SendBlockData(DWORD dataId, MBMEMHANDLE block, const BYTE* info, DWORD infoLength,
                       bool canDiscard);

protected:
    CPDNodeBase* Node() const;
    CPDDataNode* m_owner;
};

class CPDDataTrans : public CPDCommExt, public IPDFileTransferOwner {
public:
    explicit CPDDataTrans(CPDDataNode* owner) : CPDCommExt(owner) {}
    ~CPDDataTrans() override;

    // Files of the node: made on the first transfer, the pool goes once it has finished;
    // its records stay with the node until the file is deleted.
    bool SendFile(DWORD fileId, const char* path, const BYTE* info, DWORD infoLength);
    // Stops the file's transfer; with release, its records and their published ids go too.
    bool DeleteFile(DWORD fileId, bool release);
    CPDCommPool* GetFilePool() const { return m_pool.get(); }
    std::vector<CPDFileRecord*> GetFileRecords() const;

    bool PublishFileInfo(DWORD room, DWORD fileId, const std::vector<BYTE>& info, DWORD first,
                         DWORD end) override;
    DWORD GetPathValue() override;
    void OnFileBlock(CPDFileRecord* record) override;

    int SharedDataReceived(uint32_t apeHandle, uint32_t globalId, MBMEMHANDLE block,
                           uint32_t result) override;

    bool SetPublicData(DWORD option, DWORD room, DWORD dataId, const BYTE* data, DWORD length,
                       const BYTE* added, DWORD addedLength, DWORD value, DWORD value2);
    bool SetPrivateData(DWORD option, DWORD room, DWORD dataId, const BYTE* data, DWORD length,
                        const BYTE* added, DWORD addedLength);
    bool SendNodeMessage(DWORD value, const BYTE* data, DWORD length, int priority, DWORD target);
    // Writes public data into the recording only, as SetPublicData records it; false when
    // the recording channel is off or refuses.
    bool RecordPublicData(DWORD option, DWORD room, DWORD dataId, const BYTE* data, DWORD length,
                          const BYTE* added, DWORD addedLength, DWORD value, DWORD value2);
    bool RequestBlockData(DWORD dataId);
    bool RemoveBlockData(DWORD dataId);
    void ClearBlockData(bool notify);

    int OnArmEvent(int eventType, void* record, int priority, DWORD sender, int room, int option);
    void OnSetSharedDataInfo(PDPublicDataRecord& record);
    void OnSharedDataRemoved(PDPublicDataRecord& record);
    void OnSharedDataCleared(PDPublicDataRecord& record);
    void OnFileAnnounced(PDPublicDataRecord& record);
    void OnFileDataIDs(PDPublicDataRecord& record);
    void OnDataEvent(PDPublicDataRecord& record);
    void OnStateEvent(PDPrivateDataRecord& record);

    // The (data id, global id) pairs this node knows.
    std::vector<std::pair<DWORD, DWORD>> GetPublished() const;
    const CPDBlockRecord* FindBlockRecord(DWORD dataId) const;

private:
    CPDCommPool* EnsurePool();
    static void OnPoolFinished(CPDCommPool* pool);

    std::unique_ptr<CPDCommPool> m_pool;
    // Records of a finished pool.
    std::vector<std::unique_ptr<CPDFileRecord>> m_doneRecords;
};

// Published pairs of a node's data lists.
bool PDFindPublished(const BYTE* pairs, DWORD dataId, DWORD* globalId, DWORD* index);
