#pragma once
// How the hosting window keeps a control of this kit over its own area.
#include <windows.h>

#include "win32/com.h"

extern const IID IID_PDHostedControl;

struct IPDHostedControl : IUnknown {
    // The host window whose screen area and visibility the control follows from now on (null
    // when the host goes).
    virtual void STDMETHODCALLTYPE AttachHost(HWND host) = 0;

protected:
    ~IPDHostedControl() = default;
};
