// The questions-and-answers replay's channel manager: each replay tick turns the queued
// recorded messages and events into records for the list.
#pragma once

#include <windows.h>

#include "cc_mgr.h"
#include "qa_list.h"

class CRVPCCMgr : public IRVPCCMgr {
public:
    explicit CRVPCCMgr(IRVPUICtrl* ui) : IRVPCCMgr(ui) {}

    void ParseMesage() override;
    int HandleEditCmd(DWORD command, DWORD a, DWORD b, DWORD c) override;

private:
    void AddEvent(const CRVPItem& item);
};
