// Process-wide values that connect the viewer's parts: its module handle, the
// application object and its services, the remote-printing mode and the live count.
#pragma once

#include <windows.h>

class CDvApp;

// The application's one-operation services interface.
class IPDAppServices {
public:
    // Makes the on-demand component of that section present before its module is loaded.
    virtual int RequireComponent(const char* section) = 0;

protected:
    ~IPDAppServices() = default;
};

HINSTANCE PDGetModuleInstance();
void PDSetModuleInstance(HINSTANCE module);
CDvApp* PDGetDvApp();
void PDSetDvApp(CDvApp* app);
IPDAppServices* PDGetAppServices();
void PDSetAppServices(IPDAppServices* services);
// The application's reserved switch (1 from its construction), which the page object stores
// read; 0 without an application. The application names its member here while it lives.
int PDGetAppReservedSwitch();
void PDSetAppReservedSwitch(const int* value);
bool PDIsRemotePrinting();
void PDSetRemotePrinting(bool on);
int PDAddInstance();
int PDReleaseInstance();
// The system print dialog while it is up (null when none); PDEndActiveDialog ends it as a
// Cancel would, forgets it, and answers whether one was open.
void PDSetActiveDialog(HWND window);
HWND PDGetActiveDialog();
bool PDEndActiveDialog();
