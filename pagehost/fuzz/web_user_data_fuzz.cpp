// Participant messages from any sender to a component in a meeting, as presenter and as
// attendee, with the host frame's answers drawn from the input too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "web_component.h"

namespace {

class FuzzFrame final : public IKVFHostFrame {
public:
    BOOL IsSessionActive() override { return TRUE; }
    int GetShareState() override { return 1; }
    LONG SendToAll(const void*, int, int) override { return 0; }
    LONG SendToUser(const void* data, int length, int, int) override {
        // Reading every byte sent finds a length that overstates the buffer.
        volatile unsigned char sum = 0;
        for (int i = 0; i < length; ++i) {
            sum = sum + static_cast<const unsigned char*>(data)[i];
        }
        return 0;
    }
    LONG SendBlock(int, const void*, int, const void*) override { return 0; }
    LONG SendFile(int, const char*, const void*) override { return 0; }
    LONG DeleteFile(int) override { return 0; }
    LONG RequestBlockList() override { return 0; }
    LONG RequestBlock(int) override { return 0; }
    LONG SetProgress(int, int) override { return 0; }
    LONG RemoveBlock(int) override { return 0; }
    LONG ClearBlocks() override { return 0; }
    LONG SetItem(int, const void*, int) override { return 0; }
    LONG SendNotice(int, const void*, int) override { return 0; }
    LONG RequestServerValue(int) override { return 0; }
    LONG RemoveItem(int) override { return 0; }
    LONG ClearItems() override { return 0; }
    int GetRole() override { return role; }
    LONG GetMyUserId(int* out) override {
        *out = 1;
        return 0;
    }
    LONG GetPresenterId(int* out) override {
        *out = presenter;
        return 0;
    }
    LONG GetHostValue(int*) override { return 0; }
    int GetUserCount() override { return 3; }
    LONG GetUserId(int* out, int index) override {
        *out = index;
        return 0;
    }
    LONG GetUserInfo(int, void*) override { return 0; }
    LONG HostNotice24(int) override { return 0; }
    LONG HostNotice25(int, int) override { return 0; }
    LONG HostNotice26(int) override { return 0; }
    LONG HostNotice27(int) override { return 0; }
    LONG HostNotice28(int, int*) override { return 0; }
    LONG ReportTransfer(BOOL) override { return 0; }
    BOOL IsKeyMine(int) override { return FALSE; }
    LONG GetKeyState(int, BOOL*, int*) override { return 0; }
    LONG SendNodeValue(int, const void*) override { return 0; }
    LONG ReleaseKey(int, const void*) override { return 0; }
    LONG ClaimKey(int, int, const void*) override { return 0; }
    LONG ClaimKeyForMe(int, const void*) override { return 0; }
    LONG FreeKey(int, const void*) override { return 0; }
    LONG SetMyState(int, int, const void*) override { return 0; }
    LONG GetUserState(int, int, int* out) override {
        *out = 1;
        return 0;
    }
    LONG MarkChanged() override { return 0; }
    BOOL IsControlAllowed() override { return TRUE; }

    int role = 1;
    int presenter = 0;
};

class FuzzSite final : public IKVFSite {
public:
    explicit FuzzSite(FuzzFrame* frame) : m_frame(frame) {}
    LONG GetInterface(int kind, void** out) override {
        *out = kind == 1 ? static_cast<IKVFHostFrame*>(m_frame) : nullptr;
        return kind == 1 ? 0 : 0x80000004;
    }
    int GetHostMode() override { return 0; }
    LONG Alloc(UINT, void**) override { return 0x80000008; }
    LONG Realloc(void*, UINT, void**) override { return 0x80000008; }
    void Free(void*) override {}
    void FreeBuffer(KVFBuffer*) override {}
    void FreeValue(KVFValue*) override {}
    LONG GetContainerWindow(HWND*) override { return 0x80000008; }
    LONG GetObjectRect(RECT*) override { return 0x80000008; }
    LONG NotifyChanged() override { return 0x80000008; }
    LONG NotifyEvent(int) override { return 0x80000008; }
    LONG GetProperty(int, KVFValue*) override { return 0x80000011; }
    LONG SetProperty(int, const KVFValue*) override { return 0; }
    LONG RemoveProperty(int) override { return 0x80000011; }
    void ClearProperties() override {}
    LONG GetFile(int, char**) override { return 0x80000011; }
    LONG SetFile(int, const char*) override { return 0x80000008; }
    LONG RemoveFile(int) override { return 0x80000011; }
    void ClearFiles() override {}
    LONG GetTempProperty(int, KVFValue*) override { return 0x80000011; }
    LONG SetTempProperty(int, const KVFValue*) override { return 0x80000008; }
    LONG RemoveTempProperty(int) override { return 0x80000011; }
    void ClearTempProperties() override {}
    LONG GetTempFile(int, char**) override { return 0x80000011; }
    LONG SetTempFile(int, const char*) override { return 0x80000008; }
    LONG RemoveTempFile(int) override { return 0x80000011; }
    void ClearTempFiles() override {}
    LONG GetSourceValue(int, KVFValue*) override { return 0x80000003; }
    LONG SetSourceValue(int, const KVFValue*) override { return 0x80000003; }
    LONG ResetSourceValue(int) override { return 0x80000003; }
    LONG Download(const char*, int, void*, int, void*) override { return 0x80000008; }
    int GetParamCount() override { return 0; }
    LONG GetParamAt(int, int*, KVFValue*) override { return 0x80000003; }
    LONG GetParam(int, KVFValue*) override { return 0x80000011; }
    LONG SetParam(int, const KVFValue*) override { return 0x80000008; }
    LONG GetSharedValue(int, KVFValue*) override { return 0x80000011; }
    LONG SetSharedValue(int, const KVFValue*) override { return 0x80000008; }
    LONG BroadcastSharedValue(int) override { return 0x80000008; }
    LONG CallLinkedComponent(int, int) override { return 0x80000013; }
    LONG CallDependents(int, int, int, int) override { return 0; }
    LONG CallDependent(int, int, int, int) override { return 0x80000011; }
    int GetDependentCount() override { return 0; }
    LONG GetDependentInfo(UINT, int*, char*, int) override { return 0x80000003; }
    BOOL OnPropertySet(int) override { return TRUE; }
    BOOL EnsureInstalled() override { return TRUE; }
    int QueryHostMode() override { return 0; }
    BOOL CreateEnumerator(void**) override { return FALSE; }
    HMODULE GetContainerModule() override { return nullptr; }
    int GetContainerInstance() override { return 0; }
    BOOL OnCreated(int) override { return TRUE; }

private:
    FuzzFrame* m_frame;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    FuzzFrame frame;
    frame.role = data[0] & 1 ? 1 : 2;
    frame.presenter = data[1] & 3;
    FuzzSite site(&frame);
    auto* component = new CKVFWebComponent(&site, 1, "http://127.0.0.1:9/", 0);
    // Each message goes in a buffer of exactly its length, so a read past it is caught.
    const std::vector<uint8_t> message(data + 2, data + size);
    std::vector<uint8_t> exact(message);
    component->OnUserData(exact.empty() ? nullptr : exact.data(), static_cast<int>(exact.size()), data[1] & 3, 0);
    component->OnUserListChanged(data[1], 0);
    component->OnUserStateChanged(data[0], 900, 1, nullptr);
    component->Release();
    return 0;
}
