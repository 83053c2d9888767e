// The control-hosting window class and the connection-point helpers.
#include "atl_host.h"

#include <string>

#include "hosted_control.h"

// Registers a window class whose windows each own one COM control, and connects event sinks to a
// control's connection points. Creating such a window creates the control its text names, stores
// it in the window's user data and tells it which window to follow; destroying the window clears,
// detaches and releases it. AtlAxGetControl asks the window for the control by a registered
// message, while AtlAdvise and AtlUnadvise work on a control pointer alone. AtlAxWinInit has to
// succeed before the first window is created.
const IID IID_IConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
const IID IID_PDHostedControl = {0x5E0B7A31, 0x2C4D, 0x4F7A, {0x9B, 0x10, 0x3D, 0x52, 0x8E, 0x61, 0x0A, 0x44}};

namespace {

int g_atlAxWinUsers = 0;

UINT GetControlMessage() {
    static const UINT message = RegisterWindowMessageA(kAtlGetControlMessage);
    return message;
}

// Returns the window's own pointer without adding a reference; it is null until WM_CREATE has
// stored a control and again once WM_DESTROY has begun.
IUnknown* ControlOf(HWND hwnd) {
    return reinterpret_cast<IUnknown*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// The window text is the ProgID of the control to create.
IUnknown* CreateNamedControl(const char* progId) {
    if (!progId || !*progId) {
        return nullptr;
    }
    std::u16string wide;
    for (const char* p = progId; *p; ++p) {
        // The cast through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not
        // 0xFFE9, where char is signed.
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    }
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(wide.c_str(), &clsid))) {
        return nullptr;
    }
    IUnknown* control = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&control)))) {
        return nullptr;
    }
    return control;
}

// A control without this interface is still hosted; it just isn't told about the window. A null
// host detaches the control.
void AttachHostOf(IUnknown* control, HWND host) {
    IPDHostedControl* hosted = nullptr;
    if (control && SUCCEEDED(control->QueryInterface(IID_PDHostedControl, reinterpret_cast<void**>(&hosted)))) {
        hosted->AttachHost(host);
        hosted->Release();
    }
}

LRESULT CALLBACK AtlAxWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        IUnknown* control = CreateNamedControl(cs ? cs->lpszName : nullptr);
        if (!control) {
            // Returning -1 from WM_CREATE makes window creation fail, so a caller gets no window
            // rather than one without a control.
            return -1;
        }
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
        AttachHostOf(control, hwnd);
        return 0;
    }
    if (message == WM_DESTROY) {
        if (IUnknown* control = ControlOf(hwnd)) {
            // Cleared before the detach and release, so a message arriving during either finds no
            // control.
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            AttachHostOf(control, nullptr);
            control->Release();
        }
        return 0;
    }
    // Registration yields 0 on failure, and 0 is also WM_NULL; without the second test a plain
    // WM_NULL would then hand out a reference.
    if (message == GetControlMessage() && message != 0) {
        IUnknown* control = ControlOf(hwnd);
        if (control) {
            control->AddRef();
        }
        return reinterpret_cast<LRESULT>(control);
    }
    if (message == WM_ERASEBKGND) {
        return 1;  // the control covers the area
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HRESULT FindPoint(IUnknown* container, REFIID iid, IConnectionPoint** point) {
    if (!container) {
        return E_INVALIDARG;
    }
    IConnectionPointContainer* points = nullptr;
    HRESULT hr = container->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points));
    if (FAILED(hr)) {
        return hr;
    }
    hr = points->FindConnectionPoint(iid, point);
    points->Release();
    return hr;
}

}  // namespace

extern "C" {

BOOL WINAPI AtlAxWinInit() {
    if (g_atlAxWinUsers == 0) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = AtlAxWindowProc;
        wc.lpszClassName = kAtlAxWinClass;
        if (!RegisterClassA(&wc)) {
            return FALSE;
        }
    }
    // Counted only on success, so a failed call needs no matching AtlAxWinTerm.
    ++g_atlAxWinUsers;
    return TRUE;
}

BOOL WINAPI AtlAxWinTerm() {
    if (g_atlAxWinUsers == 0) {
        return FALSE;
    }
    if (--g_atlAxWinUsers == 0) {
        UnregisterClassA(kAtlAxWinClass, nullptr);
    }
    return TRUE;
}

HRESULT WINAPI AtlAxGetControl(HWND h, IUnknown** pp) {
    if (!pp) {
        return E_POINTER;
    }
    *pp = IsWindow(h) ? reinterpret_cast<IUnknown*>(SendMessageA(h, GetControlMessage(), 0, 0)) : nullptr;
    return *pp ? S_OK : E_FAIL;
}

HRESULT WINAPI AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, REFIID iid, LPDWORD pdw) {
    if (!pUnk || !pdw) {
        return E_POINTER;
    }
    IConnectionPoint* point = nullptr;
    HRESULT hr = FindPoint(pUnkCP, iid, &point);
    if (SUCCEEDED(hr)) {
        hr = point->Advise(pUnk, pdw);
        point->Release();
    }
    return hr;
}

HRESULT WINAPI AtlUnadvise(IUnknown* pUnkCP, REFIID iid, DWORD dw) {
    IConnectionPoint* point = nullptr;
    HRESULT hr = FindPoint(pUnkCP, iid, &point);
    if (SUCCEEDED(hr)) {
        hr = point->Unadvise(dw);
        point->Release();
    }
    return hr;
}

}  // extern "C"
