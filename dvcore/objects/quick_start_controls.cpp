// The quick-start controls' state, property calls and mouse reactions.
#include "quick_start_controls.h"

#include <cstdlib>
#include <cstring>

#include "debug_trace.h"
#include "quick_start.h"
#include "quick_start_site.h"

namespace {

// Holds the behaviour of the four quick-start controls: image button, text button, hyperlink and
// checkbox. Property calls and page mouse events both end in the same few state flags, and a
// change goes out through CPDQsControl::Notify to the owning item; nothing is drawn here. Init has
// to run first, since a control without an id matches no property call that names one. Colours and
// texts travel in notifications as bare pointers into the control or the stack. OnMouse returns
// true only for a click on a visible control.
constexpr BYTE kQsVisitedColour[3] = {128, 0, 128};
constexpr BYTE kQsLinkHoverColour[3] = {0, 0, 255};
constexpr BYTE kQsCheckEnabledColour[3] = {0, 102, 206};
constexpr char kQsCheckedText[] = "CHECKED";
// A saved colour array longer than any text's run list is refused.
constexpr DWORD kQsMaxSavedColours = 0x10000;

// Keeps null out of the %s arguments of the traces, where it would be undefined behaviour.
const char* QsShown(const char* s) {
    return s ? s : "(null)";
}

// Folds A to Z only, so the result doesn't depend on the C locale.
char QsLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

DWORD_PTR QsPtr(const void* p) {
    return reinterpret_cast<DWORD_PTR>(p);
}

BYTE QsFlag(DWORD_PTR value) {
    return value != 0 ? 1 : 0;
}

// Null is stored as an empty text, and Text() turns empty back into null, so a missing parameter
// and an empty one look the same afterwards.
void QsCopyText(std::string& out, const char* text) {
    out = text ? text : "";
}

// The size test comes first because s.size() - n would wrap around for a text shorter than the
// tail.
bool QsEndsWith(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

bool PDQsSameText(const char* a, const char* b) {
    if (!a || !b) {
        return false;
    }
    for (; *a && *b; ++a, ++b) {
        if (QsLower(*a) != QsLower(*b)) {
            return false;
        }
    }
    // The loop stops at the first terminator, so equality also needs the other text to end here:
    // "AB" against "ABC" compares the terminator with 'C' and fails. Two empty texts are equal.
    return *a == *b;
}

bool ParseQsColour(const char* text, BYTE out[3]) {
    if (!text) {
        return false;
    }
    // 13526528 is 0xCE6600, which gives red 0, green 102, blue 206. Text that doesn't start with a
    // number parses as 0, so it yields black and still returns true.
    unsigned long value = std::strtoul(text, nullptr, 10);
    out[0] = static_cast<BYTE>(value);
    out[1] = static_cast<BYTE>(value >> 8);
    out[2] = static_cast<BYTE>(value >> 16);
    return true;
}

bool CPDQsControl::Notify(int code, DWORD_PTR value, DWORD_PTR extra) {
    return m_owner && m_owner->Notify(code, GetId(), value, extra);
}

// An empty id comes back from GetId as null, which PDQsSameText never accepts, so an unnamed
// control can't be reached by name.
bool CPDQsControl::Matches(const char* controlId) const {
    return PDQsSameText(controlId, GetId());
}

bool CPDQsControl::Accepts(const char* controlId, int option) const {
    return controlId ? Matches(controlId) : option == kPDQsOptionEnabled;
}

// Tells the host directly, not through the owning item; without a host the call is dropped.
void CPDQsControl::CallHover(DWORD_PTR entering) {
    if (IPDQsHost* host = PDGetQsHost()) {
        host->CallHost(kPDQsHostCallType, kPDQsHostHoverCommand, QsPtr(GetId()), entering);
    }
}

bool CPDQsSavedColours::Set(int kind, const BYTE* data, DWORD count) {
    // Only the low 16 bits of the kind count, so 0x10001 is taken like 1. Another kind leaves the
    // saved colours untouched.
    if ((kind & 0xFFFF) != 1) {
        return false;
    }
    // The old colours go before the new ones are checked. Null data, a zero count or one above the
    // limit therefore leaves nothing saved, with Data() and Count() both 0, and still returns
    // true. A successful Set may move the buffer, so a pointer from Data() must not be kept across
    // calls.
    m_colours.clear();
    m_count = 0;
    if (data && count > 0 && count <= kQsMaxSavedColours) {
        m_colours.assign(data, data + static_cast<size_t>(count) * 3);
        m_count = count;
    }
    return true;
}

// Image button.

void CPDQsImageButton::Init(const char* param0, const char* param1, const char* param2) {
    QsCopyText(m_id, param0);
    // The last four characters mark the part and the rest is the shared name: "OPENIMG1" gives
    // "OPEN". An id of four characters or fewer has no base name.
    m_baseName = m_id.size() > 4 ? m_id.substr(0, m_id.size() - 4) : std::string();
    QsCopyText(m_action, param2);
    QsCopyText(m_tooltip, param1);
}

bool CPDQsImageButton::SetProperty(const char* controlId, int option, DWORD_PTR value) {
    if (!Accepts(controlId, option)) {
        return false;
    }
    switch (option) {
    case kPDQsOptionEnabled:
        // Any nonzero value counts as 1, so setting 5 on an enabled button changes nothing and
        // sends no notification.
        if (m_enabled != QsFlag(value)) {
            m_enabled = QsFlag(value);
            PDDebugString("Qs-Image-Enable: CtrlID=%s, bEnabled=%d", QsShown(GetId()), m_enabled);
            Notify(kPDQsNotifyEnabled, m_enabled, 0);
        }
        return true;
    case kPDQsOptionVisible:
        if (m_visible != QsFlag(value)) {
            m_visible = QsFlag(value);
            PDDebugString("Qs-Image-Visible: CtrlID=%s, bVisible=%d", QsShown(GetId()), m_visible);
            // The extra value tells the receiver that the pointer was over the button when its
            // visibility changed.
            Notify(kPDQsNotifyVisible, m_visible, m_hovered ? kPDQsExtraHovered : 0);
        }
        return true;
    case kPDQsOptionTooltip: {
        const char* text = reinterpret_cast<const char*>(value);
        PDDebugString("Qs-Image-Tooltip: CtrlID=%s, pszTooltip=%s", QsShown(GetId()), QsShown(text));
        QsCopyText(m_tooltip, text);
        return true;
    }
    case kPDQsOptionHover:
        // A hidden button accepts the option but keeps its hover state and sends nothing.
        if (!m_visible) {
            return true;
        }
        if (value) {
            m_hovered = 1;
            if (m_enabled) {
                // The picture value runs opposite to m_hovered: 0 on entering, 1 on leaving. A
                // disabled button keeps its picture but still shows its tip.
                Notify(kPDQsNotifyHoverPicture, 0, 0);
            }
            Notify(kPDQsNotifyShowTip, QsPtr(Text(m_tooltip)), 0);
        } else {
            m_hovered = 0;
            if (m_enabled) {
                Notify(kPDQsNotifyHoverPicture, 1, 0);
            }
            Notify(kPDQsNotifyHideTip, 0, 0);
        }
        return true;
    default:
        return false;
    }
}

bool CPDQsImageButton::GetProperty(const char* controlId, int option, DWORD_PTR* out) {
    if (!out || !Matches(controlId)) {
        return false;
    }
    switch (option) {
    case kPDQsOptionEnabled: *out = m_enabled; return true;
    case kPDQsOptionVisible: *out = m_visible; return true;
    // The pointer leads into m_tooltip, so it holds only until the tooltip is set again or the
    // button is destroyed; an empty tooltip gives null.
    case kPDQsOptionTooltip: *out = QsPtr(Text(m_tooltip)); return true;
    default: return false;
    }
}

bool CPDQsImageButton::OnMouse(int event, DWORD_PTR, int kind) {
    if (!m_visible) {
        return false;
    }
    switch (event) {
    case kPDQsMouseClick:
        PDDebugString("Qs-Image-MouseClick: CtrlID=%s", QsShown(GetId()));
        Notify(kPDQsNotifyHideTip, 0, 0);
        PDDebugString("Qs-Image-Action: CtrlID=%s, Param=%s", QsShown(GetId()), QsShown(Text(m_action)));
        Notify(kPDQsNotifyAction, QsPtr(Text(m_action)), 0);
        return true;
    case kPDQsMouseEnter:
        // Coming from the twin part, the pointer never left the button as a whole. The tip and the
        // host's hover call were not withdrawn by the twin's leave, so neither is repeated here.
        if (kind == kPDQsKindFromTwin) {
            Notify(kPDQsNotifyCursor, m_enabled, 0);
        }
        m_hovered = 1;
        if (m_enabled) {
            Notify(kPDQsNotifyHoverPicture, 0, 0);
        }
        if (kind != kPDQsKindFromTwin) {
            Notify(kPDQsNotifyShowTip, QsPtr(Text(m_tooltip)), static_cast<DWORD_PTR>(kind));
            if (m_enabled) {
                CallHover(1);
            }
        }
        return false;
    case kPDQsMouseLeave:
        // Moving on to the twin keeps the hover flag, picture and tip as they are; only the cursor
        // is renewed.
        if (kind == kPDQsKindToTwin) {
            Notify(kPDQsNotifyCursor, m_enabled, 0);
            return false;
        }
        m_hovered = 0;
        // Another nonzero kind clears the hover flag and hides the tip, but doesn't restore the
        // picture or call the host.
        if (kind == 0 && m_enabled) {
            Notify(kPDQsNotifyHoverPicture, 1, 0);
        }
        Notify(kPDQsNotifyHideTip, 0, 0);
        if (kind == 0 && m_enabled) {
            CallHover(0);
        }
        return false;
    case kPDQsMouseMove:
        Notify(kPDQsNotifyCursor, m_enabled, 0);
        return false;
    default:
        return false;
    }
}

// Text button.

void CPDQsTextButton::Init(const char* param0, const char* param1, const char* param2) {
    QsCopyText(m_id, param0);
    m_baseName.clear();
    // An id ending in "TEXT" loses four characters and one ending in "EXT2" loses five, so
    // "OPENTEXT" and "OPENTEXT2" both give "OPEN", the name an image part "OPENIMG1" gets. The
    // match is case-sensitive, and an id that is nothing but the ending has no base name.
    if (QsEndsWith(m_id, "TEXT") && m_id.size() > 4) {
        m_baseName = m_id.substr(0, m_id.size() - 4);
    } else if (QsEndsWith(m_id, "EXT2") && m_id.size() > 5) {
        m_baseName = m_id.substr(0, m_id.size() - 5);
    }
    QsCopyText(m_hoverColour, param1);
    QsCopyText(m_normalColour, param2);
}

bool CPDQsTextButton::SetProperty(const char* controlId, int option, DWORD_PTR value) {
    if (!Accepts(controlId, option)) {
        return false;
    }
    switch (option) {
    case kPDQsOptionEnabled: {
        if (m_enabled == QsFlag(value)) {
            return true;
        }
        BYTE colour[3] = {};
        // m_enabled still holds the old state here and picks the code, so it must not be changed
        // before these notifications. Without a normal colour, disabling sends the saved colours
        // and enabling sends no colour. The colour array lives on the stack, so the pointer is
        // good only during the call.
        if (ParseQsColour(Text(m_normalColour), colour)) {
            Notify(m_enabled ? kPDQsNotifyTextColor : kPDQsNotifyEnabledColor, QsPtr(colour), 1);
        } else if (m_enabled) {
            Notify(kPDQsNotifyTextColor, m_saved.Data(), m_saved.Count());
        }
        m_enabled = QsFlag(value);
        PDDebugString("Qs-Text-Enable: CtrlID=%s, bEnabled=%d", QsShown(GetId()), m_enabled);
        Notify(kPDQsNotifyEnabled, m_enabled, 0);
        return true;
    }
    case kPDQsOptionVisible:
        if (m_visible != QsFlag(value)) {
            m_visible = QsFlag(value);
            PDDebugString("Qs-Text-Visible: CtrlID=%s, bVisible=%d", QsShown(GetId()), m_visible);
            Notify(kPDQsNotifyVisible, m_visible, m_hovered ? kPDQsExtraHovered : 0);
        }
        return true;
    case kPDQsOptionHover: {
        // Does the colour part of a mouse enter or leave, without the cursor notification or the
        // host's hover call.
        if (!m_visible) {
            return true;
        }
        BYTE colour[3] = {};
        if (value) {
            m_hovered = 1;
            if (m_enabled && ParseQsColour(Text(m_hoverColour), colour)) {
                Notify(kPDQsNotifyHoverTextColor, QsPtr(colour), 0);
            }
        } else {
            m_hovered = 0;
            if (m_enabled) {
                // With nothing saved, both the pointer and the count are 0.
                Notify(kPDQsNotifyHoverTextColor, m_saved.Data(), m_saved.Count());
            }
        }
        return true;
    }
    default:
        return false;
    }
}

bool CPDQsTextButton::GetProperty(const char* controlId, int option, DWORD_PTR* out) {
    if (!out || !Matches(controlId)) {
        return false;
    }
    switch (option) {
    case kPDQsOptionEnabled: *out = m_enabled; return true;
    case kPDQsOptionVisible: *out = m_visible; return true;
    default: return false;
    }
}

bool CPDQsTextButton::OnMouse(int event, DWORD_PTR, int kind) {
    if (!m_visible) {
        return false;
    }
    switch (event) {
    case kPDQsMouseClick:
        PDDebugString("Qs-Text-MouseClick: CtrlID=%s", QsShown(GetId()));
        PDDebugString("Qs-Text-Action: CtrlID=%s, Param=%s", QsShown(GetId()), QsShown(Text(m_normalColour)));
        // The third Init text serves twice: as the normal colour when the enabled state changes,
        // and here as the action's text, sent as both value and extra.
        Notify(kPDQsNotifyAction, QsPtr(Text(m_normalColour)), QsPtr(Text(m_normalColour)));
        return true;
    case kPDQsMouseEnter: {
        if (kind == kPDQsKindFromTwin) {
            Notify(kPDQsNotifyCursor, m_enabled, 0);
        }
        m_hovered = 1;
        BYTE colour[3] = {};
        // The flag is set even when this returns early. The host hears of the hover only if the
        // button is enabled and has a hover colour.
        if (!m_enabled || !ParseQsColour(Text(m_hoverColour), colour)) {
            return false;
        }
        Notify(kPDQsNotifyHoverTextColor, QsPtr(colour), 0);
        if (kind != kPDQsKindFromTwin) {
            CallHover(1);
        }
        return false;
    }
    case kPDQsMouseLeave:
        // The hover colour and flag stay while the pointer is on the twin part.
        if (kind == kPDQsKindToTwin) {
            Notify(kPDQsNotifyCursor, m_enabled, 0);
            return false;
        }
        m_hovered = 0;
        if (kind == 0 && m_enabled) {
            Notify(kPDQsNotifyHoverTextColor, m_saved.Data(), m_saved.Count());
            CallHover(0);
        }
        return false;
    case kPDQsMouseMove:
        Notify(kPDQsNotifyCursor, m_enabled, 0);
        return false;
    default:
        return false;
    }
}

// Hyperlink.

void CPDQsHyperlink::Init(const char* param0, const char* param1, const char* param2) {
    QsCopyText(m_id, param0);
    QsCopyText(m_url, param1);
    // Clicks and the tip use m_action, which falls back to the second text only when the third is
    // null. Setting the URL option later changes m_url alone.
    QsCopyText(m_action, param2 ? param2 : param1);
}

bool CPDQsHyperlink::SetProperty(const char* controlId, int option, DWORD_PTR value) {
    if (!Accepts(controlId, option)) {
        return false;
    }
    switch (option) {
    case kPDQsOptionEnabled:
        if (m_enabled != QsFlag(value)) {
            m_enabled = QsFlag(value);
            PDDebugString("Qs-Link-Enable: CtrlID=%s, bEnabled=%d", QsShown(GetId()), m_enabled);
            Notify(kPDQsNotifyEnabled, m_enabled, 0);
        }
        return true;
    case kPDQsOptionUrl: {
        const char* text = reinterpret_cast<const char*>(value);
        PDDebugString("Qs-Link-URL: CtrlID=%s, pszURL=%s", QsShown(GetId()), QsShown(text));
        QsCopyText(m_url, text);
        return true;
    }
    case kPDQsOptionVisible:
        if (m_visible != QsFlag(value)) {
            m_visible = QsFlag(value);
            PDDebugString("Qs-Link-Visible: CtrlID=%s, bVisible=%d", QsShown(GetId()), m_visible);
            Notify(kPDQsNotifyVisible, m_visible, m_hovered ? kPDQsExtraHovered : 0);
        }
        return true;
    default:
        return false;
    }
}

bool CPDQsHyperlink::GetProperty(const char* controlId, int option, DWORD_PTR* out) {
    if (!out || !Matches(controlId)) {
        return false;
    }
    switch (option) {
    case kPDQsOptionEnabled: *out = m_enabled; return true;
    // Points into m_url and is valid until the URL is set again; null when empty.
    case kPDQsOptionUrl: *out = QsPtr(Text(m_url)); return true;
    case kPDQsOptionVisible: *out = m_visible; return true;
    default: return false;
    }
}

bool CPDQsHyperlink::OnMouse(int event, DWORD_PTR, int kind) {
    if (!m_visible) {
        return false;
    }
    switch (event) {
    case kPDQsMouseClick:
        PDDebugString("Qs-Link-MouseClick: CtrlID=%s", QsShown(GetId()));
        if (m_enabled) {
            // The extra value is 1 for the visited colour and 0 for the hover colour. A later
            // leave sends whatever colours SetAppearance saved last.
            Notify(kPDQsNotifyTextColor, QsPtr(kQsVisitedColour), 1);
        }
        Notify(kPDQsNotifyHideTip, 0, 0);
        PDDebugString("Qs-Link-Action: CtrlID=%s, URL=%s", QsShown(GetId()), QsShown(Text(m_action)));
        Notify(kPDQsNotifyAction, QsPtr(Text(m_action)), 0);
        return true;
    case kPDQsMouseEnter:
        m_hovered = 1;
        if (m_enabled) {
            Notify(kPDQsNotifyTextColor, QsPtr(kQsLinkHoverColour), 0);
        }
        Notify(kPDQsNotifyShowTip, QsPtr(Text(m_action)), static_cast<DWORD_PTR>(kind));
        return false;
    case kPDQsMouseLeave:
        m_hovered = 0;
        // Only a leave of kind 0 gives the saved colours back; the tip is hidden for every kind.
        if (kind == 0 && m_enabled) {
            Notify(kPDQsNotifyTextColor, m_saved.Data(), m_saved.Count());
        }
        Notify(kPDQsNotifyHideTip, 0, 0);
        return false;
    case kPDQsMouseMove:
        Notify(kPDQsNotifyCursor, m_enabled, 0);
        return false;
    default:
        return false;
    }
}

// Checkbox.

void CPDQsCheckbox::Init(const char* param0, const char* param1, const char*) {
    QsCopyText(m_id, param0);
    // Any other text, or none, starts the box unchecked; no notification is sent for the starting
    // state.
    m_checked = PDQsSameText(param1, kQsCheckedText) ? 1 : 0;
}

bool CPDQsCheckbox::SetProperty(const char* controlId, int option, DWORD_PTR value) {
    if (!Accepts(controlId, option)) {
        return false;
    }
    switch (option) {
    case kPDQsOptionEnabled:
        if (m_enabled != QsFlag(value)) {
            // Sent before the flag changes, so an m_enabled of 1 means the box is being disabled.
            // Both codes carry the same colour.
            Notify(m_enabled ? kPDQsNotifyCheckDisabled : kPDQsNotifyCheckEnabled, QsPtr(kQsCheckEnabledColour), 1);
            m_enabled = QsFlag(value);
            PDDebugString("Qs-Check-Enable: CtrlID=%s, bEnabled=%d", QsShown(GetId()), m_enabled);
            Notify(kPDQsNotifyEnabled, m_enabled, 0);
        }
        return true;
    case kPDQsOptionChecked:
        // Unlike the enabled and visible options, this one notifies even when the value stays the
        // same.
        m_checked = QsFlag(value);
        PDDebugString("Qs-Check-Check: CtrlID=%s, bChecked=%d", QsShown(GetId()), m_checked);
        Notify(kPDQsNotifyChecked, m_checked, 0);
        return true;
    case kPDQsOptionVisible:
        if (m_visible != QsFlag(value)) {
            m_visible = QsFlag(value);
            PDDebugString("Qs-Check-Visible: CtrlID=%s, bVisible=%d", QsShown(GetId()), m_visible);
            // Both facts share the extra value: hovered and checked gives 16 | 1 = 17.
            Notify(kPDQsNotifyVisible, m_visible, (m_hovered ? kPDQsExtraHovered : 0) | (m_checked ? 1 : 0));
        }
        return true;
    default:
        return false;
    }
}

bool CPDQsCheckbox::GetProperty(const char* controlId, int option, DWORD_PTR* out) {
    if (!out || !Matches(controlId)) {
        return false;
    }
    switch (option) {
    case kPDQsOptionEnabled: *out = m_enabled; return true;
    case kPDQsOptionChecked: *out = m_checked; return true;
    case kPDQsOptionVisible: *out = m_visible; return true;
    default: return false;
    }
}

bool CPDQsCheckbox::OnMouse(int event, DWORD_PTR, int) {
    if (!m_visible) {
        return false;
    }
    switch (event) {
    case kPDQsMouseClick:
        PDDebugString("Qs-Check-MouseClick: CtrlID=%s", QsShown(GetId()));
        if (m_enabled) {
            // The toggle precedes the action so that the action carries the new state: clicking an
            // unchecked box sends checked 1, then action 1.
            m_checked = m_checked ? 0 : 1;
            Notify(kPDQsNotifyChecked, m_checked, 0);
        }
        PDDebugString("Qs-Check-Action: CtrlID=%s, bChecked=%d", QsShown(GetId()), m_checked);
        Notify(kPDQsNotifyAction, m_checked, 0);
        return true;
    case kPDQsMouseEnter:
        // Hovering has no visible effect on a checkbox; the flag only feeds the extra value of a
        // visibility change.
        m_hovered = 1;
        return false;
    case kPDQsMouseLeave:
        m_hovered = 0;
        return false;
    default:
        return false;
    }
}
