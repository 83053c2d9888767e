// The composite as the site of a quick-start placeholder's controls: finding the
// placeholder, the host's property calls and the controls' notifications.
#include "composite_object.h"
#include "module_globals.h"
#include "quick_start.h"
#include "quick_start_controls.h"
#include "record_document.h"

namespace {

// Notification codes the page's event dispatcher turns into a change of look.
bool ControlsRouteToPage(int code) {
    switch (code) {
    case kPDQsNotifyEnabled:
    case kPDQsNotifyVisible:
    case kPDQsNotifyHoverPicture:
    case kPDQsNotifyHoverTextColor:
    case kPDQsNotifyTextColor:
    case kPDQsNotifyChecked:
    case kPDQsNotifyEnabledColor:
    case kPDQsNotifyReserved:
    case kPDQsNotifyCheckEnabled:
    case kPDQsNotifyCheckDisabled:
        return true;
    default:
        return false;
    }
}

}  // namespace

CPDQsPlaceholder* CPDCompositeObject::GetControlPlaceholder() {
    if (m_placement.placeholderKey == kPDNoKey) {
        return nullptr;
    }
    if (m_placeholder) {
        return m_placeholder;
    }
    auto* document = dynamic_cast<IPDQsDocument*>(GetDocument());
    if (!document) {
        return nullptr;
    }
    // The key is 0 until the importer sets it, and 0 names an object like any key: only a
    // placeholder is taken, so that a stray key never makes another object a placeholder.
    auto* placeholder = dynamic_cast<CPDQsPlaceholder*>(document->FindControlObject(m_placement.placeholderKey));
    if (!placeholder) {
        return nullptr;
    }
    m_placeholder = placeholder;
    placeholder->SetSite(this);
    placeholder->CreateControls();
    return placeholder;
}

bool CPDCompositeObject::SetControlProperty(const char* controlId, int option, DWORD_PTR value) {
    CPDQsPlaceholder* placeholder = GetControlPlaceholder();
    return placeholder && placeholder->SetControlProperty(controlId, option, value);
}

bool CPDCompositeObject::GetControlProperty(const char* controlId, int option, DWORD_PTR* out) {
    CPDQsPlaceholder* placeholder = GetControlPlaceholder();
    return placeholder && placeholder->GetControlProperty(controlId, option, out);
}

bool CPDCompositeObject::OnControlEvent(int code, const char* controlId, DWORD_PTR value, DWORD_PTR extra) {
    auto* document = dynamic_cast<IPDQsDocument*>(GetDocument());
    IPDQsEventPage* page = document ? document->GetControlEventPage() : nullptr;
    if (!page) {
        return false;
    }
    SetApplication(PDGetDvApp());
    if (ControlsRouteToPage(code)) {
        page->OnControlEvent(this, code, value, extra);
        return true;
    }
    switch (code) {
    case kPDQsNotifyAction:
        NotifyHost(controlId, value);
        break;
    case kPDQsNotifyCursor:
        SetHandCursor(value);
        break;
    case kPDQsNotifyShowTip:
        ShowTooltip(controlId, reinterpret_cast<const char*>(value), extra);
        break;
    case kPDQsNotifyHideTip:
        HideTooltip();
        break;
    default:
        break;
    }
    return true;
}
