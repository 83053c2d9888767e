// The recorder's font data in the swap file: byte images of its records, its character tree
// and its sharing index, written when the working memory runs short and read back from there.
#include "font_recorder.h"

#include "package_reader.h"
#include "recorder_swap.h"

#include <cstring>

namespace {

// Streams of the swap file; stream 0 holds the glyph program section.
constexpr int kRsPhysFonts = 1;
// Each constant names one stream. Logical font records, names, aux blocks, the sharing index and
// strike images have a stream for all fonts together.
constexpr int kRsLogFonts = 2;
constexpr int kRsNames = 3;
constexpr int kRsAux = 4;
constexpr int kRsSharing = 5;
// The first of a run of streams, one for each physical font: font 2 has its region in stream 9 + 2
// = 11. A shared stream therefore must not be numbered above 9.
constexpr int kRsFontData = 9;
// A logical record fills 29 bytes (16 matrix, 10 for the other drawing fields, 2 for the physical
// font, 1 flag) and is padded to this, so record i starts at i * 32.
constexpr int kRsLogRecordBytes = 32;
constexpr int kRsBitmaps = 6;
// Bytes of one entry in CharImage: code 2, ascii 1, set width 4, size 4, offset 4. ParseChars
// divides by it to bound the entry count, so it must change together with the entry.
constexpr int kRsCharBytes = 15;

// Every field of a shape must travel in the node image.
constexpr size_t kRsShapeFields = 10 * sizeof(std::vector<BYTE>) + 4 * sizeof(LONG) + sizeof(bool);
// The right side is the sum of the known fields rounded up to the alignment of the struct, as the
// language pads it. When this fails, extend NodeImage and ParseNodes together before adjusting the
// sum.
static_assert(sizeof(PDGlyphShape) == (kRsShapeFields + alignof(PDGlyphShape) - 1) / alignof(PDGlyphShape) * alignof(PDGlyphShape),
              "a new shape field must be written into the sharing node image");

class RsWriter {
public:
    // Writes the low bytes of the value, highest first. The unsigned cast makes a negative number
    // travel as two's complement: -2 in width 2 becomes FF FE. Higher bytes are dropped, so the
    // width must hold the value.
    void Put(int64_t v, int width) {
        for (int i = width - 1; i >= 0; --i) bytes.push_back(static_cast<BYTE>(static_cast<uint64_t>(v) >> (8 * i)));
    }
    void PutBytes(const BYTE* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
    std::vector<BYTE> bytes;
};

// Reads what the same run wrote; a short or inconsistent image fails rather than reading past it.
// The package reader's bounds checks, with the signed and vector forms these images use.
class RsReader {
public:
    RsReader(const BYTE* p, size_t n) : m_r(p, static_cast<int64_t>(n)) {}
    // Values come back unsigned unless sign is set. With it, a set top bit subtracts 2 to the
    // power of 8 * width: FF FE in width 2 is 65534 - 65536 = -2. Widths go up to 4, and *v keeps
    // its old value on failure.
    bool Get(int width, int64_t* v, bool sign = false) {
        const DWORD u = m_r.U(width);
        if (!m_r.Ok()) return false;
        const bool negative = sign && (u >> (8 * width - 1)) != 0;
        *v = negative ? static_cast<int64_t>(u) - (int64_t(1) << (8 * width)) : static_cast<int64_t>(u);
        return true;
    }
    bool GetBytes(size_t n, std::vector<BYTE>* out) {
        // An empty block is answered here, because below a null pointer from Bytes counts as
        // failure. It still reports an earlier failed read.
        if (n == 0) {
            out->clear();
            return m_r.Ok();
        }
        const BYTE* at = m_r.Bytes(static_cast<int64_t>(n));
        if (!at) return false;
        out->assign(at, at + n);
        return true;
    }
    // The parsers run several Gets in a row without looking at their results and ask here once.
    // That relies on the package reader staying failed after its first bad read.
    bool Ok() const { return m_r.Ok(); }
    size_t Left() const { return static_cast<size_t>(m_r.Left()); }

private:
    CPDPackageReader m_r;
};

void RsPutLongs(RsWriter& w, const std::vector<LONG>& v) {
    w.Put(static_cast<int64_t>(v.size()), 4);
    for (LONG x : v) w.Put(x, 4);
}

void RsPutOffsets(RsWriter& w, const std::vector<PDGlyphShape::Offsets>& v) {
    w.Put(static_cast<int64_t>(v.size()), 4);
    for (const PDGlyphShape::Offsets& o : v) w.Put(o.lower, 1), w.Put(o.upper, 1);
}

bool RsGetOffsets(RsReader& r, std::vector<PDGlyphShape::Offsets>* v) {
    int64_t n = 0;
    // The count is checked against the bytes left before the vector grows, so a bad count cannot
    // cause a huge allocation. A pair takes 2 bytes: with 10 left, 5 pairs pass and 6 are refused.
    if (!r.Get(4, &n) || n < 0 || static_cast<size_t>(n) > r.Left() / 2) return false;
    v->resize(static_cast<size_t>(n));
    for (PDGlyphShape::Offsets& o : *v) {
        int64_t lower = 0, upper = 0;
        if (!r.Get(1, &lower) || !r.Get(1, &upper)) return false;
        o.lower = static_cast<BYTE>(lower), o.upper = static_cast<BYTE>(upper);
    }
    return true;
}

bool RsGetLongs(RsReader& r, std::vector<LONG>* v) {
    int64_t n = 0;
    // The same check as for offsets, with 4 bytes a number.
    if (!r.Get(4, &n) || n < 0 || static_cast<size_t>(n) > r.Left() / 4) return false;
    v->resize(static_cast<size_t>(n));
    for (LONG& x : *v) {
        int64_t t = 0;
        // Read with sign, since RsPutLongs writes negative values as two's complement.
        if (!r.Get(4, &t, true)) return false;
        x = static_cast<LONG>(t);
    }
    return true;
}

}  // namespace

// A count followed by 15 bytes per character, in ascending code order because m_chars is a map.
// The image carries no length of its own, so ParseChars reports how much it used.
std::vector<BYTE> CPDRecorderEngine::CharImage() const {
    RsWriter w;
    w.Put(static_cast<int64_t>(m_chars.size()), 4);
    for (const auto& [code, ch] : m_chars) {
        w.Put(code, 2), w.Put(ch.ascii, 1), w.Put(ch.setWidth, 4), w.Put(ch.size, 4), w.Put(ch.offset, 4);
    }
    // The explicit move matters: a member of a local object is not moved on return by itself, and
    // the whole image would be copied.
    return std::move(w.bytes);
}

// Serializes the stored shapes and then the compounds. m_index is left out, because ParseNodes
// rebuilds it from the signatures. Field order and widths must match ParseNodes exactly, as
// nothing in the image marks where a field starts.
std::vector<BYTE> CPDRecorderEngine::NodeImage() const {
    RsWriter w;
    w.Put(static_cast<int64_t>(m_stored.size()), 4);
    for (const Stored& s : m_stored) {
        const PDGlyphShape& g = s.shape;
        w.Put(s.size, 4), w.Put(s.offset, 4);
        for (LONG v : g.box) w.Put(v, 4);
        // This one count serves ops, depths and points, so the three must have equally many
        // entries. Otherwise the reader takes the fields that follow from the wrong place.
        w.Put(static_cast<int64_t>(g.ops.size()), 4);
        w.PutBytes(g.ops.data(), g.ops.size());
        w.PutBytes(g.depths.data(), g.depths.size());
        for (const POINT& p : g.points) w.Put(p.x, 4), w.Put(p.y, 4);
        RsPutLongs(w, g.xControl);
        RsPutLongs(w, g.yControl);
        RsPutLongs(w, g.xSecondary);
        RsPutLongs(w, g.ySecondary);
        RsPutOffsets(w, g.xOffsets);
        RsPutOffsets(w, g.yOffsets);
        // The signature length travels in a single byte, so a signature may have at most 255
        // bytes.
        w.Put(static_cast<int64_t>(g.signature.size()), 1);
        w.PutBytes(g.signature.data(), g.signature.size());
        w.Put(g.reversed ? 1 : 0, 1);
    }
    w.Put(static_cast<int64_t>(m_compounds.size()), 4);
    for (const auto& [program, offset] : m_compounds) {
        w.Put(static_cast<int64_t>(program.size()), 4);
        w.PutBytes(program.data(), program.size());
        w.Put(offset, 4);
    }
    return std::move(w.bytes);
}

// The fixed-size record of the font now in the live members. It holds only lengths and offsets for
// name, aux block and strikes, so these must be placed in their streams before it is built.
std::vector<BYTE> CPDRecorderEngine::FontRecordImage() const {
    RsWriter w;
    w.Put(m_outlineRes, 2), w.Put(m_metricsRes, 2), w.Put(m_direction, 1);
    // Three flags in one byte: 1 proportional, 2 box valid, 4 aux block in the swap file. A
    // proportional font with a valid box and its aux block in memory gives 3.
    w.Put((m_proportional ? 1 : 0) | (m_boxValid ? 2 : 0) | (m_auxInFile ? 4 : 0), 1);
    w.Put(m_standardWidth, 4);
    for (LONG v : m_box) w.Put(v, 4);
    w.Put(static_cast<int64_t>(m_name.size()), 2), w.Put(m_nameOffset, 4);
    // m_auxLength is only kept up to date once the block is in the file; until then the vector
    // itself knows the size.
    w.Put(m_auxInFile ? m_auxLength : static_cast<int64_t>(m_aux.size()), 4);
    w.Put(m_auxOffset, 4);
    w.Put(m_strikeOffset, 4), w.Put(m_strikeImageLength, 4), w.Put(m_regionLength, 4);
    // The fields above take 52 bytes. The padding gives every record the same size, so font i is
    // found at i * kFontRecordBytes; a smaller constant would cut fields off.
    w.bytes.resize(kFontRecordBytes);
    return std::move(w.bytes);
}

// Moves the aux block to the swap file once. Blocks under 256 bytes stay in memory, and a second
// call does nothing because m_auxInFile is set. On a write error the block stays in memory and
// m_auxEnd does not move.
int CPDRecorderEngine::PlaceAux() {
    constexpr size_t kInFileFrom = 256;
    if (!m_swap || m_auxInFile || m_aux.size() < kInFileFrom) {
        return 0;
    }
    // Appended to the stream behind the other fonts' blocks.
    m_auxOffset = m_auxEnd;
    if (int error = m_swap->Write(kRsAux, m_aux.data(), static_cast<int>(m_aux.size()), m_auxOffset)) {
        return error;
    }
    m_auxEnd += static_cast<int64_t>(m_aux.size());
    m_auxInFile = true;
    m_auxLength = static_cast<int64_t>(m_aux.size());
    // Swapping with an empty vector really frees the memory; clear() would keep the capacity, and
    // freeing it is the purpose here.
    std::vector<BYTE>().swap(m_aux);
    return 0;
}

// Gives the caller a copy of the aux block from wherever PlaceAux left it. Returns 0 on success
// and the swap file's error otherwise.
int CPDRecorderEngine::LoadAux(std::vector<BYTE>* aux) const {
    if (!m_auxInFile) {
        *aux = m_aux;
        return 0;
    }
    aux->assign(static_cast<size_t>(m_auxLength), 0);
    return m_auxLength ? m_swap->Read(kRsAux, aux->data(), static_cast<int>(m_auxLength), m_auxOffset) : 0;
}

// Reads from the start of a stream. The streams store no length, so the caller must bring the one
// it kept from writing. Length 0 succeeds with an empty vector and without touching the swap file.
int CPDRecorderEngine::ReadStream(int stream, int64_t length, std::vector<BYTE>* out) {
    out->assign(static_cast<size_t>(length), 0);
    return length ? m_swap->Read(stream, out->data(), static_cast<int>(length), 0) : 0;
}

int CPDRecorderEngine::WriteStream(int stream, const std::vector<BYTE>& bytes, int64_t offset) {
    return bytes.empty() ? 0 : m_swap->Write(stream, bytes.data(), static_cast<int>(bytes.size()), offset);
}

// Fills a local map first and replaces m_chars only when the whole image was read, so a failure
// leaves the old tree in place. *used lets a caller check for bytes behind the tree.
bool CPDRecorderEngine::ParseChars(const std::vector<BYTE>& image, size_t* used) {
    RsReader r(image.data(), image.size());
    int64_t n = 0;
    // Bounds the count by what the remaining bytes can hold: 19 bytes hold the count and one
    // character, so a count of 2 is refused there.
    if (!r.Get(4, &n) || n < 0 || static_cast<size_t>(n) > r.Left() / kRsCharBytes) return false;
    std::map<WORD, Character> chars;
    for (int64_t i = 0; i < n; ++i) {
        int64_t code = 0, ascii = 0, width = 0, size = 0, offset = 0;
        r.Get(2, &code), r.Get(1, &ascii), r.Get(4, &width, true), r.Get(4, &size), r.Get(4, &offset);
        Character ch;
        ch.ascii = static_cast<BYTE>(ascii);
        ch.setWidth = static_cast<int>(width);
        ch.size = static_cast<int>(size);
        ch.offset = static_cast<int>(offset);
        chars.emplace(static_cast<WORD>(code), ch);
    }
    if (!r.Ok()) return false;
    *used = image.size() - r.Left();
    m_chars = std::move(chars);
    return true;
}

// Rebuilds shapes, signature index and compounds in locals and replaces the three members together
// at the end. They must belong together, since the index holds positions in m_stored. An empty
// input fails, because even an empty index has two counts.
bool CPDRecorderEngine::ParseNodes(const BYTE* bytes, size_t length) {
    RsReader r(bytes, length);
    int64_t n = 0;
    // Every node takes more than one byte, so a count above the bytes left cannot be right; this
    // comes before the vector is sized.
    if (!r.Get(4, &n) || n < 0 || static_cast<size_t>(n) > r.Left()) return false;
    std::vector<Stored> stored(static_cast<size_t>(n));
    std::map<std::vector<BYTE>, std::vector<size_t>> index;
    for (size_t i = 0; i < stored.size(); ++i) {
        Stored& s = stored[i];
        PDGlyphShape& g = s.shape;
        int64_t size = 0, offset = 0, count = 0;
        r.Get(4, &size), r.Get(4, &offset);
        s.size = static_cast<int>(size), s.offset = static_cast<int>(offset);
        for (LONG& v : g.box) {
            int64_t t = 0;
            r.Get(4, &t, true);
            v = static_cast<LONG>(t);
        }
        // A point costs 10 bytes: one op, one depth and two coordinates of 4. With 100 bytes left,
        // at most 10 points pass.
        if (!r.Get(4, &count) || count < 0 || static_cast<size_t>(count) > r.Left() / 10) return false;
        r.GetBytes(static_cast<size_t>(count), &g.ops);
        r.GetBytes(static_cast<size_t>(count), &g.depths);
        g.points.resize(static_cast<size_t>(count));
        for (POINT& p : g.points) {
            int64_t x = 0, y = 0;
            r.Get(4, &x, true), r.Get(4, &y, true);
            p = POINT{static_cast<LONG>(x), static_cast<LONG>(y)};
        }
        int64_t reversed = 0, signatureSize = 0;
        if (!RsGetLongs(r, &g.xControl) || !RsGetLongs(r, &g.yControl) || !RsGetLongs(r, &g.xSecondary) ||
            !RsGetLongs(r, &g.ySecondary) || !RsGetOffsets(r, &g.xOffsets) || !RsGetOffsets(r, &g.yOffsets) ||
            !r.Get(1, &signatureSize) || !r.GetBytes(static_cast<size_t>(signatureSize), &g.signature) ||
            !r.Get(1, &reversed)) {
            return false;
        }
        g.reversed = reversed != 0;
        // Shapes with the same signature collect their positions in one list, in stored order.
        index[g.signature].push_back(i);
    }
    if (!r.Get(4, &n) || n < 0 || static_cast<size_t>(n) > r.Left()) return false;
    std::map<std::vector<BYTE>, int> compounds;
    for (int64_t i = 0; i < n; ++i) {
        int64_t size = 0, offset = 0;
        std::vector<BYTE> program;
        if (!r.Get(4, &size) || size < 0 || !r.GetBytes(static_cast<size_t>(size), &program) || !r.Get(4, &offset)) {
            return false;
        }
        compounds.emplace(std::move(program), static_cast<int>(offset));
    }
    // Catches a failure in the reads above whose results were not tested, before any member
    // changes.
    if (!r.Ok()) return false;
    m_stored = std::move(stored);
    m_index = std::move(index);
    m_compounds = std::move(compounds);
    return true;
}

// Mirrors FontRecordImage field by field. Only *nameLength may change when it fails. The name is
// not in the record: the caller gets its length here and reads the text at m_nameOffset.
bool CPDRecorderEngine::ParseFontRecord(const std::vector<BYTE>& image, int64_t* nameLength) {
    RsReader r(image.data(), image.size());
    int64_t outlineRes = 0, metricsRes = 0, direction = 0, flags = 0, width = 0;
    int64_t nameOffset = 0, auxLength = 0, auxOffset = 0, strikeOffset = 0, strikeLength = 0, regionLength = 0;
    LONG box[4] = {};
    r.Get(2, &outlineRes), r.Get(2, &metricsRes), r.Get(1, &direction), r.Get(1, &flags), r.Get(4, &width, true);
    for (LONG& v : box) {
        int64_t t = 0;
        r.Get(4, &t, true);
        v = static_cast<LONG>(t);
    }
    r.Get(2, nameLength), r.Get(4, &nameOffset), r.Get(4, &auxLength), r.Get(4, &auxOffset);
    r.Get(4, &strikeOffset), r.Get(4, &strikeLength), r.Get(4, &regionLength);
    if (!r.Ok()) return false;
    m_outlineRes = static_cast<int>(outlineRes), m_metricsRes = static_cast<int>(metricsRes);
    m_direction = static_cast<int>(direction);
    m_proportional = (flags & 1) != 0, m_boxValid = (flags & 2) != 0, m_auxInFile = (flags & 4) != 0;
    m_standardWidth = static_cast<int>(width);
    std::memcpy(m_box, box, sizeof m_box);
    m_nameOffset = nameOffset;
    m_auxLength = auxLength, m_auxOffset = auxOffset;
    m_strikeOffset = strikeOffset, m_strikeImageLength = strikeLength, m_regionLength = regionLength;
    return true;
}

// The region of the current font: its character tree, its sharing index and its strikes, each
// behind its length.
int CPDRecorderEngine::SwapRegionOut() {
    // Writes three sections for the current font in the order SwapRegionIn expects. A tree of 19
    // bytes, no index and 40 bytes of strikes make 3 * 4 + 19 + 0 + 40 = 71 bytes.
    RsWriter w;
    auto section = [&w](const std::vector<BYTE>& bytes) {
        w.Put(static_cast<int64_t>(bytes.size()), 4);
        w.PutBytes(bytes.data(), bytes.size());
    };
    section(CharImage());
    // Without sharing the section is still written with length 0, so that the strikes remain the
    // third section.
    section(m_sharing ? NodeImage() : std::vector<BYTE>());
    section(StrikeImage());
    if (int error = WriteStream(kRsFontData + m_current, w.bytes, 0)) {
        return error;
    }
    // Length and changed flag follow only a successful write, so after an error the font still
    // counts as changed.
    m_regionLength = static_cast<int64_t>(w.bytes.size());
    m_regionChanged = false;
    return 0;
}

int CPDRecorderEngine::SwapRegionIn() {
    std::vector<BYTE> region;
    if (int error = ReadStream(kRsFontData + m_current, m_regionLength, &region)) {
        return error;
    }
    RsReader r(region.data(), region.size());
    std::vector<BYTE> chars, nodes, strikes;
    int64_t n = 0;
    if (!r.Get(4, &n) || !r.GetBytes(static_cast<size_t>(n), &chars) || !r.Get(4, &n) ||
        !r.GetBytes(static_cast<size_t>(n), &nodes) || !r.Get(4, &n) || !r.GetBytes(static_cast<size_t>(n), &strikes)) {
        return kPDRecSwapReadFailed;
    }
    size_t used = 0;
    // The section must be used up exactly; bytes left behind the tree mean that the length and the
    // count disagree.
    if (!ParseChars(chars, &used) || used != chars.size()) {
        return kPDRecSwapReadFailed;
    }
    // Without sharing a font's index is dropped as it comes back.
    if (m_sharing && !ParseNodes(nodes.data(), nodes.size())) {
        return kPDRecSwapReadFailed;
    }
    return ParseStrikes(strikes) ? 0 : kPDRecSwapReadFailed;
}

// Must keep the order and widths of ParseLogical. The padding at the end makes all records equally
// long, so they can be addressed by index.
std::vector<BYTE> CPDRecorderEngine::LogicalImage(const LogicalFont& font) const {
    RsWriter w;
    for (LONG v : font.d.matrix) w.Put(v, 4);
    w.Put(font.d.kind, 2), w.Put(font.d.thickness, 2), w.Put(font.d.lineJoin, 2), w.Put(font.d.miterLimit, 4);
    w.Put(font.physical, 2), w.Put(font.bitmaps ? 1 : 0, 1);
    w.bytes.resize(kRsLogRecordBytes);
    return std::move(w.bytes);
}

bool CPDRecorderEngine::ParseLogical(const std::vector<BYTE>& image, LogicalFont* font) const {
    RsReader r(image.data(), image.size());
    int64_t v[9] = {};
    for (int i = 0; i < 4; ++i) r.Get(4, &v[i], true);
    r.Get(2, &v[4], true), r.Get(2, &v[5], true), r.Get(2, &v[6], true), r.Get(4, &v[7], true), r.Get(2, &v[8]);
    int64_t bitmaps = 0;
    r.Get(1, &bitmaps);
    // The physical font is read unsigned, so only the upper bound needs a test. It is checked
    // against m_fonts because it is an index into the recorder's fonts.
    if (!r.Ok() || v[8] >= static_cast<int64_t>(m_fonts.size())) return false;
    for (int i = 0; i < 4; ++i) font->d.matrix[i] = static_cast<LONG>(v[i]);
    font->d.kind = static_cast<SHORT>(v[4]), font->d.thickness = static_cast<SHORT>(v[5]);
    font->d.lineJoin = static_cast<SHORT>(v[6]), font->d.miterLimit = static_cast<LONG>(v[7]);
    font->physical = static_cast<int>(v[8]), font->bitmaps = bitmaps != 0;
    return true;
}

// Writes the sharing index, logical fonts and each font's data, empties the memory, then rebuilds
// it through ReadFontDataBack. The fonts take turns in the live members by way of ExchangeFont, so
// the image methods serve all of them.
int CPDRecorderEngine::MoveFontDataOut() {
    if (m_fonts.empty()) {
        return 0;
    }
    const int current = m_current;
    // Kept now, because m_logical is emptied before the records are read back and the streams hold
    // no count.
    const size_t logicalCount = m_logical.size();
    // Everything out first: a failed write leaves the memory as it was. The sharing index is
    // still one for all fonts.
    const std::vector<BYTE> nodes = m_sharing ? NodeImage() : std::vector<BYTE>();
    if (int error = WriteStream(kRsSharing, nodes, 0)) return error;
    for (size_t i = 0; i < m_logical.size(); ++i) {
        if (int error = WriteStream(kRsLogFonts, LogicalImage(m_logical[i]), int64_t(i) * kRsLogRecordBytes)) return error;
    }
    // Parks the current font's data in its own slot. Without it the first exchange in the loop
    // would mix two fonts.
    ExchangeFont(m_fonts[static_cast<size_t>(current)], false);
    m_current = -1;
    int error = 0;
    for (size_t i = 0; i < m_fonts.size() && !error; ++i) {
        ExchangeFont(m_fonts[i], false);
        m_current = static_cast<int>(i);
        const std::vector<BYTE> name(m_name.begin(), m_name.end());
        // The offsets and lengths are set before the writes, because FontRecordImage takes them
        // from the members.
        m_nameOffset = m_namesEnd;
        const std::vector<BYTE> strikes = StrikeImage();
        m_strikeOffset = m_bitmapsEnd;
        m_strikeImageLength = static_cast<int64_t>(strikes.size());
        const std::vector<BYTE> chars = CharImage();
        m_regionLength = static_cast<int64_t>(chars.size());
        if (!(error = WriteStream(kRsNames, name, m_nameOffset)) && !(error = PlaceAux()) &&
            !(error = WriteStream(kRsBitmaps, strikes, m_strikeOffset)) &&
            !(error = WriteStream(kRsFontData + m_current, chars, 0))) {
            // The record goes last: PlaceAux may just have set the aux offset, and the record must
            // include it.
            error = WriteStream(kRsPhysFonts, FontRecordImage(), int64_t(i) * kFontRecordBytes);
        }
        m_namesEnd += static_cast<int64_t>(name.size());
        m_bitmapsEnd += m_strikeImageLength;
        ExchangeFont(m_fonts[i], false);
        m_current = -1;
    }
    // The current font returns to the live members before the error is looked at, so a failed
    // write does not leave them empty.
    m_current = current;
    ExchangeFont(m_fonts[static_cast<size_t>(current)], false);
    if (error) return error;

    // What stays in memory from here is only what the swap file gives back.
    ClearRegion();
    // The aux blocks are not cleared here: those too small for PlaceAux exist only in memory.
    for (FontState& f : m_fonts) {
        f.chars.clear(), f.strikes.clear(), f.name.clear();
        f.direction = f.standardWidth = 0;
        f.proportional = f.boxValid = false;
        std::fill(f.box, f.box + 4, 0);
    }
    m_name.clear();
    m_direction = m_standardWidth = 0;
    m_proportional = m_boxValid = false;
    std::memset(m_box, 0, sizeof m_box);
    m_logical.clear();

    // Then back: every font's record with its name, a copy of the sharing index as it stood
    // and its character tree and strikes; all but the current font's go out again as its
    // region. Data that cannot come back ends the recording: no package without it.
    if (int back = ReadFontDataBack(static_cast<int64_t>(nodes.size()), logicalCount)) {
        m_open = false;
        return back;
    }
    return 0;
}

// Brings each font in through the live members and parks it again, then puts the current one back,
// also after an error. The logical fonts follow in their old order, so their indices stay valid.
int CPDRecorderEngine::ReadFontDataBack(int64_t nodeBytes, size_t logicalCount) {
    const int current = m_current;
    ExchangeFont(m_fonts[static_cast<size_t>(current)], true);
    int error = 0;
    for (size_t i = 0; i < m_fonts.size() && !error; ++i) {
        ExchangeFont(m_fonts[i], true);
        m_current = static_cast<int>(i);
        // The current font keeps its region in memory; the others write theirs out again and drop
        // it.
        error = ReadFontBack(static_cast<int>(i), nodeBytes, static_cast<int>(i) != current);
        ExchangeFont(m_fonts[i], true);
    }
    m_current = current;
    ExchangeFont(m_fonts[static_cast<size_t>(current)], true);
    if (error) return error;
    std::vector<BYTE> bytes;
    for (size_t i = 0; i < logicalCount; ++i) {
        LogicalFont font;
        bytes.assign(kRsLogRecordBytes, 0);
        if (int e = m_swap->Read(kRsLogFonts, bytes.data(), kRsLogRecordBytes, int64_t(i) * kRsLogRecordBytes)) {
            return e;
        }
        if (!ParseLogical(bytes, &font)) return kPDRecSwapReadFailed;
        m_logical.push_back(font);
    }
    return 0;
}

// The record must come first, since it supplies the offsets and lengths for name, tree and
// strikes. With sharing, every font parses the same index stream and so gets a copy of its own.
int CPDRecorderEngine::ReadFontBack(int id, int64_t nodeBytes, bool regionOut) {
    std::vector<BYTE> bytes(kFontRecordBytes);
    int64_t nameLength = 0;
    if (int error = m_swap->Read(kRsPhysFonts, bytes.data(), kFontRecordBytes, int64_t(id) * kFontRecordBytes)) return error;
    if (!ParseFontRecord(bytes, &nameLength)) return kPDRecSwapReadFailed;
    bytes.assign(static_cast<size_t>(nameLength), 0);
    if (nameLength && m_swap->Read(kRsNames, bytes.data(), static_cast<int>(nameLength), m_nameOffset)) {
        return kPDRecSwapReadFailed;
    }
    m_name.assign(bytes.begin(), bytes.end());
    if (m_sharing) {
        if (int error = ReadStream(kRsSharing, nodeBytes, &bytes)) return error;
        if (!ParseNodes(bytes.data(), bytes.size())) return kPDRecSwapReadFailed;
    }
    // At this point the font's stream holds only the bare character tree and m_regionLength is its
    // length. SwapRegionOut later overwrites it from offset 0 with the three-section form that
    // SwapRegionIn reads.
    if (int error = ReadStream(kRsFontData + id, m_regionLength, &bytes)) return error;
    size_t used = 0;
    if (!ParseChars(bytes, &used)) return kPDRecSwapReadFailed;
    bytes.assign(static_cast<size_t>(m_strikeImageLength), 0);
    if (m_strikeImageLength && m_swap->Read(kRsBitmaps, bytes.data(), static_cast<int>(m_strikeImageLength), m_strikeOffset)) {
        return kPDRecSwapReadFailed;
    }
    if (!ParseStrikes(bytes)) return kPDRecSwapReadFailed;
    // Memory and stream differ in form until SwapRegionOut runs. The current font keeps this mark,
    // since its stream still holds the bare tree.
    m_regionChanged = true;
    if (!regionOut) return 0;
    // Each font's region starts with the sharing index as it stood.
    if (int error = SwapRegionOut()) return error;
    ClearRegion();
    return 0;
}

// Works by passing every font through memory once. m_sharing must be off by now, because only then
// does SwapRegionOut write an empty index section.
int CPDRecorderEngine::DropSharingData() {
    if (!m_swap || m_fonts.empty()) {
        return 0;
    }
    // Every font's region without its sharing index, written and read back compactly.
    const int current = m_current;
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (static_cast<int>(i) == current) continue;
        if (int error = MakeCurrent(static_cast<int>(i))) return error;
        // Marks the region as changed so that it is written again, now without the index, when
        // another font takes its place.
        m_regionChanged = true;
    }
    if (int error = MakeCurrent(current)) return error;
    // The current font has no successor to push it out, so it is written, cleared and read back
    // here.
    if (int error = SwapRegionOut()) return error;
    ClearRegion();
    if (int error = SwapRegionIn()) {
        // The region was already cleared from memory, so after a failed read the recording cannot
        // go on.
        m_open = false;
        return error;
    }
    return 0;
}
