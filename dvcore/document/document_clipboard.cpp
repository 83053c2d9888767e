// The document's small outside services: the current page on the clipboard, the thumbnail
// files of its pages, and its registration with the host's recording provider.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app_site.h"
#include "recording_sink.h"
#include "document.h"
#include "file_header.h"
#include "log.h"
#include "page.h"
#include "page_object_store.h"
#include "string_helpers.h"

namespace {

constexpr char kTreePath[] = "KVF\\Documents";
constexpr char kTreeClass[] = "Document";
constexpr char kSharePresentation[] = "Share Presentation - ";
constexpr char kShareDocument[] = "Share Document - ";
// A record with this state marks a document that already has its node and entry, which is how a
// repeated call of RegisterDocumentInTree finds them.
constexpr int kTreeRegistered = -1;
constexpr int kTypePrefix = 3;
// 28346 page units are 500 mm.
constexpr int kMeasureMillimetres = 500;
constexpr int kMeasurePageUnits = 28346;
// Millimetres of one page unit (1/1440 inch), in hundredths for the metafile frame.
constexpr double kPageUnitHundredthsMm = 100 * 0.017638888888897218;

}  // namespace

// The caller's buffer must hold MAX_PATH characters. It is emptied before the page number is
// checked, so every failure but a null path leaves an empty string.
bool CPDDocument::GetThumbnailFile(char* path, int page) {
    if (!path) {
        return false;
    }
    path[0] = '\0';
    if (page < 0 || page >= GetPageCount()) {
        return false;
    }
    std::string name = PDThumbnailFileName(GetDocumentId(), page);
    // Opening for reading serves only as the test that the thumbnail exists; nothing is read from
    // it.
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) {
        return false;
    }
    std::fclose(file);
    std::snprintf(path, MAX_PATH, "%s", name.c_str());
    return true;
}

// Returns the number of pages walked, not of files deleted: pages without a thumbnail count too.
int CPDDocument::DeleteThumbnailFiles() {
    // Only pages the document holds have thumbnails: the count a damaged file's header gave
    // is never walked.
    int count = std::min(GetPageCount(), static_cast<int>(GetPageEntryCount()));
    if (count <= 0) {
        return 0;
    }
    for (int page = 0; page < count; ++page) {
        std::string name = PDThumbnailFileName(GetDocumentId(), page);
        HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // The handle was opened without sharing, so it must be closed before the delete can
            // succeed.
            CloseHandle(file);
            DeleteFileA(name.c_str());
        }
    }
    return count;
}

// Records the page into an in-memory metafile and hands that to the clipboard; true means the
// clipboard took it.
bool CPDDocument::CopyPageToClipboard() {
    PDDebugInfo("Export current page to clipboard");
    CPDPage* page = GetCurrentPage();
    if (GetPageCount() <= 0 || !page || page->GetPageNumber() == kPDBlankPageNumber) {
        return false;
    }
    // The frame is in hundredths of a millimetre: a page 14400 units wide (10 inches) gives 25400,
    // which is 254 mm.
    RECT frame = {0, 0, static_cast<LONG>(page->GetWidth() * kPageUnitHundredthsMm),
                  static_cast<LONG>(page->GetHeight() * kPageUnitHundredthsMm)};
    HDC screen = GetDC(nullptr);
    HDC dc = CreateEnhMetaFileA(screen, nullptr, &frame, nullptr);
    ReleaseDC(nullptr, screen);
    if (!dc) {
        return false;
    }
    SetMeasureMapping(dc);
    page->Paint(&dc);
    // Drawn after the page, so the store's content lies over it in the picture.
    if (CPDPageObjectStore* store = FindPageObjectStore(page->GetPageNumber())) {
        store->Draw(&dc, true);
    }
    HENHMETAFILE picture = CloseEnhMetaFile(dc);
    if (!picture) {
        return false;
    }
    bool placed = false;
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        placed = SetClipboardData(CF_ENHMETAFILE, picture) != nullptr;
        CloseClipboard();
    }
    // On success the clipboard owns the picture.
    if (!placed) {
        // Reached when the clipboard could not be opened as well as when it refused the data; the
        // picture is still ours to free.
        DeleteEnhMetaFile(picture);
    }
    return placed;
}

// Lets drawing code use page units. On a device 1920 pixels and 508 mm across, x is 1920 * 500 /
// 508 = 1889 pixels for 28346 units, so 1440 units cover about 96 pixels.
HDC CPDDocument::SetMeasureMapping(HDC dc) {
    // The mode comes first because the fixed mapping modes ignore calls that set extents.
    SetMapMode(dc, MM_ANISOTROPIC);
    int across = GetDeviceCaps(dc, HORZSIZE);
    int down = GetDeviceCaps(dc, VERTSIZE);
    // Multiplying before dividing keeps the integer result close; a device reporting no size gives
    // 0 instead of a division by zero.
    int x = across > 0 ? GetDeviceCaps(dc, HORZRES) * kMeasureMillimetres / across : 0;
    int y = down > 0 ? GetDeviceCaps(dc, VERTRES) * kMeasureMillimetres / down : 0;
    SetViewportExtEx(dc, x, y, nullptr);
    SetWindowExtEx(dc, kMeasurePageUnits, kMeasurePageUnits, nullptr);
    return dc;
}

void RegisterDocumentInTree(CPDDocument* document) {
    IPDDocumentApp* app = document ? document->GetApp() : nullptr;
    CMbSSRProviderSink* sink = app ? app->GetRecordingSink() : nullptr;
    if (!sink) {
        return;
    }
    // Held by reference, so the record added at the end stays with the document for the next call.
    std::vector<PDTreeRecord>& records = document->GetTreeRecords();
    for (const PDTreeRecord& record : records) {
        if (record.state == kTreeRegistered) {
            sink->ActivateEntry(record.entry);
            return;
        }
    }
    const char* name = document->GetName() ? document->GetName() : "";
    const char* tag = document->GetFileTag();
    char type[kTypePrefix + 1] = {};
    if (tag) {
        // The zeroed extra byte ends the string; PPTX becomes PPT here.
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
    // The prefix alone would miss PPSX, which shortens to PPS, so the whole tag is tested too.
    bool presentation = std::strcmp(type, "PPT") == 0 || PDIsOpenXmlPresentationExt(extension);
    std::string text = std::string(presentation ? kSharePresentation : kShareDocument) + name;
    DWORD entry = sink->AddEntry(1, text.c_str());
    records.push_back({kTreeRegistered, node, entry, 0});
}
