// The framework's transport interfaces: transports, their sinks, connectors and acceptors.
#pragma once

#include <windows.h>

#include "netkit/reference_control.h"

class CCmMessageBlock;
class CCmTransportParameter;
class CCmInetAddr;
class CCmTimeValue;
class ICmTransport;

// Transport options (GetOption/SetOption).
enum : DWORD {
    CM_OPT_TRANSPORT_LOCAL_ADDR = 104,  // CCmInetAddr
    CM_OPT_TRANSPORT_PEER_ADDR = 105,   // CCmInetAddr
    CM_OPT_TRANSPORT_TRAN_TYPE = 107,   // DWORD, CM_TRANSPORT_TYPE_* bits
    CM_OPT_TRANSPORT_RCV_LIMIT = 132,   // DWORD, the most bytes one received message may hold
};

// Bits of the transport type: the low byte tells stream, datagram, HTTP and SSL kinds apart.
enum : DWORD {
    CM_TRANSPORT_TYPE_TCP = 0x01,
    CM_TRANSPORT_TYPE_UDP = 0x02,
    CM_TRANSPORT_TYPE_SSL = 0x04,
    CM_TRANSPORT_TYPE_HTTP = 0x10,
};

class ICmTransportSink {
public:
    virtual void OnReceive(CCmMessageBlock& data, ICmTransport* transport, CCmTransportParameter* param = nullptr) = 0;
    virtual void OnSend(ICmTransport* transport, CCmTransportParameter* param = nullptr) = 0;
    virtual void OnDisconnect(int reason, ICmTransport* transport) = 0;
    virtual ~ICmTransportSink() = default;
};

class ICmTransport : public ICmReferenceControl {
public:
    virtual int OpenWithSink(ICmTransportSink* sink) = 0;
    virtual ICmTransportSink* GetSink() = 0;
    // Queues the unread bytes of the chain; they are sent in order.
    virtual int SendData(CCmMessageBlock& data, CCmTransportParameter* param = nullptr) = 0;
    virtual int SetOption(DWORD option, void* arg) = 0;
    virtual int GetOption(DWORD option, void* arg) = 0;
    // Closes the transport; its sink hears nothing more.
    virtual int Disconnect(int reason) = 0;
};

class ICmAcceptorConnectorId : public ICmReferenceControl {
public:
    virtual BOOL IsConnector() = 0;
};

class ICmAcceptorConnectorSink {
public:
    // The transport is lent for the call: a sink that keeps it adds a reference.
    virtual void OnConnectIndication(int result, ICmTransport* transport, ICmAcceptorConnectorId* requestId) = 0;
    virtual ~ICmAcceptorConnectorSink() = default;
};

class ICmConnector : public ICmAcceptorConnectorId {
public:
    virtual void AsycConnect(ICmAcceptorConnectorSink* sink, const CCmInetAddr& peer, CCmTimeValue* timeout = nullptr,
                             CCmTransportParameter* param = nullptr, CCmInetAddr* local = nullptr) = 0;
    virtual void CancelConnect() = 0;
};

class ICmAcceptor : public ICmAcceptorConnectorId {
public:
    virtual int StartListen(ICmAcceptorConnectorSink* sink, const CCmInetAddr& local) = 0;
    virtual int StopListen(int reason) = 0;
    // The port actually bound (useful when listening on port 0).
    virtual WORD GetListenPort() = 0;
};
