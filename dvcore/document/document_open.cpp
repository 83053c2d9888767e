// Opening a document from the hand-over blob, the page-data file and the resource-table file.
#include "document_open.h"

#include <cstring>
#include <new>
#include <string>

#include "app_site.h"
#include "archive.h"
#include "document.h"
#include "file_header.h"
#include "record_header.h"
#include "stored_chain.h"
#include "view_base.h"

namespace {

constexpr int kNavigateNext = 10105;
constexpr int kViewModeSingle = 1;
// A refreshed single page is shown fitted to the view's width.
constexpr int kFitModeOnRefresh = kDvFitWidth;

// Reads the header at the blob's start into the document: both chains begin at the start
// of their files. Null when the blob holds no header.
CPDFileHeader* ReadBlobHeader(CPDDocument& doc, CPDMemArchive& ar) {
    auto* header = new (std::nothrow) CPDFileHeader();
    if (!header) {
        return nullptr;
    }
    // The header belongs to this function until it is returned, so a failed read or a wrong magic
    // number deletes it here. After that the caller owns it.
    if (!header->Read(ar, &doc) || header->m_magic != kPDFileMagic) {
        delete header;
        return nullptr;
    }
    return header;
}

bool ReadResourceIndex(CPDDocument& doc) {
    CPDFileArchive file;
    if (!doc.GetResourcePath() || !file.Open(doc.GetResourcePath(), kPDOpenAlways, kPDAccessReadWrite)) {
        return false;
    }
    doc.ReadTableIndex(file);
    return true;
}

}  // namespace

// Hands the document over as a blob plus the paths of its two files. The length is the buffer's
// capacity on entry and the bytes used on return; each path buffer needs room for MAX_PATH
// characters.
bool SaveToDataFiles(CPDDocument& doc, void* buffer, unsigned* length, char* pageDataPath, char* resourcePath) {
    if (!doc.GetPageDataPath() || !doc.GetResourcePath() || !doc.GetFileHeader() || !buffer || !length ||
        !pageDataPath || !resourcePath) {
        return false;
    }
    // Checked before anything is given up: a path shorter than MAX_PATH still leaves room for the
    // terminator copied at the end.
    if (std::strlen(doc.GetPageDataPath()) >= MAX_PATH || std::strlen(doc.GetResourcePath()) >= MAX_PATH) {
        return false;
    }
    doc.SaveWorkingPage();
    CPDMemArchive blob;
    doc.GetFileHeader()->Write(blob, &doc, kPDModeByDocument);
    WORD count = doc.GetStoredPageCount();
    blob.WriteWord(count);
    for (WORD i = 0; i < count; ++i) {
        const CPDTextFieldRef* field = doc.GetStoredPageAt(i);
        // Each record takes 11 bytes: 1 for the field, 4 for the value, 4 for the key and 2 for
        // the page. LoadFromDataFileEx reads them in this order, so both must change together.
        blob.WriteByte(field->m_fieldId).WriteDWord(field->m_value).WriteDWord(field->m_key);
        blob.WriteWord(field->m_pageNumber);
    }
    // A blob that does not fit is a failure: the document keeps its files and its list.
    if (static_cast<unsigned>(blob.GetLength()) > *length) {
        return false;
    }
    std::memcpy(buffer, blob.GetData(), static_cast<size_t>(blob.GetLength()));
    *length = static_cast<unsigned>(blob.GetLength());
    // From here on the document gives up its entries and files, so every check that can fail has
    // to stand above.
    doc.RemoveAllUserEntries();
    std::string pages;
    std::string resources;
    doc.ReleaseWorkingFiles(&pages, &resources);
    std::memcpy(pageDataPath, pages.c_str(), pages.size() + 1);
    std::memcpy(resourcePath, resources.c_str(), resources.size() + 1);
    return true;
}

// Loads a document of any page count, using only the header of the blob; the field records that
// SaveToDataFiles writes behind it are not read here.
bool LoadFromDataFile(CPDDocument& doc, const void* blob, int blobLength, const char* pageDataPath,
                      const char* resourcePath) {
    if (!blob || blobLength <= 0 || !doc.AdoptWorkingFiles(pageDataPath, resourcePath)) {
        return false;
    }
    doc.m_changed = 0;
    CPDMemArchive ar(const_cast<void*>(blob), blobLength, false);
    CPDFileHeader* header = ReadBlobHeader(doc, ar);
    if (!header) {
        return false;
    }
    doc.ReplaceFileHeader(header);
    DWORD count = header->m_pageCount;
    // The header claims no pages while the reset event runs, so its handlers do not meet the new
    // count before the pages are indexed. The real count is put back right after.
    header->m_pageCount = 0;
    doc.OnEvent(kPDEventDocumentReset, doc.GetDocumentId());
    header->m_pageCount = count;
    header->m_dataOffset = 0;
    header->m_tableChainOffset = 0;
    // What was indexed before goes first, so that the index built from the new file does not mix
    // with it.
    doc.RemoveAllPageEntries();
    doc.RemoveAllPageObjectStores();
    doc.RemoveAllPageTitles();
    doc.RemoveAllStoredTables();
    if (!doc.IndexPageFile(true, true) || !ReadResourceIndex(doc)) {
        return false;
    }
    doc.NotifyPagesLoaded();
    return true;
}

bool LoadFromDataFileEx(CPDDocument& doc, const void* blob, int blobLength, const char* pageDataPath,
                        const char* resourcePath) {
    if (!blob || blobLength <= 0 || !pageDataPath || !resourcePath) {
        return false;
    }
    doc.ResetAll();
    doc.ResetCurrentPage();
    doc.m_changed = 0;
    doc.AdoptWorkingFiles(pageDataPath, resourcePath);
    CPDMemArchive ar(const_cast<void*>(blob), blobLength, false);
    CPDFileHeader* header = ReadBlobHeader(doc, ar);
    if (!header) {
        return false;
    }
    // Only a blob with exactly one page is accepted. The document does not own the header yet, so
    // it is deleted here; after ReplaceFileHeader it must not be.
    if (header->m_pageCount != 1) {
        delete header;
        return false;
    }
    doc.ReplaceFileHeader(header);
    header->m_dataOffset = 0;
    header->m_tableChainOffset = 0;
    doc.RemoveAllUserEntries();
    WORD count = 0;
    ar.ReadWord(count);
    // The count comes from the blob and may promise more than is there. The loop also stops when
    // less than a full record remains: a count of 5 with bytes for 2 adds 2 fields.
    for (WORD i = 0; i < count && PDRemainingBytes(ar) >= kPDTextFieldRecordBytes; ++i) {
        CPDTextFieldRef field;
        ar.ReadByte(field.m_fieldId).ReadDWord(field.m_value).ReadDWord(field.m_key).ReadWord(field.m_pageNumber);
        doc.AddUserEntry(field);
    }
    if (!doc.IndexPageFile(false, false) || !ReadResourceIndex(doc)) {
        return false;
    }
    doc.CollectDocumentFonts();
    // The reset left no current page: the step makes the first one current and shown.
    doc.GoToPageRelative(kNavigateNext, 0);
    if (IPDDocumentApp* app = doc.GetApp()) {
        app->SetViewMode(kViewModeSingle);
        doc.m_fitMode = kFitModeOnRefresh;
        app->OnAppEvent(kDvEventFitChanged, doc.GetDocumentId());
    }
    return true;
}
