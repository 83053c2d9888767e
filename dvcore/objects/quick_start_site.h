// What a quick-start control reaches above the page objects: the host's callback, the
// tooltip window and the hand cursor, through a small interface the application implements;
// and the control site through which a control's notifications leave its placeholder.
#pragma once

#include <windows.h>

#include <memory>

class CPDCompositeObject;
class CPDObject;

// A tip window that follows the cursor, made by the application.
class IPDQsTipWindow {
public:
    virtual ~IPDQsTipWindow() = default;
    // 1; 0 when memory runs out.
    virtual int SetText(const char* text) = 0;
    // Shows the window near the cursor a second after the start.
    virtual void StartTimer() = 0;
    // Stops the timer and hides the window.
    virtual void Hide() = 0;
};

// The application's side of the quick-start controls.
class IPDQsHost {
public:
    // The meeting host's callback; nothing happens without one.
    virtual void CallHost(int type, int command, DWORD_PTR value1, DWORD_PTR value2) = 0;
    // A new tip window with its popup window created; null when it cannot be made.
    virtual IPDQsTipWindow* CreateTipWindow() = 0;

protected:
    ~IPDQsHost() = default;
};

// The page a quick-start composite changes its look on: the document's current page.
class IPDQsEventPage {
public:
    // Code, value and extra of a control's notification; true when the page took it.
    virtual bool OnControlEvent(CPDCompositeObject* composite, int code, DWORD_PTR value, DWORD_PTR extra) = 0;

protected:
    ~IPDQsEventPage() = default;
};

// What a quick-start composite needs of its document; the document implements it.
class IPDQsDocument {
public:
    // The current page; null when the document has none.
    virtual IPDQsEventPage* GetControlEventPage() = 0;
    // The object of the key on the current page; the first page becomes current when none is.
    virtual CPDObject* FindControlObject(DWORD key) = 0;

protected:
    ~IPDQsDocument() = default;
};

IPDQsHost* PDGetQsHost();
void PDSetQsHost(IPDQsHost* host);

// Host call types and commands of the controls.
inline constexpr int kPDQsHostCallType = 7;
inline constexpr int kPDQsHostControlCommand = 162;
inline constexpr int kPDQsHostHoverCommand = 163;
inline constexpr UINT kPDQsHandCursorId = 15511;

// A control's tooltip text and the tip window it is shown in.
class CPDQsTooltip {
public:
    // Takes the window (null when none could be made).
    explicit CPDQsTooltip(IPDQsTipWindow* window);
    virtual ~CPDQsTooltip();
    CPDQsTooltip(const CPDQsTooltip&) = delete;
    CPDQsTooltip& operator=(const CPDQsTooltip&) = delete;

    // False for a null text; true otherwise, also when no copy could be kept.
    bool SetText(const char* text);
    const char* GetText() const { return m_text; }
    void Show();
    void Hide();

private:
    char* m_text = nullptr;
    std::unique_ptr<IPDQsTipWindow> m_window;
};

// The composite that hosts a placeholder embeds a site; the controls' notifications end here.
class CPDQsControlSite {
public:
    CPDQsControlSite();
    virtual ~CPDQsControlSite();
    CPDQsControlSite(const CPDQsControlSite&) = delete;
    CPDQsControlSite& operator=(const CPDQsControlSite&) = delete;

    virtual bool OnControlEvent(int code, const char* controlId, DWORD_PTR value, DWORD_PTR extra) = 0;

    void NotifyHost(const char* controlId, DWORD_PTR value);
    void SetHandCursor(DWORD_PTR flag);
    void ShowTooltip(const char* controlId, const char* text, DWORD_PTR extra);
    void HideTooltip();

    // The application of the latest control event; the cursor is set only while there is one.
    void SetApplication(void* app) { m_app = app; }
    CPDQsTooltip* GetTooltip() const { return m_tooltip.get(); }

private:
    void* m_app = nullptr;
    std::unique_ptr<CPDQsTooltip> m_tooltip;
    // Loaded on first use: every composite is a site, few ever set the cursor.
    HCURSOR m_cursor = nullptr;
    bool m_cursorLoaded = false;
};
