// Placeholder drawing.
#include "placeholder.h"

#include <algorithm>
#include <cstring>

#include "copy_mapping.h"
#include "pagehost_module.h"
#include "resource_module.h"
#include "web_component.h"
#include "win32_wrappers.h"

namespace {

// Paints a still card for a page object. DrawPlaceholder whitens the rectangle, asks the site for
// the page's name, then runs the panel step and the text step in that order, because the panel's
// grey band would cover the text lines. Pictures are loaded for each paint and deleted after use,
// and a missing one is skipped. Texts come from string resources and pass through
// FormatResourceText, which puts in the name or title and bounds the length.
constexpr UINT kPlaceholderLogo = 15509;
constexpr UINT kPlaceholderTypeBitmap = 14508;
constexpr UINT kPlaceholderCornerBitmap = 15508;
constexpr UINT kPlaceholderLine1 = 14500;
constexpr UINT kPlaceholderLine2 = 14501;
constexpr UINT kPlaceholderLine3 = 14502;
constexpr UINT kPlaceholderTitle = 14518;
constexpr char kPlaceholderDefaultTitle[] = "Orvane Web Browser";
constexpr COLORREF kPlaceholderLogoKey = RGB(255, 0, 0);
constexpr int kPlaceholderMargin = 15;
constexpr int kPlaceholderTextLeft = 60;
constexpr int kPlaceholderFontHeight = 20;
constexpr int kPlaceholderStringSize = 128;
constexpr size_t kPlaceholderLine1Limit = 287;
constexpr size_t kPlaceholderLineLimit = 255;
constexpr int kPlaceholderTitleSize = 260;

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) {
        return SIZE{0, 0};
    }
    return SIZE{info.bmWidth, info.bmHeight};
}

void CopyBitmapAnd(HDC dc, HBITMAP bitmap, int x, int y) {
    const SIZE size = BitmapSize(bitmap);
    HDC source = CreateCompatibleDC(dc);
    if (!source) {
        return;
    }
    HGDIOBJ old = SelectObject(source, bitmap);
    // SRCAND keeps the destination where the picture is white, so the band shows through white
    // areas without a mask.
    BitBlt(dc, x, y, size.cx, size.cy, source, 0, 0, SRCAND);
    SelectObject(source, old);
    DeleteDC(source);
}

void FillSolid(HDC dc, const RECT& area, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    // LineTo leaves out the end pixel: in a rectangle from 0 to 100, a line from 2 to 98 covers 2
    // to 97 and stays inside the two frame pixels at each side.
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Light on the left and top, dark on the right and bottom, on the rectangle's own pixels.
void DrawFrame(HDC dc, const RECT& r, COLORREF light, COLORREF dark) {
    FillSolid(dc, RECT{r.left, r.top, r.right, r.top + 1}, light);
    FillSolid(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, light);
    // The dark strips go over the light ones, so the top right and bottom left corner pixels end
    // up dark.
    FillSolid(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, dark);
    FillSolid(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, dark);
}

HFONT MakePlaceholderFont(int weight) {
    // A positive height sets the whole character cell, which matches the step of 20 between the
    // three text lines.
    return CreateFontA(kPlaceholderFontHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE,
                       static_cast<DWORD>(PDGetSystemCharset()), OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS,
                       DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
}

void DrawLineText(HDC dc, int x, int y, const std::string& text) {
    TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

// A 100 x 50 logo in a 300 x 290 rectangle at the origin lands at x = 100 and y = (290 - 50 - 90)
// / 2 = 75. In a rectangle only 60 high, y would be -40 and is raised to the top edge.
POINT PlaceholderLogoOrigin(const RECT& rect, int width, int height) {
    const int x = rect.left + (rect.right - rect.left - width) / 2;
    const int y = rect.top + (rect.bottom - rect.top - height - kPlaceholderBandHeight) / 2;
    return POINT{std::max<LONG>(x, rect.left), std::max<LONG>(y, rect.top)};
}

// Expands the text by hand instead of through printf, so a directive without an argument cannot
// read past the arguments. "%s at 100%%" with "Home" gives "Home at 100%"; a second "%s" is copied
// as it stands. Null format or argument counts as empty.
std::string FormatResourceText(const char* format, const char* argument, size_t limit) {
    std::string out;
    bool used = false;
    for (const char* p = format ? format : ""; *p && out.size() < limit; ++p) {
        // Looking at p[1] stays in bounds, because a lone "%" at the end is followed by the
        // terminator, matches neither case and is copied.
        if (p[0] == '%' && p[1] == '%') {
            out.push_back('%');
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && !used) {
            out.append(argument ? argument : "");
            used = true;
            ++p;
        } else {
            out.push_back(*p);
        }
    }
    // The argument is appended whole and can overshoot the limit: with a limit of 5, "%s" and
    // "abcdefgh" are cut to "abcde".
    if (out.size() > limit) {
        out.resize(limit);
    }
    return out;
}

void DrawTransparentBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY,
                           COLORREF key) {
    if (!dc || !bitmap || width <= 0 || height <= 0) {
        return;
    }
    HDC source = CreateCompatibleDC(dc);
    HDC mask = CreateCompatibleDC(dc);
    HDC image = CreateCompatibleDC(dc);
    HDC result = CreateCompatibleDC(dc);
    HBITMAP maskBitmap = CreateBitmap(width, height, 1, 1, nullptr);
    HBITMAP imageBitmap = CreateCompatibleBitmap(dc, width, height);
    HBITMAP resultBitmap = CreateCompatibleBitmap(dc, width, height);
    // Nothing is drawn unless all seven objects were made; the loops at the end release whatever
    // was.
    if (source && mask && image && result && maskBitmap && imageBitmap && resultBitmap) {
        HGDIOBJ oldSource = SelectObject(source, bitmap);
        HGDIOBJ oldMask = SelectObject(mask, maskBitmap);
        HGDIOBJ oldImage = SelectObject(image, imageBitmap);
        HGDIOBJ oldResult = SelectObject(result, resultBitmap);
        // Key pixels become 1 in the mask.
        SetBkColor(source, key);
        // A blit from colour to one bit turns pixels equal to the source's background colour into
        // 1, which is why the key was set there.
        BitBlt(mask, 0, 0, width, height, source, sourceX, sourceY, SRCCOPY);
        BitBlt(image, 0, 0, width, height, source, sourceX, sourceY, SRCCOPY);
        // The image's key pixels cleared: mask 1 -> black, 0 -> white, ANDed.
        SetBkColor(image, RGB(0, 0, 0));
        SetTextColor(image, RGB(255, 255, 255));
        BitBlt(image, 0, 0, width, height, mask, 0, 0, SRCAND);
        // White where the key was, black elsewhere, then the image ORed in.
        PatBlt(result, 0, 0, width, height, WHITENESS);
        SetBkColor(result, RGB(255, 255, 255));
        SetTextColor(result, RGB(0, 0, 0));
        // Here mask 1 stays white and 0 turns black, the reverse of the image, so each pixel is
        // black in one of the two and the OR below simply merges them.
        BitBlt(result, 0, 0, width, height, mask, 0, 0, SRCAND);
        BitBlt(result, 0, 0, width, height, image, 0, 0, SRCPAINT);
        CopyMapping(dc, result);
        POINT size{width, height};
        // BitBlt takes its extent in logical units, so the pixel size is converted first; with an
        // unscaled mapping the numbers stay the same.
        DPtoLP(result, &size, 1);
        BitBlt(dc, x, y, size.x, size.y, result, 0, 0, SRCCOPY);
        // GDI does not delete a bitmap that is still selected into a DC, so the old ones go back
        // before the deletes below.
        SelectObject(source, oldSource);
        SelectObject(mask, oldMask);
        SelectObject(image, oldImage);
        SelectObject(result, oldResult);
    }
    for (HBITMAP made : {maskBitmap, imageBitmap, resultBitmap}) {
        if (made) {
            DeleteObject(made);
        }
    }
    for (HDC made : {source, mask, image, result}) {
        if (made) {
            DeleteDC(made);
        }
    }
}

// The last parameter is ignored, so the panel looks the same for every content type.
void DrawPlaceholderPanel(HDC dc, const RECT& rect, int) {
    if (HBITMAP logo = PDResource::LoadBitmap(kPlaceholderLogo)) {
        const SIZE size = BitmapSize(logo);
        const POINT at = PlaceholderLogoOrigin(rect, size.cx, size.cy);
        DrawTransparentBitmap(dc, at.x, at.y, size.cx, size.cy, logo, 0, 0, kPlaceholderLogoKey);
        DeleteObject(logo);
    }
    const RECT band{rect.left, rect.bottom - kPlaceholderBandHeight, rect.right, rect.bottom};
    // Filled after the logo, so in a short rectangle the band covers the part of the logo that
    // reaches into it.
    FillSolid(dc, band, kPlaceholderBandColour);
    SetBkMode(dc, TRANSPARENT);
    if (HBITMAP type = PDResource::LoadBitmap(kPlaceholderTypeBitmap)) {
        const SIZE size = BitmapSize(type);
        CopyBitmapAnd(dc, type, rect.left + kPlaceholderMargin, rect.bottom - size.cy - kPlaceholderMargin);
        DeleteObject(type);
    }
    if (HBITMAP corner = PDResource::LoadBitmap(kPlaceholderCornerBitmap)) {
        const SIZE size = BitmapSize(corner);
        CopyBitmapAnd(dc, corner, rect.right - size.cx - kPlaceholderMargin,
                      rect.bottom - size.cy - kPlaceholderMargin);
        DeleteObject(corner);
    }
}

void DrawPlaceholderText(HDC dc, const RECT& rect, const char* name, const char* title) {
    HFONT regular = MakePlaceholderFont(FW_NORMAL);
    HFONT bold = MakePlaceholderFont(FW_BOLD);
    HGDIOBJ oldFont = SelectObject(dc, regular);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    char format[kPlaceholderStringSize] = {};
    // The buffer holds 128 bytes, so the format itself is cut before the name is put in; the limit
    // passed below bounds the expanded text.
    PHLoadString(kPlaceholderLine1, format, sizeof format);
    DrawLineText(dc, rect.left + kPlaceholderTextLeft, rect.bottom - 75,
                 FormatResourceText(format, name, kPlaceholderLine1Limit));
    PHLoadString(kPlaceholderLine2, format, sizeof format);
    if (format[0]) {
        DrawLineText(dc, rect.left + kPlaceholderTextLeft, rect.bottom - 55,
                     FormatResourceText(format, title, kPlaceholderLineLimit));
    }
    PHLoadString(kPlaceholderLine3, format, sizeof format);
    // Selecting the bold font also takes the regular one out of the DC, and restoring the old font
    // releases the bold one, so both can be deleted.
    SelectObject(dc, bold);
    DrawLineText(dc, rect.left + kPlaceholderTextLeft, rect.bottom - 35,
                 FormatResourceText(format, nullptr, kPlaceholderLineLimit));
    SelectObject(dc, oldFont);
    DeleteObject(regular);
    DeleteObject(bold);

    // Drawn after the text, so a long name that runs to the right edge does not break the frame.
    DrawFrame(dc, rect, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
    const RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
    DrawFrame(dc, inner, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    const int bandTop = rect.bottom - kPlaceholderBandHeight;
    DrawLine(dc, rect.left + 2, bandTop, rect.right - 2, bandTop, GetSysColor(COLOR_BTNSHADOW));
    DrawLine(dc, rect.left + 2, bandTop + 1, rect.right - 2, bandTop + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
}

LONG CKVFWebComponent::DrawPlaceholder(HDC dc, const RECT* rect) {
    if (!dc || !rect) {
        return 0;
    }
    PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, WHITENESS);
    std::string name;
    KVFValue value{};
    if (m_site && m_site->GetProperty(kKVFPropertyName, &value) == kKVFOk) {
        if (value.type == kKVFText && value.value.text) {
            // Copied before FreeValue, which takes the record back together with its text.
            name = value.value.text;
        }
        // Called after each successful read, even when the value is not a text. Without a site or
        // a name, the name stays empty.
        m_site->FreeValue(&value);
    }
    DrawPlaceholderPanel(dc, *rect, 5);
    char title[kPlaceholderTitleSize] = {};
    PHLoadString(kPlaceholderTitle, title, sizeof title);
    DrawPlaceholderText(dc, *rect, name.c_str(), title[0] ? title : kPlaceholderDefaultTitle);
    return 0;
}
