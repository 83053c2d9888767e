// Shared-data transfer of a node.
#include "data_trans.h"

#include <cstring>

#include "clock_sync.h"
#include "comm.h"
#include "remote_view.h"
#include "share_buffer.h"
#include "share_globals.h"

namespace {

// One entry of the published list: the data id, then the global id, each 32 bits little-endian.
constexpr DWORD kPairSize = 8;
constexpr int kDataPriority = 2;
constexpr DWORD kBlockInfoHeader = 8;  // global id, info length

// Value-2 body, or value-3 with the sender value before the data.
class DataBody : public CPDUSender::Body {
public:
    // Keeps the data pointers without copying, so the bytes must live until the envelope is
    // written. The sender value is copied.
    DataBody(DWORD option, DWORD room, DWORD dataId, const BYTE* data, DWORD length,
             const BYTE* added, DWORD addedLength, const DWORD* sender = nullptr)
        : m_option(option), m_room(room), m_dataId(dataId), m_data(data), m_length(length),
          m_added(added), m_addedLength(addedLength), m_hasSender(sender != nullptr),
          m_sender(sender ? *sender : 0) {}
    // Both blobs are written even when empty, as a bare zero count. A body without sender, with 3
    // data bytes and nothing added, takes 12 + 4 + 3 + 4 = 23 bytes. Writing changes nothing in
    // the body, so one body can serve several envelopes.
    void Write(CPDUSender& w) override {
        w.WriteDWord(m_option);
        w.WriteDWord(m_room);
        w.WriteDWord(m_dataId);
        if (m_hasSender) {
            w.WriteDWord(m_sender);
        }
        w.WriteBlob(m_data, m_length);
        w.WriteBlob(m_added, m_addedLength);
    }

private:
    DWORD m_option, m_room, m_dataId;
    const BYTE* m_data;
    DWORD m_length;
    const BYTE* m_added;
    DWORD m_addedLength;
    bool m_hasSender;
    DWORD m_sender;
};

// Body of a free-form node message: one blob, preceded by a clock stamp when the message value is
// kPDNodeValueStamped.
class MessageBody : public CPDUSender::Body {
public:
    MessageBody(bool stamped, const BYTE* data, DWORD length)
        : m_stamped(stamped), m_data(data), m_length(length) {}
    void Write(CPDUSender& w) override {
        if (m_stamped) {
            PDWriteClockStamp(w);
        }
        w.WriteBlob(m_data, m_length);
    }

private:
    bool m_stamped;
    const BYTE* m_data;
    DWORD m_length;
};

bool ReadItem(CPDUReceiver& r, PDNodeItem& item) {
    return r.ReadDWord(item.id) && r.ReadBlob(item.data, item.length);
}

DWORD FixedTarget() {
    CDvRemoteView* view = PDGetSharingView();
    return view ? view->GetFixedTarget() : kDvFixedTarget;
}

}  // namespace

// Reads the first item, then the added blob, then further items up to the end of the bytes. Items
// and the added blob point into the received message and are valid only as long as it is. On
// false, the items read so far stay in the list.
bool PDDataRecord::ParseItems(CPDUReceiver& r) {
    if (r.AtEnd()) {
        return true;  // no first item: an empty message
    }
    PDNodeItem item{};
    if (!ReadItem(r, item)) {
        return false;
    }
    items.push_back(item);
    // A full list has no added blob, so its second item follows the first directly.
    if (option != kPDOptFullList && !r.ReadBlob(added, addedLength)) {
        return false;
    }
    while (!r.AtEnd()) {
        if (!ReadItem(r, item)) {
            return false;
        }
        items.push_back(item);
    }
    return true;
}

// The data id written by DataBody is not read as a field of its own here: it becomes the id of the
// first item.
bool PDPublicDataRecord::Parse(CPDUReceiver& r) {
    return r.ReadDWord(option) && r.ReadDWord(room) && ParseItems(r);
}

// The data id is a field here, and the sender value that DataBody writes after it becomes the id
// of the first item.
bool PDPrivateDataRecord::Parse(CPDUReceiver& r) {
    return r.ReadDWord(option) && r.ReadDWord(room) && r.ReadDWord(dataId) && ParseItems(r);
}

// Returns the first match. Both outputs are optional and stay untouched on a miss. The index
// counts entries, not bytes: index 2 stands for bytes 16 to 23.
bool PDFindPublished(const BYTE* pairs, DWORD dataId, DWORD* globalId, DWORD* index) {
    DWORD count = PDBufLength(pairs) / kPairSize;
    for (DWORD i = 0; i < count; ++i) {
        if (PDGetLE32(pairs + i * kPairSize) == dataId) {
            if (globalId) *globalId = PDGetLE32(pairs + i * kPairSize + 4);
            if (index) *index = i;
            return true;
        }
    }
    return false;
}

namespace {

// The reverse lookup, needed because the engine delivers a block under its global id while the
// node knows it by data id.
bool FindByGlobal(const BYTE* pairs, DWORD globalId, DWORD* dataId) {
    DWORD count = PDBufLength(pairs) / kPairSize;
    for (DWORD i = 0; i < count; ++i) {
        if (PDGetLE32(pairs + i * kPairSize + 4) == globalId) {
            *dataId = PDGetLE32(pairs + i * kPairSize);
            return true;
        }
    }
    return false;
}

// Does not look for an existing entry with the same data id; SendBlockData does that before it
// gets here.
bool AppendPair(CPDNodeDataLists* lists, DWORD dataId, DWORD globalId) {
    BYTE pair[kPairSize];
    PDPutLE32(pair, dataId);
    PDPutLE32(pair + 4, globalId);
    return PDBufWriteAt(lists->published, PDBufLength(lists->published), pair, kPairSize);
}

// Copies the info, since the caller's bytes do not outlive the call. If that allocation fails, the
// record is still made, and infoLength is set only together with a copy.
std::unique_ptr<CPDBlockRecord> MakeBlockRecord(DWORD dataId, DWORD globalId, const BYTE* info,
                                                DWORD infoLength) {
    auto record = std::make_unique<CPDBlockRecord>();
    record->dataId = dataId;
    record->globalId = globalId;
    if (info && infoLength) {
        record->info.reset(new (std::nothrow) BYTE[infoLength]);
        if (record->info) {
            std::memcpy(record->info.get(), info, infoLength);
            record->infoLength = infoLength;
        }
    }
    return record;
}

void DropBlockRecord(CPDNodeDataLists* lists, DWORD dataId) {
    for (auto it = lists->blocks.begin(); it != lists->blocks.end(); ++it) {
        if ((*it)->dataId == dataId) {
            lists->blocks.erase(it);
            // Returns at once because the erase has invalidated the iterator.
            return;
        }
    }
}

}  // namespace

// Null when the owner is not a CPDNodeBase, so callers check the result before they use it.
CPDNodeBase* CPDCommExt::Node() const {
    return dynamic_cast<CPDNodeBase*>(m_owner);
}

// Publishes a block under a data id that is not yet in use: the block is sent first, because the
// announcement has to carry the global id it received, and then the pair and the record are kept
// for later lookup and removal.
bool CPDCommExt::SendBlockData(DWORD dataId, MBMEMHANDLE block, const BYTE* info, DWORD infoLength,
                               bool) {
    CPDNodeBase* node = Node();
    CPDNodeDataLists* lists = m_owner->GetDataLists(true);
    // The limit is lowered by the header size instead of adding the two lengths, so a very large
    // infoLength cannot wrap around and pass.
    if (!node || PDFindPublished(lists->published, dataId, nullptr, nullptr) ||
        infoLength > kPDBufMaxLength - kBlockInfoHeader) {
        return false;
    }
    CPDNodePath path;
    node->BuildPath(path);
    // The first id of the path travels with the block; an empty path gives 0.
    DWORD value = path.Count() ? path.At(0) : 0;
    DWORD globalId = CPDComm::SendBlock(block, value);
    if (!globalId) {
        return false;
    }
    BYTE* blockInfo = PDBufAlloc(kBlockInfoHeader + infoLength);
    if (!blockInfo) {
        CPDComm::FreeGlobalId(globalId);
        return false;
    }
    // This layout is what OnSetSharedDataInfo takes apart: global id, info length, info. Five
    // bytes of info make a block information of 13 bytes.
    PDPutLE32(blockInfo, globalId);
    PDPutLE32(blockInfo + 4, infoLength);
    if (infoLength && info) {
        std::memcpy(blockInfo + kBlockInfoHeader, info, infoLength);
    }
    // The cast requires this object to be part of a CPDDataTrans. The last two arguments reach
    // only the recording, not the other nodes.
    static_cast<CPDDataTrans*>(this)->SetPublicData(kPDOptSet, kPDRoomBlocks, dataId, blockInfo,
                                                    PDBufLength(blockInfo), nullptr, 0, dataId,
                                                    globalId);
    // The envelopes already hold their own copy of these bytes, so the buffer can go.
    PDBufFree(blockInfo);
    AppendPair(lists, dataId, globalId);
    lists->blocks.push_back(MakeBlockRecord(dataId, globalId, info, infoLength));
    return true;
}

namespace {

// What the recording keeps of a message: the engine's record of the same envelope, with the
// node's path and kind and two values of the room.
struct DataTransRecordFields {
    BYTE kind;
    BYTE code;
    // Stays all ones unless the room and option carry values; the pair ends up in m_values[3] and
    // m_values[4] of the record.
    DWORD value4 = 0xFFFFFFFFu;
    DWORD value5 = 0xFFFFFFFFu;
};

BYTE DataTransRecordKind(DWORD room) {
    return room == kPDRoomFileIds ? 42 : room == kPDRoomFiles ? 43 : room == kPDRoomBlocks ? 45 : 255;
}

// The files room is left out, so values passed for it do not reach the recording.
bool DataTransRoomValues(DWORD option, DWORD room) {
    return (room == kPDRoomFileIds || room == kPDRoomBlocks) && (option == kPDOptSet || option == kPDOptFullList);
}

// False without a running recording or a path; nothing goes to the node's copies.
bool DataTransRecord(CPDNodeBase* node, DWORD value, CPDUSender::Body* body, const DataTransRecordFields& fields,
                     int priority) {
    // Builds an envelope of its own from the body, separate from the one that is sent, so a
    // failure here does not disturb the sending.
    CDvRemoteView* view = PDGetSharingView();
    if (!view || !node || !view->GetChannel().IsStarted()) {
        return false;
    }
    CPDNodePath path;
    node->BuildPath(path);
    if (path.Overflowed()) {
        return false;
    }
    CPDUSender envelope(path, value, body);
    if (envelope.Failed()) {
        return false;
    }
    CPDShareRecord record;
    record.m_kind = fields.kind;
    record.m_code = fields.code;
    const int kind = node->GetKind();
    // The node kind sits in the upper four bits, with 15 for kinds outside 1 to 5: kind 3 gives
    // 0x30, kind 9 gives 0xF0.
    record.m_flags = static_cast<BYTE>((kind >= 1 && kind <= 5 ? kind : 15) << 4);
    // The first three path ids, padded with all ones: a path of 7 and 9 gives 7, 9, 0xFFFFFFFF.
    for (int i = 0; i < 3; ++i) {
        record.m_values[i] = i < path.Count() ? path.At(i) : 0xFFFFFFFFu;
    }
    record.m_values[3] = fields.value4;
    record.m_values[4] = fields.value5;
    // The record only points at the envelope's bytes, so the envelope must stay alive until
    // SendRecord has returned.
    record.m_data = envelope.GetData();
    record.m_size = static_cast<int>(envelope.GetLength());
    return view->GetChannel().SendRecord(record, priority);
}

constexpr BYTE kDataTransRecordCode = 80;
constexpr BYTE kDataTransStampedCode = 34;
constexpr BYTE kDataTransMessageKind = 44;

}  // namespace

// Writes the same body twice, first for a running recording and then for the other nodes. Only the
// sending decides the result; the recording's answer is ignored.
bool CPDDataTrans::SetPublicData(DWORD option, DWORD room, DWORD dataId, const BYTE* data,
                                 DWORD length, const BYTE* added, DWORD addedLength, DWORD value, DWORD value2) {
    // Fixed-value and activated options go to the fixed target. All others pass 0, which SendData
    // turns into the default destination.
    DWORD target = (option == kPDOptFixedValue || option == kPDOptActivated) ? FixedTarget() : 0;
    DataBody body(option, room, dataId, data, length, added, addedLength);
    DataTransRecordFields fields{DataTransRecordKind(room), kDataTransRecordCode};
    if (DataTransRoomValues(option, room)) {
        fields.value4 = value;
        fields.value5 = value2;
    }
    DataTransRecord(Node(), kPDNodeValuePublic, &body, fields, kDataPriority);
    return CPDComm::SendToNode(Node(), kPDNodeValuePublic, &body, kDataPriority, target);
}

// Puts this node's own value before the data so that receivers can tell who sent it; without a
// view that value is 0. The result is that of the send to the fixed target alone.
bool CPDDataTrans::SetPrivateData(DWORD option, DWORD room, DWORD dataId, const BYTE* data,
                                  DWORD length, const BYTE* added, DWORD addedLength) {
    CDvRemoteView* view = PDGetSharingView();
    DWORD own = view ? view->GetSelfNodeData() : 0;
    DataBody body(option, room, dataId, data, length, added, addedLength, &own);
    // The presenter gets its own copy first, unless the option is meant for the fixed target only
    // or this node is itself the presenter.
    if (option != kPDOptFixedValue && option != kPDOptActivated && view &&
        view->GetPresenterNode() != own) {
        CPDComm::SendToNode(Node(), kPDNodeValuePrivate, &body, kDataPriority,
                            view->GetPresenterNode());
    }
    DataTransRecord(Node(), kPDNodeValuePrivate, &body, {DataTransRecordKind(0), kDataTransRecordCode}, kDataPriority);
    return CPDComm::SendToNode(Node(), kPDNodeValuePrivate, &body, kDataPriority, FixedTarget());
}

// Records what SetPublicData would record but sends nothing. The result is false when no recording
// is running.
bool CPDDataTrans::RecordPublicData(DWORD option, DWORD room, DWORD dataId, const BYTE* data, DWORD length,
                                    const BYTE* added, DWORD addedLength, DWORD value, DWORD value2) {
    DataBody body(option, room, dataId, data, length, added, addedLength);
    DataTransRecordFields fields{DataTransRecordKind(room), kDataTransRecordCode};
    if (DataTransRoomValues(option, room)) {
        fields.value4 = value;
        fields.value5 = value2;
    }
    return DataTransRecord(Node(), kPDNodeValuePublic, &body, fields, kDataPriority);
}

// Only messages with value kPDNodeValueStamped carry a clock stamp, and they are recorded under a
// code of their own.
bool CPDDataTrans::SendNodeMessage(DWORD value, const BYTE* data, DWORD length, int priority,
                                   DWORD target) {
    MessageBody body(value == kPDNodeValueStamped, data, length);
    const bool stamped = value == kPDNodeValueStamped;
    DataTransRecordFields fields{kDataTransMessageKind, stamped ? kDataTransStampedCode : kDataTransRecordCode};
    if (stamped) {
        // A stamped message keeps its destination in the record.
        fields.value5 = target;
    }
    DataTransRecord(Node(), value, &body, fields, priority);
    // This target is a marker and not a destination, so it has to be caught before SendToNode. The
    // result is true even if nothing was recorded.
    if (target == kPDTargetRecordingOnly) {
        return true;
    }
    return CPDComm::SendToNode(Node(), value, &body, priority, target);
}

// Only starts the transfer: the bytes come later through SharedDataReceived. The data id must
// already be in the published list.
bool CPDDataTrans::RequestBlockData(DWORD dataId) {
    CPDNodeDataLists* lists = m_owner->GetDataLists(false);
    DWORD globalId = 0;
    if (!lists || !PDFindPublished(lists->published, dataId, &globalId, nullptr)) {
        return false;
    }
    return CPDComm::RequestSharedData(globalId, this);
}

// Takes a block that was asked for, copies its bytes and passes them to the owner under the data
// id. A global id no longer in the published list is ignored, for instance when the block was
// removed in the meantime. The return value is 0 in all cases.
int CPDDataTrans::SharedDataReceived(uint32_t, uint32_t globalId, MBMEMHANDLE block, uint32_t) {
    CPDNodeDataLists* lists = m_owner->GetDataLists(false);
    DWORD dataId = 0;
    if (PDGetAppMode() == 1 || !lists || !FindByGlobal(lists->published, globalId, &dataId)) {
        return 0;
    }
    // Holds a reference of its own while the block is read; each path after this passes the
    // release below.
    if (MBMemoryAddRef(block) != MBMEMORY_OK) {
        return 0;
    }
    int size = 0;
    BYTE* bytes = nullptr;
    if (MBMemoryGetSize(block, &size) == MBMEMORY_OK && size >= 0 &&
        static_cast<DWORD>(size) <= kPDBufMaxLength) {
        bytes = PDBufAlloc(static_cast<DWORD>(size));
        int moved = size;
        // moved goes in as the wanted size and comes back as the size read. A short read counts as
        // a failure, so the owner never sees a partly filled buffer.
        if (bytes && size && (MBMemoryRead(block, 0, bytes, &moved) != MBMEMORY_OK || moved != size)) {
            PDBufRelease(&bytes);
        }
    }
    MBMemoryRelease(block);
    if (!bytes) {
        return 0;
    }
    PDNodeMessage message;
    message.code = kPDMsgBlockArrived;
    message.data = bytes;
    message.dataLength = PDBufLength(bytes);
    message.dataId = dataId;
    m_owner->OnNodeMessage(&message);
    // The message only lent these bytes, so a handler that needs them longer must copy them.
    PDBufFree(bytes);
    return 0;
}

// Withdraws a block this node published and tells the others. An unknown data id returns false and
// sends nothing.
bool CPDDataTrans::RemoveBlockData(DWORD dataId) {
    CPDNodeDataLists* lists = m_owner->GetDataLists(false);
    DWORD globalId = 0, index = 0;
    if (!lists || !PDFindPublished(lists->published, dataId, &globalId, &index)) {
        return false;
    }
    PDBufErase(lists->published, index * kPairSize, index * kPairSize + kPairSize);
    CPDComm::CancelSharedData(globalId);
    CPDComm::DeleteSharedData(globalId);
    // The id is freed after the delete, because FreeGlobalId may keep it as the spare and the next
    // AllocGlobalId would hand it out while data still hung on it.
    CPDComm::FreeGlobalId(globalId);
    SetPublicData(kPDOptRemoved, kPDRoomBlocks, dataId, nullptr, 0, nullptr, 0, 0xFFFFFFFFu,
                  0xFFFFFFFFu);
    DropBlockRecord(lists, dataId);
    return true;
}

// With notify, the blocks are this node's own: their data is deleted, the ids are freed and the
// others are told. Without it, only pending transfers are cancelled and the local lists emptied,
// as fits a change that came from another node.
void CPDDataTrans::ClearBlockData(bool notify) {
    CPDNodeDataLists* lists = m_owner->GetDataLists(false);
    if (!lists) {
        return;
    }
    auto pairs = GetPublished();
    for (const auto& pair : pairs) {
        CPDComm::CancelSharedData(pair.second);
    }
    if (notify) {
        for (const auto& pair : pairs) {
            CPDComm::DeleteSharedData(pair.second);
            CPDComm::FreeGlobalId(pair.second);
        }
        SetPublicData(kPDOptCleared, kPDRoomBlocks, 0, nullptr, 0, nullptr, 0, 0xFFFFFFFFu,
                      0xFFFFFFFFu);
    }
    PDBufRelease(&lists->published);
    // Pairs and block records describe the same blocks, so they are emptied together.
    lists->blocks.clear();
}

// Returns data id and global id pairs as a copy, so a caller can walk them while the list itself
// changes.
std::vector<std::pair<DWORD, DWORD>> CPDDataTrans::GetPublished() const {
    std::vector<std::pair<DWORD, DWORD>> pairs;
    CPDNodeDataLists* lists = m_owner->GetDataLists(false);
    const BYTE* published = lists ? lists->published : nullptr;
    for (DWORD i = 0; i < PDBufLength(published) / kPairSize; ++i) {
        pairs.emplace_back(PDGetLE32(published + i * kPairSize), PDGetLE32(published + i * kPairSize + 4));
    }
    return pairs;
}

// The record stays owned by the node's lists. The pointer ends with RemoveBlockData,
// ClearBlockData or a removal that arrives from another node.
const CPDBlockRecord* CPDDataTrans::FindBlockRecord(DWORD dataId) const {
    CPDNodeDataLists* lists = m_owner->GetDataLists(false);
    if (lists) {
        for (const auto& record : lists->blocks) {
            if (record->dataId == dataId) {
                return record.get();
            }
        }
    }
    return nullptr;
}

// Event type 3 brings a private record and type 2 a public one. The casts rely on the caller
// pairing type and record correctly. Room and option come as arguments, while the handlers read
// the option from the record again, so the two must agree.
int CPDDataTrans::OnArmEvent(int eventType, void* record, int, DWORD, int room, int option) {
    if (!record) {
        return 0;
    }
    if (eventType == 3) {
        if (room == static_cast<int>(kPDRoomComponent)) {
            OnStateEvent(*static_cast<PDPrivateDataRecord*>(record));
        }
        return 0;
    }
    if (eventType != 2) {
        return 0;
    }
    auto& pub = *static_cast<PDPublicDataRecord*>(record);
    // The two file rooms react to these options only; the blocks room also handles removal and
    // clearing.
    bool setOrList = option == static_cast<int>(kPDOptSet) || option == static_cast<int>(kPDOptFullList);
    switch (room) {
        case kPDRoomComponent:
            OnDataEvent(pub);
            break;
        case kPDRoomBlocks:
            if (setOrList) {
                OnSetSharedDataInfo(pub);
            } else if (option == static_cast<int>(kPDOptRemoved)) {
                OnSharedDataRemoved(pub);
            } else if (option == static_cast<int>(kPDOptCleared)) {
                OnSharedDataCleared(pub);
            }
            break;
        case kPDRoomFiles:
            if (setOrList) OnFileAnnounced(pub);
            break;
        case kPDRoomFileIds:
            if (setOrList) OnFileDataIDs(pub);
            break;
        default:
            break;
    }
    return 0;
}

// Takes in announced blocks: each valid item is added to the pairs and the records, the node is
// asked about it, and at the end one message lists them all. The info pointers in that message
// lead into the received bytes, while the records hold copies.
void CPDDataTrans::OnSetSharedDataInfo(PDPublicDataRecord& record) {
    CPDNodeBase* node = Node();
    if (!node) {
        return;
    }
    if (record.option == kPDOptFullList) {
        // A full list replaces what was known. It has to be cleared before the items are added,
        // and without notice, since the blocks belong to the sender.
        ClearBlockData(false);
    }
    CPDNodeDataLists* lists = m_owner->GetDataLists(true);
    std::vector<PDSharedDataItem> entries;
    int mode = PDGetAppMode();
    for (const PDNodeItem& item : record.items) {
        // The block information must hold its own header and the info it announces.
        if (item.length < kBlockInfoHeader) {
            continue;
        }
        DWORD globalId = PDGetLE32(item.data);
        DWORD infoLength = PDGetLE32(item.data + 4);
        // Subtracting from the item length, already known to be at least 8, keeps a huge announced
        // length from wrapping. An item of 20 bytes can hold at most 12 bytes of info. A bad item
        // is skipped and the others still count.
        if (infoLength > item.length - kBlockInfoHeader) {
            continue;
        }
        const BYTE* info = item.data + kBlockInfoHeader;
        AppendPair(lists, item.id, globalId);
        entries.push_back({item.id, globalId, infoLength, info});
        auto blockRecord = MakeBlockRecord(item.id, globalId, info, infoLength);
        // The plain pointer is taken before the record moves into the list. It stays valid when
        // the vector grows, because only the owning pointers move.
        CPDBlockRecord* kept = blockRecord.get();
        lists->blocks.push_back(std::move(blockRecord));
        if (node->OnSharedDataNotice(2, item.id, globalId, info, infoLength)) {
            kept->accepted = 1;
        }
        // In modes 1 and 2 the block is fetched right away; otherwise it waits for
        // RequestBlockData.
        if (mode == 1 || mode == 2) {
            CPDComm::RequestSharedData(globalId, this);
        }
    }
    if (mode != 1) {
        PDNodeMessage message;
        // The option is added to the base code, so set and full list reach the node as different
        // messages.
        message.code = kPDMsgBlockInfo + record.option;
        message.option = record.option;
        message.count = static_cast<DWORD>(entries.size());
        message.blocks = entries.data();
        node->OnNodeMessage(&message);
    }
}

// The pair is gone before the node is told, so RequestBlockData fails from within the callbacks,
// while FindBlockRecord still finds the record until they are done. The global id is only
// cancelled here; deleting the data and freeing the id is the publisher's part in RemoveBlockData.
void CPDDataTrans::OnSharedDataRemoved(PDPublicDataRecord& record) {
    CPDNodeBase* node = Node();
    CPDNodeDataLists* lists = m_owner->GetDataLists(false);
    if (!node || !lists || record.items.empty()) {
        return;
    }
    DWORD dataId = record.items[0].id;
    DWORD globalId = 0, index = 0;
    if (!PDFindPublished(lists->published, dataId, &globalId, &index)) {
        return;
    }
    PDBufErase(lists->published, index * kPairSize, index * kPairSize + kPairSize);
    CPDComm::CancelSharedData(globalId);
    PDSharedDataItem removed{dataId, globalId, 0, nullptr};
    PDNodeMessage message;
    message.code = kPDMsgBlockInfo + kPDOptRemoved;
    message.option = kPDOptRemoved;
    message.count = 1;
    message.blocks = &removed;
    node->OnNodeMessage(&message);
    node->OnSharedDataNotice(static_cast<int>(kPDOptRemoved), dataId, globalId, nullptr, 0);
    DropBlockRecord(lists, dataId);
}

// Empties the local lists first, so the node already finds no blocks when the message reaches it.
void CPDDataTrans::OnSharedDataCleared(PDPublicDataRecord& record) {
    CPDNodeBase* node = Node();
    if (!node) {
        return;
    }
    ClearBlockData(false);
    PDNodeMessage message;
    message.code = kPDMsgBlockInfo + kPDOptCleared;
    message.option = kPDOptCleared;
    node->OnNodeMessage(&message);
    // ClearBlockData announces a clearing with data id 0, and an empty message gives the same
    // value.
    DWORD dataId = record.items.empty() ? 0 : record.items[0].id;
    node->OnSharedDataNotice(static_cast<int>(kPDOptCleared), dataId, 0, nullptr, 0);
    if (CPDNodeDataLists* lists = m_owner->GetDataLists(false)) {
        lists->blocks.clear();
    }
}

CPDDataTrans::~CPDDataTrans() = default;

// The pool is made on first use and again after OnPoolFinished has dropped it. The finished
// handler is static, so it finds its object through the pool's owner.
CPDCommPool* CPDDataTrans::EnsurePool() {
    if (!m_pool) {
        m_pool = std::make_unique<CPDCommPool>(this);
        CPDCommPool::SetFinishedHandler(&CPDDataTrans::OnPoolFinished);
    }
    return m_pool.get();
}

void CPDDataTrans::OnPoolFinished(CPDCommPool* pool) {
    auto* trans = dynamic_cast<CPDDataTrans*>(pool->GetOwner());
    // A pool that is not the owner's current one is left alone, so its end cannot destroy a newer
    // pool.
    if (!trans || trans->m_pool.get() != pool) {
        return;
    }
    // The records move over before the pool goes, which keeps finished files visible in
    // GetFileRecords and within reach of DeleteFile.
    for (auto& record : pool->TakeRecords()) {
        trans->m_doneRecords.push_back(std::move(record));
    }
    // Destroys the pool that was passed in, so whoever calls this handler must not touch it
    // afterwards.
    trans->m_pool.reset();
}

// A null path fails before any pool is created.
bool CPDDataTrans::SendFile(DWORD fileId, const char* path, const BYTE* info, DWORD infoLength) {
    return path && EnsurePool()->SendFile(fileId, path, info, infoLength);
}

// Without release, only the pool is told to drop the file, and finished records stay. With
// release, the sent data and all records of this file go too. The result is true even for an
// unknown file.
bool CPDDataTrans::DeleteFile(DWORD fileId, bool release) {
    if (m_pool) {
        m_pool->DeleteFile(fileId);
    }
    if (!release) {
        return true;
    }
    // The range excludes its end: 10 and 13 delete 10, 11 and 12. Received files are skipped,
    // since their data belongs to the sender.
    auto releaseIds = [](const CPDFileRecord& record) {
        for (DWORD id = record.m_firstId; record.m_sending && id < record.m_endId; ++id) {
            CPDComm::DeleteSharedData(id);
        }
    };
    for (auto it = m_doneRecords.begin(); it != m_doneRecords.end();) {
        if ((*it)->m_fileId == fileId) {
            releaseIds(**it);
            it = m_doneRecords.erase(it);
        } else {
            ++it;
        }
    }
    if (m_pool) {
        // The matches are collected first because ReleaseRecord may change the list being walked.
        std::vector<CPDFileRecord*> doomed;
        for (const auto& record : m_pool->GetRecords()) {
            if (record->m_fileId == fileId) {
                doomed.push_back(record.get());
            }
        }
        for (CPDFileRecord* record : doomed) {
            // Must come before ReleaseRecord, after which the record may no longer exist.
            releaseIds(*record);
            m_pool->ReleaseRecord(record);
        }
    }
    return true;
}

// Finished records come first, then those still in the pool. The pointers are borrowed and end
// when DeleteFile releases the file.
std::vector<CPDFileRecord*> CPDDataTrans::GetFileRecords() const {
    std::vector<CPDFileRecord*> records;
    for (const auto& record : m_doneRecords) {
        records.push_back(record.get());
    }
    if (m_pool) {
        for (const auto& record : m_pool->GetRecords()) {
            records.push_back(record.get());
        }
    }
    return records;
}

// The range from first to end is passed for the recording only, where DataTransRoomValues keeps it
// for the file-ids room. Other nodes learn it from the info bytes.
bool CPDDataTrans::PublishFileInfo(DWORD room, DWORD fileId, const std::vector<BYTE>& info, DWORD first,
                                   DWORD end) {
    return SetPublicData(kPDOptSet, room, fileId, info.data(), static_cast<DWORD>(info.size()), nullptr, 0,
                         first, end);
}

// The same first path id that SendBlockData sends along with a block, or 0 without a node or path.
DWORD CPDDataTrans::GetPathValue() {
    CPDNodeBase* node = Node();
    if (!node) {
        return 0;
    }
    CPDNodePath path;
    node->BuildPath(path);
    return path.Count() ? path.At(0) : 0;
}

void CPDDataTrans::OnFileBlock(CPDFileRecord* record) {
    PDNodeMessage message;
    message.code = kPDMsgFileProgress;
    message.file = record;
    m_owner->OnNodeMessage(&message);
}

// Starts receiving each announced file unless this node sends it or a receiver for it already
// exists. The node is told in every case, so repeated announcements still reach it.
void CPDDataTrans::OnFileAnnounced(PDPublicDataRecord& record) {
    CPDNodeBase* node = Node();
    for (const PDNodeItem& item : record.items) {
        // A file this node sends is not received again.
        bool own = false;
        for (CPDFileRecord* file : GetFileRecords()) {
            own = own || (file->m_fileId == item.id && file->m_sending);
        }
        if (!own && !(m_pool && m_pool->FindReceiver(item.id))) {
            EnsurePool()->ReceiveFile(item.id, item.data, item.data + item.length);
        }
        if (node) {
            node->OnFileInfo(static_cast<int>(record.option), item.id, item.data, item.length);
        }
    }
}

// The ids go to the pool only if one exists; none is created here, as OnFileAnnounced does that.
// The node is told separately, and only when the info can be read.
void CPDDataTrans::OnFileDataIDs(PDPublicDataRecord& record) {
    CPDNodeBase* node = Node();
    for (const PDNodeItem& item : record.items) {
        if (m_pool) {
            m_pool->ReceiveFileDataIDs(item.id, item.data, item.data + item.length);
        }
        PDFileInfo info;
        if (node && PDReadFileInfo(item.data, item.length, &info)) {
            node->OnFileDataIds(static_cast<int>(record.option), item.id, item.data, item.length, info.firstId,
                                info.endId);
        }
    }
}

namespace {

// Passes a parsed record on as one message whose code is the base plus the option. The message
// borrows the items and the added bytes, so handlers must copy what they keep.
void TellItems(CPDDataNode* node, DWORD code, const PDDataRecord& record, DWORD dataId) {
    PDNodeMessage message;
    message.code = code + record.option;
    message.option = record.option;
    message.dataId = dataId;
    message.count = static_cast<DWORD>(record.items.size());
    message.items = record.items.data();
    message.addedStart = record.added;
    message.addedEnd = record.added ? record.added + record.addedLength : nullptr;
    node->OnNodeMessage(&message);
}

}  // namespace

// Public messages leave the data id at 0, as each item carries its own.
void CPDDataTrans::OnDataEvent(PDPublicDataRecord& record) {
    TellItems(m_owner, kPDMsgPublicData, record, 0);
}

// The data id comes from the record, since the first item's id is the sender value here.
void CPDDataTrans::OnStateEvent(PDPrivateDataRecord& record) {
    TellItems(m_owner, kPDMsgPrivateData, record, record.dataId);
}
