// The document's small outside services: the thumbnail files of its pages, and its
// registration with the host's recording provider.
#include <cstdio>
#include <cstring>
#include <string>

#include "../app/dv_app.h"
#include "../app/recording_sink.h"
#include "document.h"
#include "file_header.h"
#include "page.h"

namespace {

// Finds and deletes the thumbnail files of a document's pages, maps a device context to page
// units, and lists the document with the recording sink. Both thumbnail methods derive the file
// names from the document id and page number, so they find files only under the id in force when
// they run. Registration leaves a record in the document's own list, by which a later call knows
// to activate the existing entry.
constexpr char kTreePath[] = "KVF\\Documents";
constexpr char kTreeClass[] = "Document";
constexpr char kSharePresentation[] = "Share Presentation - ";
constexpr char kShareDocument[] = "Share Document - ";
constexpr int kTreeRegistered = -1;
constexpr int kTypePrefix = 3;
// 28346 page units are 500 mm.
constexpr int kMeasureMillimetres = 500;
// 500 mm / 25.4 * 1440 is about 28346, so one unit is 1/1440 inch.
constexpr int kMeasurePageUnits = 28346;

}  // namespace

bool CPDDocument::GetThumbnailFile(char* path, int page) {
    if (!path) {
        return false;
    }
    // Emptied before the checks, so a failure leaves an empty string; path must hold MAX_PATH
    // bytes.
    path[0] = '\0';
    if (page < 0 || page >= GetPageCount()) {
        return false;
    }
    std::string name = PDThumbnailFileName(GetDocumentId(), page);
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        return false;
    }
    std::fclose(file);
    std::snprintf(path, MAX_PATH, "%s", name.c_str());
    return true;
}

int CPDDocument::DeleteThumbnailFiles() {
    int count = GetPageCount();
    if (count <= 0) {
        return 0;
    }
    for (int page = 0; page < count; ++page) {
        std::string name = PDThumbnailFileName(GetDocumentId(), page);
        // Share mode 0 makes the open fail while another handle to the file is in use, so such a
        // file is left alone. The handle must be closed before the delete, which it would
        // otherwise block.
        HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            DeleteFileA(name.c_str());
        }
    }
    // This is the number of pages gone through, whether or not each had a file.
    return count;
}

HDC CPDDocument::SetMeasureMapping(HDC dc) {
    // The mode comes first, because GDI ignores extents set while a fixed mapping mode is
    // selected.
    SetMapMode(dc, MM_ANISOTROPIC);
    int across = GetDeviceCaps(dc, HORZSIZE);
    int down = GetDeviceCaps(dc, VERTSIZE);
    // Pixels that cover 500 mm: 1920 pixels over 480 mm give 2000. Multiplying before dividing
    // keeps the fraction lost below one pixel.
    int x = across > 0 ? GetDeviceCaps(dc, HORZRES) * kMeasureMillimetres / across : 0;
    int y = down > 0 ? GetDeviceCaps(dc, VERTRES) * kMeasureMillimetres / down : 0;
    SetViewportExtEx(dc, x, y, nullptr);
    SetWindowExtEx(dc, kMeasurePageUnits, kMeasurePageUnits, nullptr);
    return dc;
}

void RegisterDocumentInTree(CPDDocument* document) {
    CDvApp* app = document ? document->GetApp() : nullptr;
    CMbSSRProviderSink* sink = app ? app->m_recordingSink : nullptr;
    if (!sink) {
        return;
    }
    std::vector<PDTreeRecord>& records = document->GetTreeRecords();
    for (const PDTreeRecord& record : records) {
        if (record.state == kTreeRegistered) {
            sink->ActivateEntry(record.entry);
            return;
        }
    }
    const char* name = document->GetName() ? document->GetName() : "";
    const char* tag = document->GetFileTag();
    // The zero fill supplies the terminator after the three copied bytes, so a PPTX tag gives
    // "PPT"; without a tag the type stays empty.
    char type[kTypePrefix + 1] = {};
    if (tag) {
        std::memcpy(type, tag, kTypePrefix);
    }
    DWORD node = sink->CreateNode(0, kTreePath, kTreeClass, 0);
    sink->SetStringAttribute(node, "Title", name);
    sink->SetIntAttribute(node, "PageCount", document->GetPageCount());
    sink->SetStringAttribute(node, "Type", type);
    // The open formats are told apart by the whole tag (PPTX, PPSX, ...).
    char extension[kPDFileHeaderTagSize + 1] = {};
    if (tag) {
        std::memcpy(extension, tag, kPDFileHeaderTagSize);
    }
    bool presentation = std::strcmp(type, "PPT") == 0 || CDvApp::IsOpenXmlPresentationExt(extension);
    std::string text = std::string(presentation ? kSharePresentation : kShareDocument) + name;
    DWORD entry = sink->AddEntry(1, text.c_str());
    // The entry is kept for ActivateEntry, and the state value is what the search above looks for.
    records.push_back({kTreeRegistered, node, entry, 0});
}
