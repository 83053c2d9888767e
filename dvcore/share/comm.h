// The sharing layer's access to the engine's node controller, the module-wide requester
// of global-id ranges, and the node-addressed envelope (message code 0x22): its writer,
// its parsed form and the router that takes it to the node of the same path.
#pragma once

#include <windows.h>

#include <arm_node_controller.h>

#include <cstdint>
#include <vector>

#include "node.h"

class CPDNodeBase;

inline constexpr BYTE kPDEnvelopeVersion = 7;
inline constexpr BYTE kPDEnvelopeHeaderLength = 8;
// Message values of the envelope.
inline constexpr DWORD kPDNodeValuePublic = 2;
inline constexpr DWORD kPDNodeValuePrivate = 3;
inline constexpr DWORD kPDNodeValueStamped = 4;
// A node message's code is its value plus this.
inline constexpr DWORD kPDNodeMessageBase = 200;
// Attempts of AllocGlobalId while the controller answers success with id 0.
inline constexpr int kPDAllocIdAttempts = 16;

// The envelope writer: a memory stream over one sharing byte buffer.
class CPDUSender {
public:
    CPDUSender() = default;
    class Body;
    CPDUSender(CPDNodePath& path, DWORD value, Body* body);
    ~CPDUSender();
    CPDUSender(const CPDUSender&) = delete;
    CPDUSender& operator=(const CPDUSender&) = delete;

    // A node-addressed body: appends its bytes.
    class Body {
    public:
        virtual void Write(CPDUSender& writer) = 0;

    protected:
        ~Body() = default;
    };

    bool Write(const void* bytes, DWORD count);
    bool WriteDWord(DWORD value);
    // A 32-bit count, then the bytes.
    bool WriteBlob(const void* bytes, DWORD count);
    void Seek(int origin, int offset);
    DWORD GetPosition() const { return m_position; }
    DWORD GetLength() const;
    const BYTE* GetData() const { return m_buffer; }
    bool Failed() const { return m_failed; }

private:
    BYTE* m_buffer = nullptr;
    DWORD m_position = 0;
    bool m_failed = false;
};

// A received envelope: every read is checked against the received bytes.
class CPDUReceiver {
public:
    CPDUReceiver(const void* data, DWORD length);

    // false (the cursor unchanged) when the bytes end first.
    bool Read(void* out, DWORD count);
    bool ReadDWord(DWORD& value);
    bool ReadByte(BYTE& value);
    bool ReadWord(WORD& value);
    // A 32-bit count and the bytes; the pointer is into the received bytes.
    bool ReadBlob(const BYTE*& bytes, DWORD& count);
    // Parses the header and, for code 0x22, the path and the value.
    bool ParseHeader();
    bool AtEnd() const { return m_cursor >= m_end; }
    DWORD Left() const { return static_cast<DWORD>(m_end - m_cursor); }
    const BYTE* Cursor() const { return m_cursor; }

    BYTE GetCode() const { return m_code; }
    BYTE GetVersion() const { return m_version; }
    DWORD GetValue() const { return m_value; }
    CPDNodePath& GetPath() { return m_path; }

private:
    const BYTE* m_start;
    const BYTE* m_end;
    const BYTE* m_cursor;
    BYTE m_version = 0;
    BYTE m_reserved = 0;
    BYTE m_code = 0;
    DWORD m_totalLength = 0;
    CPDNodePath m_path;
    DWORD m_value = 0;
};

namespace CPDComm {
IArmNodeController* GetNodeController();
bool SendData(const void* data, DWORD length, int priority, DWORD target);
bool SendToNode(CPDNodeBase* node, DWORD value, CPDUSender::Body* body, int priority, DWORD target);
DWORD AllocGlobalId();
void FreeGlobalId(DWORD id);
void FreeGlobalIds(DWORD count, DWORD first);
bool SendSharedData(DWORD id, MBMEMHANDLE block, DWORD value);
DWORD SendBlock(MBMEMHANDLE block, DWORD value);
bool DeleteSharedData(DWORD id);
bool CancelSharedData(DWORD id);
bool RequestSharedData(DWORD id, IArmSharedDataSink* sink);
DWORD GetPendingCount();
// Forgets the spare id (a new session).
void ResetSpareId();
}  // namespace CPDComm

// A waiting requester of a range of ids.
class IPDGlobalIdRequester {
public:
    virtual void OnGlobalIds(WORD count, DWORD firstId) = 0;

protected:
    ~IPDGlobalIdRequester() = default;
};

class CPDGlobalIdRequests : public IArmGlobalIdSink {
public:
    static CPDGlobalIdRequests& Instance();

    bool Request(DWORD count, IPDGlobalIdRequester* requester);
    void Cancel(DWORD count, IPDGlobalIdRequester* requester);
    int OnGlobalIds(uint32_t value, uint32_t count, uint32_t value2, uint32_t firstId) override;
    size_t WaitingCount() const;

private:
    struct Waiting {
        DWORD count;
        IPDGlobalIdRequester* requester;
    };
    std::vector<Waiting> m_waiting;
};

// Takes a received block: true when it was an envelope (routed or swallowed), false when
// it is an ordinary sharing message.
bool PDRouteNodeMessage(const void* data, DWORD length, int priority, DWORD sender);
// The same against a given root (a second tree in one process).
bool PDRouteNodeMessageTo(CPDNodeBase* root, const void* data, DWORD length, int priority,
                          DWORD sender);
