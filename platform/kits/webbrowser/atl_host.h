#pragma once
// ATL's control hosting as its callers use it: the window class "AtlAxWin" that creates the
// control its window text names (a ProgID) and keeps it over its own area, the connection
// points through which a control raises events, and the web browser control's interfaces.
#include <windows.h>

#include "win32/com.h"

inline constexpr char kAtlAxWinClass[] = "AtlAxWin";
// The registered message that asks a hosting window for its control: an IUnknown* with one
// reference for the caller, or 0.
inline constexpr char kAtlGetControlMessage[] = "WM_ATLGETCONTROL";

// A modal dialog that a hosted control opens for its page (a script's message box, say)
// carries this window property: the control's hosting window.
inline constexpr char kPDPageDialogProperty[] = "PDPageDialog";

inline constexpr DISPID DISPID_NAVIGATECOMPLETE = 101;
inline constexpr DISPID DISPID_DOWNLOADCOMPLETE = 104;

extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;
extern const IID IID_IWebBrowser;
extern const IID DIID_DWebBrowserEvents;
extern const CLSID CLSID_WebBrowser;

#define CONNECT_E_NOCONNECTION static_cast<HRESULT>(0x80040200)
#define CONNECT_E_CANNOTCONNECT static_cast<HRESULT>(0x80040202)

struct IConnectionPoint : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* piid) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(void** ppCPC) = 0;
    virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumConnections(void** ppEnum) = 0;

protected:
    ~IConnectionPoint() = default;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE EnumConnectionPoints(void** ppEnum) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// The first operations of the browser's automation interface, in their order.
struct IWebBrowser : IDispatch {
    virtual HRESULT STDMETHODCALLTYPE GoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoForward() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoHome() = 0;
    virtual HRESULT STDMETHODCALLTYPE GoSearch() = 0;
    virtual HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                               VARIANT* Headers) = 0;
    virtual HRESULT STDMETHODCALLTYPE Refresh() = 0;
    virtual HRESULT STDMETHODCALLTYPE Refresh2(VARIANT* Level) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;

protected:
    ~IWebBrowser() = default;
};

extern "C" {
// Registers the window class (kept until as many AtlAxWinTerm calls as AtlAxWinInit calls).
BOOL WINAPI AtlAxWinInit();
BOOL WINAPI AtlAxWinTerm();
// The control of a hosting window, with one reference.
HRESULT WINAPI AtlAxGetControl(HWND h, IUnknown** pp);
HRESULT WINAPI AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, REFIID iid, LPDWORD pdw);
HRESULT WINAPI AtlUnadvise(IUnknown* pUnkCP, REFIID iid, DWORD dw);
}
