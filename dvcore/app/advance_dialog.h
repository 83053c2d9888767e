// The auto-advance page dialog: the delay in minutes and seconds, start and stop, repeat
// after the last page and, in its second form, the document to advance; it also counts
// down the seconds between two page turns, with or without its window.
#pragma once

#include <windows.h>

#include "dv_dialog.h"

class CDvApp;

class CDvAdvancePageDlg : public CDvDialog<CDvAdvancePageDlg> {
public:
    static constexpr int kTemplate = 12100;
    static constexpr int kTemplateWithList = 12120;
    static constexpr int kRepeat = 12101;
    static constexpr int kMinutes = 12102;
    static constexpr int kSeconds = 12103;
    static constexpr int kBox = 12104;
    static constexpr int kSpin = 12105;
    static constexpr int kStart = 12106;
    static constexpr int kDocumentList = 12121;
    static constexpr UINT kInvalidEntryText = 30020;
    static constexpr UINT kStopText = 30030;
    static constexpr UINT kStartText = 30031;

    explicit CDvAdvancePageDlg(CDvApp* app) : m_app(app) {}

    // Template 12120 (with the document list) when withList.
    void SetWithList(bool withList) { m_withList = withList; }
    int TemplateId() const { return m_withList ? kTemplateWithList : kTemplate; }

    void SetRunning(BYTE running);
    void SetSeconds(int seconds);
    // The timed advance as the host's timed open sets it: the period counting down from its
    // start, the repeat switch and Start or Stop, shown when the dialog is up.
    void Follow(BYTE running, int period, BYTE repeat);
    // One second passed: true when the countdown reached 0.
    bool Tick();

    // The document list's items; -1 without a list.
    LRESULT AddDocument(const char* title);
    LRESULT RemoveDocument(DWORD_PTR data);
    LRESULT SetItemData(int index, DWORD_PTR data);
    LRESULT GetItemData(int index);
    LRESULT Select(int index);
    LRESULT GetSelection();

    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

    BYTE m_running = 0;
    BYTE m_repeat = 1;
    int m_period = 60;
    int m_remaining = 60;
    // The document being advanced (0: none).
    DWORD m_document = 0;

private:
    void OnInitDialog();
    void OnPaint();
    void OnStartStop();
    void ShowRemaining();
    void SetStartText();
    // Steps the focused field (else the seconds) by one, wrapping within 0..59.
    void Spin(int step);
    LRESULT ListMessage(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam);

    CDvApp* m_app;
    bool m_withList = false;
    HWND m_minutes = nullptr;
    HWND m_seconds = nullptr;
    HWND m_list = nullptr;
    PDSkin::Button m_startButton;
    PDSkin::Button m_cancelButton;
    PDSkin::ComboBox m_listSkin;
    static inline WNDPROC s_editProc = nullptr;
};
