#pragma once
// The browser control in a child window of the web page component: navigation, the two
// events the component follows, and the clean-up of dialogs that pages opened.
#include <windows.h>

#include <string>

// The component's side of the browser's events.
class IKVFBrowserNotify {
public:
    // A navigation completed: the address (null when the control gave none) and the flag
    // of the navigation that led there.
    virtual void OnNavigateComplete(const char* address, int flag) = 0;
    // A local page ("//localhost") finished downloading.
    virtual void OnLocalPageLoaded() = 0;

protected:
    ~IKVFBrowserNotify() = default;
};

class IKVFBrowserHost {
public:
    virtual void Delete() = 0;
    virtual bool IsAvailable() = 0;
    virtual bool Create(HWND parent, const RECT& rect, IKVFBrowserNotify* sink) = 0;
    virtual void Destroy() = 0;
    virtual void Show(bool show) = 0;
    virtual void Navigate(const char* address, int flag) = 0;
    virtual void Move(const RECT& rect) = 0;
    virtual HWND GetWindow() = 0;

protected:
    ~IKVFBrowserHost() = default;
};

IKVFBrowserHost* NewBrowserHost();

// The installed browser's major version from the registry; 0 when unknown.
int GetIEMajorVersion();
// The browser's own page for a malformed address.
std::string MakeErrorPageUrl();
// The address to navigate to for the one asked for: a port after the last colon that reads
// back as a decimal number above 65536 is invalid and becomes "0" (browser version 6 or
// later) or the whole address the error page; invalid tells whether that happened.
std::string CheckNavigationPort(const char* address, int browserVersion, bool* invalid);
// Ends the visible modal popups of this process that the control in the browser window
// opened for its page, never the viewer's own.
void EndProcessModalDialogs(HWND browserWindow);
