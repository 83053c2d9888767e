// The sharing tree: every document, page node and rich-media node is a node with the same
// path on every participant's machine; messages for a node carry its path.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

class CPDDataTrans;
class CPDFileRecord;
struct CPDBlockRecord;
class CPDUReceiver;
struct PDPublicDataRecord;
struct PDPrivateDataRecord;

inline constexpr int kPDNodePathMax = 10;

// Node kinds that QueryNode answers.
inline constexpr int kPDQueryNode = 1;
inline constexpr int kPDQueryDocument = 2;
inline constexpr int kPDQueryPageNode = 3;
inline constexpr int kPDQueryKvfObject = 4;

// Up to 10 node ids, read from the cursor and appended at the end.
class CPDNodePath {
public:
    // false when the path is full; the path then stays marked as cut.
    bool Append(DWORD id);
    bool Overflowed() const { return m_overflowed; }
    // false when every id has been read.
    bool Next(DWORD& id);
    int Count() const { return m_end; }
    DWORD At(int index) const { return index >= 0 && index < m_end ? m_ids[index] : 0; }
    void Rewind() { m_cursor = 0; }

private:
    DWORD m_ids[kPDNodePathMax] = {};
    int m_cursor = 0;
    int m_end = 0;
    bool m_overflowed = false;
};

// One entry of a block, data or state list handed to OnNodeMessage.
struct PDNodeItem {
    DWORD id;
    const BYTE* data;
    DWORD length;
};

// One entry of a shared-block list handed to OnNodeMessage (codes 100 + option).
struct PDSharedDataItem {
    DWORD dataId;
    DWORD globalId;
    DWORD infoLength;
    const BYTE* info;
};

// What OnNodeMessage receives; which fields are set depends on the code. The lists and
// bytes belong to the caller and live only during the call.
struct PDNodeMessage {
    DWORD code = 0;
    // 1: a requested block arrived.
    const BYTE* data = nullptr;
    DWORD dataLength = 0;
    DWORD dataId = 0;
    // 100 + option, 105, 116, 300 + option, 400 + option.
    DWORD option = 0;
    DWORD count = 0;
    const PDSharedDataItem* blocks = nullptr;
    const PDNodeItem* items = nullptr;
    const BYTE* addedStart = nullptr;
    const BYTE* addedEnd = nullptr;
    // 200 + value: the receiver stands after the message value.
    CPDUReceiver* receiver = nullptr;
    DWORD value = 0;
    DWORD sender = 0;
    WORD priority = 0;
    // 2: a block of this received file was written.
    CPDFileRecord* file = nullptr;
};

struct CPDNodeDataLists {
    // (data id, global id) pairs, 8 bytes each, in a sharing byte buffer.
    BYTE* published = nullptr;
    std::vector<void*> files;
    std::vector<std::unique_ptr<CPDBlockRecord>> blocks;
    ~CPDNodeDataLists();
};

class CPDDataNode {
public:
    CPDDataNode();
    virtual ~CPDDataNode();
    CPDDataNode(const CPDDataNode&) = delete;
    CPDDataNode& operator=(const CPDDataNode&) = delete;

    virtual int OnArmEvent(int eventType, void* record, int priority, DWORD sender, int room,
                           int option);
    virtual int OnNodeMessage(PDNodeMessage* message);

    // Routes a message value and its body (at the receiver's cursor) to this node.
    void DispatchMessage(DWORD value, CPDUReceiver* receiver, int priority, DWORD sender);
    CPDDataTrans* GetDataTrans() const { return m_trans.get(); }
    CPDNodeDataLists* GetDataLists(bool create);

protected:
    std::unique_ptr<CPDDataTrans> m_trans;
    std::unique_ptr<CPDNodeDataLists> m_lists;
};

class CPDNodeBase : public CPDDataNode {
public:
    explicit CPDNodeBase(CPDNodeBase* parent);
    ~CPDNodeBase() override;

    int OnArmEvent(int eventType, void* record, int priority, DWORD sender, int room,
                   int option) override;
    virtual void ReleaseData();
    virtual DWORD GetNodeID();
    virtual bool QueryNode(int kind, void** out);
    virtual void OnSetPresenter(bool presenter);
    virtual void OnPageEvent(int page, int code);
    virtual void OnTreeNotice(int a, int b);
    virtual void OnHostJoined(int value);
    virtual void OnDestroy();
    virtual void OnReEnroll();
    virtual void OnInactive();
    virtual void OnActive();
    virtual void OnSetParent(HWND window);
    virtual void OnSize();
    virtual void OnDraw(void* drawContext, BOOL sortView);
    virtual void OnSetObjectTable(void* table);
    virtual void OnDownloadSize(double& downloaded, double& total);
    virtual int GetKind();
    virtual void OnRecordSharedState();
    virtual bool OnFileInfo(int option, DWORD fileId, const BYTE* info, DWORD length);
    virtual bool OnFileDataIds(int option, DWORD fileId, const BYTE* data, DWORD length,
                               DWORD firstId, DWORD lastId);
    virtual bool OnSharedDataNotice(int option, DWORD dataId, DWORD globalId, const BYTE* info,
                                    DWORD length);
    virtual bool RecordPublicData(int option, int room, DWORD dataId, const BYTE* data,
                                  DWORD length, const BYTE* added, DWORD addedLength,
                                  DWORD value, DWORD value2);
    virtual bool OnWithdrawSharedData();

    CPDNodeBase* GetParent() const { return m_parent; }
    const std::vector<CPDNodeBase*>& GetChildren() const { return m_children; }
    CPDNodeBase* FindChild(DWORD id);
    void BuildPath(CPDNodePath& path);
    // Called on the root; an empty path gives the root.
    CPDNodeBase* FindByPath(CPDNodePath& path);
    void DestroyChildren();
    // Lets the children go without deleting them: they stay with their other owner.
    void DetachChildren();

protected:
    template <typename F>
    void ForEachChild(F call) {
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (m_children[i]) {
                call(m_children[i]);
            }
        }
    }

    CPDNodeBase* m_parent;
    std::vector<CPDNodeBase*> m_children;
    BYTE m_flags = 0;
    int m_kind = 0;
};
