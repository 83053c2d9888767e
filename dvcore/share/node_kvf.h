// The rich-media component object on a page (types 94 and 95): a page object whose record
// holds the component's description, and a node of the sharing tree that takes the component's shared data, its
// files and its private values. The component site that loads and draws the component lives
// in the viewer above; it reaches the node through IPDKVFEnvironment and IPDKVFComponentNotify.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kvf_component.h"
#include "kvf_node_state.h"
#include "kvf_object_info.h"
#include "node.h"
#include "object_types.h"
#include "page_object.h"

class CPDFileRecord;

// What the component is told (the operation numbers of its notification interface).
inline constexpr int kPDKVFNotifyStamped = 0;
inline constexpr int kPDKVFNotifyBlockList = 1;
inline constexpr int kPDKVFNotifyBlockInfo = 2;
inline constexpr int kPDKVFNotifyBlockArrived = 3;
inline constexpr int kPDKVFNotifyBlockRemoved = 4;
inline constexpr int kPDKVFNotifyBlocksCleared = 5;
inline constexpr int kPDKVFNotifyFile = 6;
inline constexpr int kPDKVFNotifyItemNotice = 9;
inline constexpr int kPDKVFNotifyItemSet = 8;
inline constexpr int kPDKVFNotifyItemRemoved = 10;
inline constexpr int kPDKVFNotifyItemsCleared = 11;
inline constexpr int kPDKVFNotifyRole = 12;
inline constexpr int kPDKVFNotifyPageEvent = 13;
inline constexpr int kPDKVFNotifyForward = 14;
inline constexpr int kPDKVFNotifyPrivateValue = 16;

struct PDKVFNotice {
    DWORD id = 0;
    DWORD value = 0;
    DWORD sender = 0;
    const BYTE* data = nullptr;
    DWORD length = 0;
    const CPDFileRecord* file = nullptr;
};

class IPDKVFComponentNotify {
public:
    virtual void Notify(int operation, const PDKVFNotice& notice) = 0;

protected:
    ~IPDKVFComponentNotify() = default;
};

// The viewer's side of a component: its size limit, registrations and the site.
class IPDKVFEnvironment {
public:
    // Megabytes; negative when none may be shown.
    virtual int GetSizeLimit() = 0;
    virtual bool IsRegistered(const std::string& typeName) = 0;
    // Loads and windows the component; false when it could not be.
    virtual bool ActivateComponent(class CPDNodeKVF& node) = 0;
    virtual void DeactivateComponent(class CPDNodeKVF& node) = 0;
    // The node goes: its component and site go with it.
    virtual void ForgetComponent(class CPDNodeKVF&) {}

    // What the host frame asks of the application; the defaults are those of a viewer
    // outside a meeting program.
    // Offline (outside a meeting) components are shown without a session.
    virtual bool IsOnline() { return true; }
    virtual int CallHost(int /*command*/, DWORD_PTR /*value1*/, DWORD_PTR /*value2*/) { return -1; }
    virtual int GetShareState(class CPDNodeKVF&) { return 1; }
    virtual bool IsControlFlagSet() { return false; }
    virtual void ReportTransfer(bool) {}
    virtual void UpdatePageProgress(class CPDNodeKVF&) {}
    virtual void MarkDocument(class CPDNodeKVF&) {}
    virtual bool IsDocumentValueZero(class CPDNodeKVF&) { return true; }
    // The panel shown instead of a component that cannot be shown (kind 1 or 2).
    virtual void ShowPlaceholder(class CPDNodeKVF&, int /*kind*/) {}
    virtual void HidePlaceholder(class CPDNodeKVF&) {}
    // Draws the component's picture, or its panel, into the rectangle (page units of the DC).
    virtual void DrawComponent(class CPDNodeKVF&, HDC, const RECT&) {}
    // The page goes from the view: the component's window or the panel's goes with it.
    virtual void DestroyComponentWindow(class CPDNodeKVF&) {}
    // The node's component window or panel follows the view: a new parent, a new size.
    virtual void SetComponentParent(class CPDNodeKVF&, HWND) {}
    virtual void MoveComponent(class CPDNodeKVF&) {}
    // Bytes of the object's file (its embedded file object); -1 when unknown.
    virtual int64_t GetObjectFileSize(class CPDNodeKVF&) { return -1; }
    // Whether the node's page was already published to the recording.
    virtual bool IsPagePublished(class CPDNodeKVF&) { return false; }
    // Fills the node's description from an object embedded in an imported presentation (the
    // older kind by its named properties only); false when it could not be read.
    virtual bool ReadOleObjectProps(class CPDNodeKVF&, struct IDispatch* /*object*/, bool /*olderKind*/) {
        return false;
    }

protected:
    ~IPDKVFEnvironment() = default;
};
void PDSetKVFEnvironment(IPDKVFEnvironment* environment);
IPDKVFEnvironment* PDGetKVFEnvironment();

// The object's frame in a sorter's thumbnail: a rectangle with the black pen, 30 units inside
// on each side longer than 60. The page's y axis is negated on a DC whose y axis points up.
void PDDrawObjectFrame(HDC dc, const RECT& pageRect);

// Kinds by the component's type name.
int PDKVFKindOfType(const std::string& typeName);

// What the host's answer to call-out 139 carries besides its two 32-bit values.
struct PDKVFHostUserInfo {
    DWORD value1;
    DWORD value2;
    const char* first;
    const char* second;
};

class CPDNodeKVF : public CPDObject,
                   public CPDNodeBase,
                   public IKVFHostFrame,
                   private IPDKVFNodeRequests {
public:
    explicit CPDNodeKVF(WORD type = kPDTypeComponent, CPDNodeBase* parent = nullptr);
    ~CPDNodeKVF() override;

    // The record: the description written by the site's stored form, then the key of the
    // embedded file that holds the object's file. Type 94 keeps the oldest form; both are
    // written back as type 95.
    bool ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) override;
    bool WriteBody(CPDArchive& ar, IPDRecordDocument* doc) override;
    bool ReadEarly(CPDArchive& ar) override;
    bool WriteEarly(CPDArchive& ar) override;
    CPDKVFObjectInfo& GetInfo() { return m_info; }
    void SetFileObjectKey(DWORD key) { m_fileObjectKey = key; }
    DWORD GetFileObjectKey() const { return m_fileObjectKey; }

    // What the site knows of the component.
    void SetTypeName(const std::string& name);
    const std::string& GetTypeName() const { return m_typeName; }
    void SetFileSize(int64_t bytes) { m_fileSize = bytes; }
    void SetNotify(IPDKVFComponentNotify* notify) { m_notify = notify; }
    int GetPlaceholderKind() const { return m_placeholderKind; }
    bool IsActive() const { return m_active; }
    void GetDownload(DWORD& downloaded, DWORD& total) const {
        downloaded = m_downloaded;
        total = m_total;
    }

    // Node operations.
    int OnNodeMessage(PDNodeMessage* message) override;
    DWORD GetNodeID() override { return GetKey(); }
    bool QueryNode(int kind, void** out) override;
    void OnSetPresenter(bool presenter) override;
    void OnPageEvent(int page, int code) override;
    void OnSetParent(HWND window) override;
    void OnSize() override;
    void OnHostJoined(int value) override;
    void OnActive() override;
    void OnInactive() override;
    void OnDownloadSize(double& downloaded, double& total) override;
    void OnDestroy() override;
    // The component's picture in a page view; its frame in the sorter.
    void OnDraw(void* drawContext, BOOL sortView) override;
    // A page's component table takes the node's page object; the children are not told.
    void OnSetObjectTable(void* table) override;
    int GetKind() override;
    // Passes both values to the component.
    virtual void ForwardToComponent(int first, int second);
    bool OnWithdrawSharedData() override;

    // The recording: what the node publishes goes into it while this participant presents a
    // page not yet recorded, and its whole shared state when the recording starts.
    void OnRecordSharedState() override;
    bool OnFileInfo(int option, DWORD fileId, const BYTE* info, DWORD length) override;
    bool OnFileDataIds(int option, DWORD fileId, const BYTE* data, DWORD length, DWORD firstId,
                       DWORD lastId) override;
    bool OnSharedDataNotice(int option, DWORD dataId, DWORD globalId, const BYTE* info, DWORD length) override;
    bool RecordPublicData(int option, int room, DWORD dataId, const BYTE* data, DWORD length, const BYTE* added,
                          DWORD addedLength, DWORD value, DWORD value2) override;
    // Tells a component other than a web page once that the recording has its state.
    void NotifyRecording();

    // The component's calls of its host frame: 0 or 0x80000008 when the data layer refused.
    DWORD SendStamped(const BYTE* data, DWORD length, DWORD target);
    DWORD SendFile(DWORD fileId, const char* path, const BYTE* info, DWORD infoLength);
    DWORD SetKeyValue(DWORD key, DWORD value, const BYTE* added, DWORD addedLength);
    DWORD GetKeyValue(DWORD owner, DWORD key, DWORD* value) const;

    // The host frame, in its contract order. Data pointers named info, extra and data of
    // operations 4, 5, 32-37 point at a 32-bit length followed by that many bytes.
    BOOL IsSessionActive() override;
    int GetShareState() override;
    LONG SendToAll(const void* data, int length, int reserved) override;
    LONG SendToUser(const void* data, int length, int target, int reserved) override;
    LONG SendBlock(int dataId, const void* data, int length, const void* info) override;
    LONG SendFile(int fileId, const char* path, const void* info) override;
    LONG DeleteFile(int fileId) override;
    LONG RequestBlockList() override;
    LONG RequestBlock(int dataId) override;
    LONG SetProgress(int value, int maximum) override;
    LONG RemoveBlock(int dataId) override;
    LONG ClearBlocks() override;
    LONG SetItem(int dataId, const void* data, int length) override;
    LONG SendNotice(int dataId, const void* data, int length) override;
    LONG RequestServerValue(int dataId) override;
    LONG RemoveItem(int dataId) override;
    LONG ClearItems() override;
    int GetRole() override;
    LONG GetMyUserId(int* out) override;
    LONG GetPresenterId(int* out) override;
    LONG GetHostValue(int* out) override;
    int GetUserCount() override;
    LONG GetUserId(int* out, int index) override;
    LONG GetUserInfo(int userId, void* out) override;
    LONG HostNotice24(int value) override;
    LONG HostNotice25(int a, int b) override;
    LONG HostNotice26(int value) override;
    LONG HostNotice27(int value) override;
    LONG HostNotice28(int value, int* second) override;
    LONG ReportTransfer(BOOL on) override;
    BOOL IsKeyMine(int key) override;
    LONG GetKeyState(int key, BOOL* set, int* value) override;
    LONG SendNodeValue(int value, const void* data) override;
    LONG ReleaseKey(int key, const void* extra) override;
    LONG ClaimKey(int key, int value, const void* extra) override;
    LONG ClaimKeyForMe(int key, const void* extra) override;
    LONG FreeKey(int key, const void* extra) override;
    LONG SetMyState(int code, int value, const void* extra) override;
    LONG GetUserState(int user, int code, int* out) override;
    LONG MarkChanged() override;
    BOOL IsControlAllowed() override;

    // A block of a file arrived, or the file was found complete on activation.
    void OnFileProgress(const CPDFileRecord& record);
    // The completion timer's work (also run by tests).
    static void ReportCompletions(DWORD now);
    static bool IsCompletionTimerRunning();

private:
    bool ReadRecordBody(CPDArchive& ar, DWORD length);
    bool WriteRecordBody(CPDArchive& ar);
    bool SetPublicData(DWORD option, DWORD room) override;
    bool SetPrivateData(DWORD option, DWORD room) override;
    void Tell(int operation, const PDKVFNotice& notice);
    bool SessionActive() const;
    bool RecordingAllowed();

    CPDKVFObjectInfo m_info;
    DWORD m_fileObjectKey = 0xFFFFFFFFu;
    std::string m_typeName;
    int m_kind = 255;
    int64_t m_fileSize = -1;
    bool m_firstActivated = false;
    bool m_recordingNoticeGiven = true;
    bool m_active = false;
    int m_placeholderKind = 0;
    DWORD m_downloaded = 0;
    DWORD m_total = 0;
    IPDKVFComponentNotify* m_notify = nullptr;
    CPDKVFPrivateValues m_values;
    bool m_waitingForList = false;
    std::vector<std::pair<DWORD, DWORD>> m_queued;
    // Room-4 keys claimed through this node: (key, value), sorted by key.
    std::vector<std::pair<DWORD, DWORD>> m_keys;
};

// Names the maker of the component objects to the factory; calling again changes nothing.
void PDRegisterShareClasses();
