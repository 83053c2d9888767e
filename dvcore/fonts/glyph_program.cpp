/*
 * Turns a recorded glyph, or a list of references to stored programs, into one of two byte
 * encodings: a byte-aligned standard form and a denser nibble form. Both glyph encoders write
 * flags, counts, controlled coordinates and the optional extra items first, then walk the
 * operations once in order. Each point is coded against the pen position left by the one before,
 * so the writers carry that position along and must update it for each point they code. Choosing a
 * form and writing its argument are separate steps, because the forms go into the stream ahead of
 * the arguments. The compound encoders share the big-endian helper but pack scale, shift, size and
 * offset by their own rules.
 */
#include "glyph_program.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The one-byte line codes 0x20 and 0x30 carry the table index in their low nibble, so only indexes
// 0 to 15 fit.
constexpr int kGpShortcutIndexes = 16;
// The long curve code stores 8 + depth in its high nibble, so 7 is the largest depth that fits (8
// + 7 = 15).
constexpr int kGpMaxDepth = 7;
constexpr BYTE kGpExtraItemsFlag = 0x08;

// Appends the low width bytes of v, most significant first; higher bits are dropped. Callers cast
// negative values to uint16_t, so -2 in two bytes becomes FF FE.
void GpPut(std::vector<BYTE>& out, uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Gives the first match, so of two equal edges the lower index is used, and -1 when v is not in
// the table.
int GpIndexOf(const std::vector<LONG>& table, LONG v) {
    auto at = std::find(table.begin(), table.end(), v);
    return at == table.end() ? -1 : static_cast<int>(at - table.begin());
}

}  // namespace

// Builds a count byte followed by items, each laid out as data length, item type, data. out[0] is
// the running item count.
std::vector<BYTE> PDGlyphExtraItems(const PDGlyphShape& s) {
    constexpr BYTE kSecondaryItem = 1, kOffsetItem = 2;
    constexpr size_t kMostOffsetBytes = 240;
    std::vector<BYTE> out{0};
    if (!s.xSecondary.empty() || !s.ySecondary.empty()) {
        std::vector<BYTE> d;
        for (const std::vector<LONG>* axis : {&s.xSecondary, &s.ySecondary}) {
            // The count is in pairs while every value is written, so the list must hold whole
            // pairs. For x {10, 20} and no y the data is 01 00 0A 00 14 00.
            d.push_back(static_cast<BYTE>(axis->size() / 2));
            for (LONG v : *axis) GpPut(d, static_cast<uint16_t>(v), 2);
        }
        out.push_back(static_cast<BYTE>(d.size())), out.push_back(kSecondaryItem);
        out.insert(out.end(), d.begin(), d.end());
        ++out[0];
    }
    // Offsets that are all zero need no item, so a non-empty list alone is not enough to write
    // one.
    auto anyOffset = [](const std::vector<PDGlyphShape::Offsets>& v) {
        return std::any_of(v.begin(), v.end(), [](const PDGlyphShape::Offsets& o) { return o.lower || o.upper; });
    };
    if (anyOffset(s.xOffsets) || anyOffset(s.yOffsets)) {
        std::vector<BYTE> d;
        bool full = false;
        for (const std::vector<PDGlyphShape::Offsets>* axis : {&s.xOffsets, &s.yOffsets}) {
            // Remembered as an index because d may reallocate while it grows; the count behind it
            // is raised for each entry stored.
            const size_t countAt = d.size();
            d.push_back(0);
            int previous = 0;
            for (int j = 0; j < static_cast<int>(axis->size()) && !full; ++j) {
                // The lower reach is stored as a negative value and the upper as a positive one,
                // so a single signed number tells which side it belongs to. Zero reaches are
                // skipped, which also frees the value 0 as a marker below.
                for (const int v : {-int((*axis)[static_cast<size_t>(j)].lower), int((*axis)[static_cast<size_t>(j)].upper)}) {
                    if (v == 0) continue;
                    std::vector<BYTE> e;
                    // Short entry: the step from the last stored index in the high nibble, the
                    // signed value in the low one. Index 3 after 0 with value -2 gives 0x3E. A
                    // step below 8 keeps the top bit clear, which sets it apart from the long
                    // entries.
                    if (j - previous < 8 && v >= -8 && v <= 7) {
                        e.push_back(static_cast<BYTE>((j - previous) * 16 + (v & 15)));
                    } else {
                        if (j < 63) {
                            // Indexes 0 to 62 become 193 to 255, all above the 192 that announces
                            // a separate index byte.
                            e.push_back(static_cast<BYTE>(j - 63));
                        } else {
                            e.push_back(192), e.push_back(static_cast<BYTE>(j));
                        }
                        if (v >= -128 && v <= 127) {
                            e.push_back(static_cast<BYTE>(v));
                        } else {
                            // A zero byte cannot be a real value here, so it announces a 16-bit
                            // one: index 2 with -200 is C3 00 FF 38.
                            e.push_back(0), GpPut(e, static_cast<uint16_t>(v), 2);
                        }
                    }
                    // An entry goes in whole or not at all. Once one does not fit, full stops this
                    // axis and leaves the next one with just its zero count byte, so the item
                    // stays well formed and its length fits a byte.
                    if (d.size() + e.size() > kMostOffsetBytes) {
                        full = true;
                        break;
                    }
                    d.insert(d.end(), e.begin(), e.end());
                    ++d[countAt];
                    previous = j;
                }
            }
        }
        out.push_back(static_cast<BYTE>(d.size())), out.push_back(kOffsetItem);
        out.insert(out.end(), d.begin(), d.end());
        ++out[0];
    }
    // Both glyph encoders set the extra items flag by testing for an empty result, so a lone zero
    // count must not be returned.
    if (out[0] == 0) out.clear();
    return out;
}

namespace {
// ---- standard programs ----

struct GpStdWriter {
    std::vector<BYTE>& out;
    const PDGlyphShape& s;
    POINT previous{0, 0};

    // Picks the form of one coordinate: 3 unchanged, 0 index into the controlled table, 2 signed
    // byte delta, 1 absolute 16 bits. With previous 100 and table {50, 200}, 200 gives form 0 with
    // index 1, 150 gives form 2 and 400 gives form 1. The index is set only when the table was
    // searched.
    static int Form(LONG v, LONG previous, const std::vector<LONG>& table, int* index) {
        if (v == previous) return 3;
        *index = GpIndexOf(table, v);
        if (*index >= 0) return 0;
        const LONG d = v - previous;
        return d >= -128 && d <= 127 ? 2 : 1;
    }
    // x form in bits 0 and 1, y form in bits 2 and 3. It must be taken before Args writes the same
    // point, since Args moves previous and the forms would then all read as unchanged.
    int Nibble(POINT p) const {
        int i = 0;
        return Form(p.x, previous.x, s.xControl, &i) | (Form(p.y, previous.y, s.yControl, &i) << 2);
    }
    void Arg(LONG v, LONG previous, const std::vector<LONG>& table) {
        int index = 0;
        switch (Form(v, previous, table, &index)) {
        case 0: out.push_back(static_cast<BYTE>(index)); break;
        case 1: GpPut(out, static_cast<uint16_t>(v), 2); break;
        case 2: out.push_back(static_cast<BYTE>(static_cast<int8_t>(v - previous))); break;
        default: break;
        }
    }
    void Args(POINT p) {
        Arg(p.x, previous.x, s.xControl);
        Arg(p.y, previous.y, s.yControl);
        previous = p;
    }
};

// ---- compact programs ----

constexpr uint16_t kGpCommonPatterns[16] = {0x0FFF, 0x03AA, 0x0CAA, 0x0AA3, 0x0AAC, 0x0AAA, 0x02AA, 0x08AA,
                                            0x0AA2, 0x0AA8, 0x00AA, 0x0555, 0x0155, 0x0455, 0x0551, 0x0554};
// The nibbles in which neither coordinate has form 3 and at least one is not form 0; there are
// eight, so an index takes 3 bits.
constexpr int kGpPointDigits[8] = {1, 2, 4, 5, 6, 8, 9, 10};
// The nibbles in which both coordinates have form 1 or 2; an index takes 2 bits.
constexpr int kGpMiddleDigits[4] = {5, 6, 9, 10};

template <size_t N>
int GpDigitIndex(const int (&digits)[N], int nibble) {
    for (size_t i = 0; i < N; ++i) {
        if (digits[i] == nibble) return static_cast<int>(i);
    }
    return -1;
}

// Packs nibbles into bytes, high half first. While half is set, the low half of the last byte is
// still free; if the stream ends there it stays zero.
struct GpNibbles {
    std::vector<BYTE> bytes;
    bool half = false;
    void N(int v) {
        // Masking here lets the wider writers pass shifted or negative values without trimming
        // them first.
        v &= 15;
        if (!half) {
            bytes.push_back(static_cast<BYTE>(v << 4));
        } else {
            bytes.back() = static_cast<BYTE>(bytes.back() | v);
        }
        half = !half;
    }
    void B(int v) { N(v >> 4), N(v); }
    void W12(int v) { N(v >> 8), B(v); }
    void W16(int v) { B(v >> 8), B(v); }
    // A form-3 delta: 12 bits when they hold it, else a sign nibble and 16 bits.
    void Wide(LONG d) {
        if (d >= -2048 && d <= 2047) {
            W12(d);
        } else {
            N(d < 0 ? 15 : 0);
            W16(d);
        }
    }
};

// Steps through the distinct controlled values from `from` to `to`: s >= 0 is the (s + 1)-th
// value above, s < 0 the (-s)-th below. False when `to` is not controlled or too far.
bool GpStep(const std::vector<LONG>& table, LONG from, LONG to, int lo, int hi, int* step) {
    // Equal values must be refused: they would count k = 0 and come out as step 0, which means the
    // next value above.
    if (to == from || GpIndexOf(table, to) < 0) return false;
    std::vector<LONG> u(table);
    std::sort(u.begin(), u.end());
    // Equal edges count once, so a step moves to a different coordinate. With {10, 50, 50, 90},
    // going from 20 to 90 passes 50 and 90 and gives step 1; going from 90 to 10 gives -2.
    u.erase(std::unique(u.begin(), u.end()), u.end());
    int k = 0;
    for (LONG v : u) {
        if (to > from ? (v > from && v <= to) : (v >= to && v < from)) ++k;
    }
    *step = to > from ? k - 1 : -k;
    return *step >= lo && *step <= hi;
}

struct GpArg {
    int form = 0;
    LONG value = 0;
    // A form-2 value that steps through the controlled coordinates.
    bool step = false;
};

// The form of one coordinate against its prediction, coded from the one before it.
GpArg GpCompactArg(LONG v, LONG predicted, LONG before, const std::vector<LONG>& table) {
    if (v == predicted) return {0, 0};
    const LONG d = v - before;
    if (d >= -8 && d <= 7) return {1, d};
    int step = 0;
    if (GpStep(table, before, v, -8, 7, &step)) return {2, step, true};
    if (d >= -128 && d <= 127) return {2, d};
    return {3, d};
}

void GpPutArg(GpNibbles& n, const GpArg& a) {
    switch (a.form) {
    // Biased by 8, so -8 to 7 is stored as 0 to 15; the byte and wide forms keep two's complement.
    case 1: n.N(a.value + 8); break;
    case 2: n.B(a.value); break;
    case 3: n.Wide(a.value); break;
    default: break;
    }
}

// The next controlled value beyond b coming from a.
LONG GpBeyond(const std::vector<LONG>& table, LONG a, LONG b) {
    LONG best = b;
    bool found = false;
    for (LONG v : table) {
        if (a < b && v > b && (!found || v < best)) best = v, found = true;
        if (a > b && v < b && (!found || v > best)) best = v, found = true;
    }
    return best;
}

}  // namespace

std::vector<BYTE> PDEncodeStandardProgram(const PDGlyphShape& s) {
    std::vector<BYTE> out;
    out.push_back(0);
    const size_t nx = s.xControl.size(), ny = s.yControl.size();
    if (nx || ny) {
        // Counts share one byte when both are below 16, y in the high nibble; otherwise each
        // non-zero count gets a byte and a flag of its own.
        if (nx < 16 && ny < 16) {
            out[0] |= 0x04;
            out.push_back(static_cast<BYTE>(ny * 16 + nx));
        } else {
            if (nx) out[0] |= 0x01, out.push_back(static_cast<BYTE>(nx));
            if (ny) out[0] |= 0x02, out.push_back(static_cast<BYTE>(ny));
        }
        // x and y form one list, so the first y is compared with the last x rather than with 0.
        std::vector<LONG> all(s.xControl);
        all.insert(all.end(), s.yControl.begin(), s.yControl.end());
        LONG previous = 0;
        size_t mask = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            // Every eight coordinates are preceded by a mask byte, whose bits are filled in as the
            // values follow. A set bit means an absolute 16-bit value, a clear one an unsigned
            // byte delta: {20, 60, 700} becomes 04 14 28 02 BC.
            if (i % 8 == 0) mask = out.size(), out.push_back(0);
            const LONG d = all[i] - previous;
            if (d >= 0 && d <= 255) {
                out.push_back(static_cast<BYTE>(d));
            } else {
                out[mask] = static_cast<BYTE>(out[mask] | (1 << (i % 8)));
                GpPut(out, static_cast<uint16_t>(all[i]), 2);
            }
            previous = all[i];
        }
    }
    const std::vector<BYTE> extra = PDGlyphExtraItems(s);
    if (!extra.empty()) {
        out[0] |= kGpExtraItemsFlag;
        out.insert(out.end(), extra.begin(), extra.end());
    }
    GpStdWriter w{out, s};
    for (size_t i = 0; i < s.ops.size(); ++i) {
        const POINT p = s.points[i];
        switch (s.ops[i]) {
        case 'M':
        case 'm':
            out.push_back(static_cast<BYTE>((s.ops[i] == 'M' ? 0x50 : 0x40) | w.Nibble(p)));
            w.Args(p);
            break;
        case 'L': {
            const int n = w.Nibble(p);
            const int xi = GpIndexOf(s.xControl, p.x), yi = GpIndexOf(s.yControl, p.y);
            // x comes from the table and y is unchanged, so one byte holds the whole line. Args is
            // skipped, hence previous is moved by hand.
            if (n == (0 | (3 << 2)) && xi < kGpShortcutIndexes) {
                out.push_back(static_cast<BYTE>(0x20 + xi));
                w.previous = p;
            } else if (n == (3 | (0 << 2)) && yi < kGpShortcutIndexes) {
                out.push_back(static_cast<BYTE>(0x30 + yi));
                w.previous = p;
            } else {
                out.push_back(static_cast<BYTE>(0x10 | n));
                w.Args(p);
            }
            break;
        }
        case 'C': {
            const POINT c1 = p, c2 = s.points[i + 1], e = s.points[i + 2];
            // A curve takes three entries, so the index is moved past the other two; from here i -
            // 2 is the first control point, where the depth is kept.
            i += 2;
            const int n1 = w.Nibble(c1);
            // The forms of all three points are needed before anything is written. The copy shares
            // out but has its own previous, so it can be stepped along the curve without
            // disturbing w.
            GpStdWriter probe = w;
            probe.previous = c1;
            const int n2 = probe.Nibble(c2);
            probe.previous = c2;
            const int n3 = probe.Nibble(e);
            const int second = (n3 << 4) | n2;
            const int depth = std::min<int>(i - 2 < s.depths.size() ? s.depths[i - 2] : 0, kGpMaxDepth);
            // Leaves along x and arrives along y, with c2.x in the table and the other three
            // changes as byte deltas. These forms are implied by the code byte, so four argument
            // bytes follow; the next case is the same with the axes swapped.
            if (n1 == 0xE && second == 0xB8) {
                out.push_back(static_cast<BYTE>(0x60 + depth));
            } else if (n1 == 0xB && second == 0xE2) {
                out.push_back(static_cast<BYTE>(0x70 + depth));
            } else {
                out.push_back(static_cast<BYTE>(((8 + depth) << 4) | n1));
                w.Args(c1);
                // The second form byte sits between the arguments of c1 and those of c2, so these
                // calls cannot be reordered.
                out.push_back(static_cast<BYTE>(second));
                w.Args(c2);
                w.Args(e);
                break;
            }
            // The short forms keep only the bytes that change.
            w.Args(c1), w.Args(c2), w.Args(e);
            break;
        }
        default:
            break;
        }
    }
    out.push_back(0);
    return out;
}

std::vector<BYTE> PDEncodeCompactProgram(const PDGlyphShape& s) {
    BYTE flags = 0;
    std::vector<LONG> ys(s.yControl);
    // An equal first pair is sent once and marked by a flag. Later steps are counted in s.yControl
    // over distinct values, so leaving out duplicates here does not change them.
    if (ys.size() >= 2 && ys[1] == ys[0]) {
        flags |= 0x04;
        ys.erase(ys.begin() + 1);
    }
    // An equal last pair is also sent once, but without a flag: yControl has an even size, so the
    // written count plus the flagged duplicate is odd just when this value was dropped. {0, 0,
    // 700, 700} is sent as {0, 700} with flag 0x04, and 2 + 1 is odd.
    if (s.yControl.size() >= 3 && s.yControl.size() % 2 == 0 && ys.size() >= 2 && ys.back() == ys[ys.size() - 2]) {
        ys.pop_back();
    }
    const std::vector<LONG>& xs = s.xControl;
    struct Value {
        LONG diff;
        bool wide;
    };
    std::vector<Value> values;
    bool huge = false;
    for (const std::vector<LONG>* axis : {&xs, static_cast<const std::vector<LONG>*>(&ys)}) {
        // Each axis starts again from 0 here, unlike in the standard program.
        LONG previous = 0;
        for (LONG v : *axis) {
            const LONG d = v - previous;
            huge |= d < -2048 || d > 2047;
            values.push_back(Value{d, d < 0 || d > 255});
            previous = v;
        }
    }
    int form = 0;
    // One delta beyond 12 bits selects form 3, in which all wide values take 16 bits. Otherwise
    // the counts decide: up to 15 per axis they share a byte, above that they take one each.
    if (!xs.empty() || !ys.empty()) form = huge ? 3 : (xs.size() > 15 || ys.size() > 15) ? 2 : 1;
    flags = static_cast<BYTE>(flags | form);
    const size_t firstY = xs.size();
    bool masks = false;
    for (size_t i = 0; i < values.size(); ++i) {
        // With no x values firstY is 0, so the test on xs keeps the first y from being taken for
        // an x.
        if (i == 0 && !xs.empty()) {
            if (values[i].wide) flags |= 0x10;
        } else if (i == firstY && !ys.empty()) {
            if (values[i].wide) flags |= 0x20;
        } else {
            masks |= values[i].wide;
        }
    }
    if (masks) flags |= 0x40;
    const std::vector<BYTE> extra = PDGlyphExtraItems(s);
    if (!extra.empty()) flags |= kGpExtraItemsFlag;
    GpNibbles n;
    n.B(flags);
    if (form == 1) {
        n.B(static_cast<int>(ys.size() * 16 + xs.size()));
    } else if (form > 1) {
        n.B(static_cast<int>(xs.size())), n.B(static_cast<int>(ys.size()));
    }
    // The first x and the first y are marked by the flags; the others in groups of 4 by masks.
    std::vector<size_t> others;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!(i == 0 && !xs.empty()) && !(i == firstY && !ys.empty())) others.push_back(i);
    }
    size_t nextOther = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const bool first = (i == 0 && !xs.empty()) || (i == firstY && !ys.empty());
        // A mask nibble covers the next four entries of others, which may lie on both sides of the
        // first y. With three x and three y values, one mask before value 1 covers values 1, 2, 4
        // and 5.
        if (!first && masks && nextOther % 4 == 0) {
            int mask = 0;
            for (size_t k = 0; k < 4 && nextOther + k < others.size(); ++k) {
                if (values[others[nextOther + k]].wide) mask |= 1 << k;
            }
            n.N(mask);
        }
        if (!first) ++nextOther;
        const Value& v = values[i];
        if (!v.wide) {
            n.B(v.diff);
        } else if (form == 3) {
            n.W16(v.diff);
        } else {
            n.W12(v.diff);
        }
    }
    for (BYTE b : extra) n.B(b);

    POINT cur{0, 0}, before{0, 0};
    bool firstMove = true;
    // Form nibble first, then the x and y arguments. It leaves cur alone, so the caller advances
    // it.
    auto general = [&](POINT p) {
        const GpArg ax = GpCompactArg(p.x, cur.x, cur.x, s.xControl), ay = GpCompactArg(p.y, cur.y, cur.y, s.yControl);
        n.N(ax.form | (ay.form << 2));
        GpPutArg(n, ax), GpPutArg(n, ay);
    };
    for (size_t i = 0; i < s.ops.size(); ++i) {
        const POINT p = s.points[i];
        switch (s.ops[i]) {
        case 'M':
        case 'm':
            // The first move is implied and has no code; later ones are announced by 6.
            if (!firstMove) n.N(6);
            firstMove = false;
            general(p);
            before = cur, cur = p;
            break;
        case 'L': {
            if (p.x == cur.x && p.y == cur.y) {
                before = cur;
                break;
            }
            // A change along one axis takes its short forms by the argument form it has: a
            // delta its own nibble, a near step through the controlled coordinates the step
            // nibble; other steps and changes along both axes the general form.
            const bool xOnly = p.y == cur.y, yOnly = p.x == cur.x;
            const GpArg a = xOnly ? GpCompactArg(p.x, cur.x, cur.x, s.xControl)
                                  : GpCompactArg(p.y, cur.y, cur.y, s.yControl);
            // Changes are known to be non-zero here, so the form is 1, 2 or 3. Both short delta
            // forms go out as a full byte: from x 100 to 104 the nibbles are 1, 0, 4.
            if ((xOnly || yOnly) && !a.step) {
                if (a.form == 3) {
                    n.N(xOnly ? 3 : 4), n.Wide(a.value);
                } else {
                    n.N(xOnly ? 1 : 2), n.B(a.value);
                }
            } else if ((xOnly || yOnly) && a.value >= -4 && a.value <= 3) {
                // Three bits hold a step of -4 to 3 and the fourth selects the axis. Going
                // straight up to the next controlled y writes the nibbles 0 and 8.
                n.N(0), n.N((a.value & 7) | (yOnly ? 8 : 0));
            } else {
                n.N(5);
                general(p);
            }
            before = cur, cur = p;
            break;
        }
        case 'C': {
            const POINT S = cur, c1 = p, c2 = s.points[i + 1], e = s.points[i + 2];
            i += 2;
            const std::vector<LONG>&tx = s.xControl, &ty = s.yControl;
            // Starts along x and ends along y, so only four coordinates can change. c2.x and e.y
            // are predicted to land on the next controlled value in the direction of travel and
            // cost nothing when they do.
            if (c1.y == S.y && e.x == c2.x) {
                const GpArg a[4] = {GpCompactArg(c1.x, S.x, S.x, tx),
                                    GpCompactArg(c2.x, GpBeyond(tx, S.x, c1.x), c1.x, tx),
                                    GpCompactArg(c2.y, c1.y, c1.y, ty),
                                    GpCompactArg(e.y, GpBeyond(ty, c1.y, c2.y), c2.y, ty)};
                const int P = a[0].form | (a[1].form << 2) | (a[2].form << 4) | (a[3].form << 6);
                const int lo = GpDigitIndex(kGpMiddleDigits, P & 15), hi = GpDigitIndex(kGpMiddleDigits, P >> 4);
                // Tested first because 0xAA would also pass the digit test and then cost an extra
                // nibble. In that second case P = 0x65 gives lo 0 and hi 1, written as 4; anything
                // else sends P whole.
                if (P == 0xAA) {
                    n.N(7);
                } else if (lo >= 0 && hi >= 0) {
                    n.N(9), n.N(lo + 4 * hi);
                } else {
                    n.N(11), n.B(P);
                }
                // The reader needs all four forms before the first argument, so the arguments come
                // last and in the order of a.
                for (const GpArg& x : a) GpPutArg(n, x);
            } else if (c1.x == S.x && e.y == c2.y) {
                const GpArg a[4] = {GpCompactArg(c1.y, S.y, S.y, ty),
                                    GpCompactArg(c2.x, c1.x, c1.x, tx),
                                    GpCompactArg(c2.y, GpBeyond(ty, S.y, c1.y), c1.y, ty),
                                    GpCompactArg(e.x, GpBeyond(tx, c1.x, c2.x), c2.x, tx)};
                const int P = a[0].form | (a[1].form << 2) | (a[2].form << 4) | (a[3].form << 6);
                const int lo = GpDigitIndex(kGpMiddleDigits, P & 15), hi = GpDigitIndex(kGpMiddleDigits, P >> 4);
                if (P == 0xAA) {
                    n.N(8);
                } else if (lo >= 0 && hi >= 0) {
                    n.N(10), n.N(lo + 4 * hi);
                } else {
                    n.N(12), n.B(P);
                }
                for (const GpArg& x : a) GpPutArg(n, x);
            } else {
                // A smooth join is predicted by mirroring the point before S through S: before
                // (10, 0) and S (30, 0) give (50, 0). If c1 is elsewhere, its delta is still taken
                // from S.
                const POINT predicted{2 * S.x - before.x, 2 * S.y - before.y};
                const GpArg a[6] = {GpCompactArg(c1.x, predicted.x, S.x, tx), GpCompactArg(c1.y, predicted.y, S.y, ty),
                                    GpCompactArg(c2.x, c1.x, c1.x, tx),       GpCompactArg(c2.y, c1.y, c1.y, ty),
                                    GpCompactArg(e.x, c2.x, c2.x, tx),        GpCompactArg(e.y, c2.y, c2.y, ty)};
                const int n1 = a[0].form | (a[1].form << 2), n2 = a[2].form | (a[3].form << 2),
                          n3 = a[4].form | (a[5].form << 2);
                const int pattern = n1 | (n2 << 4) | (n3 << 8);
                const auto common = std::find(std::begin(kGpCommonPatterns), std::end(kGpCommonPatterns), pattern);
                const int i1 = GpDigitIndex(kGpPointDigits, n1), i2 = GpDigitIndex(kGpMiddleDigits, n2),
                          i3 = GpDigitIndex(kGpPointDigits, n3);
                if (common != std::end(kGpCommonPatterns)) {
                    n.N(13), n.N(static_cast<int>(common - std::begin(kGpCommonPatterns)));
                } else if (i1 >= 0 && i2 >= 0 && i3 >= 0) {
                    // Indexes of 3, 2 and 3 bits fill one byte. Form nibbles 5, 6 and 8 have
                    // indexes 3, 1 and 5, giving 5 * 32 + 1 * 8 + 3 = 171.
                    n.N(14), n.B(i3 * 32 + i2 * 8 + i1);
                } else {
                    n.N(15), n.N(n3), n.N(n2), n.N(n1);
                }
                for (const GpArg& x : a) GpPutArg(n, x);
            }
            // The second control point, not the start of the curve, is what the next curve
            // mirrors.
            before = c2, cur = e;
            break;
        }
        default:
            break;
        }
    }
    return n.bytes;
}

std::vector<BYTE> PDEncodeStandardCompound(const std::vector<PDGlyphElement>& elements) {
    std::vector<BYTE> out;
    // The top bit marks a compound and the count has the other seven, so it must stay below 128.
    out.push_back(static_cast<BYTE>(0x80 | elements.size()));
    PDGlyphShape none;
    for (const PDGlyphElement& e : elements) {
        const size_t at = out.size();
        // The flag byte comes first but is known last, so its place is held by index and filled in
        // at the end of the loop.
        out.push_back(0);
        BYTE flags = 0;
        if (e.xScale != 65536) {
            flags |= 0x10;
            // Drops four fraction bits of the 16.16 scale, so a half, 0x8000, is stored as 0x0800.
            GpPut(out, static_cast<uint16_t>(e.xScale >> 4), 2);
        }
        if (e.yScale != 65536) {
            flags |= 0x20;
            GpPut(out, static_cast<uint16_t>(e.yScale >> 4), 2);
        }
        // A new writer for each element measures the shift from (0, 0), and the empty shape rules
        // out table indexes. A zero shift takes no bytes, a small one a byte and a larger one two.
        GpStdWriter w{out, none};
        const POINT shift{static_cast<LONG>((e.xOffset + 0x8000) >> 16), static_cast<LONG>((e.yOffset + 0x8000) >> 16)};
        flags |= static_cast<BYTE>(w.Nibble(shift));
        w.Args(shift);
        if (e.size >= 256) {
            flags |= 0x40;
            GpPut(out, static_cast<uint32_t>(e.size), 2);
        } else {
            out.push_back(static_cast<BYTE>(e.size));
        }
        if (e.offset >= 0x10000) {
            flags |= 0x80;
            GpPut(out, static_cast<uint32_t>(e.offset), 3);
        } else {
            GpPut(out, static_cast<uint32_t>(e.offset), 2);
        }
        out[at] = flags;
    }
    return out;
}

std::vector<BYTE> PDEncodeCompactCompound(const std::vector<PDGlyphElement>& elements, int expected,
                                          bool compactScales) {
    std::vector<BYTE> out;
    out.push_back(static_cast<BYTE>(0x80 | elements.size()));
    // Elements are written last to first, which lets expected walk backwards through programs
    // stored one after another.
    for (size_t k = elements.size(); k-- > 0;) {
        const PDGlyphElement& e = elements[k];
        std::vector<BYTE> fields;
        int digits[2] = {0, 0};
        for (int axis = 0; axis < 2; ++axis) {
            const int64_t scale = axis ? e.yScale : e.xScale;
            const int64_t offset = ((axis ? e.yOffset : e.xOffset) + 0x8000) >> 16;
            // These bounds cover just the scales that would round to 1.0 in the chosen precision,
            // so leaving the scale out loses nothing. In two bytes, both 0xFFF8 and 0x10007 would
            // give 0x1000.
            const bool unit = compactScales ? (scale >= 0xFF00 && scale <= 0x100FF) : (scale >= 0xFFF8 && scale <= 0x10007);
            const bool small = offset >= -128 && offset <= 127;
            if (scale == 0 && offset == 0) {
                digits[axis] = 5;
                continue;
            }
            digits[axis] = unit ? (offset == 0 ? 0 : small ? 1 : 2) : (small ? 3 : 4);
            if (!unit) {
                if (compactScales) {
                    // One byte b stands for (b + 1) / 128, so a scale of 0x8000 is stored as 63.
                    fields.push_back(static_cast<BYTE>(((scale + 256) >> 9) - 1));
                } else {
                    GpPut(fields, static_cast<uint16_t>((scale + 8) >> 4), 2);
                }
            }
            if (digits[axis] != 0) GpPut(fields, static_cast<uint32_t>(offset), small ? 1 : 2);
        }
        int s = 6;
        // The program ends exactly where the expected position begins, so its offset follows from
        // its size and need not be sent. The cases below run from the shortest encoding to the
        // longest.
        const bool precedes = e.offset + e.size == expected;
        if (precedes && e.size < 256) {
            s = 0;
        } else if (precedes && e.size < 512) {
            s = 1;
        } else if (precedes && e.size <= 0x7FFF) {
            s = 2;
        } else if (e.size < 512 && e.offset < expected && expected - e.offset <= 0x7FFF) {
            s = 3;
        } else if (e.size < 512 && e.offset <= 0x7FFF) {
            s = 4;
        } else if (e.size < 512 && e.offset <= 0x7FFFFF) {
            s = 5;
        }
        // Three digits in one byte: 7 size forms by 6 y forms by 6 x forms, at most 36 * 6 + 35 =
        // 251.
        out.push_back(static_cast<BYTE>(36 * s + 6 * digits[1] + digits[0]));
        out.insert(out.end(), fields.begin(), fields.end());
        const uint32_t size = static_cast<uint32_t>(e.size), offset = static_cast<uint32_t>(e.offset);
        switch (s) {
        case 0: out.push_back(static_cast<BYTE>(size)); break;
        case 1: out.push_back(static_cast<BYTE>(size - 256)); break;
        case 2: GpPut(out, size, 2); break;
        // Nine bits of size over fifteen bits of backward distance, hence the limits of 512 and
        // 0x7FFF above. Size 300 at distance 100 gives 0x960064.
        case 3: GpPut(out, size * 32768 + static_cast<uint32_t>(expected - e.offset), 3); break;
        case 4: GpPut(out, size * 32768 + offset, 3); break;
        case 5: GpPut(out, size * 0x800000u + offset, 4); break;
        default: GpPut(out, size, 2), GpPut(out, offset, 3); break;
        }
        // Moves only when the element adjoined. With expected 1000, a program at 800 of size 200
        // sets it to 800, and one at 700 of size 100 then fits as well.
        if (precedes) expected = e.offset;
    }
    return out;
}
