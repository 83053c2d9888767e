#pragma once
// The page name and address of a web-page object: their store, and the dialog that edits
// them, shown modeless from the control bar or run modally for a new object.
#include <windows.h>

#include <string>

#include "kvf_component.h"
#include "skin_dialog.h"

class CKVFWebComponent;

inline constexpr int kKVFPropertyName = 4;
inline constexpr int kKVFPropertyAddress = 5;
// Longest name or address that the dialog reads from its controls.
inline constexpr int kKVFAddressTextSize = 2084;

// Removes trailing, then leading spaces in place; how many were removed.
int TrimSpacesInPlace(char* text, int length);
int TrimSpaces(char* text);
std::string TrimmedText(const std::string& text);

class CKVFAddressDlg {
public:
    explicit CKVFAddressDlg(CKVFWebComponent* owner) : m_owner(owner) {}
    ~CKVFAddressDlg();
    CKVFAddressDlg(const CKVFAddressDlg&) = delete;
    CKVFAddressDlg& operator=(const CKVFAddressDlg&) = delete;

    // Records {10, text} for ids 4 (name) and 5 (address); others are ignored.
    void SetValue(int id, const KVFValue* value);
    void GetValue(int id, KVFValue* out) const;
    void SetSharingState(int state);

    // The id that ended the dialog (1 for OK); -1 when it could not run.
    INT_PTR RunModal(HWND parent);
    bool ShowModeless(HWND parent);
    void Close(INT_PTR result);
    HWND GetHwnd() const { return m_hwnd; }

    const std::string& Name() const { return m_name; }
    const std::string& Address() const { return m_address; }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnOK();
    void ApplySharingState();
    std::string ControlText(int id) const;

    CKVFWebComponent* m_owner;
    HWND m_hwnd = nullptr;
    std::string m_name;
    std::string m_address;
    bool m_nameChanged = false;
    bool m_addressChanged = false;
    int m_state = 0;
    bool m_modal = false;
    CPHSkinParts m_skin;
    CPHSkinnedControl m_nameSkin{PHSkinKind::kEdit};
    CPHSkinnedControl m_comboSkin{PHSkinKind::kCombo};
    CPHSkinnedControl m_okSkin{PHSkinKind::kButton};
    CPHSkinnedControl m_cancelSkin{PHSkinKind::kButton};
};
