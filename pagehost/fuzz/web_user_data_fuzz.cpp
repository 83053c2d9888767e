// Participant messages from any sender to a component in a meeting, as presenter and as
// attendee, with the host frame's answers drawn from the input too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "../../dvcore/model/tests/kvf_test_host.h"
#include "web_component.h"

namespace {

class FuzzFrame final : public KvfTestFrame {
public:
    LONG SendToAll(const void*, int, int) override { return 0; }
    LONG SendToUser(const void* data, int length, int, int) override {
        // Reading every byte sent finds a length that overstates the buffer.
        volatile unsigned char sum = 0;
        for (int i = 0; i < length; ++i) {
            sum = sum + static_cast<const unsigned char*>(data)[i];
        }
        return 0;
    }
    LONG SetProgress(int, int) override { return 0; }
    int GetRole() override { return role; }
    LONG GetMyUserId(int* out) override {
        *out = 1;
        return 0;
    }
    LONG GetPresenterId(int* out) override {
        *out = presenter;
        return 0;
    }
    int GetUserCount() override { return 3; }
    LONG GetUserId(int* out, int index) override {
        *out = index;
        return 0;
    }
    LONG GetUserInfo(int, void*) override { return 0; }
    LONG GetKeyState(int, BOOL*, int*) override { return 0; }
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

class FuzzSite final : public KvfTestSite {
public:
    explicit FuzzSite(FuzzFrame* frame) : m_frame(frame) {}
    LONG GetInterface(int kind, void** out) override {
        *out = kind == 1 ? static_cast<IKVFHostFrame*>(m_frame) : nullptr;
        return kind == 1 ? 0 : 0x80000004;
    }
    int GetHostMode() override { return 0; }
    void Free(void*) override {}
    void FreeValue(KVFValue*) override {}
    LONG NotifyChanged() override { return 0x80000008; }
    LONG GetProperty(int, KVFValue*) override { return 0x80000011; }
    LONG SetProperty(int, const KVFValue*) override { return 0; }
    int QueryHostMode() override { return 0; }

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
