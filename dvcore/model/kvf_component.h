/*
 * Declares the calls that cross between the viewer and a component module; apart from defaulted
 * destructors it holds no code. A module's create function receives an IKVFSite and gives back an
 * IKVFComponent, after which calls run in both directions. Further interfaces are reached by
 * passing a kind number to GetInterface: the component asks its site for the host frame, and the
 * viewer asks the component for its view and its meeting events. Requests made through the host
 * frame return only a result code, while IKVFComponentNotify carries incoming data. Both binaries
 * depend on the same slot order and signatures.
 */
#pragma once
// The contract between the viewer and a rich-media component module: the tagged value, the
// site the viewer gives each component, the meeting frame of its object node, and the
// component's own interfaces. Operations are virtual functions in their contract order; the
// viewer and every component module are built against this one declaration.
#include <windows.h>

#include <cstdint>

// Modules are compiled apart from the viewer, so no compiler notices when a slot moves or a
// signature changes between the two; a module reports its own number through a
// KVFGetInterfaceVersionProc function.
inline constexpr int kKVFInterfaceVersion = 4;

// Value types: 0 empty; 1-3 a byte; 4-5 16 bits; 6-8 32 bits (7 the integer); 9 64 bits;
// 10 text; 11 blob. Texts and blobs are owned by the value.
inline constexpr DWORD kKVFEmpty = 0;
// The 32-bit member is `dwordValue`, which is unsigned: an integer of -1 stored there reads as
// 4294967295 until it is cast back to int.
inline constexpr DWORD kKVFInteger = 7;
inline constexpr DWORD kKVFText = 10;
inline constexpr DWORD kKVFBlob = 11;

// Result codes: 0 success, the top bit set for failures.
inline constexpr LONG kKVFOk = 0;
// The cast to a 32-bit signed LONG turns the top bit into the sign, so this code is -2147483646
// and `result < 0` is the test for failure.
inline constexpr LONG kKVFOutOfMemory = static_cast<LONG>(0x80000002);
inline constexpr LONG kKVFInvalidArgument = static_cast<LONG>(0x80000003);
inline constexpr LONG kKVFNoInterface = static_cast<LONG>(0x80000004);
inline constexpr LONG kKVFNotAvailable = static_cast<LONG>(0x80000008);
inline constexpr LONG kKVFNoEntry = static_cast<LONG>(0x80000011);
inline constexpr LONG kKVFNoLink = static_cast<LONG>(0x80000013);
inline constexpr LONG kKVFNoComponent = static_cast<LONG>(0x80000014);
inline constexpr LONG kKVFKeysNotAllowed = static_cast<LONG>(0x80000015);
inline constexpr LONG kKVFUnknownKey = static_cast<LONG>(0x80000016);
inline constexpr LONG kKVFInactive = static_cast<LONG>(0x80000018);
inline constexpr LONG kKVFDeclined = static_cast<LONG>(0x80000019);

// The bytes may include zeros, so `length` is the only bound; string functions cannot measure
// `data`.
struct KVFBuffer {
    DWORD length;
    BYTE* data;
};

// `type` is the only record of which union member is valid, so check it before reading and set it
// together with the member. A plain struct copy of a text or blob copies just the pointer, leaving
// two values that refer to one block; freeing both would free it twice.
struct KVFValue {
    DWORD type;
    // Brings the union to offset 8, so its 64-bit members are aligned without hidden padding in
    // front of them.
    DWORD reserved;
    union {
        BYTE byteValue;
        WORD wordValue;
        DWORD dwordValue;
        uint64_t qwordValue;
        char* text;
        // With 8-byte pointers this takes 4 bytes of length, 4 of padding and 8 of pointer, 16 in
        // all, which makes a KVFValue 24 bytes; with 4-byte pointers it takes 8 and a KVFValue 16.
        KVFBuffer blob;
    } value;
};

class IKVFComponent;

class IKVFSite {
public:
    // The result arrives as `void*`, so the caller must cast it to exactly the interface of that
    // kind. A class with several bases has to convert itself to that base before storing the
    // pointer, or calls would go through the wrong function table.
    virtual LONG GetInterface(int kind, void** out) = 0;  // kind 1: IKVFHostFrame
    virtual int GetHostMode() = 0;                        // 0 meeting, 1 plain site, 2 offline node
    virtual LONG Alloc(UINT size, void** out) = 0;
    // Resizing can move a block, so the address to use after success is the one in `out`, not
    // `block`.
    virtual LONG Realloc(void* block, UINT size, void** out) = 0;
    virtual void Free(void* block) = 0;
    virtual void FreeBuffer(KVFBuffer* buffer) = 0;
    virtual void FreeValue(KVFValue* value) = 0;
    virtual LONG GetContainerWindow(HWND* out) = 0;
    virtual LONG GetObjectRect(RECT* out) = 0;
    virtual LONG NotifyChanged() = 0;
    virtual LONG NotifyEvent(int event) = 0;
    virtual LONG GetProperty(int id, KVFValue* out) = 0;
    virtual LONG SetProperty(int id, const KVFValue* value) = 0;
    virtual LONG RemoveProperty(int id) = 0;
    virtual void ClearProperties() = 0;
    virtual LONG GetFile(int id, char** path) = 0;
    virtual LONG SetFile(int id, const char* path) = 0;
    virtual LONG RemoveFile(int id) = 0;
    virtual void ClearFiles() = 0;
    virtual LONG GetTempProperty(int id, KVFValue* out) = 0;
    virtual LONG SetTempProperty(int id, const KVFValue* value) = 0;
    virtual LONG RemoveTempProperty(int id) = 0;
    virtual void ClearTempProperties() = 0;
    virtual LONG GetTempFile(int id, char** path) = 0;
    virtual LONG SetTempFile(int id, const char* path) = 0;
    virtual LONG RemoveTempFile(int id) = 0;
    virtual void ClearTempFiles() = 0;
    virtual LONG GetSourceValue(int which, KVFValue* out) = 0;
    virtual LONG SetSourceValue(int which, const KVFValue* value) = 0;
    virtual LONG ResetSourceValue(int which) = 0;
    // `callback` is an untyped pointer, so the compiler cannot check the function's parameters or
    // calling convention against what the host expects.
    virtual LONG Download(const char* url, int userData, void* context, int ignored, void* callback) = 0;
    virtual int GetParamCount() = 0;
    virtual LONG GetParamAt(int index, int* id, KVFValue* out) = 0;
    virtual LONG GetParam(int id, KVFValue* out) = 0;
    virtual LONG SetParam(int id, const KVFValue* value) = 0;
    virtual LONG GetSharedValue(int id, KVFValue* out) = 0;
    virtual LONG SetSharedValue(int id, const KVFValue* value) = 0;
    virtual LONG BroadcastSharedValue(int id) = 0;
    // The arguments of this call and the next two line up with the receiving interfaces below: `a`
    // and `b` here with IKVFLinkTarget::OnLinkedCall, `a` and `b` of CallDependents with
    // IKVFDependent::OnOwnerCall, and `b`, `c` and `d` of CallDependent with OnOwnerCallOne.
    virtual LONG CallLinkedComponent(int a, int b) = 0;
    virtual LONG CallDependents(int a, int b, int filter, int number) = 0;
    virtual LONG CallDependent(int number, int b, int c, int d) = 0;
    virtual int GetDependentCount() = 0;
    // `typeName` is the caller's buffer and `size` its room. The position `index` and the returned
    // `number` are different things; CallDependent takes a number.
    virtual LONG GetDependentInfo(UINT index, int* number, char* typeName, int size) = 0;
    virtual BOOL OnPropertySet(int flag) = 0;
    virtual BOOL EnsureInstalled() = 0;
    virtual int QueryHostMode() = 0;
    // BOOL results such as this one mean success when nonzero, while LONG results mean success
    // when 0, so the two need opposite tests.
    virtual BOOL CreateEnumerator(void** out) = 0;
    virtual HMODULE GetContainerModule() = 0;
    virtual int GetContainerInstance() = 0;
    virtual BOOL OnCreated(int reload) = 0;
    virtual ~IKVFSite() = default;
};

// The meeting side of a component's object node.
class IKVFHostFrame {
public:
    virtual BOOL IsSessionActive() = 0;
    virtual int GetShareState() = 0;
    virtual LONG SendToAll(const void* data, int length, int reserved) = 0;
    virtual LONG SendToUser(const void* data, int length, int target, int reserved) = 0;
    virtual LONG SendBlock(int dataId, const void* data, int length, const void* info) = 0;
    virtual LONG SendFile(int fileId, const char* path, const void* info) = 0;
    virtual LONG DeleteFile(int fileId) = 0;
    virtual LONG RequestBlockList() = 0;
    // There is no out parameter for the bytes: they come separately, through
    // IKVFComponentNotify::OnBlockData with the same `dataId`, so a success code here does not
    // mean the data is at hand.
    virtual LONG RequestBlock(int dataId) = 0;
    virtual LONG SetProgress(int value, int maximum) = 0;
    virtual LONG RemoveBlock(int dataId) = 0;
    virtual LONG ClearBlocks() = 0;
    virtual LONG SetItem(int dataId, const void* data, int length) = 0;
    virtual LONG SendNotice(int dataId, const void* data, int length) = 0;
    virtual LONG RequestServerValue(int dataId) = 0;
    virtual LONG RemoveItem(int dataId) = 0;
    virtual LONG ClearItems() = 0;
    // Test it as `GetRole() & 1`, not `== 1`: a role of 3 also has bit 0 set.
    virtual int GetRole() = 0;  // bit 0: the local participant presents
    virtual LONG GetMyUserId(int* out) = 0;
    virtual LONG GetPresenterId(int* out) = 0;
    virtual LONG GetHostValue(int* out) = 0;
    virtual int GetUserCount() = 0;
    virtual LONG GetUserId(int* out, int index) = 0;
    virtual LONG GetUserInfo(int userId, void* out) = 0;
    virtual LONG HostNotice24(int value) = 0;
    virtual LONG HostNotice25(int a, int b) = 0;
    virtual LONG HostNotice26(int value) = 0;
    virtual LONG HostNotice27(int value) = 0;
    virtual LONG HostNotice28(int value, int* second) = 0;
    virtual LONG ReportTransfer(BOOL on) = 0;
    virtual BOOL IsKeyMine(int key) = 0;
    virtual LONG GetKeyState(int key, BOOL* set, int* value) = 0;
    virtual LONG SendNodeValue(int value, const void* data) = 0;
    virtual LONG ReleaseKey(int key, const void* extra) = 0;
    virtual LONG ClaimKey(int key, int value, const void* extra) = 0;
    virtual LONG ClaimKeyForMe(int key, const void* extra) = 0;
    virtual LONG FreeKey(int key, const void* extra) = 0;
    // `code` and `value` are a pair that others see per user: GetUserState reads by user and code,
    // and OnUserStateChanged reports user, code and value.
    virtual LONG SetMyState(int code, int value, const void* extra) = 0;
    virtual LONG GetUserState(int user, int code, int* out) = 0;
    virtual LONG MarkChanged() = 0;
    virtual BOOL IsControlAllowed() = 0;

protected:
    // Protected and not virtual, so a component holding this pointer cannot `delete` it; the
    // frame's lifetime stays with the host.
    ~IKVFHostFrame() = default;
};

class IKVFComponent {
public:
    virtual LONG GetInterface(int kind, void** out) = 0;  // 3 the object, 4 its view, 5 IKVFComponentNotify
    virtual void Release() = 0;
    virtual BOOL SetHostMode(int mode) = 0;  // true: unload after every deactivation
    virtual void Activate(int again) = 0;
    virtual void Deactivate() = 0;
    virtual LONG DrawPlaceholder(HDC dc, const RECT* rect) = 0;
    virtual LONG CreateWnd(HWND parent, const RECT* rect) = 0;
    virtual void DestroyWnd() = 0;
    virtual void MoveWnd(const RECT* rect) = 0;
    virtual void SetParentWnd(HWND parent) = 0;
    virtual ~IKVFComponent() = default;
    // Its slot comes after the destructor's and must stay there. Being pure, it has to be defined
    // by a component class before an object of that class can be created.
    virtual void Reserved(int a, int b, int c, int d) = 0;
};

// Interface kind 4: the component's view as its host's menus reach it.
class IKVFComponentView {
public:
    virtual int GetViewKind() = 0;
    virtual LONG ShowProperties() = 0;
    virtual LONG Command(int a, int b, int c, int d, int e) = 0;
    virtual void GetDefaultSize(SIZE* out) = 0;
    virtual void Reset() = 0;

protected:
    ~IKVFComponentView() = default;
};

// Meeting events of the object node (interface kind 5).
class IKVFComponentNotify {
public:
    virtual void OnUserData(const void* data, int length, int sender, int delay) = 0;
    virtual void OnBlockList(int count, const int* ids, const void* infos) = 0;
    virtual void OnBlockInfo(int dataId, const void* info) = 0;
    virtual void OnBlockData(int dataId, const void* data, int length) = 0;
    virtual void OnBlockRemoved(int dataId) = 0;
    virtual void OnBlocksCleared() = 0;
    virtual void OnFileProgress(int fileId, const char* name, const char* path, int done, int total,
                                const void* info) = 0;
    virtual void OnReserved7() = 0;
    virtual void OnItem(int id, const void* data, int length) = 0;
    virtual void OnItemList(int count, int firstId, const void* data, int length) = 0;
    virtual void OnItemRemoved(int id) = 0;
    virtual void OnItemsCleared(int count) = 0;
    virtual void OnSharingState(int role) = 0;
    virtual void OnUserListChanged(int value, int reserved) = 0;
    virtual void OnForward(int a, int b) = 0;
    virtual void OnObjectEvent(int kind, const int* record) = 0;
    virtual void OnUserStateChanged(int user, int code, int value, const void* added) = 0;
    virtual LONG OnQuery() = 0;

protected:
    ~IKVFComponentNotify() = default;
};

// What CreateEnumerator gives: the sites of the other rich-media objects of the page, one
// per step, null at the end.
class IKVFSiteEnumerator {
public:
    virtual IKVFSite* Next() = 0;
    virtual void Reset() = 0;
    virtual void Release() = 0;

protected:
    // Not reachable from outside, so a caller finishes with an enumerator through Release rather
    // than `delete`.
    ~IKVFSiteEnumerator() = default;
};

// The interfaces linked components offer one another (kinds 7, 8 and 9); the host calls
// only the operations declared here, at their places.
class IKVFSharedValueSink {  // kind 7
public:
    // The two reserved functions keep OnSharedValue in the third slot, index 2. Removing them
    // would move it to index 0, and a host built with the old order would call past it.
    virtual LONG Reserved0() = 0;
    virtual LONG Reserved1() = 0;
    virtual LONG OnSharedValue(int id, const KVFValue* value) = 0;

protected:
    ~IKVFSharedValueSink() = default;
};

class IKVFLinkTarget {  // kind 8
public:
    virtual LONG OnLinkedCall(int a, int b, int fromNumber, const char* fromType) = 0;

protected:
    ~IKVFLinkTarget() = default;
};

class IKVFDependent {  // kind 9
public:
    virtual LONG OnOwnerCall(int a, int b) = 0;
    virtual LONG OnOwnerCallOne(int b, int c, int d) = 0;

protected:
    ~IKVFDependent() = default;
};

extern "C" {
using KVFGetInterfaceVersionProc = int (*)();
using KVFCreateInstanceProc = LONG (*)(IKVFSite* site, const char* typeName, int mode, const char* source,
                                       const char* fileName, int reload, IKVFComponent** out);
}
