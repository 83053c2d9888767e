// Tone, colour modes and blending of 24-bit pictures, in place through 256-entry
// tables. A key colour, when given, goes through the same table as the pixels, so a
// transparent key stays equal to the recoloured pixels it marks.
#pragma once

#include "image24.h"

BYTE ContrastUp24(Image24* image, float x, COLORREF* key);
BYTE ContrastDown24(Image24* image, float x, COLORREF* key);
BYTE AdjustPictureContrast24(Image24* image, float x, COLORREF* key);
BYTE AdjustImageBrightness24(Image24* image, float x, COLORREF* key);
BYTE AdjustImageBrightnessContrast24(Image24* image, float brightness, float contrast, COLORREF* key);
BYTE AdjustImageContrast24(Image24* image, float factor, COLORREF* key);
BYTE GreyscaleImage24(Image24* image, COLORREF* key);
BYTE BlackWhiteImage24(Image24* image, COLORREF* key);
BYTE WashoutImage24(Image24* image, COLORREF* key);

// Picture colour types.
inline constexpr int kPictureColorGreyscale = 2;
inline constexpr int kPictureColorBlackWhite = 3;
inline constexpr int kPictureColorWashout = 4;
BYTE ApplyPictureColorType(Image24* image, int type, COLORREF* key);

// Opacity in [0, 1]; the pictures are aligned at their top-left corners and only their
// common part is blended. out gets opacity x second + (1 - opacity) x first.
BYTE BlendImagesNew24(const Image24* first, const Image24* second, Image24** out, float opacity);
// target = opacity x target + (1 - opacity) x source.
BYTE BlendImage24(const Image24* source, Image24* target, float opacity);
// The blend of BlendImage24 over n levels in place: target[i] = opacity x target[i] +
// (1 - opacity) x source[i]; false (nothing changed) for an opacity outside [0, 1].
bool BlendLevelsOnto(const BYTE* source, BYTE* target, size_t n, float opacity);
// The blend of BlendImage24 written into a third picture: out = second x opacity + first x
// (1 - opacity) over the size all three share; out may be either of the others.
BYTE BlendImagesInto24(const Image24* first, const Image24* second, Image24* out, float opacity);
