// The attributes that property and set behaviours animate, by attribute code: what each
// captures at the first tick and how a restore hands it back; and the target operation each
// value reaches.
#pragma once

#include <windows.h>

#include <vector>

#include "anim_value.h"

struct CPDAnimTarget;

// Attribute codes.
enum PDAnimAttribute : WORD {
    kAttrX = 1, kAttrY = 2, kAttrWidth = 3, kAttrHeight = 4, kAttrOpacity = 5, kAttrRotation = 6,
    kAttrColor = 7, kAttrVisibility = 8,
    kAttrFontBold = 100, kAttrFontColor = 101, kAttrFontEmboss = 102, kAttrFontItalic = 103,
    kAttrFontName = 104, kAttrFontShadow = 105, kAttrFontSize = 106, kAttrFontSubscript = 107,
    kAttrFontSuperscript = 108, kAttrFontUnderline = 109, kAttrFontStrikeThrough = 110,
    kAttrBulletCharacter = 111, kAttrBulletFontName = 112, kAttrBulletNumber = 113, kAttrBulletColor = 114,
    kAttrBulletRelativeSize = 115, kAttrBulletStyle = 116, kAttrBulletType = 117,
    kAttrPictureContrast = 1000, kAttrPictureBrightness = 1001, kAttrPictureGamma = 1002,
    kAttrPictureGrayscale = 1003, kAttrFillOn = 1004, kAttrFillColor = 1005, kAttrFillOpacity = 1006,
    kAttrFillBackColor = 1007, kAttrLineOn = 1008, kAttrLineColor = 1009, kAttrShadowOn = 1010,
    kAttrShadowType = 1011, kAttrShadowColor = 1012, kAttrShadowOpacity = 1013, kAttrShadowOffsetX = 1014,
    kAttrShadowOffsetY = 1015, kAttrSkewX = 20001, kAttrSkewY = 20002,
};

struct PDAnimCapture {
    std::vector<AnimValue> values;
    LONG second = 0;
    bool captured = false;
};

// Style-flag mask of a text style code; 0 for other codes.
BYTE PDAnimStyleMask(WORD code);
// Colour selector of a colour code; 0 for other codes.
DWORD PDAnimColorSelector(WORD code);

// The text record handed to the target's text operations: bullet type, style, character
// (16-bit), number and relative size; only the field of the mask is read.
inline constexpr int kPDAnimTextRecordSize = 20;
struct PDAnimTextField {
    int offset;
    int width;
    DWORD mask;
};
// The field of a bullet code; width 0 for other codes.
PDAnimTextField PDAnimTextFieldOf(WORD code);

// rawTransparency keeps the fill transparency as its byte (the set behaviour's form)
// instead of the opacity it stands for.
void PDAnimCaptureAttribute(WORD code, const CPDAnimTarget* target, PDAnimCapture& capture, bool rawTransparency);
void PDAnimRestoreAttribute(WORD code, const CPDAnimTarget* target, const PDAnimCapture& capture, bool rawTransparency);
