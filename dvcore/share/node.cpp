// The sharing tree's nodes.
#include "node.h"

#include <algorithm>

#include "comm.h"
#include "data_trans.h"
#include "share_buffer.h"

// These nodes form an owning tree: a node enters its parent's child list on construction, leaves
// it on destruction and deletes its own children. BuildPath turns a node into the ids leading down
// from the root, and FindByPath follows such ids back to a node. Incoming messages are sorted by
// DispatchMessage into data events, which CPDNodeBase passes to its data-transfer object, and node
// messages, which derived classes handle. Most notices simply travel down the tree through the
// virtual methods.
bool CPDNodePath::Append(DWORD id) {
    if (m_end >= kPDNodePathMax) {
        // The mark is never cleared by later calls, so a cut path can be told from one that holds
        // exactly ten ids.
        m_overflowed = true;
        return false;
    }
    m_ids[m_end++] = id;
    return true;
}

bool CPDNodePath::Next(DWORD& id) {
    if (m_cursor >= m_end) {
        return false;
    }
    id = m_ids[m_cursor++];
    return true;
}

CPDNodeDataLists::~CPDNodeDataLists() {
    // The published pairs are a raw sharing buffer and need this explicit release; the block
    // records free themselves, and the pointers in files are not deleted here.
    PDBufFree(published);
}

CPDDataNode::CPDDataNode() : m_trans(std::make_unique<CPDDataTrans>(this)) {}

CPDDataNode::~CPDDataNode() = default;

int CPDDataNode::OnArmEvent(int, void*, int, DWORD, int, int) {
    return 0;
}

int CPDDataNode::OnNodeMessage(PDNodeMessage*) {
    return 0;
}

// Public data becomes event 2 and private data event 3, each parsed into a record that lives only
// during the call. Any other value goes to OnNodeMessage with the receiver still at the body, so
// the handler must read it before returning.
void CPDDataNode::DispatchMessage(DWORD value, CPDUReceiver* receiver, int priority, DWORD sender) {
    if (value == kPDNodeValuePublic) {
        PDPublicDataRecord record;
        if (record.Parse(*receiver)) {
            OnArmEvent(2, &record, priority, sender, static_cast<int>(record.room),
                       static_cast<int>(record.option));
        }
        // A record that fails to parse is dropped here and does not fall through to OnNodeMessage.
        return;
    }
    if (value == kPDNodeValuePrivate) {
        PDPrivateDataRecord record;
        if (record.Parse(*receiver)) {
            OnArmEvent(3, &record, priority, sender, static_cast<int>(record.room),
                       static_cast<int>(record.option));
        }
        return;
    }
    PDNodeMessage message;
    message.code = value + kPDNodeMessageBase;
    message.receiver = receiver;
    message.value = value;
    message.sender = sender;
    message.priority = static_cast<WORD>(priority);
    OnNodeMessage(&message);
}

// Joining a parent hands over ownership, since the parent deletes its children; a node with a
// parent must therefore be created with new unless it is detached first.
CPDNodeBase::CPDNodeBase(CPDNodeBase* parent) : m_parent(parent) {
    if (parent && std::find(parent->m_children.begin(), parent->m_children.end(), this) ==
                      parent->m_children.end()) {
        parent->m_children.push_back(this);
    }
}

CPDNodeBase::~CPDNodeBase() {
    // Leaving the parent's list first keeps the parent from holding a pointer to a node being
    // destroyed.
    if (m_parent) {
        auto& siblings = m_parent->m_children;
        auto found = std::find(siblings.begin(), siblings.end(), this);
        if (found != siblings.end()) {
            siblings.erase(found);
        }
    }
    DestroyChildren();
    // Clears the published blocks without a notice; the data-transfer object goes last.
    CPDNodeBase::ReleaseData();
}

void CPDNodeBase::DestroyChildren() {
    // Detached first: each child then finds nothing to remove itself from.
    std::vector<CPDNodeBase*> children;
    children.swap(m_children);
    for (CPDNodeBase* child : children) {
        delete child;
    }
}

// Clearing each child's parent pointer matters as much as emptying the list: a child that outlives
// this node would otherwise reach for it in its own destructor.
void CPDNodeBase::DetachChildren() {
    std::vector<CPDNodeBase*> children;
    children.swap(m_children);
    for (CPDNodeBase* child : children) {
        if (child) {
            child->m_parent = nullptr;
        }
    }
}

int CPDNodeBase::OnArmEvent(int eventType, void* record, int priority, DWORD sender, int room,
                            int option) {
    return m_trans ? m_trans->OnArmEvent(eventType, record, priority, sender, room, option) : 0;
}

// The transfer object clears its blocks before the lists are dropped. The node stays usable,
// because GetDataLists can create new lists afterwards.
void CPDNodeBase::ReleaseData() {
    if (m_trans) {
        m_trans->ClearBlockData(false);
    }
    m_lists.reset();
}

DWORD CPDNodeBase::GetNodeID() {
    return 0;
}

bool CPDNodeBase::QueryNode(int kind, void** out) {
    if (kind == kPDQueryNode && out) {
        *out = this;
        return true;
    }
    return false;
}

void CPDNodeBase::OnSetPresenter(bool presenter) {
    // ForEachChild reads the child count again at each step, so growth of the list during a notice
    // does not invalidate the loop.
    ForEachChild([&](CPDNodeBase* c) { c->OnSetPresenter(presenter); });
}
void CPDNodeBase::OnPageEvent(int page, int code) {
    ForEachChild([&](CPDNodeBase* c) { c->OnPageEvent(page, code); });
}
void CPDNodeBase::OnTreeNotice(int a, int b) {
    ForEachChild([&](CPDNodeBase* c) { c->OnTreeNotice(a, b); });
}
void CPDNodeBase::OnHostJoined(int value) {
    ForEachChild([&](CPDNodeBase* c) { c->OnHostJoined(value); });
}
void CPDNodeBase::OnDestroy() {
    ForEachChild([&](CPDNodeBase* c) { c->OnDestroy(); });
}
void CPDNodeBase::OnReEnroll() {
    // Children are told before this node releases its data, so the default handling clears the
    // tree from the leaves upward.
    ForEachChild([&](CPDNodeBase* c) { c->OnReEnroll(); });
    ReleaseData();
}
void CPDNodeBase::OnInactive() {
    ForEachChild([&](CPDNodeBase* c) { c->OnInactive(); });
}
void CPDNodeBase::OnActive() {
    // Walking from the last child down, with the index checked again, tolerates children that
    // leave the list during the call.
    for (size_t i = m_children.size(); i-- > 0;) {
        if (i < m_children.size() && m_children[i]) {
            m_children[i]->OnActive();
        }
    }
}
void CPDNodeBase::OnSetParent(HWND window) {
    ForEachChild([&](CPDNodeBase* c) { c->OnSetParent(window); });
}
void CPDNodeBase::OnSize() {
    ForEachChild([&](CPDNodeBase* c) { c->OnSize(); });
}
void CPDNodeBase::OnDraw(void* drawContext, BOOL sortView) {
    ForEachChild([&](CPDNodeBase* c) { c->OnDraw(drawContext, sortView); });
}
void CPDNodeBase::OnSetObjectTable(void* table) {
    ForEachChild([&](CPDNodeBase* c) { c->OnSetObjectTable(table); });
}
void CPDNodeBase::OnDownloadSize(double& downloaded, double& total) {
    // Both totals are passed by reference through the whole subtree, so overriding nodes can add
    // to them; this level adds nothing itself.
    ForEachChild([&](CPDNodeBase* c) { c->OnDownloadSize(downloaded, total); });
}
int CPDNodeBase::GetKind() {
    return m_kind;
}
void CPDNodeBase::OnRecordSharedState() {}
bool CPDNodeBase::OnFileInfo(int, DWORD, const BYTE*, DWORD) {
    return true;
}
bool CPDNodeBase::OnFileDataIds(int, DWORD, const BYTE*, DWORD, DWORD, DWORD) {
    return true;
}
bool CPDNodeBase::OnSharedDataNotice(int, DWORD, DWORD, const BYTE*, DWORD) {
    return true;
}
bool CPDNodeBase::RecordPublicData(int, int, DWORD, const BYTE*, DWORD, const BYTE*, DWORD, DWORD,
                                   DWORD) {
    return true;
}
bool CPDNodeBase::OnWithdrawSharedData() {
    return false;
}

CPDNodeBase* CPDNodeBase::FindChild(DWORD id) {
    // Only direct children are searched, and the first one with the id wins.
    for (CPDNodeBase* child : m_children) {
        if (child && child->GetNodeID() == id) {
            return child;
        }
    }
    return nullptr;
}

void CPDNodeBase::BuildPath(CPDNodePath& path) {
    if (!m_parent) {
        return;
    }
    // The parent writes first, so ids run from the top down and the root's own id is left out. A
    // node 7 under page 2 of document 0x00010001 gives 0x00010001, 2, 7. When the path is too
    // deep, the ids nearest the node are the ones lost.
    m_parent->BuildPath(path);
    path.Append(GetNodeID());
}

CPDNodeBase* CPDNodeBase::FindByPath(CPDNodePath& path) {
    CPDNodeBase* node = this;
    DWORD id = 0;
    // The search starts at the path's cursor and consumes it, so the path needs Rewind before
    // another lookup.
    while (path.Next(id)) {
        node = node->FindChild(id);
        if (!node) {
            return nullptr;
        }
    }
    return node;
}

CPDNodeDataLists* CPDDataNode::GetDataLists(bool create) {
    // Without create, a node that has no lists yet returns null. The returned pointer stays owned
    // by the node and is invalid after ReleaseData.
    if (!m_lists && create) {
        m_lists = std::make_unique<CPDNodeDataLists>();
    }
    return m_lists.get();
}
