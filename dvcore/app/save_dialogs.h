// The two dialogs of a document-file save: the options asked before (whether the resource
// tables held in memory are written) and the notice shown after, with how long the file
// takes to send at four connection speeds.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "dv_dialog.h"

inline constexpr int kDvDialogOk = IDOK;
inline constexpr int kDvDialogCancel = IDCANCEL;

class CDvSaveOptionsDlg : public CDvDialog<CDvSaveOptionsDlg> {
public:
    static constexpr int kTemplate = 16003;
    static constexpr int kHelpButton = 16301;
    static constexpr int kWithoutTables = 16303;
    // Radio button 16304: write the object tables held in memory.
    static constexpr int kWithTables = 16304;

    // What the help button opens; the application sets it (the file-association lookup).
    using HelpAction = void (*)();
    static void SetHelpAction(HelpAction action) { s_helpAction = action; }

    int TemplateId() const { return kTemplate; }

    bool OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        switch (message) {
        case WM_INITDIALOG:
            m_ok.Attach(GetDlgItem(m_hWnd, IDOK));
            m_cancel.Attach(GetDlgItem(m_hWnd, IDCANCEL));
            m_help.Attach(GetDlgItem(m_hWnd, kHelpButton));
            CheckRadioButton(m_hWnd, kWithoutTables, kWithTables, m_writeTables ? kWithTables : kWithoutTables);
            PDSkin::CenterWindow(m_hWnd);
            result = TRUE;
            return true;
        case WM_COMMAND:
            if (HIWORD(wParam) != BN_CLICKED) {
                return false;
            }
            switch (LOWORD(wParam)) {
            case IDOK:
                m_writeTables = IsDlgButtonChecked(m_hWnd, kWithTables) == BST_CHECKED ? 1 : 0;
                EndWith(IDOK);
                return true;
            case IDCANCEL:
                EndWith(IDCANCEL);
                return true;
            case kHelpButton:
                if (s_helpAction) {
                    s_helpAction();
                }
                return true;
            default:
                return false;
            }
        case WM_DESTROY:
            return true;
        default:
            return false;
        }
    }

    // The choice: 1 when the tables are written too.
    BYTE m_writeTables = 0;

private:
    PDSkin::Button m_ok;
    PDSkin::Button m_cancel;
    PDSkin::Button m_help;
    static inline HelpAction s_helpAction = nullptr;
};

class CDvSaveNoticeDlg : public CDvDialog<CDvSaveNoticeDlg> {
public:
    static constexpr int kTemplate = 14502;
    static constexpr int kFrame = 14538;
    static constexpr int kText = 14539;
    static constexpr int kFirstLineString = 14510;
    static constexpr int kLineCount = 4;
    static constexpr int kLineGap = 15;
    // Bytes per second of the four connection speeds.
    static constexpr int kBytesPerSecond[kLineCount] = {8192, 12288, 20480, 81920};

    explicit CDvSaveNoticeDlg(int fileSize) : m_fileSize(fileSize) {}

    int TemplateId() const { return kTemplate; }
    int GetFileSize() const { return m_fileSize; }

    // The estimate of a line: whole seconds at that line's speed.
    int LineValue(int line) const { return m_fileSize / kBytesPerSecond[line]; }

    // The text a line shows: its format string with the estimate.
    std::string LineText(int line) const {
        const std::string format = PDSkin::LoadText(Module(), kFirstLineString + line);
        char text[256] = {};
        std::snprintf(text, sizeof text, format.c_str(), LineValue(line));
        return text;
    }

    bool OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        switch (message) {
        case WM_INITDIALOG:
            OnInitDialog();
            result = TRUE;
            return true;
        case WM_PAINT:
            OnPaint();
            return true;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
                EndWith(IDOK);
                return true;
            }
            return false;
        case WM_CLOSE:
            EndWith(IDCANCEL);
            return true;
        default:
            return false;
        }
    }

private:
    void OnInitDialog() {
        m_ok.Attach(GetDlgItem(m_hWnd, IDOK));
        SetDlgItemTextA(m_hWnd, kText, PDSkin::LoadText(Module(), 41000).c_str());
        SetWindowTextA(m_hWnd, PDSkin::LoadText(Module(), 41001).c_str());
        if (HWND frame = GetDlgItem(m_hWnd, kFrame)) {
            RECT rect = ChildRect(frame);
            MoveWindow(frame, rect.left, rect.top + kLineGap, rect.right - rect.left, rect.bottom - rect.top, TRUE);
        }
        if (HWND text = GetDlgItem(m_hWnd, kText)) {
            RECT rect = ChildRect(text);
            RECT client{};
            GetClientRect(m_hWnd, &client);
            // The same margin to the right edge as to the left.
            const int width = client.right - 2 * rect.left;
            MoveWindow(text, rect.left, rect.top, width, rect.bottom - rect.top + kLineGap, TRUE);
        }
        PDSkin::CenterWindow(m_hWnd);
    }

    void OnPaint() {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(m_hWnd, &paint);
        if (!dc) {
            return;
        }
        HWND frame = GetDlgItem(m_hWnd, kFrame);
        if (frame) {
            const RECT rect = ChildRect(frame);
            HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_STROKE_PRECIS,
                                     CLIP_STROKE_PRECIS, DRAFT_QUALITY, 0x22, "Arial");
            HGDIOBJ old = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            for (int line = 0; line < kLineCount; ++line) {
                const std::string text = LineText(line);
                TextOutA(dc, rect.left, rect.top + line * kLineGap, text.c_str(), static_cast<int>(text.size()));
            }
            SelectObject(dc, old);
            DeleteObject(font);
        }
        EndPaint(m_hWnd, &paint);
    }

    // A child's rectangle in the dialog's client coordinates.
    RECT ChildRect(HWND child) const {
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }

    int m_fileSize;
    PDSkin::Button m_ok;
};
