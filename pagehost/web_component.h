#pragma once
// The web page component: one object per web-page object of a page. It shows the page in
// the browser control inside a child window of the page view, keeps the page's name and
// address in the site's properties and, in a meeting, keeps the attendees' browsers on the
// presenter's page and reports its own state.
#include <windows.h>

#include <string>

#include "address_dlg.h"
#include "browser_host.h"
#include "control_bar.h"
#include "kvf_component.h"
#include "statistics_dlg.h"

// Participant messages: a u32 kind, then its payload.
inline constexpr uint32_t kKVFMessageAddress = 1;
inline constexpr uint32_t kKVFMessageRequest = 2;
inline constexpr uint32_t kKVFMessageFullScreen = 3;
inline constexpr uint32_t kKVFMessageName = 4;

// Own states reported to the other participants.
inline constexpr int kKVFStateLoaded = 900;
inline constexpr int kKVFStateDeactivated = 901;
inline constexpr int kKVFStateBrowserFailed = 902;

// Sharing states.
inline constexpr int kWebRoleAttendee = 1;
inline constexpr int kWebRolePresenter = 2;
// Target of SendToUser for everyone but the sender.
inline constexpr int kWebSendToOthers = -2;
inline constexpr LONG kWebCreateFailedResult = 16;

// Commands posted to the component window.
inline constexpr UINT kKVFEnterFullScreen = WM_USER + 201;
inline constexpr UINT kKVFShowAddressDialog = WM_USER + 202;
inline constexpr UINT kKVFShowStatistics = WM_USER + 203;
inline constexpr UINT kKVFLeaveFullScreen = WM_USER + 204;

class CKVFWebComponent final : public IKVFComponent,
                               public IKVFComponentView,
                               public IKVFComponentNotify,
                               public IKVFBrowserNotify {
public:
    CKVFWebComponent(IKVFSite* site, int mode, const char* source, int reload);
    ~CKVFWebComponent() override;
    CKVFWebComponent(const CKVFWebComponent&) = delete;
    CKVFWebComponent& operator=(const CKVFWebComponent&) = delete;

    bool IsDeclined() const { return m_declined; }
    static int LiveCount();
    static void UnregisterWindowClasses();

    // IKVFComponent
    LONG GetInterface(int kind, void** out) override;
    void Release() override;
    BOOL SetHostMode(int mode) override;
    void Activate(int again) override;
    void Deactivate() override;
    LONG DrawPlaceholder(HDC dc, const RECT* rect) override;
    LONG CreateWnd(HWND parent, const RECT* rect) override;
    void DestroyWnd() override;
    void MoveWnd(const RECT* rect) override;
    void SetParentWnd(HWND parent) override;
    void Reserved(int, int, int, int) override {}

    // IKVFComponentView
    int GetViewKind() override { return 1; }
    LONG ShowProperties() override;
    LONG Command(int, int, int, int, int) override { return 0; }
    void GetDefaultSize(SIZE* out) override;
    void Reset() override {}

    // IKVFComponentNotify
    void OnUserData(const void* data, int length, int sender, int delay) override;
    void OnBlockList(int, const int*, const void*) override {}
    void OnBlockInfo(int, const void*) override {}
    void OnBlockData(int, const void*, int) override {}
    void OnBlockRemoved(int) override {}
    void OnBlocksCleared() override {}
    void OnFileProgress(int, const char*, const char*, int, int, const void*) override {}
    void OnReserved7() override {}
    void OnItem(int, const void*, int) override {}
    void OnItemList(int, int, const void*, int) override {}
    void OnItemRemoved(int) override {}
    void OnItemsCleared(int) override {}
    void OnSharingState(int role) override;
    void OnUserListChanged(int value, int reserved) override;
    void OnForward(int, int) override {}
    void OnObjectEvent(int kind, const int* record) override;
    void OnUserStateChanged(int user, int code, int value, const void* added) override;
    LONG OnQuery() override { return 0; }

    // IKVFBrowserNotify
    void OnNavigateComplete(const char* address, int flag) override;
    void OnLocalPageLoaded() override;

    // For the address dialog.
    void WriteSiteText(int id, const char* text);
    void OnAddressChanged(int id, const char* value);
    // As presenter with a host frame: a kind and its zero-terminated text to everyone.
    void SendTextToAll(uint32_t kind, const char* text);

    // Gives the focus to the viewer's window that holds the component.
    void FocusViewer();

    void SetStatisticStatus(int mode);
    // Ends the visible modal dialogs that the owner (the window active at construction
    // when none is given) owns.
    void CloseOwnedDialogs(HWND owner);

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK EscHookProc(int code, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void LoadSource(int mode, const char* source);
    void ReportState(int code, int value);
    void ReportLoaded();
    bool IsControlLocked() const;
    void Layout();
    void BrowserArea(RECT& browser, RECT& bar) const;
    void CreateBrowser();
    void CreateControlBar();
    void SetFullScreen(bool on);
    void DestroyFullScreen();
    void PaintFrame();
    void Send(const void* data, int length, int target);
    void SendFullScreenFlag();
    void SendAddressTo(int target);

    IKVFSite* m_site;
    IKVFHostFrame* m_frame = nullptr;
    int m_mode;
    int m_reload;
    HWND m_activeAtStart = nullptr;
    HWND m_hwnd = nullptr;
    IKVFBrowserHost* m_browser = nullptr;
    HWND m_fullScreen = nullptr;
    CKVFControlBar m_bar;
    CKVFAddressDlg m_addressDlg{this};
    CKVFStatisticsDlg m_statistics;
    int m_sharingState = 0;
    bool m_isFullScreen = false;
    bool m_fullScreenUsed = false;
    std::string m_currentAddress;
    std::string m_loadedAddress;  // the dialog's address when the page was loaded
    std::string m_loadedName;
    bool m_declined = false;
    bool m_loadedReported = false;
    int m_userCount = 0;
    int m_myUserId = 0;
    bool m_myUserIdKnown = false;
    int m_hostMode = 10;
};
