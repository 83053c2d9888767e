// The enhanced-metafile player's bitmap records: blits, stretched blits, alpha blends and
// device-independent bitmaps become bitmap, pattern-fill and alpha bitmap page objects.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap_builders.h"
#include "emf_player.h"

namespace {

constexpr DWORD kBltInfoHeader = sizeof(BITMAPINFOHEADER);
// Bits shorter than their rows are padded with zeros, but never to more than this.
constexpr uint64_t kBltMaxPaddedBits = 64u << 20;

// Sums past the LONG range are pinned to its ends instead of wrapping round to the other sign.
LONG BltClamp32(int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Each row is rounded up to whole 32-bit words, as DIB rows are stored. A 10 by 3 image at 24 bits
// gives (240 + 31) / 32 = 8 words, so 32 bytes a row and 96 in all. A size or bit count of zero or
// less gives 0, which asks for no padding.
uint64_t BltRowsBytes(int64_t width, int64_t height, int bitCount) {
    if (width <= 0 || height <= 0 || bitCount <= 0) {
        return 0;
    }
    return ((static_cast<uint64_t>(bitCount) * static_cast<uint64_t>(width) + 31) / 32) * 4 *
           static_cast<uint64_t>(height);
}

}  // namespace

// The result holds the position in left and top, but the width and height, not the far edges, in
// right and bottom. Both corners are mapped and then subtracted: x 10 and width 20 under a plain
// doubling give left 20 and right 60 - 20 = 40. A mapping that flips an axis gives a negative
// size.
RECT CPDEmfPlayer::MapDestination(LONG x, LONG y, LONG cx, LONG cy) const {
    const POINT a = MapPoint(POINT{x, y});
    const POINT b = MapPoint(POINT{BltClamp32(int64_t{x} + cx), BltClamp32(int64_t{y} + cy)});
    return RECT{a.x, a.y, BltClamp32(int64_t{b.x} - a.x), BltClamp32(int64_t{b.y} - a.y)};
}

// Copies the record's DIB into buffers that the builders may change. True with both vectors empty
// means that the record carries no bitmap, as a pattern-only blit does; false means that its
// bitmap cannot be used, and the callers then drop the record.
bool CPDEmfPlayer::TakeRecordDib(const PDEmfRecord& r, DWORD usage, DWORD offBmi, DWORD cbBmi, DWORD offBits,
                                 DWORD cbBits, uint64_t minBits, std::vector<BYTE>* head,
                                 std::vector<BYTE>* bits) const {
    head->clear();
    bits->clear();
    if (cbBmi < kBltInfoHeader || cbBits == 0) {
        return true;
    }
    if (!r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) {
        return false;
    }
    BITMAPINFOHEADER h;
    std::memcpy(&h, r.At(offBmi), kBltInfoHeader);
    if (h.biSize < kBltInfoHeader || h.biSize > cbBmi) {
        return false;
    }
    const BYTE* table = r.At(offBmi) + h.biSize;
    const DWORD tableBytes = cbBmi - h.biSize;
    // Here the colour table holds indexes into the selected palette, so a stock palette handle or
    // one that names no palette fails the record.
    if (usage == DIB_PAL_COLORS) {
        const DWORD handle = m_state->palette;
        const CPDMetaObjectEntry* palette = (handle & kPDStockHandleBit) ? nullptr : m_objects.Find(handle);
        if (!palette || palette->kind != kPDMetaKindPalette ||
            !PDResolvePaletteIndexes(h, table, tableBytes, palette->record.data(),
                                     static_cast<DWORD>(palette->record.size()), head)) {
            return false;
        }
    } else {
        DWORD block = 0;
        if (!PDCompactDibHead(r.At(offBmi), cbBmi, head, &block)) {
            return false;
        }
    }
    // When the rows need more than the record holds, the buffer grows to minBits and its tail
    // stays zero. Past the limit the size falls back to cbBits, so a huge declared picture cannot
    // ask for a huge buffer.
    const uint64_t size = minBits > cbBits && minBits <= kBltMaxPaddedBits ? minBits : cbBits;
    bits->assign(static_cast<size_t>(size), 0);
    std::memcpy(bits->data(), r.At(offBits), cbBits);
    return true;
}

void CPDEmfPlayer::OnBitBlt(const PDEmfRecord& r) { OnBlit(r, EMR_BITBLT); }

void CPDEmfPlayer::OnStretchBlt(const PDEmfRecord& r) { OnBlit(r, EMR_STRETCHBLT); }

void CPDEmfPlayer::OnAlphaBlend(const PDEmfRecord& r) { OnBlit(r, EMR_ALPHABLEND); }

void CPDEmfPlayer::OnBlit(const PDEmfRecord& r, DWORD type) {
    if (!r.Has(0, type == EMR_BITBLT ? 52 : 108)) {
        return;
    }
    const DWORD rop = r.Get<DWORD>(40);
    if (type == EMR_ALPHABLEND && rop != kPDAlphaPerPixel) {
        return;
    }
    std::vector<BYTE> head, bits;
    if (!TakeRecordDib(r, r.Get<DWORD>(80), r.Get<DWORD>(84), r.Get<DWORD>(88), r.Get<DWORD>(92), r.Get<DWORD>(96), 0,
                       &head, &bits)) {
        return;
    }
    const RECT d = MapDestination(r.Get<LONG>(24), r.Get<LONG>(28), r.Get<LONG>(32), r.Get<LONG>(36));
    Attributes a;
    // The result is not tested, because a blit can go ahead without a brush.
    CollectBrush(m_state->brush, &a, false);
    PDBitmapCall c;
    c.x = d.left;
    c.y = d.top;
    c.width = d.right;
    c.height = d.bottom;
    c.background = m_state->backgroundColor;
    c.text = m_state->textColor;
    c.rop = rop;
    c.brushKind = a.a.brushKind;
    c.brush = a.a.brush;
    c.brushBytes = a.a.brushBytes;
    c.srcX = r.Get<LONG>(44);
    c.srcY = r.Get<LONG>(48);
    if (!head.empty()) {
        // The call only points into head, bits and a, so these locals have to live until the
        // builder returns.
        c.header = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
        c.bits = bits.data();
        c.bitsBytes = static_cast<DWORD>(bits.size());
    }
    // The plain blit record has no source size, so srcWidth and srcHeight keep their 0.
    if (type == EMR_BITBLT) {
        BuildBitmapObject(c, m_doc, m_target);
        return;
    }
    c.srcWidth = r.Get<LONG>(100);
    c.srcHeight = r.Get<LONG>(104);
    if (type == EMR_STRETCHBLT) {
        BuildStretchBitmapObject(c, m_doc, m_target);
    } else {
        BuildAlphaBitmapObject(c, m_doc, m_target);
    }
}

void CPDEmfPlayer::OnSetDIBitsToDevice(const PDEmfRecord& r) {
    if (!r.Has(0, 68)) {
        return;
    }
    const LONG srcWidth = r.Get<LONG>(40), srcHeight = r.Get<LONG>(44);
    std::vector<BYTE> head, bits;
    if (!TakeRecordDib(r, r.Get<DWORD>(64), r.Get<DWORD>(48), r.Get<DWORD>(52), r.Get<DWORD>(56), r.Get<DWORD>(60), 0,
                       &head, &bits)) {
        return;
    }
    // The record has no destination size, so the source size is mapped in its place. It names no
    // raster operation either, and rop keeps its SRCCOPY.
    const RECT d = MapDestination(r.Get<LONG>(24), r.Get<LONG>(28), srcWidth, srcHeight);
    PDBitmapCall c;
    c.x = d.left;
    c.y = d.top;
    c.width = d.right;
    c.height = d.bottom;
    c.background = m_state->backgroundColor;
    c.text = m_state->textColor;
    c.srcX = r.Get<LONG>(32);
    c.srcY = r.Get<LONG>(36);
    if (!head.empty()) {
        c.header = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
        c.bits = bits.data();
        c.bitsBytes = static_cast<DWORD>(bits.size());
    }
    BuildDibToDeviceObject(c, m_doc, m_target);
}

void CPDEmfPlayer::OnStretchDIBits(const PDEmfRecord& r) {
    if (!r.Has(0, 80)) {
        return;
    }
    const LONG srcWidth = r.Get<LONG>(40), srcHeight = r.Get<LONG>(44);
    const DWORD offBmi = r.Get<DWORD>(48), cbBmi = r.Get<DWORD>(52);
    uint64_t minBits = 0;
    // The bit count stands 14 bytes into the header and is read before TakeRecordDib checks the
    // block, so the header's place in the record is tested first.
    if (cbBmi >= kBltInfoHeader && r.Has(offBmi, kBltInfoHeader)) {
        minBits = BltRowsBytes(srcWidth, srcHeight, r.Get<WORD>(offBmi + 14));
    }
    std::vector<BYTE> head, bits;
    if (!TakeRecordDib(r, r.Get<DWORD>(64), offBmi, cbBmi, r.Get<DWORD>(56), r.Get<DWORD>(60), minBits, &head,
                       &bits)) {
        return;
    }
    const RECT d = MapDestination(r.Get<LONG>(24), r.Get<LONG>(28), r.Get<LONG>(72), r.Get<LONG>(76));
    Attributes a;
    CollectBrush(m_state->brush, &a, false);
    PDBitmapCall c;
    c.x = d.left;
    c.y = d.top;
    c.width = d.right;
    c.height = d.bottom;
    c.background = m_state->backgroundColor;
    c.text = m_state->textColor;
    c.rop = r.Get<DWORD>(68);
    c.brushKind = a.a.brushKind;
    c.brush = a.a.brush;
    c.brushBytes = a.a.brushBytes;
    c.srcX = r.Get<LONG>(32);
    c.srcY = r.Get<LONG>(36);
    c.srcWidth = srcWidth;
    c.srcHeight = srcHeight;
    if (!head.empty()) {
        c.header = reinterpret_cast<BITMAPINFOHEADER*>(head.data());
        c.bits = bits.data();
        c.bitsBytes = static_cast<DWORD>(bits.size());
    }
    BuildStretchDibObject(c, m_doc, m_target);
}
