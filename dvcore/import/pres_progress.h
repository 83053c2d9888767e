#pragma once
// The import's progress dialog: a modeless dialog on a thread of its own, told of the file, the
// slide count and every finished slide by window messages; its Cancel sets the importer's flag.
#include <windows.h>

#include <mborvui6.h>

class CPPTImporter;

inline constexpr UINT kImportProgressTemplate = 0x2A3B;
inline constexpr int kImportProgressBarId = 11217;
inline constexpr int kImportProgressTextId = 11218;
inline constexpr UINT kImportProgressFileName = WM_USER + 1;
inline constexpr UINT kImportProgressRange = WM_USER + 2;
inline constexpr UINT kImportProgressStep = WM_USER + 3;
inline constexpr UINT kImportProgressClose = WM_USER + 4;
inline constexpr int kImportProgressNameMax = 50;

// Wears the maker's look through the user-interface library: a background, a frame and a
// control-colour part, and a skinned Cancel button; without the library it draws plainly.
class CImportProgressDlg {
public:
    CImportProgressDlg();
    ~CImportProgressDlg();
    CImportProgressDlg(const CImportProgressDlg&) = delete;
    CImportProgressDlg& operator=(const CImportProgressDlg&) = delete;

    // From the resource module when `instance` is null.
    HWND Create(HINSTANCE instance, HWND parent, LPARAM param);
    BOOL OnInitDialog();
    BOOL OnSetFileName(const char* path);
    HWND Window() const { return m_hWnd; }

private:
    static INT_PTR CALLBACK ImportProgressDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // The skin parts' turn at a message the dialog itself left; true when one took it.
    bool SkinMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    mbui::Part m_background;
    mbui::Part m_frame;
    mbui::Part m_controlColour;
    mbui::Part m_cancel;
    HWND m_hWnd = nullptr;
    HINSTANCE m_instance = nullptr;
    LPARAM m_param = 0;
    int m_done = 0;
};

// The file-name line (control 11218) of a progress dialog: its label, the file's name (cut to
// 50 bytes) and " ...". False for a null path.
BOOL ShowProgressFileName(HWND dialog, const char* path);

void StartProgressThread(CPPTImporter* engine);
DWORD WINAPI ImportProgressDialog(LPVOID engine);
void SendProgressFileName(CPPTImporter* engine, const char* path);
void SetProgressRange(CPPTImporter* engine, int count);
void StepProgress(CPPTImporter* engine);
void StopProgressThread(CPPTImporter* engine);
void CancelImport(CPPTImporter* engine);
