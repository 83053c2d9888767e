// Process-wide values of the viewer; set and read on the user-interface thread.
#include "module_globals.h"

#include "dialog_switch.h"

namespace {
HINSTANCE g_module = nullptr;
CDvApp* g_app = nullptr;
IPDAppServices* g_services = nullptr;
bool g_remotePrinting = false;
// Borrowed, like g_dialogSwitch: whoever sets either pointer has to set it back to null before the
// value it points to goes away.
const int* g_reservedSwitch = nullptr;
BYTE* g_dialogSwitch = nullptr;
int g_instances = 0;
HWND g_activeDialog = nullptr;
}  // namespace

HINSTANCE PDGetModuleInstance() {
    return g_module;
}

void PDSetModuleInstance(HINSTANCE module) {
    g_module = module;
}

CDvApp* PDGetDvApp() {
    return g_app;
}

void PDSetDvApp(CDvApp* app) {
    g_app = app;
}

IPDAppServices* PDGetAppServices() {
    return g_services;
}

void PDSetAppServices(IPDAppServices* services) {
    g_services = services;
}

// Follows the pointer at each call, so a later change of the application's member is seen.
int PDGetAppReservedSwitch() {
    return g_reservedSwitch ? *g_reservedSwitch : 0;
}

void PDSetAppReservedSwitch(const int* value) {
    g_reservedSwitch = value;
}

bool PDIsRemotePrinting() {
    return g_remotePrinting;
}

void PDSetRemotePrinting(bool on) {
    g_remotePrinting = on;
}

void PDSetActiveDialog(HWND window) {
    g_activeDialog = window;
}

HWND PDGetActiveDialog() {
    return g_activeDialog;
}

bool PDEndActiveDialog() {
    HWND window = g_activeDialog;
    if (!window) {
        return false;
    }
    // Cleared before EndDialog, so a second call, even one made while the dialog is closing,
    // answers false.
    g_activeDialog = nullptr;
    EndDialog(window, 0);
    return true;
}

int PDAddInstance() {
    return ++g_instances;
}

// Returns the count that is left: after two adds, one release gives 1. Nothing stops it at 0, so
// each release needs its own add.
int PDReleaseInstance() {
    return --g_instances;
}

void PDSetDialogSwitch(BYTE* member) {
    g_dialogSwitch = member;
}

// Only sets the byte; clearing it is left to its owner.
void PDNoteDialogOpened() {
    if (g_dialogSwitch) {
        *g_dialogSwitch = 1;
    }
}
