// Document files: the file header, the page section and the resource-table section (byte
// copies of the two working files), the page stores and the optional object tables. A save
// writes a snapshot of the document into a temporary file beside the target and puts it in
// the target's place only when the whole file was written.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app_site.h"
#include "archive.h"
#include "archive_patch.h"
#include "document.h"
#include "file_header.h"
#include "message_box.h"
#include "object_table.h"
#include "offset_chain.h"
#include "page.h"
#include "page_header.h"
#include "page_object_store.h"
#include "stored_chain.h"
#include "string_helpers.h"
#include "view_base.h"
#include "wait_cursor.h"

namespace {

// The active window; inside the presentation program, the program's window it names.
HWND SaveDialogParent(const IPDDocumentApp* app) {
    HWND parent = GetActiveWindow();
    if (app && app->IsAddInMode() && parent) {
        if (HANDLE window = GetPropA(parent, "PowerPointWindowHand")) {
            parent = static_cast<HWND>(window);
        }
    }
    return parent;
}

constexpr char kSavingSuffix[] = ".saving";
constexpr char kPresentationTag[] = "PPT";
constexpr BYTE kEarlyVersion = 13;
// Versions from this one on carry the component flag in their header.
constexpr BYTE kVersionWithComponentFlag = 12;
constexpr DWORD kEarlyTableKindLimit = 256;
constexpr int kMaxPageNumbers = 0x10000;
// A page header's store offset when the page has no store in the file.
constexpr int kNoStoreOffset = -1;
// The message of a background save that failed.
constexpr UINT kSaveFailedMessage = 30003;

// Files read whole when a document is opened: its walks jump between page headers near the
// start and stores near the end.
constexpr int kWholeFileLimit = 64 * 1024 * 1024;

// The file a save writes: buffered, and failed by a short write or a request to stop.
using CPDSaveArchive = CPDBufferedFileArchive;

// Copies the first count bytes of a working file; the user-interface thread may append to
// it meanwhile, and the reader lets it.
bool CopyWorkingFile(const std::string& path, int count, CPDArchive& out) {
    CPDFileReader in;
    return in.Open(path.c_str()) && in.GetLength() >= count && PDCopyBytes(in, out, count);
}

// Copies one item of a chain to the same place in a working file.
bool CopyChainItem(CPDArchive& from, int at, CPDArchive& to, int place, int extent) {
    from.Seek(kPDSeekBegin, at);
    to.Seek(kPDSeekBegin, place);
    return PDCopyBytes(from, to, extent);
}

// Puts the written file in the target's place, or drops it.
bool FinishSave(CPDSaveArchive& out, const std::string& temp, const char* path) {
    bool ok = out.Finish();
    out.Close();
    if (ok && MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
        return true;
    }
    DeleteFileA(temp.c_str());
    return false;
}

// A store's tables record the store's page, not the one the document shows at the time.
void MarkStoreTables(CPDPageObjectStore& store) {
    for (WORD i = 0; i < store.GetTableCount(); ++i) {
        CPDObjectTable* table = store.GetTable(i);
        if (table->GetPageNumber() == kPDNoPageNumber) {
            table->SetPageNumber(static_cast<WORD>(store.GetPageNumber()));
        }
    }
}

struct PDStoreImage {
    // Where the page's store-offset field lies in the page-data file.
    int storeSlot = -1;
    std::vector<BYTE> bytes;
};

}  // namespace

// Everything a document-file save reads, taken on the user-interface thread so that the
// save thread never touches the document: the working files only grow at their ends, and
// their first bytes up to the lengths here stay as they are, but for the link of the last
// header, which the snapshot writes as the end of the chain.
struct PDSaveSnapshot {
    std::string path;
    std::unique_ptr<CPDFileHeader> header;
    BYTE version = kPDLatestFormatVersion;
    std::string pageDataPath;
    int pageLength = 0;
    int lastPageLink = -1;
    std::string resourcePath;
    int resourceLength = 0;
    int lastTable = -1;
    std::vector<PDStoreImage> stores;
    bool writeTables = false;
    std::vector<BYTE> objectTables;
};

namespace {

bool WriteSnapshot(PDSaveSnapshot& snap, const std::atomic<bool>* stop) {
    std::string temp = snap.path + kSavingSuffix;
    CPDSaveArchive out(stop);
    if (!out.Open(temp.c_str(), kPDOpenCreateAlways, kPDAccessReadWrite)) {
        return false;
    }
    CPDChainReader doc(snap.version);
    CPDFileHeader& header = *snap.header;
    header.m_tableChainOffset = -1;
    header.m_storeSectionOffset = -1;
    header.m_resourceSectionOffset = -1;
    header.Write(out, &doc, kPDModeByDocument);
    int dataOffset = header.m_dataOffset;
    // A working file that cannot be read whole fails the save as a full disk does; one
    // without bytes writes no section.
    bool copied = snap.pageLength == 0 || CPDDocument::WritePageSection(snap, out);
    int tables = out.GetPosition();
    if (copied && snap.resourceLength > 0) {
        copied = CPDDocument::WriteTableSection(snap, out);
        if (copied) {
            header.m_tableChainOffset = tables;
        }
    }
    int storeStart = out.GetPosition();
    for (const PDStoreImage& store : snap.stores) {
        PDPatchAt(out, dataOffset + store.storeSlot, static_cast<DWORD>(out.GetPosition()));
        out.Write(store.bytes.data(), static_cast<int>(store.bytes.size()));
    }
    if (!snap.stores.empty()) {
        header.m_storeSectionOffset = storeStart;
    }
    if (snap.writeTables && !snap.objectTables.empty()) {
        header.m_resourceSectionOffset = out.GetPosition();
        out.Write(snap.objectTables.data(), static_cast<int>(snap.objectTables.size()));
    }
    header.m_fileSize = static_cast<DWORD>(out.Seek(kPDSeekEnd, 0));
    out.Seek(kPDSeekBegin, 0);
    header.Write(out, &doc, kPDModeByDocument);
    if (!copied) {
        out.Close();
        DeleteFileA(temp.c_str());
        return false;
    }
    return FinishSave(out, temp, snap.path.c_str());
}

struct PDSaveThreadParam {
    CPDDocument* document;
    std::unique_ptr<PDSaveSnapshot> snapshot;
    std::atomic<bool>* stop;
};

}  // namespace

bool CPDDocument::TakeSnapshot(PDSaveSnapshot& snap, bool writeTables) {
    if (!SaveWorkingPage()) {
        return false;
    }
    snap.header.reset(m_fileHeader->Clone());
    if (!snap.header) {
        return false;
    }
    snap.version = GetFormatVersion();
    CPDChainReader reader(snap.version);
    snap.pageDataPath = m_pageDataPath;
    snap.pageLength = PDFileLength(m_pageDataPath.c_str());
    if (snap.pageLength > 0) {
        CPDFileReader file;
        if (!file.Open(m_pageDataPath.c_str())) {
            return false;
        }
        snap.lastPageLink = FindLastPageLink(file);
        for (const auto& store : m_stores) {
            int offset = GetPageOffset(store->GetPageNumber());
            if (store->IsEmpty() || offset < 0) {
                continue;
            }
            file.Seek(kPDSeekBegin, offset);
            CPDPageHeader header;
            int extent = 0;
            if (!reader.ReadPageHeader(file, header, &extent)) {
                continue;
            }
            CPDMemArchive bytes;
            // These bytes go into the saved file.
            bytes.SetKind(kPDArchiveFile);
            MarkStoreTables(*store);
            store->Write(bytes, kPDModeByDocument);
            PDStoreImage image;
            image.storeSlot = offset + header.m_storeSlot;
            image.bytes.assign(bytes.GetData(), bytes.GetData() + bytes.GetLength());
            snap.stores.push_back(std::move(image));
        }
    }
    snap.resourcePath = m_resourcePath;
    snap.resourceLength = PDFileLength(m_resourcePath.c_str());
    snap.lastTable = m_lastStoredTableOffset < snap.resourceLength ? m_lastStoredTableOffset : -1;
    snap.writeTables = writeTables;
    if (writeTables) {
        CPDMemArchive tables;
        if (WriteObjectTables(tables)) {
            snap.objectTables.assign(tables.GetData(), tables.GetData() + tables.GetLength());
        }
    }
    return true;
}

bool CPDDocument::PrepareSave(PDSaveSnapshot& snap, const char* path) {
    bool writeTables = false;
    if ((!m_app || !m_app->SkipsSaveOptions()) && HasResourceTables()) {
        if (m_app && !m_app->AskSaveOptions(SaveDialogParent(m_app), &writeTables)) {
            return false;
        }
    }
    snap.path = path;
    std::strncpy(m_path, path, MAX_PATH - 1);
    m_path[MAX_PATH - 1] = '\0';
    return TakeSnapshot(snap, writeTables);
}

bool CPDDocument::SaveFile(const char* path, int flags) {
    if (!path || !m_fileHeader) {
        return false;
    }
    bool early = (flags & kPDSaveEarlyFormat) && GetFormatVersion() >= kPDLatestFormatVersion;
    // The early form reads every page back through the document: it is written here.
    bool onThread = !early && ((m_app && m_app->SavesInBackground()) || (flags & kPDSaveOnThread));
    if (!onThread) {
        return SaveFileWorker(path, flags);
    }
    if (m_saveThread) {
        if (WaitForSingleObject(m_saveThread, 0) == WAIT_TIMEOUT) {
            return false;
        }
        CloseSaveThread();
    }
    auto param = std::make_unique<PDSaveThreadParam>();
    param->document = this;
    param->snapshot = std::make_unique<PDSaveSnapshot>();
    param->stop = &m_stopSave;
    if (!PrepareSave(*param->snapshot, path)) {
        return false;
    }
    m_stopSave = false;
    m_saveThread = CreateThread(nullptr, 0, SaveThreadProc, param.get(), 0, &m_saveThreadId);
    if (!m_saveThread) {
        return false;
    }
    param.release();
    return true;
}

bool CPDDocument::SaveFileWorker(const char* path, int flags) {
    if (!path || !m_fileHeader) {
        return false;
    }
    if ((flags & kPDSaveEarlyFormat) && GetFormatVersion() >= kPDLatestFormatVersion) {
        return SaveFileEarly(path);
    }
    PDSaveSnapshot snap;
    if (!PrepareSave(snap, path)) {
        return false;
    }
    // From after the question to the end of the save, notice included.
    CPDWaitCursor waitCursor;
    bool ok = WriteSnapshot(snap, &m_stopSave);
    m_lastSaveResult = ok;
    if (ok) {
        m_changed = 0;
        if (snap.writeTables) {
            if (m_app) {
                m_app->ShowSaveNotice(SaveDialogParent(m_app), static_cast<int>(snap.header->m_fileSize));
            }
        }
    }
    return ok;
}

DWORD WINAPI CPDDocument::SaveThreadProc(LPVOID parameter) {
    std::unique_ptr<PDSaveThreadParam> param(static_cast<PDSaveThreadParam*>(parameter));
    if (!param || !param->document || !param->snapshot) {
        return 0;
    }
    CPDDocument* doc = param->document;
    bool ok = WriteSnapshot(*param->snapshot, param->stop);
    doc->m_lastSaveResult = ok;
    if (ok) {
        doc->m_changed = 0;
        if (doc->m_app) {
            doc->m_app->NoteFileSaved();
            doc->m_app->SendHostMessage(param->snapshot->path.c_str(), doc->GetDocumentId());
        }
    } else {
        PDMessageBoxId(kSaveFailedMessage, 0);
        doc->m_path[0] = '\0';
    }
    return 0;
}

void CPDDocument::CloseSaveThread() {
    if (m_saveThread) {
        CloseHandle(m_saveThread);
    }
    m_saveThread = nullptr;
    m_saveThreadId = 0;
}

bool CPDDocument::WaitForSave() {
    if (m_saveThread) {
        WaitForSingleObject(m_saveThread, INFINITE);
        CloseSaveThread();
    }
    return m_lastSaveResult;
}

void CPDDocument::StopSaveThread() {
    if (m_saveThread) {
        m_stopSave = true;
        WaitForSave();
        m_stopSave = false;
    }
}

bool CPDDocument::SaveFileEarly(const char* path) {
    CPDWaitCursor waitCursor;
    std::unique_ptr<CPDFileHeader> copy(m_fileHeader ? m_fileHeader->Clone() : nullptr);
    if (!copy) {
        return false;
    }
    int count = GetPageCount();
    std::vector<int> offsets(static_cast<size_t>(count > 0 && count < kMaxPageNumbers ? count : 0), -1);
    std::string temp = std::string(path) + kSavingSuffix;
    CPDSaveArchive out(&m_stopSave);
    if (!out.Open(temp.c_str(), kPDOpenCreateAlways, kPDAccessReadWrite)) {
        return false;
    }
    std::strncpy(m_path, path, MAX_PATH - 1);
    m_path[MAX_PATH - 1] = '\0';
    copy->m_tableChainOffset = -1;
    copy->m_storeSectionOffset = -1;
    copy->Write(out, this, kPDModeEarly);
    int sectionStart = out.GetPosition();
    bool pages = WritePagesEarly(out, offsets.data());
    int tables = out.GetPosition();
    if (WriteTablesEarly(out)) {
        copy->m_tableChainOffset = tables;
    }
    int storeStart = out.GetPosition();
    bool anyStore = false;
    CPDChainReader reader(kEarlyVersion);
    for (const auto& store : m_stores) {
        int page = store->GetPageNumber();
        if (!pages || store->IsEmpty() || page < 0 || static_cast<size_t>(page) >= offsets.size() ||
            offsets[static_cast<size_t>(page)] < 0) {
            continue;
        }
        int at = out.GetPosition();
        int headerAt = sectionStart + offsets[static_cast<size_t>(page)];
        out.Seek(kPDSeekBegin, headerAt);
        CPDPageHeader header;
        int extent = 0;
        bool linked = reader.ReadPageHeader(out, header, &extent);
        out.Seek(kPDSeekBegin, at);
        if (!linked) {
            continue;
        }
        PDPatchAt(out, headerAt + header.m_storeSlot, static_cast<DWORD>(at));
        MarkStoreTables(*store);
        store->Write(out, kPDModeEarly);
        anyStore = true;
    }
    copy->m_version = kEarlyVersion;
    copy->m_fileSize = static_cast<DWORD>(out.Seek(kPDSeekEnd, 0));
    copy->m_storeSectionOffset = anyStore ? storeStart : -1;
    out.Seek(kPDSeekBegin, 0);
    copy->Write(out, this, kPDModeEarly);
    bool ok = FinishSave(out, temp, path);
    m_lastSaveResult = ok;
    if (ok) {
        m_changed = 0;
    }
    return ok;
}

bool CPDDocument::WritePagesEarly(CPDArchive& ar, int* offsets) {
    SaveWorkingPage();
    if (IsPageFileEmpty()) {
        return false;
    }
    CPDFileReader file;
    if (!file.Open(m_pageDataPath.c_str())) {
        return false;
    }
    int start = ar.GetPosition();
    int count = GetPageCount();
    if (count < 0 || count > kMaxPageNumbers) {
        count = 0;
    }
    CPDPage* keptLast = m_lastLoadedPage;
    CPDChainReader reader(kEarlyVersion);
    int previous = -1;
    for (int n = 0; n < count; ++n) {
        offsets[n] = -1;
        int offset = GetPageOffset(n);
        if (offset < 0) {
            continue;
        }
        CPDPage page(this);
        page.SetPageNumber(kPDPageNotLoaded);
        m_lastLoadedPage = &page;
        file.Seek(kPDSeekBegin, offset);
        if (!page.Read(file, kPDModeByDocument)) {
            continue;
        }
        page.GetHeader()->m_nextHeaderOffset = kPDChainEnd;
        page.GetHeader()->m_storeOffset = kNoStoreOffset;
        int at = ar.GetPosition();
        if (previous >= 0) {
            ar.Seek(kPDSeekBegin, previous);
            CPDPageHeader header;
            int extent = 0;
            if (reader.ReadPageHeader(ar, header, &extent)) {
                PDPatchAt(ar, previous + header.m_nextSlot, static_cast<DWORD>(at - start));
            }
            ar.Seek(kPDSeekBegin, at);
        }
        page.Write(ar, kPDModeEarly);
        offsets[n] = at - start;
        previous = at;
    }
    m_lastLoadedPage = keptLast;
    return true;
}

bool CPDDocument::WriteTablesEarly(CPDArchive& ar) {
    if (!FlushFillTable() || IsResourceFileEmpty()) {
        return false;
    }
    CPDFileReader file;
    if (!file.Open(m_resourcePath.c_str())) {
        return false;
    }
    int start = ar.GetPosition();
    int previous = -1;
    PDWalkTableChain(file, GetFormatVersion(), 0, [&](int at, const CPDObjectTable& probe, int) {
        if (probe.GetKind() >= kEarlyTableKindLimit) {
            return true;
        }
        CPDObjectTable table;
        table.SetDocument(this);
        file.Seek(kPDSeekBegin, at);
        if (table.Read(file, nullptr, kPDModeByDocument)) {
            table.SetNextOffset(kPDChainEnd);
            int written = ar.GetPosition();
            if (previous >= 0) {
                CPDObjectTable link;
                link.PatchNextOffset(ar, previous, kPDModeEarly, written - start);
            }
            table.Write(ar, kPDModeEarly);
            previous = written;
        }
        return true;
    });
    return previous >= 0;
}

bool CPDDocument::WritePageSection(const PDSaveSnapshot& snap, CPDArchive& ar) {
    int start = ar.GetPosition();
    if (snap.pageLength <= 0 || !CopyWorkingFile(snap.pageDataPath, snap.pageLength, ar)) {
        return false;
    }
    if (snap.lastPageLink >= 0) {
        PDPatchAt(ar, start + snap.lastPageLink, static_cast<DWORD>(kPDChainEnd));
    }
    return true;
}

bool CPDDocument::WriteTableSection(const PDSaveSnapshot& snap, CPDArchive& ar) {
    int start = ar.GetPosition();
    if (snap.resourceLength <= 0 || !CopyWorkingFile(snap.resourcePath, snap.resourceLength, ar)) {
        return false;
    }
    if (snap.lastTable >= 0) {
        CPDChainReader doc(snap.version);
        CPDObjectTable link;
        link.PatchNextOffset(ar, start + snap.lastTable, doc.Mode(), kPDChainEnd);
        ar.Seek(kPDSeekEnd, 0);
    }
    return true;
}

bool CPDDocument::CopyPagesToFile(CPDArchive& ar) {
    int base = m_fileHeader ? m_fileHeader->m_dataOffset : -1;
    if (base < 0 || m_pageDataPath.empty()) {
        return false;
    }
    RemoveAllPageEntries();
    RemoveAllPageTitles();
    ResetShownFlags();
    CPDFileArchive file;
    if (!file.Open(m_pageDataPath.c_str(), kPDOpenCreateAlways, kPDAccessReadWrite)) {
        return false;
    }
    // A document without pages has no page header at its data offset.
    if (m_fileHeader->m_pageCount == 0) {
        return true;
    }
    PDWalkPageChain(ar, GetFormatVersion(), base, [&](int at, const CPDPageHeader& header, int extent) {
        IndexPageHeader(header, at - base, true, false);
        if (!CopyChainItem(ar, at, file, at - base, extent)) {
            return false;
        }
        // Stores are read from the loaded file; a copied offset would outlive the page's
        // store and, after a save without it, point at another page's store.
        PDPatchAt(file, at - base + header.m_storeSlot, static_cast<DWORD>(kNoStoreOffset));
        return true;
    });
    return true;
}

bool CPDDocument::CopyTablesToFile(CPDArchive& ar) {
    int base = m_fileHeader ? m_fileHeader->m_tableChainOffset : -1;
    if (base < 0 || m_resourcePath.empty()) {
        return false;
    }
    CPDFileArchive file;
    if (!file.Open(m_resourcePath.c_str(), kPDOpenCreateAlways, kPDAccessReadWrite)) {
        return false;
    }
    PDWalkTableChain(ar, GetFormatVersion(), base, [&](int at, const CPDObjectTable&, int extent) {
        return CopyChainItem(ar, at, file, at - base, extent);
    });
    return true;
}

void CPDDocument::ReadPageStores(CPDArchive& ar) {
    int base = m_fileHeader->m_dataOffset;
    if (m_fileHeader->m_storeSectionOffset == -1 || base < 0) {
        return;
    }
    int length = ar.GetLength();
    for (const auto& entry : m_pageEntries) {
        int at = base + entry->m_offset;
        if (entry->m_offset < 0 || at >= length) {
            continue;
        }
        ar.Seek(kPDSeekBegin, at);
        CPDPageHeader header;
        int extent = 0;
        CPDChainReader reader(GetFormatVersion());
        if (!reader.ReadPageHeader(ar, header, &extent) || header.m_storeOffset < 0 || header.m_storeOffset >= length) {
            continue;
        }
        if (CPDPageObjectStore* store = FindPageObjectStore(header.m_pageNumber)) {
            ar.Seek(kPDSeekBegin, header.m_storeOffset);
            store->Read(ar, kPDModeByDocument);
        }
    }
}

bool CPDDocument::LoadFile(const char* path) {
    if (!path) {
        return false;
    }
    CPDWaitCursor waitCursor;
    // The working files are rebuilt: a save still reading them ends first.
    StopSaveThread();
    std::strncpy(m_path, path, MAX_PATH - 1);
    m_path[MAX_PATH - 1] = '\0';
    RemoveAllPageObjectStores();
    RemoveAllLoadedTables();
    m_currentTable.reset();
    m_fillTable.reset();
    RemoveAllStoredTables();
    // The steps belong to the pages that were here: undone into the file's pages, they
    // would put old marks on them.
    ClearUndo();
    ClearRedo();
    CPDFileReader file;
    if (!file.Open(path)) {
        return false;
    }
    file.BufferWhole(kWholeFileLimit);
    return LoadArchive(file);
}

bool CPDDocument::LoadArchive(CPDArchive& file) {
    auto* header = new (std::nothrow) CPDFileHeader();
    if (!header) {
        return false;
    }
    ReplaceFileHeader(header);
    if (!header->Read(file, this) || header->m_magic != kPDFileMagic) {
        return false;
    }
    char tag[kPDFileHeaderTagSize + 1] = {};
    std::memcpy(tag, header->m_tag, kPDFileHeaderTagSize);
    bool presentation = std::strcmp(tag, kPresentationTag) == 0 || PDIsOpenXmlPresentationExt(tag);
    SetDocKind(presentation ? kPDDocPresentation : kPDDocOther);
    if (m_app) {
        m_app->OnAppEvent(kDvEventDocumentKind, m_docKind);
    }
    // Slides are shown across the view's width, other pages whole, until the first page
    // read says otherwise.
    m_fitMode = presentation ? kDvFitWidth : kDvFitPage;
    if (GetDocumentId() != kPDQuickStartDocId) {
        DWORD count = header->m_pageCount;
        header->m_pageCount = 0;
        OnEvent(kPDEventDocumentReset, GetDocumentId());
        header->m_pageCount = count;
    }
    if (header->m_resourceSectionOffset != -1 && header->m_resourceSectionOffset < file.GetLength()) {
        file.Seek(kPDSeekBegin, header->m_resourceSectionOffset);
        ReadObjectTables(file);
        PublishResourceTables();
    }
    CopyPagesToFile(file);
    // The header's count must be the pages the file holds: a count that lies would send
    // navigation and printing after pages that are not there.
    if (!HoldsCountedPages()) {
        RemoveAllPageEntries();
        RemoveAllPageObjectStores();
        header->m_pageCount = 0;
        return false;
    }
    ReadTableIndex(file);
    CopyTablesToFile(file);
    ReadPageStores(file);
    return true;
}

bool CPDDocument::HoldsCountedPages() const {
    const DWORD count = m_fileHeader ? m_fileHeader->m_pageCount : 0;
    if (count != m_pageEntries.size()) {
        return false;
    }
    for (const auto& entry : m_pageEntries) {
        if (entry->m_pageNumber >= count || entry->m_offset < 0) {
            return false;
        }
    }
    return true;
}

bool CPDDocument::LoadFromPath(const char* path) {
    if (!path) {
        return false;
    }
    CPDWaitCursor waitCursor;
    const char* dot = std::strrchr(path, '.');
    if (dot && (lstrcmpiA(dot, ".wmf") == 0 || lstrcmpiA(dot, ".emf") == 0)) {
        bool imported = false;
        if (m_app) {
            imported = lstrcmpiA(dot, ".wmf") == 0 ? m_app->ImportWmfFile(path, this) : m_app->ImportEmfFile(path, this);
        }
        CollectDocumentFonts();
        m_changed = 0;
        return imported;
    }
    bool loaded = LoadFile(path);
    m_changed = 0;
    std::strncpy(m_path, path, MAX_PATH - 1);
    m_path[MAX_PATH - 1] = '\0';
    if (!loaded) {
        return false;
    }
    NotifyPagesLoaded();
    CollectDocumentFonts();
    return true;
}

bool CPDDocument::HasComponentPages(const char* path) {
    if (!path) {
        return false;
    }
    std::strncpy(m_path, path, MAX_PATH - 1);
    m_path[MAX_PATH - 1] = '\0';
    CPDFileArchive file;
    if (!file.Open(path, kPDOpenExisting, kPDAccessReadWrite)) {
        return false;
    }
    auto* header = new (std::nothrow) CPDFileHeader();
    if (!header) {
        return false;
    }
    ReplaceFileHeader(header);
    if (!header->Read(file, this)) {
        return false;
    }
    if (header->m_version >= kVersionWithComponentFlag || (header->m_flags & kPDFileComponentsChecked)) {
        return (header->m_flags & kPDFileHasComponents) != 0;
    }
    CopyPagesToFile(file);
    if (IsPageFileEmpty()) {
        return false;
    }
    bool found = false;
    CPDFileReader pages;
    if (!pages.Open(m_pageDataPath.c_str())) {
        return false;
    }
    for (const auto& entry : m_pageEntries) {
        CPDPage page(this);
        page.SetPageNumber(kPDPageNotLoaded);
        m_lastLoadedPage = &page;
        pages.Seek(kPDSeekBegin, entry->m_offset);
        found = page.Read(pages, kPDModeByDocument) && page.HasKvfTable();
        m_lastLoadedPage = nullptr;
        if (found) {
            break;
        }
    }
    header->m_flags |= kPDFileComponentsChecked | (found ? kPDFileHasComponents : 0);
    file.Seek(kPDSeekBegin, 0);
    header->Write(file, this, kPDModeByDocument);
    return found;
}
