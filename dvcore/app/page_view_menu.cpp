// The page view's owner-drawn menu items: colour swatches and icons of the menu icon strip.
#include "../model/resource_module.h"
#include "dv_app.h"
#include "page_view.h"

namespace {
constexpr UINT kMenuSwatchFirst = 10800;
constexpr UINT kMenuSwatchLast = 10999;
constexpr UINT kMenuSecondSwatchFirst = 11000;
constexpr UINT kMenuSecondSwatchLast = 11199;
constexpr UINT kMenuIconFirst = 11200;
constexpr UINT kMenuIconLast = 11499;
constexpr UINT kMenuIconStrip = 11253;
constexpr int kMenuIconSide = 22;
// The item states the menu draws by.
constexpr UINT kMenuStateChecked = 1;
constexpr UINT kMenuStateDisabled = 2;
constexpr UINT kMenuStateSelected = 8;
constexpr COLORREF kMenuWhite = 0xFFFFFF;
constexpr COLORREF kMenuGrey = 0x808080;
constexpr COLORREF kMenuIconKey = 0xc0c0c0;

bool MenuIsSwatch(UINT id) {
    return (id >= kMenuSwatchFirst && id <= kMenuSwatchLast) ||
           (id >= kMenuSecondSwatchFirst && id <= kMenuSecondSwatchLast);
}

bool MenuIsIcon(UINT id) { return id >= kMenuIconFirst && id <= kMenuIconLast; }

// A one-pixel frame: light on the top and left, dark on the bottom and right.
void MenuFrame(HDC dc, const RECT& area, COLORREF light, COLORREF dark) {
    HBRUSH lightBrush = CreateSolidBrush(light);
    HBRUSH darkBrush = CreateSolidBrush(dark);
    const RECT top = {area.left, area.top, area.right, area.top + 1};
    const RECT left = {area.left, area.top, area.left + 1, area.bottom};
    const RECT bottom = {area.left, area.bottom - 1, area.right, area.bottom};
    const RECT right = {area.right - 1, area.top, area.right, area.bottom};
    FillRect(dc, &top, lightBrush);
    FillRect(dc, &left, lightBrush);
    FillRect(dc, &bottom, darkBrush);
    FillRect(dc, &right, darkBrush);
    DeleteObject(lightBrush);
    DeleteObject(darkBrush);
}

RECT MenuInset(const RECT& area, int by) { return {area.left + by, area.top + by, area.right - by, area.bottom - by}; }
}  // namespace

bool CDvWbView::OnMeasureItem(MEASUREITEMSTRUCT* item) {
    if (!item || item->CtlType != ODT_MENU) {
        return false;
    }
    if (MenuIsSwatch(item->itemID)) {
        item->itemWidth = 16;
        item->itemHeight = 24;
    } else if (MenuIsIcon(item->itemID)) {
        item->itemWidth = 22;
        item->itemHeight = 30;
    }
    return true;
}

bool CDvWbView::OnDrawItem(const DRAWITEMSTRUCT* item) {
    if (!item || item->CtlType != ODT_MENU || !item->hDC) {
        return false;
    }
    HDC dc = item->hDC;
    const RECT& area = item->rcItem;
    if (MenuIsSwatch(item->itemID)) {
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        const bool selected = (item->itemState & kMenuStateSelected) != 0;
        MenuFrame(dc, MenuInset(area, 1), selected ? kMenuGrey : kMenuWhite, selected ? kMenuWhite : kMenuGrey);
        const UINT first = item->itemID >= kMenuSecondSwatchFirst ? kMenuSecondSwatchFirst : kMenuSwatchFirst;
        CDvApp* app = App();
        const COLORREF colour = app ? app->GetColorSet().GetAt(static_cast<int>(item->itemID - first)) : 0;
        const RECT swatch = MenuInset(area, 3);
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &swatch, brush);
        DeleteObject(brush);
        if (item->itemState & kMenuStateChecked) {
            HBRUSH inverse = CreateSolidBrush(colour ^ 0xFFFFFF);
            const RECT mark = MenuInset(area, 4);
            FrameRect(dc, &mark, inverse);
            DeleteObject(inverse);
        }
        return true;
    }
    if (!MenuIsIcon(item->itemID)) {
        return true;
    }
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    if (!m_menuIcons) {
        m_menuIcons = PDResource::LoadBitmap(kMenuIconStrip);
    }
    if (m_menuIcons) {
        HDC strip = CreateCompatibleDC(dc);
        if (strip) {
            HGDIOBJ old = SelectObject(strip, m_menuIcons);
            const int from = static_cast<int>(item->itemID - kMenuIconFirst) * kMenuIconSide;
            if (item->itemState & kMenuStateDisabled) {
                TransparentBlt(dc, area.left + 6, area.top + 3, kMenuIconSide, kMenuIconSide, strip, from, 0,
                               kMenuIconSide, kMenuIconSide, kMenuIconKey);
            } else {
                BitBlt(dc, area.left + 6, area.top + 3, kMenuIconSide, kMenuIconSide, strip, from, 0, SRCCOPY);
            }
            SelectObject(strip, old);
            DeleteDC(strip);
        }
    }
    if (item->itemState & kMenuStateSelected) {
        MenuFrame(dc, MenuInset(area, 2), kMenuWhite, kMenuGrey);
    } else if (item->itemState & kMenuStateChecked) {
        MenuFrame(dc, MenuInset(area, 2), kMenuGrey, kMenuWhite);
    }
    return true;
}
