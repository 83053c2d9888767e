// The application's file and print dialogs. Their windows come with the user-interface
// library; until then each dialog answers through a process-wide answer hook, which a
// host without a display (and the tests) sets, and without one it is cancelled.
#pragma once

#include <windows.h>

#include <string>

// The save or open dialog: what the application asks, and the user's choice.
class CDvFileDialog {
public:
    using Answer = bool (*)(CDvFileDialog& dialog);

    // True for OK: m_path and m_filterIndex hold the choice.
    bool DoModal() { return s_answer ? s_answer(*this) : false; }
    static void SetAnswer(Answer answer) { s_answer = answer; }

    bool m_save = true;
    std::string m_title;
    std::string m_initialFolder;
    std::string m_fileName;
    std::string m_defaultExtension;
    // Pairs of description and pattern, separated by "|".
    std::string m_filter;
    DWORD m_flags = 0;
    // 1-based, as the dialog reports it.
    int m_filterIndex = 1;
    std::string m_path;

private:
    static inline Answer s_answer = nullptr;
};

// The print dialog: the page range offered and the printer chosen.
class CDvPrintDialog {
public:
    using Answer = bool (*)(CDvPrintDialog& dialog);

    // True for OK: m_deviceName and m_dc (owned by the caller afterwards) are set.
    bool DoModal() { return s_answer ? s_answer(*this) : false; }
    static void SetAnswer(Answer answer) { s_answer = answer; }

    int m_minPage = 1;
    int m_maxPage = 1;
    int m_fromPage = 1;
    int m_toPage = 1;
    DWORD m_flags = 0;
    int m_copies = 1;
    // The user chose a page range rather than all pages.
    bool m_pageRange = false;
    std::string m_deviceName;
    HDC m_dc = nullptr;

private:
    static inline Answer s_answer = nullptr;
};
