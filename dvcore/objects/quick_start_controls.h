// The quick-start controls: windowless buttons, hyperlinks and checkboxes that keep their
// state, answer the host's property calls, react to the page's mouse events and report
// every change as a notification through their item.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class CPDQsItem;

// Property options.
inline constexpr int kPDQsOptionEnabled = 1;
inline constexpr int kPDQsOptionUrl = 2;
inline constexpr int kPDQsOptionChecked = 3;
inline constexpr int kPDQsOptionVisible = 4;
inline constexpr int kPDQsOptionTooltip = 5;
inline constexpr int kPDQsOptionHover = 6;

// Mouse events from the page and the kinds of enter and leave.
inline constexpr int kPDQsMouseClick = 1;
inline constexpr int kPDQsMouseEnter = 3;
inline constexpr int kPDQsMouseLeave = 4;
inline constexpr int kPDQsMouseMove = 5;
inline constexpr int kPDQsKindFromTwin = 1;
inline constexpr int kPDQsKindToTwin = 2;

// Notification codes.
inline constexpr int kPDQsNotifyEnabled = 1;
inline constexpr int kPDQsNotifyVisible = 2;
inline constexpr int kPDQsNotifyAction = 3;
inline constexpr int kPDQsNotifyCursor = 4;
inline constexpr int kPDQsNotifyShowTip = 5;
inline constexpr int kPDQsNotifyHideTip = 6;
inline constexpr int kPDQsNotifyHoverPicture = 7;
inline constexpr int kPDQsNotifyHoverTextColor = 8;
inline constexpr int kPDQsNotifyTextColor = 9;
inline constexpr int kPDQsNotifyChecked = 16;
inline constexpr int kPDQsNotifyEnabledColor = 17;
// Sent by no control; the page takes it and does nothing.
inline constexpr int kPDQsNotifyReserved = 18;
inline constexpr int kPDQsNotifyCheckEnabled = 19;
inline constexpr int kPDQsNotifyCheckDisabled = 20;
inline constexpr DWORD_PTR kPDQsExtraHovered = 16;

// Case-insensitive (ASCII) equality of two texts; false when either is null.
bool PDQsSameText(const char* a, const char* b);

// The low three bytes of a decimal number, red first; false for no text.
bool ParseQsColour(const char* text, BYTE out[3]);

class CPDQsControl {
public:
    virtual ~CPDQsControl() = default;
    virtual bool SetProperty(const char* controlId, int option, DWORD_PTR value) = 0;
    virtual bool GetProperty(const char* controlId, int option, DWORD_PTR* out) = 0;
    virtual void Init(const char* param0, const char* param1, const char* param2) = 0;
    virtual bool OnMouse(int event, DWORD_PTR second, int kind) = 0;
    // Colours of the text before a recolouring (count colours of 3 bytes); kept as a copy.
    virtual bool SetAppearance(int kind, const BYTE* data, DWORD value) = 0;

    void SetOwner(CPDQsItem* owner) { m_owner = owner; }
    const char* GetId() const { return Text(m_id); }
    // The name shared by the twin parts of one button; null when none.
    virtual const char* GetBaseName() const { return nullptr; }
    bool IsEnabled() const { return m_enabled; }
    bool IsVisible() const { return m_visible; }
    bool IsHovered() const { return m_hovered; }

protected:
    static const char* Text(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }
    bool Notify(int code, DWORD_PTR value, DWORD_PTR extra);
    // A null id matches only the enable option.
    bool Accepts(const char* controlId, int option) const;
    bool Matches(const char* controlId) const;
    void CallHover(DWORD_PTR entering);

    CPDQsItem* m_owner = nullptr;
    std::string m_id;
    BYTE m_enabled = 1;
    BYTE m_visible = 1;
    BYTE m_hovered = 0;
};

// The text's colours as they were before a recolouring, given back on leave.
class CPDQsSavedColours {
public:
    bool Set(int kind, const BYTE* data, DWORD count);
    DWORD_PTR Data() const { return m_colours.empty() ? 0 : reinterpret_cast<DWORD_PTR>(m_colours.data()); }
    DWORD_PTR Count() const { return m_count; }

private:
    std::vector<BYTE> m_colours;
    DWORD m_count = 0;
};

class CPDQsImageButton : public CPDQsControl {
public:
    bool SetProperty(const char* controlId, int option, DWORD_PTR value) override;
    bool GetProperty(const char* controlId, int option, DWORD_PTR* out) override;
    void Init(const char* param0, const char* param1, const char* param2) override;
    bool OnMouse(int event, DWORD_PTR second, int kind) override;
    bool SetAppearance(int, const BYTE*, DWORD) override { return true; }
    const char* GetBaseName() const override { return Text(m_baseName); }

private:
    std::string m_baseName;
    std::string m_action;
    std::string m_tooltip;
};

class CPDQsTextButton : public CPDQsControl {
public:
    bool SetProperty(const char* controlId, int option, DWORD_PTR value) override;
    bool GetProperty(const char* controlId, int option, DWORD_PTR* out) override;
    void Init(const char* param0, const char* param1, const char* param2) override;
    bool OnMouse(int event, DWORD_PTR second, int kind) override;
    bool SetAppearance(int kind, const BYTE* data, DWORD value) override { return m_saved.Set(kind, data, value); }
    const char* GetBaseName() const override { return Text(m_baseName); }
    const char* GetNormalColourText() const { return Text(m_normalColour); }

private:
    std::string m_baseName;
    std::string m_hoverColour;
    std::string m_normalColour;
    CPDQsSavedColours m_saved;
};

class CPDQsHyperlink : public CPDQsControl {
public:
    bool SetProperty(const char* controlId, int option, DWORD_PTR value) override;
    bool GetProperty(const char* controlId, int option, DWORD_PTR* out) override;
    void Init(const char* param0, const char* param1, const char* param2) override;
    bool OnMouse(int event, DWORD_PTR second, int kind) override;
    bool SetAppearance(int kind, const BYTE* data, DWORD value) override { return m_saved.Set(kind, data, value); }

private:
    std::string m_url;
    std::string m_action;
    CPDQsSavedColours m_saved;
};

class CPDQsCheckbox : public CPDQsControl {
public:
    bool SetProperty(const char* controlId, int option, DWORD_PTR value) override;
    bool GetProperty(const char* controlId, int option, DWORD_PTR* out) override;
    void Init(const char* param0, const char* param1, const char* param2) override;
    bool OnMouse(int event, DWORD_PTR second, int kind) override;
    bool SetAppearance(int, const BYTE*, DWORD) override { return true; }
    bool IsChecked() const { return m_checked; }

private:
    BYTE m_checked = 0;
};
