// What every part of the sharing layer reaches through the module: the application, the
// sharing session view with its enrolment record, and the root of the sharing tree.
#pragma once

#include <windows.h>

class IDvSharingApp;
class CDvRemoteView;
class CPDNodeBase;
struct CDvEnrollParams;

void PDSetSharingGlobals(IDvSharingApp* app);
IDvSharingApp* PDGetSharingApp();
// Stores the view and its enrolment record; the last constructed view wins.
void PDSetSharingView(CDvRemoteView* view);
// The same registration under the name the codec layer uses.
inline void PDSetRemoteViewGlobals(CDvRemoteView* view) { PDSetSharingView(view); }
CDvRemoteView* PDGetSharingView();
CDvEnrollParams* PDGetEnrollParams();
// The tree's root: the application's node part.
void PDSetSharingRoot(CPDNodeBase* root);
CPDNodeBase* PDGetSharingRoot();
// The application's mode, its server-side recording status, read where the application keeps
// it (1 and 2 make received blocks be requested at once); 0 without an application.
int PDGetAppMode();
void PDSetAppModeSource(const int* mode);
