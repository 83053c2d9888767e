/*
 * Decodes replay messages from raw little-endian bytes into message structures, refusing input
 * whose lengths do not add up. Each entry point wraps the buffer in a Reader, takes the header
 * first, then the fields in wire order, and succeeds only if the declared body is used up exactly.
 * User data goes further: its blocks carry handles, through which CopyBlock copies records out of
 * the shared RVPAddressTable. A refused message can leave the output partly filled, so callers may
 * use it only after true.
 */
#include "pdu_reader.h"

#include <cstring>

#include "address_table.h"

namespace {

// A bounded little-endian reader over one message.
class Reader {
public:
    // Borrows the buffer, which must outlive the reader; a null pointer counts as an empty
    // message.
    Reader(const BYTE* data, DWORD length) : m_data(data), m_left(data ? length : 0) {}

    // Failure is sticky: after one short read each later read yields 0, so callers can read
    // several fields and test once.
    bool Ok() const { return m_ok; }
    DWORD Left() const { return m_left; }

    BYTE U8() { return static_cast<BYTE>(Value(1)); }
    WORD U16() { return static_cast<WORD>(Value(2)); }
    DWORD U32() { return static_cast<DWORD>(Value(4)); }

    // Exactly `n` bytes, refused when fewer are left.
    bool Bytes(DWORD n, std::vector<BYTE>& out) {
        if (!m_ok || n > m_left)
            return m_ok = false;
        out.assign(m_data, m_data + n);
        Skip(n);
        return true;
    }

    // The version and the length of the rest; the length counts its own four bytes and
    // must lie within the message.
    bool Header(WORD& version) {
        version = U16();
        const DWORD length = U32();
        if (!m_ok || length < 4 || length - 4 > m_left)
            return m_ok = false;
        // From here Left() counts only the declared body: a length of 12 leaves 8 bytes, and
        // anything beyond them is ignored.
        m_left = length - 4;
        return true;
    }

private:
    DWORD Value(DWORD width) {
        if (!m_ok || m_left < width) {
            m_ok = false;
            return 0;
        }
        DWORD v = 0;
        // Lowest byte first: 34 12 gives 0x1234. The cast keeps a high byte from being shifted
        // into the sign bit of an int.
        for (DWORD i = 0; i < width; ++i)
            v |= static_cast<DWORD>(m_data[i]) << (8 * i);
        Skip(width);
        return v;
    }
    // Does no check itself; n must not exceed m_left, or the count would wrap.
    void Skip(DWORD n) {
        m_data += n;
        m_left -= n;
    }

    const BYTE* m_data;
    DWORD m_left;
    bool m_ok = true;
};

// A data-length field and its data; a zero length is no message.
bool ReadData(Reader& r, std::vector<BYTE>& out) {
    const DWORD n = r.U32();
    return r.Ok() && n != 0 && r.Bytes(n, out);
}

DWORD Le32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
           static_cast<DWORD>(p[3]) << 24;
}

bool CopyBlock(DWORD timeStamp, WORD recordCount, WORD applyCount, WORD firstCount, WORD secondCount,
               DWORD handle, CRVPUserBlockCopy& block) {
    block.timeStamp = timeStamp;
    block.recordCount = recordCount;
    block.applyCount = applyCount;
    block.firstCount = firstCount;
    block.secondCount = secondCount;
    // Without records the handle is never looked up, so its value does not matter.
    if (recordCount == 0)
        return true;
    const RVPAddressTable& table = RVPAddressTable::Instance();
    DWORD size = 0;
    const DWORD need = static_cast<DWORD>(recordCount) * CRVPUserRecord::kSize;
    // The size the handle names bounds the copy before anything is allocated.
    if (!table.Lookup(handle, size) || size < need)
        return false;
    std::vector<BYTE> raw(need);
    if (!table.Read(handle, 0, raw.data(), need))
        return false;
    block.records.resize(recordCount);
    for (DWORD i = 0; i < recordCount; ++i) {
        // The offsets below reach byte 155, so kSize must be at least 156.
        const BYTE* p = raw.data() + static_cast<size_t>(i) * CRVPUserRecord::kSize;
        CRVPUserRecord& rec = block.records[i];
        rec.userId = Le32(p);
        rec.flags = Le32(p + 4);
        std::memcpy(rec.name, p + 8, CRVPUserRecord::kTextSize);
        std::memcpy(rec.text, p + 72, CRVPUserRecord::kTextSize);
        rec.value = Le32(p + 140);
        const DWORD extraHandle = Le32(p + 148);
        const DWORD extraLength = Le32(p + 152);
        // A record without extra data is valid and keeps `extra` empty.
        if (extraHandle == 0 || extraLength == 0)
            continue;
        DWORD extraSize = 0;
        // extraLength comes from the record itself, so it is held against the table's size before
        // the resize. One bad extra rejects the whole message.
        if (!table.Lookup(extraHandle, extraSize) || extraSize < extraLength)
            return false;
        rec.extra.resize(extraLength);
        if (!table.Read(extraHandle, 0, rec.extra.data(), extraLength))
            return false;
    }
    return true;
}

}  // namespace

namespace {

// The header and the fields that data and cached data share.
bool ReadItemHead(Reader& r, CRVPRawMsg& out) {
    if (!r.Header(out.version))
        return false;
    out.sessionId = r.U32();
    out.timeStamp = r.U32();
    out.itemWord = r.U16();
    return r.Ok();
}

}  // namespace

bool RVPReadRaw(const BYTE* data, DWORD length, CRVPRawMsg& out) {
    Reader r(data, length);
    return ReadItemHead(r, out) && ReadData(r, out.data) && r.Left() == 0;
}

bool RVPReadCache(const BYTE* data, DWORD length, CRVPCacheMsg& out) {
    Reader r(data, length);
    if (!ReadItemHead(r, out))
        return false;
    // These reads need no check of their own, since ReadData tests Ok() afterwards.
    for (DWORD& v : out.values)
        v = r.U32();
    out.flag = r.U8();
    return ReadData(r, out.data) && r.Left() == 0;
}

bool RVPReadInitData(const BYTE* data, DWORD length, CRVPInitDataMsg& out) {
    Reader r(data, length);
    WORD version = 0;
    if (!r.Header(version))
        return false;
    out.sessionType = r.U32();
    out.itemValue = r.U32();
    out.lastItem = r.U8();
    return ReadData(r, out.data) && r.Left() == 0;
}

bool RVPReadPosition(const BYTE* data, DWORD length, CRVPPositionMsg& out) {
    Reader r(data, length);
    WORD version = 0;
    if (!r.Header(version))
        return false;
    out.sessionId = r.U32();
    out.position = r.U32();
    // Both tests are needed: with a 4-byte body the session id uses everything, the position read
    // fails, and Left() is still 0.
    return r.Ok() && r.Left() == 0;
}

bool RVPReadUserData(const BYTE* data, DWORD length, CRVPUserDataMsg& out) {
    constexpr DWORD kBlockSize = 16;
    Reader r(data, length);
    if (!r.Header(out.version))
        return false;
    out.tokenTime = r.U32();
    out.recordStart = r.U32();
    out.recordEnd = r.U32();
    out.scopeStart = r.U32();
    out.scopeEnd = r.U32();
    const DWORD count = r.U32();
    out.blocks.clear();
    // Dividing avoids the overflow that count * kBlockSize could have, and ties the resize to the
    // bytes really present. A count of 3 needs exactly 48 bytes left; the loop then consumes them
    // all, so no final Left() test follows.
    if (!r.Ok() || count != r.Left() / kBlockSize || r.Left() % kBlockSize != 0)
        return false;
    out.blocks.resize(count);
    for (CRVPUserBlockCopy& block : out.blocks) {
        const DWORD stamp = r.U32();
        const WORD records = r.U16();
        const WORD apply = r.U16();
        const WORD first = r.U16();
        const WORD second = r.U16();
        const DWORD handle = r.U32();
        if (!r.Ok() || !CopyBlock(stamp, records, apply, first, second, handle, block))
            return false;
    }
    return true;
}
