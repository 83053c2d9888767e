// The viewer's message boxes, each announced first to the host's notice window.
#pragma once

#include <windows.h>

// The hidden window of the host that hears of every box before it appears.
inline constexpr char kPDHostNoticeTitle[] = "09334AB1-AE2F-11d5-B672-00500411925B";
inline constexpr UINT kPDHostNoticeMessage = WM_USER + 99;  // 1123
inline constexpr int kPDHostTitleLength = 256;

// Caption string ids: the viewer's own, and the one shown while printing remotely.
inline constexpr UINT kPDCaptionId = 11705;
inline constexpr UINT kPDRemotePrintingCaptionId = 30081;

// Room for a text or caption loaded from the resource module.
inline constexpr int kPDMessageTextSize = 1024;

int PDMessageBoxEx(const char* text, const char* caption, UINT flags);
int PDMessageBoxCaptionId(const char* text, UINT captionId, UINT flags);
int PDMessageBox(const char* text, UINT flags);
int PDMessageBoxIdCaption(UINT textId, UINT captionId, UINT flags);
int PDMessageBoxId(UINT textId, UINT flags);

// The answer of the host's notice window to message 1123, or -1 when the process has none.
LRESULT PDNotifyHostWindow();
// The first top-level window of this process titled kPDHostNoticeTitle, or null.
HWND PDFindHostWindow();

// The skinned message box of the user-interface library, owned by the active window;
// a plain message box with the same owner, text, caption and flags where that library is absent.
int PDSkinMessageBox(const char* text, const char* caption, UINT flags);
// How many boxes the viewer has shown in this process: a caller that refuses after deeper code
// did so tells whether the user already heard why.
unsigned PDShownMessageBoxes();

// Calls the user-interface library's hook before a component node is asked for its page data.
void PDUiLibraryHook();
