// The page's texts, and the page's node in the recording provider's tree of shared documents.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../objects/composite_object.h"
#include "document.h"
#include "memory.h"
#include "page.h"
#include "page_header.h"
#include "recording_sink.h"
#include "resource_module.h"
#include "string_helpers.h"

namespace {

// Builds the joined text of a page's objects and notes, and registers pages with the meeting's
// recording sink. RegisterPageInTree drives the work: it has the document registered if it has no
// record yet, then either brings a known page forward or creates its contents entry, nodes and
// thumbnail. The document's list of tree records is the shared state: each record holds a page
// number, or -1 for the document, with handles the sink gave back. Titles pass through buffers of
// 256 bytes, and a joined text must be released with PDFree.
constexpr UINT kTreeUntitledPage = 11770;
constexpr int kTreeTitleBytes = 256;
constexpr int kTreeTextGrowth = 16;
constexpr int kTreeThumbWidth = 120;
constexpr int kTreeThumbHeight = 90;
constexpr int kTreeDocumentRecord = -1;
constexpr int kTreeTitleEntry = 2;
constexpr UINT kTreeHebrewCodePage = 1255;
constexpr UINT kTreeArabicCodePage = 1256;

// Joins the composites' texts with the separator, growing the buffer as each is added.
char* TreeJoinTexts(const std::vector<CPDCompositeObject*>& list, bool crlf, IPDRecordDocument* doc,
                    IPDObjectPage* page, const char* separator) {
    // Stays null until a first text is copied, so a null result means there was nothing to join.
    char* result = nullptr;
    for (CPDCompositeObject* composite : list) {
        char* text = composite ? composite->GetText(crlf, doc, page) : nullptr;
        if (!text) {
            continue;
        }
        if (!result) {
            // The 16 spare bytes cover the terminator here and, when the buffer grows below, the
            // separator as well. A separator may therefore have at most 15 characters.
            result = static_cast<char*>(PDAlloc(static_cast<unsigned>(std::strlen(text) + kTreeTextGrowth)));
            if (result) {
                std::strcpy(result, text);
            }
        } else {
            const size_t size = std::strlen(result) + std::strlen(text) + kTreeTextGrowth;
            auto* grown = static_cast<char*>(PDRealloc(result, static_cast<int>(size)));
            // The text is left out if the buffer could not grow; what was joined so far remains
            // the result.
            if (grown) {
                result = grown;
                std::strcat(result, separator);
                std::strcat(result, text);
            }
        }
        PDFree(text);
    }
    return result;
}

// Hebrew titles are converted with the Hebrew code page, Arabic ones with the Arabic one;
// others with the ANSI code page.
UINT TreeTitleCodePage(const std::u16string& title) {
    // The first Hebrew or Arabic letter decides for the whole title: Latin words, then an Arabic
    // word, then a Hebrew one give 1256.
    for (char16_t c : title) {
        if (c >= 0x0590 && c <= 0x05FF) {
            return kTreeHebrewCodePage;
        }
        if (c >= 0x0600 && c <= 0x06FF) {
            return kTreeArabicCodePage;
        }
    }
    return CP_ACP;
}

void TreeConvertTitle(const std::u16string& title, char out[kTreeTitleBytes]) {
    out[0] = 0;
    // Room for a double-byte code page; the title then keeps what fits.
    std::vector<char> converted(title.size() * 2 + 2, 0);
    // The length counts the terminator too, so the converted text comes out terminated. A failed
    // conversion leaves out empty.
    const int made = WideCharToMultiByte(TreeTitleCodePage(title), 0, reinterpret_cast<const WCHAR*>(title.c_str()),
                                         static_cast<int>(title.size()) + 1, converted.data(),
                                         static_cast<int>(converted.size()), nullptr, nullptr);
    if (made <= 0) {
        return;
    }
    // Characters the code page cannot show come out as question marks: no title.
    const char* text = converted.data();
    if (std::strncmp(text, "??", 2) == 0 || std::strncmp(text, "? ?", 3) == 0) {
        return;
    }
    pd_lstrcpyn(out, text, kTreeTitleBytes);
}

// The resource text with the page number and count; the text is taken as it stands unless
// its only conversions are two numbers.
void TreeUntitled(int page, int count, char out[kTreeTitleBytes]) {
    char format[kTreeTitleBytes] = {};
    PDResource::LoadString(kTreeUntitledPage, format, kTreeTitleBytes);
    int numbers = 0;
    bool plain = true;
    // The resource text is used as a format with exactly two ints, so it is checked first. "Page
    // %d of %d" passes; "%s" or a third "%d" does not, and "%%" is stepped over as a pair.
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            continue;
        }
        if (p[1] == '%') {
            ++p;
        } else if (p[1] == 'd' && numbers < 2) {
            ++numbers;
            ++p;
        } else {
            plain = false;
            break;
        }
    }
    if (!plain) {
        pd_lstrcpyn(out, format, kTreeTitleBytes);
        return;
    }
    std::snprintf(out, kTreeTitleBytes, format, page, count);
}

}  // namespace

char* CPDPage::GetSlideText() { return TreeJoinTexts(m_objectList, false, nullptr, this, "#xd#xa"); }

char* CPDPage::GetText() { return TreeJoinTexts(m_notesList, true, m_document, this, "\r\n"); }

void RegisterPageInTree(CPDPage* page) {
    CPDDocument* document = page ? page->GetDocument() : nullptr;
    CMbSSRProviderSink* sink = document ? document->GetRecordingSink() : nullptr;
    if (!sink) {
        return;
    }
    const int number = page->GetPageNumber();
    const PDTreeRecord* own = nullptr;
    for (const PDTreeRecord& record : document->GetTreeRecords()) {
        if (record.state == kTreeDocumentRecord) {
            own = &record;
            break;
        }
    }
    if (!own) {
        RegisterDocumentInTree(document);
    }
    DWORD parent = 0;
    // The records are gone through afresh because the registration above may have added the
    // document's own. Without one the parent stays 0.
    for (const PDTreeRecord& record : document->GetTreeRecords()) {
        if (record.state == kTreeDocumentRecord) {
            parent = record.node;
        }
    }
    for (const PDTreeRecord& record : document->GetTreeRecords()) {
        // A record with this number means the page is already registered, so it is shown again and
        // no second entry is made.
        if (record.state == number) {
            sink->ActivateEntry(record.entry);
            sink->ShowThumbnail(record.spare);
            sink->ShowTextNode(record.node);
            return;
        }
    }
    char title[kTreeTitleBytes] = {};
    const CPDPageHeader* header = page->GetHeader();
    if (header && !header->GetTitle().empty()) {
        TreeConvertTitle(header->GetTitle(), title);
    } else {
        // Page numbers count from zero in the document and from one in the recording: page 0 of 12
        // is passed as 1 and 12.
        TreeUntitled(number + 1, document->GetPageCount(), title);
    }
    const DWORD entry = sink->AddEntry(kTreeTitleEntry, title);
    // Remains 0, and is recorded as 0, when the document has no name or the page gives no text.
    DWORD textNode = 0;
    if (document->GetName()) {
        const DWORD node = sink->CreateChildNode(0, parent, "Page", 0);
        sink->SetStringAttribute(node, "Title", title);
        sink->SetIntAttribute(node, "PageNo", number + 1);
        if (char* text = page->GetSlideText()) {
            textNode = sink->AddTextNode(1, "SearchableText", "Text", text);
            sink->SetIntAttribute(textNode, "InSlide", number + 1);
            PDFree(text);
        }
    }
    const DWORD thumbnail = sink->AddThumbnail(title, page->GetBackgroundBitmap(), kTreeThumbWidth, kTreeThumbHeight);
    // The order must match what the lookup above reads: number as state, text node as node, then
    // the entry, and the thumbnail in spare.
    document->GetTreeRecords().push_back({number, textNode, entry, thumbnail});
}
