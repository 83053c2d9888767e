/*
 * Turns player messages into bytes and back. Each concrete Encode writes a header whose length
 * comes from GetLength, then the fields, so the fields must be filled in beforehand. Each concrete
 * Decode checks the header, reads the same fields in the same order and ends in DecodeDone, which
 * computes GetLength again from what was read. A change to a message's fields therefore has to be
 * made in Encode, Decode and GetLength together. EncodePdu and DecodePdu run this over memory
 * buffers.
 */
#include "player_pdu.h"

#include <cstring>
#include <new>

bool CRVPPduBlock::Set(const void* data, DWORD length) {
    // The old bytes are freed before the copy, so data must not point into this block. If the
    // allocation fails, the block is left empty.
    Clear();
    if (!data || length == 0)
        return true;
    std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[static_cast<size_t>(length) + 1]);
    if (!copy)
        return false;
    std::memcpy(copy.get(), data, length);
    // This zero is not counted in m_length and so is never sent. A block filled by Read has no
    // such zero.
    copy[length] = 0;
    m_data = std::move(copy);
    m_length = length;
    return true;
}

void CRVPPduBlock::Clear() {
    m_data.reset();
    m_length = 0;
}

bool CRVPPduBlock::Read(ORVDataStream& stream, DWORD length) {
    Clear();
    if (length == 0)
        return true;
    // Checked before the allocation, so a wrong length in a message cannot ask for more memory
    // than the bytes present.
    if (length > stream.Available())
        return false;
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[length]);
    if (!bytes)
        return false;
    stream.Read8(bytes.get(), length);
    if (!stream.IsOk())
        return false;
    m_data = std::move(bytes);
    m_length = length;
    return true;
}

bool CRVPPdu::EncodeHeader(ORVDataStream& stream) {
    if (!stream.IsOk())
        return false;
    // The version's two bytes are left out of the count: a raw message with 5 data bytes is 25
    // bytes long and carries 23.
    m_length = GetLength() - 2;
    stream << m_version << m_length;
    return true;
}

bool CRVPPdu::DecodeHeader(ORVDataStream& stream, bool checkVersion) {
    if (!stream.IsOk())
        return false;
    WORD version = 0;
    stream >> version >> m_length;
    // The length counts its own four bytes and everything after them.
    constexpr DWORD kLengthField = 4;
    // The test against kLengthField must come before the subtraction, which would wrap for a
    // length below 4. Bytes beyond the declared length are allowed.
    if (!stream.IsOk() || (checkVersion && version != m_version) || m_length < kLengthField ||
        m_length - kLengthField > stream.Available())
        return false;
    // This matters when the version was not checked: the message then takes over the one it
    // received.
    m_version = version;
    return true;
}

int CRVPPdu::DecodeDone(ORVDataStream& stream, int result) {
    // Catches a header that disagrees with the contents. A raw message declaring 23 passes with 5
    // data bytes, since 20 + 5 - 2 is 23, and fails with 4.
    if (!stream.IsOk() || m_length != GetLength() - 2)
        return 0;
    return result;
}

namespace {

// The data-length field and, when there is data, the data; 0 without data.
int EncodeData(ORVDataStream& stream, const CRVPPduBlock& data) {
    stream << data.Length();
    // The length field has already been written here, but the 0 makes EncodePdu return an empty
    // buffer, so messages using this result cannot be sent without data.
    if (data.IsEmpty())
        return 0;
    data.Write(stream);
    return stream.IsOk() ? 1 : 0;
}

// The data-length field and the data; 0 for a length of 0 or data not present.
int DecodeData(ORVDataStream& stream, CRVPPduBlock& data) {
    DWORD length = 0;
    stream >> length;
    if (!stream.IsOk() || length == 0 || !data.Read(stream, length)) {
        data.Clear();
        return 0;
    }
    return 1;
}

}  // namespace

int CRVPRawPdu::Encode(ORVDataStream& stream) {
    if (!EncodeHeader(stream))
        return 0;
    WriteItem(stream);
    return EncodeData(stream, m_data);
}

int CRVPRawPdu::Decode(ORVDataStream& stream) {
    if (!DecodeHeader(stream))
        return 0;
    ReadItem(stream);
    // The data is read while the arguments are evaluated, so m_data is already filled when
    // DecodeDone computes the length.
    return DecodeDone(stream, DecodeData(stream, m_data));
}

int CRVPRawExPdu::Encode(ORVDataStream& stream) {
    if (!EncodeHeader(stream))
        return 0;
    WriteItem(stream);
    // Both lengths come before both blocks, so EncodeData does not fit here. Either block may be
    // empty.
    stream << m_data.Length() << m_data2.Length();
    m_data.Write(stream);
    m_data2.Write(stream);
    return 1;
}

int CRVPRawExPdu::Decode(ORVDataStream& stream) {
    if (!DecodeHeader(stream))
        return 0;
    ReadItem(stream);
    DWORD first = 0, second = 0;
    stream >> first >> second;
    // Each Read checks its length against what is left at that point, so the second is measured
    // after the first block has been consumed.
    if (!stream.IsOk() || !m_data.Read(stream, first) || !m_data2.Read(stream, second))
        return 0;
    return DecodeDone(stream, 1);
}

int CRVPCacheUploadPdu::Encode(ORVDataStream& stream) {
    if (!EncodeHeader(stream))
        return 0;
    stream << m_sessionId << m_value1 << m_value2;
    return EncodeData(stream, m_data);
}

int CRVPCacheUploadPdu::Decode(ORVDataStream& stream) {
    if (!DecodeHeader(stream))
        return 0;
    stream >> m_sessionId >> m_value1 >> m_value2;
    return DecodeDone(stream, DecodeData(stream, m_data));
}

int CRVPPositionPdu::Encode(ORVDataStream& stream) {
    if (!EncodeHeader(stream))
        return 0;
    stream << m_sessionId << m_position;
    return 1;
}

int CRVPPositionPdu::Decode(ORVDataStream& stream) {
    if (!DecodeHeader(stream))
        return 0;
    stream >> m_sessionId >> m_position;
    return DecodeDone(stream, 1);
}

int CRVPUserDataPdu::Encode(ORVDataStream& stream) {
    if (!EncodeHeader(stream))
        return 0;
    stream << m_tokenTime << m_startTime << m_endTime << m_windowStart << m_windowEnd
           << static_cast<DWORD>(m_blocks.size());
    // The records themselves are not written, just recordsAddress, so they must still be there
    // when the receiver decodes. The fields written must add up to kBlockSize, or EncodePdu's
    // length check fails.
    for (const RVPUserBlock& b : m_blocks)
        stream << b.timeStamp << b.recordCount << b.totalCount << b.addedCount << b.secondCount << b.recordsAddress;
    return 1;
}

int CRVPUserDataPdu::Decode(ORVDataStream& stream) {
    if (!DecodeHeader(stream))
        return 0;
    DWORD count = 0;
    stream >> m_tokenTime >> m_startTime >> m_endTime >> m_windowStart >> m_windowEnd >> count;
    m_blocks.clear();
    m_copies.clear();
    // Dividing avoids the overflow that count times kBlockSize could have, and it bounds the
    // reserves below by the bytes present.
    if (!stream.IsOk() || count > stream.Available() / kBlockSize)
        return 0;
    m_blocks.reserve(count);
    m_copies.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        RVPUserBlock b{};
        stream >> b.timeStamp >> b.recordCount >> b.totalCount >> b.addedCount >> b.secondCount >> b.recordsAddress;
        if (!stream.IsOk())
            return 0;
        std::unique_ptr<CRVPOwnedUserBlock> copy = CRVPOwnedUserBlock::CopyOf(b);
        if (!copy)
            return 0;
        // The list takes the header of the copy, not the received block. It has to be fetched
        // before the move, which leaves copy null.
        m_blocks.push_back(copy->Header());
        m_copies.push_back(std::move(copy));
    }
    return DecodeDone(stream, 1);
}

int CRVPInitDataPdu::Encode(ORVDataStream& stream) {
    if (!EncodeHeader(stream))
        return 0;
    stream << m_sessionType << m_itemValue << m_lastItem;
    return EncodeData(stream, m_data);
}

int CRVPInitDataPdu::Decode(ORVDataStream& stream) {
    if (!DecodeHeader(stream))
        return 0;
    stream >> m_sessionType >> m_itemValue >> m_lastItem;
    return DecodeDone(stream, DecodeData(stream, m_data));
}

int CRVPIndexPdu::Encode(ORVDataStream& stream) {
    if (!EncodeHeader(stream))
        return 0;
    stream << m_sessionType;
    // An empty list is a message of its own (no times in the session); only the caller
    // knows whether a list is absent.
    EncodeData(stream, m_times);
    return stream.IsOk() ? 1 : 0;
}

int CRVPIndexPdu::Decode(ORVDataStream& stream) {
    if (!DecodeHeader(stream))
        return 0;
    DWORD length = 0;
    stream >> m_sessionType >> length;
    // Read is used instead of DecodeData because a length of 0 is valid here and means an empty
    // list.
    if (!stream.IsOk() || !m_times.Read(stream, length))
        return 0;
    return DecodeDone(stream, 1);
}

int CRVPCachePdu::Encode(ORVDataStream& stream) {
    if (!EncodeHeader(stream))
        return 0;
    // Together with the 6-byte header and the 4-byte data length, these 23 bytes make up the 33 in
    // GetLength.
    stream << m_sessionId << m_timeStamp << m_itemWord << m_value1 << m_value2 << m_value3 << m_flag;
    return EncodeData(stream, m_data);
}

int CRVPCachePdu::Decode(ORVDataStream& stream) {
    if (!DecodeHeader(stream))
        return 0;
    stream >> m_sessionId >> m_timeStamp >> m_itemWord >> m_value1 >> m_value2 >> m_value3 >> m_flag;
    return DecodeDone(stream, DecodeData(stream, m_data));
}

int CRVPRequestPdu::Encode(ORVDataStream& stream) {
    if (!EncodeHeader(stream))
        return 0;
    stream << m_value << static_cast<DWORD>(m_entries.size());
    for (const RVPRequestEntry& e : m_entries)
        stream.Write32(e.values, 3);
    return 1;
}

int CRVPRequestPdu::Decode(ORVDataStream& stream) {
    if (!DecodeHeader(stream, false))
        return 0;
    DWORD count = 0;
    stream >> m_value >> count;
    m_entries.clear();
    // With 30 bytes left, at most two entries of 12 bytes fit, so a count of 3 is refused before
    // the resize.
    if (!stream.IsOk() || count > stream.Available() / kEntrySize)
        return 0;
    m_entries.resize(count);
    for (RVPRequestEntry& e : m_entries)
        stream.Read32(e.values, 3);
    return DecodeDone(stream, 1);
}

std::vector<BYTE> EncodePdu(CRVPPdu& pdu) {
    ORVMemoryOutputStream out;
    ORVDataStream stream(&out);
    // An empty result covers a refused Encode, a failed stream and a GetLength that does not match
    // the bytes written.
    if (!pdu.Encode(stream) || !stream.IsOk() || out.GetLength() != pdu.GetLength())
        return {};
    return {out.GetBuffer(), out.GetBuffer() + out.GetLength()};
}

bool DecodePdu(CRVPPdu& pdu, const BYTE* data, DWORD length) {
    ORVMemoryInputStream in(data, length);
    ORVDataStream stream(&in);
    return pdu.Decode(stream) != 0;
}

std::unique_ptr<CRVPPdu> CreatePdu(DWORD kind) {
    switch (kind) {
    case RVP_PDU_INIT_DATA:
        return std::make_unique<CRVPInitDataPdu>();
    case RVP_PDU_USER_DATA:
        return std::make_unique<CRVPUserDataPdu>();
    case RVP_PDU_RAW:
        return std::make_unique<CRVPRawPdu>();
    case RVP_PDU_POSITION:
        return std::make_unique<CRVPPositionPdu>();
    case RVP_PDU_CACHE_UPLOAD:
        return std::make_unique<CRVPCacheUploadPdu>();
    case RVP_PDU_RAW_EX:
        return std::make_unique<CRVPRawExPdu>();
    case RVP_PDU_INDEX:
        return std::make_unique<CRVPIndexPdu>();
    case RVP_PDU_CACHE:
        return std::make_unique<CRVPCachePdu>();
    // CRVPRequestPdu has no kind in this list, so its users construct it themselves.
    default:
        return nullptr;
    }
}
