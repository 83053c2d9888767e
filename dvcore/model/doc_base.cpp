// The document base and its state record.
#include "doc_base.h"

#include <atomic>
#include <cstring>
#include <new>

#include "memory.h"
#include "page_data_store.h"
#include "page_object_store.h"

namespace {
// Keeps the id, name, page store and visibility state that documents share, and tells the views of
// object changes. Ids come from one process-wide atomic counter, and the page store is made on
// first request.
constexpr BYTE kShareFirst = 0x01;
constexpr BYTE kShareSecond = 0x02;

std::atomic<int> g_documentCounter{0};
}  // namespace

bool CPDDocState::SetVisible(bool visible) {
    if (m_visible == visible) {
        return false;
    }
    m_visible = visible;
    if (!visible) {
        // Showing the state again does not clear this mark.
        m_wasHidden = true;
    }
    return true;
}

bool CPDDocState::SetEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return false;
    }
    m_enabled = enabled;
    SetVisible(enabled);
    return true;
}

void CPDDocState::SetShareFlags(bool on) {
    // Switching off clears the first bit alone: 3 becomes 2, so the second flag still tests true.
    m_shareBits = on ? (kShareFirst | kShareSecond) : (m_shareBits & kShareSecond);
}

bool CPDDocState::TestShareFlag(bool first) const {
    return (m_shareBits & (first ? kShareFirst : kShareSecond)) != 0;
}

CPDDocBase::CPDDocBase() : m_documentId(++g_documentCounter) {}

void CPDDocBase::NotifyObjectEvent(int code, int page, CPDObject* object, bool pageViewOnly) {
    const PDObjectEventRecord record{page, code == kPDEventObjectAdded ? 2 : 0, object, GetDocumentId()};
    // Events nest when a view changes a store while it hears of a change.
    const PDObjectEventRecord* outer = m_objectEvent;
    // The record lives on this stack frame, so a view must copy what it wants to keep beyond the
    // notification.
    m_objectEvent = &record;
    if (pageViewOnly) {
        NotifyPageView(code, page);
    } else {
        NotifyViews(nullptr, code, page);
    }
    m_objectEvent = outer;
}

CPDDocBase::~CPDDocBase() {
    // The store was given a pointer to this document, so it goes while the name and id still
    // exist.
    m_pageStore.reset();
    PDFree(m_name);
}

int CPDDocBase::MakeId(int low) {
    // Document 3 with low 5 gives 0x00030005; higher bits of low are cut off.
    return static_cast<int>((static_cast<unsigned>(m_documentId) << 16) | (static_cast<unsigned>(low) & 0xFFFF));
}

CPDPageStore* CPDDocBase::GetPageStore() {
    if (!m_pageStore) {
        m_pageStore.reset(new (std::nothrow) CPDPageStore(this));
    }
    return m_pageStore.get();
}

IPDExtraStore* CPDDocBase::GetExtraStore() {
    return GetPageStore();
}

bool CPDDocBase::SetName(const char* name) {
    if (!name) {
        return false;
    }
    PDFree(m_name);
    m_name = nullptr;
    // Longer names are cut to kPDDocNameMax bytes, and the terminator comes on top of that.
    size_t length = strnlen(name, kPDDocNameMax);
    auto* copy = static_cast<char*>(PDAlloc(static_cast<unsigned>(length + 1)));
    if (!copy) {
        return false;
    }
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    m_name = copy;
    return true;
}
