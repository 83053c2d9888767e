// The slide transition player: the page's effect code and speed pick a family, which
// composes its frames in the page's buffer.
#include "slide_transition.h"

#include "../model/page.h"
#include "../model/page_header.h"
#include "../objects/draw_attributes.h"

const WORD RandomTransitionCodes[kRandomTransitionCodeCount] = {
    0x0301, 0x0302, 0x0C01, 0x0C02, 0x0401, 0x0402, 0x0501, 0x0502, 0x0503, 0x0504, 0x0505,
    0x0506, 0x0507, 0x0508, 0x0101, 0x0102, 0x0601, 0x0F09, 0x0701, 0x0901, 0x0902, 0x0E01,
    0x0E02, 0x0E03, 0x0E04, 0x0A05, 0x0A06, 0x0A07, 0x0A08, 0x0801, 0x0802, 0x0803, 0x0804,
    0x0805, 0x0806, 0x0807, 0x0808, 0x0B01, 0x0B02, 0x0B03, 0x0B04, 0x0F05, 0x0F06, 0x0F07,
    0x0F08, 0x0F0A, 0x0F0B, 0x0F10, 0x0F11, 0x0F12, 0x0F13, 0x0F14, 0x0F15};

namespace {

// Puts a DC into device units for the transition and back.
class DeviceUnits {
public:
    explicit DeviceUnits(HDC dc) : m_dc(dc) {
        if (m_dc && GetMapMode(m_dc) != MM_TEXT) {
            SaveDC(m_dc);
            SetMapMode(m_dc, MM_TEXT);
            SetViewportOrgEx(m_dc, 0, 0, nullptr);
            SetWindowOrgEx(m_dc, 0, 0, nullptr);
            m_saved = true;
        }
    }
    ~DeviceUnits() {
        if (m_saved) {
            RestoreDC(m_dc, -1);
        }
    }
    DeviceUnits(const DeviceUnits&) = delete;
    DeviceUnits& operator=(const DeviceUnits&) = delete;

private:
    HDC m_dc;
    bool m_saved = false;
};

}  // namespace

bool DrawPlainTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE, const RECT& area, CPDPage* page,
                         CDvViewBase*) {
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    BitBlt(*buffer, 0, 0, w, h, *newImage, 0, 0, SRCCOPY);
    page->PaintRectXYWH(0, 0, w, h, nullptr, 0);
    page->PaintRect(area, nullptr, CPDPage::kRenderSnapshot | CPDPage::kRenderCommit | CPDPage::kRenderNoBlit);
    return true;
}

bool DrawSlideTransition(HDC* buffer, HDC* newImage, HBITMAP newBitmap, CPDPage* page, CDvViewBase* view) {
    if (!buffer || !newImage || !newBitmap || !page) {
        return false;
    }
    POINT corners[2] = {{0, 0}, {static_cast<SHORT>(page->GetWidth()), static_cast<SHORT>(page->GetHeight())}};
    LPtoDPPair(*buffer, corners);
    const RECT area = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    DeviceUnits bufferUnits(*buffer);
    DeviceUnits imageUnits(*newImage);
    const PDTransitionInfo* info = page->GetTransition();
    const WORD code = info ? info->effect : 0;
    const BYTE speed = info ? info->speed : 0;
    return DrawPlainTransition(buffer, newImage, newBitmap, code, speed, area, page, view);
}

int DrawSlideTransitionEntry(HDC* buffer, HDC* newImage, HBITMAP newBitmap, CPDPage* page, CDvViewBase* view) {
    return DrawSlideTransition(buffer, newImage, newBitmap, page, view) ? 1 : 0;
}
