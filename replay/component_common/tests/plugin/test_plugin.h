// The test plug-in: a list window that is a plain child window keeping its items, and a
// channel manager whose items carry the data bytes as text.
#pragma once

#include "cc_mgr.h"

class TestListWindow : public IRVPUICtrl {
public:
    ~TestListWindow() override;
    int InitializeUI(HWND parent) override;
    int UpdateWnd(int flag) override {
        ++updates;
        (void)flag;
        return 1;
    }
    int updates = 0;
};

class TestPluginMgr : public IRVPCCMgr {
public:
    using IRVPCCMgr::IRVPCCMgr;
    void ParseMesage() override;
};
