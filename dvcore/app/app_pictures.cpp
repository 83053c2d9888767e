// Picture and metafile pages of the application: the page builders as the application offers
// them, the metafile file readers, and the page pasted from the clipboard.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "../document/document.h"
#include "../model/log.h"
#include "../model/message_box.h"
#include "../model/resource_module.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "frames.h"
#include "picture_page.h"

namespace {

constexpr UINT kPicMsgNotLoaded = 30013;
constexpr UINT kPicCaptionNotLoaded = 30014;
// The name of a document that a paste makes.
constexpr UINT kPicPastedNameId = 30027;
constexpr char kPicPastedName[] = "Untitled";
// The application kind a pasted page puts the viewer in.
constexpr int kPicPasteKind = 2;
// The snapshot reason of a page change.
constexpr int kPicSnapshotPages = 2;
// Metafile files are read whole; larger ones are refused rather than allocated.
constexpr DWORD kPicMaxMetafileBytes = 256u << 20;

// A null document means the active one. The result is null when there is no document or it is not
// a CPDDocument, so callers have to allow for null.
CPDDocument* PicTargetOf(CDvApp& app, CPDDocBase* document) {
    return dynamic_cast<CPDDocument*>(document ? document : app.GetActiveDocument());
}

// The whole file, or nothing when it cannot be opened, read or held.
std::unique_ptr<BYTE[]> PicReadWholeFile(const char* path, DWORD* size) {
    *size = 0;
    if (!path) {
        return nullptr;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const DWORD length = GetFileSize(file, nullptr);
    std::unique_ptr<BYTE[]> bytes;
    // An empty file, a failed size query and anything above 268,435,456 bytes leave the buffer
    // null. The function then still runs on to CloseHandle.
    if (length != 0 && length != INVALID_FILE_SIZE && length <= kPicMaxMetafileBytes) {
        bytes.reset(new (std::nothrow) BYTE[length]);
    }
    DWORD read = 0;
    // A short read counts as a failure, so a caller never receives a partly filled buffer.
    if (bytes && (!ReadFile(file, bytes.get(), length, &read, nullptr) || read != length)) {
        bytes.reset();
    }
    CloseHandle(file);
    // The size is set only together with a buffer; on every failure it stays 0.
    if (bytes) {
        *size = length;
    }
    return bytes;
}

// A copy of the block's bytes; null when there are none or no memory.
std::unique_ptr<BYTE[]> PicCopyBlock(const void* data, size_t size) {
    if (!data || size == 0) {
        return nullptr;
    }
    std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[size]);
    if (copy) {
        std::memcpy(copy.get(), data, size);
    }
    return copy;
}

}  // namespace

bool CDvApp::AddEmfPage(CPDDocBase* document, const BYTE* data, DWORD size, const RECT* frame) {
    CPDDocument* target = PicTargetOf(*this, document);
    // The page count before the call shows whether a page was added: 3 before and 4 after marks
    // the pages as imported, even if the call returns false.
    const int before = target ? target->GetPageCount() : 0;
    const bool played = PDAddPicturePage(target, PDPictureKind::Emf, data, size, frame);
    // The page counts as imported whether or not the player placed the picture.
    if (target && target->GetPageCount() > before) {
        target->MarkImportedPages();
    }
    return played;
}

// Unlike AddEmfPage, this passes no frame and does not mark the pages as imported.
bool CDvApp::AddWmfPage(CPDDocBase* document, const BYTE* data, DWORD size) {
    return PDAddPicturePage(PicTargetOf(*this, document), PDPictureKind::Wmf, data, size, nullptr);
}

bool CDvApp::AddDibPage(CPDDocBase* document, const BYTE* data, DWORD size, const RECT* frame) {
    return PDAddPicturePage(PicTargetOf(*this, document), PDPictureKind::Dib, data, size, frame);
}

bool CDvApp::AddBmpFilePage(CPDDocBase* document, const char* path) {
    PDPictureSource source;
    source.kind = PDPictureKind::BmpFile;
    source.path = path;
    return PDAddPicturePage(PicTargetOf(*this, document), source, nullptr);
}

bool CDvApp::AddPictureFilePage(CPDDocBase* document, const char* path) {
    CPDDocument* target = PicTargetOf(*this, document);
    // A missing target or path fails silently; the message below is kept for a picture that could
    // not be added.
    if (!target || !path) {
        return false;
    }
    PDPictureSource source;
    source.kind = PDPictureKind::PictureFile;
    source.path = path;
    if (PDAddPicturePage(target, source, nullptr)) {
        return true;
    }
    ShowMessage(kPicMsgNotLoaded, kPicCaptionNotLoaded, MB_ICONINFORMATION);
    return false;
}

// Reads the whole file into memory, then hands it to the EMF or WMF builder as the caller's flag
// says; the content is not examined to choose. The buffer is freed on return.
bool CDvApp::ImportMetafileFile(CPDDocBase* document, const char* path, bool enhanced) {
    DWORD size = 0;
    std::unique_ptr<BYTE[]> bytes = PicReadWholeFile(path, &size);
    if (!bytes) {
        PDDebugInfo("Cannot read the metafile %s", path ? path : "");
        return false;
    }
    return enhanced ? AddEmfPage(document, bytes.get(), size, nullptr) : AddWmfPage(document, bytes.get(), size);
}

// Pastes into the active document, or into a new one when there is none or the whiteboard is
// active. An enhanced metafile is preferred to a bitmap. Afterwards the last page is shown and
// made current.
void CDvApp::PasteClipboardPage() {
    auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
    // An active document that is neither the whiteboard nor a CPDDocument skips this block with
    // document null, and the check before OpenClipboard then ends the paste.
    if (!m_activeDocument || m_activeDocument == m_whiteboard) {
        SetApplicationKind(kPicPasteKind);
        document = CreateDocument(0, false);
        if (!document) {
            return;
        }
        CDvRemoteView* view = GetRemoteView();
        const DWORD enroll = view ? view->GetEnrollID() : 0;
        DWORD id = 0;
        do {
            // The low word of the enroll ID goes in the high half and the counter in the low half:
            // enroll 0x12345 with counter 7 gives 0x23450007. The loop counts on past the two
            // reserved IDs and past a zero low half, as when the counter reaches 0x10000.
            id = ((enroll & 0xFFFF) << 16) | (static_cast<DWORD>(++m_documentCounter) & 0xFFFF);
        } while (id == static_cast<DWORD>(kDvWhiteboardId) || id == static_cast<DWORD>(kDvQuickStartId) ||
                 (id & 0xFFFF) == 0);
        document->SetDocumentId(static_cast<int>(id));
        ReportNewVisibility(document);
        char name[kPDMessageTextSize] = {};
        // A missing or empty string resource falls back to the built-in name, so the document is
        // never left unnamed.
        if (PDResource::LoadString(kPicPastedNameId, name, sizeof name) <= 0) {
            std::snprintf(name, sizeof name, "%s", kPicPastedName);
        }
        document->SetName(name);
        // The ID and name are set before this event, which carries the same ID, and before the
        // document becomes active.
        document->RouteEvent(kPDEventDocumentReset, static_cast<int>(id));
        SetActiveDocument(document);
    }
    // The null test comes first, so the clipboard is not opened without a target. Past this point
    // each path must reach CloseClipboard.
    if (!document || !OpenClipboard(m_hostWindow)) {
        return;
    }
    RECT frame{};
    document->GetPageSizeRect(&frame);
    // The bitmap is tried only when no metafile is offered; a metafile that cannot be read does
    // not fall back to it.
    if (IsClipboardFormatAvailable(CF_ENHMETAFILE)) {
        auto meta = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
        // With a null buffer the call returns the byte count needed; the second call must then
        // copy exactly that many. The handle belongs to the clipboard, so it is not deleted here.
        const UINT size = meta ? GetEnhMetaFileBits(meta, 0, nullptr) : 0;
        std::unique_ptr<BYTE[]> bits(size ? new (std::nothrow) BYTE[size] : nullptr);
        if (bits && GetEnhMetaFileBits(meta, size, bits.get()) == size) {
            AddEmfPage(document, bits.get(), size, &frame);
            document->CollectDocumentFonts();
        }
    } else if (IsClipboardFormatAvailable(CF_DIB)) {
        HANDLE block = GetClipboardData(CF_DIB);
        const SIZE_T size = block ? GlobalSize(block) : 0;
        std::unique_ptr<BYTE[]> copy;
        // AddDibPage takes a DWORD size, so a block too large for 32 bits is skipped rather than
        // cut short by the cast.
        if (size != 0 && size <= 0xFFFFFFFFu) {
            // If the lock fails, PicCopyBlock gets null and returns null, so no page is added. The
            // copy lets the block be unlocked before the page is built.
            copy = PicCopyBlock(GlobalLock(block), size);
            GlobalUnlock(block);
        }
        if (copy) {
            AddDibPage(document, copy.get(), static_cast<DWORD>(size), &frame);
        }
    }
    CloseClipboard();
    // Page indexes start at 0, so four pages give 3; an empty document gives -1 and is skipped.
    const int last = document->GetPageCount() - 1;
    if (last >= 0) {
        document->SetPageShownFlag(last, 1);
        document->SetCurrentPage(last);
        document->LoadPage(last, false);
    }
    SetSnapshotReason(kPicSnapshotPages);
    FocusActiveFrame();
}
