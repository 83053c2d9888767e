// Bitmap glyphs of the recorder: the strikes a font is recorded at, the images the host renders
// for them, coded as bits or runs behind a small header in the glyph program section, and the
// strikes' character tables in the swap file.
#include "font_recorder.h"

#include "recorder_swap.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Images this large (header included) are left out: their size would not fit the tables.
constexpr int64_t kBmLargestImage = 0x10000;
// Program offsets take at most three bytes in the character tables, so the section may not grow
// past what they reach.
constexpr int64_t kBmSectionLimit = 0xFFFFFF;
// A 16.16 value within this of a whole pixel counts as whole.
constexpr LONG kBmWholeBelow = 128;
// Together the two bounds cover exactly the values BmFine rounds to a multiple of 256. One pixel
// plus 127 gives 256, one pixel plus 128 gives 257.
constexpr LONG kBmWholeAbove = 127;
// Escapements closer than this to the one the set width gives are not written.
constexpr int64_t kBmEscapementSlack = 512;

// High byte first, cut to width bytes. Negative positions and escapements keep their two's
// complement form.
void BmPut(std::vector<BYTE>& out, int64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        out.push_back(static_cast<BYTE>(static_cast<uint64_t>(v) >> (8 * i)));
    }
}

// 1/256 pixel from 16.16, rounded.
int64_t BmFine(LONG v) { return (int64_t(v) + 128) >> 8; }

// The whole pixel a 16.16 value stands on, or false when it has a fraction.
bool BmWhole(LONG v, int64_t* whole) {
    // Rounds to the nearest pixel, so a value just below a whole one counts as well: 0xFFFF80
    // gives 256 with a rest of -128.
    const int64_t w = (int64_t(v) + 0x8000) >> 16;
    const int64_t rest = int64_t(v) - w * 65536;
    *whole = w;
    return rest >= -kBmWholeBelow && rest <= kBmWholeAbove;
}

bool BmFits(int64_t v, int64_t low, int64_t high) { return v >= low && v <= high; }

// The image read row by row as alternating runs, white first.
std::vector<std::pair<int64_t, int64_t>> BmRuns(const PDBitmapGlyphRecord& r, const BYTE* image) {
    // Width and height must not be negative, which RecordBitmapGlyph checks. Rows are padded to
    // the alignment in bytes: 10 pixels at alignment 2 occupy 16 bits. The padding is never read
    // as pixels.
    const int64_t width = r.width;
    const int64_t height = r.height;
    // Bits per row as given: rows run on bit by bit without an alignment.
    const int64_t rowBits =
        r.rowAlignment == 0 ? width : ((width + 8 * r.rowAlignment - 1) / (8 * r.rowAlignment)) * 8 * r.rowAlignment;
    std::vector<std::pair<int64_t, int64_t>> runs;
    int64_t white = 0;
    int64_t black = 0;
    for (int64_t k = 0; k < height; ++k) {
        // With rowOrder 1 the stored rows are taken from the last to the first, so the runs come
        // out in the other vertical order.
        const int64_t row = r.rowOrder == 1 ? height - 1 - k : k;
        for (int64_t c = 0; c < width; ++c) {
            const int64_t bit = row * rowBits + c;
            // The leftmost pixel is the high bit of its byte.
            const bool set = ((image[bit >> 3] >> (7 - (bit & 7))) & 1) != 0;
            const bool ink = r.polarity == 1 ? set : !set;
            if (ink) {
                ++black;
            } else {
                // A pair is closed when white follows black, so runs go on across row ends. The
                // pixels 001110 give (2,3) and (1,0).
                if (black) {
                    runs.emplace_back(white, black);
                    white = black = 0;
                }
                ++white;
            }
        }
    }
    // The last pair is still open here. An image without pixels has none and yields an empty list.
    if (white || black) {
        runs.emplace_back(white, black);
    }
    return runs;
}

// Runs as bytes: nibble pairs (limit 15) or byte pairs (limit 255), long runs split.
std::vector<BYTE> BmRunBytes(const std::vector<std::pair<int64_t, int64_t>>& runs, bool nibbles) {
    const int64_t most = nibbles ? 15 : 255;
    std::vector<BYTE> out;
    auto pair = [&](int64_t w, int64_t b) {
        if (nibbles) {
            out.push_back(static_cast<BYTE>(w * 16 + b));
        } else {
            out.push_back(static_cast<BYTE>(w));
            out.push_back(static_cast<BYTE>(b));
        }
    };
    for (auto [white, black] : runs) {
        // A full white count with zero black lets the white go on in the next pair. In nibbles, 20
        // white and 40 black become (15,0), (5,15), (0,15), (0,10), or the bytes F0 5F 0F 0A.
        while (white > most) {
            pair(most, 0);
            white -= most;
        }
        while (black > most) {
            pair(white, most);
            // The white went out with the first part of the black, so the following parts must
            // start with none.
            white = 0;
            black -= most;
        }
        pair(white, black);
    }
    return out;
}

// The ink as plain bits, first pixel in the high bit, rows running on.
std::vector<BYTE> BmBits(const std::vector<std::pair<int64_t, int64_t>>& runs, int64_t pixels) {
    // Rounded up to whole bytes and cleared, so white needs no writing and the unused bits at the
    // end stay zero. pixels must be the sum of the runs.
    std::vector<BYTE> out(static_cast<size_t>((pixels + 7) / 8), 0);
    int64_t at = 0;
    for (auto [white, black] : runs) {
        at += white;
        for (int64_t i = 0; i < black; ++i, ++at) {
            out[static_cast<size_t>(at >> 3)] |= static_cast<BYTE>(0x80 >> (at & 7));
        }
    }
    return out;
}

}  // namespace

std::vector<std::pair<POINT, int>> CPDRecorderEngine::Strikes() const {
    std::vector<std::pair<POINT, int>> out;
    for (const Strike& s : m_strikes) {
        out.emplace_back(POINT{s.x, s.y}, static_cast<int>(s.chars.size()));
    }
    return out;
}

// Asks the host for one image per strike in use that lacks this code. The callback is expected to
// answer through RecordBitmapGlyph, which files the image by the strike and code set here.
int CPDRecorderEngine::RecordBitmaps(WORD code) {
    for (size_t i = 0; i < m_strikes.size(); ++i) {
        if (!m_strikes[i].used || m_strikes[i].chars.count(code)) {
            continue;
        }
        m_inBitmap = true;
        m_bitmapStrike = static_cast<int>(i);
        m_bitmapCode = code;
        const int failed = m_bitmapRender(this, code, m_strikes[i].x, m_strikes[i].y, m_bitmapUser);
        // Reset before the result is looked at, so a failed render does not leave the recorder
        // accepting images.
        m_inBitmap = false;
        m_bitmapStrike = -1;
        if (failed) {
            return kPDRecBitmapFailed;
        }
    }
    return 0;
}

// Adds bytes to the end of the glyph program section, in memory or in the swap file, and gives
// back their offset from the section's start.
int CPDRecorderEngine::AppendToSection(const std::vector<BYTE>& bytes, int* offset) {
    if (m_sectionSize + static_cast<int64_t>(bytes.size()) > kBmSectionLimit) {
        return kPDRecTooLarge;
    }
    if (m_swap && !m_swapped) {
        // A negative answer means the bytes do not fit. Each round swaps something out and tries
        // again, and once the section itself has moved to the file no memory is needed for it.
        while (!m_swapped && m_arena.BottomTake(static_cast<int64_t>(bytes.size())) < 0) {
            if (int error = SwapOut()) return error;
        }
    }
    *offset = static_cast<int>(m_sectionSize);
    if (m_swapped) {
        // The same part of the swap file that End reads the section from.
        if (int error = m_swap->Write(0, bytes.data(), static_cast<int>(bytes.size()), m_sectionSize)) {
            return error;
        }
    } else {
        m_programs.insert(m_programs.end(), bytes.begin(), bytes.end());
    }
    // Raised only after the bytes are stored, so an error leaves the next offset unchanged.
    m_sectionSize += static_cast<int64_t>(bytes.size());
    return 0;
}

// Accepted only while RecordBitmaps is asking for an image. The record is checked even when image
// is null; a null image then counts as success and nothing is stored.
int CPDRecorderEngine::RecordBitmapGlyph(const PDBitmapGlyphRecord& record, const BYTE* image) {
    if (!m_open || !m_inBitmap) {
        return kPDRecWrongState;
    }
    const SHORT align = record.rowAlignment;
    if ((record.polarity != 0 && record.polarity != 1) || (align != 0 && align != 1 && align != 2 && align != 4) ||
        (record.rowOrder != 0 && record.rowOrder != 1) || record.width < 0 || record.height < 0) {
        return kPDRecBadBitmapGlyph;
    }
    if (!image) {
        return 0;
    }
    // A code gets one image per strike, so a second call after a stored image is turned down.
    if (m_bitmapStrike < 0 || static_cast<size_t>(m_bitmapStrike) >= m_strikes.size() ||
        m_strikes[static_cast<size_t>(m_bitmapStrike)].chars.count(m_bitmapCode)) {
        return kPDRecBitmapNotTaken;
    }
    const Strike& strike = m_strikes[static_cast<size_t>(m_bitmapStrike)];

    // The format byte first: position, size, escapement and image form in two bits each.
    std::vector<BYTE> head(1, 0);
    int64_t wx = 0;
    int64_t wy = 0;
    const bool wholeX = BmWhole(record.x, &wx);
    const bool wholeY = BmWhole(record.y, &wy);
    // Whole positions from -8 to 7 share one byte, so x -1 and y 3 give 0xF3. Up to a signed byte
    // each they take two.
    if (wholeX && wholeY) {
        if (BmFits(wx, -8, 7) && BmFits(wy, -8, 7)) {
            head.push_back(static_cast<BYTE>((wx << 4) | (wy & 15)));
        } else if (BmFits(wx, -128, 127) && BmFits(wy, -128, 127)) {
            head[0] |= 1;
            BmPut(head, wx, 1), BmPut(head, wy, 1);
        } else {
            // Whole values outside a signed byte skip the two-byte form, since 16 bits in units of
            // 1/256 reach no further than that byte does.
            head[0] |= 3;
            BmPut(head, BmFine(record.x), 3), BmPut(head, BmFine(record.y), 3);
        }
    } else if (BmFits(BmFine(record.x), -32768, 32767) && BmFits(BmFine(record.y), -32768, 32767)) {
        head[0] |= 2;
        BmPut(head, BmFine(record.x), 2), BmPut(head, BmFine(record.y), 2);
    } else {
        head[0] |= 3;
        BmPut(head, BmFine(record.x), 3), BmPut(head, BmFine(record.y), 3);
    }
    const int w = record.width;
    const int h = record.height;
    // Size form 0 needs both sides to be zero. An image with just one empty side still has its
    // size written.
    if (w == 0 && h == 0) {
        // Nothing written.
    } else if (w <= 15 && h <= 15) {
        head[0] |= 1 << 2;
        // An image of 12 by 9 becomes the single byte 0xC9.
        head.push_back(static_cast<BYTE>(w * 16 + h));
    } else if (w <= 255 && h <= 255) {
        head[0] |= 2 << 2;
        BmPut(head, w, 1), BmPut(head, h, 1);
    } else {
        head[0] |= 3 << 2;
        BmPut(head, w, 2), BmPut(head, h, 2);
    }
    // The escapement the character's set width gives at this strike.
    auto known = m_chars.find(m_bitmapCode);
    // A code without a character record counts as having no set width, so any escapement beyond
    // the slack is written out.
    const int64_t setWidth = known != m_chars.end() ? known->second.setWidth : 0;
    const bool vertical = m_direction == 2;
    const int64_t ppem = vertical ? strike.y : strike.x;
    // In 16.16, multiplied before the division to keep the fraction. A set width of 500 at
    // resolution 1000 and 12 pixels per em gives 393216, which is 6 pixels.
    const int64_t expected = m_metricsRes > 0 ? setWidth * ppem * 65536 / m_metricsRes : 0;
    const int64_t given = vertical ? record.escapementY : record.escapementX;
    if (std::llabs(given - expected) > kBmEscapementSlack) {
        const LONG v = record.escapementX != 0 ? record.escapementX : record.escapementY;
        // The bounds are -128 and just under 128 pixels in 16.16. Beyond them the value needs
        // three bytes in units of 1/256.
        if (!BmFits(v, -0x800000, 0x7FFFFF)) {
            head[0] |= 3 << 4;
            BmPut(head, BmFine(v), 3);
        } else if (v & 0xFFFF) {
            // A fraction takes two bytes: 7.5 pixels is 0x78000 and is written as 07 80. Whole
            // pixels need one byte.
            head[0] |= 2 << 4;
            BmPut(head, BmFine(v), 2);
        } else {
            head[0] |= 1 << 4;
            BmPut(head, v >> 16, 1);
        }
    }
    // The smallest of the three image forms; ties go to plain bits, then nibble runs. Readers
    // (FreeType's among them) refuse a run image that packs more than 15 pixels (nibble runs)
    // or 255 pixels (byte runs) per byte of the whole image, so such a form is passed over.
    const auto runs = BmRuns(record, image);
    const int64_t pixels = int64_t(record.width) * record.height;
    std::vector<BYTE> body = BmBits(runs, pixels);
    int form = 0;
    const auto readable = [&](const std::vector<BYTE>& runBytes, int64_t perByte) {
        // head must still be without the image here, because its size is counted next to the run
        // bytes. For that reason the body is appended only after the form is chosen.
        return pixels <= perByte * static_cast<int64_t>(head.size() + runBytes.size());
    };
    // A blank image of 40 by 40 takes 200 bytes as bits, 107 as nibble runs and 14 as byte runs.
    // With a head of 4 bytes both run forms pass the check, and form 2 wins.
    std::vector<BYTE> nibbles = BmRunBytes(runs, true);
    if (nibbles.size() < body.size() && readable(nibbles, 15)) {
        body.swap(nibbles);
        form = 1;
    }
    std::vector<BYTE> bytes = BmRunBytes(runs, false);
    if (bytes.size() < body.size() && readable(bytes, 255)) {
        body.swap(bytes);
        form = 2;
    }
    head[0] |= static_cast<BYTE>(form << 6);
    head.insert(head.end(), body.begin(), body.end());
    // The image is skipped without an error and the code gets no entry in the strike.
    if (static_cast<int64_t>(head.size()) >= kBmLargestImage) {
        return 0;
    }
    // Its entry in the strike's table first: making room may swap the tables out.
    while (m_arena.TopTake(kCharRecordBytes) < 0) {
        if (int error = SwapOut()) return error;
    }
    m_arena.NoteLowestTop();
    int offset = 0;
    if (int error = AppendToSection(head, &offset)) {
        return error;
    }
    // Bitmap images count towards the largest glyph program that the header announces.
    m_largestProgram = std::max(m_largestProgram, static_cast<int>(head.size()));
    // Filed last, so a failed append leaves no entry pointing at bytes that were never stored.
    m_strikes[static_cast<size_t>(m_bitmapStrike)].chars[m_bitmapCode] =
        BitmapChar{static_cast<int>(head.size()), offset};
    return 0;
}

// Flattens the strikes into the form ParseStrikes reads: a four-byte count, then 13 bytes per
// strike and 10 per character. One strike with two characters makes 37 bytes. The two methods must
// change together.
std::vector<BYTE> CPDRecorderEngine::StrikeImage() const {
    std::vector<BYTE> out;
    BmPut(out, static_cast<int64_t>(m_strikes.size()), 4);
    for (const Strike& s : m_strikes) {
        BmPut(out, s.x, 4), BmPut(out, s.y, 4), BmPut(out, s.used ? 1 : 0, 1);
        BmPut(out, static_cast<int64_t>(s.chars.size()), 4);
        for (const auto& [code, c] : s.chars) {
            BmPut(out, code, 2), BmPut(out, c.size, 4), BmPut(out, c.offset, 4);
        }
    }
    return out;
}

// Returns false on an image that is cut short, too long or has impossible counts. The strikes are
// built aside, so m_strikes keeps its content in that case.
bool CPDRecorderEngine::ParseStrikes(const std::vector<BYTE>& image) {
    size_t at = 0;
    auto get = [&](int width, int64_t* v) {
        // at never passes the end, so the subtraction cannot wrap. A failed read leaves at where
        // it was.
        if (image.size() - at < static_cast<size_t>(width)) return false;
        uint64_t u = 0;
        for (int i = 0; i < width; ++i) u = (u << 8) | image[at++];
        *v = static_cast<int64_t>(u);
        return true;
    };
    int64_t count = 0;
    // Each strike takes at least 13 bytes, so a count the image cannot hold is refused before
    // memory is set aside for it.
    if (!get(4, &count) || count < 0 || static_cast<size_t>(count) > image.size() / 13) return false;
    std::vector<Strike> strikes(static_cast<size_t>(count));
    for (Strike& s : strikes) {
        int64_t x = 0, y = 0, used = 0, n = 0;
        // The same guard for characters, measured against the bytes still unread.
        if (!get(4, &x) || !get(4, &y) || !get(1, &used) || !get(4, &n) || n < 0 ||
            static_cast<size_t>(n) > (image.size() - at) / 10) {
            return false;
        }
        s.x = static_cast<int>(x), s.y = static_cast<int>(y), s.used = used != 0;
        for (int64_t i = 0; i < n; ++i) {
            int64_t code = 0, size = 0, offset = 0;
            if (!get(2, &code) || !get(4, &size) || !get(4, &offset)) return false;
            s.chars[static_cast<WORD>(code)] = BitmapChar{static_cast<int>(size), static_cast<int>(offset)};
        }
    }
    if (at != image.size()) return false;
    // Replaces the whole list, so a reference to a strike taken earlier is no longer valid.
    m_strikes = std::move(strikes);
    return true;
}

void CPDRecorderEngine::AssembleBitmapTables(std::vector<BYTE>* tables, std::vector<BYTE>* items, int* itemCount,
                                             int64_t* largestTable) const {
    // An item's size is one byte. A strike takes at most 13 bytes, so 19 of them make 5 + 247 =
    // 252, while 20 would need 265.
    constexpr size_t kStrikesPerItem = 19;
    tables->clear(), items->clear();
    *itemCount = 0;
    *largestTable = 0;
    // Leaves empty outputs and an item count of zero, so AssemblePhysical adds no bitmap items.
    if (m_strikes.empty()) {
        return;
    }
    struct Placed {
        BYTE flags = 0;
        int64_t offset = 0;
        int64_t size = 0;
    };
    std::vector<Placed> placed;
    for (const Strike& s : m_strikes) {
        Placed p;
        for (const auto& [code, c] : s.chars) {
            // The field widths hold for the whole strike: one code above 0xFF makes all its codes
            // two bytes wide.
            p.flags |= static_cast<BYTE>((code > 0xFF ? 1 : 0) | (c.size > 0xFF ? 2 : 0) | (c.offset > 0xFFFF ? 4 : 0));
        }
        p.offset = static_cast<int64_t>(tables->size());
        for (const auto& [code, c] : s.chars) {
            BmPut(*tables, code, (p.flags & 1) ? 2 : 1);
            // Two bytes are enough, as RecordBitmapGlyph leaves out images of 0x10000 bytes or
            // more.
            BmPut(*tables, c.size, (p.flags & 2) ? 2 : 1);
            BmPut(*tables, c.offset, (p.flags & 4) ? 3 : 2);
        }
        p.size = static_cast<int64_t>(tables->size()) - p.offset;
        *largestTable = std::max(*largestTable, p.size);
        placed.push_back(p);
    }
    const int64_t total = static_cast<int64_t>(tables->size());
    // More than 19 strikes are spread over several items: 38 make two, each with flags worked out
    // from its own strikes.
    for (size_t first = 0; first < m_strikes.size(); first += kStrikesPerItem) {
        const size_t last = std::min(m_strikes.size(), first + kStrikesPerItem);
        // Offsets run through the tables of all strikes, so their width follows the total and not
        // this item's share.
        BYTE flags = total > 0xFFFF ? 8 : 0;
        for (size_t i = first; i < last; ++i) {
            const Strike& s = m_strikes[i];
            flags |= static_cast<BYTE>((s.x > 0xFF ? 1 : 0) | (s.y > 0xFF ? 2 : 0) | (placed[i].size > 0xFFFF ? 4 : 0) |
                                       (s.chars.size() > 0xFF ? 16 : 0));
        }
        // Must agree with the fields written in the loop below, since the size byte goes out
        // first.
        const int perStrike = ((flags & 1) ? 2 : 1) + ((flags & 2) ? 2 : 1) + 1 + ((flags & 4) ? 3 : 2) +
                              ((flags & 8) ? 3 : 2) + ((flags & 16) ? 2 : 1);
        // The 5 covers the three-byte total, the flags and the strike count; the size and type
        // bytes are not counted. Two strikes with narrow fields take 8 bytes each, giving 21.
        items->push_back(static_cast<BYTE>(5 + static_cast<int>(last - first) * perStrike));
        items->push_back(1);
        BmPut(*items, total, 3);
        items->push_back(flags);
        items->push_back(static_cast<BYTE>(last - first));
        for (size_t i = first; i < last; ++i) {
            const Strike& s = m_strikes[i];
            BmPut(*items, s.x, (flags & 1) ? 2 : 1);
            BmPut(*items, s.y, (flags & 2) ? 2 : 1);
            items->push_back(placed[i].flags);
            BmPut(*items, placed[i].size, (flags & 4) ? 3 : 2);
            // Counted from the start of this font's tables, which Assemble places directly behind
            // its record.
            BmPut(*items, placed[i].offset, (flags & 8) ? 3 : 2);
            BmPut(*items, static_cast<int64_t>(s.chars.size()), (flags & 16) ? 2 : 1);
        }
        ++*itemCount;
    }
}
