// The poll replay's list window and channel manager. The list puts a time line under each
// question and lays each answer's statistics on a second line padded to a common column;
// copied answers carry their statistics on the same line.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "cc_mgr.h"
#include "poll_items.h"

class CMessageWindow : public IMsgFrame {
public:
    static constexpr int kIndent = 30;

    int AddItem(CRVPItem* item) override;
    int UpdateWnd(int flag) override;
    // The items go with their answer layout; the next item measures the width afresh.
    void ClearAll() override;
    // Lays the answers out again for a client width and the width of one space; `measure`
    // gives the width of an item's statistics.
    void LayoutAnswers(int clientWidth, int spaceWidth, const std::function<int(const CPollItem&)>& measure);
    // The copy text of a whole item, and of a partly selected one.
    std::string GetItemText(const CRVPListItem& item) const;
    std::string GetItemRangeText(const CRVPListItem& item) const;
    std::string GetItemSelectedText(CRVPListItem& item) override;

    int m_measuredWidth = 0;

protected:
    HFONT GetItemFont(const CRVPItem& item) const override;
    COLORREF GetItemColor(const CRVPItem& item) const override;
    void OnSize() override;

private:
    void LayoutGroup(size_t first, size_t end, int clientWidth, int spaceWidth,
                     const std::function<int(const CPollItem&)>& measure);
    void RelayoutIfResized();
};

class CRVPCCMgr : public IRVPCCMgr {
public:
    explicit CRVPCCMgr(IRVPUICtrl* ui) : IRVPCCMgr(ui) {}

    void ParseMesage() override;
    void ClearAll() override;
    int HandleEditCmd(DWORD command, DWORD a, DWORD b, DWORD c) override;
    std::string BuildTranscript() const;

    PollReaderState m_state;
};
