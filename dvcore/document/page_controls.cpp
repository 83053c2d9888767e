// The page's side of its quick-start controls: the host's property calls, the hover
// tracking that tells the controls where the pointer is, and their changes of look.
#include <algorithm>
#include <new>
#include <string>

#include "../anim/anim_sequence.h"
#include "../objects/composite_object.h"
#include "../objects/quick_start.h"
#include "../objects/quick_start_controls.h"
#include "../objects/record_object.h"
#include "document.h"
#include "memory.h"
#include "win32_wrappers.h"
#include "page.h"
#include "page_event_dispatcher.h"

namespace {

constexpr int kHoverClick = 1;
constexpr int kHoverMove = 4;
constexpr int kHoverLeftButton = 1;
// Leave hints: the page's sequence keeps the old composite static.
constexpr int kHoverKindStatic = 1;

// The dispatcher event of each notification code; -1 for codes the page ignores.
int PageEventOfCode(int code) {
    switch (code) {
    case kPDQsNotifyEnabled:
        return kPDPageEventEnabled;
    case kPDQsNotifyVisible:
        return kPDPageEventVisible;
    case kPDQsNotifyHoverPicture:
        return kPDPageEventHover;
    case kPDQsNotifyHoverTextColor:
        return kPDPageEventHoverTextColor;
    case kPDQsNotifyTextColor:
        return kPDPageEventTextColor;
    case kPDQsNotifyChecked:
        return kPDPageEventChecked;
    case kPDQsNotifyEnabledColor:
        return kPDPageEventFirstSavedColor;
    case kPDQsNotifyReserved:
        return kPDPageEventNone;
    case kPDQsNotifyCheckEnabled:
        return kPDPageEventThirdSavedColor;
    case kPDQsNotifyCheckDisabled:
        return kPDPageEventThirdTextColor;
    default:
        return -1;
    }
}

// Two buttons that are the parts of one: both buttons, their texts equal ignoring case.
bool ControlsAreTwins(CPDQsPlaceholder* a, CPDQsPlaceholder* b) {
    return QsHasButton(a) && QsHasButton(b) && PDQsSameText(QsGetButtonText(a), QsGetButtonText(b));
}

}  // namespace

bool CPDPage::SetControlProperty(const char* id, int option, DWORD_PTR value) {
    bool accepted = false;
    for (CPDCompositeObject* composite : m_objectList) {
        accepted = composite->SetControlProperty(id, option, value) || accepted;
    }
    return accepted;
}

bool CPDPage::GetControlProperty(const char* id, int option, DWORD_PTR* out) {
    bool accepted = false;
    for (CPDCompositeObject* composite : m_objectList) {
        accepted = composite->GetControlProperty(id, option, out) || accepted;
    }
    return accepted;
}

bool CPDPage::OnControlEvent(CPDCompositeObject* composite, int code, DWORD_PTR value, DWORD_PTR extra) {
    if (!m_eventDispatcher) {
        m_eventDispatcher.reset(new (std::nothrow) CPDPageEventDispatcher());
        if (!m_eventDispatcher) {
            return false;
        }
        m_eventDispatcher->Attach(this);
    }
    const int event = PageEventOfCode(code);
    if (event >= 0) {
        m_eventDispatcher->OnEvent(composite, event, value, extra);
    }
    return true;
}

bool CPDPage::OnHover(CPDCompositeObject* composite, int type, int button) {
    // The hovered composite is forgotten when the lists, rebuilt with the tables, lost it.
    CPDCompositeObject* before = m_hovered;
    if (before && std::find(m_objectList.begin(), m_objectList.end(), before) == m_objectList.end()) {
        before = nullptr;
    }
    if (type == kHoverMove) {
        CPDQsPlaceholder* now = composite ? composite->GetControlPlaceholder() : nullptr;
        CPDQsPlaceholder* old = before ? before->GetControlPlaceholder() : nullptr;
        const bool twins = ControlsAreTwins(old, now);
        if (now) {
            const bool entering = before != composite;
            ForwardQsMouseEvent(now, entering ? kPDQsMouseEnter : kPDQsMouseMove, 0,
                                entering && twins ? kPDQsKindFromTwin : 0);
        }
        if (old && before != composite) {
            int kind = 0;
            if (GetAnimationSequence() && !before->HasAnimatedChildren()) {
                kind = kHoverKindStatic;
            } else if (twins) {
                kind = kPDQsKindToTwin;
            }
            ForwardQsMouseEvent(old, kPDQsMouseLeave, 0, kind);
        }
        m_hovered = composite;
        return now != nullptr || old != nullptr;
    }
    m_hovered = composite;
    if (type == kHoverClick && button == kHoverLeftButton) {
        ForwardQsMouseEvent(composite ? composite->GetControlPlaceholder() : nullptr, kPDQsMouseClick, 0, 0);
        return true;
    }
    return false;
}

bool CPDPage::LeaveHoverControl() {
    CPDCompositeObject* before = m_hovered;
    m_hovered = nullptr;
    if (!before || std::find(m_objectList.begin(), m_objectList.end(), before) == m_objectList.end()) {
        return false;
    }
    return ForwardQsMouseEvent(before->GetControlPlaceholder(), kPDQsMouseLeave, 0, 0) ||
           before->GetControlPlaceholder() != nullptr;
}

bool CPDPage::ResetHover() {
    if (m_document && m_document->GetDocumentId() == kPDQuickStartDocId) {
        OnHover(nullptr, kHoverMove, 0);
    }
    return true;
}

void CPDPage::ReplaceFieldTexts(const char* fieldName, const char* value, CPDDocument* document) {
    if (!fieldName || !value || !document || m_objectList.empty()) {
        return;
    }
    const UINT codePage = static_cast<UINT>(PDCharsetToCodePage(static_cast<BYTE>(PDGetSystemCharset())));
    auto widen = [codePage](const char* text, std::u16string* out) {
        const int size = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
        if (size <= 0) {
            return false;
        }
        out->assign(static_cast<size_t>(size), u'\0');
        return MultiByteToWideChar(codePage, 0, text, -1, out->data(), size) == size;
    };
    std::u16string name;
    std::u16string text;
    if (!widen(fieldName, &name) || !widen(value, &text)) {
        return;
    }
    // The texts are looked up by key among this page's objects: a page read for printing is
    // not the one shown, whose objects carry the same keys.
    PDDrawingPage reading(this);
    CPDAnimSequence* animation = GetAnimationSequence();
    RECT rect;
    GetRect(&rect);
    for (CPDCompositeObject* composite : m_objectList) {
        // The page's effects play the text now cut into its words and letters.
        if (composite->ReplaceFieldText(name.c_str(), text.c_str()) && animation) {
            animation->RecountTextUnits(composite, &rect);
        }
    }
    // The texts were laid out anew: the next fit takes their places from this layout, not the
    // one it kept.
    if (HasPlacementSnapshot()) {
        SetTextRefresh(true);
    }
}
