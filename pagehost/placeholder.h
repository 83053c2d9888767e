#pragma once
// The still picture of an inactive web-page object: a white card with a logo, a grey band
// with two pictures, and three lines naming the page.
#include <windows.h>

#include <string>

inline constexpr int kPlaceholderBandHeight = 90;
inline constexpr COLORREF kPlaceholderBandColour = RGB(233, 230, 230);

void DrawPlaceholderPanel(HDC dc, const RECT& rect, int contentType);
void DrawPlaceholderText(HDC dc, const RECT& rect, const char* name, const char* title);
// Draws the bitmap over white, its key colour left white.
void DrawTransparentBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY,
                           COLORREF key);
// Where the logo of the given size goes: centred in the rectangle above the band, never
// past its left or top edge.
POINT PlaceholderLogoOrigin(const RECT& rect, int width, int height);
// A resource text used as a format of one "%s": the argument in place of it, "%%" as "%";
// any other directive stays as written. At most limit characters.
std::string FormatResourceText(const char* format, const char* argument, size_t limit);
