// CRVPPlayerContainer: the plug-in's dialog inside the framework's pane, filled by the
// plug-in's list window; CMsgDispatcher subclasses the pane so that the dialog follows
// its size, focus, activation and destruction.
#pragma once

#include <windows.h>

#include <memory>

#include "ui_ctrl.h"

class CRVPPlayerContainer;

class CMsgDispatcher {
public:
    explicit CMsgDispatcher(CRVPPlayerContainer* container) : m_container(container) {}
    virtual ~CMsgDispatcher();
    CMsgDispatcher(const CMsgDispatcher&) = delete;
    CMsgDispatcher& operator=(const CMsgDispatcher&) = delete;

    // Routes the window's messages through this object first.
    BOOL SubclassWindow(HWND window);
    // Gives the window back its previous procedure, only while ours is still its current one.
    void UnsubclassWindow();
    HWND Window() const { return m_window; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    static void EndPaneBoxes(HWND pane);

    HWND m_window = nullptr;
    WNDPROC m_previous = DefWindowProcA;
    CRVPPlayerContainer* m_container;
};

class CRVPPlayerContainer : public IRVPUICtrl {
public:
    // Takes ownership of the plug-in's list window.
    explicit CRVPPlayerContainer(IRVPUICtrl* listWindow);
    ~CRVPPlayerContainer() override;

    // Creates the dialog under the pane; returns the list window.
    IRVPUICtrl* CreateWnd(HWND parent);
    int InitializeUI(HWND parent) override {
        CreateWnd(parent);
        return 1;
    }
    int UpdateWnd(int) override { return 1; }
    int HandleCmd() override { return 1; }

    HWND Dialog() const { return m_dialog; }
    IRVPUICtrl* ListWindow() const { return m_list.get(); }
    // Moves the dialog over the pane's client area.
    void FollowParent();

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    int Create(HWND parent);
    HWND ListHwnd() const { return m_list ? m_list->m_window : nullptr; }

    std::unique_ptr<IRVPUICtrl> m_list;
    CMsgDispatcher m_dispatcher{this};
    HWND m_parent = nullptr;
    HWND m_dialog = nullptr;
};
