/*
 * Turns glyph outlines drawn through callbacks into encoded programs in one growing section, and
 * accounts for the working memory this uses. A callback adds raw contours with the move, line and
 * curve calls; closing them then fits cubics, measures winding and sorts contours into outer and
 * inner groups. Those steps hand results on through members that run parallel to the contour list,
 * so encoding is valid only after closing. Encoded shapes are looked up among the stored ones and
 * reused, scaled or split into components before anything new is appended. When the memory arena
 * is full, a swap step frees it in stages, and the last stage gives up sharing.
 */
#include "font_recorder.h"

#include "curve_fit.h"
#include "recorder_swap.h"
#include "stem_edges.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool RecSame(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// A control point kept inside the box of its piece's ends.
POINT RecClampInto(POINT p, POINT a, POINT b) {
    // The bounds are ordered by min and max because std::clamp needs low <= high, and a piece may
    // run in either direction along each axis.
    return POINT{std::clamp(p.x, std::min(a.x, b.x), std::max(a.x, b.x)),
                 std::clamp(p.y, std::min(a.y, b.y), std::max(a.y, b.y))};
}

// Counts each stem (pair of controlled coordinates) by its width, scaled (4096 is 1.0).
void RecCountStems(const std::vector<LONG>& control, int64_t scale, std::vector<int>& counts) {
    // Coordinates are taken two at a time, so a last one without a partner is ignored.
    for (size_t k = 0; k + 1 < control.size(); k += 2) {
        // Adding 2048 rounds to the nearest width: 101 at scale 2048 (one half) gives (206848 +
        // 2048) >> 12 = 51, where the exact value is 50.5.
        const int64_t w = ((int64_t(control[k + 1]) - control[k]) * scale + 2048) >> 12;
        // Widths that are negative or beyond the table are dropped; the table never grows here.
        if (w >= 0 && w < static_cast<int64_t>(counts.size())) ++counts[static_cast<size_t>(w)];
    }
}

}  // namespace

// Sharing starts out on only when the working memory reaches kSharingBytes; SwapOut switches it
// off when the room is needed.
CPDRecorderEngine::CPDRecorderEngine(int workBytes)
    : m_arena(workBytes, kContextBytes), m_sharing(workBytes >= kSharingBytes) {}

int64_t CPDRecorderEngine::FontRecordBytes() const {
    // The name is charged with one extra byte, and the auxiliary data counts only while it is
    // shorter than 256 bytes.
    return kFontRecordBytes + static_cast<int64_t>(m_name.size()) + 1 +
           (m_aux.size() < 256 ? static_cast<int64_t>(m_aux.size()) : 0);
}

// Recomputes the whole top region from the present state instead of adjusting it, so it can be
// called after any phase change. On false the top has been reset and may be only partly charged,
// so the caller has to free more or give up.
bool CPDRecorderEngine::ChargeRegion() {
    m_arena.ResetTop();
    auto characters = [](const std::map<WORD, Character>& chars, const std::vector<Strike>& strikes) {
        int64_t n = static_cast<int64_t>(chars.size());
        // A strike costs one record of its own besides those of its characters.
        for (const Strike& strike : strikes) n += static_cast<int64_t>(strike.chars.size()) + 1;
        return n;
    };
    // Before the font data leaves the memory, every font's records and characters are here.
    int64_t others = 0;
    if (m_phase < 2) {
        const int64_t records = AllRecordBytes();
        if (records != 0 && m_arena.RecordTake(records, m_phase) < 0) {
            return false;
        }
        for (size_t i = 0; i < m_fonts.size(); ++i) {
            // The current font is skipped because its characters and strikes are live in m_chars
            // and m_strikes, which are counted further down.
            if (static_cast<int>(i) != m_current) others += characters(m_fonts[i].chars, m_fonts[i].strikes);
        }
    }
    // With sharing off no nodes are charged.
    const int64_t nodes = m_sharing ? static_cast<int64_t>(m_stored.size()) : 0;
    const int64_t region = (characters(m_chars, m_strikes) + others) * kCharRecordBytes + nodes * kNodeBytes;
    if (region != 0 && m_arena.TopTake(region) < 0) {
        return false;
    }
    m_arena.NoteLowestTop();
    return true;
}

// Each call frees one stage and moves m_phase on, so callers repeat their request in a loop until
// it fits or an error comes back. Phase 0 gives up the section, phase 1 the font data and phase 2
// the sharing tables; after that nothing is left and the result is kPDRecNoMemory.
int CPDRecorderEngine::SwapOut() {
    if (m_phase == 0) {
        // The section only grows, so it is the first thing to leave the working memory.
        m_phase = 1;
        if (m_swap) {
            if (!m_programs.empty()) {
                if (int error = m_swap->Write(0, m_programs.data(), static_cast<int>(m_programs.size()), 0)) {
                    // The phase goes back so that a later call tries the same stage again; the
                    // section is still whole in m_programs at this point.
                    m_phase = 0;
                    return error;
                }
            }
            // Swapping with a temporary releases the buffer itself; clear() would keep its
            // capacity.
            std::vector<BYTE>().swap(m_programs);
            // From here on StoreProgram writes straight to the swap, at m_sectionSize, right
            // behind the bytes just written.
            m_swapped = true;
            m_arena.ResetBottom();
        }
        return 0;
    }
    if (m_phase == 1) {
        // The font's record now comes from the bottom, leaving the top to its region alone.
        // When its region no longer fits beside it, the next phase must free more.
        m_phase = 2;
        if (m_swap) {
            if (int error = MoveFontDataOut()) {
                m_phase = 1;
                return error;
            }
        }
        m_arena.ResetBottom();
        m_arena.ResetTop();
        if (!m_fonts.empty() && m_arena.BottomAligned(AllRecordBytes()) < 0) {
            return kPDRecNoMemory;
        }
        // If the region still does not fit, the next stage follows at once. The recursion is one
        // level deep, since phase 2 either drops sharing and returns or reports no memory.
        return ChargeRegion() ? 0 : SwapOut();
    }
    if (m_phase == 2 && m_sharing) {
        // Sharing saves space in the package but is not needed for a complete one.
        m_phase = 3;
        m_sharing = false;
        // Characters already recorded keep their offsets into the section, so their programs stay
        // reachable. Only later characters lose the chance to reuse a shape.
        m_stored.clear();
        m_index.clear();
        m_compounds.clear();
        if (int error = DropSharingData()) return error;
        return ChargeRegion() ? 0 : kPDRecNoMemory;
    }
    return kPDRecNoMemory;
}

// Derives the font's alignment zones and stem widths by drawing eight probe characters and reading
// the controlled coordinates that EncodeProgram chooses for them. Nothing drawn here reaches the
// section or m_chars.
int CPDRecorderEngine::MeasureHints() {
    m_hints = PDFontHints();
    const PDHintLimits limits = PDBeginFontHints(m_hints, m_outlineRes);
    const int baselineLimit = PDHintUnits(m_outlineRes, 350);
    PDHintProbes probes;
    probes.baselineOvershoot = baselineLimit;
    int Ov = 0, Oh = 0, Hv = 0, ov = 0, oh = 0, nv = 0;
    std::vector<int> bars;
    const int mostX = m_mostX, mostY = m_mostY;
    // While this is set, EncodeProgram lets lone flat edges be controlled although no zones exist
    // yet. The guard object clears it on every way out, including the early returns in the loop.
    m_probing = true;
    struct ProbeDone {
        bool& probing;
        ~ProbeDone() { probing = false; }
    } done{m_probing};
    // The order matters: 'v' can only lower an x height that 'x' has set, and 'n' can only raise
    // the baseline top that 'H' has set.
    for (WCHAR probe : {L'O', L'H', L'x', L'v', L'o', L'7', L'0', L'n'}) {
        m_contours.clear();
        m_inOutline = true;
        m_valid = true;
        const int result = m_probe(this, probe, m_probeUser);
        m_inOutline = false;
        // A negative result passes over this probe alone, while a positive one ends the whole
        // measurement.
        if (result < 0) {
            continue;
        }
        if (result > 0) {
            return kPDRecRefused;
        }
        // A complete glyph ends in a bare move, whose contour has no segments and carries the
        // escapement. It is not needed for measuring and is removed next.
        if (!m_valid || m_contours.empty() || !m_contours.back().segments.empty()) {
            return kPDRecBadOutline;
        }
        m_contours.pop_back();
        m_contours.erase(std::remove_if(m_contours.begin(), m_contours.end(),
                                        [](const Contour& c) { return c.segments.empty(); }),
                         m_contours.end());
        // A probe is measured whichever way it winds.
        const int rule = m_directionRule;
        // Under rule 0 NestContours neither rejects an outer contour nor lifts an inner one, so
        // the result of CloseContours can be left unread. The font's own rule is put back straight
        // after.
        m_directionRule = 0;
        CloseContours();
        m_directionRule = rule;
        std::vector<size_t> all(m_contours.size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = i;
        PDGlyphShape shape;
        // Only the shape is wanted; the program bytes are discarded.
        EncodeProgram(all, &shape);
        m_contours.clear();
        const std::vector<LONG>& x = shape.xControl;
        const std::vector<LONG>& y = shape.yControl;
        const int xStem = x.size() >= 2 ? static_cast<int>(x[1] - x[0]) : 0;
        const bool round = probe == L'O' || probe == L'o' || probe == L'0';
        // Without controlled y coordinates there is nothing to align, and the front() and back()
        // calls that follow need at least one.
        if (y.empty()) {
            continue;
        }
        // The zones reach over the edges' offsets: down from a bottom, up from a top.
        const PDGlyphShape::Offsets firstOff = shape.yOffsets.front(), lastOff = shape.yOffsets[y.size() - 1];
        const int first = static_cast<int>(y.front()), last = static_cast<int>(y.back());
        const int firstBelow = first - firstOff.lower, firstAbove = first + firstOff.upper;
        const int lastBelow = last - lastOff.lower, lastAbove = last + lastOff.upper;
        // The thickness of the topmost bar: y coordinates 0, 20, 700, 720 give 20. A single pair
        // has no separate top bar and gives 0.
        const int top = y.size() >= 4 ? static_cast<int>(y[y.size() - 1] - y[y.size() - 2]) : 0;
        // Of the round probes the lowest bottom wins, starting from the baseline limit. A bottom
        // deeper than the largest zone height is ignored, as no zone could reach it.
        if (round && firstBelow < probes.baselineOvershoot && firstBelow >= -limits.maxZoneHeight) {
            probes.hasBaseline = true;
            probes.baselineOvershoot = firstBelow;
        }
        switch (probe) {
        // The stem of 'O' counts only with two x pairs, one for each side; 'o' is content with
        // one.
        case L'O': Ov = x.size() >= 4 ? xStem : 0, Oh = top, probes.capOvershoot = lastAbove; break;
        case L'o': ov = xStem, oh = top, probes.xOvershoot = lastAbove; break;
        case L'0': probes.figureOvershoot = lastAbove; break;
        case L'H':
            Hv = xStem, probes.hasCap = true, probes.capHeight = lastBelow;
            if (firstAbove >= 0 && firstAbove <= baselineLimit) probes.baselineTop = firstAbove;
            // Each bar of 'H' is kept, not just the top one, and offered to the horizontal snaps
            // after the loop.
            for (size_t k = 0; k + 1 < y.size(); k += 2) bars.push_back(static_cast<int>(y[k + 1] - y[k]));
            break;
        case L'n':
            nv = xStem;
            if (firstAbove > probes.baselineTop && firstAbove <= baselineLimit) probes.baselineTop = firstAbove;
            break;
        case L'x': probes.hasX = true, probes.xHeight = lastBelow; break;
        case L'v':
            if (probes.hasX && lastBelow < probes.xHeight) probes.xHeight = lastBelow;
            break;
        case L'7': probes.hasFigure = true, probes.figureHeight = lastBelow; break;
        default: break;
        }
    }
    // The probes are measured, not recorded: they leave the header's maxima alone.
    m_mostX = mostX, m_mostY = mostY;
    PDAutoBlueZones(m_hints, probes, limits);
    // The lower-case probe gives the standard stem and the capital steps in when the former
    // measured 0; the next line does the same for horizontal stems.
    m_hints.verticalStem = nv ? nv : Hv;
    m_hints.horizontalStem = oh ? oh : Oh;
    for (int v : {Hv, Ov, nv, ov}) PDInsertStemSnap(m_hints.verticalSnaps, v, limits.snapSeparation);
    for (int v : bars) PDInsertStemSnap(m_hints.horizontalSnaps, v, limits.snapSeparation);
    for (int v : {Oh, oh}) PDInsertStemSnap(m_hints.horizontalSnaps, v, limits.snapSeparation);
    return 0;
}

int CPDRecorderEngine::SetMode(int mode) {
    // The mode selects the program encoding, so it is locked once the section has bytes or a
    // character exists; otherwise one section would mix two encodings.
    if (!m_open || m_sectionSize != 0 || !m_chars.empty()) {
        return kPDRecWrongState;
    }
    if (mode < 0 || mode > 2) {
        return kPDRecBadMode;
    }
    m_mode = mode;
    return 0;
}

int CPDRecorderEngine::SetContourDirectionRule(int rule) {
    if (!m_open) {
        return kPDRecWrongState;
    }
    if (rule < 0 || rule > 3) {
        return kPDRecBadDirectionRule;
    }
    // NestContours reads m_directionRule, which MeasureHints sets to 0 for a while; m_descRule
    // keeps the chosen rule untouched.
    m_directionRule = m_descRule = rule;
    return 0;
}

int CPDRecorderEngine::SetCurveTolerance(int tolerance) {
    if (!m_open) {
        return kPDRecWrongState;
    }
    // The accepted range is 50 to 500, both included. The value takes effect when FitCurves next
    // runs, so outlines already encoded do not change.
    if (tolerance < 50 || tolerance > 500) {
        return kPDRecBadTolerance;
    }
    m_curveTolerance = m_descTolerance = tolerance;
    return 0;
}

void CPDRecorderEngine::AddToBox(LONG x, LONG y) {
    // The first point sets both corners, so no starting extremes are needed. The order is x min, y
    // min, x max, y max.
    if (!m_boxValid) {
        m_box[0] = m_box[2] = x;
        m_box[1] = m_box[3] = y;
        m_boxValid = true;
        return;
    }
    m_box[0] = std::min(m_box[0], x), m_box[1] = std::min(m_box[1], y);
    m_box[2] = std::max(m_box[2], x), m_box[3] = std::max(m_box[3], y);
}

// Starts a contour, and is accepted only while an outline callback runs. The last move of a glyph
// stays without segments, and RecordCharacter reads its start as the escapement.
int CPDRecorderEngine::MoveTo(LONG x, LONG y) {
    if (!m_inOutline) {
        return kPDRecWrongState;
    }
    // After a bad call the rest of the glyph is swallowed without error; the recorder rejects it
    // as a whole once the callback returns.
    if (!m_valid) {
        return 0;
    }
    // A move straight after a move leaves no contour behind.
    if (!m_contours.empty() && m_contours.back().segments.empty()) {
        m_contours.pop_back();
    }
    Contour c;
    c.start = POINT{x, y};
    m_contours.push_back(c);
    return 0;
}

int CPDRecorderEngine::LineTo(LONG x, LONG y) {
    if (!m_inOutline) {
        return kPDRecWrongState;
    }
    if (!m_valid) {
        return 0;
    }
    if (m_contours.empty()) {
        // A line before any move has no starting point. The flag keeps the failure even when the
        // callback ignores the returned error.
        m_valid = false;
        return kPDRecBadOutline;
    }
    Segment s;
    s.to = POINT{x, y};
    m_contours.back().segments.push_back(s);
    return 0;
}

void CPDRecorderEngine::AddQuadratic(POINT from, POINT c, POINT to) {
    Segment s;
    s.to = to;
    // A control point on the chord draws a straight line.
    int64_t cross = int64_t(c.x - from.x) * (to.y - from.y) - int64_t(c.y - from.y) * (to.x - from.x);
    if (cross != 0) {
        s.quad = true;
        s.q = c;
    }
    m_contours.back().segments.push_back(s);
}

// Runs of pieces between corners become as few lines and cubics as fit within the tolerance;
// a line takes part in a run where it goes on smoothly from its neighbours.
void CPDRecorderEngine::FitCurves(Contour& c) const {
    // Incoming segments are lines or quadratics (quad, q) and outgoing ones are lines or cubics
    // (curve, c1, c2). Everything after this step reads only the second form. The contour's start
    // does not move.
    const int64_t tolerance = PDFitTolerance(m_curveTolerance, m_outlineRes);
    std::vector<PDRunPoint> pts{{c.start, false}};
    for (const Segment& s : c.segments) {
        if (s.quad) pts.push_back({s.q, true});
        // A repeated point on the outline draws nothing.
        if (s.quad || !RecSame(s.to, pts.back().p) || pts.back().off) pts.push_back({s.to, false});
    }
    std::vector<Segment> out;
    std::vector<PDCubicPiece> pieces;
    // A run opens with the outline's first point; each flush converts the run and opens the next
    // one with the point where it ended, so neighbouring runs share their corner.
    std::vector<PDRunPoint> run{pts[0]};
    auto flush = [&]() {
        pieces.clear();
        PDConvertRun(run, tolerance, pieces);
        for (const PDCubicPiece& k : pieces) {
            Segment s;
            s.curve = !k.line;
            s.c1 = k.c1, s.c2 = k.c2, s.to = k.to;
            out.push_back(s);
        }
        run.assign(1, run.back());
    };
    // The way an off-curve point turns its quadratic piece: 2 one way, 4 the other.
    auto turnOf = [&pts](size_t j) {
        // The sign of the cross product of the two legs: (0,0), (10,0), (10,10) gives 100 and so
        // 2. The index must be an off-curve point, which has a neighbour on both sides in the
        // list.
        const POINT s = pts[j - 1].p, q = pts[j].p, e = pts[j + 1].p;
        return int64_t(q.x - s.x) * (e.y - q.y) - int64_t(q.y - s.y) * (e.x - q.x) > 0 ? 2 : 4;
    };
    // Steady in both axes: no reversal and no segment along an axis on either side.
    auto steady = [](POINT in, POINT on) {
        return in.x != 0 && on.x != 0 && (in.x > 0) == (on.x > 0) && in.y != 0 && on.y != 0 && (in.y > 0) == (on.y > 0);
    };
    // A curve that ends in a short line going on in its direction leaves its last control point
    // as the junction, for the next point only: the line may lead into the next curve.
    size_t junction = 0;
    size_t junctionFor = 0;
    for (size_t i = 1; i < pts.size(); ++i) {
        run.push_back(pts[i]);
        // Off-curve points and the last point only extend the run; a joint needs an on-curve point
        // with something after it.
        if (pts[i].off || i + 1 == pts.size()) continue;
        const PDRunPoint &before = pts[i - 1], &after = pts[i + 1];
        const POINT in{pts[i].p.x - before.p.x, pts[i].p.y - before.p.y};
        const POINT on{after.p.x - pts[i].p.x, after.p.y - pts[i].p.y};
        // The mark is read and cleared together, so it holds for exactly the point after the one
        // that set it.
        const bool atJunction = junctionFor == i && junction > 0;
        junctionFor = 0;
        const int turn = PDTurnClass(in, on);
        // The two kinds of corner are counted by the direction of drawing; CloseContours swaps the
        // counts for a clockwise contour.
        if (turn == 0x100) ++c.turns[0];
        if (turn == 0x200) ++c.turns[1];
        // A turn sharper than a unit's rounding of either side is a corner whatever the
        // points beside it are.
        if (turn != 0) {
            flush();
            continue;
        }
        bool joins = false;
        if (before.off && after.off) {
            // Curve to curve: the neighbouring control points give the tangents on both sides.
            joins = PDSmoothJoint(before.p, pts[i].p, after.p);
        } else if (before.off) {
            // Curve to line: the short line is the piece leaving this point, so it is passed
            // first; where a line leads into a curve the arguments change places.
            joins = PDShortAndParallel(on, in);
            if (joins) {
                junction = i - 1;
                junctionFor = i + 1;
            }
        } else if (after.off && atJunction) {
            // Between two curves through a short line: the turns of the two curves decide.
            const bool turns = turnOf(junction) != turnOf(i + 1);
            if (PDShortAndParallel(in, on) && (std::abs(in.x) > 1 || std::abs(in.y) > 1)) {
                // Judged at the line's middle, which takes the place of its end.
                const POINT mid{(before.p.x + pts[i].p.x) >> 1, (before.p.y + pts[i].p.y) >> 1};
                // From here the joint is tested between the previous curve's control point and the
                // next one, as if the short line were a single point. A line from (10,20) to
                // (13,20) has its middle at (11,20).
                const POINT toMid{mid.x - pts[junction].p.x, mid.y - pts[junction].p.y};
                const POINT fromMid{after.p.x - mid.x, after.p.y - mid.y};
                run.pop_back();
                run.push_back({mid, false});
                // The run may break at the middle, before the line's end is put back, so the
                // second half of the short line belongs to the next curve.
                if (turns || !steady(toMid, fromMid)) flush();
                run.push_back(pts[i]);
                // The break, if one was needed, has been made at the middle; this prevents another
                // at the line's end.
                joins = true;
            } else {
                joins = !turns && steady(in, on);
            }
        } else if (after.off) {
            joins = PDShortAndParallel(in, on);
        } else if (atJunction) {
            // A short line behind a curve that meets another line always ends the run.
            joins = false;
        } else {
            // A point in the middle of a straight line is left out.
            if (int64_t(in.x) * on.y == int64_t(in.y) * on.x && int64_t(in.x) * on.x + int64_t(in.y) * on.y > 0) {
                run.pop_back();
                continue;
            }
            // Lines that turn by no more than their ends' rounding, keeping their way in x and y.
            joins = PDTurnClass(in, on) == 0 && in.x != 0 && in.y != 0 && on.x != 0 && on.y != 0 &&
                    (in.x > 0) == (on.x > 0) && (in.y > 0) == (on.y > 0);
        }
        // The point that fails to join ends this run and is also the first of the next.
        if (!joins) flush();
    }
    flush();
    c.segments = std::move(out);
}

int CPDRecorderEngine::CurveTo(LONG cx, LONG cy, LONG x, LONG y) {
    if (!m_inOutline) {
        return kPDRecWrongState;
    }
    if (!m_valid) {
        return 0;
    }
    if (m_contours.empty()) {
        m_valid = false;
        return kPDRecBadOutline;
    }
    const Contour& c = m_contours.back();
    // The starting point is copied, since adding pieces below changes the segment list it was read
    // from.
    POINT from = c.segments.empty() ? c.start : c.segments.back().to;
    POINT ctl{cx, cy};
    const POINT to{x, y};
    // Split at the extrema in x and y, so that every piece is monotonic and its ends bound it.
    double ts[2];
    int n = 0;
    for (int axis = 0; axis < 2; ++axis) {
        const int64_t s0 = axis ? from.y : from.x, c0 = axis ? cy : cx, e0 = axis ? y : x;
        const int64_t den = s0 - 2 * c0 + e0;
        if (den != 0) {
            // The parameter where the derivative is zero on this axis: coordinates 0, 100, 0 give
            // -100 / -200 = 0.5. Extrema closer than about a thousandth to an end are not split
            // off, which avoids tiny pieces.
            double t = double(s0 - c0) / double(den);
            if (t >= 0.001 && t < 0.999) ts[n++] = t;
        }
    }
    // The splits must run in ascending order, because each one cuts what the last one left over.
    if (n == 2 && ts[1] < ts[0]) std::swap(ts[0], ts[1]);
    double done = 0;
    for (int i = 0; i < n; ++i) {
        // The parameter is rescaled to the remaining part in 16-bit fixed point: for splits at
        // 0.25 and 0.5 the second becomes 0.25 / 0.75, one third. A second split that falls on the
        // first gives 0 and is skipped.
        const int64_t l = static_cast<int64_t>((ts[i] - done) / (1 - done) * 65536);
        if (l <= 0) {
            continue;
        }
        const int64_t r = 65536 - l;
        // The middle weight is what the other two leave of 65536, so the weights sum to exactly
        // one whatever the rounding. For l = 32768 they are 16384, 32768 and 16384, and
        // coordinates 0, 100, 0 split at 50.
        const int64_t rr = (r * r + 0x8000) >> 16, ll = (l * l + 0x8000) >> 16, cc = 65536 - rr - ll;
        auto mix = [](int64_t wa, LONG a, int64_t wb, LONG b) { return static_cast<LONG>((wa * a + wb * b + 0x8000) >> 16); };
        POINT c1{mix(r, from.x, l, ctl.x), mix(r, from.y, l, ctl.y)};
        POINT at{static_cast<LONG>((rr * from.x + cc * ctl.x + ll * to.x + 0x8000) >> 16),
                 static_cast<LONG>((rr * from.y + cc * ctl.y + ll * to.y + 0x8000) >> 16)};
        POINT c2{mix(r, ctl.x, l, to.x), mix(r, ctl.y, l, to.y)};
        // Rounding could leave the control point just outside its piece, which would then no
        // longer be monotonic; the clamp prevents that.
        AddQuadratic(from, RecClampInto(c1, from, at), at);
        from = at;
        ctl = c2;
        done = ts[i];
    }
    // A curve left whole is kept as drawn.
    AddQuadratic(from, done > 0 ? RecClampInto(ctl, from, to) : ctl, to);
    return 0;
}

int CPDRecorderEngine::CloseContours() {
    // Close every contour, and measure its turn: outer contours run counter-clockwise.
    m_areas.clear();
    int64_t largest = 0;
    size_t largestAt = 0;
    for (size_t i = 0; i < m_contours.size(); ++i) {
        Contour& c = m_contours[i];
        FitCurves(c);
        // The test for no segments comes first because back() needs one.
        if (c.segments.empty() || !RecSame(c.segments.back().to, c.start)) {
            Segment close;
            close.to = c.start;
            c.segments.push_back(close);
        }
        int64_t area = 0;
        POINT a = c.start;
        for (const Segment& s : c.segments) {
            // Twice the signed area of the polygon through the on-curve points, control points
            // left out. A square of side 10 drawn counter-clockwise gives 200, and clockwise -200.
            area += int64_t(a.x) * s.to.y - int64_t(s.to.x) * a.y;
            a = s.to;
        }
        m_areas.push_back(area);
        // A clockwise contour's first kind of corner is the other turn.
        const bool clockwise = area < 0;
        c.corners[0] = c.turns[clockwise ? 1 : 0];
        c.corners[1] = c.turns[clockwise ? 0 : 1];
        // The comparison is strict, so among equal areas the first contour decides the winding,
        // and an outline of zero area is not turned round.
        if (std::llabs(area) > largest) {
            largest = std::llabs(area);
            largestAt = i;
        }
    }
    // Fonts that wind their outer contours clockwise are turned round whole.
    m_reverse = !m_contours.empty() && m_areas[largestAt] < 0;
    return NestContours();
}

// An index beyond the nested contours counts as not outer.
bool CPDRecorderEngine::IsOuter(size_t i) const { return i < m_outer.size() && m_outer[i]; }

namespace {

// What nesting knows of one contour: its box as x min, y min, x max, y max, its lowest and highest
// on-curve points, and the numbers of the contours placed directly inside it.
struct RecNestInfo {
    LONG box[4] = {};
    POINT lowest{};
    POINT highest{};
    std::vector<size_t> inner;
};

bool RecBoxWithin(const LONG (&inner)[4], const LONG (&outer)[4]) {
    // Touching edges count as within, so two equal boxes each lie within the other; the ray test
    // has to tell them apart.
    return inner[0] >= outer[0] && outer[2] >= inner[2] && inner[1] >= outer[1] && outer[3] >= inner[3];
}

// The box key that orders contours of one level: x min, x max, y min, y max.
bool RecKeyNotAfter(const LONG (&a)[4], const LONG (&b)[4]) {
    const LONG ka[4] = {a[0], a[2], a[1], a[3]};
    const LONG kb[4] = {b[0], b[2], b[1], b[3]};
    // Equal keys give true, so a new contour with the same box goes in front of the present one.
    return !std::lexicographical_compare(kb, kb + 4, ka, ka + 4);
}

// Crossings of the vertical ray up from p with the segment a-b, curves halved with the
// midpoint rules until short.
void RecRayCross(POINT p, POINT a, POINT b, int* count) {
    // The test is closed on one side only, so a vertex shared by two segments is counted once.
    // Vertical segments always leave here, which keeps the division below from dividing by zero.
    if ((a.x <= p.x) == (b.x <= p.x)) return;
    const double y = a.y + double(p.x - a.x) * (b.y - a.y) / double(b.x - a.x);
    // Only crossings strictly above count: from (5,0) the segment (0,10) to (10,20) is met at 15
    // and counted.
    if (y > p.y) ++*count;
}

void RecRayCubic(POINT p, POINT a, POINT c1, POINT c2, POINT b, int depth, int* count) {
    // Each level halves the curve, so the starting depth of 5 tests 32 chords.
    if (depth == 0) {
        RecRayCross(p, a, b, count);
        return;
    }
    auto mid = [](LONG u, LONG v) { return static_cast<LONG>((int64_t(u) + v) >> 1); };
    const POINT ab{mid(a.x, c1.x), mid(a.y, c1.y)}, bc{mid(c1.x, c2.x), mid(c1.y, c2.y)}, cd{mid(c2.x, b.x), mid(c2.y, b.y)};
    const POINT abc{mid(ab.x, bc.x), mid(ab.y, bc.y)}, bcd{mid(bc.x, cd.x), mid(bc.y, cd.y)};
    // The split point is rounded once from the four original points. Both halves receive the same
    // value, so the chords meet without a gap and the parity holds.
    const POINT m{static_cast<LONG>((int64_t(a.x) + 3 * c1.x + 3 * c2.x + b.x + 4) >> 3),
                  static_cast<LONG>((int64_t(a.y) + 3 * c1.y + 3 * c2.y + b.y + 4) >> 3)};
    RecRayCubic(p, a, ab, abc, m, depth - 1, count);
    RecRayCubic(p, m, bcd, cd, b, depth - 1, count);
}

}  // namespace

bool CPDRecorderEngine::Contains(size_t outer, POINT p) const {
    // An odd number of crossings of a vertical ray with the outline, curves included.
    const Contour& c = m_contours[outer];
    // The contour must be closed already and hold fitted segments; a gap would make the parity
    // meaningless.
    int count = 0;
    POINT a = c.start;
    for (const Segment& s : c.segments) {
        if (s.curve) {
            RecRayCubic(p, a, s.c1, s.c2, s.to, 5, &count);
        } else {
            RecRayCross(p, a, s.to, &count);
        }
        a = s.to;
    }
    return (count & 1) != 0;
}

// Sorts contours into a tree by containment, then flattens it into groups of one outer contour
// followed by its holes. m_outer and m_nested are rebuilt from m_areas, which must be filled
// beforehand.
int CPDRecorderEngine::NestContours() {
    const size_t n = m_contours.size();
    std::vector<RecNestInfo> info(n);
    for (size_t i = 0; i < n; ++i) {
        const Contour& c = m_contours[i];
        RecNestInfo& k = info[i];
        k.box[0] = k.box[2] = c.start.x, k.box[1] = k.box[3] = c.start.y;
        k.lowest = k.highest = c.start;
        auto grow = [&k](POINT q) {
            k.box[0] = std::min(k.box[0], q.x), k.box[1] = std::min(k.box[1], q.y);
            k.box[2] = std::max(k.box[2], q.x), k.box[3] = std::max(k.box[3], q.y);
        };
        for (const Segment& s : c.segments) {
            // Control points widen the box but are never candidates for the lowest or highest
            // point, which must lie on the outline.
            if (s.curve) grow(s.c1), grow(s.c2);
            grow(s.to);
            // Ties go to the larger x.
            if (s.to.y < k.lowest.y || (s.to.y == k.lowest.y && s.to.x > k.lowest.x)) k.lowest = s.to;
            if (s.to.y > k.highest.y || (s.to.y == k.highest.y && s.to.x > k.highest.x)) k.highest = s.to;
        }
    }
    auto holds = [&](size_t outer, size_t inner) {
        // The cheap box test comes first; after it, either extreme point inside the other contour
        // is enough.
        return RecBoxWithin(info[inner].box, info[outer].box) &&
               (Contains(outer, info[inner].highest) || Contains(outer, info[inner].lowest));
    };
    std::vector<size_t> top;
    for (size_t i = 0; i < n; ++i) {
        // Points into top or into an inner list of info. info has its full size before the loop
        // and does not grow, so the pointer stays valid while descending.
        std::vector<size_t>* level = &top;
        for (bool descended = true; descended;) {
            descended = false;
            // The last contour of the level that the new one sorts before, by its number.
            size_t before = n;
            for (size_t at = 0; at < level->size();) {
                const size_t other = (*level)[at];
                if (holds(i, other)) {
                    // The contour moves from this level to below the new one, with everything it
                    // holds. The index stays put because the next entry slides into its place.
                    info[i].inner.push_back(other);
                    level->erase(level->begin() + static_cast<std::ptrdiff_t>(at));
                    continue;
                }
                if (holds(other, i)) {
                    level = &info[other].inner;
                    descended = true;
                    break;
                }
                // The last match wins, so a level need not be fully sorted: a key 2 added to 1, 3,
                // 5 gives 1, 3, 2, 5. The order carries through m_nested into the program bytes.
                if (RecKeyNotAfter(info[i].box, info[other].box)) before = other;
                ++at;
            }
            if (!descended) {
                // When no contour was chosen, the value n is not found and the new one goes to the
                // end.
                auto place = std::find(level->begin(), level->end(), before);
                level->insert(place, i);
            }
        }
    }
    // Two levels: the inner contours of an inner contour are outer again.
    m_outer.assign(n, false);
    m_nested.clear();
    // top grows inside this loop, so it is walked by index; iterators or references into it would
    // not survive the additions.
    for (size_t t = 0; t < top.size(); ++t) {
        const size_t outer = top[t];
        const bool outerTurnsLeft = m_areas[outer] >= 0;
        // Rule 1 demands counter-clockwise outer contours and rule 2 clockwise ones. A contour of
        // zero area counts as counter-clockwise.
        if ((m_directionRule == 1 && !outerTurnsLeft) || (m_directionRule == 2 && outerTurnsLeft)) {
            return kPDRecForbiddenDirection;
        }
        m_outer[outer] = true;
        std::vector<size_t> group{outer};
        for (size_t inner : info[outer].inner) {
            const bool turnsLeft = m_areas[inner] >= 0;
            // An inner contour wound as the rule wants outer ones is an outer one of its own.
            const bool lifted = (m_directionRule == 1 && turnsLeft) || (m_directionRule == 2 && !turnsLeft) ||
                                (m_directionRule == 3 && turnsLeft == outerTurnsLeft);
            if (lifted) {
                // A lifted contour keeps its own inner list, which is dealt with when its turn as
                // an outer contour comes.
                top.push_back(inner);
                continue;
            }
            group.push_back(inner);
            for (size_t again : info[inner].inner) top.push_back(again);
        }
        m_nested.push_back(std::move(group));
    }
    return 0;
}

// Brings the chosen contours into one standard form, fills the shape from it and encodes the shape
// for the current mode. m_contours stays as drawn, because work is done on copies, but m_mostX and
// m_mostY may rise.
std::vector<BYTE> CPDRecorderEngine::EncodeProgram(const std::vector<size_t>& which, PDGlyphShape* shape) {
    *shape = PDGlyphShape();
    auto note = [shape](BYTE op, POINT p, int depth = 0) {
        shape->ops.push_back(op);
        shape->points.push_back(p);
        shape->depths.push_back(static_cast<BYTE>(depth));
    };
    // Per kind of contour (outer, inner): points, corners of the first and the second kind.
    int sums[2][3] = {};
    for (size_t i : which) {
        Contour c = m_contours[i];
        bool outer = IsOuter(i);
        int* sum = sums[outer ? 0 : 1];
        const size_t pointsBefore = shape->points.size();
        sum[1] += c.corners[0], sum[2] += c.corners[1];
        // Outer contours are written counter-clockwise and inner ones clockwise, whichever
        // way the font winds them.
        if (outer != (m_areas[i] >= 0)) {
            Contour r;
            r.start = c.start;
            for (size_t k = c.segments.size(); k-- > 0;) {
                Segment s;
                s.curve = c.segments[k].curve;
                s.c1 = c.segments[k].c2;
                s.c2 = c.segments[k].c1;
                // Walking backwards, each piece ends where the one before it ended: A to B, C, A
                // becomes A to C, B, A. The two control points change places as well.
                s.to = k ? c.segments[k - 1].to : c.start;
                r.segments.push_back(s);
            }
            c = r;
        }
        // Outer contours start at their lowest point, holes at their highest (the rightmost
        // of those), so that equal shapes give equal programs.
        size_t pick = c.segments.size() - 1;
        for (size_t k = 0; k < c.segments.size(); ++k) {
            const POINT& p = c.segments[k].to;
            const POINT& best = c.segments[pick].to;
            bool better = outer ? (p.y < best.y || (p.y == best.y && p.x > best.x))
                                : (p.y > best.y || (p.y == best.y && p.x > best.x));
            if (better) {
                pick = k;
            }
        }
        if (pick + 1 != c.segments.size()) {
            Contour r;
            r.start = c.segments[pick].to;
            // With four segments and the best point at the end of segment 1, the new order is 2,
            // 3, 0, 1.
            r.segments.assign(c.segments.begin() + static_cast<std::ptrdiff_t>(pick) + 1, c.segments.end());
            r.segments.insert(r.segments.end(), c.segments.begin(), c.segments.begin() + static_cast<std::ptrdiff_t>(pick) + 1);
            c = r;
        }
        note(outer ? 'M' : 'm', c.start);
        for (size_t k = 0; k < c.segments.size(); ++k) {
            const Segment& s = c.segments[k];
            if (!s.curve) {
                // The closing line is implied.
                if (k + 1 == c.segments.size() && RecSame(s.to, c.start)) {
                    break;
                }
                note('L', s.to);
                continue;
            }
            // Must be read before the next note, which appends the first control point. The step
            // depth is stored with that control point alone, and only in mode 0.
            const POINT from = shape->points.back();
            note('C', s.c1, m_mode == 0 ? PDCurveDepth(from, s.c1, s.c2, s.to) : 0);
            note('c', s.c2), note('c', s.to);
        }
        sum[0] += static_cast<int>(shape->points.size() - pointsBefore);
    }
    // A glyph without points keeps the empty box, whose 16-bit extent still comes out positive.
    shape->box[0] = shape->box[1] = 32000;
    shape->box[2] = shape->box[3] = -32000;
    if (!shape->points.empty()) {
        const POINT& f = shape->points.front();
        shape->box[0] = shape->box[2] = f.x;
        shape->box[1] = shape->box[3] = f.y;
    }
    for (const POINT& p : shape->points) {
        shape->box[0] = std::min(shape->box[0], p.x), shape->box[1] = std::min(shape->box[1], p.y);
        shape->box[2] = std::max(shape->box[2], p.x), shape->box[3] = std::max(shape->box[3], p.y);
    }
    shape->reversed = m_reverse;
    // Lone flat edges matter where zones can hold them.
    PDChooseControlled(*shape, m_outlineRes, m_probing || !m_hints.blueValues.empty());
    m_mostX = std::max(m_mostX, static_cast<int>(shape->xControl.size() + shape->xSecondary.size()));
    m_mostY = std::max(m_mostY, static_cast<int>(shape->yControl.size() + shape->ySecondary.size()));
    // The signature only narrows the search: 4 y and 2 x coordinates give 66. Larger counts wrap
    // within the byte and share a chain, and Lookup still compares the shapes themselves.
    shape->signature = {static_cast<BYTE>(shape->yControl.size() * 16 + shape->xControl.size()),
                        static_cast<BYTE>(which.size())};
    for (const int(&sum)[3] : sums) {
        for (int v : sum) shape->signature.push_back(static_cast<BYTE>(v));
    }
    return m_mode == 0 ? PDEncodeStandardProgram(*shape) : PDEncodeCompactProgram(*shape);
}

// Returns 0 for no match, 1 for one at the same place and size, and 2 for a scaled copy; the
// element is written only for 1 and 2.
int CPDRecorderEngine::Lookup(const PDGlyphShape& shape, bool takeScaled, PDGlyphElement* element) const {
    auto chain = m_index.find(shape.signature);
    if (chain == m_index.end()) {
        return 0;
    }
    // The extent is cut to 16 bits, so the empty box's -64000 comes out as 1536 and such a glyph
    // can be matched like any other.
    const int16_t nw = static_cast<int16_t>(shape.box[2] - shape.box[0]);
    const int16_t nh = static_cast<int16_t>(shape.box[3] - shape.box[1]);
    bool scaledFound = false;
    PDGlyphElement scaled;
    const std::vector<BYTE> extra = PDGlyphExtraItems(shape);
    for (size_t at : chain->second) {
        const Stored& cand = m_stored[at];
        // Equal operations mean equally many points and depths, which the element-by-element
        // comparisons below rely on.
        if (cand.shape.ops != shape.ops) {
            continue;
        }
        const int16_t w = static_cast<int16_t>(cand.shape.box[2] - cand.shape.box[0]);
        const int16_t h = static_cast<int16_t>(cand.shape.box[3] - cand.shape.box[1]);
        // A stored shape without width or height is passed over, which also keeps the scale
        // divisions from dividing by zero.
        if (w <= 0 || h <= 0) {
            continue;
        }
        auto matches = [&](int64_t xs, int64_t ys, int64_t xo, int64_t yo) {
            auto near = [](LONG a, LONG b, int64_t scale, int64_t offset) {
                // Scales and offsets have 16 fraction bits, so this allows a difference of two
                // units. It applies at equal size too: a reused shape may differ from the new one
                // by that much.
                return std::llabs(a * scale + offset - int64_t(b) * 65536) <= 2 * 65536;
            };
            const PDGlyphShape& c = cand.shape;
            if (c.xControl.size() != shape.xControl.size() || c.yControl.size() != shape.yControl.size()) {
                return false;
            }
            for (size_t k = 0; k < c.xControl.size(); ++k) {
                if (!near(c.xControl[k], shape.xControl[k], xs, xo)) return false;
            }
            for (size_t k = 0; k < c.yControl.size(); ++k) {
                if (!near(c.yControl[k], shape.yControl[k], ys, yo)) return false;
            }
            if (PDGlyphExtraItems(c) != extra) return false;
            // A stored curve drawn in fewer steps than the new one asks for is no match.
            for (size_t k = 0; k < shape.depths.size(); ++k) {
                if (c.depths[k] < shape.depths[k]) return false;
            }
            for (size_t k = 0; k < shape.points.size(); ++k) {
                const POINT& a = cand.shape.points[k];
                const POINT& b = shape.points[k];
                if (std::llabs(a.x * xs + xo - int64_t(b.x) * 65536) > 2 * 65536 ||
                    std::llabs(a.y * ys + yo - int64_t(b.y) * 65536) > 2 * 65536) {
                    return false;
                }
            }
            return true;
        };
        if (w == nw && h == nh && cand.shape.box[0] == shape.box[0] && cand.shape.box[1] == shape.box[1] &&
            matches(65536, 65536, 0, 0)) {
            element->xScale = element->yScale = 65536;
            element->xOffset = element->yOffset = 0;
            element->size = cand.size;
            element->offset = cand.offset;
            return 1;
        }
        // The first scaled match is kept, but the search goes on because a later candidate may
        // match without scaling.
        if (!takeScaled || scaledFound) {
            continue;
        }
        const int64_t xs = int64_t(nw) * 65536 / w, ys = int64_t(nh) * 65536 / h;
        // Only reductions qualify, down to 1/128: a width of 300 against a stored 600 gives 32768,
        // one half, while anything enlarged exceeds 65536.
        if (xs < 512 || xs > 65536 || ys < 512 || ys > 65536) {
            continue;
        }
        // Places the scaled left edge on the new one: at half scale a stored edge at 20 and a
        // wanted one at 15 give an offset of 5, or 327680.
        const int64_t xo = int64_t(shape.box[0]) * 65536 - xs * cand.shape.box[0];
        const int64_t yo = int64_t(shape.box[1]) * 65536 - ys * cand.shape.box[1];
        if (matches(xs, ys, xo, yo)) {
            scaledFound = true;
            scaled = PDGlyphElement{xs, ys, xo, yo, cand.size, cand.offset};
        }
    }
    if (scaledFound) {
        *element = scaled;
        return 2;
    }
    return 0;
}

std::vector<BYTE> CPDRecorderEngine::EncodeCompound(const std::vector<PDGlyphElement>& elements) const {
    if (m_mode == 0) {
        return PDEncodeStandardCompound(elements);
    }
    // Scales take one byte only in the second compact mode and at coarse resolutions.
    constexpr int kCompactScaleResolution = 256;
    // The compact encoder gets the section's present size, which is where the compound would be
    // appended, so nothing else may be stored between encoding and storing it.
    return PDEncodeCompactCompound(elements, static_cast<int>(m_sectionSize),
                                   m_mode == 2 && m_outlineRes < kCompactScaleResolution);
}

int CPDRecorderEngine::StoreProgram(const std::vector<BYTE>& program, const PDGlyphShape* shape, int* offset,
                                    const std::vector<PDGlyphElement>* elements) {
    // Compound programs are shared only when byte for byte the same.
    if (!shape) {
        auto found = m_compounds.find(program);
        if (found != m_compounds.end()) {
            *offset = found->second;
            return 0;
        }
    }
    // Checked before any memory is taken, so a refused program changes nothing.
    if (m_sectionSize + static_cast<int64_t>(program.size()) > 0xFFFFFF) {
        return kPDRecTooLarge;
    }
    // A new sharing node first: making room for it may move the section out.
    if (shape && m_sharing) {
        // The loop ends either with room for the node or with sharing switched off by SwapOut, in
        // which case no node is needed.
        while (m_sharing && m_arena.TopTake(kNodeBytes) < 0) {
            if (int error = SwapOut()) return error;
        }
        m_arena.NoteLowestTop();
    }
    if (m_swap && !m_swapped) {
        // Once the section has moved out, its programs take no bottom memory and the loop ends.
        // With no swap at all the section stays in m_programs and is not charged here.
        while (!m_swapped && m_arena.BottomTake(static_cast<int64_t>(program.size())) < 0) {
            if (int error = SwapOut()) return error;
        }
    }
    *offset = static_cast<int>(m_sectionSize);
    if (m_swapped) {
        if (int error = m_swap->Write(0, program.data(), static_cast<int>(program.size()), m_sectionSize)) {
            return error;
        }
    } else {
        m_programs.insert(m_programs.end(), program.begin(), program.end());
    }
    // The size advances only after the bytes are in place, so after a failed write the next
    // program goes to the same offset.
    m_sectionSize += static_cast<int64_t>(program.size());
    if (shape) {
        // The controlled coordinates are kept by offset so that a later compound can count the
        // stems of the copies it places.
        m_controlsAt[*offset] = {shape->xControl, shape->yControl};
        RecCountStems(shape->xControl, 4096, m_stemCounts[0]);
        RecCountStems(shape->yControl, 4096, m_stemCounts[1]);
    }
    for (size_t i = 0; elements && i < elements->size(); ++i) {
        const PDGlyphElement& e = (*elements)[i];
        auto stored = m_controlsAt.find(e.offset);
        if (stored == m_controlsAt.end()) continue;
        // Element scales have 16 fraction bits and RecCountStems expects 12, hence the shift. A
        // stem of 80 at half scale (32768 >> 4 = 2048) is counted at 40.
        RecCountStems(stored->second.first, e.xScale >> 4, m_stemCounts[0]);
        RecCountStems(stored->second.second, e.yScale >> 4, m_stemCounts[1]);
    }
    // Read again on purpose: SwapOut above may have switched sharing off and emptied the tables.
    if (!m_sharing) {
        return 0;
    }
    m_regionChanged = true;
    if (shape) {
        // The index takes the position before the shape is appended, so the two lines must stay in
        // this order.
        m_index[shape->signature].push_back(m_stored.size());
        m_stored.push_back(Stored{*shape, static_cast<int>(program.size()), *offset});
    } else {
        m_compounds.emplace(program, *offset);
    }
    return 0;
}

// The character's program: an identical stored shape is reused, a scaled copy of one becomes a
// compound pointing to it, and two to five separate outer contours become shared components.
int CPDRecorderEngine::BuildProgram(int* size, int* offset, int* largest) {
    if (int error = CloseContours()) {
        return error;
    }
    PDGlyphShape shape;
    // From here there are two ways: two to five groups become components of a compound, while one
    // group, more than five, or any number without sharing becomes a single program.
    if (m_sharing && m_nested.size() >= 2 && m_nested.size() <= 5) {
        // Each outer contour with its inner ones is a component.
        const std::vector<std::vector<size_t>>& parts = m_nested;
        std::vector<PDGlyphElement> elements;
        int total = 0;
        for (const std::vector<size_t>& part : parts) {
            std::vector<BYTE> program = EncodeProgram(part, &shape);
            if (program.size() > 0xFFFF) return kPDRecTooLarge;
            PDGlyphElement e;
            if (!Lookup(shape, true, &e)) {
                // A new component is placed at full scale with no offset; StoreProgram fills in
                // where it lies.
                e = PDGlyphElement{65536, 65536, 0, 0, static_cast<int>(program.size()), 0};
                if (int error = StoreProgram(program, &shape, &e.offset)) return error;
            }
            total += e.size;
            elements.push_back(e);
        }
        std::vector<BYTE> compound = EncodeCompound(elements);
        if (int error = StoreProgram(compound, nullptr, offset, &elements)) return error;
        *size = static_cast<int>(compound.size());
        *largest = (total + *size) & 0xFFFF;
        return 0;
    }
    std::vector<size_t> all;
    // The groups are joined in nesting order, each outer contour before its holes, so the same
    // outline always gives the same sequence.
    for (const std::vector<size_t>& group : m_nested) all.insert(all.end(), group.begin(), group.end());
    std::vector<BYTE> program = EncodeProgram(all, &shape);
    if (program.size() > 0xFFFF) return kPDRecTooLarge;
    PDGlyphElement e;
    int match = m_sharing ? Lookup(shape, true, &e) : 0;
    *largest = *size = static_cast<int>(program.size());
    if (match == 1) {
        // The stored program stands for this one, at its own size.
        *offset = e.offset;
        *largest = *size = e.size;
        return 0;
    }
    if (match == 2) {
        std::vector<BYTE> compound = EncodeCompound({e});
        // A compound already stored costs no new bytes; otherwise it is used only when it is no
        // longer than the plain program.
        if (m_compounds.count(compound) || compound.size() <= program.size()) {
            *largest = *size = static_cast<int>(compound.size());
            const std::vector<PDGlyphElement> one{e};
            return StoreProgram(compound, nullptr, offset, &one);
        }
    }
    return StoreProgram(program, &shape, offset);
}



// Draws, encodes and registers one character. A code already recorded with the same ascii value
// returns 0 without drawing, and a nested call from inside an outline callback is refused.
int CPDRecorderEngine::RecordCharacter(WORD code, BYTE ascii, OutlineFn outline, void* user) {
    if (!m_open || !m_fontBegun || m_inOutline || !outline) {
        return kPDRecWrongState;
    }
    auto known = m_chars.find(code);
    if (known != m_chars.end()) {
        return known->second.ascii == ascii ? 0 : kPDRecOtherAscii;
    }
    // Room for the character's record and the sharing nodes its program may add.
    while (!m_arena.Room({kCharRecordBytes, 6 * kNodeBytes})) {
        if (int error = SwapOut()) return error;
    }
    m_contours.clear();
    m_inOutline = true;
    m_valid = true;
    int refused = outline(this, user);
    m_inOutline = false;
    if (refused) {
        return kPDRecRefused;
    }
    if (!m_valid || m_contours.empty() || !m_contours.back().segments.empty()) {
        return kPDRecBadOutline;
    }
    // The closing move's start is taken before it is removed, and contours made of a move alone
    // are then dropped.
    POINT escapement = m_contours.back().start;
    m_contours.pop_back();
    m_contours.erase(std::remove_if(m_contours.begin(), m_contours.end(),
                                    [](const Contour& c) { return c.segments.empty(); }),
                     m_contours.end());

    int setWidth = 0;
    // 2 is vertical, 1 horizontal and 0 undecided. The first nonzero escapement fixes the
    // direction and standard width; characters with none leave it open, and later ones may not
    // move on the other axis.
    int direction = escapement.y ? 2 : escapement.x ? 1 : 0;
    if (m_direction == 0) {
        if (escapement.x && escapement.y) {
            return kPDRecBadEscapement;
        }
        if (direction) {
            m_direction = direction;
            m_standardWidth = direction == 2 ? escapement.y : escapement.x;
        }
        setWidth = direction == 2 ? escapement.y : escapement.x;
    } else if (m_direction == 1) {
        if (escapement.y) {
            return kPDRecBadEscapement;
        }
        setWidth = escapement.x;
    } else {
        if (escapement.x) {
            return kPDRecBadEscapement;
        }
        setWidth = escapement.y;
    }
    // Set widths must fit a signed 16-bit value.
    if (setWidth < -32768 || setWidth > 32767) {
        return kPDRecBadEscapement;
    }

    int size = 0, offset = 0, largest = 0;
    if (int error = BuildProgram(&size, &offset, &largest)) {
        return error;
    }
    // One width that differs from the standard, zero included, marks the font as proportional for
    // good as far as this method goes.
    if (setWidth != m_standardWidth) {
        m_proportional = true;
    }
    for (const Contour& c : m_contours) {
        AddToBox(c.start.x, c.start.y);
        for (const Segment& s : c.segments) {
            if (s.curve) {
                AddToBox(s.c1.x, s.c1.y);
                AddToBox(s.c2.x, s.c2.y);
            }
            AddToBox(s.to.x, s.to.y);
        }
    }
    if (m_metricsRes > 0) {
        // The escapement in outline units, rounded half away from zero.
        auto scale = [this](LONG v) {
            // With an outline resolution of 1000 and a metrics resolution of 300, an escapement of
            // 5 becomes (5000 + 150) / 300 = 17, and -5 becomes -17. The sign is handled apart
            // because integer division cuts towards zero.
            int64_t p = int64_t(v) * m_outlineRes;
            int64_t h = m_metricsRes / 2;
            return static_cast<LONG>(p >= 0 ? (p + h) / m_metricsRes : -((-p + h) / m_metricsRes));
        };
        AddToBox(scale(escapement.x), scale(escapement.y));
    }
    m_largestProgram = std::max(m_largestProgram, largest);
    Character ch;
    ch.ascii = ascii;
    ch.setWidth = setWidth;
    ch.size = size;
    ch.offset = offset;
    m_chars.emplace(code, ch);
    m_regionChanged = true;
    m_arena.TopTake(kCharRecordBytes);
    m_arena.NoteLowestTop();
    m_contours.clear();
    // The bitmaps come last because the character must already be in m_chars to be undone with its
    // strikes. Its program stays in the section and, while sharing lasts, a later character can
    // still match it.
    if (int error = RecordBitmaps(code)) {
        // A character whose bitmaps failed is not recorded at all.
        m_chars.erase(code);
        for (Strike& strike : m_strikes) strike.chars.erase(code);
        return error;
    }
    return 0;
}

void CPDRecorderEngine::PickStemSnaps() {
    // The histograms must fit in the working memory, shortened down to an eighth of the em.
    constexpr int64_t kCounterBytes = 2;
    // Half the em, rounded up: 1000 gives 500 with a least length of 125. If two tables of that
    // length do not fit, 250 and then 125 are tried, and below that no snaps are picked.
    int64_t length = (m_outlineRes + 1) / 2;
    const int64_t least = (m_outlineRes + 4) / 8;
    while (length >= least && length > 0 && !m_arena.Room({2 * kCounterBytes * length})) length /= 2;
    if (length < least || length == 0) {
        return;
    }
    for (int axis = 0; axis < 2; ++axis) {
        std::vector<int16_t>& table = axis == 0 ? m_hints.verticalSnaps : m_hints.horizontalSnaps;
        const std::vector<int>& all = m_stemCounts[axis];
        // An axis that already has snaps, for instance from MeasureHints, keeps them.
        if (!table.empty()) continue;
        // The counts gathered by StoreProgram are cut to the affordable length; a shorter table is
        // taken whole.
        const std::vector<int> counts(all.begin(), all.begin() + std::min<int64_t>(length, static_cast<int64_t>(all.size())));
        table = PDPickStemSnaps(counts, m_outlineRes);
    }
}
