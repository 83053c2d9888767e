/*
 * Builds a font's alignment zones and stem snap tables from measured heights and stem counts.
 * PDBeginFontHints comes first, because the limits it returns decide which zones PDAutoBlueZones
 * can add through PDInsertBlueZone. The stem side stands apart: PDPickStemSnaps derives its
 * separation from the resolution, while PDInsertStemSnap takes one from its caller.
 */
#include "font_hints.h"

#include <algorithm>
#include <cstdlib>

// At res 1000 the fuzz is 2, the gap 4, the greatest zone height 23 and the snap separation 4.
PDHintLimits PDBeginFontHints(PDFontHints& hints, int res) {
    hints.blueScale = 44;
    hints.blueFuzz = std::min(255, std::max(1, PDHintUnits(res, 132)));
    PDHintLimits limits;
    limits.gap = 2 * hints.blueFuzz;
    limits.maxZoneHeight = (res + hints.blueScale / 2) / hints.blueScale;
    limits.snapSeparation = std::max(3, PDHintUnits(res, 262));
    return limits;
}

int PDInsertBlueZone(std::vector<int16_t>& values, int bottom, int top, const PDHintLimits& limits) {
    if (values.size() >= 8) {
        return 0;
    }
    if (bottom > top) {
        return kPDHintBottomAboveTop;
    }
    if (top - bottom > limits.maxZoneHeight) {
        return kPDHintZoneTooHigh;
    }
    // Pairs ascend, so the scan stops at the first zone starting more than the gap above the new
    // one; each zone passed ends more than the gap below it. With gap 4 and a zone from -10 to 0,
    // a bottom of 4 is refused and 5 goes in.
    size_t at = 0;
    for (; at + 1 < values.size(); at += 2) {
        if (values[at] > top + limits.gap) {
            break;
        }
        if (bottom <= values[at + 1] + limits.gap) {
            return kPDHintZonesTooClose;
        }
    }
    const int16_t zone[2] = {static_cast<int16_t>(bottom), static_cast<int16_t>(top)};
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(at), zone, zone + 2);
    return 0;
}

void PDInsertStemSnap(std::vector<int16_t>& table, int value, int separation) {
    if (value <= 0 || table.size() >= 12 || value > INT16_MAX) {
        return;
    }
    // In an ascending table only the two neighbours of the insertion point can be too near.
    auto at = std::lower_bound(table.begin(), table.end(), value);
    if ((at != table.end() && *at - value < separation) || (at != table.begin() && value - at[-1] < separation)) {
        return;
    }
    table.insert(at, static_cast<int16_t>(value));
}

void PDAutoBlueZones(PDFontHints& hints, const PDHintProbes& probes, const PDHintLimits& limits) {
    // Zones above the baseline mean nothing without one.
    if (!probes.hasBaseline || probes.baselineOvershoot > 0 ||
        PDInsertBlueZone(hints.blueValues, probes.baselineOvershoot, probes.baselineTop, limits) != 0) {
        return;
    }
    // A refused zone is simply left out, so on a clash the earlier call wins, capitals before
    // figures.
    if (probes.hasCap) PDInsertBlueZone(hints.blueValues, probes.capHeight, probes.capOvershoot, limits);
    if (probes.hasX) PDInsertBlueZone(hints.blueValues, probes.xHeight, probes.xOvershoot, limits);
    if (probes.hasFigure) PDInsertBlueZone(hints.blueValues, probes.figureHeight, probes.figureOvershoot, limits);
}

std::vector<int16_t> PDPickStemSnaps(const std::vector<int>& counts, int res) {
    constexpr int kMostSnaps = 12;
    constexpr int kCoarseRes = 625;
    const int separation = res <= kCoarseRes ? 3 : PDHintUnits(res, 262);
    const int half = separation <= 5 ? 2 : 3;
    const int64_t threshold = separation <= 5 ? 12 : 24;
    const int n = static_cast<int>(counts.size());
    // Weights are 1 2 4 2 1, or 1 2 4 8 4 2 1 when half is 3, so three stems of one width alone
    // just reach the threshold: 3 × 4 = 12 or 3 × 8 = 24.
    auto smooth = [&counts, half](int i) {
        auto s = [&counts, i](int d) { return int64_t(counts[static_cast<size_t>(i + d)]); };
        const int64_t w1 = s(-1) + 2 * s(0) + s(1);
        const int64_t w2 = s(-2) + s(2) + 2 * w1;
        return half == 2 ? w2 : s(-3) + s(3) + 2 * w2;
    };
    struct Peak {
        int at;
        int64_t value;
    };
    std::vector<Peak> peaks;
    // Peaks arrive by ascending width, so only the last can be too near; the higher stays, the
    // earlier on a tie.
    auto add = [&peaks, separation](Peak p) {
        if (!peaks.empty() && p.at - peaks.back().at < separation) {
            if (p.value > peaks.back().value) peaks.back() = p;
            return;
        }
        if (peaks.size() == kMostSnaps) {
            auto low = std::min_element(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.value < b.value; });
            if (p.value <= low->value) return;
            peaks.erase(low);
        }
        peaks.push_back(p);
    };
    bool rising = false;
    Peak top{0, 0};
    // The margins keep smooth within counts. A peak is added only at the fall after a rise, and a
    // plateau counts at its first width.
    for (int i = half; i < n - half; ++i) {
        const int64_t v = smooth(i);
        if (i > half && v > smooth(i - 1)) {
            rising = true;
            top = Peak{i, v};
        } else if (i > half && v < smooth(i - 1) && rising) {
            rising = false;
            if (top.value >= threshold) add(top);
        }
    }
    std::sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.at < b.at; });
    std::vector<int16_t> out;
    for (const Peak& p : peaks) out.push_back(static_cast<int16_t>(p.at));
    return out;
}
