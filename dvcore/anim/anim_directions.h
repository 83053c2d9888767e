// The sides that the eight direction codes of a slide, cover, uncover, fly or crawl family
// name, each axis on its own: a covering picture moves toward them, an uncovered one leaves
// toward them, a flying or crawling object comes in from them.
#pragma once

enum class AxisSide { kNone, kLow, kHigh };

struct NamedSides {
    AxisSide x;
    AxisSide y;
};

// By the code's variant 1..8: left, up, right, down, left-up, right-up, left-down,
// right-down (crawl has only the first four).
inline constexpr NamedSides kDirectionSides[8] = {
    {AxisSide::kLow, AxisSide::kNone},  {AxisSide::kNone, AxisSide::kLow},  {AxisSide::kHigh, AxisSide::kNone},
    {AxisSide::kNone, AxisSide::kHigh}, {AxisSide::kLow, AxisSide::kLow},   {AxisSide::kHigh, AxisSide::kLow},
    {AxisSide::kLow, AxisSide::kHigh},  {AxisSide::kHigh, AxisSide::kHigh},
};
