// A plug-in that takes every data indication and keeps nothing.
#pragma once

#include "rvp_interfaces.h"

class NullPlugin : public IRVPCCDataSink {
public:
    int OnRequestData(DWORD, DWORD, DWORD, DWORD, DWORD) override { return 0; }
    int OnDataIndication(DWORD, DWORD, DWORD, DWORD length, const BYTE* data) override {
        // Volatile keeps the compiler from dropping the loop, so each indicated byte is really
        // read and a wrong pointer or length can show up as a fault.
        volatile BYTE sum = 0;
        for (DWORD i = 0; data && i < length; ++i)
            sum = sum ^ data[i];
        return 0;
    }
    void SetCurPlayTime(DWORD) override {}
    void ParseMesage() override {}
    void ClearAll() override {}
    int RequestData() override { return 0; }
};
