// Font-wide hint values of a recorded font: alignment zones (pairs of bottom and top, in
// increasing order), their fuzz and scale, standard stem widths and stem snap tables.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int kPDHintBottomAboveTop = 20;
inline constexpr int kPDHintZoneTooHigh = 21;
inline constexpr int kPDHintZonesTooClose = 22;

struct PDFontHints {
    std::vector<int16_t> blueValues;
    int blueFuzz = 0;
    int blueScale = 0;
    int verticalStem = 0;
    int horizontalStem = 0;
    std::vector<int16_t> verticalSnaps, horizontalSnaps;
};

// round(res × fraction / 65536) as the recorder rounds its tolerances.
inline int PDHintUnits(int res, int fraction) { return static_cast<int>((int64_t(res) * fraction + 0x8000) >> 16); }

// The limits the zones and snaps of a font at outline resolution res obey.
struct PDHintLimits {
    int gap = 0;
    int maxZoneHeight = 0;
    int snapSeparation = 0;
};
// Fills the automatic fuzz and scale and returns the limits that follow from them.
PDHintLimits PDBeginFontHints(PDFontHints& hints, int res);

// 0 (added, or ignored when 4 zones are present), or one of the zone errors above.
int PDInsertBlueZone(std::vector<int16_t>& values, int bottom, int top, const PDHintLimits& limits);
// Values of 0 or less, beyond 12, or nearer than the separation to a neighbour are ignored.
void PDInsertStemSnap(std::vector<int16_t>& table, int value, int separation);

// What the probe characters measured; absent values stay unset.
struct PDHintProbes {
    bool hasBaseline = false;
    int baselineOvershoot = 0;  // lowest probe bottom
    int baselineTop = 0;
    bool hasCap = false;
    int capHeight = 0, capOvershoot = 0;
    bool hasX = false;
    int xHeight = 0, xOvershoot = 0;
    bool hasFigure = false;
    int figureHeight = 0, figureOvershoot = 0;
};
// The automatic zones: the baseline zone first; the others only when it was accepted.
void PDAutoBlueZones(PDFontHints& hints, const PDHintProbes& probes, const PDHintLimits& limits);

// The stem snap values a font's recorded stems make: the peaks, at least 12 (24 above 5
// units of separation) high after smoothing, of counts[w] = how many stems are w units wide;
// at most 12, ascending.
std::vector<int16_t> PDPickStemSnaps(const std::vector<int>& counts, int res);
