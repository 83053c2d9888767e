// The quick-start placeholder's records and its items' controls.
#include "quick_start.h"

#include <cstring>
#include <new>

#include "archive.h"
#include "field_part.h"
#include "page_resources.h"
#include "quick_start_controls.h"
#include "quick_start_site.h"
#include "record_object.h"

namespace {

// Reads and writes a placeholder record holding a list of item records, and turns each item into a
// live control. An item stores only two keys; CreateControl looks up their strings, splits the
// parameter text at its markers and picks the control class by name. Property, mouse and
// appearance calls travel down from the placeholder through its items to their controls, while
// events travel up from control to item to placeholder to site. Until a control has been made, the
// calls passed down to an item report false.
constexpr size_t kQsMarkerLength = sizeof(kPDQsRunBegin) - 1;
constexpr char kQsImageButtonClass[] = "Orvane QS Image Button";
constexpr char kQsTextButtonClass[] = "Orvane QS Text Button";
constexpr char kQsHyperlinkClass[] = "Orvane QS Hyperlink";
constexpr char kQsCheckboxClass[] = "Orvane QS Checkbox";

// All markers are compared over the length of the begin marker, so the begin, separator and end
// markers must be equally long. strncmp stops at the terminator, so a short tail of text is not
// overrun.
bool QsStartsWith(const char* text, const char* marker) {
    return std::strncmp(text, marker, kQsMarkerLength) == 0;
}

// Parameters beyond the limit are dropped silently; parsing still goes on to look for the end
// marker.
void QsAppendParameter(CPDQsParameterList& out, const char* begin, const char* end) {
    if (out.size() < kPDQsMaxParameters) {
        out.emplace_back(begin, end);
    }
}

// Null means either an unknown class name or a failed allocation; the caller cannot tell them
// apart.
CPDQsControl* QsMakeControl(const char* className) {
    if (PDQsSameText(className, kQsImageButtonClass)) {
        return new (std::nothrow) CPDQsImageButton();
    }
    if (PDQsSameText(className, kQsTextButtonClass)) {
        return new (std::nothrow) CPDQsTextButton();
    }
    if (PDQsSameText(className, kQsHyperlinkClass)) {
        return new (std::nothrow) CPDQsHyperlink();
    }
    if (PDQsSameText(className, kQsCheckboxClass)) {
        return new (std::nothrow) CPDQsCheckbox();
    }
    return nullptr;
}

}  // namespace

// Text of begin, "a", separator, "b", end yields the two parameters "a" and "b"; begin followed at
// once by end yields one empty parameter. Anything after the end marker is ignored. Whenever false
// is returned, the list is empty.
bool ParseQsParameterList(const char* text, CPDQsParameterList& out) {
    out.clear();
    if (!text || !QsStartsWith(text, kPDQsRunBegin)) {
        return false;
    }
    const char* run = text + kQsMarkerLength;
    for (const char* p = run; *p;) {
        if (QsStartsWith(p, kPDQsRunEnd)) {
            QsAppendParameter(out, run, p);
            return true;
        }
        if (QsStartsWith(p, kPDQsRunSeparator)) {
            QsAppendParameter(out, run, p);
            p += kQsMarkerLength;
            // The next parameter starts just behind the separator.
            run = p;
        } else {
            ++p;
        }
    }
    // No end marker: what was found is not trusted.
    out.clear();
    return false;
}

// Item.

CPDQsItem::CPDQsItem(CPDQsPlaceholder* owner) : m_owner(owner) {
    m_header.m_type = kPDTypeQsItem;
}

CPDQsItem::~CPDQsItem() = default;

bool CPDQsItem::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    return true;
}

// A null document keeps the one set earlier. Only the keys are read here; their texts are looked
// up when a control is created.
bool CPDQsItem::ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) {
    if (doc) {
        m_document = doc;
    }
    PDFieldCursor c = PDFieldCursor::Reader(ar, length);
    c.U32(m_classNameKey).U32(m_parameterKey);
    return c.Ok();
}

bool CPDQsItem::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    return PDWriteLatestRecord(*this, ar, kPDSmallLengthWidth, [&](PDFieldCursor& c) {
        // The field order must match ReadBody, which takes the class name key first.
        c.U32(m_classNameKey).U32(m_parameterKey);
        return true;
    });
}

// Fetches a string object by key as ANSI text. A key that leads to no string object fails, while a
// string of length zero succeeds with empty text, so callers must test for emptiness themselves.
bool CPDQsItem::LoadText(DWORD key, std::string& out) {
    out.clear();
    IPDObjectPage* page = PDPageOrDocumentPage(nullptr, m_document);
    auto* string = dynamic_cast<CPDStringObject*>(PDFindObjectByKey(key, page, m_document));
    if (!string) {
        return false;
    }
    DWORD count = string->GetCount();
    if (count == 0) {
        return true;
    }
    if (!string->GetText()) {
        return false;
    }
    if (string->GetKind() != 0) {
        // For wide text the count is in characters and needs two bytes each; the upper limit keeps
        // count * 2 within a DWORD. A count of 5 needs at least 10 stored bytes.
        if (count > 0x3FFFFFFF || string->GetTextBytes() < count * 2) {
            return false;
        }
        std::string converted(static_cast<size_t>(count) * 2 + 3, '\0');
        int n = WideCharToMultiByte(CP_ACP, 0, static_cast<const WCHAR*>(string->GetText()), static_cast<int>(count),
                                    converted.data(), static_cast<int>(converted.size()) - 1, nullptr, nullptr);
        if (n <= 0) {
            return false;
        }
        converted.resize(static_cast<size_t>(n));
        // Going through c_str() cuts the text at the first embedded null, as the narrow path below
        // does too.
        out = converted.c_str();
        return true;
    }
    if (string->GetTextBytes() < count) {
        return false;
    }
    const char* text = static_cast<const char*>(string->GetText());
    out.assign(text, text + count);
    out = out.c_str();
    return true;
}

bool CPDQsItem::LoadClassName() {
    return LoadText(m_classNameKey, m_className);
}

// Fails only when the text cannot be loaded. A malformed list still returns true and leaves no
// parameters, so the control is then made with null ones.
bool CPDQsItem::LoadParameters() {
    m_parameters.clear();
    std::string text;
    if (!LoadText(m_parameterKey, text)) {
        return false;
    }
    ParseQsParameterList(text.empty() ? nullptr : text.c_str(), m_parameters);
    return true;
}

// Returns true even when no control came out of it, so success here does not mean that m_control
// is set.
bool CPDQsItem::MakeControl() {
    m_control.reset(QsMakeControl(GetClassName()));
    if (!m_control) {
        return true;
    }
    // A parameter the list does not have is passed as null, which differs from one that is present
    // but empty.
    auto param = [&](size_t i) { return i < m_parameters.size() ? m_parameters[i].c_str() : nullptr; };
    // The owner is set before Init, so the control already has it while it initialises.
    m_control->SetOwner(this);
    m_control->Init(param(0), param(1), param(2));
    return true;
}

bool CPDQsItem::CreateControl() {
    // The old control goes first, so a failed load leaves the item without one rather than with a
    // stale one.
    m_control.reset();
    if (!LoadClassName() || !LoadParameters() || m_className.empty()) {
        return false;
    }
    return MakeControl();
}

// Takes the texts directly instead of through the stored keys. The keys stay as they were, so
// WriteBody still writes those.
bool CPDQsItem::CreateControlFrom(const char* className, const char* parameterText) {
    m_control.reset();
    m_className = className ? className : "";
    ParseQsParameterList(parameterText, m_parameters);
    if (m_className.empty()) {
        return false;
    }
    return MakeControl();
}

bool CPDQsItem::SetControlProperty(const char* controlId, int option, DWORD_PTR value) {
    return m_control && m_control->SetProperty(controlId, option, value);
}

bool CPDQsItem::GetControlProperty(const char* controlId, int option, DWORD_PTR* out) {
    return m_control && m_control->GetProperty(controlId, option, out);
}

bool CPDQsItem::ForwardMouse(int event, DWORD_PTR second, int kind) {
    return m_control && m_control->OnMouse(event, second, kind);
}

bool CPDQsItem::SetControlAppearance(int kind, const BYTE* data, DWORD value) {
    return m_control && m_control->SetAppearance(kind, data, value);
}

// Judged by the loaded class name, not by the control: it is false until a class name is loaded,
// and can be true while no control exists.
bool CPDQsItem::IsButton() const {
    return PDQsSameText(GetClassName(), kQsImageButtonClass) || PDQsSameText(GetClassName(), kQsTextButtonClass);
}

const char* CPDQsItem::GetButtonText() const {
    return IsButton() && m_control ? m_control->GetBaseName() : nullptr;
}

// One link of the upward path; a missing owner ends it with false.
bool CPDQsItem::Notify(int code, const char* controlId, DWORD_PTR value, DWORD_PTR extra) {
    return m_owner && m_owner->Notify(code, controlId, value, extra);
}

// Placeholder.

CPDQsPlaceholder::CPDQsPlaceholder() {
    m_header.m_type = kPDTypeQsPlaceholder;
}

CPDQsPlaceholder::~CPDQsPlaceholder() = default;

// Items keep their own document pointer, so a change has to be handed to each of them.
bool CPDQsPlaceholder::AttachDocument(IPDRecordDocument* doc) {
    m_document = doc;
    for (auto& item : m_items) {
        item->SetDocument(doc);
    }
    return true;
}

// Replaces the current items. On a failure part way, the items read so far stay and m_storedCount
// is set to their number.
bool CPDQsPlaceholder::ReadBody(CPDArchive& ar, IPDRecordDocument* doc, int length) {
    if (doc) {
        m_document = doc;
    }
    m_items.clear();
    m_storedCount = 0;
    PDFieldCursor c = PDFieldCursor::Reader(ar, length);
    BYTE count = 0;
    if (!c.U8(count).Ok()) {
        return false;
    }
    for (BYTE i = 0; i < count; ++i) {
        std::unique_ptr<CPDQsItem> item(new (std::nothrow) CPDQsItem(this));
        if (!item) {
            m_storedCount = static_cast<BYTE>(m_items.size());
            return false;
        }
        item->SetDocument(m_document);
        item->AttachDocument(m_document);
        // Each item must be an item record that ends within this record.
        if (c.Left() <= 0 || !item->Read(ar, kPDModeLatest) || item->GetType() != kPDTypeQsItem ||
            ar.GetPosition() > c.End()) {
            m_storedCount = static_cast<BYTE>(m_items.size());
            return false;
        }
        m_items.push_back(std::move(item));
    }
    m_storedCount = static_cast<BYTE>(m_items.size());
    return true;
}

bool CPDQsPlaceholder::WriteBody(CPDArchive& ar, IPDRecordDocument*) {
    // Stored with a 4-byte length; a record read in another width is written back alike.
    int width = m_readLengthWidth ? m_readLengthWidth : kPDWideLengthWidth;
    return PDWriteLatestRecord(*this, ar, width, [&](PDFieldCursor& c) {
        BYTE count = m_storedCount;
        c.U8(count);
        if (count == 0) {
            return true;
        }
        for (auto& item : m_items) {
            // One item that cannot be written fails the whole record.
            if (!item->Write(c.Archive(), kPDModeLatest)) {
                return false;
            }
        }
        return true;
    });
}

// Takes ownership on success. When the list cannot grow, false is returned and the item still
// belongs to the caller.
bool CPDQsPlaceholder::AddItem(CPDQsItem* item) {
    if (!item) {
        return false;
    }
    try {
        m_items.emplace_back(item);
    } catch (const std::bad_alloc&) {
        return false;
    }
    item->SetOwner(this);
    return true;
}

void CPDQsPlaceholder::CreateControls() {
    for (auto& item : m_items) {
        // The result is ignored, so an item that fails is left without a control and the remaining
        // ones are still tried.
        item->CreateControl();
    }
}

bool CPDQsPlaceholder::SetControlProperty(const char* controlId, int option, DWORD_PTR value) {
    // Enabling or disabling with no id is for every control the placeholder holds.
    if (!controlId && option == kPDQsOptionEnabled) {
        bool accepted = false;
        for (auto& item : m_items) {
            // The call stands before the || so that it runs for every item; the other way round,
            // it would be skipped after the first acceptance.
            accepted = item->SetControlProperty(controlId, option, value) || accepted;
        }
        return accepted;
    }
    // Otherwise the items are asked in list order and the first to accept ends the search.
    for (auto& item : m_items) {
        if (item->SetControlProperty(controlId, option, value)) {
            return true;
        }
    }
    return false;
}

bool CPDQsPlaceholder::GetControlProperty(const char* controlId, int option, DWORD_PTR* out) {
    for (auto& item : m_items) {
        if (item->GetControlProperty(controlId, option, out)) {
            return true;
        }
    }
    return false;
}

// Every item gets the event, whatever the others return, and the result is true even for an empty
// list.
bool CPDQsPlaceholder::ForwardMouse(int event, DWORD_PTR second, int kind) {
    for (auto& item : m_items) {
        item->ForwardMouse(event, second, kind);
    }
    return true;
}

bool CPDQsPlaceholder::SetAppearance(int kind, const BYTE* data, DWORD value) {
    for (auto& item : m_items) {
        if (item->SetControlAppearance(kind, data, value)) {
            return true;
        }
    }
    return false;
}

bool CPDQsPlaceholder::HasButton() const {
    for (const auto& item : m_items) {
        if (item->IsButton()) {
            return true;
        }
    }
    return false;
}

// The first button decides: if it has no control the result is null, and later buttons are not
// asked.
const char* CPDQsPlaceholder::GetButtonText() const {
    for (const auto& item : m_items) {
        if (item->IsButton()) {
            return item->GetButtonText();
        }
    }
    return nullptr;
}

// Last link of the upward path; without a site the event is dropped and false returned.
bool CPDQsPlaceholder::Notify(int code, const char* controlId, DWORD_PTR value, DWORD_PTR extra) {
    return m_site && m_site->OnControlEvent(code, controlId, value, extra);
}

// Accepts a null placeholder, giving false; for any other, ForwardMouse makes the result true.
bool ForwardQsMouseEvent(CPDQsPlaceholder* placeholder, int event, DWORD_PTR second, int kind) {
    return placeholder && placeholder->ForwardMouse(event, second, kind);
}

bool QsHasButton(CPDQsPlaceholder* placeholder) {
    return placeholder && placeholder->HasButton();
}

const char* QsGetButtonText(CPDQsPlaceholder* placeholder) {
    return placeholder ? placeholder->GetButtonText() : nullptr;
}
