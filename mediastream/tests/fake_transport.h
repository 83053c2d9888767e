// A transport that records what is sent on it and reports a chosen transport type.
#pragma once

#include <string>
#include <vector>

#include "netkit/message_block.h"
#include "netkit/result_codes.h"
#include "netkit/transport.h"

class FakeTransport : public ICmTransport {
public:
    explicit FakeTransport(DWORD type = CM_TRANSPORT_TYPE_TCP) : type(type) {}
    DWORD AddReference() override { return ++references; }
    // Dropping a reference just lowers the count and never deletes, so a test can keep the
    // transport on its stack or as a fixture member.
    DWORD ReleaseReference() override { return --references; }
    int OpenWithSink(ICmTransportSink* s) override {
        sink = s;
        return CM_OK;
    }
    ICmTransportSink* GetSink() override { return sink; }
    // The bytes are recorded before sendResult is returned, so a test that sets a failing result
    // still finds the attempted data in sent.
    int SendData(CCmMessageBlock& data, CCmTransportParameter* = nullptr) override {
        std::string bytes(data.GetChainedLength(), '\0');
        data.Read(bytes.data(), static_cast<DWORD>(bytes.size()));
        sent.push_back(bytes);
        return sendResult;
    }
    int SetOption(DWORD, void*) override { return CM_OK; }
    int GetOption(DWORD option, void* arg) override {
        // The type is written only for this option and while optionResult is CM_OK; otherwise arg
        // stays untouched and the caller just gets optionResult.
        if (option == CM_OPT_TRANSPORT_TRAN_TYPE && optionResult == CM_OK)
            *static_cast<DWORD*>(arg) = type;
        return optionResult;
    }
    int Disconnect(int) override { return CM_OK; }

    DWORD type;
    DWORD references = 0;
    int sendResult = CM_OK;
    int optionResult = CM_OK;
    ICmTransportSink* sink = nullptr;
    std::vector<std::string> sent;
};
