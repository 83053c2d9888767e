// A rich-media node's component site and the application's values its node asks for.
#include "kvf_node_site.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <utility>
#include <vector>

#include "../document/document.h"
#include "../objects/embedded_file.h"
#include "../share/document_nodes.h"
#include "../share/file_transfer.h"
#include "host_callback.h"

namespace {

// Kinds 1 and 2 are interfaces a component asks of the site; 5 is the one the site asks of the
// component.
constexpr int kKvfNodeSiteHostFrame = 1;
constexpr int kKvfNodeSiteSecond = 2;
constexpr int kKvfNodeSiteNotify = 5;
constexpr int kKvfNodeSiteOnline = 0;
constexpr int kKvfNodeSiteOffline = 2;
constexpr int kKvfNodeSiteCallOut = 5;
constexpr int kKvfTransferReport = 133;
constexpr int kKvfNodeSiteFileProperty = 8;
// The host mode that tells a component its document changed.
constexpr int kKvfNodeSiteChangedMode = 11;

// The node's second interface: ten operations that answer 0.
class KvfNodeSiteSecond {
public:
    virtual LONG Op0() { return 0; }
    virtual LONG Op1() { return 0; }
    virtual LONG Op2() { return 0; }
    virtual LONG Op3() { return 0; }
    virtual LONG Op4() { return 0; }
    virtual LONG Op5() { return 0; }
    virtual LONG Op6() { return 0; }
    virtual LONG Op7() { return 0; }
    virtual LONG Op8() { return 0; }
    virtual LONG Op9() { return 0; }

protected:
    ~KvfNodeSiteSecond() = default;
};
class KvfNodeSiteSecondImpl final : public KvfNodeSiteSecond {};
KvfNodeSiteSecondImpl g_kvfNodeSiteSecond;

// A (32-bit length, bytes) block as components read information.
std::vector<BYTE> KvfNodeSitePair(const BYTE* data, DWORD length) {
    // The length comes first in machine byte order, then the bytes: 3 bytes of data make a 7-byte
    // block starting 03 00 00 00. With a null pointer and a length above 0 the body stays zero,
    // because the vector clears its memory.
    std::vector<BYTE> pair(4 + length);
    std::memcpy(pair.data(), &length, 4);
    if (length && data) {
        std::memcpy(pair.data() + 4, data, length);
    }
    return pair;
}

}  // namespace

// What the node tells, passed on to the component's notification interface.
class CDvKVFNodeSite::NotifyBridge final : public IPDKVFComponentNotify {
public:
    explicit NotifyBridge(IKVFComponentNotify* target) : m_target(target) {}
    void Notify(int operation, const PDKVFNotice& n) override;

private:
    // Borrowed from the component and not released here, so the bridge must go before the
    // component does.
    IKVFComponentNotify* m_target;
};

// Turns one notice into one call on the component. Which field fills which argument depends on the
// operation, and an operation not listed is dropped. Blocks built by KvfNodeSitePair are locals,
// so the component may use their bytes only until its call returns.
void CDvKVFNodeSite::NotifyBridge::Notify(int operation, const PDKVFNotice& n) {
    const int id = static_cast<int>(n.id);
    const int length = static_cast<int>(n.length);
    switch (operation) {
    case kPDKVFNotifyStamped:
        m_target->OnUserData(n.data, length, static_cast<int>(n.sender), static_cast<int>(n.value));
        break;
    case kPDKVFNotifyBlockList: {
        const std::vector<BYTE> info = KvfNodeSitePair(n.data, n.length);
        m_target->OnBlockList(1, &id, info.data());
        break;
    }
    case kPDKVFNotifyBlockInfo: {
        const std::vector<BYTE> info = KvfNodeSitePair(n.data, n.length);
        m_target->OnBlockInfo(id, info.data());
        break;
    }
    case kPDKVFNotifyBlockArrived:
        m_target->OnBlockData(id, n.data, length);
        break;
    case kPDKVFNotifyBlockRemoved:
        m_target->OnBlockRemoved(id);
        break;
    case kPDKVFNotifyBlocksCleared:
        m_target->OnBlocksCleared();
        break;
    case kPDKVFNotifyFile:
        if (n.file) {
            const std::vector<BYTE> info =
                KvfNodeSitePair(n.file->m_info.data(), static_cast<DWORD>(n.file->m_info.size()));
            m_target->OnFileProgress(id, n.file->m_fileName.c_str(), n.file->m_localPath.c_str(),
                                     static_cast<int>(n.value), length, info.data());
        }
        break;
    case kPDKVFNotifyItemSet:
        m_target->OnItem(id, n.data, length);
        break;
    case kPDKVFNotifyItemNotice:
        m_target->OnItemList(static_cast<int>(n.value), id, n.data, length);
        break;
    case kPDKVFNotifyItemRemoved:
        m_target->OnItemRemoved(id);
        break;
    case kPDKVFNotifyItemsCleared:
        m_target->OnItemsCleared(static_cast<int>(n.value));
        break;
    case kPDKVFNotifyRole:
        m_target->OnSharingState(static_cast<int>(n.value));
        break;
    case kPDKVFNotifyForward:
        m_target->OnForward(id, static_cast<int>(n.value));
        break;
    case kPDKVFNotifyPageEvent:
        m_target->OnUserListChanged(id, static_cast<int>(n.value));
        break;
    case kPDKVFNotifyPrivateValue: {
        const std::vector<BYTE> added = KvfNodeSitePair(n.data, n.length);
        m_target->OnUserStateChanged(static_cast<int>(n.sender), id, static_cast<int>(n.value), added.data());
        break;
    }
    default:
        break;
    }
}

CDvKVFNodeSite::CDvKVFNodeSite(CPDNodeKVF& node, CDvKVFEnvironment& environment)
    : CPDKVFSite(node.GetInfo()), m_node(node), m_environment(environment) {}

// The release clears the node's notify pointer through m_node, so the node must outlive its site.
CDvKVFNodeSite::~CDvKVFNodeSite() { ReleaseComponent(); }

// Asks the component for its notification interface and puts a new bridge between it and the node.
// A component that does not offer one leaves the node with nobody to notify, and Show still
// succeeds.
void CDvKVFNodeSite::Connect() {
    void* notify = nullptr;
    m_node.SetNotify(nullptr);
    m_notify.reset();
    if (m_component && m_component->GetInterface(kKvfNodeSiteNotify, &notify) == kKVFOk && notify) {
        m_notify = std::make_unique<NotifyBridge>(static_cast<IKVFComponentNotify*>(notify));
        m_node.SetNotify(m_notify.get());
    }
}

// Parent and rectangle are set first, so they are in place when Activate runs. A result other than
// kKVFActivated, or no component after it, ends the call before a window is asked for.
bool CDvKVFNodeSite::Show(HWND parent, const RECT& rect) {
    SetParentWindow(parent);
    SetRect(rect);
    if (Activate() != kKVFActivated || !m_component) {
        return false;
    }
    m_component->CreateWnd(parent, &rect);
    Connect();
    return true;
}

void CDvKVFNodeSite::Hide() {
    if (m_component) {
        m_component->DestroyWnd();
    }
    Unload();
    // Unload may have let the component go, and the bridge points into it. A component that stays
    // loaded keeps its bridge and can still be notified while hidden.
    if (!m_component) {
        m_node.SetNotify(nullptr);
        m_notify.reset();
    }
}

void CDvKVFNodeSite::Move(const RECT& rect) {
    SetRect(rect);
    if (m_component && IsActive()) {
        m_component->MoveWnd(&rect);
    }
}

void CDvKVFNodeSite::ReleaseComponent() {
    // Hide comes first so that the window goes before the component. Its Unload can already clear
    // m_component, which is why the pointer is tested again below.
    if (IsActive()) {
        Hide();
    }
    // The bridge goes before Release, since it holds a pointer obtained from the component.
    m_node.SetNotify(nullptr);
    m_notify.reset();
    if (m_component) {
        m_component->Release();
        m_component = nullptr;
    }
}

// Answers kinds 1 and 2 here and leaves the others to the base class. The host frame handed out is
// the node itself, so it is valid as long as the node, and it is refused while offline.
LONG CDvKVFNodeSite::GetInterface(int kind, void** out) {
    if (!out) {
        return kKVFInvalidArgument;
    }
    if (kind == kKvfNodeSiteHostFrame) {
        if (QueryHostMode() != kKvfNodeSiteOnline) {
            return kKVFNoInterface;
        }
        *out = static_cast<IKVFHostFrame*>(&m_node);
        return kKVFOk;
    }
    if (kind == kKvfNodeSiteSecond) {
        *out = static_cast<KvfNodeSiteSecond*>(&g_kvfNodeSiteSecond);
        return kKVFOk;
    }
    return CPDKVFSite::GetInterface(kind, out);
}

namespace {

// A snapshot of the site list. It does not own the sites, so a pointer from Next is good only
// while the environment keeps that site. Release deletes the object; the private destructor keeps
// it from being deleted elsewhere or put on the stack.
class KvfNodeSiteEnumerator final : public IKVFSiteEnumerator {
public:
    explicit KvfNodeSiteEnumerator(std::vector<IKVFSite*> sites) : m_sites(std::move(sites)) {}
    IKVFSite* Next() override { return m_next < m_sites.size() ? m_sites[m_next++] : nullptr; }
    void Reset() override { m_next = 0; }
    void Release() override { delete this; }

private:
    ~KvfNodeSiteEnumerator() = default;
    std::vector<IKVFSite*> m_sites;
    size_t m_next = 0;
};

}  // namespace

BOOL CDvKVFNodeSite::CreateEnumerator(void** out) {
    CPDNodeBase* page = m_node.GetParent();
    if (!out || !page) {
        return FALSE;
    }
    // For a page holding a text node, this node and two other rich-media nodes, the list has those
    // two. An object alone on its page gets an empty list and still TRUE, with null from the first
    // Next. The caller ends the enumerator with Release.
    std::vector<IKVFSite*> sites;
    for (CPDNodeBase* child : page->GetChildren()) {
        auto* other = dynamic_cast<CPDNodeKVF*>(child);
        if (!other || other == &m_node) {
            continue;
        }
        // Another object's description is reached through its site, made when it has none.
        if (CDvKVFNodeSite* site = m_environment.MakeSite(*other)) {
            sites.push_back(site);
        }
    }
    auto* enumerator = new (std::nothrow) KvfNodeSiteEnumerator(std::move(sites));
    if (!enumerator) {
        return FALSE;
    }
    *out = static_cast<IKVFSiteEnumerator*>(enumerator);
    return TRUE;
}

BOOL CDvKVFNodeSite::EnsureInstalled() {
    return InstallComponent(m_environment.GetInstallDirOnlyOnSuccess()) ? TRUE : FALSE;
}

int CDvKVFNodeSite::QueryHostMode() { return m_environment.IsOnline() ? kKvfNodeSiteOnline : kKvfNodeSiteOffline; }

HMODULE CDvKVFNodeSite::GetContainerModule() { return m_environment.GetContainerModule(); }

int CDvKVFNodeSite::GetContainerInstance() { return m_environment.GetContainerInstance(); }

CDvKVFEnvironment::CDvKVFEnvironment() = default;

CDvKVFEnvironment::~CDvKVFEnvironment() {
    // Clears the registered environment only when it is still this one, so ending an old
    // environment does not unset its successor.
    if (PDGetKVFEnvironment() == this) {
        PDSetKVFEnvironment(nullptr);
    }
}

CDvKVFNodeSite* CDvKVFEnvironment::FindSite(CPDNodeKVF& node) {
    auto found = m_sites.find(&node);
    return found == m_sites.end() ? nullptr : found->second.get();
}

bool CDvKVFEnvironment::IsRegistered(const std::string& typeName) { return KVFReadAuthoringValue(typeName.c_str()); }

bool CDvKVFEnvironment::ReadOleObjectProps(CPDNodeKVF& node, IDispatch* object, bool olderKind) {
    CDvKVFNodeSite* site = MakeSite(node);
    return site && site->ReadOleObjectProps(object, olderKind);
}

CDvKVFNodeSite* CDvKVFEnvironment::MakeSite(CPDNodeKVF& node) {
    if (CDvKVFNodeSite* site = FindSite(node)) {
        return site;
    }
    auto made = std::unique_ptr<CDvKVFNodeSite>(new (std::nothrow) CDvKVFNodeSite(node, *this));
    if (!made) {
        return nullptr;
    }
    // The pointer is taken before the move, which leaves made empty. The map owns the site until
    // ForgetComponent or the environment's end; callers only borrow it.
    CDvKVFNodeSite* site = made.get();
    m_sites.emplace(&node, std::move(made));
    return site;
}

// Empty when the node is in no CPDDocument, has no file key, its key finds no embedded file in the
// current table, or that object reports no existing file. The size query and the activation both
// ask here, so they agree on which file is meant.
std::string CDvKVFEnvironment::ObjectFilePath(CPDNodeKVF& node) {
    auto* document = dynamic_cast<CPDDocument*>(node.GetDocument());
    if (!document || node.GetFileObjectKey() == kPDNoKey) {
        return {};
    }
    auto* file = dynamic_cast<CPDEmbeddedFile*>(document->FindObjectInCurrentTable(static_cast<int>(node.GetFileObjectKey())));
    return file && file->FileExists() ? file->GetPath() : std::string();
}

int64_t CDvKVFEnvironment::GetObjectFileSize(CPDNodeKVF& node) {
    const std::string path = ObjectFilePath(node);
    std::error_code error;
    const auto size = path.empty() ? 0 : std::filesystem::file_size(path, error);
    // -1 means no file or a size that cannot be read, while 0 is an existing empty file. The error
    // code overload keeps a file that vanished after the check from throwing.
    return path.empty() || error ? -1 : static_cast<int64_t>(size);
}

bool CDvKVFEnvironment::ActivateComponent(CPDNodeKVF& node) {
    CDvKVFNodeSite* site = MakeSite(node);
    if (!site) {
        return false;
    }
    // The object's file, kept by its embedded file object, is the component's file.
    const std::string path = ObjectFilePath(node);
    if (!path.empty()) {
        site->SetFileName(path.c_str());
        // An object with m_hasSource set keeps the properties it has; only one without it gets the
        // path as property 8.
        if (!node.GetInfo().m_hasSource) {
            KVFValue value = PDMakeKVFText(path.c_str());
            node.GetInfo().m_properties.Set(kKvfNodeSiteFileProperty, &value);
            PDFreeKVFValue(&value);
        }
    }
    return site->Show(Frame(node), ObjectScreenRect(node));
}

void CDvKVFEnvironment::DrawComponent(CPDNodeKVF& node, HDC dc, const RECT& rect) {
    RECT area = rect;
    // An object without a rectangle fills the view.
    if (rect.left == -1 && rect.top == -1 && rect.right == -1 && rect.bottom == -1 && GetClipBox(dc, &area) == ERROR) {
        return;
    }
    if (node.GetPlaceholderKind() != kPDKVFShowComponent) {
        if (CPDKVFPlaceholder* placeholder = MakePlaceholder(node, node.GetPlaceholderKind())) {
            placeholder->Draw(dc, area);
        }
        return;
    }
    // An inactive site loads its component for the picture and lets it go again.
    if (CDvKVFNodeSite* site = MakeSite(node)) {
        site->Draw(dc, &area);
    }
}

// Takes down only the window: unlike DeactivateComponent it does not unload the component.
// FindSite is used so that no site is made just to be torn down.
void CDvKVFEnvironment::DestroyComponentWindow(CPDNodeKVF& node) {
    if (node.GetPlaceholderKind() != kPDKVFShowComponent) {
        HidePlaceholder(node);
    } else if (CDvKVFNodeSite* site = FindSite(node); site && site->GetComponent()) {
        // A component whose document changed hears so before its window goes.
        auto* document = dynamic_cast<CPDDocBase*>(node.GetDocument());
        if (document && document->m_changed) {
            site->GetComponent()->SetHostMode(kKvfNodeSiteChangedMode);
        }
        site->GetComponent()->DestroyWnd();
    }
}

void CDvKVFEnvironment::MarkDocument(CPDNodeKVF&) {
    // The count rises also when there is no active document to mark.
    ++m_marks;
    if (CPDDocBase* active = m_activeSource ? m_activeSource() : nullptr) {
        active->m_changed = 1;
    }
}

bool CDvKVFEnvironment::IsDocumentValueZero(CPDNodeKVF& node) {
    auto* document = dynamic_cast<CPDDocument*>(node.GetDocument());
    return !document || document->m_remoteFlag == 0;
}

int CDvKVFEnvironment::GetShareState(CPDNodeKVF& node) {
    constexpr int kPresentationSharing = 0xFF10000;
    auto* document = dynamic_cast<CPDDocument*>(node.GetDocument());
    if (!document || !document->IsSent()) {
        return 1;
    }
    if (document->GetDocumentId() != kPresentationSharing) {
        return 0;
    }
    const BYTE bits = document->State().m_shareBits;
    // Bit 0 adds 1 and bit 1 adds 4 to a base of 2, so the bit values 0, 1, 2 and 3 give 2, 3, 6
    // and 7. Results 0 and 1 are taken by the two cases above.
    return ((bits & 1) ? 3 : 2) + ((bits & 2) ? 4 : 0);
}

void CDvKVFEnvironment::DeactivateComponent(CPDNodeKVF& node) {
    if (CDvKVFNodeSite* site = FindSite(node)) {
        site->Hide();
    }
}

void CDvKVFEnvironment::ForgetComponent(CPDNodeKVF& node) {
    // Erasing destroys the site, which releases the component and clears the node's notify
    // pointer, so this must run while the node is still alive.
    m_sites.erase(&node);
    m_placeholders.erase(&node);
}

RECT CDvKVFEnvironment::ObjectScreenRect(CPDNodeKVF& node) const {
    RECT rect = node.GetInfo().m_rect;
    auto* document = dynamic_cast<CPDDocument*>(node.GetDocument());
    // An object without a rectangle fills the frame.
    if ((rect.left == -1 && rect.top == -1 && rect.right == -1 && rect.bottom == -1) || !document) {
        return FrameRect(node);
    }
    document->PageToScreenRect(&rect);
    return rect;
}

HWND CDvKVFEnvironment::Frame(CPDNodeKVF& node) const {
    auto* document = dynamic_cast<CPDDocument*>(node.GetDocument());
    HWND window = document ? document->GetViewWindow() : nullptr;
    // IsWindow drops a handle whose window is already gone; FrameRect then answers an all-zero
    // rectangle.
    return window && IsWindow(window) ? window : nullptr;
}

RECT CDvKVFEnvironment::FrameRect(CPDNodeKVF& node) const {
    RECT rect{};
    if (HWND frame = Frame(node)) {
        GetClientRect(frame, &rect);
    }
    return rect;
}

CPDKVFPlaceholder* CDvKVFEnvironment::FindPlaceholder(CPDNodeKVF& node) {
    auto found = m_placeholders.find(&node);
    return found == m_placeholders.end() ? nullptr : found->second.get();
}

CPDKVFPlaceholder* CDvKVFEnvironment::MakePlaceholder(CPDNodeKVF& node, int kind) {
    // An existing panel is returned as it is: the kind and the size limit count only when it is
    // first made.
    if (CPDKVFPlaceholder* placeholder = FindPlaceholder(node)) {
        return placeholder;
    }
    auto made = std::unique_ptr<CPDKVFPlaceholder>(
        new (std::nothrow) CPDKVFPlaceholder(node.GetTypeName().c_str(), kind, node.GetInfo().m_secondText,
                                             GetSizeLimit()));
    if (!made) {
        return nullptr;
    }
    CPDKVFPlaceholder* placeholder = made.get();
    m_placeholders.emplace(&node, std::move(made));
    return placeholder;
}

void CDvKVFEnvironment::ShowPlaceholder(CPDNodeKVF& node, int kind) {
    CPDKVFPlaceholder* placeholder = MakePlaceholder(node, kind);
    if (HWND frame = Frame(node); placeholder && frame) {
        placeholder->Create(frame, ObjectScreenRect(node));
    }
}

void CDvKVFEnvironment::HidePlaceholder(CPDNodeKVF& node) {
    // Only the window goes; the panel stays in the map, ready to be shown again, until
    // ForgetComponent.
    if (CPDKVFPlaceholder* placeholder = FindPlaceholder(node)) {
        placeholder->DestroyWnd();
    }
}

void CDvKVFEnvironment::ReportTransfer(bool on) {
    ++m_transferReports;
    PDCallHost(kKvfNodeSiteCallOut, kKvfTransferReport, 0, on ? 1 : 0);
}

int CDvKVFEnvironment::CallHost(int command, DWORD_PTR value1, DWORD_PTR value2) {
    // Without a host nothing answers: the caller must not take its values as given.
    if (!PDHostCallbackSlot()) {
        return -1;
    }
    return PDCallHost(kKvfNodeSiteCallOut, command, value1, value2);
}

bool CDvKVFEnvironment::IsPagePublished(CPDNodeKVF& node) {
    auto* document = dynamic_cast<CPDDocument*>(node.GetDocument());
    CPDNodeBase* page = node.GetParent();
    return document && page && document->IsPagePublished(static_cast<int>(page->GetNodeID()));
}

void CDvKVFEnvironment::UpdatePageProgress(CPDNodeKVF& node) {
    auto* document = dynamic_cast<CPDDocument*>(node.GetDocument());
    auto* page = dynamic_cast<CPDNodePage*>(node.GetParent());
    if (document && page) {
        document->UpdatePageProgress(page);
    }
}

void CDvKVFEnvironment::SetComponentParent(CPDNodeKVF& node, HWND parent) {
    if (CDvKVFNodeSite* site = FindSite(node)) {
        site->SetParentWindow(parent);
    } else if (CPDKVFPlaceholder* placeholder = FindPlaceholder(node)) {
        placeholder->SetParentWnd(parent);
    }
}

void CDvKVFEnvironment::MoveComponent(CPDNodeKVF& node) {
    // The rectangle is worked out from the document's view at each call, so calling this after the
    // view changed puts the window at the object's new place. A site comes first; the panel moves
    // only for a node without one.
    if (CDvKVFNodeSite* site = FindSite(node)) {
        site->Move(ObjectScreenRect(node));
    } else if (CPDKVFPlaceholder* placeholder = FindPlaceholder(node)) {
        placeholder->Move(ObjectScreenRect(node));
    }
}
