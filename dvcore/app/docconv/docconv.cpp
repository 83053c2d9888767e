// The presentation converter module ("docconv.dll"): the viewer's own presentation importer
// behind the converter export, answering a viewer document file and its per-user entry list.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../document/app_site.h"
#include "../../document/document.h"
#include "../../import/pres_importer.h"
#include "../../model/memory.h"
#include "../converter_module.h"
#include "../importer_header.h"

namespace {

// A handle of one reference over data of the viewer's allocator.
PDResultHandle* DocConvHandle(void* data, DWORD value) {
    auto* handle = static_cast<PDResultHandle*>(PDAlloc(sizeof(PDResultHandle)));
    if (!handle) {
        return nullptr;
    }
    handle->value = value;
    handle->data = data;
    handle->flags = kPDKindViewer;
    handle->references = 1;
    handle->guard = nullptr;
    return handle;
}

PDResultHandle* DocConvBlob(const std::vector<BYTE>& bytes) {
    void* copy = PDAlloc(static_cast<unsigned>(bytes.size()));
    if (!copy) {
        return nullptr;
    }
    std::memcpy(copy, bytes.data(), bytes.size());
    PDResultHandle* handle = DocConvHandle(copy, static_cast<DWORD>(bytes.size()));
    if (!handle) {
        PDFree(copy);
    }
    return handle;
}

bool DocConvReadFile(const std::string& path, std::vector<BYTE>* out) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD size = GetFileSize(file, nullptr);
    bool ok = size != INVALID_FILE_SIZE && size > 0;
    if (ok) {
        out->resize(size);
        DWORD read = 0;
        ok = ReadFile(file, out->data(), size, &read, nullptr) && read == size;
    }
    CloseHandle(file);
    return ok;
}

class DocConvertor final : public IPDConvertor {
public:
    // The importer shows its own progress dialog, whose Cancel it reads, whenever the viewer
    // would show this one (not while it imports for another viewer): the viewer's progress
    // object is left alone, so that one dialog is up.
    bool Convert(const char* path, const PDConvertOptions& options, CDvConvertProgress* progress,
                 PDResultHandle** out) override {
        (void)progress;
        IPDDocumentApp* app = PDGetDocumentApp();
        if (!path || !out || !app) {
            return false;
        }
        *out = nullptr;
        std::vector<BYTE> file;
        std::vector<BYTE> entries;
        bool converted = false;
        IPresentationImporter* importer = PresentationImporterFactory();
        if (importer) {
            auto document = std::make_unique<CPDDocument>(app);
            document->BeginLoad();
            // Groups and freeforms are read shape by shape, as the viewer's own import reads them.
            importer->SetOption(1);
            converted = importer->Open(path, 0, 0) && importer->Import(path, document.get(), options.importOption);
            document->EndLoad();
            ReleasePresentationImporter(&importer, true);
            char temp[MAX_PATH] = {};
            char name[MAX_PATH] = {};
            converted = converted && GetTempPathA(MAX_PATH, temp) > 0 && GetTempFileNameA(temp, "dcv", 0, name) != 0;
            if (converted) {
                converted = document->SaveFile(name, 0) && DocConvReadFile(name, &file);
                DeleteFileA(name);
            }
            std::vector<CPDTextFieldRef> fields;
            for (int i = 0; i < document->GetStoredPageCount(); ++i) {
                if (const CPDTextFieldRef* field = document->GetStoredPageAt(i)) {
                    fields.push_back(*field);
                }
            }
            entries = PDBuildConverterEntries(fields);
        }
        if (!converted) {
            return false;
        }
        *out = DocConvHandle(nullptr, sizeof(PDConvertResult));
        auto* blobs = *out ? static_cast<PDConvertResult*>(PDAlloc(sizeof(PDConvertResult))) : nullptr;
        if (!blobs) {
            PDFree(*out);
            *out = nullptr;
            return false;
        }
        blobs->document = DocConvBlob(file);
        blobs->entries = DocConvBlob(entries);
        (*out)->data = blobs;
        return true;
    }
    void Release() override { delete this; }

private:
    ~DocConvertor() = default;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT PDCreateConvertor(IPDConvertor** out) {
    if (!out) {
        return E_POINTER;
    }
    *out = new (std::nothrow) DocConvertor();
    return *out ? S_OK : E_OUTOFMEMORY;
}
