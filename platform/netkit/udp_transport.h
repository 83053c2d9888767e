// UDP transports and connectors of the framework: a connected socket, one message per datagram.
#pragma once

#include <map>
#include <memory>

#include "netkit/transport_base.h"

// Reading begins with OpenWithSink, not on construction, so a datagram that arrives earlier waits
// in the socket until there is a sink to take it.
class CCmTransportUdp final : public CCmCounted<ICmTransport> {
public:
    // Public because the connector creates and connects it before the transport exists.
    struct State;
    explicit CCmTransportUdp(std::shared_ptr<State> state);
    ~CCmTransportUdp() override;

    int OpenWithSink(ICmTransportSink* sink) override;
    ICmTransportSink* GetSink() override { return m_sink; }
    int SendData(CCmMessageBlock& data, CCmTransportParameter* param = nullptr) override;
    int SetOption(DWORD option, void* arg) override;
    int GetOption(DWORD option, void* arg) override;
    int Disconnect(int reason) override;

private:
    void ReceiveNext();

    std::shared_ptr<State> m_state;
    ICmTransportSink* m_sink = nullptr;
    // True while a receive is pending in the reactor.
    bool m_receiving = false;
};

// An acceptor for datagrams: each new peer address becomes a transport of its own.
class CCmAcceptorUdp final : public CCmCounted<ICmAcceptor> {
public:
    struct State;
    ~CCmAcceptorUdp() override;
    BOOL IsConnector() override { return FALSE; }
    int StartListen(ICmAcceptorConnectorSink* sink, const CCmInetAddr& local) override;
    int StopListen(int reason) override;
    WORD GetListenPort() override { return m_port; }

private:
    std::shared_ptr<State> m_state;
    // Set when listening starts and left as it is by StopListen.
    WORD m_port = 0;
};

// One attempt at a time: a new AsycConnect cancels one still pending, whose sink then gets no
// indication.
class CCmConnectorUdp final : public CCmCounted<ICmConnector> {
public:
    BOOL IsConnector() override { return TRUE; }
    void AsycConnect(ICmAcceptorConnectorSink* sink, const CCmInetAddr& peer, CCmTimeValue* timeout = nullptr,
                     CCmTransportParameter* param = nullptr, CCmInetAddr* local = nullptr) override;
    void CancelConnect() override;

private:
    // The flag of the latest attempt, shared with its posted handler; null before the first and
    // after a cancel.
    std::shared_ptr<bool> m_cancelled;
};
