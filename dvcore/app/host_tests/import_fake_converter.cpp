// A fake of the converter module: PD_IMPORT_FAKE_CONVERT picks what it does ("refuse" fails to
// make the converter, "fail" makes one whose conversion fails), otherwise it answers the bytes
// of the document file PD_IMPORT_FAKE_DOCUMENT names and the entry list PD_IMPORT_FAKE_ENTRIES
// names (or an empty list). "shared" keeps a second reference to each handle, guarded by a
// critical section; "foreign" hands a result record owned by another thread. Either way the
// module keeps its handles and, when it is unloaded, logs what the viewer left in each
// ("kept <references> <data or none>") and frees them.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "../converter_module.h"

// The viewer's allocator, which frees the handles' records.
void* PDAlloc(unsigned size);
void PDFree(void* block);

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

bool FakeConvMode(const char* name) {
    const char* mode = std::getenv("PD_IMPORT_FAKE_CONVERT");
    return mode && std::strcmp(mode, name) == 0;
}

// The handles the module still holds a reference to.
std::vector<PDResultHandle*> g_fakeConvKept;

void FakeConvKeep(PDResultHandle* handle) {
    if (!handle) {
        return;
    }
    if (FakeConvMode("shared")) {
        auto* section = static_cast<CRITICAL_SECTION*>(PDAlloc(sizeof(CRITICAL_SECTION)));
        if (section) {
            InitializeCriticalSection(section);
            handle->flags |= kPDHandleGuarded;
            handle->guard = section;
            handle->references = 2;
            g_fakeConvKept.push_back(handle);
        }
    }
}

__attribute__((destructor)) void FakeConvUnloaded() {
    const char* log = std::getenv("PD_IMPORT_FAKE_LOG");
    FILE* file = log ? std::fopen(log, "a") : nullptr;
    for (PDResultHandle* handle : g_fakeConvKept) {
        if (file) {
            std::fprintf(file, "kept %u %s\n", static_cast<unsigned>(handle->references),
                         handle->data ? "data" : "none");
        }
        std::free(handle->data);
        if ((handle->flags & kPDHandleModeMask) == kPDHandleGuarded && handle->guard) {
            DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(handle->guard));
            PDFree(handle->guard);
        }
        PDFree(handle);
    }
    g_fakeConvKept.clear();
    if (file) {
        std::fclose(file);
    }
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
        if (*out && FakeConvMode("foreign")) {
            // Another thread's: not the viewer's to read or let go of.
            (*out)->flags |= kPDHandleOwned;
            (*out)->guard = reinterpret_cast<void*>(static_cast<uintptr_t>(GetCurrentThreadId() + 1));
            g_fakeConvKept.insert(g_fakeConvKept.end(), {blobs->document, blobs->entries, *out});
        }
        for (PDResultHandle* handle : {blobs->document, blobs->entries, *out}) {
            FakeConvKeep(handle);
        }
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
