// A fake of the converter module: PD_IMPORT_FAKE_CONVERT picks what it does ("refuse" fails to
// make the converter, "fail" makes one whose conversion fails), otherwise it answers the bytes
// of the document file PD_IMPORT_FAKE_DOCUMENT names and the entry list PD_IMPORT_FAKE_ENTRIES
// names (or an empty list).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../converter_module.h"

// The viewer's allocator, which frees the handles' records.
void* PDAlloc(unsigned size);

namespace {

std::vector<BYTE> FakeConvRead(const char* path) {
    std::vector<BYTE> bytes;
    if (FILE* file = path ? std::fopen(path, "rb") : nullptr) {
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
            bytes.push_back(static_cast<BYTE>(c));
        }
        std::fclose(file);
    }
    return bytes;
}

PDResultHandle* FakeConvHandle(void* data, DWORD value, WORD kind) {
    auto* handle = static_cast<PDResultHandle*>(PDAlloc(sizeof(PDResultHandle)));
    if (handle) {
        handle->value = value;
        handle->data = data;
        handle->flags = kind;
        handle->references = 1;
        handle->guard = nullptr;
    }
    return handle;
}

PDResultHandle* FakeConvBlob(const std::vector<BYTE>& bytes) {
    void* copy = std::malloc(bytes.size() ? bytes.size() : 1);
    if (copy && !bytes.empty()) {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    return FakeConvHandle(copy, static_cast<DWORD>(bytes.size()), kPDKindRuntime);
}

class FakeConvertor final : public IPDConvertor {
public:
    bool Convert(const char* path, const PDConvertOptions&, CDvConvertProgress* progress,
                 PDResultHandle** out) override {
        const char* mode = std::getenv("PD_IMPORT_FAKE_CONVERT");
        if (!path || !out || (mode && std::strcmp(mode, "fail") == 0)) {
            return false;
        }
        if (const char* log = std::getenv("PD_IMPORT_FAKE_LOG")) {
            if (FILE* file = std::fopen(log, "a")) {
                std::fprintf(file, "progress %s\n", progress && !progress->IsDisabled() ? "on" : "off");
                std::fclose(file);
            }
        }
        if (progress && !progress->IsDisabled()) {
            progress->SetFileName(path);
        }
        auto* blobs = static_cast<PDConvertResult*>(std::malloc(sizeof(PDConvertResult)));
        if (!blobs) {
            return false;
        }
        blobs->document = FakeConvBlob(FakeConvRead(std::getenv("PD_IMPORT_FAKE_DOCUMENT")));
        std::vector<BYTE> entries = FakeConvRead(std::getenv("PD_IMPORT_FAKE_ENTRIES"));
        if (entries.empty()) {
            entries.assign(6, 0);
        }
        blobs->entries = FakeConvBlob(entries);
        *out = FakeConvHandle(blobs, sizeof(PDConvertResult), kPDKindRuntime);
        return *out != nullptr;
    }
    void Release() override { delete this; }

private:
    ~FakeConvertor() = default;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT PDCreateConvertor(IPDConvertor** out) {
    const char* mode = std::getenv("PD_IMPORT_FAKE_CONVERT");
    if (!out || (mode && std::strcmp(mode, "refuse") == 0)) {
        return E_FAIL;
    }
    *out = new (std::nothrow) FakeConvertor();
    return *out ? S_OK : E_OUTOFMEMORY;
}
