// The two dialogs of a document-file save: the options asked before (whether the resource
// tables held in memory are written) and the notice shown after. Their windows come with
// the application; until then a dialog answers through the process-wide answer hook, which
// tests set, and without one it accepts its defaults.
#pragma once

#include <windows.h>

inline constexpr int kDvDialogOk = 1;
inline constexpr int kDvDialogCancel = 2;

class CDvSaveOptionsDlg {
public:
    using Answer = int (*)(CDvSaveOptionsDlg& dialog);

    // 2 for Cancel.
    int DoModal(HWND, int) { return s_answer ? s_answer(*this) : kDvDialogOk; }

    static void SetAnswer(Answer answer) { s_answer = answer; }

    // Radio button 16304: write the object tables held in memory.
    BYTE m_writeTables = 0;

private:
    static inline Answer s_answer = nullptr;
};

class CDvSaveNoticeDlg {
public:
    explicit CDvSaveNoticeDlg(int fileSize) : m_fileSize(fileSize) {}
    int DoModal(HWND, int) { return kDvDialogOk; }
    int GetFileSize() const { return m_fileSize; }

private:
    int m_fileSize;
};
