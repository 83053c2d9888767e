// A component module for the site tests. It writes what happens to it into the site's
// transient property 900 (the site outlives the module), and its type name chooses how it
// behaves: "...Unload" asks to be unloaded after each deactivation, "...Decline" declines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "kvf_component.h"

namespace {

// Builds a loadable module whose KVFCreateInstance hands the host a component that writes the
// calls it logs as words in one text property of the site. The component and its two sinks hold
// the same site pointer and append through Log, so the words stand in the order in which the calls
// came. GetInterface gives out the sinks, which are members of the component and end with it.
// Window handles and container values from CreateWnd go to numeric properties of their own.
constexpr int kLogProperty = 900;
constexpr COLORREF kPictureColour = RGB(20, 160, 90);

// Reads the whole text, adds a blank and the event, and writes it back. With no text stored yet
// the event stands alone: "create0/0/-/-" first, then "create0/0/-/- hostmode1".
void Log(IKVFSite* site, const std::string& event) {
    KVFValue old{};
    std::string text;
    if (site->GetTempProperty(kLogProperty, &old) == 0 && old.type == kKVFText && old.value.text) {
        text = old.value.text;
        text += ' ';
    }
    // This must come after the copy into the string, since the text in old may be gone afterwards.
    // It also runs when the read failed, where the zeroed start of old matters.
    site->FreeValue(&old);
    text += event;
    // The site copies what it is given.
    KVFValue value{};
    value.type = kKVFText;
    // The value only borrows the string's buffer, which has to live until SetTempProperty returns.
    value.value.text = text.data();
    site->SetTempProperty(kLogProperty, &value);
}

// What the node tells the component, written to the log.
class TestNotify final : public IKVFComponentNotify {
public:
    explicit TestNotify(IKVFSite* site) : m_site(site) {}
    void OnUserData(const void* data, int length, int, int) override {
        // The length bounds the copy, so the bytes need no terminating zero, but data must point
        // at that many of them.
        Log(m_site, "data:" + std::string(static_cast<const char*>(data), static_cast<size_t>(length)));
    }
    void OnBlockList(int, const int*, const void*) override {}
    void OnBlockInfo(int, const void*) override {}
    void OnBlockData(int, const void*, int) override {}
    void OnBlockRemoved(int id) override { Log(m_site, "blockremoved" + std::to_string(id)); }
    void OnBlocksCleared() override {}
    void OnFileProgress(int, const char*, const char*, int, int, const void*) override {}
    void OnReserved7() override {}
    void OnItem(int id, const void* data, int length) override {
        Log(m_site, "item" + std::to_string(id) + ":" + std::string(static_cast<const char*>(data), length));
    }
    void OnItemList(int, int, const void*, int) override {}
    void OnItemRemoved(int) override {}
    void OnItemsCleared(int) override {}
    void OnSharingState(int role) override { Log(m_site, "role" + std::to_string(role)); }
    void OnUserListChanged(int code, int value) override {
        Log(m_site, "page" + std::to_string(code) + "/" + std::to_string(value));
    }
    void OnForward(int a, int b) override { Log(m_site, "forward" + std::to_string(a) + "/" + std::to_string(b)); }
    void OnObjectEvent(int, const int*) override {}
    void OnUserStateChanged(int, int, int, const void*) override {}
    LONG OnQuery() override { return 0; }

private:
    IKVFSite* m_site;
};

// What linked components call on this one, written to the log; calls answer 40 + a.
class TestLinks final : public IKVFSharedValueSink, public IKVFLinkTarget, public IKVFDependent {
public:
    explicit TestLinks(IKVFSite* site) : m_site(site) {}
    LONG Reserved0() override { return 0; }
    LONG Reserved1() override { return 0; }
    // Logs the value's dword member without looking at its type. A null value is logged as 0 and
    // so reads the same as a stored 0.
    LONG OnSharedValue(int id, const KVFValue* value) override {
        Log(m_site, "shared" + std::to_string(id) + "=" + std::to_string(value ? value->value.dwordValue : 0));
        return 0;
    }
    // The answer depends on a, so a caller that passed 3 gets 43 and can tell that its own
    // argument arrived.
    LONG OnLinkedCall(int a, int b, int fromNumber, const char* fromType) override {
        Log(m_site, "linked" + std::to_string(a) + "/" + std::to_string(b) + "from" + std::to_string(fromNumber) +
                        (fromType ? fromType : "-"));
        return 40 + a;
    }
    LONG OnOwnerCall(int a, int b) override {
        Log(m_site, "owner" + std::to_string(a) + "/" + std::to_string(b));
        return 40 + a;
    }
    // No a is passed here, so the answer is built from b: b = 2 gives 42.
    LONG OnOwnerCallOne(int b, int c, int d) override {
        Log(m_site, "one" + std::to_string(b) + "/" + std::to_string(c) + "/" + std::to_string(d));
        return 40 + b;
    }

private:
    IKVFSite* m_site;
};

class TestComponent final : public IKVFComponent {
public:
    // The site is borrowed, not owned, and must outlive the component, because even Release still
    // writes to it.
    TestComponent(IKVFSite* site, bool unload) : m_site(site), m_unload(unload), m_notify(site), m_links(site) {}
    LONG GetInterface(int kind, void** out) override {
        if (!out) {
            return kKVFInvalidArgument;
        }
        switch (kind) {
        case 5:
            *out = static_cast<IKVFComponentNotify*>(&m_notify);
            return 0;
        // Kinds 7, 8 and 9 are three bases of the one m_links object. The exact cast is needed
        // because out is untyped and each base can sit at its own address inside the object.
        case 7:
            *out = static_cast<IKVFSharedValueSink*>(&m_links);
            return 0;
        case 8:
            *out = static_cast<IKVFLinkTarget*>(&m_links);
            return 0;
        case 9:
            *out = static_cast<IKVFDependent*>(&m_links);
            return 0;
        default:
            // An unknown kind leaves out as the caller had it, so only the return value tells of
            // the failure.
            return kKVFNoInterface;
        }
    }
    // Ends the object that KVFCreateInstance made with new. There is no reference count, so the
    // first call is also the last, and the log entry has to come before the delete because m_site
    // goes with the object.
    void Release() override {
        Log(m_site, "release");
        delete this;
    }
    // The mode is only logged; the answer comes from the flag that the type name set at creation.
    BOOL SetHostMode(int mode) override {
        Log(m_site, "hostmode" + std::to_string(mode));
        return m_unload ? TRUE : FALSE;
    }
    void Activate(int again) override {
        RECT rect{};
        // The right edge is logged only when the site answers 0, so "activate0@200" and
        // "activate0" tell the two cases apart.
        const bool hasRect = m_site->GetObjectRect(&rect) == 0;
        Log(m_site, "activate" + std::to_string(again) + (hasRect ? "@" + std::to_string(rect.right) : ""));
    }
    void Deactivate() override { Log(m_site, "deactivate"); }
    // Its picture: the rectangle in the test's green.
    LONG DrawPlaceholder(HDC dc, const RECT* rect) override {
        // Logged before the null check, so a refused call still shows, as "draw-1".
        Log(m_site, "draw" + std::to_string(rect ? rect->right : -1));
        if (!rect) {
            return kKVFInvalidArgument;
        }
        // Without a device context nothing is painted, yet the call succeeds.
        if (dc) {
            HBRUSH brush = CreateSolidBrush(kPictureColour);
            FillRect(dc, rect, brush);
            DeleteObject(brush);
        }
        return 0;
    }
    LONG CreateWnd(HWND parent, const RECT* rect) override {
        Log(m_site, "window" + std::to_string(rect ? rect->right : -1));
        // The window it was given, and the one the site names as its container.
        HWND container = nullptr;
        const LONG found = m_site->GetContainerWindow(&container);
        Keep(kParentProperty, reinterpret_cast<uintptr_t>(parent));
        // A failed lookup is stored as 0, the same number a null container gives.
        Keep(kContainerProperty, found == 0 ? reinterpret_cast<uintptr_t>(container) : 0);
        // The plug-in container the host gave, through which it would fetch what it needs.
        Keep(kPluginProperty, reinterpret_cast<uintptr_t>(m_site->GetContainerModule()));
        Keep(kPluginValueProperty, static_cast<uint64_t>(m_site->GetContainerInstance()));
        return 0;
    }
    void DestroyWnd() override { Log(m_site, "nowindow"); }
    void MoveWnd(const RECT* rect) override { Log(m_site, "move" + std::to_string(rect ? rect->right : -1)); }
    void SetParentWnd(HWND parent) override {
        Log(m_site, "parent" + std::to_string(reinterpret_cast<uintptr_t>(parent)));
    }
    void Reserved(int, int, int, int) override {}

private:
    static constexpr int kParentProperty = 901;
    static constexpr int kContainerProperty = 902;
    static constexpr int kPluginProperty = 903;
    static constexpr int kPluginValueProperty = 904;
    // Stores one number under its own id. Unlike Log it does not read the old value first. The
    // 64-bit member takes a pointer whole.
    void Keep(int id, uint64_t number) {
        KVFValue value{};
        value.type = 9;
        value.value.qwordValue = number;
        m_site->SetTempProperty(id, &value);
    }

    IKVFSite* m_site;
    bool m_unload;
    TestNotify m_notify;
    TestLinks m_links;
};

// Where the host had the current directory while it loaded this module.
__attribute__((constructor)) void KvfTestComponentLoaded() {
    char folder[4096];
    // Runs during the load itself, before an exported function can be called. A path that does not
    // fit the buffer makes getcwd answer null, and the variable then stays as it was.
    if (getcwd(folder, sizeof folder)) {
        // The environment belongs to the process, so the host can read the folder after the load.
        // The final 1 lets a later load overwrite it.
        setenv("PD_KVF_TEST_LOAD_DIR", folder, 1);
    }
}

bool EndsWith(const char* text, const char* tail) {
    const size_t a = std::strlen(text);
    const size_t b = std::strlen(tail);
    // The length test must come first, or a tail longer than the text would put the pointer before
    // its start. For "XDecline" and "Decline" the compare starts at 8 - 7 = 1.
    return a >= b && std::strcmp(text + a - b, tail) == 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int KVFGetInterfaceVersion() {
    // Read at each call, so the answer can change without loading the module again. Text that is
    // no number gives 0.
    const char* forced = std::getenv("PD_KVF_TEST_VERSION");
    return forced ? std::atoi(forced) : 4;
}

// On success the caller holds the component and ends it with Release. Null site, type name or out
// is refused before anything is logged, while a null source or file name is allowed and logged as
// "-".
__attribute__((visibility("default"))) LONG KVFCreateInstance(IKVFSite* site, const char* typeName, int mode,
                                                              const char* source, const char* fileName, int reload,
                                                              IKVFComponent** out) {
    if (!site || !typeName || !out) {
        return kKVFInvalidArgument;
    }
    Log(site, "create" + std::to_string(mode) + "/" + std::to_string(reload) + "/" + (source ? source : "-") + "/" +
                  (fileName ? fileName : "-"));
    // A declined creation is already in the log by now, and out keeps what the caller had in it.
    if (EndsWith(typeName, "Decline")) {
        return kKVFDeclined;
    }
    *out = new TestComponent(site, EndsWith(typeName, "Unload"));
    return 0;
}
}
