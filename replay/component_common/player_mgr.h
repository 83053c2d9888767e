// CRVPPlayerMgr: the instance behind a replay plug-in's exports, and the loader of the
// player's resource texts.
#pragma once

#include <windows.h>

#include <memory>

class CRVPPlayerContainer;
class IRVPCCMgr;
class IRVPUICtrl;
class IRVPCCSink;
class IRVPCCHost;
class IRVPCCDataSink;
class IRVPCCPlayCtrl;

// Supplied by each plug-in: its list window and its channel manager over that window; the
// dialog template of the player's resources its container is made from; and whether the
// plug-in is of no use without those resources (then it refuses to be loaded without them).
IRVPUICtrl* RVPCreateListWindow();
IRVPCCMgr* RVPCreateCCMgr(IRVPUICtrl* ui);
int RVPContainerTemplate();
bool RVPNeedsResourceModule();

// The player's resource module, loaded with the plug-in; null when it cannot be.
HMODULE RVPResourceModule();

class CRVPPlayerMgr {
public:
    explicit CRVPPlayerMgr(HWND parent);
    virtual ~CRVPPlayerMgr();
    CRVPPlayerMgr(const CRVPPlayerMgr&) = delete;
    CRVPPlayerMgr& operator=(const CRVPPlayerMgr&) = delete;

    // 1 when the channel manager could not be made, else 0.
    int NewInstance(HWND parent);
    int DeleteInstance();
    int InitInterface(DWORD sessionType, IRVPCCSink* sink, IRVPCCHost* host, IRVPCCDataSink** dataSink,
                      IRVPCCPlayCtrl** playCtrl);
    int ClearAll();

    CRVPPlayerContainer* Container() const { return m_container.get(); }
    IRVPCCMgr* CCMgr() const { return m_ccMgr.get(); }

private:
    std::unique_ptr<CRVPPlayerContainer> m_container;
    std::unique_ptr<IRVPCCMgr> m_ccMgr;
    HWND m_parent;
};

// Loads a file from the folder of the player framework "rvppfw"; names start with a
// backslash.
class CRVPResLoader {
public:
    explicit CRVPResLoader(const char* fileName);
    ~CRVPResLoader();
    CRVPResLoader(const CRVPResLoader&) = delete;
    CRVPResLoader& operator=(const CRVPResLoader&) = delete;

    int Load(const char* fileName);
    int LoadString(UINT id, char* buffer, int size) const;
    int LoadBitmap(UINT id, HBITMAP* out) const;
    int LoadIcon(UINT id, HICON* out) const;
    int LoadMenu(UINT id, HMENU* out) const;
    HMODULE Module() const { return m_module; }

private:
    HMODULE m_module = nullptr;
};
