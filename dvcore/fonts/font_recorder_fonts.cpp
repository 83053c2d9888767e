// The recorder's physical and logical fonts: beginning and re-selecting them, and which one's
// data is at hand in the working memory.
#include "font_recorder.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Ids are 16-bit, and 32767 of either kind is the most the engine keeps.
constexpr size_t kRfMostFonts = 32767;
// The working memory a logical font's record takes.
constexpr int64_t kRfLogicalBytes = 32;
// A list of exactly eight sizes still passes; nine or more make BeginFont or SelectStrikes return
// kPDRecBadBitmapSizes.
constexpr size_t kRfMostBitmapSizes = 8;

// Compares just the fields that the kind uses, the same ones BeginLogicalFont copies into a new
// record. Two kind 2 descriptions with equal matrix and thickness therefore match even if their
// lineJoin differs, and for kind 1 the miter limit counts only when lineJoin is 0.
bool RfSameLogical(const PDLogicalFontDescription& a, const PDLogicalFontDescription& b) {
    if (!std::equal(a.matrix, a.matrix + 4, b.matrix) || a.kind != b.kind) {
        return false;
    }
    if (a.kind == 1) {
        return a.thickness == b.thickness && a.lineJoin == b.lineJoin && (a.lineJoin != 0 || a.miterLimit == b.miterLimit);
    }
    return a.kind != 2 || a.thickness == b.thickness;
}

// |a × s| in whole pixels, rounded half up: two 16.16 values.
int RfWholePixels(LONG a, uint32_t s) {
    // The widening comes before the absolute value because the most negative LONG has no positive
    // counterpart in 32 bits. The product stays below 2^63, so adding the rounding half cannot
    // wrap. With a = 65536 (1.0) and s = 819200 (12.5) the result is 13.
    const uint64_t product = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(a))) * s;
    return static_cast<int>((product + 0x80000000ull) >> 32);
}

}  // namespace

// Swaps the working members with a font's slot, so the same call both parks a font and takes it
// up, and the vectors change hands without being copied. A new per-font member has to be added
// here as well, or its value would carry over to the next font.
void CPDRecorderEngine::ExchangeFont(FontState& f, bool withIndex) {
    using std::swap;
    swap(m_name, f.name);
    swap(m_outlineRes, f.outlineRes);
    swap(m_metricsRes, f.metricsRes);
    swap(m_aux, f.aux);
    swap(m_auxInFile, f.auxInFile);
    swap(m_auxLength, f.auxLength);
    swap(m_auxOffset, f.auxOffset);
    swap(m_direction, f.direction);
    swap(m_standardWidth, f.standardWidth);
    swap(m_proportional, f.proportional);
    swap(m_boxValid, f.boxValid);
    swap(m_box, f.box);
    swap(m_chars, f.chars);
    swap(m_hints, f.hints);
    swap(m_stemCounts, f.stemCounts);
    swap(m_curveTolerance, f.curveTolerance);
    swap(m_directionRule, f.directionRule);
    swap(m_bitmapSizes, f.bitmapSizes);
    swap(m_bitmapRender, f.bitmapRender);
    swap(m_bitmapUser, f.bitmapUser);
    swap(m_strikes, f.strikes);
    swap(m_strikeOffset, f.strikeOffset);
    swap(m_strikeImageLength, f.strikeImageLength);
    swap(m_regionLength, f.regionLength);
    swap(m_regionChanged, f.regionChanged);
    swap(m_nameOffset, f.nameOffset);
    // While the caller passes false, these three stay in the members across a change of font and
    // so serve all fonts together.
    if (withIndex) {
        swap(m_stored, f.stored);
        swap(m_index, f.index);
        swap(m_compounds, f.compounds);
    }
}

// Drops the contents but leaves m_regionLength alone: MakeCurrent reads that length later to learn
// whether there is anything to bring back from the swap file.
void CPDRecorderEngine::ClearRegion() {
    m_chars.clear();
    m_strikes.clear();
    m_stored.clear();
    m_index.clear();
    m_compounds.clear();
}

// Parks the current font and takes up the font with this id. BeginLogicalFont, SelectStrikes and
// PlaceAux work on the members, so the font they are meant for has to be made current first.
// Returns 0 or the error of a swap.
int CPDRecorderEngine::MakeCurrent(int id) {
    if (id == m_current) {
        return 0;
    }
    // Before the font data leaves the memory every font's data stays at hand, and the sharing
    // index is one for all fonts.
    const bool regions = m_phase >= 2;
    const bool file = regions && m_swap;
    if (m_current >= 0) {
        if (file) {
            // A region unchanged since it was read still matches its copy in the file and need not
            // be written again. The write has to come before ClearRegion empties the vectors.
            if (m_regionChanged) {
                if (int error = SwapRegionOut()) return error;
            }
            ClearRegion();
        }
        // The members get back the idle state this slot has held since its font was taken up; the
        // exchange below then leaves that idle state in the new font's slot.
        ExchangeFont(m_fonts[static_cast<size_t>(m_current)], regions);
    }
    m_current = id;
    ExchangeFont(m_fonts[static_cast<size_t>(id)], regions);
    if (file && m_regionLength > 0) {
        if (int error = SwapRegionIn()) {
            // Its characters cannot come back: no package without them.
            m_open = false;
            return error;
        }
        m_regionChanged = false;
    }
    if (regions) {
        m_arena.NoteLowestTop();
        // The charge is tried again after each SwapOut; an error from SwapOut is what ends the
        // loop without success.
        while (!ChargeRegion()) {
            if (int error = SwapOut()) return error;
        }
    }
    return 0;
}

// Counts a font the way BeginFont charges it: a 10-byte name with 100 bytes of aux adds 111 to
// kFontRecordBytes, while 256 or more bytes of aux add nothing.
int64_t CPDRecorderEngine::AllRecordBytes() const {
    auto bytes = [](const std::string& name, const std::vector<BYTE>& aux) {
        return kFontRecordBytes + static_cast<int64_t>(name.size()) + 1 + (aux.size() < 256 ? static_cast<int64_t>(aux.size()) : 0);
    };
    int64_t total = static_cast<int64_t>(m_logical.size()) * kRfLogicalBytes;
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        // The current font's name and aux live in the members, and its slot holds the idle state,
        // so the slot would give the wrong size.
        total += static_cast<int>(i) == m_current ? bytes(m_name, m_aux) : bytes(m_fonts[i].name, m_fonts[i].aux);
    }
    return total;
}

// A name already known leads straight to the logical font: the resolutions and aux passed with it
// are neither checked nor used. A new name is checked, charged to the arena, registered, made
// current and measured before its logical font is begun.
int CPDRecorderEngine::BeginFont(const std::string& name, int outlineRes, int metricsRes, const std::vector<BYTE>& aux,
                                 const PDLogicalFontDescription& logical, int* logicalId) {
    if (!m_open || m_inOutline) {
        return kPDRecWrongState;
    }
    // Cleared first, so any failure below leaves no logical font begun; the end of
    // BeginLogicalFont sets it again.
    m_fontBegun = false;
    // The name ends at its first zero byte or after 254 bytes. Longer names that agree in those
    // 254 bytes share one physical font.
    const std::string key = name.substr(0, std::min<size_t>(name.find('\0'), 254));
    const auto known = m_fontIds.find(key);
    const int found = known == m_fontIds.end() ? -1 : known->second;
    if (found >= 0) {
        if (int error = MakeCurrent(found)) return error;
        return BeginLogicalFont(logical, logicalId);
    }
    if (outlineRes < 0 || outlineRes > 2048) {
        return kPDRecBadOutlineRes;
    }
    if (metricsRes < 0 || metricsRes > 2048) {
        return kPDRecBadMetricsRes;
    }
    if (!m_arena.Valid()) {
        return kPDRecNoMemory;
    }
    if (m_descRender && m_descBitmapSizes.size() > kRfMostBitmapSizes) {
        return kPDRecBadBitmapSizes;
    }
    if (m_fonts.size() >= kRfMostFonts) {
        return kPDRecTooManyFonts;
    }
    const int64_t record = kFontRecordBytes + static_cast<int64_t>(key.size()) + 1 + (aux.size() < 256 ? static_cast<int64_t>(aux.size()) : 0);
    // The record's room is taken before the font is registered, so running out of memory adds no
    // font.
    while (m_arena.RecordTake(record, m_phase) < 0) {
        if (int error = SwapOut()) return error;
    }
    m_arena.NoteLowestTop();
    // The font it replaces keeps its state in its slot; the new one starts from the defaults.
    FontState fresh;
    fresh.name = key;
    fresh.outlineRes = outlineRes;
    fresh.metricsRes = metricsRes;
    fresh.aux = aux;
    fresh.curveTolerance = m_descTolerance;
    fresh.directionRule = m_descRule;
    if (m_descRender && !m_descBitmapSizes.empty()) {
        fresh.bitmapSizes = m_descBitmapSizes;
        fresh.bitmapRender = m_descRender;
        fresh.bitmapUser = m_descUser;
    }
    // One counter for each two units of resolution, rounded up: 2048 gives 1024 and 5 gives 3.
    for (std::vector<int>& counts : fresh.stemCounts) counts.assign(static_cast<size_t>((outlineRes + 1) / 2), 0);
    m_fonts.push_back(std::move(fresh));
    m_fontIds.emplace(key, static_cast<int>(m_fonts.size()) - 1);
    if (int error = MakeCurrent(static_cast<int>(m_fonts.size()) - 1)) return error;
    // Set after MakeCurrent, because before it the flag still belongs to the previous font.
    m_regionChanged = true;
    if (int error = PlaceAux()) return error;
    if (m_probe) {
        // A failed analysis keeps the physical font, but no logical font is begun.
        if (int error = MeasureHints()) return error;
    }
    m_boxValid = false;
    return BeginLogicalFont(logical, logicalId);
}

// Finds or adds the logical font for the current physical font. An equal description gets its
// earlier id back and takes no further room.
int CPDRecorderEngine::BeginLogicalFont(const PDLogicalFontDescription& d, int* logicalId) {
    int id = -1;
    // The key narrows the search to the same physical font, matrix and kind; RfSameLogical then
    // settles the remaining fields.
    const std::vector<LONG> key = {m_current, d.matrix[0], d.matrix[1], d.matrix[2], d.matrix[3], d.kind};
    std::vector<int>& alike = m_logicalIds[key];
    for (int i : alike) {
        if (RfSameLogical(m_logical[static_cast<size_t>(i)].d, d) && (id < 0 || i < id)) id = i;
    }
    if (id < 0) {
        if (m_logical.size() >= kRfMostFonts) {
            return kPDRecTooManyFonts;
        }
        LogicalFont font;
        font.physical = m_current;
        std::copy(d.matrix, d.matrix + 4, font.d.matrix);
        font.d.kind = d.kind;
        // Unused fields keep their defaults, and a bad join or kind returns before any room is
        // taken.
        if (d.kind == 1) {
            if (d.lineJoin < 0 || d.lineJoin > 2) {
                return kPDRecBadLineJoin;
            }
            font.d.thickness = d.thickness, font.d.lineJoin = d.lineJoin, font.d.miterLimit = d.miterLimit;
        } else if (d.kind == 2) {
            font.d.thickness = d.thickness;
        } else if (d.kind != 0) {
            return kPDRecBadKind;
        }
        while (m_arena.RecordTake(kRfLogicalBytes, m_phase) < 0) {
            if (int error = SwapOut()) return error;
        }
        m_arena.NoteLowestTop();
        // Bitmaps only where the matrix keeps pixels square to the axes and the outline plain.
        const LONG* m = font.d.matrix;
        font.bitmaps = m_bitmapRender && !m_bitmapSizes.empty() && font.d.kind == 0 &&
                       ((m[1] == 0 && m[2] == 0) || (m[0] == 0 && m[3] == 0));
        m_logical.push_back(font);
        id = static_cast<int>(m_logical.size()) - 1;
        alike.push_back(id);
    }
    if (int error = SelectStrikes(m_logical[static_cast<size_t>(id)])) return error;
    m_fontBegun = true;
    if (logicalId) *logicalId = id;
    return 0;
}

int CPDRecorderEngine::SelectStrikes(const LogicalFont& logical) {
    if (!m_bitmapRender || m_bitmapSizes.empty()) {
        return 0;
    }
    if (m_bitmapSizes.size() > kRfMostBitmapSizes) {
        return kPDRecBadBitmapSizes;
    }
    // The marks are cleared before the test for bitmaps, so a logical font without them leaves no
    // strike marked from the previous one.
    for (Strike& s : m_strikes) {
        s.used = false;
    }
    if (!logical.bitmaps) {
        return 0;
    }
    // A size gives whole pixels per em across and down through the matrix, rounded half up;
    // a quarter turn takes them from b and c.
    const LONG* m = logical.d.matrix;
    const bool turned = m[0] == 0 && m[3] == 0;
    for (uint32_t size : m_bitmapSizes) {
        const int x = RfWholePixels(turned ? m[1] : m[0], size);
        const int y = RfWholePixels(turned ? m[2] : m[3], size);
        // A size that rounds to nothing, such as 0.4 pixels, gets no strike.
        if (x <= 0 || y <= 0) {
            continue;
        }
        // Strikes stay sorted by y, then x: 10 across by 20 down gives 1310730 and follows 500 by
        // 19, which gives 1245684. The search stops at the first key not below this one, which is
        // either the same strike or the place to insert. Sizes that round to the same pixels thus
        // share a strike.
        const int64_t key = int64_t(y) * 65536 + x;
        auto at = std::find_if(m_strikes.begin(), m_strikes.end(),
                               [key](const Strike& s) { return int64_t(s.y) * 65536 + s.x >= key; });
        if (at != m_strikes.end() && at->x == x && at->y == y) {
            at->used = true;
            continue;
        }
        Strike strike;
        strike.x = x;
        strike.y = y;
        strike.used = true;
        m_strikes.insert(at, strike);
        m_regionChanged = true;
    }
    return 0;
}
