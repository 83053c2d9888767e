// Fakes of the outside modules of the presentation import: the add-in support, the
// document-object server and the import component. Each call is appended to the file that
// PD_IMPORT_FAKE_LOG names, one line per call.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "../import_component.h"

namespace {

void FakeLog(const char* name, const char* text) {
    const char* path = std::getenv("PD_IMPORT_FAKE_LOG");
    if (!path) {
        return;
    }
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s %s\n", name, text ? text : "");
        std::fclose(file);
    }
}

class FakeImportComponent final : public IDvImportComponent, public IDvImportObject {
public:
    void AnnounceFile(const char* path) override { FakeLog("announce", path); }
    bool IsBusy() override { return false; }
    bool Convert(const char* path, HWND) override {
        FakeLog("convert", path);
        return true;
    }
    int Query(int id, void** out) override {
        FakeLog("query", id == kDvImportMainInterface ? "main" : "other");
        if (id != kDvImportMainInterface || !out) {
            return -1;
        }
        *out = static_cast<IDvImportComponent*>(this);
        return 0;
    }
    void Release() override {
        FakeLog("release", "");
        delete this;
    }
};

}  // namespace

extern "C" {

// inFolder 1: the add-in is made in the buffer's folder; 0: its path is written to the buffer.
__attribute__((visibility("default"))) BOOL PDPPTA_CreateOrvanePD(char* buffer, int inFolder) {
    FakeLog(inFolder ? "create-in" : "create", inFolder ? buffer : "");
    if (!inFolder && buffer) {
        std::snprintf(buffer, MAX_PATH, "%s", "/tmp/orvanepd.ppa");
    }
    return TRUE;
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    FakeLog("register", "");
    return S_OK;
}

__attribute__((visibility("default"))) int PDIMPCreateInstance(IDvImportObject** out, void* services) {
    FakeLog("instance", services ? "services" : "");
    if (!out) {
        return -1;
    }
    *out = new (std::nothrow) FakeImportComponent();
    return *out ? 0 : -1;
}
}
