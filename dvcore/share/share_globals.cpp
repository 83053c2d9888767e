// The sharing layer's module globals.
#include "share_globals.h"

#include "../model/encoded_record.h"
#include "remote_view.h"

namespace {

// None of these pointers is owned; whoever registers an object must clear it before the object
// goes.
IDvSharingApp* g_app = nullptr;
CDvRemoteView* g_view = nullptr;
CPDNodeBase* g_root = nullptr;
const int* g_appMode = nullptr;
// Page-store records go through the session's codec while a sharing view is up.
const PDRecordCodec kSessionRecordCodec{CDvRemoteView::EncodeData, CDvRemoteView::DecodeData,
                                        CDvRemoteView::FreeCodecBuffer};

}  // namespace

void PDSetSharingGlobals(IDvSharingApp* app) { g_app = app; }
IDvSharingApp* PDGetSharingApp() { return g_app; }
void PDSetSharingView(CDvRemoteView* view) {
    g_view = view;
    // The codec's functions find their controller through g_view, so view and codec are set and
    // cleared together.
    PDSetRecordCodec(view ? &kSessionRecordCodec : nullptr);
}
CDvRemoteView* PDGetSharingView() { return g_view; }
// Points into the view, so it must not be kept beyond it.
CDvEnrollParams* PDGetEnrollParams() { return g_view ? &g_view->GetEnrollParams() : nullptr; }
void PDSetSharingRoot(CPDNodeBase* root) { g_root = root; }
CPDNodeBase* PDGetSharingRoot() { return g_root; }
// Read through the pointer at each call, so the source must stay alive while registered.
int PDGetAppMode() { return g_appMode ? *g_appMode : 0; }
void PDSetAppModeSource(const int* mode) { g_appMode = mode; }
