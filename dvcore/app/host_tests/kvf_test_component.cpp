// A component module for the site tests. It writes what happens to it into the site's
// transient property 900 (the site outlives the module), and its type name chooses how it
// behaves: "...Unload" asks to be unloaded after each deactivation, "...Decline" declines.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../kvf_site.h"

namespace {

constexpr int kLogProperty = 900;

void Log(IKVFSite* site, const std::string& event) {
    KVFValue old{};
    std::string text;
    if (site->GetTempProperty(kLogProperty, &old) == 0 && old.type == kKVFText && old.value.text) {
        text = old.value.text;
        text += ' ';
    }
    site->FreeValue(&old);
    text += event;
    // The site copies what it is given.
    KVFValue value{};
    value.type = kKVFText;
    value.value.text = text.data();
    site->SetTempProperty(kLogProperty, &value);
}

class TestComponent final : public IKVFComponent {
public:
    TestComponent(IKVFSite* site, bool unload) : m_site(site), m_unload(unload) {}
    LONG GetInterface(int, void**) override { return kKVFSiteNoInterface; }
    void Release() override {
        Log(m_site, "release");
        delete this;
    }
    BOOL SetHostMode(int mode) override {
        Log(m_site, "hostmode" + std::to_string(mode));
        return m_unload ? TRUE : FALSE;
    }
    void Activate(int again) override {
        RECT rect{};
        const bool hasRect = m_site->GetObjectRect(&rect) == 0;
        Log(m_site, "activate" + std::to_string(again) + (hasRect ? "@" + std::to_string(rect.right) : ""));
    }
    void Deactivate() override { Log(m_site, "deactivate"); }
    LONG DrawPlaceholder(HDC, const RECT* rect) override {
        Log(m_site, "draw" + std::to_string(rect ? rect->right : -1));
        return rect ? 0 : kKVFSiteBadArgument;
    }
    LONG CreateWnd(HWND, const RECT*) override { return 0; }
    void DestroyWnd() override {}
    void MoveWnd(const RECT*) override {}
    void SetParentWnd(HWND parent) override {
        Log(m_site, "parent" + std::to_string(reinterpret_cast<uintptr_t>(parent)));
    }
    void Reserved(int, int, int, int) override {}

private:
    IKVFSite* m_site;
    bool m_unload;
};

bool EndsWith(const char* text, const char* tail) {
    const size_t a = std::strlen(text);
    const size_t b = std::strlen(tail);
    return a >= b && std::strcmp(text + a - b, tail) == 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int KVFGetInterfaceVersion() {
    const char* forced = std::getenv("PD_KVF_TEST_VERSION");
    return forced ? std::atoi(forced) : 4;
}

__attribute__((visibility("default"))) LONG KVFCreateInstance(IKVFSite* site, const char* typeName, int mode,
                                                              const char* source, const char* fileName, int reload,
                                                              IKVFComponent** out) {
    if (!site || !typeName || !out) {
        return kKVFSiteBadArgument;
    }
    Log(site, "create" + std::to_string(mode) + "/" + std::to_string(reload) + "/" + (source ? source : "-") + "/" +
                  (fileName ? fileName : "-"));
    if (EndsWith(typeName, "Decline")) {
        return kKVFSiteDeclined;
    }
    *out = new TestComponent(site, EndsWith(typeName, "Unload"));
    return 0;
}
}
