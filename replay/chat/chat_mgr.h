// The chat replay's channel manager and its list: recorded chat becomes a header line and a
// message line whose web addresses are links; recorded event texts become event lines.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "cc_mgr.h"
#include "chat_records.h"
#include "list_window.h"

class MessageItem : public CRVPListItem {
public:
    std::vector<CChatLink> m_links;
};

// The chat's list window: the framework's list, with links drawn in blue and underlined,
// the hand cursor over them, and a click on one (without a drag) opening its address.
class CMessageWindow : public IMsgFrame {
public:
    // The link under a point of the client area, or null.
    const CChatLink* LinkAt(int x, int y);
    // The player's link cursor (cursor 2100 of its resources; the system's hand without them).
    HCURSOR LinkCursor();
    ~CMessageWindow() override;
    // Which link a click opened last (empty when none); kept for the host's tests.
    const std::string& LastOpened() const { return m_lastOpened; }
    // A link pressed before the clear went with its item.
    void ClearAll() override {
        m_pressedLink = nullptr;
        IMsgFrame::ClearAll();
    }

protected:
    void DrawItem(HDC dc, CRVPListItem& item, int top) override;
    void OnMouseMove(WPARAM buttons, int x, int y) override;
    void OnLButtonUp() override;
    void OnLButtonDown(int x, int y) override;

private:
    HCURSOR m_linkCursor = nullptr;
    bool m_ownsLinkCursor = false;
    // The link under the last button press, and the last position the mouse was seen at.
    const CChatLink* m_pressedLink = nullptr;
    int m_lastX = -1;
    int m_lastY = -1;
    std::string m_lastOpened;
};

class CRVPCCMgr : public IRVPCCMgr {
public:
    explicit CRVPCCMgr(IRVPUICtrl* ui) : IRVPCCMgr(ui) {}
    ~CRVPCCMgr() override;

    void ParseMesage() override;
    int HandleEditCmd(DWORD command, DWORD a, DWORD b, DWORD c) override;

    // The transcript of every item of the list, in list order.
    std::string BuildTranscript() const;
    // The clock text of a time stamp: the start time plus the stamp's seconds, local time.
    std::string ClockText(DWORD timeStamp) const;

    std::vector<std::unique_ptr<CChatGroupRecord>> m_groups;

private:
    void AddEventLine(const CRVPItem& event);
    void AddPair(const std::string& a, const std::string& b, const std::string& message, DWORD timeStamp);
    void HandleChat(const CRVPPduHolder& holder);
    void HandleCachedChat(const CRVPEventEntry& entry);
    std::string Text(UINT id, int size = 100) const;
};
