/*
 * Keeps a control's items and turns the last play command into a display state, calling UpdateWnd
 * after commands 1 to 5.
 */
#include "ui_ctrl.h"

int IRVPUICtrl::AddItem(CRVPItem* item) {
    if (!item)
        return 0;
    m_items.emplace_back(item);
    return 1;
}

int IRVPUICtrl::HandleCmd() {
    switch (m_cmdType) {
    case 1: m_state = kUIPlay; break;
    case 2: m_state = kUIResumed; break;
    case 3: m_state = kUIPaused; break;
    case 4: m_state = kUIStopped; break;
    case 5: m_state = kUISkipped; break;
    case 6:
        ClearAll();
        // Set after ClearAll, which leaves kUIStopped behind.
        m_state = kUICleared;
        return 1;
    default: return 1;
    }
    UpdateWnd(1);
    return 1;
}

void IRVPUICtrl::ClearAll() {
    m_state = kUIStopped;
    m_playTime = 0;
    m_dataCmd = 0;
    m_items.clear();
}
