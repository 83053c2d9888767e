#pragma once
// The look the component's dialogs share: three skin parts of the user-interface library
// that every dialog message is offered to first, group boxes with the library's button
// skin, and the dotted focus frame of OK and Cancel. Without the library every step does
// nothing and the dialogs keep plain drawing.
#include <windows.h>

#include "mborvui6.h"

// Gives every group box (button style 7) among the dialog's children the library's button
// skin; how many it gave it to.
int ApplyGroupBoxSkin(HWND dialog);

class CPHSkinParts {
public:
    CPHSkinParts();
    ~CPHSkinParts();
    CPHSkinParts(const CPHSkinParts&) = delete;
    CPHSkinParts& operator=(const CPHSkinParts&) = delete;

    // The erase, window-message and control-colour handlers in turn; true when one took the
    // message (its answer in result). WM_INITDIALOG skins the group boxes and is left to the
    // dialog's own handling.
    bool Process(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    bool SkinOnEraseBkgnd(HWND window, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool SkinOnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool SkinOnCtlColor(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    mbui::Part m_background;
    mbui::Part m_frame;
    mbui::Part m_controlColour;
};

// Offers a dialog message to the skin parts; when one took it, the dialog procedure's
// answer through *answer (colour messages return the brush, others set DWLP_MSGRESULT).
bool PHSkinDialogMessage(CPHSkinParts& skin, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam,
                         INT_PTR* answer);

enum class PHSkinKind { kButton, kCombo, kEdit };

// A control of a dialog that takes one of the library's control skins.
class CPHSkinnedControl {
public:
    explicit CPHSkinnedControl(PHSkinKind kind);
    ~CPHSkinnedControl();
    CPHSkinnedControl(const CPHSkinnedControl&) = delete;
    CPHSkinnedControl& operator=(const CPHSkinnedControl&) = delete;
    bool Attach(HWND control);

private:
    mbui::Part m_part;
    PHSkinKind m_kind;
};

// A button drawn by the library from four image lists (normal, hover, pressed, disabled).
// Without the library it stays a plain button.
class CPHImageButton {
public:
    CPHImageButton();
    ~CPHImageButton();
    CPHImageButton(const CPHImageButton&) = delete;
    CPHImageButton& operator=(const CPHImageButton&) = delete;
    bool Attach(HWND button);
    bool HasImageLists();
    // Builds each list from a bitmap of the module: cx x cy images, 24-bit colour, magenta
    // transparent. False, keeping none, when a bitmap or list is missing.
    bool LoadImageLists(HINSTANCE module, const int (&bitmaps)[mbui::kImageButtonStates], int cx, int cy);

private:
    mbui::Part m_part;
    bool m_constructed = false;
};

// Draws, after the button's own painting, a dotted black frame 4 pixels inside the client
// area while the button has the focus.
bool PHAddFocusFrame(HWND button);
