// TCP transports, connectors and acceptors of the framework.
#pragma once

#include <memory>

#include "netkit/stream_connection.h"
#include "netkit/transport_base.h"

// Reference-counted transport over one stream connection that it alone owns. Incoming bytes and
// the end of the connection go to the sink given to OpenWithSink.
class CCmTransportTcp final : public CCmCounted<ICmTransport> {
public:
    // `typeBits` is reported as the transport type (option 107).
    CCmTransportTcp(std::unique_ptr<CCmStreamConnection> connection, DWORD typeBits);
    ~CCmTransportTcp() override;

    int OpenWithSink(ICmTransportSink* sink) override;
    ICmTransportSink* GetSink() override { return m_sink; }
    int SendData(CCmMessageBlock& data, CCmTransportParameter* param = nullptr) override;
    int SetOption(DWORD option, void* arg) override;
    int GetOption(DWORD option, void* arg) override;
    int Disconnect(int reason) override;

private:
    void ReadNext();
    void OnClosed(int reason);

    std::unique_ptr<CCmStreamConnection> m_connection;
    // Not owned; the sink must stay valid until Disconnect, OnDisconnect or destruction of the
    // transport. Null means nothing is reported.
    ICmTransportSink* m_sink = nullptr;
    DWORD m_typeBits;
    DWORD m_receiveLimit = 0;
    // True from the start of a read until its result arrives; OpenWithSink tests it.
    bool m_reading = false;
};

// Makes one connection attempt at a time and reports its outcome once, unless it is cancelled or
// replaced first.
class CCmConnectorTcp final : public CCmCounted<ICmConnector> {
public:
    BOOL IsConnector() override { return TRUE; }
    void AsycConnect(ICmAcceptorConnectorSink* sink, const CCmInetAddr& peer, CCmTimeValue* timeout = nullptr,
                     CCmTransportParameter* param = nullptr, CCmInetAddr* local = nullptr) override;
    void CancelConnect() override;

private:
    void OnConnected(int result);

    // Owned only while an attempt runs; on success it moves into the new transport.
    std::unique_ptr<CCmStreamConnection> m_pending;
    ICmAcceptorConnectorSink* m_sink = nullptr;
};

// Listens on one local address and hands each accepted connection to the sink as a new transport.
class CCmAcceptorTcp final : public CCmCounted<ICmAcceptor> {
public:
    ~CCmAcceptorTcp() override;
    BOOL IsConnector() override { return FALSE; }
    int StartListen(ICmAcceptorConnectorSink* sink, const CCmInetAddr& local) override;
    int StopListen(int reason) override;
    WORD GetListenPort() override { return m_port; }

    struct State;

private:
    // Set only once listening has succeeded, so an empty pointer means StartListen may be called.
    std::shared_ptr<State> m_state;
    WORD m_port = 0;
};
