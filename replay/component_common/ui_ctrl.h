// IRVPUICtrl: what the channel manager drives in a plug-in's UI control, and the items
// that the control shows.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "byte_buffer.h"

// One shown item: a time stamp (milliseconds from the start of the recording), its text
// and whether it is a header or event line.
class CRVPItem {
public:
    CRVPItem() = default;
    virtual ~CRVPItem() = default;
    CRVPItem(const CRVPItem&) = delete;
    CRVPItem& operator=(const CRVPItem&) = delete;

    DWORD m_timeStamp = static_cast<DWORD>(-1);
    CRVPByteBuffer m_text;
    DWORD m_event = 0;
};

// Display states derived from the play command type.
enum RVPUIState : int { kUIPlay = 1, kUIPaused = 2, kUIResumed = 3, kUIStopped = 4, kUISkipped = 5, kUICleared = 6 };

class IRVPUICtrl {
public:
    IRVPUICtrl() = default;
    virtual ~IRVPUICtrl() = default;
    IRVPUICtrl(const IRVPUICtrl&) = delete;
    IRVPUICtrl& operator=(const IRVPUICtrl&) = delete;

    virtual int InitializeUI(HWND window) {
        m_notifyWindow = window;
        return 1;
    }
    virtual int UpdateWnd(int /*flag*/) { return 1; }
    // Takes ownership; 0 for a null item.
    virtual int AddItem(CRVPItem* item);
    // Applies the last play command; 1.
    virtual int HandleCmd();
    // An owner-drawn control's WM_DRAWITEM or WM_MEASUREITEM, which its dialog receives;
    // non-zero when handled.
    virtual LRESULT OnOwnerMessage(UINT, WPARAM, LPARAM) { return 0; }
    // Whether a system command to the framework's pane, while a modal box holds the pane
    // disabled, ends the boxes the pane owns first (the questions list's container does).
    virtual bool EndsPaneBoxesOnSystemCommand() const { return false; }
    // Whether the container dialog destroys itself on WM_CLOSE (the questions list's does;
    // the others ignore the message).
    virtual bool ContainerClosesOnClose() const { return false; }
    // Whether the container's hold on the framework's pane lets every message go on to the
    // pane's own procedure, its destruction too, and leaves the pane's activation alone (the
    // questions list's does; the others destroy their dialog themselves and swallow the
    // pane's WM_DESTROY, and give the dialog the focus on activation).
    virtual bool PaneSeesEveryMessage() const { return false; }
    // Drops every item; a control that keeps more about its items (a list's shown range,
    // selection and layout) clears that too, so that nothing refers to the items gone.
    virtual void ClearAll();

    int m_playTime = 0;
    int m_cmdType = 0;
    int m_dataCmd = 0;
    int m_state = 0;
    std::vector<std::unique_ptr<CRVPItem>> m_items;
    HWND m_notifyWindow = nullptr;
    // The control's own window, once it has made one.
    HWND m_window = nullptr;
};
