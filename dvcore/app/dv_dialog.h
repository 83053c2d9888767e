// The base of the viewer's dialogs: binds a template of the resource module, gives the
// window the maker's look through the user-interface library when that library is there,
// and routes messages to the concrete dialog, then the skin parts, then the child control
// the message concerns.
#pragma once

#include <windows.h>

#include <win32/common_dialogs.h>

#include <mborvui6.h>

#include <cstdint>
#include <string>

#include "../model/dialog_switch.h"

// The user-interface library, bound by ordinal. Without it (or without an entry) every skin
// step does nothing and leaves the message to plain drawing.
namespace PDSkin {

using Part = mbui::Part;

inline FARPROC Lookup(int ordinal) {
    static HMODULE s_library = LoadLibraryA(mbui::kLibraryName);
    return s_library ? GetProcAddress(s_library, MAKEINTRESOURCEA(ordinal)) : nullptr;
}

// The entry as the type it has; through void (*)() so compilers take the cast as meant.
template <typename Entry>
Entry LookupAs(int ordinal) {
    return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(Lookup(ordinal)));
}

inline void ConstructPart(Part& part, int ordinal, void* owner, COLORREF colour) {
    if (auto entry = LookupAs<mbui::ConstructOneColour>(ordinal)) {
        entry(&part, owner, colour);
    }
}

inline void ConstructPart(Part& part, int ordinal, void* owner, COLORREF first, COLORREF second) {
    if (auto entry = LookupAs<mbui::ConstructTwoColours>(ordinal)) {
        entry(&part, owner, first, second);
    }
}

inline void DestroyPart(Part& part, int ordinal) {
    if (auto entry = LookupAs<mbui::DestroyPart>(ordinal)) {
        entry(&part);
    }
}

// The library's answer; handled stays false when the entry is missing.
inline LRESULT HandleMessage(Part& part, int ordinal, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                             bool& handled) {
    handled = false;
    auto entry = LookupAs<mbui::HandleMessage>(ordinal);
    if (!entry) {
        return 0;
    }
    BOOL flag = TRUE;
    LRESULT result = entry(&part, window, message, wParam, lParam, &flag);
    handled = flag != FALSE;
    return result;
}

// The frame part's entry for each message it takes while skinning is active; 0 for others.
inline int FrameOrdinal(UINT message) {
    for (const mbui::FrameRoute& route : mbui::kFrameRoutes) {
        if (route.message == message) {
            return route.ordinal;
        }
    }
    return 0;
}

// A skinned button of a dialog: constructed with the dialog, attached to its control at
// WM_INITDIALOG, destroyed with the dialog.
class Button {
public:
    Button() {
        if (auto entry = LookupAs<mbui::ConstructControl>(mbui::kConstructButton)) {
            entry(&m_part);
        }
    }
    ~Button() {
        if (auto entry = LookupAs<mbui::DestroyPart>(mbui::kDestroyButton)) {
            entry(&m_part);
        }
    }
    Button(const Button&) = delete;
    Button& operator=(const Button&) = delete;

    // The library's look for the control; withOption false skips the last step, as a
    // button that only needs the style does.
    void Attach(HWND control, bool withOption = true) {
        if (auto attach = LookupAs<mbui::AttachControl>(mbui::kButtonAttach)) {
            attach(&m_part, control);
        }
        if (auto style = LookupAs<mbui::SetControlValue>(mbui::kButtonSetStyle)) {
            style(&m_part, 3);
        }
        if (!withOption) {
            return;
        }
        if (auto option = LookupAs<mbui::SetControlValue>(mbui::kButtonSetOption)) {
            option(&m_part, 1);
        }
    }

private:
    Part m_part;
};

class ComboBox {
public:
    ComboBox() {
        if (auto entry = LookupAs<mbui::ConstructControl>(mbui::kConstructCombo)) {
            entry(&m_part);
        }
    }
    ComboBox(const ComboBox&) = delete;
    ComboBox& operator=(const ComboBox&) = delete;

    void Attach(HWND control) {
        if (auto attach = LookupAs<mbui::AttachControl>(mbui::kComboAttach)) {
            attach(&m_part, control);
        }
    }

private:
    Part m_part;
};

inline constexpr COLORREF kBackground = 0xE7E7E7;
inline constexpr COLORREF kFrame = 0xCC6600;

// The child control a message concerns, for reflecting it; null when there is none.
inline HWND ReflectTarget(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
        return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
        return lParam ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_DRAWITEM:
        return wParam && lParam ? reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem : nullptr;
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
        return wParam ? GetDlgItem(dialog, static_cast<int>(wParam)) : nullptr;
    case WM_PARENTNOTIFY: {
        WORD event = LOWORD(wParam);
        if (event == WM_CREATE || event == WM_DESTROY) {
            return reinterpret_cast<HWND>(lParam);
        }
        return GetDlgItem(dialog, HIWORD(wParam));
    }
    default:
        if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
            return reinterpret_cast<HWND>(lParam);
        }
        return nullptr;
    }
}

// Messages reflected to the control they concern.
inline bool IsReflected(UINT message) {
    switch (message) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_PARENTNOTIFY:
        return true;
    default:
        return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
    }
}

inline constexpr UINT kReflectOffset = 0x2000;

// Centres a window on its parent (or owner), else (or when onScreen) on the screen.
inline void CenterWindow(HWND window, bool onScreen = false) {
    RECT rect{};
    GetWindowRect(window, &rect);
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (HWND parent = onScreen ? nullptr : GetParent(window)) {
        GetWindowRect(parent, &area);
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The text of a string of the module, empty when it has none.
inline std::string LoadText(HINSTANCE module, UINT id) {
    char text[256] = {};
    LoadStringA(module, id, text, sizeof text);
    return text;
}

// The module the viewer's dialogs take their templates from, set when the viewer loads it.
inline HINSTANCE& ResourceModule() {
    static HINSTANCE s_module = nullptr;
    return s_module;
}

}  // namespace PDSkin

// T gives its template id (TemplateId()) and may handle messages first through
// bool OnMessage(UINT, WPARAM, LPARAM, LRESULT&).
template <class T>
class CDvDialog {
public:
    CDvDialog() {
        PDSkin::ConstructPart(m_background, mbui::kConstructBackground, this, PDSkin::kBackground);
        PDSkin::ConstructPart(m_frame, mbui::kConstructFrame, this, PDSkin::kFrame, PDSkin::kFrame);
        PDSkin::ConstructPart(m_controlColour, mbui::kConstructControlColour, this, PDSkin::kBackground);
    }

    virtual ~CDvDialog() {
        // A window that outlives its object would reach freed memory: it is detached first,
        // so its last messages go to the default handling, then destroyed.
        if (m_hWnd && IsWindow(m_hWnd)) {
            SetWindowLongPtrA(m_hWnd, DWLP_USER, 0);
            DestroyWindow(m_hWnd);
        }
        PDSkin::DestroyPart(m_controlColour, mbui::kDestroyControlColour);
        PDSkin::DestroyPart(m_frame, mbui::kDestroyFrame);
        PDSkin::DestroyPart(m_background, mbui::kDestroyBackground);
    }

    CDvDialog(const CDvDialog&) = delete;
    CDvDialog& operator=(const CDvDialog&) = delete;

    // The end code; -1 when this dialog already runs modally.
    INT_PTR DoModal(HWND parent, HINSTANCE module = nullptr) {
        if (m_modal) {
            return -1;
        }
        m_module = module ? module : PDSkin::ResourceModule();
        PDNoteDialogOpened();
        s_creating = this;
        m_modal = 1;
        INT_PTR code = DialogBoxParamA(m_module, MAKEINTRESOURCEA(static_cast<T*>(this)->TemplateId()), parent,
                                       &CDvDialog::DialogProc, 0);
        s_creating = nullptr;
        m_modal = 0;
        return code;
    }

    HWND Create(HWND parent, HINSTANCE module = nullptr, LPARAM param = 0) {
        m_module = module ? module : PDSkin::ResourceModule();
        PDNoteDialogOpened();
        s_creating = this;
        m_modal = 0;
        HWND window = CreateDialogParamA(m_module, MAKEINTRESOURCEA(static_cast<T*>(this)->TemplateId()), parent,
                                         &CDvDialog::DialogProc, param);
        s_creating = nullptr;
        return window;
    }

    HWND m_hWnd = nullptr;

protected:
    // The default: nothing handled here.
    bool OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

    // How OK and Cancel end a dialog, modal or not.
    void EndWith(int code) {
        if (m_modal) {
            EndDialog(m_hWnd, code);
        } else {
            DestroyWindow(m_hWnd);
        }
    }

    bool IsModal() const { return m_modal != 0; }
    HINSTANCE Module() const { return m_module; }

    // The skin parts, then the base's own steps, then reflection.
    bool ProcessWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        bool handled = false;
        if (message == WM_CTLCOLORBTN || message == WM_CTLCOLORSTATIC) {
            result = PDSkin::HandleMessage(m_controlColour, mbui::kControlColourMessage, window, message, wParam, lParam, handled);
            if (handled) {
                return true;
            }
        }
        if (int ordinal = PDSkin::FrameOrdinal(message); ordinal != 0 && SkinActive(window)) {
            result = PDSkin::HandleMessage(m_frame, ordinal, window, message, wParam, lParam, handled);
            if (handled) {
                return true;
            }
        }
        if (message == WM_ERASEBKGND) {
            result = PDSkin::HandleMessage(m_background, mbui::kBackgroundErase, window, message, wParam, lParam, handled);
            if (handled) {
                return true;
            }
        }
        if (message == WM_INITDIALOG) {
            SkinGroupBoxes(window);
        }
        if (message == WM_NCDESTROY) {
            m_hWnd = nullptr;
            result = 0;
            return false;
        }
        if (PDSkin::IsReflected(message)) {
            result = 0;
            HWND control = PDSkin::ReflectTarget(window, message, wParam, lParam);
            if (control && IsWindow(control)) {
                result = SendMessageA(control, message + PDSkin::kReflectOffset, wParam, lParam);
            }
            return true;
        }
        return false;
    }

private:
    bool SkinActive(HWND window) {
        auto entry = PDSkin::LookupAs<mbui::IsSkinActive>(mbui::kFrameSkinActive);
        return entry && entry(&m_frame, window);
    }

    static void SkinGroupBoxes(HWND window) {
        auto entry = PDSkin::LookupAs<mbui::SkinControl>(mbui::kSkinGroupBox);
        if (!entry) {
            return;
        }
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char name[16] = {};
            GetClassNameA(child, name, sizeof name);
            if (lstrcmpiA(name, "Button") == 0 && (GetWindowLongA(child, GWL_STYLE) & 7) == 7) {
                entry(child);
            }
        }
    }

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<CDvDialog*>(GetWindowLongPtrA(window, DWLP_USER));
        if (!self && s_creating) {
            // The first message of the window being created binds it to its object.
            self = s_creating;
            s_creating = nullptr;
            self->m_hWnd = window;
            SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        }
        if (!self) {
            return FALSE;
        }
        LRESULT result = 0;
        bool handled = static_cast<T*>(self)->OnMessage(message, wParam, lParam, result);
        if (!handled) {
            handled = self->ProcessWindowMessage(window, message, wParam, lParam, result);
        }
        if (message == WM_NCDESTROY) {
            SetWindowLongPtrA(window, DWLP_USER, 0);
            self->m_hWnd = nullptr;
        }
        if (!handled) {
            return FALSE;
        }
        switch (message) {
        case WM_INITDIALOG:
        case WM_CHARTOITEM:
        case WM_VKEYTOITEM:
        case WM_COMPAREITEM:
        case WM_QUERYDRAGICON:
            return static_cast<INT_PTR>(result);
        default:
            if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
                return static_cast<INT_PTR>(result);
            }
            SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
            return TRUE;
        }
    }

    PDSkin::Part m_background;
    PDSkin::Part m_frame;
    PDSkin::Part m_controlColour;
    BYTE m_modal = 0;
    HINSTANCE m_module = nullptr;

    static inline thread_local CDvDialog* s_creating = nullptr;
};
