// Player messages between the engine and the replay plug-ins: a 16-bit version, a 32-bit
// length of the rest and the fields, least significant byte first.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "orvbase/data_stream.h"
#include "user_block.h"

// Message kinds, carried beside the message in the data indication.
constexpr DWORD RVP_PDU_INIT_DATA = 1001;
constexpr DWORD RVP_PDU_USER_DATA = 1003;
constexpr DWORD RVP_PDU_RAW = 1004;
constexpr DWORD RVP_PDU_POSITION = 1005;
constexpr DWORD RVP_PDU_CACHE_UPLOAD = 1006;
constexpr DWORD RVP_PDU_RAW_EX = 1007;
constexpr DWORD RVP_PDU_INDEX = 1008;
constexpr DWORD RVP_PDU_CACHE = 1009;

constexpr DWORD kRVPCacheUploadSession = 99;

// A data block owned by its message.
class CRVPPduBlock {
public:
    // Copies the caller's bytes into a buffer one byte longer, with a zero behind them.
    bool Set(const void* data, DWORD length);
    void Clear();
    const BYTE* Data() const { return m_data.get(); }
    DWORD Length() const { return m_length; }
    bool IsEmpty() const { return !m_data || m_length == 0; }
    // Reads exactly `length` bytes; refuses a length beyond the bytes present.
    bool Read(ORVDataStream& stream, DWORD length);
    void Write(ORVDataStream& stream) const { stream.Write8(m_data.get(), m_length); }

private:
    std::unique_ptr<BYTE[]> m_data;
    DWORD m_length = 0;
};

class CRVPPdu {
public:
    static constexpr DWORD kHeaderSize = 6;

    explicit CRVPPdu(WORD version) : m_version(version) {}
    virtual ~CRVPPdu() = default;
    CRVPPdu(const CRVPPdu&) = delete;
    CRVPPdu& operator=(const CRVPPdu&) = delete;

    virtual int Encode(ORVDataStream&) { return 1; }
    virtual int Decode(ORVDataStream&) { return 1; }
    virtual void OnReserved(void*) {}
    virtual int IsReserved() { return 0; }
    virtual DWORD GetLength() { return 0; }

    WORD GetVersion() const { return m_version; }
    DWORD GetLengthField() const { return m_length; }

protected:
    // Header of an outgoing message; false when the stream is not good.
    bool EncodeHeader(ORVDataStream& stream);
    // Header of an incoming message: the version must be the class's and the declared
    // length must be present in the stream.
    bool DecodeHeader(ORVDataStream& stream, bool checkVersion = true);
    // After the fields: the stream is good and the declared length matches them.
    int DecodeDone(ORVDataStream& stream, int result);

    WORD m_version;
    DWORD m_length = 0;
};

class CRVPRawPdu : public CRVPPdu {
public:
    CRVPRawPdu() : CRVPPdu(1) {}
    int Encode(ORVDataStream& stream) override;
    int Decode(ORVDataStream& stream) override;
    DWORD GetLength() override { return 20 + m_data.Length(); }

    DWORD m_sessionId = 0;
    DWORD m_timeStamp = 0;
    WORD m_itemWord = 0;
    CRVPPduBlock m_data;

protected:
    void WriteItem(ORVDataStream& stream) const { stream << m_sessionId << m_timeStamp << m_itemWord; }
    void ReadItem(ORVDataStream& stream) { stream >> m_sessionId >> m_timeStamp >> m_itemWord; }
};

class CRVPRawExPdu : public CRVPRawPdu {
public:
    int Encode(ORVDataStream& stream) override;
    int Decode(ORVDataStream& stream) override;
    DWORD GetLength() override { return 24 + m_data.Length() + m_data2.Length(); }

    CRVPPduBlock m_data2;
};

class CRVPCacheUploadPdu : public CRVPPdu {
public:
    CRVPCacheUploadPdu() : CRVPPdu(1) {}
    int Encode(ORVDataStream& stream) override;
    int Decode(ORVDataStream& stream) override;
    DWORD GetLength() override { return 22 + m_data.Length(); }

    DWORD m_sessionId = kRVPCacheUploadSession;
    DWORD m_value1 = 0;
    DWORD m_value2 = 0;
    CRVPPduBlock m_data;
};

class CRVPPositionPdu : public CRVPPdu {
public:
    CRVPPositionPdu() : CRVPPdu(1) {}
    int Encode(ORVDataStream& stream) override;
    int Decode(ORVDataStream& stream) override;
    DWORD GetLength() override { return 14; }

    DWORD m_sessionId = 0;
    DWORD m_position = 0;
};

class CRVPUserDataPdu : public CRVPPdu {
public:
    static constexpr DWORD kBlockSize = sizeof(RVPUserBlock);

    CRVPUserDataPdu() : CRVPPdu(2) {}
    int Encode(ORVDataStream& stream) override;
    // Copies every record array and extra block the blocks name, through the address
    // table, before it returns; an unknown handle or short target fails the decode.
    int Decode(ORVDataStream& stream) override;
    DWORD GetLength() override { return 30 + kBlockSize * static_cast<DWORD>(m_blocks.size()); }

    DWORD m_tokenTime = 0;
    DWORD m_startTime = 0;
    DWORD m_endTime = 0;
    DWORD m_windowStart = 0;
    DWORD m_windowEnd = 0;
    // For sending: the blocks refer to the engine's records.
    std::vector<RVPUserBlock> m_blocks;
    // After decoding: this message's own copies, one per block.
    std::vector<std::unique_ptr<CRVPOwnedUserBlock>> m_copies;
};

class CRVPInitDataPdu : public CRVPPdu {
public:
    CRVPInitDataPdu() : CRVPPdu(1) {}
    int Encode(ORVDataStream& stream) override;
    int Decode(ORVDataStream& stream) override;
    DWORD GetLength() override { return 19 + m_data.Length(); }

    DWORD m_sessionType = 0;
    DWORD m_itemValue = 0;
    BYTE m_lastItem = 0;
    CRVPPduBlock m_data;
};

class CRVPIndexPdu : public CRVPPdu {
public:
    CRVPIndexPdu() : CRVPPdu(2) {}
    int Encode(ORVDataStream& stream) override;
    int Decode(ORVDataStream& stream) override;
    DWORD GetLength() override { return 14 + m_times.Length(); }

    DWORD m_sessionType = 0;
    // n / 4 times in milliseconds, alternating start and end.
    CRVPPduBlock m_times;
};

class CRVPCachePdu : public CRVPPdu {
public:
    CRVPCachePdu() : CRVPPdu(2) {}
    int Encode(ORVDataStream& stream) override;
    int Decode(ORVDataStream& stream) override;
    DWORD GetLength() override { return 33 + m_data.Length(); }

    DWORD m_sessionId = 0;
    DWORD m_timeStamp = 0;
    WORD m_itemWord = 0;
    DWORD m_value1 = 0;
    DWORD m_value2 = 0;
    DWORD m_value3 = 0;
    BYTE m_flag = 0;
    CRVPPduBlock m_data;
};

struct RVPRequestEntry {
    DWORD values[3];
};

class CRVPRequestPdu : public CRVPPdu {
public:
    static constexpr DWORD kEntrySize = sizeof(RVPRequestEntry);

    explicit CRVPRequestPdu(WORD version = 1) : CRVPPdu(version) {}
    int Encode(ORVDataStream& stream) override;
    // The version is the plug-in's and is not checked.
    int Decode(ORVDataStream& stream) override;
    DWORD GetLength() override { return 14 + kEntrySize * static_cast<DWORD>(m_entries.size()); }

    DWORD m_value = 0;
    std::vector<RVPRequestEntry> m_entries;
};

// Encodes a message into a buffer of its encoded size; empty on failure.
std::vector<BYTE> EncodePdu(CRVPPdu& pdu);
// Decodes a message from received bytes; false when it cannot be decoded.
bool DecodePdu(CRVPPdu& pdu, const BYTE* data, DWORD length);
// The message class of a kind, or null for a kind that carries no message of its own.
std::unique_ptr<CRVPPdu> CreatePdu(DWORD kind);
