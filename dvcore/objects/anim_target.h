// The part of an object an animation effect acts on, and the animated state that every
// animated level (composite, text body, paragraph, word or letter) keeps in the same form.
#pragma once

#include <windows.h>

class CPDCompositeObject;

// A field of -10 is not set.
inline constexpr int kPDTargetUnset = -10;
// Index: -1 the whole object, -2 its shapes without text, -3 all of its text; 0 or more one
// paragraph.
inline constexpr int kPDTargetWhole = -1;
inline constexpr int kPDTargetShapes = -2;
inline constexpr int kPDTargetText = -3;

struct CPDAnimTarget {
    int index = kPDTargetWhole;
    // Word or letter of the paragraph; negative: the whole paragraph.
    int itemIndex = -1;
    // Letters (non-space characters of the paragraph) of the animated word; negative: the
    // whole paragraph.
    int firstLetter = -1;
    int lastLetter = -1;
    CPDCompositeObject* object = nullptr;
};
using PDAnimTarget = CPDAnimTarget;

// No target, the whole object or its shapes.
inline bool IsShapePart(const CPDAnimTarget* target) {
    return !target || target->index == kPDTargetWhole || target->index == kPDTargetShapes;
}
// No target, or anything but the shapes (and the index no one makes, -4).
inline bool IsTextPart(const CPDAnimTarget* target) {
    return !target || (target->index != kPDTargetShapes && target->index != -4);
}

// Effect flag bits.
inline constexpr BYTE kPDAnimMasked = 0x01;
inline constexpr BYTE kPDAnimFaded = 0x02;
inline constexpr BYTE kPDAnimSkewed = 0x04;
inline constexpr BYTE kPDAnimRunning = 0x08;
inline constexpr BYTE kPDAnimFinished = 0x10;
// Mask flag: the mask is inverted.
inline constexpr DWORD kPDMaskInverted = 0x01;

// A 1-bit mask: rows of (width + 15) / 16 16-bit units, height + 2 rows allocated.
struct PDAnimMask {
    WORD width = 0;
    WORD height = 0;
    DWORD flags = 0;
    BYTE* bits = nullptr;
};

// x and y skew, as the shapes keep theirs.
using PDSkewPair = POINTS;

struct CPDAnimState {
    // Drawn as transparent by the skew layer; 0,0,0 until first asked.
    BYTE keyColor[3] = {};
    BYTE effectFlags = 0;
    // Owned: freed by the level's mask release.
    PDAnimMask mask;
    float opacity = 1.0f;
    // Tenths of a degree; only x is drawn.
    PDSkewPair skew;
    POINTS savedPosition = {};
    POINTS savedSize = {};
    SHORT savedAngle = 0;
    // 0,0: not computed yet.
    POINTS contentOrigin = {};
    POINTS originalPosition = {};
    POINTS originalSize = {};
    SHORT originalAngle = 0;
    POINTS animatedPosition = {};
    POINTS animatedSize = {};
    SHORT animatedAngle = 0;
    bool saved = false;
};

// The shared operations of the animated state; each level decides which target reaches it.
void PDAnimStateSetFlag(CPDAnimState& state, BYTE bits, bool on);
void PDAnimStateSetOpacity(CPDAnimState& state, float opacity);
void PDAnimStateSetSkew(CPDAnimState& state, SHORT x, SHORT y);
// Sized from a logical rectangle converted to device units; nothing while a mask is held.
void PDAnimStateCreateMask(CPDAnimState& state, HDC* dc, const RECT& logical, bool inverted);
void PDAnimStateFreeMask(CPDAnimState& state);
// Takes the mask over; a different block held before is freed, not lost.
void PDAnimStateSetMask(CPDAnimState& state, const PDAnimMask& mask);
// 41, 247, 57, or white on low-colour screens of old systems; decided once.
void PDAnimStateKeyColor(CPDAnimState& state, BYTE out[3]);
// Every colour entry read from an array of count entries stays inside it.
inline const BYTE* PDColorEntry(const BYTE* colors, int count, int index) {
    return index >= 0 && index < count ? colors + 3 * index : nullptr;
}
