// The system's open, save and print dialogs. Without a display they answer through a
// handler the host (or a test) sets; without one they are cancelled.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
using LPNMHDR = NMHDR*;

// The spin control's notice that it is about to move: iDelta is the step asked for.
struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};
#define UDN_DELTAPOS (0U - 722U)

// A tool tip's request for the text of the tool it is about to show.
struct NMTTDISPINFOA {
    NMHDR hdr;
    LPSTR lpszText;
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
#define TTN_GETDISPINFOA (0U - 520U)

using LPOFNHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using LPPRINTHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPSTR lpstrFile;
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
};
using LPOPENFILENAMEA = OPENFILENAMEA*;

struct OFNOTIFYA {
    NMHDR hdr;
    LPOPENFILENAMEA lpOFN;
    LPSTR pszFile;
};

// The record's size before the newer trailing fields, which older callers pass.
#define OPENFILENAME_SIZE_VERSION_400A 76

#define OFN_ENABLEHOOK 0x00000020
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_EXPLORER 0x00080000

// Asked of an open or save dialog by its hook: the text typed in the name field, the file
// path chosen, the folder shown (wParam the buffer's size, lParam the buffer); the size
// the text needs with its terminator, copied only when it fits.
#define CDM_GETSPEC (WM_USER + 100)
#define CDM_GETFILEPATH (WM_USER + 101)
#define CDM_GETFOLDERPATH (WM_USER + 102)

#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0U)
#define CDN_SELCHANGE (CDN_FIRST - 1U)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2U)
#define CDN_FILEOK (CDN_FIRST - 5U)
#define CDN_TYPECHANGE (CDN_FIRST - 6U)

struct PRINTDLGA {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPrintHook;
    LPPRINTHOOKPROC lpfnSetupHook;
    LPCSTR lpPrintTemplateName;
    LPCSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
using LPPRINTDLGA = PRINTDLGA*;

#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_RETURNDC 0x00000100
#define PD_ENABLEPRINTHOOK 0x00001000

// The printer chosen in a print dialog: offsets, in characters from the block's start, of
// the driver, device and port names.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};
using LPDEVNAMES = DEVNAMES*;

using LPCFHOOKPROC = UINT_PTR(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSEFONTA {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    LOGFONTA* lpLogFont;
    INT iPointSize;
    DWORD Flags;
    COLORREF rgbColors;
    LPARAM lCustData;
    LPCFHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    HINSTANCE hInstance;
    LPSTR lpszStyle;
    WORD nFontType;
    WORD ___MISSING_ALIGNMENT__;
    INT nSizeMin;
    INT nSizeMax;
};
using LPCHOOSEFONTA = CHOOSEFONTA*;

#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_BOTH (CF_SCREENFONTS | CF_PRINTERFONTS)
#define CF_ENABLEHOOK 0x00000008
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_EFFECTS 0x00000100
#define CF_TTONLY 0x00040000

extern "C" {
BOOL WINAPI ChooseFontA(LPCHOOSEFONTA record);
// Opens a document or address with the program the system has for it; recorded only, and
// answers a value above 32 (success) unless a handler says otherwise.
HINSTANCE WINAPI ShellExecuteA(HWND hwnd, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters,
                               LPCSTR lpDirectory, INT nShowCmd);
BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA record);
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA record);
BOOL WINAPI PrintDlgA(LPPRINTDLGA record);
DWORD WINAPI CommDlgExtendedError();
}

namespace pd::user {

// Chooses for every open or save dialog (null to stop): runs after the hook had
// CDN_INITDONE; true for OK, after filling the record's file name and filter index. The
// dialog then sends CDN_FILEOK. "dialog" is the dialog's window, the hook's parent.
// A dialog ended with EndDialog on its window while the handler runs is cancelled, whatever
// the handler answers (the same for the print and font dialogs).
void setFileDialogHandler(std::function<BOOL(HWND dialog, bool open, OPENFILENAMEA& record)> handler);

// What the user typed in an open or save dialog's name field and the folder it shows, for
// the hook's questions while the dialog runs (a handler calls it with its dialog).
void setFileDialogTyping(HWND dialog, const std::string& spec, const std::string& folder);

// Chooses for every print dialog (null to stop): runs after the hook had WM_INITDIALOG.
void setPrintDialogHandler(std::function<BOOL(HWND dialog, PRINTDLGA& record)> handler);

// Chooses for every font dialog (null to stop): runs after the hook had WM_INITDIALOG; true
// for OK, after filling the record's font. Without one the dialog is cancelled.
void setFontDialogHandler(std::function<BOOL(HWND dialog, CHOOSEFONTA& record)> handler);

struct ShellExecuteRecord {
    HWND owner = nullptr;
    std::string operation;
    std::string file;
    std::string parameters;
    std::string directory;
    INT show = 0;
};

// The ShellExecuteA calls since the last take, oldest first.
std::vector<ShellExecuteRecord> takeShellExecuteRecords();

}  // namespace pd::user
