// The dialogs' skin parts and the focus frame.
#include "skin_dialog.h"

namespace {

// The skin colours of the component's dialogs.
constexpr COLORREF kSkinBackground = RGB(233, 230, 230);
constexpr COLORREF kSkinFrame = RGB(128, 128, 128);
constexpr int kFocusFrameInset = 4;
// The button carries its earlier window procedure and its focus flag as window properties under
// these names, so no table of buttons is needed.
constexpr char kFocusFrameOldProc[] = "PHFocusFrameProc";
constexpr char kFocusFrameFocused[] = "PHFocusFrameOn";

// Finds an entry by ordinal. Null stands for both a missing library and a missing entry, and each
// caller tests for it. A failed load is not tried again, because the static is set once.
FARPROC SkinEntry(int ordinal) {
    // Loaded once and kept: the parts live as long as dialogs do.
    static HMODULE s_library = LoadLibraryA(mbui::kLibraryName);
    return s_library ? GetProcAddress(s_library, MAKEINTRESOURCEA(ordinal)) : nullptr;
}

// Nothing checks the cast, so Entry must match the real signature behind the ordinal.
template <typename Entry>
Entry SkinEntryAs(int ordinal) {
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(SkinEntry(ordinal)));
}

bool OfferToPart(mbui::Part& part, int ordinal, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                 LRESULT& result) {
    auto entry = SkinEntryAs<mbui::HandleMessage>(ordinal);
    if (!entry) {
        return false;
    }
    // Preset to TRUE, so an entry that leaves the flag alone counts as having taken the message.
    // The caller's result is written only in that case.
    BOOL handled = TRUE;
    const LRESULT answer = entry(&part, window, message, wParam, lParam, &handled);
    if (!handled) {
        return false;
    }
    result = answer;
    return true;
}

void DrawFocusFrame(HWND button) {
    RECT area{};
    GetClientRect(button, &area);
    InflateRect(&area, -kFocusFrameInset, -kFocusFrameInset);
    // A button of 75 x 23 gets a frame from 4,4 to 71,19; one 8 pixels wide or high has nothing
    // left after the inset and gets none.
    if (area.right <= area.left || area.bottom <= area.top) {
        return;
    }
    HDC dc = GetDC(button);
    if (!dc) {
        return;
    }
    const COLORREF black = RGB(0, 0, 0);
    // One-pixel dots two pixels apart, round the rectangle.
    for (LONG x = area.left; x < area.right; x += 2) {
        // The right and bottom edges are exclusive, hence the - 1 for the far sides.
        SetPixel(dc, x, area.top, black);
        SetPixel(dc, x, area.bottom - 1, black);
    }
    for (LONG y = area.top; y < area.bottom; y += 2) {
        SetPixel(dc, area.left, y, black);
        SetPixel(dc, area.right - 1, y, black);
    }
    ReleaseDC(button, dc);
}

LRESULT CALLBACK FocusFrameProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    // Without the stored procedure there is nothing to pass the message on to, so the default one
    // answers.
    auto old = reinterpret_cast<WNDPROC>(GetPropA(button, kFocusFrameOldProc));
    if (!old) {
        return DefWindowProcA(button, message, wParam, lParam);
    }
    switch (message) {
    case WM_SETFOCUS:
        // The value only has to differ from null, which GetPropA returns when the property is
        // absent.
        SetPropA(button, kFocusFrameFocused, reinterpret_cast<HANDLE>(1));
        break;
    case WM_KILLFOCUS:
        RemovePropA(button, kFocusFrameFocused);
        break;
    case WM_PAINT: {
        // The button paints first; drawn earlier, the dots would be covered by its own painting.
        const LRESULT result = CallWindowProcA(old, button, message, wParam, lParam);
        if (GetPropA(button, kFocusFrameFocused)) {
            DrawFocusFrame(button);
        }
        return result;
    }
    // The last message a window gets, so the hook and both properties are removed here. The
    // earlier procedure is already in a local variable and can still be called afterwards.
    case WM_NCDESTROY:
        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropA(button, kFocusFrameOldProc);
        RemovePropA(button, kFocusFrameFocused);
        return CallWindowProcA(old, button, message, wParam, lParam);
    default:
        break;
    }
    return CallWindowProcA(old, button, message, wParam, lParam);
}

}  // namespace

int ApplyGroupBoxSkin(HWND dialog) {
    auto entry = SkinEntryAs<mbui::SkinControl>(mbui::kSkinGroupBox);
    if (!entry || !dialog) {
        return 0;
    }
    int count = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[16] = {};
        GetClassNameA(child, name, sizeof name);
        // The low four style bits hold the button type: 0x50000007 & 0xF is 7, a group box,
        // whatever the window style bits above say. Only direct children of the dialog are looked
        // at.
        if (lstrcmpiA(name, "Button") == 0 && (GetWindowLongA(child, GWL_STYLE) & 0xF) == BS_GROUPBOX) {
            entry(child);
            ++count;
        }
    }
    return count;
}

// The library constructs each part in place inside this object's members, which is why the class
// cannot be copied.
CPHSkinParts::CPHSkinParts() {
    if (auto entry = SkinEntryAs<mbui::ConstructOneColour>(mbui::kConstructBackground)) {
        entry(&m_background, this, kSkinBackground);
    }
    if (auto entry = SkinEntryAs<mbui::ConstructTwoColours>(mbui::kConstructFrame)) {
        entry(&m_frame, this, kSkinFrame, kSkinFrame);
    }
    if (auto entry = SkinEntryAs<mbui::ConstructOneColour>(mbui::kConstructControlColour)) {
        entry(&m_controlColour, this, kSkinBackground);
    }
}

// Destroys the parts in the reverse order of their construction.
CPHSkinParts::~CPHSkinParts() {
    if (auto entry = SkinEntryAs<mbui::DestroyPart>(mbui::kDestroyControlColour)) {
        entry(&m_controlColour);
    }
    if (auto entry = SkinEntryAs<mbui::DestroyPart>(mbui::kDestroyFrame)) {
        entry(&m_frame);
    }
    if (auto entry = SkinEntryAs<mbui::DestroyPart>(mbui::kDestroyBackground)) {
        entry(&m_background);
    }
}

bool CPHSkinParts::SkinOnEraseBkgnd(HWND window, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    return OfferToPart(m_background, mbui::kBackgroundErase, window, WM_ERASEBKGND, wParam, lParam, result);
}

bool CPHSkinParts::SkinOnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    int ordinal = 0;
    // The ordinal stays 0 for a message without a route, and the frame part is then not asked. If
    // a message were listed twice, the later route would win.
    for (const mbui::FrameRoute& route : mbui::kFrameRoutes) {
        if (route.message == message) {
            ordinal = route.ordinal;
        }
    }
    auto active = SkinEntryAs<mbui::IsSkinActive>(mbui::kFrameSkinActive);
    if (ordinal == 0 || !active || !active(&m_frame, window)) {
        return false;
    }
    return OfferToPart(m_frame, ordinal, window, message, wParam, lParam, result);
}

bool CPHSkinParts::SkinOnCtlColor(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Other control colour messages, such as those of edits and lists, are not offered to this
    // part.
    if (message != WM_CTLCOLORBTN && message != WM_CTLCOLORSTATIC) {
        return false;
    }
    return OfferToPart(m_controlColour, mbui::kControlColourMessage, window, message, wParam, lParam, result);
}

// A refusal passes the message on to the next part, so an erase that the background declines can
// still reach the frame.
bool CPHSkinParts::Process(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    if (message == WM_ERASEBKGND && SkinOnEraseBkgnd(window, wParam, lParam, result)) {
        return true;
    }
    if (SkinOnWindowMessage(window, message, wParam, lParam, result)) {
        return true;
    }
    if (SkinOnCtlColor(window, message, wParam, lParam, result)) {
        return true;
    }
    if (message == WM_INITDIALOG) {
        ApplyGroupBoxSkin(window);
    }
    return false;
}

namespace {

struct SkinKindOrdinals {
    WORD construct;
    WORD destroy;  // 0: none
    WORD attach;
};

SkinKindOrdinals OrdinalsOf(PHSkinKind kind) {
    switch (kind) {
    case PHSkinKind::kCombo:
        // The combo has no destroy entry; the 0 makes the destructor skip that step.
        return {mbui::kConstructCombo, 0, mbui::kComboAttach};
    case PHSkinKind::kEdit:
        return {mbui::kConstructEdit, mbui::kDestroyEdit, mbui::kEditAttach};
    case PHSkinKind::kButton:
        break;
    }
    return {mbui::kConstructButton, mbui::kDestroyButton, mbui::kButtonAttach};
}

}  // namespace

CPHSkinnedControl::CPHSkinnedControl(PHSkinKind kind) : m_kind(kind) {
    if (auto entry = SkinEntryAs<mbui::ConstructControl>(OrdinalsOf(kind).construct)) {
        entry(&m_part);
    }
}

CPHSkinnedControl::~CPHSkinnedControl() {
    const WORD destroy = OrdinalsOf(m_kind).destroy;
    if (destroy) {
        if (auto entry = SkinEntryAs<mbui::DestroyPart>(destroy)) {
            entry(&m_part);
        }
    }
}

// False for a null control, a missing entry or a refusal by the library.
bool CPHSkinnedControl::Attach(HWND control) {
    auto entry = SkinEntryAs<mbui::AttachControl>(OrdinalsOf(m_kind).attach);
    return control && entry && entry(&m_part, control);
}

CPHImageButton::CPHImageButton() {
    if (auto entry = SkinEntryAs<mbui::ConstructControl>(mbui::kConstructImageButton)) {
        entry(&m_part);
        // Remembers that the library built the part. The other methods test this flag, so an
        // unbuilt part is not handed to the library.
        m_constructed = true;
    }
}

CPHImageButton::~CPHImageButton() {
    if (m_constructed) {
        if (auto entry = SkinEntryAs<mbui::DestroyPart>(mbui::kDestroyImageButton)) {
            entry(&m_part);
        }
    }
}

bool CPHImageButton::Attach(HWND button) {
    auto entry = SkinEntryAs<mbui::AttachControl>(mbui::kImageButtonAttach);
    return m_constructed && button && entry && entry(&m_part, button);
}

bool CPHImageButton::HasImageLists() {
    auto entry = SkinEntryAs<mbui::HasImageLists>(mbui::kImageButtonHasImageLists);
    return m_constructed && entry && entry(&m_part);
}

bool CPHImageButton::LoadImageLists(HINSTANCE module, const int (&bitmaps)[mbui::kImageButtonStates], int cx,
                                    int cy) {
    auto set = SkinEntryAs<mbui::SetImageLists>(mbui::kImageButtonSetImageLists);
    if (!m_constructed || !set) {
        return false;
    }
    HIMAGELIST lists[mbui::kImageButtonStates] = {};
    bool complete = true;
    // Stops at the first failure, leaving the remaining lists null for the cleanup below.
    for (int i = 0; i < mbui::kImageButtonStates && complete; ++i) {
        auto bitmap = static_cast<HBITMAP>(
            LoadImageA(module, MAKEINTRESOURCEA(bitmaps[i]), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        lists[i] = bitmap ? ImageList_Create(cx, cy, ILC_COLOR24 | ILC_MASK, 1, 1) : nullptr;
        // AddMasked returns an index, or -1 on failure, so 0 is a success. It copies the pixels,
        // so the bitmap can be deleted right after.
        complete = lists[i] && ImageList_AddMasked(lists[i], bitmap, RGB(255, 0, 255)) >= 0;
        if (bitmap) {
            DeleteObject(bitmap);
        }
    }
    // Once the library accepts the lists they are no longer destroyed here; after a refusal or an
    // incomplete set, the loop below destroys those that were made.
    if (complete && set(&m_part, lists)) {
        return true;
    }
    for (HIMAGELIST list : lists) {
        if (list) {
            ImageList_Destroy(list);
        }
    }
    return false;
}

// *answer is left untouched when no part takes the message.
bool PHSkinDialogMessage(CPHSkinParts& skin, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                         INT_PTR* answer) {
    LRESULT result = 0;
    if (!skin.Process(dialog, message, wParam, lParam, result)) {
        return false;
    }
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        *answer = static_cast<INT_PTR>(result);
    } else {
        // The dialog manager hands this value to the sender only when the procedure answers TRUE,
        // so the two are set together.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
        *answer = TRUE;
    }
    return true;
}

bool PHAddFocusFrame(HWND button) {
    // Refuses a second hook: FocusFrameProc would otherwise be stored as its own predecessor and
    // call itself without end.
    if (!button || GetPropA(button, kFocusFrameOldProc)) {
        return false;
    }
    const LONG_PTR old = GetWindowLongPtrA(button, GWLP_WNDPROC);
    if (!old || !SetPropA(button, kFocusFrameOldProc, reinterpret_cast<HANDLE>(old))) {
        return false;
    }
    // Switched only after the property is stored, because FocusFrameProc needs it from its first
    // message on.
    SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FocusFrameProc));
    // A button that already has the focus gets no new WM_SETFOCUS, so its flag is set here.
    if (GetFocus() == button) {
        SetPropA(button, kFocusFrameFocused, reinterpret_cast<HANDLE>(1));
    }
    return true;
}
