// The 1-bit mask patterns of the filter behaviour: wipes, blinds, doors, dissolves and
// wheels drawn into the padded rows of a target's mask for a progress.
#pragma once

#include <windows.h>

#include <vector>

struct PDFilterMaskView {
    int width = 0;
    int height = 0;
    // S: bytes a row, even. height + 2 rows are allocated.
    int rowBytes = 0;
    BYTE* rows = nullptr;
};

// Cells shown so far by the random patterns, kept from tick to tick.
using PDFilterShown = std::vector<BYTE>;

// Clears the mask and draws the pattern of type and subtype; reveal only swaps strips.
void PDDrawFilterPattern(int type, int subtype, bool reveal, const PDFilterMaskView& mask, float progress,
                         PDFilterShown& shown);
// The wheel of 1, 2, 3, 4 or 8 spokes (subtypes 18-22) into cleared rows.
void PDDrawWheelPattern(int subtype, const PDFilterMaskView& mask, float progress);
